/*
 * Builds, binds and runs the pop-up menus the designer shows for bands and components.
 * DesignPopupMenu asks the object's report for its menu, handing over CreateDesignPopupMenu to
 * make one, and then prepares the items for the object at hand. Preparation depends on order: the
 * "Bound" marks are cleared, SetComponent ties items to Boolean properties, later bind calls
 * replace those ties with commands, and hideUnboundItems finally hides what no step claimed. Items
 * are found by object name throughout, so a name is the link between building, binding and
 * running. The bound commands go through runMenuCommand, which decides whether the report has been
 * modified.
 */
#include "report/designer/gui/popup_menu.h"

#include "report/designer/gui/design_dialog_commands.h"
#include "report/designer/gui/designer_texts.h"
#include "report/model/band.h"
#include "report/model/band_classes.h"
#include "report/model/barcode.h"
#include "report/model/graphic_types.h"
#include "report/model/component.h"
#include "report/model/custom_report.h"
#include "report/model/graphic_components.h"
#include "report/model/image_components.h"
#include "report/model/memo.h"
#include "report/model/region.h"
#include "report/model/rich_text.h"
#include "report/model/stretchable.h"
#include "report/model/subreport.h"
#include "report/model/text_components.h"
#include "report/model/text_layout.h"
#include "report/model/variable.h"
#include "report/output/dialog_registry.h"
#include "report/page/resource_manager.h"

#include "platform/paint/picture.h"
#include "platform/stream/object_stream.h"
#include "platform/stream/persistent.h"
#include "platform/stream/property_table.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/window_message.h"

#include <QActionGroup>
#include <QApplication>
#include <QFile>

#include <algorithm>

namespace {

/// The report whose template holds the object: the report of its band or component, or the
/// main report above a child report (a sub-report's child is stored with its main report).
TppCustomReport* storedReportOf(QObject* aObject) {
    // Stays null for an object that is neither a band nor a component, or that has no report;
    // runMenuCommand then runs the command without tracking changes.
    TppCustomReport* report = nullptr;
    if (auto* band = qobject_cast<TppBand*>(aObject)) report = band->Report();
    else if (auto* c = qobject_cast<TppComponent*>(aObject)) report = c->GetOwnerReport();
    while (report && report->ParentReport()) report = report->ParentReport();
    return report;
}

/// Runs a command of the object's pop-up menu. A command that changed what the report's
/// template stores (its stream differs afterwards) marks the report modified, as every other
/// command of the designer does; one that changed nothing (a dialog cancelled) leaves the mark.
void runMenuCommand(QObject* aObject, const std::function<void()>& aCommand) {
    // Held by a guarded pointer because the command may destroy the report while it runs, for
    // instance from inside a modal dialog's event loop.
    QPointer<TppCustomReport> report = storedReportOf(aObject);
    if (!report) {
        aCommand();
        return;
    }
    // The snapshot must be taken before the command runs. Comparing the bytes afterwards spares
    // each command from reporting whether it changed something, at the price of writing the whole
    // report twice.
    const QByteArray before = stream::WriteComponent(*report);
    aCommand();
    // The order of the tests matters: a report that is gone or being destroyed must not be
    // streamed. SetModified is only ever called with true here, so an earlier mark survives a
    // command that changed nothing.
    if (report && !report->HasState(TComponent::csDestroying) && stream::WriteComponent(*report) != before)
        report->SetModified(true);
}

}  // namespace

// TppPopupMenu --------------------------------------------------------------------------------

TppPopupMenu::TppPopupMenu(QWidget* owner) : QMenu(owner) { report::DeclareDesignerTexts(); }

// Inserts an item at its sorted place and returns it, or returns null when the name is already
// taken. The first item of a name wins, which lets callers ask for the same item from several
// class tests. A caption passed in takes precedence over the numbered text, and the number is used
// only when the caption is empty.
QAction* TppPopupMenu::AddItem(int aOrder, const QString& aName, int aLanguageId, const QString& aCaption) {
    if (ItemByName(aName)) return nullptr;
    // Padding the order to eight places makes text comparison agree with numeric order, since a
    // space sorts before a digit: 5 becomes "       5" and comes before "      10". This holds for
    // orders from 0 up to eight digits. The name follows, so items of one order are sorted
    // alphabetically, ignoring case.
    const QString key = QString::asprintf("%8d", aOrder) + aName;
    const auto at = std::lower_bound(m_keys.begin(), m_keys.end(), key, [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    // The index into m_keys doubles as the index into actions(), so the two lists must stay
    // parallel. An action added or removed other than through this method would shift later items.
    // Example: with BringToFront, SendToBack, mniLine1, Position and Visible present, adding
    // AutoSize with order 30 gives position 3, just before Position.
    const int position = int(at - m_keys.begin());
    m_keys.insert(position, key);
    QString caption = aCaption;
    if (caption.isEmpty() && aLanguageId != 0) caption = ppGetMessageText(aLanguageId);
    auto* item = new QAction(caption, this);
    item->setObjectName(aName);
    item->setProperty("Tag", aLanguageId);
    // A separator's caption "-" would be drawn as a section title: it has none.
    if (aLanguageId == 0 && caption == QLatin1String("-")) {
        item->setText(QString());
        item->setSeparator(true);
    }
    // At this point m_keys already holds the new key but the menu does not yet hold the action, so
    // items.at(position) is the action that has to follow the new one. Past the end, a null
    // "before" makes insertAction append.
    const QList<QAction*> items = actions();
    insertAction(position < items.size() ? items.at(position) : nullptr, item);
    return item;
}

// Matches the exact object name, case included, among the menu's direct items only. Items inside a
// sub-menu are not found here and have to be reached through the parent action's menu().
QAction* TppPopupMenu::ItemByName(const QString& aName) const {
    for (QAction* a : actions())
        if (a->objectName() == aName) return a;
    return nullptr;
}

// Names come back in display order, separators included, because a separator also carries an
// object name.
QStringList TppPopupMenu::ItemNames() const {
    QStringList names;
    for (QAction* a : actions()) names << a->objectName();
    return names;
}

namespace {

/// The published Boolean property of that name, or none.
const stream::PropertyInfo* booleanProperty(QObject* aObject, const QString& aName) {
    // A null object passes through the cast as null and so gives no property, which the click
    // handler in SetComponent depends on.
    auto* persistent = dynamic_cast<stream::Persistent*>(aObject);
    if (!persistent || aName.isEmpty()) return nullptr;
    const stream::PropertyInfo* info = persistent->StreamProperties().Find(aName);
    // Both accessors are required so that callers may call get and set without testing them. The
    // name is compared once more to demand the exact spelling, whatever way Find matches.
    if (!info || info->kind != stream::PropertyKind::Boolean || info->name != aName || !info->get || !info->set)
        return nullptr;
    return info;
}

}  // namespace

// Points the menu at an object and turns each item named after one of its published Boolean
// properties into a check item showing the current value. An item called "Visible", for example,
// follows the property "Visible". Other items are left as they were, so commands have to be bound
// separately afterwards.
void TppPopupMenu::SetComponent(QObject* aObject) {
    m_component = aObject;
    for (QAction* item : actions()) {
        const stream::PropertyInfo* info = booleanProperty(aObject, item->objectName());
        if (!info) continue;
        auto* persistent = dynamic_cast<stream::Persistent*>(aObject);
        item->setCheckable(true);
        item->setChecked(info->get(*persistent).AsBoolean());
        // Preparing the same menu again would otherwise stack handlers, and one click would flip
        // the property twice, ending where it began. All connections of the signal go, including a
        // command set by bind.
        QObject::disconnect(item, &QAction::triggered, nullptr, nullptr);
        const QString name = item->objectName();
        item->setProperty("Bound", true);
        // The handler keeps only the name and looks up the object and property again at the click.
        // It writes the opposite of the property's present value rather than the item's check
        // state, so a value changed since the menu was prepared is still inverted correctly.
        connect(item, &QAction::triggered, this, [this, name] {
            QObject* object = m_component;
            const stream::PropertyInfo* prop = booleanProperty(object, name);
            if (!prop) return;
            auto* target = dynamic_cast<stream::Persistent*>(object);
            runMenuCommand(object, [&] { prop->set(*target, stream::Value::Boolean(!prop->get(*target).AsBoolean())); });
        });
    }
}

// Design menus --------------------------------------------------------------------------------

namespace report {
namespace {

// Unlike storedReportOf, this stops at the object's immediate report and does not climb to the
// main report. DesignPopupMenu uses it to find the report that is asked for the menu.
TppCustomReport* reportOf(QObject* aObject) {
    if (auto* band = qobject_cast<TppBand*>(aObject)) return band->Report();
    if (auto* c = qobject_cast<TppComponent*>(aObject)) return c->GetOwnerReport();
    return nullptr;
}

/// The dialog classes of items whose dialogs the registry provides.
QString dialogClassOf(const QString& aItem) {
    // The names returned here are looked up in the form registry by DesignPopupMenu, which
    // disables an item whose class has no form. Items not listed give an empty string, and their
    // enabled state is left alone.
    if (aItem == QLatin1String("Position")) return QStringLiteral("TppCustomPositionDialog");
    if (aItem == QLatin1String("CalcOrder")) return QStringLiteral("TppCustomCalcOrderDialog");
    if (aItem == QLatin1String("DisplayFormat")) return QStringLiteral("TppCustomFormatDialog");
    if (aItem == QLatin1String("ResetGroup")) return QStringLiteral("TppCustomDBTextDialog");
    if (aItem == QLatin1String("Edit")) return QStringLiteral("TppCustomRTFEditor");
    if (aItem == QLatin1String("Calculations")) return QStringLiteral("TppCustomCalcDialog");
    if (aItem == QLatin1String("Timing")) return QStringLiteral("TppCustomCalcTimingDialog");
    return {};
}

// Makes a handler the item's single reaction to a click, replacing a property toggle from
// SetComponent or an earlier command. A null item is ignored, so the result of ItemByName can be
// passed directly for items that only some classes have.
void bind(QAction* aItem, TppPopupMenu* aMenu, std::function<void()> aHandler) {
    if (!aItem) return;
    QObject::disconnect(aItem, &QAction::triggered, nullptr, nullptr);
    // With the menu as context object the connection ends when the menu is destroyed. The object
    // watched for changes is read from the menu at the click, while the handler carries its own
    // guarded pointer to the object it acts on.
    QObject::connect(aItem, &QAction::triggered, aMenu,
                     [aMenu, handler = std::move(aHandler)] { runMenuCommand(aMenu->Component(), handler); });
    // Without this mark hideUnboundItems would hide the item at the end of the preparation.
    aItem->setProperty("Bound", true);
}

/// Shows the form registered for a dialog class modally with the report's language and the
/// report, for items whose own settings the dialog reads from the report.
void runRegisteredDialog(const QString& aClass, TppCustomReport* aReport) {
    // With no form registered for the class, or when its factory yields none, the call quietly
    // does nothing.
    const FormClass* formClass = ppGetFormClass(aClass);
    if (!formClass) return;
    std::unique_ptr<ReportForm> form(formClass->create(nullptr));
    if (!form) return;
    ppSetFormLanguageIndex(form.get(), aReport ? aReport->LanguageIndex() : 0);
    ppSetFormReport(form.get(), aReport);
    form->ShowModal();
}

// Edits the text's display format in the registered format dialog. The dialog is offered the
// formats the designer supplies, or failing that the stock ones for the data type of the text's
// field.
void runFormatDialog(TppCustomText* aText) {
    TppCustomReport* report = aText->GetOwnerReport();
    std::unique_ptr<TppCustomFormatDialog> form(CreateForm<TppCustomFormatDialog>(nullptr));
    if (!form) return;
    ppSetFormLanguageIndex(form.get(), report ? report->LanguageIndex() : 0);
    ppSetFormReport(form.get(), report);
    form->SetDisplayFormat(aText->DisplayFormat());
    QStringList formats;
    // The list's address travels as an integer in the message, and the receiver fills the list
    // through it. The variable therefore has to outlive the call, and the emptiness test must come
    // after it.
    if (report) report->SendDesignerValue(PPM_GET_DISPLAY_FORMATS, qintptr(&formats));
    if (formats.isEmpty()) {
        // A text without a data pipeline has no field to ask, so its type counts as not known.
        const TppDataType type = aText->DataPipeline() ? aText->DataPipeline()->GetFieldDataType(aText->DataField())
                                                       : TppDataType::dtNotKnown;
        ppGetDisplayFormats(type, formats);
    }
    form->SetDisplayFormats(formats);
    // The format is written back only on OK. After a cancel the component is untouched, so
    // runMenuCommand finds equal streams and leaves the modified mark as it was.
    if (form->ShowModal() == ModalResult::mrOk) {
        QString format;
        form->GetDisplayFormat(format);
        aText->SetDisplayFormat(format);
    }
}

/// The texts of the items the component and band classes add.
void declarePopupTexts() {
    // The initialiser of the local static runs once, so calling this for each new menu declares
    // the texts a single time.
    static const bool declared = [] {
        DeclareTexts({
            {146, "&Groups..."},      {157, "CharWrap"},          {162, "GraphicType"},
            {229, "Center"},          {231, "Double"},            {233, "Lines..."},
            {234, "NewPage"},         {235, "Picture..."},        {236, "PrintOnFirstPage"},
            {237, "PrintOnLastPage"}, {241, "Single"},            {243, "Stretch"},
            {244, "StretchWithParent"}, {336, "ShiftRelativeTo..."}, {343, "<None>"},
            {370, "ParentHeight"},    {371, "ParentWidth"},       {373, "NewPrintJob"},
            {380, "Child"},           {381, "Section"},           {382, "Fixed"},
            {410, "ResetPageNo"},     {412, "MaintainAspectRatio"}, {413, "ParentPrinterSetup"},
            {498, "DrillDown..."},    {643, "ExpandAll"},         {644, "TraverseAllData"},
            {681, "DirectDraw"},      {1131, "LookAhead"},        {1132, "ResetGroup..."},
        });
        return true;
    }();
    Q_UNUSED(declared);
}

/// Adds the items of one order, each captioned by its numbered text.
void addItems(TppPopupMenu& aMenu, int aOrder, std::initializer_list<std::pair<const char*, int>> aItems) {
    // A name the menu already holds is skipped by AddItem. The items appear sorted by name, not in
    // the order of the list.
    for (const auto& [name, text] : aItems) aMenu.AddItem(aOrder, QString::fromLatin1(name), text);
}

/// Makes the items of those names radio items of one group (one of them checked).
void makeRadioGroup(TppPopupMenu& aMenu, std::initializer_list<const char*> aNames) {
    // In an exclusive group, checking one action unchecks the others, and clicking the checked one
    // does not clear it. The group is a child of the menu and goes with it. Names the menu lacks
    // are passed over.
    auto* group = new QActionGroup(&aMenu);
    group->setExclusive(true);
    for (const char* name : aNames)
        if (QAction* a = aMenu.ItemByName(QString::fromLatin1(name))) {
            a->setCheckable(true);
            a->setActionGroup(group);
        }
}

/// The image's Picture...: a picture file chosen by the user becomes the image's picture.
void loadPicture(TppImage* aImage) {
    // The image is null when the target was destroyed before the click or is of another class,
    // since the caller passes the result of a cast.
    if (!aImage || !aImage->GetOwnerReport()) return;
    ui::FileRequest request;
    // The menu text doubles as the dialog title once its dots are removed: "Picture..." becomes
    // "Picture".
    request.caption = ppGetMessageText(235).remove(QStringLiteral("..."));
    request.filter = QStringLiteral("Pictures (*.bmp *.jpg *.jpeg *.png *.gif *.ico *.wmf *.emf);;All files (*)");
    const std::optional<QString> chosen = ui::ChooseFileToOpen(request);
    if (!chosen) return;
    QFile file(*chosen);
    // A file that cannot be opened is turned into the same kind of error result as data that
    // cannot be decoded, so both reach the one message below and leave the image's present picture
    // in place.
    base::Result<paint::Picture> picture = file.open(QIODevice::ReadOnly)
                                               ? paint::Picture::FromData(file.readAll())
                                               : base::Result<paint::Picture>(base::MakeError(0, file.errorString()));
    if (!picture) {
        ui::Message(*chosen + QStringLiteral("\n\n") + picture.error().text, ui::MessageKind::Error, ui::Button::Ok);
        return;
    }
    aImage->SetPicture(*picture);
    aImage->PropertyChange();
}

// A text number other than 0 takes precedence over the literal caption.
QString itemCaption(const DesignPopupItem& aItem) {
    return aItem.TextNumber != 0 ? ppGetMessageText(aItem.TextNumber) : aItem.Caption;
}

/// Adds a component's own items the menu does not hold yet; an item with items of its own
/// becomes a sub-menu named after it.
void addComponentItems(TppPopupMenu& aMenu, const QList<DesignPopupItem>& aItems) {
    for (const DesignPopupItem& item : aItems) {
        // An item already added by the class tests of CreateDesignPopupMenu keeps its place and
        // caption. Its command can still be replaced later by prepareComponentItems.
        if (aMenu.ItemByName(item.Name)) continue;
        // The item's Group serves as the sort order. An item without a text number whose caption
        // is "-" becomes a separator inside AddItem.
        QAction* action = aMenu.AddItem(item.Group, item.Name, item.TextNumber, itemCaption(item));
        if (!action || item.Items.isEmpty()) continue;
        // A sub-menu's items choose one of several values: radio items.
        auto* sub = new QMenu(&aMenu);
        sub->setObjectName(item.Name + QStringLiteral("Menu"));
        auto* choices = new QActionGroup(sub);
        choices->setExclusive(true);
        for (const DesignPopupItem& subItem : item.Items) {
            QAction* subAction = sub->addAction(itemCaption(subItem));
            // prepareComponentItems finds the sub-item again by this name to set its check mark
            // and its command.
            subAction->setObjectName(subItem.Name);
            subAction->setCheckable(true);
            subAction->setActionGroup(choices);
        }
        action->setMenu(sub);
    }
}

/// Binds the component's own items to this component: visibility, radio states of sub-menus
/// and commands.
void prepareComponentItems(TppPopupMenu& aMenu, TppComponent* aComponent) {
    // The handlers outlive this call, so they hold a guarded pointer and do nothing once the
    // component has been destroyed.
    QPointer<TppComponent> target(aComponent);
    // The list is fetched anew at each preparation, so visibility and check marks follow the
    // component's present state rather than its state when the menu was built.
    for (const DesignPopupItem& item : aComponent->DesignPopupItems()) {
        QAction* action = aMenu.ItemByName(item.Name);
        if (!action) continue;
        // hideUnboundItems only ever hides, so an item made invisible here stays invisible even
        // when a command is bound to it.
        action->setVisible(item.Visible);
        if (QMenu* sub = action->menu()) {
            // An action that opens a sub-menu has no command of its own to bind. It is marked by
            // hand, or it would be hidden together with its choices.
            action->setProperty("Bound", true);
            for (const DesignPopupItem& subItem : item.Items)
                for (QAction* subAction : sub->actions()) {
                    if (subAction->objectName() != subItem.Name) continue;
                    // Setting the mark from code emits toggled but not triggered, so refreshing
                    // the state does not run the bound command.
                    subAction->setChecked(subItem.Checked);
                    bind(subAction, &aMenu, [target, run = subItem.Run] {
                        if (target && run) run();
                    });
                }
            continue;
        }
        if (item.Run)
            bind(action, &aMenu, [target, run = item.Run] {
                if (target) run();
            });
    }
}

/// An item nothing bound for this object (a check item whose Boolean property the object's
/// class does not publish) would do nothing: it is not shown.
void hideUnboundItems(TppPopupMenu& aMenu) {
    for (QAction* item : aMenu.actions())
        if (!item->isSeparator() && !item->property("Bound").toBool()) item->setVisible(false);
}

/// Whether the sub-report has a drill-down component.
bool hasDrillDownComponent(TppSubReport* aSubReport) { return aSubReport->DrillDownComponent() != nullptr; }

/// Binds the items of the stretchable, memo, sub-report, line and image classes to this
/// object and sets their check marks and states as their rules ask.
void prepareClassItems(TppPopupMenu& aMenu, QObject* aObject) {
    // Each handler below casts this pointer again at the click. The cast gives null when the
    // object is gone, and the command is then skipped.
    QPointer<QObject> target(aObject);
    const auto item = [&aMenu](const char* aName) { return aMenu.ItemByName(QString::fromLatin1(aName)); };
    if (auto* s = qobject_cast<TppStretchable*>(aObject)) {
        auto* sub = qobject_cast<TppSubReport*>(aObject);
        const bool section = sub && sub->PrintBehavior() == TppPrintBehaviorType::pbSection;
        if (QAction* shift = item("ShiftRelativeTo")) {
            shift->setCheckable(true);
            shift->setChecked(s->ShiftRelativeTo() != nullptr);
            // Shifting relative to another object is offered only outside a region, not for a
            // sub-report printed as a section, and only when the dialog is registered.
            shift->setEnabled(!s->Region() && !section && ppGetFormClass(QStringLiteral("TppCustomShiftDialog")));
            bind(shift, &aMenu, [target] {
                if (auto* c = qobject_cast<TppStretchable*>(target.data())) RunShiftDialog(c);
            });
        }
        // Printing again on an overflow or shifting with the parent do not go with an anchor
        // or with stretching.
        for (const char* name : {"ReprintOnOverFlow", "ShiftWithParent"})
            if (QAction* a = item(name)) a->setEnabled(!s->ShiftRelativeTo() && !s->Stretch());
    }
    if (QAction* lines = item("Lines")) {
        lines->setEnabled(ppGetFormClass(QStringLiteral("TppCustomMemoDialog")) != nullptr);
        bind(lines, &aMenu, [target] {
            if (auto* m = qobject_cast<TppMemo*>(target.data())) RunMemoDialog(m);
        });
    }
    if (auto* sub = qobject_cast<TppSubReport*>(aObject)) {
        const TppPrintBehaviorType behavior = sub->PrintBehavior();
        const std::pair<const char*, TppPrintBehaviorType> behaviors[] = {{"Child", TppPrintBehaviorType::pbChild},
                                                                           {"Section", TppPrintBehaviorType::pbSection},
                                                                           {"Fixed", TppPrintBehaviorType::pbFixed}};
        for (const auto& [name, value] : behaviors)
            if (QAction* a = item(name)) {
                a->setChecked(behavior == value);
                // The init-capture "value = value" is needed because C++17 does not allow a
                // structured binding to be captured directly by a lambda.
                bind(a, &aMenu, [target, value = value] {
                    if (auto* r = qobject_cast<TppSubReport*>(target.data())) r->SetPrintBehavior(value);
                });
            }
        // The behaviour decides which of the items below can be used. With pbSection, NewPrintJob,
        // ParentPrinterSetup and ResetPageNo are enabled, while DrillDown, ParentWidth and
        // TraverseAllData are disabled. With pbChild, ParentWidth is enabled and DrillDown too if
        // its dialog is registered. With pbFixed, ParentWidth and TraverseAllData are enabled.
        const bool child = behavior == TppPrintBehaviorType::pbChild;
        const bool section = behavior == TppPrintBehaviorType::pbSection;
        if (QAction* drill = item("DrillDown")) {
            drill->setCheckable(true);
            drill->setChecked(hasDrillDownComponent(sub));
            drill->setEnabled(child && ppGetFormClass(QStringLiteral("TppCustomDrillDownDialog")));
            bind(drill, &aMenu, [target] {
                if (auto* r = qobject_cast<TppSubReport*>(target.data())) RunDrillDownDialog(r);
            });
        }
        if (QAction* a = item("ExpandAll")) a->setEnabled(hasDrillDownComponent(sub));
        for (const char* name : {"NewPrintJob", "ParentPrinterSetup", "ResetPageNo"})
            if (QAction* a = item(name)) a->setEnabled(section);
        if (QAction* a = item("ParentWidth")) a->setEnabled(!section);
        if (QAction* a = item("TraverseAllData")) a->setEnabled(behavior == TppPrintBehaviorType::pbFixed);
    }
    if (auto* line = qobject_cast<TppLine*>(aObject)) {
        const std::pair<const char*, TppLineStyleType> styles[] = {{"StyleSingle", TppLineStyleType::lsSingle},
                                                                   {"StyleDouble", TppLineStyleType::lsDouble}};
        for (const auto& [name, value] : styles)
            if (QAction* a = item(name)) {
                a->setChecked(line->Style() == value);
                bind(a, &aMenu, [target, value = value] {
                    if (auto* l = qobject_cast<TppLine*>(target.data())) l->SetStyle(value);
                });
            }
    }
    // No class test is needed: where the menu has no Picture item, bind receives null and returns.
    bind(item("Picture"), &aMenu, [target] { loadPicture(qobject_cast<TppImage*>(target.data())); });
    if (auto* image = qobject_cast<TppDBImage*>(aObject))
        if (QAction* types = item("GraphicType"); types && types->menu()) {
            // Marked by hand because the item only opens the sub-menu; the commands sit on the
            // choices inside it.
            types->setProperty("Bound", true);
            for (QAction* a : types->menu()->actions()) {
                const QString type = a->objectName();
                // The sub-menu's actions are named after the graphic types themselves, so the name
                // is compared with the image's type and also passed to SetGraphicType.
                a->setChecked(image->GraphicType() == type);
                bind(a, &aMenu, [target, type] {
                    if (auto* i = qobject_cast<TppDBImage*>(target.data())) i->SetGraphicType(type);
                });
            }
        }
}

void runCalculationsDialog(TppVariable* aVariable) {
    runRegisteredDialog(QStringLiteral("TppCustomCalcDialog"), aVariable->GetOwnerReport());
}

}  // namespace

// Creates the menu for the object's class with names, captions, order and radio groups, but binds
// no commands; DesignPopupMenu does that. The orders form blocks: 10 for stacking or height, 20 a
// separator, 25 for choices special to the class, 26 their separator, 30 for the rest. The menu is
// returned without a parent widget, and the result is null for an object that is neither a band
// nor a component.
TppPopupMenu* CreateDesignPopupMenu(QObject* aObject) {
    if (auto* band = qobject_cast<TppBand*>(aObject)) {
        auto* menu = new TppBandPopupMenu(nullptr);
        menu->setObjectName(QStringLiteral("ppBandPopupMenu"));
        if (band->Report()) menu->SetLanguageIndex(band->Report()->LanguageIndex());
        menu->AddItem(10, QStringLiteral("DynamicHeight"), 232);
        menu->AddItem(10, QStringLiteral("StaticHeight"), 242);
        menu->AddItem(20, QStringLiteral("mniLine1"), 0, QStringLiteral("-"));
        menu->AddItem(30, QStringLiteral("CalcOrder"), 693);
        menu->AddItem(30, QStringLiteral("Position"), 386);
        menu->AddItem(30, QStringLiteral("Visible"), 247);
        if (qobject_cast<TppPageStyle*>(aObject)) menu->AddItem(30, QStringLiteral("PageSetting"), 1118);
        declarePopupTexts();
        if (qobject_cast<TppPageBand*>(aObject)) {
            addItems(*menu, 25, {{"PrintOnFirstPage", 236}, {"PrintOnLastPage", 237}});
            menu->AddItem(26, QStringLiteral("PageBandLine"), 0, QStringLiteral("-"));
        }
        // A band that passes only this one of the class tests gets DynamicHeight, StaticHeight, a
        // line, NewPage, a line, CalcOrder, Position, Visible.
        if (qobject_cast<TppReportBand*>(aObject)) {
            addItems(*menu, 25, {{"NewPage", 234}});
            menu->AddItem(26, QStringLiteral("ReportBandLine"), 0, QStringLiteral("-"));
        }
        if (qobject_cast<TppGroupBand*>(aObject)) addItems(*menu, 30, {{"Groups", 146}});
        return menu;
    }
    auto* component = qobject_cast<TppComponent*>(aObject);
    if (!component) return nullptr;
    auto* menu = new TppPopupMenu(nullptr);
    menu->setObjectName(QStringLiteral("ppPopupMenu"));
    if (TppCustomReport* r = component->GetOwnerReport()) menu->SetLanguageIndex(r->LanguageIndex());
    menu->AddItem(10, QStringLiteral("BringToFront"), 161);
    menu->AddItem(10, QStringLiteral("SendToBack"), 177);
    menu->AddItem(20, QStringLiteral("mniLine1"), 0, QStringLiteral("-"));
    menu->AddItem(30, QStringLiteral("Position"), 386);
    menu->AddItem(30, QStringLiteral("Visible"), 247);
    // The class tests from here on are independent, and a component can pass several of them
    // through its base classes. Repeated names such as Transparent do no harm because AddItem
    // keeps the first and refuses the others.
    if (qobject_cast<TppCustomText*>(aObject)) {
        menu->AddItem(30, QStringLiteral("AutoSize"), 226);
        menu->AddItem(30, QStringLiteral("ReprintOnOverFlow"), 238);
        menu->AddItem(30, QStringLiteral("ShiftWithParent"), 240);
        menu->AddItem(30, QStringLiteral("Transparent"), 246);
        menu->AddItem(30, QStringLiteral("WordWrap"), 248);
    }
    if (qobject_cast<TppDBText*>(aObject)) {
        menu->AddItem(30, QStringLiteral("BlankWhenZero"), 227);
        menu->AddItem(30, QStringLiteral("DisplayFormat"), 230);
        menu->AddItem(30, QStringLiteral("ReprintOnSubsequent"), 239);
        menu->AddItem(30, QStringLiteral("ResetGroup"), 1132);
        menu->AddItem(30, QStringLiteral("SuppressRepeatedValues"), 245);
    }
    if (qobject_cast<TppCustomBarCode*>(aObject)) {
        menu->AddItem(30, QStringLiteral("AutoSize"), 226);
        menu->AddItem(30, QStringLiteral("AutoSizeFont"), 441);
        menu->AddItem(30, QStringLiteral("Configure"), 443);
        menu->AddItem(30, QStringLiteral("PrintHumanReadable"), 442);
        menu->AddItem(30, QStringLiteral("ReprintOnOverFlow"), 238);
        menu->AddItem(30, QStringLiteral("ShiftWithParent"), 240);
        menu->AddItem(30, QStringLiteral("Transparent"), 246);
    }
    if (qobject_cast<TppCustomRichText*>(aObject)) {
        menu->AddItem(30, QStringLiteral("Edit"), 120);
        menu->AddItem(30, QStringLiteral("MailMerge"), 502);
        menu->AddItem(30, QStringLiteral("Transparent"), 246);
    }
    declarePopupTexts();
    if (qobject_cast<TppDBCalc*>(aObject)) addItems(*menu, 30, {{"Calculations", 228}, {"LookAhead", 1131}});
    if (qobject_cast<TppStretchable*>(aObject))
        addItems(*menu, 30, {{"ReprintOnOverFlow", 238}, {"ShiftWithParent", 240}, {"ShiftRelativeTo", 336}, {"Stretch", 243}});
    if (qobject_cast<TppCustomRegion*>(aObject))
        addItems(*menu, 30, {{"ParentWidth", 371}, {"ParentHeight", 370}, {"StretchWithParent", 244}, {"Transparent", 246}});
    if (qobject_cast<TppCustomMemo*>(aObject)) addItems(*menu, 30, {{"CharWrap", 157}});
    if (qobject_cast<TppMemo*>(aObject)) addItems(*menu, 30, {{"Lines", 233}, {"Transparent", 246}});
    if (qobject_cast<TppSubReport*>(aObject)) {
        // Shown as Child, Fixed, Section, since the keys "      25Child", "      25Fixed" and "
        // 25Section" sort that way. The names must match those prepareClassItems looks up.
        addItems(*menu, 25, {{"Child", 380}, {"Section", 381}, {"Fixed", 382}});
        makeRadioGroup(*menu, {"Child", "Section", "Fixed"});
        menu->AddItem(26, QStringLiteral("SubReportLine1"), 0, QStringLiteral("-"));
        addItems(*menu, 30,
                 {{"DrillDown", 498}, {"ExpandAll", 643}, {"NewPrintJob", 373}, {"ParentPrinterSetup", 413},
                  {"ParentWidth", 371}, {"ResetPageNo", 410}, {"TraverseAllData", 644}});
    }
    if (qobject_cast<TppLine*>(aObject)) {
        // Sorting by name puts StyleDouble above StyleSingle, although they are listed the other
        // way round here.
        addItems(*menu, 25, {{"StyleSingle", 241}, {"StyleDouble", 231}});
        makeRadioGroup(*menu, {"StyleSingle", "StyleDouble"});
        menu->AddItem(26, QStringLiteral("StyleLine1"), 0, QStringLiteral("-"));
    }
    if (qobject_cast<TppCustomGraphic*>(aObject))
        addItems(*menu, 30,
                 {{"ParentHeight", 370}, {"ParentWidth", 371}, {"ReprintOnOverFlow", 238}, {"ShiftWithParent", 240},
                  {"StretchWithParent", 244}});
    if (qobject_cast<TppCustomImage*>(aObject))
        addItems(*menu, 30,
                 {{"Center", 229}, {"DirectDraw", 681}, {"MaintainAspectRatio", 412}, {"ReprintOnOverFlow", 238},
                  {"ShiftWithParent", 240}, {"Stretch", 243}, {"Transparent", 246}});
    if (qobject_cast<TppImage*>(aObject)) addItems(*menu, 30, {{"AutoSize", 226}, {"Picture", 235}});
    if (qobject_cast<TppDBImage*>(aObject)) {
        // Unlike the sub-menus of addComponentItems, this one is filled from the list of known
        // graphic types, and its choices get their commands in prepareClassItems.
        if (QAction* types = menu->AddItem(30, QStringLiteral("GraphicType"), 162)) {
            auto* sub = new QMenu(menu);
            sub->setObjectName(QStringLiteral("GraphicTypeMenu"));
            auto* choices = new QActionGroup(sub);
            choices->setExclusive(true);
            for (const TppGraphicType& graphicType : ppGetGraphicTypeList()) {
                const QString& type = graphicType.Name;
                QAction* a = sub->addAction(type);
                a->setObjectName(type);
                a->setCheckable(true);
                a->setActionGroup(choices);
            }
            types->setMenu(sub);
        }
    }
    if (qobject_cast<TppVariable*>(aObject)) {
        menu->AddItem(30, QStringLiteral("DisplayFormat"), 230);
        menu->AddItem(30, QStringLiteral("LookAhead"), 1131);
        menu->AddItem(30, QStringLiteral("Calculations"), 228);
        menu->AddItem(30, QStringLiteral("Timing"), 689);
    }
    // The items the component's class adds for itself (a cross-tab's Configure, Draw,
    // Pagination, ...), after those above.
    addComponentItems(*menu, component->DesignPopupItems());
    return menu;
}

// Returns the object's menu ready to show, or null when the object has no report or the report
// supplies no TppPopupMenu. It has to be called each time before the menu is shown, because check
// marks, enabled states and commands are set for this object and its present state.
TppPopupMenu* DesignPopupMenu(QObject* aObject) {
    TppCustomReport* report = reportOf(aObject);
    if (!report) return nullptr;
    auto* menu = qobject_cast<TppPopupMenu*>(
        report->GetPopupMenu(aObject, [aObject]() -> QObject* { return CreateDesignPopupMenu(aObject); }));
    if (!menu) return nullptr;
    // Items are bound again for this object; what nothing binds is hidden at the end.
    for (QAction* item : menu->actions()) item->setProperty("Bound", false);
    // Comes after the marks are cleared and before the commands are bound: it sets the mark on the
    // property items, and a later bind for the same name must win.
    menu->SetComponent(aObject);
    // Items whose dialogs come from the registry: usable only with a registered form.
    for (QAction* item : menu->actions()) {
        // This sets the general case; later steps may override it, as the Calculations item of a
        // data calculation does.
        const QString dialog = dialogClassOf(item->objectName());
        if (!dialog.isEmpty()) item->setEnabled(ppGetFormClass(dialog) != nullptr);
    }
    QPointer<QObject> target(aObject);
    if (auto* band = qobject_cast<TppBand*>(aObject)) {
        QAction* dynamic = menu->ItemByName(QStringLiteral("DynamicHeight"));
        QAction* fixed = menu->ItemByName(QStringLiteral("StaticHeight"));
        // A band that keeps no print height of its own (the footer, the page style) prints at
        // its height: the two items would change nothing there.
        const bool ownHeight = band->StreamProperties().Find(QStringLiteral("PrintHeight")) != nullptr;
        // The separator goes with the two height items, otherwise the menu would begin with a
        // line. Hidden here, they stay hidden although the height items are bound below.
        for (const char* name : {"DynamicHeight", "StaticHeight", "mniLine1"})
            if (QAction* a = menu->ItemByName(QString::fromLatin1(name))) a->setVisible(ownHeight);
        // Relies on the menu holding both height items, which CreateDesignPopupMenu adds for each
        // band; they are used without a null test.
        dynamic->setCheckable(true);
        fixed->setCheckable(true);
        // The two items are not in an action group, so each mark is set from the band's print
        // height when the menu is prepared.
        dynamic->setChecked(band->PrintHeight() == TppPrintHeightType::phDynamic);
        fixed->setChecked(band->PrintHeight() == TppPrintHeightType::phStatic);
        bind(dynamic, menu, [target] {
            if (auto* b = qobject_cast<TppBand*>(target.data())) b->SetPrintHeight(TppPrintHeightType::phDynamic);
        });
        bind(fixed, menu, [target] {
            if (auto* b = qobject_cast<TppBand*>(target.data())) b->SetPrintHeight(TppPrintHeightType::phStatic);
        });
        bind(menu->ItemByName(QStringLiteral("CalcOrder")), menu, [target] {
            if (auto* b = qobject_cast<TppBand*>(target.data())) RunCalcOrderDialog(b);
        });
        bind(menu->ItemByName(QStringLiteral("Position")), menu, [target] {
            if (auto* b = qobject_cast<TppBand*>(target.data())) RunBandPositionDialog(b);
        });
        if (QAction* groups = menu->ItemByName(QStringLiteral("Groups"))) {
            groups->setEnabled(ppGetFormClass(QStringLiteral("TppCustomGroupDialog")) != nullptr);
            // The designer opens its groups dialog, as Report > Groups does.
            bind(groups, menu, [target] {
                auto* b = qobject_cast<TppBand*>(target.data());
                // The message goes to the band's own report, not to the main report above it.
                if (b && b->Report()) b->Report()->SendDesignerMessage(PPM_EDIT_GROUPS, b);
            });
        }
        if (QAction* pageSetting = menu->ItemByName(QStringLiteral("PageSetting"))) {
            pageSetting->setEnabled(ppGetFormClass(QStringLiteral("TppCustomPageSettingDialog")) != nullptr);
            bind(pageSetting, menu, [target] {
                if (auto* p = qobject_cast<TppPageStyle*>(target.data())) p->PageSettingMenuClick();
            });
        }
        hideUnboundItems(*menu);
        return menu;
    }
    // From here on only components remain, as the band branch has returned. Items the class lacks
    // come back null from ItemByName and are skipped by bind, so the calls need no class test
    // around them.
    bind(menu->ItemByName(QStringLiteral("BringToFront")), menu, [target] {
        if (auto* c = qobject_cast<TppComponent*>(target.data())) c->BringToFront();
    });
    bind(menu->ItemByName(QStringLiteral("SendToBack")), menu, [target] {
        if (auto* c = qobject_cast<TppComponent*>(target.data())) c->SendToBack();
    });
    bind(menu->ItemByName(QStringLiteral("Position")), menu, [target] {
        if (auto* c = qobject_cast<TppComponent*>(target.data())) RunPositionDialog(c);
    });
    bind(menu->ItemByName(QStringLiteral("ResetGroup")), menu, [target] {
        if (auto* t = qobject_cast<TppDBText*>(target.data())) RunResetGroupDialog(t);
    });
    // The rich text editor works on the component's text and gives the edit back to it.
    bind(menu->ItemByName(QStringLiteral("Edit")), menu, [target] {
        if (auto* r = qobject_cast<TppCustomRichText*>(target.data())) r->Edit();
    });
    bind(menu->ItemByName(QStringLiteral("DisplayFormat")), menu, [target] {
        if (auto* t = qobject_cast<TppCustomText*>(target.data())) runFormatDialog(t);
    });
    bind(menu->ItemByName(QStringLiteral("Configure")), menu, [target] {
        if (auto* b = qobject_cast<TppCustomBarCode*>(target.data())) b->Configure();
    });
    if (QAction* calculations = menu->ItemByName(QStringLiteral("Calculations"))) {
        // Shown only while a calculations dialog is registered: a data calculation's type and
        // reset group, a variable's script.
        if (qobject_cast<TppDBCalc*>(aObject)) {
            calculations->setVisible(ppGetFormClass(QStringLiteral("TppCustomDBCalcDialog")) != nullptr);
            // The registry loop above judged this item by TppCustomCalcDialog, but a data
            // calculation uses TppCustomDBCalcDialog. With only the latter registered, the loop
            // disables the item, and this line makes it usable again.
            calculations->setEnabled(true);
            bind(calculations, menu, [target] {
                if (auto* c = qobject_cast<TppDBCalc*>(target.data())) RunDBCalcDialog(c);
            });
        } else {
            calculations->setVisible(ppGetFormClass(QStringLiteral("TppCustomCalcDialog")) != nullptr);
            bind(calculations, menu, [target] {
                if (auto* v = qobject_cast<TppVariable*>(target.data())) runCalculationsDialog(v);
            });
        }
    }
    prepareClassItems(*menu, aObject);
    bind(menu->ItemByName(QStringLiteral("Timing")), menu, [target] {
        if (auto* v = qobject_cast<TppVariable*>(target.data())) RunCalcTimingDialog(v);
    });
    // Runs after the class items, so a component's own command replaces the one bound above under
    // the same name.
    if (auto* c = qobject_cast<TppComponent*>(aObject)) prepareComponentItems(*menu, c);
    // Has to be the last step, since an item bound after it would already be hidden.
    hideUnboundItems(*menu);
    return menu;
}

// Runs the default command through the prepared menu instead of calling a dialog directly. A
// double-click thus meets the same conditions as the menu item and marks the report modified in
// the same way. Classes with no default item do nothing.
void RunDefaultDesignItem(TppComponent* aComponent) {
    // The item a double-click stands for, by class: the editor or dialog of the component's
    // content.
    QString name;
    if (qobject_cast<TppCustomRichText*>(aComponent)) name = QStringLiteral("Edit");
    else if (qobject_cast<TppVariable*>(aComponent)) name = QStringLiteral("Calculations");
    else if (qobject_cast<TppCustomBarCode*>(aComponent)) name = QStringLiteral("Configure");
    else
        for (const DesignPopupItem& item : aComponent->DesignPopupItems())
            if (item.Name == QLatin1String("Configure")) name = item.Name;
    if (name.isEmpty()) return;
    TppPopupMenu* menu = DesignPopupMenu(aComponent);
    QAction* item = menu ? menu->ItemByName(name) : nullptr;
    // An item hidden or disabled, for example because its dialog is not registered, makes the
    // double-click do nothing.
    if (item && item->isVisible() && item->isEnabled()) item->trigger();
}

}  // namespace report

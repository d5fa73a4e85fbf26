/*
 * Fills the three-tab toolbox of data fields, object properties and language elements, and turns a
 * chosen list row into code text for dragging. A change of tab makes the explorer swap its
 * builders and its drag object, fill the tree, and then fill the list from the tree's current
 * node. List rows carry the object, category or alias from which drag text and help keywords are
 * later made. While the explorer changes the tree itself, a building flag keeps the tree's
 * selection signal from refilling the list, so the code calls the refill once the tree is ready.
 */
#include "report/script/gui/code_toolbox.h"

#include "report/script/gui/script_gui_texts.h"
#include "report/script/members.h"
#include "report/script/values.h"
#include "report/model/communicator.h"
#include "report/model/custom_report.h"
#include "report/model/data_pipeline.h"
#include "report/model/pipeline_field.h"
#include "report/model/script_adapter.h"
#include "report/page/resource_manager.h"

#include "platform/ui/run_guarded.h"

#include <QApplication>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QSplitter>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

// Set on the category and group nodes of the language tree and on the language rows, so that
// either kind of item can tell its category without its parent.
constexpr int kCategoryRole = Qt::UserRole + 10;
constexpr int kFieldRole = Qt::UserRole + 11;

/// The categories the Language tab shows, in order, with their texts and help keywords.
struct CategoryInfo {
    TraLangCategory category;
    int text;
    const char* keyword;
};
// The order here is the order of the root nodes. The keyword is also the ending of a group's help
// keyword, see HelpKeyword below.
constexpr CategoryInfo kCategories[] = {
    {TraLangCategory::lcFunction, 986, "Orvel_Function"},   {TraLangCategory::lcStatement, 987, "Orvel_Statement"},
    {TraLangCategory::lcDataType, 988, "Orvel_DataType"},   {TraLangCategory::lcOperator, 989, "Orvel_Operator"},
    {TraLangCategory::lcEnumType, 990, "Orvel_Type"},
};

// An item without the role reads as 0, which is cast like any other number, so pass items made by
// the language builders.
TraLangCategory categoryOf(const QTreeWidgetItem* aItem) {
    return static_cast<TraLangCategory>(aItem->data(0, kCategoryRole).toInt());
}

// Communicators go by their user name, other objects by their Qt object name; null gives an empty
// string.
QString userNameOf(QObject* aObject) {
    if (auto* c = qobject_cast<TppCommunicator*>(aObject)) return c->UserName();
    return aObject ? aObject->objectName() : QString();
}

}  // namespace

// Drag texts ---------------------------------------------------------------------------------------

QString TraFieldDragDrop::DragText(const QTreeWidgetItem* aItem) const {
    // For a pipeline with the user name Orders and a row with the alias Amount this gives
    // Orders['Amount'].
    QObject* pipeline = TraReportListView::ObjectOf(aItem);
    return userNameOf(pipeline) + QStringLiteral("['") + aItem->data(0, kFieldRole).toString() + QStringLiteral("']");
}

// For an object named Label1 and the row Caption this gives Label1.Caption.
QString TraPropertyDragDrop::DragText(const QTreeWidgetItem* aItem) const {
    return userNameOf(TraReportListView::ObjectOf(aItem)) + QLatin1Char('.') + aItem->text(0);
}

QString TraLanguageDragDrop::DragText(const QTreeWidgetItem* aItem) const {
    // The template is not kept in the row but looked up again by category and name. Without a
    // match the text is empty, which startDrag takes as nothing to drag.
    const std::optional<TraLangInfoRec> rec = FindLanguageItem(categoryOf(aItem), aItem->text(0));
    return rec ? rec->Template : QString();
}

// Builders -----------------------------------------------------------------------------------------

void TraLanguageTreeBuilder::Build() {
    QTreeWidget* tree = m_explorer->Tree();
    tree->clear();
    for (const CategoryInfo& c : kCategories) {
        auto* root = new QTreeWidgetItem(tree);
        root->setText(0, GetLangCategoryName(c.category));
        root->setData(0, kCategoryRole, int(c.category));
        const std::unique_ptr<TraLangInfoList> list = CreateLangInfoList(c.category);
        // Groups are gathered in order of first appearance, without duplicates. Items with an
        // empty group get no child node; they are listed when the category node itself is
        // selected.
        QStringList groups;
        for (int i = 0; i < list->Count(); ++i) {
            const QString group = list->GetItem(i).Group;
            if (!group.isEmpty() && !groups.contains(group)) groups << group;
        }
        for (const QString& g : groups) {
            auto* child = new QTreeWidgetItem(root);
            child->setText(0, g);
            child->setData(0, kCategoryRole, int(c.category));
        }
    }
    tree->expandAll();
    // Selects the second node in tree order: the first group of the first category or, if that has
    // no groups, the next category. The test before the increment covers an empty tree.
    QTreeWidgetItemIterator it(tree);
    if (*it && *(++it)) {
        tree->setCurrentItem(*it);
        tree->scrollToItem(*it);
    }
}

QString TraLanguageTreeBuilder::HelpKeyword() const {
    QTreeWidgetItem* node = m_explorer->Tree()->currentItem();
    if (!node) return QStringLiteral("Language_Orvel_Toolbox");
    QString keyword;
    for (const CategoryInfo& c : kCategories)
        if (c.category == categoryOf(node)) keyword = QString::fromLatin1(c.keyword);
    // A group node puts its own text in front: a group called Text under the functions gives
    // Text_Orvel_Function, while the category node gives Orvel_Function.
    return node->parent() ? node->text(0) + QLatin1Char('_') + keyword : keyword;
}

void TraLanguageListBuilder::Build() {
    TraReportListView* list = m_explorer->List();
    list->clear();
    list->setHeaderHidden(false);
    list->setColumnCount(2);
    list->setHeaderLabels({report::MessageText(953), report::MessageText(930)});
    list->setColumnWidth(0, 90);
    list->setColumnWidth(1, 300);
    QTreeWidgetItem* node = m_explorer->Tree()->currentItem();
    // Without a current node the list stays empty but already has its column headers.
    if (!node) return;
    m_explorer->SetListCaption(node->text(0));
    const TraLangCategory category = categoryOf(node);
    // Empty for a category node, so the comparison below then lets through just the items that
    // belong to no group.
    const QString group = node->parent() ? node->text(0) : QString();
    const std::unique_ptr<TraLangInfoList> items = CreateLangInfoList(category);
    for (int i = 0; i < items->Count(); ++i) {
        const TraLangInfoRec rec = items->GetItem(i);
        if (rec.Group != group) continue;
        auto* item = new QTreeWidgetItem(list);
        item->setText(0, rec.Name);
        item->setText(1, rec.Definition);
        // DragText and HelpKeyword are handed the row alone and need the category to find its
        // record again.
        item->setData(0, kCategoryRole, int(category));
    }
}

QString TraLanguageListBuilder::HelpKeyword() const {
    QTreeWidgetItem* item = m_explorer->List()->currentItem();
    if (!item) return QStringLiteral("Language_Orvel_Toolbox");
    const std::optional<TraLangInfoRec> rec = FindLanguageItem(categoryOf(item), item->text(0));
    return rec ? GetLangHelpKeyword(*rec) : QStringLiteral("Language_Orvel_Toolbox");
}

void TraPropertyListBuilder::Build() {
    TraReportListView* list = m_explorer->List();
    list->clear();
    list->setHeaderHidden(false);
    list->setColumnCount(4);
    list->setHeaderLabels({report::MessageText(953), report::MessageText(978), report::MessageText(982),
                           report::MessageText(965)});
    list->setColumnWidth(0, 100);
    list->setColumnWidth(1, 90);
    list->setColumnWidth(2, 90);
    list->setColumnWidth(3, 100);
    // The object comes from the tree's current node, so a node without one leaves an empty list
    // under its headers.
    QObject* object = m_explorer->ListedObject();
    if (!object) return;
    if (auto* c = qobject_cast<TppCommunicator*>(object))
        m_explorer->SetListCaption(report::MessageText(963, {c->UserName()}));
    const TraClassManager& manager = raGetClassManager();
    TraPropList props;
    manager.GetPropList(object->metaObject(), props);
    for (const QString& name : props.Names()) {
        auto* item = new QTreeWidgetItem(list);
        item->setText(0, name);
        // Set before the record is looked up: a name without a record still makes a row that can
        // be dragged, with its other columns blank.
        TraReportListView::SetObject(item, object);
        TraPropRec rec;
        if (!manager.GetPropRec(object->metaObject(), name, rec)) continue;
        // The type column takes the first that applies: the declared type name of a class, the
        // class name of a class or method result, the enum's name, and otherwise the data type's
        // own name without its two-letter prefix, so that daMethod without a class type shows as
        // Method.
        if (rec.DataType == TraDataType::daClass && !rec.TypeName.isEmpty())
            item->setText(1, rec.TypeName);
        else if ((rec.DataType == TraDataType::daClass || rec.DataType == TraDataType::daMethod) && rec.ClassType)
            item->setText(1, raClassName(rec.ClassType));
        else if (rec.DataType == TraDataType::daEnum)
            item->setText(1, rec.TypeName);
        else
            item->setText(1, report::EnumName(rec.DataType).mid(2));
        // Values are read from the live object while the list fills. Methods are left out so that
        // listing them does not call them, and arrays and members with parameters because there is
        // no index or argument to pass.
        if (rec.DataType != TraDataType::daUnknown && rec.DataType != TraDataType::daMethod && !rec.IsArray &&
            !(rec.Params && rec.Params->Count() > 0)) {
            std::unique_ptr<TraValue> node = manager.CreateValueNode(rec);
            if (node && manager.ReadMember(object, name, node.get())) {
                QString text;
                // An object value shows the user name of the communicator it refers to; a null
                // reference or another kind of object leaves the cell blank.
                if (auto* o = dynamic_cast<TraObjectResolver*>(node.get())) {
                    if (auto* c = qobject_cast<TppCommunicator*>(o->GetObject())) text = c->UserName();
                } else if (auto* v = dynamic_cast<TraVariantValue*>(node.get())) {
                    // A null variant shows as blank instead of going through GetText.
                    text = script::IsNullVariant(v->Value()) ? QString() : node->GetText();
                } else {
                    text = node->GetText();
                }
                item->setText(2, text);
            }
        }
        item->setText(3, rec.ReadOnly ? QStringLiteral("True") : QString());
    }
    list->sortItems(0, Qt::AscendingOrder);
}

QString TraPropertyListBuilder::HelpFile() const {
    // The F1 handling picks the help viewer by this file name, so the test for a current row has
    // to match the one in HelpKeyword.
    return m_explorer->List()->currentItem() ? QStringLiteral("Marlisk.hlp") : QStringLiteral("Orvel.hlp");
}

QString TraPropertyListBuilder::HelpKeyword() const {
    QTreeWidgetItem* item = m_explorer->List()->currentItem();
    QObject* object = m_explorer->ListedObject();
    if (!item || !object) return QStringLiteral("Objects_Orvel_Toolbox");
    // Uses the object's run-time class, also for inherited members: the row UserName of a
    // TppDataPipeline gives TppDataPipeline_UserName.
    return QString::fromLatin1(object->metaObject()->className()) + QLatin1Char('_') + item->text(0);
}

void TraFieldListBuilder::Build() {
    TraReportListView* list = m_explorer->List();
    list->clear();
    list->setHeaderHidden(false);
    list->setColumnCount(3);
    list->setHeaderLabels({report::MessageText(953), report::MessageText(978), QStringLiteral("Size")});
    list->setColumnWidth(0, 120);
    list->setColumnWidth(1, 70);
    // A tree node whose object is not a pipeline, or that has none, leaves the list empty.
    auto* pipeline = qobject_cast<TppDataPipeline*>(m_explorer->ListedObject());
    if (!pipeline) return;
    m_explorer->SetListCaption(pipeline->UserName());
    for (int i = 0; i < pipeline->GetFieldCount(); ++i) {
        TppField* field = pipeline->GetField(i);
        if (!field) continue;
        auto* item = new QTreeWidgetItem(list);
        // Fields without an alias go by their field name. The same text is shown in the row and,
        // through kFieldRole, used in the drag text.
        const QString alias = field->FieldAlias().isEmpty() ? field->FieldName() : field->FieldAlias();
        item->setText(0, alias);
        item->setText(1, report::EnumName(field->DataType()).mid(2));
        // A length of zero or less is shown as blank.
        item->setText(2, field->FieldLength() > 0 ? QString::number(field->FieldLength()) : QString());
        item->setData(0, kFieldRole, alias);
        // The row refers to the pipeline, not to the field, because the drag text starts with the
        // pipeline's name.
        TraReportListView::SetObject(item, pipeline);
    }
}

QString TraFieldListBuilder::HelpFile() const {
    return m_explorer->List()->currentItem() ? QStringLiteral("Marlisk.hlp") : QStringLiteral("Orvel.hlp");
}

QString TraFieldListBuilder::HelpKeyword() const {
    return m_explorer->List()->currentItem() ? QStringLiteral("TppField_Object") : QStringLiteral("Language_Orvel_Toolbox");
}

// TraToolExplorer ----------------------------------------------------------------------------------

TraToolExplorer::TraToolExplorer(QWidget* aParent) : QWidget(aParent) {
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("splToolbox"));
    auto* treePane = new QWidget(m_splitter);
    auto* listPane = new QWidget(m_splitter);
    m_treeCaption = new QLabel(treePane);
    m_treeCaption->setObjectName(QStringLiteral("lblToolTreeCaption"));
    m_treeCaption->setFrameShape(QFrame::Panel);
    m_treeCaption->setFrameShadow(QFrame::Raised);
    m_tree = new QTreeWidget(treePane);
    m_tree->setObjectName(QStringLiteral("tvwToolbox"));
    m_tree->setHeaderHidden(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listCaption = new QLabel(listPane);
    m_listCaption->setObjectName(QStringLiteral("lblToolListCaption"));
    m_listCaption->setFrameShape(QFrame::Panel);
    m_listCaption->setFrameShadow(QFrame::Raised);
    m_list = new TraReportListView(listPane);
    m_list->setObjectName(QStringLiteral("lvwToolbox"));
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->header()->setSectionsClickable(false);
    for (auto [pane, caption, view] : {std::tuple<QWidget*, QLabel*, QWidget*>{treePane, m_treeCaption, m_tree},
                                       {listPane, m_listCaption, m_list}}) {
        auto* l = new QVBoxLayout(pane);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        l->addWidget(caption);
        l->addWidget(view);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);
    // Selection changes made by the code itself, while m_building is set, are ignored here; the
    // code that made them calls treeChange when the tree is complete.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] {
        if (!m_building) ui::RunGuarded(this, [&] { treeChange(); });
    });
    // Qt delivers a scroll area's mouse events to its viewport but key presses to the view itself,
    // so dragging needs the first filter and F1 the other two.
    m_list->viewport()->installEventFilter(this);
    m_list->installEventFilter(this);
    m_tree->installEventFilter(this);
}

TraToolExplorer::~TraToolExplorer() = default;

// Before the first SetTab there are no builders and no tab to fill, so this does little more than
// keep the report for later.
void TraToolExplorer::SetReport(TppCustomReport* aReport) {
    m_report = aReport;
    Rebuild();
}

QObject* TraToolExplorer::ListedObject() const {
    QTreeWidgetItem* node = m_tree->currentItem();
    return TraReportTreeView::ObjectOf(node);
}

// The leading space sets the text off from the frame; the getters below trim it again.
void TraToolExplorer::SetListCaption(const QString& aText) { m_listCaption->setText(QStringLiteral(" ") + aText); }
QString TraToolExplorer::TreeCaption() const { return m_treeCaption->text().trimmed(); }
QString TraToolExplorer::ListCaption() const { return m_listCaption->text().trimmed(); }

// Switches to tab 0, 1 or 2; the number indexes m_states, so no other value may be passed. The
// state of the tab being left is stored first, since clearing the views would lose it, and the
// builders go before the views are refilled for the new tab.
void TraToolExplorer::SetTab(int aTab) {
    m_building = true;
    if (m_tab >= 0 && m_tab < 3) m_states[m_tab] = script::gui::SaveExplorerState(m_tree, m_list);
    m_treeBuilder.reset();
    m_listBuilder.reset();
    m_drag.reset();
    m_tree->clear();
    m_list->clear();
    m_tab = aTab;
    switch (aTab) {
    case 0:
        m_listBuilder = std::make_unique<TraFieldListBuilder>(this);
        m_drag = std::make_unique<TraFieldDragDrop>();
        // Keeps the fields in the order in which the pipeline returns them.
        m_list->setSortingEnabled(false);
        break;
    case 1:
        m_listBuilder = std::make_unique<TraPropertyListBuilder>(this);
        m_drag = std::make_unique<TraPropertyDragDrop>();
        break;
    default:
        m_treeBuilder = std::make_unique<TraLanguageTreeBuilder>(this);
        m_listBuilder = std::make_unique<TraLanguageListBuilder>(this);
        m_drag = std::make_unique<TraLanguageDragDrop>();
        break;
    }
    m_building = false;
    LanguageChanged();
    Rebuild();
    // Rebuild has left the flag cleared, so it must be set again before the restore moves the
    // tree's selection.
    m_building = true;
    // Restoring takes two passes because the list depends on the tree's current node: first the
    // tree alone, then treeChange fills the list for that node, and the second pass can find the
    // list rows it needs.
    script::gui::RestoreExplorerState(m_states[m_tab], m_tree, nullptr);
    m_building = false;
    treeChange();
    script::gui::RestoreExplorerState(m_states[m_tab], m_tree, m_list);
}

void TraToolExplorer::Rebuild() {
    m_building = true;
    switch (m_tab) {
    case 0:
        script::gui::FillDataTree(m_tree, m_report);
        // The list is built from the current node, so one is selected here; the language builder
        // selects its own node.
        if (m_tree->topLevelItemCount() > 0) m_tree->setCurrentItem(m_tree->topLevelItem(0));
        break;
    case 1:
        script::gui::FillObjectTree(m_tree, m_report);
        if (m_tree->topLevelItemCount() > 0) m_tree->setCurrentItem(m_tree->topLevelItem(0));
        break;
    case 2:
        if (m_treeBuilder) m_treeBuilder->Build();
        break;
    default:
        break;
    }
    m_building = false;
    treeChange();
}

// Refills the list for the current tree node. It leaves m_building cleared whatever it was before,
// so a caller that still needs the flag must set it again.
void TraToolExplorer::treeChange() {
    m_building = true;
    // Cleared first because the builders set a caption just when there is a node or object to
    // list; otherwise the former one would stay.
    SetListCaption(QString());
    if (m_listBuilder) m_listBuilder->Build();
    m_building = false;
}

QString TraToolExplorer::DragText(const QTreeWidgetItem* aItem) const {
    return aItem && m_drag ? m_drag->DragText(aItem) : QString();
}

// Updates the tree's caption alone; column headers and the list's caption take the new language
// when the list is next built. SetTab calls this too, as the caption depends on the tab.
void TraToolExplorer::LanguageChanged() {
    static const int captions[] = {916, 918, 917};
    if (m_tab >= 0 && m_tab < 3) m_treeCaption->setText(QStringLiteral(" ") + report::MessageText(captions[m_tab]));
}

// Index 0 is the one slot there is, and other values are ignored. It is separate from the states
// SetTab keeps for its tabs.
void TraToolExplorer::SaveState(int aIndex) {
    if (aIndex == 0) m_saved = script::gui::SaveExplorerState(m_tree, m_list);
}

// Works on the tab that is open at the time and does not switch it. The tree is restored before
// the list for the same reason as in SetTab.
void TraToolExplorer::RestoreState(int aIndex) {
    if (aIndex != 0) return;
    m_building = true;
    script::gui::RestoreExplorerState(m_saved, m_tree, nullptr);
    m_building = false;
    treeChange();
    script::gui::RestoreExplorerState(m_saved, m_tree, m_list);
}

void TraToolExplorer::startDrag() {
    QTreeWidgetItem* item = m_list->currentItem();
    const QString text = DragText(item);
    if (text.isEmpty()) return;
    auto* data = new QMimeData;
    // The text travels as UTF-8 under a private format, so a drop target has to look for this
    // format and not for plain text.
    data->setData(QStringLiteral("application/x-dossara-code"), text.toUtf8());
    auto* drag = new QDrag(m_list);
    drag->setMimeData(data);
    // Blocks in its own event loop until the drag ends. The drag object owns the mime data, and Qt
    // disposes of the drag object.
    drag->exec(Qt::CopyAction);
}

bool TraToolExplorer::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_list->viewport()) {
        if (e->type() == QEvent::MouseButtonPress) {
            auto* m = static_cast<QMouseEvent*>(e);
            m_pressPoint = m->position().toPoint();
            // A press on the empty area below the rows cannot start a drag. The press is still
            // passed on, so the list selects the row as usual.
            m_pressed = m_list->itemAt(m_pressPoint) != nullptr;
        } else if (e->type() == QEvent::MouseButtonRelease) {
            m_pressed = false;
        } else if (e->type() == QEvent::MouseMove && m_pressed) {
            auto* m = static_cast<QMouseEvent*>(e);
            // Horizontal and vertical distance are added: 3 pixels across and 2 down make 5 and
            // start the drag, 2 and 2 do not.
            if ((m->position().toPoint() - m_pressPoint).manhattanLength() >= 5 && m_list->currentItem()) {
                // Cleared before the drag because startDrag blocks, and the release that ends the
                // drag may not arrive here; a later move would then start another one.
                m_pressed = false;
                startDrag();
                return true;
            }
        }
    }
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F1 &&
        (watched == m_tree || watched == m_list)) {
        // Just the language tab has a tree builder, so F1 in the tree of the other two tabs opens
        // the general toolbox topic.
        TraExplorerBuilder* builder = watched == m_list ? m_listBuilder.get() : m_treeBuilder.get();
        QString keyword = builder ? builder->HelpKeyword() : QStringLiteral("Language_Orvel_Toolbox");
        const QString file = builder ? builder->HelpFile() : QStringLiteral("Orvel.hlp");
        if (file == QLatin1String("Orvel.hlp")) script::gui::ShowOrvelHelp(keyword);
        else script::gui::ShowLibraryHelp(file, keyword);
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

// TraToolBox ---------------------------------------------------------------------------------------

TraToolBox::TraToolBox(QWidget* aParent) : QWidget(aParent) {
    setObjectName(QStringLiteral("TraToolBox"));
    m_explorer = new TraToolExplorer(this);
    m_explorer->setObjectName(QStringLiteral("TraToolExplorer"));
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("tbsToolbox"));
    m_tabs->setShape(QTabBar::RoundedSouth);
    m_tabs->setExpanding(false);
    // The tabs are added without text; LanguageChanged at the end of the constructor fills it in.
    for (int i = 0; i < 3; ++i) m_tabs->addTab(QString());
    m_tabs->setCurrentIndex(-1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_explorer);
    layout->addWidget(m_tabs);
    // Connected after the tabs are added: Qt makes the first added tab current, and that must not
    // build anything before a report is set.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        if (index < 0) return;
        ui::RunGuarded(this, [&] {
            m_explorer->SetTab(index);
            // A switch through the tab bar ends with the whole tree expanded, whatever state
            // SetTab has restored.
            m_explorer->Tree()->expandAll();
        });
    });
    LanguageChanged();
}

void TraToolBox::SetReport(TppCustomReport* aReport) {
    // The report goes in before a tab is opened, so that the first SetTab already fills its tree
    // from it.
    m_explorer->SetReport(aReport);
    if (m_explorer->Tab() < 0) {
        m_tabs->setCurrentIndex(0);
        // The tab bar signals just real changes of index. If it already stands on tab 0, the line
        // above triggers nothing, and the explorer has to be opened directly.
        if (m_explorer->Tab() < 0) m_explorer->SetTab(0);
    }
}

void TraToolBox::LanguageChanged() {
    static const int captions[] = {927, 960, 944};
    for (int i = 0; i < 3; ++i) m_tabs->setTabText(i, report::MessageText(captions[i]));
    m_explorer->LanguageChanged();
}

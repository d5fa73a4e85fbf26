/*
 * Keeps reports, code modules and data modules as rows of an item table, arranged by a folder
 * table, and shows them in a form built by a registered factory. Row operations go through
 * Initialize first, which checks the settings, remembers the result and hooks the report's
 * template to the item table. Rows are then found by moving a table's cursor and are read or
 * edited where it stands, so a search or scan in between means locating again. The current folder,
 * name and type carry the user's choice from the name dialog to the template's load and save
 * events. While a form exists, a global prompt routes the template's name questions to this
 * dialog.
 */
#include "report/designer/explorer/report_explorer.h"

#include "report/designer/explorer/explorer_texts.h"
#include "report/designer/explorer/open_save_dialog.h"
#include "report/designer/gui/designer.h"
#include "report/model/db_pipeline.h"
#include "report/model/report.h"
#include "report/model/report_template.h"
#include "report/output/producer.h"
#include "report/output/report_page_source.h"
#include "report/page/resource_manager.h"

#include "platform/base/day_time.h"
#include "platform/db/table.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/widget_dialog_service.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QWidget>

#include <exception>

namespace {

QString text(int aNumber) { return ppGetMessageText(aNumber); }
QString text(int aNumber, const QStringList& aArgs) { return report::MessageText(aNumber, aArgs); }

// The function-local static is built on first use, so a registration that runs during the static
// initialisation of another source file still finds it constructed.
report::ReportExplorerFormClass& formClass() {
    static report::ReportExplorerFormClass c;
    return c;
}

// The producer and the page source live on this stack frame and are gone when the function
// returns, which is why the preview is made modal.
void printThroughProducer(TppReport* aReport, const QString& aDeviceType) {
    TppProducer producer;
    report::ReportPageSource pages(aReport);
    producer.SetPageSource(&pages);  // the report's own producer settings and printer
    producer.SetDeviceType(aDeviceType);
    producer.SetModalPreview(true);
    producer.Print();
}

report::ReportPrinter& reportPrinter() {
    static report::ReportPrinter p = printThroughProducer;
    return p;
}

report::ExplorerDesignerRunner& designerRunner() {
    static report::ExplorerDesignerRunner r = [](TppDesigner* aDesigner) { aDesigner->ShowModal(); };
    return r;
}

bool sameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

namespace report {

// Hands back the factory it replaces, so a caller can register its own for a while and then put
// the old one back. With an empty factory registered, CreateForm fails with text 573.
ReportExplorerFormClass ppRegisterReportExplorerForm(ReportExplorerFormClass aClass) {
    ReportExplorerFormClass old = std::move(formClass());
    formClass() = std::move(aClass);
    return old;
}

const ReportExplorerFormClass& ppReportExplorerForm() { return formClass(); }

// An empty printer stands for the default one, so PrintReport and PreviewReport can call
// reportPrinter() without testing it first.
ReportPrinter SetExplorerReportPrinter(ReportPrinter aPrinter) {
    ReportPrinter old = std::move(reportPrinter());
    reportPrinter() = aPrinter ? std::move(aPrinter) : ReportPrinter(printThroughProducer);
    return old;
}

// An empty runner puts the modal default back, so DesignReport and NewReport can call the stored
// runner untested. The runner replaced is returned for restoring later.
ExplorerDesignerRunner SetExplorerDesignerRunner(ExplorerDesignerRunner aRunner) {
    ExplorerDesignerRunner old = std::move(designerRunner());
    if (aRunner) designerRunner() = std::move(aRunner);
    else designerRunner() = [](TppDesigner* aDesigner) { aDesigner->ShowModal(); };
    return old;
}

}  // namespace report

// ---- field names ----

void TppFolderFieldNames::Assign(TPersistent* Source) {
    // The cast gives null for a null source as well as for an object of another class; both are
    // left to the base class.
    auto* s = qobject_cast<TppFolderFieldNames*>(Source);
    if (!s) return TPersistent::Assign(Source);
    FolderId = s->FolderId;
    Name = s->Name;
    ParentId = s->ParentId;
}

void TppItemFieldNames::Assign(TPersistent* Source) {
    auto* s = qobject_cast<TppItemFieldNames*>(Source);
    if (!s) return TPersistent::Assign(Source);
    Deleted = s->Deleted;
    FolderId = s->FolderId;
    ItemId = s->ItemId;
    Modified = s->Modified;
    Name = s->Name;
    Size = s->Size;
    Template = s->Template;
    ItemType = s->ItemType;
}

// ---- form wrapper ----

TppFormWrapper::TppFormWrapper(TComponent* AOwner) : TppCommunicator(AOwner) {
    // The texts have to be declared before the next line looks one of them up for the default
    // caption.
    report::DeclareExplorerTexts();
    m_formCaption = text(580);
}

// Like the other setters here, it stores the value for forms still to come and also applies it to
// the form that is open now.
void TppFormWrapper::SetFormCaption(const QString& v) {
    m_formCaption = v;
    if (QWidget* f = GetForm()) f->setWindowTitle(v);
}

// While a form exists the four getters report its real geometry, otherwise the value last set. Set
// a height of 400 and let the user drag the form to 500: the getter says 500 while the form is
// open and 400 once it is destroyed.
int TppFormWrapper::FormHeight() const { return GetForm() ? GetForm()->height() : m_formHeight; }
int TppFormWrapper::FormLeft() const { return GetForm() ? GetForm()->x() : m_formLeft; }
int TppFormWrapper::FormTop() const { return GetForm() ? GetForm()->y() : m_formTop; }
int TppFormWrapper::FormWidth() const { return GetForm() ? GetForm()->width() : m_formWidth; }

void TppFormWrapper::SetFormHeight(int v) {
    m_formHeight = v;
    if (QWidget* f = GetForm()) f->resize(f->width(), v);
}
void TppFormWrapper::SetFormLeft(int v) {
    m_formLeft = v;
    if (QWidget* f = GetForm()) f->move(v, f->y());
}
void TppFormWrapper::SetFormTop(int v) {
    m_formTop = v;
    if (QWidget* f = GetForm()) f->move(f->x(), v);
}
void TppFormWrapper::SetFormWidth(int v) {
    m_formWidth = v;
    if (QWidget* f = GetForm()) f->resize(v, f->height());
}

void TppFormWrapper::SetFormIcon(const QIcon& v) {
    m_formIcon = v;
    if (QWidget* f = GetForm()) f->setWindowIcon(v);
}

// Only staying on top is carried over to the window; any other style clears that flag.
void TppFormWrapper::SetFormStyle(TppFormStyle v) {
    m_formStyle = v;
    if (QWidget* f = GetForm()) f->setWindowFlag(Qt::WindowStaysOnTopHint, v == TppFormStyle::fsStayOnTop);
}

// Brings a newly built form in line with the stored properties. Execute calls it before the form
// is shown and passes true for aKeepGeometry when the form has restored its own position.
void TppFormWrapper::applyToForm(QWidget* aForm, bool aKeepGeometry) {
    aForm->setWindowTitle(m_formCaption);
    if (m_formStyle == TppFormStyle::fsStayOnTop) aForm->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (!m_formIcon.isNull()) aForm->setWindowIcon(m_formIcon);
    aForm->setProperty("Tag", m_formTag);
    // Leaves out the maximised state below as well as size and place, so a restored position is
    // not overridden in any respect.
    if (aKeepGeometry) return;
    aForm->resize(m_formWidth, m_formHeight);
    if (m_screenCenter) {
        if (QScreen* s = QGuiApplication::primaryScreen()) {
            const QRect r = s->availableGeometry();
            // Centres on the area the screen leaves free for windows. A free area of 1920 by 1040
            // at 0,0 has its centre at 959,519, so a form of 800 by 600 goes to 559,219.
            aForm->move(r.center().x() - m_formWidth / 2, r.center().y() - m_formHeight / 2);
        }
    } else {
        aForm->move(m_formLeft, m_formTop);
    }
    // Comes after the resize and move, so that those remain the geometry the window returns to
    // when it is no longer maximised.
    if (m_formState & Qt::WindowMaximized) aForm->setWindowState(Qt::WindowMaximized);
}

// ---- explorer ----

TppReportExplorer::TppReportExplorer(TComponent* AOwner)
    : TppFormWrapper(AOwner), m_folderFieldNames(new TppFolderFieldNames(this)), m_itemFieldNames(new TppItemFieldNames(this)) {}

// The name prompt captures this object, so it has to be taken out before the object goes;
// DestroyForm does that even when no form exists.
TppReportExplorer::~TppReportExplorer() { DestroyForm(); }

// Forgets the remembered result of Initialize, so the next operation checks the settings again and
// takes over the new designer's report and menu.
void TppReportExplorer::SetDesigner(TppDesigner* aDesigner) {
    m_designer = aDesigner;
    m_initialized.reset();
}

// Deleting a folder also deletes the items in it, so granting the right for folders grants it for
// items. Only granting is passed on: without the flag the item options stay as they are.
void TppReportExplorer::SetFolderOptions(TppFolderOptions v) {
    m_folderOptions = v;
    if (v & TppFolderOption::foAllowDelete) m_itemOptions |= TppItemOption::ioAllowDelete;
}

void TppReportExplorer::SetItemOptions(TppItemOptions v) {
    m_itemOptions = v;
    // Opening to design makes no sense once designing is not allowed, so the action falls back to
    // preview. Allowing design again later does not bring the old action back.
    if (!(v & TppItemOption::ioAllowDesign) && m_itemAction == TppItemActionType::iaOpenToDesign)
        m_itemAction = TppItemActionType::iaOpenToPreview;
    // The counterpart of SetFolderOptions. Both write the other member directly and not through
    // its setter, so they do not call each other in turn.
    if (v & TppItemOption::ioAllowDelete) m_folderOptions |= TppFolderOption::foAllowDelete;
}

QWidget* TppReportExplorer::GetForm() const { return m_form ? m_form->Widget() : nullptr; }

void TppReportExplorer::SetReport(TppReport* aReport) { m_report = aReport; }

// Compares without regard to case. An extension that is neither of the two, the empty one
// included, counts as a report.
int TppReportExplorer::ItemTypeOfExtension(const QString& aExtension) {
    if (sameText(aExtension, QStringLiteral("ctm"))) return kppCodeModuleItem;
    if (sameText(aExtension, QStringLiteral("dtm"))) return kppDataModuleItem;
    return kppReportItem;
}

// Null when the pipeline is missing or is not a TppDBPipeline. Initialize fails on a null table,
// so the methods that have passed it use the result untested.
db::Table* TppReportExplorer::folderTable() const {
    auto* p = qobject_cast<TppDBPipeline*>(m_folderPipeline.data());
    return p ? p->DataSet() : nullptr;
}

db::Table* TppReportExplorer::itemTable() const {
    auto* p = qobject_cast<TppDBPipeline*>(m_itemPipeline.data());
    return p ? p->DataSet() : nullptr;
}

// Stops at the first problem and leaves its text in m_errorMessage. The order matters: a pipeline
// must exist before it is opened, and be open before its fields are looked up. It is more than a
// test, as it opens closed pipelines and sets m_memo.
bool TppReportExplorer::CheckSettings() {
    m_errorMessage.clear();
    // With validation switched off the pipelines are not opened here and m_memo keeps the value it
    // has. Initialize still insists on both tables.
    if (!m_validateSettings) return true;
    if (!m_designer) {
        m_errorMessage = text(548);
        return false;
    }
    if (!m_designer->Report()) {
        m_errorMessage = text(581);
        return false;
    }
    // A data dictionary is validated only if one is assigned and in use; its own message is then
    // passed on unchanged.
    if (TppDataSettings* ds = m_designer->DataSettings(); ds && ds->DataDictionary() && ds->UseDataDictionary()) {
        if (!ds->DataDictionary()->Validate()) {
            m_errorMessage = ds->DataDictionary()->ErrorMessage();
            return false;
        }
    }
    if (!m_itemPipeline) {
        m_errorMessage = text(563);
        return false;
    }
    if (!m_folderPipeline) {
        m_errorMessage = text(555);
        return false;
    }
    // Counts two cases as failure: an exception while opening, and a pipeline that is still
    // inactive after Open returned normally.
    auto open = [](TppDataPipeline* p) {
        try {
            if (!p->GetActive()) p->Open();
        } catch (const std::exception&) {
            return false;
        }
        return p->GetActive();
    };
    if (!open(m_folderPipeline)) {
        m_errorMessage = text(556, {m_folderPipeline->Name()});
        return false;
    }
    if (!open(m_itemPipeline)) {
        m_errorMessage = text(564, {m_itemPipeline->Name()});
        return false;
    }
    auto hasField = [](TppDataPipeline* p, const QString& aField) {
        QStringList names;
        p->GetFieldNames(names);
        return names.contains(aField, Qt::CaseInsensitive);
    };
    const TppFolderFieldNames& ff = *m_folderFieldNames;
    // Pairs each property with the field name set for it, so that the message can name both. The
    // first field not found ends the check.
    for (const auto& [property, field] : {std::pair{QStringLiteral("FolderId"), ff.FolderId},
                                         {QStringLiteral("Name"), ff.Name}, {QStringLiteral("ParentId"), ff.ParentId}})
        if (!hasField(m_folderPipeline, field)) {
            m_errorMessage = text(591, {property, field});
            return false;
        }
    const TppItemFieldNames& fi = *m_itemFieldNames;
    for (const auto& [property, field] :
         {std::pair{QStringLiteral("Name"), fi.Name}, {QStringLiteral("FolderId"), fi.FolderId},
          {QStringLiteral("Modified"), fi.Modified}, {QStringLiteral("Size"), fi.Size},
          {QStringLiteral("Template"), fi.Template}, {QStringLiteral("ItemId"), fi.ItemId},
          {QStringLiteral("Deleted"), fi.Deleted}})
        if (!hasField(m_itemPipeline, field)) {
            m_errorMessage = text(561, {property, field});
            return false;
        }
    // The type of the template field decides the format reports are stored in: tieReportTemplate
    // picks ASCII for a memo and binary for a BLOB. Other types cannot hold a template and are
    // refused.
    switch (m_itemPipeline->GetFieldDataType(fi.Template)) {
    case TppDataType::dtMemo: m_memo = true; break;
    case TppDataType::dtBLOB: m_memo = false; break;
    default: m_errorMessage = text(562, {fi.Template}); return false;
    }
    return true;
}

// The outcome is kept in an optional: empty means not tried yet. Failure is remembered just like
// success, so later calls return at once until SetDesigner empties it.
bool TppReportExplorer::Initialize() {
    if (m_initialized) return *m_initialized;
    if (m_designer) {
        SetReport(m_designer->Report());
        // The handler stays with the designer after the explorer's form has gone, hence the test
        // for the form on each call.
        m_designer->OnClose = [this](QObject*) {
            if (m_form) m_form->Refresh();
        };
        if (TppDesignerWindow* w = m_designer->Form()) {
            const bool allowNew = bool(m_itemOptions & TppItemOption::ioAllowNew);
            for (const char* name : {"mniFileNew", "mniFileNewReport"})
                if (QAction* a = w->MenuItem(QString::fromLatin1(name))) a->setVisible(allowNew);
        }
    }
    // A pipeline that is not a TppDBPipeline can pass CheckSettings and still have no table, and
    // with validation off nothing was checked at all. The message is then still empty and is
    // filled in here.
    if (!CheckSettings() || !folderTable() || !itemTable()) {
        if (m_errorMessage.isEmpty()) m_errorMessage = text(556, {m_folderPipeline ? m_folderPipeline->Name() : QString()});
        m_initialized = false;
        return false;
    }
    // Starts with nothing current. A type of -1 is not a valid item type, and the save event below
    // turns it into a report.
    m_currentFolderId = kppNoFolder;
    m_currentItemName.clear();
    m_currentItemType = -1;
    // Has to be set before the next line, because tieReportTemplate does nothing until
    // initialisation counts as successful.
    m_initialized = true;
    tieReportTemplate();
    return true;
}

// Makes the template load from and save to the item table and hooks the events that keep the
// current folder, name and type in step with it. Runs at initialisation and again after LoadReport
// and NewReport; repeating it just replaces the handlers.
void TppReportExplorer::tieReportTemplate() {
    if (!m_report || !m_initialized || !*m_initialized) return;
    TppReportTemplate* t = m_report->Template();
    // A new report gets a free name in the current folder, so NewReport has to set that folder
    // before it calls New.
    t->ExplorerEvents.OnNew = [this](TppTemplate* aTemplate) {
        m_currentItemName = GetNewReportName(m_currentFolderId);
        aTemplate->DatabaseSettings()->SetName(m_currentItemName);
    };
    t->ExplorerEvents.OnLoadEnd = [this, t](QObject*) {
        // Filled only when the dialog was used to open something. A load started by LoadReport has
        // no earlier state to return to and goes straight on to reading the row.
        if (m_beforeOpen) {
            const Current before = *m_beforeOpen;
            // Cleared before the outcome is judged, so that the state kept from one open cannot be
            // put back by a later load.
            m_beforeOpen.reset();
            // The template ends a failed load from inside its exception handler.
            if (std::current_exception() || !sameText(t->DatabaseSettings()->Name(), m_openedName)) {
                // The open failed: the folder and name chosen in the dialog go back too.
                m_currentFolderId = before.folder;
                m_currentItemName = before.name;
                m_currentItemType = before.type;
                return;
            }
        }
        db::Table* items = itemTable();
        if (!items || items->Eof()) return;
        // Relies on the item table still standing on the row just loaded. Names are located
        // without regard to case, so asking for "sales" may load "Sales"; reading the row makes
        // the stored spelling the current one.
        const TppItemInfo row = readItem();
        m_currentFolderId = row.FolderId;
        m_currentItemName = row.Name;
        m_currentItemType = row.ItemType;
    };
    // The same name may occur in several folders and once for each item type, so the search takes
    // in the current folder and the type given by the file extension, not the name alone.
    t->ExplorerEvents.OnLocateRecord = [this](TppTemplate* aTemplate, const QString& aName) {
        m_currentItemType = ItemTypeOfExtension(aTemplate->FileExtension());
        const bool found = locateItem(aName, m_currentItemType, m_currentFolderId);
        // The item chosen in the dialog is not there, so the folder, name and type from before the
        // dialog become current again.
        if (!found && m_beforeOpen) {
            m_currentFolderId = m_beforeOpen->folder;
            m_currentItemName = m_beforeOpen->name;
            m_currentItemType = m_beforeOpen->type;
            m_beforeOpen.reset();
        }
        return found;
    };
    // Adds the explorer's own columns to the row being saved. There is no Edit or Post here,
    // unlike in RenameItem, so the row must already be open for editing when the event fires. A
    // save to a file has no row and is left alone.
    t->ExplorerEvents.OnSaveStream = [this](TppTemplate* aTemplate, QByteArray& aStream) {
        if (aTemplate->SaveTo() == TppSaveToType::stFile) return;
        db::Table* items = itemTable();
        if (!items) return;
        const TppItemFieldNames& f = *m_itemFieldNames;
        items->FieldByName(f.ItemType)->SetAsInteger(m_currentItemType > 0 ? m_currentItemType : kppReportItem);
        items->FieldByName(f.FolderId)->SetAsInteger(m_currentFolderId);
        // The size recorded is the byte length of the template as it is stored.
        items->FieldByName(f.Size)->SetAsInteger(int(aStream.size()));
        items->FieldByName(f.Modified)->SetAsDateTime(base::DateTimeToDays(QDateTime::currentDateTime()));
    };
    m_report->SetSaveAsTemplate(true);
    t->SetSaveTo(TppSaveToType::stDatabase);
    // m_memo comes from the field type found in CheckSettings: a text field needs the text format,
    // a BLOB takes the binary one.
    t->SetFormat(m_memo ? TppFormatType::ftASCII : TppFormatType::ftBinary);
    t->DatabaseSettings()->SetName(m_currentItemName);
    t->DatabaseSettings()->SetDataPipeline(m_itemPipeline);
    t->DatabaseSettings()->SetNameField(m_itemFieldNames->Name);
    t->DatabaseSettings()->SetTemplateField(m_itemFieldNames->Template);
    // Comes last, so that the settings made above do not leave the report marked as changed.
    m_report->SetModified(false);
}

// Checks, builds the form, applies the stored properties, lets OnCreate adjust the result and only
// then shows it. A modal form is destroyed before the call returns; otherwise the form stays until
// DestroyForm.
bool TppReportExplorer::Execute() {
    // Called here directly because Initialize may only repeat a remembered result; this notices a
    // pipeline or field that has gone missing since.
    if (!CheckSettings()) return false;
    if (!CreateForm()) return false;
    QWidget* w = GetForm();
    applyToForm(w, m_form->PositionRestored());
    if (OnCreate) OnCreate(w);
    if (m_modalForm) {
        QPointer<QWidget> guard = w;
        ui::ExecModal(*w);
        DestroyForm();
    } else {
        w->show();
    }
    return true;
}

// The prompt is installed first, and each way out with false removes it again, so it does not
// outlive a form that was never built.
bool TppReportExplorer::CreateForm() {
    installDialog();
    if (!Initialize()) {
        removeDialog();
        return false;
    }
    if (!formClass()) {
        m_errorMessage = text(573);
        removeDialog();
        return false;
    }
    m_form = formClass()();
    m_form->SetReportExplorer(this);
    m_form->SetLanguageIndex(m_report ? m_report->LanguageIndex() : 0);
    // Comes after the explorer and the language have been handed over, so the form has both when
    // it sets itself up.
    m_form->Init();
    // Adding the actions to the bar does not pass on their ownership; they still belong to where
    // m_mergeMenu got them. A form without a menu bar simply goes without them.
    if (m_mergeMenu)
        if (auto* bar = m_form->Widget()->findChild<QMenuBar*>())
            for (QAction* a : m_mergeMenu->actions()) bar->addAction(a);
    return true;
}

// May be called at any time and more than once: without a prompt or a form the matching step does
// nothing.
void TppReportExplorer::DestroyForm() {
    removeDialog();
    if (m_form) {
        TppCustomReportExplorer* form = m_form;
        // Cleared before OnDestroy runs, so a handler that calls back finds GetForm() null, and a
        // nested DestroyForm does not delete the form twice.
        m_form = nullptr;
        if (OnDestroy) OnDestroy(form->Widget());
        delete form->Widget();
    }
}

// There is one prompt for the whole program. The previous one is kept, both to pass on questions
// that do not concern this explorer and to be put back by removeDialog.
void TppReportExplorer::installDialog() {
    if (m_dialogInstalled) return;
    m_dialogInstalled = true;
    m_previousPrompt = report::SetTemplateNamePrompt(
        [this](int aMode, TppDataPipeline* aPipeline, const QString& aNameField, const QString& aName) -> std::optional<QString> {
            TppTemplate* asking = report::TemplateAskingForName();
            // Only a template asking about this explorer's item pipeline is answered here. Other
            // questions go to the previous prompt, and without one the empty result means that no
            // name was chosen.
            if (aPipeline != m_itemPipeline || !asking) {
                if (m_previousPrompt) return m_previousPrompt(aMode, aPipeline, aNameField, aName);
                return std::nullopt;
            }
            return AskForTemplateRow(aMode, asking);
        });
}

void TppReportExplorer::removeDialog() {
    if (!m_dialogInstalled) return;
    m_dialogInstalled = false;
    report::SetTemplateNamePrompt(std::move(m_previousPrompt));
    // A moved-from function is left in an unspecified state, so it is emptied explicitly; the
    // prompt above tests it before calling it.
    m_previousPrompt = {};
}

void TppReportExplorer::PrepareDialog(TppOpenSaveDialog& aDialog, int aMode, TppTemplate* aTemplate) {
    aDialog.Mode = aMode;
    aDialog.SetReportExplorer(this);
    // A negative id is not a folder the dialog could list, so it starts in the root folder
    // instead.
    aDialog.Folder = m_currentFolderId < 0 ? kppRootFolder : m_currentFolderId;
    aDialog.ItemType = aTemplate ? ItemTypeOfExtension(aTemplate->FileExtension()) : kppReportItem;
    // The current name is suggested for reports only; for a code or data module the name is not
    // filled in.
    if (aDialog.ItemType == kppReportItem) aDialog.SetItemName(m_currentItemName);
}

// Makes the dialog's choice current before the template loads or saves, since the template's
// events search and write with these three values.
void TppReportExplorer::TakeFromDialog(const TppOpenSaveDialog& aDialog) {
    if (aDialog.Mode == 0) {
        // Must come before the assignments below, which overwrite what it keeps. OnLoadEnd and
        // OnLocateRecord put it back if the open fails; the name on the next line lets OnLoadEnd
        // tell whether the chosen item was the one loaded.
        m_beforeOpen = Current{m_currentFolderId, m_currentItemName, m_currentItemType};
        m_openedName = aDialog.GetItemName();
    }
    m_currentFolderId = aDialog.Folder;
    m_currentItemName = aDialog.GetItemName();
    m_currentItemType = aDialog.ItemType;
}

// The template's handlers get the dialog after it has been prepared, so they can change what was
// filled in. On cancel the current folder, name and type are untouched.
std::optional<QString> TppReportExplorer::AskForTemplateRow(int aMode, TppTemplate* aTemplate) {
    TppOpenSaveDialog dialog(QApplication::activeWindow());
    PrepareDialog(dialog, aMode, aTemplate);
    if (aTemplate) {
        if (aTemplate->Events.OnCreateDialog) aTemplate->Events.OnCreateDialog(aTemplate, &dialog);
        if (aTemplate->ExplorerEvents.OnCreateDialog) aTemplate->ExplorerEvents.OnCreateDialog(aTemplate, &dialog);
    }
    if (ui::ExecModal(dialog) != QDialog::Accepted) return std::nullopt;
    TakeFromDialog(dialog);
    return dialog.GetItemName();
}

// ---- rows ----

bool TppReportExplorer::locateFolder(const QString& aName, int aParentId) {
    db::Table* t = folderTable();
    if (!t) return false;
    const TppFolderFieldNames& f = *m_folderFieldNames;
    // Values are matched to fields by position: with fields called Name and ParentId the key is
    // "Name;ParentId", followed by the name and then the parent. Case is ignored, so "Sales" and
    // "sales" clash within one folder. On success the cursor stands on the row found, which
    // moveFolder uses to read its id.
    return t->Locate(f.Name + u';' + f.ParentId, {aName, aParentId}, db::LocateOption::loCaseInsensitive);
}

bool TppReportExplorer::locateFolderId(int aFolderId) {
    db::Table* t = folderTable();
    return t && t->Locate(m_folderFieldNames->FolderId, {aFolderId});
}

// An item is identified by folder, type and name together, so a report and a data module may share
// a name in one folder. Success leaves the cursor on the row for the caller to read, edit or
// delete.
bool TppReportExplorer::locateItem(const QString& aName, int aItemType, int aFolderId) {
    db::Table* t = itemTable();
    if (!t) return false;
    const TppItemFieldNames& f = *m_itemFieldNames;
    return t->Locate(f.FolderId + u';' + f.ItemType + u';' + f.Name, {aFolderId, aItemType, aName},
                     db::LocateOption::loCaseInsensitive);
}

bool TppReportExplorer::locateItemId(int aItemId) {
    db::Table* t = itemTable();
    return t && t->Locate(m_itemFieldNames->ItemId, {aItemId});
}

// Reads whatever row the cursor is on, so the item must have been located first. Dates that are
// null come back as 0, and a table without a type field leaves the type at its default.
TppItemInfo TppReportExplorer::readItem() const {
    db::Table* t = itemTable();
    const TppItemFieldNames& f = *m_itemFieldNames;
    TppItemInfo info;
    info.ItemId = t->FieldByName(f.ItemId)->AsInteger();
    info.FolderId = t->FieldByName(f.FolderId)->AsInteger();
    info.Name = t->FieldByName(f.Name)->AsString();
    if (db::Field* type = t->FindField(f.ItemType)) info.ItemType = type->AsInteger();
    info.Size = t->FieldByName(f.Size)->AsInteger();
    db::Field* modified = t->FieldByName(f.Modified);
    info.Modified = modified->IsNull() ? 0 : modified->AsDateTime();
    db::Field* deleted = t->FieldByName(f.Deleted);
    info.Deleted = deleted->IsNull() ? 0 : deleted->AsDateTime();
    return info;
}

// Goes through the whole table and filters here; an aItemType of 0 takes every type. The cursor
// ends up past the last row, so callers must locate again. The result is a copy, which lets them
// delete or move rows while going through it.
QList<TppItemInfo> TppReportExplorer::GetItems(int aFolderId, int aItemType) {
    QList<TppItemInfo> list;
    if (!Initialize()) return list;
    db::Table* t = itemTable();
    const TppItemFieldNames& f = *m_itemFieldNames;
    db::Field* id = t->FieldByName(f.ItemId);
    db::Field* folder = t->FieldByName(f.FolderId);
    db::Field* name = t->FieldByName(f.Name);
    db::Field* type = t->FindField(f.ItemType);
    db::Field* size = t->FieldByName(f.Size);
    db::Field* modified = t->FieldByName(f.Modified);
    db::Field* deleted = t->FieldByName(f.Deleted);
    for (t->First(); !t->Eof(); t->Next()) {
        if (folder->AsInteger() != aFolderId) continue;
        // In a table without a type field each row counts as a report.
        const int itemType = type ? type->AsInteger() : kppReportItem;
        if (aItemType != 0 && itemType != aItemType) continue;
        TppItemInfo info;
        info.ItemId = id->AsInteger();
        info.FolderId = aFolderId;
        info.Name = name->AsString();
        info.ItemType = itemType;
        info.Size = size->AsInteger();
        info.Modified = modified->IsNull() ? 0 : modified->AsDateTime();
        info.Deleted = deleted->IsNull() ? 0 : deleted->AsDateTime();
        list.push_back(info);
    }
    return list;
}

bool TppReportExplorer::ReportExists(const QString& aName, int aFolderId) {
    return Initialize() && locateItem(aName, kppReportItem, aFolderId);
}

QString TppReportExplorer::GetNewReportName(int aFolderId) {
    if (!Initialize()) return {};
    const QString base = text(571);
    QString name = base;
    // The first name tried has no number and counting starts at 2: if "X" and "X (2)" are taken,
    // the result is "X (3)". The name is not reserved, so it is only free until another row takes
    // it.
    for (int n = 2; ReportExists(name, aFolderId); ++n) name = base + QStringLiteral(" (") + QString::number(n) + u')';
    return name;
}

// False does not always mean taken: an empty name and a failed Initialize give it too.
// CheckItemRename therefore tests for the empty name separately when it picks its message.
bool TppReportExplorer::ItemNameAvailable(const QString& aName, int aItemType, int aFolderId) {
    if (!Initialize() || aName.isEmpty()) return false;
    return !locateItem(aName, aItemType, aFolderId);
}

// Does not look for another item with the new name; CheckItemRename is the test for that. A
// missing item or a name that is too long leaves the table as it was.
void TppReportExplorer::RenameItem(const QString& aName, const QString& aNewName, int aFolderId, int aItemType) {
    if (!Initialize() || !CheckNameLength(aNewName) || !locateItem(aName, aItemType, aFolderId)) return;
    db::Table* t = itemTable();
    t->Edit();
    t->FieldByName(m_itemFieldNames->Name)->SetAsString(aNewName);
    t->Post();
}

// Removes the row for good and does not ask; moving an item to the recycle bin is done by MoveItem
// with that folder as destination.
void TppReportExplorer::DeleteItem(const QString& aName, int aItemType, int aFolderId) {
    if (!Initialize() || !locateItem(aName, aItemType, aFolderId)) return;
    itemTable()->Delete();
}

void TppReportExplorer::DeleteItemById(int aItemId) {
    if (!Initialize() || !locateItemId(aItemId)) return;
    itemTable()->Delete();
}

// Changes nothing but the folder, with no test for a clash of names. MoveItemById makes that test
// first, while moveFolder calls this directly for the recycle bin.
bool TppReportExplorer::moveItemRow(int aItemId, int aDestination) {
    if (!locateItemId(aItemId)) return false;
    db::Table* t = itemTable();
    t->Edit();
    t->FieldByName(m_itemFieldNames->FolderId)->SetAsInteger(aDestination);
    t->Post();
    return true;
}

bool TppReportExplorer::MoveItem(const QString& aName, int aItemType, int aDestination, int aSource) {
    if (!Initialize()) return false;
    // Onto the folder it already lies in: replacing it with itself would delete it.
    if (aDestination == aSource) return false;
    if (!locateItem(aName, aItemType, aSource)) return false;
    // The id is taken while the cursor is on the source row, because the search in the destination
    // may move it to an item of the same name.
    const int itemId = readItem().ItemId;
    return MoveItemById(itemId, aDestination);
}

bool TppReportExplorer::MoveItemById(int aItemId, int aDestination) {
    if (!Initialize() || !locateItemId(aItemId)) return false;
    const TppItemInfo item = readItem();
    if (item.FolderId == aDestination) return false;
    // A folder holds one item of each name and type, so the one in the way has to go first. The
    // recycle bin is exempt: items of the same name from different folders may lie there side by
    // side.
    if (!m_recycling && aDestination != kppRecycleBin && locateItem(item.Name, item.ItemType, aDestination)) {
        // The successful search has moved the cursor to the item in the way, so this is its id and
        // not that of the item being moved.
        const int existing = readItem().ItemId;
        if (m_askReplace && !ConfirmItemReplace(item.Name)) return false;
        DeleteItemById(existing);
    }
    // Locates the item again by its id, since the search and the deletion above have moved the
    // cursor.
    return moveItemRow(aItemId, aDestination);
}

bool TppReportExplorer::EmptyRecycleBin() {
    if (!Initialize()) return false;
    // The list is complete before the first row is deleted, so the scan is not disturbed. An empty
    // bin gives false without a question, as ConfirmItemsDelete refuses an empty list.
    const QList<TppItemInfo> items = GetItems(kppRecycleBin);
    QStringList names;
    for (const TppItemInfo& i : items) names << i.Name;
    if (!ConfirmItemsDelete(names)) return false;
    for (const TppItemInfo& i : items) DeleteItemById(i.ItemId);
    return true;
}

// ---- folders ----

QList<TppFolderInfo> TppReportExplorer::GetFolders() {
    QList<TppFolderInfo> list;
    if (!Initialize()) return list;
    db::Table* t = folderTable();
    const TppFolderFieldNames& f = *m_folderFieldNames;
    db::Field* id = t->FieldByName(f.FolderId);
    db::Field* name = t->FieldByName(f.Name);
    db::Field* parent = t->FieldByName(f.ParentId);
    for (t->First(); !t->Eof(); t->Next()) list.push_back({name->AsString(), id->AsInteger(), parent->AsInteger()});
    return list;
}

// Direct children only. A folder entered as its own parent is left out, or it would turn up among
// its own children.
QList<TppFolderInfo> TppReportExplorer::GetChildFolders(int aParentId) {
    QList<TppFolderInfo> list;
    for (const TppFolderInfo& f : GetFolders())
        if (f.ParentId == aParentId && f.FolderId != aParentId) list.push_back(f);
    return list;
}

QList<int> TppReportExplorer::childFolderIds(int aParentId) {
    QList<int> ids;
    for (const TppFolderInfo& f : GetChildFolders(aParentId)) ids.push_back(f.FolderId);
    return ids;
}

// Gives kppNoFolder when the folder has no row. Moves the folder table's cursor, so locate again
// before editing another row.
int TppReportExplorer::GetParentId(int aFolderId) {
    if (!Initialize() || !locateFolderId(aFolderId)) return kppNoFolder;
    return folderTable()->FieldByName(m_folderFieldNames->ParentId)->AsInteger();
}

QString TppReportExplorer::GetFolderName(int aFolderId) {
    if (!Initialize() || !locateFolderId(aFolderId)) return {};
    return folderTable()->FieldByName(m_folderFieldNames->Name)->AsString();
}

// Lists the nearest parent first and leaves out the folder itself and the root: for folder 7 in 4,
// 4 in 2 and 2 in the root it gives 4, 2. The walk also ends at a parent without a row or at one
// already seen, so a cycle in the table cannot keep it going.
QList<TppFolderInfo> TppReportExplorer::GetParentFolders(int aFolderId) {
    QList<TppFolderInfo> list;
    if (!Initialize()) return list;
    QList<int> seen{aFolderId};
    int parent = GetParentId(aFolderId);
    while (parent > 0 && !seen.contains(parent) && locateFolderId(parent)) {
        seen.push_back(parent);
        const TppFolderInfo info{GetFolderName(parent), parent, GetParentId(parent)};
        list.push_back(info);
        parent = info.ParentId;
    }
    return list;
}

bool TppReportExplorer::FolderNameAvailable(int aParentId, const QString& aName) {
    if (!Initialize() || aName.isEmpty()) return false;
    return !locateFolder(aName, aParentId);
}

QString TppReportExplorer::GetNewFolderName(int aParentId) {
    // Needed for the loop below to end: FolderNameAvailable is false for each name when Initialize
    // fails.
    if (!Initialize()) return {};
    const QString base = text(570);
    QString name = base;
    for (int n = 2; !FolderNameAvailable(aParentId, name); ++n) name = base + QStringLiteral(" (") + QString::number(n) + u')';
    return name;
}

// Returns the new folder's id, or kppNoFolder if nothing was added. It does not look for a folder
// of the same name; FolderNameAvailable is the test for that.
int TppReportExplorer::AddFolder(int aParentId, const QString& aName) {
    if (!Initialize() || !CheckNameLength(aName)) return kppNoFolder;
    db::Table* t = folderTable();
    const TppFolderFieldNames& f = *m_folderFieldNames;
    const auto insert = [&] {
        t->Insert();
        t->FieldByName(f.Name)->SetAsString(aName);
        t->FieldByName(f.ParentId)->SetAsInteger(aParentId);
        t->Post();
        // The id is read only after Post, with the cursor still on the new row, because the table
        // itself hands it out.
        return t->FieldByName(f.FolderId)->AsInteger();
    };
    int id = insert();
    if (id == kppRootFolder) {
        // The root's id: inserted again, with an id above every one the table holds (the
        // counter would hand out 0 again after the delete).
        t->Delete();
        // Starting from 0 keeps the new id positive: ids 3 and 8 give 9, and an empty table gives
        // 1. The parent walks stop at ids that are not above 0, so a folder with such an id would
        // be cut off from them.
        int highest = 0;
        db::Field* ids = t->FieldByName(f.FolderId);
        for (t->First(); !t->Eof(); t->Next()) highest = std::max(highest, ids->AsInteger());
        t->Insert();
        t->FieldByName(f.FolderId)->SetAsInteger(highest + 1);
        t->FieldByName(f.Name)->SetAsString(aName);
        t->FieldByName(f.ParentId)->SetAsInteger(aParentId);
        t->Post();
        id = t->FieldByName(f.FolderId)->AsInteger();
    }
    return id;
}

void TppReportExplorer::RenameFolder(int aFolderId, const QString& aNewName) {
    if (!Initialize() || !CheckNameLength(aNewName) || !locateFolderId(aFolderId)) return;
    db::Table* t = folderTable();
    t->Edit();
    t->FieldByName(m_folderFieldNames->Name)->SetAsString(aNewName);
    t->Post();
}

// Works from the bottom up: sub-folders, then items, then the folder's own row, so no row is left
// pointing to a parent already removed. aSeen ends the recursion if the table holds a cycle.
// Nothing is asked, and the items do not go through the recycle bin.
void TppReportExplorer::deleteFolderRows(int aFolderId, QList<int>& aSeen) {
    if (aSeen.contains(aFolderId)) return;
    aSeen.push_back(aFolderId);
    for (int child : childFolderIds(aFolderId)) deleteFolderRows(child, aSeen);
    for (const TppItemInfo& i : GetItems(aFolderId)) DeleteItemById(i.ItemId);
    if (locateFolderId(aFolderId)) folderTable()->Delete();
}

// The root and the recycle bin cannot be deleted. True means that the deletion was carried out,
// not that a row with this id existed.
bool TppReportExplorer::DeleteFolder(int aFolderId) {
    if (!Initialize() || aFolderId == kppRootFolder || aFolderId == kppRecycleBin) return false;
    QList<int> seen;
    deleteFolderRows(aFolderId, seen);
    return true;
}

// Walks upwards from the candidate: for folder 2 and candidate 7, with 7 in 4 and 4 in 2, it meets
// 2 and returns true. The root ends the walk without a match.
bool TppReportExplorer::isFolderOrBelow(int aFolderId, int aCandidate) {
    QList<int> seen;
    for (int f = aCandidate; f > 0 && !seen.contains(f); f = GetParentId(f)) {
        if (f == aFolderId) return true;
        seen.push_back(f);
    }
    return false;
}

// The entry point for one whole move; moveFolder does the work and calls itself for sub-folders.
// Resetting the flag here keeps a "Yes to all" from an earlier move from answering for this one.
bool TppReportExplorer::MoveFolder(int aFolderId, int aDestination) {
    if (!Initialize()) return false;
    m_replaceAll = false;
    QList<int> seen;
    const bool moved = moveFolder(aFolderId, aDestination, seen);
    m_recycling = false;
    m_askReplace = true;
    return moved;
}

// Has three ways to move: into the recycle bin the folder is dissolved, where its name is free it
// only gets a new parent, and where the name is taken its contents are merged into the folder
// already there.
bool TppReportExplorer::moveFolder(int aFolderId, int aDestination, QList<int>& aSeen) {
    if (aSeen.contains(aFolderId)) return false;
    aSeen.push_back(aFolderId);
    // Into itself or one of its own sub-folders: a parent cycle that no walk would leave.
    if (aDestination == aFolderId || (aDestination > 0 && isFolderOrBelow(aFolderId, aDestination))) {
        ShowMoveFolderError(GetFolderName(aFolderId));
        return false;
    }
    if (!locateFolderId(aFolderId)) return false;
    const QString name = GetFolderName(aFolderId);
    const int parent = GetParentId(aFolderId);
    // Onto the folder it already lies in: nothing to do (a merge with itself would delete it).
    if (parent == aDestination) return false;
    // The bin is flat: items from the folder and its sub-folders end up in it directly, and the
    // emptied folders are deleted. So the folder structure is not kept.
    if (aDestination == kppRecycleBin) {
        const bool wasRecycling = m_recycling;
        m_recycling = true;
        for (int child : childFolderIds(aFolderId)) moveFolder(child, kppRecycleBin, aSeen);
        // Moves the rows directly, so that items of the same name do not replace each other in the
        // bin and nothing is asked.
        for (const TppItemInfo& i : GetItems(aFolderId)) moveItemRow(i.ItemId, kppRecycleBin);
        m_recycling = wasRecycling;
        // A fresh list is needed: aSeen already holds this folder, and deleteFolderRows would
        // return at once without deleting it.
        QList<int> seen;
        deleteFolderRows(aFolderId, seen);
        return true;
    }
    if (!locateFolder(name, aDestination)) {
        // The search for a name clash and the lookups before it moved the cursor, and Edit works
        // on the row it stands on, so the folder is located again.
        locateFolderId(aFolderId);
        db::Table* t = folderTable();
        t->Edit();
        t->FieldByName(m_folderFieldNames->ParentId)->SetAsInteger(aDestination);
        t->Post();
        return true;
    }
    // The search above left the cursor on the folder of the same name. Its id is read now, before
    // the calls below move the cursor.
    const int existing = folderTable()->FieldByName(m_folderFieldNames->FolderId)->AsInteger();
    // "Yes to all" holds for the clashes among sub-folders too, as they share the flag. No and
    // Cancel both stop here, before anything of this folder has moved.
    if (!m_replaceAll) {
        switch (ui::Button(ConfirmFolderReplace(name))) {
        case ui::Button::Yes: break;
        case ui::Button::YesToAll: m_replaceAll = true; break;
        default: return false;
        }
    }
    bool all = true;
    // The call stands before "&& all" on purpose: the other way round, one failure would keep the
    // remaining sub-folders from being tried.
    for (int child : childFolderIds(aFolderId)) all = moveFolder(child, existing, aSeen) && all;
    const bool wasAsking = m_askReplace;
    // Agreeing to replace the folder covers the items in it, so they replace their namesakes
    // without a question each. The old value is put back because this may be a nested call.
    m_askReplace = false;
    for (const TppItemInfo& i : GetItems(aFolderId)) all = MoveItemById(i.ItemId, existing) && all;
    m_askReplace = wasAsking;
    // The source folder is removed only if each of the calls above returned true.
    if (all) {
        QList<int> seen;
        deleteFolderRows(aFolderId, seen);
    }
    return true;
}

// ---- loading, designing, printing ----

void TppReportExplorer::LoadReport(const QString& aName, int aFolderId) {
    if (!Initialize() || !m_report) return;
    const int language = m_report->LanguageIndex();
    // Has to be set before the load, because the OnLocateRecord handler searches in the current
    // folder.
    m_currentFolderId = aFolderId;
    m_report->Template()->DatabaseSettings()->SetName(aName);
    m_report->Template()->LoadFromDatabase();
    tieReportTemplate();
    // Puts back the language the report had before the load, so opening a template does not switch
    // it.
    m_report->SetLanguageIndex(language);
}

void TppReportExplorer::DesignReport(const QString& aName, int aFolderId) {
    if (!ReportExists(aName, aFolderId)) return;
    LoadReport(aName, aFolderId);
    if (m_designer) designerRunner()(m_designer);
}

// Goes through the replaceable printer, as PreviewReport does; the two differ only in the device
// type they pass. The report loaded here stays the current one afterwards.
void TppReportExplorer::PrintReport(const QString& aName, int aFolderId) {
    if (!ReportExists(aName, aFolderId)) return;
    LoadReport(aName, aFolderId);
    reportPrinter()(m_report, QStringLiteral("Printer"));
}

void TppReportExplorer::PreviewReport(const QString& aName, int aFolderId) {
    if (!ReportExists(aName, aFolderId)) return;
    LoadReport(aName, aFolderId);
    reportPrinter()(m_report, QStringLiteral("Screen"));
}

// Only the name is given: the folder and type written to the row are the current ones, set by an
// earlier load, by NewReport or by the dialog.
void TppReportExplorer::SaveReport(const QString& aName) {
    if (!Initialize() || !m_report || !CheckNameLength(aName)) return;
    m_report->Template()->DatabaseSettings()->SetName(aName);
    m_report->Template()->SaveToDatabase();
}

void TppReportExplorer::NewReport(int aFolderId) {
    if (!Initialize() || !m_report) return;
    // The folder must be current before New is called, since the OnNew handler looks for a free
    // name in it.
    m_currentFolderId = aFolderId;
    m_currentItemName = GetNewReportName(aFolderId);
    m_currentItemType = kppReportItem;
    while (m_report->ModuleCount() > 0) delete m_report->Modules(0);
    m_report->Template()->New();
    // Ties the template to the item table again after New and clears the modified mark, so the
    // designer starts with an unchanged report.
    tieReportTemplate();
    if (m_designer) designerRunner()(m_designer);
}

// ---- questions ----

int TppReportExplorer::question(int aCaption, const QString& aText, int aKind, int aButtons) {
    ui::MessageRequest request;
    request.caption = text(aCaption);
    request.text = aText;
    request.kind = ui::MessageKind(aKind);
    request.buttons = ui::Buttons::fromInt(aButtons);
    return int(ui::Dialogs().Message(request));
}

namespace {
constexpr int kWarning = int(ui::MessageKind::Warning);
constexpr int kConfirm = int(ui::MessageKind::Confirmation);
constexpr int kError = int(ui::MessageKind::Error);
constexpr int kYesNo = int(ui::Button::Yes) | int(ui::Button::No);
constexpr int kYes = int(ui::Button::Yes);
}  // namespace

// Only an explicit Yes counts as consent; each other answer leaves the folder alone.
bool TppReportExplorer::ConfirmFolderDelete(const QString& aName) {
    return question(536, text(528, {aName}), kWarning, kYesNo) == kYes;
}

// Nothing to delete counts as a refusal and asks nothing. A single folder is asked about by name,
// several by their number.
bool TppReportExplorer::ConfirmFoldersDelete(const QStringList& aNames) {
    if (aNames.isEmpty()) return false;
    if (aNames.size() == 1) return ConfirmFolderDelete(aNames.first());
    return question(541, text(526, {QString::number(aNames.size())}), kWarning, kYesNo) == kYes;
}

bool TppReportExplorer::ConfirmItemDelete(const QString& aName) {
    return question(539, text(525, {aName}), kWarning, kYesNo) == kYes;
}

bool TppReportExplorer::ConfirmItemsDelete(const QStringList& aNames) {
    if (aNames.isEmpty()) return false;
    if (aNames.size() == 1) return ConfirmItemDelete(aNames.first());
    return question(543, text(527, {QString::number(aNames.size())}), kWarning, kYesNo) == kYes;
}

bool TppReportExplorer::ConfirmItemRecycle(const QString& aName) {
    return question(539, text(529, {aName}), kWarning, kYesNo) == kYes;
}

// Picks the question by what was selected. One folder or one item is named, several folders alone
// get the folder question, and anything else is counted together: 1 folder and 2 items ask about
// 3.
bool TppReportExplorer::ConfirmRecycle(const QStringList& aFolders, const QStringList& aItems) {
    const int count = int(aFolders.size() + aItems.size());
    if (count == 0) return false;
    if (count == 1) return aFolders.size() == 1 ? ConfirmFolderDelete(aFolders.first()) : ConfirmItemRecycle(aItems.first());
    if (aItems.isEmpty()) return ConfirmFoldersDelete(aFolders);
    return question(543, text(530, {QString::number(count)}), kWarning, kYesNo) == kYes;
}

// One limit serves folders and items alike, the smaller of the two name fields: sizes of 60 and 40
// give 40. A field that is not a string or has no size is passed over, and 0 means no limit is
// known.
int TppReportExplorer::MaxNameLength() {
    if (!Initialize()) return 0;
    int limit = 0;
    for (db::Field* f : {folderTable()->FindField(m_folderFieldNames->Name), itemTable()->FindField(m_itemFieldNames->Name)})
        if (f && f->DataType() == db::FieldType::ftString && f->Size() > 0) limit = limit ? std::min(limit, f->Size()) : f->Size();
    return limit;
}

// Shows the error itself, so callers only have to give up on false. A name exactly as long as the
// limit is accepted.
bool TppReportExplorer::CheckNameLength(const QString& aName) {
    const int limit = MaxNameLength();
    if (limit <= 0 || aName.size() <= limit) return true;
    ui::MessageRequest request;
    request.caption = text(580);
    request.text = QStringLiteral("Cannot use the name '%1': a name may have at most %2 characters.").arg(aName).arg(limit);
    request.kind = ui::MessageKind::Error;
    ui::Dialogs().Message(request);
    return false;
}

bool TppReportExplorer::CheckFolderRename(const QString& aOldName, const QString& aNewName, int aParentId) {
    // A change of case only, such as "sales" to "Sales", must be let through here: the search
    // ignores case and would find the folder itself and report the name as taken.
    if (sameText(aOldName, aNewName) && aOldName != aNewName && !aNewName.isEmpty()) return CheckNameLength(aNewName);
    if (FolderNameAvailable(aParentId, aNewName)) return CheckNameLength(aNewName);
    // An empty name gets a message of its own; otherwise the name is already taken in that parent
    // folder.
    const QString message = aNewName.isEmpty() ? text(1111) : text(533, {aOldName}) + QStringLiteral("\n\n") + text(584);
    question(552, message, kError, int(ui::Button::Ok));
    return false;
}

// Follows CheckFolderRename, but a name counts as taken only by an item of the same type in the
// same folder.
bool TppReportExplorer::CheckItemRename(const QString& aOldName, const QString& aNewName, int aFolderId, int aItemType) {
    if (sameText(aOldName, aNewName) && aOldName != aNewName && !aNewName.isEmpty()) return CheckNameLength(aNewName);
    if (ItemNameAvailable(aNewName, aItemType, aFolderId)) return CheckNameLength(aNewName);
    const QString message = aNewName.isEmpty() ? text(1112) : text(534, {aOldName}) + QStringLiteral("\n\n") + text(585);
    question(553, message, kError, int(ui::Button::Ok));
    return false;
}

// Returns the button itself and not a yes or no, because moveFolder has to tell "Yes" from "Yes to
// all".
int TppReportExplorer::ConfirmFolderReplace(const QString& aName) {
    const QString message = text(586, {aName}) + QStringLiteral("\n\n") + text(592) + u' ' + text(593);
    return question(537, message, kConfirm,
                    int(ui::Button::Yes) | int(ui::Button::No) | int(ui::Button::Cancel) | int(ui::Button::YesToAll));
}

// No and Cancel have the same effect here: the item is not replaced, and MoveItemById leaves both
// items where they are.
bool TppReportExplorer::ConfirmItemReplace(const QString& aName) {
    const QString message = text(587, {aName}) + QStringLiteral("\n\n") + text(590);
    return question(540, message, kConfirm, int(ui::Button::Yes) | int(ui::Button::No) | int(ui::Button::Cancel)) == kYes;
}

void TppReportExplorer::ShowMoveFolderError(const QString& aName) {
    question(551, text(532, {aName}), kError, int(ui::Button::Ok));
}

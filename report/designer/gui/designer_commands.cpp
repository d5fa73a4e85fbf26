// The designer window's commands: files (new, open, save, recent reports, print), the
// Report, View and Help menus, the clipboard with its one-level undelete and the formatting
// commands of the Format, Draw and Edit toolbars.

#include "report/designer/gui/designer_window.h"

#include "report/designer/docking/designer_bars.h"
#include "report/designer/gui/design_dialog_commands.h"
#include "report/designer/gui/designer_toolbars.h"
#include "report/designer/gui/doc_history.h"
#include "report/designer/gui/palette_buttons.h"
#include "report/designer/gui/ruler.h"
#include "report/model/band_classes.h"
#include "report/model/custom_data_pipeline.h"
#include "report/model/graphic_components.h"
#include "report/model/pipeline_field.h"
#include "report/model/palette_registry.h"
#include "report/model/region.h"
#include "report/model/report.h"
#include "report/model/report_template.h"
#include "report/model/subreport.h"
#include "report/output/dialog_registry.h"
#include "report/output/gui/viewer.h"
#include "report/output/producer.h"
#include "report/output/wizard.h"
#include "report/page/printer_setup.h"
#include "report/page/report_font.h"
#include "report/page/resource_manager.h"
#include "report/page/units.h"

#include "platform/base/exception.h"
#include "platform/base/scope_exit.h"
#include "platform/stream/object_stream.h"
#include "platform/stream/property_table.h"
#include "platform/stream/value_reader.h"
#include "platform/stream/value_writer.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/help.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSet>
#include <QStatusBar>
#include <QTabBar>

namespace {

/// Data on the clipboard that is not a stream of report components.
class EReportClipboardError : public base::Exception {
public:
    explicit EReportClipboardError(QString message) : base::Exception(std::move(message), 0, 0) {}
};

QString caption(int n) { return ppGetMessageText(n); }

// Takes thousandths of a millimetre; selector chooses the axis, as report::kVertical does for a
// band's height in PasteStream().
int pixelsOf(int mm, int selector) {
    return ppWholePixels(ppFromMMThousandths(mm, TppUnitType::utScreenPixels, selector, nullptr));
}

/// Runs a registered dialog form modally with the report and its language; answers whether
/// it ended with OK.
bool runForm(const char* aAbstractClass, QObject* aOwner, TppCustomReport* aReport, QObject* aFormReport = nullptr) {
    // An unregistered form class and a missing report both answer false, just as Cancel does, so
    // callers cannot tell these apart. When aFormReport is given the dialog works on it, while the
    // language still comes from aReport.
    const report::FormClass* formClass = report::ppGetFormClass(QString::fromLatin1(aAbstractClass));
    if (!formClass || !aReport) return false;
    std::unique_ptr<report::ReportForm> form(formClass->create(aOwner));
    if (!form) return false;
    report::ppSetFormReport(form.get(), aFormReport ? aFormReport : aReport);
    report::ppSetFormLanguageIndex(form.get(), aReport->LanguageIndex());
    return form->ShowModal() == report::ModalResult::mrOk;
}

}  // namespace

// Files ---------------------------------------------------------------------------------------

QString TppDesignerWindow::templateName(TppCustomReport* aReport) const {
    // The storage kind decides which of the two names counts. Code that changes SaveTo must
    // therefore do so before it reads or sets the name. aReport must not be null.
    TppReportTemplate* t = aReport->Template();
    return t->SaveTo() == TppSaveToType::stFile ? t->FileName() : t->DatabaseSettings()->Name();
}

// True means the caller may go on and replace or close the report. A report that is not kept as a
// template, or has no changes, passes without a question.
bool TppDesignerWindow::AskToSave(TppCustomReport* aReport) {
    if (!aReport || !aReport->SaveAsTemplate() || !aReport->Modified()) return true;
    TppReportTemplate* t = aReport->Template();
    QString name;
    // Tab 0 is skipped. A report shown on a later tab gets the tab's text in front of its name:
    // tab "Detail" and file "a.rtm" are asked about as "Detail: a.rtm".
    for (int i = 1; i < m_reportTabs->count(); ++i)
        if (m_reportTabs->isVisible() && m_reportTabs->tabData(i).value<QObject*>() == aReport)
            name = m_reportTabs->tabText(i) + QStringLiteral(": ");
    QString own = templateName(aReport);
    if (own.isEmpty()) {
        // An unnamed report gets the placeholder text as its name. SaveReport() recognises that
        // text and goes to SaveReportAs(), so answering Yes still asks for a real name.
        own = caption(571);
        if (t->SaveTo() == TppSaveToType::stFile) t->SetFileName(own);
        else t->DatabaseSettings()->SetName(own);
    }
    name += own;
    switch (ui::Message(report::MessageText(357, {name}), ui::MessageKind::Confirmation,
                        ui::Button::Yes | ui::Button::No | ui::Button::Cancel)) {
    // The result of the save is passed on, so cancelling the save dialog stops the caller's
    // command just as Cancel does here.
    case ui::Button::Yes: return SaveReport(aReport);
    case ui::Button::No: return true;
    default: return false;
    }
}

// SaveReport(), SaveReportAs() and SaveToFile() all write through here, so a custom handler takes
// over all three.
void TppDesignerWindow::writeReport(TppCustomReport* aReport) {
    if (OnCustomSaveDoc) OnCustomSaveDoc(aReport);
    else aReport->Template()->Save();
}

bool TppDesignerWindow::SaveReport(TppCustomReport* aReport) {
    if (!aReport) return false;
    TppReportTemplate* t = aReport->Template();
    const QString name = templateName(aReport);
    // Any name that contains the placeholder counts as no name, whatever the case and whatever
    // surrounds it.
    if (!name.isEmpty() && !name.contains(caption(571), Qt::CaseInsensitive)) {
        // A read-only file is not written to: after the warning the user picks another place, and
        // the result is that of SaveReportAs().
        if (t->SaveTo() == TppSaveToType::stFile && t->IsReadOnly()) {
            ui::Message(caption(51), ui::MessageKind::Warning, ui::Button::Ok);
            return SaveReportAs(aReport);
        }
        writeReport(aReport);
        updateCaption();
        return true;
    }
    return SaveReportAs(aReport);
}

// False means that there was no report or that the dialog was cancelled; nothing has been written
// then.
bool TppDesignerWindow::SaveReportAs(TppCustomReport* aReport) {
    if (!aReport) return false;
    TppReportTemplate* t = aReport->Template();
    // The placeholder is removed first, so the dialog does not offer it as a file name.
    if (t->FileName().contains(caption(571), Qt::CaseInsensitive)) t->SetFileName(QString());
    if (!t->ShowSaveDialog()) return false;
    writeReport(aReport);
    // Only the main report enters the recent list; a subreport saved from its own tab does not.
    if (aReport == m_mainReport) addRecent(aReport);
    updateCaption();
    return true;
}

void TppDesignerWindow::addRecent(TppCustomReport* aReport) {
    if (!m_docHistory || !aReport) return;
    TppReportTemplate* t = aReport->Template();
    const QString name = templateName(aReport);
    if (name.isEmpty()) return;
    // The order name, storage kind, offset is what OpenRecent() reads back by index, so both must
    // change together.
    m_docHistory->AddDocument(name, {name, QString::number(int(t->SaveTo())), QString::number(t->Offset())});
}

// An owner that is an inline frame refuses every addition. An inherited report refuses only being
// replaced, which is why pasting passes false while loading and the new-report commands pass true.
bool TppDesignerWindow::CanAdd(bool aReplacing) {
    // The class library's inline-frame and ancestor states are kept as dynamic properties.
    TComponent* owner = m_mainReport ? m_mainReport->Owner() : nullptr;
    if (owner && owner->property("InlineFrame").toBool()) {
        ui::Message(caption(686), ui::MessageKind::Warning, ui::Button::Ok);
        return false;
    }
    if (aReplacing && m_currentReport && m_currentReport->property("Ancestor").toBool()) {
        ui::Message(caption(687), ui::MessageKind::Warning, ui::Button::Ok);
        return false;
    }
    return true;
}

// One inherited component in the selection stops the whole deletion, so a selection is never
// deleted in part for this reason.
bool TppDesignerWindow::CanDelete() {
    for (TppComponent* c : Selection())
        if (c->property("Ancestor").toBool()) {
            ui::Message(caption(687), ui::MessageKind::Warning, ui::Button::Ok);
            return false;
        }
    return true;
}

// False means only that nothing was tried. A load that fails leaves by exception, and the calling
// command then puts the template's location back, since this method does not know where it was
// before.
bool TppDesignerWindow::LoadReport(TppCustomReport* aReport) {
    if (!aReport || !CanAdd(true)) return false;
    // How the report is kept is its owner's setting, not the loaded template's: a template
    // written without it would otherwise turn off the question at close, and the edits made
    // after the load would be lost without a word.
    const bool saveAsTemplate = aReport->SaveAsTemplate();
    // SaveAsTemplate is restored before it is tested, so the test sees the owner's setting. At
    // design time a report that is not kept as a template counts as changed after a load.
    const auto keep = [aReport, saveAsTemplate] {
        aReport->SetSaveAsTemplate(saveAsTemplate);
        if (aReport->HasState(TComponent::csDesigning) && !aReport->SaveAsTemplate()) aReport->SetModified(true);
    };
    {
        // Also when the load fails.
        const auto after = base::ScopeExit(keep);
        if (OnCustomOpenDoc) OnCustomOpenDoc(aReport);
        else aReport->Template()->Load();
    }
    if (aReport == m_mainReport) {
        addRecent(aReport);
        // The loaded report's language and producer settings hold from now on.
        if (m_mainReport->Language() != ppGetResourceManager().Language()) m_mainReport->SetLanguage(m_mainReport->Language());
        // A producer that is printing keeps its settings, so a running job does not change halfway
        // through. The other commands that refresh the producer after a load, page setup or print
        // request test this too.
        if (m_producer && !m_producer->Printing()) report::TakeReportSettings(*m_producer, *m_mainReport);
    }
    updateCaption();
    return true;
}

TppCustomReport* TppDesignerWindow::reportOfTab(TppCustomReport* aDefault) const { return aDefault; }

namespace {

/// The template's location, put back by a file command whatever happens.
struct TemplateLocation {
    // Copies the values at construction, so it must be made before a dialog or command changes
    // them. The template itself is only pointed to and has to outlive this object.
    explicit TemplateLocation(TppReportTemplate* t)
        : t(t), saveTo(t->SaveTo()), offset(t->Offset()), file(t->FileName()), row(t->DatabaseSettings()->Name()) {}
    // Goes by the template's present storage kind, so SetSaveTo() has to be called first when the
    // kind changed as well.
    void restoreName() const {
        if (t->SaveTo() == TppSaveToType::stFile) t->SetFileName(file);
        else t->DatabaseSettings()->SetName(row);
    }
    // Sets both names whatever the kind, so the one not in use returns too.
    void restoreAll() const {
        t->SetSaveTo(saveTo);
        t->SetOffset(offset);
        t->SetFileName(file);
        t->DatabaseSettings()->SetName(row);
    }
    TppReportTemplate* t;
    TppSaveToType saveTo;
    int offset;
    QString file;
    QString row;
};

}  // namespace

namespace {

/// A new report starts from the default page: paper, orientation, margins and tray of a new
/// printer setup on the report's printer, one column. What an earlier wizard set (a label
/// stock's sheet and columns) does not carry into the next report.
void startFromDefaultPageLayout(TppCustomReport* aReport) {
    TppPrinterSetup* setup = aReport->PrinterSetup();
    if (setup) {
        // Only the units, the document name and the printer name are carried over; everything else
        // Assign() copies back comes from the fresh setup. It is a local object, so the report
        // keeps its own setup object and just takes the values.
        TppPrinterSetup fresh;
        fresh.SetUnits(setup->Units());
        fresh.SetDocumentName(setup->DocumentName());
        fresh.SetPrinterName(setup->PrinterName());
        setup->Assign(&fresh);
    }
    aReport->SetColumnPositions({});
    aReport->SetColumns(1);
    aReport->SetColumnWidth(0);
}

}  // namespace

// The order matters: the location is recorded after AskToSave(), because saving may give the
// report a new name, and that is the name a failed load must return to.
void TppDesignerWindow::FileOpen() {
    TppCustomReport* r = m_mainReport;
    if (!r || !CanAdd(true) || !AskToSave(r)) return;
    TppReportTemplate* t = r->Template();
    const TemplateLocation before(t);
    if (!t->ShowOpenDialog()) return;
    try {
        LoadReport(r);
    } catch (...) {
        // A failed load leaves the template where it was: storage kind, offset and name.
        before.restoreAll();
        updateCaption();
        // Cancel on a reading error: the report is as it was, and that is all.
        if (t->LoadCancelled()) return;
        throw;
    }
}

// Works like FileOpen() on the report of the current tab. LoadReport() compares it with the main
// report, so a subreport loaded here neither enters the recent list nor changes the producer's
// settings.
void TppDesignerWindow::LoadSubreport() {
    TppCustomReport* r = m_currentReport;
    if (!r || !CanAdd(true) || !AskToSave(r)) return;
    TppReportTemplate* t = r->Template();
    const TemplateLocation before(t);
    if (!t->ShowOpenDialog()) return;
    try {
        LoadReport(r);
    } catch (...) {
        before.restoreAll();
        updateCaption();
        if (t->LoadCancelled()) return;
        throw;
    }
}

void TppDesignerWindow::FileClose() { close(); }
// FileSave() and FileSaveAs() act on the main report even while a subreport's tab is shown;
// SaveSubreport() acts on the report shown.
void TppDesignerWindow::FileSave() { SaveReport(m_mainReport); }
void TppDesignerWindow::FileSaveAs() { SaveReportAs(m_mainReport); }
void TppDesignerWindow::SaveSubreport() { SaveReportAs(m_currentReport); }

// Reads once from a file, whatever storage the report normally uses, and then returns to that
// storage.
void TppDesignerWindow::LoadFromFile(TppCustomReport* aReport) {
    if (!aReport || !CanAdd(true) || !AskToSave(aReport)) return;
    TppReportTemplate* t = aReport->Template();
    const TemplateLocation before(t);
    // Runs on every way out, a cancelled dialog and a failed load included. A report kept
    // elsewhere than in a file gets its old file name back, while one kept in files stays with the
    // name chosen in the dialog.
    const auto restore = base::ScopeExit([&] {
        t->SetSaveTo(before.saveTo);
        t->SetOffset(before.offset);
        t->DatabaseSettings()->SetName(before.row);
        if (before.saveTo != TppSaveToType::stFile) t->SetFileName(before.file);
        updateCaption();
    });
    if (!t->ShowOpenFileDialog()) return;
    // The template loads from the place SaveTo names, so it has to point to files before
    // LoadReport().
    t->SetSaveTo(TppSaveToType::stFile);
    try {
        LoadReport(aReport);
    } catch (...) {
        // Cancel on a reading error: the report is as it was, and that is all.
        if (t->LoadCancelled()) return;
        throw;
    }
}

// Writes a copy: afterwards the template points to its former place again, so a later FileSave()
// goes there and not to the exported file.
void TppDesignerWindow::SaveToFile(TppCustomReport* aReport) {
    if (!aReport) return;
    TppReportTemplate* t = aReport->Template();
    const TemplateLocation before(t);
    // Set up before the storage kind changes, so that a cancelled dialog undoes that change too.
    const auto restore = base::ScopeExit([&] {
        before.restoreAll();
        updateCaption();
    });
    t->SetSaveTo(TppSaveToType::stFile);
    if (!t->ShowSaveFileDialog()) return;
    writeReport(aReport);
}

void TppDesignerWindow::OpenRecent(QAction* aItem) {
    if (!m_mainReport || !m_docHistory) return;
    const QStringList details = m_docHistory->GetDocumentDetails(aItem);
    if (details.isEmpty()) return;
    TppReport* r = m_mainReport;
    TppReportTemplate* t = r->Template();
    // Choosing the document that is already open does nothing, not even ask about changes.
    if (details.first() == templateName(r)) return;
    if (!AskToSave(r)) return;
    const TemplateLocation before(t);
    // The kind is set before the name, as it decides whether the name is a file or a database row.
    // Entries with fewer details keep the template's present kind or offset.
    if (details.size() > 1) t->SetSaveTo(TppSaveToType(details.at(1).toInt()));
    if (details.size() > 2) t->SetOffset(details.at(2).toInt());
    if (t->SaveTo() == TppSaveToType::stFile) t->SetFileName(details.first());
    else t->DatabaseSettings()->SetName(details.first());
    try {
        LoadReport(r);
    } catch (...) {
        before.restoreAll();
        updateCaption();
        if (t->LoadCancelled()) return;
        throw;
    }
    // With the same kind of storage the opened document's name stays, so FileSave() writes back to
    // it. With another kind the old kind and its name return; the kind goes first because
    // restoreName() depends on it.
    if (t->SaveTo() != before.saveTo) {
        t->SetSaveTo(before.saveTo);
        before.restoreName();
    }
    t->SetOffset(before.offset);
    updateCaption();
}

void TppDesignerWindow::FileNew() {
    if (!m_currentReport) return;
    auto* dialog = report::CreateForm<TppCustomNewDialog>(this);
    if (!dialog) return;
    // Owns the dialog from here on, so that each early return frees it.
    std::unique_ptr<report::ReportForm> owner(dialog);
    report::ppSetFormReport(dialog, m_currentReport);
    report::ppSetFormLanguageIndex(dialog, m_currentReport->LanguageIndex());
    TppWizardClassList classes;
    ppGetReportWizardClasses(classes);
    dialog->SetWizardClasses(classes);
    if (dialog->ShowModal() != report::ModalResult::mrOk) return;
    const TppWizardClass* chosen = dialog->GetSelectedItem();
    // The dialog goes before the wizard opens; the chosen class was read from it beforehand.
    owner.reset();
    // Every report wizard replaces the report shown: its changes are asked for first, as
    // New Report and closing ask.
    if (!chosen || !CanAdd(true) || !AskToSave(m_currentReport)) return;
    RunWizard(chosen);
    // A blank report that is not kept as a template counts as changed at once, so its new state is
    // not taken for an unchanged one.
    if (chosen == ppGetBlankReportWizard() && m_currentReport && !m_currentReport->SaveAsTemplate())
        m_currentReport->SetModified(true);
}

void TppDesignerWindow::FileNewReport() {
    if (!m_currentReport || !CanAdd(true) || !AskToSave(m_currentReport)) return;
    RunWizard(ppGetBlankReportWizard());
    if (!m_currentReport) return;
    // Starting from the default page layout posts layout messages, which mark the report when
    // they arrive: they are delivered first, so that a report kept as a template starts
    // unmodified, as a new report from the explorer does.
    if (QObject* designer = m_currentReport->ReportDesigner()) QCoreApplication::sendPostedEvents(designer);
    // Delivering the posted events can run any handler, so the report is checked again before it
    // is used.
    if (!m_currentReport) return;
    // Kept as a template: unmodified. Not kept as a template: modified.
    m_currentReport->SetModified(!m_currentReport->SaveAsTemplate());
}

// The wizard fills the current report instead of making another object. It is emptied only when
// the wizard asks for a report through OnCreateReport, so leaving a report wizard before that
// point keeps the old contents.
void TppDesignerWindow::RunWizard(const TppWizardClass* aClass) {
    if (!aClass || !aClass->Create || !m_currentReport) return;
    spbSelectReportClick();
    TppCustomReport* r = m_currentReport;
    // The wizard's callbacks hold a reference to this list. It is declared before the wizard and
    // so is destroyed after it.
    TppDataPipelineList pipelines(r);
    std::unique_ptr<TppWizard> made(aClass->Create(nullptr));
    // A class that creates something other than a TppCustomWizard ends here, and made frees the
    // object unused.
    auto* wizard = dynamic_cast<TppCustomWizard*>(made.get());
    if (!wizard) return;
    wizard->ShowDescription = false;
    auto* reportWizard = dynamic_cast<TppCustomReportWizard*>(wizard);
    // The report's present pipeline is offered as the starting choice, by its user name, which is
    // what the callbacks below look up.
    if (reportWizard && r->DataPipeline()) reportWizard->SetDataName(r->DataPipeline()->UserName());
    wizard->OnGetDataNames = [&pipelines](QObject*, QStringList& names) {
        for (int i = 0; i < pipelines.Count(); ++i) names << pipelines.Names(i);
    };
    wizard->OnGetFields = [&pipelines](QObject*, const QString& aName, QList<std::pair<QString, QObject*>>& aList) {
        // A name that matches no pipeline leaves the field list as it is. Otherwise each alias is
        // passed with its field object.
        auto* p = qobject_cast<TppCustomDataPipeline*>(pipelines.GetDataPipelineForName(aName));
        if (!p) return;
        QStringList aliases;
        p->GetFieldAliases(aliases);
        for (const QString& alias : aliases) aList.append({alias, static_cast<QObject*>(p->GetFieldForAlias(alias))});
    };
    if (reportWizard)
        reportWizard->OnCreateReport = [r, &pipelines](QObject*, const QString& aDataName, QObject*& aReport) {
            r->Template()->New();
            startFromDefaultPageLayout(r);
            // An empty data name leaves the pipeline as Template()->New() left it.
            if (!aDataName.isEmpty()) r->SetDataPipeline(pipelines.GetDataPipelineForName(aDataName));
            aReport = r;
        };
    wizard->SetLanguage(r->Language());
    r->BeginDesignerUpdate();
    bool done = false;
    {
        // The update ends even if the wizard throws, and it ends before the preview page is
        // brought up.
        const auto end = base::ScopeExit([r] { r->EndDesignerUpdate(); });
        done = wizard->Execute();
    }
    // A finish action of 2 leads to the preview page; others stay on the page shown.
    if (done && wizard->FinishAction == 2) m_pages->setCurrentWidget(m_previewSheet);
}

void TppDesignerWindow::PageSetup() {
    if (!m_currentReport || !m_mainReport) return;
    // The dialog applies every change at once and Cancel puts the values back: the report is
    // changed when what its template stores differs afterwards, whichever way it was left.
    const QByteArray before = stream::WriteComponent(*m_mainReport);
    runForm("TppCustomPageSetupDialog", this, m_currentReport);
    // The dialog ran its own event loop, during which either report may have been destroyed.
    if (!m_mainReport || !m_currentReport) return;
    const bool changed = stream::WriteComponent(*m_mainReport) != before;
    if (m_producer && !m_producer->Printing()) report::TakeReportSettings(*m_producer, *m_mainReport);
    if (changed) {
        // The page the bands are laid out on now.
        UpdateWorkspaceWidth();
        LayoutBands();
        WorkspaceResize();
        Modified();
    }
}

// Cancel leaves both the producer's settings and the modified mark alone.
void TppDesignerWindow::PrintToFileSetup() {
    if (!report::RunPrintToFileSetupDialog(m_currentReport, m_mainReport, this)) return;
    if (m_producer && m_mainReport) report::TakeReportSettings(*m_producer, *m_mainReport);
    Modified();
}

void TppDesignerWindow::PrintReport() {
    if (!m_mainReport || !m_viewer) return;
    m_mainReport->AddState(ppsDesignerPrinting);
    // The designer state bit goes whatever happens, and a failure is shown, not swallowed.
    const auto clear = base::ScopeExit([this] {
        // Printing runs events, so the report may be gone by the time the guard fires.
        if (m_mainReport) m_mainReport->RemoveState(ppsDesignerPrinting);
    });
    try {
        // The producer is attached on first use; a viewer that already has a report keeps it.
        if (m_viewer->Report() == nullptr && m_producer) m_viewer->SetReport(m_producer.get());
        // The job goes where the report says now: the printer chosen in Page Setup, the
        // report's dialogs and text-file settings.
        if (m_producer && !m_producer->Printing()) report::TakeReportSettings(*m_producer, *m_mainReport);
        m_viewer->Print();
    } catch (const base::Exception& e) {
        ui::Message(e.Message(), ui::MessageKind::Error, ui::Button::Ok);
    } catch (const std::exception& e) {
        ui::Message(QString::fromLocal8Bit(e.what()), ui::MessageKind::Error, ui::Button::Ok);
    }
}

// Report, View and Help menus -------------------------------------------------------------------

void TppDesignerWindow::ReportData() {
    if (report::RunDataDialog(m_currentReport, this)) Modified();
}

// aBandType is the number of a TppBandType. Only a real change goes through: asking for a band
// that exists, or removing one that does not, returns without marking the report.
void TppDesignerWindow::ToggleBand(int aBandType, bool aOn) {
    if (!m_currentReport) return;
    const auto type = TppBandType(aBandType);
    TppBand* existing = m_currentReport->GetBand(type);
    if (aOn && !existing) {
        // The band belongs to the report's owner, or to the report itself when it has none;
        // components pasted in PasteStream() follow the same rule.
        TComponent* owner = m_currentReport->Owner() ? m_currentReport->Owner() : m_currentReport.data();
        TppBand* band = nullptr;
        switch (type) {
        case TppBandType::btTitle: band = new TppTitleBand(owner); break;
        case TppBandType::btSummary: band = new TppSummaryBand(owner); break;
        case TppBandType::btHeader: band = new TppHeaderBand(owner); break;
        case TppBandType::btFooter: band = new TppFooterBand(owner); break;
        case TppBandType::btPageStyle: band = new TppPageStyle(owner); break;
        // The five types above are the ones that can be added here; for others nothing is created.
        // Removing is not limited in this way.
        default: return;
        }
        // The default name is asked for and set before the band joins the report.
        QString name;
        m_currentReport->GetDefaultName(band, name);
        band->SetName(name);
        band->SetReport(m_currentReport);
    } else if (!aOn && existing) {
        // Nothing is written to m_undoStream, so Undelete() cannot bring the band back.
        delete existing;
    } else {
        return;
    }
    // A band removed tells the designer nothing on its own: the report is marked here, for
    // either direction.
    Modified();
}

void TppDesignerWindow::ReportGroups() {
    if (!runForm("TppCustomGroupDialog", this, m_currentReport)) return;
    // The groups may have brought or removed bands, so the bands are laid out again before the
    // workspace adapts to them.
    LayoutBands();
    WorkspaceResize();
    Modified();
}

void TppDesignerWindow::GridOptions() {
    if (!m_mainReport) return;
    const report::FormClass* formClass = report::ppGetFormClass(QStringLiteral("TppCustomGridDialog"));
    if (!formClass) return;
    std::unique_ptr<report::ReportForm> form(formClass->create(this));
    // The dialog is reached through Qt properties by name, not through its class. A registered
    // form that is not a QObject cannot take part, and the command ends.
    auto* object = dynamic_cast<QObject*>(form.get());
    if (!object) return;
    report::ppSetFormLanguageIndex(form.get(), m_mainReport->LanguageIndex());
    // Values go in and come back under the same four names. If the form does not declare one, Qt
    // keeps it as a dynamic property and the old value comes back unchanged.
    object->setProperty("SnapToGrid", m_snapToGrid);
    object->setProperty("DisplayGrid", DisplayGrid());
    object->setProperty("XGridSpace", XGridSpace());
    object->setProperty("YGridSpace", YGridSpace());
    if (form->ShowModal() != report::ModalResult::mrOk) return;
    m_snapToGrid = object->property("SnapToGrid").toBool();
    SetXGridSpace(object->property("XGridSpace").toInt());
    SetYGridSpace(object->property("YGridSpace").toInt());
    // The display choice takes effect at once and is saved with the other grid settings.
    SetDisplayGrid(object->property("DisplayGrid").toBool());
    SaveSettings();
}

namespace {

/// Runs a help call with "Marlisk.HLP" in the folder of the program's help file.
template <class F>
void withDesignerHelp(F&& aCall) {
    // The help file is a setting of the whole program, so it is exchanged only for the call and
    // put back even if the call throws. With "help/app.hlp" set, the designer's file is looked for
    // in "help"; with no help file set, its bare name is used.
    const QString previous = ui::HelpService::HelpFile();
    const QString folder = previous.isEmpty() ? QString() : QFileInfo(previous).path();
    ui::HelpService::SetHelpFile(folder.isEmpty() ? QStringLiteral("Marlisk.HLP") : folder + QStringLiteral("/Marlisk.HLP"));
    const auto restore = base::ScopeExit([previous] { ui::HelpService::SetHelpFile(previous); });
    aCall();
}

}  // namespace

// The first selected component decides the topic: a TppLabel gives "Label_Component". With nothing
// selected the keyword stays empty, as in HelpTopics().
void TppDesignerWindow::ShowHelp() {
    QString keyword;
    QList<TppComponent*> sel = Selection();
    if (!sel.isEmpty()) keyword = QString::fromLatin1(sel.first()->metaObject()->className()).mid(3) + QStringLiteral("_Component");
    withDesignerHelp([&] { ui::HelpService::ShowKeyword(keyword); });
}

void TppDesignerWindow::HelpTopics() {
    withDesignerHelp([] { ui::HelpService::ShowKeyword(QString()); });
}

void TppDesignerWindow::About() { runForm("TppCustomAboutDialog", this, m_mainReport); }

// Clipboard and undo --------------------------------------------------------------------------

QByteArray TppDesignerWindow::SelectionStream(bool aDeleting) {
    // The buffer is reserved from the first component's size (at most 16 MB ahead): the buffer
    // of a stream of thousands is not grown time and again.
    stream::ValueWriter writer;
    const QList<TppComponent*> selection = Selection();
    bool first = true;
    for (TppComponent* c : selection) {
        // A component inside a selected region is written by the region.
        if (c->Region() && IsSelected(c->Region())) continue;
        // The state is set only while the component is being written, and is removed even if
        // writing throws.
        c->AddState(ppsCopying);
        const auto clear = base::ScopeExit([c] { c->RemoveState(ppsCopying); });
        if (first && !aDeleting) {
            // Copying records where the first written component stands in the workspace: its
            // band's top plus its own top within the band. PasteStream() measures its cascade from
            // this point. Deleting leaves the point alone, so a later paste still cascades from
            // the last copy.
            m_copyOrigin = QPoint(c->spLeft(), BandTop(c->Band()) + c->spTop());
            m_cascadePoint = m_copyOrigin;
        }
        writer.WriteRootObject(stream::ComponentToObjectData(*c));
        // For a first component of 400 bytes in a selection of 9 this reserves 400 * 10 * 5 / 4 +
        // 1 = 5001 bytes: one component's room more than needed, plus a quarter.
        if (first) writer.Reserve(std::min<qsizetype>(writer.Data().size() * (selection.size() + 1) * 5 / 4 + 1, qsizetype(16) << 20));
        first = false;
    }
    // This single zero byte is the end of the list. PasteStream() stops at it and refuses a stream
    // that runs out without it.
    writer.WriteRaw(QByteArray(1, '\0'));
    return writer.TakeData();
}

// While the Edit toolbar's text box has the focus, the command applies to its text and not to the
// components; the cut, paste, delete, undelete and select-all commands begin with the same test.
void TppDesignerWindow::CopySelection() {
    auto* edit = m_toolbarManager
                     ? qobject_cast<TppEditToolbar*>(m_toolbarManager->FindToolbarWidget(QStringLiteral("Edit")))
                     : nullptr;
    if (edit && edit->TextBox->hasFocus()) {
        // Copying ends the chance to take back an earlier cut or deletion in the box, as the line
        // below does for components.
        m_editUndoText.clear();
        edit->TextBox->copy();
        return;
    }
    m_undoAvailable = false;
    if (Selection().isEmpty()) return;
    m_clipboardStream = SelectionStream(false);
    // The data carries its byte count in front, so a reader takes exactly that many bytes.
    QByteArray data = QByteArray::number(m_clipboardStream.size()) + '\n' + m_clipboardStream;
    auto* mime = new QMimeData;
    mime->setData(ClipboardMimeType(), data);
    mime->setText(QString::number(m_clipboardStream.size()));
    // The clipboard takes ownership of mime, so it is not deleted here.
    QApplication::clipboard()->setMimeData(mime);
    m_clipboardStream.clear();
}

// Copying has to come before deleting, as it reads the live components.
void TppDesignerWindow::CutSelection() {
    auto* edit = m_toolbarManager
                     ? qobject_cast<TppEditToolbar*>(m_toolbarManager->FindToolbarWidget(QStringLiteral("Edit")))
                     : nullptr;
    if (edit && edit->TextBox->hasFocus()) {
        m_editUndoText = edit->TextBox->text();
        edit->TextBox->cut();
        return;
    }
    CopySelection();
    DeleteSelection();
    // DeleteSelection() has just turned undelete on. After a cut the components come back by
    // pasting, so it is turned off again.
    m_undoAvailable = false;
}

void TppDesignerWindow::PasteSelection() {
    auto* edit = m_toolbarManager
                     ? qobject_cast<TppEditToolbar*>(m_toolbarManager->FindToolbarWidget(QStringLiteral("Edit")))
                     : nullptr;
    if (edit && edit->TextBox->hasFocus()) {
        edit->TextBox->paste();
        return;
    }
    // False because pasting adds to the report and does not replace it; an inherited report
    // therefore accepts it.
    if (!m_currentReport || !CanAdd(false)) return;
    m_undoAvailable = false;
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (!mime || !mime->hasFormat(ClipboardMimeType())) return;
    const QByteArray data = mime->data(ClipboardMimeType());
    try {
        const int newline = int(data.indexOf('\n'));
        // The line feed must come after one to twelve characters. Without this limit, foreign data
        // with a line feed far inside would be taken for a length.
        if (newline <= 0 || newline > 12) throw EReportClipboardError(QStringLiteral("no length"));
        bool ok = false;
        const qint64 length = data.left(newline).toLongLong(&ok);
        // With "250" in front the line feed is at index 3, so at least 254 bytes are needed. More
        // is accepted, and what follows the counted bytes is ignored.
        if (!ok || length < 1 || length > data.size() - newline - 1)
            throw EReportClipboardError(QStringLiteral("the length does not match the data"));
        PasteStream(data.mid(newline + 1, length));
    } catch (const std::exception&) {
        ui::Message(QStringLiteral("The clipboard does not hold report components that can be pasted."),
                    ui::MessageKind::Warning, ui::Button::Ok);
    }
}

// Works in two phases: first all components are read, renamed and given to the owner, then they
// are put into bands, offset, given design controls and selected. Undelete() uses the same path
// with m_undeleting set, which switches the offset off.
void TppDesignerWindow::PasteStream(const QByteArray& aStream) {
    if (!m_currentReport) return;
    TppCustomReport* r = m_currentReport;
    // The object whose children the new components become, and within which their names have to be
    // unique.
    QObject* root = r->Owner() ? static_cast<QObject*>(r->Owner()) : static_cast<QObject*>(r);
    // Read everything first: a damaged or foreign stream is refused before anything changes.
    std::vector<std::unique_ptr<stream::Component>> read;
    {
        // The stream is first taken apart into plain object data up to the end marker, so a
        // missing marker is noticed before a single component exists.
        stream::ValueReader reader(aStream);
        std::vector<stream::ObjectData> objects;
        while (true) {
            if (reader.AtEnd()) throw EReportClipboardError(QStringLiteral("the end marker is missing"));
            if (reader.EndOfList()) break;
            reader.ReadSignature();
            objects.push_back(reader.ReadObject());
        }
        // A stream that holds nothing but the end marker changes nothing.
        if (objects.empty()) return;
        // The owner's names (case-blind) looked up in a set: one walk over its children for the
        // whole paste rather than one per component and candidate.
        QSet<QString> used;
        for (const QObject* other : root->children()) used.insert(other->objectName().toLower());
        QHash<QString, int> nextNumber;  // per class: below it every default name is taken
        stream::ReadOptions options;
        // Called for a name as it is read. With "ppLabel1" and "ppLabel2" taken, a pasted TppLabel
        // called "ppLabel1" becomes "ppLabel3". A name that is still free is kept, which lets an
        // undeleted component have its old one.
        options.onSetName = [&used, &nextNumber](stream::Component& c, QString& name) {
            auto* object = dynamic_cast<QObject*>(&c);
            if (!object || name.isEmpty() || !used.contains(name.toLower())) return;
            if (auto* p = qobject_cast<TppPrintable*>(object)) p->AddState(ppsPasting);
            // The class name without its T and the lowest number free among the owner's names
            // (what was read before in this paste counts as well).
            const QString base = QString::fromLatin1(object->metaObject()->className()).mid(1);
            // The counter stays on the number just given. Once that name has been entered in the
            // set, the next copy of the class steps past it without starting from 1 again.
            int& n = nextNumber[base];
            if (n < 1) n = 1;
            while (used.contains((base + QString::number(n)).toLower())) ++n;
            name = base + QString::number(n);
        };
        // User names: a copy whose user name another component has gets the default one of its
        // class, the lowest number free (scripts, calculations and the report tree find
        // components by their user names). Gathered once, like the names above.
        QSet<QString> userNames;
        for (const QObject* other : root->children())
            if (auto* communicator = qobject_cast<const TppCommunicator*>(other))
                userNames.insert(communicator->UserName().toLower());
        QHash<QString, int> nextUserNumber;
        // The same search for user names, with three letters dropped from the class name: a
        // TppLabel whose "Label1" is taken becomes "Label2". The final name is entered in the set,
        // so later copies in this paste see it.
        const auto nameCopy = [&userNames, &nextUserNumber](TppComponent* aCopy) {
            const QString own = aCopy->UserName();
            if (!own.isEmpty() && userNames.contains(own.toLower())) {
                const QString base = QString::fromLatin1(aCopy->metaObject()->className()).mid(3);
                int& n = nextUserNumber[base];
                if (n < 1) n = 1;
                while (userNames.contains((base + QString::number(n)).toLower())) ++n;
                aCopy->SetUserName(base + QString::number(n));
            }
            userNames.insert(aCopy->UserName().toLower());
        };
        // References by name inside the stream are resolved among the owner's children, ignoring
        // case. Components read earlier in this paste are already among them.
        options.findComponent = [root](const QString& name) -> stream::Component* {
            for (QObject* c : root->children())
                if (c->objectName().compare(name, Qt::CaseInsensitive) == 0)
                    if (auto* component = dynamic_cast<stream::Component*>(c)) return component;
            return nullptr;
        };
        options.onError = [](const stream::StreamError&) { return true; };  // unknown properties are skipped
        for (const stream::ObjectData& d : objects) {
            std::unique_ptr<stream::Component> c = stream::ReadComponent(d, options);
            // If this throws, the components read so far are still held by read. Its destructor
            // deletes them, and Qt then takes them off the owner's list of children.
            if (!dynamic_cast<TppComponent*>(c.get())) throw EReportClipboardError(QStringLiteral("not a report component"));
            // Named before it joins the owner: the set above already holds the owner's user
            // names, and the communicator's own check then looks at the copy alone instead of
            // walking the owner's components for every copy.
            if (auto* component = dynamic_cast<TppComponent*>(c.get())) {
                nameCopy(component);
                // A region brings its objects with it in the same stream entry, so their user
                // names have to be settled here as well.
                if (auto* region = qobject_cast<TppCustomRegion*>(component))
                    for (int i = 0; i < region->ObjectCount(); ++i) nameCopy(region->Objects(i));
            }
            // Take the read one into the owner at once so that the next one's name is checked against it.
            dynamic_cast<QObject*>(c.get())->setParent(root);
            used.insert(dynamic_cast<QObject*>(c.get())->objectName().toLower());
            read.push_back(std::move(c));
        }
    }
    BeginUpdate();
    const auto end = base::ScopeExit([this] { EndUpdate(); });
    treeBatchBegin(qsizetype(read.size()));
    // The count is captured by value, so begin and end of the batch get the same number. This
    // guard is declared after the one for the update and so runs before it.
    const auto treeEnd = base::ScopeExit([this, n = qsizetype(read.size())] { treeBatchEnd(n); });
    // Cleared so that the pasted components alone form the new selection.
    ClearSelection(false);
    QPoint offset;
    bool first = true;
    for (std::unique_ptr<stream::Component>& owned : read) {
        // Ownership leaves the smart pointer here; from now on the component's parent frees it,
        // apart from the case without a band below.
        auto* c = dynamic_cast<TppComponent*>(owned.release());
        TppBand* band = r->GetBand(c->BandType(), std::max(0, c->GroupNo()));
        if (!band && c->GroupNo() >= 0) band = r->GetBand(c->BandType(), c->GroupNo());
        // If the report lacks the band the component came from, the component goes into the first
        // band. A report with no bands at all cannot take it, and it is deleted.
        if (!band) band = r->BandCount() > 0 ? r->Bands(0) : nullptr;
        if (!band) {
            delete c;
            continue;
        }
        c->SetBand(band);
        const QPoint at(c->spLeft(), BandTop(band) + c->spTop());
        if (first) {
            // Only a component that would land exactly on the copied original is shifted. One
            // component copied from (40, 100) goes to (48, 108) at the first paste and, as the
            // cascade point has moved on by then, to (56, 116) at the second. The first component
            // decides the offset for the whole paste.
            if (at == m_copyOrigin && !m_undeleting) offset = m_cascadePoint - m_copyOrigin + QPoint(8, 8);
            first = false;
        }
        if (!offset.isNull()) {
            // The shift stays inside the workspace and the band. In a band 60 pixels high, a
            // component of height 20 at top 35 would go to 43 and is held at 40. One taller than
            // its band goes to 0.
            const int maxLeft = std::max(0, m_workspace->width() - c->spWidth());
            const int maxTop = std::max(0, pixelsOf(band->mmHeight(), report::kVertical) - c->spHeight());
            c->SetspLeft(std::clamp(c->spLeft() + offset.x(), 0, maxLeft));
            c->SetspTop(std::clamp(c->spTop() + offset.y(), 0, maxTop));
        }
        // Collects the component and, if it is a region, the objects inside it, so that they get
        // their controls and are selected together. A component that is not a region instead joins
        // the region lying under its top left corner, if RegionAt() finds one.
        QList<TppComponent*> made{c};
        if (auto* region = qobject_cast<TppCustomRegion*>(c))
            for (int i = 0; i < region->ObjectCount(); ++i) {
                TppComponent* child = region->Objects(i);
                child->setParent(root);
                if (!offset.isNull()) {
                    child->SetspLeft(child->spLeft() + offset.x());
                    child->SetspTop(child->spTop() + offset.y());
                }
                made << child;
            }
        else c->SetRegion(RegionAt(band, QPoint(c->spLeft(), BandTop(band) + c->spTop())));
        for (TppComponent* m : made) {
            m->CreateDesignControl();
            // A component that made no design control of its own gets one from the window.
            if (!m->DesignControl()) createDesignControl(m);
        }
        // A separate pass, so that a region and its objects all have their controls before the
        // first of them is selected.
        for (TppComponent* m : made) AddToSelection(m);
        m_cascadePoint += QPoint(8, 8);
    }
    m_workspace->RaiseOverlay();
    Modified();
}

void TppDesignerWindow::DeleteSelection() {
    auto* edit = m_toolbarManager
                     ? qobject_cast<TppEditToolbar*>(m_toolbarManager->FindToolbarWidget(QStringLiteral("Edit")))
                     : nullptr;
    if (edit && edit->TextBox->hasFocus()) {
        m_editUndoText = edit->TextBox->text();
        edit->TextBox->del();
        return;
    }
    if (!m_currentReport || Selection().isEmpty() || !CanDelete()) return;
    m_deleting = true;
    // Written while the components still exist. The stream replaces that of the previous deletion,
    // which is why only the last one can be undone.
    m_undoStream = SelectionStream(true);
    // A copy of the list is needed, because clearing the selection empties the original before the
    // components are deleted.
    QList<TppComponent*> sel = Selection();
    ClearSelection(false);
    treeBatchBegin(sel.size());
    for (int i = int(sel.size()) - 1; i >= 0; --i) {
        TppComponent* c = sel.at(i);
        if (c->Region() && sel.contains(c->Region())) continue;  // freed with its region below
        delete c;
    }
    treeBatchEnd(sel.size());
    m_deleting = false;
    // Set only after the deletion went through; copying, cutting and pasting components turn it
    // off again.
    m_undoAvailable = true;
    Modified();
    fullRefresh();
    m_workspace->update();  // the freed components' area
}

void TppDesignerWindow::Undelete() {
    auto* edit = m_toolbarManager
                     ? qobject_cast<TppEditToolbar*>(m_toolbarManager->FindToolbarWidget(QStringLiteral("Edit")))
                     : nullptr;
    if (edit && edit->TextBox->hasFocus()) {
        // The whole text from before the last cut or deletion returns, replacing what was typed
        // since.
        if (!m_editUndoText.isEmpty()) edit->TextBox->setText(m_editUndoText);
        m_editUndoText.clear();
        return;
    }
    if (!m_undoAvailable || m_undoStream.isEmpty()) return;
    m_undeleting = true;
    // The stream is cleared here and not earlier, because PasteStream() works on a reference to
    // it. The guard also runs if pasting throws, so one deletion is offered for undelete once.
    const auto done = base::ScopeExit([this] {
        m_undeleting = false;
        m_undoAvailable = false;
        m_undoStream.clear();
    });
    PasteStream(m_undoStream);
}

void TppDesignerWindow::SelectAll() {
    auto* edit = m_toolbarManager
                     ? qobject_cast<TppEditToolbar*>(m_toolbarManager->FindToolbarWidget(QStringLiteral("Edit")))
                     : nullptr;
    if (edit && edit->TextBox->hasFocus()) {
        edit->TextBox->selectAll();
        return;
    }
    if (!m_currentReport) return;
    ClearSelection(false);
    BeginUpdate();
    // Collects through the bands of the current report, so components of other reports open in the
    // designer are not selected.
    for (int i = 0; i < m_currentReport->BandCount(); ++i) {
        TppBand* band = m_currentReport->Bands(i);
        for (int k = 0; k < band->ObjectCount(); ++k) AddToSelection(band->Objects(k));
    }
    EndUpdate();
}

void TppDesignerWindow::BringSelectionToFront() {
    QList<TppComponent*> sel = Selection();
    // Each one goes above those moved before it, so the component last in the selection ends up on
    // top. The selection is then built again from the saved list in the same order.
    for (TppComponent* c : sel) c->BringToFront();
    ClearSelection(false);
    BeginUpdate();
    for (TppComponent* c : sel) AddToSelection(c);
    EndUpdate();
}

void TppDesignerWindow::SendSelectionToBack() {
    QList<TppComponent*> sel = Selection();
    // Here the component last in the selection ends up at the very bottom.
    for (TppComponent* c : sel) c->SendToBack();
    ClearSelection(false);
    BeginUpdate();
    for (TppComponent* c : sel) AddToSelection(c);
    EndUpdate();
}

// Formatting ----------------------------------------------------------------------------------

void TppDesignerWindow::textComponentsDo(const std::function<void(TppComponent*)>& aAction) {
    // The common frame of the text commands: one update around the loop, ended even if the action
    // throws, and components without a font colour or a font passed over. The report is marked as
    // modified even if no component qualified.
    BeginUpdate();
    const auto end = base::ScopeExit([this] { EndUpdate(); });
    for (TppComponent* c : Selection())
        if (c->HasFontColor() && c->Font()) aAction(c);
    Modified();
}

void TppDesignerWindow::FontNameChanged() {
    auto* format = qobject_cast<TppFormatToolbar*>(m_toolbarManager->FindToolbarWidget(QStringLiteral("Format")));
    TppFont* chosen = format->FontName->GetFont();
    // The current font follows the choice even when no text component is selected.
    m_currentFont->SetName(chosen->Name());
    m_currentFont->SetCharset(chosen->Charset());
    textComponentsDo([&](TppComponent* c) {
        // Works on a copy of the component's own font and exchanges only name and character set,
        // so size, style and colour survive in a selection with mixed fonts. The size and style
        // commands work the same way.
        TppFont f;
        f.Assign(c->Font());
        f.SetName(chosen->Name());
        f.SetCharset(chosen->Charset());
        c->SetFont(&f);
    });
}

void TppDesignerWindow::FontSizeChanged() {
    auto* format = qobject_cast<TppFormatToolbar*>(m_toolbarManager->FindToolbarWidget(QStringLiteral("Format")));
    bool ok = false;
    const int size = format->FontSize->currentText().trimmed().toInt(&ok);
    if (!ok || size <= 0) {
        // Not a positive whole number: the size stays and the box shows it again.
        const QSignalBlocker block(format->FontSize);
        format->FontSize->setEditText(QString::number(m_currentFont->Size()));
        return;
    }
    m_currentFont->SetSize(size);
    textComponentsDo([&](TppComponent* c) {
        TppFont f;
        f.Assign(c->Font());
        f.SetSize(size);
        c->SetFont(&f);
    });
}

// aStyle indexes both arrays: 0 is bold, 1 italic, 2 underline. It is not checked, so the caller
// must stay within that range.
void TppDesignerWindow::FontStyleClicked(int aStyle) {
    auto* format = qobject_cast<TppFormatToolbar*>(m_toolbarManager->FindToolbarWidget(QStringLiteral("Format")));
    static const paint::TFontStyle styles[3] = {paint::TFontStyle::fsBold, paint::TFontStyle::fsItalic,
                                                paint::TFontStyle::fsUnderline};
    TppToolbarButton* buttons[3] = {format->Bold, format->Italic, format->Underline};
    const paint::TFontStyle s = styles[aStyle];
    // Decided once, from the button and the current font, before either is changed. With Bold down
    // and a current font that is not bold, every selected text becomes bold, including those that
    // already were; in the other cases the style is removed from all of them.
    const bool add = buttons[aStyle]->Down() && !m_currentFont->Style().Contains(s);
    auto apply = [add, s](TppFont& f) {
        paint::TFontStyles st = f.Style();
        if (add) st.Include(s);
        else st.Exclude(s);
        f.SetStyle(st);
    };
    apply(*m_currentFont);
    textComponentsDo([&](TppComponent* c) {
        TppFont f;
        f.Assign(c->Font());
        apply(f);
        c->SetFont(&f);
    });
}

void TppDesignerWindow::AlignmentClicked(TAlignment aAlignment) {
    m_currentAlignment = aAlignment;
    textComponentsDo([aAlignment](TppComponent* c) { c->SetAlignment(aAlignment); });
}

// Changes the components' fonts only; m_currentFont keeps its colour, unlike name, size and style
// in the commands above.
void TppDesignerWindow::ApplyFontColor(paint::TColor aColor) {
    textComponentsDo([aColor](TppComponent* c) {
        TppFont f;
        f.Assign(c->Font());
        f.SetColor(aColor);
        c->SetFont(&f);
    });
}

void TppDesignerWindow::ApplyHighlightColor(paint::TColor aColor, bool aClear) {
    textComponentsDo([aColor, aClear](TppComponent* c) { c->SetBackground(aColor, aClear); });
}

// Text components are passed over, as their background belongs to ApplyHighlightColor(), and so
// are lines. Other graphics take the colour in their brush, and what remains takes it as a
// background if it has a colour at all.
void TppDesignerWindow::ApplyFillColor(paint::TColor aColor, bool aClear) {
    BeginUpdate();
    const auto end = base::ScopeExit([this] { EndUpdate(); });
    for (TppComponent* c : Selection()) {
        if (c->HasFontColor()) continue;
        if (auto* g = qobject_cast<TppCustomGraphic*>(c)) {
            if (qobject_cast<TppLine*>(c)) continue;
            paint::Brush b = g->Brush();
            // Clearing changes only the style and leaves the brush its old colour.
            b.Style = aClear ? paint::TBrushStyle::bsClear : paint::TBrushStyle::bsSolid;
            if (!aClear) b.Color = aColor;
            g->SetBrush(b);
        } else if (c->HasColor()) {
            c->SetBackground(aColor, aClear);
        }
    }
    Modified();
}

void TppDesignerWindow::ApplyLineColor(paint::TColor aColor, bool aClear) {
    BeginUpdate();
    const auto end = base::ScopeExit([this] { EndUpdate(); });
    for (TppComponent* c : Selection())
        if (auto* g = qobject_cast<TppCustomGraphic*>(c)) {
            paint::Pen p = g->Pen();
            if (aClear) p.Style = paint::TPenStyle::psClear;
            else {
                // A colour given to an invisible outline makes it visible as a solid one, while a
                // dashed pen keeps its dashes. Clearing, above, keeps the pen's colour.
                if (p.Style == paint::TPenStyle::psClear) p.Style = paint::TPenStyle::psSolid;
                p.Color = aColor;
            }
            g->SetPen(p);
        }
    Modified();
}

// Applies to TppLine alone; other graphics in the selection keep their outline.
void TppDesignerWindow::ApplyLineThickness(double aWeight, TppLineStyleType aStyle) {
    BeginUpdate();
    const auto end = base::ScopeExit([this] { EndUpdate(); });
    for (TppComponent* c : Selection())
        if (auto* l = qobject_cast<TppLine*>(c)) {
            l->SetWeight(float(aWeight));
            l->SetStyle(aStyle);
        }
    Modified();
}

// Applies to all graphics, lines included, and exchanges only the pen's style, so colour and width
// stay.
void TppDesignerWindow::ApplyLineStyle(paint::TPenStyle aStyle) {
    BeginUpdate();
    const auto end = base::ScopeExit([this] { EndUpdate(); });
    for (TppComponent* c : Selection())
        if (auto* g = qobject_cast<TppCustomGraphic*>(c)) {
            paint::Pen p = g->Pen();
            p.Style = aStyle;
            g->SetPen(p);
        }
    Modified();
}

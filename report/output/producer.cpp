/*
 * Carries a report job from its settings to finished output. Print settles the conversion notice
 * and the search values, then opens a preview for the screen or sets up a printer, text or archive
 * device, and both ways meet in PublishReport. There the publisher delivers the pages; when it
 * asks for some, RequestPages has the page source generate them into that same publisher.
 * m_printing is true during that generation and locks most settings, m_producing covers the job as
 * a whole, and m_started tells whether the next job may go on with the pages already made. Start
 * and end notices are paired by flags, and for the screen the closing ones wait until the preview
 * closes.
 */
#include "report/output/producer.h"
#include "report/output/producer_adapters.h"

#include "report/model/errors.h"
#include "report/model/icon.h"
#include "report/model/script_adapter.h"
#include "report/output/archive_device.h"
#include "report/output/device.h"
#include "report/output/dialog_registry.h"
#include "report/output/file_device.h"
#include "report/output/output_texts.h"
#include "report/output/printer.h"
#include "report/output/printer_device.h"
#include "report/output/publisher.h"
#include "report/output/report_text_file_device.h"
#include "report/output/screen_device.h"
#include "report/page/page.h"
#include "report/page/page_source.h"
#include "report/page/printer_list.h"
#include "report/page/printer_setup.h"
#include "report/page/resource_manager.h"

#include "platform/base/scope_exit.h"
#include "platform/stream/class_registry.h"
#include "platform/ui/dialog_service.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <exception>

namespace {

/// Whether a class is (or descends from) the class of that name.
bool inheritsClassName(const QMetaObject* aClass, const char* aName) {
    // The walk begins at the class itself, so a class matches its own name as well as those of its
    // ancestors. A null class skips the loop and answers false.
    for (const QMetaObject* m = aClass; m; m = m->superClass())
        if (qstrcmp(m->className(), aName) == 0) return true;
    return false;
}

}  // namespace

// The setup and the publisher belong to the producer and call back through lambdas holding a bare
// this, so neither may be used once the producer is gone.
TppProducer::TppProducer(TComponent* AOwner)
    : TppRelative(AOwner), m_printerSetup(std::make_unique<TppPrinterSetup>(this)),
      m_publisher(std::make_unique<TppPublisher>()) {
    report::RegisterProducerAdapter();
    m_printerSetup->OnValidatePageDef = [this](TppPrinterSetup*, TppPageDef* aPageDef, bool& aAccept) {
        ValidatePageDef(aPageDef, aAccept);
    };
    m_printerSetup->OnPageDefChange = [this](TppPrinterSetup*) { PageDefChanged(); };
    m_printerSetup->OnPrinterChange = [this](TppPrinterSetup*) { PrinterSettingsChanged(); };
    // Looking up the printer is not a pure query: GetPrinter also hands that printer this
    // producer's setup.
    m_printerSetup->OnGetPrinter = [this](TppPrinterSetup*, const report::PrinterResolution*& aPrinter) {
        aPrinter = GetPrinter();
    };
    m_publisher->OnPageRequest = [this](TppPublisher*, TppPageRequest* aRequest) { RequestPages(this, aRequest); };
}

TppProducer::~TppProducer() {
    // The forms go first, while the publisher and the devices their handlers refer to still exist.
    // The devices then go before the publisher they may be attached to.
    delete m_previewForm;
    delete m_cancelDialog;
    m_fileDevice.reset();
    m_printerDevice.reset();
    m_publisher.reset();
}

// Settings --------------------------------------------------------------------------------------

void TppProducer::SetAllowPrintToArchive(bool v) {
    // Silently ignored while pages are being generated, so a job sees one value throughout. The
    // other setters of this section keep the rule too, except SetPrinterSetup and SetPageSource.
    if (!m_printing) m_allowPrintToArchive = v;
}

void TppProducer::SetAllowPrintToFile(bool v) {
    if (!m_printing) m_allowPrintToFile = v;
}

void TppProducer::SetArchiveFileName(const QString& v) {
    if (m_printing) return;
    m_archiveFileName = v;
    // Clears m_started, so the next PublishReport resets the publisher and the page source's
    // generation instead of going on with the pages made before the name changed.
    Reset();
    m_publisher->ResetDevices();
}

void TppProducer::SetDeviceType(const QString& aName) {
    if (m_printing) return;
    // While the component is being read any name is taken unchecked; otherwise an unregistered
    // name leaves the old type standing. printToDevice looks the class up again before using it.
    if (!HasState(csLoading | csReading) && !ppDeviceClassForName(aName)) return;
    m_deviceType = aName;
}

void TppProducer::SetLanguage(TppLanguageType v) {
    if (m_printing) return;
    // A language the resource manager refuses leaves the current one in place at run time, but
    // falls back to lgDefault while the report is being read.
    if (!ppGetResourceManager().SetLanguage(v)) {
        if (!HasState(csLoading | csReading)) return;
        v = TppLanguageType::lgDefault;
    }
    m_language = v;
    m_languageIndex = 0;
    LanguageChanged();
}

void TppProducer::SetModalCancelDialog(bool v) {
    if (!m_printing) m_modalCancelDialog = v;
}

void TppProducer::SetModalPreview(bool v) {
    if (!m_printing) m_modalPreview = v;
}

void TppProducer::SetPrinterSetup(TppPrinterSetup* aSetup) {
    if (!aSetup) return;
    // The producer keeps its own setup object and only takes over values, so the callbacks wired
    // in the constructor stay with the object in use and the caller keeps ownership of the one
    // passed.
    m_printerSetup->Assign(aSetup);
    PrinterSetupChanged();
}

void TppProducer::SetShowCancelDialog(bool v) {
    if (!m_printing) m_showCancelDialog = v;
}

void TppProducer::SetShowPrintDialog(bool v) {
    if (!m_printing) m_showPrintDialog = v;
}

void TppProducer::SetTextFileName(const QString& v) {
    if (!m_printing) m_textFileName = v;
}

void TppProducer::SetTextFileType(TppFileType v) {
    if (!m_printing) m_textFileType = v;
}

void TppProducer::SetLegacyDevice(int aCode) {
    static const char* const names[] = {"Printer", "Screen", "TextFile", "ArchiveFile"};
    // The code is an index into the names, so 2 selects "TextFile"; anything outside 0 to 3
    // changes nothing. Going through SetDeviceType applies its lock and its check of the name.
    if (aCode >= 0 && aCode < 4) SetDeviceType(QString::fromLatin1(names[aCode]));
}

void TppProducer::SetPageSource(report::PageSource* aSource) {
    if (aSource == m_pageSource) return;
    report::PageSource* old = m_pageSource;
    // The new source is stored before the old one is told, so a call back from the old source
    // already finds its successor here. The producer does not own either of them.
    m_pageSource = aSource;
    if (old) old->ProducerAttached(nullptr);
    if (aSource) aSource->ProducerAttached(this);
}

TppPrinter* TppProducer::GetPrinter() {
    TppPrinter* printer = ppGetPrinter();
    // The setup is handed over on each call, because the printer comes from a program-wide
    // function and may last have served another producer. The result can be null.
    if (printer) printer->SetPrinterSetup(m_printerSetup.get());
    return printer;
}

void TppProducer::ProcessMessages() {
    // Handlers of pending events run inside this call, so a click on a cancel or close button can
    // re-enter the producer before it returns.
    if (m_enableProcessMessages) QCoreApplication::processEvents();
}

// Events ----------------------------------------------------------------------------------------

void TppProducer::sendEvent(int aEventId, TraParamList* aParams) {
    // Subscribers come first and the page source second, with the same parameter list, so the
    // source sees what the subscribers changed in it.
    ppSendEventNotify(this, this, aEventId, aParams);
    if (m_pageSource) m_pageSource->JobEvent(aEventId, aParams);
}

void TppProducer::DoBeforePrint() {
    if (BeforePrint) BeforePrint(this);
}

void TppProducer::DoAfterPrint() {
    if (AfterPrint) AfterPrint(this);
}

// Paired with SignalPrintEnd by the flag: repeated starts send one event, and an end without a
// start sends none.
void TppProducer::SignalPrintStart() {
    if (m_printStartSignalled) return;
    m_printStartSignalled = true;
    sendEvent(report::ciProducerBeforePrint);
}

void TppProducer::SignalPrintEnd() {
    if (!m_printStartSignalled) return;
    m_printStartSignalled = false;
    sendEvent(report::ciProducerAfterPrint);
}

// Only announces the cancel. Stopping the job is the work of Cancel, which the cancel dialog's
// handler calls just before this.
void TppProducer::DoCancel() {
    if (OnCancel) OnCancel(this);
    sendEvent(report::ciProducerCancel);
}

void TppProducer::DoCancelDialogCreate() {
    if (OnCancelDialogCreate) OnCancelDialogCreate(this);
    sendEvent(report::ciProducerCancelDialogCreate);
}

void TppProducer::DoCancelDialogClose() {
    if (OnCancelDialogClose) OnCancelDialogClose(this);
    sendEvent(report::ciProducerCancelDialogClose);
}

void TppProducer::DoPreviewFormCreate() {
    // Set before the handler runs, so OnPreviewFormCreate gets a form already in the report's
    // language and can still change it.
    if (m_previewForm) report::ppSetFormLanguageIndex(m_previewForm, m_languageIndex);
    if (OnPreviewFormCreate) OnPreviewFormCreate(this);
    sendEvent(report::ciProducerPreviewFormCreate);
}

void TppProducer::DoPreviewFormClose() {
    // Closing the preview during generation has to stop the page source and the delivery;
    // PublishReport then drops the jobs once Publish returns.
    if (m_printing) Cancel();
    if (OnPreviewFormClose) OnPreviewFormClose(this);
    sendEvent(report::ciProducerPreviewFormClose);
}

void TppProducer::DoPrintDialogCreate() {
    if (OnPrintDialogCreate) OnPrintDialogCreate(this);
    sendEvent(report::ciProducerPrintDialogCreate);
}

void TppProducer::DoPrintDialogClose() {
    if (OnPrintDialogClose) OnPrintDialogClose(this);
    sendEvent(report::ciProducerPrintDialogClose);
}

void TppProducer::DoSaveTextEvent(QObject* aSender, QString& aText) {
    // The handler edits the text in place, so the subscribers below start from its result and not
    // from the field's own text.
    if (OnSaveText) OnSaveText(aSender, aText);
    // Nobody to hear it: the parameter list is not built (this runs for every field written).
    if (!ppHasEventNotify(this, report::ciProducerSaveText) &&
        !(m_pageSource && m_pageSource->HasJobEventListener(report::ciProducerSaveText)))
        return;
    TraParamList params;
    // The parameter points at this local variant, which must therefore live until sendEvent
    // returns. What the subscribers leave in it is copied back to aText afterwards.
    QVariant text(aText);
    const int index = params.AddParam(QStringLiteral("Text"), TraDataType::daString, nullptr, QString(), false, true);
    params.SetParamValuePtr(index, &text);
    sendEvent(report::ciProducerSaveText, &params);
    aText = text.toString();
}

void TppProducer::DoSaveText(TppDevice* aDevice, QObject*, QString& aText) {
    DoSaveTextEvent(aDevice, aText);
}

void TppProducer::DoPrintingComplete() {
    if (OnPrintingComplete) OnPrintingComplete(this);
}

void TppProducer::NotifyReportStart() {
    sendEvent(report::ciProducerReportStart);
}

void TppProducer::NotifyReportEnd() {
    sendEvent(report::ciProducerReportEnd);
}

// The flag lets a job that publishes several times, such as a preview making its pages again,
// announce its start once. It also tells PublishReport and EndScreenJob whether a job is still
// open.
void TppProducer::jobStarts() {
    if (m_jobStartSent) return;
    m_jobStartSent = true;
    NotifyReportStart();
}

void TppProducer::jobEnds() {
    if (!m_jobStartSent) return;
    // Cleared before the notice goes out, so a handler that leads back here does not send the end
    // twice.
    m_jobStartSent = false;
    NotifyReportEnd();
}

// Jobs ------------------------------------------------------------------------------------------

void TppProducer::RequestPages(QObject* aSender, TppPageRequest* aRequest) {
    if (OnPageRequest) OnPageRequest(aSender, aRequest);
    // A request that arrives while pages are being generated is dropped here, after OnPageRequest
    // has seen it; generation is never nested.
    if (!m_pageSource || m_printing || !aRequest) return;
    m_pageSource->SetDocumentName(m_printerSetup->DocumentName());
    m_printing = true;
    // Clears the flag also when generation throws; left set, it would keep the settings and Reset
    // locked and block every later request.
    const auto done = base::ScopeExit([this] { m_printing = false; });
    m_pageSource->GeneratePages(*aRequest, *m_publisher);
}

// Only asks the job to stop and returns at once. The flag is what PublishReport reads after
// Publish comes back, and there the devices' jobs are dropped.
void TppProducer::Cancel() {
    m_cancelled = true;
    m_publisher->StopDelivery();
    if (m_pageSource) m_pageSource->CancelGeneration();
}

void TppProducer::CancelJobs() {
    m_publisher->CancelJobs();
}

void TppProducer::Reset() {
    // During generation the flags must stand, since PublishReport still has to see a cancel.
    // Otherwise nothing is freed here: the cleared flags make the next PublishReport start over.
    if (m_printing) return;
    m_started = false;
    m_cancelled = false;
}

bool TppProducer::FiresAfterPrint() const {
    const TppDeviceClass cls = ppDeviceClassForName(m_deviceType);
    // A type with no registered class counts as not being the screen. For the screen, preview's
    // close handler or EndScreenJob sends the after-print events instead.
    return !(cls && inheritsClassName(cls, "TppScreenDevice"));
}

void TppProducer::Convert(int aVersionNo) {
    // A report of version 4210 set to lgSpanish becomes lgSpanishMexico; one of version 4211 keeps
    // its setting.
    if (aVersionNo <= 4210 && m_language == TppLanguageType::lgSpanish) m_language = TppLanguageType::lgSpanishMexico;
}

void TppProducer::conversionNotice() {
    if (m_printing) return;
    ui::Message(QStringLiteral("This report will be converted to 4.0 format before printing."));
    // Events are processed during the wait, so the flag keeps the settings, Reset and page
    // requests shut until it is over.
    m_printing = true;
    // The notice stays for one second after it is closed, while events are processed.
    QEventLoop wait;
    QTimer::singleShot(1000, &wait, &QEventLoop::quit);
    wait.exec();
    // The notice is given once per load, although both Print and PublishReport check for it.
    m_convertedFromPre40 = false;
    m_printing = false;
}

// False only when the user leaves the search form without mrOk. A report without a source or
// without criteria answers true, so the job goes on.
bool TppProducer::DisplayAutoSearchDialog() {
    if (!m_pageSource) return true;
    const QList<TppAutoSearchField*> criteria = m_pageSource->AutoSearchFields();
    if (criteria.isEmpty()) {
        applyAutoSearchValues();
        return true;
    }
    std::unique_ptr<TppCustomAutoSearchDialog> dialog(report::CreateForm<TppCustomAutoSearchDialog>(nullptr));
    if (dialog) {
        report::ppSetFormReport(dialog.get(), this);
        dialog->Criteria = criteria;
        dialog->Init();
        if (dialog->ShowModal() != report::ModalResult::mrOk) return false;
    }
    // Without a search form (a program with no windows) the stored values decide.
    applyAutoSearchValues();
    return true;
}

void TppProducer::applyAutoSearchValues() {
    if (!m_pageSource) return;
    m_pageSource->ApplyAutoSearchValues();
    // With no search fields the earlier pages are still valid, so they are kept and no event is
    // sent.
    if (m_pageSource->AutoSearchFields().isEmpty()) return;
    // The pages of an earlier job, made under other values, are not used again, and the
    // report's subscribers (the data views, which carry the values into their queries) take
    // the values: on every generation that follows a search, a preview's regeneration too.
    Reset();
    m_pageSource->ResetGeneration();
    sendEvent(report::ciReportGetAutoSearchValues);
}

void TppProducer::Print() {
    if (m_convertedFromPre40) conversionNotice();
    if (m_showAutoSearchDialog) {
        // Leaving here comes before m_producing is set, so a search the user gives up needs no
        // undoing.
        if (!DisplayAutoSearchDialog()) return;
    } else {
        applyAutoSearchValues();
    }
    m_producing = true;
    if (m_deviceType == QLatin1String("Screen")) preview();
    else printToDevice();
}

void TppProducer::preview() {
    // One preview at a time: printing again while the form is open leaves it as it is.
    if (m_previewForm) return;
    TppCustomPreviewer* form = report::CreateForm<TppCustomPreviewer>(nullptr);
    if (!form) {
        m_producing = false;
        return;
    }
    m_previewForm = form;
    // The job is closed before the form's own closing is announced, so AfterPrint and the report
    // end precede OnPreviewFormClose. A generation still running is cancelled within
    // DoPreviewFormClose.
    form->OnFirstClose = [this](report::ReportForm*) {
        m_producing = false;
        DoAfterPrint();
        jobEnds();
        DoPreviewFormClose();
    };
    // The null pointer allows the next preview and tells the code after the modal loop that the
    // form is already gone.
    form->OnSecondClose = [this](report::ReportForm*) { m_previewForm = nullptr; };
    report::ppSetFormReport(form, this);
    form->Init();
    DoPreviewFormCreate();
    if (m_modalPreview) {
        std::exception_ptr failure;
        // Publishing starts from inside the modal loop, since ShowModal does not return until the
        // form closes. The handler refers to the local failure, so it must not outlive this block.
        form->OnActivate = [this, &failure](report::ReportForm*) {
            try {
                PublishReport();
            } catch (...) {
                // A Qt event boundary: nothing may leave the modal loop's handler, so whatever
                // the job raised is carried out of the loop and raised again after it. The
                // preview closes at once: the user hears why (a database not found) instead of
                // a blank "Page 0" that tells it only once closed.
                failure = std::current_exception();
                if (m_previewForm) m_previewForm->Close();
            }
        };
        form->ShowModal();
        if (m_previewForm) {
            m_previewForm->OnActivate = nullptr;
            delete m_previewForm;
        }
        if (failure) std::rethrow_exception(failure);
    } else {
        // Not modal, the form stays open after this method returns, so m_producing remains set
        // until it closes. An exception from the job goes straight to the caller.
        form->Show();
        PublishReport();
    }
    ProcessMessages();
}

void TppProducer::printToDevice() {
    // An existing cancel dialog means a job is still under way, and a second one is not begun.
    if (m_cancelDialog) return;
    TppDeviceClass deviceClass = ppDeviceClassForName(m_deviceType);
    if (!deviceClass) {
        m_producing = false;
        return;
    }
    report::DeclareOutputTexts();
    // The printers as they are now: queues added or deleted and the default changed since
    // the list was read (at the program's start, or the last job) are seen by the print
    // dialog and the job. A file export without the dialog asks no printer.
    const bool showDialog = m_showPrintDialog || (State() & ppsDesignerPrinting);
    if (showDialog || !inheritsClassName(deviceClass, "TppFileDevice")) report::ResetPrinterList();
    // The dialog and the job may change the setup. This copy brings back the user's settings at
    // the end, unless m_savePrinterSetup asks to keep the changes.
    auto savedSetup = std::make_unique<TppPrinterSetup>();
    savedSetup->Assign(m_printerSetup.get());
    auto jobRequest = std::make_unique<TppPageRequest>();

    // Scope exits run in reverse order, so the setup is restored before the devices go. Both run
    // on each later return and on an exception, and jobRequest, declared earlier, outlives the
    // devices that were given it.
    const auto cleanUp = base::ScopeExit([this] {
        delete m_printDialog;
        m_fileDevice.reset();
        m_printerDevice.reset();
        m_producing = false;
    });
    const auto restoreSetup = base::ScopeExit([this, &savedSetup] {
        if (!m_savePrinterSetup) m_printerSetup->Assign(savedSetup.get());
    });

    // Made for file and archive output too, because the print dialog works on this device's
    // printer whatever the user picks in the end.
    m_printerDevice = std::make_unique<TppPrinterDevice>(this);
    m_printerDevice->SetExclusive(true);
    m_printerDevice->SetLanguageIndex(m_languageIndex);
    m_printerDevice->Printer()->SetPrinterSetup(m_printerSetup.get());

    TppCustomPrintDialog* dialog = nullptr;
    if (showDialog) {
        dialog = report::CreateForm<TppCustomPrintDialog>(nullptr);
        if (dialog) {
            m_printDialog = dialog;
            dialog->OnFirstClose = [this](report::ReportForm*) { DoPrintDialogClose(); };
            dialog->OnSecondClose = [this](report::ReportForm*) { m_printDialog = nullptr; };
            report::ppSetFormReport(dialog, this);
            dialog->Printer = m_printerDevice->Printer();
            report::ppSetFormLanguageIndex(dialog, m_languageIndex);
            dialog->AllowPrintToArchive = m_allowPrintToArchive;
            dialog->AllowPrintToFile = m_allowPrintToFile;
            dialog->ArchiveFileName = m_archiveFileName;
            dialog->TextFileName = m_textFileName;
            dialog->SetPageRequest(jobRequest.get());
            // The request carries the current page before Init, so the dialog can start from it.
            jobRequest->SetPageRequested(m_currentPage);
            dialog->Init();
            DoPrintDialogCreate();
            if (dialog->ShowModal() != report::ModalResult::mrOk) return;
        }
    }

    TppDevice* device = nullptr;
    // With a dialog the user's choice overrides the device type. Without one the type decides, and
    // archives are excluded here because they are file devices as well: "ArchiveFile" gives toFile
    // false and toArchive true.
    const bool toFile = dialog ? dialog->PrintToFile
                               : inheritsClassName(deviceClass, "TppFileDevice") && !inheritsClassName(deviceClass, "TppArchiveDevice");
    const bool toArchive = dialog ? dialog->PrintToArchive : inheritsClassName(deviceClass, "TppArchiveDevice");
    if (toFile) {
        if (dialog) deviceClass = ppDeviceClassForName(dialog->DeviceType);
        auto* fileDevice = qobject_cast<TppFileDevice*>(ppCreateDevice(deviceClass, this));
        if (!fileDevice) return;
        m_fileDevice.reset(fileDevice);
        fileDevice->SetLanguageIndex(m_languageIndex);
        // Only devices that export text offer this interface; other file devices skip the block
        // and go on to the file name.
        if (auto* text = dynamic_cast<report::TextExportSettings*>(fileDevice)) {
            // A delimited export writes only saved texts: without any, say so rather than
            // leave an empty file.
            if (m_pageSource && !m_pageSource->HasSavedTexts()) {
                ui::Message(report::NoSavedTextsMessage(), ui::MessageKind::Warning, ui::Button::Ok);
                return;
            }
            text->SetTextFileType(m_textFileType);
            // Asked for every field written: what DoSaveTextEvent would do anything for.
            text->SetSaveTextHook([this](TppDevice* d, QObject* c, QString& t) { DoSaveText(d, c, t); },
                                  [this] {
                                      return bool(OnSaveText) || ppHasEventNotify(this, report::ciProducerSaveText) ||
                                             (m_pageSource && m_pageSource->HasJobEventListener(report::ciProducerSaveText));
                                  });
        }
        fileDevice->SetFileName(dialog ? dialog->TextFileName : m_textFileName);
        // Without a dialog the device keeps the page request it already has, since jobRequest was
        // not filled in by anyone.
        if (dialog) fileDevice->SetPageRequest(jobRequest.get());
        device = fileDevice;
    } else if (toArchive) {
        auto* archive = qobject_cast<TppFileDevice*>(ppCreateDevice(ppDeviceClassForName(QStringLiteral("ArchiveFile")), this));
        if (!archive) return;
        m_fileDevice.reset(archive);
        archive->SetLanguageIndex(m_languageIndex);
        archive->SetFileName(dialog ? dialog->ArchiveFileName : m_archiveFileName);
        if (dialog) archive->SetPageRequest(jobRequest.get());
        device = archive;
    } else {
        // The user asks to print: a printer that failed before is tried again.
        m_printerDevice->Printer()->RetryUnusable();
        // No device context means the printer cannot be used, so the user is told before a
        // publisher is attached or any event is sent.
        if (!m_printerDevice->Printer()->DC()) {
            ui::Message(m_printerDevice->Printer()->NotUsableText(1020), ui::MessageKind::Warning, ui::Button::Ok);
            return;
        }
        if (dialog) m_printerDevice->SetPageRequest(jobRequest.get());
        device = m_printerDevice.get();
    }

    device->SetPublisher(m_publisher.get());
    DeviceCreated(device);
    // Brings what the dialog changed in the printer's setup into the producer's own, from which
    // RequestPages takes the document name.
    if (device == m_printerDevice.get()) SetPrinterSetup(m_printerDevice->Printer()->PrinterSetup());

    TppCustomCancelDialog* cancelDialog = m_showCancelDialog ? report::CreateForm<TppCustomCancelDialog>(nullptr) : nullptr;
    if (cancelDialog) {
        m_cancelDialog = cancelDialog;
        report::ppSetFormReport(cancelDialog, this);
        report::ppSetFormLanguageIndex(cancelDialog, m_languageIndex);
        cancelDialog->OnCancel = [this] {
            // Cancel comes first, so OnCancel handlers already find the job stopping.
            Cancel();
            DoCancel();
        };
        cancelDialog->OnFirstClose = [this](report::ReportForm*) { DoCancelDialogClose(); };
        cancelDialog->OnSecondClose = [this](report::ReportForm*) {
            // Both devices let go of the form before the pointer is cleared, so neither reports
            // progress to a dialog that has closed.
            if (m_printerDevice) m_printerDevice->SetCancelDialog(nullptr);
            if (m_fileDevice) m_fileDevice->SetCancelDialog(nullptr);
            m_cancelDialog = nullptr;
        };
        cancelDialog->AllowPrintCancel = true;
        device->SetCancelDialog(cancelDialog);
        DoCancelDialogCreate();
    }

    // Tests the member and not the local pointer, because it becomes null if the dialog closes
    // while its creation is being announced.
    if (!m_cancelDialog) {
        PublishReport();
    } else if (m_modalCancelDialog) {
        std::exception_ptr failure;
        m_cancelDialog->OnActivate = [this, &failure](report::ReportForm* aForm) {
            aForm->OnActivate = nullptr;  // one job per dialog, however often it is activated
            try {
                PublishReport();
            } catch (...) {
                // A Qt event boundary: nothing may leave the modal loop's handler, so whatever
                // the job raised is carried out of the loop and raised again after it.
                failure = std::current_exception();
            }
            // Events handled during the job may have closed the dialog, hence the test. Otherwise
            // the timer ends the modal loop in which ShowModalForJob is waiting.
            if (m_cancelDialog) m_cancelDialog->StartCloseTimer();
        };
        m_cancelDialog->ShowModalForJob();
        delete m_cancelDialog;
        if (failure) std::rethrow_exception(failure);
    } else {
        m_cancelDialog->Show();
        PublishReport();
        if (m_cancelDialog) m_cancelDialog->Close();
    }
    // A job that ended without a Cancel and without a page: the range asked for names none
    // of the report's pages.
    if (!m_cancelled && device->RequestedPagesReceived() == 0) {
        // The publisher knows the count when the last page was handed on; the report also when
        // it was made without being asked for.
        const int pageCount = m_publisher->PageCountKnown() ? m_publisher->PageCount()
                              : m_pageSource                ? m_pageSource->PageCountFound()
                                                            : 0;
        // If pages 8 to 10 are asked of a five-page report, none is received and the text is built
        // from that request and 5. A count nobody knows is passed as 0, and an empty text shows no
        // message.
        const QString text = report::NoRequestedPagesText(*device->PageRequest(), pageCount);
        if (!text.isEmpty()) ui::Message(text, ui::MessageKind::Warning, ui::Button::Ok);
    }
}

void TppProducer::PublishReport() {
    if (m_convertedFromPre40) conversionNotice();
    // A job that no running preview began, of a report changed since the job before it (a
    // print ended, a preview closed; another report designed since in the same report),
    // makes its pages anew: the pages and the page count kept are of the report as it was.
    if (!m_jobStartSent && m_pageSource && m_pageSource->Changed()) Reset();
    // The report start goes out before BeforePrint, and only for the first publishing of a job.
    jobStarts();
    DoBeforePrint();
    // True for a first job or after Reset: publisher and source are emptied and the pages made
    // anew. With m_started still set, publishing goes on with what is kept.
    if (!m_started && !m_cancelled) {
        m_publisher->Reset();
        if (m_pageSource) {
            m_publisher->SetCachePages(m_pageSource->CachePages());
            m_pageSource->ResetGeneration();
        }
    }
    m_started = true;
    // Cleared just before publishing, so a true value afterwards can only come from a cancel
    // during this run.
    m_cancelled = false;
    m_publisher->Publish();
    // Cancel merely stopped the delivery; the jobs the devices have open are dropped here.
    if (m_cancelled) m_publisher->CancelJobs();
    // Printer and file jobs are finished once Publish returns, whereas a preview stays in use and
    // ends its job on closing.
    if (FiresAfterPrint()) {
        DoAfterPrint();
        jobEnds();
        DoPrintingComplete();
    }
}

void TppProducer::EndScreenJob() {
    // If the preview's close handler has already ended the job, the flag is clear and no event is
    // sent a second time.
    if (!m_jobStartSent) return;
    if (m_printing) Cancel();
    DoAfterPrint();
    jobEnds();
    Reset();
}

// Values go straight into the members, so the setters' lock, name checks and resets do not apply.
// The page source, the publisher and the state of a running job remain this producer's own.
void TppProducer::TransferFrom(const TppProducer& s) {
    m_allowPrintToFile = s.m_allowPrintToFile;
    m_allowPrintToArchive = s.m_allowPrintToArchive;
    m_archiveFileName = s.m_archiveFileName;
    m_converted = s.m_converted;
    m_convertedFromPre40 = s.m_convertedFromPre40;
    m_deviceType = s.m_deviceType;
    m_language = s.m_language;
    m_languageIndex = s.m_languageIndex;
    m_modalCancelDialog = s.m_modalCancelDialog;
    m_showCancelDialog = s.m_showCancelDialog;
    m_showPrintDialog = s.m_showPrintDialog;
    SetTag(s.Tag());
    m_textFileName = s.m_textFileName;
    m_textFileType = s.m_textFileType;
    m_version = s.m_version;
    m_versionNo = s.m_versionNo;
    m_printerSetup->Assign(s.m_printerSetup.get());
    AfterPrint = s.AfterPrint;
    BeforePrint = s.BeforePrint;
    OnCancel = s.OnCancel;
    OnCancelDialogCreate = s.OnCancelDialogCreate;
    OnCancelDialogClose = s.OnCancelDialogClose;
    OnPreviewFormCreate = s.OnPreviewFormCreate;
    OnPreviewFormClose = s.OnPreviewFormClose;
    OnPrintDialogCreate = s.OnPrintDialogCreate;
    OnPrintDialogClose = s.OnPrintDialogClose;
    OnPrintingComplete = s.OnPrintingComplete;
    OnSaveText = s.OnSaveText;
}

// Streaming -------------------------------------------------------------------------------------

void TppProducer::SetVersion(const QString& aVersion) {
    // Reads the leading digits and points, removes the first point and pads with zeros to four
    // digits: "5.0" gives "50" and then 5000, "4.21 Build 3" gives 4210. Text without a leading
    // number gives 0.
    m_version = aVersion;
    QString digits;
    for (const QChar c : aVersion.left(20)) {
        if (!c.isDigit() && c != QLatin1Char('.')) break;
        digits += c;
    }
    const int point = int(digits.indexOf(QLatin1Char('.')));
    if (point >= 0) digits.remove(point, 1);
    while (digits.size() < 4) digits += QLatin1Char('0');
    m_versionNo = digits.toInt();
}

void TppProducer::DefineProperties(stream::Filer& filer) {
    TppRelative::DefineProperties(filer);
    // Read but never written: older reports name the device by an identifier, so dvFile becomes
    // "TextFile". An unknown identifier raises InvalidValue instead of being passed over.
    filer.DefineProperty(
        QStringLiteral("Device"), stream::ValueKind::Ident,
        [this](const stream::Value& v) {
            static const QHash<QString, QString> devices = {{QStringLiteral("dvScreen"), QStringLiteral("Screen")},
                                                            {QStringLiteral("dvPrinter"), QStringLiteral("Printer")},
                                                            {QStringLiteral("dvFile"), QStringLiteral("TextFile")},
                                                            {QStringLiteral("dvArchive"), QStringLiteral("ArchiveFile")}};
            const auto it = devices.constFind(v.AsText());
            if (it == devices.constEnd()) throw stream::InvalidValue(v);
            m_deviceType = it.value();
        },
        {}, false);
    // Reading goes through SetVersion, which sets the number Loaded decides by. Writing gives
    // "5.0" regardless of what was read, as Loaded has converted the report by then.
    filer.DefineProperty(
        QStringLiteral("Version"), stream::ValueKind::Text, [this](const stream::Value& v) { SetVersion(v.AsText()); },
        [] { return stream::Value::Text(QStringLiteral("5.0")); }, true);
}

void TppProducer::Loaded() {
    if (m_versionNo >= 5000) {
        const int beta = int(m_version.indexOf(QLatin1String("Beta Build")));
        // The digit is expected one character after the ten of "Beta Build". In "5.0 Beta Build 3"
        // the words start at 4 and the digit is at 15, giving 3998; a 7 or a non-digit gives 3999.
        // Both fall below 4000, so such a report counts as older than 4.0 despite its leading 5.
        if (beta >= 0 && beta + 11 < m_version.size()) {
            const int digit = m_version.at(beta + 11).digitValue();
            m_versionNo = digit >= 0 && digit < 7 ? 3998 : 3999;
        }
    }
    // Must be worked out before the number is raised to 5000 below; it arms the notice shown at
    // the next job.
    m_convertedFromPre40 = m_versionNo < 4000;
    if (m_versionNo < 5000) {
        Convert(m_versionNo);
        m_converted = true;
    }
    // Once converted, the report counts as current, so the inherited Loaded already finds the new
    // version.
    m_version = QStringLiteral("5.0");
    m_versionNo = 5000;
    TppRelative::Loaded();
}

// Unit start-up ---------------------------------------------------------------------------------

namespace report {

void InitializeOutputUnit() {
    // The initializer of a static local runs once, so repeated calls register nothing twice.
    static const bool initialized = [] {
        DeclareOutputTexts();
        ppGetResourceManager().RegisterModule(QStringLiteral("tsPrint"));
        // Registration is what lets ppDeviceClassForName find a device by its name. Until then
        // SetDeviceType refuses the name outside loading, and printToDevice finds no class.
        ppRegisterDevice(&TppPrinterDevice::staticMetaObject);
        ppRegisterDevice(&TppTextFileDevice::staticMetaObject);
        ppRegisterDevice(&TppReportTextFileDevice::staticMetaObject);
        ppRegisterDevice(&TppArchiveDevice::staticMetaObject);
        ppRegisterDevice(&TppScreenDevice::staticMetaObject);
        RegisterClass(&TppProducer::staticMetaObject);
        RegisterClass(&TppPrinterSetup::staticMetaObject);
        stream::ClassRegistry::Global().Register<TppProducer>(QStringLiteral("TppProducer"));
        // Serves lookups made without a producer: unlike GetPrinter, it leaves the printer's setup
        // untouched.
        SetGlobalPrinterResolution([]() -> const PrinterResolution* { return ppGetPrinter(); });
        InstallRegisteredTemplateDialogs();
        return true;
    }();
    (void)initialized;
}

}  // namespace report

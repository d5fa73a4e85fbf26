#include "report/output/report_page_source.h"

#include "report/model/script_cancel_job.h"
#include "report/model/script_adapter.h"

#include <QCoreApplication>
#include <QSet>

#include <optional>

#include "report/model/auto_search_field.h"
#include "report/model/communicator.h"
#include "report/model/custom_engine.h"
#include "report/model/data_pipeline.h"
#include "report/model/group.h"
#include "report/model/printable.h"
#include "report/model/db_pipeline.h"
#include "report/model/engine.h"
#include "report/model/icon.h"
#include "report/model/band.h"
#include "report/model/report.h"
#include "report/model/subreport.h"
#include "report/model/text_components.h"
#include "report/output/producer.h"
#include "report/page/printer_setup.h"
#include "report/page/page.h"

#include "platform/base/scope_exit.h"

namespace report {

namespace {

/// Links every child report of the tree to the report of its sub-report (a child read from a
/// template may not know it before its first page), so it answers its main report.
void linkChildReports(TppCustomReport* aReport) {
    for (int b = 0; b < aReport->BandCount(); ++b) {
        TppBand* band = aReport->Bands(b);
        for (int i = 0; i < band->ObjectCount(); ++i)
            if (auto* sub = qobject_cast<TppSubReport*>(band->Objects(i)); sub && sub->Report()) {
                if (sub->Report()->ParentReport() != aReport) sub->Report()->SetParentReport(aReport);
                linkChildReports(sub->Report());
            }
    }
}

/// The data views whose pipelines the report tree reads: its own, its groups', its bands'
/// and components' pipelines, those of its child reports, and the masters of all of them.
QSet<const QObject*> dataViewsReadBy(const TppCustomReport* aReport) {
    QSet<const TppDataPipeline*> pipelines;
    std::vector<const TppCustomReport*> reports{aReport};
    while (!reports.empty()) {
        const TppCustomReport* r = reports.back();
        reports.pop_back();
        pipelines.insert(r->DataPipeline());
        for (int g = 0; g < r->GroupCount(); ++g) pipelines.insert(r->Groups(g)->DataPipeline());
        for (int b = 0; b < r->BandCount(); ++b) {
            const TppBand* band = r->Bands(b);
            pipelines.insert(band->GetDataPipeline());
            for (int i = 0; i < band->ObjectCount(); ++i) {
                const TppComponent* c = band->Objects(i);
                if (const auto* printable = qobject_cast<const TppPrintable*>(c)) pipelines.insert(printable->DataPipeline());
                if (const auto* sub = qobject_cast<const TppSubReport*>(c); sub && sub->Report()) reports.push_back(sub->Report());
            }
        }
    }
    QSet<const QObject*> views;
    for (const TppDataPipeline* p : std::as_const(pipelines))
        for (int depth = 0; p && depth < 64; p = p->MasterDataPipeline(), ++depth)
            if (p->DataView()) views.insert(p->DataView());
    return views;
}

}  // namespace

void TakeReportSettings(TppProducer& aProducer, const TppReport& aReport) {
    aProducer.SetAllowPrintToArchive(aReport.AllowPrintToArchive());
    aProducer.SetAllowPrintToFile(aReport.AllowPrintToFile());
    if (aProducer.ArchiveFileName() != aReport.ArchiveFileName()) aProducer.SetArchiveFileName(aReport.ArchiveFileName());
    aProducer.SetDeviceType(aReport.DeviceType());
    aProducer.SetModalCancelDialog(aReport.ModalCancelDialog());
    aProducer.SetModalPreview(aReport.ModalPreview());
    aProducer.SetSavePrinterSetup(aReport.SavePrinterSetup());
    aProducer.SetShowAutoSearchDialog(aReport.ShowAutoSearchDialog());
    aProducer.SetShowCancelDialog(aReport.ShowCancelDialog());
    aProducer.SetShowPrintDialog(aReport.ShowPrintDialog());
    aProducer.SetTextFileName(aReport.TextFileName());
    aProducer.SetTextFileType(aReport.TextFileType());
    aProducer.SetIcon(aReport.Icon());
    if (aProducer.Language() != aReport.Language()) aProducer.SetLanguage(aReport.Language());
    if (aReport.PrinterSetup() && aProducer.PrinterSetup() && !aProducer.PrinterSetup()->IsEqual(*aReport.PrinterSetup()))
        aProducer.SetPrinterSetup(aReport.PrinterSetup());
}

void ReportPageSource::ProducerAttached(QObject* aProducer) {
    m_producer = aProducer;
    if (!m_report) return;
    m_report->SetProducer(aProducer);
    if (auto* producer = qobject_cast<TppProducer*>(aProducer)) TakeReportSettings(*producer, *m_report);
}

void ReportPageSource::GeneratePages(TppPageRequest& aRequest, PageReceiver& aReceiver) {
    if (!m_report || m_generating) return;
    m_generating = true;
    // The request is a job: an earlier request's Cancel is done with, and one that comes from
    // now on stops whatever the request compiles or runs, however early it comes.
    const RaScriptCancelJob job;
    auto previous = std::move(m_report->OnPageReceived);
    TppReport* report = m_report;
    m_report->OnPageReceived = [&aReceiver, report](TppPage& aPage) {
        // A page is final when no later pass will make it again: every page of a one-pass
        // report, and the pages of a two-pass report's second pass.
        if (!aPage.Final()) {
            const TppCustomEngine* engine = report->Engine();
            aPage.SetFinal(report->PassSetting() == TppPassSettingType::psOnePass || (engine && engine->SecondPass()));
        }
        aReceiver.ReceivePage(aPage);
    };
    // A long-running script lets pending messages through at most every 50 ms, so the
    // cancel dialog's or the preview's Cancel reaches CancelGeneration.
    auto previousPending = std::move(raPendingMessagesHandler());
    if (QCoreApplication::instance())
        raPendingMessagesHandler() = [] { QCoreApplication::processEvents(); };
    const auto restore = base::ScopeExit([&] {
        m_report->OnPageReceived = std::move(previous);
        raPendingMessagesHandler() = std::move(previousPending);
        m_generating = false;
    });
    m_report->SignalPrintStart();
    // The report's code may have given it an icon as the job started (BeforePrint).
    if (auto* producer = qobject_cast<TppProducer*>(m_producer.data())) producer->ReportIconChanged(*m_report->Icon());
    m_report->RequestPages(&aRequest);
}

void ReportPageSource::SetDocumentName(const QString& aName) {
    if (m_report) m_report->SetDocumentName(aName);
}

void ReportPageSource::JobEvent(int aEventId, TraParamList* aParams) {
    if (!m_report) return;
    if (aEventId == ciProducerBeforePrint || aEventId == ciProducerAfterPrint) return;
    if (aEventId == ciProducerReportEnd) m_report->SignalPrintEnd();
    // The child reports of the tree hear the job's start after the report and its end before
    // it (their code modules start and end with the job).
    TppChildReportList children;
    if (aEventId == ciProducerReportStart) linkChildReports(m_report);
    if (aEventId == ciProducerReportStart || aEventId == ciProducerReportEnd) m_report->GetAllChildReports(children);
    if (aEventId == ciProducerReportEnd)
        for (const auto& entry : children) ppSendEventNotify(entry.second, entry.second, aEventId, nullptr);
    ppSendEventNotify(m_report, m_report, aEventId, aParams);
    if (aEventId == ciProducerReportStart)
        for (const auto& entry : children) ppSendEventNotify(entry.second, entry.second, aEventId, nullptr);
}

bool ReportPageSource::HasJobEventListener(int aEventId) const {
    return m_report && aEventId != ciProducerBeforePrint && aEventId != ciProducerAfterPrint &&
           ppHasEventNotify(m_report, aEventId);
}

void ReportPageSource::CancelGeneration() {
    if (!m_report) return;
    raScriptCancelFlag() = true;  // a running script stops at its next loop pass
    // The engine checks the flag between pages; a request that is not running clears it.
    TppCustomEngine* engine = m_report->Engine();
    if (engine && engine->Busy()) engine->SetCancelled(true);
}

bool ReportPageSource::HasSavedTexts() const {
    if (!m_report) return false;
    TppChildReportList children;
    m_report->GetAllChildReports(children);
    std::vector<const TppCustomReport*> reports{m_report};
    for (const auto& entry : children) reports.push_back(entry.second);
    for (const TppCustomReport* r : reports)
        for (int b = 0; b < r->BandCount(); ++b) {
            const TppBand* band = r->Bands(b);
            if (!band->Save()) continue;
            for (int i = 0; i < band->ObjectCount(); ++i)
                if (auto* text = qobject_cast<const TppCustomText*>(band->Objects(i)); text && text->Save()) return true;
        }
    return false;
}

bool ReportPageSource::CachePages() const {
    return m_report && m_report->CachePages();
}

int ReportPageSource::PageCountFound() const {
    const auto* engine = m_report ? dynamic_cast<const TppEngine*>(m_report->Engine()) : nullptr;
    return engine && engine->PageCountKnown() ? m_report->AbsolutePageCount() : 0;
}

bool ReportPageSource::Changed() const {
    const auto* engine = m_report ? dynamic_cast<const TppEngine*>(m_report->Engine()) : nullptr;
    return engine && engine->Invalidated();
}

void ReportPageSource::ResetGeneration() {
    if (!m_report || m_generating) return;
    m_report->ResetEngines();
}

QList<TppAutoSearchField*> ReportPageSource::AutoSearchFields() const {
    QList<TppAutoSearchField*> out;
    if (!m_report) return out;
    // A data view's criteria are asked for only when the report prints its data: a view that
    // nothing in the report reads (a view left in the data module, the main data none of its
    // views) would ask for values that change nothing the user sees.
    std::optional<QSet<const QObject*>> views;
    for (int i = 0; i < m_report->AutoSearchFieldCount(); ++i) {
        TppAutoSearchField* field = m_report->AutoSearchFields(i);
        if (const QObject* view = field->DataView()) {
            if (!views) views = dataViewsReadBy(m_report);
            if (!views->contains(view)) continue;
        }
        out << field;
    }
    return out;
}

void ReportPageSource::ApplyAutoSearchValues() {
    if (!m_report) return;
    const QList<TppAutoSearchField*> fields = AutoSearchFields();
    QList<TppDBPipeline*> pipelines;
    auto collect = [&pipelines](TComponent* aOwner) {
        if (!aOwner) return;
        for (TComponent* c : aOwner->Components())
            if (auto* p = qobject_cast<TppDBPipeline*>(c); p && !pipelines.contains(p)) pipelines << p;
    };
    collect(m_report->Owner());
    collect(m_report);
    if (auto* p = qobject_cast<TppDBPipeline*>(m_report->DataPipeline()); p && !pipelines.contains(p)) pipelines << p;
    for (TppDBPipeline* pipeline : pipelines) {
        QList<TppAutoSearchField*> criteria;
        // A criterion that a data view carries into its query's SQL is not applied again here:
        // the pipeline's own comparison would drop the rows a case-insensitive one found.
        for (TppAutoSearchField* f : fields)
            if (!f->DataView() && f->DataPipelineName().compare(pipeline->Name(), Qt::CaseInsensitive) == 0)
                criteria << f;
        pipeline->SetSearchCriteria(criteria);
    }
}

}  // namespace report

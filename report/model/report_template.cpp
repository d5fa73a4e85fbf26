/*
 * Ties a report object to the template machinery of its base class, so that loads, saves and a new
 * report put the right states on the report and keep the designer informed. PreserveSettings opens
 * a load and RestoreSettings closes it, with m_loadStarted carrying between them whether the
 * opening half went through. The report is looked up through the owner on each call, and the hooks
 * cope with finding none.
 */
#include "report/model/report_template.h"

#include "report/model/band_classes.h"
#include "report/model/custom_report.h"
#include "report/model/data_pipeline.h"
#include "report/model/icon.h"
#include "report/model/module.h"
#include "report/model/report.h"

#include "platform/base/assert.h"

#include <QSet>

namespace {

bool loadChecking() {
    // The environment is read once, at the first call; a later change of the variable has no
    // effect.
    static const bool on = qgetenv("DOSSARA_LOAD_CHECK") == "check";
    return on;
}

/// The classes of the modules a report holds something in.
QSet<const QMetaObject*> heldModuleClasses(const TppCustomReport& aReport) {
    QSet<const QMetaObject*> classes;
    for (int i = 0; i < aReport.ModuleCount(); ++i)
        if (const TppReportModule* m = aReport.Modules(i); m && !m->IsEmpty()) classes.insert(m->metaObject());
    return classes;
}

}  // namespace

TppReportTemplate::TppReportTemplate(TppCustomReport* aReport) : report::RelativeTemplate(aReport) {
    SetFileExtension(QStringLiteral("rtm"));
    SetFileFilter(QStringLiteral("Report file (*.rtm)|*.rtm"));
}

TppCustomReport* TppReportTemplate::Report() const { return qobject_cast<TppCustomReport*>(Owner()); }

bool TppReportTemplate::PreserveSettings() {
    TppCustomReport* report = Report();
    if (!report || report->Printing()) return false;
    // The base class is asked before the report is marked, so a refusal leaves no state and no
    // unmatched start message behind.
    if (!report::RelativeTemplate::PreserveSettings()) return false;
    report->AddState(ppsTemplateLoading);
    report->SendDesignerMessage(report::PPM_TEMPLATE_LOAD_START, report);
    m_loadStarted = true;
    return true;
}

void TppReportTemplate::RestoreSettings(bool aSuccess) {
    TppCustomReport* report = Report();
    if (report && m_loadStarted) {
        // Cleared first and set again by the next accepted load, so a load that was refused sends
        // no end message.
        m_loadStarted = false;
        report->RemoveState(ppsTemplateLoading);
        report->SendDesignerMessage(report::PPM_TEMPLATE_LOAD_END, report);
    }
    report::RelativeTemplate::RestoreSettings(aSuccess);
    if (report) {
        report->Reset();
        report->SetModified(false);
    }
}

bool TppReportTemplate::BeforeSave() {
    if (TppCustomReport* report = Report()) report->AddState(ppsTemplateSaving);
    return true;
}

void TppReportTemplate::AfterSave(bool aSuccess) {
    TppCustomReport* report = Report();
    if (!report) return;
    // A failed save keeps the modified mark, while the saving state below goes in either case.
    if (aSuccess) report->SetModified(false);
    report->RemoveState(ppsTemplateSaving);
}

void TppReportTemplate::NameChanged() {
    if (TppCustomReport* report = Report()) report->SendDesignerMessage(report::PPM_NAME_CHANGED, nullptr);
}

void TppReportTemplate::TakeContents(TppRelative& aLoaded) {
    const auto* loaded = qobject_cast<const TppCustomReport*>(&aLoaded);
    const bool check = loadChecking() && loaded;
    // Gathered before the base class takes the contents over, as the loaded report may not hold
    // them afterwards.
    const QSet<const QMetaObject*> held = check ? heldModuleClasses(*loaded) : QSet<const QMetaObject*>();
    report::RelativeTemplate::TakeContents(aLoaded);
    TppCustomReport* report = Report();
    if (!check || !report) return;
    // The report holds something only in the modules the loaded report held something in,
    // and no icon (icons are not stored).
    const auto* withIcon = qobject_cast<const TppReport*>(report);
    // The test is for a subset: with A and B held by the loaded report, a report holding just A
    // passes and one holding A and C does not.
    DOSSARA_ASSERT(held.contains(heldModuleClasses(*report)) && (!withIcon || withIcon->Icon()->Empty()), return);
}

void TppReportTemplate::DataPipelineChanged(TppDataPipeline* aPipeline) {
    TppCustomReport* report = Report();
    if (!report) return;
    TppDataPipeline* old = DatabaseSettings()->DataPipeline();
    if (old == aPipeline) return;
    // The report goes on listening to the old pipeline when that is also its own data pipeline.
    if (old && old != report->DataPipeline()) report->RemoveNotify(old);
    if (aPipeline) report->AddNotify(aPipeline);
}

void TppReportTemplate::New() {
    TppCustomReport* report = Report();
    if (report) {
        report->SendDesignerMessage(report::PPM_TEMPLATE_LOAD_START, report);
        report->SendNotify(report, ppopReportReset);
        auto* detail = qobject_cast<TppDetailBand*>(report->GetBand(TppBandType::btDetail));
        // Read before the bands are freed, because the detail band that knows it goes with them.
        TppDataPipeline* pipeline = detail ? detail->DataPipeline() : nullptr;
        report->FreeBandsAndGroups();
        report->CreateDefaultBands();
        if (auto* fresh = qobject_cast<TppDetailBand*>(report->GetBand(TppBandType::btDetail)))
            fresh->SetDataPipeline(pipeline);
        if (auto* r = qobject_cast<TppReport*>(report)) r->SetIcon(nullptr);
    }
    SetDescription(QString());
    report::RelativeTemplate::New();
    if (report) report->SendDesignerMessage(report::PPM_TEMPLATE_LOAD_END, report);
}

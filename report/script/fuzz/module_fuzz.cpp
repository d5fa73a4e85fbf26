// Reads arbitrary text as a code module of a report (the marker lines of script-run's text
// form, each program's source after its marker), compiles every program, writes the module
// back as text and frees the report with its handlers bound. Every input must end in
// compiled programs or compile errors, never a crash or a hang.
#include "report/script/code_module.h"
#include "report/script/object_adapters.h"

#include "report/model/band_classes.h"
#include "report/model/group.h"
#include "report/model/report.h"
#include "report/model/errors.h"

#include "platform/base/exception.h"

#include <QCoreApplication>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        script::RegisterCodeModuleClasses();
        script::RegisterObjectAdapters();
        return true;
    }();
    (void)registered;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    TComponent form;
    auto* report = new TppReport(&form);
    report->SetName(QStringLiteral("ppReport1"));
    auto* detail = new TppDetailBand(&form);
    detail->SetName(QStringLiteral("ppDetailBand1"));
    detail->SetReport(report);
    auto* group = new TppGroup(&form);
    group->SetName(QStringLiteral("ppGroup1"));
    group->SetReport(report);
    auto* module = TppReportModule::CreateForReport<TraCodeModule>(report);
    try {
        script::ReadCodeModuleText(*module, text);
        module->CompileAll(false);
        const QString written = script::WriteCodeModuleText(*module);
        script::ReadCodeModuleText(*module, written);
        module->CompileAll(false);
    } catch (const base::Exception&) {
        // A refused text or program is an answer, not a fault.
    }
    return 0;
}

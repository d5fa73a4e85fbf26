// The cost of a script event handler in a long report: the 2,858-page list report (100,000
// records of five text fields from the repository's Debian catalogue extract
// data/sample/packages.txt, package names and descriptions, about 35
// records a page, a page header and footer) made twice in the same run, once plain and once
// with a variable in the detail band whose OnCalc handler adds the length of a field to a
// running total:
//
//   procedure ppTotalOnCalc(var Value: Variant);
//   begin
//     Value := Value + Length(plList.FieldValues['Field0']);
//   end;
//
// The baseline is the same report without the variable and its handler (the best the report
// can do for the same pages). The final total is checked equal to the sum of the field's
// lengths taken directly over the records. Each variant runs five times, alternating; it
// reports its best time (wall clock and the thread's processor time) and the highest peak of the anonymous resident memory sampled while
// its pages were made. Goals: at most 1.5x the time
// and at most 10 % more peak memory than without the handler.

#include "../common/process_memory.h"

#include "report/model/band_classes.h"
#include "report/model/data_pipeline.h"
#include "report/model/record_traversal.h"
#include "report/model/report.h"
#include "report/model/report_classes.h"
#include "report/model/text_components.h"
#include "report/model/variable.h"
#include "report/page/draw_command.h"
#include "report/page/page.h"
#include "report/page/units.h"
#include "report/script/code_module.h"
#include "report/script/object_adapters.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QFile>

#include <cstdio>
#include <ctime>

namespace {

class ListPipeline : public TppDataPipeline, public report::RecordTraversal {
public:
    bool GetActive() const override { return true; }
    TppDataType GetFieldDataType(const QString&) const override { return TppDataType::dtString; }
    // The five fields are their own aliases (a script reads FieldValues['Field0']).
    bool GetFieldNames(QStringList& aList) const override {
        aList = {QStringLiteral("Field0"), QStringLiteral("Field1"), QStringLiteral("Field2"), QStringLiteral("Field3"),
                 QStringLiteral("Field4")};
        return true;
    }
    QString GetFieldNameForAlias(const QString& aAlias) const override { return aAlias; }
    QVariant GetFieldValue(const QString& f) const override {
        if (m_index >= rowCount || f.isEmpty()) return {};
        return text(m_index, f.back().digitValue());
    }
    QString text(int aRow, int aField) const { return words.at((aRow * 5 + aField * 7919) % words.size()); }
    void OpenTraversal() override { m_index = 0; }
    void CloseTraversal() override {}
    bool AtEnd() const override { return m_index >= rowCount; }
    void First() override { m_index = 0; }
    void Next() override { m_index = std::min(m_index + 1, rowCount); }
    void Prior() override { m_index = std::max(m_index - 1, 0); }
    int Bookmark() const override { return m_index; }
    void GotoBookmark(int b) override { m_index = b; }
    using TppDataPipeline::GotoBookmark;  // the pipeline's own form stays callable

    QStringList words;
    int rowCount = recordCount();

    /// 100,000, or DOSSARA_REPORT_BENCH_RECORDS (a smaller run on a loaded machine).
    static int recordCount() {
        const int n = qEnvironmentVariableIntValue("DOSSARA_REPORT_BENCH_RECORDS");
        return n > 0 ? n : 100000;
    }

private:
    int m_index = 0;
};

QStringList catalogueWords() {
    QStringList words;
    QFile f(QStringLiteral(DOSSARA_SOURCE_DIR "/data/sample/packages.txt"));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("Package: ") || line.startsWith("Description: "))
                words << QString::fromUtf8(line.mid(line.indexOf(' ') + 1)).left(40);
    return words;
}

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Outcome {
    int pages = 0;
    qint64 total = 0;  ///< the variable's final value (with the handler)
    double seconds = 0;
    double cpuSeconds = 0;  ///< the thread's processor time (less disturbed by other load)
    qint64 peakBytes = 0;
};

/// Makes every page of the list report; with Variant::handler the detail band holds the
/// variable whose OnCalc handler keeps the running total, with Variant::variable the same
/// variable without a handler or code module (what the variable alone costs).
constexpr int kRuns = 5;

enum class Variant { plain, variable, handler };

Outcome run(const QStringList& aWords, Variant aVariant) {
    TComponent form;
    auto* pipeline = new ListPipeline;
    pipeline->setParent(&form);
    pipeline->setObjectName(QStringLiteral("plList"));
    pipeline->SetName(QStringLiteral("plList"));
    pipeline->SetUserName(QStringLiteral("plList"));
    pipeline->words = aWords;
    auto* r = new TppReport(&form);
    r->SetName(QStringLiteral("ppReport1"));
    r->SetDataPipeline(pipeline);
    auto* header = new TppHeaderBand(&form);
    header->SetReport(r);
    header->SetmmHeight(10000);
    auto* heading = new TppLabel(&form);
    heading->SetBand(header);
    heading->SetCaption(QStringLiteral("Packages"));
    auto* detail = new TppDetailBand(&form);
    detail->SetReport(r);
    detail->SetmmHeight(7100);
    for (int i = 0; i < 5; ++i) {
        auto* text = new TppDBText(&form);
        text->SetBand(detail);
        text->SetDataPipeline(pipeline);
        text->SetDataField(QStringLiteral("Field%1").arg(i));
        text->SetmmBounds(i * 40000, 500, 5000, 39000);
    }
    auto* footer = new TppFooterBand(&form);
    footer->SetReport(r);
    footer->SetmmHeight(8000);
    auto* foot = new TppLabel(&form);
    foot->SetBand(footer);
    foot->SetCaption(QStringLiteral("Dossara"));
    TppVariable* total = nullptr;
    TraCodeModule* module = nullptr;
    if (aVariant != Variant::plain) {
        total = new TppVariable(&form);
        total->SetName(QStringLiteral("ppTotal"));
        total->SetUserName(QStringLiteral("ppTotal"));
        total->SetBand(detail);
        total->SetDataType(TppDataType::dtInteger);
        total->SetmmBounds(200000, 500, 5000, 30000);
    }
    if (aVariant == Variant::handler) {
        module = TppReportModule::CreateForReport<TraCodeModule>(r);
        script::ReadCodeModuleText(*module, QStringLiteral(
            "//@ handler ppTotal OnCalc\nprocedure ppTotalOnCalc(var Value: Variant);\nbegin\n"
            "  Value := Value + Length(plList.FieldValues['Field0']);\nend;\n"));
        module->BindEventHandlers();
        module->CompileAll(true);
        // What the print job's start does: the module's start programs run once.
        module->RunStartPrograms();
    }
    Outcome out;
    // The running total as the pages print it: the variable's last draw command on the last
    // page. The variable itself cannot be asked afterwards: its ResetType (veReportEnd)
    // clears it when the engine's first pass completes, which is before the last page is
    // handed out.
    r->OnPageReceived = [&](TppPage& aPage) {
        ++out.pages;
        if (!total) return;
        for (int i = aPage.GetDrawCommandCount() - 1; i >= 0; --i)
            if (auto* text = qobject_cast<TppDrawVariable*>(aPage.GetDrawCommand(i))) {
                out.total = text->Text().toLongLong();
                break;
            }
    };
    TppPageRequest request;
    request.SetPageSetting(TppPageSettingType::psAll);
    benchmemory::PeakSampler sampler;
    const double cpuStart = threadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    r->RequestPages(&request);
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out.cpuSeconds = threadCpuSeconds() - cpuStart;
    out.peakBytes = sampler.stop();
    if (module) module->RunEndPrograms();
    delete r;
    return out;
}

void BM_ListReportWithAndWithoutOnCalcHandler(benchmark::State& state) {
    report::RegisterReportClasses();
    script::RegisterObjectAdapters();
    const QStringList words = catalogueWords();
    if (words.isEmpty()) {
        state.SkipWithError("data/sample/packages.txt could not be read");
        return;
    }
    qint64 expected = 0;
    {
        ListPipeline records;
        records.words = words;
        for (int i = 0; i < records.rowCount; ++i) expected += records.text(i, 0).size();
    }
    // Five runs of each, alternating, so that both meet the same load on a shared machine:
    // each variant's best time and its highest peak count.
    // DOSSARA_REPORT_BENCH_ONLY=plain|variable|handler runs that variant alone (for a profile).
    const QByteArray only = qgetenv("DOSSARA_REPORT_BENCH_ONLY");
    auto wanted = [&](const char* aName) { return only.isEmpty() || only == aName; };
    Outcome plain, variable, scripted;
    auto keep = [](Outcome& aBest, const Outcome& aRun, bool aFirst) {
        const double seconds = aFirst ? aRun.seconds : std::min(aBest.seconds, aRun.seconds);
        const double cpu = aFirst ? aRun.cpuSeconds : std::min(aBest.cpuSeconds, aRun.cpuSeconds);
        const qint64 peak = aFirst ? aRun.peakBytes : std::max(aBest.peakBytes, aRun.peakBytes);
        aBest = aRun;
        aBest.seconds = seconds;
        aBest.cpuSeconds = cpu;
        aBest.peakBytes = peak;
    };
    for (auto _ : state) {
        for (int i = 0; i < kRuns; ++i) {
            if (wanted("plain")) keep(plain, run(words, Variant::plain), i == 0);
            if (wanted("variable")) keep(variable, run(words, Variant::variable), i == 0);
            if (wanted("handler")) keep(scripted, run(words, Variant::handler), i == 0);
        }
    }
    std::printf("records %d, pages %d; baseline: the same report without the variable and its handler\n"
                "plain %.0f ms (processor %.0f ms), peak %.1f MB; with the OnCalc handler %.0f ms (processor %.0f ms), "
                "peak %.1f MB; time %.2fx (processor %.2fx), memory %.2fx; total %lld, sum over the records %lld\n",
                ListPipeline::recordCount(), plain.pages, plain.seconds * 1000.0, plain.cpuSeconds * 1000.0,
                double(plain.peakBytes) / 1048576.0, scripted.seconds * 1000.0, scripted.cpuSeconds * 1000.0,
                double(scripted.peakBytes) / 1048576.0, scripted.seconds / plain.seconds,
                scripted.cpuSeconds / plain.cpuSeconds,
                double(scripted.peakBytes) / double(std::max<qint64>(plain.peakBytes, 1)), scripted.total, expected);
    std::printf("the variable alone (no handler, no module): %.0f ms (processor %.0f ms), time %.2fx (processor %.2fx)\n",
                variable.seconds * 1000.0, variable.cpuSeconds * 1000.0, variable.seconds / plain.seconds,
                variable.cpuSeconds / plain.cpuSeconds);
    std::fflush(stdout);
    if (!only.isEmpty()) return;
    if (scripted.total != expected) {
        state.SkipWithError("the handler's total differs from the sum over the records");
        return;
    }
    state.counters["pages"] = plain.pages;
    state.counters["plain_ms"] = plain.seconds * 1000.0;
    state.counters["handler_ms"] = scripted.seconds * 1000.0;
    state.counters["time_ratio"] = scripted.seconds / plain.seconds;
    state.counters["variable_cpu_ratio"] = variable.cpuSeconds / plain.cpuSeconds;
    state.counters["cpu_time_ratio"] = scripted.cpuSeconds / plain.cpuSeconds;
    state.counters["plain_peak_MB"] = double(plain.peakBytes) / 1048576.0;
    state.counters["handler_peak_MB"] = double(scripted.peakBytes) / 1048576.0;
    state.counters["memory_ratio"] = double(scripted.peakBytes) / double(plain.peakBytes);
    state.counters["total"] = double(scripted.total);
}
BENCHMARK(BM_ListReportWithAndWithoutOnCalcHandler)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    report::SetScreenPixelsPerInch(96);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

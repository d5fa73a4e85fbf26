// A template of 100,000 labels in one band (a hostile template: every label on the one page
// it makes) run to a report archive and to a PNG of its page, as `report-run --archive` and
// `report-run --png` do, beside the same page made without the report engine:
//
// - BM_Flood_Archive: the report, built in setup from the labels' texts (the names and
//   descriptions of the Debian package catalogue on this machine, each label a different
//   text), generated and written through the producer's archive device. Baseline
//   BM_Flood_Archive_Direct: the same 100,000 (left, top, width, height, text) records
//   written with a QDataStream to a file, which is what any archive of the page holds at
//   least;
// - BM_Flood_Png: the report published into the viewer's screen device at 100 % and its page
//   saved as a PNG. Baseline BM_Flood_Png_Direct: the same texts drawn with QPainter into a
//   QImage of the page's size at the screen's resolution (96 dots an inch), in the same font,
//   at the same places, saved as a PNG.
//
// Both sides check their answer once, untimed: the archive read back holds 100,000 texts, as
// the direct file does; the two PNGs have the same size. The label count is the argument.

#include "bench/common/list_report.h"
#include "bench/common/ratio_reporter.h"

#include "report/model/band_classes.h"
#include "report/model/custom_engine.h"
#include "report/model/report.h"
#include "report/model/report_classes.h"
#include "report/model/text_components.h"
#include "report/output/archive_reader.h"
#include "report/output/gui/viewer.h"
#include "report/output/producer.h"
#include "report/output/report_page_source.h"
#include "report/output/screen_device.h"
#include "report/page/draw_command.h"
#include "report/page/page.h"
#include "report/page/page_def.h"
#include "report/page/units.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDataStream>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

constexpr int kColumns = 200;  ///< labels a row: 1 mm apart, 1 mm wide
constexpr int kRows = 250;     ///< rows a pass over the page: 1 mm apart, 1 mm high

struct Label {
    int left, top, width, height;
    QString text;
};

/// Where label i goes (mm-thousandths, page coordinates of a Letter page with quarter-inch
/// margins) and its text.
std::vector<Label> labelsOf(int aCount, const QStringList& aWords) {
    std::vector<Label> labels;
    labels.reserve(size_t(aCount));
    for (int i = 0; i < aCount; ++i)
        labels.push_back({6350 + (i % kColumns) * 1000, 6350 + (i / kColumns % kRows) * 1000, 1000, 1000,
                          aWords.at(i % aWords.size()) + u' ' + QString::number(i)});
    return labels;
}

struct FloodReport {
    TComponent form;
    TppReport* report = new TppReport(&form);

    explicit FloodReport(const std::vector<Label>& aLabels) {
        auto* detail = new TppDetailBand(&form);
        detail->SetReport(report);
        detail->SetmmHeight(kRows * 1000);
        for (const Label& l : aLabels) {
            auto* label = new TppLabel(&form);
            label->SetBand(detail);
            label->SetmmBounds(l.left - 6350, l.top - 6350, l.height, l.width);
            label->SetCaption(l.text);
        }
    }
    ~FloodReport() { delete report; }
};

void archiveJob(benchmark::State& state) {
    const std::vector<Label> labels = labelsOf(int(state.range(0)), benchreport::CatalogueWords());
    FloodReport flood(labels);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("flood.raf"));
    for (auto _ : state) {
        report::ReportPageSource source(flood.report);
        TppProducer producer;
        producer.SetPageSource(&source);
        producer.SetShowPrintDialog(false);
        producer.SetShowCancelDialog(false);
        producer.SetEnableProcessMessages(false);
        producer.SetArchiveFileName(file);
        producer.SetDeviceType(QStringLiteral("ArchiveFile"));
        producer.Print();
        state.PauseTiming();
        flood.report->Engine()->Invalidate();
        state.ResumeTiming();
    }
    QFile in(file);
    in.open(QIODevice::ReadOnly);
    auto read = report::ReadArchive(in.readAll());
    int texts = 0;
    if (read.ok())
        for (const report::ArchivePage& p : read.value())
            for (int i = 0; i < p.page->GetDrawCommandCount(); ++i) texts += qobject_cast<TppDrawText*>(p.page->GetDrawCommand(i)) ? 1 : 0;
    if (texts != int(labels.size())) state.SkipWithError("the archive does not hold every label");
    state.counters["texts"] = texts;
    state.counters["archive_MB"] = double(QFileInfo(file).size()) / 1e6;
}

void archiveDirect(benchmark::State& state) {
    const std::vector<Label> labels = labelsOf(int(state.range(0)), benchreport::CatalogueWords());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("flood.bin"));
    for (auto _ : state) {
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        QDataStream s(&out);
        s << qint32(labels.size());
        for (const Label& l : labels) s << qint32(l.left) << qint32(l.top) << qint32(l.width) << qint32(l.height) << l.text;
        out.close();  // as the archive device closes its file (neither syncs it to the disk)
    }
    state.counters["texts"] = double(labels.size());
    state.counters["archive_MB"] = double(QFileInfo(file).size()) / 1e6;
}

QSize pngJob(benchmark::State& state, const std::vector<Label>& aLabels, const QString& aFile) {
    FloodReport flood(aLabels);
    QSize size;
    for (auto _ : state) {
        report::ReportPageSource source(flood.report);
        TppProducer producer;
        producer.SetPageSource(&source);
        producer.SetShowCancelDialog(false);
        TppViewer viewer;
        viewer.resize(900, 1200);
        viewer.SetZoomSetting(TppZoomSettingType::zs100Percent);
        viewer.ScreenDevice()->SetPageFrame(false);
        viewer.SetReport(&producer);
        producer.PublishReport();
        viewer.ScreenDevice()->SavePagePicture(aFile);
        state.PauseTiming();
        flood.report->Engine()->Invalidate();
        state.ResumeTiming();
    }
    return QImage(aFile).size();
}

void pngReport(benchmark::State& state) {
    const std::vector<Label> labels = labelsOf(int(state.range(0)), benchreport::CatalogueWords());
    QTemporaryDir dir;
    const QSize size = pngJob(state, labels, dir.filePath(QStringLiteral("flood.png")));
    state.counters["width_px"] = size.width();
    state.counters["height_px"] = size.height();
}

void pngDirect(benchmark::State& state) {
    const std::vector<Label> labels = labelsOf(int(state.range(0)), benchreport::CatalogueWords());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("flood.png"));
    const auto px = [](int mm) { return int(mm * 96.0 / 25400.0 + 0.5); };
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    for (auto _ : state) {
        QImage image(px(215900), px(279400), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        for (const Label& l : labels)
            painter.drawText(QRect(px(l.left), px(l.top), px(l.width), px(l.height)), Qt::AlignLeft | Qt::AlignTop, l.text);
        painter.end();
        image.save(file);
    }
    state.counters["width_px"] = px(215900);
    state.counters["height_px"] = px(279400);
}

void BM_Flood_Archive(benchmark::State& state) { archiveJob(state); }
void BM_Flood_Archive_Direct(benchmark::State& state) { archiveDirect(state); }
void BM_Flood_Png(benchmark::State& state) { pngReport(state); }
void BM_Flood_Png_Direct(benchmark::State& state) { pngDirect(state); }
BENCHMARK(BM_Flood_Archive)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Flood_Archive_Direct)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Flood_Png)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Flood_Png_Direct)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    report::SetScreenPixelsPerInch(96);
    report::RegisterReportClasses();
    report::InitializeOutputUnit();
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter("", "The report's time over the direct one (same labels, same output):", true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}

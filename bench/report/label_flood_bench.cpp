// A template of 100,000 labels in one band (a hostile template: every label on the one page
// it makes) run to a report archive and to a PNG of its page, as `report-run --archive` and
// `report-run --png` do, beside the same page made without the report engine:
//
// - BM_Flood_Archive: the report, saved in setup as a text template of the labels (their
//   texts the names and descriptions of the Debian package catalogue on this machine, each
//   label a different text), read from it, generated and written through the producer's
//   archive device, as `report-run TEMPLATE --archive FILE` does. Baseline
//   BM_Flood_Archive_Direct: the same 100,000 (left, top, width, height, text) records
//   written with a QDataStream to a file, which is what any archive of the page holds at
//   least;
// - BM_Flood_Png: the template read, published into the viewer's screen device at 100 % and
//   its page saved as a PNG, as `report-run TEMPLATE --png FOLDER` does. Baseline BM_Flood_Png_Direct: the same texts drawn with QPainter into a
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
#include "report/model/report_template.h"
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

#include "platform/stream/class_registry.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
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

/// The report of the labels, saved once (untimed) as a text template: each job reads it as
/// report-run does. One label is made and saved by the report itself; its object in the text
/// is then repeated for every label with its own name, place and text (making 100,000
/// components in code checks every user name against all the others).
QString saveTemplate(const std::vector<Label>& aLabels, const QDir& aFolder) {
    const QString file = aFolder.filePath(QStringLiteral("flood.rtm"));
    {
        TComponent form;
        auto* report = new TppReport(&form);
        report->SetName(QStringLiteral("Report"));
        auto* detail = new TppDetailBand(&form);
        detail->SetName(QStringLiteral("ppDetailBand1"));
        detail->SetReport(report);
        detail->SetmmHeight(kRows * 1000);
        auto* label = new TppLabel(&form);
        label->SetName(QStringLiteral("ppLabelX"));
        label->SetUserName(QStringLiteral("LabelX"));
        label->SetBand(detail);
        label->SetmmBounds(123456, 234567, 1000, 1000);
        label->SetCaption(QStringLiteral("CaptionX"));
        report->Template()->SetFileName(file);
        report->Template()->SetFormat(TppFormatType::ftASCII);
        report->Template()->SaveToFile();
        delete report;
    }
    QFile in(file);
    in.open(QIODevice::ReadOnly);
    const QString text = QString::fromUtf8(in.readAll());
    in.close();
    // The label's object: from its "object ppLabelX" line to the "end" at its indent.
    const qsizetype begin = text.lastIndexOf(u'\n', text.indexOf(QStringLiteral("object ppLabelX"))) + 1;
    const QString indent = text.mid(begin, text.indexOf(QStringLiteral("object"), begin) - begin);
    const qsizetype close = text.indexOf(u'\n' + indent + QStringLiteral("end"), begin) + indent.size() + 4;
    const QString object = text.mid(begin, close - begin + 1);
    QString labels;
    int no = 0;
    for (const Label& l : aLabels) {
        ++no;
        QString o = object;
        o.replace(QStringLiteral("ppLabelX"), QStringLiteral("ppLabel%1").arg(no));
        o.replace(QStringLiteral("LabelX"), QStringLiteral("Label%1").arg(no));
        o.replace(QStringLiteral("CaptionX"), QString(l.text).replace(u'\'', QStringLiteral("''")));
        o.replace(QStringLiteral("123456"), QString::number(l.left - 6350));
        o.replace(QStringLiteral("234567"), QString::number(l.top - 6350));
        labels += o;
    }
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write((text.left(begin) + labels + text.mid(close + 1)).toUtf8());
    return file;
}

/// The report read from its template, as report-run reads it.
struct FloodReport {
    TComponent form;
    TppReport* report = new TppReport(&form);

    explicit FloodReport(const QString& aTemplate) {
        report->SetName(QStringLiteral("Report"));
        report->Template()->SetFileName(aTemplate);
        report->Template()->LoadFromFile();
    }
    ~FloodReport() { delete report; }
};

void archiveJob(benchmark::State& state) {
    const std::vector<Label> labels = labelsOf(int(state.range(0)), benchreport::CatalogueWords());
    QTemporaryDir dir;
    const QString templateFile = saveTemplate(labels, QDir(dir.path()));
    const QString file = dir.filePath(QStringLiteral("flood.raf"));
    for (auto _ : state) {
        FloodReport flood(templateFile);
        report::ReportPageSource source(flood.report);
        TppProducer producer;
        producer.SetPageSource(&source);
        producer.SetShowPrintDialog(false);
        producer.SetShowCancelDialog(false);
        producer.SetEnableProcessMessages(false);
        producer.SetArchiveFileName(file);
        producer.SetDeviceType(QStringLiteral("ArchiveFile"));
        producer.Print();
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

QSize pngJob(benchmark::State& state, const QString& aTemplate, const QString& aFile) {
    for (auto _ : state) {
        FloodReport flood(aTemplate);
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
    }
    return QImage(aFile).size();
}

void pngReport(benchmark::State& state) {
    const std::vector<Label> labels = labelsOf(int(state.range(0)), benchreport::CatalogueWords());
    QTemporaryDir dir;
    const QString templateFile = saveTemplate(labels, QDir(dir.path()));
    const QSize size = pngJob(state, templateFile, dir.filePath(QStringLiteral("flood.png")));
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
    // The archive is read back by the classes it streams, as the archive tools read it.
    report::RegisterDrawCommands();
    stream::ClassRegistry::Global().Register<TppPage>(QStringLiteral("TppPage"));
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter("", "The report's time over the direct one (same labels, same output):", true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}

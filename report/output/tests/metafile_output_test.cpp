// Metafile pictures (WMF, EMF and EMF+) on the devices: played at the device's own resolution on the screen at
// any zoom, in the page picture (PNG) and on the printer (here a PDF file, where the
// metafile's text stays text).

#include "report/output/printer_device.h"
#include "report/output/producer.h"
#include "report/output/screen_device.h"
#include "report/output/tests/output_fixtures.h"
#include "report/output/tests/recording_device.h"
#include "report/page/page.h"
#include "report/page/printer_list.h"
#include "report/page/units.h"

#include "platform/paint/metafile.h"
#include "platform/paint/picture.h"
#include "platform/paint/tests/wmf_builder.h"
#include "platform/print/testing/fake_catalog.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {

using outputtest::FakeReport;

/// A placeable metafile of 2 by 1 inches: its left half a red square, its right half the
/// words "Harbour Road 12" in black.
QByteArray labelMetafile() {
    paint::testing::WmfBuilder b;
    b.Window(0, 0, 2000, 1000);
    b.Pen(5, 0, 0, 0, 0).Brush(0, 200, 30, 30);
    b.Record(0x041B, {1000, 1000, 0, 0});
    QByteArray font;
    for (int w : {-150, 0, 0, 0, 400}) paint::testing::WmfBuilder::put16(font, w);
    font += QByteArray(8, '\0');
    font += "DejaVu Sans";
    font.append('\0');
    b.Record(0x02FB, {}, font).Select();
    QByteArray text("Harbour Road 12");
    text.append('\0');
    paint::testing::WmfBuilder::put16(text, 500);   // y
    paint::testing::WmfBuilder::put16(text, 1050);  // x
    b.Record(0x0521, {15}, text);
    b.DeleteAll();
    const QRect box(0, 0, 2000, 1000);
    return b.Bytes(&box, 1000);
}

/// The same label as an enhanced metafile of plain records, or of EMF+ records (made by the
/// picture tests' make_emf.py).
QByteArray labelEnhancedMetafile(bool plus) {
    QFile f(QStringLiteral(EMF_TEST_DATA "/") + QLatin1String(plus ? "plus_label.emf" : "label.emf"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

enum Kind { kWmf, kEmf, kEmfPlus };

/// The label, WMF, EMF or EMF+, as an image command at 20 mm, 60 mm, stretched to 80 by 40 mm.
void addMetafile(TppPage& page, int kind) {
    auto picture = paint::Picture::FromData(kind == kWmf ? labelMetafile() : labelEnhancedMetafile(kind == kEmfPlus));
    ASSERT_TRUE(picture.ok()) << picture.error().text.toStdString();
    auto* image = new TppDrawImage;
    image->SetPicture(*picture);
    image->SetStretch(true);
    image->SetLeft(20000);
    image->SetTop(60000);
    image->SetWidth(80000);
    image->SetHeight(40000);
    image->SetPage(&page);
}

class Viewer : public report::ScreenViewer {
public:
    int percentage = 100;
    TppZoomSettingType ZoomSetting() const override { return TppZoomSettingType::zsPercentage; }
    int ZoomPercentage() const override { return percentage; }
    QSize ScrollBoxSize() const override { return {600, 400}; }
    TppPrinterSetup* ReportPrinterSetup() const override { return nullptr; }
    void StatusChanged(const QString&) override {}
    void PageChanged() override {}
    void AreaRedrawn(const QRect&) override {}
};

/// Each test runs with the label as a Windows metafile, as an enhanced one and as one of EMF+
/// records.
class MetafileOutput : public outputtest::OutputFormsTest, public ::testing::WithParamInterface<int> {};

bool isRed(const QColor& c) { return c.red() > 160 && c.green() < 80 && c.blue() < 80; }

TEST_P(MetafileOutput, the_screen_plays_the_metafile_at_every_zoom_and_saves_it_in_the_page_picture) {
    for (int zoom : {100, 250}) {
        SCOPED_TRACE(zoom);
        Viewer viewer;
        viewer.percentage = zoom;
        TppScreenDevice device;
        device.SetViewer(&viewer);
        TppPage page;
        page.SetAbsolutePageNo(1);
        page.SetPageNo(1);
        page.SetFirstPage(true);
        page.SetFinal(true);
        page.PageDef()->SetmmWidth(120000);
        page.PageDef()->SetmmHeight(120000);
        addMetafile(page, GetParam());
        device.ReceivePage(page);
        ASSERT_GT(device.Bitmap().width(), 120 * 96 / 25.4 * zoom / 100);
        const QRect r = device.PageRect();
        const double perMm = 96.0 / 25.4 * zoom / 100.0;
        auto at = [&](double xMm, double yMm) {
            return device.Bitmap().pixelColor(r.left() + int(xMm * perMm), r.top() + int(yMm * perMm));
        };
        EXPECT_TRUE(isRed(at(40, 80)));
        EXPECT_EQ(at(98, 62), QColor(Qt::white));
        // The words are drawn where the metafile puts them: dark pixels in the right half.
        int dark = 0;
        for (double x = 62; x < 98; x += 0.2)
            for (double y = 70; y < 86; y += 0.2) dark += at(x, y).lightness() < 100;
        EXPECT_GT(dark, 20);
        const QString png = FilePath(QStringLiteral("page%1.png").arg(zoom));
        ASSERT_TRUE(device.SavePagePicture(png));
        const QImage saved(png);
        EXPECT_TRUE(isRed(saved.pixelColor(int(40 * perMm), int(80 * perMm))));
    }
}

TEST_P(MetafileOutput, the_printer_plays_the_metafile_so_a_pdf_keeps_its_text) {
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty()) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    const QString pdf = FilePath(QStringLiteral("label.pdf"));
    print::testing::ScopedCatalog scoped(outputtest::pdfPrinter(pdf), report::ResetPrinterList);
    FakeReport report(1);
    const int kind = GetParam();
    report.decorate = [kind](TppPage& page) { addMetafile(page, kind); };
    TppProducer producer;
    producer.SetPageSource(&report);
    producer.SetDeviceType(QStringLiteral("Printer"));
    producer.SetShowPrintDialog(false);
    producer.SetShowCancelDialog(false);
    producer.Print();

    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(300000));
    const QByteArray words = text.readAllStandardOutput();
    EXPECT_TRUE(words.contains("Harbour Road 12")) << words.toStdString();

    QProcess render;
    render.start(pdftoppm, {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                            pdf, FilePath(QStringLiteral("label"))});
    ASSERT_TRUE(render.waitForFinished(300000));
    const QImage page(FilePath(QStringLiteral("label.png")));
    ASSERT_FALSE(page.isNull());
    const double perMm = 96.0 / 25.4;
    EXPECT_TRUE(isRed(page.pixelColor(int(40 * perMm), int(80 * perMm))));
    EXPECT_EQ(page.pixelColor(int(98 * perMm), int(62 * perMm)), QColor(Qt::white));
}

INSTANTIATE_TEST_SUITE_P(WmfAndEmf, MetafileOutput, ::testing::Values(kWmf, kEmf, kEmfPlus),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == kWmf ? "wmf" : info.param == kEmf ? "emf" : "emfplus");
                         });

}  // namespace

// Texts printed by the printer device into a PDF file, read back by pdftotext (words and
// their boxes) and pdftoppm (the pixels): opaque boxes cover what lies under them, a text
// longer than its box ends at the box, aligned texts end where their alignment puts them.

#include "report/output/printer_device.h"
#include "report/output/producer.h"
#include "report/output/tests/output_fixtures.h"
#include "report/page/draw_command.h"
#include "report/page/page.h"
#include "report/page/page_source.h"
#include "report/output/printer.h"
#include "report/page/printer_list.h"
#include "report/page/report_font.h"
#include "testsupport/qt_printers.h"

#include "platform/print/testing/fake_catalog.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

using print::testing::ScopedCatalog;

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

/// One page: a black rectangle half covered by an opaque white text, an opaque yellow text,
/// a text longer than its box, and a right aligned and a centred text (positions in mm).
class TextPage : public report::PageSource {
public:
    TppPrinterSetup* setup = nullptr;
    void GeneratePages(TppPageRequest&, report::PageReceiver& aReceiver) override {
        TppPage page;
        page.SetAbsolutePageNo(1);
        page.SetAbsolutePageCount(1);
        page.SetPageNo(1);
        page.SetPageCount(1);
        page.SetFirstPage(true);
        page.SetLastPage(true);
        page.SetFinal(true);
        page.SetPrinterSetup(setup);
        auto* shape = new TppDrawShape;
        shape->SetShapeType(TShapeType::stRectangle);
        shape->SetBrush({paint::clBlack, paint::TBrushStyle::bsSolid});
        shape->SetPen({paint::clBlack, 1, paint::TPenStyle::psSolid});
        place(*shape, 20, 20, 60, 10);
        shape->SetPage(&page);
        text(page, "apt", 50, 20, 60, paint::clWhite, TAlignment::taLeftJustify);
        text(page, "adduser", 20, 40, 60, paint::clYellow, TAlignment::taLeftJustify);
        text(page, "add and remove users and groups on the system", 20, 60, 30, paint::clWhite, TAlignment::taLeftJustify);
        text(page, "apt-utils", 20, 80, 60, paint::clWhite, TAlignment::taRightJustify);
        text(page, "base-passwd", 20, 100, 60, paint::clWhite, TAlignment::taCenter);
        aReceiver.ReceivePage(page);
    }
    void CancelGeneration() override {}
    void ResetGeneration() override {}

private:
    static void place(TppDrawCommand& c, int left, int top, int width, int height) {
        c.SetLeft(left * 1000);
        c.SetTop(top * 1000);
        c.SetWidth(width * 1000);
        c.SetHeight(height * 1000);
    }
    static void text(TppPage& page, const char* s, int left, int top, int width, paint::TColor color, TAlignment alignment) {
        auto* t = new TppDrawText;
        t->SetText(QString::fromLatin1(s));
        t->SetTransparent(false);
        t->SetColor(color);
        t->SetAlignment(alignment);
        place(*t, left, top, width, 10);
        t->SetPage(&page);
    }
};

class PrintedText : public outputtest::OutputFormsTest {};

TEST_F(PrintedText, opaque_boxes_cover_what_is_under_them_and_texts_stay_in_their_boxes) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils are not installed";
    const QString pdf = FilePath(QStringLiteral("texts.pdf"));
    ScopedCatalog scoped(outputtest::pdfPrinter(pdf), report::ResetPrinterList);
    TextPage source;
    TppProducer producer;
    source.setup = producer.PrinterSetup();
    producer.SetPageSource(&source);
    producer.SetDeviceType(QStringLiteral("Printer"));
    producer.SetShowPrintDialog(false);
    producer.SetShowCancelDialog(false);
    producer.Print();

    // Pixels at 100 dpi: (mm) → pixel.
    const QString stem = FilePath(QStringLiteral("page"));
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, stem});
    const QImage image(stem + QStringLiteral(".png"));
    ASSERT_FALSE(image.isNull());
    const auto at = [&](double xMm, double yMm) { return image.pixelColor(int(xMm / 25.4 * 100), int(yMm / 25.4 * 100)); };
    EXPECT_EQ(at(30, 25), QColor(Qt::black));  // the rectangle left of the white box
    EXPECT_EQ(at(75, 28), QColor(Qt::white));  // the white box over the rectangle, below its text
    EXPECT_EQ(at(70, 49), QColor(Qt::yellow));  // the yellow box, below its text
    EXPECT_EQ(at(60, 49), QColor(Qt::yellow));

    // Nothing of the long text right of its 30 mm box, and ink inside it.
    int inside = 0;
    const int edge = int(std::ceil(50 / 25.4 * 100)) + 1;
    for (int y = int(60 / 25.4 * 100); y < int(70 / 25.4 * 100); ++y) {
        for (int x = int(20 / 25.4 * 100); x < edge - 1; ++x) inside += qGray(image.pixel(x, y)) < 128;
        for (int x = edge; x < image.width(); ++x) ASSERT_GT(qGray(image.pixel(x, y)), 200) << x << "," << y;
    }
    EXPECT_GT(inside, 100);

    // Words where their boxes and alignment put them (points; 20 mm = 56.69 pt, 80 mm =
    // 226.77 pt, a box's centre at 50 mm = 141.73 pt).
    const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    const auto box = [&](const QString& word) {
        const QRegularExpression re(QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">%1</word>")
                                        .arg(QRegularExpression::escape(word)));
        const auto m = re.match(html);
        return m.hasMatch() ? std::pair{m.captured(1).toDouble(), m.captured(2).toDouble()} : std::pair{-1.0, -1.0};
    };
    constexpr double pt = 72 / 25.4;
    EXPECT_NEAR(box(QStringLiteral("adduser")).first, 20 * pt, 0.2);
    EXPECT_NEAR(box(QStringLiteral("apt-utils")).second, 80 * pt, 0.2);
    const auto [left, right] = box(QStringLiteral("base-passwd"));
    EXPECT_NEAR((left + right) / 2, 50 * pt, 0.2);
    EXPECT_NEAR(box(QStringLiteral("add")).first, 20 * pt, 0.2);
    EXPECT_EQ(box(QStringLiteral("system")).first, -1.0);  // wholly past the box: not printed
}

}  // namespace

/*
 * Tests how TppScreenDevice turns report pages into a bitmap, follows a viewer's zoom and moves
 * between pages. The drawing tests build a page in thousandths of a millimetre, hand it straight
 * to ReceivePage and then read Bitmap, PageRect or the rectangles of the commands on
 * DisplayedPage. The navigation tests connect a publisher instead, so that RequestPages and
 * GotoPage cause pages to be generated and delivered. A viewer is set before the first page
 * arrives, because its zoom and box size decide the expected pixels.
 */
#include "report/output/screen_device.h"
#include "report/model/text_layout.h"
#include "testsupport/qt_printers.h"

#include "report/output/producer.h"
#include "report/output/publisher.h"
#include "report/output/tests/output_fixtures.h"
#include "report/output/tests/recording_device.h"
#include "report/page/page.h"
#include "report/page/units.h"
#include "report/model/errors.h"
#include "testsupport/widget_helpers.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QFile>
#include <QPainter>
#include "test_paths.h"

namespace {

using outputtest::FakeReport;

/// A viewer that only says how the page is to be shown and records what it was told.
class FakeViewer : public report::ScreenViewer {
public:
    // The defaults ask for 100 % in a 600 by 400 box, the size behind the numbers of the zoom
    // test. Tests change the fields directly before a page is received.
    TppZoomSettingType zoom = TppZoomSettingType::zs100Percent;
    int percentage = 100;
    QSize box{600, 400};
    // Texts in order of arrival. Tests read last() for the state after a step, which needs at
    // least one entry, and contains() for a message that passed on the way.
    QStringList statuses;
    int pageChanges = 0;
    std::vector<QRect> redrawn;

    TppZoomSettingType ZoomSetting() const override { return zoom; }
    int ZoomPercentage() const override { return percentage; }
    QSize ScrollBoxSize() const override { return box; }
    // No printer setup is offered; the pages built in the drawing tests carry their own paper size
    // in PageDef.
    TppPrinterSetup* ReportPrinterSetup() const override { return nullptr; }
    void StatusChanged(const QString& aText) override { statuses << aText; }
    void PageChanged() override { ++pageChanges; }
    void AreaRedrawn(const QRect& aRect) override { redrawn.push_back(aRect); }
};

class ScreenDevice : public ::testing::Test {
protected:
    void SetUp() override {
        report::InitializeOutputUnit();
        // Fixes the ratio of millimetres to pixels whatever the real screen is: 100 mm is 100 /
        // 25.4 * 96 = 377.95, so 378 pixels. The pixel sizes expected below and the golden picture
        // depend on it.
        report::SetScreenPixelsPerInch(96);
    }
    // The resolution is not a member of the device, so the 96 is taken back here to keep it from
    // reaching tests that run later.
    void TearDown() override { report::SetScreenPixelsPerInch(0); }
};

/// A page of 100 by 60 mm with every kind of draw command.
std::unique_ptr<TppPage> testPage() {
    auto page = std::make_unique<TppPage>();
    // Page 1 of 1 is first, last and final at once. These numbers and flags are in place before
    // UpdatePageCountText is called further down.
    page->SetAbsolutePageNo(1);
    page->SetAbsolutePageCount(1);
    page->SetPageNo(1);
    page->SetPageCount(1);
    page->SetFirstPage(true);
    page->SetLastPage(true);
    page->SetFinal(true);
    page->PageDef()->SetmmWidth(100000);
    page->PageDef()->SetmmHeight(60000);
    // Fills in what the text commands have in common and attaches them to the page. It returns the
    // base type TppDrawText, so a caller that needs the setters of a derived command keeps its own
    // pointer, as is done for var.
    auto text = [&](TppDrawText* t, int left, int top, int width, const QString& s) {
        t->SetLeft(left);
        t->SetTop(top);
        t->SetWidth(width);
        t->SetHeight(5000);
        t->SetText(s);
        t->Font()->SetName(QStringLiteral("Arial"));
        t->Font()->SetSize(10);
        t->Font()->SetColor(paint::clBlack);
        t->SetPage(page.get());
        return t;
    };
    text(new TppDrawText, 5000, 4000, 50000, QStringLiteral("Left text on white"));
    auto* right = text(new TppDrawText, 45000, 10000, 50000, QStringLiteral("Right aligned"));
    right->SetAlignment(TAlignment::taRightJustify);
    right->SetColor(paint::clYellow);
    auto* centred = text(new TppDrawText, 5000, 16000, 90000, QStringLiteral("Centred and transparent"));
    centred->SetAlignment(TAlignment::taCenter);
    centred->SetTransparent(true);
    centred->Font()->SetStyle(paint::TFontStyles{paint::TFontStyle::fsBold});
    auto* memo = text(new TppDrawText, 5000, 22000, 40000, QString());
    memo->SetIsMemo(true);
    memo->SetWordWrap(true);
    // Replaces the 5 mm set by the lambda: 12 mm gives 4 mm to each of the three lines. The lines
    // are passed ready wrapped and the plain text stays empty.
    memo->SetHeight(12000);
    memo->SetWrappedText({QStringLiteral("A memo of"), QStringLiteral("three short"), QStringLiteral("lines")});
    auto* var = new TppDrawVar;
    text(var, 60000, 22000, 35000, QString());
    var->SetVarType(TppVarType::vtPageSetDesc);
    // Comes after SetVarType and after the lambda has attached the command to its page, so both
    // the kind of variable and the page numbers are known by then.
    var->UpdatePageCountText();
    auto* calc = new TppDrawCalc;
    text(calc, 60000, 28000, 35000, QStringLiteral("Total 1,234"));
    auto* shape = new TppDrawShape;
    shape->SetLeft(50000);
    shape->SetTop(36000);
    shape->SetWidth(20000);
    shape->SetHeight(10000);
    shape->SetBrush({paint::clAqua, paint::TBrushStyle::bsSolid});
    shape->SetPage(page.get());
    auto* ellipse = new TppDrawShape;
    ellipse->SetShapeType(TShapeType::stEllipse);
    ellipse->SetLeft(74000);
    ellipse->SetTop(36000);
    ellipse->SetWidth(20000);
    ellipse->SetHeight(10000);
    ellipse->SetBrush({paint::clSilver, paint::TBrushStyle::bsSolid});
    ellipse->SetPage(page.get());
    auto* rounded = new TppDrawShape;
    rounded->SetShapeType(TShapeType::stRoundRect);
    rounded->SetXCornerRound(4000);
    rounded->SetYCornerRound(4000);
    rounded->SetLeft(50000);
    rounded->SetTop(48000);
    rounded->SetWidth(20000);
    rounded->SetHeight(8000);
    rounded->SetBrush({paint::clNone, paint::TBrushStyle::bsClear});
    rounded->SetPage(page.get());
    // Covers the four sides, both line styles and four weights in four lines, rather than all
    // their combinations.
    const struct {
        TppLinePositionType pos;
        TppLineStyleType style;
        float weight;
    } lines[] = {{TppLinePositionType::lpTop, TppLineStyleType::lsSingle, 0},
                 {TppLinePositionType::lpBottom, TppLineStyleType::lsDouble, 1},
                 {TppLinePositionType::lpLeft, TppLineStyleType::lsSingle, 2},
                 {TppLinePositionType::lpRight, TppLineStyleType::lsDouble, 0.5f}};
    int i = 0;
    for (const auto& l : lines) {
        auto* line = new TppDrawLine;
        // The frames are 9 mm wide and start 11 mm apart, at 5, 16, 27 and 38 mm. The last ends at
        // 47 mm, short of the shape at 50 mm, so no line runs into another command.
        line->SetLeft(5000 + i * 11000);
        line->SetTop(38000);
        line->SetWidth(9000);
        line->SetHeight(8000);
        line->SetLinePosition(l.pos);
        line->SetLineStyle(l.style);
        line->SetWeight(l.weight);
        line->SetPen(paint::Pen{paint::clNavy, 1, paint::TPenStyle::psSolid});
        line->SetPage(page.get());
        ++i;
    }
    auto* image = new TppDrawImage;
    // A square picture in a frame of 30 by 10 mm, so that stretching with and without the aspect
    // ratio would look different.
    QImage checks(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) checks.setPixel(x, y, (x + y) % 2 ? qRgb(200, 30, 30) : qRgb(255, 255, 255));
    QByteArray png;
    // The picture is loaded from encoded bytes, so the checks are first written as PNG into
    // memory. The buffer has to be open for writing before save is called.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    checks.save(&buffer, "PNG");
    image->SetPicture(*paint::Picture::FromData(png));
    image->SetStretch(true);
    image->SetMaintainAspectRatio(true);
    image->SetCenter(true);
    image->SetLeft(5000);
    image->SetTop(48000);
    image->SetWidth(30000);
    image->SetHeight(10000);
    image->SetPage(page.get());
    return page;
}

/// Share of pixels whose colour differs by more than a small amount in any channel.
double differingShare(const QImage& a, const QImage& b) {
    // Pictures of different size count as wholly different, which also keeps the loop from reading
    // outside the smaller one.
    if (a.size() != b.size()) return 1;
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // One channel is enough to count the pixel, once, and the limit is exclusive: a
            // difference of 40 still passes, 41 does not. This leaves room for small differences
            // in text smoothing.
            if (std::abs(qRed(p) - qRed(q)) > 40 || std::abs(qGreen(p) - qGreen(q)) > 40 || std::abs(qBlue(p) - qBlue(q)) > 40)
                ++differing;
        }
    return double(differing) / (double(a.width()) * a.height());
}

TEST_F(ScreenDevice, a_page_with_every_draw_command_renders_as_the_golden_picture) {
    // No viewer is set here, so the device works with its own default zoom, which is expected to
    // be 100 %.
    TppScreenDevice device;
    auto page = testPage();
    device.ReceivePage(*page);
    const QImage& bitmap = device.Bitmap();
    // At 100 % and 96 pixels per inch the bitmap is 48 pixels wider and higher than the paper.
    EXPECT_EQ(bitmap.width(), 378 + 48);
    EXPECT_EQ(bitmap.height(), 227 + 48);
    EXPECT_EQ(device.ZoomPercent(), 100);
    QDir().mkpath(QStringLiteral("screenshots"));
    // Written before the comparison, so that the rendered picture is there to look at even when
    // the golden one is missing or differs.
    bitmap.save(QStringLiteral("screenshots/screen_device_page.png"));
    const QImage golden(QStringLiteral(TEST_DATA_DIR "/screen_device_page.png"));
    ASSERT_FALSE(golden.isNull()) << "golden picture missing";
    // The bitmap has 426 * 275 = 117150 pixels, so up to 1171 of them may differ.
    EXPECT_LT(differingShare(bitmap.convertToFormat(QImage::Format_RGB32), golden.convertToFormat(QImage::Format_RGB32)),
              0.01);
}

TEST_F(ScreenDevice, a_saved_page_picture_reads_back_pixel_for_pixel_and_grays_take_one_byte) {
    TppScreenDevice device;
    auto page = testPage();
    device.ReceivePage(*page);
    // Cuts the paper out of the bitmap, without the margin around it. SavePagePicture is expected
    // to write just this part.
    const QImage rendered = device.Bitmap().copy(device.PageRect());
    // Black text smoothed into grays on white; the same with one pixel a shade off gray.
    QImage grays(160, 40, QImage::Format_RGB32);
    grays.fill(Qt::white);
    {
        // The inner block ends the painter before the picture is copied and changed below.
        QPainter painter(&grays);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.drawText(QRect(0, 0, 160, 40), Qt::AlignCenter, QStringLiteral("Kyrkogatan 3, Lund"));
        painter.fillRect(QRect(5, 5, 4, 4), QColor(90, 90, 90));
    }
    QImage almostGray = grays;
    // Writing the pixel detaches the copy, so grays itself stays gray. The blue channel is one
    // step above the others, the smallest difference that makes a pixel not gray.
    almostGray.setPixel(159, 39, qRgb(200, 200, 201));
    const struct {
        const char* what;
        QImage picture;
        // Whether the file is expected to hold one byte per pixel. For the page it is worked out
        // from the picture itself.
        bool storedGray;
    } cases[] = {
        {"the page of every draw command", rendered, rendered.allGray()},
        {"grays only", grays, true},
        {"one pixel not gray", almostGray, false},
    };
    // A folder of this run's own: copies of the test program running at once must not read
    // each other's half-written files.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const auto& c : cases) {
        // The case name becomes part of the file name, as in saved_grays_only.png, so the cases do
        // not overwrite one another.
        const QString file = folder.filePath(QStringLiteral("saved_%1.png").arg(QString::fromLatin1(c.what).replace(u' ', u'_')));
        ASSERT_TRUE(TppScreenDevice::SavePicture(c.picture, file)) << c.what;
        const QImage back(file);
        ASSERT_FALSE(back.isNull()) << c.what;
        // Qt reads an 8 bit gray PNG back as Format_Grayscale8, so the format after loading tells
        // how the file was stored.
        EXPECT_EQ(back.format() == QImage::Format_Grayscale8, c.storedGray) << c.what;
        // Both sides are brought to one format first, since pictures in different formats do not
        // compare equal even when their colours match.
        EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), c.picture.convertToFormat(QImage::Format_RGB32)) << c.what;
    }
    ASSERT_TRUE(device.SavePagePicture(folder.filePath(QStringLiteral("saved_page.png"))));
    EXPECT_EQ(QImage(folder.filePath(QStringLiteral("saved_page.png"))).convertToFormat(QImage::Format_RGB32),
              rendered.convertToFormat(QImage::Format_RGB32));
    // The folder does not exist and must not be silently accepted: the failure has to show in the
    // return value.
    EXPECT_FALSE(TppScreenDevice::SavePicture(grays, QStringLiteral("no such folder/page.png")));
}

TEST_F(ScreenDevice, lines_of_weight_zero_are_one_pixel_and_auto_sized_texts_follow_their_width) {
    TppScreenDevice device;
    TppPage page;
    page.SetAbsolutePageNo(1);
    page.SetFirstPage(true);
    page.SetFinal(true);
    page.PageDef()->SetmmWidth(100000);
    page.PageDef()->SetmmHeight(60000);
    // SetWeight is not called, so the line keeps the weight it was constructed with.
    auto* line = new TppDrawLine;
    line->SetLeft(10000);
    line->SetTop(10000);
    line->SetWidth(20000);
    line->SetHeight(10000);
    line->SetPen(paint::Pen{paint::clBlack, 1, paint::TPenStyle::psSolid});
    line->SetPage(&page);
    auto* left = new TppDrawText;
    // Both texts get the same frame of 60 mm, about 227 pixels, and the same short word. They
    // differ in alignment and height on the page, so the edge that stays put can be compared.
    left->SetAutoSize(true);
    left->SetLeft(10000);
    left->SetTop(30000);
    left->SetWidth(60000);
    left->SetHeight(5000);
    left->SetText(QStringLiteral("short"));
    left->SetPage(&page);
    auto* right = new TppDrawText;
    right->SetAutoSize(true);
    right->SetAlignment(TAlignment::taRightJustify);
    right->SetLeft(10000);
    right->SetTop(40000);
    right->SetWidth(60000);
    right->SetHeight(5000);
    right->SetText(QStringLiteral("short"));
    right->SetPage(&page);
    device.ReceivePage(page);
    const QImage& bitmap = device.Bitmap();
    // Commands are fetched by index in the order in which they were attached: line, left text,
    // right text. Their draw rectangles are in bitmap pixels.
    const QRect r = device.DisplayedPage()->GetDrawCommand(0)->GetDrawRect();
    int dark = 0;
    // Counts dark pixels down the middle column in the top four rows of the line's rectangle. Each
    // comparison adds 0 or 1, so the sum is the thickness.
    for (int y = r.top(); y <= r.top() + 3; ++y) dark += qGray(bitmap.pixel(r.center().x(), y)) < 100;
    EXPECT_EQ(dark, 1);
    const QRect l = device.DisplayedPage()->GetDrawCommand(1)->GetDrawRect();
    const QRect rr = device.DisplayedPage()->GetDrawCommand(2)->GetDrawRect();
    // Far below the 227 pixels of the frame, so the width must have shrunk to the word.
    EXPECT_LT(l.width(), 100);
    EXPECT_GT(rr.left(), l.left() + 100);  // the right-justified one keeps its right edge
    // The frame ends at 10 + 60 = 70 mm, which is 264.6 pixels from the left edge of the paper.
    EXPECT_NEAR(rr.right(), device.PageRect().left() + 264, 2);
}

/// The rows of `r` (widened by `below` rows) with dark pixels, as runs: each run one line of text.
std::vector<std::pair<int, int>> inkRuns(const QImage& bitmap, const QRect& r, int below) {
    std::vector<std::pair<int, int>> runs;
    bool inRun = false;
    // Rows are clipped at the bottom of the bitmap, but columns are not, so the rectangle must lie
    // within its width. Ink in rows 10, 11 and 13 gives the runs {10, 11} and {13, 13}.
    for (int y = r.top(); y <= r.bottom() + below && y < bitmap.height(); ++y) {
        bool ink = false;
        for (int x = r.left(); x <= r.right() && !ink; ++x) ink = qGray(bitmap.pixel(x, y)) < 128;
        if (ink && !inRun) runs.push_back({y, y});
        // A run grows with each row that has ink; back() is valid because the line above has just
        // opened a run if none was open.
        if (ink) runs.back().second = y;
        inRun = ink;
    }
    return runs;
}

TEST_F(ScreenDevice, every_line_a_memo_was_laid_out_with_is_drawn_inside_its_place) {
    // Lines of the licence text, laid out as a memo lays them out: the line pitch of its
    // font and leading, and a rectangle as high as the lines it holds.
    QFile f(QStringLiteral(MODEL_TEST_DATA_DIR "/gpl3_opening.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList lines;
    // Blank lines are left out because they would leave no ink to count. The cut at 40 characters
    // keeps the lines short for the memo's 120 mm.
    for (const QString& l : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
        if (!l.trimmed().isEmpty()) lines << l.trimmed().left(40);
    lines = lines.mid(0, 24);
    ASSERT_EQ(lines.size(), 24);
    for (int zoom : {100, 150}) {
        SCOPED_TRACE(zoom);
        auto* memo = new TppDrawText;
        memo->Font()->SetName(QStringLiteral("Arial"));
        memo->Font()->SetSize(10);
        memo->SetIsMemo(true);
        memo->SetWordWrap(true);
        memo->SetTransparent(true);
        memo->SetLeading(1000);
        int lineHeight = 0;
        // The line pitch comes back through lineHeight and the return value is not used. Font and
        // leading must be set before, as both are passed in; the zero start value lets the next
        // check notice a pitch that was never filled in.
        ppGetLinesPerHeight(*memo->Font(), memo->Leading(), 100000, lineHeight, nullptr);
        ASSERT_GT(lineHeight, 0);
        memo->SetLineHeight(lineHeight);
        memo->SetLeft(10000);
        memo->SetTop(10000);
        memo->SetWidth(120000);
        memo->SetHeight(int(lines.size()) * lineHeight);
        memo->SetWrappedText(lines);
        memo->SetText(lines.join(QLatin1Char('\n')));
        TppPage page;
        page.SetAbsolutePageNo(1);
        page.SetFirstPage(true);
        page.SetFinal(true);
        page.PageDef()->SetmmWidth(150000);
        page.PageDef()->SetmmHeight(200000);
        memo->SetPage(&page);
        FakeViewer viewer;
        viewer.zoom = TppZoomSettingType::zsPercentage;
        viewer.percentage = zoom;
        TppScreenDevice device;
        device.SetViewer(&viewer);
        device.ReceivePage(page);
        const QRect r = device.DisplayedPage()->GetDrawCommand(0)->GetDrawRect();
        // Looks a quarter of the height below the rectangle as well. For 24 lines that is room for
        // six more, so lines drawn too low are still found and can fail the last check.
        const auto runs = inkRuns(device.Bitmap(), r, r.height() / 4);
        // A missing line, or two lines whose ink touches, changes the number of runs. The test
        // stops here on a mismatch, so runs.back() is not called on an empty list.
        ASSERT_EQ(runs.size(), lines.size()) << "lines drawn";
        // The last line ends inside the memo's place, not below it.
        EXPECT_LE(runs.back().second, r.bottom() + 1);
    }
}

// One zoom setting with the sizes it must lead to: bitmap includes the margin around the paper,
// pageRect is the paper alone.
struct ZoomCase {
    const char* what;
    TppZoomSettingType zoom;
    int percentage;
    QSize bitmap;
    QSize pageRect;
};

TEST_F(ScreenDevice, the_bitmap_and_page_follow_the_zoom) {
    // An A4 page is 794 by 1123 screen pixels at 100 %; the scroll box is 600 by 400.
    static const ZoomCase cases[] = {
        {"100 %", TppZoomSettingType::zs100Percent, 100, {842, 1171}, {794, 1123}},
        {"whole page", TppZoomSettingType::zsWholePage, 100, {600, 400}, {266, 376}},
        {"page width", TppZoomSettingType::zsPageWidth, 100, {586, 819}, {562, 795}},
        {"50 %", TppZoomSettingType::zsPercentage, 50, {600, 610}, {397, 562}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeViewer viewer;
        viewer.zoom = c.zoom;
        viewer.percentage = c.percentage;
        TppScreenDevice device;
        device.SetViewer(&viewer);
        TppPage page;
        page.SetAbsolutePageNo(1);
        page.SetFirstPage(true);
        page.SetFinal(true);
        page.PageDef()->SetmmWidth(210000);
        page.PageDef()->SetmmHeight(297000);
        device.ReceivePage(page);
        EXPECT_EQ(device.Bitmap().size(), c.bitmap);
        EXPECT_EQ(device.PageRect().size(), c.pageRect);
        EXPECT_EQ(viewer.pageChanges, 1);
    }
}

TEST_F(ScreenDevice, a_page_too_large_to_draw_is_refused_with_its_size_before_its_picture_is_made) {
    // A page a kilometre tall (10^9 mm-thousandths) would need a picture of gigabytes; one
    // shown whole or at a fraction of its width is small and is drawn.
    struct Case {
        const char* what;
        TppZoomSettingType zoom;
        int percentage;
        int mmWidth, mmHeight;
        bool refused;
    };
    // The two A0 cases enclose the limit: about 14 million pixels at 100 % must be drawn, about
    // 229 million at 400 % must not. At page width the kilometre page is 562 pixels wide but still
    // some 2.7 million high.
    static const Case cases[] = {
        {"1 km tall at 100 %", TppZoomSettingType::zs100Percent, 100, 210000, 1000000000, true},
        {"1 km wide at 100 %", TppZoomSettingType::zs100Percent, 100, 1000000000, 297000, true},
        {"1 km tall at page width", TppZoomSettingType::zsPageWidth, 100, 210000, 1000000000, true},
        {"A0 at 400 %", TppZoomSettingType::zsPercentage, 400, 841000, 1189000, true},
        {"A0 at 100 %", TppZoomSettingType::zs100Percent, 100, 841000, 1189000, false},
        {"1 km tall, whole page", TppZoomSettingType::zsWholePage, 100, 210000, 1000000000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeViewer viewer;
        viewer.zoom = c.zoom;
        viewer.percentage = c.percentage;
        TppScreenDevice device;
        device.SetViewer(&viewer);
        TppPage page;
        page.SetAbsolutePageNo(1);
        page.SetFirstPage(true);
        page.SetFinal(true);
        page.PageDef()->SetmmWidth(c.mmWidth);
        page.PageDef()->SetmmHeight(c.mmHeight);
        if (!c.refused) {
            device.ReceivePage(page);
            EXPECT_FALSE(device.Bitmap().isNull());
            continue;
        }
        try {
            device.ReceivePage(page);
            ADD_FAILURE() << "the page was drawn";
        } catch (const EPrintError& e) {
            // The size is given in millimetres with one decimal, so the first case reads "A page
            // of 210.0 x 1000000.0 mm". Only the beginning is compared; more text may follow.
            const QString size = QStringLiteral("A page of %1 x %2 mm is too large to draw")
                                     .arg(QString::number(c.mmWidth / 1000.0, 'f', 1), QString::number(c.mmHeight / 1000.0, 'f', 1));
            EXPECT_TRUE(e.Message().startsWith(size)) << e.Message().toStdString();
        }
        // The product is taken in 64 bits, as the size of a kilometre page would overflow an int.
        // Up to one pixel is allowed, so an empty bitmap passes too.
        EXPECT_LE(qint64(device.Bitmap().width()) * device.Bitmap().height(), 1);  // none was made
    }
}

TEST_F(ScreenDevice, navigation_asks_the_publisher_for_the_pages_it_shows) {
    FakeReport report(12);
    TppPublisher publisher;
    // Closes the circle: the device asks the publisher, this handler generates the requested
    // pages, and they go back through the same publisher. It holds references to report and
    // publisher, which are declared before the device and so outlive it.
    publisher.OnPageRequest = [&](TppPublisher*, TppPageRequest* r) { report.GeneratePages(*r, publisher); };
    FakeViewer viewer;
    TppScreenDevice device;
    device.SetViewer(&viewer);
    device.SetPublisher(&publisher);
    device.RequestPages();
    EXPECT_EQ(device.GetAbsolutePageNo(), 1);
    // The total is not part of the text until the end of the report has been reached; compare
    // "Page 12 of 12" below.
    EXPECT_EQ(viewer.statuses.last(), "Page 1");
    device.GotoPage(7);
    EXPECT_EQ(device.GetAbsolutePageNo(), 7);
    EXPECT_EQ(viewer.statuses.last(), "Page 7");
    // Asking for the page already on display must not generate anything again, so the counter has
    // to stay where it is.
    const int generations = report.generations;
    device.GotoPage(7);
    EXPECT_EQ(report.generations, generations);
    device.FirstPage();
    EXPECT_EQ(device.GetAbsolutePageNo(), 1);
    device.LastPage();
    EXPECT_EQ(device.GetAbsolutePageNo(), 12);
    EXPECT_EQ(viewer.statuses.last(), "Page 12 of 12");
    // Page 5 was never asked for. Its message comes from passing it on the way to a later page, so
    // the whole list is searched.
    EXPECT_TRUE(viewer.statuses.contains("Calculating page 5 for report Package list"));
}

using ScreenDeviceOnAReport = outputtest::PackagePagesReport;

// A page past the end is answered by the engine with the last page, whether the page count is
// still unknown (the pages are counted on the way) or known; the pages around it follow.
TEST_F(ScreenDeviceOnAReport, a_page_beyond_the_end_shows_the_last_page_and_navigation_goes_on_from_it) {
    FakeViewer viewer;
    TppScreenDevice device;
    device.SetViewer(&viewer);
    device.SetPublisher(producer->Publisher());
    device.RequestPages();
    ASSERT_EQ(device.GetAbsolutePageNo(), 1);
    EXPECT_EQ(viewer.statuses.last(), "Page 1");

    // The last package in the report's order is on the last page.
    const QStringList packages = packagesInOrder();
    // True if a text command on the displayed page holds exactly this text. With no page the loop
    // does not start, and commands of other kinds are skipped because qobject_cast gives null for
    // them.
    auto shows = [&](const QString& aText) {
        const TppPage* page = device.DisplayedPage();
        for (int i = 0; page && i < page->GetDrawCommandCount(); ++i)
            if (auto* t = qobject_cast<TppDrawText*>(page->GetDrawCommand(i)); t && t->Text() == aText) return true;
        return false;
    };

    device.GotoPage(40);
    const int last = device.GetAbsolutePageNo();
    // The bounds make sure that page 40 really lay past the end and that last - 1 is a valid page
    // to go to.
    ASSERT_GT(last, 10);
    ASSERT_LT(last, 40);
    EXPECT_TRUE(device.DisplayedPage()->LastPage());
    EXPECT_TRUE(shows(packages.last()));
    EXPECT_EQ(viewer.statuses.last(), QStringLiteral("Page %1 of %1").arg(last));

    device.GotoPage(last - 1);
    EXPECT_EQ(device.GetAbsolutePageNo(), last - 1);
    // The package is on the last page alone, so this shows that the content changed along with the
    // page number.
    EXPECT_FALSE(shows(packages.last()));
    // The count is known now: the page past the end is the same last page.
    device.GotoPage(99999);
    EXPECT_EQ(device.GetAbsolutePageNo(), last);
    EXPECT_TRUE(shows(packages.last()));
    EXPECT_EQ(viewer.statuses.last(), QStringLiteral("Page %1 of %1").arg(last));
    // The publisher comes from the fixture's producer, not from this test, so the device is
    // detached before it goes out of scope.
    device.SetPublisher(nullptr);
}

TEST_F(ScreenDevice, a_page_that_is_not_final_is_shown_and_replaced_by_the_final_one) {
    TppScreenDevice device;
    TppPage first;
    first.SetAbsolutePageNo(1);
    first.SetFirstPage(true);
    first.SetFinal(false);
    first.PageDef()->SetmmWidth(100000);
    first.PageDef()->SetmmHeight(60000);
    auto* text = new TppDrawText;
    text->SetText(QStringLiteral("first pass"));
    text->SetPage(&first);
    device.ReceivePage(first);
    EXPECT_EQ(qobject_cast<TppDrawText*>(device.DisplayedPage()->GetDrawCommand(0))->Text(), "first pass");
    // The same page object, still with absolute number 1, is delivered a second time with new text
    // and marked final. The device must not treat it as a page it already has.
    text->SetText(QStringLiteral("final"));
    first.SetFinal(true);
    device.ReceivePage(first);
    EXPECT_EQ(qobject_cast<TppDrawText*>(device.DisplayedPage()->GetDrawCommand(0))->Text(), "final");
}

}  // namespace

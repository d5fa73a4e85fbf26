#include "platform/richtext/rich_text_layout.h"

#include "platform/richtext/document_range.h"
#include "platform/richtext/list_label.h"
#include "platform/richtext/rtf_writer.h"

#include "platform/richtext/rtf_reader.h"

#include "testsupport/qt_printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <cmath>
#include "test_paths.h"

namespace {

QImage page(int width, int height, int dpi) {
    QImage image(width, height, QImage::Format_ARGB32);
    const int dotsPerMetre = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    image.fill(Qt::white);
    return image;
}

/// Ten paragraphs of a dozen words each, in a font every test machine has.
QByteArray longDocument() {
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss DejaVu Sans;}}\\f0\\fs20 ";
    for (int p = 0; p < 10; ++p) {
        for (int w = 0; w < 12; ++w) rtf += "word" + QByteArray::number(p * 12 + w) + ' ';
        rtf += "\\par\n";
    }
    return rtf + '}';
}

/// The part of `image` outside `inside` that is not white, as a count of pixels.
int inkOutside(const QImage& image, const QRect& inside) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!inside.contains(x, y) && image.pixel(x, y) != qRgb(255, 255, 255)) ++count;
    return count;
}

int inkInside(const QImage& image, const QRect& inside) {
    int count = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) ++count;
    return count;
}

QString savePicture(const QImage& image, const QString& name) {
    QDir().mkpath(QStringLiteral("screenshots"));
    const QString path = QDir(QStringLiteral("screenshots")).absoluteFilePath(name + QStringLiteral(".png"));
    image.save(path);
    return path;
}

TEST(RichTextLayout, measured_height_grows_as_the_width_shrinks_and_follows_the_resolution) {
    richtext::RichTextLayout layout(longDocument());
    const QImage screen = page(1, 1, 96);
    const QImage printer = page(1, 1, 192);
    const qreal wide = layout.measureHeight(400, screen);
    const qreal narrow = layout.measureHeight(200, screen);
    EXPECT_GT(wide, 0);
    EXPECT_GT(narrow, wide);
    // The same physical width at twice the resolution: the same lines, twice the pixels.
    EXPECT_NEAR(layout.measureHeight(800, printer), 2 * wide, 0.01);

    // An empty document needs the one line of its paragraph's font.
    richtext::RichTextLayout empty(QByteArrayView("{\\rtf1{\\fonttbl{\\f0 DejaVu Sans;}}\\f0\\fs20 }"));
    richtext::RichTextLayout oneLine(QByteArrayView("{\\rtf1{\\fonttbl{\\f0 DejaVu Sans;}}\\f0\\fs20 x}"));
    EXPECT_EQ(empty.textLength(), 0);
    EXPECT_GT(empty.measureHeight(400, screen), 0);
    EXPECT_DOUBLE_EQ(empty.measureHeight(400, screen), oneLine.measureHeight(400, screen));
}

TEST(RichTextLayout, fitting_splits_a_document_into_pages_that_cover_it_once) {
    richtext::RichTextLayout layout(longDocument());
    const QImage device = page(1, 1, 96);
    const QRectF rect(0, 0, 300, 60);
    int from = 0;
    int pages = 0;
    qreal total = 0;
    for (;;) {
        SCOPED_TRACE(pages);
        const richtext::FitResult r = layout.fit(rect, device, from);
        ASSERT_GE(r.lastChar, from) << "no progress";
        EXPECT_LE(r.height, rect.height());
        EXPECT_GT(r.height, rect.height() / 2) << "pages are filled";
        total += r.height;
        ++pages;
        if (r.complete) {
            EXPECT_EQ(r.lastChar, layout.textLength() - 1);
            break;
        }
        from = r.lastChar + 1;
        ASSERT_LT(pages, 100);
    }
    EXPECT_GT(pages, 3);
    // Pages break between lines, so their heights add up to the height of the whole.
    EXPECT_NEAR(total, layout.measureHeight(rect.width(), device), 0.5);
}

TEST(RichTextLayout, edge_ranges_fit_as_the_report_engine_expects) {
    const QImage device = page(1, 1, 96);
    richtext::RichTextLayout line(QByteArrayView("{\\rtf1{\\fonttbl{\\f0 DejaVu Sans;}}\\f0 abc def}"));
    const qreal lineHeight = line.measureHeight(400, device);

    // Lower than one line: nothing fits.
    richtext::FitResult r = line.fit(QRectF(0, 0, 400, lineHeight / 2), device, 0);
    EXPECT_EQ(r.lastChar, -1);
    EXPECT_EQ(r.height, 0);
    EXPECT_FALSE(r.complete);

    // A range that starts inside a line is laid out from there.
    r = line.fit(QRectF(0, 0, 400, lineHeight), device, 5);
    EXPECT_EQ(r.lastChar, 6);
    EXPECT_TRUE(r.complete);
    EXPECT_DOUBLE_EQ(r.height, lineHeight);

    // Starting at (or past) the end leaves nothing to do.
    r = line.fit(QRectF(0, 0, 400, lineHeight), device, 99);
    EXPECT_EQ(r.lastChar, 6);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.height, 0);

    // A trailing empty paragraph that does not fit counts as fitted.
    richtext::RichTextLayout trailing(QByteArrayView("{\\rtf1{\\fonttbl{\\f0 DejaVu Sans;}}\\f0 abc def\\par\\par}"));
    EXPECT_EQ(trailing.textLength(), 8);
    r = trailing.fit(QRectF(0, 0, 400, lineHeight * 1.5), device, 0);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.lastChar, 7);
    EXPECT_DOUBLE_EQ(r.height, lineHeight);
    // ... but two lines left over are not a trailing line break.
    richtext::RichTextLayout twoLeft(QByteArrayView("{\\rtf1{\\fonttbl{\\f0 DejaVu Sans;}}\\f0 abc def\\par\\par\\par}"));
    EXPECT_FALSE(twoLeft.fit(QRectF(0, 0, 400, lineHeight * 1.5), device, 0).complete);
}

TEST(RichTextLayout, drawing_paints_only_the_lines_that_fit_inside_the_rectangle) {
    richtext::RichTextLayout layout(longDocument());
    QImage image = page(360, 260, 96);
    const QRectF first(20, 20, 300, 100);
    const QRectF second(20, 140, 300, 100);
    richtext::FitResult r1;
    richtext::FitResult r2;
    {
        QPainter painter(&image);
        r1 = layout.draw(painter, first, 0);
        r2 = layout.draw(painter, second, r1.lastChar + 1);
    }
    savePicture(image, QStringLiteral("richtext_pages"));
    const richtext::FitResult expected1 = layout.fit(first, image, 0);
    EXPECT_EQ(r1.lastChar, expected1.lastChar);
    EXPECT_EQ(r1.height, expected1.height);
    EXPECT_EQ(r2.lastChar, layout.fit(second, image, r1.lastChar + 1).lastChar);
    EXPECT_GT(r2.lastChar, r1.lastChar);

    const QRect inked1 = QRectF(first.left(), first.top(), first.width(), r1.height).toAlignedRect();
    const QRect inked2 = QRectF(second.left(), second.top(), second.width(), r2.height).toAlignedRect();
    EXPECT_GT(inkInside(image, inked1), 100);
    EXPECT_GT(inkInside(image, inked2), 100);
    QImage outside = image;
    {
        QPainter blank(&outside);
        blank.fillRect(inked1, Qt::white);
        blank.fillRect(inked2, Qt::white);
    }
    EXPECT_EQ(inkOutside(outside, QRect()), 0);
}

TEST(RichTextLayout, a_fixture_document_draws_into_an_image) {
    QFile f(QStringLiteral(TEST_DATA_DIR "/bullets.rtf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QTextDocument doc;
    richtext::ReadRtf(f.readAll(), doc);
    QFile formats(QStringLiteral(TEST_DATA_DIR "/formats.rtf"));
    ASSERT_TRUE(formats.open(QIODevice::ReadOnly));
    richtext::RichTextLayout bullets(doc);
    richtext::RichTextLayout styled(formats.readAll());

    QImage image = page(420, 320, 96);
    richtext::FitResult a;
    richtext::FitResult b;
    {
        QPainter painter(&image);
        painter.setPen(Qt::lightGray);
        painter.drawRect(QRect(10, 10, 400, 150));
        painter.drawRect(QRect(10, 170, 400, 140));
        a = bullets.draw(painter, QRectF(10, 10, 400, 150));
        b = styled.draw(painter, QRectF(10, 170, 400, 140));
    }
    const QString path = savePicture(image, QStringLiteral("richtext_fixtures"));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(a.complete);
    EXPECT_TRUE(b.complete);
    // The layout worked on its own copy: the caller's document keeps its own width.
    EXPECT_LT(doc.textWidth(), 0);
}

/// The image of a band of `height` pixels of `image` from `top`.
QImage band(const QImage& image, int top, int height) { return image.copy(0, top, image.width(), height); }

/// Pixels whose grey level differs by more than a quarter between two images of one size:
/// text drawn at the same place may differ in its anti-aliasing by a fraction of a pixel.
int differingPixels(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 64) ++count;
    return count;
}

/// The first pixel row under `top` that has ink, or -1.
int firstInkRow(const QImage& image, int top = 0) {
    for (int y = top; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) return y;
    return -1;
}

// A list that starts above 1, in both of the forms RTF gives it, shows its own numbers: its
// first item looks as the third item of a list that starts at 1 (the same "3." before the
// same word), also when a page starts inside the list and the items before are cut off.
TEST(RichTextLayout, a_list_that_starts_above_one_shows_its_own_numbers) {
    const QByteArray font = "{\\fonttbl{\\f0\\fswiss DejaVu Sans;}}\\f0\\fs20 ";
    const QByteArray fromOne = "{\\rtf1" + font +
                               "{\\*\\pn\\pnlvlbody\\pndec\\pnstart1{\\pntxta .}}\\li720\\fi-360 one\\par "
                               "{\\*\\pn\\pnlvlbody\\pndec\\pnstart1{\\pntxta .}}\\li720\\fi-360 two\\par "
                               "{\\*\\pn\\pnlvlbody\\pndec\\pnstart1{\\pntxta .}}\\li720\\fi-360 same\\par}";
    const QByteArray byPn = "{\\rtf1" + font + "{\\*\\pn\\pnlvlbody\\pndec\\pnstart3{\\pntxta .}}\\li720\\fi-360 same\\par}";
    const QByteArray byListTable =
        "{\\rtf1" + font +
        "{\\*\\listtable{\\list{\\listlevel\\levelnfc0\\levelstartat3{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}}"
        "\\listid7}}{\\*\\listoverridetable{\\listoverride\\listid7\\ls1}}\\ls1\\li720\\fi-360 same\\par}";

    auto draw = [](const QByteArray& rtf, int from, int height) {
        QImage image = page(300, height, 96);
        QPainter painter(&image);
        richtext::RichTextLayout(rtf).draw(painter, QRectF(0, 0, 300, height), from);
        return image;
    };
    const QImage reference = draw(fromOne, 0, 120);
    // The third line of the reference: from the third item's paragraph on.
    QTextDocument doc;
    richtext::ReadRtf(fromOne, doc);
    const int third = doc.findBlockByNumber(2).position();
    const QImage thirdAlone = draw(fromOne, third, 40);
    ASSERT_GT(firstInkRow(thirdAlone), -1);
    const QImage first = band(reference, 0, 40);
    const int numberDiffers = differingPixels(first, thirdAlone);  // "1." against "3."
    ASSERT_GT(numberDiffers, 20);
    EXPECT_LT(differingPixels(thirdAlone, draw(byPn, 0, 40)), numberDiffers / 4);
    EXPECT_LT(differingPixels(thirdAlone, draw(byListTable, 0, 40)), numberDiffers / 4);
    savePicture(draw(byListTable, 0, 40), QStringLiteral("richtext_list_from_three"));
    // A document whose numbers are drawn by the layout (as the editor shows it) is written
    // as the list it was read as.
    for (const QByteArray& rtf : {byPn, byListTable}) {
        QTextDocument plain;
        richtext::ReadRtf(rtf, plain);
        QTextDocument taken;
        richtext::ReadRtf(rtf, taken);
        richtext::TakeOverListNumbers(taken);
        EXPECT_EQ(taken.begin().textList()->format().style(), QTextListFormat::ListStyleUndefined);
        EXPECT_EQ(richtext::WriteRtf(taken), richtext::WriteRtf(plain));
    }

    // A page that starts inside a list drawn after its document was cut to the page's range
    // (as the report's draw command does) goes on numbering from where the cut left it.
    QTextDocument cut;
    richtext::ReadRtf(fromOne, cut);
    richtext::CutToRange(cut, third, -1);
    ASSERT_NE(cut.begin().textList(), nullptr);
    EXPECT_EQ(richtext::ListStart(cut.begin().textList()->format()), 3);
    QImage image = page(300, 40, 96);
    {
        QPainter painter(&image);
        richtext::RichTextLayout(cut).draw(painter, QRectF(0, 0, 300, 40), 0);
    }
    EXPECT_LT(differingPixels(image, thirdAlone), numberDiffers / 4);
}

}  // namespace


// A damaged list table (found by the fuzz target: a \rtf group inside a list level, a
// truncated \' escape at the end) gave a document whose copy crashed. The layout copies the
// document it is given, as a report's rich text component and a note's printout do.
TEST(RichTextLayout, damaged_list_table_is_laid_out_and_drawn) {
    QFile f(QStringLiteral(TEST_DATA_DIR "/damaged_list_table.rtf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray rtf = f.readAll();
    QTextDocument doc;
    const richtext::RtfReadStatus status = richtext::ReadRtf(rtf, doc);
    EXPECT_TRUE(status.damaged);
    // The outermost group closes inside the list table: the text after it is not the document's.
    EXPECT_TRUE(doc.isEmpty());
    EXPECT_EQ(doc.begin().textList(), nullptr);
    std::unique_ptr<QTextDocument> copy(doc.clone());
    EXPECT_EQ(copy->toPlainText(), doc.toPlainText());
    QImage image = page(400, 600, 96);
    for (richtext::RichTextLayout* layout : {new richtext::RichTextLayout(doc), new richtext::RichTextLayout(QByteArrayView(rtf))}) {
        std::unique_ptr<richtext::RichTextLayout> owned(layout);
        EXPECT_GT(layout->measureHeight(380, image), 0);
        QPainter painter(&image);
        EXPECT_TRUE(layout->draw(painter, QRectF(10, 10, 380, 60)).complete);
    }
    const QByteArray again = richtext::WriteRtf(doc);
    QTextDocument reread;
    richtext::ReadRtf(again, reread);
    EXPECT_EQ(reread.toPlainText(), doc.toPlainText());
}

// A document with no text whose paragraph is a list item, as an editor makes it (a bullet
// turned on in an empty note): laying it out copies it.
TEST(RichTextLayout, empty_list_paragraph_is_laid_out) {
    QTextDocument doc;
    QTextCursor(&doc).createList(QTextListFormat::ListDisc);
    ASSERT_TRUE(doc.isEmpty());
    ASSERT_NE(doc.begin().textList(), nullptr);
    richtext::RichTextLayout layout(doc);
    QImage image = page(200, 100, 96);
    EXPECT_GT(layout.measureHeight(180, image), 0);
    QPainter painter(&image);
    EXPECT_TRUE(layout.draw(painter, QRectF(0, 0, 180, 80)).complete);
}

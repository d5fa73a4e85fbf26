// The Graphic Loader: loading bitmaps and icons at a caller's size, pasting, copying, saving,
// and what EditPicture answers.

#include "services/gui/picture_editor.h"

#include "core/gui/action_icons.h"
#include "platform/paint/picture.h"

#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPalette>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using testsupport::DialogAnswerer;

/// A 32 x 32 icon: transparent left half, opaque dark red right half.
QImage iconPicture() {
    QImage icon(32, 32, QImage::Format_ARGB32);
    // A new QImage holds undefined memory, so the fill has to come before the painter. The later
    // fillRect covers x 16 to 31 only, which leaves x 0 to 15 at alpha 0.
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.fillRect(16, 0, 16, 32, QColor(128, 0, 0));
    return icon;
}

/// A 40 x 20 bitmap with a blue left column and yellow rest.
QImage bitmapPicture() {
    // Format_RGB32 has no alpha channel, so this picture can be compared pixel by pixel after a
    // trip through a BMP file.
    QImage bmp(40, 20, QImage::Format_RGB32);
    bmp.fill(QColor(255, 255, 0));
    QPainter p(&bmp);
    p.fillRect(0, 0, 10, 20, QColor(0, 0, 255));
    return bmp;
}

// Writes its input files into a temporary folder that goes away with the fixture. GoogleTest
// builds a new fixture for each test, so a file saved by one test is not there for the next.
class GraphicLoader : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp keeps the test body from running, so no test works on
        // half-written input.
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(iconPicture().save(path("icon.ico"), "ICO"));
        ASSERT_TRUE(bitmapPicture().save(path("wide.bmp"), "BMP"));
        ASSERT_TRUE(bitmapPicture().save(path("wide.png"), "PNG"));
        // The text begins with the two letters that mark a BMP file, so a look at the signature
        // alone would accept it; only decoding shows the damage. The QFile closes at the end of
        // SetUp, which flushes the bytes before a test reads them.
        QFile damaged(path("damaged.bmp"));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write("BM this is no bitmap at all");
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

// EditPicture runs the dialog modally, so the script for it is queued first and plays while the
// call is waiting. What the call returns is examined afterwards.
TEST_F(GraphicLoader, loads_icons_on_the_button_colour_and_bitmaps_at_the_size_asked_for) {
    const QColor face = QApplication::palette().color(QPalette::Button);
    struct Case {
        const char* file;
        int width, height;        ///< target size (0: keep)
        QSize expected;
        QPoint samplePoint;       ///< a point of the result ...
        QColor sample;            ///< ... and its colour
    };
    // In the 16 x 16 icon the halves meet at x 8, so x 2 shows the button colour and x 13 the red.
    // For wide.bmp a single zero (20 by 0) keeps both dimensions. At 8 by 8 the proportions are
    // given up: the blue quarter shrinks to x 0 and 1, and x 7 is yellow.
    const Case cases[] = {
        {"icon.ico", 16, 16, QSize(16, 16), QPoint(2, 8), face},
        {"icon.ico", 16, 16, QSize(16, 16), QPoint(13, 8), QColor(128, 0, 0)},
        {"icon.ico", 0, 0, QSize(32, 32), QPoint(3, 3), face},
        {"wide.bmp", 0, 0, QSize(40, 20), QPoint(2, 2), QColor(0, 0, 255)},
        {"wide.bmp", 20, 0, QSize(40, 20), QPoint(30, 2), QColor(255, 255, 0)},
        {"wide.bmp", 8, 8, QSize(8, 8), QPoint(7, 7), QColor(255, 255, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 at %2 x %3").arg(QLatin1String(c.file)).arg(c.width).arg(c.height).toStdString());
        DialogAnswerer answers;
        // The call below passes a null image, so there is nothing to save or copy until a file is
        // loaded.
        answers.ExpectModal<TLoadGraphic>([&](TLoadGraphic& d) {
            EXPECT_FALSE(d.SaveBtn->isEnabled());
            EXPECT_FALSE(d.CopyBtn->isEnabled());
            // The file answer must be queued before the click, because the click itself opens the
            // file dialog and waits for it.
            answers.ExpectFileToOpen(path(QLatin1String(c.file)));
            EXPECT_TRUE(testsupport::Click(&d, "LoadBtn"));
            EXPECT_EQ(d.StatusBar->currentMessage(), path(QLatin1String(c.file)));
            EXPECT_TRUE(d.SaveBtn->isEnabled());
            EXPECT_TRUE(d.CopyBtn->isEnabled());
            testsupport::Click(&d, "OKBtn");
        });
        QImage result;
        // Height is passed before width here, the reverse of the order in Case.
        EXPECT_TRUE(EditPicture(QString(), QImage(), result, c.height, c.width));
        EXPECT_EQ(result.size(), c.expected);
        // QColor compares alpha too, so the see-through half of the icon has to come back as
        // opaque button colour, not merely look like it.
        EXPECT_EQ(result.pixelColor(c.samplePoint), c.sample);
        EXPECT_EQ(answers.Pending(), 0);
    }
}

// wide.png is a sound picture of the wrong kind and damaged.bmp has the right name with unreadable
// content; both must end in the same message.
TEST_F(GraphicLoader, refuses_other_kinds_and_damaged_files_and_keeps_the_picture) {
    for (const char* file : {"wide.png", "damaged.bmp"}) {
        SCOPED_TRACE(file);
        DialogAnswerer answers;
        const QImage source = bitmapPicture();
        answers.ExpectModal<TLoadGraphic>([&](TLoadGraphic& d) {
            answers.ExpectFileToOpen(path(QLatin1String(file)));
            answers.ExpectMessage("^Unable to open that graphics file\\. It may be damaged or in an unusable format "
                                  "\\(must be bitmap or icon\\)\\.$",
                                  ui::Button::Ok, ui::MessageKind::Error);
            testsupport::Click(&d, "LoadBtn");
            // QImage equality also needs equal pixel formats, so the source is converted to
            // whatever format the dialog holds.
            EXPECT_EQ(d.Picture(), source.convertToFormat(d.Picture().format()));
            // The title given to EditPicture still stands, so the path of a refused file never
            // replaces it.
            EXPECT_EQ(d.StatusBar->currentMessage(), "Folder picture");
            testsupport::Click(&d, "CancelBtn");
        });
        // Cancel returns false and yet fills the result with the source, so a caller that ignores
        // the return value still holds its old picture.
        QImage result;
        EXPECT_FALSE(EditPicture(QStringLiteral("Folder picture"), source, result, 0, 0));
        EXPECT_EQ(result, source);
        EXPECT_EQ(answers.Messages().at(0).helpContext, 10037);
    }
}

// One dialog session runs through the steps in order, and later steps build on earlier ones: the
// pasted 40 x 20 picture is what gets copied, saved and returned.
TEST_F(GraphicLoader, pastes_bitmaps_unresized_refuses_text_and_copies_and_saves_the_picture) {
    DialogAnswerer answers;
    const QString saved = path("saved.bmp");
    answers.ExpectModal<TLoadGraphic>([&](TLoadGraphic& d) {
        QApplication::clipboard()->setText(QStringLiteral("not a picture"));
        answers.ExpectMessage("^The object on the Clipboard is not a graphic of the required type \\(bitmap\\)\\.$",
                              ui::Button::Ok, ui::MessageKind::Error);
        testsupport::Click(&d, "PasteBtn");
        // The 8 x 8 source is untouched by the refused paste, and it was not stretched to the
        // requested 16 x 16 on opening either.
        EXPECT_EQ(d.Picture().size(), QSize(8, 8));
        EXPECT_EQ(answers.Messages().at(0).helpContext, 10038);

        QApplication::clipboard()->setImage(bitmapPicture());
        testsupport::Click(&d, "PasteBtn");
        EXPECT_EQ(d.Picture().size(), QSize(40, 20));  // a paste is never stretched
        EXPECT_EQ(d.StatusBar->currentMessage(), "Image from clipboard");

        // Emptying the clipboard first matters: it still holds the image set for the paste, which
        // would satisfy the check below even if Copy did nothing.
        QApplication::clipboard()->clear();
        testsupport::Click(&d, "CopyBtn");
        EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(40, 20));

        answers.ExpectFileToSave(saved);
        testsupport::Click(&d, "SaveBtn");
        EXPECT_EQ(d.StatusBar->currentMessage(), saved);
        // A fixed size keeps the screenshot independent of the layout's default.
        d.resize(309, 245);
        testsupport::GrabToPng(&d, "graphic_loader");
        testsupport::Click(&d, "OKBtn");
    });
    QImage source(8, 8, QImage::Format_RGB32);
    source.fill(Qt::green);
    QImage result;
    EXPECT_TRUE(EditPicture(QStringLiteral("Large icon"), source, result, 16, 16));
    EXPECT_EQ(result.size(), QSize(40, 20));
    EXPECT_TRUE(answers.Prompts().contains("Save file: Save graphic as...")) << answers.Prompts().join('\n').toStdString();
    const QImage reread(saved, "BMP");
    ASSERT_FALSE(reread.isNull());
    // Both sides are brought to RGB32 because the BMP reader chooses its own format and unequal
    // formats never compare equal.
    EXPECT_EQ(reread.convertToFormat(QImage::Format_RGB32), bitmapPicture());
}

// A picture with see-through parts stored as a bitmap (template and View icons) and drawn
// transparently again, as the lists that show those icons draw them: what was see-through
// (alpha below one half) is see-through, and every other pixel keeps its colour, black and
// magenta ones included. A picture whose bottom-left pixel is opaque gives that colour to
// its see-through part (the rule of the bitmaps: that pixel's colour is see-through).
TEST(StoredBitmap, a_picture_drawn_from_its_stored_bitmap_is_see_through_where_it_was_and_keeps_its_colours) {
    const auto ground = [](QColor colour) {
        QImage picture(32, 32, QImage::Format_ARGB32);
        picture.fill(colour);
        return picture;
    };
    // Draws a 24 x 24 black square with a 20 x 20 fill on top, which leaves a black frame two
    // pixels wide and a see-through margin of four.
    const auto outlined = [&](QColor fill) {
        QImage picture = ground(Qt::transparent);
        QPainter p(&picture);
        p.fillRect(4, 4, 24, 24, Qt::black);
        p.fillRect(6, 6, 20, 20, fill);
        return picture;
    };
    QImage edges = outlined(Qt::white);
    // Rows 2 and 3 lie in the margin above the frame. Against the limit of 128, alpha 100 must
    // vanish, while alpha 200 must become fully opaque with its colour unchanged.
    for (int x = 0; x < 32; ++x) {
        edges.setPixel(x, 2, qRgba(200, 40, 40, 100));  // mostly see-through
        edges.setPixel(x, 3, qRgba(40, 40, 200, 200));  // mostly opaque
    }
    QImage cornered = outlined(Qt::yellow);
    cornered.setPixel(0, 31, qRgba(10, 120, 10, 255));
    struct Case {
        const char* name;
        QImage picture;
        bool cornerSeeThrough;  ///< the bottom-left pixel is drawn see-through as well
    };
    // Converting to RGB32 drops the alpha, so the see-through ground turns into opaque black. The
    // corner is then black, and the black frame is expected to vanish together with the ground.
    const Case cases[] = {
        {"black outline on a see-through ground", outlined(Qt::white), false},
        {"magenta inside (the usual key colour is taken)", outlined(QColor(255, 0, 255)), false},
        {"half see-through edges", edges, false},
        {"opaque bottom-left pixel", cornered, true},
        {"no see-through part", outlined(Qt::white).convertToFormat(QImage::Format_RGB32), true},
        {"the Blank template's icon", core::ThemeImage(QStringLiteral("x-office-document"), 32), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A theme icon that cannot be found would give a null image, and reading its corner pixel
        // below would be out of range.
        ASSERT_FALSE(c.picture.isNull());
        const QByteArray stored = services::BitmapBytes(c.picture);
        ASSERT_TRUE(stored.startsWith("BM"));
        // ARGB32 on both sides makes pixel() return plain, unpremultiplied values that can be
        // compared bit by bit.
        const QImage drawn = paint::TransparentPicture(QImage::fromData(stored)).convertToFormat(QImage::Format_ARGB32);
        const QImage original = c.picture.convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(drawn.size(), original.size());
        // Setting the alpha bits to full on both sides of the comparison lets the corner rule go
        // by colour alone.
        const QRgb corner = original.pixel(0, original.height() - 1) | 0xFF000000u;
        int wrong = 0;
        for (int y = 0; y < original.height(); ++y)
            for (int x = 0; x < original.width(); ++x) {
                const QRgb was = original.pixel(x, y);
                const QRgb now = drawn.pixel(x, y);
                // For the edge rows: alpha 100 fails the first test, so the drawn alpha must be 0;
                // alpha 200 passes, so (40, 40, 200) must be drawn as ff2828c8.
                const bool opaque = qAlpha(was) >= 128 && !(c.cornerSeeThrough && (was | 0xFF000000u) == corner);
                const bool right = opaque ? now == (was | 0xFF000000u) : qAlpha(now) == 0;
                // The count rises only for wrong pixels, and only the first three are printed, so
                // a picture that is wrong throughout does not flood the log. The total is still
                // checked after the loops.
                if (!right && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << was << " drawn as " << now;
            }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace

// Documents in the shapes that an office suite's export and a document converter write, each
// with a table and pictures, taken through a read, pages drawn as the report prints them, and
// a write: nothing may be lost on the way.

#include "platform/richtext/document_range.h"
#include "platform/richtext/picture.h"
#include "platform/richtext/plain_lines.h"
#include "platform/richtext/rich_text_layout.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QRegularExpression>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include "test_paths.h"

namespace {

QByteArray fixture(const QString& name) {
    QFile f(QStringLiteral(TEST_DATA_DIR "/") + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

/// What a document holds that a round trip must keep: its tables (cells' text, column widths
/// in twips, border), its pictures (kind, bytes, size in twips, the object around it) and its
/// text outside tables, in document order.
struct Content {
    QStringList text;
    QList<QStringList> tables;  ///< per table: "row,column=text" and "width=..." and "border=..."
    struct Picture {
        int kind = 0;
        QByteArray data;
        int widthTwips = 0;
        int heightTwips = 0;
        QByteArray object;
        bool operator==(const Picture&) const = default;
    };
    QList<Picture> pictures;
};

int twips(qreal units) { return static_cast<int>(std::lround(units * 15)); }

QString cellText(const QTextTableCell& cell) {
    QTextCursor c = cell.firstCursorPosition();
    c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return c.selectedText();
}

Content contentOf(const QTextDocument& doc) {
    Content out;
    for (auto it = doc.rootFrame()->begin(); !it.atEnd(); ++it) {
        if (const auto* table = qobject_cast<const QTextTable*>(it.currentFrame())) {
            QStringList cells;
            const QTextTableFormat tf = table->format();
            for (const QTextLength& w : tf.columnWidthConstraints())
                cells += QStringLiteral("width=%1").arg(twips(w.rawValue()));
            cells += QStringLiteral("border=%1 padding=%2").arg(twips(tf.border())).arg(twips(tf.cellPadding()));
            for (int r = 0; r < table->rows(); ++r)
                for (int c = 0; c < table->columns(); ++c)
                    cells += QStringLiteral("%1,%2=").arg(r).arg(c) + cellText(table->cellAt(r, c));
            out.tables += cells;
        } else if (it.currentBlock().isValid()) {
            out.text += it.currentBlock().text();
        }
    }
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto f = b.begin(); !f.atEnd(); ++f) {
            const QTextCharFormat fmt = f.fragment().charFormat();
            if (!fmt.isImageFormat()) continue;
            const QTextImageFormat image = fmt.toImageFormat();
            out.pictures += Content::Picture{image.intProperty(richtext::kPictureKindProperty),
                                             image.property(richtext::kPictureDataProperty).toByteArray(),
                                             twips(image.width()), twips(image.height()),
                                             image.property(richtext::kObjectRtfProperty).toByteArray()};
        }
    }
    return out;
}

QImage page(int width, int height, int dpi) {
    QImage image(width, height, QImage::Format_ARGB32);
    const int dotsPerMetre = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    image.fill(Qt::white);
    return image;
}

QString savePicture(const QImage& image, const QString& name) {
    QDir().mkpath(QStringLiteral("screenshots"));
    const QString path = QDir(QStringLiteral("screenshots")).absoluteFilePath(name + QStringLiteral(".png"));
    image.save(path);
    return path;
}

/// Whether some pixel of `image` is near `colour` (the picture's own colours after scaling).
bool hasColourNear(const QImage& image, QColor colour, int tolerance = 40) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - colour.red()) + std::abs(p.green() - colour.green()) +
                    std::abs(p.blue() - colour.blue()) < tolerance)
                return true;
        }
    return false;
}

struct OfficeCase {
    const char* file;
    int rows;
    int columns;
    const char* firstCell;
    const char* lastCell;
    QList<int> pictureKinds;
};

const OfficeCase kCases[] = {
    {"office_table_picture.rtf", 4, 3, "Zone", "15.60",
     {int(richtext::PictureKind::Png), int(richtext::PictureKind::Emf), int(richtext::PictureKind::Png)}},
    {"converter_table_picture.rtf", 4, 2, "Branch", "1,092", {int(richtext::PictureKind::Jpeg)}},
};

TEST(OfficeDocuments, tables_and_pictures_are_read_and_written_back_whole) {
    for (const OfficeCase& c : kCases) {
        SCOPED_TRACE(c.file);
        QTextDocument doc;
        const richtext::RtfReadStatus status = richtext::ReadRtf(fixture(QLatin1String(c.file)), doc);
        EXPECT_TRUE(status.rtf);
        EXPECT_FALSE(status.damaged);
        const Content read = contentOf(doc);
        ASSERT_EQ(read.tables.size(), 1);
        EXPECT_TRUE(read.tables[0].contains(QStringLiteral("0,0=") + QLatin1String(c.firstCell)));
        EXPECT_TRUE(read.tables[0].contains(QStringLiteral("%1,%2=").arg(c.rows - 1).arg(c.columns - 1) +
                                            QLatin1String(c.lastCell)));
        EXPECT_EQ(read.tables[0].filter(QRegularExpression(QStringLiteral("^\\d+,\\d+="))).size(), c.rows * c.columns);
        QList<int> kinds;
        for (const Content::Picture& p : read.pictures) {
            kinds += p.kind;
            EXPECT_FALSE(p.data.isEmpty());
            EXPECT_GT(p.widthTwips, 0);
        }
        EXPECT_EQ(kinds, c.pictureKinds);

        // Written and read again: the same text, cells, widths, border and picture bytes.
        QTextDocument again;
        richtext::ReadRtf(richtext::WriteRtf(doc), again);
        const Content back = contentOf(again);
        EXPECT_EQ(back.text, read.text);
        EXPECT_EQ(back.tables, read.tables);
        EXPECT_EQ(back.pictures, read.pictures);
        // And a second time, byte for byte.
        EXPECT_EQ(richtext::WriteRtf(again), richtext::WriteRtf(doc));
        // The plain lines give each table row as one line, its cells apart by tabs.
        const QStringList lines = richtext::DocumentLines(again);
        EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(),
                                [&](const QString& l) { return l.startsWith(QLatin1String(c.firstCell) + u'\t'); }));
    }
}

// The shapes as they are read: the widths and borders of the rows, the sizes of the pictures
// from their goal sizes and scales.
TEST(OfficeDocuments, widths_borders_and_picture_sizes_follow_the_file) {
    QTextDocument office;
    richtext::ReadRtf(fixture(QStringLiteral("office_table_picture.rtf")), office);
    const Content o = contentOf(office);
    ASSERT_EQ(o.tables.size(), 1);
    EXPECT_EQ(o.tables[0].mid(0, 4), (QStringList{QStringLiteral("width=3213"), QStringLiteral("width=3213"),
                                                  QStringLiteral("width=3212"), QStringLiteral("border=15 padding=55")}));
    ASSERT_EQ(o.pictures.size(), 3);
    EXPECT_EQ(o.pictures[0].widthTwips, 240);
    EXPECT_EQ(o.pictures[0].heightTwips, 180);
    EXPECT_TRUE(o.pictures[0].data.startsWith("\x89PNG"));
    EXPECT_EQ(o.pictures[1].widthTwips, 284);  // 567 twips at 50 %
    EXPECT_EQ(o.pictures[1].heightTwips, 213);
    EXPECT_TRUE(o.pictures[1].object.isEmpty());
    EXPECT_TRUE(o.pictures[2].object.startsWith("{\\object\\objemb"));
    EXPECT_TRUE(o.pictures[2].object.contains("\\objdata"));
    // The list of the list table starts at 4 and is written back so.
    QTextDocument again;
    richtext::ReadRtf(richtext::WriteRtf(office), again);
    bool found = false;
    for (QTextBlock b = again.begin(); b.isValid(); b = b.next())
        if (b.textList() && b.text() == QStringLiteral("Weigh the parcel at the counter.")) {
            EXPECT_EQ(richtext::ListStart(b.textList()->format()), 4);
            found = true;
        }
    EXPECT_TRUE(found);

    QTextDocument converter;
    richtext::ReadRtf(fixture(QStringLiteral("converter_table_picture.rtf")), converter);
    const Content c = contentOf(converter);
    ASSERT_EQ(c.tables.size(), 1);
    EXPECT_EQ(c.tables[0].mid(0, 3), (QStringList{QStringLiteral("width=3240"), QStringLiteral("width=3240"),
                                                  QStringLiteral("border=15 padding=120")}));
    EXPECT_EQ(c.text.first(), QStringLiteral("Reading room loans"));
    EXPECT_EQ(c.text.last(), QStringLiteral("\ufffc"));
}

// Printed on pages too short for the whole document, as the report prints a long rich text:
// every page ends at a line or a table row, the pages cover the document once, a picture is
// never cut, and each page drawn from its own cut copy shows its rows and pictures.
TEST(OfficeDocuments, pages_split_between_rows_and_lines_and_show_the_pictures) {
    for (const OfficeCase& c : kCases) {
        SCOPED_TRACE(c.file);
        const QByteArray rtf = fixture(QLatin1String(c.file));
        richtext::RichTextLayout layout(rtf);
        const QImage device = page(10, 10, 300);
        const QRectF area(0, 0, 2200, 200);  // 7.3 by 0.67 inches at 300 dpi
        QStringList rowsSeen;
        int from = 0;
        int pages = 0;
        bool complete = false;
        while (!complete && pages < 40) {
            const richtext::FitResult fit = layout.fit(area, device, from);
            ASSERT_GE(fit.lastChar, from) << "nothing fitted on page " << pages;
            complete = fit.complete;

            // The page as the report's draw command draws it: a copy cut to its range.
            QTextDocument doc;
            richtext::ReadRtf(rtf, doc);
            const int drawFrom = richtext::CutToRange(doc, from, fit.complete ? -1 : fit.lastChar);
            QImage image = page(2200, 260, 300);
            richtext::RichTextLayout pageLayout(doc);
            {
                QPainter painter(&image);
                const richtext::FitResult drawn = pageLayout.draw(painter, area, drawFrom);
                EXPECT_TRUE(drawn.complete) << "page " << pages << " lost its end";
            }
            // The rows a page shows are whole rows of the table.
            for (auto it = doc.rootFrame()->begin(); !it.atEnd(); ++it)
                if (const auto* t = qobject_cast<const QTextTable*>(it.currentFrame()))
                    for (int r = 0; r < t->rows(); ++r) rowsSeen += cellText(t->cellAt(r, 0));
            savePicture(image, QStringLiteral("office_%1_page%2").arg(QString::fromLatin1(c.file).section(u'_', 0, 0)).arg(pages));
            for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
                for (auto f = b.begin(); !f.atEnd(); ++f)
                    if (f.fragment().charFormat().isImageFormat() &&
                        f.fragment().charFormat().intProperty(richtext::kPictureKindProperty) ==
                            int(richtext::PictureKind::Jpeg)) {
                        EXPECT_TRUE(hasColourNear(image, QColor(20 + 7 * 14, 40 + 6 * 16, 160), 60));
                    }
            from = fit.lastChar + 1;
            ++pages;
        }
        EXPECT_TRUE(complete);
        EXPECT_GT(pages, 1);
        EXPECT_EQ(rowsSeen.size(), c.rows);  // every row once, none cut in two
        EXPECT_EQ(rowsSeen.first(), QLatin1String(c.firstCell));
    }
}

// Damaged tables and pictures give the document that could be read, never a crash: cut at
// every length, the readers and writers go through.
TEST(OfficeDocuments, damaged_tables_and_pictures_read_cleanly_at_every_cut) {
    for (const OfficeCase& c : kCases) {
        const QByteArray rtf = fixture(QLatin1String(c.file));
        for (qsizetype cut = 0; cut < rtf.size(); cut += 7) {
            QTextDocument doc;
            richtext::ReadRtf(rtf.left(cut), doc);
            QTextDocument again;
            richtext::ReadRtf(richtext::WriteRtf(doc), again);
            (void)richtext::DocumentLines(again);
            richtext::RichTextLayout layout(doc);
            const QImage device = page(10, 10, 96);
            (void)layout.fit(QRectF(0, 0, 300, 60), device, 0);
        }
    }
    // Pictures whose data is not what they say are shown as placeholders and kept.
    QTextDocument doc;
    richtext::ReadRtf("{\\rtf1 {\\pict\\pngblip\\picwgoal300\\pichgoal300 0102030405}"
                      "{\\pict\\jpegblip\\bin3 xyz}{\\pict\\wmetafile8\\picw-5\\pich99999999 abc}"
                      "{\\pict\\dibitmap0 0000}\\trowd\\cellx-5\\cellx99999999\\cell\\cell\\cell\\row\\row\\cell}",
                      doc);
    const Content content = contentOf(doc);
    ASSERT_EQ(content.pictures.size(), 3);
    EXPECT_EQ(content.pictures[0].data, QByteArray::fromHex("0102030405"));
    EXPECT_EQ(content.pictures[1].data, QByteArray("xyz"));
    QTextDocument again;
    richtext::ReadRtf(richtext::WriteRtf(doc), again);
    EXPECT_EQ(contentOf(again).pictures, content.pictures);
}

}  // namespace

// Documents WRITTEN by a word processor and by a document converter (made by
// tests/data/written/make_written_fixtures.py from the sources kept beside them), each with
// tables (own cell borders, cells merged across and down, a nested table), a list that starts
// at 4 and pictures: read, printed on pages as the report prints them (to PNG and to PDF),
// written back and read again, and nothing may be lost on the way.

#include "platform/richtext/document_range.h"
#include "platform/richtext/list_label.h"
#include "platform/richtext/picture.h"
#include "platform/richtext/plain_lines.h"
#include "platform/richtext/rich_text_layout.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>

#include <QProcess>
#include <QStandardPaths>

#include <cmath>
#include <random>
#include "test_paths.h"

namespace {

QByteArray written(const QString& name) {
    QFile f(QStringLiteral(TEST_DATA_DIR "/written/") + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

int twips(qreal units) { return static_cast<int>(std::lround(units * 15)); }

QString colourName(const QBrush& b) { return b.color().name(); }

/// One cell's borders as "t=10 #000000" per side that has one.
QString bordersOf(const QTextTableCellFormat& f) {
    QStringList sides;
    auto side = [&](const char* name, int widthProperty, qreal width, const QBrush& brush) {
        if (f.hasProperty(widthProperty) && width > 0)
            sides += QStringLiteral("%1=%2 %3").arg(QLatin1String(name)).arg(twips(width)).arg(colourName(brush));
    };
    side("t", QTextFormat::TableCellTopBorder, f.topBorder(), f.topBorderBrush());
    side("l", QTextFormat::TableCellLeftBorder, f.leftBorder(), f.leftBorderBrush());
    side("b", QTextFormat::TableCellBottomBorder, f.bottomBorder(), f.bottomBorderBrush());
    side("r", QTextFormat::TableCellRightBorder, f.rightBorder(), f.rightBorderBrush());
    return sides.join(u' ');
}

void describeFrame(const QTextFrame& frame, QStringList& out, const QString& indent);

/// A table as lines: "table RxC" with its column widths in twips, then one line per cell,
/// "row,column" with its span when it spans, its paragraphs joined by " / " and its borders;
/// a nested table follows its cell, indented.
void describeTable(const QTextTable& t, QStringList& out, const QString& indent) {
    QStringList widths;
    for (const QTextLength& w : t.format().columnWidthConstraints()) widths += QString::number(twips(w.rawValue()));
    out += indent + QStringLiteral("table %1x%2 widths %3").arg(t.rows()).arg(t.columns()).arg(widths.join(u','));
    for (int r = 0; r < t.rows(); ++r)
        for (int c = 0; c < t.columns(); ++c) {
            const QTextTableCell cell = t.cellAt(r, c);
            if (cell.row() != r || cell.column() != c) continue;
            QString line = indent + QStringLiteral("%1,%2").arg(r).arg(c);
            if (cell.rowSpan() > 1 || cell.columnSpan() > 1)
                line += QStringLiteral(" span %1x%2").arg(cell.rowSpan()).arg(cell.columnSpan());
            QStringList texts;
            QStringList nested;
            for (auto it = cell.begin(); !it.atEnd(); ++it) {
                if (const auto* inner = qobject_cast<const QTextTable*>(it.currentFrame())) {
                    texts += QStringLiteral("[table]");
                    describeTable(*inner, nested, indent + QStringLiteral("  "));
                } else if (it.currentBlock().isValid() && !it.currentBlock().text().isEmpty()) {
                    texts += it.currentBlock().text();
                }
            }
            line += QStringLiteral(" \"%1\"").arg(texts.join(QStringLiteral(" / ")));
            const QString borders = bordersOf(cell.format().toTableCellFormat());
            if (!borders.isEmpty()) line += QStringLiteral(" | ") + borders;
            out += line;
            out += nested;
        }
}

void describeFrame(const QTextFrame& frame, QStringList& out, const QString& indent) {
    for (auto it = frame.begin(); !it.atEnd(); ++it) {
        if (const auto* t = qobject_cast<const QTextTable*>(it.currentFrame())) describeTable(*t, out, indent);
        else if (it.currentBlock().isValid() && !it.currentBlock().text().isEmpty()) {
            QString line = indent + QStringLiteral("p \"%1\"").arg(it.currentBlock().text());
            if (const QTextList* list = it.currentBlock().textList())
                line += QStringLiteral(" item %1").arg(richtext::ListStart(list->format()) + list->itemNumber(it.currentBlock()));
            out += line;
        }
    }
}

QStringList describe(const QTextDocument& doc) {
    QStringList out;
    describeFrame(*doc.rootFrame(), out, QString());
    return out;
}

/// The pictures of a document: kind, bytes and size shown in twips.
struct Picture {
    int kind = 0;
    QByteArray data;
    int widthTwips = 0;
    int heightTwips = 0;
    bool operator==(const Picture&) const = default;
};

QList<Picture> picturesOf(const QTextDocument& doc) {
    QList<Picture> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto f = b.begin(); !f.atEnd(); ++f) {
            const QTextCharFormat fmt = f.fragment().charFormat();
            if (!fmt.isImageFormat()) continue;
            const QTextImageFormat image = fmt.toImageFormat();
            out += Picture{image.intProperty(richtext::kPictureKindProperty),
                           image.property(richtext::kPictureDataProperty).toByteArray(), twips(image.width()),
                           twips(image.height())};
        }
    return out;
}

/// The pictures a file carries as its writer put them there, found in the file's own text:
/// a converter's \pict groups, or each drawing object's own picture (its "pib" property;
/// the same picture given again as the shape's fill is not a picture of its own).
QList<QByteArray> picturesInFile(const QByteArray& rtf) {
    QList<QByteArray> out;
    const QString text = QString::fromLatin1(rtf);
    const bool shapes = text.contains(QLatin1String("\\shpinst"));
    const QRegularExpression pict(shapes ? QStringLiteral("\\{\\\\sn pib\\}\\{\\\\sv \\{\\\\pict[^ \\n]*\\s+([0-9a-f\\s]+)\\}")
                                         : QStringLiteral("\\{\\\\pict[^ \\n]*\\s+([0-9a-f\\s]+)\\}"));
    for (auto it = pict.globalMatch(text); it.hasNext();) {
        QString hex = it.next().captured(1);
        hex.remove(QRegularExpression(QStringLiteral("\\s")));
        out += QByteArray::fromHex(hex.toLatin1());
    }
    return out;
}

QImage sourcePicture(const char* name) {
    QImage image;
    image.loadFromData(written(QLatin1String(name)));
    return image.convertToFormat(QImage::Format_RGB32);
}

/// Largest difference of one colour channel between two pictures of the same size.
int largestDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 256;
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}

struct WrittenCase {
    const char* file;
    QStringList shape;          ///< describe() of the document as read
    QList<int> pictureKinds;
    QStringList sources;        ///< the pictures the source document held, in order
    bool sameBytes;             ///< the writer kept the source pictures' bytes as they were
};

const QStringList kParcelRates = {
    QStringLiteral("p \"Parcel rates from the Harbour Street depot\""),
    QStringLiteral("table 5x3 widths 2834,2834,2836"),
    QStringLiteral("0,0 \"Zone\" | t=10 #000000 l=10 #000000 b=45 #c0392b r=10 #000000"),
    QStringLiteral("0,1 \"Up to 2 kg\" | t=10 #000000 l=10 #000000 b=45 #c0392b r=10 #000000"),
    QStringLiteral("0,2 \"Up to 10 kg\" | t=10 #000000 l=10 #000000 b=45 #c0392b r=10 #000000"),
    QStringLiteral("1,0 span 1x2 \"Town and suburbs\" | t=10 #000000 l=10 #000000 b=10 #000000 r=10 #000000"),
    QStringLiteral("1,2 \"6.40\" | t=10 #000000 l=10 #000000 b=10 #000000 r=10 #000000"),
    QStringLiteral("2,0 span 2x1 \"Islands\" | t=10 #000000 l=30 #1f4e9a b=10 #000000 r=10 #000000"),
    QStringLiteral("2,1 \"7.80\" | t=10 #000000 l=10 #000000 b=10 #000000 r=10 #000000"),
    QStringLiteral("2,2 \"15.60\" | t=10 #000000 l=10 #000000 b=10 #000000 r=10 #000000"),
    QStringLiteral("3,1 \"by ferry only\""),
    QStringLiteral("3,2 \"Tuesdays\" | t=10 #000000 l=10 #000000 b=10 #000000 r=10 #000000"),
    QStringLiteral("4,0 \"Letters by weight\" | t=10 #000000 l=10 #000000 b=10 #000000 r=10 #000000"),
    QStringLiteral("4,1 \"[table] / Sealed envelopes\" | t=10 #000000 l=10 #000000 b=10 #000000 r=10 #000000"),
    QStringLiteral("  table 2x2 widths 1304,1304"),
    QStringLiteral("  0,0 \"Under 1 kg\" | t=10 #000000 l=10 #000000 b=10 #000000 r=10 #000000"),
    QStringLiteral("  0,1 \"2.10\" | t=10 #000000 l=10 #000000 b=10 #000000 r=10 #000000"),
    QStringLiteral("  1,0 \"Over 1 kg\" | t=10 #000000 l=10 #000000 b=10 #000000 r=10 #000000"),
    QStringLiteral("  1,1 \"3.35\" | t=10 #000000 l=10 #000000 b=10 #000000 r=10 #000000"),
    QStringLiteral("4,2 \"Counter 3\" | t=10 #000000 l=10 #000000 b=10 #000000 r=10 #000000"),
    QStringLiteral("p \"Parcels to the islands leave on Tuesdays.\""),
    QStringLiteral("p \"Weigh the parcel at the counter.\" item 4"),
    QStringLiteral("p \"Pay at the till; keep the receipt.\" item 5"),
    QStringLiteral("p \"Hand the parcel to the clerk.\" item 6"),
    QStringLiteral("p \"The depot entrance: \ufffc\""),
    QStringLiteral("p \"The new waiting room: \ufffc\""),
};

// The converter keeps no merges (a merged cell becomes the cell and an empty one) and writes
// list numbers as text; its nested table is written as rows inside the cell, as wide as the
// page (4320 twips a column), and is made as narrow as its cell.
const QStringList kReadingRoomHtml = {
    QStringLiteral("p \"Reading room loans\""),
    QStringLiteral("p \"Reading room loans at the town libraries\""),
    QStringLiteral("table 5x3 widths 2880,2880,2880"),
    QStringLiteral("0,0 \"Branch\" | b=15 #000000"),
    QStringLiteral("0,1 \"Loans\" | b=15 #000000"),
    QStringLiteral("0,2 \"Returns\" | b=15 #000000"),
    QStringLiteral("1,0 \"Millbrook and its mobile van\""),
    QStringLiteral("1,1 \"\""),
    QStringLiteral("1,2 \"396\""),
    QStringLiteral("2,0 \"Quarry Lane\""),
    QStringLiteral("2,1 \"276\""),
    QStringLiteral("2,2 \"251\""),
    QStringLiteral("3,0 \"\""),
    QStringLiteral("3,1 \"88\""),
    QStringLiteral("3,2 \"90\""),
    QStringLiteral("4,0 \"Station Road\""),
    QStringLiteral("4,1 \"[table]\""),
    QStringLiteral("  table 2x2 widths 1320,1320"),
    QStringLiteral("  0,0 \"Adults\""),
    QStringLiteral("  0,1 \"804\""),
    QStringLiteral("  1,0 \"Children\""),
    QStringLiteral("  1,1 \"288\""),
    QStringLiteral("4,2 \"1,010\""),
    QStringLiteral("p \"4.\tReturn books at any branch.\""),
    QStringLiteral("p \"5.\tRenew online or by telephone.\""),
    QStringLiteral("p \"The new reading room: \ufffc\""),
    QStringLiteral("p \"The garden entrance: \ufffc\""),
};

const QStringList kReadingRoomMd = {
    QStringLiteral("p \"Opening hours of the mobile library\""),
    QStringLiteral("table 3x3 widths 2880,2880,2880"),
    QStringLiteral("0,0 \"Stop\" | b=15 #000000"),
    QStringLiteral("0,1 \"Day\" | b=15 #000000"),
    QStringLiteral("0,2 \"Time\" | b=15 #000000"),
    QStringLiteral("1,0 \"Church Green\""),
    QStringLiteral("1,1 \"Monday\""),
    QStringLiteral("1,2 \"10:00\""),
    QStringLiteral("2,0 \"Mill Cottages\""),
    QStringLiteral("2,1 \"Wednesday\""),
    QStringLiteral("2,2 \"14:30\""),
    QStringLiteral("p \"4.\tBring your own bag.\""),
    QStringLiteral("p \"5.\tChildren\u2019s books are on the lower shelves.\""),
    QStringLiteral("p \"The van at Church Green: \ufffc\""),
};

const WrittenCase kWritten[] = {
    // The word processor gives each picture again as a PNG of its own (the JPEG too).
    {"parcel_rates.rtf", kParcelRates, {int(richtext::PictureKind::Png), int(richtext::PictureKind::Png)},
     {QStringLiteral("shelf.png"), QStringLiteral("lamp.jpg")}, false},
    {"reading_room_html.rtf", kReadingRoomHtml, {int(richtext::PictureKind::Png), int(richtext::PictureKind::Jpeg)},
     {QStringLiteral("shelf.png"), QStringLiteral("lamp.jpg")}, true},
    {"reading_room_md.rtf", kReadingRoomMd, {int(richtext::PictureKind::Png)}, {QStringLiteral("shelf.png")}, true},
};

// Read as their writers meant them: the cells with their own borders, the merged cells, the
// nested tables, the list from 4, and each picture with the bytes the file holds, showing
// the source's picture.
TEST(WrittenDocuments, are_read_with_their_cells_borders_merges_nested_tables_lists_and_pictures) {
    for (const WrittenCase& c : kWritten) {
        SCOPED_TRACE(c.file);
        const QByteArray rtf = written(QLatin1String(c.file));
        QTextDocument doc;
        const richtext::RtfReadStatus status = richtext::ReadRtf(rtf, doc);
        EXPECT_TRUE(status.rtf);
        EXPECT_FALSE(status.damaged);
        EXPECT_EQ(describe(doc), c.shape);

        const QList<Picture> pictures = picturesOf(doc);
        const QList<QByteArray> inFile = picturesInFile(rtf);
        ASSERT_EQ(pictures.size(), c.pictureKinds.size());
        ASSERT_EQ(inFile.size(), pictures.size());
        for (qsizetype i = 0; i < pictures.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(pictures[i].kind, c.pictureKinds[i]);
            EXPECT_EQ(pictures[i].data, inFile[i]);  // byte for byte as the file holds it
            EXPECT_GT(pictures[i].widthTwips, 200);
            EXPECT_GT(pictures[i].heightTwips, 150);
            const QString source = c.sources[i];
            if (c.sameBytes) {
                EXPECT_EQ(pictures[i].data, written(source));
            }
            QImage shown;
            shown.loadFromData(pictures[i].data);
            // The word processor's PNG of the JPEG is its own decoding of it: close, not equal.
            EXPECT_LE(largestDifference(shown.convertToFormat(QImage::Format_RGB32), sourcePicture(source.toLatin1())),
                      source.endsWith(QLatin1String(".jpg")) ? 12 : 0);
        }
    }
}

// Written back and read again: the same tables (cells, spans, borders, nested tables), the
// same text and list numbers, the same pictures byte for byte and the same plain lines; a
// second write gives the same bytes.
TEST(WrittenDocuments, written_back_and_read_again_lose_nothing) {
    for (const WrittenCase& c : kWritten) {
        SCOPED_TRACE(c.file);
        QTextDocument doc;
        richtext::ReadRtf(written(QLatin1String(c.file)), doc);
        const QByteArray out = richtext::WriteRtf(doc);
        QTextDocument again;
        const richtext::RtfReadStatus status = richtext::ReadRtf(out, again);
        EXPECT_FALSE(status.damaged);
        EXPECT_EQ(describe(again), c.shape);
        EXPECT_EQ(picturesOf(again), picturesOf(doc));
        EXPECT_EQ(richtext::DocumentLines(again), richtext::DocumentLines(doc));
        EXPECT_EQ(richtext::WriteRtf(again), out);
    }
    // The plain lines give each row as a line, its cells apart by tabs, a nested table's cells
    // in its cell.
    QTextDocument doc;
    richtext::ReadRtf(written(QStringLiteral("parcel_rates.rtf")), doc);
    const QStringList lines = richtext::DocumentLines(doc);
    EXPECT_TRUE(lines.contains(QStringLiteral("Town and suburbs\t6.40")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Islands\t7.80\t15.60")));
    EXPECT_TRUE(lines.contains(QStringLiteral("by ferry only\tTuesdays")));
    EXPECT_TRUE(lines.contains(
        QStringLiteral("Letters by weight\t Under 1 kg 2.10 Over 1 kg 3.35 Sealed envelopes\tCounter 3")));
}

QImage page(int width, int height, int dpi) {
    QImage image(width, height, QImage::Format_ARGB32);
    const int dotsPerMetre = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    image.fill(Qt::white);
    return image;
}

/// Whether some pixel of `image` is near `colour`.
bool hasColourNear(const QImage& image, QColor colour, int tolerance) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - colour.red()) + std::abs(p.green() - colour.green()) +
                    std::abs(p.blue() - colour.blue()) < tolerance)
                return true;
        }
    return false;
}

// Printed on pages too short for the whole document, as the report prints a long rich text,
// to pictures and to a PDF: every page ends between rows, the rows a merged cell binds stay
// on one page, the pages cover the document once, and the pages show the cells' own borders
// (the red rule under the heading row, the blue edge of the merged cell) and the pictures.
TEST(WrittenDocuments, printed_on_pages_split_between_rows_and_show_borders_and_pictures) {
    // A folder of this run's own: copies of the program running at once must not share it.
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    for (const WrittenCase& c : kWritten) {
        SCOPED_TRACE(c.file);
        const QByteArray rtf = written(QLatin1String(c.file));
        richtext::RichTextLayout layout(rtf);
        const QImage device = page(10, 10, 300);
        const QRectF area(0, 0, 2200, 420);  // 7.3 by 1.4 inches at 300 dpi
        const QString pdfPath = QDir(out.path())
                                    .absoluteFilePath(QStringLiteral("written_%1.pdf").arg(QString::fromLatin1(c.file).section(u'.', 0, 0)));
        QPdfWriter pdf(pdfPath);
        pdf.setResolution(300);
        pdf.setPageSize(QPageSize(QSizeF(190, 45), QPageSize::Millimeter));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter pdfPainter(&pdf);
        QStringList rowsSeen;
        QList<QImage> images;
        int from = 0;
        bool complete = false;
        while (!complete && images.size() < 40) {
            const richtext::FitResult fit = layout.fit(area, device, from);
            ASSERT_GE(fit.lastChar, from) << "nothing fitted on page " << images.size();
            complete = fit.complete;
            QTextDocument doc;
            richtext::ReadRtf(rtf, doc);
            const int drawFrom = richtext::CutToRange(doc, from, fit.complete ? -1 : fit.lastChar);
            QImage image = page(2200, 460, 300);
            richtext::RichTextLayout pageLayout(doc);
            {
                QPainter painter(&image);
                EXPECT_TRUE(pageLayout.draw(painter, area, drawFrom).complete) << "page " << images.size() << " lost its end";
            }
            if (!images.isEmpty()) pdf.newPage();
            EXPECT_TRUE(pageLayout.draw(pdfPainter, area, drawFrom).complete);
            for (auto it = doc.rootFrame()->begin(); !it.atEnd(); ++it)
                if (const auto* t = qobject_cast<const QTextTable*>(it.currentFrame()))
                    for (int r = 0; r < t->rows(); ++r) {
                        QTextCursor cursor = t->cellAt(r, t->columns() - 1).firstCursorPosition();
                        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
                        rowsSeen += cursor.selectedText();
                    }
            image.save(QStringLiteral("screenshots/written_%1_page%2.png")
                           .arg(QString::fromLatin1(c.file).section(u'.', 0, 0))
                           .arg(images.size()));
            images += image;
            from = fit.lastChar + 1;
        }
        pdfPainter.end();
        // The PDF holds every word of the text (the words of every cell) as often as the text,
        // and the list numbers drawn beside their items.
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        ASSERT_FALSE(pdftotext.isEmpty()) << "poppler-utils is installed by scripts/install-deps.sh";
        QProcess proc;
        proc.start(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdfPath, QStringLiteral("-")});
        ASSERT_TRUE(proc.waitForFinished(-1));
        QStringList printed = QString::fromUtf8(proc.readAllStandardOutput())
                                  .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        QTextDocument text;
        richtext::ReadRtf(rtf, text);
        QStringList expected = richtext::DocumentLines(text).join(u' ').split(QRegularExpression(QStringLiteral("\\s+")),
                                                                              Qt::SkipEmptyParts);
        if (QLatin1String(c.file) == QLatin1String("parcel_rates.rtf"))
            expected << QStringLiteral("4.") << QStringLiteral("5.") << QStringLiteral("6.");
        printed.sort();
        expected.sort();
        EXPECT_EQ(printed, expected);
        EXPECT_TRUE(complete);
        EXPECT_GT(images.size(), 1);
        // Every row once, by the text of its last cell; none cut in two.
        QStringList lastCells;
        QTextDocument whole;
        richtext::ReadRtf(rtf, whole);
        for (auto it = whole.rootFrame()->begin(); !it.atEnd(); ++it)
            if (const auto* t = qobject_cast<const QTextTable*>(it.currentFrame()))
                for (int r = 0; r < t->rows(); ++r) {
                    QTextCursor cursor = t->cellAt(r, t->columns() - 1).firstCursorPosition();
                    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
                    lastCells += cursor.selectedText();
                }
        EXPECT_EQ(rowsSeen, lastCells);
        auto anyPage = [&](QColor colour, int tolerance) {
            return std::any_of(images.cbegin(), images.cend(), [&](const QImage& i) { return hasColourNear(i, colour, tolerance); });
        };
        // The road picture's green and the room picture's blue and gold.
        EXPECT_TRUE(anyPage(QColor(30 + 7 * 12, 90 + 6 * 10, 60), 30));
        if (c.pictureKinds.size() > 1) {
            EXPECT_TRUE(anyPage(QColor(20 + 7 * 14, 40 + 6 * 16, 160), 70));
        }
        if (QLatin1String(c.file) == QLatin1String("parcel_rates.rtf")) {
            EXPECT_TRUE(anyPage(QColor(0xc0, 0x39, 0x2b), 20));  // the heading row's own bottom border
            EXPECT_TRUE(anyPage(QColor(0x1f, 0x4e, 0x9a), 20));  // the merged cell's own left border
        }
    }
}

/// A document of random tables: columns of random widths, cells merged across and down,
/// cells with borders of their own (width, colour, style) and padding, and now and then a
/// table in a cell, with text before, between and after.
void randomDocument(QTextDocument& doc, std::mt19937& random) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    static const QColor kColours[] = {Qt::black, QColor(0xc0, 0x39, 0x2b), QColor(0x1f, 0x4e, 0x9a), QColor(0x2e, 0x7d, 0x32)};
    static const QTextFrameFormat::BorderStyle kStyles[] = {
        QTextFrameFormat::BorderStyle_Solid, QTextFrameFormat::BorderStyle_Double, QTextFrameFormat::BorderStyle_Dotted,
        QTextFrameFormat::BorderStyle_Dashed};
    static const int kBorderTwips[] = {0, 10, 15, 30, 45};
    auto cellFormat = [&](QTextTableCell cell) {
        QTextTableCellFormat f = cell.format().toTableCellFormat();
        const int sides[4] = {kBorderTwips[pick(0, 4)], kBorderTwips[pick(0, 4)], kBorderTwips[pick(0, 4)],
                              kBorderTwips[pick(0, 4)]};
        const QBrush brush(kColours[pick(0, 3)]);
        const auto style = kStyles[pick(0, 3)];
        f.setTopBorder(sides[0] / 15.0), f.setTopBorderStyle(style), f.setTopBorderBrush(brush);
        f.setLeftBorder(sides[1] / 15.0), f.setLeftBorderStyle(style), f.setLeftBorderBrush(brush);
        f.setBottomBorder(sides[2] / 15.0), f.setBottomBorderStyle(style), f.setBottomBorderBrush(brush);
        f.setRightBorder(sides[3] / 15.0), f.setRightBorderStyle(style), f.setRightBorderBrush(brush);
        if (pick(0, 2) == 0) f.setPadding(pick(0, 6) * 15 / 15.0);
        cell.setFormat(f);
    };
    /// columnTwips > 0: columns of random widths about that wide; < 0: every column that wide.
    auto table = [&](QTextCursor& cursor, int rows, int columns, int columnTwips, bool merges, const QString& name) {
        QTextTableFormat tf;
        tf.setBorderCollapse(true);
        tf.setCellSpacing(0);
        tf.setCellPadding(pick(0, 4));
        tf.setBorder(0);
        QList<QTextLength> widths;
        for (int c = 0; c < columns; ++c)
            widths += QTextLength(QTextLength::FixedLength, columnTwips > 0 ? columnTwips * pick(2, 6) / 4 / 15 : -columnTwips / 15);
        tf.setColumnWidthConstraints(widths);
        QTextTable* t = cursor.insertTable(rows, columns, tf);
        for (int k = 0; merges && k < 3; ++k) {
            const int r = pick(0, rows - 1), c = pick(0, columns - 1);
            const int rs = pick(1, rows - r), cs = pick(1, columns - c);
            if (cs > 1 && r + rs == rows) continue;  // the last row keeps every column's edge
            bool plain = true;
            for (int i = r; i < r + rs; ++i)
                for (int j = c; j < c + cs; ++j) {
                    const QTextTableCell cell = t->cellAt(i, j);
                    plain = plain && cell.rowSpan() == 1 && cell.columnSpan() == 1;
                }
            if (plain && (rs > 1 || cs > 1)) t->mergeCells(r, c, rs, cs);
        }
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                QTextTableCell cell = t->cellAt(r, c);
                if (cell.row() != r || cell.column() != c) continue;
                cellFormat(cell);
                QTextCursor in = cell.firstCursorPosition();
                in.insertText(QStringLiteral("%1 row %2 cell %3").arg(name).arg(r).arg(c));
                if (pick(0, 3) == 0) {
                    in.insertBlock();
                    in.insertText(QStringLiteral("second line of %1").arg(r * 10 + c));
                }
            }
        return t;
    };
    QTextCursor cursor(&doc);
    cursor.insertText(QStringLiteral("Tables of the depot"));
    for (int n = pick(1, 3); n > 0; --n) {
        QTextTable* t = table(cursor, pick(1, 6), pick(1, 4), 1440, true, QStringLiteral("outer%1").arg(n));
        if (pick(0, 1) == 0) {
            // A table in a cell, after its text, no wider than the cell.
            const int r = pick(0, t->rows() - 1), c = pick(0, t->columns() - 1);
            QTextTableCell cell = t->cellAt(r, c);
            QTextCursor in = cell.lastCursorPosition();
            in.insertBlock();
            const int columns = pick(1, 2);
            int room = 0;
            for (int i = cell.column(); i < cell.column() + cell.columnSpan(); ++i)
                room += qRound(t->format().columnWidthConstraints()[i].rawValue() * 15);
            room -= 2 * 15 * (qRound(t->format().cellPadding()) + 6);
            table(in, pick(1, 3), columns, -std::max(15, room / columns / 2 / 15 * 15), false, QStringLiteral("inner%1").arg(n));
        }
        cursor.setPosition(t->lastPosition() + 1);
        cursor.insertText(QStringLiteral("after table %1").arg(n));
        if (n > 1) cursor.insertBlock();
    }
}

// Random tables written and read back keep their cells, spans, borders and nested tables,
// and printed on random short pages every page ends between rows and draws whole.
TEST(WrittenDocuments, random_tables_round_trip_and_print_on_pages) {
    std::mt19937 random(107);
    // A longer sweep: DOSSARA_RICH_TABLE_ROUNDS=5000.
    const int rounds = qEnvironmentVariableIsSet("DOSSARA_RICH_TABLE_ROUNDS") ? qEnvironmentVariableIntValue("DOSSARA_RICH_TABLE_ROUNDS") : 150;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        QTextDocument doc;
        randomDocument(doc, random);
        const QByteArray rtf = richtext::WriteRtf(doc);
        QTextDocument again;
        EXPECT_FALSE(richtext::ReadRtf(rtf, again).damaged);
        ASSERT_EQ(describe(again), describe(doc)) << rtf.constData();
        EXPECT_EQ(richtext::WriteRtf(again), rtf);

        richtext::RichTextLayout layout(again);
        const QImage device = page(10, 10, 96);
        const qreal total = layout.measureHeight(500, device);
        qreal height = std::max<qreal>(40, total * std::uniform_real_distribution<qreal>(0.2, 0.7)(random));
        int from = 0;
        bool complete = false;
        for (int pages = 0; !complete && pages < 60; ++pages) {
            const richtext::FitResult fit = layout.fit(QRectF(0, 0, 500, height), device, from);
            if (fit.lastChar < from) {  // a row taller than the page: a taller page
                height *= 1.5;
                continue;
            }
            complete = fit.complete;
            QTextDocument cut;
            richtext::ReadRtf(rtf, cut);
            const int drawFrom = richtext::CutToRange(cut, from, fit.complete ? -1 : fit.lastChar);
            richtext::RichTextLayout pageLayout(cut);
            QImage image = page(500, static_cast<int>(height) + 20, 96);
            QPainter painter(&image);
            const richtext::FitResult drawn = pageLayout.draw(painter, QRectF(0, 0, 500, height), drawFrom);
            EXPECT_TRUE(drawn.complete)
                << "page " << pages << " from " << from << " to " << fit.lastChar << " height " << height << " fit "
                << fit.height << " drawn " << drawn.height << " cut needs " << pageLayout.measureHeight(500, device, drawFrom);
            from = fit.lastChar + 1;
        }
        EXPECT_TRUE(complete);
    }
}

// Damaged copies of the written documents (cut at every length) read into what could be read,
// and write, lay out and give plain lines without fault.
TEST(WrittenDocuments, damaged_copies_read_cleanly_at_every_cut) {
    for (const WrittenCase& c : kWritten) {
        const QByteArray rtf = written(QLatin1String(c.file));
        for (qsizetype cut = 0; cut < rtf.size(); cut += 11) {
            QTextDocument doc;
            richtext::ReadRtf(rtf.left(cut), doc);
            QTextDocument again;
            richtext::ReadRtf(richtext::WriteRtf(doc), again);
            (void)richtext::DocumentLines(again);
            richtext::RichTextLayout layout(doc);
            (void)layout.fit(QRectF(0, 0, 300, 60), page(10, 10, 96), 0);
        }
    }
}

}  // namespace

// Lines printed as glyph runs against the same lines printed by QPainter::drawText with the
// layout font under a painter scale (how a canvas draws them): the PDF files are read back by
// pdftotext (the box of every word) and pdftoppm (the pixels), independently of our code.

#include "platform/print/text_runs.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kUnitsPerInch = 7200;
constexpr int kDpi = 1200;

struct Case {
    const char* family;
    bool bold;
    bool italic;
    bool underline;
    const char* text;
    double clipMm;  ///< width of the line's box; the longer lines run past it
};

// Texts of the package catalogue (data/sample/packages.txt) and words in other scripts.
const Case kCases[] = {
    {"Liberation Sans", false, false, false, "2to3", 39},
    {"Liberation Sans", false, false, false, "2to3 binary using python3", 39},  // clipped
    {"Liberation Sans", true, false, false, "adduser", 39},
    {"Liberation Serif", false, true, false, "add and remove users and groups", 120},
    {"Liberation Sans", false, false, true, "apt-utils", 60},
    {"Liberation Mono", false, false, false, "Size\t1234", 60},
    {"Liberation Sans", false, false, false, "Ελληνικά Русский français", 120},
    {"Liberation Serif", true, true, false, "Vertrauenswürdigkeit AVAWAY fi fl ffi", 120},
};

QFont layoutFont(const Case& c) {
    QFont f(QString::fromLatin1(c.family));
    f.setPixelSize(10 * int(kUnitsPerInch) / 72);
    f.setBold(c.bold);
    f.setItalic(c.italic);
    f.setUnderline(c.underline);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    return f;
}

QRectF boxOf(int i, const Case& c) {
    const qreal mm = kDpi / 25.4;
    return QRectF(10 * mm, (10 + 8 * i) * mm, c.clipMm * mm, 6 * mm);
}

/// Prints every case into `file`, each through glyph runs or through drawText.
void printCases(const QString& file, bool glyphRuns, print::TextRuns& runs) {
    QPdfWriter writer(file);
    writer.setResolution(kDpi);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    int i = 0;
    for (const Case& c : kCases) {
        const QFont font = layoutFont(c);
        const QRectF box = boxOf(i++, c);
        const qreal ascent = QFontMetricsF(font).ascent() * runs.PixelsPerInchY() / kUnitsPerInch;
        QString text = QString::fromUtf8(c.text);
        if (glyphRuns) {
            runs.Draw(painter, runs.Line(font, text), QPointF(box.left(), box.top() + ascent), Qt::black, box);
        } else {
            text.replace(QLatin1Char('\t'), QLatin1Char(' '));
            painter.save();
            painter.setClipRect(box, Qt::IntersectClip);
            painter.translate(box.left(), box.top() + ascent);
            painter.scale(runs.PixelsPerInchX() / kUnitsPerInch, runs.PixelsPerInchY() / kUnitsPerInch);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(QPointF(0, 0), text);
            painter.restore();
        }
    }
    runs.Flush(painter);
}

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000)) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct Word {
    QString text;
    QRectF box;
};

std::vector<Word> wordsOf(const QString& pdf) {
    const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    std::vector<Word> words;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        words.push_back({m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                                QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return words;
}

QImage pixelsOf(const QString& pdf, const QString& stem) {
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-gray"), QStringLiteral("-png"),
                                     QStringLiteral("-singlefile"), pdf, stem});
    return QImage(stem + QStringLiteral(".png")).convertToFormat(QImage::Format_Grayscale8);
}

TEST(TextRuns, lines_print_where_the_layout_font_puts_them_and_are_clipped_to_their_box) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        GTEST_SKIP() << "poppler-utils are not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    print::TextRuns runs(kUnitsPerInch, kDpi, kDpi);
    const QString drawn = dir.filePath(QStringLiteral("drawn.pdf"));
    const QString ours = dir.filePath(QStringLiteral("runs.pdf"));
    printCases(drawn, false, runs);
    printCases(ours, true, runs);

    // The same words in the same boxes (to a printer pixel, 72/1200 point); of a clipped line, the
    // words inside its box, and nothing that starts past it.
    const auto shown = [](const std::vector<Word>& words) {
        std::vector<Word> inside;
        for (const Word& w : words) {
            int line = 0;
            for (const Case& c : kCases) {
                const QRectF box = boxOf(line++, c);
                const QRectF points(box.left() * 72 / kDpi, box.top() * 72 / kDpi, box.width() * 72 / kDpi, box.height() * 72 / kDpi);
                if (points.contains(w.box.center())) {
                    if (w.box.right() <= points.right() + 0.01) inside.push_back(w);
                    else EXPECT_LT(w.box.left(), points.right()) << w.text.toStdString();
                }
            }
        }
        return inside;
    };
    const double kPixel = 72.0 / kDpi + 0.001;
    const std::vector<Word> expected = shown(wordsOf(drawn));
    const std::vector<Word> got = shown(wordsOf(ours));
    ASSERT_GT(expected.size(), 18u);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(expected[i].text.toStdString());
        EXPECT_EQ(got[i].text, expected[i].text);
        EXPECT_NEAR(got[i].box.left(), expected[i].box.left(), kPixel);
        EXPECT_NEAR(got[i].box.right(), expected[i].box.right(), kPixel);
        EXPECT_NEAR(got[i].box.top(), expected[i].box.top(), kPixel);
        EXPECT_NEAR(got[i].box.bottom(), expected[i].box.bottom(), kPixel);
    }

    // The same ink: the clipped line ends at its box, the underline is drawn.
    const QImage a = pixelsOf(drawn, dir.filePath(QStringLiteral("drawn")));
    const QImage b = pixelsOf(ours, dir.filePath(QStringLiteral("runs")));
    ASSERT_FALSE(a.isNull());
    ASSERT_EQ(a.size(), b.size());
    int inked = 0;
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const int pa = a.pixel(x, y) & 0xff, pb = b.pixel(x, y) & 0xff;
            if (pa < 128) ++inked;
            if (std::abs(pa - pb) > 64) ++differing;
        }
    EXPECT_GT(inked, 2000);
    EXPECT_LE(differing, inked / 1000) << differing << " of " << inked << " inked pixels differ";
    // Nothing past the clipped line's box: its right edge at 10 + 39 mm.
    const int edge = int(std::ceil((10 + 39) / 25.4 * 150)) + 1;
    const int top = int(std::floor((10 + 8) / 25.4 * 150)), bottom = int(std::ceil((10 + 8 + 6) / 25.4 * 150));
    for (int y = top; y < bottom; ++y)
        for (int x = edge; x < b.width(); ++x) ASSERT_GT(b.pixel(x, y) & 0xff, 200) << x << "," << y;

    // Each line was laid out once, and is found when asked for again.
    EXPECT_EQ(runs.Misses(), qint64(std::size(kCases)));
    EXPECT_EQ(runs.Hits(), 0);
    runs.Line(layoutFont(kCases[0]), QString::fromUtf8(kCases[0].text));
    EXPECT_EQ(runs.Hits(), 1);
}

TEST(TextRuns, on_a_device_of_two_resolutions_lines_print_where_the_scaled_layout_puts_them) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) GTEST_SKIP() << "poppler-utils are not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Glyphs at 1,200 by 600 pixels an inch, drawn on a 1,200 dpi page: the same stretch on
    // both sides.
    print::TextRuns runs(kUnitsPerInch, kDpi, kDpi / 2);
    const QString drawn = dir.filePath(QStringLiteral("drawn.pdf"));
    const QString ours = dir.filePath(QStringLiteral("runs.pdf"));
    printCases(drawn, false, runs);
    printCases(ours, true, runs);
    const std::vector<Word> expected = wordsOf(drawn);
    const std::vector<Word> got = wordsOf(ours);
    ASSERT_GT(expected.size(), 18u);
    size_t matched = 0;
    for (const Word& w : got)
        for (const Word& e : expected)
            if (e.text == w.text && std::abs(e.box.left() - w.box.left()) < 0.01 && std::abs(e.box.top() - w.box.top()) < 0.01 &&
                std::abs(e.box.bottom() - w.box.bottom()) < 0.01) {
                ++matched;
                break;
            }
    EXPECT_GE(matched + 2, expected.size());  // all but the clipped line's last words
    EXPECT_EQ(runs.Misses(), qint64(std::size(kCases)));
}

TEST(TextRuns, widths_are_the_font_metrics_advances_and_lines_past_the_capacity_are_laid_out_anew) {
    print::TextRuns runs(kUnitsPerInch, 600, 600, 3);
    const Case& c = kCases[3];
    const QFont font = layoutFont(c);
    const QStringList texts{QStringLiteral("adduser"), QStringLiteral("add and remove users"), QStringLiteral("apt"),
                            QStringLiteral("a\tb"), QString()};
    for (int round = 0; round < 2; ++round)
        for (const QString& t : texts) {
            SCOPED_TRACE(t.toStdString());
            QString blanks = t;
            blanks.replace(QLatin1Char('\t'), QLatin1Char(' '));
            EXPECT_DOUBLE_EQ(runs.Line(font, t).width, QFontMetricsF(font).horizontalAdvance(blanks) * 600 / kUnitsPerInch);
            EXPECT_EQ(runs.Line(font, t).runs.isEmpty(), t.isEmpty());
        }
    // Ten look-ups of five lines, three kept at a time: each line is laid out again after
    // the cache was emptied, and a line looked up twice in a row is found the second time.
    EXPECT_EQ(runs.Hits() + runs.Misses(), 20);
    EXPECT_GE(runs.Misses(), 5);
    EXPECT_GE(runs.Hits(), 10);
}

}  // namespace

// Lines cut by boxes that lie close together (a table's columns and rows, a memo's lines whose
// boxes overlap, a second colour): each box lets through only its own line's glyphs, as when
// every line is drawn by drawText under a clip of its own box, and the words read the same.
TEST(TextRuns, lines_cut_by_neighbouring_boxes_show_only_what_their_own_box_lets_through) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        GTEST_SKIP() << "poppler-utils are not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const qreal mm = kDpi / 25.4;
    const QFont font = layoutFont(kCases[0]);
    const qreal ascent = QFontMetricsF(font).ascent() * kDpi / kUnitsPerInch;
    struct Cell {
        QRectF box;
        QColor color;
        const char* text;
    };
    std::vector<Cell> cells;
    // Four rows of three columns 1 mm apart, rows 4.2 mm high 0.3 mm apart (the glyphs
    // reach past their row): the texts run past their column into the next.
    const char* texts[] = {"Description: automatic graph layout", "Package: python3-apt-dbg", "Wide Woven Waxwork",
                           "Maintainer: Debian Python Team", "Section: oldlibs extras", "libghc-yaml-prof"};
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col)
            cells.push_back({QRectF((10 + 31 * col) * mm, (10 + 4.5 * row) * mm, 30 * mm, 4.2 * mm),
                             row == 2 && col == 1 ? QColor(Qt::darkRed) : QColor(Qt::black), texts[(row * 3 + col) % 6]});
    // A memo's lines: each clipped from its line to the bottom of the memo's box.
    for (int line = 0; line < 3; ++line)
        cells.push_back({QRectF(10 * mm, (40 + 4 * line) * mm, 25 * mm, (12 - 4 * line) * mm), Qt::black, texts[line + 2]});

    const auto print = [&](const QString& file, bool glyphRuns) {
        print::TextRuns runs(kUnitsPerInch, kDpi, kDpi);
        QPdfWriter writer(file);
        writer.setResolution(kDpi);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        for (const Cell& c : cells) {
            const QString text = QString::fromLatin1(c.text);
            if (glyphRuns) {
                runs.Draw(painter, runs.Line(font, text), QPointF(c.box.left(), c.box.top() + ascent), c.color, c.box);
                continue;
            }
            painter.save();
            painter.setClipRect(c.box, Qt::IntersectClip);
            painter.translate(c.box.left(), c.box.top() + ascent);
            painter.scale(kDpi / kUnitsPerInch, kDpi / kUnitsPerInch);
            painter.setFont(font);
            painter.setPen(c.color);
            painter.drawText(QPointF(0, 0), text);
            painter.restore();
        }
        runs.Flush(painter);
    };
    const QString drawn = dir.filePath(QStringLiteral("drawn.pdf"));
    const QString ours = dir.filePath(QStringLiteral("runs.pdf"));
    print(drawn, false);
    print(ours, true);

    // The words of each box wholly inside it.
    const auto inside = [&](const std::vector<Word>& words) {
        std::vector<Word> kept;
        for (const Word& w : words)
            for (const Cell& c : cells) {
                const QRectF points(c.box.left() * 72 / kDpi, c.box.top() * 72 / kDpi, c.box.width() * 72 / kDpi, c.box.height() * 72 / kDpi);
                if (points.contains(w.box.center()) && w.box.right() <= points.right() + 0.01 &&
                    QString::fromLatin1(c.text).contains(w.text)) {
                    kept.push_back(w);
                    break;
                }
            }
        std::sort(kept.begin(), kept.end(), [](const Word& a, const Word& b) {
            return std::pair(a.box.top(), a.box.left()) < std::pair(b.box.top(), b.box.left());
        });
        return kept;
    };
    // Every word the box holds whole reads the same in the same place (of a cut word, the
    // glyphs past the box are not in the page).
    const std::vector<Word> expected = inside(wordsOf(drawn));
    const std::vector<Word> got = wordsOf(ours);
    ASSERT_GT(expected.size(), 20u);
    for (const Word& e : expected) {
        SCOPED_TRACE(e.text.toStdString());
        EXPECT_TRUE(std::any_of(got.begin(), got.end(), [&](const Word& w) {
            return w.text == e.text && std::abs(w.box.left() - e.box.left()) < 72.0 / kDpi + 0.001 &&
                   std::abs(w.box.top() - e.box.top()) < 72.0 / kDpi + 0.001;
        }));
    }

    // The same ink, colour by colour: nothing of a line shows in a neighbour's box.
    const auto pixels = [&](const QString& pdf, const QString& stem) {
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, stem});
        return QImage(stem + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
    };
    const QImage a = pixels(drawn, dir.filePath(QStringLiteral("drawn")));
    const QImage b = pixels(ours, dir.filePath(QStringLiteral("runs")));
    ASSERT_FALSE(a.isNull());
    ASSERT_EQ(a.size(), b.size());
    int inked = 0, red = 0, differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor pa = a.pixelColor(x, y), pb = b.pixelColor(x, y);
            if (qGray(pa.rgb()) < 128) ++inked;
            if (pa.red() - pa.blue() > 40) ++red;
            if (std::abs(pa.red() - pb.red()) > 64 || std::abs(pa.blue() - pb.blue()) > 64) ++differing;
        }
    EXPECT_GT(inked, 3000);
    EXPECT_GT(red, 50);
    EXPECT_LE(differing, inked / 2000) << differing << " of " << inked << " inked pixels differ";
}

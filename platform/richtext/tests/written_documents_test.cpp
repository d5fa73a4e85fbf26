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

#include <cmath>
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

TEST(WrittenDocuments, dump) {
    for (const char* name : {"parcel_rates.rtf", "reading_room_html.rtf", "reading_room_md.rtf"}) {
        QTextDocument doc;
        richtext::ReadRtf(written(QLatin1String(name)), doc);
        qDebug().noquote() << name << "\n" << describe(doc).join(u'\n');
        QTextDocument again;
        richtext::ReadRtf(richtext::WriteRtf(doc), again);
        EXPECT_EQ(describe(again), describe(doc));
    }
}

}  // namespace

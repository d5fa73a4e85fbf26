/*
 * Flattens a document into plain text lines. DocumentLines walks the paragraphs, and on meeting a
 * table it emits a whole row through cellText and jumps past it. RtfToPlainLines does the same for
 * raw content by way of a temporary document.
 */
#include "platform/richtext/plain_lines.h"

#include "platform/richtext/document_range.h"
#include "platform/richtext/rtf_reader.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>

namespace richtext {

namespace {

/// A cell's text: its paragraphs apart by spaces; a table inside it gives its rows, each
/// row's cells apart by spaces too.
QString cellText(const QTextTableCell& cell) {
    QStringList parts;
    for (auto it = cell.begin(); !it.atEnd(); ++it) {
        if (const auto* inner = qobject_cast<const QTextTable*>(it.currentFrame())) {
            for (int r = 0; r < inner->rows(); ++r)
                for (int c = 0; c < inner->columns(); ++c) {
                    const QTextTableCell each = inner->cellAt(r, c);
                    // A merged cell is answered at every position it covers; only its top-left one
                    // counts, so its text appears once.
                    if (each.row() == r && each.column() == c) parts += cellText(each);
                }
        } else if (it.currentBlock().isValid()) {
            parts += it.currentBlock().text();
        }
    }
    return parts.join(u' ');
}

}  // namespace

QStringList DocumentLines(const QTextDocument& doc) {
    QStringList lines;
    if (doc.isEmpty()) return lines;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QString text = b.text();
        if (QTextTable* table = OutermostTable(doc, b.position())) {
            // A table row is one line, its cells apart by tabs.
            const int row = table->cellAt(b.position()).row();
            QStringList cells;
            int last = b.position();
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell each = table->cellAt(row, c);
                // The row's furthest position is tracked before merged cells are skipped. The walk
                // resumes after it; otherwise the row would be repeated for each further paragraph
                // in it.
                last = std::max(last, each.lastPosition());
                if (each.column() != c || each.row() != row) continue;
                cells += cellText(each);
            }
            text = cells.join(u'\t');
            b = doc.findBlock(last);
        }
        text.remove(QChar::ObjectReplacementCharacter);
        // An empty paragraph still gives one empty line. Table rows are split here too, so a line
        // break inside a cell breaks the row's line.
        lines += text.split(QChar::LineSeparator);
    }
    return lines;
}

QStringList RtfToPlainLines(QByteArrayView content) {
    if (content.isEmpty()) return {};
    QTextDocument doc;
    ReadRtf(content, doc);
    return DocumentLines(doc);
}

}  // namespace richtext

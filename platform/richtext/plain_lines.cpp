#include "platform/richtext/plain_lines.h"

#include "platform/richtext/rtf_reader.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

namespace richtext {

QStringList DocumentLines(const QTextDocument& doc) {
    QStringList lines;
    if (doc.isEmpty()) return lines;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QString text = b.text();
        if (QTextTable* table = QTextCursor(b).currentTable()) {
            // A table row is one line, its cells apart by tabs.
            const QTextTableCell cell = table->cellAt(b.position());
            const int row = cell.row();
            QStringList cells;
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell each = table->cellAt(row, c);
                if (each.column() != c || each.row() != row) continue;
                QTextCursor cursor = each.firstCursorPosition();
                cursor.setPosition(each.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                cells += cursor.selectedText().replace(QChar::ParagraphSeparator, u' ');
            }
            text = cells.join(u'\t');
            b = doc.findBlock(table->cellAt(row, table->columns() - 1).lastPosition());
        }
        text.remove(QChar::ObjectReplacementCharacter);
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

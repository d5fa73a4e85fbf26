#include "platform/richtext/document_range.h"

#include "platform/richtext/list_label.h"

#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include <unordered_map>

namespace richtext {

namespace {

QTextTable* tableAt(QTextDocument& doc, int pos) {
    QTextCursor cursor(&doc);
    cursor.setPosition(pos);
    return cursor.currentTable();
}

/// Removes the characters from `from` to the end. A cut inside a table (at a row's start,
/// where pages split tables) removes the rows from there on.
void cutAfter(QTextDocument& doc, int from) {
    const int length = doc.characterCount() - 1;
    if (from >= length) return;
    QTextTable* table = tableAt(doc, from);
    QTextCursor cursor(&doc);
    if (table) {
        // What follows the table first, then the table's rows from the cut on.
        if (table->lastPosition() + 1 < length) {
            cursor.setPosition(table->lastPosition() + 1);
            cursor.setPosition(length, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        const int row = table->cellAt(from).row();
        if (row > 0) {
            table->removeRows(row, table->rows() - row);
        } else {
            cursor.setPosition(table->firstPosition() - 1);
            cursor.setPosition(table->lastPosition() + 1, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        return;
    }
    cursor.setPosition(from);
    cursor.setPosition(length, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

}  // namespace

int CutToRange(QTextDocument& doc, int first, int last) {
    if (last >= 0) cutAfter(doc, last + 1);
    if (first <= 0 || first >= doc.characterCount() - 1) return 0;

    // Items of each list that the cut takes away, the paragraph cut in two included.
    std::unordered_map<QTextList*, int> cutItems;
    for (QTextBlock b = doc.begin(); b.isValid() && b.position() < first; b = b.next())
        if (QTextList* list = b.textList()) ++cutItems[list];

    int drawFrom = 0;
    if (QTextTable* table = tableAt(doc, first)) {
        // A page that starts inside a table starts at a row: the rows before go, and so does
        // everything before the table but the empty paragraph a document keeps before it,
        // which the page is drawn without.
        const int row = table->cellAt(first).row();
        if (row > 0) table->removeRows(0, row);
        QTextCursor cursor(&doc);
        cursor.setPosition(table->firstPosition() - 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        drawFrom = table->firstPosition();
    } else {
        QTextCursor cursor(&doc);
        const QTextBlock block = doc.findBlock(first);
        QTextBlockFormat format = block.blockFormat();
        const QPointer<QTextList> list = block.textList();
        const bool whole = block.position() == first;
        cursor.setPosition(first, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        if (whole) {
            // The first paragraph kept takes its own format again (the cut keeps the format
            // of the document's first paragraph) and stays in its list.
            cursor.setBlockFormat(format);
            if (list && cursor.currentList() != list) list->add(cursor.block());
        } else {
            // The rest of a paragraph goes on as a paragraph without bullet or first-line indent.
            format.clearProperty(QTextFormat::ObjectIndex);
            format.setTextIndent(0);
            cursor.setBlockFormat(format);
            if (QTextList* own = cursor.currentList()) own->remove(cursor.block());
        }
    }
    // Lists that still have items number them on from where the cut left them.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QTextList* list = b.textList();
        if (!list) continue;
        const auto it = cutItems.find(list);
        if (it == cutItems.end()) continue;
        QTextListFormat lf = list->format();
        if (IsNumberedListStyle(ShownListStyle(lf))) {
            lf.setProperty(kListStartProperty, ListStart(lf) + it->second);
            list->setFormat(lf);
        }
        cutItems.erase(it);
    }
    return drawFrom;
}

}  // namespace richtext

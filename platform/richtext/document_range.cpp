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

QTextTable* tableAt(QTextDocument& doc, int pos) { return OutermostTable(doc, pos); }

/// Removes whole rows. Merged cells among them are split first: the text layout's own row
/// removal can leave a cell merged down in place of the rows after it.
void removeRows(QTextTable& table, int first, int count) {
    for (int r = first; r < first + count; ++r)
        for (int c = 0; c < table.columns(); ++c) {
            const QTextTableCell cell = table.cellAt(r, c);
            if (cell.row() == r && cell.column() == c && (cell.rowSpan() > 1 || cell.columnSpan() > 1))
                table.splitCell(r, c, 1, 1);
        }
    table.removeRows(first, count);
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
        const int row = RowGroup(*table, table->cellAt(from).row()).first;
        if (row > 0) {
            removeRows(*table, row, table->rows() - row);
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

QTextTable* OutermostTable(const QTextDocument& doc, int pos) {
    QTextCursor cursor(const_cast<QTextDocument*>(&doc));
    cursor.setPosition(pos);
    QTextTable* outer = nullptr;
    for (QTextFrame* f = cursor.currentFrame(); f && f != doc.rootFrame(); f = f->parentFrame())
        if (auto* t = qobject_cast<QTextTable*>(f)) outer = t;
    return outer;
}

RowRange RowGroup(const QTextTable& table, int row) {
    RowRange range{row, row};
    bool grown = true;
    while (grown) {
        grown = false;
        for (int r = range.first; r <= range.last; ++r)
            for (int c = 0; c < table.columns(); ++c) {
                const QTextTableCell cell = table.cellAt(r, c);
                if (!cell.isValid()) continue;
                if (cell.row() < range.first) {
                    range.first = cell.row();
                    grown = true;
                }
                if (cell.row() + cell.rowSpan() - 1 > range.last) {
                    range.last = cell.row() + cell.rowSpan() - 1;
                    grown = true;
                }
            }
    }
    return range;
}

int CutToRange(QTextDocument& doc, int first, int last) {
    // The mark that starts a table belongs to the table (as a page that starts on it).
    if (first > 0 && first + 1 < doc.characterCount() - 1)
        if (QTextTable* t = tableAt(doc, first + 1); t && t->firstPosition() == first + 1 && !tableAt(doc, first)) ++first;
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
        const int row = RowGroup(*table, table->cellAt(first).row()).first;
        if (row > 0) removeRows(*table, 0, row);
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

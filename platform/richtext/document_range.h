#pragma once

class QTextDocument;
class QTextTable;

namespace richtext {

/// The table at the document's top level that holds position `pos` (a table nested in one of
/// its cells counts as part of it); none when `pos` is outside every table.
QTextTable* OutermostTable(const QTextDocument& doc, int pos);

/// The rows of `table` that must stay together with `row` on one page: a cell that spans
/// several rows binds them. Answers the first and the last of them.
struct RowRange {
    int first = 0;
    int last = 0;
};
RowRange RowGroup(const QTextTable& table, int row);

/// Cuts `doc` down to the characters `first` to `last` (a negative `last`: to the end), as
/// a page shows a part of a long text. A paragraph that goes on from before `first` loses
/// its bullet or number and its first-line indent; a list whose first items are cut off
/// keeps numbering its remaining items as before (its start moves on). A table is cut at
/// its rows (a page splits a table between rows). Answers the position to draw from: 0, or
/// the start of a table that the range begins in, after the empty paragraph the document
/// keeps before it.
int CutToRange(QTextDocument& doc, int first, int last);

}  // namespace richtext

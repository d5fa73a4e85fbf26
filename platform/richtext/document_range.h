#pragma once

class QTextDocument;

namespace richtext {

/// Cuts `doc` down to the characters `first` to `last` (a negative `last`: to the end), as
/// a page shows a part of a long text. A paragraph that goes on from before `first` loses
/// its bullet or number and its first-line indent; a list whose first items are cut off
/// keeps numbering its remaining items as before (its start moves on). A table is cut at
/// its rows (a page splits a table between rows). Answers the position to draw from: 0, or
/// the start of a table that the range begins in, after the empty paragraph the document
/// keeps before it.
int CutToRange(QTextDocument& doc, int first, int last);

}  // namespace richtext

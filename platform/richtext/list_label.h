#pragma once

#include <QString>
#include <QTextFormat>

class QPainter;
class QPaintDevice;
class QTextDocument;
class QTextList;
class QTextListFormat;

namespace richtext {

/// Property of a QTextListFormat: the number of the list's first item, when it is not 1.
/// The reader sets it and the writer writes it back.
inline constexpr int kListStartProperty = QTextFormat::UserProperty + 1;

/// The number of a list's first item (1 when the format names none).
int ListStart(const QTextListFormat& format);

/// The label of item `item` (0 for the first) of a numbered list (in its shown style),
/// counted from the list's start, with the text before and after the number: "3.", "(c)", "iv)".
QString ListItemLabel(const QTextListFormat& format, int item);

/// True for the numbered list styles (decimal, letters, roman).
bool IsNumberedListStyle(int style);

/// Property of a QTextListFormat: the numbered style of a list that starts above 1 and whose
/// numbers are drawn by DrawListNumbers (the text layout of Qt 6.4 numbers every list from 1,
/// so such a list's own style is "undefined", which shows no marker).
inline constexpr int kNumberedFromStartProperty = QTextFormat::UserProperty + 2;

/// The style a list shows: its own, or the numbered style kept under
/// kNumberedFromStartProperty.
int ShownListStyle(const QTextListFormat& format);

/// Lets DrawListNumbers number the lists of `doc` that start at another number than 1.
void TakeOverListNumbers(QTextDocument& doc);

/// Draws the numbers of the lists TakeOverListNumbers took over, for the paragraphs that
/// begin from `from` to `last`, as the text layout places its own: right-aligned, one space
/// before the first line, on its baseline, in the paragraph's first character's format.
/// The painter's coordinates are the document layout's; fonts are measured on `reference`.
void DrawListNumbers(QPainter& painter, const QTextDocument& doc, const QPaintDevice* reference, int from, int last);

}  // namespace richtext

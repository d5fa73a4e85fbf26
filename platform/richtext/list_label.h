#pragma once

#include <QString>
#include <QTextFormat>

class QTextList;
class QTextListFormat;

namespace richtext {

/// Property of a QTextListFormat: the number of the list's first item, when it is not 1.
/// The reader sets it and the writer writes it back.
inline constexpr int kListStartProperty = QTextFormat::UserProperty + 1;

/// The number of a list's first item (1 when the format names none).
int ListStart(const QTextListFormat& format);

/// The label of item `item` (0 for the first) of a numbered list, counted from the list's
/// start, with the text before and after the number: "3.", "(c)", "iv)".
QString ListItemLabel(const QTextListFormat& format, int item);

/// True for the numbered list styles (decimal, letters, roman).
bool IsNumberedListStyle(int style);

}  // namespace richtext

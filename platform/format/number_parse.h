#pragma once

#include "platform/base/result.h"
#include "platform/format/format_settings.h"

#include <QString>

namespace format {

/// Reads an integer as the class library's conversion does: optional blanks, an optional "+"
/// or "-", then decimal digits, or "$" or "0x" followed by hexadecimal digits, optional
/// blanks. No thousand separators. Hexadecimal digits may fill the type's width as an
/// unsigned number ("$FFFFFFFF" is -1). Fails with kInvalidInteger when the text is not
/// one or the value is outside the type's range.
base::Result<int> TryStrToInt(const QString& text);
base::Result<qint64> TryStrToInt64(const QString& text);

/// The same for decimal digits only (for formats that take nothing else).
base::Result<int> TryDecimalToInt(const QString& text);

/// Reads a floating-point number: optional blanks, an optional sign, digits with at most
/// one decimal separator of the settings (at least one digit in all), an optional exponent
/// ("E" or "e", optional sign, digits), optional blanks. Thousand separators are not
/// accepted. Fails with kInvalidFloat, also for a value too large for a double.
base::Result<double> TryStrToFloat(const QString& text, const FormatSettings& settings = Settings());

/// The same, throwing EConvertError (errors.h) on failure.
int StrToInt(const QString& text);
qint64 StrToInt64(const QString& text);
double StrToFloat(const QString& text, const FormatSettings& settings = Settings());

/// The integer, or `fallback` when the text is not one.
int StrToIntDef(const QString& text, int fallback);

}  // namespace format

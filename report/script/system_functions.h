/*
 * Declares what scripts see of the built-in routines: their signatures, their categories, and
 * whether they return a value or take parameters. The category classes answer Category, and the
 * routine classes below them add Declaration and ExecuteFunction. The two must agree, since
 * ExecuteFunction addresses parameters by their order in the declaration text: reordering or
 * adding one there shifts the positions the computation uses. Procedures also override IsFunction
 * to answer false, and routines without parameters do so with HasParams. The free functions at the
 * end offer four of the text computations without a routine object.
 */
#pragma once

// The built-in routine library: 54 routines, each a class of its own under one of six
// category classes. A routine gives its declaration in the script language (compiled as a
// program heading to make the call's formal parameters and result) and computes from its
// parameter list (TraSystemFunction::GetParam and SetParam, positions from 0, the result
// last). Registered by name, in this order, when the routine registry is first used.

#include "report/script/calls.h"

// Groups the text routines. Like the other category classes it adds just the category's name and
// leaves the declaration and the computation to its subclasses.
class TraStringFunction : public TraSystemFunction {
public:
    // Gives the loaded text for the category, with "String" as the fallback.
    QString Category() const override;
};

// Groups the routines that turn text into numbers, dates and times and back, without a format
// argument.
class TraConversionFunction : public TraSystemFunction {
public:
    QString Category() const override;
};

// Groups the routines whose first argument is a format or an edit mask.
class TraFormatFunction : public TraSystemFunction {
public:
    QString Category() const override;
};

// Groups the clock, calendar, encode and decode routines; their date and time values are counts of
// days, with the time of day as the fraction.
class TraDateTimeFunction : public TraSystemFunction {
public:
    QString Category() const override;
};

// Groups the numeric routines. They compute on Extended values, read as long double.
class TraMathFunction : public TraSystemFunction {
public:
    QString Category() const override;
};

/// "Utility" is a fixed text, not a numbered one.
class TraUtilityFunction : public TraSystemFunction {
public:
    QString Category() const override { return QStringLiteral("Utility"); }
};

// String
class TraCapitalizeFunction : public TraStringFunction {
public:
    // S is at position 0 and the result at 1.
    QString Declaration() const override { return QStringLiteral("function Capitalize(const S: String): String;"); }
    void ExecuteFunction() override;
};
class TraCopyFunction : public TraStringFunction {
public:
    // Index and Count share one type but are two parameters, so the positions are S 0, Index 1,
    // Count 2 and the result 3. Index counts from 1.
    QString Declaration() const override { return QStringLiteral("function Copy(S: String; Index, Count: Integer): String;"); }
    void ExecuteFunction() override;
};
class TraDeleteFunction : public TraStringFunction {
public:
    // S is a var parameter: the shortened text is written back to position 0, so the caller's
    // variable changes.
    QString Declaration() const override { return QStringLiteral("procedure Delete(var S: String; Index, Count: Integer);"); }
    // Marks a procedure. There is no result position, and ExecuteFunction hands its output back
    // through var parameters.
    bool IsFunction() const override { return false; }
    void ExecuteFunction() override;
};
class TraInsertFunction : public TraStringFunction {
public:
    // The var parameter comes second here, so the changed text goes back to position 1. An Index
    // outside the text is moved to the nearest end.
    QString Declaration() const override { return QStringLiteral("procedure Insert(Source: String; var S: String; Index: Integer);"); }
    bool IsFunction() const override { return false; }
    void ExecuteFunction() override;
};
class TraLengthFunction : public TraStringFunction {
public:
    QString Declaration() const override { return QStringLiteral("function Length(S: String): Integer;"); }
    // Measures the String formal after the argument has been passed into it; run below avoids that
    // passing where it can.
    void ExecuteFunction() override;

protected:
    // Shortcut around the ordinary call: it measures a text argument where it is, without copying
    // it into the formal. It has to give the same length as ExecuteFunction, so a change to how
    // length is counted belongs in both.
    void run() override;
};
class TraPosFunction : public TraStringFunction {
public:
    // The text to look for comes first. The result counts from 1, and 0 means not found.
    QString Declaration() const override { return QStringLiteral("function Pos(Substr: String; S: String): Integer;"); }
    void ExecuteFunction() override;
};
class TraCompareTextFunction : public TraStringFunction {
public:
    // The result is negative, zero or positive. Scripts should test its sign, since its size
    // depends on which characters or lengths differ. Case is ignored for ASCII letters.
    QString Declaration() const override { return QStringLiteral("function CompareText(const S1, S2: string): Integer;"); }
    void ExecuteFunction() override;
};
class TraUpperCaseFunction : public TraStringFunction {
public:
    // Changes a to z and leaves accented and other letters as they are.
    QString Declaration() const override { return QStringLiteral("function UpperCase(const S: String): String;"); }
    void ExecuteFunction() override;
};
class TraLowerCaseFunction : public TraStringFunction {
public:
    // Changes A to Z, under the same ASCII limit as UpperCase.
    QString Declaration() const override { return QStringLiteral("function LowerCase(const S: String): String;"); }
    void ExecuteFunction() override;
};

// Conversion
class TraStrToCurrFunction : public TraConversionFunction {
public:
    // The text is parsed as a floating-point number; the Currency type comes from this declared
    // result. A text that cannot be parsed stops the script with a run error.
    QString Declaration() const override { return QStringLiteral("function StrToCurr(const S: String): Currency;"); }
    void ExecuteFunction() override;
};
class TraStrToDateFunction : public TraConversionFunction {
public:
    // Returns the date as a day count, or stops with the parser's error text.
    QString Declaration() const override { return QStringLiteral("function StrToDate(const S: String): Date;"); }
    void ExecuteFunction() override;
};
class TraStrToDateTimeFunction : public TraConversionFunction {
public:
    // Needs a text that the date and time parser accepts; otherwise the run fails.
    QString Declaration() const override { return QStringLiteral("function StrToDateTime(const S: String): DateTime;"); }
    void ExecuteFunction() override;
};
class TraStrToFloatFunction : public TraConversionFunction {
public:
    // Fails on a text that is no number; there is no variant with a default for floating-point
    // values here.
    QString Declaration() const override { return QStringLiteral("function StrToFloat(const S: String): Extended;"); }
    void ExecuteFunction() override;
};
class TraStrToIntFunction : public TraConversionFunction {
public:
    // Stops the run on a bad text. StrToIntDef is the routine to use where bad text is expected.
    QString Declaration() const override { return QStringLiteral("function StrToInt(const S: String): Integer;"); }
    void ExecuteFunction() override;
};
class TraStrToIntDefFunction : public TraConversionFunction {
public:
    // Default is returned when S is not an integer, so this conversion does not raise the error
    // that StrToInt does.
    QString Declaration() const override { return QStringLiteral("function StrToIntDef(const S: String; Default: Integer): Integer;"); }
    void ExecuteFunction() override;
};
class TraStrToTimeFunction : public TraConversionFunction {
public:
    // Returns the time in days, the same unit as the date routines use.
    QString Declaration() const override { return QStringLiteral("function StrToTime(const S: String): Time;"); }
    void ExecuteFunction() override;
};
class TraCurrToStrFunction : public TraConversionFunction {
public:
    // Takes no format, and the text comes from the parameter list's own conversion of Currency.
    // FormatCurr is the routine with a format.
    QString Declaration() const override { return QStringLiteral("function CurrToStr(Value: Currency): String;"); }
    void ExecuteFunction() override;
};
class TraDateToStrFunction : public TraConversionFunction {
public:
    // The day count is converted to a date first, so a time of day in the argument does not show
    // in the text.
    QString Declaration() const override { return QStringLiteral("function DateToStr(aDate: Date): String;"); }
    void ExecuteFunction() override;
};
class TraDateTimeToStrFunction : public TraConversionFunction {
public:
    QString Declaration() const override { return QStringLiteral("function DateTimeToStr(aDateTime: DateTime): String;"); }
    void ExecuteFunction() override;
};
class TraFloatToStrFunction : public TraConversionFunction {
public:
    QString Declaration() const override { return QStringLiteral("function FloatToStr(Value: Extended): String;"); }
    void ExecuteFunction() override;
};
class TraIntToStrFunction : public TraConversionFunction {
public:
    QString Declaration() const override { return QStringLiteral("function IntToStr(Value: Integer): String;"); }
    void ExecuteFunction() override;
};
class TraTimeToStrFunction : public TraConversionFunction {
public:
    // The counterpart for times: the argument is converted to a time of day, so the date does not
    // show in the text.
    QString Declaration() const override { return QStringLiteral("function TimeToStr(aTime: Time): String;"); }
    void ExecuteFunction() override;
};

// Format
class TraFormatCurrFunction : public TraFormatFunction {
public:
    // Format is at position 0 and the number at 1, the reverse of a reader's likely guess from
    // CurrToStr.
    QString Declaration() const override { return QStringLiteral("function FormatCurr(const Format: String; Value: Currency): String;"); }
    void ExecuteFunction() override;
};
class TraFormatDateTimeFunction : public TraFormatFunction {
public:
    // The day count goes to the formatter as it is, without first being converted to a date or
    // time, so the format can use both parts.
    QString Declaration() const override { return QStringLiteral("function FormatDateTime(const Format: String; aDateTime: DateTime): String;"); }
    void ExecuteFunction() override;
};
class TraFormatFloatFunction : public TraFormatFunction {
public:
    QString Declaration() const override { return QStringLiteral("function FormatFloat(const Format: String; Value: Extended): String;"); }
    void ExecuteFunction() override;
};
class TraFormatMaskTextFunction : public TraFormatFunction {
public:
    // Mask first, value second. The value is a String, so other types have to be converted to text
    // on the way in.
    QString Declaration() const override { return QStringLiteral("function FormatMaskText(const EditMask: String; const Value: String): String;"); }
    void ExecuteFunction() override;
};
class TraFormatStringFunction : public TraFormatFunction {
public:
    // Has the same parameters and computation as FormatMaskText under a second name; a change to
    // one has to be made in the other to keep them equal.
    QString Declaration() const override { return QStringLiteral("function FormatString(const EditMask: String; const Value: String): String;"); }
    void ExecuteFunction() override;
};

// DateTime
class TraCurrentDateFunction : public TraDateTimeFunction {
public:
    // With no parameters ParamCount() is 0, so the result itself sits at position 0.
    QString Declaration() const override { return QStringLiteral("function CurrentDate: Date;"); }
    // Tells that the routine takes no parameters, in agreement with a declaration that has no
    // parentheses.
    bool HasParams() const override { return false; }
    void ExecuteFunction() override;
};
class TraDayOfWeekFunction : public TraDateTimeFunction {
public:
    // Takes a DateTime, but just the date part counts. The result runs from 1 for Sunday to 7 for
    // Saturday.
    QString Declaration() const override { return QStringLiteral("function DayOfWeek(aDate: DateTime): Integer;"); }
    void ExecuteFunction() override;
};
class TraCurrentDateTimeFunction : public TraDateTimeFunction {
public:
    QString Declaration() const override { return QStringLiteral("function CurrentDateTime: DateTime;"); }
    bool HasParams() const override { return false; }
    void ExecuteFunction() override;
};
class TraCurrentTimeFunction : public TraDateTimeFunction {
public:
    // The result is declared DateTime, not Time, although it holds the time of day.
    QString Declaration() const override { return QStringLiteral("function CurrentTime: DateTime;"); }
    bool HasParams() const override { return false; }
    void ExecuteFunction() override;
};
class TraEncodeTimeFunction : public TraDateTimeFunction {
public:
    // Accepts hours 0 to 23, minutes and seconds 0 to 59 and milliseconds 0 to 999. Values outside
    // are refused, not carried over: 60 minutes is an error and does not become an hour.
    QString Declaration() const override { return QStringLiteral("function EncodeTime(Hour, Min, Sec, MSec: Integer): DateTime;"); }
    void ExecuteFunction() override;
};
class TraDecodeTimeFunction : public TraDateTimeFunction {
public:
    // The input is at position 0 and the outputs at 1 to 4 in the order written. Whole days and
    // the sign of the input are ignored.
    QString Declaration() const override { return QStringLiteral("procedure DecodeTime(aTime: DateTime; var Hour, Min, Sec, MSec: Integer);"); }
    bool IsFunction() const override { return false; }
    void ExecuteFunction() override;
};
class TraEncodeDateFunction : public TraDateTimeFunction {
public:
    // Accepts years 1 to 9999 and refuses a day the month does not have, so 31 April is an error
    // and does not become 1 May.
    QString Declaration() const override { return QStringLiteral("function EncodeDate(Year, Month, Day: Integer): DateTime;"); }
    void ExecuteFunction() override;
};
class TraDecodeDateFunction : public TraDateTimeFunction {
public:
    // The outputs are at positions 1 to 3. They are left unchanged when the input is not a valid
    // date.
    QString Declaration() const override { return QStringLiteral("procedure DecodeDate(aDate: DateTime; var Year, Month, Day: Integer);"); }
    bool IsFunction() const override { return false; }
    void ExecuteFunction() override;
};

// Math
class TraArcTanFunction : public TraMathFunction {
public:
    QString Declaration() const override { return QStringLiteral("function ArcTan(X: Extended): Extended;"); }
    void ExecuteFunction() override;
};
class TraCosFunction : public TraMathFunction {
public:
    QString Declaration() const override { return QStringLiteral("function Cos(X: Extended): Extended;"); }
    void ExecuteFunction() override;
};
class TraCoshFunction : public TraMathFunction {
public:
    QString Declaration() const override { return QStringLiteral("function Cosh(X: Extended): Extended;"); }
    void ExecuteFunction() override;
};
class TraCotanFunction : public TraMathFunction {
public:
    // The reciprocal of the tangent; an argument whose tangent is 0 stops with "Division by zero".
    QString Declaration() const override { return QStringLiteral("function Cotan(X: Extended): Extended;"); }
    void ExecuteFunction() override;
};
class TraExpFunction : public TraMathFunction {
public:
    QString Declaration() const override { return QStringLiteral("function Exp(X: Extended): Extended;"); }
    void ExecuteFunction() override;
};
class TraFracFunction : public TraMathFunction {
public:
    // The part after the decimal point, with the sign of X, so that Int(X) + Frac(X) gives X back:
    // -2.75 splits into -2 and -0.75.
    QString Declaration() const override { return QStringLiteral("function Frac(X: Extended): Extended;"); }
    void ExecuteFunction() override;
};
class TraIntFunction : public TraMathFunction {
public:
    // Drops the fraction but stays Extended, so it also serves numbers too large for an Integer;
    // Trunc is the form with an Integer result.
    QString Declaration() const override { return QStringLiteral("function Int(X: Extended): Extended;"); }
    void ExecuteFunction() override;
};
class TraIntPowerFunction : public TraMathFunction {
public:
    // Differs from Power in its declared exponent type: an Integer, which may be negative.
    QString Declaration() const override { return QStringLiteral("function IntPower(Base: Extended; Exponent: Integer): Extended;"); }
    void ExecuteFunction() override;
};
class TraLnFunction : public TraMathFunction {
public:
    // Natural logarithm; X must be above 0.
    QString Declaration() const override { return QStringLiteral("function Ln(X: Extended): Extended;"); }
    void ExecuteFunction() override;
};
class TraPowerFunction : public TraMathFunction {
public:
    QString Declaration() const override { return QStringLiteral("function Power(Base, Exponent: Extended): Extended;"); }
    void ExecuteFunction() override;
};
class TraRoundFunction : public TraMathFunction {
public:
    // Goes to the nearest whole number, with halves to the even neighbour under the default
    // rounding mode. NaN and infinity stop the run.
    QString Declaration() const override { return QStringLiteral("function Round(X: Extended): Integer;"); }
    void ExecuteFunction() override;
};
class TraSinFunction : public TraMathFunction {
public:
    QString Declaration() const override { return QStringLiteral("function Sin(X: Extended): Extended;"); }
    void ExecuteFunction() override;
};
class TraSqrFunction : public TraMathFunction {
public:
    QString Declaration() const override { return QStringLiteral("function Sqr(X: Extended): Extended;"); }
    void ExecuteFunction() override;
};
class TraSqrtFunction : public TraMathFunction {
public:
    // X must not be negative; 0 is allowed.
    QString Declaration() const override { return QStringLiteral("function Sqrt(X: Extended): Extended;"); }
    void ExecuteFunction() override;
};
class TraTanFunction : public TraMathFunction {
public:
    QString Declaration() const override { return QStringLiteral("function Tan(X: Extended): Extended;"); }
    void ExecuteFunction() override;
};
class TraTanhFunction : public TraMathFunction {
public:
    QString Declaration() const override { return QStringLiteral("function Tanh(X: Extended): Extended;"); }
    void ExecuteFunction() override;
};
class TraTruncFunction : public TraMathFunction {
public:
    // Cuts toward zero and returns an Integer, so NaN and infinity are refused.
    QString Declaration() const override { return QStringLiteral("function Trunc(X: Extended): Integer;"); }
    void ExecuteFunction() override;
};

// Utility
class TraMessageBeepFunction : public TraUtilityFunction {
public:
    // Neither takes nor returns anything: all it does is run the handler given to
    // SetMessageBeepHandler.
    QString Declaration() const override { return QStringLiteral("procedure MessageBeep;"); }
    bool IsFunction() const override { return false; }
    bool HasParams() const override { return false; }
    void ExecuteFunction() override;
};
class TraShowMessageFunction : public TraUtilityFunction {
public:
    // Passes the text to the handler given to SetShowMessageHandler, or to the standard message
    // dialog when none was set.
    QString Declaration() const override { return QStringLiteral("procedure ShowMessage(const Msg: string);"); }
    bool IsFunction() const override { return false; }
    void ExecuteFunction() override;
};

namespace script {
/// Registers the 54 routines in library order (the registry calls it on first use).
void RegisterSystemFunctions();

/// What Pos, Copy, UpperCase and LowerCase compute from their arguments (the routines and
/// the compiled form's calls of them share these).
qint32 PosOfText(const QString& aSubstr, const QString& aText);
// aIndex counts from 1 and is raised to 1 when lower. An index past the end or a negative count
// gives an empty text, and a count that is too long stops at the end.
QString CopyOfText(const QString& aText, qint64 aIndex, qint64 aCount);
// Takes the text by value and changes that copy, so the caller's string stays as it is; passing a
// temporary saves the copying.
QString UpperCaseText(QString aText);
QString LowerCaseText(QString aText);
}  // namespace script

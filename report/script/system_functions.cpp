/*
 * Computes the built-in script routines and registers them under their script names. A call
 * reaches ExecuteFunction, which reads its arguments by position with the Param readers and writes
 * a function's result at position ParamCount(), or a procedure's results back into its var
 * parameters. Bad input is turned into EScriptRunError through fail, orFail, inRange and math, so
 * a routine that fails stops before it writes. ShowMessage and MessageBeep go through two
 * replaceable handlers, the state shared here. Pos, Copy, UpperCase and LowerCase delegate to free
 * functions at the end, which other callers can use without a routine object.
 */
#include "report/script/system_functions.h"

#include "platform/base/day_time.h"
#include "platform/format/date_time_format.h"
#include "platform/format/date_time_parse.h"
#include "platform/format/edit_mask.h"
#include "platform/format/number_format.h"
#include "platform/format/number_parse.h"
#include "platform/ui/dialog_service.h"
#include "report/model/report_utils.h"
#include "report/model/text_layout.h"
#include "report/page/resource_manager.h"
#include "report/script/errors.h"

#include <QDate>
#include <QTime>

#include <cmath>

namespace script {

namespace {

// Never returns, so the code after a failed check can rely on the checked condition.
[[noreturn]] void fail(const QString& cause) {
    throw EScriptRunError(cause);
}

// Unwraps a parse result: the value on success, or a script run error carrying the parser's own
// text. It lets the StrTo routines parse and report in a single expression.
template <class T>
T orFail(const base::Result<T>& r) {
    // Must come before value() is read, since a failed result holds an error and no value.
    if (!r)
        fail(r.error().text);
    return r.value();
}

// Shifts a to z down by 32 (a is 97, A is 65) and leaves other characters alone, so accented
// letters keep their case and the result does not depend on the locale or change the length.
QString asciiUpper(QString s) {
    for (QChar& c : s)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return s;
}

// The reverse of asciiUpper, with the same limit to the 26 ASCII letters.
QString asciiLower(QString s) {
    for (QChar& c : s)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return s;
}

// Compares without regard to ASCII case. The sign gives the order and the size is the distance at
// the first difference: "abc" against "ABD" gives 67 - 68 = -1.
int compareText(const QString& a, const QString& b) {
    const QString ua = asciiUpper(a), ub = asciiUpper(b);
    const qsizetype n = std::min(ua.size(), ub.size());
    for (qsizetype i = 0; i < n; ++i)
        if (ua[i] != ub[i])
            return int(ua[i].unicode()) - int(ub[i].unicode());
    // With an equal common part the shorter text comes first: "ab" against "abcd" gives 2 - 4 =
    // -2, and equal texts give 0.
    return int(ua.size() - ub.size());
}

/// A whole number in [low, high], else a run failure naming the routine's argument.
int inRange(qint32 v, int low, int high, const char* what) {
    // Both bounds are allowed: hour 23 passes, and hour 24 fails with "Hour out of range: 24".
    if (v < low || v > high)
        fail(QStringLiteral("%1 out of range: %2").arg(QLatin1String(what)).arg(v));
    return v;
}

// Lets finite numbers through unchanged and stops on the two values that have no integer form.
// Round and Trunc use it because their results are declared Integer.
long double math(long double v) {
    if (std::isnan(v))
        fail(QStringLiteral("Invalid floating point operation"));
    if (std::isinf(v))
        fail(QStringLiteral("Floating point overflow"));
    return v;
}

// The handler lives in a function-local static, so it exists from its first use whatever the order
// of static initialization. It is returned by reference so that SetShowMessageHandler can replace
// it in place.
std::function<void(const QString&)>& showMessageHandler() {
    static std::function<void(const QString&)> handler = [](const QString& text) { ui::Message(text); };
    return handler;
}

// Works as showMessageHandler does, but the default does nothing: MessageBeep is silent until a
// handler is set.
std::function<void()>& beepHandler() {
    static std::function<void()> handler = [] {};
    return handler;
}

}  // namespace

// Replaces the handler for the whole process, not for one script. Pass a callable: an empty
// std::function would throw std::bad_function_call when ShowMessage runs.
void SetShowMessageHandler(std::function<void(const QString&)> aHandler) {
    showMessageHandler() = std::move(aHandler);
}

// Pass a callable here too; a lambda with an empty body turns the beep off.
void SetMessageBeepHandler(std::function<void()> aHandler) {
    beepHandler() = std::move(aHandler);
}

}  // namespace script

using namespace script;

// ---- categories ------------------------------------------------------------------------

namespace {

/// A category's numbered text, or its name when the texts are not loaded.
QString categoryText(int aNumber, const char* aName) {
    const QString translated = ppGetMessageText(aNumber);
    return translated.isEmpty() ? QString::fromLatin1(aName) : translated;
}

}  // namespace

// The category texts are asked for on each call and not stored here. The number picks the loaded
// text, and the English name is the fallback.
QString TraStringFunction::Category() const { return categoryText(975, "String"); }
QString TraConversionFunction::Category() const { return categoryText(924, "Conversion"); }
QString TraFormatFunction::Category() const { return categoryText(939, "Format"); }
QString TraDateTimeFunction::Category() const { return categoryText(928, "DateTime"); }
QString TraMathFunction::Category() const { return categoryText(950, "Math"); }

// ---- the routines ----------------------------------------------------------------------

void TraCapitalizeFunction::ExecuteFunction() {
    // Arguments take positions 0 to ParamCount() - 1, so ParamCount() itself is the result's
    // place: here the text is at 0 and the result at 1. The other functions follow the same
    // pattern.
    SetParam(ParamCount(), QString(ppProperCase(ParamString(0))));
}

void TraCopyFunction::ExecuteFunction() {
    SetParam(ParamCount(), script::CopyOfText(ParamString(0), ParamInteger(1), ParamInteger(2)));
}

void TraDeleteFunction::ExecuteFunction() {
    // Works on a local text and writes it back to position 0, the var parameter, since a procedure
    // has no result.
    QString s = ParamString(0);
    const qint64 index = ParamInteger(1), count = ParamInteger(2);
    // An index outside the text or a count below 1 leaves the text as it was. The lower bound
    // matters because QString::remove counts a negative position from the end, so index 0 would
    // hit the last character. A count past the end is cut: deleting 10 from 2 in "abc" leaves "a".
    if (index >= 1 && index <= s.size() && count > 0)
        s.remove(index - 1, count);
    SetParam(0, QString(s));
}

void TraInsertFunction::ExecuteFunction() {
    // The source is at position 0 and the text to change at 1, so the write-back goes to 1, unlike
    // Delete.
    QString s = ParamString(1);
    const QString source = ParamString(0);
    // Pulls the index into 1 to size + 1: 0 inserts in front, and 99 in a text of 3 becomes 4 and
    // appends. Without the upper limit QString::insert would pad the gap.
    const qint64 index = std::clamp<qint64>(ParamInteger(2), 1, s.size() + 1);
    // Has to run before the insert, while s still has its old length and the two sizes are the
    // parts being joined.
    script::CheckStringGrowth(s.size(), source.size());
    s.insert(index - 1, source);
    SetParam(1, QString(s));
}

void TraLengthFunction::run() {
    // An argument whose value is a text (a String, or a Variant holding one, as a field read
    // gives) is counted where it is: what passing it into the String formal and counting
    // there gives, without the copy. The argument runs once either way.
    TraVariableValue* formal = ParamCount() == 1 ? Params(0) : nullptr;
    // The shortcut needs one argument not yet passed and a read-only formal that has a value
    // object. Any other call takes the ordinary route through the base class.
    if (ArgumentsPassed || ArgumentCount() != 1 || !formal || !formal->IsReadOnly || !formal->Value()) {
        TraSystemFunction::run();
        return;
    }
    // From here on the argument has been run, so the paths below finish the call themselves and do
    // not go back to the base run.
    TraValue* argument = ArgumentValue(0);
    const QString* text = TextIn(argument);
    TraValue* result = ResultValue() ? ResultValue()->Evaluate() : nullptr;
    // The tag check makes the cast below valid; a missing or non-Integer result takes the slower
    // path.
    if (text && result && result->ValueTag() == TraValue::Tag::Integer) {
        // The formal parameter is not assigned on this path, so nothing after it may read the text
        // from there.
        static_cast<TraIntegerValue*>(result)->SetValue(qint32(text->size()));
        return;
    }
    // Reached when the argument is not a text or the result is not an Integer: the formal converts
    // the value by assignment, and the ordinary computation then reads it. With no argument value
    // the formal keeps what it holds.
    if (argument)
        formal->Value()->AssignValue(argument);
    ExecuteFunction();
}

void TraLengthFunction::ExecuteFunction() {
    // The string formal's length read in place and an Integer result written directly: what
    // ParamString and SetParam give, without the copy and the casts.
    TraValue* text = Params(0)->Value();
    TraValue* result = ResultValue() ? ResultValue()->Evaluate() : nullptr;
    // Both tags are tested before the static casts, which do no checking of their own.
    if (text && text->ValueTag() == TraValue::Tag::String && result && result->ValueTag() == TraValue::Tag::Integer) {
        // QString counts UTF-16 units, so a character outside the basic plane, such as most emoji,
        // counts as 2.
        static_cast<TraIntegerValue*>(result)->SetValue(qint32(static_cast<TraStringValue*>(text)->Value().size()));
        return;
    }
    // General route for other value kinds: ParamString supplies the text and SetParam stores the
    // number.
    SetParam(ParamCount(), static_cast<long double>(ParamString(0).size()));
}

void TraPosFunction::ExecuteFunction() {
    // Substr is argument 0 and the searched text argument 1.
    SetParam(ParamCount(), static_cast<long double>(script::PosOfText(ParamString(0), ParamString(1))));
}

void TraCompareTextFunction::ExecuteFunction() {
    SetParam(ParamCount(), static_cast<long double>(compareText(ParamString(0), ParamString(1))));
}

void TraUpperCaseFunction::ExecuteFunction() {
    SetParam(ParamCount(), script::UpperCaseText(ParamString(0)));
}

void TraLowerCaseFunction::ExecuteFunction() {
    SetParam(ParamCount(), script::LowerCaseText(ParamString(0)));
}

void TraStrToCurrFunction::ExecuteFunction() {
    // Uses the same parser as StrToFloat; no rounding to currency precision happens here.
    SetParam(ParamCount(), static_cast<long double>(orFail(format::TryStrToFloat(ParamString(0)))));
}

void TraStrToDateFunction::ExecuteFunction() {
    // Dates and times travel through the parameter list as a double counting days, while plain
    // numeric results are passed as long double.
    SetParam(ParamCount(), static_cast<double>(base::DateToDays(orFail(format::TryStrToDate(ParamString(0))))));
}

void TraStrToDateTimeFunction::ExecuteFunction() {
    SetParam(ParamCount(), static_cast<double>(base::DateTimeToDays(orFail(format::TryStrToDateTime(ParamString(0))))));
}

void TraStrToFloatFunction::ExecuteFunction() {
    SetParam(ParamCount(), static_cast<long double>(orFail(format::TryStrToFloat(ParamString(0)))));
}

void TraStrToIntFunction::ExecuteFunction() {
    SetParam(ParamCount(), static_cast<long double>(orFail(format::TryStrToInt(ParamString(0)))));
}

void TraStrToIntDefFunction::ExecuteFunction() {
    // Skips orFail on purpose of its contract: a text that is no integer gives argument 1 and
    // raises no error.
    SetParam(ParamCount(), static_cast<long double>(format::StrToIntDef(ParamString(0), ParamInteger(1))));
}

void TraStrToTimeFunction::ExecuteFunction() {
    SetParam(ParamCount(), static_cast<double>(base::TimeToDays(orFail(format::TryStrToTime(ParamString(0))))));
}

void TraCurrToStrFunction::ExecuteFunction() {
    // There is no formatting step: the text is whatever ParamString gives for the Currency
    // argument.
    SetParam(ParamCount(), QString(ParamString(0)));
}

void TraDateToStrFunction::ExecuteFunction() {
    SetParam(ParamCount(), QString(format::DateToStr(base::DaysToDate(ParamDays(0)))));
}

void TraDateTimeToStrFunction::ExecuteFunction() {
    SetParam(ParamCount(), QString(format::DateTimeToStr(base::DaysToDateTime(ParamDays(0)))));
}

void TraFloatToStrFunction::ExecuteFunction() {
    SetParam(ParamCount(), QString(FormatGeneral(ParamExtended(0), 15)));
}

void TraIntToStrFunction::ExecuteFunction() {
    SetParam(ParamCount(), QString(QString::number(ParamInteger(0))));
}

void TraTimeToStrFunction::ExecuteFunction() {
    SetParam(ParamCount(), QString(format::TimeToStr(base::DaysToTime(ParamDays(0)))));
}

void TraFormatCurrFunction::ExecuteFunction() {
    // The value is narrowed to double for the formatter, so any extra precision of long double is
    // lost before formatting.
    SetParam(ParamCount(), QString(format::FormatCurr(ParamString(0), double(ParamExtended(1)))));
}

void TraFormatDateTimeFunction::ExecuteFunction() {
    SetParam(ParamCount(), QString(format::FormatDateTime(ParamString(0), ParamDays(1))));
}

void TraFormatFloatFunction::ExecuteFunction() {
    SetParam(ParamCount(), QString(format::FormatFloat(ParamString(0), double(ParamExtended(1)))));
}

void TraFormatMaskTextFunction::ExecuteFunction() {
    SetParam(ParamCount(), QString(format::FormatMaskText(ParamString(0), ParamString(1))));
}

void TraFormatStringFunction::ExecuteFunction() {
    // Makes the same call as FormatMaskText, so the two routines give equal results for equal
    // arguments.
    SetParam(ParamCount(), QString(format::FormatMaskText(ParamString(0), ParamString(1))));
}

void TraCurrentDateFunction::ExecuteFunction() {
    SetParam(ParamCount(), static_cast<double>(TodayDays()));
}

void TraDayOfWeekFunction::ExecuteFunction() {
    const QDate d = base::DaysToDate(ParamDays(0));
    // QDate::dayOfWeek gives 0 for an invalid date, which the formula below would turn into 1, a
    // believable Sunday.
    if (!d.isValid())
        fail(QStringLiteral("Invalid date"));
    // Qt numbers Monday 1 to Sunday 7, while the script result runs from Sunday 1 to Saturday 7:
    // Sunday gives 7 % 7 + 1 = 1 and Monday 1 % 7 + 1 = 2.
    SetParam(ParamCount(), static_cast<long double>(d.dayOfWeek() % 7 + 1));
}

void TraCurrentDateTimeFunction::ExecuteFunction() {
    SetParam(ParamCount(), static_cast<double>(NowDays()));
}

void TraCurrentTimeFunction::ExecuteFunction() {
    SetParam(ParamCount(), static_cast<double>(TimeOfDayDays()));
}

void TraEncodeTimeFunction::ExecuteFunction() {
    // Each part is checked before the QTime is built. C++ does not fix the order in which these
    // arguments are evaluated, so with two bad parts either may be the one reported.
    const QTime t(inRange(ParamInteger(0), 0, 23, "Hour"), inRange(ParamInteger(1), 0, 59, "Min"),
                  inRange(ParamInteger(2), 0, 59, "Sec"), inRange(ParamInteger(3), 0, 999, "MSec"));
    SetParam(ParamCount(), static_cast<double>(base::TimeToDays(t)));
}

void TraDecodeTimeFunction::ExecuteFunction() {
    const double days = ParamDays(0);
    // Keeps the time of day and drops whole days and the sign: both 1.25 and -1.25 give 0.25,
    // which is 06:00.
    const double fraction = std::fabs(days - std::trunc(days));
    // Rounds to the nearest millisecond so that a floating-point residue does not lose one. The
    // remainder is needed because a fraction just under 1 can round up to 86400000, which must
    // become 0 and not hour 24.
    const qint64 ms = qint64(std::llround(fraction * 86400000.0)) % 86400000;
    // For 0.52 the count is 44928000 ms: hour 12, minute 748 % 60 = 28, second 44928 % 60 = 48 and
    // 0 ms.
    SetParam(1, qint32((ms / 3600000)));
    SetParam(2, qint32((ms / 60000 % 60)));
    SetParam(3, qint32((ms / 1000 % 60)));
    SetParam(4, qint32((ms % 1000)));
}

void TraEncodeDateFunction::ExecuteFunction() {
    // The range checks name the argument at fault but let through days that a given month lacks.
    const QDate d(inRange(ParamInteger(0), 1, 9999, "Year"), inRange(ParamInteger(1), 1, 12, "Month"),
                  inRange(ParamInteger(2), 1, 31, "Day"));
    // Catches those, such as 30 February or 29 February in a common year.
    if (!d.isValid())
        fail(QStringLiteral("Invalid date: %1-%2-%3").arg(ParamInteger(0)).arg(ParamInteger(1)).arg(ParamInteger(2)));
    SetParam(ParamCount(), static_cast<double>(base::DateToDays(d)));
}

void TraDecodeDateFunction::ExecuteFunction() {
    const QDate d = base::DaysToDate(ParamDays(0));
    // Tested before the three writes, so on failure the caller's variables keep their values.
    if (!d.isValid())
        fail(QStringLiteral("Invalid date"));
    SetParam(1, qint32(d.year()));
    SetParam(2, qint32(d.month()));
    SetParam(3, qint32(d.day()));
}

void TraArcTanFunction::ExecuteFunction() {
    // Angles in the trigonometric routines are in radians, as in the C++ library.
    SetParam(ParamCount(), static_cast<long double>(std::atan(ParamExtended(0))));
}

void TraCosFunction::ExecuteFunction() {
    SetParam(ParamCount(), static_cast<long double>(std::cos(ParamExtended(0))));
}

void TraCoshFunction::ExecuteFunction() {
    SetParam(ParamCount(), static_cast<long double>(std::cosh(ParamExtended(0))));
}

void TraCotanFunction::ExecuteFunction() {
    const long double t = std::tan(ParamExtended(0));
    // A tangent of exactly 0, as for an argument of 0, has no reciprocal and is reported before
    // the division.
    if (t == 0)
        fail(QStringLiteral("Division by zero"));
    SetParam(ParamCount(), static_cast<long double>(1 / t));
}

void TraExpFunction::ExecuteFunction() {
    SetParam(ParamCount(), static_cast<long double>(std::exp(ParamExtended(0))));
}

void TraFracFunction::ExecuteFunction() {
    // Keeps the sign of the argument, because trunc goes toward zero: -2.75 gives -2.75 - (-2) =
    // -0.75.
    SetParam(ParamCount(), static_cast<long double>(ParamExtended(0) - std::trunc(ParamExtended(0))));
}

void TraIntFunction::ExecuteFunction() {
    SetParam(ParamCount(), static_cast<long double>(std::trunc(ParamExtended(0))));
}

void TraIntPowerFunction::ExecuteFunction() {
    // Negative exponents work: 2 to the power -2 gives 0.25.
    SetParam(ParamCount(), static_cast<long double>(std::pow(ParamExtended(0), static_cast<long double>(ParamInteger(1)))));
}

void TraLnFunction::ExecuteFunction() {
    // Zero is refused as well as negative numbers; std::log would give minus infinity or NaN
    // there.
    if (ParamExtended(0) <= 0)
        fail(QStringLiteral("Invalid floating point operation"));
    SetParam(ParamCount(), static_cast<long double>(std::log(ParamExtended(0))));
}

void TraPowerFunction::ExecuteFunction() {
    SetParam(ParamCount(), static_cast<long double>(std::pow(ParamExtended(0), ParamExtended(1))));
}

void TraRoundFunction::ExecuteFunction() {
    // Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives
    // 4.
    SetParam(ParamCount(), static_cast<long double>(std::nearbyint(math(ParamExtended(0)))));
}

void TraSinFunction::ExecuteFunction() {
    SetParam(ParamCount(), static_cast<long double>(std::sin(ParamExtended(0))));
}

void TraSqrFunction::ExecuteFunction() {
    SetParam(ParamCount(), static_cast<long double>(ParamExtended(0) * ParamExtended(0)));
}

void TraSqrtFunction::ExecuteFunction() {
    // Unlike Ln, zero is accepted and gives 0.
    if (ParamExtended(0) < 0)
        fail(QStringLiteral("Invalid floating point operation"));
    SetParam(ParamCount(), static_cast<long double>(std::sqrt(ParamExtended(0))));
}

void TraTanFunction::ExecuteFunction() {
    SetParam(ParamCount(), static_cast<long double>(std::tan(ParamExtended(0))));
}

void TraTanhFunction::ExecuteFunction() {
    SetParam(ParamCount(), static_cast<long double>(std::tanh(ParamExtended(0))));
}

void TraTruncFunction::ExecuteFunction() {
    // Cuts toward zero as Int does (-2.7 gives -2), but refuses NaN and infinity because the
    // result is an Integer.
    SetParam(ParamCount(), static_cast<long double>(std::trunc(math(ParamExtended(0)))));
}

void TraMessageBeepFunction::ExecuteFunction() {
    // The first pair of parentheses fetches the current handler and the second runs it.
    beepHandler()();
}

void TraShowMessageFunction::ExecuteFunction() {
    showMessageHandler()(ParamString(0));
}

namespace script {

// Ties each class to the name scripts call it by. A new routine needs a line here besides its
// class, and the name should match the one in its Declaration.
void RegisterSystemFunctions() {
    raRegisterFunction<TraCapitalizeFunction>(QStringLiteral("Capitalize"));
    raRegisterFunction<TraCopyFunction>(QStringLiteral("Copy"));
    raRegisterFunction<TraDeleteFunction>(QStringLiteral("Delete"));
    raRegisterFunction<TraInsertFunction>(QStringLiteral("Insert"));
    raRegisterFunction<TraLengthFunction>(QStringLiteral("Length"));
    raRegisterFunction<TraPosFunction>(QStringLiteral("Pos"));
    raRegisterFunction<TraCompareTextFunction>(QStringLiteral("CompareText"));
    raRegisterFunction<TraUpperCaseFunction>(QStringLiteral("UpperCase"));
    raRegisterFunction<TraLowerCaseFunction>(QStringLiteral("LowerCase"));
    raRegisterFunction<TraStrToCurrFunction>(QStringLiteral("StrToCurr"));
    raRegisterFunction<TraStrToDateFunction>(QStringLiteral("StrToDate"));
    raRegisterFunction<TraStrToDateTimeFunction>(QStringLiteral("StrToDateTime"));
    raRegisterFunction<TraStrToFloatFunction>(QStringLiteral("StrToFloat"));
    raRegisterFunction<TraStrToIntFunction>(QStringLiteral("StrToInt"));
    raRegisterFunction<TraStrToIntDefFunction>(QStringLiteral("StrToIntDef"));
    raRegisterFunction<TraStrToTimeFunction>(QStringLiteral("StrToTime"));
    raRegisterFunction<TraCurrToStrFunction>(QStringLiteral("CurrToStr"));
    raRegisterFunction<TraDateToStrFunction>(QStringLiteral("DateToStr"));
    raRegisterFunction<TraDateTimeToStrFunction>(QStringLiteral("DateTimeToStr"));
    raRegisterFunction<TraFloatToStrFunction>(QStringLiteral("FloatToStr"));
    raRegisterFunction<TraIntToStrFunction>(QStringLiteral("IntToStr"));
    raRegisterFunction<TraTimeToStrFunction>(QStringLiteral("TimeToStr"));
    raRegisterFunction<TraFormatCurrFunction>(QStringLiteral("FormatCurr"));
    raRegisterFunction<TraFormatDateTimeFunction>(QStringLiteral("FormatDateTime"));
    raRegisterFunction<TraFormatFloatFunction>(QStringLiteral("FormatFloat"));
    raRegisterFunction<TraFormatMaskTextFunction>(QStringLiteral("FormatMaskText"));
    raRegisterFunction<TraFormatStringFunction>(QStringLiteral("FormatString"));
    raRegisterFunction<TraCurrentDateFunction>(QStringLiteral("CurrentDate"));
    raRegisterFunction<TraDayOfWeekFunction>(QStringLiteral("DayOfWeek"));
    raRegisterFunction<TraCurrentDateTimeFunction>(QStringLiteral("CurrentDateTime"));
    raRegisterFunction<TraCurrentTimeFunction>(QStringLiteral("CurrentTime"));
    raRegisterFunction<TraEncodeTimeFunction>(QStringLiteral("EncodeTime"));
    raRegisterFunction<TraDecodeTimeFunction>(QStringLiteral("DecodeTime"));
    raRegisterFunction<TraEncodeDateFunction>(QStringLiteral("EncodeDate"));
    raRegisterFunction<TraDecodeDateFunction>(QStringLiteral("DecodeDate"));
    raRegisterFunction<TraArcTanFunction>(QStringLiteral("ArcTan"));
    raRegisterFunction<TraCosFunction>(QStringLiteral("Cos"));
    raRegisterFunction<TraCoshFunction>(QStringLiteral("Cosh"));
    raRegisterFunction<TraCotanFunction>(QStringLiteral("Cotan"));
    raRegisterFunction<TraExpFunction>(QStringLiteral("Exp"));
    raRegisterFunction<TraFracFunction>(QStringLiteral("Frac"));
    raRegisterFunction<TraIntFunction>(QStringLiteral("Int"));
    raRegisterFunction<TraIntPowerFunction>(QStringLiteral("IntPower"));
    raRegisterFunction<TraLnFunction>(QStringLiteral("Ln"));
    raRegisterFunction<TraPowerFunction>(QStringLiteral("Power"));
    raRegisterFunction<TraRoundFunction>(QStringLiteral("Round"));
    raRegisterFunction<TraSinFunction>(QStringLiteral("Sin"));
    raRegisterFunction<TraSqrFunction>(QStringLiteral("Sqr"));
    raRegisterFunction<TraSqrtFunction>(QStringLiteral("Sqrt"));
    raRegisterFunction<TraTanFunction>(QStringLiteral("Tan"));
    raRegisterFunction<TraTanhFunction>(QStringLiteral("Tanh"));
    raRegisterFunction<TraTruncFunction>(QStringLiteral("Trunc"));
    raRegisterFunction<TraMessageBeepFunction>(QStringLiteral("MessageBeep"));
    raRegisterFunction<TraShowMessageFunction>(QStringLiteral("ShowMessage"));
}

}  // namespace script

namespace script {

qint32 PosOfText(const QString& aSubstr, const QString& aText) {
    // Turns Qt's index from 0 into a position from 1, and its -1 for no match into 0. "lo" in
    // "hello" gives 4, and an empty substring gives 1.
    return qint32(aText.indexOf(aSubstr) + 1);
}

QString CopyOfText(const QString& aText, qint64 aIndex, qint64 aCount) {
    // An index below 1 is raised to 1 without shortening the count: index 0 and count 2 on "abc"
    // gives "ab".
    const qint64 index = std::max<qint64>(aIndex, 1);
    // The test for a negative count is needed because QString::mid reads -1 as "up to the end". A
    // count past the end is cut: index 2 and count 10 on "abc" gives "bc".
    return index > aText.size() || aCount < 0 ? QString() : aText.mid(index - 1, aCount);
}

QString UpperCaseText(QString aText) {
    return asciiUpper(std::move(aText));
}

QString LowerCaseText(QString aText) {
    return asciiLower(std::move(aText));
}

}  // namespace script

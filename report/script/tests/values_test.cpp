/*
 * Checks how script value nodes convert into one another when assigned or copied, what a newly
 * created node of each type shows, and how a character is read out of a text. Small factories
 * return functions that build nodes, so a table row holds recipes and each row runs on nodes of
 * its own. The conversion tables go through AssignValue or CopyFrom and then compare the target's
 * text, so they depend on number and date formatting as well as on the conversion. Other tests
 * follow the notification sent by an assignment and compare character reading with Qt's own
 * decoding.
 */
#include "report/script/values.h"

#include "report/script/enum_types.h"
#include "report/script/errors.h"
#include "report/script/value_reading.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Make = std::function<std::unique_ptr<TraValue>()>;

// Gives back a recipe, not a node: the lambda keeps its own copy of v and each call builds a new
// node that the caller owns. The other factories work the same way.
Make integer(qint32 v) {
    return [v] { return std::make_unique<TraIntegerValue>(v); };
}
Make extended(long double v) {
    return [v] { return std::make_unique<TraExtendedValue>(v); };
}
Make dbl(double v) {
    return [v] { return std::make_unique<TraDoubleValue>(v); };
}
Make single(float v) {
    return [v] { return std::make_unique<TraSingleValue>(v); };
}
// The argument counts units of 1/10,000, so 79999 stands for 7.9999 and 12345 for 1.2345.
Make currency(qint64 tenThousandths) {
    return [tenThousandths] { return std::make_unique<TraCurrencyValue>(tenThousandths); };
}
// Only the pointer is captured and the characters are decoded at each call, so v must outlive the
// recipe. The string literals passed here do.
Make string(const char* v) {
    return [v] { return std::make_unique<TraStringValue>(QString::fromUtf8(v)); };
}
Make chr(char32_t v) {
    return [v] { return std::make_unique<TraCharValue>(v); };
}
Make boolean(bool v) {
    return [v] { return std::make_unique<TraBooleanValue>(v); };
}
// The C++ type of the argument decides what the variant holds: variant(0) carries an int and
// variant(true) a bool, which the Boolean rows rely on to get different results.
Make variant(QVariant v) {
    return [v] { return std::make_unique<TraVariantValue>(v); };
}
// The value is a day number whose fraction is the time of day: 45000.75 shows as 3/15/2023 6:00:00
// PM.
Make dateTime(double v) {
    return [v] { return std::make_unique<TraDateTimeValue>(v); };
}
Make date(double v) {
    return [v] { return std::make_unique<TraDateValue>(v); };
}
Make time(double v) {
    return [v] { return std::make_unique<TraTimeValue>(v); };
}
Make enumValue(const char* type, int ord) {
    return [type, ord] { return std::make_unique<TraEnumValue>(QString::fromLatin1(type), ord); };
}
Make nilObject() {
    return [] { return std::make_unique<TraObjectValue>(); };
}

/// What a target shows after taking a source: its text, "unchanged" when the kind was not
/// taken, or "error: <cause>" for a run failure.
QString assign(const Make& target, const Make& source) {
    std::unique_ptr<TraValue> t = target();
    std::unique_ptr<TraValue> s = source();
    // Taken before the assignment, so that a target which refuses a source and still alters its
    // text can be told apart from one left alone.
    const QString before = t->GetText();
    try {
        // The source is lent as a plain pointer; s keeps ownership and frees it on return.
        const bool taken = t->AssignValue(s.get());
        if (!taken)
            return t->GetText() == before ? QStringLiteral("unchanged") : QStringLiteral("changed though refused");
        return t->GetText();
    } catch (const EScriptRunError& e) {
        // Only a script run error becomes text. Another kind of exception leaves this function and
        // makes the calling test fail.
        return QStringLiteral("error: ") + e.Cause();
    }
}

struct ConversionCase {
    const char* what;
    Make target;
    Make source;
    const char* result;
};

// Targets such as string("x") or variant(1) start with a text other than the expected one, so an
// assignment that reports success without storing anything shows up.
TEST(ScriptValues, each_kind_takes_the_kinds_it_accepts_converted) {
    // The out-of-range rows need two sizes: 4294967301 is past 32 bits, and keeping only the low
    // 32 bits would give 5, while 1e30 is past 64 bits too and has another cause text. Currency
    // rounds in units of 1/10,000: 1.23456 is 12345.6 units and becomes 12346, shown as 1.2346;
    // 0.00015 is 1.5 units and goes to the even 2, shown as 0.0002.
    const ConversionCase cases[] = {
        // String
        {"string from string", string("x"), string("abc"), "abc"},
        {"string from char", string("x"), chr(U'é'), "é"},
        {"string from variant", string("x"), variant(42), "42"},
        {"string from Null variant", string("x"), variant(script::NullVariant()), ""},
        {"string from integer", string("x"), integer(1), "unchanged"},
        // Char
        {"char from string", chr(U'x'), string("bcd"), "b"},
        {"char from empty string", chr(U'x'), string(""), "NUL"},
        {"char from integer", chr(U'x'), integer(65), "unchanged"},
        // Integer: truncation toward zero; out of range is a run failure
        {"integer from 2.9", integer(0), extended(2.9L), "2"},
        {"integer from -2.9", integer(0), dbl(-2.9), "-2"},
        {"integer from currency 7.9999", integer(0), currency(79999), "7"},
        {"integer from 2^32 + 5", integer(0), dbl(4294967301.0), "error: Range check error"},
        {"integer from 1e30", integer(0), extended(1e30L), "error: Invalid floating point operation"},
        {"integer from variant 2.5 rounds to even", integer(0), variant(2.5), "2"},
        {"integer from variant '12'", integer(0), variant(QStringLiteral("12")), "12"},
        {"integer from variant 'x'", integer(0), variant(QStringLiteral("x")),
         "error: Could not convert variant of type (String) into type (Integer)"},
        {"integer from Null variant", integer(0), variant(script::NullVariant()),
         "error: Could not convert variant of type (Null) into type (Integer)"},
        {"integer from nil", integer(9), nilObject(), "0"},
        {"integer from string", integer(1), string("1"), "unchanged"},
        {"integer from boolean", integer(1), boolean(true), "unchanged"},
        // Floats
        {"single from integer", single(0), integer(3), "3"},
        {"single shows 8 digits", single(0), extended(1.0L / 3), "0.33333334"},
        {"double shows 15 digits", dbl(0), extended(1.0L / 3), "0.333333333333333"},
        {"extended shows 18 digits", extended(0), extended(1.0L / 3), "0.333333333333333333"},
        {"extended scientific above 18 digits", extended(0), extended(1e20L), "1E20"},
        {"extended scientific below 1e-5", extended(0), extended(1.5e-7L), "1.5E-7"},
        {"extended shows a double's binary error", extended(0), dbl(0.1), "0.100000000000000006"},
        {"double from currency", dbl(0), currency(12345), "1.2345"},
        // A date is its day number (it used to be refused, silently leaving 0)
        {"double from date", dbl(0), date(45000), "45000"},
        {"extended from date-time", extended(0), dateTime(45000.75), "45000.75"},
        {"single from time", single(0), time(0.25), "0.25"},
        // Currency: nearest, ties to even
        {"currency from 1.23456", currency(0), dbl(1.23456), "1.2346"},
        {"currency from 0.00005 ties to even", currency(0), extended(0.00005L), "0"},
        {"currency from 0.00015 ties to even", currency(0), extended(0.00015L), "0.0002"},
        // Dates: day numbers copied, integers refused
        {"date keeps a date-time's fraction", date(1), dateTime(45000.75), "3/15/2023"},
        {"date-time from double", dateTime(1), dbl(45000.75), "3/15/2023 6:00:00 PM"},
        {"date-time from integer", dateTime(45000.5), integer(7), "unchanged"},
        {"time from date-time", time(0.5), dateTime(45000.25), "6:00:00 AM"},
        {"date of 0 shows nothing", date(1), dbl(0), ""},
        // Variant: every kind
        {"variant from integer", variant(0), integer(5), "5"},
        {"variant from extended", variant(0), extended(2.5L), "2.5"},
        {"variant from boolean", variant(0), boolean(true), "True"},
        {"variant from enum", variant(0), enumValue("TppUnitType", 2), "2"},
        {"variant from Null variant", variant(0), variant(QVariant()), ""},
        {"variant from nil", variant(1), nilObject(), "0"},
        // Enumerated values and Booleans
        {"enum from enum keeps its type", enumValue("TppUnitType", 0), enumValue("TAlignment", 2), "utMillimeters"},
        {"enum from integer", enumValue("TppUnitType", 0), integer(1), "unchanged"},
        {"boolean from boolean", boolean(false), boolean(true), "True"},
        {"boolean from enum", boolean(false), enumValue("TAlignment", 1), "unchanged"},
        // A variant holding a Boolean gives it (a Variant holding True used to leave False);
        // a variant of any other kind is not accepted, as no other kind is.
        {"boolean from variant", boolean(false), variant(true), "True"},
        {"boolean from variant False", boolean(true), variant(false), "False"},
        {"boolean from variant 0", boolean(true), variant(0), "unchanged"},
        {"boolean from variant 'false'", boolean(true), variant(QStringLiteral("false")), "unchanged"},
        {"boolean from Null variant", boolean(false), variant(script::NullVariant()), "unchanged"},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.what);
        // "NUL" in the table stands for a text of one zero character. It can't be written
        // directly, because a C string ends at its first zero byte and would be read as empty.
        const QString expected = QString::fromUtf8(c.result) == QLatin1String("NUL") ? QString(QChar(0))
                                                                                      : QString::fromUtf8(c.result);
        EXPECT_EQ(assign(c.target, c.source), expected);
    }
}

TEST(ScriptValues, assigning_tells_listeners_also_when_refused) {
    TraIntegerValue target(1);
    TraVariableValue follower(QStringLiteral("f"), std::make_unique<TraIntegerValue>(0));
    // The follower is registered by address and stays owned by this test.
    target.AddNotify(&follower);
    TraIntegerValue seven(7);
    EXPECT_TRUE(target.AssignValue(&seven));
    // Nothing assigns to the follower directly: its own integer, which began at 0, can reach 7
    // only through the target's notification.
    EXPECT_EQ(follower.GetText(), QStringLiteral("f: 7"));
    TraStringValue text(QStringLiteral("x"));
    int told = 0;
    // Installed after the first assignment, so only the refused one is counted. Notifications with
    // another op add 0.
    follower.OnNotify = [&](TraCommunicator*, TraCommunicator*, int op) { told += op == script::kOpValueAssigned; };
    EXPECT_FALSE(target.AssignValue(&text));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(follower.GetText(), QStringLiteral("f: 7"));
}

// CopyFrom is stricter than AssignValue for some kinds: a Double takes an Extended when assigned
// but keeps its old value when copied from one. With no result examined here, the text alone tells
// whether the copy happened.
TEST(ScriptValues, copies_take_the_same_class_or_convert_by_kind) {
    struct CopyCase {
        const char* what;
        Make target;
        Make source;
        const char* text;
    };
    // Starting values are chosen so that a copy would be visible: day 45001 would show 3/16/2023,
    // so 3/15/2023 proves that the date-time kept its own day. The time row keeps only the
    // fraction of 45000.5, which is noon. The enum row begins with no type name and must take over
    // both type and ordinal, whereas an assigned enum keeps its own type.
    const CopyCase cases[] = {
        {"integer converts a double", integer(0), dbl(3.7), "3"},
        {"double copies only a double", dbl(1), extended(2.5L), "1"},
        {"date-time copies only a date-time", dateTime(45000), date(45001), "3/15/2023"},
        {"time converts a date", time(0), date(45000.5), "12:00:00 PM"},
        {"enum copies type and ordinal", enumValue("", 0), enumValue("TppUnitType", 1), "utInches"},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TraValue> t = c.target();
        std::unique_ptr<TraValue> s = c.source();
        t->CopyFrom(*s);
        EXPECT_EQ(t->GetText(), QString::fromUtf8(c.text));
    }
}

TEST(ScriptValues, empty_values_of_each_type) {
    static const struct {
        TraDataType type;
        const char* className;
        const char* text;  ///< null: depends on the clock
    } cases[] = {
        {TraDataType::daInteger, "TraIntegerValue", "0"},     {TraDataType::daSingle, "TraSingleValue", "0"},
        {TraDataType::daExtended, "TraExtendedValue", "0"},   {TraDataType::daCurrency, "TraCurrencyValue", "0"},
        {TraDataType::daChar, "TraCharValue", " "},           {TraDataType::daString, "TraStringValue", ""},
        {TraDataType::daBoolean, "TraBooleanValue", "False"}, {TraDataType::daVariant, "TraVariantValue", "0"},
        {TraDataType::daClass, "TraClassValue", nullptr},     {TraDataType::daEnum, "TraEnumValue", ""},
        {TraDataType::daDate, "TraDateValue", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.className);
        std::unique_ptr<TraValue> value;
        // Must stop the test on failure, since the next lines dereference value. The remaining
        // rows are then not run.
        ASSERT_TRUE(CreateValueOfType(c.type, value));
        // The text can't tell the types apart, as Integer, Single, Extended and Currency nodes all
        // show 0, so the class name is compared as well.
        EXPECT_EQ(value->ClassName(), QLatin1String(c.className));
        if (c.text) {
            EXPECT_EQ(value->GetText(), QString::fromUtf8(c.text));
        }
    }
    std::unique_ptr<TraValue> none;
    // A type without a value node is reported by a false result, and the pointer passed in stays
    // null.
    EXPECT_FALSE(CreateValueOfType(TraDataType::daMethod, none));
    EXPECT_EQ(none, nullptr);
    EXPECT_FALSE(CreateValueOfType(TraDataType::daUnknown, none));
}

}  // namespace

// The expected character comes from Qt's decoding and not from fixed numbers, so for a lone
// surrogate the rule is agreement with whatever toUcs4 gives.
TEST(ScriptValues, a_char_read_from_a_text_is_its_first_character_as_the_platform_decodes_it) {
    const QString texts[] = {
        QString(),                                    // none: 0
        QStringLiteral("m"),
        QStringLiteral("mz"),
        QString::fromUtf8("\xC3\xA9t\xC3\xA9"),           // é
        QString::fromUtf8("\xF0\x9F\x98\x80!"),            // a pair of surrogates: one character
        QString(QChar(0xD83D)),                       // a high surrogate alone
        QString(QChar(0xD83D)) + QChar(u'a'),         // a high surrogate before no low one
        QString(QChar(0xDE00)) + QChar(u'a'),         // a low surrogate first
    };
    for (const QString& text : texts) {
        // Two UTF-16 units are enough, because one character takes at most a surrogate pair. For
        // "mz" both units decode to characters of their own and the first is used.
        const QList<uint> decoded = text.left(2).toUcs4();
        const char32_t expected = decoded.isEmpty() ? 0 : char32_t(decoded[0]);
        EXPECT_EQ(script::reading::firstCodePoint(text), expected) << text.toStdString();
        TraStringValue node(text);
        // An empty text is compared through firstCodePoint only, where it gives 0; readChar is not
        // asked about an empty string node.
        if (!text.isEmpty()) {
            EXPECT_EQ(script::reading::readChar(&node), std::optional<char32_t>(expected)) << text.toStdString();
        }
    }
    // This character needs two UTF-16 units in a text but fits one char32_t, so a char node must
    // give it back whole.
    TraCharValue c(U'\U0001F600');
    EXPECT_EQ(script::reading::readChar(&c), std::optional<char32_t>(U'\U0001F600'));
}

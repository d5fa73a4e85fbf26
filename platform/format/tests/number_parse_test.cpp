/*
 * Checks which texts the number readers accept, what value they give and which error code a
 * refusal carries. The Try forms return a result that is tested with ok() before its value or
 * error is read, while the plain forms throw EConvertError and StrToIntDef returns a fallback.
 * Table rows use an empty optional to mean that the text must be refused. The loops stop at the
 * first row whose outcome is of the wrong kind, because ASSERT leaves the test function.
 */
#include "platform/format/number_parse.h"

#include "platform/format/errors.h"
#include "platform/format/tests/test_settings.h"
#include "testsupport/qt_printers.h"

#include <gtest/gtest.h>

#include <optional>

namespace format {
namespace {

// Outer blanks are allowed, inner ones are not. Digits may be absent on one side of the separator
// but not on both, and an exponent needs at least one digit.
TEST(StrToFloat, reads_numbers_with_the_decimal_separator_of_the_settings) {
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    // Thousand separators, "inf", "nan", hexadecimal and non-ASCII digits are refused, although
    // general-purpose parsers may take some of them. A value beyond the range of double, such as
    // 1e400, is an error and not infinity.
    static const Case cases[] = {
        {"1234.5", 1234.5},   {" -1.5e3 ", -1500.0}, {"+3", 3.0},       {".5", 0.5},
        {"5.", 5.0},          {"1E-2", 0.01},        {"0", 0.0},        {"1,234.5", std::nullopt},
        {"1.2.3", std::nullopt}, {"", std::nullopt}, {".", std::nullopt}, {"-", std::nullopt},
        {"1e", std::nullopt}, {"1e+", std::nullopt}, {"1e400", std::nullopt}, {"abc", std::nullopt},
        {"inf", std::nullopt}, {"nan", std::nullopt}, {"1 2", std::nullopt}, {"$5", std::nullopt},
        {"0x10", std::nullopt}, {"١٢", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = TryStrToFloat(QString::fromUtf8(c.text), FormatSettings());
        if (c.expected) {
            // ASSERT rather than EXPECT, so that value() is not read from a failed result.
            ASSERT_TRUE(result.ok()) << result.error().text.toStdString();
            EXPECT_DOUBLE_EQ(result.value(), *c.expected);
        } else {
            ASSERT_FALSE(result.ok()) << "read as " << result.value();
            EXPECT_EQ(result.error().code, kInvalidFloat);
        }
    }
    const FormatSettings comma = testing::YearFirstComma();
    EXPECT_DOUBLE_EQ(TryStrToFloat(QStringLiteral("1,5"), comma).value(), 1.5);
    EXPECT_FALSE(TryStrToFloat(QStringLiteral("1.5"), comma).ok());
    // The thousand separator is refused even where it stands in a correct place for these
    // settings.
    EXPECT_FALSE(TryStrToFloat(QStringLiteral("1.234,5"), comma).ok());
}

// Decimal input is checked against the signed range, whereas hexadecimal input may fill all 32
// bits and is read as two's complement: "$FFFFFFFF" gives -1, and one digit more is refused.
TEST(StrToInt, reads_decimal_and_hexadecimal_integers_within_range) {
    struct Case {
        const char* text;
        std::optional<int> expected;
    };
    // The sign stands before the prefix, so "-$10" is -16. Leading zeros do not count towards
    // overflow. The smallest int is written as -2147483647 - 1 because the literal 2147483648 does
    // not fit an int.
    static const Case cases[] = {
        {"42", 42},
        {" -7 ", -7},
        {"+7", 7},
        {"0000000000001", 1},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"12a", std::nullopt},
        {"1.0", std::nullopt},
        {"$FF", 255},
        {"$1f", 31},
        {" -$10 ", -16},
        {"0x10", 16},
        {"0X7fffffff", 2147483647},
        {"$FFFFFFFF", -1},
        {"$80000000", -2147483647 - 1},
        {"$100000000", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"$G1", std::nullopt},
        {"$ 1", std::nullopt},
        {"1$", std::nullopt},
        {"1 000", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = TryStrToInt(QString::fromUtf8(c.text));
        if (c.expected) {
            ASSERT_TRUE(result.ok()) << result.error().text.toStdString();
            EXPECT_EQ(result.value(), *c.expected);
        } else {
            ASSERT_FALSE(result.ok()) << "read as " << result.value();
            EXPECT_EQ(result.error().code, kInvalidInteger);
        }
    }
    // The same rules hold at 64 bits: both decimal limits are read and one above the maximum
    // fails. Sixteen hexadecimal F digits give -1, and a seventeenth digit is too many.
    EXPECT_EQ(TryStrToInt64(QStringLiteral("9223372036854775807")).value(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(TryStrToInt64(QStringLiteral("-9223372036854775808")).value(), std::numeric_limits<qint64>::min());
    EXPECT_FALSE(TryStrToInt64(QStringLiteral("9223372036854775808")).ok());
    EXPECT_EQ(TryStrToInt64(QStringLiteral("$7FFFFFFFFFFFFFFF")).value(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(TryStrToInt64(QStringLiteral("$FFFFFFFFFFFFFFFF")).value(), -1);
    EXPECT_FALSE(TryStrToInt64(QStringLiteral("$10000000000000000")).ok());
    // The text that overflows the 32-bit reader is 2 to the power 32 here.
    EXPECT_EQ(TryStrToInt64(QStringLiteral("$100000000")).value(), qint64(1) << 32);
}

// Blanks and a sign are still accepted, but either hexadecimal prefix makes the text invalid.
TEST(StrToInt, the_decimal_reader_takes_no_hexadecimal) {
    EXPECT_EQ(TryDecimalToInt(QStringLiteral(" -42 ")).value(), -42);
    EXPECT_FALSE(TryDecimalToInt(QStringLiteral("$1F")).ok());
    EXPECT_FALSE(TryDecimalToInt(QStringLiteral("0x10")).ok());
}

// The fallback of StrToIntDef is used only when reading fails: "x" gives 5, while "-3" and "$1A"
// give their own values.
TEST(StrToInt, throwing_forms_and_the_default_form) {
    EXPECT_EQ(StrToInt(QStringLiteral("12")), 12);
    EXPECT_EQ(StrToIntDef(QStringLiteral("x"), 5), 5);
    EXPECT_EQ(StrToIntDef(QStringLiteral("-3"), 5), -3);
    EXPECT_EQ(StrToIntDef(QStringLiteral("$1A"), 7), 26);
    EXPECT_EQ(StrToInt(QStringLiteral("$1F")), 31);
    // A written-out try block is used because EXPECT_THROW checks the type alone, and the code and
    // message matter too. FAIL catches the case where nothing is thrown.
    try {
        StrToInt(QStringLiteral("12a"));
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Code(), kInvalidInteger);
        EXPECT_EQ(e.Message(), QStringLiteral("'12a' is not a valid integer value"));
    }
    EXPECT_THROW(StrToFloat(QStringLiteral("1,5")), EConvertError);
    EXPECT_THROW(StrToInt64(QStringLiteral("")), EConvertError);
}

}  // namespace
}  // namespace format

// The matrix: how it grows, which cell each new position gets, and what cells read back.

#include "report/crosstab/crosstab_engine.h"
#include "report/crosstab/matrix.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <functional>

namespace {

// Exercises the grid and the cell values without a report or a database: matrices are built by
// hand and cells are created singly. Cells are addressed as (column, row), counted from 0. The
// first test sets the caption counts before growing the matrix, because growth uses them to decide
// which positions become caption cells. Its steps build on one another, so each insertion shifts
// the positions checked later. The remaining tests cover single cells, from setting and
// accumulating to reading back, and then how values are normalized and compared as keys.
TEST(CrossTabMatrix, new_columns_and_rows_get_caption_cells_and_cells_of_their_value_type) {
    TppMatrix m;
    m.HeaderRowCount = 2;
    m.HeaderColumnCount = 1;
    m.AddColumns(2, TppDataType::dtCurrency);
    // Only columns were asked for, yet three rows exist: the two caption rows and one row for
    // values. The first value cell is therefore (1, 2).
    EXPECT_EQ(crosstab::MatrixText(m), "2 columns, 3 rows, 2 caption rows, 1 caption columns\n"
                                       ". | .\n. | .\n. | .\n");
    EXPECT_EQ(m.DataType(0, 2), TppDataType::dtString);
    EXPECT_EQ(m.DataType(1, 1), TppDataType::dtString);
    EXPECT_EQ(m.DataType(1, 2), TppDataType::dtCurrency);

    m.AddRows(1, TppDataType::dtInteger);
    EXPECT_EQ(m.DataType(1, 3), TppDataType::dtInteger);
    // Marks the first value cell so the insertion below can show whether its element index is
    // copied along with its type.
    m.SetElementIndex(1, 2, 7);
    // A column inserted at the first data column copies the types of the column after it.
    m.InsertColumns(1, 1, TppDataType::dtBoolean);
    EXPECT_EQ(m.ColumnCount(), 3);
    // The Boolean passed to InsertColumns is not used here: the old column 1 is now column 2, and
    // the new column took Currency from it. The index 7 was copied too.
    EXPECT_EQ(m.DataType(1, 2), TppDataType::dtCurrency);
    EXPECT_EQ(m.GetElementIndex(1, 2), 7);
    EXPECT_EQ(m.DataType(1, 3), TppDataType::dtInteger);

    // Position 3 equals the column count, so the total column is appended. Its level is 0, and its
    // own caption lands in row 1, beneath the group value in row 0.
    m.InsertTotalColumn(3, 0, TppDataType::dtInteger, QStringLiteral("1999"), QStringLiteral("1999 Subtotal"), true);
    EXPECT_TRUE(m.IsTotalColumn(3));
    EXPECT_FALSE(m.IsTotalColumn(2));
    EXPECT_EQ(m.Level(3, 0), 0);
    EXPECT_EQ(m.Caption(3, 1), "1999 Subtotal");
    EXPECT_EQ(m.FirstTotalLabelRow(3), 0);
    // No column follows the total, so the answer is 4, the column count. Callers must check it
    // before using it as an index.
    EXPECT_EQ(m.NextNonTotalColumn(3), 4);
    // Level -1 is a total above the outermost group, so its label starts at column 0. The 1 after
    // it is the value index read back from the caption cell.
    m.InsertTotalRow(4, -1, 1, TppDataType::dtExtended, QString(), QStringLiteral("Total"), QStringLiteral("Sum"), false);
    EXPECT_TRUE(m.IsTotalRow(4));
    EXPECT_EQ(m.ValueIndex(0, 4), 1);
    EXPECT_EQ(m.ValueCaption(0, 4), "Sum");
    EXPECT_EQ(m.DataType(1, 4), TppDataType::dtExtended);
    EXPECT_EQ(m.FirstTotalLabelColumn(4), 0);
}

TEST(CrossTabMatrix, growing_an_empty_matrix_makes_one_column_first) {
    TppMatrix m;
    m.AddRows(1, TppDataType::dtInteger);
    EXPECT_EQ(m.ColumnCount(), 1);
    EXPECT_EQ(m.RowCount(), 1);
    EXPECT_FALSE(m.IsTotalRow(0));  // without caption columns no row is a total row
    TppMatrix n;
    // Inserting at 0 into an empty matrix leaves exactly the two requested rows; the column made
    // first does not bring an extra row with it.
    n.InsertRows(0, 2, TppDataType::dtDouble);
    EXPECT_EQ(n.ColumnCount(), 1);
    EXPECT_EQ(n.RowCount(), 2);
}

TEST(CrossTabMatrix, cells_read_back_what_was_set_in_their_own_type) {
    struct Case {
        TppDataType type;
        QVariant set;
        QString reads;
    };
    // 6000000000 does not fit in 32 bits, so an integer cell must hold a wider number. A string
    // cell keeps the type it is given: 5 reads back unquoted, as a number, while West reads back
    // as quoted text.
    const Case cases[] = {
        {TppDataType::dtInteger, QVariant(2.5), "2"},  // a half goes to the even neighbour
        {TppDataType::dtInteger, QVariant(3.5), "4"},
        {TppDataType::dtInteger, QVariant(qlonglong(6000000000LL)), "6000000000"},
        {TppDataType::dtExtended, QVariant(1.5), "1.5"},
        {TppDataType::dtCurrency, QVariant(12.34), "12.3400"},
        {TppDataType::dtBoolean, QVariant(true), "True"},
        {TppDataType::dtDateTime, QVariant(QDateTime(QDate(2000, 1, 1), QTime(3, 30))), "2000-01-01T03:30:00"},
        {TppDataType::dtString, QVariant(5), "5"},
        {TppDataType::dtString, QVariant(QStringLiteral("West")), "\"West\""},
    };
    for (const Case& c : cases) {
        auto cell = ppCreateCellValue(c.type);
        ASSERT_NE(cell, nullptr);
        EXPECT_TRUE(cell->Empty);
        cell->SetValue(c.set);
        QVariant v;
        cell->GetValue(v);
        EXPECT_EQ(crosstab::ValueText(v), c.reads) << crosstab::ValueText(c.set).toStdString();
        EXPECT_FALSE(cell->Empty);
        EXPECT_FALSE(cell->IsNull);
    }
    // A fresh number cell reads 0 while it is null; a string cell reads "" until set.
    auto number = ppCreateCellValue(TppDataType::dtInteger);
    QVariant v;
    number->GetValue(v);
    EXPECT_EQ(v.toInt(), 0);
    EXPECT_TRUE(number->IsNull);
    TppStringCellValue text;
    text.GetValue(v);
    EXPECT_EQ(v, QVariant(QString()));
    text.SetValue(5);
    // The reported type follows the value held, not the class of the cell.
    EXPECT_EQ(text.DataType(), TppDataType::dtInteger);
    text.SetValue(QVariant());
    text.GetValue(v);
    // After an explicit null the string cell reads null, which differs from the empty string it
    // gave before anything was set.
    EXPECT_TRUE(crosstab::IsNull(v));
    EXPECT_EQ(ppCreateCellValue(TppDataType::dtMemo), nullptr);
    // Numeric types are compatible with one another, as are dates with date-times, but text is not
    // compatible with numbers.
    EXPECT_TRUE(ppCompatibleDataTypes(TppDataType::dtInteger, TppDataType::dtCurrency));
    EXPECT_TRUE(ppCompatibleDataTypes(TppDataType::dtDate, TppDataType::dtDateTime));
    EXPECT_FALSE(ppCompatibleDataTypes(TppDataType::dtString, TppDataType::dtInteger));
}

TEST(CrossTabMatrix, sums_and_averages_of_prices_read_as_the_prices_add_up) {
    // Ten thousand prices of 0.10 add up to 1000 and average 0.1: rounded to a double at
    // every step the sum read 1000.00000000016 without a display format.
    struct Case {
        TppDBCalcType calc;
        double expected;
    };
    for (const Case& c : {Case{TppDBCalcType::dcSum, 1000.0}, Case{TppDBCalcType::dcAverage, 0.1}}) {
        TppExtendedCellValue cell;
        for (int i = 0; i < 10000; ++i) cell.Accumulate(c.calc, QVariant(0.1));
        QVariant v;
        cell.GetValue(v);
        // Fifteen significant digits are enough to expose an error such as 1000.00000000016, yet
        // hide the unavoidable last-bit noise of a double.
        EXPECT_EQ(QString::number(v.toDouble(), 'g', 15), QString::number(c.expected, 'g', 15)) << int(c.calc);
    }
}

TEST(CrossTabMatrix, an_averaged_cell_reads_its_average_until_something_else_is_set) {
    // Values 1, 2 and 6 averaged (3); then what an event handler's arithmetic sets in turn.
    struct Case {
        const char* what;
        std::function<void(TppExtendedCellValue&)> then;
        double expected;
    };
    // The average is kept as a value of its own. Changing the count or sum alone leaves 3, and
    // adding 4 gives 3 + 4 = 7, not 9 + 4 = 13. Only the next averaging step uses the stored sum
    // and count: (30 + 10) / 4 = 10.
    const Case cases[] = {
        {"nothing", [](TppExtendedCellValue&) {}, 3.0},
        {"a value", [](TppExtendedCellValue& c) { c.SetValue(7.5); }, 7.5},
        {"a count", [](TppExtendedCellValue& c) { c.SetCount(1); }, 3.0},
        {"a sum", [](TppExtendedCellValue& c) { c.SetSum(100.0); }, 3.0},
        {"a null", [](TppExtendedCellValue& c) { c.SetValue(QVariant()); }, 3.0},
        {"a sum", [](TppExtendedCellValue& c) { c.Accumulate(TppDBCalcType::dcSum, QVariant(4.0)); }, 7.0},
        {"a maximum", [](TppExtendedCellValue& c) { c.Accumulate(TppDBCalcType::dcMaximum, QVariant(2.0)); }, 3.0},
        {"an average with the sum set",
         [](TppExtendedCellValue& c) {
             c.SetSum(30.0);
             c.Accumulate(TppDBCalcType::dcAverage, QVariant(10.0));
         },
         10.0},
    };
    for (const Case& c : cases) {
        TppExtendedCellValue cell;
        // Leaves a sum of 9 and a count of 3 behind the average, which the later steps start from.
        for (double v : {1.0, 2.0, 6.0}) cell.Accumulate(TppDBCalcType::dcAverage, QVariant(v));
        c.then(cell);
        QVariant v;
        cell.GetValue(v);
        EXPECT_DOUBLE_EQ(v.toDouble(), c.expected) << c.what;
    }
}

TEST(CrossTabMatrix, values_compare_with_only_a_to_z_folded) {
    struct Case {
        QVariant value;
        QVariant normalized;
    };
    const Case cases[] = {
        {QStringLiteral("east"), QStringLiteral("EAST")},
        {QStringLiteral("\u00e9t\u00e9 Stra\u00dfe"), QStringLiteral("\u00e9T\u00e9 STRA\u00dfE")},  // accented letters keep their form
        {QVariant(1999), QVariant(1999)},
        {QVariant(), QVariant()},
    };
    for (const Case& c : cases) EXPECT_EQ(crosstab::Normalize(c.value), c.normalized) << crosstab::ValueText(c.value).toStdString();
    EXPECT_EQ(crosstab::CompareKeys(crosstab::KeyOf(QStringLiteral("West")), crosstab::KeyOf(QStringLiteral("WEST"))), 0);
    EXPECT_NE(crosstab::CompareKeys(crosstab::KeyOf(QStringLiteral("\u00e9")), crosstab::KeyOf(QStringLiteral("\u00c9"))), 0);
    // Numbers compare by value across types: 2 equals 2.0, and 2 comes before 10, although as text
    // "10" would sort first.
    EXPECT_EQ(crosstab::CompareKeys(crosstab::KeyOf(QVariant(2)), crosstab::KeyOf(QVariant(2.0))), 0);
    EXPECT_LT(crosstab::CompareKeys(crosstab::KeyOf(QVariant(2)), crosstab::KeyOf(QVariant(10))), 0);
}

}  // namespace

// The calculation: layouts compared whole with golden matrices, every figure checked against
// SQL over the same table file, sort and null order, the progress text, the field check, and
// what a failure or a cancel leaves behind.

#include "report/crosstab/tests/crosstab_fixture.h"

#include "report/model/custom_engine.h"
#include "report/model/errors.h"
#include "report/page/page.h"

#include "platform/db/database.h"
#include "platform/db/field.h"

#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>
#include <map>

using namespace crosstabtest;

namespace {

using D = TppDBCalcType;

// Runs the calculation and checks the matrix it leaves, against golden text, against SQL over the
// same table file, or against a second run by another route. A test calls makeReport or
// makeSmallReport, adds definitions, calculates and reads Matrix, whose header rows and columns
// come first and whose body starts at HeaderRowCount and HeaderColumnCount. Other tests interrupt
// the traversal by an exception, a cancel or skipped records and check that no matrix remains. The
// last group prints whole reports and counts calculations through BeforeCalc.
class CrossTabEngine : public CrossTabTest {
public:
    /// A report over a small table Small.DB (Grp text, Num integer), rows in order.
    void makeSmallReport(const std::vector<std::pair<QString, int>>& rows) {
        // Sets up the report, cross-tab and an empty Sales table, whose folder then also takes
        // Small.DB. It must come first, since the lines below use sales and pipeline.
        makeReport(0);
        db::TableDef def;
        def.Fields = {{"No", db::FieldType::ftInteger, 0, true},
                      {"Grp", db::FieldType::ftString, 10, false},
                      {"Num", db::FieldType::ftInteger, 0, false}};
        // The primary key on No, numbered from 1 below, keeps the records in the order of the
        // given list.
        def.Indexes = {{"", "No", db::IndexOption::ixPrimary}};
        db::CreateTableFile(sales->folder(), QStringLiteral("Small.DB"), def, true);
        small = std::make_unique<db::Table>();
        small->SetDatabaseName(sales->folder());
        small->SetTableName(QStringLiteral("Small.DB"));
        small->Open();
        for (size_t i = 0; i < rows.size(); ++i) {
            small->Append();
            small->Fields(0)->SetValue(int(i) + 1);
            small->Fields(1)->SetValue(rows[i].first);
            small->Fields(2)->SetValue(rows[i].second);
            small->Post();
        }
        // Appending leaves the cursor on the last record, so it is moved back to the start before
        // the pipeline reads the table.
        small->First();
        smallSource.SetDataSet(small.get());
        // From here the cross-tab's pipeline reads Small.DB instead of Sales.DB; a test that needs
        // Sales again has to point it back to source.
        pipeline->SetDataSource(&smallSource);
    }

    /// Fills the Sales table made empty by makeSmallReport.
    void makeSalesRows() {
        // The filled SalesTable replaces the empty one, and table is created again so that it
        // opens the file in the new object's folder.
        sales = std::make_unique<SalesTable>(40, TestProducts());
        table = std::make_unique<db::Table>();
        table->SetDatabaseName(sales->folder());
        table->SetTableName(QStringLiteral("Sales.DB"));
        table->Open();
        source.SetDataSet(table.get());
    }

    // Declared before smallSource because members are destroyed in reverse order: the data source
    // goes first, while the table it points to still exists.
    std::unique_ptr<db::Table> small;
    db::DataSource smallSource;
};

// Golden layouts ------------------------------------------------------------------------------

TEST_F(CrossTabEngine, layouts_of_dimensions_and_values_match_their_golden_matrices) {
    // Each case pairs a golden file with the definitions that should produce it, from a single
    // value without dimensions up to two levels in both directions.
    struct Case {
        const char* golden;
        std::function<void(CrossTabEngine&)> define;
    };
    const Case cases[] = {
        {"one_value_no_dimension.txt", [](CrossTabEngine& t) { t.addValue("Amount", D::dcSum); }},
        {"one_value_one_row.txt",
         [](CrossTabEngine& t) {
             t.add<TppRowDef>("Region");
             t.addValue("Amount", D::dcSum);
         }},
        {"one_value_one_column.txt",
         [](CrossTabEngine& t) {
             t.add<TppColumnDef>("Year");
             t.addValue("Qty", D::dcMaximum);
         }},
        {"two_values_column_and_row.txt",
         [](CrossTabEngine& t) {
             t.add<TppColumnDef>("Year");
             t.add<TppRowDef>("Region");
             t.addValue("Amount", D::dcSum);
             t.addValue("Qty", D::dcCount);
         }},
        {"two_values_no_row.txt",
         [](CrossTabEngine& t) {
             // Two values with no row dimension: the values alone have to make up the rows.
             t.add<TppColumnDef>("Quarter");
             t.addValue("Amount", D::dcMinimum);
             t.addValue("Qty", D::dcAverage);
         }},
        {"year_quarter_by_region_product.txt",
         [](CrossTabEngine& t) {
             t.add<TppColumnDef>("Year");
             t.add<TppColumnDef>("Quarter");
             t.add<TppRowDef>("Region");
             t.add<TppRowDef>("Product");
             t.addValue("Amount", D::dcSum);
             t.addValue("Qty", D::dcAverage);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        // A new report for each case, so that definitions from the case before do not pile up in
        // the cross-tab.
        makeReport(24);
        c.define(*this);
        expectGolden(calculate(), QString::fromLatin1(c.golden));
    }
}

// Figures against SQL ---------------------------------------------------------------------------

/// The figures of SQL GROUP BY over the table file, one query per total level, by key
/// "R=<region>|P=<product>|Y=<year>|Q=<quarter>" (a level left out is absent from the key).
std::map<QString, std::pair<QString, double>> sqlFigures(const SalesTable& sales) {
    std::map<QString, std::pair<QString, double>> out;
    // Three row levels times three column levels give nine queries, from the single cells down to
    // the grand total. UPPER groups "East" and "EAST" together, as the cross-tab's own case
    // folding does.
    const QStringList rowLevels[] = {{"UPPER(Region)", "UPPER(Product)"}, {"UPPER(Region)"}, {}};
    const QStringList columnLevels[] = {{"Year", "Quarter"}, {"Year"}, {}};
    const char* const tags[] = {"R", "P", "Y", "Q"};
    for (const QStringList& rows : rowLevels)
        for (const QStringList& columns : columnLevels) {
            const QStringList keys = rows + columns;
            // The sum is fetched as text with four decimals, so it can be compared with the cell's
            // text without floating-point noise. The two figures come first, which is why the keys
            // start at r[2].
            QString query = QStringLiteral("SELECT printf('%.4f', SUM(Amount)), AVG(Qty)");
            for (const QString& k : keys) query += u',' + k;
            // By default a record with a null dimension value is left out of the cross-tab, so
            // records without a region must not count here either, not even in the grand total.
            query += QStringLiteral(" FROM \"Sales.DB\" WHERE Region IS NOT NULL");
            // Without keys there is no GROUP BY, and the query returns one row for all records,
            // stored under the empty key.
            if (!keys.isEmpty()) query += QStringLiteral(" GROUP BY ") + keys.join(u',');
            for (const QStringList& r : sales.sql(query)) {
                QStringList key;
                for (int i = 0; i < keys.size(); ++i) {
                    // Region and Product are searched for inside the key because they are wrapped
                    // in UPPER; the year and quarter keys are bare names.
                    const int tag = keys[i].contains(QLatin1String("Region"))    ? 0
                                    : keys[i].contains(QLatin1String("Product")) ? 1
                                    : keys[i] == QLatin1String("Year")           ? 2
                                                                                 : 3;
                    key << QStringLiteral("%1=%2").arg(QLatin1String(tags[tag]), r[2 + i]);
                }
                // For example, the keys UPPER(Region) and Year store their figures under
                // "R=EAST|Y=1999", the region's subtotal within that year.
                out[key.join(u'|')] = {r[0], r[1].toDouble()};
            }
        }
    return out;
}

// Walks the whole matrix body, rebuilds the SQL key of each cell from its captions and compares
// the figure. Cells with no SQL counterpart must be empty, so figures that should not exist are
// caught too.
TEST_F(CrossTabEngine, every_cell_subtotal_and_grand_total_equals_sql_group_by_over_the_table_file) {
    makeReport(3000);
    add<TppColumnDef>("Year");
    add<TppColumnDef>("Quarter");
    add<TppRowDef>("Region");
    add<TppRowDef>("Product");
    TppValueDef* sum = addValue("Amount", D::dcSum);
    TppValueDef* average = addValue("Qty", D::dcAverage);
    ASSERT_FALSE(calculate().isEmpty());
    const TppMatrix& m = *crossTab->Matrix();
    const auto expected = sqlFigures(*sales);
    const QString sumName = sum->GetName(), averageName = average->GetName();
    // The loops read Year and Quarter from header rows 1 and 2, and Region, Product and the
    // value's name from header columns 0 to 2. Any other layout would make the keys meaningless,
    // hence the assertions.
    ASSERT_EQ(m.HeaderRowCount, 3);
    ASSERT_EQ(m.HeaderColumnCount, 3);

    int checked = 0, crossTotals = 0;
    for (int c = m.HeaderColumnCount; c < m.ColumnCount(); ++c) {
        QStringList columnKey;
        // An ordinary column counts as level 2 and gets both year and quarter, a year subtotal
        // only the year, and the grand total nothing, just as the SQL keys leave out the levels
        // they do not group by.
        const int columnLevel = m.IsTotalColumn(c) ? m.Level(c, 2) : 2;  // 0 year subtotal, -1 grand total
        if (columnLevel != -1) columnKey << QStringLiteral("Y=") + m.Value(c, 1).toString();
        if (columnLevel == 2) columnKey << QStringLiteral("Q=") + m.Value(c, 2).toString();
        for (int r = m.HeaderRowCount; r < m.RowCount(); ++r) {
            QStringList rowKey;
            int v = -1;
            if (m.IsTotalRow(r)) {
                // A total row knows which value it belongs to. At level 0 it is a region subtotal
                // and takes the region; a grand total row leaves the key empty.
                v = m.ValueIndex(2, r);
                if (m.Level(0, r) == 0) rowKey << QStringLiteral("R=") + m.Value(0, r).toString().toUpper();
            } else {
                // The caption keeps the letter case of a record, whereas the SQL key is upper
                // case, so both parts are folded before the lookup.
                rowKey << QStringLiteral("R=") + m.Value(0, r).toString().toUpper() << QStringLiteral("P=") + m.Value(1, r).toString().toUpper();
                // An ordinary row is identified by the value's name in header column 2. An unknown
                // name gives -1 and fails the assertion below instead of being compared with the
                // wrong figure.
                v = m.Value(2, r).toString() == sumName ? 0 : (m.Value(2, r).toString() == averageName ? 1 : -1);
            }
            ASSERT_GE(v, 0) << "row " << r;
            // Row parts before column parts, the same order in which sqlFigures joins its keys.
            const QString key = (rowKey + columnKey).join(u'|');
            SCOPED_TRACE(key.toStdString());
            // Where a year subtotal meets a region subtotal is no coordinate: the cell stays
            // empty although SQL has a figure for it.
            if (m.IsTotalColumn(c) && m.Level(c, 2) == 0 && m.IsTotalRow(r) && m.Level(0, r) == 0) {
                EXPECT_TRUE(m.IsEmpty(c, r));
                ++crossTotals;
                continue;
            }
            // Not all combinations of product and quarter need to occur in the data; where SQL
            // returns no group, the cell has to be empty rather than zero.
            auto it = expected.find(key);
            if (it == expected.end()) {
                EXPECT_TRUE(m.IsEmpty(c, r)) << "a figure where SQL has no rows";
                continue;
            }
            ASSERT_FALSE(m.IsEmpty(c, r));
            if (v == 0) EXPECT_EQ(crosstab::ValueText(m.Value(c, r)), it->second.first);
            // The average of the integer Qty is an integer cell: SQL's AVG rounded, a half to even.
            else EXPECT_EQ(m.Value(c, r).toLongLong(), qint64(std::nearbyint(it->second.second)));
            ++checked;
        }
    }
    // Guards the loop itself: if keys stopped matching and most cells fell into the empty
    // branches, the test would otherwise pass with little compared.
    EXPECT_GT(checked, 500);
    EXPECT_EQ(crossTotals, 4 /* years */ * 2 /* regions */ * 2 /* values */);
}

// Setting OnCalcDimensionValue makes the calculation call out for each step. A handler that only
// counts must not change a single figure for any of the five calculation types.
TEST_F(CrossTabEngine, cells_do_the_same_arithmetic_whether_or_not_a_handler_answers_each_step) {
    const auto define = [this] {
        add<TppColumnDef>("Quarter");
        add<TppRowDef>("Region");
        for (D calc : {D::dcCount, D::dcSum, D::dcMinimum, D::dcMaximum, D::dcAverage}) {
            addValue("Amount", calc);
            addValue("Qty", calc);
        }
    };
    // Both runs start from a new report with the same number of records and the same definitions,
    // so the handler is the only difference.
    makeReport(500);
    define();
    const QString plain = calculate();
    makeReport(500);
    define();
    int steps = 0;
    crossTab->OnCalcDimensionValue = [&](QObject*, TppDimension*, QVariant&) { ++steps; };
    EXPECT_EQ(calculate(), plain);
    // Without this check, equal results would prove nothing if the handler had never been called.
    EXPECT_GT(steps, 0);
}

TEST_F(CrossTabEngine, totals_are_the_same_when_values_turn_fractional_partway_through_the_traversal) {
    // Whole values add into each record's own cell and the totals are added up from those
    // cells; a fractional value from the 200th record on (a handler adds a quarter) must leave
    // every figure as adding each record into every cell gives it.
    int turned = 0;
    // Builds the same report for both runs. perStep decides only whether a step handler is
    // present, and that run provides the reference figures.
    const auto define = [this, &turned](bool perStep) {
        makeReport(500);
        add<TppColumnDef>("Year");
        add<TppColumnDef>("Quarter");
        add<TppRowDef>("Region");
        add<TppRowDef>("Product");
        for (D calc : {D::dcCount, D::dcSum, D::dcAverage, D::dcMaximum}) addValue("Qty", calc);
        addValue("Amount", D::dcSum);
        crossTab->OnGetDimensionValue = [this, &turned](QObject*, TppDimension* d, QVariant& v, bool&) {
            // The test on TppValueDef limits the change to the figures of Qty, and the No limit
            // keeps the earlier records whole, so both kinds of value occur in one traversal.
            if (qobject_cast<TppValueDef*>(d) && d->FieldName() == QLatin1String("Qty") &&
                pipeline->GetFieldValue(QStringLiteral("No")).toInt() >= 200) {
                // The value is passed by reference, so the cross-tab goes on with the new one: 3
                // becomes 3.25.
                v = v.toDouble() + 0.25;
                ++turned;
            }
        };
        // The handler does nothing; its mere presence makes the calculation go step by step
        // through the cells.
        if (perStep) crossTab->OnCalcDimensionValue = [](QObject*, TppDimension*, QVariant&) {};
    };
    define(true);
    const QString perStep = calculate();
    define(false);
    // Cleared so that the last check speaks for the second run alone, showing that fractional
    // values really reached it.
    turned = 0;
    EXPECT_EQ(calculate(), perStep);
    EXPECT_GT(turned, 0);
}

// Sort order and case folding -------------------------------------------------------------------

TEST_F(CrossTabEngine, columns_follow_sort_and_null_order_with_a_to_z_folded_and_the_first_records_form) {
    struct Case {
        TppSortOrderType sort;
        TppNullOrderType nulls;
        QStringList expected;  ///< upper-cased captions, "null" for the null column
    };
    const Case cases[] = {
        {TppSortOrderType::soAscending, TppNullOrderType::ctnoLast, {"EAST", "WEST", "null"}},
        {TppSortOrderType::soAscending, TppNullOrderType::ctnoFirst, {"null", "EAST", "WEST"}},
        {TppSortOrderType::soDescending, TppNullOrderType::ctnoLast, {"WEST", "EAST", "null"}},
        {TppSortOrderType::soDescending, TppNullOrderType::ctnoFirst, {"null", "WEST", "EAST"}},
    };
    for (const Case& k : cases) {
        // Sort and null order are set before calculating, on a new report for each of the four
        // combinations.
        makeReport(60);
        auto* region = add<TppColumnDef>("Region");
        // Null regions get a column of their own only with this switched off; otherwise their
        // records are left out and null order has nothing to place.
        region->SetSkipNulls(false);
        region->SetSortType(k.sort);
        region->SetNullOrder(k.nulls);
        addValue("Amount", D::dcCount);
        calculate();
        const TppMatrix& m = *crossTab->Matrix();
        QStringList captions;
        // The last column is the grand total and has no region, so the loop stops before it.
        for (int c = m.HeaderColumnCount; c < m.ColumnCount() - 1; ++c) {
            const QVariant v = m.Value(c, 1);
            captions << (crosstab::IsNull(v) ? QStringLiteral("null") : v.toString().toUpper());
            if (!crosstab::IsNull(v)) {
                // The caption keeps the form of the group's first record.
                const auto first = sales->sql(QStringLiteral("SELECT Region FROM \"Sales.DB\" WHERE UPPER(Region) = '%1' "
                                                             "ORDER BY No LIMIT 1").arg(v.toString().toUpper()));
                // The query result is indexed on the next line, so a missing group has to end the
                // test here.
                ASSERT_EQ(first.size(), 1u);
                EXPECT_EQ(v.toString(), first[0][0]);
            }
        }
        // Null order works apart from sort direction: descending with nulls last gives WEST, EAST,
        // null, so the null column does not move to the front when the order is reversed.
        EXPECT_EQ(captions, k.expected);
    }
}

TEST_F(CrossTabEngine, two_column_levels_put_each_subtotal_after_its_group) {
    makeReport(24);
    add<TppColumnDef>("Year");
    add<TppColumnDef>("Quarter");
    addValue("Amount", D::dcCount);
    calculate();
    const TppMatrix& m = *crossTab->Matrix();
    QStringList columns;
    for (int c = m.HeaderColumnCount; c < m.ColumnCount(); ++c) {
        // Header row 1 holds the year and row 2 the quarter. A total column at level 0 closes a
        // year; the other total column is the grand total.
        if (!m.IsTotalColumn(c)) columns << m.Value(c, 1).toString() + u' ' + m.Value(c, 2).toString();
        else if (m.Level(c, 2) == 0) columns << m.Value(c, 1).toString() + QStringLiteral(" sub");
        else columns << QStringLiteral("grand");
    }
    // Four years of four quarters plus one subtotal each, then the grand total: 4 * 5 + 1 = 21
    // columns.
    EXPECT_EQ(columns, QStringList({"1999 1", "1999 2", "1999 3", "1999 4", "1999 sub", "2000 1", "2000 2", "2000 3",
                                    "2000 4", "2000 sub", "2001 1", "2001 2", "2001 3", "2001 4", "2001 sub", "2002 1",
                                    "2002 2", "2002 3", "2002 4", "2002 sub", "grand"}));
}

// Mends -----------------------------------------------------------------------------------------

TEST_F(CrossTabEngine, an_average_over_an_integer_field_is_rounded_half_to_even_and_sums_do_not_wrap) {
    // Group b adds up to 6000000000, beyond the 32-bit range of the integer field, so the sum must
    // be kept in a wider type.
    makeSmallReport({{"a", 1}, {"a", 2}, {"b", 2000000000}, {"b", 2000000000}, {"b", 2000000000}});
    add<TppRowDef>("Grp");
    addValue("Num", D::dcAverage);
    addValue("Num", D::dcSum);
    calculate();
    const TppMatrix& m = *crossTab->Matrix();
    // Rows: a (average, sum), b (average, sum), grand totals (average, sum).
    const int r0 = m.HeaderRowCount;
    // Group a averages 3 / 2 = 1.5, which lies halfway between 1 and 2 and goes to the even 2.
    EXPECT_EQ(m.Value(m.HeaderColumnCount, r0).toLongLong(), 2);  // 1.5
    EXPECT_EQ(m.Value(m.HeaderColumnCount, r0 + 1).toLongLong(), 3);
    // Each group takes two rows, average then sum, so r0 + 3 is the sum of b and r0 + 5 the grand
    // total sum.
    EXPECT_EQ(m.Value(m.HeaderColumnCount, r0 + 3).toLongLong(), 6000000000LL);
    EXPECT_EQ(m.Value(m.HeaderColumnCount, r0 + 5).toLongLong(), 6000000003LL);
    // The grand average is taken over the five records, 6000000003 / 5. Averaging the two group
    // averages would give about 1000000001 instead.
    EXPECT_EQ(m.Value(m.HeaderColumnCount, r0 + 4).toLongLong(), 1200000001LL);  // 1200000000.6
    EXPECT_EQ(m.GetCount(m.HeaderColumnCount, r0), 2);
}

TEST_F(CrossTabEngine, a_failing_handler_restores_the_pipeline_and_leaves_no_matrix) {
    makeReport(300);
    add<TppRowDef>("Region");
    addValue("Amount", D::dcSum);
    pipeline->Open();
    pipeline->First();
    // Seven steps put the pipeline on its eighth record. Restoring it by simply going back to the
    // first record would be noticed.
    for (int i = 0; i < 7; ++i) pipeline->Next();
    const TppBookmark before = pipeline->GetBookmark();
    const quint8 state = pipeline->PipelineState();
    const QVariant no = pipeline->GetFieldValue(QStringLiteral("No"));
    int calls = 0;
    crossTab->OnGetDimensionValue = [&](QObject*, TppDimension*, QVariant&, bool&) {
        // Failing late, after hundreds of calls, means the pipeline has moved and cells have been
        // filled before the exception arrives.
        if (++calls == 400) throw EDataError(QStringLiteral("handler failed"));
    };
    EXPECT_THROW(crossTab->Engine()->Calculate(), EDataError);
    // The exception reaches the caller and the half-filled matrix is gone. Bookmark, state and
    // field value are compared separately, because the position alone would not show that the
    // pipeline's state came back too.
    EXPECT_EQ(crossTab->Matrix(), nullptr);
    EXPECT_EQ(pipeline->GetBookmark(), before);
    EXPECT_EQ(pipeline->PipelineState(), state);
    EXPECT_EQ(pipeline->GetFieldValue(QStringLiteral("No")), no);
}

TEST_F(CrossTabEngine, the_reports_cancel_stops_the_calculation_at_the_next_message_pump_with_the_pipeline_restored) {
    makeReport(2000);
    add<TppColumnDef>("Year");
    add<TppRowDef>("Region");
    addValue("Amount", D::dcSum);
    // The cancel below arrives as an event, so the calculation has to be allowed to process
    // messages while it runs.
    report->SetEnableProcessMessages(true);
    pipeline->Open();
    pipeline->First();
    pipeline->Next();
    const TppBookmark before = pipeline->GetBookmark();
    int traversed = 0, after = 0;
    crossTab->OnTraverseRecord = [&](QObject*, TppDataPipeline*, bool&) { ++traversed; };
    crossTab->AfterCalc = [&](QObject*) { ++after; };
    // The Cancel button's click waits in the event queue until the calculation pumps messages.
    QTimer::singleShot(0, report, [this] { report->Engine()->SetCancelled(true); });
    // A cancel is no error: Calculate returns normally, without a matrix and without firing
    // AfterCalc.
    crossTab->Engine()->Calculate();
    // The flag is cleared by hand so that the report is not left cancelled.
    report->Engine()->SetCancelled(false);
    EXPECT_EQ(crossTab->Matrix(), nullptr);
    EXPECT_EQ(after, 0);
    // Of 2000 records fewer than 200 are visited, which shows that the traversal stopped early and
    // did not merely discard its result at the end.
    EXPECT_LT(traversed, 200);  // the records up to the first message pump, skipped ones included
    EXPECT_EQ(pipeline->GetBookmark(), before);
}

// Progress, missing fields, no records ------------------------------------------------------------

TEST_F(CrossTabEngine, the_status_timer_shows_the_progress_text_while_the_report_pumps_messages) {
    makeReport(250);
    add<TppRowDef>("Region");
    addValue("Amount", D::dcSum);
    // The status timer can only fire while events are processed, so the report must pump messages
    // during the traversal.
    report->SetEnableProcessMessages(true);
    QStringList shown;
    report->OnStatusMessage = [&](const QString& text) { shown << text; };
    int traversed = 0;
    crossTab->OnTraverseRecord = [&](QObject*, TppDataPipeline*, bool&) {
        // A slow handler: it goes on once the 250 ms timer has shown the progress.
        if (++traversed == 150) {
            // qWaitFor runs the event loop while it waits, which gives the timer its chance. At
            // record 150 the text still names record 100, because progress advances in steps of a
            // hundred. The 30 seconds are only an upper limit.
            EXPECT_TRUE(QTest::qWaitFor([&] { return shown.contains(QStringLiteral("Calculating Crosstab: Record 100.")); },
                                        30000));
        }
    };
    TppPageRequest request;
    request.SetPageSetting(TppPageSettingType::psAll);
    report->RequestPages(&request);
    EXPECT_TRUE(shown.contains(QStringLiteral("Calculating Crosstab: Record 100."))) << shown.join(u'/').toStdString();
    // With 250 records the last full hundred is 200, and the text stays there after the end.
    EXPECT_EQ(crossTab->Engine()->ProgressText(), QStringLiteral("Calculating Crosstab: Record 200."));
}

TEST_F(CrossTabEngine, a_field_missing_from_the_pipeline_stops_the_report_with_its_name) {
    makeReport(10);
    add<TppColumnDef>("Year");
    // The pipeline has no field called Amout. The alias set next is what the message shows, so the
    // user reads the name used in the report instead of the raw field name.
    auto* bad = add<TppValueDef>("Amout");
    bad->SetFieldAlias(QStringLiteral("Takings"));
    try {
        crossTab->Engine()->Calculate();
        // Reached only if Calculate returns without an error; an exception of another type would
        // also fail the test, as it is not caught here.
        FAIL() << "no error";
    } catch (const EPrintError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot generate report.\r\n\r\nCrossTab: CrossTab1 references field "
                                              "'Takings' which is not a field of data pipeline: plSales."));
    }
    EXPECT_EQ(crossTab->Matrix(), nullptr);
}

TEST_F(CrossTabEngine, a_traversal_that_skips_every_record_leaves_no_matrix_and_fires_no_after_calc) {
    makeReport(30);
    add<TppRowDef>("Region");
    addValue("Amount", D::dcSum);
    int before = 0, after = 0;
    crossTab->BeforeCalc = [&](QObject*) { ++before; };
    crossTab->AfterCalc = [&](QObject*) { ++after; };
    crossTab->OnTraverseRecord = [](QObject*, TppDataPipeline*, bool& skip) { skip = true; };
    // With no matrix to print, calculate returns an empty string. BeforeCalc has already fired by
    // the time the records turn out to be skipped, but AfterCalc belongs to a finished
    // calculation.
    EXPECT_EQ(calculate(), QString());
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 0);
}

TEST_F(CrossTabEngine, a_null_column_value_with_skip_nulls_leaves_the_whole_record_out) {
    makeReport(70);
    add<TppColumnDef>("Region");
    addValue("Amount", D::dcCount);
    calculate();
    const TppMatrix& m = *crossTab->Matrix();
    // The grand total stands in the last column. It is the telling cell: if a null record merely
    // lost its own column but still counted in the totals, this figure would exceed the SQL count.
    const int grand = m.ColumnCount() - 1;
    const auto rows = sales->sql(QStringLiteral("SELECT COUNT(*) FROM \"Sales.DB\" WHERE Region IS NOT NULL"));
    EXPECT_EQ(m.Value(grand, m.HeaderRowCount).toString(), rows[0][0]);
}

// Generation in a report ------------------------------------------------------------------------

TEST_F(CrossTabEngine, each_new_generation_calculates_once_and_draw_off_takes_no_space) {
    makeReport(40);
    add<TppRowDef>("Region");
    addValue("Amount", D::dcSum);
    int calculations = 0;
    crossTab->BeforeCalc = [&](QObject*) { ++calculations; };
    TppPageRequest request;
    request.SetPageSetting(TppPageSettingType::psAll);
    report->RequestPages(&request);
    // Printing all pages must not calculate again for each page; the generation number and the
    // calculated generation agree once the matrix is up to date.
    EXPECT_EQ(calculations, 1);
    EXPECT_EQ(crossTab->GenerationCount(), 1);
    EXPECT_EQ(crossTab->CalculatedGeneration(), 1);
    ASSERT_NE(crossTab->Matrix(), nullptr);
    EXPECT_GT(crossTab->SpaceUsed(), 0);
    // The timer exists only during a calculation and is gone once the report is done.
    EXPECT_EQ(crossTab->StatusTimer(), nullptr);
    EXPECT_FALSE(crossTab->Calculating());

    crossTab->SetDraw(false);
    // The engines are reset so that the second request is a new generation, which calculates once
    // more.
    report->ResetEngines();
    report->RequestPages(&request);
    EXPECT_EQ(calculations, 2);
    // With Draw off the calculation still runs, raising the count to 2, but the cross-tab takes no
    // height and does not overflow.
    EXPECT_EQ(crossTab->SpaceUsed(), 0);
    EXPECT_FALSE(crossTab->OverFlow());
}

TEST_F(CrossTabEngine, a_cross_tab_in_the_detail_band_calculates_once_for_every_record_it_prints_with) {
    makeSmallReport({{"a", 1}, {"b", 2}, {"c", 3}});
    // The report walks Small.DB; the cross-tab summarises Sales.DB again for each of its records.
    auto* detail = new TppDBPipeline(&form);
    detail->SetName(QStringLiteral("plSmall"));
    detail->SetDataSource(&smallSource);
    // makeSmallReport pointed the cross-tab's pipeline at Small.DB; it returns to the Sales
    // source, while the report gets its own pipeline over the small table.
    pipeline->SetDataSource(&source);
    report->SetDataPipeline(detail);
    // makeSmallReport left Sales without records, so it is filled before printing; otherwise there
    // would be nothing to summarise.
    makeSalesRows();
    add<TppRowDef>("Region");
    addValue("Amount", D::dcSum);
    int calculations = 0;
    crossTab->BeforeCalc = [&](QObject*) { ++calculations; };
    TppPageRequest request;
    request.SetPageSetting(TppPageSettingType::psAll);
    report->RequestPages(&request);
    // Small.DB has three records, so the detail band prints three times and the cross-tab goes
    // through three generations with one calculation each.
    EXPECT_EQ(calculations, 3);
    EXPECT_EQ(crossTab->GenerationCount(), 3);
    EXPECT_EQ(crossTab->CalculatedGeneration(), 3);
}

TEST_F(CrossTabEngine, a_cross_tab_without_value_definitions_never_calculates) {
    makeReport(10);
    add<TppRowDef>("Region");
    // A row definition alone gives nothing to calculate, so not even BeforeCalc fires and the
    // report still prints without an error.
    int calculations = 0;
    crossTab->BeforeCalc = [&](QObject*) { ++calculations; };
    TppPageRequest request;
    request.SetPageSetting(TppPageSettingType::psAll);
    report->RequestPages(&request);
    EXPECT_EQ(calculations, 0);
    EXPECT_EQ(crossTab->Matrix(), nullptr);
}

}  // namespace

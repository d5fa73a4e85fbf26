/*
 * Checks the SQL that OrderSql writes for walking, counting and seeking rows in a sorted order,
 * mostly by comparing statement text and bound values with literals. The shared helpers build one
 * order over two fields and turn a list of statements into one string, so a changed condition,
 * value or statement order fails a comparison. The tests take in walks without a range, then
 * ranges and the shortening they allow, then seeks reused with other values. One test instead
 * hands the statements to an in-memory SQLite database and compares the query plans, since text
 * alone cannot show that an index is used.
 */
#include "platform/db/internal/order_sql.h"

#include "testsupport/qt_printers.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

namespace {

using db::internal::OrderSql;

/// An order over "A" and "B" of row table "t" (the select reads rowid and both).
OrderSql order(bool descending) {
    OrderSql o;
    // The second field carries its collation as part of its expression, so each condition and
    // ORDER BY must repeat it. The rowid is not listed as a field, yet it ends each ORDER BY as
    // the tie-breaker; a full position is therefore A, B and rowid, as in {1, 'x', 7}.
    o.SetOrder(QStringLiteral("SELECT rowid, \"A\", \"B\" FROM \"t\""), QStringLiteral("\"t\""),
               {QStringLiteral("\"A\""), QStringLiteral("\"B\" COLLATE DOSSARA_NOCASE")}, descending);
    return o;
}

// One statement per line, in the order returned, so the sequence of segments is checked too. The
// values after the bar leave out the one for LIMIT ?: "LIMIT ? | 1, 'x', 7" has four placeholders
// in its statement but lists three values.
QString texts(const std::vector<db::internal::SqlQuery>& queries) {
    QStringList lines;
    for (const auto& q : queries) lines << q.Text();
    return lines.join(u'\n');
}

// SQLite sorts nulls below all values, and a comparison with null is never true. Going up from a
// key without nulls meets no null in a deciding field, so one row-value comparison finds every
// row. Going down does meet them, and "A" < ? would miss them, hence the separate IS NULL
// segments. Run in turn, the five segments give one continuous descending walk.
TEST(OrderSql, walks_beyond_a_position_with_one_comparison_or_index_segments) {
    const OrderSql asc = order(false);
    // after a key without nulls: one row-value comparison
    EXPECT_EQ(texts(asc.Beyond(true, {1, QStringLiteral("x"), 7}, false)),
              "SELECT rowid, \"A\", \"B\" FROM \"t\" WHERE (\"A\",\"B\" COLLATE DOSSARA_NOCASE,rowid) > (?,?,?)"
              " ORDER BY \"A\" ASC, \"B\" COLLATE DOSSARA_NOCASE ASC, rowid ASC LIMIT ? | 1, 'x', 7");
    // before a key: segments from the last field to the first, nulls after the values below
    EXPECT_EQ(texts(asc.Beyond(false, {1, QStringLiteral("x"), 7}, false)),
              "SELECT rowid, \"A\", \"B\" FROM \"t\" WHERE \"A\" = ? AND \"B\" COLLATE DOSSARA_NOCASE = ? AND rowid < ?"
              " ORDER BY \"A\" DESC, \"B\" COLLATE DOSSARA_NOCASE DESC, rowid DESC LIMIT ? | 1, 'x', 7\n"
              "SELECT rowid, \"A\", \"B\" FROM \"t\" WHERE \"A\" = ? AND \"B\" COLLATE DOSSARA_NOCASE < ?"
              " ORDER BY \"A\" DESC, \"B\" COLLATE DOSSARA_NOCASE DESC, rowid DESC LIMIT ? | 1, 'x'\n"
              "SELECT rowid, \"A\", \"B\" FROM \"t\" WHERE \"A\" = ? AND \"B\" COLLATE DOSSARA_NOCASE IS NULL"
              " ORDER BY \"A\" DESC, \"B\" COLLATE DOSSARA_NOCASE DESC, rowid DESC LIMIT ? | 1\n"
              "SELECT rowid, \"A\", \"B\" FROM \"t\" WHERE \"A\" < ?"
              " ORDER BY \"A\" DESC, \"B\" COLLATE DOSSARA_NOCASE DESC, rowid DESC LIMIT ? | 1\n"
              "SELECT rowid, \"A\", \"B\" FROM \"t\" WHERE \"A\" IS NULL"
              " ORDER BY \"A\" DESC, \"B\" COLLATE DOSSARA_NOCASE DESC, rowid DESC LIMIT ?");
    // after a key with a null: nothing lies between null and the values above it
    EXPECT_EQ(texts(asc.Beyond(true, {QVariant(), QStringLiteral("x"), 7}, false)),
              "SELECT rowid, \"A\", \"B\" FROM \"t\" WHERE \"A\" IS NULL AND \"B\" COLLATE DOSSARA_NOCASE = ? AND rowid > ?"
              " ORDER BY \"A\" ASC, \"B\" COLLATE DOSSARA_NOCASE ASC, rowid ASC LIMIT ? | 'x', 7\n"
              "SELECT rowid, \"A\", \"B\" FROM \"t\" WHERE \"A\" IS NULL AND \"B\" COLLATE DOSSARA_NOCASE > ?"
              " ORDER BY \"A\" ASC, \"B\" COLLATE DOSSARA_NOCASE ASC, rowid ASC LIMIT ? | 'x'\n"
              "SELECT rowid, \"A\", \"B\" FROM \"t\" WHERE \"A\" IS NOT NULL"
              " ORDER BY \"A\" ASC, \"B\" COLLATE DOSSARA_NOCASE ASC, rowid ASC LIMIT ?");
    // a descending order walks forward as an ascending one walks back
    const OrderSql desc = order(true);
    EXPECT_EQ(desc.Beyond(true, {1, QStringLiteral("x"), 7}, false).size(), 5u);
    // Backward in a descending order lie the larger values, with no nulls to pick up, so one
    // statement is enough again.
    EXPECT_EQ(desc.Beyond(false, {1, QStringLiteral("x"), 7}, true).size(), 1u);
}

TEST(OrderSql, ranges_prefix_every_statement_and_their_values_come_first) {
    OrderSql o = order(false);
    // Equal ends collapse into a single equality, so 5 is bound once and not as two bounds.
    o.SetRange({5}, {5});
    EXPECT_TRUE(o.HasRange());
    EXPECT_EQ(o.FromEnd(true).Text(), "SELECT rowid, \"A\", \"B\" FROM \"t\" WHERE \"A\" = ?"
                                      " ORDER BY \"A\" ASC, \"B\" COLLATE DOSSARA_NOCASE ASC, rowid ASC LIMIT ? | 5");
    EXPECT_EQ(o.Count(nullptr).Text(), "SELECT count(*) FROM \"t\" WHERE \"A\" = ? | 5");
    // The two ends may name different numbers of fields: the start compares the pair A, B while
    // the end limits A alone.
    o.SetRange({1, QStringLiteral("a")}, {3});
    EXPECT_EQ(o.AnyRow().Text(),
              "SELECT 1 FROM \"t\" WHERE (\"A\",\"B\" COLLATE DOSSARA_NOCASE) >= (?,?) AND \"A\" <= ?"
              " LIMIT 1 | 1, 'a', 3");
    const QVariantList key{2, QVariant(), 9};
    // Counts the rows of the range that sort before the key. Nothing sorts below the null in B, so
    // that branch is the constant 0 and binds no value; the closing AND 0 keeps the key's own row
    // out. Rowid 8 with A = 2 and B null is counted, rowid 9 is not. After the range's 1, 'a', 3
    // come 2 and 9, each twice: once for "less than", once for "equal".
    EXPECT_EQ(o.Count(&key).Text(),
              "SELECT count(*) FROM \"t\" WHERE (\"A\",\"B\" COLLATE DOSSARA_NOCASE) >= (?,?) AND \"A\" <= ?"
              " AND ((\"A\" < ? OR \"A\" IS NULL) OR (\"A\" = ? AND (0 OR (\"B\" COLLATE DOSSARA_NOCASE IS NULL AND"
              " ((rowid < ? OR rowid IS NULL) OR (rowid = ? AND 0)))))) | 1, 'a', 3, 2, 2, 9, 9");
    o.ClearRange();
    EXPECT_EQ(o.RowInRange(4).Text(), "SELECT rowid, \"A\", \"B\" FROM \"t\" WHERE rowid = ? | 4");
}

// With A fixed at 5, (A, B, rowid) > (5, 'x', 7) means the same as (B, rowid) > ('x', 7), and the
// shorter form lets the index seek on B. This holds only while the key has the range's value. For
// a key with A = 6, dropping A would return rows with A = 5 that sort before the key; the full
// comparison correctly finds none.
TEST(OrderSql, a_range_of_equal_ends_leaves_its_fixed_fields_out_of_the_step_beyond_a_position) {
    // Each row: the range, the position stepped beyond, the statement and values expected.
    struct Case {
        const char* what;
        QVariantList start, end, key;
        const char* expected;
    };
    const Case cases[] = {
        {"one field fixed, the key on it", {5}, {5}, {5, QStringLiteral("x"), 7},
         "SELECT rowid, \"A\", \"B\" FROM \"t\" WHERE \"A\" = ? AND (\"B\" COLLATE DOSSARA_NOCASE,rowid) > (?,?)"
         " ORDER BY \"A\" ASC, \"B\" COLLATE DOSSARA_NOCASE ASC, rowid ASC LIMIT ? | 5, 'x', 7"},
        {"the key's number of another type", {5}, {5}, {qlonglong(5), QStringLiteral("x"), 7},
         "SELECT rowid, \"A\", \"B\" FROM \"t\" WHERE \"A\" = ? AND (\"B\" COLLATE DOSSARA_NOCASE,rowid) > (?,?)"
         " ORDER BY \"A\" ASC, \"B\" COLLATE DOSSARA_NOCASE ASC, rowid ASC LIMIT ? | 5, 'x', 7"},
        {"both fields fixed", {5, QStringLiteral("x")}, {5, QStringLiteral("x")}, {5, QStringLiteral("x"), 7},
         "SELECT rowid, \"A\", \"B\" FROM \"t\" WHERE \"A\" = ? AND \"B\" COLLATE DOSSARA_NOCASE = ? AND rowid > ?"
         " ORDER BY \"A\" ASC, \"B\" COLLATE DOSSARA_NOCASE ASC, rowid ASC LIMIT ? | 5, 'x', 7"},
        {"the key outside the range (a row moved meanwhile)", {5}, {5}, {6, QStringLiteral("x"), 7},
         "SELECT rowid, \"A\", \"B\" FROM \"t\" WHERE \"A\" = ? AND (\"A\",\"B\" COLLATE DOSSARA_NOCASE,rowid) > (?,?,?)"
         " ORDER BY \"A\" ASC, \"B\" COLLATE DOSSARA_NOCASE ASC, rowid ASC LIMIT ? | 5, 6, 'x', 7"},
        {"a range of two ends", {5}, {6}, {5, QStringLiteral("x"), 7},
         "SELECT rowid, \"A\", \"B\" FROM \"t\" WHERE \"A\" >= ? AND \"A\" <= ? AND"
         " (\"A\",\"B\" COLLATE DOSSARA_NOCASE,rowid) > (?,?,?)"
         " ORDER BY \"A\" ASC, \"B\" COLLATE DOSSARA_NOCASE ASC, rowid ASC LIMIT ? | 5, 6, 5, 'x', 7"},
    };
    for (const Case& c : cases) {
        OrderSql o = order(false);
        o.SetRange(c.start, c.end);
        EXPECT_EQ(texts(o.Beyond(true, c.key, false)), QString::fromUtf8(c.expected)) << c.what;
    }
    // The range copied to another cursor's statements keeps what it fixes.
    OrderSql ranged = order(false);
    ranged.SetRange({5}, {5});
    OrderSql copy = order(false);
    copy.CopyRange(ranged);
    EXPECT_EQ(texts(copy.Beyond(true, {5, QStringLiteral("x"), 7}, false)),
              texts(ranged.Beyond(true, {5, QStringLiteral("x"), 7}, false)));
    // Clearing must also bring A back into the comparison. If the copy still treated A as fixed,
    // the step would compare only B and rowid across all values of A.
    copy.ClearRange();
    EXPECT_EQ(texts(copy.Beyond(true, {5, QStringLiteral("x"), 7}, false)),
              texts(order(false).Beyond(true, {5, QStringLiteral("x"), 7}, false)));
}

TEST(OrderSql, the_step_beyond_a_position_in_a_range_seeks_the_index_to_the_position) {
    // Read batch by batch, a range of many rows costs each batch a walk from the range's start
    // unless SQLite seeks the index to the position: its plan names the field after the fixed one.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    // Closes the connection on every way out, including an ASSERT that returns early.
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE t(A, B, C); CREATE INDEX ab ON t(A, B)", nullptr, nullptr, nullptr), SQLITE_OK);
    OrderSql o;
    // Plain column names are used because nothing here registers DOSSARA_NOCASE on this
    // connection. C is selected though the index lacks it, so the plan reads USING INDEX and not
    // USING COVERING INDEX.
    o.SetOrder(QStringLiteral("SELECT rowid, A, B, C FROM t"), QStringLiteral("t"), {QStringLiteral("A"), QStringLiteral("B")},
               false);
    // Each row: the range, and the plan's steps expected (joined by " | ").
    struct Case {
        QVariantList start, end;
        const char* plan;
    };
    const Case cases[] = {
        {{5}, {5}, "SEARCH t USING INDEX ab (A=? AND B>?)"},
        // Both bounds walk the index in order: no reading the whole range to sort it.
        {{5}, {9}, "SEARCH t USING INDEX ab (A>? AND A<?)"},
    };
    for (const Case& c : cases) {
        o.SetRange(c.start, c.end);
        const std::vector<db::internal::SqlQuery> step = o.Beyond(true, {5, QStringLiteral("x"), 7}, false);
        ASSERT_EQ(step.size(), 1u);
        sqlite3_stmt* plan = nullptr;
        // EXPLAIN QUERY PLAN describes the statement without running it, so the placeholders can
        // stay unbound. Column 3 of each row holds the readable step.
        ASSERT_EQ(sqlite3_prepare_v2(raw, ("EXPLAIN QUERY PLAN " + step[0].sql).toUtf8().constData(), -1, &plan, nullptr),
                  SQLITE_OK);
        QStringList detail;
        while (sqlite3_step(plan) == SQLITE_ROW)
            detail << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
        // Must come before the connection closes: sqlite3_close refuses while a statement is still
        // open.
        sqlite3_finalize(plan);
        // A sort would add a second step after the bar, so equality also proves that the index
        // delivers the order.
        EXPECT_EQ(detail.join(QStringLiteral(" | ")), QString::fromUtf8(c.plan)) << qPrintable(step[0].sql);
    }
}

TEST(OrderSql, seeks_are_kept_per_shape_of_key_and_take_the_values_given) {
    OrderSql o = order(false);
    EXPECT_EQ(o.Seek(false, {1, QStringLiteral("x")}).Text(),
              "SELECT rowid, \"A\", \"B\" FROM \"t\" WHERE \"A\" = ? AND \"B\" COLLATE DOSSARA_NOCASE = ?"
              " ORDER BY \"A\" ASC, \"B\" COLLATE DOSSARA_NOCASE ASC, rowid ASC LIMIT 1 | 1, 'x'");
    // the same shape again: the same statement with the new values
    EXPECT_EQ(o.Seek(false, {2, QStringLiteral("y")}).binds, (QVariantList{2, QStringLiteral("y")}));
    // A null changes the shape: IS NULL takes no placeholder, so 'y' is the only value bound.
    EXPECT_EQ(o.Seek(false, {QVariant(), QStringLiteral("y")}).Text(),
              "SELECT rowid, \"A\", \"B\" FROM \"t\" WHERE \"A\" IS NULL AND \"B\" COLLATE DOSSARA_NOCASE = ?"
              " ORDER BY \"A\" ASC, \"B\" COLLATE DOSSARA_NOCASE ASC, rowid ASC LIMIT 1 | 'y'");
    EXPECT_EQ(o.Seek(true, {3}).Text(), "SELECT rowid, \"A\", \"B\" FROM \"t\" WHERE \"A\" >= ?"
                                        " ORDER BY \"A\" ASC, \"B\" COLLATE DOSSARA_NOCASE ASC, rowid ASC LIMIT 1 | 3");
    // a range set afterwards reaches the kept seeks as well
    o.SetRange({3}, {3});
    // The range's 3 is bound first, then the seek's own 3. Unlike the step beyond a position, a
    // seek keeps its condition on the fixed field.
    EXPECT_EQ(o.Seek(true, {3}).Text(), "SELECT rowid, \"A\", \"B\" FROM \"t\" WHERE \"A\" = ? AND \"A\" >= ?"
                                        " ORDER BY \"A\" ASC, \"B\" COLLATE DOSSARA_NOCASE ASC, rowid ASC LIMIT 1 | 3, 3");
}

}  // namespace

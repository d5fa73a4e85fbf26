/*
 * Drives the table cursor, its direct row access, its in-memory rows and the data source through
 * whole scenarios and compares what each step leaves behind. Most tests start from the same small
 * tree table, which the fixture fills anew in SetUp, so expected names and ids can be traced to
 * that one list of rows. A typical test opens a cursor, picks an order or a range, moves or edits,
 * and then reads fields, flags and counts. The steps inside a test build on each other: the row,
 * index or range left by one check is the starting point of the next.
 */
#include "platform/db/table.h"
#include "platform/db/data_source.h"
#include "platform/db/internal/row_set.h"

#include "platform/db/table_utils.h"
#include "platform/db/tests/db_fixture.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace dbtest;
using db::DataSetState;

// The rows form a small tree: alpha (1001), Beta (1007) and Zeta (1005) have parent 0; bravo
// (1002), Charlie (1004) and Émile (1003) hang under 1001, and delta (1006) under 1005. They are
// appended in an order that matches neither the primary key nor the parent index, so a walk in
// sorted order must come from the index. Changing a row here shifts expected ids, names and record
// numbers throughout the tests.
class TableCursor : public DbFolder {
protected:
    void SetUp() override {
        DbFolder::SetUp();
        db::CreateTableFile(Path(), "Hierarchy.DB", HierarchyDef());
        auto t = OpenTable("Hierarchy.DB");
        // NodeID, ParentNodeID, NodeName
        const QVariantList rows[] = {
            {1005, 0, "Zeta"}, {1001, 0, "alpha"}, {1003, 1001, "Émile"}, {1002, 1001, "bravo"},
            {1004, 1001, "Charlie"}, {1006, 1005, "delta"}, {1007, 0, "Beta"},
        };
        // The values fill the leading fields in definition order. Fields beyond them stay null,
        // which the direct row test relies on when it reads Timestamp.
        for (const auto& r : rows) AppendRow(*t, r);
    }
};

TEST_F(TableCursor, walks_primary_index_both_ways_with_bof_and_eof) {
    auto t = OpenTable("hierarchy.db");
    // Column walks the cursor to its end, so the Eof check below looks at the state this walk
    // leaves, not at a freshly opened table.
    EXPECT_EQ(Column(*t, "NodeID"), (QStringList{"1001", "1002", "1003", "1004", "1005", "1006", "1007"}));
    EXPECT_TRUE(t->Eof());
    EXPECT_EQ(t->FieldByName("NodeID")->AsInteger(), 1007);  // Next at the end stays on the last row
    t->Last();
    QStringList back;
    // Bof turns true when Prior finds no earlier row, not on arrival at the first row. The loop
    // therefore still collects 1001 before it stops, which gives seven entries.
    while (!t->Bof()) {
        back << t->FieldByName("NodeID")->AsString();
        t->Prior();
    }
    EXPECT_EQ(back, (QStringList{"1007", "1006", "1005", "1004", "1003", "1002", "1001"}));
    EXPECT_EQ(t->RecordCount(), 7);
    t->First();
    // MoveBy returns the rows really moved. From record 1, a move of 3 reaches record 4; a move of
    // 10 finds just three rows left, returns 3 and sets Eof; a move of -2 from 1007 then passes
    // 1006 and lands on 1005.
    EXPECT_EQ(t->MoveBy(3), 3);
    EXPECT_EQ(t->RecNo(), 4);
    EXPECT_EQ(t->MoveBy(10), 3);
    EXPECT_TRUE(t->Eof());
    EXPECT_EQ(t->MoveBy(-2), -2);
    EXPECT_EQ(t->FieldByName("NodeID")->AsInteger(), 1005);
}

TEST_F(TableCursor, a_step_back_from_a_single_row_left_at_its_end_is_at_its_beginning_only) {
    // One row in range: a walk left at its end, then a step back (there is no row before),
    // must not leave both flags set, or the next forward walk sees no row at all.
    auto t = OpenTable("Hierarchy.DB");
    // Both range ends are inclusive, so equal ends leave exactly the row 1002, bravo.
    t->SetRange({1002}, {1002});
    t->First();
    t->Next();
    ASSERT_TRUE(t->Eof());
    t->Prior();
    EXPECT_TRUE(t->Bof());
    EXPECT_FALSE(t->Eof());
    EXPECT_EQ(t->FieldByName("NodeName")->AsString(), "bravo");
    QStringList walked;
    while (!t->Eof()) {
        walked << t->FieldByName("NodeName")->AsString();
        t->Next();
    }
    EXPECT_EQ(walked, QStringList{"bravo"});
    EXPECT_FALSE(t->Bof());  // the step forward off the row is at the end only
    // There is no earlier row, so the move counts 0, yet it still turns the flags round from Eof
    // to Bof. The flags record the direction of the last failed step, even when the row is the
    // same.
    EXPECT_EQ(t->MoveBy(-1), 0);
    EXPECT_TRUE(t->Bof());
    EXPECT_FALSE(t->Eof());
}

TEST_F(TableCursor, secondary_index_orders_case_insensitively_and_index_switch_keeps_the_row) {
    auto t = OpenTable("Hierarchy.DB");
    ASSERT_TRUE(t->FindKey({1004}));
    // Index names are matched without regard to case: other tests select this index as "ByParent".
    t->SetIndexName("byparent");
    EXPECT_EQ(t->FieldByName("NodeID")->AsInteger(), 1004);  // same row, new order
    // The parent comes first and the name second: the three rows under 0, then the three under
    // 1001, then delta under 1005. Émile follows Charlie because the folded é has a higher code
    // point than the plain letters.
    EXPECT_EQ(Column(*t, "NodeName"), (QStringList{"alpha", "Beta", "Zeta", "bravo", "Charlie", "Émile", "delta"}));
    // An order can also be chosen by its field list. The walk must match that of the named index,
    // including its case folding.
    t->SetIndexFieldNames("ParentNodeID;NodeName");
    EXPECT_EQ(t->IndexFields(), (QStringList{"ParentNodeID", "NodeName"}));
    EXPECT_EQ(Column(*t, "NodeName"), (QStringList{"alpha", "Beta", "Zeta", "bravo", "Charlie", "Émile", "delta"}));
    t->SetIndexName("");
    EXPECT_EQ(t->IndexFields(), QStringList{"NodeID"});
    // The name is checked before the current order is given up, so a failed switch leaves the
    // cursor usable in its old order.
    ExpectEngineError(db::ErrorCode::kIndexNotFound, [&] { t->SetIndexName("NoSuchIndex"); });
    EXPECT_EQ(t->IndexFields(), QStringList{"NodeID"});  // the previous order stays
}

// One seek and the row it must end on. For nearest seeks the loop calls FindNearest and does not
// look at found.
struct SeekCase {
    const char* index;   // "" primary, else secondary name
    QVariantList key;
    bool nearest;
    bool found;          // FindKey answer (exact cases)
    int nodeId;          // row expected after the seek; 0 = Eof at the end
};

TEST_F(TableCursor, exact_and_nearest_seeks_on_all_or_leading_fields) {
    // Nearest means the first row not below the key. Key 1000 lands on 1001; {1001, "c"} passes
    // bravo and lands on Charlie; {0, "Gamma"} falls between Beta and Zeta and lands on Zeta,
    // 1005. A key above the last row, such as 1008, leaves the cursor at Eof.
    static const SeekCase cases[] = {
        {"", {1003}, false, true, 1003},
        {"", {999}, false, false, 1001},          // not found: stays where it was (First)
        {"", {1003}, true, true, 1003},
        {"", {1000}, true, true, 1001},
        {"", {1008}, true, true, 0},              // past the end
        {"ByParent", {1001}, false, true, 1002},  // leading field only: first in order
        {"ByParent", {1001, "CHARLIE"}, false, true, 1004},
        {"ByParent", {1001, "c"}, true, true, 1004},
        {"ByParent", {1001, "émile"}, false, true, 1003},
        {"ByParent", {0, "Gamma"}, true, true, 1005},
        {"ByParent", {2000}, true, true, 0},
    };
    auto t = OpenTable("Hierarchy.DB");
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.index, c.key.value(0).toString() + "/" + c.key.value(1).toString()).toStdString());
        t->SetIndexName(c.index);
        // Switching the index keeps the current row, so without this reset a seek would start
        // where the case before it ended. The missed key 999 needs it: staying put is checked as
        // row 1001.
        t->First();
        if (c.nearest) {
            t->FindNearest(c.key);
        } else {
            EXPECT_EQ(t->FindKey(c.key), c.found);
        }
        if (c.nodeId == 0) {
            EXPECT_TRUE(t->Eof());
        } else {
            EXPECT_FALSE(t->Eof());
            EXPECT_EQ(t->FieldByName("NodeID")->AsInteger(), c.nodeId);
        }
    }
    // The order is still the one from the last case, parent then name. Three values are more than
    // it has fields, and text that is no number cannot be converted for the parent field; the two
    // failures carry different codes.
    ExpectEngineError(db::ErrorCode::kInvalidParameter, [&] { t->FindKey({1, "a", 3}); });
    ExpectEngineError(db::ErrorCode::kInvalidValue, [&] { t->FindKey({"not a number", "a"}); });
}

// A range given as key values for its two ends, with the names it must hold in index order.
struct RangeCase {
    const char* index;
    QVariantList start;
    QVariantList end;
    QStringList names;
};

TEST_F(TableCursor, ranges_hold_the_rows_between_their_ends_including_non_ascii_text) {
    // Ends are compared as whole keys, not field by field. From {0, "Beta"} to {1001, "bravo"} the
    // range skips alpha, takes Beta and Zeta, crosses to the next parent and stops at bravo. The
    // end {1001, "d"} keeps Charlie and leaves out Émile. An end without values is open, so a
    // start at 1006 runs on to 1007.
    static const RangeCase cases[] = {
        {"ByParent", {1001}, {1001}, {"bravo", "Charlie", "Émile"}},
        {"ByParent", {1001, "b"}, {1001, "d"}, {"bravo", "Charlie"}},
        {"ByParent", {0, "Beta"}, {1001, "bravo"}, {"Beta", "Zeta", "bravo"}},
        {"ByParent", {5000}, {6000}, {}},
        {"", {1002}, {1004}, {"bravo", "Émile", "Charlie"}},
        {"", {1006}, {}, {"delta", "Beta"}},
    };
    auto t = OpenTable("Hierarchy.DB");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names.join(",").toStdString());
        // The index is chosen before the range because the range values are matched to the fields
        // of the current order.
        t->SetIndexName(c.index);
        t->SetRange(c.start, c.end);
        EXPECT_EQ(Column(*t, "NodeName"), c.names);
        EXPECT_EQ(t->RecordCount(), c.names.size());
        EXPECT_FALSE(t->FindKey({1007}) && c.names.isEmpty());
        // Cancelling brings back all seven rows, also after the range that held none.
        t->CancelRange();
        EXPECT_EQ(t->RecordCount(), 7);
    }
}

TEST_F(TableCursor, locate_finds_first_row_in_index_order_with_options) {
    auto t = OpenTable("Hierarchy.DB");
    // The option folds case for this search alone; the same text without it finds nothing in the
    // next search.
    EXPECT_TRUE(t->Locate("NodeName", {"charlie"}, db::LocateOption::loCaseInsensitive));
    EXPECT_EQ(t->FieldByName("NodeID")->AsInteger(), 1004);
    EXPECT_FALSE(t->Locate("NodeName", {"charlie"}, {}));
    EXPECT_EQ(t->FieldByName("NodeID")->AsInteger(), 1004);  // a failed locate does not move
    // A partial key matches the start of the text, and folding reaches beyond ASCII: "ém" finds
    // Émile.
    EXPECT_TRUE(t->Locate("NodeName", {"ém"}, db::LocateOption::loCaseInsensitive | db::LocateOption::loPartialKey));
    EXPECT_EQ(t->FieldByName("NodeID")->AsInteger(), 1003);
    // Field names are separated by semicolons and paired with the values by position.
    EXPECT_TRUE(t->Locate("ParentNodeID;NodeName", {1001, "bravo"}, {}));
    EXPECT_EQ(t->FieldByName("NodeID")->AsInteger(), 1002);
    // Lookup finds by one field and hands back the value of another. With no match the answer is a
    // null value, not an error.
    EXPECT_EQ(t->Lookup("NodeID", {1006}, "NodeName").toString(), "delta");
    EXPECT_TRUE(t->Lookup("NodeID", {4242}, "NodeName").isNull());
    ExpectEngineError(db::ErrorCode::kFieldNotFound, [&] { t->Locate("Nope", {1}, {}); });
}

TEST_F(TableCursor, nested_bookmarks_return_to_their_rows_until_the_row_is_deleted) {
    auto t = OpenTable("Hierarchy.DB");
    t->FindKey({1002});
    db::Bookmark outer = t->GetBookmark();
    t->FindKey({1006});
    db::Bookmark inner = t->GetBookmark();
    t->Last();
    // Bookmarks do not have to be used in the reverse order of their making, and going to one does
    // not use it up.
    t->GotoBookmark(inner);
    EXPECT_EQ(t->FieldByName("NodeID")->AsInteger(), 1006);
    t->GotoBookmark(outer);
    EXPECT_EQ(t->FieldByName("NodeID")->AsInteger(), 1002);
    // Freeing resets the caller's own bookmark, so it tests as null afterwards.
    t->FreeBookmark(outer);
    EXPECT_TRUE(outer.IsNull());
    // Delete acts on the current row, so the cursor must first return to the row that inner marks.
    t->FindKey({1006});
    t->Delete();
    EXPECT_FALSE(t->BookmarkValid(inner));
    // A bookmark stands for a row and not for a position. Once its row is gone it does not slide
    // to a neighbour: the validity test says no and a jump raises the deleted-row error.
    ExpectEngineError(db::ErrorCode::kRecordDeleted, [&] { t->GotoBookmark(inner); });
}

TEST_F(TableCursor, post_stays_on_the_posted_row_in_its_new_position) {
    auto t = OpenTable("Hierarchy.DB");
    t->SetIndexName("ByParent");
    ASSERT_TRUE(t->FindKey({1001, "bravo"}));
    t->Edit();
    // The new name changes the key of the order in use, so the posted row moves from place 4 to
    // place 5 and the cursor has to follow it.
    t->FieldByName("NodeName")->SetAsString("Zulu");
    t->Post();
    EXPECT_EQ(t->FieldByName("NodeName")->AsString(), "Zulu");
    EXPECT_EQ(t->RecNo(), 5);  // alpha, Beta, Zeta | Charlie, Zulu, Émile (by code point) | delta
    // Stepping to both neighbours shows that the walk continues from the new place and not from
    // the one bravo had.
    t->Prior();
    EXPECT_EQ(t->FieldByName("NodeName")->AsString(), "Charlie");
    t->Next();
    t->Next();
    EXPECT_EQ(t->FieldByName("NodeName")->AsString(), "Émile");
}

TEST_F(TableCursor, delete_moves_to_the_next_row_or_the_last_when_it_was_last) {
    auto t = OpenTable("Hierarchy.DB");
    t->FindKey({1003});
    // After a delete the cursor takes the following row in the order: removing 1003 leaves it on
    // 1004.
    t->Delete();
    EXPECT_EQ(t->FieldByName("NodeID")->AsInteger(), 1004);
    t->Last();
    // Row 1007 has no successor, so the cursor falls back to 1006. Two deletes from seven rows
    // leave five.
    t->Delete();
    EXPECT_EQ(t->FieldByName("NodeID")->AsInteger(), 1006);
    EXPECT_EQ(t->RecordCount(), 5);
    while (t->RecordCount() > 0) t->Delete();
    // With no rows both flags are set at once, unlike a single-row range, where just one of them
    // holds after a step. A delete then has no row to act on and raises an error.
    EXPECT_TRUE(t->Bof());
    EXPECT_TRUE(t->Eof());
    ExpectEngineError(db::ErrorCode::kRecordNotFound, [&] { t->Delete(); });
}

TEST_F(TableCursor, cursors_see_each_others_posts_on_their_next_move_or_refresh) {
    auto a = OpenTable("Hierarchy.DB");
    auto b = OpenTable("Hierarchy.DB");
    b->First();  // b caches a batch of rows
    a->FindKey({1002});
    a->Edit();
    a->FieldByName("NodeName")->SetAsString("changed");
    a->Post();
    // The move goes from 1001 to 1002, a row that may already lie in the cached batch. The cursor
    // must notice that the table changed and read the row anew.
    b->Next();
    EXPECT_EQ(b->FieldByName("NodeName")->AsString(), "changed");
    // The new row sorts before 1001. From 1002, two steps back pass 1001 and reach 1000, a row
    // that did not exist when b opened.
    AppendRow(*a, {1000, 0, "first"});
    b->Prior();
    b->Prior();
    EXPECT_EQ(b->FieldByName("NodeID")->AsInteger(), 1000);
    a->FindKey({1000});
    a->Delete();
    // The row b stands on has been deleted by the other cursor. Refresh moves it to the next row
    // in order, 1001.
    b->Refresh();
    EXPECT_EQ(b->FieldByName("NodeID")->AsInteger(), 1001);
}

TEST_F(TableCursor, editing_states_and_cancel) {
    auto t = OpenTable("Hierarchy.DB");
    EXPECT_EQ(t->State(), DataSetState::dsBrowse);
    // A field takes a new value only in an editing state; assigning while browsing raises an error
    // and does not start an edit.
    ExpectEngineError(db::ErrorCode::kNotEditing, [&] { t->FieldByName("NodeName")->SetAsString("x"); });
    t->Edit();
    EXPECT_EQ(t->State(), DataSetState::dsEdit);
    t->FieldByName("NodeName")->SetAsString("temporary");
    EXPECT_TRUE(t->Modified());
    // Cancel drops the edit buffer, so the field shows the stored name of the first row again.
    t->Cancel();
    EXPECT_EQ(t->State(), DataSetState::dsBrowse);
    EXPECT_EQ(t->FieldByName("NodeName")->AsString(), "alpha");
    t->Insert();
    EXPECT_EQ(t->State(), DataSetState::dsInsert);
    EXPECT_TRUE(t->FieldByName("NodeID")->IsNull());
    t->FieldByName("NodeName")->SetAsString("no key");
    // A failed post keeps the insert open with its values, so the caller can correct and retry.
    // Here the key is first missing, then a duplicate of 1001, then the free value 1100.
    ExpectEngineError(db::ErrorCode::kRequiredField, [&] { t->Post(); });
    EXPECT_EQ(t->State(), DataSetState::dsInsert);
    t->FieldByName("NodeID")->SetAsInteger(1001);
    ExpectEngineError(db::ErrorCode::kKeyViolation, [&] { t->Post(); });
    t->FieldByName("NodeID")->SetAsInteger(1100);
    t->Next();  // a move posts the modified record first
    EXPECT_EQ(t->State(), DataSetState::dsBrowse);
    EXPECT_TRUE(t->Locate("NodeName", {"no key"}, {}));
    t->Close();
    EXPECT_EQ(t->State(), DataSetState::dsInactive);
    // Once closed, moves raise an error instead of doing nothing.
    ExpectEngineError(db::ErrorCode::kTableClosed, [&] { t->First(); });
}

// A read-only table is opened the long way here because the flag has to be set before Open.
TEST_F(TableCursor, read_only_tables_refuse_changes_and_a_row_deleted_behind_an_edit_is_reported) {
    db::Table ro;
    ro.SetDatabaseName(Path());
    ro.SetTableName("Hierarchy.DB");
    ro.SetReadOnly(true);
    ro.Open();
    EXPECT_FALSE(ro.CanModify());
    EXPECT_FALSE(ro.FieldByName("NodeName")->CanModify());
    // The refusal comes when the edit is started, so no half-made edit is left behind to cancel.
    ExpectEngineError(db::ErrorCode::kReadOnly, [&] { ro.Edit(); });
    ExpectEngineError(db::ErrorCode::kReadOnly, [&] { ro.Append(); });
    ExpectEngineError(db::ErrorCode::kReadOnly, [&] { ro.Delete(); });
    auto t = OpenTable("Hierarchy.DB");  // a writing cursor beside the read-only one
    t->FindKey({1004});
    t->Edit();
    t->FieldByName("NodeName")->SetAsString("gone meanwhile");
    // The delete goes through a plain SQLite connection, past the table's own row locks. Through a
    // second table cursor the open edit would keep the row locked, and this situation could not
    // arise.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(FilePath("Hierarchy.DB").toUtf8().constData(), &raw), SQLITE_OK);
    db::RegisterSqlExtensions(raw);  // the tree's case-insensitive index needs the collation
    ASSERT_EQ(sqlite3_exec(raw, "DELETE FROM \"Hierarchy.DB\" WHERE NodeID = 1004", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    // The post finds no row to update and reports it instead of quietly writing nothing.
    ExpectEngineError(db::ErrorCode::kRecordDeleted, [&] { t->Post(); });
    // The failed post leaves the record in its editing state, so the edit is given up explicitly
    // before the count is read.
    t->Cancel();
    ro.Refresh();
    EXPECT_EQ(ro.RecordCount(), 6);
}

// A text field reads back as the text stored, whatever the file holds in its column (another
// program may have stored a number or bytes there) and whichever way it is read first: as
// text straight from the row, after its value was made, or from the edit buffer.
TEST_F(TableCursor, a_text_field_reads_as_its_stored_text_whichever_way_it_is_read) {
    db::TableDef def;
    def.Fields = {{"ID", FieldType::ftInteger, 0, true}, {"Name", FieldType::ftString, 40, false}, {"Note", FieldType::ftMemo, 0, false}};
    def.Indexes = {{"", "ID", IndexOption::ixPrimary}};
    db::CreateTableFile(Path(), "Texts.db", def);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(FilePath("Texts.db").toUtf8().constData(), &raw), SQLITE_OK);
    // The rows go in through plain SQL because a field assignment would convert the values first.
    // Row 2 puts numbers into both text columns, row 3 puts bytes into the name, and row 4 has
    // nulls in both.
    ASSERT_EQ(sqlite3_exec(raw,
                           "INSERT INTO \"Texts.db\" (ID, Name, Note) VALUES "
                           "(1, 'Nádraží 5', 'two\r\nlines'), (2, 42, 2.5), (3, X'4C756E64', ''), (4, NULL, NULL)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    // What each row must read as, in ID order. An empty text and a null both read as "", so the
    // null flag is kept separately for the name.
    const struct {
        const char* name;
        const char* note;
        bool nameNull;
    } rows[] = {{"Nádraží 5", "two\r\nlines", false}, {"42", "2.5", false}, {"Lund", "", false}, {"", "", true}};
    // The three routes to a text: straight from the row, after the field's value has been made,
    // and from the edit buffer.
    enum class Way { TextFirst, ValueFirst, Editing };
    for (const Way way : {Way::TextFirst, Way::ValueFirst, Way::Editing}) {
        SCOPED_TRACE(int(way));
        // Each route opens its own cursor, so no field value made by an earlier route can be
        // reused.
        auto t = OpenTable("Texts.db");
        int i = 0;
        for (t->First(); !t->Eof(); t->Next(), ++i) {
            ASSERT_LT(i, int(std::size(rows)));
            SCOPED_TRACE(i);
            if (way == Way::ValueFirst) {
                // Asking for null and fetching the value both happen before the text is read, so
                // AsString then starts from a value that already exists.
                EXPECT_EQ(t->FieldByName("Name")->IsNull(), rows[i].nameNull);
                (void)t->FieldByName("Note")->Value();
            }
            if (way == Way::Editing) t->Edit();
            EXPECT_EQ(t->FieldByName("Name")->AsString(), QString::fromUtf8(rows[i].name));
            EXPECT_EQ(t->FieldByName("Note")->AsString(), QString::fromUtf8(rows[i].note));
            // Read twice: the second read finds what the first one left.
            EXPECT_EQ(t->FieldByName("Name")->AsString(), QString::fromUtf8(rows[i].name));
            EXPECT_EQ(t->FieldByName("Name")->IsNull(), rows[i].nameNull);
            if (way == Way::Editing) {
                t->FieldByName("Name")->SetAsString(QStringLiteral("Kyrkogatan 3"));
                EXPECT_EQ(t->FieldByName("Name")->AsString(), QStringLiteral("Kyrkogatan 3"));
                // Cancelling here matters for the walk too: a move posts a modified record first,
                // so Next would otherwise write the test's name into the table.
                t->Cancel();
                EXPECT_EQ(t->FieldByName("Name")->AsString(), QString::fromUtf8(rows[i].name));
            }
        }
        // The inner assertion stops a walk that is too long; this one catches a walk that ends
        // early.
        EXPECT_EQ(i, int(std::size(rows)));
    }
}

// ---- direct row access ----

/// A word-table-like layout: a two-field primary key, a required count and a BLOB.
db::TableDef WordsDef() {
    db::TableDef def;
    // The number is the size of the field and the last flag marks it as required. Inline has size
    // 4, and the tests below see shorter bytes padded and longer ones cut to it.
    def.Fields = {{"Word", FieldType::ftString, 10, true}, {"Seg", FieldType::ftSmallint, 0, true},
                  {"Count", FieldType::ftInteger, 0, true}, {"Inline", FieldType::ftBytes, 4, false},
                  {"Data", FieldType::ftBlob, 0, false}};
    def.Indexes = {{"", "Word;Seg", IndexOption::ixPrimary}};
    return def;
}

TEST_F(TableCursor, direct_rows_find_what_locate_finds_without_moving_the_cursor) {
    auto t = OpenTable("Hierarchy.DB");
    // The name fills the field's 100 characters exactly. The case that searches for it with "cut"
    // appended must have its key shortened in the same way to find row 1010.
    const QString longName = QString(100, QChar('n'));
    AppendRow(*t, {1010, 0, longName});
    t->FindKey({1002});
    int scrolls = 0;
    t->AfterScroll = [&](db::Table&) { ++scrolls; };
    // The three lists name the fields to find by, to read and to write. Value takes a position in
    // the read list, so Value(1) is ParentNodeID. The empty write list makes this object a reader.
    db::DirectRows byName(*t, "NodeName", "NodeID;ParentNodeID;Timestamp", QString());
    struct Case {
        QVariant name;
        int id;  ///< 0: none
    };
    // Matching is exact in case, unlike the tree's name index: "Charlie" is found and "charlie" is
    // not. A null name matches no row.
    const Case cases[] = {{"Charlie", 1004}, {"charlie", 0}, {"Émile", 1003}, {longName + "cut", 1010},
                          {"", 0},           {QVariant(), 0}, {"nobody", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toString().toStdString());
        const qint64 row = byName.Find({c.name});
        EXPECT_EQ(row != 0, c.id != 0);
        if (row) {
            EXPECT_EQ(byName.Value(0).toInt(), c.id);
            EXPECT_EQ(byName.Value(2), QVariant());
        } else {
            // A miss also clears the values read by the hit before it, so a caller that ignores
            // the result does not see another row's data.
            EXPECT_TRUE(byName.Value(0).isNull());
        }
    }
    // The last case was a miss, so the row is found again before its second value is read.
    byName.Find({"Charlie"});
    EXPECT_EQ(byName.Value(1).toInt(), 1001);
    // After all these finds the cursor still stands on 1002 and no scroll event has fired.
    EXPECT_EQ(t->FieldByName("NodeID")->AsInteger(), 1002);
    EXPECT_EQ(scrolls, 0);
    db::DirectRows byKey(*t, "NodeID", "NodeName", QString());
    EXPECT_NE(byKey.Find({"1005"}), 0);  // converted as the field converts it
    EXPECT_EQ(byKey.Value(0).toString(), "Zeta");
    // The number of key values must equal the number of key fields, and a value position must lie
    // inside the read list.
    ExpectEngineError(db::ErrorCode::kInvalidParameter, [&] { byKey.Find({1005, 0}); });
    ExpectEngineError(db::ErrorCode::kInvalidParameter, [&] { byKey.Value(1); });
    // Field lists are checked on construction, so a wrong name or a refused combination fails
    // before the first find.
    ExpectEngineError(db::ErrorCode::kFieldNotFound, [&] { db::DirectRows(*t, "NodeID", "Missing", QString()); });
    ExpectEngineError(db::ErrorCode::kInvalidParameter, [&] { db::DirectRows(*t, "ParentNodeID", QString(), "NodeID"); });
    t->Close();
    // The object may outlive the table's open state. It raises the closed-table error then, as
    // does making a new one on a closed table.
    ExpectEngineError(db::ErrorCode::kTableClosed, [&] { byKey.Find({1005}); });
    ExpectEngineError(db::ErrorCode::kTableClosed, [&] { db::DirectRows(*t, "NodeID", QString(), QString()); });
}

TEST_F(TableCursor, keys_cut_to_the_field_size_keep_whole_characters_in_seeks_locate_and_direct_rows) {
    // NodeName holds 100 characters; a name whose 100th unit starts an emoji is stored
    // without that emoji, and every way of looking it up with the long text finds it
    auto t = OpenTable("Hierarchy.DB");
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    // The emoji takes two UTF-16 units, here the 100th and 101st. A plain cut at 100 units would
    // keep half of it, so the stored name ends after 99 letters, and a search key must be cut by
    // the same rule to match.
    const QString longName = QString(99, QChar('e')) + emoji + QStringLiteral("tail");
    AppendRow(*t, {1010, 0, longName});
    ASSERT_TRUE(t->FindKey({1010}));
    EXPECT_EQ(t->FieldByName("NodeName")->AsString(), QString(99, QChar('e')));
    t->First();
    EXPECT_TRUE(t->Locate("NodeName", {longName}));
    EXPECT_EQ(t->FieldByName("NodeID")->AsInteger(), 1010);
    t->First();
    EXPECT_TRUE(t->Locate("NodeName", {longName}, db::LocateOption::loCaseInsensitive));
    EXPECT_EQ(t->FieldByName("NodeID")->AsInteger(), 1010);
    db::DirectRows byName(*t, "NodeName", "NodeID", QString());
    EXPECT_NE(byName.Find({longName}), 0);
    EXPECT_EQ(byName.Value(0).toInt(), 1010);
    // The index seek builds its key separately from Locate, so the same long text is tried through
    // it as well.
    t->SetIndexName("ByParent");
    EXPECT_TRUE(t->FindKey({0, longName}));
    EXPECT_EQ(t->FieldByName("NodeID")->AsInteger(), 1010);
}

TEST_F(TableCursor, direct_rows_write_insert_and_delete_as_posts_do) {
    db::CreateTableFile(Path(), "Words.DB", WordsDef());
    auto t = OpenTable("Words.DB");
    AppendRow(*t, {"RED", 0, 2, QByteArray("ab"), QByteArray(5000, 'r')});
    AppendRow(*t, {"RED", 1, 1, QVariant(), QByteArray("x")});
    AppendRow(*t, {"CAR", 0, 1, QVariant(), QVariant()});
    auto other = OpenTable("Words.DB");
    // The two cursors are parked on different rows: t on the row written first and other on the
    // row written second. That shows when a direct write becomes visible to the cursor it was made
    // through and to another one.
    other->FindKey({"RED", 1});
    t->FindKey({"RED", 0});
    db::DirectRows rows(*t, "Word;Seg", "Count;Inline;Data", "Count;Inline;Data");
    const qint64 red = rows.Find({"RED", 0});
    ASSERT_NE(red, 0);
    EXPECT_EQ(rows.Value(2).toByteArray(), QByteArray(5000, 'r'));
    // The second key part is given as text and converted to the field's type before the search.
    const qint64 red1 = rows.Find({"RED", "1"});
    ASSERT_NE(red1, 0);
    EXPECT_NE(red1, red);

    // values are stored as field assignment stores them: bytes padded, "" null, text parsed
    rows.Write(red, {"3", QByteArray("q"), QByteArray()});
    // The write went through t's own table, so t shows the new values at once without a move or a
    // refresh.
    EXPECT_EQ(t->FieldByName("Count")->AsInteger(), 3);  // the cursor stands on the row
    EXPECT_EQ(t->FieldByName("Inline")->AsBytes(), QByteArray("q\0\0\0", 4));
    // Empty bytes given for the BLOB are stored as null.
    EXPECT_TRUE(t->FieldByName("Data")->IsNull());
    EXPECT_EQ(t->State(), DataSetState::dsBrowse);
    rows.Write(red1, {7, QVariant(), QByteArray(9000, 's')});
    // The other cursor keeps the values it has already read until it moves or refreshes.
    EXPECT_EQ(other->FieldByName("Count")->AsInteger(), 1);  // another cursor: on its next move
    other->Refresh();
    EXPECT_EQ(other->FieldByName("Count")->AsInteger(), 7);
    EXPECT_EQ(other->FieldByName("Data")->AsBytes(), QByteArray(9000, 's'));
    EXPECT_EQ(t->FieldByName("Word")->AsString(), "RED");  // the cursor did not move
    EXPECT_EQ(t->FieldByName("Seg")->AsInteger(), 0);

    // Insert takes the key values and then the write values in their declared order. It returns
    // the row's id, the same number that a bookmark on that row carries.
    const qint64 bus = rows.Insert({"BUS", 2}, {4, QByteArray("wxyz!"), QByteArray("b")});
    ASSERT_TRUE(t->FindKey({"BUS", 2}));
    EXPECT_EQ(t->GetBookmark().rowId, bus);
    // Five bytes were given for a field of four, so the last one is cut off.
    EXPECT_EQ(t->FieldByName("Inline")->AsBytes(), QByteArray("wxyz"));
    EXPECT_EQ(t->FieldByName("Data")->AsBytes(), QByteArray("b"));
    rows.Delete(bus);
    EXPECT_EQ(rows.Find({"BUS", 2}), 0);
    rows.Delete(bus);  // gone already: nothing to do

    // One refused call with the error it must raise. Keeping the work in a function lets the loop
    // run it inside the error check.
    struct Failure {
        const char* what;
        int code;
        std::function<void()> work;
    };
    // The row bus was deleted above: deleting it once more was silent, but writing to it is an
    // error, since the values would be lost. The duplicate key and the null key part show that
    // Insert enforces the same rules as a post.
    const Failure failures[] = {
        {"required field null", db::ErrorCode::kRequiredField, [&] { rows.Write(red, {QVariant(), QVariant(), QVariant()}); }},
        {"a value per field", db::ErrorCode::kInvalidParameter, [&] { rows.Write(red, {1}); }},
        {"not a number", db::ErrorCode::kInvalidValue, [&] { rows.Write(red, {"many", QVariant(), QVariant()}); }},
        {"row gone", db::ErrorCode::kRecordDeleted, [&] { rows.Write(bus, {1, QVariant(), QVariant()}); }},
        {"duplicate key", db::ErrorCode::kKeyViolation, [&] { rows.Insert({"CAR", 0}, {1, QVariant(), QVariant()}); }},
        {"key part required", db::ErrorCode::kRequiredField, [&] { rows.Insert({"CAR", QVariant()}, {1, QVariant(), QVariant()}); }},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        ExpectEngineError(f.code, f.work);
    }
    // a row another cursor edits is locked; the edit itself goes on
    other->FindKey({"CAR", 0});
    // Starting the edit is enough to take the row's lock, before any field is changed. Direct
    // writes and deletes of that row fail until the edit ends.
    other->Edit();
    const qint64 car = rows.Find({"CAR", 0});
    ExpectEngineError(db::ErrorCode::kRecordLocked, [&] { rows.Write(car, {2, QVariant(), QVariant()}); });
    ExpectEngineError(db::ErrorCode::kRecordLocked, [&] { rows.Delete(car); });
    other->FieldByName("Count")->SetAsInteger(5);
    other->Post();
    // The post has released the lock, so this write succeeds and replaces the 5 just posted with
    // 6.
    rows.Write(car, {6, QVariant(), QVariant()});
    // The row is found again so that the value compared is read after the write.
    rows.Find({"CAR", 0});
    EXPECT_EQ(rows.Value(0).toInt(), 6);

    // inside a batch the writes stay until the batch ends
    t->StartBatch();
    rows.Write(car, {8, QVariant(), QVariant()});
    rows.Insert({"TREE", 0}, {1, QVariant(), QVariant()});
    rows.Delete(red);
    // Ending the batch with false rolls back the update, the insert and the delete together. Three
    // rows remain, CAR counts 6 again and not 8, and RED is back.
    t->EndBatch(false);
    EXPECT_EQ(t->RecordCount(), 3);
    rows.Find({"CAR", 0});
    EXPECT_EQ(rows.Value(0).toInt(), 6);
    EXPECT_NE(rows.Find({"RED", 0}), 0);

    db::Table ro;
    ro.SetDatabaseName(Path());
    ro.SetTableName("Words.DB");
    ro.SetReadOnly(true);
    ro.Open();
    // Naming a write field is enough to be refused on a read-only table. The same key with read
    // fields alone is accepted.
    ExpectEngineError(db::ErrorCode::kReadOnly, [&] { db::DirectRows(ro, "Word;Seg", QString(), "Count"); });
    db::DirectRows reader(ro, "Word;Seg", "Count", QString());
    EXPECT_NE(reader.Find({"CAR", 0}), 0);
    EXPECT_EQ(reader.Value(0).toInt(), 6);
}

TEST_F(TableCursor, a_clone_cursor_shares_order_range_and_an_exclusive_open) {
    // The second argument asks for an exclusive open, which the later attempt to open the same
    // file runs into.
    auto t = OpenTable("Hierarchy.DB", true);
    t->SetIndexName("ByParent");
    t->SetRange({1001}, {1001});
    EXPECT_EQ(t->RangeStart(), QVariantList{1001});
    EXPECT_EQ(t->RangeEnd(), QVariantList{1001});
    // The source stands on its last row, Émile, before the clone is made. The clone's full walk
    // must leave it there.
    t->Last();
    db::Table clone;
    int scrolls = 0;
    t->AfterScroll = [&](db::Table&) { ++scrolls; };
    // The clone takes over order and range, so it yields just the three rows under 1001. It also
    // joins the exclusive open, whereas an independent open is turned away.
    clone.CloneCursor(*t);
    EXPECT_EQ(Column(clone, "NodeName"), (QStringList{"bravo", "Charlie", "Émile"}));
    EXPECT_EQ(t->FieldByName("NodeName")->AsString(), "Émile");  // the source did not move
    EXPECT_EQ(scrolls, 0);
    ExpectEngineError(db::ErrorCode::kTableLocked, [&] { OpenTable("Hierarchy.DB"); });
    clone.Close();
    t->CancelRange();
    EXPECT_TRUE(t->RangeStart().isEmpty());
}

TEST_F(TableCursor, post_announces_itself_before_its_events) {
    auto t = OpenTable("Hierarchy.DB");
    QStringList log;
    // The signal comes while the record is still being edited, so a listener can put pending input
    // into a field and have it included in the same post.
    QObject::connect(t.get(), &db::Table::UpdatingRecord, t.get(), [&] {
        log << "UpdatingRecord";
        t->FieldByName("NodeName")->SetAsString("written by a control");
    });
    t->BeforePost = [&](db::Table&) { log << "BeforePost"; };
    // Nothing is assigned between Edit and Post, so the name that gets stored comes from the
    // signal's listener alone.
    t->Edit();
    t->Post();
    EXPECT_EQ(log, (QStringList{"UpdatingRecord", "BeforePost"}));
    EXPECT_EQ(t->FieldByName("NodeName")->AsString(), "written by a control");
}

TEST_F(TableCursor, a_table_over_rows_in_memory_walks_seeks_and_edits_like_a_file) {
    db::TableDef def;
    def.Fields = {{"ID", FieldType::ftInteger, 0, true}, {"Name", FieldType::ftString, 3, false}};
    def.Indexes = {{"", "ID", IndexOption::ixPrimary}, {"ByName", "Name", IndexOption::ixCaseInsensitive}};
    db::Table t;
    // Rows are given as plain values in field order, unsorted. They go through the fields'
    // conversions: "anteater" is cut to "ant", and the text "x" for the number field further down
    // is refused.
    t.OpenInMemory(def, {{3, "cat"}, {1, "Bird"}, {2, "anteater"}});
    EXPECT_EQ(Column(t, "ID"), (QStringList{"1", "2", "3"}));
    t.SetIndexName("ByName");
    EXPECT_EQ(Column(t, "Name"), (QStringList{"ant", "Bir", "cat"}));  // cut to the size
    // The key gets the same treatment as the stored text: "BIRD" is cut to three characters and
    // folded, so it finds "Bir".
    EXPECT_TRUE(t.FindKey({"BIRD"}));
    t.Edit();
    t.FieldByName("Name")->SetAsString("bee");
    t.Post();
    // The order is now ant, bee, cat. The posted row keeps its second place, and RecNo still works
    // after an edit of the key.
    EXPECT_EQ(t.RecNo(), 2);
    ExpectEngineError(db::ErrorCode::kInvalidValue, [&] { db::Table bad; bad.OpenInMemory(def, {{"x", "y"}}); });
    t.Close();
    EXPECT_TRUE(db::TableNamesInFolder(Path()).contains("Hierarchy.DB"));
}

// Rows in storage form are walked where they are until something needs the table's store:
// a write puts them there first, so a batch rolled back keeps every row it did not add.
TEST_F(TableCursor, rows_in_memory_walked_in_place_are_stored_before_the_first_write) {
    // There is no index, so the rows are walked in the order in which they were appended.
    db::TableDef def;
    def.Fields = {{"ID", FieldType::ftInteger, 0, false}, {"Name", FieldType::ftString, 10, false}};
    db::internal::RowSet rows(2);
    // The first argument is the row's own id and the list holds one value for each column.
    for (int i = 1; i <= 3; ++i) rows.Append(i, {QVariant(qlonglong(i * 10)), QVariant(QStringLiteral("row %1").arg(i))});
    db::Table t;
    t.OpenInMemory(def, rows);
    EXPECT_EQ(Column(t, "Name"), (QStringList{"row 1", "row 2", "row 3"}));
    EXPECT_EQ(t.RecordCount(), 3);
    // The batch starts before anything has been written. The three given rows must not count as
    // part of it, or rolling back would remove them together with row 40.
    t.StartBatch();
    t.Append();
    t.FieldByName("ID")->SetAsInteger(40);
    t.Post();
    EXPECT_EQ(Column(t, "ID"), (QStringList{"10", "20", "30", "40"}));
    t.EndBatch(false);
    EXPECT_EQ(Column(t, "ID"), (QStringList{"10", "20", "30"}));
    t.First();
    t.Edit();
    t.FieldByName("Name")->SetAsString("first");
    t.Post();
    EXPECT_EQ(Column(t, "Name"), (QStringList{"first", "row 2", "row 3"}));
    EXPECT_EQ(t.RecordCount(), 3);
    // a second cursor joins the store
    db::Table clone;
    clone.CloneCursor(t);
    EXPECT_EQ(Column(clone, "Name"), (QStringList{"first", "row 2", "row 3"}));
    // the caller's rows are its own: the table's writes left them alone
    EXPECT_EQ(rows.Size(), 3);
    // The edit renamed the table's first row to "first", while the caller's set still says "row
    // 1".
    EXPECT_EQ(rows.Value(0, 1).toString(), "row 1");
}

// A large answer spans many blocks of cells, ids and texts: every value comes back in its row,
// reversing and finding by id work across the blocks, a copy keeps its own values when the
// other changes, and a table opened over the rows walks and stores them alike.
TEST_F(TableCursor, rows_in_memory_across_many_blocks_keep_every_value_in_its_row) {
    constexpr int kRows = 30000;
    const QString large(70000, QChar(u'ß'));  // beyond the arena's blocks: a block of its own
    // Multiples of 9973 get the large text: rows 9973, 19946 and 29919. The others carry their
    // number and a tail of 0 to 36 letters, so both content and length would show a value that
    // ended up in the wrong row.
    auto textOf = [&](int i) { return i % 9973 == 0 ? large : QStringLiteral("name %1 %2").arg(i).arg(QString(i % 37, u'x')); };
    db::internal::RowSet rows(3);
    for (int i = 1; i <= kRows; ++i) {
        // The third column is null in every fifth row and otherwise holds 0 to 10 bytes. A
        // multiple of 11 that is not also a multiple of 5 gives empty bytes, which must stay
        // distinct from null.
        rows.Append(i, {QVariant(qlonglong(i)), QVariant(textOf(i)),
                        i % 5 == 0 ? QVariant() : QVariant(QByteArray(i % 11, char(i % 128)))});
    }
    ASSERT_EQ(rows.Size(), kRows);
    auto check = [&](const db::internal::RowSet& set, bool reversed) {
        // Every seventh row is checked. Row positions start at 0 and ids at 1, so position r holds
        // id r + 1, or 30000 - r once the set is reversed.
        for (int r = 0; r < kRows; r += 7) {
            const int i = reversed ? kRows - r : r + 1;
            ASSERT_EQ(set.Id(r), i);
            ASSERT_EQ(set.Value(r, 0).toLongLong(), i);
            ASSERT_EQ(set.Value(r, 1).toString(), textOf(i));
            ASSERT_EQ(set.Value(r, 2).isNull(), i % 5 == 0);
            if (i % 5 != 0) {
                ASSERT_EQ(set.Value(r, 2).toByteArray(), QByteArray(i % 11, char(i % 128)));
            }
        }
    };
    check(rows, false);
    // The result is a position and not an id: id 256 is at position 255. Ids outside the set give
    // -1.
    for (int i : {1, 2, 255, 256, 257, 4096, kRows}) EXPECT_EQ(rows.FindAscending(i), i - 1);
    EXPECT_EQ(rows.FindAscending(0), -1);
    EXPECT_EQ(rows.FindAscending(kRows + 1), -1);

    // From here on the two sets must be independent: changing or reversing the copy may not show
    // in rows, which is checked again after the reversal.
    db::internal::RowSet copy = rows;
    copy.SetValue(0, 1, QStringLiteral("changed"));
    EXPECT_EQ(copy.Value(0, 1).toString(), "changed");
    EXPECT_EQ(rows.Value(0, 1).toString(), textOf(1));
    copy.Reverse();
    check(rows, false);
    // Reversing carried the changed text from position 0 to the last position. It is put back
    // there so that the full check can expect the normal text in every row.
    copy.SetValue(kRows - 1, 1, textOf(1));
    check(copy, true);

    db::TableDef def;
    def.Fields = {{"ID", FieldType::ftInteger, 0, false}, {"Name", FieldType::ftMemo, 0, false}, {"Data", FieldType::ftBytes, 16, false}};
    db::Table t;
    t.OpenInMemory(def, rows);
    EXPECT_EQ(t.RecordCount(), kRows);
    t.Last();
    EXPECT_EQ(t.FieldByName("Name")->AsString(), textOf(kRows));
    // A bookmark can be made from a row id, here the id given to Append. This one leads to a row
    // with the large text.
    t.GotoBookmark(db::Bookmark{9973});
    EXPECT_EQ(t.FieldByName("Name")->AsString(), large);
    EXPECT_TRUE(t.Locate("ID", {19946}));  // stores the rows first
    EXPECT_EQ(t.FieldByName("Name")->AsString(), large);
    // Without an index the rows keep their order when they are stored, so the row with id 19946 is
    // still record 19946.
    EXPECT_EQ(t.RecNo(), 19946);
    t.GotoBookmark(db::Bookmark{12346});
    EXPECT_EQ(t.FieldByName("Name")->AsString(), textOf(12346));
    // By the rule above this is 4 bytes of value 58, as 12346 % 11 is 4 and 12346 % 128 is 58. The
    // next bookmark, 12345, is a multiple of 5 and so reads as null.
    EXPECT_EQ(t.FieldByName("Data")->AsBytes(), QByteArray(12346 % 11, char(12346 % 128)));
    t.GotoBookmark(db::Bookmark{12345});
    EXPECT_TRUE(t.FieldByName("Data")->IsNull());
}

/// A table class that hooks around the table's own handling, as indexed tables do.
class HookedTable : public db::Table {
public:
    // The hooks write through this pointer without a test, so it has to be set before the first
    // edit, post or delete. The list is owned by the caller.
    QStringList* log = nullptr;

protected:
    void DoBeforeEdit() override {
        *log << "hook:BeforeEdit";
        // The base method runs the BeforeEdit handler. Logging before this call puts the hook's
        // entry ahead of the event's.
        db::Table::DoBeforeEdit();
    }
    void DoAfterPost() override {
        // In the After hooks the base call comes first, so the subclass acts once the handler has
        // finished.
        db::Table::DoAfterPost();
        *log << "hook:AfterPost";
    }
    void DoBeforeDelete() override {
        *log << "hook:BeforeDelete";
        db::Table::DoBeforeDelete();
    }
    void DoAfterDelete() override {
        db::Table::DoAfterDelete();
        *log << "hook:AfterDelete";
    }
};

TEST_F(TableCursor, events_fire_in_order_and_a_subclass_hooks_around_them) {
    QStringList log;
    HookedTable t;
    t.log = &log;
    // Makes a handler that appends its name to the log. The handlers hold a reference to log, so
    // log is declared before the table and outlives it.
    auto record = [&log](const char* name) { return [&log, name](db::Table&) { log << name; }; };
    t.BeforeOpen = record("BeforeOpen");
    t.AfterOpen = record("AfterOpen");
    t.BeforeEdit = record("BeforeEdit");
    t.AfterEdit = record("AfterEdit");
    t.BeforeInsert = record("BeforeInsert");
    t.AfterInsert = record("AfterInsert");
    // Defaults are set between BeforeInsert and AfterInsert. They do not count as a user's change:
    // the record holds 2000 but is still unmodified.
    t.OnNewRecord = [&log](db::Table& table) {
        log << "OnNewRecord";
        table.FieldByName("NodeID")->SetAsInteger(2000);
    };
    t.BeforePost = record("BeforePost");
    t.AfterPost = record("AfterPost");
    t.BeforeDelete = record("BeforeDelete");
    t.AfterDelete = record("AfterDelete");
    t.BeforeScroll = record("BeforeScroll");
    t.AfterScroll = record("AfterScroll");
    t.BeforeCancel = record("BeforeCancel");
    t.AfterCancel = record("AfterCancel");
    t.SetDatabaseName(Path());
    t.SetTableName("Hierarchy.DB");
    t.Open();
    t.Edit();
    t.FieldByName("NodeName")->SetAsString("x");
    t.Post();
    t.Insert();
    EXPECT_EQ(t.FieldByName("NodeID")->AsInteger(), 2000);
    EXPECT_FALSE(t.Modified());
    t.Cancel();
    t.Delete();
    // The order is part of the contract. Opening and inserting end with AfterScroll, the post
    // scrolls nothing, and cancelling the insert reports no scroll of its own. A delete scrolls
    // around AfterDelete: BeforeScroll comes ahead of it and AfterScroll closes the sequence.
    EXPECT_EQ(log, (QStringList{"BeforeOpen", "AfterOpen", "AfterScroll",
                                "hook:BeforeEdit", "BeforeEdit", "AfterEdit",
                                "BeforePost", "AfterPost", "hook:AfterPost",
                                "BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll",
                                "BeforeCancel", "AfterCancel",
                                "hook:BeforeDelete", "BeforeDelete", "BeforeScroll", "AfterDelete", "hook:AfterDelete",
                                "AfterScroll"}));
}

TEST_F(TableCursor, a_throwing_before_event_stops_the_operation) {
    auto t = OpenTable("Hierarchy.DB");
    // The exception leaves through Delete before the row is touched, so all seven rows are still
    // there.
    t->BeforeDelete = [](db::Table&) { throw db::EDBEngineError(db::ErrorCode::kReadOnly); };
    ExpectEngineError(db::ErrorCode::kReadOnly, [&] { t->Delete(); });
    EXPECT_EQ(t->RecordCount(), 7);
    t->BeforePost = [](db::Table&) { throw db::EDBEngineError(db::ErrorCode::kReadOnly); };
    t->Edit();
    t->FieldByName("NodeName")->SetAsString("never");
    ExpectEngineError(db::ErrorCode::kReadOnly, [&] { t->Post(); });
    // The refused post leaves the edit open with its values, so the caller can retry or cancel.
    // Cancelling brings the stored name back.
    EXPECT_EQ(t->State(), DataSetState::dsEdit);
    t->Cancel();
    EXPECT_EQ(t->FieldByName("NodeName")->AsString(), "alpha");
}

TEST_F(TableCursor, controls_disable_and_enable_nest) {
    auto t = OpenTable("Hierarchy.DB");
    int scrolled = 0;
    QObject::connect(t.get(), &db::Table::Scrolled, t.get(), [&] { ++scrolled; });
    // Disabling is counted: two calls need two calls to EnableControls. After the first of these
    // the controls are still off, and the second move is held back as well.
    t->DisableControls();
    t->DisableControls();
    t->Next();
    t->EnableControls();
    t->Next();
    EXPECT_TRUE(t->ControlsDisabled());
    EXPECT_EQ(scrolled, 0);
    // The last enable sends one signal for both moves made meanwhile, not one for each. After
    // that, moves signal at once again.
    t->EnableControls();
    EXPECT_FALSE(t->ControlsDisabled());
    EXPECT_EQ(scrolled, 1);
    t->Next();
    EXPECT_EQ(scrolled, 2);
}

TEST_F(TableCursor, walks_past_many_batches_and_a_table_without_key_keeps_insert_order) {
    db::TableDef def;
    def.Fields = {{"N", FieldType::ftInteger, 0, false}, {"Name", FieldType::ftString, 10, false}};
    db::CreateTableFile(Path(), "Plain.db", def);
    auto t = OpenTable("Plain.db");
    t->StartBatch();
    // 7919 shares no factor with 3000, so the numbers 0 to 2999 each occur once, in scattered
    // order. Insertion order therefore differs clearly from sorted order. Every third row gets a
    // null name, 1000 in all.
    for (int i = 0; i < 3000; ++i) AppendRow(*t, {(i * 7919) % 3000, i % 3 ? QVariant("x") : QVariant()});
    t->EndBatch(true);
    int n = 0;
    bool ordered = true;
    for (t->First(); !t->Eof(); t->Next()) {
        ++n;
        // The counter has already been raised, so n - 1 is the loop index with which this row was
        // appended.
        ordered = ordered && t->FieldByName("N")->AsInteger() == (n - 1) * 7919 % 3000;
    }
    EXPECT_EQ(n, 3000);
    EXPECT_TRUE(ordered);
    t->SetIndexFieldNames("Name;N");  // an order without an index of its own, nulls first
    // The flag says whether the name is present. False sorts before true, so ordinary pair
    // comparison puts the null names first and orders by number within each group.
    std::vector<std::pair<bool, int>> seen, expected;
    for (t->First(); !t->Eof(); t->Next())
        seen.push_back({!t->FieldByName("Name")->IsNull(), t->FieldByName("N")->AsInteger()});
    for (int i = 0; i < 3000; ++i) expected.push_back({i % 3 != 0, (i * 7919) % 3000});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
    int back = 0;
    for (t->Last(); !t->Bof(); t->Prior()) ++back;
    EXPECT_EQ(back, 3000);
}

// The name of an index and the options that decide how the expected order is computed.
struct OrderCase {
    const char* name;
    db::IndexOptions options;
};

TEST_F(TableCursor, every_kind_of_order_walks_both_ways_across_batches_with_nulls_in_place) {
    db::TableDef def;
    def.Fields = {{"ID", FieldType::ftInteger, 0, true}, {"Word", FieldType::ftString, 20, false},
                  {"Num", FieldType::ftInteger, 0, false}};
    def.Indexes = {{"", "ID", IndexOption::ixPrimary},
                   {"Asc", "Word;Num", {}},
                   {"Desc", "Word;Num", IndexOption::ixDescending},
                   {"NoCase", "Word;Num", IndexOption::ixCaseInsensitive},
                   {"NoCaseDesc", "Word;Num", IndexOption::ixCaseInsensitive | IndexOption::ixDescending}};
    db::CreateTableFile(Path(), "Words.db", def);
    auto t = OpenTable("Words.db");
    // The list pairs words that differ only in case, inside and outside ASCII, so exact and folded
    // orders come out differently. The empty word is stored as null.
    const QStringList words{"apple", "Apple", "", "Äpfel", "zebra", "Zulu", "émile", "Émile", "mango"};
    struct Expect {
        QString word;
        int num;
        int id;
    };
    std::vector<Expect> rows;
    t->StartBatch();
    for (int i = 0; i < 700; ++i) {
        const QString w = words[i % words.size()];
        // Word and number repeat together every 117 rows, apart from the nulls. Rows 1 and 118 are
        // both "Apple" with number 1, for example, and such ties show whether the order falls back
        // on the row itself.
        const QVariant num = i % 11 == 0 ? QVariant() : QVariant(i % 13);
        AppendRow(*t, {i, w.isEmpty() ? QVariant() : QVariant(w), num});
        // A missing number becomes -1, below the real ones, which start at 0. Plain integer
        // comparison then ranks it as the null it stands for.
        rows.push_back({w, num.isNull() ? -1 : num.toInt(), i});
    }
    t->EndBatch(true);
    static const OrderCase cases[] = {
        {"Asc", {}}, {"Desc", IndexOption::ixDescending}, {"NoCase", IndexOption::ixCaseInsensitive},
        {"NoCaseDesc", IndexOption::ixCaseInsensitive | IndexOption::ixDescending}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool nocase = c.options.testFlag(IndexOption::ixCaseInsensitive);
        const bool desc = c.options.testFlag(IndexOption::ixDescending);
        // expected: nulls (blank words, missing numbers) lowest; ties in insertion order
        auto key = [&](const Expect& e) {
            // The leading flag is false for an empty word, which places the nulls below any text.
            // The word is folded only for the orders that ignore case.
            return std::make_tuple(!e.word.isEmpty(), nocase ? e.word.toCaseFolded() : e.word, e.num);
        };
        std::vector<Expect> expected = rows;
        std::stable_sort(expected.begin(), expected.end(), [&](const Expect& a, const Expect& b) {
            // A descending order is the exact reverse of its ascending one, ties included: equal
            // keys then run from the higher id to the lower.
            if (key(a) != key(b)) return desc ? key(b) < key(a) : key(a) < key(b);
            return desc ? a.id > b.id : a.id < b.id;
        });
        QList<int> want, got, back;
        for (const auto& e : expected) want << e.id;
        t->SetIndexName(c.name);
        for (t->First(); !t->Eof(); t->Next()) got << t->FieldByName("ID")->AsInteger();
        // Each id is put in front, so the backward walk yields a list in forward order and can be
        // compared with the same expectation.
        for (t->Last(); !t->Bof(); t->Prior()) back.prepend(t->FieldByName("ID")->AsInteger());
        EXPECT_EQ(got, want);
        EXPECT_EQ(back, want);
        // a prefix range holds exactly the rows of that word, in order
        t->SetRange({"Émile"}, {"Émile"});
        QList<int> inRange, wantRange;
        for (t->First(); !t->Eof(); t->Next()) inRange << t->FieldByName("ID")->AsInteger();
        for (const auto& e : expected) {
            // In the folded orders the range also holds "émile", since both spellings have the
            // same key. In the exact orders it holds just the capitalised word.
            if (nocase ? e.word.toCaseFolded() == QString("émile") : e.word == QString("Émile")) wantRange << e.id;
        }
        EXPECT_EQ(inRange, wantRange);
        EXPECT_EQ(t->RecordCount(), wantRange.size());
        t->CancelRange();
        // RecNo counts in the order, nulls included
        t->First();
        // From record 1 a move of 123 reaches record 124, which is position 123 in the expected
        // list.
        t->MoveBy(123);
        EXPECT_EQ(t->RecNo(), 124);
        EXPECT_EQ(t->FieldByName("ID")->AsInteger(), want[123]);
    }
}

// A data source follows its cursor's moves only while someone listens to them: the moves
// must reach a listener whenever it connected (before or after the cursor was set, to the
// source's Scrolled or its DataChanged) and follow the cursor set last.
struct MoveListenerCase {
    const char* name;
    bool dataChanged;  ///< listens to DataChanged, else to Scrolled
    bool beforeCursor;  ///< connects before the source is given its cursor
};

TEST_F(TableCursor, a_data_source_tells_its_listeners_of_every_move_whenever_they_connected) {
    const MoveListenerCase cases[] = {
        {"Scrolled, connected first", false, true},
        {"Scrolled, connected later", false, false},
        {"DataChanged, connected first", true, true},
        {"DataChanged, connected later", true, false},
    };
    for (const MoveListenerCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = OpenTable("Hierarchy.DB");
        auto other = OpenTable("Hierarchy.DB");
        db::DataSource source;
        int heard = 0;
        // Attaches the counter to one of the two signals. It is called before the source gets its
        // cursor or after that cursor has already moved, depending on the case.
        auto listen = [&] {
            if (c.dataChanged) QObject::connect(&source, &db::DataSource::DataChanged, [&heard] { ++heard; });
            else QObject::connect(&source, &db::DataSource::Scrolled, [&heard] { ++heard; });
        };
        if (c.beforeCursor) listen();
        source.SetDataSet(t.get());
        t->First();
        t->Next();  // a move before anyone listens (connected later)
        if (!c.beforeCursor) listen();
        // What was heard while connecting and placing the cursor is discarded; just the two moves
        // that follow are counted.
        heard = 0;
        t->Next();
        t->Next();
        EXPECT_EQ(heard, 2);
        // Another cursor: its moves are heard, the first one's no longer.
        source.SetDataSet(other.get());
        heard = 0;
        // The first cursor is still open and still moves, but the source has let go of it.
        t->Next();
        EXPECT_EQ(heard, 0);
        // A freshly opened table already stands on its first row, yet First is announced as a
        // move, so it and Next make two.
        other->First();
        other->Next();
        EXPECT_EQ(heard, 2);
    }
}

TEST_F(TableCursor, a_data_source_nobody_listens_to_still_tells_its_pipeline_of_posts_and_state) {
    auto t = OpenTable("Hierarchy.DB");
    db::DataSource source;
    int records = 0, states = 0;
    QObject::connect(&source, &db::DataSource::RecordChanged, [&records] { ++records; });
    QObject::connect(&source, &db::DataSource::StateChanged, [&states] { ++states; });
    source.SetDataSet(t.get());
    // Attaching a cursor may itself report a state, so the count starts again from zero here.
    states = 0;
    // A bare walk through the table must not be reported as a record change.
    for (t->First(); !t->Eof(); t->Next()) {
    }
    EXPECT_EQ(records, 0);
    t->First();
    t->Edit();
    t->FieldByName("NodeName")->SetAsString("changed");
    t->Post();
    // Editing and posting reach these listeners although nobody has connected to Scrolled or
    // DataChanged. The exact number of signals is left open.
    EXPECT_GT(records, 0);
    EXPECT_GT(states, 0);
    t->Close();
    // The source takes its state from the cursor, so closing the table makes it inactive too.
    EXPECT_EQ(source.State(), DataSetState::dsInactive);
}

}  // namespace

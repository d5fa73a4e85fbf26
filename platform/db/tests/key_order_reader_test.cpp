/*
 * Checks a forward walk over a table in the order of an integer key against an ordinary cursor put
 * in the same order. Both walks are reduced to lists of Seen rows, so that keys, texts, nulls and
 * order compare in one step. Further tests write to the table through a second cursor in the
 * middle of a walk, and ask for readers whose construction must be refused.
 */
#include "platform/db/key_order_reader.h"

#include "platform/db/field.h"
#include "platform/db/tests/db_fixture.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace dbtest;

/// A row as a walk or a cursor finds it: key, then the texts (null as "<null>").
using Seen = QStringList;

class KeyOrderReader : public DbFolder {
protected:
    void SetUp() override {
        DbFolder::SetUp();
        db::CreateTableFile(Path(), "Hierarchy.DB", HierarchyDef());
        auto t = OpenTable("Hierarchy.DB");
        // Keys out of row order, shared parents, null parents, null and empty texts, text
        // beyond ASCII.
        AppendRow(*t, {1003, 7, QStringLiteral("third"), 1, QStringLiteral("Stra\u00DFe \U0001F600 end")});
        // With the parent as key the walk runs 1001, 1010 (null), 999 (3), then 1003, 1002, 1005
        // (all 7), the order in which those were appended.
        AppendRow(*t, {1001, QVariant(), QStringLiteral("first"), 1, QVariant()});
        AppendRow(*t, {1002, 7, QVariant(), 1, QStringLiteral("body two")});
        AppendRow(*t, {999, 3, QStringLiteral("before"), 1, QStringLiteral("x")});
        AppendRow(*t, {1010, QVariant(), QStringLiteral("tenth"), 1, QStringLiteral("y")});
        AppendRow(*t, {1005, 7, QStringLiteral("fifth"), 1, QStringLiteral("z")});
    }

    // Gives null a text of its own; otherwise a reader that mixed up null and empty would still
    // compare equal.
    static QString text(bool isNull, QStringView value) { return isNull ? QStringLiteral("<null>") : value.toString(); }

    /// What a cursor ordered by `key` alone walks, from `from` on as FindNearest goes there.
    static std::vector<Seen> byCursor(db::Table& t, const QString& key, const QStringList& fields,
                                      std::optional<qint64> from) {
        // Changes the order of the caller's table and leaves its cursor at the end; nothing is put
        // back.
        t.SetIndexFieldNames(key);
        if (from) t.FindNearest({*from});
        else t.First();
        std::vector<Seen> rows;
        for (; !t.Eof(); t.Next()) {
            // A null key enters the list as the number AsInteger gives for it, and the reader's
            // Key() has to give the same one.
            Seen row{QString::number(t.FieldByName(key)->AsInteger())};
            for (const QString& f : fields) row << text(t.FieldByName(f)->IsNull(), t.FieldByName(f)->AsString());
            rows.push_back(row);
        }
        return rows;
    }

    static std::vector<Seen> byWalk(db::Table& t, const QString& key, const QStringList& fields,
                                    std::optional<qint64> from) {
        db::KeyOrderReader reader(t, key, fields);
        std::vector<Seen> rows;
        // An unset start begins at the very first row, null keys included; a set one begins at the
        // first key not below it.
        for (reader.First(from); !reader.AtEnd(); reader.Next()) {
            Seen row{QString::number(reader.Key())};
            for (int i = 0; i < fields.size(); ++i) row << text(reader.IsNull(i), reader.Text(i));
            rows.push_back(row);
        }
        return rows;
    }
};

TEST_F(KeyOrderReader, walks_the_rows_a_cursor_ordered_by_the_key_walks_with_the_same_texts) {
    auto t = OpenTable("Hierarchy.DB");
    struct Case {
        const char* key;
        QStringList fields;
        std::optional<qint64> from;
        int rows;
    };
    // Row counts follow from the six rows: from 1002 on there are 1002, 1003, 1005 and 1010; from
    // 1004 on 1005 and 1010; parents from 4 on are the three rows of 7, with the nulls and 3 left
    // behind.
    const Case cases[] = {
        {"NodeID", {"NodeName", "Properties"}, std::nullopt, 6},
        {"NodeID", {"Properties"}, 1002, 4},         // from a key that is there
        {"NodeID", {"NodeName"}, 1004, 2},           // from one that is not
        {"NodeID", {"NodeName"}, 2000, 0},           // beyond the last
        {"ParentNodeID", {"NodeName"}, std::nullopt, 6},  // null keys first, equal keys by row
        {"ParentNodeID", {"Properties", "NodeName"}, 4, 3},
        {"NodeID", {}, std::nullopt, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 from %2").arg(c.key).arg(c.from ? *c.from : -1).toStdString());
        // The reader goes first, on a table which the case before left in its own order and at its
        // end, so neither may influence the walk.
        const std::vector<Seen> walked = byWalk(*t, c.key, c.fields, c.from);
        // The count is checked by itself because two walks that miss the same rows would still be
        // equal.
        EXPECT_EQ(int(walked.size()), c.rows);
        EXPECT_EQ(walked, byCursor(*t, c.key, c.fields, c.from));
    }
}

TEST_F(KeyOrderReader, goes_on_after_the_last_row_read_when_a_write_of_this_process_ends_its_snapshot) {
    auto t = OpenTable("Hierarchy.DB");
    // The writes go through this second table, while the reader was made on the first.
    auto other = OpenTable("Hierarchy.DB");
    db::KeyOrderReader reader(*t, "NodeID", {"NodeName"});
    reader.First();
    ASSERT_FALSE(reader.AtEnd());
    EXPECT_EQ(reader.Key(), 999);
    reader.Next();
    EXPECT_EQ(reader.Key(), 1001);
    // A row inserted behind the walk, one ahead of it, one ahead edited and the current one deleted.
    AppendRow(*other, {1000, 1, QStringLiteral("behind")});
    AppendRow(*other, {1004, 1, QStringLiteral("ahead")});
    ASSERT_TRUE(other->FindKey({1005}));
    other->Edit();
    other->FieldByName("NodeName")->SetAsString("fifth edited");
    other->Post();
    ASSERT_TRUE(other->FindKey({1001}));
    other->Delete();
    std::vector<Seen> rest;
    // The reader stands on 1001, which is deleted by now, so the next row has to be found from the
    // key already read and not from the row itself.
    for (reader.Next(); !reader.AtEnd(); reader.Next()) rest.push_back({QString::number(reader.Key()), reader.Text(0).toString()});
    // 1000 is absent because it sorts before 1001, and 1002 shows an empty text because its name
    // is null.
    const std::vector<Seen> expected{{"1002", ""}, {"1003", "third"}, {"1004", "ahead"}, {"1005", "fifth edited"}, {"1010", "tenth"}};
    EXPECT_EQ(rest, expected);
    // The end stays the end.
    reader.Next();
    EXPECT_TRUE(reader.AtEnd());
}

TEST_F(KeyOrderReader, refuses_fields_it_cannot_read_and_closed_tables) {
    auto t = OpenTable("Hierarchy.DB");
    struct Case {
        const char* key;
        QStringList fields;
    };
    // ParentNodeID is refused here as a field to read, although the walks above accept it as the
    // key.
    const Case cases[] = {
        {"NodeName", {"Properties"}},     // the key is not an integer
        {"NodeID", {"Timestamp"}},        // not a text field
        {"NodeID", {"ParentNodeID"}},
        {"NodeID", {"NoSuchField"}},
        {"Missing", {"NodeName"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        try {
            db::KeyOrderReader reader(*t, c.key, c.fields);
            ADD_FAILURE() << "made a reader";
        } catch (const db::EDBEngineError& e) {
            // Each refusal comes from the constructor with the same code, whether a field is
            // missing or of the wrong type.
            EXPECT_EQ(e.Code(), db::ErrorCode::kInvalidValue);
        }
    }
    t->Close();
    try {
        // This key and field make a reader while the table is open, so closing it is the only
        // ground for the refusal.
        db::KeyOrderReader reader(*t, "NodeID", {"NodeName"});
        ADD_FAILURE() << "made a reader";
    } catch (const db::EDBEngineError& e) {
        EXPECT_EQ(e.Code(), db::ErrorCode::kTableClosed);
    }
}

}  // namespace

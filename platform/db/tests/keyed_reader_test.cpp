#include "platform/db/keyed_reader.h"

#include "platform/db/field.h"
#include "platform/db/key_order_reader.h"
#include "platform/db/read_snapshot.h"
#include "platform/db/tests/db_fixture.h"
#include "platform/db/tests/process_helper.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

namespace {

using namespace dbtest;

class KeyedReader : public DbFolder {
protected:
    void SetUp() override {
        DbFolder::SetUp();
        db::CreateTableFile(Path(), "Hierarchy.DB", HierarchyDef());
        auto t = OpenTable("Hierarchy.DB");
        AppendRow(*t, {1001, 7, QStringLiteral("first"), 1, QStringLiteral("Stra\u00DFe \U0001F600 end")});
        AppendRow(*t, {1002, 7, QStringLiteral("second"), 1, QVariant()});
        AppendRow(*t, {1003, 8, QString(), 1, QStringLiteral("body three")});
        AppendRow(*t, {999, 7, QStringLiteral("last added"), 1, QStringLiteral("x")});
    }
};

TEST_F(KeyedReader, reads_the_fields_of_the_row_with_the_key_and_nothing_for_a_missing_one) {
    auto t = OpenTable("Hierarchy.DB");
    t->FindKey({1003});
    db::KeyedReader reader(*t, "NodeID", {"Properties", "NodeName"});
    ASSERT_TRUE(reader.Read(1001));
    EXPECT_EQ(reader.Text(0).toString(), QStringLiteral("Stra\u00DFe \U0001F600 end"));
    EXPECT_EQ(reader.Text(1).toString(), QStringLiteral("first"));
    ASSERT_TRUE(reader.Read(1002));
    EXPECT_TRUE(reader.IsNull(0));
    EXPECT_TRUE(reader.Text(0).isEmpty());
    EXPECT_EQ(reader.Text(1).toString(), QStringLiteral("second"));
    ASSERT_TRUE(reader.Read(1003));
    EXPECT_FALSE(reader.IsNull(0));
    EXPECT_TRUE(reader.IsNull(1));
    EXPECT_FALSE(reader.Read(1004));
    EXPECT_TRUE(reader.IsNull(0));
    // A key shared by several rows finds the first of them in row order.
    db::KeyedReader byParent(*t, "ParentNodeID", {"NodeName"});
    ASSERT_TRUE(byParent.Read(7));
    EXPECT_EQ(byParent.Text(0).toString(), QStringLiteral("first"));
    // Integer fields beside text ones; a reader of no fields tells only whether the row is there.
    db::KeyedReader typed(*t, "NodeID", {"NodeName", "ParentNodeID", "NodeType"});
    ASSERT_TRUE(typed.Read(1003));
    EXPECT_EQ(typed.Integer(1), 8);
    EXPECT_EQ(typed.Integer(2), 1);
    EXPECT_TRUE(typed.IsNull(0));
    ASSERT_TRUE(typed.Read(1002));
    EXPECT_EQ(typed.Text(0).toString(), QStringLiteral("second"));
    EXPECT_EQ(typed.Integer(1), 7);
    EXPECT_FALSE(typed.Read(5));
    EXPECT_EQ(typed.Integer(1), 0);
    db::KeyedReader exists(*t, "NodeID", {});
    EXPECT_TRUE(exists.Read(999));
    EXPECT_FALSE(exists.Read(1000));
    // Every row's value of an integer field, read alone.
    std::multiset<qint64> keys, parents;
    db::KeyedReader::ForEachInteger(*t, "NodeID", [&](qint64 v) { keys.insert(v); });
    db::KeyedReader::ForEachInteger(*t, "ParentNodeID", [&](qint64 v) { parents.insert(v); });
    EXPECT_EQ(keys, (std::multiset<qint64>{999, 1001, 1002, 1003}));
    EXPECT_EQ(parents, (std::multiset<qint64>{7, 7, 7, 8}));
    EXPECT_THROW(db::KeyedReader::ForEachInteger(*t, "NodeName", [](qint64) {}), db::EDBEngineError);
    // An integer field's lowest and highest value, key or not; none in a table without rows.
    EXPECT_EQ(db::KeyedReader::IntegerRange(*t, "NodeID"), std::make_optional(std::pair<qint64, qint64>(999, 1003)));
    EXPECT_EQ(db::KeyedReader::IntegerRange(*t, "ParentNodeID"), std::make_optional(std::pair<qint64, qint64>(7, 8)));
    EXPECT_THROW(db::KeyedReader::IntegerRange(*t, "NodeName"), db::EDBEngineError);
    // The table's cursor has not moved.
    EXPECT_EQ(t->FieldByName("NodeID")->AsInteger(), 1003);
    db::CreateTableFile(Path(), "Empty.DB", HierarchyDef());
    EXPECT_EQ(db::KeyedReader::IntegerRange(*OpenTable("Empty.DB"), "NodeID"), std::nullopt);
}

TEST_F(KeyedReader, rows_numbered_like_their_keys_are_probed_and_others_found_through_the_index) {
    db::CreateTableFile(Path(), "Numbers.DB", HierarchyDef());
    auto t = OpenTable("Numbers.DB");
    // Keys 1..20 appended in order (row numbers equal to the keys), then key 3 written again
    // after the others (a new row number) and key 21 after that, landing on another number.
    for (int key = 1; key <= 20; ++key) AppendRow(*t, {key, 0, QStringLiteral("row %1").arg(key)});
    ASSERT_TRUE(t->FindKey({3}));
    t->Delete();
    AppendRow(*t, {3, 0, QStringLiteral("row 3 again")});
    AppendRow(*t, {21, 0, QStringLiteral("row 21")});
    db::KeyedReader reader(*t, "NodeID", {"NodeName"});
    for (int key : {10, 3, 21, 20, 1}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(reader.Read(key));
        EXPECT_EQ(reader.Text(0).toString(), key == 3 ? QStringLiteral("row 3 again") : QStringLiteral("row %1").arg(key));
    }
    EXPECT_FALSE(reader.Read(22));
    EXPECT_GE(reader.ProbeHits(), 3);

    // Keys unrelated to the row numbers (each row a different distance from its key): a few
    // misses, then no more probes.
    db::CreateTableFile(Path(), "Shuffled.DB", HierarchyDef());
    auto other = OpenTable("Shuffled.DB");
    for (int key : {1050, 1010, 1040, 1020, 1030}) AppendRow(*other, {key, 0, QStringLiteral("row %1").arg(key)});
    db::KeyedReader unrelated(*other, "NodeID", {"NodeName"});
    for (int round = 0; round < 5; ++round)
        for (int key : {1010, 1020, 1030, 1040, 1050}) ASSERT_TRUE(unrelated.Read(key));
    EXPECT_EQ(unrelated.ProbeHits(), 0);
    EXPECT_EQ(unrelated.ProbeMisses(), 9);
    EXPECT_EQ(unrelated.Text(0).toString(), QStringLiteral("row 1050"));
}

TEST_F(KeyedReader, rows_stored_in_key_order_a_distance_from_their_keys_are_probed_after_the_first_two) {
    // Keys from 1000 on appended in order (row numbers from 1, so 999 below the keys), with a
    // gap of seven keys after every tenth row (keys given out to another table meanwhile: the
    // distance grows by seven there), read as a search reads its matches: in ascending order,
    // every key or some, and in descending order. Only the first two reads go through the
    // index (the distance is taken up once two agree); a probe that comes to a row of another
    // key tries again at that row's distance.
    struct Case {
        const char* name;
        std::vector<int> keys;
    };
    db::CreateTableFile(Path(), "Offset.DB", HierarchyDef());
    auto t = OpenTable("Offset.DB");
    std::vector<int> stored;
    for (int i = 0; i < 60; ++i) stored.push_back(1000 + i + 7 * (i / 10));
    for (int key : stored) AppendRow(*t, {key, 0, QStringLiteral("row %1").arg(key)});
    std::vector<int> every(stored), third, descending(stored.rbegin(), stored.rend());
    for (std::size_t i = 1; i < stored.size(); i += 3) third.push_back(stored[i]);
    const Case cases[] = {
        {"every key ascending", every},
        {"every third key", third},
        {"descending", descending},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::ReadSnapshot snapshot(*t);
        db::KeyedReader reader(*t, "NodeID", {"NodeName"});
        for (int key : c.keys) {
            ASSERT_TRUE(reader.Read(key)) << key;
            EXPECT_EQ(reader.Text(0).toString(), QStringLiteral("row %1").arg(key));
        }
        EXPECT_EQ(reader.ProbeMisses(), 2);
        EXPECT_EQ(reader.ProbeHits(), int(c.keys.size()) - 2);
        EXPECT_FALSE(reader.Read(1012));  // in a gap: no such key
        EXPECT_FALSE(reader.Read(1500));
        ASSERT_TRUE(reader.Read(stored[25]));
        EXPECT_EQ(reader.Text(0).toString(), QStringLiteral("row %1").arg(stored[25]));
    }
}

TEST_F(KeyedReader, many_keys_read_together_answer_as_each_read_alone) {
    // Layouts: rows in key order a distance from their keys with gaps (read together in one
    // run, after one probe), a key written again later (its row elsewhere: found as Read finds
    // it), keys unrelated to the row numbers, and a key field of no unique index. Lists:
    // unordered, with keys of no row, repeated, a row this process wrote in its open
    // transaction, empty. Each answer is compared with Read's for the same key, and so is a
    // reader of no fields' answer whether the key has a row.
    db::CreateTableFile(Path(), "Offset.DB", HierarchyDef());
    auto t = OpenTable("Offset.DB");
    std::vector<int> stored;
    for (int i = 0; i < 60; ++i) stored.push_back(1000 + i + 7 * (i / 10));
    for (int key : stored) AppendRow(*t, {key, key % 5, QStringLiteral("row %1").arg(key), 3});
    ASSERT_TRUE(t->FindKey({stored[30]}));
    t->Delete();
    AppendRow(*t, {stored[30], 4, QStringLiteral("row %1 again").arg(stored[30]), 3});
    db::CreateTableFile(Path(), "Shuffled.DB", HierarchyDef());
    auto shuffled = OpenTable("Shuffled.DB");
    for (int key : {1050, 1010, 1040, 1020, 1030, 1060, 1000}) AppendRow(*shuffled, {key, 1, QStringLiteral("s %1").arg(key), 2});
    struct Case {
        const char* name;
        db::Table* table;
        QString keyField;
        std::vector<qint64> keys;
        bool inTransaction;
        int together;  ///< keys at least that are read in one run (ProbeHits)
    };
    std::vector<qint64> every(stored.rbegin(), stored.rend());
    // keys far apart (more than the key walk steps over), half of them of no row
    std::vector<qint64> apart;
    for (qint64 key = 1000; key < 1400; key += 9 + key % 4) apart.push_back(key);
    const Case cases[] = {
        {"every key, descending", t.get(), "NodeID", every, false, 50},
        {"keys far apart", t.get(), "NodeID", apart, false, 0},
        {"some keys, missing and repeated ones", t.get(), "NodeID", {1012, stored[40], 1000, stored[30], 999, stored[40], 5000, stored[59]}, false, 0},
        {"a row of the open transaction", t.get(), "NodeID", {stored[5], 1013, stored[6]}, true, 0},
        {"no keys", t.get(), "NodeID", {}, false, 0},
        {"keys unrelated to the row numbers", shuffled.get(), "NodeID", {1060, 1000, 1010, 1011, 1050, 1040, 1020, 1030}, false, 0},
        {"a key of no unique index", t.get(), "ParentNodeID", {4, 0, 9, 2}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.inTransaction) {
            c.table->StartBatch();
            AppendRow(*c.table, {1013, 2, QStringLiteral("in the batch"), 3});
        }
        struct Answer {
            QString name;
            qint64 type = 0;
        };
        std::vector<std::optional<Answer>> alone(c.keys.size()), together(c.keys.size());
        db::KeyedReader one(*c.table, c.keyField, {"NodeName", "NodeType"});
        for (std::size_t i = 0; i < c.keys.size(); ++i)
            if (one.Read(c.keys[i])) alone[i] = Answer{one.Text(0).toString(), one.Integer(1)};
        for (const bool inSnapshot : {false, true}) {
            SCOPED_TRACE(inSnapshot ? "in a snapshot" : "no snapshot");
            std::optional<db::ReadSnapshot> snapshot;
            if (inSnapshot) snapshot.emplace(*c.table);
            db::KeyedReader many(*c.table, c.keyField, {"NodeName", "NodeType"});
            std::fill(together.begin(), together.end(), std::nullopt);
            many.ReadEach(c.keys, [&](std::size_t i) {
                ASSERT_LT(i, c.keys.size());
                EXPECT_FALSE(together[i]) << "twice: " << i;
                together[i] = Answer{many.Text(0).toString(), many.Integer(1)};
            });
            for (std::size_t i = 0; i < c.keys.size(); ++i) {
                SCOPED_TRACE(c.keys[i]);
                EXPECT_EQ(together[i].has_value(), alone[i].has_value());
                if (together[i] && alone[i]) {
                    EXPECT_EQ(together[i]->name, alone[i]->name);
                    EXPECT_EQ(together[i]->type, alone[i]->type);
                }
            }
            EXPECT_GE(many.ProbeHits(), c.together);
            EXPECT_TRUE(many.IsNull(0));
            // a reader of no fields tells which keys have a row (over a unique key, in one run
            // of one statement once it is prepared on the file)
            db::KeyedReader keys(*c.table, c.keyField, {});
            std::vector<int> there(c.keys.size(), 0);
            keys.ReadEach(c.keys, [&](std::size_t i) {
                ASSERT_LT(i, c.keys.size());
                ++there[i];
            });
            for (std::size_t i = 0; i < c.keys.size(); ++i)
                EXPECT_EQ(there[i], alone[i] ? 1 : 0) << "key " << c.keys[i] << ", no fields";
        }
        if (c.inTransaction) c.table->EndBatch(false);
    }
}

TEST_F(KeyedReader, texts_of_every_length_and_alphabet_read_back_as_they_were_written) {
    // ASCII is widened sixteen bytes at a time and any other byte hands the text to the
    // decoder: lengths around those sixteen, other characters at the start, the end and past
    // the first sixteen bytes.
    const QString ascii = QStringLiteral("Debian GNU/Linux reference card, 2nd ed.");
    const QString texts[] = {
        QString(), QStringLiteral("a"), ascii.left(15), ascii.left(16), ascii.left(17), ascii,
        ascii.left(16) + QStringLiteral("\u00DF"), ascii.left(32) + QStringLiteral("\U0001F600 end"),
        QStringLiteral("\u00DF") + ascii.left(20), ascii.left(17) + QStringLiteral("\u0915\u094D\u0937") + ascii.left(16),
    };
    db::CreateTableFile(Path(), "Texts.DB", HierarchyDef());
    auto t = OpenTable("Texts.DB");
    int key = 1;
    for (const QString& text : texts) AppendRow(*t, {key++, 0, text.left(100), 1, text});
    db::KeyedReader reader(*t, "NodeID", {"Properties", "NodeName"});
    key = 1;
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        ASSERT_TRUE(reader.Read(key++));
        EXPECT_EQ(reader.Text(0).toString(), text);
        EXPECT_EQ(reader.Text(1).toString(), text.left(100));
    }
}

TEST_F(KeyedReader, ascending_keys_inside_a_snapshot_step_on_and_the_walk_ends_with_the_snapshot) {
    db::CreateTableFile(Path(), "Numbers.DB", HierarchyDef());
    auto t = OpenTable("Numbers.DB");
    for (int key = 1; key <= 60; ++key) AppendRow(*t, {key, 0, QStringLiteral("row %1").arg(key)});
    // key 5 gone, key 7 moved to a new row number
    for (int key : {5, 7}) {
        ASSERT_TRUE(t->FindKey({key}));
        t->Delete();
    }
    AppendRow(*t, {7, 0, QStringLiteral("row 7 again")});
    db::KeyedReader reader(*t, "NodeID", {"NodeName"});
    {
        db::ReadSnapshot snapshot(*t);
        // near keys step on, a far one (40 after 12) searches again, a key behind as well
        for (int key : {2, 3, 5, 6, 7, 8, 12, 40, 41, 9, 60, 61}) {
            SCOPED_TRACE(key);
            const bool exists = key != 5 && key != 61;
            ASSERT_EQ(reader.Read(key), exists);
            if (exists) {
                EXPECT_EQ(reader.Text(0).toString(), key == 7 ? QStringLiteral("row 7 again") : QStringLiteral("row %1").arg(key));
            }
        }
        EXPECT_GE(reader.ProbeSteps(), 5);
        ASSERT_TRUE(reader.Read(10));
    }
    // The snapshot has ended: the walk holds no read open, another process writes at once.
    const QString folder = Path();
    ChildProcess child([folder](int, int out) {
        try {
            db::Table c;
            c.SetDatabaseName(folder);
            c.SetTableName("Numbers.DB");
            c.Open();
            c.Append();
            c.FieldByName("NodeID")->SetAsInteger(62);
            c.FieldByName("NodeName")->SetAsString("from elsewhere");
            c.Post();
        } catch (const db::EDBEngineError&) {
            ChildProcess::ChildSend(out, 'e');
            return 1;
        }
        ChildProcess::ChildSend(out, 'd');
        return 0;
    });
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.Receive(), 'd');
    EXPECT_EQ(child.Wait(), 0);
    // and a write of this process inside a new snapshot is seen by the next step
    db::ReadSnapshot again(*t);
    ASSERT_TRUE(reader.Read(11));
    ASSERT_TRUE(t->FindKey({12}));
    t->Edit();
    t->FieldByName("NodeName")->SetAsString("row 12 edited");
    t->Post();
    ASSERT_TRUE(reader.Read(12));
    EXPECT_EQ(reader.Text(0).toString(), QStringLiteral("row 12 edited"));
    ASSERT_TRUE(reader.Read(62));
    EXPECT_EQ(reader.Text(0).toString(), QStringLiteral("from elsewhere"));
}

TEST_F(KeyedReader, a_reader_of_no_fields_walks_the_keys_in_order_and_answers_as_the_rows_stand) {
    db::CreateTableFile(Path(), "Numbers.DB", HierarchyDef());
    auto t = OpenTable("Numbers.DB");
    std::set<int> present;
    // keys with gaps of every width around the step limit, some rows deleted again
    for (int key = 1, gap = 1; key <= 2000; key += gap, gap = gap % 90 + 7) {
        AppendRow(*t, {key, 0, QStringLiteral("row %1").arg(key)});
        present.insert(key);
    }
    for (int key : {8, 416, 1303}) {
        if (!t->FindKey({key})) continue;
        t->Delete();
        present.erase(key);
    }
    db::KeyedReader exists(*t, "NodeID", {});
    // ascending (the walk steps on), then back to the start, a jump, keys read twice, and
    // keys beyond the last; every answer as the set says
    std::vector<int> keys;
    for (int key = 0; key <= 2100; key += 3) keys.push_back(key);
    for (int key : {1, 1, 2000, 5, 6, 7, 8, 9, 1999, 2001, 0, -4}) keys.push_back(key);
    {
        db::ReadSnapshot snapshot(*t);
        for (int key : keys) ASSERT_EQ(exists.Read(key), present.count(key) > 0) << key;
        EXPECT_GT(exists.ProbeSteps(), 100);
        // a row this process adds or deletes inside the snapshot is seen by the next read
        AppendRow(*t, {2003, 0, QStringLiteral("added")});
        ASSERT_TRUE(t->FindKey({present.count(15) ? 15 : *present.begin()}));
        const int gone = t->FieldByName("NodeID")->AsInteger();
        t->Delete();
        EXPECT_FALSE(exists.Read(gone));
        EXPECT_TRUE(exists.Read(2003));
    }
    // outside a snapshot every read stands alone
    EXPECT_TRUE(exists.Read(*present.rbegin()));
    EXPECT_FALSE(exists.Read(2002));
}

TEST_F(KeyedReader, a_file_switched_to_copied_pages_in_the_middle_of_a_walk_reads_the_same_rows) {
    db::CreateTableFile(Path(), "Numbers.DB", HierarchyDef());
    auto t = OpenTable("Numbers.DB");
    for (int key = 1; key <= 400; ++key) AppendRow(*t, {key, 0, QStringLiteral("row %1").arg(key), 0, QString(300, QChar(u'a' + key % 26))});
    auto other = OpenTable("Numbers.DB");  // a second cursor on the same file
    ASSERT_TRUE(other->FindKey({200}));
    EXPECT_FALSE(t->FilePagesCopied());
    {
    db::KeyedReader reader(*t, "NodeID", {"NodeName", "Properties"});
    auto check = [&](int key) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(reader.Read(key));
        EXPECT_EQ(reader.Text(0).toString(), QStringLiteral("row %1").arg(key));
        EXPECT_EQ(reader.Text(1).toString(), QString(300, QChar(u'a' + key % 26)));
    };
    {
        db::ReadSnapshot snapshot(*t);
        for (int key : {1, 2, 3, 150}) check(key);  // the walk stands in the file's mapped pages
        t->CopyFilePages();
        EXPECT_TRUE(t->FilePagesCopied());
        EXPECT_TRUE(other->FilePagesCopied());  // the file's, for every cursor of the process
        for (int key : {151, 152, 153, 399, 4, 250}) check(key);
        EXPECT_EQ(other->FieldByName("NodeName")->AsString(), QStringLiteral("row 200"));
        ASSERT_TRUE(other->FindKey({300}));
        EXPECT_EQ(other->FieldByName("NodeName")->AsString(), QStringLiteral("row 300"));
    }
    // writes and a rolled-back batch are seen as before
    ASSERT_TRUE(t->FindKey({12}));
    t->Edit();
    t->FieldByName("NodeName")->SetAsString("row 12 edited");
    t->Post();
    ASSERT_TRUE(reader.Read(12));
    EXPECT_EQ(reader.Text(0).toString(), QStringLiteral("row 12 edited"));
    t->StartBatch();
    AppendRow(*t, {401, 0, QStringLiteral("in the batch")});
    EXPECT_TRUE(reader.Read(401));
    t->EndBatch(false);
    EXPECT_FALSE(reader.Read(401));
    check(400);
    }
    // closed and opened again, the file is mapped again; a closed table has no file to switch
    t->Close();
    other->Close();
    t->Open();
    EXPECT_FALSE(t->FilePagesCopied());
    db::Table closed;
    closed.SetDatabaseName(Path());
    closed.SetTableName("Numbers.DB");
    closed.CopyFilePages();
    EXPECT_FALSE(closed.FilePagesCopied());
}

TEST_F(KeyedReader, sees_this_processes_posts_and_open_transaction) {
    auto t = OpenTable("Hierarchy.DB");
    db::KeyedReader reader(*t, "NodeID", {"NodeName"});
    AppendRow(*t, {1010, 1, QStringLiteral("posted later")});
    ASSERT_TRUE(reader.Read(1010));
    EXPECT_EQ(reader.Text(0).toString(), QStringLiteral("posted later"));
    t->StartBatch();
    AppendRow(*t, {1011, 1, QStringLiteral("in the batch")});
    EXPECT_TRUE(reader.Read(1011));
    t->EndBatch(false);
    EXPECT_FALSE(reader.Read(1011));
}

TEST_F(KeyedReader, keeps_no_read_open_between_reads_so_other_processes_write) {
    auto t = OpenTable("Hierarchy.DB");
    db::KeyedReader reader(*t, "NodeID", {"NodeName"});
    ASSERT_TRUE(reader.Read(1001));
    const QString folder = Path();
    // A read left open would keep this writer waiting until the busy timeout and then fail ('e').
    ChildProcess child([folder](int, int out) {
        try {
            db::Table c;
            c.SetDatabaseName(folder);
            c.SetTableName("Hierarchy.DB");
            c.Open();
            c.Append();
            c.FieldByName("NodeID")->SetAsInteger(2000);
            c.FieldByName("NodeName")->SetAsString("from elsewhere");
            c.Post();
        } catch (const db::EDBEngineError&) {
            ChildProcess::ChildSend(out, 'e');
            return 1;
        }
        ChildProcess::ChildSend(out, 'd');
        return 0;
    });
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.Receive(), 'd');
    EXPECT_EQ(child.Wait(), 0);
    ASSERT_TRUE(reader.Read(2000));
    EXPECT_EQ(reader.Text(0).toString(), QStringLiteral("from elsewhere"));
}

TEST_F(KeyedReader, refuses_fields_it_cannot_read_and_closed_tables) {
    auto t = OpenTable("Hierarchy.DB");
    struct Case {
        const char* key;
        QStringList fields;
        int code;
    };
    const Case cases[] = {
        {"NodeName", {"Properties"}, db::ErrorCode::kInvalidValue},   // the key is not an integer
        {"NodeID", {"Timestamp"}, db::ErrorCode::kInvalidValue},      // neither text nor integer
        {"NodeID", {"NoSuchField"}, db::ErrorCode::kInvalidValue},
        {"Missing", {"NodeName"}, db::ErrorCode::kInvalidValue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        try {
            db::KeyedReader reader(*t, c.key, c.fields);
            ADD_FAILURE() << "made a reader";
        } catch (const db::EDBEngineError& e) {
            EXPECT_EQ(e.Code(), c.code);
        }
    }
    t->Close();
    try {
        db::KeyedReader reader(*t, "NodeID", {"NodeName"});
        ADD_FAILURE() << "made a reader on a closed table";
    } catch (const db::EDBEngineError& e) {
        EXPECT_EQ(e.Code(), db::ErrorCode::kTableClosed);
    }
}

}  // namespace

namespace {

// A value that starts with a byte-order mark, or is one, reads back exactly as it was stored,
// through every reader of the layer, and a save of what was read keeps it.
class StoredText : public dbtest::DbFolder {};

TEST_F(StoredText, a_leading_byte_order_mark_is_read_back_and_saved_again) {
    const QString bom(QChar(0xFEFF));
    const QString cases[] = {bom + QStringLiteral("title"), bom, bom + bom + QStringLiteral("twice"),
                             QStringLiteral("inner") + bom + QStringLiteral("mark")};
    db::CreateTableFile(Path(), "Hierarchy.DB", dbtest::HierarchyDef());
    {
        auto t = OpenTable("Hierarchy.DB");
        for (int i = 0; i < 4; ++i) AppendRow(*t, {1001 + i, 7, cases[i], 1, cases[i]});
    }
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "as written" : "after a save of what was read");
        auto t = OpenTable("Hierarchy.DB");
        db::KeyedReader keyed(*t, "NodeID", {"NodeName", "Properties"});
        db::KeyOrderReader walk(*t, "NodeID", {"NodeName", "Properties"});
        walk.First();
        for (int i = 0; i < 4; ++i, walk.Next()) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(t->FindKey({1001 + i}));
            EXPECT_EQ(t->FieldByName("NodeName")->AsString(), cases[i]);
            EXPECT_EQ(t->FieldByName("Properties")->AsString(), cases[i]);
            EXPECT_EQ(t->FieldByName("Properties")->AsBytes(), cases[i].toUtf8());
            ASSERT_TRUE(keyed.Read(1001 + i));
            EXPECT_EQ(keyed.Text(0).toString(), cases[i]);
            EXPECT_EQ(keyed.Text(1).toString(), cases[i]);
            ASSERT_FALSE(walk.AtEnd());
            EXPECT_EQ(walk.Text(0).toString(), cases[i]);
            EXPECT_EQ(walk.Text(1).toString(), cases[i]);
        }
        // save every row again from what was read
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(t->FindKey({1001 + i}));
            const QString name = t->FieldByName("NodeName")->AsString();
            const QByteArray bytes = t->FieldByName("Properties")->AsBytes();
            t->Edit();
            t->FieldByName("NodeName")->SetAsString(name);
            t->FieldByName("Properties")->SetAsBytes(bytes);
            t->Post();
        }
    }
}

}  // namespace

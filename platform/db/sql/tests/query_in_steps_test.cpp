// The query component reading its answer in steps: its first rows on opening, the others a
// slice at a time (on the event loop's turns, or when a move, a count or a seek needs them),
// answering exactly what the whole answer read on opening gives, and holding the read lock of
// its table files only until its last row is read or it closes.

#include "platform/db/sql/query_component.h"

#include "platform/db/db_error.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/db/database.h"
#include "testsupport/temp_folder.h"
#include "testsupport/widget_helpers.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>

namespace query_in_steps {
namespace {

using db::CreateTableFile;
using db::FieldType;
using db::IndexOption;
using db::Table;
using db::sql::Query;

/// Rows of the notes table: more than the first rows and one turn's slice together.
constexpr int kNotes = Query::FirstRows + Query::RowsPerTurn + 700;

/// A folder with Notes.db: a numbered note a row, its title naming a Debian release.
class QueryInSteps : public testsupport::TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        CreateTableFile(Path(), "Notes.db",
                        {{{"No", FieldType::ftInteger, 0, true},
                          {"Title", FieldType::ftString, 40, false},
                          {"Body", FieldType::ftMemo, 0, false}},
                         {{"", "No", IndexOption::ixPrimary}}});
        static const char* const releases[] = {"buzz",   "rex",     "bo",     "hamm",    "slink",  "potato",
                                               "woody",  "sarge",   "etch",   "lenny",   "squeeze", "wheezy",
                                               "jessie", "stretch", "buster", "bullseye", "bookworm", "trixie"};
        Table t;
        t.SetDatabaseName(Path());
        t.SetTableName("Notes.db");
        t.Open();
        t.StartBatch();
        for (int i = 1; i <= kNotes; ++i) {
            t.Append();
            t.FieldByName("No")->SetAsInteger(i);
            // Titles repeat in another order than the numbers, so a sort moves every row.
            t.FieldByName("Title")->SetAsString(QStringLiteral("%1 point %2").arg(releases[(i * 7) % 18]).arg(i % 97));
            if (i % 11) t.FieldByName("Body")->SetAsString(QStringLiteral("note %1 on %2").arg(i).arg(releases[i % 18]));
            t.Post();
        }
        t.EndBatch(true);
    }

    /// Every row of the cursor from its first, one line each.
    static QStringList Walk(Table& t) {
        QStringList rows;
        for (t.First(); !t.Eof(); t.Next()) rows << Row(t);
        return rows;
    }
    static QString Row(const Table& t) {
        QStringList cells;
        for (int i = 0; i < t.FieldCount(); ++i) cells << (t.Fields(i)->IsNull() ? QStringLiteral("-") : t.Fields(i)->AsString());
        return cells.join(u'|');
    }

    /// Whether another program could take the notes table's file for writing now.
    bool FileFreeForWriting() const {
        sqlite3* other = nullptr;
        sqlite3_open_v2(FilePath("Notes.db").toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr);
        const int rc = sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        return rc == SQLITE_OK;
    }
};

TEST_F(QueryInSteps, every_way_of_reaching_the_rows_answers_as_the_whole_answer) {
    struct Text {
        const char* sql;
        bool inSteps;  ///< rows remain to read after opening
    };
    static const Text kTexts[] = {
        {"SELECT No, Title, Body FROM \"Notes.db\" ORDER BY Title, No", true},
        {"SELECT * FROM \"Notes.db\"", true},
        {"SELECT Body, No FROM \"Notes.db\" ORDER BY Body DESC, No", true},
        // fewer rows than the first ones: read whole on opening
        {"SELECT No, Title FROM \"Notes.db\" WHERE No < 300 ORDER BY Title", false},
        {"SELECT No, Title FROM \"Notes.db\" WHERE No > 99999", false},
        // a computed column is typed from all its values: read whole
        {"SELECT No, UPPER(Title) AS Loud FROM \"Notes.db\" ORDER BY Loud, No", false},
    };
    struct Way {
        const char* name;
        std::function<void(Query&, const QStringList& whole)> reach;
    };
    const Way kWays[] = {
        {"walked to the end", [](Query&, const QStringList&) {}},
        {"counted first",
         [](Query& q, const QStringList& whole) { EXPECT_EQ(q.RecordCount(), whole.size()); }},
        {"last row first",
         [](Query& q, const QStringList& whole) {
             q.Last();
             EXPECT_TRUE(q.Eof());
             if (!whole.isEmpty()) {
                 EXPECT_EQ(Row(q), whole.last());
                 EXPECT_EQ(q.RecNo(), whole.size());
             }
         }},
        {"walked past the first rows, then counted",
         [](Query& q, const QStringList& whole) {
             const int past = Query::FirstRows + 10;
             if (whole.size() <= past) return;
             q.First();
             EXPECT_EQ(q.MoveBy(past), past);
             EXPECT_EQ(Row(q), whole[past]);
             EXPECT_EQ(q.RecordCount(), whole.size());
             q.Next();
             EXPECT_EQ(Row(q), whole[past + 1]);
             EXPECT_EQ(q.RecNo(), past + 2);
         }},
        {"sought first",
         [](Query& q, const QStringList& whole) {
             // every answer but the empty one holds note 5
             EXPECT_EQ(q.Locate("No", {5}), !whole.isEmpty());
             if (!whole.isEmpty()) {
                 EXPECT_EQ(q.FieldByName("No")->AsInteger(), 5);
             }
         }},
        {"read on the event loop's turns",
         [](Query& q, const QStringList&) { EXPECT_TRUE(testsupport::WaitFor([&] { return q.AllRowsRead(); })); }},
    };
    for (const Text& text : kTexts) {
        SCOPED_TRACE(text.sql);
        Query whole;
        whole.SetDatabaseName(Path());
        whole.SetSQLText(QString::fromUtf8(text.sql));
        whole.Open();
        EXPECT_TRUE(whole.AllRowsRead());
        const QStringList rows = Walk(whole);
        whole.Close();
        for (const Way& way : kWays) {
            SCOPED_TRACE(way.name);
            Query q;
            q.SetDatabaseName(Path());
            q.SetSQLText(QString::fromUtf8(text.sql));
            q.SetReadInSteps(true);
            q.Open();
            EXPECT_EQ(!q.AllRowsRead(), text.inSteps);
            way.reach(q, rows);
            EXPECT_EQ(Walk(q), rows);
            EXPECT_TRUE(q.AllRowsRead());
            EXPECT_EQ(q.RecordCount(), rows.size());
        }
    }
}

TEST_F(QueryInSteps, the_event_loop_reads_the_rest_and_says_so_once) {
    Query q;
    q.SetDatabaseName(Path());
    q.SetSQLText("SELECT No, Title FROM \"Notes.db\" ORDER BY Title, No");
    q.SetReadInSteps(true);
    QSignalSpy read(&q, &Query::AnswerRead);
    q.Open();
    ASSERT_FALSE(q.AllRowsRead());
    EXPECT_EQ(q.RecNo(), 1);
    EXPECT_TRUE(testsupport::WaitFor([&] { return !read.isEmpty(); }));
    EXPECT_TRUE(q.AllRowsRead());
    EXPECT_EQ(q.RecordCount(), kNotes);
    EXPECT_EQ(q.RecNo(), 1);  // the reading left the cursor where it stood
    // Opened whole, nothing is left to read and nothing is said.
    q.Close();
    q.SetReadInSteps(false);
    q.Open();
    QCoreApplication::processEvents();
    EXPECT_EQ(read.count(), 1);
}

TEST_F(QueryInSteps, the_files_are_held_for_reading_only_until_the_last_row_is_read_or_the_query_closes) {
    Query q;
    q.SetDatabaseName(Path());
    q.SetSQLText("SELECT * FROM \"Notes.db\"");
    q.SetReadInSteps(true);
    q.Open();
    ASSERT_FALSE(q.AllRowsRead());
    EXPECT_FALSE(FileFreeForWriting());
    while (!q.ReadMoreRows(1000)) {
    }
    EXPECT_TRUE(FileFreeForWriting());
    EXPECT_EQ(Walk(q).size(), kNotes);

    q.Close();
    q.Open();
    ASSERT_FALSE(q.AllRowsRead());
    EXPECT_FALSE(FileFreeForWriting());
    q.Close();
    EXPECT_TRUE(FileFreeForWriting());
}

}  // namespace
}  // namespace query_in_steps

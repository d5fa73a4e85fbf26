#include "platform/db/row_appender.h"
#include "platform/db/table_utils.h"

#include "db_fixture.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

namespace {

using namespace dbtest;

db::TableDef WordRowsDef(bool withKey) {
    db::TableDef def;
    def.Fields = {{"Word", FieldType::ftString, 10, true}, {"Seg", FieldType::ftSmallint, 0, false},
                  {"Count", FieldType::ftInteger, 0, true}, {"Inline", FieldType::ftBytes, 4, false},
                  {"Data", FieldType::ftBlob, 0, false},    {"Note", FieldType::ftMemo, 0, false}};
    if (withKey) def.Indexes = {{"", "Word;Seg", IndexOption::ixPrimary}};
    return def;
}

/// Every row of a table file as SQLite stores it (type and value of each column), in row order.
QStringList storedRows(const QString& folder, const QString& file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(QDir(folder).filePath(file)).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    const QByteArray sql = "SELECT quote(Word), quote(Seg), quote(Count), quote(Inline), quote(Data), quote(Note) FROM \"" +
                           file.toUtf8() + "\" ORDER BY rowid";
    sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr);
    QStringList rows;
    while (sqlite3_step(s) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < 6; ++c) row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)));
        rows << row.join(u'|');
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return rows;
}

class RowAppend : public DbFolder {};

TEST_F(RowAppend, rows_are_stored_as_direct_row_inserts_store_them) {
    struct Row {
        const char* what;
        QString word;
        int seg;
        int count;
        QByteArray inlined;
        QByteArray data;
        QString note;
    };
    const QString pairAtLimit = QStringLiteral("abcdefghi") + QString::fromUcs4(U"\U0001F600");
    const Row rows[] = {
        {"plain", "RED", 0, 2, "ab", QByteArray(5000, 'r'), "a note"},
        {"text cut to the field, bytes cut", "ABCDEFGHIJKLMN", 1, 1, "wxyz!", "x", QString()},
        {"a surrogate pair at the limit is dropped whole", pairAtLimit, 2, 3, QByteArray(), QByteArray(), "Émile"},
        {"empty values are null", "BUS", 3, 0, QByteArray(), QByteArray(), QString("")},
        {"non-ASCII", QString::fromUtf8("ÜBER"), -5, 2147483647, "\x01", QByteArray(1, '\0'), "日本語"},
    };
    for (const bool keyed : {false, true}) {
        SCOPED_TRACE(keyed ? "with a primary index" : "without an index");
        const QString appended = keyed ? "AppendedKey.DB" : "Appended.DB";
        const QString inserted = keyed ? "InsertedKey.DB" : "Inserted.DB";
        db::CreateTableFile(Path(), appended, WordRowsDef(keyed));
        db::CreateTableFile(Path(), inserted, WordRowsDef(keyed));
        auto a = OpenTable(appended);
        auto b = OpenTable(inserted);
        db::RowAppender appender(*a, "Word;Seg;Count;Inline;Data;Note");
        db::DirectRows direct(*b, "Word;Seg", QString(), "Count;Inline;Data;Note");
        for (const Row& r : rows) {
            SCOPED_TRACE(r.what);
            appender.SetText(0, r.word);
            appender.SetInteger(1, r.seg);
            appender.SetInteger(2, r.count);
            appender.SetBytes(3, r.inlined.constData(), r.inlined.size());
            appender.SetBytes(4, r.data.constData(), r.data.size());
            appender.SetText(5, r.note);
            const qint64 id = appender.Append();
            EXPECT_EQ(id, direct.Insert({r.word, r.seg}, {r.count, r.inlined, r.data, r.note}));
        }
        a->Refresh();
        EXPECT_EQ(a->RecordCount(), qint64(std::size(rows)));
        a.reset();
        b.reset();
        EXPECT_EQ(storedRows(Path(), appended), storedRows(Path(), inserted));
    }
}

TEST_F(RowAppend, refuses_what_a_post_refuses_and_runs_inside_the_batch) {
    db::CreateTableFile(Path(), "Words.DB", WordRowsDef(true));
    auto t = OpenTable("Words.DB");
    db::RowAppender rows(*t, "Word;Seg;Count");
    auto append = [&](const QString& word, int seg, std::optional<qint64> count) {
        rows.SetText(0, word);
        rows.SetInteger(1, seg);
        if (count) rows.SetInteger(2, *count);
        return rows.Append();
    };
    append("CAR", 0, 1);
    struct Failure {
        const char* what;
        int code;
        std::function<void()> work;
    };
    const Failure failures[] = {
        {"required field null", db::ErrorCode::kRequiredField, [&] { append("BUS", 0, std::nullopt); }},
        {"required text empty", db::ErrorCode::kRequiredField, [&] { append("", 0, 1); }},
        {"short out of range", db::ErrorCode::kInvalidValue, [&] { rows.SetInteger(1, 40000); }},
        {"long out of range", db::ErrorCode::kInvalidValue, [&] { rows.SetInteger(2, 1LL << 33); }},
        {"text for a number", db::ErrorCode::kInvalidParameter, [&] { rows.SetText(2, u"1"); }},
        {"bytes for text", db::ErrorCode::kInvalidParameter, [&] { rows.SetBytes(0, "x", 1); }},
        {"no such value", db::ErrorCode::kInvalidParameter, [&] { rows.SetNull(3); }},
        {"duplicate key", db::ErrorCode::kKeyViolation, [&] { append("CAR", 0, 2); }},
        {"duplicate key with a blank part", db::ErrorCode::kKeyViolation,
         [&] {
             rows.SetText(0, u"TREE");
             rows.SetInteger(2, 1);
             rows.Append();
             rows.SetText(0, u"TREE");
             rows.SetInteger(2, 1);
             rows.Append();
         }},
        {"unknown field", db::ErrorCode::kFieldNotFound, [&] { db::RowAppender(*t, "Word;Missing"); }},
        {"required field not listed", db::ErrorCode::kRequiredField,
         [&] {
             db::RowAppender words(*t, "Word;Seg");
             words.SetText(0, u"SHIP");
             words.Append();
         }},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        ExpectEngineError(f.code, f.work);
    }
    // a failed row leaves nothing behind, and the next row starts with every value null
    EXPECT_EQ(t->RecordCount(), 2);  // CAR and the first TREE
    append("SHIP", 1, 4);
    EXPECT_TRUE(t->FindKey({"SHIP", 1}));

    // inside a batch the rows stay until the batch ends
    t->StartBatch();
    append("VAN", 0, 1);
    t->EndBatch(false);
    EXPECT_FALSE(t->FindKey({"VAN", 0}));

    db::TableDef counted;
    counted.Fields = {{"ID", FieldType::ftAutoInc, 0, false}, {"Name", FieldType::ftString, 10, false}};
    db::CreateTableFile(Path(), "Counted.DB", counted);
    auto c = OpenTable("Counted.DB");
    ExpectEngineError(db::ErrorCode::kInvalidParameter, [&] { db::RowAppender(*c, "Name"); });

    db::Table ro;
    ro.SetDatabaseName(Path());
    ro.SetTableName("Words.DB");
    ro.SetReadOnly(true);
    ro.Open();
    ExpectEngineError(db::ErrorCode::kReadOnly, [&] { db::RowAppender(ro, "Word;Seg;Count"); });
    t->Close();
    ExpectEngineError(db::ErrorCode::kTableClosed, [&] { rows.SetText(0, u"X"); });
    ExpectEngineError(db::ErrorCode::kTableClosed, [&] { rows.Append(); });
}

TEST_F(RowAppend, queued_rows_are_stored_as_appended_rows_in_their_order) {
    // More rows than one statement of a flush takes, with rows of every value form, a row
    // appended between the queued ones and, on the keyed table, rows with a blank key part
    // (written at once), so that both statements and the order between them are covered.
    const QString pairAtLimit = QStringLiteral("abcdefghi") + QString::fromUcs4(U"\U0001F600");
    const int rows = 2 * db::RowAppender::kQueuedRows + 7;
    for (const bool keyed : {false, true}) {
        SCOPED_TRACE(keyed ? "with a primary index" : "without an index");
        const QString queuedName = keyed ? "QueuedKey.DB" : "Queued.DB";
        const QString appendedName = keyed ? "AppendedKey.DB" : "Appended.DB";
        db::CreateTableFile(Path(), queuedName, WordRowsDef(keyed));
        db::CreateTableFile(Path(), appendedName, WordRowsDef(keyed));
        auto q = OpenTable(queuedName);
        auto a = OpenTable(appendedName);
        db::RowAppender queued(*q, "Word;Seg;Count;Inline;Data;Note");
        db::RowAppender appended(*a, "Word;Seg;Count;Inline;Data;Note");
        for (int r = 0; r < rows; ++r) {
            SCOPED_TRACE(r);
            const QString word = r % 5 == 0 ? pairAtLimit : r % 5 == 1 ? QString::fromUtf8("ÜBER") : QStringLiteral("W%1").arg(r);
            const QByteArray inlined = r % 3 == 0 ? QByteArray() : QByteArray("wxyz!").left(1 + r % 5);
            const QByteArray data = r % 4 == 0 ? QByteArray() : QByteArray(r * 37 % 3000 + 1, char('a' + r % 26));
            const QString note = r % 6 == 0 ? QString() : QStringLiteral("note %1 日本語").arg(r);
            for (db::RowAppender* rowsOf : {&queued, &appended}) {
                rowsOf->SetText(0, word);
                if (r % 17 != 3) rowsOf->SetInteger(1, r);  // else a blank key part
                rowsOf->SetInteger(2, r * 1000);
                rowsOf->SetBytes(3, inlined.constData(), inlined.size());
                rowsOf->SetBytes(4, data.constData(), data.size());
                rowsOf->SetText(5, note);
            }
            if (r == 40) queued.Append();  // written after the rows queued before it
            else queued.Queue();
            appended.Append();
        }
        queued.Flush();
        EXPECT_EQ(queued.QueuedRows(), 0);
        q.reset();
        a.reset();
        const QStringList stored = storedRows(Path(), queuedName);
        EXPECT_EQ(stored.size(), rows);
        EXPECT_EQ(stored, storedRows(Path(), appendedName));
    }
}

TEST_F(RowAppend, queued_rows_are_checked_when_queued_and_a_failed_flush_empties_the_queue) {
    db::CreateTableFile(Path(), "Words.DB", WordRowsDef(true));
    auto t = OpenTable("Words.DB");
    db::RowAppender rows(*t, "Word;Seg;Count");
    auto queue = [&](const QString& word, int seg, std::optional<qint64> count) {
        rows.SetText(0, word);
        rows.SetInteger(1, seg);
        if (count) rows.SetInteger(2, *count);
        rows.Queue();
    };
    queue("SHIP", 0, 1);
    rows.Flush();
    queue("CAR", 0, 1);
    ExpectEngineError(db::ErrorCode::kRequiredField, [&] { queue("BUS", 0, std::nullopt); });
    EXPECT_EQ(rows.QueuedRows(), 1);
    queue("CAR", 0, 2);  // the duplicate is found by the file, when the rows are written
    ExpectEngineError(db::ErrorCode::kKeyViolation, [&] { rows.Flush(); });
    EXPECT_EQ(rows.QueuedRows(), 0);
    rows.Flush();  // nothing left to write again
    // outside a running transaction a flush is one write: none of its rows stays
    t->Refresh();
    EXPECT_EQ(t->RecordCount(), 1);
    EXPECT_TRUE(t->FindKey({"SHIP", 0}));
    EXPECT_FALSE(t->FindKey({"CAR", 0}));

    // queued rows written inside a batch go with it
    t->StartBatch();
    queue("VAN", 0, 1);
    rows.Flush();
    t->EndBatch(false);
    t->Refresh();
    EXPECT_FALSE(t->FindKey({"VAN", 0}));
    t->Close();
    ExpectEngineError(db::ErrorCode::kTableClosed, [&] { rows.Queue(); });
}

}  // namespace

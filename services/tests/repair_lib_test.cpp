/*
 * Builds real table files, damages some of them, and checks what the verify, index check, pack and
 * whole-database check report. The usual path is MakeTable, then damage through Overwrite or an
 * SQL statement, then a fresh table object handed to the service. The sqlite3 command-line
 * program, which must be on the search path, finds the places to damage and acts as a second
 * opinion on the result. Tables are closed before their files are touched from outside, because an
 * open one can block other work on the file.
 */
#include "services/repair_lib.h"
#include "services/repair_log.h"

#include "platform/db/table.h"
#include "platform/db/table_utils.h"

#include "testsupport/dialog_answerer.h"
#include "testsupport/temp_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

#include <gtest/gtest.h>
#include "test_paths.h"

namespace {

/// A table of the repository's README lines (a primary index on the line number and a
/// secondary one on the text), and copies of it damaged in different ways.
class RepairLib : public testsupport::TempFolder {
protected:
    static constexpr const char* kTable = "Lines.DB";

    // The text comes from the source tree, so the tests need that tree at the path compiled in.
    // Blank lines are skipped and long ones cut to 200 characters, the size given to the Text
    // field. Requiring more than 20 lines guarantees at least 63 rows per table.
    void SetUp() override {
        TempFolder::SetUp();
        QFile readme(QStringLiteral(DOSSARA_SOURCE_DIR "/README.md"));
        ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
        while (!readme.atEnd()) {
            const QString line = QString::fromUtf8(readme.readLine()).trimmed();
            if (!line.isEmpty()) m_lines << line.left(200);
        }
        ASSERT_GT(m_lines.size(), 20);
    }

    /// Makes the table in `folder` (under its own name, which may be long).
    void MakeTable(const QString& folder, const QString& name = QLatin1String(kTable), bool indexes = true) {
        // The folder is created on demand, so callers can pass a nested path that does not exist
        // yet.
        QDir().mkpath(folder);
        db::Table t;
        t.SetDatabaseName(folder);
        t.SetTableName(name);
        t.FieldDefs() = {{QStringLiteral("Number"), db::FieldType::ftInteger, 0, true},
                         {QStringLiteral("Text"), db::FieldType::ftString, 200, false}};
        if (indexes)
            t.IndexDefs() = {{QString(), QStringLiteral("Number"), db::IndexOption::ixPrimary},
                             {QStringLiteral("ByText"), QStringLiteral("Text"), db::IndexOptions()}};
        t.CreateTable();
        t.Open();
        // Every line is used three times under a new number. With 21 lines, row 21 repeats the
        // text of row 0, so Number is unique while Text is not, and the index on Text has to
        // accept duplicates.
        for (int i = 0; i < m_lines.size() * 3; ++i) {
            t.Append();
            t.FieldByName(QStringLiteral("Number"))->SetAsInteger(i);
            t.FieldByName(QStringLiteral("Text"))->SetAsString(m_lines[i % m_lines.size()]);
            t.Post();
        }
        t.Close();
    }

    // Runs one statement in a separate process and waits up to five minutes. Error output is
    // appended to normal output, so a failure comes back as ordinary text, and callers must check
    // that the result looks as expected. If the program cannot be started, the result is empty.
    static QString Sqlite(const QString& file, const QString& sql) {
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {file, sql});
        p.waitForFinished(300000);
        return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
    }

    // ReadWrite keeps the existing content, whereas opening with WriteOnly alone would truncate
    // the file. The bytes are flushed when the file object goes out of scope. A failed assertion
    // leaves this helper only, and the calling test goes on.
    static void Overwrite(const QString& file, qint64 offset, int count) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(offset));
        f.write(QByteArray(count, '\x5a'));
    }

    // Gives 0 when the answer is not a number, for example an error text.
    static int PageSize(const QString& file) { return Sqlite(file, QStringLiteral("PRAGMA page_size")).toInt(); }

    QStringList m_lines;
};

TEST_F(RepairLib, verify_agrees_with_sqlite_integrity_check) {
    enum Damage { None, Header, IndexPage, RowPage };
    struct Case {
        const char* name;
        Damage damage;
        bool sound;
        QString text;  // the exact text, or empty for "what the verify found"
    } cases[] = {
        {"sound", None, true, {}},
        {"header overwritten", Header, false,
         QStringLiteral("Severe corruption detected: Table structure (header) is damaged.")},
        {"index page damaged", IndexPage, false, {}},
        {"row page damaged", RowPage, false, {}},
    };
    // Each case gets its own folder, named after it with dashes for spaces, so damage from one
    // case cannot reach the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = FilePath(QString::fromLatin1(c.name).replace(u' ', u'-'));
        MakeTable(folder);
        const QString file = QDir(folder).filePath(QLatin1String(kTable));
        // Read before any damage, since the page size is stored in the header that one case
        // overwrites.
        const int page = PageSize(file);
        // The SQLite database header is the first 100 bytes of the file.
        if (c.damage == Header) Overwrite(file, 0, 100);
        if (c.damage == IndexPage || c.damage == RowPage) {
            const QString which = c.damage == IndexPage ? QStringLiteral("index") : QStringLiteral("table");
            // Indexes that SQLite creates by itself have no SQL text and are left out. Of the
            // remaining ones, the highest root page is taken.
            const QString roots = Sqlite(file, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE type = '%1' AND "
                                                              "sql IS NOT NULL ORDER BY rootpage DESC LIMIT 1").arg(which));
            // Pages are numbered from 1, so with a page size of 4096 and root 3 the damage starts
            // at 2 * 4096 + 8 = 8200. The first 8 bytes of the page stay intact, so it still
            // presents itself as a B-tree page.
            const int root = roots.toInt();
            // An error text or empty answer converts to 0, and page 1 also holds the file header,
            // which is a separate case.
            ASSERT_GT(root, 1) << roots.toStdString();
            // The cell pointers of the page's B-tree header point into garbage.
            Overwrite(file, qint64(root - 1) * page + 8, 64);
        }
        db::Table t;
        t.SetDatabaseName(folder);
        t.SetTableName(QLatin1String(kTable));
        // The marker shows whether the text was touched: a sound table must leave it alone, a
        // damaged one must replace it.
        QString error = QStringLiteral("as passed");
        const bool sound = services::VerifyTable(t, error);
        EXPECT_EQ(sound, c.sound);
        // SQLite answers with the single word ok when it finds nothing wrong; any other text,
        // including a failure to open the file, counts as damage.
        const QString sqliteSays = Sqlite(file, QStringLiteral("PRAGMA integrity_check"));
        EXPECT_EQ(sound, sqliteSays == QStringLiteral("ok")) << sqliteSays.toStdString();
        if (sound) {
            EXPECT_EQ(error, QStringLiteral("as passed"));
        } else if (!c.text.isEmpty()) {
            EXPECT_EQ(error, c.text);
        } else {
            EXPECT_NE(error, QStringLiteral("as passed"));
            EXPECT_FALSE(error.trimmed().isEmpty());
        }
        // Level 0 means sound. Header damage is pinned to 3, while the page cases need only be
        // nonzero.
        const int level = services::VerifyTableLevel(t);
        EXPECT_EQ(level == 0, c.sound);
        if (c.damage == Header) {
            EXPECT_EQ(level, 3);
        }
    }
}

TEST_F(RepairLib, verify_of_a_missing_table_and_a_long_path) {
    db::Table t;
    t.SetDatabaseName(Path());
    t.SetTableName(QStringLiteral("Missing.DB"));
    QString error;
    EXPECT_FALSE(services::VerifyTable(t, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Error verifying file ["))) << error.toStdString();

    // Far past 80 characters of folder and name.
    const QString deep = FilePath(QString(60, u'f') + u'/' + QString(60, u'g'));
    // The folders add 121 characters below the test folder and the name has 73.
    const QString name = QString(70, u'n') + QStringLiteral(".DB");
    MakeTable(deep, name);
    db::Table longOne;
    longOne.SetDatabaseName(deep);
    longOne.SetTableName(name);
    error.clear();
    EXPECT_TRUE(services::VerifyTable(longOne, error)) << error.toStdString();
    // The text gives the index name followed by its field in brackets; the primary index does not
    // appear in it.
    QString indexText;
    EXPECT_TRUE(services::CheckTableIndexes(longOne, error, indexText)) << error.toStdString();
    EXPECT_EQ(indexText, QStringLiteral("ByText [Text]"));
}

// The index text names the last index looked at, so it is filled in for a sound table as well as a
// failing one. Without indexes, both output strings keep what the caller put in.
TEST_F(RepairLib, check_indexes_names_the_index_that_fails) {
    struct Case {
        const char* name;
        bool indexes;
        bool dropSecondary;
        bool sound;
        QString indexText;
    } cases[] = {
        {"no indexes", false, false, true, QStringLiteral("untouched")},
        {"sound", true, false, true, QStringLiteral("ByText [Text]")},
        {"secondary index gone from the file", true, true, false, QStringLiteral("ByText [Text]")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = FilePath(QString::fromLatin1(c.name).replace(u' ', u'-'));
        MakeTable(folder, QLatin1String(kTable), c.indexes);
        const QString file = QDir(folder).filePath(QLatin1String(kTable));
        if (c.dropSecondary) {
            // The index is looked up by its SQL because its name inside the file need not be
            // ByText. Dropping it through sqlite3 bypasses the table layer, and the check is still
            // expected to name the index afterwards.
            const QString index = Sqlite(file, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND "
                                                              "sql LIKE '%Text%'"));
            ASSERT_FALSE(index.isEmpty());
            Sqlite(file, QStringLiteral("DROP INDEX \"%1\"").arg(index));
        }
        db::Table t;
        t.SetDatabaseName(folder);
        t.SetTableName(QLatin1String(kTable));
        QString error = QStringLiteral("untouched"), indexText = QStringLiteral("untouched");
        EXPECT_EQ(services::CheckTableIndexes(t, error, indexText), c.sound);
        EXPECT_EQ(indexText, c.indexText);
        if (c.sound) {
            EXPECT_EQ(error, QStringLiteral("untouched"));
        } else {
            EXPECT_TRUE(error.startsWith(QStringLiteral("Error code is ["))) << error.toStdString();
        }
        // The check must hand the table back closed and with no index selected, whatever the
        // outcome.
        EXPECT_FALSE(t.Active());
        EXPECT_TRUE(t.IndexFieldNames().isEmpty());
    }
}

TEST_F(RepairLib, pack_gives_space_back_and_reports_a_busy_table) {
    const QString folder = FilePath(QStringLiteral("pack"));
    MakeTable(folder);
    const QString file = QDir(folder).filePath(QLatin1String(kTable));
    {
        // The scope ends before packing, so this table object no longer exists by then. Rows are
        // deleted until 10 are left.
        db::Table t;
        t.SetDatabaseName(folder);
        t.SetTableName(QLatin1String(kTable));
        t.Open();
        while (!t.Eof() && t.RecordCount() > 10) t.Delete();
        t.Close();
    }
    // Measured after the deletes, so a smaller size later can only come from the pack.
    const qint64 before = QFileInfo(file).size();
    db::Table t;
    t.SetDatabaseName(folder);
    t.SetTableName(QLatin1String(kTable));
    services::PackTable(t);
    EXPECT_LT(QFileInfo(file).size(), before);
    EXPECT_EQ(Sqlite(file, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));

    // Held open elsewhere: the failure is told, not raised.
    db::Table holder;
    holder.SetDatabaseName(folder);
    holder.SetTableName(QLatin1String(kTable));
    holder.Open();
    // The expected dialog has to be registered before the call that raises it. Pending returning 0
    // afterwards proves that the message was shown and answered.
    testsupport::DialogAnswerer answers;
    answers.ExpectMessage(QStringLiteral("^Error while trying to pack table\\.\nDatabase engine error \\[.+\\]\\.$"), ui::Button::Ok,
                          ui::MessageKind::Error);
    EXPECT_NO_THROW(services::PackTable(t));
    EXPECT_EQ(answers.Pending(), 0);
    holder.Close();
}

TEST_F(RepairLib, checking_a_database_logs_each_damaged_table_once_per_run) {
    const QString database = FilePath(QStringLiteral("database"));
    MakeTable(database, QStringLiteral("Alpha.DB"));
    MakeTable(database, QStringLiteral("Beta.db"));
    MakeTable(database, QStringLiteral("Gamma.DB"));
    // Alpha has a broken header, Beta lacks an index and Gamma stays sound, so two kinds of damage
    // and a good table meet in one run. Beta's lower-case extension must be picked up too.
    Overwrite(QDir(database).filePath(QStringLiteral("Alpha.DB")), 0, 100);  // header
    const QString beta = QDir(database).filePath(QStringLiteral("Beta.db"));
    // The inner call runs first and supplies the index name for the outer one.
    Sqlite(beta, QStringLiteral("DROP INDEX \"%1\"").arg(Sqlite(beta, QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'index' AND sql LIKE '%Text%'"))));
    // An unrelated file in the folder must be neither reported to the callback nor counted in the
    // results.
    QFile notATable(QDir(database).filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(notATable.open(QIODevice::WriteOnly));
    notATable.close();

    const QString program = FilePath(QStringLiteral("program"));
    QDir().mkpath(program);
    // A fixed day makes the log's name predictable.
    const QDate day(2026, 12, 11);
    // The second run opens a new log object on the same file name with its counter back at 0,
    // which shows that entries are appended and numbering starts again.
    for (int run = 0; run < 2; ++run) {
        services::TRepairLog log(program, day);
        EXPECT_EQ(log.FileName(), program + QStringLiteral("/RepairLog20261211.txt"));
        int counter = 0;
        QStringList seen;
        const auto results = services::CheckDatabaseTables(database, log, counter,
                                                           [&](const services::TTableCheck& c) { seen << c.FileName; });
        EXPECT_EQ(seen, QStringList({"Alpha.DB", "Beta.db", "Gamma.DB"}));
        ASSERT_EQ(results.size(), 3u);
        EXPECT_FALSE(results[0].Sound);
        EXPECT_EQ(results[0].Reason, QStringLiteral("Severe corruption detected: Table structure (header) is damaged."));
        EXPECT_FALSE(results[1].Sound);
        EXPECT_FALSE(results[1].Reason.trimmed().isEmpty());  // what the verify found missing
        EXPECT_TRUE(results[2].Sound);
        EXPECT_TRUE(results[2].Reason.isEmpty());
        // Counts damaged tables, not log lines: two tables, though four lines were written.
        EXPECT_EQ(counter, 2);
        EXPECT_TRUE(log.Written());
    }
    QFile file(program + QStringLiteral("/RepairLog20261211.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray all = file.readAll();
    ASSERT_TRUE(all.endsWith("\r\n"));
    // Removing the final line feed keeps split from producing an empty last element. The carriage
    // returns stay, so "a\r\nb\r\n" becomes "a\r" and "b\r", which the loop checks.
    const QList<QByteArray> lines = all.left(all.size() - 1).split('\n');
    ASSERT_EQ(lines.size(), 8);  // two runs appended, four lines each
    // Both lines of a table carry the counter as it stood before that table was counted: 0 for
    // Alpha, 1 for Beta. The index i % 4 compares the second run with the same four rows.
    const struct {
        const char* counter;
        QString message;  // empty: the reason, checked below
    } expected[] = {{"0", QStringLiteral("Table \"Alpha.DB\" is damaged")}, {"0", {}},
                    {"1", QStringLiteral("Table \"Beta.db\" is damaged")}, {"1", {}}};
    for (int i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(lines[i].endsWith('\r'));
        const QList<QByteArray> fields = lines[i].chopped(1).split('\t');
        ASSERT_EQ(fields.size(), 5);
        EXPECT_EQ(fields[0], expected[i % 4].counter);
        EXPECT_EQ(fields[1], "S3_Index");
        EXPECT_EQ(fields[2], "1");
        EXPECT_EQ(fields[3], "E");
        if (!expected[i % 4].message.isEmpty()) {
            EXPECT_EQ(QString::fromUtf8(fields[4]), expected[i % 4].message);
        } else {
            EXPECT_FALSE(fields[4].trimmed().isEmpty());
        }
    }

    // A folder without tables: nothing checked, nothing logged.
    const QString empty = FilePath(QStringLiteral("empty"));
    QDir().mkpath(empty);
    // Constructing a log does not create its file; that waits for a first entry.
    services::TRepairLog other(empty, day);
    int counter = 0;
    EXPECT_TRUE(services::CheckDatabaseTables(empty, other, counter).empty());
    EXPECT_FALSE(other.Written());
    EXPECT_FALSE(QFile::exists(other.FileName()));
}

}  // namespace

// Queries through server aliases: the same rows from a PostgreSQL cluster and a Firebird
// database file as from the local tables; log-in, lost connections and errors named by alias.

#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/server.h"
#include "platform/db/session.h"
#include "platform/db/sql/query_component.h"
#include "platform/db/table.h"
#include "testsupport/server_fixtures.h"
#include "testsupport/temp_folder.h"

#include <QDate>

#include <gtest/gtest.h>

namespace db::sql {
namespace {

// One row of test data. The same rows are written to the local tables and into the server scripts,
// so the tests can compare engines with each other. Texts are UTF-8 and go through
// QString::fromUtf8 wherever they are used.
struct Package {
    const char* name;
    int section;  ///< 0: none (NULL)
    const char* maintainer;
    int installedSize;
    // An invalid QDate means no date: both loaders then store NULL, as they do for section 0.
    QDate released;
    const char* path;
};

// A title's sectionid is its position plus one, so "Mail" is 1. The loops that store these titles
// run to a fixed 4, so an added title needs both of them changed.
const char* const kSections[] = {"Mail", "Science", "Text processing", "Ölçüm ve Çizim"};
// The rows carry awkward values on purpose: an apostrophe, backslashes, a percent sign, non-ASCII
// letters, and one row with neither section nor date. Sections 1 to 3 have two packages and
// section 4 has one, so HAVING COUNT(*) > 1 drops the last. For "Mail" the total is 6800 + 7900 =
// 14700.
const Package kPackages[] = {
    {"mutt", 1, "O'Brien Mail Team", 6800, QDate(2022, 3, 14), "C:\\Mail\\mutt"},
    {"alpine", 1, "Asheesh Laroia", 7900, QDate(2021, 11, 2), "/usr/bin/alpine"},
    {"gnuplot", 2, "Thomas Weber", 3300, QDate(2023, 1, 20), "C:\\Tools\\gnuplot%"},
    {"octave", 2, "Debian Octave Group", 52000, QDate(2023, 6, 1), "/usr/bin/octave"},
    {"groff", 3, "Colin Watson", 8100, QDate(2020, 7, 30), "/usr/bin/groff"},
    {"pandoc", 3, "Debian Haskell Group", 190000, QDate(2022, 9, 9), "/usr/bin/pandoc"},
    {"ölçer", 4, "Ömer Çelik", 120, QDate(2019, 2, 28), "C:\\Ölçer"},
    {"orphan-tool", 0, "Nobody", 10, QDate(), "_none"},
};

// Works on a copy because replace edits in place. O'Brien becomes 'O''Brien'; backslashes stay as
// they are, since a standard SQL string takes them literally.
QString Quoted(const QString& v) { return u'\'' + QString(v).replace(u'\'', QStringLiteral("''")) + u'\''; }

/// The statements that make the two tables on a server (names unquoted, so each server
/// folds them its own way and the queries below find them unquoted).
QStringList ServerTables(bool firebird) {
    // The tables come first because the inserts need them. Each entry ends in its own semicolon,
    // so the list can also be joined into a single script, as the PostgreSQL tests do.
    QStringList s = {QStringLiteral("CREATE TABLE sections (sectionid INTEGER NOT NULL, title VARCHAR(40));"),
                     QStringLiteral("CREATE TABLE packages (name VARCHAR(40), sectionid INTEGER, maintainer VARCHAR(60), "
                                    "installedsize INTEGER, released DATE, path VARCHAR(60));")};
    for (int i = 0; i < 4; ++i)
        s << QStringLiteral("INSERT INTO sections VALUES (%1, %2);").arg(i + 1).arg(Quoted(QString::fromUtf8(kSections[i])));
    // QString::arg fills the lowest-numbered marker found in the text so far, including text put
    // in by an earlier call. A value holding a percent sign and a digit would therefore be hit by
    // the calls after it. The path, which may hold a percent sign, is filled last.
    for (const Package& p : kPackages)
        s << QStringLiteral("INSERT INTO packages VALUES (%1, %2, %3, %4, %5, %6);")
                 .arg(Quoted(QString::fromUtf8(p.name)))
                 .arg(p.section ? QString::number(p.section) : QStringLiteral("NULL"))
                 .arg(Quoted(QString::fromUtf8(p.maintainer)))
                 .arg(p.installedSize)
                 .arg(p.released.isValid() ? (firebird ? QStringLiteral("DATE ") : QStringLiteral("DATE ")) + Quoted(p.released.toString(Qt::ISODate))
                                           : QStringLiteral("NULL"))
                 .arg(Quoted(QString::fromUtf8(p.path)));
    return s;
}

/// The questions, in SQL that each of the three engines reads alike.
const char* const kQuestions[] = {
    "SELECT p.name, s.title FROM packages p INNER JOIN sections s ON p.sectionid = s.sectionid "
    "WHERE p.installedsize > 5000 ORDER BY p.name",
    "SELECT p.name, s.title FROM packages p LEFT OUTER JOIN sections s ON p.sectionid = s.sectionid ORDER BY p.name",
    "SELECT s.title, COUNT(*) AS n, SUM(p.installedsize) AS total FROM packages p INNER JOIN sections s "
    "ON p.sectionid = s.sectionid GROUP BY s.title HAVING COUNT(*) > 1 ORDER BY s.title",
    "SELECT name, installedsize * 2 AS doubled FROM packages WHERE name LIKE 'g%' OR NOT (installedsize < 100000) ORDER BY name",
    "SELECT name FROM packages WHERE maintainer = 'O''Brien Mail Team'",
    "SELECT name FROM packages WHERE path = 'C:\\Mail\\mutt' OR path = 'C:\\Ölçer' ORDER BY name",
    "SELECT title FROM sections WHERE title = 'Ölçüm ve Çizim'",
    "SELECT name, released FROM packages WHERE released IS NOT NULL ORDER BY released",
    "SELECT name FROM packages WHERE released IS NULL AND sectionid IS NULL",
    "SELECT DISTINCT sectionid FROM packages WHERE sectionid IS NOT NULL ORDER BY sectionid",
};

/// A query's rows as text: fields joined by "|", numbers without a fraction where they have
/// none, dates in ISO form, NULL as "-".
QString Rows(Table& t) {
    QStringList lines;
    // First moves to the start whatever row the table stood on. An empty result never enters the
    // loop and gives an empty string.
    for (t.First(); !t.Eof(); t.Next()) {
        QStringList cells;
        for (int i = 0; i < t.FieldCount(); ++i) {
            const QVariant v = t.Fields(i)->Value();
            // The null test leads because a null QVariant can still carry a type such as QDate. A
            // date-time loses its time, so an engine that returns dates that way still compares
            // equal. QString also converts to double, hence its exclusion from the number branch.
            // Fifteen significant digits print 6600 and 6600.0 alike as "6600", and trimming
            // removes any padding around texts.
            if (v.isNull())
                cells << QStringLiteral("-");
            else if (v.typeId() == QMetaType::QDate)
                cells << v.toDate().toString(Qt::ISODate);
            else if (v.typeId() == QMetaType::QDateTime)
                cells << v.toDateTime().date().toString(Qt::ISODate);
            else if (v.canConvert<double>() && v.typeId() != QMetaType::QString)
                cells << QString::number(v.toDouble(), 'g', 15);
            else
                cells << v.toString().trimmed();
        }
        // For the question with the doubled size, the gnuplot row becomes "gnuplot|6600".
        lines << cells.join(u'|');
    }
    return lines.join(u'\n');
}

// Gives each test a folder with the two tables stored locally. A test then puts the same SQL to
// that folder or to a server alias through Ask, which takes either as its database name.
class ServerQuery : public testsupport::TempFolder {
protected:
    void SetUp() override {
        // The base class goes first because everything below writes into Path().
        TempFolder::SetUp();
        TableDef sections;
        sections.Fields = {{"sectionid", FieldType::ftInteger, 0, true}, {"title", FieldType::ftString, 40, false}};
        CreateTableFile(Path(), "sections.db", sections);
        TableDef packages;
        // Values are later set by position, so this order must match the Fields(n) calls below.
        // The widths 40 and 60 repeat the VARCHAR lengths in ServerTables.
        packages.Fields = {{"name", FieldType::ftString, 40, false},   {"sectionid", FieldType::ftInteger, 0, false},
                           {"maintainer", FieldType::ftString, 60, false}, {"installedsize", FieldType::ftInteger, 0, false},
                           {"released", FieldType::ftDate, 0, false},  {"path", FieldType::ftString, 60, false}};
        CreateTableFile(Path(), "packages.db", packages);
        Table s;
        s.SetDatabaseName(Path());
        s.SetTableName(QStringLiteral("sections.db"));
        s.Open();
        for (int i = 0; i < 4; ++i) {
            s.Append();
            s.Fields(0)->SetValue(i + 1);
            s.Fields(1)->SetValue(QString::fromUtf8(kSections[i]));
            s.Post();
        }
        Table p;
        p.SetDatabaseName(Path());
        p.SetTableName(QStringLiteral("packages.db"));
        p.Open();
        for (const Package& k : kPackages) {
            p.Append();
            p.Fields(0)->SetValue(QString::fromUtf8(k.name));
            // A field left unset stays NULL, matching the NULL in the server script. "orphan-tool"
            // thus drops out of the inner joins but appears as "orphan-tool|-" in the outer one.
            if (k.section) p.Fields(1)->SetValue(k.section);
            p.Fields(2)->SetValue(QString::fromUtf8(k.maintainer));
            p.Fields(3)->SetValue(k.installedSize);
            if (k.released.isValid()) p.Fields(4)->SetValue(k.released);
            p.Fields(5)->SetValue(QString::fromUtf8(k.path));
            p.Post();
        }
    }
    void TearDown() override {
        // The prompt set by AnswerPassword captures this fixture, so it must not outlive it. The
        // aliases belong to the default session, which later tests share, and are removed for the
        // same reason.
        SetPasswordPrompt({});
        for (const ServerAlias& a : Sessions::DefaultSession()->ServerAliases()) {
            server::Forget(a.Name);
            Sessions::DefaultSession()->DeleteAlias(a.Name);
        }
    }

    // Uses a new Query for each call, so no open result carries over from one question to the
    // next. Errors raised by Open pass through to the caller, which the log-in test relies on.
    QString Ask(const QString& database, const QString& sql) {
        Query q;
        q.SetDatabaseName(database);
        q.SetSQLText(sql);
        q.Open();
        return Rows(q);
    }

    /// Answers the password prompt with `password`, counting the prompts.
    void AnswerPassword(const QString& password) {
        // The password is captured by value because the prompt runs after this method has
        // returned.
        SetPasswordPrompt([this, password](const ServerAlias&) {
            ++m_prompts;
            return std::optional<QString>(password);
        });
    }

    // Counts only prompts answered through AnswerPassword. GoogleTest builds a new fixture for
    // each test, so it starts at zero every time.
    int m_prompts = 0;
};

TEST_F(ServerQuery, both_servers_answer_every_question_as_the_local_tables_do) {
    testsupport::PgCluster pg;
    const QString pgWhy = pg.Start();
    // A cluster that cannot start skips the test, with the reason given. A Firebird file that
    // cannot be created, further down, fails it.
    if (!pgWhy.isEmpty()) GTEST_SKIP() << pgWhy.toStdString();
    // PostgreSQL accepts an encoding other than that of its default template only with template0.
    // UTF-8 is needed for titles such as "Ölçüm ve Çizim".
    ASSERT_TRUE(pg.Psql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE records ENCODING 'UTF8' TEMPLATE template0;")));
    QString out;
    ASSERT_TRUE(pg.Psql(QStringLiteral("records"), ServerTables(false).join(u'\n'), &out)) << out.toStdString();
    testsupport::FirebirdFile fb;
    const QString fbWhy = fb.Create(ServerTables(true));
    ASSERT_TRUE(fbWhy.isEmpty()) << fbWhy.toStdString();

    Sessions::DefaultSession()->AddServerAlias(pg.Alias(QStringLiteral("Records on PostgreSQL"), QStringLiteral("records")));
    Sessions::DefaultSession()->AddServerAlias(fb.Alias(QStringLiteral("Records on Firebird")));
    // One prompt serves both servers, so it tells them apart by the alias's driver name.
    SetPasswordPrompt([](const ServerAlias& a) {
        return std::optional<QString>(a.DriverName == QLatin1String("POSTGRESQL") ? testsupport::PgCluster::Password()
                                                                                  : QStringLiteral("masterkey"));
    });

    for (const char* question : kQuestions) {
        SCOPED_TRACE(question);
        const QString sql = QString::fromUtf8(question);
        const QString local = Ask(Path(), sql);
        // Without this check, three empty answers would agree and the test would pass with nothing
        // compared.
        EXPECT_FALSE(local.isEmpty());
        // Rows are compared as one text, so their order counts as well as their values.
        EXPECT_EQ(Ask(QStringLiteral("Records on PostgreSQL"), sql), local);
        EXPECT_EQ(Ask(QStringLiteral("Records on Firebird"), sql), local);
    }
    // The data workspace lists a server's tables as it lists a folder's.
    EXPECT_EQ(Sessions::DefaultSession()->GetTableNames(QStringLiteral("Records on PostgreSQL"), QStringLiteral("*"), true, false),
              QStringList({"packages", "sections"}));
    // Firebird folds unquoted names to upper case and PostgreSQL to lower case, so the same CREATE
    // TABLE statements give differently spelled names.
    EXPECT_EQ(Sessions::DefaultSession()->GetTableNames(QStringLiteral("Records on Firebird"), QStringLiteral("*"), true, false),
              QStringList({"PACKAGES", "SECTIONS"}));
}

TEST_F(ServerQuery, log_in_is_asked_once_a_run_refused_passwords_say_so_and_a_lost_server_is_named) {
    testsupport::PgCluster pg;
    const QString why = pg.Start();
    if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(pg.Psql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE records ENCODING 'UTF8' TEMPLATE template0;")));
    ASSERT_TRUE(pg.Psql(QStringLiteral("records"), ServerTables(false).join(u'\n')));
    const QString alias = QStringLiteral("Shared records");
    Sessions::DefaultSession()->AddServerAlias(pg.Alias(alias, QStringLiteral("records")));
    // Section 3 holds groff and pandoc, which makes the expected answer "groff\npandoc" wherever
    // this question succeeds.
    const QString question = QStringLiteral("SELECT name FROM packages WHERE sectionid = 3 ORDER BY name");

    struct Case {
        const char* what;
        // No value stands for a prompt the user cancelled.
        std::optional<QString> password;
        int code;
    };
    // These cases must run before the first successful log-in. After that the alias is no longer
    // prompted for, and a wrong password would never be asked for.
    const Case refused[] = {
        {"a wrong password", QStringLiteral("Pedantic cartographer 8"), ErrorCode::kLoginFailed},
        {"a cancelled log-in", std::nullopt, ErrorCode::kLoginFailed},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        SetPasswordPrompt([&c](const ServerAlias&) { return c.password; });
        try {
            Ask(alias, question);
            // Reached only if Ask returns normally, so a missing exception counts as a failure.
            ADD_FAILURE() << "no error";
        } catch (const EDBEngineError& e) {
            EXPECT_EQ(e.Code(), c.code);
            EXPECT_TRUE(e.Message().contains(alias)) << e.Message().toStdString();
            // The cancelled case has no password to look for, and dereferencing an empty optional
            // is undefined.
            if (c.password) {
                EXPECT_FALSE(e.Message().contains(*c.password)) << "the password is never shown";
            }
        }
    }

    AnswerPassword(testsupport::PgCluster::Password());
    EXPECT_EQ(Ask(alias, question), QStringLiteral("groff\npandoc"));
    EXPECT_EQ(Ask(alias, QStringLiteral("SELECT COUNT(*) FROM sections")), QStringLiteral("4"));
    // The refused attempts used prompts that do not count, so the single prompt covers both
    // queries above.
    EXPECT_EQ(m_prompts, 1) << "asked once a run";

    // A syntax error and a table dropped meanwhile: the server's words, named by the alias.
    for (const QString& bad : {QStringLiteral("SELEKT name FROM packages"), QStringLiteral("SELECT * FROM gone_table")}) {
        SCOPED_TRACE(bad.toStdString());
        try {
            Ask(alias, bad);
            ADD_FAILURE() << "no error";
        } catch (const EDBEngineError& e) {
            // The log-in has already succeeded here, so the code must differ from the kLoginFailed
            // of the refused cases.
            EXPECT_EQ(e.Code(), ErrorCode::kServerError);
            EXPECT_TRUE(e.Message().contains(alias)) << e.Message().toStdString();
        }
    }

    // The server stops: a query says the connection is lost; once it is back, queries run
    // again without a new log-in.
    pg.Stop();
    try {
        Ask(alias, question);
        ADD_FAILURE() << "no error";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.Code(), ErrorCode::kServerError);
        EXPECT_TRUE(e.Message().contains(alias)) << e.Message().toStdString();
    }
    ASSERT_TRUE(pg.Restart());
    EXPECT_EQ(Ask(alias, question), QStringLiteral("groff\npandoc"));
    // The count still stands at one after two failed statements, a stop and a restart, so the
    // reconnection used the log-in already given.
    EXPECT_EQ(m_prompts, 1);
}

}  // namespace
}  // namespace db::sql

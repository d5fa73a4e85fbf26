// The SQL text of the engine's local SQL and the general rules, run on a folder of real
// tables through the table layer's SQL: the rows found are the rows meant.

#include "report/data/sql.h"

#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/session.h"
#include "platform/db/sql/query.h"
#include "platform/db/sql/query_component.h"
#include "testsupport/server_fixtures.h"
#include "platform/db/table.h"
#include "platform/format/date_time_format.h"
#include "platform/format/format_settings.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using db::FieldType;

// One row of the Packages table. The local table files, the Firebird script and the server alias
// test are all filled from these rows, each writing the date in its own form.
struct Package {
    int nodeId;
    const char* name;
    const char* maintainer;
    int installedSize;
    QDate released;
};

// A few packages of Debian's catalogue, with the tree branches that hold them.
const Package kPackages[] = {
    {1, "bash", "Matthias Klose", 7164, QDate(2023, 1, 9)},
    {1, "dash", "Andrej Shadura", 215, QDate(2023, 2, 1)},
    {2, "coreutils", "Michael Stone", 18062, QDate(2022, 10, 3)},
    {3, "libc6", "GNU Libc Maintainers", 12988, QDate(2024, 3, 12)},
    {3, "libzip4", "Dan O'Brien", 142, QDate(2024, 6, 30)},
    {2, "python3-apt", "APT Development Team", 792, QDate(2024, 1, 15)},
};
// The position gives the NodeID: entry i is stored as i + 1, so Shells is 1 and Libraries is 3. No
// package has NodeID 4, and that is what gives the outer join tests a branch without partner.
const char* const kBranches[] = {"Shells", "Core utilities", "Libraries", "Empty branch"};

// Gives each test a temporary folder with the two tables, helpers that build a query model in
// code, and helpers that run its text: run on the table files, runOnFirebird on an embedded
// database, psql on a PostgreSQL cluster. All three deliver "branch|package" rows, so one expected
// list serves every engine.
class SQLRun : public ::testing::Test {
public:  // the case tables below build through the helpers
    void SetUp() override {
        // The settings are saved before anything can fail, since TearDown puts m_saved back even
        // when SetUp stops early. The C locale then fixes how dates and numbers in criteria values
        // are read, whatever the machine's locale.
        m_saved = format::Settings();
        format::SetSettings(format::FormatSettings::FromLocale(QLocale::c()));
        ASSERT_TRUE(m_dir.isValid());
        db::CreateTableFile(m_dir.path(), "Hierarchy.db",
                            {{{"NodeID", FieldType::ftInteger, 0, true}, {"NodeName", FieldType::ftString, 60, false}},
                             {}});
        db::CreateTableFile(m_dir.path(), "Packages.db",
                            {{{"NodeID", FieldType::ftInteger, 0, false},
                              {"Package", FieldType::ftString, 60, false},
                              {"Maintainer", FieldType::ftString, 60, false},
                              {"InstalledSize", FieldType::ftInteger, 0, false},
                              {"Released", FieldType::ftDate, 0, false}},
                             {}});
        // Both tables are local to SetUp and are gone when it returns, so a test opens the files
        // afresh.
        db::Table tree, packages;
        for (db::Table* t : {&tree, &packages}) t->SetDatabaseName(m_dir.path());
        tree.SetTableName("Hierarchy.db");
        packages.SetTableName("Packages.db");
        tree.Open();
        packages.Open();
        for (int i = 0; i < 4; ++i) {
            tree.Append();
            tree.FieldByName("NodeID")->SetAsInteger(i + 1);
            tree.FieldByName("NodeName")->SetAsString(kBranches[i]);
            tree.Post();
        }
        for (const Package& p : kPackages) {
            packages.Append();
            packages.FieldByName("NodeID")->SetAsInteger(p.nodeId);
            packages.FieldByName("Package")->SetAsString(p.name);
            packages.FieldByName("Maintainer")->SetAsString(p.maintainer);
            packages.FieldByName("InstalledSize")->SetAsInteger(p.installedSize);
            // Date fields take a day number, here that of midnight, so no fraction of a day
            // disturbs comparisons with a plain date.
            packages.FieldByName("Released")->SetAsDateTime(base::DateTimeToDays(QDateTime(p.released, QTime(0, 0))));
            packages.Post();
        }
    }
    void TearDown() override {
        // The cluster's data lies in m_dir, which is removed when the fixture is destroyed after
        // TearDown. The server has to stop before its files go. Without a running server the call
        // does nothing, so every test can pass through here, also after a failed assertion.
        stopPostgres();
        format::SetSettings(m_saved);
    }

    /// Tree and Packages joined on NodeID, selecting the branch and the package.
    std::unique_ptr<TdaSQL> model(TdaJoinType aJoinType) {
        // Every object made below takes this model as its owner, so the plain new calls need no
        // delete and the returned pointer frees the whole tree.
        auto sql = std::make_unique<TdaSQL>();
        // The table gets its names and join type first and its parent last, so it is complete when
        // it enters the model. Tables are filed in the order of the calls.
        auto table = [&](const char* name, const char* alias, TdaJoinType type) {
            auto* t = new TdaTable(sql.get());
            t->SetTableName(name);
            t->SetSQLAlias(alias);
            t->SetTableAlias(alias);
            t->SetJoinType(type);
            t->SetParent(sql.get());
            return t;
        };
        // The first table has nothing before it to join to, so it carries no join type. The type
        // asked for belongs to Packages, the table that is joined on.
        table("Hierarchy.db", "Tree", TdaJoinType::dajtNone);
        TdaTable* packages = table("Packages.db", "Packages", aJoinType);
        auto* join = new TdaTableJoin(sql.get());
        join->SetParent(packages);
        // The join needs one field from each side. Both are called NodeID and differ only in child
        // type and table alias, so swapping a pair would change which side a field stands for.
        for (auto [type, alias] : {std::pair{3, "Tree"}, std::pair{4, "Packages"}}) {
            auto* f = new TdaField(sql.get());
            f->SetChildType(type);
            f->SetFieldName("NodeID");
            f->SetTableSQLAlias(alias);
            f->SetParent(join);
        }
        // The order of these two calls is the column order of the result. The row helpers rely on
        // it: column 0 is the branch, column 1 the package.
        select(*sql, "Tree", "NodeName");
        select(*sql, "Packages", "Package");
        return sql;
    }
    // Makes a field without giving it a parent. The caller sets that, because the parent decides
    // where the field goes: select hands it to the model, criterion to the condition it belongs
    // to.
    static TdaField* field(TdaSQL& sql, const char* alias, const char* name, int childType,
                           TppDataType type = TppDataType::dtString) {
        auto* f = new TdaField(&sql);
        f->SetChildType(childType);
        f->SetTableSQLAlias(alias);
        f->SetFieldName(name);
        f->SetDataType(type);
        return f;
    }
    static void select(TdaSQL& sql, const char* alias, const char* name) {
        field(sql, alias, name, report::data::kSelectField)->SetParent(&sql);
    }
    // Appends one item to the model's condition list. Items are read in the order of the calls, so
    // a case writes an expression from left to right, with OR, NOT, Begin and End as items of
    // their own. The returned pointer stays owned by the model and lets a case set further
    // properties.
    static TdaCriteria* criterion(TdaSQL& sql, TdaCriteriaType type, const char* fieldName = nullptr,
                                  TppDataType dataType = TppDataType::dtString,
                                  TdaCriteriaOperatorType op = TdaCriteriaOperatorType::dacoEqual,
                                  const QString& value = {}, bool caseSensitive = true) {
        auto* c = new TdaCriteria(&sql);
        c->SetCriteriaType(type);
        // Items such as OR name no field and get none. A field is attached, with its data type,
        // before the operator and the value are set, and it always belongs to the Packages table.
        if (fieldName) field(sql, "Packages", fieldName, report::data::kSelectField, dataType)->SetParent(c);
        c->SetOperator(op);
        c->SetCaseSensitive(caseSensitive);
        c->SetValue(value);
        c->SetParent(&sql);
        return c;
    }

    /// The rows the text finds, "branch|package" each, sorted.
    QStringList run(const QStringList& aText) {
        // The folder serves as the database, so the table names in the text are file names in it.
        std::unique_ptr<db::sql::QueryCursor> q = db::sql::OpenQuery(m_dir.path(), aText.join(u'\n'));
        QStringList rows;
        for (q->First(); !q->Eof(); q->Next())
            rows << q->Fields(0)->AsString() + u'|' + q->Fields(1)->AsString();
        // The queries ask for no order, so rows are compared as sorted lists. Expected lists must
        // therefore be written in sorted order too. A NULL package reads as an empty text and
        // gives a row like "Empty branch|".
        rows.sort();
        return rows;
    }

    /// The same tables and rows in a new database of the embedded InterBase-family engine
    /// (isql-fb on a file in the test's folder, no server). Empty when it runs; otherwise why
    /// not, with the engine's own words.
    QString createFirebirdDatabase() {
        // The path is kept for isql, which runs the same program again for each script.
        m_isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
        if (m_isql.isEmpty()) return QStringLiteral("isql-fb is not installed (firebird3.0-utils)");
        // One mkpath call creates both the database folder and the lock folder inside it. They
        // must exist before the engine starts, because isql writes its script there and points the
        // engine at them.
        QDir(m_dir.path()).mkpath(QStringLiteral("fb/lock"));
        m_firebirdFile = m_dir.filePath(QStringLiteral("fb/run.fdb"));
        // The table names contain a dot and are quoted, so they match the names the model's text
        // uses. The column names are plain and left unquoted, as they are in that text.
        QStringList script = {
            QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA';").arg(m_firebirdFile),
            QStringLiteral("CREATE TABLE \"Hierarchy.db\" (NodeID INTEGER NOT NULL, NodeName VARCHAR(60));"),
            QStringLiteral("CREATE TABLE \"Packages.db\" (NodeID INTEGER, Package VARCHAR(60), Maintainer VARCHAR(60), "
                           "InstalledSize INTEGER, Released DATE);")};
        // Makes an SQL literal with inner quotes doubled: Dan O'Brien becomes 'Dan O''Brien'.
        auto text = [](const QString& v) { return u'\'' + QString(v).replace(u'\'', QStringLiteral("''")) + u'\''; };
        for (int i = 0; i < 4; ++i)
            script << QStringLiteral("INSERT INTO \"Hierarchy.db\" VALUES (%1, %2);").arg(i + 1).arg(text(kBranches[i]));
        for (const Package& p : kPackages)
            script << QStringLiteral("INSERT INTO \"Packages.db\" VALUES (%1, %2, %3, %4, '%5');")
                          .arg(p.nodeId)
                          .arg(text(p.name), text(p.maintainer))
                          .arg(p.installedSize)
                          .arg(p.released.toString(Qt::ISODate));
        // runOnFirebird connects anew in another process, so the rows must be committed to be seen
        // there.
        script << QStringLiteral("COMMIT;");
        QString output;
        // The file is checked besides the result, so a run that reports success without leaving a
        // database still counts as unavailable.
        if (!isql(script, output) || !QFile::exists(m_firebirdFile))
            return QStringLiteral("the embedded engine cannot create a database here: ") + output.trimmed();
        return {};
    }
    /// Runs a script through isql-fb in the embedded mode; false when it reports an error.
    bool isql(const QStringList& aScript, QString& aOutput) {
        // One script file serves all runs and is overwritten each time, so runs must follow one
        // another.
        const QString file = m_dir.filePath(QStringLiteral("fb/script.sql"));
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        f.write(aScript.join(u'\n').toUtf8() + '\n');
        // Closing writes out the buffered text before the other process opens the file.
        f.close();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Lock and temporary files go into the test's folder, so the embedded engine needs no
        // write access to system folders and leaves nothing behind.
        env.insert(QStringLiteral("FIREBIRD_LOCK"), m_dir.filePath(QStringLiteral("fb/lock")));
        env.insert(QStringLiteral("FIREBIRD_TMP"), m_dir.filePath(QStringLiteral("fb")));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        // The program prints no banner, stops at the first error and reads the script from the
        // file. Stopping early keeps the first error message from being buried under those that
        // follow from it.
        p.start(m_isql, {QStringLiteral("-q"), QStringLiteral("-bail"), QStringLiteral("-i"), file});
        if (!p.waitForFinished(120000)) {
            aOutput = QStringLiteral("isql-fb did not finish: ") + p.errorString();
            return false;
        }
        aOutput = QString::fromUtf8(p.readAll());
        // A normal exit with code 0 is not taken as enough: the output is also searched for the
        // engine's failure message, so an error that is only printed counts as well.
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 &&
               !aOutput.contains(QStringLiteral("Statement failed"));
    }
    /// The rows each text finds on the embedded engine, "branch|package" each, sorted; one
    /// list per text. A failing statement fails the test with the engine's message.
    std::vector<QStringList> runOnFirebird(const std::vector<QStringList>& aTexts) {
        // All texts go into one script, so the engine is started once. SET LIST ON prints each
        // column on a line of its own as name and value, which can be split without knowing column
        // widths.
        QStringList script = {QStringLiteral("CONNECT '%1' USER 'SYSDBA';").arg(m_firebirdFile),
                              QStringLiteral("SET LIST ON;")};
        for (size_t i = 0; i < aTexts.size(); ++i) {
            // A marker row before each query tells its output apart from the previous one, even
            // when a query finds no rows. RDB$DATABASE has exactly one row, so exactly one marker
            // is printed per text.
            script << QStringLiteral("SELECT 'TEXT-%1' AS QUERYMARK FROM RDB$DATABASE;").arg(i);
            script << aTexts[i].join(u'\n') + u';';
        }
        QString output;
        const bool ran = isql(script, output);
        // An EXPECT is used because ASSERT cannot return from a function that has a result.
        // Parsing goes on, and the caller's comparisons then show which texts got no rows.
        EXPECT_TRUE(ran) << output.toStdString();
        std::vector<QStringList> rows(aTexts.size());
        // Stays negative until the first marker, so anything printed before it is ignored.
        int current = -1;
        QStringList record;
        // First the column name, then spaces, then the rest of the line as the value, which may
        // itself contain spaces. Blank lines between records do not match and are skipped.
        static const QRegularExpression line(QStringLiteral("^(\\S+)\\s+(.*)$"));
        for (const QString& l : output.split(u'\n')) {
            const QRegularExpressionMatch m = line.match(l);
            if (!m.hasMatch()) continue;
            QString value = m.captured(2).trimmed();
            if (m.captured(1) == QStringLiteral("QUERYMARK")) {
                // Cuts the five characters of "TEXT-", so TEXT-12 sends the following rows to list
                // 12.
                current = value.mid(5).toInt();
                continue;
            }
            if (current < 0) continue;
            // A missing value is printed as a word in this mode. It is emptied to match what run
            // gives for NULL.
            if (value == QStringLiteral("<null>")) value.clear();
            record << value;
            // Each query selects two columns, so two lines make one row. A model with a third
            // column would put the pairs out of step.
            if (record.size() == 2) {
                rows[size_t(current)] << record.join(u'|');
                record.clear();
            }
        }
        for (QStringList& r : rows) r.sort();
        return rows;
    }

    /// A PostgreSQL cluster of the test's own (initdb in the test's folder, started on a free
    /// port with its socket there, no TCP) holding the same tables and rows; as root it runs as
    /// the "postgres" user, which initdb requires. Empty when it runs; otherwise why not.
    QString startPostgres() {
        // The installed versions are folders here. The list comes sorted by name and the last one
        // is used.
        const QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        if (versions.isEmpty()) return QStringLiteral("no PostgreSQL server is installed (postgresql)");
        m_pgBin = QStringLiteral("/usr/lib/postgresql/%1/bin/").arg(versions.last());
        m_pgDir = m_dir.filePath(QStringLiteral("pg"));
        QDir().mkpath(m_pgDir);
        // A temporary folder is open to its owner only. As root, the other user needs to read and
        // pass through the outer folder, and to own the inner one, before initdb can write there.
        if (::geteuid() == 0) {
            if (QStandardPaths::findExecutable(QStringLiteral("runuser")).isEmpty()) return QStringLiteral("no runuser");
            m_pgUser = QStringLiteral("postgres");
            QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                    QFileDevice::ReadOther | QFileDevice::ExeOther);
            QProcess::execute(QStringLiteral("chown"), {m_pgUser, m_pgDir});
        }
        QString output;
        // The cluster lives only as long as the test: local connections need no password, and
        // waiting for the disk is skipped to save time.
        if (!pg(QStringLiteral("initdb"), {QStringLiteral("-D"), m_pgDir + QStringLiteral("/data"), QStringLiteral("-A"),
                                            QStringLiteral("trust"), QStringLiteral("-U"), QStringLiteral("postgres"),
                                            QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--no-sync")},
                output))
            return QStringLiteral("initdb failed: ") + output;
        m_pgPort = freePort();
        if (m_pgPort == 0) return QStringLiteral("no free port");
        // The -w option makes pg_ctl return only when the server accepts connections, so
        // statements can follow at once. The empty host list turns TCP off; the port number then
        // only forms part of the socket's name in m_pgDir, and psql has to be given both.
        if (!pg(QStringLiteral("pg_ctl"),
                {QStringLiteral("-D"), m_pgDir + QStringLiteral("/data"), QStringLiteral("-w"), QStringLiteral("-l"),
                 m_pgDir + QStringLiteral("/log"), QStringLiteral("-o"),
                 QStringLiteral("-k %1 -p %2 -h ''").arg(m_pgDir).arg(m_pgPort), QStringLiteral("start")},
                output))
            return QStringLiteral("the server did not start: ") + output;
        // Set as soon as the server is up and before the tables are made, so that a failure in the
        // rest of this method still gets the server stopped in TearDown.
        m_pgRunning = true;
        QStringList script = {
            QStringLiteral("CREATE TABLE \"Hierarchy.db\" (NodeID INTEGER NOT NULL, NodeName VARCHAR(60));"),
            QStringLiteral("CREATE TABLE \"Packages.db\" (NodeID INTEGER, Package VARCHAR(60), Maintainer VARCHAR(60), "
                           "InstalledSize INTEGER, Released DATE);")};
        auto text = [](const QString& v) { return u'\'' + QString(v).replace(u'\'', QStringLiteral("''")) + u'\''; };
        for (int i = 0; i < 4; ++i)
            script << QStringLiteral("INSERT INTO \"Hierarchy.db\" VALUES (%1, %2);").arg(i + 1).arg(text(kBranches[i]));
        // The packages are copied from the table file and not from kPackages, so rows a test
        // appended beforehand reach the server too. Such rows must be added before this method is
        // called. Released is left NULL, so a cluster made here cannot serve criteria on dates.
        db::Table packages;
        packages.SetDatabaseName(m_dir.path());
        packages.SetTableName("Packages.db");
        packages.Open();
        for (packages.First(); !packages.Eof(); packages.Next())
            script << QStringLiteral("INSERT INTO \"Packages.db\" VALUES (%1, %2, %3, %4, NULL);")
                          .arg(packages.FieldByName("NodeID")->AsInteger())
                          .arg(text(packages.FieldByName("Package")->AsString()),
                               text(packages.FieldByName("Maintainer")->AsString()))
                          .arg(packages.FieldByName("InstalledSize")->AsInteger());
        if (!psql(script.join(u'\n'), output)) return QStringLiteral("the tables could not be made: ") + output;
        return {};
    }
    /// A port that no one listens on now (the system's choice for a socket bound to port 0).
    static quint16 freePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Port 0 is never a usable answer, so it stands for failure here and below.
        if (fd < 0) return 0;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        quint16 port = 0;
        // The port field is still zero from the initialisation, which lets the system choose.
        // getsockname then overwrites the address with the chosen port, in network byte order,
        // hence ntohs.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        ::close(fd);
        return port;
    }
    // May be called more than once: the flag makes a second call, such as the one from TearDown
    // after a test has stopped the server itself, return at once. Immediate mode skips the orderly
    // shutdown, which is fine for data that is about to be deleted.
    void stopPostgres() {
        if (!m_pgRunning) return;
        QString output;
        pg(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), m_pgDir + QStringLiteral("/data"), QStringLiteral("-m"),
                                      QStringLiteral("immediate"), QStringLiteral("stop")},
           output);
        m_pgRunning = false;
    }
    /// Runs a program of the server's, as its user when the test runs as root.
    bool pg(const QString& aProgram, const QStringList& aArguments, QString& aOutput, const QByteArray& aInput = {}) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        // An empty m_pgUser means the programs run as the current user. Otherwise runuser starts
        // them, and the double dash ends its own options so that those behind it, like -D, go to
        // the server's program.
        if (m_pgUser.isEmpty())
            p.start(m_pgBin + aProgram, aArguments);
        else
            p.start(QStringLiteral("runuser"),
                    QStringList{QStringLiteral("-u"), m_pgUser, QStringLiteral("--"), m_pgBin + aProgram} + aArguments);
        if (!aInput.isEmpty()) p.write(aInput);
        // Closing the input tells psql that the statements are complete. Left open, it would wait
        // for more until the time limit. Text already written is still delivered first.
        p.closeWriteChannel();
        if (!p.waitForFinished(60000)) {
            // The second wait lets the killed process end before its QProcess object is destroyed.
            p.kill();
            p.waitForFinished();
            aOutput = aProgram + QStringLiteral(" did not finish");
            return false;
        }
        aOutput = QString::fromUtf8(p.readAll());
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    /// Runs statements through psql on the cluster; the rows come back "a|b" a line.
    bool psql(const QString& aStatements, QString& aOutput) {
        // A host given as a folder makes psql use the socket there. Personal start-up files are
        // ignored, and headers, padding and counts are switched off so that only rows in the form
        // of run remain. ON_ERROR_STOP turns a failed statement into a failing exit code, which pg
        // checks.
        return pg(QStringLiteral("psql"),
                  {QStringLiteral("-h"), m_pgDir, QStringLiteral("-p"), QString::number(m_pgPort), QStringLiteral("-U"),
                   QStringLiteral("postgres"), QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"),
                   QStringLiteral("-t"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-d"),
                   QStringLiteral("postgres")},
                  aOutput, aStatements.toUtf8() + '\n');
    }

    // Holds the tables, scripts, databases and sockets of one test and deletes them all with the
    // fixture.
    QTemporaryDir m_dir;
    format::FormatSettings m_saved;
    QString m_isql;
    QString m_firebirdFile;
    // m_pgUser stays empty unless the test runs as root; pg reads it to decide how to start a
    // program.
    QString m_pgBin, m_pgDir, m_pgUser;
    quint16 m_pgPort = 0;
    bool m_pgRunning = false;
};

// One condition to try: build adds its criteria to a fresh inner join of the two tables, and rows
// are the sorted results every engine must give. A case added to the list is picked up by the
// general, the Firebird and the server alias tests.
struct CriteriaCase {
    const char* what;
    std::function<void(SQLRun&, TdaSQL&)> build;
    QStringList rows;
};

/// Criteria of every form, quoting and skipping included, with the rows they mean.
std::vector<CriteriaCase> criteriaCases() {
    using CO = TdaCriteriaOperatorType;
    using CT = TdaCriteriaType;
    // The date is written with the current format settings because the criterion reads it with the
    // same ones. The list must therefore be made after SetUp has set the locale. The case captures
    // the text by value, since it runs after this function has returned.
    const QString since = format::DateToStr(QDate(2024, 1, 1));
    return {
        {"a quote in the value", [](SQLRun& t, TdaSQL& s) {
             // The stored name is Dan O'Brien. The case-insensitive comparison has to match the
             // small letters, and the quote has to be doubled in the literal.
             t.criterion(s, CT::dacrField, "Maintainer", TppDataType::dtString, CO::dacoEqual, "dan o'brien", false);
         }, {"Libraries|libzip4"}},
        {"like, not case-sensitive", [](SQLRun& t, TdaSQL& s) {
             // The value holds no wildcard of its own and yet has to find longer names.
             t.criterion(s, CT::dacrField, "Package", TppDataType::dtString, CO::dacoLike, "LIB", false);
         }, {"Libraries|libc6", "Libraries|libzip4"}},
        {"between numbers", [](SQLRun& t, TdaSQL& s) {
             // Of the sizes, 215 and 792 lie in the range; 142 is below it and 7164 above.
             t.criterion(s, CT::dacrField, "InstalledSize", TppDataType::dtInteger, CO::dacoBetween, "200,1000");
         }, {"Core utilities|python3-apt", "Shells|dash"}},
        {"in a list", [](SQLRun& t, TdaSQL& s) {
             t.criterion(s, CT::dacrField, "Package", TppDataType::dtString, CO::dacoInList, "bash,coreutils");
         }, {"Core utilities|coreutils", "Shells|bash"}},
        // Values holding commas are written between double quotes (a quote inside one doubled).
        {"between texts holding commas", [](SQLRun& t, TdaSQL& s) {
             // The limits read as APT Development Team, the and Dan O'Brien, "jr". The plain team
             // name sorts before the lower limit and is left out. Andrej Shadura is inside because
             // capital P sorts before small n, and Dan O'Brien because a shorter text sorts before
             // its continuation.
             t.criterion(s, CT::dacrField, "Maintainer", TppDataType::dtString, CO::dacoBetween,
                         "\"APT Development Team, the\", \"Dan O'Brien, \"\"jr\"\"\"");
         }, {"Libraries|libzip4", "Shells|dash"}},
        {"not between texts holding commas", [](SQLRun& t, TdaSQL& s) {
             // The complement of the range above: the team name itself falls outside, being
             // shorter than the lower limit.
             t.criterion(s, CT::dacrField, "Maintainer", TppDataType::dtString, CO::dacoNotBetween,
                         "\"APT Development Team, the\",\"Dan O'Brien, jr\"");
         }, {"Core utilities|coreutils", "Core utilities|python3-apt", "Libraries|libc6", "Shells|bash"}},
        {"in a list holding a comma", [](SQLRun& t, TdaSQL& s) {
             // Three values: bash, then x, y as one text, then dash. Split at every comma the list
             // would have four.
             t.criterion(s, CT::dacrField, "Package", TppDataType::dtString, CO::dacoInList, "bash,\"x, y\",dash");
         }, {"Shells|bash", "Shells|dash"}},
        // A list stored before the quoting rule keeps its meaning: the first text is "quoted"
        // with its quotes (read without them, the range would be empty and every row found).
        {"not between a quoted text and a;b, stored before values were quoted", [](SQLRun& t, TdaSQL& s) {
             // A double quote sorts before all letters, so the range runs from "quoted" up to c;d
             // and holds only bash. NOT BETWEEN must find the five others; coreutils is among them
             // since its o sorts after the semicolon.
             t.criterion(s, CT::dacrField, "Package", TppDataType::dtString, CO::dacoNotBetween, "\"quoted\",c;d");
         }, {"Core utilities|coreutils", "Core utilities|python3-apt", "Libraries|libc6", "Libraries|libzip4",
             "Shells|dash"}},
        {"the same range written with the quoting rule", [](SQLRun& t, TdaSQL& s) {
             // Outer quotes delimit the value and each inner pair stands for one quote, which
             // gives "quoted" with its quotes again. BETWEEN over the same range finds the one
             // package the case above leaves out.
             t.criterion(s, CT::dacrField, "Package", TppDataType::dtString, CO::dacoBetween,
                         "\"\"\"quoted\"\"\",c;d");
         }, {"Shells|bash"}},
        {"in a list ending with an empty text", [](SQLRun& t, TdaSQL& s) {
             // The pair of quotes is an empty text and counts as a value. No package has an empty
             // name, so it adds no row.
             t.criterion(s, CT::dacrField, "Package", TppDataType::dtString, CO::dacoInList, "dash,\"\"");
         }, {"Shells|dash"}},
        {"a date", [since](SQLRun& t, TdaSQL& s) {
             t.criterion(s, CT::dacrField, "Released", TppDataType::dtDate, CO::dacoGreaterThanOrEqualTo, since);
         }, {"Core utilities|python3-apt", "Libraries|libc6", "Libraries|libzip4"}},
        {"or, not and parentheses", [](SQLRun& t, TdaSQL& s) {
             // Items without OR between them are joined by AND, so this reads: bash, or lib and
             // not smaller than 1000. libc6 with 12988 passes, libzip4 with 142 does not.
             t.criterion(s, CT::dacrField, "Package", TppDataType::dtString, CO::dacoEqual, "bash");
             t.criterion(s, CT::dacrOR);
             t.criterion(s, CT::dacrBegin);
             t.criterion(s, CT::dacrField, "Package", TppDataType::dtString, CO::dacoLike, "lib");
             t.criterion(s, CT::dacrNOT);
             t.criterion(s, CT::dacrField, "InstalledSize", TppDataType::dtInteger, CO::dacoLessThan, "1000");
             t.criterion(s, CT::dacrEnd);
         }, {"Libraries|libc6", "Shells|bash"}},
        {"a skipped condition beside OR", [](SQLRun& t, TdaSQL& s) {
             // A condition showing all values must disappear together with its OR. Were it
             // replaced by something true, every package would be found instead of dash alone.
             t.criterion(s, CT::dacrField, "Package", TppDataType::dtString, CO::dacoEqual, "dash");
             t.criterion(s, CT::dacrOR);
             t.criterion(s, CT::dacrField, "Package", TppDataType::dtString, CO::dacoEqual, "bash")
                 ->SetShowAllValues(true);
         }, {"Shells|dash"}},
        {"an empty search value in parentheses", [](SQLRun& t, TdaSQL& s) {
             // The search criterion has no value and is skipped, which leaves the parentheses with
             // nothing in them. They have to go too, along with the AND before them, or the text
             // would not parse.
             t.criterion(s, CT::dacrField, "Package", TppDataType::dtString, CO::dacoEqual, "dash");
             t.criterion(s, CT::dacrBegin);
             t.criterion(s, CT::dacrField, "Maintainer")->Field()->SetAutoSearch(true);
             t.criterion(s, CT::dacrEnd);
         }, {"Shells|dash"}},
    };
}

TEST_F(SQLRun, criteria_find_the_rows_they_mean_in_every_general_dialect) {
    for (const CriteriaCase& c : criteriaCases())
        for (TppDatabaseType type : {TppDatabaseType::dtInterBase, TppDatabaseType::dtParadox,
                                     TppDatabaseType::dtDBISAM, TppDatabaseType::dtOther})
            for (TppSQLType sqlType : {TppSQLType::sqBDELocal, TppSQLType::sqSQL1, TppSQLType::sqSQL2}) {
                // A new model is needed for each combination, because build appends its criteria
                // to whatever the model holds. The dialect is set after the criteria, so the text
                // asked for next must follow the later settings.
                std::unique_ptr<TdaSQL> sql = model(TdaJoinType::dajtInner);
                c.build(*this, *sql);
                sql->SetDatabaseType(type);
                sql->SetSQLType(sqlType);
                const QStringList text = sql->SQLText();
                SCOPED_TRACE(QStringLiteral("%1, %2 %3:\n%4")
                                 .arg(c.what, report::EnumName(type), report::EnumName(sqlType), text.join(u'\n'))
                                 .toStdString());
                EXPECT_EQ(run(text), c.rows);
            }
}

// Left outer keeps Empty branch with no package, seven rows in all. The filter asks for at least
// one character after the bar and so drops that row for the other two. No join type still has to
// apply the NodeID condition; a plain product would give 4 times 6, or 24 rows.
TEST_F(SQLRun, outer_joins_keep_the_rows_without_partner_in_every_sql_type) {
    const QStringList all = {"Core utilities|coreutils", "Core utilities|python3-apt", "Empty branch|",
                             "Libraries|libc6", "Libraries|libzip4", "Shells|bash", "Shells|dash"};
    struct Case {
        TdaJoinType join;
        QStringList rows;
    };
    const Case cases[] = {
        {TdaJoinType::dajtInner, all.filter(QRegularExpression("\\|.+"))},
        {TdaJoinType::dajtNone, all.filter(QRegularExpression("\\|.+"))},
        {TdaJoinType::dajtLeftOuter, all},
    };
    for (const Case& c : cases)
        for (TppSQLType sqlType : {TppSQLType::sqBDELocal, TppSQLType::sqSQL1, TppSQLType::sqSQL2}) {
            std::unique_ptr<TdaSQL> sql = model(c.join);
            sql->SetDatabaseType(TppDatabaseType::dtParadox);
            sql->SetSQLType(sqlType);
            const QStringList text = sql->SQLText();
            SCOPED_TRACE(text.join(u'\n').toStdString());
            EXPECT_EQ(run(text), c.rows);
        }
}

// The InterBase dialect's texts on an engine of that family: the same rows as on the table
// layer, so the text is right for the server and not only for our own SQL.
TEST_F(SQLRun, the_interbase_texts_find_the_same_rows_on_an_embedded_engine_of_that_family) {
    // A machine without the engine skips the test with the reason and does not fail it.
    if (const QString why = createFirebirdDatabase(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    struct Run {
        std::string what;
        QStringList text;
        QStringList rows;
    };
    // Texts and expected rows are collected first and run together afterwards, so the engine
    // starts once for all of them. The position in this list ties each result back to its case.
    std::vector<Run> runs;
    const QStringList all = {"Core utilities|coreutils", "Core utilities|python3-apt", "Empty branch|",
                             "Libraries|libc6", "Libraries|libzip4", "Shells|bash", "Shells|dash"};
    // The local SQL type is the table engine's own dialect (double-quoted literals); the
    // server gets SQL1 and SQL2.
    for (TppSQLType sqlType : {TppSQLType::sqSQL1, TppSQLType::sqSQL2}) {
        for (const CriteriaCase& c : criteriaCases()) {
            std::unique_ptr<TdaSQL> sql = model(TdaJoinType::dajtInner);
            c.build(*this, *sql);
            sql->SetDatabaseType(TppDatabaseType::dtInterBase);
            sql->SetSQLType(sqlType);
            runs.push_back({c.what, sql->SQLText(), c.rows});
        }
        for (TdaJoinType join : {TdaJoinType::dajtInner, TdaJoinType::dajtLeftOuter}) {
            std::unique_ptr<TdaSQL> sql = model(join);
            sql->SetDatabaseType(TppDatabaseType::dtInterBase);
            sql->SetSQLType(sqlType);
            runs.push_back({"join", sql->SQLText(),
                            join == TdaJoinType::dajtInner ? all.filter(QRegularExpression("\\|.+")) : all});
        }
    }
    std::vector<QStringList> texts;
    for (const Run& r : runs) texts.push_back(r.text);
    const std::vector<QStringList> found = runOnFirebird(texts);
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(runs[i].what + ":\n" + runs[i].text.join(u'\n').toStdString());
        EXPECT_EQ(found[i], runs[i].rows);
        // The same text is also run on the table files, so a difference shows whether the text or
        // one engine is at fault.
        EXPECT_EQ(run(runs[i].text), runs[i].rows);
    }
}

// A backslash in a LIKE value is the user's character: PostgreSQL, which reads a backslash in
// a pattern as its escape character, finds the same rows for the general dialect's text as the
// table layer finds for the local one.
TEST_F(SQLRun, a_backslash_in_a_like_value_finds_the_same_rows_on_postgresql) {
    {
        // The block ends the table's life before the server is started and before any query opens
        // the file. Released stays unset in both rows.
        db::Table packages;
        packages.SetDatabaseName(m_dir.path());
        packages.SetTableName("Packages.db");
        packages.Open();
        // The values are C:\Users\ann and C:Users. The second is the near miss: if the backslash
        // were dropped from the pattern, it would be found as well.
        for (auto [name, maintainer] : {std::pair{"cmd-tools", "C:\\Users\\ann"}, std::pair{"cmdx", "C:Users"}}) {
            packages.Append();
            packages.FieldByName("NodeID")->SetAsInteger(2);
            packages.FieldByName("Package")->SetAsString(name);
            packages.FieldByName("Maintainer")->SetAsString(maintainer);
            packages.FieldByName("InstalledSize")->SetAsInteger(10);
            packages.Post();
        }
    }
    // Has to come after the rows were appended, because it copies the table as it is now.
    if (const QString why = startPostgres(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    using CO = TdaCriteriaOperatorType;
    struct Case {
        CO op;
        const char* value;
        bool caseSensitive;
        QStringList rows;
    };
    // The first and last case are complements: of eight packages LIKE finds one and NOT LIKE the
    // other seven. The middle one starts with the user's own wildcard and compares without regard
    // to case, so ANN has to find ann.
    const Case cases[] = {
        {CO::dacoLike, "C:\\", true, {"Core utilities|cmd-tools"}},
        {CO::dacoLike, "%\\ANN", false, {"Core utilities|cmd-tools"}},
        {CO::dacoNotLike, "C:\\", true,
         {"Core utilities|cmdx", "Core utilities|coreutils", "Core utilities|python3-apt", "Libraries|libc6",
          "Libraries|libzip4", "Shells|bash", "Shells|dash"}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TdaSQL> sql = model(TdaJoinType::dajtInner);
        criterion(*sql, TdaCriteriaType::dacrField, "Maintainer", TppDataType::dtString, c.op, c.value, c.caseSensitive);
        sql->SetDatabaseType(TppDatabaseType::dtOther);
        sql->SetSQLType(TppSQLType::sqSQL2);
        const QStringList text = sql->SQLText();
        SCOPED_TRACE(text.join(u'\n').toStdString());
        QString output;
        ASSERT_TRUE(psql(text.join(u'\n') + u';', output)) << output.toStdString();
        // The output ends with a line break, which would otherwise count as an empty row.
        QStringList rows = output.split(u'\n', Qt::SkipEmptyParts);
        rows.sort();
        EXPECT_EQ(rows, c.rows);
        // The same model is switched to the local dialect, so both engines are asked for the same
        // criterion and only the text differs.
        sql->SetDatabaseType(TppDatabaseType::dtParadox);
        sql->SetSQLType(TppSQLType::sqBDELocal);
        EXPECT_EQ(run(sql->SQLText()), c.rows);
    }
    stopPostgres();
}

// The same query models through the engine's server aliases: a PostgreSQL cluster and a
// Firebird database file hold the same tables, each answers its dialect's text, and the rows
// are the rows the table layer finds for the local text.
TEST_F(SQLRun, query_models_find_the_same_rows_through_server_aliases) {
    // The table script is shared by both servers, so it keeps to SQL both understand, with dates
    // written as DATE literals.
    auto text = [](const QString& v) { return u'\'' + QString(v).replace(u'\'', QStringLiteral("''")) + u'\''; };
    QStringList tables = {
        QStringLiteral("CREATE TABLE \"Hierarchy.db\" (NodeID INTEGER NOT NULL, NodeName VARCHAR(60));"),
        QStringLiteral("CREATE TABLE \"Packages.db\" (NodeID INTEGER, Package VARCHAR(60), Maintainer VARCHAR(60), "
                       "InstalledSize INTEGER, Released DATE);")};
    for (int i = 0; i < 4; ++i)
        tables << QStringLiteral("INSERT INTO \"Hierarchy.db\" VALUES (%1, %2);").arg(i + 1).arg(text(kBranches[i]));
    for (const Package& p : kPackages)
        tables << QStringLiteral("INSERT INTO \"Packages.db\" VALUES (%1, %2, %3, %4, DATE '%5');")
                      .arg(p.nodeId)
                      .arg(text(p.name), text(p.maintainer))
                      .arg(p.installedSize)
                      .arg(p.released.toString(Qt::ISODate));
    testsupport::PgCluster pg;
    // Without PostgreSQL the test is skipped. Once it runs, a Firebird database that cannot be
    // created is a failure.
    if (const QString why = pg.Start(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    // template0 allows an encoding other than that of the cluster's default template, so UTF8
    // works whatever locale the cluster was made with.
    ASSERT_TRUE(pg.Psql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE records ENCODING 'UTF8' TEMPLATE template0;")));
    QString output;
    ASSERT_TRUE(pg.Psql(QStringLiteral("records"), tables.join(u'\n'), &output)) << output.toStdString();
    testsupport::FirebirdFile fb;
    const QString fbWhy = fb.Create(tables);
    ASSERT_TRUE(fbWhy.isEmpty()) << fbWhy.toStdString();

    // The default session outlives the test, so the aliases added here and the password prompt set
    // below must be taken back at the end.
    db::Session* session = db::Sessions::DefaultSession();
    session->AddServerAlias(pg.Alias(QStringLiteral("Packages on PostgreSQL"), QStringLiteral("records")));
    session->AddServerAlias(fb.Alias(QStringLiteral("Packages on Firebird")));
    // Answers the password question by driver, so that opening a query never waits for a user.
    db::SetPasswordPrompt([](const db::ServerAlias& a) {
        return std::optional<QString>(a.DriverName == QLatin1String("POSTGRESQL") ? testsupport::PgCluster::Password()
                                                                                  : QStringLiteral("masterkey"));
    });
    struct Server {
        const char* alias;
        TppDatabaseType type;
    };
    // PostgreSQL gets the general dialect, dtOther, and Firebird the InterBase one.
    const Server servers[] = {{"Packages on PostgreSQL", TppDatabaseType::dtOther},
                              {"Packages on Firebird", TppDatabaseType::dtInterBase}};
    const QStringList all = {"Core utilities|coreutils", "Core utilities|python3-apt", "Empty branch|",
                             "Libraries|libc6", "Libraries|libzip4", "Shells|bash", "Shells|dash"};
    // Does for an alias what run does for the table files: same two columns, same form, same
    // sorting. Each call uses a query of its own, so nothing carries over from one case to the
    // next.
    auto rowsThrough = [](const QString& alias, const QStringList& sqlText) {
        db::sql::Query q;
        q.SetDatabaseName(alias);
        q.SetSQL(sqlText);
        q.Open();
        QStringList rows;
        for (q.First(); !q.Eof(); q.Next()) rows << q.Fields(0)->AsString() + u'|' + q.Fields(1)->AsString();
        rows.sort();
        return rows;
    };
    for (const Server& server : servers) {
        for (TppSQLType sqlType : {TppSQLType::sqSQL1, TppSQLType::sqSQL2}) {
            for (const CriteriaCase& c : criteriaCases()) {
                std::unique_ptr<TdaSQL> sql = model(TdaJoinType::dajtInner);
                c.build(*this, *sql);
                sql->SetDatabaseType(server.type);
                sql->SetSQLType(sqlType);
                SCOPED_TRACE(QStringLiteral("%1, %2:\n%3").arg(QLatin1String(server.alias), c.what, sql->SQLText().join(u'\n')).toStdString());
                EXPECT_EQ(rowsThrough(QLatin1String(server.alias), sql->SQLText()), c.rows);
            }
            // Joins are run without criteria, so the branch that has no packages can appear for
            // the left outer join.
            for (TdaJoinType join : {TdaJoinType::dajtInner, TdaJoinType::dajtLeftOuter}) {
                std::unique_ptr<TdaSQL> sql = model(join);
                sql->SetDatabaseType(server.type);
                sql->SetSQLType(sqlType);
                SCOPED_TRACE(QStringLiteral("%1:\n%2").arg(QLatin1String(server.alias), sql->SQLText().join(u'\n')).toStdString());
                EXPECT_EQ(rowsThrough(QLatin1String(server.alias), sql->SQLText()),
                          join == TdaJoinType::dajtInner ? all.filter(QRegularExpression("\\|.+")) : all);
            }
        }
    }
    // The prompt and both aliases are withdrawn while pg and fb still exist, so the session never
    // holds an alias to a server that is gone. Forget is called before the alias is deleted.
    db::SetPasswordPrompt({});
    for (const char* alias : {"Packages on PostgreSQL", "Packages on Firebird"}) {
        db::server::Forget(QLatin1String(alias));
        session->DeleteAlias(QLatin1String(alias));
    }
}

}  // namespace

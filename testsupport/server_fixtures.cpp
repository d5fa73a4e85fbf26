/*
 * Builds throwaway databases for tests by running the installed command-line programs of
 * PostgreSQL and Firebird in temporary folders. For PostgreSQL, Start finds the programs, prepares
 * the folder, runs initdb and picks a port, and Restart then launches the server; Stop, Psql and
 * Alias rely on the paths and the port Start has stored. For Firebird, the constructor only
 * settles paths and engine variables, and Create makes the file with a script. Start and Create
 * answer an empty string on success and a reason otherwise, so a test can skip itself.
 */
#include "testsupport/server_fixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

/// A port of the loopback address nobody listens on now.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname then reads back.
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    // Still 0 when bind or getsockname failed.
    return port;
}

// Tries the version folders in reverse name order, so with initdb in both 14 and 16 the answer is
// the bin folder of 16. A folder without initdb (client programs alone) is passed over. Failing
// all of them, the folder of an initdb on the PATH is taken, and an empty string means there is
// none.
QString PostgresBin() {
    const QDir lib(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (auto it = versions.rbegin(); it != versions.rend(); ++it) {
        const QString bin = lib.filePath(*it + QStringLiteral("/bin"));
        if (QFile::exists(bin + QStringLiteral("/initdb"))) return bin;
    }
    const QString initdb = QStandardPaths::findExecutable(QStringLiteral("initdb"));
    return initdb.isEmpty() ? QString() : QFileInfo(initdb).path();
}

}  // namespace

PgCluster::PgCluster() = default;

PgCluster::~PgCluster() { Stop(); }

QString PgCluster::run(const QString& aProgram, const QStringList& aArgs, bool& aOk, const QString& aInput) const {
    QProcess p;
    QStringList args = aArgs;
    QString program = aProgram;
    // Each prepend goes to the front, so the words are added last to first; the result reads
    // "runuser -u postgres -- program args". The "--" keeps runuser from taking the program's own
    // options as its own.
    if (m_asPostgres) {
        args.prepend(program);
        args.prepend(QStringLiteral("--"));
        args.prepend(QStringLiteral("postgres"));
        args.prepend(QStringLiteral("-u"));
        program = QStringLiteral("runuser");
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // psql reads the password from here instead of prompting for it.
    env.insert(QStringLiteral("PGPASSWORD"), Password());
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    // The cluster's folder is one the postgres user can enter, which need not hold for the folder
    // the test was started in.
    p.setWorkingDirectory(m_root.path());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!aInput.isEmpty()) p.write(aInput.toUtf8());
    // Ends the program's input once aInput is written; psql reads its SQL from there and would
    // otherwise wait for more until the timeout.
    p.closeWriteChannel();
    // False when the program could not start, ran longer than 120 seconds, crashed or gave a
    // non-zero exit code.
    aOk = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return QString::fromUtf8(p.readAll());
}

QString PgCluster::Start() {
    m_bin = PostgresBin();
    if (m_bin.isEmpty()) return QStringLiteral("PostgreSQL's programs are not installed (postgresql)");
    if (!m_root.isValid()) return QStringLiteral("no temporary folder");
    // initdb and the server refuse to run as root, so under root every program is run as postgres
    // instead.
    m_asPostgres = ::geteuid() == 0;
    if (m_asPostgres) {
        const passwd* pw = ::getpwnam("postgres");
        if (!pw) return QStringLiteral("running as root and there is no postgres user to run the server as");
        // The temporary folder is open to its owner alone, so it must change hands before initdb
        // can create anything in it.
        if (::chown(QFile::encodeName(m_root.path()).constData(), pw->pw_uid, pw->pw_gid) != 0)
            return QStringLiteral("cannot hand the cluster's folder to the postgres user");
    }
    m_data = m_root.filePath(QStringLiteral("data"));
    const QString pwfile = m_root.filePath(QStringLiteral("pw"));
    {
        // The block closes the file, so the password is on disk before initdb reads it.
        QFile f(pwfile);
        if (!f.open(QIODevice::WriteOnly)) return QStringLiteral("cannot write the password file");
        f.write(Password().toUtf8() + '\n');
    }
    // Created by root after the folder was handed over, so the file needs a chown of its own.
    if (m_asPostgres) {
        const passwd* pw = ::getpwnam("postgres");
        if (::chown(QFile::encodeName(pwfile).constData(), pw->pw_uid, pw->pw_gid) != 0)
            return QStringLiteral("cannot hand the password file to the postgres user");
    }
    bool ok = false;
    QString out = run(m_bin + QStringLiteral("/initdb"),
                      {QStringLiteral("-D"), m_data, QStringLiteral("-U"), User(), QStringLiteral("--pwfile=") + pwfile,
                       QStringLiteral("--auth=scram-sha-256"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                       QStringLiteral("--locale=C"), QStringLiteral("--no-sync")},
                      ok);
    // Only initdb needs the file, so it goes whether or not initdb succeeded.
    QFile::remove(pwfile);
    if (!ok) return QStringLiteral("initdb failed: ") + out.trimmed();
    m_port = FreePort();
    // Also the first start: it needs m_bin, m_data and m_port, all set by now.
    if (!Restart()) return QStringLiteral("the server did not start on port %1").arg(m_port);
    return {};
}

bool PgCluster::Restart() {
    bool ok = false;
    // Waits up to 60 seconds until the server accepts connections. The port stays the one Start
    // picked, so aliases made earlier still fit after a Stop. The Unix socket goes into the
    // cluster's own folder, where the server may write, and fsync is off because the data need not
    // outlive the test.
    run(m_bin + QStringLiteral("/pg_ctl"),
        {QStringLiteral("-D"), m_data, QStringLiteral("-l"), m_root.filePath(QStringLiteral("server.log")),
         QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-o"),
         QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off").arg(m_port).arg(m_root.path()),
         QStringLiteral("start")},
        ok);
    m_running = ok;
    return ok;
}

// Does nothing unless the server was started, so the destructor may follow an explicit Stop or a
// failed Start. It waits for the shutdown, so the server has let go of its files before m_root
// removes them.
void PgCluster::Stop() {
    if (!m_running) return;
    bool ok = false;
    run(m_bin + QStringLiteral("/pg_ctl"),
        {QStringLiteral("-D"), m_data, QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")},
        ok);
    m_running = false;
}

bool PgCluster::Psql(const QString& aDatabase, const QString& aSql, QString* aOutput) const {
    bool ok = false;
    // ON_ERROR_STOP makes psql quit at the first failing statement with a non-zero code; without
    // it a script read from standard input would go on and still exit with 0. -X keeps a user's
    // psqlrc from changing the result.
    const QString out = run(m_bin + QStringLiteral("/psql"),
                            {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                             QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(m_port),
                             QStringLiteral("-U"), User(), QStringLiteral("-d"), aDatabase},
                            ok, aSql);
    if (aOutput) *aOutput = out;
    return ok;
}

// Sets no password; a caller that logs in takes it from Password().
db::ServerAlias PgCluster::Alias(const QString& aName, const QString& aDatabase) const {
    db::ServerAlias a;
    a.Name = aName;
    a.DriverName = QStringLiteral("POSTGRESQL");
    a.Host = QStringLiteral("127.0.0.1");
    a.Port = m_port;
    a.Database = aDatabase;
    a.User = User();
    return a;
}

FirebirdFile::FirebirdFile() {
    // The embedded engine keeps its lock files where these say, never in the machine's
    // folders; it reads them once per process, so the folder lives as long as the process.
    static QTemporaryDir engineFolder;
    // Initialised by the first FirebirdFile alone; later ones share the same engine folder.
    static const bool set = [] {
        QDir(engineFolder.path()).mkpath(QStringLiteral("lock"));
        qputenv("FIREBIRD_LOCK", QFile::encodeName(engineFolder.filePath(QStringLiteral("lock"))));
        qputenv("FIREBIRD_TMP", QFile::encodeName(engineFolder.path()));
        return true;
    }();
    (void)set;
    // Only the path is fixed here; the file appears with Create.
    m_path = m_root.filePath(QStringLiteral("records.fdb"));
}

QString FirebirdFile::Create(const QStringList& aStatements) {
    const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    if (isql.isEmpty()) return QStringLiteral("isql-fb is not installed (firebird3.0-utils)");
    QStringList script = {
        QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA' DEFAULT CHARACTER SET UTF8;").arg(m_path)};
    script += aStatements;
    script << QStringLiteral("COMMIT;");
    const QString file = m_root.filePath(QStringLiteral("create.sql"));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return QStringLiteral("cannot write the script");
    f.write(script.join(u'\n').toUtf8() + '\n');
    // Flushes the script before isql-fb opens it by name.
    f.close();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(isql, {QStringLiteral("-q"), QStringLiteral("-bail"), QStringLiteral("-ch"), QStringLiteral("UTF8"),
                   QStringLiteral("-i"), file});
    if (!p.waitForFinished(120000)) return QStringLiteral("isql-fb did not finish");
    const QString out = QString::fromUtf8(p.readAll());
    // Success needs all three: a zero exit code, no "Statement failed" in the output, and the
    // database file in place.
    if (p.exitCode() != 0 || out.contains(QStringLiteral("Statement failed")) || !QFile::exists(m_path))
        return QStringLiteral("the embedded engine cannot create a database here: ") + out.trimmed();
    return {};
}

db::ServerAlias FirebirdFile::Alias(const QString& aName) const {
    db::ServerAlias a;
    a.Name = aName;
    a.DriverName = QStringLiteral("INTRBASE");
    a.Database = m_path;
    a.User = QStringLiteral("SYSDBA");
    return a;
}

}  // namespace testsupport

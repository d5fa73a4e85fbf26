/*
 * Keeps one open Qt SQL connection per alias name and runs statements over it, turning the answers
 * into field definitions and rows. TableNames, Run and Fields all reach the server through open(),
 * which reuses, reopens or makes the connection; Run and Fields go by way of execute(), which also
 * retries once after a lost connection. The connection table and the password prompt are shared by
 * the whole process and have no lock, and Qt ties a connection to the thread that made it.
 * SetPasswordPrompt therefore has to come before the first use of an alias.
 */
#include "platform/db/server.h"

#include "platform/db/db_error.h"

#include <QHash>
#include <QMetaType>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <algorithm>

namespace db {

namespace {

PasswordPrompt& prompt() {
    static PasswordPrompt p;
    return p;
}

/// One open connection per alias name (any case), and the password it was opened with.
struct Connection {
    QString qtName;  ///< the connection's name in Qt's registry
    // The alias as it was when the connection was opened; open() compares it with the caller's to
    // notice an edit.
    ServerAlias alias;
    QString password;
};

QHash<QString, Connection>& connections() {
    static QHash<QString, Connection> c;
    return c;
}

// Folding the case makes "Sales" and "SALES" share one entry.
QString key(const QString& aliasName) { return aliasName.toCaseFolded(); }

[[noreturn]] void raiseServer(int code, const ServerAlias& alias, const QString& what, const QSqlError& error) {
    QString text = QStringLiteral("Alias \"%1\": %2").arg(alias.Name, what);
    const QString detail = error.text().trimmed();
    if (!detail.isEmpty()) text += QStringLiteral(": ") + detail;
    Raise(code, text);
}

void dropConnection(const QString& aliasName) {
    auto it = connections().find(key(aliasName));
    if (it == connections().end()) return;
    // Copied out first, because erase() invalidates the iterator and the name is still needed to
    // unregister the connection from Qt.
    const QString qtName = it->qtName;
    connections().erase(it);
    {
        // `false` keeps database() from opening a connection just to close it. The block ends the
        // handle's life before removeDatabase(), which warns while a handle is still in use.
        QSqlDatabase d = QSqlDatabase::database(qtName, false);
        if (d.isValid()) d.close();
    }
    QSqlDatabase::removeDatabase(qtName);
}

/// The open connection of an alias, made (and the password asked for) on first use; a
/// connection that was lost is opened again with the password of the run.
QSqlDatabase open(const ServerAlias& alias) {
    // Both driver checks come before the prompt, so nobody is asked for a password that could not
    // be used.
    const QString qtDriver = QtDriverFor(alias.DriverName);
    if (qtDriver.isEmpty())
        Raise(ErrorCode::kNotSupported,
              QStringLiteral("Alias \"%1\": the driver %2 has no counterpart here (Firebird and InterBase, PostgreSQL)")
                  .arg(alias.Name, alias.DriverName));
    if (!QSqlDatabase::isDriverAvailable(qtDriver))
        Raise(ErrorCode::kNotSupported,
              QStringLiteral("Alias \"%1\": Qt's SQL driver %2 is not installed").arg(alias.Name, qtDriver));

    auto it = connections().find(key(alias.Name));
    if (it != connections().end() && !(it->alias == alias)) {
        dropConnection(alias.Name);  // the alias was edited: start again, password included
        it = connections().end();
    }
    if (it != connections().end()) {
        // Fetched without opening, so that isOpen() tells the real state. The open() below reuses
        // the settings and password Qt holds for this connection, without a prompt; if it fails
        // the entry stays, and the next call tries again.
        QSqlDatabase d = QSqlDatabase::database(it->qtName, false);
        if (d.isOpen()) return d;
        if (d.open()) return d;
        const QSqlError error = d.lastError();
        raiseServer(ErrorCode::kServerError, alias, QStringLiteral("the connection to the server was lost"), error);
    }

    // Stays nullopt when no prompt is set, which ends like a cancelled log-in. An empty string is
    // an answer and goes on to the server.
    std::optional<QString> password;
    if (prompt()) password = prompt()(alias);
    if (!password) Raise(ErrorCode::kLoginFailed, QStringLiteral("Alias \"%1\": the log-in was cancelled").arg(alias.Name));

    // A fresh UUID keeps the name unique; addDatabase() would replace a connection already
    // registered under the same name.
    const QString qtName = QStringLiteral("dossara-server-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Declared outside the block because the handle must be gone before removeDatabase(), while
    // its error is still needed for the message.
    QSqlError error;
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(qtDriver, qtName);
        if (!alias.Host.isEmpty()) d.setHostName(alias.Host);
        if (alias.Port > 0) d.setPort(alias.Port);
        d.setDatabaseName(alias.Database);
        d.setUserName(alias.User);
        d.setPassword(*password);
        // Makes the client character set UTF-8. Connection options take effect only when set
        // before open().
        if (qtDriver == QLatin1String("QIBASE")) d.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
        if (d.open()) {
            // Stored only after a successful open, so a refused password is not remembered and the
            // next call asks again.
            connections().insert(key(alias.Name), Connection{qtName, alias, *password});
            return d;
        }
        error = d.lastError();
    }
    QSqlDatabase::removeDatabase(qtName);
    raiseServer(ErrorCode::kLoginFailed, alias, QStringLiteral("cannot connect to %1").arg(alias.Database), error);
}

/// The field a server's column becomes, by its Qt type; text without a known length is a memo.
FieldDef fieldOf(const QSqlField& f) {
    FieldDef def;
    def.Name = f.name();
    switch (f.metaType().id()) {
    case QMetaType::Bool:
        def.DataType = FieldType::ftBoolean;
        break;
    case QMetaType::Short:
    case QMetaType::UShort:
        def.DataType = FieldType::ftSmallint;
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
        def.DataType = FieldType::ftInteger;
        break;
    // 64-bit integers are declared ftFloat together with the real types. This concerns the
    // definition only; Run passes on the value as Qt delivers it.
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        def.DataType = FieldType::ftFloat;
        break;
    case QMetaType::QDate:
        def.DataType = FieldType::ftDate;
        break;
    case QMetaType::QTime:
        def.DataType = FieldType::ftTime;
        break;
    case QMetaType::QDateTime:
        def.DataType = FieldType::ftDateTime;
        break;
    case QMetaType::QByteArray:
        def.DataType = FieldType::ftBlob;
        break;
    // Takes text and every type not listed above. A length of 40 gives ftString with Size 40; 255
    // still fits, while 256, 0 or -1 (unknown) gives a memo.
    default:
        if (f.length() > 0 && f.length() <= 255) {
            def.DataType = FieldType::ftString;
            def.Size = int(f.length());
        } else {
            def.DataType = FieldType::ftMemo;
        }
        break;
    }
    return def;
}

// Returns a query that has been executed but stands before its first row. As a lost connection
// leads to a second attempt, the same SQL can be sent twice, which suits statements that only
// read.
QSqlQuery execute(const ServerAlias& alias, const QString& sql) {
    QSqlDatabase d = open(alias);
    QSqlQuery q(d);
    // Has to be set before exec(); it lets the driver avoid caching rows already passed, and
    // callers may then only step forward.
    q.setForwardOnly(true);
    if (q.exec(sql)) return q;
    const QSqlError error = q.lastError();
    // A connection lost meanwhile: one new attempt on a fresh connection, then the error.
    if (!d.isOpen() || error.type() == QSqlError::ConnectionError) {
        // Read before dropConnection(), which erases the entry holding it.
        const QString password = connections().value(key(alias.Name)).password;
        dropConnection(alias.Name);
        const PasswordPrompt saved = prompt();
        prompt() = [password](const ServerAlias&) { return std::optional<QString>(password); };
        struct Restore {
            PasswordPrompt saved;
            ~Restore() { prompt() = saved; }
        } restore{saved};
        QSqlDatabase again;
        try {
            again = open(alias);
        } catch (const EDBEngineError&) {
            // Reports the error of the first attempt, so a failed reconnect appears as a lost
            // connection (kServerError) and not as a failed log-in.
            raiseServer(ErrorCode::kServerError, alias, QStringLiteral("the connection to the server was lost"), error);
        }
        QSqlQuery retry(again);
        retry.setForwardOnly(true);
        if (retry.exec(sql)) return retry;
        raiseServer(ErrorCode::kServerError, alias, QStringLiteral("the query failed"), retry.lastError());
    }
    raiseServer(ErrorCode::kServerError, alias, QStringLiteral("the query failed"), error);
}

}  // namespace

QString QtDriverFor(const QString& aDriverName) {
    // Upper case makes the match ignore case. The Firebird and InterBase names and POSTGRES may
    // stand anywhere in the name, but PGSQL must be the whole of it.
    const QString name = aDriverName.toUpper();
    if (name.contains(QLatin1String("INTRBASE")) || name.contains(QLatin1String("INTERBASE"))
        || name.contains(QLatin1String("FIREBIRD")))
        return QStringLiteral("QIBASE");
    if (name.contains(QLatin1String("POSTGRES")) || name == QLatin1String("PGSQL")) return QStringLiteral("QPSQL");
    return {};
}

bool IsServerDriver(const QString& aDriverName) { return !QtDriverFor(aDriverName).isEmpty(); }

QStringList ServerDriverNames() { return {QStringLiteral("INTRBASE"), QStringLiteral("POSTGRESQL")}; }

void SetPasswordPrompt(PasswordPrompt aPrompt) { prompt() = std::move(aPrompt); }

namespace server {

QStringList TableNames(const ServerAlias& aAlias) {
    QSqlDatabase d = open(aAlias);
    QStringList names = d.tables(QSql::Tables) + d.tables(QSql::Views);
    // An empty list alone is a valid answer from a database without tables; it is a failure only
    // when the driver also reports an error.
    if (names.isEmpty() && d.lastError().isValid())
        raiseServer(ErrorCode::kServerError, aAlias, QStringLiteral("cannot list the tables"), d.lastError());
    names.removeDuplicates();
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        // Names differing only in case are ordered by code unit, "Orders" before "orders", which
        // keeps the result the same from call to call.
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

Answer Run(const ServerAlias& aAlias, const QString& aSql) {
    QSqlQuery q = execute(aAlias, aSql);
    Answer answer;
    // Taken before any row is read, so a result without rows still has its Fields. Cell c of each
    // row belongs to Fields[c].
    const QSqlRecord record = q.record();
    for (int c = 0; c < record.count(); ++c) answer.Fields.push_back(fieldOf(record.field(c)));
    while (q.next()) {
        std::vector<QVariant> row;
        row.reserve(size_t(record.count()));
        // Qt may answer SQL NULL with a null value that still carries a type; a plain QVariant()
        // makes every null look the same.
        for (int c = 0; c < record.count(); ++c) row.push_back(q.isNull(c) ? QVariant() : q.value(c));
        answer.Rows.push_back(std::move(row));
    }
    // next() returns false both at the end and on a failure, and only the error tells them apart.
    // Raising drops the rows read so far.
    if (q.lastError().isValid())
        raiseServer(ErrorCode::kServerError, aAlias, QStringLiteral("reading the rows failed"), q.lastError());
    return answer;
}

std::vector<FieldDef> Fields(const ServerAlias& aAlias, const QString& aSql) {
    // The statement is still executed, since the columns come from the query's record; only
    // fetching the rows is left out.
    QSqlQuery q = execute(aAlias, aSql);
    std::vector<FieldDef> fields;
    const QSqlRecord record = q.record();
    for (int c = 0; c < record.count(); ++c) fields.push_back(fieldOf(record.field(c)));
    return fields;
}

// Does nothing for an alias without a connection. The next use of the alias asks for the password
// again.
void Forget(const QString& aAliasName) { dropConnection(aAliasName); }

}  // namespace server

}  // namespace db

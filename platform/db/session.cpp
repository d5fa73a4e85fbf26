/*
 * Resolves database names, within a session, to a folder of table files or to a server alias, and
 * keeps the registry through which sessions are found by name. GetTableNames shows the whole path:
 * it asks ServerAliasFor first and lists the server's tables if that answers, otherwise it lists
 * the folder DatabaseFolder gives. Aliases belong to their session, while connected databases come
 * from one list shared by all sessions and are filtered by session name. Names are compared
 * without regard to case throughout.
 */
#include "platform/db/session.h"

#include "platform/db/database.h"
#include "platform/db/db_error.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace db {

namespace {

// The pointers turn null when a session is deleted, but their entries stay until the next
// AddSession or RemoveSession, so each reader tests them first.
QList<QPointer<Session>>& registered() {
    static QList<QPointer<Session>> list;
    return list;
}

bool isDefaultName(const QString& aName) {
    return aName.isEmpty() || aName.compare(QLatin1String(Session::kDefaultName), Qt::CaseInsensitive) == 0;
}

}  // namespace

Session::Session(const QString& aSessionName, QObject* aParent) : QObject(aParent), m_sessionName(aSessionName) {}

Session::~Session() = default;

// The pointer leads into m_aliases and is good only until that list changes.
const Session::Alias* Session::findAlias(const QString& aName) const {
    for (const Alias& a : m_aliases)
        if (a.name.compare(aName, Qt::CaseInsensitive) == 0) return &a;
    return nullptr;
}

void Session::AddAlias(const QString& aName, const QString& aDriverName, const QString& aPath) {
    for (Alias& a : m_aliases) {
        if (a.name.compare(aName, Qt::CaseInsensitive) == 0) {
            // Replacing in place keeps the alias's position in the list. The nullopt clears an
            // earlier server part, so a server alias added again this way becomes a folder alias.
            a = {aName, aDriverName, aPath, std::nullopt};
            return;
        }
    }
    m_aliases.append({aName, aDriverName, aPath, std::nullopt});
}

void Session::AddServerAlias(const ServerAlias& aAlias) {
    // Must run first, because AddAlias resets the server part that the loop then fills in. The
    // path of a server alias is its Database value.
    AddAlias(aAlias.Name, aAlias.DriverName, aAlias.Database);
    for (Alias& a : m_aliases)
        if (a.name.compare(aAlias.Name, Qt::CaseInsensitive) == 0) a.server = aAlias;
}

std::optional<ServerAlias> Session::ServerAliasFor(const QString& aDatabaseName) const {
    // An alias of that name wins over a connected database. Failing that, a database "Work"
    // connected through the server alias "Main" is answered with the alias "Main".
    if (const Alias* a = findAlias(aDatabaseName); a && a->server) return a->server;
    if (Database* d = FindDatabase(aDatabaseName); d && !d->AliasName().isEmpty())
        if (const Alias* a = findAlias(d->AliasName()); a && a->server) return a->server;
    return std::nullopt;
}

std::vector<ServerAlias> Session::ServerAliases() const {
    std::vector<ServerAlias> list;
    for (const Alias& a : m_aliases)
        if (a.server) list.push_back(*a.server);
    return list;
}

void Session::AddStandardAlias(const QString& aName, const QString& aPath) {
    AddAlias(aName, QLatin1String(kStandardDriver), aPath);
}

void Session::DeleteAlias(const QString& aName) {
    // An unknown name changes nothing. An open server connection is left alone; server::Forget is
    // what drops it.
    m_aliases.removeIf([&](const Alias& a) { return a.name.compare(aName, Qt::CaseInsensitive) == 0; });
}

QStringList Session::GetAliasNames() const {
    QStringList names;
    for (const Alias& a : m_aliases) names << a.name;
    return names;
}

bool Session::IsAlias(const QString& aName) const { return findAlias(aName) != nullptr; }

QString Session::GetAliasDriverName(const QString& aName) const {
    const Alias* a = findAlias(aName);
    if (!a) Raise(ErrorCode::kUnknownAlias, QStringLiteral("Alias: %1").arg(aName));
    return a->driverName;
}

QString Session::GetAliasPath(const QString& aName) const {
    const Alias* a = findAlias(aName);
    if (!a) Raise(ErrorCode::kUnknownAlias, QStringLiteral("Alias: %1").arg(aName));
    return a->path;
}

Database* Session::FindDatabase(const QString& aDatabaseName) const {
    // The default session takes databases whose session name is empty or "Default"; another
    // session takes only those carrying its own name.
    const bool isDefault = isDefaultName(m_sessionName);
    for (Database* d : Database::ConnectedDatabases()) {
        const bool mine = isDefault ? isDefaultName(d->SessionName())
                                    : d->SessionName().compare(m_sessionName, Qt::CaseInsensitive) == 0;
        if (mine && d->DatabaseName().compare(aDatabaseName, Qt::CaseInsensitive) == 0) return d;
    }
    return nullptr;
}

QString Session::DatabaseFolder(const QString& aDatabaseName) const {
    // Here a connected database comes before an alias of the same name. The last resort returns
    // the name unchecked, as a path, so callers test whether it is a folder.
    if (Database* d = FindDatabase(aDatabaseName)) return d->Directory();
    if (const Alias* a = findAlias(aDatabaseName)) return a->path;
    return aDatabaseName;
}

QStringList Session::GetTableNames(const QString& aDatabaseName, const QString& aPattern, bool aExtensions,
                                   bool aSystemTables) const {
    Q_UNUSED(aSystemTables);
    const QString pattern = aPattern.isEmpty() ? QStringLiteral("*") : aPattern;
    // "*.*" matches names without an extension too, as file patterns do.
    const QString wildcard = pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern;
    // The expression is anchored at both ends: "a*.db" matches "A1.db" but not "xa1.db".
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(wildcard),
                                QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    if (const std::optional<ServerAlias> server = ServerAliasFor(aDatabaseName)) {
        // Server names are matched and returned whole; aExtensions has no effect on them.
        for (const QString& table : server::TableNames(*server))
            if (re.match(table).hasMatch()) names << table;
        return names;
    }
    const QString folder = DatabaseFolder(aDatabaseName);
    // A name that leads to no folder gives an empty list, not an error.
    if (!QFileInfo(folder).isDir()) return names;
    for (const QString& file : TableNamesInFolder(folder)) {
        if (!re.match(file).hasMatch()) continue;
        // The pattern has already been matched against the full file name. completeBaseName() cuts
        // only the last extension: "a.b.db" becomes "a.b".
        names << (aExtensions ? file : QFileInfo(file).completeBaseName());
    }
    return names;
}

Session* Sessions::DefaultSession() {
    // Never deleted, so it is still there while other static objects are destroyed at exit.
    static Session* session = new Session(QLatin1String(Session::kDefaultName));
    return session;
}

Session* Sessions::FindSession(const QString& aSessionName) {
    if (isDefaultName(aSessionName)) return DefaultSession();
    for (const QPointer<Session>& s : registered())
        if (s && s->SessionName().compare(aSessionName, Qt::CaseInsensitive) == 0) return s;
    return nullptr;
}

void Sessions::AddSession(Session* aSession) {
    // The default session is not put in the list, since FindSession and GetSessionNames supply it
    // themselves.
    if (!aSession || aSession == DefaultSession()) return;
    auto& list = registered();
    // Clears out deleted sessions along with any of the same name, so a name occurs once at most.
    // Adding a registered session again moves it to the end.
    list.removeIf([&](const QPointer<Session>& s) {
        return !s || s->SessionName().compare(aSession->SessionName(), Qt::CaseInsensitive) == 0;
    });
    list.append(aSession);
}

void Sessions::RemoveSession(Session* aSession) {
    registered().removeIf([&](const QPointer<Session>& s) { return !s || s == aSession; });
}

QStringList Sessions::GetSessionNames() {
    QStringList names = {QLatin1String(Session::kDefaultName)};
    for (const QPointer<Session>& s : registered())
        if (s) names << s->SessionName();
    return names;
}

}  // namespace db

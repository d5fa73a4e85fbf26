#pragma once

#include "platform/db/field_def.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

namespace db {

/// A server alias: a name standing for a database on a database server, reached through one
/// of Qt's SQL drivers. The alias's driver name decides the kind of server, as the engine's
/// driver names do: "INTRBASE", "INTERBASE" or "FIREBIRD" reach a Firebird or InterBase
/// server (or, without a host, a database file through the embedded engine), "POSTGRESQL"
/// a PostgreSQL server. The password is never part of an alias: it is asked for when the
/// alias is first opened in a run, kept in memory for the run, and never written anywhere.
struct ServerAlias {
    QString Name;
    QString DriverName;  ///< "INTRBASE", "POSTGRESQL", ...
    QString Host;        ///< empty: the local machine (Firebird: the embedded engine)
    int Port = 0;        ///< 0: the server's own default
    QString Database;    ///< the database's name on the server, or a Firebird database file
    QString User;

    bool operator==(const ServerAlias&) const = default;
};

/// The Qt SQL driver that serves an alias driver name ("QIBASE", "QPSQL"), or an empty
/// string when none here does.
QString QtDriverFor(const QString& aDriverName);
/// True when the driver name is one of a server (not a folder of table files).
bool IsServerDriver(const QString& aDriverName);
/// The driver names offered for new server aliases, in the order a dialog lists them.
QStringList ServerDriverNames();

/// Asked for the password of an alias when it is first opened in a run: the log-in dialog
/// of the programs, an answer of the tests. nullopt: the user cancelled.
using PasswordPrompt = std::function<std::optional<QString>(const ServerAlias& aAlias)>;
void SetPasswordPrompt(PasswordPrompt aPrompt);

/// The connections to servers, one per alias, made on first use. Every failure raises
/// EDBEngineError naming the alias: kLoginFailed (refused, or the log-in cancelled),
/// kServerError with the server's text (lost connection, a table dropped meanwhile, a
/// syntax error), kNotSupported (no driver for the alias's kind here).
namespace server {

/// The names of the server's tables and views, sorted, without system tables.
QStringList TableNames(const ServerAlias& aAlias);

/// Runs one SELECT on the server and answers its result fields (typed from the server's
/// column types) and rows (values as QVariant, null for SQL NULL).
struct Answer {
    std::vector<FieldDef> Fields;
    std::vector<std::vector<QVariant>> Rows;
};
Answer Run(const ServerAlias& aAlias, const QString& aSql);
/// The result fields of a SELECT, without reading its rows.
std::vector<FieldDef> Fields(const ServerAlias& aAlias, const QString& aSql);

/// Drops the connection and the password of an alias (after editing or removing it).
void Forget(const QString& aAliasName);

}  // namespace server

}  // namespace db

#pragma once

#include "platform/db/server.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

/// A PostgreSQL cluster of the test's own: made with initdb in a temporary folder (as the
/// postgres user when the test runs as root), started with pg_ctl on a free port of the
/// loopback address with password log-in, stopped and removed at the end. Never the
/// machine's own server.
class PgCluster {
public:
    PgCluster();
    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    /// Makes and starts the cluster; empty when it runs, else why not (for GTEST_SKIP).
    QString Start();
    /// Stops the server (fast shutdown: connections are cut), and starts it again.
    void Stop();
    bool Restart();

    int Port() const { return m_port; }
    static QString User() { return QStringLiteral("dossara"); }
    static QString Password() { return QStringLiteral("Parsimonious cartographer 7"); }

    /// Runs SQL through psql as the cluster's user on a database; false (and the output in
    /// aOutput) when psql reports an error.
    bool Psql(const QString& aDatabase, const QString& aSql, QString* aOutput = nullptr) const;
    /// An alias of the driver "POSTGRESQL" on a database of this cluster.
    db::ServerAlias Alias(const QString& aName, const QString& aDatabase) const;

private:
    QString run(const QString& aProgram, const QStringList& aArgs, bool& aOk, const QString& aInput = {}) const;

    QTemporaryDir m_root;
    QString m_bin;
    QString m_data;
    int m_port = 0;
    bool m_asPostgres = false;
    bool m_running = false;
};

/// A Firebird database file of the test's own, made through isql-fb and opened by the
/// embedded engine (no server process).
class FirebirdFile {
public:
    FirebirdFile();
    /// Creates the file and runs the statements in it (each ending with ";"); empty when it
    /// worked, else why not.
    QString Create(const QStringList& aStatements);
    QString Path() const { return m_path; }
    /// An alias of the driver "INTRBASE" on the file, without a host (the embedded engine).
    db::ServerAlias Alias(const QString& aName) const;

private:
    QTemporaryDir m_root;
    QString m_path;
};

}  // namespace testsupport

#pragma once

// Checks of database folders shared by the database tools' tests: a table read through
// the sqlite3 program, a folder copied, a fingerprint of every file in a folder, and another
// program holding a table of a folder open.

#include "platform/db/table.h"
#include "testsupport/child_process.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace servicestest {

/// What the sqlite3 program prints for the statement on the file (its errors too).
inline QString sqlite(const QString& file, const QString& sql) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {file, sql});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

/// Copies the files of a folder, and with `subFolders` its sub-folders too.
inline void copyFolder(const QString& from, const QString& to, bool subFolders = false) {
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::Files)) QFile::copy(from + "/" + name, to + "/" + name);
    if (subFolders)
        for (const QString& sub : QDir(from).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            copyFolder(from + "/" + sub, to + "/" + sub, true);
}

/// Name and content hash of every file of the folder.
inline QStringList fingerprint(const QString& folder) {
    QStringList out;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        QFile f(folder + "/" + name);
        f.open(QIODevice::ReadOnly);
        out << name + " " + QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex();
    }
    return out;
}

/// Another program (a child process) that has table `file` of `folder` open, as the
/// settings-table editor or a records manager has, until it is sent a byte; it has the table
/// open when this returns.
inline std::unique_ptr<testsupport::ChildProcess> holdTableOpen(const QString& folder, const QString& file) {
    auto other = std::make_unique<testsupport::ChildProcess>([folder, file](int in, int out) {
        db::Table t;
        t.SetDatabaseName(folder);
        t.SetTableName(file);
        t.Open();
        testsupport::ChildProcess::ChildSend(out, 'o');
        testsupport::ChildProcess::ChildReceive(in);
        return 0;
    });
    if (other->Receive() != 'o') return nullptr;
    return other;
}

}  // namespace servicestest

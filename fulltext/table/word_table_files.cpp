#include "fulltext/table/word_table_files.h"

#include "fulltext/errors.h"

#include "platform/base/file_lock.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/table.h"
#include "platform/db/table_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace fulltext {

namespace {

const QString kReady = QStringLiteral("ready");

/// Makes the folder's entries (a rename, a new file) durable.
void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void writeReadyMarker(const QString& buildFolder) {
    QFile marker(QDir(buildFolder).filePath(kReady));
    if (!marker.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw ETessick(msgTableCreationError);
    marker.write("1");
    marker.flush();
    ::fsync(marker.handle());
    marker.close();
    syncFolder(buildFolder);
}

/// Moves the built table of a build folder marked "ready" into `folder` and removes the build
/// folder. The old table (its journal removed first: the marker says its rows are given up)
/// is replaced in one rename under its whole-table lock, so a program opening the table
/// meanwhile finds the old one (held: refused as locked) or the new one, never none; a kill
/// at any step leaves the marker until the rename is done, and the next recovery goes on.
void install(const QString& folder, const QString& tableName, const QString& buildFolder) {
    const QString built = db::FindTableFile(buildFolder, tableName);
    if (built.isEmpty()) {  // installed meanwhile by another process
        QDir(buildFolder).removeRecursively();
        return;
    }
    const QString builtPath = QDir(buildFolder).filePath(built);
    const QString old = db::FindTableFile(folder, tableName);
    if (old.isEmpty()) {
        if (!db::RenameFileDurably(builtPath, QDir(folder).filePath(tableName))) throw ETessick(msgTableCreationError);
    } else {
        db::ReplaceTableFileDroppingJournal(folder, old, builtPath);
    }
    syncFolder(folder);
    QDir(buildFolder).removeRecursively();
}

/// Puts the built table in place with one rename over the old file (or into its empty
/// place): a crash leaves either table whole, so no "ready" marker is needed. False when the
/// old file has a journal beside it; then the marker route installs it.
bool replaceInOneStep(const QString& folder, const QString& tableName, const QString& buildFolder) {
    const QString built = db::FindTableFile(buildFolder, tableName);
    if (built.isEmpty()) return false;
    const QString builtPath = QDir(buildFolder).filePath(built);
    const QString old = db::FindTableFile(folder, tableName);
    if (old.isEmpty()) {
        if (!db::RenameFileDurably(builtPath, QDir(folder).filePath(tableName))) throw ETessick(msgTableCreationError);
    } else if (!db::ReplaceTableFile(folder, old, builtPath)) {
        return false;
    }
    syncFolder(folder);
    QDir(buildFolder).removeRecursively();
    return true;
}

/// True while another build (in this process or another) holds the new table open.
bool buildRunning(const QString& buildFolder, const QString& tableName) {
    const QString built = db::FindTableFile(buildFolder, tableName);
    if (built.isEmpty()) return false;
    db::Table probe;
    probe.SetDatabaseName(buildFolder);
    probe.SetTableName(built);
    probe.SetExclusive(true);
    try {
        probe.Open();
    } catch (const db::EDBEngineError& e) {
        return e.Code() == db::ErrorCode::kTableBusy || e.Code() == db::ErrorCode::kTableLocked;
    }
    probe.Close();
    return false;
}

}  // namespace

QString BuildFolder(const QString& folder, const QString& tableName) {
    return QDir(folder).filePath(QStringLiteral(".%1.build").arg(tableName));
}

namespace {

const QString kLockPrefix = QStringLiteral(".dossara-building-");
const QString kLockSuffix = QStringLiteral(".lock");

}  // namespace

WordTableBuildLock::WordTableBuildLock(const QString& folder, const QString& tableName)
    : m_path(QFile::encodeName(QDir(folder).filePath(kLockPrefix + tableName + kLockSuffix))) {
    m_fd = base::TakeLockFile(m_path.constData());
}

WordTableBuildLock::~WordTableBuildLock() { base::ReleaseLockFile(m_fd, m_path.constData()); }

void RemoveUnheldBuildLocks(const QString& folder) {
    const QDir dir(folder);
    for (const QString& name : dir.entryList({kLockPrefix + u'*' + kLockSuffix}, QDir::Files | QDir::Hidden | QDir::System))
        base::RemoveUnheldLockFile(QFile::encodeName(dir.filePath(name)).constData());
}

bool RecoverWordTable(const QString& folder, const QString& tableName) {
    const QString buildFolder = BuildFolder(folder, tableName);
    if (!QFileInfo(buildFolder).isDir()) return false;
    const WordTableBuildLock lock(folder, tableName);
    if (!lock.Held() || !QFileInfo(buildFolder).isDir()) return false;  // a build runs now, or ended meanwhile
    if (QFileInfo::exists(QDir(buildFolder).filePath(kReady))) {
        qCInfo(lcFulltext) << "Completing the interrupted installation of word table" << tableName;
        install(folder, tableName, buildFolder);
        return true;
    }
    if (buildRunning(buildFolder, tableName)) return false;
    qCInfo(lcFulltext) << "Discarding the interrupted build of word table" << tableName;
    QDir(buildFolder).removeRecursively();
    return true;
}

void InstallBuiltWordTable(const QString& folder, const QString& tableName, bool oldHeld) {
    const QString buildFolder = BuildFolder(folder, tableName);
    const QString old = db::FindTableFile(folder, tableName);
    if (oldHeld && !old.isEmpty()) {
        const QString built = db::FindTableFile(buildFolder, tableName);
        if (built.isEmpty()) throw ETessick(msgTableCreationError);
        // The journal goes with the old rows: from then on only the new table is whole, so a
        // kill before the rename must find it ready to be installed.
        if (db::TableJournalBeside(folder, old)) writeReadyMarker(buildFolder);
        db::ReplaceHeldTableFile(folder, old, QDir(buildFolder).filePath(built));
        syncFolder(folder);
        QDir(buildFolder).removeRecursively();
        return;
    }
    if (replaceInOneStep(folder, tableName, buildFolder)) return;
    writeReadyMarker(buildFolder);
    install(folder, tableName, buildFolder);
}

}  // namespace fulltext

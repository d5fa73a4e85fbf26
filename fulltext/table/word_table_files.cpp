#include "fulltext/table/word_table_files.h"

#include "fulltext/errors.h"

#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/table.h"
#include "platform/db/table_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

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

/// Moves the built table into `folder` (the old one deleted first) and removes the build folder.
void install(const QString& folder, const QString& tableName, const QString& buildFolder) {
    const QString built = db::FindTableFile(buildFolder, tableName);
    if (built.isEmpty()) {  // installed meanwhile by another process
        QDir(buildFolder).removeRecursively();
        return;
    }
    const QString old = db::FindTableFile(folder, tableName);
    if (!old.isEmpty()) db::DeleteTableFile(folder, old);
    const QString target = QDir(folder).filePath(old.isEmpty() ? tableName : old);
    if (!db::RenameFileDurably(QDir(buildFolder).filePath(built), target)) throw ETessick(msgTableCreationError);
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

const char* const kRunning = "running";

/// Whether another open file description (a build of this or another process) holds the
/// lock of the build folder's "running" entry.
bool runningHeld(const QString& buildFolder) {
    const int fd = ::open(QFile::encodeName(QDir(buildFolder).filePath(QLatin1String(kRunning))).constData(),
                          O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    const bool held = fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

/// True while another build (in this process or another) runs: it holds "running" or the
/// new table open.
bool buildRunning(const QString& buildFolder, const QString& tableName) {
    if (runningHeld(buildFolder)) return true;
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

BuildHold::BuildHold(const QString& buildFolder) {
    const int fd = ::open(QFile::encodeName(QDir(buildFolder).filePath(QLatin1String(kRunning))).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

BuildHold::~BuildHold() {
    if (m_fd >= 0) ::close(m_fd);  // the lock goes with the descriptor
}

QString BuildFolder(const QString& folder, const QString& tableName) {
    return QDir(folder).filePath(QStringLiteral(".%1.build").arg(tableName));
}

void RecoverWordTable(const QString& folder, const QString& tableName) {
    const QString buildFolder = BuildFolder(folder, tableName);
    if (!QFileInfo(buildFolder).isDir()) return;
    if (QFileInfo::exists(QDir(buildFolder).filePath(kReady))) {
        qCInfo(lcFulltext) << "Completing the interrupted installation of word table" << tableName;
        install(folder, tableName, buildFolder);
    } else if (!buildRunning(buildFolder, tableName)) {
        qCInfo(lcFulltext) << "Discarding the interrupted build of word table" << tableName;
        QDir(buildFolder).removeRecursively();
    }
}

void InstallBuiltWordTable(const QString& folder, const QString& tableName) {
    const QString buildFolder = BuildFolder(folder, tableName);
    if (replaceInOneStep(folder, tableName, buildFolder)) return;
    writeReadyMarker(buildFolder);
    install(folder, tableName, buildFolder);
}

}  // namespace fulltext

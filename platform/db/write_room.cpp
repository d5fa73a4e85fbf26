#include "platform/db/write_room.h"

#include "platform/db/internal/fault_injection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <memory>

namespace db {

namespace {

/// The platform's text of a failure: the engine's, with the system's reason when it gave one.
QString failureText(int rc, int systemError) {
    QString text = QString::fromUtf8(sqlite3_errstr(rc));
    if (systemError != 0) text += QStringLiteral(" (") + qt_error_string(systemError) + QLatin1Char(')');
    return text;
}

bool meansNoRoom(int rc, int systemError) {
    return rc == SQLITE_FULL || systemError == ENOSPC || systemError == EDQUOT;
}

}  // namespace

WriteRoomCheck CheckWriteRoom(const QString& folder) {
    sqlite3_vfs* vfs = sqlite3_vfs_find(internal::LayerVfsName());
    static std::atomic<int> serial{0};
    const QString name = QDir(folder).absoluteFilePath(
        QStringLiteral(".dossara-room-%1-%2").arg(QCoreApplication::applicationPid()).arg(++serial));
    // The file layer takes names ending in two NULs (room for parameters after the name).
    const QByteArray path = QFile::encodeName(name) + QByteArray(2, '\0');
    auto storage = std::make_unique<std::max_align_t[]>(size_t(vfs->szOsFile) / sizeof(std::max_align_t) + 1);
    auto* file = reinterpret_cast<sqlite3_file*>(storage.get());
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE | SQLITE_OPEN_DELETEONCLOSE |
                      SQLITE_OPEN_TEMP_JOURNAL;
    errno = 0;
    int rc = vfs->xOpen(vfs, path.constData(), file, flags, nullptr);
    int systemError = rc == SQLITE_OK ? 0 : errno;
    if (rc == SQLITE_OK) {
        // Bytes that no file system can store in less room than they take.
        QByteArray page(4096, '\0');
        sqlite3_randomness(int(page.size()), page.data());
        for (int at = 0; at < kWriteRoomBytes && rc == SQLITE_OK; at += int(page.size())) {
            errno = 0;
            rc = file->pMethods->xWrite(file, page.constData(), int(page.size()), at);
            if (rc != SQLITE_OK) systemError = errno;
        }
    }
    if (file->pMethods) file->pMethods->xClose(file);
    if (rc == SQLITE_OK) return {};
    return {meansNoRoom(rc, systemError) ? WriteRoom::Full : WriteRoom::Failing, failureText(rc, systemError)};
}

}  // namespace db

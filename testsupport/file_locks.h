#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

namespace testsupport {

/// Whether process `pid` holds a lock of `kind` ("READ" or "WRITE"; fcntl, POSIX or
/// open-file-description) on the file at `path` covering byte `offset`, as the system lists
/// it in /proc/locks. Reads no descriptor of the file itself: closing one would drop this
/// process's own locks on it.
/// SQLite's lock bytes of a database file: 1073741824 (pending), 1073741825 (reserved),
/// 1073741826 on (shared); a writer about to write the file's pages holds the shared bytes
/// with a write lock (exclusive).
/// The system writes /proc/locks a page per read, and the list may change between two of
/// them: a lock held throughout can be left out of one reading when other programs take
/// and let go of locks meanwhile (a machine running many tests at once). A lock listed in
/// any of a few readings is held; one missing from all of them is not.
inline bool HoldsLockOfKind(qint64 pid, const QString& path, qint64 offset, const char* kind) {
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    // "1: POSIX  ADVISORY  WRITE 1234 08:01:5678 1073741826 1073742335"
    const QString inode = QStringLiteral(":%1").arg(qulonglong(st.st_ino));
    for (int reading = 0; reading < 4; ++reading) {
        QFile locks(QStringLiteral("/proc/locks"));
        if (!locks.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
        for (const QByteArray& raw : locks.readAll().split('\n')) {
            const QList<QByteArray> f = raw.simplified().split(' ');
            if (f.size() < 8 || f[3] != kind || f[4].toLongLong() != pid || !QString::fromLatin1(f[5]).endsWith(inode))
                continue;
            const qint64 start = f[6].toLongLong();
            const bool toEnd = f[7] == "EOF";
            if (offset >= start && (toEnd || offset <= f[7].toLongLong())) return true;
        }
    }
    return false;
}

inline bool HoldsWriteLock(qint64 pid, const QString& path, qint64 offset) { return HoldsLockOfKind(pid, path, offset, "WRITE"); }

/// Whether process `pid` holds SQLite's shared lock of the database file at `path` (a read
/// lock on its shared bytes), as HoldsWriteLock reads the locks.
inline bool HoldsReadLock(qint64 pid, const QString& path) { return HoldsLockOfKind(pid, path, 1073741826, "READ"); }

}  // namespace testsupport

#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>

namespace testsupport {

/// Whether a handle of this process refers to the file of inode aInode on device aDevice
/// (a file without a name any more included): what a test or a benchmark checks to see that
/// a file it replaced has been let go.
inline bool HeldOpen(dev_t aDevice, ino_t aInode) {
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        struct stat st {};
        if (::stat(QFile::encodeName(fds.filePath(fd)).constData(), &st) == 0 && st.st_dev == aDevice && st.st_ino == aInode)
            return true;
    }
    return false;
}

/// Whether a mapping of this process (/proc/self/maps) is of the file of inode aInode on
/// device aDevice: a mapping keeps a file that has no name any more as a descriptor does.
inline bool HeldMapped(dev_t aDevice, ino_t aInode) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    // "7f0c2a1c4000-7f0c2a1c5000 r--s 00000000 fd:01 1234567   /tmp/x/Hierarchy.DB (deleted)"
    const QByteArray device = QByteArray::number(major(aDevice), 16).rightJustified(2, '0') + ':' +
                              QByteArray::number(minor(aDevice), 16).rightJustified(2, '0');
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 5 && f[3] == device && f[4].toULongLong() == quint64(aInode)) return true;
    }
    return false;
}

}  // namespace testsupport

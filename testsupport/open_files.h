#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/stat.h>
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

}  // namespace testsupport

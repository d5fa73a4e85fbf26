#include "platform/db/derived_file.h"

#include "platform/db/internal/table_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <unistd.h>

namespace db {

FileIdentity ReadFileIdentity(const QString& path) {
    FileIdentity id;
    const int fd = internal::LockDescriptor(path);
    if (fd < 0) return id;
    struct stat st {};
    unsigned char header[8] = {};
    if (::fstat(fd, &st) != 0 || ::pread(fd, header, sizeof header, 24) != ssize_t(sizeof header)) return id;
    // offset 24: the file change counter; 28: the page count (both big-endian)
    id.changes = (quint32(header[0]) << 24) | (quint32(header[1]) << 16) | (quint32(header[2]) << 8) | quint32(header[3]);
    id.file = quint64(st.st_ino);
    const qint64 values[] = {qint64(st.st_dev), qint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec),
                             qint64(st.st_mtim.tv_nsec)};
    id.stamp = QByteArray(reinterpret_cast<const char*>(values), sizeof values) +
               QByteArray(reinterpret_cast<const char*>(header), sizeof header);
    return id;
}

namespace {

/// The new file's name while it is written: "<file>.<process id>.new".
QString newFileName(const QString& path, qint64 pid) { return path + QStringLiteral(".%1.new").arg(pid); }

/// Removes the new files that processes no longer running left beside `path` (killed while
/// writing).
void removeLeftovers(const QString& path) {
    const QFileInfo info(path);
    const QString prefix = info.fileName() + u'.';
    for (const QString& name : info.dir().entryList({prefix + QStringLiteral("*.new")}, QDir::Files | QDir::Hidden)) {
        bool ok = false;
        const qint64 pid = name.mid(prefix.size(), name.size() - prefix.size() - 4).toLongLong(&ok);
        if (ok && pid > 0 && pid != ::getpid() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            QFile::remove(info.dir().filePath(name));
    }
}

}  // namespace

bool WriteWholeFile(const QString& path, const QByteArray& bytes) {
    removeLeftovers(path);
    const QString temp = newFileName(path, ::getpid());
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    // Not synced: what a crash of the machine leaves is told by the reader (a checksum), and
    // a kill of the program leaves the file whole once renamed.
    if (!written || ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temp);
        return false;
    }
    return true;
}

}  // namespace db

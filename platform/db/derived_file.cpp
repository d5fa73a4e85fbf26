#include "platform/db/derived_file.h"

#include "platform/db/internal/table_file.h"
#include "platform/db/read_snapshot.h"
#include "platform/db/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <unistd.h>

namespace db {

namespace {

/// The identity of the file open as `fd`; `file`, when given, reads the header from its
/// mapping of the first page.
FileIdentity identityOf(int fd, const internal::TableFile* file) {
    FileIdentity id;
    struct stat st {};
    unsigned char header[8] = {};
    if (::fstat(fd, &st) != 0) return id;
    if (!(file && file->HeaderBytes(24, header, sizeof header)) && ::pread(fd, header, sizeof header, 24) != ssize_t(sizeof header))
        return id;
    // offset 24: the file change counter; 28: the page count (both big-endian)
    id.changes = (quint32(header[0]) << 24) | (quint32(header[1]) << 16) | (quint32(header[2]) << 8) | quint32(header[3]);
    id.file = quint64(st.st_ino);
    const qint64 values[] = {qint64(st.st_dev), qint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec),
                             qint64(st.st_mtim.tv_nsec)};
    id.stamp = QByteArray(reinterpret_cast<const char*>(values), sizeof values) +
               QByteArray(reinterpret_cast<const char*>(header), sizeof header);
    return id;
}

}  // namespace

FileIdentity ReadFileIdentity(const QString& path) {
    const int fd = internal::LockDescriptor(path);
    return fd < 0 ? FileIdentity() : identityOf(fd, nullptr);
}

FileIdentity ReadFileIdentity(const Table& table) {
    const std::shared_ptr<internal::TableFile> file = ReadSnapshot::FileOf(table);
    if (!file || file->LockFd() < 0) return ReadFileIdentity(table.FilePath());
    // Not while this process writes the file: its commit moves the size and time, and the
    // counter may already show pages written ahead of it.
    if (file->IsInTransaction()) return identityOf(file->LockFd(), file.get());
    internal::TableFile::KeptIdentity& kept = file->keptIdentity;
    const quint32 changes = file->ExternalVersion();
    if (kept.local == file->LocalVersion() && kept.changes == changes && !kept.stamp.isEmpty()) {
        FileIdentity id;
        id.stamp = kept.stamp;
        id.changes = kept.changes;
        id.file = kept.file;
        return id;
    }
    const qint64 local = file->LocalVersion();
    FileIdentity id = identityOf(file->LockFd(), file.get());
    // kept only when read at the counter checked above (no commit in between)
    if (!id.IsNull() && id.changes == changes) kept = {id.stamp, id.file, id.changes, local};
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

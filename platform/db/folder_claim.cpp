#include "platform/db/folder_claim.h"

#include "platform/db/db_error.h"
#include "platform/db/internal/table_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <cerrno>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace db {

namespace {

/// The table files of `folder`: every regular file named "*.db" in any case, by name. Raises
/// kTooManyOpenFiles when the folder cannot be read for want of descriptors (its tables are
/// not known then); a folder that is missing holds none.
QStringList tableFiles(const QString& folder) {
    QStringList files;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        if (errno == EMFILE || errno == ENFILE)
            Raise(ErrorCode::kTooManyOpenFiles, QStringLiteral("Folder: %1 (this program may hold no more files open)").arg(folder));
        return files;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!name.endsWith(QStringLiteral(".db"), Qt::CaseInsensitive)) continue;
        const QString path = QDir(folder).absoluteFilePath(name);
        struct stat st = {};
        if (::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode)) files << path;
    }
    ::closedir(dir);
    files.sort();
    return files;
}

}  // namespace

void FolderClaim::Take(const QString& folder) {
    Release();
    const QStringList files = tableFiles(folder);
    // The claim first, then the question whether another program has a file open: an open
    // elsewhere takes its lock first and asks for the claim after it (TableFile::Open).
    for (const QString& path : files) {
        try {
            Hold(path);
        } catch (const EDBEngineError& e) {
            // A file no program can open is no table in use; one this program cannot open for
            // want of descriptors may be (kTooManyOpenFiles: nothing stays claimed).
            if (e.Code() == ErrorCode::kIoError) continue;
            Release();
            throw;
        }
    }
    for (const Held& held : m_held) {
        if (!internal::OpenElsewhere(held.fd)) continue;
        const QString path = held.path;
        Release();
        Raise(ErrorCode::kTableBusy, QStringLiteral("Table: %1 (open in another program)").arg(path));
    }
    m_folder = folder;
}

void FolderClaim::Hold(const QString& path) {
    const int fd = internal::LockDescriptor(path);
    if (fd < 0 && (errno == EMFILE || errno == ENFILE))
        Raise(ErrorCode::kTooManyOpenFiles,
              QStringLiteral("Table: %1 (this program may hold no more files open: %2 held by the claim)")
                  .arg(path)
                  .arg(m_held.size()));
    if (fd < 0) Raise(ErrorCode::kIoError, QStringLiteral("Table: %1").arg(path));
    if (std::any_of(m_held.begin(), m_held.end(), [fd](const Held& h) { return h.fd == fd; })) return;
    if (!internal::HoldFolderClaim(fd, true)) {
        // A file this program may only read (its descriptor takes no write lock) is still
        // asked whether another program has it open; it is not held.
        if (errno != EBADF) Raise(ErrorCode::kTableLocked, QStringLiteral("Table: %1 (claimed by another program)").arg(path));
        m_held.push_back({fd, path, false});
        return;
    }
    m_held.push_back({fd, path, true});
}

void FolderClaim::Release() noexcept {
    m_folder.clear();
    if (m_held.empty()) return;
    for (const Held& held : m_held)
        if (held.claimed) internal::HoldFolderClaim(held.fd, false);
    m_held.clear();
    // The files the operation removed or replaced have no name now: their descriptors go.
    internal::ForgetRemovedFiles();
}

bool FolderInUseElsewhere(const QString& folder) {
    try {
        FolderClaim probe;
        probe.Take(folder);
        return false;
    } catch (const EDBEngineError& e) {
        if (e.Code() == ErrorCode::kTooManyOpenFiles) throw;
        return true;
    }
}

long RaiseOpenFileLimit(long wanted) {
    struct rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return -1;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < rlim_t(wanted)) {
        const rlim_t raised = limit.rlim_max == RLIM_INFINITY ? rlim_t(wanted) : std::min(rlim_t(wanted), limit.rlim_max);
        if (raised > limit.rlim_cur) {
            struct rlimit want = limit;
            want.rlim_cur = raised;
            if (::setrlimit(RLIMIT_NOFILE, &want) == 0) limit.rlim_cur = raised;
        }
    }
    return limit.rlim_cur == RLIM_INFINITY ? wanted : long(limit.rlim_cur);
}

}  // namespace db

#include "platform/db/folder_claim.h"

#include "platform/db/db_error.h"
#include "platform/db/internal/table_file.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include <cerrno>

namespace db {

namespace {

/// The table files of `folder`: every regular file named "*.db" in any case.
QStringList tableFiles(const QString& folder) {
    QStringList files;
    const QDir dir(folder);
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (info.fileName().endsWith(QStringLiteral(".db"), Qt::CaseInsensitive)) files << info.absoluteFilePath();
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
            if (e.Code() == ErrorCode::kIoError) continue;  // a file no program can open is no table in use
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
    } catch (const EDBEngineError&) {
        return true;
    }
}

}  // namespace db

#include "services/database_copy.h"

#include "platform/db/copy_mark.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/table_utils.h"
#include "platform/db/folder_claim.h"
#include "platform/db/write_room.h"
#include "platform/ui/dialog_service.h"

#include "platform/base/assert.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace services {

namespace {

const QString kSidePrefix = QStringLiteral(".dossara-copy-");

bool isJournal(const QString& name) {
    const QString lower = name.toLower();
    return lower.endsWith(QStringLiteral("-journal")) || lower.endsWith(QStringLiteral("-wal")) ||
           lower.endsWith(QStringLiteral("-shm")) || lower.endsWith(QStringLiteral("-journal.held"));
}

TCopyOutcome failure(int code, const QString& text) { return {false, code, text}; }

/// What a claim's refusal `e` of `destination` means for a copy: kTooManyFiles when this
/// program may hold no more files open, else kInUse (another program has its database open).
TCopyOutcome claimRefused(const db::EDBEngineError& e, const QString& destination) {
    if (e.Code() == db::ErrorCode::kTooManyOpenFiles) return failure(CopyResult::kTooManyFiles, TooManyFilesToClaimText(destination));
    return failure(CopyResult::kInUse, DatabaseInUseText(destination));
}

/// Claims `destination` for a copy; kInUse when another program has its database open.
TCopyOutcome claimFolder(db::FolderClaim& claim, const QString& destination) {
    try {
        claim.Take(destination);
    } catch (const db::EDBEngineError& e) {
        return claimRefused(e, destination);
    }
    return {};
}

/// A write into `destination` failed: a full disk says so, whatever the step's own text.
TCopyOutcome writeFailure(const QString& destination, const QString& text, bool diskFull = false) {
    if (diskFull || db::CheckWriteRoom(destination).Room == db::WriteRoom::Full)
        return failure(CopyResult::kDiskFull, db::DiskFullText());
    return failure(CopyResult::kAccessDenied, text);
}

void tell(const TCopyProgress& progress, TCopyStep::StepStage stage, const QString& file = {}) {
    if (progress) progress({stage, file});
}

/// Waits until the file (or folder) is on the disk; false when it cannot.
bool syncPath(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

/// The files of the destination that belong to the database it held: table files, their
/// journals and the parts of table files a stopped copy left.
bool isDatabaseFile(const QString& folder, const QString& name) {
    if (name.startsWith(u'.')) return false;
    return isJournal(name) || name.contains(QStringLiteral(".part-")) || db::IsTableFile(QDir(folder).filePath(name));
}

}  // namespace

bool IsSameFolder(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a.trimmed()).canonicalFilePath();
    const QString cb = QFileInfo(b.trimmed()).canonicalFilePath();
    return !ca.isEmpty() && ca == cb;
}

namespace {

/// Whether the open folder `fd` is still the folder `path` names.
bool isFolderAt(int fd, const QString& path) {
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0 &&
           held.st_ino == named.st_ino && held.st_dev == named.st_dev;
}

/// Opens the folder and takes its lock without waiting: the descriptor, or -1 when another
/// program holds it or the folder is gone (or another is in its place). A file system that
/// keeps no locks on folders: the descriptor without the lock when `lockOptional`, else -1
/// (whether another program holds the folder is not known there).
int holdFolder(const QString& path, bool lockOptional) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    const bool noLocks = !locked && errno != EWOULDBLOCK && errno != EINTR;
    if ((!locked && !(noLocks && lockOptional)) || !isFolderAt(fd, path)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::function<std::shared_ptr<void>(const QString&)>& sideNote() {
    static std::function<std::shared_ptr<void>(const QString&)> note;
    return note;
}

/// Whether `name` is a side folder's name.
bool isSideName(const QString& name) { return name.startsWith(kSidePrefix) && name.size() > kSidePrefix.size(); }

/// Removes the side folder `path` when no running program holds it (while this one does).
/// `ended`: the program that made it has ended (its note says so), so a file system that
/// keeps no locks on folders does not keep it either.
void removeUnheld(const QString& path, bool ended) {
    const QFileInfo info(path);
    if (!isSideName(info.fileName()) || !info.isDir() || info.isSymLink()) return;
    const int fd = holdFolder(path, ended);
    if (fd < 0) return;
    QDir(path).removeRecursively();
    ::close(fd);
}

}  // namespace

CopySide::~CopySide() {
    if (m_path.isEmpty()) return;
    QDir(m_path).removeRecursively();
    if (m_fd >= 0) ::close(m_fd);
    m_note.reset();  // the note goes once the folder has gone
}

bool CopySide::Make(const QString& destination) {
    DOSSARA_ASSERT(m_path.isEmpty(), return false);
    // A folder made and then taken away by a program clearing side folders before this one
    // held it is made again under another name.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString path = QDir(destination).filePath(kSidePrefix + QUuid::createUuid().toString(QUuid::Id128));
        // Noted before the folder exists: a program killed at any point after leaves a note
        // that names it.
        std::shared_ptr<void> note = sideNote() ? sideNote()(path) : nullptr;
        if (!QDir().mkdir(path)) return false;
        const int fd = holdFolder(path, true);
        if (fd < 0) continue;
        m_path = path;
        m_fd = fd;
        m_note = std::move(note);
        return true;
    }
    return false;
}

void RemoveAbandonedCopies(const QString& folder) {
    for (const QString& name : QDir(folder).entryList({kSidePrefix + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        removeUnheld(QDir(folder).filePath(name), false);
}

void RemoveAbandonedCopy(const QString& side) { removeUnheld(side, true); }

void SetCopySideNote(std::function<std::shared_ptr<void>(const QString& side)> note) { sideNote() = std::move(note); }

TCopyOutcome PrepareDatabaseCopy(const QString& source, const QString& destination, CopySide& side,
                                 db::FolderClaim& claim, const TCopyProgress& progress) {
    if (!QFileInfo(source).isDir())
        return failure(CopyResult::kFileNotFound, QStringLiteral("The folder \"%1\" does not exist.").arg(source));
    if (IsSameFolder(source, destination))
        return failure(CopyResult::kSameFolder,
                       QStringLiteral("The folder \"%1\" is the database's own folder.").arg(destination));
    if (const TCopyOutcome claimed = claimFolder(claim, destination); !claimed.Success) return claimed;
    if (!QDir().mkpath(destination))
        return failure(CopyResult::kAccessDenied, QStringLiteral("The folder \"%1\" cannot be made.").arg(destination));
    // What an earlier copy that was stopped left behind (a copy under way keeps its own).
    RemoveAbandonedCopies(destination);
    if (!side.Make(destination))
        return writeFailure(destination, QStringLiteral("A folder cannot be made in \"%1\".").arg(destination));
    const QStringList files = QDir(source).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : files) {
        if (isJournal(name) || name == db::kIncompleteCopyMark) continue;
        tell(progress, TCopyStep::stCopying, name);
        const QString from = QDir(source).filePath(name);
        const QString to = QDir(side.Path()).filePath(name);
        if (db::IsTableFile(from)) {
            try {
                db::SnapshotTableFile(source, name, side.Path(), name);
            } catch (const db::EDBEngineError& e) {
                if (e.Code() == db::ErrorCode::kTableNotFound) return failure(CopyResult::kFileNotFound, e.Message());
                return writeFailure(destination, e.Message(), e.Code() == db::ErrorCode::kDiskFull);
            }
            continue;
        }
        // Through the table layer's durable copy, which tells a device without room from
        // another failure (a copy that failed removes its part, after which the folder may
        // seem to have room again).
        try {
            db::CopyFileDurably(from, to);
        } catch (const db::EDBEngineError& e) {
            if (e.Code() == db::ErrorCode::kTableNotFound) return failure(CopyResult::kFileNotFound, e.Message());
            return writeFailure(destination,
                                QStringLiteral("The file \"%1\" cannot be copied to \"%2\".").arg(from, QDir(destination).filePath(name)),
                                e.Code() == db::ErrorCode::kDiskFull);
        }
    }
    return {};
}

TCopyOutcome InstallDatabaseCopy(const QString& side, const QString& destination, db::FolderClaim& claim,
                                 const TCopyProgress& progress) {
    if (claim.Folder().isEmpty())
        if (const TCopyOutcome claimed = claimFolder(claim, destination); !claimed.Success) return claimed;
    const QString mark = QDir(destination).filePath(db::kIncompleteCopyMark);
    {
        // Nothing of the destination has changed yet: a mark that cannot be written whole
        // goes again, so the folder is left as it was.
        QFile f(mark);
        const bool existed = f.exists();
        const QByteArray text = "A database copy is being put in place in this folder; until this file is gone the folder "
                                "is incomplete.\n";
        const bool written = f.open(QIODevice::WriteOnly) && f.write(text) == text.size() && f.flush();
        const bool full = f.error() == QFileDevice::ResourceError;
        f.close();
        if (!written || !syncPath(mark) || !syncPath(destination)) {
            if (!existed) QFile::remove(mark);
            return writeFailure(destination, QStringLiteral("The folder \"%1\" cannot be written.").arg(destination), full);
        }
    }
    tell(progress, TCopyStep::stInstalling);
    const QStringList copied = QDir(side).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    // The old database's tables that the copy does not replace go first: the folder holds
    // only the new database afterwards.
    for (const QString& name : QDir(destination).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        if (copied.contains(name) || !isDatabaseFile(destination, name)) continue;
        tell(progress, TCopyStep::stRemoving, name);
        if (!QFile::remove(QDir(destination).filePath(name)))
            return failure(CopyResult::kAccessDenied, QStringLiteral("The file \"%1\" cannot be removed.").arg(QDir(destination).filePath(name)));
    }
    for (const QString& name : copied) {
        tell(progress, TCopyStep::stPlacing, name);
        const QString to = QDir(destination).filePath(name);
        // A journal of the replaced file belongs to the old rows and must never meet the new ones.
        for (const char* suffix : {"-journal", "-wal", "-shm"}) QFile::remove(to + QLatin1String(suffix));
        // The new file is claimed before it takes its name: a program opening the folder
        // now finds it held until the copy has ended.
        if (name.endsWith(QStringLiteral(".db"), Qt::CaseInsensitive)) {
            try {
                claim.Hold(QDir(side).filePath(name));
            } catch (const db::EDBEngineError& e) {
                return claimRefused(e, destination);
            }
        }
        if (::rename(QFile::encodeName(QDir(side).filePath(name)).constData(), QFile::encodeName(to).constData()) != 0)
            return writeFailure(destination, QStringLiteral("The file \"%1\" cannot be written.").arg(to));
    }
    if (!syncPath(destination))
        return writeFailure(destination, QStringLiteral("The folder \"%1\" cannot be written.").arg(destination));
    QDir(side).removeRecursively();
    QFile::remove(mark);
    syncPath(destination);
    tell(progress, TCopyStep::stDone);
    TCopyOutcome done;
    done.Placed = copied;
    return done;
}

void RemovePlacedCopy(const QString& destination, const TCopyOutcome& copy, const MadeFolders& made) {
    const QFileInfo folder(destination);
    if (!made.Top().isEmpty() && IsSameFolder(made.Deepest(), destination) && folder.isDir() && !folder.isSymLink()) {
        QDir(destination).removeRecursively();
    } else {
        for (const QString& name : copy.Placed)
            for (const char* suffix : {"", "-journal", "-wal", "-shm"})
                QFile::remove(QDir(destination).filePath(name) + QLatin1String(suffix));
    }
    made.RemoveIfEmpty();
}

TCopyOutcome CopyWriteFailure(const QString& destination, const QString& text, bool diskFull) {
    return writeFailure(destination, text, diskFull);
}

TCopyOutcome CopyDatabaseFolder(const QString& source, const QString& destination, const TCopyProgress& progress) {
    // What was not put in place goes with the side folder: it holds only the copy's own files.
    CopySide side;
    db::FolderClaim claim;
    TCopyOutcome outcome = PrepareDatabaseCopy(source, destination, side, claim, progress);
    if (outcome.Success) outcome = InstallDatabaseCopy(side.Path(), destination, claim, progress);
    return outcome;
}

QString DatabaseInUseText(const QString& folder) {
    return QStringLiteral("The database in \"%1\" is open in another program, so it cannot be replaced now. Close the "
                          "database in the other program, then try again.")
        .arg(QDir::toNativeSeparators(folder));
}

void ShowDatabaseInUse(const QString& folder) {
    ui::Message(DatabaseInUseText(folder) + QStringLiteral(" Press F1 for help."), ui::MessageKind::Error, ui::Button::Ok,
                10014);
}

QString TooManyFilesToClaimText(const QString& folder) {
    return QStringLiteral("The database in \"%1\" holds more table files than this program can keep open at once, so "
                          "it cannot be claimed for the work: no other program has been asked whether it uses the "
                          "database, and nothing was changed. A database holds at most %2 tables.")
        .arg(QDir::toNativeSeparators(folder))
        .arg(db::kMaxDatabaseTables);
}

bool RefuseDatabaseInUse(const QString& folder) {
    try {
        if (!db::FolderInUseElsewhere(folder)) return false;
    } catch (const db::EDBEngineError& e) {
        if (e.Code() != db::ErrorCode::kTooManyOpenFiles) throw;
        ui::Message(TooManyFilesToClaimText(folder), ui::MessageKind::Error, ui::Button::Ok, 10014);
        return true;
    }
    ShowDatabaseInUse(folder);
    return true;
}

MadeFolders::MadeFolders(const QString& folder) : m_deepest(QDir::cleanPath(QFileInfo(folder.trimmed()).absoluteFilePath())) {
    for (QString at = m_deepest; !at.isEmpty() && !QFileInfo::exists(at);) {
        m_top = at;
        const QString parent = QFileInfo(at).absolutePath();
        if (parent == at) break;
        at = parent;
    }
}

MadeFolders::MadeFolders(const QString& folder, const QString& top)
    : m_deepest(QDir::cleanPath(QFileInfo(folder.trimmed()).absoluteFilePath())), m_top(top.isEmpty() ? QString() : QDir::cleanPath(top)) {}

void MadeFolders::RemoveIfEmpty() const {
    // Only the folders from the first one made down to the folder itself.
    if (m_top.isEmpty() || (m_top != m_deepest && !m_deepest.startsWith(m_top + u'/'))) return;
    // From the deepest up to the first one made; a folder that holds anything stays, and
    // so do the folders above it.
    for (QString at = m_deepest;; at = QFileInfo(at).absolutePath()) {
        const QFileInfo info(at);
        if (!info.isDir() || info.isSymLink() || !QDir().rmdir(at)) return;
        if (at == m_top) return;
    }
}

}  // namespace services

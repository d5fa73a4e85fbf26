/*
 * Carries out whole-table operations on tables that are each kept as one SQLite file: emptying,
 * deleting, replacing, renaming, copying, indexing, restructuring, packing and verifying. The
 * public functions that take a folder and a table name mostly resolve the file through
 * existingPath first. Changes to the contents hold the file exclusively and, packing aside, run
 * inside a WriteGuard transaction. Operations on the closed file itself take a FileLock instead,
 * and must drop the lock descriptor once the path names another file or none. Changes to fields
 * come together in rebuild, which copies the converted rows into a second table and swaps it in.
 * Copies of bytes go through writeDurably, which fills a part file, flushes it and then renames
 * it.
 */
#include "platform/db/table_utils.h"

#include "platform/base/scope_exit.h"
#include "platform/db/guards.h"

#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/db_log.h"
#include "platform/db/internal/fault_injection.h"
#include "platform/db/internal/table_file.h"
#include "platform/db/internal/values.h"
#include "platform/db/sqlite_handles.h"
#include "platform/db/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>

namespace db {

using internal::Exec;
using internal::ExclusiveFile;
using internal::Quote;
using internal::TableFile;

namespace {

// The path is built from the name FindTableFile answers, not from the one asked for, so callers
// work on the entry that is in the folder. An empty table name is refused whatever the look-up
// answers.
QString existingPath(const QString& folder, const QString& tableName) {
    const QString found = FindTableFile(folder, tableName);
    if (tableName.isEmpty() || found.isEmpty())
        Raise(ErrorCode::kTableNotFound, QStringLiteral("Table: %1").arg(QDir(folder).filePath(tableName)));
    return QDir(folder).filePath(found);
}

QString ctxOf(const QString& path) { return QStringLiteral("Table: %1").arg(path); }

/// The whole-table write lock without opening the file (for damaged files too), on the file
/// the path names once the lock is held: a file another program put in its place between
/// finding the lock descriptor and the lock is locked in its turn (see IsKeptFileAt).
class FileLock {
public:
    // Raises with no lock held: a constructor that throws gets no destructor call, so m_fd is set
    // only at the point of success and a lock on a replaced file is let go inside the loop.
    explicit FileLock(const QString& path) : m_path(path) {
        if (TableFile::IsOpenInProcess(path)) Raise(ErrorCode::kTableBusy, ctxOf(path));
        // A pass is repeated only when the path came to name another file before the lock was
        // held. After 100 such passes the table counts as busy, so a file that is replaced over
        // and over cannot hold the caller here for good.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const int fd = internal::LockDescriptor(path);
            // The file was there when the caller resolved its path but may have gone since, so a
            // missing descriptor means kTableNotFound for a vanished file and kIoError for one
            // that exists.
            if (fd < 0) Raise(QFileInfo::exists(path) ? ErrorCode::kIoError : ErrorCode::kTableNotFound, ctxOf(path));
            internal::FaultInjection::openStep(path);
            if (!internal::LockTableWrite(fd, true)) Raise(ErrorCode::kTableBusy, ctxOf(path));
            if (internal::IsKeptFileAt(fd, path)) {
                m_fd = fd;
                return;
            }
            internal::LockTableWrite(fd, false);
        }
        Raise(ErrorCode::kTableBusy, ctxOf(path));
    }
    // Lets go of the lock but leaves the descriptor open, as the path still names the same file;
    // forget is for the other case.
    ~FileLock() {
        if (m_fd >= 0) internal::LockTableWrite(m_fd, false);
    }
    /// After the file is removed or replaced its descriptor is closed; the lock is let go
    /// first, as a copy of the descriptor (in a child started meanwhile) would keep it.
    void forget() {
        if (m_fd >= 0) {
            internal::LockTableWrite(m_fd, false);
            internal::ForgetLockDescriptorFd(m_fd);
        }
        // Keeps the destructor from unlocking a descriptor number that is closed by now and that
        // the process may have given to another file.
        m_fd = -1;
    }

private:
    QString m_path;
    int m_fd = -1;
};

/// A write transaction on an exclusively held file that rolls back unless committed.
class WriteGuard {
public:
    // When BeginWrite raises, the destructor does not run, so no rollback is tried for a
    // transaction that was not begun.
    explicit WriteGuard(TableFile& file) : m_file(file) { m_file.BeginWrite(); }
    // The local version goes up after a rollback as well as after a commit.
    ~WriteGuard() {
        if (!m_done) m_file.RollbackWrite();
        m_file.BumpLocalVersion();
    }
    void Commit() {
        // The flag follows the commit: if CommitWrite raises, the destructor still rolls back.
        m_file.CommitWrite();
        m_done = true;
    }

private:
    // A reference, so the guard has to be declared after the ExclusiveFile it works on; it is then
    // destroyed first, while the file is still held.
    TableFile& m_file;
    bool m_done = false;
};

// Expects the caller's transaction: the first index that cannot be made raises, and the rollback
// takes back those made before it.
void writeIndexes(sqlite3* db, const QString& rowTable, const TableDef& def, const QString& ctx) {
    for (const auto& ix : def.Indexes) Exec(db, internal::CreateIndexSql(rowTable, def, ix), ctx);
}

// `rowTable` is the plain name, not the quoted one, because it is bound as a value and compared
// with the tbl_name column.
void dropAllIndexes(sqlite3* db, const QString& rowTable, const QString& ctx) {
    sqlite3_stmt* raw = nullptr;
    // Indexes that SQLite makes by itself for UNIQUE and PRIMARY KEY constraints have no SQL text
    // and cannot be dropped, so the condition on sql leaves them out.
    const QByteArray sql = QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL").toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &raw, nullptr) != SQLITE_OK)
        internal::RaiseSqlite(db, sqlite3_extended_errcode(db), ctx);
    internal::StatementPtr st(raw);
    internal::Bind(raw, 1, rowTable);
    QStringList names;
    while (sqlite3_step(raw) == SQLITE_ROW) names << internal::ColumnValue(raw, 0).toString();
    // The query is finished before the first DROP INDEX, since SQLite refuses to drop an index
    // while a SELECT on the same connection is still being stepped. That is also why the names are
    // collected first.
    st.reset();
    for (const QString& n : names) Exec(db, QStringLiteral("DROP INDEX %1").arg(Quote(n)), ctx);
}

// Does not return: a key violation becomes kDataLoss with the reason added, and other errors go on
// to the caller. In a restructure a collision means that converted values became equal, so
// reporting it as an ordinary duplicate key would mislead.
void raiseKeyViolationOrRethrow(const EDBEngineError& e, const QString& what) {
    if (e.Code() == ErrorCode::kKeyViolation) {
        throw EDBEngineError({{ErrorCode::kDataLoss, EngineMessage(ErrorCode::kDataLoss)},
                              {0, QStringLiteral("Rows would collide in a unique index (%1).").arg(what)}});
    }
    throw e;
}

}  // namespace

// The rows go in one transaction, so a failure leaves them as they were. No VACUUM follows; giving
// the freed space back is the work of PackTableFile.
void EmptyTableFile(const QString& folder, const QString& tableName) {
    const QString path = existingPath(folder, tableName);
    ExclusiveFile file(path);
    WriteGuard tx(*file);
    Exec(file->Db(), QStringLiteral("DELETE FROM %1").arg(file->RowTable()), ctxOf(path));
    tx.Commit();
}

void DeleteTableFile(const QString& folder, const QString& tableName) {
    const QString path = existingPath(folder, tableName);
    FileLock lock(path);
    // The journal goes before the table. One left behind would lie beside a later table of the
    // same name, and SQLite could take it for that table's unfinished change and roll old pages
    // into it.
    QFile::remove(path + QStringLiteral("-journal"));
    if (!QFile::remove(path)) Raise(ErrorCode::kIoError, ctxOf(path));
    // The kept descriptor now belongs to a file without a name. Dropping it makes a later table of
    // this name get a descriptor of its own.
    lock.forget();
}

// Answers false, with nothing changed, when a journal lies beside the table. `newFilePath` has to
// be on the same file system, because rename(2) does not move a file between two; on success the
// name passes from the old file to the new one in a single step.
bool ReplaceTableFile(const QString& folder, const QString& tableName, const QString& newFilePath) {
    const QString path = existingPath(folder, tableName);
    FileLock lock(path);
    // A journal may hold the pages needed to undo an unfinished change, and it belongs to the old
    // file. Under the new file it would be applied to the wrong pages, so the caller has to decide
    // what happens to it.
    if (QFileInfo::exists(path + QStringLiteral("-journal"))) return false;
    internal::FaultInjection::fileStep();
    if (::rename(QFile::encodeName(newFilePath).constData(), QFile::encodeName(path).constData()) != 0)
        Raise(ErrorCode::kIoError, ctxOf(path));
    // The lock was taken on the old file, which the path no longer names, so the descriptor must
    // not be used for the new one.
    lock.forget();
    return true;
}

// The counterpart of ReplaceTableFile for a caller that does not need the old contents: a journal
// is removed instead of stopping the replacement.
void ReplaceTableFileDroppingJournal(const QString& folder, const QString& tableName, const QString& newFilePath) {
    const QString path = existingPath(folder, tableName);
    FileLock lock(path);
    const QString journal = path + QStringLiteral("-journal");
    // Has to come before the rename, or the next open could roll the old file's pages into the new
    // one. The journal is what would undo an unfinished change, so the old contents are given up
    // from here on.
    if (QFileInfo::exists(journal) && !QFile::remove(journal)) Raise(ErrorCode::kIoError, ctxOf(path));
    internal::FaultInjection::fileStep();
    if (::rename(QFile::encodeName(newFilePath).constData(), QFile::encodeName(path).constData()) != 0)
        Raise(ErrorCode::kIoError, ctxOf(path));
    lock.forget();
}

// For a caller that has the table open itself, where FileLock would answer kTableBusy. The
// caller's open handle still refers to the old file after the rename, so it has to be closed and
// the table opened again before the new contents are seen.
void ReplaceHeldTableFile(const QString& folder, const QString& tableName, const QString& newFilePath) {
    const QString path = existingPath(folder, tableName);
    // The holder's write lock stands for the whole-table lock of the other operations, and
    // its open keeps this process's other tables off the file.
    if (!TableFile::IsHeldAloneInProcess(path)) Raise(ErrorCode::kNeedExclusive, ctxOf(path));
    const QString journal = path + QStringLiteral("-journal");
    if (QFileInfo::exists(journal) && !QFile::remove(journal)) Raise(ErrorCode::kIoError, ctxOf(path));
    internal::FaultInjection::fileStep();
    if (::rename(QFile::encodeName(newFilePath).constData(), QFile::encodeName(path).constData()) != 0)
        Raise(ErrorCode::kIoError, ctxOf(path));
}

// Answers false for a missing table, even if a journal of that name is left in the folder.
bool TableJournalBeside(const QString& folder, const QString& tableName) {
    const QString found = FindTableFile(folder, tableName);
    return !found.isEmpty() && QFileInfo::exists(QDir(folder).filePath(found) + QStringLiteral("-journal"));
}

// A rename, link or removal is kept in the folder's own data, so syncing the file alone does not
// make it last through a power loss. This is done as far as it can be: a folder that cannot be
// opened is passed over and no failure is reported.
void SyncFolderEntries(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// An existing file at `to` is replaced, as rename(2) does. False means that the name was not
// moved; a folder sync that fails does not change the answer, because the rename has taken place
// by then.
bool RenameFileDurably(const QString& from, const QString& to) {
    internal::FaultInjection::fileStep();
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) return false;
    const QString toFolder = QFileInfo(to).absolutePath();
    const QString fromFolder = QFileInfo(from).absolutePath();
    // The folder that gained the name is flushed before the one that lost it. Within a single
    // folder one sync covers both changes.
    SyncFolderEntries(toFolder);
    if (fromFolder != toFolder) SyncFolderEntries(fromFolder);
    return true;
}

// Gives the file a second name without overwriting `to`; where no hard link can be made, the
// second name gets a copy of the contents instead. False means that no usable second name was made
// by this call.
bool LinkFileDurably(const QString& from, const QString& to) {
    if (QFileInfo::exists(to)) return false;
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        // EEXIST means that somebody took the name after the check above, and that file is not to
        // be touched. Other errors, such as a file system without hard links, lead to the copy;
        // QFile::copy does not overwrite an existing file either.
        if (errno == EEXIST || !QFile::copy(from, to)) return false;
        // A hard link shares the data of the first name, but a copy is new data and needs its own
        // fsync before it can count as kept. A copy that could not be flushed is removed again.
        const int fd = ::open(QFile::encodeName(to).constData(), O_RDONLY | O_CLOEXEC);
        const bool synced = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
        if (!synced) {
            QFile::remove(to);
            return false;
        }
    }
    SyncFolderEntries(QFileInfo(to).absolutePath());
    return true;
}

// Changes the names inside the file first, in one transaction, and moves the file afterwards. The
// row table, the index names and the stored definition therefore change together or not at all.
void RenameTableFile(const QString& folder, const QString& tableName, const QString& newTableName) {
    const QString path = existingPath(folder, tableName);
    // A slash would make the name point into another folder.
    if (newTableName.isEmpty() || newTableName.contains(QLatin1Char('/')))
        Raise(ErrorCode::kInvalidParameter, QStringLiteral("Table name: %1").arg(newTableName));
    const QString other = FindTableFile(folder, newTableName);
    const QString newPath = QDir(folder).filePath(newTableName);
    // The new name may resolve to this very table, which is no conflict; only a different file
    // blocks the rename.
    if (!other.isEmpty() && QDir(folder).filePath(other) != path) Raise(ErrorCode::kTableExists, ctxOf(newPath));
    {
        ExclusiveFile file(path);
        const QString ctx = ctxOf(path);
        WriteGuard tx(*file);
        sqlite3* db = file->Db();
        const TableDef def = file->Def();
        // SQLite's names for the indexes are derived from the row table's name, so they are
        // dropped here and made again below under the new one.
        dropAllIndexes(db, file->RowTableName(), ctx);
        // The names can already be equal when an earlier call committed but could not move the
        // file. SQLite refuses to rename a table to a name in use, so the step is skipped and the
        // rest completes the rename.
        if (file->RowTableName() != newTableName) {
            Exec(db, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(file->RowTable(), Quote(newTableName)), ctx);
        }
        internal::WriteDefinition(db, newTableName, def, ctx);
        writeIndexes(db, newTableName, def, ctx);
        // the file itself moves after the commit; a failed move leaves the old name inside
        // a file of the old name, which opens as before (the row table is read from the file)
        tx.Commit();
        file->ClearStatements();
    }
    // Comes after the block, so the exclusive hold has ended before the file gets its new name.
    // With equal paths just the inside of the file needed changing.
    if (path != newPath && ::rename(QFile::encodeName(path).constData(), QFile::encodeName(newPath).constData()) != 0)
        Raise(ErrorCode::kIoError, ctxOf(newPath));
}

// Copies through SQL into a freshly made table, so the destination gets the definition and the
// rows but not the page layout; SnapshotTableFile is the one that copies bytes.
void CopyTableFile(const QString& folder, const QString& tableName, const QString& destFolder,
                   const QString& destTableName, bool replace) {
    const QString path = existingPath(folder, tableName);
    auto source = TableFile::Open(path, TableFile::Mode::Shared, true);
    // Gives the shared hold back on every way out, exceptions included. It is declared after
    // `source` and so runs while that pointer is still valid.
    struct Release {
        std::shared_ptr<TableFile>& f;
        ~Release() { f->Release(TableFile::Mode::Shared); }
    } release{source};
    const TableDef def = source->Def();
    CreateTableFile(destFolder, destTableName, def, replace);
    const QString destPath = TableFilePath(destFolder, destTableName);
    ExclusiveFile dest(destPath);
    const QString ctx = ctxOf(destPath);
    // rows copied through an attached read of the source, in one transaction
    WriteGuard tx(*dest);
    sqlite3* db = dest->Db();
    // ATTACH takes the path as an SQL string, in which a single quote is written twice: a file
    // o'neil is passed as 'o''neil'.
    const QString attach = QStringLiteral("ATTACH DATABASE %1 AS src")
                               .arg(QLatin1Char('\'') + QString(path).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\''));
    Exec(db, attach, ctx);
    {
        // Runs only when the copying raises. The rollback comes first because SQLite refuses to
        // detach a database that is in use by an open transaction.
        base::ScopeFail detach([&] {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_exec(db, "DETACH DATABASE src", nullptr, nullptr, nullptr);
        });
        QStringList cols;
        for (const auto& f : def.Fields) cols << Quote(f.Name);
        // One column list serves both sides, so values are matched by field name. The rowid is not
        // in the list, unlike in rebuild, which carries row numbers over.
        Exec(db, QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM src.%3")
                     .arg(dest->RowTable(), cols.join(QLatin1Char(',')), source->RowTable()),
             ctx);
    }
    // The commit has to precede the DETACH below, as the open transaction still uses the attached
    // source.
    tx.Commit();
    Exec(db, QStringLiteral("DETACH DATABASE src"), ctx);
}

namespace {

/// Writes the `size` bytes of the open file `in` into `partPath`, flushes it and renames it
/// to `destPath`. Every chunk, the flush and the close are writes of the layer (the test
/// hooks fail them as a device would); a device without room says so (kDiskFull), any
/// other failure kIoError. The part goes on failure; `destPath` is never half written.
void writeDurably(int in, off_t size, const QString& partPath, const QString& destPath, const QString& ctx) {
    // Set up before the part file is opened, so each later raise, including the one after a failed
    // rename, takes the part away.
    base::ScopeFail removePart([&] { QFile::remove(partPath); });
    const QByteArray part = QFile::encodeName(partPath);
    const int out = ::open(part.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0)
        Raise(errno == ENOSPC || errno == EDQUOT ? ErrorCode::kDiskFull : ErrorCode::kIoError,
              QStringLiteral("%1: %2").arg(ctx, QString::fromLocal8Bit(std::strerror(errno))));
    bool written = true;
    bool full = false;  // the device said it has no room (or the test hook made it so)
    off_t offset = 0;
    // Works in chunks of at most 65536 bytes: a size of 150000 is asked for as 65536, 65536 and
    // 18928. A chunk may be copied in part; the next pass then goes on from the offset reached.
    while (written && offset < size) {
        // Each chunk is a write of the layer: the test hooks fail it as a device would.
        const size_t chunk = size_t(std::min<off_t>(size - offset, 1 << 16));
        if (internal::FaultInjection::deviceFull() || !internal::FaultInjection::takeRoom(qint64(chunk))) {
            written = false;
            full = true;
            break;
        }
        if (internal::FaultInjection::takeWrite()) {
            written = false;
            break;
        }
        // The call moves `offset` on by itself and leaves the read position of `in` alone, as
        // pread does below. That matters because `in` can be the descriptor the whole process
        // shares for the table. The output goes to the current position of `out`.
        const ssize_t n = ::copy_file_range(in, &offset, out, nullptr, chunk, 0);
        if (n > 0) continue;
        if (n < 0 && (errno == ENOSPC || errno == EDQUOT)) {
            written = false;
            full = true;
            break;
        }
        // No kernel copy between these file systems: read and write. A device short of room
        // takes part of a write and refuses the rest (ENOSPC) on the next one.
        char buffer[1 << 16];
        // Reading nothing before `size` is reached means that the source is shorter than it was
        // when measured. That counts as a failure, so no short copy takes the final name.
        const ssize_t r = ::pread(in, buffer, chunk, offset);
        written = r > 0;
        // A write may take fewer bytes than it was given, so the remainder is offered again until
        // the chunk is out or a write fails.
        for (ssize_t done = 0; written && done < r;) {
            errno = 0;
            const ssize_t w = ::write(out, buffer + done, size_t(r - done));
            if (w > 0) {
                done += w;
                continue;
            }
            written = false;
            // A write that takes nothing without an error also counts as a full device. errno is
            // cleared before each write so that an old value cannot decide this.
            if (w == 0 || errno == ENOSPC || errno == EDQUOT) full = true;
        }
        // `offset` is moved by hand here, since pread does not do it. After a failed write the new
        // value does not matter, because the loop ends.
        offset += r > 0 ? r : 0;
    }
    if (written) {
        // The data is flushed before the rename. Otherwise a power loss could leave the final name
        // on a file whose contents had not reached the device.
        internal::FaultInjection::syncStep();
        errno = 0;
        written = !internal::FaultInjection::takeWrite() && ::fsync(out) == 0;
        if (!written && (errno == ENOSPC || errno == EDQUOT)) full = true;
    }
    errno = 0;
    // Some file systems report a failed write or a reached quota only on close, so its result
    // counts too. An earlier failure keeps its own reason, as `full` changes here only if
    // everything had gone well so far.
    if (::close(out) != 0) {
        if (written && (errno == ENOSPC || errno == EDQUOT)) full = true;
        written = false;
    }
    if (!written) Raise(full ? ErrorCode::kDiskFull : ErrorCode::kIoError, ctx);
    // QFile::rename refuses an existing target, so the old file goes first. Whoever looks at the
    // name finds the old file, no file or the complete new one.
    QFile::remove(destPath);
    if (!QFile::rename(partPath, destPath)) Raise(ErrorCode::kIoError, ctx);
}

}  // namespace

// Copies the file byte for byte while a read transaction keeps writers out, so row numbers,
// indexes and free pages come along unchanged.
void SnapshotTableFile(const QString& folder, const QString& tableName, const QString& destFolder,
                       const QString& destFileName) {
    const QString path = existingPath(folder, tableName);
    auto source = TableFile::Open(path, TableFile::Mode::Shared, true);
    struct Release {
        std::shared_ptr<TableFile>& f;
        ~Release() { f->Release(TableFile::Mode::Shared); }
    } release{source};
    const QString destPath = QDir(destFolder).filePath(destFileName);
    // The unique id keeps two snapshots to the same destination from writing into one part file.
    const QString partPath = destPath + QStringLiteral(".part-") + QUuid::createUuid().toString(QUuid::Id128);
    const QString ctx = ctxOf(destPath);
    // Read through the process's kept descriptor of the file: closing any other descriptor
    // of it would drop the process's locks on it.
    const int in = source->LockFd();
    if (in < 0) Raise(ErrorCode::kIoError, ctxOf(path));
    sqlite3* db = source->Db();
    // One read transaction: while it holds the file's shared lock no program can write the
    // file (a rollback journal writes pages only under the exclusive lock), so the bytes
    // read are one committed state. A writer in the middle of its commit makes the read
    // answer busy; it is tried again.
    const bool ownTransaction = sqlite3_get_autocommit(db) != 0;
    // Autocommit is off when the connection is already inside a transaction. SQLite does not nest
    // BEGIN, so that transaction is used as it is and is not ended here.
    if (ownTransaction) {
        int rc = SQLITE_BUSY;
        // Up to 600 tries with a pause of 50 ms after each failed one, which is about 30 seconds
        // of pauses before the table is reported as locked.
        for (int attempt = 0; attempt < 600; ++attempt) {
            // A plain BEGIN takes no lock yet; the first read does. The SELECT is there to obtain
            // the shared lock, and its answer is not used.
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK) break;
            // The transaction begun above has to end even though the read failed, or the BEGIN of
            // the next pass would be refused. Errors other than busy or locked would not pass with
            // waiting and end the loop.
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
            sqlite3_sleep(50);
        }
        if (rc != SQLITE_OK)
            Raise(rc == SQLITE_BUSY || rc == SQLITE_LOCKED ? ErrorCode::kTableLocked : ErrorCode::kIoError,
                  QStringLiteral("%1: %2").arg(ctxOf(path), QString::fromUtf8(sqlite3_errstr(rc))));
    }
    // Declared after `release`, so the read transaction ends before the shared hold is given back,
    // and on a failed copy too.
    base::ScopeExit endRead([&] {
        if (ownTransaction) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    });
    struct stat st = {};
    // The size is taken inside the read transaction, so no writer can change the length between
    // measuring and copying.
    if (::fstat(in, &st) != 0) Raise(ErrorCode::kIoError, ctxOf(path));
    writeDurably(in, st.st_size, partPath, destPath, ctx);
}

// Takes no lock, so nothing may write to `from` meanwhile. It must not be used on a table that is
// open in this process: it closes a descriptor of its own, which would drop the locks the process
// holds on that file. SnapshotTableFile is the way for open tables.
void CopyFileDurably(const QString& from, const QString& to) {
    const QString ctx = QStringLiteral("File: %1").arg(to);
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) Raise(errno == ENOENT ? ErrorCode::kTableNotFound : ErrorCode::kIoError, QStringLiteral("File: %1").arg(from));
    base::ScopeExit closeIn([in]() noexcept { ::close(in); });
    struct stat st = {};
    if (::fstat(in, &st) != 0) Raise(ErrorCode::kIoError, QStringLiteral("File: %1").arg(from));
    writeDurably(in, st.st_size, to + QStringLiteral(".part-") + QUuid::createUuid().toString(QUuid::Id128), to, ctx);
}

void AddIndexToFile(const QString& folder, const QString& tableName, const IndexDef& index) {
    AddIndexesToFile(folder, tableName, {index});
}

namespace {

// Brings different spellings of a folder to one key: "/data/x/../y/" becomes "/data/y". Symbolic
// links are not resolved, so a folder reached through a link has a key of its own.
QString absoluteFolder(const QString& folder) { return QDir::cleanPath(QFileInfo(folder).absoluteFilePath()); }

// A static inside a function is made on first use, so the mutex is ready even for an
// UnsyncedFolder created while other globals are still being set up.
QMutex& unsyncedMutex() {
    static QMutex m;
    return m;
}

/// Folders of the live UnsyncedFolder objects, with how many name each.
QHash<QString, int>& unsyncedFolders() {
    static QHash<QString, int> folders;
    return folders;
}

}  // namespace

// Objects for the same folder are counted, so the folder stays marked until the last of them has
// gone.
UnsyncedFolder::UnsyncedFolder(const QString& folder) : m_folder(absoluteFolder(folder)) {
    QMutexLocker lock(&unsyncedMutex());
    ++unsyncedFolders()[m_folder];
}

UnsyncedFolder::~UnsyncedFolder() {
    QMutexLocker lock(&unsyncedMutex());
    auto it = unsyncedFolders().find(m_folder);
    // The entry is removed at zero rather than kept with a count of 0, because InUnsyncedFolder
    // tests for the presence of the key and not for its count.
    if (it != unsyncedFolders().end() && --it.value() <= 0) unsyncedFolders().erase(it);
}

// Looks at the direct parent alone: with "/data/t" marked, "/data/t/a" answers true and
// "/data/t/sub/a" false. The empty case returns early and saves the work on the path.
bool internal::InUnsyncedFolder(const QString& path) {
    QMutexLocker lock(&unsyncedMutex());
    if (unsyncedFolders().isEmpty()) return false;
    return unsyncedFolders().contains(QDir::cleanPath(QFileInfo(absoluteFolder(path)).absolutePath()));
}

void SyncTableFile(const QString& folder, const QString& tableName) {
    const QString path = existingPath(folder, tableName);
    // Through the process's kept descriptor: closing one of its own would drop the locks
    // SQLite holds on the file in this process.
    const int fd = internal::LockDescriptor(path);
    internal::FaultInjection::fileStep();
    if (fd < 0 || ::fsync(fd) != 0) Raise(ErrorCode::kIoError, ctxOf(path));
}

// Needs an open write transaction of the caller. It changes a copy of the definition and the
// database but not file.Def(), so the caller has to reload the definition after the commit.
void internal::AddIndexes(TableFile& file, const QList<IndexDef>& indexes) {
    TableDef def = file.Def();
    QList<IndexDef> added;
    for (IndexDef ix : indexes) {
        // A table has one primary index, so a new one takes the place of the old whatever fields
        // it covers, and it carries no name.
        if (ix.Options.testFlag(IndexOption::ixPrimary)) {
            ix.Name.clear();
            std::erase_if(def.Indexes, [](const IndexDef& i) { return i.Options.testFlag(IndexOption::ixPrimary); });
        } else {
            // A secondary index replaces one of the same name, compared without regard to case. An
            // index given earlier in the same list is replaced in the same way.
            std::erase_if(def.Indexes, [&](const IndexDef& i) {
                return !i.Options.testFlag(IndexOption::ixPrimary) && i.Name.compare(ix.Name, Qt::CaseInsensitive) == 0;
            });
        }
        def.Indexes.push_back(ix);
        added.push_back(ix);
    }
    // Checked as a whole before the first statement runs, so an invalid list raises with no index
    // dropped.
    def.Validate();
    const QString ctx = ctxOf(file.Path());
    sqlite3* db = file.Db();
    const QString rowTable = file.RowTableName();
    for (qsizetype i = 0; i < added.size(); ++i) {
        const QString name = internal::SqliteIndexName(rowTable, added[i]);
        // Removes the index being replaced, or one that exists in the database without being in
        // the definition, as its name would make the CREATE INDEX below fail.
        Exec(db, QStringLiteral("DROP INDEX IF EXISTS %1").arg(Quote(name)), ctx);
        // In the order given; one replaced by a later index of the same name is not built.
        const bool replaced = std::any_of(added.begin() + i + 1, added.end(), [&](const IndexDef& later) {
            return internal::SqliteIndexName(rowTable, later).compare(name, Qt::CaseInsensitive) == 0;
        });
        if (!replaced) Exec(db, internal::CreateIndexSql(rowTable, def, added[i]), ctx);
    }
    // Written in the same transaction as the indexes, so the stored definition and the indexes
    // present cannot part ways.
    internal::WriteDefinition(db, rowTable, def, ctx);
}

// An empty list returns before the exclusive open, so it does not fail on a table that is in use.
void AddIndexesToFile(const QString& folder, const QString& tableName, const QList<IndexDef>& indexes) {
    if (indexes.isEmpty()) return;
    const QString path = existingPath(folder, tableName);
    ExclusiveFile file(path);
    {
        WriteGuard tx(*file);
        internal::AddIndexes(*file, indexes);
        tx.Commit();
    }
    // Stands outside the block so that it runs after the commit; when something raises, it is
    // skipped and the loaded definition still fits the rolled-back file.
    file->ReloadDefinition();
}

// An empty `indexName` stands for the primary index, which has no name of its own; other names are
// compared without regard to case and match secondary indexes only.
void DeleteIndexFromFile(const QString& folder, const QString& tableName, const QString& indexName) {
    const QString path = existingPath(folder, tableName);
    ExclusiveFile file(path);
    TableDef def = file->Def();
    const auto before = def.Indexes.size();
    IndexDef removed;
    std::erase_if(def.Indexes, [&](const IndexDef& i) {
        const bool match = indexName.isEmpty() ? i.Options.testFlag(IndexOption::ixPrimary)
                                               : (!i.Options.testFlag(IndexOption::ixPrimary) &&
                                                  i.Name.compare(indexName, Qt::CaseInsensitive) == 0);
        // The removed definition is kept because SQLite's name for the index is worked out from it
        // below.
        if (match) removed = i;
        return match;
    });
    if (def.Indexes.size() == before) Raise(ErrorCode::kIndexNotFound, QStringLiteral("Index: %1").arg(indexName));
    const QString ctx = ctxOf(path);
    {
        WriteGuard tx(*file);
        sqlite3* db = file->Db();
        // IF EXISTS lets the definition be cleared of an index that is missing from the database,
        // a state that VerifyTableFile reports.
        Exec(db, QStringLiteral("DROP INDEX IF EXISTS %1").arg(Quote(internal::SqliteIndexName(file->RowTableName(), removed))), ctx);
        internal::WriteDefinition(db, file->RowTableName(), def, ctx);
        tx.Commit();
    }
    file->ReloadDefinition();
}

// ---- restructure ----

namespace {

// Groups the field types by how their values are stored and converted. VerifyTableFile uses the
// same groups to decide which SQLite storage classes a field may hold, so moving a type to another
// group changes both.
enum class Kind { Text, Integer, Real, Logical, Date, Time, Stamp, Binary };

Kind kindOf(FieldType t) {
    switch (t) {
    case FieldType::ftString:
    case FieldType::ftMemo:
    case FieldType::ftFmtMemo:
        return Kind::Text;
    case FieldType::ftSmallint:
    case FieldType::ftInteger:
    case FieldType::ftAutoInc:
        return Kind::Integer;
    case FieldType::ftBoolean:
        return Kind::Logical;
    case FieldType::ftFloat:
    case FieldType::ftCurrency:
    case FieldType::ftBCD:
        return Kind::Real;
    case FieldType::ftDate:
        return Kind::Date;
    case FieldType::ftTime:
        return Kind::Time;
    case FieldType::ftDateTime:
        return Kind::Stamp;
    // Types without a case of their own count as binary, which convertible treats most strictly.
    default:
        return Kind::Binary;
    }
}

// Decides by type alone, before any row is read. Binary goes to binary or to ftMemo, and nothing
// else becomes binary. Other pairs are allowed here, even integer to date, and single values can
// still fail in ConvertForRestructure.
bool convertible(FieldType from, FieldType to) {
    const Kind a = kindOf(from), b = kindOf(to);
    if (a == Kind::Binary || b == Kind::Binary) return a == b || (a == Kind::Binary && to == FieldType::ftMemo);
    return true;
}

QString dateText(const QDate& date, const RestructureOptions& options) {
    return options.ShortDateFormat.isEmpty() ? date.toString(Qt::ISODate) : date.toString(options.ShortDateFormat);
}

}  // namespace

// True with a null `result` means that the value has no counterpart in the new type, as for the
// text "abc" going to an integer; whether that loss is acceptable is left to rebuild. False means
// that the storage layer refused the value, for instance as out of range.
bool ConvertForRestructure(const FieldDef& from, const FieldDef& to, const QVariant& value,
                           const RestructureOptions& options, QVariant& result) {
    result = QVariant();
    if (value.isNull()) return true;
    const Kind a = kindOf(from.DataType), b = kindOf(to.DataType);
    try {
        if (a == Kind::Text) {
            const QString text = value.toString();
            switch (b) {
            case Kind::Text:
                result = internal::ToStorage(to, text);  // cut to the new size
                return true;
            case Kind::Integer: {
                bool ok = false;
                // Tried before the reading as double because a double holds whole numbers exactly
                // only up to 2^53: 9007199254740993 would lose its last digit. Texts such as "1e3"
                // are left to the second attempt.
                const qlonglong i = text.trimmed().toLongLong(&ok);
                if (!ok) {
                    // The C locale makes the point the decimal sign, whatever the user's settings
                    // are.
                    const double d = QLocale::c().toDouble(text.trimmed(), &ok);
                    if (!ok) return true;  // not a number: null
                    result = internal::ToStorage(to, d);
                    return true;
                }
                result = internal::ToStorage(to, i);
                return true;
            }
            case Kind::Real: {
                bool ok = false;
                const double d = QLocale::c().toDouble(text.trimmed(), &ok);
                // "inf" and "nan" can be read as numbers but are not finite, so they become null.
                if (ok && std::isfinite(d)) result = internal::ToStorage(to, d);
                return true;
            }
            case Kind::Logical: {
                const QString t = text.trimmed().toUpper();
                // Just the two words count, in upper or lower case. Other texts, "1" and "yes"
                // among them, become null.
                if (t == QLatin1String("TRUE")) result = qlonglong(1);
                if (t == QLatin1String("FALSE")) result = qlonglong(0);
                return true;
            }
            case Kind::Date:
            case Kind::Stamp: {
                // Reads with the format that dateText writes, so a date field turned into text can
                // be turned back under the same options. Text that does not fit the format becomes
                // null.
                const QDate d = options.ShortDateFormat.isEmpty() ? QDate::fromString(text.trimmed(), Qt::ISODate)
                                                                   : QDate::fromString(text.trimmed(), options.ShortDateFormat);
                if (d.isValid()) result = internal::ToStorage(to, d);
                return true;
            }
            case Kind::Time: {
                const QTime t = QTime::fromString(text.trimmed(), QStringLiteral("hh:mm:ss"));
                if (t.isValid()) result = internal::ToStorage(to, t);
                return true;
            }
            case Kind::Binary:
                // ChangeTableField does not lead here, since convertible refuses text to binary.
                result = internal::ToStorage(to, text.toUtf8());
                return true;
            }
        }
        if (b == Kind::Text) {
            QString text;
            switch (a) {
            case Kind::Logical:
                text = value.toLongLong() != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                break;
            case Kind::Date:
                text = dateText(base::DaysToDate(value.toDouble()), options);
                break;
            case Kind::Stamp: {
                const QDateTime dt = base::DaysToDateTime(value.toDouble());
                // With no ShortDateFormat set, a stamp becomes text such as "2024-05-06 07:08:09";
                // with one set, the date part alone follows it.
                text = dateText(dt.date(), options) + QLatin1Char(' ') + dt.time().toString(QStringLiteral("hh:mm:ss"));
                break;
            }
            case Kind::Binary:
                text = TextFromUtf8(value.toByteArray());
                break;
            default:
                text = internal::StorageToString(from, value);
                break;
            }
            result = internal::ToStorage(to, text);
            return true;
        }
        if (a == Kind::Binary && b == Kind::Binary) {
            result = internal::ToStorage(to, value.toByteArray());
            return true;
        }
        // numbers, logical values and dates among themselves
        double d = value.toDouble();
        if (b == Kind::Integer || b == Kind::Logical) {
            if (b == Kind::Logical) {
                result = qlonglong(d != 0.0 ? 1 : 0);
                return true;
            }
            result = internal::ToStorage(to, d);  // raises when out of range
            return true;
        }
        // Dates and stamps are day numbers with the time of day as the fraction, so rounding down
        // drops the time: 45000.75 becomes 45000.
        if (b == Kind::Date && (a == Kind::Stamp || a == Kind::Date)) d = std::floor(d);
        // The opposite of the step above: 45000.75 leaves 0.75, which is 18:00. A whole number has
        // no fraction and becomes midnight.
        if (b == Kind::Time && a != Kind::Time) d = d - std::floor(d);
        result = internal::ToStorage(to, d);
        return true;
    } catch (const EDBEngineError&) {
        // `result` is still null here, as the conversion that raised did not get as far as
        // assigning it.
        return false;
    }
}

namespace {

/// Rebuilds the row table of an exclusively held file with a new definition. `sources`
/// gives for each new field the old field position (-1: new, null).
void rebuild(TableFile& file, const TableDef& newDef, const std::vector<int>& sources, const RestructureOptions& options) {
    const QString ctx = ctxOf(file.Path());
    const TableDef oldDef = file.Def();
    // Raises before the transaction begins when the new definition does not hold together.
    newDef.Validate();
    sqlite3* db = file.Db();
    const QString rowTable = file.RowTableName();
    const QString temp = rowTable + QStringLiteral(".restructure");
    {
        WriteGuard tx(file);
        // Frees the working name, should a table of that name be in the file already.
        Exec(db, QStringLiteral("DROP TABLE IF EXISTS %1").arg(Quote(temp)), ctx);
        Exec(db, internal::CreateRowTableSql(temp, newDef), ctx);
        QStringList oldCols;
        for (const auto& f : oldDef.Fields) oldCols << Quote(f.Name);
        QStringList newCols, marks;
        for (const auto& f : newDef.Fields) {
            newCols << Quote(f.Name);
            marks << QStringLiteral("?");
        }
        sqlite3_stmt* raw = nullptr;
        // The rowid comes first, so old field p is in column p + 1. In the INSERT, parameter 1 is
        // the rowid and new field i is parameter i + 2. With sources {0, 2}, new field 1 reads
        // column 3 and is bound to parameter 3.
        QByteArray sql = QStringLiteral("SELECT rowid, %1 FROM %2").arg(oldCols.join(QLatin1Char(',')), Quote(rowTable)).toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &raw, nullptr) != SQLITE_OK)
            internal::RaiseSqlite(db, sqlite3_extended_errcode(db), ctx);
        internal::StatementPtr read(raw);
        sql = QStringLiteral("INSERT INTO %1 (rowid, %2) VALUES (?, %3)")
                  .arg(Quote(temp), newCols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))
                  .toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &raw, nullptr) != SQLITE_OK)
            internal::RaiseSqlite(db, sqlite3_extended_errcode(db), ctx);
        internal::StatementPtr write(raw);
        int rc;
        while ((rc = sqlite3_step(read.get())) == SQLITE_ROW) {
            // Rows keep their row numbers through the restructure.
            sqlite3_bind_int64(write.get(), 1, sqlite3_column_int64(read.get(), 0));
            for (size_t i = 0; i < newDef.Fields.size(); ++i) {
                QVariant v;
                if (sources[i] >= 0) {
                    const FieldDef& from = oldDef.Fields[size_t(sources[i])];
                    const QVariant old = internal::ColumnValue(read.get(), sources[i] + 1);
                    if (!ConvertForRestructure(from, newDef.Fields[i], old, options, v)) {
                        throw EDBEngineError({{ErrorCode::kDataLoss, EngineMessage(ErrorCode::kDataLoss)},
                                              {0, QStringLiteral("Field %1: the value %2 does not fit the new type.")
                                                      .arg(newDef.Fields[i].Name, old.toString())},
                                              {0, ctx}});
                    }
                    // A value that turned into null is accepted for an optional field but stops
                    // the change for a required one. A value that was null before is not counted
                    // as lost here.
                    if (v.isNull() && newDef.Fields[i].Required && !old.isNull()) {
                        throw EDBEngineError({{ErrorCode::kDataLoss, EngineMessage(ErrorCode::kDataLoss)},
                                              {0, QStringLiteral("Field %1 is required; the value %2 would be lost.")
                                                      .arg(newDef.Fields[i].Name, old.toString())},
                                              {0, ctx}});
                    }
                }
                // A field without a source still has its empty QVariant and is bound as null.
                // Binding it each time matters because parameters keep their values over a reset.
                internal::Bind(write.get(), int(i) + 2, v);
            }
            const int wrc = sqlite3_step(write.get());
            // The reset readies the statement for the next row. It reports the error of the failed
            // step once more, so the code read after it is still the right one.
            sqlite3_reset(write.get());
            if (wrc != SQLITE_DONE) internal::RaiseSqlite(db, sqlite3_extended_errcode(db), ctx);
        }
        if (rc != SQLITE_DONE) internal::RaiseSqlite(db, sqlite3_extended_errcode(db), ctx);
        // Both statements, and those the file object holds, are finished before the swap, because
        // SQLite refuses to drop a table that statements are still reading.
        read.reset();
        write.reset();
        file.ClearStatements();
        // The old table takes its indexes with it, which frees their names for writeIndexes.
        Exec(db, QStringLiteral("DROP TABLE %1").arg(Quote(rowTable)), ctx);
        Exec(db, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(Quote(temp), Quote(rowTable)), ctx);
        // Conversion can make different values equal: "abcd" and "abce" cut to three characters
        // are both "abc". A unique index then refuses them, and this is reported as data loss
        // while the rollback keeps the old table.
        try {
            writeIndexes(db, rowTable, newDef, ctx);
        } catch (const EDBEngineError& e) {
            raiseKeyViolationOrRethrow(e, file.Path());
        }
        internal::WriteDefinition(db, rowTable, newDef, ctx);
        tx.Commit();
    }
    file.ReloadDefinition();
    // Packing afterwards only gives space back; the change itself is committed already.
    try {
        file.ClearStatements();
        // SQLite does not run VACUUM inside a transaction, so it has to follow the block of the
        // WriteGuard.
        Exec(db, QStringLiteral("VACUUM"), ctx);
    } catch (const EDBEngineError& e) {
        qCWarning(lcDb) << "packing after a restructure failed:" << e.Message();
    }
}

}  // namespace

// The new field goes to the end and is null in the rows already there, which is why a required one
// is refused.
void AddTableField(const QString& folder, const QString& tableName, const FieldDef& field) {
    const QString path = existingPath(folder, tableName);
    ExclusiveFile file(path);
    TableDef def = file->Def();
    if (def.FieldIndex(field.Name) >= 0)
        Raise(ErrorCode::kInvalidDefinition, QStringLiteral("Field %1 exists already.").arg(field.Name));
    std::vector<int> sources;
    for (size_t i = 0; i < def.Fields.size(); ++i) sources.push_back(int(i));
    def.Fields.push_back(field);
    // Marks the field as having no source. The entries before it map the old fields to themselves.
    sources.push_back(-1);
    if (field.Required)
        Raise(ErrorCode::kInvalidDefinition, QStringLiteral("A new field %1 cannot be required: rows have no value.").arg(field.Name));
    rebuild(*file, def, sources, {});
}

// An empty Name, ftUnknown as DataType and a Size of 0 or less each mean that the property stays
// as it is.
void ChangeTableField(const QString& folder, const QString& tableName, const QString& oldName,
                      const FieldChange& change, const RestructureOptions& options) {
    const QString path = existingPath(folder, tableName);
    ExclusiveFile file(path);
    TableDef def = file->Def();
    const int at = def.FieldIndex(oldName);
    if (at < 0) Raise(ErrorCode::kFieldNotFound, QStringLiteral("Field: %1").arg(oldName));
    // A reference into def.Fields, so changes to `f` are changes to the new definition. It stays
    // valid because the list neither grows nor shrinks in this function.
    FieldDef& f = def.Fields[size_t(at)];
    const FieldDef before = f;
    if (!change.Name.isEmpty() && change.Name != f.Name) {
        const int other = def.FieldIndex(change.Name);
        // Finding the field itself is no conflict, so a change of nothing but the case of its name
        // goes through.
        if (other >= 0 && other != at)
            Raise(ErrorCode::kInvalidDefinition, QStringLiteral("Field %1 exists already.").arg(change.Name));
        // Indexes name their fields by text, so they have to follow the rename. This runs before
        // f.Name is set, since the old name is what it looks for.
        for (auto& ix : def.Indexes) {
            QStringList fields = ix.FieldList();
            for (QString& n : fields) {
                if (n.compare(f.Name, Qt::CaseInsensitive) == 0) n = change.Name;
            }
            ix.Fields = fields.join(QLatin1Char(';'));
        }
        f.Name = change.Name;
    }
    if (change.DataType != FieldType::ftUnknown && change.DataType != f.DataType) {
        if (!convertible(f.DataType, change.DataType))
            Raise(ErrorCode::kInvalidDefinition, QStringLiteral("Field %1 cannot change from %2 to %3.")
                                                     .arg(f.Name, FieldTypeName(f.DataType), FieldTypeName(change.DataType)));
        f.DataType = change.DataType;
        if (f.DataType == FieldType::ftString || f.DataType == FieldType::ftBytes) {
            // A length outside 1 to 255 cannot be taken over: an integer field of size 0 becomes a
            // string of 255, while a memo of size 40 keeps 40.
            if (f.Size <= 0 || f.Size > 255) f.Size = 255;
        } else if (!IsBlobType(f.DataType) && f.DataType != FieldType::ftBCD) {
            // The remaining types have no length of their own, so one left from a string type is
            // cleared.
            f.Size = 0;
        }
    }
    // Applied last, so a size that was asked for wins over the default: integer to string with
    // Size 20 gives 255 above and 20 here.
    if (change.Size > 0) f.Size = change.Size;
    // Nothing to do, so the copying of the rows is saved.
    if (f == before) return;
    std::vector<int> sources;
    for (size_t i = 0; i < def.Fields.size(); ++i) sources.push_back(int(i));
    rebuild(*file, def, sources, options);
}

// Raises for the last field of a table and for a field of the primary index.
void DropTableField(const QString& folder, const QString& tableName, const QString& name) {
    const QString path = existingPath(folder, tableName);
    ExclusiveFile file(path);
    TableDef def = file->Def();
    const int at = def.FieldIndex(name);
    if (at < 0) Raise(ErrorCode::kFieldNotFound, QStringLiteral("Field: %1").arg(name));
    if (def.Fields.size() == 1) Raise(ErrorCode::kInvalidDefinition, QStringLiteral("A table needs at least one field."));
    for (const auto& ix : def.Indexes) {
        if (!ix.Options.testFlag(IndexOption::ixPrimary)) continue;
        for (const QString& n : ix.FieldList()) {
            if (n.compare(name, Qt::CaseInsensitive) == 0)
                Raise(ErrorCode::kInvalidDefinition, QStringLiteral("Field %1 is part of the primary index.").arg(name));
        }
    }
    // A secondary index that uses the field goes as a whole. Keeping it with fewer fields would
    // give it another meaning, and a unique one could then find duplicates.
    std::erase_if(def.Indexes, [&](const IndexDef& ix) {
        for (const QString& n : ix.FieldList()) {
            if (n.compare(name, Qt::CaseInsensitive) == 0) return true;
        }
        return false;
    });
    std::vector<int> sources;
    for (size_t i = 0; i < def.Fields.size(); ++i) {
        // Leaves a gap at the dropped position: dropping field 1 of four gives {0, 2, 3}. The loop
        // uses the old positions, so the field is erased from the definition only afterwards.
        if (int(i) != at) sources.push_back(int(i));
    }
    def.Fields.erase(def.Fields.begin() + at);
    rebuild(*file, def, sources, {});
}

// Has no WriteGuard because VACUUM cannot run inside a transaction; for this reason the local
// version is raised by hand at the end. Held statements are cleared first, as VACUUM fails while
// one is still active.
void PackTableFile(const QString& folder, const QString& tableName) {
    const QString path = existingPath(folder, tableName);
    ExclusiveFile file(path);
    file->ClearStatements();
    Exec(file->Db(), QStringLiteral("VACUUM"), ctxOf(path));
    file->BumpLocalVersion();
}

// Raises at the first problem, whereas VerifyTableFile collects what it finds and rates it.
void CheckTableIndexes(const QString& folder, const QString& tableName) {
    const QString path = existingPath(folder, tableName);
    auto file = TableFile::Open(path, TableFile::Mode::Shared, true);
    struct Release {
        std::shared_ptr<TableFile>& f;
        ~Release() { f->Release(TableFile::Mode::Shared); }
    } release{file};
    sqlite3* db = file->Db();
    const QString ctx = ctxOf(path);
    for (const auto& ix : file->Def().Indexes) {
        const QString name = internal::SqliteIndexName(file->RowTableName(), ix);
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?", -1, &raw, nullptr) != SQLITE_OK)
            internal::RaiseSqlite(db, sqlite3_extended_errcode(db), ctx);
        internal::StatementPtr st(raw);
        internal::Bind(raw, 1, name);
        const bool exists = sqlite3_step(raw) == SQLITE_ROW;
        const QString stored = exists ? internal::ColumnValue(raw, 0).toString() : QString();
        st.reset();
        const QString label = ix.Options.testFlag(IndexOption::ixPrimary) ? QStringLiteral("primary index") : ix.Name;
        if (!exists) Raise(ErrorCode::kIndexNotFound, QStringLiteral("Index: %1").arg(label));
        // Compares SQL text, which SQLite keeps much as it was given. A change to the wording that
        // CreateIndexSql produces would therefore make the indexes of existing tables count as not
        // matching.
        if (stored != internal::CreateIndexSql(file->RowTableName(), file->Def(), ix))
            Raise(ErrorCode::kCorruptFile, QStringLiteral("Index %1 does not match its definition.").arg(label));
    }
    // SQLite's own check compares every index with the rows
    sqlite3_stmt* raw = nullptr;
    const QByteArray sql = QStringLiteral("PRAGMA quick_check").toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &raw, nullptr) != SQLITE_OK)
        internal::RaiseSqlite(db, sqlite3_extended_errcode(db), ctx);
    internal::StatementPtr st(raw);
    int rc = sqlite3_step(raw);
    if (rc != SQLITE_ROW) internal::RaiseSqlite(db, sqlite3_extended_errcode(db), ctx);
    const QString first = internal::ColumnValue(raw, 0).toString();
    // Only the first row of the answer is read: it is "ok" for a passed check and otherwise a
    // description of a problem, which becomes the error text.
    if (first != QLatin1String("ok")) Raise(ErrorCode::kCorruptFile, first);
}

// Levels rise with the damage: 0 for no problem found, 1 for indexes alone, 2 for rows or pages, 3
// for a file whose header, format or definition cannot be used. Checks go from the raw header to
// single values, and the later ones are left out when an earlier one makes them impossible.
VerifyResult VerifyTableFile(const QString& folder, const QString& tableName) {
    const QString path = existingPath(folder, tableName);
    VerifyResult result;
    auto add = [&](int level, const QString& text) {
        // Keeps the worst level seen, so a lesser problem found later does not lower it.
        result.Level = std::max(result.Level, level);
        result.Problems << text;
    };
    {
        const auto read = internal::ReadFileHead(path, 100);
        if (!read) {
            add(3, QStringLiteral("The file cannot be read."));
            return result;
        }
        const QByteArray& head = *read;
        // The length of 16 is given so that the closing zero byte of the signature is compared
        // too. The SQLite header is 100 bytes long, so a shorter file cannot be a table.
        if (head.size() < 100 || !head.startsWith(QByteArray("SQLite format 3\0", 16))) {
            add(3, QStringLiteral("The file header is not that of a table."));
            return result;
        }
        // The page size is stored in two bytes, high byte first: 0x10 0x00 is 4096. As 65536 does
        // not fit, the format writes it as 1.
        const int pageSize = (uchar(head[16]) << 8 | uchar(head[17])) == 1 ? 65536 : (uchar(head[16]) << 8 | uchar(head[17]));
        if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0) {
            add(3, QStringLiteral("The file header holds an invalid page size."));
            return result;
        }
        // With pages of 4096, a file of 10000 bytes leaves 1808 over. The checks go on, as the
        // whole pages may still be readable and tell more.
        if (internal::KeptFileSize(path) % pageSize != 0)
            add(2, QStringLiteral("The file is not a whole number of pages (truncated?)."));
    }
    std::shared_ptr<TableFile> file;
    try {
        file = TableFile::Open(path, TableFile::Mode::Shared, false);
    } catch (const EDBEngineError& e) {
        // A lock held by somebody else says nothing about the state of the file, so it is passed
        // on as an error and not noted as a problem.
        if (e.Code() == ErrorCode::kTableLocked || e.Code() == ErrorCode::kTableBusy) throw;
        // rows or pages damaged: 2; the file format or the stored definition: 3
        add(e.Code() == ErrorCode::kCorruptFile ? 2 : 3, e.Message());
        return result;
    }
    struct Release {
        std::shared_ptr<TableFile>& f;
        ~Release() { f->Release(TableFile::Mode::Shared); }
    } release{file};
    sqlite3* db = file->Db();
    sqlite3_stmt* raw = nullptr;
    // At most 100 problems are listed, which bounds the answer for a badly damaged file.
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check(100)", -1, &raw, nullptr) != SQLITE_OK) {
        add(2, QString::fromUtf8(sqlite3_errmsg(db)));
        return result;
    }
    internal::StatementPtr st(raw);
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        const QString line = internal::ColumnValue(raw, 0).toString();
        if (line == QLatin1String("ok")) continue;
        // A line such as "row 5 missing from index ..." concerns the index alone, which can be
        // built again from the rows, so it is level 1. Lines that mention a page may concern rows
        // as well and stay at level 2.
        const bool indexOnly = line.contains(QLatin1String("index")) && !line.contains(QLatin1String("Page")) &&
                               !line.contains(QLatin1String("page"));
        add(indexOnly ? 1 : 2, line);
    }
    // Damage can end the check itself before it has listed everything, and that is noted as a
    // problem of its own.
    if (rc != SQLITE_DONE) add(2, QString::fromUtf8(sqlite3_errmsg(db)));
    st.reset();
    // every index of the definition is present and as defined
    try {
        for (const auto& ix : file->Def().Indexes) {
            const QString name = internal::SqliteIndexName(file->RowTableName(), ix);
            if (sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?", -1, &raw, nullptr) != SQLITE_OK)
                break;
            internal::StatementPtr q(raw);
            internal::Bind(raw, 1, name);
            const QString label = ix.Options.testFlag(IndexOption::ixPrimary) ? QStringLiteral("primary index") : ix.Name;
            if (sqlite3_step(raw) != SQLITE_ROW) {
                add(1, QStringLiteral("Index %1 is missing.").arg(label));
            } else if (internal::ColumnValue(raw, 0).toString() != internal::CreateIndexSql(file->RowTableName(), file->Def(), ix)) {
                add(1, QStringLiteral("Index %1 does not match its definition.").arg(label));
            }
        }
    } catch (const EDBEngineError& e) {
        add(2, e.Message());
    }
    // stored values of the kinds the definition gives: one pass over the rows counts the
    // values of every field that are not of its kind
    const TableDef& def = file->Def();
    QStringList counts;
    for (const auto& f : def.Fields) {
        QString allowed;
        // typeof() tells how SQLite stored a value. The kinds with fractions also accept
        // 'integer', as a whole number may be stored that way; dates have to be whole day numbers.
        switch (kindOf(f.DataType)) {
        case Kind::Text:
            allowed = QStringLiteral("'text'");
            break;
        case Kind::Integer:
        case Kind::Logical:
        case Kind::Date:
            allowed = QStringLiteral("'integer'");
            break;
        case Kind::Real:
        case Kind::Time:
        case Kind::Stamp:
            allowed = QStringLiteral("'real','integer'");
            break;
        case Kind::Binary:
            allowed = QStringLiteral("'blob'");
            break;
        }
        // The condition is 1 or 0 for a row, so the sum counts the misfits; nulls fit any field.
        // Over an empty table sum() gives null, which coalesce turns into 0.
        counts << QStringLiteral("coalesce(sum(%1 IS NOT NULL AND typeof(%1) NOT IN (%2)), 0)").arg(Quote(f.Name), allowed);
    }
    // Without fields the SELECT would have an empty column list and not be valid SQL.
    if (counts.isEmpty()) return result;
    const QByteArray sql = QStringLiteral("SELECT %1 FROM %2").arg(counts.join(QLatin1Char(',')), file->RowTable()).toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &raw, nullptr) != SQLITE_OK) {
        add(2, QString::fromUtf8(sqlite3_errmsg(db)));
        return result;
    }
    internal::StatementPtr q(raw);
    // A query of sums without GROUP BY answers one row even for an empty table, so anything else
    // here is an error met while reading.
    if (sqlite3_step(raw) == SQLITE_ROW) {
        for (int i = 0; i < int(def.Fields.size()); ++i) {
            const qint64 bad = sqlite3_column_int64(raw, i);
            if (bad > 0) add(2, QStringLiteral("Field %1: %2 values are not of its type.").arg(def.Fields[size_t(i)].Name).arg(bad));
        }
    } else {
        add(2, QString::fromUtf8(sqlite3_errmsg(db)));
    }
    return result;
}

// Pairs the fields by position and not by name, up to the shorter of the two lists; fields past
// that are not assigned. Answers the number of rows appended and leaves the source at its end.
int BatchAppend(Table& source, Table& destination) {
    const int n = std::min(source.FieldCount(), destination.FieldCount());
    // Declared ahead of the batch and the disabled controls, so on failure it runs after they have
    // been destroyed and rereads what the destination holds then.
    base::ScopeFail reread([&] { destination.Refresh(); });
    const DisabledControls sourceControls(source);
    const DisabledControls destinationControls(destination);
    Batch batch(destination);
    int count = 0;
    for (source.First(); !source.Eof(); source.Next()) {
        destination.Append();
        for (int i = 0; i < n; ++i) {
            Field* to = destination.Fields(i);
            // The source's own numbers are not carried over, as they could repeat numbers the
            // destination already uses.
            if (to->DataType() == FieldType::ftAutoInc) continue;
            to->Assign(*source.Fields(i));
        }
        destination.Post();
        ++count;
    }
    batch.Commit();
    return count;
}

}  // namespace db

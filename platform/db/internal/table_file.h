#pragma once

#include "platform/db/field_def.h"
#include "platform/db/internal/row_set.h"
#include "platform/db/internal/sqlite_util.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace db::internal {

/// One open table file, shared by every Table of this process that has the file open: the
/// SQLite connection, the stored definition, cached statements and the open/lock counts.
///
/// Stored format inside the file (SQLite, rollback journal):
/// | SQLite table        | columns                                      | meaning |
/// |---------------------|----------------------------------------------|---------|
/// | "dossara_table"     | key TEXT PRIMARY KEY, value TEXT             | "format" = "1"; "rowtable" = name of the row table |
/// | "dossara_fields"    | pos INTEGER PRIMARY KEY, name, type, size, required | one row per field, in field order; type = FieldTypeName |
/// | "dossara_indexes"   | pos INTEGER PRIMARY KEY, name, fields, options | one row per index; options = IndexOptions bits; the primary index has name "" |
/// | <rowtable>          | one column per field, named as the field     | the rows; alpha/memo TEXT, integers INTEGER, numbers and dates REAL/INTEGER day numbers, BLOBs BLOB |
/// Each index is a SQLite index named "<rowtable>:<index name>" ("<rowtable>:" for the
/// primary one; UNIQUE), case-insensitive fields with COLLATE DOSSARA_NOCASE, descending
/// ones DESC.
///
/// Locks: open-file-description locks on a descriptor of the file kept open by the
/// process (never closed while the file exists, so SQLite's own locks are not dropped; a
/// file another program removed or replaced loses it once nothing in the process uses the
/// file, see ForgetRemovedFiles),
/// at an offset SQLite never uses: shared opens hold a read lock, exclusive ones a write
/// lock; inside the process the open counts decide. The first page is mapped through a
/// second kept descriptor that holds no lock: a mapping keeps its description alive until
/// the address space is torn down, which may come after the program has ended, and the
/// locks must go with the program.
class TableFile {
public:
    enum class Mode { Shared, Exclusive };
    /// The rows read at a time from the rest of an answer (OpenMemory with a rest) when all
    /// are needed or a cursor walks past those read.
    static constexpr int kAnswerSlice = 4096;

    /// Opens (or joins the process's open instance of) the file at `path`; `readOnly` is
    /// the caller's intent (writes are refused by the Table), the connection is read-write
    /// whenever the file is writable. Raises
    /// kTableNotFound, kTableBusy (exclusive refused), kTableLocked (held exclusively
    /// elsewhere), kCorruptHeader (not a table), kCorruptFile (definition does not match).
    static std::shared_ptr<TableFile> Open(const QString& path, Mode mode, bool readOnly);
    /// A private table in memory with the definition and rows given (values converted as
    /// fields convert them); no file, no locks, gone when the last cursor closes.
    static std::shared_ptr<TableFile> OpenMemory(const TableDef& def, const std::vector<std::vector<QVariant>>& rows);
    /// The same over rows already in storage form (ids ascending, one cell per field). The
    /// rows go into the table's SQLite store only when a statement first needs them; until
    /// then PendingRows() answers them, so a cursor that only walks them reads them there.
    static std::shared_ptr<TableFile> OpenMemory(const TableDef& def, const RowSet& rows);
    /// The same over the first rows of an answer whose other rows `rest` reads: they are read
    /// a slice at a time into the pending rows (ReadMoreRows), or all at once when a
    /// statement first needs the store (ReadAllRows). `rest` is dropped after its last row.
    static std::shared_ptr<TableFile> OpenMemory(const TableDef& def, const RowSet& rows, std::unique_ptr<RowSource> rest);
    ~TableFile();

    /// A second cursor of this process joins an open file (also one held exclusively).
    void Join() { ++m_sharedCount; }
    /// Called by each Table that closes; the last one releases the locks and connection.
    void Release(Mode mode);

    /// The connection (a table in memory gets its pending rows first).
    sqlite3* Db() const;
    /// The rows of a table in memory not yet written to its store (null otherwise).
    const RowSet* PendingRows() const { return m_pending.get(); }
    /// False while a table in memory's answer has rows still to read (OpenMemory with a rest).
    bool AllRowsRead() const { return !m_rest; }
    /// Reads up to `atMost` more rows of the answer after the pending rows (which every copy of
    /// them sees); answers AllRowsRead(). Raises what reading raises.
    bool ReadMoreRows(int atMost) const;
    /// Reads the answer's rows to its end.
    void ReadAllRows() const;
    const QString& Path() const { return m_path; }
    const TableDef& Def() const { return m_def; }
    /// Quoted name of the row table.
    const QString& RowTable() const { return m_rowTableQuoted; }
    const QString& RowTableName() const { return m_rowTable; }
    bool ReadOnly() const { return m_readOnly; }
    /// The process's kept descriptor of the file (its locks), -1 for a table in memory.
    int LockFd() const { return m_lockFd; }
    /// The file's device and inode when it was opened (0 for a table in memory).
    quint64 Device() const { return m_device; }
    quint64 Inode() const { return m_inode; }
    bool Exclusive() const { return m_exclusiveCount > 0; }

    /// A cached prepared statement (reset on StatementReset scope end).
    sqlite3_stmt* Statement(const QString& sql);
    /// Whether Statement(sql) is prepared already (answers from the cache, preparing nothing).
    bool HasStatement(const QString& sql) const { return m_statements.contains(sql); }
    /// Drops the cached statements (after a schema change), the kept ones too.
    void ClearStatements();
    /// A statement of one reader's own (one that stays open between its reads, which a
    /// statement shared through the cache must not): prepared, or taken from those readers
    /// gave back, so that a reader made for every search prepares nothing. Null when it does
    /// not prepare (the connection's error stands).
    sqlite3_stmt* TakeOwnStatement(const QString& sql);
    /// Gives a statement of TakeOwnStatement back, reset and unbound, for the next reader.
    void GiveBackOwnStatement(const QString& sql, sqlite3_stmt* s) noexcept;

    /// What a db::KeyedReader works out from the definition for a key field and the fields it
    /// reads (its statements' texts, which fields are integers), kept per file for the readers
    /// made after it (one or more a search): dropped with the statements, so a definition
    /// read again is worked out again.
    struct ReaderPlan {
        QString sql;      ///< the row by key
        QString walkSql;  ///< the reader's own walk; empty when the key is not unique
        /// the rows of a list of row numbers (for a reader of keys only, the keys of a list
        /// of keys); empty without a walk
        QString eachSql;
        std::vector<bool> integer;
        bool keysOnly = false;
    };
    const ReaderPlan* KeptReaderPlan(const QString& key) const {
        const auto it = m_readerPlans.constFind(key);
        return it == m_readerPlans.cend() ? nullptr : &*it;
    }
    const ReaderPlan& KeepReaderPlan(const QString& key, ReaderPlan plan) { return *m_readerPlans.insert(key, std::move(plan)); }

    /// Grows on every write this process makes to the file.
    qint64 LocalVersion() const { return m_localVersion; }
    /// Tells this open of the file from every other open of a file in the process (the
    /// local version starts again at each open).
    quint64 Serial() const { return m_serial; }
    /// A database transaction's commit: the local version grows (every cursor reads again)
    /// but the rows stay as this process wrote them, so RowVersion does not.
    void NoteDatabaseCommit() {
        ++m_localVersion;
        ++m_commitBumps;
    }
    /// Grows on every change of the rows this process sees: its writes and roll-backs, not
    /// the commits of its own writes.
    qint64 RowVersion() const { return m_localVersion - m_commitBumps; }
    /// Grows when another connection committed a change of the file since it was asked
    /// last (the commits of this process's own writes do not count).
    quint64 ForeignVersion() const;
    void BumpLocalVersion() { ++m_localVersion; }
    /// The file's change counter (changes whenever any connection commits a write), read
    /// from a shared read-only mapping of the first page so that checking it on every move
    /// costs no system call. Files under one page are read with pread instead.
    quint32 ExternalVersion() const;
    /// Copies `n` bytes of the file's header from `offset` out of that mapping; false (nothing
    /// copied) when the first page is not mapped or the bytes lie beyond it.
    bool HeaderBytes(int offset, unsigned char* out, int n) const;

    /// Write transactions: Begin starts one unless one runs (answers whether it started);
    /// it ends a read snapshot first, and commit or rollback resume it.
    bool BeginWrite();
    void CommitWrite();
    void RollbackWrite() noexcept;
    /// True while a write transaction runs (a read snapshot alone does not count).
    bool IsInTransaction() const;
    /// Whether the file this table opened still has its name: false once another program
    /// has removed it or put another file in its place (a database saved over this one),
    /// and BeginWrite then raises kTableReplaced. True for a table in memory.
    bool StillInPlace() const;

    /// Read snapshots (db::ReadSnapshot): the outermost begin opens a read transaction and
    /// takes the shared lock, unless a write transaction runs; the matching end closes it.
    /// With `wait` false the shared lock is not waited for: a file another program is
    /// committing raises kTableLocked at once (HoldReadsTogether tries again then).
    void BeginRead(bool wait = true);
    /// The outermost begin of a snapshot whose shared lock waits for the file's first read
    /// (SQLite's deferred BEGIN: a file the reads may never need costs no lock). That first
    /// read does not wait for another program committing the file: it raises kTableLocked at
    /// once (the files held beside it may be what that program waits for). Nested begins
    /// join it as BeginRead's do.
    void BeginReadDeferred();
    /// Whether a snapshot of this file may be begun deferred: this program has seen the
    /// file's change counter while it held the file's shared lock (a counter read without
    /// the lock may be a commit's under way, written before that commit lands).
    bool CanBeginDeferred() const { return m_lockedCounterKnown; }
    /// Takes the shared lock of a snapshot begun deferred now (no wait: kTableLocked when
    /// another program is committing the file); nothing when it is taken already or the
    /// snapshot was not begun deferred.
    void TakeDeferredLock();
    /// For a snapshot begun deferred: whether the file's change counter still reads what
    /// this program saw last while it held the file's shared lock, before the snapshot
    /// began, i.e. no commit of another program landed between then and the snapshot's lock
    /// (or now, when no read has taken it). When not, the next snapshots of the file are
    /// locked at their begin until its counter has been seen under a lock again. True for
    /// any other snapshot.
    bool UnchangedSinceDeferredBegin() const;
    void EndRead() noexcept;
    /// Ends the read transaction when it has been open longer than `afterMs`; the next
    /// read of the snapshot starts a new one. Only the outermost guard's renewal counts:
    /// while guards of an enclosing step hold the snapshot (several files read as one
    /// state), a renewal inside it does nothing.
    void RenewRead(int afterMs);
    /// Whether the read transaction has been open longer than `afterMs`.
    bool ReadOlderThan(int afterMs) const { return m_readOpen && m_readSince.isValid() && m_readSince.elapsed() >= afterMs; }
    /// A database transaction holds this file's transaction open until it commits.
    bool heldByDatabase = false;
    /// True while the read transaction of the snapshots is open.
    bool SnapshotReadOpen() const { return m_readOpen; }
    /// The identity db::ReadFileIdentity(const Table&) read last through this file, with the
    /// change counter and this process's version of the file then: the file's size and time
    /// change only with a commit, which moves the counter, so while both are as they were the
    /// identity is that one (no fstat).
    struct KeptIdentity {
        QByteArray stamp;
        quint64 file = 0;
        quint32 changes = 0;
        qint64 local = -1;  ///< LocalVersion when it was read; -1: none kept
    };
    KeptIdentity keptIdentity;
    /// Statements a reader of this layer keeps stepping between its calls while a snapshot's
    /// read transaction is open (db::KeyedReader): each is reset before that transaction
    /// ends (renewal, the last guard going, a write of this process), so that no statement
    /// keeps the file's shared lock past it.
    void AddOpenScan(sqlite3_stmt* s);
    void RemoveOpenScan(sqlite3_stmt* s);

    /// Re-reads the stored definition (after a change of it).
    void ReloadDefinition();

    /// From now until the file closes, reads copy its pages into the connection's page cache
    /// (bounded, about 2 MB) instead of mapping the file: see Table::CopyFilePages.
    void CopyPages();
    bool PagesCopied() const { return m_pagesCopied; }

    /// Path of every file the process has open, for whole-table operations.
    static bool IsOpenInProcess(const QString& path);
    /// Whether a Table of this process has the file at `path` open exclusively.
    static bool IsHeldAloneInProcess(const QString& path);

    /// Record locks: true when the row could be locked. A row another program holds (its
    /// save is under way) is waited for up to `waitMs` milliseconds (up to 2 s while a write
    /// of this file is open); a row another cursor of this process holds is refused at once.
    bool LockRecord(qint64 rowId, int waitMs = 0);
    void UnlockRecord(qint64 rowId);
    /// After a record's write: the record stays locked while what follows from the write is
    /// written (the post's events: a text table's word index), until EndFollowUp, so that
    /// another program never edits the record, and writes what follows from its edit,
    /// between this record's write and its follow-up. A new edit of this process takes the
    /// lock over.
    void HoldRecordForFollowUp(qint64 rowId);
    /// Ends HoldRecordForFollowUp: unlocks the record, unless a new edit took it over or a
    /// write transaction of the file is open (a write of several files: the record stays
    /// locked until it is committed or rolled back, so that another program never edits the
    /// record from the copy the write is about to replace).
    void EndFollowUp(qint64 rowId) noexcept;

private:
    TableFile() = default;
    /// A table in memory with its definition written and its row table made, inside the
    /// transaction that OpenMemory commits.
    static std::shared_ptr<TableFile> CreateMemory(const TableDef& def);
    void readDefinition();
    void checkRowsMatchDefinition();
    /// Writes the pending rows of a table in memory into its store.
    void writePending() const;

    QString m_path;
    QString m_key;  ///< canonical path, the key of the process's open files
    ConnectionPtr m_db;
    TableDef m_def;
    QString m_rowTable;
    QString m_rowTableQuoted;
    bool m_readOnly = false;
    /// In an UnsyncedFolder: commits do not sync and the rollback journal is kept in memory.
    bool m_unsynced = false;
    int m_sharedCount = 0;
    int m_exclusiveCount = 0;
    int m_lockFd = -1;
    quint64 m_device = 0;
    quint64 m_inode = 0;
    const unsigned char* m_header = nullptr;  ///< first page mapped read-only (change counter), or null
    qint64 m_localVersion = 0;
    quint64 m_serial = nextSerial();
    qint64 m_commitBumps = 0;
    mutable quint64 m_foreign = 0;
    mutable quint32 m_externalBase = 0;  ///< the change counter accounted for last
    mutable bool m_externalKnown = false;
    bool m_inWriteCheck = false;  ///< BeginWrite accounts for others' commits
    static quint64 nextSerial();
    QHash<QString, sqlite3_stmt*> m_statements;
    QMultiHash<QString, sqlite3_stmt*> m_ownStatements;  ///< given back by readers, free
    QHash<QString, ReaderPlan> m_readerPlans;
    QHash<qint64, int> m_recordLocks;
    std::vector<qint64> m_unlockAtEnd;  ///< written records unlocked when the transaction or the follow-up ends
    void unlockWritten() noexcept;
    int m_readDepth = 0;      ///< live read snapshots of this file
    bool m_readOpen = false;  ///< the open transaction is the snapshots' read transaction
    /// The open read transaction was begun deferred (BeginReadDeferred): its reads do not
    /// wait, and m_deferredCounter is the change counter it must still find.
    bool m_readDeferred = false;
    quint32 m_deferredCounter = 0;
    /// The change counter as it read last while this program held the shared lock (read as
    /// a read transaction that took the lock ends); not known before one, or after a
    /// deferred snapshot found the file changed.
    quint32 m_lockedCounter = 0;
    mutable bool m_lockedCounterKnown = false;
    QElapsedTimer m_readSince;
    std::vector<sqlite3_stmt*> m_openScans;
    bool m_pagesCopied = false;  ///< CopyPages was called: the file is not mapped
    mutable std::unique_ptr<RowSet> m_pending;
    /// What reads the rest of a table in memory's answer; null once it is all read. While it
    /// is set, m_pending is too.
    mutable std::unique_ptr<RowSource> m_rest;

    void suspendRead() noexcept;
    void resumeRead() noexcept;
    /// BEGIN IMMEDIATE once no commit over several files holds the file and none left by a
    /// dead program waits to be undone (see CommitTogether).
    void beginImmediate();
    /// A commit over several files whose program died between the files' commits leaves the
    /// files it committed changed until someone undoes it (RecoverInterruptedCommits). A read
    /// that has just taken the file's shared lock calls this: when SQLite rolled a hot journal
    /// back meanwhile (`rolledBackBefore` against HotJournalsRolledBack), or the file's change
    /// counter moved since it was last asked and a kept journal lies beside the file with its
    /// gate open, the dead commit is undone; answers whether it was, and then the read must
    /// begin again. While the counter stands still it costs no system call.
    bool undoDeadCommit(unsigned rolledBackBefore) noexcept;
    /// The same before a read that takes the lock itself (a statement outside a snapshot, or
    /// the first of a snapshot begun deferred); nothing while this connection holds a lock.
    void undoDeadCommitBeforeRead() noexcept;
    quint32 m_deadChecked = 0;         ///< the change counter when no dead commit was beside the file
    bool m_deadCheckedKnown = false;
    /// The statements of a read snapshot, run for every file at every search: kept apart from
    /// the statement cache (they are among its statements) so that no text is hashed for them.
    enum class Control { Begin, Commit, TakeSharedLock };
    std::array<sqlite3_stmt*, 3> m_control{};
    sqlite3_stmt* controlStatement(Control which);
    /// Runs a statement without results through the statement cache (raises on failure).
    void runCached(Control which);
};

/// Creates a table file's contents on an empty connection (within the caller's transaction).
void WriteDefinition(sqlite3* db, const QString& rowTable, const TableDef& def, const QString& context);
/// SQL creating the row table and its indexes.
QString CreateRowTableSql(const QString& rowTable, const TableDef& def);
QString CreateIndexSql(const QString& rowTable, const TableDef& def, const IndexDef& index);
QString SqliteIndexName(const QString& rowTable, const IndexDef& index);
QString ColumnType(FieldType type);

/// Adds the indexes to the file's definition and builds them (an index of the same name, or
/// the primary index, replaced), inside the caller's write transaction; the caller commits
/// and then reloads the file's definition.
void AddIndexes(TableFile& file, const QList<IndexDef>& indexes);

/// True when `path` lies directly in a folder an UnsyncedFolder names: its connections run
/// with synchronous off.
bool InUnsyncedFolder(const QString& path);

/// Whole-table operations open the file exclusively for their duration.
class ExclusiveFile {
public:
    explicit ExclusiveFile(const QString& path);
    ~ExclusiveFile();
    TableFile& operator*() const { return *m_file; }
    TableFile* operator->() const { return m_file.get(); }
    std::shared_ptr<TableFile> shared() const { return m_file; }

private:
    std::shared_ptr<TableFile> m_file;
};

/// The first bytes of a file (fewer when it is shorter), read through the process's kept
/// descriptor of the file: closing a descriptor of its own would drop every lock SQLite
/// holds on the file in this process. Null when the file cannot be opened. A file that is
/// not a SQLite file keeps no descriptor.
std::optional<QByteArray> ReadFileHead(const QString& path, int bytes);
/// Size of the file through the kept descriptor (-1 when unknown).
qint64 KeptFileSize(const QString& path);

/// Locks of whole-table operations keyed by file identity; kept open for the process while
/// the file has a name, or while the process uses it (ForgetRemovedFiles). Never mapped
/// (TableFile maps the file through a descriptor of its own).
int LockDescriptor(const QString& path);
/// Whether `path` still names the file of the lock descriptor `fd`. A lock taken on the
/// descriptor guards the file at `path` only when this holds after the lock was taken:
/// another program may have renamed a new file over the name after the descriptor was found
/// (every replacement of a table file is made under the old file's whole-table lock, so once
/// a lock is held on the file the name names, the name stays).
bool IsKeptFileAt(int fd, const QString& path);
void ForgetLockDescriptor(const QString& path);
/// Closes a lock descriptor of a file that was replaced or removed (and the file's mapping
/// descriptor with it).
void ForgetLockDescriptorFd(int fd);
/// Closes the kept descriptors of every file that has no name any more (another program
/// removed or replaced it) and that nothing in this process uses: no open table of it, no
/// change mark hold, no lock of this process on it (see table_file.cpp). The layer does this
/// itself when a table file closes and, now and then, when a new file is kept.
void ForgetRemovedFiles();
/// The number of files whose descriptors the process keeps.
std::size_t KeptFileCount();
/// Takes or releases the whole-table write lock on a lock descriptor.
bool LockTableWrite(int fd, bool lock);

/// The commit gate of a table file, a lock byte beside the others: a commit over several
/// files closes it (a write lock) on each of its files until all are committed or undone;
/// a writer passes it (a read lock, held only while its transaction starts). Never waits.
enum class CommitGate { Open, Closed, Passing };
bool LockCommitGate(int fd, CommitGate state);
/// Whether another program holds the commit gate closed (asked, never taken).
bool CommitGateClosedElsewhere(int fd);

/// The change mark of a table file, a lock byte beside the others (Table::HoldChangeMark):
/// a shared lock while any part of this process holds it (the holds are counted per
/// descriptor). Never waits.
void HoldChangeMark(int fd, bool hold);
/// Whether a program other than this one holds the change mark of the file.
bool ChangeMarkHeldElsewhere(int fd);

/// The folder claim of a table file, a lock byte beside the others (db::FolderClaim): a
/// program replacing or emptying the file's folder holds it (a write lock) on every table
/// file there. An open of the file by another program takes its open lock first and then
/// asks for the claim (TableFile::Open waits up to a second for a claim that lets go, then
/// refuses with kTableLocked); a claim is taken
/// first and then asks for the opens (OpenElsewhere). The holds of this process are counted
/// per descriptor (the lock goes with the last). Never waits; false (errno set) when the
/// lock cannot be taken.
bool HoldFolderClaim(int fd, bool hold);
bool FolderClaimedElsewhere(int fd);
/// Whether a program other than this one has the file open (shared or exclusively).
bool OpenElsewhere(int fd);

}  // namespace db::internal

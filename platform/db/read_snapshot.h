#pragma once

#include <memory>
#include <vector>

namespace db {

class Table;
struct ChangeStamp;

namespace internal {
class TableFile;
}

/// Keeps one read transaction open on a table file while it lives, so that a loop of reads
/// (seeks, moves, field and BLOB reads) through any cursor of this process on that file
/// takes the file's shared lock, and checks for a journal left by a crash, once instead of
/// on every read:
/// \code
///   db::ReadSnapshot snapshot(table);
///   for (int key : candidates) if (table.FindKey({key})) check(table);
/// \endcode
///
/// States of the file's connection:
/// - no snapshot: every read is a transaction of its own (SQLite's autocommit).
/// - snapshot: the outermost guard of the file began a read transaction and took the
///   shared lock; reads see the file as it was then. Nested guards (on any cursor of the
///   same file) only count; the outermost one ends the transaction when it goes.
/// - write: a post, delete, batch or database transaction of this process first ends the
///   snapshot, so the write commits when it would without a guard and is never hidden from
///   later reads; after the write commits or rolls back a new snapshot starts at the next
///   read. A guard made while a write transaction runs holds nothing (the write
///   transaction already keeps the file's lock).
///
/// While a snapshot is open, writers of other processes wait for it (up to the busy
/// timeout, 5 seconds, then their write fails with the table-locked engine error; readers
/// arriving after such a waiting writer wait behind it), and this
/// process cannot open the file exclusively or run whole-table operations on it (the guard
/// keeps the file open, kTableBusy). Guards are for short loops only; a loop that may run
/// long calls Renew() now and then to let waiting writers in. Writing the file through a
/// SQLite connection of another part of the system (SQL over attached files) while a guard
/// lives waits for the guard like another process does.
///
/// A guard on a closed table, or a default-constructed one, holds nothing.
class ReadSnapshot {
public:
    ReadSnapshot() = default;
    /// Starts (or joins) the snapshot of the table's file. Raises the engine error of the
    /// first read (kTableLocked when another process is writing the file for longer than
    /// the busy timeout).
    explicit ReadSnapshot(const Table& table);
    ~ReadSnapshot();
    ReadSnapshot(ReadSnapshot&& other) noexcept;
    ReadSnapshot& operator=(ReadSnapshot&& other) noexcept;
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

    /// True while this guard keeps a file's snapshot (also when a write of this process has
    /// ended it for the moment).
    bool Holding() const { return m_file != nullptr; }

    /// When the file's read transaction has been open longer than kRenewAfterMs, ends it and
    /// starts a new one at the next read, so that writers of other processes waiting for the
    /// lock get their turn; otherwise does nothing. Cheap enough to call on every pass of a loop.
    void Renew();
    static constexpr int kRenewAfterMs = 100;

    /// Ends this guard's part early (as the destructor does).
    void Release() noexcept;

    /// For a file taken later (HoldReadsTogether's `later`): takes its shared lock now, if no
    /// read took it yet, without waiting (kTableLocked when another program is committing
    /// the file); nothing for any other snapshot.
    void TakeLockNow();
    /// For a file taken later: whether no other program's commit of it landed since this
    /// program last held its lock, before the snapshots were taken together (its change
    /// counter reads as it did then), so that what was read of it, before its lock or
    /// after, is the file as it was then. True for any other snapshot.
    bool UnchangedSinceTaken() const;

private:
    friend std::vector<ReadSnapshot> HoldReadsTogether(const std::vector<const Table*>& tables,
                                                       const std::vector<const Table*>& later);
    friend void RenewTogether(std::vector<ReadSnapshot>& snapshots);
    /// The file of an open table (null when it is closed), for the readers of this layer
    /// that work on the file beside the table's cursor.
    static std::shared_ptr<internal::TableFile> FileOf(const Table& table);
    friend class KeyedReader;
    friend class KeyOrderReader;
    friend ChangeStamp GetChangeStamp(const Table& table);
    friend struct FileIdentity ReadFileIdentity(const Table& table);

    std::shared_ptr<internal::TableFile> m_file;
};

/// Snapshots of several tables that are read as one state (the word tables of a search and
/// the records their sets point to), in the order given; closed tables are left out. The
/// snapshots are taken all or none: a file that another program is committing is not
/// waited for while others are held (that program may be waiting for one of them, as a
/// commit over a table and its word table does): all are let go, and taken again a moment
/// later. Raises kTableLocked when they could not be had together within the busy timeout
/// (5 seconds), or the engine error of a first read that failed otherwise.
std::vector<ReadSnapshot> HoldReadsTogether(const std::vector<const Table*>& tables);

/// As above, with `later` files read as part of the same state only if the reads need them
/// (a View's records when its word table answered something): their read transactions
/// begin with the others but take no lock until their first read, which does not wait (a
/// program committing such a file may be waiting for one of the files held: the read
/// raises kTableLocked at once, and the caller lets all go and starts again). The files
/// held stand still from the moment they were taken, so a later file's state at its first
/// read belongs with theirs as long as it is the state it had when they were taken: the
/// caller checks UnchangedSinceTaken() once the reads are done and starts again when not
/// (what was read of it before its lock may be older). The counter it is checked against is
/// the one this program saw last while it held the file's lock: the counter in the file
/// when the snapshots are taken may be a commit's under way, written before it lands. A
/// later file whose counter this program has not seen so (never read under a snapshot, or
/// found changed by the last check) is locked with the others. The snapshots come back
/// `tables` first, then the later files locked with them, then the others.
std::vector<ReadSnapshot> HoldReadsTogether(const std::vector<const Table*>& tables,
                                            const std::vector<const Table*>& later);

/// ReadSnapshot::Renew for snapshots taken together: when the oldest has been open longer
/// than ReadSnapshot::kRenewAfterMs, all are let go and taken again together (as
/// HoldReadsTogether), so that writers of other programs waiting for any of them get their
/// turn and the reads after it again see one state; otherwise nothing happens.
void RenewTogether(std::vector<ReadSnapshot>& snapshots);

}  // namespace db

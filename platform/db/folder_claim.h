#pragma once

#include <QString>

#include <vector>

namespace db {

/// The claim of a database folder by an operation of this program that replaces or empties
/// it (a database saved, made or imported over it, a repair): while it stands, no other
/// program has a table of the folder open, and none opens one.
///
/// States: empty (holds nothing: made so, or released) and holding. Take claims every table
/// file of the folder (every file named "*.db" in any case): it holds the folder-claim lock
/// byte of each through the process's kept descriptor (internal::HoldFolderClaim) and then
/// asks whether another program has any of them open; Hold adds a file that is about to take
/// its name in the folder (a copied table put in place), so that the claim covers the files
/// of the new database as well as those of the old one. Another program's open of a claimed
/// file is refused with kTableLocked (its open asks for the claim after taking its own open
/// lock), so a program that starts opening the database during the operation is held off
/// until the claim ends. This program's own opens of claimed files are not refused (the
/// repair opens the tables it mends). The locks go with the claim, and with the program.
class FolderClaim {
public:
    FolderClaim() = default;
    ~FolderClaim() { Release(); }
    FolderClaim(const FolderClaim&) = delete;
    FolderClaim& operator=(const FolderClaim&) = delete;

    /// Claims `folder` (a missing or empty folder holds nothing to claim, which succeeds).
    /// Raises kTableBusy, naming the file, when another program has a table of it open,
    /// kTableLocked when another program claims it now, and kTooManyOpenFiles when this
    /// program may not hold one more file open (the claim keeps one descriptor per table
    /// file): nothing stays claimed then.
    void Take(const QString& folder);
    /// Adds the file at `path` to the claim (a file about to be renamed into the folder).
    /// Raises kTableLocked when another program claims it, kTooManyOpenFiles when this
    /// program may hold no more files open, kIoError when it cannot be opened otherwise.
    void Hold(const QString& path);
    /// Ends the claim (the destructor does it too).
    void Release() noexcept;
    /// The folder Take claimed; empty while nothing is claimed (also after a refused Take).
    const QString& Folder() const { return m_folder; }

private:
    struct Held {
        int fd;  ///< the process's kept descriptor of the file
        QString path;
        bool claimed;  ///< its claim byte held (false: a file this program may only read)
    };
    QString m_folder;
    std::vector<Held> m_held;
};

/// Whether another program has a table of `folder` open or claims the folder now, asked by
/// taking the claim and letting it go at once. Raises kTooManyOpenFiles when the claim
/// cannot be taken for want of descriptors (the answer is not known then).
bool FolderInUseElsewhere(const QString& folder);

/// The most table files a database folder holds. Views are numbered with two digits, each
/// with a data table and a word table, beside the database's own tables (settings, branches,
/// reports and their word tables): a thousand leaves room for every one of them, and an
/// operation that claims the folder holds a descriptor per table file, which the program
/// can keep open (the programs raise their limit of open files to at least 4096 at start
/// where the system lets them). A template package with more is refused as such.
inline constexpr int kMaxDatabaseTables = 1000;

/// Raises this process's limit of open files towards `wanted` (never past the system's hard
/// limit, never lowering it); answers the limit it has afterwards.
long RaiseOpenFileLimit(long wanted = 4096);

}  // namespace db

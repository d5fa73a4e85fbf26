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
    /// Raises kTableBusy, naming the file, when another program has a table of it open, and
    /// kTableLocked when another program claims it now; nothing stays claimed then.
    void Take(const QString& folder);
    /// Adds the file at `path` to the claim (a file about to be renamed into the folder).
    /// Raises kTableLocked when another program claims it, kIoError when it cannot be opened.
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
/// taking the claim and letting it go at once.
bool FolderInUseElsewhere(const QString& folder);

}  // namespace db

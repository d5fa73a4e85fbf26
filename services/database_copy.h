#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace db {
class FolderClaim;
}


namespace services {

/// Result codes of a database copy, in the shell's numbering where it has one.
namespace CopyResult {
inline constexpr int kOk = 0;
inline constexpr int kFileNotFound = 2;   ///< the source folder or a file of it is missing
inline constexpr int kTooManyFiles = 4;   ///< the destination's tables cannot all be held open to claim them
inline constexpr int kAccessDenied = 5;   ///< a file could not be read, written or made
inline constexpr int kInUse = 32;         ///< another program has the destination's database open, or claims it
inline constexpr int kDiskFull = 112;      ///< the destination's disk has no room left
inline constexpr int kSameFolder = 0x71;  ///< the destination is the source folder itself
}  // namespace CopyResult

/// How a copy ended: the code of the first failure and its text; files copied before it stay.
struct TCopyOutcome {
    bool Success = true;
    int Code = CopyResult::kOk;
    QString Text;
    QStringList Placed;  ///< the files a whole copy put in the destination (InstallDatabaseCopy)
};


/// True when the two paths name one existing folder, also through a link or with another
/// spelling ("a/./b", a trailing "/").
bool IsSameFolder(const QString& a, const QString& b);

/// A step of a database copy, told to a copy's progress hook (tests stop a copy there).
struct TCopyStep {
    enum StepStage {
        stCopying,     ///< before a file is copied into the side folder (`File` names it)
        stInstalling,  ///< the copy is whole and the folder is marked incomplete
        stRemoving,    ///< before an old table file of the destination is removed
        stPlacing,     ///< before a copied file takes its name in the destination
        stDone,        ///< the mark is gone: the destination is the new database
    };
    StepStage Stage = stCopying;
    QString File;
};
using TCopyProgress = std::function<void(const TCopyStep&)>;

/// The side folder a copy is made in, ".dossara-copy-<id>" inside the destination, held by
/// this program while it has it: a lock on the folder (flock), which the system drops when
/// the program ends, also when it is killed. The program's note of unfinished work names it
/// too while it exists (SetCopySideNote), so the next start clears the side folder of a
/// killed copy; RemoveAbandonedCopies clears those of a folder that no running program
/// holds.
///
/// States: empty (no folder) → held (Make) → gone (the destructor removes the folder with
/// what is still in it, then lets go; InstallDatabaseCopy empties and removes it when the
/// copy is in place).
class CopySide {
public:
    CopySide() = default;
    ~CopySide();
    CopySide(const CopySide&) = delete;
    CopySide& operator=(const CopySide&) = delete;
    /// Makes and holds a new side folder in `destination` (which exists); false when it
    /// cannot be made.
    bool Make(const QString& destination);
    /// The side folder's path; empty while none is held.
    const QString& Path() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
    std::shared_ptr<void> m_note;
};

/// Removes the side folders of copies in `folder` that no running program holds (what a
/// copy that was stopped left behind); a side folder a running copy holds stays.
void RemoveAbandonedCopies(const QString& folder);
/// Removes the side folder `side`, named by the note of a program that has ended, when it is
/// one and no running program holds it (also where the file system keeps no locks on folders).
void RemoveAbandonedCopy(const QString& side);

/// How a side folder is noted as the program's unfinished work while it exists: `note` is
/// called with its path before the folder is made, and what it answers is kept until the
/// folder has gone (the programs install a note of their private folder, which the next
/// start hands to RemoveAbandonedCopy). Empty: nothing is noted.
void SetCopySideNote(std::function<std::shared_ptr<void>(const QString& side)> note);

/// Copies every file of the database folder `source` into `destination` (made when missing,
/// with its parents), so that the destination becomes the new database only when the copy
/// is whole. The destination is claimed (db::FolderClaim) from before the copy starts until
/// the new database is in place: a destination whose database another program has open is
/// refused before anything is touched (kInUse), and another program that starts opening it
/// meanwhile is refused until the copy has ended.
///  1. the files are copied into a side folder ".dossara-copy-<id>" inside the destination
///     (CopySide; side folders that an earlier copy left are removed first, those that no
///     running program holds: RemoveAbandonedCopies); a table file of the table
///     layer is copied as one consistent snapshot through the table layer, so a program
///     writing to the database meanwhile never leaves a torn copy; any other file byte for
///     byte; journal files ("-journal", "-wal", "-shm") and sub-folders are left out;
///  2. InstallDatabaseCopy puts them in place.
/// A failure leaves the destination as it was (the side folder goes), or, during 2, marked
/// incomplete; a stop during 1 leaves the destination as it was (plus the side folder,
/// removed by the next start or the next copy there); a stop during 2 leaves the folder marked incomplete (db::
/// kIncompleteCopyMark), and opening it is refused. A destination that is the source folder
/// itself is refused before anything is touched (kSameFolder).
TCopyOutcome CopyDatabaseFolder(const QString& source, const QString& destination, const TCopyProgress& progress = {});

/// The outcome of a write into `destination` that failed with `text`: a full disk (the
/// write said so, or the folder has no room now) says that the disk is full.
TCopyOutcome CopyWriteFailure(const QString& destination, const QString& text, bool diskFull = false);

/// Step 1 alone: claims `destination` with `claim` (kInUse when another program has its
/// database open), makes the side folder `side` in it and copies `source` into it. The
/// caller may change the copy (empty its tables) before installing it, and keeps `claim` and
/// `side` until InstallDatabaseCopy has ended.
TCopyOutcome PrepareDatabaseCopy(const QString& source, const QString& destination, CopySide& side,
                                 db::FolderClaim& claim, const TCopyProgress& progress = {});

/// Step 2: marks the destination incomplete, removes the table files (and their journals)
/// of the database it held that the copy does not replace, so that it holds only the new
/// database, moves every file of `side` into it (each held by `claim` before it takes its
/// name), removes the side folder and then the mark. A `claim` that holds nothing yet is
/// taken first.
TCopyOutcome InstallDatabaseCopy(const QString& side, const QString& destination, db::FolderClaim& claim,
                                 const TCopyProgress& progress = {});

/// The sentence that tells the user that the database in `folder` is in use by another
/// program and so cannot be replaced now.
QString DatabaseInUseText(const QString& folder);
/// Shows DatabaseInUseText (error box, help context 10014).
void ShowDatabaseInUse(const QString& folder);

/// The sentence that tells the user that the folder's tables are more than this program can
/// hold open, so that the folder cannot be claimed (db::FolderClaim keeps a descriptor per
/// table file).
QString TooManyFilesToClaimText(const QString& folder);

/// When another program has the database in `folder` open (or claims the folder now), tells
/// the user so (ShowDatabaseInUse) and answers true; answers false, silently,
/// otherwise. A folder whose tables cannot all be held open to ask is refused too, saying so
/// (TooManyFilesToClaimText). The operations that replace or empty a folder ask it before
/// their questions.
bool RefuseDatabaseInUse(const QString& folder);

/// The folders an operation is about to make for its result: taken before the folder is
/// made (the check that offers to make it), it remembers the part of the path that does not
/// exist yet. An operation that fails takes back what it made: RemoveIfEmpty removes those
/// folders, the deepest first, each only while it is empty (a file put there meanwhile, by
/// this program or another, keeps it and the folders above it).
class MadeFolders {
public:
    explicit MadeFolders(const QString& folder);
    /// The folders `top` down to `folder` as made earlier (read back from a note of the work).
    MadeFolders(const QString& folder, const QString& top);
    /// The first folder of the path that did not exist; empty when the folder existed.
    const QString& Top() const { return m_top; }
    /// The folder itself.
    const QString& Deepest() const { return m_deepest; }
    void RemoveIfEmpty() const;

private:
    QString m_deepest;
    QString m_top;
};

/// Takes back a copy that was put in place whole but is not wanted after all (what the
/// operation had to do with it failed): a destination that `made` made goes whole (it holds
/// nothing but the copy and what opening it added); in another folder the files the copy
/// placed go, with their journals. Then the folders `made` names go when they are empty.
void RemovePlacedCopy(const QString& destination, const TCopyOutcome& copy, const MadeFolders& made);

}  // namespace services

#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QPixmap;

namespace core {

/// What the records manager's command line asks for. "/REPAIR" (whole parameter, trimmed,
/// any case) runs the repair wizard instead of opening a database; "/DB:<folder>" (the
/// first four characters in any case) names the database to open, the last one counting.
/// Every other parameter is ignored.
struct StartupCommandLine {
    bool Repair = false;
    QString DatabaseFolder;  ///< the text after "/DB:" as given; empty when none
};

/// Reads the parameters (without the program name).
StartupCommandLine ParseCommandLine(const QStringList& parameters);

/// Registers the program's numbered cursors: 1 and 2 the open and closed hand, 3 and 4 the
/// drag-copy cursor (one and several branches), 5 the text cursor of a field, 6 the
/// pointing hand of a check box.
void RegisterProgramCursors();
/// The registered cursors of the explorer's drag: a branch copied, without or with branches
/// below it (DRAGCOPYONE, DRAGCOPYMULTI).
inline constexpr int kDragCopyOne = 3;
inline constexpr int kDragCopyMulti = 4;
/// The picture of a drag cursor: the arrow (hot spot at the top left) with one sheet or a
/// stack of sheets (`multi`), and a plus sign for a copy. The move cursors of the drag are
/// the pictures without the plus sign.
QPixmap DragCursorPicture(bool copy, bool multi);

/// The start-up initialisation: registers the cursors (with a GUI), fills the folders of Globals() from the program folder and
/// the per-user Paths values, empties the View control and sets up the network and private
/// folders (warnings 10029 and 10028 when they cannot be made; start-up goes on).
///
/// Folders: Library and Template are Paths/"LibraryPath" and Paths/"TemplatePath", by
/// default "<program>/Library" and "<program>/Template", or the same names under the user's
/// data folder ("dossara") when the program folder has none. Network and Private are
/// "<program>/Network" and "<program>/Private", or the same names under the user's cache
/// folder ("dossara") when the program folder is not writable. Always answers true.
bool StartupInit(const QString& programFolder);

/// Creates the folder (with missing parents) when needed; warning 10029 when it cannot be.
bool SetNetworkDirectory(const QString& folder);

/// Takes this program's own numbered private folder below `folder`: for n = 1 .. 100 the
/// folder "<folder>/<n>" (created when missing) is taken when no running program holds the
/// lock on its lock file "Temp.<n>" (an advisory lock kept until ReleasePrivateDirectory and
/// dropped by the system when the program ends, so the folder of a killed program is taken
/// again, emptied of every file and working folder it left). `folder` becomes the chosen folder. Warning 10028 (and
/// false) when none can be taken or the lock file cannot be made. The other numbered
/// folders whose lock no running program holds (programs killed earlier) are cleared and
/// removed too, the leftovers their notes name first (UnfinishedWork); folders without a
/// lock file are left alone (a program may be making its own).
bool SetPrivateDirectory(QString& folder);

/// A task's note in this program's private folder naming what the task makes outside it
/// while it runs (a backup folder, an archive being written). The note goes when the task
/// ends; a program killed meanwhile leaves it behind, and the next program to start hands
/// what it names to the cleaner registered for its kind when it clears the private folder
/// of that program (a folder whose lock no running program holds). Nothing is noted when
/// this program has no private folder.
///
/// Note file "<private folder>/work-<serial>.note", UTF-8 lines: the kind, the path.
class UnfinishedWork {
public:
    UnfinishedWork(const QString& kind, const QString& path);
    ~UnfinishedWork();
    UnfinishedWork(const UnfinishedWork&) = delete;
    UnfinishedWork& operator=(const UnfinishedWork&) = delete;

private:
    QString m_note;
};

/// The kind of UnfinishedWork for a folder being made whole: its cleaner removes the folder
/// when it still holds the incomplete-copy mark (db::kIncompleteCopyMark), which the task
/// writes first and removes last.
inline const QString kUnfinishedFolder = QStringLiteral("folder");

/// The folder Check and Repair makes its backup copy of `databaseFolder` in, beside it:
/// "<folder> backup <yyyyMMdd-HHmmss>" of `when`.
QString RepairBackupFolder(const QString& databaseFolder, const QDateTime& when);

/// A backup folder being made (RepairBackupFolder): made with the incomplete-copy mark in it
/// and noted as unfinished work, the mark held locked by this program until Complete. A
/// program killed meanwhile leaves a folder that RemoveHalfMadeBackups, the next start's
/// clearing of its private folder, or both, remove; never one that looks whole.
///
/// States: made and marked (constructor; `Made` false when the folder could not be made
/// or marked, and it is gone then) → complete (Complete: the mark goes) or removed (the
/// destructor of an incomplete one).
class HalfMadeBackup {
public:
    explicit HalfMadeBackup(const QString& folder);
    ~HalfMadeBackup();
    HalfMadeBackup(const HalfMadeBackup&) = delete;
    HalfMadeBackup& operator=(const HalfMadeBackup&) = delete;
    bool Made() const { return m_lockFd >= 0; }
    /// Every file is in the folder and on the disk: the mark goes, the folder stays.
    void Complete();

private:
    QString m_folder;
    std::unique_ptr<UnfinishedWork> m_note;
    int m_lockFd = -1;  ///< the mark, locked while the backup is being made
    bool m_complete = false;
};

/// Removes the backup folders beside `databaseFolder` that a Check and Repair killed while
/// it made them left behind: folders named as RepairBackupFolder names them that still hold
/// the incomplete-copy mark while no program holds its lock, or that are empty. Runs where
/// a database is opened or checked. Never raises.
void RemoveHalfMadeBackups(const QString& databaseFolder);

/// Registers what clears the leftovers of an UnfinishedWork of `kind` (the path it named);
/// the cleaner must remove only what is provably left by the ended program. Registered
/// before StartupInit.
void RegisterLeftoverCleaner(const QString& kind, std::function<void(const QString& path)> cleaner);

/// Clears what a program that has ended left: runs the cleaners of the notes in the
/// private folder `folder` and empties it but for the lock file `keep`.
void ClearEndedProgramFolder(const QString& folder, const QString& keep);

/// Closes the lock file, deletes every file and working folder of the private folder (for
/// good, not to the trash: they are the program's scratch files) and removes the folder. Failures are
/// ignored; a folder left behind is taken again by a later program.
void ReleasePrivateDirectory();

}  // namespace core

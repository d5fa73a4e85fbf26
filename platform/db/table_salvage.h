#pragma once

#include "platform/db/field_def.h"

#include <QString>

#include <optional>
#include <vector>

namespace db {

/// What rebuilding a damaged table file from its readable rows found.
struct SalvageResult {
    int RowsKept = 0;
    /// Rows that could not be read: the row numbers between two rows read whose look-up
    /// failed (each such number held a row in a table numbered without gaps), plus the
    /// rows the new file refused (a key repeated by damaged rows).
    int RowsLost = 0;
    /// Rows before the first or past the last row read may be lost too (the look-ups there
    /// failed), or no row could be read at all, so their number is not known.
    bool MoreLost = false;
    /// The row numbers of rows that SQLite answers as if whole but that the damage cut
    /// short (their bytes, or bytes of their overflow pages, lie past the end of a file cut
    /// in the middle of a page, and read as zeros): they are left out and counted in
    /// RowsLost, one for each cut cell (cells whose number was cut away too all read as
    /// row 0).
    std::vector<qint64> CutRows;
    /// The name the damaged file was given beside the new one; empty when it was removed
    /// (every row was read and the caller did not ask to keep it).
    QString KeptAs;
};

/// Rebuilds a damaged table file: every row that SQLite can still read is copied, with its
/// row number and stored values unchanged, into a new file made from the file's stored
/// definition (or `fallback` when the stored one cannot be read), which then takes the
/// table's name. The damaged file is renamed to "<name>.damaged-<yyyyMMdd-hhmmss>" beside
/// it (its journal with it) and kept when any row was lost or `keepDamaged` is set,
/// removed otherwise. Rows are read in row-number order; past a damaged page the search
/// goes on from the table's end and then row number by row number between the two.
/// Raises kTableBusy when the table is open, kDiskFull or kIoError when the new file cannot
/// be made or put in place (the damaged file is then where it was, as it was).
///
/// A kill at any point leaves the table's name on the damaged file or on the new one:
///  1. the new file is made in the side folder ".dossara-salvage-<process>-<id>", synced,
///     and the file "finished" (rows kept, rows lost, more lost) written there and synced;
///  2. the damaged file gets the second name "<name>.damaged-<stamp>" (a hard link), its
///     journal moves to that name;
///  3. the new file is renamed over the damaged one; the side folder goes.
/// RestoreInterruptedSalvage puts back what a salvage killed between its steps (or an
/// earlier version's, which could leave the name empty) left.
SalvageResult SalvageTableFile(const QString& folder, const QString& tableName, const TableDef& fallback,
                               bool keepDamaged);

/// A free name "<name>.damaged-<yyyyMMdd-HHmmss>[-<n>]" in `folder` for a damaged copy.
QString DamagedCopyName(const QString& folder, const QString& name);
/// The damaged copies of `tableName` that salvages kept in `folder`, newest first.
QStringList DamagedCopies(const QString& folder, const QString& tableName);

/// For a table whose file is missing: puts back what an interrupted salvage of it left, in
/// this order: the finished new file of a side folder whose process has ended (its counts
/// from the "finished" mark); else the newest damaged copy, rebuilt again by
/// SalvageTableFile (the copy is kept); else the table of an unmarked side folder of an
/// earlier version when it verifies sound without a journal (rows past those it holds may
/// be lost). Answers what the table holds now, KeptAs naming the damaged copy; nullopt
/// when the table is there or nothing was left. Raises as SalvageTableFile, the folder then
/// as it was (a copy that could not be rebuilt again leaves the table's name free).
std::optional<SalvageResult> RestoreInterruptedSalvage(const QString& folder, const QString& tableName,
                                                       const TableDef& fallback);

/// Puts the closed, synced file `newFilePath` (in a side folder of `folder`) in place of
/// the table file `name`, the old file keeping the second name `keptName` (its journal
/// moves with it): at every moment one of the two holds the table's name. Raises kIoError
/// with nothing changed when a step fails.
void ReplaceKeepingOld(const QString& folder, const QString& name, const QString& newFilePath, const QString& keptName);

/// Makes a side folder ".dossara-salvage-<process>-<id>" in `folder` for a table file made
/// to replace one of the folder's (kIoError when it cannot be made). Without the "finished"
/// mark its file is never put in place by RestoreInterruptedSalvage.
QString NewSideFolder(const QString& folder);

/// Removes the side folders of salvages whose process has ended (folders of a running
/// process and of another form are kept).
void RemoveAbandonedSalvageFolders(const QString& folder);

}  // namespace db

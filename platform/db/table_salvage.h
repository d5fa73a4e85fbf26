#pragma once

#include "platform/db/field_def.h"

#include <QString>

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
/// Raises kTableBusy when the table is open, kIoError when the new file cannot be made or
/// put in place (the damaged file is then where it was).
SalvageResult SalvageTableFile(const QString& folder, const QString& tableName, const TableDef& fallback,
                               bool keepDamaged);

}  // namespace db

#pragma once

#include "platform/db/field_def.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace services {

class TRepairLog;

/// A table the program opens with a database, with what it takes to make it again.
struct TNeededTable {
    QString FileName;
    /// The layout the table must have; for a word table its record table's word layout is
    /// made by the index build instead.
    db::TableDef Definition;
    /// A word table: the record table whose text it indexes; empty for a record table.
    QString RecordTable;
    /// A word table: the fields it indexes (empty: every text field of the record table).
    QStringList Fields;
    /// Fields the table may hold beside the definition's (View fields on their way out).
    QStringList MayAlsoHave;
    /// A record table: the View (index) whose records it holds; -1 for any other table.
    int View = -1;
};

/// One thing that keeps the program from opening a database, or that it would read wrong.
struct TDatabaseFault {
    enum FaultKind {
        fkMissing,       ///< a table the program opens is not in the folder
        fkWrongTable,    ///< the file holds another table (fields or word index of another)
        fkDamaged,       ///< rows, pages or the header of the file are damaged
        fkIndexDamaged,  ///< only an index of the file is damaged or missing
        fkViewCount,     ///< the stored number of Views is wrong or fails its check value
        fkSettings,      ///< settings rows fail their check value (they read their defaults)
        fkViewMissing,   ///< the settings of a View are gone while later Views are stored
        fkFieldCount,    ///< a View's stored number of fields is wrong or fails its check value
        fkBranchesWithoutView,   ///< branches of Hierarchy.DB belong to Views the settings do not define
        fkRecordsWithoutBranch,  ///< records of a View table that no branch of the View reaches
        fkBranchesWithoutRecord, ///< branches of a View whose record is not in the View's table (lost)
    };
    /// True for what no repair gives back, said lost each time it is found.
    static bool Lost(FaultKind kind) {
        return kind == fkBranchesWithoutView || kind == fkRecordsWithoutBranch || kind == fkBranchesWithoutRecord;
    }
    /// True for the faults of the settings table's rows (not of a table file).
    static bool InSettings(FaultKind kind) {
        return kind == fkViewCount || kind == fkSettings || kind == fkViewMissing || kind == fkFieldCount;
    }
    FaultKind Kind = fkMissing;
    QString FileName;
    QString Reason;
};

/// What the program needs of the database in `folder` and what is wrong with it, checked
/// as opening the database checks it: the settings table and its View definitions (the
/// number of Views stored and believed, the check value of every setting), Hierarchy.DB
/// and its word table, every View's table and word table (present, the fields the View
/// gives, a word index of that table), and every table file of the folder verified with
/// its indexes. Never raises; `Tables` lists what was checked.
struct TDatabaseCheck {
    std::vector<TNeededTable> Tables;
    std::vector<TDatabaseFault> Faults;
    /// False when the folder holds no settings table the check could read: nothing else
    /// can be known then, and nothing is repaired.
    bool SettingsReadable = false;
};
TDatabaseCheck CheckDatabase(const QString& folder);

/// What a repair did: one sentence per fault, in the order repaired.
struct TRepairOutcome {
    QStringList Repaired;
    QStringList NotRepaired;
    /// What the repairs could not keep, a sentence each ("Lost: ..."): per View table the
    /// branches left without their record (each named in the log), per rebuilt table the
    /// rows that could not be read, and the branches and records the program cannot reach.
    QStringList Lost;
    /// A write failed for want of room: the steps after it were not tried (they are in
    /// NotRepaired, saying so). Before the first step: nothing was changed.
    bool DiskFull = false;
};

/// Repairs the faults of `check` in `folder` (the database must be closed): a View whose
/// settings are gone while later Views are stored is defined again over the table file no
/// other View uses (a new empty one when there is none), so that the later Views keep their
/// numbers; the number of Views is set to the Views stored, and a View's number of fields to
/// its fields stored; a View table that can be read and still holds at least half of its
/// View's fields, but does not match them, is never emptied: a column the settings name is added to it, a field takes the type of
/// its column, and a column no field names gets a field; a damaged table is rebuilt from the rows that can
/// still be read into a new file, the damaged one kept beside it as
/// "<name>.damaged-<date>" (an index-only damage loses no row: that file is removed); a
/// file holding another table steps aside as "<name>.wrong-<date>"; a missing or
/// displaced record table is made anew, empty; a word table that is missing, damaged or
/// of another table is built again from its record table. Each repair and each failure
/// takes the next `counter` value and writes its sentences to the log. Last, every branch
/// of a View whose record is not in the View's table is named ("Lost: ..."), and branches of
/// Views not defined, records without a branch and branches found without their record are
/// said lost (nothing gives them back; the last are not counted as not repaired, their
/// sentence being the same "Lost: ..." the repair that lost them said).
///
/// A table missing because an earlier repair was killed while it put a rebuilt table in
/// place is put back from what that repair left (db::RestoreInterruptedSalvage) before it
/// would be made anew. Every table is made in a side folder and put in place in one rename,
/// so a kill leaves the old table or the new one. A folder without room for a journal is
/// not touched (DiskFull, every fault not repaired); a step that finds the disk full
/// changes nothing and ends the repair. Word tables are built again only for record tables
/// that changed or when they are themselves at fault.
TRepairOutcome RepairDatabase(const QString& folder, const TDatabaseCheck& check, TRepairLog& log, int& counter);

/// Copies every file of the folder byte for byte (damaged ones too) into `backup`, which
/// is made (an existing one is refused); false with `error` saying which file failed, or
/// "There is not enough space on the disk.", and no backup folder left. The folder holds
/// the incomplete-copy mark until every file is on the disk, and is noted as unfinished
/// work (core::UnfinishedWork), so a half-made backup of a killed program goes at the
/// next program's start.
bool BackUpDatabaseFolder(const QString& folder, const QString& backup, QString& error);

namespace testing {
/// Called by BackUpDatabaseFolder once its folder is made and marked, before each file it
/// copies and before it takes the mark away, with the number of such steps so far (1 for
/// the first); empty switches it off. A test program ends itself there to stand for a
/// program killed at that point (the copies do not go through the table layer, so its
/// step hook does not reach them).
void SetBackupStepHook(std::function<void(int steps)> hook);
}  // namespace testing

}  // namespace services

#pragma once

#include "platform/db/field_def.h"

#include <QString>
#include <QStringList>

namespace db {

class Table;

/// Whole-table operations on table files by folder and name (names resolve
/// case-insensitively). Each holds the table exclusively while it runs, so it fails with
/// kTableBusy while any connection (this process or another) has the table open, and each
/// is one transaction: on failure the table is as it was.

/// Removes every row.
void EmptyTableFile(const QString& folder, const QString& tableName);
/// Deletes the table's file and its journal (also of a damaged table).
void DeleteTableFile(const QString& folder, const QString& tableName);
/// Puts the closed file `newFilePath` (on the same file system) in place of the table's file
/// in one rename, so that at every moment one of the two is there whole. Answers false, and
/// does nothing, when a journal lies beside the table's file (it may be hot: it belongs to
/// the old rows and must never meet the new ones).
bool ReplaceTableFile(const QString& folder, const QString& tableName, const QString& newFilePath);
/// ReplaceTableFile for a replacement the caller has made recoverable before (a mark that
/// the new file replaces the old one, kept until it is in place): a journal beside the old
/// file is removed first (it belongs to rows that are given up), then the new file is
/// renamed over the old one in one step under the whole-table lock, so that a program
/// opening the table finds the old file or the new one at every moment. Raises kTableBusy
/// while any connection has the table open, kIoError when the rename fails (nothing changed
/// but the journal).
void ReplaceTableFileDroppingJournal(const QString& folder, const QString& tableName, const QString& newFilePath);
/// ReplaceTableFile for a table this process holds alone (a Table open with Exclusive): the
/// hold keeps every other writer, of this process or another, away from the old file until
/// the new one is in its place, so no write lands in the old file between the end of the
/// hold and the replacement. A journal beside the old file is removed first (the caller has
/// made the replacement recoverable before, see TableJournalBeside). The holder still has
/// the old file open: it is closed afterwards and lets the old file go then. Raises
/// kNeedExclusive when this process does not hold the table alone, kIoError when the rename
/// fails (nothing changed but the journal).
void ReplaceHeldTableFile(const QString& folder, const QString& tableName, const QString& newFilePath);
/// Whether a journal lies beside the table's file.
bool TableJournalBeside(const QString& folder, const QString& tableName);
/// Renames the file or folder `from` to `to` in one step (replacing a file `to`; both on one
/// file system) and waits until the new entry is on the disk. The test step hook
/// (fault_injection.h) runs before the rename. False, with nothing changed, when the
/// rename fails.
bool RenameFileDurably(const QString& from, const QString& to);
/// Gives the file `from` the second name `to` (a hard link; a byte copy, synced, where the
/// file system has none), so that both names hold it; the folder entry is waited for. False
/// when `to` exists or cannot be made.
bool LinkFileDurably(const QString& from, const QString& to);
/// Waits until the folder's entries (names made, renamed or removed) are on the disk.
void SyncFolderEntries(const QString& folder);
/// Renames the file (and its row table, so SQL over the file finds it by the new name).
/// kTableExists when the new name is taken.
void RenameTableFile(const QString& folder, const QString& tableName, const QString& newTableName);
/// Copies a table (shared access to the source is enough) to a new or replaced file.
void CopyTableFile(const QString& folder, const QString& tableName, const QString& destFolder,
                   const QString& destTableName, bool replace = false);

/// Copies a table file as one consistent snapshot: its bytes are read inside one read
/// transaction, so rows another program commits meanwhile are either wholly in the copy or
/// not at all. The copy is written beside `destFolder`/`destFileName`, flushed to the disk
/// and renamed into place, so the destination is never half written; the source's journal
/// is never copied. Raises kTableNotFound, kTableLocked (a writer held the file throughout),
/// kIoError.
void SnapshotTableFile(const QString& folder, const QString& tableName, const QString& destFolder,
                       const QString& destFileName);
/// Copies the file `from` (any file, not a table) byte for byte to `to` the same way: the
/// copy is written beside `to`, flushed and renamed into place, through the layer's writes
/// (the test hooks of fault_injection.h reach it). Raises kDiskFull when the device has no
/// room for it, kTableNotFound when `from` is missing, else kIoError; nothing of the copy is
/// left then.
void CopyFileDurably(const QString& from, const QString& to);

/// Adds a secondary or primary index (kKeyViolation when rows break a unique one).
void AddIndexToFile(const QString& folder, const QString& tableName, const IndexDef& index);
/// Adds several indexes in one transaction (the table opened once), as AddIndexToFile one
/// after the other would leave the file; a later index of the same name replaces an earlier.
void AddIndexesToFile(const QString& folder, const QString& tableName, const QList<IndexDef>& indexes);
/// While one lives, the table files created or opened in `folder` commit without waiting for
/// the disk (SQLite's synchronous setting off; the rollback journal is kept in memory, so a
/// failed transaction is still undone, but no journal file is written). For a folder that nobody reads until its files are put in
/// place, such as an index build's side folder: the owner makes each file durable with
/// SyncTableFile before it installs it. Nests; a connection keeps the setting it was opened
/// with.
class UnsyncedFolder {
public:
    explicit UnsyncedFolder(const QString& folder);
    ~UnsyncedFolder();
    UnsyncedFolder(const UnsyncedFolder&) = delete;
    UnsyncedFolder& operator=(const UnsyncedFolder&) = delete;

private:
    QString m_folder;
};
/// Waits until the table file's contents are on the disk (kTableNotFound, kIoError). The
/// test step hook runs first.
void SyncTableFile(const QString& folder, const QString& tableName);
/// Deletes an index by name; "" deletes the primary index.
void DeleteIndexFromFile(const QString& folder, const QString& tableName, const QString& indexName);

/// What a column change asks for; an empty name, ftUnknown or a size of 0 keep that part.
struct FieldChange {
    QString Name;
    FieldType DataType = FieldType::ftUnknown;
    int Size = 0;
};

/// How values convert in a restructure.
struct RestructureOptions {
    /// Pattern of dates written as text (QDate::fromString/toString), "" for ISO "yyyy-MM-dd".
    QString ShortDateFormat;
};

/// Restructure of one column, data kept (table held exclusively, packed afterwards).
/// Conversions: text to number parses or gives null; text cut to a shorter size; number
/// to integer rounds; logical to text "TRUE"/"FALSE" and back (other texts give null);
/// text to date parses with the short date format or gives null; dates to text use it.
/// A change that would lose data the request did not ask to lose (a number out of the
/// new type's range, rows that would collide in a unique index, a required field left
/// null) raises kDataLoss and leaves the table as it was.
void AddTableField(const QString& folder, const QString& tableName, const FieldDef& field);
void ChangeTableField(const QString& folder, const QString& tableName, const QString& oldName,
                      const FieldChange& change, const RestructureOptions& options = {});
void DropTableField(const QString& folder, const QString& tableName, const QString& name);

/// Converts one stored value for a restructure; answers false (value unchanged) when the
/// conversion would lose data that the change did not ask to lose.
bool ConvertForRestructure(const FieldDef& from, const FieldDef& to, const QVariant& value,
                           const RestructureOptions& options, QVariant& result);

/// Rewrites the file without free space (rows deleted before give their space back).
void PackTableFile(const QString& folder, const QString& tableName);

/// Checks that every index of the definition exists in the file and agrees with the rows;
/// raises kCorruptFile naming the first index that does not, kIndexNotFound for a missing one.
void CheckTableIndexes(const QString& folder, const QString& tableName);

/// Result of verifying a table file: Level 0 sound, 1 an index is damaged, 2 rows or the
/// definition's agreement with them are damaged, 3 the header (file format or stored
/// definition) is damaged. Problems lists what was found, one text each.
struct VerifyResult {
    int Level = 0;
    QStringList Problems;
};
/// Never raises for damage; raises kTableNotFound for a missing file and kTableBusy when
/// another connection holds the table exclusively.
VerifyResult VerifyTableFile(const QString& folder, const QString& tableName);

/// Appends every row of the source (in its current order and range) to the destination,
/// field by field by position (extra fields of either side are left out), converting
/// values; one transaction: a failing row (key violation, bad value) rolls all back.
/// Both tables open; answers the number of rows appended.
int BatchAppend(Table& source, Table& destination);

}  // namespace db

/*
 * Implements a cursor over one SQLite-backed table file, with its order, ranges, moves, searches,
 * edits and whole-table work. Opening by name, cloning and opening in memory meet in openOnFile,
 * which sets up the fields, resolves the order and loads the first row. Rows are read through
 * queries that d->sql builds and are held as a batch in d, while edits gather in d->buffer until
 * Post writes them. Moves and searches begin with checkBrowseMode, which settles a pending edit
 * first. The file's open mode and the record lock are kept in d, because they must be given back
 * before the file is let go.
 */
#include "platform/db/table.h"

#include "platform/base/scope_exit.h"
#include "platform/base/text_cut.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/db_log.h"
#include "platform/db/internal/row_writes.h"
#include "platform/db/internal/table_file.h"
#include "platform/db/internal/table_impl.h"
#include "platform/db/internal/values.h"
#include "platform/db/table_utils.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QHash>
#include <QMetaMethod>

#include <algorithm>
#include <utility>

namespace db {

using internal::ColumnValue;
using internal::Quote;
using internal::RowSet;
using internal::SqlQuery;
using internal::TableFile;

namespace {

// For these types a row carries only the length of the column, so walking a table does not load
// pictures. blobValue fetches the bytes by rowid when they are asked for.
bool isLazyBlob(FieldType t) { return t == FieldType::ftGraphic || t == FieldType::ftBlob; }

}  // namespace

Table::Table(QObject* parent) : QObject(parent), d(std::make_unique<Impl>()) {}

Table::~Table() {
    if (Active()) {
        // Closing quietly: no events from a destructor.
        if (d->lockedRow) d->file->UnlockRecord(d->lockedRow);
        // The mode passed here must be the one the file was opened with, and the record lock has
        // to be gone before it, since unlocking goes through the same file.
        d->file->Release(d->mode);
        d->file.reset();
    }
}

// ---- setup ----

void Table::checkActive() const {
    if (!Active()) Raise(ErrorCode::kTableClosed, QStringLiteral("Table: %1").arg(m_tableName));
}

void Table::checkInactive() const {
    if (Active()) Raise(ErrorCode::kTableOpen, QStringLiteral("Table: %1").arg(m_tableName));
}

// The names and modes can change only while the table is closed, because an open cursor goes on
// using them, for instance to resolve its folder.
void Table::SetDatabaseName(const QString& name) {
    checkInactive();
    m_databaseName = name;
}

void Table::SetTableName(const QString& name) {
    checkInactive();
    m_tableName = name;
}

void Table::SetExclusive(bool exclusive) {
    checkInactive();
    m_exclusive = exclusive;
}

void Table::SetReadOnly(bool readOnly) {
    checkInactive();
    m_readOnly = readOnly;
}

// Hands out shared ownership, so the file object outlives a Close that happens while a caller is
// still using it.
std::shared_ptr<TableFile> Table::openFile() const { return Active() ? d->file : nullptr; }

QString Table::Folder() const { return Database::ResolveFolder(m_databaseName); }

QString Table::FilePath() const {
    // An open table's file is the one it opened: its name as found then, with no look-up in
    // the folder (a search asks for it several times).
    if (Active() && d->file && d->file->Path() != QLatin1String(":memory:")) {
        QString folder = Folder();
        // The joined path is kept until the file's serial or the resolved folder differs from the
        // one it was built for. The folder is resolved on every call, so a database name that
        // comes to mean another folder is noticed.
        if (d->filePathSerial != d->file->Serial() || d->filePathFolder != folder) {
            d->filePath = QDir(folder).filePath(QFileInfo(d->file->Path()).fileName());
            d->filePathFolder = std::move(folder);
            d->filePathSerial = d->file->Serial();
        }
        return d->filePath;
    }
    return TableFilePath(Folder(), m_tableName);
}

void Table::CopyFilePages() {
    if (const std::shared_ptr<internal::TableFile> file = openFile()) file->CopyPages();
}

bool Table::FilePagesCopied() const {
    const std::shared_ptr<internal::TableFile> file = openFile();
    return file && file->PagesCopied();
}

bool Table::Exists() const { return !FindTableFile(Folder(), m_tableName).isEmpty(); }

// An open table takes the definition its file already holds, and a closed one reads it from the
// folder.
void Table::UpdateDefs() {
    if (Active()) {
        m_def = d->file->Def();
        return;
    }
    m_def = ReadTableDef(Folder(), m_tableName);
}

void Table::CreateTable() {
    checkInactive();
    CreateTableFile(Folder(), m_tableName, m_def, true);
}

namespace {

/// Runs a whole-table operation on a closed table, or on one this cursor holds
/// exclusively by closing it around the operation and opening it again.
template <typename F>
void aroundExclusive(Table& t, F&& work) {
    if (!t.Active()) {
        work();
        return;
    }
    // A table opened shared is refused before anything is closed, so the cursor stays as it was.
    if (!t.Exclusive()) Raise(ErrorCode::kNeedExclusive, QStringLiteral("Table: %1").arg(t.TableName()));
    // Closing drops the position, order state and range, so the cursor comes back at the beginning
    // of the table and not on the row it stood on. The close and open events run as well.
    t.Close();
    base::ScopeExit reopen([&] { t.Open(); });
    work();
}

}  // namespace

void Table::DeleteTable() {
    checkInactive();
    DeleteTableFile(Folder(), m_tableName);
}

void Table::EmptyTable() {
    aroundExclusive(*this, [&] { EmptyTableFile(Folder(), m_tableName); });
}

void Table::RenameTable(const QString& newTableName) {
    checkInactive();
    RenameTableFile(Folder(), m_tableName, newTableName);
    // The name is changed only after the file was renamed. If the rename raises, the component
    // still names the existing table.
    m_tableName = newTableName;
}

void Table::AddIndex(const QString& name, const QString& fields, IndexOptions options) {
    aroundExclusive(*this, [&] { AddIndexToFile(Folder(), m_tableName, IndexDef{name, fields, options}); });
    // A table that was reopened has already taken the new definition in openOnFile, so only a
    // closed one has to read it here. DeleteIndex does the same.
    if (!Active()) UpdateDefs();
}

void Table::DeleteIndex(const QString& name) {
    aroundExclusive(*this, [&] { DeleteIndexFromFile(Folder(), m_tableName, name); });
    if (!Active()) UpdateDefs();
}

// ---- opening ----

void Table::fire(const NotifyEvent& event) {
    // An event without a handler is skipped, so the Do methods below can be called at any time.
    if (event) event(*this);
}

void Table::DoBeforeOpen() { fire(BeforeOpen); }
void Table::DoAfterOpen() { fire(AfterOpen); }
void Table::DoBeforeClose() { fire(BeforeClose); }
void Table::DoAfterClose() { fire(AfterClose); }
void Table::DoBeforeEdit() { fire(BeforeEdit); }
void Table::DoAfterEdit() { fire(AfterEdit); }
void Table::DoBeforeInsert() { fire(BeforeInsert); }
void Table::DoAfterInsert() { fire(AfterInsert); }
void Table::DoBeforePost() { fire(BeforePost); }
void Table::DoAfterPost() { fire(AfterPost); }
void Table::DoBeforeCancel() { fire(BeforeCancel); }
void Table::DoAfterCancel() { fire(AfterCancel); }
void Table::DoBeforeDelete() { fire(BeforeDelete); }
void Table::DoAfterDelete() { fire(AfterDelete); }
void Table::DoBeforeScroll() { fire(BeforeScroll); }
void Table::DoAfterScroll() { fire(AfterScroll); }
void Table::DoOnNewRecord() { fire(OnNewRecord); }

// Building and sending the signal is skipped when nobody is connected or controls are disabled.
// Nothing is queued meanwhile: EnableControls makes up for it with one signal of each kind.
void Table::notifyScrolled() {
    static const QMetaMethod signal = QMetaMethod::fromSignal(&Table::Scrolled);
    if (m_disableCount == 0 && isSignalConnected(signal)) emit Scrolled();
}

void Table::notifyData() {
    static const QMetaMethod signal = QMetaMethod::fromSignal(&Table::DataChanged);
    if (m_disableCount == 0 && isSignalConnected(signal)) emit DataChanged();
}

void Table::EnableControls() {
    // Calls nest. With a count of 2 the first call lowers it to 1 and stays silent, and the second
    // reaches 0 and emits both signals. A call at 0 does nothing, so the count cannot become
    // negative.
    if (m_disableCount > 0 && --m_disableCount == 0) {
        emit DataChanged();
        emit Scrolled();
    }
}

void Table::Open() {
    if (Active()) return;
    OpenCursor();
}

void Table::OpenCursor() {
    // The event runs before the folder and file are looked up, so a handler can still set the
    // database or table name for this opening.
    DoBeforeOpen();
    const QString folder = Folder();
    const QString found = FindTableFile(folder, m_tableName);
    // An empty table name is refused whatever the search of the folder gave back.
    if (m_tableName.isEmpty() || found.isEmpty())
        Raise(ErrorCode::kTableNotFound, QStringLiteral("Table: %1").arg(QDir(folder).filePath(m_tableName)));
    const QString path = QDir(folder).filePath(found);
    // The mode is stored because Close, the destructor and a failed opening must release the file
    // with the same one.
    d->mode = m_exclusive ? TableFile::Mode::Exclusive : TableFile::Mode::Shared;
    d->file = TableFile::Open(path, d->mode, m_readOnly);
    openOnFile(nullptr);
}

void Table::CloneCursor(Table& source) {
    checkInactive();
    // Both checks come before the first assignment, so a refused clone leaves this table's
    // settings untouched.
    source.checkActive();
    DoBeforeOpen();
    m_databaseName = source.m_databaseName;
    m_tableName = source.m_tableName;
    m_indexName = source.m_indexName;
    m_indexFieldNames = source.m_indexFieldNames;
    m_readOnly = source.m_readOnly;
    // Two cursors on one file cannot both have it exclusively, so the clone is shared whatever the
    // source was.
    m_exclusive = false;
    d->mode = TableFile::Mode::Shared;
    d->file = source.d->file;
    // The clone uses the source's file object itself. Join registers it as one more user, which
    // pairs with the Release in Close or in a failed openOnFile.
    d->file->Join();
    openOnFile(&source);
}

void Table::OpenInMemory(const TableDef& definition, const std::vector<std::vector<QVariant>>& rows) {
    checkInactive();
    DoBeforeOpen();
    m_exclusive = false;
    d->mode = TableFile::Mode::Shared;
    d->file = TableFile::OpenMemory(definition, rows);
    openOnFile(nullptr);
}

void Table::OpenInMemory(const TableDef& definition, const internal::RowSet& rows) {
    OpenInMemory(definition, rows, nullptr);
}

void Table::OpenInMemory(const TableDef& definition, const internal::RowSet& rows, std::unique_ptr<internal::RowSource> rest) {
    checkInactive();
    DoBeforeOpen();
    m_exclusive = false;
    d->mode = TableFile::Mode::Shared;
    // When rest is given, rows holds only the first part and ReadMoreRows pulls the others later.
    // Without it the rows passed are the whole table.
    d->file = rest ? TableFile::OpenMemory(definition, rows, std::move(rest)) : TableFile::OpenMemory(definition, rows);
    openOnFile(nullptr);
}

// A closed table counts as fully read, so a loop that waits for this ends.
bool Table::AllRowsRead() const { return !d->file || d->file->AllRowsRead(); }

// Returns true once nothing is left to read, also for a closed table, and false while more rows
// can be asked for.
bool Table::ReadMoreRows(int atMost) {
    if (!d->file || d->file->AllRowsRead()) return true;
    const bool all = d->file->ReadMoreRows(atMost);
    // Only a cursor that holds the whole answer as its batch may take the end of the rows read as
    // the end of the table.
    if (all && d->wholeAnswer) d->batchEndKnown = true;
    return all;
}

void Table::openOnFile(const Table* rangeOf) {
    {
        // Until the first row is loaded, any failure gives back the file and leaves the table
        // inactive. The events at the bottom lie outside this scope, so a handler that raises in
        // AfterOpen leaves the table open.
        base::ScopeFail release([&] {
            m_state = DataSetState::dsInactive;
            d->file->Release(d->mode);
            d->file.reset();
        });
        m_def = d->file->Def();
        // The Field objects survive a close and are reused when the definition is unchanged, so
        // pointers that callers kept stay good over a reopening. One differing field definition,
        // or another number of fields, replaces them all.
        bool same = m_fields.size() == m_def.Fields.size();
        for (size_t i = 0; same && i < m_fields.size(); ++i) same = m_fields[i]->Def() == m_def.Fields[i];
        if (!same) {
            m_fields.clear();
            for (size_t i = 0; i < m_def.Fields.size(); ++i)
                m_fields.push_back(std::make_unique<Field>(this, int(i), m_def.Fields[i]));
        }
        resolveOrder();
        // The range follows the order because its bounds are values of the order's fields. A clone
        // takes over the source's range, and other openings start with none.
        if (rangeOf) {
            d->sql.CopyRange(rangeOf->d->sql);
            d->invalidate();
            d->rangeStart = rangeOf->d->rangeStart;
            d->rangeEnd = rangeOf->d->rangeEnd;
        } else {
            clearRange();
        }
        m_state = DataSetState::dsBrowse;
        d->hasCurrent = false;
        d->invalidate();
        d->seenLocal = -1;
        // A clone always loads from the beginning of its range. Other openings first try to take
        // the whole answer at once and fall back to loading the first rows.
        if (rangeOf || !d->takeWholeAnswer(m_def.Fields)) d->loadEnd(true);
        m_bof = true;
        // Both flags true together mean there is no row. With at least one row only m_bof is set
        // after opening.
        m_eof = !d->hasCurrent;
    }
    emit StateChanged();
    DoAfterOpen();
    DoAfterScroll();
    notifyScrolled();
}

void Table::Close() {
    if (!Active()) return;
    DoBeforeClose();
    // This is looked at after BeforeClose, because a handler may post or cancel there and so free
    // the lock. An edit still pending at this point is dropped without being posted, and its lock
    // must go while the file is still held.
    if (d->lockedRow) {
        d->file->UnlockRecord(d->lockedRow);
        d->lockedRow = 0;
    }
    d->batchStarted = false;
    m_state = DataSetState::dsInactive;
    m_modified = false;
    d->file->Release(d->mode);
    d->file.reset();
    d->invalidate();
    d->batch = internal::RowSet(d->columnCount);  // a table in memory's rows go with it
    d->hasCurrent = false;
    d->buffer.clear();
    d->blobs.clear();
    d->blobRow = 0;
    m_bof = m_eof = true;
    emit StateChanged();
    DoAfterClose();
}

// ---- order ----

void Table::resolveOrder() {
    // The order comes from the first of these that is set: the list of field names, the index
    // name, the primary index. With none of them the field list stays empty.
    std::vector<int> fields;
    IndexOptions options;
    if (!m_indexFieldNames.isEmpty()) {
        const QStringList names = IndexDef{QString(), m_indexFieldNames, {}}.FieldList();
        for (const QString& n : names) {
            const int at = m_def.FieldIndex(n);
            if (at < 0) Raise(ErrorCode::kFieldNotFound, QStringLiteral("Field: %1").arg(n));
            // Blob fields cannot be sorted on, and the refusal is reported as a missing index.
            if (IsBlobType(m_def.Fields[size_t(at)].DataType))
                Raise(ErrorCode::kIndexNotFound, QStringLiteral("Field: %1").arg(n));
            fields.push_back(at);
        }
        // A field list borrows the options of the first index with the same fields in the same
        // sequence, ignoring case. City, Name matches an index on CITY, NAME and becomes
        // descending if that index is, while Name, City does not match it. Without a match the
        // order is ascending and case-sensitive.
        for (const auto& ix : m_def.Indexes) {
            const QStringList ixFields = ix.FieldList();
            if (ixFields.size() != names.size()) continue;
            bool match = true;
            for (int i = 0; match && i < names.size(); ++i) match = ixFields[i].compare(names[i], Qt::CaseInsensitive) == 0;
            if (match) {
                options = ix.Options;
                break;
            }
        }
    } else if (!m_indexName.isEmpty()) {
        const IndexDef* ix = m_def.FindIndex(m_indexName);
        if (!ix) Raise(ErrorCode::kIndexNotFound, QStringLiteral("Index: %1").arg(m_indexName));
        for (const QString& n : ix->FieldList()) fields.push_back(m_def.FieldIndex(n));
        options = ix->Options;
    } else if (const IndexDef* pk = m_def.PrimaryIndex()) {
        for (const QString& n : pk->FieldList()) fields.push_back(m_def.FieldIndex(n));
        options = pk->Options;
    }
    // Everything that reports a bad name lies above, so a wrong field or index name raises before
    // the order in d is touched.
    d->orderFields = fields;
    d->desc = options.testFlag(IndexOption::ixDescending);
    d->nocase = options.testFlag(IndexOption::ixCaseInsensitive);
    QStringList exprs;
    for (int f : fields) {
        QString e = Quote(m_def.Fields[size_t(f)].Name);
        // The caseless collation goes on text columns only, so a number in the same index keeps
        // its own comparison.
        if (d->nocase && IsTextType(m_def.Fields[size_t(f)].DataType)) e += QStringLiteral(" COLLATE DOSSARA_NOCASE");
        exprs << e;
    }
    // The rowid is selected ahead of the fields, while columnCount counts the fields alone. A
    // table of 3 fields thus selects 4 columns with a columnCount of 3.
    QStringList cols{QStringLiteral("rowid")};
    for (const auto& f : m_def.Fields) {
        // Blobs of the lazy types are selected as their length. The row value of such a field is
        // therefore a number, or null for a null blob, and must not be written back as content.
        cols << (isLazyBlob(f.DataType) ? QStringLiteral("length(%1)").arg(Quote(f.Name)) : Quote(f.Name));
    }
    d->columnCount = int(m_def.Fields.size());
    // The insert statement's text and the per-field caches belong to the previous columns, so they
    // are emptied and sized for this definition.
    d->insertSql.clear();
    d->textColumns.clear();
    for (const auto& f : m_def.Fields) d->textColumns.push_back(IsTextType(f.DataType));
    d->values.assign(m_def.Fields.size(), QVariant());
    d->valueStamp.assign(m_def.Fields.size(), 0);
    ++d->moveStamp;
    d->select = QStringLiteral("SELECT %1 FROM %2").arg(cols.join(QStringLiteral(", ")), d->file->RowTable());
    d->sql.SetOrder(d->select, d->file->RowTable(), exprs, d->desc);
    d->invalidate();
}

// An index name and a field list exclude each other: setting one clears the other.
void Table::SetIndexName(const QString& name) { switchOrder(name, {}); }

void Table::SetIndexFieldNames(const QString& fields) { switchOrder({}, fields); }

void Table::switchOrder(const QString& indexName, const QString& fieldNames) {
    // A pending edit is settled under the old order, before the names change.
    if (Active()) checkBrowseMode();
    const QString oldName = m_indexName, oldFields = m_indexFieldNames;
    m_indexName = indexName;
    m_indexFieldNames = fieldNames;
    // On a closed table the names are only recorded. Whether they exist is found out by
    // resolveOrder at the next opening.
    if (!Active()) return;
    {
        // An unknown index or field puts the former names back and resolves them again, so the
        // cursor goes on in its old order when the error reaches the caller.
        base::ScopeFail restore([&] {
            m_indexName = oldName;
            m_indexFieldNames = oldFields;
            resolveOrder();
        });
        resolveOrder();
    }
    // The bounds of a range are values of the old order's fields and would mean nothing in the new
    // one. Refresh then keeps the cursor on its row, now among other neighbours.
    clearRange();
    Refresh();
}

void Table::clearRange() {
    d->invalidate();
    d->sql.ClearRange();
    d->rangeStart.clear();
    d->rangeEnd.clear();
}

// An open table answers with the order in use. A closed one works it out from the definition last
// loaded, and an index name not found there gives an empty list where opening would raise.
QStringList Table::IndexFields() const {
    QStringList names;
    if (Active()) {
        for (int f : d->orderFields) names << m_def.Fields[size_t(f)].Name;
        return names;
    }
    if (!m_indexFieldNames.isEmpty()) return IndexDef{QString(), m_indexFieldNames, {}}.FieldList();
    if (!m_indexName.isEmpty()) {
        if (const IndexDef* ix = m_def.FindIndex(m_indexName)) return ix->FieldList();
        return {};
    }
    if (const IndexDef* pk = m_def.PrimaryIndex()) return pk->FieldList();
    return {};
}

int Table::IndexFieldCount() const { return int(IndexFields().size()); }

// ---- navigation ----

void Table::checkBrowseMode() {
    checkActive();
    if (m_state == DataSetState::dsEdit || m_state == DataSetState::dsInsert) {
        // Leaving a row saves it if a value was set and otherwise abandons the edit, so merely
        // moving can write. If Post raises, the caller's move does not take place and the row
        // stays in editing.
        if (m_modified) {
            Post();
        } else {
            Cancel();
        }
    }
}

void Table::First() {
    checkBrowseMode();
    DoBeforeScroll();
    d->loadEnd(true);
    m_bof = true;
    m_eof = !d->hasCurrent;
    DoAfterScroll();
    notifyScrolled();
}

void Table::Last() {
    checkBrowseMode();
    DoBeforeScroll();
    d->loadEnd(false);
    m_eof = true;
    m_bof = !d->hasCurrent;
    DoAfterScroll();
    notifyScrolled();
}

void Table::Next() { moveOne(true); }

void Table::Prior() { moveOne(false); }

void Table::moveOne(bool forward) {
    checkBrowseMode();
    // The reference picks the flag of the end being moved toward, so one body serves both
    // directions.
    bool& atEnd = forward ? m_eof : m_bof;
    // Without a row no scroll events run and only the flag is set, which lets a loop that waits
    // for the end finish.
    if (!d->hasCurrent) {
        atEnd = true;
        return;
    }
    DoBeforeScroll();
    d->sync();
    // A step that finds no further row has already run BeforeScroll, but AfterScroll and the
    // Scrolled signal are left out because the cursor did not move.
    if (!d->step(forward)) {
        // Still on a row: the end moved toward is reached, the other end no longer holds (a
        // step back from a single row left at its end is at its beginning only, so a walk
        // forward from there still finds the row).
        atEnd = true;
        (forward ? m_bof : m_eof) = false;
        return;
    }
    m_bof = false;
    m_eof = false;
    DoAfterScroll();
    notifyScrolled();
}

// Returns the rows really moved, negative when going back. From row 3 of 5, MoveBy(5) reaches rows
// 4 and 5, then a third Next sets m_eof without being counted, so the result is 2. MoveBy(-5) from
// the same row returns -2.
int Table::MoveBy(int distance) {
    int moved = 0;
    while (distance > 0 && !m_eof) {
        Next();
        if (!m_eof) ++moved;
        --distance;
    }
    while (distance < 0 && !m_bof) {
        Prior();
        if (!m_bof) --moved;
        ++distance;
    }
    return moved;
}

bool Table::IsEmpty() const {
    checkActive();
    if (d->walkingAnswer()) return d->batch.Empty();
    return d->read(d->sql.AnyRow()).Empty();
}

int Table::RecordCount() const {
    checkActive();
    if (d->walkingAnswer()) {
        // The remaining rows have to be read before the batch's size is the count, so on a partly
        // read answer this call can take long.
        d->readWholeAnswer();
        return d->batch.Size();
    }
    return int(d->readCount(d->sql.Count(nullptr)));
}

int Table::RecNo() const {
    checkActive();
    // A new row has no place in the order until it is posted, so it has no number.
    if (m_state == DataSetState::dsInsert || !d->hasCurrent) return -1;
    if (d->walkingAnswer()) return d->pos + 1;
    const QVariantList key = d->currentKey();
    // The number is the count of rows before the current key plus one: 4 rows before it give 5.
    // This runs a counting query on each call, unlike the position in a whole answer, which is
    // only read off.
    return int(d->readCount(d->sql.Count(&key))) + 1;
}

// ---- fields ----

Field* Table::Fields(int index) const {
    if (index < 0 || index >= int(m_fields.size()))
        Raise(ErrorCode::kFieldNotFound, QStringLiteral("Field number %1 of table %2").arg(index).arg(m_tableName));
    return m_fields[size_t(index)].get();
}

// Compares names without regard to case and returns nullptr for an unknown one, where FieldByName
// raises.
Field* Table::FindField(const QString& name) const {
    for (const auto& f : m_fields) {
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0) return f.get();
    }
    return nullptr;
}

Field* Table::FieldByName(const QString& name) const {
    Field* f = FindField(name);
    if (!f) Raise(ErrorCode::kFieldNotFound, QStringLiteral("Field: %1 (table %2)").arg(name, m_tableName));
    return f;
}

QStringList Table::GetFieldNames() const {
    QStringList names;
    // The fields outlive a close. Before the first opening there are none yet, and the names come
    // from the definition.
    if (!m_fields.empty()) {
        for (const auto& f : m_fields) names << f->FieldName();
    } else {
        for (const auto& f : m_def.Fields) names << f.Name;
    }
    return names;
}

// The reference points into the edit buffer or the row cache, so it should be copied if it is
// needed after a move or an edit. The null value is static because a reference to it is returned.
const QVariant& Table::currentValue(int field) const {
    static const QVariant null;
    if (m_state == DataSetState::dsEdit || m_state == DataSetState::dsInsert) return d->buffer[size_t(field)];
    if (!Active() || !d->hasCurrent) return null;
    return d->value(field);
}

QString Table::currentText(int field) const {
    // The text can be taken straight from the stored row only while browsing on a row. During an
    // edit the buffer holds the value that counts.
    if (m_state == DataSetState::dsEdit || m_state == DataSetState::dsInsert || !Active() || !d->hasCurrent)
        return currentValue(field).toString();
    return d->text(field);
}

// Gives the same text as currentText but writes it into the caller's string, which a loop over
// many rows can reuse.
void Table::currentTextInto(int field, QString& out) const {
    if (m_state == DataSetState::dsEdit || m_state == DataSetState::dsInsert || !Active() || !d->hasCurrent)
        out = currentValue(field).toString();
    else
        d->textInto(field, out);
}

void Table::setBufferValue(int field, const QVariant& value) {
    if (m_state != DataSetState::dsEdit && m_state != DataSetState::dsInsert)
        Raise(ErrorCode::kNotEditing, QStringLiteral("Table: %1").arg(m_tableName));
    const Field* f = m_fields[size_t(field)].get();
    if (f->ReadOnly()) Raise(ErrorCode::kReadOnly, QStringLiteral("Field: %1").arg(f->FieldName()));
    d->buffer[size_t(field)] = value;
    // The flag is set even when the new value equals the old one. Post writes exactly the flagged
    // columns of an edited row, so a value put into the buffer by another way would be lost.
    d->changed[size_t(field)] = true;
    m_modified = true;
    notifyData();
}

QByteArray Table::blobValue(int field) const {
    if (!Active()) return {};
    // Only a changed field has its bytes in the buffer. For an unchanged lazy blob the buffer
    // holds the length taken from the row, so the bytes must come from the file.
    if ((m_state == DataSetState::dsEdit || m_state == DataSetState::dsInsert) && d->changed[size_t(field)])
        return d->buffer[size_t(field)].toByteArray();
    if (m_state == DataSetState::dsInsert || !d->hasCurrent) return {};
    if (d->value(field).isNull()) return {};
    // The cache serves one row at a time and is emptied when another rowid becomes current. Post
    // and Cancel empty it too, since the content may differ afterwards even though the rowid is
    // the same.
    if (d->blobRow != d->currentId()) {
        d->blobs.clear();
        d->blobRow = d->currentId();
    }
    auto it = d->blobs.constFind(field);
    if (it != d->blobs.constEnd()) return *it;
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                            .arg(Quote(m_def.Fields[size_t(field)].Name), d->file->RowTable());
    sqlite3_stmt* s = d->file->Statement(sql);
    internal::StatementReset reset(s);
    sqlite3_bind_int64(s, 1, d->currentId());
    QByteArray bytes;
    const int rc = sqlite3_step(s);
    // A row that has vanished meanwhile ends in SQLITE_DONE and gives empty bytes, not an error.
    // Other results raise.
    if (rc == SQLITE_ROW) {
        bytes = QByteArray(static_cast<const char*>(sqlite3_column_blob(s, 0)), sqlite3_column_bytes(s, 0));
    } else if (rc != SQLITE_DONE) {
        internal::RaiseSqlite(d->file->Db(), sqlite3_extended_errcode(d->file->Db()), d->ctx());
    }
    d->blobs.insert(field, bytes);
    return bytes;
}

qint64 Table::blobSize(int field) const {
    if (!Active()) return 0;
    if ((m_state == DataSetState::dsEdit || m_state == DataSetState::dsInsert) && d->changed[size_t(field)])
        return d->buffer[size_t(field)].toByteArray().size();
    if (m_state == DataSetState::dsInsert || !d->hasCurrent) return 0;
    // For a lazy blob the row value already is the length, so the size costs no read of the bytes.
    // A null blob gives 0.
    return d->value(field).toLongLong();
}

// ---- seeks ----

static QVariantList convertKey(const TableDef& def, const std::vector<int>& fields, const QVariantList& values,
                               const QString& table) {
    // Fewer values than index fields are allowed and stand for the leading fields. With an order
    // of City, Name a single value is converted as a City.
    if (values.size() > qsizetype(fields.size()))
        Raise(ErrorCode::kInvalidParameter, QStringLiteral("More key values than index fields (table %1).").arg(table));
    QVariantList key;
    for (qsizetype i = 0; i < values.size(); ++i) key << internal::ToStorage(def.Fields[size_t(fields[size_t(i)])], values[i]);
    return key;
}

// The flags are cleared only on a match, and the scroll events are left to the caller.
bool Table::positionOnFirstMatch(const QString& whereSql, const QVariantList& binds, bool forward) {
    if (!d->positionOnFirst(d->sql.FirstWhere(whereSql, binds, forward))) return false;
    m_bof = m_eof = false;
    return true;
}

bool Table::FindKey(const QVariantList& keyValues) {
    checkBrowseMode();
    // Values are converted before BeforeScroll runs, so too many of them raise without any event
    // having been seen.
    const QVariantList key = convertKey(m_def, d->orderFields, keyValues, m_tableName);
    DoBeforeScroll();
    // Without a match the method leaves before the flags and the closing events. BeforeScroll has
    // run by then.
    if (!d->positionOnFirst(d->sql.Seek(false, key))) return false;
    m_bof = m_eof = false;
    DoAfterScroll();
    notifyScrolled();
    return true;
}

void Table::FindNearest(const QVariantList& keyValues) {
    checkBrowseMode();
    const QVariantList key = convertKey(m_def, d->orderFields, keyValues, m_tableName);
    DoBeforeScroll();
    if (d->positionOnFirst(d->sql.Seek(true, key))) {
        m_bof = m_eof = false;
    } else {
        // nothing at or after the key: the end of the table
        d->sync();
        // The cursor is put on the last row, in a batch of that row alone. Its end is known to be
        // the table's end, while what lies before it has not been read, hence the differing marks
        // below.
        d->setBatch(d->fetchFromEnd(false, 1), 0);
        d->batchValid = d->hasCurrent;
        d->batchEndKnown = true;
        d->batchStartKnown = false;
        m_eof = true;
        m_bof = !d->hasCurrent;
    }
    DoAfterScroll();
    notifyScrolled();
}

void Table::SetRange(const QVariantList& startValues, const QVariantList& endValues) {
    checkBrowseMode();
    // Both bounds are converted before anything is changed, so a bad value leaves the former range
    // in force. The values as the caller gave them are kept beside the converted ones, for
    // RangeStart and RangeEnd to return.
    const QVariantList start = convertKey(m_def, d->orderFields, startValues, m_tableName);
    const QVariantList end = convertKey(m_def, d->orderFields, endValues, m_tableName);
    d->sql.SetRange(start, end);
    d->rangeStart = startValues;
    d->rangeEnd = endValues;
    d->invalidate();
    First();
}

void Table::CancelRange() {
    checkBrowseMode();
    clearRange();
    // Rows read under the range no longer show what surrounds them, so First has to read afresh.
    d->invalidate();
    First();
}

bool Table::HasRange() const { return Active() && d->sql.HasRange(); }

QVariantList Table::RangeStart() const { return HasRange() ? d->rangeStart : QVariantList(); }

QVariantList Table::RangeEnd() const { return HasRange() ? d->rangeEnd : QVariantList(); }

static QString locateWhere(const TableDef& def, const QString& fieldNames, const QVariantList& values,
                           LocateOptions options, QVariantList& binds) {
    const QStringList names = IndexDef{QString(), fieldNames, {}}.FieldList();
    // The values pair with the names by position, so an unequal number of them, or no field at
    // all, is refused.
    if (names.size() != values.size() || names.isEmpty())
        Raise(ErrorCode::kInvalidParameter, QStringLiteral("Locate needs one value per field."));
    QStringList conds;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const int at = def.FieldIndex(names[i]);
        if (at < 0) Raise(ErrorCode::kFieldNotFound, QStringLiteral("Field: %1").arg(names[i]));
        const FieldDef& f = def.Fields[size_t(at)];
        const QString col = Quote(f.Name);
        if (IsTextType(f.DataType)) {
            QString text = values[i].isNull() ? QString() : values[i].toString();
            // The search text is cut to the field's size like a value of that field: with size 5,
            // Robinson is looked up as Robin.
            if (f.DataType == FieldType::ftString) text = base::CutToLength(text, f.Size);
            // An empty or null text is searched as NULL.
            if (text.isEmpty()) {
                if (options.testFlag(LocateOption::loPartialKey)) continue;  // every value starts with ""
                conds << QStringLiteral("%1 IS NULL").arg(col);
                continue;
            }
            const bool ci = options.testFlag(LocateOption::loCaseInsensitive);
            // Ignoring case needs both sides folded, the column by the SQL function and the value
            // by toCaseFolded. Folding one side alone would miss values with capitals.
            const QString expr = ci ? QStringLiteral("dossara_fold(%1)").arg(col) : col;
            const QString value = ci ? text.toCaseFolded() : text;
            if (options.testFlag(LocateOption::loPartialKey)) {
                conds << QStringLiteral("substr(%1, 1, ?) = ?").arg(expr);
                // SQLite's substr counts code points, while QString counts UTF-16 units. A text of
                // one letter and one emoji has a QString size of 3 but 2 code points, and binding
                // 3 would compare a longer piece and never match.
                binds << qlonglong(value.toUcs4().size()) << value;
            } else {
                // The explicit binary collation keeps a caseless collation on the column from
                // making this comparison loose.
                conds << QStringLiteral("%1 = ? COLLATE BINARY").arg(expr);
                binds << value;
            }
        } else {
            // Other types are compared in their stored form, and the options for case and partial
            // keys do not apply to them.
            const QVariant v = internal::ToStorage(f, values[i]);
            if (v.isNull()) {
                conds << QStringLiteral("%1 IS NULL").arg(col);
            } else {
                conds << QStringLiteral("%1 = ?").arg(col);
                binds << v;
            }
        }
    }
    // If every condition dropped out, as with a partial search for an empty text, the constant 1
    // lets every row match, so the first row is found.
    return conds.isEmpty() ? QStringLiteral("1") : conds.join(QStringLiteral(" AND "));
}

bool Table::Locate(const QString& fieldNames, const QVariantList& values, LocateOptions options) {
    checkBrowseMode();
    QVariantList binds;
    // An unknown field or a wrong number of values raises here, before BeforeScroll runs.
    const QString cond = locateWhere(m_def, fieldNames, values, options, binds);
    DoBeforeScroll();
    if (!positionOnFirstMatch(cond, binds, true)) return false;
    DoAfterScroll();
    notifyScrolled();
    return true;
}

QVariant Table::Lookup(const QString& keyFields, const QVariantList& values, const QString& resultField) {
    // Only an open table is needed. Unlike Locate, this neither settles a pending edit nor moves
    // the cursor, and it runs no scroll events.
    checkActive();
    Field* result = FieldByName(resultField);
    QVariantList binds;
    const QString cond = locateWhere(m_def, keyFields, values, {}, binds);
    const SqlQuery q = d->sql.LookupColumn(Quote(result->FieldName()), cond, binds);
    sqlite3_stmt* s = d->file->Statement(q.sql);
    internal::StatementReset reset(s);
    internal::BindAll(s, q.binds);
    const int rc = sqlite3_step(s);
    // A null result is ambiguous: it comes from a matching row whose column is null as well as
    // from no match at all.
    if (rc == SQLITE_ROW) return ColumnValue(s, 0);
    if (rc != SQLITE_DONE) internal::RaiseSqlite(d->file->Db(), sqlite3_extended_errcode(d->file->Db()), d->ctx());
    return {};
}

// ---- bookmarks ----

Bookmark Table::GetBookmark() const {
    // A bookmark is the rowid alone, so it stays good when the order changes. A row being inserted
    // has no rowid yet and gives an empty bookmark.
    if (!Active() || !d->hasCurrent || m_state == DataSetState::dsInsert) return {};
    return Bookmark{d->currentId()};
}

bool Table::BookmarkValid(const Bookmark& bookmark) const {
    if (!Active() || bookmark.IsNull()) return false;
    // The search depends on the rows of a whole answer lying in ascending rowid order.
    if (d->walkingAnswer()) return d->batch.FindAscending(bookmark.rowId) >= 0;
    return !d->read(d->sql.Row(bookmark.rowId)).Empty();
}

void Table::GotoBookmark(const Bookmark& bookmark) {
    checkBrowseMode();
    if (bookmark.IsNull()) Raise(ErrorCode::kInvalidParameter, QStringLiteral("Bookmark is empty."));
    DoBeforeScroll();
    // In a whole answer the position is found in memory and made current directly. Otherwise the
    // row is searched by rowid through the same path as Locate. In both cases a missing row raises
    // kRecordDeleted.
    if (d->walkingAnswer()) {
        const int at = d->batch.FindAscending(bookmark.rowId);
        if (at < 0) Raise(ErrorCode::kRecordDeleted, d->ctx());
        d->hasCurrent = true;
        d->makeCurrent(at);
        m_bof = m_eof = false;
    } else if (!positionOnFirstMatch(QStringLiteral("rowid = ?"), {QVariant(qlonglong(bookmark.rowId))}, true)) {
        Raise(ErrorCode::kRecordDeleted, d->ctx());
    }
    DoAfterScroll();
    notifyScrolled();
}

void Table::Refresh() {
    checkBrowseMode();
    d->invalidate();
    d->seenLocal = -1;
    d->sync();
    if (d->hasCurrent) {
        // The key is taken before the row is read again, because it is the only way to find the
        // neighbours if the row is gone.
        const QVariantList key = d->currentKey();
        auto rows = d->read(d->sql.RowInRange(d->currentId()));
        if (rows.Empty()) {
            // the row is gone (or left the range): the next one in order, else the one before
            rows = d->fetchBeyond(true, key, false, 1);
            if (rows.Empty()) rows = d->fetchBeyond(false, key, false, 1);
            // Set only when the row itself was lost: both flags become true if no neighbour exists
            // and false otherwise. A row that is still there leaves the flags as they were.
            m_bof = m_eof = rows.Empty();
        }
        d->setBatch(std::move(rows), 0);
    } else {
        d->setBatch(d->fetchFromEnd(true, 1), 0);
        m_bof = true;
        m_eof = !d->hasCurrent;
    }
    // The batch now holds a single row and is not a run to step through, so the next move has to
    // read again.
    d->batchValid = false;
    notifyData();
}

// ---- editing ----

bool Table::CanModify() const { return Active() && !m_readOnly && !d->file->ReadOnly(); }

void Table::Edit() {
    checkActive();
    if (m_state == DataSetState::dsEdit || m_state == DataSetState::dsInsert) return;
    // Editing an empty table starts a new row.
    if (!d->hasCurrent) {
        Insert();
        return;
    }
    if (!CanModify()) Raise(ErrorCode::kReadOnly, d->ctx());
    DoBeforeEdit();
    const qint64 id = d->currentId();
    // The lock comes before the row is read again. In the other order another program could save
    // the row between the read and the lock, and this edit would start from old values.
    internal::RecordLock lock(*d->file, id, d->ctx());
    // edit what the row holds now
    auto rows = d->read(d->sql.Row(id));
    if (rows.Empty()) Raise(ErrorCode::kRecordDeleted, d->ctx());
    d->setBatch(std::move(rows), 0);
    d->batchValid = false;
    // Until Keep, the local lock object frees the record if something raises. From here on the
    // lock belongs to d->lockedRow, and Post, Cancel, Close or the destructor must give it back.
    d->lockedRow = lock.Keep();
    d->buffer = d->currentValues();
    d->changed.assign(d->buffer.size(), false);
    m_modified = false;
    m_state = DataSetState::dsEdit;
    emit StateChanged();
    DoAfterEdit();
}

void Table::insertOrAppend(bool append) {
    checkBrowseMode();
    if (!CanModify()) Raise(ErrorCode::kReadOnly, d->ctx());
    DoBeforeInsert();
    DoBeforeScroll();
    // Insert and Append act alike, since the order and not the call decides where a posted row
    // appears.
    Q_UNUSED(append);
    // The batch is left alone, so the row that was current before stays behind the new one and is
    // current again after Cancel.
    d->buffer.assign(m_def.Fields.size(), QVariant());
    d->changed.assign(m_def.Fields.size(), false);
    m_state = DataSetState::dsInsert;
    m_modified = false;
    emit StateChanged();
    {
        // If OnNewRecord raises, the table returns to browsing, so no half-started row remains.
        base::ScopeFail back([&] {
            m_state = DataSetState::dsBrowse;
            emit StateChanged();
        });
        DoOnNewRecord();
    }
    // Defaults filled in by OnNewRecord do not count as a change. A new row that the user then
    // leaves untouched is cancelled by the next move and not posted. Values set in AfterInsert do
    // count.
    m_modified = false;
    DoAfterInsert();
    DoAfterScroll();
    notifyScrolled();
}

void Table::Insert() { insertOrAppend(false); }

void Table::Append() { insertOrAppend(true); }

void Table::Cancel() {
    checkActive();
    if (m_state != DataSetState::dsEdit && m_state != DataSetState::dsInsert) return;
    DoBeforeCancel();
    // Only an edited row is locked, so for a new row there is nothing to free.
    if (d->lockedRow) {
        d->file->UnlockRecord(d->lockedRow);
        d->lockedRow = 0;
    }
    m_state = DataSetState::dsBrowse;
    m_modified = false;
    d->blobs.clear();
    d->blobRow = 0;
    emit StateChanged();
    notifyData();
    DoAfterCancel();
}

bool Table::InWriteTransaction() const { return Active() && d->file->IsInTransaction(); }

void Table::StartBatch() {
    checkActive();
    if (!CanModify()) Raise(ErrorCode::kReadOnly, d->ctx());
    // Batches do not nest, and one cannot start inside a transaction that already runs on the
    // file.
    if (d->file->IsInTransaction()) Raise(ErrorCode::kTransactionActive, d->ctx());
    d->file->BeginWrite();
    // Remembers that this cursor began the write, which EndBatch needs in order to tell a batch
    // undone by SQLite from one never started.
    d->batchStarted = true;
}

void Table::TakeWriteLock() {
    checkActive();
    if (!CanModify()) Raise(ErrorCode::kReadOnly, d->ctx());
    // A file already in a transaction has its write lock, so repeated calls are harmless.
    if (d->file->IsInTransaction()) return;
    Database* database = Database::FindDatabase(m_databaseName);
    if (!database || !database->InTransaction()) Raise(ErrorCode::kNoTransaction, d->ctx());
    d->file->BeginWrite();
    // After joining, the database's transaction ends this file's write. EndBatch refuses to do so
    // while the database holds it.
    database->JoinTransaction(d->file);
}

void Table::HoldChangeMark(bool hold) {
    // Only taking the mark needs an open table. It can be given back after a close, since the
    // descriptor is derived from the path.
    if (hold) checkActive();
    internal::HoldChangeMark(internal::LockDescriptor(FilePath()), hold);
}

bool Table::ChangeMarkHeldElsewhere() const {
    if (!Active()) return false;
    return internal::ChangeMarkHeldElsewhere(internal::LockDescriptor(FilePath()));
}

void Table::EndBatch(bool commit) {
    checkActive();
    // The flag is cleared whatever the outcome, so a second EndBatch for the same batch is judged
    // by the file's state alone.
    const bool started = std::exchange(d->batchStarted, false);
    if (!commit && started && !d->file->IsInTransaction() && !d->file->heldByDatabase) {
        // SQLite rolled the batch back itself when a write of it failed: nothing is left to undo
        d->file->RollbackWrite();
        d->file->BumpLocalVersion();
        return;
    }
    if (!d->file->IsInTransaction() || d->file->heldByDatabase) Raise(ErrorCode::kNoTransaction, d->ctx());
    TableFile& file = *d->file;
    // The version is raised on success and failure alike, because a rollback also takes back rows
    // that cursors on this file may have read.
    base::ScopeExit bump([&] { file.BumpLocalVersion(); });
    if (commit) {
        // A commit that fails is rolled back before the error goes on, so the file does not stay
        // inside a transaction.
        base::ScopeFail rollback([&] { file.RollbackWrite(); });
        file.CommitWrite();
    } else {
        file.RollbackWrite();
    }
}

void Table::EndBatchAddingIndexes(const QList<IndexDef>& indexes) {
    checkActive();
    if (d->mode != TableFile::Mode::Exclusive) Raise(ErrorCode::kNeedExclusive, d->ctx());
    if (!d->batchStarted || !d->file->IsInTransaction() || d->file->heldByDatabase) Raise(ErrorCode::kNoTransaction, d->ctx());
    // A reference of its own keeps the file alive through the Close at the end.
    const std::shared_ptr<TableFile> file = d->file;
    {
        base::ScopeFail rollback([&] {
            d->batchStarted = false;
            file->RollbackWrite();
            file->BumpLocalVersion();
        });
        // The indexes are built inside the batch's transaction, so its rows and the indexes are
        // committed together or not at all.
        internal::AddIndexes(*file, indexes);
        file->CommitWrite();
    }
    d->batchStarted = false;
    file->BumpLocalVersion();
    // The definition is loaded again after the commit, and m_def takes it before Close. The table
    // is thus left closed but already lists the new indexes.
    file->ReloadDefinition();
    m_def = file->Def();
    Close();
}

void Table::Post() {
    checkActive();
    if (m_state != DataSetState::dsEdit && m_state != DataSetState::dsInsert) return;
    // This signal and BeforePost come before the buffer is checked and copied, so values set by
    // their handlers are still written.
    emit UpdatingRecord();
    DoBeforePost();
    const bool inserting = m_state == DataSetState::dsInsert;
    TableFile& file = *d->file;
    const QString ctx = d->ctx();
    internal::CheckRequired(m_def, d->buffer, ctx);
    qint64 rowId = d->hasCurrent && !inserting ? d->currentId() : 0;
    // Works on a copy. If the write fails, for instance after an auto-increment was filled in, the
    // buffer still holds what was entered and the row stays in editing for another attempt.
    std::vector<QVariant> values = d->buffer;
    // A row inserted on its own is locked before its commit makes it seen, as an edited
    // row is, until the post's events have run (inside a longer write nobody sees it before
    // that write commits).
    const bool lockInserted = inserting && !file.IsInTransaction();
    qint64 insertedLock = 0;
    base::ScopeFail unlockInserted([&]() noexcept {
        if (insertedLock) file.UnlockRecord(insertedLock);
    });
    internal::RunWrite(d->file, m_databaseName, [&] {
        if (inserting) internal::FillAutoIncrements(file, m_def, values, ctx);
        // An edited row passes its own rowid so that it is not taken for a duplicate of itself. 0
        // stands for a new row.
        internal::CheckBlankKeyDuplicate(file, m_def, values, inserting ? 0 : rowId, ctx);
        if (inserting) {
            rowId = internal::InsertRow(file, m_def, d->insertSql, values, ctx);
            if (lockInserted && file.LockRecord(rowId)) insertedLock = rowId;
        } else {
            QStringList sets;
            QVariantList binds;
            for (size_t i = 0; i < values.size(); ++i) {
                // Unchanged columns are left out for two reasons: another program's values are not
                // overwritten, and the buffer holds a mere length for an untouched lazy blob,
                // which would replace its content.
                if (!d->changed[i]) continue;
                sets << QStringLiteral("%1 = ?").arg(Quote(m_def.Fields[i].Name));
                binds << values[i];
            }
            if (!sets.isEmpty()) {
                sqlite3_stmt* s = file.Statement(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                                                     .arg(file.RowTable(), sets.join(QLatin1Char(','))));
                internal::StatementReset reset(s);
                // The rowid is bound last because its placeholder follows those of the SET list.
                // With 2 changed columns it is the third value.
                binds << qlonglong(rowId);
                internal::BindAll(s, binds);
                internal::Step(file, s, ctx);
                // No row updated means the row was deleted, and the error keeps the post from
                // looking successful.
                if (sqlite3_changes(file.Db()) == 0) Raise(ErrorCode::kRecordDeleted, ctx);
            }
        }
    });
    // The record stays locked until the post's events have run: a text table's word index
    // is written there, and another program's save of the record in between would read the
    // new record, write its words, and then see them overwritten by this post's.
    const qint64 written = inserting ? insertedLock : std::exchange(d->lockedRow, 0);
    // An AfterPost handler may close the table and reset d->file, while the lock must still be
    // given back through this file.
    const std::shared_ptr<internal::TableFile> held = d->file;
    if (written) held->HoldRecordForFollowUp(written);
    base::ScopeExit release([&]() noexcept {
        if (written) held->EndFollowUp(written);
    });
    m_state = DataSetState::dsBrowse;
    m_modified = false;
    d->blobs.clear();
    d->blobRow = 0;
    // stay on the posted row in its new position
    d->sync();
    if (!inserting) {
        // columns not written keep what the row held
        for (size_t i = 0; i < values.size(); ++i) {
            // The buffer's copy of an unwritten column dates from Edit, so the value is taken from
            // the current row after sync.
            if (!d->changed[i]) values[i] = d->value(int(i));
        }
    }
    for (size_t i = 0; i < values.size(); ++i) {
        // The row kept in the batch must look like a selected one, where lazy blobs are lengths. A
        // picture of 2048 bytes just written is replaced by the number 2048.
        if (isLazyBlob(m_def.Fields[i].DataType) && (inserting || d->changed[i]))
            values[i] = values[i].isNull() ? QVariant() : QVariant(qlonglong(values[i].toByteArray().size()));
    }
    RowSet posted(d->columnCount);
    posted.Append(rowId, values);
    d->setBatch(std::move(posted), 0);
    d->batchValid = false;
    // A changed key can move the row to another place in the order, so nothing is known about its
    // neighbours.
    d->batchStartKnown = d->batchEndKnown = false;
    m_bof = m_eof = false;
    emit StateChanged();
    notifyData();
    DoAfterPost();
}

void Table::Delete() {
    checkActive();
    // A new row was never stored, so deleting it only cancels the insert and runs no delete
    // events.
    if (m_state == DataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (m_state == DataSetState::dsEdit) Cancel();
    if (!d->hasCurrent) Raise(ErrorCode::kRecordNotFound, d->ctx());
    if (!CanModify()) Raise(ErrorCode::kReadOnly, d->ctx());
    DoBeforeDelete();
    DoBeforeScroll();
    TableFile& file = *d->file;
    const QString ctx = d->ctx();
    const qint64 oldId = d->currentId();
    // Id and key are taken while the row exists. The key later finds the row that followed it or
    // came before it.
    const QVariantList key = d->currentKey();
    {
        // The lock covers just the write and is freed at the end of this block, before the
        // neighbours are read. It raises if the record cannot be locked, and then nothing is
        // deleted.
        internal::RecordLock lock(file, oldId, ctx);
        internal::RunWrite(d->file, m_databaseName, [&] {
            sqlite3_stmt* s = file.Statement(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(file.RowTable()));
            internal::StatementReset reset(s);
            sqlite3_bind_int64(s, 1, oldId);
            internal::Step(file, s, ctx);
        });
    }
    d->sync();
    auto rows = d->fetchBeyond(true, key, false, 1);
    // The next row in order becomes current, or the previous one if there is none. Deleting row 3
    // of 3 finds nothing ahead and sets m_eof, then finds row 2 and leaves m_bof false. The check
    // further down clears m_eof again, since the cursor stands on a row.
    m_eof = rows.Empty();
    m_bof = false;
    if (rows.Empty()) {
        rows = d->fetchBeyond(false, key, false, 1);
        m_bof = rows.Empty();
        m_eof = true;
    }
    d->setBatch(std::move(rows), 0);
    d->batchValid = false;
    if (d->hasCurrent && m_eof) m_eof = false;  // standing on the row before the deleted last one
    // With the last remaining row deleted, both flags are true, as after opening an empty table.
    if (!d->hasCurrent) m_bof = m_eof = true;
    notifyData();
    DoAfterDelete();
    DoAfterScroll();
    notifyScrolled();
}

}  // namespace db

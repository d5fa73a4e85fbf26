/*
 * Opens one settings table through a database object of its own and reads or changes its rows by
 * key. Lookups, reads and changes share the single Registry cursor, and the bound fields show
 * whichever row it stands on, so a lookup must come right before the code that uses its row.
 * Renames, deletes and imports pass their work to runInTransaction, while WriteRegistryValue hands
 * a single row to the core writer. OpenTable has to succeed before any of this.
 */
#include "editor/main_data.h"

#include "core/settings_store.h"
#include "editor/log.h"
#include "platform/base/exception.h"
#include "platform/base/scope_exit.h"
#include "platform/base/text_cut.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/guards.h"
#include "platform/db/table.h"

#include <QFileInfo>

#include <atomic>

using editor::SettingsRow;

namespace {

// An empty key within the level is still appended: level 1 with Section "Views" and an empty Key1
// gives {"Views", ""}, which is narrower than the whole section.
QVariantList keyList(int level, const SettingsRow& keys) {
    QVariantList out{keys.Section};
    if (level >= 1) out << keys.Key1;
    if (level >= 2) out << keys.Key2;
    return out;
}

QString uniqueDatabaseName() {
    // Registry is tied to its database by this name, so two modules open at once need different
    // ones. The first call gives TarnwellRegistry1.
    static std::atomic<int> counter{0};
    return QStringLiteral("TarnwellRegistry%1").arg(++counter);
}

}  // namespace

TMainData::TMainData(QObject* owner) : QObject(owner) {
    setObjectName(QStringLiteral("MainData"));
    Registry = new db::Table(this);
    Registry->setObjectName(QStringLiteral("Registry"));
    Registry->SetIndexFieldNames(QStringLiteral("Section;Key1;Key2;Variable"));
}

TMainData::~TMainData() { CloseTable(); }

void TMainData::OpenTable(const QString& path) {
    CloseTable();
    const QFileInfo info(path);
    m_tableFolder = info.absolutePath();
    m_database = std::make_unique<db::Database>();
    m_database->SetDatabaseName(uniqueDatabaseName());
    m_database->SetDirectory(info.absolutePath());
    {
        // Covers a missing field as well as a failed open, so some fields are never left bound
        // while others are null. The exception still reaches the caller.
        base::ScopeFail close([&] { CloseTable(); });
        m_database->Open();
        Registry->SetDatabaseName(m_database->DatabaseName());
        Registry->SetTableName(info.fileName());
        Registry->Open();
        bindFields();
    }
    qCDebug(lcEditor) << "opened" << path;
}

void TMainData::bindFields() {
    static const char* const names[] = {"Section", "Key1", "Key2", "Variable", "Value", "CRC"};
    // Matched with names by position: a field added or moved in one array must change in the
    // other, and the loop's 6 with it.
    db::Field** targets[] = {&RegistrySection, &RegistryKey1, &RegistryKey2, &RegistryVariable, &RegistryValue, &RegistryCRC};
    for (int i = 0; i < 6; ++i) {
        db::Field* f = Registry->FindField(QLatin1String(names[i]));
        if (!f) throw base::Exception(QStringLiteral("The table has no field %1.").arg(QLatin1String(names[i])));
        *targets[i] = f;
    }
}

void TMainData::CloseTable() {
    // Runs from the destructor and at the start of each OpenTable too, so it must cope with a
    // module that is already closed. The table is closed before the database it was opened
    // through.
    RegistrySection = RegistryKey1 = RegistryKey2 = RegistryVariable = RegistryValue = RegistryCRC = nullptr;
    if (Registry->Active()) Registry->Close();
    if (m_database && m_database->Connected()) m_database->Close();
    m_database.reset();
}

bool TMainData::IsOpen() const { return Registry->Active() && RegistryValue != nullptr; }

QString TMainData::TableFolder() const { return m_tableFolder; }

SettingsRow TMainData::currentRow() const {
    return SettingsRow{RegistrySection->AsString(), RegistryKey1->AsString(), RegistryKey2->AsString(),
                       RegistryVariable->AsString(), RegistryValue->AsString()};
}

std::vector<SettingsRow> TMainData::AllRows() {
    if (!IsOpen()) db::Raise(db::ErrorCode::kTableClosed);
    std::vector<SettingsRow> rows;
    Registry->Refresh();
    for (Registry->First(); !Registry->Eof(); Registry->Next()) rows.push_back(currentRow());
    return rows;
}

std::vector<SettingsRow> TMainData::RowsOfKey(const QString& section, const QString& key1, const QString& key2) {
    if (!IsOpen()) db::Raise(db::ErrorCode::kTableClosed);
    return rowsUnder({section, key1, key2});
}

std::vector<SettingsRow> TMainData::rowsUnder(const QVariantList& prefix) {
    std::vector<SettingsRow> rows;
    // With one prefix as both ends, the range holds just the rows that begin with it: {"Forms",
    // "Main"} takes in every Key2 and Variable below that key.
    const db::ScopedRange range(*Registry, prefix, prefix);
    for (Registry->First(); !Registry->Eof(); Registry->Next()) rows.push_back(currentRow());
    return rows;
}

std::optional<SettingsRow> TMainData::FindRow(const QString& section, const QString& key1, const QString& key2,
                                              const QString& variable) {
    if (!IsOpen()) db::Raise(db::ErrorCode::kTableClosed);
    if (!Registry->FindKey({section, key1, key2, variable})) return std::nullopt;
    return currentRow();
}

bool TMainData::HasRowsUnder(int level, const SettingsRow& keys) {
    if (!IsOpen()) db::Raise(db::ErrorCode::kTableClosed);
    return Registry->FindKey(keyList(level, keys));
}

// The guards unwind in reverse order of declaration, so their order here must stay: cancel, then
// the transaction, then reread. Only an exception rolls back; a body that merely returns early
// still reaches Commit, so it must do so before it has changed anything.
template <typename F>
void TMainData::runInTransaction(F&& body) {
    // on failure: the pending edit goes, the transaction rolls back, the cursor reads again
    base::ScopeFail reread([&] { Registry->Refresh(); });
    db::Transaction transaction(*m_database);
    // The file's write lock before any row's record lock (the settings writer's order): an
    // editor never holds a row while it waits for the file another editor's write holds.
    Registry->TakeWriteLock();
    base::ScopeFail cancel([&] {
        if (Registry->State() == db::DataSetState::dsEdit || Registry->State() == db::DataSetState::dsInsert)
            Registry->Cancel();
    });
    body();
    transaction.Commit();
}

void TMainData::WriteRegistryValue(const QString& section, const QString& key1, const QString& key2,
                                   const QString& variable, const QString& value) {
    if (!IsOpen()) db::Raise(db::ErrorCode::kTableClosed);
    core::WriteSettingsRow(*Registry, section, key1, key2, variable, value);
    // Read back through the fields, not copied from the arguments, so it holds the value as
    // stored. This counts on the writer leaving the cursor on its row.
    m_lastWritten = currentRow();
}

std::vector<SettingsRow> TMainData::RenameKey(int level, const SettingsRow& keys, const QString& text) {
    if (!IsOpen()) db::Raise(db::ErrorCode::kTableClosed);
    // Cut before the comparison, so a text that differs from the old key only beyond the key size
    // counts as unchanged.
    const QString newText = base::CutToLength(text, core::kSettingsKeySize);
    const QString oldText = level == 0 ? keys.Section : level == 1 ? keys.Key1 : keys.Key2;
    std::vector<SettingsRow> collisions;
    if (oldText == newText) return collisions;
    // Read, checked and changed under the file's write lock: another editor changes none of
    // the rows between.
    runInTransaction([&] {
        const std::vector<SettingsRow> rows = rowsUnder(keyList(level, keys));
        // Every row is checked before the first change: a key is renamed whole or not at all.
        for (const SettingsRow& row : rows) {
            SettingsRow renamed = row;
            (level == 0 ? renamed.Section : level == 1 ? renamed.Key1 : renamed.Key2) = newText;
            // Example: Views/00 holds Layout/Name and Layout/TableName, and Views/01 holds
            // Layout/Name. Renaming Key1 00 to 01 puts the first row in collisions, and TableName,
            // though free, is not renamed either.
            if (Registry->FindKey({renamed.Section, renamed.Key1, renamed.Key2, renamed.Variable}))
                collisions.push_back(row);
        }
        if (!collisions.empty()) return;
        db::Field* field = level == 0 ? RegistrySection : level == 1 ? RegistryKey1 : RegistryKey2;
        for (const SettingsRow& row : rows) {
            // Each row is found afresh by its old keys, because posting a new key moves the row
            // within the index and Next would go on from the new place. Raising here rolls back
            // the rows already renamed.
            if (!Registry->FindKey({row.Section, row.Key1, row.Key2, row.Variable}))
                db::Raise(db::ErrorCode::kRecordDeleted, editor::RowKeyText(row));
            Registry->Edit();
            field->SetAsString(newText);
            Registry->Post();
        }
    });
    return collisions;
}

int TMainData::DeleteKey(int level, const SettingsRow& keys) {
    if (!IsOpen()) db::Raise(db::ErrorCode::kTableClosed);
    int count = 0;
    const QVariantList prefix = keyList(level, keys);
    runInTransaction([&] {
        // Looks up the first remaining row each time, so it does not matter where Delete leaves
        // the cursor. With no rows under the prefix the count stays 0.
        while (Registry->FindKey(prefix)) {
            Registry->Delete();
            ++count;
        }
    });
    return count;
}

TMainData::RowChange TMainData::RenameVariable(const QString& section, const QString& key1, const QString& key2,
                                               const QString& oldVariable, const QString& newVariable) {
    if (!IsOpen()) db::Raise(db::ErrorCode::kTableClosed);
    RowChange change = RowChange::Done;
    runInTransaction([&] {
        // Looked up under the write lock: a row another editor renamed or deleted meanwhile is
        // not found, never an edit of a row that is gone.
        if (!Registry->FindKey({section, key1, key2, oldVariable})) {
            change = RowChange::NotFound;
            return;
        }
        // Comes after the lookup, so an unchanged name still answers NotFound when the row is
        // gone.
        if (oldVariable == newVariable) return;
        Registry->Edit();
        RegistryVariable->SetAsString(newVariable);
        try {
            Registry->Post();
        } catch (const db::EDBEngineError& e) {
            // A taken name is an answer, not a failure: the edit is cancelled here and the
            // transaction commits with nothing changed. Any other engine error goes on and rolls
            // back.
            if (e.Code() != db::ErrorCode::kKeyViolation) throw;
            Registry->Cancel();
            change = RowChange::KeyTaken;
        }
    });
    return change;
}

TMainData::RowChange TMainData::DeleteRow(const QString& section, const QString& key1, const QString& key2,
                                          const QString& variable) {
    if (!IsOpen()) db::Raise(db::ErrorCode::kTableClosed);
    RowChange change = RowChange::Done;
    runInTransaction([&] {
        if (!Registry->FindKey({section, key1, key2, variable})) {
            change = RowChange::NotFound;
            return;
        }
        Registry->Delete();
    });
    return change;
}

void TMainData::ImportRows(const std::vector<SettingsRow>& rows) {
    if (!IsOpen()) db::Raise(db::ErrorCode::kTableClosed);
    runInTransaction([&] {
        // When two rows share all four keys, the later one overwrites the value of the earlier.
        for (const SettingsRow& r : rows) WriteRegistryValue(r.Section, r.Key1, r.Key2, r.Variable, r.Value);
    });
}

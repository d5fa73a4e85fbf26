#include "core/settings_store.h"

#include "core/globals.h"
#include "core/log.h"
#include "core/text_helpers.h"

#include "platform/base/scope_exit.h"
#include "platform/base/text_cut.h"
#include "platform/db/change_stamp.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/guards.h"
#include "platform/db/table.h"
#include "platform/ui/dialog_service.h"

#include <QPointer>

#include <optional>

namespace core {

namespace {

QPointer<db::Table>& current() {
    static QPointer<db::Table> table;
    return table;
}

db::Table& settingsTable() {
    db::Table* table = current().data();
    if (!table) db::Raise(db::ErrorCode::kTableClosed, kSettingsTableName);
    return *table;
}

/// Keys as the row stores them: an alpha field keeps its first 50 characters (whole ones: a
/// surrogate pair is never split), so a lookup with a longer key must use the same cut or it
/// would never find the row it wrote.
QString key(const QString& text) { return base::CutToLength(text, kSettingsKeySize); }

QVariantList fullKey(const QString& section, const QString& key1, const QString& key2, const QString& variable) {
    return {key(section), key(key1), key(key2), key(variable)};
}

bool valueDamaged(const QString& value);

/// What this program last read from or wrote to each row of the settings table (by its four
/// keys as stored), for SettingsLayoutWrites; emptied when another table is set.
QHash<QString, QString>& knownValues() {
    static QHash<QString, QString> values;
    return values;
}

QString knownKey(const QString& section, const QString& key1, const QString& key2, const QString& variable) {
    return key(section) + QChar(0x1f) + key(key1) + QChar(0x1f) + key(key2) + QChar(0x1f) + key(variable);
}

int g_layoutWrites = 0;  ///< depth of nested SettingsLayoutWrites scopes

/// Looks the row up; answers its Value when it exists, is no longer than the field holds
/// and its CRC is right.
/// `sound` (when given) tells whether the row was missing or read whole with its check value
/// right (no damage message shown).
std::optional<QString> readChecked(const QString& section, const QString& key1, const QString& key2,
                                   const QString& variable, bool* sound = nullptr) {
    db::Table& table = settingsTable();
    if (sound) *sound = true;
    if (!table.FindKey(fullKey(section, key1, key2, variable))) return std::nullopt;
    if (sound) *sound = false;
    const QString value = table.FieldByName(QStringLiteral("Value"))->AsString();
    const std::int32_t crc = table.FieldByName(QStringLiteral("CRC"))->AsInteger();
    // A value the program cannot have written (longer than the field's 200 characters) is
    // damage, whatever its check value says: it is not handed on to be laid out or looped over.
    if (value.size() > kSettingsValueSize) {
        valueDamaged(value.left(kSettingsValueSize));
        return std::nullopt;
    }
    if (!CheckRegCRC(value, crc)) return std::nullopt;
    if (sound) *sound = true;
    knownValues().insert(knownKey(section, key1, key2, variable), value);
    return value;
}

/// Rows read through ReadRegStringKept: the table and its file's stamp when the row was read
/// sound, and what it answered.
struct KeptRead {
    const db::Table* table = nullptr;
    db::ChangeStamp stamp;
    std::optional<QString> value;
};

QHash<QString, KeptRead>& keptReads() {
    static QHash<QString, KeptRead> kept;
    return kept;
}

int integerOrMinusOne(const QString& value) {
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty()) return -1;
    bool ok = false;
    const int result = trimmed.toInt(&ok, 10);
    return ok ? result : -1;
}

}  // namespace

db::TableDef SettingsTableDef() {
    db::TableDef def;
    for (const char* name : {"Section", "Key1", "Key2", "Variable"})
        def.Fields.push_back({QString::fromLatin1(name), db::FieldType::ftString, kSettingsKeySize, false});
    def.Fields.push_back({QStringLiteral("Value"), db::FieldType::ftString, kSettingsValueSize, false});
    def.Fields.push_back({QStringLiteral("CRC"), db::FieldType::ftInteger, 0, false});
    def.Indexes.push_back({QString(), QStringLiteral("Section;Key1;Key2;Variable"),
                           db::IndexOption::ixPrimary | db::IndexOption::ixUnique});
    return def;
}

void CreateSettingsTable(const QString& folder) { db::CreateTableFile(folder, kSettingsTableName, SettingsTableDef(), false); }

namespace {

/// Lookups a row write makes at most: one, and one more each time another program's write
/// of the same row came between its lookup and its write.
constexpr int kRowWriteLookups = 5;

/// Whether the write of a row failed because the row came or went after the lookup: the
/// insert met the key taken (another program inserted the row since), or the edit met the
/// row gone (another program deleted it since).
bool rowCameOrWent(const db::EDBEngineError& e) {
    return e.Code() == db::ErrorCode::kKeyViolation || e.Code() == db::ErrorCode::kRecordDeleted;
}

/// The write steps from the lookup on, once.
void writeRowOnce(db::Table& table, const QVariantList& rowKey, const QString& section, const QString& key1,
                  const QString& key2, const QString& variable, const QString& value) {
    if (!table.FindKey(rowKey)) {
        table.Insert();
        // On failure the table goes back to browsing, so that the next lookup does not try
        // to post the refused row again.
        base::ScopeFail cancel([&] {
            if (table.State() == db::DataSetState::dsInsert) table.Cancel();
        });
        table.FieldByName(QStringLiteral("Section"))->SetAsString(section);
        table.FieldByName(QStringLiteral("Key1"))->SetAsString(key1);
        table.FieldByName(QStringLiteral("Key2"))->SetAsString(key2);
        table.FieldByName(QStringLiteral("Variable"))->SetAsString(variable);
        table.FieldByName(QStringLiteral("Value"))->SetAsString(QString());
        table.Post();
    }
    table.Edit();
    base::ScopeFail cancel([&] {
        if (table.State() == db::DataSetState::dsEdit) table.Cancel();
    });
    db::Field* valueField = table.FieldByName(QStringLiteral("Value"));
    valueField->SetAsString(value);
    // The CRC guards the value as it reads back: cut to the field's 200 characters.
    table.FieldByName(QStringLiteral("CRC"))->SetAsInteger(RegCRC32(valueField->AsString()));
    table.Post();
}

}  // namespace

void WriteSettingsRow(db::Table& table, const QString& section, const QString& key1, const QString& key2,
                      const QString& variable, const QString& value) {
    const QVariantList rowKey = fullKey(section, key1, key2, variable);
    // The file's write lock first, the row's record lock inside it: a writer of settings
    // rows (this program's and the settings-table editor's alike) never holds a row while it
    // waits for the file, so two programs writing the same rows wait for each other only
    // while one write runs (a row stays held past its write only while what follows from the
    // post runs, which writes no settings), instead of one holding the row the other's write
    // needs while waiting for the file that write holds. Inside a running batch or database
    // transaction the file is joined at once.
    std::optional<db::Batch> batch;
    const db::Database* database = db::Database::FindDatabase(table.DatabaseName());
    if (database && database->InTransaction())
        table.TakeWriteLock();
    else if (!table.InWriteTransaction())
        batch.emplace(table);
    // Another program may have written the same row since this program's cursor read it (a
    // lookup through a snapshot taken before). The table's unique index settles it: an insert
    // of a row that came meanwhile is refused with a key violation, an edit of a row that
    // went meanwhile with "record deleted", and either leaves the table browsing with only the
    // refused statement undone. The steps then start again from the lookup, which now finds
    // the row (and this write updates it, as it updates any existing row: the last writer's
    // value stands) or misses it (and this write inserts it).
    for (int lookup = 1;; ++lookup) {
        try {
            writeRowOnce(table, rowKey, section, key1, key2, variable, value);
            break;
        } catch (const db::EDBEngineError& e) {
            if (lookup == kRowWriteLookups || !rowCameOrWent(e)) throw;
            qCInfo(lcCore) << "settings row" << QStringList{section, key1, key2, variable}.join(u'|')
                           << "came or went since its lookup; looking it up again";
        }
    }
    if (batch) batch->Commit();
}

void SetSettingsTable(db::Table* table) {
    current() = table;
    knownValues().clear();
    keptReads().clear();
}

SettingsLayoutWrites::SettingsLayoutWrites() { ++g_layoutWrites; }

SettingsLayoutWrites::~SettingsLayoutWrites() { --g_layoutWrites; }

db::Table* SettingsTable() { return current().data(); }

namespace {
int g_readSessions = 0;          ///< depth of nested SettingsReadSession guards
bool g_damageShownInSession = false;
}  // namespace

SettingsReadSession::SettingsReadSession() { ++g_readSessions; }

SettingsReadSession::~SettingsReadSession() {
    if (--g_readSessions == 0) g_damageShownInSession = false;
}

bool CheckRegCRC(const QString& value, std::int32_t storedCRC) {
    if (RegCRC32(value) == storedCRC) return true;
    return valueDamaged(value);
}

namespace {

/// Tells the user of a damaged row (once per read session); answers false.
bool valueDamaged(const QString& value) {
    qCInfo(lcCore) << "damaged settings row:" << value;
    if (g_readSessions > 0) {
        if (g_damageShownInSession) return false;
        g_damageShownInSession = true;
    }
    ui::Message(QStringLiteral("The Registry has been damaged or tampered with. A default value will be used. "
                               "This may cause unexpected behavior."),
                ui::MessageKind::Error, ui::Button::Ok, 10140);
    return false;
}

}  // namespace

void WriteRegString(const QString& section, const QString& key1, const QString& key2, const QString& variable,
                    const QString& value) {
    if (Globals().DatabaseReadOnly) return;  // layouts and choices of a read-only database are not kept
    // The value as the row keeps it (cut to the field's size).
    const QString text = base::CutToLength(value, kSettingsValueSize);
    const QString known = knownKey(section, key1, key2, variable);
    if (g_layoutWrites > 0) {
        const auto it = knownValues().constFind(known);
        if (it != knownValues().cend() && *it == text) return;  // not changed here: another program's value stands
    }
    WriteSettingsRow(settingsTable(), section, key1, key2, variable, value);
    knownValues().insert(known, text);
}

void WriteRegBool(const QString& section, const QString& key1, const QString& key2, const QString& variable,
                  bool value) {
    WriteRegString(section, key1, key2, variable, BoolToText(value));
}

void WriteRegInt(const QString& section, const QString& key1, const QString& key2, const QString& variable,
                 int value) {
    WriteRegString(section, key1, key2, variable, QString::number(value));
}

void WriteRegRect(const QString& section, const QString& key1, const QString& key2, const QString& variable,
                  const QRect& value) {
    WriteRegString(section, key1, key2, variable,
                   QStringLiteral("%1,%2,%3,%4").arg(value.top()).arg(value.left()).arg(value.bottom()).arg(value.right()));
}

QString ReadRegString(const QString& section, const QString& key1, const QString& key2, const QString& variable,
                      const QString& defaultValue) {
    return readChecked(section, key1, key2, variable).value_or(defaultValue);
}

QString ReadRegStringKept(const QString& section, const QString& key1, const QString& key2, const QString& variable,
                          const QString& defaultValue) {
    db::Table& table = settingsTable();
    const db::ChangeStamp now = db::GetChangeStamp(table);
    const QString k = knownKey(section, key1, key2, variable);
    if (const auto it = keptReads().constFind(k); it != keptReads().cend() && it->table == &table && it->stamp.Same(now))
        return it->value.value_or(defaultValue);
    bool sound = false;
    const std::optional<QString> value = readChecked(section, key1, key2, variable, &sound);
    // A damaged row is read (and reported) again each time, as ReadRegString reads it.
    if (sound && !now.IsNull()) keptReads().insert(k, {&table, now, value});
    else keptReads().remove(k);
    return value.value_or(defaultValue);
}

bool ReadRegBool(const QString& section, const QString& key1, const QString& key2, const QString& variable,
                 bool defaultValue) {
    const auto value = readChecked(section, key1, key2, variable);
    return value ? TextToBool(*value) : defaultValue;
}

int ReadRegInt(const QString& section, const QString& key1, const QString& key2, const QString& variable,
               int defaultValue) {
    const auto value = readChecked(section, key1, key2, variable);
    return value ? integerOrMinusOne(*value) : defaultValue;
}

QRect ReadRegRect(const QString& section, const QString& key1, const QString& key2, const QString& variable,
                  const QString& defaultText) {
    const auto stored = readChecked(section, key1, key2, variable);
    const QString text = stored && !stored->isEmpty() ? *stored : defaultText;
    QStringList items;
    SplitText(text, QChar(u','), items);
    auto item = [&](int index) -> std::optional<int> {
        if (index >= items.size()) return std::nullopt;
        bool ok = false;
        const int value = items.at(index).trimmed().toInt(&ok, 10);
        if (!ok) return std::nullopt;
        return value;
    };
    const int top = item(0).value_or(50);
    const int left = item(1).value_or(50);
    const int bottom = item(2).value_or(top + 50);
    const int right = item(3).value_or(left + 50);
    QRect rect;
    rect.setCoords(left, top, right, bottom);
    return rect;
}

void DeleteRegGroup(const QString& section, const QString& key1, const QString& key2) {
    if (Globals().DatabaseReadOnly) return;
    db::Table& table = settingsTable();
    const QVariantList group{key(section), key(key1), key(key2)};
    while (table.FindKey(group)) table.Delete();
    const QString prefix = knownKey(section, key1, key2, QString());
    knownValues().removeIf([&](const auto& row) { return row.key().startsWith(prefix); });
}

QHash<QString, QString> ReadRegGroupValues(const QString& section, const QString& key1, const QString& key2) {
    db::Table& table = settingsTable();
    const QVariantList group{key(section), key(key1), key(key2)};
    QHash<QString, QString> values;
    const db::ScopedRange range(table, group, group);
    db::Field* variable = table.FieldByName(QStringLiteral("Variable"));
    db::Field* value = table.FieldByName(QStringLiteral("Value"));
    db::Field* crc = table.FieldByName(QStringLiteral("CRC"));
    for (table.First(); !table.Eof(); table.Next()) {
        const QString text = value->AsString();
        if (text.size() <= kSettingsValueSize && RegCRC32(text) == crc->AsInteger()) values.insert(variable->AsString(), text);
    }
    return values;
}

QVector<QPair<QString, QString>> ReadRegGroup(const QString& section, const QString& key1, const QString& key2) {
    db::Table& table = settingsTable();
    // A range over the three leading key fields holds every Variable of the group, whatever
    // characters it is made of (a range bounded by "~" would leave out Variables with
    // characters beyond it, and one starting at blanks would leave out an empty Variable).
    const QVariantList group{key(section), key(key1), key(key2)};
    QVector<QPair<QString, QString>> rows;
    {
        const db::ScopedRange range(table, group, group);
        for (table.First(); !table.Eof(); table.Next())
            rows.append({table.FieldByName(QStringLiteral("Variable"))->AsString(),
                         table.FieldByName(QStringLiteral("Value"))->AsString()});
    }
    return rows;
}

}  // namespace core

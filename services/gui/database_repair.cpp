#include "services/gui/database_repair.h"

#include "services/repair_lib.h"
#include "services/repair_log.h"

#include "core/product_tables.h"
#include "core/settings_store.h"
#include "core/startup.h"
#include "core/view_def.h"
#include "core/view_control.h"

#include "fulltext/table/word_table_build.h"
#include "platform/base/exception.h"
#include "platform/db/copy_mark.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/db/table_salvage.h"
#include "platform/db/table_utils.h"
#include "platform/db/write_room.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include <unistd.h>

namespace services {

namespace {

const QString kViews = QStringLiteral("Views");
const QString kDiskFullText = QStringLiteral("There is not enough space on the disk.");

QString textOf(const std::exception& e) {
    if (const auto* own = dynamic_cast<const base::Exception*>(&e)) return own->Message();
    return QString::fromUtf8(e.what());
}

QString count(int n) { return QLocale::c().toString(n); }

/// ": N rows kept, ..." of a table put back from a salvage.
QString salvageCounts(const db::SalvageResult& r) {
    QString text = QStringLiteral(": %1 rows kept").arg(count(r.RowsKept));
    if (r.RowsLost > 0) text += QStringLiteral(", %1 rows could not be read").arg(count(r.RowsLost));
    if (r.MoreLost) text += QStringLiteral(", and rows past those read may be lost");
    if (!r.KeptAs.isEmpty()) text += QStringLiteral("; the damaged file is kept as \"%1\"").arg(r.KeptAs);
    return text;
}

/// The layout the product gives a table of a database folder by name; nullopt for any other.
std::optional<db::TableDef> productTableDef(const QString& file) {
    const std::pair<QString, db::TableDef (*)()> known[] = {
        {core::kHierarchyTable, &core::HierarchyTableDef}, {core::kTsTableTable, &core::TsTableTableDef},
        {core::kTsFieldTable, &core::TsFieldTableDef},     {core::kTsFolderTable, &core::TsFolderTableDef},
        {core::kTsItemTable, &core::TsItemTableDef},       {core::kSettingsTableName, &core::SettingsTableDef}};
    for (const auto& [name, make] : known)
        if (name.compare(file, Qt::CaseInsensitive) == 0) return make();
    return std::nullopt;
}

/// What the settings table holds of one View.
struct ViewScan {
    QSet<int> FieldGroups;        ///< numbers of the "Field_nn" groups stored
    bool CountRow = false;        ///< a "Fields"/"Count" row is stored
    std::optional<int> Count;     ///< its value, when it reads with a right check value
    QString DataTable;            ///< the stored DataTableName
    /// Fields stored one after the other from Field_00.
    int StoredFields() const {
        int n = 0;
        while (FieldGroups.contains(n)) ++n;
        return n;
    }
    bool CountWrong() const { return CountRow ? !Count || *Count != StoredFields() : StoredFields() > 0; }
};

/// What the settings table says about the View definitions.
struct SettingsScan {
    int StoredViews = 0;          ///< one past the last View stored
    QList<int> MissingViews;       ///< Views before it whose settings are gone
    std::map<int, ViewScan> Views;  ///< by View index
    std::optional<int> ViewCount;  ///< the stored count when it reads with a right check value
    bool ViewCountRow = false;
    QStringList WrongCrc;  ///< "Section/Key1/Key2/Variable" of rows failing their check value
    int WrongCrcInViews = 0;
};

/// The number a View or field key stands for ("07" gives 7); -1 for any other text.
int keyNumber(const QString& text) {
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    return ok && n >= 0 && core::ViewKeyNumber(n) == text ? n : -1;
}

SettingsScan scanSettings(db::Table& settings) {
    SettingsScan scan;
    QSet<QString> viewKeys;
    db::Field* section = settings.FieldByName(QStringLiteral("Section"));
    db::Field* key1 = settings.FieldByName(QStringLiteral("Key1"));
    db::Field* key2 = settings.FieldByName(QStringLiteral("Key2"));
    db::Field* variable = settings.FieldByName(QStringLiteral("Variable"));
    db::Field* value = settings.FieldByName(QStringLiteral("Value"));
    db::Field* crc = settings.FieldByName(QStringLiteral("CRC"));
    for (settings.First(); !settings.Eof(); settings.Next()) {
        const bool inViews = section->AsString().compare(kViews, Qt::CaseInsensitive) == 0;
        const bool right = core::RegCRC32(value->AsString()) == crc->AsInteger();
        if (!right) {
            scan.WrongCrc << QStringList{section->AsString(), key1->AsString(), key2->AsString(), variable->AsString()}.join(u'/');
            if (inViews) ++scan.WrongCrcInViews;
        }
        if (!inViews) continue;
        if (key1->AsString() == QStringLiteral("Control") && key2->AsString() == QStringLiteral("Counts") &&
            variable->AsString() == QStringLiteral("ViewCount")) {
            scan.ViewCountRow = true;
            bool ok = false;
            const int n = value->AsString().trimmed().toInt(&ok);
            if (right && ok) scan.ViewCount = n;
        } else if (key2->AsString() == QStringLiteral("Layout") || key2->AsString() == QStringLiteral("Fields")) {
            viewKeys.insert(key1->AsString());
            const int view = keyNumber(key1->AsString());
            if (view < 0) continue;
            ViewScan& v = scan.Views[view];
            if (key2->AsString() == QStringLiteral("Fields") && variable->AsString() == QStringLiteral("Count")) {
                v.CountRow = true;
                bool ok = false;
                const int n = value->AsString().trimmed().toInt(&ok);
                if (right && ok) v.Count = n;
            } else if (key2->AsString() == QStringLiteral("Layout") && variable->AsString() == QStringLiteral("DataTableName")) {
                v.DataTable = value->AsString();
            }
        } else if (key2->AsString().startsWith(QStringLiteral("Field_"))) {
            const int view = keyNumber(key1->AsString());
            const int field = keyNumber(key2->AsString().mid(6));
            if (view >= 0 && field >= 0) scan.Views[view].FieldGroups.insert(field);
        }
    }
    // A View counts as stored when it stores layout or field-count rows; one whose rows are
    // gone while later Views are stored is a gap, not the end of the Views.
    for (const QString& key : viewKeys) scan.StoredViews = std::max(scan.StoredViews, keyNumber(key) + 1);
    for (int i = 0; i < scan.StoredViews; ++i)
        if (!viewKeys.contains(core::ViewKeyNumber(i))) scan.MissingViews << i;
    return scan;
}

/// Opens the settings table of `folder` (read-only unless `write`); raises the table layer's error.
std::unique_ptr<db::Table> openSettings(const QString& folder, bool write) {
    auto settings = std::make_unique<db::Table>();
    settings->SetDatabaseName(folder);
    settings->SetTableName(core::kSettingsTableName);
    settings->SetReadOnly(!write);
    settings->Open();
    return settings;
}

/// The Views stored in the settings table, read as the program reads them; nullopt when
/// they do not load.
std::optional<std::vector<TViewDef>> loadViews(db::Table& settings) {
    TViewControl views;
    db::Table* previous = core::SettingsTable();
    core::SetSettingsTable(&settings);
    struct Restore {
        db::Table* previous;
        ~Restore() { core::SetSettingsTable(previous); }
    } restore{previous};
    if (!views.LoadViewDefinitions()) return std::nullopt;
    return views.ViewDefs;
}

bool isNamed(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

const TNeededTable* neededTable(const TDatabaseCheck& check, const QString& file) {
    for (const TNeededTable& t : check.Tables)
        if (isNamed(t.FileName, file)) return &t;
    return nullptr;
}

QString stamp() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")); }

/// Makes `settings` the table the View definitions read and write for the guard's lifetime.
class SettingsUse {
public:
    explicit SettingsUse(db::Table& settings) : m_previous(core::SettingsTable()) { core::SetSettingsTable(&settings); }
    ~SettingsUse() { core::SetSettingsTable(m_previous); }
    SettingsUse(const SettingsUse&) = delete;
    SettingsUse& operator=(const SettingsUse&) = delete;

private:
    db::Table* m_previous;
};

/// A View field for a column of a View table (a null letter: no View field has its type).
std::optional<TViewFieldDef> fieldOfColumn(const db::FieldDef& column, int number) {
    const QChar letter = core::LetterOfFieldType(column.DataType);
    if (letter.isNull()) return std::nullopt;
    TViewFieldDef f;
    f.FieldName = column.Name;
    f.FieldType = letter;
    f.FieldLength = short(letter == u'S' ? column.Size : 0);
    f.LabelCaption = column.Name;
    f.FieldTabOrder = number;
    const int top = 26 + number * 46;
    f.FieldPosition = {top, 12, 21, letter == u'B' ? 240 : 200};
    f.LabelPosition = {top - 16, 12, 15, 200};
    return f;
}

/// Defines View `index`, whose settings are gone, again: over a View table of the folder
/// that no stored View uses, its fields the table's columns; over a new, empty table when
/// there is none. Answers the sentence saying which.
QString defineMissingView(const QString& folder, db::Table& settings, const SettingsScan& scan, int index,
                          QSet<QString>& taken, const QString& preferred = {}) {
    for (const auto& [n, v] : scan.Views) {
        if (v.DataTable.isEmpty()) continue;
        taken.insert(core::ViewTableFile(v.DataTable).toUpper());
        taken.insert(core::ViewDictTableFile(v.DataTable).toUpper());
    }
    TViewDef view;
    QString table;
    QStringList files = db::TableNamesInFolder(folder);
    if (!preferred.isEmpty()) files.prepend(preferred);
    for (const QString& file : files) {
        if (taken.contains(file.toUpper()) || productTableDef(file) || isNamed(file, core::kHierarchyDictTable)) continue;
        db::TableDef def;
        try {
            def = db::ReadTableDef(folder, file);
        } catch (const std::exception&) {
            continue;
        }
        // A View table: the fixed columns, no word-table columns.
        if (def.FieldIndex(QStringLiteral("NodeID")) < 0 || def.FieldIndex(QStringLiteral("tsWord")) >= 0) continue;
        table = file;
        for (const db::FieldDef& column : def.Fields)
            if (!core::IsFixedViewColumn(column.Name))
                if (auto f = fieldOfColumn(column, int(view.FieldDefs.size()))) view.FieldDefs.push_back(*f);
        break;
    }
    const bool made = table.isEmpty();
    if (made) {
        int n = index + 1;
        while (!db::FindTableFile(folder, QStringLiteral("View%1.DB").arg(n)).isEmpty()) ++n;
        table = QStringLiteral("View%1.DB").arg(n);
        db::CreateTableFile(folder, table, core::ViewTableDef(view));
    }
    taken.insert(table.toUpper());
    view.DataTableName = QFileInfo(table).completeBaseName();
    view.ViewName = view.DataTableName;
    taken.insert(core::ViewDictTableFile(view.DataTableName).toUpper());
    if (db::FindTableFile(folder, core::ViewDictTableFile(view.DataTableName)).isEmpty())
        core::BuildWordIndex(folder, table, core::ViewDictTableFile(view.DataTableName),
                             core::TextFieldNames(db::ReadTableDef(folder, table)));
    {
        SettingsUse use(settings);
        TViewControl views;
        views.ViewDefs.resize(size_t(index) + 1);
        views.ViewDefs[size_t(index)] = view;
        views.SaveViewLayout(index);
    }
    return made ? QStringLiteral("View %1 has been defined again as \"%2\" over a new, empty table \"%3\": no table of "
                                 "the folder was left without a View.")
                      .arg(index + 1)
                      .arg(view.ViewName, table)
                : QStringLiteral("View %1 has been defined again as \"%2\" over the table \"%3\", which no other View "
                                 "uses; its fields are the table's columns (%4).")
                      .arg(index + 1)
                      .arg(view.ViewName, table)
                      .arg(view.FieldDefs.size());
}

/// The branches' NodeIDs by View number, read from Hierarchy.DB.
std::map<int, QSet<int>> branchesByView(const QString& folder) {
    std::map<int, QSet<int>> branches;
    db::Table h;
    h.SetDatabaseName(folder);
    h.SetTableName(db::FindTableFile(folder, core::kHierarchyTable));
    h.SetReadOnly(true);
    h.Open();
    db::Field* id = h.FieldByName(QStringLiteral("NodeID"));
    db::Field* type = h.FieldByName(QStringLiteral("NodeType"));
    for (h.First(); !h.Eof(); h.Next()) branches[type->AsInteger()].insert(id->AsInteger());
    return branches;
}

/// Defines again the Views that branches use and the settings no longer define (a settings
/// table rebuilt with its View rows lost), each over the table of the folder whose records
/// are most of its branches' (a new, empty table when none is left over), the Views between
/// them too; then sets the number of Views. Answers a sentence per View defined.
QStringList defineViewsOfBranches(const QString& folder) {
    std::unique_ptr<db::Table> settings = openSettings(folder, true);
    SettingsScan scan = scanSettings(*settings);
    const std::map<int, QSet<int>> branches = branchesByView(folder);
    int last = scan.StoredViews - 1;
    for (const auto& [view, ids] : branches) last = std::max(last, view);
    // The View tables no stored View uses, with their records' NodeIDs.
    QSet<QString> taken;
    for (const auto& [n, v] : scan.Views)
        if (!v.DataTable.isEmpty()) taken.insert(core::ViewTableFile(v.DataTable).toUpper());
    std::map<QString, QSet<int>> leftOver;
    for (const QString& file : db::TableNamesInFolder(folder)) {
        if (taken.contains(file.toUpper()) || productTableDef(file) || isNamed(file, core::kHierarchyDictTable)) continue;
        try {
            const db::TableDef def = db::ReadTableDef(folder, file);
            if (def.FieldIndex(QStringLiteral("NodeID")) < 0 || def.FieldIndex(QStringLiteral("tsWord")) >= 0) continue;
            db::Table t;
            t.SetDatabaseName(folder);
            t.SetTableName(file);
            t.SetReadOnly(true);
            t.Open();
            QSet<int>& ids = leftOver[file];
            for (t.First(); !t.Eof(); t.Next()) ids.insert(t.FieldByName(QStringLiteral("NodeID"))->AsInteger());
        } catch (const std::exception&) {
        }
    }
    QStringList done;
    QSet<QString> used;
    for (int view = scan.StoredViews; view <= last; ++view) {
        const auto own = branches.find(view);
        QString best;
        int bestShared = 0;
        for (const auto& [file, ids] : leftOver) {
            if (used.contains(file.toUpper()) || own == branches.end()) continue;
            int shared = 0;
            for (const int id : own->second) shared += ids.contains(id) ? 1 : 0;
            if (shared > bestShared) {
                best = file;
                bestShared = shared;
            }
        }
        if (!best.isEmpty()) used.insert(best.toUpper());
        scan = scanSettings(*settings);
        QSet<QString> takenNow = used;
        takenNow.remove(best.toUpper());
        // Left-over tables that belong to other branches are kept for their Views.
        for (const auto& [file, ids] : leftOver)
            if (file.compare(best, Qt::CaseInsensitive) != 0) takenNow.insert(file.toUpper());
        done << defineMissingView(folder, *settings, scan, view, takenNow, best);
    }
    if (last >= 0)
        core::WriteSettingsRow(*settings, kViews, QStringLiteral("Control"), QStringLiteral("Counts"),
                               QStringLiteral("ViewCount"), QString::number(last + 1));
    return done;
}

/// Brings a View table that can be read and its View's fields in line without losing a
/// row: a column a field names is added, a field takes the type of its column, and a
/// column no field names gets a field. Answers what was done; empty when the table's
/// layout cannot be read (it is then no table to keep).
QString alignViewTable(const QString& folder, const TNeededTable& needed) {
    const QString file = db::FindTableFile(folder, needed.FileName);
    db::TableDef stored;
    try {
        stored = db::ReadTableDef(folder, file);
    } catch (const std::exception&) {
        return {};
    }
    // A file that holds few of the View's fields is another table (a copy gone wrong): it
    // steps aside instead of being made into this View's.
    int own = 0, fields = 0;
    for (const db::FieldDef& wanted : needed.Definition.Fields) {
        if (core::IsFixedViewColumn(wanted.Name)) continue;
        ++fields;
        if (stored.FieldIndex(wanted.Name) >= 0) ++own;
    }
    if (fields > 0 && own * 2 < fields) return {};
    std::unique_ptr<db::Table> settings = openSettings(folder, true);
    SettingsUse use(*settings);
    TViewControl views;
    if (!views.LoadViewDefinitions() || needed.View >= views.GetViewCount()) return {};
    TViewDef& view = views.ViewDefs[size_t(needed.View)];
    QStringList done;
    bool fieldsChanged = false;
    for (const db::FieldDef& wanted : needed.Definition.Fields) {
        if (stored.FieldIndex(wanted.Name) >= 0) continue;
        db::FieldDef column = wanted;
        column.Required = false;
        db::AddTableField(folder, file, column);
        done << QStringLiteral("the column \"%1\" has been added").arg(wanted.Name);
    }
    for (TViewFieldDef& f : view.FieldDefs) {
        const int at = stored.FieldIndex(f.FieldName);
        if (at < 0) continue;
        const db::FieldDef& column = stored.Fields[size_t(at)];
        if (column.DataType == core::FieldTypeOfLetter(f.FieldType)) continue;
        const QChar letter = core::LetterOfFieldType(column.DataType);
        if (letter.isNull()) continue;
        f.FieldType = letter;
        if (letter == u'S') f.FieldLength = short(column.Size);
        fieldsChanged = true;
        done << QStringLiteral("the field \"%1\" now has the type of its column").arg(f.FieldName);
    }
    for (const db::FieldDef& column : stored.Fields) {
        if (core::IsFixedViewColumn(column.Name) || needed.Definition.FieldIndex(column.Name) >= 0) continue;
        if (auto f = fieldOfColumn(column, int(view.FieldDefs.size()))) {
            view.FieldDefs.push_back(*f);
            fieldsChanged = true;
            done << QStringLiteral("the column \"%1\" has been given a field").arg(column.Name);
        }
    }
    if (fieldsChanged) views.SaveFieldDefs(needed.View);
    return done.isEmpty() ? QStringLiteral("Nothing had to change.") : QStringLiteral("Its rows are kept: ") + done.join(QStringLiteral(", ")) + u'.';
}

/// The branches of View `view` in Hierarchy.DB whose NodeID has no row in the View's table
/// `file`, as "NodeID \"name\"".
QStringList branchesWithoutRecord(const QString& folder, const QString& file, int view) {
    QSet<int> records;
    {
        db::Table t;
        t.SetDatabaseName(folder);
        t.SetTableName(db::FindTableFile(folder, file));
        t.SetReadOnly(true);
        t.Open();
        db::Field* id = t.FieldByName(QStringLiteral("NodeID"));
        for (t.First(); !t.Eof(); t.Next()) records.insert(id->AsInteger());
    }
    QStringList lost;
    db::Table h;
    h.SetDatabaseName(folder);
    h.SetTableName(core::kHierarchyTable);
    h.SetReadOnly(true);
    h.Open();
    db::Field* id = h.FieldByName(QStringLiteral("NodeID"));
    db::Field* type = h.FieldByName(QStringLiteral("NodeType"));
    db::Field* name = h.FieldByName(QStringLiteral("NodeName"));
    for (h.First(); !h.Eof(); h.Next())
        if (type->AsInteger() == view && !records.contains(id->AsInteger()))
            lost << QStringLiteral("%1 \"%2\"").arg(id->AsInteger()).arg(name->AsString());
    return lost;
}

/// The sentence that says branches of View `view` lost their record in `file`.
QString lostBranchesText(int branches, int view, const QString& file) {
    return QStringLiteral("Lost: %1 branches of View %2 have no record in \"%3\"; they are named in the repair log.")
        .arg(count(branches))
        .arg(view + 1)
        .arg(file);
}

/// The branches of a View index the settings do not define, the branches of each View
/// whose record is not in its table, and the records no branch of the View reaches: what
/// the program cannot show. Tables already
/// found missing, damaged or wrong are left to their own faults.
void checkBranches(const QString& folder, const std::vector<TViewDef>& views, TDatabaseCheck& check) {
    auto faulty = [&](const QString& file) {
        for (const TDatabaseFault& f : check.Faults)
            if (!TDatabaseFault::InSettings(f.Kind) && isNamed(f.FileName, file)) return true;
        return false;
    };
    if (faulty(core::kHierarchyTable)) return;
    std::map<int, QSet<int>> branches;  // NodeIDs by View index
    try {
        db::Table h;
        h.SetDatabaseName(folder);
        h.SetTableName(db::FindTableFile(folder, core::kHierarchyTable));
        h.SetReadOnly(true);
        h.Open();
        db::Field* id = h.FieldByName(QStringLiteral("NodeID"));
        db::Field* type = h.FieldByName(QStringLiteral("NodeType"));
        for (h.First(); !h.Eof(); h.Next()) branches[type->AsInteger()].insert(id->AsInteger());
    } catch (const std::exception&) {
        return;  // the open of the table reports it
    }
    int withoutView = 0;
    QStringList viewNumbers;
    for (const auto& [view, ids] : branches) {
        if (view >= 0 && view < int(views.size())) continue;
        withoutView += int(ids.size());
        viewNumbers << QString::number(view + 1);
    }
    if (withoutView > 0)
        check.Faults.push_back(
            {TDatabaseFault::fkBranchesWithoutView, core::kHierarchyTable,
             QStringLiteral("%1 branches of \"%2\" belong to Views the settings do not define (View %3 of %4 defined): "
                            "the program cannot show them.")
                 .arg(count(withoutView))
                 .arg(core::kHierarchyTable, viewNumbers.join(QStringLiteral(", ")))
                 .arg(views.size())});
    for (int v = 0; v < int(views.size()); ++v) {
        const QString file = core::ViewTableFile(views[size_t(v)].DataTableName);
        if (faulty(file)) continue;
        const QSet<int>& own = branches[v];
        QSet<int> records;
        try {
            db::Table t;
            t.SetDatabaseName(folder);
            t.SetTableName(db::FindTableFile(folder, file));
            t.SetReadOnly(true);
            t.Open();
            db::Field* id = t.FieldByName(QStringLiteral("NodeID"));
            for (t.First(); !t.Eof(); t.Next()) records.insert(id->AsInteger());
        } catch (const std::exception&) {
            continue;
        }
        int orphans = 0, withoutRecord = 0;
        for (const int id : records) orphans += own.contains(id) ? 0 : 1;
        for (const int id : own) withoutRecord += records.contains(id) ? 0 : 1;
        if (withoutRecord > 0)
            check.Faults.push_back({TDatabaseFault::fkBranchesWithoutRecord, file, lostBranchesText(withoutRecord, v, file)});
        if (orphans > 0)
            check.Faults.push_back({TDatabaseFault::fkRecordsWithoutBranch, file,
                                    QStringLiteral("%1 records of View %2 (\"%3\") have no branch in \"%4\": the program "
                                                   "cannot reach them.")
                                        .arg(count(orphans))
                                        .arg(v + 1)
                                        .arg(file, core::kHierarchyTable)});
    }
}

/// True when the failure `e` of a write in `folder` came from a full disk: the engine said
/// so, or the folder has no room now.
/// Whether the disk of `folder` has room to rebuild `file` and then the word table built
/// from it: each is made whole beside the old one before it replaces it, so twice their
/// sizes and a journal's worth more. A rebuild that would run out part-way is not begun: it
/// would leave the table rebuilt (and its damaged file kept) with a word table of its old
/// rows.
bool roomToRebuild(const QString& folder, const TDatabaseCheck& check, const QString& file) {
    const auto sizeOf = [&](const QString& name) -> qint64 {
        const QString found = db::FindTableFile(folder, name);
        return found.isEmpty() ? 0 : QFileInfo(QDir(folder).filePath(found)).size();
    };
    qint64 needed = db::kWriteRoomBytes + 2 * sizeOf(file);
    for (const TNeededTable& t : check.Tables)
        if (t.RecordTable.compare(file, Qt::CaseInsensitive) == 0) needed += 2 * sizeOf(t.FileName);
    const qint64 available = QStorageInfo(folder).bytesAvailable();
    return available < 0 || available >= needed;
}

bool diskFull(const QString& folder, const std::exception& e) {
    if (const auto* engine = dynamic_cast<const db::EDBEngineError*>(&e); engine && engine->Code() == db::ErrorCode::kDiskFull)
        return true;
    return db::CheckWriteRoom(folder).Room == db::WriteRoom::Full;
}

/// Builds the word table `t` again from its record table in a side folder and puts it in
/// place of the old one in one rename (the old one's journal, which belongs to its old
/// rows, removed first): a failure or a kill leaves the old word table.
void buildWordTable(const QString& folder, const TNeededTable& t) {
    const QString records = db::FindTableFile(folder, t.RecordTable);
    if (records.isEmpty()) throw std::runtime_error("its record table is missing");
    QStringList fields = t.Fields;
    if (fields.isEmpty()) fields = core::TextFieldNames(db::ReadTableDef(folder, records));
    const QString side = db::NewSideFolder(folder);
    struct RemoveSide {
        QString side;
        ~RemoveSide() { QDir(side).removeRecursively(); }
    } removeSide{side};
    core::BuildWordIndex(folder, records, t.FileName, fields, side);
    const QString built = db::FindTableFile(side, t.FileName);
    if (built.isEmpty()) throw std::runtime_error("the new word table was not made");
    db::SyncTableFile(side, built);
    const QString existing = db::FindTableFile(folder, t.FileName);
    if (existing.isEmpty()) {
        if (!db::RenameFileDurably(QDir(side).filePath(built), QDir(folder).filePath(t.FileName)))
            throw std::runtime_error("the new word table cannot be put in place");
        fulltext::CheckWordTableAfterRecovery(folder, records, t.FileName, fields, 0,
                                              "Check and Repair's build of a word table");
        return;
    }
    QFile::remove(QDir(folder).filePath(existing) + QStringLiteral("-journal"));
    if (!db::ReplaceTableFile(folder, existing, QDir(side).filePath(built)))
        throw std::runtime_error("the new word table cannot be put in place");
    fulltext::CheckWordTableAfterRecovery(folder, records, existing, fields, 0, "Check and Repair's build of a word table");
}

/// Makes `file` anew, empty, with the layout `def`: in a side folder first, then put in
/// place in one rename; an existing file (another table) keeps the name `keptName`.
void makeTableAnew(const QString& folder, const QString& file, const db::TableDef& def, const QString& keptName = {}) {
    const QString side = db::NewSideFolder(folder);
    struct RemoveSide {
        QString side;
        ~RemoveSide() { QDir(side).removeRecursively(); }
    } removeSide{side};
    db::CreateTableFile(side, file, def);
    db::SyncTableFile(side, file);
    const QString existing = db::FindTableFile(folder, file);
    if (existing.isEmpty()) {
        if (!db::RenameFileDurably(QDir(side).filePath(file), QDir(folder).filePath(file)))
            throw std::runtime_error("the new table cannot be put in place");
        return;
    }
    db::ReplaceKeepingOld(folder, existing, QDir(side).filePath(file), keptName);
}

}  // namespace

TDatabaseCheck CheckDatabase(const QString& folder) {
    TDatabaseCheck check;
    auto fault = [&](TDatabaseFault::FaultKind kind, const QString& file, const QString& reason) {
        check.Faults.push_back({kind, file, reason});
    };

    // Every table file, verified with its indexes.
    QSet<QString> damaged;
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.db")}, QDir::Files | QDir::Hidden | QDir::System,
                                                     QDir::Name);
    for (const QString& file : files) {
        db::Table table;
        table.SetDatabaseName(folder);
        table.SetTableName(file);
        QString reason, indexText;
        int level = 0;
        try {
            level = VerifyTableLevel(table);
        } catch (const std::exception& e) {
            level = 3;
            reason = textOf(e);
        }
        if (level == 0 && CheckTableIndexes(table, reason, indexText, true)) continue;
        if (level == 0 || level == 1) {
            VerifyTable(table, reason);
            fault(TDatabaseFault::fkIndexDamaged, file, reason.isEmpty() ? indexText : reason);
        } else {
            if (reason.isEmpty()) VerifyTable(table, reason);
            fault(TDatabaseFault::fkDamaged, file, reason);
        }
        damaged.insert(file.toUpper());
    }

    // The settings table and the Views it defines.
    if (db::FindTableFile(folder, core::kSettingsTableName).isEmpty()) {
        fault(TDatabaseFault::fkMissing, core::kSettingsTableName,
              QStringLiteral("The settings table \"%1\" is missing.").arg(core::kSettingsTableName));
        return check;
    }
    std::vector<TViewDef> views;
    bool viewsKnown = false;  // the Views loaded as the program loads them
    // A sound file that holds another table (another table's file copied over it) has no
    // settings to read: it stands aside and the settings are made anew, as for a lost
    // settings table; its rows are never taken for settings.
    if (!damaged.contains(core::kSettingsTableName.toUpper())) {
        const QString settingsFile = db::FindTableFile(folder, core::kSettingsTableName);
        const QString wrong = core::TableFieldsProblem(folder, settingsFile, core::SettingsTableDef());
        if (!wrong.isEmpty()) {
            fault(TDatabaseFault::fkWrongTable, core::kSettingsTableName,
                  QStringLiteral("The settings table holds another table: %1").arg(wrong));
            damaged.insert(core::kSettingsTableName.toUpper());
        }
    }
    if (!damaged.contains(core::kSettingsTableName.toUpper())) {
        try {
            std::unique_ptr<db::Table> settings = openSettings(folder, false);
            const SettingsScan scan = scanSettings(*settings);
            check.SettingsReadable = true;
            if (!scan.ViewCountRow && scan.StoredViews > 0)
                fault(TDatabaseFault::fkViewCount, core::kSettingsTableName,
                      QStringLiteral("The number of Views is not stored, but %1 Views are.").arg(scan.StoredViews));
            else if (scan.ViewCountRow && !scan.ViewCount)
                fault(TDatabaseFault::fkViewCount, core::kSettingsTableName,
                      QStringLiteral("The number of Views fails its check value."));
            else if (scan.ViewCount && *scan.ViewCount != scan.StoredViews)
                fault(TDatabaseFault::fkViewCount, core::kSettingsTableName,
                      QStringLiteral("The number of Views reads %1, but %2 Views are stored.")
                          .arg(*scan.ViewCount)
                          .arg(scan.StoredViews));
            for (int missing : scan.MissingViews)
                fault(TDatabaseFault::fkViewMissing, core::kSettingsTableName,
                      QStringLiteral("The settings of View %1 are missing, while %2 Views are stored.")
                          .arg(missing + 1)
                          .arg(scan.StoredViews));
            bool fieldsRight = true;
            for (const auto& [index, v] : scan.Views) {
                if (index >= scan.StoredViews || !v.CountWrong()) continue;
                fieldsRight = false;
                fault(TDatabaseFault::fkFieldCount, core::kSettingsTableName,
                      v.Count ? QStringLiteral("The number of fields of View %1 reads %2, but %3 fields are stored.")
                                    .arg(index + 1)
                                    .arg(*v.Count)
                                    .arg(v.StoredFields())
                              : QStringLiteral("The number of fields of View %1 is missing or fails its check value.")
                                    .arg(index + 1));
            }
            const int otherWrong = int(scan.WrongCrc.size()) - (scan.ViewCountRow && !scan.ViewCount ? 1 : 0);
            if (otherWrong > 0)
                fault(TDatabaseFault::fkSettings, core::kSettingsTableName,
                      QStringLiteral("%1 settings fail their check value and read their defaults (%2).")
                          .arg(otherWrong)
                          .arg(scan.WrongCrc.mid(0, 3).join(QStringLiteral(", ")) + (otherWrong > 3 ? QStringLiteral(", ...") : QString())));
            // The program reads the Views only when their settings are whole.
            if (scan.ViewCount.value_or(0) == scan.StoredViews && scan.WrongCrcInViews == 0 && scan.MissingViews.isEmpty() &&
                fieldsRight)
                if (auto loaded = loadViews(*settings)) {
                    views = std::move(*loaded);
                    viewsKnown = true;
                }
        } catch (const std::exception& e) {
            fault(TDatabaseFault::fkDamaged, core::kSettingsTableName, textOf(e));
        }
    }

    // The tables the program opens.
    check.Tables.push_back({core::kHierarchyTable, core::HierarchyTableDef(), {}, {}, {}});
    check.Tables.push_back({core::kHierarchyDictTable, {}, core::kHierarchyTable, {QStringLiteral("NodeName")}, {}});
    for (int index = 0; index < int(views.size()); ++index) {
        const TViewDef& view = views[size_t(index)];
        TNeededTable records{core::ViewTableFile(view.DataTableName), core::ViewTableDef(view), {}, {}, {}, index};
        for (const TViewFieldDef& f : view.FieldDefs)
            if (f.MarkedForDelete) records.MayAlsoHave << f.FieldName;
        check.Tables.push_back(records);
        check.Tables.push_back({core::ViewDictTableFile(view.DataTableName), {}, records.FileName, {}, {}});
    }
    for (const TNeededTable& t : check.Tables) {
        if (damaged.contains(t.FileName.toUpper())) continue;
        if (db::FindTableFile(folder, t.FileName).isEmpty()) {
            fault(TDatabaseFault::fkMissing, t.FileName, QStringLiteral("The table \"%1\" is missing.").arg(t.FileName));
            continue;
        }
        const QString wrong = t.RecordTable.isEmpty() ? core::TableFieldsProblem(folder, t.FileName, t.Definition, t.MayAlsoHave)
                                                      : core::WordTableProblem(folder, t.FileName, t.RecordTable);
        if (!wrong.isEmpty()) fault(TDatabaseFault::fkWrongTable, t.FileName, wrong);
    }
    if (viewsKnown) checkBranches(folder, views, check);
    return check;
}

TRepairOutcome RepairDatabase(const QString& folder, const TDatabaseCheck& check, TRepairLog& log, int& counter) {
    TRepairOutcome outcome;
    auto report = [&](bool done, const QString& text) {
        (done ? outcome.Repaired : outcome.NotRepaired) << text;
        log.Write(counter++, text);
    };
    // A failed write: a full disk stops the repair (the steps after it are not tried).
    auto failed = [&](const std::exception& e, const QString& text) {
        if (diskFull(folder, e)) {
            outcome.DiskFull = true;
            report(false, text + QStringLiteral(" (") + kDiskFullText + u')');
        } else {
            report(false, text);
        }
    };
    auto notTried = [&](const TDatabaseFault& f) {
        report(false, QStringLiteral("Not repaired: %1 (%2)").arg(f.Reason, kDiskFullText));
    };
    QSet<QString> wordTablesToBuild;

    // A repair that cannot write changes nothing.
    if (db::CheckWriteRoom(folder).Room == db::WriteRoom::Full) {
        outcome.DiskFull = true;
        for (const TDatabaseFault& f : check.Faults) notTried(f);
        return outcome;
    }

    // The settings first: the Views they define name the other tables. A View whose
    // settings are gone is defined again before the number of Views is set, so that the
    // Views after it keep their numbers.
    QSet<QString> taken;
    for (const TDatabaseFault& f : check.Faults) {
        if (f.Kind != TDatabaseFault::fkViewMissing) continue;
        if (outcome.DiskFull) {
            notTried(f);
            continue;
        }
        try {
            std::unique_ptr<db::Table> settings = openSettings(folder, true);
            const SettingsScan scan = scanSettings(*settings);
            if (scan.MissingViews.isEmpty()) continue;  // an earlier fault of this round defined it
            report(true, QStringLiteral("%1 %2").arg(f.Reason, defineMissingView(folder, *settings, scan, scan.MissingViews.first(), taken)));
        } catch (const std::exception& e) {
            failed(e, QStringLiteral("%1 It could not be defined again: %2").arg(f.Reason, textOf(e)));
        }
    }
    for (const TDatabaseFault& f : check.Faults) {
        if (f.Kind != TDatabaseFault::fkFieldCount) continue;
        if (outcome.DiskFull) {
            notTried(f);
            continue;
        }
        try {
            std::unique_ptr<db::Table> settings = openSettings(folder, true);
            for (const auto& [index, v] : scanSettings(*settings).Views) {
                if (!v.CountWrong()) continue;
                core::WriteSettingsRow(*settings, kViews, core::ViewKeyNumber(index), QStringLiteral("Fields"),
                                       QStringLiteral("Count"), QString::number(v.StoredFields()));
                report(true, QStringLiteral("The number of fields of View %1 has been set to the %2 fields stored.")
                                 .arg(index + 1)
                                 .arg(v.StoredFields()));
            }
        } catch (const std::exception& e) {
            failed(e, QStringLiteral("%1 It could not be set again: %2").arg(f.Reason, textOf(e)));
        }
    }
    for (const TDatabaseFault& f : check.Faults) {
        if (f.Kind != TDatabaseFault::fkViewCount && f.Kind != TDatabaseFault::fkSettings) continue;
        if (f.Kind == TDatabaseFault::fkSettings) {
            report(false, QStringLiteral("Not repaired: %1").arg(f.Reason));
            continue;
        }
        if (outcome.DiskFull) {
            notTried(f);
            continue;
        }
        try {
            std::unique_ptr<db::Table> settings = openSettings(folder, true);
            const int stored = scanSettings(*settings).StoredViews;
            core::WriteSettingsRow(*settings, kViews, QStringLiteral("Control"), QStringLiteral("Counts"),
                                   QStringLiteral("ViewCount"), QString::number(stored));
            report(true, QStringLiteral("%1 The number of Views has been set to the %2 Views stored.").arg(f.Reason).arg(stored));
        } catch (const std::exception& e) {
            failed(e, QStringLiteral("%1 It could not be set again: %2").arg(f.Reason, textOf(e)));
        }
    }

    // Views the branches use and the settings no longer define: defined again over the
    // tables that hold their records (their names and layouts are lost: the fields are
    // the tables' columns).
    for (const TDatabaseFault& f : check.Faults) {
        if (f.Kind != TDatabaseFault::fkBranchesWithoutView) continue;
        if (outcome.DiskFull) {
            notTried(f);
            continue;
        }
        try {
            const QStringList defined = defineViewsOfBranches(folder);
            for (const QString& text : defined) report(true, text);
            if (!defined.isEmpty()) {
                outcome.Lost << QStringLiteral("Lost: the names and layouts of %1 Views defined again; each is named "
                                               "after its table, its fields are the table's columns.")
                                    .arg(defined.size());
                log.Write(counter++, outcome.Lost.last());
            }
        } catch (const std::exception& e) {
            failed(e, QStringLiteral("%1 The Views could not be defined again: %2").arg(f.Reason, textOf(e)));
            outcome.Lost << QStringLiteral("Lost: %1").arg(f.Reason);
        }
    }

    // Record tables and every other table file; word tables are built afterwards from them.
    std::vector<const TNeededTable*> recordTablesRepaired;
    QSet<QString> tablesChanged;  // record tables whose rows were put back, rebuilt or made anew
    for (const TDatabaseFault& f : check.Faults) {
        if (TDatabaseFault::InSettings(f.Kind)) continue;
        if (f.Kind == TDatabaseFault::fkBranchesWithoutView || f.Kind == TDatabaseFault::fkRecordsWithoutBranch ||
            f.Kind == TDatabaseFault::fkBranchesWithoutRecord)
            continue;
        const TNeededTable* needed = neededTable(check, f.FileName);
        if (needed && !needed->RecordTable.isEmpty()) {
            wordTablesToBuild.insert(needed->FileName);
            continue;
        }
        if (outcome.DiskFull) {
            notTried(f);
            continue;
        }
        auto changed = [&] {
            tablesChanged.insert(f.FileName.toUpper());
            if (needed && needed->View >= 0) recordTablesRepaired.push_back(needed);
        };
        // A View table that can be read is brought in line with its View, never emptied.
        if (needed && needed->View >= 0 && f.Kind == TDatabaseFault::fkWrongTable) {
            try {
                const QString done = alignViewTable(folder, *needed);
                if (!done.isEmpty()) {
                    changed();
                    report(true, QStringLiteral("%1 %2").arg(f.Reason, done));
                    continue;
                }
            } catch (const std::exception& e) {
                failed(e, QStringLiteral("%1 The table and its View could not be brought in line: %2").arg(f.Reason, textOf(e)));
                continue;
            }
        }
        const std::optional<db::TableDef> known = needed ? std::optional<db::TableDef>(needed->Definition) : productTableDef(f.FileName);
        // A missing table that an interrupted repair left aside is put back first.
        if (f.Kind == TDatabaseFault::fkMissing) {
            try {
                if (const std::optional<db::SalvageResult> r = db::RestoreInterruptedSalvage(folder, f.FileName, known.value_or(db::TableDef{}))) {
                    changed();
                    report(true, QStringLiteral("The table \"%1\" was missing: an interrupted repair had left it aside. It "
                                                "has been put back from what that repair left%2.")
                                     .arg(f.FileName, salvageCounts(*r)));
                    continue;
                }
            } catch (const std::exception& e) {
                failed(e, QStringLiteral("The table \"%1\" is missing, and what an interrupted repair left of it could not be "
                                         "put back: %2")
                              .arg(f.FileName, textOf(e)));
                continue;
            }
        }
        if (isNamed(f.FileName, core::kSettingsTableName) && f.Kind == TDatabaseFault::fkMissing) {
            report(false, QStringLiteral("The settings table \"%1\" is missing; without it the Views of the database are not "
                                         "known, and it cannot be made again.")
                              .arg(f.FileName));
            continue;
        }
        try {
            if (!known && f.Kind != TDatabaseFault::fkDamaged && f.Kind != TDatabaseFault::fkIndexDamaged)
                throw std::runtime_error("the program does not know its layout");
            switch (f.Kind) {
            case TDatabaseFault::fkMissing:
                makeTableAnew(folder, f.FileName, *known);
                changed();
                report(true, QStringLiteral("The table \"%1\" was missing and has been made anew, empty.").arg(f.FileName));
                break;
            case TDatabaseFault::fkWrongTable: {
                const QString found = db::FindTableFile(folder, f.FileName);
                const QString aside = found + QStringLiteral(".wrong-") + stamp();
                makeTableAnew(folder, f.FileName, *known, aside);
                changed();
                report(true, QStringLiteral("%1 The file has been kept as \"%2\" and the table made anew, empty.")
                                 .arg(f.Reason, aside));
                break;
            }
            case TDatabaseFault::fkDamaged:
            case TDatabaseFault::fkIndexDamaged: {
                db::TableDef fallback;
                if (known) fallback = *known;
                const bool indexOnly = f.Kind == TDatabaseFault::fkIndexDamaged;
                if (!known) {
                    try {
                        fallback = db::ReadTableDef(folder, f.FileName);
                    } catch (const std::exception&) {
                        report(false, QStringLiteral("The table \"%1\" is damaged and its layout cannot be read, so it "
                                                     "cannot be rebuilt: %2")
                                          .arg(f.FileName, f.Reason));
                        break;
                    }
                }
                if (!roomToRebuild(folder, check, f.FileName)) {
                    outcome.DiskFull = true;
                    report(false, QStringLiteral("The table \"%1\" could not be repaired (%2)").arg(f.FileName, kDiskFullText));
                    break;
                }
                const db::SalvageResult r = db::SalvageTableFile(folder, f.FileName, fallback, !indexOnly);
                changed();
                QString text = indexOnly ? QStringLiteral("The indexes of table \"%1\" have been rebuilt (%2 rows).")
                                               .arg(f.FileName, count(r.RowsKept))
                                         : QStringLiteral("The table \"%1\" has been rebuilt from its readable rows: %2 "
                                                          "rows kept")
                                               .arg(f.FileName, count(r.RowsKept));
                if (!indexOnly || r.RowsLost > 0 || r.MoreLost) {
                    if (r.RowsLost > 0) text += QStringLiteral(", %1 rows could not be read").arg(count(r.RowsLost));
                    if (!r.CutRows.empty()) {
                        // Rows the damage cut short read as if whole, with fields blanked:
                        // each is named, and left out rather than kept half.
                        QStringList numbers;
                        for (const qint64 id : r.CutRows) numbers << QString::number(id);
                        text += QStringLiteral(" (among them the rows numbered %1, which the damage cut short: they "
                                               "read as if whole with blanked fields and are left out; 0 stands for "
                                               "rows whose number was cut away too)")
                                    .arg(numbers.join(QStringLiteral(", ")));
                    }
                    if (r.MoreLost)
                        text += r.RowsKept == 0 && r.RowsLost == 0
                                    ? QStringLiteral(", no row could be read")
                                    : QStringLiteral(", and rows past those read may be lost");
                    if (!r.KeptAs.isEmpty()) text += QStringLiteral("; the damaged file is kept as \"%1\"").arg(r.KeptAs);
                    text += u'.';
                }
                report(true, text);
                // What the rebuild could not keep is lost to the program: said where the
                // user reads the outcome, not only in the log.
                if (!indexOnly && (r.RowsLost > 0 || r.MoreLost))
                    outcome.Lost << QStringLiteral("Lost: the table \"%1\" kept %2 rows; %3%4.")
                                        .arg(f.FileName, count(r.RowsKept))
                                        .arg(r.RowsKept == 0 && r.RowsLost == 0 ? QStringLiteral("no row of it could be read")
                                             : r.MoreLost ? QStringLiteral("rows past those read may be lost")
                                                          : QStringLiteral("%1 rows could not be read").arg(count(r.RowsLost)))
                                        .arg(r.KeptAs.isEmpty() ? QString()
                                                                : QStringLiteral(" (the damaged file is kept as \"%1\")").arg(r.KeptAs));
                break;
            }
            default:
                break;
            }
        } catch (const std::exception& e) {
            failed(e, QStringLiteral("The table \"%1\" could not be repaired: %2").arg(f.FileName, textOf(e)));
        }
    }

    // Word tables: built again from their record tables, which stand sound now; those of
    // record tables left as they were are kept as they are.
    for (const TNeededTable& t : check.Tables) {
        if (t.RecordTable.isEmpty()) continue;
        if (!wordTablesToBuild.contains(t.FileName) && !tablesChanged.contains(t.RecordTable.toUpper())) continue;
        if (outcome.DiskFull) {
            if (wordTablesToBuild.contains(t.FileName))
                report(false, QStringLiteral("The search index \"%1\" was not built again: there is not enough space on the "
                                             "disk.")
                                  .arg(t.FileName));
            continue;
        }
        try {
            buildWordTable(folder, t);
            report(true, QStringLiteral("The search index \"%1\" has been built again from \"%2\".")
                             .arg(t.FileName, db::FindTableFile(folder, t.RecordTable)));
        } catch (const std::exception& e) {
            failed(e, QStringLiteral("The search index \"%1\" could not be built again: %2").arg(t.FileName, textOf(e)));
        }
    }

    // The branches whose records a repaired View table no longer holds, each named.
    for (const TNeededTable* t : recordTablesRepaired) {
        QStringList lost;
        try {
            lost = branchesWithoutRecord(folder, t->FileName, t->View);
        } catch (const std::exception& e) {
            report(false, QStringLiteral("The branches of View %1 could not be checked against \"%2\": %3")
                              .arg(t->View + 1)
                              .arg(t->FileName, textOf(e)));
            continue;
        }
        if (lost.isEmpty()) continue;
        outcome.Lost << lostBranchesText(int(lost.size()), t->View, t->FileName);
        for (const QString& branch : lost)
            log.Write(counter++, QStringLiteral("Lost: the branch %1 of View %2 has no record in \"%3\".")
                                     .arg(branch)
                                     .arg(t->View + 1)
                                     .arg(t->FileName));
    }

    // Branches that lost their record before this repair (a repair killed after it put a
    // rebuilt table in place, a table made anew): said lost again, each named.
    for (const TDatabaseFault& f : check.Faults) {
        if (f.Kind != TDatabaseFault::fkBranchesWithoutRecord) continue;
        const TNeededTable* t = neededTable(check, f.FileName);
        if (!t || t->View < 0) continue;
        QStringList lost;
        try {
            lost = branchesWithoutRecord(folder, t->FileName, t->View);
        } catch (const std::exception&) {
        }
        outcome.Lost << f.Reason;
        for (const QString& branch : lost)
            log.Write(counter++, QStringLiteral("Lost: the branch %1 of View %2 has no record in \"%3\".")
                                     .arg(branch)
                                     .arg(t->View + 1)
                                     .arg(t->FileName));
    }
    // What no repair can give back: said as lost, and left for the backup.
    for (const TDatabaseFault& f : check.Faults) {
        if (f.Kind != TDatabaseFault::fkRecordsWithoutBranch) continue;
        report(false, QStringLiteral("%1 Check and Repair cannot give them back.").arg(f.Reason));
        outcome.Lost << QStringLiteral("Lost: %1").arg(f.Reason);
    }
    db::RemoveAbandonedSalvageFolders(folder);
    return outcome;
}

namespace {
std::function<void(int)>& backupStepHook() {
    static std::function<void(int)> hook;
    return hook;
}
}  // namespace

void testing::SetBackupStepHook(std::function<void(int steps)> hook) { backupStepHook() = std::move(hook); }

bool BackUpDatabaseFolder(const QString& folder, const QString& backup, QString& error) {
    int steps = 0;
    const auto step = [&] {
        if (backupStepHook()) backupStepHook()(++steps);
    };
    if (QFileInfo::exists(backup)) {
        error = QStringLiteral("The folder \"%1\" exists already.").arg(backup);
        return false;
    }
    // Marked unfinished until every file is in: a program killed meanwhile leaves a folder
    // that the next program's start-up, or the next open of the database, removes; never a
    // backup that looks whole.
    core::HalfMadeBackup made(backup);
    auto fail = [&](const QString& text) {
        QDir(backup).removeRecursively();
        error = db::CheckWriteRoom(QFileInfo(backup).absolutePath()).Room == db::WriteRoom::Full ? kDiskFullText : text;
        return false;
    };
    if (!made.Made()) return fail(QStringLiteral("The folder \"%1\" cannot be made.").arg(backup));
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        step();
        const QString target = QDir(backup).filePath(name);
        if (!QFile::copy(QDir(folder).filePath(name), target))
            return fail(QStringLiteral("The file \"%1\" cannot be copied to \"%2\".").arg(name, backup));
        QFile copied(target);
        if (!copied.open(QIODevice::ReadOnly) || ::fsync(copied.handle()) != 0)
            return fail(QStringLiteral("The file \"%1\" cannot be written to \"%2\".").arg(name, backup));
    }
    db::SyncFolderEntries(backup);
    step();
    made.Complete();
    db::SyncFolderEntries(backup);
    return true;
}

}  // namespace services

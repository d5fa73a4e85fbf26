#include "services/gui/database_repair.h"

#include "services/repair_lib.h"
#include "services/repair_log.h"

#include "core/product_tables.h"
#include "core/settings_store.h"
#include "core/view_control.h"

#include "platform/base/exception.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/db/table_salvage.h"
#include "platform/db/table_utils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QTemporaryDir>

#include <optional>
#include <stdexcept>

namespace services {

namespace {

const QString kViews = QStringLiteral("Views");

QString textOf(const std::exception& e) {
    if (const auto* own = dynamic_cast<const base::Exception*>(&e)) return own->Message();
    return QString::fromUtf8(e.what());
}

QString count(int n) { return QLocale::c().toString(n); }

/// The layout of the settings table, as the program makes it.
db::TableDef settingsTableDef() {
    QTemporaryDir dir;
    core::CreateSettingsTable(dir.path());
    return db::ReadTableDef(dir.path(), core::kSettingsTableName);
}

/// The layout the product gives a table of a database folder by name; nullopt for any other.
std::optional<db::TableDef> productTableDef(const QString& file) {
    const std::pair<QString, db::TableDef (*)()> known[] = {
        {core::kHierarchyTable, &core::HierarchyTableDef}, {core::kTsTableTable, &core::TsTableTableDef},
        {core::kTsFieldTable, &core::TsFieldTableDef},     {core::kTsFolderTable, &core::TsFolderTableDef},
        {core::kTsItemTable, &core::TsItemTableDef},       {core::kSettingsTableName, &settingsTableDef}};
    for (const auto& [name, make] : known)
        if (name.compare(file, Qt::CaseInsensitive) == 0) return make();
    return std::nullopt;
}

/// What the settings table says about the View definitions.
struct SettingsScan {
    int StoredViews = 0;          ///< Views stored one after the other from View 00
    std::optional<int> ViewCount;  ///< the stored count when it reads with a right check value
    bool ViewCountRow = false;
    QStringList WrongCrc;  ///< "Section/Key1/Key2/Variable" of rows failing their check value
    int WrongCrcInViews = 0;
};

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
        }
    }
    while (viewKeys.contains(core::ViewKeyNumber(scan.StoredViews))) ++scan.StoredViews;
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

/// The Views stored in the settings table, read as the program reads them.
std::vector<TViewDef> loadViews(db::Table& settings) {
    TViewControl views;
    db::Table* previous = core::SettingsTable();
    core::SetSettingsTable(&settings);
    struct Restore {
        db::Table* previous;
        ~Restore() { core::SetSettingsTable(previous); }
    } restore{previous};
    if (!views.LoadViewDefinitions()) return {};
    return views.ViewDefs;
}

bool isNamed(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

const TNeededTable* neededTable(const TDatabaseCheck& check, const QString& file) {
    for (const TNeededTable& t : check.Tables)
        if (isNamed(t.FileName, file)) return &t;
    return nullptr;
}

QString stamp() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")); }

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
            const int otherWrong = int(scan.WrongCrc.size()) - (scan.ViewCountRow && !scan.ViewCount ? 1 : 0);
            if (otherWrong > 0)
                fault(TDatabaseFault::fkSettings, core::kSettingsTableName,
                      QStringLiteral("%1 settings fail their check value and read their defaults (%2).")
                          .arg(otherWrong)
                          .arg(scan.WrongCrc.mid(0, 3).join(QStringLiteral(", ")) + (otherWrong > 3 ? QStringLiteral(", ...") : QString())));
            // The program reads the Views only when their settings are whole.
            if (scan.ViewCount.value_or(0) == scan.StoredViews && scan.WrongCrcInViews == 0) views = loadViews(*settings);
        } catch (const std::exception& e) {
            fault(TDatabaseFault::fkDamaged, core::kSettingsTableName, textOf(e));
        }
    }

    // The tables the program opens.
    check.Tables.push_back({core::kHierarchyTable, core::HierarchyTableDef(), {}, {}, {}});
    check.Tables.push_back({core::kHierarchyDictTable, {}, core::kHierarchyTable, {QStringLiteral("NodeName")}, {}});
    for (const TViewDef& view : views) {
        TNeededTable records{core::ViewTableFile(view.DataTableName), core::ViewTableDef(view), {}, {}, {}};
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
    return check;
}

TRepairOutcome RepairDatabase(const QString& folder, const TDatabaseCheck& check, TRepairLog& log, int& counter) {
    TRepairOutcome outcome;
    auto report = [&](bool done, const QString& text) {
        (done ? outcome.Repaired : outcome.NotRepaired) << text;
        log.Write(counter++, text);
    };
    QSet<QString> wordTablesToBuild;

    // The settings first: the Views they define name the other tables.
    for (const TDatabaseFault& f : check.Faults) {
        if (f.Kind != TDatabaseFault::fkViewCount && f.Kind != TDatabaseFault::fkSettings) continue;
        if (f.Kind == TDatabaseFault::fkSettings) {
            report(false, QStringLiteral("Not repaired: %1").arg(f.Reason));
            continue;
        }
        try {
            std::unique_ptr<db::Table> settings = openSettings(folder, true);
            const int stored = scanSettings(*settings).StoredViews;
            core::WriteSettingsRow(*settings, kViews, QStringLiteral("Control"), QStringLiteral("Counts"),
                                   QStringLiteral("ViewCount"), QString::number(stored));
            report(true, QStringLiteral("%1 The number of Views has been set to the %2 Views stored.").arg(f.Reason).arg(stored));
        } catch (const std::exception& e) {
            report(false, QStringLiteral("%1 It could not be set again: %2").arg(f.Reason, textOf(e)));
        }
    }

    // Record tables and every other table file; word tables are built afterwards from them.
    for (const TDatabaseFault& f : check.Faults) {
        if (f.Kind == TDatabaseFault::fkViewCount || f.Kind == TDatabaseFault::fkSettings) continue;
        const TNeededTable* needed = neededTable(check, f.FileName);
        if (needed && !needed->RecordTable.isEmpty()) {
            wordTablesToBuild.insert(needed->FileName);
            continue;
        }
        if (isNamed(f.FileName, core::kSettingsTableName) && f.Kind == TDatabaseFault::fkMissing) {
            report(false, QStringLiteral("The settings table \"%1\" is missing; without it the Views of the database are not "
                                         "known, and it cannot be made again.")
                              .arg(f.FileName));
            continue;
        }
        const std::optional<db::TableDef> known = needed ? std::optional<db::TableDef>(needed->Definition) : productTableDef(f.FileName);
        // The word tables of a record table made or rebuilt are built again from its rows.
        for (const TNeededTable& t : check.Tables)
            if (isNamed(t.RecordTable, f.FileName)) wordTablesToBuild.insert(t.FileName);
        try {
            if (!known && f.Kind != TDatabaseFault::fkDamaged && f.Kind != TDatabaseFault::fkIndexDamaged)
                throw std::runtime_error("the program does not know its layout");
            switch (f.Kind) {
            case TDatabaseFault::fkMissing:
                db::CreateTableFile(folder, f.FileName, *known);
                report(true, QStringLiteral("The table \"%1\" was missing and has been made anew, empty.").arg(f.FileName));
                break;
            case TDatabaseFault::fkWrongTable: {
                const QString found = db::FindTableFile(folder, f.FileName);
                const QString aside = found + QStringLiteral(".wrong-") + stamp();
                if (!QFile::rename(QDir(folder).filePath(found), QDir(folder).filePath(aside)))
                    throw std::runtime_error("the file cannot be renamed");
                db::CreateTableFile(folder, f.FileName, *known);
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
                const db::SalvageResult r = db::SalvageTableFile(folder, f.FileName, fallback, !indexOnly);
                QString text = indexOnly ? QStringLiteral("The indexes of table \"%1\" have been rebuilt (%2 rows).")
                                               .arg(f.FileName, count(r.RowsKept))
                                         : QStringLiteral("The table \"%1\" has been rebuilt from its readable rows: %2 "
                                                          "rows kept")
                                               .arg(f.FileName, count(r.RowsKept));
                if (!indexOnly || r.RowsLost > 0 || r.MoreLost) {
                    if (r.RowsLost > 0) text += QStringLiteral(", %1 rows could not be read").arg(count(r.RowsLost));
                    if (r.MoreLost)
                        text += r.RowsKept == 0 && r.RowsLost == 0
                                    ? QStringLiteral(", no row could be read")
                                    : QStringLiteral(", and rows past those read may be lost");
                    if (!r.KeptAs.isEmpty()) text += QStringLiteral("; the damaged file is kept as \"%1\"").arg(r.KeptAs);
                    text += u'.';
                }
                report(true, text);
                break;
            }
            default:
                break;
            }
        } catch (const std::exception& e) {
            report(false, QStringLiteral("The table \"%1\" could not be repaired: %2").arg(f.FileName, textOf(e)));
        }
    }

    // Word tables: built again from their record tables, which stand sound now.
    for (const TNeededTable& t : check.Tables) {
        if (!wordTablesToBuild.contains(t.FileName)) continue;
        try {
            const QString existing = db::FindTableFile(folder, t.FileName);
            if (!existing.isEmpty()) db::DeleteTableFile(folder, existing);
            const QString records = db::FindTableFile(folder, t.RecordTable);
            QStringList fields = t.Fields;
            if (fields.isEmpty()) fields = core::TextFieldNames(db::ReadTableDef(folder, records));
            core::BuildWordIndex(folder, records, t.FileName, fields);
            report(true, QStringLiteral("The search index \"%1\" has been built again from \"%2\".").arg(t.FileName, records));
        } catch (const std::exception& e) {
            report(false, QStringLiteral("The search index \"%1\" could not be built again: %2").arg(t.FileName, textOf(e)));
        }
    }
    return outcome;
}

bool BackUpDatabaseFolder(const QString& folder, const QString& backup, QString& error) {
    if (!QDir().mkpath(backup)) {
        error = QStringLiteral("The folder \"%1\" cannot be made.").arg(backup);
        return false;
    }
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        if (!QFile::copy(QDir(folder).filePath(name), QDir(backup).filePath(name))) {
            error = QStringLiteral("The file \"%1\" cannot be copied to \"%2\".").arg(name, backup);
            return false;
        }
    }
    return true;
}

}  // namespace services

#pragma once

// A small database made by the test (two Views, a handful of branches and records), the
// guard that disarms the table layer's fault hooks, and the check the next open makes:
// used by the write matrix and the repair tests, where a case runs hundreds of times.

#include "core/column_change_record.h"
#include "core/file_helpers.h"
#include "core/product_tables.h"
#include "core/settings_store.h"
#include "core/view_control.h"

#include "fulltext/table/word_table_build.h"
#include "fulltext/table/word_table_files.h"

#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/fault_injection.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/db/table_utils.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace coretest {

/// Disarms every fault hook of the table layer when it goes, also when the case that armed
/// them failed halfway: a hook left armed would fail the next case's set-up.
class FaultHooks {
public:
    FaultHooks() = default;
    ~FaultHooks() { Disarm(); }
    FaultHooks(const FaultHooks&) = delete;
    FaultHooks& operator=(const FaultHooks&) = delete;

    void FailNthWrite(int n) { db::testing::FailNthWrite(n); }
    void DeviceFull() { db::testing::SetDeviceFull(true); }
    void Room(long long bytes) { db::testing::SetDeviceRoom(bytes); }
    /// One level of kRoomLevels: a full device (below -1), or room for that many bytes.
    void Starve(long long level) {
        if (level < -1)
            DeviceFull();
        else
            Room(level);
    }
    /// True when the failure armed by FailNthWrite has fired.
    static bool Fired() { return db::testing::WritesUntilFailure() == 0; }
    static void Disarm() {
        db::testing::FailNthWrite(0);
        db::testing::SetDeviceFull(false);
        db::testing::SetDeviceRoom(-1);
    }
};

/// The full-disk cases' levels: full, and room for nothing, a few pages, and about the change.
/// Whether a shown text quotes the table engine's error `code` ("8450: I/O error."): the code
/// standing alone, as a temporary folder's random name may hold the same digits.
inline bool QuotesErrorCode(const QString& text, int code) {
    return text.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(code)));
}

inline constexpr long long kRoomLevels[] = {-2, 0, 4096, 16384, 65536};

/// Makes `settings` the settings table the View definitions use while it lives.
class SettingsTableUse {
public:
    explicit SettingsTableUse(db::Table* settings) : m_previous(core::SettingsTable()) { core::SetSettingsTable(settings); }
    ~SettingsTableUse() { core::SetSettingsTable(m_previous); }
    SettingsTableUse(const SettingsTableUse&) = delete;
    SettingsTableUse& operator=(const SettingsTableUse&) = delete;

private:
    db::Table* m_previous;
};

inline TViewFieldDef SmallField(const QString& name, QChar type, int length, int number) {
    TViewFieldDef f;
    f.FieldName = name;
    f.FieldType = type;
    f.FieldLength = short(length);
    f.LabelCaption = name;
    f.FieldTabOrder = number;
    f.FieldPosition = {26 + 46 * number, 12, 21, 200};
    f.LabelPosition = {10 + 46 * number, 12, 15, 200};
    return f;
}

/// The two Views of the small database: "Books" (Title, Pages, Shelf) and "Authors"
/// (Name, Born, Country).
inline std::vector<TViewDef> SmallViews() {
    TViewDef books;
    books.ViewName = QStringLiteral("Books");
    books.DataTableName = QStringLiteral("Books");
    books.FieldDefs = {SmallField(QStringLiteral("Title"), u'S', 60, 0), SmallField(QStringLiteral("Pages"), u'N', 0, 1),
                       SmallField(QStringLiteral("Shelf"), u'S', 12, 2)};
    TViewDef authors;
    authors.ViewName = QStringLiteral("Authors");
    authors.DataTableName = QStringLiteral("Authors");
    authors.FieldDefs = {SmallField(QStringLiteral("Name"), u'S', 50, 0), SmallField(QStringLiteral("Born"), u'D', 0, 1),
                         SmallField(QStringLiteral("Country"), u'S', 30, 2)};
    return {books, authors};
}

/// Makes the small database in `folder`: the settings with the two Views, their tables
/// with a record per branch, Hierarchy.DB with the branches (Books hang below authors),
/// and every word table.
inline void MakeSmallDatabase(const QString& folder) {
    QDir().mkpath(folder);
    core::CreateDatabaseTables(folder);
    const std::vector<TViewDef> defs = SmallViews();
    {
        db::Table settings;
        settings.SetDatabaseName(folder);
        settings.SetTableName(core::kSettingsTableName);
        settings.Open();
        SettingsTableUse use(&settings);
        TViewControl views;
        views.ViewDefs = defs;
        for (int v = 0; v < views.GetViewCount(); ++v) views.SaveViewLayout(v);
        core::WriteRegInt(QStringLiteral("Views"), QStringLiteral("Control"), QStringLiteral("Counts"),
                          QStringLiteral("ViewCount"), views.GetViewCount());
    }
    struct Record {
        int id, parent, view;
        QStringList values;
    };
    const std::vector<Record> records = {
        {1000, 0, 1, {"Halldór Laxness", "1902-04-23", "Iceland"}},
        {1001, 1000, 0, {"Independent People", "470", "B-12"}},
        {1002, 1000, 0, {"Iceland's Bell", "412", "B-13"}},
        {1003, 0, 1, {"Wisława Szymborska", "1923-07-02", "Poland"}},
        {1004, 1003, 0, {"View with a Grain of Sand", "224", "P-02"}},
        {1005, 0, 1, {"Chinua Achebe", "1930-11-16", "Nigeria"}},
        {1006, 1005, 0, {"Things Fall Apart", "209", "A-07"}},
        {1007, 1005, 0, {"Arrow of God", "287", "A-08"}},
    };
    for (const TViewDef& view : defs)
        db::CreateTableFile(folder, core::ViewTableFile(view.DataTableName), core::ViewTableDef(view));
    db::Table hierarchy;
    hierarchy.SetDatabaseName(folder);
    hierarchy.SetTableName(core::kHierarchyTable);
    hierarchy.Open();
    std::vector<std::unique_ptr<db::Table>> tables;
    for (const TViewDef& view : defs) {
        auto t = std::make_unique<db::Table>();
        t->SetDatabaseName(folder);
        t->SetTableName(core::ViewTableFile(view.DataTableName));
        t->Open();
        tables.push_back(std::move(t));
    }
    for (const Record& r : records) {
        hierarchy.Append();
        hierarchy.FieldByName(QStringLiteral("NodeID"))->SetAsInteger(r.id);
        hierarchy.FieldByName(QStringLiteral("ParentNodeID"))->SetAsInteger(r.parent);
        hierarchy.FieldByName(QStringLiteral("NodeName"))->SetAsString(r.values.first());
        hierarchy.FieldByName(QStringLiteral("NodeType"))->SetAsInteger(r.view);
        hierarchy.Post();
        db::Table& t = *tables[size_t(r.view)];
        t.Append();
        t.FieldByName(QStringLiteral("NodeID"))->SetAsInteger(r.id);
        const std::vector<TViewFieldDef>& fields = defs[size_t(r.view)].FieldDefs;
        for (size_t i = 0; i < fields.size(); ++i) {
            db::Field* field = t.FieldByName(fields[i].FieldName);
            if (fields[i].FieldType == u'D')
                field->SetValue(QDate::fromString(r.values[int(i)], Qt::ISODate));
            else
                field->SetAsString(r.values[int(i)]);
        }
        t.Post();
    }
    tables.clear();
    hierarchy.Close();
    for (const TViewDef& view : defs)
        core::BuildWordIndex(folder, core::ViewTableFile(view.DataTableName), core::ViewDictTableFile(view.DataTableName),
                             core::TextFieldNames(db::ReadTableDef(folder, core::ViewTableFile(view.DataTableName))));
    core::BuildWordIndex(folder, core::kHierarchyTable, core::kHierarchyDictTable, {QStringLiteral("NodeName")});
}

/// Copies every file of `from` into `to` (made, or emptied first).
inline bool CopyFolder(const QString& from, const QString& to) {
    QDir(to).removeRecursively();
    if (!QDir().mkpath(to)) return false;
    for (const QString& name : QDir(from).entryList(QDir::Files | QDir::Hidden))
        if (!QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name))) return false;
    return true;
}

/// What the next open finds in a database folder.
struct OpenCheck {
    /// The open refuses the database, saying why (empty when it opens).
    QString Refusal;
    /// What is wrong in a database that opens: a branch without its record, a branch of no
    /// View, a word table that differs from a fresh build of it (a word of an indexed field
    /// not findable, or found in a record that lacks it). Must always be empty: the open
    /// would not notice.
    QStringList Faults;
    /// "View|field|type|length" of every View field and "file|column|type|size" of every
    /// column of the View tables, in order: the design of the database.
    QStringList Design;
};

/// Opens the database in `folder` as the program does (the settings, the View definitions,
/// each View table checked against its View's fields, what killed builds of word tables
/// left finished or cleared) and checks every branch's record and every word table against
/// a fresh build of it (the Views' over their tables' text fields, the branch titles').
inline OpenCheck CheckOpen(const QString& folder) {
    OpenCheck check;
    // The database connected first, as the program connects it: a change over several files
    // that a killed program left unfinished is put back whole.
    try {
        db::Database database;
        database.SetDatabaseName(folder);
        database.SetParams({QStringLiteral("PATH=") + folder});
        database.Open();
        database.Close();
    } catch (const std::exception& e) {
        check.Refusal = QString::fromUtf8(e.what());
        return check;
    }
    // Each file opened for writing, as the program opens them: what a killed program left
    // half-written is rolled back.
    for (const QString& file : db::TableNamesInFolder(folder)) {
        try {
            db::Table t;
            t.SetDatabaseName(folder);
            t.SetTableName(file);
            t.Open();
        } catch (const std::exception&) {
        }
    }
    // Journals that can undo nothing go, as the program's open removes them: none stays
    // beside a table after the open.
    core::RemoveSpentJournals(folder);
    for (const QString& journal : QDir(folder).entryList({QStringLiteral("*-journal")}, QDir::Files | QDir::Hidden))
        check.Faults << QStringLiteral("the journal \"%1\" stays after the open").arg(journal);
    db::Table settings;
    settings.SetDatabaseName(folder);
    settings.SetTableName(core::kSettingsTableName);
    try {
        settings.Open();
    } catch (const std::exception& e) {
        check.Refusal = QString::fromUtf8(e.what());
        if (check.Refusal.isEmpty()) check.Refusal = QStringLiteral("the settings table cannot be opened");
        return check;
    }
    SettingsTableUse use(&settings);
    TViewControl views;
    if (!views.LoadViewDefinitions()) {
        check.Refusal = views.LoadProblem();
        if (check.Refusal.isEmpty()) check.Faults << QStringLiteral("the View definitions did not load, and nothing says why");
        return check;
    }
    // A customisation a killed program left part-way is finished, as the program's open does.
    QString unfinished;
    switch (core::FinishColumnChanges(folder, views, unfinished)) {
    case core::ColumnRecordState::InUse:
        check.Refusal = QStringLiteral("another program is customizing a View");
        return check;
    case core::ColumnRecordState::Failed:
        check.Refusal = unfinished;
        return check;
    default:
        break;
    }
    for (int v = 0; v < views.GetViewCount(); ++v) {
        const TViewDef& view = views.ViewDefs[size_t(v)];
        const QString file = core::ViewTableFile(view.DataTableName);
        for (const TViewFieldDef& f : view.FieldDefs)
            check.Design << QStringLiteral("%1|%2|%3|%4").arg(v).arg(f.FieldName).arg(f.FieldType).arg(f.FieldLength);
        const QString problem = core::TableFieldsProblem(folder, file, core::ViewTableDef(view), {});
        if (!problem.isEmpty()) {
            check.Refusal = problem;
            return check;
        }
        for (const db::FieldDef& c : db::ReadTableDef(folder, file).Fields)
            check.Design << QStringLiteral("%1|%2|%3|%4").arg(file, c.Name).arg(int(c.DataType)).arg(c.Size);
    }
    // Every word table holds what a fresh build would: after any kill or failed write, the
    // words of every indexed field are findable (a word table that counts changes it never
    // wrote is stale by its own account, and the next search builds it again).
    std::vector<std::pair<QString, QString>> indexes = {{core::kHierarchyTable, core::kHierarchyDictTable}};
    for (const TViewDef& view : views.ViewDefs)
        indexes.push_back({core::ViewTableFile(view.DataTableName), core::ViewDictTableFile(view.DataTableName)});
    for (const auto& [table, dict] : indexes) {
        fulltext::RecoverWordTable(folder, dict);
        const QStringList fields = table == core::kHierarchyTable
                                       ? QStringList{QStringLiteral("NodeName")}
                                       : core::TextFieldNames(db::ReadTableDef(folder, table));
        const QString difference = fulltext::WordTableDifference(folder, table, dict, fields, 0);
        if (!difference.isEmpty()) check.Faults << difference;
    }
    std::vector<QSet<int>> records(size_t(views.GetViewCount()));
    for (int v = 0; v < views.GetViewCount(); ++v) {
        db::Table t;
        t.SetDatabaseName(folder);
        t.SetTableName(core::ViewTableFile(views.ViewDefs[size_t(v)].DataTableName));
        t.SetReadOnly(true);
        t.Open();
        for (t.First(); !t.Eof(); t.Next()) records[size_t(v)].insert(t.FieldByName(QStringLiteral("NodeID"))->AsInteger());
    }
    db::Table h;
    h.SetDatabaseName(folder);
    h.SetTableName(core::kHierarchyTable);
    h.SetReadOnly(true);
    h.Open();
    QSet<int> branches;
    for (h.First(); !h.Eof(); h.Next()) branches.insert(h.FieldByName(QStringLiteral("NodeID"))->AsInteger());
    for (h.First(); !h.Eof(); h.Next()) {
        const int id = h.FieldByName(QStringLiteral("NodeID"))->AsInteger();
        const int view = h.FieldByName(QStringLiteral("NodeType"))->AsInteger();
        const int parent = h.FieldByName(QStringLiteral("ParentNodeID"))->AsInteger();
        if (view < 0 || view >= views.GetViewCount())
            check.Faults << QStringLiteral("branch %1 belongs to no View (%2)").arg(id).arg(view);
        else if (!records[size_t(view)].contains(id))
            check.Faults << QStringLiteral("branch %1 has no record").arg(id);
        if (parent != 0 && !branches.contains(parent))
            check.Faults << QStringLiteral("branch %1 hangs below the missing branch %2").arg(id).arg(parent);
    }
    return check;
}

}  // namespace coretest

// The report explorer over 10,000 reports in one folder of a 2,000-folder tree, beside the
// same questions asked of the same rows through the SQLite C API.
//
// Rows: the folders are the sections of data/sample/packages.txt at the top level with
// package names below their section (2,000 folders); the 10,000 reports are named from the
// package names ("<package> summary", "... by section", "... versions", "... maintainers")
// and lie in the folder "utils"; each holds the template of an empty report.
//
// Cases, each "<case>_Explorer" beside "<case>_Sqlite":
//   ShowFolder  the item list shows the folder sorted by name (sub-folders first) / the
//               folder's sub-folders and items read sorted by name (NOCASE) with one
//               prepared statement each; the list is not painted, so neither side formats
//               a size or a date (the list makes those texts for the rows it draws);
//   ListItems   the explorer's GetItems of the folder / the items of the folder read;
//   BuildTree   the explorer window's folder tree built / every folder row read and put
//               under its parent, sorted by name;
//   MoveItem    one report moved to another folder and back (two user actions, each
//               with the explorer's replace check) / per action: BEGIN IMMEDIATE, the check
//               and the UPDATE, COMMIT;
//   Rename      one report renamed and renamed back / the same two UPDATEs, a transaction
//               each.
// The baseline is its own SQLite database made of the same rows: tables folder and item,
// an index on item(FolderId), journal_mode=DELETE and synchronous=FULL, which is how the
// table files commit (rollback journal, SQLite's default FULL). Statements are prepared
// before timing. Both sides' answers are compared before the timings start, and both
// stores are compared after the moves and renames.

#include "bench/common/ratio_reporter.h"
#include "core/product_tables.h"

#include "report/designer/explorer/item_list.h"
#include "report/designer/explorer/report_explorer.h"
#include "report/designer/explorer/report_explorer_form.h"
#include "report/designer/gui/designer.h"
#include "report/designer/gui/designer_texts.h"
#include "report/model/db_pipeline.h"
#include "report/model/report.h"
#include "report/model/report_classes.h"
#include "report/page/units.h"

#include "platform/db/data_source.h"
#include "platform/db/guards.h"
#include "platform/base/day_time.h"
#include "platform/db/table.h"
#include "platform/settings/ini_document.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#ifndef DOSSARA_SOURCE_DIR
#error "DOSSARA_SOURCE_DIR must name the source tree"
#endif

namespace {

// The source data must be large enough for both numbers. fill() stops adding folders at kFolders,
// and checkAnswers() wants exactly that many back. Reports come from four names per package, so
// 10,000 of them need at least 2,500 packages.
constexpr int kFolders = 2000;
constexpr int kReports = 10000;

struct Package {
    QString name;
    QString section;
};

// Reads blank-line separated records. A record is kept when a blank line follows a seen package
// name, so several blank lines in a row add nothing. A data file that cannot be opened aborts the
// run, as there would be nothing to measure.
std::vector<Package> readPackages() {
    QFile f(QStringLiteral(DOSSARA_SOURCE_DIR "/data/sample/packages.txt"));
    if (!f.open(QIODevice::ReadOnly)) std::abort();
    std::vector<Package> list;
    Package p;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        // Both prefixes are 9 characters long with their trailing space, so mid(9) starts at the
        // value: "Section: utils" gives "utils".
        if (line.startsWith(QLatin1String("Package: "))) p.name = line.mid(9).trimmed();
        else if (line.startsWith(QLatin1String("Section: "))) p.section = line.mid(9).trimmed();
        else if (line.trimmed().isEmpty() && !p.name.isEmpty()) {
            list.push_back(p);
            p = {};
        }
    }
    // The last record has no blank line after it when the file ends without a newline, so it is
    // added here.
    if (!p.name.isEmpty()) list.push_back(p);
    return list;
}

// For statements that return no rows of interest and must succeed. The message SQLite allocates is
// not freed, because the process ends right after printing it.
void exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s in %s\n", error, sql);
        std::abort();
    }
}

// The persistent flag tells SQLite that the statement will be kept and used many times. The caller
// owns the result: statements used for one job are finalized by the code that prepared them, while
// those held in Store stay ready for the timed cases.
sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s in %s\n", sqlite3_errmsg(db), sql);
        std::abort();
    }
    return s;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes during the call. That is needed because u is gone
// when this function returns, before the statement is stepped. Parameter numbers start at 1,
// unlike the column numbers of columnText().
void bindText(sqlite3_stmt* s, int i, const QString& t) {
    const QByteArray u = t.toUtf8();
    sqlite3_bind_text(s, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

// Converts to a QString at once, since SQLite's pointer is only good until the statement is
// stepped or reset. A NULL column has no bytes and gives an empty string.
QString columnText(sqlite3_stmt* s, int i) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i)), sqlite3_column_bytes(s, i));
}

// The fields stand in the order in which the item queries select their columns. The readers fill a
// Row by position in braces, so changing the order here means changing those too.
struct Row {
    int id;
    QString name;
    int type;
    int size;
    double modified;
};

/// Both stores with their components, made once.
struct Store {
    // The two temporary folders are declared first and so destroyed last. The window, the list and
    // the components go before the files under them are removed.
    QTemporaryDir dir;
    QTemporaryDir config;
    QString folder;
    // Everything wire() creates is given this owner; the plain pointers below only refer to those
    // objects. The list and the window are declared after it, so they are destroyed while the
    // explorer they use still exists.
    std::unique_ptr<TComponent> owner;
    db::Table* tblFolder = nullptr;
    db::Table* tblItem = nullptr;
    TppReportExplorer* explorer = nullptr;
    std::unique_ptr<TppItemList> list;
    std::unique_ptr<TppReportExplorerForm> window;
    int utils = 0;     ///< the folder of the reports
    int other = 0;     ///< the folder reports are moved to
    QString moved;     ///< the report moved and renamed
    sqlite3* raw = nullptr;
    // Each user resets its statement after reading the result, because SQLite refuses new bindings
    // on a statement that has been stepped and not reset.
    sqlite3_stmt *childFolders = nullptr, *items = nullptr, *itemsSorted = nullptr, *allFolders = nullptr,
                 *exists = nullptr, *move = nullptr, *rename = nullptr, *begin = nullptr, *commit = nullptr;

    // The order matters. The settings folder is redirected and the classes are registered before
    // any component is made, the table files exist before wire() connects to them, and fill()
    // writes the rows that makeBaseline() then copies. fill() also creates widgets, so a
    // QApplication must already exist.
    Store() {
        settings::SetConfigRoot(config.path());
        report::SetScreenPixelsPerInch(96);
        report::RegisterReportClasses();
        report::RegisterPipelineClasses();
        report::DeclareDesignerTexts();
        folder = dir.filePath(QStringLiteral("Store"));
        QDir().mkpath(folder);
        core::CreateDatabaseTables(folder);
        wire();
        fill();
        makeBaseline();
    }

    void wire() {
        owner = std::make_unique<TComponent>();
        // Builds one chain from table to data source to pipeline. The explorer gets the pipeline,
        // while the table comes back through t, because fill() and the comparisons work on the
        // rows directly.
        auto pipeline = [&](const char* name, const QString& table, db::Table*& t) {
            t = new db::Table(owner.get());
            t->SetDatabaseName(folder);
            t->SetTableName(table);
            auto* ds = new db::DataSource(owner.get());
            ds->SetDataSet(t);
            auto* p = new TppBDEPipeline(owner.get());
            p->SetName(QString::fromLatin1(name));
            p->SetDataSource(ds);
            return p;
        };
        TppBDEPipeline* plFolder = pipeline("plFolder", QStringLiteral("tsFolder.db"), tblFolder);
        TppBDEPipeline* plItem = pipeline("plItem", QStringLiteral("tsItem.DB"), tblItem);
        // The designer holds a report with nothing in it. fill() saves it through the explorer to
        // obtain the template bytes that every report row then shares.
        auto* report = new TppReport(owner.get());
        auto* designer = new TppDesigner(owner.get());
        designer->SetReport(report);
        explorer = new TppReportExplorer(owner.get());
        explorer->SetDesigner(designer);
        explorer->SetFolderPipeline(plFolder);
        explorer->SetItemPipeline(plItem);
        if (!explorer->Initialize()) std::abort();
    }

    void fill() {
        const std::vector<Package> packages = readPackages();
        // Folders: the sections, then package names under their section, up to 2,000.
        QMap<QString, int> sections;
        {
            // The folder rows are appended within one batch and committed together. The
            // surrounding block ends the batch before the explorer starts using the tables.
            db::Batch batch(*tblFolder);
            // FolderId is not set here; it is read back after Post and returned, so that the
            // sections can serve as parents. Parent 0 means the top level, which is also where
            // sqliteTree() starts its walk.
            auto add = [&](const QString& name, int parent) {
                tblFolder->Append();
                tblFolder->FieldByName(QStringLiteral("Name"))->SetAsString(name);
                tblFolder->FieldByName(QStringLiteral("ParentId"))->SetAsInteger(parent);
                tblFolder->Post();
                return tblFolder->FieldByName(QStringLiteral("FolderId"))->AsInteger();
            };
            for (const Package& p : packages)
                if (!sections.contains(p.section)) sections.insert(p.section, add(p.section, 0));
            // The sections already count towards the limit. With 50 sections, for example, the
            // first 1,950 packages get a folder below their section.
            int count = int(sections.size());
            for (const Package& p : packages) {
                if (count == kFolders) break;
                add(p.name, sections.value(p.section));
                ++count;
            }
            batch.Commit();
        }
        // QMap::value gives 0 for a missing key, and 0 is the top level, so the data has to
        // contain both the "utils" and the "admin" section.
        utils = sections.value(QStringLiteral("utils"));
        other = sections.value(QStringLiteral("admin"));
        // One real template: an empty report saved by the explorer.
        explorer->SetCurrentFolderId(other);
        explorer->SetCurrentItemName(QStringLiteral("Empty"));
        explorer->SaveReport(QStringLiteral("Empty"));
        // The new row is found by its name to take the template bytes from it. Nothing else was
        // saved before, so the name is unambiguous.
        if (!tblItem->Locate(QStringLiteral("Name"), {QStringLiteral("Empty")})) std::abort();
        const QByteArray stream = tblItem->FieldByName(QStringLiteral("Template"))->AsBytes();
        // Only the bytes were wanted. The row is removed so that the store holds just the
        // generated reports when the baseline is copied from it.
        tblItem->Delete();
        const QStringList kinds = {QStringLiteral("summary"), QStringLiteral("by section"), QStringLiteral("versions"),
                                   QStringLiteral("maintainers")};
        {
            db::Batch batch(*tblItem);
            int n = 0;
            // The kinds form the outer loop, so every package gets its "summary" before any gets
            // "by section". The break below leaves only the inner loop, but n stays at the limit
            // and the remaining kinds stop at their first package. With 3,000 packages, three
            // kinds give 9,000 rows and "maintainers" the last 1,000.
            for (const QString& kind : kinds)
                for (const Package& p : packages) {
                    if (n == kReports) break;
                    tblItem->Append();
                    tblItem->FieldByName(QStringLiteral("FolderId"))->SetAsInteger(utils);
                    tblItem->FieldByName(QStringLiteral("Name"))->SetAsString(p.name + u' ' + kind);
                    tblItem->FieldByName(QStringLiteral("ItemType"))->SetAsInteger(kppReportItem);
                    // The size is made up: the template's length plus 0 to 4,999, starting over at
                    // report 5,000. Neighbouring rows thus differ, and checkAnswers() can notice
                    // values attached to the wrong row.
                    tblItem->FieldByName(QStringLiteral("Size"))->SetAsInteger(int(stream.size()) + n % 5000);
                    // 97 reports share a day: report 97 falls exactly one day after report 0, and
                    // the 10,000 reports spread over about 103 days.
                    tblItem->FieldByName(QStringLiteral("Modified"))->SetAsDateTime(base::DayNumber(45000.0 + n / 97.0));
                    tblItem->FieldByName(QStringLiteral("Template"))->SetAsBytes(stream);
                    tblItem->Post();
                    ++n;
                }
            batch.Commit();
        }
        // Taken from the middle of the package list. The "summary" kind is written first, so this
        // report exists even when the limit cuts off later kinds.
        moved = packages[packages.size() / 2].name + QStringLiteral(" summary");
        list = std::make_unique<TppItemList>();
        list->SetExplorer(explorer);
        list->resize(800, 600);
        window = std::make_unique<TppReportExplorerForm>();
        window->SetReportExplorer(explorer);
    }

    void makeBaseline() {
        const QByteArray path = dir.filePath(QStringLiteral("baseline.sqlite")).toUtf8();
        // The baseline file lies in the same temporary folder as the table files, so the commits
        // of both sides go to the same file system.
        if (sqlite3_open(path.constData(), &raw) != SQLITE_OK) std::abort();
        exec(raw, "PRAGMA journal_mode=DELETE");
        exec(raw, "PRAGMA synchronous=FULL");
        exec(raw, "CREATE TABLE folder(FolderId INTEGER PRIMARY KEY, Name TEXT, ParentId INTEGER)");
        // An INTEGER PRIMARY KEY is the row's own key in SQLite, so the ids copied from the tables
        // are stored as they are and the two stores can be compared id by id.
        exec(raw, "CREATE TABLE item(ItemId INTEGER PRIMARY KEY, FolderId INTEGER, Name TEXT, ItemType INTEGER, "
                  "Size INTEGER, Modified REAL, Deleted REAL, Template BLOB)");
        exec(raw, "CREATE INDEX item_folder ON item(FolderId)");
        // One transaction around the whole copy. Without it, each insert would be a commit of its
        // own, waiting for the disk under synchronous=FULL.
        exec(raw, "BEGIN");
        sqlite3_stmt* f = prepare(raw, "INSERT INTO folder VALUES (?, ?, ?)");
        for (tblFolder->First(); !tblFolder->Eof(); tblFolder->Next()) {
            sqlite3_bind_int(f, 1, tblFolder->FieldByName(QStringLiteral("FolderId"))->AsInteger());
            bindText(f, 2, tblFolder->FieldByName(QStringLiteral("Name"))->AsString());
            sqlite3_bind_int(f, 3, tblFolder->FieldByName(QStringLiteral("ParentId"))->AsInteger());
            sqlite3_step(f);
            sqlite3_reset(f);
        }
        sqlite3_finalize(f);
        // Eight columns but seven parameters: Deleted is written as NULL, so the template is
        // parameter 7 although it is the eighth column.
        sqlite3_stmt* i = prepare(raw, "INSERT INTO item VALUES (?, ?, ?, ?, ?, ?, NULL, ?)");
        for (tblItem->First(); !tblItem->Eof(); tblItem->Next()) {
            sqlite3_bind_int(i, 1, tblItem->FieldByName(QStringLiteral("ItemId"))->AsInteger());
            sqlite3_bind_int(i, 2, tblItem->FieldByName(QStringLiteral("FolderId"))->AsInteger());
            bindText(i, 3, tblItem->FieldByName(QStringLiteral("Name"))->AsString());
            sqlite3_bind_int(i, 4, tblItem->FieldByName(QStringLiteral("ItemType"))->AsInteger());
            sqlite3_bind_int(i, 5, tblItem->FieldByName(QStringLiteral("Size"))->AsInteger());
            sqlite3_bind_double(i, 6, tblItem->FieldByName(QStringLiteral("Modified"))->AsDateTime());
            const QByteArray b = tblItem->FieldByName(QStringLiteral("Template"))->AsBytes();
            sqlite3_bind_blob(i, 7, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            sqlite3_step(i);
            sqlite3_reset(i);
        }
        sqlite3_finalize(i);
        exec(raw, "COMMIT");
        // NOCASE ignores case for the ASCII letters only. The order must match the explorer's list
        // exactly, since checkAnswers() compares the two position by position.
        childFolders = prepare(raw, "SELECT FolderId, Name FROM folder WHERE ParentId = ? ORDER BY Name COLLATE NOCASE");
        itemsSorted = prepare(raw, "SELECT ItemId, Name, ItemType, Size, Modified FROM item WHERE FolderId = ? "
                                   "ORDER BY Name COLLATE NOCASE");
        // There is no ORDER BY, yet checkAnswers() compares these rows with GetItems() by
        // position. Read through the index on FolderId, the rows of one folder come in ItemId
        // order.
        items = prepare(raw, "SELECT ItemId, Name, ItemType, Size, Modified, Deleted FROM item WHERE FolderId = ?");
        allFolders = prepare(raw, "SELECT FolderId, Name, ParentId FROM folder");
        // The comparison ignores case, so a report whose name differs from an existing one only in
        // case counts as already there.
        exists = prepare(raw, "SELECT 1 FROM item WHERE FolderId = ? AND ItemType = ? AND Name = ? COLLATE NOCASE");
        // The parameters follow the SQL text: target folder first, then source folder, type and
        // name.
        move = prepare(raw, "UPDATE item SET FolderId = ? WHERE FolderId = ? AND ItemType = ? AND Name = ? COLLATE NOCASE");
        rename = prepare(raw, "UPDATE item SET Name = ? WHERE FolderId = ? AND ItemType = ? AND Name = ? COLLATE NOCASE");
        // IMMEDIATE takes the write lock at the start, so no other writer can come between the
        // name check and the UPDATE.
        begin = prepare(raw, "BEGIN IMMEDIATE");
        commit = prepare(raw, "COMMIT");
    }

    // Runs a statement for its effect. The result code is kept before the reset, which readies the
    // statement for its next use; bound values survive a reset.
    void run(sqlite3_stmt* s) {
        const int rc = sqlite3_step(s);
        sqlite3_reset(s);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) std::abort();
    }

    // ---- the baseline's answers ----
    QStringList sqliteFolderShown(int aFolder) {
        QStringList names;
        sqlite3_bind_int(childFolders, 1, aFolder);
        while (sqlite3_step(childFolders) == SQLITE_ROW) names << columnText(childFolders, 1);
        sqlite3_reset(childFolders);
        // All five columns are read into rows although the answer needs only the names, so the
        // time includes fetching the complete item rows.
        std::vector<Row> rows;
        sqlite3_bind_int(itemsSorted, 1, aFolder);
        while (sqlite3_step(itemsSorted) == SQLITE_ROW)
            rows.push_back({sqlite3_column_int(itemsSorted, 0), columnText(itemsSorted, 1), sqlite3_column_int(itemsSorted, 2),
                            sqlite3_column_int(itemsSorted, 3), sqlite3_column_double(itemsSorted, 4)});
        sqlite3_reset(itemsSorted);
        for (const Row& r : rows) names << r.name;
        return names;
    }
    std::vector<Row> sqliteItems(int aFolder) {
        std::vector<Row> rows;
        sqlite3_bind_int(items, 1, aFolder);
        while (sqlite3_step(items) == SQLITE_ROW)
            rows.push_back({sqlite3_column_int(items, 0), columnText(items, 1), sqlite3_column_int(items, 2),
                            sqlite3_column_int(items, 3), sqlite3_column_double(items, 4)});
        sqlite3_reset(items);
        return rows;
    }
    /// The tree as text: each folder's children sorted by name, depth first.
    int sqliteTree(QStringList* aText) {
        // Maps a parent's id to the name and id of each child. One pass over the folder table
        // fills it, in whatever order the rows come, so a child may be read before its parent.
        std::map<int, std::vector<std::pair<QString, int>>> children;
        int count = 0;
        while (sqlite3_step(allFolders) == SQLITE_ROW) {
            children[sqlite3_column_int(allFolders, 2)].emplace_back(columnText(allFolders, 1), sqlite3_column_int(allFolders, 0));
            ++count;
        }
        sqlite3_reset(allFolders);
        // QString's < compares by character code, so capitals sort before small letters, unlike
        // the NOCASE order of the folder list. The explorer's tree has to use the same order for
        // the check to pass.
        for (auto& [parent, list] : children)
            std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        if (aText) {
            // Each name is indented by one space per level, so comparing two such lists compares
            // the parents as well as the names. A caller that passes null gets only the grouping,
            // the sorting and the count.
            std::function<void(int, int)> walk = [&](int parent, int depth) {
                // For a folder without children, children[parent] inserts an empty list while
                // outer calls are still looping over theirs. That works because std::map leaves
                // its existing values in place on insertion; a container that moves them would
                // break the walk.
                for (const auto& [name, id] : children[parent]) {
                    *aText << QString(depth, u' ') + name;
                    walk(id, depth + 1);
                }
            };
            walk(0, 0);
        }
        return count;
    }
    // The result says whether the name was free in the target folder. It does not tell whether the
    // UPDATE found a row to move.
    bool sqliteMove(const QString& aName, int aFrom, int aTo) {
        run(begin);
        sqlite3_bind_int(exists, 1, aTo);
        sqlite3_bind_int(exists, 2, kppReportItem);
        bindText(exists, 3, aName);
        const bool taken = sqlite3_step(exists) == SQLITE_ROW;
        sqlite3_reset(exists);
        if (!taken) {
            sqlite3_bind_int(move, 1, aTo);
            sqlite3_bind_int(move, 2, aFrom);
            sqlite3_bind_int(move, 3, kppReportItem);
            bindText(move, 4, aName);
            run(move);
        }
        // Also reached when the move is refused: the transaction must be closed either way, or the
        // next BEGIN would fail.
        run(commit);
        return !taken;
    }
    // Makes no check whether the new name is taken. The new name is parameter 1 because SET
    // precedes WHERE in the statement.
    void sqliteRename(const QString& aName, const QString& aNew, int aFolder) {
        run(begin);
        bindText(rename, 1, aNew);
        sqlite3_bind_int(rename, 2, aFolder);
        sqlite3_bind_int(rename, 3, kppReportItem);
        bindText(rename, 4, aName);
        run(rename);
        run(commit);
    }

    // ---- the explorer's answers ----
    QStringList explorerFolderShown() const {
        // Reads what the last SetFolder() left in the list, so it has to be called after that.
        QStringList names;
        for (int i = 0; i < list->topLevelItemCount(); ++i) names << list->topLevelItem(i)->text(0);
        return names;
    }
    // Writes the same indented text as sqliteTree(). The root node itself is left out, which puts
    // its children at depth 0. BuildTree() must have run before.
    QStringList explorerTree() const {
        QStringList text;
        std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* node, int depth) {
            for (int i = 0; i < node->childCount(); ++i) {
                text << QString(depth, u' ') + node->child(i)->text(0);
                walk(node->child(i), depth + 1);
            }
        };
        walk(window->AllFoldersNode(), 0);
        return text;
    }
    /// Every item row of both stores, "ItemId|FolderId|Name" in ItemId order.
    QStringList rowsOfTable() {
        QStringList rows;
        // Nothing is sorted here: walking the table from first to last has to give ItemId order,
        // or the comparison with the baseline's ORDER BY fails.
        for (tblItem->First(); !tblItem->Eof(); tblItem->Next())
            rows << QStringLiteral("%1|%2|%3")
                        .arg(tblItem->FieldByName(QStringLiteral("ItemId"))->AsInteger())
                        .arg(tblItem->FieldByName(QStringLiteral("FolderId"))->AsInteger())
                        .arg(tblItem->FieldByName(QStringLiteral("Name"))->AsString());
        return rows;
    }
    QStringList rowsOfBaseline() {
        QStringList rows;
        sqlite3_stmt* s = prepare(raw, "SELECT ItemId, FolderId, Name FROM item ORDER BY ItemId");
        while (sqlite3_step(s) == SQLITE_ROW)
            rows << QStringLiteral("%1|%2|%3").arg(sqlite3_column_int(s, 0)).arg(sqlite3_column_int(s, 1)).arg(columnText(s, 2));
        sqlite3_finalize(s);
        return rows;
    }
};

// A function's static object lives until after main() returns, when the QApplication is already
// gone. The holder is reachable on its own so that main() can destroy the widgets earlier.
std::unique_ptr<Store>& storeHolder() {
    static std::unique_ptr<Store> s;
    return s;
}

/// Made on first use; freed before the application object goes.
Store& store() {
    if (!storeHolder()) storeHolder() = std::make_unique<Store>();
    return *storeHolder();
}

// Ends the process with exit code 1, so that a script sees the failure and no timings are printed
// for sides that disagree.
void check(bool aSame, const char* aWhat) {
    if (aSame) return;
    std::fprintf(stderr, "explorer_bench: the two sides answer differently: %s\n", aWhat);
    std::exit(1);
}

/// Both sides asked each question once; they must agree.
void checkAnswers() {
    // This first call builds both stores, which keeps the building out of every timed case.
    Store& s = store();
    s.list->SetFolder(s.utils);
    const QStringList shown = s.explorerFolderShown();
    // More than kReports, not equal: the list shows the sub-folders of "utils" as well as its
    // 10,000 reports.
    check(shown.size() > kReports, "folder size");
    check(shown == s.sqliteFolderShown(s.utils), "folder shown sorted");
    const QList<TppItemInfo> listed = s.explorer->GetItems(s.utils);
    const std::vector<Row> rows = s.sqliteItems(s.utils);
    check(listed.size() == qsizetype(rows.size()), "items listed");
    for (qsizetype i = 0; i < listed.size(); ++i)
        check(listed[i].ItemId == rows[size_t(i)].id && listed[i].Name == rows[size_t(i)].name &&
                  listed[i].Size == rows[size_t(i)].size && listed[i].Modified == rows[size_t(i)].modified,
              "item rows");
    s.window->BuildTree();
    QStringList tree;
    check(s.sqliteTree(&tree) == kFolders, "folder count");
    check(tree == s.explorerTree(), "folder tree");
}

void BM_ShowFolder_Explorer(benchmark::State& state) {
    Store& s = store();
    for (auto _ : state) {
        s.list->SetFolder(s.utils);
        benchmark::DoNotOptimize(s.list->topLevelItemCount());
    }
}

void BM_ShowFolder_Sqlite(benchmark::State& state) {
    Store& s = store();
    for (auto _ : state) benchmark::DoNotOptimize(s.sqliteFolderShown(s.utils));
}

void BM_ListItems_Explorer(benchmark::State& state) {
    Store& s = store();
    for (auto _ : state) benchmark::DoNotOptimize(s.explorer->GetItems(s.utils));
}

void BM_ListItems_Sqlite(benchmark::State& state) {
    Store& s = store();
    for (auto _ : state) benchmark::DoNotOptimize(s.sqliteItems(s.utils));
}

void BM_BuildTree_Explorer(benchmark::State& state) {
    Store& s = store();
    for (auto _ : state) s.window->BuildTree();
}

void BM_BuildTree_Sqlite(benchmark::State& state) {
    Store& s = store();
    QStringList tree;
    for (auto _ : state) {
        // sqliteTree() appends to the list it is given, so without this the text would grow with
        // each iteration.
        tree.clear();
        benchmark::DoNotOptimize(s.sqliteTree(&tree));
    }
}

void BM_MoveItem_Explorer(benchmark::State& state) {
    Store& s = store();
    for (auto _ : state) {
        // The explorer takes the target folder before the source, the reverse of sqliteMove(). The
        // second call brings the report back, so the next iteration and the rename cases find it
        // where they expect it.
        if (!s.explorer->MoveItem(s.moved, kppReportItem, s.other, s.utils)) state.SkipWithError("move refused");
        if (!s.explorer->MoveItem(s.moved, kppReportItem, s.utils, s.other)) state.SkipWithError("move back refused");
    }
}

void BM_MoveItem_Sqlite(benchmark::State& state) {
    Store& s = store();
    for (auto _ : state) {
        if (!s.sqliteMove(s.moved, s.utils, s.other)) state.SkipWithError("move refused");
        if (!s.sqliteMove(s.moved, s.other, s.utils)) state.SkipWithError("move back refused");
    }
}

void BM_Rename_Explorer(benchmark::State& state) {
    Store& s = store();
    // Each iteration renames there and back, so the reported time covers two renames and the row
    // ends with its first name.
    const QString renamed = s.moved + QStringLiteral(" (old)");
    for (auto _ : state) {
        s.explorer->RenameItem(s.moved, renamed, s.utils, kppReportItem);
        s.explorer->RenameItem(renamed, s.moved, s.utils, kppReportItem);
    }
}

void BM_Rename_Sqlite(benchmark::State& state) {
    Store& s = store();
    const QString renamed = s.moved + QStringLiteral(" (old)");
    for (auto _ : state) {
        s.sqliteRename(s.moved, renamed, s.utils);
        s.sqliteRename(renamed, s.moved, s.utils);
    }
}

BENCHMARK(BM_ShowFolder_Explorer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowFolder_Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListItems_Explorer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListItems_Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTree_Explorer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTree_Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveItem_Explorer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveItem_Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rename_Explorer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rename_Sqlite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Qt reads this variable when the QApplication is created, so it is set before that. A
    // platform chosen by the caller is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    checkAnswers();
    bench::RatioReporter reporter("_Explorer", "ratio explorer / sqlite (goal: ShowFolder <= 4; BuildTree under 50 ms):", true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    Store& s = store();
    // The benchmark library chooses the number of iterations for each case, so the two sides have
    // done different amounts of work. Their rows can still be compared because every iteration
    // undoes its own change.
    check(s.rowsOfTable() == s.rowsOfBaseline(), "item rows after the moves and renames");
    std::printf("both stores hold the same %d item rows after the moves and renames\n", int(s.rowsOfBaseline().size()));
    // Destroys the widgets and components while app still exists. The reference s is dead from
    // here on, and another call of store() would build everything again.
    storeHolder().reset();
    benchmark::Shutdown();
    return 0;
}

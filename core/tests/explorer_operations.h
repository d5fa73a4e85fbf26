#pragma once

// The explorer's moves and deletes that the write matrix cuts short (a branch moved below
// another, a subtree moved, a branch moved to the root, a subtree deleted) on the small
// database, with what the next open must find; shared with the helper program that is
// killed while it runs one.

#include "core/globals.h"
#include "core/gui/explorer.h"
#include "core/gui/main_form.h"
#include "core/gui/view_form.h"
#include "core/product_tables.h"
#include "core/search_data.h"
#include "core/tests/record_operations.h"
#include "core/view_layer.h"
#include "core/win_registry.h"

#include "platform/db/table.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTreeWidget>

#include <functional>
#include <iterator>
#include <map>

namespace coretest {

/// A branch as Hierarchy.DB holds it.
struct BranchRow {
    int id = 0;
    int parent = 0;
    QString name;
};

/// Every branch of the folder, by title (a title held twice keeps the last).
inline std::map<QString, BranchRow> BranchesByName(const QString& folder) {
    std::map<QString, BranchRow> rows;
    db::Table t;
    t.SetDatabaseName(folder);
    t.SetTableName(core::kHierarchyTable);
    t.SetReadOnly(true);
    t.Open();
    for (t.First(); !t.Eof(); t.Next()) {
        const BranchRow r{t.FieldByName(QStringLiteral("NodeID"))->AsInteger(),
                          t.FieldByName(QStringLiteral("ParentNodeID"))->AsInteger(),
                          t.FieldByName(QStringLiteral("NodeName"))->AsString()};
        rows[r.name] = r;
    }
    return rows;
}

/// Empty when the branch titled `name` is there once and hangs below the branch titled
/// `parent` (the root when empty); else what is wrong.
inline QString HangsBelow(const QString& folder, const QString& name, const QString& parent) {
    const QString count = BranchCount(folder, name, 1);
    if (!count.isEmpty()) return count;
    const auto rows = BranchesByName(folder);
    const int wanted = parent.isEmpty() ? 0 : (rows.count(parent) ? rows.at(parent).id : -1);
    const int actual = rows.at(name).parent;
    return actual == wanted ? QString()
                            : QStringLiteral("\"%1\" hangs below %2, not below \"%3\"").arg(name).arg(actual).arg(parent);
}

/// Empty when every title of `names` is there `expected` times; else what is wrong.
inline QString EachThere(const QString& folder, const QStringList& names, int expected) {
    for (const QString& name : names)
        if (const QString wrong = BranchCount(folder, name, expected); !wrong.isEmpty()) return wrong;
    return {};
}

/// One move or delete of the explorer: `run` answers whether it reported success (the
/// explorer's tree is loaded); `saved` and `unchanged` as for the record operations.
struct ExplorerOperation {
    const char* name;
    std::function<bool(TExplorer&)> run;
    std::function<QString(const QString& folder)> saved;
    std::function<QString(const QString& folder)> unchanged;
};

/// The item of a branch, its level read when needed.
inline QTreeWidgetItem* Item(TExplorer& e, int id) { return e.FindNodeByID(id); }

inline const ExplorerOperation kExplorerOperations[] = {
    {"moving a branch below another",
     [](TExplorer& e) {
         QTreeWidgetItem *source = Item(e, 1006), *target = Item(e, 1003);
         return source && target && e.CopySubtree(source, target, true);
     },
     [](const QString& f) { return HangsBelow(f, QStringLiteral("Things Fall Apart"), QStringLiteral("Wisława Szymborska")); },
     [](const QString& f) { return HangsBelow(f, QStringLiteral("Things Fall Apart"), QStringLiteral("Chinua Achebe")); }},
    {"moving a subtree below another",
     [](TExplorer& e) {
         QTreeWidgetItem *source = Item(e, 1005), *target = Item(e, 1000);
         return source && target && e.CopySubtree(source, target, true);
     },
     [](const QString& f) {
         for (const char* book : {"Things Fall Apart", "Arrow of God"})
             if (const QString wrong = HangsBelow(f, QString::fromUtf8(book), QStringLiteral("Chinua Achebe")); !wrong.isEmpty())
                 return wrong;
         return HangsBelow(f, QStringLiteral("Chinua Achebe"), QStringLiteral("Halldór Laxness"));
     },
     [](const QString& f) {
         for (const char* book : {"Things Fall Apart", "Arrow of God"})
             if (const QString wrong = HangsBelow(f, QString::fromUtf8(book), QStringLiteral("Chinua Achebe")); !wrong.isEmpty())
                 return wrong;
         return HangsBelow(f, QStringLiteral("Chinua Achebe"), QString());
     }},
    {"moving a branch to the root",
     [](TExplorer& e) {
         QTreeWidgetItem* source = Item(e, 1002);
         if (!source) return false;
         e.MoveToRoot(source);
         return BranchesByName(Globals().CurrentFolder).at(QStringLiteral("Iceland's Bell")).parent == 0;
     },
     [](const QString& f) { return HangsBelow(f, QStringLiteral("Iceland's Bell"), QString()); },
     [](const QString& f) { return HangsBelow(f, QStringLiteral("Iceland's Bell"), QStringLiteral("Halldór Laxness")); }},
    {"deleting a subtree",
     [](TExplorer& e) {
         QTreeWidgetItem* source = Item(e, 1005);
         if (!source) return false;
         e.DeleteBranch(source, false);
         return !e.FindNodeByID(1005);
     },
     [](const QString& f) {
         const QString gone = EachThere(f, {QStringLiteral("Chinua Achebe"), QStringLiteral("Things Fall Apart"),
                                            QStringLiteral("Arrow of God")},
                                        0);
         if (!gone.isEmpty()) return gone;
         const QStringList titles = Column(f, kBooks, QStringLiteral("Title"));
         return titles.contains(QStringLiteral("Arrow of God")) ? QStringLiteral("the deleted branch's record is still there")
                                                                : QString();
     },
     [](const QString& f) {
         return EachThere(f, {QStringLiteral("Chinua Achebe"), QStringLiteral("Things Fall Apart"), QStringLiteral("Arrow of God")},
                          1);
     }},
};

inline constexpr int kExplorerOperationCount = int(std::size(kExplorerOperations));

/// The records manager's main window as the program sets it up (data module, search data,
/// View tables and windows, the explorer), started without a database: Open and Close
/// then open and close one as File > Open and File > Close do.
class ExplorerProgram {
public:
    explicit ExplorerProgram(const QString& libraryFolder)
        : data(new TMainDataMod(&form)), searchData(*data), viewTables(ViewControl(), *data, searchData) {
        Globals().LibraryFolder = libraryFolder;
        core::WriteWinRegBool(QStringLiteral("Preferences"), QStringLiteral("ShowStartupWizard"), false);
        form.SetDataModule(data);
        form.SetSplashPauseMs(0);
        viewTables.Install();
        searchData.Tables = &viewTables;
        searchData.Views = &ViewControl();
        InstallViewWindows(ViewControl(), viewTables, &form, data);
        core::InstallExplorer(&form);
        form.show();
        waitUntil([&] { return form.StartupDone(); });
    }
    ~ExplorerProgram() {
        Close();
        ViewLayer() = TViewLayer{};
        form.close();
        // The View tables go with this program: the hooks they gave the View definitions must
        // not outlive them (a later test in the same process would call into freed memory).
        ViewControl().FreeAllViews = {};
        ViewControl().CreateViewComponents = {};
        ViewControl().ApplyFieldRestructure = {};
        ViewControl().UndoFieldRestructure = {};
        ViewControl().DropFieldColumn = {};
    }
    ExplorerProgram(const ExplorerProgram&) = delete;
    ExplorerProgram& operator=(const ExplorerProgram&) = delete;

    /// Opens the database and waits for the explorer's tree; the explorer, or null when the
    /// database did not open.
    TExplorer* Open(const QString& folder) {
        if (!form.OpenDatabase(folder)) return nullptr;
        TExplorer* explorer = nullptr;
        waitUntil([&] {
            explorer = form.findChild<TExplorer*>(QStringLiteral("Explorer"));
            auto* tree = explorer ? explorer->findChild<QTreeWidget*>(QStringLiteral("TreeView")) : nullptr;
            return tree && tree->topLevelItemCount() > 0;
        });
        return explorer;
    }
    void Close() {
        if (Globals().DatabaseOpen) form.CloseDatabase(true);
    }

    TMainForm form;
    TMainDataMod* data;
    TSearchData searchData;
    core::ViewTables viewTables;

private:
    static void waitUntil(const std::function<bool()>& done) {
        QElapsedTimer started;
        started.start();
        while (!done() && started.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
};

}  // namespace coretest

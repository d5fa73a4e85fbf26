#pragma once

// The record operations the write matrix cuts short (adding a branch with its record,
// copying one, a global update of a column, rebuilding the search indexes) on the small
// database, with what the next open must find; shared with the helper program that is
// killed while it runs one.

#include "core/global_update.h"
#include "core/main_data_mod.h"
#include "core/product_tables.h"
#include "core/view_control.h"
#include "core/view_tables.h"

#include "fulltext/table/ts_table.h"
#include "fulltext/table/ts_update.h"
#include "fulltext/table/word_table_files.h"
#include "platform/db/table.h"
#include "platform/db/database.h"
#include "platform/db/table_utils.h"

#include <QStringList>

#include <functional>
#include <iterator>

namespace coretest {

/// The values of one column of a table file, in the file's order.
inline QStringList Column(const QString& folder, const QString& file, const QString& column) {
    QStringList values;
    db::Table t;
    t.SetDatabaseName(folder);
    t.SetTableName(file);
    t.SetReadOnly(true);
    t.Open();
    for (t.First(); !t.Eof(); t.Next()) values << t.FieldByName(column)->AsString();
    return values;
}

/// Every word table of the small database opens after the program's recovery of an
/// interrupted build; the problems found otherwise.
inline QStringList WordTableProblems(const QString& folder) {
    QStringList problems;
    for (const QString& file : {core::kHierarchyDictTable, core::ViewDictTableFile(QStringLiteral("Books")),
                                core::ViewDictTableFile(QStringLiteral("Authors"))}) {
        try {
            fulltext::RecoverWordTable(folder, file);
            db::Table t;
            t.SetDatabaseName(folder);
            t.SetTableName(file);
            t.SetReadOnly(true);
            t.Open();
            t.First();
        } catch (const std::exception& e) {
            problems << QStringLiteral("the word table %1 cannot be opened: %2").arg(file, QString::fromUtf8(e.what()));
        }
    }
    return problems;
}

struct Session {
    TViewControl& views;
    TMainDataMod& module;
    core::ViewTables& tables;
    QString folder;
};

/// One operation: `run` answers whether it reported success; `saved` names what of a
/// reported success the next open lacks, `unchanged` what a reported failure left half done.
struct Operation {
    const char* name;
    std::function<bool(Session&)> run;
    std::function<QString(const QString& folder)> saved;
    std::function<QString(const QString& folder)> unchanged;
};

inline const QString kBooks = core::ViewTableFile(QStringLiteral("Books"));

inline QString BranchCount(const QString& folder, const QString& name, int expected) {
    const int n = int(Column(folder, core::kHierarchyTable, QStringLiteral("NodeName")).count(name));
    return n == expected ? QString() : QStringLiteral("%1 branches named \"%2\", expected %3").arg(n).arg(name).arg(expected);
}

inline const Operation kOperations[] = {
    {"adding a branch with its record",
     [](Session& s) { return s.tables.AddBranchWithRecord(1003, QStringLiteral("Map: Collected and Last Poems"), 0, 0) > 0; },
     [](const QString& f) { return BranchCount(f, QStringLiteral("Map: Collected and Last Poems"), 1); },
     [](const QString& f) { return BranchCount(f, QStringLiteral("Map: Collected and Last Poems"), 0); }},
    {"copying a branch with its record",
     [](Session& s) { return s.tables.AddBranchWithRecord(1005, QStringLiteral("Things Fall Apart, second copy"), 0, 1006) > 0; },
     [](const QString& f) {
         const QString count = BranchCount(f, QStringLiteral("Things Fall Apart, second copy"), 1);
         if (!count.isEmpty()) return count;
         const int titles = int(Column(f, kBooks, QStringLiteral("Title")).count(QStringLiteral("Things Fall Apart")));
         return titles == 2 ? QString() : QStringLiteral("the copied record is not there (%1 titles)").arg(titles);
     },
     [](const QString& f) { return BranchCount(f, QStringLiteral("Things Fall Apart, second copy"), 0); }},
    {"a global update of a column",
     [](Session& s) {
         core::GlobalUpdateRequest request;
         request.column = QStringLiteral("Shelf");
         request.newText = QStringLiteral("Reading room");
         const core::GlobalUpdateResult r = core::RunGlobalUpdate(*s.views.ViewDefs[0].DataTable, request, s.module.DSDB,
                                                                  [](int, int) { return true; });
         return !r.failed && r.changed == r.visited;
     },
     [](const QString& f) {
         const QStringList shelves = Column(f, kBooks, QStringLiteral("Shelf"));
         return shelves.count(QStringLiteral("Reading room")) == shelves.size()
                    ? QString()
                    : QStringLiteral("shelves after the update: ") + shelves.join(u',');
     },
     // Record by record: a failure ends the run with the records before it changed (and says
     // so); each record is whole, as the open checks.
     [](const QString&) { return QString(); }},
    {"rebuilding the search indexes",
     [](Session& s) {
         s.tables.CloseDictTables();
         core::BuildWordIndex(s.folder, core::kHierarchyTable, core::kHierarchyDictTable, {QStringLiteral("NodeName")});
         core::BuildWordIndex(s.folder, kBooks, core::ViewDictTableFile(QStringLiteral("Books")),
                              core::TextFieldNames(db::ReadTableDef(s.folder, kBooks)));
         return true;
     },
     [](const QString& f) {
         // The rebuilt index of Books holds the words of its titles.
         return Column(f, core::ViewDictTableFile(QStringLiteral("Books")), QStringLiteral("tsWord"))
                        .contains(QStringLiteral("ICELAND'S"), Qt::CaseInsensitive) ||
                        Column(f, core::ViewDictTableFile(QStringLiteral("Books")), QStringLiteral("tsWord"))
                            .contains(QStringLiteral("BELL"), Qt::CaseInsensitive)
                    ? QString()
                    : QStringLiteral("the rebuilt index lacks the titles' words");
     },
     [](const QString&) { return QString(); }},
};

inline constexpr int kOperationCount = int(std::size(kOperations));

}  // namespace coretest

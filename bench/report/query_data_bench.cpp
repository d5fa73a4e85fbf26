// Reports over the user's records: the data workspace's queries on tables as the records manager
// makes them, beside sqlite3 on the same files, and the query wizard's preview of a 100,000-row
// table until its first page is drawn.
//
// Tables: a View table (Packages.db: NodeID, Package, Maintainer, Priority, InstalledSizeKiB,
// Note, TimeStamp) of N records and the tree (Hierarchy.db: NodeID, ParentNodeID, NodeName,
// NodeType, TimeStamp) with 2,000 branches and a node for four records in five; texts from
// distinct lines of this machine's Debian package catalogue and copyright files.
//
// Queries, as the query model writes them for local SQL (each read to its end, every field as
// text; row counts, text lengths and a checksum of the texts in order must agree between the two
// sides, or the program stops):
// - Select: three fields, a number criterion, ORDER BY a text;
// - Join: the tree joined to the View on NodeID, ORDER BY node name and maintainer;
// - Group: GROUP BY priority with COUNT and SUM (the query wizard's grouping);
// - Like: a LIKE criterion on a text field, not case-sensitive (UPPER on both sides);
// - Outer: a left outer join with DISTINCT (branch and priority).
//
// "<query>_Local": the table layer's query component (db::sql::Query) opened on the folder and
// walked with First/Next, every field read as text: the road of a query data view's pipeline.
// "<query>_Sqlite": the baseline, the text the layer ran (its translation) prepared on one
// sqlite3 connection with the same files attached read-only and the same SQL functions (the
// layer's LIKE and UPPER), stepped and read with sqlite3_column_text. Connection set-up is
// outside both timings: the layer keeps its connection for the next query over the same files,
// the baseline opens its connection once before timing. Neither side writes, so no journal or
// transaction setting applies; the mmap setting is SQLite's default on both connections.
//
// "BM_PreviewFirstPage": the Preview Data dialog over a query data view of the Select query
// without its criterion on the N-row table, from SetDataView until the grid is painted once.

#include "report/data/engine_plugin.h"
#include "report/data/query_data_view.h"
#include "report/data/sql.h"
#include "report/designer/data/data_tab_unit.h"
#include "report/designer/data/preview_data_dialog.h"
#include "report/model/report.h"

#include "bench/common/ratio_reporter.h"

#include "platform/db/field.h"
#include "platform/db/sql/query_component.h"
#include "platform/db/sql/sql_functions.h"
#include "platform/db/database.h"
#include "platform/db/table.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

const QStringList& corpusLines() {
    static const QStringList lines = [] {
        QStringList out;
        QSet<QString> seen;
        auto take = [&](const QString& path) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) return;
            while (!f.atEnd()) {
                const QString line = QString::fromUtf8(f.readLine()).trimmed().left(60);
                if (line.size() < 8 || seen.contains(line)) continue;
                seen.insert(line);
                out << line;
            }
        };
        take(QStringLiteral("/var/lib/dpkg/status"));
        QStringList copyrights;
        QDirIterator it(QStringLiteral("/usr/share/doc"), {QStringLiteral("copyright")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) copyrights << it.next();
        copyrights.sort();
        for (const QString& p : copyrights) take(p);
        if (out.isEmpty()) {
            std::fprintf(stderr, "no catalogue text on this machine\n");
            std::exit(1);
        }
        return out;
    }();
    return lines;
}

QString textAt(int i) { return corpusLines().at(i % corpusLines().size()); }

const char* const kPriorities[] = {"required", "important", "standard", "optional", "extra"};
constexpr int kBranches = 2000;

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

QString path(int n) { return folder().filePath(QString::number(n)); }

void ensureTables(int n) {
    static QSet<int> made;
    if (made.contains(n)) return;
    made.insert(n);
    using db::FieldType;
    QDir().mkpath(path(n));
    db::CreateTableFile(path(n), "Hierarchy.db",
                        {{{"NodeID", FieldType::ftInteger, 0, true},
                          {"ParentNodeID", FieldType::ftInteger, 0, false},
                          {"NodeName", FieldType::ftString, 60, false},
                          {"NodeType", FieldType::ftSmallint, 0, false},
                          {"TimeStamp", FieldType::ftDateTime, 0, false}},
                         {{"", "NodeID", db::IndexOption::ixPrimary}}});
    db::CreateTableFile(path(n), "Packages.db",
                        {{{"NodeID", FieldType::ftInteger, 0, true},
                          {"Package", FieldType::ftString, 60, false},
                          {"Maintainer", FieldType::ftString, 60, false},
                          {"Priority", FieldType::ftString, 20, false},
                          {"InstalledSizeKiB", FieldType::ftInteger, 0, false},
                          {"Note", FieldType::ftMemo, 0, false},
                          {"TimeStamp", FieldType::ftDateTime, 0, false}},
                         {{"", "NodeID", db::IndexOption::ixPrimary}}});
    db::Table tree, view;
    for (db::Table* t : {&tree, &view}) t->SetDatabaseName(path(n));
    tree.SetTableName("Hierarchy.db");
    view.SetTableName("Packages.db");
    tree.Open();
    view.Open();
    // As the records manager keeps them: every record is a node of the tree, under a branch.
    tree.StartBatch();
    auto node = [&](int id, int parent, const QString& name) {
        tree.Append();
        tree.FieldByName("NodeID")->SetAsInteger(id);
        tree.FieldByName("ParentNodeID")->SetAsInteger(parent);
        tree.FieldByName("NodeName")->SetAsString(name);
        tree.FieldByName("NodeType")->SetAsInteger(1);
        tree.FieldByName("TimeStamp")->SetAsDateTime(45000.5 + id % 1000);
        tree.Post();
    };
    for (int i = 0; i < kBranches; ++i) node(i + 1, 0, textAt(7 * i));
    // One record in five has lost its node (the outer join keeps it).
    for (int i = 0; i < n; ++i)
        if (i % 5 != 4) node(kBranches + 1 + i, 1 + i % kBranches, textAt(3 * i));
    tree.EndBatch(true);
    view.StartBatch();
    for (int i = 0; i < n; ++i) {
        view.Append();
        view.FieldByName("NodeID")->SetAsInteger(kBranches + 1 + i);
        view.FieldByName("Package")->SetAsString(textAt(3 * i));
        view.FieldByName("Maintainer")->SetAsString(textAt(3 * i + 1));
        view.FieldByName("Priority")->SetAsString(QLatin1String(kPriorities[i % 5]));
        view.FieldByName("InstalledSizeKiB")->SetAsInteger((i * 7919) % 50000);
        view.FieldByName("Note")->SetAsString(textAt(3 * i + 2));
        view.FieldByName("TimeStamp")->SetAsDateTime(45000.25 + i % 1000);
        view.Post();
    }
    view.EndBatch(true);
}

struct Query {
    const char* name;
    const char* text;
};

const Query kQueries[] = {
    {"Select",
     "SELECT Packages.Package, Packages.Priority, \n"
     "       Packages.InstalledSizeKiB\n"
     "FROM \"Packages.db\" Packages\n"
     "WHERE ( Packages.InstalledSizeKiB > 1000 )\n"
     "ORDER BY Packages.Package"},
    {"Join",
     "SELECT Tree.NodeName, Tree.ParentNodeID, \n"
     "       Packages.Maintainer\n"
     "FROM \"Hierarchy.db\" Tree\n"
     "      INNER JOIN \"Packages.db\" Packages ON \n"
     "     (Packages.NodeID = Tree.NodeID)\n"
     "ORDER BY Tree.NodeName, Packages.Maintainer"},
    {"Group",
     "SELECT Packages.Priority, COUNT(*) Count, \n"
     "       SUM(Packages.InstalledSizeKiB) sum_InstalledSizeKiB\n"
     "FROM \"Packages.db\" Packages\n"
     "WHERE ( Packages.InstalledSizeKiB > 100 )\n"
     "GROUP BY Packages.Priority\n"
     "ORDER BY Packages.Priority"},
    {"Like",
     "SELECT Packages.Package, Packages.Maintainer\n"
     "FROM \"Packages.db\" Packages\n"
     "WHERE ( UPPER(Packages.Maintainer) LIKE \"%DEBIAN%\" )\n"
     "ORDER BY Packages.Package"},
    {"Outer",
     "SELECT DISTINCT Tree.ParentNodeID, Packages.Priority\n"
     "FROM \"Packages.db\" Packages\n"
     "      LEFT OUTER JOIN \"Hierarchy.db\" Tree ON \n"
     "     (Tree.NodeID = Packages.NodeID)\n"
     "ORDER BY Tree.ParentNodeID, Packages.Priority"},
};

struct Answer {
    qint64 rows = 0;
    qint64 length = 0;
    quint64 sum = 0;  ///< the texts in their order
    void add(const QString& text) {
        length += text.size();
        sum = sum * 1000003u + qHash(text);
    }
    bool operator==(const Answer&) const = default;
};

/// Both sides of a query must answer the same (and not nothing).
void check(const char* aQuery, const Answer& a) {
    static QHash<QString, Answer> seen;
    const QString key = QString::fromLatin1(aQuery);
    if (!seen.contains(key)) seen.insert(key, a);
    if (!(seen.value(key) == a) || a.rows == 0) {
        std::fprintf(stderr, "%s: answers differ (%lld rows, %lld characters)\n", aQuery, a.rows, a.length);
        std::exit(1);
    }
}

void runLocal(benchmark::State& state, const Query& aQuery) {
    const int n = int(state.range(0));
    ensureTables(n);
    for (auto _ : state) {
        db::sql::Query q;
        q.SetDatabaseName(path(n));
        q.SetSQLText(QString::fromUtf8(aQuery.text));
        q.Open();
        Answer a;
        for (q.First(); !q.Eof(); q.Next()) {
            ++a.rows;
            for (int c = 0; c < q.FieldCount(); ++c) a.add(q.Fields(c)->AsString());
        }
        q.Close();
        check(aQuery.name, a);
    }
    state.counters["rows"] = double(n);
}

void runSqlite(benchmark::State& state, const Query& aQuery) {
    const int n = int(state.range(0));
    ensureTables(n);
    // The text the layer runs.
    db::sql::Query probe;
    probe.SetDatabaseName(path(n));
    probe.SetSQLText(QString::fromUtf8(aQuery.text));
    probe.Open();
    const QByteArray text = probe.SqliteText().toUtf8();
    probe.Close();
    // One connection, set up before timing, with the files attached as the layer attaches them.
    sqlite3* conn = nullptr;
    sqlite3_open_v2(":memory:", &conn, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr);
    db::RegisterSqlExtensions(conn);
    db::sql::RegisterLocalSqlFunctions(conn);
    // The layer names the files t1, t2, ... in the order the query first names them.
    QStringList files;
    for (const char* file : {"Hierarchy.db", "Packages.db"})
        if (QByteArray(aQuery.text).contains(file)) files << QString::fromLatin1(file);
    std::sort(files.begin(), files.end(), [&aQuery](const QString& a, const QString& b) {
        const QByteArray text(aQuery.text);
        return text.indexOf(a.toLatin1()) < text.indexOf(b.toLatin1());
    });
    int i = 0;
    for (const QString& file : files) {
        QUrl uri = QUrl::fromLocalFile(QDir(path(n)).absoluteFilePath(file));
        uri.setQuery(QStringLiteral("mode=ro"));
        const QByteArray attach =
            QStringLiteral("ATTACH DATABASE '%1' AS \"t%2\"").arg(uri.toString(QUrl::FullyEncoded)).arg(++i).toUtf8();
        sqlite3_exec(conn, attach.constData(), nullptr, nullptr, nullptr);
    }
    for (auto _ : state) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(conn, text.constData(), int(text.size()), &s, nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(conn));
            break;
        }
        Answer a;
        const int columns = sqlite3_column_count(s);
        while (sqlite3_step(s) == SQLITE_ROW) {
            ++a.rows;
            for (int c = 0; c < columns; ++c)
                a.add(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)), sqlite3_column_bytes(s, c)));
        }
        sqlite3_finalize(s);
        check(aQuery.name, a);
    }
    sqlite3_close(conn);
    state.counters["rows"] = double(n);
}

/// A query data view over the Packages table's three fields, on the database folder.
std::unique_ptr<TdaBDEQueryDataView> previewView(TComponent& aOwner, int n) {
    auto view = std::make_unique<TdaBDEQueryDataView>(&aOwner);
    TdaSQL* sql = view->SQL();
    sql->SetDatabaseName(path(n));
    sql->SetSQLType(TppSQLType::sqBDELocal);
    sql->SetDatabaseType(TppDatabaseType::dtParadox);
    sql->SetSQLText(QStringList(QStringLiteral("SELECT Packages.Package, Packages.Priority, Packages.InstalledSizeKiB\n"
                                               "FROM \"Packages.db\" Packages\n"
                                               "ORDER BY Packages.Package")
                                    .split(u'\n')));
    sql->SetDescription(QStringLiteral("Packages"));
    view->SetDescription(QStringLiteral("Packages"));
    view->CreateDataPipelines();
    view->ApplySQL();
    return view;
}

void BM_PreviewFirstPage(benchmark::State& state) {
    const int n = int(state.range(0));
    ensureTables(n);
    for (auto _ : state) {
        TComponent owner;
        std::unique_ptr<TdaBDEQueryDataView> view = previewView(owner, n);
        TdaPreviewDataDialog dialog;
        dialog.SetDataView(view.get());
        dialog.show();
        dialog.repaint();
        QApplication::processEvents();
        if (dialog.RecordCount() != n) {
            state.SkipWithError("the preview does not show every record");
            break;
        }
        state.PauseTiming();
        dialog.close();
        view->SetActive(false);
        state.ResumeTiming();
    }
    state.counters["rows"] = double(n);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    report::data::RegisterDataTab();
    for (const Query& q : kQueries) {
        benchmark::RegisterBenchmark((std::string("BM_") + q.name + "_Sqlite").c_str(),
                                     [&q](benchmark::State& s) { runSqlite(s, q); })
            ->Arg(100000)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_") + q.name + "_Local").c_str(),
                                     [&q](benchmark::State& s) { runLocal(s, q); })
            ->Arg(100000)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_PreviewFirstPage", BM_PreviewFirstPage)->Arg(100000)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter("_Local",
                                  "Local SQL / sqlite3 (same files and text, read-only attach, connection set up "
                                  "outside both timings, SQLite's default mmap; target at most 1.5):",
                                  true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

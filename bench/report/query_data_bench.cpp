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
// "BM_<query>_LocalAgainstSqlite": ours and the baseline's runs alternate in one process, 15
// pairs (which goes first alternates too); each pair gives one ratio, and the figure is the
// median ratio with the 10th and 90th percentiles of the pairs as its spread.
// - ours: the table layer's query component (db::sql::Query) opened on the folder and walked
//   with First/Next, every field read as text: the road of a query data view's pipeline (the
//   query's text translated, its statement prepared and run, its answer held as a read-only
//   table in memory).
// - sqlite3 as its expert runs the same question: the text the layer ran (its translation),
//   prepared once before timing on one sqlite3 connection with the same files attached
//   read-only and the same SQL functions (the layer's LIKE and UPPER), stepped and read with
//   sqlite3_column_text, reset for the next run. Connection set-up is outside both timings:
//   the layer keeps its connection for the next query over the same files, the baseline
//   opens its connection once before timing. Neither side writes, so no journal or
//   transaction setting applies; the mmap and cache settings are SQLite's defaults on both
//   connections.
//
// "BM_PreviewFirstPage": the Preview Data dialog over a query data view of every field of the
// N-row View table sorted by package (the query wizard's preview of a whole table), from
// SetDataView until the grid is painted once. The dialog reads the query's answer in steps:
// its first rows at once, the rest on the next turns of the event loop, after which the
// record count shows ("counted_ms", the median time from SetDataView until then, the count
// checked). Beside it, 15 pairs alternating as above, sqlite3 answering the same text to its
// end on the connection set up as above; the figure is the median of first page / sqlite3's
// whole answer. The grid reads its rows a page at a time.
//
// "BM_PreviewFirstPageFresh/sorted" and ".../unsorted": the same preview in a fresh program
// each time (this program started again for one preview, a stand-in of the wizard's window
// shown and painted first, as the wizard's is at Finish), timed from the query wizard's
// Finish (the statement checked, its fields found) until the grid has painted once, of the
// sorted select and of the same select without ORDER BY, with the time until the count shows
// beside; against the sqlite3 command answering the same select on the table file to its end
// (output to /dev/null; its answer written to a file and compared with ours once before
// timing), 9 interleaved pairs; the median ratio and its highest; the library's whole answer
// on the warm connection beside.

#include "report/data/engine_plugin.h"
#include "report/data/query_data_view.h"
#include "report/data/sql.h"
#include "report/designer/data/data_tab_unit.h"
#include "report/designer/data/preview_data_dialog.h"
#include "report/model/report.h"

#include "platform/db/field.h"
#include "platform/db/sql/query_component.h"
#include "platform/db/sql/sql_functions.h"
#include "platform/db/database.h"
#include "platform/db/table.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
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

/// The tables' folder a fresh program is given (see BM_PreviewFirstPageFresh); empty in the
/// benchmark itself.
QString& givenFolder() {
    static QString given;
    return given;
}

QString path(int n) { return givenFolder().isEmpty() ? folder().filePath(QString::number(n)) : givenFolder(); }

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

/// Our side: the query component opened on the folder and walked with First/Next, every field
/// read as text.
Answer runLocal(int n, const Query& aQuery) {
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
    return a;
}

/// sqlite3's side: the text the layer runs, on one connection set up once with the files
/// attached read-only as the layer attaches them and the layer's SQL functions.
class SqliteSide {
public:
    SqliteSide(int n, const Query& aQuery) {
        db::sql::Query probe;
        probe.SetDatabaseName(path(n));
        probe.SetSQLText(QString::fromUtf8(aQuery.text));
        probe.Open();
        m_text = probe.SqliteText().toUtf8();
        probe.Close();
        sqlite3_open_v2(":memory:", &m_conn, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr);
        db::RegisterSqlExtensions(m_conn);
        db::sql::RegisterLocalSqlFunctions(m_conn);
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
            sqlite3_exec(m_conn, attach.constData(), nullptr, nullptr, nullptr);
        }
        if (sqlite3_prepare_v3(m_conn, m_text.constData(), int(m_text.size()), SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) !=
            SQLITE_OK) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(m_conn));
            std::exit(1);
        }
    }
    ~SqliteSide() {
        sqlite3_finalize(m_stmt);
        sqlite3_close(m_conn);
    }
    /// The text the layer ran (its translation).
    const QByteArray& Text() const { return m_text; }
    SqliteSide(const SqliteSide&) = delete;
    SqliteSide& operator=(const SqliteSide&) = delete;

    /// Steps the statement (prepared once, before timing) to its end.
    /// Every field is read as text; the first `checked` fields (all when -1) go into the
    /// answer compared.
    Answer run(int checked = -1) const {
        Answer a;
        sqlite3_stmt* s = m_stmt;
        const int columns = sqlite3_column_count(s);
        while (sqlite3_step(s) == SQLITE_ROW) {
            ++a.rows;
            for (int c = 0; c < columns; ++c) {
                QString text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)), sqlite3_column_bytes(s, c));
                if (checked < 0 || c < checked) a.add(text);
            }
        }
        sqlite3_reset(s);
        return a;
    }

private:
    sqlite3* m_conn = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    QByteArray m_text;
};

double percentile(std::vector<double> v, double share) {
    std::sort(v.begin(), v.end());
    const std::size_t rank = std::size_t(std::ceil(share * double(v.size())));
    return v[std::min(v.size() - 1, rank > 0 ? rank - 1 : 0)];
}

/// One line of the summary printed after the runs.
struct Summary {
    std::string query;
    double local = 0, sqlite = 0, ratio = 0, p10 = 0, p90 = 0;
};
std::vector<Summary>& summaries() {
    static std::vector<Summary> all;
    return all;
}

constexpr int kPairs = 15;

/// Ours and sqlite3's runs of one query alternate (which goes first alternates too), each pair
/// giving one ratio; both answers are checked against each other at every run.
void BM_LocalAgainstSqlite(benchmark::State& state, const Query& aQuery) {
    const int n = int(state.range(0));
    ensureTables(n);
    const SqliteSide sqlite(n, aQuery);
    check(aQuery.name, runLocal(n, aQuery));  // both warmed once, untimed
    check(aQuery.name, sqlite.run());
    for (auto _ : state) {
        std::vector<double> ours, theirs, ratios;
        for (int i = 0; i < kPairs; ++i) {
            const auto time = [&](auto&& run) {
                QElapsedTimer t;
                t.start();
                const Answer a = run();
                const double ms = double(t.nsecsElapsed()) / 1e6;
                check(aQuery.name, a);
                return ms;
            };
            double mine = 0, theirsMs = 0;
            if (i % 2) {
                theirsMs = time([&] { return sqlite.run(); });
                mine = time([&] { return runLocal(n, aQuery); });
            } else {
                mine = time([&] { return runLocal(n, aQuery); });
                theirsMs = time([&] { return sqlite.run(); });
            }
            ours.push_back(mine);
            theirs.push_back(theirsMs);
            ratios.push_back(mine / theirsMs);
        }
        const Summary line{aQuery.name, percentile(ours, 0.5), percentile(theirs, 0.5), percentile(ratios, 0.5),
                           percentile(ratios, 0.1), percentile(ratios, 0.9)};
        summaries().push_back(line);
        state.SetIterationTime(line.local / 1000.0);
        state.counters["local_ms"] = line.local;
        state.counters["sqlite_ms"] = line.sqlite;
        state.counters["ratio"] = line.ratio;
        state.counters["ratio_p10"] = line.p10;
        state.counters["ratio_p90"] = line.p90;
    }
    state.counters["rows"] = double(n);
}

/// The preview's query: every field of the View table, sorted by package.
const Query kPreview{"Preview",
                     "SELECT Packages.NodeID, Packages.Package, Packages.Maintainer, Packages.Priority, "
                     "Packages.InstalledSizeKiB, Packages.Note, Packages.TimeStamp\n"
                     "FROM \"Packages.db\" Packages\n"
                     "ORDER BY Packages.Package"};

/// The same without an order: the rows as the table holds them.
const Query kPreviewUnsorted{"Unsorted",
                             "SELECT Packages.NodeID, Packages.Package, Packages.Maintainer, Packages.Priority, "
                             "Packages.InstalledSizeKiB, Packages.Note, Packages.TimeStamp\n"
                             "FROM \"Packages.db\" Packages"};

/// A query data view over every field of the Packages table, on the database folder. With
/// `validate`, the statement is checked first as the query wizard's Finish checks it (its
/// fields found), which the timing then includes.
std::unique_ptr<TdaBDEQueryDataView> previewView(TComponent& aOwner, int n, const Query& aQuery = kPreview,
                                                 bool validate = false) {
    auto view = std::make_unique<TdaBDEQueryDataView>(&aOwner);
    TdaSQL* sql = view->SQL();
    sql->SetDatabaseName(path(n));
    sql->SetSQLType(TppSQLType::sqBDELocal);
    sql->SetDatabaseType(TppDatabaseType::dtParadox);
    sql->SetSQLText(QString::fromUtf8(aQuery.text).split(u'\n'));
    sql->SetDescription(QStringLiteral("Packages"));
    sql->SetDataPipelineName(QStringLiteral("plPackages"));
    if (validate && !sql->ValidateSQL()) {
        std::fprintf(stderr, "the statement does not validate\n");
        std::exit(1);
    }
    view->SetDescription(QStringLiteral("Packages"));
    view->CreateDataPipelines();
    view->ApplySQL();
    return view;
}

/// Lets the event loop run until the dialog shows its record count (the rest of the answer
/// read on its turns); answers the milliseconds on `since` then.
double untilCounted(TdaPreviewDataDialog& aDialog, const QElapsedTimer& since) {
    while (aDialog.RecordCount() == -1 && since.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return double(since.nsecsElapsed()) / 1e6;
}

void BM_PreviewFirstPage(benchmark::State& state) {
    const int n = int(state.range(0));
    ensureTables(n);
    const SqliteSide sqlite(n, kPreview);
    check(kPreview.name, sqlite.run());
    std::vector<double> counted;  ///< until the record count was shown
    // Ours: the dialog from SetDataView until its grid has painted once.
    const auto firstPage = [&]() -> double {
        TComponent owner;
        std::unique_ptr<TdaBDEQueryDataView> view = previewView(owner, n);
        TdaPreviewDataDialog dialog;
        QElapsedTimer t;
        t.start();
        dialog.SetDataView(view.get());
        dialog.show();
        dialog.repaint();
        QApplication::processEvents();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        counted.push_back(untilCounted(dialog, t));
        if (dialog.RecordCount() != n) {
            std::fprintf(stderr, "the preview does not count every record (%d of %d)\n", dialog.RecordCount(), n);
            std::exit(1);
        }
        dialog.close();
        view->SetActive(false);
        return ms;
    };
    const auto whole = [&]() -> double {
        QElapsedTimer t;
        t.start();
        const Answer a = sqlite.run();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        check(kPreview.name, a);
        if (a.rows != n) std::exit(1);
        return ms;
    };
    firstPage();  // warmed once, untimed
    for (auto _ : state) {
        std::vector<double> ours, theirs, ratios;
        for (int i = 0; i < kPairs; ++i) {
            double mine = 0, theirsMs = 0;
            if (i % 2) {
                theirsMs = whole();
                mine = firstPage();
            } else {
                mine = firstPage();
                theirsMs = whole();
            }
            ours.push_back(mine);
            theirs.push_back(theirsMs);
            ratios.push_back(mine / theirsMs);
        }
        const Summary line{"Preview", percentile(ours, 0.5), percentile(theirs, 0.5), percentile(ratios, 0.5),
                           percentile(ratios, 0.1), percentile(ratios, 0.9)};
        summaries().push_back(line);
        state.SetIterationTime(line.local / 1000.0);
        state.counters["first_page_ms"] = line.local;
        state.counters["sqlite_whole_ms"] = line.sqlite;
        state.counters["ratio"] = line.ratio;
        state.counters["counted_ms"] = percentile(counted, 0.5);
    }
    state.counters["rows"] = double(n);
}

/// In a fresh program (this one started again with --fresh-preview FOLDER N sorted|unsorted):
/// the query wizard's Finish with "Preview the query" chosen, from checking the statement
/// until the Preview Data dialog's grid has painted once, and until its record count shows.
/// Prints the milliseconds of both; exits 1 when the count is wrong.
int freshPreview(const QString& aFolder, int n, bool sorted) {
    givenFolder() = aFolder;
    {
        // At Finish the wizard's window has been on screen (its lists, labels and buttons
        // painted, the style and fonts loaded): a stand-in of it is shown and painted first.
        QDialog wizard;
        auto* layout = new QVBoxLayout(&wizard);
        auto* fields = new QListWidget(&wizard);
        for (const char* field : {"NodeID", "Package", "Maintainer", "Priority", "InstalledSizeKiB", "Note", "TimeStamp"})
            fields->addItem(QString::fromLatin1(field));
        layout->addWidget(new QLabel(QStringLiteral("Choose the fields:"), &wizard));
        layout->addWidget(fields);
        layout->addWidget(new QLineEdit(QStringLiteral("Packages"), &wizard));
        layout->addWidget(new QPushButton(QStringLiteral("Finish"), &wizard));
        wizard.resize(490, 362);
        wizard.show();
        wizard.repaint();
        QApplication::processEvents();
    }
    QElapsedTimer t;
    t.start();
    TComponent owner;
    std::unique_ptr<TdaBDEQueryDataView> view = previewView(owner, n, sorted ? kPreview : kPreviewUnsorted, true);
    auto dialog = std::make_unique<TdaPreviewDataDialog>();
    dialog->SetDataView(view.get());
    dialog->show();
    dialog->repaint();
    QApplication::processEvents();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    const double countMs = untilCounted(*dialog, t);
    if (dialog->RecordCount() != n) {
        std::fprintf(stderr, "the preview does not count every record (%d of %d)\n", dialog->RecordCount(), n);
        return 1;
    }
    dialog.reset();  // its grid follows the cursor, which the walk below moves
    // After the timing: the answer the preview shows, every field as text but the last (the
    // time stamp, which the two sides write differently), for the check.
    db::sql::Query* query = view->Query();
    Answer a;
    for (query->First(); !query->Eof(); query->Next()) {
        ++a.rows;
        for (int c = 0; c + 1 < query->FieldCount(); ++c) a.add(query->Fields(c)->AsString());
    }
    std::printf("%.3f %lld %lld %llu %.3f\n", ms, a.rows, a.length, static_cast<unsigned long long>(a.sum), countMs);
    return 0;
}

/// The sqlite3 command as a user runs it on the table file: the text the layer ran (its
/// translation, the file's own table named in place of the attached one), every row written
/// to `out`, one field per unit separator and one row per record separator. The program's
/// start and its connection count; false when it fails.
bool sqliteCommand(const SqliteSide& aSide, int n, const QString& out) {
    QString text = QString::fromUtf8(aSide.Text());
    text.replace(QStringLiteral("\"t1\"."), QString());
    QProcess shell;
    shell.setStandardOutputFile(out);
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), QStringLiteral("-separator"), QStringLiteral("\x1f"),
                                            QStringLiteral("-newline"), QStringLiteral("\x1e"),
                                            QDir(path(n)).filePath(QStringLiteral("Packages.db")), text});
    return shell.waitForFinished(-1) && shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0;
}

/// The answer in the command's output, every field but the last (as the preview's check).
Answer commandAnswer(const QString& file) {
    QFile f(file);
    Answer a;
    if (!f.open(QIODevice::ReadOnly)) return a;
    for (const QByteArray& row : f.readAll().split('\x1e')) {
        if (row.isEmpty()) continue;
        ++a.rows;
        const QList<QByteArray> fields = row.split('\x1f');
        for (qsizetype c = 0; c + 1 < fields.size(); ++c) a.add(QString::fromUtf8(fields[c]));
    }
    return a;
}

/// "BM_PreviewFirstPageFresh/<sorted or unsorted>": ours in a fresh program each time (the
/// child above) against the sqlite3 command answering the same select to its end (its output
/// to /dev/null while timed; written to a file and compared with ours once before), 9
/// interleaved pairs, which goes first alternating; the median ratio with its highest. The
/// sqlite3 library's whole answer on the warm connection set up as above is shown beside.
void BM_PreviewFirstPageFresh(benchmark::State& state, bool sorted) {
    const int n = int(state.range(0));
    ensureTables(n);
    const Query& query = sorted ? kPreview : kPreviewUnsorted;
    const SqliteSide sqlite(n, query);
    const char* const key = sorted ? "Fresh sorted" : "Fresh unsorted";
    const QString answerFile = QDir(path(n)).filePath(QStringLiteral("sqlite3-answer.txt"));
    if (!sqliteCommand(sqlite, n, answerFile)) return state.SkipWithError("the sqlite3 command failed");
    check(key, commandAnswer(answerFile));
    std::vector<double> countedMs;  ///< until the record count was shown
    const auto fresh = [&]() -> double {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--fresh-preview"), path(n), QString::number(n),
                     sorted ? QStringLiteral("sorted") : QStringLiteral("unsorted")});
        if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            std::fprintf(stderr, "the fresh preview failed: %s\n", child.readAllStandardError().constData());
            std::exit(1);
        }
        const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
        if (words.size() != 5) std::exit(1);
        countedMs.push_back(words[4].toDouble());
        Answer a;
        a.rows = words[1].toLongLong();
        a.length = words[2].toLongLong();
        a.sum = words[3].toULongLong();
        check(key, a);  // what the preview holds is sqlite3's answer
        return words[0].toDouble();
    };
    const auto command = [&]() -> double {
        QElapsedTimer t;
        t.start();
        if (!sqliteCommand(sqlite, n, QStringLiteral("/dev/null"))) std::exit(1);
        return double(t.nsecsElapsed()) / 1e6;
    };
    const auto library = [&]() -> double {
        QElapsedTimer t;
        t.start();
        const Answer a = sqlite.run();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (a.rows != n) std::exit(1);
        return ms;
    };
    constexpr int kFreshPairs = 9;
    for (auto _ : state) {
        std::vector<double> ours, theirs, ratios, libraryMs;
        for (int i = 0; i < kFreshPairs; ++i) {
            double mine = 0, theirsMs = 0;
            if (i % 2) {
                theirsMs = command();
                mine = fresh();
            } else {
                mine = fresh();
                theirsMs = command();
            }
            libraryMs.push_back(library());
            ours.push_back(mine);
            theirs.push_back(theirsMs);
            ratios.push_back(mine / theirsMs);
        }
        const Summary line{sorted ? "Fresh sorted" : "Fresh unsorted", percentile(ours, 0.5), percentile(theirs, 0.5),
                           percentile(ratios, 0.5), percentile(ratios, 0.1), percentile(ratios, 0.9)};
        summaries().push_back(line);
        state.SetIterationTime(line.local / 1000.0);
        state.counters["first_page_ms"] = line.local;
        state.counters["sqlite3_command_ms"] = line.sqlite;
        state.counters["sqlite3_library_ms"] = percentile(libraryMs, 0.5);
        state.counters["ratio"] = line.ratio;
        state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
        state.counters["counted_ms"] = percentile(countedMs, 0.5);
    }
    state.counters["rows"] = double(n);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    report::data::RegisterDataTab();
    if (argc == 5 && QByteArray(argv[1]) == "--fresh-preview")
        return freshPreview(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(), QByteArray(argv[4]) == "sorted");
    for (const Query& q : kQueries) {
        benchmark::RegisterBenchmark((std::string("BM_") + q.name + "_LocalAgainstSqlite").c_str(),
                                     [&q](benchmark::State& s) { BM_LocalAgainstSqlite(s, q); })
            ->Arg(100000)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_PreviewFirstPage", BM_PreviewFirstPage)
        ->Arg(100000)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    for (const bool sorted : {true, false})
        benchmark::RegisterBenchmark(sorted ? "BM_PreviewFirstPageFresh/sorted" : "BM_PreviewFirstPageFresh/unsorted",
                                     [sorted](benchmark::State& s) { BM_PreviewFirstPageFresh(s, sorted); })
            ->Arg(100000)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!summaries().empty()) {
        std::printf("\nLocal SQL / sqlite3 %s (same files and text, read-only attach, the layer's SQL functions, connection "
                    "set up outside both timings, statement prepared once outside the timing on sqlite3's side, at every open on ours, SQLite's default mmap and cache; %d "
                    "interleaved pairs; target at most 1.5):\n",
                    sqlite3_libversion(), kPairs);
        for (const Summary& l : summaries())
            std::printf("  %-8s %9.3f ms / %9.3f ms = %5.2f (p10-p90 %.2f-%.2f)\n", l.query.c_str(), l.local, l.sqlite,
                        l.ratio, l.p10, l.p90);
    }
    return 0;
}

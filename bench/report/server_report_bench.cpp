// A 100,000-record list report whose data comes from a PostgreSQL server, beside the two
// costs it is made of: psql copying the same query's rows out, and the same report over a
// local table.
//
// The server: a cluster of the benchmark's own (initdb in a temporary folder, started on a
// free port of the loopback address, fsync off, password log-in), holding a table "packages"
// of 100,000 rows of five VARCHAR(40) fields (package names and descriptions from the Debian
// catalogue on this machine, as the text export benchmark uses) and an integer key. The local
// side: the same rows in a table file made through the table layer. Made once, untimed.
//
// - BM_ServerReport_Postgres: the report through the server alias: the query component runs
//   "SELECT field0, ..., field4 FROM packages ORDER BY recno" on the server (its connection
//   and log-in made before timing, as in a run of the program after the first report), then
//   the list report (page header, five data texts a record, page footer) prints every page to
//   the delimited text device.
// - BM_ServerReport_Local: the same query text and report over the local table file.
// - BM_ServerReport_PsqlCopy: `psql -c "\copy (the same SELECT) to /dev/null"`, a child
//   process a run, its start and log-in included, as a user runs it.
//
// The two reports' files are compared once (same records, same fields). The program ends
// with postgres / (psql copy + local) (target <= 1.5).

#include "bench/common/list_report.h"

#include "platform/db/data_source.h"
#include "platform/db/session.h"
#include "platform/db/sql/query_component.h"
#include "platform/db/table.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "report/model/db_pipeline.h"
#include "report/model/report.h"
#include "report/model/report_classes.h"
#include "report/output/producer.h"
#include "report/output/report_page_source.h"
#include "report/page/units.h"
#include "testsupport/server_fixtures.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <map>

namespace {

constexpr int kRows = 100000;
constexpr int kFields = 5;
const char* const kSelect = "SELECT field0, field1, field2, field3, field4 FROM packages ORDER BY recno";
const QString kAlias = QStringLiteral("Catalogue on PostgreSQL");

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

testsupport::PgCluster& cluster() {
    static testsupport::PgCluster pg;
    return pg;
}

/// Both sides' data, made once; empty when ready, else why not.
QString prepare() {
    static const QString why = []() -> QString {
        const QStringList words = benchreport::CatalogueWords();
        auto word = [&](int row, int field) { return words.at((row * 5 + field * 7919) % words.size()); };
        // The local table.
        db::TableDef def;
        def.Fields = {{"recno", db::FieldType::ftInteger, 0, true}};
        for (int i = 0; i < kFields; ++i)
            def.Fields.push_back({QStringLiteral("field%1").arg(i), db::FieldType::ftString, 40, false});
        def.Indexes = {{"", "recno", db::IndexOption::ixPrimary}};
        db::CreateTableFile(folder().path(), QStringLiteral("packages.db"), def);
        {
            db::Database database;
            database.SetDatabaseName(folder().path());
            database.Open();
            db::Table t;
            t.SetDatabaseName(folder().path());
            t.SetTableName(QStringLiteral("packages.db"));
            t.Open();
            database.StartTransaction();
            for (int i = 0; i < kRows; ++i) {
                t.Append();
                t.Fields(0)->SetAsInteger(i + 1);
                for (int f = 0; f < kFields; ++f) t.Fields(f + 1)->SetAsString(word(i, f));
                t.Post();
            }
            database.Commit();
        }
        // The server's table, loaded with COPY.
        if (const QString started = cluster().Start(); !started.isEmpty()) return started;
        if (!cluster().Psql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE catalogue ENCODING 'UTF8' TEMPLATE template0;")))
            return QStringLiteral("cannot make the database");
        QString load = QStringLiteral("CREATE TABLE packages (recno INTEGER PRIMARY KEY, field0 VARCHAR(40), field1 VARCHAR(40), "
                                      "field2 VARCHAR(40), field3 VARCHAR(40), field4 VARCHAR(40));\nCOPY packages FROM STDIN;\n");
        auto escaped = [](QString v) {
            return v.replace(u'\\', QStringLiteral("\\\\")).replace(u'\t', QStringLiteral("\\t")).replace(u'\n', QStringLiteral("\\n"));
        };
        for (int i = 0; i < kRows; ++i) {
            load += QString::number(i + 1);
            for (int f = 0; f < kFields; ++f) load += u'\t' + escaped(word(i, f).left(40));
            load += u'\n';
        }
        load += QStringLiteral("\\.\nANALYZE packages;\n");
        QString out;
        if (!cluster().Psql(QStringLiteral("catalogue"), load, &out)) return QStringLiteral("cannot load the table: ") + out;
        db::Sessions::DefaultSession()->AddServerAlias(cluster().Alias(kAlias, QStringLiteral("catalogue")));
        db::SetPasswordPrompt([](const db::ServerAlias&) { return std::optional<QString>(testsupport::PgCluster::Password()); });
        return {};
    }();
    return why;
}

/// The list report over the query on `database`, exported to `file`.
void exportReport(const QString& database, const QString& file) {
    db::sql::Query query;
    query.SetDatabaseName(database);
    query.SetSQLText(QString::fromLatin1(kSelect));
    db::DataSource source;
    source.SetDataSet(&query);
    TComponent form;
    auto* pipeline = new TppDBPipeline(&form);
    pipeline->SetName(QStringLiteral("plPackages"));
    pipeline->SetDataSource(&source);
    TppReport* r = benchreport::BuildListReport(form, pipeline, true);
    benchreport::ExportToTextFile(r, file);
    delete r;
}

bool sameReports(QString& why) {
    static QString reason;
    static const bool same = [] {
        const QString a = QDir(folder().path()).filePath(QStringLiteral("check-server.csv"));
        const QString b = QDir(folder().path()).filePath(QStringLiteral("check-local.csv"));
        exportReport(kAlias, a);
        exportReport(folder().path(), b);
        QFile fa(a), fb(b);
        if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly)) {
            reason = QStringLiteral("an export is missing");
            return false;
        }
        const QByteArray x = fa.readAll(), y = fb.readAll();
        if (x != y || x.count('\n') < kRows - 1) {
            reason = QStringLiteral("the reports differ (%1 and %2 bytes)").arg(x.size()).arg(y.size());
            return false;
        }
        return true;
    }();
    why = reason;
    return same;
}

std::map<std::string, double>& medians() {
    static std::map<std::string, double> m;
    return m;
}

void record(benchmark::State& state, const char* name, std::vector<double>& ms) {
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) medians()[name] = ms[ms.size() / 2];
    state.counters["median_ms"] = medians()[name];
}

void BM_ServerReport_Postgres(benchmark::State& state) {
    if (const QString why = prepare(); !why.isEmpty()) return state.SkipWithError(why.toStdString().c_str());
    QString why;
    if (!sameReports(why)) return state.SkipWithError(why.toStdString().c_str());
    const QString file = QDir(folder().path()).filePath(QStringLiteral("server.csv"));
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        exportReport(kAlias, file);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    record(state, "postgres", ms);
}

void BM_ServerReport_Local(benchmark::State& state) {
    if (const QString why = prepare(); !why.isEmpty()) return state.SkipWithError(why.toStdString().c_str());
    const QString file = QDir(folder().path()).filePath(QStringLiteral("local.csv"));
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        exportReport(folder().path(), file);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    record(state, "local", ms);
}

void BM_ServerReport_PsqlCopy(benchmark::State& state) {
    if (const QString why = prepare(); !why.isEmpty()) return state.SkipWithError(why.toStdString().c_str());
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!cluster().Psql(QStringLiteral("catalogue"), QStringLiteral("\\copy (%1) to '/dev/null'\n").arg(QLatin1String(kSelect))))
            return state.SkipWithError("psql failed");
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    record(state, "psql", ms);
}

BENCHMARK(BM_ServerReport_Postgres)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ServerReport_Local)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ServerReport_PsqlCopy)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    report::SetScreenPixelsPerInch(96);
    report::RegisterReportClasses();
    report::RegisterPipelineClasses();
    report::InitializeOutputUnit();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto& m = medians();
    if (m.count("postgres") && m.count("local") && m.count("psql"))
        std::printf("\nreport from PostgreSQL / (psql \\copy + same report over the local table), medians: "
                    "%.0f ms / (%.0f ms + %.0f ms) = %.2f (target <= 1.5)\n",
                    m.at("postgres"), m.at("psql"), m.at("local"), m.at("postgres") / (m.at("psql") + m.at("local")));
    db::SetPasswordPrompt({});
    return 0;
}

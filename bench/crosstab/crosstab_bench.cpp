// The cross-tab calculation against SQLite computing the same figures on the same table file.
//
// The Sales table (tests/sales_table.h) has R rows (1,000 or 100,000) over the years 1999 to
// 2002, three regions (West, east/East, empty) and N products named after packages of the
// Debian catalogue extract kept in data/sample/packages.txt (numbered names fill up when it has
// fewer). Columns are Year and Quarter, rows Region and Product, values Sum of Amount and
// Average Qty: every cell, the year subtotals, the region subtotals and the grand totals (eight
// total levels; the cells where a year subtotal meets a region subtotal stay empty, so neither
// side computes them).
//
// - ours: TppCrossTabEngine::Calculate over a dataset pipeline on a db::Table cursor (the
//   whole calculation: traversal, groups, layout, captions).
// - SQLite, as its expert answers the question: ONE statement, prepared once outside the
//   timing, grouping by the finest level (UPPER(Region), Product, Year, Quarter; regions folded
//   as the cross-tab folds a to z) with SUM(Amount), SUM(Qty) and COUNT(Qty) and ordered by
//   the same keys; the program rolls the seven coarser levels up from its rows (runs of equal
//   keys for region/product/year, small maps for the year and quarter totals) and keeps every
//   figure with its keys. One read transaction, the table layer's 256 MB memory-mapped reads,
//   rollback journal as the layer.
//
// Both answer the same: before timing, every figure of the matrix is compared with the
// figures SQLite's side keeps (the program stops on a difference).
//
// The traversal floor: the pipeline walked from its first record to its end with the six
// fields of each record read through it (GetFieldValue), nothing grouped or added: what any
// cross-tab over this pipeline does at least. `floor_ratio` sets it beside SQLite's side,
// `ours_to_floor` ours beside it; warm, in the same interleaved runs.
//
// Timing: ours and SQLite's runs alternate in one process (which goes first alternates too).
// Warm: both with the file in the page cache and their connections open. Cold: before each
// run the table file's pages are dropped from the operating system's cache
// (posix_fadvise DONTNEED) and each side opens its connection anew (the statement is prepared
// before the pages are dropped). Each figure is the median of the per-pair ratios ours/SQLite
// with the 10th and 90th percentile of those ratios as its spread.

#include "report/crosstab/crosstab.h"
#include "report/crosstab/crosstab_classes.h"
#include "report/crosstab/crosstab_engine.h"
#include "report/crosstab/tests/sales_table.h"

#include "report/model/db_pipeline.h"
#include "report/model/report_classes.h"
#include "report/page/units.h"

#include "platform/db/data_source.h"
#include "platform/db/table.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kWarmPairs = 15;
constexpr int kColdPairs = 7;

/// Package names of the Debian catalogue, distinct, in catalogue order.
QStringList productNames(int count) {
    QStringList out;
    QSet<QString> seen;
    QFile f(QStringLiteral(DOSSARA_SOURCE_DIR "/data/sample/packages.txt"));
    if (f.open(QIODevice::ReadOnly)) {
        while (!f.atEnd() && out.size() < count) {
            const QByteArray line = f.readLine();
            if (!line.startsWith("Package: ")) continue;
            const QString name = QString::fromUtf8(line.mid(9)).trimmed();
            if (!seen.contains(name)) {
                seen.insert(name);
                out << name;
            }
        }
    }
    for (int i = 0; out.size() < count; ++i) out << QStringLiteral("package-%1").arg(i);
    return out;
}

/// Drops the file's pages from the operating system's page cache.
void evict(const QString& file) {
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

/// The table and a cross-tab over it, made once per row and product count.
struct Fixture {
    Fixture(int rows, int products) : sales(rows, productNames(products)) {
        table.SetDatabaseName(sales.folder());
        table.SetTableName(QStringLiteral("Sales.DB"));
        table.Open();
        source.SetDataSet(&table);
        pipeline = new TppDBPipeline(&form);
        pipeline->SetName(QStringLiteral("plSales"));
        pipeline->SetDataSource(&source);
        crossTab = new TppCrossTab(&form);
        const auto add = [this](TppDimension* d, const char* field) {
            d->SetFieldName(QString::fromLatin1(field));
            d->SetFieldAlias(QString::fromLatin1(field));
            d->SetParent(crossTab);
            return d;
        };
        crossTab->SetDataPipeline(pipeline);
        add(new TppColumnDef(crossTab), "Year");
        add(new TppColumnDef(crossTab), "Quarter");
        add(new TppRowDef(crossTab), "Region");
        add(new TppRowDef(crossTab), "Product");
        static_cast<TppValueDef*>(add(new TppValueDef(crossTab), "Amount"))->SetCalcType(TppDBCalcType::dcSum);
        static_cast<TppValueDef*>(add(new TppValueDef(crossTab), "Qty"))->SetCalcType(TppDBCalcType::dcAverage);
    }
    ~Fixture() { delete crossTab; delete pipeline; }

    crosstabtest::SalesTable sales;
    db::Table table;
    db::DataSource source;
    TComponent form;
    TppDBPipeline* pipeline = nullptr;
    TppCrossTab* crossTab = nullptr;
};

Fixture& fixture(int rows, int products) {
    static std::map<std::pair<int, int>, std::unique_ptr<Fixture>> fixtures;
    auto& f = fixtures[{rows, products}];
    if (!f) f = std::make_unique<Fixture>(rows, products);
    return *f;
}

const char kQuery[] =
    "SELECT UPPER(Region) AS R, Product, Year, Quarter, SUM(Amount), SUM(Qty), COUNT(Qty) FROM \"Sales.DB\" "
    "WHERE Region IS NOT NULL GROUP BY R, Product, Year, Quarter ORDER BY R, Product, Year, Quarter";

/// Sums of one group: Sum of Amount, and Average Qty as its sum and count.
struct Sums {
    double amount = 0, qty = 0;
    qint64 count = 0;
    void add(const Sums& o) {
        amount += o.amount;
        qty += o.qty;
        count += o.count;
    }
    /// Qty is an integer field, so its average is an integer cell: the mean rounded to the
    /// nearest whole number, a half to the even one (nearbyint in the default rounding mode).
    double average() const { return count ? std::nearbyint(qty / double(count)) : 0; }
};

/// One figure pair of a total level with its keys (empty where the level has none).
struct Figure {
    int level;  ///< 0 (R,P,Y,Q) .. 8 (grand total), in the order of kLevelKeys; never 4 (R,Y)
    QByteArray region, product;
    qint64 year = 0, quarter = 0;
    Sums sums;
};

const char* const kLevelKeys[9] = {"RPYQ", "RPY", "RP", "RYQ", "RY", "R", "YQ", "Y", ""};

/// SQLite's side: the statement prepared once; run() answers every figure of the eight levels.
struct SqlSide {
    explicit SqlSide(const QString& file) {
        sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_exec(db, "PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr);
        if (sqlite3_prepare_v3(db, kQuery, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
            std::exit(1);
        }
    }
    ~SqlSide() {
        sqlite3_finalize(st);
        sqlite3_close(db);
    }

    void run(std::vector<Figure>& out) {
        out.clear();
        using YQ = std::pair<qint64, qint64>;
        std::map<YQ, Sums> regionYQ, allYQ;
        Sums rpy, rp, r, grand;
        Figure cur{0, {}, {}, 0, 0, {}};
        bool any = false;
        auto flushRPY = [&] { out.push_back({1, cur.region, cur.product, cur.year, 0, rpy}); rpy = {}; };
        auto flushRP = [&] { out.push_back({2, cur.region, cur.product, 0, 0, rp}); rp = {}; };
        auto flushR = [&] {
            out.push_back({5, cur.region, {}, 0, 0, r});
            r = {};
            for (const auto& [yq, s] : regionYQ) out.push_back({3, cur.region, {}, yq.first, yq.second, s});
            regionYQ.clear();
        };
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const char* region = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            const int regionBytes = sqlite3_column_bytes(st, 0);
            const char* product = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            const int productBytes = sqlite3_column_bytes(st, 1);
            const qint64 year = sqlite3_column_int64(st, 2), quarter = sqlite3_column_int64(st, 3);
            const Sums s{sqlite3_column_double(st, 4), sqlite3_column_double(st, 5), sqlite3_column_int64(st, 6)};
            const bool sameRegion = any && cur.region == QByteArrayView(region, regionBytes);
            const bool sameProduct = sameRegion && cur.product == QByteArrayView(product, productBytes);
            if (any && !(sameProduct && cur.year == year)) flushRPY();
            if (any && !sameProduct) flushRP();
            if (any && !sameRegion) flushR();
            if (!sameRegion) cur.region = QByteArray(region, regionBytes);
            if (!sameProduct) cur.product = QByteArray(product, productBytes);
            cur.year = year;
            any = true;
            out.push_back({0, cur.region, cur.product, year, quarter, s});
            rpy.add(s);
            rp.add(s);
            r.add(s);
            regionYQ[{year, quarter}].add(s);
            allYQ[{year, quarter}].add(s);
            grand.add(s);
        }
        sqlite3_reset(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        if (any) {
            flushRPY();
            flushRP();
            flushR();
        }
        Sums year;
        qint64 lastYear = -1;
        for (const auto& [yq, s] : allYQ) {
            if (yq.first != lastYear && lastYear >= 0) out.push_back({7, {}, {}, lastYear, 0, year}), year = {};
            out.push_back({6, {}, {}, yq.first, yq.second, s});
            year.add(s);
            lastYear = yq.first;
        }
        if (lastYear >= 0) out.push_back({7, {}, {}, lastYear, 0, year});
        out.push_back({8, {}, {}, 0, 0, grand});
    }

    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
};

/// Every figure of the matrix against SQLite's figures; stops the program on a difference.
void checkSameAnswers(Fixture& f) {
    f.crossTab->Engine()->Calculate();
    const TppMatrix& m = *f.crossTab->Matrix();
    std::map<QString, Sums> expected;
    std::vector<Figure> figures;
    SqlSide sql(f.sales.file());
    sql.run(figures);
    for (const Figure& g : figures) {
        QStringList key;
        for (const char* k = kLevelKeys[g.level]; *k; ++k) {
            switch (*k) {
            case 'R': key << QStringLiteral("R=") + QString::fromUtf8(g.region); break;
            case 'P': key << QStringLiteral("P=") + QString::fromUtf8(g.product); break;
            case 'Y': key << QStringLiteral("Y=%1").arg(g.year); break;
            case 'Q': key << QStringLiteral("Q=%1").arg(g.quarter); break;
            }
        }
        if (!expected.emplace(key.join(u'|'), g.sums).second) {
            std::fprintf(stderr, "SQLite's side kept %s twice\n", qPrintable(key.join(u'|')));
            std::exit(1);
        }
    }
    size_t found = 0;
    for (int c = m.HeaderColumnCount; c < m.ColumnCount(); ++c) {
        const int level = m.IsTotalColumn(c) ? m.Level(c, 2) : 2;
        for (int r = m.HeaderRowCount; r < m.RowCount(); ++r) {
            if (m.IsEmpty(c, r)) continue;
            QStringList key;
            int v = 0;
            if (m.IsTotalRow(r)) {
                v = m.ValueIndex(2, r);
                if (m.Level(0, r) == 0) key << QStringLiteral("R=") + m.Value(0, r).toString().toUpper();
            } else {
                key << QStringLiteral("R=") + m.Value(0, r).toString().toUpper() << QStringLiteral("P=") + m.Value(1, r).toString();
                v = m.Value(2, r).toString() == f.crossTab->ValueDefs(0)->GetName() ? 0 : 1;
            }
            if (level != -1) key << QStringLiteral("Y=") + m.Value(c, 1).toString();
            if (level == 2) key << QStringLiteral("Q=") + m.Value(c, 2).toString();
            auto it = expected.find(key.join(u'|'));
            const double got = double(crosstab::ToFloat(m.Value(c, r)));
            const double want = it == expected.end() ? std::nan("") : (v == 0 ? it->second.amount : it->second.average());
            if (it == expected.end() || std::fabs(got - want) > 1e-6 * std::max(1.0, std::fabs(want))) {
                std::fprintf(stderr, "different answers at %s: %f against %f\n", qPrintable(key.join(u'|')), got, want);
                std::exit(1);
            }
            ++found;
        }
    }
    // Every group SQLite's side keeps appears in the matrix once per value definition.
    if (found != 2 * expected.size()) {
        std::fprintf(stderr, "the matrix holds %zu figures, SQLite's side %zu groups\n", found, expected.size());
        std::exit(1);
    }
}

double percentile(std::vector<double> v, double share) {
    std::sort(v.begin(), v.end());
    const std::size_t rank = std::size_t(std::ceil(share * double(v.size())));
    return v[std::min(v.size() - 1, rank > 0 ? rank - 1 : 0)];
}

double timeMs(const std::function<void()>& run) {
    QElapsedTimer t;
    t.start();
    run();
    return double(t.nsecsElapsed()) / 1e6;
}

/// The traversal floor: every record of the pipeline with its six fields read.
double traverseFloor(Fixture& f) {
    static const QString fields[] = {QStringLiteral("Year"), QStringLiteral("Quarter"), QStringLiteral("Region"),
                                     QStringLiteral("Product"), QStringLiteral("Amount"), QStringLiteral("Qty")};
    TppDataPipeline* p = f.pipeline;
    double sink = 0;
    qint64 records = 0;
    for (p->First(); !p->GetEOF(); p->Next()) {
        for (const QString& name : fields) {
            const QVariant v = p->GetFieldValue(name);
            sink += v.isNull() ? 0 : 1;
        }
        ++records;
    }
    benchmark::DoNotOptimize(sink);
    return double(records);
}

/// Counters of one temperature: both medians, the median ratio and its 10th/90th percentiles.
void setCounters(benchmark::State& state, const char* name, const std::vector<double>& ours,
                 const std::vector<double>& theirs) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < ours.size(); ++i) ratios.push_back(ours[i] / theirs[i]);
    const std::string n(name);
    state.counters[n + "_ours_ms"] = percentile(ours, 0.5);
    state.counters[n + "_sqlite_ms"] = percentile(theirs, 0.5);
    state.counters[n + "_ratio"] = percentile(ratios, 0.5);
    state.counters[n + "_ratio_p10"] = percentile(ratios, 0.1);
    state.counters[n + "_ratio_p90"] = percentile(ratios, 0.9);
}

void BM_CrossTabAgainstOneGroupBy(benchmark::State& state) {
    const int rows = int(state.range(0)), products = int(state.range(1));
    Fixture& f = fixture(rows, products);
    checkSameAnswers(f);
    const QString file = f.sales.file();
    std::vector<Figure> figures;
    for (auto _ : state) {
        std::vector<double> ours, theirs, oursCold, theirsCold, floor;
        {
            SqlSide sql(file);
            sql.run(figures);                    // both warmed once, untimed
            f.crossTab->Engine()->Calculate();
            for (int i = 0; i < kWarmPairs; ++i) {
                auto mine = [&] { ours.push_back(timeMs([&] { f.crossTab->Engine()->Calculate(); })); };
                auto sqlite = [&] { theirs.push_back(timeMs([&] { sql.run(figures); })); };
                if (i % 2) { sqlite(); mine(); } else { mine(); sqlite(); }
                floor.push_back(timeMs([&] {
                    if (traverseFloor(f) != rows) std::exit(1);
                }));
                benchmark::DoNotOptimize(f.crossTab->Matrix());
                benchmark::DoNotOptimize(figures.data());
            }
        }
        for (int i = 0; i < kColdPairs; ++i) {
            auto mine = [&] {
                f.table.Close();
                f.table.Open();
                evict(file);
                oursCold.push_back(timeMs([&] { f.crossTab->Engine()->Calculate(); }));
            };
            auto sqlite = [&] {
                SqlSide sql(file);
                evict(file);
                theirsCold.push_back(timeMs([&] { sql.run(figures); }));
            };
            if (i % 2) { sqlite(); mine(); } else { mine(); sqlite(); }
        }
        state.SetIterationTime(percentile(ours, 0.5) / 1000.0);
        setCounters(state, "warm", ours, theirs);
        setCounters(state, "cold", oursCold, theirsCold);
        state.counters["figures"] = double(figures.size());
        state.counters["floor_ms"] = percentile(floor, 0.5);
        state.counters["floor_ratio"] = percentile(floor, 0.5) / percentile(theirs, 0.5);
        state.counters["ours_to_floor"] = percentile(ours, 0.5) / percentile(floor, 0.5);
    }
    state.SetLabel(QStringLiteral("%1 rows, %2 products; SQLite %3: one GROUP BY + roll-up in C++, prepared once, "
                                  "one read transaction, mmap 256 MB")
                       .arg(rows).arg(products).arg(QString::fromLatin1(sqlite3_libversion()))
                       .toStdString());
}

}  // namespace

BENCHMARK(BM_CrossTabAgainstOneGroupBy)
    ->Args({1000, 10})
    ->Args({100000, 10})
    ->Args({100000, 1000})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    report::SetScreenPixelsPerInch(96);
    report::RegisterReportClasses();
    report::RegisterCrossTabClasses();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

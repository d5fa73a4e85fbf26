// Table layer against the SQLite C API on the same file, 100,000 rows shaped like a View
// table (integer key, four alpha fields, a memo). Each case runs as "<case>_Layer" and
// "<case>_Sqlite"; the program ends with the ratio layer / sqlite of every case.
//
// The raw connection has the layer's settings: memory-mapped reads of up to 256 MB
// (PRAGMA mmap_size, as the layer sets on every table file), rollback journal, default
// synchronous. Raw read loops run inside one read transaction, as a skilled user writes
// them; the layer's seeks are measured both as a plain loop of FindKey calls and inside a
// db::ReadSnapshot (the layer's read transaction).

#include "bench/common/ratio_reporter.h"
#include "platform/db/database.h"
#include "platform/db/read_snapshot.h"
#include "platform/db/table.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <set>
#include <memory>
#include <string>

namespace {

// Shared by the fill, the row-count checks, the name permutation and the seek keys, so the keys
// are always 1000 to 1000 + kRows - 1. Above about 271,000 the int product i * 7919 in nameOf
// would overflow.
constexpr int kRows = 100000;

// The field order is a contract: appendLayer and walkLayer address fields by position 0 to 5, and
// appendRaw inserts six values without a column list. A change here has to be repeated in those
// places and in the SELECT lists.
db::TableDef viewDef() {
    db::TableDef def;
    def.Fields = {{"NodeID", db::FieldType::ftInteger, 0, true},
                  {"Name", db::FieldType::ftString, 40, false},
                  {"City", db::FieldType::ftString, 30, false},
                  {"Code", db::FieldType::ftString, 10, false},
                  {"Remark", db::FieldType::ftString, 80, false},
                  {"Note", db::FieldType::ftMemo, 0, false}};
    def.Indexes = {{"", "NodeID", db::IndexOption::ixPrimary}, {"ByName", "Name", {}}};
    return def;
}

// 7919 shares no factor with kRows, so the remainders are a permutation and every row gets its own
// name: row 1 gives "Name 007919", row 13 gives "Name 002947" (102947 % 100000). Rows go in by
// key, so a walk by name jumps about the table. Padding to six digits makes text order equal
// number order.
QString nameOf(int i) { return QStringLiteral("Name %1").arg((i * 7919) % kRows, 6, 10, QLatin1Char('0')); }
// Unlike names, cities and codes repeat: row 977 is "City 0" again, and codes start over at row
// 10007.
QString cityOf(int i) { return QStringLiteral("City %1").arg(i % 977); }
QString codeOf(int i) { return QStringLiteral("C%1").arg(i % 10007); }
QString remarkOf(int i) { return QStringLiteral("Remark for row %1, some words of text").arg(i); }
QString noteOf(int i) { return QStringLiteral("A note of a few lines\r\nfor record %1\r\nend\r\n").arg(i); }

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

void createEmpty(const QString& name) {
    // Append.db is still there from the previous iteration, with the same keys; the remove gives
    // each fill an empty table. If there is no such file yet, the remove just returns false.
    QFile::remove(QDir(folder().path()).filePath(name));
    db::CreateTableFile(folder().path(), name, viewDef());
}

void appendLayer(const QString& name) {
    db::Database database;
    database.SetDatabaseName(folder().path());
    database.Open();
    db::Table t;
    t.SetDatabaseName(folder().path());
    t.SetTableName(name);
    t.Open();
    // The field pointers are fetched once, so the loop's cost per row has no lookups in it. They
    // belong to the open table and are used only while it lives.
    db::Field* f[6];
    for (int i = 0; i < 6; ++i) f[i] = t.Fields(i);
    // One transaction spans all the rows, the counterpart of BEGIN IMMEDIATE in appendRaw; a
    // commit per row on either side would swamp what the pair compares.
    database.StartTransaction();
    for (int i = 0; i < kRows; ++i) {
        t.Append();
        f[0]->SetAsInteger(i + 1000);
        f[1]->SetAsString(nameOf(i));
        f[2]->SetAsString(cityOf(i));
        f[3]->SetAsString(codeOf(i));
        f[4]->SetAsString(remarkOf(i));
        f[5]->SetAsString(noteOf(i));
        t.Post();
    }
    database.Commit();
}

// Opens without SQLITE_OPEN_CREATE, so createEmpty must have made the file first. The caller owns
// the connection and closes it after finalizing its statements, since sqlite3_close refuses while
// one is left.
sqlite3* openRaw(const QString& name) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QDir(folder().path()).filePath(name).toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr);  // as the table layer
    return db;
}

void appendRaw(const QString& name) {
    sqlite3* db = openRaw(name);
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    // The SQL table inside the file bears the file's own name, extension included; the dot is why
    // it has to be quoted.
    const QByteArray sql = QStringLiteral("INSERT INTO \"%1\" VALUES (?, ?, ?, ?, ?, ?)").arg(name).toUtf8();
    sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr);
    for (int i = 0; i < kRows; ++i) {
        sqlite3_bind_int(s, 1, i + 1000);
        // SQLITE_STATIC tells SQLite not to copy the bytes, so these arrays must outlive
        // sqlite3_step. They die at the end of the loop body, and all five texts are bound anew
        // before the next step.
        const QByteArray a = nameOf(i).toUtf8(), b = cityOf(i).toUtf8(), c = codeOf(i).toUtf8(), d = remarkOf(i).toUtf8(),
                         e = noteOf(i).toUtf8();
        sqlite3_bind_text(s, 2, a.constData(), int(a.size()), SQLITE_STATIC);
        sqlite3_bind_text(s, 3, b.constData(), int(b.size()), SQLITE_STATIC);
        sqlite3_bind_text(s, 4, c.constData(), int(c.size()), SQLITE_STATIC);
        sqlite3_bind_text(s, 5, d.constData(), int(d.size()), SQLITE_STATIC);
        sqlite3_bind_text(s, 6, e.constData(), int(e.size()), SQLITE_STATIC);
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

/// The shared filled table of the read cases.
const QString& filled() {
    // The static initializer fills the table once per process, however often the library calls a
    // case. The read cases call this before their timed loop, so the fill is not measured, and
    // both sides read the same file.
    static const QString name = [] {
        createEmpty(QStringLiteral("View.db"));
        appendRaw(QStringLiteral("View.db"));
        return QStringLiteral("View.db");
    }();
    return name;
}

void BM_Append_Layer(benchmark::State& state) {
    for (auto _ : state) {
        // Recreating the file is kept out of the measured time; opening, filling and closing it
        // are inside on both sides.
        state.PauseTiming();
        createEmpty(QStringLiteral("Append.db"));
        state.ResumeTiming();
        appendLayer(QStringLiteral("Append.db"));
    }
}

void BM_Append_Sqlite(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        createEmpty(QStringLiteral("Append.db"));
        state.ResumeTiming();
        appendRaw(QStringLiteral("Append.db"));
    }
}

// An empty index name walks in primary key order. The table is opened once, before timing; each
// iteration repositions it with First or Last, so no state carries over.
void walkLayer(benchmark::State& state, const QString& index, bool backward = false) {
    db::Table t;
    t.SetDatabaseName(folder().path());
    t.SetTableName(filled());
    t.SetIndexName(index);
    t.Open();
    db::Field* f[6];
    for (int i = 0; i < 6; ++i) f[i] = t.Fields(i);
    for (auto _ : state) {
        // The keys alone add up to 5,099,950,000, more than 32 bits hold. The sum exists so that
        // the field reads have a used result.
        qint64 sum = 0;
        int rows = 0;
        const auto visit = [&] {
            sum += f[0]->AsInteger();
            for (int i = 1; i < 6; ++i) sum += f[i]->AsString().size();
            ++rows;
        };
        if (backward) {
            for (t.Last(); !t.Bof(); t.Prior()) visit();
        } else {
            for (t.First(); !t.Eof(); t.Next()) visit();
        }
        if (rows != kRows) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(sum);
    }
}

// orderBy is pasted into the SQL text unquoted, so it may be a list of columns with DESC, but must
// come from constants such as those below.
void walkRaw(benchmark::State& state, const char* orderBy) {
    sqlite3* db = openRaw(filled());
    sqlite3_stmt* s = nullptr;
    const QByteArray sql = QStringLiteral("SELECT NodeID, Name, City, Code, Remark, Note FROM \"%1\" ORDER BY %2")
                               .arg(filled(), QLatin1String(orderBy))
                               .toUtf8();
    sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr);
    for (auto _ : state) {
        qint64 sum = 0;
        int rows = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            sum += sqlite3_column_int(s, 0);
            for (int i = 1; i < 6; ++i) {
                benchmark::DoNotOptimize(sqlite3_column_text(s, i));
                // The size is asked for after the text, so it counts the UTF-8 bytes just fetched.
                // The data is ASCII, so it equals the QString size that walkLayer adds.
                sum += sqlite3_column_bytes(s, i);
            }
            ++rows;
        }
        sqlite3_reset(s);
        if (rows != kRows) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
}

// The primary walk of walkRaw with a QString built from every text, as reading through AsString
// yields. Its distance from BM_WalkPrimary_Sqlite is the price of those strings.
void BM_WalkPrimaryQt_Sqlite(benchmark::State& state) {
    sqlite3* db = openRaw(filled());
    sqlite3_stmt* s = nullptr;
    const QByteArray sql = QStringLiteral("SELECT NodeID, Name, City, Code, Remark, Note FROM \"%1\" ORDER BY NodeID").arg(filled()).toUtf8();
    sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr);
    for (auto _ : state) {
        qint64 sum = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            sum += sqlite3_column_int(s, 0);
            for (int i = 1; i < 6; ++i) {
                const QString t = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i)), sqlite3_column_bytes(s, i));
                sum += t.size();
            }
        }
        sqlite3_reset(s);
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
}
BENCHMARK(BM_WalkPrimaryQt_Sqlite)->Unit(benchmark::kMillisecond);

void BM_WalkPrimary_Layer(benchmark::State& state) { walkLayer(state, QString()); }
void BM_WalkBackward_Layer(benchmark::State& state) { walkLayer(state, QString(), true); }
void BM_WalkBackward_Sqlite(benchmark::State& state) { walkRaw(state, "NodeID DESC"); }
void BM_WalkPrimary_Sqlite(benchmark::State& state) { walkRaw(state, "NodeID"); }
void BM_WalkSecondary_Layer(benchmark::State& state) { walkLayer(state, QStringLiteral("ByName")); }
// Names are all distinct, so the rowid tie-break does not alter the order here.
void BM_WalkSecondary_Sqlite(benchmark::State& state) { walkRaw(state, "Name, rowid"); }

// Seeks per iteration: a reported time covers 10,000 of them, not one.
constexpr int kSeeks = 10000;

void seekLayer(benchmark::State& state, bool snapshot) {
    db::Table t;
    t.SetDatabaseName(folder().path());
    t.SetTableName(filled());
    t.Open();
    db::Field* name = t.FieldByName(QStringLiteral("Name"));
    for (auto _ : state) {
        // Constructed anew each iteration and released at its end, so a snapshot covers one batch
        // of seeks. The default-constructed one stands for the plain loop.
        const db::ReadSnapshot hold = snapshot ? db::ReadSnapshot(t) : db::ReadSnapshot();
        qint64 sum = 0;
        for (int i = 0; i < kSeeks; ++i) {
            // Keys go up in steps of 7: 1000, 1007 and so on to 70993 for i = 9999. The modulo
            // first wraps at i = 14286, so it matters only if kSeeks grows; it keeps every key
            // among the filled ones.
            if (!t.FindKey({1000 + (i * 7) % kRows})) state.SkipWithError("key not found");
            sum += name->AsString().size();
        }
        benchmark::DoNotOptimize(sum);
    }
}

/// A plain loop of FindKey calls: every seek is a read transaction of its own.
void BM_Seek_Layer(benchmark::State& state) { seekLayer(state, false); }
/// The same loop under one read snapshot.
void BM_SeekInSnapshot_Layer(benchmark::State& state) { seekLayer(state, true); }

/// The raw loop: one prepared statement, all seeks in one read transaction.
void BM_Seek_Sqlite(benchmark::State& state) {
    sqlite3* db = openRaw(filled());
    sqlite3_stmt* s = nullptr;
    const QByteArray sql = QStringLiteral("SELECT NodeID, Name, City, Code, Remark, Note FROM \"%1\" WHERE NodeID = ?")
                               .arg(filled())
                               .toUtf8();
    sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr);
    for (auto _ : state) {
        // Without the explicit BEGIN, each step and reset would be a read transaction of its own.
        // BEGIN is deferred: the read lock is taken by the first step and held until COMMIT.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        qint64 sum = 0;
        for (int i = 0; i < kSeeks; ++i) {
            sqlite3_bind_int(s, 1, 1000 + (i * 7) % kRows);
            if (sqlite3_step(s) != SQLITE_ROW) state.SkipWithError("key not found");
            benchmark::DoNotOptimize(sqlite3_column_text(s, 1));
            sum += sqlite3_column_bytes(s, 1);
            // Must come after the text is read, since it invalidates the column pointer, and
            // before the next bind, which SQLite rejects on a statement still in mid-run.
            sqlite3_reset(s);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
}
/// The same raw loop, the baseline of the snapshot case.
void BM_SeekInSnapshot_Sqlite(benchmark::State& state) { BM_Seek_Sqlite(state); }

// The append cases run exactly three fills each; for the others the library chooses the number of
// iterations.
BENCHMARK(BM_Append_Layer)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Append_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WalkPrimary_Layer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkPrimary_Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkBackward_Layer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkBackward_Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Seek_Layer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Seek_Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekInSnapshot_Layer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekInSnapshot_Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkSecondary_Layer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkSecondary_Sqlite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Takes the benchmark flags out of argv before the cases run.
    benchmark::Initialize(&argc, argv);
    // Passed to the run in place of the default console reporter; the suffix is how it recognises
    // the layer's half of a pair, so case names must keep it.
    bench::RatioReporter reporter("_Layer", "ratio layer / sqlite (target <= 2.5):");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

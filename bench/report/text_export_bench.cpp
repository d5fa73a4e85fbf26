// A 100,000-record list report exported as comma-separated text, beside the sqlite3 shell
// writing the same query of the same table file in its csv mode.
//
// The table: one table file made through the table layer ("Packages.DB", five alpha fields
// of 40 characters, 100,000 rows of package names and descriptions from the Debian package
// catalogue on this machine). Made once, outside the timed parts.
//
// - BM_TextExport_Report: the list report of report-run's kind (a dataset pipeline over the
//   table, a page header, a detail band of five saved data texts, a page footer; about 35
//   records a page) printed to the delimited text device: every page is generated and every
//   record written, as `report-run --export TextFile` does.
// - BM_TextExport_Sqlite: `sqlite3 -csv` on the same file with the table layer's settings
//   (PRAGMA mmap_size=268435456, rollback journal; reading only, so durability does not
//   enter), one SELECT of the five fields in the table's order, written by the shell itself
//   into a file (.output). The process's start is timed with it, as a user runs it.
//
// - BM_TextExport_Interleaved: the two in turn, nine rounds, which goes first alternating,
//   so that a loaded machine slows both alike; prints the median times and the median and
//   10th to 90th percentile of the per-round ratios report / sqlite3; and, outside the
//   ratio, the median time an fdatasync of the shell's file takes just after it (the
//   report's export syncs its file before it replaces the old one; the shell does not).
//
// - BM_ArchiveExport_Interleaved: the same report printed to the archive device (as
//   `report-run --export ArchiveFile` does) against its text export, in turn, nine rounds,
//   which goes first alternating; medians of wall and processor time and of the per-round
//   ratios archive / text export (target <= 2), and the largest round's ratios. The archive
//   is read back once before timing: as many pages as the text export made, and its detail
//   texts are the export's records. Each round replaces the file of the round before; a
//   file device frees the file it replaces after the job, in a thread of its own, and the
//   benchmark waits for that (not timed) before the other side starts, so neither side's
//   time holds the other's freeing. Each round is printed on standard error with its page
//   faults. The floor of a round: what any writer of this archive must at least do beside the
//   text export, which makes the same pages: the text export's time less the time of writing
//   its file's bytes, plus the time of writing the archive's bytes, both written in the round
//   just after the two sides as plainly as a file can be made durable (one write of the whole
//   file, an fdatasync, a new file each time, the old one deleted before, untimed; the
//   archive's bytes also past the page cache, the faster of the two kept).
//   `floor_ratio` (floor / text export) is the ratio the archive format itself allows that
//   round, `ratio_to_floor` the archive's time over it; `rounds_over_2` counts rounds whose
//   archive took more than twice the text export, `floor_over_2` those whose floor did.
//
// Both files are compared once (same records, same fields, same line ends) before timing.
// The program ends with the ratio report / sqlite3 of the separate runs (target <= 2).

#include "bench/common/list_report.h"
#include "bench/common/ratio_reporter.h"

#include "platform/db/data_source.h"
#include "platform/stream/class_registry.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "report/model/band_classes.h"
#include "report/model/db_pipeline.h"
#include "report/model/report.h"
#include "report/model/report_classes.h"
#include "report/model/text_components.h"
#include "report/output/archive_reader.h"
#include "report/output/gui/viewer.h"
#include "report/output/producer.h"
#include "report/output/screen_device.h"
#include "report/page/draw_command.h"
#include "report/page/page.h"
#include "report/output/report_page_source.h"
#include "report/page/units.h"
#include "testsupport/open_files.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kRows = 100000;
constexpr int kFields = 5;
const char* const kSelect =
    "SELECT Field0, Field1, Field2, Field3, Field4 FROM \"Packages.DB\" ORDER BY RecNo";

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

QString tablePath() { return QDir(folder().path()).filePath(QStringLiteral("Packages.DB")); }

/// The table file, made once through the table layer.
void makeTable() {
    static const bool made = [] {
        db::TableDef def;
        def.Fields = {{"RecNo", db::FieldType::ftInteger, 0, true}};
        for (int i = 0; i < kFields; ++i)
            def.Fields.push_back({QStringLiteral("Field%1").arg(i), db::FieldType::ftString, 40, false});
        def.Indexes = {{"", "RecNo", db::IndexOption::ixPrimary}};
        db::CreateTableFile(folder().path(), QStringLiteral("Packages.DB"), def);
        const QStringList words = benchreport::CatalogueWords();
        db::Database database;
        database.SetDatabaseName(folder().path());
        database.Open();
        db::Table t;
        t.SetDatabaseName(folder().path());
        t.SetTableName(QStringLiteral("Packages.DB"));
        t.Open();
        database.StartTransaction();
        for (int i = 0; i < kRows; ++i) {
            t.Append();
            t.Fields(0)->SetAsInteger(i + 1);
            for (int f = 0; f < kFields; ++f) t.Fields(f + 1)->SetAsString(words.at((i * 5 + f * 7919) % words.size()));
            t.Post();
        }
        database.Commit();
        // DOSSARA_TEXT_EXPORT_KEEP: a copy of the table file in that folder, for report-run
        // and a profiler (and the report's export, below).
        if (const QString keep = qEnvironmentVariable("DOSSARA_TEXT_EXPORT_KEEP"); !keep.isEmpty()) {
            QFile::remove(QDir(keep).filePath(QStringLiteral("Packages.DB")));
            QFile::copy(tablePath(), QDir(keep).filePath(QStringLiteral("Packages.DB")));
        }
        return true;
    }();
    (void)made;
}

/// The list report over the table printed to the device `aDeviceType` into `aFile`; answers
/// the pages made.
int exportTo(const QString& aDeviceType, const QString& aFile) {
    db::Table table;
    table.SetDatabaseName(folder().path());
    table.SetTableName(QStringLiteral("Packages.DB"));
    db::DataSource source;
    source.SetDataSet(&table);
    TComponent form;
    auto* pipeline = new TppDBPipeline(&form);
    pipeline->SetName(QStringLiteral("plPackages"));
    pipeline->SetDataSource(&source);
    TppReport* r = benchreport::BuildListReport(form, pipeline, true);
    benchreport::ExportToFile(r, aDeviceType, aFile);
    const int pages = r->AbsolutePageCount();
    delete r;  // before the pipeline it walks
    return pages;
}

/// The list report exported as text to `aFile`; answers the pages made.
int exportReport(const QString& aFile) { return exportTo(QStringLiteral("TextFile"), aFile); }

/// The same list report archived into `aFile` (the archive device).
void exportArchive(const QString& aFile) { exportTo(QStringLiteral("ArchiveFile"), aFile); }

/// The value at the share `q` of the sorted values.
double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[size_t(q * double(v.size() - 1) + 0.5)];
}

/// The sqlite3 shell's csv of the same query; false when the shell fails.
bool exportSqlite(const QString& aShell, const QString& aFile) {
    QProcess shell;
    shell.start(aShell, {QStringLiteral("-csv"), tablePath(), QStringLiteral("PRAGMA mmap_size=268435456;"),
                         QStringLiteral(".output %1").arg(aFile), QString::fromLatin1(kSelect)});
    return shell.waitForFinished(-1) && shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0;
}

QString sqliteShell() { return QStandardPaths::findExecutable(QStringLiteral("sqlite3")); }

/// The records of a comma-separated text, each a list of fields (quotes as RFC 4180 writes
/// them: the shell quotes more fields than the device, e.g. those with blanks).
QList<QStringList> csvRecords(const QByteArray& aText) {
    QList<QStringList> records;
    QStringList record;
    QString field;
    const QString text = QString::fromUtf8(aText);
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            record << field;
            field.clear();
        } else if (c == u'\n') {
            record << field;
            records << record;
            record.clear();
            field.clear();
        } else if (c != u'\r') {
            field += c;
        }
    }
    if (!field.isEmpty() || !record.isEmpty()) records << (record << field);
    return records;
}

/// Both sides write the same records; checked once.
bool sameAnswer(QString& aWhy) {
    static QString why;
    static const bool same = [] {
        const QString ours = QDir(folder().path()).filePath(QStringLiteral("check-report.csv"));
        const QString theirs = QDir(folder().path()).filePath(QStringLiteral("check-sqlite.csv"));
        exportReport(ours);
        if (!exportSqlite(sqliteShell(), theirs)) {
            why = QStringLiteral("sqlite3 failed");
            return false;
        }
        // DOSSARA_TEXT_EXPORT_KEEP: the report's export kept in that folder too, to compare
        // byte for byte with another build's.
        if (const QString keep = qEnvironmentVariable("DOSSARA_TEXT_EXPORT_KEEP"); !keep.isEmpty()) {
            QFile::remove(QDir(keep).filePath(QStringLiteral("report.csv")));
            QFile::copy(ours, QDir(keep).filePath(QStringLiteral("report.csv")));
        }
        QFile a(ours), b(theirs);
        if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly)) {
            why = QStringLiteral("an export is missing");
            return false;
        }
        const QList<QStringList> x = csvRecords(a.readAll()), y = csvRecords(b.readAll());
        if (x == y && x.size() == kRows) return true;
        why = QStringLiteral("the exports differ: %1 and %2 records").arg(x.size()).arg(y.size());
        for (qsizetype i = 0; i < std::min(x.size(), y.size()); ++i)
            if (x[i] != y[i]) {
                why += QStringLiteral("; record %1: \"%2\" against \"%3\"")
                           .arg(i + 1)
                           .arg(x[i].join(u'|'), y[i].join(u'|'));
                break;
            }
        return false;
    }();
    aWhy = why;
    return same;
}

void BM_TextExport_Report(benchmark::State& state) {
    makeTable();
    QString why;
    if (!sameAnswer(why)) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    const QString file = QDir(folder().path()).filePath(QStringLiteral("report.csv"));
    int pages = 0;
    for (auto _ : state) pages = exportReport(file);
    state.counters["pages"] = pages;
    state.counters["csv_MB"] = double(QFileInfo(file).size()) / 1e6;
}

void BM_TextExport_Sqlite(benchmark::State& state) {
    makeTable();
    const QString shell = sqliteShell();
    if (shell.isEmpty()) {
        state.SkipWithError("sqlite3 is not installed");
        return;
    }
    const QString file = QDir(folder().path()).filePath(QStringLiteral("sqlite.csv"));
    for (auto _ : state)
        if (!exportSqlite(shell, file)) {
            state.SkipWithError("sqlite3 failed");
            return;
        }
    state.counters["csv_MB"] = double(QFileInfo(file).size()) / 1e6;
}

/// Both sides in turn, which goes first alternating by round; each round's ratio is kept,
/// and the medians and the spread of the ratios are printed as counters.
void BM_TextExport_Interleaved(benchmark::State& state) {
    makeTable();
    QString why;
    const QString shell = sqliteShell();
    if (shell.isEmpty()) {
        state.SkipWithError("sqlite3 is not installed");
        return;
    }
    if (!sameAnswer(why)) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    const QString ours = QDir(folder().path()).filePath(QStringLiteral("interleaved-report.csv"));
    const QString theirs = QDir(folder().path()).filePath(QStringLiteral("interleaved-sqlite.csv"));
    std::vector<double> reportMs, sqliteMs, ratios, shellSyncMs;
    bool reportFirst = true;
    for (auto _ : state) {
        double report = 0, sqlite = 0;
        for (int side = 0; side < 2; ++side) {
            const bool isReport = (side == 0) == reportFirst;
            QElapsedTimer timer;
            timer.start();
            if (isReport) {
                exportReport(ours);
                report = double(timer.nsecsElapsed()) / 1e6;
            } else if (exportSqlite(shell, theirs)) {
                sqlite = double(timer.nsecsElapsed()) / 1e6;
                // Not in the ratio: what the shell's file takes to reach the disk, as the
                // report's file does before it replaces the old one (the report's export
                // syncs its file; the shell leaves it in the page cache).
                timer.restart();
                QFile written(theirs);
                if (written.open(QIODevice::ReadWrite)) ::fdatasync(written.handle());
                shellSyncMs.push_back(double(timer.nsecsElapsed()) / 1e6);
            } else {
                state.SkipWithError("sqlite3 failed");
                return;
            }
        }
        reportFirst = !reportFirst;
        state.SetIterationTime((report + sqlite) / 1e3);
        reportMs.push_back(report);
        sqliteMs.push_back(sqlite);
        ratios.push_back(report / sqlite);
    }
    state.counters["report_ms"] = quantile(reportMs, 0.5);
    state.counters["sqlite_ms"] = quantile(sqliteMs, 0.5);
    state.counters["ratio"] = quantile(ratios, 0.5);
    state.counters["ratio_p10"] = quantile(ratios, 0.1);
    state.counters["ratio_p90"] = quantile(ratios, 0.9);
    state.counters["shell_sync_ms"] = quantile(shellSyncMs, 0.5);
}

/// The report's archive (the archive device) against its text export: the same report over
/// the same table, both in this process as `report-run --export` runs them. Checked once
/// before timing: the archive reads back with as many pages as the text export made, and
/// its detail texts, in order, are the text export's records.
bool sameArchive(QString& aWhy) {
    static QString why;
    static const bool same = [] {
        const QString csv = QDir(folder().path()).filePath(QStringLiteral("check-report.csv"));
        const QString raf = QDir(folder().path()).filePath(QStringLiteral("check-report.raf"));
        const int pages = exportReport(csv);
        exportArchive(raf);
        // DOSSARA_TEXT_EXPORT_KEEP: the archive kept in that folder too, for raf-dump.
        if (const QString keep = qEnvironmentVariable("DOSSARA_TEXT_EXPORT_KEEP"); !keep.isEmpty()) {
            QFile::remove(QDir(keep).filePath(QStringLiteral("report.raf")));
            QFile::copy(raf, QDir(keep).filePath(QStringLiteral("report.raf")));
        }
        QFile a(csv), b(raf);
        if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly)) {
            why = QStringLiteral("an export is missing");
            return false;
        }
        const QList<QStringList> records = csvRecords(a.readAll());
        auto archive = report::ReadArchive(b.readAll());
        if (!archive) {
            why = QStringLiteral("the archive does not read back: ") + archive.error().text;
            return false;
        }
        if (int(archive.value().size()) != pages) {
            why = QStringLiteral("%1 pages archived, %2 exported").arg(archive.value().size()).arg(pages);
            return false;
        }
        QStringList texts;  // the detail texts: every text but the heading and the footer
        for (const report::ArchivePage& p : archive.value())
            for (int i = 0; i < p.page->GetDrawCommandCount(); ++i)
                if (const auto* text = qobject_cast<const TppDrawText*>(p.page->GetDrawCommand(i)))
                    if (text->Text() != QLatin1String("Packages") && text->Text() != QLatin1String("Dossara"))
                        texts << text->Text();
        QStringList fields;
        for (const QStringList& r : records) fields << r;
        if (texts != fields) {
            why = QStringLiteral("the archive's texts differ from the export's records (%1 and %2 texts)")
                      .arg(texts.size())
                      .arg(fields.size());
            return false;
        }
        return true;
    }();
    aWhy = why;
    return same;
}

double cpuMs() {
    rusage use {};
    ::getrusage(RUSAGE_SELF, &use);
    return (double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 +
            double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3);
}

/// Waits (not timed) until the file an export replaced has been let go: a file device frees
/// the file it replaces after the job, in a thread of its own, and that freeing belongs to
/// neither side's next round. Gives up after ten seconds.
void waitForReplacedFile(const struct stat& aReplaced) {
    if (aReplaced.st_ino == 0) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (testsupport::HeldOpen(aReplaced.st_dev, aReplaced.st_ino) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

/// Page faults of the process that found the page in memory (minor: new pages of the heap).
long minorFaults() {
    rusage use {};
    ::getrusage(RUSAGE_SELF, &use);
    return use.ru_minflt;
}

/// Milliseconds to write `aBytes` as a new durable file at `aPath`: one write of the whole,
/// fdatasync, close (an old file of the name deleted first, untimed). With `aPastPageCache`
/// the aligned whole is written with O_DIRECT from an aligned copy made untimed and the last
/// partial block through the page cache. -1 when it failed (or the file system takes no
/// unbuffered writes).
double durableWriteMs(const QString& aPath, const QByteArray& aBytes, bool aPastPageCache) {
    constexpr std::size_t kAlign = 4096;
    const QByteArray native = QFile::encodeName(aPath);
    ::unlink(native.constData());
    const std::size_t size = std::size_t(aBytes.size());
    const std::size_t direct = aPastPageCache ? size / kAlign * kAlign : 0;  // bytes written past the cache
    std::unique_ptr<void, decltype(&std::free)> aligned(nullptr, &std::free);
    if (direct > 0) {
        void* room = nullptr;
        if (::posix_memalign(&room, kAlign, direct) != 0) return -1;
        aligned.reset(room);
        std::memcpy(room, aBytes.constData(), direct);
    }
    auto writeAll = [](int fd, const char* from, std::size_t length, std::size_t at) {
        for (std::size_t done = 0; done < length;) {
            const ssize_t n = ::pwrite(fd, from + done, length - done, off_t(at + done));
            if (n <= 0) return false;
            done += std::size_t(n);
        }
        return true;
    };
    QElapsedTimer timer;
    timer.start();
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (direct > 0 ? O_DIRECT : 0), 0644);
    if (fd < 0) return -1;
    bool ok = direct == 0 || writeAll(fd, static_cast<const char*>(aligned.get()), direct, 0);
    if (ok && direct > 0 && direct < size) {
        const int flags = ::fcntl(fd, F_GETFL);
        ok = flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_DIRECT) == 0;
    }
    ok = ok && writeAll(fd, aBytes.constData() + direct, size - direct, direct);
    ok = ::fdatasync(fd) == 0 && ok;
    ::close(fd);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    ::unlink(native.constData());
    return ok ? ms : -1;
}

/// The archive and the text export in turn, which goes first alternating by round; medians
/// of wall and processor time and of the per-round ratios archive / text export.
void BM_ArchiveExport_Interleaved(benchmark::State& state) {
    makeTable();
    QString why;
    if (!sameArchive(why)) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    const QString raf = QDir(folder().path()).filePath(QStringLiteral("interleaved-report.raf"));
    const QString csv = QDir(folder().path()).filePath(QStringLiteral("interleaved-report.csv"));
    std::vector<double> archiveMs, textMs, ratios, archiveCpu, textCpu, cpuRatios, floorRatios, toFloor;
    int roundsOver2 = 0, floorOver2 = 0;
    bool archiveFirst = true;
    for (auto _ : state) {
        double wall[2] = {0, 0}, cpu[2] = {0, 0};
        long faults[2] = {0, 0};
        for (int side = 0; side < 2; ++side) {
            const bool isArchive = (side == 0) == archiveFirst;
            struct stat replaced {};
            if (::stat(QFile::encodeName(isArchive ? raf : csv).constData(), &replaced) != 0) replaced = {};
            QElapsedTimer timer;
            const double cpuStart = cpuMs();
            const long faultsStart = minorFaults();
            timer.start();
            if (isArchive)
                exportArchive(raf);
            else
                exportReport(csv);
            wall[isArchive ? 0 : 1] = double(timer.nsecsElapsed()) / 1e6;
            cpu[isArchive ? 0 : 1] = cpuMs() - cpuStart;
            faults[isArchive ? 0 : 1] = minorFaults() - faultsStart;
            waitForReplacedFile(replaced);
        }
        // The round's floor (untimed by the benchmark's clock): the two files' bytes written
        // again as plainly as a durable file can be.
        QByteArray rafBytes, csvBytes;
        {
            QFile in(raf);
            if (in.open(QIODevice::ReadOnly)) rafBytes = in.readAll();
            QFile text(csv);
            if (text.open(QIODevice::ReadOnly)) csvBytes = text.readAll();
        }
        // the archive's bytes the faster way of the two in this round
        const double rafBuffered = durableWriteMs(raf + QStringLiteral(".floor"), rafBytes, false);
        const double rafDirect = durableWriteMs(raf + QStringLiteral(".floor"), rafBytes, true);
        const double rafWrite = rafDirect < 0 ? rafBuffered : rafBuffered < 0 ? rafDirect : std::min(rafBuffered, rafDirect);
        const double csvWrite = durableWriteMs(csv + QStringLiteral(".floor"), csvBytes, false);
        if (rafWrite < 0 || csvWrite < 0) {
            state.SkipWithError("the floor's files could not be written");
            return;
        }
        const double floorMs = wall[1] - csvWrite + rafWrite;
        // Each round on standard error, for finding where a slow one went.
        fprintf(stderr,
                "round %zu (%s first): archive %.0f ms (%.0f ms processor, %ld page faults), text export %.0f ms (%.0f ms, "
                "%ld); floor %.0f ms (archive's bytes written %.0f ms, text's %.0f ms)\n",
                archiveMs.size() + 1, archiveFirst ? "archive" : "text export", wall[0], cpu[0], faults[0], wall[1], cpu[1],
                faults[1], floorMs, rafWrite, csvWrite);
        floorRatios.push_back(floorMs / wall[1]);
        toFloor.push_back(wall[0] / floorMs);
        if (wall[0] > 2 * wall[1]) ++roundsOver2;
        if (floorMs > 2 * wall[1]) ++floorOver2;
        archiveFirst = !archiveFirst;
        state.SetIterationTime((wall[0] + wall[1]) / 1e3);
        archiveMs.push_back(wall[0]);
        textMs.push_back(wall[1]);
        ratios.push_back(wall[0] / wall[1]);
        archiveCpu.push_back(cpu[0]);
        textCpu.push_back(cpu[1]);
        cpuRatios.push_back(cpu[0] / cpu[1]);
    }
    state.counters["archive_ms"] = quantile(archiveMs, 0.5);
    state.counters["text_ms"] = quantile(textMs, 0.5);
    state.counters["ratio"] = quantile(ratios, 0.5);
    state.counters["ratio_p10"] = quantile(ratios, 0.1);
    state.counters["ratio_p90"] = quantile(ratios, 0.9);
    state.counters["archive_cpu_ms"] = quantile(archiveCpu, 0.5);
    state.counters["text_cpu_ms"] = quantile(textCpu, 0.5);
    state.counters["cpu_ratio"] = quantile(cpuRatios, 0.5);
    state.counters["cpu_ratio_max"] = *std::max_element(cpuRatios.begin(), cpuRatios.end());
    state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["archive_MB"] = double(QFileInfo(raf).size()) / 1e6;
    state.counters["floor_ratio"] = quantile(floorRatios, 0.5);
    state.counters["floor_ratio_p90"] = quantile(floorRatios, 0.9);
    state.counters["ratio_to_floor"] = quantile(toFloor, 0.5);
    state.counters["ratio_to_floor_p90"] = quantile(toFloor, 0.9);
    state.counters["rounds_over_2"] = roundsOver2;
    state.counters["floor_over_2"] = floorOver2;
}

/// The first pages of the same report as `report-run --png` makes them (the viewer at 100 %,
/// each page's picture cut from the screen device and written as PNG), timed apart: making
/// the page picture, and writing it at libpng's default zlib level and at levels 1 and 3. Every
/// file is read back and compared with the page's picture (a valid PNG, the same pixels).
/// No peer: nothing else draws this report's pages.
void BM_PagePng(benchmark::State& state) {
    makeTable();
    constexpr int kPages = 40;
    const QString out = QDir(folder().path()).filePath(QStringLiteral("png"));
    QDir().mkpath(out);
    // QImageWriter's compression for PNG runs 0 to 100 and becomes zlib's level as
    // value * 9 / 91: 11 is level 1, 31 level 3; -1 leaves libpng's default (level 6).
    // Variants: default level; level 1; a page of grays only written as an 8-bit gray
    // picture (the same pixels, a third of the bytes to filter and compress), at the default
    // level and at level 1.
    const int levels[] = {-1, 11, -1, 11};
    const bool gray[] = {false, false, true, true};
    for (auto _ : state) {
        db::Table table;
        table.SetDatabaseName(folder().path());
        table.SetTableName(QStringLiteral("Packages.DB"));
        db::DataSource source;
        source.SetDataSet(&table);
        TComponent form;
        auto* pipeline = new TppDBPipeline(&form);
        pipeline->SetName(QStringLiteral("plPackages"));
        pipeline->SetDataSource(&source);
        std::unique_ptr<TppReport> r(benchreport::BuildListReport(form, pipeline, false));
        report::ReportPageSource pages(r.get());
        TppProducer producer;
        producer.SetPageSource(&pages);
        producer.SetShowPrintDialog(false);
        producer.SetShowCancelDialog(false);
        double renderMs = 0;
        double encodeMs[4] = {0, 0, 0, 0};
        qint64 bytes[4] = {0, 0, 0, 0};
        int written = 0;
        {
            TppViewer viewer;
            viewer.resize(900, 1200);
            viewer.SetZoomSetting(TppZoomSettingType::zs100Percent);
            QElapsedTimer timer;
            timer.start();
            viewer.SetReport(&producer);
            producer.PublishReport();
            renderMs += double(timer.nsecsElapsed()) / 1e6;
            while (written < kPages) {
                TppScreenDevice* device = viewer.ScreenDevice();
                const int no = viewer.GetAbsolutePageNo();
                if (no <= written) break;
                timer.restart();
                const QImage picture = device->Bitmap().copy(device->PageRect());
                renderMs += double(timer.nsecsElapsed()) / 1e6;
                for (int l = 0; l < 4; ++l) {
                    const QString file = QDir(out).filePath(QStringLiteral("page-%1-%2.png").arg(no).arg(l));
                    timer.restart();
                    bool saved = false;
                    if (l == 3) {
                        saved = TppScreenDevice::SavePicture(picture, file);  // what report-run does
                    } else {
                        QImageWriter writer(file, "png");
                        if (levels[l] >= 0) writer.setCompression(levels[l]);
                        const bool grays = gray[l] && !picture.hasAlphaChannel() && picture.allGray();
                        saved = writer.write(grays ? picture.convertToFormat(QImage::Format_Grayscale8) : picture);
                    }
                    if (!saved) {
                        state.SkipWithError("cannot write a page");
                        return;
                    }
                    encodeMs[l] += double(timer.nsecsElapsed()) / 1e6;
                    bytes[l] += QFileInfo(file).size();
                    const QImage back(file);
                    if (back.isNull() || back.convertToFormat(picture.format()) != picture) {
                        state.SkipWithError("a written page does not read back as the same picture");
                        return;
                    }
                }
                written = no;
                if (device->DisplayedPage()->LastPage()) break;
                timer.restart();
                viewer.NextPage();
                renderMs += double(timer.nsecsElapsed()) / 1e6;
            }
        }
        r.reset();
        state.counters["pages"] = written;
        state.counters["render_ms_page"] = renderMs / written;
        state.counters["png_ms_page"] = encodeMs[0] / written;
        state.counters["png1_ms_page"] = encodeMs[1] / written;
        state.counters["pngGray_ms_page"] = encodeMs[2] / written;
        state.counters["pngGray1_ms_page"] = encodeMs[3] / written;
        state.counters["png_KB_page"] = double(bytes[0]) / 1024 / written;
        state.counters["png1_KB_page"] = double(bytes[1]) / 1024 / written;
        state.counters["pngGray_KB_page"] = double(bytes[2]) / 1024 / written;
        state.counters["pngGray1_KB_page"] = double(bytes[3]) / 1024 / written;
    }
}

BENCHMARK(BM_PagePng)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ArchiveExport_Interleaved)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);
BENCHMARK(BM_TextExport_Interleaved)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);
BENCHMARK(BM_TextExport_Report)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_TextExport_Sqlite)->Unit(benchmark::kMillisecond)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    report::SetScreenPixelsPerInch(96);
    report::RegisterReportClasses();
    report::RegisterPipelineClasses();
    report::InitializeOutputUnit();
    report::RegisterDrawCommands();  // the archive read back
    stream::ClassRegistry::Global().Register<TppPage>(QStringLiteral("TppPage"));
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter(
        "_Report", "ratio report / sqlite3 -csv, same table file, mmap_size 256 MB, rollback journal (target <= 2):", true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

// The zip component adding and extracting the 100,000-branch benchmark database folder at
// level 9, beside Debian's Info-ZIP programs doing the same in the same run:
//
//   ours:     TQuorrel::AddFiles (AddDirNames | AddRecurseDirs, AddCompLevel 9) and
//             TQuorrel::ExtractFiles (ExtrDirNames | ExtrOverWrite) in this process;
//   baseline: `zip -q -r -9 <archive> core-100k` and `unzip -q -o <archive> -d <folder>`,
//             one child process each (their start-up, about a millisecond, counts against
//             them), which is how a skilled user drives them.
//
// Both sides read the same folder, write to the same file system and start from an empty
// target; the archive each side extracts is the one Info-ZIP wrote, so both decompress the
// same bytes. Before timing, both sides' archives are checked to list the same names and
// pass `unzip -t`, and both extractions to give the same files. Wall time is compared
// (single-threaded on both sides).
//
// Memory: the peak resident memory (VmHWM) of `quorrel-run extract` and of `unzip`
// extracting an archive that holds 1 GiB (the database's files repeated), each in a child
// process of its own.
//
// The database is the core benchmarks' (bench/core/bench_database.h), generated once into
// <build>/bench-data/core-100k.
//
// Interleaved (BM_Interleaved_*): both sides as programs started the same way, one child
// process each per operation (`quorrel-run` against `zip`/`unzip`, so start-up counts alike),
// at the same level (6, Info-ZIP's default), alternating which side goes first, on three
// inputs: 1,000 small files (the repository's own sources, 1 to 60 KB each, in 10 folders),
// the same files in 710 folders three deep (an archive without folder entries, so every
// folder is made for its first file), and one file of 200 MB (the benchmark database's
// tables one after another). Adding starts from no
// archive; extracting starts from an empty folder and reads Info-ZIP's archive on both
// sides; testing reads it too. Each operation's outputs were checked equal before timing.
// Printed per case: both medians of wall time, ours/Info-ZIP as the median of the per-round
// ratios with its lowest and highest, and the same for the children's processor time (user
// and system), which a busy machine disturbs less; the label names the baseline's program,
// its version and its command line.
//
// System calls (BM_SystemCalls_*): one extraction into an empty folder, or one test, of each
// side under `strace -f -c`: its total calls and failing calls, for the same safety (both
// keep every file inside the folder and follow no link an archive makes).

#include "bench/core/bench_database.h"

#include "services/quorrel.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <cstdlib>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

QString benchFolder() { return QStringLiteral(DOSSARA_BENCH_DATA_DIR "/zip"); }
QString sourceParent() { return QFileInfo(benchdata::databaseFolder()).path(); }
QString sourceName() { return QFileInfo(benchdata::databaseFolder()).fileName(); }
QString zipArchive() { return benchFolder() + QStringLiteral("/infozip.zip"); }

int runQuiet(const QString& program, const QStringList& args, const QString& folder = {}) {
    QProcess p;
    if (!folder.isEmpty()) p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForFinished(-1)) return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

/// Runs a program and answers its peak resident memory in MiB (-1 on failure).
double peakOfChild(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    // The child's own high-water mark (VmHWM of its /proc status), read until it ends: the
    // maximum wait4() reports would also count the pages it shared with this process
    // before it started its program.
    double peakKiB = 0;
    int status = 0;
    for (;;) {
        QFile f(QStringLiteral("/proc/%1/status").arg(pid));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& line : f.readAll().split('\n'))
                if (line.startsWith("VmHWM:")) peakKiB = std::max(peakKiB, line.mid(6).trimmed().split(' ').first().toDouble());
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0) return -1;
        usleep(2000);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return peakKiB / 1024.0;
}

QStringList filesBelow(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        out << QDir(folder).relativeFilePath(f) + QStringLiteral(" ") + QString::number(QFileInfo(f).size());
    }
    out.sort();
    return out;
}

QStringList namesIn(const QString& archive) {
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive});
    p.waitForFinished(-1);
    QStringList names = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    names.sort();
    return names;
}

void ourAdd(const QString& archive) {
    QFile::remove(archive);
    const QString previous = QDir::currentPath();
    QDir::setCurrent(sourceParent());
    TQuorrel q;
    q.SetUnattended(true);
    q.SetAddCompLevel(9);
    q.SetAddOptions(AddOptsEnum::AddDirNames | AddOptsEnum::AddRecurseDirs | AddOptsEnum::AddHiddenFiles);
    q.SetZipFilename(archive);
    q.SetFSpecArgs({sourceName()});
    q.AddFiles();
    QDir::setCurrent(previous);
    if (q.SuccessCount() <= 0) std::fprintf(stderr, "our add failed: %s\n", qPrintable(q.LastMessage()));
}

int ourExtract(const QString& archive, const QString& folder) {
    TQuorrel q;
    q.SetUnattended(true);
    q.SetExtrOptions(ExtrOptsEnum::ExtrDirNames | ExtrOptsEnum::ExtrOverWrite);
    q.SetExtrBaseDir(folder);
    q.SetZipFilename(archive);
    q.ExtractFiles();
    return q.SuccessCount();
}

void emptyFolder(const QString& folder) {
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

/// Checks once that both sides answer the same question the same way.
bool prepare() {
    static const bool ok = [] {
        if (!benchdata::ensureDatabase()) return false;
        QDir().mkpath(benchFolder());
        QFile::remove(zipArchive());
        if (runQuiet(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-9"), zipArchive(),
                                             sourceName()},
                     sourceParent()) != 0)
            return false;
        const QString ours = benchFolder() + QStringLiteral("/ours.zip");
        ourAdd(ours);
        if (runQuiet(QStringLiteral("unzip"), {QStringLiteral("-tq"), ours}) != 0) {
            std::fprintf(stderr, "unzip -t refuses our archive\n");
            return false;
        }
        QStringList zipNames = namesIn(zipArchive());
        zipNames.erase(std::remove_if(zipNames.begin(), zipNames.end(), [](const QString& n) { return n.endsWith(u'/'); }),
                       zipNames.end());
        if (namesIn(ours) != zipNames) {
            std::fprintf(stderr, "the archives list different names\n");
            return false;
        }
        const QString a = benchFolder() + QStringLiteral("/check-ours");
        const QString b = benchFolder() + QStringLiteral("/check-unzip");
        emptyFolder(a);
        emptyFolder(b);
        ourExtract(zipArchive(), a);
        runQuiet(QStringLiteral("unzip"), {QStringLiteral("-q"), QStringLiteral("-o"), zipArchive(), QStringLiteral("-d"), b});
        const bool same = filesBelow(a) == filesBelow(b) && !filesBelow(a).isEmpty();
        QDir(a).removeRecursively();
        QDir(b).removeRecursively();
        if (!same) std::fprintf(stderr, "the extractions differ\n");
        std::fprintf(stderr, "folder: %s, %lld bytes in %lld files; Info-ZIP archive %lld bytes, ours %lld bytes\n",
                     qPrintable(benchdata::databaseFolder()), [] {
                         qint64 n = 0;
                         QDirIterator it(benchdata::databaseFolder(), QDir::Files, QDirIterator::Subdirectories);
                         while (it.hasNext()) n += QFileInfo(it.next()).size();
                         return static_cast<long long>(n);
                     }(),
                     static_cast<long long>(filesBelow(benchdata::databaseFolder()).size()),
                     static_cast<long long>(QFileInfo(zipArchive()).size()), static_cast<long long>(QFileInfo(ours).size()));
        return same;
    }();
    return ok;
}

void BM_AddLevel9_Quorrel(benchmark::State& state) {
    if (!prepare()) return state.SkipWithError("benchmark data could not be prepared");
    const QString archive = benchFolder() + QStringLiteral("/timed-ours.zip");
    for (auto _ : state) ourAdd(archive);
    state.counters["archive_bytes"] = static_cast<double>(QFileInfo(archive).size());
}
BENCHMARK(BM_AddLevel9_Quorrel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_AddLevel9_InfoZip(benchmark::State& state) {
    if (!prepare()) return state.SkipWithError("benchmark data could not be prepared");
    const QString archive = benchFolder() + QStringLiteral("/timed-infozip.zip");
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(archive);
        state.ResumeTiming();
        runQuiet(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-9"), archive, sourceName()},
                 sourceParent());
    }
    state.counters["archive_bytes"] = static_cast<double>(QFileInfo(archive).size());
}
BENCHMARK(BM_AddLevel9_InfoZip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Extract_Quorrel(benchmark::State& state) {
    if (!prepare()) return state.SkipWithError("benchmark data could not be prepared");
    const QString folder = benchFolder() + QStringLiteral("/out-ours");
    for (auto _ : state) {
        state.PauseTiming();
        emptyFolder(folder);
        state.ResumeTiming();
        ourExtract(zipArchive(), folder);
    }
    QDir(folder).removeRecursively();
}
BENCHMARK(BM_Extract_Quorrel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Extract_InfoZip(benchmark::State& state) {
    if (!prepare()) return state.SkipWithError("benchmark data could not be prepared");
    const QString folder = benchFolder() + QStringLiteral("/out-unzip");
    for (auto _ : state) {
        state.PauseTiming();
        emptyFolder(folder);
        state.ResumeTiming();
        runQuiet(QStringLiteral("unzip"), {QStringLiteral("-q"), QStringLiteral("-o"), zipArchive(), QStringLiteral("-d"), folder});
    }
    QDir(folder).removeRecursively();
}
BENCHMARK(BM_Extract_InfoZip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

/// An archive holding 1 GiB: the database's files, again and again under numbered folders,
/// stored at level 1 (made once).
QString gigabyteArchive() {
    const QString archive = benchFolder() + QStringLiteral("/gigabyte.zip");
    if (QFileInfo::exists(archive)) return archive;
    const QString staging = benchFolder() + QStringLiteral("/gigabyte-in");
    emptyFolder(staging);
    qint64 total = 0;
    for (int copy = 0; total < (qint64(1) << 30); ++copy) {
        const QString into = staging + QStringLiteral("/copy%1").arg(copy, 3, 10, QChar(u'0'));
        QDir().mkpath(into);
        QDirIterator it(benchdata::databaseFolder(), QDir::Files);
        while (it.hasNext() && total < (qint64(1) << 30)) {
            const QString f = it.next();
            QFile::link(f, into + u'/' + QFileInfo(f).fileName());
            total += QFileInfo(f).size();
        }
    }
    runQuiet(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-1"), archive,
                                     QStringLiteral(".")},
             staging);
    QDir(staging).removeRecursively();
    return archive;
}

void BM_ExtractGigabyte_PeakMemory(benchmark::State& state) {
    if (!prepare()) return state.SkipWithError("benchmark data could not be prepared");
    const QString archive = gigabyteArchive();
    const QString folder = benchFolder() + QStringLiteral("/out-gigabyte");
    const std::string quorrelRun = DOSSARA_QUORREL_RUN;
    double ours = 0, unzip = 0;
    for (auto _ : state) {
        state.PauseTiming();
        emptyFolder(folder);
        state.ResumeTiming();
        ours = peakOfChild({quorrelRun, "extract", "-p", "-o", "-d", folder.toStdString(), archive.toStdString()});
        state.PauseTiming();
        emptyFolder(folder);
        state.ResumeTiming();
        unzip = peakOfChild({"unzip", "-q", "-o", archive.toStdString(), "-d", folder.toStdString()});
    }
    QDir(folder).removeRecursively();
    state.counters["quorrel_run_peak_MiB"] = ours;
    state.counters["unzip_peak_MiB"] = unzip;
    state.counters["archive_bytes"] = static_cast<double>(QFileInfo(archive).size());
}
BENCHMARK(BM_ExtractGigabyte_PeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// ---------------------------------------------------------------------------------------
// Interleaved: both sides as child processes, one operation each per round.

QString interleavedFolder() { return benchFolder() + QStringLiteral("/interleaved"); }

/// 1,000 small files: the repository's own sources, copied once.
QString smallFilesFolder() {
    const QString folder = interleavedFolder() + QStringLiteral("/small");
    const QString complete = folder + QStringLiteral(".complete");  // beside it, not in it
    if (QFileInfo::exists(complete)) return folder;
    emptyFolder(folder);
    QDirIterator it(QStringLiteral(DOSSARA_SOURCE_DIR), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    // Leave out build trees (a top folder holding a CMakeCache.txt) and git's folder, whatever
    // the clone's own path is called.
    const QDir source(QStringLiteral(DOSSARA_SOURCE_DIR));
    QStringList sources;
    while (it.hasNext()) {
        const QString f = it.next();
        const QString top = source.relativeFilePath(f).section(QLatin1Char('/'), 0, 0);
        if (top == QLatin1String(".git") || QFileInfo::exists(source.filePath(top + QStringLiteral("/CMakeCache.txt"))))
            continue;
        const qint64 size = QFileInfo(f).size();
        if (size >= 1000 && size <= 60000) sources << f;
    }
    sources.sort();
    for (int i = 0; i < sources.size() && i < 1000; ++i) {
        const QString into = folder + QStringLiteral("/part%1").arg(i / 100);
        QDir().mkpath(into);
        QFile::copy(sources[i], into + QStringLiteral("/%1-").arg(i) + QFileInfo(sources[i]).fileName());
    }
    QFile(complete).open(QIODevice::WriteOnly);
    return folder;
}

/// The same 1,000 sources in 710 folders three deep (10, 100 and 600 leaves, one or two
/// files a leaf), as an archive of a project's tree is: folders named by their files' names
/// only (no entries of their own), so every folder is made for its first file.
QString nestedFilesFolder() {
    const QString folder = interleavedFolder() + QStringLiteral("/nested");
    const QString complete = folder + QStringLiteral(".complete");
    if (QFileInfo::exists(complete)) return folder;
    emptyFolder(folder);
    const QString small = smallFilesFolder();
    QStringList files;
    QDirIterator it(small, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    files.sort();
    for (int i = 0; i < files.size(); ++i) {
        const int leaf = i * 600 / int(files.size());
        const QString into = folder + QStringLiteral("/t%1/m%2/leaf%3").arg(leaf / 60).arg(leaf / 6).arg(leaf);
        QDir().mkpath(into);
        QFile::copy(files[i], into + u'/' + QFileInfo(files[i]).fileName());
    }
    QFile(complete).open(QIODevice::WriteOnly);
    return folder;
}

/// One file of 200 MB: the benchmark database's tables one after another.
QString largeFileFolder() {
    const QString folder = interleavedFolder() + QStringLiteral("/large");
    const QString file = folder + QStringLiteral("/tables.bin");
    constexpr qint64 kBytes = qint64(200) << 20;
    if (QFileInfo(file).size() == kBytes) return folder;
    emptyFolder(folder);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return folder;
    while (out.size() < kBytes) {
        QDirIterator it(benchdata::databaseFolder(), QDir::Files);
        while (it.hasNext() && out.size() < kBytes) {
            QFile in(it.next());
            if (!in.open(QIODevice::ReadOnly)) continue;
            const QByteArray bytes = in.read(kBytes - out.size());
            out.write(bytes);
        }
    }
    return folder;
}

enum class Operation { Add, Extract, Test };

struct Input {
    QString parent;  ///< the folder both sides run in
    QString name;    ///< what is added, relative to `parent`
};

enum class Shape { SmallFiles, NestedFiles, LargeFile };

Input inputOf(Shape shape) {
    const QString folder = shape == Shape::LargeFile     ? largeFileFolder()
                           : shape == Shape::NestedFiles ? nestedFilesFolder()
                                                         : smallFilesFolder();
    return {QFileInfo(folder).path(), QFileInfo(folder).fileName()};
}

/// Info-ZIP's archive of the input; the nested tree's without folder entries (`-D`).
QString infozipArchiveOf(const Input& input) {
    const QString archive = interleavedFolder() + QStringLiteral("/infozip-%1.zip").arg(input.name);
    QStringList args{QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-6")};
    if (input.name == QLatin1String("nested")) args << QStringLiteral("-D");
    if (!QFileInfo::exists(archive)) runQuiet(QStringLiteral("zip"), args << archive << input.name, input.parent);
    return archive;
}

/// The command line of one side for one operation; `out` is the archive an add writes or
/// the folder an extract fills.
std::pair<QString, QStringList> commandOf(bool ours, Operation op, const Input& input, const QString& archive,
                                          const QString& out) {
    switch (op) {
    case Operation::Add:
        if (ours)
            return {QStringLiteral(DOSSARA_QUORREL_RUN),
                    {QStringLiteral("add"), QStringLiteral("-r"), QStringLiteral("-p"), QStringLiteral("-l"),
                     QStringLiteral("6"), out, input.name}};
        return {QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-6"), out, input.name}};
    case Operation::Extract:
        if (ours)
            return {QStringLiteral(DOSSARA_QUORREL_RUN),
                    {QStringLiteral("extract"), QStringLiteral("-p"), QStringLiteral("-o"), QStringLiteral("-d"), out, archive}};
        return {QStringLiteral("unzip"), {QStringLiteral("-q"), QStringLiteral("-o"), archive, QStringLiteral("-d"), out}};
    case Operation::Test:
        if (ours) return {QStringLiteral(DOSSARA_QUORREL_RUN), {QStringLiteral("test"), archive}};
        return {QStringLiteral("unzip"), {QStringLiteral("-tq"), archive}};
    }
    return {};
}

struct Timing {
    double wallMs = -1;  ///< negative when the side failed
    double cpuMs = 0;    ///< user and system time of the child
};

/// Runs one side once, from a clean start, in a child process of its own.
Timing timeOnce(bool ours, Operation op, const Input& input, const QString& archive) {
    const QString out = interleavedFolder() + (op == Operation::Add ? QStringLiteral("/timed.zip") : QStringLiteral("/timed-out"));
    if (op == Operation::Add) QFile::remove(out);
    if (op == Operation::Extract) emptyFolder(out);
    const auto [program, args] = commandOf(ours, op, input, archive, out);
    std::vector<std::string> words{program.toStdString()};
    for (const QString& a : args) words.push_back(a.toStdString());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const QByteArray folder = QFile::encodeName(input.parent);
    const QByteArray previous = QFile::encodeName(QDir::currentPath());
    Timing t;
    if (::chdir(folder.constData()) != 0) return t;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    struct rusage usage {};
    const bool waited = spawned == 0 && ::wait4(pid, &status, 0, &usage) == pid;
    const auto end = std::chrono::steady_clock::now();
    if (::chdir(previous.constData()) != 0) return t;
    if (!waited || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return t;
    t.wallMs = std::chrono::duration<double, std::milli>(end - start).count();
    t.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    return t;
}

/// What both sides produced for one operation agrees: the same names (adds; folders aside),
/// the same files and sizes (extracts). Tests answer only a status, checked by timeOnce.
bool sameAnswers(Operation op, const Input& input, const QString& archive) {
    if (op == Operation::Test) return true;
    QStringList seen[2];
    for (const bool ours : {true, false}) {
        if (timeOnce(ours, op, input, archive).wallMs < 0) return false;
        if (op == Operation::Add) {
            QStringList names = namesIn(interleavedFolder() + QStringLiteral("/timed.zip"));
            names.erase(std::remove_if(names.begin(), names.end(), [](const QString& n) { return n.endsWith(u'/'); }),
                        names.end());
            seen[ours] = names;
        } else {
            seen[ours] = filesBelow(interleavedFolder() + QStringLiteral("/timed-out"));
        }
    }
    return seen[0] == seen[1] && !seen[0].isEmpty();
}

/// The version line Info-ZIP's program prints ("Zip 3.0", "UnZip 6.00"), for the label.
QString infozipVersion(const QString& program) {
    static QMap<QString, QString> known;
    if (known.contains(program)) return known[program];
    QProcess p;
    p.start(program, {QStringLiteral("-v")});
    p.waitForFinished(-1);
    static const QRegularExpression version(QStringLiteral("(Zip|UnZip) (\\d+\\.\\d+)"));
    const QRegularExpressionMatch m = version.match(QString::fromLocal8Bit(p.readAllStandardOutput()));
    return known[program] = m.hasMatch() ? m.captured(0) : program + QStringLiteral(" (version unknown)");
}

/// The baseline's configuration, printed beside the ratios.
QString baselineLabel(Operation op, const Input& input) {
    const auto [program, args] = commandOf(false, op, input, QStringLiteral("ARCHIVE"), QStringLiteral("OUT"));
    return QStringLiteral("vs %1: %2 %3").arg(infozipVersion(program), program, args.join(u' '));
}

void interleaved(benchmark::State& state, Operation op, Shape shape) {
    if (shape == Shape::LargeFile && !benchdata::ensureDatabase())
        return state.SkipWithError("benchmark database could not be made");
    QDir().mkpath(interleavedFolder());
    const Input input = inputOf(shape);
    const QString archive = infozipArchiveOf(input);
    if (!sameAnswers(op, input, archive)) return state.SkipWithError("the two sides answered differently");
    std::vector<double> ours, theirs, ratios, cpuOurs, cpuTheirs, cpuRatios;
    for (auto _ : state) {
        const bool oursFirst = ours.size() % 2 == 0;
        Timing o, t;
        if (oursFirst) {
            o = timeOnce(true, op, input, archive);
            t = timeOnce(false, op, input, archive);
        } else {
            t = timeOnce(false, op, input, archive);
            o = timeOnce(true, op, input, archive);
        }
        if (o.wallMs < 0 || t.wallMs < 0) return state.SkipWithError("a side failed");
        ours.push_back(o.wallMs);
        theirs.push_back(t.wallMs);
        ratios.push_back(o.wallMs / t.wallMs);
        cpuOurs.push_back(o.cpuMs);
        cpuTheirs.push_back(t.cpuMs);
        cpuRatios.push_back(o.cpuMs / std::max(t.cpuMs, 0.001));
        state.SetIterationTime((o.wallMs + t.wallMs) / 1000.0);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["ours_ms"] = median(ours);
    state.counters["infozip_ms"] = median(theirs);
    state.counters["ratio"] = median(ratios);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["cpu_ours_ms"] = median(cpuOurs);
    state.counters["cpu_infozip_ms"] = median(cpuTheirs);
    state.counters["cpu_ratio"] = median(cpuRatios);
    state.counters["cpu_ratio_min"] = *std::min_element(cpuRatios.begin(), cpuRatios.end());
    state.counters["cpu_ratio_max"] = *std::max_element(cpuRatios.begin(), cpuRatios.end());
    state.SetLabel(baselineLabel(op, input).toStdString());
}

void BM_Interleaved_AddSmallFiles(benchmark::State& s) { interleaved(s, Operation::Add, Shape::SmallFiles); }
void BM_Interleaved_ExtractSmallFiles(benchmark::State& s) { interleaved(s, Operation::Extract, Shape::SmallFiles); }
void BM_Interleaved_TestSmallFiles(benchmark::State& s) { interleaved(s, Operation::Test, Shape::SmallFiles); }
void BM_Interleaved_ExtractNestedFiles(benchmark::State& s) { interleaved(s, Operation::Extract, Shape::NestedFiles); }
void BM_Interleaved_TestNestedFiles(benchmark::State& s) { interleaved(s, Operation::Test, Shape::NestedFiles); }
void BM_Interleaved_AddLargeFile(benchmark::State& s) { interleaved(s, Operation::Add, Shape::LargeFile); }
void BM_Interleaved_ExtractLargeFile(benchmark::State& s) { interleaved(s, Operation::Extract, Shape::LargeFile); }
void BM_Interleaved_TestLargeFile(benchmark::State& s) { interleaved(s, Operation::Test, Shape::LargeFile); }
BENCHMARK(BM_Interleaved_AddSmallFiles)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BM_Interleaved_ExtractSmallFiles)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BM_Interleaved_TestSmallFiles)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BM_Interleaved_ExtractNestedFiles)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BM_Interleaved_TestNestedFiles)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BM_Interleaved_AddLargeFile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Interleaved_ExtractLargeFile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Interleaved_TestLargeFile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// ---------------------------------------------------------------------------------------
// System calls: one extraction (into an empty folder) and one test of each side under
// `strace -f -c`, its summary's total calls and failing calls.

struct CallCount {
    double calls = -1;
    double failing = 0;
};

CallCount tracedOnce(bool ours, Operation op, const Input& input, const QString& archive) {
    const QString out = interleavedFolder() + QStringLiteral("/timed-out");
    if (op == Operation::Extract) emptyFolder(out);
    const QString summary = interleavedFolder() + QStringLiteral("/strace.txt");
    QFile::remove(summary);
    const auto [program, args] = commandOf(ours, op, input, archive, out);
    QStringList traced{QStringLiteral("-f"), QStringLiteral("-c"), QStringLiteral("-o"), summary, program};
    if (runQuiet(QStringLiteral("strace"), traced << args, input.parent) != 0) return {};
    QFile f(summary);
    if (!f.open(QIODevice::ReadOnly)) return {};
    // The last line: "100.00    seconds    usecs/call    calls    errors total" (errors
    // left empty when none failed).
    const QStringList words = QString::fromLatin1(f.readAll()).trimmed().split(u'\n').last().simplified().split(u' ');
    if (words.size() < 5 || words.last() != QLatin1String("total")) return {};
    CallCount c;
    c.calls = words[3].toDouble();
    c.failing = words.size() >= 6 ? words[4].toDouble() : 0;
    return c;
}

void systemCalls(benchmark::State& state, Operation op, Shape shape) {
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        return state.SkipWithError("strace is not installed");
    QDir().mkpath(interleavedFolder());
    const Input input = inputOf(shape);
    const QString archive = infozipArchiveOf(input);
    if (!sameAnswers(op, input, archive)) return state.SkipWithError("the two sides answered differently");
    CallCount ours, theirs;
    for (auto _ : state) {
        ours = tracedOnce(true, op, input, archive);
        theirs = tracedOnce(false, op, input, archive);
        if (ours.calls < 0 || theirs.calls < 0) return state.SkipWithError("a side failed under strace");
    }
    state.counters["ours_calls"] = ours.calls;
    state.counters["ours_failing"] = ours.failing;
    state.counters["infozip_calls"] = theirs.calls;
    state.counters["infozip_failing"] = theirs.failing;
    state.SetLabel(baselineLabel(op, input).toStdString());
}

void BM_SystemCalls_ExtractSmallFiles(benchmark::State& s) { systemCalls(s, Operation::Extract, Shape::SmallFiles); }
void BM_SystemCalls_ExtractNestedFiles(benchmark::State& s) { systemCalls(s, Operation::Extract, Shape::NestedFiles); }
void BM_SystemCalls_TestSmallFiles(benchmark::State& s) { systemCalls(s, Operation::Test, Shape::SmallFiles); }
BENCHMARK(BM_SystemCalls_ExtractSmallFiles)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SystemCalls_ExtractNestedFiles)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SystemCalls_TestSmallFiles)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

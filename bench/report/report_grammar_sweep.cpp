// The sweep of report shapes drawn from the whole template grammar: many more seeds than the
// data tests run, each checked against SQL as report/data/tests/report_grammar.h describes,
// with the engine's row and component ledgers on. It is a search for faults, not a timing: it
// prints what it ran, every shape that printed otherwise than SQL answers, and the count by
// family, and ends with status 1 when it found any.
//
//   dossara_report_grammar_sweep [FIRST_SEED [COUNT]]   (default: seeds 1 to 10,000)
//
// DOSSARA_GRAMMAR_ALL=1 draws the known-open features too (as the test does).

#include "report/data/tests/report_grammar.h"

#include "report/page/units.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <set>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The ledgers judge every job, as in the tests.
    if (qEnvironmentVariableIsEmpty("DOSSARA_ROW_LEDGER")) qputenv("DOSSARA_ROW_LEDGER", "check");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const unsigned first = args.size() > 1 ? args.at(1).toUInt() : 1;
    const unsigned count = args.size() > 2 ? args.at(2).toUInt() : 10000;
    reportgrammar::PrepareGrammar();
    std::set<reportgrammar::Feature> leftOut;
    if (qEnvironmentVariable("DOSSARA_GRAMMAR_ALL") != QLatin1String("1"))
        for (const reportgrammar::KnownOpen& k : reportgrammar::KnownOpenFaults()) leftOut.insert(k.feature);
    const QDir memory(QStringLiteral("/dev/shm"));
    const QString base = memory.exists() && QFileInfo(memory.path()).isWritable() ? memory.path() : QDir::tempPath();
    long masters = 0, rows = 0, pages = 0;
    int differing = 0;
    std::map<QString, std::pair<int, unsigned>> families;  // family → shapes, first seed
    for (unsigned seed = first; seed < first + count; ++seed) {
        const reportgrammar::Shape shape = reportgrammar::DrawShape(seed, leftOut);
        QTemporaryDir folder(QDir(base).filePath(QStringLiteral("report-grammar-XXXXXX")));
        const reportgrammar::Outcome outcome = reportgrammar::RunShape(shape, folder.path());
        masters += outcome.masters;
        rows += outcome.rows;
        pages += outcome.pages;
        if (outcome.faults.isEmpty()) continue;
        ++differing;
        std::set<QString> found;
        for (const QString& f : outcome.faults) found.insert(reportgrammar::FamilyOf(f));
        for (const QString& f : found) {
            auto& [shapes, firstSeed] = families[f];
            if (shapes++ == 0) firstSeed = seed;
        }
        std::printf("%s\n", qPrintable(shape.Describe()));
        for (const QString& fault : outcome.faults.mid(0, 8)) std::printf("  %s\n", qPrintable(fault));
        std::fflush(stdout);
    }
    std::printf("report grammar: %u shapes (seeds %u to %u), %ld masters, %ld rows, %ld pages, %d shapes differing\n", count,
                first, first + count - 1, masters, rows, pages, differing);
    for (const auto& [family, found] : families)
        std::printf("  %s: %d shapes (first seed %u)\n", qPrintable(family), found.first, found.second);
    report::SetScreenPixelsPerInch(0);
    return differing == 0 ? 0 : 1;
}

// The sweep of generated shapes of nested sub-reports: many more seeds than the test runs,
// each checked as report/output/tests/nested_shapes.h describes. It is a search for faults,
// not a timing: it prints every shape that printed otherwise than the rules and SQL say, then
// the faults by kind (how many shapes show each, and the first seeds), and ends with status 1
// when it found any.
//
//   dossara_nested_shapes_sweep [FIRST_SEED [COUNT]]   (default: seeds 1 to 10,000)
//
// NESTED_SHAPES_FAULTS=n shows up to n faults of each shape (default 8);
// NESTED_SHAPES_DUMP=1 writes each page's marks and texts and the texts expected, in order,
// to the error output (for looking into one seed);
// NESTED_SHAPES_SKIP_KNOWN=1 leaves out the seeds of nestedshapes::KnownOpenSeeds (what the
// benchmark check runs, so that it fails only on faults not known yet).

#include "report/output/tests/nested_shapes.h"
#include "report/output/tests/report_shapes.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <set>
#include <vector>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const unsigned first = args.size() > 1 ? args.at(1).toUInt() : 1;
    const unsigned count = args.size() > 2 ? args.at(2).toUInt() : 10000;
    const int shown =
        qEnvironmentVariableIsEmpty("NESTED_SHAPES_FAULTS") ? 8 : qEnvironmentVariableIntValue("NESTED_SHAPES_FAULTS");
    const bool skipKnown = qEnvironmentVariableIntValue("NESTED_SHAPES_SKIP_KNOWN") != 0;
    reportshapes::PrepareShapes();
    int shapes = 0, faulty = 0, skipped = 0;
    long rows = 0, pages = 0;
    std::map<QString, std::vector<unsigned>> byKind;  // kind → the seeds that show it
    for (unsigned seed = first; seed < first + count; ++seed) {
        if (skipKnown && nestedshapes::KnownOpenSeeds().count(seed)) {
            ++skipped;
            continue;
        }
        const nestedshapes::Shape shape = nestedshapes::DrawShape(seed);
        QTemporaryDir folder(reportshapes::ScratchFolderTemplate());
        const nestedshapes::Outcome outcome = nestedshapes::RunShape(shape, folder.path());
        ++shapes;
        rows += outcome.rows;
        pages += outcome.pages;
        if (outcome.faults.empty()) continue;
        ++faulty;
        std::set<QString> kinds;
        for (const nestedshapes::Fault& f : outcome.faults) kinds.insert(f.kind);
        for (const QString& kind : kinds) byKind[kind].push_back(seed);
        std::printf("%s\n", qPrintable(shape.Describe()));
        std::printf("  kinds: %s\n", qPrintable(QStringList(kinds.begin(), kinds.end()).join(QStringLiteral("; "))));
        for (const QString& fault : outcome.Texts(shown)) std::printf("  %s\n", qPrintable(fault));
        std::fflush(stdout);
    }
    std::printf("\n%d shapes (seeds %u to %u): %ld rows, %ld pages; %d printed otherwise than the rules and SQL say\n",
                shapes, first, first + count - 1, rows, pages, faulty);
    if (skipped > 0) std::printf("%d known-open seeds left out\n", skipped);
    // The families first (what a kind says before its colon), then every kind.
    std::map<QString, std::set<unsigned>> byFamily;
    for (const auto& [kind, seeds] : byKind)
        byFamily[kind.section(QLatin1Char(':'), 0, 0)].insert(seeds.begin(), seeds.end());
    std::printf("faults by family (shapes, first seeds):\n");
    for (const auto& [family, seeds] : byFamily) {
        QStringList some;
        for (auto it = seeds.begin(); it != seeds.end() && some.size() < 10; ++it) some << QString::number(*it);
        std::printf("  %5zu  %s: %s\n", seeds.size(), qPrintable(family), qPrintable(some.join(QLatin1Char(' '))));
    }
    std::printf("faults by kind (shapes, first seeds):\n");
    for (const auto& [kind, seeds] : byKind) {
        QStringList some;
        for (size_t i = 0; i < seeds.size() && i < 10; ++i) some << QString::number(seeds[i]);
        std::printf("  %5zu  %s: %s\n", seeds.size(), qPrintable(kind), qPrintable(some.join(QLatin1Char(' '))));
    }
    return faulty == 0 ? 0 : 1;
}

// The sweep of generated report shapes: many more seeds than the test runs, each checked
// against SQL as report/output/tests/report_shapes.h describes. It is a search for faults,
// not a timing: it prints what it ran and every shape that printed otherwise than SQL
// answers, and ends with status 1 when it found any.
//
//   dossara_report_shapes_sweep [FIRST_SEED [COUNT]]   (default: seeds 1001 to 4000)

#include "report/output/tests/report_shapes.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const unsigned first = args.size() > 1 ? args.at(1).toUInt() : 1001;
    const unsigned count = args.size() > 2 ? args.at(2).toUInt() : 3000;
    reportshapes::PrepareShapes();
    int shapes = 0, faulty = 0;
    long masters = 0, details = 0, pages = 0;
    for (unsigned seed = first; seed < first + count; ++seed) {
        const reportshapes::Shape shape = reportshapes::DrawShape(seed);
        QTemporaryDir folder(reportshapes::ScratchFolderTemplate());
        const reportshapes::Outcome outcome = reportshapes::RunShape(shape, folder.path());
        ++shapes;
        masters += outcome.masters;
        details += outcome.details;
        pages += outcome.pages;
        if (outcome.faults.isEmpty()) continue;
        ++faulty;
        std::printf("%s\n", qPrintable(shape.Describe()));
        for (const QString& fault : outcome.faults.mid(0, 8)) std::printf("  %s\n", qPrintable(fault));
    }
    std::printf("%d shapes (seeds %u to %u): %ld masters, %ld detail rows, %ld pages; %d printed otherwise than SQL\n",
                shapes, first, first + count - 1, masters, details, pages, faulty);
    return faulty == 0 ? 0 : 1;
}

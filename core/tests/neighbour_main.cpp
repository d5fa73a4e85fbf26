// Test helper: the other program of the two-program matrix. Opens the small database as the
// program opens it and does one kind of its work again and again for a while, printing each
// message it shows ("message: <text>", line breaks as blanks) and after each run "ok" or
// "refused"; "ready" once the database is open, "end" at the end.
//   dossara_core_neighbour <folder> <work> <milliseconds>

#include "core/tests/two_programs.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <exception>
#include <memory>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) return 2;
    const int work = args[2].toInt();
    const int milliseconds = args[3].toInt();
    if (work < 0 || work >= coretest::kNeighbourWorkCount) return 2;
    auto log = std::make_unique<coretest::MessageLog>();
    log->OnMessage = [](const QString& text) {
        std::printf("message: %s\n", qPrintable(QString(text).replace(u'\n', u' ').replace(u'\r', u' ')));
        std::fflush(stdout);
    };
    ui::SetDialogService(std::move(log));
    try {
        coretest::OpenProgram program(args[1]);
        if (!program.opened) return 3;
        std::printf("ready\n");
        std::fflush(stdout);
        QElapsedTimer running;
        running.start();
        for (int n = 0; running.elapsed() < milliseconds; ++n) {
            const bool done = coretest::kNeighbourWork[work].run(program, n);
            std::printf(done ? "ok\n" : "refused\n");
            std::fflush(stdout);
            QCoreApplication::processEvents();
        }
    } catch (const std::exception& e) {
        std::printf("message: uncaught: %s\nrefused\n", e.what());
    }
    std::printf("end\n");
    std::fflush(stdout);
    return 0;
}

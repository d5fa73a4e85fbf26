// Test helper: the other program of the two-program matrix. Opens the small database as the
// program opens it and does one kind of its work again and again for a while, printing each
// message it shows ("message: <text>", line breaks as blanks) and after each run "ok" or
// "refused"; "ready" once the database is open, "end" at the end. With <finished>, it goes on
// past the milliseconds until that many runs finished (on a loaded machine a run may take
// long), but never past a minute.
//   dossara_core_neighbour <folder> <work> <milliseconds> [<finished>]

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
    if (args.size() != 4 && args.size() != 5) return 2;
    const int work = args[2].toInt();
    const int milliseconds = args[3].toInt();
    const int leastFinished = args.size() == 5 ? args[4].toInt() : 0;
    constexpr qint64 kLimit = 60000;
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
        int finished = 0;
        for (int n = 0; running.elapsed() < milliseconds || (finished < leastFinished && running.elapsed() < kLimit); ++n) {
            const bool done = coretest::kNeighbourWork[work].run(program, n);
            if (done) ++finished;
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

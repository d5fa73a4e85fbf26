// report-run: loads a report template file, binds its dataset pipelines to the tables of a
// database folder, and previews the report, prints it on a named queue, renders its pages
// to PNG files, or exports it through a registered file device.
//
//   report-run TEMPLATE --data FOLDER [--bind SOURCE=TABLE]... [--pipeline NAME=TABLE]...
//              [--password-file FILE] [--ignore-warnings] [--timeout SECONDS] ACTION
//   ACTION: --preview | --print QUEUE [--copies N] [--collate] [--dialog]
//         | --png FOLDER | --export DEVICE FILE [--file-type comma|tab|fixed|custom]
//                                             [--delimiter TEXT]
//
// --dialog shows the print dialog first, and the search dialog and the progress dialog (whose
// Cancel stops the job) when the report asks for them; without it a run asks nothing.
//
// --help needs no display and lists the devices --export takes; neither do --png, --export
// and --print without --dialog, which take Qt's offscreen platform where there is no display. A fixed-length export pads
// each saved text to its SaveLength, so a template none of whose saved texts has one would
// write nothing: that is refused with a message. A custom export writes the saved texts of a
// band output as one line with --delimiter between them (required with custom).
//
// What the template holds that cannot be read (an unknown class or property, a value of the
// wrong kind, a pipeline that is not there), and what the run could not place on any page,
// is named on the standard error output; the report runs without it, and report-run ends
// with status 2 unless --ignore-warnings is given. Status 1: the report could not be run.
//
// --timeout SECONDS stops the job once the run has taken that long (at the page being made,
// as Cancel does; reading the template is not cut short) and ends with status 1: a report
// whose pages never end (a detail band printing each record 2,147,483,647 times) cannot
// hold report-run for ever.
//
// A pipeline's data source SOURCE is bound to the table given by --bind, else to the
// table named like the source without a leading "ds" ("dsPackages" -> "Packages.db").
// --pipeline makes a dataset pipeline the template refers to but does not hold (pipelines
// live beside the report, not in its template).
//
// A query on a server alias needs the alias's password. It is never taken on the command
// line (other users see a process's arguments) and never printed: it is read from the first
// line of --password-file FILE, else from the environment variable REPORT_RUN_PASSWORD, else
// asked on the terminal without echo when standard input is one. Without any of them the
// run ends with status 1, saying how to give it.

#include "app/report_run.h"

#include "platform/ui/gui/widget_dialog_service.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace {

/// A run that shows no window (--png, --export, --print without --dialog) needs no display:
/// where there is none (neither DISPLAY nor WAYLAND_DISPLAY) and no platform is chosen, it
/// runs on Qt's offscreen platform instead of ending at "could not connect to display".
void chooseOffscreenWithoutDisplay(int argc, char** argv) {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return;
    bool windowless = false;
    bool window = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        for (const char* option : {"--png", "--export", "--print"})
            if (a == option || a.startsWith(QByteArray(option) + '=')) windowless = true;
        if (a == "--preview" || a == "--dialog") window = true;
    }
    if (windowless && !window) qputenv("QT_QPA_PLATFORM", "offscreen");
}

bool asksForHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        for (const char* help : {"--help", "-h", "-?", "--help-all"})
            if (std::strcmp(argv[i], help) == 0) return true;
    return false;
}

/// Whether the run shows windows the user answers: the preview (no other action given) or
/// the dialogs of --dialog.
bool showsWindows(int argc, char** argv) {
    bool action = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--dialog") return true;
        for (const char* option : {"--png", "--export", "--print"})
            if (a == option || a.startsWith(QByteArray(option) + '=')) action = true;
    }
    return !action;
}

}  // namespace

int main(int argc, char** argv) {
    if (asksForHelp(argc, argv)) {
        // No window is needed for the help, so no display either.
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("report-run"));
        std::fputs(qPrintable(report_run::HelpText()), stdout);
        return 0;
    }
    chooseOffscreenWithoutDisplay(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("report-run"));
    // The preview and the dialogs are windows the user answers: they need the dialog service
    // of the Widgets side (without it a modal window ends at once). Runs that ask nothing keep
    // the default service, which logs what it would have asked.
    if (showsWindows(argc, argv)) ui::InstallGuiServices();
    return report_run::Run(QApplication::arguments());
}

#pragma once

// report-run as a function: the program (app/report_run_main.cpp) makes the application and
// the dialog service and runs it; a test runs it in its own process the same way.

#include <QString>
#include <QStringList>

namespace report_run {

/// The text of --help, with the device names the output unit registers.
QString HelpText();

/// Runs report-run on its command line (the program name first) in an application that
/// exists, through the dialog service installed: 0 done, 1 the report could not be run (the
/// reason on the standard error output), 2 done with template warnings (unless
/// --ignore-warnings).
int Run(const QStringList& aArguments);

}  // namespace report_run

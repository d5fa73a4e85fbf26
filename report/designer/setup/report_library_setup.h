#pragma once

namespace report {

// Registers everything a program that designs and runs reports needs of the report library:
// the output unit and its forms, the report, pipeline and cross-tab classes, the template
// dialogs, the component palettes, the designer's forms and Data page, the data workspace's
// windows, the cross-tab's windows and the script editor's texts. Dossara and report-design
// both start through it, so the two never differ in what they offer.
void InstallReportLibrary();

}  // namespace report

#pragma once

// The one place that registers every area's classes, dialogs, adapters and seams at
// start-up. The programs dossara, report-design and report-run start through it, so what a
// template may hold, which dialog a report opens and what a script reaches never differ
// between them; their tests start through it too.

namespace app {

/// Every report area: the report library's part (report, pipeline, draw-command and
/// cross-tab classes, the template dialogs, the components' script adapters, the palettes,
/// the designer's forms and pages, the data workspace, the code workspace's texts) and the
/// report explorer's window. Safe to call more than once.
void RegisterReportAreas();

/// What the records manager registers beyond the report areas: the confirmation dialogs
/// of the records core. The database tools and the main window's commands are installed
/// with the main window (app::RecordsManager).
void RegisterRecordsAreas();

}  // namespace app

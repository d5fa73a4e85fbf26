/*
 * Two flat lists of install calls with no state of their own; both begin with the window-frame
 * hints, so a program that registers only the report areas has them too.
 */
#include "app/every_area.h"

#include "core/gui/confirm_dialogs.h"
#include "core/gui/last_resort.h"
#include "services/gui/database_destination.h"
#include "services/gui/template_manager.h"
#include "report/designer/explorer/report_explorer_form.h"
#include "report/designer/setup/report_library_setup.h"

#include "platform/ui/gui/window_frame.h"

namespace app {

void RegisterReportAreas() {
    ui::InstallFrameHints();
    report::InstallReportLibrary();
    report::RegisterReportExplorerForm();
}

void RegisterRecordsAreas() {
    // Dossara calls both functions, so there this runs twice.
    ui::InstallFrameHints();
    core::InstallConfirmationDialogs();
    core::InstallWriteFailureTexts();
    services::InstallPackageCleaners();
    services::InstallCopyCleaner();
}

}  // namespace app

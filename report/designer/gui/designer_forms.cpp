/*
 * Runs the registrations behind the designer's dialogs, editors and wizards in one fixed sequence,
 * starting with the text module "tsIDE". Calling the function again after it has completed does
 * nothing.
 */
#include "report/designer/gui/designer_forms.h"

#include "report/designer/gui/barcode_dialog.h"
#include "report/designer/gui/calc_order_dialog.h"
#include "report/designer/gui/group_dialog.h"
#include "report/designer/gui/label_wizard.h"
#include "report/designer/gui/page_setting_dialog.h"
#include "report/designer/gui/page_setup_dialog.h"
#include "report/designer/gui/position_dialogs.h"
#include "report/designer/gui/print_to_file_setup_dialog.h"
#include "report/designer/gui/report_wizard.h"
#include "report/designer/gui/rtf_editor.h"
#include "report/designer/gui/small_design_dialogs.h"
#include "report/page/resource_manager.h"

namespace report {

void RegisterDesignerForms() {
    // The initializer of a function-local static runs once, even when threads call together. If
    // one of the registrations throws, `done` stays uninitialized and the next call starts the
    // whole list again from the top.
    static const bool done = [] {
        // The designer's texts can come from its language module, "tsIDE.<language>".
        ppGetResourceManager().RegisterModule(QStringLiteral("tsIDE"));
        InstallBarCodeDialog();
        InstallRTFEditor();
        InstallPageSetupDialog();
        InstallPageSettingDialog();
        RegisterReportWizard();
        RegisterLabelTemplateWizard();
        RegisterGroupDialog();
        RegisterPositionDialogs();
        RegisterPrintToFileSetupDialog();
        RegisterSmallDesignDialogs();
        RegisterCalcOrderDialog();
        return true;
    }();
    (void)done;
}

}  // namespace report

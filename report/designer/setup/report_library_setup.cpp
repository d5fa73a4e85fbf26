#include "report/designer/setup/report_library_setup.h"

#include "report/crosstab/crosstab_classes.h"
#include "report/crosstab/gui/crosstab_designer.h"
#include "report/designer/data/data_tab_unit.h"
#include "report/designer/gui/designer_forms.h"
#include "report/designer/gui/new_items_dialog.h"
#include "report/model/db_pipeline.h"
#include "report/model/palette_registry.h"
#include "report/model/report_classes.h"
#include "report/output/dialog_registry.h"
#include "report/output/gui/output_forms.h"
#include "report/output/producer.h"
#include "report/script/gui/script_gui_texts.h"

namespace report {

void InstallReportLibrary() {
    InitializeOutputUnit();
    RegisterOutputForms();
    RegisterReportClasses();
    RegisterPipelineClasses();
    InstallRegisteredTemplateDialogs();
    InstallPaletteRegistry();
    RegisterDesignerForms();
    RegisterNewItemsDialog();
    data::RegisterDataTab();
    RegisterCrossTabClasses();
    RegisterCrossTabWindows();
    ::script::gui::InitializeScriptGuiUnit();
}

}  // namespace report

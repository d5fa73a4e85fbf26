#include "report/designer/setup/report_library_setup.h"

#include "platform/db/gui/server_alias_dialogs.h"
#include "report/crosstab/crosstab_classes.h"
#include "report/crosstab/gui/crosstab_designer.h"
#include "report/designer/data/data_tab_unit.h"
#include "report/designer/gui/designer_forms.h"
#include "report/designer/gui/new_items_dialog.h"
#include "report/model/db_pipeline.h"
#include "report/model/graphic_types.h"
#include "report/model/gui/template_dialogs.h"
#include "report/model/look_ahead_listener.h"
#include "report/model/palette_registry.h"
#include "report/model/report_classes.h"
#include "report/output/dialog_registry.h"
#include "report/output/gui/output_forms.h"
#include "report/output/producer.h"
#include "report/script/gui/script_gui_texts.h"
#include "report/script/object_adapters.h"

namespace report {

void InstallReportLibrary() {
    // Server aliases as the user keeps them, each asking for its password on first use.
    dbgui::LoadServerAliases();
    dbgui::InstallServerLogIn();
    InitializeOutputUnit();
    RegisterOutputForms();
    RegisterReportClasses();
    // The picture forms a data image may read beside Bitmap, Icon and MetaFile.
    RegisterGraphicTypes();
    RegisterPipelineClasses();
    InstallLookAheadListeners();
    // The template dialogs answer the template reader; a form registered for their
    // abstract classes goes before them.
    InstallTemplateDialogs();
    InstallRegisteredTemplateDialogs();
    InstallPaletteRegistry();
    RegisterDesignerForms();
    RegisterNewItemsDialog();
    data::RegisterDataTab();
    RegisterCrossTabClasses();
    RegisterCrossTabWindows();
    ::script::gui::InitializeScriptGuiUnit();
    // What scripts reach of every report object, there before the first script runs.
    ::script::RegisterObjectAdapters();
}

}  // namespace report

// What the programs register at start-up, asked of the registries themselves: every class
// on the designer's palettes can be read from a template and reached by scripts, every
// abstract dialog of the report library has its form, the seams the engine calls are
// filled, and every command of the records manager's main window has its handler. The
// programs start through app::RegisterReportAreas and app::RecordsManager, and so do these
// tests: a registration left out of them fails here.

#include "app/every_area.h"
#include "app/records_manager.h"

#include "core/command_registry.h"

#include "report/data/data_view.h"
#include "report/designer/explorer/report_explorer.h"
#include "report/designer/gui/barcode_dialog.h"
#include "report/model/palette_registry.h"
#include "report/model/script_adapter.h"
#include "report/model/template.h"
#include "report/output/design_dialogs.h"
#include "report/output/device.h"
#include "report/output/dialog_registry.h"
#include "report/output/wizard.h"
#include "report/page/class_library.h"
#include "report/page/draw_command.h"

#include "platform/settings/ini_document.h"
#include "platform/stream/class_registry.h"

#include <QAction>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ReportAreas : public ::testing::Test {
protected:
    static void SetUpTestSuite() { app::RegisterReportAreas(); }
};

TEST_F(ReportAreas, every_palette_component_is_a_class_that_templates_hold_and_scripts_reach) {
    const TppRegList& palette = ppGetComponentRegList();
    ASSERT_GT(palette.Count(), 0);
    for (int i = 0; i < palette.Count(); ++i) {
        const QString name = palette.Items(i).Name;
        SCOPED_TRACE(name.toStdString());
        const auto* entry = static_cast<const TppRegComponent*>(palette.Items(i).Object);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(report::GetClass(name), entry->ComponentClass);
        EXPECT_TRUE(stream::ClassRegistry::Global().Contains(name));
        // Scripts reach the component through an adapter of its own class or of a class of
        // the report library between it and the plain component.
        const TraRTTI* adapter = raGetRTTI(entry->ComponentClass);
        ASSERT_NE(adapter, nullptr);
        EXPECT_TRUE(report::InheritsFrom(entry->ComponentClass, adapter->RefClass()));
    }
}

TEST_F(ReportAreas, every_abstract_dialog_of_the_report_library_has_its_form) {
    const char* const dialogs[] = {
        TppCustomNewDialog::kClassName,          TppCustomGroupDialog::kClassName,
        TppCustomPositionDialog::kClassName,     TppCustomBandPositionDialog::kClassName,
        TppCustomPrintToFileSetupDialog::kClassName, TppCustomGridDialog::kClassName,
        TppCustomMemoDialog::kClassName,         TppCustomDBTextDialog::kClassName,
        TppCustomDBCalcDialog::kClassName,       TppCustomShiftDialog::kClassName,
        TppCustomDrillDownDialog::kClassName,    TppCustomDataDialog::kClassName,
        TppCustomCalcTimingDialog::kClassName,   TppCustomCalcOrderDialog::kClassName,
        TppCustomPreviewer::kClassName,          TppCustomPrintDialog::kClassName,
        TppCustomCancelDialog::kClassName,       TppCustomAutoSearchDialog::kClassName,
        TppCustomCalcDialog::kClassName,         TppCustomAboutDialog::kClassName,
        TppCustomFormatDialog::kClassName,       TppCustomCrossTabDesignerForm::kClassName,
        TppCustomDataSettingsDialog::kClassName, TdaCustomJoinTableDialog::kClassName,
        TppCustomRTFEditor::kClassName,          TppCustomMailMergeDialog::kClassName,
        TppCustomPageSetupDialog::kClassName,    TppCustomPageSettingDialog::kClassName,
        TdaCustomPreviewDataDialog::kClassName,  TppCustomBarCodeDialog::kClassName,
    };
    for (const char* dialog : dialogs) {
        SCOPED_TRACE(dialog);
        const report::FormClass* form = report::ppGetFormClass(QString::fromLatin1(dialog));
        ASSERT_NE(form, nullptr);
        EXPECT_FALSE(form->name.isEmpty());
    }
    EXPECT_TRUE(report::ppReportExplorerForm());
}

TEST_F(ReportAreas, the_seams_the_engine_calls_are_filled) {
    // A look-ahead total listens for its later values.
    TppDrawVariable command;
    EXPECT_NE(report::makeLookAheadListener(command), nullptr);
    // The template reader asks through a dialog, not the plain message box.
    const report::TemplateErrorPrompt errorPrompt = report::SetTemplateErrorPrompt({});
    EXPECT_TRUE(errorPrompt);
    report::SetTemplateErrorPrompt(errorPrompt);
    const report::TemplateNamePrompt namePrompt = report::SetTemplateNamePrompt({});
    EXPECT_TRUE(namePrompt);
    report::SetTemplateNamePrompt(namePrompt);
    // The output devices the preview, printing and exports choose from.
    QList<QPair<QString, TppDeviceClass>> devices;
    ppGetDeviceClasses(devices);
    QStringList names;
    for (const auto& device : devices) names << device.first;
    for (const char* device : {"Screen", "Printer", "ReportTextFile"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(device))) << device << " in " << names.join(u' ').toStdString();
}

TEST(RecordsManager, every_command_of_the_main_window_has_its_handler) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    settings::SetConfigRoot(config.path());
    app::RegisterRecordsAreas();
    app::RegisterReportAreas();
    app::RecordsManager manager;
    const std::vector<QAction*>& actions = manager.MainForm().CommandActions();
    ASSERT_FALSE(actions.empty());
    for (const QAction* action : actions)
        EXPECT_TRUE(core::HasCommand(action->objectName())) << action->objectName().toStdString();
}

}  // namespace

#pragma once
// The main window of the search session tests, and steps a user takes in it, shared by the
// tests that replay sessions of them:
// the selected branch deleted (answered Yes), the Books View customised (its Publisher field
// added when it lacks it, deleted when it has it, then OK) and the search indexes rebuilt
// from Tools > Rebuild Search Indexes through the index build window.

#include "core/globals.h"
#include "core/gui/customize_toolbar.h"
#include "core/gui/explorer.h"
#include "core/gui/main_form.h"
#include "core/gui/qs_search.h"
#include "core/gui/tree_note_form.h"
#include "core/main_data_mod.h"
#include "core/search_data.h"
#include "core/settings_store.h"
#include "core/view_tables.h"
#include "core/win_registry.h"
#include "core/gui/field_properties.h"
#include "core/gui/qs_make.h"
#include "core/gui/view_customizer.h"
#include "core/gui/view_form.h"
#include "core/view_control.h"
#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <memory>

#include <gtest/gtest.h>

namespace coretest {

/// The main window on `folder` with what the program installs at start-up for searching,
/// the View windows, the explorer and the tree notes; started and shown with its tree.
struct SearchMainWindow {
    std::unique_ptr<TMainForm> form;
    TMainDataMod* data = nullptr;
    std::unique_ptr<TSearchData> search;
    std::unique_ptr<core::ViewTables> tables;

    void Start(const QString& folder) {
        form = std::make_unique<TMainForm>();
        data = new TMainDataMod(form.get());
        form->SetDataModule(data);
        form->SetSplashPauseMs(0);
        search = std::make_unique<TSearchData>(*data);
        tables = std::make_unique<core::ViewTables>(ViewControl(), *data, *search);
        tables->Install();
        search->Tables = tables.get();
        search->Views = &ViewControl();
        core::InstallSearchCommands(*search, form.get());
        InstallViewWindows(ViewControl(), *tables, form.get(), data);
        core::InstallExplorer(form.get());
        core::InstallTreeNotes(form.get(), *tables);
        form->SetParameters({"/db:" + folder});
        form->resize(900, 600);
        form->show();
        ASSERT_TRUE(testsupport::WaitFor([&] { return form->StartupDone(); }, 20000));
        ASSERT_TRUE(Globals().DatabaseOpen);
        ASSERT_TRUE(testsupport::WaitFor(
            [&] { return core::Explorer() && core::Explorer()->TreeView->topLevelItemCount() > 0; }, 20000));
        core::WriteRegBool("Preferences", "Messages", "Confirmation", "Views: Customize Warning", false);
    }
};

inline void DeleteSelectedBranch(QWidget* mainForm) {
    testsupport::DialogAnswerer answers;
    answers.ExpectMessage("Are you sure you want to delete this branch\\?", ui::Button::Yes,
                          ui::MessageKind::Confirmation);
    mainForm->findChild<QAction*>("A_DeleteBranch")->trigger();
    ASSERT_EQ(answers.Pending(), 0);
}

/// `window` is the Books View's window, shown.
inline void CustomiseBooksPublisher(TViewBaseForm* window) {
    ASSERT_NE(window, nullptr);
    auto* c = window->findChild<core::ViewCustomizer*>("ViewCustomizer");
    ASSERT_NE(c, nullptr);
    c->FormPU_CustomizeClick();
    auto* toolbox = core::CustomizeToolbar();
    ASSERT_NE(toolbox, nullptr);
    int publisher = -1;
    for (int f = 0; f < ViewControl().GetViewFieldCount(0); ++f)
        if (ViewControl().ViewDefs[0].FieldDefs[size_t(f)].FieldName == QStringLiteral("Publisher")) publisher = f;
    testsupport::DialogAnswerer answers;
    if (publisher < 0) {
        ASSERT_TRUE(testsupport::Click(toolbox, "FieldToolBtn"));
        answers.ExpectModal<TFieldProperties>([](TFieldProperties& d) {
            d.FP_FieldName->setText(QStringLiteral("Publisher"));
            d.FP_LabelCaption->setText(QStringLiteral("Publisher"));
            testsupport::Click(&d, "OKBtn");
        });
        QTest::mouseClick(window->findChild<QWidget*>("FieldArea"), Qt::LeftButton, {}, QPoint(300, 200));
    } else {
        c->ToggleFieldDelete(publisher);
        answers.ExpectMessage("is about to be deleted", ui::Button::Yes);
    }
    ASSERT_TRUE(testsupport::Click(toolbox, "OKBtn"));
    ASSERT_EQ(answers.Pending(), 0);
    ASSERT_FALSE(Globals().CustomizeMode);
}

inline void RebuildIndexesFromMenu(QWidget* mainForm) {
    testsupport::DialogAnswerer answers;
    answers.ExpectModal<TQSMake>([](TQSMake& make) {
        make.A_Build->trigger();
        EXPECT_TRUE(make.LastSuccess());
        make.A_Close->trigger();
    });
    ASSERT_TRUE(testsupport::TriggerAction(mainForm, "A_RebuildIndex"));
    ASSERT_EQ(answers.Pending(), 0);
}

}  // namespace coretest

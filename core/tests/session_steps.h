#pragma once
// Steps a user takes in the main window, shared by the tests that replay sessions of them:
// the selected branch deleted (answered Yes), the Books View customised (its Publisher field
// added when it lacks it, deleted when it has it, then OK) and the search indexes rebuilt
// from Tools > Rebuild Search Indexes through the index build window.

#include "core/globals.h"
#include "core/gui/customize_toolbar.h"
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

#include <gtest/gtest.h>

namespace coretest {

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

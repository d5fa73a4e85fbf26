/*
 * Drives TppForm dialogs with real widgets and simulated clicks and keys, then compares hook
 * counts, visibility, result codes and text. Hooks and button handlers are lambdas that record
 * into local variables, and an expected message is registered before the call that raises it.
 */
#include "report/output/gui/form.h"
#include "testsupport/qt_printers.h"

#include "report/output/dialog_registry.h"
#include "report/output/gui/up_down.h"
#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

TEST(Form, destroying_a_form_runs_its_close_hooks_in_order) {
    QStringList ran;
    auto* form = new TppForm;
    // OnFirstClose stays unset here, so the destructor has to pass over the empty hook and still
    // run the second one.
    form->OnSecondClose = [&](report::ReportForm*) { ran << "second"; };
    delete form;
    EXPECT_EQ(ran, QStringList{"second"});

    ran.clear();
    form = new TppForm;
    form->OnFirstClose = [&](report::ReportForm*) { ran << "first"; };
    form->OnSecondClose = [&](report::ReportForm*) { ran << "second"; };
    delete form;
    EXPECT_EQ(ran, (QStringList{"first", "second"}));
}

TEST(Form, a_warning_from_an_ok_handler_keeps_the_dialog_open_and_activation_runs_once_per_show) {
    testsupport::DialogAnswerer answers;
    TppForm form;
    int activations = 0;
    form.OnActivate = [&](report::ReportForm*) { ++activations; };
    form.show();
    EXPECT_TRUE(testsupport::WaitFor([&] { return activations == 1; }));
    answers.ExpectMessage(QStringLiteral("^Enter a number of copies\\.$"), ui::Button::Ok, ui::MessageKind::Warning);
    // A new dialog's result is already 0, so Accepted is set first; the check below then shows
    // that the warning cleared it.
    form.setResult(QDialog::Accepted);
    form.ShowWarning(QStringLiteral("Enter a number of copies."));
    EXPECT_EQ(form.result(), 0);
    EXPECT_TRUE(form.isVisible());
    QCoreApplication::processEvents();
    EXPECT_EQ(activations, 1);
}

TEST(Form, a_cancel_handler_runs_once_whether_the_button_escape_or_the_close_box_leaves) {
    enum class Way { Button, Escape, CloseBox };
    for (const Way way : {Way::Button, Way::Escape, Way::CloseBox}) {
        SCOPED_TRACE(int(way));
        TppForm form;
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), &form);
        cancel->setObjectName(QStringLiteral("btnCancel"));
        // Escape and the close box do not touch the button themselves, so a count of one shows
        // that the form routes them through its click handler, and that reject() inside the
        // handler does not start it again.
        int runs = 0;
        // As the designer's dialogs connect it: the handler does its cancel work, then rejects.
        QObject::connect(cancel, &QPushButton::clicked, &form, [&] {
            ++runs;
            form.reject();
        });
        form.show();
        ASSERT_TRUE(testsupport::WaitFor([&] { return form.isVisible(); }));
        switch (way) {
            case Way::Button: QTest::mouseClick(cancel, Qt::LeftButton); break;
            case Way::Escape: QTest::keyClick(&form, Qt::Key_Escape); break;
            case Way::CloseBox: form.close(); break;
        }
        EXPECT_EQ(runs, 1);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), int(QDialog::Rejected));
    }
}

TEST(Form, the_arrow_control_sits_inside_its_edit_box_and_steps_its_number) {
    TppForm form;
    form.resize(200, 80);
    auto* edit = new QLineEdit(&form);
    edit->setObjectName(QStringLiteral("CopiesEdit"));
    edit->setGeometry(20, 20, 80, 24);
    edit->setText(QStringLiteral("1"));
    TppUpDown* arrows = TppUpDown::CreateForEdit(edit);
    // The control is inset by 2 from the edit's right, top and bottom edges: left is 83, top 20 +
    // 2, height 24 - 2 * 2.
    EXPECT_EQ(arrows->geometry(), QRect(20 + 80 - 15 - 2, 22, 15, 20));
    form.show();
    QTest::mouseClick(arrows, Qt::LeftButton, {}, QPoint(7, 3));
    EXPECT_EQ(edit->text(), "2");
    // y = 17 is in the lower half, which steps down. From 2, 200 steps would reach -198, so
    // stopping at -100 shows a lower limit.
    for (int i = 0; i < 200; ++i) QTest::mouseClick(arrows, Qt::LeftButton, {}, QPoint(7, 17));
    EXPECT_EQ(edit->text(), "-100");
    testsupport::GrabToPng(&form, QStringLiteral("report_up_down"));
}

}  // namespace

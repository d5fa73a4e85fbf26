// The designer's small dialogs and the position dialogs, each reached through the dialog
// registry (directly or by the command that runs it for an object), with the report and its
// language, driven by object name; file choices and messages answered through the dialog
// service; the report checked after OK, Apply and Cancel.

#include "report/designer/gui/calc_order_dialog.h"
#include "report/designer/gui/design_dialog_commands.h"
#include "designer_fixture.h"
#include "report/designer/gui/popup_menu.h"
#include "report/designer/gui/position_dialogs.h"
#include "report/designer/gui/small_design_dialogs.h"
#include "report/model/memo.h"
#include "report/model/variable.h"
#include "report/output/gui/up_down.h"
#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

namespace {

using designertest::PackagesReport;
using designertest::place;

// Registers the three groups of dialogs before each test, since the forms are created through the
// registry, and takes them out again afterwards. Tests either call run, which creates a form by
// its abstract class, or trigger the command that shows the dialog for a report object.
class DesignDialogs : public designertest::DesignerTest {
protected:
    void SetUp() override {
        DesignerTest::SetUp();
        report::RegisterPositionDialogs();
        report::RegisterSmallDesignDialogs();
        report::RegisterCalcOrderDialog();
    }
    void TearDown() override {
        // The dialogs are unregistered before the base class tears down, the reverse of the order
        // in SetUp.
        report::UnRegisterPositionDialogs();
        report::UnRegisterSmallDesignDialogs();
        report::UnRegisterCalcOrderDialog();
        DesignerTest::TearDown();
    }

    /// The registered form of Abstract with the report and its language, shown modally with
    /// `fill` driving it as T; answers how it ended.
    template <class Abstract, class T>
    report::ModalResult run(TppCustomReport* aReport, std::function<void(Abstract&)> setUp, std::function<void(T&)> fill) {
        // CreateForm hands over a raw pointer, and the unique_ptr deletes the form when run
        // returns. A lambda given to run must therefore copy out what the test needs later,
        // because the form is gone by then.
        std::unique_ptr<Abstract> form(report::CreateForm<Abstract>(nullptr));
        EXPECT_NE(form, nullptr);
        if (!form) return report::ModalResult::mrNone;
        // Language and report are set before setUp and before the form is shown, so both are in
        // place when its show handler runs. Without a report, language index 0 is used.
        report::ppSetFormLanguageIndex(form.get(), aReport ? aReport->LanguageIndex() : 0);
        report::ppSetFormReport(form.get(), aReport);
        if (setUp) setUp(*form);
        // ShowModal blocks until the dialog closes, so the driver has to be queued before the
        // call. It runs inside the modal loop and must itself close the dialog, or ShowModal would
        // not return.
        answers.ExpectModal<T>([fill](T& d) {
            // Focus checks and typed keys depend on the dialog being the active window, which a
            // test run does not guarantee by itself. Processing events lets the activation and the
            // show take effect before fill looks at any control.
            d.activateWindow();
            QApplication::setActiveWindow(&d);
            QApplication::processEvents();
            fill(d);
        });
        const report::ModalResult result = form->ShowModal();
        // Nothing may be left over: an expected dialog or message that never appeared fails the
        // test here.
        EXPECT_EQ(answers.Pending(), 0);
        return result;
    }

    /// Types into an edit and leaves it (Enter).
    static void typeInto(QLineEdit* aEdit, const QString& aText) {
        aEdit->setFocus();
        aEdit->selectAll();
        aEdit->setText(aText);
        // setText does not emit editingFinished, but Return in a QLineEdit does, and that is what
        // starts the check of the entry.
        QTest::keyClick(aEdit, Qt::Key_Return);
    }

    // One queue serves modal dialogs, messages and file choices alike. Expectations can also be
    // added from inside a running driver.
    testsupport::DialogAnswerer answers;
};

// Position dialogs ---------------------------------------------------------------------------------

TEST_F(DesignDialogs, the_position_dialog_steps_by_the_unit_and_applies_through_the_popup_command) {
    PackagesReport r;
    r.report->SetUnits(TppUnitType::utInches);
    // The bounds are in thousandths of a millimetre whatever the report's unit: 1270 is 1.27 mm,
    // which is 1.27 / 25.4 = 0.05 inch.
    r.package->SetmmBounds(1270, 0, 5080, 50800);  // left 0.05 inch
    TppPopupMenu* menu = report::DesignPopupMenu(r.package);
    ASSERT_NE(menu, nullptr);
    QAction* item = menu->ItemByName(QStringLiteral("Position"));
    ASSERT_TRUE(item && item->isEnabled());
    // Queued before the menu item is triggered, because the command shows the dialog modally and
    // returns only after it closes.
    answers.ExpectModal<TppPositionDialog>([](TppPositionDialog& d) {
        QApplication::processEvents();
        EXPECT_EQ(d.windowTitle(), "Position");
        EXPECT_DOUBLE_EQ(d.Step(), 0.1);
        EXPECT_EQ(d.edtLeft->text(), "0.05");
        // A data text has no stretchable rows: the form is shorter.
        EXPECT_TRUE(d.edtStopPosition->isHidden());
        EXPECT_TRUE(d.edtBottomOffset->isHidden());
        d.StepEdit(d.edtLeft, -1);  // 0.05 - 0.1 stops at 0
        EXPECT_EQ(d.edtLeft->text(), "0");
        d.StepEdit(d.edtTop, +1);
        EXPECT_EQ(d.edtTop->text(), "0.1");
        testsupport::GrabToPng(&d, QStringLiteral("position_dialog"));
        // OK reads the value being typed.
        d.edtWidth->setFocus();
        d.edtWidth->setText("1.5");
        d.btnOK->click();
    });
    item->trigger();
    EXPECT_EQ(answers.Pending(), 0);
    // Inches are turned back into thousandths of a millimetre: 0.1 * 25400 = 2540 for the top and
    // 1.5 * 25400 = 38100 for the width.
    EXPECT_EQ(r.package->mmLeft(), 0);
    EXPECT_EQ(r.package->mmTop(), 2540);
    EXPECT_EQ(r.package->mmWidth(), 38100);
}

// A memo, unlike the data text above, shows the stretch rows. Following the parent's height locks
// its top and height edits, while the width stays free.
TEST_F(DesignDialogs, position_rows_follow_the_class_and_the_parent_locks) {
    PackagesReport r;
    auto* memo = place<TppMemo>(r.detail, QStringLiteral("ppNotes"), 0, 0, 25400, 5080);
    memo->SetParentHeight(true);
    // In this unit the edits show the stored numbers unconverted, so one step of 1000 takes the
    // width from 25400 to 24400.
    r.report->SetUnits(TppUnitType::utMMThousandths);
    answers.ExpectModal<TppPositionDialog>([this](TppPositionDialog& d) {
        answers.ExpectMessage(QStringLiteral("^Invalid Value$"), ui::Button::Ok, ui::MessageKind::Warning);
        QApplication::processEvents();
        EXPECT_DOUBLE_EQ(d.Step(), 1000);
        EXPECT_FALSE(d.edtStopPosition->isHidden());
        EXPECT_FALSE(d.edtTop->isEnabled());
        EXPECT_FALSE(d.edtHeight->isEnabled());
        const QString top = d.edtTop->text();
        // StepEdit is called directly and so does not pass through the disabled arrow; it has to
        // respect the lock itself.
        d.StepEdit(d.edtTop, +1);  // locked: nothing moves
        EXPECT_EQ(d.edtTop->text(), top);
        d.StepEdit(d.edtWidth, -1);
        EXPECT_EQ(d.edtWidth->text(), "24400");
        d.StepEdit(d.edtBottomOffset, -1);  // offsets have no lower limit
        EXPECT_EQ(d.edtBottomOffset->text(), "-1000");
        // Apply writes at once; a bad value keeps the dialog open.
        d.btnApply->click();
        // The dialog is made active again so that the Return key sent by typeInto reaches the edit
        // and sets off the queued warning.
        d.activateWindow();
        QApplication::setActiveWindow(&d);
        typeInto(d.edtOverFlowOffset, "abc");
        EXPECT_TRUE(d.isVisible());
        // This value is good but comes after Apply, so Cancel must drop it. That is why the memo's
        // overflow offset is still 0 at the end, while the width and bottom offset that were
        // applied stay.
        d.edtOverFlowOffset->setText("2000");
        d.btnCancel->click();
    });
    EXPECT_TRUE(report::RunPositionDialog(memo));  // Apply changed it; Cancel keeps that
    EXPECT_EQ(memo->mmWidth(), 24400);
    EXPECT_EQ(memo->mmBottomOffset(), -1000);
    EXPECT_EQ(memo->mmOverFlowOffset(), 0);
}

// Print position and print count must not go below 0, and a step down at that limit changes
// nothing. The print count therefore ends at 2 after one step down and two up, not at 1.
TEST_F(DesignDialogs, the_band_position_dialog_edits_height_print_position_and_count) {
    PackagesReport r;
    r.report->SetUnits(TppUnitType::utMillimeters);
    answers.ExpectModal<TppBandPositionDialog>([](TppBandPositionDialog& d) {
        QApplication::processEvents();
        EXPECT_FALSE(d.edtPrintCount->isHidden());     // the detail band counts
        EXPECT_FALSE(d.edtBandsPerRecord->isHidden());  // the detail band prints records in rows
        EXPECT_EQ(d.edtBandsPerRecord->text(), "1");
        EXPECT_EQ(d.edtPrintPosition->text(), "0");
        d.StepEdit(d.edtPrintPosition, -1);  // the down arrow stops at 0
        EXPECT_EQ(d.edtPrintPosition->text(), "0");
        d.StepEdit(d.edtPrintCount, -1);
        EXPECT_EQ(d.edtPrintCount->text(), "0");
        d.StepEdit(d.edtPrintCount, +1);
        d.StepEdit(d.edtPrintCount, +1);
        d.StepEdit(d.edtHeight, +1);
        testsupport::GrabToPng(&d, QStringLiteral("band_position_dialog"));
        d.btnOK->click();
    });
    TppPopupMenu* menu = report::DesignPopupMenu(r.detail);
    ASSERT_NE(menu, nullptr);
    menu->ItemByName(QStringLiteral("Position"))->trigger();
    EXPECT_EQ(r.detail->PrintCount(), 2);
    // The height is edited in millimetres but stored in thousandths, so 7350 stands for 7.35 mm.
    EXPECT_EQ(r.detail->mmHeight(), 7350);
}

// Uses the dialog on its own, without registry or report: values go in through its fields and come
// out through OnApply. Zero bands per record is corrected to 1 when the edit is left, so Apply
// already hands over the corrected value.
TEST_F(DesignDialogs, bands_per_record_of_zero_becomes_one) {
    TppBandPositionDialog d;
    d.BandsPerRecord = 3;
    int applied = 0;
    d.OnApply = [&](TppCustomBandPositionDialog* dialog) { applied = dialog->BandsPerRecord; };
    d.show();
    QApplication::processEvents();
    d.edtBandsPerRecord->setText("0");
    // Changing the text from code does not count as leaving the edit, so the signal that starts
    // the correction is sent by hand.
    Q_EMIT d.edtBandsPerRecord->editingFinished();
    EXPECT_EQ(d.edtBandsPerRecord->text(), "1");
    d.btnApply->click();
    EXPECT_EQ(applied, 1);
}

// Format and grid ------------------------------------------------------------------------------

TEST_F(DesignDialogs, the_format_dialog_takes_a_format_from_its_list_and_is_compact_without_one) {
    PackagesReport r;
    QString chosen;
    const auto result = run<TppCustomFormatDialog, TppFormatDialog>(
        r.report,
        [](TppCustomFormatDialog& f) {
            f.SetDisplayFormat(QStringLiteral("#,0"));
            // Each entry holds the sample to display and the format itself, parted by character 1.
            // Picking the second entry must put the part after the separator, 0.00, into the edit
            // and not the sample 1234.00.
            f.SetFormatList({QStringLiteral("1,234") + QChar(1) + "#,0", QStringLiteral("1234.00") + QChar(1) + "0.00"});
        },
        [&](TppFormatDialog& d) {
            EXPECT_EQ(d.windowTitle(), "Format");
            EXPECT_EQ(d.edtDisplayFormat->text(), "#,0");
            EXPECT_EQ(d.GetFormatList().size(), 2);
            testsupport::GrabToPng(&d, QStringLiteral("format_dialog"));
            QListWidgetItem* second = d.lbxDisplayFormats->item(1);
            // An item view takes its mouse events on the viewport, and visualItemRect answers in
            // viewport coordinates, so the click is sent there. This also runs the dialog's own
            // click handling, which setting the current row would not prove.
            QTest::mouseClick(d.lbxDisplayFormats->viewport(), Qt::LeftButton, {},
                              d.lbxDisplayFormats->visualItemRect(second).center());
            EXPECT_EQ(d.edtDisplayFormat->text(), "0.00");
            d.btnOK->click();
            // The format is read after OK but still inside the driver, because run deletes the
            // form before it returns.
            d.GetDisplayFormat(chosen);
        });
    EXPECT_EQ(result, report::ModalResult::mrOk);
    EXPECT_EQ(chosen, "0.00");

    int fullHeight = 0;
    {
        // Measures the height of a dialog that has a format list, as the reference for the compact
        // one. It is never shown, so no answer is queued for it.
        TppFormatDialog full;
        full.SetFormatList({QStringLiteral("x") + QChar(1) + "y"});
        fullHeight = full.height();
    }
    // With no setUp the format list stays empty, which hides the list box and makes the form 123
    // pixels lower.
    run<TppCustomFormatDialog, TppFormatDialog>(r.report, {}, [&](TppFormatDialog& d) {
        EXPECT_TRUE(d.lbxDisplayFormats->isHidden());
        EXPECT_EQ(d.height(), fullHeight - 123);
        testsupport::GrabToPng(&d, QStringLiteral("format_dialog_compact"));
        d.btnCancel->click();
    });
}

// Checks both directions of the range 2 to 128. Out-of-range values given by the caller, here 0
// and 300, are replaced by 8 without a message, whereas out-of-range values typed by the user
// raise an error and keep the focus.
TEST_F(DesignDialogs, grid_sizes_are_checked_on_leaving_and_invalid_ones_given_show_as_eight) {
    PackagesReport r;
    TppCustomGridDialog* seen = nullptr;
    const auto result = run<TppCustomGridDialog, TppGridDialog>(
        r.report,
        [&](TppCustomGridDialog& g) {
            g.XGridSpace = 0;
            g.YGridSpace = 300;
            g.SnapToGrid = true;
            seen = &g;
        },
        [this](TppGridDialog& d) {
            // The two messages are queued in the order the driver provokes them: first X through
            // the typed 200, then Y through OK.
            answers.ExpectMessage(QStringLiteral("^Grid size X must be an integer between 2 and 128\\.$"), ui::Button::Ok,
                                  ui::MessageKind::Error);
            answers.ExpectMessage(QStringLiteral("^Grid size Y must be an integer between 2 and 128\\.$"), ui::Button::Ok,
                                  ui::MessageKind::Error);
            EXPECT_EQ(d.windowTitle(), "Grid Options");
            EXPECT_EQ(d.edtXGridSize->text(), "8");
            EXPECT_EQ(d.edtYGridSize->text(), "8");
            EXPECT_TRUE(d.cbxSnapToGrid->isChecked());
            testsupport::GrabToPng(&d, QStringLiteral("grid_dialog"));
            // 1 then 6 gives 16 without a message.
            d.edtXGridSize->setFocus();
            // The digits arrive one at a time, so the text is briefly 1, which is below the
            // minimum of 2. No message may appear, because the check waits until the edit is left.
            d.edtXGridSize->clear();
            QTest::keyClicks(d.edtXGridSize, "16");
            EXPECT_EQ(d.edtXGridSize->text(), "16");
            typeInto(d.edtXGridSize, "200");  // message 349, the focus stays
            EXPECT_EQ(QApplication::focusWidget(), d.edtXGridSize);
            // X is made valid again before the focus moves to Y; leaving it at 200 would bring up
            // another X message, for which no answer is queued.
            typeInto(d.edtXGridSize, "16");
            // OK validates the edit being typed: a bad Y keeps the dialog open.
            d.edtYGridSize->setFocus();
            d.edtYGridSize->setText("x");
            d.btnOK->click();
            EXPECT_TRUE(d.isVisible());
            d.edtYGridSize->setText("12");
            d.cbxDisplayGrid->click();
            d.btnOK->click();
        });
    EXPECT_EQ(result, report::ModalResult::mrOk);
    // Exactly one error for each edit: the checks on leaving and on OK must not report the same
    // bad entry twice.
    EXPECT_EQ(answers.Prompts().filter("Error").size(), 2);
    Q_UNUSED(seen);
}

// The grid values can be set by property name, without knowing the dialog's class. The property
// setters write the same fields that the abstract class exposes, so both views must agree.
TEST_F(DesignDialogs, the_designer_takes_the_grid_values_through_the_form_properties) {
    std::unique_ptr<TppCustomGridDialog> form(report::CreateForm<TppCustomGridDialog>(nullptr));
    // The abstract class does not itself give a QObject, so the cast goes sideways through the
    // real object to its form base. It needs the run-time check and answers null if the registered
    // form were no QObject.
    auto* object = dynamic_cast<QObject*>(form.get());
    ASSERT_NE(object, nullptr);
    object->setProperty("XGridSpace", 12);
    object->setProperty("DisplayGrid", true);
    EXPECT_EQ(form->XGridSpace, 12);
    EXPECT_TRUE(form->DisplayGrid);
    // Nobody set this one, so it shows the default of 8.
    EXPECT_EQ(object->property("YGridSpace").toInt(), 8);
}

// Memo editor ------------------------------------------------------------------------------------

TEST_F(DesignDialogs, the_memo_editor_loads_and_saves_text_files) {
    PackagesReport r;
    auto* memo = place<TppMemo>(r.summary, QStringLiteral("ppAbout"), 0, 0, 50800, 12700);
    memo->SetLines({QStringLiteral("first line")});
    QTemporaryDir files;
    const QString in = files.filePath(QStringLiteral("Notes.TXT"));
    {
        // The inner block closes the file at its end, which flushes the text before the dialog
        // opens the same file.
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("apt: command-line package manager\ndpkg: the package database\n");
    }
    const QString out = files.filePath(QStringLiteral("copy.txt"));
    answers.ExpectModal<TppMemoDialog>([&](TppMemoDialog& d) {
        // The file dialogs are answered in this order, so Load must be clicked before Save.
        answers.ExpectFileToOpen(in).ExpectFileToSave(out);
        QApplication::processEvents();
        EXPECT_EQ(d.windowTitle(), "Memo Editor");
        EXPECT_EQ(d.memMemo->toPlainText(), "first line");
        d.btnLoad->click();
        // The line break at the end of the file ends the second line and does not add an empty
        // third one.
        EXPECT_EQ(d.GetLines(), (QStringList{"apt: command-line package manager", "dpkg: the package database"}));
        EXPECT_EQ(d.FileName, in);
        d.btnSave->click();
        testsupport::GrabToPng(&d, QStringLiteral("memo_dialog"));
        d.btnOK->click();
    });
    EXPECT_TRUE(report::RunMemoDialog(memo));
    EXPECT_EQ(memo->Lines(), (QStringList{"apt: command-line package manager", "dpkg: the package database"}));
    QFile saved(out);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Compares raw bytes: Save must end the last line with a line break too, so loading and saving
    // gives back the same file.
    EXPECT_EQ(saved.readAll(), QByteArray("apt: command-line package manager\ndpkg: the package database\n"));
}

// Calculations, reset group, shift, drill-down -------------------------------------------------------

TEST_F(DesignDialogs, calculations_and_reset_group_are_taken_on_ok_only) {
    PackagesReport r;
    auto* total = place<TppDBCalc>(r.section->FooterBand(), QStringLiteral("ppSectionSize"), 63500, 0, 25400, 5080);
    total->SetDataPipeline(r.pipeline);
    total->SetDataField(QStringLiteral("Size"));
    total->SetDBCalcType(TppDBCalcType::dcSum);
    answers.ExpectModal<TppDBCalcDialog>([](TppDBCalcDialog& d) {
        QApplication::processEvents();
        EXPECT_EQ(d.windowTitle(), "Calculations");
        EXPECT_EQ(d.cbxCalcType->currentText(), "Sum");
        // Index -1 means no reset group, although the list already offers the one group of the
        // report.
        EXPECT_EQ(d.cbxResetGroup->currentIndex(), -1);
        EXPECT_EQ(d.cbxResetGroup->count(), 1);
        EXPECT_EQ(QApplication::focusWidget(), d.cbxCalcType);
        d.cbxCalcType->setCurrentIndex(4);
        d.cbxResetGroup->setCurrentIndex(0);
        testsupport::GrabToPng(&d, QStringLiteral("calculations_dialog"));
        d.btnOK->click();
    });
    EXPECT_TRUE(report::RunDBCalcDialog(total));
    // Row 4 of the list arrives as dcAverage and row 0 of the groups as the report's section
    // group, so both lists must keep the order the command expects.
    EXPECT_EQ(total->DBCalcType(), TppDBCalcType::dcAverage);
    EXPECT_EQ(total->ResetGroup(), r.section);

    // The reset group of a data text, through its popup item; Cancel keeps it.
    r.size->SetResetGroup(r.section);
    answers.ExpectModal<TppDBTextDialog>([](TppDBTextDialog& d) {
        QApplication::processEvents();
        EXPECT_EQ(d.windowTitle(), "Reset Group");
        EXPECT_EQ(d.cbxResetGroup->currentIndex(), 0);
        testsupport::GrabToPng(&d, QStringLiteral("reset_group_dialog"));
        // Clearing the choice and cancelling must leave the group as it was. The same change is
        // made again below with OK, where index -1 becomes a null reset group.
        d.cbxResetGroup->setCurrentIndex(-1);
        d.btnCancel->click();
    });
    TppPopupMenu* menu = report::DesignPopupMenu(r.size);
    ASSERT_TRUE(menu->ItemByName(QStringLiteral("ResetGroup"))->isEnabled());
    menu->ItemByName(QStringLiteral("ResetGroup"))->trigger();
    EXPECT_EQ(r.size->ResetGroup(), r.section);
    answers.ExpectModal<TppDBTextDialog>([](TppDBTextDialog& d) {
        QApplication::processEvents();
        d.cbxResetGroup->setCurrentIndex(-1);
        d.btnOK->click();
    });
    EXPECT_TRUE(report::RunResetGroupDialog(r.size));
    EXPECT_EQ(r.size->ResetGroup(), nullptr);
}

// Covers the two dialogs built on the common selection form: the first through the command for an
// object, the second through the registry with a list made by hand.
TEST_F(DesignDialogs, shift_and_drill_down_choose_by_the_name_before_the_colon) {
    PackagesReport r;
    auto* notes = place<TppMemo>(r.summary, QStringLiteral("ppNotes"), 0, 0, 50800, 5080);
    auto* more = place<TppMemo>(r.summary, QStringLiteral("ppMore"), 0, 6000, 50800, 5080);
    answers.ExpectModal<TppShiftDialog>([](TppShiftDialog& d) {
        QApplication::processEvents();
        EXPECT_EQ(d.windowTitle(), "Shift Relative To");
        EXPECT_EQ(d.lblDescription->text(), "Set object position based on");
        EXPECT_EQ(d.cbxSelectionList->currentText(), "<None>");
        // The list shows the user name, Notes, while the object is named ppNotes. findText answers
        // -1 when there is no match, so the index is checked before it is used.
        const int at = d.cbxSelectionList->findText(QStringLiteral("Notes"));
        ASSERT_GE(at, 0);
        d.cbxSelectionList->setCurrentIndex(at);
        testsupport::GrabToPng(&d, QStringLiteral("shift_dialog"));
        d.btnOK->click();
    });
    EXPECT_TRUE(report::RunShiftDialog(more));
    EXPECT_EQ(more->ShiftRelativeTo(), notes);

    // A name that matches no entry selects nothing; the part before ":" is the name.
    QString name;
    run<TppCustomDrillDownDialog, TppDrillDownDialog>(
        r.report,
        [](TppCustomDrillDownDialog& f) {
            f.SetSelectionList({QStringLiteral("<None>"), QStringLiteral("Package:ppPackage"), QStringLiteral("Size:ppSize")});
            // This name is not in the list, so the index must be -1; falling back to the first
            // entry would silently turn an unknown name into <None>.
            f.SelectedName = QStringLiteral("Missing");
        },
        [&](TppDrillDownDialog& d) {
            EXPECT_EQ(d.windowTitle(), "Drill Down Component");
            EXPECT_EQ(d.cbxSelectionList->currentIndex(), -1);
            EXPECT_EQ(QApplication::focusWidget(), d.cbxSelectionList);
            d.cbxSelectionList->setCurrentIndex(2);
            testsupport::GrabToPng(&d, QStringLiteral("drill_down_dialog"));
            d.btnOK->click();
            // Row 2 is Size:ppSize, and only the part before the colon, Size, comes back.
            name = d.SelectedName;
        });
    EXPECT_EQ(name, "Size");
}

// Data, timing, insert field ------------------------------------------------------------------------

TEST_F(DesignDialogs, the_data_dialog_sets_master_and_detail_pipelines) {
    PackagesReport r;
    // A second pipeline besides the one in the report gives the detail list something new to
    // choose. It is looked up by its user name, SectionList, not by its component name.
    auto* second = new TppDBPipeline(&r.form);
    second->SetName(QStringLiteral("plSections"));
    second->SetUserName(QStringLiteral("SectionList"));
    answers.ExpectModal<TppDataDialog>([](TppDataDialog& d) {
        QApplication::processEvents();
        EXPECT_EQ(d.windowTitle(), "Data");
        // At least <None> and the two pipelines. The assertion stops the driver before it reads
        // items that might not exist.
        ASSERT_GE(d.lbxMasterData->count(), 3);
        EXPECT_EQ(d.lbxMasterData->item(0)->text(), "<None>");
        EXPECT_NE(d.lbxMasterData->currentItem()->text(), "<None>");
        EXPECT_EQ(d.lbxDetailData->currentItem()->text(), "<None>");
        d.lbxMasterData->setCurrentRow(0);
        const auto found = d.lbxDetailData->findItems(QStringLiteral("SectionList"), Qt::MatchExactly);
        // Collects the names on offer only to print them if the pipeline is not found exactly
        // once.
        QStringList all;
        for (int i = 0; i < d.lbxDetailData->count(); ++i) all << d.lbxDetailData->item(i)->text();
        ASSERT_EQ(found.size(), 1) << all.join(",").toStdString();
        d.lbxDetailData->setCurrentItem(found.first());
        testsupport::GrabToPng(&d, QStringLiteral("data_dialog"));
        d.btnOK->click();
    });
    EXPECT_TRUE(report::RunDataDialog(r.report, nullptr));
    // The master choice goes to the report and the detail choice to its detail band, and <None>
    // becomes a null pipeline.
    EXPECT_EQ(r.report->DataPipeline(), nullptr);
    EXPECT_EQ(r.detail->DataPipeline(), second);
}

// The event chosen on each side decides what its second list offers. A group event fills it with
// the report's groups, while a page event disables it and the report itself is stored as the
// component.
TEST_F(DesignDialogs, timing_lists_the_groups_for_group_events_and_stores_the_report_for_page_events) {
    PackagesReport r;
    auto* count = place<TppVariable>(r.section->FooterBand(), QStringLiteral("ppCount"), 0, 0, 25400, 5080);
    answers.ExpectModal<TppCalcTimingDialog>([](TppCalcTimingDialog& d) {
        QApplication::processEvents();
        EXPECT_EQ(d.windowTitle(), "Timing");
        EXPECT_EQ(d.cbxCalcType->count(), 12);
        EXPECT_EQ(d.cbxCalcType->itemText(11), "GroupBeforeFooter");
        // The event's enum value is used as the row, so the list must keep the order of the enum.
        // The signal is then sent by hand because Qt emits activated only for a choice by the
        // user.
        d.cbxCalcType->setCurrentIndex(int(TppVarEventType::veGroupStart));
        Q_EMIT d.cbxCalcType->activated(d.cbxCalcType->currentIndex());
        EXPECT_EQ(d.lblCalcComponent->text(), "Group");
        EXPECT_TRUE(d.cbxCalcComponent->isEnabled());
        EXPECT_EQ(d.cbxCalcComponent->count(), 1);
        d.cbxResetType->setCurrentIndex(int(TppVarEventType::vePageEnd));
        Q_EMIT d.cbxResetType->activated(d.cbxResetType->currentIndex());
        EXPECT_EQ(d.lblResetComponent->text(), "Data Pipeline");
        EXPECT_FALSE(d.cbxResetComponent->isEnabled());
        testsupport::GrabToPng(&d, QStringLiteral("timing_dialog"));
        d.btnOK->click();
    });
    EXPECT_TRUE(report::RunCalcTimingDialog(count));
    EXPECT_EQ(count->CalcType(), TppVarEventType::veGroupStart);
    // The driver never picks a group: with a single one in the list, the dialog takes it by
    // itself.
    EXPECT_EQ(count->CalcComponent(), r.section);
    EXPECT_EQ(count->ResetType(), TppVarEventType::vePageEnd);
    EXPECT_EQ(count->ResetComponent(), r.report);
}

// A double click both chooses the field and closes the dialog with OK, so the driver clicks no
// button.
TEST_F(DesignDialogs, insert_field_answers_the_double_clicked_field) {
    PackagesReport r;
    // Starts with a text that is neither empty nor a field name, so the final check cannot pass
    // unless the driver ran to its end.
    QString field = QStringLiteral("unset");
    const auto result = run<TppCustomMailMergeDialog, TppMailMergeDialog>(
        r.report, [](TppCustomMailMergeDialog& f) { f.SetFieldList({"Package", "Section", "Size"}); },
        [&](TppMailMergeDialog& d) {
            EXPECT_EQ(d.windowTitle(), "Insert Field");
            EXPECT_EQ(d.GetSelectedField(), "");
            testsupport::GrabToPng(&d, QStringLiteral("insert_field_dialog"));
            QListWidgetItem* item = d.lbxFields->item(1);
            d.lbxFields->setCurrentItem(item);
            QTest::mouseClick(d.lbxFields->viewport(), Qt::LeftButton, {}, d.lbxFields->visualItemRect(item).center());
            QTest::mouseDClick(d.lbxFields->viewport(), Qt::LeftButton, {}, d.lbxFields->visualItemRect(item).center());
            field = d.GetSelectedField();
        });
    EXPECT_EQ(result, report::ModalResult::mrOk);
    EXPECT_EQ(field, "Section");
}

// Calc order and about -------------------------------------------------------------------------------

TEST_F(DesignDialogs, calc_order_moves_variables_at_once_and_cancel_puts_every_order_back) {
    PackagesReport r;
    auto* first = place<TppVariable>(r.detail, QStringLiteral("ppFirst"), 0, 0, 10000, 5080);
    auto* second = place<TppVariable>(r.detail, QStringLiteral("ppSecond"), 10000, 0, 10000, 5080);
    auto* third = place<TppVariable>(r.detail, QStringLiteral("ppThird"), 20000, 0, 10000, 5080);
    // Variables placed in the same band are numbered from 0 in the order they were placed.
    ASSERT_EQ(first->CalcOrder(), 0);
    ASSERT_EQ(third->CalcOrder(), 2);
    auto names = [](QTreeWidget* list) {
        QStringList n;
        for (int i = 0; i < list->topLevelItemCount(); ++i) n << list->topLevelItem(i)->text(0);
        return n;
    };
    answers.ExpectModal<TppCalcOrderDialog>([&](TppCalcOrderDialog& d) {
        QApplication::processEvents();
        EXPECT_EQ(d.windowTitle(), "Calc Order");
        EXPECT_EQ(d.GetSelection(), r.detail);
        EXPECT_EQ(names(d.lvVariables), (QStringList{"First", "Second", "Third"}));
        d.spbMoveUp->click();  // the first cannot move up
        EXPECT_EQ(first->CalcOrder(), 0);
        d.lvVariables->setCurrentItem(d.lvVariables->topLevelItem(2));
        d.spbMoveUp->click();
        d.spbMoveUp->click();
        // Read while the dialog is still open: moves are written to the variables at once. Two
        // clicks take Third from 2 to 0, which works only if the moved row stays selected between
        // them.
        EXPECT_EQ(third->CalcOrder(), 0);
        EXPECT_EQ(names(d.lvVariables), (QStringList{"Third", "First", "Second"}));
        d.spbMoveDown->click();
        EXPECT_EQ(names(d.lvVariables), (QStringList{"First", "Third", "Second"}));
        testsupport::GrabToPng(&d, QStringLiteral("calc_order_dialog"));
        d.btnCancel->click();
    });
    TppPopupMenu* menu = report::DesignPopupMenu(r.detail);
    menu->ItemByName(QStringLiteral("CalcOrder"))->trigger();
    // Cancel must restore all three numbers, not only that of the variable last moved, since each
    // move also shifts a neighbour.
    EXPECT_EQ(first->CalcOrder(), 0);
    EXPECT_EQ(second->CalcOrder(), 1);
    EXPECT_EQ(third->CalcOrder(), 2);

    answers.ExpectModal<TppCalcOrderDialog>([&](TppCalcOrderDialog& d) {
        QApplication::processEvents();
        // The same kind of move ended with OK: First changes places with Second and the new order
        // stays.
        d.lvVariables->setCurrentItem(d.lvVariables->topLevelItem(0));
        d.spbMoveDown->click();
        d.btnOK->click();
    });
    EXPECT_TRUE(report::RunCalcOrderDialog(r.detail));
    EXPECT_EQ(second->CalcOrder(), 0);
    EXPECT_EQ(first->CalcOrder(), 1);
}

// Tab or Shift+Tab while a variable's name is edited in place in the calc-order list (F2) ends
// the edit as Enter does: the variable is renamed and stays current, and no other variable's
// name is opened for editing, so the letters typed next rename nothing.
TEST_F(DesignDialogs, tab_in_the_calc_order_name_editor_renames_and_opens_no_other_editor) {
    PackagesReport r;
    QList<TppVariable*> variables;
    for (const char* name : {"ppFirst", "ppSecond", "ppThird"})
        variables << place<TppVariable>(r.detail, QString::fromLatin1(name), 10000 * int(variables.size()), 0, 10000, 5080);
    struct Case {
        int row;
        Qt::Key key;
        const char* text;
        QStringList after;
    };
    // The cases build on each other, so the second expects Middle from the first. Each row has a
    // neighbour in the direction of its key, Tab from row 1 to row 2 and Shift+Tab from row 2 to
    // row 1, where an editor could wrongly open.
    const Case cases[] = {{1, Qt::Key_Tab, "Middle", {"First", "Middle", "Third"}},
                          {2, Qt::Key_Backtab, "Last", {"First", "Middle", "Last"}}};
    answers.ExpectModal<TppCalcOrderDialog>([&](TppCalcOrderDialog& d) {
        d.show();
        d.activateWindow();
        QApplication::setActiveWindow(&d);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            d.lvVariables->setCurrentItem(d.lvVariables->topLevelItem(c.row));
            d.lvVariables->setFocus();
            const testsupport::InPlaceEditEnd end = testsupport::EditInPlaceThenTab(d.lvVariables, c.text, "q", c.key);
            ASSERT_TRUE(end.opened);
            EXPECT_EQ(end.editorOpenAfter, QString());
            EXPECT_EQ(end.currentAfter, c.text);
            // All three names are compared, not only the edited one, because a stray letter could
            // end up in a neighbour.
            QStringList names;
            for (TppVariable* v : variables) names << v->UserName();
            EXPECT_EQ(names, c.after);
        }
        d.btnOK->click();
    });
    EXPECT_TRUE(report::RunCalcOrderDialog(r.detail));
}

// The about box needs no report, so null is passed and run falls back to language index 0.
TEST_F(DesignDialogs, the_about_box_names_this_library) {
    run<TppCustomAboutDialog, TppAboutDialog>(nullptr, {}, [](TppAboutDialog& d) {
        EXPECT_EQ(d.windowTitle(), "About Marlisk");
        EXPECT_EQ(d.lblName->text(), "Marlisk");
        EXPECT_EQ(d.lblVersion->text(), "Version 5.0");
        EXPECT_TRUE(d.btnOK->isFlat());
        testsupport::GrabToPng(&d, QStringLiteral("about_dialog"));
        d.btnOK->click();
    });
}

}  // namespace

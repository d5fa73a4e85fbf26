/*
 * Drives the mask wizard, the save dialog and the icon picker as a user would, against a database
 * with its own copy of the library. A modal dialog holds up its caller until it closes, so each
 * test first registers handlers with a DialogAnswerer and then makes the call that opens the
 * dialog. The handlers click through the pages, and the test afterwards checks the returned value
 * and the library rows.
 */
#include "core/gui/mask_wizard.h"
#include "core/gui/save_mask_dialog.h"
#include "core/gui/view_icon_list.h"

#include "core/tests/sample_database.h"

#include "platform/format/gui/masked_line_edit.h"
#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>
#include "test_paths.h"

namespace {

using testsupport::DialogAnswerer;
using testsupport::FindControl;

/// The sample database with a copy of the shipped library folder connected.
class LibraryTest : public coretest::SampleDatabase {
protected:
    // The tests add and delete library rows, so they work on a copy. The folder must exist before
    // the files are copied, because QFile::copy does not create it. A failed copy ends SetUp
    // before the library is connected, and the test body is then skipped.
    void SetUp() override {
        coretest::SampleDatabase::SetUp();
        library = FilePath(QStringLiteral("Library"));
        QDir().mkpath(library);
        const QDir shipped(QDir(QStringLiteral(DOSSARA_SHIPPED_DIR)).filePath(QStringLiteral("Library")));
        for (const QString& name : shipped.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(shipped.filePath(name), QDir(library).filePath(name)));
        module->ConnectLibrary(library);
        module->LoadViewImages();
    }
    // Undoes SetUp in reverse: the library is disconnected before the base fixture takes the
    // database down.
    void TearDown() override {
        module->DisconnectLibrary();
        coretest::SampleDatabase::TearDown();
    }
    /// Every MaskLib row as "ID|Name|Mask|Sample".
    QStringList MaskRows() { return RowsOf(library, core::kMaskLibTable); }
    QString library;
};

TEST_F(LibraryTest, the_wizard_takes_a_library_mask_and_refuses_one_not_valid_for_a_number) {
    // This stored setting decides the opening page, so the test sets it itself instead of relying
    // on what an earlier run left behind.
    core::WriteRegBool("Wizards", "MaskBuilder", "Control", "WizardOn", true);
    DialogAnswerer answers;
    answers.ExpectModal<TMaskWizard>([](TMaskWizard& w) {
        testsupport::GrabToPng(&w, "mask_wizard_start");
        EXPECT_EQ(w.Pages->currentWidget(), w.StartPage);
        testsupport::Click(&w, "YesBtn");
        testsupport::GrabToPng(&w, "mask_wizard_library");
        // A failed ASSERT leaves only this lambda, but that is enough to keep topLevelItem(0) from
        // being used on an empty list.
        ASSERT_GT(w.MaskList->topLevelItemCount(), 0);
        w.MaskList->setCurrentItem(w.MaskList->topLevelItem(0));
        testsupport::Click(&w, "UseLibraryMaskBtn");
    });
    const QString first = core::RunMaskWizard(*module->MaskLibrary, u'S', {}, false);
    EXPECT_FALSE(first.isEmpty());
    EXPECT_FALSE(module->MaskLibrary->Active());  // closed again

    // A mask with letters is no mask for a Number field.
    DialogAnswerer refuse;
    refuse.ExpectModal<TMaskWizard>([](TMaskWizard& w) {
        testsupport::Click(&w, "NoBtn");
        testsupport::GrabToPng(&w, "mask_wizard_mask");
        w.MaskEdit->setText("LL-##");
        // The message box opens inside the click on FinishBtn, so its answer has to be registered
        // before that click.
        DialogAnswerer inner;
        inner.ExpectMessage("There are characters in the Mask that are not valid for the field.", ui::Button::Ok);
        testsupport::Click(&w, "FinishBtn");
        EXPECT_EQ(w.Pages->currentWidget(), w.MaskPage);
        // The refusal leaves the wizard open; cancelling closes it, and RunMaskWizard then returns
        // an empty mask.
        testsupport::Click(&w, "CancelBtn");
    });
    EXPECT_TRUE(core::RunMaskWizard(*module->MaskLibrary, u'N', {}, false).isEmpty());
}

TEST_F(LibraryTest, with_the_wizard_off_it_opens_on_the_mask_page_and_saves_to_the_library) {
    core::WriteRegBool("Wizards", "MaskBuilder", "Control", "WizardOn", false);
    // The copied library may already hold masks, so the test compares against this count.
    const int before = MaskRows().size();
    DialogAnswerer answers;
    answers.ExpectModal<TMaskWizard>([](TMaskWizard& w) {
        EXPECT_EQ(w.Pages->currentWidget(), w.MaskPage);
        EXPECT_TRUE(w.MaskOKBtn->isVisible());
        EXPECT_FALSE(w.FinishBtn->isVisible());
        w.MaskEdit->setText("000-000");
        // The trial field gets the mask with ";1; " added, which makes a space its blank
        // character.
        EXPECT_EQ(w.TrialEdit->EditMaskText(), "000-000;1; ");
        testsupport::Click(&w, "SaveMaskCheck");
        EXPECT_TRUE(w.FinishSaveCheck->isChecked());
        testsupport::Click(&w, "MaskOKBtn");
    });
    // The save dialog appears during the same RunMaskWizard call, once MaskOKBtn is clicked with
    // the save box ticked, so its handler is registered up front too.
    answers.ExpectModal<TSaveFieldMask>([](TSaveFieldMask& d) {
        EXPECT_TRUE(d.MaskEdit->isReadOnly());
        EXPECT_EQ(d.MaskEdit->text(), "000-000");
        {
            DialogAnswerer inner;
            inner.ExpectMessage("You must enter a mask name.", ui::Button::Ok);
            testsupport::Click(&d, "OKBtn");
        }
        // The first 30 characters end after "between", which is the name the row is searched for
        // below.
        d.NameEdit->setText("Six digits with a dash between the halves");  // cut to 30
        d.SampleEdit->setText("123-456");
        testsupport::Click(&d, "OKBtn");
    });
    EXPECT_EQ(core::RunMaskWizard(*module->MaskLibrary, u'S', {}, false), "000-000");
    const QStringList rows = MaskRows();
    ASSERT_EQ(rows.size(), before + 1);
    EXPECT_EQ(rows.filter("|000-000|").size(), 1);
    EXPECT_EQ(rows.filter("|Six digits with a dash between|000-000|123-456").size(), 1) << rows.join("\n");
    // The fallback is true, so a false here can only come from the stored setting, which the
    // wizard has left off.
    EXPECT_FALSE(core::ReadRegBool("Wizards", "MaskBuilder", "Control", "WizardOn", true));
}

TEST_F(LibraryTest, new_mask_rows_take_the_last_id_plus_one) {
    db::Table& t = *module->MaskLibrary;
    t.Open();
    while (!(t.First(), t.Eof())) t.Delete();
    // The gap tells the possible rules apart: last ID plus one gives 8, while a row count plus one
    // would give 4 and the first free number 3.
    for (int id : {1, 2, 7}) {
        t.Append();
        t.FieldByName("ID")->SetAsInteger(id);
        t.FieldByName("Name")->SetAsString(QString("m%1").arg(id));
        t.FieldByName("Mask")->SetAsString("999");
        t.Post();
    }
    // SaveMask is called directly on a dialog that is not shown, so no DialogAnswerer is needed.
    TSaveFieldMask d(t, {}, {}, {}, 0, u'A');
    d.MaskEdit->setText("##");
    d.NameEdit->setText("two");
    ASSERT_TRUE(d.SaveMask());
    // FindKey also moves to the row it finds, so the name read next belongs to ID 8.
    EXPECT_TRUE(t.FindKey({8}));
    EXPECT_EQ(t.FieldByName("Name")->AsString(), "two");
    t.Close();
}

TEST_F(LibraryTest, the_icon_picker_offers_the_library_icons_and_answers_the_chosen_glyph) {
    QImage picture;
    DialogAnswerer answers;
    answers.ExpectModal<TViewIconList>([](TViewIconList& d) {
        testsupport::GrabToPng(&d, "view_icon_picker");
        ASSERT_GE(d.IconList->count(), 3);
        d.IconList->clearSelection();
        {
            DialogAnswerer inner;
            inner.ExpectMessage("You must select an icon first.", ui::Button::Ok);
            // A disabled button ignores clicks, so it is enabled by force to reach the message for
            // an empty selection.
            d.SelectBtn->setEnabled(true);
            testsupport::Click(&d, "SelectBtn");
        }
        // Each item carries its glyph number in UserRole, so the row is found by that number and
        // not by its position.
        for (int row = 0; row < d.IconList->count(); ++row)
            if (d.IconList->item(row)->data(Qt::UserRole).toInt() == 3) d.IconList->setCurrentRow(row);
        testsupport::Click(&d, "SelectBtn");
    });
    const int glyph = core::ShowViewIconPicker(views, *module->IconLibrary, 1, module->ViewImageLarge, picture);
    EXPECT_EQ(glyph, 3);
    // The image starts out null, so this shows that the picker filled it in.
    EXPECT_FALSE(picture.isNull());
    EXPECT_EQ(views.GetIconImageIndex(glyph), views.GetIconImageIndex(3));

    // An empty library offers nothing.
    db::Table& t = *module->IconLibrary;
    t.Open();
    while (!(t.First(), t.Eof())) t.Delete();
    t.Close();
    // With no icons the picker shows this message and answers -1, and no picker dialog is
    // expected.
    DialogAnswerer none;
    none.ExpectMessage("No View icons were found in the View Icon Library.", ui::Button::Ok);
    EXPECT_EQ(core::ShowViewIconPicker(views, t, 1, module->ViewImageLarge, picture), -1);
}

}  // namespace

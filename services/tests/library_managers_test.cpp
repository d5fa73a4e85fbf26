// The mask, macro-text and View-icon library managers through the real main window on
// copies of the sample database and the shipped library: every command, its questions and
// what it writes (read back with sqlite3), and a new macro key typing into a View field.

#include "services/gui/icon_manager.h"
#include "services/gui/macro_manager.h"
#include "services/gui/mask_manager.h"
#include "services/gui/picture_editor.h"
#include "services/tests/folder_checks.h"

#include "core/command_registry.h"
#include "core/gui/mask_wizard.h"
#include "core/gui/save_mask_dialog.h"
#include "core/gui/view_form.h"
#include "core/library_rows.h"
#include "core/main_data_mod.h"
#include "core/search_data.h"
#include "core/tests/sample_main_window.h"
#include "core/view_control.h"
#include "core/view_layer.h"
#include "core/view_tables.h"

#include "platform/db/field.h"
#include "platform/db/table.h"

#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using testsupport::DialogAnswerer;
using servicestest::sqlite;

// Owns the search data and view tables that the main window works with. The view control, view
// layer, command list and globals are reached through functions and outlive a test, so TearDown
// has to put them back by hand.
class LibraryManagers : public coretest::SampleMainWindow {
protected:
    void SetUp() override {
        PrepareMainWindow();
        library = Globals().LibraryFolder;
        // Ctrl+Alt+T is free in this copy; icons stop at ID 12.
        sqlite(library + "/MacroLib.db", "DELETE FROM \"MacroLib.db\" WHERE Shortcut=49236");
        // The highest IDs are fixed here because the tests count on them: the next icon must get
        // 13 and the next mask 11. The rows go before OpenSample runs.
        sqlite(library + "/IconLib.DB", "DELETE FROM \"IconLib.DB\" WHERE ID>12");
        sqlite(library + "/MaskLib.db", "DELETE FROM \"MaskLib.db\" WHERE ID>10");
        // The two objects point at each other: the tables are built on the search data, which then
        // gets a raw pointer back. The icon manager receives the same raw tables pointer, so the
        // tables must live as long as its command can run.
        search = std::make_unique<TSearchData>(*data);
        tables = std::make_unique<core::ViewTables>(ViewControl(), *data, *search);
        tables->Install();
        search->Tables = tables.get();
        search->Views = &ViewControl();
        InstallViewWindows(ViewControl(), *tables, form.get(), data);
        InstallMaskManager(form.get());
        InstallMacroManager(form.get());
        InstallIconManager(form.get(), tables.get());
        OpenSample();
    }
    // Takes things down from the outside in. Commands go first, so no action can start a manager
    // any more; view windows are closed while the main window still exists; the view control's
    // hooks are emptied before the tables and search data are destroyed. The checks on the hook
    // and on the form let this run after a SetUp that stopped early.
    void TearDown() override {
        core::ClearCommands();
        if (ViewLayer().CloseAllViewWindows) ViewLayer().CloseAllViewWindows();
        ViewLayer() = TViewLayer{};
        if (form) form->close();
        form.reset();
        ViewControl().FreeAllViews = {};
        ViewControl().CreateViewComponents = {};
        ViewControl().ApplyFieldRestructure = {};
        ViewControl().Clear();
        tables.reset();
        search.reset();
        Globals().DatabaseOpen = false;
        Globals().CurrentFolder.clear();
    }

    // Gives one line per row in ID order, with the columns joined by "|", which is the sqlite3
    // program's default output. If the statement fails, the error text comes back instead and the
    // comparison shows it.
    QString rows(const QString& table, const QString& columns) {
        return sqlite(library + "/" + table, QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY ID").arg(columns, table));
    }

    // The answer is queued before the action is triggered, because a modal dialog holds the call
    // until it closes and `fill` runs in the meantime. For the same reason, dialogs opened from
    // inside `fill` need their answers queued before the click that opens them. Nothing may be
    // pending at the end, so an expected dialog that failed to appear is an error too. The ASSERT
    // leaves only this helper, not the calling test.
    template <typename T>
    void run(DialogAnswerer& answers, const char* action, std::function<void(T&)> fill) {
        answers.ExpectModal<T>(std::move(fill));
        ASSERT_TRUE(testsupport::TriggerAction(form.get(), action));
        EXPECT_EQ(answers.Pending(), 0) << answers.Prompts().join('\n').toStdString();
    }

    static void select(QTreeWidget* list, const QString& caption) {
        // There is no early exit, so among equal captions the last one becomes current. A missing
        // caption leaves the earlier selection in place, which the check below reports.
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == caption) list->setCurrentItem(list->topLevelItem(i));
        ASSERT_TRUE(list->currentItem() && list->currentItem()->text(0) == caption) << caption.toStdString();
    }

    /// Types the key into the editor's action-key box as the user does (press and release).
    static void typeKey(TMacroTextEditor& e, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QTest::keyPress(e.ActionKey, key, modifiers);
        QTest::keyRelease(e.ActionKey, key, modifiers);
    }

    QString library;
    std::unique_ptr<TSearchData> search;
    std::unique_ptr<core::ViewTables> tables;
};

TEST_F(LibraryManagers, masks_are_added_edited_cloned_and_deleted) {
    DialogAnswerer answers;
    run<TMaskManager>(answers, "A_MaskManager", [&](TMaskManager& m) {
        EXPECT_EQ(m.windowTitle(), "Mask Library Manager");
        EXPECT_EQ(m.MaskList->topLevelItemCount(), 10);
        EXPECT_EQ(m.MaskList->topLevelItem(0)->text(0), "Date");  // sorted by name
        grab(&m, "mask_manager");
        // Nothing selected: Edit, Clone and Delete do nothing.
        m.MaskList->setCurrentItem(nullptr);
        m.EditBtn->click();
        m.CloneBtn->click();
        m.DeleteBtn->click();

        answers.ExpectModal<TSaveFieldMask>([](TSaveFieldMask& d) {
            EXPECT_TRUE(d.NameEdit->text().isEmpty());
            d.NameEdit->setText("Licence plate");
            d.MaskEdit->setText(">LLL 000;1;_");
            d.SampleEdit->setText("ABC 123");
            d.OKBtn->click();
        });
        m.AddBtn->click();
        EXPECT_EQ(m.MaskList->topLevelItemCount(), 11);

        select(m.MaskList, "Phone");
        answers.ExpectModal<TSaveFieldMask>([](TSaveFieldMask& d) {
            // Clone suggests a name built from the original's. Accepting it unchanged stores a
            // further row, which gets ID 12 after the new mask's 11.
            EXPECT_EQ(d.NameEdit->text(), "Copy of Phone");
            d.OKBtn->click();
        });
        m.CloneBtn->click();

        select(m.MaskList, "Extension");
        answers.ExpectModal<TSaveFieldMask>([](TSaveFieldMask& d) {
            EXPECT_EQ(d.MaskEdit->text(), "!99999;1;_");
            d.NameEdit->setText("Office extension");
            d.OKBtn->click();
        });
        m.EditBtn->click();

        // Cancelling the dialog changes nothing; the list is filled again all the same.
        select(m.MaskList, "UK postcode");
        answers.ExpectModal<TSaveFieldMask>([](TSaveFieldMask& d) { d.CancelBtn->click(); });
        m.EditBtn->click();
        // Filling the list again moves the selection to the first row by name, and "Copy of Phone"
        // now sorts before "Date". Code that goes on after an edit can't rely on the old
        // selection.
        EXPECT_EQ(m.MaskList->currentItem()->text(0), "Copy of Phone");

        select(m.MaskList, "Short zip code");
        // The question is answered with No and then with Yes. The mask is selected again before
        // the second click, so the test doesn't depend on what No leaves selected.
        answers.ExpectMessage("^Are you sure you want to delete this mask\\?$", ui::Button::No);
        m.DeleteBtn->click();
        answers.ExpectMessage("^Are you sure you want to delete this mask\\?$", ui::Button::Yes);
        select(m.MaskList, "Short zip code");
        m.DeleteBtn->click();
        // 10 masks, plus one added and one cloned, less one deleted, make 11. Had the No answer
        // deleted a row as well, 10 would be left.
        EXPECT_EQ(m.MaskList->topLevelItemCount(), 11);
        m.CloseBtn->click();
    });
    // The edited mask keeps ID 2 and the cancelled edit leaves ID 10 as it was. ID 4 is missing
    // because it was the deleted "Short zip code".
    EXPECT_EQ(rows("MaskLib.db", "ID, Name, Mask, Sample"),
              "1|Phone|!\\(999\\)000-0000;1;_|(555)555-1212\n"
              "2|Office extension|!99999;1;_|15450\n"
              "3|Social security|000\\-00\\-0000;1;_|555-55-5555\n"
              "5|Long zip code|00000\\-9999;1;_|90504-0000\n"
              "6|Date|!99/99/00;1;_|06/27/94\n"
              "7|Long date|!99/99/0000;1;_|06/27/1994\n"
              "8|Long time|!90:00:00>LL;1;_|09:05:15PM\n"
              "9|Short time|!90:00;1;_|13:45\n"
              "10|UK postcode|>LL90 0LL;1;_|SW1A 1AA\n"
              "11|Licence plate|>LLL 000;1;_|ABC 123\n"
              "12|Copy of Phone|!\\(999\\)000-0000;1;_|(555)555-1212");
}

TEST_F(LibraryManagers, a_new_library_row_takes_the_id_after_the_highest_in_the_file_also_when_another_program_added_one) {
    db::Table& masks = *data->MaskLibrary;
    masks.Open();
    masks.Append();
    masks.FieldByName("Name")->SetAsString("Later");
    masks.FieldByName("Mask")->SetAsString("999;1;_");
    // Another program adds row 11 while this one has its row in insert state.
    sqlite(library + "/MaskLib.db", "INSERT INTO \"MaskLib.db\" (ID, Name, Mask, Sample) VALUES (11, 'Other', '0', '1')");
    // The ID has to come from the file at the moment of posting. A number fixed at Append would
    // have been 10+1=11, which the other program has taken by now, so the row gets 12.
    EXPECT_EQ(core::PostLibraryRow(masks), 12);
    masks.Close();
    // Skips the ten rows that SetUp left, IDs 1 to 10, and compares only what was added.
    EXPECT_EQ(rows("MaskLib.db", "ID, Name").split('\n').mid(10).join(' '), "11|Other 12|Later");
}

TEST_F(LibraryManagers, macro_keys_are_checked_asked_about_and_type_their_text_into_a_view_field) {
    struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString keyText;
        QString question;  ///< the pattern of the question asked, empty: none
        int help;
        QString text;      ///< the macro's plain text
    };
    // The cases cover both sides of the key check: Ctrl with a letter alone asks about a shortcut
    // conflict, a key without Ctrl or Alt asks about losing its normal use, and Ctrl+Alt or
    // Ctrl+Shift asks nothing. The questions are regular expressions, hence the escaped brackets,
    // plus signs and dots. The key text has its own order of modifiers, so Ctrl+Shift+T shows as
    // "Shift+Ctrl+T".
    const std::vector<Case> cases = {
        {"Ctrl+Alt+T", Qt::Key_T, Qt::ControlModifier | Qt::AltModifier, "Ctrl+Alt+T", {}, 0, "Tarnwell settings"},
        {"Ctrl+T", Qt::Key_T, Qt::ControlModifier, "Ctrl+T",
         "^The action key you typed \\(Ctrl\\+T\\) may conflict with a menu shortcut or some other shortcut\\. If it does, "
         "the existing shortcut will be disabled\\.\n\nAre you sure you want to use that action key\\?$",
         10045, "Ctrl T text"},
        {"Ctrl+Shift+T", Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier, "Shift+Ctrl+T", {}, 0, "shifted"},
        {"F5", Qt::Key_F5, Qt::NoModifier, "F5",
         "^You did not hold down either the Control \\(Ctrl\\) or Alt key when you typed the action key\\. If you use "
         "\"F5\" as the action key, you will be unable to use that key for its normal purpose\\.\n\nAre you sure you "
         "want to use that action key\\?$",
         10044, "function key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new answerer for each case keeps its message list to that case, so the first message
        // further down is this key's own question. The library is not reset between cases, and the
        // macros pile up for the typing check at the end.
        DialogAnswerer answers;
        run<TMacroManager>(answers, "A_MacroManager", [&](TMacroManager& m) {
            answers.ExpectModal<TMacroTextEditor>([&](TMacroTextEditor& e) {
                EXPECT_EQ(e.windowTitle(), "Macro Text Editor");
                EXPECT_TRUE(e.PlainTextBtn->isChecked());
                typeKey(e, c.key, c.modifiers);
                EXPECT_EQ(e.ActionKey->text(), c.keyText);
                e.PlainText->setPlainText(c.text);
                if (!c.question.isEmpty()) {
                    // No returns to the key box; Yes saves.
                    answers.ExpectMessage(c.question, ui::Button::No, ui::MessageKind::Confirmation);
                    e.OKBtn->click();
                    EXPECT_TRUE(e.isVisible());
                    // The key survives the No answer, since the next OK is expected to ask the
                    // same question again without the key being typed anew.
                    answers.ExpectMessage(c.question, ui::Button::Yes, ui::MessageKind::Confirmation);
                }
                e.OKBtn->click();
            });
            m.AddBtn->click();
            ASSERT_TRUE(m.MacroList->currentItem());
            EXPECT_EQ(m.MacroList->currentItem()->text(0), c.keyText);
            EXPECT_EQ(m.MacroMemo->toPlainText(), c.text);
            m.CloseBtn->click();
        });
        if (!c.question.isEmpty()) {
            // Guards front(), which must not be called on an empty list.
            ASSERT_GE(answers.Messages().size(), 1u);
            EXPECT_EQ(answers.Messages().front().helpContext, c.help);
        }
        // Looks the row up by the number the key is stored as; Ctrl+Alt+T, for example, is 0xC000
        // + 'T' = 49152 + 84 = 49236. Type 0 marks plain text. If no row was saved the output is
        // empty and the comparison fails.
        EXPECT_EQ(sqlite(library + "/MacroLib.db",
                         QStringLiteral("SELECT Type || '|' || Text FROM \"MacroLib.db\" WHERE Shortcut=%1")
                             .arg(TMainForm::ShortcutOfKey(c.key, c.modifiers))),
                  "0|" + c.text);
    }

    // Each accepted key types its text into a View field at once.
    ASSERT_TRUE(ViewLayer().ShowViewWindow);
    ViewLayer().ShowViewWindow(0);
    QLineEdit* field = nullptr;
    // Takes the first visible, editable field of the view; `!field` keeps later matches from
    // replacing it.
    for (QLineEdit* e : form->findChildren<QLineEdit*>())
        if (e->objectName().startsWith("FE_") && !e->isReadOnly() && e->isVisible() && !field) field = e;
    ASSERT_TRUE(field);
    // Qt gives keyboard focus only inside the active window, so the form is activated before
    // setFocus, and the pending events are handled before the key is sent.
    QApplication::setActiveWindow(form.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        field->setFocus();
        QCoreApplication::processEvents();
        // Emptied before each key, so the field must hold exactly this macro's text, with nothing
        // left from the case before and no character from the key itself.
        field->clear();
        QTest::keyClick(field, c.key, c.modifiers);
        EXPECT_EQ(field->text(), c.text);
    }
    // Leaves the field empty and not marked as modified before TearDown closes the view windows.
    field->clear();
    field->setModified(false);
}

TEST_F(LibraryManagers, the_macro_editor_refuses_a_taken_key_but_not_the_rows_own_and_checks_its_text) {
    DialogAnswerer answers;
    run<TMacroManager>(answers, "A_MacroManager", [&](TMacroManager& m) {
        grab(&m, "macro_manager");
        // The row's own key is no duplicate.
        select(m.MacroList, "Ctrl+Alt+D");
        EXPECT_EQ(m.MacroList->currentItem()->text(1), "<Today's date (short form)>");
        answers.ExpectModal<TMacroTextEditor>([&](TMacroTextEditor& e) {
            EXPECT_TRUE(e.SpecialTextBtn->isChecked());
            EXPECT_EQ(e.SpecialList->currentIndex(), 0);
            // The list index is one less than the stored type: index 2, "<Month name>", is written
            // as Type 3, as the final check of the file shows for row 1.
            e.SpecialList->setCurrentIndex(2);
            grab(&e, "macro_editor_special");
            e.OKBtn->click();
        });
        m.EditBtn->click();
        EXPECT_EQ(m.MacroList->currentItem()->text(1), "<Month name>");

        // A key another row has is refused; no key and no text are refused.
        answers.ExpectModal<TMacroTextEditor>([&](TMacroTextEditor& e) {
            // Each OK runs into a different refusal. The first has no key; the second has
            // Ctrl+Alt+D, which another row uses, and is refused for the key although the text is
            // empty too; the third has a free key and fails only on the text. So the key is
            // checked before the text, and the editor stays open after each error.
            e.OKBtn->click();
            e.PlainText->setPlainText("");
            typeKey(e, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
            e.OKBtn->click();
            typeKey(e, Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
            e.OKBtn->click();
            EXPECT_TRUE(e.isVisible());
            grab(&e, "macro_editor_plain");
            e.CancelBtn->click();
        });
        // These three answers must stay in the order of the three OK clicks above. They are queued
        // after the editor's own answer but before Add is clicked, and the clicks happen only
        // then.
        answers.ExpectMessage("^You must specify an action key\\.$", ui::Button::Ok, ui::MessageKind::Error);
        answers.ExpectMessage("^The action key combination \"Ctrl\\+Alt\\+D\" is already in use\\. Choose a different "
                              "action key\\.$",
                              ui::Button::Ok, ui::MessageKind::Error);
        answers.ExpectMessage("^You must enter text for this macro\\.$", ui::Button::Ok, ui::MessageKind::Error);
        const int before = m.MacroList->topLevelItemCount();
        m.AddBtn->click();
        EXPECT_EQ(m.MacroList->topLevelItemCount(), before);

        // A clone keeps type and text and gets a key of its own; 60 characters show as 50 and "...".
        const QString longText(60, QChar('x'));
        sqlite(library + "/MacroLib.db",
               "UPDATE \"MacroLib.db\" SET Text='" + longText + "' WHERE ID=9");
        // The row was changed in the file behind the manager's back, so the list must be read
        // again. ID 9 is the Ctrl+Alt+U macro: 49152 + 85 = 49237.
        m.FillList();
        select(m.MacroList, "Ctrl+Alt+U");
        EXPECT_EQ(m.MacroList->currentItem()->text(1), QString(50, QChar('x')) + "...");
        answers.ExpectModal<TMacroTextEditor>([&](TMacroTextEditor& e) {
            // The key starts out empty because two rows can't share one. The full 60 characters
            // come across, as only the list shortens them.
            EXPECT_TRUE(e.ActionKey->text().isEmpty());
            EXPECT_EQ(e.PlainText->toPlainText(), longText);
            typeKey(e, Qt::Key_W, Qt::ControlModifier | Qt::AltModifier);
            e.OKBtn->click();
        });
        m.CloneBtn->click();
        EXPECT_EQ(m.MacroList->currentItem()->text(0), "Ctrl+Alt+W");

        select(m.MacroList, "Ctrl+Alt+W");
        answers.ExpectMessage("^Are you sure you want to delete this macro text\\?$", ui::Button::Yes);
        m.DeleteBtn->click();
        m.CloseBtn->click();
    });
    // Shortcuts are 0xC000 plus the letter's code, so 49220 is Ctrl+Alt+D (49152 + 68). The
    // Ctrl+Alt+W clone has left no row, and row 9 keeps its key.
    EXPECT_EQ(rows("MacroLib.db", "ID, Shortcut, Type"),
              "1|49220|3\n2|49228|2\n3|49229|3\n5|49224|5\n6|49235|6\n7|49234|0\n8|49218|0\n9|49237|0");
    // The deleted key is free at once.
    EXPECT_EQ(form->FindMacroShortcut(0xC000 + 'W').first, -1);
    // -1 means that no macro has the key. Finding Ctrl+Alt+D here shows that the deletion took
    // away only the clone's key.
    EXPECT_EQ(form->FindMacroShortcut(0xC000 + 'D').first, 1);
}

TEST_F(LibraryManagers, icons_are_added_with_the_next_id_edited_through_the_picture_editor_and_deleted) {
    DialogAnswerer answers;
    // Icons on a see-through ground, as icon pictures are drawn.
    const auto square = [](int size, QColor colour) {
        // The format needs an alpha channel for the see-through ground. The coloured square leaves
        // a margin of 2 pixels: in the 20 pixel picture it covers 2 to 17, in the 16 pixel one 2
        // to 13. The temporary painter ends with its statement, before the picture is returned.
        QImage picture(size, size, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        QPainter(&picture).fillRect(2, 2, size - 4, size - 4, colour);
        return picture;
    };
    const QImage red = square(20, Qt::red);
    const QImage blue = square(16, Qt::blue);
    run<TIconManager>(answers, "A_IconManager", [&](TIconManager& m) {
        EXPECT_EQ(m.windowTitle(), "View Icon Library Manager");
        ASSERT_EQ(m.IconGrid->rowCount(), 12);
        EXPECT_EQ(m.IconGrid->item(0, 1)->text(), "Address book");  // name order
        EXPECT_EQ(m.IconName->text(), "Address book");
        EXPECT_FALSE(m.SaveBtn->isEnabled());
        // Walks the buttons through the name order: the last row, one back, then the first and one
        // forward. "Calendar" is therefore the second row.
        m.LastBtn->click();
        EXPECT_EQ(m.IconName->text(), "Web page");
        m.PriorBtn->click();
        EXPECT_EQ(m.IconName->text(), "Text");
        m.FirstBtn->click();
        m.NextBtn->click();
        EXPECT_EQ(m.IconName->text(), "Calendar");
        grab(&m, "icon_manager");

        m.AddBtn->click();
        // While a row is being edited only Save or Cancel leads out: Add and the grid are switched
        // off, so the selection can't move away from unsaved changes. A new icon already has blank
        // pictures of 20 and 16 pixels.
        EXPECT_TRUE(m.SaveBtn->isEnabled());
        EXPECT_FALSE(m.AddBtn->isEnabled());
        EXPECT_FALSE(m.IconGrid->isEnabled());
        EXPECT_EQ(m.LargePicture().size(), QSize(20, 20));
        EXPECT_EQ(m.SmallPicture().size(), QSize(16, 16));
        // Closing while editing is refused.
        answers.ExpectMessage("^You must save or cancel your changes before you can continue\\.$", ui::Button::Ok,
                              ui::MessageKind::Error);
        m.CloseBtn->click();
        EXPECT_TRUE(m.isVisible());
        // The two leading spaces count towards the limit: 2 + 18 characters make 20, so typing
        // stops after "with a". Saving then trims the spaces and leaves the 18 character name.
        QTest::keyClicks(m.IconName, "  Archive box with a long name");
        EXPECT_EQ(m.IconName->text(), "  Archive box with a");  // 20 characters at most
        // Stands in for drawing by hand: the picture is handed to the editor and accepted. Each
        // one already has the size of the image it is meant for, 20 pixels for the large and 16
        // for the small.
        answers.ExpectModal<TLoadGraphic>([&](TLoadGraphic& g) {
            g.SetPicture(red);
            g.OKBtn->click();
        });
        QTest::mouseDClick(m.LargeImage, Qt::LeftButton);
        answers.ExpectModal<TLoadGraphic>([&](TLoadGraphic& g) {
            g.SetPicture(blue);
            g.OKBtn->click();
        });
        QTest::mouseDClick(m.SmallImage, Qt::LeftButton);
        grab(&m, "icon_manager_adding");
        m.SaveBtn->click();
        EXPECT_FALSE(m.SaveBtn->isEnabled());
        EXPECT_EQ(m.IconGrid->rowCount(), 13);
        EXPECT_EQ(m.IconName->text(), "Archive box with a");

        // Typing a name starts editing; Cancel shows the row again.
        QTest::keyClicks(m.IconName, "!");
        // The saved name has 18 characters, so the extra one still fits within 20 and really
        // changes the text.
        EXPECT_TRUE(m.SaveBtn->isEnabled());
        m.CancelBtn->click();
        EXPECT_EQ(m.IconName->text(), "Archive box with a");

        m.LastBtn->click();
        EXPECT_EQ(m.IconName->text(), "Web page");
        answers.ExpectMessage("Are you sure you want to delete this View icon\\?$", ui::Button::Yes,
                              ui::MessageKind::Confirmation);
        m.DeleteBtn->click();
        // 12 icons plus the added one, less "Web page", make 12 again.
        EXPECT_EQ(m.IconGrid->rowCount(), 12);
        m.CloseBtn->click();
    });
    // ID 11 belonged to the deleted "Web page". The new icon's 13 follows the highest ID, 12.
    EXPECT_EQ(sqlite(library + "/IconLib.DB", "SELECT ID, Name FROM \"IconLib.DB\" WHERE ID>=11 ORDER BY ID"),
              "12|Script\n13|Archive box with a");
    // The main window picked up the changes: 12 icons, the new one at its place.
    ASSERT_EQ(data->ViewImageLarge.size(), 12u);
    // The map is indexed by icon ID and gives the position in the picture lists. The two differ,
    // because ID 13 exists while there are only 12 pictures, so the size is checked before element
    // 13 is read.
    ASSERT_GT(ViewControl().IconMap.size(), 13u);
    const size_t at = size_t(ViewControl().IconMap[13]);
    // Pixel (5,5) lies inside the coloured square in both sizes, whereas the corner pixels tested
    // below lie in the 2 pixel margin.
    EXPECT_EQ(data->ViewImageLarge.at(at).pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(data->ViewImageSmall.at(at).pixelColor(5, 5), QColor(Qt::blue));
    // Their ground stays see-through: the Views' icons stand on no square of any colour.
    EXPECT_EQ(data->ViewImageLarge.at(at).pixelColor(0, 19).alpha(), 0);
    EXPECT_EQ(data->ViewImageSmall.at(at).pixelColor(15, 0).alpha(), 0);
}

}  // namespace

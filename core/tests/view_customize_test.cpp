/*
 * Drives the customize mode of View windows as a user would, with clicks, keys and menu actions
 * against a sample database. The fixture opens a View window, and each test starts designing,
 * changes fields in memory, and ends through the toolbox or EndCustomize, either saving or
 * discarding. Modal dialogs run inside the click that opens them, so their handlers are registered
 * with the answerer beforehand. Afterwards the tests compare three places that must agree: the
 * definitions in memory, the settings, and the files of the data table and its word index. The
 * toolbox, the customize flag and the hooks are global, so each test has to leave them as it found
 * them.
 */
#include "core/gui/view_customizer.h"

#include "core/column_change_record.h"
#include "core/globals.h"
#include "core/gui/confirm_dialogs.h"
#include "core/gui/customize_toolbar.h"
#include "core/gui/customize_warn.h"
#include "core/gui/field_properties.h"
#include "core/gui/hidden_fields.h"
#include "core/gui/main_form.h"
#include "core/gui/view_form.h"
#include "core/gui/view_properties.h"
#include "core/gui/customize_hooks.h"
#include "core/gui/view_windows.h"
#include "core/tests/sample_database.h"

#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include "fulltext/table/ts_table.h"
#include "fulltext/table/ts_update.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTabWidget>
#include <QToolButton>
#include <QDialog>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextEdit>

#include "platform/db/table.h"
#include "platform/ui/help.h"

namespace {

using testsupport::DialogAnswerer;
using testsupport::FindControl;
using testsupport::WaitFor;

// Owns the window under test through a guarded pointer. A test that opens a second window must
// delete the first itself, because Open just overwrites the pointer.
class ViewCustomizeTest : public coretest::SampleDatabase {
protected:
    void SetUp() override {
        coretest::SampleDatabase::SetUp();
        // Without this, starting to design would bring up the warning dialog in each test. The
        // test of the warning turns it on again.
        core::WriteRegBool("Preferences", "Messages", "Confirmation", "Views: Customize Warning", false);
    }
    void TearDown() override {
        // The toolbox goes first, then the window, and the sample database last, since the window
        // works on its tables. The flag is reset for a test that stopped while designing. Deleting
        // a null pointer does nothing, so a toolbox or window already gone needs no check.
        delete core::CustomizeToolbar();
        delete form.data();
        Globals().CustomizeMode = false;
        coretest::SampleDatabase::TearDown();
    }
    core::ViewCustomizer* Open(int view) {
        TViewDef& v = views.ViewDefs[size_t(view)];
        v.DataTable->First();
        // The table's first row decides which branch the window shows. This has to be set before
        // the fields are filled.
        v.CurrentNodeID = v.DataTable->FieldByName("NodeID")->AsInteger();
        form = new TViewBaseForm(view, views, *tables, nullptr, module.get());
        tables->FillViewFields(view, true);
        form->show();
        // The customizer is a named child of the window, so it lives no longer than the window and
        // its pointer must not be used after that.
        return form->findChild<core::ViewCustomizer*>("ViewCustomizer");
    }
    // Builds a control's name from prefix and field index: "FE_" and 3 give FE_03, the input
    // control, and "FL_" gives its label. The padding does not shorten an index of three digits.
    static QString Name(const char* prefix, int field) {
        return QString::fromLatin1(prefix) + QString::number(field).rightJustified(2, u'0');
    }
    // Searches the definitions in memory, not the table or the settings. The answer -1 also serves
    // as the check that a field is gone.
    int FieldIndex(int view, const QString& name) {
        const auto& defs = views.ViewDefs[size_t(view)].FieldDefs;
        for (size_t i = 0; i < defs.size(); ++i)
            if (defs[i].FieldName == name) return int(i);
        return -1;
    }
    QByteArray Bytes(const QString& file) {
        QFile f(QDir(folder).filePath(file));
        // A non-fatal check, since the fatal ones can't be used in a function that returns a
        // value. If the file can't be opened, the test is marked failed and an empty array comes
        // back.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file;
        return f.readAll();
    }
    /// Places a new edit field through the toolbox's field tool and the field editor.
    void PlaceField(core::ViewCustomizer* c, const QString& name) {
        auto* toolbox = core::CustomizeToolbar();
        // A failure here leaves just this helper; the calling test runs on.
        ASSERT_TRUE(toolbox);
        ASSERT_TRUE(testsupport::Click(toolbox, "FieldToolBtn"));
        // The chosen tool keeps the type of the field to be placed. It is S until the click in the
        // area has been handled and '*' when nothing is being placed.
        EXPECT_EQ(c->PlacingFieldType(), u'S');
        DialogAnswerer answers;
        // Runs while the mouse click below is still being handled, because the field editor is
        // modal. The name is copied into the handler.
        answers.ExpectModal<TFieldProperties>([name](TFieldProperties& d) {
            d.FP_FieldName->setText(name);
            d.FP_LabelCaption->setText(name + " label");
            testsupport::Click(&d, "OKBtn");
        });
        QWidget* area = form->findChild<QWidget*>("FieldArea");
        QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(300, 200));
        EXPECT_EQ(c->PlacingFieldType(), u'*');
    }
    QPointer<TViewBaseForm> form;
};

TEST_F(ViewCustomizeTest, customize_mode_designs_by_mouse_and_keyboard_and_refuses_to_close) {
    core::ViewCustomizer* c = Open(1);
    ASSERT_TRUE(c);
    const QString name = views.ViewDefs[1].ViewName;
    testsupport::TriggerAction(form, "A_Customize");
    ASSERT_TRUE(c->Customizing());
    EXPECT_TRUE(Globals().CustomizeMode);
    EXPECT_EQ(form->windowTitle(), name + " ---- CUSTOMIZING");
    auto* toolbox = core::CustomizeToolbar();
    ASSERT_TRUE(toolbox);
    EXPECT_TRUE(toolbox->isVisible());
    EXPECT_EQ(views.CustomizingWindow.data(), form.data());
    testsupport::GrabToPng(form, "customize_view");
    testsupport::GrabToPng(toolbox, "customize_toolbox");

    // Closing either window is refused while designing; the mode ends through the toolbox's
    // buttons or EndCustomize.
    form->close();
    EXPECT_TRUE(form->isVisible());
    toolbox->close();
    EXPECT_TRUE(toolbox->isVisible());

    // A check box is not changed by clicks while designing.
    const int check = FieldIndex(1, "AllInstalled");
    // Checked first, because -1 would produce a control name that does not exist.
    ASSERT_GE(check, 0);
    auto* box = FindControl<QCheckBox>(form, Name("FE_", check));
    const bool checked = box->isChecked();
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(box->isChecked(), checked);

    // Dragging a label places it exactly.
    const int text = FieldIndex(1, "Maintainer");
    auto* label = FindControl<QLabel>(form, Name("FL_", text));
    const QPoint labelAt = label->pos();
    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(3, 3));
    // Built by hand so that it carries the held left button. Its local point stays at the press
    // position, and the global one is 20 to the right and 10 down, which is the distance the label
    // has to move.
    QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), label->mapToGlobal(QPointF(23, 13)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(label, &move);
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(23, 13));
    const TViewFieldDef& f = views.ViewDefs[1].FieldDefs[size_t(text)];
    // The drag also switches the label from its basic placement to a position of its own;
    // otherwise the new coordinates would not be the ones in use.
    EXPECT_FALSE(f.LabelUseBasic);
    EXPECT_EQ(f.LabelRelative, 4);
    EXPECT_EQ(f.LabelPosition.Left, labelAt.x() + 20);
    EXPECT_EQ(f.LabelPosition.Top, labelAt.y() + 10);

    // The keyboard moves and sizes the field; typed text is not taken.
    auto* edit = FindControl<QLineEdit>(form, Name("FE_", text));
    // A copy, because f refers to the live definition that the keys below change.
    const core::ViewRect before = f.FieldPosition;
    const QString sample = edit->text();
    edit->setFocus();
    // A plain arrow moves by 1, Ctrl with an arrow moves by 8, and Shift with an arrow sizes by 1.
    // Left therefore grows by 1, top by 8 and width by 1.
    QTest::keyClick(edit, Qt::Key_Right);
    QTest::keyClick(edit, Qt::Key_Down, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClicks(edit, "typed");
    EXPECT_EQ(f.FieldPosition.Left, before.Left + 1);
    EXPECT_EQ(f.FieldPosition.Top, before.Top + 8);
    EXPECT_EQ(f.FieldPosition.Width, before.Width + 1);
    EXPECT_EQ(edit->text(), sample);

    // The pop-up menu names the field.
    QMenu* menu = c->PopupMenuFor(edit);
    EXPECT_EQ(menu->findChild<QAction*>("A_Properties")->text(), "\"" + f.LabelCaption + "\" field &properties");

    ASSERT_TRUE(testsupport::Click(toolbox, "CancelBtn"));
    EXPECT_FALSE(c->Customizing());
    EXPECT_FALSE(Globals().CustomizeMode);
    EXPECT_EQ(form->windowTitle(), name);
    // Waited for because the toolbox is not yet gone when the click returns.
    EXPECT_TRUE(WaitFor([] { return core::CustomizeToolbar() == nullptr; }));
}

TEST_F(ViewCustomizeTest, a_click_anywhere_in_the_field_area_places_the_new_field) {
    // A window much taller and wider than its fields: the points below and beside them are
    // the field area too. Each click goes to the control under it, as the mouse's would.
    core::ViewCustomizer* c = Open(0);
    form->resize(900, 700);
    QApplication::processEvents();
    c->FormPU_CustomizeClick();
    ASSERT_TRUE(c->Customizing());
    // Sized again after designing has begun, so that the measurements below are made on a window
    // of known size whatever the change of mode did to it.
    form->resize(900, 700);
    QApplication::processEvents();
    auto* scroll = form->findChild<QScrollArea*>("ScrollBox");
    ASSERT_TRUE(scroll);
    QWidget* viewport = scroll->viewport();
    QWidget* area = form->findChild<QWidget*>("FieldArea");
    // Finds the lowest and rightmost edges of the visible controls directly in the area. Hidden
    // ones take no room and are skipped.
    int fieldsBottom = 0, fieldsRight = 0;
    for (QWidget* w : area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isVisible()) {
            fieldsBottom = std::max(fieldsBottom, w->geometry().bottom());
            fieldsRight = std::max(fieldsRight, w->geometry().right());
        }
    ASSERT_GT(viewport->height(), fieldsBottom + 80) << "the window leaves no room below the fields";
    // One point near the bottom edge and one near the right edge of the visible part, both
    // measured from the window's actual size.
    for (const QPoint at : {QPoint(30, viewport->height() - 8), QPoint(viewport->width() - 20, 12)}) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(at.x()).arg(at.y()).toStdString());
        // The tool is chosen anew for each point, since handling the click ends placing even when
        // the editor is cancelled.
        ASSERT_TRUE(testsupport::Click(core::CustomizeToolbar(), "FieldToolBtn"));
        QWidget* hit = viewport->childAt(at);
        ASSERT_TRUE(hit);
        // Start values that no click inside the area can give, so an editor that never opened
        // can't pass for a correct position.
        int top = -1, left = -1;
        DialogAnswerer answers;
        answers.ExpectModal<TFieldProperties>([&](TFieldProperties& d) {
            top = d.FP_Top->text().toInt();
            left = d.FP_Left->text().toInt();
            // Cancelling adds no field, so the second point is tried against the same layout.
            testsupport::Click(&d, "CancelBtn");
        });
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(viewport, at));
        EXPECT_EQ(answers.Pending(), 0);
        EXPECT_EQ(c->PlacingFieldType(), u'*');
        // The editor shows positions within the field area, while the points were chosen in the
        // viewport; the two differ as soon as the area is scrolled.
        const QPoint inArea = area->mapFrom(viewport, at);
        EXPECT_EQ(top, inArea.y());
        EXPECT_EQ(left, inArea.x());
    }
    // Confirms that the right-hand point really lay beside the fields and not on one of them.
    EXPECT_LT(fieldsRight, viewport->width() - 20);
    ASSERT_TRUE(testsupport::Click(core::CustomizeToolbar(), "CancelBtn"));
}

TEST_F(ViewCustomizeTest, cancel_leaves_table_settings_and_index_byte_for_byte_as_they_were) {
    const QString table = core::ViewTableFile(views.ViewDefs[0].DataTableName);
    const QString dict = core::ViewDictTableFile(views.ViewDefs[0].DataTableName);
    // Read before the window opens, so that any write by opening, designing or cancelling would
    // show in the comparison.
    const QByteArray tableBytes = Bytes(table), dictBytes = Bytes(dict), settingsBytes = Bytes("Registry.DB");
    const int count = views.GetViewFieldCount(0);
    core::ViewCustomizer* c = Open(0);
    c->FormPU_CustomizeClick();
    PlaceField(c, "Pending");
    // The new field is in the definitions at once, before any save. This is why cancelling has to
    // restore the list and not just the screen.
    EXPECT_EQ(views.GetViewFieldCount(0), count + 1);
    c->NudgeControl(FindControl<QWidget>(form, Name("FE_", 0)), 15, 5, false);
    c->ToggleFieldDelete(1);
    EXPECT_TRUE(views.ViewDefs[0].FieldDefs[1].MarkedForDelete);
    // A resize of the floating window saves its layout, which writes nothing while customizing.
    form->resize(form->width() + 40, form->height() + 30);
    views.SaveViewLayout(0);
    testsupport::GrabToPng(form, "customize_view_new_field");

    // Cancel has to undo three kinds of change together: the added field, the moved one and the
    // deletion mark, whose control becomes visible again.
    ASSERT_TRUE(testsupport::Click(core::CustomizeToolbar(), "CancelBtn"));
    EXPECT_EQ(views.GetViewFieldCount(0), count);
    EXPECT_FALSE(views.ViewDefs[0].FieldDefs[1].MarkedForDelete);
    EXPECT_TRUE(FindControl<QWidget>(form, Name("FE_", 1))->isVisible());
    EXPECT_EQ(Bytes(table), tableBytes);
    EXPECT_EQ(Bytes(dict), dictBytes);
    EXPECT_EQ(Bytes("Registry.DB"), settingsBytes);
}

TEST_F(ViewCustomizeTest, save_restructures_the_table_rewrites_the_settings_and_rebuilds_the_index) {
    const QString tableFile = core::ViewTableFile(views.ViewDefs[0].DataTableName);
    const int count = views.GetViewFieldCount(0);
    const int drop = FieldIndex(0, "InstalledCount");
    const int keep = FieldIndex(0, "PackageCount");
    core::ViewCustomizer* c = Open(0);
    c->FormPU_CustomizeClick();
    PlaceField(c, "Remark");
    // Both fields are marked, and the answers below confirm one deletion and decline the other.
    // One save thus covers adding, dropping and keeping a column.
    c->ToggleFieldDelete(drop);
    c->ToggleFieldDelete(keep);
    {
        DialogAnswerer answers;
        // Asked in field order, by label caption.
        answers.ExpectMessage("The field \"Packages\" is about to be deleted", ui::Button::No)
            .ExpectMessage("The field \"Installed here\" is about to be deleted", ui::Button::Yes);
        ASSERT_TRUE(testsupport::Click(core::CustomizeToolbar(), "OKBtn"));
    }
    // Reads the structure from the table's file, so the result does not depend on what the open
    // window believes.
    const db::TableDef def = db::ReadTableDef(folder, tableFile);
    QStringList columns;
    for (const db::FieldDef& f : def.Fields) columns << f.Name;
    EXPECT_TRUE(columns.contains("Remark"));
    EXPECT_FALSE(columns.contains("InstalledCount"));
    EXPECT_TRUE(columns.contains("PackageCount"));  // "No" keeps it

    const QString k = core::ViewKeyNumber(0);
    EXPECT_EQ(core::ReadRegInt("Views", k, "Fields", "Count", 0), count);  // one added, one dropped
    QStringList stored;
    // Goes through exactly the groups within the stored count. A group without a name would give
    // an empty text, and the new field would not be found.
    for (int i = 0; i < count; ++i) stored << core::ReadRegString("Views", k, core::FieldKey(i), "FieldName", {});
    EXPECT_TRUE(stored.contains("Remark"));
    EXPECT_FALSE(stored.contains("InstalledCount"));
    EXPECT_EQ(views.GetViewFieldCount(0), count);
    EXPECT_TRUE(FindControl<QWidget>(form, Name("FE_", FieldIndex(0, "Remark")))->isVisible());
    // The index of View 1 is checked as well: saving View 0 must not leave another View's index
    // behind.
    ExpectIndexCurrent(0);
    ExpectIndexCurrent(1);
}

// A new field whose column cannot be made (another program has the table open, so it
// cannot be held alone) ends the save at that failure: one message, the field's sentence
// with the exclusive-access reason, and no index rebuild after it. The table and the settings stay as they were.
TEST_F(ViewCustomizeTest, a_column_that_cannot_be_made_ends_the_save_without_an_index_rebuild) {
    const QString tableFile = core::ViewTableFile(views.ViewDefs[0].DataTableName);
    // Taken before designing starts; the equal bytes at the end show that no rebuild touched the
    // index.
    const QByteArray dictBefore = Bytes(core::ViewDictTableFile(views.ViewDefs[0].DataTableName));
    core::ViewCustomizer* c = Open(0);
    c->FormPU_CustomizeClick();
    PlaceField(c, "Remark");
    db::Table other;  // a cursor of its own counts as another program's
    other.SetDatabaseName(folder);
    other.SetTableName(tableFile);
    // Opened after the field is placed and kept open through the save, so the attempt to create
    // the column meets a table in use.
    other.Open();
    {
        DialogAnswerer answers;  // any further message (a rebuild's) fails the test
        answers.ExpectMessage("^Unable to create field \"Remark\"\\. Unable to get exclusive access to the database\\. "
                              "Make sure it is not open in another program, then try again\\.$",
                              ui::Button::Ok);
        ASSERT_TRUE(testsupport::Click(core::CustomizeToolbar(), "OKBtn"));
        EXPECT_EQ(answers.Pending(), 0);
    }
    other.Close();
    QStringList columns;
    for (const db::FieldDef& f : db::ReadTableDef(folder, tableFile).Fields) columns << f.Name;
    // After the failure the field is in neither the table nor the definitions in memory, so the
    // two still agree.
    EXPECT_FALSE(columns.contains("Remark"));
    EXPECT_EQ(FieldIndex(0, "Remark"), -1);
    EXPECT_EQ(Bytes(core::ViewDictTableFile(views.ViewDefs[0].DataTableName)), dictBefore);
    // The record of a column change is a file whose name begins with a dot, so the listing has to
    // include hidden files. None may remain, as there is no change left to finish.
    EXPECT_TRUE(QDir(folder).entryList({".dossara-columns-*"}, QDir::Files | QDir::Hidden).isEmpty());
}

// A save whose index rebuild is refused (another program holds the View's word table) says
// so and keeps the record of its column change, so that the next open builds the index over
// the new field; the index never stays without it unnoticed.
TEST_F(ViewCustomizeTest, a_save_whose_index_rebuild_is_refused_leaves_it_to_the_next_open_and_says_so) {
    const QString name = views.ViewDefs[0].DataTableName;
    const QString dictFile = core::ViewDictTableFile(name);
    core::ViewCustomizer* c = Open(0);
    c->FormPU_CustomizeClick();
    PlaceField(c, "Remark");
    db::Table other;  // a cursor of its own counts as another program's
    other.SetDatabaseName(folder);
    // Holds the word table and not the data table. The column can therefore be made, and just the
    // rebuild that follows is refused.
    other.SetTableName(dictFile);
    other.Open();
    {
        DialogAnswerer answers;
        // Two messages are expected in this order: the reason the rebuild failed, then what it
        // means for searching and when it will be made up for.
        answers.ExpectMessage("^The search index of the View \"Archive section\" could not be rebuilt: ", ui::Button::Ok)
            .ExpectMessage("^The search index of the View \"Archive section\" does not follow its fields yet: words typed into "
                           "its new fields are not found by a search until it is rebuilt\\. It is rebuilt the next time "
                           "the database is opened",
                           ui::Button::Ok, ui::MessageKind::Warning);
        ASSERT_TRUE(testsupport::Click(core::CustomizeToolbar(), "OKBtn"));
        EXPECT_EQ(answers.Pending(), 0);
    }
    other.Close();
    // A non-empty text means that the index does not follow the table's fields. Together with the
    // single record file below, this is the state the next open has to recognise.
    EXPECT_FALSE(core::WordIndexFieldsProblem(folder, dictFile, core::ViewTableFile(name)).isEmpty());
    ASSERT_EQ(QDir(folder).entryList({".dossara-columns-*"}, QDir::Files | QDir::Hidden).size(), 1);

    // The next open finishes it.
    tables->CloseDictTables();
    QString problem;
    // Does what opening the database would do with a record left behind. The word tables are
    // closed first so that the rebuild can have them to itself; the record then goes, and the
    // index matches the fields.
    EXPECT_EQ(core::FinishColumnChanges(folder, views, problem), core::ColumnRecordState::Finished) << problem.toStdString();
    EXPECT_TRUE(QDir(folder).entryList({".dossara-columns-*"}, QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(core::WordIndexFieldsProblem(folder, dictFile, core::ViewTableFile(name)), QString());
    // Opened again because the test and the fixture go on using the tables.
    tables->OpenDictTables();
    ExpectIndexCurrent(0);
}

TEST_F(ViewCustomizeTest, the_warning_is_shown_until_silenced_and_the_choice_is_stored) {
    core::WriteRegBool("Preferences", "Messages", "Confirmation", "Views: Customize Warning", true);
    core::ViewCustomizer* c = Open(2);
    {
        DialogAnswerer answers;
        answers.ExpectModal<TCustomizeWarn>([](TCustomizeWarn& d) {
            testsupport::GrabToPng(&d, "customize_warning");
            EXPECT_EQ(d.windowTitle(), "Customization");
            EXPECT_TRUE(d.WarnMemo->toPlainText().startsWith("Customizing a View could possibly cause loss of"));
            // The box is ticked before OK, so the choice is stored as the dialog is accepted.
            testsupport::Click(&d, "DontShowCheck");
            testsupport::Click(&d, "OKBtn");
        });
        c->FormPU_CustomizeClick();
    }
    EXPECT_TRUE(c->Customizing());
    // Read with true as the default, so the check passes on a stored false and not on an absent
    // row.
    EXPECT_FALSE(core::ReadRegBool("Preferences", "Messages", "Confirmation", "Views: Customize Warning", true));
    ASSERT_TRUE(testsupport::Click(core::CustomizeToolbar(), "CancelBtn"));
    // Has no expectations, so a warning shown in spite of the stored choice would fail the test.
    DialogAnswerer none;  // silenced: nothing is shown
    c->FormPU_CustomizeClick();
    EXPECT_TRUE(c->Customizing());
    c->EndCustomize(false);
}

TEST_F(ViewCustomizeTest, the_toolbox_field_menu_lists_visible_fields_and_follows_deletion_marks) {
    // Changed before the window opens, so its controls and the menu are built from these values.
    views.ViewDefs[2].FieldDefs[0].FieldIsVisible = false;
    views.ViewDefs[2].FieldDefs[1].LabelIsVisible = false;
    core::ViewCustomizer* c = Open(2);
    c->FormPU_CustomizeClick();
    TCustomizeToolbar* toolbox = core::CustomizeToolbar();
    toolbox->FillFieldMenu();
    const QList<QAction*> items = toolbox->FieldListPU->actions();
    // One fewer than the View's fields, because the hidden field 0 is left out. The first entry is
    // therefore field 1, and the action's data, not its place in the menu, tells which field it
    // stands for.
    ASSERT_EQ(items.size(), views.GetViewFieldCount(2) - 1);
    EXPECT_EQ(items[0]->data().toInt(), 1);
    // With its label hidden, the field is listed under its field name.
    EXPECT_EQ(items[0]->text(), views.ViewDefs[2].FieldDefs[1].FieldName);
    c->ToggleFieldDelete(1);
    // The menu is not filled again in between: the existing action gets its icon when the field is
    // marked and loses it when the mark is taken back.
    EXPECT_FALSE(items[0]->icon().isNull());
    c->ToggleFieldDelete(1);
    EXPECT_TRUE(items[0]->icon().isNull());
    EXPECT_TRUE(FindControl<QWidget>(form, Name("FE_", 1))->isVisible());
    c->EndCustomize(false);
}

// The toolbox stands at the View window's top right; the View properties dialog it opens is
// centred on the View window (not on the toolbox), and the icon picker is opened over the
// View properties dialog.
TEST_F(ViewCustomizeTest, view_properties_open_centred_on_the_view_window_and_the_icon_picker_over_them) {
    core::ViewCustomizer* c = Open(2);
    // A window of known size and place, well apart from the toolbox at its corner, so that
    // centring on the wrong one would be seen.
    form->setGeometry(60, 60, 520, 380);
    c->FormPU_CustomizeClick();
    TCustomizeToolbar* toolbox = core::CustomizeToolbar();
    ASSERT_TRUE(toolbox);
    const auto centreOf = [](const QWidget* w) { return w->frameGeometry().center(); };
    QWidget* pickerParent = nullptr;
    // The hook is global, so the current one is kept and put back at the end. The replacement
    // refers to a local variable and must not outlive this test.
    const auto keptPicker = core::Customize().PickViewIcon;
    core::Customize().PickViewIcon = [&](int, QImage&, QWidget* parent) {
        pickerParent = parent;
        return -1;
    };
    QWidget* properties = nullptr;
    DialogAnswerer answers;
    answers.ExpectModal<TViewProperties>([&](TViewProperties& d) {
        properties = &d;
        // Shown and processed inside the handler, because a window's frame and position are
        // settled only once it is on screen.
        d.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(d.parentWidget(), form.data());
        // Up to 8 pixels, horizontal and vertical distance added together, are allowed for
        // rounding and window frames.
        EXPECT_LE((centreOf(&d) - centreOf(form)).manhattanLength(), 8);
        testsupport::GrabToPng(&d, QStringLiteral("view_properties_centred"));
        auto* icon = FindControl<QWidget>(&d, "VP_Icon");
        ASSERT_TRUE(icon);
        // A double click on the icon opens the picker, which must receive the dialog as its parent
        // in order to appear above it.
        QTest::mouseDClick(icon, Qt::LeftButton, {}, icon->rect().center());
        EXPECT_EQ(pickerParent, &d);
        d.reject();
    });
    ASSERT_TRUE(testsupport::Click(toolbox, "ViewPropsBtn"));
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_NE(properties, nullptr);
    core::Customize().PickViewIcon = keptPicker;
    c->EndCustomize(false);
}

TEST_F(ViewCustomizeTest, a_docked_view_floats_while_customised_and_docks_again_on_its_page) {
    // Docking needs the main window and the window manager, so this test builds both and does not
    // use Open.
    auto main = std::make_unique<TMainForm>();
    auto windows = std::make_unique<core::ViewWindows>(views, *tables, main.get(), module.get());
    // Two Views are docked so that View 0 has a neighbour. Were it docked again at the end, its
    // page number would change.
    for (int view : {0, 1}) {
        views.ViewDefs[size_t(view)].DockViewOnShow = true;
        windows->ShowViewWindow(view);
    }
    auto* window = qobject_cast<TViewBaseForm*>(views.ViewDefs[0].ViewWindow.data());
    ASSERT_TRUE(window);
    const int page = main->GetViewPageIndex(0);
    ASSERT_GE(page, 0);
    auto* c = window->findChild<core::ViewCustomizer*>("ViewCustomizer");
    c->FormPU_CustomizeClick();
    ASSERT_TRUE(c->Customizing());
    EXPECT_TRUE(window->isWindow());
    // A negative page index means that the View has no page. It must give up its page while it
    // floats and get the same one back afterwards.
    EXPECT_LT(main->GetViewPageIndex(0), 0);
    c->EndCustomize(false);
    EXPECT_FALSE(window->isWindow());
    EXPECT_EQ(main->GetViewPageIndex(0), page);
    // Closes the Views before the manager and the main window go away, as they still refer to
    // both.
    for (TViewDef& v : views.ViewDefs)
        if (auto* w = dynamic_cast<core::ViewWindowLink*>(v.ViewWindow.data())) w->CloseWindow();
    // Windows closed this way may be deleted later by an event. No event loop runs here, so those
    // events have to be delivered explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The manager goes before the main window, whose pointer it was given.
    windows.reset();
    main.reset();
}


/// Help pages in a temporary folder, recording which topic is opened.
class HelpPages {
public:
    HelpPages() {
        ui::HelpService::SetHelpFile(m_dir.filePath("Dossara.hlp"));
        // The opener refers to this object and is held globally, so the destructor has to remove
        // it.
        ui::HelpService::SetPageOpener([this](const QString& path) {
            // The topic number is the page's file name: 40004.html gives 40004. Returning true
            // reports the page as opened.
            opened = QFileInfo(path).completeBaseName().toInt();
            return true;
        });
    }
    ~HelpPages() {
        ui::HelpService::SetPageOpener({});
        ui::HelpService::SetHelpFile({});
    }
    // An empty file is enough, because the pages are never read here.
    void Add(int context) {
        QFile page(m_dir.filePath(QString::number(context) + ".html"));
        EXPECT_TRUE(page.open(QIODevice::WriteOnly));
    }
    // Tests set this back to 0 before each step; otherwise the topic of an earlier step could pass
    // for the new one.
    int opened = 0;

private:
    QTemporaryDir m_dir;
};

// The design pop-up menu has every item of customize mode, each doing its work; the window's
// Help goes to the customize topic while designing.
TEST_F(ViewCustomizeTest, the_design_menu_offers_hidden_fields_save_cancel_and_help) {
    views.ViewDefs[2].FieldDefs[0].FieldIsVisible = false;  // for the hidden-fields list
    core::ViewCustomizer* c = Open(2);
    HelpPages help;
    for (int context : {40004, 40005}) help.Add(context);
    // The same help command gives topic 40005 normally and 40004 while designing, and must return
    // to 40005 once the mode ends.
    testsupport::TriggerAction(form, "A_FormHelp");
    EXPECT_EQ(help.opened, 40005);
    c->FormPU_CustomizeClick();
    ASSERT_TRUE(c->Customizing());
    help.opened = 0;
    ASSERT_TRUE(testsupport::Click(form, "HelpBtn"));
    EXPECT_EQ(help.opened, 40004);

    const QWidget* edit = FindControl<QWidget>(form, Name("FE_", 1));
    // A null control stands for the window itself. Both menus must offer the same general items,
    // whatever else the field's menu has.
    for (QWidget* on : {static_cast<QWidget*>(nullptr), const_cast<QWidget*>(edit)}) {
        SCOPED_TRACE(on ? "on a field" : "on the window");
        QMenu* menu = c->PopupMenuFor(on);
        struct Item {
            const char* name;
            const char* text;
            int helpContext;
        };
        static const Item items[] = {{"A_HiddenFields", "H&idden fields...", 40027},
                                     {"A_CustomSave", "&Save changes", 40029},
                                     {"A_CustomCancel", "&Cancel changes", 40030},
                                     {"A_CustomizeHelp", "&Help", 40004}};
        for (const Item& item : items) {
            auto* a = menu->findChild<QAction*>(item.name);
            ASSERT_TRUE(a) << item.name;
            // Finding the action as a child of the menu is not enough: it must also be among the
            // entries the menu shows.
            EXPECT_TRUE(menu->actions().contains(a)) << item.name;
            EXPECT_EQ(a->text(), item.text);
            EXPECT_EQ(a->property("HelpContext").toInt(), item.helpContext) << item.name;
        }
    }
    help.opened = 0;
    c->PopupMenuFor(nullptr)->findChild<QAction*>("A_CustomizeHelp")->trigger();
    EXPECT_EQ(help.opened, 40004);

    // Hidden fields opens the hidden-fields list.
    {
        DialogAnswerer answers;
        bool shown = false;
        answers.ExpectModal<THiddenFieldList>([&shown](THiddenFieldList& d) {
            shown = true;
            d.reject();
        });
        // Returns after the list has been dismissed, as the dialog is modal; the flag proves that
        // it really came up.
        c->PopupMenuFor(nullptr)->findChild<QAction*>("A_HiddenFields")->trigger();
        EXPECT_TRUE(shown);
    }
    // Cancel changes ends customizing through the toolbox's Cancel.
    c->PopupMenuFor(nullptr)->findChild<QAction*>("A_CustomCancel")->trigger();
    EXPECT_FALSE(c->Customizing());
    help.opened = 0;
    testsupport::TriggerAction(form, "A_FormHelp");
    EXPECT_EQ(help.opened, 40005);
    // and Save changes through the toolbox's Save
    c->FormPU_CustomizeClick();
    ASSERT_TRUE(c->Customizing());
    // No field was changed or marked, so this save asks nothing and no answerer is needed.
    c->PopupMenuFor(nullptr)->findChild<QAction*>("A_CustomSave")->trigger();
    EXPECT_FALSE(c->Customizing());
}

// While a View is designed its note cannot be typed into: a docked note turns read-only, a
// floating one is closed and comes back floating when designing ends.
TEST_F(ViewCustomizeTest, the_note_is_read_only_or_closed_while_the_view_is_designed) {
    for (const bool docked : {true, false}) {
        SCOPED_TRACE(docked ? "docked note" : "floating note");
        // Each round opens its own window and deletes it at the end, so the floating case does not
        // inherit the docked one's state.
        core::ViewCustomizer* c = Open(2);
        core::ViewWindows& windows = form->Windows();
        ASSERT_TRUE(windows.ShowNoteWindow(2));
        // The note may come up docked or floating, so it is brought into the state this round
        // needs before designing starts.
        if (docked && !windows.IsNoteDocked(2)) windows.DockNoteWindow(2);
        if (!docked && windows.IsNoteDocked(2)) windows.UndockNoteWindow(2, true);
        ASSERT_EQ(windows.IsNoteDocked(2), docked);
        c->FormPU_CustomizeClick();
        ASSERT_TRUE(c->Customizing());
        // A guarded pointer, which turns null if starting to design deletes the floating note.
        QPointer<QObject> note = views.ViewDefs[2].NoteWindow;
        if (docked) {
            ASSERT_TRUE(note);
            auto* editor = note->findChild<QTextEdit*>("Note");
            ASSERT_TRUE(editor);
            EXPECT_TRUE(editor->isReadOnly());
        } else {
            // Lets a pending deletion happen first. After that the note may be gone or just
            // hidden; both count as closed.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(!note || !qobject_cast<QWidget*>(note)->isVisible());
        }
        c->EndCustomize(false);
        // Fetched again, because a floating note that was closed may have come back as a new
        // window.
        note = views.ViewDefs[2].NoteWindow;
        ASSERT_TRUE(note);
        auto* noteWidget = qobject_cast<QWidget*>(note.data());
        EXPECT_TRUE(noteWidget->isVisible());
        EXPECT_EQ(windows.IsNoteDocked(2), docked);
        EXPECT_FALSE(note->findChild<QTextEdit*>("Note")->isReadOnly());
        // The note is closed before its View window is deleted, and the deletions still waiting
        // are carried out before the next round opens the View again.
        windows.CloseNoteWindow(2);
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// After designing ends, the title strip names the branch the View shows, wherever the
// hierarchy table's cursor was left meanwhile.
TEST_F(ViewCustomizeTest, after_cancel_the_title_strip_names_the_views_branch) {
    TViewDef& v = views.ViewDefs[2];
    v.ViewTitleVisible = true;
    core::ViewCustomizer* c = Open(2);
    db::Table& h = *module->Hierarchy;
    // Moves the hierarchy table to the View's branch to read the expected name, before the fields
    // are filled and the title is compared.
    ASSERT_TRUE(h.FindKey({v.CurrentNodeID}));
    const QString branch = h.FieldByName("NodeName")->AsString();
    tables->FillViewFields(2, true);
    auto* title = FindControl<QPlainTextEdit>(form, "TitleMemo");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->toPlainText(), branch);
    c->FormPU_CustomizeClick();
    EXPECT_EQ(title->toPlainText(), "== Customizing View ==");
    h.First();  // another branch, as the explorer's reading of the tree leaves it
    // If the View's branch were also the first row, the cursor would not have moved away and the
    // last check would prove nothing.
    ASSERT_NE(h.FieldByName("NodeID")->AsInteger(), v.CurrentNodeID);
    c->EndCustomize(false);
    // The title has to come from the View's own CurrentNodeID; taking the row under the cursor
    // would give the first branch's name.
    EXPECT_EQ(title->toPlainText(), branch);
}

}  // namespace

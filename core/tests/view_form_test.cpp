/*
 * Drives the View window through real widgets and key presses, then compares three places that
 * must agree: the form's controls, the View definition's state and the table file on disk. The
 * fixture opens a form on one record of a View. The tests type into its fields, end the edit by
 * Enter, Escape, a button or a direct call, and read the stored value back through a separate
 * table object. Expected message boxes are queued before the action that raises them. Changes to a
 * field's mask or length are made before the form is opened. The last part also runs the View
 * layer inside the main window, on a copied sample database.
 */
#include "core/gui/view_form.h"

#include "core/globals.h"
#include "platform/base/day_time.h"
#include "core/gui/main_form.h"
#include "core/internal/format_bridge.h"
#include "core/win_registry.h"
#include "core/tests/sample_database.h"
#include "core/view_layer.h"
#include "fulltext/search/ts_search.h"
#include "fulltext/table/ts_table.h"
#include "fulltext/table/ts_text_table_link.h"
#include "fulltext/table/ts_update.h"
#include "fulltext/table/ts_words_table_link.h"
#include "fulltext/ts_cache.h"

#include "platform/db/fault_injection.h"
#include "platform/db/table_utils.h"
#include "platform/format/gui/masked_line_edit.h"
#include "testsupport/dialog_answerer.h"
#include "testsupport/fault_sweep.h"
#include "testsupport/widget_helpers.h"

#include <QCheckBox>
#include <QMenu>
#include <QTabWidget>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QToolBar>

#include <climits>
#include <map>
#include "test_paths.h"

namespace {

using testsupport::DialogAnswerer;
using testsupport::FindControl;
using testsupport::WaitFor;

// Adds one View window to the sample database supplied by the base class, which also provides
// views, tables, module and folder. The window is held in a QPointer, so a test may delete or
// close it itself and the pointer turns null instead of dangling.
class ViewFormTest : public coretest::SampleDatabase {
protected:
    // Picks the record before creating the window: the table is moved skip rows past the first, so
    // the default 2 gives the third record, and that row's NodeID becomes the View's
    // CurrentNodeID. Stored looks up the same ID later, so both refer to one record. The previous
    // form is not deleted here, so a test that opens several must delete each before the next
    // call.
    TViewBaseForm* OpenForm(int view, int skip = 2) {
        TViewDef& v = views.ViewDefs[size_t(view)];
        db::Table& t = *v.DataTable;
        t.First();
        t.MoveBy(skip);
        v.CurrentNodeID = t.FieldByName("NodeID")->AsInteger();
        form = new TViewBaseForm(view, views, *tables, nullptr, module.get());
        tables->FillViewFields(view, true);
        form->show();
        return form;
    }
    // Returns the first View with a visible field of this type, or -1 if there is none. Hidden
    // fields do not count because they get no control to type into.
    int ViewWithType(QChar type) {
        for (int i = 0; i < views.GetViewCount(); ++i)
            for (const TViewFieldDef& f : views.ViewDefs[size_t(i)].FieldDefs)
                if (f.FieldType == type && f.FieldIsVisible) return i;
        return -1;
    }
    // Uses the same condition as ViewWithType, so it finds a field whenever the View came from
    // there with the same type. Asking for another type, as the old date test does to get a second
    // field to move to, relies on the sample's Views having both.
    int FieldWithType(int view, QChar type) {
        const auto& defs = views.ViewDefs[size_t(view)].FieldDefs;
        for (size_t i = 0; i < defs.size(); ++i)
            if (defs[i].FieldType == type && defs[i].FieldIsVisible) return int(i);
        return -1;
    }
    // Pads the field index to two digits: field 3 is FE_03 and field 12 is FE_12. The labels
    // follow the same scheme with FL_.
    static QString Name(int field) { return QStringLiteral("FE_%1").arg(field, 2, 10, QLatin1Char('0')); }
    // Opens the table file anew for each call, so the result is what has been written, not what
    // the form or the View's own DataTable holds in an unfinished edit. The row is found by
    // CurrentNodeID, so after a branch change this reads the new record. A missing row gives a
    // marker text instead of an invalid value.
    QVariant Stored(int view, const QString& column) {
        const TViewDef& v = views.ViewDefs[size_t(view)];
        db::Table t;
        t.SetDatabaseName(folder);
        t.SetTableName(core::ViewTableFile(v.DataTableName));
        t.Open();
        if (!t.FindKey({v.CurrentNodeID})) return QStringLiteral("<missing>");
        return t.FieldByName(column)->Value();
    }
    /// Replaces the text of a field edit by typing, as the user does.
    void Retype(int field, const QString& text) {
        auto* edit = FindControl<QLineEdit>(form, Name(field));
        ASSERT_TRUE(edit);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        // In a masked edit the blanks and literals stay after deleting, and typing goes on from
        // the cursor, so it is sent back to the first position.
        QTest::keyClick(edit, Qt::Key_Home);
        QTest::keyClicks(edit, text);
    }
    // A widget counts as visible only while its window is shown too, so this is meaningful only on
    // a form opened with show().
    bool BarVisible() { return FindControl<QToolBar>(form, "SaveCancelToolBar")->isVisible(); }
    void TearDown() override {
        // The form was given references to views and tables, so it goes before the base class
        // takes them down. When a test has already destroyed it the pointer is null and the delete
        // does nothing.
        delete form.data();
        coretest::SampleDatabase::TearDown();
    }
    QPointer<TViewBaseForm> form;
};

TEST_F(ViewFormTest, the_window_shows_the_record_with_the_definitions_controls_labels_and_places) {
    for (int view = 0; view < views.GetViewCount(); ++view) {
        OpenForm(view);
        const TViewDef& v = views.ViewDefs[size_t(view)];
        EXPECT_EQ(form->windowTitle(), v.ViewName);
        // The definition must point back at its open window; the closing test checks that this
        // link is cleared again.
        EXPECT_EQ(v.ViewWindow.data(), form.data());
        for (size_t i = 0; i < v.FieldDefs.size(); ++i) {
            const TViewFieldDef& f = v.FieldDefs[i];
            const QString name = Name(int(i));
            // Hidden fields, and types other than S, N, F, D and B, must not have a control at
            // all, so finding one under the expected name is an error.
            if (!f.FieldIsVisible || !QString("SNFDB").contains(f.FieldType)) {
                EXPECT_FALSE(form->findChild<QWidget*>(name)) << name.toStdString();
                continue;
            }
            // The cast gives both branches of the conditional a common type, since a check box and
            // a masked edit are otherwise unrelated pointers.
            QWidget* control = f.FieldType == u'B' ? static_cast<QWidget*>(FindControl<QCheckBox>(form, name))
                                                   : FindControl<format::MaskedLineEdit>(form, name);
            ASSERT_TRUE(control) << name.toStdString();
            const core::ViewRect& p = f.FieldPosition;
            // ViewRect lists Top, Left, Height, Width while QRect takes left, top, width, height,
            // so the members are passed by name in the other order.
            EXPECT_EQ(control->geometry(), QRect(p.Left, p.Top, p.Width, p.Height)) << name.toStdString();
            const QVariant stored = Stored(view, f.FieldName);
            switch (f.FieldType.unicode()) {
            case u'S':
                // A mask may convert the case of what it shows.
                EXPECT_EQ(form->GetFieldText(int(i)).compare(stored.toString().trimmed(),
                                                             f.FieldMask.isEmpty() ? Qt::CaseSensitive
                                                                                   : Qt::CaseInsensitive),
                          0);
                break;
            case u'N':
                // A masked number shows its unused places as blanks, which toInt would reject
                // inside the text, so they are removed first.
                EXPECT_EQ(form->GetFieldText(int(i)).remove(u' ').toInt(), stored.toInt());
                break;
            case u'B':
                EXPECT_EQ(static_cast<QCheckBox*>(control)->isChecked(), stored.toBool());
                // A check box carries its caption itself, which is why type B is left out of the
                // separate label check below.
                EXPECT_EQ(static_cast<QCheckBox*>(control)->text(), f.LabelIsVisible ? f.LabelCaption : QString());
                break;
            case u'D':
                EXPECT_TRUE(static_cast<format::MaskedLineEdit*>(control)->IsMasked());
                // An empty date leaves nothing to parse, so only its mask is checked.
                if (!stored.isNull()) {
                    EXPECT_EQ(core::ParseShortDate(form->GetFieldText(int(i))), stored.toDate());
                }
                break;
            default:
                break;
            }
            if (f.FieldType != u'B' && f.LabelIsVisible) {
                auto* label = FindControl<QLabel>(form, QStringLiteral("FL_%1").arg(int(i), 2, 10, QLatin1Char('0')));
                ASSERT_TRUE(label);
                EXPECT_EQ(label->text(), f.LabelCaption);
            }
        }
        // Pictures at the screen's scale (run with QT_SCALE_FACTOR=2 for 200 %).
        testsupport::GrabToPng(form, QStringLiteral("view_window_%1_%2pc").arg(view).arg(qRound(form->devicePixelRatioF() * 100)));
        // Closes this View's window before the next round overwrites the pointer, which would
        // otherwise lose it.
        delete form.data();
    }
}

TEST_F(ViewFormTest, label_places_follow_the_relative_position_and_alignment) {
    const int view = ViewWithType(u'S');
    const int field = FieldWithType(view, u'S');
    OpenForm(view);
    // A reference, not a copy: GetLabelBounds works from the current definition, so the changes
    // below take effect on the form already open.
    TViewFieldDef& f = views.ViewDefs[size_t(view)].FieldDefs[size_t(field)];
    // The order is Top, Left, Height, Width: the field starts at 100 across and 50 down, and is 80
    // wide and 20 high.
    f.FieldPosition = {50, 100, 20, 80};
    f.LabelUseBasic = true;
    // Measures with the font of the real label, since the expected places depend on the caption's
    // width and height in that font.
    const QFontMetrics m(form->findChild<QLabel*>(QStringLiteral("FL_%1").arg(field, 2, 10, QLatin1Char('0')))->font());
    const int w = m.horizontalAdvance(f.LabelCaption), h = m.height();
    struct Case { short relative, align; int top, left; };
    // Relative 0 puts the label above, 1 below, 2 left and 3 right of the field; align 0, 1 and 2
    // mean left, right and centred. With a caption 30 wide and 16 high, above gives top 50 - 16 -
    // 2 = 32, with left 100, 150 or 125 by alignment. Below gives top 72. Beside the field the top
    // is 50 + (20 - 16) / 2 = 52, and left is 67 or 183.
    const Case cases[] = {{0, 0, 50 - h - 2, 100},          {0, 1, 50 - h - 2, 100 + 80 - w},
                          {0, 2, 50 - h - 2, 100 + (80 - w) / 2}, {1, 0, 50 + 20 + 2, 100},
                          {2, 0, 50 + (20 - h) / 2, 100 - w - 3}, {3, 0, 50 + (20 - h) / 2, 100 + 80 + 3}};
    for (const Case& c : cases) {
        f.LabelRelative = c.relative;
        f.LabelAlign = c.align;
        const core::ViewRect r = form->GetLabelBounds(field);
        EXPECT_EQ(r.Top, c.top) << c.relative << "/" << c.align;
        EXPECT_EQ(r.Left, c.left) << c.relative << "/" << c.align;
    }
    // With the basic placement off and relative 4, the stored rectangle must come back unchanged,
    // whatever the field's own place.
    f.LabelUseBasic = false;
    f.LabelRelative = 4;
    f.LabelPosition = {7, 9, 11, 13};
    EXPECT_EQ(form->GetLabelBounds(field), (core::ViewRect{7, 9, 11, 13}));
}

TEST_F(ViewFormTest, enter_saves_numbers_in_range_and_refuses_others_with_the_message) {
    const int view = ViewWithType(u'N');
    ASSERT_GE(view, 0);
    const int field = FieldWithType(view, u'N');
    TViewFieldDef& def = views.ViewDefs[size_t(view)].FieldDefs[size_t(field)];
    const QString column = def.FieldName;
    def.FieldMask.clear();  // room for every digit of the cases
    // The longest case, twelve zeros and a 1, has 13 characters; a shorter limit would cut it
    // before the range check could see it.
    def.FieldLength = 13;
    OpenForm(view);
    struct Case { const char* typed; bool saves; int stored; };
    // The limits are those of a 32-bit integer, tried on both sides. The lowest value -2147483648
    // is accepted although the message speaks of 2147483647 for both signs. Leading zeros do not
    // count against the range, and an empty field is stored as 0. That last case follows a stored
    // 1, so the 0 is a real change.
    const Case cases[] = {{"2147483647", true, INT_MAX},   {"2147483648", false, 0}, {"-2147483647", true, -INT_MAX},
                          {"-2147483648", true, INT_MIN},  {"-2147483649", false, 0},  {"0000000000001", true, 1}, {"", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Read again in each round, because the accepted cases before it have changed the stored
        // value.
        const QVariant before = Stored(view, column);
        DialogAnswerer answers;
        if (!c.saves) answers.ExpectMessage("^\"" + QString(c.typed) + "\" is too large to store in a Number field\\. \\n"
                                            "The largest positive or negative number allowed is 2147483647\\.$",
                                            ui::Button::Ok, ui::MessageKind::Error);
        Retype(field, c.typed);
        ASSERT_TRUE(BarVisible());
        QTest::keyClick(FindControl<QWidget>(form, Name(field)), Qt::Key_Return);
        ASSERT_TRUE(WaitFor([&] { return answers.Pending() == 0; }));
        // Lets events still queued after the message run before the bar and the record are looked
        // at.
        QCoreApplication::processEvents();
        if (c.saves) {
            EXPECT_FALSE(BarVisible());
            EXPECT_FALSE(views.ViewDefs[size_t(view)].RecordModified);
            EXPECT_EQ(Stored(view, column).toInt(), c.stored);
        } else {
            // A refused save keeps the edit open: the bar stays, the record still counts as
            // modified and the file is untouched.
            EXPECT_TRUE(BarVisible());
            EXPECT_TRUE(views.ViewDefs[size_t(view)].RecordModified);
            EXPECT_EQ(Stored(view, column), before);
            // Drops the refused text so that the next case starts from an unmodified record;
            // otherwise the bar would already be showing before anything was typed.
            form->CancelRecord();
        }
    }
    ExpectIndexCurrent(view);
}

TEST_F(ViewFormTest, a_typed_text_saves_with_its_word_table_and_escape_restores_the_stored_values) {
    const int view = ViewWithType(u'S');
    const int field = FieldWithType(view, u'S');
    const QString column = views.ViewDefs[size_t(view)].FieldDefs[size_t(field)].FieldName;
    OpenForm(view);
    // Kept as stored, with possible surrounding blanks, because the form shows the trimmed text
    // while the file must keep the exact value.
    const QString original = Stored(view, column).toString();

    Retype(field, "wombat");
    EXPECT_TRUE(BarVisible());
    // Escape has to undo both sides: the bar goes, the field shows the stored text again, and
    // nothing reaches the table.
    QTest::keyClick(FindControl<QWidget>(form, Name(field)), Qt::Key_Escape);
    EXPECT_FALSE(BarVisible());
    EXPECT_EQ(form->GetFieldText(field), original.trimmed());
    EXPECT_EQ(Stored(view, column).toString(), original);

    Retype(field, "platypus");
    ASSERT_TRUE(testsupport::Click(form, "SaveBtn"));
    EXPECT_FALSE(BarVisible());
    EXPECT_EQ(Stored(view, column).toString(), "platypus");
    ExpectIndexCurrent(view);
}

// Repeats one save while the n-th write fails, with n growing until a save gets through. After
// each try the record must be entirely old or entirely new, both table files must verify, and the
// word table must match the record or carry the rebuild marker.
TEST_F(ViewFormTest, a_save_failing_at_any_write_keeps_the_old_record_or_the_new_one_with_its_word_table) {
    const int view = ViewWithType(u'S');
    const int field = FieldWithType(view, u'S');
    const TViewDef& v = views.ViewDefs[size_t(view)];
    const QString column = v.FieldDefs[size_t(field)].FieldName;
    const QString tableFile = core::ViewTableFile(v.DataTableName), dictFile = core::ViewDictTableFile(v.DataTableName);
    OpenForm(view);
    // Words of the sample's own catalogue, one new title for each try.
    const QStringList words = {"dictionary", "spelling", "hyphenation", "thesaurus", "typesetting", "collation"};
    bool saved = false;
    int tries = 0;
    testsupport::FaultSweep sweep;
    // Ends at the first successful save, when n lies beyond the writes a save makes. The limit of
    // 4000 stops the loop if no save ever succeeds, and the check after it then fails.
    for (int n = sweep.Begin(1, testsupport::FaultSweep::Growing(6)); !saved && n < 4000; n = sweep.Next(n), ++tries) {
        SCOPED_TRACE(n);
        const QString before = Stored(view, column).toString();
        // The number makes the text differ from the one before, as in "dictionary 1" for n = 1 on
        // the first try. Without that, an old and a new record could not be told apart.
        const QString typed = words[tries % words.size()] + QStringLiteral(" %1").arg(n);
        Retype(field, typed);
        coretest::RecordMessages messages;
        // Armed after the typing and just before the save, so the count starts with the save's own
        // writes.
        db::testing::FailNthWrite(n);
        // A failed write may come back as false or as an exception; both count as not saved.
        try {
            saved = form->SaveRecord();
        } catch (const std::exception&) {
            saved = false;
        }
        // Switched off before the cancel and the checks, so that a count not yet used up cannot
        // fail a later write.
        db::testing::FailNthWrite(0);
        if (!saved) form->CancelRecord();
        const QString after = Stored(view, column).toString();
        EXPECT_TRUE(after == before || after == typed) << after.toStdString();
        // The return value must tell the truth in both directions: true exactly when the new text
        // is in the file.
        EXPECT_EQ(saved, after == typed);
        for (const QString& file : {tableFile, dictFile}) {
            const db::VerifyResult r = db::VerifyTableFile(folder, file);
            EXPECT_EQ(r.Level, 0) << file.toStdString() << ": " << r.Problems.join("; ").toStdString();
        }
        // The word table holds the words of what is stored, unless it is marked for a rebuild.
        QStringList live = RowsOf(folder, dictFile);
        // A pending marker among the rows means the word table is waiting for a rebuild, so
        // comparing it with freshly built rows would prove nothing.
        const bool pending = live.filter(TtsWordsTableLink::PendingWord()).size() > 0;
        if (!pending) ExpectSameRows(live, RebuiltWordRows(v.DataTableName), v.DataTableName);
        EXPECT_FALSE(BarVisible());
    }
    EXPECT_TRUE(saved);
    // The count includes the successful try, so this demands at least three failed ones and shows
    // that the injected faults really hit the save.
    EXPECT_GT(tries, 3);
}

TEST_F(ViewFormTest, a_bad_date_is_reported_and_not_saved) {
    const int view = ViewWithType(u'D');
    const int field = FieldWithType(view, u'D');
    const QString column = views.ViewDefs[size_t(view)].FieldDefs[size_t(field)].FieldName;
    OpenForm(view);
    const QVariant before = Stored(view, column);
    // Month and day 0 are no date in any order of the parts.
    const QString bad = core::ShortDateFormat().startsWith(u'y', Qt::CaseInsensitive) ? "20210000" : "00002021";
    DialogAnswerer answers;
    answers.ExpectMessage(" is not a valid date\\.$", ui::Button::Ok, ui::MessageKind::Error);
    auto* edit = FindControl<format::MaskedLineEdit>(form, Name(field));
    edit->setFocus();
    edit->setCursorPosition(0);
    QTest::keyClicks(edit, bad);
    ASSERT_TRUE(BarVisible());
    // Calls the save directly, so its result can be checked along with the message and the
    // unchanged file.
    EXPECT_FALSE(form->SaveRecord());
    ASSERT_TRUE(WaitFor([&] { return answers.Pending() == 0; }));
    EXPECT_EQ(Stored(view, column), before);
}

TEST_F(ViewFormTest, a_date_older_than_the_oldest_date_warns_refuses_or_passes_as_the_preference_says) {
    const int view = ViewWithType(u'D');
    const int field = FieldWithType(view, u'D');
    const int other = FieldWithType(view, u'S');
    const QString column = views.ViewDefs[size_t(view)].FieldDefs[size_t(field)].FieldName;
    // A copy of the whole preferences, which are shared by the program; it is put back at the end
    // so that later tests see the original settings.
    const TUserPrefs saved = UserPrefs();
    UserPrefs().OldestDate = base::DateToDays(QDate(2000, 1, 1));
    struct Case { const char* onOld; bool messageOnExit; bool messageOnSave; bool saves; };
    // Warn reports once on leaving the field and then lets the save pass. Error reports on leaving
    // and again on saving, and refuses. Ignore says nothing and saves.
    const Case cases[] = {{"Warn", true, false, true}, {"Error", true, true, false}, {"Ignore", false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.onOld);
        UserPrefs().OnOldDate = c.onOld;
        OpenForm(view);
        // Qt delivers focus changes only within the active window, and the first check runs when
        // the field loses the focus.
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        const QVariant before = Stored(view, column);
        DialogAnswerer answers;
        const ui::MessageKind kind = c.saves ? ui::MessageKind::Warning : ui::MessageKind::Error;
        // The date is escaped because its separators, such as dots, could have a meaning in a
        // regular expression.
        const QString text = " is older than the oldest acceptable date \\(" +
                             QRegularExpression::escape(core::FormatShortDate(QDate(2000, 1, 1))) + "\\)\\.$";
        if (c.messageOnExit) answers.ExpectMessage(text, ui::Button::Ok, kind);
        auto* edit = FindControl<format::MaskedLineEdit>(form, Name(field));
        edit->setFocus();
        edit->setCursorPosition(0);
        QString digits = core::FormatShortDate(QDate(1990, 6, 7));
        // Leaves only the digits, since the mask supplies the separators. In a month-first format
        // with leading zeros, 06/07/1990 becomes 06071990.
        digits.remove(QRegularExpression("[^0-9]"));
        QTest::keyClicks(edit, digits);
        // Moving to another field is what triggers the check on exit.
        FindControl<QWidget>(form, Name(other))->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(WaitFor([&] { return answers.Pending() == 0; }));
        QCoreApplication::processEvents();
        // Queued only after the first message is answered. Both have the same text, so queuing
        // them together would not show which step raised which.
        if (c.messageOnSave) answers.ExpectMessage(text, ui::Button::Ok, kind);
        EXPECT_EQ(form->SaveRecord(), c.saves);
        ASSERT_TRUE(WaitFor([&] { return answers.Pending() == 0; }));
        QCoreApplication::processEvents();
        // Counts the prompts that really came, 1 for Warn, 2 for Error and 0 for Ignore, so an
        // additional message is caught as well.
        EXPECT_EQ(answers.Prompts().size(), int(c.messageOnExit) + int(c.messageOnSave));
        if (c.saves)
            EXPECT_EQ(Stored(view, column).toDate(), QDate(1990, 6, 7));
        else
            EXPECT_EQ(Stored(view, column), before);
        delete form.data();
    }
    UserPrefs() = saved;
}

TEST_F(ViewFormTest, a_float_too_wide_for_its_mask_shows_stars_and_asks_to_fix_the_mask) {
    const int view = ViewWithType(u'F');
    ASSERT_GE(view, 0);
    const int field = FieldWithType(view, u'F');
    TViewFieldDef& f = views.ViewDefs[size_t(view)].FieldDefs[size_t(field)];
    // Three places before the point, while the value stored below needs five.
    f.FieldMask = "999.99";
    OpenForm(view);
    {
        // The stored value has five digits before the point.
        db::Table& t = *views.ViewDefs[size_t(view)].DataTable;
        // Moves the table to the View's current record first, since Edit works on the row under
        // the cursor. The value is written straight to the table because typing could not get it
        // past the mask.
        tables->PositionViewTable(view);
        t.Edit();
        t.FieldByName(f.FieldName)->SetAsFloat(12345.5);
        t.Post();
    }
    // The form does not see the direct write until its fields are filled again.
    ASSERT_TRUE(tables->FillViewFields(view, false));
    EXPECT_TRUE(form->GetFieldText(field).contains(u'*')) << form->GetFieldText(field).toStdString();
    DialogAnswerer answers;
    answers.ExpectMessage("^The mask for this field is not long enough to show the field contents \\(the missing digits "
                          "are shown as \"\\*\"\\)\\. You must either fix the mask, or enter a new value for this "
                          "field\\.$",
                          ui::Button::Ok, ui::MessageKind::Error);
    // The stars stand for digits that do not fit, so the shown text must not be accepted as the
    // field's value.
    EXPECT_FALSE(form->ValidateField(field));
    ASSERT_TRUE(WaitFor([&] { return answers.Pending() == 0; }));
}

TEST_F(ViewFormTest, a_value_its_mask_does_not_accept_is_refused_with_the_message_and_not_stored) {
    const int view = ViewWithType(u'S');
    const int field = FieldWithType(view, u'S');
    TViewFieldDef& f = views.ViewDefs[size_t(view)].FieldDefs[size_t(field)];
    // Raises letters to upper case and wants two letters, a hyphen and three digits. "xy" alone
    // shows as XY- with the digits missing and is refused; "xy123" completes it.
    f.FieldMask = ">LL-000";
    // With this set the hyphen is part of the stored value, so the table gets XY-123 and not
    // XY123.
    f.FieldMaskLiteral = true;
    OpenForm(view);
    const QVariant before = Stored(view, f.FieldName);
    const char* const badMask = "^There is an invalid character in this masked field, or required data is missing\\. "
                                "Correct the field data, or press the Escape key to clear the field\\.$";
    {
        // Two letters typed, the digits left out: Enter and the Save button both refuse.
        DialogAnswerer answers;
        // Two messages are queued, one for Enter and one for the Save button; each way of saving
        // must run the check itself.
        answers.ExpectMessage(badMask, ui::Button::Ok, ui::MessageKind::Error)
            .ExpectMessage(badMask, ui::Button::Ok, ui::MessageKind::Error);
        Retype(field, "xy");
        ASSERT_TRUE(BarVisible());
        QTest::keyClick(FindControl<QWidget>(form, Name(field)), Qt::Key_Return);
        ASSERT_TRUE(testsupport::Click(form, "SaveBtn"));
        ASSERT_TRUE(WaitFor([&] { return answers.Pending() == 0; }));
        EXPECT_TRUE(BarVisible());
        EXPECT_TRUE(views.ViewDefs[size_t(view)].RecordModified);
        EXPECT_EQ(Stored(view, f.FieldName), before);
    }
    // Completed, it saves as the mask shows it.
    Retype(field, "xy123");
    QTest::keyClick(FindControl<QWidget>(form, Name(field)), Qt::Key_Return);
    EXPECT_FALSE(BarVisible());
    EXPECT_EQ(Stored(view, f.FieldName).toString(), "XY-123");
}

// A masked text field (mask ">L<lllllllllll": a letter required) left empty is stored empty,
// not as the twelve blanks its mask shows, and with no message; a value typed into it is
// stored without the mask's blanks.
TEST_F(ViewFormTest, a_masked_text_field_left_empty_is_stored_empty_and_a_typed_one_without_the_masks_blanks) {
    // Fixed to this View because the test needs two of its fields by name; the checks below stop
    // it if the sample no longer has them or the mask differs.
    const int view = 2;
    int priority = -1, maintainer = -1;
    const auto& defs = views.ViewDefs[size_t(view)].FieldDefs;
    for (size_t i = 0; i < defs.size(); ++i) {
        if (defs[i].FieldName == "Priority") priority = int(i);
        if (defs[i].FieldName == "Maintainer") maintainer = int(i);
    }
    ASSERT_GE(priority, 0);
    ASSERT_GE(maintainer, 0);
    ASSERT_EQ(defs[size_t(priority)].FieldMask, ">L<lllllllllll");
    {
        // The record as a new branch has it: no priority.
        db::Table& t = *views.ViewDefs[size_t(view)].DataTable;
        t.First();
        // The same row that OpenForm chooses by default, so the form opens on the record just
        // cleared.
        t.MoveBy(2);
        t.Edit();
        t.FieldByName("Priority")->Clear();
        t.Post();
    }
    OpenForm(view);
    DialogAnswerer answers;  // no message may come
    // Changes another field, so that the save has to deal with the untouched empty Priority as
    // well.
    Retype(maintainer, "Somebody");
    QTest::keyClick(FindControl<QWidget>(form, Name(maintainer)), Qt::Key_Return);
    EXPECT_FALSE(BarVisible());
    EXPECT_EQ(Stored(view, "Maintainer").toString(), "Somebody");
    EXPECT_EQ(Stored(view, "Priority").toString(), "");

    // Eight letters in twelve places: the mask raises the first to upper case and the four unused
    // blanks must not be stored.
    Retype(priority, "optional");
    QTest::keyClick(FindControl<QWidget>(form, Name(priority)), Qt::Key_Return);
    EXPECT_FALSE(BarVisible());
    EXPECT_EQ(Stored(view, "Priority").toString(), "Optional");
}

TEST_F(ViewFormTest, a_record_of_a_read_only_database_refuses_the_edit_with_the_read_only_message) {
    const int view = ViewWithType(u'S');
    const int field = FieldWithType(view, u'S');
    const QString column = views.ViewDefs[size_t(view)].FieldDefs[size_t(field)].FieldName;
    OpenForm(view);
    const QString stored = Stored(view, column).toString();
    Globals().DatabaseReadOnly = true;
    // Resets the global flag when the test ends, even when a failed assertion returns early; a
    // flag left on would refuse the edits of later tests.
    struct Writable {
        ~Writable() { Globals().DatabaseReadOnly = false; }
    } writable;
    DialogAnswerer answers;
    answers.ExpectMessage("^This database is read-only: a record cannot be changed\\.$", ui::Button::Ok,
                          ui::MessageKind::Error);
    auto* edit = FindControl<QLineEdit>(form, Name(field));
    ASSERT_TRUE(edit);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_End);
    // One key is enough: the refusal comes with the first change, not at the save. The message
    // must have been answered by the time the key press returns, as the next check does not wait.
    QTest::keyClicks(edit, "q");
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_FALSE(BarVisible());
    EXPECT_FALSE(views.ViewDefs[size_t(view)].RecordModified);
    EXPECT_EQ(form->GetFieldText(field), stored.trimmed());
    EXPECT_EQ(Stored(view, column).toString(), stored);
}

TEST_F(ViewFormTest, a_linked_view_follows_the_nearest_branch_of_its_own_above_the_selected_one) {
    // Every branch of the sample with its parent and View.
    struct Row { int parent, type; };
    // Filled through a table object of its own, so that the module's Hierarchy table keeps its
    // row, which is compared before and after the broadcast.
    std::map<int, Row> rows;
    {
        db::Table h;
        h.SetDatabaseName(folder);
        h.SetTableName("Hierarchy.DB");
        h.Open();
        for (h.First(); !h.Eof(); h.Next())
            rows[h.FieldByName("NodeID")->AsInteger()] = {h.FieldByName("ParentNodeID")->AsInteger(),
                                                          h.FieldByName("NodeType")->AsInteger()};
    }
    // Climbs from the node itself towards the root and returns the first ID whose type is this
    // View. If node 12 has parent 5 and only 5 is of the View, the result is 5. An ID not in the
    // table ends the climb with -1, and the limit of 100 steps ends it should the parents form a
    // circle.
    auto ancestorOf = [&](int node, int view) {
        for (int id = node, steps = 0; rows.count(id) && steps < 100; id = rows[id].parent, ++steps)
            if (rows[id].type == view) return id;
        return -1;
    };
    // A View window and a branch of another View below one of its branches, and one not.
    int view = -1, linked = -1, unlinked = -1;
    // Looks for a branch of a different View that has one of this View above it; a branch of the
    // View itself would load its own record and not test the link.
    for (int v = 0; v < views.GetViewCount() && linked < 0; ++v)
        for (const auto& [id, row] : rows)
            if (row.type != v && ancestorOf(id, v) > 0) {
                view = v;
                linked = id;
                break;
            }
    ASSERT_GT(linked, 0);
    for (const auto& [id, row] : rows)
        if (row.type != view && ancestorOf(id, view) < 0) unlinked = id;
    const int branchView = rows[linked].type;
    OpenForm(view);
    const int expected = ancestorOf(linked, view);
    const int hierarchyRowBefore = module->Hierarchy->FieldByName("NodeID")->AsInteger();

    // The selected branch goes into its own View's definition before the broadcast, which passes
    // only the View's number.
    views.ViewDefs[size_t(branchView)].CurrentNodeID = linked;
    tables->BroadcastNodeChanged(branchView, 0);
    // The window's View must move to the ancestor's ID, although the broadcast named another View.
    ASSERT_TRUE(WaitFor([&] { return views.ViewDefs[size_t(view)].CurrentNodeID == expected; }));
    // Despite its name, this panel is visible while a record is shown and hidden when there is
    // none; the branch change test checks both states.
    EXPECT_TRUE(FindControl<QWidget>(form, "HiderPanel")->isVisible());
    // Finding the ancestor must leave the shared Hierarchy table on the row where it was.
    EXPECT_EQ(module->Hierarchy->FieldByName("NodeID")->AsInteger(), hierarchyRowBefore);
    const int field = FieldWithType(view, u'S');
    const QString stored = Stored(view, views.ViewDefs[size_t(view)].FieldDefs[size_t(field)].FieldName).toString();
    EXPECT_EQ(form->GetFieldText(field).compare(stored.trimmed(), Qt::CaseInsensitive), 0);

    // The sample may have no such branch; this part is then skipped.
    if (unlinked > 0) {
        views.ViewDefs[size_t(rows[unlinked].type)].CurrentNodeID = unlinked;
        tables->BroadcastNodeChanged(rows[unlinked].type, 0);
        EXPECT_TRUE(WaitFor([&] { return !FindControl<QWidget>(form, "HiderPanel")->isVisible(); }));
    }
}

TEST_F(ViewFormTest, a_check_box_click_shows_the_bar_and_enter_saves_it) {
    const int view = ViewWithType(u'B');
    ASSERT_GE(view, 0);
    const int field = FieldWithType(view, u'B');
    const QString column = views.ViewDefs[size_t(view)].FieldDefs[size_t(field)].FieldName;
    OpenForm(view);
    const bool before = Stored(view, column).toBool();
    ASSERT_TRUE(testsupport::Click(form, Name(field)));
    EXPECT_TRUE(BarVisible());
    EXPECT_TRUE(views.ViewDefs[size_t(view)].RecordModified);
    QTest::keyClick(FindControl<QWidget>(form, Name(field)), Qt::Key_Return);
    EXPECT_FALSE(BarVisible());
    // The click toggles the box once, so the opposite of the earlier value must be stored; as text
    // the field reads TRUE or FALSE.
    EXPECT_EQ(Stored(view, column).toBool(), !before);
    EXPECT_EQ(form->GetFieldText(field), !before ? "TRUE" : "FALSE");
}

TEST_F(ViewFormTest, closing_with_unsaved_changes_asks_to_save_or_cancel_and_stays_open) {
    const int view = ViewWithType(u'S');
    const int field = FieldWithType(view, u'S');
    OpenForm(view);
    Retype(field, "koala");
    {
        DialogAnswerer answers;
        answers.ExpectMessage("^You must save or cancel your changes before you can continue\\.$", ui::Button::Ok,
                              ui::MessageKind::Error);
        // close() returns false when the window refuses, and the pointer check below confirms that
        // it was not destroyed either.
        EXPECT_FALSE(form->close());
        ASSERT_TRUE(WaitFor([&] { return answers.Pending() == 0; }));
    }
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isVisible());
    ASSERT_TRUE(testsupport::Click(form, "CancelBtn"));
    EXPECT_TRUE(form->close());
    // The window destroys itself after closing, possibly only when events are processed, so this
    // waits for the pointer to turn null.
    EXPECT_TRUE(WaitFor([&] { return form.isNull(); }));
    EXPECT_FALSE(views.ViewDefs[size_t(view)].ViewWindow);
}

TEST_F(ViewFormTest, branch_changes_hide_the_fields_or_load_the_branchs_record) {
    const int view = ViewWithType(u'S');
    const int field = FieldWithType(view, u'S');
    const QString column = views.ViewDefs[size_t(view)].FieldDefs[size_t(field)].FieldName;
    // Starts on the second record and later moves to the fifth, so a form that kept its old record
    // could not pass by showing the same row.
    OpenForm(view, 1);
    // View -1 means that no View's branch is selected, so the fields give way to the label saying
    // there is no data.
    tables->BroadcastNodeChanged(-1, 0);
    ASSERT_TRUE(WaitFor([&] { return !FindControl<QWidget>(form, "HiderPanel")->isVisible(); }));
    EXPECT_TRUE(FindControl<QLabel>(form, "NoDataLabel")->isVisible());

    db::Table& t = *views.ViewDefs[size_t(view)].DataTable;
    t.First();
    t.MoveBy(4);
    views.ViewDefs[size_t(view)].CurrentNodeID = t.FieldByName("NodeID")->AsInteger();
    tables->BroadcastNodeChanged(view, 0);
    ASSERT_TRUE(WaitFor([&] { return FindControl<QWidget>(form, "HiderPanel")->isVisible(); }));
    EXPECT_EQ(form->GetFieldText(field), Stored(view, column).toString().trimmed());
}

}  // namespace

namespace {

/// The program's own assembly: the main window opens the sample database and the View
/// layer shows the start-up Views in View windows.
TEST(ViewWindowsInTheProgram, opening_a_database_shows_the_start_up_views_with_their_records) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString shots = QDir::current().absoluteFilePath("screenshots");  // the open changes the folder
    // Set before the registry value is written below, so that the settings go into the temporary
    // folder.
    settings::SetConfigRoot(dir.filePath("config"));
    // Works on copies, since opening and closing a database may write to its files.
    for (const char* part : {"Sample", "Library"}) {
        const QDir source(QStringLiteral(DOSSARA_SHIPPED_DIR "/") + part);
        QDir().mkpath(dir.filePath(part));
        for (const QString& name : source.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(source.filePath(name), QDir(dir.filePath(part)).filePath(name)));
    }
    Globals().LibraryFolder = dir.filePath("Library");
    Globals().ProgramFolder = dir.path() + "/";
    const QString sample = dir.filePath("Sample");
    core::WriteWinRegBool("Preferences", "ShowStartupWizard", false);
    DialogAnswerer answers;
    {
        auto form = std::make_unique<TMainForm>();
        // Owned by the form as its parent, so it is not deleted separately.
        auto* data = new TMainDataMod(form.get());
        form->SetDataModule(data);
        QObject searchData;
        searchData.setObjectName("SearchData");
        core::ViewTables tables(ViewControl(), *data, searchData);
        // The tables and the View windows are hooked up before the database is opened, because
        // opening it is what creates the start-up windows.
        tables.Install();
        InstallViewWindows(ViewControl(), tables, form.get());
        ASSERT_TRUE(form->OpenDatabase(sample));
        TViewControl& views = ViewControl();
        ASSERT_EQ(views.GetViewCount(), 3);
        int shown = 0;
        for (int v = 0; v < views.GetViewCount(); ++v) {
            TViewDef& def = views.ViewDefs[size_t(v)];
            ASSERT_TRUE(def.DataTable && def.DataTable->Active());
            if (!def.ShowViewOnStart) continue;
            auto* window = qobject_cast<TViewBaseForm*>(def.ViewWindow.data());
            ASSERT_TRUE(window) << v;
            for (size_t f = 0; f < def.FieldDefs.size(); ++f) {
                // A field hint goes through the main window's hint handler.
                const TViewFieldDef& field = def.FieldDefs[f];
                auto* edit = qobject_cast<QWidget*>(field.EditControl.data());
                if (!edit || !(field.FieldShowHint || field.FieldMaskInHint)) continue;
                const QString marker = edit->toolTip();
                // The tooltip holds a marker, not the hint: View and field number with three
                // digits each, so View 1, field 4 gives ~~VFH001004. The main window's handler
                // turns it into the text.
                EXPECT_EQ(marker, QString("~~VFH%1%2").arg(v, 3, 10, QChar('0')).arg(int(f), 3, 10, QChar('0')));
                QStringList lines;
                // A bar in the hint stands for a line break; the mask, when wanted, follows as a
                // line of its own.
                if (field.FieldShowHint) lines << QString(field.FieldHint).replace('|', '\r');
                if (field.FieldMaskInHint) lines << field.FieldMask;
                // Fields with a date hint are left out, because their text would hold more than
                // the lines built here.
                if (!field.FieldDateFormatHint && !field.FieldLongDateHint) {
                    EXPECT_EQ(TMainForm::ExpandFieldHint(marker, {}), lines.join('\r').trimmed());
                }
            }
            bool listed = false;  // in the Windows menu
            for (QAction* a : form->M_Windows->actions()) listed |= a->text() == def.ViewName;
            EXPECT_TRUE(listed) << v;
            // Docked Views are pages of the (hidden) main window; the others float.
            if (def.DockViewOnShow)
                EXPECT_GE(form->MainPages->indexOf(window), 0);
            else
                EXPECT_TRUE(window->isVisible());
            ++shown;
            // A branch of this View is selected: its record is shown.
            def.DataTable->First();
            // Set before the broadcast, which tells the window to load the record of this ID.
            def.CurrentNodeID = def.DataTable->FieldByName("NodeID")->AsInteger();
            tables.BroadcastNodeChanged(v, 0);
            for (size_t f = 0; f < def.FieldDefs.size(); ++f) {
                if (def.FieldDefs[f].FieldType != u'S' || !def.FieldDefs[f].FieldIsVisible) continue;
                const QString stored = def.DataTable->FieldByName(def.FieldDefs[f].FieldName)->AsString().trimmed();
                EXPECT_TRUE(WaitFor([&] { return window->GetFieldText(int(f)).compare(stored, Qt::CaseInsensitive) == 0; }))
                    << def.FieldDefs[f].FieldName.toStdString();
                // The first visible text field is enough to show that the record was loaded.
                break;
            }
        }
        // Views not shown at start-up are skipped above, so without this check the loop could pass
        // having tested none.
        EXPECT_GT(shown, 0);
        {
            // A picture of the main window's pages with the docked Views (the window itself
            // is not shown: showing it would run the start-up continuation).
            form->resize(1000, 650);
            form->MainPages->resize(700, 560);
            QCoreApplication::processEvents();
            QDir().mkpath(shots);
            form->MainPages->grab().save(shots + "/main_pages_with_docked_views.png");
        }
        form->CloseDatabase(true);
        // Closing the database must destroy the windows and leave no pointer to them in the
        // definitions, and no pages in the main window.
        for (const TViewDef& def : views.ViewDefs) EXPECT_FALSE(def.ViewWindow);
        EXPECT_EQ(form->MainPages->count(), 0);
        EXPECT_FALSE(Globals().DatabaseOpen);
        // These global objects outlive the block, so their hooks are emptied before the tables and
        // the form they may lead to are gone.
        ViewLayer() = TViewLayer{};
        views.FreeAllViews = {};
        views.CreateViewComponents = {};
        views.ApplyFieldRestructure = {};
        // Destroys the form here, while tables and searchData still exist; at the end of the block
        // they would go first, being declared later.
        form.reset();
    }
    ViewControl().Clear();
    Globals().CurrentFolder.clear();
}

}  // namespace

namespace {

// A number field added while customizing has length 0: its edit box takes any length then
// (the stored type bounds the value), never a maximum of nothing.
TEST_F(ViewFormTest, a_number_field_of_length_zero_takes_what_is_typed) {
    for (const QChar type : {QChar(u'N'), QChar(u'F')}) {
        SCOPED_TRACE(QString(type).toStdString());
        const int view = ViewWithType(type);
        if (view < 0) continue;  // the sample has no such field
        const int field = FieldWithType(view, type);
        TViewFieldDef& def = views.ViewDefs[size_t(view)].FieldDefs[size_t(field)];
        def.FieldMask.clear();
        // Length 0 must mean no limit; taken as a maximum it would let no digit in.
        def.FieldLength = 0;
        OpenForm(view);
        Retype(field, "12345");
        EXPECT_EQ(form->GetFieldText(field), "12345");
        ASSERT_TRUE(BarVisible());
        QTest::keyClick(FindControl<QWidget>(form, Name(field)), Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_FALSE(BarVisible());
        // Compared as a double so that one check serves both the whole number and the float type.
        EXPECT_EQ(Stored(view, def.FieldName).toDouble(), 12345.0);
        delete form.data();
    }
}

// The changed (yellow) and refused (red) colours go when the change is saved or cancelled:
// the normal colour is the system's, never read back from the painted field.
TEST_F(ViewFormTest, after_save_or_escape_every_field_shows_its_normal_colours_again) {
    const int view = ViewWithType(u'S');
    const int field = FieldWithType(view, u'S');
    OpenForm(view);
    auto* edit = FindControl<QLineEdit>(form, Name(field));
    ASSERT_TRUE(edit);
    // Taken before any edit, as the colour that each way of ending the edit must bring back.
    const QColor normal = edit->palette().color(QPalette::Base);
    ASSERT_NE(normal, QColor(Qt::yellow));
    enum class End { Escape, Save, CancelAfterRefusal };
    for (const End end : {End::Escape, End::Save, End::CancelAfterRefusal}) {
        SCOPED_TRACE(int(end));
        // The text differs in each round, so the second and third are real changes even after the
        // save in between.
        Retype(field, QStringLiteral("colour %1").arg(int(end)));
        ASSERT_TRUE(BarVisible());
        // State C paints the field as changed, yellow, and state E below as refused, red.
        form->ApplyFieldState(field, u'C');  // as leaving the changed field does
        EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(Qt::yellow));
        switch (end) {
        case End::Escape:
            QTest::keyClick(edit, Qt::Key_Escape);
            break;
        case End::Save:
            ASSERT_TRUE(testsupport::Click(form, "SaveBtn"));
            break;
        case End::CancelAfterRefusal:
            form->ApplyFieldState(field, u'E');
            EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(Qt::red));
            // Cancels from the red state, which must lead to the normal colour and not back to the
            // yellow that came before it.
            form->CancelRecord();
            break;
        }
        EXPECT_FALSE(BarVisible());
        EXPECT_EQ(edit->palette().color(QPalette::Base), normal);
        // and on the next record shown
        tables->FillViewFields(view, true);
        EXPECT_EQ(edit->palette().color(QPalette::Base), normal);
    }
}

}  // namespace

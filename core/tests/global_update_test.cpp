/*
 * Drives field updates over the records of a view, first through the bare comparison functions and
 * then through the TGlobalUpdate dialog as a user would. The fixture opens the dialog on a sample
 * database; a test picks a view and field, sets the condition and value boxes, clicks StartBtn and
 * reads the table back. The dialog and the helpers share the same table objects, so moving through
 * a table in a helper moves the cursor the next step starts from. Tests that must leave the data
 * alone compare the rows of the table file before and after. Global switches and handlers changed
 * by a test are put back by that test.
 */
#include "core/gui/global_update.h"

#include "core/confirmation.h"
#include "core/command_registry.h"
#include "core/global_update.h"
#include "core/globals.h"
#include "core/gui/qs_make.h"
#include "core/search_data.h"
#include "core/internal/format_bridge.h"
#include "core/gui/confirm_dialogs.h"
#include "core/tests/sample_database.h"

#include "fulltext/table/ts_table.h"
#include "fulltext/table/ts_update.h"
#include "platform/base/day_time.h"
#include "platform/format/gui/masked_line_edit.h"
#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

using core::UpdateCondition;
using testsupport::DialogAnswerer;
using testsupport::FindControl;

// Each row runs the two steps of a condition: the typed text becomes a comparison value for the
// field type, then the record's value is tested against it. Compared as texts, "-5" would sort
// after "-3" and "100" before "99", so the first and third rows would fail.
TEST(GlobalUpdateConditions, values_compare_by_their_type_never_as_padded_texts) {
    struct Case {
        QChar type;
        QVariant record;
        UpdateCondition condition;
        QString comparison;
        bool met;
    };
    const double day2000 = base::DateToDays(QDate(2000, 1, 2));
    // Besides order, the rows fix the edge cases: text that is no number ("abc") equals no number,
    // an empty text is contained in nothing, although QString::contains would say yes, and Always
    // is met without a comparison value. Strict and inclusive operators are told apart by equal
    // operands, such as -2.5 against "-2.5" and 2 January 2000 against itself.
    const Case cases[] = {
        {u'N', qint64(-5), UpdateCondition::Less, "-3", true},
        {u'N', qint64(-3), UpdateCondition::Less, "-5", false},
        {u'N', qint64(100), UpdateCondition::Greater, "99", true},
        {u'N', qint64(7), UpdateCondition::Equal, "abc", false},
        {u'F', 1000000000.0, UpdateCondition::Greater, "999999999", true},
        {u'F', -2.5, UpdateCondition::LessOrEqual, "-2.5", true},
        {u'F', -2.5, UpdateCondition::Less, "-3", false},
        {u'D', day2000, UpdateCondition::Less, core::FormatShortDate(QDate(2000, 3, 1)), true},
        {u'D', day2000, UpdateCondition::GreaterOrEqual, core::FormatShortDate(QDate(2000, 1, 2)), true},
        {u'D', day2000, UpdateCondition::Greater, core::FormatShortDate(QDate(2000, 1, 2)), false},
        {u'D', day2000, UpdateCondition::Greater, core::FormatShortDate(QDate(1999, 12, 31)), true},
        {u'D', 0.0, UpdateCondition::Less, core::FormatShortDate(QDate(1900, 1, 1)), true},  // an empty date is the zero date
        {u'S', QString("DEBIAN"), UpdateCondition::Contains, "bia", true},
        {u'S', QString("DEBIAN"), UpdateCondition::Contains, "", false},
        {u'S', QString("ABC"), UpdateCondition::Less, "abd", true},
        {u'S', QString("X"), UpdateCondition::Always, "", true},
        {u'B', true, UpdateCondition::Equal, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(c.type) + " " + c.record.toString() + " vs " + c.comparison);
        QVariant record = c.record;
        // Text records go in upper-cased, while the comparison text is passed as typed. "bia" is
        // therefore found in "DEBIAN" only if the functions under test level the case of the
        // comparison text.
        if (c.type == u'S') record = record.toString().toUpper();
        const auto comparison = core::ComparisonUpdateValue(c.comparison, false, c.type, {});
        EXPECT_EQ(core::MeetsUpdateCondition(record, c.condition, comparison, c.type), c.met);
    }
}

// The base class supplies views, tables and module, and the dialog works on them directly. It has
// to be created after them and destroyed before them.
class GlobalUpdateTest : public coretest::SampleDatabase {
protected:
    void SetUp() override {
        coretest::SampleDatabase::SetUp();
        // Without this setting a click on StartBtn would first ask for confirmation and the tests
        // would wait on a prompt. The confirmation test turns it on again for itself.
        core::WriteRegBool("Preferences", "Messages", "Confirmation", "GlobalUpdate: Confirm Start", false);
        dialog = std::make_unique<TGlobalUpdate>(views, *tables, module.get());
        dialog->show();
    }
    void TearDown() override {
        // The dialog goes first because it was built on the views and tables that the base class
        // is about to take down.
        dialog.reset();
        coretest::SampleDatabase::TearDown();
    }
    // Returns the position in FieldDefs of the first field with exactly this name, or -1 when the
    // view has none.
    int FieldIndex(int view, const QString& name) {
        const auto& defs = views.ViewDefs[size_t(view)].FieldDefs;
        for (size_t i = 0; i < defs.size(); ++i)
            if (defs[i].FieldName == name) return int(i);
        return -1;
    }
    // Chooses the view before the field, as the field list is searched for the chosen view's
    // fields. A failed assertion here leaves only this helper, so the calling test goes on with
    // whatever was selected before.
    void Select(int view, const QString& field) {
        auto* viewList = FindControl<QListWidget>(dialog.get(), "ViewList");
        viewList->setCurrentRow(view);
        auto* fieldList = FindControl<QListWidget>(dialog.get(), "FieldList");
        const int f = FieldIndex(view, field);
        ASSERT_GE(f, 0);
        // A row's place in the list need not equal the field's index, so the row is recognised by
        // the index kept in its user data.
        for (int row = 0; row < fieldList->count(); ++row)
            if (fieldList->item(row)->data(Qt::UserRole).toInt() == f) fieldList->setCurrentRow(row);
    }
    void SetBox(const char* name, const QString& text) {
        FindControl<format::MaskedLineEdit>(dialog.get(), name)->SetText(text);
    }
    void Condition(const QString& text) {
        auto* box = FindControl<QComboBox>(dialog.get(), "ConditionBox");
        // The search wants the whole text in the same case. A miss gives -1, which would clear the
        // combo box if it were passed on, hence the assertion.
        const int i = box->findText(text);
        ASSERT_GE(i, 0) << text;
        box->setCurrentIndex(i);
    }
    /// Writes a column's value in the records at the given positions (0-based, NodeID order).
    std::vector<int> SetValues(int view, const QString& column, const std::vector<QVariant>& values) {
        // Starts at the first record and gives one value to each record in turn, returning their
        // NodeIDs so that a test can find them again after a run has moved the cursor. There is no
        // check for the end of the table, so pass no more values than it has records.
        TtsTable& t = *views.ViewDefs[size_t(view)].DataTable;
        std::vector<int> ids;
        t.First();
        for (const QVariant& v : values) {
            ids.push_back(t.FieldByName("NodeID")->AsInteger());
            t.Edit();
            // The variant's own type picks the setter: a float column needs values given as
            // double, since any other type is cut to an int.
            if (v.typeId() == QMetaType::Double)
                t.FieldByName(column)->SetAsFloat(v.toDouble());
            else
                t.FieldByName(column)->SetAsInteger(v.toInt());
            t.Post();
            t.Next();
        }
        return ids;
    }
    // Looks the record up by key and so moves the table's cursor. When the key is missing the test
    // is marked as failed but continues, and the value returned is not that of the wanted record.
    QVariant ValueOf(int view, int nodeID, const QString& column) {
        TtsTable& t = *views.ViewDefs[size_t(view)].DataTable;
        EXPECT_TRUE(t.FindKey({nodeID}));
        return t.FieldByName(column)->Value();
    }
    std::unique_ptr<TGlobalUpdate> dialog;
};

TEST_F(GlobalUpdateTest, always_sets_a_string_field_in_every_record_and_the_word_table_follows) {
    testsupport::GrabToPng(dialog.get(), "global_update");
    Select(0, "SectionName");
    EXPECT_EQ(FindControl<QLineEdit>(dialog.get(), "TypeEdit")->text(), "String");
    // With "Always" there is nothing to compare with, so the comparison box is hidden.
    EXPECT_FALSE(FindControl<QWidget>(dialog.get(), "CompareEdit")->isVisible());  // "Always"
    SetBox("NewValueEdit", "zyxwvutsr section");
    ASSERT_TRUE(testsupport::Click(dialog.get(), "StartBtn"));
    TtsTable& t = *views.ViewDefs[0].DataTable;
    int count = 0;
    for (t.First(); !t.Eof(); t.Next(), ++count) EXPECT_EQ(t.FieldByName("SectionName")->AsString(), "zyxwvutsr section");
    // Guards the loop above, which would pass without checking anything on an empty table.
    EXPECT_GT(count, 0);
    EXPECT_EQ(FindControl<QLabel>(dialog.get(), "PercentLabel")->text(), "100%");
    ExpectIndexCurrent(0);
    // A dictionary row begins with its word followed by "|". The made-up word can only have come
    // from the new value, so finding it shows that the update also reached the word table,
    // whichever case it is kept in.
    EXPECT_FALSE(RowsOf(folder, core::ViewDictTableFile(views.ViewDefs[0].DataTableName))
                     .filter(QRegularExpression("^zyxwvutsr\\|", QRegularExpression::CaseInsensitiveOption))
                     .isEmpty());
}

// A masked text field (Priority, ">L<lllllllllll"): the comparison box shows the value with
// the mask's blanks; "value is equal to" compares the value without them (also with records
// stored with them), and the new value is stored without them.
TEST_F(GlobalUpdateTest, a_masked_text_field_compares_and_stores_its_value_without_the_masks_blanks) {
    TtsTable& t = *views.ViewDefs[2].DataTable;
    std::vector<int> ids;
    t.First();
    // Four records cover a plain value, the same value stored with four trailing blanks, a
    // different value and an empty field. The empty literal stands for a cleared field.
    for (const char* value : {"Optional", "Optional    ", "Important", ""}) {
        ids.push_back(t.FieldByName("NodeID")->AsInteger());
        t.Edit();
        if (*value) t.FieldByName("Priority")->SetAsString(value);
        else t.FieldByName("Priority")->Clear();
        t.Post();
        t.Next();
    }
    Select(2, "Priority");
    Condition("value is equal to");
    SetBox("CompareEdit", "optional");
    // The mask raises the first letter and lowers the rest, and the box pads the eight letters of
    // "Optional" with four blanks. Compared as shown, the first record would not match; the run
    // has to drop the blanks to change both of the first two.
    EXPECT_EQ(FindControl<format::MaskedLineEdit>(dialog.get(), "CompareEdit")->Text(), "Optional    ");
    SetBox("NewValueEdit", "extra");
    testsupport::GrabToPng(dialog.get(), "global_update_masked_text");
    ASSERT_TRUE(testsupport::Click(dialog.get(), "StartBtn"));
    EXPECT_EQ(ValueOf(2, ids[0], "Priority").toString(), "Extra");
    EXPECT_EQ(ValueOf(2, ids[1], "Priority").toString(), "Extra");
    EXPECT_EQ(ValueOf(2, ids[2], "Priority").toString(), "Important");
    EXPECT_EQ(ValueOf(2, ids[3], "Priority").toString(), "");
}

TEST_F(GlobalUpdateTest, number_conditions_compare_negative_and_large_values_as_numbers) {
    // The pairs sit on either side of the limits used below: -5 and -3 around "less than -3",
    // 1000000000 and 999999999 around "greater than 999999999". In both, the second record equals
    // the limit and must stay as it is.
    const std::vector<int> ids = SetValues(0, "PackageCount", {-5, -3, 1000000000, 999999999});
    Select(0, "PackageCount");
    Condition("value is less than");
    SetBox("CompareEdit", "-3");
    SetBox("NewValueEdit", "7");
    ASSERT_TRUE(testsupport::Click(dialog.get(), "StartBtn"));
    EXPECT_EQ(ValueOf(0, ids[0], "PackageCount").toInt(), 7);
    EXPECT_EQ(ValueOf(0, ids[1], "PackageCount").toInt(), -3);

    // The second run keeps the view and field chosen before. The 7 written by the first run is far
    // below the new limit, so the runs do not disturb each other.
    Condition("value is greater than");
    SetBox("CompareEdit", "999999999");
    SetBox("NewValueEdit", "-5");
    ASSERT_TRUE(testsupport::Click(dialog.get(), "StartBtn"));
    EXPECT_EQ(ValueOf(0, ids[2], "PackageCount").toInt(), -5);
    EXPECT_EQ(ValueOf(0, ids[3], "PackageCount").toInt(), 999999999);
}

TEST_F(GlobalUpdateTest, a_float_condition_counts_ten_integer_digits_as_more_than_nine) {
    // Both values are wrapped as doubles so that SetValues stores them as floats. The first meets
    // the condition by being equal to the limit; the second is one short and keeps its value,
    // although its text would sort higher.
    const std::vector<int> ids = SetValues(0, "TotalSizeMiB", {QVariant(1000000000.0), QVariant(999999999.0)});
    Select(0, "TotalSizeMiB");
    Condition("value is greater than or equal to");
    SetBox("CompareEdit", "1000000000");
    SetBox("NewValueEdit", "1.5");
    ASSERT_TRUE(testsupport::Click(dialog.get(), "StartBtn"));
    EXPECT_DOUBLE_EQ(ValueOf(0, ids[0], "TotalSizeMiB").toDouble(), 1.5);
    EXPECT_DOUBLE_EQ(ValueOf(0, ids[1], "TotalSizeMiB").toDouble(), 999999999.0);
}

TEST_F(GlobalUpdateTest, bad_new_values_are_refused_before_anything_is_written) {
    Select(0, "PackageCount");
    const QStringList before = RowsOf(folder, core::ViewTableFile(views.ViewDefs[0].DataTableName));
    struct Case {
        const char* value;
        const char* message;
    };
    // 3000000000 is a well-formed integer above 2147483647, the largest a 32-bit field holds,
    // while "12x" is no integer at all. The two get different messages.
    static const Case cases[] = {
        {"3000000000", "is too large to store in a Number field"},
        {"12x", "is not a valid integer number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        DialogAnswerer answers;
        answers.ExpectMessage(c.message, ui::Button::Ok, ui::MessageKind::Error);
        SetBox("NewValueEdit", c.value);
        // The click itself succeeds; the refusal shows only in the error message and in the
        // unchanged rows checked after the loop.
        ASSERT_TRUE(testsupport::Click(dialog.get(), "StartBtn"));
    }
    EXPECT_EQ(RowsOf(folder, core::ViewTableFile(views.ViewDefs[0].DataTableName)), before);
}

TEST_F(GlobalUpdateTest, the_start_is_confirmed_and_a_refusal_changes_nothing) {
    // The dialog was built while this setting was off, so the prompt can appear only if the
    // setting is read when the run starts.
    core::WriteRegBool("Preferences", "Messages", "Confirmation", "GlobalUpdate: Confirm Start", true);
    core::InstallConfirmationDialogs();
    Select(0, "SectionName");
    SetBox("NewValueEdit", "never written");
    const QStringList before = RowsOf(folder, core::ViewTableFile(views.ViewDefs[0].DataTableName));
    {
        DialogAnswerer answers;
        answers.ExpectModal<TConfirmer>([](TConfirmer& d) {
            // The text says "all records" because no condition was chosen. The match stops before
            // the view's name, which is left open.
            EXPECT_TRUE(FindControl<QPlainTextEdit>(&d, "MsgMemo")->toPlainText().startsWith(
                "The field \"SectionName\" will be updated in all records in View \""));
            testsupport::Click(&d, "CancelBtn");
        });
        ASSERT_TRUE(testsupport::Click(dialog.get(), "StartBtn"));
    }
    // The presenter is global and would otherwise stay installed for later tests in the same
    // process.
    core::SetConfirmationPresenter(nullptr);
    EXPECT_EQ(RowsOf(folder, core::ViewTableFile(views.ViewDefs[0].DataTableName)), before);
}

// A database opened read-only refuses Global Update and Rebuild Search Indexes before they
// start, as it refuses edits: nothing is run part-way, one message says why.
TEST_F(GlobalUpdateTest, on_a_read_only_database_global_update_and_the_index_rebuild_are_refused_before_they_start) {
    // Registers the command that the first case runs by name. It is bound to this fixture's views
    // and tables, so the commands are cleared again before the test ends.
    core::InstallGlobalUpdate(views, *tables, module.get(), nullptr);
    TSearchData search(*module);
    search.Views = &views;
    search.Tables = tables.get();
    const QStringList before = RowsOf(folder, core::ViewTableFile(views.ViewDefs[0].DataTableName));
    Globals().DatabaseReadOnly = true;
    struct Case {
        const char* message;
        std::function<void()> start;
    };
    // The two starts report a refusal differently: the command still counts as run and returns
    // true, whereas the index build returns false.
    const Case cases[] = {
        {"^This database is read-only: its fields cannot be updated\\.$",
         [] { EXPECT_TRUE(core::RunCommand(QStringLiteral("A_GlobalUpdate"))); }},
        {"^This database is read-only: the search indexes cannot be rebuilt\\.$",
         [&] { EXPECT_FALSE(core::RunIndexBuild(search, nullptr, false)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        DialogAnswerer answers;  // no dialog opens: any other prompt fails the test
        answers.ExpectMessage(c.message, ui::Button::Ok);
        c.start();
        // Zero pending answers means the message did appear; a silent refusal would leave it
        // waiting.
        EXPECT_EQ(answers.Pending(), 0);
    }
    // The read-only flag is global, so it has to be lowered again or later tests would be refused
    // too.
    Globals().DatabaseReadOnly = false;
    core::ClearCommands();
    EXPECT_EQ(RowsOf(folder, core::ViewTableFile(views.ViewDefs[0].DataTableName)), before);
}

TEST_F(GlobalUpdateTest, a_blank_date_empties_the_field_and_empty_dates_count_as_the_zero_date) {
    Select(2, "InstalledOn");
    auto* newValue = FindControl<format::MaskedLineEdit>(dialog.get(), "NewValueEdit");
    EXPECT_FALSE(newValue->EditMaskText().isEmpty());  // the short date format as a mask
    SetBox("NewValueEdit", "");
    ASSERT_TRUE(testsupport::Click(dialog.get(), "StartBtn"));
    TtsTable& t = *views.ViewDefs[2].DataTable;
    // The first run leaves every date empty. That matters for the second: a record it changes can
    // have met "less than 1 January 1990" only because an empty date counts as the zero date.
    for (t.First(); !t.Eof(); t.Next()) ASSERT_TRUE(t.FieldByName("InstalledOn")->IsNull());

    Condition("value is less than");
    SetBox("CompareEdit", core::FormatShortDate(QDate(1990, 1, 1)));
    SetBox("NewValueEdit", core::FormatShortDate(QDate(2000, 1, 2)));
    ASSERT_TRUE(testsupport::Click(dialog.get(), "StartBtn"));
    int dated = 0;
    for (t.First(); !t.Eof(); t.Next())
        dated += base::DaysToDate(t.FieldByName("InstalledOn")->AsDateTime()) == QDate(2000, 1, 2);
    EXPECT_EQ(dated, t.RecordCount());
}

TEST_F(GlobalUpdateTest, stop_ends_the_run_after_the_current_record) {
    Select(2, "Summary");
    SetBox("NewValueEdit", "stopped early");
    TtsTable& t = *views.ViewDefs[2].DataTable;
    // With more than three records, a run that stops after one can be told from a run that went
    // through the table.
    ASSERT_GT(t.RecordCount(), 3);
    // The timer is set before the click and fires once events are processed, which happens inside
    // the run because the click does not return until the run ends. The buttons are therefore seen
    // in their running state, and Stop arrives during the first record.
    QTimer::singleShot(0, dialog.get(), [this] {
        EXPECT_TRUE(FindControl<QPushButton>(dialog.get(), "StopBtn")->isVisible());
        EXPECT_FALSE(FindControl<QPushButton>(dialog.get(), "CloseBtn")->isEnabled());
        dialog->reject();  // refused while running
        testsupport::Click(dialog.get(), "StopBtn");
    });
    ASSERT_TRUE(testsupport::Click(dialog.get(), "StartBtn"));
    EXPECT_TRUE(dialog->isVisible());
    int changed = 0;
    for (t.First(); !t.Eof(); t.Next()) changed += t.FieldByName("Summary")->AsString() == "stopped early";
    // The record in progress is finished and no further one is begun, so exactly one carries the
    // new text. The index must match the data even after such a partial run, as checked at the
    // end.
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(FindControl<QPushButton>(dialog.get(), "StartBtn")->isVisible());
    ExpectIndexCurrent(2);
}

}  // namespace

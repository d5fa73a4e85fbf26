// The query wizard walked offscreen on a database folder with the records manager's
// dictionary: a query through all seven steps whose SQL equals the query model's golden text,
// every refusal of the steps, the criteria menu, the sort buttons and the follow-up.

#include "report/data/gui/data_gui_texts.h"
#include "report/data/gui/join_dialogs.h"
#include "report/data/gui/query_wizard.h"

#include "report/data/engine_plugin.h"
#include "report/data/gui/tests/query_view_fixture.h"
#include "report/data/tests/dictionary_fixture.h"
#include "report/model/report.h"
#include "report/model/report_classes.h"
#include "report/output/wizard.h"

#include "platform/db/database.h"
#include "platform/db/table.h"
#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>
#include "test_paths.h"

using data_test::FieldType;
using testsupport::Click;
using testsupport::DialogAnswerer;
using testsupport::FindControl;

namespace {

// Drives the modal wizard from within: a test hands run() a lambda, which the Answerer calls on
// the open dialog while Wizard->Execute() waits, and the lambda clicks, checks and closes the
// dialog with Finish or Cancel. Dialogs and messages that a click will bring up are queued on the
// same Answerer just before that click, because the click does not return until they are closed.
// The list helpers start from the wizard's current page, so the same expression reads a different
// list after Next. Choices made in the dialog are read through f.SQL(), while View->SQL() is
// checked after Execute() has returned.
QStringList lines(QListWidget* aList) {
    QStringList out;
    for (int i = 0; i < aList->count(); ++i) out << aList->item(i)->text();
    return out;
}

// Finds a line by its whole text. No match or several matches record a failure without stopping
// the test, since a function that returns a value cannot use ASSERT. With no match value(0) gives
// a null pointer, which click() and doubleClick() test for; with duplicates it gives the first.
QListWidgetItem* line(QListWidget* aList, const QString& aText) {
    const QList<QListWidgetItem*> found = aList->findItems(aText, Qt::MatchExactly);
    if (found.size() != 1) ADD_FAILURE() << "no single line " << aText.toStdString() << " in " << aList->objectName().toStdString();
    return found.value(0);
}

/// A double click on the line, as the mouse gives it.
void doubleClick(QListWidget* aList, QListWidgetItem* aLine) {
    // The assertion leaves this helper alone; the calling test goes on with the list unchanged.
    ASSERT_NE(aLine, nullptr);
    // visualItemRect() is relative to the viewport, so a line below the visible part has to be
    // scrolled in before its centre can be clicked.
    aList->scrollToItem(aLine);
    // The point is kept because the double click may move the line to the other list; aLine is not
    // used once the mouse events begin.
    const QPoint at = aList->visualItemRect(aLine).center();
    QTest::mouseClick(aList->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(aList->viewport(), Qt::LeftButton, {}, at);
}

/// A click on the line (selecting only it).
void click(QListWidget* aList, QListWidgetItem* aLine, Qt::KeyboardModifiers aModifiers = {}) {
    ASSERT_NE(aLine, nullptr);
    // Item views take mouse events on their viewport, not on the list widget itself. This helper
    // does not scroll, so the line must already be in view. With Ctrl as the modifier the line is
    // added to the selection instead of replacing it.
    QTest::mouseClick(aList->viewport(), Qt::LeftButton, aModifiers, aList->visualItemRect(aLine).center());
}

/// The text of the SQL type's section of a golden file of the query model ("-- sqBDELocal").
QString goldenSection(const QString& aName, const QString& aType) {
    QFile f(QStringLiteral(SQL_GOLDEN_DIR "/") + aName + QStringLiteral(".sql"));
    // Both failure paths return a readable text instead of SQL, so the caller's comparison fails
    // and prints the reason.
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("(missing golden file %1)").arg(f.fileName());
    const QString all = QString::fromUtf8(f.readAll());
    // The line break belongs to the heading, so a type whose name merely begins with aType is not
    // taken for it.
    const QString head = QStringLiteral("-- ") + aType + u'\n';
    const qsizetype start = all.indexOf(head);
    if (start < 0) return QStringLiteral("(no section %1)").arg(aType);
    // A section ends at the first blank line, so the SQL in it must not contain one. From "--
    // sqSQL2\nSELECT a\nFROM b\n\n" the result is "SELECT a\nFROM b", without a final line break,
    // just as join() builds the text it is compared with.
    const qsizetype end = all.indexOf(QStringLiteral("\n\n"), start);
    return all.mid(start + head.size(), end - start - head.size());
}

// Sets up one wizard per test on the inherited folder, dictionary and View, and gives the tests
// short names for the current page's controls. The wizard fetches its view through OnGetDataView,
// so a test can inspect View after Execute() returns.
class QueryWizardWindow : public data_test::QueryViewFolder {
protected:
    void SetUp() override {
        QueryViewFolder::SetUp();
        report::data::InitializeDataGuiUnit();
        report::RegisterReportClasses();
        report::RegisterPipelineClasses();
        {
            // A View without a number field.
            db::Table tables, fields;
            // The inner braces end the lives of both table objects before the folder is used any
            // further.
            open(tables, "tsTable.db");
            open(fields, "tsField.db");
            postTable(tables, fields, "Sections.db", "Sections",
                      {{"Section", "Section", "dtString"}, {"Description", "Description", "dtString"}});
        }
        // The dictionary rows above merely describe Sections; this creates the table file itself,
        // with the same two string fields. The test for calculations without a number field
        // depends on both being strings.
        db::CreateTableFile(Folder(), "Sections.db",
                            {{{"Section", FieldType::ftString, 40, false},
                              {"Description", FieldType::ftString, 60, false}},
                             {}});
        setUpQueryView();
        Wizard = std::make_unique<TdaQueryWizard>();
        TppDataSettings* s = Wizard->DataSettings();
        useReportDatabase(s);
        // Execute() asks for the view through this handler. The registration test creates a wizard
        // without one and expects Execute() to return false.
        Wizard->OnGetDataView = [this](QObject*, TdaDataView*& aView) { aView = View; };
    }
    // The wizard is destroyed while the fixture captured by its handler still has all its members.
    void TearDown() override { Wizard.reset(); }

    bool run(std::function<void(TdaQueryWizardDialog&)> drive) {
        // The lambda has to be queued first, since Execute() blocks in the modal dialog until the
        // lambda closes it. The result is true after an accepted Finish and false after Cancel.
        Answerer.ExpectModal<TdaQueryWizardDialog>(std::move(drive));
        return Wizard->Execute();
    }

    // Looked up anew at each call, so it follows the wizard. Several pages use the same object
    // names, such as rbnOption1 and lbxSelected, so a search must start from the page and not from
    // the dialog.
    static QWidget* step(TdaQueryWizardDialog& f) { return f.PageControl()->currentWidget(); }
    static QString stepName(TdaQueryWizardDialog& f) { return step(f)->objectName(); }
    static QListWidget* left(TdaQueryWizardDialog& f) { return FindControl<QListWidget>(step(f), "lbxAvailable"); }
    static QListWidget* right(TdaQueryWizardDialog& f) { return FindControl<QListWidget>(step(f), "lbxSelected"); }
    static void next(TdaQueryWizardDialog& f) { Click(&f, "btnNext"); }
    template <class P>
    static P* page(TdaQueryWizardDialog& f) {
        // Gives null when the current page is of another class. The callers use the result
        // unchecked, so they must be on a page of type P.
        return qobject_cast<P*>(f.CurrentPage());
    }
    /// Which of the four buttons show.
    static QString buttons(TdaQueryWizardDialog& f) {
        QString out;
        // Takes the letter after "btn": the first step gives "CN" for Cancel and Next, the last
        // gives "CPF" for Cancel, Previous and Finish.
        for (const char* name : {"btnCancel", "btnPrevious", "btnNext", "btnFinish"})
            if (FindControl<QPushButton>(&f, name)->isVisible()) out += QString::fromLatin1(name).mid(3, 1);
        return out;
    }

    /// Insert Criteria on the search step: the criteria dialog given the field, operator and value.
    void insertCriterion(TdaQueryWizardDialog& f, const QString& aField, TdaCriteriaOperatorType aOperator,
                         const QString& aValue) {
        // Queued before the action is triggered, because trigger() returns only after the criteria
        // dialog has closed. The values are captured by copy.
        Answerer.ExpectModal<TdaCriteriaDialog>([=](TdaCriteriaDialog& d) {
            // A new criterion starts on the first field and the first operator, whatever was
            // inserted before it.
            EXPECT_EQ(d.cbxAvailableFields->currentIndex(), 0);
            EXPECT_EQ(d.cbxOperators->currentIndex(), 0);
            d.cbxAvailableFields->setCurrentIndex(d.cbxAvailableFields->findText(aField));
            // Uses the enum value as the index, so the operator box must list its entries in the
            // order of TdaCriteriaOperatorType.
            d.cbxOperators->setCurrentIndex(int(aOperator));
            d.edtValue->setText(aValue);
            Click(&d, "btnOK");
        });
        // The menu action is triggered directly, without opening the pop-up. The new line goes in
        // above the first selected line, so callers click a line first to choose the place.
        FindControl<QAction>(step(f), "mniInsertCriteria")->trigger();
    }

    /// Step 1 with Packages chosen, then Next.
    void packagesThenNext(TdaQueryWizardDialog& f) {
        // Must start on the tables step. It ends on the fields step with the default choice
        // untouched, so all fields of Packages are selected unless the test changes that.
        doubleClick(left(f), line(left(f), "Packages"));
        ASSERT_EQ(lines(right(f)), QStringList({"Packages"}));
        next(f);
        ASSERT_EQ(stepName(f), "tshFields");
    }

    std::unique_ptr<TdaQueryWizard> Wizard;
    DialogAnswerer Answerer;
};

// ---- a query through every step ------------------------------------------------------------

TEST_F(QueryWizardWindow, a_query_through_every_step_gives_the_view_the_models_golden_sql_and_the_preview) {
    // Capturing by reference works because Execute() runs the lambda before run() returns.
    const bool ok = run([&](TdaQueryWizardDialog& f) {
        EXPECT_EQ(f.windowTitle(), "Query Wizard");
        EXPECT_EQ(f.size(), QSize(490, 362));
        EXPECT_EQ(FindControl<QPushButton>(&f, "btnPrevious")->text(), "< Back");
        EXPECT_EQ(FindControl<QPushButton>(&f, "btnNext")->text(), "Next >");
        EXPECT_EQ(FindControl<QPushButton>(&f, "btnFinish")->text(), "Finish");
        EXPECT_EQ(buttons(f), "CN");

        // 1. Tables: greyed tables cannot be joined; a chosen table leaves the left list.
        EXPECT_EQ(stepName(f), "tshTables");
        EXPECT_EQ(FindControl<QLabel>(step(f), "lblInstruction")->text(), "Select the tables that you want to query.");
        // Sections is the table that SetUp() added to the folder and the dictionary.
        EXPECT_EQ(lines(left(f)), QStringList({"Maintainers", "Packages", "Sections", "Tree"}));
        testsupport::GrabToPng(&f, "query_wizard_1_tables_empty");
        doubleClick(left(f), line(left(f), "Packages"));
        EXPECT_EQ(lines(right(f)), QStringList({"Packages"}));
        EXPECT_FALSE(lines(left(f)).contains("Packages"));
        testsupport::GrabToPng(&f, "query_wizard_1_tables");
        next(f);

        // 2. Fields: the first visit takes every field; "Choose Fields" gives them back.
        EXPECT_EQ(stepName(f), "tshFields");
        EXPECT_EQ(buttons(f), "CPN");
        EXPECT_TRUE(FindControl<QRadioButton>(step(f), "rbnOption1")->isChecked());
        EXPECT_EQ(lines(right(f)), QStringList({"Branch ID", "Notes", "Package", "Installed-Size", "Priority"}));
        EXPECT_FALSE(FindControl<QWidget>(step(f), "pnlLists")->isVisible());
        Click(step(f), "rbnOption2");
        EXPECT_TRUE(FindControl<QWidget>(step(f), "pnlLists")->isVisible());
        // Choosing fields empties the right list: the five fields taken on the first visit are all
        // on the left again.
        EXPECT_EQ(right(f)->count(), 0);
        EXPECT_EQ(left(f)->count(), 5);
        // Select all, deselect all, then three fields in the order wanted.
        Click(step(f), "btnSelectAll");
        EXPECT_EQ(right(f)->count(), 5);
        Click(step(f), "btnDeselectAll");
        EXPECT_EQ(right(f)->count(), 0);
        // The order of the double clicks is the order of the selection, so Priority comes before
        // Package. The left list shows the table in front of the field, the right list the bare
        // field name.
        for (const char* name : {"Packages.Priority", "Packages.Package"}) doubleClick(left(f), line(left(f), name));
        // The select button takes the selected left lines; drag and drop does the same.
        click(left(f), line(left(f), "Packages.Notes"));
        Click(step(f), "btnSelect");
        EXPECT_EQ(lines(right(f)), QStringList({"Priority", "Package", "Notes"}));
        click(right(f), line(right(f), "Notes"));
        // The drop handler is called directly with the list the drag came from. It moves that
        // list's selected lines, so the click before it is needed: Notes goes back to the left.
        page<TdaWizardDualListPage>(f)->AvailableDragDrop(right(f));
        EXPECT_EQ(lines(right(f)), QStringList({"Priority", "Package"}));
        click(left(f), line(left(f), "Packages.Branch ID"));
        // The same in the other direction; the dropped field is added at the end of the selection.
        page<TdaWizardDualListPage>(f)->SelectedDragDrop(left(f));
        EXPECT_EQ(lines(right(f)), QStringList({"Priority", "Package", "Branch ID"}));
        // A drop from elsewhere is not taken.
        EXPECT_FALSE(page<TdaWizardDualListPage>(f)->SelectedDragOver(right(f)));
        // Move buttons: the first line does not go up; the last goes up and stays selected.
        EXPECT_TRUE(FindControl<QPushButton>(step(f), "btnMoveUp")->isEnabled());
        click(right(f), line(right(f), "Priority"));
        Click(step(f), "btnMoveUp");
        EXPECT_EQ(lines(right(f)), QStringList({"Priority", "Package", "Branch ID"}));
        click(right(f), line(right(f), "Package"));
        // Down swaps Package with Branch ID, giving Priority, Branch ID, Package. The moved line
        // stays selected, so the Up click further on needs no new selection and restores the old
        // order. Step 4 expects the group fields in that order.
        Click(step(f), "btnMoveDown");
        EXPECT_EQ(lines(right(f)), QStringList({"Priority", "Branch ID", "Package"}));
        EXPECT_TRUE(line(right(f), "Package")->isSelected());
        Click(step(f), "btnMoveUp");
        EXPECT_EQ(lines(right(f)), QStringList({"Priority", "Package", "Branch ID"}));
        testsupport::GrabToPng(&f, "query_wizard_2_fields");
        next(f);

        // 3. Calculations: through the Calculated Fields dialog, Sum preset.
        EXPECT_EQ(stepName(f), "tshCalcs");
        EXPECT_TRUE(FindControl<QRadioButton>(step(f), "rbnOption1")->isChecked());
        Click(step(f), "rbnOption2");
        // The double click opens this dialog instead of moving the line. The field box starts on
        // the line that was clicked and the function box on Sum, so OK alone is enough to make
        // Sum(Installed-Size).
        Answerer.ExpectModal<TdaFunctionDialog>([](TdaFunctionDialog& d) {
            EXPECT_EQ(d.windowTitle(), "Calculated Fields");
            QStringList functions;
            for (int i = 0; i < d.cbxFunctions->count(); ++i) functions << d.cbxFunctions->itemText(i);
            EXPECT_EQ(functions, QStringList({"Avg", "Count", "Max", "Min", "Sum"}));
            EXPECT_EQ(d.cbxFunctions->currentText(), "Sum");
            EXPECT_EQ(d.cbxAvailableFields->currentText(), "Packages.Installed-Size");
            testsupport::GrabToPng(&d, "query_wizard_3_function_dialog");
            Click(&d, "btnOK");
        });
        doubleClick(left(f), line(left(f), "Packages.Installed-Size"));
        EXPECT_EQ(lines(right(f)), QStringList({"Sum(Installed-Size)"}));
        // Entries stay on the left.
        EXPECT_TRUE(lines(left(f)).contains("Packages.Installed-Size"));
        testsupport::GrabToPng(&f, "query_wizard_3_calcs");
        next(f);

        // 4. Grouping: forced by the calculation; a group field that must stay is refused.
        EXPECT_EQ(stepName(f), "tshGroup");
        EXPECT_TRUE(FindControl<QRadioButton>(step(f), "rbnOption2")->isChecked());
        // The group list is already filled with the three selected fields in their order. The
        // calculated field is not among them.
        EXPECT_EQ(lines(right(f)), QStringList({"Packages.Priority", "Packages.Package", "Packages.Branch ID"}));
        // The pattern is a regular expression, so the parentheses and full stops are escaped, and
        // ^ and $ make it match the whole message. Taking out a single field is refused with the
        // wording about groups; "No Grouping" below gets the wording about calculations.
        Answerer.ExpectMessage("^Group field\\(s\\) cannot be removed\\.\n\nAny query which contains groups must be "
                               "grouped by all selected fields\\.$",
                               ui::Button::Ok, ui::MessageKind::Error);
        doubleClick(right(f), line(right(f), "Packages.Priority"));
        EXPECT_EQ(right(f)->count(), 3);
        Answerer.ExpectMessage("^Group field\\(s\\) cannot be removed\\.\n\nAny query which contains calculations must "
                               "be grouped by all selected fields\\.$",
                               ui::Button::Ok, ui::MessageKind::Error);
        Click(step(f), "rbnOption1");
        // After the refusal the choice jumps back to the second option, and the lists stay open
        // with all three fields.
        EXPECT_TRUE(FindControl<QRadioButton>(step(f), "rbnOption2")->isChecked());
        EXPECT_TRUE(FindControl<QWidget>(step(f), "pnlLists")->isVisible());
        EXPECT_EQ(right(f)->count(), 3);
        testsupport::GrabToPng(&f, "query_wizard_4_group");
        next(f);

        // 5. Search: all rows.
        EXPECT_EQ(stepName(f), "tshSearch");
        EXPECT_TRUE(FindControl<QRadioButton>(step(f), "rbnOption1")->isChecked());
        // isVisibleTo() tells whether the list would show if the page did, so a hidden panel
        // between the two is enough to make it false.
        EXPECT_FALSE(FindControl<QListWidget>(step(f), "lbxAvailable")->isVisibleTo(step(f)));
        testsupport::GrabToPng(&f, "query_wizard_5_search_all_rows");
        next(f);

        // 6. Sort: on the calculation (the last entry), ascending.
        EXPECT_EQ(stepName(f), "tshSort");
        EXPECT_TRUE(FindControl<QRadioButton>(step(f), "rbnOption1")->isChecked());
        Click(step(f), "rbnOption2");
        // The calculation is found by position: with n lines on the left it is item n - 1. Here
        // its text carries the table name, Sum(Packages.Installed-Size), unlike on the
        // calculations step.
        doubleClick(left(f), left(f)->item(left(f)->count() - 1));
        EXPECT_EQ(lines(right(f)), QStringList({"Sum(Packages.Installed-Size)"}));
        EXPECT_TRUE(FindControl<QToolButton>(step(f), "spbAscending")->isChecked());
        testsupport::GrabToPng(&f, "query_wizard_6_sort");
        next(f);

        // 7. Finish: the description names the pipeline when it is left.
        EXPECT_EQ(stepName(f), "tshFinish");
        EXPECT_EQ(buttons(f), "CPF");
        EXPECT_TRUE(FindControl<QRadioButton>(step(f), "rbnPreview")->isChecked());
        QLineEdit* description = FindControl<QLineEdit>(step(f), "edtDescription");
        description->clear();
        testsupport::Type(step(f), "edtDescription", "Package sizes by priority");
        // Typing alone does not end the edit, so the signal is sent by hand. The pipeline name is
        // "pl" plus the description with its spaces turned into underscores.
        Q_EMIT description->editingFinished();
        EXPECT_EQ(FindControl<QLineEdit>(step(f), "edtDataPipelineName")->text(), "plPackage_sizes_by_priority");
        testsupport::GrabToPng(&f, "query_wizard_7_finish");
        Click(&f, "btnFinish");
    });
    ASSERT_TRUE(ok);
    // FollowUp carries the choice of the last step out of the dialog: 2 for preview, 1 for modify,
    // and 0 when the wizard was cancelled.
    EXPECT_EQ(Wizard->FollowUp, 2);
    EXPECT_TRUE(View->Complete());
    // Finish hands the view a model that counts as unmodified, although all of it was just built.
    EXPECT_FALSE(View->SQL()->Modified());
    EXPECT_EQ(View->SQL()->Description(), "Package sizes by priority");
    EXPECT_EQ(View->SQL()->DataPipelineName(), "plPackage_sizes_by_priority");
    // The same model as the editing operations' grouping case, in both SQL types.
    EXPECT_EQ(View->SQL()->SQLText().join(u'\n'), goldenSection("edited_grouping", "sqBDELocal"));
    // Changing the SQL type makes the same model write its text again in the other dialect, so one
    // walk through the wizard checks both sections.
    View->SQL()->SetSQLType(TppSQLType::sqSQL2);
    EXPECT_EQ(View->SQL()->SQLText().join(u'\n'), goldenSection("edited_grouping", "sqSQL2"));
}

// ---- refusals ------------------------------------------------------------------------------

TEST_F(QueryWizardWindow, next_without_a_table_stays_and_a_table_is_never_chosen_twice) {
    const bool ok = run([&](TdaQueryWizardDialog& f) {
        // No message is queued here: without a table Next just stays on the first step.
        next(f);
        EXPECT_EQ(stepName(f), "tshTables");
        EXPECT_EQ(f.CurrentIndex(), 0);
        // Choosing, giving back, choosing again: one line on the right.
        doubleClick(left(f), line(left(f), "Packages"));
        doubleClick(right(f), line(right(f), "Packages"));
        EXPECT_EQ(right(f)->count(), 0);
        EXPECT_TRUE(lines(left(f)).contains("Packages"));
        doubleClick(left(f), line(left(f), "Packages"));
        EXPECT_EQ(lines(right(f)), QStringList({"Packages"}));
        EXPECT_FALSE(lines(left(f)).contains("Packages"));
        next(f);
        EXPECT_EQ(stepName(f), "tshFields");
        // Back shows the previous step without a check; the choice is still there.
        Click(&f, "btnPrevious");
        EXPECT_EQ(stepName(f), "tshTables");
        EXPECT_EQ(lines(right(f)), QStringList({"Packages"}));
        Click(&f, "btnCancel");
    });
    EXPECT_FALSE(ok);
    // Packages was chosen when Cancel was clicked, yet the view has no table: the dialog's choices
    // reach the view on Finish, not as they are made.
    EXPECT_EQ(View->SQL()->SelectedTableCount(), 0);
    EXPECT_EQ(Wizard->FollowUp, 0);
}

TEST_F(QueryWizardWindow, an_unjoinable_table_is_grey_and_refused_and_the_join_button_opens_the_join_dialog) {
    // Set before run(), since the first step is built with or without its Join button according to
    // this flag. Both runs use the same wizard, and the cancelled first one leaves no table chosen
    // for the second.
    Dictionary->SetAllowManualJoins(false);
    run([&](TdaQueryWizardDialog& f) {
        // findChild() returns null for a missing button, which is the expected result here.
        EXPECT_EQ(step(f)->findChild<QPushButton*>("btnJoin"), nullptr);
        doubleClick(left(f), line(left(f), "Packages"));
        QListWidgetItem* sections = line(left(f), "Sections");
        // Each table line carries its TdaTable as an object pointer in the user role, so the test
        // can ask the model why the line is grey.
        auto* table = qobject_cast<TdaTable*>(sections->data(Qt::UserRole).value<QObject*>());
        ASSERT_NE(table, nullptr);
        EXPECT_FALSE(table->Joinable());
        // Taken after Packages has moved to the right. Sections has no join to it, so the double
        // click must leave both lists as they are.
        const QStringList before = lines(left(f));
        doubleClick(left(f), sections);
        EXPECT_EQ(lines(left(f)), before);
        EXPECT_EQ(lines(right(f)), QStringList({"Packages"}));
        testsupport::GrabToPng(&f, "query_wizard_1_tables_unjoinable");
        Click(&f, "btnCancel");
    });
    // With manual joins the right list is shorter and the Join button edits a table's joins.
    Dictionary->SetAllowManualJoins(true);
    run([&](TdaQueryWizardDialog& f) {
        QPushButton* join = FindControl<QPushButton>(step(f), "btnJoin");
        EXPECT_EQ(right(f)->height(), 172);
        EXPECT_FALSE(join->isEnabled());
        doubleClick(left(f), line(left(f), "Packages"));
        doubleClick(left(f), line(left(f), "Tree"));
        click(right(f), line(right(f), "Packages"));
        // Packages is the first table and has none before it to join to, so the button stays
        // disabled. Tree comes second and can be joined to Packages.
        EXPECT_FALSE(join->isEnabled());
        click(right(f), line(right(f), "Tree"));
        EXPECT_TRUE(join->isEnabled());
        Answerer.ExpectModal<TdaJoinTableDialog>([](TdaJoinTableDialog& d) {
            EXPECT_EQ(d.JoinToTable()->TableAlias(), "Packages");
            Click(&d, "btnCancel");
        });
        Click(step(f), "btnJoin");
        // Shows that the queued handler was used up; a Join button that did nothing would
        // otherwise pass unnoticed.
        EXPECT_EQ(Answerer.Pending(), 0);  // the join dialog came
        Click(&f, "btnCancel");
    });
}

TEST_F(QueryWizardWindow, without_a_number_field_no_calculation_is_made) {
    run([&](TdaQueryWizardDialog& f) {
        doubleClick(left(f), line(left(f), "Sections"));
        // Two Nexts lead from the tables past the fields, with all fields taken, to the
        // calculations.
        next(f);
        next(f);
        ASSERT_EQ(stepName(f), "tshCalcs");
        Click(step(f), "rbnOption2");
        Answerer.ExpectMessage("^Unable to create calculated field\\.\n\nThere are no numeric fields on which to base "
                               "calculations\\.$",
                               ui::Button::Ok, ui::MessageKind::Error);
        // No function dialog is queued, so the message has to come in its place. Both fields of
        // Sections are strings, and no line is added on the right.
        doubleClick(left(f), line(left(f), "Sections.Section"));
        EXPECT_EQ(right(f)->count(), 0);
        EXPECT_EQ(f.SQL()->CalcFieldCount(), 0);
        Click(&f, "btnCancel");
    });
    // Messages() keeps what was shown, so this proves that the refusal came exactly once in the
    // whole run.
    EXPECT_EQ(Answerer.Messages().size(), 1u);
    EXPECT_EQ(Answerer.Messages().front().caption, "Query Wizard");
}

TEST_F(QueryWizardWindow, with_a_calculation_grouping_is_forced_and_next_needs_a_group_field) {
    run([&](TdaQueryWizardDialog& f) {
        packagesThenNext(f);
        // Choosing fields without picking one leaves the selection empty. This is what makes the
        // group list start empty further down.
        Click(step(f), "rbnOption2");  // no field selected
        next(f);
        Click(step(f), "rbnOption2");
        Answerer.ExpectModal<TdaFunctionDialog>([](TdaFunctionDialog& d) {
            // The function is chosen by its enum value, so the box must follow the order of
            // TdaCalcType: in Avg, Count, Max, Min, Sum the entry Max has index 2.
            d.cbxFunctions->setCurrentIndex(int(TdaCalcType::dacaMax));
            Click(&d, "btnOK");
        });
        doubleClick(left(f), line(left(f), "Packages.Installed-Size"));
        EXPECT_EQ(lines(right(f)), QStringList({"Max(Installed-Size)"}));
        // "Function" changes the calculation through the dialog.
        click(right(f), right(f)->item(0));
        // The Function button works on the selected line at the right and opens the dialog on its
        // present function. OK replaces the calculation, so the list still has one line.
        Answerer.ExpectModal<TdaFunctionDialog>([](TdaFunctionDialog& d) {
            EXPECT_EQ(d.cbxFunctions->currentText(), "Max");
            d.cbxFunctions->setCurrentIndex(int(TdaCalcType::dacaAvg));
            Click(&d, "btnOK");
        });
        Click(step(f), "btnFunction");
        EXPECT_EQ(lines(right(f)), QStringList({"Avg(Installed-Size)"}));
        next(f);

        ASSERT_EQ(stepName(f), "tshGroup");
        // The group list is filled from the selected fields, and there are none.
        EXPECT_EQ(right(f)->count(), 0);
        // Without a $ at the end the pattern matches just the start of the message; the full
        // wording is checked in the first test.
        Answerer.ExpectMessage("^Group field\\(s\\) cannot be removed\\.\n\nAny query which contains calculations",
                               ui::Button::Ok);
        Click(step(f), "rbnOption1");
        EXPECT_TRUE(FindControl<QRadioButton>(step(f), "rbnOption2")->isChecked());
        Answerer.ExpectMessage("^At least one group field must be selected\\.\n\nAny query which contains "
                               "calculations must be grouped by at least one field\\.$",
                               ui::Button::Ok, ui::MessageKind::Error);
        // An empty group list with a calculation is refused on Next. One group field is enough to
        // go on, even though it is not a selected field.
        next(f);
        EXPECT_EQ(stepName(f), "tshGroup");
        doubleClick(left(f), line(left(f), "Packages.Priority"));
        next(f);
        EXPECT_EQ(stepName(f), "tshSearch");
        // Without calculations "No Grouping" frees the group fields.
        Click(&f, "btnPrevious");
        Click(&f, "btnPrevious");
        // Two steps back from the search is the calculations step, where the first option drops
        // Avg(Installed-Size) from the model at once.
        Click(step(f), "rbnOption1");
        EXPECT_EQ(f.SQL()->CalcFieldCount(), 0);
        next(f);
        // The group fields went with the last calculation.
        EXPECT_TRUE(FindControl<QRadioButton>(step(f), "rbnOption1")->isChecked());
        Click(step(f), "rbnOption2");
        // A query without calculations may still be grouped, but now the first option takes the
        // group field out again without a message.
        doubleClick(left(f), line(left(f), "Packages.Package"));
        EXPECT_EQ(f.SQL()->GroupByFieldCount(), 1);
        Click(step(f), "rbnOption1");
        EXPECT_EQ(f.SQL()->GroupByFieldCount(), 0);
        EXPECT_FALSE(FindControl<QWidget>(step(f), "pnlLists")->isVisible());
        Click(&f, "btnCancel");
    });
}

// ---- the criteria step ---------------------------------------------------------------------

TEST_F(QueryWizardWindow, criteria_are_inserted_edited_indented_and_moved_through_the_menu) {
    run([&](TdaQueryWizardDialog& f) {
        packagesThenNext(f);
        // Three Nexts lead from the fields past calculations and grouping to the search step.
        for (int i = 0; i < 3; ++i) next(f);
        ASSERT_EQ(stepName(f), "tshSearch");
        EXPECT_EQ(FindControl<QLabel>(step(f), "lblInstruction")->text(),
                  "Limit the rows returned.\n\n\nRight-click over the list box to see the edit options.");
        Click(step(f), "rbnOption2");
        // The page can be kept in a variable, since the wizard stays on it until the last Next of
        // this test.
        QWidget* s = step(f);
        auto insert = [&](const QString& aField, TdaCriteriaOperatorType aOperator, const QString& aValue) {
            insertCriterion(f, aField, aOperator, aValue);
        };
        // The list is still empty, so this criterion becomes the first line and no selection is
        // needed.
        insert("Packages.Priority", TdaCriteriaOperatorType::dacoEqual, "required");
        // Inserted at the first selected line: above Priority.
        click(right(f), right(f)->item(0));
        insert("Packages.Package", TdaCriteriaOperatorType::dacoLike, "lib%");
        EXPECT_EQ(lines(right(f)), QStringList({"Packages.Package Like lib%", "Packages.Priority = required"}));
        click(right(f), right(f)->item(1));
        // Inserted above the selected second line, which puts OR between the two conditions.
        FindControl<QAction>(s, "mniInsertOR")->trigger();
        EXPECT_EQ(lines(right(f)), QStringList({"Packages.Package Like lib%", "OR", "Packages.Priority = required"}));
        // Parentheses around all three; the inner lines are indented one level.
        right(f)->selectAll();
        FindControl<QAction>(s, "mniAddParentheses")->trigger();
        // Three lines plus an opening and a closing one make five. The new lines stay at level 0
        // and the three inside go to level 1.
        EXPECT_EQ(right(f)->count(), 5);
        auto level = [&](int i) {
            return qobject_cast<TdaCriteria*>(right(f)->item(i)->data(Qt::UserRole).value<QObject*>())->Level();
        };
        EXPECT_EQ(QList<int>({level(0), level(1), level(2), level(3), level(4)}), QList<int>({0, 1, 1, 1, 0}));
        testsupport::GrabToPng(&f, "query_wizard_5_search");
        // Edit: exactly one field line.
        click(right(f), right(f)->item(3));
        Answerer.ExpectModal<TdaCriteriaDialog>([](TdaCriteriaDialog& d) {
            EXPECT_EQ(d.cbxAvailableFields->currentText(), "Packages.Priority");
            EXPECT_EQ(d.cbxOperators->currentIndex(), int(TdaCriteriaOperatorType::dacoEqual));
            d.cbxOperators->setCurrentIndex(int(TdaCriteriaOperatorType::dacoNotEqual));
            d.edtValue->setText("extra");
            Click(&d, "btnOK");
        });
        FindControl<QAction>(s, "mniEditCriteria")->trigger();
        EXPECT_EQ(right(f)->item(3)->text(), "Packages.Priority <> extra");
        // Parenthesis lines never move: moving "(" and the first condition down moves only the
        // condition.
        click(right(f), right(f)->item(0));
        // Ctrl adds the second line to the selection, so both "begin" and the Package condition
        // are selected for the move. Package changes places with OR while "begin" stays on top.
        click(right(f), right(f)->item(1), Qt::ControlModifier);
        Click(s, "btnMoveDown");
        EXPECT_EQ(lines(right(f)),
                  QStringList({"begin", "OR", "Packages.Package Like lib%", "Packages.Priority <> extra", "end"}));
        // Remove refuses parentheses; "Remove Parentheses" takes them out.
        click(right(f), right(f)->item(0));
        // Refused without a message: a lone "begin" taken out would leave its "end" without a
        // partner.
        FindControl<QAction>(s, "mniRemove")->trigger();
        EXPECT_EQ(right(f)->count(), 5);
        click(right(f), right(f)->item(2));
        FindControl<QAction>(s, "mniRemoveParentheses")->trigger();  // no "(" just above: nothing
        EXPECT_EQ(right(f)->count(), 5);
        click(right(f), right(f)->item(0));
        // Selecting "begin" is enough: its "end" goes as well, so five lines become three.
        FindControl<QAction>(s, "mniRemoveParentheses")->trigger();
        EXPECT_EQ(lines(right(f)), QStringList({"OR", "Packages.Package Like lib%", "Packages.Priority <> extra"}));
        click(right(f), right(f)->item(0));
        FindControl<QAction>(s, "mniRemove")->trigger();
        // Removing OR has made the Package condition the first line, and NOT is inserted above it.
        click(right(f), right(f)->item(0));
        FindControl<QAction>(s, "mniInsertNOT")->trigger();
        EXPECT_EQ(lines(right(f)), QStringList({"NOT", "Packages.Package Like lib%", "Packages.Priority <> extra"}));
        // A double click gives nothing back on this step.
        doubleClick(right(f), right(f)->item(1));
        EXPECT_EQ(right(f)->count(), 3);
        // "All Rows" hides the list and keeps the criteria while the step is shown ...
        Click(s, "rbnOption1");
        EXPECT_FALSE(FindControl<QWidget>(s, "pnlLists")->isVisible());
        // The lists are hidden but the model still has its three criteria, so a change of mind on
        // this step loses nothing.
        EXPECT_EQ(f.SQL()->CriteriaCount(), 3);
        // ... and leaving the step with it keeps all rows.
        next(f);
        // Next is what drops the criteria; going by the choice shown on the page, the SQL then has
        // no WHERE.
        EXPECT_EQ(f.SQL()->CriteriaCount(), 0);
        EXPECT_FALSE(f.SQL()->SQLText().join(u' ').contains("WHERE"));
        Click(&f, "btnCancel");
    });
}

// A right click on a line is a click on it: the pop-up it opens at the pointer works on that
// line, not on the line clicked before.
TEST_F(QueryWizardWindow, a_right_click_chooses_the_line_its_popup_works_on) {
    run([&](TdaQueryWizardDialog& f) {
        packagesThenNext(f);
        for (int i = 0; i < 3; ++i) next(f);
        ASSERT_EQ(stepName(f), "tshSearch");
        Click(step(f), "rbnOption2");
        insertCriterion(f, "Packages.Priority", TdaCriteriaOperatorType::dacoEqual, "required");
        click(right(f), right(f)->item(0));
        insertCriterion(f, "Packages.Package", TdaCriteriaOperatorType::dacoLike, "lib%");
        ASSERT_EQ(lines(right(f)), QStringList({"Packages.Package Like lib%", "Packages.Priority = required"}));
        // The first line is selected on purpose. If the right click did not select the second one,
        // OR would land at the top and the last comparison would fail.
        click(right(f), right(f)->item(0));
        const QPoint pointer = data_test::RightClick(right(f), right(f)->visualItemRect(right(f)->item(1)).center());
        auto* menu = FindControl<QMenu>(step(f), "mnuCriteria");
        // The pop-up may appear some time after the click, so the test waits for it, at most five
        // seconds.
        ASSERT_TRUE(testsupport::WaitFor([menu] { return menu->isVisible(); }, 5000));
        // The menu opens below the pointer, or above it when there is no room. QRect::bottom() is
        // y + height - 1, so a menu of height 120 above a pointer at y = 300 starts at 180 and has
        // its bottom at 299, one pixel above the pointer.
        EXPECT_TRUE(menu->pos() == pointer || menu->geometry().bottomLeft() == pointer + QPoint(0, -1))
            << menu->pos().x() << "," << menu->pos().y() << " for " << pointer.x() << "," << pointer.y();
        // Closed by hand, because triggering an action from code does not close the menu it
        // belongs to.
        menu->hide();
        FindControl<QAction>(menu, "mniInsertOR")->trigger();
        EXPECT_EQ(lines(right(f)), QStringList({"Packages.Package Like lib%", "OR", "Packages.Priority = required"}));
        Click(&f, "btnCancel");
    });
}

// ---- sort and finish -----------------------------------------------------------------------

TEST_F(QueryWizardWindow, sort_buttons_set_the_direction_and_finish_checks_and_follows_up) {
    int asked = 0;
    // Stands in for the owner of the pipeline names. The counter shows when the wizard asks, and a
    // single name is refused.
    Wizard->OnValidateName = [&](QObject*, const QString& aName, bool& aValid) {
        ++asked;
        aValid = aName != "plTaken";
    };
    const bool ok = run([&](TdaQueryWizardDialog& f) {
        packagesThenNext(f);
        // Four Nexts lead from the fields to the sort step, one more than to the search.
        for (int i = 0; i < 4; ++i) next(f);
        ASSERT_EQ(stepName(f), "tshSort");
        Click(step(f), "rbnOption2");
        doubleClick(left(f), line(left(f), "Packages.Package"));
        doubleClick(left(f), line(left(f), "Packages.Priority"));
        click(right(f), line(right(f), "Packages.Package"));
        // The direction belongs to the selected line, so Priority stays ascending. An ascending
        // line carries no suffix.
        Click(step(f), "spbDescending");
        EXPECT_EQ(lines(right(f)), QStringList({"Packages.Package (Descending)", "Packages.Priority"}));
        // Selecting a line also works the other way round: the two buttons take on that line's
        // direction.
        click(right(f), right(f)->item(1));
        EXPECT_TRUE(FindControl<QToolButton>(step(f), "spbAscending")->isChecked());
        click(right(f), right(f)->item(0));
        EXPECT_TRUE(FindControl<QToolButton>(step(f), "spbDescending")->isChecked());
        Click(step(f), "spbAscending");
        EXPECT_EQ(right(f)->item(0)->text(), "Packages.Package");
        Click(step(f), "spbDescending");
        // "Natural Order" gives the sort fields back.
        Click(step(f), "rbnOption1");
        EXPECT_EQ(f.SQL()->OrderByFieldCount(), 0);
        Click(step(f), "rbnOption2");
        // The sort field was given back, so it has to be chosen, selected and set to descending
        // again. Priority is left out this time.
        doubleClick(left(f), line(left(f), "Packages.Package"));
        click(right(f), right(f)->item(0));
        Click(step(f), "spbDescending");
        next(f);

        // An empty description is refused on the last step.
        ASSERT_EQ(stepName(f), "tshFinish");
        QLineEdit* description = FindControl<QLineEdit>(step(f), "edtDescription");
        description->clear();
        // clear() changes the text without sending textEdited, which Qt keeps for changes made by
        // the user, so the signal is sent by hand.
        Q_EMIT description->textEdited(QString());
        Answerer.ExpectMessage("^Please enter a description of your query\\.$", ui::Button::Ok);
        Click(&f, "btnFinish");
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(stepName(f), "tshFinish");
        testsupport::Type(step(f), "edtDescription", "Taken");
        // Makes the pipeline name "plTaken", the one name the handler refuses.
        Q_EMIT description->editingFinished();
        // The owner refuses the pipeline name: the window stays.
        Click(&f, "btnFinish");
        // Finish has been clicked twice but the owner was asked once: an empty description is
        // refused before the name is checked.
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(f.isVisible());
        QLineEdit* pipeline = FindControl<QLineEdit>(step(f), "edtDataPipelineName");
        // The focus has to move before the name is typed. If the description lost it afterwards,
        // the typed name would be replaced by "plTaken" again.
        pipeline->setFocus();  // leaving the description names the pipeline after it
        EXPECT_EQ(pipeline->text(), "plTaken");
        pipeline->clear();
        QTest::keyClicks(pipeline, "plPackagesDown");
        Click(step(f), "rbnModify");
        // The owner is asked a second time, accepts the new name, and the window closes.
        Click(&f, "btnFinish");
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Wizard->FollowUp, 1);
    EXPECT_EQ(View->SQL()->DataPipelineName(), "plPackagesDown");
    // Checking the end of the text shows that Package is the sole sort field and that Priority,
    // given back through "Natural Order", left nothing behind.
    EXPECT_TRUE(View->SQL()->SQLText().join(u'\n').endsWith("ORDER BY Packages.Package DESC"))
        << View->SQL()->SQLText().join(u'\n').toStdString();
}

// ---- registration --------------------------------------------------------------------------

TEST_F(QueryWizardWindow, the_wizard_is_a_data_wizard_listed_before_the_designer) {
    TppWizardClassList list;
    // The wizards are looked up by session class, which is passed as its meta-object, and added to
    // the list with their captions.
    daGetDataWizards(&TdaBDESession::staticMetaObject, list);
    QStringList captions;
    for (const auto& [caption, cls] : list) captions << caption;
    EXPECT_EQ(captions, QStringList({"Query Wizard", "Query Designer"}));
    // Stops the test here, since first() must not be called on an empty list.
    ASSERT_FALSE(list.isEmpty());
    EXPECT_EQ(list.first().second, ppWizardClass<TdaQueryWizard>());
    EXPECT_EQ(list.first().second->Bitmap().size(), QSize(32, 32));
    // Created without a parent, so the unique_ptr is the owner.
    std::unique_ptr<TppWizard> made(list.first().second->Create(nullptr));
    auto* wizard = qobject_cast<TdaQueryWizard*>(made.get());
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(wizard->Caption, "Query Wizard");
    EXPECT_EQ(wizard->DataViewClass(), &TdaQueryDataView::staticMetaObject);
    // Without a view nothing is shown.
    EXPECT_FALSE(wizard->Execute());
}

}  // namespace

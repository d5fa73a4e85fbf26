// The query designer window and its dialogs, driven by object name on a database folder with
// the records manager's dictionary: a query built through all seven pages, what the pages
// refuse, typed SQL, closing, and the join, criteria and function dialogs.

#include "report/data/gui/data_gui_texts.h"
#include "report/data/gui/join_dialogs.h"
#include "report/data/gui/query_designer.h"
#include "report/data/gui/query_pages.h"

#include "report/data/engine_plugin.h"
#include "report/data/gui/tests/query_view_fixture.h"
#include "report/data/tests/dictionary_fixture.h"
#include "report/model/report.h"
#include "report/model/report_classes.h"
#include "report/output/gui/list_view.h"

#include "platform/db/database.h"
#include "platform/db/table.h"
#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>
#include "test_paths.h"

using testsupport::Click;
using testsupport::DialogAnswerer;
using testsupport::FindControl;
using data_test::FieldType;

namespace {

/// The texts of a list view's rows, one column.
QStringList column(TppListView* aList, int aColumn = 0) {
    // Rows come out in the order Items() gives them, so a comparison with a QStringList checks the
    // order of the rows as well as their texts.
    QStringList out;
    for (QTreeWidgetItem* item : aList->Items()) out << item->text(aColumn);
    return out;
}

// Finds the first row whose cell equals the text exactly, upper and lower case included. A miss
// records a failure and returns null without ending the test; doubleClick and selectOnly then stop
// on their own null check.
QTreeWidgetItem* row(TppListView* aList, const QString& aText, int aColumn = 0) {
    for (QTreeWidgetItem* item : aList->Items())
        if (item->text(aColumn) == aText) return item;
    ADD_FAILURE() << "no row " << aText.toStdString() << " in " << aList->objectName().toStdString();
    return nullptr;
}

/// A double click on the row, as the mouse gives it. The row is not selected before: a click on
/// a selected row of an editable list starts the view's delayed editing, whose timer would fire
/// after the double click has moved the row away when the machine is slow.
void doubleClick(TppListView* aList, QTreeWidgetItem* aItem) {
    // A fatal gtest assertion returns from the function it stands in. A null item therefore ends
    // this helper, and the calling test goes on with the list unchanged.
    ASSERT_NE(aItem, nullptr);
    aList->clearSelection();
    aList->setCurrentItem(nullptr);
    // The click position is taken from the row's rectangle in the viewport. A row scrolled out of
    // sight would have its centre outside the viewport, and the clicks would miss it.
    aList->scrollToItem(aItem);
    const QPoint at = aList->visualItemRect(aItem).center();
    QTest::mouseClick(aList->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(aList->viewport(), Qt::LeftButton, {}, at);
}

// Replaces the selection with the given rows and makes the last of them the current one. An empty
// list just clears the selection; a null row stops the helper with the rows before it already
// selected.
void selectOnly(TppListView* aList, std::initializer_list<QTreeWidgetItem*> aItems) {
    aList->clearSelection();
    for (QTreeWidgetItem* item : aItems) {
        ASSERT_NE(item, nullptr);
        item->setSelected(true);
        // The explicit Select flag adds the row to the selection. Without it, setCurrentItem
        // follows the selection mode, and in an extended selection list it would drop the rows
        // selected in earlier rounds.
        aList->setCurrentItem(item, 0, QItemSelectionModel::Select);
    }
}

/// Chooses an entry of a combo box as the user does (the activated signal).
void choose(QComboBox* aBox, const QString& aText) {
    // Stops on a missing box or an entry that is not offered: findText answers -1 for a text it
    // does not find, which the range check below reports together with the text.
    ASSERT_NE(aBox, nullptr);
    const int index = aBox->findText(aText);
    ASSERT_GE(index, 0) << aText.toStdString();
    aBox->setCurrentIndex(index);
    // Qt sends activated for a choice made by the user, not for setCurrentIndex. It is emitted
    // here by hand so that handlers connected to that signal run.
    Q_EMIT aBox->activated(index);
}

// Gives the text a result is to be compared with, read from the test data folder. The caller
// passes its actual text too, because the update mode stores it.
QString golden(const QString& aName, const QString& aActual) {
    const QString path = QStringLiteral(TEST_DATA_DIR "/") + aName;
    QFile f(path);
    // With this variable set the golden file is overwritten with the actual text, and the same
    // text is returned. The caller's comparison then holds whatever the query looks like, so the
    // changed file has to be read before it is kept.
    if (qEnvironmentVariableIsSet("DOSSARA_UPDATE_GOLDEN")) {
        f.open(QIODevice::WriteOnly);
        f.write(aActual.toUtf8());
        return aActual;
    }
    // A file that cannot be opened yields a message holding its path. The comparison then fails
    // and shows which file is wanted, instead of comparing with an empty text.
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("(missing golden file %1)").arg(path);
    return QString::fromUtf8(f.readAll());
}

// Fixture for the designer tests. It adds a Release Notes table to the base folder, sets up the
// view, and builds a designer whose callback hands out that View. Tests work the window inside
// run() and look at View->SQL() afterwards to see what was taken over.
class QueryDesignerWindow : public data_test::QueryViewFolder {
protected:
    // The order matters: the base fixture comes first, then the registrations, then the dictionary
    // rows and the table file for Release Notes. Only after these is the view set up and the
    // designer created, so both start with the extra table in place.
    void SetUp() override {
        QueryViewFolder::SetUp();
        report::data::InitializeDataGuiUnit();
        report::RegisterReportClasses();
        report::RegisterPipelineClasses();
        {
            // A View table as the records manager makes it: the branch's NodeID and TimeStamp
            // beside its own fields; no join row names it.
            db::Table tables, fields;
            // Both table objects live in this inner block alone, so they are gone before the table
            // file is created and the view is set up.
            open(tables, "tsTable.db");
            open(fields, "tsField.db");
            postTable(tables, fields, "Notes.db", "Release Notes",
                      {{"NodeID", "Branch ID", "dtLongInt"},
                       {"Version", "Version", "dtString"},
                       {"Summary", "Summary", "dtString"},
                       {"Downloads", "Downloads", "dtLongInt"},
                       {"TimeStamp", "Last Change Date/Time", "dtDateTime"}});
        }
        // The field names have to agree with the dictionary rows posted above. The two string
        // fields have lengths 20 and 60; the integer and date fields are given 0.
        db::CreateTableFile(Folder(), "Notes.db",
                            {{{"NodeID", FieldType::ftInteger, 0, false},
                              {"Version", FieldType::ftString, 20, false},
                              {"Summary", FieldType::ftString, 60, false},
                              {"Downloads", FieldType::ftInteger, 0, false},
                              {"TimeStamp", FieldType::ftDateTime, 0, false}},
                             {}});
        setUpQueryView();
        Designer = std::make_unique<TdaQueryDesigner>();
        TppDataSettings* s = Designer->DataSettings();
        useReportDatabase(s);
        s->SetAllowEditSQL(true);
        // The designer asks for its view through this callback and gets it in the reference
        // parameter. The lambda keeps the fixture's this pointer, so the designer must not outlive
        // the fixture.
        Designer->OnGetDataView = [this](QObject*, TdaDataView*& aView) { aView = View; };
    }
    // Destroys the designer while the base fixture, and the View its callback reaches, still
    // exist.
    void TearDown() override { Designer.reset(); }

    /// Runs the designer; `drive` works the window while it is shown.
    bool run(std::function<void(TdaQueryDesignerForm&)> drive) {
        // The expectation has to be queued before Execute, which shows the window modally and
        // comes back after it has closed. The drive function therefore has to close the window
        // itself, by OK, Cancel or close(). The result is true when the query was accepted and
        // false when it was dropped.
        Answerer.ExpectModal<TdaQueryDesignerForm>(std::move(drive));
        return Designer->Execute();
    }

    // Pages are looked up by object name and not by tab index, because the number of tabs changes:
    // the window shows seven for a built query and a single one for typed SQL.
    static QWidget* sheet(TdaQueryDesignerForm& f, const char* aName) {
        return FindControl<QWidget>(f.PageControl(), QString::fromLatin1(aName));
    }
    /// Shows the page and answers its available and selected lists.
    static std::pair<TppListView*, TppListView*> page(TdaQueryDesignerForm& f, const char* aName) {
        // The two lists carry the same object names on the pages used here, so the search starts
        // at the sheet and not at the window. Bringing the page to the front is a side effect that
        // callers rely on, since clicks and visibility checks need a visible page.
        QWidget* s = sheet(f, aName);
        f.PageControl()->setCurrentWidget(s);
        return {FindControl<TppListView>(s, "FTopList"), FindControl<TppListView>(s, "FBottomList")};
    }
    template <class P>
    static P* pageObject(TdaQueryDesignerForm& f, const char* aName) {
        // The cast answers null when the page behind the sheet is of another class than the one
        // asked for.
        return qobject_cast<P*>(f.PageOfSheet(sheet(f, aName)));
    }

    std::unique_ptr<TdaQueryDesigner> Designer;
    // Holds the answers for the dialogs and messages a test provokes. An answer has to be queued
    // before the action that opens its dialog, as that action does not return until the dialog is
    // closed.
    DialogAnswerer Answerer;
};

// ---- a query through all seven pages -------------------------------------------------------

TEST_F(QueryDesignerWindow, a_query_built_through_every_page_reaches_the_view_on_ok) {
    Dictionary->SetAutoJoin(false);  // joined on common field names, through the join dialog
    // Filled while the window is open and compared after run() has returned, when the window's
    // controls can no longer be read.
    QString shown;
    const bool ok = run([&](TdaQueryDesignerForm& f) {
        EXPECT_EQ(f.windowTitle(), "Query Designer");
        QStringList tabs;
        for (int i = 0; i < f.PageControl()->count(); ++i) tabs << f.PageControl()->tabText(i);
        EXPECT_EQ(tabs, QStringList({"Tables", "Fields", "Calcs", "Group", "Search", "Sort", "SQL"}));
        EXPECT_EQ(f.PageControl()->currentWidget()->objectName(), "tshTables");

        // Tables: the tree, then a View, joined on the branch alone (the two Last Change
        // Date/Time fields only share a name); a join on them added by hand is removed again.
        auto [tables, selectedTables] = page(f, "tshTables");
        doubleClick(tables, row(tables, "Tree"));
        EXPECT_EQ(column(selectedTables), QStringList({"Tree"}));
        // Queued now because the double click on Release Notes further down opens this dialog. The
        // first table, Tree, needed no such answer, as there was nothing yet to join it with.
        // Column 0 holds the new table's field and column 2 the field of the table it is joined
        // to.
        Answerer.ExpectModal<TdaJoinTableDialog>([](TdaJoinTableDialog& d) {
            TppListView* joins = d.JoinsList();
            EXPECT_EQ(column(joins), QStringList({"Release Notes.Branch ID"}));
            EXPECT_EQ(column(joins, 2), QStringList({"Tree.Branch ID"}));
            // A join row is made from the current entries of both lists, so the same field name is
            // made current on each side before Add is clicked.
            for (const char* list : {"lbxFields", "lbxJoinFields"}) {
                auto* fields = FindControl<QListWidget>(&d, list);
                const QList<QListWidgetItem*> found = fields->findItems(QStringLiteral("Last Change Date/Time"), Qt::MatchExactly);
                ASSERT_FALSE(found.isEmpty()) << list;
                fields->setCurrentItem(found.first());
            }
            Click(&d, "btnAdd");
            EXPECT_EQ(column(joins), QStringList({"Release Notes.Branch ID", "Release Notes.Last Change Date/Time"}));
            // Row 1 is the join just added by hand. Selecting it alone brings up the operator box,
            // and Remove takes out that row and leaves the Branch ID join at row 0.
            selectOnly(joins, {joins->Item(1)});
            EXPECT_TRUE(FindControl<QComboBox>(&d, "cbxOperators")->isVisible());
            Click(&d, "btnRemove");
            EXPECT_EQ(column(joins), QStringList({"Release Notes.Branch ID"}));
            testsupport::GrabToPng(&d, "query_join_dialog");
            Click(&d, "btnOK");
        });
        doubleClick(tables, row(tables, "Release Notes"));
        EXPECT_EQ(column(selectedTables), QStringList({"Tree", "Release Notes"}));
        // Column 3 shows the join type. It is empty for Tree, which was chosen first and is joined
        // to nothing, and Inner for Release Notes.
        EXPECT_EQ(column(selectedTables, 3), QStringList({"", "Inner"}));
        // One join is left in the query itself: Branch ID. The row that was added and removed in
        // the dialog has left nothing behind.
        ASSERT_EQ(f.SQL()->SelectedTables(1)->JoinCount(), 1);
        // Tables stay offered in the designer (self joins).
        EXPECT_TRUE(column(tables).contains("Tree"));
        // Selects Release Notes, the table that has a join; the button that edits the join is
        // visible for it.
        selectOnly(selectedTables, {selectedTables->Item(1)});
        EXPECT_TRUE(FindControl<QToolButton>(sheet(f, "tshTables"), "btnJoin")->isVisible());
        testsupport::GrabToPng(&f, "query_designer_tables");

        // Fields.
        auto [fields, selectedFields] = page(f, "tshFields");
        doubleClick(fields, row(fields, "Branch Title"));
        doubleClick(fields, row(fields, "Version"));
        doubleClick(fields, row(fields, "Summary"));
        EXPECT_EQ(column(selectedFields), QStringList({"Branch Title", "Version", "Summary"}));
        // Unlike a table, a chosen field leaves the available list, and moving it back makes it
        // available again, as Summary shows below.
        EXPECT_FALSE(column(fields).contains("Version"));
        // Summary goes back.
        doubleClick(selectedFields, row(selectedFields, "Summary"));
        EXPECT_EQ(column(selectedFields), QStringList({"Branch Title", "Version"}));
        EXPECT_TRUE(column(fields).contains("Summary"));
        testsupport::GrabToPng(&f, "query_designer_fields");

        // Calcs: a SUM of the installed size.
        auto [calcFields, calcs] = page(f, "tshCalcs");
        // The summed field is Downloads of Release Notes. Choosing Sum below names the row
        // Sum(Downloads) and puts the function in column 3.
        doubleClick(calcFields, row(calcFields, "Downloads"));
        ASSERT_EQ(calcs->ItemCount(), 1);
        // The function box works on the selected calculation, so the row has to be selected before
        // a function is chosen.
        selectOnly(calcs, {calcs->Item(0)});
        QComboBox* function = FindControl<QComboBox>(sheet(f, "tshCalcs"), "cbxFunction");
        EXPECT_TRUE(function->isVisible());
        choose(function, "Sum");
        EXPECT_EQ(column(calcs), QStringList({"Sum(Downloads)"}));
        EXPECT_EQ(column(calcs, 3), QStringList({"Sum"}));
        testsupport::GrabToPng(&f, "query_designer_calcs");

        // Group: the aggregate keeps the select fields grouped.
        auto [groupFields, groups] = page(f, "tshGroup");
        // Nothing was clicked on this page. Once the query has an aggregate, SQL needs the plain
        // select fields in GROUP BY, so Branch Title and Version are already there. Downloads is
        // missing because it is inside the Sum.
        EXPECT_EQ(column(groups), QStringList({"Branch Title", "Version"}));
        testsupport::GrabToPng(&f, "query_designer_group");

        // Search: Summary LIKE "%fix%" (any case) OR Version = 2.1, in parentheses.
        auto [criteriaFields, criteria] = page(f, "tshSearch");
        QWidget* search = sheet(f, "tshSearch");
        doubleClick(criteriaFields, row(criteriaFields, "Summary"));
        doubleClick(criteriaFields, row(criteriaFields, "Version"));
        ASSERT_EQ(criteria->ItemCount(), 2);
        // The operator and value editors write to the selected criterion. Row 0 is Summary and
        // gets Like with %fix%; row 1, Version, is selected afterwards and gets 2.1 with its
        // operator left as it was.
        selectOnly(criteria, {criteria->Item(0)});
        choose(FindControl<QComboBox>(search, "cbxOperator"), "Like");
        testsupport::Type(search, "edtValue", "%fix%");
        // The case setting is changed directly on the designer's query, not through a control of
        // the page.
        f.SQL()->Criteria(0)->SetCaseSensitive(false);
        selectOnly(criteria, {criteria->Item(1)});
        testsupport::Type(search, "edtValue", "2.1");
        auto* searchPage = pageObject<TdaSearchPage>(f, "tshSearch");
        // The page sets the state of its menu entries in this call. The action is triggered here
        // without opening the pop-up, so the update has to be asked for before the enabled state
        // is read.
        searchPage->UpdateMenu(criteria);
        EXPECT_TRUE(FindControl<QAction>(search, "mniInsertOR")->isEnabled());
        // The OR goes in above the selected criterion. Version is selected at row 1, so the OR
        // takes row 1 and Version moves to row 2.
        FindControl<QAction>(search, "mniInsertOR")->trigger();
        EXPECT_EQ(column(criteria), QStringList({"Release Notes.Summary", "OR", "Release Notes.Version"}));
        // Editors only for a single condition row.
        selectOnly(criteria, {criteria->Item(1)});
        EXPECT_FALSE(FindControl<QComboBox>(search, "cbxOperator")->isVisible());
        // With the three rows selected, Add Parentheses puts one pair around the whole run: begin
        // before row 0 and end after row 2, which makes five rows. The begin, OR and end rows have
        // no value in column 2.
        selectOnly(criteria, {criteria->Item(0), criteria->Item(1), criteria->Item(2)});
        EXPECT_FALSE(FindControl<QLineEdit>(search, "edtValue")->isVisible());
        FindControl<QAction>(search, "mniAddParentheses")->trigger();
        EXPECT_EQ(column(criteria), QStringList({"begin", "Release Notes.Summary", "OR", "Release Notes.Version", "end"}));
        EXPECT_EQ(column(criteria, 2), QStringList({"", "%fix%", "", "2.1", ""}));
        testsupport::GrabToPng(&f, "query_designer_search");

        // Sort: the version, descending.
        auto [sortFields, sorts] = page(f, "tshSort");
        QCheckBox* natural = FindControl<QCheckBox>(sheet(f, "tshSort"), "chkNaturalOrder");
        // Without a sort field the natural order box is checked and locked. The first sort field
        // unchecks it and makes it usable.
        EXPECT_TRUE(natural->isChecked());
        EXPECT_FALSE(natural->isEnabled());
        doubleClick(sortFields, row(sortFields, "Version"));
        EXPECT_FALSE(natural->isChecked());
        EXPECT_TRUE(natural->isEnabled());
        // The Descending box applies to the selected sort field, so the row is selected before the
        // box is clicked.
        selectOnly(sorts, {sorts->Item(0)});
        Click(sheet(f, "tshSort"), "chkDescending");
        EXPECT_EQ(column(sorts, 3), QStringList({"Descending"}));
        testsupport::GrabToPng(&f, "query_designer_sort");

        // SQL.
        QWidget* sql = sheet(f, "tshSQL");
        f.PageControl()->setCurrentWidget(sql);
        // The description starts out as the name of the first table chosen.
        EXPECT_EQ(FindControl<QLineEdit>(sql, "edtDescription")->text(), "Tree");
        // Type adds to the text already in the edit, so the old description has to be cleared
        // first; otherwise the result would begin with Tree.
        FindControl<QLineEdit>(sql, "edtDescription")->clear();
        testsupport::Type(sql, "edtDescription", "Release notes by branch");
        // Typing alone does not end the edit, so the signal is emitted by hand. The pipeline name
        // then follows the description: pl is put in front and spaces become underscores, so
        // "Release notes by branch" gives plRelease_notes_by_branch.
        Q_EMIT FindControl<QLineEdit>(sql, "edtDescription")->editingFinished();
        EXPECT_EQ(FindControl<QLineEdit>(sql, "edtDataPipelineName")->text(), "plRelease_notes_by_branch");
        shown = FindControl<QPlainTextEdit>(sql, "memSQL")->toPlainText();
        EXPECT_TRUE(FindControl<QPlainTextEdit>(sql, "memSQL")->isReadOnly());
        testsupport::GrabToPng(&f, "query_designer_sql");
        Click(&f, "btnOK");
    });
    ASSERT_TRUE(ok);
    // The generated SQL is checked twice: against the golden file, and against the query that
    // arrived in the view after OK.
    EXPECT_EQ(shown, golden("designed_query.sql", shown));
    EXPECT_EQ(View->SQL()->SQLText().join(u'\n'), shown);
    EXPECT_EQ(View->SQL()->Description(), "Release notes by branch");
    EXPECT_FALSE(View->SQL()->Modified());
    EXPECT_TRUE(View->Complete());
    ASSERT_GE(View->DataPipelineCount(), 1);
    QStringList names;
    View->DataPipelines(0)->GetFieldNames(names);
    // The three pipeline fields come from Branch Title, Version and the Sum over Downloads.
    // Summary is used in the search only and adds no field.
    EXPECT_EQ(names.size(), 3);
}

// The Search page's pop-up as the mouse asks for it: a right click on the second criterion
// opens the menu at the pointer, and its Insert OR puts the OR between the two criteria.
TEST_F(QueryDesignerWindow, insert_or_from_a_right_click_goes_above_the_clicked_criterion) {
    Dictionary->SetAutoJoin(false);
    run([&](TdaQueryDesignerForm& f) {
        auto [tables, selectedTables] = page(f, "tshTables");
        doubleClick(tables, row(tables, "Tree"));
        auto [criteriaFields, criteria] = page(f, "tshSearch");
        doubleClick(criteriaFields, row(criteriaFields, "Branch Title"));
        doubleClick(criteriaFields, row(criteriaFields, "Branch ID"));
        ASSERT_EQ(column(criteria), QStringList({"Tree.Branch Title", "Tree.Branch ID"}));
        // The first criterion is made the selected one on purpose. The right click then has to
        // move the target to row 1; if the menu still worked on row 0, the OR would not end up
        // between the two criteria.
        QTest::mouseClick(criteria->viewport(), Qt::LeftButton, {}, criteria->visualItemRect(criteria->Item(0)).center());
        // The returned pointer position is in the same screen coordinates as the menu's own
        // position, so the two can be compared. A menu that opens upwards ends one pixel above the
        // pointer, because the bottom of a QRect is its top plus its height minus one.
        const QPoint pointer = data_test::RightClick(criteria, criteria->visualItemRect(criteria->Item(1)).center());
        auto* menu = FindControl<QMenu>(sheet(f, "tshSearch"), "mnuSearch");
        // The menu may appear a little after the click, so the test waits up to five seconds for
        // it before checking where it stands.
        ASSERT_TRUE(testsupport::WaitFor([menu] { return menu->isVisible(); }, 5000));
        // At the pointer (below it, or above it where the screen ends).
        EXPECT_TRUE(menu->pos() == pointer || menu->geometry().bottomLeft() == pointer + QPoint(0, -1))
            << menu->pos().x() << "," << menu->pos().y() << " for " << pointer.x() << "," << pointer.y();
        testsupport::GrabToPng(menu, "query_designer_search_popup");
        QAction* insertOr = FindControl<QAction>(menu, "mniInsertOR");
        ASSERT_TRUE(insertOr->isEnabled());
        // The open menu is closed before its action is triggered, as happens when a user picks an
        // entry. The enabled state was read while the menu was still open.
        menu->hide();
        insertOr->trigger();
        EXPECT_EQ(column(criteria), QStringList({"Tree.Branch Title", "OR", "Tree.Branch ID"}));
        Click(&f, "btnCancel");
    });
}

// Showing the Search page the first time shows its controls, not its pop-up menu (a window of
// its own, which stood at the screen's top-left).
TEST_F(QueryDesignerWindow, the_search_page_shows_no_pop_up_menu_when_it_is_first_shown) {
    Dictionary->SetAutoJoin(false);
    run([&](TdaQueryDesignerForm& f) {
        auto [tables, selectedTables] = page(f, "tshTables");
        doubleClick(tables, row(tables, "Tree"));
        auto [criteriaFields, criteria] = page(f, "tshSearch");
        // Lets pending show events run, so that a menu shown as a consequence of showing the page
        // would be visible by now.
        QApplication::processEvents();
        EXPECT_TRUE(criteriaFields->isVisible());
        // The menu is a child object of the sheet although it is a window of its own. It has to
        // exist, otherwise the check that it is hidden would prove nothing.
        auto* menu = sheet(f, "tshSearch")->findChild<QMenu*>(QStringLiteral("mnuSearch"));
        ASSERT_NE(menu, nullptr);
        EXPECT_FALSE(menu->isVisible());
        // A wider check than the one above: it walks the application's top-level windows and would
        // also notice a visible menu with another name or another parent.
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<QMenu*>(w) && w->isVisible()) << w->objectName().toStdString();
        Click(&f, "btnCancel");
    });
}

// The table picked in the window belongs to the designer's working query. After Cancel the view's
// own query still has no table and no description, which shows that the changes had not been
// written through.
TEST_F(QueryDesignerWindow, cancel_leaves_the_views_query_as_it_was) {
    Dictionary->SetAutoJoin(false);
    const bool ok = run([&](TdaQueryDesignerForm& f) {
        auto [tables, selected] = page(f, "tshTables");
        doubleClick(tables, row(tables, "Tree"));
        EXPECT_EQ(selected->ItemCount(), 1);
        Click(&f, "btnCancel");
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(View->SQL()->SelectedTableCount(), 0);
    EXPECT_TRUE(View->SQL()->Description().isEmpty());
}

TEST_F(QueryDesignerWindow, the_start_action_chooses_the_page) {
    // The value counts pages from one: Search has tab index 4, after Tables, Fields, Calcs and
    // Group, and is reached with 5.
    Designer->StartAction = 5;
    run([&](TdaQueryDesignerForm& f) {
        EXPECT_EQ(f.PageControl()->currentWidget()->objectName(), "tshSearch");
        Click(&f, "btnCancel");
    });
}

// ---- refusals leave both lists unchanged ---------------------------------------------------

TEST_F(QueryDesignerWindow, an_unjoinable_table_is_grey_and_refused_in_auto_join_only_mode) {
    // The test depends on automatic joins being on, so this is checked first. With manual joins
    // switched off as well, a table can be added only if the dictionary knows a join for it, and
    // the dictionary has no join row for Release Notes.
    ASSERT_TRUE(Dictionary->AutoJoin());
    Dictionary->SetAllowManualJoins(false);
    run([&](TdaQueryDesignerForm& f) {
        auto [tables, selected] = page(f, "tshTables");
        doubleClick(tables, row(tables, "Packages"));
        ASSERT_EQ(column(selected), QStringList({"Packages"}));
        // Packages is chosen, so the remaining tables are judged by whether they can be joined.
        // Release Notes turns grey while Maintainers stays available.
        QTreeWidgetItem* notes = row(tables, "Release Notes");
        EXPECT_FALSE(tables->ItemEnabled(notes));
        EXPECT_TRUE(tables->ItemEnabled(row(tables, "Maintainers")));
        // The double click on the grey row must change neither list, so the available tables are
        // noted before it and compared afterwards.
        const QStringList before = column(tables);
        doubleClick(tables, notes);
        EXPECT_EQ(column(tables), before);
        EXPECT_EQ(column(selected), QStringList({"Packages"}));
        // No join button without manual joins.
        doubleClick(tables, row(tables, "Maintainers"));
        // Maintainers now stands at row 1 as a joined table. In a designer that allows manual
        // joins the join button shows for such a row; here it stays hidden.
        selectOnly(selected, {selected->Item(1)});
        EXPECT_FALSE(FindControl<QToolButton>(sheet(f, "tshTables"), "btnJoin")->isVisible());
        Click(&f, "btnCancel");
    });
}

TEST_F(QueryDesignerWindow, a_group_field_that_must_stay_and_a_parenthesis_row_stay) {
    run([&](TdaQueryDesignerForm& f) {
        auto [tables, selected] = page(f, "tshTables");
        doubleClick(tables, row(tables, "Packages"));
        auto [fields, selectedFields] = page(f, "tshFields");
        doubleClick(fields, row(fields, "Package"));
        auto [calcFields, calcs] = page(f, "tshCalcs");
        doubleClick(calcFields, row(calcFields, "Installed-Size"));
        auto [groupFields, groups] = page(f, "tshGroup");
        // Adding the calculation made the query an aggregate, which brought Package into the group
        // list without a click.
        ASSERT_EQ(column(groups), QStringList({"Package"}));
        const QStringList available = column(groupFields);
        // Package is selected as a plain field beside an aggregate, so it has to stay in GROUP BY.
        // The double click that would move it back is refused, and both lists stay as they were.
        doubleClick(groups, row(groups, "Package"));
        EXPECT_EQ(column(groups), QStringList({"Package"}));
        EXPECT_EQ(column(groupFields), available);

        auto [criteriaFields, criteria] = page(f, "tshSearch");
        doubleClick(criteriaFields, row(criteriaFields, "Priority"));
        selectOnly(criteria, {criteria->Item(0)});
        FindControl<QAction>(sheet(f, "tshSearch"), "mniAddParentheses")->trigger();
        ASSERT_EQ(column(criteria), QStringList({"begin", "Packages.Priority", "end"}));
        // Row 0 is the begin row. Taking it out alone would leave an end without its partner, so
        // Remove leaves the list as it is.
        selectOnly(criteria, {criteria->Item(0)});
        FindControl<QAction>(sheet(f, "tshSearch"), "mniRemove")->trigger();
        EXPECT_EQ(column(criteria), QStringList({"begin", "Packages.Priority", "end"}));
        // A double click (the move back) refuses it as well.
        doubleClick(criteria, criteria->Item(2));
        EXPECT_EQ(column(criteria), QStringList({"begin", "Packages.Priority", "end"}));
        // The criterion inside the pair is selected, not one of the parenthesis rows. Remove
        // Parentheses takes out begin and end together and keeps the criterion.
        selectOnly(criteria, {criteria->Item(1)});
        FindControl<QAction>(sheet(f, "tshSearch"), "mniRemoveParentheses")->trigger();
        EXPECT_EQ(column(criteria), QStringList({"Packages.Priority"}));
        Click(&f, "btnCancel");
    });
}

// ---- the field pages' own behaviour --------------------------------------------------------

TEST_F(QueryDesignerWindow, all_fields_order_rename_and_move_buttons) {
    run([&](TdaQueryDesignerForm& f) {
        auto [tables, selected] = page(f, "tshTables");
        doubleClick(tables, row(tables, "Packages"));
        auto [fields, selectedFields] = page(f, "tshFields");
        QWidget* s = sheet(f, "tshFields");
        QCheckBox* all = FindControl<QCheckBox>(s, "chkAllFields");
        EXPECT_FALSE(all->isChecked());
        // Checking the box moves the five fields over in their list order; the second click below
        // unchecks it and moves them back.
        Click(s, "chkAllFields");
        EXPECT_EQ(fields->ItemCount(), 0);
        EXPECT_EQ(column(selectedFields),
                  QStringList({"Branch ID", "Notes", "Package", "Installed-Size", "Priority"}));
        Click(s, "chkAllFields");
        EXPECT_EQ(selectedFields->ItemCount(), 0);
        EXPECT_EQ(fields->ItemCount(), 5);

        // The first column's header switches to alphabetical order.
        fields->header()->sectionClicked(0);
        // The click is imitated by emitting the header's signal directly. The header text tells
        // which order is in force, and a second click returns to the first one.
        EXPECT_EQ(fields->headerItem()->text(0), "Field Alias (a > z)");
        EXPECT_EQ(column(fields).first(), "Branch ID");
        EXPECT_EQ(column(fields).last(), "Priority");
        fields->header()->sectionClicked(0);
        EXPECT_EQ(fields->headerItem()->text(0), "Field Alias");
        // Position 1 tells the two orders apart: it is Notes in the original order and would be
        // Installed-Size in the alphabetical one. Branch ID and Priority stand first and last in
        // both.
        EXPECT_EQ(column(fields).at(1), "Notes");

        // Selecting the last field checks the box.
        for (const char* name : {"Branch ID", "Notes", "Package", "Installed-Size"})
            doubleClick(fields, row(fields, name));
        // Four of the five fields are selected, so the box is still clear. The fifth one checks it
        // without a click on the box itself.
        EXPECT_FALSE(all->isChecked());
        doubleClick(fields, row(fields, "Priority"));
        EXPECT_TRUE(all->isChecked());

        // Renaming in place; a taken name springs back.
        QTreeWidgetItem* package = row(selectedFields, "Package");
        package->setText(0, "Name");
        // Changing the row's text writes the alias to the query. Package was chosen third, which
        // makes it select field 2.
        EXPECT_EQ(f.SQL()->SelectFields(2)->Alias(), "Name");
        package->setText(0, "notes");
        // Names are compared without regard to case: "notes" collides with the alias Notes of
        // another field, so the row returns to Name and the query keeps it.
        EXPECT_EQ(package->text(0), "Name");
        EXPECT_EQ(f.SQL()->SelectFields(2)->Alias(), "Name");

        // Move buttons: the first row does not go up; three rows go down and stay selected.
        EXPECT_TRUE(testsupport::IsUsable(s, "btnMoveUp"));
        // Several rows are to be moved together below, which needs a list that lets more than one
        // row be selected.
        selectedFields->setSelectionMode(QAbstractItemView::ExtendedSelection);
        selectOnly(selectedFields, {selectedFields->Item(0)});
        Click(s, "btnMoveUp");
        // The row is at the top already, so Move Up leaves the order as it is.
        EXPECT_EQ(column(selectedFields).first(), "Branch ID");
        selectOnly(selectedFields, {selectedFields->Item(0), selectedFields->Item(1), selectedFields->Item(2)});
        Click(s, "btnMoveDown");
        // The block of three moves down by one place and keeps its inner order, so the row that
        // followed it, Installed-Size, ends up on top.
        EXPECT_EQ(column(selectedFields),
                  QStringList({"Installed-Size", "Branch ID", "Notes", "Name", "Priority"}));
        QStringList stillSelected;
        for (QTreeWidgetItem* item : selectedFields->selectedItems()) stillSelected << item->text(0);
        // The order in which a list hands out its selected items is not fixed, so the names are
        // sorted before they are compared.
        stillSelected.sort();
        EXPECT_EQ(stillSelected, QStringList({"Branch ID", "Name", "Notes"}));
        // The query follows the order of the list. Its first field is now the one shown as
        // Installed-Size, whose field name in the table is InstalledSize.
        EXPECT_EQ(f.SQL()->SelectFields(0)->FieldName(), "InstalledSize");
        Click(&f, "btnCancel");
    });
}

// Tab or Shift+Tab while a field's alias is edited in place (F2) ends the edit as Enter does:
// the alias is stored and the field stays current, and no other alias is opened for editing,
// so the letters typed next rename nothing.
TEST_F(QueryDesignerWindow, tab_in_an_alias_editor_stores_it_and_opens_no_other_editor) {
    struct Case {
        int row;
        Qt::Key key;
        const char* text;
    };
    // Rows 1 and 2 are Notes and Package. Both have a neighbour above and below, so an editor
    // wrongly opened by Tab or by Shift+Tab would have a row to open on.
    static const Case cases[] = {{1, Qt::Key_Tab, "Remarks"}, {2, Qt::Key_Backtab, "Name"}};
    run([&](TdaQueryDesignerForm& f) {
        auto [tables, selected] = page(f, "tshTables");
        doubleClick(tables, row(tables, "Packages"));
        auto [fields, selectedFields] = page(f, "tshFields");
        Click(sheet(f, "tshFields"), "chkAllFields");
        f.activateWindow();
        // In-place editing needs the keyboard focus, so the window is made the active one before
        // the list is given the focus.
        QApplication::setActiveWindow(&f);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            selectOnly(selectedFields, {selectedFields->Item(c.row)});
            selectedFields->setCurrentItem(selectedFields->Item(c.row));
            selectedFields->setFocus();
            // The expected aliases are the present ones with the edited row replaced. They are
            // read afresh for each case, so the second case expects Remarks from the first one to
            // be still there.
            QStringList expected;
            for (int i = 0; i < f.SQL()->SelectFieldCount(); ++i)
                expected << (i == c.row ? QString::fromLatin1(c.text) : f.SQL()->SelectFields(i)->Alias());
            const testsupport::InPlaceEditEnd end = testsupport::EditInPlaceThenTab(selectedFields, c.text, "q", c.key);
            // Without this check an editor that had not opened at all would pass the next one,
            // since no editor would be open afterwards either.
            ASSERT_TRUE(end.opened);
            EXPECT_EQ(end.editorOpenAfter, QString());
            EXPECT_EQ(end.currentAfter, c.text);
            // The aliases are read from the query and compared as a whole. A following letter that
            // landed in another field would show up here.
            QStringList aliases;
            for (int i = 0; i < f.SQL()->SelectFieldCount(); ++i) aliases << f.SQL()->SelectFields(i)->Alias();
            EXPECT_EQ(aliases, expected);
        }
        Click(&f, "btnCancel");
    });
}

TEST_F(QueryDesignerWindow, count_and_expressions_name_their_calculation) {
    run([&](TdaQueryDesignerForm& f) {
        auto [tables, selected] = page(f, "tshTables");
        doubleClick(tables, row(tables, "Packages"));
        auto [calcFields, calcs] = page(f, "tshCalcs");
        QWidget* s = sheet(f, "tshCalcs");
        doubleClick(calcFields, row(calcFields, "Installed-Size"));
        selectOnly(calcs, {calcs->Item(0)});
        choose(FindControl<QComboBox>(s, "cbxFunction"), "Count");
        // Count is named after the rows it counts, so the field that was double-clicked does not
        // appear in the name.
        EXPECT_EQ(column(calcs), QStringList({"Count(*)"}));
        QLineEdit* expression = FindControl<QLineEdit>(s, "edtExpression");
        // The expression edit shows for the Expression function and is hidden for Count.
        EXPECT_FALSE(expression->isVisible());
        choose(FindControl<QComboBox>(s, "cbxFunction"), "Expression");
        EXPECT_TRUE(expression->isVisible());
        testsupport::Type(s, "edtExpression", "InstalledSize * 2");
        // While the calculation has no name of its own, its name follows the expression as it is
        // typed; column 4 shows the expression itself.
        EXPECT_EQ(column(calcs), QStringList({"InstalledSize * 2"}));
        EXPECT_EQ(column(calcs, 4), QStringList({"InstalledSize * 2"}));
        // A name of its own no longer follows the expression.
        calcs->Item(0)->setText(0, "Double size");
        // Type appends, so the expression grows from "InstalledSize * 2" to "InstalledSize * 20".
        // The query holds the new expression while the row keeps the name Double size.
        testsupport::Type(s, "edtExpression", "0");
        EXPECT_EQ(column(calcs), QStringList({"Double size"}));
        EXPECT_EQ(f.SQL()->CalcFields(0)->Expression(), "InstalledSize * 20");
        Click(&f, "btnCancel");
    });
}

// Enter in a cell's edit commits the cell, as in a grid; the dialog stays open and OK is
// still the way to close it.
TEST_F(QueryDesignerWindow, enter_in_a_cell_commits_the_cell_and_leaves_the_dialog_open) {
    run([&](TdaQueryDesignerForm& f) {
        auto [tables, selected] = page(f, "tshTables");
        doubleClick(tables, row(tables, "Packages"));
        auto [calcFields, calcs] = page(f, "tshCalcs");
        QWidget* s = sheet(f, "tshCalcs");
        doubleClick(calcFields, row(calcFields, "Installed-Size"));
        selectOnly(calcs, {calcs->Item(0)});
        choose(FindControl<QComboBox>(s, "cbxFunction"), "Expression");
        QLineEdit* expression = FindControl<QLineEdit>(s, "edtExpression");
        testsupport::Type(s, "edtExpression", "InstalledSize * 2");
        auto [criteriaFields, criteria] = page(f, "tshSearch");
        QWidget* search = sheet(f, "tshSearch");
        doubleClick(criteriaFields, row(criteriaFields, "Installed-Size"));
        selectOnly(criteria, {criteria->Item(0)});
        testsupport::Type(search, "edtValue", "100");
        QLineEdit* value = FindControl<QLineEdit>(search, "edtValue");
        // Runs the same check on the expression edit of the Calcs page and the value edit of the
        // Search page. Both were found and filled while their pages were in front.
        for (auto [sheetName, edit] : {std::pair{"tshCalcs", expression}, std::pair{"tshSearch", value}}) {
            // Called for its side effect: the page has to be in front again before its edit can
            // take the focus.
            page(f, sheetName);
            // Key_Return is the main keyboard's key and Key_Enter the one on the number pad; a
            // handler for one does not cover the other.
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
                edit->setFocus();
                QTest::keyClick(edit, key);
                EXPECT_TRUE(f.isVisible()) << sheetName;
                // The focus leaving the edit is the sign that the key committed the cell. The edit
                // is given the focus again in each round, so the second key is tested from the
                // same state.
                EXPECT_NE(f.focusWidget(), edit) << sheetName;
            }
        }
        EXPECT_EQ(f.SQL()->CalcFields(0)->Expression(), "InstalledSize * 2");
        EXPECT_EQ(f.SQL()->Criteria(0)->Value(), "100");
        Click(&f, "btnCancel");
    });
}

// ---- typed SQL -----------------------------------------------------------------------------

TEST_F(QueryDesignerWindow, edit_sql_asks_and_then_keeps_only_the_sql_page) {
    run([&](TdaQueryDesignerForm& f) {
        auto [tables, selected] = page(f, "tshTables");
        doubleClick(tables, row(tables, "Packages"));
        QWidget* sql = sheet(f, "tshSQL");
        f.PageControl()->setCurrentWidget(sql);
        // Kept so that the text offered for editing can be compared with the SQL that was
        // generated before the switch.
        const QString generated = FindControl<QPlainTextEdit>(sql, "memSQL")->toPlainText();
        Answerer.ExpectMessage("^Are you sure you want to edit the SQL\\?\n\nOnce you manually edit", ui::Button::No);
        FindControl<QAction>(sql, "mniEditSQL")->trigger();
        // Answering No leaves everything as it was: seven pages, a query that is still generated,
        // and a read-only memo.
        EXPECT_EQ(f.PageControl()->count(), 7);
        EXPECT_FALSE(f.SQL()->EditSQLAsText());
        EXPECT_TRUE(FindControl<QPlainTextEdit>(sql, "memSQL")->isReadOnly());

        Answerer.ExpectMessage("^Are you sure you want to edit the SQL", ui::Button::Yes);
        FindControl<QAction>(sql, "mniEditSQL")->trigger();
        // After Yes the pages that build a query are gone and the SQL page remains as the current
        // one. The memo becomes editable and begins with the generated text.
        EXPECT_EQ(f.PageControl()->count(), 1);
        EXPECT_EQ(f.PageControl()->currentWidget(), sql);
        EXPECT_TRUE(f.SQL()->EditSQLAsText());
        QPlainTextEdit* memo = FindControl<QPlainTextEdit>(sql, "memSQL");
        EXPECT_FALSE(memo->isReadOnly());
        EXPECT_EQ(memo->toPlainText(), generated);
        EXPECT_EQ(memo->actions().size(), 0);
        memo->setPlainText("SELECT Package FROM \"Packages.db\" Packages");
        testsupport::GrabToPng(&f, "query_designer_typed_sql");
        Click(&f, "btnOK");
    });
    EXPECT_TRUE(View->SQL()->EditSQLAsText());
    EXPECT_EQ(View->SQL()->SQLText(), QStringList({"SELECT Package FROM \"Packages.db\" Packages"}));
}

TEST_F(QueryDesignerWindow, typed_sql_with_a_second_statement_is_refused_and_no_table_changes) {
    {
        // One row is put into Packages.db so that a DELETE that did run would be noticed: the
        // record count checked at the end would be 0 instead of 1.
        db::Table packages;
        open(packages, "Packages.db");
        data_test::AppendRow(packages, {{"NodeID", "1"}, {"Package", "libc6"}});
    }
    // Giving the view's query its text directly makes it a typed query, so the designer opens with
    // the SQL page alone and an editable memo.
    View->SQL()->SetSQLText({"SELECT Package FROM \"Packages.db\" Packages"});
    // With a description and a pipeline name in place, OK has no reason to stop at a missing
    // description and gets as far as checking the statement.
    View->SQL()->SetDescription("Typed");
    View->SQL()->SetDataPipelineName("plTyped");
    bool ok = run([&](TdaQueryDesignerForm& f) {
        EXPECT_EQ(f.PageControl()->count(), 1);
        QPlainTextEdit* memo = FindControl<QPlainTextEdit>(&f, "memSQL");
        EXPECT_FALSE(memo->isReadOnly());
        memo->setPlainText("SELECT Package FROM \"Packages.db\" Packages; DELETE FROM \"Packages.db\"");
        // Queued just before the click on OK that brings up the message. The window must still be
        // open afterwards, with the refused text not taken over.
        Answerer.ExpectMessage("Invalid SQL statement\\.", ui::Button::Ok);
        Click(&f, "btnOK");
        EXPECT_TRUE(f.isVisible());
        Click(&f, "btnCancel");
    });
    EXPECT_FALSE(ok);
    // The table is opened afresh after the window has closed, so the count comes from the table as
    // the refused statement left it.
    db::Table packages;
    open(packages, "Packages.db");
    EXPECT_EQ(packages.RecordCount(), 1);
    EXPECT_EQ(View->SQL()->SQLText(), QStringList({"SELECT Package FROM \"Packages.db\" Packages"}));
}

// ---- closing -------------------------------------------------------------------------------

TEST_F(QueryDesignerWindow, the_close_box_after_a_change_asks_to_save) {
    // Cancel stays, No discards.
    bool ok = run([&](TdaQueryDesignerForm& f) {
        auto [tables, selected] = page(f, "tshTables");
        doubleClick(tables, row(tables, "Packages"));
        // The name in the question is the query's description, which starts out as the name of the
        // first table. The message kind is checked here too; the later expectations leave it out.
        Answerer.ExpectMessage("^Save changes to Packages \\?$", ui::Button::Cancel, ui::MessageKind::Confirmation);
        f.close();
        EXPECT_TRUE(f.isVisible());
        Answerer.ExpectMessage("^Save changes to Packages \\?$", ui::Button::No);
        f.close();
        EXPECT_FALSE(f.isVisible());
    });
    // No closes the window like a cancel: Execute answers false and the view's query still has no
    // table.
    EXPECT_FALSE(ok);
    EXPECT_EQ(View->SQL()->SelectedTableCount(), 0);
    // Yes validates and takes the query.
    ok = run([&](TdaQueryDesignerForm& f) {
        auto [tables, selected] = page(f, "tshTables");
        doubleClick(tables, row(tables, "Packages"));
        // A field is picked as well this time, so that the accepted query can be recognised in the
        // view by its one select field.
        auto [fields, selectedFields] = page(f, "tshFields");
        doubleClick(fields, row(fields, "Package"));
        Answerer.ExpectMessage("^Save changes to Packages \\?$", ui::Button::Yes);
        f.close();
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(View->SQL()->SelectFieldCount(), 1);
}

TEST_F(QueryDesignerWindow, ok_without_a_description_shows_the_sql_page_and_the_name_check_may_refuse) {
    // Counts the calls of the name check, which shows at which click on OK the designer got as far
    // as asking it.
    int asked = 0;
    Designer->OnValidateName = [&](QObject*, const QString& aName, bool& aValid) {
        ++asked;
        // Refuses exactly the name the designer derives from the description Packages, and accepts
        // other names.
        aValid = aName != "plPackages";
    };
    const bool ok = run([&](TdaQueryDesignerForm& f) {
        auto [tables, selected] = page(f, "tshTables");
        doubleClick(tables, row(tables, "Packages"));
        auto [fields, selectedFields] = page(f, "tshFields");
        doubleClick(fields, row(fields, "Package"));
        // Empties the default description directly in the query, so that the first OK meets a
        // missing one. The window then stays open and moves to the SQL page, where the description
        // is entered.
        f.SQL()->SetDescription("");
        Answerer.ExpectMessage("^Please enter a description of your query\\.$", ui::Button::Ok);
        Click(&f, "btnOK");
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(f.PageControl()->currentWidget()->objectName(), "tshSQL");
        QWidget* sql = sheet(f, "tshSQL");
        FindControl<QLineEdit>(sql, "edtDescription")->clear();
        testsupport::Type(sql, "edtDescription", "Packages");
        Q_EMIT FindControl<QLineEdit>(sql, "edtDescription")->editingFinished();
        Click(&f, "btnOK");
        // This was the second click on OK, yet the name check has run once: the first click
        // stopped at the missing description. The check refused plPackages, so the window is still
        // open.
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(f.isVisible());
        QLineEdit* pipeline = FindControl<QLineEdit>(sql, "edtDataPipelineName");
        pipeline->setFocus();  // leaving the description names the pipeline after it
        EXPECT_EQ(pipeline->text(), "plPackages");
        pipeline->clear();
        QTest::keyClicks(pipeline, "plPackageList");
        Click(&f, "btnOK");
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(View->SQL()->DataPipelineName(), "plPackageList");
}

// ---- the join dialog -----------------------------------------------------------------------

class JoinDialog : public QueryDesignerWindow {
protected:
    // The base fixture has to be set up first, because makeSql uses its dictionary and the session
    // of its View.
    void SetUp() override {
        QueryDesignerWindow::SetUp();
        makeSql();
    }
    /// A fresh query: Tree, Packages joined to it on NodeID, Maintainers.
    void makeSql() {
        // The old query is destroyed before the new one is built. The Packages pointer into it is
        // stale from here until it is set again below.
        Sql.reset();
        Sql = std::make_unique<TdaSQL>();
        Sql->SetDatabaseName("ReportDB");
        Sql->SetDataDictionary(Dictionary);
        Sql->SetSession(View->Session());
        Sql->SetAllowSelfJoins(true);
        // Selects a table by its alias and joins it to the target the query itself proposes. It
        // returns right after SelectTable, because the list is held by reference and selecting a
        // table may change it.
        auto select = [&](const QString& aAlias) {
            const QList<TdaTable*>& list = Sql->UnselectedTables();
            for (int i = 0; i < list.size(); ++i)
                if (list[i]->TableAlias() == aAlias) return Sql->SelectTable(i, Sql->GetJoinTargetIndex(list[i]));
            // The cast gives this return the same type as the one in the loop; a lambda without a
            // declared return type needs them to agree.
            return static_cast<TdaTable*>(nullptr);
        };
        select("Tree");
        select("Packages");
        select("Maintainers");
        ASSERT_EQ(Sql->SelectedTableCount(), 3);
        // Points into Sql and is valid until the next makeSql or TearDown. Index 1 is Packages
        // because Tree was selected before it.
        Packages = Sql->SelectedTables(1);
        ASSERT_EQ(Packages->JoinCount(), 1);
    }
    // The query refers to the dictionary and the session of the base fixture, so it is destroyed
    // before they are torn down.
    void TearDown() override {
        Sql.reset();
        QueryDesignerWindow::TearDown();
    }
    // Writes each join as local field, operator, then foreign table alias and field. Packages
    // joined to Tree on the branch gives "NodeID=Hierarchy.NodeID", as Hierarchy is the SQL alias
    // of the table shown as Tree.
    static QStringList joins(TdaTable* aTable) {
        QStringList out;
        for (int i = 0; i < aTable->JoinCount(); ++i) {
            TdaTableJoin* j = aTable->Joins(i);
            out << j->LocalField()->FieldName() + daJoinOperatorName(j->Operator()) + j->ForeignField()->TableSQLAlias() +
                       u'.' + j->ForeignField()->FieldName();
        }
        return out;
    }
    std::unique_ptr<TdaSQL> Sql;
    TdaTable* Packages = nullptr;
};

TEST_F(JoinDialog, edits_the_joins_of_a_table) {
    struct Case {
        const char* name;
        std::function<void(TdaJoinTableDialog&)> drive;
        bool ok;
        QStringList joins;
        TdaJoinType type;
        QStringList messages;
    };
    // Makes the entry with exactly this text current. The text must occur once in the list, so
    // that it is clear which field is meant.
    auto pick = [](TdaJoinTableDialog& d, const char* aList, const QString& aText) {
        auto* list = FindControl<QListWidget>(&d, aList);
        const QList<QListWidgetItem*> found = list->findItems(aText, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << aText.toStdString();
        list->setCurrentItem(found.first());
    };
    const std::vector<Case> cases = {
        {"cancel after changes leaves joins and type",
         [](TdaJoinTableDialog& d) {
             // Removes the one join and changes the join type before cancelling. The expected
             // values are those from before the dialog, so neither change may reach the table.
             selectOnly(d.JoinsList(), {d.JoinsList()->Item(0)});
             Click(&d, "btnRemove");
             choose(FindControl<QComboBox>(&d, "cbxJoinTypes"), "Left Outer");
             Click(&d, "btnCancel");
         },
         false, {"NodeID=Hierarchy.NodeID"}, TdaJoinType::dajtInner, {}},
        {"add a join with another operator and a join type",
         [&](TdaJoinTableDialog& d) {
             // Add needs a current entry in both lists: it is disabled with none and with one.
             // After a join has been added it is disabled again until new fields are picked.
             EXPECT_FALSE(FindControl<QPushButton>(&d, "btnAdd")->isEnabled());
             pick(d, "lbxFields", "Package");
             EXPECT_FALSE(FindControl<QPushButton>(&d, "btnAdd")->isEnabled());
             pick(d, "lbxJoinFields", "Branch Title");
             Click(&d, "btnAdd");
             EXPECT_EQ(d.JoinsList()->ItemCount(), 2);
             EXPECT_FALSE(FindControl<QPushButton>(&d, "btnAdd")->isEnabled());
             // The operator box changes the selected row, so the new join is selected first. The
             // join on the branch keeps its equals sign, while the join type applies to the table
             // as a whole.
             selectOnly(d.JoinsList(), {d.JoinsList()->Item(1)});
             choose(FindControl<QComboBox>(&d, "cbxOperators"), ">=");
             EXPECT_EQ(d.JoinsList()->Item(1)->text(1), ">=");
             choose(FindControl<QComboBox>(&d, "cbxJoinTypes"), "Left Outer");
             Click(&d, "btnOK");
         },
         true, {"NodeID=Hierarchy.NodeID", "Package>=Hierarchy.NodeName"}, TdaJoinType::dajtLeftOuter, {}},
        {"ok without rows is refused, a double click removes a row",
         [](TdaJoinTableDialog& d) {
             selectOnly(d.JoinsList(), {d.JoinsList()->Item(0)});
             // The double click removes the only row, which leaves OK nothing to accept. OK then
             // shows the message and the dialog stays open.
             doubleClick(d.JoinsList(), d.JoinsList()->Item(0));
             EXPECT_EQ(d.JoinsList()->ItemCount(), 0);
             Click(&d, "btnOK");
             EXPECT_TRUE(d.isVisible());
             Click(&d, "btnCancel");
         },
         false, {"NodeID=Hierarchy.NodeID"}, TdaJoinType::dajtInner, {"Information: Join fields have not been selected."}},
        {"another table discards the rows",
         [&](TdaJoinTableDialog& d) {
             EXPECT_EQ(FindControl<QComboBox>(&d, "cbxTables")->currentText(), "Tree");
             // The rows refer to fields of Tree, so they are dropped when the other table is
             // chosen, and the label over the right list changes with it. The new join is then
             // made on Branch ID, whose field name is NodeID.
             choose(FindControl<QComboBox>(&d, "cbxTables"), "Maintainers");
             EXPECT_EQ(d.JoinsList()->ItemCount(), 0);
             EXPECT_EQ(FindControl<QLabel>(&d, "lblForeignTable")->text(), "Maintainers Fields");
             pick(d, "lbxFields", "Branch ID");
             pick(d, "lbxJoinFields", "Branch ID");
             Click(&d, "btnAdd");
             Click(&d, "btnOK");
         },
         true, {"NodeID=Maintainers.NodeID"}, TdaJoinType::dajtInner, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two of the cases accept their changes, so each case starts from a fresh query and does
        // not see the joins of the one before.
        makeSql();
        // An answerer of its own for each case keeps the list of prompts read below free of those
        // from earlier cases.
        DialogAnswerer answerer;
        answerer.ExpectModal<TdaJoinTableDialog>([&](TdaJoinTableDialog& d) {
            EXPECT_EQ(d.windowTitle(), "Join Table");
            EXPECT_EQ(FindControl<QLabel>(&d, "lblJoinTable")->text(), "Join Packages Table with");
            EXPECT_EQ(d.JoinsList()->headerItem()->text(0), "Packages Field");
            EXPECT_EQ(d.JoinsList()->headerItem()->text(2), "Tree Field");
            c.drive(d);
        });
        // Queued after the dialog, in the order in which the two appear. Cases without a message
        // queue nothing for it.
        if (!c.messages.isEmpty()) answerer.ExpectMessage("Join fields have not been selected\\.", ui::Button::Ok);
        // Opens the dialog for the pair Tree and Packages, named by their SQL aliases, and runs
        // the case's drive function. The result tells whether the dialog was accepted.
        EXPECT_EQ(Sql->EditTableJoin("Hierarchy", Packages->SQLAlias()), c.ok);
        EXPECT_EQ(joins(Packages), c.joins);
        EXPECT_EQ(Packages->JoinType(), c.type);
        QStringList messages;
        // The prompts also list the modal dialogs that were shown. Those are left out, so that
        // what remains are the message texts with their kind in front, such as "Information: ...".
        for (const QString& p : answerer.Prompts())
            if (!p.startsWith("Modal")) messages << p;
        EXPECT_EQ(messages, c.messages);
    }
}

// Saves a picture with one join row selected, the state in which the operator box is shown, and
// checks nothing else.
TEST_F(JoinDialog, a_picture_of_the_dialog) {
    DialogAnswerer answerer;
    answerer.ExpectModal<TdaJoinTableDialog>([](TdaJoinTableDialog& d) {
        selectOnly(d.JoinsList(), {d.JoinsList()->Item(0)});
        testsupport::GrabToPng(&d, "join_table_dialog");
        Click(&d, "btnCancel");
    });
    Sql->EditTableJoin("Hierarchy", Packages->SQLAlias());
}

// ---- the criteria and function dialogs -----------------------------------------------------

TEST(CriteriaAndFunctionDialogs, refuse_ok_until_chosen_and_count_needs_no_field) {
    // The dialogs are used here without a designer or a database folder, so the unit is
    // initialised by the test itself.
    report::data::InitializeDataGuiUnit();
    // The dialogs below hold a pointer to this field in their combo boxes. It is declared before
    // them and so outlives both.
    TdaField field;
    field.SetTableAlias("Packages");
    field.SetFieldAlias("Installed-Size");
    {
        TdaCriteriaDialog d;
        EXPECT_EQ(d.windowTitle(), "Search Criteria");
        // The entry's data carries the field as a QObject pointer; SelectedField answers that same
        // field after the dialog has closed.
        d.cbxAvailableFields->addItem(field.GetDescription(), QVariant::fromValue<QObject*>(&field));
        d.cbxAvailableFields->setCurrentIndex(0);
        DialogAnswerer answerer;
        answerer.ExpectModal<TdaCriteriaDialog>([&](TdaCriteriaDialog& dlg) {
            // A field is already chosen, so it is the missing operator that makes OK refuse.
            answerer.ExpectMessage("^Please select a field and operator\\.$", ui::Button::Ok, ui::MessageKind::Warning);
            Click(&dlg, "btnOK");
            EXPECT_TRUE(dlg.isVisible());
            // Nothing pending means the warning was really shown; without this check an OK that
            // did nothing would look the same.
            EXPECT_EQ(answerer.Pending(), 0);
            // The enumerator's value serves as the index in the operator box, which therefore has
            // to list the operators in enum order. The text Like is checked after the dialog has
            // closed.
            dlg.cbxOperators->setCurrentIndex(int(TdaCriteriaOperatorType::dacoLike));
            testsupport::Type(&dlg, "edtValue", "lib%");
            testsupport::GrabToPng(&dlg, "criteria_dialog");
            Click(&dlg, "btnOK");
        });
        EXPECT_EQ(d.ShowModal(), report::ModalResult::mrOk);
        EXPECT_EQ(d.SelectedField(), &field);
        EXPECT_EQ(d.cbxOperators->currentText(), "Like");
        EXPECT_EQ(d.edtValue->text(), "lib%");
    }
    {
        TdaFunctionDialog d;
        EXPECT_EQ(d.windowTitle(), "Calculated Fields");
        // The function box is filled by the caller, not by the dialog.
        report::data::FillCalcTypes(d.cbxFunctions);
        d.cbxAvailableFields->addItem(field.GetDescription(), QVariant::fromValue<QObject*>(&field));
        // A combo box makes its first entry current when it is filled, so both boxes are set back
        // to no choice. The first OK then has no function to accept.
        d.cbxFunctions->setCurrentIndex(-1);
        d.cbxAvailableFields->setCurrentIndex(-1);
        DialogAnswerer answerer;
        answerer.ExpectModal<TdaFunctionDialog>([&](TdaFunctionDialog& dlg) {
            EXPECT_TRUE(dlg.cbxAvailableFields->isEnabled());
            answerer.ExpectMessage("function", ui::Button::Ok, ui::MessageKind::Error);
            Click(&dlg, "btnOK");
            EXPECT_EQ(answerer.Pending(), 0);
            EXPECT_TRUE(dlg.isVisible());
            // Count works on rows and not on a field, so choosing it disables the field box and
            // its label, and OK is accepted with no field chosen.
            dlg.cbxFunctions->setCurrentIndex(int(TdaCalcType::dacaCount));
            EXPECT_FALSE(dlg.cbxAvailableFields->isEnabled());
            EXPECT_FALSE(FindControl<QLabel>(&dlg, "lblField")->isEnabled());
            testsupport::GrabToPng(&dlg, "function_dialog");
            Click(&dlg, "btnOK");
        });
        EXPECT_EQ(d.ShowModal(), report::ModalResult::mrOk);
        EXPECT_EQ(d.cbxFunctions->currentIndex(), int(TdaCalcType::dacaCount));
        // The field box was left without a choice, so there is no field to answer although the
        // dialog was accepted.
        EXPECT_EQ(d.SelectedField(), nullptr);
    }
}

}  // namespace

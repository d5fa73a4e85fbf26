// Reports over the user's own records, as a user makes them: View > Report Explorer in the real
// main window on a copy of the sample database, with the program's own registrations; New
// Report opens the designer, whose Data page reaches the open database's tables through the
// query wizard and the query designer. What the previews and the printed report show is
// compared with the same question put to sqlite3 on the table files.

#include "core/command_registry.h"
#include "core/gui/report_container.h"
#include "core/tests/sample_main_window.h"

#include "report/data/engine_plugin.h"
#include "report/data/gui/join_dialogs.h"
#include "report/data/gui/query_designer.h"
#include "report/data/gui/query_wizard.h"
#include "report/data/query_data_view.h"
#include "report/designer/data/data_settings_dialog.h"
#include "report/designer/data/data_tab.h"
#include "report/designer/data/data_view_tool_win.h"
#include "report/designer/data/preview_data_dialog.h"
#include "report/designer/explorer/report_explorer_form.h"
#include "report/designer/gui/designer.h"
#include "report/designer/gui/designer_window.h"
#include "report/designer/docking/drop_down_panel.h"
#include "report/designer/gui/group_dialog.h"
#include "report/designer/gui/new_items_dialog.h"
#include "report/designer/gui/small_design_dialogs.h"
#include "report/designer/gui/tree_explorer.h"
#include "report/designer/gui/tree_windows.h"
#include "report/model/band.h"
#include "report/model/gui/template_dialogs.h"
#include "report/model/printable.h"
#include "report/model/report.h"
#include "report/model/report_template.h"
#include "report/model/subreport.h"
#include "report/model/page_dump.h"
#include "report/model/text_components.h"
#include "report/model/image_components.h"
#include "report/page/page.h"
#include "report/designer/setup/report_library_setup.h"
#include "report/output/gui/list_view.h"
#include "report/page/units.h"
#include "report/script/gui/code_toolbox.h"
#include "report/script/code_module.h"

#include "platform/db/field.h"
#include "platform/db/gui/server_alias_dialogs.h"
#include "platform/db/gui/table_model.h"
#include "platform/db/sql/query_component.h"
#include "platform/db/session.h"
#include "platform/settings/ini_document.h"

#include <QBuffer>
#include <QImage>
#include <QtEndian>
#include "platform/db/table.h"

#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include <QAction>
#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTreeWidgetItemIterator>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <sqlite3.h>

namespace coretest {
namespace {

using testsupport::Click;
using testsupport::DialogAnswerer;
using testsupport::FindControl;

/// The rows of a query that sqlite3 runs on table files of the folder (each attached under the
/// name of its file), each row its columns joined with "|"; numbers as sqlite3 prints them.
QStringList Sqlite(const QString& aFolder, const QStringList& aTableFiles, const QString& aQuery) {
    // Failures are reported with ADD_FAILURE because a function that returns a value cannot use
    // the ASSERT macros. The caller then gets an empty or partial list and its own comparison
    // fails as well.
    QStringList rows;
    sqlite3* handle = nullptr;
    // sqlite3_open can hand out a handle even when it fails, so the handle is closed on this path
    // too. Closing a null handle does nothing.
    if (sqlite3_open(":memory:", &handle) != SQLITE_OK) {
        sqlite3_close(handle);
        ADD_FAILURE() << "no sqlite3 connection";
        return rows;
    }
    // The attached file becomes a schema named after the file, and the table inside carries the
    // same name. That is why the queries below write "Packages.DB"."Packages.DB", first the schema
    // and then the table.
    for (const QString& file : aTableFiles) {
        // The two-argument arg() puts both values in at once, so a percent sign followed by a
        // digit in the folder's path is not taken for a placeholder. The schema name needs double
        // quotes because it contains a dot.
        const QString attach = QStringLiteral("ATTACH '%1' AS \"%2\"").arg(aFolder + u'/' + file, file);
        if (sqlite3_exec(handle, attach.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            ADD_FAILURE() << sqlite3_errmsg(handle);
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, aQuery.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(handle) << " in " << aQuery.toStdString();
    } else {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList columns;
            // A NULL column has no text and becomes an empty string. A left-joined branch without
            // packages, with a count of 1, reads "Name|||1": the priority and the sum are empty
            // between the bars.
            for (int c = 0; c < sqlite3_column_count(statement); ++c)
                columns << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)));
            rows << columns.join(u'|');
        }
    }
    // The statement has to be finalized before the connection closes, otherwise sqlite3_close
    // refuses with SQLITE_BUSY and leaves the connection open. After a failed prepare the
    // statement is null, which finalize accepts.
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    return rows;
}

/// The rows of a dataset from the first, each row its fields joined with "|" (numbers without
/// a fraction written as integers, as sqlite3 prints them).
QStringList Rows(db::Table& aData) {
    // Walks the dataset's own cursor and leaves it at the end, so a caller that reads the dataset
    // again has to start with First().
    QStringList rows;
    for (aData.First(); !aData.Eof(); aData.Next()) {
        QStringList columns;
        for (int i = 0; i < aData.FieldCount(); ++i) {
            const db::Field* f = aData.Fields(i);
            // These three types can hold a fraction, so they get the whole-number check below.
            // Other types go through AsString as they are.
            const bool number = f->DataType() == db::FieldType::ftFloat || f->DataType() == db::FieldType::ftCurrency ||
                                f->DataType() == db::FieldType::ftBCD;
            // The value is cut to an integer and compared with itself: 400.0 equals 400 and is
            // written "400", while 12.5 differs from 12 and keeps its own text. A null field skips
            // the conversion and takes the AsString branch.
            if (number && !f->IsNull() && f->AsFloat() == double(qint64(f->AsFloat())))
                columns << QString::number(qint64(f->AsFloat()));
            else
                columns << aData.Fields(i)->AsString();
        }
        rows << columns.join(u'|');
    }
    return rows;
}

// Gives the texts from top to bottom, so a comparison with the result checks the order as well as
// the content.
QStringList Lines(QListWidget* aList) {
    QStringList out;
    for (int i = 0; i < aList->count(); ++i) out << aList->item(i)->text();
    return out;
}

/// A double click on the line of that text, as the mouse gives it.
void DoubleClick(QListWidget* aList, const QString& aText) {
    // The match is on the whole text, and a duplicate is refused as well as a missing line, since
    // the click could then land on the wrong one. A failed ASSERT leaves this helper only; the
    // calling test goes on.
    const QList<QListWidgetItem*> found = aList->findItems(aText, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << "no single line " << aText.toStdString() << " in "
                               << Lines(aList).join(", ").toStdString();
    // The rectangle asked for next is in viewport coordinates, so the line has to be scrolled into
    // view first or the click would fall outside the visible list.
    aList->scrollToItem(found.first());
    const QPoint at = aList->visualItemRect(found.first()).center();
    QTest::mouseClick(aList->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(aList->viewport(), Qt::LeftButton, {}, at);
}

/// The texts of a list view's rows, one column.
QStringList Column(TppListView* aList, int aColumn = 0) {
    // Reads the text shown in the given column for each row, in the order of Items(), so results
    // can be compared as ordered lists.
    QStringList out;
    for (QTreeWidgetItem* item : aList->Items()) out << item->text(aColumn);
    return out;
}

// Returns the first row whose text matches exactly. A missing row records a failure and gives
// nullptr, which DoubleClick and SelectOnly both assert on, so the test reports the rows that were
// there instead of crashing.
QTreeWidgetItem* Row(TppListView* aList, const QString& aText, int aColumn = 0) {
    for (QTreeWidgetItem* item : aList->Items())
        if (item->text(aColumn) == aText) return item;
    ADD_FAILURE() << "no row " << aText.toStdString() << " in " << Column(aList, aColumn).join(", ").toStdString();
    return nullptr;
}

/// A double click on the row, as the mouse gives it (the row not selected before, so that no
/// in-place editing starts).
void DoubleClick(TppListView* aList, QTreeWidgetItem* aItem) {
    ASSERT_NE(aItem, nullptr);
    aList->clearSelection();
    aList->setCurrentItem(nullptr);
    aList->scrollToItem(aItem);
    const QPoint at = aList->visualItemRect(aItem).center();
    QTest::mouseClick(aList->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(aList->viewport(), Qt::LeftButton, {}, at);
}

// Selects the row and also makes it the current one, because a handler may go by either. The
// Select flag adds the row to the selection, which was emptied just before, so exactly this row
// ends up selected.
void SelectOnly(TppListView* aList, QTreeWidgetItem* aItem) {
    ASSERT_NE(aItem, nullptr);
    aList->clearSelection();
    aItem->setSelected(true);
    aList->setCurrentItem(aItem, 0, QItemSelectionModel::Select);
}

/// Chooses an entry of a combo box as the user does (the activated signal).
void Choose(QComboBox* aBox, const QString& aText) {
    ASSERT_NE(aBox, nullptr);
    // findText gives -1 for an entry that is not there. Without the check below, that would
    // silently clear the box instead of choosing something.
    const int index = aBox->findText(aText);
    ASSERT_GE(index, 0) << aText.toStdString();
    // Setting the index from code does not emit activated, which Qt keeps for the user's own
    // choice, so the signal is sent by hand. The index is set first so that a handler reading the
    // box finds the new entry.
    aBox->setCurrentIndex(index);
    Q_EMIT aBox->activated(index);
}

// Fixture for work in the report designer. A test hands its steps to inNewReport, which opens the
// explorer and the designer and runs the steps inside their modal loops; dataPage, makeQueryView
// and fileNew are then used from within. Expected dialogs are queued in Answers before the click
// that opens them, because that click does not return until the dialog has closed.
class ReportData : public SampleMainWindow {
protected:
    void SetUp() override {
        PrepareMainWindow();
        // A fixed resolution keeps positions and sizes in the designer independent of the
        // machine's screen. TearDown sets the value to 0 again, so it does not carry over into
        // other tests.
        report::SetScreenPixelsPerInch(96);
        // What the program registers when it starts.
        report::InstallReportLibrary();
        report::RegisterReportExplorerForm();
        core::InstallReportExplorer();
        // Opened last, so that the report library and the explorer are already registered when the
        // database opens.
        OpenSample();
    }
    void TearDown() override {
        // The main window goes first, while the explorer it can open is still installed.
        form.reset();
        core::RemoveReportExplorer();
        report::SetScreenPixelsPerInch(0);
    }

    /// View > Report Explorer, New Report: runs `body` on the designer's window once it shows,
    /// then closes the designer (not saving) and the explorer.
    void inNewReport(std::function<void(TppDesignerWindow&)> body) {
        // This only queues the handler. It runs when the menu action further down opens the
        // explorer, and the trigger returns after the handler has closed it.
        Answers.ExpectModal<TppReportExplorerForm>([&](TppReportExplorerForm& w) {
            bool ran = false;
            // The click on New Report returns only after the designer has closed, so code placed
            // after it would come too late. The timer fires inside the designer's own event loop
            // and looks for its window every 20 ms.
            auto* timer = new QTimer(&w);
            timer->setInterval(20);
            QObject::connect(timer, &QTimer::timeout, timer, [&, timer] {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<TppDesignerWindow*>(top); d && d->isVisible()) {
                        // Stopped before the body runs: the body opens dialogs and processes
                        // events, and a timer still running would fire again there and start the
                        // body a second time.
                        timer->stop();
                        ran = true;
                        d->resize(1000, 700);
                        // A failed ASSERT in the body returns from the body only. The lines after
                        // it still close the designer, so the waiting modal loops end instead of
                        // hanging the test.
                        body(*d);
                        // With the modified mark cleared, closing asks no question about saving.
                        // The body may have left the window without a report, hence the check.
                        if (d->Report()) d->Report()->SetModified(false);
                        d->close();
                        // The timer is in the middle of its own signal here, so it is deleted
                        // later by the event loop and not on the spot.
                        timer->deleteLater();
                        return;
                    }
            });
            timer->start();
            Click(&w, "spbNewReport");
            // If no designer window showed, the body and all its checks were skipped. This turns
            // that into a failure instead of an empty pass.
            EXPECT_TRUE(ran);
            w.close();
        });
        form->A_ViewReports->trigger();
        // Also covers dialogs that the body queued: one that was expected but never opened is
        // still pending here.
        EXPECT_EQ(Answers.Pending(), 0);
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The callers
    // check the returned page for null themselves.
    static TdaDataManager* dataPage(TppDesignerWindow& d) {
        EXPECT_TRUE(d.SelectPage(QStringLiteral("Data")));
        return TdaDataManager::Of(&d);
    }

    /// New Items answers with the data wizard of that caption.
    void expectNewItems(const QString& aWizard) {
        // Call this before the step that opens New Items. The caption is captured by value because
        // the handler runs after this function has returned.
        Answers.ExpectModal<TppNewDialog>([aWizard](TppNewDialog& n) {
            auto* list = FindControl<QListWidget>(&n, "lvwWizards");
            const auto found = list->findItems(aWizard, Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1) << Lines(list).join(", ").toStdString();
            list->setCurrentItem(found.first());
            Click(&n, "btnOK");
        });
    }

    /// A data view made with the query wizard from the Data page's File > New.
    struct QueryView {
        // The name the wizard shows, such as "Package", not the name of the table file, which is
        // Packages.DB. Field names below are written with it in front, as in "Package.Priority".
        const char* table;
        QStringList fields;  ///< chosen in this order; none: every field
        const char* sort;    ///< none: unsorted
        // Also decides the name of the view's pipeline: "Packages by name" gives
        // plPackages_by_name and "Sections" gives plSections, which later steps look for.
        const char* description;
    };
    /// Makes the view; without `preview`, "Modify" opens the query designer, closed as it is;
    /// with it, "Preview" opens the Preview Data dialog, which `preview` is handed.
    void makeQueryView(TdaDataManager* aPage, const QueryView& w,
                       std::function<void(TdaPreviewDataDialog&)> preview = {}) {
        // New Items is queued before the wizard because that is the order in which they open.
        // Nothing happens until fileNew at the end, which returns when the whole chain of dialogs
        // has closed, so the handlers can hold the arguments by reference.
        expectNewItems("Query Wizard");
        Answers.ExpectModal<TdaQueryWizardDialog>([&](TdaQueryWizardDialog& f) {
            // Looked up again at each use, because the current page changes with Next and the
            // pages use the same object names for their lists. Searching from the current page
            // finds the list that belongs to it.
            auto step = [&f] { return f.PageControl()->currentWidget(); };
            auto left = [&] { return FindControl<QListWidget>(step(), "lbxAvailable"); };
            DoubleClick(left(), QLatin1String(w.table));
            Click(&f, "btnNext");
            // With no fields given the page keeps its first option, which takes all of them.
            // Otherwise the second option is switched on before the fields are picked one at a
            // time.
            if (!w.fields.isEmpty()) {
                Click(step(), "rbnOption2");
                for (const QString& field : w.fields) DoubleClick(left(), field);
            }
            while (step()->objectName() != "tshSort") Click(&f, "btnNext");
            // A null sort leaves the page as it stands, and the query gets no sort order.
            if (w.sort) {
                Click(step(), "rbnOption2");
                DoubleClick(left(), QLatin1String(w.sort));
            }
            Click(&f, "btnNext");
            auto* description = FindControl<QLineEdit>(step(), "edtDescription");
            description->clear();
            testsupport::Type(step(), "edtDescription", QLatin1String(w.description));
            // QLineEdit emits editingFinished on Return or when it loses the focus. Neither
            // happens here, so the signal is sent by hand before Finish is clicked.
            Q_EMIT description->editingFinished();
            if (preview) {
                Click(step(), "rbnPreview");
                // Queued now because the click on Finish below opens it. The same holds for the
                // query designer in the other branch.
                Answers.ExpectModal<TdaPreviewDataDialog>(preview);
            } else {
                Click(step(), "rbnModify");
                Answers.ExpectModal<TdaQueryDesignerForm>([](TdaQueryDesignerForm& f) { Click(&f, "btnOK"); });
            }
            Click(&f, "btnFinish");
        });
        fileNew(aPage);
    }

    /// File > New on the Data page, as the menu shows it.
    static void fileNew(TdaDataManager* aPage) {
        // Runs what the page does when its File menu is clicked, so that the item's visibility
        // checked below is the one a user would meet.
        aPage->FileMenuClick();
        QAction* item = nullptr;
        for (QAction* a : aPage->FileMenu()->actions())
            if (a->objectName() == QLatin1String("mniNew")) item = a;
        // Triggering works on a hidden action too, so the test checks that the item exists and is
        // visible before it uses it.
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isVisible());
        item->trigger();
    }

    DialogAnswerer Answers;
};

// ---- the open database ---------------------------------------------------------------------

TEST_F(ReportData, the_open_database_is_a_database_of_the_workspace_under_its_folders_name) {
    inNewReport([&](TppDesignerWindow& d) {
        TdaDataManager* page = dataPage(d);
        ASSERT_NE(page, nullptr);
        TppDataSettings* settings = page->WizardManager()->DataSettings();
        EXPECT_EQ(settings->DatabaseName(), "Sample");
        // A session made here, so the names come from what a new session is told and not from a
        // list the page already holds.
        TdaBDESession session;
        TdaNameList names;
        session.GetDatabaseNames(names);
        QStringList listed;
        for (const TdaNameItem& n : names) listed << n.Name;
        EXPECT_TRUE(listed.contains("Sample")) << listed.join(", ").toStdString();
        // The open folder is given out as a Paradox database, although the helper above reads the
        // same table files with sqlite3.
        EXPECT_EQ(session.GetDatabaseType("Sample"), TppDatabaseType::dtParadox);
        QStringList tables;
        session.GetTableNames("Sample", tables);
        // Compared without regard to case, since the extension is written ".db" here and ".DB" in
        // the queries that name the files.
        for (const char* table : {"Hierarchy.db", "Packages.db", "Sections.db", "Sources.db"})
            EXPECT_TRUE(tables.contains(QLatin1String(table), Qt::CaseInsensitive))
                << table << " not in " << tables.join(", ").toStdString();

        // The query wizard offers the tree's table and every View's table.
        expectNewItems("Query Wizard");
        Answers.ExpectModal<TdaQueryWizardDialog>([](TdaQueryWizardDialog& f) {
            auto* tables = FindControl<QListWidget>(f.PageControl()->currentWidget(), "lbxAvailable");
            // Compares the complete list, so an extra table or another order fails too. The
            // entries are display names, for instance "Package" for Packages.DB.
            EXPECT_EQ(Lines(tables), QStringList({"Archive section", "Package", "Source package", "Tree"}));
            Click(&f, "btnCancel");
        });
        fileNew(page);
    });
}

// ---- the query wizard ----------------------------------------------------------------------

TEST_F(ReportData, a_query_wizard_query_previews_the_rows_that_sqlite3_finds) {
    // Filled inside the preview's handler and compared after the designer has closed. The rows are
    // copied as strings, so they outlive the dataset.
    QStringList previewed;
    inNewReport([&](TppDesignerWindow& d) {
        TdaDataManager* page = dataPage(d);
        ASSERT_NE(page, nullptr);
        expectNewItems("Query Wizard");
        Answers.ExpectModal<TdaQueryWizardDialog>([&](TdaQueryWizardDialog& f) {
            // Each call asks for the page that is current at that moment. The lists have the same
            // names on several pages, so a pointer kept across Next would belong to the page left
            // behind.
            auto step = [&f] { return f.PageControl()->currentWidget(); };
            auto left = [&] { return FindControl<QListWidget>(step(), "lbxAvailable"); };
            auto right = [&] { return FindControl<QListWidget>(step(), "lbxSelected"); };
            // Tables: the Package View's.
            DoubleClick(left(), "Package");
            Click(&f, "btnNext");
            // Fields: the priority only.
            ASSERT_EQ(step()->objectName(), "tshFields");
            Click(step(), "rbnOption2");
            DoubleClick(left(), "Package.Priority");
            // The left list shows the field with its table in front, the right list without it.
            EXPECT_EQ(Lines(right()), QStringList({"Priority"}));
            Click(&f, "btnNext");
            // Calculations: the sum of the installed size and a count.
            ASSERT_EQ(step()->objectName(), "tshCalcs");
            Click(step(), "rbnOption2");
            for (const auto& [name, field] : {std::pair{"Sum", "Package.Installed size (KiB)"}, std::pair{"Count", "Package.Package"}}) {
                // A copy: clang 14 cannot capture a structured binding.
                const char* function = name;
                // Queued anew for each field, because the double click that follows opens the
                // function dialog once.
                Answers.ExpectModal<TdaFunctionDialog>([function](TdaFunctionDialog& fd) {
                    fd.cbxFunctions->setCurrentIndex(fd.cbxFunctions->findText(QLatin1String(function)));
                    Click(&fd, "btnOK");
                });
                DoubleClick(left(), QLatin1String(field));
            }
            EXPECT_EQ(right()->count(), 2);
            Click(&f, "btnNext");
            // Grouping: by the priority, as the calculations force.
            ASSERT_EQ(step()->objectName(), "tshGroup");
            // The step is left as it stands: Priority is the one selected field that is not inside
            // a calculation, and it is already grouped.
            EXPECT_EQ(Lines(right()), QStringList({"Package.Priority"}));
            Click(&f, "btnNext");
            // Search: packages over 100 KiB.
            ASSERT_EQ(step()->objectName(), "tshSearch");
            Click(step(), "rbnOption2");
            Answers.ExpectModal<TdaCriteriaDialog>([](TdaCriteriaDialog& cd) {
                cd.cbxAvailableFields->setCurrentIndex(cd.cbxAvailableFields->findText("Package.Installed size (KiB)"));
                // The operator's enumerator is used as the index in the box, so the box has to
                // list the operators in the order of the enumeration.
                cd.cbxOperators->setCurrentIndex(int(TdaCriteriaOperatorType::dacoGreaterThan));
                cd.edtValue->setText("100");
                Click(&cd, "btnOK");
            });
            FindControl<QAction>(step(), "mniInsertCriteria")->trigger();
            EXPECT_EQ(right()->count(), 1);
            Click(&f, "btnNext");
            // Sort: by the priority.
            ASSERT_EQ(step()->objectName(), "tshSort");
            Click(step(), "rbnOption2");
            DoubleClick(left(), "Package.Priority");
            Click(&f, "btnNext");
            // Finish, previewing the data.
            ASSERT_EQ(step()->objectName(), "tshFinish");
            // Preview is the option already chosen, so Finish opens the preview without another
            // click.
            EXPECT_TRUE(FindControl<QRadioButton>(step(), "rbnPreview")->isChecked());
            Answers.ExpectModal<TdaPreviewDataDialog>([&](TdaPreviewDataDialog& p) {
                ASSERT_NE(p.DataSet(), nullptr);
                previewed = Rows(*p.DataSet());
                grab(&p, QStringLiteral("dossara_query_wizard_preview"));
                Click(&p, "btnOK");
            });
            Click(&f, "btnFinish");
        });
        fileNew(page);
    });
    // The same question in plain SQL. If one priority has packages of 100, 150 and 250 KiB, the
    // strict comparison drops the first, and the row for that priority ends in "|400|2".
    const QStringList expected =
        Sqlite(sample, {"Packages.DB"},
               "SELECT Priority, SUM(InstalledSizeKiB), COUNT(Package) FROM \"Packages.DB\".\"Packages.DB\" "
               "WHERE InstalledSizeKiB > 100 GROUP BY Priority ORDER BY Priority");
    // More than one group is needed for the sort order to mean anything, and it also rules out a
    // match between two empty lists.
    EXPECT_GT(expected.size(), 1);
    EXPECT_EQ(previewed, expected);
}

// The wizard's preview of every field of a whole table, sorted: the first rows show at once,
// the count once the rest of the answer is read (on the event loop's turns, the first of
// which the dialog gets before it is handed to the test: the sample's table is read by then),
// and the rows are sqlite3's in its order.
TEST_F(ReportData, a_query_wizard_preview_of_a_whole_table_shows_its_first_rows_then_counts_them_all) {
    QString countAfter;
    int firstRows = 0;
    QStringList previewed;
    inNewReport([&](TppDesignerWindow& d) {
        TdaDataManager* page = dataPage(d);
        ASSERT_NE(page, nullptr);
        // Every field, no calculations, grouping or search, sorted by package.
        makeQueryView(page, {"Package", {}, "Package.Package", "Packages"}, [&](TdaPreviewDataDialog& p) {
            ASSERT_NE(p.DataSet(), nullptr);
            auto* count = FindControl<QLabel>(&p, "lblRecordCount");
            // Read before the wait below, which turns the event loop and could let the grid take
            // in more rows.
            firstRows = FindControl<QAbstractItemView>(&p, "grdData")->model()->rowCount();
            // The record count is -1 until the rest of the answer has been read, so the label's
            // text is taken only after it changes.
            EXPECT_TRUE(testsupport::WaitFor([&] { return p.RecordCount() != -1; }));
            countAfter = count->text();
            grab(&p, QStringLiteral("dossara_query_wizard_preview_counted"));
            for (p.DataSet()->First(); !p.DataSet()->Eof(); p.DataSet()->Next())
                previewed << p.DataSet()->FieldByName("Package")->AsString();
            Click(&p, "btnOK");
        });
    });
    const QStringList expected =
        Sqlite(sample, {"Packages.DB"}, "SELECT Package FROM \"Packages.DB\".\"Packages.DB\" ORDER BY Package");
    // With a smaller table the first read would already fetch everything, and the checks on the
    // first rows and the later count would prove nothing.
    ASSERT_GT(expected.size(), db::sql::Query::FirstRows);  // more than the first rows read
    EXPECT_EQ(firstRows, db::gui::TableModel::PageRows);
    EXPECT_EQ(countAfter, QStringLiteral("of %1").arg(expected.size()));
    EXPECT_EQ(previewed, expected);
}

// ---- the query designer --------------------------------------------------------------------

TEST_F(ReportData, a_designed_join_previews_the_rows_that_sqlite3_finds_and_bad_typed_sql_changes_nothing) {
    // Pairs the designer's caption for a join type with the keyword that makes the same join in
    // the comparison query.
    struct Case {
        const char* joinType;
        const char* sqliteJoin;
    };
    const Case cases[] = {{"Inner", "JOIN"}, {"Left Outer", "LEFT JOIN"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.joinType);
        QString shownSql, refusal;
        QStringList previewed, typedSql, typedPreview;
        // Each join type gets a new report, so the designer starts without tables and the new data
        // view is the single one in the module.
        inNewReport([&](TppDesignerWindow& d) {
            TdaDataManager* page = dataPage(d);
            ASSERT_NE(page, nullptr);
            expectNewItems("Query Designer");
            Answers.ExpectModal<TdaQueryDesignerForm>([&](TdaQueryDesignerForm& f) {
                // Shows the named sheet and returns its upper and lower list. The sheets use the
                // same two object names, so the search starts at the sheet and not at the form.
                auto lists = [&f](const char* aSheet) {
                    QWidget* s = FindControl<QWidget>(f.PageControl(), QString::fromLatin1(aSheet));
                    f.PageControl()->setCurrentWidget(s);
                    return std::pair{FindControl<TppListView>(s, "FTopList"), FindControl<TppListView>(s, "FBottomList")};
                };
                // Tables: the tree and the Package View, joined on the branch.
                auto [tables, selectedTables] = lists("tshTables");
                // The first table has nothing to be joined to, so no join dialog is expected for
                // it. The second one opens the dialog, which is queued before its double click.
                DoubleClick(tables, Row(tables, "Tree"));
                Answers.ExpectModal<TdaJoinTableDialog>([&](TdaJoinTableDialog& j) {
                    TppListView* joins = j.JoinsList();
                    // Fields of the same name are joined; only the branch is meant.
                    for (QTreeWidgetItem* item : joins->Items())
                        if (item->text(0) != "Package.Branch ID") {
                            SelectOnly(joins, item);
                            Click(&j, "btnRemove");
                        }
                    EXPECT_EQ(Column(joins), QStringList({"Package.Branch ID"}));
                    Choose(FindControl<QComboBox>(&j, "cbxJoinTypes"), QLatin1String(c.joinType));
                    Click(&j, "btnOK");
                });
                DoubleClick(tables, Row(tables, "Package"));
                EXPECT_EQ(Column(selectedTables), QStringList({"Tree", "Package"}));
                // Fields: the branch and the priority, distinct.
                auto [fields, selectedFields] = lists("tshFields");
                DoubleClick(fields, Row(fields, "Branch Title"));
                DoubleClick(fields, Row(fields, "Priority"));
                // Calcs: the sum of the installed size and a count.
                auto [calcFields, calcs] = lists("tshCalcs");
                DoubleClick(calcFields, Row(calcFields, "Installed size (KiB)"));
                // The function box acts on the selected calculation, so the new row is selected
                // before a function is chosen: row 0 gets Sum and row 1 gets Count.
                SelectOnly(calcs, calcs->Item(0));
                // The box is not inside the list but beside it on the page, so the search starts
                // two parents above the list.
                Choose(FindControl<QComboBox>(calcs->parentWidget()->parentWidget(), "cbxFunction"), "Sum");
                DoubleClick(calcFields, Row(calcFields, "Package"));
                SelectOnly(calcs, calcs->Item(1));
                Choose(FindControl<QComboBox>(calcs->parentWidget()->parentWidget(), "cbxFunction"), "Count");
                // Search: NOT (the branch ID under 1100 OR over 1400), on the tree's field, so
                // that branches without packages stay in the outer join.
                auto [criteriaFields, criteria] = lists("tshSearch");
                QWidget* search = FindControl<QWidget>(f.PageControl(), "tshSearch");
                for (auto [op, value] : {std::pair{"<", "1100"}, std::pair{">", "1400"}}) {
                    DoubleClick(criteriaFields, Row(criteriaFields, "Branch ID"));
                    // A new criterion is added at the end. On the first turn that is row 0, on the
                    // second row 1, and the operator and value go to the selected row.
                    SelectOnly(criteria, criteria->Item(criteria->ItemCount() - 1));
                    Choose(FindControl<QComboBox>(search, "cbxOperator"), QLatin1String(op));
                    testsupport::Type(search, "edtValue", QLatin1String(value));
                }
                // Builds the condition step by step from the two criteria A and B. OR goes in
                // before row 1, giving A, OR, B. Rows 0 to 2 are then put in parentheses, giving
                // begin, A, OR, B, end. Last, NOT goes in before row 0. The order matters because
                // each insertion moves the rows after it. Branch IDs from 1100 to 1400 remain,
                // both ends included.
                SelectOnly(criteria, criteria->Item(1));
                FindControl<QAction>(search, "mniInsertOR")->trigger();
                criteria->clearSelection();
                for (int i : {0, 1, 2}) criteria->Item(i)->setSelected(true);
                FindControl<QAction>(search, "mniAddParentheses")->trigger();
                SelectOnly(criteria, criteria->Item(0));
                FindControl<QAction>(search, "mniInsertNOT")->trigger();
                EXPECT_EQ(Column(criteria), QStringList({"NOT", "begin", "Tree.Branch ID", "OR", "Tree.Branch ID", "end"}));
                // Sort: by the branch.
                auto [sortFields, sorts] = lists("tshSort");
                DoubleClick(sortFields, Row(sortFields, "Branch Title"));
                // SQL: the text the preview runs.
                QWidget* sql = FindControl<QWidget>(f.PageControl(), "tshSQL");
                f.PageControl()->setCurrentWidget(sql);
                shownSql = FindControl<QPlainTextEdit>(sql, "memSQL")->toPlainText();
                grab(&f, QStringLiteral("dossara_query_designer_sql"));
                Click(&f, "btnOK");
            });
            fileNew(page);
            ASSERT_EQ(page->DataModule()->DataViewCount(), 1);
            TdaDataView* view = page->DataModule()->DataViews(0);
            TdaDataViewToolWin* window = page->ToolWindowOf(view);
            ASSERT_NE(window, nullptr);
            // Opens the data view's preview through its tool window and returns the rows shown.
            // The click returns after the dialog has closed, so the rows are filled by then;
            // without a dataset the list stays empty and the check inside fails.
            auto preview = [&] {
                QStringList rows;
                Answers.ExpectModal<TdaPreviewDataDialog>([&](TdaPreviewDataDialog& p) {
                    ASSERT_NE(p.DataSet(), nullptr);
                    rows = Rows(*p.DataSet());
                    Click(&p, "btnOK");
                });
                Click(window, "btnAction8");
                return rows;
            };
            previewed = preview();

            // The SQL edited by hand: a HAVING clause.
            Answers.ExpectModal<TdaQueryDesignerForm>([&](TdaQueryDesignerForm& f) {
                QWidget* sql = FindControl<QWidget>(f.PageControl(), "tshSQL");
                f.PageControl()->setCurrentWidget(sql);
                // Switching to hand editing asks for confirmation first, so the answer is queued
                // before the action is triggered.
                Answers.ExpectMessage("^Are you sure you want to edit the SQL", ui::Button::Yes);
                FindControl<QAction>(sql, "mniEditSQL")->trigger();
                auto* memo = FindControl<QPlainTextEdit>(sql, "memSQL");
                QString text = memo->toPlainText();
                // Takes the count as the designer wrote it, up to the first closing parenthesis,
                // so the clause repeats the exact expression and does not rely on a column alias.
                const QString count = QRegularExpression("COUNT\\([^)]*\\)").match(text).captured(0);
                ASSERT_FALSE(count.isEmpty()) << text.toStdString();
                // HAVING has to stand after GROUP BY and before ORDER BY, so it is put in where
                // ORDER BY begins. The replacement changes the text in place and hands it to the
                // memo.
                memo->setPlainText(text.replace("ORDER BY", "HAVING " + count + " > 1\nORDER BY"));
                Click(&f, "btnOK");
            });
            Click(window, "btnAction7");
            typedSql = qobject_cast<TdaQueryDataView*>(view)->SQL()->SQLText();
            typedPreview = preview();

            // A statement that does not run: the error is told and the view keeps its query.
            Answers.ExpectModal<TdaQueryDesignerForm>([&](TdaQueryDesignerForm& f) {
                auto* memo = FindControl<QPlainTextEdit>(&f, "memSQL");
                // The query is already edited by hand, so the memo takes new text at once and no
                // confirmation is queued this time.
                memo->setPlainText("SELECT Tree.NodeName, Tree.NoSuchField FROM \"Hierarchy.db\" Tree");
                // The pattern accepts any text that is not empty. What the message says is checked
                // afterwards, where it has to name the missing field.
                Answers.ExpectMessage(".", ui::Button::Ok);
                Click(&f, "btnOK");
                // OK is refused and the designer stays open, so it takes a separate Cancel to
                // leave it.
                EXPECT_TRUE(f.isVisible());
                Click(&f, "btnCancel");
            });
            // Earlier steps have already left messages in the list. Counting them first shows that
            // exactly one was added, and that it is the last.
            const size_t told = Answers.Messages().size();
            Click(window, "btnAction7");
            ASSERT_EQ(Answers.Messages().size(), told + 1);
            refusal = Answers.Messages().back().text;
            EXPECT_EQ(qobject_cast<TdaQueryDataView*>(view)->SQL()->SQLText(), typedSql);
            // Running the preview again shows that the kept query still works, which the
            // comparison of the text alone would not.
            EXPECT_EQ(preview(), typedPreview);
        });
        EXPECT_TRUE(refusal.contains("NoSuchField")) << refusal.toStdString();
        EXPECT_TRUE(shownSql.contains("GROUP BY")) << shownSql.toStdString();
        // COUNT(*) counts joined rows, so in the left join a branch without packages gets 1 and
        // not 0. The inner join leaves such a branch out altogether.
        const QStringList expected = Sqlite(
            sample, {"Hierarchy.DB", "Packages.DB"},
            QStringLiteral("SELECT t.NodeName, p.Priority, SUM(p.InstalledSizeKiB), COUNT(*) "
                           "FROM \"Hierarchy.DB\".\"Hierarchy.DB\" t %1 \"Packages.DB\".\"Packages.DB\" p "
                           "ON p.NodeID = t.NodeID "
                           "WHERE NOT (t.NodeID < 1100 OR t.NodeID > 1400) "
                           "GROUP BY t.NodeName, p.Priority ORDER BY t.NodeName")
                .arg(QLatin1String(c.sqliteJoin)));
        EXPECT_GT(expected.size(), 1);
        EXPECT_EQ(previewed, expected) << shownSql.toStdString();
        QStringList counted;
        // Applies the HAVING clause to the expected rows by hand. Section 3 is the fourth column,
        // the count: "Games|optional|5210|3" stays, and a row ending in "|1" goes, which includes
        // branches without packages.
        for (const QString& row : expected)
            if (row.section(u'|', 3).toInt() > 1) counted << row;
        EXPECT_EQ(typedPreview, counted) << typedSql.join(u'\n').toStdString();
    }
}

// ---- the code toolbox ----------------------------------------------------------------------

// The explorer's own pipelines beside the report (folders, items, fields, tables) are hidden:
// the Calc page's code toolbox does not list them and a handler cannot name them.
TEST_F(ReportData, the_code_toolbox_and_handlers_see_no_hidden_pipeline) {
    inNewReport([&](TppDesignerWindow& d) {
        // The pipelines belong to the same owner as the report and lie directly under it, so they
        // are looked for among the owner's direct children.
        QObject* owner = d.MainReport()->Owner();
        ASSERT_NE(owner, nullptr);
        QStringList hidden;
        for (TppDataPipeline* p : owner->findChildren<TppDataPipeline*>(Qt::FindDirectChildrenOnly))
            if (!p->Visible()) hidden << p->UserName();
        // Two known names have to be found first. With an empty list the loop over the hidden
        // names further down would pass without checking anything.
        EXPECT_TRUE(hidden.contains(QStringLiteral("plFolder"))) << hidden.join(u',').toStdString();
        EXPECT_TRUE(hidden.contains(QStringLiteral("Field"))) << hidden.join(u',').toStdString();

        ASSERT_TRUE(d.SelectPage(QStringLiteral("Calc")));
        auto* toolbox = d.findChild<TraToolBox*>();
        ASSERT_NE(toolbox, nullptr);
        toolbox->Explorer()->SetTab(0);
        QApplication::processEvents();
        QStringList listed;
        QTreeWidget* tree = toolbox->Explorer()->Tree();
        // The iterator visits nodes at all depths, so a hidden pipeline nested under another node
        // would be found too.
        for (QTreeWidgetItemIterator it(tree); *it; ++it) listed << (*it)->text(0);
        for (const QString& name : hidden) EXPECT_FALSE(listed.contains(name)) << name.toStdString();
        grab(&d, QStringLiteral("dossara_calc_toolbox_no_hidden_pipelines"));

        // A handler naming a hidden pipeline does not compile.
        TraCodeModule* module = GetCodeModule(d.MainReport());
        ASSERT_NE(module, nullptr);
        TraEventHandler* h = module->CreateEventHandler(d.MainReport(), QStringLiteral("OnStartPage"));
        ASSERT_NE(h, nullptr);
        // The heading is the procedure's declaration, and the text added to it supplies the
        // variables and the body. The body's one statement reads from a hidden pipeline.
        h->SetSource(h->GetHeading() + QStringLiteral("var S: String;\r\nbegin\r\n  S := plFolder.FieldValues['Name'];\r\nend;"));
        // An exception from the compiler is not itself the result. Whether it throws or only marks
        // the handler, the check on Compiled() below decides.
        try {
            module->CompileAll(true);
        } catch (const std::exception&) {
        }
        EXPECT_FALSE(h->Compiled());
        module->FreeProgram(h);
        ASSERT_TRUE(d.SelectPage(QStringLiteral("Design")));
    });
}

// ---- the data tree -------------------------------------------------------------------------

TEST_F(ReportData, the_data_tree_lists_every_views_fields_and_dropped_fields_print_the_query) {
    QStringList printed;
    inNewReport([&](TppDesignerWindow& d) {
        TdaDataManager* page = dataPage(d);
        ASSERT_NE(page, nullptr);
        // Two views through the query wizard; neither previewed before the tree shows them.
        const QueryView views[] = {
            {"Package", {"Package.Package", "Package.Priority"}, "Package.Package", "Packages by name"},
            {"Archive section", {}, nullptr, "Sections"},
        };
        for (const QueryView& w : views) makeQueryView(page, w);
        ASSERT_TRUE(d.SelectPage(QStringLiteral("Design")));

        // The data tree: every view's pipeline with its fields.
        TppDataTreeWindow* tree = d.DataTreeWindow();
        ASSERT_NE(tree, nullptr);
        tree->SetVisible(true);
        tree->Refresh();
        QApplication::processEvents();
        // Maps a pipeline's name to the fields listed for it. A name that was never listed gives
        // an empty list when asked for, so the checks below fail with a message and need no
        // separate lookup.
        QHash<QString, QStringList> listed;
        TppDataPipeline* packages = nullptr;
        TppReportTreeView* pipelines = tree->Explorer()->TreeView();
        for (QTreeWidgetItem* node : pipelines->AllNodes()) {
            // Selecting the node is what fills the field list beside the tree. The events are
            // processed before the selected object and the list are read.
            pipelines->setCurrentItem(node);
            QApplication::processEvents();
            auto* pipeline = qobject_cast<TppDataPipeline*>(pipelines->GetSelectedObject());
            // Nodes that do not stand for a data pipeline are passed over.
            if (!pipeline) continue;
            listed.insert(pipeline->UserName(), Column(tree->Explorer()->ListView()));
            if (pipeline->UserName() == "plPackages_by_name") packages = pipeline;
        }
        EXPECT_EQ(listed.value("plPackages_by_name"), QStringList({"Package", "Priority"}));
        for (const char* field : {"Branch ID", "Notes", "Section", "Archive area"})
            EXPECT_TRUE(listed.value("plSections").contains(QLatin1String(field)))
                << listed.value("plSections").join(", ").toStdString();
        ASSERT_NE(packages, nullptr);

        // Report > Data: the packages' pipeline.
        Answers.ExpectModal<TppDataDialog>([](TppDataDialog& dd) {
            const auto found = dd.lbxMasterData->findItems("plPackages_by_name", Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1);
            dd.lbxMasterData->setCurrentItem(found.first());
            Click(&dd, "btnOK");
        });
        d.MenuItem("mniReportData")->trigger();
        // Compares the object itself, so another pipeline of the same name would not pass.
        ASSERT_EQ(d.MainReport()->DataPipeline(), packages);

        // Both fields dragged onto the detail band, side by side without labels.
        tree->Explorer()->TreeView()->SelectObject(packages);
        tree->LayoutType = 1;
        tree->CreateLabels = false;
        for (QTreeWidgetItem* i : tree->Explorer()->ListView()->Items()) i->setSelected(true);
        TppBand* detail = d.MainReport()->GetDetailBand();
        ASSERT_NE(detail, nullptr);
        // The drop point lies 2 pixels below the top of the detail band, so the fields land in
        // that band and print once for each record.
        d.DataTreeDrop(QPoint(10, d.BandTop(detail) + 2));
        // The drop leaves the new components selected, one for each of the two fields.
        EXPECT_EQ(d.Selection().size(), 2);
        for (TppComponent* c : d.Selection()) EXPECT_EQ(c->DataPipeline(), packages) << c->Name().toStdString();
        grab(&d, QStringLiteral("dossara_designer_dropped_fields"));

        // Report > Groups offers the pipeline's fields.
        Answers.ExpectModal<TppGroupDialog>([](TppGroupDialog& g) {
            QStringList offered;
            for (int i = 0; i < g.cbxBreakDescriptions->count(); ++i) offered << g.cbxBreakDescriptions->itemText(i);
            EXPECT_TRUE(offered.contains("plPackages_by_name.Priority")) << offered.join(", ").toStdString();
            Click(&g, "btnCancel");
        });
        d.MenuItem("mniReportGroups")->trigger();

        // The Calc page's code toolbox lists the pipeline's fields and drags a field as code.
        ASSERT_TRUE(d.SelectPage(QStringLiteral("Calc")));
        auto* toolbox = d.findChild<TraToolBox*>();
        ASSERT_NE(toolbox, nullptr);
        toolbox->Explorer()->SetTab(0);
        // By default findItems looks at the top level alone; the recursive flag also finds the
        // pipeline when its node is nested.
        const QList<QTreeWidgetItem*> nodes =
            toolbox->Explorer()->Tree()->findItems("plPackages_by_name", Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(nodes.size(), 1);
        toolbox->Explorer()->Tree()->setCurrentItem(nodes.first());
        QApplication::processEvents();
        QStringList fieldsListed;
        for (int i = 0; i < toolbox->Explorer()->List()->topLevelItemCount(); ++i)
            fieldsListed << toolbox->Explorer()->List()->topLevelItem(i)->text(0);
        EXPECT_EQ(fieldsListed, QStringList({"Package", "Priority"}));
        // The comparison above does not stop the test when it fails, so the second row is checked
        // for before it is used.
        if (toolbox->Explorer()->List()->topLevelItemCount() > 1) {
            EXPECT_EQ(toolbox->Explorer()->DragText(toolbox->Explorer()->List()->topLevelItem(1)),
                      "plPackages_by_name['Priority']");
        }
        grab(&d, QStringLiteral("dossara_calc_toolbox_fields"));
        ASSERT_TRUE(d.SelectPage(QStringLiteral("Design")));

        // Printed: a line per package, as sqlite3 sorts them.
        d.MainReport()->OnPageReceived = [&](TppPage& pg) {
            // The dump has one line for each thing drawn, and the printed text stands between the
            // first and the last quotation mark. With the marks at positions 10 and 15, mid(11, 4)
            // takes the four characters between them. Using the last mark keeps any quotation
            // marks inside the text.
            for (const QString& line : report::DumpPage(pg).split(u'\n')) {
                const qsizetype q = line.indexOf(u'"');
                if (line.trimmed().startsWith(QLatin1String("Text")) && q >= 0)
                    printed << line.mid(q + 1, line.lastIndexOf(u'"') - q - 1);
            }
        };
        // As a print job runs it: the job's start opens the views' queries.
        TppPageRequest request;
        // Asks for the whole report, since the comparison below needs every package and not a
        // single page.
        request.SetPageSetting(TppPageSettingType::psAll);
        d.MainReport()->SignalPrintStart();
        d.MainReport()->RequestPages(&request);
        d.MainReport()->SignalPrintEnd();
        // The handler writes into a local list, so it is taken off before the designer does
        // anything else with the report.
        d.MainReport()->OnPageReceived = nullptr;
    });
    QStringList expected;
    // A row such as "bash|required" becomes two entries, because the page prints the two fields as
    // separate texts, the package first.
    for (const QString& row : Sqlite(sample, {"Packages.DB"},
                                     "SELECT Package, Priority FROM \"Packages.DB\".\"Packages.DB\" ORDER BY Package"))
        expected << row.section(u'|', 0, 0) << row.section(u'|', 1);
    EXPECT_GT(expected.size(), 10);
    // The size and the first twenty entries are compared first, which makes a failure easier to
    // read than the full lists alone.
    EXPECT_EQ(printed.size(), expected.size());
    EXPECT_EQ(printed.mid(0, 20), expected.mid(0, 20));
    EXPECT_EQ(printed, expected);
}

// ---- database servers ----------------------------------------------------------------------

// A sub-report whose child report reads a data view of its own (Report > Data on the child's
// tab): the Data Tree lists that view's fields, and a data text placed in the child is bound
// to one of them through the Edit toolbar's pipeline and field boxes.
TEST_F(ReportData, a_child_report_on_its_own_data_view_lists_and_binds_its_fields) {
    inNewReport([&](TppDesignerWindow& d) {
        TdaDataManager* page = dataPage(d);
        ASSERT_NE(page, nullptr);
        // The description "Tree" gives the view's pipeline the name plTree, which the steps below
        // look for.
        makeQueryView(page, {"Tree", {}, nullptr, "Tree"});
        ASSERT_TRUE(d.SelectPage(QStringLiteral("Design")));
        TppBand* detail = d.MainReport()->GetDetailBand();
        // Placing works in two steps, as with the mouse: the palette's class is chosen first, then
        // a point in the band is given.
        d.SetPaletteComponentClass(QStringLiteral("TppSubReport"));
        d.PlaceComponent(20, d.BandTop(detail) + 4);
        ASSERT_EQ(detail->ObjectCount(), 1);
        auto* sub = qobject_cast<TppSubReport*>(detail->Objects(0));
        ASSERT_NE(sub, nullptr);
        auto* child = qobject_cast<TppBandedReport*>(sub->Report());
        ASSERT_NE(child, nullptr);
        auto* tabs = FindControl<QTabBar>(&d, "tbsReport");
        // Tab 0 is the main report and tab 1 the child. From here on GetReport() is the child, and
        // the Report menu acts on it, while MainReport() stays the same.
        tabs->setCurrentIndex(1);
        ASSERT_EQ(d.GetReport(), child);

        // Report > Data on the child's tab: the view's pipeline.
        Answers.ExpectModal<TppDataDialog>([](TppDataDialog& dd) {
            const auto found = dd.lbxMasterData->findItems("plTree", Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1);
            dd.lbxMasterData->setCurrentItem(found.first());
            Click(&dd, "btnOK");
        });
        // The menu is not really opened, so the signal that lets the designer update its items is
        // sent by hand before the item is triggered.
        Q_EMIT d.Menu("mniReport")->aboutToShow();
        d.MenuItem("mniReportData")->trigger();
        TppDataPipeline* tree = child->DataPipeline();
        ASSERT_NE(tree, nullptr);
        ASSERT_EQ(tree->UserName(), "plTree");

        // The Data Tree of the child: the view's pipeline over its fields.
        TppDataTreeWindow* window = d.DataTreeWindow();
        ASSERT_NE(window, nullptr);
        window->SetVisible(true);
        window->Refresh();
        QApplication::processEvents();
        window->Explorer()->TreeView()->SelectObject(tree);
        QApplication::processEvents();
        const QStringList listed = Column(window->Explorer()->ListView());
        for (const char* field : {"Branch Title", "Branch ID", "Parent Branch ID", "View Type", "Last Change Date/Time"})
            EXPECT_TRUE(listed.contains(QLatin1String(field))) << listed.join(", ").toStdString();

        // A data text in the child's detail band, bound through the Edit toolbar.
        TppBand* childDetail = child->GetDetailBand();
        ASSERT_NE(childDetail, nullptr);
        d.SetPaletteComponentClass(QStringLiteral("TppDBText"));
        d.PlaceComponent(20, d.BandTop(childDetail) + 2);
        ASSERT_EQ(childDetail->ObjectCount(), 1);
        TppComponent* text = childDetail->Objects(0);
        // The toolbar's boxes work on the selected component, so the new data text has to be the
        // whole selection.
        ASSERT_EQ(d.Selection(), QList<TppComponent*>{text});
        auto* pipelineBox = FindControl<QComboBox>(&d, "PipelineBox");
        auto* fieldBox = FindControl<QComboBox>(&d, "ValueBox");
        ASSERT_TRUE(pipelineBox->isVisible());
        ASSERT_GE(pipelineBox->findText("plTree"), 0);
        pipelineBox->setCurrentIndex(pipelineBox->findText("plTree"));
        // Changing the index from code does not count as the user's choice, so the signal the
        // toolbar waits for is emitted separately. The pipeline comes before the field, since the
        // field box offers that pipeline's fields.
        Q_EMIT pipelineBox->textActivated("plTree");
        EXPECT_EQ(text->DataPipeline(), tree);
        ASSERT_TRUE(fieldBox->isVisible());
        ASSERT_GE(fieldBox->findText("Branch Title"), 0);
        fieldBox->setCurrentIndex(fieldBox->findText("Branch Title"));
        Q_EMIT fieldBox->textActivated("Branch Title");
        // The box shows the display name "Branch Title", but the component stores the column's own
        // name, NodeName, which is also the name the join query above uses.
        EXPECT_EQ(text->DataField(), "NodeName");
        grab(&d, QStringLiteral("dossara_child_report_data_tree"));
    });
}

// File > Load From File with a template that cannot be read whole: Cancel on "Error Reading
// Template" leaves the designed report as it was and nothing more is said; a file that is no
// template at all is told in its own words.
TEST_F(ReportData, load_from_file_cancelled_at_a_reading_error_leaves_the_report_as_it_was) {
    QTemporaryDir files;
    inNewReport([&](TppDesignerWindow& d) {
        TppReport* r = d.MainReport();
        TppBand* detail = r->GetDetailBand();
        d.SetPaletteComponentClass(QStringLiteral("TppLabel"));
        d.PlaceComponent(20, d.BandTop(detail) + 4);
        ASSERT_EQ(detail->ObjectCount(), 1);
        // Writes the whole report as text, so two states can be compared as strings. It leaves the
        // template's format set to text, which is why the same function is used before and after.
        const auto textForm = [r] {
            r->Template()->SetFormat(TppFormatType::ftASCII);
            return QString::fromUtf8(r->Template()->SaveToBytes());
        };
        const QString before = textForm();
        const QString caption = d.windowTitle();
        // The same report with a property no label has.
        QString damaged = before;
        const qsizetype label = damaged.indexOf(QLatin1String(": TppLabel"));
        ASSERT_GT(label, 0);
        // Goes in on the line after the label's heading, which makes it the first property of that
        // label. The rest of the template is unchanged, so this is the one error to be reported.
        damaged.insert(damaged.indexOf(u'\n', label) + 1, QStringLiteral("      Colour = 255\n"));
        const QString damagedFile = files.filePath(QStringLiteral("damaged.rtm"));
        const QString notAReport = files.filePath(QStringLiteral("notes.rtm"));
        for (const auto& [file, bytes] : {std::pair{damagedFile, damaged.toUtf8()}, std::pair{notAReport, QByteArray("notes")}}) {
            // The file is closed at the end of each turn, so its bytes are on disk before the
            // designer reads it.
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }

        Q_EMIT d.Menu("mniFile")->aboutToShow();
        ASSERT_TRUE(d.MenuItem("mniFileLoadFromFile")->isVisible());
        // Placing the label marked the report as changed. Clearing the mark keeps a question about
        // saving from coming before the file dialog, where nothing is queued to answer it.
        r->SetModified(false);
        Answers.ExpectFileToOpen(damagedFile);
        Answers.ExpectModal<TppTemplateErrorDialog>([](TppTemplateErrorDialog& e) {
            EXPECT_EQ(e.windowTitle(), "Error Reading Template");
            EXPECT_TRUE(e.GetMessage().contains(QLatin1String("Colour"))) << e.GetMessage().toStdString();
            EXPECT_TRUE(e.GetMessage().endsWith(QLatin1String("\r\nIgnore the error and continue?")));
            Click(&e, "btnCancel");
        });
        d.MenuItem("mniFileLoadFromFile")->trigger();
        EXPECT_EQ(Answers.Pending(), 0);
        EXPECT_EQ(textForm(), before);
        EXPECT_EQ(d.windowTitle(), caption);
        // A cancelled load must not tie the report to the file it came from: it is still set to be
        // saved to the database.
        EXPECT_EQ(r->Template()->SaveTo(), TppSaveToType::stDatabase);
        ASSERT_EQ(detail->ObjectCount(), 1);
        // The label must still have its control on the design surface. The text comparison would
        // not notice if that had been lost.
        EXPECT_NE(detail->Objects(0)->DesignControl(), nullptr);

        r->SetModified(false);
        Answers.ExpectFileToOpen(notAReport);
        // The second file is refused with a plain message, and no template error dialog is queued
        // for it.
        Answers.ExpectMessage(QStringLiteral("Invalid Template Format"), ui::Button::Ok);
        d.MenuItem("mniFileLoadFromFile")->trigger();
        EXPECT_EQ(Answers.Pending(), 0);
        EXPECT_EQ(textForm(), before);
        grab(&d, QStringLiteral("dossara_load_from_file_cancelled"));
    });
}

// File > Load From File with a template whose picture is a PNG image cut short and whose label
// names its colour: "Error Reading Template" names the picture's component and property (the
// picture reader writes nothing of its own); Ignore loads the rest, the picture empty, its
// data kept and written back as it was read; the colour by name reads without a question.
TEST_F(ReportData, load_from_file_names_a_picture_that_cannot_be_read_and_keeps_its_data) {
    QTemporaryDir files;
    inNewReport([&](TppDesignerWindow& d) {
        TppReport* r = d.MainReport();
        TppBand* detail = r->GetDetailBand();
        const auto textForm = [r] {
            r->Template()->SetFormat(TppFormatType::ftASCII);
            return QString::fromUtf8(r->Template()->SaveToBytes());
        };
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(QColor(0x20, 0x80, 0x80));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // Half of the bytes are kept. The signature and header at the start survive, so the data
        // still counts as a PNG image but cannot be decoded whole.
        png.truncate(png.size() / 2);
        // The picture's data starts with the class name, preceded by its length in one byte;
        // "TPngImage" has 9 characters. Then come four bytes with the size of the image, lowest
        // byte first, and the image itself. A size of 200 would be written C8 00 00 00. The size
        // is that of the shortened image, so the data around it is consistent and the image is the
        // one damaged part.
        QByteArray data = QByteArray(1, char(9)) + "TPngImage";
        char length[4];
        qToLittleEndian<quint32>(quint32(png.size()), length);
        data += QByteArray(length, 4) + png;
        const QString hex = QString::fromLatin1(data.toHex().toUpper());
        QString text = textForm();
        const qsizetype band = text.indexOf(QLatin1String(": TppDetailBand"));
        ASSERT_GT(band, 0);
        // Finds the end of the detail band by its indentation. Objects inside the band end with
        // four spaces before the word, which this pattern does not match, so the first hit closes
        // the band itself.
        const qsizetype end = text.indexOf(QLatin1String("\n  end"), band);
        ASSERT_GT(end, 0);
        // Inserted after the line break, just ahead of the band's own end, so both objects become
        // children of the band. The label starts at 20000 and the picture is 10000 wide, so they
        // do not overlap.
        text.insert(end + 1, QStringLiteral("    object ppLogo: TppImage\n      UserName = 'Logo'\n      Picture.Data = {%1}\n"
                                            "      mmHeight = 8000\n      mmWidth = 10000\n    end\n"
                                            "    object ppMarked: TppLabel\n      Caption = 'Marked'\n      Color = clYellow\n"
                                            "      Transparent = False\n      Font.Color = clRed\n      mmLeft = 20000\n"
                                            "      mmHeight = 5000\n      mmWidth = 30000\n    end\n")
                                 .arg(hex));
        const QString file = files.filePath(QStringLiteral("logo.rtm"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        // Closed here because the file object lives on to the end of the steps, and the text has
        // to be on disk before it is loaded.
        f.close();

        Q_EMIT d.Menu("mniFile")->aboutToShow();
        r->SetModified(false);
        Answers.ExpectFileToOpen(file);
        Answers.ExpectModal<TppTemplateErrorDialog>([&](TppTemplateErrorDialog& e) {
            EXPECT_TRUE(e.GetMessage().startsWith(QLatin1String("Error reading ppLogo.Picture.Data: The PNG image is damaged")))
                << e.GetMessage().toStdString();
            grab(&e, QStringLiteral("dossara_template_error_picture"));
            Click(&e, "btnIgnore");
        });
        d.MenuItem("mniFileLoadFromFile")->trigger();
        EXPECT_EQ(Answers.Pending(), 0);
        // The load rebuilds the report's content, so the band is fetched again; the pointer taken
        // before may no longer be valid.
        detail = r->GetDetailBand();
        ASSERT_NE(detail, nullptr);
        ASSERT_EQ(detail->ObjectCount(), 2);
        auto* logo = qobject_cast<TppImage*>(detail->Objects(0));
        auto* marked = qobject_cast<TppLabel*>(detail->Objects(1));
        ASSERT_NE(logo, nullptr);
        ASSERT_NE(marked, nullptr);
        EXPECT_TRUE(logo->Picture().Image().isNull());
        EXPECT_EQ(marked->Color(), paint::clYellow);
        EXPECT_EQ(marked->Font()->Color(), paint::clRed);
        QString saved = textForm();
        // The writer may break the long run of digits over several lines, so blanks and line ends
        // are taken out before the search. This changes the copy itself.
        EXPECT_TRUE(saved.remove(u' ').remove(u'\r').remove(u'\n').contains(hex)) << saved.toStdString();
        // Asks for the text anew, because the copy above has lost the blanks that this search
        // needs.
        EXPECT_TRUE(textForm().contains(QLatin1String("Color = clYellow")));
        grab(&d, QStringLiteral("dossara_picture_kept_label_named_colour"));
    });
}

TEST_F(ReportData, a_server_alias_added_from_the_data_settings_is_offered_as_a_database_and_kept) {
    const QString alias = QStringLiteral("Archive on the office server");
    QStringList offered;
    inNewReport([&](TppDesignerWindow& d) {
        TdaDataManager* page = dataPage(d);
        ASSERT_NE(page, nullptr);
        // The settings dialog is queued first, and its handler queues the alias dialog that its
        // own button opens.
        Answers.ExpectModal<TdaDataSettingsDialog>([&](TdaDataSettingsDialog& s) {
            Answers.ExpectModal<dbgui::TServerAliasDialog>([&](dbgui::TServerAliasDialog& a) {
                Click(&a, "btnAdd");
                a.edtName->setText(alias);
                // Setting the text from code emits textChanged but not textEdited, so the signal
                // for the user's typing is sent by hand, here and for the fields below.
                emit a.edtName->textEdited(alias);
                Choose(a.cbxDriver, QStringLiteral("POSTGRESQL"));
                emit a.cbxDriver->activated(a.cbxDriver->currentIndex());
                a.edtHost->setText(QStringLiteral("records.example.org"));
                emit a.edtHost->textEdited(a.edtHost->text());
                a.edtDatabase->setText(QStringLiteral("archive"));
                emit a.edtDatabase->textEdited(a.edtDatabase->text());
                a.edtUser->setText(QStringLiteral("ann"));
                emit a.edtUser->textEdited(a.edtUser->text());
                grab(&a, QStringLiteral("dossara_server_aliases"));
                Click(&a, "btnOK");
            });
            Click(&s, "btnAliases");
            auto* databases = FindControl<QComboBox>(&s, "cbxDatabaseName");
            ASSERT_NE(databases, nullptr);
            // Read after the alias dialog has closed, so the list shows whether the new alias is
            // offered at once, without the settings being opened again.
            for (int i = 0; i < databases->count(); ++i) offered << databases->itemText(i);
            grab(&s, QStringLiteral("dossara_data_settings_with_alias"));
            // The settings themselves are cancelled. The alias was accepted by OK in its own
            // dialog, and the checks after the designer has closed show that it is kept all the
            // same.
            Click(&s, "btnCancel");
        });
        page->FileMenuClick();
        QAction* item = nullptr;
        for (QAction* a : page->FileMenu()->actions())
            if (a->objectName() == QLatin1String("mniDataSettings")) item = a;
        ASSERT_NE(item, nullptr);
        item->trigger();
    });
    EXPECT_TRUE(offered.contains(alias)) << offered.join(", ").toStdString();
    EXPECT_TRUE(offered.contains(QStringLiteral("Sample"))) << offered.join(", ").toStdString();

    // Kept for the next start, without a password; gone from the session afterwards.
    db::Session* session = db::Sessions::DefaultSession();
    // Has to be an ASSERT, because the next line reads through the result.
    ASSERT_TRUE(session->ServerAliasFor(alias));
    EXPECT_EQ(session->ServerAliasFor(alias)->Host, QStringLiteral("records.example.org"));
    QFile ini(QDir(settings::ConfigRoot()).filePath(QStringLiteral("Aliases.ini")));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly)) << ini.fileName().toStdString();
    const QString kept = QString::fromUtf8(ini.readAll());
    EXPECT_TRUE(kept.contains(alias)) << kept.toStdString();
    // Searched without regard to case, so not even a key of that name with an empty value may be
    // in the file.
    EXPECT_FALSE(kept.contains(QStringLiteral("Password"), Qt::CaseInsensitive)) << kept.toStdString();
    // The default session is shared by the whole test program, so an alias left in it would turn
    // up in the database lists of later tests.
    session->DeleteAlias(alias);
}

}  // namespace
}  // namespace coretest


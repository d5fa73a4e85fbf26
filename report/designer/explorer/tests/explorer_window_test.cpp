/*
 * Drives the explorer window and its dialogs from inside their modal loops and checks the outcome
 * on screen, in the ini file and in the tables. Each test queues a handler for the window with
 * DialogAnswerer and then calls Execute, which returns after the handler has closed the window.
 * Messages and dialogs that a command will raise are queued inside the handler just before that
 * command, because the command does not return until they are answered. Pending() being 0 at the
 * end shows that each queued answer was used.
 */
#include "report/designer/explorer/item_list.h"
#include "report/designer/explorer/open_save_dialog.h"
#include "report/designer/explorer/report_explorer_form.h"
#include "report/designer/explorer/tests/explorer_fixture.h"
#include "report/model/report_template.h"

#include "platform/format/date_time_format.h"

#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include "platform/settings/ini_file.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QSet>
#include <QTest>
#include <QTreeWidget>

namespace explorertest {
namespace {

using testsupport::DialogAnswerer;

// Fills the sample copy with two top folders, two subfolders and three reports in Sales before a
// test body starts. Old is added before Archive, and the reports are not saved in name order, so a
// sorted display can be told from the order of creation.
class ExplorerWindow : public ExplorerTest {
public:
    void SetUp() override {
        ExplorerTest::SetUp();
        Wire();
        explorer->SetItemAction(TppItemActionType::iaOpenToPreview);
        ASSERT_TRUE(explorer->Initialize());
        sales = explorer->AddFolder(0, QStringLiteral("Sales"));
        explorer->AddFolder(sales, QStringLiteral("Old"));
        explorer->AddFolder(sales, QStringLiteral("Archive"));
        stock = explorer->AddFolder(0, QStringLiteral("Stock"));
        saveReport(sales, QStringLiteral("Monthly"));
        saveReport(sales, QStringLiteral("Yearly"));
        saveReport(sales, QStringLiteral("Weekly"));
        // Sizes the Size column can tell apart.
        setSize("Monthly", 5200);
        // By size, descending, the reports run Weekly, Monthly, Yearly; by name they run Monthly,
        // Weekly, Yearly. The two orders differ, so a test can tell which column was sorted.
        setSize("Yearly", 1900);
        setSize("Weekly", 9100);
        tblItem->Refresh();
        // saveReport left Sales as the current folder. This takes it away, so that the window does
        // not open on Sales; the first test expects "0 items" at the start.
        explorer->SetCurrentFolderId(-1);
    }
    void setSize(const char* name, int size) {
        // The record must be found before Edit, or the size would go to whichever record is
        // current. The assertion leaves setSize at that point.
        ASSERT_TRUE(tblItem->Locate("Name", {QString::fromLatin1(name)}));
        tblItem->Edit();
        tblItem->FieldByName("Size")->SetAsInteger(size);
        tblItem->Post();
    }
    // Reads the rows from top to bottom, so the result reflects the sort order as well as the
    // contents.
    static QStringList names(TppItemList* list) {
        QStringList n;
        for (int i = 0; i < list->topLevelItemCount(); ++i) n << list->topLevelItem(i)->text(0);
        return n;
    }
    static QStringList children(QTreeWidgetItem* node) {
        QStringList n;
        for (int i = 0; i < node->childCount(); ++i) n << node->child(i)->text(0);
        return n;
    }
    int sales = 0, stock = 0;
};

// Runs the window twice. The first run changes the view, sorting, a column width and the
// selection; the ini file is then read directly, and the second run must start with the same
// state. The settings root is the fixture's temporary folder, so nothing from another run can take
// part.
TEST_F(ExplorerWindow, shows_the_tree_and_a_folder_sorted_and_keeps_the_view_for_the_next_run) {
    DialogAnswerer answers;
    answers.ExpectModal<TppReportExplorerForm>([&](TppReportExplorerForm& w) {
        QTreeWidget* tree = w.FolderTree();
        ASSERT_EQ(tree->topLevelItemCount(), 2);
        EXPECT_EQ(tree->topLevelItem(0)->text(0), "All Folders");
        EXPECT_EQ(tree->topLevelItem(1)->text(0), "Recycle Bin");
        EXPECT_EQ(children(w.AllFoldersNode()), (QStringList{"Sales", "Stock"}));
        EXPECT_FALSE(w.RecycleBinFull());
        EXPECT_EQ(w.StatusTexts().first(), "0 items");

        w.SelectFolder(sales);
        EXPECT_EQ(children(w.AllFoldersNode()->child(0)), (QStringList{"Archive", "Old"}));
        EXPECT_EQ(w.ContentsTitle(), " Contents of Sales");
        TppItemList* list = w.ItemList();
        // Subfolders come before reports, and each group is sorted by name on its own.
        EXPECT_EQ(names(list), (QStringList{"Archive", "Old", "Monthly", "Weekly", "Yearly"}));
        // Counts the three reports without the two subfolders. The sizes add up to 5200 + 1900 +
        // 9100 = 16200 bytes, shown as 16KB.
        EXPECT_EQ(w.StatusTexts(), (QStringList{"3 items", "16KB"}));
        testsupport::GrabToPng(&w, QStringLiteral("report_explorer_list"));

        // Details; Size twice: descending, folders still first; same sizes keep name order.
        w.ViewList(false);
        // ColumnClick counts columns from 1 while the header item counts from 0, so column 2 here
        // is text(1) below. The first click on a column sorts it ascending, the next one reverses
        // it.
        list->ColumnClick(2);
        list->ColumnClick(2);
        EXPECT_EQ(list->headerItem()->text(1), "Size (large > small)");
        EXPECT_EQ(names(list), (QStringList{"Archive", "Old", "Weekly", "Monthly", "Yearly"}));
        list->ColumnClick(1);
        EXPECT_EQ(list->headerItem()->text(0), "Name (a > z)");
        list->ColumnClick(1);
        // Sorting by name backwards turns the folders round too, Old before Archive, yet they stay
        // above the reports. Under the size sort they kept their name order, having no size to
        // compare.
        EXPECT_EQ(names(list), (QStringList{"Old", "Archive", "Yearly", "Weekly", "Monthly"}));
        list->ColumnClick(4);
        EXPECT_EQ(list->headerItem()->text(3), "Modified (older > newer)");
        // Modified was the sorted column, so Size starts ascending again and needs two clicks to
        // end descending. That is the state saved below as sort mode -2: the column number,
        // negative for descending.
        list->ColumnClick(2);
        list->ColumnClick(2);
        list->setColumnWidth(0, 210);
        // Makes the list the side that commands and status texts refer to, without depending on
        // real keyboard focus. The status bar then describes the selected report rather than the
        // whole folder.
        w.SetTreeFocused(false);
        // The lower-case name still finds Monthly, so the lookup ignores case.
        list->SelectItem(QStringLiteral("monthly"));
        EXPECT_EQ(w.StatusTexts(), (QStringList{"1 item(s) selected", "5KB"}));
        // The detail columns of an item and of a folder.
        QTreeWidgetItem* monthly = list->currentItem();
        EXPECT_EQ(monthly->text(1), "5KB");
        EXPECT_EQ(monthly->textAlignment(1), int(Qt::AlignRight | Qt::AlignVCenter));
        EXPECT_EQ(monthly->text(2), "Report");
        EXPECT_EQ(monthly->text(3),
                  format::FormatDateTime("ddddd t", monthly->data(0, TppItemList::ModifiedRole).toDouble()));
        // The check above compares two results of the same formatting, which would also agree if
        // both were empty; this one rules that out.
        EXPECT_FALSE(monthly->text(3).isEmpty());
        QTreeWidgetItem* archive = list->topLevelItem(names(list).indexOf("Archive"));
        // A folder shows neither a size nor a modified time, just its type.
        EXPECT_EQ((QStringList{archive->text(1), archive->text(2), archive->text(3)}), (QStringList{"", "Folder", ""}));
        // Open previews in the records manager's setting; Design is there, Print Preview not.
        EXPECT_TRUE(testsupport::FindControl<QAction>(&w, "mniFileDesign")->isVisible());
        EXPECT_FALSE(testsupport::FindControl<QAction>(&w, "mniFilePrintPreview")->isVisible());
        testsupport::GrabToPng(&w, QStringLiteral("report_explorer_details"));
        w.close();
    });
    EXPECT_TRUE(explorer->Execute());
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(explorer->Form(), nullptr);

    const settings::IniFile ini(TppReportExplorerForm::SettingsFileName());
    // The fallback passed is true, so false can only come from a value that was really written.
    EXPECT_FALSE(ini.ReadBool("Explorer Form State", "ViewList", true));
    EXPECT_EQ(ini.ReadInteger("Explorer Form State", "SortMode"), -2);
    EXPECT_EQ(ini.ReadInteger("Explorer Form State", "ListViewColumn1Width"), 210);
    EXPECT_EQ(ini.ReadInteger("Explorer Form State", "Selected Folder"), sales);
    // The name is saved in its stored spelling, not as "monthly", the text used to select it.
    EXPECT_EQ(ini.ReadString("Explorer Form State", "Selected Item"), "Monthly");

    // A new window over the same tables, so the saved folder id still points to Sales. Nothing is
    // selected by the test here; what the checks find was restored from the ini file.
    answers.ExpectModal<TppReportExplorerForm>([&](TppReportExplorerForm& w) {
        EXPECT_TRUE(w.PositionRestored());
        EXPECT_TRUE(w.ItemList()->Details());
        EXPECT_EQ(w.ItemList()->SortMode(), -2);
        EXPECT_EQ(w.ItemList()->columnWidth(0), 210);
        EXPECT_EQ(w.SelectedFolder(), sales);
        EXPECT_EQ(w.ItemList()->GetSelectedName(), "Monthly");
        w.close();
    });
    EXPECT_TRUE(explorer->Execute());
}

// The File menu as the keyboard reaches it: each item answers a letter of its own, Design
// among them, and Delete answers no letter another item begins with (D must not send the
// report to the Recycle Bin).
TEST_F(ExplorerWindow, each_file_menu_item_answers_a_letter_of_its_own_and_d_designs) {
    QStringList designed;
    // Replaces what Design starts with a recorder of the report's name, so no designer has to be
    // shown and answered. The recorder holds a reference to the local list designed, so the
    // previous runner must be put back before this test ends.
    const report::ExplorerDesignerRunner before =
        report::SetExplorerDesignerRunner([&](TppDesigner* d) { designed << d->Report()->Template()->DatabaseSettings()->Name(); });
    DialogAnswerer answers;
    answers.ExpectModal<TppReportExplorerForm>([&](TppReportExplorerForm& w) {
        w.SelectFolder(sales);
        w.SetTreeFocused(false);
        w.ItemList()->SelectItem(QStringLiteral("Monthly"));
        auto* file = testsupport::FindControl<QMenu>(&w, "mniFile");
        // QMenu sends this signal when it is about to open. Sending it by hand lets the menu bring
        // its items up to date before they are read.
        Q_EMIT file->aboutToShow();
        QStringList shown;
        QSet<QChar> letters;
        for (QAction* a : file->actions()) {
            // Hidden items are skipped because they cannot be reached by a letter. Print Preview
            // is one of them here, since SetUp made opening a report preview it.
            if (a->isSeparator() || !a->isVisible()) continue;
            shown << a->text();
            const qsizetype mark = a->text().indexOf(u'&');
            // Takes the character after the ampersand in lower case: "&Design" gives d, "D&elete"
            // gives e. Without an ampersand, or with nothing after it, the letter is null and the
            // next check fails.
            const QChar letter = mark >= 0 && mark + 1 < a->text().size() ? a->text().at(mark + 1).toLower() : QChar();
            EXPECT_FALSE(letter.isNull()) << a->text().toStdString();
            EXPECT_FALSE(letters.contains(letter)) << a->text().toStdString();
            letters.insert(letter);
        }
        EXPECT_EQ(shown, (QStringList{"&Open", "&New", "&Design", "&Print", "D&elete", "&Rename", "&Close"}));
        // The list's pop-up: Design answers D there too, Delete a letter of its own.
        auto* popup = testsupport::FindControl<QMenu>(&w, "ppmReports");
        EXPECT_EQ(testsupport::FindControl<QAction>(&w, "ppmReportsDesign")->text(), "&Design");
        EXPECT_EQ(testsupport::FindControl<QAction>(&w, "ppmReportsDelete")->text(), "D&elete");
        Q_UNUSED(popup);

        // D in the open menu designs the selected report; nothing is deleted.
        file->popup(w.mapToGlobal(QPoint(10, 10)));
        // popup returns at once, unlike exec, so the test waits until the menu is on screen before
        // sending it a key.
        ASSERT_TRUE(testsupport::WaitFor([&] { return file->isVisible(); }, 5000));
        testsupport::GrabToPng(file, QStringLiteral("report_explorer_file_menu"));
        QTest::keyClick(file, Qt::Key_D);
        EXPECT_TRUE(testsupport::WaitFor([&] { return !designed.isEmpty(); }, 5000));
        EXPECT_FALSE(file->isVisible());
        w.close();
    });
    EXPECT_TRUE(explorer->Execute());
    report::SetExplorerDesignerRunner(before);
    EXPECT_EQ(answers.Pending(), 0);
    // Exactly one entry: the key ran Design once, and for the selected report.
    EXPECT_EQ(designed, QStringList{"Monthly"});
    EXPECT_TRUE(explorer->ReportExists(QStringLiteral("Monthly"), sales));
}

// Tab or Shift+Tab while a folder's or a report's name is edited in place (F2) ends the edit as
// Enter does: the name is stored and the folder or report stays current. No other name is
// opened for editing, so the letters typed next rename nothing.
TEST_F(ExplorerWindow, tab_in_an_in_place_editor_stores_the_name_and_opens_no_other_editor) {
    struct Case {
        bool inTree;      ///< a folder of the tree; else a name in the list of Sales
        const char* name;
        Qt::Key key;
        const char* text;
    };
    // Covers both views with both keys. The cases share one window and one set of tables, so the
    // renames add up; each case therefore starts from a name that no earlier case has changed.
    static const Case cases[] = {
        {true, "Old", Qt::Key_Tab, "Older"},
        {true, "Archive", Qt::Key_Backtab, "Attic"},
        {false, "Weekly", Qt::Key_Tab, "Daily"},
        {false, "Monthly", Qt::Key_Backtab, "Quarterly"},
    };
    DialogAnswerer answers;
    answers.ExpectModal<TppReportExplorerForm>([&](TppReportExplorerForm& w) {
        w.show();
        w.activateWindow();
        QApplication::setActiveWindow(&w);
        // A widget gets keyboard focus only in an active window, so the waits for focus below
        // depend on this one.
        ASSERT_TRUE(testsupport::WaitFor([&] { return w.isActiveWindow(); }, 10000));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            // Brings each case back to the same start: a tree case leaves a subfolder current,
            // while the list cases need the contents of Sales.
            w.SelectFolder(sales);
            QTreeWidget* view = w.ItemList();
            if (c.inTree) {
                view = w.FolderTree();
                QTreeWidgetItem* salesNode = w.AllFoldersNode()->child(0);
                // A node under a collapsed parent is not displayed, so there would be no place to
                // open its editor.
                salesNode->setExpanded(true);
                for (int i = 0; i < salesNode->childCount(); ++i)
                    if (salesNode->child(i)->text(0) == c.name) view->setCurrentItem(salesNode->child(i));
            } else {
                w.ItemList()->SelectItem(QString::fromLatin1(c.name));
            }
            // If the name was not found, another item would still be current and would be renamed
            // instead.
            ASSERT_EQ(view->currentItem() ? view->currentItem()->text(0) : QString(), c.name);
            view->setFocus();
            ASSERT_TRUE(testsupport::WaitFor([&] { return view->hasFocus(); }, 10000));
            QStringList expected = c.inTree ? folders() : items();
            // The expected rows are the rows before the edit with one name exchanged. The
            // separators on both sides limit the match to a whole middle column, where both
            // queries put the name.
            expected.replaceInStrings(QStringLiteral("|%1|").arg(c.name), QStringLiteral("|%1|").arg(c.text));
            const testsupport::InPlaceEditEnd end = testsupport::EditInPlaceThenTab(view, c.text, "q", c.key);
            ASSERT_TRUE(end.opened);
            EXPECT_EQ(end.editorOpenAfter, QString());
            EXPECT_EQ(end.currentAfter, c.text);
            QStringList now = c.inTree ? folders() : items();
            // items() orders by name, so a rename can move its row. After Weekly becomes Daily,
            // the edited copy still runs Monthly, Daily, Yearly while the query gives Daily,
            // Monthly, Yearly; sorting both removes that difference.
            now.sort();
            expected.sort();
            EXPECT_EQ(now, expected);
        }
        w.close();
    });
    EXPECT_TRUE(explorer->Execute());
    EXPECT_EQ(answers.Pending(), 0);
}

// One continuous story in which each step depends on the one before: Weekly goes to the bin,
// Yearly moves to Stock, Stock is deleted, and the bin then holds both reports for emptying.
TEST_F(ExplorerWindow, deletes_to_the_bin_empties_it_and_moves_by_dropping) {
    DialogAnswerer answers;
    answers.ExpectModal<TppReportExplorerForm>([&](TppReportExplorerForm& w) {
        w.SelectFolder(sales);
        w.SetTreeFocused(false);
        TppItemList* list = w.ItemList();
        list->SelectItem("Weekly");
        answers.ExpectMessage("send 'Weekly' to the Recycle Bin", ui::Button::Yes);
        w.DeleteClick();
        // The record stays in the table and just changes its folder to -2, the recycle bin's id.
        EXPECT_EQ(Sql(folder, "tsItem.DB", "SELECT FolderId FROM \"tsItem.DB\" WHERE Name = 'Weekly'"), QStringList{"-2"});
        EXPECT_TRUE(w.RecycleBinFull());
        EXPECT_EQ(names(list), (QStringList{"Archive", "Old", "Monthly", "Yearly"}));

        // Dropped from the list on Stock.
        list->SelectItem("Yearly");
        // With true as second argument the list's selection is moved, so Yearly has to be selected
        // first. No message is queued, as the move asks nothing.
        w.DropOnFolder(stock, true);
        EXPECT_EQ(Sql(folder, "tsItem.DB", "SELECT FolderId FROM \"tsItem.DB\" WHERE Name = 'Yearly'"),
                  QStringList{QString::number(stock)});
        // A tree folder dropped on the bin takes its reports along.
        w.SelectFolder(stock);
        // Switches the commands to the tree, so DeleteClick takes the folder Stock and not a
        // report in the list. Its report Yearly lands in the bin beside Weekly.
        w.SetTreeFocused(true);
        answers.ExpectMessage("remove the folder 'Stock'", ui::Button::Yes);
        w.DeleteClick();
        EXPECT_EQ(children(w.AllFoldersNode()), QStringList{"Sales"});
        EXPECT_EQ(Sql(folder, "tsItem.DB", "SELECT Name FROM \"tsItem.DB\" WHERE FolderId = -2 ORDER BY Name"),
                  (QStringList{"Weekly", "Yearly"}));

        // The bin's pop-up has Empty Recycle Bin as its third entry while the bin holds items.
        w.PrepareTreePopup(w.RecycleBinNode());
        // value(2) gives null when the menu has fewer than three entries, which the next check
        // turns into a test failure instead of a crash.
        QAction* empty = w.TreePopup()->actions().value(2);
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->objectName(), "ppmFoldersEmptyRecycleBin");
        EXPECT_TRUE(empty->isEnabled());
        answers.ExpectMessage("delete these 2 items", ui::Button::Yes);
        empty->trigger();
        EXPECT_FALSE(w.RecycleBinFull());
        EXPECT_EQ(Sql(folder, "tsItem.DB", "SELECT COUNT(*) FROM \"tsItem.DB\" WHERE FolderId = -2"), QStringList{"0"});
        // The same menu serves each node, so preparing it for another one must take the bin's
        // entry out again.
        w.PrepareTreePopup(w.AllFoldersNode());
        EXPECT_NE(w.TreePopup()->actions().value(2)->objectName(), "ppmFoldersEmptyRecycleBin");

        // New Folder under Sales: numbered, in the tree and the table.
        w.SelectFolder(sales);
        // The new folder's parent is the folder selected in the tree; the query by ParentId
        // confirms it.
        w.NewFolderClick();
        EXPECT_EQ(Sql(folder, "tsFolder.db", "SELECT Name FROM \"tsFolder.db\" WHERE ParentId = " + QString::number(sales) +
                                                 " ORDER BY Name"),
                  (QStringList{"Archive", "New Folder", "Old"}));
        w.close();
    });
    EXPECT_TRUE(explorer->Execute());
    EXPECT_EQ(answers.Pending(), 0);
}

// Starts Save As and Open in the designer's window while the explorer's window is open, so three
// levels of modal handlers can be nested: window, dialog, message. Each part builds on the folder
// and name the one before left current.
TEST_F(ExplorerWindow, the_designers_save_as_and_open_go_through_the_explorers_dialog) {
    report->Template()->SetFileExtension(QStringLiteral("rtm"));
    DialogAnswerer answers;
    answers.ExpectModal<TppReportExplorerForm>([&](TppReportExplorerForm& w) {
        TppDesignerWindow* d = designer->Form();
        // Save As: the dialog in save mode, Sales chosen, a new name typed.
        answers.ExpectModal<TppOpenSaveDialog>([&](TppOpenSaveDialog& dialog) {
            EXPECT_EQ(dialog.Mode, 1);
            dialog.ChooseFolder(sales);
            testsupport::GrabToPng(&dialog, QStringLiteral("report_explorer_save_dialog"));
            testsupport::FindControl<QLineEdit>(&dialog, "edtItemName")->setText("Packages by section");
            testsupport::Click(&dialog, "btnOK");
        });
        d->FileSaveAs();
        EXPECT_EQ(Sql(folder, "tsItem.DB", "SELECT FolderId, ItemType FROM \"tsItem.DB\" WHERE Name = 'Packages by section'"),
                  (QStringList{QString::number(sales) + "|1"}));
        EXPECT_EQ(explorer->CurrentFolderId(), sales);
        EXPECT_EQ(explorer->CurrentItemName(), "Packages by section");

        // Open: a name not listed keeps the dialog open; then one in other letters opens it.
        answers.ExpectModal<TppOpenSaveDialog>([&](TppOpenSaveDialog& dialog) {
            EXPECT_EQ(dialog.Mode, 0);
            // Open starts in Sales because the save before it made that the current folder.
            EXPECT_EQ(dialog.Folder, sales);
            // The message appears while the click on OK is still being handled, so its answer must
            // be queued before the click.
            answers.ExpectMessage("Item not found: Quarterly", ui::Button::Ok);
            testsupport::FindControl<QLineEdit>(&dialog, "edtItemName")->setText("Quarterly");
            testsupport::Click(&dialog, "btnOK");
            EXPECT_TRUE(dialog.isVisible());
            testsupport::FindControl<QLineEdit>(&dialog, "edtItemName")->setText("MONTHLY");
            testsupport::Click(&dialog, "btnOK");
        });
        d->FileOpen();
        // The name comes back as stored, "Monthly", although "MONTHLY" was typed.
        EXPECT_EQ(explorer->CurrentItemName(), "Monthly");
        EXPECT_EQ(report->Template()->DatabaseSettings()->Name().toLower(), "monthly");

        // An open that fails after the dialog puts the folder and name back too.
        ASSERT_TRUE(tblItem->Locate("Name", {QStringLiteral("Yearly")}));
        tblItem->Edit();
        // Spoils the stored template but leaves the record in place, so the dialog still accepts
        // Yearly and the failure comes later, when the report is loaded.
        tblItem->FieldByName("Template")->SetAsBytes("not a template");
        tblItem->Post();
        answers.ExpectModal<TppOpenSaveDialog>([&](TppOpenSaveDialog& dialog) {
            testsupport::FindControl<QLineEdit>(&dialog, "edtItemName")->setText("Yearly");
            testsupport::Click(&dialog, "btnOK");
        });
        EXPECT_ANY_THROW(d->FileOpen());
        // Monthly was opened last with success, so the failed attempt must not leave Yearly as the
        // current name.
        EXPECT_EQ(explorer->CurrentItemName(), "Monthly");
        EXPECT_EQ(explorer->CurrentFolderId(), sales);
        w.close();
    });
    EXPECT_TRUE(explorer->Execute());
    EXPECT_EQ(answers.Pending(), 0);
}

}  // namespace
}  // namespace explorertest

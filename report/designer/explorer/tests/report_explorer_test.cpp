/*
 * Drives the explorer's logic without its window: naming, moving, renaming, deleting, the settings
 * check and the opening of reports. A test typically fills a small folder tree, queues the answers
 * to the questions it expects, calls one explorer method and then reads the folder and item tables
 * back with SQL, so results are checked as stored rows and not only as return values. Queuing
 * comes first because the question is asked inside the call. Folder ids carry meaning throughout:
 * 0 is the root, shown as All Folders, and -2 is the recycle bin. The last test replaces the
 * preview and designer hooks to see what a report holds when it is opened.
 */
#include "report/designer/explorer/report_explorer.h"
#include "report/designer/explorer/tests/explorer_fixture.h"

#include "report/model/icon.h"
#include "report/model/report_template.h"
#include "report/script/code_module.h"
#include "report/script/object_adapters.h"

#include "testsupport/dialog_answerer.h"

#include "platform/db/database.h"
#include "platform/db/table.h"

#include "platform/base/scope_exit.h"
#include "platform/paint/picture.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

namespace explorertest {
namespace {

using testsupport::DialogAnswerer;

// Gives each test a wired and initialized explorer but no rows. Calling fill() is left to the
// test, because some need an empty folder table or rows of their own.
class ReportExplorerLogic : public ExplorerTest {
protected:
    void SetUp() override {
        ExplorerTest::SetUp();
        Wire();
        // A fatal failure here makes the test framework skip the test body, so no test runs
        // against an explorer that refused to start. The explorer's own error text is printed to
        // say why.
        ASSERT_TRUE(explorer->Initialize()) << explorer->ErrorMessage().toStdString();
    }
    /// Folders "Sales" (with "Old" below it) and "Stock", reports in each.
    void fill() {
        // Later counts rest on these rows: three folders and four reports. "Monthly" is put in all
        // three folders on purpose, since a name has to be unique only within one folder, and the
        // move and recycle bin tests need such namesakes.
        sales = explorer->AddFolder(0, QStringLiteral("Sales"));
        old = explorer->AddFolder(sales, QStringLiteral("Old"));
        stock = explorer->AddFolder(0, QStringLiteral("Stock"));
        saveReport(sales, QStringLiteral("Monthly"));
        saveReport(sales, QStringLiteral("Yearly"));
        saveReport(old, QStringLiteral("Monthly"));
        saveReport(stock, QStringLiteral("Monthly"));
    }
    int sales = 0, old = 0, stock = 0;
};

// The first name has no number and the next one is (2). With "New Report" and "new report (2)"
// both taken in Sales, the result is "New Report (3)", so names are compared without regard to
// case. Stock holds neither, so it still gets the plain name: the count is made per folder.
TEST_F(ReportExplorerLogic, new_names_count_from_two_past_the_names_taken) {
    fill();
    EXPECT_EQ(explorer->GetNewReportName(sales), "New Report");
    saveReport(sales, QStringLiteral("New Report"));
    saveReport(sales, QStringLiteral("new report (2)"));
    EXPECT_EQ(explorer->GetNewReportName(sales), "New Report (3)");
    EXPECT_EQ(explorer->GetNewReportName(stock), "New Report");
    EXPECT_EQ(explorer->GetNewFolderName(0), "New Folder");
    // Asking for a name reserves nothing. The name was already asked for once above, yet the
    // folder added here still gets "New Folder", and only its row makes the next answer "New
    // Folder (2)".
    explorer->AddFolder(0, explorer->GetNewFolderName(0));
    EXPECT_EQ(explorer->GetNewFolderName(0), "New Folder (2)");
    // NOCASE keeps the expected order alphabetical. A plain binary sort would put the lower case
    // "new report (2)" after "Yearly".
    EXPECT_EQ(Sql(folder, "tsItem.DB", "SELECT Name FROM \"tsItem.DB\" WHERE FolderId = " + QString::number(sales) +
                                            " ORDER BY Name COLLATE NOCASE"),
              (QStringList{"Monthly", "New Report", "new report (2)", "Yearly"}));
    // The saved rows carry their type, size and time.
    EXPECT_EQ(Sql(folder, "tsItem.DB",
                  "SELECT COUNT(*) FROM \"tsItem.DB\" WHERE ItemType = 1 AND Size = length(Template) AND Size > 0 "
                  "AND Modified IS NOT NULL"),
              QStringList{"6"});
}

TEST_F(ReportExplorerLogic, moves_answer_each_replace_question_as_asked) {
    struct Case {
        const char* what;
        ui::Button answer;
        QStringList itemsAfter;  // FolderId|Name|ItemType, Stock's id as S, Sales' as A
    };
    // Four reports exist before the move. Yes leaves three, because Stock's own "Monthly" gives
    // way to the one from Sales; No and Cancel leave all four where they were.
    static const Case cases[] = {
        {"Yes replaces the item there", ui::Button::Yes, {"A|Yearly|1", "O|Monthly|1", "S|Monthly|1"}},
        {"No leaves both", ui::Button::No, {"A|Monthly|1", "A|Yearly|1", "O|Monthly|1", "S|Monthly|1"}},
        {"Cancel leaves both", ui::Button::Cancel, {"A|Monthly|1", "A|Yearly|1", "O|Monthly|1", "S|Monthly|1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each answer needs untouched rows, as a Yes removes one for good. The fixture is
        // therefore torn down and set up again inside the loop, and fill() assigns the folder ids
        // afresh.
        TearDown();
        SetUp();
        fill();
        // The id is read before the move because afterwards name, type and folder would look the
        // same whichever of the two "Monthly" rows had survived.
        const QString monthlyInSales = Sql(folder, "tsItem.DB",
                                           "SELECT ItemId FROM \"tsItem.DB\" WHERE FolderId = " + QString::number(sales) +
                                               " AND Name = 'Monthly'").value(0);
        DialogAnswerer answers;
        answers.ExpectMessage("already contains an item called 'Monthly'", c.answer);
        // The target folder comes before the source folder in the arguments. The lower case name
        // must still find the row "Monthly".
        EXPECT_EQ(explorer->MoveItem("monthly", 1, stock, sales), c.answer == ui::Button::Yes);
        QStringList got = items();
        // Ids are turned into letters so that the expected rows can be written as constants. The
        // pattern is tied to the start of the row and includes the bar, so id 1 matches neither
        // the start of 12 nor the item type at the end. Sorting has to follow, since the order of
        // the letters is not the order of the ids.
        for (QString& row : got)
            row.replace(QRegularExpression("^" + QString::number(stock) + "\\|"), "S|")
                .replace(QRegularExpression("^" + QString::number(sales) + "\\|"), "A|")
                .replace(QRegularExpression("^" + QString::number(old) + "\\|"), "O|");
        got.sort();
        EXPECT_EQ(got, c.itemsAfter);
        if (c.answer == ui::Button::Yes) {  // the moved row is the one from Sales
            EXPECT_EQ(Sql(folder, "tsItem.DB", "SELECT ItemId FROM \"tsItem.DB\" WHERE FolderId = " + QString::number(stock)),
                      QStringList{monthlyInSales});
        }
    }
}

// A merge keeps the target's folder rows and moves the contents into them. Of five folders three
// remain: Stock, its "Sales" and the "Old" below that. Of six reports five remain, because the two
// called "Monthly" that meet in "Sales" become one, while "Yearly" and the "Monthly" from "Old"
// simply move over.
TEST_F(ReportExplorerLogic, moving_a_folder_onto_one_of_the_same_name_merges_after_the_question) {
    struct Case {
        const char* what;
        ui::Button answer;
        bool merged;
    };
    static const Case cases[] = {
        {"Yes", ui::Button::Yes, true},
        {"Yes to All", ui::Button::YesToAll, true},
        {"No", ui::Button::No, false},
        {"Cancel", ui::Button::Cancel, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        fill();
        // Stock gets a "Sales" of its own holding a "Monthly" and an "Old" sub-folder.
        const int otherSales = explorer->AddFolder(stock, QStringLiteral("Sales"));
        const int otherOld = explorer->AddFolder(otherSales, QStringLiteral("Old"));
        saveReport(otherSales, QStringLiteral("Monthly"));
        saveReport(otherSales, QStringLiteral("Summary"));
        DialogAnswerer answers;
        answers.ExpectMessage("already contains a folder called 'Sales'", c.answer);
        // The sub-folder "Old" meets an "Old" too: asked again unless Yes to All was answered.
        if (c.answer == ui::Button::Yes) answers.ExpectMessage("already contains a folder called 'Old'", ui::Button::Yes);
        // No and Cancel at the first question must both give false and end the move before any
        // sub-folder or report is touched.
        EXPECT_EQ(explorer->MoveFolder(sales, stock), c.merged);
        if (c.merged) {
            // The expected lists are in the order of the ids, which works because Stock was
            // created before its "Sales", and that before its "Old".
            EXPECT_EQ(folders(), (QStringList{QString::number(stock) + "|Stock|0", QString::number(otherSales) + "|Sales|" +
                                                  QString::number(stock),
                                              QString::number(otherOld) + "|Old|" + QString::number(otherSales)}));
            EXPECT_EQ(Sql(folder, "tsItem.DB", "SELECT FolderId, Name FROM \"tsItem.DB\" ORDER BY FolderId, Name"),
                      (QStringList{QString::number(stock) + "|Monthly", QString::number(otherSales) + "|Monthly",
                                   QString::number(otherSales) + "|Summary", QString::number(otherSales) + "|Yearly",
                                   QString::number(otherOld) + "|Monthly"}));
        } else {
            // Nothing merged: the three folders and four reports of fill() plus the two folders
            // and two reports added above.
            EXPECT_EQ(folders().size(), 5);
            EXPECT_EQ(items().size(), 6);
        }
    }
}

TEST_F(ReportExplorerLogic, refused_moves_change_nothing) {
    fill();
    const QStringList foldersBefore = folders(), itemsBefore = items();
    struct Case {
        const char* what;
        std::function<bool()> move;
        const char* error;  // the move error, or none
    };
    // The moves are lambdas so that each runs inside the loop, after its answer has been queued.
    // Only a move that would put a folder into itself or below itself reports an error; a move to
    // where the thing already lies, or of an item that does not exist, just returns false.
    const Case cases[] = {
        {"a folder onto itself", [&] { return explorer->MoveFolder(sales, sales); }, "Cannot move 'Sales'"},
        {"a folder onto its own sub-folder", [&] { return explorer->MoveFolder(sales, old); }, "Cannot move 'Sales'"},
        {"a folder onto the folder it lies in", [&] { return explorer->MoveFolder(old, sales); }, nullptr},
        {"a top folder onto All Folders", [&] { return explorer->MoveFolder(sales, 0); }, nullptr},
        {"an item onto the folder it lies in", [&] { return explorer->MoveItem("Monthly", 1, sales, sales); }, nullptr},
        {"an item that is not there", [&] { return explorer->MoveItem("Weekly", 1, stock, sales); }, nullptr},
    };
    // The cases share one set of rows, which is sound only as long as each of them changes
    // nothing. A case that really moves something needs a fresh fixture, as in the tests above.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogAnswerer answers;
        if (c.error) answers.ExpectMessage(c.error, ui::Button::Ok, ui::MessageKind::Error);
        EXPECT_FALSE(c.move());
        EXPECT_EQ(folders(), foldersBefore);
        EXPECT_EQ(items(), itemsBefore);
    }
}

TEST_F(ReportExplorerLogic, recycle_bin_keeps_reports_of_one_name_and_deletes_them_by_id) {
    fill();
    // Two "Monthly" reports and a folder go to the bin; the folder's reports go with it.
    EXPECT_TRUE(explorer->MoveItem("Monthly", 1, -2, sales));
    EXPECT_TRUE(explorer->MoveItem("Monthly", 1, -2, stock));
    // Moving Sales to the bin drops the rows of Sales and of "Old" below it, and their reports
    // "Yearly" and "Monthly" land directly in the bin. With the two moved before, the bin then
    // holds three reports called "Monthly" and one "Yearly", and none has replaced another.
    EXPECT_TRUE(explorer->MoveFolder(sales, -2));
    EXPECT_EQ(folders(), (QStringList{QString::number(stock) + "|Stock|0"}));
    EXPECT_EQ(items(), (QStringList{"-2|Monthly|1", "-2|Monthly|1", "-2|Monthly|1", "-2|Yearly|1"}));
    const QStringList ids = Sql(folder, "tsItem.DB", "SELECT ItemId FROM \"tsItem.DB\" WHERE Name = 'Monthly' ORDER BY ItemId");
    // This must stop the test on a wrong count, because the ids are used by index below.
    ASSERT_EQ(ids.size(), 3);
    // The middle one of the three is deleted, so a deletion that went by name and took the first
    // or last match would show up in the ids left.
    explorer->DeleteItemById(ids[1].toInt());
    EXPECT_EQ(Sql(folder, "tsItem.DB", "SELECT ItemId FROM \"tsItem.DB\" WHERE Name = 'Monthly' ORDER BY ItemId"),
              (QStringList{ids[0], ids[2]}));
    // Moved back out by id: the one chosen, not the first of its name.
    EXPECT_TRUE(explorer->MoveItemById(ids[2].toInt(), stock));
    EXPECT_EQ(Sql(folder, "tsItem.DB", "SELECT ItemId FROM \"tsItem.DB\" WHERE FolderId = " + QString::number(stock)),
              QStringList{ids[2]});

    // Emptying: No keeps the rows, Yes removes every row of the bin and nothing else.
    {
        // Of the four reports in the bin one was deleted and one moved back to Stock, which gives
        // the 2 in the question. The block ends this answerer before the next one is created for
        // the same question.
        DialogAnswerer answers;
        answers.ExpectMessage("delete these 2 items", ui::Button::No);
        EXPECT_FALSE(explorer->EmptyRecycleBin());
        EXPECT_EQ(Sql(folder, "tsItem.DB", "SELECT COUNT(*) FROM \"tsItem.DB\" WHERE FolderId = -2"), QStringList{"2"});
    }
    DialogAnswerer answers;
    answers.ExpectMessage("delete these 2 items", ui::Button::Yes);
    EXPECT_TRUE(explorer->EmptyRecycleBin());
    // The one report left is the "Monthly" that was moved back out of the bin.
    EXPECT_EQ(items(), (QStringList{QString::number(stock) + "|Monthly|1"}));
}

TEST_F(ReportExplorerLogic, names_longer_than_the_name_field_are_refused_before_any_row_changes) {
    fill();
    const QStringList before = items();
    // Cut to 60 characters, this name would be a prefix that Locate could match elsewhere.
    const QString longName = QString(60, u'M') + QStringLiteral("onthly");
    // A name of exactly 60 characters is still accepted. It is also what the 66 characters of
    // longName would become if they were cut, so a cut name would hit this row.
    saveReport(stock, QString(60, u'M'));
    const QStringList withM = items();
    {
        // Renaming, saving and the check before a rename are tried one by one, since each can be
        // called without the others and has to refuse the name itself.
        DialogAnswerer answers;
        answers.ExpectMessage("at most 60 characters", ui::Button::Ok);
        explorer->RenameItem("Monthly", longName, sales, 1);
        EXPECT_EQ(items(), withM);
    }
    {
        DialogAnswerer answers;
        answers.ExpectMessage("at most 60 characters", ui::Button::Ok);
        explorer->SaveReport(longName);
        EXPECT_EQ(items(), withM);
    }
    {
        DialogAnswerer answers;
        answers.ExpectMessage("at most 60 characters", ui::Button::Ok);
        EXPECT_FALSE(explorer->CheckItemRename("Monthly", longName, sales, 1));
    }
    // Proves that the 60 character report really was stored, so the comparisons with withM were
    // made against a table that contains the dangerous prefix.
    EXPECT_NE(before, withM);
}

TEST_F(ReportExplorerLogic, renames_refuse_taken_and_empty_names_per_type) {
    fill();
    struct Case {
        const char* oldName;
        const char* newName;
        int type;
        const char* message;  // none: allowed
    };
    static const Case cases[] = {
        {"Monthly", "Yearly", 1, "An item with the name you specified already exists"},
        {"Monthly", "yearly", 1, "An item with the name you specified already exists"},
        {"Monthly", "Yearly", 2, nullptr},  // another type may share the name
        {"Monthly", "", 1, "You must type an item name."},
        {"Monthly", "MONTHLY", 1, nullptr},  // its own name in other letters
        {"Monthly", "Quarterly", 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromLatin1(c.newName));
        DialogAnswerer answers;
        // Expected messages are matched as regular expressions, so the text is escaped to make its
        // full stops stand for themselves.
        if (c.message) answers.ExpectMessage(QRegularExpression::escape(QString::fromLatin1(c.message)), ui::Button::Ok);
        // The check only answers whether the rename is allowed and leaves the row as it is. That
        // is why all cases can start from "Monthly" without a fresh fixture.
        EXPECT_EQ(explorer->CheckItemRename(c.oldName, c.newName, sales, c.type), c.message == nullptr);
    }
    DialogAnswerer answers;
    answers.ExpectMessage("A folder with the name you specified already exists", ui::Button::Ok);
    // Folder names are compared without regard to case too, here among the folders directly below
    // the root.
    EXPECT_FALSE(explorer->CheckFolderRename("Stock", "sales", 0));
    explorer->RenameFolder(stock, QStringLiteral("Warehouse"));
    explorer->RenameItem("Monthly", "Quarterly", sales, 1);
    EXPECT_EQ(Sql(folder, "tsFolder.db", "SELECT Name FROM \"tsFolder.db\" WHERE FolderId = " + QString::number(stock)),
              QStringList{"Warehouse"});
    EXPECT_EQ(Sql(folder, "tsItem.DB", "SELECT Name FROM \"tsItem.DB\" WHERE FolderId = " + QString::number(sales) + " ORDER BY Name"),
              (QStringList{"Quarterly", "Yearly"}));
}

TEST_F(ReportExplorerLogic, walks_stop_at_a_folder_met_before_in_a_damaged_table) {
    fill();
    // Sales and Old name each other as parent: a cycle no walk may follow for ever.
    {
        // The cycle is written straight into the table because MoveFolder refuses to put a folder
        // below its own sub-folder.
        db::Table t;
        t.SetDatabaseName(folder);
        t.SetTableName("tsFolder.db");
        t.Open();
        // Stops the test if Sales is not found; otherwise the edit below would change whichever
        // row happened to be current.
        ASSERT_TRUE(t.Locate("FolderId", {sales}));
        t.Edit();
        t.FieldByName("ParentId")->SetAsInteger(old);
        t.Post();
    }
    // The row was changed through another table object, so the fixture's own table has to read it
    // again before the explorer walks the folders.
    tblFolder->Refresh();
    const QList<TppFolderInfo> parents = explorer->GetParentFolders(old);
    // From Old the walk reaches Sales, whose parent is now Old again, the folder it started from.
    // It stops there with one parent.
    EXPECT_EQ(parents.size(), 1);
    // Deleting follows the same cycle downwards: Sales, then Old, then Sales again, where it
    // stops. Both folders go with their reports, and Stock is untouched.
    EXPECT_TRUE(explorer->DeleteFolder(sales));
    EXPECT_EQ(folders(), (QStringList{QString::number(stock) + "|Stock|0"}));
    EXPECT_EQ(items(), (QStringList{QString::number(stock) + "|Monthly|1"}));
}

TEST_F(ReportExplorerLogic, the_root_id_is_never_given_to_a_folder) {
    // A folder table whose counter hands out 0 first (its ids start below zero).
    {
        db::Table t;
        t.SetDatabaseName(folder);
        t.SetTableName("tsFolder.db");
        t.Open();
        t.Insert();
        t.FieldByName("FolderId")->SetAsInteger(-1);
        t.FieldByName("Name")->SetAsString("Placeholder");
        t.FieldByName("ParentId")->SetAsInteger(-5);
        t.Post();
    }
    tblFolder->Refresh();
    const int id = explorer->AddFolder(0, "First");
    // Top folders store 0 as their parent, so a folder with that id could not be told from the
    // root. The query below checks that no row with id 0 is left behind either.
    EXPECT_GT(id, 0);
    EXPECT_EQ(Sql(folder, "tsFolder.db", "SELECT COUNT(*) FROM \"tsFolder.db\" WHERE FolderId = 0"), QStringList{"0"});
}

// Uses the plain fixture because the explorer must not be initialized first: here the settings are
// spoiled before it is asked to check them.
class ReportExplorerSettings : public ExplorerTest {};

TEST_F(ReportExplorerSettings, the_settings_check_names_what_is_missing) {
    struct Case {
        const char* what;
        std::function<void(ExplorerTest&)> spoil;
        const char* message;
    };
    const Case cases[] = {
        // The designer's field lists may have opened the tables already: the file goes with
        // the table closed, as when the database folder lacks it from the start.
        {"no tsItem.DB",
         [](ExplorerTest& t) {
             t.tblItem->Close();
             QFile::remove(t.folder + "/tsItem.DB");
         },
         "ItemPipeline: 'plItem' could not be opened."},
        {"no tsFolder.db",
         [](ExplorerTest& t) {
             t.tblFolder->Close();
             QFile::remove(t.folder + "/tsFolder.db");
         },
         "FolderPipeline: 'plFolder' could not be opened."},
        {"no Modified field",
         [](ExplorerTest& t) {
             t.tblItem->Close();
             QFile::remove(t.folder + "/tsItem.DB");
             // Apart from the missing Modified the fields match those of the next table, so the
             // message can come from that field alone.
             db::TableDef def;
             def.Fields = {{"ItemId", db::FieldType::ftAutoInc, 0, false}, {"FolderId", db::FieldType::ftInteger, 0, false},
                           {"Name", db::FieldType::ftString, 60, false},    {"ItemType", db::FieldType::ftInteger, 0, false},
                           {"Size", db::FieldType::ftInteger, 0, false},    {"Deleted", db::FieldType::ftDateTime, 0, false},
                           {"Template", db::FieldType::ftBlob, 0, false}};
             db::CreateTableFile(t.folder, "tsItem.DB", def);
         },
         "ItemPipeline Modified field: 'Modified' could not be found."},
        {"a text template field",
         [](ExplorerTest& t) {
             t.tblItem->Close();
             QFile::remove(t.folder + "/tsItem.DB");
             // All field names are present this time and only the type of Template is wrong, which
             // shows that the check looks at the type as well as the name.
             db::TableDef def;
             def.Fields = {{"ItemId", db::FieldType::ftAutoInc, 0, false}, {"FolderId", db::FieldType::ftInteger, 0, false},
                           {"Name", db::FieldType::ftString, 60, false},    {"ItemType", db::FieldType::ftInteger, 0, false},
                           {"Size", db::FieldType::ftInteger, 0, false},    {"Modified", db::FieldType::ftDateTime, 0, false},
                           {"Deleted", db::FieldType::ftDateTime, 0, false}, {"Template", db::FieldType::ftString, 20, false}};
             db::CreateTableFile(t.folder, "tsItem.DB", def);
         },
         "ItemPipeline Template field: 'Template' is not a memo or blob field."},
        {"no designer", [](ExplorerTest& t) { t.explorer->SetDesigner(nullptr); }, "Designer property is not assigned."},
        {"no item pipeline", [](ExplorerTest& t) { t.explorer->SetItemPipeline(nullptr); },
         "ItemPipeline property is not assigned."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // Wiring comes before the spoiling, so that whatever a case takes away stays away until
        // the check.
        Wire();
        c.spoil(*this);
        EXPECT_FALSE(explorer->CheckSettings());
        EXPECT_EQ(explorer->ErrorMessage(), QString::fromLatin1(c.message));
        // A failed check also has to keep the explorer from running, and asking for items gives an
        // empty list instead of an error.
        EXPECT_FALSE(explorer->Execute());
        EXPECT_EQ(explorer->GetItems(0).size(), 0);
    }
}

// A report opened from the explorer after one with code (and a script's icon) holds none of
// them: the preview would run no code, the designer shows none, and its Save writes none into
// the report's row. Then the first report again has all of its code.
TEST_F(ReportExplorerLogic, a_report_opened_after_one_with_code_holds_none_of_its_code_or_icon) {
    script::RegisterCodeModuleClasses();
    ::script::RegisterObjectAdapters();
    sales = explorer->AddFolder(0, QStringLiteral("Sales"));
    auto* module = TppReportModule::CreateForReport<TraCodeModule>(report);
    const QString name = report->UserName();
    // Both %1 marks take the report's name, so the handler line and the procedure name agree with
    // the report whatever it is called.
    script::ReadCodeModuleText(*module, QStringLiteral("//@ handler %1 BeforePrint\nprocedure %1BeforePrint;\nbegin\n  "
                                                       "ShowMessage('Searching the packages');\nend;\n")
                                            .arg(name));
    saveReport(sales, QStringLiteral("SearchRep"));
    // The same report object is emptied and saved under a second name, which gives a row without
    // code to open after the one with code.
    report->Template()->New();
    saveReport(sales, QStringLiteral("BigRep"));
    const auto rowBytes = [&](const char* aName) {
        return Sql(folder, "tsItem.DB", QStringLiteral("SELECT Size FROM \"tsItem.DB\" WHERE Name = '%1'").arg(QLatin1String(aName)));
    };
    const QStringList bigBefore = rowBytes("BigRep");
    // Reads the code from the report object that all the openings share. A report without a code
    // module gives an empty string, which appears as [] in the notes.
    const auto code = [&] {
        TraCodeModule* m = GetCodeModule(report);
        return m ? script::WriteCodeModuleText(*m) : QString();
    };
    QStringList seen;
    // The note is taken before the icon is set, so it shows what opening the report left behind.
    // An icon surviving from one preview would therefore appear in the note of the next.
    const report::ReportPrinter oldPrinter = report::SetExplorerReportPrinter([&](TppReport* r, const QString&) {
        seen << QStringLiteral("preview %1: code [%2] icon %3").arg(r->Template()->DatabaseSettings()->Name(), code(),
                                                                   r->Icon()->Empty() ? "none" : "set");
        // What the report's script does while it runs: it gives the report an icon.
        QImage picture(16, 16, QImage::Format_ARGB32);
        picture.fill(Qt::darkGreen);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        TIcon icon;
        icon.SetPicture(*paint::Picture::FromData(png));
        r->SetIcon(&icon);
    });
    // Saving from inside the designer hook is what would write left-over code into the row of
    // "BigRep".
    const report::ExplorerDesignerRunner oldRunner = report::SetExplorerDesignerRunner([&](TppDesigner*) {
        seen << QStringLiteral("design: code [%1]").arg(code());
        report->Template()->SaveToDatabase();  // File > Save
    });
    // The hooks outlive the test and their lambdas refer to its local variables, so the old ones
    // must come back on every way out, including the early return of the ASSERT below. Being
    // declared last, this runs before those variables are destroyed.
    const base::ScopeExit restore([&] {
        report::SetExplorerReportPrinter(oldPrinter);
        report::SetExplorerDesignerRunner(oldRunner);
    });
    explorer->PreviewReport(QStringLiteral("SearchRep"), sales);
    explorer->PreviewReport(QStringLiteral("BigRep"), sales);
    explorer->DesignReport(QStringLiteral("BigRep"), sales);
    explorer->PreviewReport(QStringLiteral("SearchRep"), sales);
    // Four openings must give four notes; the test stops here otherwise, as the notes are read by
    // index.
    ASSERT_EQ(seen.size(), 4);
    EXPECT_TRUE(seen[0].contains(QStringLiteral("ShowMessage('Searching the packages')"))) << seen[0].toStdString();
    EXPECT_EQ(seen[1], QStringLiteral("preview BigRep: code [] icon none"));
    EXPECT_EQ(seen[2], QStringLiteral("design: code []"));
    // The whole note has to match, so the code is back and the icon state is that of the first
    // opening, although both previews before this one set an icon.
    EXPECT_EQ(seen[3], seen[0]);
    // The designer's save has rewritten the row, and an equal size shows that nothing was added to
    // it.
    EXPECT_EQ(rowBytes("BigRep"), bigBefore);
    EXPECT_TRUE(Sql(folder, "tsItem.DB", "SELECT COUNT(*) FROM \"tsItem.DB\" WHERE Name = 'BigRep' AND "
                                         "instr(Template, 'TraCodeModule') > 0") == QStringList{"0"});
}

}  // namespace
}  // namespace explorertest

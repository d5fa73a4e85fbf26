/*
 * Exercises the main data module on table files made afresh in a temporary folder for each test.
 * The fixture creates the files, a test fills them through separate cursors or helper programs,
 * and the module then connects, hands out ids and keeps the word index of the branch titles.
 * Results are read back both through the module and from the files, often against an index rebuilt
 * from a copy. Connecting is what reads the highest id and adds a lacking parent index, so rows a
 * test wants counted at that point must be written first.
 */
#include "core/main_data_mod.h"

#include "core/globals.h"
#include "core/product_tables.h"
#include "core/settings_store.h"
#include "core/view_control.h"
#include "core/win_registry.h"

#include "fulltext/table/ts_table.h"
#include "fulltext/table/ts_update.h"
#include "fulltext/table/ts_words_table_link.h"

#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/fault_injection.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/db/table_utils.h"
#include "platform/settings/ini_document.h"
#include "testsupport/loop_length.h"
#include "testsupport/temp_folder.h"
#include "core/tests/table_rows.h"

#include <QProcess>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <tuple>
#include "test_paths.h"

namespace {

/// A database folder with the product's tables and the main data module over it, and the
/// library folder "Library" beside it.
class MainDataModule : public testsupport::TempFolder {
protected:
    // The settings root is moved into the test's own folder before any table is created, so flags
    // such as TemplateCleanupDone start unset for every test and never reach the user's real
    // settings.
    void SetUp() override {
        testsupport::TempFolder::SetUp();
        settings::SetConfigRoot(FilePath(QStringLiteral("config")));
        folder = FilePath(QStringLiteral("Db"));
        QDir().mkpath(folder);
        core::CreateDatabaseTables(folder);
        library = FilePath(QStringLiteral("Library"));
        QDir().mkpath(library);
        core::CreateLibraryTables(library);
    }
    void TearDown() override {
        module.reset();
        // A connected module publishes its Registry table as the settings table. A test may end
        // without disconnecting, so the global pointer is cleared here, or the next test would
        // find it pointing at a destroyed table.
        core::SetSettingsTable(nullptr);
    }
    // The module is made on first use, not in SetUp, so a test can prepare the files first. After
    // module.reset() the next call gives a fresh module that knows nothing of the earlier
    // connection.
    TMainDataMod& Module() {
        if (!module) module = std::make_unique<TMainDataMod>(nullptr, &views);
        return *module;
    }
    // Rows go in through a cursor of their own, past the module, so the module's NextNodeID does
    // not follow them. Only NodeID is set. A connected module therefore sees these rows as another
    // writer's.
    void AddRows(const QString& table, const std::vector<int>& ids) {
        db::Table t;
        t.SetDatabaseName(folder);
        t.SetTableName(table);
        t.Open();
        for (int id : ids) {
            t.Append();
            t.FieldByName("NodeID")->SetAsInteger(id);
            t.Post();
        }
    }

    QString folder;
    QString library;
    // The module keeps a pointer to this object. Members are destroyed in reverse order of
    // declaration, so views must stay declared before module to outlive it.
    TViewControl views;
    std::unique_ptr<TMainDataMod> module;
};

TEST_F(MainDataModule, next_node_id_follows_the_highest_node_id_and_is_never_below_1000) {
    struct Case {
        std::vector<int> ids;
        int expected;
    };
    // The answer is the highest id plus one, with 1000 as the floor: 3 and 1500 give 1501, while
    // an empty table gives 1000. One past INT_MAX does not fit an int, so the last case starts
    // again at 1000 although 1200 is in use.
    static const Case cases[] = {
        {{}, 1000}, {{5, 999}, 1000}, {{1000}, 1001}, {{3, 1500}, 1501}, {{1200, INT_MAX}, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // All cases share one file, so it is emptied first, or 1500 from one case would still be
        // the highest id in the next. The rows must be in place before ConnectDatabase, which
        // works out NextNodeID.
        db::EmptyTableFile(folder, core::kHierarchyTable);
        AddRows(core::kHierarchyTable, c.ids);
        Module().ConnectDatabase(folder);
        EXPECT_EQ(views.NextNodeID, c.expected);
        Module().DisconnectDatabase();
    }
}

TEST_F(MainDataModule, a_new_branch_takes_the_next_id_from_the_table_and_its_title_is_indexed_at_once) {
    Module().ConnectDatabase(folder);
    EXPECT_EQ(Module().InsertBranch(0, QStringLiteral("Kitchen garden"), 0, 45000.5), 1000);
    // Another writer on the same file took 1001 to 1004 meanwhile; this module's NextNodeID is stale.
    AddRows(core::kHierarchyTable, {1001, 1004});
    // Still the value left by the first insert, although 1001 is now taken in the file. The next
    // insert must therefore look at the table itself: its highest id is 1004, which gives 1005,
    // and the unused 1002 and 1003 are passed over.
    EXPECT_EQ(views.NextNodeID, 1001);
    EXPECT_EQ(Module().InsertBranch(1000, QStringLiteral("Tomatoes"), 0, 45000.5), 1005);
    EXPECT_EQ(views.NextNodeID, 1006);
    // A NextNodeID ahead of the table leaves a gap, never a reuse.
    views.NextNodeID = 2000;
    EXPECT_EQ(Module().InsertBranch(1000, QStringLiteral("Beans"), 0, 45000.5), 2000);

    ASSERT_TRUE(Module().Hierarchy->FindKey({1005}));
    EXPECT_EQ(Module().Hierarchy->FieldByName("ParentNodeID")->AsInteger(), 1000);
    EXPECT_EQ(Module().Hierarchy->FieldByName("NodeName")->AsString(), QStringLiteral("Tomatoes"));

    // The index is read with no rebuild after the inserts, so the words can only have come from
    // the inserts themselves. They are looked up in capitals although the titles were typed in
    // mixed case.
    TtsWordsTableLink words;
    words.SetTable(Module().HierarchyDict);
    words.Open();
    EXPECT_TRUE(words.Locate(u"TOMATOES", 0));
    EXPECT_TRUE(words.Locate(u"GARDEN", 0));
}

TEST_F(MainDataModule, a_branch_insert_failing_at_any_write_leaves_the_title_index_current_or_marked_pending) {
    Module().ConnectDatabase(folder);
    Module().InsertBranch(0, QStringLiteral("Greenhouse"), 0, 45000.5);
    bool untouched = false;  // the insert ran without meeting the failure
    int inserted = 0;        // inserts that answered success (one may have absorbed a failure)
    // Each round lets the failure strike one write later than the round before, so every write of
    // an insert is hit in turn. The loop ends with the first insert that finishes before the
    // countdown does; 500 only bounds it.
    for (int n = 1; n < 500 && !untouched; ++n) {
        SCOPED_TRACE(n);
        db::testing::FailNthWrite(n);
        try {
            Module().InsertBranch(0, QStringLiteral("Kumquat orchard"), 0, 45000.5);
            ++inserted;
        } catch (const db::EDBEngineError& e) {
            EXPECT_EQ(e.Code(), db::ErrorCode::kIoError) << e.Message().toStdString();
        }
        // The countdown has to be read before the next line disarms it. Disarming must in turn
        // come before the checks, so that a leftover failure cannot strike the tables they open.
        untouched = db::testing::WritesUntilFailure() > 0;
        db::testing::FailNthWrite(0);
        int rows = 0;
        db::Table h;
        h.SetDatabaseName(folder);
        h.SetTableName(core::kHierarchyTable);
        h.Open();
        for (h.First(); !h.Eof(); h.Next()) rows += h.FieldByName("NodeName")->AsString() == "Kumquat orchard";
        // A failed insert must leave no row behind and a successful one exactly one, so the rows
        // in the file always equal the successes so far.
        EXPECT_EQ(rows, inserted);
        // Branches from earlier rounds stay in the table. Once one insert has succeeded, the word
        // is expected in the index even in a round whose own insert fails.
        const bool present = rows > 0;
        TtsWordsTableLink words;
        words.SetTable(Module().HierarchyDict);
        words.Open();
        // The title's words are in the index exactly when the branch is, unless the index
        // is marked as waiting for a rebuild.
        if (words.PendingChanges() == 0) {
            EXPECT_EQ(words.Locate(u"KUMQUAT", 0), present);
        }
        // This branch went in before any failure was armed, so a failing insert must not cost the
        // index words it already held.
        EXPECT_TRUE(words.Locate(u"GREENHOUSE", 0) || words.PendingChanges() > 0);
    }
    // Without this check, a loop stopped by its bound of 500 would pass although some writes of
    // the insert had never been tried.
    EXPECT_TRUE(untouched);
}

/// Every row of a table file as text (bytes in hex), sorted; the word table's pending row
/// left out.
QStringList rowsOf(const QString& folder, const QString& file) {
    return coretest::SortedTableRowTexts(folder, file, TtsWordsTableLink::PendingWord());
}

TEST_F(MainDataModule, a_branch_writer_killed_at_any_moment_leaves_the_title_index_current_or_marked_pending) {
    // A fixed seed gives the same series of pauses on every run.
    std::mt19937 random(40);
    const int rounds = testsupport::LoopLength(4, 60);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        QProcess writer;
        writer.setProgram(QStringLiteral(DOSSARA_BRANCH_WRITER));
        // The arguments are the folder, the number of branches and the start of their titles. The
        // number is far more than can be written before the kill, so the writer is caught at work.
        writer.setArguments({folder, QStringLiteral("100000"), QStringLiteral("Kumquat %1").arg(round)});
        writer.start();
        ASSERT_TRUE(writer.waitForStarted());
        // The writer prints the id of each branch it has inserted, so the first output shows that
        // it is past its start-up and busy inserting.
        ASSERT_TRUE(writer.waitForReadyRead(300000));
        // The kill lands at a moment of its own inside the next writes (a pause, not a wait: every moment
        // must leave the tables whole, so the answer does not depend on the machine's speed).
        QThread::usleep(std::uniform_int_distribution<int>(0, 30000)(random));
        writer.kill();
        writer.waitForFinished();
        // Both files must be whole before their rows are compared. The folder is not emptied
        // between rounds, so each new writer also carries on from whatever the previous kill left.
        for (const QString& file : {core::kHierarchyTable, core::kHierarchyDictTable}) {
            const db::VerifyResult v = db::VerifyTableFile(folder, file);
            ASSERT_EQ(v.Level, 0) << file.toStdString() << ": " << v.Problems.join("; ").toStdString();
        }
        db::Table dict;
        dict.SetDatabaseName(folder);
        dict.SetTableName(core::kHierarchyDictTable);
        dict.Open();
        const bool pending = dict.Locate("tsWord", {TtsWordsTableLink::PendingWord()});
        dict.Close();
        // An index marked as pending is allowed to lag behind the branches, so there is nothing to
        // compare in this round.
        if (pending) continue;
        // The reference index is built from a copy in a folder of its own, which leaves the files
        // under test untouched for the next round.
        const QString scratch = FilePath(QStringLiteral("rebuild-%1").arg(round));
        QDir().mkpath(scratch);
        db::CopyTableFile(folder, core::kHierarchyTable, scratch, core::kHierarchyTable);
        core::BuildWordIndex(scratch, core::kHierarchyTable, core::kHierarchyDictTable, {QStringLiteral("NodeName")});
        ASSERT_EQ(rowsOf(folder, core::kHierarchyDictTable), rowsOf(scratch, core::kHierarchyDictTable));
    }
}

TEST_F(MainDataModule, a_delete_after_another_program_added_many_branches_updates_the_title_index) {
    Module().ConnectDatabase(folder);
    const int mine = Module().InsertBranch(0, QStringLiteral("Writer branch mine"), 0, 45000.5);
    // Shares the words "Writer" and "branch" with the branch that is deleted below, so the delete
    // must take one record out of those words' sets without losing the others.
    Module().InsertBranch(0, QStringLiteral("Writer branch kept"), 0, 45000.5);
    // Another program adds branches whose titles share the words: the stored sets of those
    // words now reach record numbers this module has not read yet.
    QProcess writer;
    writer.setProgram(QStringLiteral(DOSSARA_BRANCH_WRITER));
    writer.setArguments({folder, QStringLiteral("300"), QStringLiteral("Writer")});
    writer.start();
    // The writer has to finish before the delete, so that all its 300 branches are in the stored
    // sets. There is no time limit, as a slow machine is no failure.
    ASSERT_TRUE(writer.waitForFinished(-1));
    ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    ASSERT_TRUE(Module().Hierarchy->FindKey({mine}));
    Module().Hierarchy->Delete();
    // Disconnecting first means the module no longer has the tables open while their files are
    // copied and compared.
    Module().DisconnectDatabase();
    const QString scratch = FilePath(QStringLiteral("rebuild"));
    QDir().mkpath(scratch);
    db::CopyTableFile(folder, core::kHierarchyTable, scratch, core::kHierarchyTable);
    core::BuildWordIndex(scratch, core::kHierarchyTable, core::kHierarchyDictTable, {QStringLiteral("NodeName")});
    EXPECT_EQ(rowsOf(folder, core::kHierarchyDictTable), rowsOf(scratch, core::kHierarchyDictTable));
}

TEST_F(MainDataModule, at_the_largest_node_id_a_new_branch_takes_the_lowest_free_id_from_1000) {
    // With INT_MAX present there is no id above the highest. NextNodeID falls back to 1000, which
    // is itself taken, so the insert has to search upwards: 1000 and 1001 are used and 1002 is
    // free. The second insert then passes 1002 and 1003 and takes 1004.
    AddRows(core::kHierarchyTable, {1000, 1001, 1003, INT_MAX});
    Module().ConnectDatabase(folder);
    EXPECT_EQ(views.NextNodeID, 1000);
    EXPECT_EQ(Module().InsertBranch(0, QStringLiteral("Overflow"), 0, 0), 1002);
    EXPECT_EQ(Module().InsertBranch(0, QStringLiteral("Overflow"), 0, 0), 1004);
}

TEST_F(MainDataModule, locate_node_positions_the_hierarchy_and_the_view_table) {
    db::CreateTableFile(folder, QStringLiteral("Books.DB"), core::ViewTableDef(TViewDef{}));
    // Each node stands for one outcome: 1000 has a record in both tables, 1001 has none in the
    // View table, and 1002 has both but gets a NodeType that fits no View.
    AddRows(core::kHierarchyTable, {1000, 1001, 1002});
    AddRows(QStringLiteral("Books.DB"), {1000, 1002});
    {
        db::Table h;
        h.SetDatabaseName(folder);
        h.SetTableName(core::kHierarchyTable);
        h.Open();
        ASSERT_TRUE(h.FindKey({1002}));
        h.Edit();
        h.FieldByName("NodeType")->SetAsInteger(1);  // names no View
        h.Post();
    }
    Module().ConnectDatabase(folder);
    TtsTable books;
    books.SetDatabaseName(folder);
    books.SetTableName(QStringLiteral("Books.DB"));
    books.Open();
    // One View is defined, at index 0. NodeType picks the entry, so the untouched nodes lead to
    // Books.DB and the value 1 given to node 1002 lies past the end.
    views.ViewDefs.emplace_back();
    views.ViewDefs[0].DataTable = &books;

    EXPECT_TRUE(Module().LocateNode(1000));
    EXPECT_EQ(books.FieldByName("NodeID")->AsInteger(), 1000);
    EXPECT_FALSE(Module().LocateNode(1001));  // no record in the View table
    EXPECT_FALSE(Module().LocateNode(1002));  // NodeType names no View
    EXPECT_FALSE(Module().LocateNode(4711));

    // Both tables are put on a known record first, so the checks below can show that an id of zero
    // or less is refused without moving either of them.
    ASSERT_TRUE(Module().LocateNode(1000));
    const int before = Module().Hierarchy->FieldByName("NodeID")->AsInteger();
    EXPECT_FALSE(Module().LocateNode(0));
    EXPECT_FALSE(Module().LocateNode(-3));
    EXPECT_EQ(Module().Hierarchy->FieldByName("NodeID")->AsInteger(), before);
    EXPECT_EQ(books.FieldByName("NodeID")->AsInteger(), 1000);
}

TEST_F(MainDataModule, the_connections_and_tables_carry_the_names_and_settings_of_the_module) {
    Module().ConnectDatabase(folder);
    EXPECT_EQ(Module().DSDB->Params(), QStringList{QStringLiteral("PATH=") + QDir::cleanPath(folder)});
    // Connecting makes the module's Registry the program-wide settings table, and disconnecting
    // must take it back, as the check for nullptr near the end shows.
    EXPECT_EQ(core::SettingsTable(), Module().Registry);
    EXPECT_EQ(Module().Hierarchy->Tag(), 999);
    EXPECT_EQ(Module().Hierarchy->Updater(), Module().HierarchyUpdate);
    EXPECT_FALSE(Module().HierarchyWordsLink->ReverseField());
    EXPECT_EQ(Module().HierarchyCache->MemoryLimit(), 4000);
    // findChild searches by object name, so this holds only while the table is a QObject child of
    // the module and carries this very name.
    EXPECT_NE(Module().findChild<db::Table*>(QStringLiteral("TemplateLib")), nullptr);
    Module().ConnectLibrary(library);
    EXPECT_EQ(Module().LibraryDB->DatabaseName(), QStringLiteral("Library"));
    Module().MaskLibrary->Open();
    EXPECT_EQ(Module().MaskLibrary->Folder(), QDir::cleanPath(library));
    Module().DisconnectDatabase();
    EXPECT_EQ(core::SettingsTable(), nullptr);
    EXPECT_FALSE(Module().Hierarchy->Active());
}

/// Whether Hierarchy.DB's stored definition holds the index on ParentNodeID;NodeName.
bool HasParentIndex(const QString& folder) {
    // The definition is read from the file, not from a module, so the answer holds with no module
    // connected. A unique index on the same fields does not count, since one parent may hold two
    // branches of the same title.
    for (const db::IndexDef& ix : db::ReadTableDef(folder, core::kHierarchyTable).Indexes)
        if (ix.Fields.compare(core::kHierarchyParentIndexFields, Qt::CaseInsensitive) == 0 &&
            !ix.Options.testFlag(db::IndexOption::ixUnique))
            return true;
    return false;
}

TEST_F(MainDataModule, an_older_hierarchy_gains_its_parent_index_on_connecting_unless_the_file_cannot_be_changed) {
    EXPECT_TRUE(HasParentIndex(folder));  // a new database has it
    {
        db::Table t;
        t.SetDatabaseName(folder);
        t.SetTableName(core::kHierarchyTable);
        t.Open();
        // Parent 1000 gets a capitalised title and a title used twice. Ignoring case, the order
        // would be mu, mu, Yodel, zeta; compared by case, "Yodel" comes first because capitals
        // sort before small letters.
        const std::vector<std::tuple<int, int, QString>> rows{
            {1000, 0, "beta"}, {1001, 0, "alpha"}, {1002, 1000, "zeta"}, {1003, 1000, "Yodel"}, {1004, 1000, "mu"},
            {1005, 1000, "mu"}, {1006, 1001, "x"}};
        for (const auto& [id, parent, name] : rows) {
            t.Append();
            t.FieldByName("NodeID")->SetAsInteger(id);
            t.FieldByName("ParentNodeID")->SetAsInteger(parent);
            t.FieldByName("NodeName")->SetAsString(name);
            t.Post();
        }
    }
    // Children in the order of the index (titles compared case-sensitively, duplicates kept).
    const auto childrenOf = [&](int parent) {
        TtsTable& h = *Module().Hierarchy;
        h.SetIndexFieldNames(core::kHierarchyParentIndexFields);
        // The range fixes only the first index field, the parent, which leaves the children
        // ordered by the second, NodeName.
        h.SetRange({parent}, {parent});
        QStringList names;
        for (h.First(); !h.Eof(); h.Next()) names << h.FieldByName("NodeName")->AsString();
        // Goes back to the table's default order, so the next call and the other checks do not
        // inherit this index.
        h.SetIndexName(QString());
        return names;
    };
    enum class Obstacle { None, OpenInAnotherProgram, FailingWrite };
    // The round without an obstacle comes last, because the check after the loop needs the file to
    // end up with its index.
    for (const Obstacle obstacle : {Obstacle::OpenInAnotherProgram, Obstacle::FailingWrite, Obstacle::None}) {
        SCOPED_TRACE(int(obstacle));
        // The module must let go of the table before the index is deleted from its file. Only the
        // first round finds an index to delete, as the obstacles then keep it from being built.
        module.reset();
        if (HasParentIndex(folder)) db::DeleteIndexFromFile(folder, core::kHierarchyTable, core::kHierarchyParentIndex);
        ASSERT_FALSE(HasParentIndex(folder));
        QProcess holder;
        if (obstacle == Obstacle::OpenInAnotherProgram) {
            holder.start(QStringLiteral(DOSSARA_TABLE_HOLDER), {folder, core::kHierarchyTable});
            ASSERT_TRUE(holder.waitForStarted());
            ASSERT_TRUE(holder.waitForReadyRead(300000));
            // The helper reports "open" once it holds the table. Connecting any earlier could slip
            // in before it and find no obstacle.
            ASSERT_EQ(holder.readLine().trimmed(), "open");
        }
        if (obstacle == Obstacle::FailingWrite) db::testing::FailNthWrite(1);  // as a read-only folder refuses it
        EXPECT_NO_THROW(Module().ConnectDatabase(folder));
        db::testing::FailNthWrite(0);
        EXPECT_EQ(HasParentIndex(folder), obstacle == Obstacle::None);
        ASSERT_TRUE(Module().Hierarchy->Active());
        // The children must come out in index order in every round, including those where the file
        // still lacks the index.
        EXPECT_EQ(childrenOf(1000), QStringList({"Yodel", "mu", "mu", "zeta"}));
        EXPECT_EQ(childrenOf(0), QStringList({"alpha", "beta"}));
        EXPECT_EQ(childrenOf(1002), QStringList());
        if (obstacle == Obstacle::OpenInAnotherProgram) {
            // Closing its input is the signal for the helper to let go of the table and exit.
            holder.closeWriteChannel();
            ASSERT_TRUE(holder.waitForFinished(300000));
        }
    }
    // Connecting again leaves the index as it is.
    module.reset();
    Module().ConnectDatabase(folder);
    EXPECT_TRUE(HasParentIndex(folder));
    // Counting by name shows that a second connection did not add the index again beside the
    // first.
    EXPECT_EQ(std::count_if(Module().Hierarchy->IndexDefs().begin(), Module().Hierarchy->IndexDefs().end(),
                            [](const db::IndexDef& ix) { return ix.Name == core::kHierarchyParentIndex; }),
              1);
}

// Adds template helpers to the fixture. AddTemplate and PathOf work on the library file directly,
// while Insert goes through a module and so tests its handing out of ids.
class TemplateLibrary : public MainDataModule {
protected:
    // The ID is given by the caller, past the module's counter. Rows meant to count towards
    // NextTemplateID must be added before OpenTemplateLib.
    void AddTemplate(int id, const QString& name, const QString& path) {
        db::Table t;
        t.SetDatabaseName(library);
        t.SetTableName(core::kTemplateLibTable);
        t.Open();
        t.Append();
        t.FieldByName("ID")->SetAsInteger(id);
        t.FieldByName("Name")->SetAsString(name);
        t.FieldByName("Path")->SetAsString(path);
        t.Post();
    }
    // Reads through a fresh cursor, so it sees what was stored in the file. The text "<missing>"
    // keeps an absent record apart from one with an empty path.
    QString PathOf(int id) {
        db::Table t;
        t.SetDatabaseName(library);
        t.SetTableName(core::kTemplateLibTable);
        t.Open();
        return t.FindKey({id}) ? t.FieldByName("Path")->AsString() : QStringLiteral("<missing>");
    }
    // The ID is left unset on purpose, as PostTemplate is what assigns it. The table stays on the
    // new row, so a test can read the ID straight afterwards.
    void Insert(TMainDataMod& m, const QString& name) {
        m.TemplateLib->Append();
        m.TemplateLib->FieldByName("Name")->SetAsString(name);
        m.PostTemplate();
    }
};

TEST_F(TemplateLibrary, the_templates_path_is_rewritten_once_per_user) {
    Globals().TemplateFolder = QStringLiteral("/opt/dossara/Template/");
    AddTemplate(1, QStringLiteral("Blank"), QStringLiteral("<TEMPLATES>\\Blank"));
    AddTemplate(2, QStringLiteral("Recipes"), QStringLiteral("<templates>/Recipes"));
    AddTemplate(5, QStringLiteral("Indented"), QStringLiteral("  <TEMPLATES>/Indented"));  // cut before trimming
    AddTemplate(3, QStringLiteral("Elsewhere"), QStringLiteral("/srv/templates/Other"));
    Module().ConnectLibrary(library);
    Module().OpenTemplateLib();
    EXPECT_EQ(Module().NextTemplateID, 8);  // 6, and one more for each rewritten row's post
    EXPECT_EQ(Module().TemplateLib->FieldByName("ID")->AsInteger(), 1);  // back on the first row
    Module().TemplateLib->Close();
    // The marker goes together with the separator after it, whichever slash that is, because the
    // template folder already ends in one. The marker is matched in any case, as row 2 shows.
    EXPECT_EQ(PathOf(1), QStringLiteral("/opt/dossara/Template/Blank"));
    EXPECT_EQ(PathOf(2), QStringLiteral("/opt/dossara/Template/Recipes"));
    // The blanks before the marker keep it from being recognised, so this path stays exactly as it
    // was.
    EXPECT_EQ(PathOf(5), QStringLiteral("  <TEMPLATES>/Indented"));
    EXPECT_EQ(PathOf(3), QStringLiteral("/srv/templates/Other"));
    EXPECT_TRUE(core::ReadWinRegBool(QStringLiteral("Preferences"), QStringLiteral("TemplateCleanupDone"), false));

    // The flag is now set for this user, so a marker added later must survive the next opening
    // unchanged.
    AddTemplate(6, QStringLiteral("Later"), QStringLiteral("<TEMPLATES>\\Later"));
    Module().OpenTemplateLib();
    Module().TemplateLib->Close();
    EXPECT_EQ(PathOf(6), QStringLiteral("<TEMPLATES>\\Later"));
}

// Traced through: the highest ID is 1, so "First" gets 2 and "Second" 3. Posting the edit keeps ID
// 3 but uses up 4, which leaves 5 for "Third".
TEST_F(TemplateLibrary, inserted_templates_get_consecutive_ids_and_an_edit_between_skips_one) {
    AddTemplate(1, QStringLiteral("Blank"), QStringLiteral("/t/Blank"));
    Module().ConnectLibrary(library);
    Module().OpenTemplateLib();
    Insert(Module(), QStringLiteral("First"));
    Insert(Module(), QStringLiteral("Second"));
    EXPECT_EQ(Module().TemplateLib->FieldByName("ID")->AsInteger(), 3);
    Module().TemplateLib->Edit();
    Module().TemplateLib->FieldByName("Name")->SetAsString(QStringLiteral("Second, renamed"));
    Module().PostTemplate();
    Insert(Module(), QStringLiteral("Third"));
    EXPECT_EQ(Module().TemplateLib->FieldByName("ID")->AsInteger(), 5);
}

TEST_F(TemplateLibrary, two_modules_on_one_library_never_hand_out_the_same_template_id) {
    AddTemplate(1, QStringLiteral("Blank"), QStringLiteral("/t/Blank"));
    Module().ConnectLibrary(library);
    Module().OpenTemplateLib();
    TViewControl otherViews;
    TMainDataMod other(nullptr, &otherViews);
    // The second module gets a connection name of its own, as both would otherwise be called
    // "Library". Its TemplateLib must be pointed at the new name too, before it is opened.
    other.LibraryDB->SetDatabaseName(QStringLiteral("Library2"));
    other.ConnectLibrary(library);
    other.TemplateLib->SetDatabaseName(QStringLiteral("Library2"));
    other.OpenTemplateLib();
    EXPECT_EQ(other.NextTemplateID, 2);
    Insert(Module(), QStringLiteral("Mine"));
    // The first module has just taken 2, so the stale counter alone would give a duplicate. The
    // post has to check the table and move on to 3.
    Insert(other, QStringLiteral("Theirs"));  // its NextTemplateID still says 2
    EXPECT_EQ(Module().TemplateLib->FieldByName("ID")->AsInteger(), 2);
    EXPECT_EQ(other.TemplateLib->FieldByName("ID")->AsInteger(), 3);
}

TEST_F(MainDataModule, two_programs_inserting_branches_into_one_database_get_distinct_node_ids) {
    constexpr int kEach = 60;
    std::vector<std::unique_ptr<QProcess>> writers;
    for (int i = 0; i < 2; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProgram(QStringLiteral(DOSSARA_BRANCH_WRITER));
        p->setArguments({folder, QString::number(kEach), QStringLiteral("Writer %1").arg(i)});
        p->setProcessChannelMode(QProcess::SeparateChannels);
        writers.push_back(std::move(p));
    }
    // Both writers are started before either is waited for, so that their inserts can overlap.
    for (auto& p : writers) p->start();
    QSet<int> ids;
    for (auto& p : writers) {
        ASSERT_TRUE(p->waitForFinished(-1));
        ASSERT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        const QStringList lines = QString::fromUtf8(p->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        // One line per branch is expected; fewer would mean an insert without a reported id.
        ASSERT_EQ(lines.size(), kEach);
        for (const QString& line : lines) {
            const int id = line.toInt();
            EXPECT_GE(id, 1000);
            // The set is shared by both writers and would swallow a duplicate silently, so the
            // check must come before the insert.
            EXPECT_FALSE(ids.contains(id)) << "NodeID handed out twice: " << id;
            ids.insert(id);
        }
    }
    db::Table h;
    h.SetDatabaseName(folder);
    h.SetTableName(core::kHierarchyTable);
    h.Open();
    // The table must hold 120 rows, 60 from each writer. Together with the next check, this shows
    // that no branch was lost and that each stored id was reported by a writer.
    EXPECT_EQ(h.RecordCount(), 2 * kEach);
    for (h.First(); !h.Eof(); h.Next()) EXPECT_TRUE(ids.contains(h.FieldByName("NodeID")->AsInteger()));
    h.Close();
    EXPECT_EQ(db::VerifyTableFile(folder, core::kHierarchyTable).Level, 0);
    EXPECT_EQ(db::VerifyTableFile(folder, core::kHierarchyDictTable).Level, 0);
}

}  // namespace

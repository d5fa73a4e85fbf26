// "Save database as..." through the real main window on a copy of the sample database: the
// copy and the open of the new folder, the refusals (blank path, the open folder itself,
// also through a link), a failing copy, and copies taken while another program writes.

#include "services/database_copy.h"
#include "services/tests/folder_checks.h"
#include "services/gui/save_db.h"

#include "core/command_registry.h"
#include "core/globals.h"
#include "core/tests/sample_main_window.h"
#include "core/tests/small_database.h"
#include "core/view_control.h"

#include "platform/db/copy_mark.h"

#include "testsupport/child_process.h"
#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSplitter>

#include <gtest/gtest.h>
#include "test_paths.h"

namespace {

using testsupport::DialogAnswerer;
using servicestest::sqlite;
using servicestest::fingerprint;

/// The rows of every table file of the folder, "<file>: <count>".
QStringList rowCounts(const QString& folder) {
    QStringList out;
    for (const QString& name : QDir(folder).entryList({"*.db"}, QDir::Files, QDir::Name))
        out << name + ": " + sqlite(folder + "/" + name, "SELECT count(*) FROM \"" + name + "\"");
    return out;
}

class SaveDatabaseAs : public coretest::SampleMainWindow {
protected:
    void SetUp() override {
        PrepareMainWindow();
        InstallSaveDatabaseAs(form.get());
        OpenSample();
    }
    void TearDown() override {
        core::ClearCommands();
        if (form) form->close();
        form.reset();
        ViewControl().Clear();
        Globals().DatabaseOpen = false;
        Globals().CurrentFolder.clear();
    }

    /// Runs File > Save database as with the dialog filled in by `fill`; `then` adds the
    /// prompts that follow the dialog's own.
    void saveAs(std::function<void(TSaveDB&)> fill, DialogAnswerer& answers,
                const std::function<void()>& then = {}) {
        answers.ExpectModal<TSaveDB>(std::move(fill));
        if (then) then();
        ASSERT_TRUE(testsupport::TriggerAction(form.get(), "A_FileSaveAs"));
        EXPECT_EQ(answers.Pending(), 0);
    }

    /// Saves the open database over the database in `target` (not opened), answering Yes to
    /// replacing it.
    void saveOverDatabase(const QString& target) {
        DialogAnswerer answers;
        saveAs(
            [&](TSaveDB& d) {
                d.DBPath->setText(target);
                d.OpenNew->setChecked(false);
                testsupport::Click(&d, "OKBtn");
            },
            answers, [&] {
                answers.ExpectMessage("contains a Dossara database\\. Using this folder will destroy the existing database\\.",
                                      ui::Button::Yes, ui::MessageKind::Confirmation);
            });
    }
};

TEST_F(SaveDatabaseAs, copies_every_table_and_opens_the_copy_when_asked) {
    const QString before = sample;
    const QStringList sourceRows = rowCounts(sample);
    const QString target = m_dir.filePath("Saved copy");
    {
        DialogAnswerer answers;
        saveAs(
            [&](TSaveDB& d) {
                EXPECT_TRUE(d.DBPath->text().isEmpty());
                EXPECT_TRUE(d.OpenNew->isChecked());
                grab(&d, "save_db");
                d.DBPath->setText("  " + target + "  ");
                testsupport::Click(&d, "OKBtn");
            },
            answers, [&] {
                // The missing folder is offered to be made.
                answers.ExpectMessage("^Folder \".*Saved copy\" does not exist - do you want to create it\\?$",
                                      ui::Button::Yes, ui::MessageKind::Confirmation);
            });
    }
    EXPECT_EQ(Globals().CurrentFolder, QDir::cleanPath(target));
    // The source as the copy was taken: its rows, and the window layout written before.
    EXPECT_EQ(rowCounts(target), rowCounts(sample));
    EXPECT_EQ(rowCounts(target).filter("Registry.DB"), QStringList{"Registry.DB: " + QString::number(
                                                            sourceRows.filter("Registry.DB").value(0).section(' ', 1).toInt() + 4)});
    for (const QString& name : QDir(target).entryList({"*.db"}, QDir::Files))
        EXPECT_EQ(sqlite(target + "/" + name, "PRAGMA integrity_check"), "ok") << name.toStdString();
    EXPECT_TRUE(QDir(target).entryList({"*-journal"}, QDir::Files | QDir::Hidden).isEmpty());

    // Unticked: copied, the database open stays the one it was.
    const QString second = m_dir.filePath("Second");
    QDir().mkpath(second);  // empty: used without a question
    {
        DialogAnswerer answers;
        saveAs(
            [&](TSaveDB& d) {
                d.DBPath->setText(second);
                d.OpenNew->setChecked(false);
                testsupport::Click(&d, "OKBtn");
            },
            answers);
    }
    EXPECT_EQ(Globals().CurrentFolder, QDir::cleanPath(target));
    EXPECT_EQ(rowCounts(second), rowCounts(target));
    EXPECT_NE(before, target);
}

TEST_F(SaveDatabaseAs, refusals_keep_the_dialog_open_and_touch_no_file) {
    const QStringList source = fingerprint(sample);
    const QString link = m_dir.filePath("LinkToSample");
    ASSERT_TRUE(QFile::link(sample, link));
    const QString guard = "^The database path you specified is the same as the path of the database you have open\\. "
                          "You must close the database before you can use this path\\.$";
    struct Case {
        QString path;
        QString message;
        int helpContext;
    } cases[] = {
        {"   ", "^You must enter a database path\\.$", 10015},
        {sample, guard, 10128},
        {sample + "/", guard, 10128},
        {link, guard, 10128},
        {sample + "/../Sample", guard, 10128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        DialogAnswerer answers;
        answers.ExpectModal<TSaveDB>([&](TSaveDB& d) {
            d.DBPath->setText(c.path);
            testsupport::Click(&d, "OKBtn");
            EXPECT_TRUE(d.isVisible());  // the refusal keeps it open
            testsupport::Click(&d, "CancelBtn");
        });
        answers.ExpectMessage(c.message, ui::Button::Ok, ui::MessageKind::Error);
        QString path;
        bool openNew = true;
        EXPECT_FALSE(::SaveDatabaseAs(path, openNew));
        ASSERT_EQ(answers.Messages().size(), 1u);
        EXPECT_EQ(answers.Messages()[0].helpContext, c.helpContext);
    }
    EXPECT_EQ(fingerprint(sample), source);
    // The copy routine refuses the same folder by itself too.
    const services::TCopyOutcome same = services::CopyDatabaseFolder(sample, link);
    EXPECT_FALSE(same.Success);
    EXPECT_EQ(same.Code, services::CopyResult::kSameFolder);
    EXPECT_EQ(fingerprint(sample), source);
}

// Another program (the settings-table editor here) has the database in the chosen folder
// open: the dialog says so before it asks whether to replace that database, stays open, and
// nothing of the folder is touched; once the other program has closed it, the same path is
// saved to.
TEST_F(SaveDatabaseAs, a_database_another_program_has_open_is_refused_before_the_question_and_stays_as_it_was) {
    const QString target = m_dir.filePath("In use");
    servicestest::copyFolder(sample, target);
    const QStringList before = fingerprint(target);
    const auto other = servicestest::holdTableOpen(target, "Registry.DB");
    ASSERT_TRUE(other);
    {
        DialogAnswerer answers;
        answers.ExpectModal<TSaveDB>([&](TSaveDB& d) {
            d.DBPath->setText(target);
            testsupport::Click(&d, "OKBtn");
            EXPECT_TRUE(d.isVisible());  // the refusal keeps it open
            testsupport::Click(&d, "CancelBtn");
        });
        answers.ExpectMessage("^The database in \".*In use\" is open in another program, so it cannot be replaced now\\. "
                              "Close the database in the other program, then try again\\. Press F1 for help\\.$",
                              ui::Button::Ok, ui::MessageKind::Error);
        QString path;
        bool openNew = false;
        EXPECT_FALSE(::SaveDatabaseAs(path, openNew));
        ASSERT_EQ(answers.Messages().size(), 1u) << answers.Prompts().join("\n").toStdString();
        EXPECT_EQ(answers.Messages()[0].helpContext, 10014);
    }
    EXPECT_EQ(fingerprint(target), before);
    other->Send('x');
    ASSERT_EQ(other->Wait(), 0);
    saveOverDatabase(target);
    EXPECT_EQ(rowCounts(target), rowCounts(sample));
}

TEST_F(SaveDatabaseAs, a_copy_that_fails_is_reported_with_its_code) {
    const QString blocker = m_dir.filePath("plain-file");
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    DialogAnswerer answers;
    answers.ExpectModal<TSaveDB>([&](TSaveDB& d) { d.reject(); });
    QString path;
    bool openNew = true;
    EXPECT_FALSE(::SaveDatabaseAs(path, openNew));  // cancelled: nothing asked, nothing made
    EXPECT_TRUE(answers.Messages().empty());

    const services::TCopyOutcome blocked = services::CopyDatabaseFolder(sample, blocker + "/below");
    EXPECT_FALSE(blocked.Success);
    EXPECT_EQ(blocked.Code, services::CopyResult::kAccessDenied);
    EXPECT_TRUE(blocked.Text.contains("below")) << blocked.Text.toStdString();
}

TEST_F(SaveDatabaseAs, a_copy_whose_write_fails_on_a_full_disk_says_the_disk_is_full) {
    // A write of the copy fails (a folder stands where a table must go); whether the disk
    // is full decides what the user is told.
    const QString target = m_dir.filePath("Full disk");
    QDir().mkpath(target + "/Registry.DB/in the way");
    const services::TCopyOutcome refused = services::CopyDatabaseFolder(sample, target);
    EXPECT_FALSE(refused.Success);
    EXPECT_EQ(refused.Code, services::CopyResult::kAccessDenied);
    {
        coretest::FaultHooks hooks;
        hooks.DeviceFull();
        const services::TCopyOutcome full = services::CopyDatabaseFolder(sample, target);
        EXPECT_FALSE(full.Success);
        EXPECT_EQ(full.Code, services::CopyResult::kDiskFull);
        EXPECT_EQ(full.Text, "There is not enough space on the disk.");
    }
    // Never a database there: the folder is marked incomplete until a copy is whole.
    EXPECT_TRUE(QFile::exists(target + "/" + db::kIncompleteCopyMark));
    // Nothing in the way: the disk fills while the tables are copied, with no room at all
    // or with room for a part of them; a failing write there is no full disk.
    const long long rooms[] = {-2, 0, 4096, 65536};
    for (long long room : rooms) {
        SCOPED_TRACE(room);
        const QString clean = m_dir.filePath(QString("Fills up %1").arg(room));
        coretest::FaultHooks hooks;
        if (room < -1)
            hooks.DeviceFull();
        else
            hooks.Room(room);
        const services::TCopyOutcome full = services::CopyDatabaseFolder(sample, clean);
        EXPECT_FALSE(full.Success);
        EXPECT_EQ(full.Code, services::CopyResult::kDiskFull) << full.Text.toStdString();
        EXPECT_EQ(full.Text, "There is not enough space on the disk.");
        EXPECT_FALSE(QFile::exists(clean + "/Registry.DB"));
    }
    {
        coretest::FaultHooks hooks;
        hooks.FailNthWrite(2);
        const services::TCopyOutcome failed = services::CopyDatabaseFolder(sample, m_dir.filePath("Failing write"));
        EXPECT_FALSE(failed.Success);
        EXPECT_EQ(failed.Code, services::CopyResult::kAccessDenied) << failed.Text.toStdString();
    }
}

TEST_F(SaveDatabaseAs, copies_taken_while_another_program_writes_are_each_consistent) {
    form->CloseDatabase(true);
    QProcess writer;
    writer.start(QStringLiteral(DOSSARA_BRANCH_WRITER), {sample, "150", "Concurrent"});
    ASSERT_TRUE(writer.waitForStarted());
    ASSERT_TRUE(writer.waitForReadyRead(300000));
    int copies = 0;
    const int before = sqlite(sample + "/Hierarchy.DB", "SELECT count(*) FROM \"Hierarchy.DB\"").toInt();
    while (writer.state() == QProcess::Running && copies < 8) {
        const QString target = m_dir.filePath(QString("Copy%1").arg(copies++));
        const services::TCopyOutcome outcome = services::CopyDatabaseFolder(sample, target);
        ASSERT_TRUE(outcome.Success) << outcome.Text.toStdString();
        for (const QString& name : QDir(target).entryList(QDir::Files | QDir::Hidden)) {
            SCOPED_TRACE((target + "/" + name).toStdString());
            EXPECT_FALSE(name.endsWith("-journal"));
            EXPECT_EQ(sqlite(target + "/" + name, "PRAGMA integrity_check"), "ok");
        }
        const int rows = sqlite(target + "/Hierarchy.DB", "SELECT count(*) FROM \"Hierarchy.DB\"").toInt();
        EXPECT_GE(rows, before);
    }
    ASSERT_TRUE(writer.waitForFinished(120000));
    EXPECT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    EXPECT_GE(copies, 1);
}

}  // namespace

namespace {

/// Table files of a folder, and whatever a copy may leave behind (side folders, the mark).
QStringList tablesAndLeftovers(const QString& folder) {
    QStringList out = QDir(folder).entryList({"*.db", "*-journal", ".dossara-*", "*.part-*"},
                                             QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (QString& name : out) name = name.toLower();
    out.sort();
    return out;
}

TEST_F(SaveDatabaseAs, a_folder_holding_another_database_holds_only_the_saved_one_afterwards) {
    // Another database: the sample's tables plus two of its own.
    const QString target = m_dir.filePath("Other");
    servicestest::copyFolder(sample, target);
    for (const char* extra : {"Notes.DB", "NotesDict.DB"}) ASSERT_TRUE(QFile::copy(sample + "/Sources.DB", target + "/" + extra));
    saveOverDatabase(target);
    EXPECT_EQ(tablesAndLeftovers(target), tablesAndLeftovers(sample));
    EXPECT_EQ(rowCounts(target), rowCounts(sample));
}

TEST_F(SaveDatabaseAs, the_copy_carries_the_window_layout_and_closing_writes_to_the_copy) {
    const QString target = m_dir.filePath("Layout copy");
    const QString widthRow = "SELECT Value FROM \"Registry.DB\" WHERE Section = 'Forms' AND Key1 = 'Main' AND "
                             "Variable = 'MainPagesWidth'";
    form->resize(960, 640);
    QCoreApplication::processEvents();
    const QString sourceBefore = sqlite(sample + "/Registry.DB", widthRow);
    DialogAnswerer answers;
    saveAs(
        [&](TSaveDB& d) {
            d.DBPath->setText(target);
            testsupport::Click(&d, "OKBtn");
        },
        answers, [&] { answers.ExpectMessage("does not exist - do you want to create it", ui::Button::Yes); });
    ASSERT_EQ(Globals().CurrentFolder, QDir::cleanPath(target));
    // Closing now writes the layout, as it is, to the copy that is open.
    form->resize(1000, 700);
    QCoreApplication::processEvents();
    // The width the pages are to have beside the dock panel (nothing is docked here, so the
    // pages have the whole width meanwhile).
    const int pagesWidth =
        form->MainSplitter->width() - form->WantedDockPanelWidth() - form->MainSplitter->handleWidth();
    form->CloseDatabase(true);
    EXPECT_EQ(sqlite(target + "/Registry.DB", widthRow).toInt(), pagesWidth);
    EXPECT_NE(sqlite(target + "/Registry.DB", widthRow), sourceBefore);
}

/// Steps of a copy at which a test's child process stops and is killed.
struct KillPoint {
    const char* name;
    services::TCopyStep::StepStage stage;
    int occurrence;  ///< the how-manieth step of that stage
    bool intoOtherDatabase;  ///< the destination held another database
    const char* nextOpenSays;  ///< what opening the destination then says
};

TEST_F(SaveDatabaseAs, a_copy_killed_at_any_step_is_never_opened_and_the_next_copy_cleans_up) {
    static const KillPoint points[] = {
        {"while copying the third file", services::TCopyStep::stCopying, 3, false, "does not exist, or is missing required files"},
        {"when the copy is whole", services::TCopyStep::stInstalling, 1, false, "is incomplete"},
        {"while placing the files", services::TCopyStep::stPlacing, 4, false, "is incomplete"},
        {"while removing the other database's tables", services::TCopyStep::stRemoving, 1, true, "is incomplete"},
        {"while copying over another database", services::TCopyStep::stCopying, 2, true, ""},
    };
    form->CloseDatabase(true);
    for (const KillPoint& p : points) {
        SCOPED_TRACE(p.name);
        const QString target = m_dir.filePath(QString::fromUtf8(p.name).replace(' ', '-'));
        if (p.intoOtherDatabase) {
            servicestest::copyFolder(sample, target);
            ASSERT_TRUE(QFile::copy(sample + "/Sources.DB", target + "/Notes.DB"));
        }
        const QStringList before = servicestest::fingerprint(target);
        testsupport::ChildProcess child([&](int, int toParent) {
            int seen = 0;
            const services::TCopyOutcome outcome = services::CopyDatabaseFolder(sample, target, [&](const services::TCopyStep& s) {
                if (s.Stage != p.stage || ++seen != p.occurrence) return;
                (void)!::write(toParent, "k", 1);
                for (;;) ::pause();  // killed here
            });
            return outcome.Success ? 0 : 1;
        });
        ASSERT_TRUE(child.started());
        ASSERT_EQ(child.Receive(), 'k');
        child.Kill();
        child.Wait();
        {
            // What the next open sees.
            DialogAnswerer answers;
            if (*p.nextOpenSays) answers.ExpectMessage(QRegularExpression::escape(p.nextOpenSays), ui::Button::Ok,
                                                       ui::MessageKind::Error);
            const bool opened = form->OpenDatabase(target);
            EXPECT_EQ(opened, !*p.nextOpenSays);
            if (opened) {
                // Killed before anything was put in place: the other database as it was.
                form->CloseDatabase(true);
                QStringList now = servicestest::fingerprint(target);
                now.removeIf([](const QString& f) { return f.startsWith("Registry.DB "); });  // the open's layout
                QStringList was = before;
                was.removeIf([](const QString& f) { return f.startsWith("Registry.DB "); });
                EXPECT_EQ(now, was);
            }
        }
        // The next copy there cleans up what the killed one left and is the database.
        ASSERT_TRUE(services::CopyDatabaseFolder(sample, target).Success);
        EXPECT_EQ(tablesAndLeftovers(target), tablesAndLeftovers(sample));
        EXPECT_EQ(rowCounts(target), rowCounts(sample));
        DialogAnswerer none;
        EXPECT_TRUE(form->OpenDatabase(target));
        form->CloseDatabase(true);
    }
}

}  // namespace

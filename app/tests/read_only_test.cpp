// A database the program opened read-only (its disk was full when it opened): the Tools
// menu's maintenance commands that would write it are refused before anything starts, with
// the read-only message edits get, through the program's own start-up and menu.

#include "app/every_area.h"
#include "app/records_manager.h"

#include "core/globals.h"
#include "core/win_registry.h"

#include "platform/db/fault_injection.h"
#include "platform/settings/ini_document.h"

#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "test_paths.h"

namespace {

using testsupport::WaitFor;

// Copies the files that lie directly in the folder and does not descend into subfolders.
// QFile::copy does not overwrite an existing file and its result is not looked at, so the target
// should be a new folder.
void copyFiles(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::Files)) QFile::copy(from + "/" + name, to + "/" + name);
}

/// Every file of the folder with a digest of its bytes.
std::map<QString, QByteArray> folderState(const QString& folder) {
    // A file that cannot be opened gets no entry. Two states therefore also differ when a file has
    // become unreadable, not just when its bytes have changed.
    std::map<QString, QByteArray> state;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        QFile f(folder + "/" + name);
        if (f.open(QIODevice::ReadOnly)) state[name] = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
    }
    return state;
}

TEST(ReadOnlyDatabase, the_tools_menus_rebuilds_and_global_update_are_refused_before_they_start) {
    // Kept because opening a database moves the working folder. It is restored before the
    // temporary folder goes out of scope, so that the process is not standing in the folder being
    // removed.
    const QString startFolder = QDir::currentPath();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    settings::SetConfigRoot(dir.filePath("config"));
    app::RegisterRecordsAreas();
    const QString sample = dir.filePath("Sample");
    copyFiles(QStringLiteral(DOSSARA_SHIPPED_DIR "/Sample"), sample);
    copyFiles(QStringLiteral(DOSSARA_SHIPPED_DIR "/Library"), dir.filePath("Library"));
    Globals().LibraryFolder = dir.filePath("Library");
    Globals().ProgramFolder = dir.path() + "/";
    core::WriteWinRegBool("Preferences", "ShowStartupWizard", false);
    const auto before = folderState(sample);
    {
        auto manager = std::make_unique<app::RecordsManager>();
        TMainForm& form = manager->MainForm();
        {
            testsupport::DialogAnswerer answers;
            answers.ExpectMessage("^The disk that holds the database .+ is full", ui::Button::Ok, ui::MessageKind::Warning);
            // The full disk is simulated across start-up and switched off before any menu command
            // runs. The refusals below therefore come from the read-only state the program took on
            // while opening, not from a write that fails at that moment.
            db::testing::SetDeviceFull(true);
            form.SetSplashPauseMs(0);
            form.SetParameters({"/db:" + sample});
            form.show();
            ASSERT_TRUE(WaitFor([&] { return form.StartupDone(); }, 20000));
            db::testing::SetDeviceFull(false);
            ASSERT_TRUE(Globals().DatabaseOpen);
            ASSERT_TRUE(Globals().DatabaseReadOnly);
            EXPECT_EQ(answers.Pending(), 0);
        }
        struct Case {
            const char* action;
            const char* message;
        };
        const Case cases[] = {
            {"A_RebuildReport", "^This database is read-only: the report dictionary cannot be rebuilt\\.$"},
            {"A_RebuildIndex", "^This database is read-only: the search indexes cannot be rebuilt\\.$"},
            {"A_GlobalUpdate", "^This database is read-only: its fields cannot be updated\\.$"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.action);
            auto* action = form.findChild<QAction*>(QString::fromLatin1(c.action));
            ASSERT_NE(action, nullptr);
            // Triggering a disabled QAction does nothing, so without this check a greyed command
            // would show up as a message that never came.
            ASSERT_TRUE(action->isEnabled());
            testsupport::DialogAnswerer answers;  // no window opens: any other prompt fails the test
            answers.ExpectMessage(c.message, ui::Button::Ok);
            action->trigger();
            // Lets queued work run before the counts are read, so that a window opened a turn
            // later is noticed too.
            QApplication::processEvents();
            EXPECT_EQ(answers.Pending(), 0);
            EXPECT_EQ(answers.Messages().size(), 1u);
        }
        form.CloseDatabase(true);
        form.close();
        // No event loop runs between these lines, so deferred deletions have to be sent by hand,
        // once while the manager still lives and once after it is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        manager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QDir::setCurrent(startFolder);
    // Map equality compares names and digests, so an added, a removed or a changed file fails
    // here, including one touched while closing.
    EXPECT_EQ(folderState(sample), before);  // nothing was written
}

}  // namespace

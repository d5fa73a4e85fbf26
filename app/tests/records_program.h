#pragma once

// The records manager started the user's way for a window test: its own start-up
// (app::RecordsManager) on a copy of the shipped sample database and libraries, with settings
// of the test's own, ended by closing its main window (which writes the layout) and started
// again.

#include "app/every_area.h"
#include "app/records_manager.h"

#include "core/globals.h"
#include "core/gui/explorer.h"
#include "core/gui/main_form.h"
#include "core/settings_store.h"
#include "core/view_control.h"
#include "core/win_registry.h"

#include "platform/db/table.h"

#include "platform/settings/ini_document.h"

#include "testsupport/widget_helpers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

#include "test_paths.h"

namespace apptest {

/// The settings table (Registry.DB) of a database folder open for the settings routines while
/// the object lives, as when no program has the database open.
class SettingsTableOf {
public:
    explicit SettingsTableOf(const QString& folder) {
        m_table.SetDatabaseName(folder);
        m_table.SetTableName(core::kSettingsTableName);
        m_table.Open();
        core::SetSettingsTable(&m_table);
    }
    ~SettingsTableOf() { core::SetSettingsTable(nullptr); }
    SettingsTableOf(const SettingsTableOf&) = delete;
    SettingsTableOf& operator=(const SettingsTableOf&) = delete;

private:
    db::Table m_table;
};

class RecordsProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        (void)StartFolder();
        ASSERT_TRUE(m_dir.isValid());
        settings::SetConfigRoot(m_dir.filePath("config"));
        app::RegisterRecordsAreas();
        m_sample = m_dir.filePath("Sample");
        copyFiles(QStringLiteral(DOSSARA_SHIPPED_DIR "/Sample"), m_sample);
        copyFiles(QStringLiteral(DOSSARA_SHIPPED_DIR "/Library"), m_dir.filePath("Library"));
        Globals().LibraryFolder = m_dir.filePath("Library");
        Globals().ProgramFolder = m_dir.path() + "/";
        core::WriteWinRegBool("Preferences", "ShowStartupWizard", false);
        Start();
    }
    void TearDown() override {
        Stop();
        QDir::setCurrent(StartFolder());
    }

    /// The working folder the test program started in (the database open moves it).
    static const QString& StartFolder() {
        static const QString folder = QDir::currentPath();
        return folder;
    }

    /// A picture of the whole screen, frames and all, as the window manager shows it, into
    /// screenshots/ of the folder the test program started in.
    static void grabScreen(const QString& name) {
        const QString now = QDir::currentPath();
        QDir::setCurrent(StartFolder());
        QDir().mkpath(QStringLiteral("screenshots"));
        QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral("screenshots/%1.png").arg(name));
        QDir::setCurrent(now);
    }

    /// Starts the program on the sample, as "dossara /db:<sample>" does. With `asStored` the
    /// main window keeps the place and size the program gives it from the stored layout;
    /// otherwise it is made 600 x 440 at (20, 20), smaller than the offscreen screen
    /// (800 x 600), so that windows dropped beside it are on the screen.
    void Start(bool asStored = false) {
        m_manager = std::make_unique<app::RecordsManager>();
        TMainForm& form = Main();
        form.SetSplashPauseMs(0);
        form.SetParameters({"/db:" + m_sample});
        form.setGeometry(100, 100, 900, 600);
        form.show();
        ASSERT_TRUE(testsupport::WaitFor([&] { return form.StartupDone(); }, 20000));
        ASSERT_TRUE(Globals().DatabaseOpen);
        ASSERT_TRUE(testsupport::WaitFor(
            [] { return core::Explorer() && core::Explorer()->TreeView->topLevelItemCount() > 0; }));
        if (asStored) {
            QApplication::processEvents();
            return;
        }
        form.setGeometry(20, 20, 600, 440);
        ASSERT_TRUE(testsupport::WaitFor([&] { return form.geometry() == QRect(20, 20, 600, 440); }));
        QApplication::processEvents();
    }
    /// Ends the program the user's way: the main window closes (the layout is written).
    void Stop() {
        if (!m_manager) return;
        Main().close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_manager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void Restart(bool asStored = false) {
        Stop();
        Start(asStored);
    }
    /// Starts the program again with the first View floating at (200, 150), 360 x 420, shown
    /// at start, and no warning before customizing it; the main window as stored.
    void RestartWithFirstViewFloating() {
        const QString view = core::ViewKeyNumber(0);
        Stop();
        {
            SettingsTableOf settings(m_sample);
            core::WriteRegString("Views", view, "Layout", "ViewPosition", "200,150,360,420");
            core::WriteRegBool("Views", view, "Layout", "DockViewOnShow", false);
            core::WriteRegBool("Views", view, "Layout", "ShowViewOnStart", true);
            core::WriteRegBool("Preferences", "Messages", "Confirmation", "Views: Customize Warning", false);
        }
        Start(true);
    }
    TMainForm& Main() { return m_manager->MainForm(); }

    QTemporaryDir m_dir;
    QString m_sample;
    std::unique_ptr<app::RecordsManager> m_manager;

private:
    static void copyFiles(const QString& from, const QString& to) {
        QDir().mkpath(to);
        for (const QString& name : QDir(from).entryList(QDir::Files)) QFile::copy(from + "/" + name, to + "/" + name);
    }
};

}  // namespace apptest

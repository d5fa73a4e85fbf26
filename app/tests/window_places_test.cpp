// Where the records manager's windows come back after a restart, under a real X server with a
// window manager that frames them (scripts/with-x-server.sh: Xvfb and openbox), as on a
// user's desktop. The offscreen platform knows a window's frame before the window is shown;
// an X window manager tells it only after it has framed the window, and a window placed in
// between by the wrong corner climbs by its title bar at every start.

#include "app/tests/records_program.h"

#include "core/gui/explorer.h"
#include "core/gui/main_form.h"
#include "core/gui/tree_note_form.h"
#include "core/settings_store.h"
#include "core/view_control.h"

#include "testsupport/widget_helpers.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QSplitter>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace {

using testsupport::WaitFor;

/// Waits until the window manager has framed the window (its frame known and around it).
bool Framed(QWidget* window) {
    return WaitFor([window] { return window->isVisible() && window->frameGeometry() != window->geometry(); }, 10000);
}

class WindowPlaces : public apptest::RecordsProgramTest {};

TEST_F(WindowPlaces, the_test_runs_under_a_window_manager_that_frames_windows) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_TRUE(Framed(&Main()));
    EXPECT_GT(Main().geometry().top(), Main().frameGeometry().top()) << "a title bar above the inside";
}

// Every window that floats at start comes back where the layout a session left says, and the
// layout it writes at the close is the one it read: no window climbs or drifts over restarts.
// The places are drawn from a fixed seed (the tester's first: the explorer's frame at 700,280).
//
// Drawn: for each of the main window, the floated explorer, the floated tree notes, a floated
// View window and its floated note window, a place on the 1280 x 1024 screen that leaves the
// window whole on it (sizes fixed per window, each above the smallest the window takes). Each window is checked by the corner its layout
// keeps: the frame's for the form positions (main window, explorer), the inside's for the
// View, note and tree-notes positions. Left out: sizes (they are kept as they are stored),
// maximised and minimised windows, several screens.
TEST_F(WindowPlaces, every_floating_window_comes_back_where_the_layout_says_after_every_restart) {
    struct Window {
        const char* name;
        QSize size;
    };
    const Window windows[] = {{"Main", {600, 440}}, {"Explorer", {260, 480}}, {"TreeNotes", {300, 200}},
                              {"View", {420, 360}}, {"Note", {360, 200}}};
    std::mt19937 random(149);
    const auto draw = [&](const Window& w) {
        return QPoint(int(random() % unsigned(1280 - w.size.width() - 40)) + 10,
                      int(random() % unsigned(1024 - w.size.height() - 60)) + 30);
    };
    const QString view = core::ViewKeyNumber(0);
    Stop();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::map<std::string, QPoint> at;
        for (const Window& w : windows) at[w.name] = draw(w);
        if (round == 0) at["Explorer"] = QPoint(700, 280);
        const auto text = [&](const char* name, const QSize& size) {
            return QStringLiteral("%1,%2,%3,%4").arg(at[name].y()).arg(at[name].x()).arg(size.height()).arg(size.width());
        };
        const QRect treeNotes(at["TreeNotes"], windows[2].size);
        const QString treeNotesText = QStringLiteral("%1,%2,%3,%4")
                                          .arg(treeNotes.top()).arg(treeNotes.left())
                                          .arg(treeNotes.top() + treeNotes.height()).arg(treeNotes.left() + treeNotes.width());
        // Stored as a session left them (no program has the database open).
        const std::map<std::pair<QString, QString>, QString> layout = {
            {{"Forms/Main", "Position"}, text("Main", windows[0].size)},
            {{"Forms/Explorer", "Position"}, text("Explorer", windows[1].size)},
            {{"Forms/TreeNoteForm", "Position"}, treeNotesText},
            {{"Views/" + view, "ViewPosition"}, text("View", windows[3].size)},
            {{"Views/" + view, "NotePosition"}, text("Note", windows[4].size)},
        };
        const auto split = [](const QString& path) { return path.split(u'/'); };
        {
            apptest::SettingsTableOf settings(m_sample);
            for (const auto& [where, value] : layout)
                core::WriteRegString(split(where.first)[0], split(where.first)[1], QStringLiteral("Layout"), where.second, value);
            core::WriteRegBool("Forms", "Main", "Layout", "WasMaximized", false);
            core::WriteRegBool("Forms", "Explorer", "Layout", "Docked", false);
            core::WriteRegBool("Forms", "TreeNoteForm", "Layout", "Docked", false);
            core::WriteRegBool("Forms", "TreeNoteForm", "Layout", "Visible", true);
            core::WriteRegBool("Views", view, "Layout", "DockViewOnShow", false);
            core::WriteRegBool("Views", view, "Layout", "ShowViewOnStart", true);
            core::WriteRegBool("Views", view, "Layout", "DockNoteOnStart", false);
            core::WriteRegBool("Views", view, "Layout", "ShowNoteOnStart", true);
        }
        for (int start = 1; start <= 3; ++start) {
            SCOPED_TRACE(start);
            Start(true);
            ASSERT_TRUE(WaitFor([] { return core::TreeNotes() && ViewControl().ViewDefs[0].NoteWindow; }));
            QWidget* explorer = core::Explorer();
            QWidget* notes = core::TreeNotes();
            auto* viewWindow = qobject_cast<QWidget*>(ViewControl().GetViewWindow(0));
            auto* note = qobject_cast<QWidget*>(ViewControl().ViewDefs[0].NoteWindow.data());
            const std::pair<QWidget*, std::pair<const char*, bool>> checks[] = {
                {&Main(), {"Main", true}}, {explorer, {"Explorer", true}}, {notes, {"TreeNotes", false}},
                {viewWindow, {"View", false}}, {note, {"Note", false}}};
            for (const auto& [window, how] : checks) {
                SCOPED_TRACE(how.first);
                ASSERT_NE(window, nullptr);
                ASSERT_TRUE(window->isWindow());
                ASSERT_TRUE(Framed(window));
                const QPoint want = at[how.first];
                const auto corner = [window, byFrame = how.second] {
                    return byFrame ? window->frameGeometry().topLeft() : window->geometry().topLeft();
                };
                EXPECT_TRUE(WaitFor([&] { return corner() == want; }))
                    << "at " << corner().x() << "," << corner().y() << " instead of " << want.x() << "," << want.y();
            }
            Stop();
            apptest::SettingsTableOf settings(m_sample);
            for (const auto& [where, value] : layout)
                EXPECT_EQ(core::ReadRegString(split(where.first)[0], split(where.first)[1], QStringLiteral("Layout"), where.second, {}),
                          value)
                    << where.first.toStdString() << " " << where.second.toStdString();
        }
    }
}

// Maximised by the window manager after the program applied its layout (fresh settings, no
// split stored), the main window gives the explorer and the View pages half each.
TEST_F(WindowPlaces, a_window_maximised_with_fresh_settings_gives_the_explorer_half_of_it) {
    Main().showMaximized();
    ASSERT_TRUE(WaitFor([&] { return Main().isMaximized() && Main().width() > 1000; }, 10000));
    const auto half = [&] {
        const int room = Main().MainSplitter->width() - Main().MainSplitter->handleWidth();
        return std::abs(Main().LeftDockPanel->width() - room / 2) <= 1;
    };
    EXPECT_TRUE(WaitFor(half)) << Main().LeftDockPanel->width() << " of " << Main().MainSplitter->width();
}

}  // namespace

// Where the records manager's windows come back after a restart, under a real X server with a
// window manager that frames them (scripts/with-x-server.sh: Xvfb and openbox), as on a
// user's desktop. The offscreen platform knows a window's frame before the window is shown;
// an X window manager tells it only after it has framed the window, and a window placed in
// between by the wrong corner climbs by its title bar at every start.

#include "app/tests/records_program.h"

#include "core/gui/customize_toolbar.h"
#include "core/gui/explorer.h"
#include "core/gui/main_form.h"
#include "core/gui/tree_note_form.h"
#include "core/gui/view_form.h"
#include "core/settings_store.h"
#include "core/view_control.h"

#include "testsupport/widget_helpers.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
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
// The places are drawn from a fixed seed (the tester's first: the explorer's frame at 700,280;
// the third: the View and its note at "0,0", as a template another program wrote holds them).
//
// Drawn: for each of the main window, the floated explorer, the floated tree notes, a floated
// View window and its floated note window, a place on the 1280 x 1024 screen that leaves the
// window whole on it (sizes fixed per window, each above the smallest the window takes).
// Every stored form position keeps the frame's corner, so each window is checked by its
// frame's corner; at "0,0" the whole window, title bar and all, is on the screen. Left out:
// sizes (they are kept as they are stored), maximised and minimised windows, several screens.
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
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::map<std::string, QPoint> at;
        for (const Window& w : windows) at[w.name] = draw(w);
        if (round == 0) at["Explorer"] = QPoint(700, 280);
        if (round == 2) at["View"] = at["Note"] = QPoint(0, 0);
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
            const std::pair<QWidget*, const char*> checks[] = {
                {&Main(), "Main"}, {explorer, "Explorer"}, {notes, "TreeNotes"}, {viewWindow, "View"}, {note, "Note"}};
            for (const auto& [window, name] : checks) {
                SCOPED_TRACE(name);
                ASSERT_NE(window, nullptr);
                ASSERT_TRUE(window->isWindow());
                ASSERT_TRUE(Framed(window));
                const QPoint want = at[name];
                const auto corner = [window] { return window->frameGeometry().topLeft(); };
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

// The Customize toolbox stands 2 pixels right of the View window it designs, at its top (the
// frames of both): beside a View that floated before, and beside one that leaves its page
// for the designing (neither frame known when the toolbox is first placed). The View stands
// where it belongs: where its layout says when it floated, centred on the screen when it left
// its page (its frame's corner where centring its inside puts it); the toolbox beside it
// anywhere else is beside the wrong place.
TEST_F(WindowPlaces, the_customize_toolbox_stands_beside_the_view_window_at_its_top) {
    RestartWithFirstViewFloating();
    ASSERT_TRUE(WaitFor([] { return ViewControl().GetViewWindow(0) != nullptr; }));
    auto* form = qobject_cast<TViewBaseForm*>(ViewControl().GetViewWindow(0));
    ASSERT_NE(form, nullptr);
    for (const bool docked : {false, true}) {
        SCOPED_TRACE(docked ? "docked before" : "floating");
        if (docked) {
            form->SetDocked(true);
            ASSERT_FALSE(form->isWindow());
        }
        if (!docked) {
            ASSERT_TRUE(Framed(form));
        }
        ASSERT_TRUE(testsupport::Click(form, QStringLiteral("CustomizeBtn")));
        ASSERT_TRUE(WaitFor([] { return core::CustomizeToolbar() != nullptr; }));
        TCustomizeToolbar* toolbox = core::CustomizeToolbar();
        ASSERT_TRUE(form->isWindow());
        ASSERT_TRUE(Framed(form));
        ASSERT_TRUE(Framed(toolbox));
        const auto beside = [&] {
            const QRect view = form->frameGeometry();
            const QPoint place = docked ? QPoint((1280 - form->width()) / 2, (1024 - form->height()) / 2) : QPoint(150, 200);
            return view.topLeft() == place &&
                   toolbox->frameGeometry().topLeft() == QPoint(view.right() + 1 + 2, view.top());
        };
        EXPECT_TRUE(WaitFor(beside)) << "the toolbox at " << toolbox->frameGeometry().x() << ","
                                     << toolbox->frameGeometry().y() << ", the View at " << form->frameGeometry().x()
                                     << "," << form->frameGeometry().y() << " " << form->frameGeometry().width();
        grabScreen(docked ? QStringLiteral("customize_toolbox_beside_view_left_its_page")
                          : QStringLiteral("customize_toolbox_beside_view"));
        ASSERT_TRUE(testsupport::Click(toolbox, QStringLiteral("CancelBtn")));
        ASSERT_TRUE(WaitFor([] { return core::CustomizeToolbar() == nullptr; }));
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

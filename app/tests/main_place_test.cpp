// Where the main window comes back when the program ended with it maximised, under a real X
// server and window manager (scripts/with-x-server.sh: Xvfb and openbox), started by the
// program's own start-up on the sample database. The layout keeps the window's place in its
// normal state (Position) and whether it was maximised (WasMaximized): a main window ended
// maximised starts maximised again, and taken out of that state, by the program or by the
// manager as its frame's button does, it stands at the place it had before it was maximised,
// whoever maximised it (the program, or the manager by itself) and however the program ended
// (the window's close box, File Exit, or its close asked by the program). A window maximised
// and given its normal state again before the end comes back at its normal place, not
// maximised. The main window has no Escape of its own: it is not ended by Escape.

#include "app/tests/records_program.h"
#include "app/tests/window_states.h"

#include "core/gui/form_helpers.h"
#include "core/gui/main_form.h"
#include "core/settings_store.h"

#include "testsupport/widget_helpers.h"

#include <QAction>
#include <QApplication>

#include <gtest/gtest.h>

#include <sstream>

namespace {

using apptest::Framed;
using testsupport::WaitFor;

using apptest::Geometry;

enum class Ending { CloseBox, FileExit, Closed };
enum class Mover { Program, Manager };

const char* NameOf(Ending e) {
    switch (e) {
    case Ending::CloseBox: return "close_box";
    case Ending::FileExit: return "file_exit";
    case Ending::Closed: return "closed";
    }
    return "";
}

const char* NameOf(Mover m) { return m == Mover::Program ? "program" : "manager"; }

/// The place drawn for the main window: frame corner (160, 120), inside 640 x 450, as the
/// layout stores it (top, left, height, width).
const QRect kDrawn(160, 120, 640, 450);
const char* const kDrawnText = "120,160,450,640";

class MainPlace : public apptest::RecordsProgramTest {
protected:
    /// Starts the program with the main window's layout at the drawn place, not maximised.
    void StartAtDrawnPlace() {
        Stop();
        {
            apptest::SettingsTableOf settings(m_sample);
            core::WriteRegString("Forms", "Main", "Layout", "Position", kDrawnText);
            core::WriteRegBool("Forms", "Main", "Layout", "WasMaximized", false);
        }
        Start(true);
    }

    /// The main window's layout as the settings table holds it (read while no program runs).
    QString StoredPosition() {
        apptest::SettingsTableOf settings(m_sample);
        return core::ReadRegString("Forms", "Main", "Layout", "Position", QString());
    }
    bool StoredMaximised() {
        apptest::SettingsTableOf settings(m_sample);
        return core::ReadRegBool("Forms", "Main", "Layout", "WasMaximized", false);
    }

    bool SetMaximised(Mover mover, bool maximised) {
        QWidget& w = Main();
        if (mover == Mover::Manager) return apptest::ManagerSetsMaximised(&w, maximised);
        if (maximised) w.showMaximized();
        else w.showNormal();
        return true;
    }

    /// Waits until the main window is maximised and the manager has put it there.
    bool Maximised() {
        QWidget& w = Main();
        return WaitFor([&] { return w.isMaximized() && w.height() > kDrawn.height() + 200 && apptest::AtServerPlace(&w); },
                       10000);
    }

    /// Waits until the main window stands at the drawn place in its normal state.
    bool AtDrawnPlace() {
        QWidget& w = Main();
        return WaitFor([&] { return !w.isMaximized() && apptest::AtServerPlace(&w) && core::FormPlace(&w) == kDrawn; },
                       10000);
    }

    /// Ends the program the given way.
    void End(Ending ending) {
        TMainForm& main = Main();
        switch (ending) {
        case Ending::CloseBox:
            ASSERT_TRUE(apptest::ManagerCloses(&main));
            ASSERT_TRUE(WaitFor([&] { return !main.isVisible(); }, 10000));
            break;
        case Ending::FileExit: {
            auto* exit = main.findChild<QAction*>(QStringLiteral("A_FileExit"));
            ASSERT_NE(exit, nullptr);
            exit->trigger();
            ASSERT_TRUE(WaitFor([&] { return !main.isVisible(); }, 10000));
            break;
        }
        case Ending::Closed:
            break;
        }
        Stop();
    }
};

// The main window maximised when the program ends: maximised by the program or by the
// manager, ended by its close box, File Exit or its close, started again maximised, and
// un-maximised by the program or the manager back at the drawn place.
TEST_F(MainPlace, a_main_window_maximised_when_the_program_ends_keeps_its_normal_place) {
    struct Case {
        Mover maximiser;
        Ending ending;
        Mover restorer;
    };
    const Case cases[] = {
        {Mover::Program, Ending::Closed, Mover::Program},   {Mover::Manager, Ending::Closed, Mover::Manager},
        {Mover::Program, Ending::CloseBox, Mover::Manager}, {Mover::Manager, Ending::CloseBox, Mover::Program},
        {Mover::Program, Ending::FileExit, Mover::Program}, {Mover::Manager, Ending::FileExit, Mover::Manager},
    };
    for (const Case& c : cases) {
        const std::string name =
            std::string("maximised_by_") + NameOf(c.maximiser) + "_" + NameOf(c.ending) + "_restored_by_" + NameOf(c.restorer);
        SCOPED_TRACE(name);
        const QString picture = QStringLiteral("main_place_") + QString::fromStdString(name);
        StartAtDrawnPlace();
        ASSERT_TRUE(Framed(&Main()));
        ASSERT_TRUE(AtDrawnPlace()) << "at " << Geometry(core::FormPlace(&Main()));
        grabScreen(picture + QStringLiteral("_before"));

        ASSERT_TRUE(SetMaximised(c.maximiser, true));
        ASSERT_TRUE(Maximised()) << Geometry(Main().geometry());
        End(c.ending);
        EXPECT_EQ(StoredPosition(), QString::fromLatin1(kDrawnText));
        EXPECT_TRUE(StoredMaximised());

        Start(true);
        ASSERT_TRUE(Framed(&Main()));
        EXPECT_TRUE(Maximised()) << Geometry(Main().geometry());
        grabScreen(picture + QStringLiteral("_started_maximised"));
        ASSERT_TRUE(SetMaximised(c.restorer, false));
        EXPECT_TRUE(AtDrawnPlace()) << "un-maximised at " << Geometry(core::FormPlace(&Main())) << ", drawn place "
                                    << Geometry(kDrawn);
        grabScreen(picture + QStringLiteral("_after"));
    }
}

// The main window maximised and given its normal state again before the program ends: the
// layout keeps the normal place, and the next start shows it there, not maximised.
TEST_F(MainPlace, a_main_window_maximised_and_restored_before_the_end_comes_back_at_its_normal_place) {
    for (const Mover mover : {Mover::Program, Mover::Manager}) {
        SCOPED_TRACE(NameOf(mover));
        StartAtDrawnPlace();
        ASSERT_TRUE(Framed(&Main()));
        ASSERT_TRUE(AtDrawnPlace()) << "at " << Geometry(core::FormPlace(&Main()));
        ASSERT_TRUE(SetMaximised(mover, true));
        ASSERT_TRUE(Maximised());
        ASSERT_TRUE(SetMaximised(mover, false));
        ASSERT_TRUE(AtDrawnPlace()) << "restored at " << Geometry(core::FormPlace(&Main()));
        End(Ending::FileExit);
        EXPECT_EQ(StoredPosition(), QString::fromLatin1(kDrawnText));
        EXPECT_FALSE(StoredMaximised());
        Start(true);
        ASSERT_TRUE(Framed(&Main()));
        EXPECT_TRUE(AtDrawnPlace()) << "back at " << Geometry(core::FormPlace(&Main()));
        grabScreen(QStringLiteral("main_place_restored_before_the_end_by_") + QString::fromLatin1(NameOf(mover)));
    }
}

}  // namespace

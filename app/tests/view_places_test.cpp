// Where a floating View window comes back when the program ended with it maximised, under a
// real X server and window manager (scripts/with-x-server.sh: Xvfb and openbox), the View
// opened by the program's own start-up from the sample database. The View keeps the place
// and size of its window in its normal state (ViewPosition): a window maximised when the
// program ends comes back at that place, in its normal state, whatever closed first (the main
// window, or the View by its close box or its Close button), whoever maximised it (the program, or the manager by
// itself as its frame's button does), and also after an end refused for a changed record and
// the change dropped with Escape. The View's floating note window keeps its normal place
// (NotePosition) the same way.

#include "app/tests/records_program.h"
#include "app/tests/window_states.h"

#include "core/gui/explorer.h"
#include "core/gui/form_helpers.h"
#include "core/gui/view_form.h"
#include "core/settings_store.h"
#include "core/view_control.h"

#include "platform/ui/dialog_service.h"

#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <sstream>

namespace {

using apptest::Framed;
using testsupport::WaitFor;

using apptest::Geometry;

enum class Ending { MainWindowFirst, ViewCloseBoxFirst, ViewCloseButtonFirst, RefusedThenEscape };
enum class Maximiser { Program, Manager };

struct Case {
    const char* name;
    int view;
    Maximiser maximiser;
    Ending ending;
};

class ViewPlaces : public apptest::RecordsProgramTest {
protected:
    /// Starts the program with the View floating at 200,150 (top, left), 360 x 420, shown
    /// at start.
    void StartWithViewFloating(int view) {
        Stop();
        {
            apptest::SettingsTableOf settings(m_sample);
            const QString key = core::ViewKeyNumber(view);
            core::WriteRegString("Views", key, "Layout", "ViewPosition", "200,150,360,420");
            core::WriteRegBool("Views", key, "Layout", "DockViewOnShow", false);
            core::WriteRegBool("Views", key, "Layout", "ShowViewOnStart", true);
            core::WriteRegBool("Views", key, "Layout", "ShowNoteOnStart", false);
        }
        Start(true);
    }

    static TViewBaseForm* FormOf(int view) {
        if (!WaitFor([view] { return ViewControl().GetViewWindow(view) != nullptr; })) return nullptr;
        return qobject_cast<TViewBaseForm*>(ViewControl().GetViewWindow(view));
    }

    static bool SelectBranchOf(int view) { return apptest::SelectBranchOf(view); }

    /// The View's ViewPosition as the settings table holds it (read while no program runs).
    QString StoredPosition(int view) {
        apptest::SettingsTableOf settings(m_sample);
        return core::ReadRegString("Views", core::ViewKeyNumber(view), "Layout", "ViewPosition", QString());
    }

    static QString PositionText(const QRect& place) {
        return QStringLiteral("%1,%2,%3,%4").arg(place.top()).arg(place.left()).arg(place.height()).arg(place.width());
    }
};

// A View maximised when the program ends: the table of cases runs through the first and the
// second View, maximised by the program or by the manager itself, and ended with the main
// window closed first, with the View's close box or Close button first, and after an end refused for a
// changed record whose change Escape drops.
TEST_F(ViewPlaces, a_view_maximised_when_the_program_ends_comes_back_at_its_normal_place) {
    const Case cases[] = {
        {"first_view_main_window_first", 0, Maximiser::Program, Ending::MainWindowFirst},
        {"first_view_close_box_first", 0, Maximiser::Program, Ending::ViewCloseBoxFirst},
        {"first_view_by_the_manager_main_window_first", 0, Maximiser::Manager, Ending::MainWindowFirst},
        {"second_view_by_the_manager_close_box_first", 1, Maximiser::Manager, Ending::ViewCloseBoxFirst},
        {"second_view_main_window_first", 1, Maximiser::Program, Ending::MainWindowFirst},
        {"second_view_close_button_first", 1, Maximiser::Manager, Ending::ViewCloseButtonFirst},
        {"first_view_refused_then_escape", 0, Maximiser::Manager, Ending::RefusedThenEscape},
    };
    ASSERT_GT(ViewControl().GetViewCount(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString picture = QStringLiteral("view_places_") + QString::fromLatin1(c.name);
        StartWithViewFloating(c.view);
        TViewBaseForm* form = FormOf(c.view);
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(Framed(form));
        ASSERT_TRUE(WaitFor([&] { return apptest::AtServerPlace(form); }, 10000));
        const QRect normal = core::FormPlace(form);
        const QRect inside = form->geometry();
        ASSERT_EQ(normal.size(), QSize(420, 360));
        grabScreen(picture + QStringLiteral("_before"));

        if (c.maximiser == Maximiser::Program) form->showMaximized();
        else ASSERT_TRUE(apptest::ManagerSetsMaximised(form, true));
        ASSERT_TRUE(WaitFor([&] { return form->isMaximized() && form->height() > inside.height() + 100; }, 10000))
            << Geometry(form->geometry());
        ASSERT_TRUE(WaitFor([&] { return apptest::AtServerPlace(form); }, 10000));
        grabScreen(picture + QStringLiteral("_maximised"));

        switch (c.ending) {
        case Ending::MainWindowFirst:
            Stop();
            break;
        case Ending::ViewCloseBoxFirst: {
            QPointer<TViewBaseForm> closing(form);
            ASSERT_TRUE(apptest::ManagerCloses(form));
            ASSERT_TRUE(WaitFor([&] { return closing.isNull(); }, 10000));
            Stop();
            break;
        }
        case Ending::ViewCloseButtonFirst: {
            QPointer<TViewBaseForm> closing(form);
            ASSERT_TRUE(testsupport::Click(form, QStringLiteral("CloseBtn")));
            ASSERT_TRUE(WaitFor([&] { return closing.isNull(); }, 10000));
            Stop();
            break;
        }
        case Ending::RefusedThenEscape: {
            ASSERT_TRUE(SelectBranchOf(c.view));
            ASSERT_TRUE(WaitFor([&] { return form->findChild<QWidget*>(QStringLiteral("HiderPanel"))->isVisible(); }));
            // A text field of the View, typed into.
            QLineEdit* edit = nullptr;
            for (const TViewFieldDef& f : ViewControl().ViewDefs[size_t(c.view)].FieldDefs)
                if (auto* e = qobject_cast<QLineEdit*>(f.EditControl.data());
                    e && !edit && f.FieldType == u'S' && f.FieldMask.isEmpty() && e->isVisible() && !e->isReadOnly())
                    edit = e;
            ASSERT_NE(edit, nullptr);
            const QString was = edit->text();
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_End);
            QTest::keyClicks(edit, QStringLiteral("x"));
            ASSERT_TRUE(WaitFor([&] { return ViewControl().ViewDefs[size_t(c.view)].RecordModified; }));
            {
                testsupport::DialogAnswerer answers;
                answers.ExpectMessage(QStringLiteral("You must save or cancel your changes before you can continue\\."),
                                      ui::Button::Ok);
                EXPECT_FALSE(Main().close());
                ASSERT_TRUE(WaitFor([&] { return answers.Pending() == 0; }, 10000));
            }
            EXPECT_TRUE(form->isMaximized());
            QTest::keyClick(edit, Qt::Key_Escape);
            ASSERT_TRUE(WaitFor([&] { return !ViewControl().ViewDefs[size_t(c.view)].RecordModified; }));
            EXPECT_EQ(edit->text(), was);
            Stop();
            break;
        }
        }
        EXPECT_EQ(StoredPosition(c.view), PositionText(normal));

        Start(true);
        form = FormOf(c.view);
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(Framed(form));
        EXPECT_TRUE(WaitFor([&] { return apptest::AtServerPlace(form) && core::FormPlace(form) == normal; }, 10000))
            << "back at " << Geometry(core::FormPlace(form)) << ", normal place " << Geometry(normal);
        EXPECT_FALSE(form->isMaximized());
        EXPECT_EQ(form->geometry(), inside);
        grabScreen(picture + QStringLiteral("_after"));
    }
}

// A maximised View docked with its Dock button keeps its normal place, and floats again
// there in its normal state; the next start shows it floating there too.
TEST_F(ViewPlaces, a_maximised_view_docked_floats_again_at_its_normal_place) {
    for (const Maximiser maximiser : {Maximiser::Program, Maximiser::Manager}) {
        SCOPED_TRACE(maximiser == Maximiser::Program ? "by the program" : "by the manager");
        StartWithViewFloating(0);
        TViewBaseForm* form = FormOf(0);
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(Framed(form));
        ASSERT_TRUE(WaitFor([&] { return apptest::AtServerPlace(form); }, 10000));
        const QRect normal = core::FormPlace(form);
        const QRect inside = form->geometry();
        if (maximiser == Maximiser::Program) form->showMaximized();
        else ASSERT_TRUE(apptest::ManagerSetsMaximised(form, true));
        ASSERT_TRUE(WaitFor([&] { return form->isMaximized() && form->height() > inside.height() + 100; }, 10000));
        ASSERT_TRUE(testsupport::Click(form, QStringLiteral("DockBtn")));
        ASSERT_TRUE(WaitFor([&] { return !form->isWindow(); }));
        const core::ViewRect kept = ViewControl().GetViewPosition(0);
        EXPECT_EQ(QRect(kept.Left, kept.Top, kept.Width, kept.Height), normal);
        grabScreen(QStringLiteral("view_places_maximised_view_docked"));
        ASSERT_TRUE(testsupport::Click(form, QStringLiteral("DockBtn")));
        ASSERT_TRUE(form->isWindow());
        ASSERT_TRUE(Framed(form));
        EXPECT_TRUE(WaitFor([&] { return apptest::AtServerPlace(form) && core::FormPlace(form) == normal; }, 10000))
            << "floats at " << Geometry(core::FormPlace(form)) << ", normal place " << Geometry(normal);
        EXPECT_FALSE(form->isMaximized());
        grabScreen(QStringLiteral("view_places_maximised_view_floated_again"));
        Restart(true);
        form = FormOf(0);
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(Framed(form));
        EXPECT_TRUE(WaitFor([&] { return apptest::AtServerPlace(form) && core::FormPlace(form) == normal; }, 10000))
            << "back at " << Geometry(core::FormPlace(form)) << ", normal place " << Geometry(normal);
        EXPECT_FALSE(form->isMaximized());
    }
}

// The View's floating note window, maximised when the program ends, keeps its normal place
// too (NotePosition), whatever closed first.
TEST_F(ViewPlaces, a_floating_note_maximised_when_the_program_ends_comes_back_at_its_normal_place) {
    for (const bool viewFirst : {false, true}) {
        SCOPED_TRACE(viewFirst ? "the View's close box first" : "the main window first");
        Stop();
        {
            apptest::SettingsTableOf settings(m_sample);
            const QString key = core::ViewKeyNumber(0);
            core::WriteRegString("Views", key, "Layout", "ViewPosition", "200,150,360,420");
            core::WriteRegString("Views", key, "Layout", "NotePosition", "120,700,220,360");
            core::WriteRegBool("Views", key, "Layout", "DockViewOnShow", false);
            core::WriteRegBool("Views", key, "Layout", "ShowViewOnStart", true);
            core::WriteRegBool("Views", key, "Layout", "ShowNoteOnStart", true);
            core::WriteRegBool("Views", key, "Layout", "DockNoteOnStart", false);
        }
        Start(true);
        TViewBaseForm* form = FormOf(0);
        ASSERT_NE(form, nullptr);
        const auto noteOf = [] { return qobject_cast<QWidget*>(ViewControl().ViewDefs[0].NoteWindow.data()); };
        ASSERT_TRUE(WaitFor([&] { return noteOf() && noteOf()->isWindow(); }));
        QWidget* note = noteOf();
        ASSERT_TRUE(Framed(note));
        ASSERT_TRUE(WaitFor([&] { return apptest::AtServerPlace(note); }, 10000));
        const QRect normal = core::FormPlace(note);
        ASSERT_EQ(normal, QRect(700, 120, 360, 220));
        ASSERT_TRUE(apptest::ManagerSetsMaximised(note, true));
        ASSERT_TRUE(WaitFor([&] { return note->isMaximized() && note->height() > 400; }, 10000));
        grabScreen(QStringLiteral("view_places_note_maximised"));
        if (viewFirst) {
            QPointer<TViewBaseForm> closing(form);
            ASSERT_TRUE(apptest::ManagerCloses(form));
            ASSERT_TRUE(WaitFor([&] { return closing.isNull(); }, 10000));
        }
        Stop();
        {
            apptest::SettingsTableOf settings(m_sample);
            EXPECT_EQ(core::ReadRegString("Views", core::ViewKeyNumber(0), "Layout", "NotePosition", QString()),
                      QStringLiteral("120,700,220,360"));
        }
        Start(true);
        ASSERT_TRUE(WaitFor([&] { return noteOf() && noteOf()->isWindow(); }));
        note = noteOf();
        ASSERT_TRUE(Framed(note));
        EXPECT_TRUE(WaitFor([&] { return apptest::AtServerPlace(note) && core::FormPlace(note) == normal; }, 10000))
            << "back at " << Geometry(core::FormPlace(note)) << ", normal place " << Geometry(normal);
        EXPECT_FALSE(note->isMaximized());
        grabScreen(QStringLiteral("view_places_note_back"));
    }
}

}  // namespace

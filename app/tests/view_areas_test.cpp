// A View window's areas (the title strip, the field area and the docked note's area below
// it) when the window changes size and comes back, under a real X server and window manager
// (scripts/with-x-server.sh: Xvfb and openbox), the View opened by the program's own start-up
// from the sample database. A window returned to the size it had shows its areas as they
// were: nothing collapsed, every field where it was, and the View's stored layout (the note's
// share, the window's place) as before. Maximising goes to the window manager: Qt's request
// is the _NET_WM_STATE message a frame button sends, and the manager does the rest.

#include "app/tests/records_program.h"
#include "app/tests/window_states.h"

#include "core/gui/customize_toolbar.h"
#include "core/gui/form_helpers.h"
#include "core/gui/view_form.h"
#include "core/settings_store.h"
#include "core/view_control.h"

#include "testsupport/widget_helpers.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTreeWidget>
#include <QSplitter>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

namespace {

using apptest::Framed;
using apptest::StateChanges;
using testsupport::WaitFor;

/// What the user sees of a View window's areas, and what its definition keeps of them.
struct Areas {
    int title = 0;  ///< the title strip's height (0 when hidden)
    int field = 0;  ///< the field area's height
    int note = 0;   ///< the docked note's area height (0 when no note is docked)
    int share = 0;  ///< NoteDockHeight of the definition
    int noteLeast = 0;  ///< the least height of the docked note's area
    int top = 0;    ///< where the field area starts in the window
    QList<QRect> fields;  ///< every shown field control's place in the field area
    bool operator==(const Areas&) const = default;
};

std::string Describe(const Areas& a) {
    std::ostringstream out;
    out << "top " << a.top << ", title " << a.title << ", field area " << a.field << ", note area " << a.note << " (least " << a.noteLeast << "), share " << a.share
        << ", " << a.fields.size() << " fields";
    return out.str();
}

using apptest::Geometry;

int ShownHeight(const QWidget* w) { return w && w->isVisible() ? w->height() : 0; }

Areas AreasOf(TViewBaseForm* form, int view) {
    Areas a;
    a.title = ShownHeight(form->findChild<QWidget*>(QStringLiteral("TitlePanel")));
    a.field = ShownHeight(form->findChild<QWidget*>(QStringLiteral("ScrollBox")));
    a.note = ShownHeight(form->findChild<QWidget*>(QStringLiteral("BottomDockPanel")));
    if (const QWidget* scroll = form->findChild<QWidget*>(QStringLiteral("ScrollBox"))) a.top = scroll->mapTo(form, QPoint()).y();
    a.share = ViewControl().GetNoteDockHeight(view);
    if (const QWidget* dock = form->findChild<QWidget*>(QStringLiteral("BottomDockPanel")); dock && dock->isVisible())
        a.noteLeast = std::max(dock->minimumHeight(), dock->minimumSizeHint().height());
    const TViewDef& v = ViewControl().ViewDefs[size_t(view)];
    for (const TViewFieldDef& f : v.FieldDefs)
        if (auto* edit = qobject_cast<QWidget*>(f.EditControl.data()); edit && f.FieldIsVisible && !f.MarkedForDelete)
            a.fields << (edit->isVisible() ? edit->geometry() : QRect());
    return a;
}

/// The areas hold no collapsed part: the field area shows and every field in it shows.
::testing::AssertionResult NoneCollapsed(const Areas& a, bool noteDocked) {
    if (a.field <= 1) return ::testing::AssertionFailure() << "the field area collapsed: " << Describe(a);
    if (noteDocked && a.note <= 0) return ::testing::AssertionFailure() << "the note area collapsed: " << Describe(a);
    for (const QRect& r : a.fields)
        if (r.isNull()) return ::testing::AssertionFailure() << "a field is hidden: " << Describe(a);
    return ::testing::AssertionSuccess();
}

/// The docked note takes its share of the split area (the field area the rest), as the View
/// definition keeps it: the state a window settles in whatever sizes it went through.
bool ShareApplied(const Areas& a) {
    const int s = a.field + a.note;
    if (a.note == 0) return true;
    // A split area too small for the share leaves the note its least height.
    const int field = std::max(1, int(std::lround(s - double(s) * a.share / 100000.0)));
    return a.field == std::max(1, std::min(field, s - a.noteLeast));
}

/// The window's strips stand where their shown parts put them: the toolbar right below the
/// dock grip when that shows, at the top when it does not.
bool LaidOut(const TViewBaseForm* form) {
    const QWidget* grip = form->findChild<QWidget*>(QStringLiteral("DockGrip"));
    const QWidget* bar = form->findChild<QWidget*>(QStringLiteral("ViewFormToolBar"));
    return grip && bar && bar->y() == (grip->isVisible() ? grip->geometry().bottom() + 1 : 0);
}

/// The areas once the window has settled.
Areas SettledAreasOf(TViewBaseForm* form, int view) {
    Areas a;
    WaitFor([&] { return LaidOut(form) && ShareApplied(a = AreasOf(form, view)); }, 10000);
    return a;
}

/// The View's layout rows as the settings table holds them.
QStringList StoredLayout(int view) {
    const QString key = core::ViewKeyNumber(view);
    QStringList out;
    for (const char* name : {"ViewPosition", "NoteDockHeight", "NoteIsDocked", "TitlePanelHeight"})
        out << QString::fromLatin1(name) + u'=' + core::ReadRegString("Views", key, "Layout", name, QString());
    return out;
}

class ViewAreas : public apptest::RecordsProgramTest {
protected:
    static bool SelectBranchOf(int view) { return apptest::SelectBranchOf(view, 3); }

    /// Starts the program with the Views named opened floating at start-up, their notes
    /// docked, and no warning before customizing.
    void StartWithViews(const QList<int>& views, const std::function<void(const QString&)>& more = {}) {
        Stop();
        {
            apptest::SettingsTableOf settings(m_sample);
            for (const int view : views) {
                const QString key = core::ViewKeyNumber(view);
                core::WriteRegBool("Views", key, "Layout", "DockViewOnShow", false);
                core::WriteRegBool("Views", key, "Layout", "ShowViewOnStart", true);
                core::WriteRegBool("Views", key, "Layout", "ViewTitleVisible", true);
                core::WriteRegBool("Views", key, "Layout", "ShowNoteOnStart", true);
                core::WriteRegBool("Views", key, "Layout", "DockNoteOnStart", true);
                if (more) more(key);
            }
            core::WriteRegBool("Preferences", "Messages", "Confirmation", "Views: Customize Warning", false);
        }
        Start(true);
    }

    TViewBaseForm* FormOf(int view) {
        if (!WaitFor([view] { return ViewControl().GetViewWindow(view) != nullptr; })) return nullptr;
        return qobject_cast<TViewBaseForm*>(ViewControl().GetViewWindow(view));
    }

    /// The window is maximised or minimised by the manager and brought back (by the manager's
    /// restore, or by the program itself while the View is customized): its areas come back
    /// as they were.
    void ExpectStateAndBack(TViewBaseForm* form, int view, Qt::WindowState state, bool refused, const QString& picture) {
        const QString name = picture + (state == Qt::WindowMaximized ? QStringLiteral("_maximised") : QStringLiteral("_minimised"));
        SCOPED_TRACE(name.toStdString());
        const QRect before = form->geometry();
        const Areas areas = SettledAreasOf(form, view);
        ASSERT_TRUE(LaidOut(form) && ShareApplied(areas)) << Describe(areas);
        const QStringList stored = StoredLayout(view);
        ASSERT_TRUE(NoneCollapsed(areas, true));
        StateChanges changes(form, state);
        if (state == Qt::WindowMaximized) form->showMaximized();
        else form->showMinimized();
        ASSERT_TRUE(WaitFor([&] { return changes.count > 0; }, 10000));
        if (!refused) {
            if (state == Qt::WindowMaximized) {
                ASSERT_TRUE(WaitFor([&] { return form->height() > before.height(); }, 10000));
                EXPECT_TRUE(ShareApplied(AreasOf(form, view)) && NoneCollapsed(AreasOf(form, view), true) &&
                            AreasOf(form, view).field > areas.field)
                    << Describe(AreasOf(form, view));
                grabScreen(name);
            }
            form->showNormal();
        }
        // The areas are right as soon as the window has its size back: it is never drawn
        // with the division of another size.
        EXPECT_TRUE(WaitFor([&] { return !(form->windowState() & state) && form->isVisible() && form->geometry() == before; }, 10000));
        EXPECT_TRUE(AreasOf(form, view) == areas)
            << "before: " << Describe(areas) << " at " << Geometry(before) << "; after: " << Describe(AreasOf(form, view))
            << " at " << Geometry(form->geometry());
        EXPECT_TRUE(NoneCollapsed(AreasOf(form, view), true));
        EXPECT_TRUE(WaitFor([&] { return StoredLayout(view) == stored; }, 10000))
            << "before: " << stored.join(u' ').toStdString() << "; after: " << StoredLayout(view).join(u' ').toStdString();
        grabScreen(name + QStringLiteral("_back"));
    }

    /// The window made smaller (its note's area no longer fits beside the fields) and its
    /// size given back: the areas as they were.
    void ExpectSmallerAndBack(TViewBaseForm* form, int view, const QString& picture) {
        SCOPED_TRACE(picture.toStdString());
        const QSize before = form->size();
        const Areas areas = SettledAreasOf(form, view);
        ASSERT_TRUE(LaidOut(form) && ShareApplied(areas)) << Describe(areas);
        const QSize small(std::max(200, before.width() * 2 / 3), std::max(120, before.height() / 3));
        form->resize(small);
        ASSERT_TRUE(WaitFor([&] { return form->size() != before; }, 10000));
        grabScreen(picture + QStringLiteral("_smaller"));
        form->resize(before);
        EXPECT_TRUE(WaitFor([&] { return form->size() == before; }, 10000));
        EXPECT_TRUE(AreasOf(form, view) == areas) << "before: " << Describe(areas) << "; after: " << Describe(AreasOf(form, view));
        EXPECT_TRUE(NoneCollapsed(AreasOf(form, view), true));
        grabScreen(picture + QStringLiteral("_resized_back"));
    }
};

// The first View floating with its note docked: maximised and restored by the manager, made
// smaller and given its size back, then the same while it is customized (the program undoes
// a maximise then); and the View customized from its page.
TEST_F(ViewAreas, a_view_window_back_at_its_size_shows_its_areas_as_they_were) {
    StartWithViews({0}, [](const QString& key) { core::WriteRegString("Views", key, "Layout", "ViewPosition", "200,150,360,420"); });
    TViewBaseForm* form = FormOf(0);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(Framed(form));
    ASSERT_TRUE(WaitFor([&] { return ShownHeight(form->findChild<QWidget*>(QStringLiteral("BottomDockPanel"))) > 0; }));
    ASSERT_TRUE(WaitFor([&] { return NoneCollapsed(AreasOf(form, 0), true); }));
    grabScreen(QStringLiteral("view_areas_floating"));
    for (const Qt::WindowState state : {Qt::WindowMaximized, Qt::WindowMinimized})
        ExpectStateAndBack(form, 0, state, false, QStringLiteral("view_areas_floating"));
    ExpectSmallerAndBack(form, 0, QStringLiteral("view_areas_floating"));

    for (const bool docked : {false, true}) {
        const QString name = docked ? QStringLiteral("view_areas_customized_from_its_page")
                                    : QStringLiteral("view_areas_customized_floating");
        SCOPED_TRACE(name.toStdString());
        if (docked) {
            form->SetDocked(true);
            ASSERT_FALSE(form->isWindow());
        }
        ASSERT_TRUE(testsupport::Click(form, QStringLiteral("CustomizeBtn")));
        ASSERT_TRUE(WaitFor([] { return core::CustomizeToolbar() != nullptr; }));
        ASSERT_TRUE(form->isWindow());
        ASSERT_TRUE(Framed(form));
        ASSERT_TRUE(WaitFor([&] { return NoneCollapsed(AreasOf(form, 0), true); }));
        grabScreen(name);
        ExpectStateAndBack(form, 0, Qt::WindowMaximized, true, name);
        ExpectSmallerAndBack(form, 0, name);
        ASSERT_TRUE(testsupport::Click(core::CustomizeToolbar(), QStringLiteral("CancelBtn")));
        ASSERT_TRUE(WaitFor([] { return core::CustomizeToolbar() == nullptr; }));
    }
}

// A title strip taller than its least height in a window made smaller than its strips: the
// strip is squeezed while the window is small, has its height back when the window is made
// larger again, and its stored height stays what it was through the layout the resizes
// write and through the end of the program.
TEST_F(ViewAreas, a_title_strip_squeezed_by_a_small_window_has_its_height_back) {
    StartWithViews({0}, [](const QString& key) {
        core::WriteRegString("Views", key, "Layout", "ViewPosition", "200,150,360,420");
        core::WriteRegInt("Views", key, "Layout", "TitlePanelHeight", 64);
    });
    TViewBaseForm* form = FormOf(0);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(Framed(form));
    ASSERT_TRUE(WaitFor([&] { return ShownHeight(form->findChild<QWidget*>(QStringLiteral("BottomDockPanel"))) > 0; }));
    const Areas areas = SettledAreasOf(form, 0);
    ASSERT_EQ(areas.title, 64) << Describe(areas);
    grabScreen(QStringLiteral("view_areas_tall_title"));
    const QSize before = form->size();
    const auto storedSize = [] {
        const QStringList p = core::ReadRegString("Views", core::ViewKeyNumber(0), "Layout", "ViewPosition", QString()).split(u',');
        return p.size() == 4 ? QSize(p[3].toInt(), p[2].toInt()) : QSize();
    };
    // The least height the window takes holds the title strip at its least height only.
    const int least = std::max(form->minimumSize().height(), form->minimumSizeHint().height());
    for (const QSize& size : {QSize(before.width(), least), QSize(before.width() + 40, least + 20)}) {
        form->resize(size);
        ASSERT_TRUE(WaitFor([&] { return form->size() == size && LaidOut(form); }, 10000))
            << Geometry(form->geometry()) << " least " << form->minimumSize().height() << " hint " << form->minimumSizeHint().height();
        EXPECT_LT(AreasOf(form, 0).title, 64) << Describe(AreasOf(form, 0));
        EXPECT_TRUE(WaitFor([&] { return storedSize() == size; }, 10000));
        EXPECT_EQ(StoredLayout(0).last(), QStringLiteral("TitlePanelHeight=64"));
        grabScreen(QStringLiteral("view_areas_tall_title_squeezed_%1").arg(size.height()));
    }
    form->resize(before);
    EXPECT_TRUE(WaitFor([&] { return form->size() == before && storedSize() == before; }, 10000));
    EXPECT_TRUE(WaitFor([&] { return AreasOf(form, 0) == areas; }, 10000))
        << "before: " << Describe(areas) << "; after: " << Describe(AreasOf(form, 0));
    EXPECT_EQ(StoredLayout(0).last(), QStringLiteral("TitlePanelHeight=64"));
    grabScreen(QStringLiteral("view_areas_tall_title_back"));
    // Made small again and left so: the next start shows the window small, the strip
    // squeezed, and its height back once the window is larger.
    form->resize(before.width(), least);
    ASSERT_TRUE(WaitFor([&] { return storedSize() == QSize(before.width(), least); }, 10000));
    Restart(true);
    form = FormOf(0);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(Framed(form));
    form->resize(before);
    EXPECT_TRUE(WaitFor([&] { return form->size() == before && LaidOut(form) && AreasOf(form, 0).title == 64; }, 10000))
        << Describe(AreasOf(form, 0));
}

// Drawn sizes over every View of the sample database (the View definitions the program
// loads), each View drawn a note docked or not, a title strip shown or not with a height of
// its own, and a note share; each window then goes through drawn sequences of the manager's
// maximise and restore and of resizes (a window made smaller than its strips squeezes the
// title strip for a while), and is given its size back: its areas must be as they were, the
// title strip at its height, the note's share applied, nothing collapsed, the stored layout
// unchanged. Then the program ends with drawn windows maximised (by the program or by the
// manager itself), the main window closed first or the Views' close boxes first in a drawn
// order: each View comes back at its normal place, not maximised, its title strip at its
// height.
// Left out: minimising (the manager hides the window; the case above covers it), a floating
// note window (it does not share the View window's height), customize mode (the case above
// covers it, the program undoing the manager's maximise), shares below 10 % or above 90 %
// (a split area too small for the note's least height is given to the note), and moves of
// the splitters by the user.
TEST_F(ViewAreas, drawn_resizes_of_every_view_give_its_areas_back) {
    std::mt19937 random(20261218u);
    const auto draw = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const int views = ViewControl().GetViewCount();
    ASSERT_GT(views, 0);
    struct Drawn {
        bool docked;
        bool title;
        int share;
        int titleHeight;
    };
    std::vector<Drawn> drawn;
    QList<int> all;
    for (int view = 0; view < views; ++view) {
        all << view;
        const bool docked = draw(0, 3) != 0;
        const bool title = draw(0, 1) == 1;
        const int share = draw(10, 90) * 1000 + draw(0, 999);
        drawn.push_back({docked, title, share, draw(0, 1) == 0 ? 24 : draw(25, 90)});
    }
    StartWithViews(all, [&](const QString& key) {
        const Drawn& d = drawn[size_t(key.toInt())];
        core::WriteRegBool("Views", key, "Layout", "ShowNoteOnStart", d.docked);
        core::WriteRegBool("Views", key, "Layout", "DockNoteOnStart", d.docked);
        core::WriteRegBool("Views", key, "Layout", "ViewTitleVisible", d.title);
        core::WriteRegInt("Views", key, "Layout", "NoteDockHeight", d.share);
        core::WriteRegInt("Views", key, "Layout", "TitlePanelHeight", d.titleHeight);
    });
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (int view = 0; view < views; ++view) {
        const Drawn& d = drawn[size_t(view)];
        TViewBaseForm* form = FormOf(view);
        ASSERT_NE(form, nullptr);
        SCOPED_TRACE(ViewControl().ViewDefs[size_t(view)].ViewName.toStdString());
        ASSERT_TRUE(Framed(form));
        ASSERT_EQ(ViewControl().GetNoteDockHeight(view), d.share);
        ASSERT_TRUE(SelectBranchOf(view));
        ASSERT_TRUE(WaitFor([&] { return form->findChild<QWidget*>(QStringLiteral("HiderPanel"))->isVisible(); }));
        ASSERT_TRUE(WaitFor([&] { return (ShownHeight(form->findChild<QWidget*>(QStringLiteral("BottomDockPanel"))) > 0) == d.docked; }));
        form->raise();
        if (d.title) {
            EXPECT_EQ(SettledAreasOf(form, view).title, d.titleHeight);
        }
        for (int sequence = 0; sequence < 3; ++sequence) {
            const QRect before = form->geometry();
            const Areas areas = SettledAreasOf(form, view);
            const QStringList stored = StoredLayout(view);
            std::ostringstream steps;
            steps << (d.docked ? "note docked" : "no note") << (d.title ? ", title" : "") << ", share " << d.share << ":";
            ASSERT_TRUE(LaidOut(form) && ShareApplied(areas)) << steps.str() << " " << Describe(areas);
            ASSERT_TRUE(NoneCollapsed(areas, d.docked)) << steps.str();
            for (int step = draw(1, 4); step > 0; --step) {
                if (draw(0, 2) == 0) {
                    const bool maximise = !form->isMaximized();
                    steps << (maximise ? " maximise" : " restore");
                    if (maximise) form->showMaximized();
                    else form->showNormal();
                    EXPECT_TRUE(WaitFor([&] { return form->isMaximized() == maximise; }, 10000))
                        << steps.str() << " state 0x" << std::hex << int(form->windowState()) << std::dec << " at "
                        << Geometry(form->geometry()) << " from " << Geometry(before);
                } else {
                    if (form->isMaximized()) {
                        steps << " restore";
                        form->showNormal();
                        EXPECT_TRUE(WaitFor([&] { return !form->isMaximized(); }, 10000)) << steps.str();
                    }
                    const QSize size(draw(260, screen.width() - 60), draw(200, screen.height() - 60));
                    steps << " " << size.width() << "x" << size.height();
                    form->resize(size);
                    EXPECT_TRUE(WaitFor([&] { return form->size() == size; }, 10000)) << steps.str();
                }
                // Between the steps the division follows the share too, from the moment the
                // window has its size.
                EXPECT_TRUE(ShareApplied(AreasOf(form, view))) << steps.str() << " " << Describe(AreasOf(form, view));
            }
            if (form->isMaximized()) {
                steps << " restore";
                form->showNormal();
                EXPECT_TRUE(WaitFor([&] { return !form->isMaximized(); }, 10000)) << steps.str();
            }
            form->resize(before.size());
            EXPECT_TRUE(WaitFor([&] { return form->size() == before.size(); }, 10000)) << steps.str();
            EXPECT_TRUE(AreasOf(form, view) == areas)
                << steps.str() << "; before: " << Describe(areas) << "; after: " << Describe(AreasOf(form, view));
            EXPECT_TRUE(NoneCollapsed(AreasOf(form, view), d.docked)) << steps.str();
            EXPECT_EQ(ViewControl().GetNoteDockHeight(view), d.share) << steps.str();
            EXPECT_TRUE(WaitFor([&] { return StoredLayout(view).mid(1) == stored.mid(1); }, 10000))
                << steps.str() << "; before: " << stored.join(u' ').toStdString()
                << "; after: " << StoredLayout(view).join(u' ').toStdString();
        }
        grabScreen(QStringLiteral("view_areas_drawn_%1").arg(view + 1));
    }

    // The end, with drawn windows maximised.
    std::vector<QRect> normal(static_cast<size_t>(views));
    std::vector<QRect> inside(static_cast<size_t>(views));
    std::ostringstream ending;
    for (int view = 0; view < views; ++view) {
        TViewBaseForm* form = FormOf(view);
        ASSERT_NE(form, nullptr);
        normal[size_t(view)] = core::FormPlace(form);
        inside[size_t(view)] = form->geometry();
        const int how = draw(0, 2);  // 0 normal, 1 maximised by the program, 2 by the manager
        ending << " " << view << (how == 0 ? " normal" : how == 1 ? " maximised" : " maximised by the manager");
        if (how == 0) continue;
        if (how == 1) form->showMaximized();
        else ASSERT_TRUE(apptest::ManagerSetsMaximised(form, true));
        ASSERT_TRUE(WaitFor([&] { return form->isMaximized() && form->height() > inside[size_t(view)].height(); }, 10000))
            << ending.str();
    }
    grabScreen(QStringLiteral("view_areas_drawn_ending"));
    if (draw(0, 1) == 1) {
        ending << "; the Views' close boxes first:";
        std::vector<int> order(static_cast<size_t>(views));
        for (int view = 0; view < views; ++view) order[size_t(view)] = view;
        std::shuffle(order.begin(), order.end(), random);
        for (const int view : order) {
            ending << " " << view;
            QPointer<TViewBaseForm> closing(FormOf(view));
            ASSERT_TRUE(apptest::ManagerCloses(closing));
            ASSERT_TRUE(WaitFor([&] { return closing.isNull(); }, 10000)) << ending.str();
        }
    } else {
        ending << "; the main window first";
    }
    Stop();
    Start(true);
    for (int view = 0; view < views; ++view) {
        const Drawn& d = drawn[size_t(view)];
        SCOPED_TRACE(ViewControl().ViewDefs[size_t(view)].ViewName.toStdString());
        TViewBaseForm* form = FormOf(view);
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(Framed(form));
        ASSERT_TRUE(SelectBranchOf(view));
        ASSERT_TRUE(WaitFor([&] { return form->findChild<QWidget*>(QStringLiteral("HiderPanel"))->isVisible(); }));
        EXPECT_TRUE(WaitFor([&] { return apptest::AtServerPlace(form) && core::FormPlace(form) == normal[size_t(view)]; }, 10000))
            << ending.str() << ": back at " << Geometry(core::FormPlace(form)) << ", normal place " << Geometry(normal[size_t(view)]);
        EXPECT_FALSE(form->isMaximized()) << ending.str();
        EXPECT_EQ(form->geometry().size(), inside[size_t(view)].size()) << ending.str();
        if (d.title) {
            EXPECT_TRUE(WaitFor([&] { return AreasOf(form, view).title == d.titleHeight; }, 10000))
                << ending.str() << ": " << Describe(AreasOf(form, view));
        }
    }
    grabScreen(QStringLiteral("view_areas_drawn_after_the_end"));
}

}  // namespace

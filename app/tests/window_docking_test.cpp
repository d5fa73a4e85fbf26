// Windows docked and floated by dragging, as a user does it in the records manager: the
// program's own start-up (app::RecordsManager on a copy of the sample database), the View,
// note, tree-notes and explorer windows dragged by their grip strip with QTest mouse moves
// into each dock area and out again, with "Allow drag and dock" on and off, and the layout
// read back after the program starts again.

#include "app/records_manager.h"
#include "app/tests/records_program.h"

#include "core/globals.h"
#include "core/main_data_mod.h"
#include "core/gui/dock_grip.h"
#include "core/gui/explorer.h"
#include "core/gui/confirm_dialogs.h"
#include "core/gui/main_form.h"
#include "core/gui/note_base_form.h"
#include "core/gui/splash_screen.h"
#include "core/gui/tree_note_form.h"
#include "core/gui/view_form.h"
#include "core/settings_store.h"
#include "core/view_control.h"
#include "core/view_layer.h"
#include "core/win_registry.h"

#include "fulltext/table/ts_table.h"
#include "fulltext/table/ts_update.h"

#include "platform/db/field.h"
#include "platform/settings/ini_document.h"
#include "platform/ui/dialog_service.h"

#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QRubberBand>
#include <QScrollBar>
#include <QScreen>
#include <QSplitter>
#include <QContextMenuEvent>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <memory>

#include "test_paths.h"

namespace {

using testsupport::WaitFor;


class WindowDocking : public apptest::RecordsProgramTest {
protected:
    TViewBaseForm* ViewWindow(int view) {
        return qobject_cast<TViewBaseForm*>(ViewControl().GetViewWindow(view));
    }
    TNoteBaseForm* NoteWindow(int view) {
        return qobject_cast<TNoteBaseForm*>(ViewControl().ViewDefs[size_t(view)].NoteWindow.data());
    }
    static core::TDockGrip* Grip(QWidget* window) {
        return window ? window->findChild<core::TDockGrip*>(QStringLiteral("DockGrip"), Qt::FindDirectChildrenOnly)
                      : nullptr;
    }
    static QRect ScreenRect(QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }
    /// Where a window dropped on the main window's left dock area docks, on the screen.
    QRect LeftDockZone() {
        const QRect zone = Main().LeftDockZone();
        return QRect(Main().MainSplitter->mapToGlobal(zone.topLeft()), zone.size());
    }
    /// Drags the splitter between the dock panel and the View pages with the mouse until the
    /// panel is about `panelWidth` pixels wide.
    void DragSplitterTo(int panelWidth) {
        QSplitterHandle* handle = Main().MainSplitter->handle(1);
        const QPoint grip(handle->width() / 2, handle->height() / 2);
        const int delta = panelWidth - Main().LeftDockPanel->width();
        const QPoint from = handle->mapToGlobal(grip);
        QTest::mousePress(handle, Qt::LeftButton, {}, grip);
        // The handle moves with the mouse: each point is given in its coordinates of the moment.
        QTest::mouseMove(handle, handle->mapFromGlobal(from + QPoint(delta / 2, 0)));
        QTest::mouseMove(handle, handle->mapFromGlobal(from + QPoint(delta, 0)));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(from + QPoint(delta, 0)));
        QApplication::processEvents();
    }
    /// Maximises the main window, drags the docked explorer to about `panelWidth` pixels wide
    /// (its width in `width`) and starts the program again, maximised as stored.
    void RestartMaximisedWithExplorerWidth(int panelWidth, int& width) {
        Main().showMaximized();
        ASSERT_TRUE(WaitFor([&] { return Main().isMaximized() && Main().width() > 700; }));
        QApplication::processEvents();
        DragSplitterTo(panelWidth);
        width = Main().LeftDockPanel->width();
        ASSERT_NEAR(width, panelWidth, 2);
        Restart(true);
        ASSERT_TRUE(WaitFor([&] { return Main().isMaximized(); }));
    }
    /// Runs an explorer command from the explorer's pop-up menu, as the user does: a right
    /// click on the selected branch, then a click on the item.
    static void ChooseFromPopup(TExplorer* explorer, QAction* action) {
        QTreeWidget* tree = explorer->TreeView;
        ASSERT_NE(tree->currentItem(), nullptr);
        const QPoint at = tree->visualItemRect(tree->currentItem()).center();
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree->viewport(), &menuEvent);
        ASSERT_TRUE(WaitFor([&] { return explorer->PopupMenu->isVisible(); }));
        const QRect item = explorer->PopupMenu->actionGeometry(action);
        ASSERT_FALSE(item.isEmpty());
        QTest::mouseClick(explorer->PopupMenu, Qt::LeftButton, {}, item.center());
        QApplication::processEvents();
    }

    /// Presses the grip, moves the mouse in steps to the global point and, before releasing,
    /// answers the rectangle that lights up in the main window there (empty: none).
    QRect Drag(core::TDockGrip* grip, const QPoint& global) {
        const QPoint press(20, grip->height() / 2);
        const QPoint from = grip->mapToGlobal(press);
        QTest::mousePress(grip, Qt::LeftButton, {}, press);
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(grip, grip->mapFromGlobal(from + (global - from) * step / 4));
        QRect lit;
        for (auto* band : Main().findChildren<QRubberBand*>(QStringLiteral("DockHighlight")))
            if (band->isVisible()) lit = QRect(Main().mapToGlobal(band->pos()), band->size());
        QTest::mouseRelease(grip, Qt::LeftButton, {}, grip->mapFromGlobal(global));
        QApplication::processEvents();
        return lit;
    }
    /// Where a floating window dropped with its inside's corner at the point stands: there,
    /// moved only as far as it takes to have the whole window (frame and all) on the screen.
    static QPoint KeptOnScreen(const QWidget* window, const QPoint& insideTopLeft) {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QPoint border = window->geometry().topLeft() - window->frameGeometry().topLeft();
        QRect frame(insideTopLeft - border, window->frameGeometry().size());
        frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())));
        frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
        return frame.topLeft() + border;
    }
    /// A point on the screen beside the main window, where a window floats.
    QPoint Outside() const { return m_manager->MainForm().frameGeometry().bottomRight() + QPoint(40, 30); }

    void grab(QWidget* w, const QString& name) {
        const QString now = QDir::currentPath();
        QDir::setCurrent(StartFolder());
        testsupport::GrabToPng(w, name);
        QDir::setCurrent(now);
    }
};

TEST_F(WindowDocking, a_view_window_dragged_out_of_the_pages_floats_there_and_dragged_back_docks) {
    // The sample's Views open docked at start (DockViewOnShow).
    const int view = 1;
    TViewBaseForm* form = ViewWindow(view);
    ASSERT_NE(form, nullptr);
    ASSERT_FALSE(form->isWindow());
    Main().MainPages->setCurrentWidget(form);
    core::TDockGrip* grip = Grip(form);
    ASSERT_NE(grip, nullptr);
    ASSERT_FALSE(grip->isHidden());

    // Out of the main window: it floats where it was dropped, and the place is kept.
    const QPoint drop = Outside();
    EXPECT_TRUE(Drag(grip, drop).isEmpty());
    ASSERT_TRUE(form->isWindow());
    EXPECT_EQ(form->geometry().topLeft(), KeptOnScreen(form, drop - QPoint(20, grip->height() / 2)));
    EXPECT_FALSE(ViewControl().GetViewIsDocked(view));
    EXPECT_EQ(Main().GetViewPageIndex(view), -1);
    EXPECT_EQ(form->A_Dock->text(), "Doc&k View");
    // Kept as every stored form position: the frame's corner.
    const core::ViewRect place = ViewControl().ViewDefs[size_t(view)].ViewPosition;
    EXPECT_EQ(QPoint(place.Left, place.Top), form->frameGeometry().topLeft());
    grab(form, "drag_docking_floating_view");

    // Over the pages, the pages light up; dropped, the window is a page again.
    const QRect lit = Drag(grip, ScreenRect(Main().MainPages).center());
    EXPECT_EQ(lit, ScreenRect(Main().MainPages));
    ASSERT_FALSE(form->isWindow());
    EXPECT_TRUE(ViewControl().GetViewIsDocked(view));
    EXPECT_EQ(Main().MainPages->currentWidget(), form);

    // The floating place outlives the program: after a restart the Dock command floats the
    // window where it was dropped.
    Restart();
    form = ViewWindow(view);
    ASSERT_NE(form, nullptr);
    form->SetDocked(false);
    EXPECT_TRUE(WaitFor([&] { return form->frameGeometry().topLeft() == QPoint(place.Left, place.Top); }));
}

// A window dropped near the screen's edge floats as near the drop as it can while the whole
// of it, frame and all, stays on the screen's free area: the explorer, a View window and the
// tree notes, leaving their dock areas and moved while floating, to each corner.
TEST_F(WindowDocking, a_window_dropped_near_the_screens_edge_floats_whole_on_the_screen) {
    ASSERT_TRUE(testsupport::TriggerAction(&Main(), "A_ViewNotes"));
    ASSERT_NE(core::TreeNotes(), nullptr);
    TViewBaseForm* form = ViewWindow(1);
    ASSERT_NE(form, nullptr);
    Main().MainPages->setCurrentWidget(form);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint corners[] = {area.bottomRight() - QPoint(4, 4), area.topLeft() + QPoint(4, 4),
                              QPoint(area.right() - 4, area.top() + 4), QPoint(area.left() + 4, area.bottom() - 4)};
    const std::pair<const char*, std::function<QWidget*()>> windows[] = {
        {"explorer", [] { return static_cast<QWidget*>(core::Explorer()); }},
        {"View window", [&] { return static_cast<QWidget*>(form); }},
        {"tree notes", [] { return static_cast<QWidget*>(core::TreeNotes()); }}};
    for (const auto& [name, window] : windows) {
        SCOPED_TRACE(name);
        for (const QPoint& corner : corners) {
            SCOPED_TRACE(testing::Message() << "dropped at " << corner.x() << "," << corner.y());
            Drag(Grip(window()), corner);
            ASSERT_TRUE(window()->isWindow());
            EXPECT_TRUE(WaitFor([&] { return area.contains(window()->frameGeometry()); }))
                << "frame at " << window()->frameGeometry().x() << "," << window()->frameGeometry().y() << " "
                << window()->frameGeometry().width() << " x " << window()->frameGeometry().height();
        }
    }
}

TEST_F(WindowDocking, a_floating_view_lights_the_pages_up_while_dragged_over_them) {
    const int view = 2;
    TViewBaseForm* form = ViewWindow(view);
    ASSERT_NE(form, nullptr);
    form->SetDocked(false);
    form->move(Outside());
    core::TDockGrip* grip = Grip(form);
    // Pressing the strip and moving over the pages lights them up before the drop.
    const QPoint press(20, grip->height() / 2);
    QTest::mousePress(grip, Qt::LeftButton, {}, press);
    QTest::mouseMove(grip, grip->mapFromGlobal(ScreenRect(Main().MainPages).center()));
    auto* band = Main().findChild<QRubberBand*>(QStringLiteral("DockHighlight"));
    ASSERT_NE(band, nullptr);
    EXPECT_TRUE(band->isVisible());
    grab(&Main(), "drag_docking_pages_lit");
    // Escape gives up the drag: nothing docks.
    QTest::keyClick(grip, Qt::Key_Escape);
    EXPECT_EQ(Main().findChild<QRubberBand*>(QStringLiteral("DockHighlight")), nullptr);
    QTest::mouseRelease(grip, Qt::LeftButton, {}, grip->mapFromGlobal(ScreenRect(Main().MainPages).center()));
    EXPECT_TRUE(form->isWindow());
}

TEST_F(WindowDocking, a_note_dragged_out_of_its_view_floats_and_dragged_onto_its_view_docks_again) {
    // The first View of the sample shows its note docked at its bottom.
    const int view = 0;
    TViewBaseForm* form = ViewWindow(view);
    ASSERT_NE(form, nullptr);
    Main().MainPages->setCurrentWidget(form);
    TNoteBaseForm* note = NoteWindow(view);
    ASSERT_NE(note, nullptr);
    ASSERT_FALSE(note->isWindow());
    core::TDockGrip* grip = Grip(note);
    ASSERT_NE(grip, nullptr);

    const QPoint drop = Outside();
    Drag(grip, drop);
    ASSERT_TRUE(note->isWindow());
    EXPECT_FALSE(ViewControl().GetNoteIsDocked(view));
    EXPECT_EQ(note->geometry().topLeft(), KeptOnScreen(note, drop - QPoint(20, grip->height() / 2)));
    const core::ViewRect stored = ViewControl().ViewDefs[size_t(view)].NotePosition;
    EXPECT_EQ(QPoint(stored.Left, stored.Top), note->frameGeometry().topLeft());
    EXPECT_EQ(core::ReadRegString("Views", core::ViewKeyNumber(view), "Layout", "NoteIsDocked", ""), "FALSE");
    EXPECT_TRUE(grip->isVisible());
    grab(note, "drag_docking_floating_note");

    // Another View does not take it.
    TViewBaseForm* other = ViewWindow(1);
    Main().MainPages->setCurrentWidget(other);
    EXPECT_EQ(core::DockSiteAt(note, ScreenRect(other).center()), nullptr);

    // Its own View lights up where the note goes, and takes it.
    Main().MainPages->setCurrentWidget(form);
    const QRect lit = Drag(grip, ScreenRect(form).center() + QPoint(0, form->height() / 3));
    EXPECT_FALSE(lit.isEmpty());
    EXPECT_TRUE(ScreenRect(form).contains(lit));
    EXPECT_EQ(lit.bottom(), ScreenRect(form).bottom());
    ASSERT_FALSE(note->isWindow());
    EXPECT_TRUE(ViewControl().GetNoteIsDocked(view));
    EXPECT_TRUE(form->BottomDockPanel()->isAncestorOf(note));
    // Docking by dragging does not mark the note changed.
    EXPECT_FALSE(ViewControl().ViewDefs[size_t(view)].NoteModified);
    EXPECT_EQ(note->A_Dock->text(), "Undoc&k notes");
}

TEST_F(WindowDocking, the_tree_notes_dock_into_the_left_panel_and_float_out_of_it_across_restarts) {
    ASSERT_TRUE(testsupport::TriggerAction(&Main(), "A_ViewNotes"));
    TTreeNoteForm* notes = core::TreeNotes();
    ASSERT_NE(notes, nullptr);
    ASSERT_FALSE(notes->Docked());
    core::TDockGrip* grip = Grip(notes);
    ASSERT_NE(grip, nullptr);

    const QRect lit = Drag(grip, ScreenRect(Main().LeftDockPanel).center());
    EXPECT_EQ(lit, ScreenRect(Main().LeftDockPanel));
    ASSERT_TRUE(notes->Docked());
    EXPECT_EQ(notes->A_Dock->text(), "&Undock general notes");
    grab(&Main(), "drag_docking_tree_notes_docked");

    Restart();
    ASSERT_TRUE(WaitFor([] { return core::TreeNotes() != nullptr; }));
    notes = core::TreeNotes();
    EXPECT_TRUE(notes->Docked());

    const QPoint drop = Outside();
    Drag(Grip(notes), drop);
    ASSERT_FALSE(notes->Docked());
    const QRect floating = notes->geometry();
    EXPECT_EQ(floating.topLeft(), KeptOnScreen(notes, drop - QPoint(20, Grip(notes)->height() / 2)));
    EXPECT_EQ(notes->A_Dock->text(), "&Dock general notes");

    Restart();
    ASSERT_TRUE(WaitFor([] { return core::TreeNotes() != nullptr; }));
    notes = core::TreeNotes();
    EXPECT_FALSE(notes->Docked());
    EXPECT_EQ(notes->geometry(), floating);
}

TEST_F(WindowDocking, the_explorer_floats_when_dragged_out_and_docks_when_dragged_onto_the_left_panel) {
    TExplorer* explorer = core::Explorer();
    ASSERT_TRUE(explorer->Docked());
    const QPoint drop = Outside();
    Drag(Grip(explorer), drop);
    ASSERT_FALSE(explorer->Docked());
    EXPECT_EQ(explorer->geometry().topLeft(), KeptOnScreen(explorer, drop - QPoint(20, Grip(explorer)->height() / 2)));
    EXPECT_TRUE(Main().A_WindowsExplorer->isVisible());
    EXPECT_EQ(explorer->A_Dock->text(), "Doc&k");
    // The tree is read again after the move.
    ASSERT_TRUE(WaitFor([&] { return explorer->TreeView->topLevelItemCount() > 0; }));

    // The View windows' pages do not take the explorer: dropped there it only moves.
    EXPECT_EQ(core::DockSiteAt(explorer, ScreenRect(Main().MainPages).center()), nullptr);

    // The dock panel is put away while the explorer floats; the strip it comes back in lights
    // up, and the explorer docks there at the width it had.
    ASSERT_TRUE(Main().LeftDockPanel->isHidden());
    const QRect zone = LeftDockZone();
    const QRect lit = Drag(Grip(explorer), zone.center());
    EXPECT_EQ(lit, zone);
    ASSERT_TRUE(explorer->Docked());
    EXPECT_FALSE(Main().A_WindowsExplorer->isVisible());
    EXPECT_TRUE(WaitFor([&] { return ScreenRect(Main().LeftDockPanel) == zone; }))
        << "docked in " << ScreenRect(Main().LeftDockPanel).width() << " pixels instead of " << zone.width();
    ASSERT_TRUE(WaitFor([&] { return explorer->TreeView->topLevelItemCount() > 0; }));
}

// The docked explorer can be most of the main window wide: its strip dropped over its own
// tree floats it there, as anywhere but a dock site that takes it; put back on the strip
// itself, nothing happens.
TEST_F(WindowDocking, a_docked_explorer_dropped_over_its_own_tree_floats_there) {
    TExplorer* explorer = core::Explorer();
    ASSERT_TRUE(explorer->Docked());
    core::TDockGrip* grip = Grip(explorer);
    Drag(grip, grip->mapToGlobal(QPoint(22, grip->height() / 2)));
    EXPECT_TRUE(explorer->Docked()) << "put back on its strip";

    const QPoint overTree = ScreenRect(explorer->TreeView).center();
    const QRect lit = Drag(grip, overTree);
    EXPECT_TRUE(lit.isEmpty()) << "no site takes a docked explorer";
    ASSERT_FALSE(explorer->Docked());
    EXPECT_EQ(explorer->geometry().topLeft(), KeptOnScreen(explorer, overTree - QPoint(20, Grip(explorer)->height() / 2)));
    EXPECT_TRUE(Main().A_WindowsExplorer->isVisible());
    ASSERT_TRUE(WaitFor([&] { return explorer->TreeView->topLevelItemCount() > 0; }));
}

// Until the user sets the split (dragging the splitter) or a layout stored one, the View
// pages take half the main window at every size: a window maximised after the layout was
// applied (by the user, or by a window manager after the program placed it) gives the
// explorer half, not all that the window grew by.
TEST_F(WindowDocking, with_no_split_stored_the_pages_take_half_the_window_at_every_size_until_the_splitter_is_moved) {
    const auto half = [&] {
        const int room = Main().MainSplitter->width() - Main().MainSplitter->handleWidth();
        return std::abs(Main().MainPages->width() - room / 2) <= 1 && std::abs(Main().LeftDockPanel->width() - room / 2) <= 1;
    };
    EXPECT_TRUE(WaitFor(half)) << Main().LeftDockPanel->width() << " + " << Main().MainPages->width();
    Main().showMaximized();
    ASSERT_TRUE(WaitFor([&] { return Main().isMaximized() && Main().width() > 700; }));
    EXPECT_TRUE(WaitFor(half)) << Main().LeftDockPanel->width() << " + " << Main().MainPages->width();
    grab(&Main(), "explorer_share_maximised_fresh_settings");

    // Once the user moves the splitter, the pages keep their width as the window changes.
    Main().showNormal();
    ASSERT_TRUE(WaitFor([&] { return !Main().isMaximized(); }));
    Main().setGeometry(20, 20, 600, 440);
    ASSERT_TRUE(WaitFor([&] { return Main().width() == 600 && half(); }));
    DragSplitterTo(200);
    const int pages = Main().MainPages->width();
    Main().showMaximized();
    ASSERT_TRUE(WaitFor([&] { return Main().isMaximized() && Main().width() > 700; }));
    EXPECT_TRUE(WaitFor([&] { return Main().MainPages->width() == pages; })) << Main().MainPages->width() << " instead of " << pages;

    // Stored at the close, the split comes back as it was left.
    Restart(true);
    ASSERT_TRUE(WaitFor([&] { return Main().isMaximized(); }));
    EXPECT_TRUE(WaitFor([&] { return Main().MainPages->width() == pages; })) << Main().MainPages->width() << " instead of " << pages;
}

TEST_F(WindowDocking, with_drag_and_dock_switched_off_no_window_can_be_dragged_and_no_area_takes_one) {
    ASSERT_TRUE(testsupport::TriggerAction(&Main(), "A_ViewNotes"));
    // Tools > Preferences: "Allow drag and dock" switched off.
    testsupport::DialogAnswerer answers;
    answers.ExpectModal<QDialog>([](QDialog& d) {
        auto* box = d.findChild<QAbstractButton*>(QStringLiteral("AllowDragAndDock"));
        ASSERT_NE(box, nullptr);
        box->setChecked(false);
        ASSERT_TRUE(testsupport::Click(&d, "OKBtn"));
    });
    ASSERT_TRUE(testsupport::TriggerAction(&Main(), "A_Preferences"));
    ASSERT_FALSE(UserPrefs().AllowDragDock);

    TViewBaseForm* view = ViewWindow(1);
    TNoteBaseForm* note = NoteWindow(0);
    TTreeNoteForm* notes = core::TreeNotes();
    TExplorer* explorer = core::Explorer();
    ASSERT_TRUE(view && note && notes && explorer);
    for (QWidget* w : std::initializer_list<QWidget*>{view, note, notes, explorer}) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_TRUE(Grip(w)->isHidden());
    }
    // The Dock commands still dock and float.
    view->SetDocked(false);
    ASSERT_TRUE(view->isWindow());
    notes->SetDocked(false);
    EXPECT_EQ(core::DockSiteAt(view, ScreenRect(Main().MainPages).center()), nullptr);
    EXPECT_EQ(core::DockSiteAt(notes, ScreenRect(Main().LeftDockPanel).center()), nullptr);
    // A press and move on the strip (were it reached) drags nothing.
    QTest::mousePress(Grip(view), Qt::LeftButton, {}, QPoint(5, 3));
    QTest::mouseMove(Grip(view), Grip(view)->mapFromGlobal(ScreenRect(Main().MainPages).center()));
    EXPECT_FALSE(Grip(view)->Dragging());
    QTest::mouseRelease(Grip(view), Qt::LeftButton, {}, Grip(view)->mapFromGlobal(ScreenRect(Main().MainPages).center()));
    EXPECT_TRUE(view->isWindow());

    // The setting holds after a restart; switched on again, the strips come back.
    Restart();
    EXPECT_FALSE(UserPrefs().AllowDragDock);
    EXPECT_TRUE(Grip(ViewWindow(1))->isHidden());
    EXPECT_TRUE(Grip(core::Explorer())->isHidden());
    core::WriteRegBool("Preferences", "General", "Docking", "AllowDragDock", true);
    Main().ApplyPreferences(true);
    EXPECT_FALSE(Grip(ViewWindow(1))->isHidden());
    EXPECT_FALSE(Grip(core::Explorer())->isHidden());
}

TEST_F(WindowDocking, a_view_being_customised_cannot_be_dragged) {
    TViewBaseForm* form = ViewWindow(1);
    ASSERT_NE(form, nullptr);
    form->SetDocked(false);
    ViewControl().CustomizingWindow = form;
    core::UpdateDockGrips();
    EXPECT_TRUE(Grip(form)->isHidden());
    EXPECT_EQ(core::DockSiteAt(form, ScreenRect(Main().MainPages).center()), nullptr);
    ViewControl().CustomizingWindow = nullptr;
    core::UpdateDockGrips();
    EXPECT_FALSE(Grip(form)->isHidden());
}

// ---- the explorer: dragging branches, its place and its tree across restarts ----

int idOf(const QTreeWidgetItem* item) { return item ? item->data(0, TExplorer::kNodeIDRole).toInt() : -1; }

/// Hierarchy.DB as the program's table holds it: NodeID -> (ParentNodeID, NodeName).
std::map<int, std::pair<int, QString>> HierarchyRows(TMainForm& form) {
    std::map<int, std::pair<int, QString>> rows;
    TtsTable& h = *form.DataModule()->Hierarchy;
    for (h.First(); !h.Eof(); h.Next())
        rows[h.FieldByName("NodeID")->AsInteger()] = {h.FieldByName("ParentNodeID")->AsInteger(),
                                                      h.FieldByName("NodeName")->AsString()};
    return rows;
}

/// The NodeIDs of the rows below `parent` named `name`.
QList<int> ChildrenNamed(const std::map<int, std::pair<int, QString>>& rows, int parent, const QString& name) {
    QList<int> ids;
    for (const auto& [id, row] : rows)
        if (row.first == parent && row.second == name) ids << id;
    return ids;
}

TEST_F(WindowDocking, a_branch_dragged_with_the_mouse_onto_another_is_copied_or_moved_below_it_after_the_confirmation) {
    auto* tree = static_cast<TExplorerTree*>(core::Explorer()->TreeView);
    QWidget* viewport = tree->viewport();
    QTreeWidgetItem* root = tree->topLevelItem(0);
    root->setExpanded(true);
    ASSERT_GE(root->childCount(), 2);
    const int sourceID = idOf(root->child(0)), targetID = idOf(root->child(1));
    const QString name = root->child(0)->text(0);
    const auto before = HierarchyRows(Main());
    ASSERT_TRUE(ChildrenNamed(before, targetID, name).isEmpty());

    // Press on the branch, move past the drag distance, over the target, release there.
    const auto drag = [&](Qt::KeyboardModifiers keys, const QString& picture) {
        QTreeWidgetItem* source = nullptr;
        QTreeWidgetItem* target = nullptr;
        for (int i = 0; i < root->childCount(); ++i) {
            if (idOf(root->child(i)) == sourceID) source = root->child(i);
            if (idOf(root->child(i)) == targetID) target = root->child(i);
        }
        ASSERT_TRUE(source && target);
        const QPoint from = tree->visualItemRect(source).center();
        QTest::mousePress(viewport, Qt::LeftButton, keys, from);
        EXPECT_EQ(idOf(tree->currentItem()), sourceID);
        QTest::mouseEvent(QTest::MouseMove, viewport, Qt::NoButton, keys, from + QPoint(1, 0));
        EXPECT_FALSE(tree->Dragging()) << "not yet the drag distance";
        QTest::mouseEvent(QTest::MouseMove, viewport, Qt::NoButton, keys,
                          from + QPoint(QApplication::startDragDistance() + 1, 0));
        ASSERT_TRUE(tree->Dragging());
        EXPECT_EQ(tree->DropTarget(), nullptr) << "over itself";
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ForbiddenCursor);
        const QPoint to = tree->visualItemRect(target).center();
        QTest::mouseEvent(QTest::MouseMove, viewport, Qt::NoButton, keys, to);
        EXPECT_EQ(tree->DropTarget(), target);
        EXPECT_NE(QApplication::overrideCursor()->shape(), Qt::ForbiddenCursor);
        grab(core::Explorer(), picture);
        QTest::mouseRelease(viewport, Qt::LeftButton, keys, to);
        EXPECT_FALSE(tree->Dragging());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    };

    testsupport::DialogAnswerer answers;
    const auto confirm = [&](const QString& verb) {
        answers.ExpectModal<TConfirmer>([verb, name](TConfirmer& d) {
            EXPECT_TRUE(d.findChild<QPlainTextEdit*>(QStringLiteral("MsgMemo"))
                            ->toPlainText()
                            .startsWith(QStringLiteral("You are about to %1 branch \"%2\"").arg(verb, name)));
            QTest::mouseClick(d.findChild<QAbstractButton*>(QStringLiteral("OKBtn")), Qt::LeftButton);
        });
    };
    // Ctrl held: a copy below the target; the branch stays where it was.
    confirm(QStringLiteral("copy"));
    drag(Qt::ControlModifier, QStringLiteral("explorer_dragging_a_copy"));
    ASSERT_EQ(answers.Pending(), 0);
    const auto copied = HierarchyRows(Main());
    EXPECT_EQ(copied.count(sourceID), 1u);
    EXPECT_EQ(ChildrenNamed(copied, targetID, name).size(), 1);

    // Without Ctrl: moved; its row goes, a second copy stands below the target.
    confirm(QStringLiteral("move"));
    drag(Qt::NoModifier, QStringLiteral("explorer_dragging_a_move"));
    ASSERT_EQ(answers.Pending(), 0);
    const auto moved = HierarchyRows(Main());
    EXPECT_EQ(moved.count(sourceID), 0u);
    EXPECT_EQ(ChildrenNamed(moved, targetID, name).size(), 2);
    EXPECT_EQ(moved.size(), copied.size());
}

// Held in the lower scroll zone, the mouse rests while the tree scrolls under it: the branch
// lit, and the one the release drops on, is the branch under the mouse as the tree stands,
// not the one that was there before it scrolled.
TEST_F(WindowDocking, a_branch_dropped_after_the_tree_scrolled_under_the_resting_mouse_lands_on_the_branch_now_under_it) {
    auto* tree = static_cast<TExplorerTree*>(core::Explorer()->TreeView);
    QWidget* viewport = tree->viewport();
    QTreeWidgetItem* root = nullptr;
    for (int i = 0; i < tree->topLevelItemCount() && !root; ++i) {
        tree->topLevelItem(i)->setExpanded(true);
        if (tree->topLevelItem(i)->childCount() > 40) root = tree->topLevelItem(i);
    }
    ASSERT_NE(root, nullptr) << "a level long enough to scroll";
    tree->scrollToItem(root, QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    QTreeWidgetItem* source = root->child(0);
    const QString name = source->text(0);
    const QPoint from = tree->visualItemRect(source).center();
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    QTest::mouseEvent(QTest::MouseMove, viewport, Qt::NoButton, {}, from + QPoint(0, QApplication::startDragDistance() + 4));
    ASSERT_TRUE(tree->Dragging());
    // Into the lower zone (within a row of the bottom), and the mouse stays there.
    const QPoint rest(from.x(), viewport->height() - 4);
    QTest::mouseEvent(QTest::MouseMove, viewport, Qt::NoButton, {}, rest);
    ASSERT_EQ(tree->ScrollDirection(), 1);
    QTreeWidgetItem* before = tree->itemAt(rest);
    ASSERT_NE(before, nullptr);
    const int scrolled = tree->verticalScrollBar()->value();
    ASSERT_TRUE(WaitFor([&] { return tree->verticalScrollBar()->value() >= scrolled + 3; }));
    tree->ScrollTimer()->stop();  // the tree stands still from here to the release
    QTreeWidgetItem* under = tree->itemAt(rest);
    ASSERT_NE(under, before);
    EXPECT_EQ(tree->DropTarget(), under) << "the lit branch follows the scroll";

    // The release asks about the branch under the mouse now; No leaves every branch.
    const QString target = under->text(0);
    const auto rows = HierarchyRows(Main());
    testsupport::DialogAnswerer answers;
    answers.ExpectModal<TConfirmer>([&](TConfirmer& d) {
        const QString text = d.findChild<QPlainTextEdit*>(QStringLiteral("MsgMemo"))->toPlainText();
        EXPECT_TRUE(text.startsWith(
            QStringLiteral("You are about to move branch \"%1\" and all of its sub-branches to branch \"%2\".").arg(name, target)))
            << text.toStdString();
        d.reject();
    });
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, rest);
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_FALSE(tree->Dragging());
    EXPECT_EQ(HierarchyRows(Main()), rows);
}

TEST_F(WindowDocking, the_docked_explorer_keeps_its_width_when_the_program_starts_again_maximised) {
    int width = 0;
    ASSERT_NO_FATAL_FAILURE(RestartMaximisedWithExplorerWidth(300, width));
    EXPECT_TRUE(WaitFor([&] { return Main().LeftDockPanel->width() == width; }))
        << Main().LeftDockPanel->width() << " instead of " << width;
    EXPECT_TRUE(core::Explorer()->Docked());
    EXPECT_EQ(core::Explorer()->width(), width);
    grab(&Main(), "explorer_width_after_restart_maximised");
}

TEST_F(WindowDocking, a_floated_explorer_comes_back_floating_where_it_was_and_docks_again_at_its_width) {
    TExplorer* explorer = core::Explorer();
    explorer->A_Dock->trigger();
    ASSERT_FALSE(explorer->Docked());
    explorer->setGeometry(640, 60, 150, 320);
    QApplication::processEvents();
    const QRect floating = explorer->geometry();
    // The dock panel, put away meanwhile, would come back as narrow as it goes.
    Main().SetDockPanelWidth(4);
    QApplication::processEvents();
    ASSERT_LT(Main().WantedDockPanelWidth(), TMainForm::kMinDockPanelWidthPx);

    Restart();
    explorer = core::Explorer();
    ASSERT_FALSE(explorer->Docked());
    EXPECT_EQ(explorer->geometry(), floating);
    EXPECT_TRUE(explorer->isVisible());
    EXPECT_TRUE(Main().A_WindowsExplorer->isVisible());
    EXPECT_EQ(explorer->A_Dock->text(), "Doc&k");

    // Docked again: the narrow panel takes the width the explorer had floating.
    explorer->A_Dock->trigger();
    ASSERT_TRUE(explorer->Docked());
    QApplication::processEvents();
    EXPECT_EQ(Main().LeftDockPanel->width(), floating.width());
    grab(&Main(), "explorer_docked_again_after_floating");
    Restart();
    EXPECT_TRUE(core::Explorer()->Docked());
    EXPECT_EQ(Main().LeftDockPanel->width(), floating.width());
}

TEST_F(WindowDocking, floating_and_docking_the_explorer_keeps_its_open_branches_and_its_selection) {
    TExplorer* explorer = core::Explorer();
    QTreeWidget* tree = explorer->TreeView;
    QTreeWidgetItem* root = tree->topLevelItem(0);
    root->setExpanded(true);
    ASSERT_GE(root->childCount(), 2);
    QTreeWidgetItem* branch = root->child(1);
    tree->setCurrentItem(branch);
    const int selected = idOf(branch);
    const int children = root->childCount();
    for (const bool dock : {false, true}) {
        SCOPED_TRACE(dock ? "docked" : "floating");
        explorer->A_Dock->trigger();
        ASSERT_EQ(explorer->Docked(), dock);
        QApplication::processEvents();
        ASSERT_GT(tree->topLevelItemCount(), 0);
        EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
        EXPECT_EQ(tree->topLevelItem(0)->childCount(), children);
        EXPECT_EQ(idOf(tree->currentItem()), selected);
        EXPECT_TRUE(tree->currentItem()->isSelected());
        if (!dock) grab(explorer, "explorer_floating_with_its_tree");
    }
}

/// Counts the paint events a widget gets: what the user sees drawn.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++Count;
        return false;
    }
};

// The explorer floated beside the main window comes back each time the program starts again,
// with the main window maximised and not: at its place and size, with its toolbar and its
// tree, drawn and drawn again when resized. Its close box asks whether the database is to
// close with it.
TEST_F(WindowDocking, a_floated_explorer_comes_back_whole_after_every_restart_maximised_or_not) {
    TExplorer* explorer = core::Explorer();
    ChooseFromPopup(explorer, explorer->A_Dock);
    ASSERT_FALSE(explorer->Docked());
    explorer->setGeometry(560, 80, 220, 380);  // moved and sized by the user
    QApplication::processEvents();
    const QRect floating = explorer->geometry();
    for (const bool maximised : {false, true, true, false}) {
        SCOPED_TRACE(maximised ? "maximised" : "normal");
        if (maximised) Main().showMaximized();
        else Main().showNormal();
        ASSERT_TRUE(WaitFor([&] { return Main().isMaximized() == maximised; }));
        Restart(true);
        ASSERT_TRUE(WaitFor([&] { return Main().isMaximized() == maximised; }));
        explorer = core::Explorer();
        ASSERT_FALSE(explorer->Docked());
        EXPECT_EQ(explorer->geometry(), floating);
        EXPECT_TRUE(explorer->isVisible());
        EXPECT_TRUE(explorer->updatesEnabled()) << "the window is never drawn";
        EXPECT_TRUE(explorer->ExplorerToolbar->isVisible());
        EXPECT_TRUE(explorer->TreeView->isVisible());
        ASSERT_TRUE(WaitFor([&] { return explorer->TreeView->topLevelItemCount() > 0; }));
        auto* painted = new PaintCounter(explorer->TreeView->viewport());
        explorer->resize(floating.width() + 20, floating.height() + 20);
        EXPECT_TRUE(WaitFor([&] { return painted->Count > 0; })) << "not drawn again when resized";
        explorer->resize(floating.size());
        // Nothing is docked at the left: the View pages have the whole width.
        EXPECT_TRUE(Main().LeftDockPanel->isHidden());
        EXPECT_EQ(Main().MainPages->width(), Main().MainSplitter->width());
        grab(explorer, maximised ? "explorer_floating_after_restart_maximised" : "explorer_floating_after_restart");
        grab(&Main(), maximised ? "main_window_explorer_floating_maximised" : "main_window_explorer_floating");
    }

    // The close box: the explorer is needed to work with a database. Cancel keeps both; OK
    // closes the database, and the explorer with it.
    testsupport::DialogAnswerer answers;
    const auto answer = [](const char* button) {
        return [button](TConfirmer& d) {
            EXPECT_EQ(d.findChild<QPlainTextEdit*>("MsgMemo")->toPlainText(),
                      "The Explorer is needed to work with a database. If you close the Explorer, the database will "
                      "also close.");
            ASSERT_TRUE(testsupport::Click(&d, button));
        };
    };
    answers.ExpectModal<TConfirmer>(answer("CancelBtn"));
    explorer->close();
    ASSERT_EQ(answers.Pending(), 0);
    EXPECT_TRUE(explorer->isVisible());
    EXPECT_TRUE(Globals().DatabaseOpen);
    answers.ExpectModal<TConfirmer>(answer("OKBtn"));
    explorer->close();
    ASSERT_EQ(answers.Pending(), 0);
    EXPECT_FALSE(Globals().DatabaseOpen);
    EXPECT_TRUE(WaitFor([] { return core::Explorer() == nullptr; }));
}

// Floating the explorer gives the View pages the strip it had, and docking it again takes
// the strip back at the width it had. The dock panel stays while the tree notes are docked
// in it, and is away after a restart with nothing docked.
TEST_F(WindowDocking, the_view_pages_widen_into_the_strip_a_floated_explorer_leaves_until_it_docks_again) {
    TExplorer* explorer = core::Explorer();
    const int total = Main().MainSplitter->width();
    const int panel = Main().LeftDockPanel->width();
    const int pages = Main().MainPages->width();
    ASSERT_GE(panel, TMainForm::kMinDockPanelWidthPx);
    ChooseFromPopup(explorer, explorer->A_Dock);
    ASSERT_FALSE(explorer->Docked());
    EXPECT_TRUE(WaitFor([&] { return Main().MainPages->width() == total; })) << Main().MainPages->width();
    EXPECT_TRUE(Main().LeftDockPanel->isHidden());
    grab(&Main(), "view_pages_widened_explorer_floating");
    ChooseFromPopup(explorer, explorer->A_Dock);
    ASSERT_TRUE(explorer->Docked());
    EXPECT_TRUE(WaitFor([&] { return Main().LeftDockPanel->width() == panel && Main().MainPages->width() == pages; }))
        << Main().LeftDockPanel->width() << " and " << Main().MainPages->width();

    ASSERT_TRUE(testsupport::TriggerAction(&Main(), "A_ViewNotes"));
    TTreeNoteForm* notes = core::TreeNotes();
    ASSERT_NE(notes, nullptr);
    notes->SetDocked(true);
    ChooseFromPopup(explorer, explorer->A_Dock);
    ASSERT_FALSE(explorer->Docked());
    EXPECT_FALSE(Main().LeftDockPanel->isHidden());
    EXPECT_EQ(Main().LeftDockPanel->width(), panel);
    grab(&Main(), "tree_notes_docked_explorer_floating");
    notes->SetDocked(false);
    EXPECT_TRUE(WaitFor([&] { return Main().MainPages->width() == total; })) << Main().MainPages->width();

    Restart();
    EXPECT_FALSE(core::Explorer()->Docked());
    EXPECT_TRUE(Main().LeftDockPanel->isHidden());
    EXPECT_TRUE(WaitFor([&] { return Main().MainPages->width() == Main().MainSplitter->width(); }));
}

// A layout stored with the main window maximised and the View pages wide, the window then
// restored to its normal size and made smaller: the docked explorer keeps a usable width at
// every size, and its own width again once the window is maximised.
TEST_F(WindowDocking, the_docked_explorer_keeps_a_usable_width_at_every_window_size) {
    int maximisedWidth = 0;
    ASSERT_NO_FATAL_FAILURE(RestartMaximisedWithExplorerWidth(150, maximisedWidth));
    Main().showNormal();  // a double-click on the title
    ASSERT_TRUE(WaitFor([&] { return !Main().isMaximized(); }));
    for (const int width : {700, 600, 450, 320}) {
        SCOPED_TRACE(width);
        Main().resize(width, 440);
        QApplication::processEvents();
        ASSERT_TRUE(WaitFor([&] { return Main().width() <= std::max(width, Main().minimumSizeHint().width()); }));
        EXPECT_TRUE(core::Explorer()->Docked());
        EXPECT_GE(Main().LeftDockPanel->width(), TMainForm::kMinDockPanelWidthPx);
        EXPECT_GE(core::Explorer()->width(), TMainForm::kMinDockPanelWidthPx);
        EXPECT_GE(Main().MainPages->width(), 4);
        EXPECT_EQ(Main().LeftDockPanel->width() + Main().MainSplitter->handleWidth() + Main().MainPages->width(),
                  Main().MainSplitter->width());
        if (width == 600) grab(&Main(), "explorer_usable_width_after_restore");
    }
    Main().showMaximized();
    EXPECT_TRUE(WaitFor([&] { return Main().isMaximized() && Main().LeftDockPanel->width() == maximisedWidth; }))
        << Main().LeftDockPanel->width();
}

// The docked explorer made as narrow as the dock panel goes (120 to 150 pixels): Undock stays
// reachable from the explorer's toolbar, as its own button or behind the toolbar's extension
// button, and a click on it floats the explorer.
TEST_F(WindowDocking, undock_stays_reachable_on_the_explorers_toolbar_at_narrow_widths) {
    for (const int width : {150, 135, 120}) {
        SCOPED_TRACE(width);
        TExplorer* explorer = core::Explorer();
        ASSERT_TRUE(explorer->Docked());
        DragSplitterTo(width);
        ASSERT_TRUE(WaitFor([&] { return std::abs(Main().LeftDockPanel->width() - width) <= 2; }))
            << Main().LeftDockPanel->width();
        QToolBar* toolbar = explorer->ExplorerToolbar;
        const QRect inside = toolbar->rect();
        QWidget* button = toolbar->widgetForAction(explorer->A_Dock);
        ASSERT_NE(button, nullptr);
        if (width == 120) grab(&Main(), "explorer_toolbar_at_120_px");
        if (button->isVisible()) {
            const QRect at(button->mapTo(toolbar, QPoint(0, 0)), button->size());
            EXPECT_TRUE(inside.contains(at)) << "Undock is cut off";
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            // Behind the extension button: its menu lists the actions the toolbar has no room
            // for. The menu runs its own loop once shown, where Undock is chosen from it.
            auto* more = qobject_cast<QToolButton*>(toolbar->findChild<QAbstractButton*>(QStringLiteral("qt_toolbar_ext_button")));
            ASSERT_NE(more, nullptr);
            ASSERT_TRUE(more->isVisible());
            EXPECT_TRUE(inside.contains(more->geometry())) << "the extension button is cut off";
            QMenu* menu = more->menu();
            ASSERT_NE(menu, nullptr);
            bool listed = false;
            QObject::connect(menu, &QMenu::aboutToShow, menu, [&] {
                QMetaObject::invokeMethod(menu, [&] {
                    WaitFor([&] { return menu->isVisible(); });
                    const QRect item = menu->actionGeometry(explorer->A_Dock);
                    listed = !item.isEmpty() && menu->actions().contains(explorer->A_Dock);
                    if (width == 120) grab(menu, "explorer_toolbar_extension_menu");
                    if (listed) QTest::mouseClick(menu, Qt::LeftButton, {}, item.center());
                    else menu->close();
                }, Qt::QueuedConnection);
            }, Qt::SingleShotConnection);
            QTest::mouseClick(more, Qt::LeftButton);
            ASSERT_TRUE(listed) << "Undock is not in the extension menu";
        }
        ASSERT_TRUE(WaitFor([&] { return !core::Explorer()->Docked(); }));
        core::Explorer()->A_Dock->trigger();
        ASSERT_TRUE(WaitFor([&] { return core::Explorer()->Docked(); }));
        QApplication::processEvents();
    }
}

// Layouts drawn at random (fixed seed) from what a user can leave at the end of a session,
// each checked after the program starts again. Every window of the program that shows must
// be drawn, and drawn again when resized: a window made while the open locks the main
// window's updates takes the lock over, and the floated explorer came back undrawn that
// way; the View windows floated when shown are made under the same lock.
//
// Drawn from: the main window normal or maximised; the explorer docked, or floating at a
// drawn place and size; the tree notes closed, docked, or floating at a drawn place; each
// View window docked or floating at a drawn place ("Dock View when shown" as the user
// leaves it). Left out: the Views' own note windows, closed View windows, places off the
// screen, "Allow drag and dock" off and customize mode.
// Checked: every window that shows takes paint events; each window docked or floating as
// left, a floating one where it was left; the left dock panel shown exactly while
// something is docked in it, then at least its narrowest width.
TEST_F(WindowDocking, drawn_layouts_come_back_drawn_and_where_they_were_left_after_a_restart) {
    std::mt19937 random(129);
    const auto draw = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const auto place = [&] { return QRect(draw(0, 480), draw(0, 260), draw(200, 300), draw(200, 320)); };
    enum class Where { Docked, Floating, Closed };
    const int views = ViewControl().GetViewCount();
    const auto windowsByName = [&] {
        std::map<QString, QWidget*> windows{{"explorer", core::Explorer()}, {"tree notes", core::TreeNotes()}};
        for (int view = 0; view < views; ++view) windows["view " + QString::number(view)] = ViewWindow(view);
        return windows;
    };
    ASSERT_GE(views, 2);
    for (int layout = 0; layout < 6; ++layout) {
        SCOPED_TRACE("layout " + std::to_string(layout));
        const bool maximised = draw(0, 1) == 1;
        const Where explorerAt = draw(0, 1) == 0 ? Where::Docked : Where::Floating;
        const Where notesAt = Where(draw(0, 2));
        std::map<QString, QRect> floating;  // window: its place
        std::vector<bool> viewDocked;

        TExplorer* explorer = core::Explorer();
        explorer->SetDocked(explorerAt == Where::Docked);
        if (explorerAt == Where::Floating) explorer->setGeometry(floating["explorer"] = place());
        if (notesAt == Where::Closed) {
            if (core::TreeNotes()) core::TreeNotes()->CloseWindow();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_TRUE(WaitFor([] { return core::TreeNotes() == nullptr; }));
        } else {
            ASSERT_TRUE(testsupport::TriggerAction(&Main(), "A_ViewNotes"));
            ASSERT_TRUE(WaitFor([] { return core::TreeNotes() != nullptr; }));
            core::TreeNotes()->SetDocked(notesAt == Where::Docked);
            if (notesAt == Where::Floating) core::TreeNotes()->setGeometry(floating["tree notes"] = place());
        }
        for (int view = 0; view < views; ++view) {
            TViewBaseForm* form = ViewWindow(view);
            ASSERT_NE(form, nullptr) << view;
            const bool dock = draw(0, 1) == 0;
            viewDocked.push_back(dock);
            form->SetDocked(dock);
            ViewControl().SetDockViewOnShow(view, dock);
            if (!dock) form->setGeometry(floating["view " + QString::number(view)] = place());
        }
        if (maximised) Main().showMaximized();
        else Main().showNormal();
        ASSERT_TRUE(WaitFor([&] { return Main().isMaximized() == maximised; }));
        QApplication::processEvents();
        // Where each floating window is now (a window keeps at least its smallest size).
        const std::map<QString, QWidget*> left = windowsByName();
        for (auto& [name, at] : floating) at = left.at(name)->geometry();

        Restart(true);
        ASSERT_TRUE(WaitFor([&] { return Main().isMaximized() == maximised; }));
        if (notesAt != Where::Closed) {
            ASSERT_TRUE(WaitFor([] { return core::TreeNotes() != nullptr; }));
        }
        QApplication::processEvents();
        explorer = core::Explorer();
        EXPECT_EQ(explorer->Docked(), explorerAt == Where::Docked);
        if (notesAt != Where::Closed) {
            EXPECT_EQ(core::TreeNotes()->Docked(), notesAt == Where::Docked);
        } else {
            EXPECT_EQ(core::TreeNotes(), nullptr);
        }
        std::map<QString, QWidget*> windows = windowsByName();
        for (int view = 0; view < views; ++view) {
            QWidget* form = windows["view " + QString::number(view)];
            ASSERT_NE(form, nullptr) << view;
            EXPECT_EQ(form->isWindow(), !viewDocked[size_t(view)]) << view;
        }
        for (const auto& [name, at] : floating) {
            SCOPED_TRACE(name.toStdString());
            ASSERT_TRUE(windows[name] && windows[name]->isWindow());
            EXPECT_EQ(windows[name]->geometry(), at);
        }
        const bool somethingDocked = explorerAt == Where::Docked || notesAt == Where::Docked;
        EXPECT_EQ(Main().LeftDockPanel->isVisible(), somethingDocked);
        if (somethingDocked) {
            EXPECT_GE(Main().LeftDockPanel->width(), TMainForm::kMinDockPanelWidthPx);
        } else {
            EXPECT_EQ(Main().MainPages->width(), Main().MainSplitter->width());
        }

        // Every window that shows is drawn again when resized.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible() || qobject_cast<QMenu*>(window) || window->inherits("QTipLabel")) continue;
            SCOPED_TRACE(window->objectName().toStdString());
            EXPECT_TRUE(window->updatesEnabled());
            if (window->isMaximized()) continue;
            auto* painted = new PaintCounter(window);
            const QSize size = window->size();
            window->resize(size + QSize(10, 10));
            EXPECT_TRUE(WaitFor([&] { return painted->Count > 0; }));
            window->resize(size);
            delete painted;
        }
        if (layout == 0) grab(&Main(), "drawn_layout_main_window");
    }
}

/// Answers every message with OK and notes whether the splash window was on the screen when
/// the message was asked.
class SplashWatch final : public ui::DialogService {
public:
    explicit SplashWatch(QWidget* splash) : m_splash(splash) {}
    ui::Button Message(const ui::MessageRequest& request) override {
        asked << request.helpContext;
        if (m_splash && m_splash->isVisible()) shownUnderSplash << request.helpContext;
        return ui::Button::Ok;
    }
    std::optional<QString> ChooseFileToOpen(const ui::FileRequest&) override { return std::nullopt; }
    std::optional<QString> ChooseFileToSave(const ui::FileRequest&) override { return std::nullopt; }
    std::optional<QString> ChooseFolder(const ui::FileRequest&) override { return std::nullopt; }
    int ExecModal(QObject&) override { return 0; }
    QList<int> asked, shownUnderSplash;

private:
    QPointer<QWidget> m_splash;
};

TEST_F(WindowDocking, a_message_at_start_up_takes_the_splash_window_away_first) {
    Stop();
    m_manager = std::make_unique<app::RecordsManager>();
    TMainForm& form = Main();
    auto* splash = new TSplashScreen(QStringLiteral("9.9"));
    splash->show();
    form.SetSplash(splash);
    form.SetSplashPauseMs(200);
    form.SetParameters({"/db:" + m_dir.filePath("NoSuchFolder")});
    auto* watch = new SplashWatch(splash);
    std::unique_ptr<ui::DialogService> kept = ui::SetDialogService(std::unique_ptr<ui::DialogService>(watch));
    form.show();
    const bool started = WaitFor([&] { return form.StartupDone(); }, 20000);
    const QList<int> asked = watch->asked, underSplash = watch->shownUnderSplash;
    ui::SetDialogService(std::move(kept));
    ASSERT_TRUE(started);
    EXPECT_TRUE(asked.contains(10046)) << "the folder named by /DB: is no database";
    EXPECT_TRUE(underSplash.isEmpty());
}

}  // namespace

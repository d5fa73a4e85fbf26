#pragma once

// What the window tests under a window manager wait for and count: a window framed by the
// manager, and a window's changes to a state (minimised, maximised); and what the manager
// does on its own, as its frame's buttons do (maximise, close), asked of it by the messages
// a pager sends, so that the program learns of it only from the manager.

#include "core/gui/explorer.h"
#include "testsupport/widget_helpers.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QRect>
#include <QTreeWidget>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>

namespace apptest {

/// A window's rectangle as X geometry reads: WxH+X+Y.
inline std::string Geometry(const QRect& r) {
    std::ostringstream out;
    out << r.width() << "x" << r.height() << "+" << r.x() << "+" << r.y();
    return out.str();
}

/// Selects in the explorer the first branch of the View found level by level (the tree opened
/// as the user opens it, at most `childrenPerBranch` children of each branch looked at), so
/// that its window shows a record.
inline bool SelectBranchOf(int view, int childrenPerBranch = std::numeric_limits<int>::max()) {
    QTreeWidget* tree = core::Explorer()->TreeView;
    QList<QTreeWidgetItem*> level;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) level << tree->topLevelItem(i);
    for (int depth = 0; depth < 6 && !level.isEmpty(); ++depth) {
        QList<QTreeWidgetItem*> next;
        for (QTreeWidgetItem* item : level) {
            if (item->data(0, TExplorer::kNodeTypeRole).toInt() == view) {
                tree->setCurrentItem(item);
                return true;
            }
            tree->expandItem(item);
            for (int i = 0; i < item->childCount() && i < childrenPerBranch; ++i) next << item->child(i);
        }
        level = next;
    }
    return false;
}

/// Waits until the window manager has framed the window.
inline bool Framed(QWidget* window) {
    return testsupport::WaitFor([window] { return window->isVisible() && window->frameGeometry() != window->geometry(); },
                                10000);
}

/// Counts the window's changes to a state.
class StateChanges : public QObject {
public:
    StateChanges(QWidget* window, Qt::WindowState state) : m_window(window), m_state(state) { window->installEventFilter(this); }
    ~StateChanges() override {
        if (m_window) m_window->removeEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::WindowStateChange && m_window && (m_window->windowState() & m_state)) ++count;
        return false;
    }

private:
    QPointer<QWidget> m_window;
    Qt::WindowState m_state;
};

namespace x11 {

inline xcb_connection_t* Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

inline xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

/// A client message about `window` to the root window, as pagers and task bars send it.
inline bool SendToManager(const QWidget* window, const char* type, std::initializer_list<uint32_t> data) {
    xcb_connection_t* c = Connection();
    if (!c || !window->windowHandle()) return false;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window->winId());
    event.type = Atom(c, type);
    int i = 0;
    for (const uint32_t d : data) event.data.data32[i++] = d;
    xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
    return true;
}

}  // namespace x11

/// The manager maximises the window (or gives it its normal state back) by itself: Qt's
/// window state follows only when the manager tells the window.
inline bool ManagerSetsMaximised(const QWidget* window, bool maximised) {
    xcb_connection_t* c = x11::Connection();
    if (!c) return false;
    return x11::SendToManager(window, "_NET_WM_STATE",
                              {maximised ? 1u : 0u, x11::Atom(c, "_NET_WM_STATE_MAXIMIZED_VERT"),
                               x11::Atom(c, "_NET_WM_STATE_MAXIMIZED_HORZ"), 2u, 0u});
}

/// The manager closes the window, as its close box does (the window is asked to close).
inline bool ManagerCloses(const QWidget* window) { return x11::SendToManager(window, "_NET_CLOSE_WINDOW", {0u, 2u, 0u, 0u, 0u}); }

/// Whether the window's inside is where Qt has it on the X server (the manager has put it
/// there and told the program).
inline bool AtServerPlace(const QWidget* window) {
    xcb_connection_t* c = x11::Connection();
    if (!c || !window->isVisible()) return false;
    const auto id = xcb_window_t(window->winId());
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, screen->root, 0, 0), nullptr);
    const bool same = g && t && window->geometry() == QRect(t->dst_x, t->dst_y, g->width, g->height) &&
                      window->frameGeometry() != window->geometry();
    std::free(g);
    std::free(t);
    return same;
}

}  // namespace apptest

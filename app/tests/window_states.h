#pragma once

// What the window tests under a window manager wait for and count: a window framed by the
// manager, and a window's changes to a state (minimised, maximised).

#include "testsupport/widget_helpers.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace apptest {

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

}  // namespace apptest

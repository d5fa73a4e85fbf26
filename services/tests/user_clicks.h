#pragma once

// Driving windows as the user does, for the database tools' tests: a dialog shown modal as
// the program shows it, clicks that go through the window system (a window that a modal
// one blocks never sees them), and the "Rebuild" window's Close clicked that way.

#include "core/gui/rebuild_forms.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace servicestest {

/// Shows a dialog that the dialog answerer showed as the program's ExecModal shows it:
/// application-modal, so that every other window is blocked as for the user.
inline void ShowModalAsExec(QDialog& dialog) {
    dialog.hide();
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    QCoreApplication::processEvents();
}

/// Clicks the button with the mouse through its window; true when the click reached it.
inline bool ClickAsUser(QAbstractButton* button) {
    if (!button || !button->isVisible() || !button->isEnabled()) return false;
    QWidget* top = button->window();
    QWindow* handle = top->windowHandle();
    if (!handle) return false;
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, button->mapTo(top, button->rect().center()));
    return clicked.count() > 0;
}

/// While it lives, closes every "Rebuild" window that shows its Close button by clicking it
/// as the user does. A window whose Close does not take the click is closed from here, so
/// that the test goes on, and counted in Stuck.
class RebuildCloser {
public:
    RebuildCloser() {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* form = qobject_cast<TRebuildForm*>(w);
                if (!form || !form->isVisible() || !form->CloseBtn->isVisible()) continue;
                if (ClickAsUser(form->CloseBtn)) {
                    ++Closed;
                    m_tries = 0;
                } else if (++m_tries > 20) {
                    ++Stuck;
                    m_tries = 0;
                    form->CloseBtn->click();
                }
            }
        });
        m_timer.start();
    }
    int Closed = 0;  ///< windows closed by the user's click
    int Stuck = 0;   ///< windows whose Close the user could not click

private:
    QTimer m_timer;
    int m_tries = 0;
};

}  // namespace servicestest

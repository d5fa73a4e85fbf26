#pragma once

#include "report/designer/gui/designer_window.h"

#include <QApplication>
#include <QTimer>

#include <functional>

namespace coretest {

/// Runs `body` on the report designer's window once it shows (it runs its own event loop),
/// then closes the window. The watch belongs to `aOwner`.
inline void WhenDesignerShows(QObject* aOwner, std::function<void(TppDesignerWindow&)> body) {
    auto* timer = new QTimer(aOwner);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, body] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<TppDesignerWindow*>(w); d && d->isVisible()) {
                timer->stop();
                body(*d);
                d->close();
                timer->deleteLater();
                return;
            }
    });
    timer->start();
}

}  // namespace coretest

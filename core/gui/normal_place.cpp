#include "core/gui/normal_place.h"

#include "core/gui/form_helpers.h"

#include <QEvent>
#include <QWidget>

namespace core {

namespace {
constexpr Qt::WindowStates kNotNormal = Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen;
}  // namespace

NormalPlaceKeeper::NormalPlaceKeeper(QWidget* window) : QObject(window), m_window(window) {
    window->installEventFilter(this);
    note();
}

void NormalPlaceKeeper::note() {
    if (!m_window->isWindow() || (m_window->windowState() & kNotNormal)) return;
    const QRect place = FormPlace(m_window);
    if (place == m_normal) return;
    if (place.size() != m_normal.size()) m_earlier = m_normal;
    m_normal = place;
}

bool NormalPlaceKeeper::eventFilter(QObject* watched, QEvent* event) {
    // On a state change: back in the normal state, the size may have come before the state.
    if (watched == m_window &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::WindowStateChange))
        note();
    return false;
}

QRect NormalPlaceKeeper::Place() const {
    const QRect now = FormPlace(m_window);
    if (!m_window->isWindow() || !(m_window->windowState() & kNotNormal) || m_normal.isNull()) return now;
    // A window manager that maximises the window by itself (its frame's button) may hand the
    // new size over before the new state: the place noted last is then the maximised one,
    // and the one before it the normal place.
    if ((m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) && m_normal == now && !m_earlier.isNull())
        return m_earlier;
    return m_normal;
}

QRect NormalPlaceOf(const QWidget* window) {
    for (const QObject* child : window->children())
        if (const auto* keeper = dynamic_cast<const NormalPlaceKeeper*>(child)) return keeper->Place();
    return FormPlace(window);
}

}  // namespace core

/*
 * Lets the user drag a window by a thin strip to dock it in a registered area or to float it. A
 * press arms the drag, movement past Qt's start distance begins it, and further moves show a
 * highlight in the accepting area or an outline of the floating window. Release clears that
 * feedback and then runs the same site search for the drop. Sites and grips live in two static
 * lists of guarded pointers, swept of destroyed widgets before they are searched or extended.
 */
#include "core/gui/dock_grip.h"

#include "core/globals.h"
#include "core/gui/form_helpers.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>

#include <algorithm>
#include <vector>

namespace core {

namespace {

std::vector<DockSite>& sites() {
    static std::vector<DockSite> list;
    return list;
}

std::vector<QPointer<TDockGrip>>& grips() {
    static std::vector<QPointer<TDockGrip>> list;
    return list;
}

// Erasing shifts the entries that remain, so a DockSite pointer taken earlier must not be used
// after this.
void dropGone() {
    auto& s = sites();
    s.erase(std::remove_if(s.begin(), s.end(), [](const DockSite& site) { return site.Area.isNull(); }), s.end());
    auto& g = grips();
    g.erase(std::remove_if(g.begin(), g.end(), [](const QPointer<TDockGrip>& grip) { return grip.isNull(); }), g.end());
}

/// The area's rectangle on the screen.
QRect globalRect(const QWidget* w, const QRect& local) { return QRect(w->mapToGlobal(local.topLeft()), local.size()); }

// Without a Zone callback, or when it answers an empty rectangle, the whole area counts. The area
// must still exist, as it is dereferenced.
QRect zoneOf(const DockSite& site) {
    const QRect local = site.Zone ? site.Zone() : QRect();
    return local.isEmpty() ? site.Area->rect() : local;
}

QRect highlightOf(const DockSite& site) {
    const QRect local = site.Highlight ? site.Highlight() : QRect();
    return local.isEmpty() ? zoneOf(site) : local;
}

}  // namespace

void AddDockSite(DockSite site) {
    dropGone();
    sites().push_back(std::move(site));
}

// The smallest accepting zone wins, so an area nested in a larger one can be reached: of 800 by
// 600 (480000) and 200 by 100 (20000) the second is returned, whatever their order. Equal sizes
// keep the one added first. The pointer leads into the site list and holds only until that list
// changes.
const DockSite* DockSiteAt(QWidget* client, const QPoint& global) {
    dropGone();
    const DockSite* best = nullptr;
    qint64 bestArea = 0;
    for (const DockSite& site : sites()) {
        QWidget* area = site.Area;
        // A window cannot dock in itself or in an area it contains.
        if (!area || !area->isVisible() || area == client || client->isAncestorOf(area)) continue;
        const QRect zone = zoneOf(site);
        if (!globalRect(area, zone).contains(global)) continue;
        if (!site.Accepts || !site.Accepts(client)) continue;
        const qint64 size = qint64(zone.width()) * zone.height();
        if (!best || size < bestArea) {
            best = &site;
            bestArea = size;
        }
    }
    return best;
}

TDockGrip::TDockGrip(QWidget* client, QWidget* parent) : QWidget(parent), m_client(client) {
    setObjectName(QStringLiteral("DockGrip"));
    setToolTip(QStringLiteral("Drag to dock or float this window"));
    setCursor(Qt::SizeAllCursor);
    // The strip never takes the focus: a field being edited is not left (and checked) when a
    // drag starts. Escape reaches the drag through an application filter instead.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
    dropGone();
    grips().push_back(this);
    UpdateVisibility();
}

// A strip destroyed during a drag must still give back the override cursor and remove its bands.
TDockGrip::~TDockGrip() { endDrag(); }

QSize TDockGrip::sizeHint() const { return QSize(40, 9); }

void TDockGrip::UpdateVisibility() {
    const bool show = UserPrefs().AllowDragDock && (!CanDrag || CanDrag());
    // Ended before hiding, so that a strip switched off in mid-drag leaves no cursor or band
    // behind.
    if (!show && m_dragging) endDrag();
    setVisible(show);
}

void TDockGrip::paintEvent(QPaintEvent*) {
    // Two raised lines, the grab bar of a dockable window.
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Window));
    for (int y : {2, 5}) {
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(2, y, width() - 3, y);
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(2, y + 1, width() - 3, y + 1);
    }
}

QWidget* TDockGrip::dockedArea() const { return DockedIn ? DockedIn() : nullptr; }

bool TDockGrip::overOwnStrip(const QPoint& global) const {
    return isVisible() && globalRect(this, rect()).contains(global);
}

void TDockGrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_client) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_pressGlobal = event->globalPosition().toPoint();
    // Where the pointer sits within the client. Pressing at (510, 305) on a client at (500, 300)
    // gives (10, 5); at (700, 400) the corner then belongs at (690, 395).
    m_offset = m_pressGlobal - m_client->mapToGlobal(QPoint(0, 0));
    qApp->installEventFilter(this);
    event->accept();
}

void TDockGrip::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressed) return;
    const QPoint global = event->globalPosition().toPoint();
    if (!m_dragging) {
        if ((global - m_pressGlobal).manhattanLength() < QApplication::startDragDistance()) return;
        // Tested again here because the preference or CanDrag may have changed since the press.
        if (!UserPrefs().AllowDragDock || (CanDrag && !CanDrag())) return;
        m_dragging = true;
        QApplication::setOverrideCursor(Qt::SizeAllCursor);
    }
    track(global);
    event->accept();
}

void TDockGrip::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Read before endDrag clears it. A press that never became a drag drops nothing.
    const bool dragged = m_dragging;
    const QPoint global = event->globalPosition().toPoint();
    endDrag();
    if (dragged) drop(global);
    event->accept();
}

// Active from the press until endDrag. Taking Escape here keeps the focused widget from acting on
// it too.
bool TDockGrip::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        (m_dragging || m_pressed)) {
        endDrag();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TDockGrip::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && (m_dragging || m_pressed)) {
        endDrag();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TDockGrip::track(const QPoint& global) {
    if (!m_client) return;
    // Over its own strip the window has no target and no outline, matching drop, which does
    // nothing there; the user can back out that way.
    const DockSite* site = overOwnStrip(global) ? nullptr : DockSiteAt(m_client, global);
    if (site) {
        // The area that would take the window lights up inside its own window.
        QWidget* window = site->Area->window();
        // A child widget is not drawn outside its window, so an area in another window needs a new
        // band.
        if (!m_highlight || m_highlight->parentWidget() != window) {
            delete m_highlight.data();
            m_highlight = new QRubberBand(QRubberBand::Rectangle, window);
            m_highlight->setObjectName(QStringLiteral("DockHighlight"));
        }
        const QRect local = highlightOf(*site);
        m_highlight->setGeometry(QRect(site->Area->mapTo(window, local.topLeft()), local.size()));
        m_highlight->show();
        m_highlight->raise();
        if (m_outline) m_outline->hide();
        return;
    }
    if (m_highlight) m_highlight->hide();
    if (overOwnStrip(global)) {
        if (m_outline) m_outline->hide();
        return;
    }
    // Elsewhere an outline shows where the window would float.
    if (!m_outline) {
        // Having no parent makes it a top-level window, free to move across the screen.
        m_outline = new QRubberBand(QRubberBand::Rectangle);
        m_outline->setObjectName(QStringLiteral("DragOutline"));
    }
    const QSize size = FloatingSize ? FloatingSize() : m_client->size();
    m_outline->setGeometry(QRect(global - m_offset, size));
    m_outline->show();
}

void TDockGrip::drop(const QPoint& global) {
    if (!m_client || !UserPrefs().AllowDragDock) return;
    QPointer<QWidget> client = m_client;
    if (overOwnStrip(global)) return;
    if (const DockSite* site = DockSiteAt(client, global)) {
        // Copied because docking may change the site list, which would destroy the function while
        // it runs.
        const auto dock = site->Dock;
        if (dock) dock(client);
        return;
    }
    const QPoint topLeft = global - m_offset;
    // A docked client leaves its place through FloatAt, if that is set; one already floating is
    // moved and keeps its size.
    if (dockedArea()) {
        if (FloatAt) FloatAt(topLeft);
        return;
    }
    FloatWindowAt(client, topLeft, client->size());
}

// May be called with no drag running. The flags pair the filter and the cursor with their set-up;
// Qt stacks override cursors, so an extra restore could remove someone else's.
void TDockGrip::endDrag() {
    if (m_pressed) qApp->removeEventFilter(this);
    if (m_dragging) QApplication::restoreOverrideCursor();
    m_dragging = false;
    m_pressed = false;
    delete m_highlight.data();
    delete m_outline.data();
}

void SetAllWindowsDragMode(bool automatic) {
    // Set first, since UpdateVisibility reads it for each strip.
    UserPrefs().AllowDragDock = automatic;
    UpdateDockGrips();
}

void UpdateDockGrips() {
    dropGone();
    for (const QPointer<TDockGrip>& grip : grips())
        if (grip) grip->UpdateVisibility();
}

}  // namespace core

#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

class QRubberBand;

namespace core {

/// A place a dragged window docks into: the area that lights up while a window it takes is
/// dragged over it, which windows it takes, and how it takes one. A site lives as long as
/// its area.
struct DockSite {
    QPointer<QWidget> Area;
    /// The part of the area that lights up, in the area's coordinates; unset: the zone.
    std::function<QRect()> Highlight;
    /// True when the site takes this window now (the drop rules of the site).
    std::function<bool(QWidget* client)> Accepts;
    /// Docks the window through the site's own docking operation.
    std::function<void(QWidget* client)> Dock;
    /// The part of the area that takes a window dropped on it, in the area's coordinates;
    /// unset or empty: all of it. (The main window's left dock area: the dock panel, or while
    /// the panel is put away because nothing is docked in it, the strip it would take.)
    std::function<QRect()> Zone;
};

/// Adds a dock site; it goes with its area.
void AddDockSite(DockSite site);
/// The site that takes `client` dropped at the global point: of the sites whose visible
/// area's zone holds the point and which accept the window, the one with the smallest zone;
/// null when none does.
const DockSite* DockSiteAt(QWidget* client, const QPoint& global);

/// The strip along the top of a dockable window (View, note, tree-notes and explorer
/// windows) by which the user drags the window to dock or float it. X11 window managers do
/// not tell a program where a window moved by its title bar lands, and a docked window has
/// no title bar, so the strip takes the drag: while the mouse moves, the dock site that
/// would take the window lights up ("DockHighlight"), or an outline shows where the window
/// would float ("DragOutline"). Released over a site, the window docks through the site's
/// operation; a docked window released elsewhere (over its own window too: a docked explorer
/// can be as wide as most of the main window) floats there (`FloatAt`); a floating one moves
/// there. Escape or a release back on the strip itself does nothing.
///
/// The strip shows only while the "Allow drag and dock" preference is on
/// (`SetAllWindowsDragMode`) and the window may be dragged (`CanDrag`).
class TDockGrip : public QWidget {
    Q_OBJECT
public:
    TDockGrip(QWidget* client, QWidget* parent);
    ~TDockGrip() override;

    QWidget* Client() const { return m_client; }
    /// The area the window is docked in now; unset or null: it floats.
    std::function<QWidget*()> DockedIn;
    /// Floats the docked window with its top left corner at the global point.
    std::function<void(const QPoint& topLeft)> FloatAt;
    /// The size the window would float with; unset: its size now.
    std::function<QSize()> FloatingSize;
    /// False while the window may not be dragged (a View being customised); unset: true.
    std::function<bool()> CanDrag;
    /// Shows the strip when dragging is allowed now.
    void UpdateVisibility();
    /// True while a drag runs.
    bool Dragging() const { return m_dragging; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* dockedArea() const;
    /// The global point is on this strip (a drag put back where it started).
    bool overOwnStrip(const QPoint& global) const;
    void track(const QPoint& global);
    void drop(const QPoint& global);
    void endDrag();

    QPointer<QWidget> m_client;
    bool m_pressed = false;
    bool m_dragging = false;
    QPoint m_pressGlobal;
    QPoint m_offset;  ///< the press point from the window's top left corner
    QPointer<QRubberBand> m_highlight;
    QPointer<QRubberBand> m_outline;
};

/// Shows or hides the strips of every dockable window by the "Allow drag and dock"
/// preference (`TUserPrefs.AllowDragDock`), and remembers it for windows made later.
void SetAllWindowsDragMode(bool automatic);
/// Shows or hides every strip again (customize mode started or ended).
void UpdateDockGrips();

}  // namespace core

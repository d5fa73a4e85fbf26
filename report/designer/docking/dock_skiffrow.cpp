/*
 * Keeps the bars docked at one edge of a main window in rows, and maps those rows to the window's
 * own toolbar and dock areas. Changes to the bar list or the row rules end in LayoutBars, which
 * sorts the bars, numbers the rows, attaches the widgets, reads back where the form put them and
 * measures the rows. The measured row sizes then serve the thickness reports and the lookup of
 * rows by coordinate. A separate tab list orders the focus, and the background functions tile one
 * picture across the dock and its bars.
 */
#include "report/designer/docking/dock_skiffrow.h"

#include "report/designer/docking/custom_tool_window_skiffrow.h"
#include "report/designer/docking/errors.h"
#include "report/designer/docking/internal/form_bars.h"

#include <QDockWidget>
#include <QImage>
#include <QLayout>
#include <QMainWindow>
#include <QPainter>
#include <QStatusBar>
#include <QWidget>

#include <algorithm>

namespace {
constexpr int kMinRowThickness = 8;
constexpr int kRowBoundaryZone = 5;
}  // namespace

TppDockSkiffrow::TppDockSkiffrow(QMainWindow* owner, TppDockPosition position)
    : QObject(owner), m_form(owner), m_position(position) {
    // The checks come before the first use of the form's palette and before the dock is registered
    // with the form's bars.
    if (!owner) throw EInvalidOperation(QStringLiteral("TppDockSkiffrow must be owned by a form"));
    m_color = owner->palette().color(QPalette::Button);
    skiffrow::FormBars::Of(owner)->AddDock(this);
}

TppDockSkiffrow::~TppDockSkiffrow() = default;

void TppDockSkiffrow::SetPosition(TppDockPosition position) {
    if (position == m_position) return;
    // placeOnForm compares bars and rows but not the edge, so docked bars would not be moved to
    // the new area.
    if (!m_dockList.isEmpty())
        throw EInvalidOperation(QStringLiteral("Cannot change Position of a TppDockSkiffrow if it already contains controls"));
    m_position = position;
}

void TppDockSkiffrow::SetAllowDrag(bool value) {
    if (value == m_allowDrag) return;
    m_allowDrag = value;
    for (TppCustomToolWindowSkiffrow* bar : m_dockList) bar->Rearrange();
}

void TppDockSkiffrow::SetLimitToOneRow(bool value) {
    m_limitToOneRow = value;
    LayoutBars();
}

void TppDockSkiffrow::SetFixAlign(bool value) {
    m_fixAlign = value;
    LayoutBars();
}

Qt::ToolBarArea TppDockSkiffrow::ToolBarArea() const {
    switch (m_position) {
    case ppdpTop: return Qt::TopToolBarArea;
    case ppdpBottom: return Qt::BottomToolBarArea;
    case ppdpLeft: return Qt::LeftToolBarArea;
    case ppdpRight: return Qt::RightToolBarArea;
    }
    return Qt::TopToolBarArea;
}

Qt::DockWidgetArea TppDockSkiffrow::DockWidgetArea() const {
    switch (m_position) {
    case ppdpTop: return Qt::TopDockWidgetArea;
    case ppdpBottom: return Qt::BottomDockWidgetArea;
    case ppdpLeft: return Qt::LeftDockWidgetArea;
    case ppdpRight: return Qt::RightDockWidgetArea;
    }
    return Qt::TopDockWidgetArea;
}

// A negative DockPos counts as INT_MAX and goes to the end of its row: positions 120, -1 and 0
// become 0, 120, -1. The stable sort keeps equal bars in list order.
void ppSortList(QList<TppCustomToolWindowSkiffrow*>& list) {
    std::stable_sort(list.begin(), list.end(), [](auto* a, auto* b) {
        if (a->DockRow() != b->DockRow()) return a->DockRow() < b->DockRow();
        const int pa = a->DockPos() < 0 ? INT_MAX : a->DockPos();
        const int pb = b->DockPos() < 0 ? INT_MAX : b->DockPos();
        return pa < pb;
    });
}

void TppDockSkiffrow::CompactRows() {
    // By row only: within a row the list keeps its order (bars forced into one row by
    // LimitToOneRow follow the bars that were in it already).
    std::stable_sort(m_dockList.begin(), m_dockList.end(), [](auto* a, auto* b) { return a->DockRow() < b->DockRow(); });
    // Occupied rows become 0 .. n-1 in their order.
    int next = -1;
    // Holds the old number of the current row, compared before the bar's row is overwritten: rows
    // 2, 2, 5 become 0, 0, 1. INT_MIN makes the first bar open row 0.
    int previous = INT_MIN;
    for (auto* bar : m_dockList) {
        if (bar->DockRow() != previous) {
            previous = bar->DockRow();
            ++next;
        }
        bar->SetDockRowQuietly(next);
    }
}

void TppDockSkiffrow::LayoutBars() {
    if (m_lockCount > 0) return;
    ppSortList(m_dockList);
    // Rows are flattened only after ppSortList has used them. A bar in row 0 at 200 thus stays
    // ahead of one in row 1 at 0; flattening first would swap them.
    if (m_limitToOneRow)
        for (auto* bar : m_dockList) bar->SetDockRowQuietly(0);
    CompactRows();
    placeOnForm();
    // Must follow placeOnForm, because visible bars are measured by the size the form has given
    // their widgets.
    measureRows();
    BarsLaidOut();
    // The dock and its bars may have moved: the tiling starts anew from the dock's corner.
    if (HasBackground()) RepaintBackgrounds();
}

void TppDockSkiffrow::placeOnForm() {
    QList<QPair<TppCustomToolWindowSkiffrow*, int>> wanted;
    for (auto* bar : m_dockList) wanted.append({bar, bar->DockRow()});
    // Bars are detached and attached again only when their order or rows differ from the last
    // placement; a new DockPos that leaves the order as it was does not move them.
    if (wanted != m_placed) {
        for (auto* bar : m_dockList) bar->DetachFromForm();
        int row = -1;
        for (auto* bar : m_dockList) {
            // Row -1 stands for "no bar yet", so the first bar opens no new row: rows 0, 0, 1 give
            // false, false, true.
            const bool newRow = row >= 0 && bar->DockRow() != row;
            row = bar->DockRow();
            bar->AttachToForm(this, newRow);
        }
        m_placed = wanted;
    }
    // Forces the pending layout to run now; otherwise the positions read below would be the old
    // ones.
    if (m_form->layout()) m_form->layout()->activate();
    // Positions along each row follow what the form made of them.
    for (auto* bar : m_dockList) {
        QWidget* w = bar->BarWidget();
        // A bar hidden within the form has no meaningful place there and keeps its stored
        // position. The test is relative to the form, so it also works before the form itself is
        // shown.
        if (!w->isVisibleTo(m_form)) continue;
        const QPoint topLeft = w->mapTo(m_form, QPoint(0, 0));
        const QRect area = ClientRect();
        bar->SetDockPosQuietly(Orientation() == 1 ? topLeft.x() - area.left() : topLeft.y() - area.top());
    }
}

// Each row is as thick as its thickest bar, but at least kMinRowThickness: toolbars of 26 and 30
// px give 30. Ends by reporting the total, so a call can fire OnResize.
void TppDockSkiffrow::measureRows() {
    m_rowSizes.clear();
    for (auto* bar : m_dockList) {
        while (m_rowSizes.size() <= bar->DockRow()) m_rowSizes.append(kMinRowThickness);
        QWidget* w = bar->BarWidget();
        // A hidden bar has no reliable widget size, so its thickness is estimated from GetBarSize
        // plus 4.
        const int across = w->isVisibleTo(m_form) ? (Orientation() == 1 ? w->height() : w->width())
                                                  : bar->GetBarSize(Orientation()) + 4;
        m_rowSizes[bar->DockRow()] = std::max(m_rowSizes[bar->DockRow()], across);
    }
    reportThickness(Thickness());
}

int TppDockSkiffrow::Thickness() const {
    // An empty dock has no thickness, except that FixAlign keeps 1 px.
    if (m_dockList.isEmpty()) return m_fixAlign ? 1 : 0;
    int thickness = 0;
    for (int s : m_rowSizes) thickness += s;
    return thickness;
}

void TppDockSkiffrow::reportThickness(int thickness) {
    if (thickness == m_lastThickness) return;
    // Stored before the handler runs, so a handler that causes another measuring with the same
    // result does not fire OnResize again.
    m_lastThickness = thickness;
    if (OnResize) OnResize(this);
}

// Uses the height for top and bottom docks and the width for left and right ones. With clientFlag
// the size excludes the bound lines, and each one set across the dock adds 1 px: 200 with both
// lines becomes 202.
void TppDockSkiffrow::ResizeToContent(bool clientFlag, int width, int height) {
    int across = Orientation() == 1 ? height : width;
    if (clientFlag) {
        const TppDockBoundLine before = Orientation() == 1 ? ppdbTop : ppdbLeft;
        const TppDockBoundLine after = Orientation() == 1 ? ppdbBottom : ppdbRight;
        across += (m_boundLines.Contains(before) ? 1 : 0) + (m_boundLines.Contains(after) ? 1 : 0);
    }
    measureRows();
    // The first tool window of each row stands for its row; toolbar rows keep their size.
    QList<QDockWidget*> rowWindows;
    // Runs parallel to rowWindows: entry i is the row of window i. Rows come in rising order
    // because the dock list is sorted by row.
    QList<int> rowOf;
    for (auto* bar : m_dockList) {
        auto* window = qobject_cast<QDockWidget*>(bar->BarWidget());
        if (!window || rowOf.contains(bar->DockRow())) continue;
        rowWindows.append(window);
        rowOf.append(bar->DockRow());
    }
    if (!rowWindows.isEmpty()) {
        // Only the last row with a tool window takes up the change. Rows of 100 and 150 px asked
        // for 300 leave 100 to the others and give the last 200; it never gets less than
        // kMinRowThickness.
        int others = 0;
        for (int row = 0; row < m_rowSizes.size(); ++row)
            if (row != rowOf.last()) others += m_rowSizes[row];
        QList<int> sizes;
        for (int i = 0; i < rowWindows.size(); ++i) sizes.append(m_rowSizes.value(rowOf[i], kMinRowThickness));
        sizes.last() = std::max(kMinRowThickness, across - others);
        m_form->resizeDocks(rowWindows, sizes, Orientation() == 2 ? Qt::Horizontal : Qt::Vertical);
        if (m_form->layout()) m_form->layout()->activate();
    }
    // Measures again because the form may not grant the requested sizes; OnResize then reports the
    // thickness really reached.
    measureRows();
    if (HasBackground()) RepaintBackgrounds();
}

void TppDockSkiffrow::SetColor(const QColor& color) {
    if (color == m_color) return;
    m_color = color;
    // The copy has the old colour painted into it, so it must be made anew.
    m_transparentCopy = QPixmap();
    if (HasBackground()) RepaintBackgrounds();
}

void TppDockSkiffrow::SetBackground(const QPixmap& picture) {
    const bool had = HasBackground();
    m_background = picture;
    m_transparentCopy = QPixmap();
    // The earlier state counts too: when the picture is taken away, the old tiles must be painted
    // over.
    if (had || HasBackground()) RepaintBackgrounds();
}

void TppDockSkiffrow::SetBackgroundOnToolbars(bool value) {
    if (value == m_backgroundOnToolbars) return;
    m_backgroundOnToolbars = value;
    RepaintBackgrounds();
}

void TppDockSkiffrow::SetBackgroundTransparent(bool value) {
    if (value == m_backgroundTransparent) return;
    m_backgroundTransparent = value;
    if (!HasBackground()) return;
    m_transparentCopy = QPixmap();
    RepaintBackgrounds();
}

// Builds the transparent copy on first use and keeps it until a setter drops it. Needs a picture
// to be set, which PaintBackground checks before calling.
const QPixmap& TppDockSkiffrow::tilePicture() const {
    if (!m_backgroundTransparent) return m_background;
    if (m_transparentCopy.isNull()) {
        // In this format each pixel is one 32-bit QRgb, which the cast of the scan line below
        // relies on.
        QImage image = m_background.toImage().convertToFormat(QImage::Format_ARGB32);
        // The colour of the bottom left pixel counts as transparent; pixels that match it exactly
        // are replaced by the dock's colour.
        const QRgb transparent = image.pixel(0, image.height() - 1);
        const QRgb fill = m_color.rgba();
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (line[x] == transparent) line[x] = fill;
        }
        m_transparentCopy = QPixmap::fromImage(image);
    }
    return m_transparentCopy;
}

void TppDockSkiffrow::PaintBackground(QPainter& painter, const QRect& clipRect, const QPoint& tileOrigin,
                                      const QRect& excludeRect) const {
    if (!HasBackground() || clipRect.isEmpty()) return;
    const QPixmap& tile = tilePicture();
    const int w = tile.width();
    const int h = tile.height();
    if (w <= 0 || h <= 0) return;
    QRegion region(clipRect);
    if (!excludeRect.isEmpty()) region -= excludeRect;
    if (region.isEmpty()) return;
    painter.save();
    // A clip the caller has already set is narrowed, not replaced, so painting stays inside it.
    painter.setClipRegion(region, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    // The point of the picture that falls on the rectangle's corner keeps the tiling seamless.
    const QPoint offset(((clipRect.left() - tileOrigin.x()) % w + w) % w, ((clipRect.top() - tileOrigin.y()) % h + h) % h);
    // The remainder in C++ can be negative, hence the added width and second remainder. With a
    // left edge of 10, an origin of 25 and a 16 px tile, -15 becomes 1: tiles start at 9, so x =
    // 10 shows column 1.
    painter.drawTiledPixmap(clipRect, tile, offset);
    painter.restore();
}

QPoint TppDockSkiffrow::TileOriginFor(const QWidget* barWidget) const {
    // The dock's corner in the bar's coordinates: a dock at (0, 24) and a bar at (40, 24) give
    // (-40, 0), so the bar continues the dock's tiling. The widget must be inside the form for
    // mapTo.
    return ClientRect().topLeft() - barWidget->mapTo(m_form, QPoint(0, 0));
}

void TppDockSkiffrow::RepaintBackgrounds() {
    m_form->update(ClientRect());
    for (auto* bar : m_dockList) bar->BarWidget()->update();
}

void TppDockSkiffrow::AddToTabList(TppCustomToolWindowSkiffrow* bar) {
    if (m_tabList.contains(bar)) return;
    m_tabList.append(bar);
    applyTabOrder();
}

void TppDockSkiffrow::RemoveFromTabList(TppCustomToolWindowSkiffrow* bar) { m_tabList.removeAll(bar); }

void TppDockSkiffrow::SetTabOrderOf(TppCustomToolWindowSkiffrow* bar, int index) {
    const int from = m_tabList.indexOf(bar);
    // Ignores bars not in the list; this also keeps the clamp below from getting an upper bound of
    // -1 on an empty list.
    if (from < 0) return;
    index = std::clamp(index, 0, static_cast<int>(m_tabList.size()) - 1);
    if (index != from) m_tabList.move(from, index);
    applyTabOrder();
}

void TppDockSkiffrow::applyTabOrder() {
    // The controls that take the focus by Tab, bar after bar in tab order, each bar's own
    // controls in the order they already have.
    QList<QWidget*> chain;
    for (auto* bar : m_tabList) {
        QWidget* root = bar->BarWidget();
        // The focus chain is a ring through the whole window, so the walk ends on returning to the
        // bar and skips widgets outside it.
        for (QWidget* w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain()) {
            if (!root->isAncestorOf(w)) continue;
            if ((w->focusPolicy() & Qt::TabFocus) && !chain.contains(w)) chain.append(w);
        }
    }
    // Linking starts only once the chain is complete, since setTabOrder changes the very ring
    // walked above.
    for (int i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

int TppDockSkiffrow::RowThickness(int row, TppCustomToolWindowSkiffrow* bar) const {
    if (row >= 0 && row < m_rowSizes.size()) return m_rowSizes[row];
    return bar ? bar->GetBarSize(Orientation()) + 4 : kMinRowThickness;
}

// Takes a distance from the dock's outer edge. With rows of 30 and 26 px, 3 opens a new row 0, 15
// joins row 0, 26 to 34 open a new row 1, 40 joins row 1 and 53 opens a new row 2. An empty dock
// gives a new row 0.
int TppDockSkiffrow::DropRowAt(int coordinate, bool& newRow) const {
    int start = 0;
    for (int row = 0; row <= m_rowSizes.size(); ++row) {
        const bool beyondLast = row == m_rowSizes.size();
        const int end = beyondLast ? INT_MAX : start + m_rowSizes[row];
        if (coordinate < start + kRowBoundaryZone) {
            newRow = true;
            return row;
        }
        if (beyondLast || coordinate <= end - kRowBoundaryZone) {
            newRow = beyondLast;
            return row;
        }
        start = end;
    }
    newRow = true;
    return m_rowSizes.size();
}

// Plain lookup without boundary zones: with rows of 30 and 26 px, 29 gives row 0, 30 gives row 1,
// and 56 gives 2, one past the last row.
int TppDockSkiffrow::RowContaining(int coordinate) const {
    int end = 0;
    for (int row = 0; row < m_rowSizes.size(); ++row) {
        end += m_rowSizes[row];
        if (end > coordinate) return row;
    }
    return m_rowSizes.size();
}

// Makes room by renumbering only: opening row 1 turns rows 0, 1, 2 into 0, 2, 3. A bar must take
// the free row before the next LayoutBars, or CompactRows closes the gap.
void TppDockSkiffrow::OpenRow(int row) {
    for (auto* bar : m_dockList)
        if (bar->DockRow() >= row) bar->SetDockRowQuietly(bar->DockRow() + 1);
}

void TppDockSkiffrow::BarListChanged(bool inserting, TppCustomToolWindowSkiffrow* bar, bool visible) {
    bool changed = false;
    if (inserting) {
        // Removing first prevents a double entry when the bar is already listed. A bar inserted
        // while not visible causes no layout and no event.
        m_dockList.removeAll(bar);
        if (visible) {
            m_dockList.append(bar);
            changed = true;
        }
    } else {
        changed = m_dockList.removeAll(bar) > 0;
        if (changed) {
            // Drops the bar from the last placement too, so the remaining bars are not detached
            // and attached again unless their rows change.
            m_placed.removeIf([bar](const auto& p) { return p.first == bar; });
        }
    }
    if (!changed) return;
    LayoutBars();
    // The bar must still be alive here, even when it has just been removed. While the layout is
    // locked, this call and the event still happen.
    bar->Rearrange();
    if (OnInsertRemoveBar) OnInsertRemoveBar(this, inserting, bar);
}

QRect TppDockSkiffrow::ClientRect() const {
    const QRect all = m_form->rect();
    int top = m_form->menuWidget() && m_form->menuWidget()->isVisible() ? m_form->menuWidget()->geometry().bottom() + 1 : 0;
    // findChild, not statusBar(): asking the form for its status bar would make one.
    const QStatusBar* status = m_form->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
    int bottom = status && status->isVisible() ? status->geometry().top() : all.bottom() + 1;
    QWidget* central = m_form->centralWidget();
    // Without a central widget the inner area fills everything between menu and status bar, so the
    // strip of each edge comes out with zero thickness.
    const QRect inner = central ? central->geometry() : QRect(all.left(), top, all.width(), bottom - top);
    // Top and bottom docks span the form's full width; left and right ones only the height of the
    // central widget. QRect's right and bottom are the last pixel inside: a central widget ending
    // at 699 in an 800 px form gives a right dock at 700, 100 px wide.
    switch (m_position) {
    case ppdpTop: return QRect(all.left(), top, all.width(), inner.top() - top);
    case ppdpBottom: return QRect(all.left(), inner.bottom() + 1, all.width(), bottom - inner.bottom() - 1);
    case ppdpLeft: return QRect(all.left(), inner.top(), inner.left() - all.left(), inner.height());
    case ppdpRight: return QRect(inner.right() + 1, inner.top(), all.right() - inner.right(), inner.height());
    }
    return {};
}

QRect TppDockSkiffrow::ScreenRect() const {
    const QRect r = ClientRect();
    return QRect(m_form->mapToGlobal(r.topLeft()), r.size());
}

// Grows from the form's edge towards its centre on each side, the direction in which DropRowAt
// counts rows. A point beyond the outer edge gives a negative value, which DropRowAt takes as a
// new row 0.
int TppDockSkiffrow::AcrossOffset(const QPoint& screenPoint) const {
    const QRect r = ScreenRect();
    switch (m_position) {
    case ppdpTop: return screenPoint.y() - r.top();
    case ppdpBottom: return r.bottom() - screenPoint.y();
    case ppdpLeft: return screenPoint.x() - r.left();
    case ppdpRight: return r.right() - screenPoint.x();
    }
    return 0;
}

// Starts at the same corner as the DockPos values that placeOnForm stores, so the two can be
// compared directly.
int TppDockSkiffrow::AlongOffset(const QPoint& screenPoint) const {
    const QRect r = ScreenRect();
    return Orientation() == 1 ? screenPoint.x() - r.left() : screenPoint.y() - r.top();
}

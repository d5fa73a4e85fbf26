/*
 * Draws and tracks what the user handles on the design page: workspace, band strips, component
 * controls, outlines and handles. A selection record takes its outline's position from the
 * component's control, the outline is moved on its own during a drag, and ApplyBounds writes it
 * back to the printable. Outlines and corner marks register with the workspace's overlay layer as
 * raw pointers and must leave it before they die. They tell the layer which area changed, and its
 * next paint draws the visible ones. The eight sizing handles are real widgets that a selection
 * record borrows.
 */
#include "report/designer/gui/design_surface.h"

#include "report/model/band.h"
#include "report/model/component.h"
#include "report/model/printable.h"
#include "report/page/units.h"

#include "platform/paint/color.h"

#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace {

int mmToPixels(int mm, int selector) {
    return ppWholePixels(ppFromMMThousandths(mm, TppUnitType::utScreenPixels, selector, nullptr));
}

/// The height of a band's caption strip.
constexpr int kStripHeight = 19;

}  // namespace

// TppWorkspace ------------------------------------------------------------------------------

TppWorkspace::TppWorkspace(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Workspace"));
    setAutoFillBackground(false);
    move(16, 16);
    // The overlay is a child of the workspace like the controls, so controls created later stack
    // above it until RaiseOverlay is called. Being transparent for the mouse, it lets presses
    // through to the controls beneath.
    m_overlay = new TppSelectionLayer(this);
    m_overlay->setObjectName(QStringLiteral("SelectionLayer"));
    m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_overlay->setAttribute(Qt::WA_NoSystemBackground);
    m_overlay->setGeometry(rect());
}

void TppWorkspace::RaiseOverlay() { m_overlay->raise(); }

void TppWorkspace::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The layer has to cover the whole workspace, since anything outside its own rectangle would
    // be clipped.
    m_overlay->setGeometry(rect());
}

void TppWorkspace::SetDisplayGrid(bool v) {
    m_displayGrid = v;
    update();
}

void TppWorkspace::SetXGridSpace(int v) {
    m_xGridSpace = v;
    update();
}

void TppWorkspace::SetYGridSpace(int v) {
    m_yGridSpace = v;
    update();
}

void TppWorkspace::SetShadeColumns(bool v) {
    m_shadeColumns = v;
    update();
}

void TppWorkspace::SetShadedRect(const QRect& r) {
    m_shadedRect = r;
    update();
}

// Walks the bands from top to bottom and restarts the rows at each band's top, so the grid lines
// up with the band and not with the workspace. With heights 20 and 10 and a spacing of 8, the
// first band gets rows 0, 8 and 16; the 19-pixel strip then puts the next band at 39, with rows 39
// and 47.
std::vector<QPoint> TppWorkspace::GridDots() const {
    std::vector<QPoint> dots;
    // A spacing below 1 would never advance: no grid rather than an endless paint.
    if (m_xGridSpace < 1 || m_yGridSpace < 1) return dots;
    const int w = width();
    int y = 0;
    int bottom = 0;
    for (const QString& entry : BandHeights) {
        bottom += entry.toInt();
        while (y <= bottom) {
            int limit = w;
            // Rows that cross the shaded area stop short of it, which takes the area to lie
            // against the right edge. At width 200 with 50 shaded pixels the limit is 149, so with
            // a spacing of 8 the last dot is at 144.
            if (m_shadeColumns && m_shadedRect.top() <= y && y <= m_shadedRect.bottom() + 1)
                limit = w - (m_shadedRect.width()) - 1;
            for (int x = 0; x <= limit; x += m_xGridSpace) dots.emplace_back(x, y);
            y += m_yGridSpace;
        }
        bottom += kStripHeight;
        // Starts the next band's rows directly below the strip, dropping whatever part of a grid
        // step was left over.
        y = bottom;
    }
    return dots;
}

void TppWorkspace::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(rect(), paint::ToQColor(paint::clWindow));
    if (m_shadeColumns) painter.fillRect(m_shadedRect, paint::ToQColor(paint::clBtnShadow));
    if (m_displayGrid) {
        QImage bitmap(size(), QImage::Format_RGB32);
        bitmap.fill(Qt::white);
        QPainter dots(&bitmap);
        dots.setPen(Qt::black);
        for (const QPoint& p : GridDots()) dots.drawPoint(p);
        dots.end();
        painter.drawImage(event->rect(), bitmap, event->rect());
    }
    if (OnAfterPaint) OnAfterPaint(this);
}

// TppDesignBand -----------------------------------------------------------------------------

TppDesignBand::TppDesignBand(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::SizeVerCursor);
    setGeometry(0, 0, 100, 16);
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(8);
    setFont(f);
    setAutoFillBackground(false);
}

void TppDesignBand::SetCaption(const QString& v) {
    m_caption = v;
    update();
}

void TppDesignBand::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), paint::ToQColor(paint::clBtnFace));
    painter.setPen(paint::ToQColor(paint::clBtnText));
    painter.setFont(font());
    painter.drawText(rect().adjusted(0, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_caption);
    if (OnAfterPaint) OnAfterPaint(this);
}

// TppDesignControl --------------------------------------------------------------------------

TppDesignControl::TppDesignControl(QWidget* parent) : QWidget(parent) {}

void TppDesignControl::paintEvent(QPaintEvent*) {
    // Without a painting routine the control draws nothing of its own.
    if (!OnPaint) return;
    QPainter painter(this);
    const int ppi = report::ScreenPixelsPerInch();
    paint::Canvas canvas(painter, ppi, ppi);
    OnPaint(canvas);
}

void TppDesignControl::mousePressEvent(QMouseEvent* event) {
    // Kept in the control's own coordinates, before the base class handles the event.
    m_mouseDownPoint = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

// TppBoundsRect -----------------------------------------------------------------------------

TppBoundsRect::TppBoundsRect(QWidget* parent) { setParent(parent); }

TppBoundsRect::~TppBoundsRect() {
    // The layer stores a plain pointer to this outline, so it has to be removed here. m_layer is
    // already null if the layer was destroyed first.
    if (m_layer) {
        updateLayer();
        m_layer->RemoveOutline(this);
    }
}

void TppBoundsRect::setParent(QWidget* aParent) {
    if (aParent == m_parent) return;
    if (m_layer) {
        // The old layer must repaint the area the outline leaves, and updateLayer can only reach
        // that layer while m_layer still points to it.
        updateLayer();
        m_layer->RemoveOutline(this);
    }
    m_parent = aParent;
    m_layer = qobject_cast<TppSelectionLayer*>(aParent);
    if (m_layer) {
        m_layer->AddOutline(this);
        updateLayer();
    }
}

void TppBoundsRect::updateLayer() const {
    if (m_layer && m_visible) m_layer->UpdateRect(m_rect);
}

void TppBoundsRect::setGeometry(const QRect& aRect) {
    if (aRect == m_rect) return;
    // Both the old and the new rectangle are marked, so the outline is erased where it was and
    // drawn where it is now.
    updateLayer();
    m_rect = aRect;
    updateLayer();
}

void TppBoundsRect::setVisible(bool aVisible) {
    if (aVisible == m_visible) return;
    // updateLayer does nothing for a hidden outline, so hiding has to mark the area before the
    // flag is cleared, while showing marks it after the flag is set.
    if (!aVisible) updateLayer();
    m_visible = aVisible;
    updateLayer();
}

void TppBoundsRect::StoreMMBounds(int aLeft, int aTop, int aWidth, int aHeight) {
    m_mmLeft = aLeft;
    m_mmTop = aTop;
    m_mmWidth = aWidth;
    m_mmHeight = aHeight;
}

// The pixel bounds are derived from the stored values once, here; a later setGeometry or move
// changes only the pixels and leaves the mm values as they were.
void TppBoundsRect::SetMMBounds(int aLeft, int aTop, int aWidth, int aHeight) {
    StoreMMBounds(aLeft, aTop, aWidth, aHeight);
    setGeometry(mmToPixels(aLeft, report::kHorizontal), mmToPixels(aTop, report::kVertical),
                mmToPixels(aWidth, report::kHorizontal), mmToPixels(aHeight, report::kVertical));
}

void TppBoundsRect::Paint(QPainter& aPainter) const {
    const QRect r(0, 0, m_rect.width(), m_rect.height());
    aPainter.save();
    aPainter.translate(m_rect.topLeft());
    aPainter.setBrush(Qt::NoBrush);
    // Dotted takes precedence over DragDisplay when both are set.
    if (Dotted) {
        aPainter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        // A 1-pixel pen draws the right and bottom edges one pixel beyond the rectangle's size, so
        // both are reduced by one: a 40 by 20 outline fills columns 0 to 39 and rows 0 to 19.
        aPainter.drawRect(r.adjusted(0, 0, -1, -1));
    } else if (DragDisplay) {
        aPainter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
        aPainter.drawRect(r.adjusted(0, 0, -1, -1));
    } else {
        aPainter.setPen(QPen(paint::ToQColor(paint::clBtnShadow), 2));
        // The 2-pixel pen straddles its line, so the rectangle is inset by one on each side to
        // keep the stroke within the bounds that were marked for repainting.
        aPainter.drawRect(r.adjusted(1, 1, -1, -1));
    }
    aPainter.restore();
}

// Handles -----------------------------------------------------------------------------------

TppHandleShape::TppHandleShape(int aTag, QWidget* parent) : QWidget(parent), m_tag(aTag) {
    resize(5, 5);
    hide();
}

void TppHandleShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), BrushColor);
    painter.setPen(PenColor);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

namespace {

// Indexed by handle number: 0 to 2 run along the top edge, 3 and 4 are the left and right middles,
// 5 to 7 run along the bottom. Opposite handles share a cursor. The order must match the points in
// TppSizingHandles::Show.
const Qt::CursorShape kHandleCursors[8] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor,
                                           Qt::SizeHorCursor,   Qt::SizeHorCursor, Qt::SizeBDiagCursor,
                                           Qt::SizeVerCursor,   Qt::SizeFDiagCursor};

}  // namespace

TppSizingHandles::TppSizingHandles(QObject* owner) : QObject(owner) {
    for (int i = 0; i < 8; ++i) {
        // Created without a parent, so this object must delete them; once placed on a control they
        // can also die with it, which is why they are held in QPointers and tested before use.
        auto* h = new TppHandleShape(i, nullptr);
        h->setObjectName(QStringLiteral("SizingHandle%1").arg(i));
        h->BrushColor = Qt::black;
        h->PenColor = Qt::black;
        h->setCursor(kHandleCursors[i]);
        m_handles[size_t(i)] = h;
    }
}

TppSizingHandles::~TppSizingHandles() {
    for (auto& h : m_handles) delete h.data();
}

void TppSizingHandles::SetColor(const QColor& c) {
    m_color = c;
    for (TppHandleShape* h : m_handles) {
        if (!h) continue;
        h->BrushColor = c;
        h->PenColor = c;
        h->update();
    }
}

void TppSizingHandles::SetParentControl(QWidget* control) {
    m_parent = control;
    if (!control) return;
    // Qt hides a widget when its parent changes, so Show is needed after a move to another
    // control. A null control leaves the handles on their current parent.
    for (TppHandleShape* h : m_handles)
        if (h && h->parentWidget() != control) h->setParent(control);
}

void TppSizingHandles::Show(const QRect* rect) {
    if (!rect) return;
    const int l = rect->left(), t = rect->top(), w = rect->width(), h = rect->height();
    // For a rectangle at (10, 20) sized 100 by 40, the columns are 10, 60 and 110 and the rows 20,
    // 40 and 60. Handle 7 belongs to (110, 60) and is moved to (108, 58), which centres its 5 by 5
    // square on that point.
    const int xs[3] = {l, l + w / 2, l + w};
    const int ys[3] = {t, t + h / 2, t + h};
    const QPoint points[8] = {{xs[0], ys[0]}, {xs[1], ys[0]}, {xs[2], ys[0]}, {xs[0], ys[1]},
                              {xs[2], ys[1]}, {xs[0], ys[2]}, {xs[1], ys[2]}, {xs[2], ys[2]}};
    for (int i = 0; i < 8; ++i) {
        TppHandleShape* handle = m_handles[size_t(i)];
        if (!handle) continue;
        handle->move(points[i] - QPoint(2, 2));
        handle->raise();
        handle->show();
    }
}

void TppSizingHandles::Hide() {
    for (TppHandleShape* h : m_handles)
        if (h) h->hide();
}

// Handle 0 answers for all eight, since Show and Hide treat them alike. isHidden looks at the
// handle's own state, so a hidden ancestor does not change the answer.
bool TppSizingHandles::Visible() const { return m_handles[0] && !m_handles[0]->isHidden(); }

TppSelectionLayer::TppSelectionLayer(QWidget* parent) : QWidget(parent) {}

void TppSelectionLayer::UpdateRect(const QRect& aRect) {
    if (aRect.isEmpty()) return;
    const QRect before = m_dirtyBounds;
    m_dirtyBounds = m_dirtyBounds.united(aRect);
    // The first 32 rectangles are passed on one by one. The 33rd requests the rectangle around all
    // of them, and later calls request it again only if it has grown, because otherwise the area
    // is already pending.
    if (++m_dirtyCount <= 32) update(aRect);
    else if (m_dirtyBounds != before || m_dirtyCount == 33) update(m_dirtyBounds);
}

void TppSelectionLayer::paintEvent(QPaintEvent* event) {
    // Starts a new batch, so later changes are again marked one by one.
    m_dirtyBounds = QRect();
    m_dirtyCount = 0;
    QPainter painter(this);
    const QColor silver = paint::ToQColor(paint::clSilver);
    const QRect area = event->rect();
    // Outlines first, the dotted rubber band over them, then the marks.
    for (bool dotted : {false, true})
        for (const TppBoundsRect* outline : std::as_const(m_outlines))
            if (outline->Dotted == dotted && !outline->isHidden() && outline->geometry().intersects(area))
                outline->Paint(painter);
    for (const TppSelectionHandles* marks : std::as_const(m_marks)) {
        if (!marks->Visible()) continue;
        for (int i = 0; i < 4; ++i) {
            const QRect r = marks->MarkRect(i);
            if (r.intersects(area)) painter.fillRect(r, silver);
        }
    }
}

TppSelectionHandles::TppSelectionHandles(QObject* owner) : QObject(owner) {}

TppSelectionHandles::~TppSelectionHandles() {
    if (m_layer) {
        // The layer's set holds a plain pointer to this object, so the marks are erased and
        // deregistered before it goes away.
        if (m_visible) updateLayer();
        m_layer->RemoveMarks(this);
    }
    for (auto& m : m_marks) delete m.data();
}

void TppSelectionHandles::SetParentControl(QWidget* control) {
    if (control == m_parent) return;
    if (m_layer) {
        if (m_visible) updateLayer();
        m_layer->RemoveMarks(this);
    }
    m_parent = control;
    m_layer = qobject_cast<TppSelectionLayer*>(control);
    if (m_layer) m_layer->AddMarks(this);
    // Shapes already made move along with the marks, even onto a layer that paints the marks
    // itself.
    for (TppHandleShape* m : m_marks)
        if (m) m->setParent(control);
    if (m_layer && m_visible) updateLayer();
}

QRect TppSelectionHandles::MarkRect(int i) const {
    const int l = m_rect.left(), t = m_rect.top(), w = m_rect.width(), h = m_rect.height();
    const int mw = 5, mh = 5;
    // The marks sit inside the corners, unlike the sizing handles, which are centred on the edge.
    // For a rectangle at (10, 20) sized 100 by 40 they start at (10, 20), (105, 20), (10, 55) and
    // (105, 55).
    const QPoint points[4] = {{l, t}, {l + w - mw, t}, {l, t + h - mh}, {l + w - mw, t + h - mh}};
    return QRect(points[size_t(i)], QSize(mw, mh));
}

TppHandleShape* TppSelectionHandles::Mark(int i) const {
    // The array is mutable so that this const getter can make a shape on first request. Each call
    // also brings the shape's position and visibility up to date.
    QPointer<TppHandleShape>& m = m_marks[size_t(i)];
    if (!m) {
        m = new TppHandleShape(i, m_parent);
        m->setObjectName(QStringLiteral("SelectionMark%1").arg(i));
        m->BrushColor = paint::ToQColor(paint::clSilver);
        m->PenColor = m->BrushColor;
        m->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m->move(MarkRect(i).topLeft());
    // On the layer the layer paints the mark; the shape only stands for it.
    m->setVisible(m_visible && !m_layer);
    return m;
}

void TppSelectionHandles::updateLayer() {
    if (!m_layer) return;
    // Marks the whole component rectangle as one area instead of four corners. It does not test
    // m_visible, so callers do that where it matters.
    m_layer->UpdateRect(m_rect);
}

void TppSelectionHandles::Show(const QRect* rect) {
    if (!rect) return;
    if (m_visible && m_rect == *rect) return;
    // Marks the old place for repainting before m_rect is overwritten, or the previous marks would
    // stay on screen.
    if (m_visible) updateLayer();
    m_rect = *rect;
    m_visible = true;
    updateLayer();
    for (int i = 0; i < 4; ++i)
        if (!m_layer || m_marks[size_t(i)]) Mark(i);
}

void TppSelectionHandles::Hide() {
    if (!m_visible) return;
    updateLayer();
    m_visible = false;
    for (TppHandleShape* m : m_marks)
        if (m) m->hide();
}

// TppSelectionObject ------------------------------------------------------------------------

TppSelectionObject::TppSelectionObject(QObject* owner) : QObject(owner) {
    m_boundsRect = std::make_unique<TppBoundsRect>(nullptr);
}

TppSelectionObject::~TppSelectionObject() {
    // The sizing handles are borrowed, so they are hidden but not deleted.
    if (m_sizingHandles) m_sizingHandles->Hide();
    m_printable = nullptr;
}

void TppSelectionObject::SetWorkspace(QWidget* aWorkspace) {
    m_workspace = aWorkspace;
    // Outlines and marks go on the workspace's overlay layer (see TppWorkspace).
    QWidget* layer = aWorkspace;
    if (auto* ws = qobject_cast<TppWorkspace*>(aWorkspace)) layer = ws->OverlayLayer();
    // On a workspace both go to its overlay layer. On any other widget the marks become real
    // shapes and the outline only keeps its bounds.
    m_boundsRect->setParent(layer);
    m_selectionHandles.SetParentControl(layer);
}

void TppSelectionObject::SetPrintable(TppPrintable* aPrintable) {
    m_printable = aPrintable;
    if (aPrintable) m_control = qobject_cast<TppDesignControl*>(aPrintable->DesignControl());
    // The position comes from the control, which is placed in workspace coordinates, while the
    // printable's own top counts from its band. The size comes from the printable.
    if (m_control && m_printable)
        m_boundsRect->setGeometry(m_control->x(), m_control->y(), m_printable->spWidth(), m_printable->spHeight());
}

int TppSelectionObject::GetRestrictions() const { return m_control ? m_control->DesignRestrictions() : 0; }

void TppSelectionObject::SetSizingHandles(TppSizingHandles* aHandles) {
    // Acts only when handles are gained or lost; passing another set while one is held changes
    // nothing.
    if (aHandles && !m_sizingHandles) {
        m_selectionHandles.Hide();
        m_sizingHandles = aHandles;
        UpdateHandleColor();
        const QRect r = m_boundsRect->geometry();
        m_sizingHandles->Show(&r);
    } else if (!aHandles && m_sizingHandles) {
        m_sizingHandles->Hide();
        // Cleared before the next call, which would otherwise show the sizing handles again
        // instead of the corner marks.
        m_sizingHandles = nullptr;
        SetHandlesVisible(true);
    }
}

void TppSelectionObject::SetHandlesVisible(bool aShow) {
    if (!m_printable) return;
    if (aShow) {
        // The outline and the handles take turns, so showing one hides the other. A hidden outline
        // keeps its geometry, which still places the handles.
        m_boundsRect->hide();
        const QRect r = m_boundsRect->geometry();
        if (m_sizingHandles) {
            UpdateHandleColor();
            m_sizingHandles->Show(&r);
        } else {
            m_selectionHandles.Show(&r);
        }
    } else if (m_sizingHandles) {
        m_sizingHandles->Hide();
    } else {
        m_selectionHandles.Hide();
    }
}

void TppSelectionObject::ShowBoundsRect(bool aShow) {
    if (!m_printable) return;
    if (aShow) {
        if (m_sizingHandles) m_sizingHandles->Hide();
        else m_selectionHandles.Hide();
        if (m_boundsRect->isHidden()) m_boundsRect->show();
    } else {
        // Removes only the outline; the handles return with SetHandlesVisible(true).
        m_boundsRect->hide();
    }
}

void TppSelectionObject::UpdateHandleColor() {
    if (!m_sizingHandles) return;
    QColor color = Qt::black;
    if (m_control) {
        const QColor c = m_control->Color();
        // Black handles would vanish on a black or navy component, so they turn white there.
        if (c == paint::ToQColor(paint::clBlack) || c == paint::ToQColor(paint::clNavy)) color = Qt::white;
    }
    if (color != m_sizingHandles->Color()) m_sizingHandles->SetColor(color);
}

void TppSelectionObject::UpdateBounds() {
    // Overwrites the outline from the control, so a dragged outline has to go through ApplyBounds
    // first or its new place is lost.
    if (Tracking && m_printable && m_control)
        m_boundsRect->setGeometry(m_control->x(), m_control->y(), m_printable->spWidth(), m_printable->spHeight());
}

void TppSelectionObject::ApplyBounds() {
    if (!Tracking || !m_printable) return;
    const QRect r = m_boundsRect->geometry();
    const int bandTop = BandTopOf ? BandTopOf(m_printable) : 0;
    // Converts the workspace top to one within the band: an outline at 150 over a band that starts
    // at 120 gives 30. Without BandTopOf the band top counts as 0.
    m_printable->SetSpBounds(r.left(), r.top() - bandTop, r.width(), r.height());
}

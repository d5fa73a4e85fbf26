// The designer window's workspace (same class as designer_window.cpp, split by what it
// holds): the bands and their rulers laid out on the surface, the selection, mouse editing
// (moving, sizing, rubber band, band heights), placing components from the palettes, and the
// align, size and nudge commands with their keys.

#include "report/designer/gui/designer_window.h"

#include "report/designer/gui/designer_texts.h"
#include "report/designer/gui/designer_toolbars.h"
#include "report/designer/gui/doc_history.h"
#include "report/page/report_font.h"
#include "report/designer/gui/popup_menu.h"
#include "report/designer/gui/ruler.h"
#include "report/model/band.h"
#include "report/model/band_classes.h"
#include "report/model/component.h"
#include "report/model/component_services.h"
#include "report/model/errors.h"
#include "report/model/palette_registry.h"
#include "report/model/report.h"
#include "report/model/report_template.h"
#include "report/model/subreport.h"
#include "report/output/gui/viewer.h"
#include "report/output/producer.h"
#include "report/output/report_page_source.h"
#include "report/output/screen_device.h"
#include "report/page/resource_manager.h"
#include "report/page/units.h"

#include "platform/base/scope_exit.h"
#include "platform/settings/ini_file.h"
#include "platform/stream/class_registry.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/run_guarded.h"
#include "platform/ui/window_message.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <cmath>

namespace {

// Model sizes are in thousandths of a millimetre and widgets in screen pixels; this and mmOf are
// the way across. The selector names the axis, since horizontal and vertical resolution may
// differ.
int pixelsOf(int mm, int selector) {
    return ppWholePixels(ppFromMMThousandths(mm, TppUnitType::utScreenPixels, selector, nullptr));
}

int mmOf(int pixels, int selector) {
    return ppToMMThousandths(TppUnitType::utScreenPixels, selector, nullptr, float(pixels));
}

// The layout code takes a band's pixel height from here, converted anew from its millimetres on
// each call, so strips, rulers, tops and spans agree to the pixel.
int spHeightOf(const TppBand* band) { return pixelsOf(band->mmHeight(), report::kVertical); }

}  // namespace

// Layout --------------------------------------------------------------------------------------

TppRuler* TppDesignerWindow::BandRuler(TppBand* aBand) const { return m_bandRulers.value(aBand); }
TppDesignBand* TppDesignerWindow::BandStrip(TppBand* aBand) const { return m_strips.value(aBand); }
// Reads the top stored by the last LayoutBands run, in workspace pixels. A band that has not been
// laid out yet gives 0, and a height change shows in the tops of later bands only after the next
// layout.
int TppDesignerWindow::BandTop(const TppBand* aBand) const { return m_bandTops.value(aBand, 0); }

// Gives a band its caption strip on the workspace and its vertical ruler on the ruler panel, and
// records both by band. A band that has a strip is left alone, so calling this twice does not
// create a second pair.
void TppDesignerWindow::createDesignBand(TppBand* aBand) {
    if (m_strips.contains(aBand)) return;
    auto* strip = new TppDesignBand(m_workspace);
    strip->setObjectName(aBand->Name());
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(8);
    strip->setFont(f);
    strip->SetCaption(QStringLiteral("  ^  ") + aBand->Caption());
    strip->SetBand(aBand);
    // A provisional place, as if the band began at the workspace's top; LayoutBands moves the
    // strip once the band's real top is known.
    strip->setGeometry(0, spHeightOf(aBand), m_workspace->width(), kStripHeight);
    strip->installEventFilter(this);
    strip->setMouseTracking(true);
    strip->show();
    m_strips.insert(aBand, strip);
    auto* ruler = new TppRuler(m_verticalRulerPanel);
    ruler->setObjectName(aBand->Name() + QStringLiteral("Ruler"));
    ruler->SetOrientation(TppRulerOrientationType::roVertical);
    ruler->setGeometry(0, 0, m_horizontalRulerPanel->height() - 1, spHeightOf(aBand));
    if (m_currentReport) ruler->SetUnits(m_currentReport->Units());
    // Hooked up after the report's units were set above, so giving a new ruler its first units
    // cannot start a round of propagateUnits. The lambda belongs to the ruler it captures, so the
    // pointer is valid whenever the ruler calls it.
    ruler->OnSetUnits = [this, ruler](QObject*) { propagateUnits(ruler); };
    ruler->OnHide = [this](QObject*) { toggleRulers(); };
    ruler->setVisible(m_rulersVisible);
    m_bandRulers.insert(aBand, ruler);
}

// Gives a component its widget on the workspace. The component is linked to the widget before
// positionControl runs, because that method finds the widget through the component and would
// return at once without the link.
void TppDesignerWindow::createDesignControl(TppComponent* aComponent) {
    if (qobject_cast<TppDesignControl*>(aComponent->DesignControl())) return;
    auto* control = new TppDesignControl(m_workspace);
    control->setObjectName(aComponent->Name());
    control->SetPrintable(aComponent);
    // The paint handler can run after the component has been destroyed while its widget still
    // exists, so it holds a guarded pointer and paints nothing once that turns null.
    QPointer<TppComponent> component(aComponent);
    control->OnPaint = [component](paint::Canvas& canvas) {
        if (component) component->PaintDesignControlHandler(canvas);
    };
    // A component that takes its width from its parent may neither move nor be sized horizontally,
    // and likewise for height and the vertical direction. positionControl works these flags out
    // again, as the parent settings can change later.
    int restrictions = 0;
    if (aComponent->ParentWidth()) restrictions |= drNoHorizontalMove | drFixedWidth;
    if (aComponent->ParentHeight()) restrictions |= drNoVerticalMove | drFixedHeight;
    control->SetDesignRestrictions(restrictions);
    control->SetColor(paint::ToQColor(aComponent->Color()));
    control->installEventFilter(this);
    control->setMouseTracking(true);
    aComponent->SetDesignControl(control);
    positionControl(aComponent);
    // Each child shown under the mouse makes Qt look for the widget under the cursor, a walk
    // over every control of the workspace: a paste or undelete of thousands would take
    // quadratic time. Qt skips the look while another widget holds the mouse grab, so the
    // workspace holds it until the update ends (nothing takes mouse input meanwhile).
    if (m_updateCount > 0 && !m_batchGrab && !QWidget::mouseGrabber() && m_workspace->isVisible() &&
        m_workspace->rect().contains(m_workspace->mapFromGlobal(QCursor::pos()))) {
        m_workspace->grabMouse();
        m_batchGrab = true;
    }
    control->show();
}

// Brings the widget in line with the component. Component positions count from the band's top and
// widget positions from the workspace's top: in a band whose top is 120, a component at 15 has its
// widget at y 135. A zero width or height still gets one pixel, so the widget can be seen and
// clicked.
void TppDesignerWindow::positionControl(TppComponent* aComponent) {
    auto* control = qobject_cast<TppDesignControl*>(aComponent->DesignControl());
    if (!control) return;
    TppBand* band = aComponent->Band();
    const int top = band ? BandTop(band) : 0;
    int restrictions = 0;
    if (aComponent->ParentWidth()) restrictions |= drNoHorizontalMove | drFixedWidth;
    if (aComponent->ParentHeight()) restrictions |= drNoVerticalMove | drFixedHeight;
    control->SetDesignRestrictions(restrictions);
    control->SetColor(paint::ToQColor(aComponent->Color()));
    control->setGeometry(aComponent->spLeft(), top + aComponent->spTop(), std::max(aComponent->spWidth(), 1),
                         std::max(aComponent->spHeight(), 1));
    // Inside BeginUpdate the workspace repaints the changed controls' area once at the end:
    // each control asked to repaint on its own costs a walk over all its siblings (every
    // other control) when the window paints.
    if (m_updateCount > 0) m_batchDirty |= control->geometry();
    else control->update();
    // During a move or sizing the outline shows where the mouse has dragged it and is ahead of the
    // component, so resetting it here would throw the drag away.
    if (TppSelectionObject* s = m_selectionObjects.value(aComponent)) {
        if (!m_moving && !m_sizing) {
            s->UpdateBounds();
            s->SetHandlesVisible(true);
        }
    }
}

// Stacks the bands from the top down, each as its own area followed by its strip. With heights 100
// and 50 and strips of height S, the tops are 0 and 100 + S, the strips sit at 100 and 150 + S,
// and the workspace ends at 150 + 2S.
void TppDesignerWindow::LayoutBands() {
    if (!m_currentReport) return;
    int y = 0;
    int lastStripTop = 0;
    const int width = m_workspace->width();
    for (int i = 0; i < m_currentReport->BandCount(); ++i) {
        TppBand* band = m_currentReport->Bands(i);
        // Stored before the band's components are placed below, since positionControl reads the
        // top back through BandTop.
        m_bandTops.insert(band, y);
        const int h = spHeightOf(band);
        if (TppDesignBand* strip = m_strips.value(band)) {
            strip->setGeometry(0, y + h, width, kStripHeight);
            strip->SetCaption(QStringLiteral("  ^  ") + band->Caption());
        }
        // Just the height is set here; SyncRulers places the rulers, because their position also
        // depends on scrolling.
        if (TppRuler* ruler = m_bandRulers.value(band)) ruler->resize(ruler->width(), h);
        for (int k = 0; k < band->ObjectCount(); ++k) positionControl(band->Objects(k));
        lastStripTop = y + h;
        y += h + kStripHeight;
    }
    // The top of the last strip is the lowest line a component may reach; dragMove keeps the
    // selection's bottom edge above it.
    m_lowestTop = lastStripTop;
    m_workspace->resize(width, y);
    // The selection layer goes above the strips and controls first and the eight sizing handles
    // after it, so the handles end up on top and can take the mouse.
    m_workspace->RaiseOverlay();
    for (int i = 0; i < 8; ++i) m_sizingHandles->Handle(i)->raise();
    // Has to come last: it reads the band tops stored in the loop and the workspace's position.
    SyncRulers();
}

// Fits the workspace and strips to the report's printable width and brings the column bands in
// line with the column count. Band tops and the workspace's height are left to LayoutBands.
void TppDesignerWindow::UpdateWorkspaceWidth() {
    if (!m_currentReport) return;
    const int width = pixelsOf(m_currentReport->PrintableWidth(), report::kHorizontal) + 1;
    m_workspace->resize(width, m_workspace->height());
    for (TppDesignBand* strip : m_strips) strip->resize(width, kStripHeight);
    if (m_currentReport->Columns() <= 1) {
        // The shading flag also remembers that columns were in use. The column bands are deleted
        // just on the change back to one column, so a report without shading keeps whatever bands
        // it has. Deleting a band that is not there does nothing.
        if (m_workspace->ShadeColumns()) {
            m_workspace->SetShadeColumns(false);
            delete m_currentReport->GetBand(TppBandType::btColumnFooter);
            delete m_currentReport->GetBand(TppBandType::btColumnHeader);
        }
    } else {
        for (auto [type, cls] : {std::pair{TppBandType::btColumnHeader, &TppColumnHeaderBand::staticMetaObject},
                                 std::pair{TppBandType::btColumnFooter, &TppColumnFooterBand::staticMetaObject}}) {
            // A column band the report already has is kept with its contents; a new one is made
            // just for the missing type.
            if (m_currentReport->GetBand(type)) continue;
            if (auto* band = qobject_cast<TppBand*>(ppCreateComponent(m_currentReport, cls))) {
                band->SetReport(m_currentReport);
                band->AddState(ppsDesignControl);
                createDesignBand(band);
            }
        }
        m_workspace->SetShadeColumns(true);
    }
    m_workspace->update();
}

// Refreshes what depends on the workspace's size: the shaded columns, the band heights used for
// snapping, the background and the horizontal ruler.
void TppDesignerWindow::WorkspaceResize() {
    if (!m_currentReport) return;
    if (m_workspace->ShadeColumns()) {
        TppBand* header = m_currentReport->GetBand(TppBandType::btColumnHeader);
        TppBand* footer = m_currentReport->GetBand(TppBandType::btColumnFooter);
        // The shading leaves the first column clear: it starts at the right edge of that column
        // and runs to the workspace's right edge, from the column header's top to the end of the
        // column footer's strip.
        const int left = m_currentReport->spColumnWidth();
        const int top = header ? BandTop(header) : 0;
        // The corner is part of the rectangle, hence the minus one. A footer with top 300 and
        // height 20 has its strip at 320, and with strips of height S the last shaded row is 319 +
        // S. Without a footer the shading runs to the workspace's bottom.
        const int bottom = footer ? BandTop(footer) + spHeightOf(footer) + kStripHeight - 1 : m_workspace->height();
        m_workspace->SetShadedRect(QRect(QPoint(left, top), QPoint(m_workspace->width(), bottom)));
    }
    // The heights go in as text, in band order and without the strips. The snap method adds the
    // strip height itself when it walks this list to find where a band starts, so the list has to
    // be rebuilt when bands change.
    m_workspace->BandHeights.clear();
    for (int i = 0; i < m_currentReport->BandCount(); ++i)
        m_workspace->BandHeights << QString::number(spHeightOf(m_currentReport->Bands(i)));
    // The background is one inch larger than the workspace in both directions, which leaves a
    // margin to the right and below.
    const int ppi = report::ScreenPixelsPerInch();
    m_background->resize(m_workspace->width() + ppi, m_workspace->height() + ppi);
    m_horizontalRuler->resize(std::max(m_background->width() - 16, 16), m_horizontalRuler->height());
    m_workspace->update();
}

// Lines the rulers up with the workspace after scrolling or a new layout. Positions are compared
// first, so a ruler that is in place already is not touched.
void TppDesignerWindow::SyncRulers() {
    // The rulers start where the workspace starts.
    const int left = m_scrollBox->x() + m_workspace->x() - m_horizontalRulerPanel->x();
    if (m_horizontalRuler->x() != left) m_horizontalRuler->move(left, 0);
    const int hOffset = m_scrollBox->horizontalScrollBar()->value();
    // The ruler keeps its own offset and is scrolled by the difference: at offset 30 with the bar
    // at 50 it scrolls by 20. At zero it is reset instead of scrolled back.
    if (hOffset == 0) {
        if (m_horizontalRuler->Offset() != 0) m_horizontalRuler->ResetScroll();
    } else if (hOffset != m_horizontalRuler->Offset()) {
        m_horizontalRuler->ScrollBy(hOffset - m_horizontalRuler->Offset());
    }
    // Works out the workspace's top in the ruler panel's coordinates, less what has been scrolled
    // away, so adding a band's top gives the place of its ruler.
    const int top = m_scrollBox->y() - m_verticalRulerPanel->y() + m_workspace->y() -
                    m_scrollBox->verticalScrollBar()->value();
    for (auto it = m_bandRulers.begin(); it != m_bandRulers.end(); ++it) {
        const int y = top + m_bandTops.value(it.key());
        if (it.value()->y() != y) {
            // Guides mark a pointer position measured before the move, so they are removed when
            // the ruler shifts.
            it.value()->ClearGuides();
            it.value()->move(0, y);
        }
    }
    // The scroll values are the top left corner of the visible part, so the edit that takes the
    // keys stays in view and giving it the focus does not call for scrolling.
    m_keyboardEdit->move(m_scrollBox->horizontalScrollBar()->value(), m_scrollBox->verticalScrollBar()->value());
}

// Takes a snapshot of the bands' places for many lookups in a row, which saves converting the
// heights for each one. It goes stale as soon as a band is resized or the bands are laid out
// again.
QList<TppDesignerWindow::BandSpan> TppDesignerWindow::bandSpans() const {
    QList<BandSpan> spans;
    if (!m_currentReport) return spans;
    const int count = m_currentReport->BandCount();
    spans.reserve(count);
    for (int i = 0; i < count; ++i) {
        TppBand* band = m_currentReport->Bands(i);
        const int height = spHeightOf(band);
        spans.append({band, BandTop(band) + height, height});
    }
    return spans;
}

// Finds the band for a Y on the workspace. With heights 100 and 50 and strips of 20, the first
// band holds -20 to 99 and the second 100 to 169, so a point on the first strip (100 to 119)
// belongs to the band below it. From the last strip's top downwards there is no band.
TppBand* TppDesignerWindow::bandAt(const QList<BandSpan>& aSpans, int aY) {
    const qsizetype count = aSpans.size();
    qsizetype found = -1;
    for (qsizetype i = 0; i < count; ++i) {
        const BandSpan& span = aSpans.at(i);
        // The band's area and its strip: [strip top - height - strip height, strip top) as given,
        // which reaches into the strip above; the first band in order that holds Y wins.
        if (span.stripTop - span.height - kStripHeight <= aY && aY < span.stripTop) {
            found = i;
            break;
        }
    }
    if (found < 0) return nullptr;
    // A band with no height cannot hold a component, so the nearest earlier band with some height
    // takes its place, then the nearest later one. If all bands are flat, the first band is
    // returned.
    if (aSpans.at(found).height > 0) return aSpans.at(found).band;
    for (qsizetype i = found - 1; i >= 0; --i)
        if (aSpans.at(i).height > 0) return aSpans.at(i).band;
    for (qsizetype i = found + 1; i < count; ++i)
        if (aSpans.at(i).height > 0) return aSpans.at(i).band;
    return aSpans.first().band;
}

// The top edge decides. The bottom edge is asked just when the top lies outside all bands, as with
// an outline that starts far above the first one. The result is null when both edges miss.
TppBand* TppDesignerWindow::bandOfRect(const QList<BandSpan>& aSpans, const QRect& aRect) {
    if (TppBand* b = bandAt(aSpans, aRect.top())) return b;
    return bandAt(aSpans, aRect.top() + aRect.height());
}

TppBand* TppDesignerWindow::BandAt(int aY) const { return bandAt(bandSpans(), aY); }

TppBand* TppDesignerWindow::BandOfRect(const QRect& aRect) const { return bandOfRect(bandSpans(), aRect); }

// Finds the region under a workspace point, going by the widgets' places. The search runs
// backwards, so of two overlapping regions the one later in the band's list wins. A region without
// a widget is skipped, and the right and bottom edges count as inside.
TppComponent* TppDesignerWindow::RegionAt(TppBand* aBand, const QPoint& aPoint) const {
    if (!aBand) return nullptr;
    for (int i = aBand->ObjectCount() - 1; i >= 0; --i) {
        TppComponent* c = aBand->Objects(i);
        if (!c->IsRegion()) continue;
        auto* control = qobject_cast<QWidget*>(c->DesignControl());
        if (!control) continue;
        const QRect r = control->geometry();
        if (aPoint.x() >= r.left() && aPoint.x() <= r.left() + r.width() && aPoint.y() >= r.top() &&
            aPoint.y() <= r.top() + r.height())
            return c;
    }
    return nullptr;
}

// Selection -----------------------------------------------------------------------------------

void TppDesignerWindow::BeginUpdate() { ++m_updateCount; }

// Closes one level of nesting; the catching up happens when the outermost level ends, and a call
// without a matching BeginUpdate is ignored. The count must be zero before recalcBounds and
// fullRefresh, as setBounds stores no millimetres and fullRefresh does nothing while an update is
// open.
void TppDesignerWindow::EndUpdate() {
    if (m_updateCount == 0) return;
    if (--m_updateCount == 0) {
        if (!m_batchDirty.isEmpty()) m_workspace->update(std::exchange(m_batchDirty, QRect()));
        // The grab is released just if this batch took it and the workspace still holds it, so a
        // grab that another widget has taken since is left alone.
        if (std::exchange(m_batchGrab, false) && QWidget::mouseGrabber() == m_workspace) m_workspace->releaseMouse();
        recalcBounds();
        fullRefresh();
        // Selecting inside the update focuses the keyboard edit once, at its end.
        if (std::exchange(m_focusPending, false) && isVisible()) focusKeyboard();
    }
}

// Returns a copy without the entries whose component has gone. Callers can therefore loop over it
// while the selection itself changes.
QList<TppComponent*> TppDesignerWindow::Selection() const {
    QList<TppComponent*> list;
    for (const auto& c : m_selection)
        if (c) list << c;
    return list;
}

bool TppDesignerWindow::IsSelected(TppComponent* aComponent) const { return m_selectionObjects.contains(aComponent); }

TppSelectionObject* TppDesignerWindow::SelectionObjectOf(TppComponent* aComponent) const {
    return m_selectionObjects.value(aComponent);
}

// Gives a component an outline and makes it the current one. A component that is selected already,
// or has no shown widget, is ignored. Inside an update the refresh and the keyboard focus wait for
// EndUpdate.
void TppDesignerWindow::AddToSelection(TppComponent* aComponent) {
    if (!m_currentReport || !aComponent || IsSelected(aComponent)) return;
    auto* control = qobject_cast<TppDesignControl*>(aComponent->DesignControl());
    if (!control || control->isHidden()) return;
    // Owned by the window through m_selectionObjects (not a child: thousands of children make
    // every child event and removal walk a long list).
    auto* s = new TppSelectionObject(nullptr);
    // Outlines are drawn in workspace coordinates while components count from their band, so each
    // outline asks the window for the band's top. A component without a band counts from 0.
    s->BandTopOf = [this](TppPrintable* p) {
        auto* c = qobject_cast<TppComponent*>(p);
        return c && c->Band() ? BandTop(c->Band()) : 0;
    };
    s->SetWorkspace(m_workspace);
    s->SetOnDragOver([this](TppSelectionObject*, const QPoint& p) { dragMove(p); });
    s->SetOnEndDrag([this](TppSelectionObject*, const QPoint&) { endMove(); });
    s->SetPrintable(aComponent);
    m_selection << aComponent;
    m_selectionObjects.insert(aComponent, s);
    // Fresh bounds for the first component, widened for further ones.
    if (m_selection.size() == 1) setBounds(control->geometry(), control->DesignRestrictions());
    else setBounds(m_bounds->geometry().united(control->geometry()), m_bounds->Restrictions | control->DesignRestrictions());
    // There is one set of sizing handles, and it belongs to a selection of exactly one. The second
    // component takes it away from the first; from the third on nobody has it. RemoveFromSelection
    // hands it back when one is left.
    if (m_selection.size() == 1) {
        s->SetSizingHandles(m_sizingHandles);
    } else if (m_selection.size() == 2) {
        if (TppSelectionObject* first = m_selectionObjects.value(m_selection.first())) first->SetSizingHandles(nullptr);
    }
    s->SetHandlesVisible(true);
    m_currentComponent = aComponent;
    if (m_updateCount == 0) {
        fullRefresh();
        if (isVisible()) focusKeyboard();
    } else {
        m_focusPending = true;
    }
}

// Taking the outline out of the map comes first: it tells whether the component was selected at
// all, and IsSelected already answers no while the rest of the cleanup runs.
void TppDesignerWindow::RemoveFromSelection(TppComponent* aComponent) {
    TppSelectionObject* s = m_selectionObjects.take(aComponent);
    if (!s) return;
    delete s;
    m_selection.removeAll(aComponent);
    // Entries of destroyed components are dropped too, because the size test below must count just
    // the components that are left.
    m_selection.removeAll(nullptr);
    recalcBounds();
    if (m_selection.size() == 1) {
        if (TppSelectionObject* rest = m_selectionObjects.value(m_selection.first())) {
            rest->SetSizingHandles(m_sizingHandles);
            m_currentComponent = m_selection.first();
        }
    }
    // If the removed component was the current one, the last one still selected takes over, so
    // mouse moves and sizing have an outline to work on.
    if (m_currentComponent == aComponent) m_currentComponent = m_selection.isEmpty() ? nullptr : m_selection.last();
    if (m_updateCount == 0) {
        fullRefresh();
        if (isVisible()) focusKeyboard();
    } else {
        m_focusPending = true;
    }
}

// Frees all outlines and empties the shared bounds. Callers pass false when they select something
// else straight away or refresh on their own, which spares the status bar, toolbars and listeners
// an empty selection in between.
void TppDesignerWindow::ClearSelection(bool aNotify) {
    m_currentComponent = nullptr;
    // Freeing many outlines: the selection layer repaints once at the end rather than
    // taking a repaint request from each outline freed.
    QWidget* layer = m_workspace ? m_workspace->OverlayLayer() : nullptr;
    // Pausing the layer is done from 50 outlines on. A layer whose updates are off already is left
    // as it is, since switching them on here would cut short the pause of whoever turned them off.
    const bool batch = layer && m_selectionObjects.size() >= 50 && layer->updatesEnabled();
    if (batch) layer->setUpdatesEnabled(false);
    for (TppSelectionObject* s : m_selectionObjects) delete s;
    if (batch) layer->setUpdatesEnabled(true);
    m_selectionObjects.clear();
    m_selection.clear();
    // The handles are shared and outlive the outlines, so they have to be hidden separately.
    m_sizingHandles->Hide();
    m_bounds->StoreMMBounds(0, 0, 0, 0);
    m_bounds->setGeometry(0, 0, 0, 0);
    m_bounds->Restrictions = 0;
    if (aNotify) fullRefresh();
}

// Clears the selection by sending the workspace a click at (-10, -10), a point no component
// covers. With no palette class chosen, the press starts a rubber band and the release finishes it
// over nothing, so the same path runs as for a user's click on an empty spot.
void TppDesignerWindow::ClearSelectionByClick() {
    if (ShownModally) return;
    m_currentBand = nullptr;
    if (m_selection.isEmpty()) return;
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(-10, -10), m_workspace->mapToGlobal(QPointF(-10, -10)),
                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(-10, -10), m_workspace->mapToGlobal(QPointF(-10, -10)),
                   Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_workspace, &down);
    QCoreApplication::sendEvent(m_workspace, &up);
}

// Takes over a selection made elsewhere. It is refused while the window is hidden, closing, shown
// modally or inside an update.
void TppDesignerWindow::SelectObjects(const QList<QObject*>& aList) {
    if (m_destroying || !m_currentReport || !isVisible() || m_updateCount > 0 || ShownModally) return;
    QList<QObject*> current;
    for (TppComponent* c : Selection()) current << c;
    // The same objects in the same order mean there is nothing to do, which also ends a round trip
    // when a listener sends back the selection it was just told about.
    if (current == aList) return;
    // While this is set, notifySelectionChanged stays silent, so the change is not reported back
    // to the place it came from. The scope guard resets it on each way out.
    m_selectingFromOutside = true;
    const auto done = base::ScopeExit([this] { m_selectingFromOutside = false; });
    ClearSelection(false);
    for (QObject* o : aList)
        if (auto* c = qobject_cast<TppComponent*>(o); c && c->Band() && c->Band()->Report() == m_currentReport)
            AddToSelection(c);
}

// The outline comes first because during a drag it is ahead of the widget. Unselected components
// give their widget's place, and those without a widget an empty rectangle.
QRect TppDesignerWindow::outlineOf(TppComponent* aComponent) const {
    if (TppSelectionObject* s = m_selectionObjects.value(aComponent)) return s->BoundsRect()->geometry();
    if (auto* w = qobject_cast<QWidget*>(aComponent->DesignControl())) return w->geometry();
    return {};
}

// Rebuilds the rectangle around the whole selection. Restrictions add up: one component that may
// not move horizontally holds back the entire group, since dragMove shifts all of it by one
// amount.
void TppDesignerWindow::recalcBounds() {
    QRect united;
    int restrictions = 0;
    for (const auto& c : m_selection) {
        auto* control = c ? qobject_cast<TppDesignControl*>(c->DesignControl()) : nullptr;
        if (!control) continue;
        united = united.isNull() ? control->geometry() : united.united(control->geometry());
        restrictions |= control->DesignRestrictions();
    }
    setBounds(united, restrictions);
}

void TppDesignerWindow::setBounds(const QRect& aRect, int aRestrictions) {
    m_bounds->setGeometry(aRect);
    m_bounds->Restrictions = aRestrictions;
    // Inside an update the pixels are enough: EndUpdate recomputes the bounds.
    if (m_updateCount > 0) return;
    m_bounds->StoreMMBounds(mmOf(aRect.left(), report::kHorizontal), mmOf(aRect.top(), report::kVertical),
                            mmOf(aRect.width(), report::kHorizontal), mmOf(aRect.height(), report::kVertical));
}

// Tells everything outside the surface about the selection. During an update it does nothing, and
// EndUpdate calls it once, so selecting a thousand components costs one refresh.
void TppDesignerWindow::fullRefresh() {
    if (m_updateCount > 0) return;
    refreshStatusBar();
    refreshToolbars();
    notifySelectionChanged();
    treeWindowsSelection();
}

// Listeners get at least one object: the selected components, failing those the band last pointed
// at or clicked, failing that the report itself.
void TppDesignerWindow::notifySelectionChanged() {
    if (m_updateCount > 0 || m_destroying || !m_currentReport || !m_mainReport || m_selectingFromOutside) return;
    TppDesignerSelectionList list;
    for (TppComponent* c : Selection()) list << c;
    if (list.isEmpty() && m_currentBand) list << m_currentBand.data();
    if (list.isEmpty()) list << m_currentReport.data();
    DoSelectionChanged(list);
}

void TppDesignerWindow::spbSelectReportClick() {
    if (TppRuler* r = m_bandRulers.value(m_currentBand)) r->ClearGuides();
    // Cleared before the selection, because ClearSelection(true) reports the current band when
    // nothing is selected, and here the report is to be reported.
    m_currentBand = nullptr;
    ClearSelection(true);
}

// Returns the design menu for an object and also attaches it to the object's widget or strip. Null
// means the object has no menu.
TppPopupMenu* TppDesignerWindow::PopupMenuFor(QObject* aObject) {
    TppPopupMenu* menu = report::DesignPopupMenu(aObject);
    if (!menu) return nullptr;
    if (auto* c = qobject_cast<TppComponent*>(aObject))
        if (auto* control = qobject_cast<TppDesignControl*>(c->DesignControl())) control->SetPopupMenu(menu);
    if (auto* b = qobject_cast<TppBand*>(aObject))
        if (TppDesignBand* strip = m_strips.value(b)) strip->SetPopupMenu(menu);
    return menu;
}

// Keys reach the designer through this edit: eventFilter passes its key presses to keyPressEvent.
void TppDesignerWindow::focusKeyboard() {
    if (m_keyboardEdit->isVisible()) m_keyboardEdit->setFocus();
}

// Mouse ---------------------------------------------------------------------------------------

bool TppDesignerWindow::eventFilter(QObject* watched, QEvent* e) {
    // Keys that keyPressEvent does not want are left unaccepted, so the filter returns false and
    // they go on to the edit as usual.
    if (watched == m_keyboardEdit && e->type() == QEvent::KeyPress) {
        keyPressEvent(static_cast<QKeyEvent*>(e));
        return e->isAccepted();
    }
    // The keyboard editor is a line edit that would take Ctrl+A, Ctrl+C, Ctrl+V and Ctrl+X for
    // itself: on the design surface they are the Edit menu's shortcuts.
    if (watched == m_keyboardEdit && e->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->matches(QKeySequence::SelectAll) || key->matches(QKeySequence::Copy) ||
            key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Cut)) {
            e->ignore();
            return true;
        }
        return false;
    }
    const QEvent::Type type = e->type();
    // Qt sends the second press of a double click as this event and not as a press, so no move
    // starts from it. With a palette class chosen, or away from a component, the event goes on
    // unhandled.
    if (type == QEvent::MouseButtonDblClick && m_currentReport) {
        auto* control = qobject_cast<TppDesignControl*>(watched);
        auto* me = static_cast<QMouseEvent*>(e);
        if (control && me->button() == Qt::LeftButton && m_paletteClass.isEmpty()) {
            if (auto* c = qobject_cast<TppComponent*>(control->Printable())) report::RunDefaultDesignItem(c);
            return true;
        }
        return false;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !m_currentReport) return false;
    auto* me = static_cast<QMouseEvent*>(e);
    // From here on all points are in workspace coordinates, whichever widget was hit. mapTo works
    // just towards an ancestor, so apart from the workspace itself this filter must sit on widgets
    // inside it.
    const QPoint p = widget == m_workspace ? me->position().toPoint()
                                           : widget->mapTo(m_workspace, me->position().toPoint());
    auto* control = qobject_cast<TppDesignControl*>(widget);
    auto* strip = qobject_cast<TppDesignBand*>(widget);
    auto* handle = qobject_cast<TppHandleShape*>(widget);
    if (type == QEvent::MouseButtonPress) {
        if (me->button() == Qt::RightButton) {
            QObject* target = nullptr;
            if (control) target = control->Printable();
            else if (strip) target = strip->Band();
            else target = BandAt(p.y());
            // The pop-up works on the clicked component: it becomes the selection unless it
            // is part of it already (the Calculations dialog edits the selected variable).
            if (auto* c = qobject_cast<TppComponent*>(target); c && !IsSelected(c)) {
                ClearSelection(false);
                AddToSelection(c);
            }
            if (TppPopupMenu* menu = target ? PopupMenuFor(target) : nullptr) menu->popup(me->globalPosition().toPoint());
            return true;
        }
        // Other buttons are swallowed, so they neither start a drag nor reach the widget.
        if (me->button() != Qt::LeftButton) return true;
        if (control) controlMouseDown(control, me, p);
        else if (strip) stripMouseDown(strip, p);
        else if (handle) m_sizingHandles->OnMouseDown(handle, p);
        else workspaceMouseDown(me, p);
        return true;
    }
    if (type == QEvent::MouseMove) {
        // The state flags decide what a move means, not the widget it comes from: Qt keeps sending
        // moves to the widget that was pressed, even when the pointer is over another one.
        TppSelectionObject* current = m_selectionObjects.value(m_currentComponent);
        if (m_moving && current) current->OnDragOver(current, p);
        else if (m_sizing) m_sizingHandles->OnDragOver(handle, p);
        else if (m_bandResizing) dragBand(p);
        else workspaceMouseMove(p);
        return true;
    }
    // Release.
    if (me->button() != Qt::LeftButton) return true;
    // A move must end even if the current component lost its outline in the meantime; otherwise
    // m_moving would stay set and later mouse moves would be taken for a drag.
    TppSelectionObject* current = m_selectionObjects.value(m_currentComponent);
    if (m_moving && current) current->OnEndDrag(current, p);
    else if (m_moving) endMove();
    else if (m_sizing) m_sizingHandles->OnEndDrag(handle, p);
    else if (m_bandResizing) endBand();
    else workspaceMouseUp(me, p, watched);
    return true;
}

// With a palette class chosen the press does nothing, as the component is placed on release.
void TppDesignerWindow::workspaceMouseDown(QMouseEvent* e, const QPoint& p) {
    if (m_paletteClass.isEmpty()) startRubberBand(p, e->modifiers() & Qt::ShiftModifier);
}

// A finished rubber band comes first, then placing a component. What remains is a plain release,
// and it clears the selection just when it comes from the workspace: after a Shift+click that
// takes one component out of a group, a release on that component must not clear the rest.
void TppDesignerWindow::workspaceMouseUp(QMouseEvent* e, const QPoint& p, QObject* aSource) {
    if (m_rubberBanding) {
        finishRubberBand(e->modifiers());
        return;
    }
    if (!m_paletteClass.isEmpty()) {
        PlaceComponent(p.x(), p.y());
        return;
    }
    if (aSource == m_workspace) {
        ClearSelection(true);
        focusKeyboard();
    }
}

void TppDesignerWindow::workspaceMouseMove(const QPoint& p) {
    if (m_rubberBanding) {
        // The starting corner stays in topLeft, so dragging up or to the left turns the stored
        // rectangle inside out. Just the copy that is shown is normalized; finishRubberBand sorts
        // the corners itself.
        const QRect r = QRect(m_rubberRect.topLeft(), p).normalized();
        m_rubberRect.setBottomRight(p);
        m_rubberBand->setGeometry(r.adjusted(0, 0, 1, 1));
        m_rubberBand->show();
        return;
    }
    m_horizontalRuler->SetGuides(p.x() + 0, -1);
    TppBand* band = BandAt(p.y());
    // The band under the pointer becomes the current one, and the band just left loses its guide.
    // This is also the band notifySelectionChanged falls back on.
    if (band != m_currentBand) {
        if (TppRuler* old = m_bandRulers.value(m_currentBand)) old->ClearGuides();
        m_currentBand = band;
    }
    if (TppRuler* r = m_bandRulers.value(band)) r->SetGuides(p.y() - BandTop(band), -1);
}

// The band is placed but not shown until the mouse moves, so a plain click leaves nothing visible.
// Shift is remembered here because holding it at either the press or the release makes the band
// add to the selection.
void TppDesignerWindow::startRubberBand(const QPoint& p, bool aAdds) {
    m_rubberBanding = true;
    m_rubberBandAdds = aAdds;
    m_rubberRect = QRect(p, p);
    m_rubberBand->setGeometry(QRect(p, QSize(1, 1)));
}

// Flips each component the band touches: with Shift, selected ones drop out and the others join.
// Without Shift the selection is emptied first, so each touched component is simply added.
void TppDesignerWindow::finishRubberBand(Qt::KeyboardModifiers aModifiers) {
    m_rubberBanding = false;
    const bool adds = m_rubberBandAdds || (aModifiers & Qt::ShiftModifier);
    m_rubberBandAdds = false;
    if (!adds) ClearSelection(false);
    const QRect band(QPoint(std::min(m_rubberRect.left(), m_rubberRect.right()), std::min(m_rubberRect.top(), m_rubberRect.bottom())),
                     QPoint(std::max(m_rubberRect.left(), m_rubberRect.right()), std::max(m_rubberRect.top(), m_rubberRect.bottom())));
    BeginUpdate();
    for (int i = 0; i < m_currentReport->BandCount(); ++i) {
        TppBand* b = m_currentReport->Bands(i);
        for (int k = 0; k < b->ObjectCount(); ++k) {
            TppComponent* c = b->Objects(k);
            auto* control = qobject_cast<QWidget*>(c->DesignControl());
            if (!control) continue;
            const QRect r = control->geometry();
            // Edges count: closed rectangles that touch meet.
            const bool meets = r.left() <= band.right() && band.left() <= r.left() + r.width() &&
                               r.top() <= band.bottom() && band.top() <= r.top() + r.height();
            if (!meets) continue;
            if (IsSelected(c)) RemoveFromSelection(c);
            else AddToSelection(c);
        }
    }
    EndUpdate();
    if (m_selection.isEmpty()) ClearSelection(true);
    else fullRefresh();
    m_rubberBand->hide();
}

// Works out the selection for a press on a component and then gets ready to move it. Nothing in
// the model changes yet; endMove writes the result.
void TppDesignerWindow::controlMouseDown(TppDesignControl* aControl, QMouseEvent* e, const QPoint& p) {
    auto* c = qobject_cast<TppComponent*>(aControl->Printable());
    if (!c) return;
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    if (!m_paletteClass.isEmpty()) return;  // the release places a new component
    // Ctrl starts a rubber band even on top of a component, which allows one to be drawn inside a
    // region that fills the area.
    if (e->modifiers() & Qt::ControlModifier) {
        startRubberBand(p, shift);
        return;
    }
    // Shift flips the clicked component. A press on a member of a larger selection keeps the
    // group, so it can be dragged as a whole, and just makes that member the current one. A press
    // on an unselected component replaces the selection.
    if (shift) {
        if (IsSelected(c)) RemoveFromSelection(c);
        else AddToSelection(c);
    } else if (m_selection.size() > 1 && IsSelected(c)) {
        m_currentComponent = c;
    } else if (m_selection.size() == 1 && IsSelected(c)) {
        focusKeyboard();
    } else {
        ClearSelection(false);
        AddToSelection(c);
    }
    // No move follows if the press began a rubber band or if Shift removed the last selected
    // component.
    if (m_sizing || m_rubberBanding || !m_currentComponent) return;
    TppSelectionObject* current = m_selectionObjects.value(m_currentComponent);
    if (!current) return;
    // endMove compares this corner with the outline's final one to tell a drag from a plain click.
    m_moveOrigin = current->BoundsRect()->geometry().topLeft();
    if (!shift && m_selection.size() == 1)
        for (TppSelectionObject* s : m_selectionObjects) s->BoundsRect()->DragDisplay = true;
    m_moving = true;
    // Keeps the grabbed spot under the pointer: pressing at 58 on an outline with left edge 50
    // stores 8, and moving to 70 puts the edge at 62.
    m_mouseOffset = p - current->BoundsRect()->geometry().topLeft();
    setDualGuides(true);
}

// Moves the outlines, not the components. The wanted shift is worked out for the current outline,
// limited by the bounds of the whole selection, snapped and then given to all outlines alike, so
// the distances within the group stay the same.
void TppDesignerWindow::dragMove(const QPoint& p) {
    TppSelectionObject* current = m_selectionObjects.value(m_currentComponent);
    if (!current) return;
    const QRect outline = current->BoundsRect()->geometry();
    int dx = p.x() - m_mouseOffset.x() - outline.left();
    int dy = p.y() - m_mouseOffset.y() - outline.top();
    const QRect b = m_bounds->geometry();
    if (m_bounds->Restrictions & drNoHorizontalMove) dx = 0;
    if (m_bounds->Restrictions & drNoVerticalMove) dy = 0;
    if (b.left() + dx < 0) dx = -b.left();
    // The bottom limit comes before the top one, so the top wins if both apply: a group taller
    // than the room above the last strip stays at 0 and does not slide off the top.
    if (b.top() + b.height() + dy > m_lowestTop) dy = m_lowestTop - b.top() - b.height();
    if (b.top() + dy < 0) dy = -b.top();
    int left = outline.left() + dx;
    int top = outline.top() + dy;
    // An axis without a shift is not snapped; otherwise dragging sideways would also pull a
    // component that is off the grid up or down.
    if (m_snapToGrid) {
        if (dx) left = snap(left, XGridSpace(), false);
        if (dy) top = snap(top, YGridSpace(), true);
    }
    // Measured again after snapping. While the pointer stays near the same grid line the result is
    // zero and nothing is repainted.
    const int movedX = left - outline.left();
    const int movedY = top - outline.top();
    if (movedX == 0 && movedY == 0) return;
    for (TppSelectionObject* s : m_selectionObjects) {
        TppBoundsRect* r = s->BoundsRect();
        r->move(r->pos() + QPoint(movedX, movedY));
        s->ShowBoundsRect(true);
    }
    m_bounds->move(m_bounds->pos() + QPoint(movedX, movedY));
    // Just the position is converted from pixels. The millimetre size is kept, so rounding cannot
    // change it as the drag goes on.
    m_bounds->StoreMMBounds(mmOf(m_bounds->x(), report::kHorizontal), mmOf(m_bounds->y(), report::kVertical),
                            m_bounds->mmWidth(), m_bounds->mmHeight());
    showDragGuides(m_bounds->geometry());
}

// Moves a value to the nearest grid line. Vertically the grid starts anew at each band: with
// heights 100 and 50, strips of 20 and grid 8, the value 130 lies 10 below the band top 120,
// leaves a rest of 2 and becomes 128. With grid 8 a rest of 4 still goes down and 5 goes up. A
// grid below 1 turns snapping off.
int TppDesignerWindow::snap(int aValue, int aGrid, bool aVertical) const {
    if (aGrid < 1) return aValue;
    int r = aValue;
    if (aVertical) {
        int sum = 0;
        int before = 0;
        for (const QString& h : m_workspace->BandHeights) {
            if (sum >= aValue) break;
            before = sum;
            sum += h.toInt() + kStripHeight;
        }
        r = aValue - before;
    }
    // The second modulo keeps the rest positive for values left of or above zero: -3 with grid 8
    // gives 5 and not -3, so the value goes to -8 and then up to 0.
    const int rest = ((r % aGrid) + aGrid) % aGrid;
    int v = aValue - rest;
    if (rest > int(std::lround(aGrid / 2.0))) v += aGrid;
    return v;
}

// Writes the dragged outlines to the components, changing band and region where they were dropped.
// After a plain click the corner is where it was, so the model is untouched and the report is not
// marked as changed.
void TppDesignerWindow::endMove() {
    m_moving = false;
    setDualGuides(false);
    TppSelectionObject* current = m_selectionObjects.value(m_currentComponent);
    if (current && current->BoundsRect()->geometry().topLeft() != m_moveOrigin) {
        BeginUpdate();
        // The workspace repaints once for the whole group, not once per moved control: the area
        // the group leaves and the area it takes are marked first, so each control's move adds
        // nothing new. (Turning the workspace's updates off and on would instead ask every
        // control of the workspace to repaint on its own, and each such request costs the paint
        // a walk over all the controls' siblings.)
        if (m_selection.size() > 1) {
            QRect area;
            for (TppSelectionObject* s : m_selectionObjects)
                if (QWidget* control = s->DesignControl()) area |= control->geometry() | s->BoundsRect()->geometry();
            m_workspace->update(area);
        }
        // Bands without regions need no look for one under each moved component.
        QHash<const TppBand*, bool> hasRegions;
        auto mayHoldRegion = [&hasRegions](TppBand* aBand) {
            if (!aBand) return false;
            auto it = hasRegions.constFind(aBand);
            if (it != hasRegions.constEnd()) return it.value();
            bool found = false;
            for (int i = 0; i < aBand->ObjectCount() && !found; ++i) found = aBand->Objects(i)->IsRegion();
            hasRegions.insert(aBand, found);
            return found;
        };
        // The bands' places do not change while the components move: taken once.
        const QList<BandSpan> spans = bandSpans();
        for (TppComponent* c : Selection()) {
            TppSelectionObject* s = m_selectionObjects.value(c);
            if (!s) continue;
            // Changing band or region can reposition the widget. With tracking off the outline
            // does not follow it, and the place where the user dropped it is kept until it is
            // applied.
            s->Tracking = false;
            const QRect outline = s->BoundsRect()->geometry();
            TppBand* band = bandOfRect(spans, outline);
            const bool bandChanged = band && band != c->Band();
            if (bandChanged) {
                // Both bands' object lists are about to change, so their remembered answers are
                // dropped. This has to happen before SetBand, while the component still names its
                // old band.
                hasRegions.remove(c->Band());
                hasRegions.remove(band);
                c->SetBand(band);
            }
            // The outline's top left corner decides which region the component lands in. A region
            // that is being moved can find itself under its own corner, and it must not become its
            // own parent.
            TppComponent* region = mayHoldRegion(c->Band()) ? RegionAt(c->Band(), outline.topLeft()) : nullptr;
            if (region == c) region = nullptr;
            const bool regionChanged = region != c->Region();
            if (regionChanged) c->SetRegion(region);
            s->Tracking = true;
            // A new parent may set another size, so the size is read back from the component.
            // Along an axis bound to the parent the position comes from the widget too, and along
            // a free axis the dropped position stays.
            QRect applied = outline;
            if (bandChanged || regionChanged) {
                auto* control = qobject_cast<QWidget*>(c->DesignControl());
                if (c->ParentWidth() && control) applied.moveLeft(control->x());
                if (c->ParentHeight() && control) applied.moveTop(control->y());
                applied.setSize(QSize(c->spWidth(), c->spHeight()));
                s->BoundsRect()->setGeometry(applied);
            }
            s->ApplyBounds();
        }
        EndUpdate();
        Modified();
    }
    // Runs after a plain click as well, since the press turned on the drag display and it has to
    // be turned off again.
    for (TppSelectionObject* s : m_selectionObjects) {
        s->BoundsRect()->DragDisplay = false;
        s->UpdateBounds();
        s->SetHandlesVisible(true);
    }
    recalcBounds();
}

// Remembers which handle was taken. The numbers run row by row: 0 to 2 along the top, 3 and 4 at
// the left and right, 5 to 7 along the bottom, so 1 and 6 are the middles of the top and bottom
// edges.
void TppDesignerWindow::handleMouseDown(int aHandle, const QPoint& p) {
    Q_UNUSED(p);
    if (!m_currentComponent) return;
    m_sizing = true;
    m_sizingHandle = aHandle;
    m_sizingHandles->Hide();
    for (TppSelectionObject* s : m_selectionObjects) {
        s->BoundsRect()->DragDisplay = true;
        s->ShowBoundsRect(true);
    }
    setDualGuides(true);
}

void TppDesignerWindow::dragSize(const QPoint& p) {
    TppSelectionObject* current = m_selectionObjects.value(m_currentComponent);
    auto* control = current ? current->DesignControl() : nullptr;
    if (!control) return;
    // The widget and component keep their old bounds until endSize, so each mouse move is worked
    // out from the starting rectangle and errors do not add up.
    int left = control->x(), top = control->y();
    int width = m_currentComponent->spWidth(), height = m_currentComponent->spHeight();
    const int X = p.x(), Y = p.y();
    const int h = m_sizingHandle;
    // Top edge: with top 100 and height 40, dragging to 90 gives top 90 and height 50. Past the
    // bottom edge at 140 the outline turns over: dragging to 150 gives top 139 and height 12.
    if (h >= 0 && h <= 2) {
        const int bottom = top + height;
        if (Y > bottom) {
            top = bottom - 1;
            height = Y - top + 1;
        } else {
            height += top - Y;
            top = Y;
        }
    }
    // Bottom edge: with top 100, dragging to 130 gives height 30. Dragging above the top to 80
    // turns the outline over, with top 80 and height 21.
    if (h >= 5 && h <= 7) {
        if (Y < top) {
            height = top - Y + 1;
            top = Y;
        } else {
            height = Y - top;
        }
    }
    // The left edge works like the top one and the right edge further down like the bottom one. A
    // corner handle matches one vertical and one horizontal test, so both axes change.
    if (h == 0 || h == 3 || h == 5) {
        const int right = left + width;
        if (X > right) {
            left = right - 1;
            width = X - left;
        } else {
            width += left - X;
            left = X;
        }
    }
    if (h == 2 || h == 4 || h == 7) {
        if (X < left) {
            width = left - X + 1;
            left = X;
        } else {
            width = X - left;
        }
    }
    const QRect outline = current->BoundsRect()->geometry();
    // Applied after the handle's changes, so a corner drag on a component of fixed width still
    // changes its height.
    if (control->DesignRestrictions() & drFixedWidth) {
        left = outline.left();
        width = outline.width();
    }
    if (control->DesignRestrictions() & drFixedHeight) {
        top = outline.top();
        height = outline.height();
    }
    const QRect r(left, top, std::max(width, 1), std::max(height, 1));
    current->BoundsRect()->setGeometry(r);
    showDragGuides(r);
}

void TppDesignerWindow::endSize() {
    setDualGuides(false);
    // Cleared before the new bounds are set, because positionControl leaves the outlines alone
    // while this flag is on.
    m_sizing = false;
    TppSelectionObject* current = m_selectionObjects.value(m_currentComponent);
    for (TppSelectionObject* s : m_selectionObjects) s->BoundsRect()->DragDisplay = false;
    if (current && m_currentComponent) {
        const QRect r = current->BoundsRect()->geometry();
        TppBand* band = m_currentComponent->Band();
        // The outline is in workspace coordinates and the component counts from its band, so the
        // band's top comes off: 150 in a band that starts at 120 is stored as 30.
        m_currentComponent->SetSpBounds(r.left(), r.top() - (band ? BandTop(band) : 0), r.width(), r.height());
    }
    m_moving = false;
    for (TppSelectionObject* s : m_selectionObjects) {
        s->UpdateBounds();
        s->SetHandlesVisible(true);
    }
    recalcBounds();
    Modified();
}

// Starts changing a band's height by its strip. A separate rectangle follows the mouse; the band
// keeps its height until endBand. The offset into the strip is kept so that the rectangle does not
// jump to the pointer.
void TppDesignerWindow::stripMouseDown(TppDesignBand* aStrip, const QPoint& p) {
    m_currentBand = aStrip->Band();
    m_resizingBand = aStrip->Band();
    m_dragRect->setGeometry(aStrip->geometry());
    m_dragRect->show();
    m_bandResizing = true;
    m_mouseOffset = p - aStrip->geometry().topLeft();
}

void TppDesignerWindow::dragBand(const QPoint& p) {
    TppBand* band = m_resizingBand;
    if (!band) return;
    int top = p.y() - m_mouseOffset.y();
    // The strip cannot go above its band's top, nor above the lowest edge of the components in the
    // band, so shrinking a band does not cut any of them off. There is no limit downwards.
    int minimum = BandTop(band);
    for (int k = 0; k < band->ObjectCount(); ++k)
        if (auto* w = qobject_cast<QWidget*>(band->Objects(k)->DesignControl()))
            minimum = std::max(minimum, w->y() + w->height());
    top = std::max(top, minimum);
    m_dragRect->move(m_dragRect->x(), top);
    showDragGuides(m_dragRect->geometry());
}

void TppDesignerWindow::endBand() {
    m_bandResizing = false;
    m_dragRect->hide();
    TppBand* band = m_resizingBand;
    m_resizingBand = nullptr;
    if (band) {
        // The strip starts where the band ends, so its distance from the band's top is the new
        // height: a top of 120 and a rectangle at 200 give 80. After a plain click the height is
        // the same and the band is not touched.
        const int height = m_dragRect->y() - BandTop(band);
        if (height != spHeightOf(band)) band->SetSpHeight(height);
    }
    for (TppSelectionObject* s : m_selectionObjects) {
        s->UpdateBounds();
        s->SetHandlesVisible(true);
    }
    recalcBounds();
}

// In dual mode the rulers mark both edges of the dragged rectangle, otherwise a single position.
// Turning it off also wipes the guides left by the drag.
void TppDesignerWindow::setDualGuides(bool aOn) {
    m_horizontalRuler->SetDualGuides(aOn);
    for (TppRuler* r : m_bandRulers) r->SetDualGuides(aOn);
    if (!aOn) {
        m_horizontalRuler->ClearGuides();
        for (TppRuler* r : m_bandRulers) r->ClearGuides();
    }
}

// Marks the rectangle's edges on the rulers, counted from each band's top. Within one band its
// ruler shows both edges; across two, each ruler shows the one edge it holds. The -1 stands for no
// second guide, and an edge outside all bands is left out.
void TppDesignerWindow::showDragGuides(const QRect& aRect) {
    m_horizontalRuler->SetGuides(aRect.left(), aRect.left() + aRect.width());
    TppBand* topBand = BandAt(aRect.top());
    TppBand* bottomBand = BandAt(aRect.top() + aRect.height());
    if (topBand && topBand == bottomBand) {
        if (TppRuler* r = m_bandRulers.value(topBand))
            r->SetGuides(aRect.top() - BandTop(topBand), aRect.top() + aRect.height() - BandTop(topBand));
        return;
    }
    if (TppRuler* r = m_bandRulers.value(topBand)) {
        r->SetDualGuides(false);
        r->SetGuides(aRect.top() - BandTop(topBand), -1);
    }
    if (TppRuler* r = m_bandRulers.value(bottomBand)) {
        r->SetDualGuides(false);
        r->SetGuides(aRect.top() + aRect.height() - BandTop(bottomBand), -1);
    }
}

// Carries new units from one ruler to the others and to the report. Setting a ruler's units can
// call back into this method, and the comparisons end that: a ruler that has the units already is
// not set again.
void TppDesignerWindow::propagateUnits(TppRuler* aSender) {
    const TppUnitType units = aSender->Units();
    if (m_horizontalRuler != aSender && m_horizontalRuler->Units() != units) m_horizontalRuler->SetUnits(units);
    for (TppRuler* r : m_bandRulers)
        if (r != aSender && r->Units() != units) r->SetUnits(units);
    if (m_currentReport && m_currentReport->Units() != units) {
        m_currentReport->SetUnits(units);
        Modified();
    }
}

// Hides or shows whole panels rather than single rulers. Rulers made later read the same flag in
// createDesignBand.
void TppDesignerWindow::toggleRulers() {
    m_rulersVisible = !m_rulersVisible;
    m_horizontalRulerPanel->setVisible(m_rulersVisible);
    m_verticalRulerPanel->setVisible(m_rulersVisible);
}

// Placing ---------------------------------------------------------------------------------------

void TppDesignerWindow::PlaceComponent(int aX, int aY) {
    if (!m_currentReport) return;
    // The palette class is cleared at the very end, so when nothing can be placed here, or the
    // component is refused, the user can click again without going back to the palette.
    ClearSelection(false);
    TppBand* band = BandAt(aY);
    if (!band) return;
    const TppRegComponent* reg = ppFindRegComponent(m_paletteClass);
    if (!reg || !reg->ComponentClass || !reg->ComponentClass->inherits(&TppComponent::staticMetaObject)) return;
    BeginUpdate();
    // The guard closes the update on each of the returns below; a missed one would leave the
    // window without refreshes.
    const auto end = base::ScopeExit([this] { EndUpdate(); });
    auto* c = qobject_cast<TppComponent*>(ppCreateComponent(m_currentReport, reg->ComponentClass));
    if (!c) return;
    // The creating state covers the setup and both callbacks, and is taken off before the
    // component gets its widget.
    c->AddState(ppsCreating);
    c->SetBand(band);
    c->SetspLeft(aX);
    // The click is in workspace coordinates and the component counts from its band. BandAt can
    // answer with another band than the one whose area was clicked, so the top is taken from the
    // band it returned.
    c->SetspTop(aY - BandTop(band));
    if (c->HasFontColor()) {
        // The current font of the Format toolbar, its alignment, and a transparent background.
        auto font = std::make_unique<TppFont>();
        if (m_currentFont) {
            font->Assign(m_currentFont.get());
        } else {
            font->SetName(QStringLiteral("Arial"));
            font->SetSize(10);
        }
        c->SetFont(font.get());
        c->SetAlignment(m_currentAlignment);
        c->SetBackground(paint::clWhite, true);
    }
    // A component in a detail band takes that band's data pipeline if there is one. In other
    // bands, and in a detail band without one, it takes the report's.
    if (c->IsDataAware())
        c->SetDataPipeline(band->IsDetail() && band->GetDataPipeline() ? band->GetDataPipeline()
                                                                       : m_currentReport->DataPipeline());
    c->SetRegion(RegionAt(band, QPoint(aX, aY)));
    if (OnCreateComponent) OnCreateComponent(this, c);
    // The validator sees the component with its place, font, data and region already set, and can
    // refuse it; it is then deleted before it gets a widget or marks the report as changed.
    bool valid = true;
    if (OnValidateComponent) OnValidateComponent(this, c, valid);
    c->RemoveState(ppsCreating);
    if (!valid) {
        delete c;
        return;
    }
    c->CreateDesignControl();
    // Made here just if the component did not get a widget by itself. AddToSelection ignores a
    // component without one, so this comes first.
    if (!c->DesignControl()) createDesignControl(c);
    m_workspace->RaiseOverlay();
    Modified();
    m_undoAvailable = false;
    AddToSelection(c);
    m_paletteClass.clear();
    if (m_toolbarManager) m_toolbarManager->ResetSelectButton();
}

// Align, size, nudge, keys ----------------------------------------------------------------------

void TppDesignerWindow::AlignSelection(int aKind) {
    // Kinds 0 to 2 align left edges, centres and right edges, 3 to 5 do the same for tops, middles
    // and bottoms, 6 and 7 space evenly across and down, and 8 and 9 centre in the band. Outlines
    // are moved first and applied together at the end. Spacing needs three components, since the
    // outer two stay put.
    QList<TppComponent*> sel = Selection();
    const int minimum = (aKind == 6 || aKind == 7) ? 3 : 1;
    if (sel.size() < minimum || !m_currentReport) return;
    QList<TppSelectionObject*> objects;
    for (TppComponent* c : sel) objects << m_selectionObjects.value(c);
    const QRect first = objects.first()->BoundsRect()->geometry();
    const QRect b = m_bounds->geometry();
    auto moveTo = [](TppSelectionObject* s, int x, int y) { s->BoundsRect()->move(x, y); };
    if (aKind == 6 || aKind == 7) {
        QList<QPair<QString, TppSelectionObject*>> keyed;
        for (TppSelectionObject* s : objects) {
            const QRect r = s->BoundsRect()->geometry();
            // The padding makes text order match number order for positions from zero up, because
            // a space sorts before a digit: 90 comes before 100. Equal positions keep the order in
            // which they were selected.
            keyed.append({QString::asprintf("%8d", aKind == 6 ? r.left() : r.top()), s});
        }
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        const QRect lo = keyed.first().second->BoundsRect()->geometry();
        const QRect hi = keyed.last().second->BoundsRect()->geometry();
        const int from = aKind == 6 ? lo.left() : lo.top();
        const int to = aKind == 6 ? hi.left() : hi.top();
        // Spaces the left or top edges, not the gaps between components: edges at 10, 40 and 110
        // give a step of 50, and the middle one goes to 60. The division drops the remainder, so 0
        // to 100 with four components gives 0, 33, 66 and 100.
        const int step = (to - from) / (keyed.size() - 1);
        for (int k = 1; k < keyed.size() - 1; ++k) {
            TppSelectionObject* s = keyed.at(k).second;
            const QRect r = s->BoundsRect()->geometry();
            if (aKind == 6) moveTo(s, from + k * step, r.top());
            else moveTo(s, r.left(), from + k * step);
        }
    } else {
        for (int i = 0; i < objects.size(); ++i) {
            TppSelectionObject* s = objects.at(i);
            const QRect r = s->BoundsRect()->geometry();
            // The component selected first is the one the others align to, so it stays where it
            // is.
            if (i == 0 && aKind <= 5) continue;
            switch (aKind) {
            case 0: moveTo(s, first.left(), r.top()); break;
            // Lines up the centres: a first component at 100 with width 50 puts one of width 20 at
            // 100 + 25 - 10 = 115.
            case 1: moveTo(s, first.left() + first.width() / 2 - r.width() / 2, r.top()); break;
            case 2: moveTo(s, first.left() + first.width() - r.width(), r.top()); break;
            case 3: moveTo(s, r.left(), first.top()); break;
            case 4: moveTo(s, r.left(), first.top() + first.height() / 2 - r.height() / 2); break;
            case 5: moveTo(s, r.left(), first.top() + first.height() - r.height()); break;
            // Centres the selection as a block, so the distances within it stay: in a band 600
            // wide, a group 200 wide that starts at 50 belongs at 200, and each component moves by
            // 150.
            case 8: {
                TppBand* band = sel.at(i)->Band();
                const int d = (band ? band->GetSpWidth() : m_workspace->width()) / 1;
                moveTo(s, r.left() + (d - b.width()) / 2 - b.left(), r.top());
                break;
            }
            case 9: {
                TppBand* band = sel.at(i)->Band();
                const int bh = band ? spHeightOf(band) : 0;
                const int bt = band ? BandTop(band) : 0;
                // The same vertically, with the band's top added: a group 40 high at 130, in a
                // band 100 high that starts at 120, belongs at 150, so each component moves down
                // by 20.
                moveTo(s, r.left(), r.top() + (bh - b.height()) / 2 + bt - b.top());
                break;
            }
            // An unknown kind leaves before the update starts, so nothing is applied.
            default: return;
            }
        }
    }
    BeginUpdate();
    for (int i = 0; i < sel.size(); ++i) {
        TppComponent* c = sel.at(i);
        TppSelectionObject* s = objects.at(i);
        // These kinds can carry an outline into another band. The band is changed before the
        // bounds are applied, as the component's position counts from its band's top.
        if (aKind == 3 || aKind == 4 || aKind == 5 || aKind == 7) {
            TppBand* band = BandOfRect(s->BoundsRect()->geometry());
            if (band && band != c->Band()) c->SetBand(band);
        }
        s->ApplyBounds();
    }
    EndUpdate();
    recalcBounds();
    Modified();
}

void TppDesignerWindow::SizeSelection(int aKind) {
    QList<TppComponent*> sel = Selection();
    if (sel.size() < 2 || aKind < 0 || aKind > 3) return;
    // Even kinds shrink to the smallest and odd ones grow to the largest; 0 and 1 work on widths,
    // 2 and 3 on heights. The start values lose against the first component: widths 40 and 60 give
    // 40 for kind 0 and 60 for kind 1.
    int target = aKind % 2 == 0 ? INT_MAX : 0;
    for (TppComponent* c : sel) {
        const QRect r = m_selectionObjects.value(c)->BoundsRect()->geometry();
        const int v = aKind < 2 ? r.width() : r.height();
        target = aKind % 2 == 0 ? std::min(target, v) : std::max(target, v);
    }
    BeginUpdate();
    for (TppComponent* c : sel) {
        TppSelectionObject* s = m_selectionObjects.value(c);
        QRect r = s->BoundsRect()->geometry();
        // Setting the width or height keeps the left and top edges, so components grow or shrink
        // to the right or downwards.
        if (aKind < 2) r.setWidth(target);
        else r.setHeight(target);
        s->BoundsRect()->setGeometry(r);
        s->ApplyBounds();
    }
    EndUpdate();
    recalcBounds();
    Modified();
}

void TppDesignerWindow::NudgeSelection(int aKind) {
    // Up, down, left and right, one pixel each, in the order of the command numbers.
    static const QPoint steps[4] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    if (aKind < 0 || aKind > 3) return;
    moveBy(steps[aKind].x(), steps[aKind].y());
}

// Shifts the components directly, without the grid, the limits or the change of band that a mouse
// drag applies.
void TppDesignerWindow::moveBy(int aDx, int aDy) {
    QList<TppComponent*> sel = Selection();
    if (sel.isEmpty()) return;
    BeginUpdate();
    for (TppComponent* c : sel) {
        if (aDy) c->SetspTop(c->spTop() + aDy);
        if (aDx) c->SetspLeft(c->spLeft() + aDx);
    }
    EndUpdate();
    recalcBounds();
    Modified();
}

void TppDesignerWindow::sizeBy(int aDw, int aDh) {
    QList<TppComponent*> sel = Selection();
    if (sel.isEmpty()) return;
    BeginUpdate();
    for (TppComponent* c : sel) {
        // A size stops at one pixel, so repeated shrinking cannot reach zero or go negative.
        if (aDw) c->SetspWidth(std::max(1, c->spWidth() + aDw));
        if (aDh) c->SetspHeight(std::max(1, c->spHeight() + aDh));
    }
    EndUpdate();
    recalcBounds();
    Modified();
}

void TppDesignerWindow::keyPressEvent(QKeyEvent* e) {
    // Other modifiers, such as the keypad flag Qt may set for arrow keys, are dropped so that they
    // do not spoil the exact comparisons below.
    const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    int dx = 0, dy = 0;
    switch (e->key()) {
    case Qt::Key_Left: dx = -1; break;
    case Qt::Key_Right: dx = 1; break;
    case Qt::Key_Up: dy = -1; break;
    case Qt::Key_Down: dy = 1; break;
    case Qt::Key_F1:
        ShowHelp();
        e->accept();
        return;
    case Qt::Key_Delete:
        // With Shift or Ctrl held, Delete is left to others, so a shortcut built on it does not
        // delete the selection here.
        if (mods != Qt::NoModifier) {
            e->ignore();
            return;
        }
        ui::RunGuarded(this, [this] { DeleteSelection(); });
        e->accept();
        return;
    default:
        e->ignore();
        return;
    }
    // Shift with an arrow sizes by a pixel, right and down growing, and Ctrl moves by a pixel. An
    // arrow alone, or with both keys, changes nothing but is still accepted, so it does not move
    // the cursor in the keyboard edit.
    if (mods == Qt::ShiftModifier) sizeBy(dx, dy);
    else if (mods == Qt::ControlModifier) moveBy(dx, dy);
    e->accept();
}

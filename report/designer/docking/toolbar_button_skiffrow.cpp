/*
 * Implements a tool button that keeps its own state instead of relying on QToolButton's press
 * handling. Mouse, enter and enable events move it between up, hot, down, exclusive and disabled,
 * and paintEvent draws from that state. A press on the main part leads through the release to
 * Click, one on the menu part opens the menu, and a long enough move can turn it into a drag.
 * Buttons under one parent with the same non-zero group index act as a group, and menus are
 * registered in one shared list that passes on hints and popup handlers.
 */
#include "report/designer/docking/toolbar_button_skiffrow.h"

#include "report/designer/docking/application_activity.h"
#include "report/designer/docking/custom_tool_window_skiffrow.h"
#include "report/designer/docking/dock_skiffrow.h"
#include "report/designer/docking/skiffrow.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QTimer>

TppToolbarButtonSkiffrow::TppToolbarButtonSkiffrow(QWidget* parent) : QToolButton(parent) {
    resize(23, 22);
    setAutoRaise(true);
    // Clicking the button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    // When the application goes inactive no leave event need arrive, so the hot look is ended here
    // unless the border is to stay.
    connect(&skiffrow::ApplicationActivity::Instance(), &skiffrow::ApplicationActivity::ActiveChanged, this, [this](bool active) {
        if (!active && !m_showBorderWhenInactive && m_state == bsHot) HotLeave();
    });
}

TppToolbarButtonSkiffrow::~TppToolbarButtonSkiffrow() {
    // Override cursors form an application-wide stack; a button destroyed during its drag must
    // take its own off again.
    if (m_dragging) QApplication::restoreOverrideCursor();
}

// TDropdownList ------------------------------------------------------------------------------

TDropdownList& TDropdownList::Instance() {
    // Allocated once and not deleted, so menus destroyed late at shutdown still find the list.
    static TDropdownList* list = new TDropdownList;
    return *list;
}

void TDropdownList::Add(QMenu* menu) {
    // A second Add for the same menu would connect it twice and report its hints twice.
    if (!menu || Contains(menu)) return;
    m_menus.append(menu);
    // The status tip is preferred and the tool tip used when it is empty; hiding the menu clears
    // the hint with an empty text.
    connect(menu, &QMenu::hovered, this, [this](QAction* action) {
        if (OnHint) OnHint(action ? (action->statusTip().isEmpty() ? action->toolTip() : action->statusTip()) : QString());
    });
    connect(menu, &QMenu::aboutToHide, this, [this] {
        if (OnHint) OnHint(QString());
    });
    connect(menu, &QObject::destroyed, this, [this, menu] {
        m_onPopup.remove(menu);
        m_popupComponent.remove(menu);
        // isNull() reads no menu: another in the list may be half destroyed by now.
        m_menus.removeIf([](const QPointer<QMenu>& m) { return m.isNull(); });
    });
}

void TDropdownList::Remove(QMenu* menu) {
    if (!menu) return;
    // Without the disconnect, adding the menu again later would double its connections.
    disconnect(menu, nullptr, this, nullptr);
    m_menus.removeAll(menu);
    m_onPopup.remove(menu);
    m_popupComponent.remove(menu);
}

void TDropdownList::SetOnPopup(QMenu* menu, std::function<void(QMenu*, QWidget*)> handler) {
    // Registering the menu first makes sure the handler's entry is dropped when the menu is
    // destroyed.
    Add(menu);
    m_onPopup[menu] = std::move(handler);
}

QWidget* TDropdownList::PopupComponent(QMenu* menu) const { return m_popupComponent.value(menu); }

// Does not show the menu; the caller does that afterwards. The component is recorded before the
// handler runs, so the handler can already ask PopupComponent for it.
void TDropdownList::Popup(QMenu* menu, QWidget* popupComponent) {
    m_popupComponent[menu] = popupComponent;
    if (auto handler = m_onPopup.value(menu)) handler(menu, popupComponent);
}

// Properties ---------------------------------------------------------------------------------

void TppToolbarButtonSkiffrow::SetHint(const QString& hint) {
    setToolTip(hint);
    setStatusTip(hint);
}

void TppToolbarButtonSkiffrow::SetShowHint(bool value) {
    m_showHint = value;
    m_parentShowHint = false;
}

// Without a setting of its own the button takes the nearest ancestor that has a "ShowHint"
// property, and shows hints when none has.
bool TppToolbarButtonSkiffrow::HintShown() const {
    if (!m_parentShowHint) return m_showHint;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        const QVariant v = w->property("ShowHint");
        if (v.isValid()) return v.toBool();
    }
    return true;
}

void TppToolbarButtonSkiffrow::SetParentFont(bool value) {
    if (value) {
        // A default font carries no settings of its own, so the button follows the inherited font
        // again.
        setFont(QFont());
        setAttribute(Qt::WA_SetFont, false);
    } else {
        setFont(font());
        setAttribute(Qt::WA_SetFont, true);
    }
    update();
}

void TppToolbarButtonSkiffrow::SetMargin(int value) {
    // -1 is the lowest value accepted; anything below it leaves the old margin in place.
    if (value < -1) return;
    m_margin = value;
    update();
}

void TppToolbarButtonSkiffrow::SetSpacing(int value) {
    m_spacing = value;
    update();
}

void TppToolbarButtonSkiffrow::SetNoBorder(bool value) {
    m_noBorder = value;
    update();
}

void TppToolbarButtonSkiffrow::SetOpaque(bool value) {
    m_opaque = value;
    update();
}

void TppToolbarButtonSkiffrow::SetOldDisabledStyle(bool value) {
    m_glyph.SetOldDisabledStyle(value);
    update();
}

void TppToolbarButtonSkiffrow::SetGlyphMask(const QImage& mask) {
    m_glyph.SetGlyphMask(mask);
    update();
}

bool TppToolbarButtonSkiffrow::event(QEvent* event) {
    // Returning early keeps the base class from showing the tip, and ignoring the event lets Qt
    // offer it to the parent.
    if (event->type() == QEvent::ToolTip && !HintShown()) {
        event->ignore();
        return true;
    }
    return QToolButton::event(event);
}

// Dragging -----------------------------------------------------------------------------------

namespace {

/// The button or bar under a screen point whose OnDragOver accepts the source.
QObject* dropTarget(QObject* source, const QPoint& globalPos, QPoint* local, bool deliver) {
    // Climbs from the innermost widget to the first other button or bar, and that one decides. The
    // source button itself is passed over, so a drop on it is offered to the bar it sits on. The
    // drop handler runs only when deliver is set and the drag was accepted.
    for (QWidget* w = QApplication::widgetAt(globalPos); w; w = w->parentWidget()) {
        const QPoint at = w->mapFromGlobal(globalPos);
        bool accept = false;
        if (auto* button = qobject_cast<TppToolbarButtonSkiffrow*>(w); button && button != source) {
            if (button->OnDragOver) button->OnDragOver(source, at, accept);
            if (accept && deliver && button->OnDragDrop) button->OnDragDrop(source, at);
        } else if (auto* bar = dynamic_cast<TppCustomToolWindowSkiffrow*>(w)) {
            if (bar->OnDragOver) bar->OnDragOver(source, at, accept);
            if (accept && deliver && bar->OnDragDrop) bar->OnDragDrop(source, at);
        } else {
            continue;
        }
        // A refusal ends the search; the bar behind a refusing button is not asked.
        if (!accept) return nullptr;
        if (local) *local = at;
        return w;
    }
    return nullptr;
}

}  // namespace

void TppToolbarButtonSkiffrow::BeginDrag() {
    if (m_dragging) return;
    m_dragging = true;
    // Ending the press here means the release that finishes the drag does not also click.
    m_pressing = false;
    setState(m_down ? bsExclusive : bsUp);
    QApplication::setOverrideCursor(QCursor(m_dragCursor));
    if (OnStartDrag) OnStartDrag();
}

void TppToolbarButtonSkiffrow::endDrag(const QPoint& globalPos, bool drop) {
    if (!m_dragging) return;
    // Cleared before the handlers run, so a nested call returns at once and the cursor is restored
    // a single time.
    m_dragging = false;
    QApplication::restoreOverrideCursor();
    QPoint at = globalPos;
    QObject* target = drop ? dropTarget(this, globalPos, &at, true) : nullptr;
    // With a target the point is in the target's coordinates; after a cancel or a refused drop it
    // is in this button's.
    if (!target) at = mapFromGlobal(globalPos);
    if (OnEndDrag) OnEndDrag(target, at);
}

void TppToolbarButtonSkiffrow::keyPressEvent(QKeyEvent* event) {
    if (m_dragging && event->key() == Qt::Key_Escape) {
        endDrag(QCursor::pos(), false);
        return;
    }
    QToolButton::keyPressEvent(event);
}

void TppToolbarButtonSkiffrow::SetCaption(const QString& caption) {
    setText(caption);
    update();
}

void TppToolbarButtonSkiffrow::SetGroupIndex(int value) {
    m_groupIndex = value;
    notifyGroup();
}

void TppToolbarButtonSkiffrow::SetAllowAllUp(bool value) {
    m_allowAllUp = value;
    notifyGroup();
}

// Without a group the button cannot stay down. In a group that does not allow all up, a down
// button ignores SetDown(false) and comes up when a sibling goes down.
void TppToolbarButtonSkiffrow::SetDown(bool value) {
    if (m_groupIndex == 0) value = false;
    if (value == m_down || (m_down && !m_allowAllUp)) return;
    m_down = value;
    setState(value ? bsExclusive : bsUp);
    if (value) notifyGroup();
}

// Brings the group into line with this button: if it is down, the other down buttons are raised,
// and its all-up setting is copied to them, so setting that on one button reaches the whole group.
void TppToolbarButtonSkiffrow::notifyGroup() {
    if (m_groupIndex == 0 || !parentWidget()) return;
    for (auto* other : parentWidget()->findChildren<TppToolbarButtonSkiffrow*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (other == this || other->m_groupIndex != m_groupIndex) continue;
        if (other->m_down && m_down) {
            // Written directly, because SetDown would refuse to raise a button when the group does
            // not allow all up.
            other->m_down = false;
            other->setState(bsUp);
        }
        other->m_allowAllUp = m_allowAllUp;
    }
}

void TppToolbarButtonSkiffrow::SetFlat(bool value) {
    m_flat = value;
    setAutoRaise(value);
    update();
}

void TppToolbarButtonSkiffrow::SetDropdownMenu(QMenu* menu) {
    // Drops only this button's connections; other buttons may share the menu.
    if (m_menu) disconnect(m_menu, nullptr, this, nullptr);
    m_menu = menu;
    TDropdownList::Instance().Add(menu);
    if (menu)
        connect(menu, &QMenu::aboutToHide, this, [this] {
            m_menuOpen = false;
            m_menuJustClosed = true;
            // The press that closes the menu can also arrive at this button and would open the
            // menu again. The flag swallows it and is cleared once the event loop comes round.
            QTimer::singleShot(0, this, [this] { m_menuJustClosed = false; });
            if (!m_down) setState(bsUp);
            m_arrowPressed = false;
            update();
        });
    update();
}

void TppToolbarButtonSkiffrow::SetDropdownCombo(bool value) {
    // The width is changed relative to its current value, so setting the same value twice must not
    // widen the button twice.
    if (value == m_combo) return;
    m_combo = value;
    // Switching off takes away what switching on added, but leaves at least one pixel of width.
    resize(value ? width() + kArrowWidth : (width() < kArrowWidth + 1 ? 1 : width() - kArrowWidth), height());
    if (TppSkiffrow* bar = TppSkiffrow::ToolbarOf(this)) bar->Rearrange();
    update();
}

void TppToolbarButtonSkiffrow::SetDropdownArrow(bool value) {
    m_dropdownArrow = value;
    update();
}

void TppToolbarButtonSkiffrow::SetDisplayMode(TppButtonDisplayMode mode) {
    m_displayMode = mode;
    update();
}

void TppToolbarButtonSkiffrow::SetGlyph(const QImage& strip) {
    m_glyph.SetGlyph(strip);
    update();
}

void TppToolbarButtonSkiffrow::SetNumGlyphs(int value) {
    m_glyph.SetNumGlyphs(value);
    update();
}

void TppToolbarButtonSkiffrow::setState(TppButtonState state) {
    if (state == m_state) return;
    m_state = state;
    update();
}

void TppToolbarButtonSkiffrow::HotEnter() {
    // The flag makes OnMouseEnter fire once per visit, whether the pointer is noticed by an enter
    // event or by a press.
    if (!isEnabled() || m_pointerInside) return;
    m_pointerInside = true;
    if (m_state == bsUp) setState(bsHot);
    if (OnMouseEnter) OnMouseEnter();
}

void TppToolbarButtonSkiffrow::HotLeave() {
    // While the main part is held pressed, leaving is handled by mouseMoveEvent instead, so the
    // press can resume when the pointer returns.
    if (!isEnabled() || !m_pointerInside || m_pressing) return;
    // An open menu keeps its button pushed although the pointer has moved away into the menu.
    if (m_state == bsHot || (m_state == bsDown && !m_menuOpen)) setState(m_down ? bsExclusive : bsUp);
    m_pointerInside = false;
    if (OnMouseExit) OnMouseExit();
}

void TppToolbarButtonSkiffrow::enterEvent(QEnterEvent*) {
    if (m_showBorderWhenInactive || skiffrow::ApplicationActivity::Instance().IsActive()) HotEnter();
}

void TppToolbarButtonSkiffrow::leaveEvent(QEvent*) { HotLeave(); }

void TppToolbarButtonSkiffrow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // HotLeave does nothing on a disabled button, so a flag left set here would block the next
        // HotEnter after enabling.
        m_pointerInside = false;
        setState(isEnabled() ? (m_down ? bsExclusive : bsUp) : bsDisabled);
    }
    QToolButton::changeEvent(event);
}

// The right and bottom edges are exclusive: a 23 pixel wide button without an arrow part accepts x
// from 0 to 22. With a combo menu the arrow part does not count.
bool TppToolbarButtonSkiffrow::insideMain(const QPoint& p) const {
    const int right = m_combo && m_menu ? width() - kArrowWidth : width();
    return p.x() >= 0 && p.x() < right && p.y() >= 0 && p.y() < height();
}

void TppToolbarButtonSkiffrow::mousePressEvent(QMouseEvent* event) {
    // Runs for every mouse button and before anything else; the enabled state is asked again
    // afterwards because the handler may change it.
    if (isEnabled() && OnMouseDown) OnMouseDown(event->button(), event->modifiers(), event->position().toPoint());
    if (isEnabled() && event->button() == Qt::LeftButton) m_pressPos = event->position().toPoint();
    if (!isEnabled() || event->button() != Qt::LeftButton) {
        if (event->button() != Qt::LeftButton) HotEnter();
        return;
    }
    if (m_menuJustClosed) return;  // the press that closed this button's menu
    if (!m_pointerInside) {
        m_pointerInside = true;
        if (OnMouseEnter) OnMouseEnter();
    }
    // Without the combo split the whole button opens the menu; with it, just the strip at the
    // right.
    m_arrowPressed = m_menu && (!m_combo || event->position().x() >= width() - kArrowWidth);
    if (!m_down) setState(bsDown);
    // The pressing flag stays unset on this path, so the release after opening a menu causes no
    // click.
    if (m_arrowPressed) {
        dropMenu();
        return;
    }
    m_pressing = true;
}

void TppToolbarButtonSkiffrow::mouseMoveEvent(QMouseEvent* event) {
    if (isEnabled() && OnMouseMove) OnMouseMove(event->modifiers(), event->position().toPoint());
    if (m_dragging) return;
    // The distance is the sum of both directions: with a start distance of 10, moving 6 right and
    // 4 down begins the drag.
    if (m_pressing && m_dragMode == dmAutomatic &&
        (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        BeginDrag();
        return;
    }
    if (!m_pressing) return;
    // Sliding off the main part shows the button up and sliding back shows it down, which tells
    // whether a release would click. A button that is already down in its group keeps its look.
    setState(m_down ? bsExclusive : (insideMain(event->position().toPoint()) ? bsDown : bsUp));
}

void TppToolbarButtonSkiffrow::mouseReleaseEvent(QMouseEvent* event) {
    if (isEnabled() && OnMouseUp) OnMouseUp(event->button(), event->modifiers(), event->position().toPoint());
    // Checked before the press logic, so a finished drag is not treated as a click.
    if (m_dragging && event->button() == Qt::LeftButton) {
        endDrag(event->globalPosition().toPoint(), true);
        return;
    }
    if (!m_pressing || event->button() != Qt::LeftButton) return;
    m_pressing = false;
    const bool inside = insideMain(event->position().toPoint());
    // The group state changes before Click, so the click handler sees the new value. With all up
    // allowed, one click puts the button down and the next raises it.
    if (m_groupIndex != 0 && inside) {
        if (!m_down) SetDown(true);
        else if (m_allowAllUp) {
            m_down = false;
            setState(bsUp);
        }
    }
    // Releasing outside cancels: the look is restored and no click follows.
    if (!inside) {
        setState(m_down ? bsExclusive : bsUp);
        return;
    }
    setState(m_down ? bsExclusive : bsHot);
    Click();
}

// A double-click on a down button with a handler goes to that handler; in other cases it counts as
// another press, so fast clicking loses no clicks.
void TppToolbarButtonSkiffrow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (m_down && OnDblClick) OnDblClick();
    else mousePressEvent(event);
}

void TppToolbarButtonSkiffrow::Click() {
    if (OnClick) OnClick();
    emit clicked();
}

void TppToolbarButtonSkiffrow::dropMenu() {
    if (!m_menu) return;
    // The menu opens below the button by default. In a left dock it opens to the right of the
    // button and in a right dock to the left, shifted by the menu's own width, so that it does not
    // cover the bar.
    QPoint at = mapToGlobal(QPoint(0, height()));
    TppSkiffrow* bar = TppSkiffrow::ToolbarOf(this);
    TppDockSkiffrow* dock = bar ? bar->DockedTo() : nullptr;
    if (dock && dock->Position() == ppdpLeft) at = mapToGlobal(QPoint(width(), 0));
    else if (dock && dock->Position() == ppdpRight) at = mapToGlobal(QPoint(-m_menu->sizeHint().width(), 0));
    // Set before the menu appears, so that a leave event caused by it does not take the pushed
    // look away.
    m_menuOpen = true;
    setState(bsDown);
    // The popup handler runs before the menu is shown and can still adjust its entries.
    TDropdownList::Instance().Popup(m_menu, this);
    m_menu->popup(at);
}

void TppToolbarButtonSkiffrow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool hot = m_state == bsHot;
    const bool pushed = m_state == bsDown || m_state == bsExclusive;
    const bool comboArrow = m_combo && m_menu;
    const QRect main = comboArrow ? rect().adjusted(0, 0, -kArrowWidth, 0) : rect();
    // An opaque or non-flat button first covers its area with the parent's background colour; a
    // flat one lets what lies behind show through.
    if (m_opaque || !m_flat) {
        QWidget* behind = parentWidget() ? parentWidget() : this;
        p.fillRect(rect(), behind->palette().color(behind->backgroundRole()));
    }
    // A flat button gets a frame only while hot or pushed, a non-flat one at all times, and
    // NoBorder suppresses it in both cases.
    auto panel = [&](const QRect& r, bool sunken) {
        if (m_noBorder) return;
        QStyleOptionToolButton opt;
        opt.initFrom(this);
        opt.rect = r;
        opt.state |= QStyle::State_AutoRaise;
        if (hot || pushed || !m_flat) opt.state |= QStyle::State_Raised | QStyle::State_MouseOver;
        if (sunken) opt.state |= QStyle::State_Sunken | QStyle::State_On;
        if (hot || pushed || !m_flat) style()->drawPrimitive(QStyle::PE_PanelButtonTool, &opt, &p, this);
    };
    // The main part and the arrow are framed separately, so that just the pressed one looks
    // sunken.
    panel(main, pushed && !m_arrowPressed);
    if (comboArrow) {
        const QRect arrow(width() - kArrowWidth, 0, kArrowWidth - 2, height());
        panel(arrow, pushed && m_arrowPressed);
        QStyleOption o;
        o.initFrom(this);
        o.rect = arrow;
        style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &o, &p, this);
    }
    // A pushed face moves one pixel right and down; opening the menu from the arrow leaves it in
    // place.
    const int offset = pushed && !m_arrowPressed ? 1 : 0;
    const QRect face = main.adjusted(1, 1, -1, -1);
    const bool showGlyph = m_displayMode != ppdmTextOnly;
    const bool showText = m_displayMode != ppdmGlyphOnly;
    // The small arrow inside the face is for buttons whose whole area opens the menu; a combo
    // button already has its own arrow part.
    const bool innerArrow = m_menu && !m_combo && m_dropdownArrow;
    QRect textBounds;
    m_glyph.PaintFace(p, face, textBounds, isEnabled() ? m_state : bsDisabled, innerArrow, m_spacing, m_margin,
                      blGlyphLeft, false, text(), showText, showGlyph, QPoint(offset, offset), palette());
}

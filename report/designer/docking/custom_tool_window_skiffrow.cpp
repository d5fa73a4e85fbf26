/*
 * Moves a tool window between a dock and a floating window of its own and keeps its size, place
 * and visibility in step. SetDockedTo() is the one path for both ways: it takes the bar out of the
 * old dock, hands it to the new one or puts it into a TFloatParent, and then refreshes what is
 * shown. m_dock is null while the bar floats, and many other methods branch on it. Call
 * FinishCreation() after construction, as it registers the bar with the form and floats it.
 */
#include "report/designer/docking/custom_tool_window_skiffrow.h"

#include "report/designer/docking/application_activity.h"
#include "report/designer/docking/dock_skiffrow.h"
#include "report/designer/docking/errors.h"
#include "report/designer/docking/float_parent.h"
#include "report/designer/docking/internal/bar_drag.h"
#include "report/designer/docking/internal/form_bars.h"
#include "report/designer/docking/internal/work_area.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMainWindow>
#include <QWidget>

TppCustomToolWindowSkiffrow::TppCustomToolWindowSkiffrow(QWidget* self, QMainWindow* owner) : m_self(self), m_owner(owner) {
    if (!owner) throw EInvalidOperation(QStringLiteral("Tool windows must be owned by a form"));
    m_inactiveCaption = !skiffrow::ApplicationActivity::Instance().IsActive();
}

TppCustomToolWindowSkiffrow::~TppCustomToolWindowSkiffrow() {
    // Set first: it turns Rearrange(), KeepOnScreen(), the SetInactive setters and StartDrag()
    // into no-ops while the dock and form let the bar go, and picks the branch for a dying bar in
    // freeFloatParent().
    m_destroying = true;
    if (skiffrow::BarDrag* drag = skiffrow::BarDrag::Current(); drag && drag->Bar() == this) drag->Abandon();
    if (m_dock) {
        m_dock->RemoveFromTabList(this);
        m_dock->BarListChanged(false, this, false);
    }
    skiffrow::FormBars::Of(m_owner)->RemoveBar(this);
    freeFloatParent();
}

void TppCustomToolWindowSkiffrow::FinishCreation() {
    skiffrow::FormBars::Of(m_owner)->AddBar(this);
    SetDockedTo(nullptr);
}

QString TppCustomToolWindowSkiffrow::Name() const { return m_self->objectName(); }

QWidget* TppCustomToolWindowSkiffrow::FrameWidget() const {
    return m_floatParent ? static_cast<QWidget*>(m_floatParent.data()) : m_self;
}

void TppCustomToolWindowSkiffrow::SetDockedTo(TppDockSkiffrow* dock) {
    TppDockSkiffrow* old = m_dock;
    const bool changed = old != dock;
    if (changed) DockChanging();
    // A count rather than a flag, as ApplyFloatGeometry() and KeepOnScreen() raise it again inside
    // this one.
    ++m_internalMove;
    if (dock) {
        if (changed) {
            if (old) {
                // Cleared before the old dock is told, so a call back into this bar already finds
                // it undocked.
                m_dock = nullptr;
                old->RemoveFromTabList(this);
                old->BarListChanged(false, this, m_visible);
            }
            DetachFromForm();
            if (m_floatParent && m_floatParent->isAncestorOf(m_self)) LeaveFloatParent();
            m_dock = dock;
            LayoutControls(true, old, dock);
            dock->BarListChanged(true, this, m_visible);
            dock->AddToTabList(this);
        } else {
            dock->LayoutBars();
        }
        freeFloatParent();
        // Remembered so that DoubleClicked() can bring a floating bar back here.
        m_defaultDock = dock;
    } else {
        // This must run before the old dock lets go, as the screen position is read from the
        // docked place. 0, 0 counts as no place chosen.
        if (old && m_floatLeft == 0 && m_floatTop == 0 && m_self->isVisible()) {
            // Floated for the first time (no floating place given, read or chosen): it floats
            // where it stood, just below its place in the dock, rather than at the screen's
            // corner over the designer's menu.
            const QPoint at = m_self->mapToGlobal(QPoint(0, m_self->height()));
            m_floatLeft = at.x();
            m_floatTop = at.y();
        }
        if (old) {
            m_dock = nullptr;
            old->RemoveFromTabList(this);
            old->BarListChanged(false, this, m_visible);
        }
        DetachFromForm();
        // A bar already in its own window is left there, so SetDockedTo(nullptr) on a floating bar
        // only lays it out and fits the window again.
        if (!m_floatParent || m_floatParent->Bar() != this || !m_floatParent->isAncestorOf(m_self)) {
            EnterFloatParent(GetFloatParent());
        }
        // The order matters: the bar gets its size, the window is fitted to it, and only then can
        // KeepOnScreen() judge by the window's size.
        Rearrange();
        ApplyFloatGeometry();
        KeepOnScreen(true);
    }
    --m_internalMove;
    skiffrow::FormBars::Of(m_owner)->UpdateFloatingVisibility();
    UpdateFloatShowing();
    if (changed) DockChanged();
}

void TppCustomToolWindowSkiffrow::ApplyFloatGeometry() {
    if (!m_floatParent) return;
    ++m_internalMove;
    m_floatParent->FitToBar();
    m_floatParent->move(m_floatLeft, m_floatTop);
    --m_internalMove;
}

void TppCustomToolWindowSkiffrow::SetFloatPosition(const QPoint& topLeft) {
    m_floatLeft = topLeft.x();
    m_floatTop = topLeft.y();
    // While docked the place is only stored, for the next time the bar floats.
    if (!m_dock) ApplyFloatGeometry();
}

TFloatParent* TppCustomToolWindowSkiffrow::GetFloatParent() {
    if (!m_floatParent) m_floatParent = new TFloatParent(this, m_owner);
    return m_floatParent;
}

void TppCustomToolWindowSkiffrow::FreeFloatParent() {
    if (m_dock) freeFloatParent();  // a floating bar keeps the window it is in
}

void TppCustomToolWindowSkiffrow::GetSizeOptions(bool& CornerSizing, bool& ClipCursor) {
    CornerSizing = true;
    ClipCursor = true;
}

bool TppCustomToolWindowSkiffrow::ShowHint() const {
    if (m_parentShowHint && m_owner) {
        const QVariant v = m_owner->property("ShowHint");
        if (v.isValid()) return v.toBool();
    }
    return m_showHint;
}

void TppCustomToolWindowSkiffrow::SetShowHint(bool value) {
    m_showHint = value;
    m_parentShowHint = false;
    m_self->setProperty("ShowHint", value);
}

void TppCustomToolWindowSkiffrow::SetParentShowHint(bool value) {
    m_parentShowHint = value;
    m_self->setProperty("ShowHint", value ? QVariant() : QVariant(m_showHint));
    if (value && m_owner && m_owner->property("ShowHint").isValid()) m_self->setProperty("ShowHint", m_owner->property("ShowHint"));
}

QRect ppGetWorkArea(const QWidget* near) { return skiffrow::WorkArea(near); }

QWidget* ppFloatOwnerForm(QWidget* form) { return form ? form->window() : nullptr; }

void ppSetFloatingBarsAway(QMainWindow* form, bool away) {
    if (form) skiffrow::FormBars::Of(form)->SetAway(away);
}

int ppFloatingFrameSize(bool resizable) {
    (void)resizable;  // the floating window draws one frame for both
    return TFloatParent::FrameSize();
}

int ppSmallCaptionHeight() {
    QFont f = QApplication::font();
    // A 10 point application font is measured at 8.5 points; a font height of 14 pixels then gives
    // 18.
    f.setPointSizeF(f.pointSizeF() * 0.85);
    return QFontMetrics(f).height() + 3 + 1;
}

void TppCustomToolWindowSkiffrow::freeFloatParent() {
    if (m_floatParent.isNull()) return;
    if (m_destroying) {
        // The float parent may itself be going (this bar is its child): only its widget side
        // is asked for, never the float parent it may no longer be.
        QWidget* parent = qobject_cast<QWidget*>(m_floatParent.object());
        m_floatParent = nullptr;
        if (parent) {
            parent->hide();
            parent->deleteLater();
        }
        return;
    }
    TFloatParent* parent = m_floatParent;
    // Cleared first so that nothing called below sees a window on its way out. Release() comes
    // before deleteLater(), because Qt deletes a widget's children with it.
    m_floatParent = nullptr;
    parent->Release(m_self);
    parent->hide();
    parent->deleteLater();
}

void TppCustomToolWindowSkiffrow::SetDockRow(int row) {
    m_dockRow = row;
    if (m_dock) m_dock->LayoutBars();
}

void TppCustomToolWindowSkiffrow::SetDockPos(int pos) {
    m_dockPos = pos;
    if (m_dock) m_dock->LayoutBars();
}

int TppCustomToolWindowSkiffrow::TabOrder() const {
    // 0 while floating, the same as for the first bar of a dock; indexOf gives -1 for a bar not in
    // the tab list.
    return m_dock ? static_cast<int>(m_dock->TabList().indexOf(const_cast<TppCustomToolWindowSkiffrow*>(this))) : 0;
}

void TppCustomToolWindowSkiffrow::SetTabOrder(int value) {
    if (m_dock) m_dock->SetTabOrderOf(this, value);
}

void TppCustomToolWindowSkiffrow::SetDockableTo(TppDockableTo edges) { m_dockableTo = edges; }

void TppCustomToolWindowSkiffrow::SetCloseButton(bool value) {
    m_closeButton = value;
    if (m_floatParent) m_floatParent->UpdateCaption();
}

void TppCustomToolWindowSkiffrow::SetHideWhenInactive(bool value) {
    m_hideWhenInactive = value;
    skiffrow::FormBars::Of(m_owner)->UpdateFloatingVisibility();
}

void TppCustomToolWindowSkiffrow::SetVisible(bool value) {
    if (value == m_visible) return;
    m_visible = value;
    // A docked bar is shown or hidden itself and its dock told; for a floating bar
    // UpdateFloatShowing() acts on the window instead.
    if (m_dock) {
        m_self->setVisible(value);
        m_dock->BarListChanged(value, this, value);
    }
    UpdateFloatShowing();
    if (OnVisibleChanged) OnVisibleChanged();
}

// Kept apart from m_visible, so a bar closed through SetVisible(false) stays hidden when this flag
// is cleared again.
void TppCustomToolWindowSkiffrow::SetInactiveHidden(bool value) {
    if (m_destroying || value == m_inactiveHidden) return;
    m_inactiveHidden = value;
    UpdateFloatShowing();
}

void TppCustomToolWindowSkiffrow::SetInactiveCaption(bool value) {
    if (m_destroying || value == m_inactiveCaption) return;
    m_inactiveCaption = value;
    if (m_floatParent) m_floatParent->UpdateCaption();
}

void TppCustomToolWindowSkiffrow::UpdateFloatShowing() {
    if (!m_floatParent) return;
    m_floatParent->setVisible(m_visible && !m_inactiveHidden);
}

void TppCustomToolWindowSkiffrow::KeepOnScreen(bool onlyWhenOutside) {
    if (!m_floatParent || m_destroying) return;
    const QRect work = skiffrow::WorkArea(m_owner);
    QRect r(QPoint(m_floatLeft, m_floatTop), m_floatParent->size());
    // An overlap with the work area is enough here; a partly visible window is not moved.
    if (onlyWhenOutside && r.intersects(work)) return;
    // Right and bottom go first so that left and top win for a window too large to fit: 2000 wide
    // on a work area from 0 to 1919, left becomes -80 and then 0.
    if (r.right() > work.right()) r.moveRight(work.right());
    if (r.bottom() > work.bottom()) r.moveBottom(work.bottom());
    if (r.left() < work.left()) r.moveLeft(work.left());
    if (r.top() < work.top()) r.moveTop(work.top());
    m_floatLeft = r.left();
    m_floatTop = r.top();
    ++m_internalMove;
    m_floatParent->move(r.topLeft());
    --m_internalMove;
}

void TppCustomToolWindowSkiffrow::BeginUpdate() { ++m_updateCount; }

void TppCustomToolWindowSkiffrow::EndUpdate() {
    // Calls must pair with BeginUpdate(); however many Rearrange() calls came in between, one
    // layout runs at the outermost end.
    if (--m_updateCount == 0 && m_arrangePending) Rearrange();
}

void TppCustomToolWindowSkiffrow::Rearrange() {
    if (m_destroying) return;
    if (m_updateCount > 0) {
        m_arrangePending = true;
        return;
    }
    m_arrangePending = false;
    // Raised during the layout so that a Rearrange() set off by the resizing only marks itself
    // pending instead of recursing.
    ++m_updateCount;
    const QSize client = LayoutControls(true, m_dock, m_dock);
    ApplyClientSize(client);
    --m_updateCount;
    if (m_floatParent) m_floatParent->FitToBar();
}

void TppCustomToolWindowSkiffrow::SizeChanging(int, int) {}
void TppCustomToolWindowSkiffrow::DockChanging() {
    if (OnDockChanging) OnDockChanging();
}
void TppCustomToolWindowSkiffrow::DockChanged() {
    if (OnDockChanged) OnDockChanged();
}

void TppCustomToolWindowSkiffrow::ReadPositionData(const skiffrow::PositionReader&, const QString&) {}
void TppCustomToolWindowSkiffrow::WritePositionData(const skiffrow::PositionWriter&, const QString&) {}

QSize TppCustomToolWindowSkiffrow::OutlineSizeFor(TppDockSkiffrow* dock) {
    if (dock && dock == m_dock) return m_self->size();
    if (!dock && m_floatParent) return m_floatParent->size();
    const QSize client = LayoutControls(false, m_dock, dock);
    if (!dock) {
        const int caption = m_self->fontMetrics().height() + 4;
        return QSize(client.width() + 2 * TFloatParent::FrameSize(), client.height() + 2 * TFloatParent::FrameSize() + caption);
    }
    // A 100 by 26 client gives 113 by 30 for orientation 1 and 104 by 39 otherwise.
    return dock->Orientation() == 1 ? QSize(client.width() + 13, client.height() + 4)
                                    : QSize(client.width() + 4, client.height() + 13);
}

void TppCustomToolWindowSkiffrow::StartDrag(const QPoint& globalPos, bool ctrlHeld) {
    if (m_destroying) return;
    // A dock can forbid dragging, and then DoubleClicked() does not float the bar either; a
    // floating bar is not held back.
    if (m_dock && !m_dock->AllowDrag()) return;
    skiffrow::BarDrag::Start(this, globalPos, ctrlHeld);
}

void TppCustomToolWindowSkiffrow::DoubleClicked() {
    if (m_dock) {
        if (!m_dock->AllowDrag()) return;
        SetDockedTo(nullptr);
    } else if (m_defaultDock) {
        SetDockedTo(m_defaultDock);
    }
}

void TppCustomToolWindowSkiffrow::CloseClicked() {
    // OnVisibleChanged runs before OnClose; if the bar was already hidden, only OnClose runs.
    SetVisible(false);
    if (OnClose) OnClose();
}

/*
 * Implements a toolbar whose controls sit on an inner client widget and are placed by a separate
 * layout function from their order, sizes and orientation. Changes to the order, the alternate
 * pairs or the floating wrap width end in Rearrange, while LayoutControls either just measures or
 * really places the controls. The same widget moves between the form's toolbar areas and a
 * TFloatParent through the attach, detach, enter and leave methods. Left presses on it start the
 * bar's own drag instead of Qt's.
 */
#include "report/designer/docking/skiffrow.h"

#include "report/designer/docking/dock_skiffrow.h"
#include "report/designer/docking/errors.h"
#include "report/designer/docking/float_parent.h"
#include "report/designer/docking/toolbar_sep_skiffrow.h"

#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionToolBar>

#include <algorithm>

namespace {

/// The toolbar's client: holds the controls and draws the etched lines where a floating
/// toolbar wrapped at a separator. Presses on empty spots go to the toolbar (drag).
class ToolbarClient : public QWidget {
public:
    ToolbarClient(TppSkiffrow* toolbar) : QWidget(toolbar), m_toolbar(toolbar) { setObjectName(QStringLiteral("Client")); }

protected:
    // Draws only while floating (orientation 0). A wrap line with top 40 gives a dark line at y 36
    // and a light one at 37, which together look etched.
    void paintEvent(QPaintEvent*) override {
        if (m_toolbar->CurrentOrientation() != 0) return;
        QPainter p(this);
        for (const skiffrow::WrapLine& line : m_toolbar->WrapLines()) {
            if (line.blank) continue;
            p.setPen(palette().color(QPalette::Dark));
            p.drawLine(1, line.top - 4, width() - 2, line.top - 4);
            p.setPen(palette().color(QPalette::Light));
            p.drawLine(1, line.top - 3, width() - 2, line.top - 3);
        }
    }

private:
    TppSkiffrow* m_toolbar;
};

}  // namespace

TppSkiffrow::TppSkiffrow(QMainWindow* owner, const QString& name) : QToolBar(owner), TppCustomToolWindowSkiffrow(this, owner) {
    setObjectName(name);
    setWindowTitle(name);
    // Qt's own floating is switched off because TFloatParent provides the floating window.
    setFloatable(false);
    m_client = new ToolbarClient(this);
    addWidget(m_client);
    connect(this, &QToolBar::orientationChanged, this, [this] { Rearrange(); });
    // Comes last, when the client widget that the layout methods use already exists.
    FinishCreation();
}

TppSkiffrow::~TppSkiffrow() = default;

// Looks exactly two levels up, from control to client to toolbar, so a widget nested deeper inside
// a control gives nullptr, as does a null control.
TppSkiffrow* TppSkiffrow::ToolbarOf(const QWidget* control) {
    const QWidget* client = control ? control->parentWidget() : nullptr;
    return client ? qobject_cast<TppSkiffrow*>(client->parentWidget()) : nullptr;
}

void TppSkiffrow::SetCaption(const QString& caption) {
    setWindowTitle(caption);
    if (FloatParent()) FloatParent()->SetCaptionText(caption);
}

void TppSkiffrow::SetFloatRightX(int value) {
    m_floatRightX = std::max(0, value);
    Rearrange();
}

void TppSkiffrow::AddControl(QWidget* control) {
    control->setParent(m_client);
    if (!m_order.contains(control)) m_order.append(control);
    // A change of parent makes a widget invisible, so it is shown again, unless it had been hidden
    // explicitly.
    if (!control->isHidden() || !control->testAttribute(Qt::WA_WState_ExplicitShowHide)) control->show();
    Rearrange();
}

// Takes the control out of the layout order only; its parent and visibility stay as they are.
void TppSkiffrow::RemoveControl(QWidget* control) {
    m_order.removeAll(control);
    Rearrange();
}

// The index is the final place, clamped to the list: moving A to 2 in A B C D gives B C A D. A
// control not in the order throws.
void TppSkiffrow::MoveControlTo(QWidget* control, int index) {
    const int from = m_order.indexOf(control);
    if (from < 0) throw EInvalidOperation(QStringLiteral("Control is not a child of the toolbar"));
    index = std::clamp(index, 0, static_cast<int>(m_order.size()) - 1);
    if (index == from) return;
    m_order.move(from, index);
    Rearrange();
}

// Visibility is not switched here; LayoutControls does that when it may move controls.
void TppSkiffrow::AddAlternateControls(QWidget* horizontalControl, QWidget* verticalControl) {
    if (!m_order.contains(horizontalControl)) {
        horizontalControl->setParent(m_client);
        m_order.append(horizontalControl);
    }
    if (!m_order.contains(verticalControl)) {
        verticalControl->setParent(m_client);
        m_order.append(verticalControl);
    }
    m_alternates.append(qMakePair(QPointer<QWidget>(horizontalControl), QPointer<QWidget>(verticalControl)));
    Rearrange();
}

// No dock means floating, which counts as orientation 0; 2 is the vertical one.
int TppSkiffrow::orientationFor(TppDockSkiffrow* dock) const { return dock ? dock->Orientation() : 0; }
int TppSkiffrow::CurrentOrientation() const { return orientationFor(DockedTo()); }

// A paired control is judged by the orientation asked for, not by its present visibility, so a bar
// can be measured for a dock it is not in.
bool TppSkiffrow::shownIn(QWidget* control, int orientation) const {
    for (const auto& [h, v] : m_alternates) {
        if (control == v) return orientation == 2;
        if (control == h) return orientation != 2;
    }
    return !control->isHidden();
}

// When moving, the real hidden flags decide, so the alternates must have been switched first.
// Deleted controls leave null entries, which are skipped.
QList<QWidget*> TppSkiffrow::controlsFor(int orientation, bool moving) const {
    QList<QWidget*> controls;
    for (const auto& c : m_order) {
        if (!c) continue;
        if (moving ? !c->isHidden() : shownIn(c, orientation)) controls.append(c);
    }
    return controls;
}

static skiffrow::ToolbarItem itemOf(QWidget* control) {
    skiffrow::ToolbarItem item;
    if (auto* sep = qobject_cast<TppToolbarSepSkiffrow*>(control)) {
        item.separator = true;
        item.sizeHorz = sep->SizeHorz();
        item.sizeVert = sep->SizeVert();
        item.blank = sep->Blank();
    } else {
        // A plain control is laid out at its current size, so that size must be set before the
        // layout runs.
        item.size = control->size();
    }
    return item;
}

int TppSkiffrow::GetBarSize(int orientation) {
    QList<skiffrow::ToolbarItem> items;
    for (QWidget* c : controlsFor(orientation, false)) items.append(itemOf(c));
    return skiffrow::ToolbarBarSize(items, orientation);
}

// Without canMoveControls this is a pure measurement for dockingTo: no control is shown, hidden or
// moved, and the stored wrap lines stay.
QSize TppSkiffrow::LayoutControls(bool canMoveControls, TppDockSkiffrow*, TppDockSkiffrow* dockingTo) {
    const int o = orientationFor(dockingTo);
    if (canMoveControls)
        for (const auto& [h, v] : m_alternates) {
            if (h) h->setVisible(o != 2);
            if (v) v->setVisible(o == 2);
        }
    const QList<QWidget*> controls = controlsFor(o, canMoveControls);
    QList<skiffrow::ToolbarItem> items;
    for (QWidget* c : controls) items.append(itemOf(c));
    const int thickness = skiffrow::ToolbarBarSize(items, o);
    const skiffrow::ToolbarLayoutResult result = skiffrow::LayoutToolbarItems(items, o, m_floatRightX, thickness);
    if (canMoveControls) {
        // The rectangles are read by the index of their control, so items must be built in the
        // same order as controls.
        for (int i = 0; i < controls.size(); ++i) {
            if (auto* sep = qobject_cast<TppToolbarSepSkiffrow*>(controls[i])) sep->SetVerticalToolbar(o == 2);
            controls[i]->setGeometry(result.rects[i]);
        }
        m_wraps = o == 0 ? result.wraps : QList<skiffrow::WrapLine>{};
        m_client->update();
    }
    return result.clientSize;
}

void TppSkiffrow::ApplyClientSize(const QSize& clientSize) {
    m_client->setFixedSize(clientSize);
    updateGeometry();
    adjustSize();
}

// Turns a dragged width into a wrap width by taking off what surrounds the client: with a toolbar
// of 120 and a client of 108, a new width of 210 gives 210 - 12 = 198. A docked bar ignores it.
void TppSkiffrow::SizeChanging(int newClientWidth, int) {
    if (DockedTo()) return;
    const int chrome = width() - m_client->width();
    m_floatRightX = std::max(1, newClientWidth - chrome);
    Rearrange();
}

// A negative stored value becomes 0; no layout is started here.
void TppSkiffrow::ReadPositionData(const skiffrow::PositionReader& reader, const QString& section) {
    m_floatRightX = std::max(0, reader.ReadInteger(section, QStringLiteral("FloatRightX"), 0));
}

void TppSkiffrow::WritePositionData(const skiffrow::PositionWriter& writer, const QString& section) {
    writer.WriteInteger(section, QStringLiteral("FloatRightX"), m_floatRightX);
}

void TppSkiffrow::AttachToForm(TppDockSkiffrow* dock, bool newRow) {
    // The break must be added before the bar, or the bar would join the row already there.
    if (newRow) OwnerForm()->addToolBarBreak(dock->ToolBarArea());
    OwnerForm()->addToolBar(dock->ToolBarArea(), this);
    setMovable(dock->AllowDrag());
    // Needed because removeToolBar hides a bar, so one docked again would otherwise stay
    // invisible.
    setVisible(Visible());
}

void TppSkiffrow::DetachFromForm() {
    if (OwnerForm()->toolBarArea(this) == Qt::NoToolBarArea) return;
    OwnerForm()->removeToolBar(this);
}

void TppSkiffrow::EnterFloatParent(TFloatParent* parent) {
    // A bar coming from a side dock is still vertical, while floating bars are laid out
    // horizontally.
    setOrientation(Qt::Horizontal);
    parent->SetCaptionText(windowTitle());
    parent->Embed(this);
}

void TppSkiffrow::LeaveFloatParent() {
    if (FloatParent()) FloatParent()->Release(this);
    // Goes back to the form only after the float window has released it.
    setParent(OwnerForm());
}

bool TppSkiffrow::event(QEvent* e) {
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() != Qt::LeftButton) return QToolBar::event(e);
        if (e->type() == QEvent::MouseButtonDblClick) DoubleClicked();
        else StartDrag(me->globalPosition().toPoint(), me->modifiers() & Qt::ControlModifier);
        return true;
    }
    // Swallowed so that QToolBar does not start its own handling of a drag.
    if (e->type() == QEvent::MouseMove || e->type() == QEvent::MouseButtonRelease) return true;
    return QToolBar::event(e);
}

void TppSkiffrow::paintEvent(QPaintEvent* event) {
    TppDockSkiffrow* dock = DockedTo();
    if (!dock || !dock->HasBackground()) {
        QToolBar::paintEvent(event);
        return;
    }
    if (!dock->BackgroundOnToolbars()) {
        {
            // This painter must end before QToolBar::paintEvent opens its own on the same widget,
            // hence the inner block.
            QPainter p(this);
            p.fillRect(rect(), palette().color(QPalette::Window));
        }
        QToolBar::paintEvent(event);
        return;
    }
    QPainter p(this);
    dock->PaintBackground(p, rect(), dock->TileOriginFor(this));
    // The grip over the background; the style's toolbar panel would hide it.
    QStyleOptionToolBar opt;
    initStyleOption(&opt);
    // The option's rectangle is first the whole bar, then just the grip; a bar that cannot be
    // moved has no valid grip and draws none.
    opt.rect = style()->subElementRect(QStyle::SE_ToolBarHandle, &opt, this);
    if (opt.rect.isValid()) style()->drawPrimitive(QStyle::PE_IndicatorToolBarHandle, &opt, &p, this);
}

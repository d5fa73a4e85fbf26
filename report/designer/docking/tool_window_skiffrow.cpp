/*
 * Implements a dockable window whose client size survives the change between docking and floating.
 * The remembered size is the centre: setters, frame sizing and the ini reader write it clamped to
 * the minimum, and attaching to a form or laying out applies it. In a dock the splitter feeds back
 * into it through resizeEvent, and the internal-move bracket keeps sizes caused by this code out
 * of that path. Qt's own title bar is replaced by either the grip or a one-pixel blank.
 */
#include "report/designer/docking/tool_window_skiffrow.h"

#include "report/designer/docking/dock_skiffrow.h"
#include "report/designer/docking/float_parent.h"

#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <qdrawutil.h>

#include <algorithm>

namespace {

/// The grip of a docked tool window: two raised bars along its top; presses drag the
/// window, a double-click floats it.
class ToolWindowGrip : public QWidget {
public:
    ToolWindowGrip(TppToolWindowSkiffrow* bar) : QWidget(bar), m_bar(bar) {
        setObjectName(QStringLiteral("Grip"));
        setFixedHeight(9);
    }
    /// The dock widget places its title widget by the size hint: the grip's whole height, so
    /// that the client starts below it.
    QSize sizeHint() const override { return QSize(20, 9); }
    QSize minimumSizeHint() const override { return QSize(20, 9); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The bars cover rows 2 to 4 and 5 to 7 of the nine, with two pixels free at the left and
        // right.
        for (int y : {2, 5}) qDrawShadePanel(&p, QRect(2, y, width() - 4, 3), palette(), false, 1);
    }
    // The base handler is not called, so the press stays accepted here and does not travel on to
    // the dock widget.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton)
            m_bar->StartDrag(e->globalPosition().toPoint(), e->modifiers() & Qt::ControlModifier);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) m_bar->DoubleClicked();
    }

private:
    TppToolWindowSkiffrow* m_bar;
};

}  // namespace

TppToolWindowSkiffrow::TppToolWindowSkiffrow(QMainWindow* owner, const QString& name)
    : QDockWidget(owner), TppCustomToolWindowSkiffrow(this, owner) {
    setObjectName(name);
    setWindowTitle(name);
    // Qt's own moving, floating and closing are switched off; dragging goes through the grip and
    // the docking code instead.
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("Client"));
    setWidget(m_client);
    m_grip = new ToolWindowGrip(this);
    // A title widget is needed even when no grip is shown, because without one QDockWidget draws
    // its standard title bar.
    m_noTitle = new QWidget(this);
    m_noTitle->setFixedHeight(1);
    setTitleBarWidget(m_noTitle);
    // Called last, when the client and both title widgets exist.
    FinishCreation();
}

TppToolWindowSkiffrow::~TppToolWindowSkiffrow() = default;

void TppToolWindowSkiffrow::SetCaption(const QString& caption) {
    setWindowTitle(caption);
    if (FloatParent()) FloatParent()->SetCaptionText(caption);
}

// A negative value becomes 0. The remembered size is not raised here; LayoutControls applies the
// new minimum when the window is laid out again.
void TppToolWindowSkiffrow::SetMinClientWidth(int value) {
    m_minClientWidth = std::max(0, value);
    Rearrange();
}

void TppToolWindowSkiffrow::SetMinClientHeight(int value) {
    m_minClientHeight = std::max(0, value);
    Rearrange();
}

void TppToolWindowSkiffrow::SetResizable(bool value) {
    m_resizable = value;
    Rearrange();
}

void TppToolWindowSkiffrow::SetClientSize(const QSize& size) {
    // Each dimension is raised separately: with the default minimum of 32 by 32, a request for 10
    // by 210 becomes 32 by 210.
    m_clientSize = size.expandedTo(QSize(m_minClientWidth, m_minClientHeight));
    if (DockedTo()) {
        // Orientation 2 is a vertical dock, whose size across is the width; otherwise it is the
        // height. The other dimension is left to the form.
        const int o = DockedTo()->Orientation();
        OwnerForm()->resizeDocks({this}, {o == 2 ? m_clientSize.width() : m_clientSize.height()},
                                 o == 2 ? Qt::Horizontal : Qt::Vertical);
    }
    Rearrange();
}

int TppToolWindowSkiffrow::GetBarSize(int orientation) {
    return orientation == 2 ? m_clientSize.width() : m_clientSize.height();
}

// The arguments make no difference, since the client does not flow like toolbar buttons. The
// minimum is applied again because it may have grown since the size was stored.
QSize TppToolWindowSkiffrow::LayoutControls(bool, TppDockSkiffrow*, TppDockSkiffrow*) {
    return m_clientSize.expandedTo(QSize(m_minClientWidth, m_minClientHeight));
}

void TppToolWindowSkiffrow::ApplyClientSize(const QSize& clientSize) {
    BeginInternalMove();
    if (DockedTo()) {
        // Floating fixes the client's size, so docking must lift both limits again or the splitter
        // could not stretch it.
        m_client->setMinimumSize(m_minClientWidth, m_minClientHeight);
        m_client->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        m_client->setFixedSize(clientSize);
        adjustSize();
    }
    EndInternalMove();
}

void TppToolWindowSkiffrow::SizeChanging(int newClientWidth, int newClientHeight) {
    // The incoming size includes what surrounds the client, so that difference is taken off. With
    // a window of 150 by 220 around a client of 150 by 210, a new size of 200 by 260 stores 200 by
    // 250.
    const QSize chrome = size() - m_client->size();
    m_clientSize = QSize(newClientWidth - chrome.width(), newClientHeight - chrome.height())
                       .expandedTo(QSize(m_minClientWidth, m_minClientHeight));
    Rearrange();
}

void TppToolWindowSkiffrow::resizeEvent(QResizeEvent* event) {
    QDockWidget::resizeEvent(event);
    // A docked window sized by its splitter keeps the new size when it floats.
    // Only the size across the dock is the user's; along the dock the form decides.
    if (!DockedTo() || IsInternalMove() || m_client->width() <= 0 || m_client->height() <= 0) return;
    // In a vertical dock, widening the client from 150 to 240 stores 240 and leaves the remembered
    // height untouched.
    if (DockedTo()->Orientation() == 2) m_clientSize.setWidth(std::max(m_minClientWidth, m_client->width()));
    else m_clientSize.setHeight(std::max(m_minClientHeight, m_client->height()));
}

// Only the remembered size changes here; the caller must dock, float or rearrange the window
// afterwards. A stored width of 5 is raised to the minimum, and a window that is not resizable
// keeps its size.
void TppToolWindowSkiffrow::ReadPositionData(const skiffrow::PositionReader& reader, const QString& section) {
    if (!m_resizable) return;
    m_clientSize = QSize(reader.ReadInteger(section, QStringLiteral("ClientWidth"), m_clientSize.width()),
                         reader.ReadInteger(section, QStringLiteral("ClientHeight"), m_clientSize.height()))
                       .expandedTo(QSize(m_minClientWidth, m_minClientHeight));
}

void TppToolWindowSkiffrow::WritePositionData(const skiffrow::PositionWriter& writer, const QString& section) {
    writer.WriteInteger(section, QStringLiteral("ClientWidth"), m_clientSize.width());
    writer.WriteInteger(section, QStringLiteral("ClientHeight"), m_clientSize.height());
}

// Places the window in the dock's area. A new row is made by splitting away from the first tool
// window of the row before, at right angles to the dock; otherwise, or when that row has no tool
// window, it is added along the dock.
void TppToolWindowSkiffrow::AttachToForm(TppDockSkiffrow* dock, bool newRow) {
    const Qt::Orientation along = dock->Orientation() == 2 ? Qt::Vertical : Qt::Horizontal;
    const Qt::Orientation across = along == Qt::Vertical ? Qt::Horizontal : Qt::Vertical;
    setTitleBarWidget(dock->AllowDrag() ? m_grip : m_noTitle);
    m_grip->setVisible(dock->AllowDrag());
    QDockWidget* previousRowFirst = nullptr;
    if (newRow)
        for (TppCustomToolWindowSkiffrow* bar : dock->DockList())
            if (bar->DockRow() == DockRow() - 1)
                if (auto* w = dynamic_cast<TppToolWindowSkiffrow*>(bar)) {
                    previousRowFirst = w;
                    break;
                }
    // Placing the window resizes it several times; inside the bracket resizeEvent does not take
    // those sizes for the user's choice.
    BeginInternalMove();
    if (previousRowFirst) OwnerForm()->splitDockWidget(previousRowFirst, this, across);
    else OwnerForm()->addDockWidget(dock->DockWidgetArea(), this, along);
    setVisible(Visible());
    // Must follow the placing, since resizeDocks works on dock widgets the form already holds.
    OwnerForm()->resizeDocks({this}, {dock->Orientation() == 2 ? m_clientSize.width() : m_clientSize.height()}, across);
    EndInternalMove();
}

void TppToolWindowSkiffrow::DetachFromForm() {
    // A window that is in no dock area, such as a floating one, has nothing to remove.
    if (OwnerForm()->dockWidgetArea(this) == Qt::NoDockWidgetArea) return;
    OwnerForm()->removeDockWidget(this);
}

void TppToolWindowSkiffrow::EnterFloatParent(TFloatParent* parent) {
    setTitleBarWidget(m_noTitle);
    m_grip->hide();
    parent->SetCaptionText(windowTitle());
    // Outside a form the dock widget's own layout asks for a negative minimum height.
    setMinimumSize(1, 1);
    parent->Embed(this);
}

void TppToolWindowSkiffrow::LeaveFloatParent() {
    if (FloatParent()) FloatParent()->Release(this);
    // Undoes the minimum set on entering the float parent, so that the dock layout decides again.
    setMinimumSize(0, 0);
    // Reparenting hides a widget in Qt; AttachToForm shows it again according to Visible.
    setParent(OwnerForm());
}

void TppToolWindowSkiffrow::paintEvent(QPaintEvent* event) {
    // The painter ends with this block, before the base class paints the same widget.
    if (TppDockSkiffrow* dock = DockedTo(); dock && dock->HasBackground()) {
        QPainter p(this);
        if (dock->BackgroundOnToolbars()) dock->PaintBackground(p, rect(), dock->TileOriginFor(this));
        else p.fillRect(rect(), palette().color(QPalette::Window));
    }
    QDockWidget::paintEvent(event);
}

#include "core/gui/explorer.h"
#include "core/gui/internal/explorer_shared.h"

#include "core/command_registry.h"
#include "core/confirmation.h"
#include "core/globals.h"
#include "core/gui/action_icons.h"
#include "core/gui/main_form.h"
#include "core/gui/toolbar_state.h"
#include "core/gui/tree_note_form.h"
#include "core/main_data_mod.h"
#include "core/startup.h"
#include "core/product_tables.h"
#include "core/system_helpers.h"
#include "core/view_control.h"
#include "core/view_layer.h"
#include "core/view_tables.h"

#include "fulltext/table/ts_table.h"
#include "fulltext/table/ts_update.h"

#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/field.h"
#include "platform/db/guards.h"
#include "platform/db/read_snapshot.h"
#include "platform/db/table.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/help.h"
#include "platform/ui/run_guarded.h"
#include "platform/ui/window_message.h"
#include "core/log.h"
#include "platform/base/run_quietly.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QCloseEvent>
#include <QMenu>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <QDateTime>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

using namespace core::explorer;

TExplorerTree::TExplorerTree(TExplorer* explorer, QWidget* parent) : InPlaceEditView(parent), m_explorer(explorer) {
    // The scroll zones while dragging are the tree's own (one row high, 100 ms), not the view's.
    setAutoScroll(false);
    m_scrollTimer = new QTimer(this);
    m_scrollTimer->setObjectName(QStringLiteral("ScrollTimer"));
    m_scrollTimer->setInterval(100);
    connect(m_scrollTimer, &QTimer::timeout, this, [this] {
        if (m_scrollDirection == 0)
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        else if (m_scrollDirection == 1)
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        // Another branch is under the resting mouse now.
        ui::RunGuarded(m_explorer, [&] { dragOver(m_lastPos, m_lastModifiers); });
    });
}

TExplorerTree::~TExplorerTree() { endDrag(); }

int TExplorerTree::rowHeight() const {
    QTreeWidgetItem* item = currentItem() ? currentItem() : topLevelItem(0);
    const int h = item ? visualItemRect(item).height() : 0;
    return h > 0 ? h : 18;
}

void TExplorerTree::stopScrolling() {
    m_scrollTimer->stop();
    m_scrollDirection = 2;
}

QTreeWidgetItem* TExplorerTree::DropTarget() const { return m_targetID > 0 ? m_explorer->loadedNode(m_targetID) : nullptr; }

void TExplorerTree::mousePressEvent(QMouseEvent* event) {
    endDrag();
    m_pressed = false;
    m_refused = false;
    // The press selects the branch (or is refused while a View holds unsaved changes). Ctrl
    // only says that a drag copies: the view is not given it, as it would take the selection
    // off the branch.
    if (event->modifiers() & Qt::ControlModifier) {
        QMouseEvent plain(event->type(), event->position(), event->scenePosition(), event->globalPosition(),
                          event->button(), event->buttons(), event->modifiers() & ~Qt::ControlModifier,
                          event->pointingDevice());
        QTreeWidget::mousePressEvent(&plain);
    } else {
        QTreeWidget::mousePressEvent(event);
    }
    const QPoint pos = event->position().toPoint();
    QTreeWidgetItem* item = itemAt(pos);
    // Not on the expand button: the branch's row from its icon on.
    if (event->button() == Qt::LeftButton && item && pos.x() >= visualItemRect(item).left()) {
        m_pressed = true;
        m_pressPos = pos;
    }
}

void TExplorerTree::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressed || !(event->buttons() & Qt::LeftButton)) {
        QTreeWidget::mouseMoveEvent(event);
        return;
    }
    // While the button is held on a branch the view neither selects nor rubber-bands.
    const QPoint pos = event->position().toPoint();
    if (m_refused) return;
    if (!m_dragging) {
        if ((pos - m_pressPos).manhattanLength() < QApplication::startDragDistance()) return;
        beginDrag(event->modifiers());
        if (!m_dragging) return;
    }
    ui::RunGuarded(m_explorer, [&] { dragOver(pos, event->modifiers()); });
}

void TExplorerTree::mouseReleaseEvent(QMouseEvent* event) {
    const bool wasPressed = m_pressed;
    m_pressed = false;
    if (!m_dragging) {
        if (wasPressed && m_refused) return;
        QTreeWidget::mouseReleaseEvent(event);
        return;
    }
    // The drop lands on the branch under the mouse as the tree stands at the release (it may
    // have scrolled under a mouse that did not move).
    ui::RunGuarded(m_explorer, [&] { dragOver(event->position().toPoint(), event->modifiers()); });
    if (!m_dragging) return;
    QTreeWidgetItem* source = currentItem();
    QTreeWidgetItem* target = DropTarget();
    const bool move = !(event->modifiers() & Qt::ControlModifier);
    endDrag();
    if (event->button() != Qt::LeftButton || !target) return;
    ui::RunGuarded(m_explorer, [&] { m_explorer->DropBranch(source, target, move); });
}

void TExplorerTree::keyPressEvent(QKeyEvent* event) {
    if (m_dragging && event->key() == Qt::Key_Escape) {
        endDrag();
        m_refused = true;  // the rest of the gesture does nothing
        event->accept();
        return;
    }
    if (m_dragging && event->key() == Qt::Key_Control) {
        dragOver(m_lastPos, event->modifiers() | Qt::ControlModifier);
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void TExplorerTree::keyReleaseEvent(QKeyEvent* event) {
    if (m_dragging && event->key() == Qt::Key_Control) {
        dragOver(m_lastPos, event->modifiers() & ~Qt::ControlModifier);
        event->accept();
        return;
    }
    QTreeWidget::keyReleaseEvent(event);
}

void TExplorerTree::beginDrag(Qt::KeyboardModifiers modifiers) {
    QTreeWidgetItem* item = currentItem();
    if (!item) return;
    m_dragging = true;
    // A branch with branches below it (or not read yet but shown with its expand button)
    // drags the pictures of several sheets.
    m_multi = item->childCount() > 0 || item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
    Globals().DragStarted = true;
    Globals().DragMove = !(modifiers & Qt::ControlModifier);
    QApplication::setOverrideCursor(QCursor(Qt::ForbiddenCursor));
}

void TExplorerTree::dragOver(const QPoint& pos, Qt::KeyboardModifiers modifiers) {
    if (!m_dragging) return;
    m_lastPos = pos;
    m_lastModifiers = modifiers;
    if (m_explorer->unsavedChanges()) {
        // The window holding the changes asks to save or cancel them; the drag is given up.
        endDrag();
        m_refused = true;
        return;
    }
    const bool copy = modifiers & Qt::ControlModifier;
    Globals().DragMove = !copy;
    QTreeWidgetItem* target = itemAt(pos);
    if (!viewport()->rect().contains(pos)) target = nullptr;
    const bool accepted = TExplorer::CanDropBranch(currentItem(), target);
    const int targetID = accepted ? nodeID(target) : 0;
    if (targetID != m_targetID) {
        m_targetID = targetID;
        viewport()->update();
    }
    if (!accepted)
        QApplication::changeOverrideCursor(QCursor(Qt::ForbiddenCursor));
    else if (copy)
        QApplication::changeOverrideCursor(ui::CursorFor(m_multi ? core::kDragCopyMulti : core::kDragCopyOne));
    else
        QApplication::changeOverrideCursor(QCursor(core::DragCursorPicture(false, m_multi), 0, 0));
    // The scroll zones: one row at the top and at the bottom of the tree.
    const int row = rowHeight();
    m_scrollDirection = pos.y() < row ? 0 : pos.y() > viewport()->height() - row ? 1 : 2;
    if (m_scrollDirection == 2)
        m_scrollTimer->stop();
    else if (!m_scrollTimer->isActive())
        m_scrollTimer->start();
}

void TExplorerTree::endDrag() {
    stopScrolling();
    if (!m_dragging) return;
    m_dragging = false;
    Globals().DragStarted = false;
    if (m_targetID > 0) {
        m_targetID = 0;
        viewport()->update();
    }
    QApplication::restoreOverrideCursor();
}

void TExplorerTree::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QTreeWidget::drawRow(painter, option, index);
    // The branch the drag would drop on: framed in the selection colour.
    if (m_targetID > 0 && index.column() == 0 && index.data(TExplorer::kNodeIDRole).toInt() == m_targetID) {
        painter->save();
        painter->setPen(QPen(option.palette.color(QPalette::Highlight), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
        painter->restore();
    }
}

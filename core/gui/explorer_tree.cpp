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
#include <QCloseEvent>
#include <QMenu>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <QDateTime>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QMimeData>
#include <QDrag>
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

TExplorerTree::TExplorerTree(TExplorer* explorer, QWidget* parent) : QTreeWidget(parent), m_explorer(explorer) {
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
    });
}

int TExplorerTree::rowHeight() const {
    QTreeWidgetItem* item = currentItem() ? currentItem() : topLevelItem(0);
    const int h = item ? visualItemRect(item).height() : 0;
    return h > 0 ? h : 18;
}

void TExplorerTree::stopScrolling() {
    m_scrollTimer->stop();
    m_scrollDirection = 2;
}

void TExplorerTree::startDrag(Qt::DropActions supportedActions) {
    QTreeWidgetItem* item = currentItem();
    if (!item) return;
    QMimeData* data = mimeData({item});
    if (!data) return;
    // A branch with branches below it (or not read yet but shown with its expand button)
    // drags the pictures of several sheets.
    const bool multi = item->childCount() > 0 || item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setDragCursor(core::DragCursorPicture(false, multi), Qt::MoveAction);
    drag->setDragCursor(ui::CursorFor(multi ? core::kDragCopyMulti : core::kDragCopyOne).pixmap(), Qt::CopyAction);
    // The drop does the work (DropBranch): the view never removes the dragged item itself.
    drag->exec(supportedActions, defaultDropAction());
    stopScrolling();
}

void TExplorerTree::dragMoveEvent(QDragMoveEvent* event) {
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    if (TExplorer::CanDropBranch(currentItem(), target)) {
        event->setDropAction((event->modifiers() & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
    // The scroll zones: one row at the top and at the bottom of the tree.
    const int y = int(event->position().y());
    const int row = rowHeight();
    m_scrollDirection = y < row ? 0 : y > viewport()->height() - row ? 1 : 2;
    if (m_scrollDirection == 2)
        m_scrollTimer->stop();
    else if (!m_scrollTimer->isActive())
        m_scrollTimer->start();
}

void TExplorerTree::dragLeaveEvent(QDragLeaveEvent* event) {
    stopScrolling();
    QTreeWidget::dragLeaveEvent(event);
}

void TExplorerTree::dropEvent(QDropEvent* event) {
    stopScrolling();
    QTreeWidgetItem* source = currentItem();
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    const bool move = !(event->modifiers() & Qt::ControlModifier);
    event->setDropAction(Qt::IgnoreAction);
    event->accept();  // the view itself never moves the items
    ui::RunGuarded(m_explorer, [&] { m_explorer->DropBranch(source, target, move); });
}

/*
 * Turns context-menu events of an item view into a pop-up of a given menu. One filter object,
 * owned by the list, sits on both the list and its viewport, picks the screen position, runs the
 * caller's callback and consumes the event.
 */
#include "report/data/gui/internal/context_popup.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>

namespace report::data {

namespace {

/// Watches the list (keyboard requests) and its viewport (mouse requests); a child of the
/// list, so it goes with it.
class ContextPopup : public QObject {
public:
    ContextPopup(QAbstractItemView* aList, QMenu* aMenu, std::function<void()> aBefore)
        : QObject(aList), m_list(aList), m_menu(aMenu), m_before(std::move(aBefore)) {
        aList->setContextMenuPolicy(Qt::DefaultContextMenu);
        aList->installEventFilter(this);
        aList->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
        if (aEvent->type() != QEvent::ContextMenu || !m_menu) return QObject::eventFilter(aWatched, aEvent);
        const auto* request = static_cast<QContextMenuEvent*>(aEvent);
        QPoint at = request->globalPos();
        if (request->reason() != QContextMenuEvent::Mouse) {
            const QModelIndex current = m_list->currentIndex();
            const QRect row = current.isValid() ? m_list->visualRect(current) : QRect();
            // visualRect answers in viewport coordinates, so the viewport does the mapping to the
            // screen.
            at = m_list->viewport()->mapToGlobal(row.isValid() ? row.bottomLeft() : QPoint(0, 0));
        }
        // Must come before popup(), which returns at once: the callback can still adjust the menu
        // to the selection.
        if (m_before) m_before();
        m_menu->popup(at);
        return true;
    }

private:
    QAbstractItemView* m_list;
    // Not owned. Once the menu is destroyed this reads null and events take their normal course.
    QPointer<QMenu> m_menu;
    std::function<void()> m_before;
};

}  // namespace

void PopupOnContextMenu(QAbstractItemView* aList, QMenu* aMenu, std::function<void()> aBefore) {
    if (aList && aMenu) new ContextPopup(aList, aMenu, std::move(aBefore));
}

}  // namespace report::data

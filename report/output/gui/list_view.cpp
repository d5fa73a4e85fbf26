/*
 * Presents a flat, report-style list on top of QTreeWidget and lets the owner decide row by row
 * what looks disabled. While a row is painted, the delegate asks ItemEnabled, which passes the
 * question to OnGetItemEnabled only when own drawing is on. Header and scroll bar signals are
 * passed on as the view's own, so an owner can keep controls laid over the rows in place with
 * ItemRect.
 */
#include "report/output/gui/list_view.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {

/// Writes the text of a disabled row in the button-face colour.
class EnabledDelegate : public QStyledItemDelegate {
public:
    explicit EnabledDelegate(TppListView* aView) : QStyledItemDelegate(aView), m_view(aView) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        // The base fills the palette first; colours set before it would be overwritten.
        QStyledItemDelegate::initStyleOption(option, index);
        if (!m_view->OwnerDrawItems()) return;
        // A row number identifies the item only because the list has no child rows.
        QTreeWidgetItem* item = m_view->topLevelItem(index.row());
        if (item && !m_view->ItemEnabled(item)) {
            const QColor face = option->palette.color(QPalette::Button).darker(130);
            option->palette.setColor(QPalette::Text, face);
            // A selected disabled row is greyed too.
            option->palette.setColor(QPalette::HighlightedText, face);
        }
    }

private:
    TppListView* m_view;
};

}  // namespace

TppListView::TppListView(QWidget* aParent) : InPlaceEditView(aParent) {
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setItemsExpandable(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    setItemDelegate(new EnabledDelegate(this));
    connect(header(), &QHeaderView::sectionResized, this, [this](int aColumn, int, int) { Q_EMIT ColumnResized(aColumn); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { Q_EMIT Scrolled(); });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { Q_EMIT Scrolled(); });
}

void TppListView::SetOwnerDrawItems(bool aValue) {
    m_ownerDrawItems = aValue;
    // The flag is read only during painting, so the visible rows must be repainted.
    viewport()->update();
}

bool TppListView::ItemEnabled(QTreeWidgetItem* aItem) {
    bool enabled = true;
    if (m_ownerDrawItems && OnGetItemEnabled) OnGetItemEnabled(this, aItem, enabled);
    return enabled;
}

QRect TppListView::ItemRect(QTreeWidgetItem* aItem) const {
    if (!aItem) return {};
    QRect r = visualItemRect(aItem);
    if (!r.isValid()) return {};
    // visualItemRect counts from the viewport, which lies below the header: with the viewport at y
    // 25, the top row's 0 becomes 25.
    return r.translated(viewport()->pos());
}

QList<QTreeWidgetItem*> TppListView::Items() const {
    QList<QTreeWidgetItem*> out;
    for (int i = 0; i < topLevelItemCount(); ++i) out << topLevelItem(i);
    return out;
}

bool TppListView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (!index.isValid() || !(model()->flags(index) & Qt::ItemIsEditable)) return false;
    return QTreeWidget::edit(index, trigger, event);
}

/*
 * Shows a cursor's rows in a table view and keeps the view's current row and the cursor's row in
 * step. A move of the cursor arrives from the model in modelRowChanged, which selects that row; a
 * move by the user arrives in viewRowChanged, which asks the model to move the cursor. The
 * m_syncing flag breaks the loop between the two. Cells are painted by the delegate, whose picture
 * size limit also sets row heights and picture column widths.
 */
#include "platform/db/gui/db_grid.h"

#include "platform/db/gui/picture.h"
#include "platform/paint/picture.h"
#include "platform/ui/run_guarded.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>

#include <algorithm>

namespace db::gui {

DataGridDelegate::DataGridDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void DataGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    // The view uses one painter for many cells, so the clip, pen and font set here must be undone.
    painter->save();
    const QVariant picture = index.data(TableModel::PictureRole);
    if (picture.isValid()) {
        painter->fillRect(option.rect, Qt::white);
        const QImage image = paint::TransparentPicture(picture.value<QImage>());
        if (!image.isNull()) {
            // Cut, not scaled: with the 32 by 32 limit a 48 by 20 picture shows its left 32
            // columns at full height.
            const QSize shown = image.size().boundedTo(m_maxPicture);
            QRect target(QPoint(0, 0), shown);
            target.moveCenter(option.rect.center());
            painter->setClipRect(option.rect);
            painter->drawImage(target, image, QRect(QPoint(0, 0), shown));
        }
    } else {
        const QPalette::ColorGroup group = option.state.testFlag(QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        painter->fillRect(option.rect, option.palette.brush(group, selected ? QPalette::Highlight : QPalette::Base));
        painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(option.font);
        const QRect text = option.rect.adjusted(2, 4, -2, 0);
        painter->setClipRect(option.rect);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, index.data(Qt::DisplayRole).toString());
    }
    painter->restore();
}

DBGrid::DBGrid(QWidget* parent)
    : QTableView(parent), m_model(new TableModel(this)), m_delegate(new DataGridDelegate(this)) {
    // setModel creates a new selection model, so the connection to selectionModel() must come
    // after it.
    setModel(m_model);
    setItemDelegate(m_delegate);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    horizontalHeader()->setHighlightSections(false);
    connect(m_model, &TableModel::CurrentRowChanged, this, &DBGrid::modelRowChanged);
    connect(m_model, &QAbstractItemModel::modelReset, this, &DBGrid::modelReset);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) { viewRowChanged(current); });
}

void DBGrid::SetDataSource(DataSource* source) { m_model->SetDataSource(source); }

void DBGrid::SetColumns(const QStringList& fieldNames) { m_model->SetColumns(fieldNames); }

void DBGrid::FitColumnsToContents(int aMaxWidthPx) {
    QHeaderView* header = horizontalHeader();
    const QFontMetrics metrics(font());
    // The delegate draws a text 2 pixels in from either side; a little more keeps it clear of
    // the grid line.
    constexpr int kTextMarginPx = 8;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        int widthPx = header->sectionSizeHint(c);
        // Stops reading cells once the limit is reached. With a limit of 200, a title of 60 and a
        // widest text of 150 give 158; a text of 300 gives 200.
        for (int r = 0; r < m_model->rowCount() && widthPx < aMaxWidthPx; ++r) {
            const QModelIndex index = m_model->index(r, c);
            if (m_model->IsPictureColumn(c)) {
                const QImage picture = index.data(TableModel::PictureRole).value<QImage>();
                widthPx = std::max(widthPx, picture.size().boundedTo(m_delegate->MaxPictureSize()).width() + 4);
            } else {
                // One line, as the delegate draws it; no character is narrower than a pixel,
                // so what lies beyond the widest column allowed is not measured.
                QString text = index.data(Qt::DisplayRole).toString().left(aMaxWidthPx);
                text.replace(QLatin1Char('\n'), QLatin1Char(' '));
                text.replace(QLatin1Char('\r'), QLatin1Char(' '));
                widthPx = std::max(widthPx, metrics.horizontalAdvance(text) + kTextMarginPx);
            }
        }
        header->resizeSection(c, std::min(widthPx, aMaxWidthPx));
    }
}

void DBGrid::modelReset() {
    bool pictures = false;
    for (int c = 0; c < m_model->columnCount(); ++c) pictures = pictures || m_model->IsPictureColumn(c);
    // With the 32 pixel limit rows become at least 36 high; the height is only raised, so a taller
    // setting is kept.
    if (pictures) verticalHeader()->setDefaultSectionSize(std::max(verticalHeader()->defaultSectionSize(), m_delegate->MaxPictureSize().height() + 4));
    modelRowChanged(m_model->CurrentRow());
}

void DBGrid::modelRowChanged(int row) {
    m_syncing = true;
    if (row < 0) {
        selectionModel()->clearSelection();
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    } else {
        // Keeps the user's column; with no current cell column() is -1 and column 0 is taken.
        const QModelIndex index = m_model->index(row, std::max(0, currentIndex().column()));
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
    }
    m_syncing = false;
}

void DBGrid::viewRowChanged(const QModelIndex& current) {
    // An invalid index, as after a reset, must not move the cursor.
    if (m_syncing || !current.isValid()) return;
    // A failed move leaves the view on a row the cursor did not reach, so the selection returns to
    // the model's row.
    if (!ui::RunGuarded(this, [&] { m_model->SetCurrentRow(current.row()); })) modelRowChanged(m_model->CurrentRow());
}

}  // namespace db::gui

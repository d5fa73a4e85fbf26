#pragma once

#include <QAbstractItemDelegate>
#include <QAbstractItemView>

namespace ui {

/// An item view (QTreeWidget, QListWidget, QTableWidget, ...) whose in-place editors end on
/// Tab and Shift+Tab as on Enter: the text typed is stored, the item stays current and no
/// other item's editor opens. Every view of the programs that edits item texts in place
/// (names, titles, keys, values, grid cells) is one of these.
///
/// The item view's own rule for Tab opens the next (previous) item's editor with its whole
/// text selected, so the next key typed would replace a text the user never chose to edit.
/// The hint comes from the item delegate: Enter ends an edit with SubmitModelCache, Escape
/// with RevertModelCache, Tab and Shift+Tab with EditNextItem and EditPreviousItem. Only the
/// last two are changed here; whatever the view does for the others stays as it is.
template <typename View>
class InPlaceEditView : public View {
public:
    using View::View;

protected:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
        if (hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem)
            hint = QAbstractItemDelegate::SubmitModelCache;
        View::closeEditor(editor, hint);
    }
};

}  // namespace ui

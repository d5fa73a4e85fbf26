// Tab in an item's in-place editor, on each kind of item view: the plain view opens the next
// (previous) item's editor with its text selected, so the next letter typed replaces that
// item's text; ui::InPlaceEditView ends the edit, keeps the item current and opens nothing.

#include "platform/ui/gui/in_place_edit_view.h"

#include "testsupport/widget_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <type_traits>

namespace {

const QStringList kTexts{"alpha", "beta", "gamma"};

/// A view of one column holding kTexts, every item editable, "beta" current.
template <typename View>
std::unique_ptr<QAbstractItemView> makeView() {
    auto view = std::make_unique<View>();
    if constexpr (std::is_base_of_v<QTreeWidget, View>) {
        for (const QString& t : kTexts) {
            auto* item = new QTreeWidgetItem(view.get(), {t});
            item->setFlags(item->flags() | Qt::ItemIsEditable);
        }
    } else if constexpr (std::is_base_of_v<QListWidget, View>) {
        for (const QString& t : kTexts) {
            auto* item = new QListWidgetItem(t, view.get());
            item->setFlags(item->flags() | Qt::ItemIsEditable);
        }
    } else {
        view->setColumnCount(1);
        view->setRowCount(int(kTexts.size()));
        for (int r = 0; r < kTexts.size(); ++r) view->setItem(r, 0, new QTableWidgetItem(kTexts[r]));
    }
    view->setEditTriggers(QAbstractItemView::EditKeyPressed);
    view->setCurrentIndex(view->model()->index(1, 0));
    return view;
}

QStringList texts(QAbstractItemView* view) {
    QStringList out;
    for (int r = 0; r < view->model()->rowCount(); ++r) out << view->model()->index(r, 0).data().toString();
    return out;
}

TEST(InPlaceEditView, tab_ends_the_edit_on_the_item_where_the_plain_view_opens_the_next_items_editor) {
    struct Case {
        const char* what;
        std::function<std::unique_ptr<QAbstractItemView>()> make;
        Qt::Key key;
        QStringList after;
        bool editorOpenAfter;
    };
    const Case cases[] = {
        {"tree", makeView<ui::InPlaceEditView<QTreeWidget>>, Qt::Key_Tab, {"alpha", "bravo", "gamma"}, false},
        {"tree, Shift+Tab", makeView<ui::InPlaceEditView<QTreeWidget>>, Qt::Key_Backtab, {"alpha", "bravo", "gamma"}, false},
        {"list", makeView<ui::InPlaceEditView<QListWidget>>, Qt::Key_Tab, {"alpha", "bravo", "gamma"}, false},
        {"table", makeView<ui::InPlaceEditView<QTableWidget>>, Qt::Key_Backtab, {"alpha", "bravo", "gamma"}, false},
        // The views' own rule: the letter typed next replaces another item's text.
        {"plain tree", makeView<QTreeWidget>, Qt::Key_Tab, {"alpha", "bravo", "q"}, true},
        {"plain list, Shift+Tab", makeView<QListWidget>, Qt::Key_Backtab, {"q", "bravo", "gamma"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QAbstractItemView> view = c.make();
        view->show();
        view->activateWindow();
        QApplication::setActiveWindow(view.get());
        view->setFocus();
        const testsupport::InPlaceEditEnd end = testsupport::EditInPlaceThenTab(view.get(), "bravo", "q", c.key);
        ASSERT_TRUE(end.opened);
        EXPECT_EQ(!end.editorOpenAfter.isEmpty(), c.editorOpenAfter) << end.editorOpenAfter;
        EXPECT_EQ(texts(view.get()), c.after);
        if (!c.editorOpenAfter) {
            EXPECT_EQ(end.currentAfter, "bravo");
        }
    }
}

}  // namespace

/*
 * Asks for the name and type of a new branch and returns both. ShowNodeParmsDialog fills the type
 * list from the Views, runs the dialog and reads the controls after OK. The form cleans the title
 * on each change and refuses OK until a type and a name are given, and the reading afterwards
 * relies on that check.
 */
#include "core/gui/node_parms_form.h"
#include "core/gui/internal/explorer_shared.h"
#include "core/text_helpers.h"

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

TNodeParmsForm::TNodeParmsForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("NodeParmsForm"));
    setWindowTitle(QStringLiteral("Create New Branch"));
    auto* nameHeader = ui::Make<QLabel>(this, "NameHeader", QStringLiteral("Name of New Branch"));
    NodeName = ui::Make<QPlainTextEdit>(this, "NodeName");
    NodeName->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    NodeName->setFixedHeight(48);
    auto* typeHeader = ui::Make<QLabel>(this, "TypeHeader", QStringLiteral("Branch Type"));
    ItemType = ui::Make<QListWidget>(this, "ItemType");
    ItemType->setViewMode(QListView::IconMode);
    ItemType->setIconSize(QSize(32, 32));
    ItemType->setMovement(QListView::Static);
    ItemType->setToolTip(QStringLiteral("Click to select"));
    OKBtn = ui::Make<QPushButton>(this, "OKBtn", QStringLiteral("OK"));
    OKBtn->setToolTip(QStringLiteral("Create this branch"));
    OKBtn->setDefault(true);
    CancelBtn = ui::Make<QPushButton>(this, "CancelBtn", QStringLiteral("Cancel"));
    CancelBtn->setToolTip(QStringLiteral("Cancel this branch"));
    HelpBtn = ui::Make<QPushButton>(this, "HelpBtn", QStringLiteral("Help"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(nameHeader);
    layout->addWidget(NodeName);
    layout->addWidget(typeHeader);
    layout->addWidget(ItemType);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(HelpBtn);
    layout->addLayout(buttons);

    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Tab moves the focus on (to the branch types and the buttons); a title holds no control
    // characters (line breaks, tabs, also pasted ones) and at most 100 characters.
    NodeName->setTabChangesFocus(true);
    // Runs after each change, so pasted text is covered as well as typed text. Control characters
    // are dealt with before the cut, so the length is measured on the cleaned text: of 130
    // ordinary characters the first 100 stay.
    connect(NodeName, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = NodeName->toPlainText();
        const QString clean = core::WithoutControlCharacters(text).left(kNodeNameSize);
        if (clean != text) {
            // Without the blocker, setPlainText would emit textChanged and enter this handler
            // again. It also puts the cursor at the start, so the cursor is moved to the end for
            // typing to go on. Clean text is not rewritten, which leaves the cursor where the user
            // put it.
            const QSignalBlocker block(NodeName);
            NodeName->setPlainText(clean);
            NodeName->moveCursor(QTextCursor::End);
        }
    });
}

void TNodeParmsForm::OKBtnClick() {
    // Qt keeps the current item apart from the selected one, so a current row that is not selected
    // must not count as a choice. Returning without accept keeps the dialog open, with the focus
    // on the control still to be filled in.
    if (!ItemType->currentItem() || !ItemType->currentItem()->isSelected()) {
        ui::Message(QStringLiteral("You must select a branch type."), ui::MessageKind::Error, ui::Button::Ok, 10065);
        ItemType->setFocus();
        return;
    }
    if (NodeName->toPlainText().trimmed().isEmpty()) {
        ui::Message(QStringLiteral("You must enter a branch name."), ui::MessageKind::Error, ui::Button::Ok, 10066);
        NodeName->setFocus();
        return;
    }
    accept();
}

// viewIndex carries the type to preselect in and the chosen type out. After Cancel both viewIndex
// and name are left as they were.
bool ShowNodeParmsDialog(QWidget* parent, int& viewIndex, QString& name) {
    TNodeParmsForm dialog(parent);
    // One row is added per View, in index order and unsorted, so a row number equals a View index.
    // The preselection and the result below both depend on that.
    for (int v = 0; v < ViewControl().GetViewCount(); ++v) {
        const QImage icon = ViewControl().GetViewLargeIcon(v);
        auto* item = new QListWidgetItem(icon.isNull() ? QIcon() : QIcon(QPixmap::fromImage(icon)),
                                         ViewControl().GetViewName(v), dialog.ItemType);
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    }
    // An index out of range, such as -1, preselects nothing here, and the user has to pick a type
    // before OK is accepted.
    if (viewIndex >= 0 && viewIndex < dialog.ItemType->count()) dialog.ItemType->setCurrentRow(viewIndex);
    dialog.NodeName->setFocus();
    if (ui::ExecModal(dialog) != QDialog::Accepted) return false;
    viewIndex = dialog.ItemType->currentRow();
    // Blanks around the name are kept, as OKBtnClick trims just for its empty test.
    name = core::WithoutControlCharacters(dialog.NodeName->toPlainText());
    // The callback may be unset, so it is tested before the call. It runs after OK, with the
    // chosen index already stored.
    if (ViewLayer().ShowViewWindow) ViewLayer().ShowViewWindow(viewIndex);
    return true;
}

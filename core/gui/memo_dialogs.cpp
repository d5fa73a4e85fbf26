/*
 * Edits one memo column of the record a View is showing and writes the result back. The two public
 * edit functions differ in dialog, column name and texts, while editMemoColumn does the work for
 * both: it checks the View, positions its table, fills the memo, runs the dialog, cleans the lines
 * and writes them inside one DatabaseWrite. The registered commands lead to the same functions
 * with the current View.
 */
#include "core/gui/memo_dialogs.h"

#include "core/command_registry.h"
#include "core/main_data_mod.h"
#include "core/system_helpers.h"
#include "core/view_control.h"
#include "core/view_tables.h"

#include "fulltext/table/ts_table.h"
#include "fulltext/table/ts_update.h"

#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/help.h"
#include "core/log.h"
#include "platform/base/run_quietly.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

// OK and Cancel just end the dialog and leave the memo's text in place, so the caller can read
// Memo afterwards.
TMemoColumnDialog::TMemoColumnDialog(QWidget* parent, const QString& explanation, const char* memoName, int memoHelp,
                                     int okHelp, int cancelHelp, int helpHelp)
    : QDialog(parent) {
    Panel2 = ui::Make<QWidget>(this, "Panel2");
    Label1 = ui::Make<QLabel>(Panel2, "Label1", explanation);
    Label1->setWordWrap(true);
    Memo = ui::Make<QPlainTextEdit>(this, memoName);
    Memo->setProperty("HelpContext", memoHelp);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Panel1 = ui::Make<QWidget>(this, "Panel1");
    OKBtn = ui::Make<QPushButton>(Panel1, "OKBtn", QStringLiteral("&OK"));
    OKBtn->setProperty("HelpContext", okHelp);
    OKBtn->setDefault(true);
    CancelBtn = ui::Make<QPushButton>(Panel1, "CancelBtn", QStringLiteral("&Cancel"));
    CancelBtn->setProperty("HelpContext", cancelHelp);
    HelpBtn = ui::Make<QPushButton>(Panel1, "HelpBtn", QStringLiteral("&Help"));
    HelpBtn->setProperty("HelpContext", helpHelp);

    auto* top = new QVBoxLayout(Panel2);
    top->setContentsMargins(8, 8, 8, 4);
    top->addWidget(Label1);
    auto* buttons = new QHBoxLayout(Panel1);
    buttons->setContentsMargins(8, 4, 8, 8);
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(HelpBtn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel2);
    layout->addWidget(Memo, 1);
    layout->addWidget(Panel1);
    resize(316, 233);

    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QPushButton::clicked, this, [helpHelp] { ui::HelpService::ShowContext(helpHelp); });
    Memo->setFocus();
}

// SearchTermMemo is a second pointer to the base class's Memo, not a second control. The base is
// constructed first, so Memo is already set when it is copied; TCrossRef does the same.
TSearchTerm::TSearchTerm(QWidget* parent)
    : TMemoColumnDialog(parent,
                        QStringLiteral("Enter words or phrases relating to this item that you want to be able to "
                                       "search for."),
                        "SearchTermMemo", 42003, 42001, 42002, 42000),
      SearchTermMemo(Memo) {
    setObjectName(QStringLiteral("SearchTerm"));
}

TCrossRef::TCrossRef(QWidget* parent)
    : TMemoColumnDialog(parent, QStringLiteral("Enter cross reference information for this item."), "CrossRefMemo",
                        42007, 42005, 42006, 42004),
      CrossRefMemo(Memo) {
    setObjectName(QStringLiteral("CrossRef"));
}

namespace {

void editMemoColumn(core::ViewTables& tables, TMainDataMod& data, int view, TMemoColumnDialog& dialog, const QString& column,
                    const QString& captionSuffix, const QString& failure) {
    TViewControl& views = ViewControl();
    if (!views.CheckViewIndex(view)) return;
    const TViewDef& v = views.ViewDefs[size_t(view)];
    TtsTable* table = v.DataTable;
    if (!table || !table->Active() || v.CurrentNodeID == -1) return;
    // No result of the positioning is checked here, so the two tests below decide. Eof and Bof
    // together mean an empty table without a row to read, and a NodeID other than CurrentNodeID
    // means the table stands elsewhere.
    tables.PositionViewTable(view);
    // Never another record's memo: the table must stand on the shown record.
    if (table->Eof() && table->Bof()) return;
    if (table->FieldByName(QStringLiteral("NodeID"))->AsInteger() != v.CurrentNodeID) return;
    dialog.Memo->setPlainText(table->FieldByName(column)->AsString());
    dialog.setWindowTitle(v.ViewName + captionSuffix);
    if (ui::ExecModal(dialog) != QDialog::Accepted) return;
    QStringList lines = dialog.Memo->toPlainText().split(u'\n');
    // Trimming serves the blank test alone, so the remaining lines keep their own spaces. The
    // three lines "red", "" and " blue" become "red" and " blue", joined with CR LF for the table;
    // a memo of blank lines is stored as an empty text.
    lines.removeIf([](const QString& line) { return line.trimmed().isEmpty(); });
    dialog.Memo->setPlainText(lines.join(u'\n'));
    try {
        // If a step before Commit throws, this object is destroyed uncommitted before the catch
        // block runs, so the error message is not shown while it is still alive.
        core::DatabaseWrite write(*data.DSDB);
        // The modal dialog runs its own event loop, in which the table may have been moved, so it
        // is positioned again before Edit.
        tables.PositionViewTable(view);
        table->Edit();
        table->FieldByName(column)->SetAsString(lines.join(QStringLiteral("\r\n")));
        table->Post();
        write.Commit();
    } catch (const std::exception& e) {
        core::ShowTableUpdateError(e, QStringLiteral("View (") + table->TableName() + u')', failure);
        // After a failed write the table may still be in edit state with the rejected text; Cancel
        // drops that and Refresh reads the row again. In browse state there is nothing to cancel.
        base::RunQuietly(lcCore(), "reading the row again after a failed write", [&] {
            if (table->State() != db::DataSetState::dsBrowse) table->Cancel();
            table->Refresh();
        });
    }
}

}  // namespace

namespace core {

void EditSearchTerms(ViewTables& tables, TMainDataMod& data, int view, QWidget* parent) {
    TSearchTerm dialog(parent);
    editMemoColumn(tables, data, view, dialog, QStringLiteral("SearchTerms"), QStringLiteral(" Search Terms"),
                   QStringLiteral("Unable to save search terms."));
}

void EditCrossReference(ViewTables& tables, TMainDataMod& data, int view, QWidget* parent) {
    TCrossRef dialog(parent);
    editMemoColumn(tables, data, view, dialog, QStringLiteral("CrossReference"), QStringLiteral(" Cross Reference"),
                   QStringLiteral("Unable to save cross reference."));
}

// The commands hold tables and data by reference, so both must live as long as the commands can
// run. The QPointer turns null when the window is deleted, and the dialog then opens without a
// parent. CurrentView is read when a command runs, not at registration.
void InstallMemoDialogs(ViewTables& tables, TMainDataMod& data, QWidget* parent) {
    QPointer<QWidget> owner(parent);
    RegisterCommand(QStringLiteral("A_SearchTerms"), [&tables, &data, owner] {
        EditSearchTerms(tables, data, ViewControl().CurrentView, owner);
    });
    RegisterCommand(QStringLiteral("A_CrossRef"), [&tables, &data, owner] {
        EditCrossReference(tables, data, ViewControl().CurrentView, owner);
    });
}

}  // namespace core

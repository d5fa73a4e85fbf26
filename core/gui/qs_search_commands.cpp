// The quick search window's commands on its results: go to a branch, copy to the clipboard,
// export to a file.

#include "core/gui/qs_search.h"

#include "core/file_helpers.h"
#include "core/gui/explorer.h"
#include "core/main_data_mod.h"
#include "core/search_data.h"
#include "core/text_helpers.h"
#include "core/view_control.h"

#include "fulltext/table/ts_table.h"
#include "fulltext/table/ts_update.h"

#include "platform/db/field.h"
#include "platform/ui/dialog_service.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTreeWidget>

// ---- commands on the results ----

QList<int> TQSSearch::selectedNodeIDs() const {
    // The rows are walked from top to bottom, so the ids come in the order shown, not in the order
    // in which they were selected. Each row keeps its branch id under Qt::UserRole in column 0,
    // which GoToDetails, ClipboardText and ExportResults read as well.
    QList<int> ids;
    for (int i = 0; i < ResultsList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = ResultsList->topLevelItem(i);
        if (item->isSelected()) ids << item->data(0, Qt::UserRole).toInt();
    }
    return ids;
}

// Takes one branch id from the view that is showing, then selects that branch in the Explorer
// tree. In the Web View the selected panel counts from the top of the page: with m_webTop at 20
// and panel 3, the result is index 22. In the List View the current row wins over the selection.
void TQSSearch::GoToDetails() {
    int nodeID = 0;
    if (webViewShown()) {
        if (m_selectedPanel > 0 && m_webTop + m_selectedPanel - 1 < int(ResultsArray().size()))
            nodeID = ResultsArray()[size_t(m_webTop + m_selectedPanel - 1)].NodeID;
    } else if (QTreeWidgetItem* item = ResultsList->currentItem()) {
        nodeID = item->data(0, Qt::UserRole).toInt();
    } else if (!ResultsList->selectedItems().isEmpty()) {
        nodeID = ResultsList->selectedItems().first()->data(0, Qt::UserRole).toInt();
    }
    // Panel 0, a panel beyond the last result and a list without a row all leave the id at 0 and
    // end in a beep. An id that the Explorer cannot find returns silently below.
    if (nodeID <= 0) {
        QApplication::beep();
        return;
    }
    TExplorer* explorer = core::Explorer();
    QTreeWidgetItem* node = explorer ? explorer->FindNodeByID(nodeID) : nullptr;
    if (!node) return;
    explorer->TreeView->setCurrentItem(node);
    explorer->TreeView->scrollToItem(node);
    // Index 2 of OnGoTo moves only the tree's selection. Index 0 also raises the Explorer's
    // window, and index 1 minimizes this one after that.
    if (OnGoTo->currentIndex() != 2) {
        QWidget* top = explorer->window();
        top->raise();
        top->activateWindow();
        if (OnGoTo->currentIndex() == 1) showMinimized();
    }
}

// With option 0 an entry is View name, CR, description, CR, note. Option 1 drops the note and
// option 2 the description.
QString TQSSearch::ClipboardText() {
    const BusyWait busy(this);
    const QString cr = QStringLiteral("\r");
    const int option = ClipCopyOptions->currentIndex();
    QString text;
    auto add = [&](int nodeID, const QString& description) {
        bool located = false;
        int view = -1;
        // Called even when only descriptions are copied, because it also supplies the View for the
        // first line of the entry.
        const QString note = noteLine(nodeID, &located, &view);
        if (!text.isEmpty()) text += cr + cr;
        text += (m_search.Views ? m_search.Views->GetViewName(view) : QString()) + cr;
        if (option == 0 || option == 1) text += description + cr;
        if (option == 0 || option == 2) text += note;
    };
    if (webViewShown()) {
        if (m_selectedPanel > 0 && m_webTop + m_selectedPanel - 1 < int(ResultsArray().size())) {
            const TResultRec& r = ResultsArray()[size_t(m_webTop + m_selectedPanel - 1)];
            bool located = false;
            QString title;
            // A located branch gives its present title; otherwise the name kept in the result
            // stands in for it.
            noteLine(r.NodeID, &located, nullptr, &title);
            add(r.NodeID, located ? title : r.NodeName);
        }
    } else {
        for (int i = 0; i < ResultsList->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = ResultsList->topLevelItem(i);
            if (item->isSelected()) add(item->data(0, Qt::UserRole).toInt(), item->text(1));
        }
    }
    return text;
}

void TQSSearch::ExportResults() {
    if (webViewShown()) return;
    const std::optional<QString> file = ui::ChooseFileToSave(
        {QStringLiteral("Export results to..."), QString(), QStringLiteral("QSResult.txt"),
         QStringLiteral("Text files (*.txt)"), QStringLiteral("txt")});
    if (!file) return;
    const BusyWait busy(this);
    const int option = ClipCopyOptions->currentIndex();
    bool first = true;
    auto write = [&](const QString& line) {
        // The flag is true for the first line of an export and false for each later one.
        core::WriteLogLine(*file, line, first);
        first = false;
    };
    for (int i = 0; i < ResultsList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = ResultsList->topLevelItem(i);
        if (!item->isSelected()) continue;
        const QString note = noteLine(item->data(0, Qt::UserRole).toInt());
        if (option == 0 || option == 1) write(item->text(1));
        // With notes switched off an empty line takes the place of the note, so an entry has the
        // same number of lines either way: three for option 0, two for option 2.
        if (option == 0 || option == 2) write(DisplayNotes->isChecked() ? note : QString());
        write(QString());
    }
}

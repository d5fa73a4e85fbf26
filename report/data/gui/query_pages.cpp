/*
 * Implements the designer's pages other than Fields as thin layers over one shared SQL model. The
 * list pages answer the base class's index-based questions (what is available, what is selected,
 * add, remove) from the matching pair of model lists, so the moving of entries stays in the base.
 * Small editors float over the selected row: ShowEditors loads them from the model, user signals
 * write them back, and the row's text is then filled again. The controls are made in
 * CreateControls, so handlers that may run earlier test their pointers first. The SQL page shows
 * the model's text and, once the user has switched to typed SQL, stores the edited text in Apply.
 */
#include "report/data/gui/query_pages.h"

#include "report/data/gui/internal/context_popup.h"
#include "report/data/gui/join_dialogs.h"
#include "report/model/text_layout.h"
#include "report/output/gui/list_view.h"
#include "report/output/wizard.h"
#include "report/page/resource_manager.h"

#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/run_guarded.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using report::data::EditorKind;
using report::data::PlaceEditor;

namespace {

QString text(int aNumber) { return ppGetMessageText(aNumber); }

// A row carries its model object as a QObject pointer in column 0 under Qt::UserRole. A null row
// or one without an object gives null, which qobject_cast accepts, so callers need only test the
// cast's result.
QObject* entryOf(QTreeWidgetItem* aItem) { return aItem ? aItem->data(0, Qt::UserRole).value<QObject*>() : nullptr; }

/// A white check box 17 pixels wide, floating over a cell.
QCheckBox* cellCheckBox(QWidget* aParent, const char* aName) {
    // The box lies on top of a cell that has its own text, so it fills its background; otherwise
    // the "Yes" beneath would show around it.
    auto* c = ui::Make<QCheckBox>(aParent, aName);
    c->setAutoFillBackground(true);
    QPalette p = c->palette();
    p.setColor(QPalette::Window, Qt::white);
    c->setPalette(p);
    c->hide();
    return c;
}

// False gives an empty cell rather than "No", so only the set options stand out in a row.
QString yes(bool aValue) { return aValue ? QStringLiteral("Yes") : QString(); }

void setWidths(QTreeWidget* aList, std::initializer_list<int> aWidths) {
    int i = 0;
    for (int w : aWidths) aList->setColumnWidth(i++, w);
}

}  // namespace

// Tables ------------------------------------------------------------------------------------

TdaTablePage::TdaTablePage(TdaQueryDesignerForm* aForm, QTabWidget* aPageControl) : TdaDualListPage(aForm, aPageControl) {
    m_tabSheet->setObjectName(QStringLiteral("tshTables"));
}

QString TdaTablePage::GetCaption() const { return text(836); }
QString TdaTablePage::UpperLabel() const { return text(728); }
QString TdaTablePage::LowerLabel() const { return text(824); }

void TdaTablePage::CreateControls() {
    TdaDualListPage::CreateControls();
    // Everything below hangs on the lists, so nothing is added when the base has not made them.
    if (!m_available) return;
    m_available->SetOwnerDrawItems(true);
    // Draws tables that can't be joined as disabled. It uses the same Joinable test as
    // AddSelected, so the look of a row and the refusal to select it agree. A row without a table
    // keeps the state passed in.
    m_available->OnGetItemEnabled = [](QObject*, QTreeWidgetItem* aItem, bool& Enabled) {
        if (auto* t = qobject_cast<TdaTable*>(entryOf(aItem))) Enabled = t->Joinable();
    };
    m_distinct = ui::Make<QCheckBox>(m_selectedHeader, "chkDistinct");
    m_distinct->setText(text(754));
    const int width = m_distinct->fontMetrics().horizontalAdvance(m_distinct->text()) + 30;
    // The header may not have its final width yet, so the larger of its width and the sheet's less
    // 8 is used. With a header of 100, a sheet of 608 and a box of 90, x is 600 - 90 - 10 = 500.
    m_distinct->setGeometry(std::max(m_selectedHeader->width(), m_tabSheet->width() - 8) - width - 10, 1, width, 19);
    // Connected to clicked, which setChecked does not emit, so ListsRefreshed can load the box
    // without writing to the model.
    connect(m_distinct, &QCheckBox::clicked, this, [this](bool aChecked) {
        if (m_sql) m_sql->SetDistinct(aChecked);
    });
    // A child of the viewport, not of the list, so that its position is in the same coordinates as
    // visualItemRect.
    m_joinButton = ui::Make<QToolButton>(m_selected->viewport(), "btnJoin");
    m_joinButton->setIcon(QIcon(QPixmap::fromImage(ppLoadBitmap(QStringLiteral("DADIALOG")))));
    m_joinButton->setFixedSize(16, 16);
    m_joinButton->hide();
    connect(m_joinButton, &QToolButton::clicked, this, [this] { ui::RunGuarded(m_tabSheet, [&] { JoinButtonClick(); }); });
}

bool TdaTablePage::NeedsRefresh() { return m_sql && !m_sql->AvailableTablesCurrent(); }

void TdaTablePage::SetUpAvailableColumns() {
    m_available->setHeaderLabels({text(833), text(834)});
    setWidths(m_available, {100, 100});
}

void TdaTablePage::SetUpSelectedColumns() {
    m_selected->setHeaderLabels({text(833), text(834), text(830), text(782)});
    setWidths(m_selected, {100, 100, 100, 100});
}

void TdaTablePage::FillAvailableItem(QTreeWidgetItem* aItem, QObject* aEntry) {
    auto* t = qobject_cast<TdaTable*>(aEntry);
    if (!t) return;
    aItem->setText(0, t->TableAlias());
    aItem->setText(1, t->TableName());
}

void TdaTablePage::FillSelectedItem(QTreeWidgetItem* aItem, QObject* aEntry) {
    auto* t = qobject_cast<TdaTable*>(aEntry);
    if (!t) return;
    aItem->setText(0, t->TableAlias());
    aItem->setText(1, t->TableName());
    aItem->setText(2, t->SQLAlias());
    aItem->setText(3, daJoinTypeName(t->JoinType()));
}

// The unselected tables are read from the model at each call, so an index holds only until the
// next change to the selection. value() gives null for an index out of range.
QObject* TdaTablePage::GetAvailable(int aIndex) { return m_sql->UnselectedTables().value(aIndex); }
int TdaTablePage::GetAvailableCount() { return int(m_sql->UnselectedTables().size()); }
QObject* TdaTablePage::GetSelected(int aIndex) { return m_sql->SelectedTables(aIndex); }
int TdaTablePage::GetSelectedCount() { return m_sql->SelectedTableCount(); }

QObject* TdaTablePage::AddSelected(int aIndex) {
    TdaTable* table = m_sql->UnselectedTables().value(aIndex);
    // A table with no possible join is refused here as well as drawn disabled, and the model is
    // left untouched.
    if (!table || !table->Joinable()) return nullptr;
    // The join target is worked out while the table is still among the unselected ones;
    // SelectTable then gets both the table's index and the target's.
    return m_sql->SelectTable(aIndex, m_sql->GetJoinTargetIndex(table));
}

QObject* TdaTablePage::RemoveSelected(int aIndex) { return m_sql->DeselectTable(aIndex); }

void TdaTablePage::ListsRefreshed() {
    if (m_distinct) m_distinct->setChecked(m_sql->Distinct());
    // The disabled look comes from the OnGetItemEnabled hook and not from the items, so a repaint
    // is asked for to bring it in line with the model.
    m_available->viewport()->update();
    placeJoinButton();
}

void TdaTablePage::SelectedItemChanged() { placeJoinButton(); }

// Replaces the base's hiding of editors: the button moves along with its row instead.
void TdaTablePage::SelectedScrolled() { placeJoinButton(); }

void TdaTablePage::SelectedColumnResized(int) { placeJoinButton(); }

// Moves or hides the join button after a change of selection, scroll position, column width or
// list content. It reads everything afresh, so it can be called at any time once the lists exist.
void TdaTablePage::placeJoinButton() {
    if (!m_joinButton) return;
    const QList<QTreeWidgetItem*> rows = m_selected->selectedItems();
    // The button needs exactly one selected row, and not the first: row 0 has no table above it to
    // be joined to, and a negative index means the row was not found. It also stays hidden while
    // the page is being activated.
    if (m_activating || !m_sql || !m_sql->IsManualJoinAllowed() || rows.size() != 1 || m_selected->IndexOf(rows.first()) <= 0) {
        m_joinButton->hide();
        return;
    }
    const QRect row = m_selected->visualItemRect(rows.first());
    int right = 0;
    for (int i = 0; i < 4; ++i) right += m_selected->columnWidth(i);
    // Column widths count from the start of the header, so the horizontal scroll offset is taken
    // off to get viewport coordinates. Four columns of 100 scrolled by 50 put the right edge at
    // 350, and the 16 pixel button at x = 334.
    right -= m_selected->header()->offset();
    m_joinButton->move(right - m_joinButton->width(), row.top() + (row.height() - m_joinButton->height()) / 2);
    m_joinButton->show();
    m_joinButton->raise();
}

void TdaTablePage::JoinButtonClick() {
    auto* table = qobject_cast<TdaTable*>(CurrentSelectedEntry());
    // The dialog edits an existing join, so a table without one, or a query of a single table,
    // leaves nothing to open.
    if (!table || m_sql->SelectedTableCount() <= 1 || table->JoinCount() == 0) return;
    // The first join's foreign field tells which table is on the other side; its SQL alias and
    // this table's identify the pair to edit.
    TdaField* foreign = table->Joins(0)->ForeignField();
    if (!foreign) return;
    if (m_sql->EditTableJoin(foreign->TableSQLAlias(), table->SQLAlias())) {
        // Only this table's row is filled again, as its join type may have changed. The row is
        // looked up by its entry after the edit instead of being kept from before it.
        for (QTreeWidgetItem* item : m_selected->Items())
            if (entryOf(item) == table) FillSelectedItem(item, table);
    }
}

// Fields ------------------------------------------------------------------------------------
// (TdaFieldPage is in query_designer.cpp.)

// Calcs -------------------------------------------------------------------------------------

TdaCalcPage::TdaCalcPage(TdaQueryDesignerForm* aForm, QTabWidget* aPageControl) : TdaFieldPage(aForm, aPageControl) {
    m_tabSheet->setObjectName(QStringLiteral("tshCalcs"));
}

QString TdaCalcPage::GetCaption() const { return text(735); }
QString TdaCalcPage::LowerLabel() const { return text(737); }

void TdaCalcPage::CreateControls() {
    TdaFieldPage::CreateControls();
    // The inherited check box is taken as the sign that the base built its controls; without it
    // the editors below would have no list to sit on.
    if (!m_checkBox) return;
    m_checkBox->hide();
    m_function = ui::Make<QComboBox>(m_selected->viewport(), "cbxFunction");
    report::data::FillCalcTypes(m_function);
    m_function->hide();
    m_expression = ui::Make<QLineEdit>(m_selected->viewport(), "edtExpression");
    m_expression->hide();
    // Both signals come from user action only: activated is not emitted by setCurrentIndex, nor
    // textEdited by setText. ShowEditors can therefore load the editors without changing the
    // calculation.
    connect(m_function, &QComboBox::activated, this, [this] { ui::RunGuarded(m_tabSheet, [&] { functionChange(); }); });
    connect(m_expression, &QLineEdit::textEdited, this,
            [this](const QString& aText) { ui::RunGuarded(m_tabSheet, [&] { expressionChange(aText); }); });
}

// Tells whether the model's list of available fields has gone stale, for instance after tables
// were changed on another page. Without a model there is nothing to refresh.
bool TdaCalcPage::NeedsRefresh() { return m_sql && !m_sql->AvailableFieldsCurrent(); }

void TdaCalcPage::SetUpSelectedColumns() {
    m_selected->setHeaderLabels({text(761), text(762), text(835), text(766), text(759)});
    setWidths(m_selected, {100, 100, 100, 100, 100});
}

void TdaCalcPage::FillSelectedItem(QTreeWidgetItem* aItem, QObject* aEntry) {
    auto* c = qobject_cast<TdaCalculation*>(aEntry);
    if (!c) return;
    aItem->setText(0, c->Alias());
    aItem->setText(1, c->GetSQLName());
    aItem->setText(2, c->TableSQLAlias());
    aItem->setText(3, daCalcTypeName(c->CalcType()));
    aItem->setText(4, c->Expression());
}

QObject* TdaCalcPage::GetAvailable(int aIndex) { return m_sql->AvailableFields().value(aIndex); }
int TdaCalcPage::GetAvailableCount() { return int(m_sql->AvailableFields().size()); }
QObject* TdaCalcPage::GetSelected(int aIndex) { return m_sql->CalcFields(aIndex); }
int TdaCalcPage::GetSelectedCount() { return m_sql->CalcFieldCount(); }
// Adds a calculation for the available field at this index; the index refers to the
// AvailableFields order that GetAvailable uses.
QObject* TdaCalcPage::AddSelected(int aIndex) { return m_sql->AddCalcField(aIndex); }

QObject* TdaCalcPage::RemoveSelected(int aIndex) {
    // The editors go first, so that none stays on screen over the row of a calculation that is no
    // longer there.
    ShowEditors(false);
    return m_sql->RemoveCalcField(aIndex);
}

TdaCalculation* TdaCalcPage::currentCalc() const { return qobject_cast<TdaCalculation*>(CurrentSelectedEntry()); }

// Loads the editors from the single selected calculation and lays them over its row. With none or
// several rows selected there is no current calculation, and both editors are hidden whatever
// aShow says.
void TdaCalcPage::ShowEditors(bool aShow) {
    if (!m_function) return;
    TdaCalculation* calc = aShow ? currentCalc() : nullptr;
    if (!calc) {
        m_function->hide();
        m_expression->hide();
        return;
    }
    QTreeWidgetItem* row = m_selected->selectedItems().value(0);
    // The combo box index is the numeric value of the calculation type, here and in
    // functionChange, so FillCalcTypes must keep its entries in enum order.
    m_function->setCurrentIndex(int(calc->CalcType()));
    PlaceEditor(m_function, m_selected, row, 3, EditorKind::ComboBox);
    // Only the expression type takes free text; for the other types the edit is hidden and column
    // 4 shows just the stored expression.
    if (calc->CalcType() == TdaCalcType::dacaExpression) {
        // setText moves the cursor to the end, so a visible edit that already holds the right text
        // is left alone. Otherwise a column resize during typing would lose the cursor's place.
        if (m_expression->text() != calc->Expression() || !m_expression->isVisible()) m_expression->setText(calc->Expression());
        PlaceEditor(m_expression, m_selected, row, 4, EditorKind::Edit);
    } else {
        m_expression->hide();
    }
}

void TdaCalcPage::SelectedItemChanged() { ShowEditors(currentCalc() != nullptr); }

void TdaCalcPage::SelectedColumnResized(int) { ShowEditors(currentCalc() != nullptr); }

void TdaCalcPage::SelectedResize() {
    // Before the five columns are set up there is no column 4 to stretch.
    if (!m_selected || m_selected->columnCount() < 5) return;
    int others = 0;
    for (int i = 0; i < 4; ++i) others += m_selected->columnWidth(i);
    const int width = m_selected->viewport()->width();
    // Keeps the width set here from being reported by the header as a column resize; the editors
    // are placed once, below, when the width is final.
    const QSignalBlocker block(m_selected->header());
    // The last column takes the space left by the other four, but 100 when that space is short.
    // With 400 used, a viewport of 620 gives 620 - 400 - 4 = 216, while one of 480 gives 100.
    m_selected->setColumnWidth(4, others + 100 < width ? width - others - 4 : 100);
    ShowEditors(currentCalc() != nullptr);
}

void TdaCalcPage::refillCurrentRow() {
    TdaCalculation* calc = currentCalc();
    QTreeWidgetItem* row = m_selected->selectedItems().value(0);
    if (!calc || !row) return;
    // Setting cell text makes the list emit item changes; m_moving marks them as the page's own
    // for handlers that test it. The old value is put back instead of false, so a call during a
    // move does not end that move's protection.
    const bool moving = m_moving;
    m_moving = true;
    FillSelectedItem(row, calc);
    m_moving = moving;
}

void TdaCalcPage::functionChange() {
    TdaCalculation* calc = currentCalc();
    if (!calc || m_function->currentIndex() < 0) return;
    calc->SetCalcType(TdaCalcType(m_function->currentIndex()));
    // The alias is replaced even if the user had typed one. It is derived after the type is set,
    // so that the default is asked of the calculation in its new state, and only then made unique.
    calc->SetAlias(calc->DefaultAlias());
    m_sql->MakeFieldAliasUnique(calc, true);
    m_sql->DoChange();
    refillCurrentRow();
    // The new type decides whether the expression edit is needed, so the editors are laid out
    // again.
    ShowEditors(true);
}

void TdaCalcPage::expressionChange(const QString& aText) {
    TdaCalculation* calc = currentCalc();
    if (!calc) return;
    // Must be tested before SetExpression changes one side of the comparison. An alias equal to
    // the expression, such as A+B for A+B, is renewed as the user types; one of their own, such as
    // Total, is kept.
    const bool followed = calc->Alias() == calc->Expression();
    calc->SetExpression(aText);
    if (followed) {
        calc->SetAlias(calc->DefaultAlias());
        m_sql->MakeFieldAliasUnique(calc, true);
    }
    m_sql->DoChange();
    // The row's text alone is renewed. The edit already holds what was typed, and loading it again
    // could disturb the cursor.
    refillCurrentRow();
}

// Group -------------------------------------------------------------------------------------

TdaGroupPage::TdaGroupPage(TdaQueryDesignerForm* aForm, QTabWidget* aPageControl) : TdaFieldPage(aForm, aPageControl) {
    m_tabSheet->setObjectName(QStringLiteral("tshGroup"));
}

QString TdaGroupPage::GetCaption() const { return text(767); }
QString TdaGroupPage::LowerLabel() const { return text(769); }

void TdaGroupPage::CreateControls() {
    TdaFieldPage::CreateControls();
    if (m_checkBox) m_checkBox->hide();
}

// This page has no editors of its own. From here on the overrides only point the inherited list
// handling at the model's group-by lists, and staleness is judged by the model as on the other
// pages.
bool TdaGroupPage::NeedsRefresh() { return m_sql && !m_sql->GroupByListCurrent(); }
QObject* TdaGroupPage::GetAvailable(int aIndex) { return m_sql->AvailableGroupByFields().value(aIndex); }
int TdaGroupPage::GetAvailableCount() { return int(m_sql->AvailableGroupByFields().size()); }
QObject* TdaGroupPage::GetSelected(int aIndex) { return m_sql->GroupByFields(aIndex); }
int TdaGroupPage::GetSelectedCount() { return m_sql->GroupByFieldCount(); }
QObject* TdaGroupPage::AddSelected(int aIndex) { return m_sql->AddGroupByField(aIndex); }
QObject* TdaGroupPage::RemoveSelected(int aIndex) { return m_sql->RemoveGroupByField(aIndex); }

// Search ------------------------------------------------------------------------------------

TdaSearchPage::TdaSearchPage(TdaQueryDesignerForm* aForm, QTabWidget* aPageControl) : TdaFieldPage(aForm, aPageControl) {
    m_tabSheet->setObjectName(QStringLiteral("tshSearch"));
}

QString TdaSearchPage::GetCaption() const { return text(818); }
QString TdaSearchPage::LowerLabel() const { return text(741); }

void TdaSearchPage::CreateControls() {
    TdaFieldPage::CreateControls();
    if (!m_checkBox) return;
    m_checkBox->hide();
    m_menu = new QMenu(m_tabSheet);
    m_menu->setObjectName(QStringLiteral("mnuSearch"));
    // Makes one menu entry. The handler pointer is copied into the connection, since this call's
    // parameters are long gone when the entry is triggered.
    auto add = [this](const char* aName, int aText, void (TdaSearchPage::*aSlot)()) {
        QAction* a = m_menu->addAction(text(aText));
        a->setObjectName(QString::fromLatin1(aName));
        connect(a, &QAction::triggered, this, [this, aSlot] { ui::RunGuarded(m_tabSheet, [&] { (this->*aSlot)(); }); });
        return a;
    };
    m_insertCriteria = add("mniInsertCriteria", 774, &TdaSearchPage::InsertCriteriaClick);
    m_insertOR = add("mniInsertOR", 776, &TdaSearchPage::InsertORClick);
    m_insertNOT = add("mniInsertNOT", 775, &TdaSearchPage::InsertNOTClick);
    m_menu->addSeparator();
    m_remove = add("mniRemove", 813, &TdaSearchPage::RemoveClick);
    m_menu->addSeparator();
    m_addParentheses = add("mniAddParentheses", 716, &TdaSearchPage::AddParenthesesClick);
    m_removeParentheses = add("mniRemoveParentheses", 814, &TdaSearchPage::RemoveParenthesesClick);
    // Both lists share one menu, so the list it was opened on is passed to UpdateMenu, which
    // decides the entries to enable.
    for (TppListView* list : {m_available, m_selected})
        report::data::PopupOnContextMenu(list, m_menu, [this, list] {
            list->setFocus();
            UpdateMenu(list);
        });

    QWidget* viewport = m_selected->viewport();
    m_operator = ui::Make<QComboBox>(viewport, "cbxOperator");
    report::data::FillCriteriaOperators(m_operator);
    m_operator->hide();
    m_value = ui::Make<QLineEdit>(viewport, "edtValue");
    m_value->hide();
    m_autoSearch = cellCheckBox(viewport, "chkAutoSearch");
    m_mandatory = cellCheckBox(viewport, "chkMandatory");
    m_showAll = cellCheckBox(viewport, "chkShowAll");
    // writeBack stores all five editors at once, so it may run only on user action. These signals
    // are not emitted by ShowEditors' setters; if they were, loading the first editor for a new
    // row would write the previous row's remaining values into the new criterion.
    connect(m_operator, &QComboBox::activated, this, [this] { writeBack(); });
    connect(m_value, &QLineEdit::textEdited, this, [this] { writeBack(); });
    for (QCheckBox* c : {m_autoSearch, m_mandatory, m_showAll}) connect(c, &QCheckBox::clicked, this, [this] { writeBack(); });
}

bool TdaSearchPage::NeedsRefresh() { return m_sql && !m_sql->CriteriaListCurrent(); }

void TdaSearchPage::SetUpSelectedColumns() {
    m_selected->setHeaderLabels({text(760), text(802), text(837), text(841), text(842), QStringLiteral("Show All")});
    setWidths(m_selected, {100, 100, 100, 75, 75, 75});
}

void TdaSearchPage::FillSelectedItem(QTreeWidgetItem* aItem, QObject* aEntry) {
    auto* c = qobject_cast<TdaCriteria*>(aEntry);
    if (!c) return;
    // Rows are filled more than once, and entries other than field criteria set only column 0, so
    // old text is cleared first.
    for (int i = 0; i < 6; ++i) aItem->setText(i, QString());
    // Entries such as OR and NOT have no operator, value or options, just a description.
    if (c->CriteriaType() != TdaCriteriaType::dacrField) {
        aItem->setText(0, c->GetDescription());
        return;
    }
    TdaField* f = c->Field();
    aItem->setText(0, f ? f->GetDescription() : QString());
    aItem->setText(1, daCriteriaOperatorName(c->Operator()));
    aItem->setText(2, c->Value());
    // Auto search and mandatory are kept on the field, show all on the criterion itself. A
    // criterion without a field leaves the field's cells blank.
    aItem->setText(3, yes(f && f->AutoSearch()));
    aItem->setText(4, yes(f && f->Mandatory()));
    aItem->setText(5, yes(c->ShowAllValues()));
}

QObject* TdaSearchPage::GetAvailable(int aIndex) { return m_sql->AvailableCriteriaFields().value(aIndex); }
int TdaSearchPage::GetAvailableCount() { return int(m_sql->AvailableCriteriaFields().size()); }
QObject* TdaSearchPage::GetSelected(int aIndex) { return m_sql->Criteria(aIndex); }
int TdaSearchPage::GetSelectedCount() { return m_sql->CriteriaCount(); }
QObject* TdaSearchPage::AddSelected(int aIndex) { return m_sql->AddCriteria(aIndex); }

// The result is null even after a removal, so a caller can't tell from it whether a criterion was
// removed.
QObject* TdaSearchPage::RemoveSelected(int aIndex) {
    m_sql->RemoveCriteria(aIndex);
    return nullptr;
}

// Narrows the current entry to field criteria. For OR, NOT and the like it is null, so ShowEditors
// hides the editors and writeBack does nothing.
TdaCriteria* TdaSearchPage::currentCriteria() const {
    auto* c = qobject_cast<TdaCriteria*>(CurrentSelectedEntry());
    return c && c->CriteriaType() == TdaCriteriaType::dacrField ? c : nullptr;
}

// The rows are walked from top to bottom, so the indexes come out ascending; the insert commands
// take the first as the topmost row, and RemoveClick relies on the order. They are used directly
// as criteria indexes, so rows and criteria must match one to one.
QList<int> TdaSearchPage::selectedIndexes() const {
    QList<int> out;
    for (int i = 0; i < m_selected->ItemCount(); ++i)
        if (m_selected->Item(i)->isSelected()) out << i;
    return out;
}

void TdaSearchPage::ShowEditors(bool aShow) {
    if (!m_operator) return;
    TdaCriteria* c = aShow ? currentCriteria() : nullptr;
    if (!c) {
        // The list type is spelled out because the editors are of different classes and no common
        // element type can be deduced.
        for (QWidget* w : std::initializer_list<QWidget*>{m_operator, m_value, m_autoSearch, m_mandatory, m_showAll})
            w->hide();
        return;
    }
    QTreeWidgetItem* row = m_selected->selectedItems().value(0);
    // As with the calculation types, the index stands for the operator's enum value;
    // FillCriteriaOperators must keep that order for writeBack to store the right one.
    m_operator->setCurrentIndex(int(c->Operator()));
    // An equal text is not set again, which keeps the cursor where the user left it.
    if (m_value->text() != c->Value()) m_value->setText(c->Value());
    m_autoSearch->setChecked(c->Field() && c->Field()->AutoSearch());
    m_mandatory->setChecked(c->Field() && c->Field()->Mandatory());
    m_showAll->setChecked(c->ShowAllValues());
    PlaceEditor(m_operator, m_selected, row, 1, EditorKind::ComboBox);
    PlaceEditor(m_value, m_selected, row, 2, EditorKind::Edit);
    PlaceEditor(m_autoSearch, m_selected, row, 3, EditorKind::CheckBox);
    PlaceEditor(m_mandatory, m_selected, row, 4, EditorKind::CheckBox);
    PlaceEditor(m_showAll, m_selected, row, 5, EditorKind::CheckBox);
}

void TdaSearchPage::SelectedItemChanged() { ShowEditors(true); }

void TdaSearchPage::SelectedColumnResized(int) { ShowEditors(true); }

void TdaSearchPage::writeBack() {
    TdaCriteria* c = currentCriteria();
    if (!c) return;
    // An index of -1 means nothing is chosen; the criterion then keeps its operator instead of
    // getting an invalid one.
    if (m_operator->currentIndex() >= 0) c->SetOperator(TdaCriteriaOperatorType(m_operator->currentIndex()));
    c->SetValue(m_value->text());
    if (c->Field()) {
        c->Field()->SetAutoSearch(m_autoSearch->isChecked());
        c->Field()->SetMandatory(m_mandatory->isChecked());
    }
    c->SetShowAllValues(m_showAll->isChecked());
    m_sql->DoChange();
    if (QTreeWidgetItem* row = m_selected->selectedItems().value(0)) {
        const bool moving = m_moving;
        // Marks the item changes caused by the refill as the page's own, then restores the earlier
        // state, as refillCurrentRow does on the Calcs page.
        m_moving = true;
        FillSelectedItem(row, c);
        m_moving = moving;
    }
}

void TdaSearchPage::UpdateMenu(QWidget* aFocused) {
    // All entries are switched off first, so each one enabled below has its precondition met for
    // the list at hand.
    for (QAction* a : {m_insertCriteria, m_insertOR, m_insertNOT, m_remove, m_addParentheses, m_removeParentheses})
        a->setEnabled(false);
    if (aFocused == m_available && m_available->currentItem()) m_insertCriteria->setEnabled(true);
    if (aFocused == m_selected && m_selected->currentItem()) {
        // The field to insert comes from the available list even when the menu is opened on the
        // selected one, so a current row is needed there too.
        m_insertCriteria->setEnabled(m_available->currentItem() != nullptr);
        for (QAction* a : {m_insertOR, m_insertNOT, m_remove, m_addParentheses, m_removeParentheses}) a->setEnabled(true);
    }
}

void TdaSearchPage::InsertCriteriaClick() {
    QObject* field = entryOf(m_available->currentItem());
    // The index is looked up in the model by object, not taken from the row's place in the list.
    // With no current row the search is for null, which is not found, and the -1 ends the command.
    const int index = int(m_sql->AvailableCriteriaFields().indexOf(qobject_cast<TdaField*>(field)));
    if (index < 0) return;
    // Read before the model changes. With no current row the new criterion goes to the top.
    const int position = m_selected->currentItem() ? m_selected->IndexOf(m_selected->currentItem()) : 0;
    TdaCriteria* c = m_sql->AddCriteria(index);
    if (!c) return;
    // The new criterion is taken to be the last child and is moved to the current row's place.
    // With three criteria and row 1 current, the call is MoveChild(c, 3, 1). std::max keeps a
    // negative position out.
    m_sql->MoveChild(c, m_sql->CriteriaCount() - 1, std::max(0, position));
    // Levels depend on the order of the criteria, so they are worked out after the move and before
    // the lists are filled again.
    m_sql->UpdateCriteriaLevels();
    Refresh();
}

void TdaSearchPage::InsertORClick() {
    const QList<int> rows = selectedIndexes();
    // The new entry goes in at the topmost selected row, or at index 0 when none is selected.
    m_sql->InsertCriteria(rows.isEmpty() ? 0 : rows.first(), TdaCriteriaType::dacrOR);
    Refresh();
}

void TdaSearchPage::InsertNOTClick() {
    const QList<int> rows = selectedIndexes();
    m_sql->InsertCriteria(rows.isEmpty() ? 0 : rows.first(), TdaCriteriaType::dacrNOT);
    Refresh();
}

void TdaSearchPage::RemoveClick() {
    const QList<int> rows = selectedIndexes();
    // Removes from the bottom up, because each removal shifts the rows below it. For rows 1 and 3,
    // removing 1 first would leave the old row 3 at index 2, and the wrong criterion would go.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) m_sql->RemoveCriteria(*it);
    Refresh();
}

void TdaSearchPage::AddParenthesesClick() {
    // The model decides whether the chosen rows can be enclosed; the lists are filled again only
    // when it reports success.
    if (m_sql->AddParentheses(selectedIndexes())) Refresh();
}

void TdaSearchPage::RemoveParenthesesClick() {
    if (m_sql->RemoveParentheses(selectedIndexes())) Refresh();
}

// Sort --------------------------------------------------------------------------------------

TdaSortPage::TdaSortPage(TdaQueryDesignerForm* aForm, QTabWidget* aPageControl) : TdaFieldPage(aForm, aPageControl) {
    m_tabSheet->setObjectName(QStringLiteral("tshSort"));
}

QString TdaSortPage::GetCaption() const { return text(827); }
QString TdaSortPage::LowerLabel() const { return text(828); }
QString TdaSortPage::CheckBoxText() const { return text(790); }

void TdaSortPage::CreateControls() {
    TdaFieldPage::CreateControls();
    if (!m_checkBox) return;
    m_checkBox->raise();
    m_descending = cellCheckBox(m_selected->viewport(), "chkDescending");
    connect(m_descending, &QCheckBox::clicked, this, [this](bool aChecked) {
        auto* f = qobject_cast<TdaField*>(CurrentSelectedEntry());
        if (!f) return;
        // The box says descending while the model stores ascending, hence the inversion here and
        // in ShowEditors.
        f->SetAscending(!aChecked);
        m_sql->DoChange();
        if (QTreeWidgetItem* row = m_selected->selectedItems().value(0)) FillSelectedItem(row, f);
    });
}

bool TdaSortPage::NeedsRefresh() { return m_sql && !m_sql->OrderByListCurrent(); }

void TdaSortPage::SetUpSelectedColumns() {
    m_selected->setHeaderLabels({text(761), text(762), text(835), text(751) + QLatin1Char(' ') + text(710)});
    setWidths(m_selected, {100, 100, 100, 100});
}

void TdaSortPage::FillAvailableItem(QTreeWidgetItem* aItem, QObject* aEntry) {
    auto* f = qobject_cast<TdaField*>(aEntry);
    if (!f) return;
    aItem->setText(0, f->Alias());
    aItem->setText(1, m_sql->QuoteIdentifier(f->FieldName()));
    aItem->setText(2, f->TableSQLAlias());
}

void TdaSortPage::FillSelectedItem(QTreeWidgetItem* aItem, QObject* aEntry) {
    auto* f = qobject_cast<TdaField*>(aEntry);
    if (!f) return;
    aItem->setText(0, f->Alias());
    aItem->setText(1, f->FieldName());
    aItem->setText(2, f->TableSQLAlias());
    // Ascending order leaves the cell blank, so only descending fields are marked.
    aItem->setText(3, f->Ascending() ? QString() : text(752));
}

QObject* TdaSortPage::GetAvailable(int aIndex) { return m_sql->AvailableOrderByFields().value(aIndex); }
int TdaSortPage::GetAvailableCount() { return int(m_sql->AvailableOrderByFields().size()); }
QObject* TdaSortPage::GetSelected(int aIndex) { return m_sql->OrderByFields(aIndex); }
int TdaSortPage::GetSelectedCount() { return m_sql->OrderByFieldCount(); }
QObject* TdaSortPage::AddSelected(int aIndex) { return m_sql->AddOrderByField(aIndex); }
QObject* TdaSortPage::RemoveSelected(int aIndex) { return m_sql->RemoveOrderByField(aIndex); }

// The check box stands for "no sorting" and mirrors the model. With no sort fields it is checked
// and disabled; with one or more it is unchecked and enabled, so the user can only check it.
void TdaSortPage::ListsRefreshed() {
    if (!m_checkBox) return;
    const bool none = GetSelectedCount() == 0;
    m_checkBox->setChecked(none);
    m_checkBox->setEnabled(!none);
}

void TdaSortPage::CheckBoxClick() {
    if (m_moving || !m_checkBox) return;
    // Checking the box takes all fields out of the sort order. In the other case its state is
    // simply taken from the model again. Clicks during a move are ignored, as the lists are then
    // in between states.
    if (m_checkBox->isChecked()) DeselectAll();
    else ListsRefreshed();
}

void TdaSortPage::ShowEditors(bool aShow) {
    if (!m_descending) return;
    auto* f = aShow ? qobject_cast<TdaField*>(CurrentSelectedEntry()) : nullptr;
    if (!f) {
        m_descending->hide();
        return;
    }
    // setChecked does not emit clicked, so loading the box leaves the field's order unchanged.
    m_descending->setChecked(!f->Ascending());
    PlaceEditor(m_descending, m_selected, m_selected->selectedItems().value(0), 3, EditorKind::CheckBox);
}

void TdaSortPage::SelectedItemChanged() { ShowEditors(true); }

void TdaSortPage::SelectedColumnResized(int) { ShowEditors(true); }

// SQL ---------------------------------------------------------------------------------------

TdaSQLPage::TdaSQLPage(TdaQueryDesignerForm* aForm, QTabWidget* aPageControl) : TdaEditPage(aForm, aPageControl) {
    m_tabSheet->setObjectName(QStringLiteral("tshSQL"));
}

QString TdaSQLPage::GetCaption() const { return text(829); }

void TdaSQLPage::CreateControls() {
    // Without a form or model no control is made; m_memo then stays null, which Refresh and Apply
    // test.
    if (!m_form || !m_sql) return;
    auto* layout = new QVBoxLayout(m_tabSheet);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    auto* top = ui::Make<QFrame>(m_tabSheet.data(), "pnlTop");
    top->setFrameShape(QFrame::Panel);
    top->setFrameShadow(QFrame::Sunken);
    top->setFixedHeight(51);
    auto* picture = ui::Make<QLabel>(top, "imgPicture");
    picture->setPixmap(QPixmap::fromImage(
        ppLoadBitmap(PictureName()).scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    picture->setGeometry(6, 3, 16, 16);
    auto* lblDescription = ui::Make<QLabel>(top, "lblDescription");
    lblDescription->setText(text(753));
    lblDescription->move(28, 4);
    lblDescription->adjustSize();
    m_description = ui::Make<QLineEdit>(top, "edtDescription");
    m_description->setGeometry(28, 23, 220, 22);
    auto* lblPipeline = ui::Make<QLabel>(top, "lblDataPipelineName");
    lblPipeline->setText(text(746));
    lblPipeline->move(256, 4);
    lblPipeline->adjustSize();
    m_pipelineName = ui::Make<QLineEdit>(top, "edtDataPipelineName");
    m_pipelineName->setGeometry(256, 23, 220, 22);
    layout->addWidget(top);
    m_memo = ui::Make<QPlainTextEdit>(m_tabSheet.data(), "memSQL");
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono(QStringLiteral("Liberation Mono"));
    // Should the named font be missing, the hint lets Qt choose another fixed-width one, so the
    // SQL's columns still line up.
    mono.setStyleHint(QFont::Monospace);
    m_memo->setFont(mono);
    layout->addWidget(m_memo, 1);

    // textEdited reports typing only, so the setText calls in Refresh do not mark the query as
    // modified.
    connect(m_description, &QLineEdit::textEdited, this, [this](const QString& aText) {
        if (!m_sql) return;
        m_sql->SetDescription(aText);
        m_sql->SetModified(true);
    });
    connect(m_description, &QLineEdit::editingFinished, this, [this] {
        if (!m_sql) return;
        // The pipeline name is derived from the finished description, not at each keystroke, and
        // replaces what the name field holds. If ppTextToIdentifier leaves Customers as it is, the
        // result is plCustomers.
        const QString name = QStringLiteral("pl") + ppTextToIdentifier(m_description->text());
        m_pipelineName->setText(name);
        // Comparing first keeps the query from being marked modified when leaving the field yields
        // the same name.
        if (m_sql->DataPipelineName() != name) {
            m_sql->SetDataPipelineName(name);
            m_sql->SetModified(true);
        }
    });
    connect(m_pipelineName, &QLineEdit::textEdited, this, [this](const QString& aText) {
        if (!m_sql) return;
        m_sql->SetDataPipelineName(aText);
        m_sql->SetModified(true);
    });
    // The signal comes for every tab, so the sheet is compared before the focus is moved.
    connect(m_pageControl, &QTabWidget::currentChanged, this, [this](int aIndex) {
        if (m_pageControl->widget(aIndex) == m_tabSheet && m_description) m_description->setFocus();
    });
}

void TdaSQLPage::Refresh() {
    if (!m_memo || !m_sql) return;
    // Lines are joined with the same character at which Apply splits them, so unedited text
    // compares equal there.
    m_memo->setPlainText(m_sql->SQLText().join(QLatin1Char('\n')));
    m_description->setText(m_sql->Description());
    m_pipelineName->setText(m_sql->DataPipelineName());
    const bool typed = m_sql->EditSQLAsText();
    // Generated SQL is for reading only and gets the button colour as background; typed SQL can be
    // edited on the normal one.
    m_memo->setReadOnly(!typed);
    QPalette p = m_memo->palette();
    p.setColor(QPalette::Base, typed ? m_tabSheet->palette().color(QPalette::Base)
                                     : m_tabSheet->palette().color(QPalette::Button));
    m_memo->setPalette(p);
    // The switch to typed SQL is offered only while the text is still generated and the page
    // allows it. The action is made once and kept for later refreshes.
    if (!typed && AllowEditSQL) {
        if (!m_editSQL) {
            m_editSQL = new QAction(text(757), m_memo);
            m_editSQL->setObjectName(QStringLiteral("mniEditSQL"));
            connect(m_editSQL, &QAction::triggered, this, [this] { ui::RunGuarded(m_tabSheet, [&] { EditSQLClick(); }); });
            m_memo->setContextMenuPolicy(Qt::ActionsContextMenu);
            m_memo->addAction(m_editSQL);
        }
    }
    m_description->setFocus();
}

void TdaSQLPage::EditSQLClick() {
    // The switch goes one way on this page: once the SQL is typed, the command has nothing more to
    // do.
    if (!m_sql || m_sql->EditSQLAsText()) return;
    if (ui::Message(text(725) + QStringLiteral("\n\n") + text(801), ui::MessageKind::Confirmation,
                    ui::Button::Yes | ui::Button::No) != ui::Button::Yes)
        return;
    if (m_editSQL) {
        m_memo->removeAction(m_editSQL);
        delete m_editSQL;
        m_editSQL = nullptr;
        m_memo->setContextMenuPolicy(Qt::DefaultContextMenu);
    }
    // Apply takes the memo's text only when this flag is set, so it is set before the memo is
    // opened for typing.
    m_sql->SetEditSQLAsText(true);
    m_sql->SetModified(true);
    m_memo->setReadOnly(false);
    QPalette p = m_memo->palette();
    p.setColor(QPalette::Base, m_tabSheet->palette().color(QPalette::Base));
    m_memo->setPalette(p);
    // Called last, when model and memo have both switched, so the handler can rely on
    // EditSQLAsText; it may be unset.
    if (OnAfterEdit) OnAfterEdit();
}

bool TdaSQLPage::Apply() {
    if (m_sql && m_sql->EditSQLAsText() && m_memo) {
        const QString typed = m_memo->toPlainText();
        // The text is stored only when it differs from the model's, so merely opening and
        // confirming the page does not call SetSQLText. Generated SQL never gets this far, and the
        // page never refuses to be applied.
        if (typed != m_sql->SQLText().join(QLatin1Char('\n'))) m_sql->SetSQLText(typed.split(QLatin1Char('\n')));
    }
    return true;
}

/*
 * Holds the dialogs with which the query tools edit joins, search criteria and calculated fields,
 * and the helper that lays an editor widget over a list cell. The join dialog is the involved one:
 * Init takes the table's joins out of it and keeps them as rows, the user adds, removes and
 * changes rows, and done() either hands them back to the table or drops them. Throughout, entry i
 * of m_rows belongs to line i of the join list. The other two dialogs check the choices on OK and
 * leave it to their caller to read the boxes and act on them.
 */
#include "report/data/gui/join_dialogs.h"

#include "report/data/gui/data_gui_texts.h"
#include "report/output/gui/list_view.h"
#include "report/page/resource_manager.h"

#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/make.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>

namespace {

QString text(int aNumber) { return ppGetMessageText(aNumber); }

QLabel* label(QWidget* aParent, const char* aName, int aLeft, int aTop) {
    auto* l = ui::Make<QLabel>(aParent, aName);
    l->move(aLeft, aTop);
    return l;
}

QComboBox* dropDown(QWidget* aParent, const char* aName, int aLeft, int aTop, int aWidth) {
    auto* c = ui::Make<QComboBox>(aParent, aName);
    c->setGeometry(aLeft, aTop, aWidth, c->sizeHint().height());
    return c;
}

QPushButton* button(QWidget* aParent, const char* aName, int aLeft, int aTop) {
    auto* b = ui::Make<QPushButton>(aParent, aName);
    b->setGeometry(aLeft, aTop, 75, 25);
    return b;
}

/// "<alias> <word>", or the bare word without a table.
QString tableWord(TdaTable* aTable, int aWord) {
    return aTable ? aTable->TableAlias() + QLatin1Char(' ') + text(aWord) : text(aWord);
}

/// Enter in a cell's edit ends the cell's edit, as in a grid: the edit says it is finished and
/// the list takes the focus back. The key does not reach the dialog's default button.
class CellEnterFilter : public QObject {
public:
    // The edit is the parent, so the filter goes with it. The object name is what PlaceEditor
    // searches for to avoid installing a second filter.
    CellEnterFilter(QLineEdit* aEdit, QWidget* aList) : QObject(aEdit), m_list(aList) {
        setObjectName(QStringLiteral("cellEnterFilter"));
    }
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
        if (aEvent->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(aEvent)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        // Emitted by hand because the key is consumed below and the edit, which would normally
        // emit this on Enter, does not see it.
        if (auto* edit = qobject_cast<QLineEdit*>(aWatched)) Q_EMIT edit->editingFinished();
        // Checked after the signal, since a slot may have destroyed the list; the QPointer is then
        // null.
        if (m_list) m_list->setFocus();
        return true;
    }

private:
    QPointer<QWidget> m_list;
};

}  // namespace

namespace report::data {

// Adds the names in enum order, so an entry's index is its distance from dacaAvg.
// TdaFunctionDialog compares its box index directly with enum values, which fits a box filled here
// as long as dacaAvg is 0.
void FillCalcTypes(QComboBox* aBox) {
    aBox->clear();
    for (int i = int(TdaCalcType::dacaAvg); i <= int(TdaCalcType::dacaExpression); ++i)
        aBox->addItem(daCalcTypeName(TdaCalcType(i)));
}

// Entry 0 is dacoEqual and the rest follow in enum order, so code that turns an index back into an
// operator depends on this order.
void FillCriteriaOperators(QComboBox* aBox) {
    aBox->clear();
    for (int i = int(TdaCriteriaOperatorType::dacoEqual); i <= int(TdaCriteriaOperatorType::dacoNotBlank); ++i)
        aBox->addItem(daCriteriaOperatorName(TdaCriteriaOperatorType(i)));
}

// Lays the editor over one cell, in viewport coordinates, or hides it when there is no item, no
// visible row or too little room. The width is first cut at the viewport's right edge, then
// reduced by the inset of the editor kind. For example, a column at 200 with width 83 in a
// viewport 250 wide is cut to 50; a combo box then gets left 202 and width 48.
void PlaceEditor(QWidget* aEditor, TppListView* aList, QTreeWidgetItem* aItem, int aColumn, EditorKind aKind) {
    const QRect row = aItem ? aList->visualItemRect(aItem) : QRect();
    if (!aItem || !row.isValid()) {
        aEditor->hide();
        return;
    }
    int left = aList->header()->sectionViewportPosition(aColumn);
    int width = aList->header()->sectionSize(aColumn);
    const int right = aList->viewport()->width();
    if (left + width > right) width = right - left;
    int top = row.top();
    int height = row.height();
    switch (aKind) {
    // A combo box may be taller than the row, so it gets at least its preferred height and can
    // overlap the line below.
    case EditorKind::ComboBox: left += 2; width -= 2; height = std::max(height, aEditor->sizeHint().height()); break;
    case EditorKind::Edit: left += 3; width -= 3; break;
    case EditorKind::CheckBox: left += 4; width = 17; break;
    }
    // Combo boxes and edits are hidden at 11 pixels or less. A check box has a fixed width of 17,
    // so for it the position of the left edge decides.
    if (width <= 11 - (aKind == EditorKind::CheckBox ? 7 : 0) || left >= right) {
        aEditor->hide();
        return;
    }
    // The geometry below is relative to the viewport, so the editor has to be its child. setParent
    // hides a widget, which is one reason for the show() further down.
    if (aEditor->parentWidget() != aList->viewport()) aEditor->setParent(aList->viewport());
    // This function runs each time the cell moves or changes, so the filter is installed only when
    // the edit has none yet.
    if (auto* edit = qobject_cast<QLineEdit*>(aEditor);
        edit && !edit->findChild<QObject*>(QStringLiteral("cellEnterFilter"), Qt::FindDirectChildrenOnly))
        edit->installEventFilter(new CellEnterFilter(edit, aList));
    aEditor->setGeometry(left, top, width, height);
    aEditor->show();
    aEditor->raise();
}

}  // namespace report::data

using report::data::ItemObject;

// Join Table dialog --------------------------------------------------------------------------

TdaJoinTableDialog::TdaJoinTableDialog(QObject* aOwner) : TppForm(aOwner) {
    // Captions are not set in this constructor: several contain the table's alias, which is known
    // only in Init, and LoadTexts writes them there.
    report::data::DeclareQueryDesignerTexts();
    setObjectName(QStringLiteral("daJoinTableDialog"));
    setFixedSize(493, 362);
    m_lblJoinType = label(this, "lblJoinType", 4, 8);
    m_cbxJoinTypes = dropDown(this, "cbxJoinTypes", 4, 24, 200);
    m_lblJoinTable = label(this, "lblJoinTable", 287, 6);
    m_cbxTables = dropDown(this, "cbxTables", 287, 24, 200);
    m_lblLocalTable = label(this, "lblLocalTable", 4, 53);
    m_lbxFields = ui::Make<QListWidget>(this, "lbxFields");
    m_lbxFields->setGeometry(4, 69, 200, 119);
    m_lblForeignTable = label(this, "lblForeignTable", 287, 53);
    m_lbxJoinFields = ui::Make<QListWidget>(this, "lbxJoinFields");
    m_lbxJoinFields->setGeometry(287, 69, 200, 119);
    m_btnAdd = button(this, "btnAdd", 208, 102);
    m_btnRemove = button(this, "btnRemove", 208, 134);
    m_btnAdd->setEnabled(false);
    m_btnRemove->setEnabled(false);
    m_lblJoinedFields = label(this, "lblJoinedFields", 4, 196);
    m_joins = ui::Make<TppListView>(this, "lvwJoins");
    m_joins->setGeometry(4, 212, 483, 112);
    m_joins->setColumnCount(3);
    m_joins->setColumnWidth(0, 200);
    m_joins->setColumnWidth(1, 83);
    m_joins->setColumnWidth(2, 196);
    m_joins->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_joins->header()->setSectionsClickable(false);
    m_joins->setIconSize(QSize(1, 16));
    // A child of the viewport, because it floats over the operator cell of the selected join and
    // is placed in viewport coordinates.
    m_cbxOperators = ui::Make<QComboBox>(m_joins->viewport(), "cbxOperators");
    m_cbxOperators->hide();
    m_btnOK = button(this, "btnOK", 322, 334);
    m_btnOK->setDefault(true);
    m_btnCancel = button(this, "btnCancel", 409, 334);

    connect(m_lbxFields, &QListWidget::itemSelectionChanged, this, [this] { updateAddButton(); });
    connect(m_lbxJoinFields, &QListWidget::itemSelectionChanged, this, [this] { updateAddButton(); });
    connect(m_btnAdd, &QPushButton::clicked, this, [this] { addClick(); });
    connect(m_btnRemove, &QPushButton::clicked, this, [this] { removeClick(); });
    connect(m_joins, &QTreeWidget::itemSelectionChanged, this, [this] { selectionChanged(); });
    // Acts on the whole selection, not just the line that was double-clicked, since removeClick
    // goes by what is selected.
    connect(m_joins, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* aItem) {
        if (aItem && aItem->isSelected()) removeClick();
    });
    connect(m_joins, &TppListView::ColumnResized, this, [this] { placeOperatorBox(); });
    // The box does not follow the scrolling; it returns with the next change of selection or
    // column width.
    connect(m_joins, &TppListView::Scrolled, this, [this] { m_cbxOperators->hide(); });
    // These boxes use activated, which fires for the user's choices and not for setCurrentIndex.
    // Filling the boxes or moving the operator box to another row therefore writes nothing to the
    // joins.
    connect(m_cbxOperators, &QComboBox::activated, this, [this] { operatorChange(); });
    connect(m_cbxTables, &QComboBox::activated, this, [this] { tableChange(); });
    connect(m_cbxJoinTypes, &QComboBox::activated, this, [this] { joinTypeChange(); });
    connect(m_btnOK, &QPushButton::clicked, this, [this] { EndModal(report::ModalResult::mrOk); });
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { EndModal(report::ModalResult::mrCancel); });
}

// The child widgets still exist at this point, as the base class deletes them later, so freeRows
// may use the list and the box. After an accepted OK m_rows is empty and the joins, now the
// table's, are not deleted.
TdaJoinTableDialog::~TdaJoinTableDialog() {
    freeRows();
}

// The joins in m_rows have no parent, so the dialog owns them and must delete them here. m_rows
// and the list are emptied together to keep their indexes matched.
void TdaJoinTableDialog::freeRows() {
    for (TdaTableJoin* j : m_rows) delete j;
    m_rows.clear();
    m_cbxOperators->hide();
    m_joins->clear();
}

void TdaJoinTableDialog::LoadTexts() {
    setWindowTitle(text(781));
    m_btnAdd->setText(text(713));
    m_btnRemove->setText(text(813));
    m_btnOK->setText(text(17));
    m_btnCancel->setText(text(5));
    const QString alias = m_working ? m_working->TableAlias() : QString();
    m_lblLocalTable->setText(alias + QLatin1Char(' ') + text(763));
    m_lblJoinTable->setText(report::MessageText(779, {alias}));
    m_lblJoinType->setText(text(782));
    m_lblJoinedFields->setText(text(783));
    m_joins->setHeaderLabels({alias + QLatin1Char(' ') + text(760), text(802), QString()});
    setJoinToTexts();
    m_cbxJoinTypes->clear();
    // Index 0 stands for dajtInner, whose value is 1. Init subtracts 1 from the join type to get
    // the index and joinTypeChange adds it back, so all three places must change together.
    for (int i = int(TdaJoinType::dajtInner); i <= int(TdaJoinType::dajtRightOuter); ++i)
        m_cbxJoinTypes->addItem(daJoinTypeName(TdaJoinType(i)));
    m_cbxOperators->clear();
    // Here the index equals the enum value itself: placeOperatorBox and operatorChange convert
    // between them without an offset.
    for (int i = int(TdaJoinOperatorType::dajoEqual); i <= int(TdaJoinOperatorType::dajoLessThanOrEqualTo); ++i)
        m_cbxOperators->addItem(daJoinOperatorName(TdaJoinOperatorType(i)));
    for (QLabel* l : {m_lblJoinType, m_lblJoinTable, m_lblLocalTable, m_lblForeignTable, m_lblJoinedFields})
        l->adjustSize();
}

// Rewrites the captions that name the other table, so it has to run again whenever that table
// changes. With the alias "Customer" and the declared English texts, the label reads "Customer
// Fields" and the third column "Customer Field".
void TdaJoinTableDialog::setJoinToTexts() {
    m_lblForeignTable->setText(tableWord(JoinToTable(), 763));
    m_lblForeignTable->adjustSize();
    m_joins->headerItem()->setText(2, tableWord(JoinToTable(), 760));
}

// Needs the model and the edited table to be set beforehand and does nothing without them. A table
// that already has joins is edited through a copy, so Cancel can simply drop the copy. A table
// without joins is edited directly; there only the join type needs restoring, which is why it is
// remembered first.
void TdaJoinTableDialog::Init() {
    TdaSQL* sql = Model();
    TdaTable* table = editedTable();
    if (!sql || !table) return;
    m_oldJoinType = table->JoinType();
    m_working = table;
    if (table->JoinCount() > 0) {
        m_copy = std::make_unique<TdaTable>(sql);
        m_copy->Assign(table);
        m_working = m_copy.get();
    }
    LoadTexts();
    // The listed joins are held apart from the table until OK.
    while (m_working->JoinCount() > 0) {
        // Detaching a join shortens the working table's list, so index 0 yields the next one each
        // time and the order is kept. The loop ends only because of that detaching.
        TdaTableJoin* j = m_working->Joins(0);
        j->SetParent(nullptr);
        m_rows.push_back(j);
    }
    m_filling = true;
    fillFieldList(m_lbxFields, m_working, m_localFields);
    m_cbxTables->clear();
    for (int i = 0; i < sql->SelectedTableCount(); ++i) {
        TdaTable* t = sql->SelectedTables(i);
        // Leaves out the edited table itself, since it is not offered as its own partner. The SQL
        // alias is compared and not the pointer, because m_working may be the copy, a different
        // object.
        if (t->SQLAlias().compare(m_working->SQLAlias(), Qt::CaseInsensitive) == 0) continue;
        m_cbxTables->addItem(t->TableAlias(), QVariant::fromValue<QObject*>(t));
    }
    // findData gives -1 when the other table is not in the box, which leaves the box without a
    // choice.
    m_cbxTables->setCurrentIndex(m_cbxTables->findData(QVariant::fromValue<QObject*>(JoinToTable())));
    fillFieldList(m_lbxJoinFields, JoinToTable(), m_foreignFields);
    m_cbxJoinTypes->setCurrentIndex(int(m_working->JoinType()) - 1);
    // addRow appends to m_rows again, so the loop runs over a copy; looping over m_rows itself
    // would invalidate its iterators and list joins twice.
    const std::vector<TdaTableJoin*> rows = m_rows;
    m_rows.clear();
    for (TdaTableJoin* j : rows) addRow(j);
    m_lbxFields->clearSelection();
    m_lbxJoinFields->clearSelection();
    m_filling = false;
    updateAddButton();
}

// Fills the list and aFields side by side: addClick uses the list's row number as the index into
// aFields, so the list must not be sorted or filtered on its own. The old field objects are
// destroyed here, so pointers to them must not be kept across a refill.
void TdaJoinTableDialog::fillFieldList(QListWidget* aList, TdaTable* aTable,
                                       std::vector<std::unique_ptr<TdaField>>& aFields) {
    aList->clear();
    aFields.clear();
    if (!aTable || !Model()) return;
    QStringList aliases;
    Model()->GetTableFieldAliases(aTable, aliases, aFields);
    aList->addItems(aliases);
}

// The new item becomes the last line of the list just as the join becomes the last entry of
// m_rows, which keeps the indexes matched. From here on the dialog owns the join, which must have
// no parent.
void TdaJoinTableDialog::addRow(TdaTableJoin* aJoin) {
    m_rows.push_back(aJoin);
    auto* item = new QTreeWidgetItem(m_joins);
    fillRow(item, aJoin);
}

void TdaJoinTableDialog::fillRow(QTreeWidgetItem* aItem, TdaTableJoin* aJoin) {
    aItem->setText(0, aJoin->LocalField() ? aJoin->LocalField()->GetDescription() : QString());
    aItem->setText(1, daJoinOperatorName(aJoin->Operator()));
    aItem->setText(2, aJoin->ForeignField() ? aJoin->ForeignField()->GetDescription() : QString());
}

// Both tests are needed for each list: clearSelection leaves the current row in place, so a
// current row alone does not prove that a field is selected.
void TdaJoinTableDialog::updateAddButton() {
    m_btnAdd->setEnabled(m_lbxFields->currentRow() >= 0 && !m_lbxFields->selectedItems().isEmpty() &&
                         m_lbxJoinFields->currentRow() >= 0 && !m_lbxJoinFields->selectedItems().isEmpty());
}

// Remove works on any number of selected lines, while the operator box needs exactly one.
void TdaJoinTableDialog::selectionChanged() {
    const int selected = int(m_joins->selectedItems().size());
    m_btnRemove->setEnabled(selected > 0);
    placeOperatorBox();
}

void TdaJoinTableDialog::placeOperatorBox() {
    const QList<QTreeWidgetItem*> selected = m_joins->selectedItems();
    if (selected.size() != 1) {
        m_cbxOperators->hide();
        return;
    }
    QTreeWidgetItem* item = selected.first();
    // Shows the join's own operator before the box appears; as the box reacts to activated only,
    // this does not write back.
    m_cbxOperators->setCurrentIndex(int(m_rows.at(size_t(m_joins->IndexOf(item)))->Operator()));
    report::data::PlaceEditor(m_cbxOperators, m_joins, item, 1, report::data::EditorKind::ComboBox);
}

// Lets the model create the join between the two chosen fields, always starting with the "equal"
// operator, and then takes it away from the working table so that it is held like the other rows
// until OK. Note the argument order: the foreign field comes before the operator, the local field
// after it.
void TdaJoinTableDialog::addClick() {
    const int local = m_lbxFields->currentRow(), foreign = m_lbxJoinFields->currentRow();
    if (local < 0 || foreign < 0 || !m_working || !JoinToTable()) return;
    const int before = m_working->JoinCount();
    Model()->AddJoin(m_working, JoinToTable(), m_foreignFields.at(size_t(foreign))->FieldName(),
                     TdaJoinOperatorType::dajoEqual, m_localFields.at(size_t(local))->FieldName());
    // Only if the table's join count grew is there something to list; otherwise the row list stays
    // as it was.
    if (m_working->JoinCount() > before) {
        TdaTableJoin* j = m_working->Joins(m_working->JoinCount() - 1);
        j->SetParent(nullptr);
        addRow(j);
    }
    m_lbxFields->clearSelection();
    m_lbxJoinFields->clearSelection();
    // The current rows are reset along with the selection, so the next join needs a fresh choice
    // on both sides and Add is disabled until then.
    m_lbxFields->setCurrentRow(-1);
    m_lbxJoinFields->setCurrentRow(-1);
    updateAddButton();
}

void TdaJoinTableDialog::removeClick() {
    for (int i = m_joins->ItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* item = m_joins->Item(i);
        if (!item->isSelected()) continue;
        // The join was detached from its table, so no one else would free it.
        delete m_rows.at(size_t(i));
        m_rows.erase(m_rows.begin() + i);
        delete item;
    }
    selectionChanged();
}

void TdaJoinTableDialog::operatorChange() {
    const QList<QTreeWidgetItem*> selected = m_joins->selectedItems();
    if (selected.size() != 1 || m_cbxOperators->currentIndex() < 0) return;
    const int row = m_joins->IndexOf(selected.first());
    TdaTableJoin* j = m_rows.at(size_t(row));
    j->SetOperator(TdaJoinOperatorType(m_cbxOperators->currentIndex()));
    selected.first()->setText(1, daJoinOperatorName(j->Operator()));
}

// Picking the table already in use changes nothing. Picking another one discards the listed joins
// at once, because their foreign fields belong to the former table, and then rebuilds captions and
// field list for the new one.
void TdaJoinTableDialog::tableChange() {
    auto* table = ItemObject<TdaTable>(m_cbxTables->currentData());
    if (!table || !Model()) return;
    TdaTable* current = JoinToTable();
    if (current && current->TableAlias().compare(m_cbxTables->currentText(), Qt::CaseInsensitive) == 0) return;
    freeRows();
    // Stored after the old joins are freed and before the calls below, which ask JoinToTable() for
    // the table to show.
    JoinTable = Model()->FindSelectedTable(table->SQLAlias());
    setJoinToTexts();
    fillFieldList(m_lbxJoinFields, JoinToTable(), m_foreignFields);
    selectionChanged();
    updateAddButton();
}

// Writes the type to the working table immediately: index 0 becomes 1, dajtInner. Without a copy
// this is the real table, so done() has to undo it on Cancel.
void TdaJoinTableDialog::joinTypeChange() {
    if (m_working && m_cbxJoinTypes->currentIndex() >= 0)
        m_working->SetJoinType(TdaJoinType(m_cbxJoinTypes->currentIndex() + 1));
}

// Refuses an empty join list with a message and returns false, upon which done() keeps the dialog
// open. Otherwise the joins go back to the working table and, if that is the copy, the copy's
// contents are assigned to the real table.
bool TdaJoinTableDialog::okClick() {
    if (m_rows.empty()) {
        ui::Message(text(780), ui::MessageKind::Information, ui::Button::Ok);
        return false;
    }
    for (TdaTableJoin* j : m_rows) j->SetParent(m_working);
    // Emptied without deleting, because the joins now belong to the working table; leaving them
    // here would make freeRows delete them a second time.
    m_rows.clear();
    m_joins->clear();
    if (m_copy) editedTable()->Assign(m_copy.get());
    // The joins changed: the query's text is written again.
    if (Model()) Model()->DoChange();
    return true;
}

// The check is made here so that a refused OK can still stop the closing: returning before
// TppForm::done leaves the dialog open, with its result set back to 0. Any other result counts as
// Cancel. With a copy there is nothing to undo, as the changes went to the copy, which is
// destroyed with the dialog.
void TdaJoinTableDialog::done(int r) {
    if (r == int(report::ModalResult::mrOk)) {
        if (!okClick()) {
            setResult(0);
            return;
        }
    } else if (!m_copy && editedTable()) {
        // Cancel leaves the table as it was: its join type too.
        editedTable()->SetJoinType(m_oldJoinType);
    }
    TppForm::done(r);
}

// Search Criteria dialog ----------------------------------------------------------------------

TdaCriteriaDialog::TdaCriteriaDialog(QObject* aOwner) : TppForm(aOwner) {
    report::data::DeclareQueryDesignerTexts();
    setObjectName(QStringLiteral("daCriteriaDialog"));
    setFixedSize(341, 161);
    setWindowTitle(text(819));
    m_lblField = label(this, "lblField", 8, 8);
    cbxAvailableFields = dropDown(this, "cbxAvailableFields", 8, 24, 233);
    m_lblOperator = label(this, "lblOperator", 8, 61);
    cbxOperators = dropDown(this, "cbxOperators", 8, 77, 233);
    m_lblValue = label(this, "lblValue", 8, 109);
    edtValue = ui::Make<QLineEdit>(this, "edtValue");
    edtValue->setGeometry(8, 128, 233, edtValue->sizeHint().height());
    m_btnOK = button(this, "btnOK", 261, 21);
    m_btnOK->setDefault(true);
    m_btnCancel = button(this, "btnCancel", 261, 46);
    m_btnOK->setText(text(17));
    m_btnCancel->setText(text(5));
    m_lblField->setText(text(760));
    m_lblOperator->setText(text(802));
    m_lblValue->setText(text(837));
    for (QLabel* l : {m_lblField, m_lblOperator, m_lblValue}) l->adjustSize();
    report::data::FillCriteriaOperators(cbxOperators);
    // Starts without an operator, so that the user has to pick one deliberately; OK refuses index
    // -1.
    cbxOperators->setCurrentIndex(-1);
    // Field and operator are both required, and the dialog stays open after the warning. The value
    // is not checked, so an empty one is accepted.
    connect(m_btnOK, &QPushButton::clicked, this, [this] {
        if (cbxAvailableFields->currentIndex() < 0 || cbxOperators->currentIndex() < 0) {
            ShowWarning(text(806));
            return;
        }
        EndModal(report::ModalResult::mrOk);
    });
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { EndModal(report::ModalResult::mrCancel); });
}

TdaField* TdaCriteriaDialog::SelectedField() const {
    return ItemObject<TdaField>(cbxAvailableFields->currentData());
}

// Calculated Fields dialog --------------------------------------------------------------------

TdaFunctionDialog::TdaFunctionDialog(QObject* aOwner) : TppForm(aOwner) {
    report::data::DeclareQueryDesignerTexts();
    setObjectName(QStringLiteral("daFunctionDialog"));
    setFixedSize(341, 110);
    setWindowTitle(text(736));
    m_lblFunction = label(this, "lblFunction", 8, 8);
    cbxFunctions = dropDown(this, "cbxFunctions", 8, 24, 233);
    m_lblField = label(this, "lblField", 8, 61);
    cbxAvailableFields = dropDown(this, "cbxAvailableFields", 8, 77, 233);
    m_btnOK = button(this, "btnOK", 261, 21);
    m_btnOK->setDefault(true);
    m_btnCancel = button(this, "btnCancel", 261, 46);
    m_btnOK->setText(text(17));
    m_btnCancel->setText(text(5));
    m_lblFunction->setText(text(766));
    m_lblField->setText(text(799));
    for (QLabel* l : {m_lblFunction, m_lblField}) l->adjustSize();
    // Uses currentIndexChanged, unlike the join dialog's boxes, so that a function set by code
    // also switches the field box.
    connect(cbxFunctions, &QComboBox::currentIndexChanged, this, [this] { UpdateFieldBox(); });
    connect(m_btnOK, &QPushButton::clicked, this, [this] {
        // Count is accepted without a field; any other function needs one. With nothing chosen in
        // the function box the index is -1, which is not Count, so OK is refused even when a field
        // is selected.
        const bool count = cbxFunctions->currentIndex() == int(TdaCalcType::dacaCount);
        if (!count && (cbxFunctions->currentIndex() < 0 || cbxAvailableFields->currentIndex() < 0)) {
            setResult(0);
            ui::Message(QStringLiteral("Please select a function and a numeric field."), ui::MessageKind::Error,
                        ui::Button::Ok);
            return;
        }
        EndModal(report::ModalResult::mrOk);
    });
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { EndModal(report::ModalResult::mrCancel); });
}

// Choosing Count disables the field box but does not clear it, so this can still return a field
// then; callers should look at the function first.
TdaField* TdaFunctionDialog::SelectedField() const {
    return ItemObject<TdaField>(cbxAvailableFields->currentData());
}

void TdaFunctionDialog::UpdateFieldBox() {
    const bool enabled = cbxFunctions->currentIndex() != int(TdaCalcType::dacaCount);
    cbxAvailableFields->setEnabled(enabled);
    m_lblField->setEnabled(enabled);
}

// The signal reports changes only, so the state is set once more on showing, for a function box
// whose index has not changed since construction.
void TdaFunctionDialog::showEvent(QShowEvent* event) {
    TppForm::showEvent(event);
    UpdateFieldBox();
}

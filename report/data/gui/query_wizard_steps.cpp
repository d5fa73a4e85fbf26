/*
 * Implements the wizard's seven pages on top of shared base pages. On the first six, two lists
 * mirror parts of the query in m_sql: the GetAvailable and GetSelected pairs supply the entries,
 * the Fill methods their text, and AddSelected and RemoveSelected change the query at once, with
 * null for an entry that was not added or removed. CreateControls calls the inherited version
 * first and adds its extras to what that built, so later methods test for missing controls.
 * Refresh brings the page in line with the query again, and Apply reports whether the step's
 * choices hold. The last page edits the query's description and pipeline name and records what to
 * do next.
 */
#include "report/data/gui/query_wizard.h"
#include "report/data/gui/internal/query_wizard_shared.h"
#include "report/data/gui/internal/context_popup.h"

using namespace querywizard;

// Step 1: tables ----------------------------------------------------------------------------

TdaWizardTablePage::TdaWizardTablePage(TdaQueryWizardDialog* aForm, QStackedWidget* aPageControl)
    : TdaWizardDualListPage(aForm, aPageControl, 0) {
    m_tabSheet->setObjectName(QStringLiteral("tshTables"));
}

QString TdaWizardTablePage::GetCaption() const { return text(836); }
QString TdaWizardTablePage::Instruction() const { return text(822); }
QImage TdaWizardTablePage::Picture() const { return drawn<TdaSelectTablesBitmap>(); }

// Gives 172 under the same condition that makes CreateControls place the Join button at y 194, and
// 0 without a query or without manual joins. The two conditions have to stay in step.
int TdaWizardTablePage::SelectedListHeight() const { return m_sql && m_sql->IsManualJoinAllowed() ? 172 : 0; }

void TdaWizardTablePage::CreateControls() {
    TdaWizardDualListPage::CreateControls();
    // Without the lists there is nothing to extend, and m_sql is used unchecked from here on.
    if (!m_available) return;
    // A view does not take ownership of its delegate, so the list is made its parent and deletes
    // it.
    m_available->setItemDelegate(new JoinableDelegate(m_available));
    if (m_sql->IsManualJoinAllowed()) {
        m_btnJoin = button(m_pnlLists, "btnJoin", 337, 194, 75, 23);
        m_btnJoin->setText(text(778));
        // The button waits for a click on a table that has joins; see SelectedItemClicked.
        m_btnJoin->setEnabled(false);
        connect(m_btnJoin, &QPushButton::clicked, this, [this] { ui::RunGuarded(m_tabSheet, [&] { JoinClick(); }); });
    }
}

void TdaWizardTablePage::Refresh() {
    TdaWizardDualListPage::Refresh();
    // The button exists only where manual joins are allowed. Refilling the list may put another
    // table on the recorded line, so the line is forgotten, with -1 for none, and the button waits
    // for a new click.
    if (m_btnJoin) m_btnJoin->setEnabled(false);
    m_clickedLine = -1;
}

// The step holds once at least one table is chosen.
bool TdaWizardTablePage::Apply() { return m_sql && m_sql->SelectedTableCount() > 0; }

void TdaWizardTablePage::FillAvailableItem(QObject* aEntry, QListWidgetItem* aLine) {
    if (auto* t = qobject_cast<TdaTable*>(aEntry)) aLine->setText(t->TableAlias());
}

void TdaWizardTablePage::FillSelectedItem(QObject* aEntry, QListWidgetItem* aLine) {
    if (auto* t = qobject_cast<TdaTable*>(aEntry)) aLine->setText(t->TableAlias());
}

QObject* TdaWizardTablePage::RemoveSelected(int aIndex) { return m_sql->DeselectTable(aIndex); }
// The list is asked for again on each call, so an index is good only until the query changes.
// QList::value gives null for an index outside the list, where operator[] would not be allowed.
QObject* TdaWizardTablePage::GetAvailable(int aIndex) { return m_sql->UnselectedTables().value(aIndex); }
int TdaWizardTablePage::GetAvailableCount() { return int(m_sql->UnselectedTables().size()); }
QObject* TdaWizardTablePage::GetSelected(int aIndex) { return m_sql->SelectedTables(aIndex); }
int TdaWizardTablePage::GetSelectedCount() { return m_sql->SelectedTableCount(); }

// Takes the table out of the unselected ones by index and selects it, joined to the selected table
// that GetJoinTargetIndex names. A bad index or a table that cannot be joined gives null and
// leaves the query as it was.
QObject* TdaWizardTablePage::AddSelected(int aIndex) {
    TdaTable* table = m_sql->UnselectedTables().value(aIndex);
    if (!table || !table->Joinable()) return nullptr;
    return m_sql->SelectTable(aIndex, m_sql->GetJoinTargetIndex(table));
}

// Remembers the line for JoinClick and enables the button just for a table that has joins. A line
// without a table entry disables it.
void TdaWizardTablePage::SelectedItemClicked(int aLine) {
    m_clickedLine = aLine;
    auto* table = qobject_cast<TdaTable*>(entryOf(m_selected->item(aLine)));
    if (m_btnJoin) m_btnJoin->setEnabled(table && table->JoinCount() > 0);
}

// Opens the join of the clicked table with its partner. The partner is found through the foreign
// field of the first join, so Joins(0) is read only after JoinCount has been tested, and a single
// selected table has nothing to be joined with. The partner's alias goes first, the clicked
// table's second. The list is refilled only when the edit reports success.
void TdaWizardTablePage::JoinClick() {
    auto* table = qobject_cast<TdaTable*>(entryOf(m_selected->item(m_clickedLine)));
    if (!table || m_sql->SelectedTableCount() <= 1 || table->JoinCount() == 0) return;
    TdaField* foreign = table->Joins(0)->ForeignField();
    if (!foreign) return;
    if (m_sql->EditTableJoin(foreign->TableSQLAlias(), table->SQLAlias())) FillSelectedList();
}

// Step 2: fields ----------------------------------------------------------------------------

TdaWizardFieldPage::TdaWizardFieldPage(TdaQueryWizardDialog* aForm, QStackedWidget* aPageControl)
    : TdaWizardDualListPage(aForm, aPageControl, doSelectAll | doMoveButtons | doOptionGroup) {
    m_tabSheet->setObjectName(QStringLiteral("tshFields"));
    // This page sets the option itself in Refresh, from the fields that remain unchosen.
    m_optionFollowsSelection = false;
}

QString TdaWizardFieldPage::GetCaption() const { return text(763); }
QString TdaWizardFieldPage::Instruction() const { return text(821); }
QImage TdaWizardFieldPage::Picture() const { return drawn<TdaSelectFieldsBitmap>(); }

void TdaWizardFieldPage::Refresh() {
    TdaWizardDualListPage::Refresh();
    // With no lists the page was not built, and GetAvailableCount would use m_sql unchecked.
    if (!m_available) return;
    // The first visit takes every field; later visits keep a choice of fields while some
    // remain unchosen.
    SetOptionIndex(m_initialized && GetAvailableCount() > 0 ? 1 : 0);
}

// Option 0 takes every field and option 1 gives them all back, so switching to 1 starts from an
// empty choice. Any other index changes nothing here.
void TdaWizardFieldPage::OptionClick() {
    TdaWizardDualListPage::OptionClick();
    if (OptionIndex() == 0) SelectAllClick();
    else if (OptionIndex() == 1) DeselectAllClick();
}

void TdaWizardFieldPage::FillAvailableItem(QObject* aEntry, QListWidgetItem* aLine) {
    if (auto* f = qobject_cast<TdaField*>(aEntry)) aLine->setText(f->GetDescription());
}

// A chosen field is shown by its alias in the query, while the available list shows its
// description.
void TdaWizardFieldPage::FillSelectedItem(QObject* aEntry, QListWidgetItem* aLine) {
    if (auto* f = qobject_cast<TdaField*>(aEntry)) aLine->setText(f->Alias());
}

QObject* TdaWizardFieldPage::RemoveSelected(int aIndex) { return m_sql->DeselectField(aIndex); }
QObject* TdaWizardFieldPage::GetAvailable(int aIndex) { return m_sql->AvailableSelectFields().value(aIndex); }
int TdaWizardFieldPage::GetAvailableCount() { return int(m_sql->AvailableSelectFields().size()); }
QObject* TdaWizardFieldPage::GetSelected(int aIndex) { return m_sql->SelectFields(aIndex); }
int TdaWizardFieldPage::GetSelectedCount() { return m_sql->SelectFieldCount(); }
QObject* TdaWizardFieldPage::AddSelected(int aIndex) { return m_sql->SelectField(aIndex); }

// Step 3: calculations ----------------------------------------------------------------------

TdaWizardCalcPage::TdaWizardCalcPage(TdaQueryWizardDialog* aForm, QStackedWidget* aPageControl)
    : TdaWizardDualListPage(aForm, aPageControl, doMoveButtons | doOptionGroup) {
    m_tabSheet->setObjectName(QStringLiteral("tshCalcs"));
    // What AddSelected returns here is a new calculation, not the field that was available, so
    // entries do not pass from one list to the other.
    m_entriesLeave = false;
}

// Defined here, where the dialog's type is known in full, as a unique_ptr needs in order to delete
// what it holds.
TdaWizardCalcPage::~TdaWizardCalcPage() = default;

QString TdaWizardCalcPage::GetCaption() const { return text(735); }
QString TdaWizardCalcPage::Instruction() const { return text(714); }
QImage TdaWizardCalcPage::Picture() const { return drawn<TdaGroupFieldsBitmap>(); }

void TdaWizardCalcPage::CreateControls() {
    TdaWizardDualListPage::CreateControls();
    if (!m_available) return;
    // One dialog serves both adding and changing a calculation, and the page owns it. It stays
    // null when the lists were not built, which AddSelected and FunctionClick test for.
    m_dialog = std::make_unique<TdaFunctionDialog>(nullptr);
    fillFunctions();
    m_btnFunction = button(m_pnlLists, "btnFunction", 314, 145, 75, 23);
    m_btnFunction->setText(text(766));
    connect(m_btnFunction, &QPushButton::clicked, this, [this] { ui::RunGuarded(m_tabSheet, [&] { FunctionClick(); }); });
}

// Lists the functions from dacaAvg to dacaSum in the order of the enum. The other methods cast
// between the combo's index and TdaCalcType directly, so dacaAvg must be 0 and the entries must
// not be sorted, filtered or given a heading.
void TdaWizardCalcPage::fillFunctions() {
    m_dialog->cbxFunctions->clear();
    for (int i = int(TdaCalcType::dacaAvg); i <= int(TdaCalcType::dacaSum); ++i)
        m_dialog->cbxFunctions->addItem(daCalcTypeName(TdaCalcType(i)));
}

void TdaWizardCalcPage::FillAvailableItem(QObject* aEntry, QListWidgetItem* aLine) {
    if (auto* f = qobject_cast<TdaField*>(aEntry)) aLine->setText(f->GetDescription());
}

void TdaWizardCalcPage::FillSelectedItem(QObject* aEntry, QListWidgetItem* aLine) {
    if (auto* f = qobject_cast<TdaField*>(aEntry)) aLine->setText(f->Alias());
}

QObject* TdaWizardCalcPage::RemoveSelected(int aIndex) { return m_sql->RemoveCalcField(aIndex); }
QObject* TdaWizardCalcPage::GetAvailable(int aIndex) { return m_sql->AvailableFields().value(aIndex); }
int TdaWizardCalcPage::GetAvailableCount() { return int(m_sql->AvailableFields().size()); }
QObject* TdaWizardCalcPage::GetSelected(int aIndex) { return m_sql->CalcFields(aIndex); }
int TdaWizardCalcPage::GetSelectedCount() { return m_sql->CalcFieldCount(); }

// Asks for a field and a function in the dialog, with the field at aIndex and Sum preset, and then
// adds the calculation. Every way out before AddCalcField leaves the query unchanged: no dialog,
// no selectable field, a cancelled dialog or an empty choice.
QObject* TdaWizardCalcPage::AddSelected(int aIndex) {
    if (!m_dialog) return nullptr;
    TdaNameList names;
    m_sql->GetSelectableFieldNames(names);
    if (names.isEmpty()) {
        refuse(QStringLiteral("Unable to create calculated field.\n\nThere are no numeric fields on which to base "
                              "calculations."));
        return nullptr;
    }
    QComboBox* fields = m_dialog->cbxAvailableFields;
    fields->clear();
    int preset = 0;
    // aIndex counts in AvailableFields, while the combo is filled from another list, so the two
    // positions may differ. The field is therefore matched by its object, and the first entry
    // stays preset when there is no match.
    TdaField* chosen = m_sql->AvailableFields().value(aIndex);
    for (int i = 0; i < names.size(); ++i) {
        // The object travels with the entry as its data, so the field need not be looked up again
        // by its name.
        fields->addItem(names[i].Name, QVariant::fromValue<QObject*>(names[i].Object.data()));
        if (names[i].Object.data() == chosen) preset = i;
    }
    fields->setCurrentIndex(preset);
    m_dialog->cbxFunctions->setCurrentIndex(int(TdaCalcType::dacaSum));
    if (m_dialog->ShowModal() != report::ModalResult::mrOk) return nullptr;
    TdaField* field = m_dialog->SelectedField();
    // An index of -1 means that no function is chosen and would not be a valid TdaCalcType.
    if (!field || m_dialog->cbxFunctions->currentIndex() < 0) return nullptr;
    // The field is passed by its Tag and not by aIndex, because the user may have picked another
    // one in the dialog.
    TdaCalculation* calc = m_sql->AddCalcField(field->Tag());
    if (!calc) return nullptr;
    calc->SetCalcType(TdaCalcType(m_dialog->cbxFunctions->currentIndex()));
    // The alias is asked for after the type is set, so that it is worked out for the chosen
    // function, and is then made unique among the query's fields.
    calc->SetAlias(calc->DefaultAlias());
    m_sql->MakeFieldAliasUnique(calc, true);
    return calc;
}

// Changes the field and function of an existing calculation through the same dialog. Of several
// selected lines only the first is edited, and a cancelled dialog changes nothing.
void TdaWizardCalcPage::FunctionClick() {
    const QList<int> lines = selectedLines(m_selected);
    if (lines.isEmpty() || !m_dialog) return;
    auto* calc = qobject_cast<TdaCalculation*>(entryOf(m_selected->item(lines.first())));
    if (!calc) return;
    TdaNameList names;
    m_sql->GetSelectableFieldNames(names);
    QComboBox* fields = m_dialog->cbxAvailableFields;
    fields->clear();
    int preset = 0;
    for (int i = 0; i < names.size(); ++i) {
        fields->addItem(names[i].Name, QVariant::fromValue<QObject*>(names[i].Object.data()));
        auto* f = qobject_cast<TdaField*>(names[i].Object.data());
        // The calculation is an object of its own and is not matched by pointer here, so its
        // source field is found by table alias and field name together. The name alone could match
        // a field of another table.
        if (f && f->TableSQLAlias() == calc->TableSQLAlias() && f->FieldName() == calc->FieldName()) preset = i;
    }
    fields->setCurrentIndex(names.isEmpty() ? -1 : preset);
    // The combo ends at Sum, so a type beyond it has no entry and is shown as Sum.
    m_dialog->cbxFunctions->setCurrentIndex(
        calc->CalcType() <= TdaCalcType::dacaSum ? int(calc->CalcType()) : int(TdaCalcType::dacaSum));
    if (m_dialog->ShowModal() != report::ModalResult::mrOk) return;
    if (TdaField* field = m_dialog->SelectedField()) {
        // The qualified call runs the TdaField version even if TdaCalculation overrides Assign, so
        // just the field part is taken from the chosen field. The child type is set again
        // afterwards, so that the object still counts as a calculation whatever Assign copied.
        calc->TdaField::Assign(field);
        calc->SetChildType(report::data::kCalcField);
    }
    calc->SetCalcType(TdaCalcType(m_dialog->cbxFunctions->currentIndex()));
    calc->SetAlias(calc->DefaultAlias());
    m_sql->MakeFieldAliasUnique(calc, true);
    // The sort order may refer to this calculation, so it is synchronized before the change is
    // announced.
    m_sql->SyncOrderByCalcFields();
    m_sql->DoChange();
    // Only the text of this line changes, so the list is not refilled and its selection stays.
    FillSelectedItem(calc, m_selected->item(lines.first()));
}

// Step 4: grouping --------------------------------------------------------------------------

TdaWizardGroupPage::TdaWizardGroupPage(TdaQueryWizardDialog* aForm, QStackedWidget* aPageControl)
    : TdaWizardDualListPage(aForm, aPageControl, doSelectAll | doMoveButtons | doOptionGroup) {
    m_tabSheet->setObjectName(QStringLiteral("tshGroup"));
    // The option is derived from the query in Refresh: grouped when there are group fields or
    // aggregates.
    m_optionFollowsSelection = false;
}

QString TdaWizardGroupPage::GetCaption() const { return text(767); }
QString TdaWizardGroupPage::Instruction() const { return text(770); }
QImage TdaWizardGroupPage::Picture() const { return drawn<TdaGroupFieldsBitmap>(); }

void TdaWizardGroupPage::Refresh() {
    TdaWizardDualListPage::Refresh();
    // While OptionClick runs it decides the option itself, and setting it here would work against
    // that.
    if (!m_available || m_inOption) return;
    SetOptionIndex(m_sql->GroupByFieldCount() > 0 || m_sql->HasAggregates() ? 1 : 0);
}

// Carries the option into the query. Option 0 frees the group fields, unless aggregates need them:
// then the option goes back to 1, with a message once the page is initialized. Option 1
// synchronizes the group fields with the selected ones, provided there are any. m_inOption marks a
// running call, so that a call made from within it neither synchronizes nor refreshes a second
// time.
void TdaWizardGroupPage::OptionClick() {
    const bool nested = m_inOption;
    m_inOption = true;
    if (OptionIndex() == 0) {
        if (m_sql->HasAggregates()) {
            if (m_initialized) refuse(text(768) + QStringLiteral("\n\n") + text(721));
            SetOptionIndex(1);
        } else {
            m_sql->FreeGroupByFields();
        }
    } else if (OptionIndex() == 1 && m_sql->SelectFieldCount() > 0 && !nested) {
        m_sql->SyncGroupByFields();
    }
    // Restores the value found on entry instead of clearing it, so an inner call does not end the
    // outer call's protection.
    m_inOption = nested;
    if (m_pnlLists) m_pnlLists->setVisible(OptionIndex() == 1);
    // Calls the inherited Refresh on purpose. This page's own version would set the option again,
    // and with no group fields and no aggregates it would turn a fresh choice of 1 back into 0.
    if (!nested) TdaWizardDualListPage::Refresh();
}

// Calculations need at least one group field here: two calculations and no group field give a
// message and false, while a query without calculations passes.
bool TdaWizardGroupPage::Apply() {
    if (m_sql->CalcFieldCount() > 0 && m_sql->GroupByFieldCount() == 0) {
        refuse(text(726) + QStringLiteral("\n\n") + text(722));
        return false;
    }
    return true;
}

void TdaWizardGroupPage::FillAvailableItem(QObject* aEntry, QListWidgetItem* aLine) {
    if (auto* f = qobject_cast<TdaField*>(aEntry)) aLine->setText(f->GetDescription());
}

void TdaWizardGroupPage::FillSelectedItem(QObject* aEntry, QListWidgetItem* aLine) {
    if (auto* f = qobject_cast<TdaField*>(aEntry)) aLine->setText(f->GetDescription());
}

// Null means that the query kept the field. The refusal is only noted here, because a message for
// each field would interrupt the removal of several; deselectedBatch reports it.
QObject* TdaWizardGroupPage::RemoveSelected(int aIndex) {
    QObject* entry = m_sql->RemoveGroupByField(aIndex);
    if (!entry) m_refused = true;
    return entry;
}

// Shows one message however many fields were refused, and clears the flag first so that the next
// batch starts afresh.
void TdaWizardGroupPage::deselectedBatch() {
    if (!m_refused) return;
    m_refused = false;
    refuse(text(768) + QStringLiteral("\n\n") + text(723));
}

QObject* TdaWizardGroupPage::GetAvailable(int aIndex) { return m_sql->AvailableGroupByFields().value(aIndex); }
int TdaWizardGroupPage::GetAvailableCount() { return int(m_sql->AvailableGroupByFields().size()); }
QObject* TdaWizardGroupPage::GetSelected(int aIndex) { return m_sql->GroupByFields(aIndex); }
int TdaWizardGroupPage::GetSelectedCount() { return m_sql->GroupByFieldCount(); }
QObject* TdaWizardGroupPage::AddSelected(int aIndex) { return m_sql->AddGroupByField(aIndex); }

// Step 5: search criteria -------------------------------------------------------------------

TdaWizardSearchPage::TdaWizardSearchPage(TdaQueryWizardDialog* aForm, QStackedWidget* aPageControl)
    : TdaWizardDualListPage(aForm, aPageControl, doMoveButtons | doOptionGroup) {
    m_tabSheet->setObjectName(QStringLiteral("tshSearch"));
    // Criteria are not moved over from the available fields; they are made by the menu commands.
    m_entriesLeave = false;
}

// Defined here for the same reason as the destructor of the calculations page: the unique_ptr
// needs the dialog's full type.
TdaWizardSearchPage::~TdaWizardSearchPage() = default;

QString TdaWizardSearchPage::GetCaption() const { return text(818); }
QString TdaWizardSearchPage::Instruction() const { return text(786) + QStringLiteral("\n\n\n") + text(816); }
QImage TdaWizardSearchPage::Picture() const { return drawn<TdaSearchCriteriaBitmap>(); }

// Turns the dual-list page into a single list. The left half is hidden rather than deleted, so
// that inherited code can go on using its widgets, and the right half is widened over its place. A
// context menu then takes over the work of the missing buttons.
void TdaWizardSearchPage::CreateControls() {
    TdaWizardDualListPage::CreateControls();
    if (!m_available) return;
    for (QWidget* w : std::initializer_list<QWidget*>{m_available, m_lblAvailable, m_bvlAvailable, m_btnSelect, m_btnDeselect})
        w->hide();
    // The frame runs from 8 to 478 and the list from 16 to 432, which leaves a strip free inside
    // the frame on the right.
    m_bvlSelected->setGeometry(8, m_bvlSelected->y(), 470, m_bvlSelected->height());
    m_selected->setGeometry(16, m_selected->y(), 416, m_selected->height());
    m_lblSelected->move(16, 0);
    m_selected->setItemDelegate(new CriteriaDelegate(m_selected));
    m_dialog = std::make_unique<TdaCriteriaDialog>(nullptr);

    // The tab sheet is the parent and deletes the menu.
    m_menu = new QMenu(m_tabSheet);
    m_menu->setObjectName(QStringLiteral("mnuCriteria"));
    // Adds one command to the menu. The slot pointer is captured by value, because the action
    // fires long after this function has returned.
    auto add = [this](const char* aName, int aText, void (TdaWizardSearchPage::*aSlot)()) {
        QAction* a = m_menu->addAction(text(aText));
        a->setObjectName(QString::fromLatin1(aName));
        connect(a, &QAction::triggered, this, [this, aSlot] { ui::RunGuarded(m_tabSheet, [&] { (this->*aSlot)(); }); });
    };
    add("mniInsertCriteria", 774, &TdaWizardSearchPage::InsertCriteriaClick);
    add("mniInsertOR", 776, &TdaWizardSearchPage::InsertORClick);
    add("mniInsertNOT", 775, &TdaWizardSearchPage::InsertNOTClick);
    m_menu->addSeparator();
    add("mniEditCriteria", 756, &TdaWizardSearchPage::EditCriteriaClick);
    m_menu->addSeparator();
    add("mniRemove", 813, &TdaWizardSearchPage::RemoveClick);
    m_menu->addSeparator();
    add("mniAddParentheses", 716, &TdaWizardSearchPage::AddParenthesesClick);
    add("mniRemoveParentheses", 814, &TdaWizardSearchPage::RemoveParenthesesClick);
    // A right click is a click on a line: the lines it selected are the ones the commands
    // work on.
    report::data::PopupOnContextMenu(m_selected, m_menu, [this] { m_lineIndexes = selectedLines(m_selected); });
}

// The deletion goes from the last criteria to the first and ends because each deleted one leaves
// the query and lowers CriteriaCount. The change is announced once, after the last of them is
// gone.
bool TdaWizardSearchPage::Apply() {
    // "All Rows" means what it says: the criteria the list no longer shows are dropped.
    if (OptionIndex() == 0 && m_sql->CriteriaCount() > 0) {
        while (m_sql->CriteriaCount() > 0) delete m_sql->Criteria(m_sql->CriteriaCount() - 1);
        m_sql->DoChange();
        FillSelectedList();
    }
    return true;
}

void TdaWizardSearchPage::FillAvailableItem(QObject* aEntry, QListWidgetItem* aLine) {
    if (auto* f = qobject_cast<TdaField*>(aEntry)) aLine->setText(f->GetDescription());
}

void TdaWizardSearchPage::FillSelectedItem(QObject* aEntry, QListWidgetItem* aLine) {
    if (auto* c = qobject_cast<TdaCriteria*>(aEntry)) aLine->setText(c->GetDescription());
}

// Choosing and giving back through the lists does nothing on this step.
QObject* TdaWizardSearchPage::RemoveSelected(int) { return nullptr; }
QObject* TdaWizardSearchPage::AddSelected(int) { return nullptr; }
QObject* TdaWizardSearchPage::GetAvailable(int aIndex) { return m_sql->AvailableCriteriaFields().value(aIndex); }
int TdaWizardSearchPage::GetAvailableCount() { return int(m_sql->AvailableCriteriaFields().size()); }
QObject* TdaWizardSearchPage::GetSelected(int aIndex) { return m_sql->Criteria(aIndex); }
int TdaWizardSearchPage::GetSelectedCount() { return m_sql->CriteriaCount(); }

// Keeps the lines of the latest click for the menu commands, which read them through
// recordedLines.
void TdaWizardSearchPage::SelectedItemClicked(int) { m_lineIndexes = selectedLines(m_selected); }

// Falls back to the list's present selection when no click has been recorded. The result may still
// be empty, so callers handle that case.
QList<int> TdaWizardSearchPage::recordedLines() const {
    return m_lineIndexes.isEmpty() ? selectedLines(m_selected) : m_lineIndexes;
}

// Builds a new criteria from the dialog and places it at the first recorded line, or at the top
// when there is none. The line that was there moves down by one.
void TdaWizardSearchPage::InsertCriteriaClick() {
    TdaNameList names;
    m_sql->GetCriteriaFieldNames(names);
    QComboBox* fields = m_dialog->cbxAvailableFields;
    fields->clear();
    for (const TdaNameItem& name : names) fields->addItem(name.Name, QVariant::fromValue<QObject*>(name.Object.data()));
    // An index of -1 leaves the combo without a choice when there are no fields to offer.
    fields->setCurrentIndex(names.isEmpty() ? -1 : 0);
    m_dialog->cbxOperators->setCurrentIndex(0);
    if (m_dialog->ShowModal() != report::ModalResult::mrOk) return;
    TdaField* field = m_dialog->SelectedField();
    if (!field) return;
    const QList<int> lines = recordedLines();
    const int position = lines.isEmpty() ? 0 : lines.first();
    TdaCriteria* c = m_sql->AddCriteria(field->Tag());
    if (!c) return;
    m_sql->MoveChild(c, m_sql->CriteriaCount() - 1, position);
    // A combo without a choice reports -1, which is raised to 0, the first operator. The combo's
    // entries must keep the order of TdaCriteriaOperatorType, since the index is cast directly.
    c->SetOperator(TdaCriteriaOperatorType(std::max(0, m_dialog->cbxOperators->currentIndex())));
    c->SetValue(m_dialog->edtValue->text());
    // The levels depend on where a criteria stands between the parentheses, so they are worked out
    // after the move and before the change is announced.
    m_sql->UpdateCriteriaLevels();
    m_sql->DoChange();
    Refresh();
}

// Works on exactly one line, and only on a criteria of the field type, since OR, NOT and
// parenthesis lines carry no field to edit.
void TdaWizardSearchPage::EditCriteriaClick() {
    const QList<int> lines = recordedLines();
    if (lines.size() != 1) return;
    auto* c = qobject_cast<TdaCriteria*>(entryOf(m_selected->item(lines.first())));
    if (!c || c->CriteriaType() != TdaCriteriaType::dacrField) return;
    TdaNameList names;
    m_sql->GetCriteriaFieldNames(names);
    QComboBox* fields = m_dialog->cbxAvailableFields;
    fields->clear();
    int preset = names.isEmpty() ? -1 : 0;
    for (int i = 0; i < names.size(); ++i) {
        fields->addItem(names[i].Name, QVariant::fromValue<QObject*>(names[i].Object.data()));
        auto* f = qobject_cast<TdaField*>(names[i].Object.data());
        // The criteria's field is compared by table alias and field name, because it need not be
        // the same object as the one in the combo. Without a match the first entry stays preset.
        if (f && c->Field() && f->TableSQLAlias() == c->Field()->TableSQLAlias() &&
            f->FieldName() == c->Field()->FieldName())
            preset = i;
    }
    fields->setCurrentIndex(preset);
    m_dialog->cbxOperators->setCurrentIndex(int(c->Operator()));
    if (m_dialog->ShowModal() != report::ModalResult::mrOk) return;
    TdaField* chosen = m_dialog->SelectedField();
    if (!chosen) return;
    // The criteria gets a copy of its own, so the object offered in the dialog stays where it
    // belongs. The copy is filled before SetParent attaches it, so it is complete when the
    // criteria receives it.
    auto* copy = new TdaField(c);
    copy->Assign(chosen);
    copy->SetParent(c);
    c->SetOperator(TdaCriteriaOperatorType(std::max(0, m_dialog->cbxOperators->currentIndex())));
    c->SetValue(m_dialog->edtValue->text());
    m_sql->DoChange();
    FillSelectedItem(c, m_selected->item(lines.first()));
}

// OR goes in at the first recorded line, or at the top when no line is recorded. Refresh then
// rebuilds the list, as the lines below have moved.
void TdaWizardSearchPage::InsertORClick() {
    const QList<int> lines = recordedLines();
    m_sql->InsertCriteria(lines.isEmpty() ? 0 : lines.first(), TdaCriteriaType::dacrOR);
    Refresh();
}

void TdaWizardSearchPage::InsertNOTClick() {
    const QList<int> lines = recordedLines();
    m_sql->InsertCriteria(lines.isEmpty() ? 0 : lines.first(), TdaCriteriaType::dacrNOT);
    Refresh();
}

void TdaWizardSearchPage::RemoveClick() {
    const QList<int> lines = recordedLines();
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) m_sql->RemoveCriteria(*it);
    Refresh();
}

void TdaWizardSearchPage::AddParenthesesClick() {
    // The list is rebuilt only if the query accepted the lines.
    if (m_sql->AddParentheses(recordedLines())) Refresh();
}

void TdaWizardSearchPage::RemoveParenthesesClick() {
    if (m_sql->RemoveParentheses(recordedLines())) Refresh();
}

// Takes parenthesis lines out of the selection before moving, so that MoveLines passes over them
// and just the remaining lines change place. The levels are worked out again afterwards, since a
// line may have crossed a parenthesis.
void TdaWizardSearchPage::moveCriteria(int aDirection) {
    // Parenthesis lines never move.
    for (int i = 0; i < m_selected->count(); ++i) {
        auto* c = qobject_cast<TdaCriteria*>(entryOf(m_selected->item(i)));
        if (c && (c->CriteriaType() == TdaCriteriaType::dacrBegin || c->CriteriaType() == TdaCriteriaType::dacrEnd))
            m_selected->item(i)->setSelected(false);
    }
    MoveLines(aDirection);
    m_sql->UpdateCriteriaLevels();
    // The new levels do not touch the list items themselves, so the repaint is asked for
    // explicitly.
    m_selected->viewport()->update();
}

// The direction is 1 for down and -1 for up, in terms of line numbers.
void TdaWizardSearchPage::MoveDownClick() { moveCriteria(1); }

void TdaWizardSearchPage::MoveUpClick() { moveCriteria(-1); }

// Step 6: sort order ------------------------------------------------------------------------

TdaWizardSortPage::TdaWizardSortPage(TdaQueryWizardDialog* aForm, QStackedWidget* aPageControl)
    : TdaWizardDualListPage(aForm, aPageControl, doSelectAll | doMoveButtons | doOptionGroup) {
    m_tabSheet->setObjectName(QStringLiteral("tshSort"));
}

QString TdaWizardSortPage::GetCaption() const { return text(827); }
QString TdaWizardSortPage::Instruction() const { return text(804); }
QImage TdaWizardSortPage::Picture() const { return drawn<TdaSortFieldsBitmap>(); }

// Adds the two direction buttons below each other's rules: they share one parent, and exactly that
// makes the automatic exclusion work between them. At 23 pixels wide, the one at 256 ends where
// the next begins, at 279.
void TdaWizardSortPage::CreateControls() {
    TdaWizardDualListPage::CreateControls();
    if (!m_available) return;
    auto make = [this](const char* aName, int x, const char* aTheme, const char* aResource) {
        auto* b = ui::Make<QToolButton>(m_pnlLists, aName);
        b->setGeometry(x, 145, 23, 22);
        b->setCheckable(true);
        b->setAutoExclusive(true);
        b->setIcon(glyph(aTheme, aResource));
        return b;
    };
    m_spbAscending = make("spbAscending", 256, "view-sort-ascending", "DASORTASC");
    m_spbDescending = make("spbDescending", 279, "view-sort-descending", "DASORTDESC");
    m_spbAscending->setChecked(true);
    // The signal clicked comes from the user and not from setChecked, so showing a field's
    // direction in SelectedItemClicked does not write it back to the query.
    connect(m_spbAscending, &QToolButton::clicked, this, [this] { ui::RunGuarded(m_tabSheet, [&] { SortDirectionClick(true); }); });
    connect(m_spbDescending, &QToolButton::clicked, this,
            [this] { ui::RunGuarded(m_tabSheet, [&] { SortDirectionClick(false); }); });
}

void TdaWizardSortPage::FillAvailableItem(QObject* aEntry, QListWidgetItem* aLine) {
    if (auto* f = qobject_cast<TdaField*>(aEntry)) aLine->setText(f->GetDescription());
}

void TdaWizardSortPage::FillSelectedItem(QObject* aEntry, QListWidgetItem* aLine) {
    if (auto* f = qobject_cast<TdaField*>(aEntry)) aLine->setText(f->GetDescription());
}

QObject* TdaWizardSortPage::RemoveSelected(int aIndex) { return m_sql->RemoveOrderByField(aIndex); }
QObject* TdaWizardSortPage::GetAvailable(int aIndex) { return m_sql->AvailableOrderByFields().value(aIndex); }
int TdaWizardSortPage::GetAvailableCount() { return int(m_sql->AvailableOrderByFields().size()); }
QObject* TdaWizardSortPage::GetSelected(int aIndex) { return m_sql->OrderByFields(aIndex); }
int TdaWizardSortPage::GetSelectedCount() { return m_sql->OrderByFieldCount(); }
QObject* TdaWizardSortPage::AddSelected(int aIndex) { return m_sql->AddOrderByField(aIndex); }

// Shows the direction of the clicked field on the buttons. It changes nothing in the query, and a
// line without a field leaves the buttons as they are.
void TdaWizardSortPage::SelectedItemClicked(int aLine) {
    auto* f = qobject_cast<TdaField*>(entryOf(m_selected->item(aLine)));
    if (!f) return;
    (f->Ascending() ? m_spbAscending : m_spbDescending)->setChecked(true);
}

// Gives every selected sort field the same direction and renews its text. With no line selected
// the query stays untouched; otherwise the change is announced once, after the loop, and not for
// each field.
void TdaWizardSortPage::SortDirectionClick(bool aAscending) {
    const QList<int> lines = selectedLines(m_selected);
    if (lines.isEmpty()) return;
    for (int line : lines) {
        auto* f = qobject_cast<TdaField*>(entryOf(m_selected->item(line)));
        if (!f) continue;
        f->SetAscending(aAscending);
        FillSelectedItem(f, m_selected->item(line));
    }
    m_sql->DoChange();
}

// Step 7: finish ----------------------------------------------------------------------------

TdaWizardFinishPage::TdaWizardFinishPage(TdaQueryWizardDialog* aForm, QStackedWidget* aPageControl)
    : TdaWizardPage(aForm, aPageControl) {
    m_tabSheet->setObjectName(QStringLiteral("tshFinish"));
}

QString TdaWizardFinishPage::GetCaption() const { return text(764); }
QString TdaWizardFinishPage::Instruction() const { return text(838) + QStringLiteral("\n\n\n") + text(805); }

QImage TdaWizardFinishPage::Picture() const {
    // "DAFINISH" at twice its size in a 72 x 80 picture, on white (the transparent colour).
    QImage picture(72, 80, QImage::Format_RGB32);
    picture.fill(Qt::white);
    const QImage flag = ppLoadBitmap(QStringLiteral("DAFINISH"));
    // A missing image leaves a plain white picture. The flag's 64 x 64 square at 4, 8 leaves
    // margins of 4 at the sides and 8 above and below, which adds up to 72 x 80.
    if (!flag.isNull()) {
        QPainter p(&picture);
        p.drawImage(QRect(4, 8, 64, 64), flag);
    }
    return picture;
}

void TdaWizardFinishPage::CreateControls() {
    TdaWizardPage::CreateControls();
    // Without a query none of the fields is made, so Refresh and Apply test their pointers.
    if (!m_sql) return;
    label(m_pnlPicture, "lblDescription", 190, 84, text(753));
    m_edtDescription = ui::Make<QLineEdit>(m_pnlPicture, "edtDescription");
    m_edtDescription->setGeometry(190, 104, 225, 21);
    label(m_pnlPicture, "lblDataPipelineName", 190, 134, text(746));
    m_edtPipelineName = ui::Make<QLineEdit>(m_pnlPicture, "edtDataPipelineName");
    m_edtPipelineName->setGeometry(190, 154, 225, 21);
    auto* question = ui::Make<QLabel>(m_pnlPicture, "lblFollowUp");
    question->setWordWrap(true);
    question->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    question->setText(text(755));
    question->setGeometry(190, 195, 271, 45);
    m_rbnPreview = ui::Make<QRadioButton>(m_pnlPicture, "rbnPreview");
    m_rbnPreview->setText(text(809));
    m_rbnPreview->setGeometry(190, 233, 271, 19);
    // Preview is the choice unless the user picks the other button, which is released
    // automatically because both have the same parent.
    m_rbnPreview->setChecked(true);
    m_rbnModify = ui::Make<QRadioButton>(m_pnlPicture, "rbnModify");
    m_rbnModify->setText(text(789));
    m_rbnModify->setGeometry(190, 252, 271, 19);

    // The signal textEdited reports typing and not setText, so filling the field in Refresh does
    // not mark the query as modified.
    connect(m_edtDescription, &QLineEdit::textEdited, this, [this](const QString& aText) {
        if (!m_sql) return;
        m_sql->SetDescription(aText);
        m_sql->SetModified(true);
    });
    // When the description is finished, with Enter or by leaving the field, the pipeline name is
    // derived from it as "pl" and the text made into an identifier. The name is stored here
    // directly, since setText does not raise the textEdited handler below.
    connect(m_edtDescription, &QLineEdit::editingFinished, this, [this] {
        if (!m_sql) return;
        const QString name = QStringLiteral("pl") + ppTextToIdentifier(m_edtDescription->text());
        m_edtPipelineName->setText(name);
        m_sql->SetDataPipelineName(name);
    });
    connect(m_edtPipelineName, &QLineEdit::textEdited, this, [this](const QString& aText) {
        if (m_sql) m_sql->SetDataPipelineName(aText);
    });
}

// Brings both fields up to date from the query, and does nothing if they were not created.
void TdaWizardFinishPage::Refresh() {
    if (!m_edtDescription || !m_sql) return;
    m_edtDescription->setText(m_sql->Description());
    m_edtPipelineName->setText(m_sql->DataPipelineName());
}

// Records 1 for modifying and 2 for the preview; 2 is also the result when the buttons were not
// created. This step refuses nothing.
bool TdaWizardFinishPage::Apply() {
    m_choice = m_rbnModify && m_rbnModify->isChecked() ? 1 : 2;
    return true;
}

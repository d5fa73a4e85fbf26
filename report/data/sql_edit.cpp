// The editing operations of the query model: the tables and fields that can be offered,
// selecting and deselecting tables with their joins and names, select fields, calculations
// with GROUP BY kept in step, sorting, criteria and the check of the finished query.

#include "report/data/sql.h"

#include "report/model/communicator.h"
#include "report/model/pipeline_field.h"
#include "report/model/report_utils.h"
#include "report/model/text_layout.h"
#include "report/output/dialog_registry.h"
#include "report/page/resource_manager.h"

#include <algorithm>

namespace {

// Table names, field names and aliases are matched through this without regard to case, so
// "Orders" and "ORDERS" count as one table wherever the lists below are searched.
bool sameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// A null on either side gives false, so callers can pass the result of a qobject_cast without
// testing it first. Identity is the table name plus the field name; aliases take no part in it.
bool sameField(const TdaField* a, const TdaField* b) {
    return a && b && sameText(a->TableName(), b->TableName()) && sameText(a->FieldName(), b->FieldName());
}

// Decides which fields GetSelectableFieldNames offers. A data type not named here counts as not
// numeric, so a new numeric type has to be added to this switch.
bool isNumeric(TppDataType t) {
    switch (t) {
    case TppDataType::dtInteger:
    case TppDataType::dtLongint:
    case TppDataType::dtSingle:
    case TppDataType::dtDouble:
    case TppDataType::dtExtended:
    case TppDataType::dtCurrency: return true;
    default: return false;
    }
}

/// Text N with each placeholder replaced by the arguments in turn.
QString formatText(int aNumber, const QStringList& aArgs) {
    QString text = ppMessageToFormat(ppGetMessageText(aNumber));
    for (const QString& arg : aArgs) {
        const qsizetype at = text.indexOf(QStringLiteral("%s"));
        // Arguments beyond the number of placeholders are dropped; placeholders beyond the number
        // of arguments stay in the text as they are.
        if (at < 0) break;
        text.replace(at, 2, arg);
    }
    return text;
}

void errorMessage(const QString& aText) { ppMessageDlg(QString(), aText, ui::MessageKind::Error, ui::Buttons{ui::Button::Ok}); }

}  // namespace


// ---- available lists ----

void TdaSQL::freeAvailableTables() {
    // The plain lists hold bare pointers into m_availableTableObjects and m_availableFieldObjects,
    // which own the entries. Both kinds are emptied together here, because a pointer list that
    // outlived its objects would dangle. The cleared flags make the next accessor call build
    // everything again.
    m_availableTables.clear();
    m_unselectedTables.clear();
    m_availableTableObjects.clear();
    m_availableFields.clear();
    m_availableSelectFields.clear();
    m_availableCriteriaFields.clear();
    m_availableGroupByFields.clear();
    m_availableOrderByFields.clear();
    m_availableFieldObjects.clear();
    m_availableTablesCurrent = false;
    m_unselectedTablesCurrent = false;
    InvalidateFieldLists();
}

// Marks stale only what depends on the changed kind of child; the accessors rebuild on their next
// call. A change in the selected tables affects all field lists, while a calculation affects only
// the sort choices, since AvailableOrderByFields offers calculations next to plain fields.
void TdaSQL::childListsChanged(int aChildType) {
    using namespace report::data;
    switch (aChildType) {
    case kSelectedTable:
        m_unselectedTablesCurrent = false;
        InvalidateFieldLists();
        break;
    case kSelectField: m_selectListCurrent = false; break;
    case kGroupByField: m_groupByListCurrent = false; break;
    case kOrderByField:
    case kCalcField: m_orderByListCurrent = false; break;
    default: break;
    }
}

// The four narrower lists are drawn from the available fields, so they go stale with them. Nothing
// is freed here: the old field objects live until AvailableFields rebuilds, after which pointers
// taken from the earlier lists are no longer valid.
void TdaSQL::InvalidateFieldLists() {
    m_availableFieldsCurrent = false;
    m_selectListCurrent = m_criteriaListCurrent = m_groupByListCurrent = m_orderByListCurrent = false;
}

const QList<TdaTable*>& TdaSQL::AvailableTables() {
    if (!m_availableTablesCurrent) {
        // The flag is raised before the build, so a call to this accessor from within the build
        // returns the list as it stands instead of starting a second build.
        m_availableTablesCurrent = true;
        BuildAvailableTables();
    }
    return m_availableTables;
}

const QList<TdaTable*>& TdaSQL::UnselectedTables() {
    // This call has to come before the flag test, since a rebuild of the available tables empties
    // this list and lowers its flag. Without it the test could pass on an old state.
    AvailableTables();
    if (!m_unselectedTablesCurrent) {
        m_unselectedTablesCurrent = true;
        m_unselectedTables = m_availableTables;
        // With self joins allowed a table stays on offer after it is selected, and the list equals
        // the available one. Otherwise each selected table takes out the first entry with its
        // table name.
        if (!m_allowSelfJoins)
            for (int i = 0; i < SelectedTableCount(); ++i) {
                const QString name = SelectedTables(i)->TableName();
                const auto it = std::find_if(m_unselectedTables.begin(), m_unselectedTables.end(),
                                             [&](TdaTable* t) { return sameText(t->TableName(), name); });
                if (it != m_unselectedTables.end()) m_unselectedTables.erase(it);
            }
    }
    return m_unselectedTables;
}

const QList<TdaField*>& TdaSQL::AvailableFields() {
    if (!m_availableFieldsCurrent) {
        m_availableFieldsCurrent = true;
        BuildAvailableFields();
    }
    return m_availableFields;
}

// Refills the pointer list from the owned objects, which stand in table order, and sorts only the
// pointers. An order of 1 keeps table order; other values sort by alias, and the stable sort
// leaves fields with equal aliases in table order. The narrower lists copy this order, so they are
// marked stale too.
void TdaSQL::orderAvailableFields() {
    m_availableFields.clear();
    for (const auto& f : m_availableFieldObjects) m_availableFields.append(f.get());
    if (m_fieldOrder != 1)
        std::stable_sort(m_availableFields.begin(), m_availableFields.end(), [](TdaField* a, TdaField* b) {
            return a->FieldAlias().compare(b->FieldAlias(), Qt::CaseInsensitive) < 0;
        });
    m_selectListCurrent = m_criteriaListCurrent = m_groupByListCurrent = m_orderByListCurrent = false;
}

void TdaSQL::SetFieldOrder(int aFieldOrder) {
    if (aFieldOrder == m_fieldOrder) return;
    m_fieldOrder = aFieldOrder;
    // Makes sure the fields are built before they are sorted. If the build came later, it would
    // put the list back into table order and the new setting would have no effect.
    AvailableFields();
    orderAvailableFields();
}

// Offers the selectable fields that are not yet among the select fields. The index a caller passes
// to SelectField counts in this list, and the list shrinks with each selection, so an index from
// before a selection must not be used after it.
const QList<TdaField*>& TdaSQL::AvailableSelectFields() {
    AvailableFields();
    if (!m_selectListCurrent) {
        m_selectListCurrent = true;
        m_availableSelectFields.clear();
        for (TdaField* f : m_availableFields) {
            if (!f->Selectable()) continue;
            bool taken = false;
            for (TppRelative* c : m_selectFields) taken = taken || sameField(qobject_cast<TdaField*>(c), f);
            if (!taken) m_availableSelectFields.append(f);
        }
    }
    return m_availableSelectFields;
}

// Unlike the select, group and sort lists, this one does not leave out fields already in use, so
// several conditions can be set on the same field.
const QList<TdaField*>& TdaSQL::AvailableCriteriaFields() {
    AvailableFields();
    if (!m_criteriaListCurrent) {
        m_criteriaListCurrent = true;
        m_availableCriteriaFields.clear();
        for (TdaField* f : m_availableFields)
            if (f->Searchable()) m_availableCriteriaFields.append(f);
    }
    return m_availableCriteriaFields;
}

const QList<TdaField*>& TdaSQL::AvailableGroupByFields() {
    AvailableFields();
    if (!m_groupByListCurrent) {
        m_groupByListCurrent = true;
        m_availableGroupByFields.clear();
        for (TdaField* f : m_availableFields) {
            if (!f->Selectable()) continue;
            bool taken = false;
            for (TppRelative* c : m_groupByFields) taken = taken || sameField(qobject_cast<TdaField*>(c), f);
            if (!taken) m_availableGroupByFields.append(f);
        }
    }
    return m_availableGroupByFields;
}

const QList<TdaField*>& TdaSQL::AvailableOrderByFields() {
    AvailableFields();
    if (!m_orderByListCurrent) {
        m_orderByListCurrent = true;
        m_availableOrderByFields.clear();
        // Compares only entries of the same kind. A sort on the plain field Price therefore does
        // not take the calculation over Price off the list, nor the other way round.
        auto taken = [this](TdaField* f, bool calc) {
            for (TppRelative* c : m_orderByFields) {
                auto* o = qobject_cast<TdaField*>(c);
                if (bool(qobject_cast<TdaCalculation*>(o)) == calc && sameField(o, f)) return true;
            }
            return false;
        };
        for (TdaField* f : m_availableFields)
            if (f->Sortable() && !taken(f, false)) m_availableOrderByFields.append(f);
        // Calculations are offered after the plain fields and are not sorted in among them,
        // whatever the field order. For Advantage they are left out altogether.
        if (!IsAdvantage())
            for (TppRelative* c : m_calcFields)
                if (auto* calc = qobject_cast<TdaCalculation*>(c); calc && !taken(calc, true))
                    m_availableOrderByFields.append(calc);
    }
    return m_availableOrderByFields;
}

// Lists the numeric fields only, whether or not they are marked selectable.
void TdaSQL::GetSelectableFieldNames(TdaNameList& aList) {
    aList.clear();
    const QList<TdaField*>& fields = AvailableFields();
    for (int i = 0; i < fields.size(); ++i)
        if (isNumeric(fields[i]->DataType())) {
            // The tag keeps the position in AvailableFields, the list AddCalcField counts in,
            // because the position in the returned list differs once a field is skipped. If fields
            // 0 and 2 are numeric, the second name carries tag 2.
            fields[i]->SetTag(i);
            aList.append({fields[i]->GetDescription(), fields[i]});
        }
}

void TdaSQL::GetCriteriaFieldNames(TdaNameList& aList) {
    aList.clear();
    const QList<TdaField*>& fields = AvailableCriteriaFields();
    for (int i = 0; i < fields.size(); ++i) {
        const TppDataType t = fields[i]->DataType();
        if (t == TppDataType::dtBLOB || t == TppDataType::dtGraphic) continue;
        // The tag is the index to pass to AddCriteria, which counts in the criteria list with BLOB
        // and graphic fields included. The field objects are shared between the lists, so this
        // overwrites a tag set by GetSelectableFieldNames; read the tags before filling another
        // list.
        fields[i]->SetTag(i);
        aList.append({fields[i]->GetDescription(), fields[i]});
    }
}

// ---- tables ----

bool TdaSQL::IsManualJoinAllowed() const {
    return !DataDictionary() || !DataDictionary()->AutoJoin() || DataDictionary()->AllowManualJoins();
}

// The exact opposite of IsManualJoinAllowed: one of the two is true at any time. A change to one
// condition has to be made in both.
bool TdaSQL::IsAutoJoinOnly() const {
    return DataDictionary() && DataDictionary()->AutoJoin() && !DataDictionary()->AllowManualJoins();
}

// A dictionary that does not validate table names is taken at its word and the database is not
// asked. In the other cases the names come from the database, and a dictionary then serves as a
// filter and a source of aliases. The join information is loaded last because it walks the
// finished list.
void TdaSQL::BuildAvailableTables() {
    m_availableTables.clear();
    m_unselectedTables.clear();
    m_availableTableObjects.clear();
    // The unselected list was emptied along with the table objects it pointed to, so it must be
    // derived anew.
    m_unselectedTablesCurrent = false;
    std::vector<std::unique_ptr<TdaTable>> found;
    if (DataDictionary() && !DataDictionary()->ValidateTableNames()) GetDictionaryTables(found);
    else GetDatabaseTables(found);
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a->Alias().compare(b->Alias(), Qt::CaseInsensitive) < 0;
    });
    for (auto& t : found) {
        m_availableTables.append(t.get());
        m_availableTableObjects.push_back(std::move(t));
    }
    LoadTableJoinInfo();
}

void TdaSQL::GetDictionaryTables(std::vector<std::unique_ptr<TdaTable>>& aList) {
    QStringList names, aliases;
    DataDictionary()->GetTableNames(names, aliases);
    for (qsizetype i = 0; i < names.size(); ++i) {
        auto t = std::make_unique<TdaTable>();
        t->SetFullName(names[i]);
        // The two lists run in parallel. value() gives an empty alias where the alias list is
        // shorter, where an index would run past its end.
        t->SetAlias(aliases.value(i));
        t->SetTableAlias(aliases.value(i));
        aList.push_back(std::move(t));
    }
}

void TdaSQL::GetDatabaseTables(std::vector<std::unique_ptr<TdaTable>>& aList) {
    if (!m_session) return;
    QStringList names;
    m_session->GetTableNames(m_databaseName, names);
    for (const QString& name : names) {
        QString table, owner;
        bool file = false;
        ppParseTableName(name, table, owner, file);
        const QString base = table;  // a table file's name without its extension
        if (file) table = name;
        QString alias;
        if (DataDictionary()) {
            // The condition groups as (file or owner name in use), then the full name, else the
            // bare table name. Table files are thus looked up with their extension.
            alias = DataDictionary()->GetTableAlias(file || DataDictionary()->UseTableOwnerName() ? name : table);
            // An empty alias means the dictionary does not know the table, and such a table is not
            // offered at all.
            if (alias.isEmpty()) continue;
        } else {
            alias = ppProperCase(base);
        }
        auto t = std::make_unique<TdaTable>();
        t->SetFullName(name);
        t->SetAlias(alias);
        t->SetTableAlias(alias);
        aList.push_back(std::move(t));
    }
}

// Needed only when joins come from the dictionary alone; otherwise any table can be joined by hand
// and the lists are left empty. Each table keeps the names it can be joined to, which
// UpdateJoinableTables and GetJoinTargetIndex then read without asking the dictionary again.
void TdaSQL::LoadTableJoinInfo() {
    if (!IsAutoJoinOnly()) return;
    for (TdaTable* t : m_availableTables) {
        QStringList joinable;
        DataDictionary()->GetJoinableTables(t->FullName(), joinable);
        t->SetJoinableTables(joinable);
    }
    UpdateJoinableTables();
}

// Sets on each available table whether it could be added to the present selection. With nothing
// selected every table qualifies. After that, an unselected table needs at least one selected
// table in its list, and a selected one qualifies only if it lists itself, as a self join. With
// Orders selected, Customers is joinable if its list names Orders. It has to run after every
// change of the selection.
void TdaSQL::UpdateJoinableTables() {
    if (!IsAutoJoinOnly()) return;
    QStringList selected;
    for (int i = 0; i < SelectedTableCount(); ++i) selected << SelectedTables(i)->FullName();
    // Walks the member list and not AvailableTables(), since it is also called while that list is
    // being built.
    for (TdaTable* t : m_availableTables) {
        const QStringList joinable = t->JoinableTables();
        bool value;
        if (selected.isEmpty()) value = true;
        else if (joinable.isEmpty()) value = false;
        else if (!selected.contains(t->FullName(), Qt::CaseInsensitive))
            value = std::any_of(selected.begin(), selected.end(),
                                [&](const QString& s) { return joinable.contains(s, Qt::CaseInsensitive); });
        else value = joinable.contains(t->FullName(), Qt::CaseInsensitive);
        t->SetJoinable(value);
    }
}

int TdaSQL::IndexOfAvailableTable(const QString& aFullName) {
    const QList<TdaTable*>& tables = AvailableTables();
    for (int i = 0; i < tables.size(); ++i)
        if (sameText(tables[i]->FullName(), aFullName)) return i;
    return -1;
}

// Proposes the selected table a new one should be joined to. With manual joins that is the last
// one selected, or -1 when there is none. With dictionary joins the search runs backwards, so the
// most recently selected table that the new one can join to wins.
int TdaSQL::GetJoinTargetIndex(TdaTable* aAvailableTable) {
    if (!IsAutoJoinOnly()) return SelectedTableCount() - 1;
    if (!aAvailableTable || !aAvailableTable->Joinable()) return -1;
    const QStringList joinable = aAvailableTable->JoinableTables();
    for (int i = SelectedTableCount() - 1; i >= 0; --i)
        if (joinable.contains(SelectedTables(i)->FullName(), Qt::CaseInsensitive)) return i;
    return -1;
}

QString TdaSQL::GetAvailableTableAlias(const QString& aTableName) {
    for (TdaTable* t : AvailableTables())
        if (sameText(t->FullName(), aTableName)) {
            if (DataDictionary()) {
                // The dictionary works on a current table: it is set first, and TableAlias() then
                // answers for that table.
                DataDictionary()->SetTableName(t->FullName());
                return DataDictionary()->TableAlias();
            }
            QString table, owner;
            bool file = false;
            ppParseTableName(t->FullName(), table, owner, file);  // a table file gives its base name
            return ppProperCase(table);
        }
    return {};
}

// Numbering starts at 2 and takes the first free number. With "Orders" selected the next copy
// becomes "Orders (2)", and the one after it "Orders (3)". If "Orders" is deselected later, the
// plain name is free again.
QString TdaSQL::MakeTableAlias(TdaTable* aAvailableTable) {
    const QString alias = GetAvailableTableAlias(aAvailableTable->FullName());
    auto taken = [this](const QString& a) {
        for (int i = 0; i < SelectedTableCount(); ++i)
            if (sameText(SelectedTables(i)->TableAlias(), a)) return true;
        return false;
    };
    if (!taken(alias)) return alias;
    for (int n = 2;; ++n) {
        const QString candidate = alias + QStringLiteral(" (") + QString::number(n) + u')';
        if (!taken(candidate)) return candidate;
    }
}

// The index counts in UnselectedTables. On success the result is a new selected table owned by the
// query; the available entry stays where it is. aJoinTo is ignored for the first table, and -1
// adds a further table without joining it. Any other value demands a join, and if none comes about
// the table is deleted again and the result is null.
TdaTable* TdaSQL::SelectTable(int aIndex, int aJoinTo) {
    const QList<TdaTable*>& unselected = UnselectedTables();
    if (aIndex < 0 || aIndex >= unselected.size()) return nullptr;
    TdaTable* b = unselected[aIndex];
    auto* t = new TdaTable(this);
    t->Assign(b);
    t->SetJoinType(TdaJoinType::dajtNone);
    t->SetAlias(GetAvailableTableAlias(b->FullName()));
    // The alias is made before the table joins the selection, as it would otherwise find its own
    // name taken.
    t->SetTableAlias(MakeTableAlias(b));
    t->SetSQLAlias(MakeSQLAlias(b->FullName()));
    t->SetChildType(report::data::kSelectedTable);
    // The table must be among the selected ones before JoinTables runs, because EditTableJoin
    // finds both tables by their SQL alias in that list.
    t->SetParent(this);
    if (SelectedTableCount() > 1 && aJoinTo != -1) {
        // The new table is already counted, as the last one, so the bound leaves it out as its own
        // partner. With three tables including the new one, targets 0 and 1 are valid; another
        // value makes no join and leads to the refusal below.
        if (aJoinTo >= 0 && aJoinTo < SelectedTableCount() - 1) JoinTables(SelectedTables(aJoinTo), t);
        if (t->JoinCount() == 0) {
            delete t;
            // The entry is on offer again, and its tag tells the caller where it now stands in the
            // unselected list.
            if (!m_allowSelfJoins) b->SetTag(int(UnselectedTables().indexOf(b)));
            return nullptr;
        }
    }
    InvalidateFieldLists();
    UpdateJoinableTables();
    // The first table names the query and its pipeline. A description that is already set is left
    // alone, so later tables do not rename anything.
    if (m_description.isEmpty()) {
        m_description = t->TableAlias();
        m_dataPipelineName = QStringLiteral("pl") + ppTextToIdentifier(m_description);
    }
    return t;
}

// The dictionary is asked first when it joins automatically. Only if it yields nothing and manual
// joins are allowed, or if there is no automatic joining, are common field names tried and the
// result shown for editing. The dialog's answer is not passed on: SelectTable judges by whether
// the new table has a join in the end.
void TdaSQL::JoinTables(TdaTable* aExisting, TdaTable* aNew) {
    const bool autoJoin = DataDictionary() && DataDictionary()->AutoJoin();
    if (autoJoin) AutoJoinFromDictionary(aExisting, aNew);
    if ((autoJoin && aNew->JoinCount() == 0 && IsManualJoinAllowed()) || !autoJoin) {
        JoinOnCommonFieldNames(aExisting, aNew);
        EditTableJoin(aExisting->SQLAlias(), aNew->SQLAlias());
    }
}

void TdaSQL::AutoJoinFromDictionary(TdaTable* aExisting, TdaTable* aNew) {
    if (!DataDictionary()) return;
    QString joinType;
    QStringList fields1, fields2, operators;
    if (!DataDictionary()->GetJoinInfo(aExisting->FullName(), aNew->FullName(), joinType, fields1, fields2, operators))
        return;
    // A type name that names no join type is taken as an inner join.
    const int type = ppEnumNameToOrdinal(EnumTypeOf(TdaJoinType::dajtNone), joinType);
    aNew->SetJoinType(type > int(TdaJoinType::dajtNone) ? TdaJoinType(type) : TdaJoinType::dajtInner);
    // The order must follow TdaJoinOperatorType, because the position is cast to that type: ">="
    // stands at 3 and becomes the operator with ordinal 3. A missing or unknown symbol counts as
    // equal.
    static const QStringList symbols = {QStringLiteral("="), QStringLiteral("<>"), QStringLiteral(">"),
                                        QStringLiteral(">="), QStringLiteral("<"), QStringLiteral("<=")};
    // The joins go position by position over the first table's fields; a position the
    // second table's list lacks is no join.
    for (qsizetype i = 0; i < fields1.size() && i < fields2.size(); ++i) {
        const qsizetype op = symbols.indexOf(operators.value(i).trimmed());
        AddJoin(aNew, aExisting, fields1[i].trimmed(), op < 0 ? TdaJoinOperatorType::dajoEqual : TdaJoinOperatorType(op),
                fields2[i].trimmed());
    }
}

// Proposes an equality join for each field name the two tables share. The inner join type is set
// even if no name matches, so callers test the number of joins and not the type.
void TdaSQL::JoinOnCommonFieldNames(TdaTable* aExisting, TdaTable* aNew) {
    aNew->SetJoinType(TdaJoinType::dajtInner);
    QStringList names1, names2;
    std::vector<std::unique_ptr<TdaField>> fields1, fields2;
    GetTableFieldNames(aExisting, names1, fields1);
    GetTableFieldNames(aNew, names2, fields2);
    // Fields that only happen to share a name are no relation between the tables: a date or
    // time (every View table keeps its Last Change Date and Time), or a memo or picture that
    // SQL cannot compare. Joined on, they would leave the query without rows.
    const auto relates = [](const TdaField& aField) {
        switch (aField.DataType()) {
        case TppDataType::dtDate:
        case TppDataType::dtTime:
        case TppDataType::dtDateTime:
        case TppDataType::dtBLOB:
        case TppDataType::dtMemo:
        case TppDataType::dtGraphic: return false;
        default: return true;
        }
    };
    for (qsizetype i = 0; i < names1.size(); ++i) {
        // Names and field objects come from the same call and run in parallel, so one index serves
        // both lists.
        if (!relates(*fields1[size_t(i)])) continue;
        for (qsizetype j = 0; j < names2.size(); ++j)
            if (sameText(names1[i], names2[j]) && relates(*fields2[size_t(j)])) {
                AddJoin(aNew, aExisting, names1[i], TdaJoinOperatorType::dajoEqual, names2[j]);
                // Each field of the existing table is paired with the first match only.
                break;
            }
    }
}

// The join belongs to the new table: its foreign field is the one of the table joined to, its
// local field the one of aTable. RemoveTable relies on this direction to find dependent tables.
void TdaSQL::AddJoin(TdaTable* aTable, TdaTable* aOther, const QString& aOtherField, TdaJoinOperatorType aOperator,
                     const QString& aTableField) {
    if (aTable->SQL() != this) return;
    auto* join = new TdaTableJoin(this);
    join->SetOperator(aOperator);
    if (std::unique_ptr<TdaField> f = CreateFieldForTable(aOther, aOtherField)) {
        f->SetChildType(report::data::kJoinForeignField);
        // Giving the field a parent hands it over to the join, so the smart pointer has to let go
        // of it first.
        f.release()->SetParent(join);
    }
    if (std::unique_ptr<TdaField> f = CreateFieldForTable(aTable, aTableField)) {
        f->SetChildType(report::data::kJoinLocalField);
        f.release()->SetParent(join);
    }
    join->SetChildType(report::data::kTableJoin);
    join->SetParent(aTable);
}

bool TdaSQL::EditTableJoin(const QString& aJoinToAlias, const QString& aSQLAlias) {
    TdaTable* joinTo = FindSelectedTable(aJoinToAlias);
    TdaTable* table = FindSelectedTable(aSQLAlias);
    if (!joinTo || !table) return false;
    // The form is the query designer's; without a registered one the dialog counts as
    // cancelled.
    std::unique_ptr<TdaCustomJoinTableDialog> dialog(report::CreateForm<TdaCustomJoinTableDialog>(this));
    if (!dialog) return false;
    dialog->SQL = this;
    dialog->JoinTable = joinTo;
    dialog->Table = table;
    dialog->Init();
    return dialog->ShowModal() == report::ModalResult::mrOk;
}

TdaTable* TdaSQL::DeselectTable(int aIndex) {
    if (aIndex < 0 || aIndex >= SelectedTableCount()) return nullptr;
    TdaTable* t = SelectedTables(aIndex);
    // Clears the names only if they still come from the first table, so that the next table
    // selected can supply new ones. A description that differs from the alias stays.
    if (aIndex == 0 && m_description == t->Alias()) {
        m_description.clear();
        m_dataPipelineName.clear();
    }
    TdaTable* entry = nullptr;
    // The available twin is looked up before the removal, since the table and its name are gone
    // afterwards.
    const int available = IndexOfAvailableTable(t->FullName());
    if (available >= 0) entry = m_availableTables[available];
    RemoveTable(t);
    InvalidateFieldLists();
    UpdateJoinableTables();
    // Taken last, when the unselected list has been built again, so that the tag is the entry's
    // new position. Tables removed along with this one are on offer again by then too.
    if (entry && !m_allowSelfJoins) entry->SetTag(int(UnselectedTables().indexOf(entry)));
    return entry;
}

// Removes the tables that hang on this one first. If B is joined to A and C to B, removing A calls
// itself for B, which first removes C. Only the first join of each table is checked, and by SQL
// alias, which tells two copies of one table apart. aTable is deleted on return. The result is
// true if other tables went with it.
bool TdaSQL::RemoveTable(TdaTable* aTable) {
    bool dependants = false;
    for (int i = SelectedTableCount() - 1; i >= 0; --i) {
        if (i >= SelectedTableCount()) continue;
        TdaTable* other = SelectedTables(i);
        if (other == aTable || other->JoinCount() == 0) continue;
        TdaField* foreign = other->Joins(0)->ForeignField();
        // A join can be without a foreign field, because AddJoin leaves it out when the field is
        // not found.
        if (foreign && sameText(foreign->TableSQLAlias(), aTable->SQLAlias())) {
            RemoveTable(other);
            dependants = true;
            i = SelectedTableCount();  // the list changed: scan again
        }
    }
    delete aTable;
    if (dependants) m_unselectedTablesCurrent = false;
    return dependants;
}

// ---- fields ----

void TdaSQL::BuildAvailableFields() {
    // The pointers go before the objects they point to, and the objects are then made anew from
    // the selected tables. Code that kept a field from an earlier list has to fetch it again.
    m_availableFields.clear();
    m_availableFieldObjects.clear();
    for (int i = 0; i < SelectedTableCount(); ++i) BuildTableFields(SelectedTables(i), m_availableFieldObjects);
    // A rebuild lists the fields in table order, whatever FieldOrder says.
    for (const auto& f : m_availableFieldObjects) m_availableFields.append(f.get());
    m_selectListCurrent = m_criteriaListCurrent = m_groupByListCurrent = m_orderByListCurrent = false;
}

// Appends to the list without clearing it, so BuildAvailableFields can call it once per table.
// Fields come from the dictionary alone if that does not validate field names; otherwise the data
// set is opened and, with a dictionary, fields unknown to it are skipped. The table's aliases are
// set on each field, as the field definition carries none.
void TdaSQL::BuildTableFields(TdaTable* aTable, std::vector<std::unique_ptr<TdaField>>& aList) {
    // Makes this the dictionary's current table, on which the field calls below depend, including
    // the lookup in CreateFieldFromDataSetField.
    if (DataDictionary()) DataDictionary()->SetTableName(aTable->FullName());
    if (DataDictionary() && !DataDictionary()->ValidateFieldNames()) {
        const int count = DataDictionary()->GetFieldCount();
        for (int i = 0; i < count; ++i) {
            auto f = std::make_unique<TdaField>();
            CopyFieldDefinition(DataDictionary()->GetField(i), f.get());
            f->SetTableAlias(aTable->TableAlias());
            f->SetTableSQLAlias(aTable->SQLAlias());
            aList.push_back(std::move(f));
        }
        return;
    }
    if (aTable->TableName().isEmpty()) return;
    TdaDataSet* dataSet = daCreateDataSet(m_dataSetClass, nullptr);
    if (!dataSet) return;
    dataSet->SetDatabaseName(m_databaseName);
    dataSet->SetDataName(aTable->GetSQLName());
    // No delete is needed on this path: OpenDataSet has already deleted the data set and told the
    // user.
    if (!OpenDataSet(dataSet)) return;
    const int count = dataSet->GetFieldCount();
    for (int i = 0; i < count; ++i) {
        TppField* source = dataSet->GetField(i);
        if (DataDictionary() && !DataDictionary()->GetFieldForName(source->FieldName())) continue;
        std::unique_ptr<TdaField> f = CreateFieldFromDataSetField(source);
        f->SetTableAlias(aTable->TableAlias());
        f->SetTableSQLAlias(aTable->SQLAlias());
        aList.push_back(std::move(f));
    }
    dataSet->SetActive(false);
    delete dataSet;
}

// Makes one field by name, with the caller as owner. The result is null if the field is unknown or
// the data set cannot be opened, and AddJoin then leaves that side of the join out.
std::unique_ptr<TdaField> TdaSQL::CreateFieldForTable(TdaTable* aTable, const QString& aFieldName) {
    std::unique_ptr<TdaField> result;
    if (!DataDictionary() || DataDictionary()->ValidateFieldNames()) {
        TdaDataSet* dataSet = daCreateDataSet(m_dataSetClass, nullptr);
        if (!dataSet) return nullptr;
        dataSet->SetDatabaseName(m_databaseName);
        dataSet->SetDataName(aTable->GetSQLName());
        if (!OpenDataSet(dataSet)) return nullptr;
        // The loop ends at the first match, as result is part of its condition.
        for (int i = 0; i < dataSet->GetFieldCount() && !result; ++i)
            if (sameText(dataSet->GetField(i)->FieldName(), aFieldName))
                result = CreateFieldFromDataSetField(dataSet->GetField(i));
        dataSet->SetActive(false);
        delete dataSet;
    } else {
        DataDictionary()->SetTableName(aTable->FullName());
        if (TppField* field = DataDictionary()->GetFieldForName(aFieldName)) {
            result = std::make_unique<TdaField>();
            CopyFieldDefinition(field, result.get());
        }
    }
    if (result) {
        result->SetTableAlias(aTable->TableAlias());
        result->SetTableSQLAlias(aTable->SQLAlias());
    }
    return result;
}

// Fills both lists from one build, so that entry i of the names belongs to entry i of the fields.
// The caller owns the fields. JoinOnCommonFieldNames depends on this pairing.
void TdaSQL::GetTableFieldNames(TdaTable* aTable, QStringList& aNames, std::vector<std::unique_ptr<TdaField>>& aFields) {
    aNames.clear();
    aFields.clear();
    BuildTableFields(aTable, aFields);
    for (const auto& f : aFields) aNames << f->FieldName();
}

void TdaSQL::GetTableFieldAliases(TdaTable* aTable, QStringList& aAliases,
                                  std::vector<std::unique_ptr<TdaField>>& aFields) {
    aAliases.clear();
    aFields.clear();
    BuildTableFields(aTable, aFields);
    for (const auto& f : aFields) aAliases << f->FieldAlias();
}

// Starts from the data set's definition and lets the dictionary override the alias and the flags
// for use. Data type, display format and names stay those of the data set. Without a dictionary
// entry the alias is made from the field name.
std::unique_ptr<TdaField> TdaSQL::CreateFieldFromDataSetField(TppField* aDataSetField) {
    auto f = std::make_unique<TdaField>();
    CopyFieldDefinition(aDataSetField, f.get());
    TppField* known = m_dataDictionary ? DataDictionary()->GetFieldForName(aDataSetField->FieldName()) : nullptr;
    if (known) {
        f->SetFieldAlias(known->FieldAlias());
        f->SetAlias(known->FieldAlias());
        f->SetSelectable(known->Selectable());
        f->SetSearchable(known->Searchable());
        f->SetSortable(known->Sortable());
        f->SetAutoSearch(known->AutoSearch());
        f->SetMandatory(known->Mandatory());
    } else {
        f->SetFieldAlias(ppProperCase(aDataSetField->FieldName()));
        f->SetAlias(f->FieldAlias());
    }
    return f;
}

// Both the field alias and the alias start from the source's alias. MakeFieldAliasUnique later
// changes only the second. Table aliases are not copied, so callers that need them set them
// afterwards.
void TdaSQL::CopyFieldDefinition(TppField* aDataSetField, TdaField* aField) {
    aField->SetDataType(aDataSetField->DataType());
    aField->SetDisplayFormat(aDataSetField->DisplayFormat());
    aField->SetFieldName(aDataSetField->FieldName());
    aField->SetTableName(aDataSetField->TableName());
    aField->SetFieldAlias(aDataSetField->FieldAlias());
    aField->SetAlias(aDataSetField->FieldAlias());
    aField->SetSelectable(aDataSetField->Selectable());
    aField->SetSearchable(aDataSetField->Searchable());
    aField->SetSortable(aDataSetField->Sortable());
    aField->SetAutoSearch(aDataSetField->AutoSearch());
    aField->SetMandatory(aDataSetField->Mandatory());
}

// The pipeline field receives the field alias, not the alias that may have been numbered by
// MakeFieldAliasUnique.
void TdaSQL::CopyToPipelineField(TdaField* aField, TppField* aPipelineField) {
    aPipelineField->SetDataType(aField->DataType());
    aPipelineField->SetDisplayFormat(aField->DisplayFormat());
    aPipelineField->SetFieldName(aField->FieldName());
    aPipelineField->SetTableName(aField->TableName());
    aPipelineField->SetFieldAlias(aField->FieldAlias());
    aPipelineField->SetSelectable(aField->Selectable());
    aPipelineField->SetSearchable(aField->Searchable());
    aPipelineField->SetSortable(aField->Sortable());
    aPipelineField->SetAutoSearch(aField->AutoSearch());
    aPipelineField->SetMandatory(aField->Mandatory());
}

// On failure this shows the error, deletes the data set and returns false, so the caller must not
// touch the pointer again. On success the caller still has to close and delete it.
bool TdaSQL::OpenDataSet(TdaDataSet* aDataSet) {
    try {
        aDataSet->SetActive(true);
        return true;
    } catch (const std::exception& e) {
        // The text is put together before the delete because it needs the data set's name.
        errorMessage(formatText(839, {aDataSet->DataName()}) + QStringLiteral("\n\n") +
                     formatText(840, {QString::fromUtf8(e.what())}));
        delete aDataSet;
        return false;
    }
}

// ---- selections ----

bool TdaSQL::MakeFieldAliasUnique(TdaField* aField, bool aRename) {
    QStringList taken;
    for (auto* list : {&m_selectFields, &m_calcFields})
        for (TppRelative* c : *list)
            if (c != aField) taken << qobject_cast<TdaField*>(c)->Alias();
    const bool wasFree = !taken.contains(aField->Alias(), Qt::CaseInsensitive);
    if (!wasFree && aRename) {
        const QString alias = aField->Alias();
        for (int n = 2;; ++n) {
            const QString candidate = alias + QStringLiteral(" (") + QString::number(n) + u')';
            if (!taken.contains(candidate, Qt::CaseInsensitive)) {
                aField->SetAlias(candidate);
                break;
            }
        }
    }
    // Tells whether the alias was free to begin with, so a field that has just been renamed still
    // gives false. With "Price" taken, a second "Price" becomes "Price (2)".
    return wasFree;
}

// Copies the chosen entry into a field owned by the query. GROUP BY follows the select fields
// while an aggregate is in use; without one it is emptied.
TdaField* TdaSQL::SelectField(int aIndex) {
    const QList<TdaField*>& list = AvailableSelectFields();
    if (aIndex < 0 || aIndex >= list.size()) return nullptr;
    auto* f = new TdaField(this);
    f->Assign(list[aIndex]);
    MakeFieldAliasUnique(f, true);
    f->SetChildType(report::data::kSelectField);
    f->SetParent(this);
    // Must come after SetParent, because SyncGroupByFields builds the groups from the select
    // fields, the new one included.
    if (HasAggregates()) SyncGroupByFields();
    else FreeGroupByFields();
    m_groupByListCurrent = false;
    return f;
}

TdaField* TdaSQL::DeselectField(int aIndex) {
    if (aIndex < 0 || aIndex >= SelectFieldCount()) return nullptr;
    TdaField* f = SelectFields(aIndex);
    TdaField* entry = nullptr;
    // Looked up while f still exists, since the comparison reads its names.
    for (TdaField* a : AvailableFields())
        if (sameField(a, f)) entry = a;
    delete f;
    if (HasAggregates()) SyncGroupByFields();
    else FreeGroupByFields();
    m_groupByListCurrent = false;
    // The list is fetched anew, now with the field back in it, so the tag is its current position;
    // it is -1 if the field is not selectable.
    if (entry) entry->SetTag(int(AvailableSelectFields().indexOf(entry)));
    return entry;
}

// Tests a range of the enum, so the aggregate types must stay together from dacaAvg to dacaSum.
// Types outside that range do not call for a GROUP BY.
bool TdaSQL::HasAggregates() const {
    for (TppRelative* c : m_calcFields)
        if (auto* calc = qobject_cast<TdaCalculation*>(c);
            calc && calc->CalcType() >= TdaCalcType::dacaAvg && calc->CalcType() <= TdaCalcType::dacaSum)
            return true;
    return false;
}

// Called when a calculation changes its type, as that can bring in the first aggregate or take
// away the last one.
void TdaSQL::CalcTypeChanged(TdaCalculation*) {
    if (HasAggregates()) SyncGroupByFields();
    else FreeGroupByFields();
}

TdaCalculation* TdaSQL::AddCalcField(int aIndex) {
    const QList<TdaField*>& list = AvailableFields();
    if (aIndex < 0 || aIndex >= list.size()) return nullptr;
    auto* calc = new TdaCalculation(this);
    // The call names the base class because the source is a plain field and only the field part is
    // to be copied.
    calc->TdaField::Assign(list[aIndex]);
    calc->SetChildType(report::data::kCalcField);
    calc->SetParent(this);
    // Connected after the copy. From then on a new type reports a change of the query and brings
    // GROUP BY into line.
    calc->OnCalcTypeChange = [this](TdaCalculation* c) {
        DoChange();
        CalcTypeChanged(c);
    };
    MakeFieldAliasUnique(calc, true);
    m_orderByListCurrent = false;
    SyncGroupByFields();
    return calc;
}

TdaField* TdaSQL::RemoveCalcField(int aIndex) {
    if (aIndex < 0 || aIndex >= CalcFieldCount()) return nullptr;
    TdaCalculation* calc = CalcFields(aIndex);
    TdaField* entry = nullptr;
    for (TdaField* a : AvailableFields())
        if (!entry && sameField(a, calc)) entry = a;
    delete calc;
    m_orderByListCurrent = false;
    // Sorting entries are copies of calculations, so one whose calculation is gone has to be
    // dropped as well.
    SyncOrderByCalcFields();
    // Only a list built by SyncGroupByFields is dropped with the last calculation; the flag tells
    // it from one put together by single calls.
    if (m_calcFields.empty() && m_groupByFieldsSynced) FreeGroupByFields();
    return entry;
}

// Deleting a child takes it out of its parent's list, and the loop relies on that to end. The
// synced flag falls too, as an empty list is no longer the one that was built.
void TdaSQL::FreeGroupByFields() {
    while (!m_groupByFields.empty()) delete m_groupByFields.back();
    m_groupByFieldsSynced = false;
    m_groupByListCurrent = false;
}

// Builds GROUP BY from the select fields in their order. Standard SQL wants each plain column
// beside an aggregate to be grouped: with Customer selected and a sum over Amount, Customer is
// grouped. Fields already grouped are no longer among the choices, so none is entered twice.
void TdaSQL::SyncGroupByFields() {
    // Adding and deleting groups changes the query, and the guard stops a call that comes back
    // here in the middle of the rebuild.
    if (m_syncingGroupBy) return;
    m_syncingGroupBy = true;
    FreeGroupByFields();
    for (int i = 0; i < SelectFieldCount(); ++i) {
        // Fetched afresh for each select field, because every added group shortens the choices and
        // shifts the positions that j counts.
        const QList<TdaField*>& choices = AvailableGroupByFields();
        for (int j = 0; j < choices.size(); ++j)
            if (sameField(choices[j], SelectFields(i))) {
                AddGroupByField(j);
                break;
            }
    }
    // Set at the end, since FreeGroupByFields lowered it at the start.
    m_groupByFieldsSynced = true;
    m_syncingGroupBy = false;
}

TdaField* TdaSQL::AddGroupByField(int aIndex) {
    const QList<TdaField*>& list = AvailableGroupByFields();
    if (aIndex < 0 || aIndex >= list.size()) return nullptr;
    auto* f = new TdaField(this);
    f->Assign(list[aIndex]);
    f->SetChildType(report::data::kGroupByField);
    f->SetParent(this);
    return f;
}

TdaField* TdaSQL::RemoveGroupByField(int aIndex) {
    if (aIndex < 0 || aIndex >= GroupByFieldCount()) return nullptr;
    TdaField* f = GroupByFields(aIndex);
    // While there are aggregates, a selected field has to stay grouped, so its removal is refused
    // with null. Grouped fields that are not selected can go.
    if (HasAggregates())
        for (TppRelative* c : m_selectFields)
            if (sameField(qobject_cast<TdaField*>(c), f)) return nullptr;
    TdaField* entry = nullptr;
    for (TdaField* a : AvailableFields())
        if (!entry && sameField(a, f)) entry = a;
    delete f;
    if (entry) entry->SetTag(int(AvailableGroupByFields().indexOf(entry)));
    return entry;
}

TdaField* TdaSQL::AddOrderByField(int aIndex) {
    const QList<TdaField*>& list = AvailableOrderByFields();
    if (aIndex < 0 || aIndex >= list.size()) return nullptr;
    TdaField* source = list[aIndex];
    // The copy keeps the kind of its source. The available list and SyncOrderByCalcFields tell
    // sorted calculations from sorted fields by that class.
    TdaField* f = qobject_cast<TdaCalculation*>(source) ? new TdaCalculation(this) : new TdaField(this);
    f->Assign(source);
    f->SetChildType(report::data::kOrderByField);
    f->SetParent(this);
    return f;
}

TdaField* TdaSQL::RemoveOrderByField(int aIndex) {
    if (aIndex < 0 || aIndex >= OrderByFieldCount()) return nullptr;
    TdaField* f = OrderByFields(aIndex);
    const bool calc = qobject_cast<TdaCalculation*>(f);
    TdaField* entry = nullptr;
    // The entry handed back must be of the right kind: a sorted calculation is looked up among the
    // calculations only, a plain field among the available fields first.
    if (!calc)
        for (TdaField* a : AvailableFields())
            if (!entry && sameField(a, f)) entry = a;
    if (!entry)
        for (TppRelative* c : m_calcFields)
            if (!entry && sameField(qobject_cast<TdaField*>(c), f)) entry = qobject_cast<TdaField*>(c);
    delete f;
    if (entry) entry->SetTag(int(AvailableOrderByFields().indexOf(entry)));
    return entry;
}

// Brings the sorted copies of calculations into line with the calculations themselves. Copies
// without a match are removed and the others refreshed. The loop runs backwards, so a removal does
// not shift entries still to be visited.
void TdaSQL::SyncOrderByCalcFields() {
    for (int i = OrderByFieldCount() - 1; i >= 0; --i) {
        auto* entry = qobject_cast<TdaCalculation*>(OrderByFields(i));
        if (!entry) continue;
        TdaCalculation* match = nullptr;
        for (TppRelative* c : m_calcFields)
            if (!match && sameField(qobject_cast<TdaField*>(c), entry)) match = qobject_cast<TdaCalculation*>(c);
        if (!match) {
            RemoveOrderByField(i);
            continue;
        }
        // The direction belongs to the sorting entry and not to the calculation, so it is kept
        // across the copy. The child type is set again for the same reason, as the source is a
        // calculated field.
        const bool ascending = entry->Ascending();
        entry->Assign(match);
        entry->SetAscending(ascending);
        entry->SetChildType(report::data::kOrderByField);
    }
    m_orderByListCurrent = false;
}

// ---- criteria ----

TdaCriteria* TdaSQL::AddCriteria(int aIndex) {
    const QList<TdaField*>& list = AvailableCriteriaFields();
    if (aIndex < 0 || aIndex >= list.size()) return nullptr;
    auto* c = new TdaCriteria(this);
    c->SetCriteriaType(TdaCriteriaType::dacrField);
    c->SetOperator(TdaCriteriaOperatorType::dacoEqual);
    c->SetCaseSensitive(true);
    auto* f = new TdaField(c);
    f->Assign(list[aIndex]);
    f->SetParent(c);
    c->SetChildType(report::data::kCriteria);
    c->SetParent(this);
    UpdateCriteriaLevels();
    return c;
}

TdaCriteria* TdaSQL::InsertCriteria(int aPosition, TdaCriteriaType aType) {
    auto* c = new TdaCriteria(this);
    c->SetCriteriaType(aType);
    c->SetChildType(report::data::kCriteria);
    c->SetParent(this);
    // A new child is appended, so it is moved from the last position to the one asked for. The
    // levels are worked out afterwards, when the order is final.
    MoveChild(c, CriteriaCount() - 1, aPosition);
    UpdateCriteriaLevels();
    return c;
}

bool TdaSQL::RemoveCriteria(int aIndex) {
    if (aIndex < 0 || aIndex >= CriteriaCount()) return false;
    TdaCriteria* c = Criteria(aIndex);
    // A single parenthesis cannot be removed, as its partner would be left without a match.
    // RemoveParentheses takes out both.
    if (c->CriteriaType() == TdaCriteriaType::dacrBegin || c->CriteriaType() == TdaCriteriaType::dacrEnd) return false;
    delete c;
    UpdateCriteriaLevels();
    return true;
}

bool TdaSQL::AddParentheses(const QList<int>& aIndexes) {
    if (aIndexes.isEmpty()) return false;
    InsertCriteria(aIndexes.first(), TdaCriteriaType::dacrBegin);
    // The indexes must be in ascending order. The opening row has pushed the others down by one,
    // and the closing one goes behind the last, hence 2. For rows 1 and 2, the opening goes to 1,
    // the rows move to 2 and 3, and the closing goes to 4.
    InsertCriteria(aIndexes.last() + 2, TdaCriteriaType::dacrEnd);
    return true;
}

// Finds one parenthesis from the selection, then its partner, and deletes both; the rows between
// them stay. If a single ordinary condition is selected, the row just before it must be a
// parenthesis. Without a pair nothing changes and the result is false.
bool TdaSQL::RemoveParentheses(const QList<int>& aIndexes) {
    auto isParenthesis = [this](int i) {
        if (i < 0 || i >= CriteriaCount()) return false;
        const TdaCriteriaType t = Criteria(i)->CriteriaType();
        return t == TdaCriteriaType::dacrBegin || t == TdaCriteriaType::dacrEnd;
    };
    int start = -1;
    if (aIndexes.size() == 1 && !isParenthesis(aIndexes.first())) {
        if (isParenthesis(aIndexes.first() - 1)) start = aIndexes.first() - 1;
    } else {
        for (int i : aIndexes)
            if (isParenthesis(i)) {
                start = i;
                break;
            }
    }
    if (start < 0) return false;
    TdaCriteria* first = Criteria(start);
    const bool begin = first->CriteriaType() == TdaCriteriaType::dacrBegin;
    const TdaCriteriaType wanted = begin ? TdaCriteriaType::dacrEnd : TdaCriteriaType::dacrBegin;
    TdaCriteria* second = nullptr;
    // Searches forward from an opening and backward from a closing parenthesis. The two of a pair
    // have the same level, and pairs nested between them lie deeper, so the first match is the
    // partner. This needs the levels to be up to date.
    for (int i = start + (begin ? 1 : -1); i >= 0 && i < CriteriaCount(); i += begin ? 1 : -1)
        if (Criteria(i)->CriteriaType() == wanted && Criteria(i)->Level() == first->Level()) {
            second = Criteria(i);
            break;
        }
    if (!second) return false;
    delete first;
    delete second;
    UpdateCriteriaLevels();
    return true;
}

// An opening parenthesis takes the depth before it is raised, a closing one the depth after it is
// lowered, so both carry the same level. The rows a ( b ( c ) ) get 0, 0, 1, 1, 2, 1, 0. Every
// change to the order or number of criteria has to be followed by this call.
void TdaSQL::UpdateCriteriaLevels() {
    int depth = 0;
    for (int i = 0; i < CriteriaCount(); ++i) {
        TdaCriteria* c = Criteria(i);
        if (c->CriteriaType() == TdaCriteriaType::dacrBegin) {
            c->SetLevel(depth++);
        } else if (c->CriteriaType() == TdaCriteriaType::dacrEnd) {
            c->SetLevel(--depth);
        } else {
            c->SetLevel(depth);
        }
    }
}

// ---- validation ----

bool TdaSQL::GetFieldsOfSQLText(const QStringList& aSQLText, std::vector<std::unique_ptr<TppField>>& aFields) {
    aFields.clear();
    std::unique_ptr<TdaDataSet> dataSet(daCreateDataSet(m_dataSetClass, nullptr));
    if (!dataSet) return false;
    dataSet->SetDatabaseName(m_databaseName);
    try {
        dataSet->GetFieldsOfSQL(aFields, aSQLText.join(u'\n'));
        return true;
    } catch (const std::exception& e) {
        // A list filled in part before the error must not reach the caller, so it is emptied
        // again.
        aFields.clear();
        ppMessageDlg(ppGetMessageText(829), ppGetMessageText(777) + QStringLiteral("\n\n") + QString::fromUtf8(e.what()),
                     ui::MessageKind::Error, ui::Buttons{ui::Button::Ok});
        return false;
    }
}

// Checks from the cheapest to the dearest: description, pipeline name, criteria values, and last
// the SQL text put to the database. It stops at the first failure, and the user is shown a message
// for the first three.
bool TdaSQL::ValidateSQL() {
    if (m_description.isEmpty()) {
        errorMessage(ppGetMessageText(805));
        return false;
    }
    if (!report::IsValidIdent(m_dataPipelineName)) {
        errorMessage(formatText(712, {m_dataPipelineName}));
        return false;
    }
    // A value that does not read as its field's type is refused here rather than at print time.
    QString field, value;
    if (!m_editSQLAsText && FindInvalidCriteriaValue(field, value)) {
        ppMessageDlg(ppGetMessageText(829),
                     ppGetMessageText(777) + QStringLiteral("\n\n") + field + QStringLiteral(": ") + value,
                     ui::MessageKind::Error, ui::Buttons{ui::Button::Ok});
        return false;
    }
    std::vector<std::unique_ptr<TppField>> fields;
    // Text edited by hand is tested as it stands; otherwise the text is generated from the model.
    if (!GetFieldsOfSQLText(m_editSQLAsText ? m_sqlText : SQLText(), fields)) return false;
    if (!m_editSQLAsText) {
        size_t n = 0;
        // Names are assigned by position, select fields first and then calculations, so this order
        // must match the columns of the generated SQL. With two select fields and one calculation,
        // the calculation receives the name of column 2, counted from 0.
        for (auto* list : {&m_selectFields, &m_calcFields})
            for (TppRelative* c : *list)
                if (n < fields.size()) qobject_cast<TdaField*>(c)->SetSQLFieldName(fields[n++]->FieldName());
    }
    return true;
}

void TdaSQL::BuildFieldsFromSQLText() {
    // The text is copied before ClearAll, which empties the model it comes from.
    const QStringList lines = SQLText();
    ClearAll();
    m_sqlText = lines;
    std::vector<std::unique_ptr<TppField>> fields;
    // If the database rejects the text, the query is left with the text but without fields.
    if (!GetFieldsOfSQLText(lines, fields)) return;
    for (const auto& source : fields) {
        auto* f = new TdaField(this);
        // The result columns give only a name and a type, so the name serves for all the aliases,
        // and the fields are open to selecting, searching and sorting.
        f->SetFieldName(source->FieldName());
        f->SetSQLFieldName(source->FieldName());
        f->SetAlias(source->FieldName());
        f->SetFieldAlias(source->FieldName());
        f->SetDataType(source->DataType());
        f->SetSelectable(true);
        f->SetSearchable(true);
        f->SetSortable(true);
        f->SetChildType(report::data::kSelectField);
        f->SetParent(this);
    }
    // Set again after the fields are added, with the flag last, so that the text as written counts
    // as current and not one generated from the new fields.
    m_sqlText = lines;
    m_sqlTextCurrent = true;
}

/*
 * Keeps three things in step: the query model, the field definitions of the view's first pipeline,
 * and the auto-search fields on the main report. An edited query enters through AssignSQL, which
 * rebuilds the pipeline fields and then the search fields. In the other direction, a change to a
 * search field is written into its linked criterion, either at once through OnChange or when the
 * report asks for the values by event. SetReport, SetUserName and AssignSQL hold back their
 * follow-up work while the view is being read or loaded, and Loaded does the setup afterwards.
 * Search fields the view made are deleted and remade freely, while adopted ones are only linked
 * and tracked in m_adopted.
 */
#include "report/data/query_data_view.h"

#include "report/model/auto_search_field.h"
#include "report/model/custom_data_pipeline.h"
#include "report/model/custom_engine.h"
#include "report/model/custom_report.h"
#include "report/model/report.h"
#include "report/model/script_adapter.h"
#include "report/model/text_layout.h"
#include "report/page/class_library.h"

#include "platform/stream/property_table.h"

namespace {
constexpr int kEventBeforePrint = 1;
constexpr int kEventGetAutoSearchValues = 12;
constexpr int kEventSQLTextStarting = 51;
constexpr int kEventSQLTextGenerated = 52;
constexpr int kEventAutoSearchFieldCreated = 66;
// A bit set with bits 7 and 8 on: 128 + 256 = 384.
constexpr TdaDataView::Actions kTextActions = 384;  // {7, 8}: SQL text and preview
}  // namespace

// The enums are matched by number, so both must keep the same order between their equal and
// not-blank members. A value outside that range becomes soEqual instead of an invalid enum value.
TppSearchOperatorType daCriteriaToSearchOperator(TdaCriteriaOperatorType aOperator) {
    const int v = int(aOperator);
    return v >= int(TppSearchOperatorType::soEqual) && v <= int(TppSearchOperatorType::soNotBlank)
               ? TppSearchOperatorType(v)
               : TppSearchOperatorType::soEqual;
}

// The same numeric match in the other direction, with dacoEqual for a value out of range.
TdaCriteriaOperatorType daSearchToCriteriaOperator(TppSearchOperatorType aOperator) {
    const int v = int(aOperator);
    return v >= int(TdaCriteriaOperatorType::dacoEqual) && v <= int(TdaCriteriaOperatorType::dacoNotBlank)
               ? TdaCriteriaOperatorType(v)
               : TdaCriteriaOperatorType::dacoEqual;
}

TdaQueryDataView::TdaQueryDataView(TComponent* AOwner) : TdaCustomDataView(AOwner) {
    // EventNotify acts on these event numbers. Add a number here as well when a new event is
    // handled there.
    for (int id : {kEventGetAutoSearchValues, kEventSQLTextStarting, kEventSQLTextGenerated,
                   kEventAutoSearchFieldCreated})
        EventNotifies().set(size_t(id));
    // A virtual call made in a constructor stops at this class, so the object made here comes from
    // this class's SQLClass, not from a derived override.
    ensureSQL();
}

TdaQueryDataView::~TdaQueryDataView() {
    // The state and the flag are set before any field goes, so that Notify leaves the query's
    // conditions alone during teardown.
    SetComponentState(csDestroying, true);
    m_freeingFields = true;
    FreeAutoSearchFields();
    // Adopted fields are not deleted with the view, so it takes itself off the notify list of each
    // one that still exists.
    for (const AdoptedField& a : m_adopted)
        if (a.Field) a.Field->RemoveNotify(this);
    m_adopted.clear();
    // The pointer is cleared before the delete, so a call back into the view meanwhile finds no
    // SQL object. The session goes last because the SQL object was handed a pointer to it.
    TdaSQL* sql = m_sql;
    m_sql = nullptr;
    delete sql;
    m_session.reset();
}

// Does nothing when an SQL object exists, so it may be called repeatedly. If the class named by
// SQLClass yields something other than a TdaSQL, the unique_ptr frees that object and a plain
// TdaSQL is used.
void TdaQueryDataView::ensureSQL() {
    if (m_sql) return;
    std::unique_ptr<QObject> o(SQLClass()->newInstance(Q_ARG(TComponent*, nullptr)));
    auto* sql = qobject_cast<TdaSQL*>(o.get());
    if (!sql) sql = new TdaSQL(nullptr);
    else o.release();
    sql->setParent(this);
    takeSQL(sql);
}

// Replaces the SQL object and deletes the previous one. The early return matters: without it,
// passing the current object would delete it. m_sql already holds the new object when the old one
// is deleted, so a RemoveChild call for the old one no longer matches and cannot clear the new
// pointer.
void TdaQueryDataView::takeSQL(TdaSQL* aSQL) {
    if (aSQL == m_sql) return;
    TdaSQL* old = m_sql;
    m_sql = aSQL;
    delete old;
    if (!m_sql) return;
    m_sql->AddEventNotify(this);
    if (m_session) m_sql->SetSession(m_session.get());
}

// Returns null when there is no session class or creation fails, and the next call then tries
// again. A new session is passed to an existing SQL object here; takeSQL covers the opposite
// order, where the SQL object arrives after the session.
TdaSession* TdaQueryDataView::Session() {
    if (!m_session && SessionClass()) {
        m_session = daCreateSession(SessionClass());
        if (m_session) {
            m_session->SetDataOwner(Owner());
            if (m_sql) m_sql->SetSession(m_session.get());
        }
    }
    return m_session.get();
}

TppCustomReport* TdaQueryDataView::mainReport() const { return Report() ? Report()->MainReport() : nullptr; }

TClass TdaQueryDataView::DesignerClass() const { return report::GetClass(QStringLiteral("TdaQueryDesigner")); }

void TdaQueryDataView::CreateDataPipelines() { ensureSQL(); }

void TdaQueryDataView::AssignSQL(TdaSQL* aSQL) {
    // The query is copied into the existing object, so a pointer obtained from SQL() stays good. A
    // null argument skips the copy, but the rebuild still runs.
    ensureSQL();
    if (aSQL) m_sql->Assign(aSQL);
    if (HasState(csReading | csLoading)) return;
    SQLChanged();
    RebuildFromSQL();
}

void TdaQueryDataView::RebuildFromSQL() {
    // Closed before its fields are replaced. With no pipeline or no SQL object the method ends
    // here and the view stays inactive.
    SetActive(false);
    if (DataPipelineCount() == 0 || !m_sql) return;
    SetDescription(m_sql->Description());
    SetUserName(QStringLiteral("Query_") + ppTextToIdentifier(m_sql->Description()));
    TppDataPipeline* pipeline = DataPipelines(0);
    pipeline->SetUserName(m_sql->DataPipelineName());
    pipeline->SetName(pipeline->UserName());
    if (m_sql->EditSQLAsText()) SetEnabledActions(kTextActions);
    // Field definitions are replaced only on a TppCustomDataPipeline; another kind of pipeline
    // keeps what it has. The old ones are freed first, otherwise each rebuild would add a second
    // set.
    if (auto* custom = qobject_cast<TppCustomDataPipeline*>(pipeline)) {
        custom->FreeFields();
        for (int i = 0; i < m_sql->SelectFieldCount(); ++i) AddFieldDefinition(m_sql->SelectFields(i));
        for (int i = 0; i < m_sql->CalcFieldCount(); ++i) AddFieldDefinition(m_sql->CalcFields(i));
    }
    RefreshAutoSearchFields();
    SetActive(true);
}

void TdaQueryDataView::AddFieldDefinition(TdaField* aField) {
    auto* pipeline = qobject_cast<TppCustomDataPipeline*>(DataPipelines(0));
    if (!pipeline || !aField) return;
    // This name is the key for asking the pipeline about type, length and width. The remaining
    // attributes come from the query's field.
    const QString name = aField->SQLFieldName();
    auto* field = new TppField(pipeline->Owner());
    field->SetDataType(pipeline->GetFieldDataType(name));
    field->SetFieldLength(pipeline->GetFieldSize(name));
    field->SetDisplayWidth(pipeline->GetFieldDisplayWidth(name));
    field->SetDisplayFormat(aField->DisplayFormat());
    field->SetFieldAlias(aField->Alias());
    field->SetFieldName(name);
    field->SetTableName(aField->TableName());
    field->SetSearchable(aField->Searchable());
    field->SetSelectable(aField->Selectable());
    field->SetSortable(aField->Sortable());
    // The field joins the pipeline as its parent: data components made from it (a field
    // dragged from the data tree) take their pipeline from the field.
    field->SetDataPipeline(pipeline);
}

// ---- auto-search fields ----

QList<TppAutoSearchField*> TdaQueryDataView::AutoSearchFieldsOfView() const {
    // A separate list is built on each call, so callers can delete the fields while looping over
    // it. It is empty when the main report is not a TppReport.
    QList<TppAutoSearchField*> list;
    auto* main = qobject_cast<TppReport*>(mainReport());
    if (!main) return list;
    for (int i = 0; i < main->AutoSearchFieldCount(); ++i)
        if (TppAutoSearchField* f = main->AutoSearchFields(i); f && f->DataView() == this) list << f;
    return list;
}

void TdaQueryDataView::linkField(TppAutoSearchField* aField, TdaCriteria* aCriteria) {
    aField->SetDataView(this);
    aField->SetLinkedObject(aCriteria);
    // Matters when an adopted field is linked again to another criterion: Notify relies on this
    // record to find the condition. On first adoption there is no record yet, and
    // AdoptAutoSearchField adds it after linking.
    for (AdoptedField& a : m_adopted)
        if (a.Field == aField) a.Criteria = aCriteria;
    aField->OnChange = [this](TppAutoSearchField* f) { AutoSearchFieldChanged(f); };
}

// Makes one search field for each field criterion marked for auto-search. It does not look for
// fields made earlier, so FreeAutoSearchFields must run first or they would be doubled.
void TdaQueryDataView::CreateAutoSearchFields() {
    auto* main = qobject_cast<TppReport*>(mainReport());
    if (!main || !m_sql) return;
    // Whether the item before the condition (parentheses passed over) is an OR.
    bool afterOr = false;
    for (int i = 0; i < m_sql->CriteriaCount(); ++i) {
        TdaCriteria* c = m_sql->Criteria(i);
        const TdaCriteriaType type = c->CriteriaType();
        // Read before afterOr is updated for this item. For the items A, OR, Begin, B: A gets
        // false, OR sets the flag, Begin leaves it, and B gets true. B then clears it for whatever
        // follows.
        const bool joinedByOr = afterOr;
        if (type != TdaCriteriaType::dacrBegin && type != TdaCriteriaType::dacrEnd)
            afterOr = type == TdaCriteriaType::dacrOR;
        TdaField* cf = c->Field();
        if (type != TdaCriteriaType::dacrField || !cf || !cf->AutoSearch()) continue;
        auto* f = new TppAutoSearchField(main);
        f->SetJoinedByOr(joinedByOr);
        f->SetFieldAlias(cf->FieldAlias());
        f->SetFieldName(cf->FieldName());
        f->SetDataType(cf->DataType());
        f->SetSearchExpression(c->Value());
        f->SetSearchOperator(daCriteriaToSearchOperator(c->Operator()));
        f->SetShowAllValues(c->ShowAllValues());
        f->SetMandatory(cf->Mandatory());
        f->SetTableAlias(cf->TableAlias());
        f->SetTableName(cf->TableName());
        // Linked last: OnChange is not set until here, so the assignments above do not run
        // AutoSearchFieldChanged.
        linkField(f, c);
    }
    // A report with search criteria asks for their values before it prints.
    if (main->AutoSearchFieldCount() > 0) main->SetShowAutoSearchDialog(true);
}

void TdaQueryDataView::FreeAutoSearchFields() {
    // A report being destroyed is left to deal with its own fields.
    if (!Report() || Report()->HasState(csDestroying) || !mainReport()) return;
    // The earlier value is put back at the end, so a call from the destructor does not clear the
    // flag the destructor has set.
    const bool wasFreeing = m_freeingFields;
    m_freeingFields = true;
    // The fields the view made; those it adopted belong to whoever made them.
    for (TppAutoSearchField* f : AutoSearchFieldsOfView()) {
        bool adopted = false;
        for (const AdoptedField& a : m_adopted) adopted = adopted || a.Field == f;
        if (!adopted) delete f;
    }
    m_freeingFields = wasFreeing;
}

void TdaQueryDataView::RefreshAutoSearchFields() {
    FreeAutoSearchFields();
    CreateAutoSearchFields();
}

// Copies the value and the show-all flag of each linked field; operators travel through
// AutoSearchFieldChanged instead. The query is told once, after all criteria are set, and
// SQLChanged then has the text applied again.
void TdaQueryDataView::ApplyAutoSearchValues() {
    if (!m_sql) return;
    for (TppAutoSearchField* f : AutoSearchFieldsOfView()) {
        auto* c = qobject_cast<TdaCriteria*>(f->LinkedObject());
        if (!c) continue;
        c->SetValue(f->SearchExpression());
        // "Show all" chosen in the search dialog skips the condition.
        c->SetShowAllValues(f->ShowAllValues());
    }
    m_sql->DoChange();
    SQLChanged();
}

void TdaQueryDataView::AutoSearchFieldChanged(TppAutoSearchField* aField) {
    auto* c = qobject_cast<TdaCriteria*>(aField ? aField->LinkedObject() : nullptr);
    if (!c || !m_sql) return;
    // The search field now names another field, so it is linked to a new criterion for that name,
    // which also takes over its value and operator.
    if (!c->Field() || aField->FieldName() != c->Field()->FieldName()) {
        LinkAutoSearchField(aField);
        m_sql->DoChange();
        return;
    }
    // Each property is written only when it differs, so an unchanged field leaves the query
    // untouched. The three tests are independent: a new value together with a new operator calls
    // DoChange twice.
    if (aField->SearchExpression() != c->Value()) {
        c->SetValue(aField->SearchExpression());
        m_sql->DoChange();
    }
    if (daSearchToCriteriaOperator(aField->SearchOperator()) != c->Operator()) {
        c->SetOperator(daSearchToCriteriaOperator(aField->SearchOperator()));
        m_sql->DoChange();
    }
    if (aField->ShowAllValues() != c->ShowAllValues()) {
        c->SetShowAllValues(aField->ShowAllValues());
        m_sql->DoChange();
    }
}

void TdaQueryDataView::AdoptAutoSearchField(TppAutoSearchField* aField) {
    if (!aField || DataPipelineCount() == 0) return;
    // A field meant for another view's pipeline is ignored; names are compared without regard to
    // case.
    if (aField->DataPipelineName().compare(DataPipelines(0)->UserName(), Qt::CaseInsensitive) != 0) return;
    LinkAutoSearchField(aField);
    // Recorded after linking, so that LinkedObject already gives the new criterion.
    m_adopted << AdoptedField{aField, aField->LinkedObject()};
    aField->AddNotify(this);
}

void TdaQueryDataView::LinkAutoSearchField(TppAutoSearchField* aField) {
    if (!m_sql || !aField) return;
    // An empty list may simply not be built yet, so the cached lists are dropped before it is
    // asked for again.
    if (m_sql->AvailableCriteriaFields().isEmpty()) {
        m_sql->InvalidateAll();
        m_sql->InvalidateFieldLists();
    }
    const QList<TdaField*>& fields = m_sql->AvailableCriteriaFields();
    int found = -1;
    for (int i = 0; i < fields.size() && found < 0; ++i)
        if (fields[i]->FieldName().compare(aField->FieldName(), Qt::CaseInsensitive) == 0) found = i;
    if (found < 0) return;
    // AddCriteria takes the position in the available fields, so the list must not change between
    // the search and this call.
    TdaCriteria* c = m_sql->AddCriteria(found);
    if (!c) return;
    linkField(aField, c);
    // The field's description goes from query to search field, then value, operator and show-all
    // go the other way. This reverses CreateAutoSearchFields, where the criterion supplies the
    // values.
    TdaSQL::CopyToPipelineField(c->Field(), aField);
    c->SetValue(aField->SearchExpression());
    c->SetOperator(daSearchToCriteriaOperator(aField->SearchOperator()));
    c->SetShowAllValues(aField->ShowAllValues());
}

// ---- overrides ----

void TdaQueryDataView::EnsureActive() {
    if (m_sql && m_sql->Modified()) {
        // The query is made again, which closes it: open pipelines are closed first and
        // opened on it below, each on its first record again.
        if (Active()) SetActive(false);
        SQLChanged();
        // The engine is invalidated only when it is not busy, so a run in progress is not
        // disturbed.
        if (Report() && Report()->Engine() && !Report()->Engine()->Busy()) Report()->Engine()->Invalidate();
    }
    TdaCustomDataView::EnsureActive();
}

void TdaQueryDataView::SetAutoSearchTabOrder(int aValue) {
    TdaCustomDataView::SetAutoSearchTabOrder(aValue);
    if (!HasState(csReading | csLoading))
        if (TppCustomReport* main = mainReport()) main->SetModified(true);
}

void TdaQueryDataView::SetReport(TppCustomReport* aReport) {
    if (HasState(csReading | csLoading)) {
        TdaCustomDataView::SetReport(aReport);
        return;
    }
    // Freed while Report() still gives the old report, because the fields are found through its
    // main report. They are then made again on the new one.
    FreeAutoSearchFields();
    TdaCustomDataView::SetReport(aReport);
    CreateAutoSearchFields();
}

void TdaQueryDataView::SetUserName(const QString& aName) {
    if (HasState(csReading | csLoading) || !m_sql) {
        TdaCustomDataView::SetUserName(aName);
        return;
    }
    // The search fields are remade around the renaming; adopted ones stay in place.
    FreeAutoSearchFields();
    TdaCustomDataView::SetUserName(aName);
    CreateAutoSearchFields();
}

void TdaQueryDataView::EventNotify(TppCommunicator* aCommunicator, int aEventID, TraParamList* aParams) {
    TdaCustomDataView::EventNotify(aCommunicator, aEventID, aParams);
    const QObject* sender = aCommunicator;
    // Events from the SQL object end here, whether or not their number is handled.
    if (m_sql && sender == m_sql.data()) {
        if (aEventID == kEventSQLTextStarting) SQLTextStarting();
        else if (aEventID == kEventSQLTextGenerated) SQLTextGenerated();
        return;
    }
    if (!Report() || sender != static_cast<QObject*>(Report())) return;
    if (aEventID == kEventGetAutoSearchValues) {
        ApplyAutoSearchValues();
    } else if (aEventID == kEventAutoSearchFieldCreated && aParams && aParams->Count() > 0) {
        QVariant value;
        // The first parameter carries the new field as a QObject pointer. Anything else turns into
        // null, which AdoptAutoSearchField ignores.
        aParams->GetParamValue(0, value);
        AdoptAutoSearchField(qobject_cast<TppAutoSearchField*>(value.value<QObject*>()));
    }
    (void)kEventBeforePrint;
}

void TdaQueryDataView::Notify(TppCommunicator* aCommunicator, TppOperationType aOperation) {
    TdaCustomDataView::Notify(aCommunicator, aOperation);
    if (aOperation != ppopRemove) return;
    for (int i = 0; i < m_adopted.size(); ++i) {
        if (m_adopted[i].Field != aCommunicator) continue;
        // The field is only a communicator by now: its condition comes from the view's record.
        auto* c = qobject_cast<TdaCriteria*>(m_adopted[i].Criteria.data());
        m_adopted.removeAt(i);
        // The query loses the condition of an adopted field that goes.
        if (!m_freeingFields && !HasState(csDestroying) && m_sql)
            if (c) {
                // RemoveCriteria needs a position, so the criterion is looked up by address; if
                // the query no longer holds it, nothing is removed.
                for (int k = 0; k < m_sql->CriteriaCount(); ++k)
                    if (m_sql->Criteria(k) == c) {
                        m_sql->RemoveCriteria(k);
                        break;
                    }
            }
        return;
    }
}

void TdaQueryDataView::Loaded() {
    TdaCustomDataView::Loaded();
    ensureSQL();
    SetDescription(m_sql->Description());
    if (m_sql->EditSQLAsText()) SetEnabledActions(kTextActions);
    m_sql->AddEventNotify(this);
    if (TdaSession* session = Session()) {
        m_sql->SetSession(session);
        session->SetDataOwner(Owner());
    }
    // EnsureActive tests this flag; clearing it keeps the setup above from counting as an edit
    // that makes the query again.
    m_sql->SetModified(false);
    if (Report() && Report()->ConvertedFromPre50()) m_sql->UpdateDatabaseType();
    RefreshAutoSearchFields();
    // Done last, so that remaking the search fields does not leave the report marked as changed.
    if (Report()) Report()->SetModified(false);
}

void TdaQueryDataView::AddChild(TppRelative* aChild) {
    if (auto* sql = qobject_cast<TdaSQL*>(aChild)) {
        // A TdaSQL child replaces the one the constructor made and is not passed to the base class
        // as an ordinary child.
        takeSQL(sql);
        return;
    }
    TdaCustomDataView::AddChild(aChild);
}

void TdaQueryDataView::InsertChild(int aIndex, TppRelative* aChild) {
    // The index is ignored for the SQL object, which has no place among the ordinary children.
    if (auto* sql = qobject_cast<TdaSQL*>(aChild)) {
        takeSQL(sql);
        return;
    }
    TdaCustomDataView::InsertChild(aIndex, aChild);
}

int TdaQueryDataView::RemoveChild(TppRelative* aChild) {
    if (aChild && static_cast<QObject*>(aChild) == m_sql.data()) {
        // The view only lets go of the object and does not delete it. The result is -1 because it
        // had no index.
        m_sql = nullptr;
        return -1;
    }
    return TdaCustomDataView::RemoveChild(aChild);
}

void TdaQueryDataView::GetExtraChildren(const std::function<void(const stream::Component&)>& proc) const {
    TdaCustomDataView::GetExtraChildren(proc);
    // The base class does not hold the SQL object as a child, so it is handed out separately.
    if (m_sql) proc(*m_sql);
}

const stream::PropertyList& TdaQueryDataView::StreamProperties() const {
    using T = TdaQueryDataView;
    // Built once, on the first call, by extending the parent class's table.
    static const auto table = stream::PropertyTable<T>(TdaCustomDataView::StreamProperties())
                                  .Integer("AutoSearchTabOrder", &T::AutoSearchTabOrder, &T::SetAutoSearchTabOrder, 0);
    return table;
}

/*
 * Answers questions about tables, fields and joins by reading rows from three data pipelines,
 * using column names held in three configurable field-name objects. SetTableName picks the current
 * table, drops the cached fields and looks up the alias; the field getters then load that table's
 * fields on first use and serve them from the cache. Table and join queries are not cached and
 * walk their pipeline on each call. Lookups give an empty or false answer when a pipeline cannot
 * be opened, whereas Validate leaves a message in m_errorMessage. These reads move the pipeline's
 * own cursor, so a caller halfway through the same pipeline loses its place.
 */
#include "report/data/data_dictionary.h"

#include "report/data/data_texts.h"
#include "report/data/session.h"
#include "report/model/data_pipeline.h"
#include "report/model/pipeline_field.h"
#include "report/model/report_utils.h"
#include "report/model/text_layout.h"
#include "report/page/resource_manager.h"

#include "platform/stream/property_table.h"

#include <exception>

namespace {

/// Assigned and open, or opened now without raising.
bool isUsable(TppDataPipeline* aPipeline) {
    if (!aPipeline) return false;
    if (aPipeline->Active()) return true;
    try {
        aPipeline->Open();
    } catch (const std::exception&) {
        // A failed open is reported as unusable, so the lookups treat it like a missing pipeline
        // and the exception does not reach their callers.
        return false;
    }
    // Open can return without raising and still leave the pipeline inactive, so the state is asked
    // again.
    return aPipeline->Active();
}

// Table names are matched without regard to case, in line with the option given to Locate; the row
// loops rely on both agreeing about which rows belong to a table.
bool sameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

constexpr int kLocateIgnoreCase = 1;

}  // namespace

// Reads a flag column stored as text. Only the first character counts, so "True", "t" and "T" are
// true, while "False", "Y", "1" and an empty string are false. A value that is not a string,
// including a null variant, is false as well.
bool ppValueIsTrue(const QVariant& aValue) {
    if (aValue.typeId() != QMetaType::QString) return false;
    const QString text = aValue.toString();
    // The emptiness test must come first, because at(0) needs at least one character.
    return !text.isEmpty() && (text.at(0) == u'T' || text.at(0) == u't');
}

// Turns a type name into its enum value through the enum's own name table. An empty or unknown
// name gives aDefault, so a caller can pass the present value to keep it unchanged.
TppDataType daDataTypeOfName(const QString& aName, TppDataType aDefault) {
    if (aName.isEmpty()) return aDefault;
    const int ordinal = ppEnumNameToOrdinal(EnumTypeOf(TppDataType{}), aName);
    // A negative ordinal marks a name that was not found; zero is a valid enum value and must
    // pass.
    return ordinal >= 0 ? TppDataType(ordinal) : aDefault;
}

// Field-name objects -----------------------------------------------------------------------------

TppTableFieldNames::TppTableFieldNames(TppDataDictionary* aDataDictionary) : m_dataDictionary(aDataDictionary) {}

// Copies the column names but not m_dataDictionary, so the target stays tied to the dictionary
// that created it. A source of another type, or null, goes to the base class.
void TppTableFieldNames::Assign(TPersistent* Source) {
    auto* s = qobject_cast<TppTableFieldNames*>(Source);
    if (!s) return TPersistent::Assign(Source);
    m_tableName = s->m_tableName;
    m_tableAlias = s->m_tableAlias;
}

const stream::PropertyList& TppTableFieldNames::StreamProperties() const {
    using T = TppTableFieldNames;
    // Built on the first call and shared by every instance, which is why it holds member pointers
    // rather than values and can be returned by reference.
    static const auto table = stream::PropertyTable<T>()
        .String("TableAlias", &T::TableAlias, &T::SetTableAlias, "TableAlias")
        .String("TableName", &T::TableName, &T::SetTableName, "TableName");
    return table;
}

TppFieldFieldNames::TppFieldFieldNames(TppDataDictionary* aDataDictionary) : m_dataDictionary(aDataDictionary) {}

// A new column name must be added both here and in StreamProperties, otherwise it is lost on
// copying or on saving. The back pointer to the dictionary is deliberately left alone.
void TppFieldFieldNames::Assign(TPersistent* Source) {
    auto* s = qobject_cast<TppFieldFieldNames*>(Source);
    if (!s) return TPersistent::Assign(Source);
    m_autoSearch = s->m_autoSearch;
    m_dataType = s->m_dataType;
    m_fieldAlias = s->m_fieldAlias;
    m_fieldName = s->m_fieldName;
    m_mandatory = s->m_mandatory;
    m_searchable = s->m_searchable;
    m_selectable = s->m_selectable;
    m_sortable = s->m_sortable;
    m_tableName = s->m_tableName;
}

const stream::PropertyList& TppFieldFieldNames::StreamProperties() const {
    using T = TppFieldFieldNames;
    static const auto table = stream::PropertyTable<T>()
        .String("AutoSearch", &T::AutoSearch, &T::SetAutoSearch, "AutoSearch")
        .String("DataType", &T::DataType, &T::SetDataType, "DataType")
        .String("FieldAlias", &T::FieldAlias, &T::SetFieldAlias, "FieldAlias")
        .String("FieldName", &T::FieldName, &T::SetFieldName, "FieldName")
        .String("Mandatory", &T::Mandatory, &T::SetMandatory, "Mandatory")
        .String("Searchable", &T::Searchable, &T::SetSearchable, "Searchable")
        .String("Selectable", &T::Selectable, &T::SetSelectable, "Selectable")
        .String("Sortable", &T::Sortable, &T::SetSortable, "Sortable")
        .String("TableName", &T::TableName, &T::SetTableName, "TableName");
    return table;
}

TppJoinFieldNames::TppJoinFieldNames(TppDataDictionary* aDataDictionary) : m_dataDictionary(aDataDictionary) {}

// Copies the six join column names; as in the other field-name classes, the owning dictionary is
// not copied.
void TppJoinFieldNames::Assign(TPersistent* Source) {
    auto* s = qobject_cast<TppJoinFieldNames*>(Source);
    if (!s) return TPersistent::Assign(Source);
    m_tableName1 = s->m_tableName1;
    m_tableName2 = s->m_tableName2;
    m_joinType = s->m_joinType;
    m_fieldNames1 = s->m_fieldNames1;
    m_fieldNames2 = s->m_fieldNames2;
    m_operators = s->m_operators;
}

const stream::PropertyList& TppJoinFieldNames::StreamProperties() const {
    using T = TppJoinFieldNames;
    static const auto table = stream::PropertyTable<T>()
        .String("FieldNames1", &T::FieldNames1, &T::SetFieldNames1, "FieldNames1")
        .String("FieldNames2", &T::FieldNames2, &T::SetFieldNames2, "FieldNames2")
        .String("JoinType", &T::JoinType, &T::SetJoinType, "JoinType")
        .String("Operators", &T::Operators, &T::SetOperators, "Operators")
        .String("TableName1", &T::TableName1, &T::SetTableName1, "TableName1")
        .String("TableName2", &T::TableName2, &T::SetTableName2, "TableName2");
    return table;
}

// TppDataDictionary ------------------------------------------------------------------------------

TppDataDictionary::TppDataDictionary(TComponent* AOwner)
    : TppCommunicator(AOwner),
      m_builderSettings(std::make_unique<TppBasicDataSettings>(this)),
      m_fieldFieldNames(std::make_unique<TppFieldFieldNames>(this)),
      m_joinFieldNames(std::make_unique<TppJoinFieldNames>(this)),
      m_tableFieldNames(std::make_unique<TppTableFieldNames>(this)) {}

TppDataDictionary::~TppDataDictionary() {
    // The destroying state is set before the fields are released, so code that runs during the
    // release can already see it.
    SetComponentState(csDestroying, true);
    freeFields();
}

// The dictionary keeps its own settings object for life and passes the argument to that object's
// Assign. The caller therefore keeps ownership of aValue, and null is ignored. The three setters
// below work the same way.
void TppDataDictionary::SetBuilderSettings(TppBasicDataSettings* aValue) {
    if (aValue) m_builderSettings->Assign(aValue);
}
void TppDataDictionary::SetFieldFieldNames(TppFieldFieldNames* aValue) {
    if (aValue) m_fieldFieldNames->Assign(aValue);
}
void TppDataDictionary::SetJoinFieldNames(TppJoinFieldNames* aValue) {
    if (aValue) m_joinFieldNames->Assign(aValue);
}
void TppDataDictionary::SetTableFieldNames(TppTableFieldNames* aValue) {
    if (aValue) m_tableFieldNames->Assign(aValue);
}

// Common path for the three pipeline links. The old pipeline is told to stop notifying this
// dictionary before the link changes, and the new one is then asked to notify it, which is what
// lets Notify clear the link later. Assigning the same pipeline again returns early and does not
// register twice.
void TppDataDictionary::setPipeline(QPointer<TppCommunicator>& aLink, TppDataPipeline* aValue) {
    if (aLink == aValue) return;
    if (aLink) aLink->RemoveNotify(this);
    aLink = aValue;
    if (aLink) aLink->AddNotify(this);
}

void TppDataDictionary::SetFieldPipeline(TppDataPipeline* aValue) { setPipeline(m_fieldPipeline, aValue); }
void TppDataDictionary::SetTablePipeline(TppDataPipeline* aValue) { setPipeline(m_tablePipeline, aValue); }

void TppDataDictionary::SetJoinPipeline(TppDataPipeline* aValue) {
    setPipeline(m_joinPipeline, aValue);
    // Outside streaming, setting a join pipeline switches automatic joins on and clearing it
    // switches them off. While reading or loading, the flag is left alone, because AutoJoin is a
    // streamed property with its own stored value.
    if (!HasState(csReading | csLoading)) m_autoJoin = m_joinPipeline != nullptr;
}

void TppDataDictionary::Notify(TppCommunicator* aCommunicator, TppOperationType aOperation) {
    if (aOperation == ppopRemove) {
        // The loop does not stop at the first match, since one pipeline may serve in more than one
        // of the three roles.
        for (QPointer<TppCommunicator>* link : {&m_fieldPipeline, &m_joinPipeline, &m_tablePipeline})
            if (*link == aCommunicator) *link = nullptr;
    }
    TppCommunicator::Notify(aCommunicator, aOperation);
}

// Tables -----------------------------------------------------------------------------------------

void TppDataDictionary::GetTableNames(QStringList& aNames, QStringList& aAliases) {
    aNames.clear();
    TppDataPipeline* p = TablePipeline();
    // With no usable table pipeline the name list is returned empty.
    if (!isUsable(p)) return;
    p->First();
    while (!p->GetEOF()) {
        aNames.append(p->GetFieldAsString(m_tableFieldNames->TableName()));
        aAliases.append(p->GetFieldAsString(m_tableFieldNames->TableAlias()));
        p->Next();
    }
}

// Looks the alias up afresh on each call. An empty result means that the pipeline is unusable,
// that the table has no row, or that its alias column is empty.
QString TppDataDictionary::GetTableAlias(const QString& aTableName) {
    TppDataPipeline* p = TablePipeline();
    if (!isUsable(p)) return {};
    p->First();
    if (!p->Locate(m_tableFieldNames->TableName(), aTableName, kLocateIgnoreCase)) return {};
    return p->GetFieldAsString(m_tableFieldNames->TableAlias());
}

void TppDataDictionary::SetTableName(const QString& aTableName) {
    if (aTableName == m_tableName) return;
    // Cached fields carry the old table name and alias, so they are dropped before the name
    // changes. TppField pointers handed out earlier become invalid here.
    freeFields();
    QString name = aTableName;
    // Without owner names, the table part found by ppParseTableName replaces the full name, so
    // later lookups compare against the bare table name.
    if (!m_useTableOwnerName) {
        QString table, owner;
        bool file = false;
        ppParseTableName(aTableName, table, owner, file);
        name = file ? aTableName : table;  // a table file keeps its extension
    }
    m_tableName = name;
    // The alias is searched with the name as stored, so this has to follow the trimming above.
    m_tableAlias = GetTableAlias(m_tableName);
}

// Fields -----------------------------------------------------------------------------------------

void TppDataDictionary::freeFields() {
    while (!m_fields.empty()) m_fields.pop_back();
    // Clearing the flag makes the next field request load again, for whatever table is current by
    // then.
    m_fieldsLoaded = false;
}

// Fills the cache for m_tableName. The table must be found in the table pipeline before the field
// pipeline is read; if either lookup fails, the cache stays empty.
void TppDataDictionary::LoadFields() {
    // Set before any early return, so a failed load counts as loaded and is not retried on each
    // getter call. Only freeFields, through SetTableName or Assign, allows another attempt.
    m_fieldsLoaded = true;
    TppDataPipeline* tables = TablePipeline();
    if (!isUsable(tables)) return;
    tables->First();
    if (!tables->Locate(m_tableFieldNames->TableName(), m_tableName, kLocateIgnoreCase)) return;
    TppDataPipeline* p = FieldPipeline();
    if (!isUsable(p)) return;
    const TppFieldFieldNames& names = *m_fieldFieldNames;
    p->First();
    if (!p->Locate(names.TableName(), m_tableName, kLocateIgnoreCase)) return;
    // Reads from the located row until the table name changes, so a table's field rows must be
    // adjacent. With rows Orders, Orders, Items, Orders, loading Orders takes the first two and
    // stops at Items.
    while (!p->GetEOF() && sameText(p->GetFieldAsString(names.TableName()), m_tableName)) {
        auto field = std::make_unique<TppField>();
        field->SetTableAlias(m_tableAlias);
        field->SetTableName(m_tableName);
        field->SetFieldName(p->GetFieldAsString(names.FieldName()));
        field->SetFieldAlias(p->GetFieldAsString(names.FieldAlias()));
        field->SetSelectable(ppValueIsTrue(p->GetFieldValue(names.Selectable())));
        field->SetSearchable(ppValueIsTrue(p->GetFieldValue(names.Searchable())));
        field->SetSortable(ppValueIsTrue(p->GetFieldValue(names.Sortable())));
        field->SetMandatory(ppValueIsTrue(p->GetFieldValue(names.Mandatory())));
        field->SetAutoSearch(ppValueIsTrue(p->GetFieldValue(names.AutoSearch())));
        const QVariant type = p->GetFieldValue(names.DataType());
        // A null or unrecognised type name leaves the field with the data type it was created
        // with.
        if (!type.isNull()) field->SetDataType(daDataTypeOfName(type.toString(), field->DataType()));
        // The key is upper-cased here and in GetFieldForName; both must build it the same way or
        // no field will be found.
        const QString key = m_tableName.toUpper() + field->FieldName().toUpper();
        m_fields.push_back({key, std::move(field)});
        p->Next();
    }
}

// The count may trigger the load, so asking for it can open pipelines and move their cursors.
int TppDataDictionary::GetFieldCount() {
    if (!m_fieldsLoaded) LoadFields();
    return int(m_fields.size());
}

TppField* TppDataDictionary::GetField(int aIndex) {
    if (!m_fieldsLoaded) LoadFields();
    // An index out of range gives null. The field stays owned by the cache, so callers must not
    // delete it or keep it past a table change.
    return aIndex >= 0 && aIndex < int(m_fields.size()) ? m_fields[size_t(aIndex)].field.get() : nullptr;
}

TppField* TppDataDictionary::GetFieldForName(const QString& aFieldName) {
    if (!m_fieldsLoaded) LoadFields();
    // For table Orders and field Id the key is "ORDERSID". Joining without a separator is
    // unambiguous here because every cached key starts with the same table name.
    const QString key = m_tableName.toUpper() + aFieldName.toUpper();
    // Duplicate field names are all kept in the cache, and the first one loaded is returned.
    for (const CachedField& f : m_fields)
        if (f.key == key) return f.field.get();
    return nullptr;
}

// Joins ------------------------------------------------------------------------------------------

bool TppDataDictionary::GetJoinInfo(const QString& aTable1, const QString& aTable2, QString& aJoinType,
                                    QStringList& aFields1, QStringList& aFields2, QStringList& aOperators) {
    TppDataPipeline* p = JoinPipeline();
    if (!isUsable(p)) return false;
    const TppJoinFieldNames& names = *m_joinFieldNames;
    // On success the cursor stays on the matching row, and the reads below depend on that. Each
    // search tests rows from the start, so join rows may be in any order.
    auto find = [&](const QString& first, const QString& second) {
        for (p->First(); !p->GetEOF(); p->Next())
            if (sameText(p->GetFieldAsString(names.TableName1()), first) &&
                sameText(p->GetFieldAsString(names.TableName2()), second))
                return true;
        return false;
    };
    QString fields1, fields2;
    // The order given by the caller is tried first, and the reverse only if that fails, so an
    // exact row wins when both exist.
    if (find(aTable1, aTable2)) {
        fields1 = p->GetFieldAsString(names.FieldNames1());
        fields2 = p->GetFieldAsString(names.FieldNames2());
    } else if (find(aTable2, aTable1)) {
        // The row was stored the other way round, so its field lists change places to follow the
        // caller's order. If a row joins Orders by CustNo to Customer by Id, asking for Customer
        // and Orders gives Id in aFields1 and CustNo in aFields2.
        fields1 = p->GetFieldAsString(names.FieldNames2());
        fields2 = p->GetFieldAsString(names.FieldNames1());
    } else {
        // The output arguments are untouched on this path, so callers should read them only after
        // a true result.
        return false;
    }
    aJoinType = p->GetFieldAsString(names.JoinType());
    ppCommaTextToList(fields1, aFields1);
    ppCommaTextToList(fields2, aFields2);
    ppCommaTextToList(p->GetFieldAsString(names.Operators()), aOperators);
    return true;
}

void TppDataDictionary::GetJoinableTables(const QString& aTable, QStringList& aList) {
    aList.clear();
    TppDataPipeline* p = JoinPipeline();
    // A closed pipeline answers as an empty one, so it is opened before the emptiness test.
    if (!isUsable(p)) return;
    p->First();
    // Being at the start and the end at once means there are no rows.
    if (p->GetBOF() && p->GetEOF()) return;
    const TppJoinFieldNames& names = *m_joinFieldNames;
    // Finds aTable in one name column and appends the name from the opposite column; when nothing
    // is located it adds nothing.
    auto collect = [&](const QString& keyField, const QString& otherField) {
        p->First();
        if (!p->Locate(keyField, aTable, kLocateIgnoreCase)) return;
        while (!p->GetEOF() && sameText(p->GetFieldAsString(keyField), aTable)) {
            aList.append(p->GetFieldAsString(otherField));
            p->Next();
        }
    };
    // Two passes are needed because aTable may stand on either side of a join. For a row Orders,
    // Customer, asking about Customer finds nothing in the first pass and Orders in the second.
    // Names are not filtered, so a table joined in both directions is listed twice.
    collect(names.TableName1(), names.TableName2());
    collect(names.TableName2(), names.TableName1());
}

// Validation -------------------------------------------------------------------------------------

bool TppDataDictionary::CheckPipeline(const QString& aPropertyName, TppDataPipeline* aPipeline) {
    // Unlike isUsable, this leaves a message naming the property, with separate texts for a
    // pipeline that is not assigned and one that does not open.
    if (!aPipeline) {
        m_errorMessage = report::MessageText(683, {aPropertyName});
        return false;
    }
    if (!aPipeline->Active()) {
        // The exception is swallowed because the Active test that follows catches a failed open,
        // whether or not it raised.
        try {
            aPipeline->Open();
        } catch (const std::exception&) {
        }
    }
    if (!aPipeline->Active()) {
        m_errorMessage = report::MessageText(682, {aPropertyName, aPipeline->Name()});
        return false;
    }
    return true;
}

bool TppDataDictionary::CheckFieldNames(const QString& aPropertyName, TppDataPipeline* aPipeline,
                                        const std::vector<std::pair<QString, QString>>& aNames) {
    // aPipeline is used without a null test, so CheckPipeline must have succeeded first; Validate
    // ensures this through its short-circuit conditions.
    QStringList present;
    aPipeline->GetFieldNames(present);
    for (const auto& [property, configured] : aNames) {
        // Column names match in any case. The search ends at the first missing one, so the message
        // reports a single column even if several are absent.
        if (present.contains(configured, Qt::CaseInsensitive)) continue;
        m_errorMessage = report::MessageText(684, {aPropertyName, property, configured});
        return false;
    }
    return true;
}

// Checks tables, then fields, then joins, and stops at the first failure, so m_errorMessage
// describes the earliest problem. As a side effect, the pipelines it reaches are opened.
bool TppDataDictionary::Validate() {
    // Comes before the checks because they fetch their messages through report::MessageText.
    report::data::DeclareDataTexts();
    const TppTableFieldNames& t = *m_tableFieldNames;
    if (!CheckPipeline(QStringLiteral("TablePipeline"), TablePipeline()) ||
        !CheckFieldNames(QStringLiteral("TablePipeline"), TablePipeline(),
                         {{QStringLiteral("TableName"), t.TableName()}, {QStringLiteral("TableAlias"), t.TableAlias()}}))
        return false;
    const TppFieldFieldNames& f = *m_fieldFieldNames;
    if (!CheckPipeline(QStringLiteral("FieldPipeline"), FieldPipeline()) ||
        !CheckFieldNames(QStringLiteral("FieldPipeline"), FieldPipeline(),
                         {{QStringLiteral("AutoSearch"), f.AutoSearch()},
                          {QStringLiteral("DataType"), f.DataType()},
                          {QStringLiteral("FieldAlias"), f.FieldAlias()},
                          {QStringLiteral("FieldName"), f.FieldName()},
                          {QStringLiteral("Mandatory"), f.Mandatory()},
                          {QStringLiteral("Searchable"), f.Searchable()},
                          {QStringLiteral("Selectable"), f.Selectable()},
                          {QStringLiteral("Sortable"), f.Sortable()},
                          {QStringLiteral("TableName"), f.TableName()}}))
        return false;
    // The join pipeline is required only with automatic joins on; otherwise it may be missing or
    // closed.
    if (!m_autoJoin) return true;
    const TppJoinFieldNames& j = *m_joinFieldNames;
    return CheckPipeline(QStringLiteral("JoinPipeline"), JoinPipeline()) &&
           CheckFieldNames(QStringLiteral("JoinPipeline"), JoinPipeline(),
                           {{QStringLiteral("FieldNames1"), j.FieldNames1()},
                            {QStringLiteral("FieldNames2"), j.FieldNames2()},
                            {QStringLiteral("JoinType"), j.JoinType()},
                            {QStringLiteral("Operators"), j.Operators()},
                            {QStringLiteral("TableName1"), j.TableName1()},
                            {QStringLiteral("TableName2"), j.TableName2()}});
}

// Copying and streaming --------------------------------------------------------------------------

void TppDataDictionary::Assign(TPersistent* Source) {
    auto* s = qobject_cast<TppDataDictionary*>(Source);
    if (!s) return TPersistent::Assign(Source);
    // The cached fields belong to the table selected before the copy, and that selection is
    // cleared below.
    freeFields();
    m_allowManualJoins = s->m_allowManualJoins;
    m_autoJoin = s->m_autoJoin;
    // The helper objects are copied by content, so each dictionary keeps its own and later changes
    // to one do not show in the other.
    m_builderSettings->Assign(s->m_builderSettings.get());
    m_fieldFieldNames->Assign(s->m_fieldFieldNames.get());
    m_joinFieldNames->Assign(s->m_joinFieldNames.get());
    m_tableFieldNames->Assign(s->m_tableFieldNames.get());
    // The pipelines themselves are shared with the source. Going through the setters registers
    // this dictionary for their removal notices, which a plain member copy would miss.
    SetFieldPipeline(s->FieldPipeline());
    SetJoinPipeline(s->JoinPipeline());
    SetTablePipeline(s->TablePipeline());
    m_errorMessage.clear();
    // The selected table is not taken over; SetTableName must be called on the copy before its
    // fields can be read.
    m_tableName.clear();
    m_tableAlias.clear();
    m_useTableOwnerName = s->m_useTableOwnerName;
    m_validateFieldNames = s->m_validateFieldNames;
    m_validateTableNames = s->m_validateTableNames;
}

const stream::PropertyList& TppDataDictionary::StreamProperties() const {
    using T = TppDataDictionary;
    // Starts from the base class list, so the inherited properties stay part of the stream. Helper
    // objects are exposed as nested objects of this dictionary, while pipelines are stored as
    // references to components that live elsewhere.
    static const auto table = stream::PropertyTable<T>(TppCommunicator::StreamProperties())
        .Boolean("AllowManualJoins", &T::AllowManualJoins, &T::SetAllowManualJoins, false)
        .Boolean("AutoJoin", &T::AutoJoin, &T::SetAutoJoin, false)
        .Object("BuilderSettings", [](const T& t) -> const TppBasicDataSettings& { return *t.m_builderSettings; })
        .Object("FieldFieldNames", [](const T& t) -> const TppFieldFieldNames& { return *t.m_fieldFieldNames; })
        .Reference("FieldPipeline", &T::FieldPipeline, &T::SetFieldPipeline)
        .Object("JoinFieldNames", [](const T& t) -> const TppJoinFieldNames& { return *t.m_joinFieldNames; })
        .Reference("JoinPipeline", &T::JoinPipeline, &T::SetJoinPipeline)
        .Object("TableFieldNames", [](const T& t) -> const TppTableFieldNames& { return *t.m_tableFieldNames; })
        .Reference("TablePipeline", &T::TablePipeline, &T::SetTablePipeline)
        .String("UserName", &T::UserName, [](T& t, const QString& v) { t.SetUserName(v); })
        .Boolean("UseTableOwnerName", &T::UseTableOwnerName, &T::SetUseTableOwnerName, false)
        .Boolean("ValidateFieldNames", &T::ValidateFieldNames, &T::SetValidateFieldNames, true)
        .Boolean("ValidateTableNames", &T::ValidateTableNames, &T::SetValidateTableNames, true);
    return table;
}

namespace report::data {

// Lists the dictionaries a communicator could use: those beside it under the same owner come
// first, then those in the data modules. With a null communicator only the data modules are
// searched.
QList<TppDataDictionary*> DataDictionaryCandidates(const TppCommunicator* aCommunicator) {
    QList<TppDataDictionary*> out;
    auto collect = [&out](const QObject* module) {
        if (!module) return;
        // Only direct children are examined. The duplicate test matters when the owner is itself
        // one of the data modules, since its children are then visited twice.
        for (QObject* child : module->children())
            if (auto* d = qobject_cast<TppDataDictionary*>(child); d && !out.contains(d)) out.append(d);
    };
    if (aCommunicator) collect(aCommunicator->Owner());
    for (QObject* module : DataModules()) collect(module);
    return out;
}

}  // namespace report::data

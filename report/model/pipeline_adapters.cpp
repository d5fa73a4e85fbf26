/*
 * Lets scripts list, describe, read and write the properties of data pipelines by name. Plain
 * properties live in two tables whose rows carry type, getter and setter, and one row serves the
 * description, the read and the write alike. Indexed properties go through GetParams and
 * CallMethod, which must agree on parameter positions, and events are only described here. A name
 * or object that an adapter does not recognise is passed to its ancestor, so the database pipeline
 * adapter adds its own table in front of the general one. The adapters answer after
 * RegisterPipelineAdapters, which also installs a shorter path for reading FieldValues.
 */
#include "report/model/pipeline_adapters.h"

#include "report/model/adapter_direct_reads.h"
#include "report/model/pipeline_field.h"
#include "report/model/report_adapters.h"

#include <functional>
#include <vector>

namespace {

bool is(const QString& a, const char* b) { return raNameIs(a, b); }

// One property of a pipeline class T. The getter and setter take a T&, so the caller casts the
// object before using a row. An empty set is the sole mark of a read-only property: toRec derives
// the flag from it.
template <class T>
struct Name {
    const char* name;
    TraDataType type;
    TClass classType;      ///< daClass
    const char* typeName;  ///< daEnum
    std::function<QVariant(T&)> get;
    std::function<void(T&, const QVariant&)> set;  ///< empty: read-only
};

// Stores the pointer as a plain QObject*, the type the setters ask the variant for. A null pointer
// still gives a valid variant, one that holds a null object.
QVariant obj(QObject* o) { return QVariant::fromValue(o); }

const std::vector<Name<TppDataPipeline>>& pipelineNames() {
    using T = TppDataPipeline;
    using D = TraDataType;
    // Built on the first call and never changed afterwards, so the row pointers that find returns
    // stay valid. The MasterDataPipeline setter casts the incoming object, so null or an object of
    // another class arrives as null and clears the link.
    static const std::vector<Name<T>> list = {
        {"Active", D::daBoolean, nullptr, "", [](T& p) { return QVariant(p.GetActive()); }, {}},
        {"BOF", D::daBoolean, nullptr, "", [](T& p) { return QVariant(p.GetBOF()); }, {}},
        {"EOF", D::daBoolean, nullptr, "", [](T& p) { return QVariant(p.GetEOF()); }, {}},
        {"DataTraversed", D::daBoolean, nullptr, "", [](T& p) { return QVariant(p.DataTraversed()); }, {}},
        {"DataView", D::daClass, &TppRelative::staticMetaObject, "", [](T& p) { return obj(p.DataView()); }, {}},
        {"SkipWhenNoRecords", D::daBoolean, nullptr, "", [](T& p) { return QVariant(p.SkipWhenNoRecords()); },
         [](T& p, const QVariant& v) { p.SetSkipWhenNoRecords(v.toBool()); }},
        {"TraversalCount", D::daInteger, nullptr, "", [](T& p) { return QVariant(p.TraversalCount()); }, {}},
        {"Visible", D::daBoolean, nullptr, "", [](T& p) { return QVariant(p.Visible()); },
         [](T& p, const QVariant& v) { p.SetVisible(v.toBool()); }},
        {"CurrentField", D::daClass, &TppField::staticMetaObject, "", [](T& p) { return obj(p.GetCurrentField()); }, {}},
        {"FieldCount", D::daInteger, nullptr, "", [](T& p) { return QVariant(p.GetFieldCount()); }, {}},
        {"MasterDataPipeline", D::daClass, &TppDataPipeline::staticMetaObject, "",
         [](T& p) { return obj(p.MasterDataPipeline()); },
         [](T& p, const QVariant& v) { p.SetMasterDataPipeline(qobject_cast<TppDataPipeline*>(v.value<QObject*>())); }},
        {"MasterFieldLinkCount", D::daInteger, nullptr, "", [](T& p) { return QVariant(p.GetMasterFieldLinkCount()); }, {}},
    };
    return list;
}

const std::vector<Name<TppDBPipeline>>& dbPipelineNames() {
    using T = TppDBPipeline;
    using D = TraDataType;
    // Each row here has a setter, and TraTppDBPipelineRTTI::SetPropValue relies on it by calling
    // set without a test. A read-only row would need that test added, since calling an empty
    // std::function throws. The two range enums travel as their integer values in both directions,
    // and the type name serves only the description.
    static const std::vector<Name<T>> list = {
        {"AutoCreateFields", D::daBoolean, nullptr, "", [](T& p) { return QVariant(p.GetAutoCreateFields()); },
         [](T& p, const QVariant& v) { p.SetAutoCreateFields(v.toBool()); }},
        {"OpenDataSource", D::daBoolean, nullptr, "", [](T& p) { return QVariant(p.OpenDataSource()); },
         [](T& p, const QVariant& v) { p.SetOpenDataSource(v.toBool()); }},
        {"CloseDataSource", D::daBoolean, nullptr, "", [](T& p) { return QVariant(p.CloseDataSource()); },
         [](T& p, const QVariant& v) { p.SetCloseDataSource(v.toBool()); }},
        {"RefreshAfterPost", D::daBoolean, nullptr, "", [](T& p) { return QVariant(p.RefreshAfterPost()); },
         [](T& p, const QVariant& v) { p.SetRefreshAfterPost(v.toBool()); }},
        {"MoveBy", D::daInteger, nullptr, "", [](T& p) { return QVariant(p.MoveBy()); },
         [](T& p, const QVariant& v) { p.SetMoveBy(v.toInt()); }},
        {"RangeEndCount", D::daInteger, nullptr, "", [](T& p) { return QVariant(p.RangeEndCount()); },
         [](T& p, const QVariant& v) { p.SetRangeEndCount(v.toInt()); }},
        {"RangeBegin", D::daEnum, nullptr, "TppRangeBeginType", [](T& p) { return QVariant(int(p.RangeBegin())); },
         [](T& p, const QVariant& v) { p.SetRangeBegin(TppRangeBeginType(v.toInt())); }},
        {"RangeEnd", D::daEnum, nullptr, "TppRangeEndType", [](T& p) { return QVariant(int(p.RangeEnd())); },
         [](T& p, const QVariant& v) { p.SetRangeEnd(TppRangeEndType(v.toInt())); }},
        {"DataSource", D::daClass, &db::DataSource::staticMetaObject, "", [](T& p) { return obj(p.DataSource()); },
         [](T& p, const QVariant& v) { p.SetDataSource(qobject_cast<db::DataSource*>(v.value<QObject*>())); }},
    };
    return list;
}

// Looks through the rows in order and returns the first match, or null, which the callers take as
// the sign to ask the ancestor.
template <class T>
const Name<T>* find(const std::vector<Name<T>>& list, const QString& aName) {
    for (const Name<T>& n : list)
        if (is(aName, n.name)) return &n;
    return nullptr;
}

template <class T>
void toRec(const Name<T>& n, TraPropRec& aPropRec) {
    // The record gets the table's spelling of the name, not the one the script used.
    const QString name = QString::fromLatin1(n.name);
    const bool readOnly = !n.set;
    // Class and enum properties need a further detail, the meta-object or the enum's type name, so
    // they have their own calls; the remaining types are described by the type alone.
    if (n.type == TraDataType::daClass) TraRTTI::ClassPropToRec(name, n.classType, readOnly, aPropRec);
    else if (n.type == TraDataType::daEnum) TraRTTI::EnumPropToRec(name, QString::fromLatin1(n.typeName), readOnly, aPropRec);
    else TraRTTI::PropToRec(name, n.type, readOnly, aPropRec);
}

// An event's script name and the id that its property record carries.
struct EventName {
    const char* name;
    int id;
};

const EventName kEvents[] = {
    {"OnClose", report::ciPipelineClose},
    {"OnDataChange", report::ciPipelineDataChange},
    {"OnFirst", report::ciPipelineFirst},
    {"OnGotoBookmark", report::ciPipelineGotoBookmark},
    {"OnLast", report::ciPipelineLast},
    {"OnMasterRecordPositionChange", report::ciPipelineMasterRecordPositionChange},
    {"OnNext", report::ciPipelineNext},
    {"OnOpen", report::ciPipelineOpen},
    {"OnPrior", report::ciPipelinePrior},
    {"OnRecordPositionChange", report::ciPipelineRecordPositionChange},
    {"OnTraversal", report::ciPipelineTraversal},
};

// The indexed properties. A name added here also needs its parameters in GetParams and a branch in
// CallMethod; without them it would be listed and described, but its reads would go to the
// ancestor.
const char* const kArrays[] = {"FieldValues", "Fields", "MasterFieldLinkItems"};

/// MasterFieldLinks: the master field names of the links, in link order, as a read-only
/// string list (MasterFieldLinkItems gives the link objects).
constexpr const char* kMasterFieldLinks = "MasterFieldLinks";

QVariant masterFieldLinks(TppDataPipeline& aPipeline) {
    // The list object comes from an installed function; while there is none, the property reads as
    // a null object.
    if (!raStringsView()) return obj(nullptr);
    TppDataPipeline* p = &aPipeline;
    QStringList names;
    // Null links are left out, so a position in this list matches the link's index only when no
    // link before it is null.
    for (int i = 0; i < p->GetMasterFieldLinkCount(); ++i)
        if (TppMasterFieldLink* link = p->GetMasterFieldLink(i)) names << link->MasterFieldName();
    // The view's name is the same for every pipeline, so it is worked out once; the pipeline
    // passed beside it tells the views apart.
    static const QString viewName = raStringsViewName(kMasterFieldLinks);
    return obj(raStringsView()(p, viewName, names, {}));
}

// A missing or unset parameter gives an invalid variant, which the callers convert to an empty
// string or 0. Fields read without an index thus asks for field 0.
QVariant param(const TraParamList& params, int index) {
    if (index >= params.Count() || !params.Param(index).Value) return {};
    return *params.Param(index).Value;
}

}  // namespace

// The ancestor's names come first, then the table's, then the indexed ones. MasterFieldLinks is
// not added here, though GetPropRec and GetPropValue answer to it.
void TraTppDataPipelineRTTI::GetPropList(TClass aClass, TraPropList& aPropList) const {
    TraTppCacheableRTTI::GetPropList(aClass, aPropList);
    for (const auto& n : pipelineNames()) aPropList.AddProp(QString::fromLatin1(n.name));
    for (const char* a : kArrays) aPropList.AddProp(QString::fromLatin1(a));
}

// Events are listed apart from the properties, while GetPropRec finds both kinds by name.
void TraTppDataPipelineRTTI::GetEventList(TClass aClass, TraPropList& aPropList) const {
    TraTppCacheableRTTI::GetEventList(aClass, aPropList);
    for (const EventName& e : kEvents) aPropList.AddProp(QString::fromLatin1(e.name));
}

// Tries the default property, events, indexed properties, the table and MasterFieldLinks in turn,
// and the ancestor last, so a name known here hides the same name further up.
bool TraTppDataPipelineRTTI::GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const {
    // FieldValues is the default array property: plCustomer['Company'] (the code toolbox drags
    // fields in that form) reads the field like plCustomer.FieldValues['Company'].
    if (aName.isEmpty()) {
        ArrayPropToRec(QStringLiteral("FieldValues"), aPropRec);
        return true;
    }
    for (const EventName& e : kEvents)
        if (is(aName, e.name)) {
            EventToRec(QString::fromLatin1(e.name), e.id, true, aPropRec);
            return true;
        }
    for (const char* a : kArrays)
        if (is(aName, a)) {
            ArrayPropToRec(QString::fromLatin1(a), aPropRec);
            return true;
        }
    if (const auto* n = find(pipelineNames(), aName)) {
        toRec(*n, aPropRec);
        return true;
    }
    if (is(aName, kMasterFieldLinks)) {
        // Stands outside the table because its class is looked up by name when asked for, and its
        // value is built from the links on each read.
        ClassPropToRec(QString::fromLatin1(kMasterFieldLinks), report::AdapterClassNamed("TStrings"), true, aPropRec);
        return true;
    }
    return TraTppCacheableRTTI::GetPropRec(aClass, aName, aPropRec);
}

// Describes the call form of an indexed property: the key or index is parameter 0 and Result is
// parameter 1. CallMethod reads and writes by these positions, so the order must not change on one
// side alone. The caller owns the returned list.
std::unique_ptr<TraParamList> TraTppDataPipelineRTTI::GetParams(const QString& aName) const {
    auto params = std::make_unique<TraParamList>();
    if (aName.isEmpty() || is(aName, "FieldValues")) {
        params->AddParam(QStringLiteral("FieldAlias"), TraDataType::daString, nullptr, QString(), true, false);
        params->AddParam(QStringLiteral("Result"), TraDataType::daVariant, nullptr, QString(), false, false);
        return params;
    }
    // The result is declared as a TppField, so what follows Fields[0] in a script can be resolved
    // against that class.
    if (is(aName, "Fields")) {
        params->AddParam(QStringLiteral("Index"), TraDataType::daInteger, nullptr, QString(), true, false);
        params->AddParam(QStringLiteral("Result"), TraDataType::daClass, &TppField::staticMetaObject, QString(), false,
                         false);
        return params;
    }
    if (is(aName, "MasterFieldLinkItems")) {
        params->AddParam(QStringLiteral("Index"), TraDataType::daInteger, nullptr, QString(), true, false);
        params->AddParam(QStringLiteral("Result"), TraDataType::daClass, &TppMasterFieldLink::staticMetaObject, QString(),
                         false, false);
        return params;
    }
    // Events carry no parameters.
    for (const EventName& e : kEvents)
        if (is(aName, e.name)) return nullptr;
    return TraTppCacheableRTTI::GetParams(aName);
}

// Answers reads of the indexed properties; a write, or an object that is no pipeline, goes to the
// ancestor. For plCustomer['Company'] the name is empty and parameter 0 is 'Company', so
// FieldValues is asked for Company and the answer lands in parameter 1.
bool TraTppDataPipelineRTTI::CallMethod(QObject* aObject, const QString& aName, bool aGet, TraParamList& aParams) const {
    auto* p = qobject_cast<TppDataPipeline*>(aObject);
    if (p && aGet) {
        if (aName.isEmpty() || is(aName, "FieldValues")) {
            // Without a second parameter there is no place for the result, so the field is not
            // read, yet the call still counts as answered.
            if (aParams.Count() > 1) aParams.SetParamValue(1, p->FieldValues(param(aParams, 0).toString()));
            return true;
        }
        if (is(aName, "Fields")) {
            if (aParams.Count() > 1) aParams.SetParamValue(1, obj(p->GetField(param(aParams, 0).toInt())));
            return true;
        }
        if (is(aName, "MasterFieldLinkItems")) {
            if (aParams.Count() > 1) aParams.SetParamValue(1, obj(p->GetMasterFieldLink(param(aParams, 0).toInt())));
            return true;
        }
    }
    return TraTppCacheableRTTI::CallMethod(aObject, aName, aGet, aParams);
}

bool TraTppDataPipelineRTTI::GetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    auto* p = qobject_cast<TppDataPipeline*>(aObject);
    // An object of another class leaves p null, which skips the table and passes the request on.
    if (const auto* n = p ? find(pipelineNames(), aName) : nullptr) {
        aValue = n->get(*p);
        return true;
    }
    // Tested after the table, which has no row of this name.
    if (p && is(aName, kMasterFieldLinks)) {
        aValue = masterFieldLinks(*p);
        return true;
    }
    return TraTppCacheableRTTI::GetPropValue(aObject, aName, aValue);
}

bool TraTppDataPipelineRTTI::SetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    auto* p = qobject_cast<TppDataPipeline*>(aObject);
    if (const auto* n = p ? find(pipelineNames(), aName) : nullptr) {
        // A read-only property is refused at once and the ancestor is not asked, so a property of
        // the same name further up cannot take the write.
        if (!n->set) return false;
        n->set(*p, aValue);
        return true;
    }
    return TraTppCacheableRTTI::SetPropValue(aObject, aName, aValue);
}

// The general pipeline's names, indexed ones included, come before those of the database pipeline.
void TraTppDBPipelineRTTI::GetPropList(TClass aClass, TraPropList& aPropList) const {
    TraTppDataPipelineRTTI::GetPropList(aClass, aPropList);
    for (const auto& n : dbPipelineNames()) aPropList.AddProp(QString::fromLatin1(n.name));
}

// The own table is searched first. The empty name matches no row there, so the default FieldValues
// access reaches the general adapter.
bool TraTppDBPipelineRTTI::GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const {
    if (const auto* n = find(dbPipelineNames(), aName)) {
        toRec(*n, aPropRec);
        return true;
    }
    return TraTppDataPipelineRTTI::GetPropRec(aClass, aName, aPropRec);
}

// A pipeline that is not a TppDBPipeline fails the cast and is still served by the general
// adapter's table.
bool TraTppDBPipelineRTTI::GetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    auto* p = qobject_cast<TppDBPipeline*>(aObject);
    if (const auto* n = p ? find(dbPipelineNames(), aName) : nullptr) {
        aValue = n->get(*p);
        return true;
    }
    return TraTppDataPipelineRTTI::GetPropValue(aObject, aName, aValue);
}

// The general table's refusal of read-only names still applies, because names not found here go
// through that adapter's SetPropValue.
bool TraTppDBPipelineRTTI::SetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    auto* p = qobject_cast<TppDBPipeline*>(aObject);
    if (const auto* n = p ? find(dbPipelineNames(), aName) : nullptr) {
        n->set(*p, aValue);
        return true;
    }
    return TraTppDataPipelineRTTI::SetPropValue(aObject, aName, aValue);
}

namespace report {

namespace {

// FieldValues[alias] as CallMethod answers it (its Result is a Variant, stored unchanged).
bool readFieldValues(QObject* aObject, const QVariant* aArguments, int aCount, QVariant& aResult) {
    // The caller has checked the object's class against the adapter's (TppDataPipeline).
    auto* p = static_cast<TppDataPipeline*>(aObject);
    // A text argument (the usual literal alias) is read where it is.
    if (aCount > 0 && aArguments[0].typeId() == QMetaType::QString)
        aResult = p->FieldValues(*static_cast<const QString*>(aArguments[0].constData()));
    else
        aResult = p->FieldValues(aCount > 0 ? aArguments[0].toString() : QString());
    // Counts as answered even without an argument, when the empty alias is looked up, just as
    // CallMethod does for an unset parameter 0.
    return true;
}

}  // namespace

// The general adapter is registered before the one derived from it. The direct read is tied to an
// adapter instance, so each of the two gets its own registration.
void RegisterPipelineAdapters() {
    raRegisterRTTI<TraTppDataPipelineRTTI>();
    raRegisterRTTI<TraTppDBPipelineRTTI>();
    // Neither adapter answers FieldValues otherwise than TraTppDataPipelineRTTI::CallMethod.
    raRegisterDirectRead(&RTTIInstance<TraTppDataPipelineRTTI>(), "FieldValues", readFieldValues);
    raRegisterDirectRead(&RTTIInstance<TraTppDBPipelineRTTI>(), "FieldValues", readFieldValues);
}

// Takes the adapters out in the reverse order, the derived one first.
void UnRegisterPipelineAdapters() {
    raUnRegisterRTTI(RTTIInstance<TraTppDBPipelineRTTI>());
    raUnRegisterRTTI(RTTIInstance<TraTppDataPipelineRTTI>());
}

}  // namespace report

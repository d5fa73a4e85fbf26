/*
 * Lets scripts reach the cross-tab, its elements, dimensions, value definitions and totals by
 * name. Static tables pair a name with its type and the functions that read, write or call it; the
 * adapter methods look a name up there, ignoring letter case, and hand unknown names on to a
 * parent adapter. GetPropRec describes a name, GetPropValue and SetPropValue run a property's
 * reader and writer, and GetParams gives the parameter list that CallMethod expects, with a
 * function's result in the last slot. Events are only described here, not raised. The few names of
 * value definitions and totals are tested inline instead of through a table.
 */
#include "report/crosstab/crosstab_adapters.h"

#include "report/crosstab/crosstab_engine.h"

#include "report/script/errors.h"

#include <functional>
#include <typeinfo>
#include <vector>

namespace {

// Script names are matched without regard to letter case, so "columndefs" finds "ColumnDefs".
bool is(const QString& a, const char* b) {
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// The variant holds a plain QObject pointer whatever the object's class, so readers take it out as
// QObject* and cast from there. A null object gives a variant holding a null pointer, not an
// invalid variant.
QVariant obj(QObject* o) {
    return QVariant::fromValue(o);
}

using D = TraDataType;

/// A property: its kind, class or enumerated type, reader and writer (none: read-only).
template <class T>
struct Prop {
    const char* name;
    TraDataType type;
    // Read only when type is daClass; the other kinds leave it null.
    TClass classType;
    // Read only when type is daEnum, where it names the enumerated type; empty otherwise.
    const char* typeName;
    std::function<QVariant(T&)> get;
    // An empty function makes the property read-only in both places that matter: the record given
    // by propToRec and the refusal in SetPropValue.
    std::function<void(T&, const QVariant&)> set;
};

/// One parameter of a method, array or event.
struct Param {
    const char* name;
    TraDataType type;
    TClass classType;
    const char* typeName;
    // Passed straight to AddParam. isVar marks the parameters a handler may change, such as aText
    // or aSkip.
    bool isConst;
    bool isVar;
};

/// A method, array property or event: its parameters (a function's result last) and, for
/// methods and arrays, what a call does.
template <class T>
struct Member {
    const char* name;
    int eventId;  ///< -1 for methods and arrays
    bool isArray;
    std::vector<Param> params;
    // Empty for events, so code that looks up a table containing events must test it before
    // calling: invoking an empty std::function throws.
    std::function<void(T&, TraParamList&)> call;
};

// Linear search returning the first match, or null. The result points into the list itself, which
// is sound here because the lists passed in are static tables that outlive the caller.
template <class L>
const auto* find(const L& list, const QString& aName) {
    for (const auto& n : list)
        if (is(aName, n.name)) return &n;
    // The cast gives this return the same pointer type as the one in the loop; a bare nullptr
    // would not let the return type be deduced.
    return static_cast<const typename L::value_type*>(nullptr);
}

// Fills the record from a table entry. Read-only follows from the missing writer, so Style is
// reported as writable and ColumnDefCount as read-only without a separate flag to keep in step.
template <class T>
void propToRec(const Prop<T>& n, TraPropRec& aPropRec) {
    const QString name = QString::fromLatin1(n.name);
    const bool readOnly = !n.set;
    if (n.type == D::daClass) TraRTTI::ClassPropToRec(name, n.classType, readOnly, aPropRec);
    else if (n.type == D::daEnum) TraRTTI::EnumPropToRec(name, QString::fromLatin1(n.typeName), readOnly, aPropRec);
    else TraRTTI::PropToRec(name, n.type, readOnly, aPropRec);
}

// Makes a new list on each call, owned by the caller. Parameters are added in table order, which
// keeps "Result" last, where result() writes.
template <class T>
std::unique_ptr<TraParamList> paramsOf(const Member<T>& m) {
    auto params = std::make_unique<TraParamList>();
    for (const Param& p : m.params)
        params->AddParam(QString::fromLatin1(p.name), p.type, p.classType, QString::fromLatin1(p.typeName), p.isConst,
                         p.isVar);
    return params;
}

// A parameter that is absent or has no value bound reads as an invalid variant, which toInt turns
// into 0 and toBool into false. The index is checked only against the upper end, so callers pass
// constants from 0.
QVariant arg(const TraParamList& params, int index) {
    if (index >= params.Count() || !params.Param(index).Value) return {};
    return *params.Param(index).Value;
}

// Writes the last parameter, so a function's result must stand last in its table entry: for
// {Index, Result} the count is 2 and slot 1 is written. An empty list is left alone. Do not use it
// for a method without a result, since it would overwrite that method's last argument.
void result(TraParamList& params, const QVariant& value) {
    if (params.Count() > 0) params.SetParamValue(params.Count() - 1, value);
}

/// The list-index failure of the class library.
void checkIndex(int aIndex, int aCount) {
    // Valid indexes run from 0 to aCount - 1: with a count of 3, index 2 passes and 3 throws, and
    // with a count of 0 every index throws. The exception ends the call before the item is
    // fetched.
    if (aIndex < 0 || aIndex >= aCount) throw EScriptRunError(QStringLiteral("List index out of bounds (%1)").arg(aIndex));
}

// An input parameter: neither const nor var, so a handler cannot replace the element for the
// sender.
Param element() {
    return {"aElement", D::daClass, &TppElement::staticMetaObject, "", false, false};
}
Param dimension() {
    return {"aDimension", D::daClass, &TppDimension::staticMetaObject, "", false, false};
}
Param integer(const char* name) {
    return {name, D::daInteger, nullptr, "", false, false};
}
// The index of an array property. It must come first in the entry because the array calls read it
// with arg(p, 0).
Param index() {
    return {"Index", D::daInteger, nullptr, "", false, false};
}
// Result of a class type; the overload below serves plain and enumerated types, the latter with
// their type name.
Param resultOf(TClass aClass) {
    return {"Result", D::daClass, aClass, "", false, false};
}
Param resultOf(TraDataType aType, const char* aTypeName = "") {
    return {"Result", aType, nullptr, aTypeName, false, false};
}

// The cross-tab ---------------------------------------------------------------------------------

const std::vector<Prop<TppCrossTab>>& crossTabProps() {
    using T = TppCrossTab;
    // Built on the first call and shared afterwards. The functions capture nothing and receive the
    // cross-tab as an argument, so one table serves all instances. Enumerated values travel as
    // integers: the reader casts Pagination to int and the writer casts the integer back. Entries
    // ending in {} have no writer and are read-only.
    static const std::vector<Prop<T>> list = {
        {"Calculating", D::daBoolean, nullptr, "", [](T& x) { return QVariant(x.Calculating()); }, {}},
        {"ColumnDefCount", D::daInteger, nullptr, "", [](T& x) { return QVariant(x.ColumnDefCount()); }, {}},
        {"ColumnGrandTotalCount", D::daInteger, nullptr, "", [](T& x) { return QVariant(x.ColumnGrandTotalCount()); }, {}},
        {"Matrix", D::daClass, &TppMatrix::staticMetaObject, "", [](T& x) { return obj(x.Matrix()); }, {}},
        {"Modified", D::daBoolean, nullptr, "", [](T& x) { return QVariant(x.Modified()); }, {}},
        {"RowDefCount", D::daInteger, nullptr, "", [](T& x) { return QVariant(x.RowDefCount()); }, {}},
        {"RowGrandTotalCount", D::daInteger, nullptr, "", [](T& x) { return QVariant(x.RowGrandTotalCount()); }, {}},
        {"ValueDefCount", D::daInteger, nullptr, "", [](T& x) { return QVariant(x.ValueDefCount()); }, {}},
        {"Draw", D::daBoolean, nullptr, "", [](T& x) { return QVariant(x.Draw()); },
         [](T& x, const QVariant& v) { x.SetDraw(v.toBool()); }},
        {"GridLines", D::daBoolean, nullptr, "", [](T& x) { return QVariant(x.GridLines()); },
         [](T& x, const QVariant& v) { x.SetGridLines(v.toBool()); }},
        {"Pagination", D::daEnum, nullptr, "TppCrossTabPaginationType", [](T& x) { return QVariant(int(x.Pagination())); },
         [](T& x, const QVariant& v) { x.SetPagination(TppCrossTabPaginationType(v.toInt())); }},
        {"Style", D::daString, nullptr, "", [](T& x) { return QVariant(x.Style()); },
         [](T& x, const QVariant& v) { x.SetStyle(v.toString()); }},
    };
    return list;
}

const std::vector<Member<TppCrossTab>>& crossTabMembers() {
    using T = TppCrossTab;
    // A var parameter: the handler's text goes back to the sender.
    const Param text{"aText", D::daString, nullptr, "", false, true};
    // Shared by the three text events. The order equals that of the TppOnGetDimensionText
    // callback, and it matters because the cross-tab binds its argument buffers to this list by
    // position.
    const std::vector<Param> textParams = {element(), integer("aColumn"), integer("aRow"),
                                           {"aDisplayFormat", D::daString, nullptr, "", true, false},
                                           {"aValue", D::daVariant, nullptr, "", false, false}, text};
    // Makes an array property entry from a way to fetch an item and a way to count them. The count
    // is taken at call time, so definitions added or removed since the table was built are
    // respected.
    const auto array = [](const char* name, TClass cls, std::function<QObject*(T&, int)> at,
                          std::function<int(T&)> count) {
        // The two functions are captured by value because the entry lives in the static table,
        // long after this call has returned. With two column definitions, index 1 puts the second
        // one into Result, while index 2 throws in checkIndex before the item is fetched.
        return Member<T>{name, -1, true, {index(), resultOf(cls)}, [at, count](T& x, TraParamList& p) {
                             const int i = arg(p, 0).toInt();
                             checkIndex(i, count(x));
                             result(p, obj(at(x, i)));
                         }};
    };
    // Event ids run without a gap from 54, because the cross-tab keeps its parameter lists in a
    // vector indexed by id - 54: OnGetCaptionText, 56, uses slot 2. The notify events continue the
    // range with 64 and 65. Parameter order must match the order in which the cross-tab passes its
    // arguments.
    static const std::vector<Member<T>> list = {
        {"OnCalcDimensionValue", 54, false, {dimension(), {"aValue", D::daVariant, nullptr, "", false, true}}, {}},
        {"OnFormatCell", 55, false, {element(), integer("aColumn"), integer("aRow")}, {}},
        {"OnGetCaptionText", 56, false, textParams, {}},
        {"OnGetDimensionName", 57, false, {dimension(), {"aName", D::daString, nullptr, "", false, true}}, {}},
        {"OnGetDimensionCaption", 58, false, {dimension(), {"aCaption", D::daString, nullptr, "", false, true}}, {}},
        {"OnGetDimensionValue", 59, false,
         {dimension(), {"aValue", D::daVariant, nullptr, "", false, true}, {"aSkip", D::daBoolean, nullptr, "", false, true}},
         {}},
        {"OnGetTotalCaptionText", 60, false, {element(), integer("aColumn"), integer("aRow"), text}, {}},
        {"OnGetTotalValueText", 61, false, textParams, {}},
        {"OnGetValueText", 62, false, textParams, {}},
        {"OnTraverseRecord", 63, false,
         {{"aDataPipeline", D::daClass, &TppDataPipeline::staticMetaObject, "", false, false},
          {"aSkipRecord", D::daBoolean, nullptr, "", false, true}},
         {}},
        array("ColumnDefs", &TppColumnDef::staticMetaObject, [](T& x, int i) { return x.ColumnDefs(i); },
              [](T& x) { return x.ColumnDefCount(); }),
        array("ColumnGrandTotals", &TppGrandTotal::staticMetaObject, [](T& x, int i) { return x.ColumnGrandTotals(i); },
              [](T& x) { return x.ColumnGrandTotalCount(); }),
        array("RowDefs", &TppRowDef::staticMetaObject, [](T& x, int i) { return x.RowDefs(i); },
              [](T& x) { return x.RowDefCount(); }),
        array("RowGrandTotals", &TppGrandTotal::staticMetaObject, [](T& x, int i) { return x.RowGrandTotals(i); },
              [](T& x) { return x.RowGrandTotalCount(); }),
        array("ValueDefs", &TppValueDef::staticMetaObject, [](T& x, int i) { return x.ValueDefs(i); },
              [](T& x) { return x.ValueDefCount(); }),
    };
    return list;
}

// These events take no parameters and stand outside the member table, so the event list, the
// record lookup and the parameter lookup each have to go through this array as well.
const char* const kNotifyEvents[] = {"AfterCalc", "BeforeCalc"};

}  // namespace

void TraTppCrossTabRTTI::GetPropList(TClass aClass, TraPropList& aPropList) const {
    TraTppStretchableRTTI::GetPropList(aClass, aPropList);
}

// Inherited events come first, then the notify events, then those in the member table. Array
// properties share that table and are left out by their id of -1.
void TraTppCrossTabRTTI::GetEventList(TClass aClass, TraPropList& aPropList) const {
    TraTppStretchableRTTI::GetEventList(aClass, aPropList);
    for (const char* e : kNotifyEvents) aPropList.AddProp(QString::fromLatin1(e));
    for (const auto& m : crossTabMembers())
        if (m.eventId >= 0) aPropList.AddProp(QString::fromLatin1(m.name));
}

// Own names are tried before the parent's, so an entry here hides an inherited member of the same
// name. The record takes the spelling of the table, not that of the caller.
bool TraTppCrossTabRTTI::GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const {
    if (const auto* m = find(crossTabMembers(), aName)) {
        if (m->eventId >= 0) EventToRec(QString::fromLatin1(m->name), m->eventId, true, aPropRec);
        else ArrayPropToRec(QString::fromLatin1(m->name), aPropRec);
        return true;
    }
    for (const char* e : kNotifyEvents)
        if (is(aName, e)) {
            // The id is chosen by name, not by position in kNotifyEvents, where AfterCalc stands
            // first although its id, 65, is the higher one.
            EventToRec(QString::fromLatin1(e), is(aName, "BeforeCalc") ? 64 : 65, true, aPropRec);
            return true;
        }
    if (const auto* p = find(crossTabProps(), aName)) {
        propToRec(*p, aPropRec);
        return true;
    }
    return TraTppStretchableRTTI::GetPropRec(aClass, aName, aPropRec);
}

std::unique_ptr<TraParamList> TraTppCrossTabRTTI::GetParams(const QString& aName) const {
    if (const auto* m = find(crossTabMembers(), aName)) return paramsOf(*m);
    // An empty list, not null, tells the caller that the event is known and has no parameters.
    // Without this test the name would go on to the parent adapter.
    for (const char* e : kNotifyEvents)
        if (is(aName, e)) return std::make_unique<TraParamList>();
    return TraTComponentRTTI::GetParams(aName);
}

bool TraTppCrossTabRTTI::CallMethod(QObject* aObject, const QString& aName, bool aGet, TraParamList& aParams) const {
    auto* x = qobject_cast<TppCrossTab*>(aObject);
    // An object that is not a cross-tab skips the lookup and goes to the parent. So does an event
    // name, whose entry has no call; running it would throw.
    if (const auto* m = x ? find(crossTabMembers(), aName) : nullptr; m && m->call) {
        m->call(*x, aParams);  // the arrays read whichever direction is asked
        return true;
    }
    return TraTComponentRTTI::CallMethod(aObject, aName, aGet, aParams);
}

// The value is read from the live object at each call. Names not in the table, and objects that
// are not cross-tabs, are left to the parent, whose answer is returned.
bool TraTppCrossTabRTTI::GetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    auto* x = qobject_cast<TppCrossTab*>(aObject);
    if (const auto* p = x ? find(crossTabProps(), aName) : nullptr) {
        aValue = p->get(*x);
        return true;
    }
    return TraTppStretchableRTTI::GetPropValue(aObject, aName, aValue);
}

// Resolves a property once into a reader and writer that can be used repeatedly, without the name
// search and cast that GetPropValue makes each time.
TraMemberAccessPtr TraTppCrossTabRTTI::MemberAccess(TClass aClass, const QString& aName) const {
    // Only an adapter of exactly this class may take the shortcut. A class derived from it could
    // override GetPropValue or SetPropValue, and binding straight to this table would bypass those
    // overrides.
    if (typeid(*this) != typeid(TraTppCrossTabRTTI)) return TraRTTI::MemberAccess(aClass, aName);
    if (const auto* p = find(crossTabProps(), aName)) {
        // (Bound to the entry: the access serves cross-tabs, as GetPropValue's cast finds them.)
        if (!aClass || !aClass->inherits(&TppCrossTab::staticMetaObject)) return TraRTTI::MemberAccess(aClass, aName);
        // Stays empty for a read-only property, so the access is made without a writer.
        std::function<void(QObject*, const QVariant&)> set;
        // Capturing the bare pointer p is sound because it points into the static table. The
        // static_cast relies on the class test above: the access was bound for a class that
        // inherits TppCrossTab.
        if (p->set) set = [p](QObject* o, const QVariant& v) { p->set(*static_cast<TppCrossTab*>(o), v); };
        return raAccessOf([p](QObject* o) { return p->get(*static_cast<TppCrossTab*>(o)); }, set);
    }
    // Asks the parent adapter's own instance instead of making a base-class call. In a base-class
    // call *this would still be the cross-tab adapter, and an exact-type test like the one above
    // would fail there.
    return RTTIInstance<TraTppStretchableRTTI>().MemberAccess(aClass, aName);
}

bool TraTppCrossTabRTTI::SetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    auto* x = qobject_cast<TppCrossTab*>(aObject);
    if (const auto* p = x ? find(crossTabProps(), aName) : nullptr) {
        // A read-only property such as RowDefCount is refused here and not offered to the parent,
        // which might otherwise accept the same name. The test also keeps the empty writer from
        // being called.
        if (!p->set) return false;
        p->set(*x, aValue);
        return true;
    }
    return TraTppStretchableRTTI::SetPropValue(aObject, aName, aValue);
}

// Elements ----------------------------------------------------------------------------------------

namespace {

const std::vector<Prop<TppElement>>& elementProps() {
    using T = TppElement;
    // Makes a read-write entry for a public integer member. It works on the member directly, so a
    // write from a script runs no setter, unlike Color or Visible below.
    const auto field = [](const char* name, int T::*member) {
        return Prop<T>{name, D::daInteger, nullptr, "", [member](T& e) { return QVariant(e.*member); },
                       [member](T& e, const QVariant& v) { e.*member = v.toInt(); }};
    };
    // Alignment and Color are exchanged as integers and cast back on writing. Font is exchanged as
    // a QObject pointer, so the writer casts it to TppFont before passing it to SetFont.
    static const std::vector<Prop<T>> list = {
        {"Alignment", D::daEnum, nullptr, "TAlignment", [](T& e) { return QVariant(int(e.Alignment())); },
         [](T& e, const QVariant& v) { e.SetAlignment(TAlignment(v.toInt())); }},
        {"Color", D::daInteger, nullptr, "", [](T& e) { return QVariant(int(e.Color())); },
         [](T& e, const QVariant& v) { e.SetColor(paint::TColor(v.toInt())); }},
        {"DisplayFormat", D::daString, nullptr, "", [](T& e) { return QVariant(e.DisplayFormat()); },
         [](T& e, const QVariant& v) { e.SetDisplayFormat(v.toString()); }},
        field("ElementIndex", &T::ElementIndex),
        {"Font", D::daClass, &TppFont::staticMetaObject, "", [](T& e) { return obj(e.Font()); },
         [](T& e, const QVariant& v) { e.SetFont(qobject_cast<TppFont*>(v.value<QObject*>())); }},
        field("Height", &T::Height),
        field("Left", &T::Left),
        field("Top", &T::Top),
        field("Width", &T::Width),
        field("TextHeight", &T::TextHeight),
        field("TextWidth", &T::TextWidth),
        {"Visible", D::daBoolean, nullptr, "", [](T& e) { return QVariant(e.Visible()); },
         [](T& e, const QVariant& v) { e.SetVisible(v.toBool()); }},
    };
    return list;
}

const std::vector<Member<TppElement>>& elementMembers() {
    using T = TppElement;
    // The functions have Result as their only parameter, so result() writes slot 0. Modified has
    // no parameters and returns nothing; here it is a method that acts on the element, whereas the
    // cross-tab's Modified is a read-only property.
    static const std::vector<Member<T>> list = {
        {"GetName", -1, false, {resultOf(D::daString)}, [](T& e, TraParamList& p) { result(p, e.GetName()); }},
        {"GetDataType", -1, false, {resultOf(D::daEnum, "TppDataType")},
         [](T& e, TraParamList& p) { result(p, int(e.GetDataType())); }},
        {"GetDesignName", -1, false, {resultOf(D::daString)}, [](T& e, TraParamList& p) { result(p, e.GetDesignName()); }},
        {"HasDisplayFormat", -1, false, {resultOf(D::daBoolean)},
         [](T& e, TraParamList& p) { result(p, e.HasDisplayFormat()); }},
        {"Modified", -1, false, {}, [](T& e, TraParamList&) { e.Modified(); }},
    };
    return list;
}

}  // namespace

void TraTppElementRTTI::GetPropList(TClass aClass, TraPropList& aPropList) const {
    // The list starts from the component adapter's, while the lookups of records and values below
    // fall back on TraTppRelativeRTTI.
    TraTComponentRTTI::GetPropList(aClass, aPropList);
    for (const auto& p : elementProps()) aPropList.AddProp(QString::fromLatin1(p.name));
    for (const auto& m : elementMembers()) aPropList.AddMethod(QString::fromLatin1(m.name));
}

// The two tables have no name in common, so trying methods before properties does not affect the
// outcome.
bool TraTppElementRTTI::GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const {
    if (const auto* m = find(elementMembers(), aName)) {
        MethodToRec(QString::fromLatin1(m->name), true, aPropRec);
        return true;
    }
    if (const auto* p = find(elementProps(), aName)) {
        propToRec(*p, aPropRec);
        return true;
    }
    return TraTppRelativeRTTI::GetPropRec(aClass, aName, aPropRec);
}

std::unique_ptr<TraParamList> TraTppElementRTTI::GetParams(const QString& aName) const {
    if (const auto* m = find(elementMembers(), aName)) return paramsOf(*m);
    return TraTComponentRTTI::GetParams(aName);
}

bool TraTppElementRTTI::CallMethod(QObject* aObject, const QString& aName, bool aGet, TraParamList& aParams) const {
    auto* e = qobject_cast<TppElement*>(aObject);
    if (const auto* m = e ? find(elementMembers(), aName) : nullptr) {
        // No test for an empty call is needed as in the cross-tab's adapter, because this table
        // holds no events and its entries all have a function. An event added to it would need
        // that test.
        m->call(*e, aParams);
        return true;
    }
    return TraTComponentRTTI::CallMethod(aObject, aName, aGet, aParams);
}

bool TraTppElementRTTI::GetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    auto* e = qobject_cast<TppElement*>(aObject);
    if (const auto* p = e ? find(elementProps(), aName) : nullptr) {
        aValue = p->get(*e);
        return true;
    }
    return TraTppRelativeRTTI::GetPropValue(aObject, aName, aValue);
}

bool TraTppElementRTTI::SetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    auto* e = qobject_cast<TppElement*>(aObject);
    if (const auto* p = e ? find(elementProps(), aName) : nullptr) {
        // Guards against calling an empty writer. The entries of this table all have one at
        // present, so it takes effect only once a read-only property is added.
        if (!p->set) return false;
        p->set(*e, aValue);
        return true;
    }
    return TraTppRelativeRTTI::SetPropValue(aObject, aName, aValue);
}

// Dimensions --------------------------------------------------------------------------------------

namespace {

const std::vector<Prop<TppDimension>>& dimensionProps() {
    using T = TppDimension;
    // Skip and SubTotalCount have no writer, so scripts can read but not set them.
    static const std::vector<Prop<T>> list = {
        {"NullOrder", D::daEnum, nullptr, "TppNullOrderType", [](T& d) { return QVariant(int(d.NullOrder())); },
         [](T& d, const QVariant& v) { d.SetNullOrder(TppNullOrderType(v.toInt())); }},
        {"Skip", D::daBoolean, nullptr, "", [](T& d) { return QVariant(d.Skip()); }, {}},
        {"SkipNulls", D::daBoolean, nullptr, "", [](T& d) { return QVariant(d.SkipNulls()); },
         [](T& d, const QVariant& v) { d.SetSkipNulls(v.toBool()); }},
        {"SubTotalCount", D::daInteger, nullptr, "", [](T& d) { return QVariant(d.SubTotalCount()); }, {}},
        {"SortType", D::daEnum, nullptr, "TppSortOrderType", [](T& d) { return QVariant(int(d.SortType())); },
         [](T& d, const QVariant& v) { d.SetSortType(TppSortOrderType(v.toInt())); }},
    };
    return list;
}

const std::vector<Member<TppDimension>>& dimensionMembers() {
    using T = TppDimension;
    // Holds an array property and methods together, told apart by isArray. ShowSubTotals has an
    // argument but no result, so its call must not use result(), which would write over aValue in
    // slot 0.
    static const std::vector<Member<T>> list = {
        {"SubTotals", -1, true, {index(), resultOf(&TppSubTotal::staticMetaObject)},
         [](T& d, TraParamList& p) {
             // The index is checked against this dimension's current subtotals: with two of them,
             // 0 and 1 are valid and 2 throws.
             const int i = arg(p, 0).toInt();
             checkIndex(i, d.SubTotalCount());
             result(p, obj(d.SubTotals(i)));
         }},
        {"Clear", -1, false, {}, [](T& d, TraParamList&) { d.Clear(); }},
        {"GetCaption", -1, false, {resultOf(D::daString)}, [](T& d, TraParamList& p) { result(p, d.GetCaption()); }},
        {"GetFieldDataType", -1, false, {resultOf(D::daEnum, "TppDataType")},
         [](T& d, TraParamList& p) { result(p, int(d.GetFieldDataType())); }},
        {"GetIndex", -1, false, {resultOf(D::daInteger)}, [](T& d, TraParamList& p) { result(p, d.GetIndex()); }},
        {"GetValue", -1, false, {resultOf(D::daVariant)}, [](T& d, TraParamList& p) { result(p, d.GetValue()); }},
        {"ShowSubTotals", -1, false, {{"aValue", D::daBoolean, nullptr, "", false, false}},
         [](T& d, TraParamList& p) { d.ShowSubTotals(arg(p, 0).toBool()); }},
    };
    return list;
}

}  // namespace

void TraTppDimensionRTTI::GetPropList(TClass aClass, TraPropList& aPropList) const {
    TraTppElementRTTI::GetPropList(aClass, aPropList);
    for (const auto& p : dimensionProps()) {
        aPropList.AddProp(QString::fromLatin1(p.name));
        // Lists the array directly after its count. It has to be added by hand because it stands
        // in the member table, not among the properties.
        if (is(QString::fromLatin1(p.name), "SubTotalCount")) aPropList.AddProp(QStringLiteral("SubTotals"));
    }
    for (const auto& m : dimensionMembers())
        if (!m.isArray) aPropList.AddMethod(QString::fromLatin1(m.name));
}

bool TraTppDimensionRTTI::GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const {
    if (const auto* m = find(dimensionMembers(), aName)) {
        // Arrays and methods share CallMethod but are described differently, so the record must be
        // chosen by isArray.
        if (m->isArray) ArrayPropToRec(QString::fromLatin1(m->name), aPropRec);
        else MethodToRec(QString::fromLatin1(m->name), true, aPropRec);
        return true;
    }
    if (const auto* p = find(dimensionProps(), aName)) {
        propToRec(*p, aPropRec);
        return true;
    }
    return TraTppElementRTTI::GetPropRec(aClass, aName, aPropRec);
}

std::unique_ptr<TraParamList> TraTppDimensionRTTI::GetParams(const QString& aName) const {
    if (const auto* m = find(dimensionMembers(), aName)) return paramsOf(*m);
    return TraTppElementRTTI::GetParams(aName);
}

bool TraTppDimensionRTTI::CallMethod(QObject* aObject, const QString& aName, bool aGet, TraParamList& aParams) const {
    auto* d = qobject_cast<TppDimension*>(aObject);
    if (const auto* m = d ? find(dimensionMembers(), aName) : nullptr) {
        m->call(*d, aParams);
        return true;
    }
    // Names unknown here pass to the element adapter, which tries its own table next. That is how
    // a dimension answers GetName or HasDisplayFormat as well as its own methods.
    return TraTppElementRTTI::CallMethod(aObject, aName, aGet, aParams);
}

bool TraTppDimensionRTTI::GetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    auto* d = qobject_cast<TppDimension*>(aObject);
    if (const auto* p = d ? find(dimensionProps(), aName) : nullptr) {
        aValue = p->get(*d);
        return true;
    }
    return TraTppElementRTTI::GetPropValue(aObject, aName, aValue);
}

bool TraTppDimensionRTTI::SetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    auto* d = qobject_cast<TppDimension*>(aObject);
    if (const auto* p = d ? find(dimensionProps(), aName) : nullptr) {
        // Setting Skip or SubTotalCount ends here with false; the element adapter is not asked.
        if (!p->set) return false;
        p->set(*d, aValue);
        return true;
    }
    return TraTppElementRTTI::SetPropValue(aObject, aName, aValue);
}

// Value definitions and totals --------------------------------------------------------------------

void TraTppValueDefRTTI::GetPropList(TClass aClass, TraPropList& aPropList) const {
    TraTppDimensionRTTI::GetPropList(aClass, aPropList);
    // The one property a value definition adds to those of a dimension, which is why it is handled
    // by name without a table.
    aPropList.AddProp(QStringLiteral("CaptionDef"));
}

bool TraTppValueDefRTTI::GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const {
    if (is(aName, "CaptionDef")) {
        // Described as read-only, and this adapter supplies no writer for it. The object returned
        // can still be changed through its own properties.
        ClassPropToRec(QStringLiteral("CaptionDef"), &TppValueCaptionDef::staticMetaObject, true, aPropRec);
        return true;
    }
    return TraTppDimensionRTTI::GetPropRec(aClass, aName, aPropRec);
}

bool TraTppValueDefRTTI::GetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    auto* v = qobject_cast<TppValueDef*>(aObject);
    // The object is tested first, so an object of another class goes to the dimension adapter even
    // when the name matches.
    if (v && is(aName, "CaptionDef")) {
        aValue = obj(v->CaptionDef());
        return true;
    }
    return TraTppDimensionRTTI::GetPropValue(aObject, aName, aValue);
}

void TraTppTotalRTTI::GetPropList(TClass aClass, TraPropList& aPropList) const {
    TraTComponentRTTI::GetPropList(aClass, aPropList);
    aPropList.AddProp(QStringLiteral("CaptionDef"));
    aPropList.AddProp(QStringLiteral("TotalDef"));
    // CrossTab and GetValueDef are listed as methods, so their values come from CallMethod and not
    // from GetPropValue. The names here, in GetPropRec, in GetParams and in CallMethod must be
    // kept in step, as no table ties them together.
    aPropList.AddMethod(QStringLiteral("CrossTab"));
    aPropList.AddMethod(QStringLiteral("GetValueDef"));
}

bool TraTppTotalRTTI::GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const {
    if (is(aName, "CaptionDef")) {
        ClassPropToRec(QStringLiteral("CaptionDef"), &TppTotalCaptionDef::staticMetaObject, true, aPropRec);
        return true;
    }
    if (is(aName, "TotalDef")) {
        ClassPropToRec(QStringLiteral("TotalDef"), &TppTotalDef::staticMetaObject, true, aPropRec);
        return true;
    }
    if (is(aName, "CrossTab") || is(aName, "GetValueDef")) {
        // Writes the name in its declared spelling, so "crosstab" is recorded as "CrossTab".
        MethodToRec(is(aName, "CrossTab") ? QStringLiteral("CrossTab") : QStringLiteral("GetValueDef"), true, aPropRec);
        return true;
    }
    return TraTppRelativeRTTI::GetPropRec(aClass, aName, aPropRec);
}

std::unique_ptr<TraParamList> TraTppTotalRTTI::GetParams(const QString& aName) const {
    if (is(aName, "CrossTab") || is(aName, "GetValueDef")) {
        auto params = std::make_unique<TraParamList>();
        // Both methods take no arguments and differ only in the class of their result. Result is
        // the only parameter, so the write in CallMethod lands in slot 0.
        params->AddParam(QStringLiteral("Result"), D::daClass,
                         is(aName, "CrossTab") ? &TppCrossTab::staticMetaObject : &TppValueDef::staticMetaObject, QString(),
                         false, false);
        return params;
    }
    return TraTComponentRTTI::GetParams(aName);
}

bool TraTppTotalRTTI::CallMethod(QObject* aObject, const QString& aName, bool aGet, TraParamList& aParams) const {
    auto* t = qobject_cast<TppTotal*>(aObject);
    if (t && is(aName, "CrossTab")) {
        // The object goes into the caller's parameter list; the return value says only that the
        // name was handled. If the list is empty, result() writes nothing and the call still
        // returns true.
        result(aParams, obj(t->CrossTab()));
        return true;
    }
    if (t && is(aName, "GetValueDef")) {
        result(aParams, obj(t->GetValueDef()));
        return true;
    }
    return TraTComponentRTTI::CallMethod(aObject, aName, aGet, aParams);
}

bool TraTppTotalRTTI::GetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    auto* t = qobject_cast<TppTotal*>(aObject);
    // Both properties return the total's own child objects, wrapped as QObject pointers. Other
    // names, and objects that are not totals, go to the parent adapter.
    if (t && is(aName, "CaptionDef")) {
        aValue = obj(t->CaptionDef());
        return true;
    }
    if (t && is(aName, "TotalDef")) {
        aValue = obj(t->TotalDef());
        return true;
    }
    return TraTppRelativeRTTI::GetPropValue(aObject, aName, aValue);
}

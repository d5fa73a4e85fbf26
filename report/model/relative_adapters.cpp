/*
 * Lets scripts list, describe, read and write properties of communicators and relatives by name.
 * Each adapter answers the names it knows and hands any other to its base class, so a lookup runs
 * from the relative adapter through the communicator adapter to the component adapter. The
 * relative adapter lists and describes its names from one table, while reading and writing use
 * their own chains of name tests. A property therefore has to agree in the table and in those
 * chains.
 */
#include "report/model/relative_adapters.h"

#include "report/model/object_moves.h"

namespace {

bool is(const QString& a, const char* b) { return raNameIs(a, b); }

struct TreeName {
    const char* name;
    TraDataType type;
    bool readOnly;
};

// A name added here is listed and described at once, but GetPropValue needs a branch for it, and
// so does SetPropValue when readOnly is false. The flag only goes into the property record: a
// write to "Index" is not stopped by it but passes to the base adapter.
const TreeName kTreeNames[] = {
    {"AllChildCount", TraDataType::daInteger, true}, {"ChildCount", TraDataType::daInteger, true},
    {"ChildType", TraDataType::daInteger, false},    {"FreeingChildren", TraDataType::daBoolean, true},
    {"Index", TraDataType::daInteger, true},         {"OrderedChildren", TraDataType::daBoolean, true},
    {"Parent", TraDataType::daClass, false},         {"Position", TraDataType::daInteger, false},
};

}  // namespace

void TraTppCommunicatorRTTI::GetPropList(TClass aClass, TraPropList& aPropList) const {
    TraTComponentRTTI::GetPropList(aClass, aPropList);
    aPropList.AddProp(QStringLiteral("UserName"));
}

bool TraTppCommunicatorRTTI::GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const {
    if (is(aName, "UserName")) {
        PropToRec(QStringLiteral("UserName"), TraDataType::daString, false, aPropRec);
        return true;
    }
    return TraTComponentRTTI::GetPropRec(aClass, aName, aPropRec);
}

bool TraTppCommunicatorRTTI::GetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    auto* c = qobject_cast<TppCommunicator*>(aObject);
    // An object that is no communicator, or null, makes the cast null and falls through to the
    // base adapter.
    if (c && is(aName, "UserName")) {
        QString name;
        c->GetUserName(name);
        aValue = name;
        return true;
    }
    return TraTComponentRTTI::GetPropValue(aObject, aName, aValue);
}

bool TraTppCommunicatorRTTI::SetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    auto* c = qobject_cast<TppCommunicator*>(aObject);
    if (c && is(aName, "UserName")) {
        c->SetUserName(aValue.toString());
        return true;
    }
    return TraTComponentRTTI::SetPropValue(aObject, aName, aValue);
}

void TraTppRelativeRTTI::GetPropList(TClass aClass, TraPropList& aPropList) const {
    TraTppCommunicatorRTTI::GetPropList(aClass, aPropList);
    for (const TreeName& n : kTreeNames) aPropList.AddProp(QString::fromLatin1(n.name));
}

bool TraTppRelativeRTTI::GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const {
    for (const TreeName& n : kTreeNames) {
        if (!is(aName, n.name)) continue;
        // A class property also needs the meta-object of the class it refers to, hence the
        // separate call.
        if (n.type == TraDataType::daClass)
            ClassPropToRec(QString::fromLatin1(n.name), &TppRelative::staticMetaObject, n.readOnly, aPropRec);
        else
            PropToRec(QString::fromLatin1(n.name), n.type, n.readOnly, aPropRec);
        return true;
    }
    return TraTppCommunicatorRTTI::GetPropRec(aClass, aName, aPropRec);
}

bool TraTppRelativeRTTI::GetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    auto* r = qobject_cast<TppRelative*>(aObject);
    // The Parent branch stores a plain QObject pointer, null for a root, which is the form
    // SetPropValue reads back.
    if (r) {
        if (is(aName, "AllChildCount")) aValue = r->GetAllChildCount();
        else if (is(aName, "ChildCount")) aValue = r->ChildCount();
        else if (is(aName, "ChildType")) aValue = r->ChildType();
        else if (is(aName, "FreeingChildren")) aValue = r->FreeingChildren();
        else if (is(aName, "Index")) aValue = r->Index();
        else if (is(aName, "OrderedChildren")) aValue = r->OrderedChildren();
        else if (is(aName, "Parent")) aValue = QVariant::fromValue(static_cast<QObject*>(r->Parent()));
        else if (is(aName, "Position")) aValue = r->Position();
        else return TraTppCommunicatorRTTI::GetPropValue(aObject, aName, aValue);
        return true;
    }
    return TraTppCommunicatorRTTI::GetPropValue(aObject, aName, aValue);
}

bool TraTppRelativeRTTI::SetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    auto* r = qobject_cast<TppRelative*>(aObject);
    if (r) {
        // toInt gives 0 for a value that is no number, so such a write sets kind 0; Position
        // likewise becomes 0.
        if (is(aName, "ChildType")) r->SetChildType(aValue.toInt());
        else if (is(aName, "Parent")) {
            // A null value or an object that is no relative gives a null parent, which takes the
            // object out of its tree. CheckParentWrite comes before SetParent, while the old link
            // still stands.
            auto* parent = qobject_cast<TppRelative*>(aValue.value<QObject*>());
            report::CheckParentWrite(r, parent);
            r->SetParent(parent);
        }
        else if (is(aName, "Position")) r->SetPosition(aValue.toInt());
        else return TraTppCommunicatorRTTI::SetPropValue(aObject, aName, aValue);
        // True means the name was handled, not that something changed: SetParent does nothing for
        // a class without a parent.
        return true;
    }
    return TraTppCommunicatorRTTI::SetPropValue(aObject, aName, aValue);
}

namespace report {

void RegisterRelativeAdapters() {
    raRegisterRTTI<TraTppCommunicatorRTTI>();
    raRegisterRTTI<TraTppRelativeRTTI>();
}

void UnRegisterRelativeAdapters() {
    // Reverse order of registration, so the derived adapter goes before its base.
    raUnRegisterRTTI(RTTIInstance<TraTppRelativeRTTI>());
    raUnRegisterRTTI(RTTIInstance<TraTppCommunicatorRTTI>());
}

}  // namespace report

/*
 * Makes a barcode's settings reachable by name from scripts. One constant table pairs each name
 * with its data type, a getter and a setter, and listing, describing, reading, writing and member
 * access all work from it, so an entry added there shows up in each of them. A name the table
 * lacks is left to the base adapters.
 */
#include "report/model/barcode_adapters.h"

#include <functional>
#include <typeinfo>

namespace {

bool is(const QString& a, const char* b) { return raNameIs(a, b); }

using T = TppCustomBarCode;

// Values travel as QVariant, with the enumerations and the colour as plain integers. typeName is
// empty except on daEnum entries.
struct Name {
    const char* name;
    TraDataType type;
    const char* typeName;  ///< enumerated type
    std::function<QVariant(T&)> get;
    std::function<void(T&, const QVariant&)> set;
};

// Built on the first call and constant afterwards. find hands out pointers to the entries and
// MemberAccess keeps them in its lambdas, so the list must stay one static object that is neither
// copied nor rebuilt.
const std::vector<Name>& names() {
    static const std::vector<Name> list = {
        {"AddOnCode", TraDataType::daString, "", [](T& b) { return QVariant(b.AddOnCode()); },
         [](T& b, const QVariant& v) { b.SetAddOnCode(v.toString()); }},
        {"AutoEncode", TraDataType::daBoolean, "", [](T& b) { return QVariant(b.AutoEncode()); },
         [](T& b, const QVariant& v) { b.SetAutoEncode(v.toBool()); }},
        {"AutoSizeFont", TraDataType::daBoolean, "", [](T& b) { return QVariant(b.AutoSizeFont()); },
         [](T& b, const QVariant& v) { b.SetAutoSizeFont(v.toBool()); }},
        {"BarCodeType", TraDataType::daEnum, "TppBarCodeType", [](T& b) { return QVariant(int(b.BarCodeType())); },
         [](T& b, const QVariant& v) { b.SetBarCodeType(TppBarCodeType(v.toInt())); }},
        {"BarColor", TraDataType::daInteger, "", [](T& b) { return QVariant(int(b.BarColor())); },
         [](T& b, const QVariant& v) { b.SetBarColor(paint::TColor(v.toInt())); }},
        {"BarWidth", TraDataType::daSingle, "", [](T& b) { return QVariant(b.BarWidth()); },
         [](T& b, const QVariant& v) { b.SetBarWidth(v.toFloat()); }},
        {"BearerBars", TraDataType::daBoolean, "", [](T& b) { return QVariant(b.BearerBars()); },
         [](T& b, const QVariant& v) { b.SetBearerBars(v.toBool()); }},
        {"CalcCheckDigit", TraDataType::daBoolean, "", [](T& b) { return QVariant(b.CalcCheckDigit()); },
         [](T& b, const QVariant& v) { b.SetCalcCheckDigit(v.toBool()); }},
        {"Data", TraDataType::daString, "", [](T& b) { return QVariant(b.Data()); },
         [](T& b, const QVariant& v) { b.SetData(v.toString()); }},
        {"Orientation", TraDataType::daEnum, "TppBarCodeOrientation", [](T& b) { return QVariant(int(b.Orientation())); },
         [](T& b, const QVariant& v) { b.SetOrientation(TppBarCodeOrientation(v.toInt())); }},
        {"PrintHumanReadable", TraDataType::daBoolean, "", [](T& b) { return QVariant(b.PrintHumanReadable()); },
         [](T& b, const QVariant& v) { b.SetPrintHumanReadable(v.toBool()); }},
        {"WideBarRatio", TraDataType::daSingle, "", [](T& b) { return QVariant(b.WideBarRatio()); },
         [](T& b, const QVariant& v) { b.SetWideBarRatio(v.toFloat()); }},
    };
    return list;
}

// Null tells the caller to fall back to a base adapter.
const Name* find(const QString& aName) {
    for (const Name& n : names())
        if (is(aName, n.name)) return &n;
    return nullptr;
}

}  // namespace

void TraTppBarCodeRTTI::GetPropList(TClass aClass, TraPropList& aPropList) const {
    TraTppComponentRTTI::GetPropList(aClass, aPropList);
    for (const Name& n : names()) aPropList.AddProp(QString::fromLatin1(n.name));
}

bool TraTppBarCodeRTTI::GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const {
    if (const Name* n = find(aName)) {
        const QString name = QString::fromLatin1(n->name);
        // An enumeration is described by its type name, the other types by their data type alone.
        if (n->type == TraDataType::daEnum) EnumPropToRec(name, QString::fromLatin1(n->typeName), false, aPropRec);
        else PropToRec(name, n->type, false, aPropRec);
        return true;
    }
    return TraTppComponentRTTI::GetPropRec(aClass, aName, aPropRec);
}

bool TraTppBarCodeRTTI::GetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    auto* b = qobject_cast<TppCustomBarCode*>(aObject);
    // A failed cast leaves n null, so an object that is not a barcode goes to the base class even
    // when the name is in the table.
    if (const Name* n = b ? find(aName) : nullptr) {
        aValue = n->get(*b);
        return true;
    }
    return TraTppComponentRTTI::GetPropValue(aObject, aName, aValue);
}

bool TraTppBarCodeRTTI::SetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    auto* b = qobject_cast<TppCustomBarCode*>(aObject);
    if (const Name* n = b ? find(aName) : nullptr) {
        // The setter decides what becomes of the value; true means only that the name was found
        // here, not that the value was taken.
        n->set(*b, aValue);
        return true;
    }
    return TraTppComponentRTTI::SetPropValue(aObject, aName, aValue);
}

TraMemberAccessPtr TraTppBarCodeRTTI::MemberAccess(TClass aClass, const QString& aName) const {
    // A class derived from this adapter may override the value methods, and binding straight to
    // the table would bypass them, so only this exact type takes the direct route.
    if (typeid(*this) != typeid(TraTppBarCodeRTTI)) return TraRTTI::MemberAccess(aClass, aName);
    if (const Name* n = find(aName)) {
        // (Bound to the entry: the access serves barcodes, as GetPropValue's cast finds them.)
        if (!aClass || !aClass->inherits(&T::staticMetaObject)) return TraRTTI::MemberAccess(aClass, aName);
        // The static_cast relies on the class check above: the access must be used only with
        // objects of aClass. Only the entry's pointer is captured, so no name is looked up again
        // per access.
        return raAccessOf([n](QObject* o) { return n->get(*static_cast<T*>(o)); },
                          [n](QObject* o, const QVariant& v) { n->set(*static_cast<T*>(o), v); });
    }
    return RTTIInstance<TraTppComponentRTTI>().MemberAccess(aClass, aName);
}

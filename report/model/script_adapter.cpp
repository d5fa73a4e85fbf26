#include "report/model/script_adapter.h"
#include "report/model/graphic_objects.h"
#include "report/model/script_cancel_job.h"

#include "report/model/typed_member_access.h"

#include <QHash>
#include <QMetaProperty>

#include <algorithm>
#include <deque>
#include <memory>
#include <typeinfo>
#include <vector>

namespace {

constexpr int kShortStringLength = 255;

QString shortString(const QString& s) { return s.left(kShortStringLength); }

int indexOfProperty(TClass aClass, const QString& aName) {
    if (!aClass) return -1;
    for (int i = QObject::staticMetaObject.propertyCount(); i < aClass->propertyCount(); ++i)
        if (raNameIs(aName, aClass->property(i).name())) return i;
    return -1;
}

/// The value converted to the kind's form; invalid for kinds that copy nothing.
QVariant toKind(const QVariant& v, TraDataType kind) {
    switch (kind) {
    case TraDataType::daInteger:
    case TraDataType::daEnum: return v.toInt();
    case TraDataType::daSingle: return QVariant::fromValue(v.toFloat());
    case TraDataType::daExtended:
        if (v.metaType() == QMetaType::fromType<TExtended>()) return v;
        return v.toDouble();
    case TraDataType::daDouble:
    case TraDataType::daDateTime:
    case TraDataType::daDate:
    case TraDataType::daTime: return v.toDouble();
    case TraDataType::daCurrency:
        if (v.canConvert<TCurrency>() && v.metaType() == QMetaType::fromType<TCurrency>()) return v;
        return QVariant::fromValue(TCurrency{qRound64(v.toDouble() * 10000)});
    case TraDataType::daChar: return v.metaType().id() == QMetaType::QChar ? v : QVariant(QChar(v.toInt()));
    case TraDataType::daBoolean: return v.toBool();
    case TraDataType::daString: return v.toString();
    case TraDataType::daVariant: return v;
    case TraDataType::daClass:
        if (v.metaType() == QMetaType::fromType<TClassRef>()) return v;
        return QVariant::fromValue(v.value<QObject*>());
    case TraDataType::daUnknown:
    case TraDataType::daObject:
    case TraDataType::daMethod: break;
    }
    return QVariant();
}

bool copiesNothing(TraDataType kind) {
    return kind == TraDataType::daUnknown || kind == TraDataType::daObject || kind == TraDataType::daMethod;
}

QObject* objectParam(const TraParamList& params, int index) {
    if (index >= params.Count() || !params.Param(index).Value) return nullptr;
    return params.Param(index).Value->value<QObject*>();
}

TClass classParam(const TraParamList& params, int index) {
    if (index >= params.Count() || !params.Param(index).Value) return nullptr;
    return params.Param(index).Value->value<TClassRef>().Class;
}

void setResult(TraParamList& params, int index, const QVariant& value) {
    if (index < params.Count()) params.SetParamValue(index, value);
}

}  // namespace

// Parameter list

int TraParamList::AddParam(const QString& aName, TraDataType aDataType, TClass aClass, const QString& aTypeName,
                           bool aIsConst, bool aIsVar) {
    m_params.push_back({shortString(aName), aDataType, aClass, shortString(aTypeName), aIsConst, aIsVar, nullptr});
    return int(m_params.size()) - 1;
}

void TraParamList::RemoveParam(const QString& aName) {
    const int i = IndexOf(aName);
    if (i >= 0) m_params.erase(m_params.begin() + i);
}

int TraParamList::IndexOf(const QString& aName) const {
    for (size_t i = 0; i < m_params.size(); ++i)
        if (m_params[i].Name.compare(aName, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

bool TraParamList::GetParamRec(int aIndex, TraParamRec& aParamRec) const {
    if (aIndex < 0 || aIndex >= Count()) return false;
    aParamRec = m_params[size_t(aIndex)];
    return true;
}

void TraParamList::SetParamValue(int aIndex, const QVariant& aSource) {
    if (aIndex < 0 || aIndex >= Count()) return;
    TraParamRec& p = m_params[size_t(aIndex)];
    if (!p.Value || copiesNothing(p.DataType)) return;
    *p.Value = toKind(aSource, p.DataType);
}

void TraParamList::GetParamValue(int aIndex, QVariant& aTarget) const {
    if (aIndex < 0 || aIndex >= Count()) return;
    const TraParamRec& p = m_params[size_t(aIndex)];
    if (!p.Value || copiesNothing(p.DataType)) return;
    aTarget = toKind(*p.Value, p.DataType);
}

void TraPropList::RemoveProp(const QString& aName) {
    for (qsizetype i = 0; i < m_names.size(); ++i)
        if (m_names.at(i).compare(aName, Qt::CaseInsensitive) == 0) {
            m_names.removeAt(i);
            return;
        }
}

// Adapter base

TraDataType TraRTTI::KindOfProperty(const QMetaProperty& property, QString* typeName, TClass* classType) {
    const QMetaType type = property.metaType();
    if (type == QMetaType::fromType<TCurrency>()) return TraDataType::daCurrency;
    if (type == QMetaType::fromType<TMethod>()) return TraDataType::daUnknown;
    if (property.isFlagType()) return TraDataType::daUnknown;  // sets
    if (property.isEnumType() || (type.flags() & QMetaType::IsEnumeration)) {
        if (typeName)
            *typeName = property.isEnumType() ? QString::fromLatin1(property.enumerator().enumName())
                                              : QString::fromLatin1(type.name()).section(QLatin1String("::"), -1);
        return TraDataType::daEnum;
    }
    if (type.flags() & QMetaType::PointerToQObject) {
        if (classType) *classType = type.metaObject();
        return TraDataType::daClass;
    }
    switch (type.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar: return TraDataType::daInteger;
    case QMetaType::Char:
    case QMetaType::QChar: return TraDataType::daChar;
    case QMetaType::Bool: return TraDataType::daBoolean;
    case QMetaType::Float: return TraDataType::daSingle;
    case QMetaType::Double: return TraDataType::daDouble;
    case QMetaType::QString:
    case QMetaType::QByteArray: return TraDataType::daString;
    case QMetaType::QVariant: return TraDataType::daVariant;
    default: break;
    }
    return TraDataType::daUnknown;
}

void TraRTTI::GetPropList(TClass aClass, TraPropList& aPropList) const {
    if (!aClass) return;
    for (int i = QObject::staticMetaObject.propertyCount(); i < aClass->propertyCount(); ++i) {
        const QMetaProperty p = aClass->property(i);
        const int id = p.metaType().id();
        if (KindOfProperty(p) != TraDataType::daUnknown || id == QMetaType::LongLong || id == QMetaType::ULongLong)
            aPropList.AddProp(QString::fromLatin1(p.name()));
    }
}

void TraRTTI::GetEventList(TClass aClass, TraPropList& aPropList) const {
    if (!aClass) return;
    for (int i = QObject::staticMetaObject.propertyCount(); i < aClass->propertyCount(); ++i)
        if (aClass->property(i).metaType() == QMetaType::fromType<TMethod>())
            aPropList.AddProp(QString::fromLatin1(aClass->property(i).name()));
}

bool TraRTTI::GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const {
    const int index = indexOfProperty(aClass, aName);
    if (index < 0) return false;
    const QMetaProperty p = aClass->property(index);
    QString typeName;
    TClass classType = nullptr;
    const TraDataType kind = KindOfProperty(p, &typeName, &classType);
    PropToRec(QString::fromLatin1(p.name()), kind, false, aPropRec);
    aPropRec.Published = true;
    if (kind == TraDataType::daClass) aPropRec.ClassType = classType;
    if (kind == TraDataType::daEnum) aPropRec.TypeName = shortString(typeName);
    return true;
}

bool TraRTTI::CallMethod(QObject*, const QString&, bool, TraParamList&) const { return false; }

std::unique_ptr<TraParamList> TraRTTI::GetParams(const QString&) const { return nullptr; }

namespace {

/// The published property p of aObject's class, of the kind `kind` (KindOfProperty's),
/// read into aValue (what TraRTTI::GetPropValue does once it found the property).
bool readPublished(QObject* aObject, const QMetaProperty& p, TraDataType kind, QVariant& aValue) {
    if (copiesNothing(kind)) return false;
    const QVariant v = p.read(aObject);
    switch (kind) {
    case TraDataType::daChar: aValue = QVariant(QChar(v.metaType().id() == QMetaType::QChar ? v.toChar().unicode()
                                                                                          : char16_t(v.toInt())));
        break;
    case TraDataType::daClass: aValue = QVariant::fromValue(v.value<QObject*>()); break;
    default: aValue = toKind(v, kind); break;
    }
    return true;
}

/// The published property p of aObject's class, of the kind `kind`, written from aValue
/// (what TraRTTI::SetPropValue does once it found the property).
bool writePublished(QObject* aObject, const QMetaProperty& p, TraDataType kind, QVariant& aValue) {
    if (copiesNothing(kind) || !p.isWritable()) return false;
    QVariant v = toKind(aValue, kind);
    if (kind == TraDataType::daChar && p.metaType().id() == QMetaType::Char) v = QVariant::fromValue(char(v.toChar().toLatin1()));
    if (kind == TraDataType::daEnum || kind == TraDataType::daClass) {
        if (!v.convert(p.metaType())) return false;
    }
    return p.write(aObject, v);
}

class ByNameAccess final : public TraMemberAccess {
public:
    ByNameAccess(const TraRTTI& aAdapter, const QString& aName) : m_adapter(aAdapter), m_name(aName) {}
    bool Get(QObject* aObject, QVariant& aValue) const override { return m_adapter.GetPropValue(aObject, m_name, aValue); }
    bool Set(QObject* aObject, QVariant& aValue) const override { return m_adapter.SetPropValue(aObject, m_name, aValue); }

private:
    const TraRTTI& m_adapter;
    const QString m_name;
};

class FunctionAccess final : public TraMemberAccess {
public:
    FunctionAccess(std::function<QVariant(QObject*)> aGet, std::function<void(QObject*, const QVariant&)> aSet,
                   TraTypedReads aTyped, TraTypedWrites aWrites)
        : m_get(std::move(aGet)), m_set(std::move(aSet)), m_typed(std::move(aTyped)), m_writes(std::move(aWrites)) {
        if (m_typed.object) {
            m_objectReader = m_typed.objectOf;
            m_shownLines = m_typed.shownLines;
            m_shownWritable = m_typed.shownWritable;
        }
    }
    bool Get(QObject* aObject, QVariant& aValue) const override {
        aValue = m_get(aObject);
        return true;
    }
    bool Set(QObject* aObject, QVariant& aValue) const override {
        if (!m_set) return false;
        m_set(aObject, aValue);
        return true;
    }
    bool GetInteger(QObject* aObject, qint32& aValue) const override {
        if (!m_typed.integer) return TraMemberAccess::GetInteger(aObject, aValue);
        aValue = m_typed.integer(aObject);
        return true;
    }
    bool GetString(QObject* aObject, QString& aValue) const override {
        if (m_typed.stringInto) {
            m_typed.stringInto(aObject, aValue);
            return true;
        }
        if (!m_typed.string) return TraMemberAccess::GetString(aObject, aValue);
        aValue = m_typed.string(aObject);
        return true;
    }
    bool GetBoolean(QObject* aObject, bool& aValue) const override {
        if (!m_typed.boolean) return TraMemberAccess::GetBoolean(aObject, aValue);
        aValue = m_typed.boolean(aObject);
        return true;
    }
    bool GetObjectValue(QObject* aObject, QObject*& aValue) const override {
        if (!m_typed.object) return TraMemberAccess::GetObjectValue(aObject, aValue);
        aValue = m_typed.object(aObject);
        return true;
    }
    bool GetNumber(QObject* aObject, double& aValue) const override {
        if (!m_typed.number) return TraMemberAccess::GetNumber(aObject, aValue);
        aValue = m_typed.number(aObject);
        return true;
    }
    bool SetNumber(QObject* aObject, double aValue, bool aSingle) const override {
        if (!m_set || !m_writes.number) return TraMemberAccess::SetNumber(aObject, aValue, aSingle);
        m_writes.number(aObject, aValue);
        return true;
    }
    bool GetExtended(QObject* aObject, long double& aValue) const override {
        if (!m_typed.extended) return TraMemberAccess::GetExtended(aObject, aValue);
        aValue = m_typed.extended(aObject);
        return true;
    }
    bool SetExtended(QObject* aObject, long double aValue) const override {
        if (!m_set || !m_writes.extended) return TraMemberAccess::SetExtended(aObject, aValue);
        m_writes.extended(aObject, aValue);
        return true;
    }
    bool GivesOwnPart() const override { return m_typed.object && m_typed.ownPart; }
    bool GivesWhileNamesHold() const override { return m_typed.object && m_typed.whileNamesHold; }
    bool ReadsWithoutEffects() const override { return m_typed.withoutEffects; }
    bool GetChar(QObject* aObject, char32_t& aValue) const override {
        if (!m_typed.character) return TraMemberAccess::GetChar(aObject, aValue);
        aValue = raCharCode(m_typed.character(aObject));
        return true;
    }
    bool SetChar(QObject* aObject, QChar aValue) const override {
        if (!m_set || !m_writes.character) return TraMemberAccess::SetChar(aObject, aValue);
        m_writes.character(aObject, aValue);
        return true;
    }
    bool SetInteger(QObject* aObject, qint32 aValue) const override {
        if (!m_set || !m_writes.integer) return TraMemberAccess::SetInteger(aObject, aValue);
        m_writes.integer(aObject, aValue);
        return true;
    }
    bool SetString(QObject* aObject, const QString& aValue) const override {
        if (!m_set || !m_writes.string) return TraMemberAccess::SetString(aObject, aValue);
        m_writes.string(aObject, aValue);
        return true;
    }
    bool SetBoolean(QObject* aObject, bool aValue) const override {
        if (!m_set || !m_writes.boolean) return TraMemberAccess::SetBoolean(aObject, aValue);
        m_writes.boolean(aObject, aValue);
        return true;
    }

private:
    const std::function<QVariant(QObject*)> m_get;
    const std::function<void(QObject*, const QVariant&)> m_set;
    const TraTypedReads m_typed;
    const TraTypedWrites m_writes;
};

/// A published property of one class (and its subclasses, which keep its index), with its
/// kind found once. A property of exactly the C++ type a script keeps its kind in (an int
/// Integer, a bool Boolean, a QString String) is read and written by the typed accessors
/// through the class's meta-call with that type's own value, as QMetaProperty::read and write
/// reach it after their QVariant.
class PublishedPropertyAccess final : public TraMemberAccess {
public:
    PublishedPropertyAccess(TClass aClass, const QMetaProperty& aProperty)
        : m_property(aProperty), m_kind(TraRTTI::KindOfProperty(aProperty)), m_index(aProperty.propertyIndex()),
          m_class(aClass) {
        if (const QMetaObject* owner = aProperty.enclosingMetaObject()) {
            m_static = owner->d.static_metacall;
            m_local = m_index - owner->propertyOffset();
        }
        const int id = aProperty.metaType().id();
        m_exact = (m_kind == TraDataType::daInteger && id == QMetaType::Int) ||
                  (m_kind == TraDataType::daBoolean && id == QMetaType::Bool) ||
                  (m_kind == TraDataType::daString && id == QMetaType::QString);
        m_writable = aProperty.isWritable();
    }
    bool Get(QObject* aObject, QVariant& aValue) const override {
        return aObject && readPublished(aObject, m_property, m_kind, aValue);
    }
    bool Set(QObject* aObject, QVariant& aValue) const override {
        return aObject && writePublished(aObject, m_property, m_kind, aValue);
    }
    bool GetInteger(QObject* aObject, qint32& aValue) const override {
        return m_exact && m_kind == TraDataType::daInteger ? read(aObject, aValue)
                                                           : TraMemberAccess::GetInteger(aObject, aValue);
    }
    bool SetInteger(QObject* aObject, qint32 aValue) const override {
        return m_exact && m_kind == TraDataType::daInteger ? write(aObject, aValue)
                                                           : TraMemberAccess::SetInteger(aObject, aValue);
    }
    bool GetString(QObject* aObject, QString& aValue) const override {
        return m_exact && m_kind == TraDataType::daString ? read(aObject, aValue)
                                                          : TraMemberAccess::GetString(aObject, aValue);
    }
    bool SetString(QObject* aObject, const QString& aValue) const override {
        return m_exact && m_kind == TraDataType::daString ? write(aObject, QString(aValue))
                                                          : TraMemberAccess::SetString(aObject, aValue);
    }
    bool GetBoolean(QObject* aObject, bool& aValue) const override {
        return m_exact && m_kind == TraDataType::daBoolean ? read(aObject, aValue)
                                                           : TraMemberAccess::GetBoolean(aObject, aValue);
    }
    bool SetBoolean(QObject* aObject, bool aValue) const override {
        return m_exact && m_kind == TraDataType::daBoolean ? write(aObject, aValue)
                                                           : TraMemberAccess::SetBoolean(aObject, aValue);
    }

private:
    /// The meta-call's arguments as QMetaProperty gives them: the value's place, (a QVariant
    /// not used here), the status and the write flags. An object of exactly the class the
    /// access was made for has no meta-object of its own made at run time (its metaObject()
    /// would answer that one): the call goes straight to the static meta-call of the class
    /// declaring the property, which the chain of qt_metacall overrides would reach with the
    /// same local index.
    void call(QObject* aObject, QMetaObject::Call aCall, void** aArgv) const {
        if (m_static && aObject->metaObject() == m_class)
            m_static(aObject, aCall, m_local, aArgv);
        else
            QMetaObject::metacall(aObject, aCall, m_index, aArgv);
    }
    template <class T>
    bool read(QObject* aObject, T& aValue) const {
        if (!aObject) return false;
        int status = -1;
        void* argv[] = {&aValue, nullptr, &status};
        call(aObject, QMetaObject::ReadProperty, argv);
        return true;
    }
    template <class T>
    bool write(QObject* aObject, T aValue) const {
        if (!aObject || !m_writable) return false;
        int status = -1;
        int flags = 0;
        void* argv[] = {&aValue, nullptr, &status, &flags};
        call(aObject, QMetaObject::WriteProperty, argv);
        return true;
    }

    const QMetaProperty m_property;
    const TraDataType m_kind;
    const int m_index;  ///< the property's index counted from QObject's first
    const TClass m_class;  ///< the class the access was made for
    QMetaObject::Data::StaticMetacallFunction m_static = nullptr;  ///< the declaring class's
    int m_local = 0;  ///< the property's index in the declaring class
    bool m_exact = false;
    bool m_writable = false;
};

}  // namespace

namespace {

/// An access's Get converted by aConvert into aValue (the typed accessors' default).
template <class T, class C>
bool getConverted(const TraMemberAccess& aAccess, QObject* aObject, T& aValue, C aConvert) {
    QVariant buffer;
    if (!aAccess.Get(aObject, buffer)) return false;
    aValue = aConvert(buffer);
    return true;
}

/// An access's Set given a buffer holding aValue (the typed accessors' default).
template <class T>
bool setBuffered(const TraMemberAccess& aAccess, QObject* aObject, const T& aValue) {
    QVariant buffer(aValue);
    return aAccess.Set(aObject, buffer);
}

/// A buffer's value of exactly the type T taken as it is (what QVariant's conversion to T
/// gives for it), else aConvert's conversion.
template <class T, class C>
T exactOr(const QVariant& v, C aConvert) {
    if (v.metaType() == QMetaType::fromType<T>()) return *static_cast<const T*>(v.constData());
    return aConvert(v);
}

}  // namespace

bool TraMemberAccess::GetInteger(QObject* aObject, qint32& aValue) const {
    return getConverted(*this, aObject, aValue,
                        [](const QVariant& v) { return exactOr<int>(v, [](const QVariant& x) { return x.toInt(); }); });
}
bool TraMemberAccess::SetInteger(QObject* aObject, qint32 aValue) const { return setBuffered(*this, aObject, aValue); }
bool TraMemberAccess::GetString(QObject* aObject, QString& aValue) const {
    return getConverted(*this, aObject, aValue, [](const QVariant& v) {
        return exactOr<QString>(v, [](const QVariant& x) { return x.toString(); });
    });
}
bool TraMemberAccess::SetString(QObject* aObject, const QString& aValue) const {
    return setBuffered(*this, aObject, aValue);
}
bool TraMemberAccess::GetBoolean(QObject* aObject, bool& aValue) const {
    return getConverted(*this, aObject, aValue,
                        [](const QVariant& v) { return exactOr<bool>(v, [](const QVariant& x) { return x.toBool(); }); });
}
bool TraMemberAccess::SetBoolean(QObject* aObject, bool aValue) const { return setBuffered(*this, aObject, aValue); }
bool TraMemberAccess::GetObjectValue(QObject* aObject, QObject*& aValue) const {
    return getConverted(*this, aObject, aValue, [](const QVariant& v) { return v.value<QObject*>(); });
}

bool TraMemberAccess::GetNumber(QObject* aObject, double& aValue) const {
    return getConverted(*this, aObject, aValue, [](const QVariant& v) {
        if (v.metaType() == QMetaType::fromType<float>()) return double(*static_cast<const float*>(v.constData()));
        return exactOr<double>(v, [](const QVariant& x) { return x.toDouble(); });
    });
}
bool TraMemberAccess::SetNumber(QObject* aObject, double aValue, bool aSingle) const {
    return aSingle ? setBuffered(*this, aObject, float(aValue)) : setBuffered(*this, aObject, aValue);
}
bool TraMemberAccess::GetExtended(QObject* aObject, long double& aValue) const {
    return getConverted(*this, aObject, aValue, [](const QVariant& v) { return ExtendedOf(v); });
}
bool TraMemberAccess::SetExtended(QObject* aObject, long double aValue) const {
    QVariant buffer = ExtendedVariant(aValue);
    return Set(aObject, buffer);
}

bool TraMemberAccess::GetChar(QObject* aObject, char32_t& aValue) const {
    return getConverted(*this, aObject, aValue, [](const QVariant& v) {
        if (v.metaType() == QMetaType::fromType<QChar>()) return raCharCode(*static_cast<const QChar*>(v.constData()));
        return raCharCodeOf(v);
    });
}
bool TraMemberAccess::SetChar(QObject* aObject, QChar aValue) const {
    QVariant buffer = QVariant::fromValue(aValue);
    return Set(aObject, buffer);
}

char32_t raCharCodeOf(const QVariant& aBuffer) {
    const QString text = aBuffer.toString();
    return text.isEmpty() ? char32_t(0) : char32_t(text.toUcs4().value(0));
}

TraMemberAccessPtr raAccessByName(const TraRTTI& aAdapter, const QString& aName) {
    return std::make_shared<ByNameAccess>(aAdapter, aName);
}

TraMemberAccessPtr raAccessOf(std::function<QVariant(QObject*)> aGet, std::function<void(QObject*, const QVariant&)> aSet,
                              TraTypedReads aTyped, TraTypedWrites aWrites) {
    return std::make_shared<FunctionAccess>(std::move(aGet), std::move(aSet), std::move(aTyped), std::move(aWrites));
}

bool TraRTTI::GetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    if (!aObject) return false;
    const int index = indexOfProperty(aObject->metaObject(), aName);
    if (index < 0) return false;
    const QMetaProperty p = aObject->metaObject()->property(index);
    return readPublished(aObject, p, KindOfProperty(p), aValue);
}

bool TraRTTI::SetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    if (!aObject) return false;
    const int index = indexOfProperty(aObject->metaObject(), aName);
    if (index < 0) return false;
    const QMetaProperty p = aObject->metaObject()->property(index);
    return writePublished(aObject, p, KindOfProperty(p), aValue);
}

TraMemberAccessPtr TraRTTI::MemberAccess(TClass, const QString& aName) const { return raAccessByName(*this, aName); }

TraMemberAccessPtr TraRTTI::PublishedAccess(TClass aClass, const QString& aName) const {
    const int index = indexOfProperty(aClass, aName);
    if (index < 0) return raAccessByName(*this, aName);
    return std::make_shared<PublishedPropertyAccess>(aClass, aClass->property(index));
}

void TraRTTI::PropToRec(const QString& aName, TraDataType aDataType, bool aReadOnly, TraPropRec& aPropRec) {
    aPropRec.Name = shortString(aName);
    aPropRec.DataType = aDataType;
    aPropRec.ReadOnly = aReadOnly;
    aPropRec.ClassType = nullptr;
    aPropRec.TypeName.clear();
    aPropRec.Published = false;
    aPropRec.IsConstructor = false;
    aPropRec.IsArray = false;
    aPropRec.EventID = -1;
    aPropRec.Params.reset();
}

void TraRTTI::ClassPropToRec(const QString& aName, TClass aClass, bool aReadOnly, TraPropRec& aPropRec) {
    PropToRec(aName, TraDataType::daClass, aReadOnly, aPropRec);
    aPropRec.ClassType = aClass;
}

void TraRTTI::EnumPropToRec(const QString& aName, const QString& aTypeName, bool aReadOnly, TraPropRec& aPropRec) {
    PropToRec(aName, TraDataType::daEnum, aReadOnly, aPropRec);
    aPropRec.TypeName = shortString(aTypeName);
}

void TraRTTI::MethodToRec(const QString& aName, bool aGetParams, TraPropRec& aPropRec) const {
    PropToRec(aName, TraDataType::daMethod, true, aPropRec);
    if (!aGetParams) return;
    aPropRec.Params = GetParams(aName);
    if (aPropRec.Params && aPropRec.Params->Count() > 0) {
        const TraParamRec& last = aPropRec.Params->Param(aPropRec.Params->Count() - 1);
        if (raNameIs(last.Name, "Result") && last.DataType == TraDataType::daClass)
            aPropRec.ClassType = last.ClassType;
    }
}

void TraRTTI::EventToRec(const QString& aName, int aEventID, bool aGetParams, TraPropRec& aPropRec) const {
    MethodToRec(aName, aGetParams, aPropRec);
    aPropRec.EventID = aEventID;
}

void TraRTTI::ArrayPropToRec(const QString& aName, TraPropRec& aPropRec) const {
    MethodToRec(aName, true, aPropRec);
    aPropRec.IsArray = true;
}

void TraRTTI::ConstructorToRec(const QString& aName, TClass aClass, TraPropRec& aPropRec) const {
    MethodToRec(aName, true, aPropRec);
    aPropRec.ClassType = aClass;
    if (!aPropRec.Params) aPropRec.Params = std::make_unique<TraParamList>();
    aPropRec.Params->AddParam(QStringLiteral("Class"), TraDataType::daClass, aClass, QString(), false, false);
    aPropRec.Params->AddParam(QStringLiteral("Result"), TraDataType::daClass, nullptr, QString(), false, false);
    aPropRec.IsConstructor = true;
}

// Root object adapter

void TraTObjectRTTI::GetPropList(TClass aClass, TraPropList& aPropList) const {
    TraRTTI::GetPropList(aClass, aPropList);
    aPropList.AddMethod(QStringLiteral("ClassName"));
    aPropList.AddMethod(QStringLiteral("Create"));
    aPropList.AddMethod(QStringLiteral("Free"));
}

bool TraTObjectRTTI::GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const {
    if (raNameIs(aName, "ClassName")) {
        MethodToRec(QStringLiteral("ClassName"), true, aPropRec);
        return true;
    }
    if (raNameIs(aName, "Create")) {
        ConstructorToRec(QStringLiteral("Create"), aClass, aPropRec);
        return true;
    }
    if (raNameIs(aName, "Free")) {
        MethodToRec(QStringLiteral("Free"), false, aPropRec);
        return true;
    }
    return TraRTTI::GetPropRec(aClass, aName, aPropRec);
}

std::unique_ptr<TraParamList> TraTObjectRTTI::GetParams(const QString& aName) const {
    if (raNameIs(aName, "Create")) return std::make_unique<TraParamList>();
    if (raNameIs(aName, "ClassName")) {
        auto params = std::make_unique<TraParamList>();
        params->AddParam(QStringLiteral("Result"), TraDataType::daString, nullptr, QString(), false, false);
        return params;
    }
    return TraRTTI::GetParams(aName);
}

namespace {

/// An Integer member (Color, Style, Width) of a pen or a brush (a shape's, a line's, a
/// region's; objects of exactly TPen's or TBrush's class) read and written in a script's width
/// by the getter and setter its published property's meta-call runs (a handler's
/// `Shape1.Brush.Style := bsClear`, `Shape1.Pen.Width := Shape1.Pen.Width + 1`); Get, Set and
/// the other widths are the published property's access.
template <class T>
class PenBrushIntegerAccess final : public TraMemberAccess {
public:
    using Getter = int (T::*)() const;
    using Setter = void (T::*)(int);
    PenBrushIntegerAccess(TraMemberAccessPtr aPublished, Getter aGet, Setter aSet)
        : m_published(std::move(aPublished)), m_get(aGet), m_set(aSet) {}
    bool Get(QObject* aObject, QVariant& aValue) const override { return m_published->Get(aObject, aValue); }
    bool Set(QObject* aObject, QVariant& aValue) const override { return m_published->Set(aObject, aValue); }
    bool GetInteger(QObject* aObject, qint32& aValue) const override {
        if (!aObject) return false;
        aValue = (of(aObject)->*m_get)();
        return true;
    }
    bool SetInteger(QObject* aObject, qint32 aValue) const override {
        if (!aObject) return false;
        (of(aObject)->*m_set)(aValue);
        return true;
    }
    bool GetString(QObject* aObject, QString& aValue) const override { return m_published->GetString(aObject, aValue); }
    bool SetString(QObject* aObject, const QString& aValue) const override {
        return m_published->SetString(aObject, aValue);
    }
    bool GetBoolean(QObject* aObject, bool& aValue) const override { return m_published->GetBoolean(aObject, aValue); }
    bool SetBoolean(QObject* aObject, bool aValue) const override { return m_published->SetBoolean(aObject, aValue); }

private:
    /// The pen or brush an access serves: made only for the class's own objects, and asked, as
    /// every member's access is, only of objects of the class it was made for.
    static T* of(QObject* aObject) {
        Q_ASSERT(aObject->metaObject() == &T::staticMetaObject);
        return static_cast<T*>(aObject);
    }
    const TraMemberAccessPtr m_published;
    const Getter m_get;
    const Setter m_set;
};

/// A pen's or a brush's Integer member of aName bound to its getter and setter, for exactly
/// their classes; else aPublished.
TraMemberAccessPtr penOrBrushAccess(TClass aClass, const QString& aName, TraMemberAccessPtr aPublished) {
    if (!aPublished) return aPublished;
    if (aClass == &TPen::staticMetaObject) {
        using A = PenBrushIntegerAccess<TPen>;
        if (raNameIs(aName, "Color")) return std::make_shared<A>(std::move(aPublished), &TPen::Color, &TPen::SetColor);
        if (raNameIs(aName, "Style")) return std::make_shared<A>(std::move(aPublished), &TPen::Style, &TPen::SetStyle);
        if (raNameIs(aName, "Width")) return std::make_shared<A>(std::move(aPublished), &TPen::Width, &TPen::SetWidth);
    } else if (aClass == &TBrush::staticMetaObject) {
        using A = PenBrushIntegerAccess<TBrush>;
        if (raNameIs(aName, "Color")) return std::make_shared<A>(std::move(aPublished), &TBrush::Color, &TBrush::SetColor);
        if (raNameIs(aName, "Style")) return std::make_shared<A>(std::move(aPublished), &TBrush::Style, &TBrush::SetStyle);
    }
    return aPublished;
}

}  // namespace

TraMemberAccessPtr TraTObjectRTTI::MemberAccess(TClass aClass, const QString& aName) const {
    // (Reads and writes only published properties, as the base does; a pen's and a brush's
    // Integers by their getters and setters.)
    if (typeid(*this) != typeid(TraTObjectRTTI)) return TraRTTI::MemberAccess(aClass, aName);
    return penOrBrushAccess(aClass, aName, PublishedAccess(aClass, aName));
}

namespace {
/// A new object of aClass by its constructor taking aSignature's arguments (aArguments after
/// the place of the result), as QMetaObject::newInstance makes it; the constructor is looked up
/// once per class and signature (newInstance builds and searches its signature on every call,
/// most of a script's TStringList.Create).
QObject* constructed(TClass aClass, const char* aSignature, void** aArguments) {
    thread_local QHash<QPair<const QMetaObject*, const char*>, int> constructors;
    const QPair<const QMetaObject*, const char*> key(aClass, aSignature);
    auto it = constructors.find(key);
    if (it == constructors.end()) {
        const QByteArray signature =
            QMetaObject::normalizedSignature(QByteArray(aClass->className()) + "(" + aSignature + ")");
        it = constructors.insert(key, aClass->indexOfConstructor(signature.constData()));
    }
    if (*it < 0) return nullptr;
    QObject* made = nullptr;
    aArguments[0] = &made;
    if (aClass->static_metacall(QMetaObject::CreateInstance, *it, aArguments) >= 0) return nullptr;
    return made;
}
}  // namespace

QObject* raMakeObject(TClass aClass) {
    raCheckMadeObjectRoom();
    void* arguments[] = {nullptr};
    QObject* created = constructed(aClass, "", arguments);
    if (created) raAdoptMadeObject(created);
    return created;
}

bool TraTObjectRTTI::CallMethod(QObject* aObject, const QString& aName, bool aGet, TraParamList& aParams) const {
    if (raNameIs(aName, "Create")) {
        const TClass cls = classParam(aParams, 0);
        QObject* created = cls ? raMakeObject(cls) : nullptr;
        if (!created) return false;
        setResult(aParams, 1, QVariant::fromValue(created));
        return true;
    }
    if (raNameIs(aName, "Free")) {
        raFreeObject(aObject);
        return true;
    }
    if (raNameIs(aName, "ClassName")) {
        if (!aObject) return false;
        setResult(aParams, 0, raClassName(aObject->metaObject()));
        return true;
    }
    return TraRTTI::CallMethod(aObject, aName, aGet, aParams);
}

// Persistent adapter

void TraTPersistentRTTI::GetPropList(TClass aClass, TraPropList& aPropList) const {
    TraTObjectRTTI::GetPropList(aClass, aPropList);
    aPropList.AddMethod(QStringLiteral("Assign"));
}

bool TraTPersistentRTTI::GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const {
    if (raNameIs(aName, "Assign")) {
        MethodToRec(QStringLiteral("Assign"), true, aPropRec);
        return true;
    }
    return TraTObjectRTTI::GetPropRec(aClass, aName, aPropRec);
}

std::unique_ptr<TraParamList> TraTPersistentRTTI::GetParams(const QString& aName) const {
    if (raNameIs(aName, "Assign")) {
        auto params = std::make_unique<TraParamList>();
        params->AddParam(QStringLiteral("Source"), TraDataType::daClass, &TPersistent::staticMetaObject, QString(),
                         false, false);
        return params;
    }
    return TraTObjectRTTI::GetParams(aName);
}

TraMemberAccessPtr TraTPersistentRTTI::MemberAccess(TClass aClass, const QString& aName) const {
    if (typeid(*this) != typeid(TraTPersistentRTTI)) return TraRTTI::MemberAccess(aClass, aName);
    return RTTIInstance<TraTObjectRTTI>().MemberAccess(aClass, aName);
}

bool TraTPersistentRTTI::CallMethod(QObject* aObject, const QString& aName, bool aGet, TraParamList& aParams) const {
    if (raNameIs(aName, "Assign")) {
        auto* target = qobject_cast<TPersistent*>(aObject);
        if (!target) return false;
        target->Assign(qobject_cast<TPersistent*>(objectParam(aParams, 0)));
        return true;
    }
    return TraTObjectRTTI::CallMethod(aObject, aName, aGet, aParams);
}

// Component adapter

void TraTComponentRTTI::GetPropList(TClass aClass, TraPropList& aPropList) const {
    TraTPersistentRTTI::GetPropList(aClass, aPropList);
    aPropList.AddProp(QStringLiteral("Owner"));
}

bool TraTComponentRTTI::GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const {
    if (raNameIs(aName, "Create")) {
        ConstructorToRec(QStringLiteral("Create"), aClass, aPropRec);
        return true;
    }
    if (raNameIs(aName, "Owner")) {
        ClassPropToRec(QStringLiteral("Owner"), &TComponent::staticMetaObject, false, aPropRec);
        return true;
    }
    return TraTPersistentRTTI::GetPropRec(aClass, aName, aPropRec);
}

std::unique_ptr<TraParamList> TraTComponentRTTI::GetParams(const QString& aName) const {
    if (raNameIs(aName, "Create")) {
        auto params = std::make_unique<TraParamList>();
        params->AddParam(QStringLiteral("Owner"), TraDataType::daClass, &TComponent::staticMetaObject, QString(), false,
                         false);
        return params;
    }
    return TraTPersistentRTTI::GetParams(aName);
}

bool TraTComponentRTTI::CallMethod(QObject* aObject, const QString& aName, bool aGet, TraParamList& aParams) const {
    if (raNameIs(aName, "Create")) {
        auto* owner = qobject_cast<TComponent*>(objectParam(aParams, 0));
        const TClass cls = classParam(aParams, 1);
        if (!cls || !report::InheritsFrom(cls, &TComponent::staticMetaObject)) return false;
        raCheckMadeObjectRoom();
        void* arguments[] = {nullptr, &owner};
        QObject* created = constructed(cls, "TComponent*", arguments);
        if (!created) return false;
        raAdoptMadeObject(created);
        setResult(aParams, 2, QVariant::fromValue(created));
        return true;
    }
    return TraTPersistentRTTI::CallMethod(aObject, aName, aGet, aParams);
}

bool TraTComponentRTTI::GetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    auto* component = qobject_cast<TComponent*>(aObject);
    if (component && raNameIs(aName, "Owner")) {
        aValue = QVariant::fromValue(static_cast<QObject*>(component->Owner()));
        return true;
    }
    if (component && raNameIs(aName, "Tag")) {
        aValue = component->Tag();
        return true;
    }
    return TraTPersistentRTTI::GetPropValue(aObject, aName, aValue);
}

bool TraTComponentRTTI::SetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    auto* component = qobject_cast<TComponent*>(aObject);
    if (component && raNameIs(aName, "Tag")) {
        component->SetTag(aValue.toInt());
        return true;
    }
    return TraTPersistentRTTI::SetPropValue(aObject, aName, aValue);
}

TraMemberAccessPtr TraTComponentRTTI::MemberAccess(TClass aClass, const QString& aName) const {
    if (typeid(*this) != typeid(TraTComponentRTTI)) return TraRTTI::MemberAccess(aClass, aName);
    // Owner and Tag through the component's own functions (what GetPropValue and
    // SetPropValue do for them; Owner is written as the base writes it, by name).
    using C = TComponent;
    report::TypedFunctions<C> f;
    if (raNameIs(aName, "Owner")) {
        f.get = [](C& c) { return QVariant::fromValue(static_cast<QObject*>(c.Owner())); };
        f.object = [](C& c) { return static_cast<QObject*>(c.Owner()); };
    } else if (raNameIs(aName, "Tag")) {
        f.get = [](C& c) { return QVariant(c.Tag()); };
        f.set = [](C& c, const QVariant& v) { c.SetTag(v.toInt()); };
        f.integer = [](C& c) -> qint32 { return c.Tag(); };
        f.setInteger = [](C& c, qint32 v) { c.SetTag(v); };
    } else {
        return RTTIInstance<TraTPersistentRTTI>().MemberAccess(aClass, aName);
    }
    if (auto access = report::TypedAccessFor(*this, aClass, aName, f)) return access;
    return TraRTTI::MemberAccess(aClass, aName);
}

// Registry

namespace {

std::unique_ptr<std::vector<TraRTTIEntry>>& registry() {
    static std::unique_ptr<std::vector<TraRTTIEntry>> list;
    return list;
}

/// Counts the registrations and removals, so that the adapters found per class are looked
/// up again after any of them (a list changed directly changes its size).
quint64& registryGeneration() {
    static quint64 generation = 0;
    return generation;
}

/// The adapter found for each class asked about (or none), while the registry is unchanged:
/// a script's member access asks for its object's adapter several times.
struct RTTICache {
    quint64 generation = ~quint64(0);
    size_t size = 0;
    QHash<TClass, const TraRTTI*> byClass;
};

RTTICache& rttiCache() {
    static RTTICache cache;
    return cache;
}

const TraRTTI* findRTTI(TClass aClass, const std::vector<TraRTTIEntry>& aList) {
    const QString name = raClassName(aClass);
    for (const TraRTTIEntry& e : aList)
        if (e.Name.compare(name, Qt::CaseInsensitive) == 0) return e.Adapter;
    const TraRTTI* choice = nullptr;
    for (const TraRTTIEntry& e : aList) {
        if (!report::InheritsFrom(aClass, e.Adapter->RefClass())) continue;
        if (!choice || report::InheritsFrom(e.Adapter->metaObject(), choice->metaObject())) choice = e.Adapter;
    }
    return choice;
}

}  // namespace

std::vector<TraRTTIEntry>& raGetRTTIClassList() {
    auto& list = registry();
    if (!list) {
        list = std::make_unique<std::vector<TraRTTIEntry>>();
        raRegisterRTTI<TraTObjectRTTI>();
        raRegisterRTTI<TraTComponentRTTI>();
        // The persistent base class is found by name as a registered class (scripts declare
        // variables of it); its adapter is only a base of others, not an entry, so that a
        // persistent class whose adapter descends from TObject's (a template, the printer
        // setup) keeps that adapter.
        report::RegisterClass(&TPersistent::staticMetaObject);
    }
    return *list;
}

void raFreeRTTIClassList() {
    ++registryGeneration();
    if (!registry()) return;
    for (const TraRTTIEntry& e : *registry()) report::UnRegisterClass(e.Adapter->metaObject());
    registry().reset();
}

void raRegisterRTTI(const TraRTTI& aAdapter) {
    ++registryGeneration();
    auto& list = raGetRTTIClassList();
    report::RegisterClass(aAdapter.metaObject());
    list.push_back({raClassName(aAdapter.RefClass()), &aAdapter});
}

void raUnRegisterRTTI(const TraRTTI& aAdapter) {
    ++registryGeneration();
    if (!registry()) return;
    auto& list = *registry();
    const QString name = raClassName(aAdapter.RefClass());
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->Name.compare(name, Qt::CaseInsensitive) != 0 || it->Adapter != &aAdapter) continue;
        report::UnRegisterClass(it->Adapter->metaObject());
        list.erase(it);
        return;
    }
}

TClass raGetClass(const QString& aName) {
    if (const TClass cls = report::GetClass(aName)) return cls;
    for (const TraRTTIEntry& e : raGetRTTIClassList())
        if (e.Name.compare(aName, Qt::CaseInsensitive) == 0) return e.Adapter->RefClass();
    return nullptr;
}

QString raClassName(TClass aClass) {
    if (!aClass) return {};
    if (aClass == &QObject::staticMetaObject) return QStringLiteral("TObject");
    return QString::fromLatin1(aClass->className());
}

quint64 raRTTIRegistryGeneration() { return registryGeneration(); }
const quint64* raRTTIRegistryGenerationPlace() { return &registryGeneration(); }

const TraRTTI* raGetRTTI(TClass aClass) {
    if (!aClass) return nullptr;
    const auto& list = raGetRTTIClassList();
    RTTICache& cache = rttiCache();
    if (cache.generation != registryGeneration() || cache.size != list.size()) {
        cache.byClass.clear();
        cache.generation = registryGeneration();
        cache.size = list.size();
    }
    if (const auto it = cache.byClass.constFind(aClass); it != cache.byClass.cend()) return *it;
    const TraRTTI* found = findRTTI(aClass, list);
    cache.byClass.insert(aClass, found);
    return found;
}


// Objects made by scripts

namespace {
/// The made objects in the order they were made, and each one's entry by its address:
/// adopting, asking and freeing take constant time, where a search of the list made every
/// constructor cost as much as the objects alive. Each entry sits in a table of entries linked
/// in the order made; a freed object's entry is unlinked and its room taken by the next object
/// made, so that no freeing pattern (the first object made kept while the ones after it are
/// made and freed by the thousand) ever moves or renumbers the others.
struct MadeObjects {
    static constexpr quint32 kNone = ~quint32(0);
    struct Entry {
        QPointer<QObject> object;      ///< (null once the object was freed elsewhere)
        const QObject* key = nullptr;  ///< the object's address when it was adopted
        quint32 previous = kNone;      ///< the entry made before (kNone: the first)
        quint32 next = kNone;          ///< the entry made after, or the next free room
    };
    std::vector<Entry> entries;
    quint32 first = kNone, last = kNone;  ///< the order made
    quint32 room = kNone;                 ///< the free rooms, linked through next
    /// Each live made object's entry by its address: open addressing over a power of two of
    /// places, at most half full, a removed place filled by shifting back the ones after it.
    /// A place holds only the entry's number (the address is the entry's key), so the table
    /// for 40,000 objects takes half a megabyte; it keeps its places when the made objects are
    /// freed at a run's end, as the entries keep theirs, so a next run making as many touches
    /// no new memory (fresh pages cost a fault each: the table's growth was a fifth of a loop
    /// making lists).
    struct Addresses {
        explicit Addresses(const std::vector<Entry>& aEntries) : entries(aEntries) {}
        const std::vector<Entry>& entries;
        std::vector<quint32> places;  ///< entry numbers, kNone where empty
        qsizetype count = 0;

        /// The address in units of the allocator's alignment within its page, the page's
        /// number mixed: objects made one after another in a page lie near each other and so
        /// do their places (a loop making and freeing thousands touches few cache lines of the
        /// table), while pages, and objects at page-aligned addresses, spread.
        static size_t hashOf(const QObject* aKey) {
            const quint64 a = quint64(quintptr(aKey));
            return size_t(((a >> 4) & 0xff) + (((a >> 12) * 0x9e3779b97f4a7c15ULL) >> 24));
        }
        qsizetype size() const { return count; }
        /// The place of aKey; null when it has none.
        quint32* find(const QObject* aKey) {
            if (places.empty()) return nullptr;
            const size_t mask = places.size() - 1;
            for (size_t i = hashOf(aKey) & mask;; i = (i + 1) & mask) {
                if (places[i] == kNone) return nullptr;
                if (entries[places[i]].key == aKey) return &places[i];
            }
        }
        /// The entry of aKey, kNone in a place made for it when it had none (the caller puts
        /// an entry whose key is aKey there).
        quint32& at(const QObject* aKey) {
            if (size_t(count + 1) * 2 > places.size()) grow();
            const size_t mask = places.size() - 1;
            size_t i = hashOf(aKey) & mask;
            for (; places[i] != kNone && entries[places[i]].key != aKey; i = (i + 1) & mask) {
            }
            if (places[i] == kNone) ++count;
            return places[i];
        }
        void erase(quint32* aPlace) {
            const size_t mask = places.size() - 1;
            size_t hole = size_t(aPlace - places.data());
            for (size_t j = (hole + 1) & mask; places[j] != kNone; j = (j + 1) & mask) {
                const size_t home = hashOf(entries[places[j]].key) & mask;
                // (The place at j may move into the hole when its home is not between them.)
                const bool moves = hole <= j ? (home <= hole || home > j) : (home <= hole && home > j);
                if (moves) {
                    places[hole] = places[j];
                    hole = j;
                }
            }
            places[hole] = kNone;
            --count;
        }
        /// Empties the table, keeping its places.
        void clear() {
            std::fill(places.begin(), places.end(), kNone);
            count = 0;
        }
        void grow() {
            std::vector<quint32> old(std::max<size_t>(64, places.size() * 2), kNone);
            old.swap(places);
            count = 0;
            for (const quint32 e : old)
                if (e != kNone) at(entries[e].key) = e;
        }
    };
    Addresses at{entries};
    qsizetype limit = qsizetype(256) * 1024;

    /// The entry of aObject when it is a live made object (an object freed elsewhere and a
    /// new one at its address is not); null otherwise.
    const quint32* entryOf(const QObject* aObject) {
        const quint32* place = at.find(aObject);
        return place && entries[*place].object.data() == aObject ? place : nullptr;
    }
    /// A new entry for aObject, last in the order made.
    quint32 link(QObject* aObject) {
        quint32 e = room;
        if (e != kNone) {
            room = entries[e].next;
        } else {
            e = quint32(entries.size());
            entries.emplace_back();
        }
        Entry& entry = entries[e];
        entry.object = aObject;
        entry.key = aObject;
        entry.previous = last;
        entry.next = kNone;
        (last == kNone ? first : entries[last].next) = e;
        last = e;
        return e;
    }
    /// Takes an entry out of the order; its room is given to the next object made.
    void unlink(quint32 e) {
        Entry& entry = entries[e];
        (entry.previous == kNone ? first : entries[entry.previous].next) = entry.next;
        (entry.next == kNone ? last : entries[entry.next].previous) = entry.previous;
        entry.object.clear();
        entry.previous = kNone;
        entry.next = room;
        room = e;
    }
    /// Drops the entries of objects freed elsewhere.
    void squeeze() {
        std::vector<const QObject*> gone;
        for (const quint32 e : at.places)
            if (e != kNone && entries[e].object.isNull()) gone.push_back(entries[e].key);
        for (const QObject* key : gone) {
            quint32* place = at.find(key);
            unlink(*place);
            at.erase(place);
        }
    }
};
MadeObjects& madeObjects() {
    static MadeObjects made;
    return made;
}
}  // namespace

void raCheckMadeObjectRoom() {
    MadeObjects& made = madeObjects();
    if (made.at.size() < made.limit) return;
    made.squeeze();  // (objects freed elsewhere make room)
    if (made.at.size() >= made.limit)
        throw base::Exception(
            QStringLiteral("Out of memory: more than %1 objects made by the script and not freed").arg(made.limit));
}

qsizetype raMadeObjectLimit() { return madeObjects().limit; }

void raSetMadeObjectLimit(qsizetype aLimit) { madeObjects().limit = std::max<qsizetype>(1, aLimit); }

void raAdoptMadeObject(QObject* aObject) {
    if (!aObject) return;
    MadeObjects& made = madeObjects();
    // (One look-up: a constructor in a loop adopts an object each pass.)
    quint32& entry = made.at.at(aObject);
    if (entry != MadeObjects::kNone) {
        if (made.entries[entry].object.data() == aObject) return;  // adopted already
        made.unlink(entry);  // (an object freed elsewhere had this address)
    }
    entry = made.link(aObject);
}

bool raIsMadeObject(const QObject* aObject) { return aObject && madeObjects().entryOf(aObject); }

void raFreeMadeObjects() {
    MadeObjects& made = madeObjects();
    // The entries are taken out first (a destructor that made or freed objects would find an
    // empty table), and given back emptied, with their room, when nothing took their place.
    std::vector<MadeObjects::Entry> entries;
    entries.swap(made.entries);
    const quint32 last = made.last;
    made.at.clear();
    made.first = made.last = made.room = MadeObjects::kNone;
    for (quint32 e = last; e != MadeObjects::kNone; e = entries[e].previous)
        delete entries[e].object.data();  // (null when a parent freed it before)
    entries.clear();
    if (made.entries.empty()) made.entries.swap(entries);
}

namespace {
int g_scriptRuns = 0;
}  // namespace

TraScriptRun::TraScriptRun() { ++g_scriptRuns; }

TraScriptRun::~TraScriptRun() {
    if (--g_scriptRuns == 0) raFreeMadeObjects();
}

ETraFreeRefused::ETraFreeRefused(const QString& aObjectName)
    : base::Exception(QStringLiteral("Cannot free %1: the script did not create it").arg(aObjectName)) {}

bool raFreeIfMade(QObject* aObject) {
    if (!aObject) return false;
    MadeObjects& made = madeObjects();
    quint32* place = made.at.find(aObject);
    if (!place || made.entries[*place].object.data() != aObject) return false;
    made.unlink(*place);
    made.at.erase(place);
    delete aObject;
    return true;
}

void raFreeObject(QObject* aObject) {
    if (!aObject || raFreeIfMade(aObject)) return;
    const QString name = aObject->objectName().isEmpty() ? QString::fromLatin1(aObject->metaObject()->className())
                                                          : aObject->objectName();
    throw ETraFreeRefused(name);
}

std::atomic<bool>& raScriptCancelFlag() {
    static std::atomic<bool> flag{false};
    return flag;
}

namespace {
thread_local int openCancelJobs = 0;
}  // namespace

RaScriptCancelJob::RaScriptCancelJob() {
    if (openCancelJobs++ == 0) raScriptCancelFlag() = false;  // an earlier job's cancel is done with
}

RaScriptCancelJob::~RaScriptCancelJob() {
    --openCancelJobs;
}

bool raScriptCancelJobOpen() {
    return openCancelJobs > 0;
}

std::function<void()>& raPendingMessagesHandler() {
    static std::function<void()> handler;
    return handler;
}

std::function<QString(const QString&)>& raScriptPathCheck() {
    static std::function<QString(const QString&)> check;
    return check;
}

QString raCheckScriptPath(const QString& aPath) {
    const auto& check = raScriptPathCheck();
    return check ? check(aPath) : aPath;
}

QString raStringsViewName(const char* aMember) { return QStringLiteral("script:") + QString::fromLatin1(aMember); }

TraStringsViewMaker& raStringsView() {
    static TraStringsViewMaker maker;
    return maker;
}

std::function<bool(QObject*, QStringList&)>& raStringsLines() {
    static std::function<bool(QObject*, QStringList&)> lines;
    return lines;
}

#pragma once

// Bound accesses of members that an adapter reads and writes in its own code (not through a
// table of getters): each member's getter and setter of its own kind, found once when a
// script's member is bound, so that a script's read or write reaches the object's function
// without the adapter's search of its names and without a QVariant where the value is of the
// kind the script keeps it in.
//
// An access made here serves objects of the class it was asked for (a class its adapter
// describes), as the adapter kit's accesses do: the object is taken as that class without a
// cast at each read and write.

#include "report/model/script_adapter.h"

class TppPrintable;

#include <QVariant>

namespace report {

/// The functions of one member of objects of class T. `get` gives what the adapter's
/// GetPropValue gives for the name; `set` writes what its SetPropValue writes (empty: Set
/// and the typed writes ask the adapter by name, as a member the adapter does not write
/// does). Each typed function given reads or writes the same value without a buffer.
template <class T>
struct TypedFunctions {
    QVariant (*get)(T&) = nullptr;
    void (*set)(T&, const QVariant&) = nullptr;
    qint32 (*integer)(T&) = nullptr;
    void (*setInteger)(T&, qint32) = nullptr;
    bool (*boolean)(T&) = nullptr;
    void (*setBoolean)(T&, bool) = nullptr;
    QString (*string)(T&) = nullptr;
    /// string's text written into the given string, as report::GiveText gives a held text;
    /// read before string where given.
    void (*stringInto)(T&, QString&) = nullptr;
    void (*setString)(T&, const QString&) = nullptr;
    QObject* (*object)(T&) = nullptr;
};

/// The access of a member through its TypedFunctions; what it is not given goes to the
/// adapter by name (Set of a member the adapter does not write itself) or through the
/// buffer (a typed accessor without its function).
template <class T>
class TypedMemberAccess final : public TraMemberAccess {
public:
    TypedMemberAccess(const TraRTTI& aAdapter, const QString& aName, TypedFunctions<T> aFunctions)
        : m_adapter(aAdapter), m_name(aName), m_f(aFunctions) {}
    bool Get(QObject* aObject, QVariant& aValue) const override {
        aValue = m_f.get(served(aObject));
        return true;
    }
    bool Set(QObject* aObject, QVariant& aValue) const override {
        if (!m_f.set) return m_adapter.SetPropValue(aObject, m_name, aValue);
        m_f.set(served(aObject), aValue);
        return true;
    }
    bool GetInteger(QObject* aObject, qint32& aValue) const override {
        if (!m_f.integer) return TraMemberAccess::GetInteger(aObject, aValue);
        aValue = m_f.integer(served(aObject));
        return true;
    }
    bool SetInteger(QObject* aObject, qint32 aValue) const override {
        if (!m_f.setInteger) return TraMemberAccess::SetInteger(aObject, aValue);
        m_f.setInteger(served(aObject), aValue);
        return true;
    }
    bool GetBoolean(QObject* aObject, bool& aValue) const override {
        if (!m_f.boolean) return TraMemberAccess::GetBoolean(aObject, aValue);
        aValue = m_f.boolean(served(aObject));
        return true;
    }
    bool SetBoolean(QObject* aObject, bool aValue) const override {
        if (!m_f.setBoolean) return TraMemberAccess::SetBoolean(aObject, aValue);
        m_f.setBoolean(served(aObject), aValue);
        return true;
    }
    bool GetString(QObject* aObject, QString& aValue) const override {
        if (m_f.stringInto) {
            m_f.stringInto(served(aObject), aValue);
            return true;
        }
        if (!m_f.string) return TraMemberAccess::GetString(aObject, aValue);
        aValue = m_f.string(served(aObject));
        return true;
    }
    bool SetString(QObject* aObject, const QString& aValue) const override {
        if (!m_f.setString) return TraMemberAccess::SetString(aObject, aValue);
        m_f.setString(served(aObject), aValue);
        return true;
    }
    bool GetObjectValue(QObject* aObject, QObject*& aValue) const override {
        if (!m_f.object) return TraMemberAccess::GetObjectValue(aObject, aValue);
        aValue = m_f.object(served(aObject));
        return true;
    }

private:
    static T& served(QObject* aObject) {
        Q_ASSERT(qobject_cast<T*>(aObject));
        return *static_cast<T*>(aObject);
    }
    const TraRTTI& m_adapter;
    const QString m_name;
    const TypedFunctions<T> m_f;
};

/// An access whose typed accessors are aFunctions' where given (their get and set unused),
/// every other operation aInner's: a table's member whose getter and setter take a buffer,
/// given functions of its own kind beside them.
template <class T>
class TypedOverlay final : public TraMemberAccess {
public:
    TypedOverlay(TraMemberAccessPtr aInner, TypedFunctions<T> aFunctions) : m_inner(std::move(aInner)), m_f(aFunctions) {}
    bool Get(QObject* aObject, QVariant& aValue) const override { return m_inner->Get(aObject, aValue); }
    bool Set(QObject* aObject, QVariant& aValue) const override { return m_inner->Set(aObject, aValue); }
    bool GetInteger(QObject* aObject, qint32& aValue) const override {
        if (!m_f.integer) return m_inner->GetInteger(aObject, aValue);
        aValue = m_f.integer(served(aObject));
        return true;
    }
    bool SetInteger(QObject* aObject, qint32 aValue) const override {
        if (!m_f.setInteger) return m_inner->SetInteger(aObject, aValue);
        m_f.setInteger(served(aObject), aValue);
        return true;
    }
    bool GetBoolean(QObject* aObject, bool& aValue) const override {
        if (!m_f.boolean) return m_inner->GetBoolean(aObject, aValue);
        aValue = m_f.boolean(served(aObject));
        return true;
    }
    bool SetBoolean(QObject* aObject, bool aValue) const override {
        if (!m_f.setBoolean) return m_inner->SetBoolean(aObject, aValue);
        m_f.setBoolean(served(aObject), aValue);
        return true;
    }
    bool GetString(QObject* aObject, QString& aValue) const override {
        if (m_f.stringInto) {
            m_f.stringInto(served(aObject), aValue);
            return true;
        }
        if (!m_f.string) return m_inner->GetString(aObject, aValue);
        aValue = m_f.string(served(aObject));
        return true;
    }
    bool SetString(QObject* aObject, const QString& aValue) const override {
        if (!m_f.setString) return m_inner->SetString(aObject, aValue);
        m_f.setString(served(aObject), aValue);
        return true;
    }
    bool GetObjectValue(QObject* aObject, QObject*& aValue) const override {
        if (!m_f.object) return m_inner->GetObjectValue(aObject, aValue);
        aValue = m_f.object(served(aObject));
        return true;
    }
    bool GetNumber(QObject* aObject, double& aValue) const override { return m_inner->GetNumber(aObject, aValue); }
    bool SetNumber(QObject* aObject, double aValue, bool aSingle) const override {
        return m_inner->SetNumber(aObject, aValue, aSingle);
    }
    bool GetExtended(QObject* aObject, long double& aValue) const override { return m_inner->GetExtended(aObject, aValue); }
    bool SetExtended(QObject* aObject, long double aValue) const override { return m_inner->SetExtended(aObject, aValue); }
    bool GetChar(QObject* aObject, char32_t& aValue) const override { return m_inner->GetChar(aObject, aValue); }
    bool SetChar(QObject* aObject, QChar aValue) const override { return m_inner->SetChar(aObject, aValue); }
    bool GivesOwnPart() const override { return m_inner->GivesOwnPart(); }
    bool GivesWhileNamesHold() const override { return m_inner->GivesWhileNamesHold(); }

private:
    static T& served(QObject* aObject) {
        Q_ASSERT(qobject_cast<T*>(aObject));
        return *static_cast<T*>(aObject);
    }
    const TraMemberAccessPtr m_inner;
    const TypedFunctions<T> m_f;
};

/// The typed functions of the printable's own members of a script's width (its integers,
/// enumerations' ordinals, texts and Booleans) by name, beside the printable adapter's table: what the table's getter
/// and setter do for the name, without the buffer. False when the name has none.
bool PrintableTypedFunctions(const char* aName, TypedFunctions<TppPrintable>& aFunctions);

/// The typed access of aFunctions for objects of aClass when aClass is T or derives from it
/// (the objects the access will serve); else null (the caller asks by name).
template <class T>
TraMemberAccessPtr TypedAccessFor(const TraRTTI& aAdapter, TClass aClass, const QString& aName,
                                  const TypedFunctions<T>& aFunctions) {
    if (!aClass || !aClass->inherits(&T::staticMetaObject)) return nullptr;
    return std::make_shared<TypedMemberAccess<T>>(aAdapter, aName, aFunctions);
}

}  // namespace report

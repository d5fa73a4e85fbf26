#pragma once

// A guarded pointer to a partner that may be compared with an object in its destructor.
//
// QPointer<T> casts its QObject to T on every read, comparisons included; while the object
// is being destroyed (a partner tells the others of its going from its base destructor) it
// is no longer a T, and that cast is undefined. TppWeakPartner reads like a QPointer<T> and
// answers Is() from the QObject alone, without the cast.

#include <QObject>
#include <QPointer>

template <class T>
class TppWeakPartner {
public:
    TppWeakPartner() = default;
    TppWeakPartner(T* aObject) : m_object(aObject) {}  // NOLINT: converts as QPointer does
    TppWeakPartner& operator=(T* aObject) {
        m_object = aObject;
        return *this;
    }

    T* data() const { return static_cast<T*>(m_object.data()); }
    operator T*() const { return data(); }  // NOLINT: reads as QPointer does
    T* operator->() const { return data(); }
    bool isNull() const { return m_object.isNull(); }
    /// The object as a QObject, without the cast to T (which it may no longer be).
    QObject* object() const { return m_object.data(); }

    /// True when this holds that object; safe while either is being destroyed.
    bool Is(const QObject* aObject) const { return aObject && m_object.data() == aObject; }

private:
    QPointer<QObject> m_object;
};

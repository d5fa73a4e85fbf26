#include "report/model/typed_member_access.h"

#include "report/model/printable_adapters.h"
#include "report/model/relative_adapters.h"

#include <typeinfo>

// The members the communicator, relative and cacheable adapters read in their own
// GetPropValue and SetPropValue (relative_adapters.cpp, printable_adapters.cpp), bound: the
// same functions of the object, reached without comparing the name with each of theirs.

namespace {

using report::TypedFunctions;

bool isName(const QString& a, const char* b) { return raNameIs(a, b); }

QVariant objectVariant(QObject* aObject) { return QVariant::fromValue(aObject); }

/// The relative tree's member of a name, or none.
bool relativeFunctions(const QString& aName, TypedFunctions<TppRelative>& f) {
    using R = TppRelative;
    if (isName(aName, "AllChildCount")) {
        f.get = [](R& r) { return QVariant(r.GetAllChildCount()); };
        f.integer = [](R& r) -> qint32 { return r.GetAllChildCount(); };
    } else if (isName(aName, "ChildCount")) {
        f.get = [](R& r) { return QVariant(r.ChildCount()); };
        f.integer = [](R& r) -> qint32 { return r.ChildCount(); };
    } else if (isName(aName, "ChildType")) {
        f.get = [](R& r) { return QVariant(r.ChildType()); };
        f.set = [](R& r, const QVariant& v) { r.SetChildType(v.toInt()); };
        f.integer = [](R& r) -> qint32 { return r.ChildType(); };
        f.setInteger = [](R& r, qint32 v) { r.SetChildType(v); };
    } else if (isName(aName, "FreeingChildren")) {
        f.get = [](R& r) { return QVariant(r.FreeingChildren()); };
        f.boolean = [](R& r) { return r.FreeingChildren(); };
    } else if (isName(aName, "Index")) {
        f.get = [](R& r) { return QVariant(r.Index()); };
        f.integer = [](R& r) -> qint32 { return r.Index(); };
    } else if (isName(aName, "OrderedChildren")) {
        f.get = [](R& r) { return QVariant(r.OrderedChildren()); };
        f.boolean = [](R& r) { return r.OrderedChildren(); };
    } else if (isName(aName, "Parent")) {
        f.get = [](R& r) { return objectVariant(static_cast<QObject*>(r.Parent())); };
        f.set = [](R& r, const QVariant& v) { r.SetParent(qobject_cast<TppRelative*>(v.value<QObject*>())); };
        f.object = [](R& r) { return static_cast<QObject*>(r.Parent()); };
    } else if (isName(aName, "Position")) {
        f.get = [](R& r) { return QVariant(r.Position()); };
        f.set = [](R& r, const QVariant& v) { r.SetPosition(v.toInt()); };
        f.integer = [](R& r) -> qint32 { return r.Position(); };
        f.setInteger = [](R& r, qint32 v) { r.SetPosition(v); };
    } else {
        return false;
    }
    return true;
}

/// The cacheable's page-cache state of a name, or none (written by no adapter of its own:
/// Set asks by name).
bool cacheableFunctions(const QString& aName, TypedFunctions<TppCacheable>& f) {
    using C = TppCacheable;
    if (isName(aName, "CacheRecordSize")) {
        f.get = [](C& c) { return QVariant(c.CacheRecordSize()); };
        f.integer = [](C& c) -> qint32 { return c.CacheRecordSize(); };
    } else if (isName(aName, "CacheCount")) {
        f.get = [](C& c) { return QVariant(c.CacheCount()); };
        f.integer = [](C& c) -> qint32 { return c.CacheCount(); };
    } else if (isName(aName, "CachePageCount")) {
        f.get = [](C& c) { return QVariant(c.CachePageCount()); };
        f.integer = [](C& c) -> qint32 { return c.CachePageCount(); };
    } else if (isName(aName, "CachePosition")) {
        f.get = [](C& c) { return QVariant(c.CachePosition()); };
        f.integer = [](C& c) -> qint32 { return c.CachePosition(); };
    } else if (isName(aName, "CacheStream")) {
        f.get = [](C&) { return objectVariant(nullptr); };
        f.object = [](C&) -> QObject* { return nullptr; };
    } else {
        return false;
    }
    return true;
}

}  // namespace

TraMemberAccessPtr TraTppCommunicatorRTTI::MemberAccess(TClass aClass, const QString& aName) const {
    if (typeid(*this) != typeid(TraTppCommunicatorRTTI)) return TraRTTI::MemberAccess(aClass, aName);
    if (isName(aName, "UserName")) {
        using C = TppCommunicator;
        TypedFunctions<C> f;
        f.get = [](C& c) {
            QString name;
            c.GetUserName(name);
            return QVariant(name);
        };
        f.set = [](C& c, const QVariant& v) { c.SetUserName(v.toString()); };
        f.string = [](C& c) {
            QString name;
            c.GetUserName(name);
            return name;
        };
        f.setString = [](C& c, const QString& v) { c.SetUserName(v); };
        if (auto access = report::TypedAccessFor(*this, aClass, aName, f)) return access;
        return TraRTTI::MemberAccess(aClass, aName);
    }
    return RTTIInstance<TraTComponentRTTI>().MemberAccess(aClass, aName);
}

TraMemberAccessPtr TraTppRelativeRTTI::MemberAccess(TClass aClass, const QString& aName) const {
    if (typeid(*this) != typeid(TraTppRelativeRTTI)) return TraRTTI::MemberAccess(aClass, aName);
    TypedFunctions<TppRelative> f;
    if (relativeFunctions(aName, f)) {
        if (auto access = report::TypedAccessFor(*this, aClass, aName, f)) return access;
        return TraRTTI::MemberAccess(aClass, aName);
    }
    return RTTIInstance<TraTppCommunicatorRTTI>().MemberAccess(aClass, aName);
}

TraMemberAccessPtr TraTppCacheableRTTI::MemberAccess(TClass aClass, const QString& aName) const {
    if (typeid(*this) != typeid(TraTppCacheableRTTI)) return TraRTTI::MemberAccess(aClass, aName);
    TypedFunctions<TppCacheable> f;
    if (cacheableFunctions(aName, f)) {
        if (auto access = report::TypedAccessFor(*this, aClass, aName, f)) return access;
        return TraRTTI::MemberAccess(aClass, aName);
    }
    return RTTIInstance<TraTppRelativeRTTI>().MemberAccess(aClass, aName);
}

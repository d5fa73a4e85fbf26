/*
 * Binds a member name of a communicator, relative or cacheable object to functions that call the
 * object directly. Each MemberAccess fills a TypedFunctions with lambdas and lets TypedAccessFor
 * wrap it for the requested class. A name the adapter does not know goes on to the adapter of the
 * next base: cacheable, relative, communicator, then component. A name it knows stops there, and
 * falls back to TraRTTI's general access when the class does not fit. PrintableTypedFunctions
 * serves printable objects differently: it fills the typed slots alone, to lie over an access that
 * already exists.
 */
#include "report/model/typed_member_access.h"

#include "report/model/object_moves.h"
#include "report/model/printable_adapters.h"
#include "report/model/relative_adapters.h"

#include <typeinfo>

// The members the communicator, relative and cacheable adapters read in their own
// GetPropValue and SetPropValue (relative_adapters.cpp, printable_adapters.cpp), bound: the
// same functions of the object, reached without comparing the name with each of theirs.

namespace {

using report::TypedFunctions;

bool isName(const QString& a, const char* b) { return raNameIs(a, b); }

// Stores the pointer as QObject* whatever its real class, the type the Parent setter asks for with
// value<QObject*>(). A null pointer gives a valid QVariant that holds null, not an empty QVariant.
QVariant objectVariant(QObject* aObject) { return QVariant::fromValue(aObject); }

/// The relative tree's member of a name, or none.
bool relativeFunctions(const QString& aName, TypedFunctions<TppRelative>& f) {
    using R = TppRelative;
    // A branch must set get, because TypedMemberAccess::Get calls it without testing for null; the
    // other slots may stay empty. Without set, a write goes to the adapter's SetPropValue by name,
    // and without a typed slot the value travels through the QVariant.
    if (isName(aName, "AllChildCount")) {
        f.get = [](R& r) { return QVariant(r.GetAllChildCount()); };
        f.integer = [](R& r) -> qint32 { return r.GetAllChildCount(); };
    } else if (isName(aName, "ChildCount")) {
        f.get = [](R& r) { return QVariant(r.ChildCount()); };
        f.integer = [](R& r) -> qint32 { return r.ChildCount(); };
    } else if (isName(aName, "ChildType")) {
        f.get = [](R& r) { return QVariant(r.ChildType()); };
        // toInt gives 0 for a value it cannot convert, so a text such as "abc" sets child type 0.
        // The setInteger form below takes the number as it is.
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
        f.set = [](R& r, const QVariant& v) {
            // The cast gives null both for a null value and for an object that is not a
            // TppRelative, so writing either one clears the parent. CheckParentWrite has to come
            // before SetParent, while the object still has its old parent. TypedFunctions has no
            // slot for writing an object, so this is the bound way to write a parent.
            auto* parent = qobject_cast<TppRelative*>(v.value<QObject*>());
            report::CheckParentWrite(&r, parent);
            r.SetParent(parent);
        };
        f.object = [](R& r) { return static_cast<QObject*>(r.Parent()); };
    } else if (isName(aName, "Position")) {
        f.get = [](R& r) { return QVariant(r.Position()); };
        f.set = [](R& r, const QVariant& v) { r.SetPosition(v.toInt()); };
        f.integer = [](R& r) -> qint32 { return r.Position(); };
        f.setInteger = [](R& r, qint32 v) { r.SetPosition(v); };
    } else {
        // No branch has touched f at this point, so the caller can drop it and hand the name to
        // the base adapter.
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
        // Reads as a null object for whatever object is asked. The variant still has the type
        // QObject*, so a reader sees an object member without a value and not an unset one.
        f.get = [](C&) { return objectVariant(nullptr); };
        f.object = [](C&) -> QObject* { return nullptr; };
    } else {
        return false;
    }
    return true;
}

}  // namespace

TraMemberAccessPtr TraTppCommunicatorRTTI::MemberAccess(TClass aClass, const QString& aName) const {
    // Requires exactly this adapter class. A derived adapter may answer names in its own
    // GetPropValue and SetPropValue, and binding the functions below would bypass those overrides,
    // so it gets the general access instead.
    if (typeid(*this) != typeid(TraTppCommunicatorRTTI)) return TraRTTI::MemberAccess(aClass, aName);
    if (isName(aName, "UserName")) {
        using C = TppCommunicator;
        TypedFunctions<C> f;
        // GetUserName fills a string it is given and returns no text, so both readers need a local
        // to hand out.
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
        // The result is null when aClass is null or does not derive from TppCommunicator. The
        // access made here keeps a reference to this adapter and not a copy, so the adapter must
        // outlive it.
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
    // Asks the base adapter's own instance and does not make a qualified call on this object. The
    // typeid test there would otherwise see the relative adapter and refuse to bind, and the
    // access would send its writes by name to the wrong adapter.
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

namespace report {

// Leaves get and set null, so the result suits TypedOverlay, which takes both from its inner
// access, and not TypedMemberAccess, which would call the null get. A name that has a reader but
// no setter here, such as mmLeft, still sends its writes to the inner access.
bool PrintableTypedFunctions(const char* aName, TypedFunctions<TppPrintable>& f) {
    using P = TppPrintable;
    const QString name = QString::fromLatin1(aName);
    // Integers (spLeft ... spWidth written as the table writes them: toInt of the buffer).
    if (isName(name, "mmLeft")) f.integer = [](P& p) -> qint32 { return p.mmLeft(); };
    else if (isName(name, "mmHeight")) f.integer = [](P& p) -> qint32 { return p.mmHeight(); };
    else if (isName(name, "mmTop")) f.integer = [](P& p) -> qint32 { return p.mmTop(); };
    else if (isName(name, "mmWidth")) f.integer = [](P& p) -> qint32 { return p.mmWidth(); };
    else if (isName(name, "SpaceUsed")) f.integer = [](P& p) -> qint32 { return p.SpaceUsed(); };
    else if (isName(name, "ZOrder")) f.integer = [](P& p) -> qint32 { return p.ZOrder(); };
    else if (isName(name, "spLeft")) {
        f.integer = [](P& p) -> qint32 { return p.spLeft(); };
        f.setInteger = [](P& p, qint32 v) { p.SetspLeft(v); };
    } else if (isName(name, "spHeight")) {
        f.integer = [](P& p) -> qint32 { return p.spHeight(); };
        f.setInteger = [](P& p, qint32 v) { p.SetspHeight(v); };
    } else if (isName(name, "spTop")) {
        f.integer = [](P& p) -> qint32 { return p.spTop(); };
        f.setInteger = [](P& p, qint32 v) { p.SetspTop(v); };
    } else if (isName(name, "spWidth")) {
        f.integer = [](P& p) -> qint32 { return p.spWidth(); };
        f.setInteger = [](P& p, qint32 v) { p.SetspWidth(v); };
    }
    // Enumerations: the ordinal, as the table's getter gives it and its setter takes it (toInt
    // of the buffer).
    else if (isName(name, "Alignment")) {
        // The number is the enumeration's ordinal in both directions: 1 is cast to the value with
        // ordinal 1. No range is tested before SetAlignment gets it.
        f.integer = [](P& p) -> qint32 { return qint32(p.Alignment()); };
        f.setInteger = [](P& p, qint32 v) { p.SetAlignment(TAlignment(v)); };
    } else if (isName(name, "Units")) {
        f.integer = [](P& p) -> qint32 { return qint32(p.Units()); };
        f.setInteger = [](P& p, qint32 v) { p.SetUnits(TppUnitType(v)); };
    }
    // Texts.
    else if (isName(name, "Caption")) {
        f.string = [](P& p) { return p.GetCaption(); };
        f.setString = [](P& p, const QString& v) { p.SetCaption(v); };
    } else if (isName(name, "DataField")) {
        f.string = [](P& p) { return p.DataField(); };
        // GetString takes stringInto before string, so where both are given they must yield the
        // same text. Caption and DefaultPropName have string alone and are assigned from the
        // returned text.
        f.stringInto = [](P& p, QString& into) { report::GiveText(into, p.DataField()); };
        f.setString = [](P& p, const QString& v) { p.SetDataField(v); };
    } else if (isName(name, "DefaultPropHint")) {
        f.string = [](P& p) { return p.GetDefaultPropHint(); };
        f.stringInto = [](P& p, QString& into) { p.DefaultPropHintInto(into); };
    } else if (isName(name, "DefaultPropName")) f.string = [](P& p) { return p.DefaultPropName(); };
    else if (isName(name, "Description")) {
        f.string = [](P& p) { return p.GetDescription(); };
        f.stringInto = [](P& p, QString& into) { p.DescriptionInto(into); };
    } else if (isName(name, "Text")) {
        f.string = [](P& p) { return p.GetText(); };
        f.stringInto = [](P& p, QString& into) { p.ReadTextInto(into); };
        f.setString = [](P& p, const QString& v) { p.SetText(v); };
    }
    // Booleans.
    else if (isName(name, "AutoSize")) {
        f.boolean = [](P& p) { return p.AutoSize(); };
        f.setBoolean = [](P& p, bool v) { p.SetAutoSize(v); };
    } else if (isName(name, "DrawComponent")) f.boolean = [](P& p) { return p.DrawComponent(); };
    else if (isName(name, "GenerationComplete")) f.boolean = [](P& p) { return p.GenerationComplete(); };
    else if (isName(name, "LookupPipeline")) f.boolean = [](P&) { return false; };
    else if (isName(name, "OutOfSpace")) f.boolean = [](P& p) { return p.OutOfSpace(); };
    else if (isName(name, "OverFlow")) f.boolean = [](P& p) { return p.OverFlow(); };
    else if (isName(name, "ResetOnCompute")) f.boolean = [](P& p) { return p.ResetOnCompute(); };
    else if (isName(name, "ParentHeight")) {
        f.boolean = [](P& p) { return p.ParentHeight(); };
        f.setBoolean = [](P& p, bool v) { p.SetParentHeight(v); };
    } else if (isName(name, "ParentWidth")) {
        f.boolean = [](P& p) { return p.ParentWidth(); };
        f.setBoolean = [](P& p, bool v) { p.SetParentWidth(v); };
    } else if (isName(name, "ReprintOnOverFlow")) {
        f.boolean = [](P& p) { return p.ReprintOnOverFlow(); };
        f.setBoolean = [](P& p, bool v) { p.SetReprintOnOverFlow(v); };
    } else if (isName(name, "ShiftWithParent")) {
        f.boolean = [](P& p) { return p.ShiftWithParent(); };
        f.setBoolean = [](P& p, bool v) { p.SetShiftWithParent(v); };
    } else if (isName(name, "StretchWithParent")) {
        f.boolean = [](P& p) { return p.StretchWithParent(); };
        f.setBoolean = [](P& p, bool v) { p.SetStretchWithParent(v); };
    } else if (isName(name, "WordWrap")) {
        f.boolean = [](P& p) { return p.WordWrap(); };
        f.setBoolean = [](P& p, bool v) { p.SetWordWrap(v); };
    } else {
        // Each branch above fills at least one slot, so false also tells the caller that f is as
        // it was passed in.
        return false;
    }
    return true;
}

}  // namespace report

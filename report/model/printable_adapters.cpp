/*
 * Lets scripts list, describe, read and write the properties of a printable by name. One table
 * holds a row for each name with its type, getter and optional setter, and the printable adapter
 * looks a name up there before passing it on to the cacheable adapter, which in turn passes it on
 * to the relative one. Reads and writes by name search the table at each call, while MemberAccess
 * searches once and hands back an access object bound to the row. These objects point into the
 * table, so it must stay unchanged once built. Registration goes from the base adapter to the
 * derived one, and removal runs backwards.
 */
#include "report/model/printable_adapters.h"

#include "report/model/typed_member_access.h"

#include <functional>
#include <typeinfo>

namespace {

// The one name comparison of these adapters, so a script's spelling is matched by the same rule
// whether it asks for a record, a value or a bound access.
bool is(const QString& a, const char* b) { return raNameIs(a, b); }

using Getter = std::function<QVariant(TppPrintable&)>;
using Setter = std::function<void(TppPrintable&, const QVariant&)>;

// One row of the table. The rows fill it by position, so a field inserted in the middle shifts the
// values of the longer rows; the fields after set have defaults, which lets a plain row stop at
// its setter.
struct Name {
    const char* name;
    // Decides the kind of record GetPropRec makes: daClass and daEnum also use typeName, the other
    // types need only the type itself.
    TraDataType type;
    const char* typeName;  ///< enumerated type, or the class of a daClass name
    // Must be given in each row: the readers call it without a test, and calling an empty
    // std::function throws.
    Getter get;
    Setter set;  ///< empty: read-only
    /// get's object without a buffer (a script reaches the members of a label's font through it).
    std::function<QObject*(TppPrintable&)> object = {};
    /// object gives a part the printable owns for its whole life (its font: assigning a font
    /// copies into it).
    bool ownPart = false;
    /// A Single's value and its write without a buffer (a script's Left := Left + 1).
    /// (Plain functions: the access's typed read calls them with no second std::function between.)
    float (*number)(TppPrintable&) = nullptr;
    // Null unless the row gives one; the bound access then falls back to the general way of
    // TraMemberAccess. Being a plain pointer, it takes only lambdas that capture nothing.
    void (*setNumber)(TppPrintable&, float) = nullptr;
    /// A Boolean's value and its write without a buffer (a handler's Visible := ...).
    bool (*boolean)(TppPrintable&) = nullptr;
    // Filled together with boolean, in the Visible row only. The other Boolean rows leave both
    // null and are written through set or a typed function.
    void (*setBoolean)(TppPrintable&, bool) = nullptr;
    /// Left, Top, Width or Height: the bound access reads and writes it in place (number and
    /// setNumber give the same; the table's entries keep them for every other way).
    enum class Bound : quint8 { None, Left, Top, Width, Height } bound = Bound::None;
};

// Wraps the pointer as exactly QObject*, the type the setters ask back with value<QObject*>(). A
// null pointer gives a variant holding a null object, not an invalid variant.
QVariant obj(QObject* o) { return QVariant::fromValue(o); }

// Built at the first call, so it doesn't depend on the order in which static objects of different
// files are initialised. It is const and never grows, which keeps the pointers from find and the
// references in the access objects valid.
const std::vector<Name>& names() {
    using T = TppPrintable;
    // In the Height row the braces after the setter read: no object function, ownPart false,
    // number, setNumber, no Boolean pair, Bound::Height. Left and its like give Units, the mm
    // names give the stored thousandths: with Units at utMillimeters, a stored 25400 reads as 25.4
    // from Left and as 25400 from mmLeft. A DataPipeline written with nil or an object of another
    // class becomes null through qobject_cast and so unlinks the pipeline.
    static const std::vector<Name> list = {
        {"Alignment", TraDataType::daEnum, "TAlignment", [](T& p) { return QVariant(int(p.Alignment())); },
         [](T& p, const QVariant& v) { p.SetAlignment(TAlignment(v.toInt())); }},
        {"AutoSize", TraDataType::daBoolean, "", [](T& p) { return QVariant(p.AutoSize()); },
         [](T& p, const QVariant& v) { p.SetAutoSize(v.toBool()); }},
        {"Caption", TraDataType::daString, "", [](T& p) { return QVariant(p.GetCaption()); },
         [](T& p, const QVariant& v) { p.SetCaption(v.toString()); }},
        {"DataField", TraDataType::daString, "", [](T& p) { return QVariant(p.DataField()); },
         [](T& p, const QVariant& v) { p.SetDataField(v.toString()); }},
        {"DataPipeline", TraDataType::daClass, "TppDataPipeline", [](T& p) { return obj(p.DataPipeline()); },
         [](T& p, const QVariant& v) { p.SetDataPipeline(qobject_cast<TppDataPipeline*>(v.value<QObject*>())); }},
        {"DefaultPropHint", TraDataType::daString, "", [](T& p) { return QVariant(p.GetDefaultPropHint()); }, {}},
        {"DefaultPropName", TraDataType::daString, "", [](T& p) { return QVariant(p.DefaultPropName()); }, {}},
        {"DefaultPropEditType", TraDataType::daEnum, "TppPropEditType", [](T& p) { return QVariant(p.DefaultPropEditType()); }, {}},
        {"Description", TraDataType::daString, "", [](T& p) { return QVariant(p.GetDescription()); }, {}},
        {"DesignControl", TraDataType::daClass, "TObject", [](T& p) { return obj(p.DesignControl()); },
         [](T&, const QVariant&) {}},
        {"DrawComponent", TraDataType::daBoolean, "", [](T& p) { return QVariant(p.DrawComponent()); }, {}},
        {"Font", TraDataType::daClass, "TppFont", [](T& p) { return obj(p.Font()); },
         [](T& p, const QVariant& v) { p.SetFont(qobject_cast<TppFont*>(v.value<QObject*>())); },
         [](T& p) -> QObject* { return p.Font(); }, true},
        {"GenerationComplete", TraDataType::daBoolean, "", [](T& p) { return QVariant(p.GenerationComplete()); }, {}},
        {"Height", TraDataType::daSingle, "", [](T& p) { return QVariant(p.Height()); },
         [](T& p, const QVariant& v) { p.SetHeight(v.toFloat()); }, {}, false, [](T& p) { return p.Height(); },
         [](T& p, float v) { p.SetHeight(v); }, {}, {}, Name::Bound::Height},
        {"Left", TraDataType::daSingle, "", [](T& p) { return QVariant(p.Left()); },
         [](T& p, const QVariant& v) { p.SetLeft(v.toFloat()); }, {}, false, [](T& p) { return p.Left(); },
         [](T& p, float v) { p.SetLeft(v); }, {}, {}, Name::Bound::Left},
        {"Top", TraDataType::daSingle, "", [](T& p) { return QVariant(p.Top()); },
         [](T& p, const QVariant& v) { p.SetTop(v.toFloat()); }, {}, false, [](T& p) { return p.Top(); },
         [](T& p, float v) { p.SetTop(v); }, {}, {}, Name::Bound::Top},
        {"Width", TraDataType::daSingle, "", [](T& p) { return QVariant(p.Width()); },
         [](T& p, const QVariant& v) { p.SetWidth(v.toFloat()); }, {}, false, [](T& p) { return p.Width(); },
         [](T& p, float v) { p.SetWidth(v); }, {}, {}, Name::Bound::Width},
        {"LookupPipeline", TraDataType::daBoolean, "", [](T&) { return QVariant(false); }, {}},
        {"mmLeft", TraDataType::daInteger, "", [](T& p) { return QVariant(p.mmLeft()); }, {}},
        {"mmHeight", TraDataType::daInteger, "", [](T& p) { return QVariant(p.mmHeight()); }, {}},
        {"mmTop", TraDataType::daInteger, "", [](T& p) { return QVariant(p.mmTop()); }, {}},
        {"mmWidth", TraDataType::daInteger, "", [](T& p) { return QVariant(p.mmWidth()); }, {}},
        {"OutOfSpace", TraDataType::daBoolean, "", [](T& p) { return QVariant(p.OutOfSpace()); }, {}},
        {"OverFlow", TraDataType::daBoolean, "", [](T& p) { return QVariant(p.OverFlow()); }, {}},
        {"ParentHeight", TraDataType::daBoolean, "", [](T& p) { return QVariant(p.ParentHeight()); },
         [](T& p, const QVariant& v) { p.SetParentHeight(v.toBool()); }},
        {"ParentWidth", TraDataType::daBoolean, "", [](T& p) { return QVariant(p.ParentWidth()); },
         [](T& p, const QVariant& v) { p.SetParentWidth(v.toBool()); }},
        {"ReprintOnOverFlow", TraDataType::daBoolean, "", [](T& p) { return QVariant(p.ReprintOnOverFlow()); },
         [](T& p, const QVariant& v) { p.SetReprintOnOverFlow(v.toBool()); }},
        {"ResetOnCompute", TraDataType::daBoolean, "", [](T& p) { return QVariant(p.ResetOnCompute()); }, {}},
        {"SelectionObject", TraDataType::daClass, "TComponent", [](T&) { return obj(nullptr); }, {}},
        {"ShiftWithParent", TraDataType::daBoolean, "", [](T& p) { return QVariant(p.ShiftWithParent()); },
         [](T& p, const QVariant& v) { p.SetShiftWithParent(v.toBool()); }},
        {"SpaceUsed", TraDataType::daInteger, "", [](T& p) { return QVariant(p.SpaceUsed()); }, {}},
        {"spLeft", TraDataType::daInteger, "", [](T& p) { return QVariant(p.spLeft()); },
         [](T& p, const QVariant& v) { p.SetspLeft(v.toInt()); }},
        {"spHeight", TraDataType::daInteger, "", [](T& p) { return QVariant(p.spHeight()); },
         [](T& p, const QVariant& v) { p.SetspHeight(v.toInt()); }},
        {"spTop", TraDataType::daInteger, "", [](T& p) { return QVariant(p.spTop()); },
         [](T& p, const QVariant& v) { p.SetspTop(v.toInt()); }},
        {"spWidth", TraDataType::daInteger, "", [](T& p) { return QVariant(p.spWidth()); },
         [](T& p, const QVariant& v) { p.SetspWidth(v.toInt()); }},
        {"StretchWithParent", TraDataType::daBoolean, "", [](T& p) { return QVariant(p.StretchWithParent()); },
         [](T& p, const QVariant& v) { p.SetStretchWithParent(v.toBool()); }},
        {"Text", TraDataType::daString, "", [](T& p) { return QVariant(p.GetText()); },
         [](T& p, const QVariant& v) { p.SetText(v.toString()); }},
        {"Units", TraDataType::daEnum, "TppUnitType", [](T& p) { return QVariant(int(p.Units())); },
         [](T& p, const QVariant& v) { p.SetUnits(TppUnitType(v.toInt())); }},
        {"Visible", TraDataType::daBoolean, "", [](T& p) { return QVariant(p.Visible()); },
         [](T& p, const QVariant& v) { p.SetVisible(v.toBool()); }, {}, false, {}, {},
         [](T& p) { return p.Visible(); }, [](T& p, bool v) { p.SetVisible(v); }},
        {"WordWrap", TraDataType::daBoolean, "", [](T& p) { return QVariant(p.WordWrap()); },
         [](T& p, const QVariant& v) { p.SetWordWrap(v.toBool()); }},
        {"ZOrder", TraDataType::daInteger, "", [](T& p) { return QVariant(p.ZOrder()); }, {}},
    };
    return list;
}

// A walk through the rows in table order, where the first match wins, so a second row of the same
// name would never be reached.
const Name* find(const QString& aName) {
    for (const Name& n : names())
        if (is(aName, n.name)) return &n;
    // Null is no error: the callers take it as the sign to ask the cacheable adapter.
    return nullptr;
}

// Turns the typeName of a daClass row into the meta object its record needs. A row naming a new
// class needs a line here too, or its record describes a plain QObject.
TClass classNamed(const char* name) {
    if (is(name, "TppDataPipeline")) return &TppDataPipeline::staticMetaObject;
    if (is(name, "TppFont")) return &TppFont::staticMetaObject;
    if (is(name, "TComponent")) return &TComponent::staticMetaObject;
    // Also the intended answer for "TObject", the type name of the DesignControl row.
    return &QObject::staticMetaObject;
}

}  // namespace

// The inherited names come first. Of the cache names only CacheRecordSize is listed; the others
// can still be read by a script that knows them.
void TraTppCacheableRTTI::GetPropList(TClass aClass, TraPropList& aPropList) const {
    TraTppRelativeRTTI::GetPropList(aClass, aPropList);
    aPropList.AddProp(QStringLiteral("CacheRecordSize"));
}

namespace {
/// The page-cache state a script may read (not listed): the record's address parts. The
/// cache stream is no script object here and reads nil.
const char* const kCacheIntegers[] = {"CacheRecordSize", "CacheCount", "CachePageCount", "CachePosition"};
}  // namespace

bool TraTppCacheableRTTI::GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const {
    for (const char* name : kCacheIntegers)
        if (is(aName, name)) {
            // The name comes from the array, not from aName, so the record carries the array's
            // spelling whatever the script wrote. The true marks it read-only.
            PropToRec(QString::fromLatin1(name), TraDataType::daInteger, true, aPropRec);
            return true;
        }
    // Described as an object of class QObject, although its value is nil on every read.
    if (is(aName, "CacheStream")) {
        ClassPropToRec(QStringLiteral("CacheStream"), &QObject::staticMetaObject, true, aPropRec);
        return true;
    }
    return TraTppRelativeRTTI::GetPropRec(aClass, aName, aPropRec);
}

// The names repeat those of GetPropRec: one added to kCacheIntegers needs a branch here as well,
// or its record is found while its value is asked of the relative adapter.
bool TraTppCacheableRTTI::GetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    if (auto* c = qobject_cast<TppCacheable*>(aObject)) {
        if (is(aName, "CacheRecordSize")) aValue = c->CacheRecordSize();
        else if (is(aName, "CacheCount")) aValue = c->CacheCount();
        else if (is(aName, "CachePageCount")) aValue = c->CachePageCount();
        else if (is(aName, "CachePosition")) aValue = c->CachePosition();
        else if (is(aName, "CacheStream")) aValue = QVariant::fromValue<QObject*>(nullptr);
        else return TraTppRelativeRTTI::GetPropValue(aObject, aName, aValue);
        // Reached only when one of the names matched, since the last else has already returned the
        // base's answer.
        return true;
    }
    return TraTppRelativeRTTI::GetPropValue(aObject, aName, aValue);
}

void TraTppPrintableRTTI::GetPropList(TClass aClass, TraPropList& aPropList) const {
    TraTppCacheableRTTI::GetPropList(aClass, aPropList);
    // Adds the whole table, read-only rows included, in table order. OnPrint has no row, as it
    // belongs to the event list.
    for (const Name& n : names()) aPropList.AddProp(QString::fromLatin1(n.name));
}

void TraTppPrintableRTTI::GetEventList(TClass aClass, TraPropList& aPropList) const {
    TraTppCacheableRTTI::GetEventList(aClass, aPropList);
    aPropList.AddProp(QStringLiteral("OnPrint"));
}

bool TraTppPrintableRTTI::GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const {
    // Tested before the table because it is an event: its record is made from the id
    // ciPrintableOnPrint rather than from a type and a getter.
    if (is(aName, "OnPrint")) {
        EventToRec(QStringLiteral("OnPrint"), report::ciPrintableOnPrint, true, aPropRec);
        return true;
    }
    if (const Name* n = find(aName)) {
        const QString name = QString::fromLatin1(n->name);
        // The setter alone decides: mmLeft has none and is described as read-only, Left has one
        // and is writable.
        const bool readOnly = !n->set;
        // Font gets a class record with TppFont's meta object, Alignment an enumeration record
        // named TAlignment, and Left a plain record of type daSingle.
        if (n->type == TraDataType::daClass) ClassPropToRec(name, classNamed(n->typeName), readOnly, aPropRec);
        else if (n->type == TraDataType::daEnum) EnumPropToRec(name, QString::fromLatin1(n->typeName), readOnly, aPropRec);
        else PropToRec(name, n->type, readOnly, aPropRec);
        return true;
    }
    return TraTppCacheableRTTI::GetPropRec(aClass, aName, aPropRec);
}

bool TraTppPrintableRTTI::GetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    auto* p = qobject_cast<TppPrintable*>(aObject);
    // The table is searched only for a printable. For null or another class p is null, no getter
    // runs, and the base decides.
    if (const Name* n = p ? find(aName) : nullptr) {
        aValue = n->get(*p);
        return true;
    }
    return TraTppCacheableRTTI::GetPropValue(aObject, aName, aValue);
}

bool TraTppPrintableRTTI::SetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    auto* p = qobject_cast<TppPrintable*>(aObject);
    if (const Name* n = p ? find(aName) : nullptr) {
        // A known but read-only name ends here with false; the base is not asked, so a name of the
        // table can't be taken up further down.
        if (!n->set) return false;
        // The setter converts the variant itself, and QVariant gives 0 for text that is no number:
        // writing "abc" to Left sets 0. The true that follows tells that the setter ran, not that
        // the value changed.
        n->set(*p, aValue);
        return true;
    }
    return TraTppCacheableRTTI::SetPropValue(aObject, aName, aValue);
}

namespace {

/// A member of the printables' table, bound: Get and Set through its getter and setter, and a
/// Single's, a Boolean's or an object's value through its plain function without a buffer
/// (the same values as the buffer's read and write: a Single's float, which a double holds
/// exactly, written back as the float the buffer's toFloat gives). The access serves objects
/// of a class this adapter describes: printables.
class PrintableAccess : public TraMemberAccess {
public:
    // Keeps a reference, so binding copies none of the row's functions. aName must therefore be a
    // table row, never a temporary.
    explicit PrintableAccess(const Name& aName) : m_name(aName) {}
    bool Get(QObject* aObject, QVariant& aValue) const override {
        aValue = m_name.get(printable(aObject));
        return true;
    }
    bool Set(QObject* aObject, QVariant& aValue) const override {
        if (!m_name.set) return false;
        m_name.set(printable(aObject), aValue);
        return true;
    }
    // Only rows with a plain number function are answered here. Widening loses nothing, though a
    // float's own rounding shows: 0.1 stored as a float reads as about 0.1000000015.
    bool GetNumber(QObject* aObject, double& aValue) const override {
        if (!m_name.number) return TraMemberAccess::GetNumber(aObject, aValue);
        aValue = double(m_name.number(printable(aObject)));
        return true;
    }
    // aSingle matters only to the fallback, because the value is narrowed to float here in either
    // case. For Left := Left + 1 at 1.25, GetNumber gives 1.25 and 2.25 comes back to be written.
    bool SetNumber(QObject* aObject, double aValue, bool aSingle) const override {
        if (!m_name.set || !m_name.setNumber) return TraMemberAccess::SetNumber(aObject, aValue, aSingle);
        m_name.setNumber(printable(aObject), float(aValue));
        return true;
    }
    bool GetBoolean(QObject* aObject, bool& aValue) const override {
        if (!m_name.boolean) return TraMemberAccess::GetBoolean(aObject, aValue);
        aValue = m_name.boolean(printable(aObject));
        return true;
    }
    bool SetBoolean(QObject* aObject, bool aValue) const override {
        if (!m_name.set || !m_name.setBoolean) return TraMemberAccess::SetBoolean(aObject, aValue);
        m_name.setBoolean(printable(aObject), aValue);
        return true;
    }
    // Font is the only row with an object function; DataPipeline and the other class rows take the
    // fallback.
    bool GetObjectValue(QObject* aObject, QObject*& aValue) const override {
        if (!m_name.object) return TraMemberAccess::GetObjectValue(aObject, aValue);
        aValue = m_name.object(printable(aObject));
        return true;
    }
    // True for Font alone. The caller may count on the same font object for as long as the
    // printable lives, since assigning a font copies into it and does not replace it.
    bool GivesOwnPart() const override { return m_name.object && m_name.ownPart; }

private:
protected:
    // No check is made, to keep each bound read and write cheap: aObject must be a non-null
    // printable, and any other object is undefined behaviour. Protected, because
    // PrintableBoundAccess uses it too.
    static TppPrintable& printable(QObject* aObject) { return *static_cast<TppPrintable*>(aObject); }

private:
    const Name& m_name;  ///< (an entry of the table, which lives as long as the program)
};

/// Left, Top, Width or Height bound: a number read and written without the table's function,
/// the printable's inline accessor reached at once (the same float either way; a write the
/// float that SetNumber's buffer-less way gives).
template <Name::Bound B>
class PrintableBoundAccess final : public PrintableAccess {
public:
    using PrintableAccess::PrintableAccess;
    bool GetNumber(QObject* aObject, double& aValue) const override {
        const TppPrintable& p = printable(aObject);
        // B is fixed at compile time, so just one of these calls remains in each class. The last
        // else stands for Height, which means the template must not be made with Bound::None.
        if constexpr (B == Name::Bound::Left) aValue = double(p.Left());
        else if constexpr (B == Name::Bound::Top) aValue = double(p.Top());
        else if constexpr (B == Name::Bound::Width) aValue = double(p.Width());
        else aValue = double(p.Height());
        return true;
    }
    bool SetNumber(QObject* aObject, double aValue, bool) const override {
        TppPrintable& p = printable(aObject);
        // SetLeft still ends in the virtual SetmmLeft, so a subclass's override keeps its say.
        // While the printable is being read or loaded, the number is instead stored as a whole
        // number without conversion from Units.
        if constexpr (B == Name::Bound::Left) p.SetLeft(float(aValue));
        else if constexpr (B == Name::Bound::Top) p.SetTop(float(aValue));
        else if constexpr (B == Name::Bound::Width) p.SetWidth(float(aValue));
        else p.SetHeight(float(aValue));
        return true;
    }
};

// Chooses the most direct access a row allows: the four bounds get their own class, then come
// names with typed functions, and the rest use the table's functions.
TraMemberAccessPtr printableAccess(const Name& aName) {
    switch (aName.bound) {
    case Name::Bound::Left: return std::make_shared<PrintableBoundAccess<Name::Bound::Left>>(aName);
    case Name::Bound::Top: return std::make_shared<PrintableBoundAccess<Name::Bound::Top>>(aName);
    case Name::Bound::Width: return std::make_shared<PrintableBoundAccess<Name::Bound::Width>>(aName);
    case Name::Bound::Height: return std::make_shared<PrintableBoundAccess<Name::Bound::Height>>(aName);
    // Leaves the switch for the general access; the four bounds have returned by now and never get
    // a typed overlay.
    case Name::Bound::None: break;
    }
    auto access = std::make_shared<PrintableAccess>(aName);
    // (A member of a script's width: its own getter and setter beside the table's.)
    if (report::TypedFunctions<TppPrintable> f; report::PrintableTypedFunctions(aName.name, f))
        return std::make_shared<report::TypedOverlay<TppPrintable>>(access, f);
    // No typed functions exist for this name, so the table's access serves by itself.
    return access;
}

}  // namespace

TraMemberAccessPtr TraTppPrintableRTTI::MemberAccess(TClass aClass, const QString& aName) const {
    // Only this exact class may bind straight to the table. A derived adapter can answer a name
    // differently in its own GetPropValue or SetPropValue, and a bound row would bypass that, so
    // it takes TraRTTI's general way.
    if (typeid(*this) != typeid(TraTppPrintableRTTI)) return TraRTTI::MemberAccess(aClass, aName);
    if (const Name* n = find(aName))
        return printableAccess(*n);
    // Asks the cacheable adapter's own instance instead of calling the base method on this object,
    // so the virtual calls made there reach the cacheable adapter's methods and don't search this
    // table again for a name it lacks, such as CachePosition.
    return RTTIInstance<TraTppCacheableRTTI>().MemberAccess(aClass, aName);
}

namespace report {

// Bases first: by the time an adapter is registered, the ones it passes unknown names to are
// registered already.
void RegisterPrintableAdapters() {
    RegisterRelativeAdapters();
    raRegisterRTTI<TraTppCacheableRTTI>();
    raRegisterRTTI<TraTppPrintableRTTI>();
}

// The exact reverse of registration, so the printable adapter goes before the cacheable and
// relative ones it relies on. Each is removed through its RTTIInstance object.
void UnRegisterPrintableAdapters() {
    raUnRegisterRTTI(RTTIInstance<TraTppPrintableRTTI>());
    raUnRegisterRTTI(RTTIInstance<TraTppCacheableRTTI>());
    UnRegisterRelativeAdapters();
}

}  // namespace report

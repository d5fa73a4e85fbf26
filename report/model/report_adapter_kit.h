#pragma once

// The member builders the report model's adapter tables share (report_adapters.cpp and
// report_component_adapters.cpp): each makes one member of a class's adapter table.

#include "report/model/report_adapters.h"

#include "report/model/auto_search_field.h"
#include "report/model/band_classes.h"
#include "report/model/barcode_adapters.h"
#include "report/model/rich_text_adapters.h"
#include "report/model/communicator.h"
#include "report/model/custom_report.h"
#include "report/model/custom_engine.h"
#include "report/model/engine.h"
#include "report/model/report_template.h"
#include "report/model/graphic_components.h"
#include "report/model/graphic_objects.h"
#include "report/model/group.h"
#include "report/model/image_components.h"
#include "report/model/memo.h"
#include "report/model/region.h"
#include "report/model/report.h"
#include "report/model/subreport.h"
#include "report/page/class_library.h"
#include "report/page/page_def.h"
#include "report/page/printer_setup.h"
#include "report/page/units.h"
#include "report/model/stretchable.h"
#include "report/model/template_adapters.h"
#include "report/model/text_components.h"
#include "report/model/variable.h"

#include <functional>
#include <type_traits>
#include <vector>

namespace report::adapterkit {

using M = report::AdapterMember;
using D = TraDataType;

/// The value of a call's parameter.
inline QVariant argument(TraParamList& aParams, int aIndex) {
    QVariant v;
    aParams.GetParamValue(aIndex, v);
    return v;
}

template <class T>
T* as(QObject* o) {
    return qobject_cast<T*>(o);
}

/// The object of a member's access: an access serves only objects of the classes its adapter
/// describes (T and those derived from it), so no cast is asked of the object's class at each
/// read and write of a script.
template <class T>
T& served(QObject* o) {
    Q_ASSERT(qobject_cast<T*>(o));
    return *static_cast<T*>(o);
}

inline QVariant object(QObject* o) { return QVariant::fromValue(o); }

/// The band's variables, in z-order (kept by the band while its objects are unchanged).
inline const std::vector<TppVariable*>& bandVariables(const TppBand& aBand) { return aBand.Variables(); }

/// How many of the band's objects are variables.
inline int bandVariableCount(const TppBand& aBand) { return int(aBand.Variables().size()); }

/// Screen pixels of a vertical length in mm-thousandths.
inline int screenPixels(int aMM) { return ppWholePixels(ppFromMMThousandths(aMM, TppUnitType::utScreenPixels, report::kVertical, nullptr)); }

/// Whether the band's output goes to pages that are drawn.
inline bool bandDrawsPage(const TppBand& aBand) {
    TppCustomReport* r = aBand.Report();
    if (!r || !r->Engine() || !r->Printing()) return false;
    return !(r->PassSetting() == TppPassSettingType::psTwoPass && r->Engine()->FirstPass());
}

/// An event without parameters.
inline M eventMember(const char* name, int id, bool listed = true) {
    M m{name, M::Event};
    m.eventId = id;
    m.listed = listed;
    return m;
}

/// aMember registered as read without effects: its getter only returns what its object holds
/// (no script's code run, nothing changed, no failure; see TraMemberAccess::ReadsWithoutEffects).
/// Given only to getters checked to be so: an unmarked member keeps a statement's re-reads.
inline M withoutEffects(M aMember) {
    aMember.typed.withoutEffects = true;
    return aMember;
}

/// aMember, an object member, registered as giving the same object while the names hold: every
/// change of what its getter gives makes ppNameGeneration() change (see
/// TraMemberAccess::GivesWhileNamesHold). Given only to getters checked to be so.
inline M whileNamesHold(M aMember) {
    aMember.typed.whileNamesHold = true;
    return aMember;
}

/// aMember (an object member) registered as giving a part its object owns for its whole life:
/// made with the object (or on the first read) and never replaced or freed before it (see
/// TraMemberAccess::GivesOwnPart), so a script's chain keeps what it gave while the object
/// lives. Given only to getters checked to be so: an unmarked member is read at every reach.
inline M ownPart(M aMember) {
    aMember.typed.ownPart = true;
    return aMember;
}

/// aMember, a String member, read in place by aInto (a function without state of the object
/// and the string to write its text into, as report::GiveText gives a held text), which gives
/// the text the member's getter gives.
template <class T, class F>
M textInto(M aMember, F aInto) {
    static_assert(std::is_empty_v<F> && std::is_default_constructible_v<F>, "a function without state");
    (void)aInto;
    aMember.typed.stringInto = [](QObject* o, QString& into) { F{}(served<T>(o), into); };
    return aMember;
}

/// A read-only property.
template <class T, class F>
M readOnly(const char* name, D type, F get, bool listed = true, const char* typeName = "") {
    M m{name, M::Property, type, typeName};
    m.listed = listed;
    m.get = [get](QObject* o) { return QVariant(get(*as<T>(o))); };
    using R = std::decay_t<std::invoke_result_t<F, T&>>;
    if constexpr (std::is_same_v<R, int>)
        m.typed.integer = [get](QObject* o) -> qint32 { return get(served<T>(o)); };
    else if constexpr (std::is_same_v<R, bool>)
        m.typed.boolean = [get](QObject* o) -> bool { return get(served<T>(o)); };
    else if constexpr (std::is_same_v<R, QString>) {
        m.typed.string = [get](QObject* o) -> QString { return get(served<T>(o)); };
        // A getter of a text the object holds (a reference) and without state: given in place.
        if constexpr (std::is_lvalue_reference_v<std::invoke_result_t<F, T&>> && std::is_empty_v<F> &&
                      std::is_default_constructible_v<F>)
            m.typed.stringInto = [](QObject* o, QString& into) { report::GiveText(into, F{}(served<T>(o))); };
    }
    else if constexpr (std::is_same_v<R, float> || std::is_same_v<R, double>)
        m.typed.number = [get](QObject* o) -> double { return double(get(served<T>(o))); };
    else if constexpr (std::is_same_v<R, QChar>)
        m.typed.character = [get](QObject* o) -> QChar { return get(served<T>(o)); };
    return m;
}

/// The typed writes of a member whose setter takes a buffer: each one gives the setter the
/// buffer the typed accessor's default would give it (the script's value in the member's own
/// width: an int, a bool, a QString, a Single's float or a Double's double), without the
/// access's Set and the class's cast between; a date's day number as a double and a
/// character as itself, the buffers a date's and a Char's node fill; an enumeration's ordinal
/// as an int, the buffer its value node fills.
template <class T, class S>
void typedWritesOf(M& m, S set) {
    switch (m.type) {
    case D::daDateTime:
    case D::daDate:
    case D::daTime: m.typedWrites.number = [set](QObject* o, double x) { set(served<T>(o), QVariant(x)); }; break;
    case D::daChar:
        m.typedWrites.character = [set](QObject* o, QChar x) { set(served<T>(o), QVariant::fromValue(x)); };
        break;
    case D::daInteger:
    case D::daEnum: m.typedWrites.integer = [set](QObject* o, qint32 x) { set(served<T>(o), QVariant(x)); }; break;
    case D::daBoolean: m.typedWrites.boolean = [set](QObject* o, bool x) { set(served<T>(o), QVariant(x)); }; break;
    case D::daString:
        m.typedWrites.string = [set](QObject* o, const QString& x) { set(served<T>(o), QVariant(x)); };
        break;
    case D::daSingle: m.typedWrites.number = [set](QObject* o, double x) { set(served<T>(o), QVariant(float(x))); }; break;
    case D::daDouble: m.typedWrites.number = [set](QObject* o, double x) { set(served<T>(o), QVariant(x)); }; break;
    default: break;
    }
}

/// A read and write property. Its setter takes a buffer, or an Integer or an enumeration's
/// ordinal as an int: such a setter is given the buffer's toInt, and a script's Integer
/// itself (its typed write, without a QVariant between).
template <class T, class F, class S>
M readWrite(const char* name, D type, F get, S set, bool listed = true, const char* typeName = "") {
    M m = readOnly<T>(name, type, get, listed, typeName);
    m.readOnly = false;
    if constexpr (std::is_invocable_v<S, T&, const QVariant&>) {
        m.set = [set](QObject* o, const QVariant& v) { set(*as<T>(o), v); };
        typedWritesOf<T>(m, set);
    } else {
        static_assert(std::is_invocable_v<S, T&, int>, "a setter of a buffer or of an int");
        Q_ASSERT(type == D::daInteger || type == D::daEnum);
        m.set = [set](QObject* o, const QVariant& v) { set(*as<T>(o), v.toInt()); };
        m.typedWrites.integer = [set](QObject* o, qint32 x) { set(served<T>(o), int(x)); };
    }
    return m;
}

/// A Char member m whose setter, given a buffer holding a character, does what aWrite does
/// with it: its typed write goes to aWrite, without the buffer.
template <class T, class F>
M charWrittenBy(M m, F aWrite) {
    m.typedWrites.character = [aWrite](QObject* o, QChar x) { aWrite(served<T>(o), x); };
    return m;
}

/// A date member m whose setter, given a buffer holding a day number (a double), does what
/// aWrite does with it: its typed write goes to aWrite, without the buffer.
template <class T, class F>
M daysWrittenBy(M m, F aWrite) {
    m.typedWrites.number = [aWrite](QObject* o, double x) { aWrite(served<T>(o), x); };
    return m;
}

/// An Extended read and write property of a getter and a setter of a long double: read into
/// and written from a buffer holding the value whole (ExtendedVariant, ExtendedOf), and by a
/// script's Extended value itself (its typed read and write, without the buffer between).
template <class T, class F, class S>
M extendedReadWrite(const char* name, F get, S set) {
    M m{name, M::Property, D::daExtended, ""};
    m.readOnly = false;
    m.get = [get](QObject* o) { return ExtendedVariant(get(*as<T>(o))); };
    m.set = [set](QObject* o, const QVariant& v) { set(*as<T>(o), ExtendedOf(v)); };
    m.typed.extended = [get](QObject* o) -> long double { return get(served<T>(o)); };
    m.typedWrites.extended = [set](QObject* o, long double x) { set(served<T>(o), x); };
    return m;
}

/// A read and write property whose setter takes a P (int, bool or QString): written from a
/// buffer with the QVariant's toInt, toBool or toString, and from a script's value of that
/// width without a QVariant (its typed write).
template <class T, class P, class F, class S>
M readWriteAs(const char* name, D type, F get, S set) {
    M m = readOnly<T>(name, type, get);
    m.readOnly = false;
    if constexpr (std::is_same_v<P, int>) {
        m.set = [set](QObject* o, const QVariant& v) { set(*as<T>(o), v.toInt()); };
        m.typedWrites.integer = [set](QObject* o, qint32 x) { set(served<T>(o), int(x)); };
    } else if constexpr (std::is_same_v<P, bool>) {
        m.set = [set](QObject* o, const QVariant& v) { set(*as<T>(o), v.toBool()); };
        m.typedWrites.boolean = [set](QObject* o, bool x) { set(served<T>(o), x); };
    } else {
        static_assert(std::is_same_v<P, QString>, "a setter of a script's width");
        m.set = [set](QObject* o, const QVariant& v) { set(*as<T>(o), v.toString()); };
        m.typedWrites.string = [set](QObject* o, const QString& x) { set(served<T>(o), x); };
    }
    return m;
}

/// An object-typed read-only property.
template <class T, class F>
M objectProp(const char* name, const char* cls, F get, bool listed = true) {
    M m{name, M::Property, D::daClass, cls};
    m.listed = listed;
    m.get = [get](QObject* o) { return object(get(*as<T>(o))); };
    m.typed.object = [get](QObject* o) -> QObject* { return get(served<T>(o)); };
    // (A getter without state, as the tables' are, also as a plain function.)
    if constexpr (std::is_empty_v<F> && std::is_default_constructible_v<F>)
        m.typed.objectOf = [](QObject* o) -> QObject* { return F{}(served<T>(o)); };
    return m;
}

/// An array read by index whatever the direction asked: an assignment changes nothing.
template <class T, class F>
M indexed(const char* name, const char* cls, F get) {
    M m{name, M::Array};
    m.params = {{"Index", D::daInteger}, {"Result", D::daClass, cls}};
    m.call = [get](QObject* o, TraParamList& p) {
        p.SetParamValue(1, object(get(*as<T>(o), argument(p, 0).toInt())));
    };
    return m;
}

/// The pen and brush members of a component with Pen()/SetPen() and Brush()/SetBrush(): the
/// component's TPen and TBrush objects; assigning one takes over its values.
template <class T>
M penMember() {
    M m{"Pen", M::Property, D::daClass, "TPen"};
    m.readOnly = false;
    m.get = [](QObject* o) {
        T* t = as<T>(o);
        return object(report::PenObjectOf(
            o, [t] { return t->Pen(); }, [t](const paint::Pen& p) { t->SetPen(p); }));
    };
    m.typed.object = [](QObject* o) -> QObject* {
        T* t = &served<T>(o);
        return report::PenObjectOf(
            o, [t] { return t->Pen(); }, [t](const paint::Pen& p) { t->SetPen(p); });
    };
    // (Made on the first read, a child of the component freed with it; a script cannot free
    // it, and an assignment copies into it: a part the component owns.)
    m.typed.ownPart = true;
    m.set = [](QObject* o, const QVariant& v) {
        if (auto* pen = qobject_cast<TPen*>(v.value<QObject*>())) as<T>(o)->SetPen(pen->Value());
    };
    return m;
}

template <class T>
M brushMember() {
    M m{"Brush", M::Property, D::daClass, "TBrush"};
    m.readOnly = false;
    m.get = [](QObject* o) {
        T* t = as<T>(o);
        return object(report::BrushObjectOf(
            o, [t] { return t->Brush(); }, [t](const paint::Brush& b) { t->SetBrush(b); }));
    };
    m.typed.object = [](QObject* o) -> QObject* {
        T* t = &served<T>(o);
        return report::BrushObjectOf(
            o, [t] { return t->Brush(); }, [t](const paint::Brush& b) { t->SetBrush(b); });
    };
    // (As the pen: a part the component owns.)
    m.typed.ownPart = true;
    m.set = [](QObject* o, const QVariant& v) {
        if (auto* brush = qobject_cast<TBrush*>(v.value<QObject*>())) as<T>(o)->SetBrush(brush->Value());
    };
    return m;
}

/// A string-list member: the script's TStrings object showing the lines; with aSet, changes
/// made through it and assignments of another list go back to the object. The object is
/// kept across reads and refilled only when the lines it shows differ from the object's
/// (raStringsView): a read of unchanged lines compares their shared data and copies nothing.
/// (The getter and setter are kept as they are given, not wrapped: a read calls them
/// directly; a read-only member is given nullptr for aSet.)
template <class T, class G, class S>
M stringsMember(const char* name, G get, S set, bool listed = true) {
    constexpr bool writable = !std::is_same_v<S, std::nullptr_t>;
    M m{name, M::Property, D::daClass, "TStrings"};
    m.listed = listed;
    m.readOnly = !writable;
    const QString viewName = raStringsViewName(name);
    auto view = [get, set, viewName](QObject* o, T* t) -> QObject* {
        const TraStringsViewMaker& maker = raStringsView();
        if (!maker) return nullptr;
        if constexpr (writable) {
            const std::function<TraStringsWriteBack()> writeBack = [t, &set]() -> TraStringsWriteBack {
                return [t, set](const QStringList& lines) { set(*t, lines); };
            };
            return maker(o, viewName, get(*t), writeBack);
        } else {
            static const std::function<TraStringsWriteBack()> none;
            return maker(o, viewName, get(*t), none);
        }
    };
    m.get = [view](QObject* o) -> QVariant { return object(view(o, as<T>(o))); };
    m.typed.object = [view](QObject* o) -> QObject* { return view(o, &served<T>(o)); };
    if constexpr (writable)
        m.set = [set](QObject* o, const QVariant& v) {
            QStringList lines;
            if (raStringsLines() && raStringsLines()(v.value<QObject*>(), lines)) set(*as<T>(o), lines);
        };
    return m;
}

/// aMember, a stringsMember of T, with the lines its list shows read in place by aShown (a
/// getter without state giving a pointer to them, or null when the member's read would change
/// anything beside the list): a chain reading the list again takes it as it is while it shows
/// exactly those lines (see TraMemberAccess::ShownLinesReader).
template <class T, class F>
M shownInPlace(M aMember, F) {
    static_assert(std::is_empty_v<F> && std::is_default_constructible_v<F>);
    aMember.typed.shownLines = [](QObject* o) -> const QStringList* { return F{}(served<T>(o)); };
    aMember.typed.shownWritable = !aMember.readOnly;
    return aMember;
}

/// An array of bands by group index, read whatever the direction asked.
template <class T, class F>
M bandArray(const char* name, F get) {
    return indexed<T>(name, "TppBand", [get](T& r, int i) { return static_cast<QObject*>(get(r, i)); });
}

}  // namespace report::adapterkit

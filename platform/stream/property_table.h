#pragma once

#include "platform/stream/persistent.h"
#include "platform/stream/stream_error.h"
#include "platform/stream/value.h"
#include "platform/stream/value_writer.h"

#include <QByteArray>
#include <QFlags>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace stream {

/// How a published property is stored.
enum class PropertyKind {
    Integer,     ///< any integral type; the smallest integer value
    IdentInteger,  ///< an integral type stored as its identifier where its value has one
                   ///< (a colour's "clRed"), else as an integer; both read
    Int64,       ///< 64-bit integer; the smallest integer value that holds it
    Boolean,     ///< True / False
    Enum,        ///< an identifier from the property's names (ordinal = index)
    Set,         ///< a set of identifiers from the property's names (bit i = names[i])
    Float,       ///< double or long double; an extended float
    Single,      ///< float; a single float
    Currency,    ///< ten-thousandths (integral getter) or an amount (floating getter)
    Date,        ///< a day number
    String,      ///< QString; ANSI text when every character has an ANSI byte, else wide
    WideString,  ///< QString; always a wide string
    Event,       ///< the name of an event handler; an identifier
    Strings,     ///< QStringList, stored as "<name>.Strings" = list of texts
    Binary,      ///< QByteArray; binary data
    Reference,   ///< a link to another component, stored as its name
    Object,      ///< a persistent sub-object, its properties stored as "<name>.<property>"
    Collection,  ///< a collection of persistent items
};

/// One published property, with its access functions erased to `Persistent`.
struct PropertyInfo {
    QString name;
    PropertyKind kind = PropertyKind::Integer;
    QStringList names;  ///< Enum and Set: the value names in ordinal order
    /// Integer kinds: the least and the most value a template may give it (a count that
    /// multiplies a job's work, bounded so the job stays within the user's time); a value
    /// outside is a reading error and the property keeps its value. None: the type's range.
    std::optional<std::pair<qint64, qint64>> range;

    /// Value kinds: the current value as a stream value / assign a stream value (raises
    /// StreamError WrongValueKind when the value does not fit).
    std::function<Value(const Persistent&)> get;
    std::function<void(Persistent&, const Value&)> set;
    /// Value kinds: not written while the value equals it; none = always written.
    std::optional<Value> defaultValue;
    /// Not written when this answers false; empty = always stored.
    std::function<bool(const Persistent&)> stored;

    /// The name as stored (StoredName: its bytes when it is ASCII, else empty).
    QByteArray storedName;
    /// Object: the stored name and a dot, which its properties' stored names follow.
    QByteArray storedPrefix;
    /// Value kinds and lists of texts, where the table makes it: writes the property, its
    /// name after `prefix` (the stored names of the sub-objects it sits in, each with its
    /// dot) and its value, unless the value equals `defaultValue` (a list: unless empty).
    /// The bytes are those of `get` compared with `defaultValue` and written by
    /// ValueWriter::WriteValue, read from the object's field without a Value made. Empty:
    /// the writer goes through `get`.
    std::function<void(const Persistent&, ValueWriter&, const QByteArray& prefix)> write;

    std::function<Persistent*(Persistent&)> object;         ///< Object
    std::function<stream::Collection*(Persistent&)> collection;  ///< Collection
    std::function<const Component*(const Persistent&)> getReference;  ///< Reference
    /// Reference: answers false when the component is of the wrong class.
    std::function<bool(Persistent&, Component*)> setReference;
};

/// The published properties of a class, in the order they are written. Built once per
/// class as a `PropertyTable<T>`; this base is what the readers and writers see.
class PropertyList {
public:
    const std::vector<PropertyInfo>& Properties() const { return m_properties; }
    /// Case-insensitive, as the stream's names are.
    const PropertyInfo* Find(const QString& name) const;

protected:
    std::vector<PropertyInfo> m_properties;
};

/// Marks a property without default value: it is always written.
inline constexpr std::nullopt_t kNoDefault = std::nullopt;

/// The identifiers an IdentInteger property is stored under: those values that have one
/// ("clRed" for 255), and the way back (none for an identifier that names no value).
struct IntegerIdents {
    std::function<std::optional<QString>(qint64)> toIdent;
    std::function<std::optional<qint64>(const QString&)> fromIdent;
};

/// The published properties of class `T` (derived from `Persistent`), declared one line
/// per property:
///
///     static const stream::PropertyTable<TppLabel> table = stream::PropertyTable<TppLabel>(Base::Table())
///         .Integer("mmLeft", &TppLabel::mmLeft, &TppLabel::SetmmLeft, 0)
///         .String("Caption", &TppLabel::Caption, &TppLabel::SetCaption)
///         .Enum("Alignment", &TppLabel::Alignment, &TppLabel::SetAlignment,
///               {"taLeftJustify", "taRightJustify", "taCenter"}, TppAlignment::taLeftJustify)
///         .Boolean("Visible", &TppLabel::Visible, &TppLabel::SetVisible, true, &TppLabel::IsVisibleStored);
///
/// Getters are anything callable with `const T&` (member functions, lambdas), setters
/// anything callable with `T&` and the value. The default (the value that is not written)
/// may be `kNoDefault` for a property that is always written; the last argument, a
/// predicate on `const T&`, says whether the property is stored at all. A table built
/// from a base class's table starts with the base's properties.
template <class T>
class PropertyTable : public PropertyList {
    static_assert(std::is_base_of_v<Persistent, T>, "streamed classes derive from stream::Persistent");

public:
    using StoredFn = std::function<bool(const T&)>;

    PropertyTable() = default;
    explicit PropertyTable(const PropertyList& inherited) { m_properties = inherited.Properties(); }

    template <class G, class S, class D = qint64>
    PropertyTable& Integer(const QString& name, G get, S set, D def = 0, StoredFn stored = {}) {
        return AddIntegral(name, PropertyKind::Integer, std::move(get), std::move(set), def, std::move(stored));
    }
    /// Bounds the integer property declared last to `least` .. `most` (PropertyInfo::range).
    PropertyTable& Within(qint64 least, qint64 most) {
        PropertyInfo& p = *std::find_if(m_properties.begin(), m_properties.end(), [this](const PropertyInfo& q) {
            return q.name.compare(m_lastAdded, Qt::CaseInsensitive) == 0;
        });
        p.range = std::make_pair(least, most);
        p.set = [set = std::move(p.set), least, most](Persistent& o, const Value& v) {
            if (v.IsInteger() && (v.AsInteger() < least || v.AsInteger() > most))
                throw StreamError(StreamErrorKind::WrongValueKind, QStringLiteral("Invalid property value: %1 is out of "
                                                                                  "range (%2 to %3)")
                                                                       .arg(v.AsInteger())
                                                                       .arg(least)
                                                                       .arg(most));
            set(o, v);
        };
        return *this;
    }

    template <class G, class S, class D = qint64>
    PropertyTable& Int64(const QString& name, G get, S set, D def = 0, StoredFn stored = {}) {
        return AddIntegral(name, PropertyKind::Int64, std::move(get), std::move(set), def, std::move(stored));
    }

    /// An integer stored as its identifier where `idents` gives one and as a number
    /// otherwise (a colour: "clYellow", or 8421631); both forms are read, an identifier
    /// that names no value being an error.
    template <class G, class S, class D = qint64>
    PropertyTable& IdentInteger(const QString& name, G get, S set, IntegerIdents idents, D def = 0,
                                StoredFn stored = {}) {
        using R = std::decay_t<std::invoke_result_t<G, const T&>>;
        PropertyInfo p = Make(name, PropertyKind::IdentInteger, std::move(stored));
        auto value = [toIdent = idents.toIdent](qint64 v) {
            const std::optional<QString> ident = toIdent(v);
            return ident ? Value::Ident(*ident) : Value::Integer(v);
        };
        p.get = [get, value](const Persistent& o) { return value(static_cast<qint64>(std::invoke(get, Self(o)))); };
        p.set = [set, fromIdent = idents.fromIdent](Persistent& o, const Value& v) {
            qint64 x = 0;
            if (v.Type() == ValueType::Ident) {
                const std::optional<qint64> named = fromIdent(v.AsText());
                if (!named)
                    throw StreamError(StreamErrorKind::WrongValueKind,
                                      QStringLiteral("Invalid property value %1").arg(v.AsText()));
                x = *named;
            } else if (v.IsInteger()) {
                x = v.AsInteger();
            } else {
                throw WrongKind(QStringLiteral("Integer or Identifier"), v);
            }
            std::invoke(set, Self(o), CheckedIntegral<R>(x));
        };
        p.defaultValue = DefaultOf(def, [value](auto d) { return value(static_cast<qint64>(d)); });
        // Written from the number: equal numbers make equal values.
        p.write = [get, toIdent = idents.toIdent, def = DefaultAs<qint64>(def, [](auto d) { return static_cast<qint64>(d); }),
                   storedName = p.storedName](const Persistent& o, ValueWriter& w, const QByteArray& prefix) {
            const auto v = static_cast<qint64>(std::invoke(get, Self(o)));
            if (def && v == *def) return;
            w.WriteName(prefix, storedName);
            if (const std::optional<QString> ident = toIdent(v)) w.WriteIdent(*ident);
            else w.WriteInteger(v);
        };
        return Add(std::move(p));
    }

    template <class G, class S, class D = bool>
    PropertyTable& Boolean(const QString& name, G get, S set, D def = false, StoredFn stored = {}) {
        PropertyInfo p = Make(name, PropertyKind::Boolean, std::move(stored));
        p.get = [get](const Persistent& o) { return Value::Boolean(static_cast<bool>(std::invoke(get, Self(o)))); };
        p.set = [set, name](Persistent& o, const Value& v) {
            if (!v.IsBoolean()) throw WrongKind(QStringLiteral("Boolean"), v);
            std::invoke(set, Self(o), v.AsBoolean());
        };
        p.defaultValue = DefaultOf(def, [](auto d) { return Value::Boolean(static_cast<bool>(d)); });
        p.write = ScalarWriter<bool>(get, DefaultAs<bool>(def, [](auto d) { return static_cast<bool>(d); }), p.storedName,
                                     [](ValueWriter& w, bool v) { w.WriteBoolean(v); });
        return Add(std::move(p));
    }

    template <class G, class S, class D = qint64>
    PropertyTable& Enum(const QString& name, G get, S set, QStringList names, D def = 0, StoredFn stored = {}) {
        using R = std::decay_t<std::invoke_result_t<G, const T&>>;
        PropertyInfo p = Make(name, PropertyKind::Enum, std::move(stored));
        p.names = names;
        p.get = [get, names](const Persistent& o) {
            const auto ordinal = static_cast<qint64>(std::invoke(get, Self(o)));
            return Value::Ident(ordinal >= 0 && ordinal < names.size() ? names.at(ordinal) : QString::number(ordinal));
        };
        p.set = [set, names](Persistent& o, const Value& v) {
            if (v.Type() != ValueType::Ident) throw WrongKind(QStringLiteral("Identifier"), v);
            const qsizetype ordinal = IndexOfName(names, v.AsText());
            if (ordinal < 0)
                throw StreamError(StreamErrorKind::WrongValueKind,
                                  QStringLiteral("Invalid property value %1").arg(v.AsText()));
            std::invoke(set, Self(o), static_cast<R>(ordinal));
        };
        p.defaultValue = DefaultOf(def, [names](auto d) {
            const auto ordinal = static_cast<qint64>(d);
            return Value::Ident(ordinal >= 0 && ordinal < names.size() ? names.at(ordinal) : QString());
        });
        // Names Value::Ident stores as a kind of their own ("True", "nil") go through `get`.
        const std::vector<QByteArray> valueNames = StoredNames(names);
        if (!valueNames.empty())
            p.write = [get, names, valueNames, def = DefaultAs<QString>(def, [names](auto d) {
                           const auto ordinal = static_cast<qint64>(d);
                           return ordinal >= 0 && ordinal < names.size() ? names.at(ordinal) : QString();
                       }),
                       storedName = p.storedName](const Persistent& o, ValueWriter& w, const QByteArray& prefix) {
                const auto ordinal = static_cast<qint64>(std::invoke(get, Self(o)));
                if (ordinal >= 0 && ordinal < names.size()) {
                    if (def && names.at(ordinal) == *def) return;
                    w.WriteName(prefix, storedName);
                    w.WriteValueType(ValueType::Ident);
                    w.WriteName({}, valueNames[size_t(ordinal)]);
                    return;
                }
                const QString number = QString::number(ordinal);
                if (def && number == *def) return;
                w.WriteName(prefix, storedName);
                w.WriteValueType(ValueType::Ident);
                w.WriteStr(number);
            };
        return Add(std::move(p));
    }

    /// A set; the getter answers QFlags or an integral bit mask, bit i standing for names[i].
    template <class G, class S, class D = qint64>
    PropertyTable& Set(const QString& name, G get, S set, QStringList names, D def = 0, StoredFn stored = {}) {
        using R = std::decay_t<std::invoke_result_t<G, const T&>>;
        PropertyInfo p = Make(name, PropertyKind::Set, std::move(stored));
        p.names = names;
        p.get = [get, names](const Persistent& o) { return Value::Set(BitsToNames(ToBits(std::invoke(get, Self(o))), names)); };
        p.set = [set, names](Persistent& o, const Value& v) {
            if (v.Type() != ValueType::Set) throw WrongKind(QStringLiteral("Set"), v);
            quint64 bits = 0;
            for (const QString& n : v.AsSet()) {
                const qsizetype i = IndexOfName(names, n);
                if (i < 0 || i >= 64)
                    throw StreamError(StreamErrorKind::WrongValueKind, QStringLiteral("Invalid property value %1").arg(n));
                bits |= quint64(1) << i;
            }
            std::invoke(set, Self(o), FromBits<R>(bits));
        };
        p.defaultValue = DefaultOf(def, [names](auto d) { return Value::Set(BitsToNames(ToBits(d), names)); });
        const std::vector<QByteArray> valueNames = StoredNames(names);
        if (!valueNames.empty())
            p.write = [get, valueNames, def = DefaultAs<quint64>(def, [](auto d) { return ToBits(d); }),
                       storedName = p.storedName](const Persistent& o, ValueWriter& w, const QByteArray& prefix) {
                // Bits past the names are not stored, nor compared.
                const quint64 mask = valueNames.size() >= 64 ? ~quint64(0) : (quint64(1) << valueNames.size()) - 1;
                const quint64 bits = ToBits(std::invoke(get, Self(o))) & mask;
                if (def && bits == (*def & mask)) return;
                w.WriteName(prefix, storedName);
                w.WriteValueType(ValueType::Set);
                for (size_t i = 0; i < valueNames.size() && i < 64; ++i)
                    if ((bits & (quint64(1) << i)) && !valueNames[i].isEmpty()) w.WriteName({}, valueNames[i]);
                w.WriteListEnd();
            };
        return Add(std::move(p));
    }

    template <class G, class S, class D = double>
    PropertyTable& Float(const QString& name, G get, S set, D def = 0.0, StoredFn stored = {}) {
        return AddFloat(name, PropertyKind::Float, std::move(get), std::move(set), def, std::move(stored),
                        [](long double d) { return Value::Extended(d); });
    }
    template <class G, class S, class D = double>
    PropertyTable& Single(const QString& name, G get, S set, D def = 0.0, StoredFn stored = {}) {
        return AddFloat(name, PropertyKind::Single, std::move(get), std::move(set), def, std::move(stored),
                        [](long double d) { return Value::Single(static_cast<float>(d)); });
    }
    template <class G, class S, class D = double>
    PropertyTable& Date(const QString& name, G get, S set, D def = 0.0, StoredFn stored = {}) {
        return AddFloat(name, PropertyKind::Date, std::move(get), std::move(set), def, std::move(stored),
                        [](long double d) { return Value::Date(static_cast<double>(d)); });
    }
    /// Currency: an integral getter answers ten-thousandths, a floating one the amount.
    template <class G, class S, class D = qint64>
    PropertyTable& Currency(const QString& name, G get, S set, D def = 0, StoredFn stored = {}) {
        using R = std::decay_t<std::invoke_result_t<G, const T&>>;
        auto toValue = [](auto x) {
            if constexpr (std::is_floating_point_v<decltype(x)>)
                return Value::Currency(std::llround(static_cast<long double>(x) * 10000.0L));
            else
                return Value::Currency(static_cast<qint64>(x));
        };
        PropertyInfo p = Make(name, PropertyKind::Currency, std::move(stored));
        p.get = [get, toValue](const Persistent& o) { return toValue(static_cast<R>(std::invoke(get, Self(o)))); };
        p.set = [set](Persistent& o, const Value& v) {
            if (!v.IsFloat() && !v.IsInteger()) throw WrongKind(QStringLiteral("Number"), v);
            const qint64 raw = v.Type() == ValueType::Currency ? v.AsCurrency()
                                                                : std::llround(v.AsExtended() * 10000.0L);
            if constexpr (std::is_floating_point_v<R>)
                std::invoke(set, Self(o), static_cast<R>(static_cast<long double>(raw) / 10000.0L));
            else
                std::invoke(set, Self(o), static_cast<R>(raw));
        };
        p.defaultValue = DefaultOf(def, [toValue](auto d) { return toValue(static_cast<R>(d)); });
        return Add(std::move(p));
    }

    template <class G, class S, class D = const char*>
    PropertyTable& String(const QString& name, G get, S set, D def = "", StoredFn stored = {}) {
        return AddText(name, PropertyKind::String, std::move(get), std::move(set), def, std::move(stored));
    }
    template <class G, class S, class D = const char*>
    PropertyTable& WideString(const QString& name, G get, S set, D def = "", StoredFn stored = {}) {
        return AddText(name, PropertyKind::WideString, std::move(get), std::move(set), def, std::move(stored));
    }

    /// The name of an event handler; written when not empty.
    template <class G, class S>
    PropertyTable& Event(const QString& name, G get, S set, StoredFn stored = {}) {
        PropertyInfo p = Make(name, PropertyKind::Event, std::move(stored));
        p.get = [get](const Persistent& o) {
            const QString handler = std::invoke(get, Self(o));
            return handler.isEmpty() ? Value::Nil() : Value::Ident(handler);
        };
        p.set = [set](Persistent& o, const Value& v) {
            if (v.Type() != ValueType::Ident && v.Type() != ValueType::Nil)
                throw WrongKind(QStringLiteral("Identifier"), v);
            std::invoke(set, Self(o), v.Type() == ValueType::Nil ? QString() : v.AsText());
        };
        p.defaultValue = Value::Nil();
        return Add(std::move(p));
    }

    /// A list of texts (the lines of a memo, the items of a list); written when not empty.
    template <class G, class S>
    PropertyTable& Strings(const QString& name, G get, S set, StoredFn stored = {}) {
        PropertyInfo p = Make(name, PropertyKind::Strings, std::move(stored));
        p.get = [get](const Persistent& o) {
            std::vector<Value> items;
            for (const QString& s : static_cast<QStringList>(std::invoke(get, Self(o)))) items.push_back(Value::Text(s));
            return Value::List(std::move(items));
        };
        p.set = [set](Persistent& o, const Value& v) {
            if (v.Type() != ValueType::List) throw WrongKind(QStringLiteral("List"), v);
            QStringList lines;
            for (const Value& item : v.AsList()) {
                if (!item.IsText()) throw WrongKind(QStringLiteral("String"), item);
                lines << item.AsText();
            }
            std::invoke(set, Self(o), lines);
        };
        p.defaultValue = Value::List({});
        // Written as "<name>.Strings" when not empty (the writer adds the suffix).
        p.write = [get, storedName = p.storedName](const Persistent& o, ValueWriter& w, const QByteArray& prefix) {
            const QStringList lines = std::invoke(get, Self(o));
            if (lines.isEmpty()) return;
            w.WriteName(prefix, storedName, ".Strings");
            w.WriteListBegin();
            for (const QString& line : lines) w.WriteString(line);
            w.WriteListEnd();
        };
        return Add(std::move(p));
    }

    template <class G, class S>
    PropertyTable& Binary(const QString& name, G get, S set, StoredFn stored = {}) {
        PropertyInfo p = Make(name, PropertyKind::Binary, std::move(stored));
        p.get = [get](const Persistent& o) { return Value::Binary(std::invoke(get, Self(o))); };
        p.set = [set](Persistent& o, const Value& v) {
            if (v.Type() != ValueType::Binary) throw WrongKind(QStringLiteral("Binary data"), v);
            std::invoke(set, Self(o), v.AsBinary());
        };
        p.defaultValue = Value::Binary({});
        return Add(std::move(p));
    }

    /// A link to another component, written as its name when set. The getter answers a
    /// pointer (raw or QPointer) to a class derived from Component; the setter takes that
    /// pointer type. Reading resolves the name once the whole stream is read.
    template <class G, class S>
    PropertyTable& Reference(const QString& name, G get, S set, StoredFn stored = {}) {
        using R = std::decay_t<std::invoke_result_t<G, const T&>>;
        using Target = std::remove_pointer_t<decltype(ToRawPointer(std::declval<R>()))>;
        PropertyInfo p = Make(name, PropertyKind::Reference, std::move(stored));
        p.getReference = [get](const Persistent& o) -> const Component* {
            return ToRawPointer(std::invoke(get, Self(o)));
        };
        p.setReference = [set](Persistent& o, Component* c) {
            auto* target = dynamic_cast<std::remove_const_t<Target>*>(c);
            if (c && !target) return false;
            std::invoke(set, Self(o), target);
            return true;
        };
        return Add(std::move(p));
    }

    /// A persistent sub-object owned by `T`; the getter answers a pointer or reference to it.
    template <class G>
    PropertyTable& Object(const QString& name, G get, StoredFn stored = {}) {
        PropertyInfo p = Make(name, PropertyKind::Object, std::move(stored));
        p.object = [get](Persistent& o) -> Persistent* { return AsPointer(std::invoke(get, Self(o))); };
        return Add(std::move(p));
    }

    /// A collection owned by `T`; the getter answers a pointer or reference to it. Written
    /// also when empty.
    template <class G>
    PropertyTable& Collection(const QString& name, G get, StoredFn stored = {}) {
        PropertyInfo p = Make(name, PropertyKind::Collection, std::move(stored));
        p.collection = [get](Persistent& o) -> stream::Collection* { return AsPointer(std::invoke(get, Self(o))); };
        return Add(std::move(p));
    }

private:
    static const T& Self(const Persistent& o) { return static_cast<const T&>(o); }
    static T& Self(Persistent& o) { return static_cast<T&>(o); }

    // Sub-objects and collections may be answered through const accessors; the reader
    // fills them through the same pointer.
    template <class X>
    static X* AsPointer(const X* x) { return const_cast<X*>(x); }
    template <class X>
    static X* AsPointer(const X& x) { return const_cast<X*>(&x); }
    template <class X>
    static X* ToRawPointer(X* x) { return x; }
    template <class P>
    static auto ToRawPointer(const P& p) -> decltype(p.data()) { return p.data(); }  // QPointer

    static StreamError WrongKind(const QString& expected, const Value& v) { return WrongValueKind(expected, v.Type()); }
    QString m_lastAdded;  ///< the property Within bounds
    /// `x` as the setter's type R; out of R's range is an error.
    template <class R>
    static R CheckedIntegral(qint64 x) {
        if constexpr (std::is_integral_v<R> && sizeof(R) < sizeof(qint64)) {
            if (x < static_cast<qint64>(std::numeric_limits<R>::min()) ||
                x > static_cast<qint64>(std::numeric_limits<R>::max()))
                throw StreamError(StreamErrorKind::WrongValueKind,
                                  QStringLiteral("Invalid property value: %1 is out of range").arg(x));
        }
        return static_cast<R>(x);
    }
    static qsizetype IndexOfName(const QStringList& names, const QString& n) {
        for (qsizetype i = 0; i < names.size(); ++i)
            if (names.at(i).compare(n, Qt::CaseInsensitive) == 0) return i;
        return -1;
    }
    template <class X>
    static quint64 ToBits(const X& x) {
        if constexpr (requires { x.toInt(); }) return static_cast<quint64>(static_cast<unsigned>(x.toInt()));
        else return static_cast<quint64>(x);
    }
    template <class R>
    static R FromBits(quint64 bits) {
        if constexpr (requires { R::fromInt(0); }) return R::fromInt(static_cast<typename R::Int>(bits));
        else return static_cast<R>(bits);
    }
    static QStringList BitsToNames(quint64 bits, const QStringList& names) {
        QStringList out;
        for (qsizetype i = 0; i < names.size() && i < 64; ++i)
            if (bits & (quint64(1) << i)) out << names.at(i);
        return out;
    }
    template <class D, class F>
    static std::optional<Value> DefaultOf(const D& def, F make) {
        if constexpr (std::is_same_v<D, std::nullopt_t>) return std::nullopt;
        else return make(def);
    }

    /// The writer of a property whose value is the getter's answer as a V, equal values
    /// making equal stream values: left out when it equals `def`, else its name and then
    /// `writeValue`.
    template <class V, class G, class W>
    static auto ScalarWriter(G get, std::optional<V> def, QByteArray storedName, W writeValue) {
        return [get, def, storedName, writeValue](const Persistent& o, ValueWriter& w, const QByteArray& prefix) {
            const auto v = static_cast<V>(std::invoke(get, Self(o)));
            if (def && v == *def) return;
            w.WriteName(prefix, storedName);
            writeValue(w, v);
        };
    }
    template <class V, class D, class F>
    static std::optional<V> DefaultAs(const D& def, F make) {
        if constexpr (std::is_same_v<D, std::nullopt_t>) return std::nullopt;
        else return make(def);
    }
    /// The stored names of an enumeration's or a set's values; empty when one cannot be
    /// written that way (not ASCII, or a name Value::Ident stores as a kind of its own).
    static std::vector<QByteArray> StoredNames(const QStringList& names) {
        std::vector<QByteArray> out;
        for (const QString& n : names) {
            const Value asIdent = Value::Ident(n);
            if (asIdent.Type() != ValueType::Ident || n.size() > 255) return {};
            QByteArray stored = StoredName(n);
            if (stored.isEmpty() && !n.isEmpty()) return {};
            out.push_back(std::move(stored));
        }
        return out;
    }

    PropertyInfo Make(const QString& name, PropertyKind kind, StoredFn stored) {
        PropertyInfo p;
        p.name = name;
        p.storedName = StoredName(name);
        p.kind = kind;
        if (stored) p.stored = [stored = std::move(stored)](const Persistent& o) { return stored(Self(o)); };
        return p;
    }
    PropertyTable& Add(PropertyInfo p) {
        m_lastAdded = p.name;
        // A name that is not ASCII is written (and refused) as WriteStr does it.
        if (p.storedName.isEmpty()) p.write = nullptr;
        else if (p.kind == PropertyKind::Object) p.storedPrefix = p.storedName + '.';
        for (PropertyInfo& existing : m_properties)
            if (existing.name.compare(p.name, Qt::CaseInsensitive) == 0) {  // redeclared by a subclass
                existing = std::move(p);
                return *this;
            }
        m_properties.push_back(std::move(p));
        return *this;
    }

    template <class G, class S, class D>
    PropertyTable& AddIntegral(const QString& name, PropertyKind kind, G get, S set, const D& def, StoredFn stored) {
        using R = std::decay_t<std::invoke_result_t<G, const T&>>;
        PropertyInfo p = Make(name, kind, std::move(stored));
        p.get = [get](const Persistent& o) { return Value::Integer(static_cast<qint64>(std::invoke(get, Self(o)))); };
        p.set = [set](Persistent& o, const Value& v) {
            if (!v.IsInteger()) throw WrongKind(QStringLiteral("Integer"), v);
            std::invoke(set, Self(o), CheckedIntegral<R>(v.AsInteger()));
        };
        p.defaultValue = DefaultOf(def, [](auto d) { return Value::Integer(static_cast<qint64>(d)); });
        p.write = ScalarWriter<qint64>(get, DefaultAs<qint64>(def, [](auto d) { return static_cast<qint64>(d); }),
                                       p.storedName, [](ValueWriter& w, qint64 v) { w.WriteInteger(v); });
        return Add(std::move(p));
    }

    template <class G, class S, class D, class M>
    PropertyTable& AddFloat(const QString& name, PropertyKind kind, G get, S set, const D& def, StoredFn stored, M make) {
        using R = std::decay_t<std::invoke_result_t<G, const T&>>;
        PropertyInfo p = Make(name, kind, std::move(stored));
        p.get = [get, make](const Persistent& o) { return make(static_cast<long double>(std::invoke(get, Self(o)))); };
        p.set = [set](Persistent& o, const Value& v) {
            if (!v.IsFloat() && !v.IsInteger()) throw WrongKind(QStringLiteral("Number"), v);
            std::invoke(set, Self(o), static_cast<R>(v.AsExtended()));
        };
        p.defaultValue = DefaultOf(def, [make](auto d) { return make(static_cast<long double>(d)); });
        return Add(std::move(p));
    }

    template <class G, class S, class D>
    PropertyTable& AddText(const QString& name, PropertyKind kind, G get, S set, const D& def, StoredFn stored) {
        const bool wide = kind == PropertyKind::WideString;
        auto make = [wide](const QString& s) { return wide ? Value::TextOf(ValueType::WString, s) : Value::Text(s); };
        PropertyInfo p = Make(name, kind, std::move(stored));
        p.get = [get, make](const Persistent& o) { return make(QString(std::invoke(get, Self(o)))); };
        p.set = [set](Persistent& o, const Value& v) {
            if (!v.IsText()) throw WrongKind(QStringLiteral("String"), v);
            std::invoke(set, Self(o), v.AsText());
        };
        p.defaultValue = DefaultOf(def, [make](const auto& d) { return make(QString(d)); });
        // Equal texts make equal values (the kind follows from the characters).
        p.write = [get, wide, def = DefaultAs<QString>(def, [](const auto& d) { return QString(d); }),
                   storedName = p.storedName](const Persistent& o, ValueWriter& w, const QByteArray& prefix) {
            // A getter that answers a reference is read where the text lies.
            decltype(auto) text = std::invoke(get, Self(o));
            const QString& v = text;
            if (def && v == *def) return;
            w.WriteName(prefix, storedName);
            if (wide) w.WriteWideString(v);
            else w.WriteString(v);
        };
        return Add(std::move(p));
    }
};

}  // namespace stream

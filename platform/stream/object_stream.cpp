/*
 * Turns live components into their stored form and back. Writing has two routes that must agree in
 * names, values and order: ComponentToObjectData builds a tree of values, while WriteComponent
 * sends the bytes straight to a ValueWriter. Reading goes from ObjectData to components through
 * ObjectReader, which creates children by class name and applies their properties. References to
 * components are only noted on the way, and Finish resolves them once the tree stands, then calls
 * Loaded.
 */
#include "platform/stream/object_stream.h"

#include "platform/stream/log.h"
#include "platform/stream/property_table.h"
#include "platform/stream/text_form.h"
#include "platform/stream/value_reader.h"
#include "platform/stream/value_writer.h"

#include <QHash>

namespace stream {

namespace {

// Collects defined properties while writing. Each value is fetched during the DefineProperty call
// itself, so the properties land in the list in the order the object declares them.
class WritingFiler : public Filer {
public:
    WritingFiler(const QString& prefix, std::vector<Property>& out) : m_prefix(prefix), m_out(out) {}
    bool IsWriting() const override { return true; }
    void DefineProperty(const QString& name, ValueKinds, ReadProc, WriteProc write, bool hasData) override {
        if (hasData && write) m_out.push_back(Property{m_prefix.isEmpty() ? name : m_prefix + name, write(), {}});
    }

private:
    QString m_prefix;
    std::vector<Property>& m_out;
};

// Collects what an object is able to read. Declaring calls no read procedure; Apply looks up the
// entry for a stored name later and calls it with the value.
class ReadingFiler : public Filer {
public:
    bool IsWriting() const override { return false; }
    void DefineProperty(const QString& name, ValueKinds accepts, ReadProc read, WriteProc, bool) override {
        m_defs.push_back(Def{name, accepts, std::move(read)});
    }
    struct Def {
        QString name;
        ValueKinds accepts;
        ReadProc read;
    };
    // The first declaration of a name wins, and case does not matter. The pointer leads into
    // m_defs, so no property may be defined while it is in use.
    const Def* Find(const QString& name) const {
        for (const Def& d : m_defs)
            if (d.name.compare(name, Qt::CaseInsensitive) == 0) return &d;
        return nullptr;
    }

private:
    std::vector<Def> m_defs;
};

StreamError Unknown(const QString& name) {
    return StreamError(StreamErrorKind::UnknownProperty, QStringLiteral("Property %1 does not exist").arg(name));
}

/// Builds live objects from stored objects: one instance per read.
class ObjectReader {
public:
    ObjectReader(const ReadOptions& options, bool allowReferences)
        : m_options(options),
          m_registry(options.registry ? *options.registry : ClassRegistry::Global()),
          m_allowReferences(allowReferences) {}

    // Fills `target` and then, depth first, its children. The caller must already have called
    // BeginLoading on it and entered it in m_read, as the loop below does for each child.
    void ReadInto(Component& target, const ObjectData& data) {
        QString name = data.name;
        if (m_options.onSetName) m_options.onSetName(target, name);
        target.SetStreamName(name);
        // Error messages name the component as it was stored, or its class when it has no name.
        const QString context = data.name.isEmpty() ? data.className : data.name;
        ApplyProperties(target, data.properties, context);
        for (const ObjectData& child : data.children) {
            std::unique_ptr<Component> created = m_registry.Create(child.className);
            if (!created) {
                Report(StreamError(StreamErrorKind::UnknownClass, QStringLiteral("Class %1 not found").arg(child.className),
                                   child.pos));
                // If the error is ignored, the child is passed over together with everything
                // stored beneath it.
                continue;
            }
            // Adopting takes ownership out of `created`, so the plain pointer has to be fetched
            // before.
            Component* raw = created.get();
            raw->BeginLoading();
            if (!target.AdoptStreamChild(created)) {
                Report(StreamError(StreamErrorKind::NotAChild,
                                   QStringLiteral("%1 cannot hold a child of class %2").arg(context, child.className),
                                   child.pos));
                continue;
            }
            // Entered only after adoption, so Finish never meets a child that was refused. Parents
            // come before their children in this list.
            m_read.push_back(raw);
            ReadInto(*raw, child);
        }
        // The children are complete at this point, but references to other components are still
        // unset until Finish.
        if (m_options.onComponentRead) m_options.onComponentRead(target);
    }

    // Applies the properties in stored order. Each has its own try block, so an ignored error
    // costs one property and the rest still follow.
    void ApplyProperties(Persistent& target, const std::vector<Property>& props, const QString& context) {
        ReadingFiler filer;
        target.DefineProperties(filer);
        for (const Property& prop : props) {
            try {
                Apply(target, &filer, prop.name, prop.name, prop.value, context, prop.pos);
            } catch (const StreamError& e) {
                // Collection items pass through here too. An item's error that is not ignored is
                // thrown out of the item's pass and caught again in the pass of the object holding
                // the collection, so onError can be asked about it once per level. Ignoring it at
                // the outer level gives up the remaining items of that collection.
                Report(e.InContext(context, prop.name, prop.pos));
            }
        }
    }

    // Must run once after the whole tree is read, because a reference may name a component stored
    // later than the one holding it.
    void Finish() {
        QHash<QString, Component*> byName;  // upper-cased name; the first component of a name wins
        for (Component* c : m_read) {
            const QString key = c->StreamName().toUpper();
            if (!key.isEmpty() && !byName.contains(key)) byName.insert(key, c);
        }
        for (const Fixup& f : m_fixups) {
            Component* found = byName.value(f.name.toUpper(), nullptr);
            // Components of this read come first; the hook is asked only for names not found among
            // them.
            if (!found && m_options.findComponent) found = m_options.findComponent(f.name);
            if (!found) {
                Report(StreamError(StreamErrorKind::UnresolvedReference,
                                   QStringLiteral("Error reading %1.%2: component %3 not found").arg(f.context, f.property, f.name),
                                   f.pos));
                continue;
            }
            if (!f.info->setReference(*f.target, found))
                Report(StreamError(StreamErrorKind::WrongValueKind,
                                   QStringLiteral("Error reading %1.%2: %3 is a %4, which this property cannot hold")
                                       .arg(f.context, f.property, f.name, found->StreamClassName()),
                                   f.pos));
        }
        // Comes last, so that a component finds its references set when it is told. An error
        // thrown above leaves Loaded uncalled for the whole tree.
        for (Component* c : m_read) c->Loaded();
    }

    // Enters the root, which no parent adopts. Without this it could not be found by name and
    // would get no Loaded call.
    void NoteRead(Component& c) { m_read.push_back(&c); }

private:
    // A reference waiting for Finish. The two pointers are not owned and must stay valid until
    // then; context, property and position serve the error messages.
    struct Fixup {
        Persistent* target;
        const PropertyInfo* info;
        QString name, context, property;
        SourcePos pos;
    };

    // Returns only when onError answers true; without a hook each error is thrown. Code after a
    // call must therefore leave the faulty item out and go on.
    void Report(const StreamError& e) {
        if (m_options.onError && m_options.onError(e)) {
            qCInfo(lcStream) << "ignored:" << e.Message();
            return;
        }
        throw e;
    }

    // Sets one property. `path` is what is left of the name and shrinks with each sub-object,
    // while `fullName` stays whole for messages: for "Font.Size" the first call sees the head
    // "Font", and the second, on the font, sees "Size".
    void Apply(Persistent& target, const ReadingFiler* filer, const QString& path, const QString& fullName,
               const Value& value, const QString& context, const SourcePos& pos) {
        const qsizetype dot = path.indexOf(QLatin1Char('.'));
        const QString head = dot < 0 ? path : path.left(dot);
        // Defined properties are looked up before the table, so one with the same name as a table
        // entry takes its place. Only the last part of a name can be a defined property.
        if (dot < 0 && filer) {
            if (const ReadingFiler::Def* def = filer->Find(head)) {
                if (!def->accepts.testFlag(KindOf(value.Type())))
                    throw WrongValueKind(ValueKindsName(def->accepts), value.Type());
                // A property declared without a read procedure is accepted, and its value dropped.
                if (def->read) def->read(value);
                return;
            }
        }
        const PropertyInfo* info = target.StreamProperties().Find(head);
        if (!info) throw Unknown(fullName);
        if (dot >= 0) {
            const QString rest = path.mid(dot + 1);
            if (info->kind == PropertyKind::Object) {
                Persistent* sub = info->object(target);
                if (!sub) throw Unknown(fullName);
                // The sub-object needs a filer of its own, since its defined properties are read
                // by its own procedures.
                ReadingFiler subFiler;
                sub->DefineProperties(subFiler);
                Apply(*sub, &subFiler, rest, fullName, value, context, pos);
                return;
            }
            // The counterpart of the writing side, which stores a string list as "<name>.Strings".
            if (info->kind == PropertyKind::Strings && rest.compare(QLatin1String("Strings"), Qt::CaseInsensitive) == 0) {
                info->set(target, value);
                return;
            }
            throw Unknown(fullName);
        }
        switch (info->kind) {
        case PropertyKind::Object:
            throw StreamError(StreamErrorKind::WrongValueKind,
                              QStringLiteral("Invalid property value: %1 is an object, found %2")
                                  .arg(fullName, ValueTypeName(value.Type())));
        case PropertyKind::Strings:
            throw Unknown(fullName);  // stored only as "<name>.Strings"
        case PropertyKind::Collection: {
            if (value.Type() != ValueType::Collection)
                throw StreamError(StreamErrorKind::WrongValueKind,
                                  QStringLiteral("Invalid property value: collection expected, found %1")
                                      .arg(ValueTypeName(value.Type())));
            stream::Collection* c = info->collection(target);
            if (!c) throw Unknown(fullName);
            // Stored items replace those the object already has, such as ones made by its
            // constructor, and are not added to them.
            c->ClearItems();
            int index = 0;
            for (const CollectionItem& item : value.AsCollection()) {
                Persistent& it = c->AddItem();
                // The index goes into the context, so an error in the third item of Columns in
                // Grid1 is reported for "Grid1.Columns[2]".
                ApplyProperties(it, item.properties, QStringLiteral("%1.%2[%3]").arg(context, fullName).arg(index++));
            }
            return;
        }
        case PropertyKind::Reference:
            // Nil needs no lookup, so it takes effect at once.
            if (value.Type() == ValueType::Nil) {
                info->setReference(target, nullptr);
                return;
            }
            if (value.Type() != ValueType::Ident)
                throw StreamError(StreamErrorKind::WrongValueKind,
                                  QStringLiteral("Invalid property value: component name expected, found %1")
                                      .arg(ValueTypeName(value.Type())));
            // ReadProperties never calls Finish, so a reference noted for it would be lost without
            // a word; it is refused instead.
            if (!m_allowReferences)
                throw StreamError(StreamErrorKind::UnresolvedReference,
                                  QStringLiteral("Component reference %1 cannot be resolved here").arg(value.AsText()));
            m_fixups.push_back(Fixup{&target, info, value.AsText(), context, fullName, pos});
            return;
        default: info->set(target, value); return;
        }
    }

    // Held by reference, so the options must outlive the reader.
    const ReadOptions& m_options;
    const ClassRegistry& m_registry;
    bool m_allowReferences;
    std::vector<Component*> m_read;  ///< in reading order; all owned by the tree being built
    std::vector<Fixup> m_fixups;
};

}  // namespace

// Appends to `out` the table's properties in table order, then the defined ones. writeProperties
// repeats these rules for the direct route, so a change to what is left out or how it is named has
// to be made in both.
void PersistentToProperties(const Persistent& object, const QString& prefix, std::vector<Property>& out) {
    // Sub-objects and collections are reached through non-const accessors; writing never
    // changes them.
    auto& mutableObject = const_cast<Persistent&>(object);
    for (const PropertyInfo& p : object.StreamProperties().Properties()) {
        if (p.stored && !p.stored(object)) continue;
        // Top-level names are shared, not joined: a component's writing makes no name strings.
        const QString name = prefix.isEmpty() ? p.name : prefix + p.name;
        switch (p.kind) {
        case PropertyKind::Object:
            // A sub-object has no entry of its own. Its properties join the same list under a
            // longer prefix, so Size within Font becomes "Font.Size".
            if (Persistent* sub = p.object(mutableObject)) PersistentToProperties(*sub, name + QLatin1Char('.'), out);
            break;
        case PropertyKind::Collection:
            if (stream::Collection* c = p.collection(mutableObject)) {
                std::vector<CollectionItem> items;
                for (int i = 0; i < c->Count(); ++i) {
                    CollectionItem item;
                    // Names inside an item start afresh without the prefix, as the item is read as
                    // an object of its own.
                    PersistentToProperties(c->Item(i), QString(), item.properties);
                    items.push_back(std::move(item));
                }
                // An empty collection is stored as well, so that reading clears items the object
                // was created with.
                out.push_back(Property{name, Value::Collection(std::move(items)), {}});
            }
            break;
        case PropertyKind::Reference:
            // A component without a name could not be found again when reading, so such a
            // reference is left out like a null one.
            if (const Component* c = p.getReference(object); c && !c->StreamName().isEmpty())
                out.push_back(Property{name, Value::Ident(c->StreamName()), {}});
            break;
        case PropertyKind::Strings: {
            Value v = p.get(object);
            if (!v.AsList().empty()) out.push_back(Property{name + QLatin1String(".Strings"), std::move(v), {}});
            break;
        }
        default: {
            Value v = p.get(object);
            // Values equal to the default are left out; reading then leaves the property as the
            // new object has it.
            if (p.defaultValue && v == *p.defaultValue) break;
            out.push_back(Property{name, std::move(v), {}});
        }
        }
    }
    WritingFiler filer(prefix, out);
    mutableObject.DefineProperties(filer);
}

// Walks the component and, through GetStreamChildren, its children, which keep the order in which
// they are offered.
ObjectData ComponentToObjectData(const Component& root) {
    ObjectData data;
    data.className = root.StreamClassName();
    data.name = root.StreamName();
    // Room for the properties and some of their sub-objects' (a font's) without regrowing.
    data.properties.reserve(root.StreamProperties().Properties().size() * 2);
    PersistentToProperties(root, QString(), data.properties);
    root.GetStreamChildren([&](const Component& child) { data.children.push_back(ComponentToObjectData(child)); });
    return data;
}

namespace {

/// The DefineProperties side of writePublished: each defined property written as it is
/// declared.
class StreamingFiler : public Filer {
public:
    StreamingFiler(const QByteArray& prefix, ValueWriter& w) : m_prefix(prefix), m_w(w) {}
    bool IsWriting() const override { return true; }
    void DefineProperty(const QString& name, ValueKinds, ReadProc, WriteProc write, bool hasData) override {
        // Nothing may be written for a property without data, since a name with no value after it
        // would make the stream unreadable.
        if (!hasData || !write) return;
        m_w.WriteStr(QString::fromLatin1(m_prefix) + name);
        m_w.WriteValue(write());
    }

private:
    // Only a reference: the prefix must outlive the filer, as it does in writeProperties.
    const QByteArray& m_prefix;
    ValueWriter& m_w;
};

/// A property's name after `prefix`, as WriteStr writes the joined name.
void writeName(ValueWriter& w, const QByteArray& prefix, const PropertyInfo& p, QByteArrayView suffix = {}) {
    // With a stored name the parts go to the writer as bytes and no string is joined; otherwise
    // the name is built as text first.
    if (!p.storedName.isEmpty()) w.WriteName(prefix, p.storedName, suffix);
    else w.WriteStr(QString::fromLatin1(prefix) + p.name + QString::fromLatin1(suffix));
}

/// Writes the properties of `object` straight into `w`: the same names, values and order
/// as PersistentToProperties gives and ValueWriter writes, each value read from the object
/// by its table's `write` where it has one, without a Property or Value made. `prefix` is
/// the stored names of the sub-objects it sits in, each with its dot (ASCII: made of
/// stored names).
void writeProperties(ValueWriter& w, const Persistent& object, const QByteArray& prefix) {
    // Sub-objects and collections are reached through non-const accessors; writing never
    // changes them.
    auto& mutableObject = const_cast<Persistent&>(object);
    for (const PropertyInfo& p : object.StreamProperties().Properties()) {
        if (p.stored && !p.stored(object)) continue;
        switch (p.kind) {
        case PropertyKind::Object:
            if (Persistent* sub = p.object(mutableObject)) {
                if (p.storedName.isEmpty()) {
                    // Not ASCII: as the joined names are written, through values.
                    std::vector<Property> properties;
                    // The byte prefix may hold only ASCII, so below such a name the properties are
                    // collected with text names and then written one by one.
                    PersistentToProperties(*sub, QString::fromLatin1(prefix) + p.name + QLatin1Char('.'), properties);
                    for (const Property& property : properties) {
                        w.WriteStr(property.name);
                        w.WriteValue(property.value);
                    }
                } else {
                    writeProperties(w, *sub, prefix.isEmpty() ? p.storedPrefix : prefix + p.storedPrefix);
                }
            }
            break;
        case PropertyKind::Collection:
            if (stream::Collection* c = p.collection(mutableObject)) {
                writeName(w, prefix, p);
                w.WriteValueType(ValueType::Collection);
                for (int i = 0; i < c->Count(); ++i) {
                    // Each item is a list with its own end mark, and a further end mark closes the
                    // collection. Two items give begin, end, begin, end, end.
                    w.WriteListBegin();
                    writeProperties(w, c->Item(i), QByteArray());
                    w.WriteListEnd();
                }
                w.WriteListEnd();
            }
            break;
        case PropertyKind::Reference:
            if (const Component* c = p.getReference(object); c && !c->StreamName().isEmpty()) {
                writeName(w, prefix, p);
                w.WriteValue(Value::Ident(c->StreamName()));
            }
            break;
        case PropertyKind::Strings: {
            // The table's own writer takes over the whole property, so it also has to write the
            // name after `prefix` and leave out an empty list itself.
            if (p.write) {
                p.write(object, w, prefix);
                break;
            }
            const Value v = p.get(object);
            if (!v.AsList().empty()) {
                writeName(w, prefix, p, ".Strings");
                w.WriteValue(v);
            }
            break;
        }
        default: {
            // Here too the table's writer is left to write the name and to skip a default value;
            // the comparison below is not reached.
            if (p.write) {
                p.write(object, w, prefix);
                break;
            }
            const Value v = p.get(object);
            if (p.defaultValue && v == *p.defaultValue) break;
            writeName(w, prefix, p);
            w.WriteValue(v);
        }
        }
    }
    // Defined properties follow the table's, as in PersistentToProperties.
    StreamingFiler filer(prefix, w);
    mutableObject.DefineProperties(filer);
}

/// One object as ValueWriter::WriteObject writes its ObjectData (no flags), its children
/// after it.
void writeComponent(ValueWriter& w, const Component& c) {
    if (const QByteArray stored = c.StoredClassName(); !stored.isEmpty()) w.WriteName({}, stored);
    else w.WriteStr(c.StreamClassName());
    w.WriteStr(c.StreamName());
    // A component answering true has written its properties itself. One answering false must have
    // written nothing, or they would stand in the stream twice.
    if (!c.WriteStreamProperties(w)) writeProperties(w, c, QByteArray());
    // This mark ends the properties and the one after the children ends their list, so even a
    // component with neither is followed by two.
    w.WriteListEnd();
    c.GetStreamChildren([&](const Component& child) { writeComponent(w, child); });
    w.WriteListEnd();
}

}  // namespace

void WriteComponentInto(QByteArray& out, const Component& root) {
    ValueWriter w;
    // The buffer is handed to the writer and comes back only with TakeData, so `out` is not to be
    // relied on while the tree is being written.
    w.Continue(std::move(out));
    w.WriteSignature("TPF0");
    writeComponent(w, root);
    out = w.TakeData();
}

QByteArray WriteComponent(const Component& root) {
    QByteArray out;
    WriteComponentInto(out, root);
    return out;
}

// Creates the root from its stored class name and reads the tree into it. If an error is thrown,
// the root is destroyed along with the children it has adopted.
std::unique_ptr<Component> ReadComponent(const ObjectData& data, const ReadOptions& options) {
    const ClassRegistry& registry = options.registry ? *options.registry : ClassRegistry::Global();
    std::unique_ptr<Component> root = registry.Create(data.className);
    // Thrown directly and not offered to onError: without a root there is nothing that could be
    // returned.
    if (!root)
        throw StreamError(StreamErrorKind::UnknownClass, QStringLiteral("Class %1 not found").arg(data.className), data.pos);
    root->BeginLoading();
    ObjectReader reader(options, true);
    reader.NoteRead(*root);
    reader.ReadInto(*root, data);
    reader.Finish();
    return root;
}

// Reads into a component the caller already has; the class name in `data` is not compared with it.
// After a thrown error the root remains, filled as far as reading got.
void ReadComponentInto(Component& root, const ObjectData& data, const ReadOptions& options) {
    root.BeginLoading();
    ObjectReader reader(options, true);
    reader.NoteRead(root);
    reader.ReadInto(root, data);
    reader.Finish();
}

// Both formats are first turned into ObjectData, so binary and text input follow the same path
// from there on.
std::unique_ptr<Component> ReadComponent(const QByteArray& bytes, const ReadOptions& options) {
    switch (DetectFormat(bytes)) {
    case StreamFormat::Binary: return ReadComponent(ReadObjectBinary(bytes), options);
    case StreamFormat::Text: return ReadComponent(ParseObjectText(bytes), options);
    case StreamFormat::Unknown: break;
    }
    throw StreamError(StreamErrorKind::BadSignature, QStringLiteral("Invalid stream format"), SourcePos::AtOffset(0));
}

// Sets properties on a single object, without children and without BeginLoading or Loaded.
// References by name count as errors here, though nil is accepted.
void ReadProperties(Persistent& object, const std::vector<Property>& properties, const ReadOptions& options) {
    ObjectReader reader(options, false);
    reader.ApplyProperties(object, properties, QString());
}

}  // namespace stream

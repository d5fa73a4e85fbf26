/*
 * Lets scripts reach rich-text components by member name. One static table holds the plain
 * properties, each row pairing a name and type with a getter and, where writable, a setter, so
 * describing, reading, writing and binding a property start from the same lookup. Methods take a
 * separate route, from a fixed name list through parameter lists to a call that reads its
 * arguments by position. Names found in neither place pass to the parent adapter; the data-aware
 * adapter settles AutoDisplay first and hands the rest to the rich-text one.
 */
#include "report/model/rich_text_adapters.h"

#include <QIODevice>

#include <functional>
#include <typeinfo>

namespace {

bool is(const QString& a, const char* b) { return raNameIs(a, b); }

using T = TppCustomRichText;

// One scriptable property. The functions take the component by reference, so the caller must have
// cast and null-checked the object first.
struct Name {
    const char* name;
    TraDataType type;
    std::function<QVariant(T&)> get;
    std::function<void(T&, const QVariant&)> set;  ///< empty: read-only
};

// Built on the first call and constant afterwards, which is what lets find return pointers to
// entries and MemberAccess keep them in its lambdas.
const std::vector<Name>& names() {
    // Rows ending in {} have no setter. RichText crosses as Latin-1, one character per byte: byte
    // 0xE9 reads as U+00E9 and is written back as 0xE9, while a character above U+00FF has no
    // Latin-1 form and is lost on writing.
    static const std::vector<Name> list = {
        {"EndCharPos", TraDataType::daInteger, [](T& r) { return QVariant(r.EndCharPos()); }, {}},
        {"StartCharPos", TraDataType::daInteger, [](T& r) { return QVariant(r.StartCharPos()); }, {}},
        {"RichText", TraDataType::daString, [](T& r) { return QVariant(QString::fromLatin1(r.GetRichText())); },
         [](T& r, const QVariant& v) { r.SetRichText(v.toString().toLatin1()); }},
        {"RichTextStream", TraDataType::daString, [](T& r) { return QVariant(QString::fromLatin1(r.RichTextStream())); },
         {}},
        {"SelLength", TraDataType::daInteger, [](T& r) { return QVariant(r.SelLength()); },
         [](T& r, const QVariant& v) { r.SetSelLength(v.toInt()); }},
        {"SelStart", TraDataType::daInteger, [](T& r) { return QVariant(r.SelStart()); },
         [](T& r, const QVariant& v) { r.SetSelStart(v.toInt()); }},
        {"SelText", TraDataType::daString, [](T& r) { return QVariant(r.SelText()); },
         [](T& r, const QVariant& v) { r.SetSelText(v.toString()); }},
        {"PlainText", TraDataType::daBoolean, [](T& r) { return QVariant(r.PlainText()); },
         [](T& r, const QVariant& v) { r.SetPlainText(v.toBool()); }},
        {"Paragraph", TraDataType::daClass, [](T& r) { return QVariant::fromValue<QObject*>(r.Paragraph()); }, {}},
        {"SelAttributes", TraDataType::daClass, [](T& r) { return QVariant::fromValue<QObject*>(r.SelAttributes()); }, {}},
    };
    return list;
}

// The first match wins; null tells the caller to try the parent adapter.
const Name* find(const QString& aName) {
    for (const Name& n : names())
        if (is(aName, n.name)) return &n;
    return nullptr;
}

// GetParams and CallMethod treat the stream methods as their last, unnamed case. A name added here
// needs its own branch in both, or it is given an aStream parameter and handled as
// SaveToRTFStream.
const char* const kMethods[] = {"FindText", "LoadFromFile", "LoadFromRTFStream", "SaveToFile", "SaveToRTFStream"};

bool isMethod(const QString& aName) {
    for (const char* m : kMethods)
        if (is(aName, m)) return true;
    return false;
}

// A missing argument, or one without value storage, gives an invalid QVariant, which converts to
// an empty string, 0 or a null object, so a short call runs with those defaults.
QVariant param(const TraParamList& params, int index) {
    if (index >= params.Count() || !params.Param(index).Value) return {};
    return *params.Param(index).Value;
}

}  // namespace

void TraTppCustomRichTextRTTI::GetPropList(TClass aClass, TraPropList& aPropList) const {
    TraTppStretchableRTTI::GetPropList(aClass, aPropList);
    for (const char* m : kMethods) aPropList.AddMethod(QString::fromLatin1(m));
}

bool TraTppCustomRichTextRTTI::GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const {
    for (const char* m : kMethods)
        if (is(aName, m)) {
            // Records the list's own spelling rather than the script's; true makes MethodToRec
            // fill Params through GetParams.
            MethodToRec(QString::fromLatin1(m), true, aPropRec);
            return true;
        }
    if (const Name* n = find(aName)) {
        const QString name = QString::fromLatin1(n->name);
        // A class property also needs its meta-object in the record. Whatever is not Paragraph is
        // taken to be SelAttributes, so a third daClass row would need its own case here. For the
        // other rows an empty setter becomes the read-only flag.
        if (n->type == TraDataType::daClass)
            ClassPropToRec(name, is(aName, "Paragraph") ? &TParaAttributes::staticMetaObject : &TTextAttributes::staticMetaObject,
                           true, aPropRec);
        else PropToRec(name, n->type, !n->set, aPropRec);
        return true;
    }
    return TraTppStretchableRTTI::GetPropRec(aClass, aName, aPropRec);
}

std::unique_ptr<TraParamList> TraTppCustomRichTextRTTI::GetParams(const QString& aName) const {
    if (!isMethod(aName)) return TraTppStretchableRTTI::GetParams(aName);
    auto params = std::make_unique<TraParamList>();
    // The order of these parameters must match CallMethod: positions 0 to 3 are the inputs and 4
    // receives the result.
    if (is(aName, "FindText")) {
        params->AddParam(QStringLiteral("SearchStr"), TraDataType::daString, nullptr, QString(), true, false);
        params->AddParam(QStringLiteral("StartPos"), TraDataType::daInteger, nullptr, QString(), false, false);
        params->AddParam(QStringLiteral("Length"), TraDataType::daInteger, nullptr, QString(), false, false);
        params->AddParam(QStringLiteral("Options"), TraDataType::daEnum, nullptr, QStringLiteral("TSearchType"), false,
                         false);
        params->AddParam(QStringLiteral("Result"), TraDataType::daInteger, nullptr, QString(), false, false);
    } else if (is(aName, "LoadFromFile") || is(aName, "SaveToFile")) {
        params->AddParam(QStringLiteral("aFileName"), TraDataType::daString, nullptr, QString(), false, false);
    } else {
        // Declared as a plain QObject; the narrowing to QIODevice happens in CallMethod.
        params->AddParam(QStringLiteral("aStream"), TraDataType::daClass, &QObject::staticMetaObject, QString(), false,
                         false);
    }
    return params;
}

bool TraTppCustomRichTextRTTI::CallMethod(QObject* aObject, const QString& aName, bool aGet,
                                          TraParamList& aParams) const {
    auto* r = qobject_cast<TppCustomRichText*>(aObject);
    // A null object or one of another class fails the cast, and the call goes to the parent even
    // when the name is one of kMethods.
    if (!r || !isMethod(aName)) return TraTppStretchableRTTI::CallMethod(aObject, aName, aGet, aParams);
    if (is(aName, "FindText")) {
        // Options: the combination of the search flags (1 whole word, 2 match case).
        const int at = r->FindText(param(aParams, 0).toString(), param(aParams, 1).toInt(), param(aParams, 2).toInt(),
                                   param(aParams, 3).toInt());
        // The result slot is optional: with only the four inputs the search still runs and its
        // position is dropped.
        if (aParams.Count() > 4) aParams.SetParamValue(4, at);
        return true;
    }
    if (is(aName, "LoadFromFile")) {
        // The check installed in raScriptPathCheck sees the path before the file is opened and may
        // replace it or throw; with none installed the path is used unchanged.
        r->LoadFromFile(raCheckScriptPath(param(aParams, 0).toString()));
        return true;
    }
    if (is(aName, "SaveToFile")) {
        r->SaveToFile(raCheckScriptPath(param(aParams, 0).toString()));
        return true;
    }
    // Only the stream methods get this far. A null argument, or an object that is not a QIODevice,
    // fails the call before anything is dereferenced.
    auto* stream = qobject_cast<QIODevice*>(param(aParams, 0).value<QObject*>());
    if (!stream) return false;
    if (is(aName, "LoadFromRTFStream")) r->LoadFromRTFStream(*stream);
    else r->SaveToRTFStream(*stream);
    return true;
}

bool TraTppCustomRichTextRTTI::GetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    auto* r = qobject_cast<TppCustomRichText*>(aObject);
    // A null r skips the table, so a getter runs only on an object that passed the cast.
    if (const Name* n = r ? find(aName) : nullptr) {
        aValue = n->get(*r);
        return true;
    }
    return TraTppStretchableRTTI::GetPropValue(aObject, aName, aValue);
}

bool TraTppCustomRichTextRTTI::SetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    auto* r = qobject_cast<TppCustomRichText*>(aObject);
    if (const Name* n = r ? find(aName) : nullptr) {
        // A read-only name ends here: the parent is not asked, so writing StartCharPos answers
        // false.
        if (!n->set) return false;
        n->set(*r, aValue);
        return true;
    }
    return TraTppStretchableRTTI::SetPropValue(aObject, aName, aValue);
}

bool TraTppDBRichTextRTTI::GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const {
    if (is(aName, "AutoDisplay")) {
        PropToRec(QStringLiteral("AutoDisplay"), TraDataType::daBoolean, false, aPropRec);
        return true;
    }
    return TraTppCustomRichTextRTTI::GetPropRec(aClass, aName, aPropRec);
}

bool TraTppDBRichTextRTTI::GetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    auto* r = qobject_cast<TppDBRichText*>(aObject);
    // A rich text of another class fails the cast, and its AutoDisplay is left to the parent
    // chain.
    if (r && is(aName, "AutoDisplay")) {
        aValue = r->AutoDisplay();
        return true;
    }
    return TraTppCustomRichTextRTTI::GetPropValue(aObject, aName, aValue);
}

bool TraTppDBRichTextRTTI::SetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    auto* r = qobject_cast<TppDBRichText*>(aObject);
    if (r && is(aName, "AutoDisplay")) {
        r->SetAutoDisplay(aValue.toBool());
        return true;
    }
    return TraTppCustomRichTextRTTI::SetPropValue(aObject, aName, aValue);
}

TraMemberAccessPtr TraTppCustomRichTextRTTI::MemberAccess(TClass aClass, const QString& aName) const {
    // The bound access bypasses the virtual GetPropValue and SetPropValue, so it is given only by
    // exactly this adapter class. A subclass that inherits this method may override those two, and
    // gets the by-name access, which calls them.
    if (typeid(*this) != typeid(TraTppCustomRichTextRTTI)) return TraRTTI::MemberAccess(aClass, aName);
    if (const Name* n = find(aName)) {
        // (Bound to the entry: the access serves rich texts, as GetPropValue's cast finds them.)
        if (!aClass || !aClass->inherits(&T::staticMetaObject)) return TraRTTI::MemberAccess(aClass, aName);
        // Left empty for a read-only row, which makes the access's Set answer false, as
        // SetPropValue does.
        std::function<void(QObject*, const QVariant&)> set;
        // The captured n points into the static table and stays valid with it. The static_cast
        // checks nothing at call time; it relies on the inherits test above.
        if (n->set) set = [n](QObject* o, const QVariant& v) { n->set(*static_cast<T*>(o), v); };
        return raAccessOf([n](QObject* o) { return n->get(*static_cast<T*>(o)); }, set);
    }
    return RTTIInstance<TraTppStretchableRTTI>().MemberAccess(aClass, aName);
}

TraMemberAccessPtr TraTppDBRichTextRTTI::MemberAccess(TClass aClass, const QString& aName) const {
    if (typeid(*this) != typeid(TraTppDBRichTextRTTI)) return TraRTTI::MemberAccess(aClass, aName);
    if (is(aName, "AutoDisplay")) {
        if (!aClass || !aClass->inherits(&TppDBRichText::staticMetaObject)) return TraRTTI::MemberAccess(aClass, aName);
        TraTypedReads reads;
        // The typed pair moves a script's Boolean without a QVariant in between; the generic pair
        // below serves Get and Set.
        reads.boolean = [](QObject* o) { return static_cast<TppDBRichText*>(o)->AutoDisplay(); };
        TraTypedWrites writes;
        writes.boolean = [](QObject* o, bool v) { static_cast<TppDBRichText*>(o)->SetAutoDisplay(v); };
        return raAccessOf([](QObject* o) { return QVariant(static_cast<TppDBRichText*>(o)->AutoDisplay()); },
                          [](QObject* o, const QVariant& v) { static_cast<TppDBRichText*>(o)->SetAutoDisplay(v.toBool()); },
                          reads, writes);
    }
    // Asks the shared instance instead of calling the inherited method on this object, whose type
    // would fail that method's typeid test and yield only by-name access.
    return RTTIInstance<TraTppCustomRichTextRTTI>().MemberAccess(aClass, aName);
}

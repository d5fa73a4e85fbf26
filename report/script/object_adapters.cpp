/*
 * Lets scripts use lists, string lists, fonts, bitmaps and pictures by member name, and confines
 * the files these objects load and save to a list of allowed folders. Static member tables
 * describe what an adapter adds to its base: the describing calls answer from the table, the
 * reading, writing and calling ones compare the name and act on the object, and a name that is not
 * handled goes to the base adapter. Bound accesses skip those comparisons for members read often.
 * RegisterObjectAdapters sets everything up once, including the views that show a report object's
 * lines as a string list and write changes back. A path must pass CheckedScriptPath before its
 * file is opened.
 */
#include "report/script/object_adapters.h"

#include "report/page/class_library.h"
#include "report/script/errors.h"

#include "report/model/report_adapters.h"
#include "report/page/report_font.h"
#include "report/script/enum_types.h"

#include "platform/settings/ini_file.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <typeinfo>
#include <utility>

// ---- Allowed folders -------------------------------------------------------------------

namespace script {

namespace {

// Built at the first call, with the scripts folder under the application data as its one entry. It
// is returned by reference so that SetScriptFolders and LoadScriptFolders can replace the list
// that CheckedScriptPath reads.
QStringList& folders() {
    static QStringList list{QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                            QStringLiteral("/scripts")};
    return list;
}

/// The real path: links and ".." resolved; for a file that does not exist yet, its
/// folder's real path and its name. Empty when the folder does not exist either.
QString realPath(const QString& aPath) {
    const QFileInfo info(aPath);
    if (info.exists())
        return info.canonicalFilePath();
    // The file itself cannot be resolved while it does not exist, so its folder is resolved
    // instead: "/data/x/../scripts/new.txt" becomes "/data/scripts/new.txt" when /data/x and
    // /data/scripts are plain folders.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    // A path ending in a slash names no file. A last part of "." or ".." would be appended
    // unresolved, and the text comparison in CheckedScriptPath would then judge a path that leads
    // somewhere else.
    if (folder.isEmpty() || info.fileName().isEmpty() || info.fileName() == QLatin1String("..") ||
        info.fileName() == QLatin1String("."))
        return {};
    return folder + QLatin1Char('/') + info.fileName();
}

}  // namespace

// Replaces the whole list, the default folder included. With an empty list CheckedScriptPath
// refuses every path.
void SetScriptFolders(const QStringList& aFolders) {
    folders() = aFolders;
}

QStringList ScriptFolders() {
    return folders();
}

// Starts again from the default folder and adds the configured ones after it, so calling it twice
// does not pile folders up. A setting of "/a; ;/b" gives the default, "/a" and "/b": the blank
// part survives the split but is dropped once trimmed.
void LoadScriptFolders(const QString& aSettingsFile) {
    QStringList list{QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/scripts")};
    const settings::IniFile ini(aSettingsFile);
    for (const QString& folder : ini.ReadString(QStringLiteral("CodeManager"), QStringLiteral("ScriptFolders"))
                                     .split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!folder.trimmed().isEmpty())
            list << folder.trimmed();
    folders() = list;
}

// Returns the resolved path, and callers open that one rather than the text they were given, so
// the file opened is the one that was compared. A path that resolves to nothing is refused like
// one outside the folders, and the message quotes the path as the script wrote it.
QString CheckedScriptPath(const QString& aPath) {
    const QString real = realPath(aPath);
    if (!real.isEmpty()) {
        for (const QString& folder : folders()) {
            // Resolved at each check, so a folder created after the list was set counts from then
            // on, and links in the folder's own path are followed just as in the file's. A missing
            // folder gives an empty root, which must be skipped: with the slash added it would
            // match any path starting with "/".
            const QString root = QFileInfo(folder).canonicalFilePath();
            // The slash ends the folder's name: "/data/scripts" admits "/data/scripts/a.txt" but
            // not "/data/scripts2/a.txt". The folder itself is refused too, as its path has no
            // slash after it.
            if (!root.isEmpty() && real.startsWith(root + QLatin1Char('/')))
                return real;
        }
    }
    throw EScriptRunError(QStringLiteral("Access to \"%1\" is not allowed: scripts may read and write files only "
                                         "in the script folders")
                              .arg(aPath));
}

}  // namespace script

// ---- Adapters --------------------------------------------------------------------------

namespace {

// The member tables and the chains of name tests both compare through this function, so a name
// found in a table is also recognised by the code that carries it out.
bool is(const QString& a, const char* b) { return raNameIs(a, b); }

struct Param {
    const char* name;
    TraDataType kind;
    // Marks a parameter that the method hands back to the caller, such as Find's Index.
    bool isVar = false;
};

// One row of a member table. Rows are filled by position, so the order of these fields is part of
// each table below; a new field belongs at the end with a default value.
struct Member {
    const char* name;
    enum Kind { Property, ReadOnlyProperty, Array, Method } kind;
    // Rows of arrays and methods hold daMethod here, and describe does not read it for them.
    TraDataType type;  ///< a property's kind
    std::vector<Param> params;  ///< of arrays and methods, a function's Result last
    // False keeps the member out of GetPropList while findMember still finds it, so scripts can
    // use it though it is not listed (Append, First, Last).
    bool listed = true;
    const char* typeName = nullptr;  ///< of an enumerated property
};

using D = TraDataType;

// The position of a parameter in a row is the index TraTStringsRTTI::CallMethod reads or writes:
// Add has String at 0 and its Result at 1, AddObject its Result at 2. A change in a row's
// parameters therefore needs the same change in that method, and a new row needs a branch that
// carries it out.
const std::vector<Member>& stringsMembers() {
    static const std::vector<Member> members = {
        {"Count", Member::ReadOnlyProperty, D::daInteger, {}},
        {"Objects", Member::Array, D::daMethod, {{"Index", D::daInteger}, {"Result", D::daClass}}},
        {"Strings", Member::Array, D::daMethod, {{"Index", D::daInteger}, {"Result", D::daString}}},
        {"Text", Member::Property, D::daString, {}},
        {"Names", Member::Array, D::daMethod, {{"Index", D::daInteger}, {"Result", D::daString}}},
        {"Values", Member::Array, D::daMethod, {{"Name", D::daString}, {"Result", D::daString}}},
        {"Add", Member::Method, D::daMethod, {{"String", D::daString}, {"Result", D::daInteger}}},
        {"AddObject", Member::Method, D::daMethod,
         {{"String", D::daString}, {"Object", D::daClass}, {"Result", D::daInteger}}},
        {"AddStrings", Member::Method, D::daMethod, {{"Strings", D::daClass}}},
        {"BeginUpdate", Member::Method, D::daMethod, {}},
        {"Clear", Member::Method, D::daMethod, {}},
        {"Delete", Member::Method, D::daMethod, {{"Index", D::daInteger}}},
        {"EndUpdate", Member::Method, D::daMethod, {}},
        {"Equals", Member::Method, D::daMethod, {{"Strings", D::daClass}, {"Result", D::daBoolean}}},
        {"Exchange", Member::Method, D::daMethod, {{"Index1", D::daInteger}, {"Index2", D::daInteger}}},
        {"IndexOf", Member::Method, D::daMethod, {{"String", D::daString}, {"Result", D::daInteger}}},
        {"IndexOfName", Member::Method, D::daMethod, {{"String", D::daString}, {"Result", D::daInteger}}},
        {"IndexOfObject", Member::Method, D::daMethod, {{"Object", D::daClass}, {"Result", D::daInteger}}},
        {"Insert", Member::Method, D::daMethod, {{"Index", D::daInteger}, {"S", D::daString}}},
        {"InsertObject", Member::Method, D::daMethod,
         {{"Index", D::daInteger}, {"S", D::daString}, {"aObject", D::daClass}}},
        {"LoadFromFile", Member::Method, D::daMethod, {{"FileName", D::daString}}},
        {"Move", Member::Method, D::daMethod, {{"CurIndex", D::daInteger}, {"NewIndex", D::daInteger}}},
        {"SaveToFile", Member::Method, D::daMethod, {{"FileName", D::daString}}},
        {"Append", Member::Method, D::daMethod, {{"String", D::daString}}, false},
    };
    return members;
}

// First and Last take no arguments, so their Result sits at index 0, while it is at index 1 for
// Items, Add, IndexOf and Remove. TraTListRTTI::CallMethod uses these same positions.
const std::vector<Member>& objectListMembers() {
    static const std::vector<Member> members = {
        {"Count", Member::ReadOnlyProperty, D::daInteger, {}},
        {"Items", Member::Array, D::daMethod, {{"Index", D::daInteger}, {"Result", D::daClass}}},
        {"Add", Member::Method, D::daMethod, {{"Item", D::daClass}, {"Result", D::daInteger}}},
        {"Clear", Member::Method, D::daMethod, {}},
        {"Delete", Member::Method, D::daMethod, {{"Index", D::daInteger}}},
        {"Exchange", Member::Method, D::daMethod, {{"Index1", D::daInteger}, {"Index2", D::daInteger}}},
        {"IndexOf", Member::Method, D::daMethod, {{"Item", D::daClass}, {"Result", D::daInteger}}},
        {"Insert", Member::Method, D::daMethod, {{"Index", D::daInteger}, {"Item", D::daClass}}},
        {"Move", Member::Method, D::daMethod, {{"CurIndex", D::daInteger}, {"NewIndex", D::daInteger}}},
        {"Remove", Member::Method, D::daMethod, {{"Item", D::daClass}, {"Result", D::daInteger}}},
        {"First", Member::Method, D::daMethod, {{"Result", D::daClass}}, false},
        {"Last", Member::Method, D::daMethod, {{"Result", D::daClass}}, false},
    };
    return members;
}

// Holds just what a string list adds to the strings' table; TraTStringListRTTI looks here first
// and then asks the strings' adapter.
const std::vector<Member>& stringListMembers() {
    // Find hands the position back in Index (a var parameter).
    static const std::vector<Member> members = {
        {"Sorted", Member::Property, D::daBoolean, {}},
        {"Find", Member::Method, D::daMethod,
         {{"String", D::daString}, {"Index", D::daInteger, true}, {"Result", D::daBoolean}}},
        {"Sort", Member::Method, D::daMethod, {}},
    };
    return members;
}

// The pointer leads into a static table and stays valid after the call. Null tells the adapter to
// pass the name to its base.
const Member* findMember(const std::vector<Member>& members, const QString& aName) {
    for (const Member& m : members)
        if (is(aName, m.name))
            return &m;
    return nullptr;
}

// Arrays are entered as properties, since scripts write them like one. The adapters call their
// base's GetPropList first, so inherited names come before these.
void listMembers(const std::vector<Member>& members, TraPropList& aList) {
    for (const Member& m : members) {
        if (!m.listed)
            continue;
        if (m.kind == Member::Method)
            aList.AddMethod(QString::fromLatin1(m.name));
        else
            aList.AddProp(QString::fromLatin1(m.name));
    }
}

// Builds a new list at each call, owned by the caller. The tables name no class for object
// parameters, so each is declared as a plain QObject, and a method that needs more, such as
// AddStrings, casts the object itself.
std::unique_ptr<TraParamList> paramsOf(const Member& m) {
    auto list = std::make_unique<TraParamList>();
    for (const Param& p : m.params)
        list->AddParam(QString::fromLatin1(p.name), p.kind,
                       p.kind == D::daClass ? &QObject::staticMetaObject : nullptr, {}, false, p.isVar);
    return list;
}

// Turns a table row into the record a script's compiler or caller asks about. It fills the record
// through the TraRTTI helper for the row's kind and then sets what that helper is not told.
bool describe(const TraRTTI& rtti, const Member& m, TraPropRec& aRec) {
    const QString name = QString::fromLatin1(m.name);
    switch (m.kind) {
    case Member::Property:
    case Member::ReadOnlyProperty:
        TraRTTI::PropToRec(name, m.type, m.kind == Member::ReadOnlyProperty, aRec);
        // PropToRec receives the kind alone, so the enumeration's name is added afterwards.
        if (m.typeName)
            aRec.TypeName = QString::fromLatin1(m.typeName);
        return true;
    case Member::Array:
        rtti.ArrayPropToRec(name, aRec);
        // Names is the one array that cannot be assigned: its branch in CallMethod has no writing
        // side. The flag is set after ArrayPropToRec so that the helper cannot replace it.
        aRec.ReadOnly = is(name, "Names");
        return true;
    case Member::Method:
        rtti.MethodToRec(name, true, aRec);
        return true;
    }
    return false;
}

// Callers convert the result with toInt, toString and the like, so a value that cannot be
// converted arrives as 0 or an empty string instead of raising an error.
QVariant arg(TraParamList& aParams, int aIndex) {
    QVariant v;
    aParams.GetParamValue(aIndex, v);
    return v;
}

// Null when the parameter holds no object, so callers must expect null as well as an object of an
// unsuitable class.
QObject* objectArg(TraParamList& aParams, int aIndex) {
    return arg(aParams, aIndex).value<QObject*>();
}

}  // namespace

void TraTListRTTI::GetPropList(TClass aClass, TraPropList& aPropList) const {
    TraTObjectRTTI::GetPropList(aClass, aPropList);
    listMembers(objectListMembers(), aPropList);
}

bool TraTListRTTI::GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const {
    // An empty name stands for the default array property, so that List[2] means List.Items[2].
    // GetParams and CallMethod make the same substitution, and the three must agree.
    if (const Member* m = findMember(objectListMembers(), aName.isEmpty() ? QStringLiteral("Items") : aName))
        return describe(*this, *m, aPropRec);
    return TraTObjectRTTI::GetPropRec(aClass, aName, aPropRec);
}

std::unique_ptr<TraParamList> TraTListRTTI::GetParams(const QString& aName) const {
    if (const Member* m = findMember(objectListMembers(), aName.isEmpty() ? QStringLiteral("Items") : aName))
        return paramsOf(*m);
    return TraTObjectRTTI::GetParams(aName);
}

// Count is the table's one plain property; Items is an array and is read through CallMethod with
// its index.
bool TraTListRTTI::GetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    auto* list = qobject_cast<TList*>(aObject);
    if (list && is(aName, "Count")) {
        aValue = list->Count();
        return true;
    }
    return TraTObjectRTTI::GetPropValue(aObject, aName, aValue);
}

// Arguments are read from aParams by their position in objectListMembers, and a result is written
// back into its Result slot. aGet matters for Items alone, where it tells a read from an
// assignment. True means the name was handled here.
bool TraTListRTTI::CallMethod(QObject* aObject, const QString& aName, bool aGet, TraParamList& aParams) const {
    auto* list = qobject_cast<TList*>(aObject);
    if (!list)
        return TraTObjectRTTI::CallMethod(aObject, aName, aGet, aParams);
    const QString name = aName.isEmpty() ? QStringLiteral("Items") : aName;
    const auto object = [&](int i) { return objectArg(aParams, i); };
    if (is(name, "Items")) {
        // The Result slot serves both directions of an array property. Reading List.Items[2] puts
        // the object into slot 1; in List.Items[2] := X slot 0 holds 2 and slot 1 holds X.
        if (aGet)
            aParams.SetParamValue(1, QVariant::fromValue(list->Items(arg(aParams, 0).toInt())));
        else
            list->SetItems(arg(aParams, 0).toInt(), object(1));
    } else if (is(name, "Add")) {
        aParams.SetParamValue(1, list->Add(object(0)));
    } else if (is(name, "Clear")) {
        list->Clear();
    } else if (is(name, "Delete")) {
        list->Delete(arg(aParams, 0).toInt());
    } else if (is(name, "Exchange")) {
        list->Exchange(arg(aParams, 0).toInt(), arg(aParams, 1).toInt());
    } else if (is(name, "IndexOf")) {
        aParams.SetParamValue(1, list->IndexOf(object(0)));
    } else if (is(name, "Insert")) {
        list->Insert(arg(aParams, 0).toInt(), object(1));
    } else if (is(name, "Move")) {
        list->Move(arg(aParams, 0).toInt(), arg(aParams, 1).toInt());
    } else if (is(name, "Remove")) {
        aParams.SetParamValue(1, list->Remove(object(0)));
    } else if (is(name, "First")) {
        // An empty list gives a null object instead of asking for an index that does not exist;
        // Last does the same, where Count - 1 would be -1.
        aParams.SetParamValue(0, QVariant::fromValue(list->Count() ? list->Items(0) : nullptr));
    } else if (is(name, "Last")) {
        aParams.SetParamValue(0, QVariant::fromValue(list->Count() ? list->Items(list->Count() - 1) : nullptr));
    } else {
        // The base gets aName as it came in, not the substituted default name.
        return TraTObjectRTTI::CallMethod(aObject, aName, aGet, aParams);
    }
    return true;
}

void TraTStringsRTTI::GetPropList(TClass aClass, TraPropList& aPropList) const {
    TraTPersistentRTTI::GetPropList(aClass, aPropList);
    listMembers(stringsMembers(), aPropList);
}

bool TraTStringsRTTI::GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const {
    // Here the empty name means Strings, so that Lines[0] is Lines.Strings[0]; GetParams and
    // CallMethod below follow the same rule.
    if (const Member* m = findMember(stringsMembers(), aName.isEmpty() ? QStringLiteral("Strings") : aName))
        return describe(*this, *m, aPropRec);
    return TraTPersistentRTTI::GetPropRec(aClass, aName, aPropRec);
}

std::unique_ptr<TraParamList> TraTStringsRTTI::GetParams(const QString& aName) const {
    if (const Member* m = findMember(stringsMembers(), aName.isEmpty() ? QStringLiteral("Strings") : aName))
        return paramsOf(*m);
    return TraTPersistentRTTI::GetParams(aName);
}

// Serves the two plain properties, Count and Text. StringsCountAccess and StringsTextAccess give
// the same answers on a shorter path, so a change in what either property returns has to be made
// there as well.
bool TraTStringsRTTI::GetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    auto* list = qobject_cast<TStrings*>(aObject);
    if (list && is(aName, "Count")) {
        aValue = list->Count();
        return true;
    }
    if (list && is(aName, "Text")) {
        aValue = list->Text();
        return true;
    }
    return TraTPersistentRTTI::GetPropValue(aObject, aName, aValue);
}

namespace {

/// aObject as a TStrings (null: it is none); a string list (the lists scripts make and the
/// lists showing report objects' lines) without asking its class's ancestors.
TStrings* stringsOf(QObject* aObject) {
    // An equal meta-object shows that the object is a TStringList, which makes the static_cast
    // valid. A class derived from it with its own meta-object does not match and takes the
    // qobject_cast below.
    if (aObject && aObject->metaObject() == &TStringList::staticMetaObject)
        return static_cast<TStringList*>(aObject);
    return qobject_cast<TStrings*>(aObject);
}

/// A string list's Count read from the list (as the strings' adapter's GetPropValue reads it
/// for any TStrings), without the adapters' comparisons of the name and a QVariant; an object
/// that is no TStrings, and every write, through the access by name it stands beside.
class StringsCountAccess final : public TraMemberAccess {
public:
    // aByName must not be null: the fallbacks call it without a test.
    explicit StringsCountAccess(TraMemberAccessPtr aByName) : m_byName(std::move(aByName)) {}
    bool Get(QObject* aObject, QVariant& aValue) const override {
        if (TStrings* list = stringsOf(aObject)) {
            aValue = list->Count();
            return true;
        }
        return m_byName->Get(aObject, aValue);
    }
    bool Set(QObject* aObject, QVariant& aValue) const override { return m_byName->Set(aObject, aValue); }
    // Returns the same count as Get, straight into the script's integer; the two have to stay
    // alike, since which one runs depends on the width the caller reads in.
    bool GetInteger(QObject* aObject, qint32& aValue) const override {
        if (TStrings* list = stringsOf(aObject)) {
            aValue = list->Count();
            return true;
        }
        return m_byName->GetInteger(aObject, aValue);
    }
    bool SetInteger(QObject* aObject, qint32 aValue) const override { return m_byName->SetInteger(aObject, aValue); }

private:
    const TraMemberAccessPtr m_byName;
};

/// A string list's Text read from the list (as the strings' adapter's GetPropValue reads it
/// for any TStrings: the text the list keeps while its lines are unchanged), without the
/// adapters' comparisons of the name and a QVariant; an object that is no TStrings, and every
/// write (a shown list's change goes back to its object), through the access by name.
class StringsTextAccess final : public TraMemberAccess {
public:
    // As with the count's access, aByName is needed for writes and for objects that are no
    // TStrings, and must not be null.
    explicit StringsTextAccess(TraMemberAccessPtr aByName) : m_byName(std::move(aByName)) {}
    bool Get(QObject* aObject, QVariant& aValue) const override {
        if (TStrings* list = stringsOf(aObject)) {
            aValue = list->Text();
            return true;
        }
        return m_byName->Get(aObject, aValue);
    }
    bool Set(QObject* aObject, QVariant& aValue) const override { return m_byName->Set(aObject, aValue); }
    // Must give the same text as Get, which serves callers that hold a QVariant.
    bool GetString(QObject* aObject, QString& aValue) const override {
        if (TStrings* list = stringsOf(aObject)) {
            aValue = list->Text();
            return true;
        }
        return m_byName->GetString(aObject, aValue);
    }
    bool SetString(QObject* aObject, const QString& aValue) const override { return m_byName->SetString(aObject, aValue); }

private:
    const TraMemberAccessPtr m_byName;
};

}  // namespace

// Chooses how a member will be reached from then on, so the name comparisons are paid once here
// instead of at each read.
TraMemberAccessPtr TraTStringsRTTI::MemberAccess(TClass aClass, const QString& aName) const {
    TraMemberAccessPtr byName = TraRTTI::MemberAccess(aClass, aName);
    // An adapter derived from this one may read Count or Text in its own way, and the shortcuts
    // would pass over its GetPropValue. They are therefore given out by this exact adapter alone;
    // the string list's adapter gets them by asking this adapter's shared instance.
    if (typeid(*this) != typeid(TraTStringsRTTI))
        return byName;
    if (is(aName, "Count"))
        return std::make_shared<StringsCountAccess>(std::move(byName));
    if (is(aName, "Text"))
        return std::make_shared<StringsTextAccess>(std::move(byName));
    return byName;
}

bool TraTStringsRTTI::SetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    auto* list = qobject_cast<TStrings*>(aObject);
    if (list && is(aName, "Text")) {
        // A list that shows a report object's lines writes a change back to it (the string
        // list's adapter binds its members to this one, so its own SetPropValue is not asked).
        const bool shown = bool(list->OnChanged);
        // Taken before the text is replaced, as there would be nothing to compare with afterwards.
        // A list without a handler skips the copy.
        const QStringList before = shown ? list->Lines() : QStringList();
        list->SetText(aValue.toString());
        // Assigning lines equal to the present ones does not call the handler, so the report
        // object is not written to for nothing.
        if (shown && list->Lines() != before) list->OnChanged(list->Lines());
        return true;
    }
    return TraTPersistentRTTI::SetPropValue(aObject, aName, aValue);
}

// Dispatches on the name, with arguments and results at their positions in stringsMembers; for the
// arrays a write finds its new value in the Result slot. BeginUpdate and EndUpdate are accepted
// and do nothing, so scripts that bracket their changes with them still run. This method does not
// call OnChanged: TraTStringListRTTI::CallMethod compares the lines around it and does so.
bool TraTStringsRTTI::CallMethod(QObject* aObject, const QString& aName, bool aGet, TraParamList& aParams) const {
    auto* list = qobject_cast<TStrings*>(aObject);
    if (!list)
        return TraTPersistentRTTI::CallMethod(aObject, aName, aGet, aParams);
    const QString name = aName.isEmpty() ? QStringLiteral("Strings") : aName;
    if (is(name, "Strings")) {
        if (aGet)
            aParams.SetParamValue(1, list->Strings(arg(aParams, 0).toInt()));
        else
            list->SetStrings(arg(aParams, 0).toInt(), arg(aParams, 1).toString());
    } else if (is(name, "Objects")) {
        if (aGet)
            aParams.SetParamValue(1, QVariant::fromValue(list->Objects(arg(aParams, 0).toInt())));
        else
            list->SetObjects(arg(aParams, 0).toInt(), objectArg(aParams, 1));
    } else if (is(name, "Names")) {
        // describe marks Names read-only. A write that still arrives here changes nothing and
        // counts as handled.
        if (aGet)
            aParams.SetParamValue(1, list->Names(arg(aParams, 0).toInt()));
    } else if (is(name, "Values")) {
        // Indexed by a string, not a number: in Values['a'] := '1' slot 0 holds the name "a" and
        // slot 1 the value "1".
        if (aGet)
            aParams.SetParamValue(1, list->Values(arg(aParams, 0).toString()));
        else
            list->SetValues(arg(aParams, 0).toString(), arg(aParams, 1).toString());
    } else if (is(name, "Add")) {
        // A plain Add is an AddObject with no object, and the index it returns becomes the Result.
        // Append does the same but has no Result slot to fill.
        aParams.SetParamValue(1, list->AddObject(arg(aParams, 0).toString(), nullptr));
    } else if (is(name, "Append")) {
        list->AddObject(arg(aParams, 0).toString(), nullptr);
    } else if (is(name, "AddObject")) {
        aParams.SetParamValue(2, list->AddObject(arg(aParams, 0).toString(), objectArg(aParams, 1)));
    } else if (is(name, "AddStrings")) {
        // An argument that is null or no TStrings adds nothing and raises no error.
        if (auto* other = qobject_cast<TStrings*>(objectArg(aParams, 0))) {
            const QStringList lines = other->Lines();  // a list may add itself
            // The bound comes from the copy, so it does not move while lines are added: a list of
            // two lines adding itself runs twice and ends with four. Bounded by the growing list,
            // the loop would not end.
            for (int i = 0; i < lines.size(); ++i)
                list->AddObject(lines.at(i), other->Objects(i));
        }
    } else if (is(name, "BeginUpdate") || is(name, "EndUpdate")) {
    } else if (is(name, "Clear")) {
        list->Clear();
    } else if (is(name, "Delete")) {
        list->Delete(arg(aParams, 0).toInt());
    } else if (is(name, "Equals")) {
        aParams.SetParamValue(1, list->Equals(qobject_cast<TStrings*>(objectArg(aParams, 0))));
    } else if (is(name, "Exchange")) {
        list->Exchange(arg(aParams, 0).toInt(), arg(aParams, 1).toInt());
    } else if (is(name, "IndexOf")) {
        aParams.SetParamValue(1, list->IndexOf(arg(aParams, 0).toString()));
    } else if (is(name, "IndexOfName")) {
        aParams.SetParamValue(1, list->IndexOfName(arg(aParams, 0).toString()));
    } else if (is(name, "IndexOfObject")) {
        aParams.SetParamValue(1, list->IndexOfObject(objectArg(aParams, 0)));
    } else if (is(name, "Insert")) {
        list->InsertObject(arg(aParams, 0).toInt(), arg(aParams, 1).toString(), nullptr);
    } else if (is(name, "InsertObject")) {
        list->InsertObject(arg(aParams, 0).toInt(), arg(aParams, 1).toString(), objectArg(aParams, 2));
    } else if (is(name, "Move")) {
        list->Move(arg(aParams, 0).toInt(), arg(aParams, 1).toInt());
    } else if (is(name, "LoadFromFile")) {
        // The check throws before the file is touched. The error below quotes the name the script
        // passed, not the resolved path.
        const QString path = script::CheckedScriptPath(arg(aParams, 0).toString());
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw EScriptRunError(QStringLiteral("Cannot open file \"%1\"").arg(arg(aParams, 0).toString()));
        // Reached once the file is open, so a refused path or a failed open leaves the list's
        // lines as they were. The bytes are read as UTF-8, the encoding SaveToFile writes.
        list->SetText(QString::fromUtf8(file.readAll()));
    } else if (is(name, "SaveToFile")) {
        const QString path = script::CheckedScriptPath(arg(aParams, 0).toString());
        // QSaveFile writes to a temporary file and puts it in place at commit, so a failure on the
        // way leaves an existing file with its old content.
        QSaveFile file(path);
        // The order matters: each step runs only if the one before succeeded, and without a commit
        // the destructor discards what was written.
        if (!file.open(QIODevice::WriteOnly) || file.write(list->Text().toUtf8()) < 0 || !file.commit())
            throw EScriptRunError(QStringLiteral("Cannot create file \"%1\"").arg(arg(aParams, 0).toString()));
    } else {
        return TraTPersistentRTTI::CallMethod(aObject, aName, aGet, aParams);
    }
    return true;
}

void TraTStringListRTTI::GetPropList(TClass aClass, TraPropList& aPropList) const {
    TraTStringsRTTI::GetPropList(aClass, aPropList);
    listMembers(stringListMembers(), aPropList);
}

bool TraTStringListRTTI::GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const {
    // An empty name matches none of these rows and goes on to the strings' adapter, where it
    // stands for Strings.
    if (const Member* m = findMember(stringListMembers(), aName))
        return describe(*this, *m, aPropRec);
    return TraTStringsRTTI::GetPropRec(aClass, aName, aPropRec);
}

std::unique_ptr<TraParamList> TraTStringListRTTI::GetParams(const QString& aName) const {
    if (const Member* m = findMember(stringListMembers(), aName))
        return paramsOf(*m);
    return TraTStringsRTTI::GetParams(aName);
}

// Adds Sorted; Count and Text come from the strings' adapter.
bool TraTStringListRTTI::GetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    auto* list = qobject_cast<TStringList*>(aObject);
    if (list && is(aName, "Sorted")) {
        aValue = list->Sorted();
        return true;
    }
    return TraTStringsRTTI::GetPropValue(aObject, aName, aValue);
}

// For exactly this adapter, names other than Sorted are bound on the strings' adapter's shared
// instance, because that one hands out the quick Count and Text accesses only for itself. A
// property that this adapter adds or treats differently must be tested here as Sorted is;
// otherwise the strings' adapter would be asked for it and not know the difference.
TraMemberAccessPtr TraTStringListRTTI::MemberAccess(TClass aClass, const QString& aName) const {
    if (typeid(*this) != typeid(TraTStringListRTTI) || is(aName, "Sorted"))
        return TraRTTI::MemberAccess(aClass, aName);
    return RTTIInstance<TraTStringsRTTI>().MemberAccess(aClass, aName);
}

bool TraTStringListRTTI::SetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    auto* list = qobject_cast<TStringList*>(aObject);
    if (!list || !is(aName, "Sorted"))
        return TraTStringsRTTI::SetPropValue(aObject, aName, aValue);  // (writes a shown list's change back)
    const bool shown = bool(list->OnChanged);  // only a shown list compares its lines
    const QStringList before = shown ? list->Lines() : QStringList();
    // Turning sorting on can reorder the lines, which is why they are compared below even though
    // no line was added or removed.
    list->SetSorted(aValue.toBool());
    // A list that shows a report object's lines writes a change back to it.
    if (shown && list->Lines() != before) list->OnChanged(list->Lines());
    return true;
}

// Wraps every string-list method, inherited ones included, in one comparison, so the single
// methods need not know about the write-back. A method that merely reads, such as IndexOf, leaves
// the lines equal and calls no handler.
bool TraTStringListRTTI::CallMethod(QObject* aObject, const QString& aName, bool aGet, TraParamList& aParams) const {
    auto* list = qobject_cast<TStringList*>(aObject);
    // A list that shows a report object's lines writes a change back to it. Only such a list
    // keeps a copy of its lines to compare: the copy would make every change of any other
    // list copy all of its lines first.
    const bool shown = list && list->OnChanged;
    const QStringList before = shown ? list->Lines() : QStringList();
    // An exception, for example from a refused path in LoadFromFile, leaves from here, so nothing
    // is written back to the report object.
    const bool done = callStringListMethod(aObject, aName, aGet, aParams);
    if (shown && list->Lines() != before) list->OnChanged(list->Lines());
    return done;
}

// The dispatch itself, kept apart from CallMethod so that its early returns cannot pass by the
// comparison made there.
bool TraTStringListRTTI::callStringListMethod(QObject* aObject, const QString& aName, bool aGet,
                                              TraParamList& aParams) const {
    auto* list = qobject_cast<TStringList*>(aObject);
    if (list && is(aName, "Find")) {
        // Find takes the position by reference. It starts with the caller's value and is handed
        // back in slot 1 whether or not the string was found; slot 2 says which.
        int index = arg(aParams, 1).toInt();
        const bool found = list->Find(arg(aParams, 0).toString(), index);
        aParams.SetParamValue(1, index);
        aParams.SetParamValue(2, found);
        return true;
    }
    if (list && is(aName, "Sort")) {
        list->Sort();
        return true;
    }
    return TraTStringsRTTI::CallMethod(aObject, aName, aGet, aParams);
}

namespace script {

namespace {

// (Texts that share their data are the same without comparing their characters.)
bool sameText(const QString& a, const QString& b) {
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

/// The string-list views of report objects' members found last on this thread, the last found
/// first (see the maker installed by RegisterObjectAdapters).
struct KeptView {
    // Becomes null by itself when the view is destroyed, as happens with its owner, so a kept
    // entry does not point at a deleted list.
    QPointer<TStringList> view;
    QString name;
};
// Four places per thread, so a script that goes back and forth between a few memos finds their
// views here. With more than four in turn, the maker falls back to searching the owner's children.
thread_local std::array<KeptView, 4> keptViews;
// Counts the renames of watched views. It is shared by all threads and therefore atomic, unlike
// the kept views, which each thread has for itself.
std::atomic<quint64> viewRenames{0};

/// Keeps aView first among the views found last, under the name it was found by. A view given
/// another name leaves them (it is watched from the first time it is kept).
void keepView(TStringList* aView, const QString& aName) {
    // Moves the last entry to the front, where the next line overwrites it: A, B, C, D becomes D,
    // A, B, C and then New, A, B, C. The view found longest ago drops out.
    std::rotate(keptViews.begin(), keptViews.end() - 1, keptViews.end());
    keptViews[0] = {aView, aName};
    static const char* const kWatched = "dossaraKeptViewWatched";
    // A view can drop out of the kept ones and come back many times. Without this mark each return
    // would connect another handler, and one rename would be counted several times.
    if (aView->property(kWatched).toBool())
        return;
    aView->setProperty(kWatched, true);
    // The view is also the connection's context, so the connection ends with it and the captured
    // pointer is not used after its destruction.
    QObject::connect(aView, &QObject::objectNameChanged, aView, [aView] {
        // Relaxed order is enough for a bare count: no other data is published through it.
        viewRenames.fetch_add(1, std::memory_order_relaxed);
        for (KeptView& k : keptViews)
            if (k.view.data() == aView)
                k = {};
    });
}

}  // namespace

// Returned by reference, so a caller can keep it and read the current count at any time without
// being able to change it.
const std::atomic<quint64>& StringsViewRenames() { return viewRenames; }

// Registers the classes and enumerations, installs the hooks through which report objects reach
// the path check and the string-list views, and registers the adapters at the end. Calls after the
// first do nothing.
void RegisterObjectAdapters() {
    static bool done = false;
    if (done)
        return;
    // Set before the work starts, so a call that comes back here during the registration returns
    // at once.
    done = true;
    for (TClass cls : {&TBitmap::staticMetaObject, &TGraphic::staticMetaObject, &TList::staticMetaObject,
                       &TPicture::staticMetaObject, &TStrings::staticMetaObject, &TStringList::staticMetaObject})
        report::RegisterClass(cls);
    // Looked up first, so a type already registered under this name is kept.
    if (!::FindEnumType(QStringLiteral("TTransparentMode")))
        ::RegisterEnumType(QStringLiteral("TTransparentMode"), EnumTypeOf(TTransparentMode{}));
    // The enumerated types of members and parameters of the report adapters.
    static const report::EnumType bandType = report::MakeEnumType(
        "TppBandType", "btHeader, btTitle, btColumnHeader, btGroupHeader, btDetail, btGroupFooter, btColumnFooter, "
                       "btSummary, btFooter, btPageStyle");
    static const report::EnumType searchType = report::MakeEnumType("TSearchType", "stWholeWord, stMatchCase");
    // There are two registries, the report's and the script's. Each is asked separately, since a
    // type may be present in one and missing in the other.
    for (const report::EnumType* type : {&bandType, &searchType}) {
        if (!report::FindEnumType(type->name))
            report::RegisterEnumType(*type);
        if (!::FindEnumType(type->name))
            ::RegisterEnumType(type->name, *type);
    }
    // Code that asks this hook gets the same folders and the same EScriptRunError as the file
    // methods of lists and pictures.
    raScriptPathCheck() = [](const QString& aPath) { return script::CheckedScriptPath(aPath); };
    // String-list members of report objects (a memo's Lines) show as a string list of the
    // object, kept across reads and made to show the object's lines at every reading (a list
    // already showing them is left as it is), whose changes go back to the object.
    raStringsView() = [](QObject* aOwner, const QString& aViewName, const QStringList& aLines,
                         const std::function<TraStringsWriteBack()>& aWriteBack) -> QObject* {
        if (!aOwner) return nullptr;
        // The view found last is kept (per thread): it is the one a search would find while
        // it is still a child of the owner under that name (only this maker names them, one
        // per owner and name). Its name is not read again at each use: a view leaves the kept
        // ones when it is given another name (which no script member does, but a view named
        // otherwise is no longer the one a search finds).
        TStringList* view = nullptr;
        // The parent is compared as well as the name, because two memos each have a view of the
        // same name. A destroyed view reads as null and is passed over.
        for (std::size_t i = 0; i < keptViews.size() && !view; ++i) {
            TStringList* v = keptViews[i].view.data();
            if (v && v->parent() == aOwner && sameText(keptViews[i].name, aViewName)) {
                view = v;
                // Brings the hit to the front and keeps the order of the others: found at 2 in A,
                // B, C, D, the first three places turn into C, A, B and D stays. At 0 there is
                // nothing to move.
                if (i > 0)
                    std::rotate(keptViews.begin(), keptViews.begin() + std::ptrdiff_t(i),
                                keptViews.begin() + std::ptrdiff_t(i) + 1);
            }
        }
        if (!view) {
            // Direct children only: an object nested in the owner may have a view of the same name
            // that shows its own lines.
            view = aOwner->findChild<TStringList*>(aViewName, Qt::FindDirectChildrenOnly);
            if (!view) {
                // The owner is the parent and deletes the view with itself, so whoever receives
                // the view must not delete it.
                view = new TStringList(aOwner);
                // Named before keepView starts watching it, so this first naming is not counted as
                // a rename.
                view->setObjectName(aViewName);
            }
            keepView(view, aViewName);
        }
        // Runs for kept, found and new views alike, because the object's lines may have changed
        // since the last reading.
        view->ShowLines(aLines);
        // aWriteBack makes the handler and is not the handler itself, so it is called once, when
        // the view has none, and not at each reading. If it is empty, an older handler is dropped
        // and later changes stay in the view without reaching the object.
        if (!aWriteBack) {
            if (view->OnChanged)
                view->OnChanged = nullptr;
        } else if (!view->OnChanged) {
            view->OnChanged = aWriteBack();
        }
        return view;
    };
    raStringsLines() = [](QObject* aStrings, QStringList& aLines) {
        auto* list = qobject_cast<TStrings*>(aStrings);
        // False leaves aLines as it was, so the caller can tell an object without lines from an
        // empty list.
        if (!list) return false;
        aLines = list->Lines();
        return true;
    };
    report::RegisterReportAdapters();
    raObjectRTTI::Initialize();
}

}  // namespace script

namespace raObjectRTTI {

// Registers the adapters' shared instances; Finalize undoes it. There is no guard against a second
// call here: RegisterObjectAdapters provides it for its own call.
void Initialize() {
    raRegisterRTTI<TraTBitmapRTTI>();
    raRegisterRTTI<TraTFontRTTI>();
    // Scripts name the report font by the class library's name.
    raGetRTTIClassList().push_back({QStringLiteral("TFont"), &RTTIInstance<TraTFontRTTI>()});
    raRegisterRTTI<TraTGraphicRTTI>();
    raRegisterRTTI<TraTListRTTI>();
    raRegisterRTTI<TraTPictureRTTI>();
    raRegisterRTTI<TraTStringsRTTI>();
    raRegisterRTTI<TraTStringListRTTI>();
}

// Takes out what Initialize put in. RegisterObjectAdapters remembers that it has run, so calling
// it again does not bring the adapters back; Initialize has to be called directly for that.
void Finalize() {
    raUnRegisterRTTI(RTTIInstance<TraTBitmapRTTI>());
    raUnRegisterRTTI(RTTIInstance<TraTFontRTTI>());
    auto& list = raGetRTTIClassList();  // the second name of the font adapter
    // Compares both the adapter and the name, so a "TFont" entry belonging to another adapter
    // stays in the list.
    std::erase_if(list, [](const TraRTTIEntry& e) {
        return e.Adapter == &RTTIInstance<TraTFontRTTI>() && e.Name == QLatin1String("TFont");
    });
    raUnRegisterRTTI(RTTIInstance<TraTGraphicRTTI>());
    raUnRegisterRTTI(RTTIInstance<TraTListRTTI>());
    raUnRegisterRTTI(RTTIInstance<TraTPictureRTTI>());
    raUnRegisterRTTI(RTTIInstance<TraTStringsRTTI>());
    raUnRegisterRTTI(RTTIInstance<TraTStringListRTTI>());
}

}  // namespace raObjectRTTI

// ---- Graphics --------------------------------------------------------------------------

namespace {

// Reads the whole file into memory and decodes it from there. A refused path, a file that cannot
// be opened and content that is no picture each throw EScriptRunError, so a caller that assigns
// the result keeps its old picture on failure.
paint::Picture readPictureFile(const QString& aFileName) {
    const QString path = script::CheckedScriptPath(aFileName);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EScriptRunError(QStringLiteral("Cannot open file \"%1\"").arg(aFileName));
    base::Result<paint::Picture> picture = paint::Picture::FromData(file.readAll());
    if (!picture)
        throw EScriptRunError(QStringLiteral("\"%1\" is not a picture: %2").arg(aFileName, picture.error().text));
    return *picture;
}

// Shared by the graphics' SaveToFile methods. Empty bytes are valid and make an empty file, since
// a write of nothing returns 0 and only a negative result is an error. An existing file is
// replaced at commit and not before.
void writeFile(const QString& aFileName, const QByteArray& aBytes) {
    const QString path = script::CheckedScriptPath(aFileName);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(aBytes) < 0 || !file.commit())
        throw EScriptRunError(QStringLiteral("Cannot create file \"%1\"").arg(aFileName));
}

// Normal is no style of its own but the absence of the other four, and so it is handled apart from
// them wherever these names are read or written.
const std::vector<Member>& fontMembers() {
    static const std::vector<Member> members = {
        {"Bold", Member::Property, D::daBoolean, {}},
        {"Italic", Member::Property, D::daBoolean, {}},
        {"Normal", Member::Property, D::daBoolean, {}},
        {"Underline", Member::Property, D::daBoolean, {}},
        {"Strikeout", Member::Property, D::daBoolean, {}},
    };
    return members;
}

// The file methods' parameters here are not what scripts see: TraTGraphicRTTI answers with
// fileParams for them.
const std::vector<Member>& graphicMembers() {
    static const std::vector<Member> members = {
        {"Empty", Member::ReadOnlyProperty, D::daBoolean, {}},
        {"Transparent", Member::Property, D::daBoolean, {}},
        {"LoadFromFile", Member::Method, D::daMethod, {{"Filename", D::daString}}},
        {"SaveToFile", Member::Method, D::daMethod, {{"Filename", D::daString}}},
    };
    return members;
}

// The type name must be the one RegisterObjectAdapters registers the enumeration under. The row
// spells out its listed flag because fields are filled by position and the type name comes after
// it.
const std::vector<Member>& bitmapMembers() {
    static const std::vector<Member> members = {
        {"TransparentColor", Member::Property, D::daInteger, {}},
        {"TransparentMode", Member::Property, D::daEnum, {}, true, "TTransparentMode"},
    };
    return members;
}

// Holds methods only, and TraTPictureRTTI::GetPropRec relies on that.
const std::vector<Member>& pictureMembers() {
    static const std::vector<Member> members = {
        {"LoadFromFile", Member::Method, D::daMethod, {{"Filename", D::daString}}},
        {"SaveToFile", Member::Method, D::daMethod, {{"Filename", D::daString}}},
    };
    return members;
}

/// The Filename parameters are const.
std::unique_ptr<TraParamList> fileParams() {
    // A table row cannot say that a parameter is const, so the file methods use this list in place
    // of paramsOf; the first flag marks it const, the second would make it a var parameter.
    auto list = std::make_unique<TraParamList>();
    list->AddParam(QStringLiteral("Filename"), D::daString, nullptr, {}, true, false);
    return list;
}

// Gives no value for Normal and for names that are no style. Callers test Normal first and pass
// the rest to the base adapter.
std::optional<paint::TFontStyle> fontStyleOf(const QString& aName) {
    if (is(aName, "Bold"))
        return paint::TFontStyle::fsBold;
    if (is(aName, "Italic"))
        return paint::TFontStyle::fsItalic;
    if (is(aName, "Underline"))
        return paint::TFontStyle::fsUnderline;
    if (is(aName, "Strikeout"))
        return paint::TFontStyle::fsStrikeOut;
    return std::nullopt;
}

}  // namespace

void TGraphic::LoadFromFile(const QString& aFileName) {
    readPictureFile(aFileName);  // checks the path and the content; a plain graphic keeps nothing
}

void TGraphic::SaveToFile(const QString& aFileName) const {
    // A plain graphic has no content, so the result is an empty file, with the path checked as for
    // any other.
    writeFile(aFileName, {});
}

// A negative stored colour means that none was set. The colour is then that of the bottom left
// pixel, as rows count from the top: in an image 10 wide and 5 high, the pixel at (0, 4). Without
// an image the answer is 0. A stored colour of 255 is returned as 255 with or without an image.
int TBitmap::TransparentColor() const {
    if (m_transparentColor >= 0 || m_image.isNull())
        return m_transparentColor < 0 ? 0 : m_transparentColor;
    const QRgb pixel = m_image.pixel(0, m_image.height() - 1);
    return paint::FromQColor(QColor::fromRgb(pixel));
}

// Choosing a colour also switches the mode to fixed, so a caller that wants another mode has to
// set it after the colour.
void TBitmap::SetTransparentColor(int aColor) {
    m_transparentColor = aColor;
    m_mode = TTransparentMode::tmFixed;
}

// The image is replaced once the file has been read and decoded, so a failed load keeps the old
// one. The transparency settings are not touched.
void TBitmap::LoadFromFile(const QString& aFileName) {
    m_image = readPictureFile(aFileName).Image();
}

void TBitmap::SaveToFile(const QString& aFileName) const {
    // The image is encoded in memory first, so that an encoding error is raised before any file is
    // created.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Without an image the encoding is skipped and an empty file is written.
    if (!m_image.isNull() && !m_image.save(&buffer, "BMP"))
        throw EScriptRunError(QStringLiteral("Cannot create file \"%1\"").arg(aFileName));
    writeFile(aFileName, bytes);
}

// From another bitmap it takes the image and all transparency settings; from a picture only the
// image, leaving this bitmap's settings as they are. Other sources, null included, go to the base
// class.
void TBitmap::Assign(TPersistent* Source) {
    if (auto* other = qobject_cast<TBitmap*>(Source)) {
        m_image = other->m_image;
        m_mode = other->m_mode;
        m_transparentColor = other->m_transparentColor;
        SetTransparent(other->Transparent());
        return;
    }
    if (auto* picture = qobject_cast<TPicture*>(Source)) {
        m_image = picture->Picture().Image();
        return;
    }
    TGraphic::Assign(Source);
}

void TPicture::LoadFromFile(const QString& aFileName) {
    m_picture = readPictureFile(aFileName);
}

void TPicture::SaveToFile(const QString& aFileName) const {
    // Writes the picture's data as it is; the extension of the file name does not choose a format.
    writeFile(aFileName, m_picture.Data());
}

void TPicture::Assign(TPersistent* Source) {
    if (auto* other = qobject_cast<TPicture*>(Source)) {
        m_picture = other->m_picture;
        return;
    }
    TPersistent::Assign(Source);
}

// The font adapter.

TClass TraTFontRTTI::RefClass() const {
    return &TppFont::staticMetaObject;
}

void TraTFontRTTI::GetPropList(TClass aClass, TraPropList& aPropList) const {
    TraTPersistentRTTI::GetPropList(aClass, aPropList);
    listMembers(fontMembers(), aPropList);
}

bool TraTFontRTTI::GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const {
    if (const Member* m = findMember(fontMembers(), aName))
        return describe(*this, *m, aPropRec);
    return TraTPersistentRTTI::GetPropRec(aClass, aName, aPropRec);
}

bool TraTFontRTTI::GetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    auto* font = qobject_cast<TppFont*>(aObject);
    if (font && is(aName, "Normal")) {
        // True only while no style is set: a font with Bold alone gives False.
        aValue = font->Style().Bits() == 0;
        return true;
    }
    if (const auto style = fontStyleOf(aName); font && style) {
        aValue = font->Style().Contains(*style);
        return true;
    }
    return TraTPersistentRTTI::GetPropValue(aObject, aName, aValue);
}

// Styles are changed one at a time through a copy of the whole set, so the others stay: with Bold
// and Italic set, Italic := False leaves Bold. Normal := True clears them all, and Normal := False
// is accepted without effect, as it does not say which style to set.
bool TraTFontRTTI::SetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    auto* font = qobject_cast<TppFont*>(aObject);
    if (font && is(aName, "Normal")) {
        if (aValue.toBool())
            font->SetStyle({});
        return true;
    }
    if (const auto style = fontStyleOf(aName); font && style) {
        paint::TFontStyles styles = font->Style();
        if (aValue.toBool())
            styles.Include(*style);
        else
            styles.Exclude(*style);
        font->SetStyle(styles);
        return true;
    }
    return TraTPersistentRTTI::SetPropValue(aObject, aName, aValue);
}

namespace {

/// A font's Size, Color or Name of an object of exactly the font's class, read and written in
/// a script's width by the getter and setter its meta-call runs (a handler's
/// `Label1.Font.Size := Label1.Font.Size + 1`); Get, Set and the other widths are the published
/// property's access (a Boolean or object read through Get, as the published access reads them).
class FontPropertyAccess final : public TraMemberAccess {
public:
    enum class Which { Size, Color, Name };
    FontPropertyAccess(TraMemberAccessPtr aPublished, Which aWhich) : m_published(std::move(aPublished)), m_which(aWhich) {}
    bool Get(QObject* aObject, QVariant& aValue) const override { return m_published->Get(aObject, aValue); }
    bool Set(QObject* aObject, QVariant& aValue) const override { return m_published->Set(aObject, aValue); }
    bool GetInteger(QObject* aObject, qint32& aValue) const override {
        TppFont* font = fontOf(aObject);
        // Name has no integer form, so this width goes to the published access, as does a null
        // object. SetInteger tests the same, and the string functions test the opposite.
        if (!font || m_which == Which::Name)
            return m_published->GetInteger(aObject, aValue);
        aValue = m_which == Which::Size ? font->Size() : font->Color();
        return true;
    }
    bool SetInteger(QObject* aObject, qint32 aValue) const override {
        TppFont* font = fontOf(aObject);
        if (!font || m_which == Which::Name)
            return m_published->SetInteger(aObject, aValue);
        if (m_which == Which::Size)
            font->SetSize(aValue);
        else
            font->SetColor(aValue);
        return true;
    }
    bool GetString(QObject* aObject, QString& aValue) const override {
        TppFont* font = fontOf(aObject);
        if (!font || m_which != Which::Name)
            return m_published->GetString(aObject, aValue);
        // (The name the reader holds already, shared, is not taken again.)
        const QString& name = font->Font().Name;
        if (!ppSameSharedText(aValue, name))
            aValue = name;
        return true;
    }
    bool SetString(QObject* aObject, const QString& aValue) const override {
        TppFont* font = fontOf(aObject);
        if (!font || m_which != Which::Name)
            return m_published->SetString(aObject, aValue);
        font->SetName(aValue);
        return true;
    }

private:
    /// The font an access serves: made only for TppFont's own class, and asked, as every
    /// member's access is, only of objects of the class it was made for (see
    /// report::adapterkit::served), so its class is not asked again at each read and write.
    static TppFont* fontOf(QObject* aObject) {
        // The cast does not check the class, and the assertion is gone in release builds, so an
        // access must not be given out for derived font classes. Null stays null and is sent on by
        // the callers' own test.
        Q_ASSERT(!aObject || aObject->metaObject() == &TppFont::staticMetaObject);
        return static_cast<TppFont*>(aObject);
    }
    const TraMemberAccessPtr m_published;
    const Which m_which;
};

/// A font's Normal or one of its styles (Bold, Italic, Underline, Strikeout), bound: what the
/// font adapter's GetPropValue and SetPropValue do for the name, and the Boolean read and
/// written without a buffer. Made only for fonts' classes (objects of TppFont or derived).
class FontStyleAccess final : public TraMemberAccess {
public:
    /// aStyle empty: Normal (no style set; writing True clears them, False changes nothing).
    explicit FontStyleAccess(std::optional<paint::TFontStyle> aStyle) : m_style(aStyle) {}
    bool Get(QObject* aObject, QVariant& aValue) const override {
        bool v = false;
        // Reads through GetBoolean, and Set writes through SetBoolean, so both widths follow the
        // same rules.
        GetBoolean(aObject, v);
        aValue = v;
        return true;
    }
    bool Set(QObject* aObject, QVariant& aValue) const override { return SetBoolean(aObject, aValue.toBool()); }
    bool GetBoolean(QObject* aObject, bool& aValue) const override {
        // The object is used without a test for null or for its class; the caller must pass a
        // font.
        const TppFont& font = *static_cast<TppFont*>(aObject);
        aValue = m_style ? font.Style().Contains(*m_style) : font.Style().Bits() == 0;
        return true;
    }
    bool SetBoolean(QObject* aObject, bool aValue) const override {
        TppFont& font = *static_cast<TppFont*>(aObject);
        if (!m_style) {
            if (aValue)
                font.SetStyle({});
            return true;
        }
        // Repeats the steps of TraTFontRTTI::SetPropValue for a style. The two must change
        // together, or a script's result would depend on the way the member was reached.
        paint::TFontStyles styles = font.Style();
        if (aValue)
            styles.Include(*m_style);
        else
            styles.Exclude(*m_style);
        font.SetStyle(styles);
        return true;
    }

private:
    const std::optional<paint::TFontStyle> m_style;
};

}  // namespace

// Picks among three ways: a bound access for Normal and the styles of font classes, access by name
// for derived adapters and for those names on other classes, and the published property for the
// rest. The exact type test is there because a derived adapter may treat these names in its own
// way, which a bound access would pass over.
TraMemberAccessPtr TraTFontRTTI::MemberAccess(TClass aClass, const QString& aName) const {
    // A font's own Normal and styles, bound, for fonts' classes.
    if (typeid(*this) == typeid(TraTFontRTTI) && aClass && aClass->inherits(&TppFont::staticMetaObject)) {
        if (is(aName, "Normal"))
            return std::make_shared<FontStyleAccess>(std::nullopt);
        if (const auto style = fontStyleOf(aName))
            return std::make_shared<FontStyleAccess>(*style);
    }
    // The styles are this adapter's own; the rest (Size, Name, Color ...) are the font's
    // published properties, Size and Name of the font's own class read and written by their
    // getters and setters in a script's width.
    if (typeid(*this) != typeid(TraTFontRTTI) || is(aName, "Normal") || fontStyleOf(aName))
        return TraRTTI::MemberAccess(aClass, aName);
    TraMemberAccessPtr published = RTTIInstance<TraTPersistentRTTI>().MemberAccess(aClass, aName);
    // Derived font classes keep the published access, because FontPropertyAccess casts to TppFont
    // without checking and asserts that exact class.
    if (aClass != &TppFont::staticMetaObject)
        return published;
    if (is(aName, "Size"))
        return std::make_shared<FontPropertyAccess>(std::move(published), FontPropertyAccess::Which::Size);
    if (is(aName, "Name"))
        return std::make_shared<FontPropertyAccess>(std::move(published), FontPropertyAccess::Which::Name);
    if (is(aName, "Color"))
        return std::make_shared<FontPropertyAccess>(std::move(published), FontPropertyAccess::Which::Color);
    return published;
}

// The graphic adapters.

void TraTGraphicRTTI::GetPropList(TClass aClass, TraPropList& aPropList) const {
    TraTPersistentRTTI::GetPropList(aClass, aPropList);
    listMembers(graphicMembers(), aPropList);
}

bool TraTGraphicRTTI::GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const {
    if (const Member* m = findMember(graphicMembers(), aName)) {
        // The record is filled from the table first, and the methods' parameters are then replaced
        // by the list that marks Filename const.
        describe(*this, *m, aPropRec);
        if (m->kind == Member::Method)
            aPropRec.Params = fileParams();
        return true;
    }
    return TraTPersistentRTTI::GetPropRec(aClass, aName, aPropRec);
}

std::unique_ptr<TraParamList> TraTGraphicRTTI::GetParams(const QString& aName) const {
    // Tested by name and not looked up in the table, whose rows cannot say const. This has to give
    // the same parameters as GetPropRec.
    if (is(aName, "LoadFromFile") || is(aName, "SaveToFile"))
        return fileParams();
    return TraTPersistentRTTI::GetParams(aName);
}

// Both methods throw EScriptRunError on failure, so true means that the file was read or written.
// aGet plays no part, as graphicMembers has no arrays.
bool TraTGraphicRTTI::CallMethod(QObject* aObject, const QString& aName, bool aGet, TraParamList& aParams) const {
    auto* graphic = qobject_cast<TGraphic*>(aObject);
    if (graphic && is(aName, "LoadFromFile")) {
        graphic->LoadFromFile(arg(aParams, 0).toString());
        return true;
    }
    if (graphic && is(aName, "SaveToFile")) {
        graphic->SaveToFile(arg(aParams, 0).toString());
        return true;
    }
    return TraTPersistentRTTI::CallMethod(aObject, aName, aGet, aParams);
}

bool TraTGraphicRTTI::GetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    if (auto* graphic = qobject_cast<TGraphic*>(aObject)) {
        // Empty is read-only and has no counterpart in SetPropValue, where the name goes on to the
        // base adapter.
        if (is(aName, "Empty")) {
            aValue = graphic->Empty();
            return true;
        }
        if (is(aName, "Transparent")) {
            aValue = graphic->Transparent();
            return true;
        }
    }
    return TraTPersistentRTTI::GetPropValue(aObject, aName, aValue);
}

bool TraTGraphicRTTI::SetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    if (auto* graphic = qobject_cast<TGraphic*>(aObject); graphic && is(aName, "Transparent")) {
        graphic->SetTransparent(aValue.toBool());
        return true;
    }
    return TraTPersistentRTTI::SetPropValue(aObject, aName, aValue);
}

void TraTBitmapRTTI::GetPropList(TClass aClass, TraPropList& aPropList) const {
    TraTGraphicRTTI::GetPropList(aClass, aPropList);
    listMembers(bitmapMembers(), aPropList);
}

bool TraTBitmapRTTI::GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const {
    if (const Member* m = findMember(bitmapMembers(), aName))
        return describe(*this, *m, aPropRec);
    return TraTGraphicRTTI::GetPropRec(aClass, aName, aPropRec);
}

bool TraTBitmapRTTI::GetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    if (auto* bitmap = qobject_cast<TBitmap*>(aObject)) {
        if (is(aName, "TransparentColor")) {
            aValue = bitmap->TransparentColor();
            return true;
        }
        if (is(aName, "TransparentMode")) {
            // An enumerated value travels as its ordinal number; SetPropValue takes it back in the
            // same form.
            aValue = int(bitmap->TransparentMode());
            return true;
        }
    }
    return TraTGraphicRTTI::GetPropValue(aObject, aName, aValue);
}

bool TraTBitmapRTTI::SetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const {
    if (auto* bitmap = qobject_cast<TBitmap*>(aObject)) {
        if (is(aName, "TransparentColor")) {
            // The setter also makes the mode fixed, so a script that assigns both must assign
            // TransparentMode last to keep its own choice.
            bitmap->SetTransparentColor(aValue.toInt());
            return true;
        }
        if (is(aName, "TransparentMode")) {
            const int mode = aValue.toInt();
            // Refuses numbers outside the enumeration before the cast: 0 and 1 pass, while 2 or -1
            // returns false and leaves the mode unchanged.
            if (mode < 0 || mode > 1)
                return false;
            bitmap->SetTransparentMode(TTransparentMode(mode));
            return true;
        }
    }
    return TraTGraphicRTTI::SetPropValue(aObject, aName, aValue);
}

void TraTPictureRTTI::GetPropList(TClass aClass, TraPropList& aPropList) const {
    TraTPersistentRTTI::GetPropList(aClass, aPropList);
    listMembers(pictureMembers(), aPropList);
}

bool TraTPictureRTTI::GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const {
    if (const Member* m = findMember(pictureMembers(), aName)) {
        describe(*this, *m, aPropRec);
        // Set without looking at the row's kind, because the table holds just the two file
        // methods. A property added to pictureMembers would need the test that
        // TraTGraphicRTTI::GetPropRec makes.
        aPropRec.Params = fileParams();
        return true;
    }
    return TraTPersistentRTTI::GetPropRec(aClass, aName, aPropRec);
}

std::unique_ptr<TraParamList> TraTPictureRTTI::GetParams(const QString& aName) const {
    if (is(aName, "LoadFromFile") || is(aName, "SaveToFile"))
        return fileParams();
    return TraTPersistentRTTI::GetParams(aName);
}

// Follows the graphics' pattern: an object that is no TPicture or a name other than the two file
// methods goes to the base, and failures leave as exceptions rather than as false.
bool TraTPictureRTTI::CallMethod(QObject* aObject, const QString& aName, bool aGet, TraParamList& aParams) const {
    auto* picture = qobject_cast<TPicture*>(aObject);
    if (picture && is(aName, "LoadFromFile")) {
        picture->LoadFromFile(arg(aParams, 0).toString());
        return true;
    }
    if (picture && is(aName, "SaveToFile")) {
        picture->SaveToFile(arg(aParams, 0).toString());
        return true;
    }
    return TraTPersistentRTTI::CallMethod(aObject, aName, aGet, aParams);
}

#pragma once

// The vocabulary through which scripts and the designer's object inspector reach report
// objects by name: property records, parameter lists, name lists, the adapter base class
// TraRTTI with the adapters of the root classes, and the registry that finds the adapter of
// any class. A class's published properties are its Q_PROPERTYs; an adapter adds what
// they do not give (methods with parameters, events with their ids, array properties) and
// hides what should not be seen.
//
// Values travel in QVariant buffers. By kind: daInteger and daEnum an int (the ordinal for
// an enumeration), daClass a QObject* (an object) or a TClassRef (a class), daSingle a
// float, daDouble, daDateTime, daDate and daTime a double, daExtended a TExtended (or a
// double), daCurrency a TCurrency, daChar a QChar, daBoolean a bool, daString a QString, daVariant any value;
// nothing is copied for daUnknown, daObject and daMethod.

#include "platform/base/exception.h"
#include "report/page/class_library.h"
#include "report/page/report_types.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

DOSSARA_REPORT_ENUM(TraDataType, daUnknown, daInteger, daSingle, daDouble, daExtended, daCurrency, daChar, daString,
                    daDateTime, daDate, daTime, daBoolean, daVariant, daObject, daClass, daEnum, daMethod)

/// Whether aName is the member name aLiteral without regard to case: what
/// `aName.compare(QLatin1String(aLiteral), Qt::CaseInsensitive) == 0` answers. The adapters
/// find a member by comparing its name with each of theirs in turn, at every access a script
/// makes by name: the lengths first (a case-insensitive compare of UTF-16 units equal only at
/// the same length), then ASCII letters folded in place; a name with any other character
/// than ASCII takes the general compare (some fold to ASCII letters).
inline bool raNameIs(const QString& aName, const char* aLiteral) {
    const qsizetype n = qsizetype(std::char_traits<char>::length(aLiteral));
    if (aName.size() != n) return false;
    const QChar* units = aName.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = units[i].unicode();
        const char16_t l = char16_t(static_cast<unsigned char>(aLiteral[i]));
        if (c == l) continue;
        if (c >= 0x80 || l >= 0x80) return aName.compare(QLatin1String(aLiteral, n), Qt::CaseInsensitive) == 0;
        const char16_t lower = c | 0x20;
        if (lower != (l | 0x20) || lower < u'a' || lower > u'z') return false;
    }
    return true;
}

/// One parameter of a method, array property or event.
struct TraParamRec {
    QString Name;  ///< "Result" for a function's result; at most 255 characters
    TraDataType DataType = TraDataType::daUnknown;
    TClass ClassType = nullptr;  ///< class of a daClass parameter
    QString TypeName;            ///< enumerated type name of a daEnum parameter
    bool IsConst = false;
    bool IsVar = false;  ///< the callee writes it back
    QVariant* Value = nullptr;  ///< the caller's buffer during a call; null until bound
};

/// The parameters of a method in declaration order, a function's result last as "Result".
class TraParamList {
public:
    /// Appends a parameter (Value null) and answers its index.
    int AddParam(const QString& aName, TraDataType aDataType, TClass aClass, const QString& aTypeName, bool aIsConst,
                 bool aIsVar);
    /// Removes the parameter of that name, when present.
    void RemoveParam(const QString& aName);
    /// Copies the record at an index; false when out of range.
    bool GetParamRec(int aIndex, TraParamRec& aParamRec) const;
    /// Points the parameter at a caller's buffer (the report side, before raising an event).
    void SetParamValuePtr(int aIndex, QVariant* aValue) {
        if (aIndex >= 0 && aIndex < Count()) m_params[size_t(aIndex)].Value = aValue;
    }
    /// The same, as the scripting side calls it.
    void BindParamValue(int aIndex, QVariant* aValue) { SetParamValuePtr(aIndex, aValue); }
    /// Copies aSource into the bound buffer, converted to the parameter's kind.
    void SetParamValue(int aIndex, const QVariant& aSource);
    /// Copies the bound value out into aTarget, converted to the parameter's kind.
    void GetParamValue(int aIndex, QVariant& aTarget) const;

    int Count() const { return int(m_params.size()); }
    int IndexOf(const QString& aName) const;  ///< case-insensitive; -1 when absent
    const TraParamRec& Param(int aIndex) const { return m_params.at(size_t(aIndex)); }

private:
    std::vector<TraParamRec> m_params;
};

/// The names an adapter exposes, properties and methods alike, unsorted.
class TraPropList {
public:
    void AddProp(const QString& aName) { m_names << aName; }
    void AddMethod(const QString& aName) { m_names << aName; }
    /// Removes the name when present (used to hide an inherited event).
    void RemoveProp(const QString& aName);
    const QStringList& Names() const { return m_names; }

private:
    QStringList m_names;
};

/// What an adapter says about one name of a class. The record owns its parameter list.
struct TraPropRec {
    QString Name;
    TClass ClassType = nullptr;  ///< class of a daClass property, or of an object Result
    QString TypeName;            ///< enumerated type of a daEnum property
    TraDataType DataType = TraDataType::daUnknown;
    bool Published = false;  ///< true only when the record came from the class's Q_PROPERTYs
    bool ReadOnly = false;   ///< true for every method
    bool IsConstructor = false;
    bool IsArray = false;  ///< read and written through CallMethod
    int EventID = -1;      ///< communicator event id of an event; -1 otherwise
    std::unique_ptr<TraParamList> Params;
};

class TraRTTI;

/// A buffer's character as a Char node takes it: the first code point of the buffer's text
/// (a lone surrogate's the replacement character), 0 for an empty text.
char32_t raCharCodeOf(const QVariant& aBuffer);
/// raCharCodeOf of a buffer holding aChar, without the buffer and its text.
inline char32_t raCharCode(QChar aChar) {
    return aChar.isSurrogate() ? raCharCodeOf(QVariant(aChar)) : char32_t(aChar.unicode());
}

/// One property of a class as its adapter reads and writes it, bound once: Get and Set do
/// exactly what the class's adapter's GetPropValue and SetPropValue do for that name (the
/// same answer, the same value, nothing more), without finding the name again. Valid for
/// objects of the class it was asked for while the adapter registry is unchanged.
class TraMemberAccess {
public:
    virtual ~TraMemberAccess() = default;
    virtual bool Get(QObject* aObject, QVariant& aValue) const = 0;
    virtual bool Set(QObject* aObject, QVariant& aValue) const = 0;
    /// The value in the width a script keeps it in, without a buffer for the caller to convert:
    /// Get's value as a node of that kind takes it (QVariant's toInt, toString, toBool, the
    /// object it holds), and Set given the buffer a node of that kind fills. Same answers as
    /// Get and Set. An access that reaches a value of exactly that type answers without a
    /// QVariant.
    virtual bool GetInteger(QObject* aObject, qint32& aValue) const;
    virtual bool SetInteger(QObject* aObject, qint32 aValue) const;
    virtual bool GetString(QObject* aObject, QString& aValue) const;
    virtual bool SetString(QObject* aObject, const QString& aValue) const;
    virtual bool GetBoolean(QObject* aObject, bool& aValue) const;
    virtual bool SetBoolean(QObject* aObject, bool aValue) const;
    virtual bool GetObjectValue(QObject* aObject, QObject*& aValue) const;
    /// A number property (Single, Double, Extended) as a double: Get's value as a number
    /// node takes it (toDouble; a Single's float exactly); Set given the buffer a node of
    /// that width fills (a float for a Single, aSingle, else a double).
    virtual bool GetNumber(QObject* aObject, double& aValue) const;
    virtual bool SetNumber(QObject* aObject, double aValue, bool aSingle) const;
    /// An Extended property whole (GetNumber and SetNumber round it to a double): Get's value
    /// as an Extended node takes it, and Set given the buffer an Extended node fills.
    virtual bool GetExtended(QObject* aObject, long double& aValue) const;
    virtual bool SetExtended(QObject* aObject, long double aValue) const;
    /// A Char property's code point as a Char node takes Get's value (the first code point of
    /// its text, 0 for none), and Set given the buffer a Char node fills (the character).
    virtual bool GetChar(QObject* aObject, char32_t& aValue) const;
    virtual bool SetChar(QObject* aObject, QChar aValue) const;
    /// Whether GetObjectValue gives, for one object, the same object for as long as that
    /// object lives (a part it owns and never replaces, such as a printable's font), so that
    /// what it gave may be kept while the object is.
    virtual bool GivesOwnPart() const { return false; }
    /// Whether GetObjectValue gives, for one object, the same object for as long as
    /// ppNameGeneration() holds (a component's band, a report's band of a kind: every change of
    /// what it gives, and every object freed, makes that number change), so that what it gave
    /// may be kept while the number holds and the object lives.
    virtual bool GivesWhileNamesHold() const { return false; }
    /// Whether reading the member (Get and every typed read) neither runs a script's code nor
    /// changes anything a read of any member can see, and fails for no object it is asked of:
    /// two reads with only such reads between them give the same answer. False unless the
    /// member's registration says so (a getter that only returns what its object holds).
    virtual bool ReadsWithoutEffects() const { return false; }
    /// A plain function giving the object GetObjectValue gives (which then answers true), for
    /// a caller that reads object members at every step of a chain: no virtual call and no
    /// std::function between. Null: ask GetObjectValue.
    using ObjectRead = QObject* (*)(QObject*);
    ObjectRead ObjectReader() const { return m_objectReader; }
    /// For a string-list member (GetObjectValue gives the list showing its object's lines,
    /// raStringsView): a plain function giving, in place, the lines such a read would show,
    /// when reading them changes nothing else; null from it when the read might (a data memo
    /// reloading its lines). Null: not such a member, or its lines not read so.
    using LinesRead = const QStringList* (*)(QObject*);
    LinesRead ShownLinesReader() const { return m_shownLines; }
    /// Whether the list such a member gives takes its changes back to the object.
    bool ShownWritable() const { return m_shownWritable; }

protected:
    ObjectRead m_objectReader = nullptr;
    LinesRead m_shownLines = nullptr;
    bool m_shownWritable = false;
};
using TraMemberAccessPtr = std::shared_ptr<const TraMemberAccess>;

/// The access that asks an adapter instance by name at every use (GetPropValue, SetPropValue):
/// what any adapter answers for a name it gives no quicker way to.
TraMemberAccessPtr raAccessByName(const TraRTTI& aAdapter, const QString& aName);
/// The reads of a member in the widths a script keeps them in, beside its read into a buffer
/// (see TraMemberAccess's typed accessors): each one given reads the value without a QVariant
/// and gives what the buffer's read gives converted to that kind; given only where the member's
/// value is of exactly that type (an int, a QString, a bool, an object).
struct TraTypedReads {
    std::function<qint32(QObject*)> integer;
    std::function<QString(QObject*)> string;
    std::function<bool(QObject*)> boolean;
    std::function<QObject*(QObject*)> object;
    std::function<double(QObject*)> number;
    std::function<QChar(QObject*)> character;
    /// An Extended member's value whole (see TraMemberAccess::GetExtended).
    std::function<long double(QObject*)> extended;
    /// object gives a part its object owns for its whole life (see TraMemberAccess::GivesOwnPart).
    bool ownPart = false;
    /// object gives the same object while the names hold (see TraMemberAccess::GivesWhileNamesHold).
    bool whileNamesHold = false;
    /// Every read of the member is without effects (see TraMemberAccess::ReadsWithoutEffects).
    bool withoutEffects = false;
    /// object as a plain function, given beside it where the getter holds no state (see
    /// TraMemberAccess::ObjectReader).
    QObject* (*objectOf)(QObject*) = nullptr;
    /// A String member's text written into the given string, as report::GiveText gives a held
    /// text (left as it is while it already is that text: no count taken of its shared data);
    /// read before `string` where given. Its text is string's.
    void (*stringInto)(QObject*, QString&) = nullptr;
    /// A string-list member's lines as its list shows them, read in place (see
    /// TraMemberAccess::ShownLinesReader), and whether the list writes back.
    const QStringList* (*shownLines)(QObject*) = nullptr;
    bool shownWritable = false;
};

/// The writes of a member from the widths a script keeps values in, beside its write from a
/// buffer: each one given writes what the buffer's write of that value writes, without a
/// QVariant; given only where the member's setter takes exactly that type.
struct TraTypedWrites {
    std::function<void(QObject*, qint32)> integer;
    std::function<void(QObject*, const QString&)> string;
    std::function<void(QObject*, bool)> boolean;
    std::function<void(QObject*, double)> number;
    std::function<void(QObject*, QChar)> character;
    /// An Extended member's write of a value whole (see TraMemberAccess::SetExtended).
    std::function<void(QObject*, long double)> extended;
};

/// An access through a pair of functions of the object (an adapter's own table of members):
/// Get gives aGet's value and true; Set writes through aSet and answers true, or answers false
/// without writing when aSet is empty. The typed accessors read through aTyped's functions
/// and write through aWrites' where given.
TraMemberAccessPtr raAccessOf(std::function<QVariant(QObject*)> aGet, std::function<void(QObject*, const QVariant&)> aSet,
                              TraTypedReads aTyped = {}, TraTypedWrites aWrites = {});

/// The adapter base. Its operations are those of a class, not of an instance: each adapter
/// class has one stateless instance (Instance<A>()), and the registry finds adapters by the
/// class they describe (RefClass). Every name an adapter does not handle goes to its
/// parent's operation, down to this base, which answers from the Q_PROPERTYs.
class TraRTTI : public QObject {
    Q_OBJECT
public:
    /// Adds the names exposed for aClass: the base adds every published property whose
    /// type is an integer, character, enumeration, float, string, class, variant or 64-bit
    /// integer (sets, events and other types are left out).
    virtual void GetPropList(TClass aClass, TraPropList& aPropList) const;
    /// Adds the names of the published event properties (TMethod) of aClass.
    virtual void GetEventList(TClass aClass, TraPropList& aPropList) const;
    /// The class this adapter describes.
    virtual TClass RefClass() const = 0;
    /// Fills the record for a name of aClass; false when the name is unknown.
    virtual bool GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const;
    /// Runs a method (or reads, with aGet, or writes an array property) with the bound
    /// parameter values; false when not done.
    virtual bool CallMethod(QObject* aObject, const QString& aName, bool aGet, TraParamList& aParams) const;
    /// A new parameter list of a method, array property or event; null when there is none.
    virtual std::unique_ptr<TraParamList> GetParams(const QString& aName) const;
    /// Reads a property into aValue by its kind; false when not done.
    virtual bool GetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const;
    /// Writes a property from aValue by its kind; false when not done.
    virtual bool SetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const;
    /// How this adapter reads and writes the property aName of objects of aClass (see
    /// TraMemberAccess); never null. The base asks by name at every use. An adapter class
    /// answers a quicker way only for its own instance (typeid of this its own class, so
    /// that a derived adapter that reads some names otherwise and does not answer here is
    /// asked by name), and for the names it hands on, the answer of its parent's instance.
    virtual TraMemberAccessPtr MemberAccess(TClass aClass, const QString& aName) const;

    static void PropToRec(const QString& aName, TraDataType aDataType, bool aReadOnly, TraPropRec& aPropRec);
    static void ClassPropToRec(const QString& aName, TClass aClass, bool aReadOnly, TraPropRec& aPropRec);
    static void EnumPropToRec(const QString& aName, const QString& aTypeName, bool aReadOnly, TraPropRec& aPropRec);
    void MethodToRec(const QString& aName, bool aGetParams, TraPropRec& aPropRec) const;
    void EventToRec(const QString& aName, int aEventID, bool aGetParams, TraPropRec& aPropRec) const;
    void ArrayPropToRec(const QString& aName, TraPropRec& aPropRec) const;
    void ConstructorToRec(const QString& aName, TClass aClass, TraPropRec& aPropRec) const;

    /// The kind of a Q_PROPERTY's type, with the enumerated type name or the class.
    static TraDataType KindOfProperty(const QMetaProperty& property, QString* typeName = nullptr,
                                      TClass* classType = nullptr);

protected:
    TraRTTI() = default;
    /// What the base's GetPropValue and SetPropValue do for the published property aName of
    /// aClass, bound to the property (by name when aClass has no such property).
    TraMemberAccessPtr PublishedAccess(TClass aClass, const QString& aName) const;
};

/// The adapter of the root object class (QObject): methods ClassName, Create and Free.
class TraTObjectRTTI : public TraRTTI {
    Q_OBJECT
public:
    void GetPropList(TClass aClass, TraPropList& aPropList) const override;
    TClass RefClass() const override { return &QObject::staticMetaObject; }
    bool GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const override;
    bool CallMethod(QObject* aObject, const QString& aName, bool aGet, TraParamList& aParams) const override;
    std::unique_ptr<TraParamList> GetParams(const QString& aName) const override;
    TraMemberAccessPtr MemberAccess(TClass aClass, const QString& aName) const override;
};

/// The adapter of TPersistent: method Assign. A base of other adapters, not registered (the
/// class itself is registered, so that raGetClass finds it).
class TraTPersistentRTTI : public TraTObjectRTTI {
    Q_OBJECT
public:
    void GetPropList(TClass aClass, TraPropList& aPropList) const override;
    TClass RefClass() const override { return &TPersistent::staticMetaObject; }
    bool GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const override;
    bool CallMethod(QObject* aObject, const QString& aName, bool aGet, TraParamList& aParams) const override;
    std::unique_ptr<TraParamList> GetParams(const QString& aName) const override;
    TraMemberAccessPtr MemberAccess(TClass aClass, const QString& aName) const override;
};

/// The adapter of TComponent: property Owner, the constructor with an owner, Tag.
class TraTComponentRTTI : public TraTPersistentRTTI {
    Q_OBJECT
public:
    void GetPropList(TClass aClass, TraPropList& aPropList) const override;
    TClass RefClass() const override { return &TComponent::staticMetaObject; }
    bool GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const override;
    bool CallMethod(QObject* aObject, const QString& aName, bool aGet, TraParamList& aParams) const override;
    std::unique_ptr<TraParamList> GetParams(const QString& aName) const override;
    bool GetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const override;
    bool SetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const override;
    TraMemberAccessPtr MemberAccess(TClass aClass, const QString& aName) const override;
};

/// The one instance of an adapter class.
template <class A>
const A& RTTIInstance() {
    static const A instance;
    return instance;
}

/// One registry entry: the name of the described class and the adapter.
struct TraRTTIEntry {
    QString Name;
    const TraRTTI* Adapter = nullptr;
};

/// The registry, created on first use with the adapters of TObject and TComponent (and the
/// class TPersistent registered with the class registry).
std::vector<TraRTTIEntry>& raGetRTTIClassList();
/// Frees the registry (the shut-down step); the next use starts again from the root adapters.
void raFreeRTTIClassList();
/// Registers an adapter under the name of the class it describes and its own class with the
/// class registry. Registering twice adds a second entry; look-ups find the first.
void raRegisterRTTI(const TraRTTI& aAdapter);
template <class A>
void raRegisterRTTI() {
    raRegisterRTTI(RTTIInstance<A>());
}
/// Removes the adapter's entry under the class it describes; nothing when there is none.
/// Another adapter registered for the same class keeps its entry.
void raUnRegisterRTTI(const TraRTTI& aAdapter);
/// A registered class of that name; else the class described by an adapter registered
/// under that name; else null.
TClass raGetClass(const QString& aName);
/// The name scripts know a class by: its class name, and "TObject" for the root class
/// (QObject here). Adapters are registered and found under it.
QString raClassName(TClass aClass);
/// The adapter of a class: the one registered under its exact name (case-insensitive);
/// else, among adapters of its ancestors in registration order, a candidate replaces the
/// current choice only when its own adapter class descends from the choice's. So the most
/// derived adapter wins, and between unrelated ones the first registered. Null when none.
const TraRTTI* raGetRTTI(TClass aClass);
/// A number that changes with every registration or removal of an adapter (what was found
/// through the registry before may no longer hold).
quint64 raRTTIRegistryGeneration();
/// Where that number is kept, for a check read without a call on every use.
const quint64* raRTTIRegistryGenerationPlace();

/// The flag running scripts check before every loop pass: set, the script stops (the job's
/// Cancel sets it; a job's start clears it).
std::atomic<bool>& raScriptCancelFlag();
/// What a long-running script calls at most every 50 ms so that pending window messages
/// (a Cancel button) are processed; empty: nothing. The page source installs it while it
/// generates pages.
std::function<void()>& raPendingMessagesHandler();
/// Checks a file path a script hands to a file method (rich text, templates): answers the
/// path to use or throws the run failure. The script library installs the folder rule; empty:
/// the path is used as given.
std::function<QString(const QString&)>& raScriptPathCheck();
/// The path through raScriptPathCheck.
QString raCheckScriptPath(const QString& aPath);

/// String-list members of report objects (a memo's Lines, a printer setup's PrinterNames):
/// the script library installs the maker of the TStrings object a script sees. One object per
/// owner and view name (aViewName, "script:" and the member's name), kept across reads so that
/// a script holding it keeps it: at each read it is made to show aLines, the owner's lines
/// now; a list that already shows exactly them (the same lines, no line given an object, not
/// kept sorted) is left as it is, so a read of unchanged lines costs a comparison of their
/// shared data. aWriteBack, when set, gives the function that takes every change a script
/// makes through the list back to the owner (asked only when the object is made or had none);
/// empty: read only. Empty maker: such members read nil.
using TraStringsWriteBack = std::function<void(const QStringList&)>;
using TraStringsViewMaker = std::function<QObject*(QObject* aOwner, const QString& aViewName, const QStringList& aLines,
                                                   const std::function<TraStringsWriteBack()>& aWriteBack)>;
/// The view name of member aMember ("script:" + aMember).
QString raStringsViewName(const char* aMember);
TraStringsViewMaker& raStringsView();
/// The lines of a script's string list object; false for any other object.
std::function<bool(QObject* aStrings, QStringList& aLines)>& raStringsLines();

/// Objects made by script constructors (`Create` of an adapter). A script may free only
/// these; what it leaves is freed at the end of the print job (raFreeMadeObjects).
void raAdoptMadeObject(QObject* aObject);
bool raIsMadeObject(const QObject* aObject);
/// Made objects alive are bounded as a script's strings are (each object holds some hundred
/// bytes, and a loop making lists without freeing them took gigabytes): a constructor calls
/// this first, which fails with "Out of memory: more than <n> objects made by the script and
/// not freed" when raMadeObjectLimit (256 K by default) are alive. The program may set it.
void raCheckMadeObjectRoom();
qsizetype raMadeObjectLimit();
void raSetMadeObjectLimit(qsizetype aLimit);
/// What the TObject adapter's Create does: checks the room (raCheckMadeObjectRoom), makes an
/// object of aClass through its constructor without arguments and adopts it; null when the
/// class has no such constructor.
QObject* raMakeObject(TClass aClass);
/// Frees the made objects still alive, the last made first.
void raFreeMadeObjects();
/// The made objects belong to the outermost script run under way (a report's print job, a
/// program run alone): when the last one ends, what its scripts made and left is freed, so
/// a report or a program run many times does not grow. Runs nest.
class TraScriptRun {
public:
    TraScriptRun();
    ~TraScriptRun();
    TraScriptRun(const TraScriptRun&) = delete;
    TraScriptRun& operator=(const TraScriptRun&) = delete;
};
/// A script's Free of an object it did not make (a report's band or component).
class ETraFreeRefused : public base::Exception {
public:
    explicit ETraFreeRefused(const QString& aObjectName);
};
/// Frees a made object; raises ETraFreeRefused for any other (nothing happens for nil).
void raFreeObject(QObject* aObject);
/// Frees aObject when it is a made object, as raFreeObject does; false (nothing done) for any
/// other, nil included.
bool raFreeIfMade(QObject* aObject);

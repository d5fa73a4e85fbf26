#pragma once

// Member access: the nodes that reach an object's members through the adapter registry
// (report/model/script_adapter.h), casts of objects and simple types, and the guarded
// object handles.
//
// A member node (`TraPropertyValue`) holds its owner node (the object source: a named
// object, a variable, a cast, a call or another member), the member's record as the adapter
// gave it when the script compiled, its formal parameters and argument expressions (methods
// and array properties), and its inner value node (the result value). Each run reads the
// owner again, so a member of a freed object, a failed cast or nil reads nothing, and a
// write to it does nothing.
//
// Objects are guarded: every object reference a script holds is a QPointer, so a freed
// object reads as nil. Integer(Obj) gives a handle number that converts back only to that
// same live object (any other number gives nil). A Variant holds the object itself.
// Free releases only objects the script made (constructors); those it leaves are freed
// when the job ends (script::FreeMadeObjects). Freeing any other object is a run failure.

#include "report/model/adapter_direct_reads.h"
#include "report/script/calls.h"

#include <QPointer>

#include <memory>

class TraExpression;

namespace script {

/// A QObject held in a Variant: the reference is guarded.
struct ObjectRef {
    QPointer<QObject> object;
};

/// The handle number of an object (0 for nil); the same object keeps its number.
qint32 ObjectHandle(QObject* aObject);
/// The live object of a handle number; null for 0, unknown numbers and freed objects.
QObject* ObjectOfHandle(qint64 aHandle);

/// Objects made by script constructors: kept until freed by the script or the job's end.
void AdoptMadeObject(QObject* aObject);
bool IsMadeObject(const QObject* aObject);
/// Frees the objects a script made and did not free (the job's end).
void FreeMadeObjects();
/// Frees an object on a script's behalf; a run failure for an object the script did not make.
void FreeObject(QObject* aObject);

/// The object a value node stands for: an object or class node's object, an Integer's
/// handle, a Variant holding an object; null otherwise.
QObject* ObjectOfNode(TraValue* aNode);
/// A value cast to a simple type (Integer(X), Char(N), Variant(O)), a node in the throw-away
/// bin; null when the type has no node. An object gives an Integer its handle and a Variant
/// its reference; a Char (or a one-letter string) gives an Integer its code and an Integer
/// gives a Char the letter of that code, as an ordinal cast does; else the type's own
/// conversion.
TraValue* CastToSimpleType(TraDataType aType, TraValue* aValue);
/// The class a node is known to hold when the script compiles (a class node's class, a
/// cast's class, a member's class); null when unknown.
TClass StaticClassOf(TraValue* aNode);

/// The bound access of the plain property aName for aObject's class (see
/// TraPropertyValue::BoundAccess), one for every reader of that class and name, valid while
/// the adapter registry's generation is the same; null when the class has no adapter.
const TraMemberAccess* MemberAccessFor(QObject* aObject, const QString& aName);

/// Compiles what may follow an operand: a cast "C(X)" after a class name, "as C", a member
/// ".Name" with its argument list, and an indexed member "[...]", repeatedly. Answers the
/// operand, wrapped in the nodes built; errors go to the program.
FoundValue CompileMemberChain(TraProgram& aProgram, FoundValue aOperand, TraToken*& aLast);

}  // namespace script

Q_DECLARE_METATYPE(script::ObjectRef)

/// The buffer kind of a value node: by its class, daUnknown for kinds without a buffer
/// (Currency, object nodes).
TraDataType raNodeDataType(TraValue* aNode);

class TraPropertyValue;

/// The one stateless class manager: member records and the reads and writes of members by
/// name, through the adapter registry.
class TraClassManager {
public:
    /// The published property of that name; else (also for a member the published
    /// information cannot carry) the registered adapter's record.
    bool GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const;
    void GetPropList(TClass aClass, TraPropList& aList) const;
    void GetEventList(TClass aClass, TraPropList& aList) const;
    bool IsEvent(TClass aClass, const QString& aName) const;
    /// The node standing for a member of the class in a compiled chain: a call node for a
    /// method record, else a property node holding an empty value node of the member's
    /// kind; null for a name the class does not have (or an event).
    std::unique_ptr<TraPropertyValue> CreateMemberNode(TClass aClass, const QString& aName) const;
    /// An empty value node of the record's kind (a class node for objects).
    std::unique_ptr<TraValue> CreateValueNode(const TraPropRec& aPropRec) const;
    /// A named variable for a parameter record, read-only unless the parameter is var.
    std::unique_ptr<TraVariableValue> CreateParamVariable(const TraParamRec& aParam) const;
    /// The call node of a method record of the class: TraConstructor, TraAccessSpecifier
    /// (an array property), TraMethodFunctionCall (with a Result) or TraMethodCall, with
    /// its formal parameters and result.
    std::unique_ptr<TraPropertyValue> CreateCallNode(TClass aClass, TraPropRec& aPropRec) const;
    /// Reads a property of the object into the node, or runs a call node's method with the
    /// get flag; false when no adapter, no buffer kind or the adapter did not answer.
    bool ReadMember(QObject* aObject, const QString& aName, TraValue* aNode) const;
    /// Writes the node's value into a property of the object, or runs a call node's method
    /// (an indexed property's element) with the get flag false; false when not written.
    bool WriteMember(QObject* aObject, const QString& aName, TraValue* aSource) const;
    /// Runs a method on the object (none for a constructor): passes the call's arguments,
    /// binds the parameter list to buffers, calls the adapter and brings back the result
    /// and var parameters. Free releases only objects the scripts made.
    bool CallMethod(const TraPropRec& aPropRec, QObject* aObject, bool aGet, TraPropertyValue& aCall) const;
};

const TraClassManager& raGetClassManager();

/// A cast of an object to a class (C(X), X as C) or of a value to a simple type
/// (Integer(X)). A class cast never fails: an object of another class gives no object.
class TraCastValue : public TraClassValue {
public:
    TraCastValue() { m_tag = Tag::Other; }  // (not a class node's tag: see TraValue::Tag)
    std::unique_ptr<TraValue> CreateSame() const override { return std::make_unique<TraCastValue>(); }
    QString ClassName() const override { return QStringLiteral("TraCastValue"); }
    void SetOperand(std::unique_ptr<TraValue> aOperand);
    TraValue* Operand() const { return m_operand; }
    TraValue* Evaluate() override;
    TraValue* Execute() override { return Evaluate(); }
    TraDataType DataType() const override;
    TraValue* Operate(TraValue* aOther, TraTokenType aOperator) override;
    TraValue* Compare(TraValue* aOther, TraTokenType aOperator) override;
    bool NeedsEvaluation() const override { return true; }

protected:
    int RemoveChild(TraRelative* aChild) override;

private:
    TraValue* m_operand = nullptr;
};

/// One member of the object its owner node gives: a property (this class), or a method,
/// constructor or indexed property (the call classes below). The class manager makes them.
class TraPropertyValue : public TraProgramCallValue {
public:
    QString PropertyName;
    TClass ClassType = nullptr;  ///< the constructor's class, or the class of an object member
    TraDataType MemberType = TraDataType::daUnknown;
    bool IsMethod = false;
    bool IsArray = false;
    bool IsConstructor = false;

    std::unique_ptr<TraValue> CreateSame() const override { return std::make_unique<TraPropertyValue>(); }
    QString ClassName() const override { return QStringLiteral("TraPropertyValue"); }
    QString GetText() const override { return PropertyName; }
    void SetOwnerNode(std::unique_ptr<TraValue> aOwner);
    TraValue* OwnerNode() const { return m_owner; }
    /// Compiles the argument list: "(...)" for a method with parameters, "[...]" for an
    /// array property.
    void Compile(TraProgram& aProgram, TraToken* aToken) override;
    TraValue* Evaluate() override;
    bool AssignValue(TraValue* aSource) override;
    QObject* GetObject() const override;
    /// The object of the owner node, read afresh; none for a freed object, nil or a failed cast.
    QObject* GetOwnerObject() override;
    TraDataType DataType() const override;
    TraValue* Operate(TraValue* aOther, TraTokenType aOperator) override;
    TraValue* Compare(TraValue* aOther, TraTokenType aOperator) override;
    /// The method record of the member for a class: the one found last while the class and
    /// the adapter registry are the same (a call in a handler runs once per record), else
    /// asked of the class manager again. Null when the class has no such member.
    const TraPropRec* MethodRecord(TClass aClass);

    /// A method call's parameter list (a copy of the record's) and its value buffers, kept by
    /// the call node for its next run of the same record.
    struct CallScratch {
        quint64 serial = 0;  ///< the method record it was made for
        std::unique_ptr<TraParamList> list;
        std::vector<QVariant> buffers;
        int result = -1;
        int cls = -1;  ///< a constructor's Class parameter
    };
    /// The number of aRec when it is this node's method record (MethodRecord's answer), else 0.
    quint64 RecordSerial(const TraPropRec& aRec) const;
    /// Members whose adapter's call the class manager does itself, with the adapter's values,
    /// found once per record: a plain constructor of a string list or a list of objects
    /// (`TStringList.Create`, `TList.Create`), a list of objects' Add and Items read, and Free.
    enum class TypedCall : unsigned char { None, Create, ListAdd, ListItems, Free };
    /// The typed call of aRec when it is this node's method record, else None.
    TypedCall TypedCallOf(const TraPropRec& aRec) const;
    /// Hands out the scratch kept for the record numbered aSerial, leaving none on the node
    /// while a call holds it (a call through the same node from inside the method makes its
    /// own); null when there is none for that record.
    std::unique_ptr<CallScratch> TakeCallScratch(quint64 aSerial);
    void GiveBackCallScratch(std::unique_ptr<CallScratch> aScratch) { m_callScratch = std::move(aScratch); }

    /// A plain property's (exactly this class, with a value node of a buffer kind) bound
    /// access for aObject's class, as its reads and writes use it (kept while the class and
    /// the adapter registry are the same); null when there is none: the class has no adapter,
    /// and nothing is read or written.
    const TraMemberAccess* BoundAccess(QObject* aObject) {
        const AccessCache* cache = accessFor(aObject);
        return cache ? cache->access.get() : nullptr;
    }

protected:
    int RemoveChild(TraRelative* aChild) override;
    /// Reads the member of aObject through the adapter's direct read, as CallMethod would
    /// with the get flag; false (nothing done, no argument evaluated) when there is none.
    bool directRead(QObject* aObject);
    /// The direct read again with the literal arguments an earlier one kept (FieldValues['Name']
    /// on every record), while the object's class and the adapters are the ones its record was
    /// made for; false (nothing done) otherwise.
    bool keptDirectRead(QObject* aObject);
    /// Runs the member through the class manager with the run position added to failures.
    template <class F>
    auto atPosition(F aWork) -> decltype(aWork());

private:
    struct RecordCache {
        TClass cls = nullptr;
        quint64 generation = 0;
        bool found = false;
        quint64 serial = 0;
        TraPropRec rec;
        /// The adapter's direct read of the member, when the call qualifies (value parameters
        /// only, one for each formal, and a Variant Result last), with the adapter it is for.
        const TraRTTI* rtti = nullptr;
        TraDirectRead direct = nullptr;
        TypedCall typed = TypedCall::None;
        /// The direct read's arguments as the formals passed them, kept after the first read
        /// when every argument is a literal the call owns (FieldValues['Name']): the same
        /// values every time, so the next reads neither evaluate nor convert them again.
        static constexpr int kKeptArguments = 4;
        bool argumentsKept = false;
        QVariant arguments[kKeptArguments];
    };
    /// A plain property's way to the adapter for the class of the objects it met last, kept
    /// while that class and the adapter registry are the same (see TraMemberAccess).
    struct AccessCache {
        enum class Buffer : unsigned char { General, Integer, String, Boolean, Variant, Object };
        TClass cls = nullptr;
        quint64 generation = 0;
        /// Null when the class has no adapter or the value node no buffer kind: nothing is
        /// read or written (ReadMember's and WriteMember's false).
        TraMemberAccessPtr access;
        /// How the value node takes and gives a buffer: by its exact class, as
        /// raLoadValueFromParam and raStoreValueToParam do for it; General: through them.
        Buffer buffer = Buffer::General;
        bool dayNumber = false;  ///< the value node is a date's (see takeWritten)
    };
    /// The cache for aObject's class (made or renewed as needed); null for any member but a
    /// plain property (exactly this class) with a value node.
    AccessCache* accessFor(QObject* aObject);
    /// ReadMember of a plain property through its access; false (nothing done) when it has none.
    bool readThroughAccess(QObject* aObject);
    /// WriteMember of a plain property through its access (aCache, accessFor's answer), from
    /// its value node.
    bool writeThroughAccess(QObject* aObject, const AccessCache& aCache);
    /// Whether every argument is a literal its expression owns and every formal a value one.
    bool constantArguments() const;
    /// The direct read's call with the arguments at hand, its result into the result node.
    void directReadWith(const RecordCache& aCache, QObject* aObject, const QVariant* aArguments);

    TraValue* m_owner = nullptr;
    /// The program a named owner object is looked up in, found from the parent it had then.
    const TraProgram* m_ownerProgram = nullptr;
    const TraRelative* m_ownerProgramFrom = nullptr;
    std::unique_ptr<RecordCache> m_recordCache;
    std::unique_ptr<CallScratch> m_callScratch;
    std::unique_ptr<AccessCache> m_accessCache;
};

/// An adapter method without a Result parameter.
class TraMethodCall : public TraPropertyValue {
public:
    TraMethodCall() { ProgramType = TraTokenType::ttProcedure; }
    std::unique_ptr<TraValue> CreateSame() const override { return std::make_unique<TraMethodCall>(); }
    QString ClassName() const override { return QStringLiteral("TraMethodCall"); }
    /// Runs the method on the owner object (the get flag set) and gives its result.
    TraValue* Evaluate() override;
    bool AssignValue(TraValue*) override { return false; }

private:
    TraValue* evaluateOnce();
    /// Evaluate for a call begun while another one through this node passes its arguments.
    TraValue* runAgain();
};

/// An adapter method with a Result parameter.
class TraMethodFunctionCall : public TraMethodCall {
public:
    TraMethodFunctionCall() { ProgramType = TraTokenType::ttFunction; }
    std::unique_ptr<TraValue> CreateSame() const override { return std::make_unique<TraMethodFunctionCall>(); }
    QString ClassName() const override { return QStringLiteral("TraMethodFunctionCall"); }
};

/// A class's constructor (TStringList.Create): runs without an object, in the adapter of
/// the class it holds (ClassType); what it makes is kept until freed or the job's end.
class TraConstructor : public TraMethodFunctionCall {
public:
    std::unique_ptr<TraValue> CreateSame() const override { return std::make_unique<TraConstructor>(); }
    QString ClassName() const override { return QStringLiteral("TraConstructor"); }
};

/// An indexed (array) property: Lines[2]. Reading runs the adapter with the get flag,
/// assigning with the get flag false and the value in the Result parameter.
class TraAccessSpecifier : public TraMethodFunctionCall {
public:
    std::unique_ptr<TraValue> CreateSame() const override { return std::make_unique<TraAccessSpecifier>(); }
    QString ClassName() const override { return QStringLiteral("TraAccessSpecifier"); }
    bool AssignValue(TraValue* aSource) override;

private:
    bool write(TraValue* aSource);
    /// AssignValue for a write begun while another one through this node passes its index.
    bool writeAgain(TraValue* aSource);
};

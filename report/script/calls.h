#pragma once

// Calls: a node that holds the formal parameters of a routine (variable nodes, its plain
// children, in declaration order), the argument expressions (ChildType 23, in call order)
// and the result (its result value). The built-in routines are calls whose declaration is
// compiled as a small program.
//
// Arguments are converted into the formals' kinds when the call runs; only var parameters
// are written back to a variable argument, and no link between the two outlives the call.

#include "report/script/values.h"

#include <functional>
#include <vector>

class TraExpression;

class TraProgramCallValue : public TraObjectResolver {
public:
    QString ProgramName;
    TraTokenType ProgramType = TraTokenType::ttUnknown;

    /// Appends a formal parameter.
    void AddParam(std::unique_ptr<TraVariableValue> aParam);
    int ParamCount() const { return int(m_params.size()); }
    TraVariableValue* Params(int aIndex) const { return static_cast<TraVariableValue*>(m_params[size_t(aIndex)]); }
    void AddArgument(std::unique_ptr<TraExpression> aArgument);
    int ArgumentCount() const { return int(m_arguments.size()); }
    TraExpression* Arguments(int aIndex) const;
    void ClearArguments();
    /// Evaluates argument i and gives its value to formal i (converted; an argument without
    /// a value leaves the formal as it was). Does nothing while ArgumentsPassed is set.
    void PassArgument(int aIndex);
    /// Set by a caller that has given the arguments' values to the formals itself (the slot
    /// form, which evaluates them in its own frame).
    bool ArgumentsPassed = false;
    /// For a var parameter whose argument is a variable: the variable takes the formal's
    /// value.
    void WriteBackArgument(int aIndex);
    /// Where a caller that keeps the arguments itself (the slot form, which evaluates them
    /// in its own frame) gives them, at the moment the call passes each argument and writes
    /// each var parameter back, in the call's own order: Pass gives the value of argument i
    /// to its formal, WriteBack gives a var formal's value to argument i's variable.
    class ArgumentSource {
    public:
        virtual void Pass(int aIndex, TraValue* aFormal) = 0;
        virtual void WriteBack(int aIndex, TraVariableValue* aFormal) = 0;

    protected:
        ~ArgumentSource() = default;
    };
    /// Set while such a caller runs the call (ArgumentsPassed takes precedence).
    ArgumentSource* ArgumentsFrom = nullptr;

    /// Compiles the argument list after the routine's name (aToken): none for a routine
    /// without parameters, else "(" one argument per formal, separated by "," ")".
    void Compile(TraProgram& aProgram, TraToken* aToken) override;
    TraValue* Evaluate() override;
    TraValue* Execute() override { return Evaluate(); }
    QString GetText() const override;
    TraDataType DataType() const override;
    bool IsConstant() const override { return false; }
    bool NeedsEvaluation() const override { return true; }
    TraValue* Operate(TraValue* aOther, TraTokenType aOperator) override;
    TraValue* Compare(TraValue* aOther, TraTokenType aOperator) override;

protected:
    void AddChild(TraRelative* aChild) override;
    int RemoveChild(TraRelative* aChild) override;
    /// Runs the routine with the formals filled; the base does nothing.
    virtual void run() {}
    /// Argument i's value, as its expression's evaluation gives it: an expression that only
    /// holds another (a lone operand) hands on its operand's value directly, a failure
    /// without a place getting the holding expression's place.
    TraValue* ArgumentValue(int aIndex) const;

private:
    // (One word each: a member read's node is one of millions in a long program.)
    script::NodeList m_params;     ///< TraVariableValue nodes
    script::NodeList m_arguments;  ///< TraExpression nodes
    /// Argument i's lone operand and the expression holding it, found at its first run and
    /// kept while the argument list stays as it is (a compile that changes it clears them).
    struct LoneArgument {
        bool found = false;
        TraExpression* holder = nullptr;
        TraValue* operand = nullptr;
    };
    mutable std::unique_ptr<std::vector<LoneArgument>> m_loneArguments;
    /// The calls through this node passing their arguments now (more than one when an
    /// argument calls a program that runs the same node again).
    int m_running = 0;

public:
    /// Whether a call through this node is passing its arguments (a call through the node
    /// that begins now began inside it: an argument called a program that runs the node again).
    bool Passing() const { return m_running > 0; }
    /// Marks a call through the node passing its arguments while it lives (the tree's and
    /// the slot form's ways of passing them).
    class PassingArguments {
    public:
        explicit PassingArguments(TraProgramCallValue& aCall) : m_count(aCall.m_running) { ++m_count; }
        ~PassingArguments() { --m_count; }
        PassingArguments(const PassingArguments&) = delete;
        PassingArguments& operator=(const PassingArguments&) = delete;

    private:
        int& m_count;
    };
    /// The formals' and result's values of the call passing its arguments through a node,
    /// kept while a call through the same node begun inside it runs, and put back after (the
    /// inner call gives a copy of its result).
    class HeldValues {
    public:
        explicit HeldValues(TraProgramCallValue& aCall);
        ~HeldValues();
        HeldValues(const HeldValues&) = delete;
        HeldValues& operator=(const HeldValues&) = delete;

    private:
        TraProgramCallValue& m_call;
        std::vector<script::SavedValue> m_saved;
    };
};

/// A call of a program of the code module. Each call runs in a frame of its own: the
/// program's parameters, variables and result are saved before the call and restored after
/// it, so a program may call itself (or a later one) and each call sees its own values. The
/// result is copied into the call node's own result. Only var parameters are written back.
/// A call nesting deeper than kMaxCallDepth is a run failure, never a crash.
class TraOrvelProgramCallValue : public TraProgramCallValue {
public:
    static constexpr int kMaxCallDepth = 500;

    TraOrvelProgramCallValue() { ProgramType = TraTokenType::ttFunction; }
    ~TraOrvelProgramCallValue() override;
    TraProgram* ProgramObject() const { return m_program; }
    /// Links to a program (none: unlinks) and takes its name, kind and parameters.
    void SetProgramObject(TraProgram* aProgram);

    /// Runs the program (no guard: a program may call itself) and gives a temporary copy of
    /// its result.
    TraValue* Evaluate() override;
    /// Runs the program with the formals already holding the arguments (in its slot form
    /// when it has one): a function's result goes into the call's result value, var
    /// parameters into the formals. The caller has checked and counted the call depth.
    void RunWithFormals();
    std::unique_ptr<TraValue> CreateSame() const override { return std::make_unique<TraOrvelProgramCallValue>(); }
    QString ClassName() const override { return QStringLiteral("TraOrvelProgramCallValue"); }
    void Notify(TraCommunicator* aSender, int aOperation) override;

protected:
    void run() override;

private:
    TraProgram* m_program = nullptr;
};

namespace script {

/// The depth of the calls of code module programs now running (both ways of running them).
inline int& CallDepth() {
    static int depth = 0;
    return depth;
}

/// Where ShowMessage and MessageBeep go. By default ShowMessage shows a message box through
/// the dialog service and MessageBeep does nothing; a runner installs its own.
void SetShowMessageHandler(std::function<void(const QString&)> aHandler);
void SetMessageBeepHandler(std::function<void()> aHandler);

}  // namespace script

/// A call of a built-in routine: the base of the routine classes (system_functions.h). A
/// routine class gives its category (through its category class), its declaration, whether
/// it is a function and has parameters, and computes from its parameter list. The formal
/// parameters and the result come from compiling the declaration as a program heading.
class TraSystemFunction : public TraProgramCallValue {
public:
    std::unique_ptr<TraValue> CreateSame() const override;
    /// "Tra" + the routine's name + "Function" ("TraCopyFunction").
    QString ClassName() const override;
    virtual QString Category() const = 0;
    virtual QString Declaration() const = 0;
    virtual bool IsFunction() const { return true; }
    virtual bool HasParams() const { return true; }
    /// Computes from the parameter list: reads the inputs with GetParam and writes the
    /// result (position ParamCount()) and var parameters with SetParam.
    virtual void ExecuteFunction() = 0;

    /// Takes the formal parameters and the result from the compiled declaration, then
    /// builds the parameter list.
    void CompileDeclaration();
    /// One record per formal parameter, then the result: name, kind, the var flag (a
    /// writable formal), the class or enumerated type name.
    void BuildParamList();
    /// The records; null for a routine without parameters and result.
    const TraParamList* ParamList() const { return m_paramList.get(); }

    /// Reads parameter i (the result is the last position) in the width of its kind: a
    /// string, an Integer, a day number (the date kinds), an Extended (any number), or any
    /// kind as a Variant. The value nodes are the storage the records stand for.
    void GetParam(int aIndex, QString& aBuffer) const;
    void GetParam(int aIndex, qint32& aBuffer) const;
    void GetParam(int aIndex, double& aBuffer) const;
    void GetParam(int aIndex, long double& aBuffer) const;
    void GetParam(int aIndex, QVariant& aBuffer) const;
    /// Writes parameter i. An Extended goes into an Integer (a run failure outside its
    /// range), a Currency (rounded to ten-thousandths) or an Extended (a run failure for a
    /// value that is not a number or infinite).
    void SetParam(int aIndex, const QString& aBuffer);
    void SetParam(int aIndex, qint32 aBuffer);
    void SetParam(int aIndex, double aBuffer);
    void SetParam(int aIndex, long double aBuffer);
    void SetParam(int aIndex, const QVariant& aBuffer);

protected:
    void run() override;
    void AddParamRec(TraValue* aVariable);
    QString ParamString(int aIndex) const;
    qint32 ParamInteger(int aIndex) const;
    long double ParamExtended(int aIndex) const;
    double ParamDays(int aIndex) const;

private:
    TraValue* paramNode(int aIndex) const;
    std::unique_ptr<TraParamList> m_paramList;
};

/// One entry of the routine registry: the routine's name and how its class is made.
struct TraFunctionEntry {
    QString Name;
    std::function<std::unique_ptr<TraSystemFunction>()> Create;
};

/// The routine registry: the library's 54 routines, registered on first use in library
/// order, then any registered later. Names are compared without regard to case.
const std::vector<TraFunctionEntry>& raGetFunctionList();
/// Appends a routine class to the registry.
void raRegisterFunction(const QString& aName, std::function<std::unique_ptr<TraSystemFunction>()> aCreate);
/// Removes the routine of that name (a unit that registered it is going away).
void raUnRegisterFunction(const QString& aName);
template <class T>
void raRegisterFunction(const QString& aName) {
    raRegisterFunction(aName, [] { return std::make_unique<T>(); });
}

/// A new call node of the routine of that name (case-insensitive), its declaration
/// compiled; null when there is none.
std::unique_ptr<TraSystemFunction> raCreateFunction(const QString& aName);
/// The same, only when the routine is a function.
std::unique_ptr<TraSystemFunction> raFindFunction(const QString& aName);
/// A new call node of any built-in routine of that name; null when there is none.
std::unique_ptr<TraSystemFunction> raFindProcedure(const QString& aName);
QString raGetFunctionDeclaration(const QString& aName);
/// "Copy(S, Index, Count);", "CurrentDate;".
QString raGetFunctionCallTemplate(const QString& aName);

/// The event parameter bridge: a handler's parameter takes the value in the caller's buffer
/// of a parameter record (by the kind of the parameter's value node; kinds without a buffer
/// are left as they are) ...
void raLoadValueFromParam(const TraParamRec& aParam, TraValue* aValue);
/// ... and, after the handler ran, a var parameter's value goes back into the buffer.
void raStoreValueToParam(TraValue* aValue, const TraParamRec& aParam);

/*
 * Runs calls made from scripts: a call node holds its own formals, the argument expressions and a
 * result, and evaluating it passes the arguments into the formals, runs the body and writes var
 * parameters back to the caller's variables. Calls to script programs copy the formals into the
 * program's shared nodes inside a saved frame, or hand over to a slot form when there is one.
 * Built-in routines come from a registry by name and get their formals from a declaration compiled
 * once and copied for later nodes. Both kinds guard against re-entry, since one node can be run
 * again while it is still passing arguments. The last part moves single values between script
 * nodes and QVariant for events and adapters.
 */
#include "report/script/calls.h"

#include "platform/base/assert.h"
#include "platform/base/day_time.h"
#include "platform/format/date_time_format.h"
#include "platform/format/date_time_parse.h"
#include "platform/format/edit_mask.h"
#include "platform/format/number_format.h"
#include "platform/format/number_parse.h"
#include "platform/ui/dialog_service.h"
#include "report/model/report_utils.h"
#include "report/model/text_layout.h"
#include "report/page/resource_manager.h"
#include "report/script/errors.h"
#include "report/script/expression.h"
#include "report/script/members.h"
#include "report/script/system_functions.h"
#include "report/script/program.h"
#include "report/script/stack_room.h"
#include "report/script/slot_form.h"

#include <QDate>
#include <QTime>

#include <optional>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <cmath>
#include <typeinfo>
#include <limits>

// ---- Calls -----------------------------------------------------------------------------

void TraProgramCallValue::AddParam(std::unique_ptr<TraVariableValue> aParam) {
    // The child type is set before Add because AddChild chooses the list by it: 0 files the node
    // under the parameters, 23 under the arguments.
    aParam->SetChildType(0);
    Add(std::move(aParam));
}

void TraProgramCallValue::AddArgument(std::unique_ptr<TraExpression> aArgument) {
    aArgument->SetChildType(23);
    Add(std::move(aArgument));
}

// Unchecked: aIndex must lie within 0 .. ArgumentCount() - 1. The downcast holds because AddChild
// lets nothing but a TraExpression into m_arguments.
TraExpression* TraProgramCallValue::Arguments(int aIndex) const {
    return static_cast<TraExpression*>(m_arguments[size_t(aIndex)]);
}

// Each Take has to end in RemoveChild, which erases the entry, or the loop would not finish. The
// pointer Take gives back is the owner, so reset destroys the expression.
void TraProgramCallValue::ClearArguments() {
    while (!m_arguments.empty())
        Take(m_arguments.back()).reset();
}

// Arguments stay in m_arguments alone and are not passed on to the base class, while parameters go
// both into m_params and to the base. A child whose class does not fit its type number falls
// through to the base as an ordinary child. RemoveChild has to mirror this split.
void TraProgramCallValue::AddChild(TraRelative* aChild) {
    if (aChild->ChildType() == 23) {
        if (auto* e = dynamic_cast<TraExpression*>(aChild)) {
            m_arguments.push_back(e);
            // The kept lone operands are found by argument index, so a change to the list makes
            // them stale; ArgumentValue builds them again on demand.
            m_loneArguments.reset();
            return;
        }
    }
    if (aChild->ChildType() == 0) {
        if (auto* v = dynamic_cast<TraVariableValue*>(aChild)) {
            m_params.push_back(v);
            TraObjectResolver::AddChild(aChild);
            return;
        }
    }
    TraObjectResolver::AddChild(aChild);
}

// An argument is dropped without telling the base class, which was not told of it in AddChild
// either; a parameter is erased here and then removed from the base too.
int TraProgramCallValue::RemoveChild(TraRelative* aChild) {
    auto a = std::find(m_arguments.begin(), m_arguments.end(), aChild);
    if (a != m_arguments.end()) {
        m_arguments.erase(a);
        m_loneArguments.reset();
        return 0;
    }
    auto p = std::find(m_params.begin(), m_params.end(), aChild);
    if (p != m_params.end())
        m_params.erase(p);
    return TraObjectResolver::RemoveChild(aChild);
}

namespace {

/// The variable an argument expression stands for, when it is a lone variable.
TraVariableValue* variableOf(TraValue* aNode) {
    // Steps through expressions that have no operator, so X and (X) both lead to the variable X,
    // while X + 1 stops at its operator and gives null. A null node also gives null, as
    // dynamic_cast passes null through.
    while (auto* e = dynamic_cast<TraExpression*>(aNode)) {
        if (e->Operator != TraTokenType::ttUnknown)
            return nullptr;
        aNode = e->Value1();
    }
    return dynamic_cast<TraVariableValue*>(aNode);
}

}  // namespace

// Evaluates one argument, with a short way for an expression that merely wraps a single operand:
// the operand is executed directly and the wrapper skipped. The search for that operand is done
// once per argument and kept in m_loneArguments. aIndex must be a valid argument index.
TraValue* TraProgramCallValue::ArgumentValue(int aIndex) const {
    // A missing or wrongly sized table is replaced by one of empty entries, so each argument is
    // looked up afresh at its next use.
    if (!m_loneArguments || m_loneArguments->size() != m_arguments.size())
        m_loneArguments = std::make_unique<std::vector<LoneArgument>>(m_arguments.size());
    LoneArgument& lone = (*m_loneArguments)[size_t(aIndex)];
    // (The holder still holding the operand: a kept answer never outlives a change the
    // argument list did not see.)
    if (!lone.found || (lone.holder && lone.holder->Value1() != lone.operand)) {
        lone.operand = LoneOperand(Arguments(aIndex), lone.holder);
        lone.found = true;
    }
    TraExpression* const holder = lone.holder;
    TraValue* const operand = lone.operand;
    if (!operand)
        return Arguments(aIndex)->Evaluate();
    // The wrapping expression is bypassed here, so its position is put on a failure that has none.
    // Otherwise the Evaluate of the call around it would fill in the call's own position, and the
    // error would point at the routine name instead of the argument.
    try {
        return operand->Execute();
    } catch (EScriptRunError& failure) {
        if (!failure.HasPosition())
            failure.SetPosition(holder->LineNo, holder->CharPos);
        throw;
    }
}

// Fills one formal from its argument. Does nothing when ArgumentsPassed says the formals are
// already filled, or when either list is too short, in which case the formal keeps the value it
// had. ArgumentsFrom, when set, supplies the value in place of the argument expressions.
void TraProgramCallValue::PassArgument(int aIndex) {
    if (ArgumentsPassed || aIndex >= ArgumentCount() || aIndex >= ParamCount())
        return;
    if (ArgumentsFrom) {
        ArgumentsFrom->Pass(aIndex, Params(aIndex)->Value());
        return;
    }
    TraValue* argument = ArgumentValue(aIndex);
    TraValue* formal = Params(aIndex)->Value();
    if (argument && formal)
        formal->AssignValue(argument);  // the value node directly: a read-only formal still receives
}

// Hands a var formal's value back to the caller. Read-only formals are skipped, and so is an
// argument that is not a lone variable: for a var parameter given A the variable A is assigned,
// given A + 1 the new value is dropped without an error.
void TraProgramCallValue::WriteBackArgument(int aIndex) {
    if (aIndex >= ArgumentCount() || aIndex >= ParamCount())
        return;
    TraVariableValue* formal = Params(aIndex);
    if (formal->IsReadOnly || !formal->Value())
        return;
    if (ArgumentsFrom) {
        ArgumentsFrom->WriteBack(aIndex, formal);
        return;
    }
    if (TraVariableValue* variable = variableOf(Arguments(aIndex)))
        variable->AssignValue(formal->Value());
}

// Reads the argument list that follows the routine's name. The formals must be in place
// beforehand, because their count decides what is expected: with none, no parenthesis is read at
// all. Each failure path returns at once, and arguments added so far stay children of the call.
void TraProgramCallValue::Compile(TraProgram& aProgram, TraToken* aToken) {
    SetPosition(aToken);
    if (ParamCount() == 0)
        return;
    TraToken* previous = aToken;
    // Reads one token and checks it against the expected kinds; previous moves on only after
    // success, so an error is reported relative to the last good token.
    const auto next = [&](TraTokenTypes expected) -> TraToken* {
        TraToken* t = aProgram.NextToken();
        if (aProgram.CheckToken(t, previous, script::kExpectedToken, expected) || !t)
            return nullptr;
        previous = t;
        return t;
    };
    if (!next({TraTokenType::ttLParen}))
        return;
    for (int i = 0; i < ParamCount(); ++i) {
        // An argument starts with a name (a type name too: a cast), a number or a string.
        TraToken* first = aProgram.NextToken();
        TraTokenTypes starters{TraTokenType::ttIdentifier, TraTokenType::ttNumber, TraTokenType::ttString};
        if (i > 0)
            starters += TraTokenType::ttType;  // named in the error after a comma
        if (aProgram.CheckOperandStart(first, previous, starters) || !first)
            return;
        previous = first;
        auto argument = std::make_unique<TraExpression>();
        argument->AllowAssignment = false;
        argument->ReturnDataType = Params(i)->DataType();
        // The argument's expression has to stop at the comma or closing parenthesis that belongs
        // to this call and leave it to the check at the end of the loop.
        argument->EndTokens = TraTokenTypes{TraTokenType::ttComma, TraTokenType::ttRParen};
        TraExpression* raw = argument.get();
        // The call owns the expression from here on, before it is compiled; raw stays usable
        // because ownership moves and the object does not.
        AddArgument(std::move(argument));
        raw->Compile(aProgram, first);
        if (aProgram.HasErrors())
            return;
        if (!Params(i)->IsReadOnly && IsConstParameter(variableOf(raw))) {
            // Given to a var parameter, the routine could write it.
            aProgram.AddSyntaxError(first, {}, script::kConstParameterAssigned);
            return;
        }
        previous = aProgram.PreviousToken();
        aProgram.NextToken();
        // With two parameters, i = 0 demands a comma and i = 1 the closing parenthesis, so a call
        // with too few or too many arguments is refused here.
        if (!next(i + 1 < ParamCount() ? TraTokenTypes{TraTokenType::ttComma} : TraTokenTypes{TraTokenType::ttRParen}))
            return;
    }
}

namespace {

/// The value node behind a formal or the result (a variable gives its value).
TraValue* valueNodeOf(TraValue* aNode) {
    if (auto* variable = dynamic_cast<TraVariableValue*>(aNode))
        return variable->Value();
    return aNode;
}

}  // namespace

// Saves the formals in order and the result last: with two parameters, slots 0 and 1 are the
// formals and slot 2 the result. The destructor relies on exactly this order.
TraProgramCallValue::HeldValues::HeldValues(TraProgramCallValue& aCall) : m_call(aCall) {
    m_saved.reserve(size_t(aCall.ParamCount() + 1));
    for (int i = 0; i < aCall.ParamCount(); ++i)
        m_saved.emplace_back(aCall.Params(i)->Value());
    m_saved.emplace_back(valueNodeOf(aCall.ResultValue()));
}

TraProgramCallValue::HeldValues::~HeldValues() {
    size_t k = 0;
    const auto restore = [&](TraValue* aNode) {
        if (aNode && k < m_saved.size())
            m_saved[k].RestoreTo(aNode);
        // Counted for a null node as well, since the constructor made a slot for it; skipping the
        // step would restore later values into the wrong nodes.
        ++k;
    };
    for (int i = 0; i < m_call.ParamCount(); ++i)
        restore(m_call.Params(i)->Value());
    restore(valueNodeOf(m_call.ResultValue()));
}

TraValue* TraProgramCallValue::Evaluate() {
    // A call through this node that began while another one through it is still running
    // (a program called from an argument runs the same statement again) keeps the outer
    // call's formals and result: they are put back when it ends, and it gives a copy. (A
    // routine computes while its arguments count as passing: nothing runs after them.)
    std::optional<HeldValues> held;
    // Asked before the PassingArguments below is made, which marks this node as passing; the other
    // way round, a plain call would look like a nested one. Being declared first, held is also
    // destroyed last, after the passing mark is gone.
    if (Passing())
        held.emplace(*this);
    PassingArguments passing(*this);  // a routine's arguments pass while it runs
    try {
        run();
    } catch (EScriptRunError& e) {
        if (!e.HasPosition())
            e.SetPosition(LineNo, CharPos);
        throw;
    }
    TraValue* result = ResultValue() ? ResultValue()->Evaluate() : nullptr;
    // The copy is made before held's destructor runs. Without it the caller would get the node's
    // own result, which by then holds the outer call's value again.
    return held && result ? script::CopyToTemp(result) : result;
}

QString TraProgramCallValue::GetText() const {
    return ppGetEnumName(EnumTypeOf(ProgramType), int(ProgramType)) + QStringLiteral(": ") + ProgramName;
}

// A call without a result, such as a procedure, is of unknown type.
TraDataType TraProgramCallValue::DataType() const {
    return ResultValue() ? ResultValue()->DataType() : TraDataType::daUnknown;
}

// Runs the call and lets its result do the operation. Each use runs the routine again, side
// effects included. A procedure has no value to work with and gives null, as does a function
// without a result; Compare follows the same rule.
TraValue* TraProgramCallValue::Operate(TraValue* aOther, TraTokenType aOperator) {
    if (ProgramType != TraTokenType::ttFunction)
        return nullptr;
    TraValue* value = Evaluate();
    return value ? value->Operate(aOther, aOperator) : nullptr;
}

TraValue* TraProgramCallValue::Compare(TraValue* aOther, TraTokenType aOperator) {
    if (ProgramType != TraTokenType::ttFunction)
        return nullptr;
    TraValue* value = Evaluate();
    return value ? value->Compare(aOther, aOperator) : nullptr;
}

// ---- Programs of the code module -------------------------------------------------------


namespace {


/// Copies of a program's parameter, variable and result values, to put back after a call.
class Frame {
public:
    // A program has one set of value nodes, shared by its running calls, so a recursive call would
    // overwrite the values of the one that made it. Slots are filled in the order parameters,
    // variables, result; the destructor walks the same order, also when the program ends by an
    // exception.
    explicit Frame(TraProgram& program) : m_program(program) {
        m_saved.reserve(size_t(program.ParamCount() + program.VariableCount() + 1));
        for (int i = 0; i < program.ParamCount(); ++i)
            save(program.Params(i)->Value());
        for (int i = 0; i < program.VariableCount(); ++i)
            save(program.Variables(i)->Value());
        if (auto* result = dynamic_cast<TraVariableValue*>(program.ResultValue()))
            save(result->Value());
    }
    ~Frame() {
        size_t k = 0;
        const auto restore = [&](TraValue* v) {
            if (v && k < m_saved.size())
                m_saved[k].RestoreTo(v);
            ++k;
        };
        for (int i = 0; i < m_program.ParamCount(); ++i)
            restore(m_program.Params(i)->Value());
        for (int i = 0; i < m_program.VariableCount(); ++i)
            restore(m_program.Variables(i)->Value());
        if (auto* result = dynamic_cast<TraVariableValue*>(m_program.ResultValue()))
            restore(result->Value());
    }

private:
    void save(TraValue* v) { m_saved.emplace_back(v); }
    TraProgram& m_program;
    std::vector<script::SavedValue> m_saved;
};

}  // namespace

// Ends the notices asked for in SetProgramObject, so that the program does not go on reporting to
// a destroyed node.
TraOrvelProgramCallValue::~TraOrvelProgramCallValue() {
    if (m_program)
        RemoveNotify(m_program);
}

// Binds the node to another program, throwing away the old arguments, formals and result first.
// Arguments therefore have to be compiled after this call, not before it. Null leaves an unbound
// node with an empty name and the kind of a function.
void TraOrvelProgramCallValue::SetProgramObject(TraProgram* aProgram) {
    if (m_program)
        RemoveNotify(m_program);
    m_program = nullptr;
    ClearArguments();
    // Taken from the end; RemoveChild erases each one from m_params, which brings ParamCount down
    // to 0.
    while (ParamCount() > 0)
        Take(Params(ParamCount() - 1)).reset();
    FreeResultValue();
    if (!aProgram) {
        ProgramName.clear();
        ProgramType = TraTokenType::ttFunction;
        return;
    }
    m_program = aProgram;
    // The node does not own the program: this notice is what lets Notify clear the pointer when
    // the program goes.
    AddNotify(aProgram);
    ProgramName = aProgram->ProgramName;
    ProgramType = aProgram->ProgramType;
    for (int i = 0; i < aProgram->ParamCount(); ++i) {
        // The formals are this node's own copies, so that arguments can be evaluated into them
        // while the program's parameters still serve a call that is running.
        auto copy = std::make_unique<TraVariableValue>();
        copy->CopyFrom(*aProgram->Params(i));
        AddParam(std::move(copy));
    }
    if (auto* result = dynamic_cast<TraVariableValue*>(aProgram->ResultValue()); result && result->Value()) {
        std::unique_ptr<TraValue> own = result->Value()->CreateSame();
        // A function giving an object gives it as its declared class, so that a member
        // follows the call (Lab(2).Caption) as it follows a variable of that class.
        if (auto* cls = dynamic_cast<TraClassValue*>(own.get()))
            if (auto* declared = dynamic_cast<const TraClassValue*>(result->Value())) {
                cls->ClassRef = declared->ClassRef;
                cls->SimpleTypeCast = declared->SimpleTypeCast;
            }
        SetResultValue(std::move(own));
    }
}

void TraOrvelProgramCallValue::Notify(TraCommunicator* aSender, int aOperation) {
    TraProgramCallValue::Notify(aSender, aOperation);
    // When the program is freed or its source changes, just the pointer is dropped and the formals
    // and result stay. A call made afterwards does nothing: run returns at once and Evaluate gives
    // null.
    if (aSender == m_program && (aOperation == script::kOpFreeing || aOperation == script::kOpSourceChanged))
        m_program = nullptr;
}

void TraOrvelProgramCallValue::run() {
    if (!m_program)
        return;
    // Checked before an argument is evaluated. The call is refused when kMaxCallDepth calls are
    // running already, or sooner when the stack runs short; both cases give the same message.
    if (script::CallDepth() >= kMaxCallDepth || script::StackRoomLow())
        throw EScriptRunError(QStringLiteral("Too many nested calls (more than %1)").arg(kMaxCallDepth));
    // The arguments are evaluated in the caller's frame, before the program's values are saved.
    {
        PassingArguments passing(*this);
        for (int i = 0; i < ParamCount() && i < ArgumentCount(); ++i)
            PassArgument(i);  // into the call's own formal, converted to the parameter's kind
    }
    script::CheckCancelAtCall(LineNo, CharPos);
    // Counted after the arguments have been passed, so a call inside an argument runs at the
    // caller's depth, and after the cancel check, so an exception from there leaves the count
    // alone. From here on Depth's destructor takes the count back, whether the program returns or
    // throws.
    ++script::CallDepth();
    struct Depth {
        ~Depth() { --script::CallDepth(); }
    } depth;
    RunWithFormals();
}

// Runs the program on formals that already hold their values; run fills them first. A program with
// a slot form is handed over whole. Otherwise the order matters: save the program's values, assign
// the arguments, execute, then copy out the result and var parameters before frame puts the old
// values back on return.
void TraOrvelProgramCallValue::RunWithFormals() {
    if (!m_program)
        return;
    if (script::SlotProgram* form = m_program->SlotForm()) {
        script::RunSlotProgram(*form, *this);
        return;
    }
    std::vector<script::SavedValue> arguments;
    arguments.reserve(size_t(std::min(ParamCount(), ArgumentCount())));
    for (int i = 0; i < ParamCount() && i < ArgumentCount(); ++i)
        arguments.emplace_back(Params(i)->Value());
    Frame frame(*m_program);
    // A parameter without an argument is not assigned and starts with whatever value its node
    // holds.
    for (size_t i = 0; i < arguments.size(); ++i)
        if (TraValue* parameter = m_program->Params(int(i))->Value())
            arguments[i].AssignTo(parameter);
    TraValue* value = m_program->Execute();
    // Copied into the call's own result while the program's value still stands; frame's destructor
    // overwrites the program's result node when this method ends.
    if (value && ResultValue())
        ResultValue()->AssignValue(value);
    // var parameters go back to the call's formals, then (after the frame is restored) to
    // variable arguments
    for (int i = 0; i < ParamCount() && i < m_program->ParamCount(); ++i) {
        if (!m_program->Params(i)->IsReadOnly && Params(i)->Value() && m_program->Params(i)->Value())
            Params(i)->Value()->AssignValue(m_program->Params(i)->Value());
    }
}

TraValue* TraOrvelProgramCallValue::Evaluate() {
    // As for every call node: a call through this node begun while another one through it
    // passes its arguments (Ack(M - 1, Ack(M, N - 1)) runs the same node again from its
    // argument) puts the outer call's formals and result back when it ends. Once the program
    // runs, the outer call has its arguments and needs its formals no more.
    std::optional<HeldValues> held;
    if (Passing())
        held.emplace(*this);
    try {
        {
            // The scope closes before the write-back and before the result is copied, so what
            // these two make lies outside it.
            script::ThrowAwayScope scope;
            run();
        }
        // A var value travels in two steps, from the program's parameter to this call's formal in
        // RunWithFormals and from there to the caller's variable here. In a recursive call that
        // variable may be one of the program's own: written before the frame was restored, it
        // would be overwritten by the saved value.
        for (int i = 0; i < ParamCount() && i < ArgumentCount(); ++i)
            WriteBackArgument(i);
    } catch (EScriptRunError& e) {
        if (!e.HasPosition())
            e.SetPosition(LineNo, CharPos);
        throw;
    }
    // The value is a temporary of the calling statement: a later call through the same node
    // (a recursive one) cannot change it while the statement still uses it.
    TraValue* result = ResultValue() ? ResultValue()->Evaluate() : nullptr;
    // m_program is tested again because Notify may have cleared it during the run. A procedure
    // gives null.
    if (!result || !m_program || m_program->ProgramType != TraTokenType::ttFunction)
        return nullptr;
    return script::CopyToTemp(result);
}

// ---- Built-in routines -----------------------------------------------------------------

// The routine classes themselves are in system_functions.cpp.

std::unique_ptr<TraValue> TraSystemFunction::CreateSame() const {
    // Makes the new node through the registry, so the name in the declaration's heading, which
    // CompileDeclaration puts into ProgramName, has to match the registered name apart from case.
    // For an unregistered name the answer is null.
    return raCreateFunction(ProgramName);
}

QString TraSystemFunction::ClassName() const {
    return QStringLiteral("Tra") + ProgramName + QStringLiteral("Function");
}

namespace {

/// A routine's declaration compiled once: the heading's name and kind, the formal parameters
/// and the result as the compiler made them. Every call node of the routine takes copies of
/// them (the same text always compiles to the same heading), so that a program calling a
/// built-in routine many times compiles its declaration once.
struct CompiledDeclaration {
    QString name;
    TraTokenType type = TraTokenType::ttProcedure;
    // Owned here and shared by the routine's call nodes, which receive copies and not these nodes
    // themselves.
    std::vector<std::unique_ptr<TraValue>> params;
    std::unique_ptr<TraValue> result;
};

/// Compiles a declaration; null when it does not compile.
std::shared_ptr<const CompiledDeclaration> compileDeclaration(const QString& aText) {
    TraProgram declaration;
    // A heading alone is not a whole program, so an empty body is added: "procedure P;" is
    // compiled as "procedure P;begin end;".
    declaration.SetSource(aText + QStringLiteral("begin end;"));
    declaration.CompileProgram();
    DOSSARA_ASSERT(declaration.Compiled(), return nullptr);
    auto compiled = std::make_shared<CompiledDeclaration>();
    compiled->name = declaration.ProgramName;
    compiled->type = declaration.ProgramType;
    // Taking index 0 each time keeps the parameters in declared order. The nodes must leave the
    // local program before it is destroyed at the end of this function; the released pointer is
    // owned again at once, under its TraValue type.
    while (declaration.ParamCount() > 0) {
        TraVariableValue* param = declaration.Params(0);
        std::unique_ptr<TraRelative> taken = declaration.Take(param);
        taken.release();
        compiled->params.emplace_back(param);
    }
    if (auto* result = declaration.ResultValue()) {
        std::unique_ptr<TraRelative> taken = declaration.Take(result);
        taken.release();
        compiled->result.reset(result);
    }
    return compiled;
}

/// The compiled declarations by their text (kept for the process's life: one per routine).
std::shared_ptr<const CompiledDeclaration> keptDeclaration(const QString& aText) {
    static std::mutex mutex;
    static auto* kept = new std::unordered_map<QString, std::shared_ptr<const CompiledDeclaration>>();
    {
        std::lock_guard lock(mutex);
        if (auto found = kept->find(aText); found != kept->end())
            return found->second;
    }
    std::shared_ptr<const CompiledDeclaration> compiled = compileDeclaration(aText);
    if (!compiled)
        return nullptr;
    std::lock_guard lock(mutex);
    return kept->try_emplace(aText, std::move(compiled)).first->second;
}

std::unique_ptr<TraValue> copyOf(const TraValue& aValue) {
    std::unique_ptr<TraValue> copy = aValue.CreateSame();
    copy->CopyFrom(aValue);
    return copy;
}

}  // namespace

// Gives a fresh node its name, kind, formals and result. To be called once per node: AddParam
// appends, so a second call would double the formals. When the declaration does not compile, the
// node is left as it was created.
void TraSystemFunction::CompileDeclaration() {
    const std::shared_ptr<const CompiledDeclaration> declaration = keptDeclaration(Declaration());
    if (!declaration)
        return;
    ProgramName = declaration->name;
    ProgramType = declaration->type;
    for (const std::unique_ptr<TraValue>& param : declaration->params) {
        std::unique_ptr<TraValue> copy = copyOf(*param);
        auto* variable = dynamic_cast<TraVariableValue*>(copy.get());
        DOSSARA_ASSERT(variable, return);
        // Same object, owned again under its derived type. The release comes after the check, so
        // that on failure copy still frees the node.
        copy.release();
        AddParam(std::unique_ptr<TraVariableValue>(variable));
    }
    if (declaration->result)
        SetResultValue(copyOf(*declaration->result));
    BuildParamList();
}

// Describes the formals in order and the result last, the same numbering paramNode uses. A routine
// with neither has no list.
void TraSystemFunction::BuildParamList() {
    m_paramList.reset();
    if (ParamCount() == 0 && !ResultValue())
        return;
    m_paramList = std::make_unique<TraParamList>();
    for (int i = 0; i < ParamCount(); ++i)
        AddParamRec(Params(i));
    if (ResultValue())
        AddParamRec(ResultValue());
}

// The result may be a bare value instead of a variable; it is then listed as "Result". A class
// value adds its class and an enumeration its type name, other kinds neither. The result is not
// marked as var even when it is a variable that can be written.
void TraSystemFunction::AddParamRec(TraValue* aVariable) {
    auto* variable = dynamic_cast<TraVariableValue*>(aVariable);
    TraValue* value = variable ? variable->Value() : aVariable;
    const QString name = variable ? variable->VarName : QStringLiteral("Result");
    TClass cls = nullptr;
    QString typeName;
    if (auto* c = dynamic_cast<TraClassValue*>(value))
        cls = c->ClassRef;
    else if (auto* e = dynamic_cast<TraEnumValue*>(value))
        typeName = e->TypeName;
    const bool isVar = variable && variable != ResultValue() && !variable->IsReadOnly;
    m_paramList->AddParam(name, value ? value->DataType() : TraDataType::daUnknown, cls, typeName, false, isVar);
}

// The index ParamCount() stands for the result: with three parameters, 0 to 2 are the formals and
// 3 is the result. ExecuteFunction can so read its input and store its answer through the same
// GetParam and SetParam calls.
TraValue* TraSystemFunction::paramNode(int aIndex) const {
    if (aIndex >= 0 && aIndex < ParamCount())
        return Params(aIndex)->Value();
    DOSSARA_ASSERT(aIndex == ParamCount() && ResultValue(), return nullptr);
    return ResultValue()->Evaluate();
}

void TraSystemFunction::GetParam(int aIndex, QString& aBuffer) const {
    aBuffer = paramNode(aIndex)->GetText();
}

void TraSystemFunction::GetParam(int aIndex, qint32& aBuffer) const {
    // The overload has to fit the type declared for that parameter, since the cast is not checked.
    // The same goes for the day number version and for the matching SetParam overloads.
    aBuffer = static_cast<TraIntegerValue*>(paramNode(aIndex))->Value();
}

void TraSystemFunction::GetParam(int aIndex, double& aBuffer) const {
    aBuffer = static_cast<script::DayNumberValue*>(paramNode(aIndex))->Value();
}

void TraSystemFunction::GetParam(int aIndex, long double& aBuffer) const {
    const auto v = TraNumericValue::AsExtended(paramNode(aIndex));
    // A node with no numeric value reads as 0.
    aBuffer = v ? *v : 0;
}

void TraSystemFunction::GetParam(int aIndex, QVariant& aBuffer) const {
    TraParamRec rec;
    rec.DataType = raNodeDataType(paramNode(aIndex));
    rec.Value = &aBuffer;
    raStoreValueToParam(paramNode(aIndex), rec);
}

void TraSystemFunction::SetParam(int aIndex, const QString& aBuffer) {
    static_cast<TraStringValue*>(paramNode(aIndex))->SetValue(aBuffer);
}

void TraSystemFunction::SetParam(int aIndex, qint32 aBuffer) {
    static_cast<TraIntegerValue*>(paramNode(aIndex))->SetValue(aBuffer);
}

void TraSystemFunction::SetParam(int aIndex, double aBuffer) {
    static_cast<script::DayNumberValue*>(paramNode(aIndex))->SetValue(aBuffer);
}

// Stores a computed number in the kind of node the routine declared: Integer, Currency or, for the
// rest, Extended. An Extended node refuses NaN and infinity with a run error, so neither gets into
// it from here.
void TraSystemFunction::SetParam(int aIndex, long double aBuffer) {
    TraValue* node = paramNode(aIndex);
    if (node && node->ValueTag() == TraValue::Tag::Integer) {
        static_cast<TraIntegerValue*>(node)->SetValue(script::ToInteger(aBuffer));  // a result outside the Integer range is a run failure
    } else if (auto* money = dynamic_cast<TraCurrencyValue*>(node)) {
        // Currency is held in whole ten-thousandths, rounded half to even in the default rounding
        // mode: 0.03125 becomes 312.5 and is stored as 312.
        money->SetValue(script::TruncToInt64(std::nearbyint(aBuffer * 10000)));
    } else {
        if (std::isnan(aBuffer))
            throw EScriptRunError(QStringLiteral("Invalid floating point operation"));
        if (std::isinf(aBuffer))
            throw EScriptRunError(QStringLiteral("Floating point overflow"));
        static_cast<TraExtendedValue*>(node)->SetValue(aBuffer);
    }
}

void TraSystemFunction::SetParam(int aIndex, const QVariant& aBuffer) {
    TraParamRec rec;
    rec.DataType = raNodeDataType(paramNode(aIndex));
    // The record has room for a non-const pointer only; raLoadValueFromParam just reads through
    // it, so aBuffer is not changed.
    rec.Value = const_cast<QVariant*>(&aBuffer);
    raLoadValueFromParam(rec, paramNode(aIndex));
}

QString TraSystemFunction::ParamString(int aIndex) const {
    QString v;
    GetParam(aIndex, v);
    return v;
}

qint32 TraSystemFunction::ParamInteger(int aIndex) const {
    qint32 v = 0;
    GetParam(aIndex, v);
    return v;
}

long double TraSystemFunction::ParamExtended(int aIndex) const {
    long double v = 0;
    GetParam(aIndex, v);
    return v;
}

double TraSystemFunction::ParamDays(int aIndex) const {
    double v = 0;
    GetParam(aIndex, v);
    return v;
}

// ExecuteFunction works on the formals alone, so they are filled before it and handed back after
// it; WriteBackArgument skips the read-only ones itself. If the routine throws, nothing is written
// back.
void TraSystemFunction::run() {
    for (int i = 0; i < ParamCount(); ++i)
        PassArgument(i);
    ExecuteFunction();
    for (int i = 0; i < ParamCount(); ++i)
        WriteBackArgument(i);
}

namespace {

std::vector<TraFunctionEntry>& registry() {
    static std::vector<TraFunctionEntry> list;
    static bool filled = false;
    if (!filled) {
        // Set before the routines are registered: raRegisterFunction calls registry() again, and
        // with the flag still false that would start the filling over without end.
        filled = true;
        script::RegisterSystemFunctions();
    }
    return list;
}

// Ignores case and stops at the first match. The pointer leads into the vector, so it holds only
// until a routine is registered or removed.
const TraFunctionEntry* findRoutine(const QString& aName) {
    for (const TraFunctionEntry& r : registry())
        if (aName.compare(r.Name, Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

}  // namespace

const std::vector<TraFunctionEntry>& raGetFunctionList() {
    return registry();
}

void raRegisterFunction(const QString& aName, std::function<std::unique_ptr<TraSystemFunction>()> aCreate) {
    // Added without a search for the name. If a name is registered twice, lookups keep finding the
    // earlier entry; raUnRegisterFunction removes both.
    registry().push_back({aName, std::move(aCreate)});
}

void raUnRegisterFunction(const QString& aName) {
    std::erase_if(registry(), [&](const TraFunctionEntry& r) { return r.Name.compare(aName, Qt::CaseInsensitive) == 0; });
}

std::unique_ptr<TraSystemFunction> raCreateFunction(const QString& aName) {
    const TraFunctionEntry* r = findRoutine(aName);
    if (!r)
        return nullptr;
    std::unique_ptr<TraSystemFunction> node = r->Create();
    node->CompileDeclaration();
    return node;
}

std::unique_ptr<TraSystemFunction> raFindFunction(const QString& aName) {
    const TraFunctionEntry* r = findRoutine(aName);
    if (!r)
        return nullptr;
    std::unique_ptr<TraSystemFunction> node = r->Create();
    // Asked before CompileDeclaration, so a procedure is turned away without compiling its
    // heading. IsFunction must therefore not depend on what CompileDeclaration sets, such as
    // ProgramType.
    if (!node->IsFunction())
        return nullptr;
    node->CompileDeclaration();
    return node;
}

std::unique_ptr<TraSystemFunction> raFindProcedure(const QString& aName) {
    // Functions are given as well as procedures; the kind is not checked.
    return raCreateFunction(aName);
}

QString raGetFunctionDeclaration(const QString& aName) {
    const TraFunctionEntry* r = findRoutine(aName);
    return r ? r->Create()->Declaration() : QString();
}

// Text to insert for a call: "Name;" without parameters, "Name(X, Y);" for formals X and Y. The
// name is written as in the declaration, whatever the case of aName.
QString raGetFunctionCallTemplate(const QString& aName) {
    std::unique_ptr<TraSystemFunction> node = raFindProcedure(aName);
    if (!node)
        return {};
    if (node->ParamCount() == 0)
        return node->ProgramName + QLatin1Char(';');
    QStringList names;
    for (int i = 0; i < node->ParamCount(); ++i)
        names << node->Params(i)->VarName;
    return node->ProgramName + QLatin1Char('(') + names.join(QStringLiteral(", ")) + QStringLiteral(");");
}

// ---- Event parameter bridge ------------------------------------------------------------

void raLoadValueFromParam(const TraParamRec& aParam, TraValue* aValue) {
    if (!aParam.Value || !aValue)
        return;
    // Evaluate leads from a variable to the value node behind it, which is the one to be set.
    TraValue* node = aValue->Evaluate();
    const QVariant& v = *aParam.Value;
    // The kinds adapter calls and events pass most, by the class the node was made as: no
    // cast chain (each failed step of one compares type names).
    switch (node ? node->ValueTag() : TraValue::Tag::Other) {
    case TraValue::Tag::Integer:
        // A variant that cannot be read as an integer stores 0, as QVariant::toInt answers.
        static_cast<TraIntegerValue*>(node)->SetValue(v.toInt());
        return;
    case TraValue::Tag::String:
        static_cast<TraStringValue*>(node)->SetValue(v.toString());
        return;
    case TraValue::Tag::Boolean:
        static_cast<TraBooleanValue*>(node)->SetValue(v.toBool());
        return;
    default:
        break;
    }
    if (node && typeid(*node) == typeid(TraVariantValue)) {
        static_cast<TraVariantValue*>(node)->SetValue(v);
        return;
    }
    if (node && typeid(*node) == typeid(TraStringValue)) {
        static_cast<TraStringValue*>(node)->SetValue(v.toString());
        return;
    }
    // An object (a constructor's result, a list's item): no cast chain either.
    if (node && (typeid(*node) == typeid(TraClassValue) || typeid(*node) == typeid(TraObjectValue))) {
        // A variant that holds no QObject pointer sets a null object.
        static_cast<TraObjectResolver*>(node)->SetObject(v.value<QObject*>());
        return;
    }
    // The first cast that fits wins, so a class has to stand ahead of any class it derives from. A
    // TCurrency is taken over exactly by its ten-thousandths, any other number through a double:
    // 1.5 gives 15000. A character takes the first code point of the text, or 0 when it is empty.
    // A node of no listed kind stays unchanged.
    if (auto* b = dynamic_cast<TraBooleanValue*>(node))
        b->SetValue(v.toBool());
    else if (auto* e = dynamic_cast<TraEnumValue*>(node))
        e->SetOrd(v.toInt());
    else if (auto* i = dynamic_cast<TraIntegerValue*>(node))
        i->SetValue(v.toInt());
    else if (auto* money = dynamic_cast<TraCurrencyValue*>(node))
        money->SetValue(v.metaType() == QMetaType::fromType<TCurrency>() ? v.value<TCurrency>().TenThousandths
                                                                          : qRound64(v.toDouble() * 10000));
    else if (auto* f = dynamic_cast<TraSingleValue*>(node))
        f->SetValue(v.toFloat());
    else if (auto* d = dynamic_cast<TraDoubleValue*>(node))
        d->SetValue(v.toDouble());
    else if (auto* x = dynamic_cast<TraExtendedValue*>(node))
        x->SetValue(ExtendedOf(v));
    else if (auto* c = dynamic_cast<TraCharValue*>(node))
        c->SetValue(v.toString().isEmpty() ? char32_t(0) : char32_t(v.toString().toUcs4().value(0)));
    else if (auto* s = dynamic_cast<TraStringValue*>(node))
        s->SetValue(v.toString());
    else if (auto* day = dynamic_cast<script::DayNumberValue*>(node))
        day->SetValue(v.toDouble());
    else if (auto* var = dynamic_cast<TraVariantValue*>(node))
        var->SetValue(v);
    else if (auto* o = dynamic_cast<TraObjectResolver*>(node))
        o->SetObject(v.value<QObject*>());
}

// The reverse of raLoadValueFromParam, writing the node's value into the variant the record points
// to. With a null value or a null pointer nothing is written.
void raStoreValueToParam(TraValue* aValue, const TraParamRec& aParam) {
    if (!aParam.Value || !aValue)
        return;
    TraValue* node = aValue->Evaluate();
    QVariant& v = *aParam.Value;
    // The kinds adapter calls and events pass most, by their exact class: no cast chain.
    if (node && typeid(*node) == typeid(TraVariantValue)) {
        v = static_cast<TraVariantValue*>(node)->Value();
        return;
    }
    if (node && typeid(*node) == typeid(TraStringValue)) {
        v = static_cast<TraStringValue*>(node)->Value();
        return;
    }
    if (node && (typeid(*node) == typeid(TraClassValue) || typeid(*node) == typeid(TraObjectValue))) {
        v = QVariant::fromValue(static_cast<TraObjectResolver*>(node)->GetObject());
        return;
    }
    if (node && node->ValueTag() == TraValue::Tag::Integer) {
        // (An index or count: the casts below would each fail, comparing type names, first.)
        v = static_cast<TraIntegerValue*>(node)->Value();
        return;
    }
    // The order matters as in raLoadValueFromParam. An enumeration is passed as its ordinal, and
    // money as a TCurrency, not a double, so that loading it again gives the same ten-thousandths.
    // When no kind fits, the variant keeps its former content.
    if (auto* b = dynamic_cast<TraBooleanValue*>(node))
        v = b->Value();
    else if (auto* e = dynamic_cast<TraEnumValue*>(node))
        v = e->Ord();
    else if (auto* i = dynamic_cast<TraIntegerValue*>(node))
        v = i->Value();
    else if (auto* money = dynamic_cast<TraCurrencyValue*>(node))
        v = QVariant::fromValue(TCurrency{money->Value()});
    else if (auto* f = dynamic_cast<TraSingleValue*>(node))
        v = f->Value();
    else if (auto* d = dynamic_cast<TraDoubleValue*>(node))
        v = d->Value();
    else if (auto* x = dynamic_cast<TraExtendedValue*>(node))
        v = ExtendedVariant(x->Value());
    else if (auto* c = dynamic_cast<TraCharValue*>(node))
        v = QVariant::fromValue(c->GetText().isEmpty() ? QChar() : c->GetText().at(0));
    else if (auto* s = dynamic_cast<TraStringValue*>(node))
        v = s->Value();
    else if (auto* day = dynamic_cast<script::DayNumberValue*>(node))
        v = day->Value();
    else if (auto* var = dynamic_cast<TraVariantValue*>(node))
        v = var->Value();
    else if (auto* o = dynamic_cast<TraObjectResolver*>(node))
        v = QVariant::fromValue(o->GetObject());
}

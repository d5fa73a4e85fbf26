/*
 * Holds the script code of one report: blocks of constants and variables, create and destroy
 * programs, global programs, and handlers tied to report objects by name. Adding a program to the
 * module hooks callbacks into it, through which its compile finds names here and then in the
 * modules of the parent reports. The producer's start event compiles all programs and runs the
 * constants, variables and create program; its end event runs the destroy program. In between, an
 * event of a bound object reaches the handler's listener, which runs the handler. Flags for
 * loading, active, compiling and running keep these steps from overlapping, so the order in which
 * they change matters.
 */
#include "report/script/code_module.h"

#include "platform/base/assert.h"
#include "report/model/script_cancel_job.h"
#include "report/model/custom_engine.h"
#include "report/model/custom_report.h"
#include "report/model/data_pipeline.h"
#include "report/model/errors.h"
#include "report/model/report.h"
#include "report/page/resource_manager.h"
#include "report/script/calls.h"
#include "report/script/errors.h"
#include "report/script/members.h"
#include "report/script/object_adapters.h"
#include "report/script/program_stream.h"
#include "report/script/values.h"

#include "platform/stream/class_registry.h"
#include "platform/stream/persistent.h"
#include "platform/stream/stream_error.h"
#include "platform/stream/value_reader.h"
#include "platform/stream/value_writer.h"
#include "platform/ui/dialog_service.h"

#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <typeinfo>

namespace {

void declareCodeModuleTexts() {
    // The initialiser of a local static runs once per process, so the texts are declared a single
    // time however often this is called.
    static const bool declared = [] {
        report::DeclareTexts({
            {374, "Main"},
            {925, "Could not compile program: <name>"},
            {926, "Could not run program: <name>"},
            {969, "Report Code file"},
        });
        return true;
    }();
    (void)declared;
}

// Declares the texts before it looks one up, so it does not depend on a module having been made
// first. Number 925 with the name Calc gives "Could not compile program: Calc" in the wording
// declared above.
QString textWithName(int aNumber, const QString& aName) {
    declareCodeModuleTexts();
    return ppGetMessageText(aNumber).replace(QLatin1String("<name>"), aName);
}

/// Answers a warning with its OK button through the dialog service.
void warn(const QString& aText) {
    ui::Message(aText, ui::MessageKind::Warning, ui::Button::Ok);
}

const QString kCrLf = QStringLiteral("\r\n");

}  // namespace

// ---- the program communicator ----------------------------------------------------------

TraProgramCommunicator::TraProgramCommunicator(TComponent* AOwner) : TppCommunicator(AOwner) {}

void TraProgramCommunicator::Notify(TppCommunicator* aCommunicator, TppOperationType aOperation) {
    // The base class handles the notice first, because the callback can lead to FreeProgram, which
    // deletes the handler and this listener with it.
    TppCommunicator::Notify(aCommunicator, aOperation);
    if (OnPartnerNotify)
        OnPartnerNotify(aCommunicator, aOperation);  // may free this communicator: nothing after it
}

// ---- event handlers --------------------------------------------------------------------

TraEventHandler::TraEventHandler() : m_listener(std::make_unique<TraProgramCommunicator>()) {
    // The handler hears of renames and removals through a listener it owns. The callbacks capture
    // this, so they must not outlive the handler.
    m_listener->OnPartnerNotify = [this](TppCommunicator* aSender, TppOperationType aOperation) {
        partnerNotify(aSender, aOperation);
    };
    // The event id is not compared with EventID here: which events arrive is settled by the bits
    // that SetEventName puts in the listener's EventNotifies.
    m_listener->OnEventNotify = [this](QObject*, TppCommunicator*, int aEventId, TraParamList* aParams) {
        RunWithParams(aEventId, aParams);
    };
}

// The listener is a member and is destroyed after this body, so its callbacks are emptied first. A
// notice sent while it goes down then finds no handler to call.
TraEventHandler::~TraEventHandler() {
    m_listener->OnPartnerNotify = nullptr;
    m_listener->OnEventNotify = nullptr;
}

// Builds a heading from the event's registered parameters; a class or event that is not registered
// gives a plain "procedure Name;". A const A, a var B and a closing Result give "function
// Name(const A: T1; var B: T2):T3;", where T1 to T3 stand for the type names.
QString TraEventHandler::DeclarationFor(TClass aClass, const QString& aEventName, const QString& aProgramName) {
    TraPropRec rec;
    if (!aClass || !raGetClassManager().GetPropRec(aClass, aEventName, rec))
        return QStringLiteral("procedure ") + aProgramName + QLatin1Char(';');
    const TraParamList* list = rec.Params.get();
    const int count = list ? list->Count() : 0;
    const bool function = list && list->IndexOf(QStringLiteral("Result")) >= 0;
    // An object or class parameter is declared by its class when one is recorded, and an
    // enumeration by its own type name. The rest take the general name of their data type.
    const auto typeName = [](const TraParamRec& p) {
        if ((p.DataType == TraDataType::daObject || p.DataType == TraDataType::daClass) && p.ClassType)
            return raClassName(p.ClassType);
        if (p.DataType == TraDataType::daEnum)
            return p.TypeName;
        return DataTypeName(p.DataType);
    };
    QString text = (function ? QStringLiteral("function ") : QStringLiteral("procedure ")) + aProgramName;
    // The last entry is taken as the function's result, so it stays out of the bracketed list and
    // only its type is used, after the closing bracket. Three entries with Result last leave two
    // parameters; Result alone leaves none, and then no brackets are written.
    const int params = function ? count - 1 : count;
    if (params > 0) {
        text += QLatin1Char('(');
        for (int i = 0; i < params; ++i) {
            const TraParamRec& p = list->Param(i);
            if (i > 0)
                text += QStringLiteral("; ");
            if (p.IsConst)
                text += QStringLiteral("const ");
            else if (p.IsVar)
                text += QStringLiteral("var ");
            text += p.Name + QStringLiteral(": ") + typeName(p);
        }
        text += QLatin1Char(')');
    }
    if (function)
        text += QLatin1Char(':') + typeName(list->Param(count - 1));
    return text + QLatin1Char(';');
}

// An unbound handler has no class to read the event from, so the stored declaration is returned as
// it is. A bound one gets a freshly built heading that ends in a line break, ready for the body to
// follow.
QString TraEventHandler::currentDeclaration() const {
    if (!m_bound)
        return m_declaration;
    return DeclarationFor(m_bound->metaObject(), m_eventName, ProgramName) + kCrLf;
}

QString TraEventHandler::GetHeading() const {
    if (!m_bound)
        return m_declaration.isEmpty() ? TraProgram::GetHeading() : m_declaration;
    return currentDeclaration();
}

// Replaces the whole source with a skeleton: heading, begin, one unfinished assignment for each
// var parameter, and end. A var parameter named Text gives the line "  Text := " for the user to
// complete; the function result is left out. Call it only for a new handler, since an existing
// body is lost.
void TraEventHandler::CreateDefaultSource() {
    m_declaration = currentDeclaration();
    QString text = m_declaration.isEmpty() ? QStringLiteral("procedure ") + ProgramName + QLatin1Char(';') + kCrLf
                                           : m_declaration;
    text += QStringLiteral("begin") + kCrLf + kCrLf;
    TraPropRec rec;
    bool any = false;
    if (m_bound && raGetClassManager().GetPropRec(m_bound->metaObject(), m_eventName, rec) && rec.Params) {
        for (int i = 0; i < rec.Params->Count(); ++i) {
            const TraParamRec& p = rec.Params->Param(i);
            if (!p.IsVar || p.Name.compare(QLatin1String("Result"), Qt::CaseInsensitive) == 0)
                continue;
            text += QStringLiteral("  ") + p.Name + QStringLiteral(" := ") + kCrLf;
            any = true;
        }
    }
    if (any)
        text += kCrLf;
    text += QStringLiteral("end;");
    SetSource(text);
}

// Renames the handler after its object and binds it again: Label1 with the event OnPrint makes the
// program Label1OnPrint. While Loading is set only the name is stored, so whoever loads a handler
// must set ProgramName itself and have the object looked up later.
void TraEventHandler::SetComponentName(const QString& aName) {
    m_componentName = aName;
    if (Loading)
        return;
    ProgramName = m_componentName + m_eventName;
    // Resolve returns the old binding unless this flag is set, so it has to come before the call.
    m_needsResolve = true;
    Resolve();
    // Only the heading is rewritten; the text after it is kept. This needs the bound object, since
    // the heading is built from its class, so an unbound handler keeps its source unchanged.
    if (m_bound) {
        m_declaration = currentDeclaration();
        SetSource(m_declaration + GetTextAfterHeading());
    }
    SendNotify(this, script::kOpHandlerRenamed);
}

// Sets the event and switches the listener over to it. Without a bound object the event's id
// cannot be looked up, so only the name is kept, and Resolve calls this again with the same name
// once it has found the object.
void TraEventHandler::SetEventName(const QString& aName) {
    if (!m_eventName.isEmpty())
        m_listener->EventNotifies().reset();
    m_eventName = aName;
    if (Loading || m_eventName.isEmpty() || !m_bound)
        return;
    TraPropRec rec;
    // An event the class does not have gives -1, which fails the range check below and leaves the
    // listener with no event switched on.
    EventID = raGetClassManager().GetPropRec(m_bound->metaObject(), m_eventName, rec) ? rec.EventID : -1;
    m_listener->EventNotifies().reset();
    if (EventID >= 0 && EventID <= 255)
        m_listener->EventNotifies().set(size_t(EventID));
}

// Finds the object by name through the module and starts listening to it. The flag is cleared only
// on success, so after a failed search the next call tries again, for instance when the object is
// added later. An object found that is not a TppCommunicator counts as not found.
TppCommunicator* TraEventHandler::Resolve() {
    if (Loading)
        return nullptr;
    if (!m_needsResolve)
        return m_bound.data();
    // The old object is let go before the search, so that a renamed handler does not run for
    // events of two objects.
    if (m_bound)
        m_bound->RemoveEventNotify(m_listener.get());
    m_bound = nullptr;
    QObject* found = CodeModule() ? CodeModule()->FindObject(m_componentName) : nullptr;
    if (auto* object = qobject_cast<TppCommunicator*>(found)) {
        m_needsResolve = false;
        m_bound = object;
        object->AddEventNotify(m_listener.get());
        SetEventName(m_eventName);
    }
    return m_bound.data();
}

// Stops listening but keeps the names, and asks for a new search, so that the next Resolve can
// bind to an object of the same name elsewhere.
void TraEventHandler::Unbind() {
    if (m_bound)
        m_bound->RemoveEventNotify(m_listener.get());
    m_bound = nullptr;
    m_needsResolve = true;
}

void TraEventHandler::SetCodeModule(TraCodeModule* aModule) {
    // The base call comes first because Resolve looks for the object through CodeModule().
    TraProgram::SetCodeModule(aModule);
    Resolve();
}

// Follows the bound object: a rename renames the handler, a removal ends it. Notices from other
// senders are ignored, and so are those that arrive when nothing is bound.
void TraEventHandler::partnerNotify(TppCommunicator* aSender, TppOperationType aOperation) {
    if (!aSender || aSender != m_bound.data())
        return;
    if (aOperation == ppopUserNameChange) {
        SetComponentName(aSender->UserName());
    } else if (aOperation == ppopRemove) {
        m_bound = nullptr;
        if (TraCodeModule* module = CodeModule())
            module->FreeProgram(this);  // the handler goes with its object
        else
            m_needsResolve = true;
    }
}

namespace {

// An event's parameters in and out of the handler's own; the Variant parameter most events
// carry (a variable's Value) is copied directly, the others convert by the value's kind.
void loadEventParam(const TraParamRec& aRec, TraVariableValue* aParam) {
    TraValue* node = aParam ? aParam->Value() : nullptr;
    // The exact type is compared, so a class derived from TraVariantValue takes the general
    // conversion below and keeps its own way of loading.
    if (aRec.Value && node && typeid(*node) == typeid(TraVariantValue)) {
        auto* variant = static_cast<TraVariantValue*>(node);
        // An Integer (a running total) written into the Integer the node holds, in place.
        if (aRec.Value->metaType().id() == QMetaType::Int)
            variant->SetInteger(*static_cast<const qint32*>(aRec.Value->constData()));
        else
            variant->SetValue(*aRec.Value);
        return;
    }
    raLoadValueFromParam(aRec, aParam);
}

void storeEventParam(TraVariableValue* aParam, const TraParamRec& aRec) {
    TraValue* node = aParam ? aParam->Value() : nullptr;
    if (aRec.Value && node && typeid(*node) == typeid(TraVariantValue)) {
        const QVariant& value = static_cast<TraVariantValue*>(node)->Value();
        // An Integer back into the Integer the caller's buffer holds, in place.
        if (qint32* integer = value.metaType().id() == QMetaType::Int ? script::IntegerIn(*aRec.Value) : nullptr)
            *integer = *static_cast<const qint32*>(value.constData());
        else
            *aRec.Value = value;
        return;
    }
    raStoreValueToParam(aParam, aRec);
}

}  // namespace

// Runs the program for one event: copies the parameters in, runs it, and copies the var parameters
// back. A handler that is not compiled or has no module does nothing, and the caller's values stay
// as they were.
void TraEventHandler::RunWithParams(int aEventId, TraParamList* aParams) {
    Q_UNUSED(aEventId);
    TraCodeModule* module = CodeModule();
    if (!Compiled() || !module)
        return;
    // Parameters are paired by position, up to the shorter list. An event with three parameters
    // and a program that declares two passes only the first two.
    const int count = aParams ? std::min(ParamCount(), aParams->Count()) : 0;
    for (int i = 0; i < count; ++i)
        loadEventParam(aParams->Param(i), Params(i));
    try {
        // A cancel leaves before the copying back, so the caller's var parameters keep the values
        // they came with. An ECodeError is not caught here and passes on to the sender of the
        // event.
        module->RunProgram(this);
    } catch (const script::CancelSignal&) {
        module->CancelJob();  // the job ends as cancelled, with no error
        return;
    }
    for (int i = 0; i < count; ++i) {
        const TraParamRec& rec = aParams->Param(i);
        if (rec.IsVar && rec.Value)
            storeEventParam(Params(i), rec);
    }
}

// ---- the code module -------------------------------------------------------------------

TraCodeModule::TraCodeModule(TComponent* AOwner) : TppReportModule(AOwner) {
    declareCodeModuleTexts();
    script::RegisterCodeModuleClasses();  // the first module also reads the script folders
    for (int id : {report::ciReportEndPage, report::ciReportStartPage, report::ciProducerReportStart,
                   report::ciProducerReportEnd})
        EventNotifies().set(size_t(id));
}

TraCodeModule::~TraCodeModule() {
    // The programs are freed while the members they call back into still exist; only then does the
    // module leave the report it listens to.
    Clear();
    if (m_listening)
        m_listening->RemoveEventNotify(this);
}

// Returns a fresh list with the constants first, then variables, create, destroy, globals and
// handlers, leaving out empty slots. Being a copy, it can be walked while programs are freed, as
// Clear does. The stream and the text form are written in this order.
std::vector<TraProgram*> TraCodeModule::Programs() const {
    std::vector<TraProgram*> list;
    for (TraProgram* p : {m_const, m_var, m_onCreate, m_onDestroy})
        if (p)
            list.push_back(p);
    list.insert(list.end(), m_globals.begin(), m_globals.end());
    list.insert(list.end(), m_handlers.begin(), m_handlers.end());
    return list;
}

int TraCodeModule::ProgramCount() const {
    return int(Programs().size());
}

// Takes ownership of a program and files it by its child type: 17 variables, 18 constants, 19
// create, 20 destroy, 21 global, and any other number a handler. A program of another module is
// taken out of that one first; one that is already here is left alone.
void TraCodeModule::AddProgram(TraProgram* aProgram) {
    if (!aProgram || aProgram->m_codeModule == this)
        return;
    if (aProgram->m_codeModule)
        aProgram->m_codeModule->RemoveProgram(aProgram);
    if (IsEmpty())
        RemoveState(ppsModule);
    const auto replace = [](TraProgram*& slot, TraProgram* p) {
        if (slot && slot != p) {
            TraProgram* old = slot;
            slot = nullptr;
            // With its module pointer cleared, the old program no longer belongs here, so a
            // RemoveProgram call for it during its deletion would return at once.
            old->m_codeModule = nullptr;
            delete old;  // a single slot is overwritten
        }
        slot = p;
    };
    switch (aProgram->ChildType()) {
    case 17: replace(m_var, aProgram); break;
    case 18: replace(m_const, aProgram); break;
    case 19: replace(m_onCreate, aProgram); break;
    case 20: replace(m_onDestroy, aProgram); break;
    case 21:
        m_globals.push_back(aProgram);
        // Moves the name generation on, which tells findOwnGlobal that its index is out of date.
        // RemoveProgram does the same, or the index could return a freed program.
        TraProgramName::changed();
        break;
    default: m_handlers.push_back(aProgram); break;
    }
    aProgram->m_codeModule = this;
    // The hooks come after the slot is set, since several of them compare a program with m_const
    // and m_var.
    attachEvents(aProgram);
    ppNamesChanged();  // its globals and the objects its names reach change
    setModifiedFlag();
}

// Takes a program out without deleting it, so the caller owns it afterwards; FreeProgram is the
// one that also deletes. A program of another module, or null, is ignored.
void TraCodeModule::RemoveProgram(TraProgram* aProgram) {
    if (!aProgram || aProgram->m_codeModule != this)
        return;
    // The callbacks capture this module, so they are dropped before the program goes its own way.
    detachEvents(aProgram);
    ppNamesChanged();
    aProgram->m_codeModule = nullptr;
    bool handler = false;
    for (TraProgram** slot : {&m_const, &m_var, &m_onCreate, &m_onDestroy})
        if (*slot == aProgram)
            *slot = nullptr;
    if (std::erase(m_globals, aProgram) > 0)
        TraProgramName::changed();
    if (std::erase(m_handlers, aProgram) > 0)
        handler = true;
    if (IsEmpty())
        AddState(ppsModule);
    // Clear empties the module as part of a load, a transfer or its end, which is not an edit by
    // the user.
    if (!m_clearing)
        setModifiedFlag();
    AllCompiled = handler;
}

void TraCodeModule::FreeProgram(TraProgram* aProgram) {
    if (!aProgram || aProgram->m_codeModule != this)
        return;
    RemoveProgram(aProgram);
    delete aProgram;
}

void TraCodeModule::Clear() {
    m_clearing = true;
    // FreeProgram changes the module's lists, so the loop walks the copy that Programs() returns.
    for (TraProgram* p : Programs())
        FreeProgram(p);
    m_clearing = false;
}

// A change counts as an edit only outside loading, reading and destruction; otherwise opening a
// report would mark it as modified.
void TraCodeModule::setModifiedFlag() {
    if (!(ComponentState() & (csLoading | csReading | csDestroying)))
        SetModified(true);
}

// Connects a program to the module's names. Each search for a constant, variable or program begins
// in this module and climbs through the parents, so a name declared in a child hides the same name
// above it. detachEvents must undo whatever is set here.
void TraCodeModule::attachEvents(TraProgram* aProgram) {
    const int kind = aProgram->ChildType();
    // Types 17 to 21 hold code that other programs may use, so compiling one of them calls for the
    // rest to be compiled too. A handler is not used by others and compiles alone.
    const bool shared = kind >= 17 && kind <= 21;
    aProgram->OnCompileEnd = [this, shared](TraProgram*) {
        if (!shared || CompilingAll || Recompiling)
            return;
        // CompileAll compiles this same program again and so comes back to this callback. The flag
        // ends that loop, and the guard clears it even when an exception passes.
        Recompiling = true;
        const auto done = qScopeGuard([this] { Recompiling = false; });
        CompileAll(false);
    };
    aProgram->OnGetGlobalConstant = [this](const QString& aName, TraVariableValue*& aValue) {
        // The loop stops as soon as aValue is filled, so the nearest module wins.
        for (const TraCodeModule* m = this; m && !aValue; m = GetParentCodeModule(m))
            if (m->m_const)
                m->m_const->FindLocalConstant(aName, aValue);
    };
    aProgram->OnGetGlobalVariable = [this](const QString& aName, TraVariableValue*& aValue) {
        for (const TraCodeModule* m = this; m && !aValue; m = GetParentCodeModule(m))
            if (m->m_var)
                m->m_var->FindDeclaredVariable(aName, aValue);
    };
    aProgram->OnGetProgram = [this](const QString& aName, std::unique_ptr<TraValue>& aCall) {
        // A compiled program, or the one being compiled (a function calling itself: its
        // heading is read before its body).
        TraProgram* found = FindGlobalProgram(aName);
        // A program that failed to compile is treated as not found. That is why CompileAll tries
        // failed programs again after the others.
        if (!found || (!found->Compiled() && !found->Compiling()))
            return;
        auto call = std::make_unique<TraOrvelProgramCallValue>();
        call->SetProgramObject(found);
        aCall = std::move(call);
    };
    aProgram->OnGetObject = [this](TraProgram*, const QString& aName, QObject*& aObject) {
        aObject = FindObject(aName);
        return aObject != nullptr;
    };
    aProgram->ObjectsFollowNameGeneration = true;
    aProgram->OnSourceChange = [this](TraProgram* aChanged, bool& aNotifyDependents) {
        setModifiedFlag();
        // Constants, variables and globals are what other programs build on, so editing one tells
        // the dependents and makes the next CompileAll a full one. Editing a handler only marks
        // the module as modified.
        aNotifyDependents = aChanged == m_const || aChanged == m_var ||
                            std::find(m_globals.begin(), m_globals.end(), aChanged) != m_globals.end();
        if (aNotifyDependents)
            AllCompiled = false;
    };
    if (kind == 17 || kind == 18) {
        aProgram->OnValidateIdentifier = [this](TraProgram* aDeclaring, const TraToken* aToken,
                                                std::unique_ptr<TraSyntaxError>& aError) {
            // Constants and variables of one module share their names, so each block is checked
            // against the other. If the variables hold Rate, a constant Rate is refused with
            // kDeclaredGlobalVariable, and the other way round with kDeclaredGlobalConstant. The
            // modules of parent reports are not checked, so a child may declare a name of theirs
            // again.
            TraProgram* other = aDeclaring == m_const ? m_var : aDeclaring == m_var ? m_const : nullptr;
            if (!other || !aToken)
                return;
            TraVariableValue* clash = nullptr;
            const bool declared = other == m_var ? other->FindDeclaredVariable(aToken->Text(), clash)
                                                 : other->FindLocalConstant(aToken->Text(), clash);
            if (!declared)
                return;
            aError = std::make_unique<TraSyntaxError>();
            aError->ErrorCode = other == m_var ? script::kDeclaredGlobalVariable : script::kDeclaredGlobalConstant;
            aError->Msg = script::BuildSyntaxErrorMessage(aToken, {}, aError->ErrorCode);
            aError->TokenText = aToken->Text();
            aError->LineNo = aToken->LineNo;
            aError->CharPos = aToken->CharPos;
        };
    }
}

void TraCodeModule::detachEvents(TraProgram* aProgram) {
    aProgram->OnCompileEnd = nullptr;
    aProgram->OnGetGlobalConstant = nullptr;
    aProgram->OnGetGlobalVariable = nullptr;
    aProgram->OnGetProgram = nullptr;
    aProgram->OnGetObject = nullptr;
    aProgram->ObjectsFollowNameGeneration = false;
    aProgram->OnSourceChange = nullptr;
    aProgram->OnValidateIdentifier = nullptr;
}

// A null program is accepted, so callers can pass an empty slot. With aRaise off, a failure stays
// recorded in the program only; with it on, the first syntax error is thrown as an ECodeError.
void TraCodeModule::CompileProgram(TraProgram* aProgram, bool aIncremental, bool aRaise) {
    if (!aProgram)
        return;
    aProgram->CompileProgram(aIncremental, false);
    if (aRaise && !aProgram->Compiled()) {
        QString cause;
        int line = 0, column = 0;
        if (aProgram->SyntaxErrorCount() > 0) {
            const TraSyntaxError* e = aProgram->SyntaxErrors(0);
            cause = e->Msg;
            line = e->LineNo;
            column = e->CharPos;
            if (line > 0)
                cause = QStringLiteral("Line %1, column %2: %3").arg(line).arg(column + 1).arg(e->Msg);
        }
        throw ECodeError(textWithName(925, aProgram->ProgramName), cause, line, column);
    }
}

// Compiles this module and then, through the recursion at the end, the modules below it. It does
// nothing while the module is inactive or already in this method. Constants and variables come
// first because the programs after them look names up there.
void TraCodeModule::CompileAll(bool aRaise) {
    if (CompilingAll || !Active)
        return;
    CompilingAll = true;
    const auto done = qScopeGuard([this] { CompilingAll = false; });
    // After a full pass, and until something sets AllCompiled back, programs are compiled
    // incrementally; otherwise all are compiled afresh.
    const bool incremental = AllCompiled;
    CompileProgram(m_const, incremental, aRaise);
    CompileProgram(m_var, incremental, aRaise);
    std::vector<TraProgram*> failed;
    // The loop walks a copy, so a change to the list during a compile cannot upset it.
    for (TraProgram* p : std::vector<TraProgram*>(m_globals)) {
        p->CompileProgram(incremental, false);  // a later program's call compiles on the retry
        if (!p->Compiled())
            failed.push_back(p);
    }
    // If A calls B and B stands later in the list, A fails in the first round, B compiles, and A
    // compiles here. Errors are raised only in this second round, as those of the first may be due
    // to order alone.
    for (TraProgram* p : failed)
        CompileProgram(p, false, aRaise);
    CompileProgram(m_onCreate, incremental, aRaise);
    CompileProgram(m_onDestroy, incremental, aRaise);
    for (TraProgram* p : std::vector<TraProgram*>(m_handlers))
        CompileProgram(p, incremental, aRaise);
    // Records that a pass was completed, not that each program succeeded: with aRaise off, failed
    // programs also end up here. An exception leaves the flag as it was.
    AllCompiled = true;
    QList<QPair<QString, TraCodeModule*>> children;
    GetChildCodeModules(CustomReport(), children);
    for (const auto& child : children)
        child.second->CompileAll(aRaise);
}

// Runs one program and turns its failures into an ECodeError that names it; an empty slot is
// skipped. The cancel check stands outside the try block, so a cancel found there leaves
// unchanged.
void TraCodeModule::RunProgram(TraProgram* aProgram) {
    if (!aProgram)
        return;
    script::ThrowAwayScope scope;
    script::CheckJobCancelBeforeRun(aProgram->ProgramName);
    try {
        aProgram->Execute();
    } catch (const EScriptRunError& e) {
        throw ECodeError(textWithName(926, aProgram->ProgramName), e.Message(), e.LineNo(), e.CharPos());
    } catch (const script::CancelSignal&) {
        // Passed on as it is, because the callers treat a cancel as the end of the job and not as
        // an error.
        throw;
    } catch (const ECodeError&) {
        throw;  // a handler's failure inside a call already names its program
    } catch (const std::exception& e) {
        throw ECodeError(textWithName(926, aProgram->ProgramName), QString::fromUtf8(e.what()));
    }
}

// Marks the engine of this report and of each report above it, since a child report's script has
// to stop the whole job and not only its own part.
void TraCodeModule::CancelJob() {
    TppCustomReport* report = CustomReport();
    for (TppCustomReport* r = report; r; r = r->ParentReport())
        if (TppCustomEngine* engine = r->Engine())
            engine->SetCancelled(true);
}

// Opens the job: compiles with errors raised, then runs constants, variables and the create
// program in that order, so that later ones can use the earlier ones' values. A second start while
// Running is ignored.
void TraCodeModule::RunStartPrograms() {
    if (Running)
        return;
    Running = true;
    m_jobRun.emplace();
    m_startCancel.reset();
    // A new job: an earlier Cancel is done with, unless the job runs inside one already open
    // (a report's generation, a runner's time limit) whose cancel may have come already.
    std::optional<RaScriptCancelJob> job;
    if (TppCustomReport* report = CustomReport(); !report || report->MainReport() == report)
        job.emplace();
    try {
        CompileAll(true);
        RunProgram(m_const);
        RunProgram(m_var);
        RunProgram(m_onCreate);
    } catch (const script::CancelSignal& c) {
        // With Running off, RunEndPrograms returns at once, so the destroy program does not run
        // after a start that was cancelled or failed. A cancel is kept in m_startCancel and not
        // thrown on; other exceptions are.
        Running = false;
        m_jobRun.reset();
        m_startCancel = c;
        CancelJob();
    } catch (const std::exception&) {
        Running = false;
        m_jobRun.reset();
        throw;
    }
}

// Closes a job that RunStartPrograms opened and does nothing otherwise. The guard resets the state
// after the destroy program even when that program throws.
void TraCodeModule::RunEndPrograms() {
    if (!Running)
        return;
    const auto done = qScopeGuard([this] {
        Running = false;
        m_jobRun.reset();
        TppCustomReport* report = CustomReport();
        // Only the module of the main report, or one without a report, frees the made objects. The
        // end of a child report comes within the main job, whose scripts may still hold them.
        if (!report || report->MainReport() == report)
            script::FreeMadeObjects();  // the objects the job's scripts made and left
    });
    try {
        RunProgram(m_onDestroy);
    } catch (const script::CancelSignal& c) {
        m_startCancel = c;  // (what a runner reports: the job was cancelled at its end)
        CancelJob();
    }
}

// Ties the handlers to their objects once loading is over, and drops, with a warning, those that
// cannot be tied. It does nothing while the module is inactive, since the objects may not be there
// yet.
void TraCodeModule::BindEventHandlers() {
    if (!Active)
        return;
    for (TraProgram* p : Programs())
        p->Rebind();
    // FreeProgram takes handlers out of m_handlers, so a copy is walked.
    for (TraProgram* p : std::vector<TraProgram*>(m_handlers)) {
        auto* handler = dynamic_cast<TraEventHandler*>(p);
        if (!handler)
            continue;
        // Built ahead of the checks as a string of its own, since the handler may be deleted
        // further down.
        const QString unable = QStringLiteral("Unable to load ") + handler->EventName() + QStringLiteral(" code for ") +
                               handler->ComponentName() + QStringLiteral(", ");
        if (!handler->BoundObject()) {
            // When the object is missing, the name without its last character is tried: a handler
            // for Label12 binds to Label1 if that exists. An empty name is not shortened.
            const QString shorter = handler->ComponentName().chopped(handler->ComponentName().isEmpty() ? 0 : 1);
            if (!shorter.isEmpty() && qobject_cast<TppCommunicator*>(FindObject(shorter))) {
                handler->SetComponentName(shorter);  // stored templates rely on this rebinding
            } else {
                warn(unable + QStringLiteral("no object with this name found"));
                FreeProgram(handler);
                continue;
            }
        }
        QObject* bound = handler->BoundObject();
        // Only handlers of a report itself are checked for an unknown event; those of other
        // objects stay even if their class lacks the event.
        if (qobject_cast<TppCustomReport*>(bound) &&
            !raGetClassManager().IsEvent(bound->metaObject(), handler->EventName())) {
            warn(unable + kCrLf + handler->EventName() + QStringLiteral(" is not a valid event for a ") +
                 QString::fromLatin1(bound->metaObject()->className()).mid(3) + QLatin1Char('.'));
            FreeProgram(handler);
        }
    }
}

// The test for null matters: an unbound handler has a null object too, and would otherwise match a
// null component. Event names must agree in case here, unlike program names.
TraEventHandler* TraCodeModule::FindEventHandler(QObject* aComponent, const QString& aEventName) const {
    for (TraProgram* p : m_handlers) {
        auto* handler = dynamic_cast<TraEventHandler*>(p);
        if (handler && handler->BoundObject() == aComponent && aComponent && handler->EventName() == aEventName)
            return handler;
    }
    return nullptr;
}

// Makes a handler with a skeleton source, or returns null if there is no component or it already
// has a handler for the event. The new handler belongs to this module.
TraEventHandler* TraCodeModule::CreateEventHandler(TppCommunicator* aComponent, const QString& aEventName) {
    if (!aComponent || FindEventHandler(aComponent, aEventName))
        return nullptr;
    auto* handler = new TraEventHandler();
    // While Loading is set, the two calls only store the names, because there is no module yet to
    // find the object through.
    handler->Loading = true;
    handler->SetEventName(aEventName);
    handler->SetComponentName(aComponent->UserName());
    handler->Loading = false;
    handler->SetCodeModule(this);
    // The second call does the work that the first one skipped: with the module in place, it sets
    // the program name and binds the object, whose class CreateDefaultSource needs for the
    // heading.
    handler->SetComponentName(aComponent->UserName());
    handler->CreateDefaultSource();
    return handler;
}

// Searches this module and then the parents, so a child's program hides one of the same name above
// it. Only global programs are found, not handlers or the create and destroy programs.
TraProgram* TraCodeModule::FindGlobalProgram(const QString& aName) const {
    for (const TraCodeModule* m = this; m; m = GetParentCodeModule(m))
        if (TraProgram* p = m->findOwnGlobal(aName))
            return p;
    return nullptr;
}

namespace {
bool plainAscii(QStringView aText) {
    for (QChar c : aText)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}
}  // namespace

// Finds a global program by name without regard to case. With several of the same name, the first
// in the list is returned on each path below.
TraProgram* TraCodeModule::findOwnGlobal(const QString& aName) const {
    // A few programs are looked through; more are found by an index kept while no program's
    // name and no module's list of programs changes (a module of many programs is looked up
    // by name at each call from outside and at each name its compile meets).
    constexpr size_t kLookedThrough = 8;
    const auto lookThrough = [&]() -> TraProgram* {
        for (TraProgram* p : m_globals)
            if (p->ProgramName.compare(aName, Qt::CaseInsensitive) == 0)
                return p;
        return nullptr;
    };
    if (m_globals.size() <= kLookedThrough)
        return lookThrough();
    const quint64 now = TraProgramName::Generation();
    // The generation changes with the names and the lists, so an equal number means that the
    // pointers in the index still hold.
    if (m_globalsIndexedAt != now) {
        m_globalsByName.clear();
        m_globalsAscii = true;
        for (TraProgram* p : m_globals) {
            m_globalsAscii = m_globalsAscii && plainAscii(p->ProgramName);
            const QString key = p->ProgramName.toLower();
            // A later program of the same name must not replace the first, or the index would
            // answer differently from the scan.
            if (!m_globalsByName.contains(key))
                m_globalsByName.insert(key, p);
        }
        m_globalsIndexedAt = now;
    }
    // Lower case and case-insensitive comparison agree for plain ASCII but not for all letters: a
    // final sigma compares equal to a normal one, yet keeps its own lower case. Such names go
    // through the scan.
    if (!m_globalsAscii || !plainAscii(aName))
        return lookThrough();
    TraProgram* found = m_globalsByName.value(aName.toLower());
#ifdef DOSSARA_INSTRUMENTED
    // An instrumented build checks the index against the full scan. The other build only confirms
    // that the name of the program found fits, which keeps the lookup quick.
    DOSSARA_ASSERT(found == lookThrough(), return lookThrough());
#else
    DOSSARA_ASSERT(!found || found->ProgramName.compare(aName, Qt::CaseInsensitive) == 0, return lookThrough());
#endif
    return found;
}

// Counts up from 1 until the name is free: with Calc1 and Calc2 in use, Calc gives Calc3. Names in
// parent modules count as used, so the new program does not hide one of theirs.
QString TraCodeModule::UniqueProgramName(const QString& aBase) const {
    for (int n = 1;; ++n) {
        const QString name = aBase + QString::number(n);
        if (!FindGlobalProgram(name))
            return name;
    }
}

// Globals come first and the four single slots after them, unlike the order of Programs(). With
// three globals, the constants have index 3 and the destroy program 6, whether or not the slots
// between are filled. Handlers and unknown programs give -1.
int TraCodeModule::IndexOfProgram(const TraProgram* aProgram) const {
    if (!aProgram)
        return -1;
    const int n = int(m_globals.size());
    for (int i = 0; i < n; ++i)
        if (m_globals[size_t(i)] == aProgram)
            return i;
    const TraProgram* singles[] = {m_const, m_var, m_onCreate, m_onDestroy};
    for (int i = 0; i < 4; ++i)
        if (singles[i] == aProgram)
            return n + i;
    return -1;
}

TppCustomReport* TraCodeModule::CustomReport() const {
    return qobject_cast<TppCustomReport*>(Report());
}

// Looks in the report first and then among the data pipelines beside it, so a report object hides
// a pipeline of the same name. The listeners of handlers are passed over, as they are not objects
// of the report.
QObject* TraCodeModule::FindObject(const QString& aName) const {
    if (aName.isEmpty())
        return nullptr;
    if (TppCustomReport* report = CustomReport()) {
        if (TppCommunicator* found = report->FindUserName(aName); found && !qobject_cast<TraProgramCommunicator*>(found))
            return found;
    }
    // The pipelines sit beside the report that has an owner: a child report inside a
    // sub-report has none of its own, so its scripts look beside the first report above it.
    const QObject* owner = nullptr;
    for (const TppCustomReport* r = CustomReport(); r && !owner; r = r->ParentReport())
        owner = r->Owner();
    if (!owner)
        return nullptr;
    // A hidden pipeline (a container's own) is not offered to scripts, as the toolbox does
    // not list it.
    for (QObject* child : owner->children())
        if (auto* pipeline = qobject_cast<TppDataPipeline*>(child);
            pipeline && pipeline->Visible() && pipeline->UserName().compare(aName, Qt::CaseInsensitive) == 0)
            return pipeline;
    return nullptr;
}

// ---- the program stream ----------------------------------------------------------------

QByteArray TraCodeModule::WriteProgramStream() const {
    TraProgramWriter writer;
    for (const TraProgram* p : Programs())
        writer.WriteProgram(*p);
    return writer.Finish();
}

// Reads the programs into a list of its own first, so a stream that fails halfway throws with the
// module's old programs still in place.
void TraCodeModule::ReadProgramStream(const QByteArray& aBytes, QStringList* aWarnings) {
    TraProgramReader reader(aBytes);
    std::vector<std::unique_ptr<TraProgram>> read;
    reader.OnProgramRead = [&read](std::unique_ptr<TraProgram> aProgram) { read.push_back(std::move(aProgram)); };
    reader.ReadPrograms();
    const QStringList warnings = reader.Warnings();
    // The whole stream was read: only now are the module's programs replaced.
    Clear();
    for (auto& p : read) {
        TraProgram* program = p.release();
        // Every property of the stream is set: the source as stored is not a new edit.
        const bool modified = program->SourceModified;
        // Loading is switched off only after the program has been added, so a handler marked as
        // loading does not search for its object here. BindEventHandlers does that when the report
        // is complete.
        program->SetCodeModule(this);
        program->SourceModified = modified;
        program->Loading = false;
    }
    m_streamWarnings = warnings;
    if (aWarnings)
        *aWarnings << warnings;
}

void TraCodeModule::DefineProperties(stream::Filer& aFiler) {
    TppReportModule::DefineProperties(aFiler);
    aFiler.DefineBinaryProperty(
        QStringLiteral("ProgramStream"), [this](const QByteArray& aBytes) { ReadProgramStream(aBytes); },
        [this] { return WriteProgramStream(); }, true);
}

// ---- the report module -----------------------------------------------------------------

void TraCodeModule::listenTo(TppCustomReport* aReport) {
    if (m_listening == aReport)
        return;
    // Leaves the old report before joining the new one, so that the start and end events of only
    // one report run the programs.
    if (m_listening)
        m_listening->RemoveEventNotify(this);
    m_listening = aReport;
    if (aReport)
        aReport->AddEventNotify(this);
}

void TraCodeModule::SetReport(TppRelative* aReport) {
    // A module read with a template moves from the report it was read into to the report
    // that loads the template: handlers of the old report let it go (its end would free
    // them) and bind to the new one when the module binds below or at the end of the load.
    if (TppRelative* old = Report(); old && old != aReport)
        for (TraProgram* p : m_handlers)
            if (auto* handler = dynamic_cast<TraEventHandler*>(p); handler && handler->BoundObject() == old)
                handler->Unbind();
    TppReportModule::SetReport(aReport);
    listenTo(qobject_cast<TppCustomReport*>(aReport));
    // The module takes over the report's state; while the report or the module is being
    // read, the end of the load does the binding.
    if (aReport && (aReport->State() & ppsTemplateLoading))
        AddState(ppsTemplateLoading);
    if (!aReport || (ComponentState() & (csLoading | csReading)) || (State() & ppsTemplateLoading) ||
        (aReport->State() & ppsTemplateLoading))
        return;
    // Reached only when neither side is loading; in the other cases StateChange or Loaded binds
    // the handlers later.
    BindEventHandlers();
    if (CompileOnLoad)
        CompileAll(false);
}

void TraCodeModule::ReportDestroying() {
    TppReportModule::ReportDestroying();
    Clear();
}

// Moves the programs from another code module into this one, replacing what was here; the other is
// left without them. Other kinds of source go to the base class, and a transfer from the module
// itself does not clear it.
void TraCodeModule::Transfer(TPersistent* aSource) {
    if (auto* other = qobject_cast<TraCodeModule*>(aSource); other && other != this) {
        Clear();
        // The pointers are gathered before anything moves, because AddProgram takes a program out
        // of its former module and so changes the lists being read.
        std::vector<TraProgram*> moving(other->m_handlers);
        moving.insert(moving.end(), other->m_globals.begin(), other->m_globals.end());
        for (TraProgram* p : {other->m_const, other->m_onCreate, other->m_onDestroy, other->m_var})
            if (p)
                moving.push_back(p);
        for (TraProgram* p : moving) {
            // Moving a program is not an edit, so its SourceModified flag is carried over
            // unchanged.
            const bool modified = p->SourceModified;
            p->SetCodeModule(this);
            p->SourceModified = modified;
        }
        CompileOnLoad = other->CompileOnLoad;
        TppCustomReport* report = CustomReport();
        if (report && !(report->State() & ppsTemplateLoading) && Active) {
            if (CompileOnLoad)
                CompileAll(false);
            BindEventHandlers();
        }
        return;
    }
    TppReportModule::Transfer(aSource);
}

void TraCodeModule::Notify(TppCommunicator* aCommunicator, TppOperationType aOperation) {
    if (aOperation == ppopRemove && aCommunicator && aCommunicator == m_listening.data())
        m_listening = nullptr;
    // The next CompileAll is then a full one, so no program keeps code compiled against an object
    // that has gone.
    if (aOperation == ppopRemove)
        AllCompiled = false;  // compiled programs may refer to the object
    TppReportModule::Notify(aCommunicator, aOperation);
}

// The producer's start and end events frame the job. Without a report or a main report there is no
// job to frame, and both are ignored.
void TraCodeModule::EventNotify(TppCommunicator* aCommunicator, int aEventID, TraParamList* aParams) {
    TppReportModule::EventNotify(aCommunicator, aEventID, aParams);
    TppCustomReport* report = CustomReport();
    if (!report || !report->MainReport())
        return;
    if (aEventID == report::ciProducerReportStart)
        RunStartPrograms();
    else if (aEventID == report::ciProducerReportEnd)
        RunEndPrograms();
}

// The module is active while no template is loading. Only the step from inactive to active
// compiles and binds, so a repeated notice with the state unchanged does not do the work twice.
void TraCodeModule::StateChange(TppCommunicatorStates aStates) {
    TppReportModule::StateChange(aStates);
    if (!(aStates & ppsTemplateLoading))
        return;
    const bool active = !(State() & ppsTemplateLoading);
    const bool becameActive = active && !Active;
    Active = active;
    if (becameActive) {
        if (CompileOnLoad)
            CompileAll(false);
        BindEventHandlers();
    }
}

// Finishes the load for a whole report tree, starting from its top module. CompileAll reaches the
// child modules by itself, but BindEventHandlers covers one module only, hence the loop over the
// descendants.
void TraCodeModule::Loaded() {
    TppReportModule::Loaded();
    TppCustomReport* report = CustomReport();
    if (!report || report->ParentHasCodeModule() || (report->State() & ppsTemplateLoading))
        return;  // the top module does the work for its descendants; a loaded template's when it is taken
    if (CompileOnLoad)
        CompileAll(false);
    BindEventHandlers();
    QList<QPair<QString, TraCodeModule*>> descendants;
    GetDescendantCodeModules(report, descendants);
    for (const auto& d : descendants)
        d.second->BindEventHandlers();
    // Compiling and binding can mark things as modified, for example when a handler is rebound
    // under a shorter name. Loading is not an edit, so the flag is cleared last.
    if (TppCustomReport* main = report->MainReport())
        main->SetModified(false);
}

std::unique_ptr<TppReportModuleTemplate> TraCodeModule::CreateTemplate() {
    return std::make_unique<TraCodeModuleTemplate>(this);
}

// ---- the template ----------------------------------------------------------------------

TraCodeModuleTemplate::TraCodeModuleTemplate(TraCodeModule* aModule) : TppReportModuleTemplate(aModule) {
    declareCodeModuleTexts();
    SetFileExtension(QStringLiteral("ctm"));
    SetFileFilter(ppGetMessageText(969) + QStringLiteral(" (*.ctm)|*.ctm"));
}

// Checks the handlers of a loaded template against the report that will take them. For each one
// whose object is missing the user is asked: going on drops the handler, refusing throws before
// the base class has taken anything over.
void TraCodeModuleTemplate::TakeContents(TppRelative& aLoaded) {
    auto* loaded = qobject_cast<TraCodeModule*>(&aLoaded);
    auto* module = qobject_cast<TraCodeModule*>(Module());
    TppCustomReport* report = module ? module->CustomReport() : nullptr;
    if (loaded && report) {
        // FreeProgram shortens the loaded module's list, so the loop runs over a copy.
        const std::vector<TraProgram*> handlers = loaded->EventHandlers();
        for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) {
            auto* handler = dynamic_cast<TraEventHandler*>(*it);
            if (!handler || report->FindUserName(handler->ComponentName()))
                continue;
            const QString text = QStringLiteral("Unable to import ") + handler->EventName() +
                                 QStringLiteral(" code for ") + handler->ComponentName() + QStringLiteral(", ") +
                                 QStringLiteral("no object with this name found.");
            if (!LoadErrorQuestion(text))
                throw ETemplateLoadError(QStringLiteral("Unable to import code module."));
            loaded->FreeProgram(handler);
        }
    }
    TppReportModuleTemplate::TakeContents(aLoaded);
}

// ---- code modules of a report tree -----------------------------------------------------

TraCodeModule* GetCodeModule(const TppCustomReport* aReport) {
    // A null report gives a null module, which lets the climb through the parents end by itself at
    // the top report.
    if (!aReport)
        return nullptr;
    for (int i = 0; i < aReport->ModuleCount(); ++i)
        if (auto* m = qobject_cast<TraCodeModule*>(aReport->Modules(i)))
            return m;
    return nullptr;
}

namespace {
void collectCodeModules(const TppChildReportList& aReports, QList<QPair<QString, TraCodeModule*>>& aList) {
    // Reports without a code module are left out, and aList is added to without being cleared.
    for (const auto& entry : aReports)
        if (TraCodeModule* m = GetCodeModule(static_cast<const TppCustomReport*>(entry.second)))
            aList.append({entry.first, m});
}
}  // namespace

// Covers the direct children only; GetDescendantCodeModules takes in all levels below.
void GetChildCodeModules(const TppCustomReport* aReport, QList<QPair<QString, TraCodeModule*>>& aList) {
    if (!aReport)
        return;
    TppChildReportList children;
    aReport->GetChildReports(children);
    collectCodeModules(children, aList);
}

void GetDescendantCodeModules(const TppCustomReport* aReport, QList<QPair<QString, TraCodeModule*>>& aList) {
    if (!aReport)
        return;
    TppChildReportList children;
    aReport->GetAllChildReports(children);
    collectCodeModules(children, aList);
}

// Only the report directly above is looked at. If that one has no code module the chain ends
// there, even if a report higher up has one.
TraCodeModule* GetParentCodeModule(const TraCodeModule* aModule) {
    TppCustomReport* report = aModule ? aModule->CustomReport() : nullptr;
    return report ? GetCodeModule(report->ParentReport()) : nullptr;
}

// Lists the modules from the top down to aModule by climbing and putting each name in front. A
// module in the child report Details under the main one gives the text for Main, then Details.
void GetCodeModuleNames(const TraCodeModule* aModule, QStringList& aNames) {
    declareCodeModuleTexts();
    for (const TraCodeModule* m = aModule; m; m = GetParentCodeModule(m)) {
        TppCustomReport* report = m->CustomReport();
        TraCodeModule* parent = GetParentCodeModule(m);
        QString name = ppGetMessageText(374);
        if (parent && report && report->ParentReport()) {
            TppChildReportList siblings;
            report->ParentReport()->GetChildReports(siblings);
            // A report does not supply its own title here: the name is the one under which the
            // parent lists it. A module without a parent module keeps the Main text.
            for (const auto& entry : siblings)
                if (static_cast<TppCustomReport*>(entry.second) == report)
                    name = entry.first;
        }
        aNames.prepend(name);
    }
}

// ---- registration and the plain text form ----------------------------------------------

namespace {
/// A template that holds a code module can be read by any program that links this library
/// (report-run links it whole for that).
const bool kCodeModuleStreamed = [] {
    stream::ClassRegistry::Global().Register<TraCodeModule>(QStringLiteral("TraCodeModule"));
    report::RegisterClass(&TraCodeModule::staticMetaObject);
    return true;
}();
}  // namespace

namespace script {

void RegisterCodeModuleClasses() {
    (void)kCodeModuleStreamed;
    // Runs once per process, so the script folders are read a single time however many modules are
    // made.
    static const bool registered = [] {
        LoadScriptFolders();
        stream::ClassRegistry::Global().Register<TraCodeModule>(QStringLiteral("TraCodeModule"));
        report::RegisterClass(&TraCodeModule::staticMetaObject);
        return true;
    }();
    (void)registered;
}

// Fills the module from plain text in which lines starting with "//@" open the sections. The
// module is emptied before the text is read, so a marker that is refused leaves it without
// programs. Lines ahead of the first marker are skipped.
void ReadCodeModuleText(TraCodeModule& aModule, const QString& aText) {
    // The pair is tried before the single characters. Otherwise one Windows line break would count
    // as two, adding empty lines and shifting the line numbers in messages.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    // "//@ handler Label1 OnPrint" yields handler, Label1 and OnPrint; "//@ global" yields the
    // kind alone. Object and event come together or not at all.
    static const QRegularExpression marker(QStringLiteral("^//@\\s*(\\w+)(?:\\s+(\\w+)\\s+(\\w+))?\\s*$"));
    aModule.Clear();
    std::unique_ptr<TraProgram> current;
    QStringList lines;
    std::vector<std::unique_ptr<TraProgram>> programs;
    const auto finish = [&] {
        if (!current)
            return;
        current->SetSource(lines.join(QStringLiteral("\r\n")));
        programs.push_back(std::move(current));
        lines.clear();
    };
    int lineNo = 0;
    std::vector<int> markerLines;  ///< each program's marker line (from 1)
    for (const QString& line : aText.split(lineBreak)) {
        ++lineNo;
        const QRegularExpressionMatch m = marker.match(line);
        if (!m.hasMatch() && !line.startsWith(QLatin1String("//@"))) {
            if (current)
                lines << line;
            continue;
        }
        finish();
        const QString kind = m.captured(1).toLower();
        const bool handler = kind == QLatin1String("handler") && !m.captured(2).isEmpty();
        static const QStringList kinds = {QStringLiteral("const"), QStringLiteral("var"), QStringLiteral("oncreate"),
                                          QStringLiteral("ondestroy"), QStringLiteral("global")};
        // A handler needs its object and event, and the other kinds must have neither, so "//@
        // handler" alone and "//@ const A B" are both refused.
        if (!m.hasMatch() || !(handler || (m.captured(2).isEmpty() && kinds.contains(kind))))
            // (A text cut inside a marker, or a marker mistyped: no program of a kind guessed.)
            throw base::Exception(QStringLiteral("Line %1: \"%2\" is no section marker (//@ const, //@ var, "
                                                 "//@ oncreate, //@ ondestroy, //@ global or //@ handler OBJECT EVENT)")
                                      .arg(lineNo)
                                      .arg(line.trimmed()));
        // One line number is stored for each program begun, so markerLines and the list of
        // programs run in step; the naming loop at the end relies on that.
        markerLines.push_back(lineNo);
        if (kind == QLatin1String("const")) {
            current = std::make_unique<TraConstProgram>();
        } else if (kind == QLatin1String("var")) {
            current = std::make_unique<TraVarProgram>();
        } else if (handler) {
            auto handler = std::make_unique<TraEventHandler>();
            // With Loading set, the setters only store the names. The program name, which
            // SetComponentName would otherwise form, is therefore put together here.
            handler->Loading = true;
            handler->SetComponentName(m.captured(2));
            handler->SetEventName(m.captured(3));
            handler->ProgramName = m.captured(2) + m.captured(3);
            current = std::move(handler);
        } else {
            current = std::make_unique<TraProgram>();
            current->SetChildType(kind == QLatin1String("oncreate")    ? 19
                                  : kind == QLatin1String("ondestroy") ? 20
                                                                       : 21);
        }
    }
    finish();
    std::vector<TraProgram*> read;
    for (auto& p : programs) {
        TraProgram* program = p.release();
        read.push_back(program);
        if (program->ChildType() == 19)
            program->ProgramName = QStringLiteral("GlobalOnCreate");
        else if (program->ChildType() == 20)
            program->ProgramName = QStringLiteral("GlobalOnDestroy");
        // The child type is already fixed by now, and it decides which slot or list of the module
        // the program goes to.
        program->SetCodeModule(&aModule);
        program->Loading = false;
    }
    // Global programs take their names from their headings; one without a heading (a text
    // cut short) is named by its marker's line, so that its failure says which it is.
    // The constants and variables are named so too.
    for (size_t i = 0; i < read.size(); ++i) {
        TraProgram* p = read[i];
        // Global programs are named here in any case, the constants and variables only if they
        // have no name yet; handlers, create and destroy programs already have theirs.
        const int kind = p->ChildType();
        if (kind != 21 && ((kind != 17 && kind != 18) || !p->ProgramName.isEmpty()))
            continue;
        static const QRegularExpression heading(QStringLiteral("^\\s*(?:procedure|function)\\s+(\\w+)"),
                                                QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = heading.match(p->Source());
        const char* what = kind == 21 ? "global program" : kind == 17 ? "variables" : "constants";
        p->ProgramName = m.hasMatch() ? m.captured(1)
                                      : QStringLiteral("(the %1 of line %2)").arg(QLatin1String(what)).arg(markerLines[i]);
    }
}

// Writes one marker for each program, in the order of Programs(), followed by its source. The
// marker words are those that ReadCodeModuleText accepts, so a kind added here has to be added
// there too.
QString WriteCodeModuleText(const TraCodeModule& aModule) {
    QString text;
    for (const TraProgram* p : aModule.Programs()) {
        switch (p->ChildType()) {
        case 17: text += QStringLiteral("//@ var\n"); break;
        case 18: text += QStringLiteral("//@ const\n"); break;
        case 19: text += QStringLiteral("//@ oncreate\n"); break;
        case 20: text += QStringLiteral("//@ ondestroy\n"); break;
        case 21: text += QStringLiteral("//@ global\n"); break;
        default:
            if (auto* h = dynamic_cast<const TraEventHandler*>(p))
                text += QStringLiteral("//@ handler %1 %2\n").arg(h->ComponentName(), h->EventName());
            break;
        }
        QString source = p->Source();
        // The text form uses plain line feeds, while the sources use the Windows pair; the reader
        // joins the lines with the pair again.
        source.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text += source;
    }
    return text;
}

}  // namespace script

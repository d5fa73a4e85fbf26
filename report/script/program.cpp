/*
 * Compiles and runs the procedures and functions of a Pascal-like script language and resolves the
 * names they use. SetSource stores a normalized text and drops what was compiled from it;
 * CompileProgram then reads the heading, constants, variables and statements through one token
 * cursor, TokenIndex, which the parse methods share and step back so that their caller sees the
 * token they stopped at. Errors are collected as children of the program, and a step ends as soon
 * as one exists. Execute prefers the slot form and otherwise walks the statement tree, which may
 * have been freed in part during the compile and is then compiled again on demand. Cancelling
 * travels through both phases as a thrown CancelSignal.
 */
#include "report/script/program.h"
#include "report/script/object_adapters.h"

#include "report/model/communicator.h"
#include "report/model/script_cancel_job.h"
#include "report/page/resource_manager.h"
#include "report/script/calls.h"
#include "report/script/code_module.h"
#include "report/script/enum_types.h"
#include "report/script/errors.h"
#include "report/script/expression.h"
#include "report/script/statements.h"
#include "report/script/slot_form.h"
#include "report/script/stack_room.h"
#include "report/script/values.h"

#include <QRegularExpression>
#include <QScopeGuard>

#include <chrono>

namespace script {

// Registers the numbered message texts once per process: the lambda initializes a function-local
// static, so later calls cost next to nothing and concurrent first calls are serialized by the
// language. The methods here that build messages call it before they look up a text, so they don't
// depend on static initialization order.
void DeclareScriptTexts() {
    static const bool declared = [] {
        report::DeclareTexts({
            {908, ", but found '<name>' instead."},
            {933, "Error: <name>, Line <no>"},
            {937, "Expected: <name> or <name>"},
            {938, "Expected: <name>"},
            {991, "<identifier> is a system constant, and cannot be used as an identifier."},
            {992, "<identifier> is already declared as a global variable."},
            {993, "<identifier> is already declared as a global constant."},
            {994, "Identifier redeclared: <identifier>."},
            {995, "Incompatible types."},
            {996, "Invalid parameter."},
            {997, "Missing the reserved word 'procedure' or 'function'."},
            {998, "Missing the program name."},
            {999, "Missing a right parenthesis."},
            {1901, "<identifier> is not a type identifier."},
            {1902, "Parser error."},
            {1903, "Undeclared identifier: <identifier>."},
            {1904, "Unexpected end of source."},
            {1905, "Unexpected token: <identifier>"},
        });
        return true;
    }();
    (void)declared;
}

namespace {

/// The numbered text of each error code 0 to 13.
constexpr int kErrorTexts[] = {994, 995, 996, 991, 992, 993, 997, 998, 999, 1901, 1902, 1903, 1904, 1905};

// Puts the same value into whichever of the three placeholder spellings the text uses, so one call
// serves texts written with either "<identifier>" or "<name>".
QString fillPlaceholders(QString text, const QString& value) {
    static const QRegularExpression placeholder(QStringLiteral("<(identifier|type|name)>"));
    return text.replace(placeholder, value);
}

}  // namespace

// Chooses the wording in three steps: two codes have their own text, codes 0 to 13 index
// kErrorTexts (code 3 gives text 991), and what is left becomes an "Expected ..." message built
// from aExpected. aToken may be null; the message then leaves out the found text or keeps its
// placeholder.
QString BuildSyntaxErrorMessage(const TraToken* aToken, TraTokenTypes aExpected, int aCode) {
    DeclareScriptTexts();
    if (aCode == kNestedTooDeeply)
        return QStringLiteral("Statements or expressions nested too deeply (more than %1 levels).").arg(kMaxNesting);
    if (aCode == kConstParameterAssigned)
        return QStringLiteral("Cannot assign to the constant parameter %1.")
            .arg(aToken ? QLatin1Char('\'') + aToken->Text() + QLatin1Char('\'') : QString());
    if (aCode >= 0 && aCode < int(std::size(kErrorTexts))) {
        QString text = ppGetMessageText(kErrorTexts[aCode]);
        if (aToken)
            text = fillPlaceholders(text, QLatin1Char('\'') + aToken->Text() + QLatin1Char('\''));
        return text;
    }
    // The set is read out by testing each ordinal from 0 to 63, so the names appear in the order
    // of the token type enum and not in the order the caller listed them.
    QStringList names;
    for (int k = 0; k < 64; ++k)
        if (aExpected.Contains(TraTokenType(k)))
            names << GetTokenTypeName(TraTokenType(k));
    QString text;
    if (names.isEmpty())
        names << QStringLiteral("end of expression");  // no caller leaves the set empty; never a bare ", but found"
    if (names.size() == 1) {
        text = ppGetMessageText(938).replace(QLatin1String("<name>"), names[0]);
    } else if (names.size() >= 2) {
        // The last name fills the second placeholder and the others are joined into the first: for
        // the names a, b and c the text "Expected: <name> or <name>" becomes "Expected: a, b or
        // c". The 6 is the length of "<name>". Since the first replacement uses up the first
        // placeholder, the second search finds the other one.
        const QString last = names.takeLast();
        text = ppGetMessageText(937);
        text.replace(text.indexOf(QLatin1String("<name>")), 6, names.join(QStringLiteral(", ")));
        text.replace(text.indexOf(QLatin1String("<name>")), 6, last);
    }
    if (aToken)
        text += ppGetMessageText(908).replace(QLatin1String("<name>"), aToken->Text());
    return text;
}

std::atomic<bool>& CancelFlag() {
    return raScriptCancelFlag();
}

void CheckCancel() {
    CheckCancel(0, 0);
}

// Stops a program before its first statement when the job was already cancelled. Outside a job the
// flag is ignored, because it may still be set from earlier work that has ended.
void CheckJobCancelBeforeRun(const QString& aProgramName) {
    if (raScriptCancelJobOpen() && CancelFlag().load(std::memory_order_relaxed)) {
        CancelSignal cancel;
        cancel.SetProgramName(aProgramName);
        throw cancel;
    }
}

const std::function<void()>& PendingMessagesHandler() {
    return raPendingMessagesHandler();
}

// Runs the pending messages first and reads the flag afterwards, so a cancel that the handler sets
// takes effect in this same call. The position goes into the signal for the message; 0, 0 from the
// overload without arguments stands for no known place.
void CheckCancel(int aLineNo, int aCharPos) {
    // Pending messages (a Cancel button) are processed at most every 50 ms.
    if (const std::function<void()>& pending = raPendingMessagesHandler()) {
        using Clock = std::chrono::steady_clock;
        // The clock is kept per thread and starts at the thread's first call, so that call doesn't
        // run the handler; the first run comes at least 50 ms later.
        static thread_local Clock::time_point last = Clock::now();
        const Clock::time_point now = Clock::now();
        if (now - last >= std::chrono::milliseconds(50)) {
            // Set before the handler runs: if the handler itself leads back into CheckCancel, the
            // 50 ms have just begun again and it is not entered a second time at once.
            last = now;
            pending();
        }
    }
    if (CancelFlag().load(std::memory_order_relaxed)) {
        CancelSignal cancel;
        cancel.SetPosition(aLineNo, aCharPos);
        throw cancel;
    }
}

}  // namespace script

using namespace script;

QString TraSyntaxError::ErrorText() const {
    DeclareScriptTexts();
    const auto* program = dynamic_cast<const TraProgram*>(Parent());
    QString text = ppGetMessageText(933);
    text.replace(QLatin1String("<name>"), program ? QString(program->ProgramName) : QString());
    text.replace(QLatin1String("<no>"), QString::number(LineNo));
    return text + QStringLiteral(": ") + Msg;
}

TraProgram::TraProgram() {
    DeclareScriptTexts();
}

// Leaves the module before anything is freed, so the module no longer lists a program that is
// being taken apart. The children are freed here and not left to the base class, because the lists
// that RemoveChild searches are members of this class and are gone by then.
TraProgram::~TraProgram() {
    if (m_codeModule)
        m_codeModule->RemoveProgram(this);
    // Statements point at variables and constants: free them first.
    Reset(true);
}

// Moves the program between modules: it leaves the old one before it joins the new one. Null just
// leaves, and setting the present module again does nothing, so its place there is kept.
void TraProgram::SetCodeModule(TraCodeModule* aModule) {
    if (aModule == m_codeModule)
        return;
    if (m_codeModule)
        m_codeModule->RemoveProgram(this);
    if (aModule)
        aModule->AddProgram(this);
}

QString TraProgram::StreamClassName() const {
    return QStringLiteral("TraProgram");
}

QString TraProgram::Source() const {
    return m_source.ToString();
}

QStringList TraProgram::Lines() const {
    return m_source.Lines();
}

// Takes a new text and drops the compile result that belonged to the old one. The comparison is
// made on the normalized text, so a text that differs only in what normalizing evens out keeps its
// compiled state. The parameters and the result value are not freed here; they stay until the next
// Reset.
void TraProgram::SetSource(const QString& aSource) {
    TraSourceText source = TraSourceText::Normalized(aSource);
    if (source == m_source)
        return;
    m_source = std::move(source);
    // A text set while the compiler runs is stored, but the nodes are left alone, since the parse
    // methods further up the call stack still use them.
    if (m_compiling)
        return;
    // Dependents are notified only if the OnSourceChange handler asks for it by setting this flag;
    // without a handler it stays false.
    bool notifyDependents = false;
    if (OnSourceChange)
        OnSourceChange(this, notifyDependents);
    if (notifyDependents)
        SendNotify(this, kOpSourceChanged);
    SourceModified = true;
    m_bodyLinesValid = false;
    m_compiled = false;
    // The form points into the statements freed here.
    m_slotForm.reset();
    m_slotFormTried = false;
    m_slotBuild.reset();
    freeChildrenOfType(kFormNodesRole);
    // Must be cleared together with the statements: if it stayed true, the next StatementCount
    // would compile the program just to bring back a tree that is meant to be gone.
    m_treeReleased = false;
    freeChildrenOfType(0);
    freeChildrenOfType(14);
    freeChildrenOfType(15);
    freeChildrenOfType(16);
}

// Restores the tree before counting, because statements taken over by the slot form during the
// compile were freed and would be missing from the count.
int TraProgram::StatementCount() const {
    // A const view that may compile the tree again: a program is never a const object.
    const_cast<TraProgram*>(this)->restoreWholeTree();
    return ChildCount();
}

TraStatement* TraProgram::Statements(int aIndex) const {
    const_cast<TraProgram*>(this)->restoreWholeTree();
    TraRelative* child = Children(aIndex);
    return child ? child->AsStatement() : nullptr;
}

namespace {
/// A variable added to a list whose index is made: into the index (a name already there
/// keeps the first).
void indexed(auto& aIndex, TraVariableValue* aVariable) {
    // Without an index there is nothing to keep up to date: findIndexed builds it from the whole
    // list when it is first needed, and this variable is then part of it.
    if (!aIndex.built)
        return;
    // The key has to be folded in the same way as in findIndexed, or names that differ in case
    // would miss each other.
    const QString key = aVariable->VarName.toCaseFolded();
    if (!aIndex.byName.contains(key))
        aIndex.byName.insert(key, aVariable);
}
}  // namespace

// Sorts children into the program's own lists by their child type: 13 for parameters, 14 for
// constants, 15 for declared variables, 16 for errors. The type must therefore be set before Add
// is called. A child whose class doesn't match its number, or with another number, goes to the
// base class, as statements do.
void TraProgram::AddChild(TraRelative* aChild) {
    switch (aChild->ChildType()) {
    case 13:
        if (auto* v = dynamic_cast<TraVariableValue*>(aChild)) {
            m_params.push_back(v);
            indexed(m_paramIndex, v);
            return;
        }
        break;
    case 14:
        if (auto* v = dynamic_cast<TraVariableValue*>(aChild)) {
            m_constants.push_back(v);
            indexed(m_constantIndex, v);
            return;
        }
        break;
    case 15:
        if (auto* v = dynamic_cast<TraVariableValue*>(aChild)) {
            m_variables.push_back(v);
            indexed(m_variableIndex, v);
            return;
        }
        break;
    case 16:
        if (auto* e = dynamic_cast<TraSyntaxError*>(aChild)) {
            m_errors.push_back(e);
            return;
        }
        break;
    case kFormNodesRole:
        m_formNodes = aChild;
        return;
    default:
        break;
    }
    TraStatement::AddChild(aChild);
}

// Unlinks a child from whichever list holds it. The four lists are searched one after the other
// and the search stops at the first hit; a child found in none of them, and that isn't the form
// nodes, is left to the base class.
int TraProgram::RemoveChild(TraRelative* aChild) {
    // From the back: children are freed last first (a program with 200,000 syntax errors
    // took seconds to free when each was searched from the front).
    const auto drop = [aChild](auto& list) {
        auto it = std::find(list.rbegin(), list.rend(), aChild);
        if (it == list.rend())
            return false;
        // Turns the reverse iterator into the forward one for the same element, which erase needs.
        // In a list of three whose last element matches, it.base() is the end, and
        // std::next(it).base() is the third element.
        list.erase(std::next(it).base());
        return true;
    };
    if (drop(m_params) || drop(m_constants) || drop(m_variables) || drop(m_errors)) {
        // The indexes are dropped and not patched: removing the first of two equal names would
        // have to bring the second one forward. The next lookup in a long list builds its index
        // again.
        for (NameIndex* index : {&m_paramIndex, &m_constantIndex, &m_variableIndex})
            if (index->built) {
                index->built = false;
                index->byName.clear();
            }
        return 0;
    }
    if (aChild == m_formNodes) {
        m_formNodes = nullptr;
        return 0;
    }
    return TraStatement::RemoveChild(aChild);
}

// Frees the children of one kind, last first. The loops end because taking a child shrinks the
// list through RemoveChild, which finds the last element at once when it searches from the back.
void TraProgram::freeChildrenOfType(int aChildType) {
    switch (aChildType) {
    case 0:
        // Calls the base class's count and child access by name: StatementCount and Statements
        // could start a compile to restore the tree that is being freed here.
        while (TraStatement::ChildCount() > 0)
            Take(TraStatement::Children(TraStatement::ChildCount() - 1)).reset();
        break;
    case 10:
        FreeResultValue();
        break;
    case 13:
        while (!m_params.empty())
            Take(m_params.back()).reset();
        break;
    case 14:
        while (!m_constants.empty())
            Take(m_constants.back()).reset();
        break;
    case 15:
        while (!m_variables.empty())
            Take(m_variables.back()).reset();
        break;
    case 16:
        while (!m_errors.empty())
            Take(m_errors.back()).reset();
        break;
    case kFormNodesRole:
        if (m_formNodes)
            Take(m_formNodes).reset();
        break;
    default:
        break;
    }
}

// Brings the program back to its uncompiled state, in an order that frees users before what they
// use: form, form nodes, statements, and only then parameters, variables, constants and result.
// With aErrors false the error list survives, which lets a failed compile drop its half-built tree
// and still report why.
void TraProgram::Reset(bool aErrors) {
    ppNamesChanged();  // the program's names go (resolved objects are looked up again)
    m_slotForm.reset();  // it points into the tree
    m_slotFormTried = false;
    m_slotBuild.reset();
    freeChildrenOfType(kFormNodesRole);  // after the form, which points into them
    m_treeReleased = false;
    SourceModified = false;
    m_compiled = false;
    freeChildrenOfType(0);
    freeChildrenOfType(13);
    freeChildrenOfType(15);
    freeChildrenOfType(14);
    freeChildrenOfType(10);
    if (aErrors) {
        freeChildrenOfType(16);
        m_errorsNotKept = 0;
    }
}

// When another program reports a changed source, this one drops its whole compile result, since
// its nodes may refer to that program. The sender test keeps a program from resetting itself on
// its own notice, because SetSource does its own clearing.
void TraProgram::Notify(TraCommunicator* aSender, int aOperation) {
    TraStatement::Notify(aSender, aOperation);
    if (aOperation == kOpSourceChanged && aSender != this && dynamic_cast<TraProgram*>(aSender))
        Reset(true);
}

// ---- Tokens and errors -----------------------------------------------------------------

TraToken* TraProgram::NextToken() {
    // Past the last token this is null, yet the cursor still moves on, so that a later
    // PreviousToken undoes exactly this step.
    TraToken* t = m_lexer.Token(TokenIndex);
    ++TokenIndex;
    // The countdown keeps the cancel check cheap: most tokens cost one decrement, and
    // checkCompileCancel sets it up again.
    if (--m_cancelCountdown <= 0 && m_compiling)
        checkCompileCancel(t);
    return t;
}

void TraProgram::checkCompileCancel(const TraToken* aAt) {
    if (aAt)
        checkCompileCancel(aAt->LineNo, aAt->CharPos);
    else  // (past the last token: its place)
        checkCompileCancel(m_lexer.LineNo, m_lexer.CharPos);
}

// Rearms the countdown first, so that it also starts afresh when the check is skipped for an old
// flag. Otherwise each further token would come back here.
void TraProgram::checkCompileCancel(int aLineNo, int aCharPos) {
    m_cancelCountdown = kCancelCheckTokens;
    if (m_cancelSetAtStart)
        return;
    try {
        CheckCancel(aLineNo, aCharPos);
    } catch (CancelSignal& c) {
        // Marks the signal as one from the compiler, so that whoever catches it can tell it from a
        // cancelled run; the rethrow passes on the same object with its position.
        c.compiling = true;
        throw;
    }
}

// Offers a part of an expression to the slot build. True covers two answers, folded now or not
// yet; false tells the caller that no folding will happen, either because no build is open or
// because the part can't be folded.
bool TraProgram::FoldChainInto(script::FoundValue& aPart) {
    if (!m_slotBuild || !m_compiling)
        return false;
    switch (script::FoldChain(*m_slotBuild, aPart)) {
    case script::ChainFold::Folded:
        m_treeReleased = true;  // (the statement's tree no longer stands whole)
        return true;
    case script::ChainFold::NotYet:
        return true;
    case script::ChainFold::Never:
        break;
    }
    return false;
}

// Frees tokens within a statement that is still being compiled, from aFrom up to a few before the
// cursor, and passes on the tokens the caller still needs. After an error nothing is released.
void TraProgram::ReleaseTokensInside(int aFrom, std::span<const TraToken* const> aKeep) {
    if (HasErrors())
        return;
    m_releasedInside = TokenIndex;
    m_lexer.ReleaseInside(aFrom, TokenIndex - kKeepTokens, aKeep);
}

// Steps back and answers the token now under the cursor, which is the one the last NextToken
// returned. After token 4 was read TokenIndex is 5; this call makes it 4 and answers token 4. A
// following NextToken restores 5, and the parse methods use this pair to look at the last token
// read without moving. At 0 the cursor stays.
TraToken* TraProgram::PreviousToken() {
    if (TokenIndex > 0)
        --TokenIndex;
    return m_lexer.Token(TokenIndex);
}

// Answers true when the caller has to stop, which is the case for any error the program holds and
// not just for one found here. A missing token gives two errors: what was expected, placed at the
// previous token, and the unexpected end.
bool TraProgram::CheckToken(TraToken* aToken, TraToken* aPrevious, int aErrorCode, TraTokenTypes aExpected) {
    if (!aToken) {
        // The very first token is missing, so the source holds no token. No error is added here;
        // CompileProgram adds the single one for it once it knows that nothing was lexed.
        if (TokenIndex == 1)
            return true;
        if (aPrevious)
            AddSyntaxError(aPrevious, aExpected, aErrorCode);
        AddSyntaxError(aPrevious, {}, kUnexpectedEnd);
        return HasErrors();
    }
    if (!aExpected.Contains(aToken->TokenType))
        AddSyntaxError(aToken, aExpected, aErrorCode);
    return HasErrors();
}

// Lets a type name stand where an identifier may start an operand, because FindVariable resolves
// class and type names too, for casts. Everything else goes through the usual check.
bool TraProgram::CheckOperandStart(TraToken* aToken, TraToken* aPrevious, TraTokenTypes aExpected) {
    if (aToken && aToken->TokenType == TraTokenType::ttType && aExpected.Contains(TraTokenType::ttIdentifier))
        return HasErrors();
    return CheckToken(aToken, aPrevious, kExpectedToken, aExpected);
}

// For places where the expected thing is described in words and not as a set of token types.
// Without a token the error keeps its default position.
void TraProgram::AddSyntaxError(const TraToken* aToken, const QString& aExpected) {
    DeclareScriptTexts();
    auto error = std::make_unique<TraSyntaxError>();
    error->ErrorCode = kExpectedToken;
    error->Msg = ppGetMessageText(938).replace(QLatin1String("<name>"), aExpected);
    if (aToken) {
        error->Msg += ppGetMessageText(908).replace(QLatin1String("<name>"), aToken->Text());
        error->TokenText = aToken->Text();
        error->LineNo = aToken->LineNo;
        error->CharPos = aToken->CharPos;
    }
    Add(std::move(error));
}

void TraProgram::AddSyntaxError(const TraToken* aToken, TraTokenTypes aExpected, int aErrorCode) {
    auto error = std::make_unique<TraSyntaxError>();
    error->ErrorCode = aErrorCode;
    error->Msg = BuildSyntaxErrorMessage(aToken, aExpected, aErrorCode);
    if (aToken) {
        error->TokenText = aToken->Text();
        error->LineNo = aToken->LineNo;
        error->CharPos = aToken->CharPos;
    } else if (aErrorCode == kUnexpectedEnd) {
        // (No token to place it at: an empty source, or one of comments alone. The end of
        // its last line, where what is missing would have come.)
        const qsizetype lines = m_source.LineCount();
        error->LineNo = int(std::max<qsizetype>(lines, 1));
        error->CharPos = lines > 0 ? int(m_source.Line(lines - 1).size()) : 0;
    }
    Add(std::move(error));
}

// ---- Compiling -------------------------------------------------------------------------

void TraProgram::CompileProgram(bool aOnlyIfNeeded, bool aHeadingOnly) {
    script::RegisterObjectAdapters();
    // A second call while the compiler runs, for instance from one of its callbacks, returns at
    // once, since the cursor, the lexer and the lists can serve just one compile at a time.
    if ((aOnlyIfNeeded && m_compiled && !SourceModified) || m_compiling)
        return;
    m_compiling = true;
    // A cancel (a time limit, a Cancel button) reaches the compiler too: the cursor checks
    // the flag every few thousand tokens, and once more at the end. Inside a job (a report's
    // generation, a runner's time limit) the flag is the job's own, whenever it was set: one
    // set before the compile starts stops it at its first token. Outside every job a flag
    // already set is an old one (a cancelled preview) and does not stop it (the code editor).
    const bool setAtStart = CancelFlag().load(std::memory_order_relaxed);
    // With the flag set and no job open, m_cancelSetAtStart is true and stopAtOnce false, so the
    // checks are passed over for this compile. With the flag set inside a job it is the other way
    // round, and the first check throws.
    m_cancelSetAtStart = setAtStart && !raScriptCancelJobOpen();
    const bool stopAtOnce = setAtStart && !m_cancelSetAtStart;
    // Comes before OnCompileStart, so a handler that skips the compile leaves an empty, uncompiled
    // program and not the former result.
    Reset(true);
    ProgramType = TraTokenType::ttUnknown;
    TokenIndex = 0;
    StatementDepth = 0;
    ExpressionDepth = 0;
    HeadingOnly = aHeadingOnly;
    bool skip = false;
    if (OnCompileStart)
        OnCompileStart(this, skip);
    if (skip) {
        m_compiling = false;
        return;
    }
    m_lexer.SkipComments = true;
    m_lexer.SkipQuotes = true;
    // The tokens are lexed as the compiler reads them, and those of the statements compiled
    // are freed on the way (a long program need not have all of its tokens at once).
    m_lexer.Start(m_source);
    m_cancelCountdown = kCancelCheckTokens;
    m_releasedTokens = 0;
    m_releasedInside = 0;
    // Asked before the heading is read, because tokens may be released on the way; it decides
    // further down whether the error for an empty source is needed.
    const bool anyToken = m_lexer.Token(0) != nullptr;
    // The heading overwrites ProgramName. The old name is kept so that a source with lexical
    // errors, whose compile is thrown away, leaves the program under the name it had.
    const QString name = ProgramName;
    // A lexical error anywhere in the source is what the compile reports, alone, wherever
    // the compiler stopped: the tokens it did not read are lexed for their errors, and what
    // it compiled is dropped. Both steps see a cancel too (a text of random bytes holds
    // hundreds of thousands of errors).
    try {
        if (stopAtOnce)
            checkCompileCancel(m_lexer.Token(0));
        parseHeadingStart();
        // Hands over the last token read, the program name, as the place for an error if the
        // source ends there. TokenIndex points one past it, hence the minus 1.
        if (!HasErrors() && anyToken)
            Compile(*this, m_lexer.Token(std::max(0, TokenIndex - 1)));
        m_lexer.Finish([this](int aLineNo, int aCharPos) { checkCompileCancel(aLineNo, aCharPos); },
                       kCancelCheckTokens);
        checkCompileCancel(m_lexer.LineNo, m_lexer.CharPos);  // (a cancel since the last check)
        if (m_lexer.SyntaxErrorCount() > 0) {
            Reset(true);
            ProgramType = TraTokenType::ttUnknown;
            ProgramName = name;
            for (int i = 0; i < m_lexer.SyntaxErrorCount(); ++i) {
                if (i % kCancelCheckTokens == kCancelCheckTokens - 1)
                    checkCompileCancel(m_lexer.SyntaxErrors(i));
                AddSyntaxError(m_lexer.SyntaxErrors(i), {}, kParserError);
            }
            // The lexer counts more errors than it stores: 5000 counted and 1000 stored leave 4000
            // to be mentioned as not kept. It is set after Reset(true), which puts it to 0.
            m_errorsNotKept = m_lexer.SyntaxErrorTotal() - m_lexer.SyntaxErrorCount();
        }
    } catch (CancelSignal& c) {
        // A cancelled compile leaves the program empty but usable: m_compiling has to be cleared
        // before the rethrow, or no later compile would start. OnCompileEnd is not called on this
        // path.
        Reset(true);
        m_lexer.ClearTokens();
        m_compiling = false;
        c.SetProgramName(ProgramName);
        throw;
    }
    // The lexical errors stand alone and the tree is already dropped, so the steps below are
    // passed over. OnCompileEnd runs while m_compiling is still true, here and at the normal end,
    // so a CompileProgram call from the handler does nothing.
    if (m_lexer.SyntaxErrorCount() > 0) {
        m_lexer.ClearTokens();
        if (OnCompileEnd)
            OnCompileEnd(this);
        m_compiling = false;
        return;
    }
    if (!anyToken)
        AddSyntaxError(nullptr, {}, kUnexpectedEnd);
    // Keeps the result of a full compile or of a heading read without errors; anything else is
    // dropped except its errors. A heading-only compile leaves m_compiled false, so the next
    // CompileProgram with aOnlyIfNeeded still compiles the body.
    if (m_compiled || (HeadingOnly && !HasErrors() && ProgramType != TraTokenType::ttUnknown))
        IsFunctionType = ProgramType == TraTokenType::ttFunction;  // a heading-only compile keeps the heading
    else
        Reset(false);
    ppNamesChanged();  // new parameters and variables may hide objects of the same name
    m_lexer.ClearTokens();  // nodes and errors keep what they need of them (texts, places)
    if (OnCompileEnd)
        OnCompileEnd(this);
    m_compiling = false;
}

// Reads the keyword and the name. ProgramType is stored before the name is checked, because
// Compile and ParseParameters choose the allowed tokens by it.
void TraProgram::parseHeadingStart() {
    TraToken* t = NextToken();
    if (CheckToken(t, nullptr, kMissingProcedure, {TraTokenType::ttProcedure, TraTokenType::ttFunction}) || !t)
        return;
    ProgramType = t->TokenType;
    TraToken* name = NextToken();
    if (CheckToken(name, t, kMissingProgramName, {TraTokenType::ttIdentifier}) || !name)
        return;
    ProgramName = name->Text();
}

// Compiles the rest of the program in a fixed order: parameters and result, an optional const
// section, an optional var section, then the statements up to "end;". Const can't follow var. Each
// section parser leaves the cursor on the token that ended it, and m_compiled is set after the
// closing semicolon, so any earlier return leaves the program uncompiled.
void TraProgram::Compile(TraProgram&, TraToken* aToken) {
    TraToken* previous = aToken;
    // Reads and checks one token; null means stop. An accepted token becomes the previous one,
    // which is where an error is placed if the source ends next.
    const auto next = [&](TraTokenTypes expected, int code = kExpectedToken) -> TraToken* {
        TraToken* t = NextToken();
        if (CheckToken(t, previous, code, expected) || !t)
            return nullptr;
        previous = t;
        return t;
    };
    const bool isFunction = ProgramType == TraTokenType::ttFunction;
    // A parenthesis may follow the name in both kinds. Without parameters a function goes on with
    // the colon of its result type and a procedure with its semicolon.
    TraToken* t = next(isFunction ? TraTokenTypes{TraTokenType::ttLParen, TraTokenType::ttColon}
                                  : TraTokenTypes{TraTokenType::ttLParen, TraTokenType::ttSemiColon});
    if (!t)
        return;
    ParseParameters(t);
    if (HasErrors() || HeadingOnly)
        return;
    // ParseParameters moved the cursor with its own notion of the previous token, so the last one
    // read is fetched again. The same pair of calls follows each section below.
    previous = PreviousToken();
    NextToken();
    t = next({TraTokenType::ttBegin, TraTokenType::ttConst, TraTokenType::ttVar});
    if (!t)
        return;
    if (t->TokenType == TraTokenType::ttConst) {
        ParseConstants();
        if (HasErrors())
            return;
        previous = PreviousToken();
        NextToken();
        t = next({TraTokenType::ttBegin, TraTokenType::ttVar});
        if (!t)
            return;
    }
    if (t->TokenType == TraTokenType::ttVar) {
        ParseVariables();
        if (HasErrors())
            return;
        previous = PreviousToken();
        NextToken();
        t = next({TraTokenType::ttBegin});
        if (!t)
            return;
    }
    // A long program's slot form is built as its statements are compiled, so that the trees
    // of those it covers whole need not stand together (see ParseStatement).
    if (!m_keepWholeTree && m_source.Size() >= kSlotBuildFromSource)
        m_slotBuild.reset(script::OpenSlotBuild(*this));
    // Stops in front of the closing "end" without consuming it; the check below reads it again
    // together with its semicolon.
    ParseStatementList(this, {TraTokenType::ttEnd});
    if (HasErrors())
        return;
    previous = PreviousToken();
    NextToken();
    if (!next({TraTokenType::ttEnd}) || !next({TraTokenType::ttSemiColon}))
        return;
    m_compiled = true;
}

namespace {

/// The names of one declaration group, "a, b, c : Type", from its first name on: answers
/// the names and the type token; false after an error (the program holds it).
template <class Next>
bool readNamesAndType(TraToken* aFirst, Next& aNext, std::vector<TraToken*>& aNames, TraToken*& aType) {
    // Collects the names until the colon: for "a, b : Integer" it answers the tokens a and b and
    // the type token Integer. The tokens stay owned by the lexer.
    aNames = {aFirst};
    for (;;) {
        TraToken* sep = aNext({TraTokenType::ttComma, TraTokenType::ttColon});
        if (!sep)
            return false;
        if (sep->TokenType == TraTokenType::ttColon)
            break;
        TraToken* name = aNext({TraTokenType::ttIdentifier});
        if (!name)
            return false;
        aNames.push_back(name);
    }
    aType = aNext({TraTokenType::ttType}, script::kNotTypeIdentifier);
    return aType != nullptr;
}

}  // namespace

// Reads the rest of the heading from the token after the name: a colon goes straight to the result
// type, a semicolon means that nothing more follows, and a parenthesis opens the parameter groups.
// An opened list needs at least one parameter, because the token after the parenthesis must be
// const, var or a name.
void TraProgram::ParseParameters(TraToken* aStart) {
    TraToken* previous = aStart;
    const auto next = [&](TraTokenTypes expected, int code = kExpectedToken) -> TraToken* {
        TraToken* t = NextToken();
        if (CheckToken(t, previous, code, expected) || !t)
            return nullptr;
        previous = t;
        return t;
    };
    const auto resultType = [&]() {
        TraToken* type = next({TraTokenType::ttType}, kNotTypeIdentifier);
        if (!type)
            return;
        std::unique_ptr<TraValue> value = CreateTypedValue(type);
        if (!value) {
            AddSyntaxError(type, {}, kInvalidParameter);
            return;
        }
        // The result is held as a variable named Result, which FindVariable answers for that name
        // inside a function and which Execute reads after the run.
        auto result = std::make_unique<TraVariableValue>(QStringLiteral("Result"), std::move(value));
        SetResultValue(std::move(result));
        next({TraTokenType::ttSemiColon});
    };
    if (aStart->TokenType == TraTokenType::ttColon) {
        resultType();
        return;
    }
    if (aStart->TokenType == TraTokenType::ttSemiColon)
        return;
    for (;;) {
        TraToken* t = next({TraTokenType::ttConst, TraTokenType::ttVar, TraTokenType::ttIdentifier});
        if (!t)
            return;
        const bool isVar = t->TokenType == TraTokenType::ttVar;
        const bool isConst = t->TokenType == TraTokenType::ttConst;
        if (t->TokenType != TraTokenType::ttIdentifier) {
            t = next({TraTokenType::ttIdentifier});
            if (!t)
                return;
        }
        std::vector<TraToken*> names;
        TraToken* type = nullptr;
        if (!readNamesAndType(t, next, names, type))
            return;
        for (TraToken* name : names) {
            // Created anew for each name, because every parameter of a group owns its value.
            std::unique_ptr<TraValue> value = CreateTypedValue(type);
            if (!value) {
                AddSyntaxError(type, {}, kInvalidParameter);
                return;
            }
            auto param = std::make_unique<TraVariableValue>(name->Text(), std::move(value));
            // In "const a: Integer; var b: Integer; c: Integer" a is read-only and not an own
            // copy, b is neither, and c, without a keyword, is both read-only here and marked as
            // an own copy. Code that tests IsReadOnly alone can't tell a from c.
            param->IsReadOnly = !isVar;
            param->IsOwnCopy = !isVar && !isConst;
            param->SetChildType(13);
            Add(std::move(param));
        }
        TraToken* end = next({TraTokenType::ttSemiColon, TraTokenType::ttRParen});
        if (!end)
            return;
        if (end->TokenType == TraTokenType::ttRParen)
            break;
    }
    // After the closing parenthesis a function still needs its colon and result type; the lambda
    // reads the type and the semicolon behind it.
    if (ProgramType == TraTokenType::ttFunction) {
        if (next({TraTokenType::ttColon}))
            resultType();
    } else {
        next({TraTokenType::ttSemiColon});
    }
}

// Tests a new constant or variable name against the program's own names, then the system
// constants, then the OnValidateIdentifier handler. It may add an error of its own before it
// answers false, and the callers then add the redeclared error after it, so a system constant's
// name gives two errors, the more specific one first.
bool TraProgram::CheckIdentifierFree(const TraToken* aNameToken) {
    TraVariableValue* found = nullptr;
    const QString& name = aNameToken->Text();
    if (FindParameter(name, found) || FindDeclaredVariable(name, found) || FindLocalConstant(name, found))
        return false;
    if (IsSystemConstant(name)) {
        AddSyntaxError(aNameToken, {}, kSystemConstantName);
        return false;
    }
    if (OnValidateIdentifier) {
        std::unique_ptr<TraSyntaxError> error;
        OnValidateIdentifier(this, aNameToken, error);
        if (error) {
            // The handler's error may come with another child type; 16 makes AddChild put it into
            // the error list, where HasErrors can see it.
            error->SetChildType(16);
            Add(std::move(error));
            return false;
        }
    }
    return true;
}

// Reads "name = value;" declarations until begin or var. The value is a literal or the name of a
// system constant; another constant of this program isn't looked up, so constants can't be defined
// by each other.
void TraProgram::ParseConstants() {
    TraToken* previous = PreviousToken();
    NextToken();
    const auto next = [&](TraTokenTypes expected) -> TraToken* {
        TraToken* t = NextToken();
        if (CheckToken(t, previous, kExpectedToken, expected) || !t)
            return nullptr;
        previous = t;
        return t;
    };
    for (;;) {
        TraToken* name = next({TraTokenType::ttIdentifier});
        if (!name)
            return;
        if (!CheckIdentifierFree(name)) {
            AddSyntaxError(name, {}, kIdentifierRedeclared);
            return;
        }
        if (!next({TraTokenType::ttEqual}))
            return;
        TraToken* v = next({TraTokenType::ttNumber, TraTokenType::ttString, TraTokenType::ttIdentifier});
        if (!v)
            return;
        std::unique_ptr<TraValue> value = v->TokenType == TraTokenType::ttIdentifier ? FindSystemConstant(v->Text())
                                                                                     : CreateLiteralValue(v);
        if (!value) {
            AddSyntaxError(v, {}, kUndeclaredIdentifier);
            return;
        }
        auto constant = std::make_unique<TraVariableValue>(name->Text(), std::move(value));
        constant->IsReadOnly = true;
        constant->SetChildType(14);
        Add(std::move(constant));
        if (!next({TraTokenType::ttSemiColon}))
            return;
        TraToken* after = next({TraTokenType::ttIdentifier, TraTokenType::ttBegin, TraTokenType::ttVar});
        if (!after)
            return;
        // The token after the semicolon was read just to see whether another declaration follows.
        // It is put back, so that either the next round or Compile reads it again.
        PreviousToken();
        if (after->TokenType != TraTokenType::ttIdentifier)
            return;
    }
}

// Reads groups such as "a, b : Integer;" until begin. Unlike the const section it doesn't accept
// another section keyword, which is why var has to come last.
void TraProgram::ParseVariables() {
    TraToken* previous = PreviousToken();
    NextToken();
    const auto next = [&](TraTokenTypes expected, int code = kExpectedToken) -> TraToken* {
        TraToken* t = NextToken();
        if (CheckToken(t, previous, code, expected) || !t)
            return nullptr;
        previous = t;
        return t;
    };
    for (;;) {
        TraToken* first = next({TraTokenType::ttIdentifier});
        if (!first)
            return;
        std::vector<TraToken*> names;
        TraToken* type = nullptr;
        if (!readNamesAndType(first, next, names, type))
            return;
        for (TraToken* name : names) {
            // Each variable is added before the next name is tested, so in "a, a : Integer" the
            // second a finds the first one and is reported.
            if (!CheckIdentifierFree(name)) {
                AddSyntaxError(name, {}, kIdentifierRedeclared);
                return;
            }
            std::unique_ptr<TraValue> value = CreateTypedValue(type);
            if (!value)
                continue;
            auto variable = std::make_unique<TraVariableValue>(name->Text(), std::move(value));
            variable->SetChildType(15);
            Add(std::move(variable));
        }
        if (!next({TraTokenType::ttSemiColon}))
            return;
        TraToken* after = next({TraTokenType::ttIdentifier, TraTokenType::ttBegin});
        if (!after)
            return;
        PreviousToken();
        if (after->TokenType != TraTokenType::ttIdentifier)
            return;
    }
}

// Compiles statements into aParent until a token of aEndSet, which it leaves for the caller to
// read. It serves the program's body as well as lists inside other statements. There is no begin
// among the starters, so a block can't stand as a statement of its own.
void TraProgram::ParseStatementList(TraStatement* aParent, TraTokenTypes aEndSet) {
    const TraTokenTypes starters{TraTokenType::ttIdentifier, TraTokenType::ttType,   TraTokenType::ttLParen,
                                 TraTokenType::ttCase,       TraTokenType::ttEnd,    TraTokenType::ttFor,
                                 TraTokenType::ttIf,         TraTokenType::ttRepeat, TraTokenType::ttWhile};
    TraToken* previous = PreviousToken();
    NextToken();
    // Two statements need a semicolon between them: the flag goes down after a statement and up
    // again at a semicolon. Several semicolons in a row are accepted as empty statements.
    bool statementAllowed = true;
    while (!HasErrors()) {
        TraToken* t = NextToken();
        TraTokenTypes allowed = TraTokenTypes{TraTokenType::ttSemiColon} + aEndSet;
        if (statementAllowed)
            allowed += starters;
        if (CheckToken(t, previous, kExpectedToken, allowed) || !t)
            return;
        previous = t;
        if (aEndSet.Contains(t->TokenType)) {
            PreviousToken();
            return;
        }
        if (t->TokenType == TraTokenType::ttSemiColon) {
            statementAllowed = true;
            continue;
        }
        ParseStatement(aParent, t, aEndSet);
        statementAllowed = false;
        if (HasErrors())
            return;
        // The statement moved the cursor and may have caused tokens to be released, so the old
        // pointer can't be used any more; the token in front of the cursor is one of those kept.
        previous = PreviousToken();
        NextToken();
    }
}

// Creates the node that fits the first token, adds it to the parent, lets it compile itself, and
// then gives it to the slot build if one is open. Block statements come back here for their inner
// statements, so the method is recursive.
void TraProgram::ParseStatement(TraStatement* aParent, TraToken* aToken, TraTokenTypes aEndTokens) {
    std::unique_ptr<TraStatement> statement;
    switch (aToken->TokenType) {
    case TraTokenType::ttIdentifier:
    case TraTokenType::ttType:
    case TraTokenType::ttLParen: {
        auto e = std::make_unique<TraExpression>();
        // An expression that stands as a statement may be an assignment. It ends at a semicolon,
        // at "end", or at whatever ends the list around it.
        e->AllowAssignment = true;
        e->EndTokens = TraTokenTypes{TraTokenType::ttSemiColon, TraTokenType::ttEnd} + aEndTokens;
        statement = std::move(e);
        break;
    }
    case TraTokenType::ttCase:
        statement = std::make_unique<TraCaseStatement>();
        break;
    case TraTokenType::ttFor:
        statement = std::make_unique<TraForLoop>();
        break;
    case TraTokenType::ttIf:
        statement = std::make_unique<TraIfStatement>();
        break;
    case TraTokenType::ttRepeat:
        statement = std::make_unique<TraRepeatLoop>();
        break;
    case TraTokenType::ttWhile:
        statement = std::make_unique<TraWhileLoop>();
        break;
    default:
        return;  // "end" makes nothing
    }
    // Both limits are tested before going deeper: the fixed nesting level and the real room left
    // on the stack. The new node was not yet added, so it is freed on return.
    if (StatementDepth >= kMaxNesting || script::StackRoomLow()) {
        AddSyntaxError(aToken, {}, kNestedTooDeeply);
        return;
    }
    // A cancel thrown from inside leaves the counter raised; CompileProgram sets it to 0 at the
    // start of each compile, so that does no harm.
    ++StatementDepth;
    TraStatement* raw = aParent->Add(std::move(statement));
    raw->Compile(*this, aToken);
    --StatementDepth;
    // A statement that the slot form takes goes now (but for the nodes its form keeps using):
    // one of the body, or one of a block inside if, for, while, repeat and case statements, which
    // then holds it in its built form until the statement around it is built.
    if (m_slotBuild && !HasErrors()) {
        // The depth was lowered above, so 0 means a statement directly in the body. The build may
        // free the node in either branch, so raw must not be touched after this point.
        if (StatementDepth == 0 && aParent == this) {
            if (script::AddSlotStatement(*m_slotBuild, *raw))
                m_treeReleased = true;
        } else if (script::AddBlockStatement(*m_slotBuild, *aParent, *raw)) {
            m_treeReleased = true;
        }
    }
    // After a statement nothing holds a token of it but the statement list, which holds the
    // last one or two, and the statements around it, which look again at the token in front
    // of the cursor once their inner statements are compiled: the tokens before are freed.
    if (!HasErrors() && TokenIndex - m_releasedTokens >= kReleaseTokens) {
        m_releasedTokens = TokenIndex - kKeepTokens;
        m_lexer.Release(m_releasedTokens);
    }
}

// ---- Running ---------------------------------------------------------------------------

void TraProgram::SlotFormDeleter::operator()(script::SlotProgram* aForm) const {
    script::FreeSlotProgram(aForm);
}

void TraProgram::SlotBuildDeleter::operator()(script::SlotBuild* aBuild) const {
    script::FreeSlotBuild(aBuild);
}

script::SlotProgram* TraProgram::buildSlotForm() {
    // Tried once per compile: a null form is remembered through m_slotFormTried, so a program that
    // can't have one doesn't pay for the attempt on each run. SetSource and Reset clear the mark.
    if (!m_slotFormTried && m_compiled && !m_compiling) {
        m_slotFormTried = true;
        if (m_slotBuild) {
            // The unfinished build is handed over with release, so FinishSlotBuild owns it from
            // here and m_slotBuild is empty whatever the outcome.
            m_slotForm.reset(script::FinishSlotBuild(m_slotBuild.release()));
            // No form after all (slot forms or parts on the tree switched off since the
            // compile): the program runs on its tree, which must then stand whole.
            if (!m_slotForm && m_treeReleased) {
                restoreWholeTree();
                // The compile inside restoreWholeTree cleared this through Reset; without setting
                // it again the next call would try once more.
                m_slotFormTried = true;
                m_slotForm.reset(script::BuildSlotProgram(*this));
            }
        } else {
            m_slotForm.reset(script::BuildSlotProgram(*this));
        }
    }
    return m_slotForm.get();
}

// Compiles the same source again with the slot build switched off, so that every statement node
// exists. A program whose tree was not released, or that is just being compiled, is left as it is.
void TraProgram::restoreWholeTree() {
    if (!m_treeReleased || m_compiling)
        return;
    // The values the program's nodes hold (left by the last run) stay what they were.
    std::vector<TraValue*> nodes;
    // Lists the value nodes in a fixed order: parameters, variables, result. The same source
    // declares them in the same order, so a position in the list before the compile matches that
    // position after it.
    const auto collect = [&] {
        nodes.clear();
        for (int i = 0; i < ParamCount(); ++i)
            nodes.push_back(Params(i)->Value());
        for (int i = 0; i < VariableCount(); ++i)
            nodes.push_back(Variables(i)->Value());
        if (auto* result = dynamic_cast<TraVariableValue*>(ResultValue()))
            nodes.push_back(result->Value());
    };
    collect();
    std::vector<script::SavedValue> saved;
    saved.reserve(nodes.size());
    for (TraValue* node : nodes)
        saved.emplace_back(node);
    m_keepWholeTree = true;
    // A scope guard, because CompileProgram may throw a cancel; without it later compiles of long
    // programs would keep building the whole tree.
    const auto done = qScopeGuard([this] { m_keepWholeTree = false; });
    CompileProgram(false, false);
    // The pointers collected before belong to nodes the compile has freed, so the list is made
    // again.
    collect();
    // Bounded by both lists: if the compile ended without its declarations there are fewer nodes
    // than saved values, and the remaining ones are dropped.
    for (size_t i = 0; i < nodes.size() && i < saved.size(); ++i)
        if (nodes[i])
            saved[i].RestoreTo(nodes[i]);
}

// Runs the compiled program and answers the value of Result, or null when there is none. It
// doesn't compile: without a compiled tree there is no statement to run. Errors thrown while
// walking the tree are completed with position and program name on their way out.
TraValue* TraProgram::Execute() {
    if (script::SlotProgram* form = SlotForm()) {
        script::RunSlotProgramAsEntry(*form);
        return ResultValue() ? ResultValue()->Execute() : nullptr;
    }
    TraStatement* current = nullptr;
    try {
        for (int i = 0; i < StatementCount(); ++i) {
            current = Statements(i);
            if (!current)
                continue;
            ThrowAwayScope scope;
            current->Execute();
        }
    } catch (EScriptRunError& e) {
        // Filled in only where still missing, so the place and program set nearest to the error
        // survive when it passes through the programs that called it.
        if (!e.HasPosition() && current)
            e.SetPosition(current->LineNo, current->CharPos);
        if (!e.HasProgram())
            e.SetProgramName(ProgramName);
        throw;
    } catch (CancelSignal& c) {
        // Unlike a run error, a cancel gets its position and program name overwritten, so after
        // nested calls the signal names the outermost program run on its tree and the statement it
        // had reached.
        if (current)
            c.SetPosition(current->LineNo, current->CharPos);
        c.SetProgramName(ProgramName);
        throw;
    }
    return ResultValue() ? ResultValue()->Execute() : nullptr;
}

// Assigns into the parameter's existing value node and doesn't replace it, so statements that
// point at the parameter see the new value. An index out of range is ignored.
void TraProgram::SetParamValue(int aIndex, TraValue* aValue) {
    if (TraValue* target = GetParamValue(aIndex))
        target->AssignValue(aValue);
}

TraValue* TraProgram::GetParamValue(int aIndex) const {
    if (aIndex < 0 || aIndex >= ParamCount())
        return nullptr;
    return Params(aIndex)->Evaluate();
}

// ---- Names -----------------------------------------------------------------------------

namespace {

// Compares names without regard to case and answers the first match. On a miss it sets found to
// null, which FindVariable relies on when it passes the same pointer on to its handler.
bool findIn(const std::vector<TraVariableValue*>& list, const QString& name, TraVariableValue*& found) {
    for (TraVariableValue* v : list) {
        if (v->VarName.compare(name, Qt::CaseInsensitive) == 0) {
            found = v;
            return true;
        }
    }
    found = nullptr;
    return false;
}

}  // namespace

// Searches short lists directly and longer ones through a hash that is built at the first lookup.
// Both ways give the same answer for duplicate names, the first in the list.
bool TraProgram::findIndexed(const std::vector<TraVariableValue*>& aList, NameIndex& aIndex, const QString& aName,
                             TraVariableValue*& aFound) {
    if (aList.size() < kIndexedFrom)
        return findIn(aList, aName, aFound);
    if (!aIndex.built) {
        aIndex.byName.clear();
        aIndex.byName.reserve(qsizetype(aList.size()) * 2);
        // Inserting an existing key replaces its value, so walking backwards lets the earliest
        // entry win: with "Sum" at 0 and "sum" at 5, the entry from 5 goes in first and is
        // replaced by the one from 0.
        for (auto it = aList.rbegin(); it != aList.rend(); ++it)
            aIndex.byName.insert((*it)->VarName.toCaseFolded(), *it);  // (from the back: the first of a name stays)
        aIndex.built = true;
    }
    aFound = aIndex.byName.value(aName.toCaseFolded());
    return aFound != nullptr;
}

bool TraProgram::FindParameter(const QString& aName, TraVariableValue*& aVariable) const {
    return findIndexed(m_params, m_paramIndex, aName, aVariable);
}

bool TraProgram::FindDeclaredVariable(const QString& aName, TraVariableValue*& aVariable) const {
    return findIndexed(m_variables, m_variableIndex, aName, aVariable);
}

bool TraProgram::FindLocalConstant(const QString& aName, TraVariableValue*& aVariable) const {
    return findIndexed(m_constants, m_constantIndex, aName, aVariable);
}

// Resolves a name from the nearest scope outwards: Result, parameters, variables, global
// variables, objects from the handler, classes, and simple type names for casts. The first hit
// hides the later ones. Declared variables are answered as references to the existing node; values
// made up for objects, classes and types are handed over as owned.
FoundValue TraProgram::FindVariable(const QString& aName) {
    if (ProgramType == TraTokenType::ttFunction && aName.compare(QLatin1String("Result"), Qt::CaseInsensitive) == 0 &&
        ResultValue())
        return FoundValue::Reference(ResultValue());
    TraVariableValue* v = nullptr;
    if (FindParameter(aName, v) || FindDeclaredVariable(aName, v))
        return FoundValue::Reference(v);
    if (OnGetGlobalVariable) {
        OnGetGlobalVariable(aName, v);
        if (v)
            return FoundValue::Reference(v);
    }
    if (OnGetObject) {
        QObject* object = nullptr;
        if (OnGetObject(this, aName, object) && object) {
            auto value = std::make_unique<TraClassValue>();
            value->ClassRef = object->metaObject();
            value->SetObjectName(aName);
            value->SetObject(object);
            return FoundValue::Owned(std::move(value));
        }
    }
    if (TClass cls = raGetClass(aName)) {
        auto value = std::make_unique<TraClassValue>();
        value->ClassRef = cls;
        return FoundValue::Owned(std::move(value));
    }
    const TraDataType type = FindTypeName(aName);
    // Class names are the business of the lookup above, so a name that is known merely as a class
    // type finds nothing here.
    if (type != TraDataType::daUnknown && type != TraDataType::daClass) {
        auto value = std::make_unique<TraClassValue>();
        value->SimpleTypeCast = type;
        return FoundValue::Owned(std::move(value));
    }
    return {};
}

// The program's own constants hide global ones, and those hide the system constants. The first two
// are references; a system constant is created for each lookup and owned by the answer.
FoundValue TraProgram::FindConstant(const QString& aName) {
    TraVariableValue* v = nullptr;
    if (FindLocalConstant(aName, v))
        return FoundValue::Reference(v);
    if (OnGetGlobalConstant) {
        OnGetGlobalConstant(aName, v);
        if (v)
            return FoundValue::Reference(v);
    }
    if (std::unique_ptr<TraValue> constant = FindSystemConstant(aName))
        return FoundValue::Owned(std::move(constant));
    return {};
}

FoundValue TraProgram::FindFunction(const QString& aName) {
    if (OnGetProgram) {
        std::unique_ptr<TraValue> call;
        OnGetProgram(aName, call);
        auto* program = dynamic_cast<TraProgramCallValue*>(call.get());
        // A program of that name that is a procedure has no value to give, so its call node is
        // freed and the built-in functions are searched instead.
        if (program && program->ProgramType == TraTokenType::ttFunction)
            return FoundValue::Owned(std::move(call));
    }
    if (std::unique_ptr<TraSystemFunction> builtIn = raFindFunction(aName))
        return FoundValue::Owned(std::move(builtIn));
    return {};
}

FoundValue TraProgram::FindEnumConstant(const QString& aName) {
    QString typeName;
    int ordinal = -1;
    if (!FindEnumValue(aName, typeName, ordinal))
        return {};
    // Boolean words are found through the enum lookup but become real Boolean values, true for
    // ordinal 1, so that they match variables of that type.
    if (typeName.compare(QLatin1String("Boolean"), Qt::CaseInsensitive) == 0)
        return FoundValue::Owned(std::make_unique<TraBooleanValue>(ordinal == 1));
    return FoundValue::Owned(std::make_unique<TraEnumValue>(typeName, ordinal));
}

// Fixes which kind of name wins: variable, constant, function, then enum constant. A variable
// named like a built-in function therefore hides that function inside its program.
FoundValue TraProgram::FindIdentifier(const QString& aName) {
    if (FoundValue v = FindVariable(aName))
        return v;
    if (FoundValue c = FindConstant(aName))
        return c;
    if (FoundValue f = FindFunction(aName))
        return f;
    return FindEnumConstant(aName);
}

// Finds what can be called as a statement. Unlike FindFunction it takes a program of either kind,
// and its fallback is the built-in procedures.
FoundValue TraProgram::FindProgram(const QString& aName) {
    if (OnGetProgram) {
        std::unique_ptr<TraValue> call;
        OnGetProgram(aName, call);
        if (call)
            return FoundValue::Owned(std::move(call));
    }
    if (std::unique_ptr<TraSystemFunction> builtIn = raFindProcedure(aName))
        return FoundValue::Owned(std::move(builtIn));
    return {};
}

// Makes a new value of the type the lexer gave the literal. Null means that the token carries no
// usable literal, which ParseConstants reports as an undeclared identifier.
std::unique_ptr<TraValue> TraProgram::CreateLiteralValue(const TraToken* aToken) const {
    switch (aToken->DataType) {
    case TraDataType::daInteger:
        return std::make_unique<TraIntegerValue>(aToken->IntValue);
    case TraDataType::daSingle:
        return std::make_unique<TraSingleValue>(float(aToken->FloatNumber()));
    case TraDataType::daDouble:
        return std::make_unique<TraDoubleValue>(double(aToken->FloatNumber()));
    case TraDataType::daExtended:
        return std::make_unique<TraExtendedValue>(aToken->FloatNumber());
    case TraDataType::daCurrency:
        // Currency is held as a whole number of ten-thousandths: 12.34567 times 10000 is 123456.7,
        // which rounds to 123457, that is 12.3457.
        return std::make_unique<TraCurrencyValue>(qint64(std::nearbyint(aToken->FloatNumber() * 10000)));
    case TraDataType::daChar:
        return std::make_unique<TraCharValue>(aToken->CharValue);
    case TraDataType::daString:
        return std::make_unique<TraStringValue>(aToken->Text());
    case TraDataType::daBoolean:
        return std::make_unique<TraBooleanValue>(aToken->IntValue == 1);
    case TraDataType::daEnum:
        if (auto* word = dynamic_cast<const TraWordToken*>(aToken))
            return std::make_unique<TraEnumValue>(word->TypeName(), aToken->IntValue);
        return nullptr;
    default:
        return nullptr;
    }
}

// Makes an empty value for a declared type, or null if no value of that type can be created. For
// classes and enums the data type alone doesn't say which one is meant, so the name is taken from
// the token.
std::unique_ptr<TraValue> TraProgram::CreateTypedValue(const TraToken* aTypeToken) const {
    std::unique_ptr<TraValue> value;
    if (!CreateValueOfType(aTypeToken->DataType, value))
        return nullptr;
    if (aTypeToken->DataType == TraDataType::daClass) {
        if (auto* c = dynamic_cast<TraClassValue*>(value.get()))
            c->ClassRef = raGetClass(aTypeToken->Text());
    } else if (aTypeToken->DataType == TraDataType::daEnum) {
        if (auto* e = dynamic_cast<TraEnumValue*>(value.get()))
            e->TypeName = aTypeToken->Text();
    }
    return value;
}

// ---- Source helpers --------------------------------------------------------------------

QString TraProgram::GetHeading() const {
    // The heading is the first line of the text. A source without any line break answers an empty
    // heading, even if it holds text.
    const qsizetype end = m_source.IndexOfBreak();
    return end < 0 ? QString() : m_source.Mid(0, end);
}

QString TraProgram::GetTextAfterHeading() const {
    const qsizetype end = m_source.IndexOfBreak();
    // Skips the two characters of the line break: in "procedure P;\r\nbegin" the break is at 12
    // and the rest starts at 14.
    return end < 0 ? QString() : m_source.Mid(end + 2);
}

int TraProgram::BodyStartLine() {
    if (!m_bodyLinesValid)
        ComputeBodyLines();
    return m_bodyStartLine;
}

int TraProgram::BodyEndLine() {
    if (!m_bodyLinesValid)
        ComputeBodyLines();
    return m_bodyEndLine;
}

void TraProgram::ComputeBodyLines() {
    const int lastLine = LineCount() - 1;
    m_bodyStartLine = 0;
    m_bodyEndLine = lastLine;
    TraParser lexer;
    lexer.Parse(m_source);
    bool sawBegin = false;
    for (int i = 0; i < lexer.TokenCount(); ++i) {
        const TraToken* t = lexer.Tokens(i);
        if (t->TokenType == TraTokenType::ttBegin && !sawBegin) {
            m_bodyStartLine = t->LineNo;
            sawBegin = true;
        }
        if (t->TokenType == TraTokenType::ttEnd)
            m_bodyEndLine = t->LineNo - 2;
    }
    // Keeps the start within the source and the end from falling before it. An empty source, with
    // lastLine -1, gives 0 for both.
    m_bodyStartLine = std::min(m_bodyStartLine, std::max(lastLine, 0));
    m_bodyEndLine = std::max(m_bodyEndLine, m_bodyStartLine);
    m_bodyLinesValid = true;
}

// The body lines come from the cached bounds and include both ends. The size test matters because
// the end may lie past the last line.
QString TraProgram::GetBodyText() {
    const int start = BodyStartLine();
    const int end = BodyEndLine();
    const QStringList lines = Lines();
    QStringList body;
    for (int i = start; i <= end && i < lines.size(); ++i)
        body << lines[i];
    return body.join(QStringLiteral("\r\n"));
}

void TraProgram::SetBodyText(const QString& aText) {
    const int start = BodyStartLine();
    const int end = BodyEndLine();
    const QStringList lines = Lines();
    QString text;
    for (int i = 0; i < start && i < lines.size(); ++i)
        text += lines[i] + QStringLiteral("\r\n");
    text += aText + QStringLiteral("\r\n");
    QStringList after;
    for (int i = end + 1; i < lines.size(); ++i)
        after << lines[i];
    text += after.join(QStringLiteral("\r\n"));
    SetSource(text);
}

// Writes a skeleton from ProgramType and ProgramName, so both have to be set before the call.
void TraProgram::CreateDefaultSource() {
    if (ProgramType == TraTokenType::ttFunction)
        SetSource(QStringLiteral("function ") + ProgramName +
                  QStringLiteral(": Variant;\r\nbegin\r\n\r\n  Result := \r\n\r\nend;"));
    else
        SetSource(QStringLiteral("procedure ") + ProgramName + QStringLiteral(";\r\nbegin\r\n\r\nend;"));
}

// Takes the declarations between the heading and the first line that contains "begin" as the body.
// In a fresh skeleton begin is at index 1, so the start is 1 and the end 0: an empty range, and
// SetBodyText then inserts its text between heading and begin without removing a line. Without a
// begin the body runs to the end of the text.
void TraDeclarationProgram::ComputeBodyLines() {
    m_bodyStartLine = 1;
    const QStringList lines = Lines();
    m_bodyEndLine = int(lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].contains(QLatin1String("begin"))) {
            m_bodyEndLine = i - 1;
            break;
        }
    }
    m_bodyLinesValid = true;
}

void TraConstProgram::CreateDefaultSource() {
    // Set before the base method runs, because that chooses between the function and the procedure
    // skeleton by it.
    ProgramType = TraTokenType::ttProcedure;
    TraProgram::CreateDefaultSource();
    SetBodyText(QStringLiteral("const\r\n   "));
}

void TraVarProgram::CreateDefaultSource() {
    ProgramType = TraTokenType::ttProcedure;
    // The skeleton has to exist before the body is set: SetBodyText takes its line bounds from the
    // source this call stores.
    TraProgram::CreateDefaultSource();
    SetBodyText(QStringLiteral("var\r\n   "));
}

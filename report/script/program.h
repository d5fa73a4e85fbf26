#pragma once

// A program of the script language: one procedure or function (an event handler, a global
// routine of a code module, or one of the module's two declaration programs). TraProgram
// keeps the source, compiles it into a node tree and runs it.
//
// States:
//   - created: empty source, not compiled;
//   - source set (SetSource): SourceModified, not compiled;
//   - CompileProgram: Compiled with a node tree, or not compiled with syntax errors only
//     (a failed compile keeps no statements, parameters, constants or variables);
//   - Execute: runs whatever statements it holds, any number of times.
//   - a long program compiled with slot forms on may have freed the statements its slot form
//     holds whole (TreeReleased); StatementCount and Statements compile the tree again whole.

#include "report/script/node.h"
#include "report/script/parser.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class TraProgram;
class TraCodeModule;

/// A program's name: a text whose every change is counted (Generation()), so that what looks
/// programs up by name knows when to look again. Reads are a QString's; a change is a whole
/// assignment (the text's own in-place editors are closed).
class TraProgramName : public QString {
public:
    TraProgramName() = default;
    TraProgramName(const TraProgramName&) = delete;
    TraProgramName& operator=(const TraProgramName& aName) { return *this = static_cast<const QString&>(aName); }
    TraProgramName& operator=(const QString& aName) {
        QString::operator=(aName);
        changed();
        return *this;
    }
    TraProgramName& operator=(QString&& aName) {
        QString::operator=(std::move(aName));
        changed();
        return *this;
    }
    void clear() { *this = QString(); }
    /// Counts every change of any program's name (and of the lists that hold programs by name).
    static quint64 Generation() { return s_generation.load(std::memory_order_relaxed); }
    static void changed() { s_generation.fetch_add(1, std::memory_order_relaxed); }

    const QChar* data() const { return QString::data(); }
    QChar operator[](qsizetype i) const { return QString::operator[](i); }
    const_iterator begin() const { return QString::begin(); }
    const_iterator end() const { return QString::end(); }
    template <typename... A> void append(A&&...) = delete;
    template <typename... A> void prepend(A&&...) = delete;
    template <typename... A> void insert(A&&...) = delete;
    template <typename... A> void remove(A&&...) = delete;
    template <typename... A> void replace(A&&...) = delete;
    template <typename... A> void resize(A&&...) = delete;
    template <typename... A> void fill(A&&...) = delete;
    template <typename... A> void truncate(A&&...) = delete;
    template <typename... A> void chop(A&&...) = delete;
    template <typename... A> void setNum(A&&...) = delete;
    template <typename... A> void setUnicode(A&&...) = delete;
    template <typename... A> void setRawData(A&&...) = delete;
    template <typename... A> void swap(A&&...) = delete;
    template <typename A> void operator+=(A&&) = delete;
    void detach() = delete;

private:
    static inline std::atomic<quint64> s_generation{0};
};

/// One syntax error of a program's last compile.
class TraSyntaxError : public TraRelative {
public:
    TraSyntaxError() { SetChildType(16); }
    int ErrorCode = -1;
    int LineNo = 0;   ///< from 1; 0 without a token
    int CharPos = 0;  ///< from 0
    QString Msg;
    QString TokenText;
    /// Text 933 with the program's name and the line, then ": " and the message.
    QString ErrorText() const;
};

namespace script {

class SlotProgram;
class SlotBuild;

/// The syntax error codes.
enum SyntaxErrorCode {
    kExpectedToken = -1,
    kIdentifierRedeclared = 0,
    kIncompatibleTypes = 1,
    kInvalidParameter = 2,
    kSystemConstantName = 3,
    kDeclaredGlobalVariable = 4,
    kDeclaredGlobalConstant = 5,
    kMissingProcedure = 6,
    kMissingProgramName = 7,
    kMissingRightParen = 8,
    kNotTypeIdentifier = 9,
    kParserError = 10,
    kUndeclaredIdentifier = 11,
    kUnexpectedEnd = 12,
    kUnexpectedToken = 13,
    kNestedTooDeeply = 14,  ///< our own: deeper nesting would exhaust the stack
    /// Our own: an assignment to a parameter declared const, which the routine may only read
    /// (a plain parameter is the routine's own copy, a var one the caller's variable).
    kConstParameterAssigned = 15,
};

/// The deepest nesting of statements, and of operators in one expression, that compiles.
inline constexpr int kMaxNesting = 1000;

/// Declares the language's numbered texts (idempotent).
void DeclareScriptTexts();
/// The message of a syntax error: for code -1 the expected kinds and the token found.
QString BuildSyntaxErrorMessage(const TraToken* aToken, TraTokenTypes aExpected, int aCode);

/// The flag that running loops check before every pass; set it to cancel a run (a runner's
/// time limit, a report's Cancel button). The runner clears it before it starts a program.
std::atomic<bool>& CancelFlag();
/// Throws CancelSignal when the flag is set; with the place of the loop that checks.
void CheckCancel();
void CheckCancel(int aLineNo, int aCharPos);
/// Before a program of a job runs: throws CancelSignal naming the program (no place: nothing
/// has run yet) when the job's cancel has come already; a program without a loop or a call
/// would not see it. Outside every job it does nothing.
void CheckJobCancelBeforeRun(const QString& aProgramName);
/// The pending-messages handler a report installs while it generates (a Cancel button is
/// seen through it); empty otherwise.
const std::function<void()>& PendingMessagesHandler();
/// How many calls pass between two looks at pending messages (a loop looks at every pass).
inline constexpr int kCallsPerMessageCheck = 64;
/// The cancel check of a call of a program of the module, so that a recursion without a
/// loop stops too: the flag at every call (one load and a branch), pending messages every
/// kCallsPerMessageCheck calls when a handler is installed. Throws CancelSignal with the
/// call's place (line from 1, column from 0).
[[gnu::always_inline]] inline void CheckCancelAtCall(int aLineNo, int aCharPos) {
    static std::atomic<bool>& flag = CancelFlag();
    static const std::function<void()>& pending = PendingMessagesHandler();
    if (flag.load(std::memory_order_relaxed)) [[unlikely]]
        CheckCancel(aLineNo, aCharPos);
    if (pending) [[unlikely]] {
        static thread_local int countdown = kCallsPerMessageCheck;
        if (--countdown <= 0) {
            countdown = kCallsPerMessageCheck;
            CheckCancel(aLineNo, aCharPos);
        }
    }
}

}  // namespace script

class TraProgram : public TraStatement {
public:
    /// The role of the child that holds the nodes the slot form keeps (see m_formNodes).
    static constexpr int kFormNodesRole = 24;
    TraProgram();
    ~TraProgram() override;
    TraProgram* AsProgram() override { return this; }

    // Published properties.
    /// The source (made from the kept form on each call).
    QString Source() const;
    void SetSource(const QString& aSource);
    /// The source as kept (see m_source), for readers that need not a copy of it all.
    const TraSourceText& SourceText() const { return m_source; }
    /// Line aLine (from 0) of the source without its break; empty past the last line.
    QString SourceLine(int aLine) const { return m_source.Line(aLine); }
    /// How many lines the source has.
    int LineCount() const { return int(m_source.LineCount()); }
    TraProgramName ProgramName;
    TraTokenType ProgramType = TraTokenType::ttUnknown;
    bool IsFunctionType = false;
    bool Hidden = false;
    bool Locked = false;
    bool SourceModified = false;
    bool Loading = false;

    bool HeadingOnly = false;  ///< the last compile stopped after the heading
    /// Changes the kind of program (ttProcedure, ttFunction).
    void SetProgramType(TraTokenType aType) { ProgramType = aType; }

    bool Compiled() const { return m_compiled; }
    bool Compiling() const { return m_compiling; }

    /// Compiles the source. With aOnlyIfNeeded a compiled, unmodified program is left
    /// alone; nothing happens while compiling. With aHeadingOnly compiling stops after the
    /// heading. Errors become syntax errors; nothing is thrown.
    void CompileProgram(bool aOnlyIfNeeded = false, bool aHeadingOnly = false);
    /// Runs the body statements in order (each one's temporaries are freed when it ends) and
    /// answers the result variable's value node (functions) or null. A run failure throws
    /// EScriptRunError naming this program; a cancel throws script::CancelSignal.
    TraValue* Execute() override;
    void Compile(TraProgram& aProgram, TraToken* aToken) override;

    // Parameters, declarations, statements, errors.
    int ParamCount() const { return int(m_params.size()); }
    TraVariableValue* Params(int aIndex) const { return m_params[size_t(aIndex)]; }
    void SetParamValue(int aIndex, TraValue* aValue);
    TraValue* GetParamValue(int aIndex) const;
    int ConstantCount() const { return int(m_constants.size()); }
    TraVariableValue* Constants(int aIndex) const { return m_constants[size_t(aIndex)]; }
    int VariableCount() const { return int(m_variables.size()); }
    TraVariableValue* Variables(int aIndex) const { return m_variables[size_t(aIndex)]; }
    /// The statements of the body. A long program whose statements the slot form took over
    /// while it compiled (their trees freed) is compiled again first, so that whoever asks
    /// gets the whole tree, as compiled without that form.
    int StatementCount() const;
    TraStatement* Statements(int aIndex) const;
    /// Whether statements of the body were freed while compiling (the slot form holds them).
    bool TreeReleased() const { return m_treeReleased; }
    /// The syntax errors kept (of a text's lexical errors, the first TraParser::kKeptErrors).
    int SyntaxErrorCount() const { return int(m_errors.size()); }
    TraSyntaxError* SyntaxErrors(int aIndex) const { return m_errors[size_t(aIndex)]; }
    /// Every syntax error found, kept or not.
    int SyntaxErrorTotal() const { return SyntaxErrorCount() + m_errorsNotKept; }
    bool HasErrors() const { return !m_errors.empty(); }

    // The token cursor of the node classes.
    int TokenIndex = 0;
    int StatementDepth = 0;  ///< statements being compiled inside each other
    int ExpressionDepth = 0;  ///< expressions being compiled inside each other (arguments)
    /// The token at the cursor (null past the end); the cursor advances in any case.
    TraToken* NextToken();
    /// Steps the cursor back one (not below 0) and answers the token there.
    TraToken* PreviousToken();
    /// For the outermost expression being compiled (a statement, a condition, a bound): whether
    /// enough tokens were read since tokens were last freed to free them again.
    bool TokensToRelease() const {
        return m_compiling && ExpressionDepth == 1 && TokenIndex - m_releasedInside >= kReleaseTokens;
    }
    /// Frees the tokens the outermost expression has read after index aFrom (those of its
    /// start and before it stay), but for the last kKeepTokens and the blocks holding a
    /// token of aKeep, the tokens it still holds: a long statement need not have all of its
    /// tokens at once.
    void ReleaseTokensInside(int aFrom, std::span<const TraToken* const> aKeep);
    /// For the outermost expression being compiled, at the same intervals: takes the left part
    /// of a long chain of operators it holds (aPart) into the slot form being built, when one
    /// is (see script::FoldChain). False when the compiler need not ask again for this part
    /// (the form does not take it).
    bool FoldChainInto(script::FoundValue& aPart);
    /// Checks a token against the expected kinds; adds the errors and answers true when the
    /// caller must stop compiling.
    bool CheckToken(TraToken* aToken, TraToken* aPrevious, int aErrorCode, TraTokenTypes aExpected);
    /// CheckToken for the first token of an expression: where an identifier may start it, so
    /// may a type name (a cast, TFont(X).Bold or Integer(C), is a factor like any other). An
    /// error names the expected kinds as given.
    bool CheckOperandStart(TraToken* aToken, TraToken* aPrevious, TraTokenTypes aExpected);
    void AddSyntaxError(const TraToken* aToken, TraTokenTypes aExpected, int aErrorCode);
    /// An expected-token error (code -1) whose expected part is a description rather than
    /// token kinds: "Expected: a member of TppLabel, but found 'Foo' instead.".
    void AddSyntaxError(const TraToken* aToken, const QString& aExpected);
    const TraParser& Lexer() const { return m_lexer; }

    // Names.
    /// The lookup, first match winning: variables (Result, parameters, declared and global
    /// variables, named objects, classes, type names), constants (declared, global, system),
    /// functions, enumerated values.
    script::FoundValue FindIdentifier(const QString& aName);
    script::FoundValue FindVariable(const QString& aName);
    script::FoundValue FindConstant(const QString& aName);
    script::FoundValue FindFunction(const QString& aName);
    script::FoundValue FindEnumConstant(const QString& aName);
    /// A new call node of a procedure or function to call as a statement: a program of the
    /// code module (OnGetProgram), then a built-in routine; empty when none has the name.
    script::FoundValue FindProgram(const QString& aName);
    bool FindParameter(const QString& aName, TraVariableValue*& aVariable) const;
    bool FindDeclaredVariable(const QString& aName, TraVariableValue*& aVariable) const;
    bool FindLocalConstant(const QString& aName, TraVariableValue*& aVariable) const;
    std::unique_ptr<TraValue> CreateLiteralValue(const TraToken* aToken) const;
    std::unique_ptr<TraValue> CreateTypedValue(const TraToken* aTypeToken) const;

    /// The heading from "(" or ":" on, up to and including the ";" that ends it: the
    /// parameters (read-only unless declared "var") and a function's result variable.
    void ParseParameters(TraToken* aStart);
    /// The const section: name "=" literal or system constant ";", repeated.
    void ParseConstants();
    /// The var section: names ":" type ";", repeated.
    void ParseVariables();
    /// Whether a declaration may take the name: not a parameter, variable or constant of this
    /// program, not a system constant (error 3 added), not refused by OnValidateIdentifier.
    bool CheckIdentifierFree(const TraToken* aNameToken);

    /// The statement list of a body or a compound statement: statements become children of
    /// aParent; the list ends in front of a token of aEndSet.
    void ParseStatementList(TraStatement* aParent, TraTokenTypes aEndSet);
    /// Compiles one statement starting at aToken as a child of aParent.
    void ParseStatement(TraStatement* aParent, TraToken* aToken, TraTokenTypes aEndTokens);

    // Source helpers.
    virtual QString GetHeading() const;
    QString GetTextAfterHeading() const;
    QString GetBodyText();
    virtual void SetBodyText(const QString& aText);
    virtual void CreateDefaultSource();
    virtual void ComputeBodyLines();
    int BodyStartLine();
    int BodyEndLine();

    // Names the program cannot resolve itself (answered by its code module).
    std::function<void(TraProgram* program, bool& skip)> OnCompileStart;
    std::function<void(TraProgram* program)> OnCompileEnd;
    std::function<void(TraProgram* program, bool& notifyDependents)> OnSourceChange;
    std::function<void(TraProgram* program, const TraToken* token, std::unique_ptr<TraSyntaxError>& error)>
        OnValidateIdentifier;
    std::function<void(const QString& name, TraVariableValue*& value)> OnGetGlobalConstant;
    /// A new call node of the code module's program of that name, or none.
    std::function<void(const QString& name, std::unique_ptr<TraValue>& call)> OnGetProgram;
    std::function<void(const QString& name, TraVariableValue*& value)> OnGetGlobalVariable;
    std::function<bool(TraProgram* program, const QString& name, QObject*& object)> OnGetObject;
    /// Set when OnGetObject answers by the report's user names (the code module's look-up):
    /// an object found through it then stays the answer while ppNameGeneration() holds.
    bool ObjectsFollowNameGeneration = false;

    void Notify(TraCommunicator* aSender, int aOperation) override;

    /// The code module the program belongs to (none: on its own).
    TraCodeModule* CodeModule() const { return m_codeModule; }
    /// Moves the program into a module (which files it by its kind and owns it) or out of
    /// its module (none: the caller owns it then).
    virtual void SetCodeModule(TraCodeModule* aModule);
    /// Looks up again what the program is bound to; nothing here (handlers rebind).
    virtual void Rebind() {}
    /// The class name written to the program stream.
    virtual QString StreamClassName() const;

    /// The program's slot form (slot_form.h), built from the compiled tree on first use;
    /// null while not compiled or when the program uses something the form does not cover.
    script::SlotProgram* SlotForm() { return m_slotFormTried ? m_slotForm.get() : buildSlotForm(); }

protected:
    void AddChild(TraRelative* aChild) override;
    int RemoveChild(TraRelative* aChild) override;
    /// Frees statements, parameters, variables, constants, the result value and (with
    /// aErrors) the syntax errors.
    void Reset(bool aErrors);

    /// The source kept once, its line breaks made "\r\n" and its last line ended by one, in
    /// one byte a character when it is Latin-1 (what Source answers, read in place by the
    /// lexer while compiling); Lines splits it.
    TraSourceText m_source;
    QStringList Lines() const;
    int m_bodyStartLine = 0;
    int m_bodyEndLine = -1;
    bool m_bodyLinesValid = false;

private:
    void parseHeadingStart();
    script::SlotProgram* buildSlotForm();
    /// Compiles the source again, keeping every statement's tree, when some were freed.
    void restoreWholeTree();
    void freeChildrenOfType(int aChildType);

    TraParser m_lexer;
    bool m_compiled = false;
    bool m_compiling = false;
    /// The compile's cancel check: every kCancelCheckTokens tokens read.
    void checkCompileCancel(const TraToken* aAt);
    void checkCompileCancel(int aLineNo, int aCharPos);
    static constexpr int kCancelCheckTokens = 4096;
    /// Tokens are freed after a statement of the body once this many were read since the
    /// last time, all but the last kKeepTokens. (Also how often a long expression frees its
    /// tokens and folds its chain into the slot form: what stands at once is small beside a
    /// text of 16 KB.)
    static constexpr int kReleaseTokens = 512;
    static constexpr int kKeepTokens = 64;
    int m_releasedTokens = 0;
    int m_releasedInside = 0;  ///< TokenIndex when tokens were last freed inside an expression
    int m_cancelCountdown = kCancelCheckTokens;
    bool m_cancelSetAtStart = false;
    std::vector<TraVariableValue*> m_params;
    std::vector<TraVariableValue*> m_constants;
    std::vector<TraVariableValue*> m_variables;
    /// The variables of a long list by their names (case-folded; the first of a name), made
    /// when a list passes kIndexedFrom and kept with every one added: a declaration checks
    /// its name against those before it, and a search of the list for each made 200,000
    /// variables take minutes. Dropped when one is taken out.
    struct NameIndex {
        QHash<QString, TraVariableValue*> byName;
        bool built = false;
    };
    static constexpr size_t kIndexedFrom = 16;
    mutable NameIndex m_paramIndex, m_constantIndex, m_variableIndex;
    static bool findIndexed(const std::vector<TraVariableValue*>& aList, NameIndex& aIndex, const QString& aName,
                            TraVariableValue*& aFound);
    std::vector<TraSyntaxError*> m_errors;
    TraCodeModule* m_codeModule = nullptr;
    struct SlotFormDeleter {
        void operator()(script::SlotProgram* aForm) const;
    };
    std::unique_ptr<script::SlotProgram, SlotFormDeleter> m_slotForm;  ///< dropped with the tree
    bool m_slotFormTried = false;
    struct SlotBuildDeleter {
        void operator()(script::SlotBuild* aBuild) const;
    };
    /// The slot form built statement by statement while a long program compiles, finished
    /// on first use; dropped with the tree.
    std::unique_ptr<script::SlotBuild, SlotBuildDeleter> m_slotBuild;
    /// Programs from this many characters on build their slot form while compiling (a tree is
    /// 50 to 60 bytes a byte of its text: a program of 16 KB kept whole beside its form took 30
    /// to 70 times its text).
    static constexpr qsizetype kSlotBuildFromSource = 8 * 1024;
    bool m_treeReleased = false;  ///< statements freed while compiling (the slot form holds them)
    int m_errorsNotKept = 0;      ///< lexical errors counted beyond those kept
    /// The nodes the slot form built while compiling keeps using out of the statements it freed
    /// (calls of the module's programs, members, parts run on the tree, holders of globals):
    /// a child of its own role (kFormNodesRole), freed after the form.
    TraRelative* m_formNodes = nullptr;
    bool m_keepWholeTree = false;  ///< this compile keeps every statement's tree
    friend class TraCodeModule;
};

/// The code module's program of global constants or variables: a procedure whose body is
/// the declaration section.
class TraDeclarationProgram : public TraProgram {
public:
    void ComputeBodyLines() override;
};

class TraConstProgram : public TraDeclarationProgram {
public:
    TraConstProgram() { SetChildType(18); }
    void CreateDefaultSource() override;
    QString StreamClassName() const override { return QStringLiteral("TraConstProgram"); }
};

class TraVarProgram : public TraDeclarationProgram {
public:
    TraVarProgram() { SetChildType(17); }
    void CreateDefaultSource() override;
    QString StreamClassName() const override { return QStringLiteral("TraVarProgram"); }
};

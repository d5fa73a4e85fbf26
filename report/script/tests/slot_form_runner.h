#pragma once

// Runs a code module's global function Main with slot forms off (every program on the node
// tree) or on, for the tests that hold the two ways against each other; and compiles and runs
// a program with Free Pascal, for the tests that hold this language's results against it.

#include "report/script/code_module.h"
#include "report/script/program.h"
#include "report/script/run.h"
#include "report/script/slot_form.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QLatin1String>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <optional>
#include <string>
#include <vector>

#include "test_paths.h"

namespace slottest {

/// Main's outcome; aUsedSlotForm: whether a global program other than Main got a slot form.
/// aRuns: Main is run that many times in the same module (what a run leaves in the module's
/// programs carries over to the next); the outcome is the last run's, aEarlier (if given)
/// gets the others'.
inline script::RunResult runMain(const QString& aModule, bool aSlotForms, bool& aUsedSlotForm, int aRuns = 1,
                                 std::vector<script::RunResult>* aEarlier = nullptr) {
    script::SetSlotFormsEnabled(aSlotForms);
    TraCodeModule module;
    script::ReadCodeModuleText(module, aModule);
    module.CompileAll(true);
    TraProgram* main = module.FindGlobalProgram(QStringLiteral("Main"));
    script::RunResult result;
    for (int run = 0; main && run < aRuns; ++run) {
        if (run > 0 && aEarlier)
            aEarlier->push_back(result);
        result = script::RunProgram(*main);
    }
    aUsedSlotForm = false;
    for (TraProgram* program : module.GlobalPrograms())
        if (program != main && program->SlotForm())
            aUsedSlotForm = true;
    script::SetSlotFormsEnabled(true);
    return result;
}

inline void expectSameEnd(const script::RunResult& aFast, const script::RunResult& aTree) {
    EXPECT_EQ(int(aFast.outcome), int(aTree.outcome));
    EXPECT_EQ(aFast.text, aTree.text);
    EXPECT_EQ(aFast.kind, aTree.kind);
    EXPECT_EQ(aFast.failure, aTree.failure);
}

/// Runs Main on the node tree and with slot forms, expects the two to end alike (outcome,
/// text, kind, failure) and a global program other than Main to have taken the form; answers
/// the tree's result. aTreeOnlyTakesNoForm: also expect no program got a form with them off.
/// aRuns: Main runs that many times in each module, every run ending alike both ways.
inline script::RunResult runBothWays(const QString& aModule, bool aTreeOnlyTakesNoForm = true, int aRuns = 1) {
    bool treeUsed = false, slotUsed = false;
    std::vector<script::RunResult> treeEarlier, fastEarlier;
    const script::RunResult tree = runMain(aModule, false, treeUsed, aRuns, &treeEarlier);
    const script::RunResult fast = runMain(aModule, true, slotUsed, aRuns, &fastEarlier);
    if (aTreeOnlyTakesNoForm) {
        EXPECT_FALSE(treeUsed);
    }
    EXPECT_TRUE(slotUsed);
    for (size_t i = 0; i < treeEarlier.size() && i < fastEarlier.size(); ++i) {
        SCOPED_TRACE(i + 1);
        expectSameEnd(fastEarlier[i], treeEarlier[i]);
    }
    expectSameEnd(fast, tree);
    return tree;
}

/// Whether the global program aName took a slot form once Main ran with slot forms on.
inline bool takesForm(const QString& aModule, const QString& aName) {
    script::SetSlotFormsEnabled(true);
    TraCodeModule module;
    script::ReadCodeModuleText(module, aModule);
    module.CompileAll(true);
    if (TraProgram* main = module.FindGlobalProgram(QStringLiteral("Main")))
        script::RunProgram(*main);
    TraProgram* program = module.FindGlobalProgram(aName);
    return program && program->SlotForm();
}

/// The skip message of a comparison with Free Pascal on a machine without it.
inline constexpr char kNoFreePascal[] = "Free Pascal (fpc) is not installed; scripts/install-deps.sh installs it";

/// The Free Pascal compiler found when the build was configured; empty when none was found.
inline QString freePascalCompiler() {
    const QString fpc = QStringLiteral(FPC_PROGRAM);
    if (fpc.isEmpty() || fpc.endsWith(QLatin1String("NOTFOUND")))
        return {};
    return fpc;
}

namespace detail {

inline void runFreePascal(const QString& aName, const std::string& aPascal, std::optional<QString>& aOutput) {
    const QString fpc = freePascalCompiler();
    if (fpc.isEmpty())
        GTEST_SKIP() << kNoFreePascal;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = aName + QStringLiteral(".pas");
    {
        QFile f(dir.filePath(source));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(aPascal));
    }
    QProcess compile;
    compile.setWorkingDirectory(dir.path());
    compile.start(fpc, {QStringLiteral("-v0"), QStringLiteral("-FU") + dir.path(), source});
    ASSERT_TRUE(compile.waitForFinished(120000));
    ASSERT_EQ(compile.exitCode(), 0) << compile.readAllStandardOutput().toStdString() << aPascal;
    QProcess run;
    run.start(dir.filePath(aName), {});
    ASSERT_TRUE(run.waitForFinished(300000));
    aOutput = QString::fromUtf8(run.readAllStandardOutput());
}

}  // namespace detail

/// Writes aPascal (UTF-8) to aName.pas in a directory of its own, compiles it with Free Pascal
/// and runs the program: answers what it printed. Answers nothing when the test ends there:
/// skipped (kNoFreePascal) on a machine without Free Pascal, or failed: the program did not
/// compile (the failure shows the compiler's output and the program) or did not finish in
/// time (two minutes to compile, 30 seconds to run).
inline std::optional<QString> freePascalOutput(const QString& aName, const std::string& aPascal) {
    std::optional<QString> output;
    detail::runFreePascal(aName, aPascal, output);
    return output;
}

/// Compiles aPascal (UTF-8, as aName.pas) with Free Pascal, up to 200 errors reported, without
/// running it: answers the compiler's output, in which a refused program's errors stand as
/// "aName.pas(line,column) Error: ..."; nothing when the test ends there (no Free Pascal:
/// skipped; the compiler did not finish in two minutes: failed).
inline std::optional<QString> freePascalCompileOutput(const QString& aName, const std::string& aPascal) {
    const QString fpc = freePascalCompiler();
    if (fpc.isEmpty()) {
        []() { GTEST_SKIP() << kNoFreePascal; }();
        return std::nullopt;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return std::nullopt;
    const QString source = aName + QStringLiteral(".pas");
    QFile f(dir.filePath(source));
    if (!f.open(QIODevice::WriteOnly))
        return std::nullopt;
    f.write(QByteArray::fromStdString(aPascal));
    f.close();
    QProcess compile;
    compile.setWorkingDirectory(dir.path());
    compile.start(fpc, {QStringLiteral("-Se200"), QStringLiteral("-FU") + dir.path(), source});
    if (!compile.waitForFinished(120000)) {
        ADD_FAILURE() << "Free Pascal did not finish compiling " << aName.toStdString();
        return std::nullopt;
    }
    return QString::fromUtf8(compile.readAllStandardOutput());
}

/// One case of a table held against Free Pascal: Case_<name>, a function giving a String.
struct PascalCase {
    std::string name;
    std::string function;  ///< "function Case_<name>: String; ... end;\n"
};

/// The text of Case_<aName>, a function giving a String: aVariables ("  K: Integer;\n" ...)
/// declared, Result set to '', then aStart and aStatements run.
inline std::string caseFunction(const std::string& aName, const std::string& aVariables, const std::string& aStart,
                                const std::string& aStatements) {
    return "function Case_" + aName + ": String;\nvar\n" + aVariables + "begin\n  Result := '';\n" + aStart + "  " +
           aStatements + "\nend;\n";
}

/// A table's cases (each with a name and statements) as Case_<name> functions over the same
/// variables and start (see caseFunction).
template <class Case, size_t N>
std::vector<PascalCase> tableCases(const Case (&aTable)[N], const std::string& aVariables, const std::string& aStart) {
    std::vector<PascalCase> cases;
    for (const Case& c : aTable)
        cases.push_back({c.name, caseFunction(c.name, aVariables, aStart, c.statements)});
    return cases;
}

/// Runs each case's function (after aHelpers, a module's global routines each marked
/// "//@ global") as Main on the node tree and in the slot form, which must end alike and done;
/// then compiles aPascalStart, the helpers without their marks and every case's function into
/// one Free Pascal program printing "<name>: <result>" a line, which must print what the cases
/// gave here.
inline void expectCasesPrintAsFreePascal(const QString& aProgramName, const std::string& aPascalStart,
                                         const std::string& aHelpers, const std::vector<PascalCase>& aCases) {
    const std::string mark = "//@ global\n";
    std::string pascal = aPascalStart;
    std::string helpers = aHelpers;
    for (size_t at = helpers.find(mark); at != std::string::npos; at = helpers.find(mark))
        helpers.erase(at, mark.size());
    pascal += helpers + "\n";
    std::string calls;
    QString ours;
    script::SetSlotTreePartsEnabled(false);  // (a routine's form covers all its statements, or there is none)
    for (const PascalCase& c : aCases) {
        SCOPED_TRACE(c.name);
        const std::string module =
            aHelpers + mark + c.function + mark + "function Main: String;\nbegin\n  Result := Case_" + c.name + ";\nend;\n";
        const script::RunResult r = runBothWays(QString::fromStdString(module));
        EXPECT_EQ(int(r.outcome), int(script::Outcome::Done)) << r.failure.toStdString() << "\n" << module;
        ours += QString::fromStdString(c.name) + QStringLiteral(": ") + r.text + QLatin1Char('\n');
        pascal += c.function + "\n";
        calls += "  writeln('" + c.name + ": ', Case_" + c.name + ");\n";
    }
    script::SetSlotTreePartsEnabled(true);
    pascal += "begin\n" + calls + "end.\n";
    const std::optional<QString> theirs = freePascalOutput(aProgramName, pascal);
    if (theirs) {
        EXPECT_EQ(*theirs, ours);
    }
}

}  // namespace slottest

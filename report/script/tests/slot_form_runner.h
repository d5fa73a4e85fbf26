#pragma once

// Runs a code module's global function Main with slot forms off (every program on the node
// tree) or on, for the tests that hold the two ways against each other.

#include "report/script/code_module.h"
#include "report/script/program.h"
#include "report/script/run.h"
#include "report/script/slot_form.h"

#include <gtest/gtest.h>

#include <vector>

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

}  // namespace slottest

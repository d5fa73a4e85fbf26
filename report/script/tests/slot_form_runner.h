#pragma once

// Runs a code module's global function Main with slot forms off (every program on the node
// tree) or on, for the tests that hold the two ways against each other.

#include "report/script/code_module.h"
#include "report/script/program.h"
#include "report/script/run.h"
#include "report/script/slot_form.h"

#include <gtest/gtest.h>

namespace slottest {

/// Main's outcome; aUsedSlotForm: whether a global program other than Main got a slot form.
inline script::RunResult runMain(const QString& aModule, bool aSlotForms, bool& aUsedSlotForm) {
    script::SetSlotFormsEnabled(aSlotForms);
    TraCodeModule module;
    script::ReadCodeModuleText(module, aModule);
    module.CompileAll(true);
    TraProgram* main = module.FindGlobalProgram(QStringLiteral("Main"));
    script::RunResult result;
    if (main)
        result = script::RunProgram(*main);
    aUsedSlotForm = false;
    for (TraProgram* program : module.GlobalPrograms())
        if (program != main && program->SlotForm())
            aUsedSlotForm = true;
    script::SetSlotFormsEnabled(true);
    return result;
}

/// Runs Main on the node tree and with slot forms, expects the two to end alike (outcome,
/// text, kind, failure) and a global program other than Main to have taken the form; answers
/// the tree's result. aTreeOnlyTakesNoForm: also expect no program got a form with them off.
inline script::RunResult runBothWays(const QString& aModule, bool aTreeOnlyTakesNoForm = true) {
    bool treeUsed = false, slotUsed = false;
    const script::RunResult tree = runMain(aModule, false, treeUsed);
    const script::RunResult fast = runMain(aModule, true, slotUsed);
    if (aTreeOnlyTakesNoForm) {
        EXPECT_FALSE(treeUsed);
    }
    EXPECT_TRUE(slotUsed);
    EXPECT_EQ(int(fast.outcome), int(tree.outcome));
    EXPECT_EQ(fast.text, tree.text);
    EXPECT_EQ(fast.kind, tree.kind);
    EXPECT_EQ(fast.failure, tree.failure);
    return tree;
}

}  // namespace slottest

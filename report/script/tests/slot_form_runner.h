#pragma once

// Runs a code module's global function Main with slot forms off (every program on the node
// tree) or on, for the tests that hold the two ways against each other.

#include "report/script/code_module.h"
#include "report/script/program.h"
#include "report/script/run.h"
#include "report/script/slot_form.h"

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

}  // namespace slottest

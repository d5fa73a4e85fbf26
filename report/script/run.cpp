#include "report/script/run.h"

#include "report/script/errors.h"
#include "report/script/program.h"
#include "report/script/values.h"

#include <exception>
#include <new>

namespace script {

RunResult RunProgram(TraProgram& aProgram) {
    RunResult result;
    // What the program makes and leaves is freed when the run ends (unless it runs inside a
    // report's job, which then owns it).
    const TraScriptRun owner;
    ThrowAwayScope scope;
    try {
        // (A cancel of the job that came between the compile and the run stops it here.)
        CheckJobCancelBeforeRun(aProgram.ProgramName);
        TraValue* value = aProgram.Execute();
        if (value)
            value = value->Evaluate();
        if (value) {
            result.hasValue = true;
            result.kind = DataTypeName(value->DataType());
            if (auto* variant = dynamic_cast<TraVariantValue*>(value))
                result.kind += QStringLiteral(" (") + VariantTypeName(variant->Value()) + QLatin1Char(')');
            result.text = value->GetText();
        }
    } catch (const CancelSignal& c) {
        result.outcome = Outcome::Cancelled;
        result.failure = c.Text();
    } catch (const EScriptRunError& e) {
        result.outcome = Outcome::Failed;
        result.failure = e.Message();
    } catch (const std::bad_alloc&) {
        // What a report's run catches too: memory the bound on strings did not foresee.
        result.outcome = Outcome::Failed;
        result.failure = QStringLiteral("Run failure in %1: Out of memory").arg(aProgram.ProgramName);
    } catch (const std::exception& e) {
        result.outcome = Outcome::Failed;
        result.failure = QStringLiteral("Run failure in %1: %2").arg(aProgram.ProgramName, QString::fromUtf8(e.what()));
    }
    return result;
}

}  // namespace script

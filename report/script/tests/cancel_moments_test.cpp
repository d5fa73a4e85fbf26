// Where a cancel (a time limit, a Cancel button) can come in a job, and what it stops.
//
// The generator runs a code module's job as a runner does (the job opened, the start
// programs compiled and run, the entry, the end programs), records every moment the job goes
// through from the code's own hooks (the job's opening, each program's OnCompileStart, each
// program's ShowMessage before and after its loop), then for moments drawn with a fixed seed
// sets the cancel flag at that moment and checks the job stops with the right text, place
// and exit status: a compile stops with "Cancelled while compiling in P, line L, column C",
// a run at its loop's pass, a cancel between two programs at the start of the next one. A
// flag left set by the cancelled job stops neither a later job nor a compile outside a job
// (the designer's code editor after a cancelled preview).
//
// Left out: event handlers (they run inside a report's generation, whose pages are not
// drawn here), child reports' modules, slot forms off (the tree runs check the same flag),
// the lexing of a program's lexical errors inside a module (such a program never runs: the
// job fails to compile; the single program's lexing is drawn in the second test), and a
// cancel after the last end program's last statement (the job has run to its end).

#include "report/script/calls.h"
#include "report/script/code_module.h"
#include "report/script/errors.h"
#include "report/script/program.h"
#include "report/script/run.h"

#include "report/model/report.h"
#include "report/model/script_cancel_job.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace {

const QString kModule = QStringLiteral(
    "//@ const\n"
    "procedure Constants;\nconst\n  Limit = 2;\nbegin\nend;\n"
    "//@ var\n"
    "procedure Variables;\nvar\n  Count: Integer;\nbegin\nend;\n"
    "//@ oncreate\n"
    "procedure GlobalOnCreate;\nvar i: Integer;\nbegin\n  ShowMessage('GlobalOnCreate');\n"
    "  for i := 1 to Limit do\n    Count := Count + i;\n  ShowMessage('GlobalOnCreate done');\nend;\n"
    "//@ global\n"
    "function Main: Integer;\nvar i: Integer;\nbegin\n  ShowMessage('Main');\n"
    "  for i := 1 to Limit do\n    Count := Count + i;\n  ShowMessage('Main done');\n  Result := Count;\nend;\n"
    "//@ ondestroy\n"
    "procedure GlobalOnDestroy;\nvar i: Integer;\nbegin\n  ShowMessage('GlobalOnDestroy');\n"
    "  for i := 1 to Limit do\n    Count := Count + i;\n  ShowMessage('GlobalOnDestroy done');\nend;\n");

/// A moment of the job: its opening, a program's compile start, a message a program shows.
struct Moment {
    enum Kind { Open, CompileStart, Shown } kind;
    QString program;  ///< the program compiling (its name once compiled), or the message shown
    TraProgram* compiling = nullptr;
};

struct JobEnd {
    int exit = 0;
    QString text;
    std::optional<script::CancelSignal> cancel;
};

/// Runs the module's job as script-run --module does; aCancelAt: the moment (index into what
/// aMoments records) at which the cancel flag is set, -1 for none.
JobEnd runJob(std::vector<Moment>& aMoments, int aCancelAt) {
    script::RegisterCodeModuleClasses();
    TComponent form;
    auto* report = new TppReport(&form);
    auto* module = TppReportModule::CreateForReport<TraCodeModule>(report);
    script::ReadCodeModuleText(*module, kModule);
    aMoments.clear();
    const auto reached = [&](Moment aMoment) {
        aMoments.push_back(aMoment);
        if (int(aMoments.size()) - 1 == aCancelAt)
            script::CancelFlag() = true;
    };
    for (TraProgram* p : module->Programs())
        p->OnCompileStart = [&reached](TraProgram* aProgram, bool&) {
            reached({Moment::CompileStart, aProgram->ProgramName, aProgram});
        };
    script::SetShowMessageHandler([&reached](const QString& aText) { reached({Moment::Shown, aText}); });
    JobEnd end;
    {
        const RaScriptCancelJob job;
        reached({Moment::Open, {}});
        try {
            module->RunStartPrograms();
            if (module->StartCancel()) {
                end = {3, module->StartCancel()->Text(), module->StartCancel()};
            } else {
                TraProgram* entry = module->FindGlobalProgram(QStringLiteral("Main"));
                const script::RunResult result = script::RunProgram(*entry);
                module->RunEndPrograms();
                if (result.outcome == script::Outcome::Cancelled)
                    end = {3, result.failure, {}};
                else if (module->StartCancel())
                    end = {3, module->StartCancel()->Text(), module->StartCancel()};
                else
                    end = {result.outcome == script::Outcome::Done ? 0 : 2, result.text, {}};
            }
        } catch (const ECodeError& e) {
            end = {2, e.Message(), {}};
        } catch (const script::CancelSignal& c) {
            end = {3, c.Text(), c};
        }
    }
    script::SetShowMessageHandler(nullptr);
    for (Moment& m : aMoments)
        if (m.compiling && m.compiling->Compiled())
            m.program = m.compiling->ProgramName;
    return end;
}

/// The lines of the module's programs (from 1, in each program's own text).
constexpr int kLoopLine = 5, kLoopBodyLine = 6;

}  // namespace

TEST(CancelMoments, a_cancel_at_any_moment_of_a_job_stops_it_there_and_never_a_later_job) {
    std::vector<Moment> moments;
    const JobEnd whole = runJob(moments, -1);
    ASSERT_EQ(whole.exit, 0) << whole.text.toStdString();
    EXPECT_EQ(whole.text, QStringLiteral("6"));  // (Count 3 after GlobalOnCreate, 6 after Main)
    const std::vector<Moment> all = moments;
    ASSERT_GE(all.size(), 10u);  // open, five compiles, six messages

    std::mt19937 draw(172u);
    std::vector<int> drawn;
    for (int i = 0; i < int(all.size()); ++i)
        drawn.push_back(i);  // every moment once, in a drawn order
    std::shuffle(drawn.begin(), drawn.end(), draw);
    for (int k : drawn) {
        const Moment& at = all[size_t(k)];
        SCOPED_TRACE(QStringLiteral("moment %1: %2 %3").arg(k).arg(int(at.kind)).arg(at.program).toStdString());
        const JobEnd end = runJob(moments, k);
        // What the moment stops: a compile (at its first token when the job opened before it),
        // the program whose message it is, at its loop, or the next program at its start.
        if (at.kind == Moment::Open || at.kind == Moment::CompileStart) {
            const QString compiling = at.kind == Moment::Open ? all[1].program : at.program;
            ASSERT_EQ(end.exit, 3) << end.text.toStdString();
            ASSERT_TRUE(end.cancel);
            EXPECT_TRUE(end.cancel->compiling);
            EXPECT_GT(end.cancel->lineNo, 0);
            EXPECT_TRUE(end.text.startsWith(QStringLiteral("Cancelled while compiling in ") + compiling +
                                            QStringLiteral(", line ")))
                << end.text.toStdString();
            if (at.kind == Moment::Open) {
                EXPECT_EQ(end.cancel->lineNo, 1);
                EXPECT_EQ(end.cancel->charPos, 0);
            }
        } else if (!at.program.endsWith(QStringLiteral(" done"))) {
            ASSERT_EQ(end.exit, 3) << end.text.toStdString();
            EXPECT_TRUE(end.text == QStringLiteral("Cancelled in %1, line %2, column 3").arg(at.program).arg(kLoopLine) ||
                        end.text.startsWith(QStringLiteral("Cancelled in %1, line %2, column ").arg(at.program).arg(kLoopBodyLine)))
                << end.text.toStdString();
        } else if (size_t(k) + 1 < all.size()) {
            // (between two programs: the next one stops before its first statement)
            ASSERT_EQ(end.exit, 3) << end.text.toStdString();
            EXPECT_EQ(end.text, QStringLiteral("Cancelled in ") + all[size_t(k) + 1].program) << end.text.toStdString();
        } else {
            EXPECT_EQ(end.exit, 0) << end.text.toStdString();  // the job had run to its end
        }
        // The flag stays set as the cancelled job left it: it stops no later job, and no compile
        // outside a job (the code editor after a cancelled preview).
        if (end.exit == 3) {
            ASSERT_TRUE(script::CancelFlag().load());
            TraProgram editor;
            editor.SetSource(QStringLiteral("function F: Integer;\nbegin\n  Result := 1;\nend;\n"));
            editor.CompileProgram();
            EXPECT_TRUE(editor.Compiled());
            const JobEnd later = runJob(moments, -1);
            EXPECT_EQ(later.exit, 0) << later.text.toStdString();
            EXPECT_EQ(later.text, whole.text);
        }
        script::CancelFlag() = false;
    }
}

// A single program as script-run runs it (the time limit opened before the compile): a
// cancel before the compile, at its start, while the errors of random bytes are lexed and
// listed, and between the compile and the run each stop it with the place reached.
TEST(CancelMoments, a_single_programs_limit_is_never_lost) {
    std::mt19937 draw(1721u);
    QByteArray bytes(1 << 19, '\0');
    for (char& b : bytes)
        b = char(draw() & 0xFF);
    const QString noise = QString::fromLatin1(bytes);
    const QString straight = QStringLiteral("function F: Integer;\nbegin\n  Result := 7;\nend;\n");
    for (const bool early : {true, false}) {
        SCOPED_TRACE(early ? "before the compile" : "at the compile's start");
        for (const QString& source : {noise, straight}) {
            TraProgram p;
            p.SetSource(source);
            const RaScriptCancelJob job;
            if (early)
                script::CancelFlag() = true;
            else
                p.OnCompileStart = [](TraProgram*, bool&) { script::CancelFlag() = true; };
            bool cancelled = false;
            try {
                p.CompileProgram();
            } catch (const script::CancelSignal& c) {
                cancelled = true;
                EXPECT_TRUE(c.compiling);
                EXPECT_GT(c.lineNo, 0);
                if (early) {  // (at the first token: the heading not read yet names no program)
                    EXPECT_EQ(c.Text(), QStringLiteral("Cancelled while compiling, line 1, column 1"));
                } else {
                    EXPECT_TRUE(c.Text().startsWith(source == straight
                                                        ? QStringLiteral("Cancelled while compiling in F, line ")
                                                        : QStringLiteral("Cancelled while compiling, line ")))
                        << c.Text().toStdString();
                }
            }
            EXPECT_TRUE(cancelled);
            EXPECT_FALSE(p.Compiled());
        }
    }
    // Between the compile and the run: the run stops before its first statement.
    TraProgram p;
    p.SetSource(straight);
    const RaScriptCancelJob job;
    p.CompileProgram();
    ASSERT_TRUE(p.Compiled());
    script::CancelFlag() = true;
    const script::RunResult result = script::RunProgram(p);
    EXPECT_EQ(int(result.outcome), int(script::Outcome::Cancelled));
    EXPECT_EQ(result.failure, QStringLiteral("Cancelled in F"));
    script::CancelFlag() = false;
}

// Calls of built-in routines: the registry's conformance, call templates, and a routine
// registered later being found by compiled programs.

#include "report/script/calls.h"
#include "report/script/errors.h"
#include "report/script/system_functions.h"

#include "report/script/program.h"
#include "report/script/run.h"

#include "report/page/class_library.h"

#include <gtest/gtest.h>

namespace {

// Exercises calls in the script engine at three levels: built-in routines looked up in a registry,
// script programs that call one another, and a host that passes its own buffers to a compiled
// handler. Registry lookups hand back an owned routine node, whose parameters are set by index,
// which is then executed, and whose result is read from the slot after the last formal. Script
// programs go through source, compile and run in that order, and a name must be resolvable by the
// time its caller is compiled. The registry is shared between tests, so a test that adds a routine
// has to take it out again.
TEST(ScriptRoutines, every_registered_routine_declares_itself_consistently) {
    QStringList names;
    QStringList categories;
    for (const TraFunctionEntry& r : raGetFunctionList()) {
        SCOPED_TRACE(r.Name.toStdString());
        std::unique_ptr<TraSystemFunction> node = raFindProcedure(r.Name);
        // Fatal on purpose: everything below dereferences the node, so a failed lookup ends the
        // test at this entry and the trace names it.
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->ProgramName, r.Name);
        EXPECT_EQ(node->ClassName(), QStringLiteral("Tra") + r.Name + QStringLiteral("Function"));
        EXPECT_EQ(node->ProgramType == TraTokenType::ttFunction, node->IsFunction());
        EXPECT_EQ(node->ResultValue() != nullptr, node->IsFunction());
        EXPECT_EQ(node->ParamCount() > 0, node->HasParams());
        // The procedure lookup returns routines of both kinds, while the function lookup must
        // return null for a procedure. Comparing the two for each entry pins that difference.
        EXPECT_EQ(raFindFunction(r.Name) != nullptr, node->IsFunction());
        EXPECT_TRUE(node->Declaration().contains(r.Name));
        // The parameter list: one record per formal, then the result; var formals flagged.
        const TraParamList* list = node->ParamList();
        // A function has one record more than it has formals, for its result: Copy has three
        // formals and so four records, with the result at index 3. A procedure without parameters
        // has zero records.
        const int records = node->ParamCount() + (node->IsFunction() ? 1 : 0);
        // The list may be null when no records are expected, hence the fallback to 0. Once this
        // passes, a routine with at least one formal or a result surely has a list, so the
        // accesses below need no null check.
        ASSERT_EQ(list ? list->Count() : 0, records);
        for (int i = 0; i < node->ParamCount(); ++i) {
            EXPECT_EQ(list->Param(i).Name, node->Params(i)->VarName);
            EXPECT_EQ(list->Param(i).DataType, node->Params(i)->DataType());
            EXPECT_EQ(list->Param(i).IsVar, !node->Params(i)->IsReadOnly);
        }
        if (node->IsFunction()) {
            EXPECT_EQ(list->Param(records - 1).Name, QStringLiteral("Result"));
        }
        std::unique_ptr<TraValue> same = node->CreateSame();
        EXPECT_EQ(same->ClassName(), node->ClassName());
        // Must run before the name is appended, or each routine would match itself. Case is
        // ignored because lookups ignore it too, so two names differing only in case would
        // collide.
        EXPECT_FALSE(names.contains(r.Name, Qt::CaseInsensitive)) << "registered twice";
        names << r.Name;
        // A category is kept only at its first appearance, so the list compared below also fixes
        // the order in which categories turn up in the registry.
        if (!categories.contains(node->Category()))
            categories << node->Category();
    }
    // An exact count, so adding or removing a built-in routine means changing this number.
    EXPECT_EQ(names.size(), 54);
    EXPECT_EQ(categories, QStringList({QStringLiteral("String"), QStringLiteral("Conversion"), QStringLiteral("Format"),
                                       QStringLiteral("DateTime"), QStringLiteral("Math"), QStringLiteral("Utility")}));
    EXPECT_EQ(raFindProcedure(QStringLiteral("NoSuchRoutine")), nullptr);
}

TEST(ScriptRoutines, routines_read_and_write_their_parameter_list) {
    // Copy reads S, Index, Count and writes the result; Delete writes its var S back.
    std::unique_ptr<TraSystemFunction> copy = raFindFunction(QStringLiteral("Copy"));
    ASSERT_NE(dynamic_cast<TraCopyFunction*>(copy.get()), nullptr);
    EXPECT_NE(dynamic_cast<TraStringFunction*>(copy.get()), nullptr);
    copy->SetParam(0, QStringLiteral("abcdef"));
    copy->SetParam(1, qint32(2));
    // Count goes in as a QVariant while Index goes in as a qint32; the routine has to accept both.
    // Positions in the string start at 1, so index 2 with count 3 takes "bcd" from "abcdef".
    copy->SetParam(2, QVariant(3));
    copy->ExecuteFunction();
    QString text;
    copy->GetParam(3, text);
    EXPECT_EQ(text, QStringLiteral("bcd"));
    QVariant asVariant;
    copy->GetParam(3, asVariant);
    EXPECT_EQ(asVariant.toString(), QStringLiteral("bcd"));

    // The lower-case spelling is deliberate and shows that lookup ignores case.
    std::unique_ptr<TraSystemFunction> strToIntDef = raFindFunction(QStringLiteral("strtointdef"));
    ASSERT_NE(dynamic_cast<TraStrToIntDefFunction*>(strToIntDef.get()), nullptr);
    EXPECT_NE(dynamic_cast<TraConversionFunction*>(strToIntDef.get()), nullptr);
    // "12x" starts with digits but is not an integer as a whole, so the default 7 is expected and
    // not a partial 12.
    strToIntDef->SetParam(0, QStringLiteral("12x"));
    strToIntDef->SetParam(1, qint32(7));
    strToIntDef->ExecuteFunction();
    qint32 number = 0;
    strToIntDef->GetParam(2, number);
    EXPECT_EQ(number, 7);

    // An Extended result that is not a number, and an Integer result beyond its range, fail.
    std::unique_ptr<TraSystemFunction> round = raFindFunction(QStringLiteral("Round"));
    // 3e12 is a valid Extended but lies far above 2147483647, the largest 32-bit Integer, so
    // rounding has to fail instead of wrapping.
    round->SetParam(0, static_cast<long double>(3e12));
    EXPECT_THROW(round->ExecuteFunction(), EScriptRunError);
    std::unique_ptr<TraSystemFunction> sqrt = raFindFunction(QStringLiteral("Sqrt"));
    sqrt->SetParam(0, static_cast<long double>(-1));
    EXPECT_THROW(sqrt->ExecuteFunction(), EScriptRunError);
}

TEST(ScriptRoutines, call_templates_and_declarations) {
    // The template takes its spelling from the routine, not from the name asked for, and drops the
    // types. Without parameters, the parentheses are left out as well, as the next check shows.
    EXPECT_EQ(raGetFunctionCallTemplate(QStringLiteral("copy")), QStringLiteral("Copy(S, Index, Count);"));
    EXPECT_EQ(raGetFunctionCallTemplate(QStringLiteral("CurrentDate")), QStringLiteral("CurrentDate;"));
    EXPECT_EQ(raGetFunctionDeclaration(QStringLiteral("Delete")),
              QStringLiteral("procedure Delete(var S: String; Index, Count: Integer);"));
    std::unique_ptr<TraSystemFunction> del = raFindProcedure(QStringLiteral("Delete"));
    // Index and Count share one type in the heading but count as separate formals, which makes
    // three with S.
    ASSERT_EQ(del->ParamCount(), 3);
    EXPECT_FALSE(del->Params(0)->IsReadOnly);  // var S
    EXPECT_TRUE(del->Params(1)->IsReadOnly);
    EXPECT_EQ(raFindFunction(QStringLiteral("Delete")), nullptr);  // a procedure is no function
}

/// A routine of a later unit: Twice(N) = 2 * N.
class TraTwiceFunction : public TraMathFunction {
public:
    // The heading is the one place where this class states its formal and its result type, so the
    // indexes used in ExecuteFunction must agree with it.
    QString Declaration() const override { return QStringLiteral("function Twice(N: Integer): Integer;"); }
    // N is at index 0, so the result goes to index 1. For Twice(21) this stores 42.
    void ExecuteFunction() override { SetParam(1, qint32(2 * ParamInteger(0))); }
};

TEST(ScriptRoutines, a_routine_registered_later_is_called_by_name) {
    // Registration has to come before CompileProgram, since the compiler must find the name Twice
    // in the source.
    raRegisterFunction<TraTwiceFunction>(QStringLiteral("Twice"));
    TraProgram p;
    p.SetSource(QStringLiteral("function F: Integer;\nbegin\n  Result := Twice(21) + 1;\nend;"));
    p.CompileProgram();
    ASSERT_TRUE(p.Compiled());
    EXPECT_EQ(script::RunProgram(p).text, QStringLiteral("43"));
    p.SetSource(QString());
    // Leaving Twice registered would add a name to the shared registry and upset the exact count
    // in the conformance test if that ran afterwards.
    raUnRegisterFunction(QStringLiteral("Twice"));
    EXPECT_EQ(raFindFunction(QStringLiteral("Twice")), nullptr);
}

}  // namespace

namespace {

/// Programs that call each other by name, as the code module will bind them: every heading
/// is compiled first, so that a program may call a later one.
class Programs {
public:
    explicit Programs(const QStringList& sources) {
        for (const QString& source : sources) {
            auto p = std::make_unique<TraProgram>();
            p->SetSource(source);
            // The callback captures this and searches m_programs at compile time, so the object
            // must stay at its address while its programs can still be compiled. When no name
            // matches, call is left untouched.
            p->OnGetProgram = [this](const QString& name, std::unique_ptr<TraValue>& call) {
                for (const auto& other : m_programs) {
                    if (other->ProgramName.compare(name, Qt::CaseInsensitive) == 0) {
                        auto node = std::make_unique<TraOrvelProgramCallValue>();
                        // The call node gets a plain pointer; ownership stays with m_programs.
                        // Since each program is held by unique_ptr, its address stays the same
                        // when the vector grows.
                        node->SetProgramObject(other.get());
                        call = std::move(node);
                        return;
                    }
                }
            };
            m_programs.push_back(std::move(p));
        }
        // Two separate passes are needed: the callback compares ProgramName, so every heading has
        // to be known before the first body is compiled. With a single pass, IsEven could not find
        // IsOdd, which comes after it.
        for (auto& p : m_programs)
            p->CompileProgram(false, true);
        for (auto& p : m_programs) {
            p->CompileProgram();
            // A non-fatal check, because the fatal kind returns from the enclosing function and
            // cannot be used in a constructor. The remaining programs are still compiled and
            // reported.
            EXPECT_TRUE(p->Compiled()) << p->ProgramName.toStdString() << ": "
                                       << (p->HasErrors() ? p->SyntaxErrors(0)->Msg.toStdString() : "");
        }
    }
    // The index is the position in the list of sources and is not range-checked.
    script::RunResult Run(int index) { return script::RunProgram(*m_programs[size_t(index)]); }

private:
    std::vector<std::unique_ptr<TraProgram>> m_programs;
};

TEST(ScriptProgramCalls, recursion_gives_each_call_its_own_parameters_locals_and_result) {
    Programs fib({QStringLiteral("function Fib(N: Integer): Integer;\nbegin\n  if N < 2 then\n    Result := N\n"
                                 "  else\n    Result := Fib(N - 1) + Fib(N - 2);\nend;"),
                  QStringLiteral("function F: Integer;\nbegin\n  Result := Fib(15);\nend;")});
    // Each Fib call needs its own N after the first inner call returns, in order to compute N - 2.
    // Storage shared between calls would give a different number.
    EXPECT_EQ(fib.Run(1).text, QStringLiteral("610"));

    Programs depth({QStringLiteral("function Depth(N: Integer): Integer;\nvar Local: Integer;\nbegin\n"
                                   "  Local := N;\n  if N > 0 then\n    Result := Depth(N - 1) + Local\n"
                                   "  else\n    Result := 0;\nend;"),
                    QStringLiteral("function F: Integer;\nbegin\n  Result := Depth(4) * 100 + Depth(0);\nend;")});
    // Depth(4) adds 4 + 3 + 2 + 1 = 10 and Depth(0) gives 0, so the result is 10 * 100 + 0. Local
    // is read only after the inner call returns; if it were shared, the innermost call would have
    // set it to 0 and the sum would vanish.
    EXPECT_EQ(depth.Run(1).text, QStringLiteral("1000"));
}

TEST(ScriptProgramCalls, a_program_calls_a_later_one_and_they_recurse_through_each_other) {
    Programs parity({QStringLiteral("function IsEven(N: Integer): Boolean;\nbegin\n  if N = 0 then\n"
                                    "    Result := True\n  else\n    Result := IsOdd(N - 1);\nend;"),
                     QStringLiteral("function IsOdd(N: Integer): Boolean;\nbegin\n  if N = 0 then\n"
                                    "    Result := False\n  else\n    Result := IsEven(N - 1);\nend;"),
                     QStringLiteral("function F: Boolean;\nbegin\n  Result := IsEven(10) and IsOdd(7);\nend;")});
    EXPECT_EQ(parity.Run(2).text, QStringLiteral("True"));
}

TEST(ScriptProgramCalls, a_runaway_depth_is_a_run_failure) {
    Programs runaway({QStringLiteral("function Down(N: Integer): Integer;\nbegin\n  Result := Down(N + 1);\nend;"),
                      QStringLiteral("function F: Integer;\nbegin\n  Result := Down(1);\nend;")});
    const script::RunResult r = runaway.Run(1);
    EXPECT_EQ(r.outcome, script::Outcome::Failed);
    // The position is that of the inner call: in the third line of Down, the name Down starts at
    // column 13. The failure is therefore reported in the recursing program and not in F.
    EXPECT_EQ(r.failure, QStringLiteral("Run failure in Down, line 3, column 13: Too many nested calls (more than 500)"));
}

TEST(ScriptProgramCalls, only_var_parameters_are_written_back) {
    Programs bump({QStringLiteral("procedure Bump(var A: Integer; B: Integer; I: Integer);\nbegin\n"
                                  "  A := A + 1;\n  B := B + 1;\nend;"),
                   QStringLiteral("function F: Extended;\nvar x, y: Integer; d: Double;\nbegin\n  x := 1; y := 10;"
                                  " d := 2.7;\n  Bump(x, y, d);\n  Bump(x, y, d);\n  Result := x * 100 + y + d;\nend;")});
    const script::RunResult r = bump.Run(1);
    EXPECT_EQ(r.failure, QString());
    EXPECT_EQ(r.text, QStringLiteral("312.7"));
}

}  // namespace

namespace {

TEST(ScriptEventParameters, a_handler_reads_the_callers_buffers_and_hands_var_parameters_back) {
    TraProgram handler;
    handler.SetSource(QStringLiteral("procedure OnGetText(Sender: TComponent; var Text: String; Count: Integer;"
                                     " var Done: Boolean);\nbegin\n  Text := Text + ' ' + IntToStr(Count);\n"
                                     "  Count := 99;\n  Done := True;\nend;"));
    handler.CompileProgram();
    ASSERT_TRUE(handler.Compiled()) << handler.SyntaxErrors(0)->Msg.toStdString();

    TComponent sender;
    QVariant senderBuffer = QVariant::fromValue<QObject*>(&sender);
    QVariant text(QStringLiteral("Total")), count(3), done(false);
    TraParamList params;
    // Records are added in the order of the handler's heading, because one index later serves both
    // lists. The last argument is the var flag and matches the heading: true for Text and Done
    // only.
    params.AddParam(QStringLiteral("Sender"), TraDataType::daClass, nullptr, {}, false, false);
    params.AddParam(QStringLiteral("Text"), TraDataType::daString, nullptr, {}, false, true);
    params.AddParam(QStringLiteral("Count"), TraDataType::daInteger, nullptr, {}, false, false);
    params.AddParam(QStringLiteral("Done"), TraDataType::daBoolean, nullptr, {}, false, true);
    QVariant* buffers[] = {&senderBuffer, &text, &count, &done};
    for (int i = 0; i < 4; ++i) {
        // The list is given the address of a local QVariant, so these variables have to outlive
        // its use.
        params.SetParamValuePtr(i, buffers[i]);
        TraParamRec rec;
        ASSERT_TRUE(params.GetParamRec(i, rec));
        raLoadValueFromParam(rec, handler.Params(i));
    }
    auto* senderNode = dynamic_cast<TraObjectResolver*>(handler.Params(0)->Value());
    ASSERT_NE(senderNode, nullptr);
    // The object has to arrive as the same instance, not merely as one of the right class.
    EXPECT_EQ(senderNode->GetObject(), &sender);

    ASSERT_EQ(script::RunProgram(handler).outcome, script::Outcome::Done);
    // Copying back is a separate step after the run, and it is the caller that filters on IsVar.
    // The handler set Count to 99, and without the filter that would overwrite the caller's 3.
    for (int i = 0; i < 4; ++i) {
        TraParamRec rec;
        ASSERT_TRUE(params.GetParamRec(i, rec));
        if (rec.IsVar)
            raStoreValueToParam(handler.Params(i), rec);
    }
    EXPECT_EQ(text, QVariant(QStringLiteral("Total 3")));
    EXPECT_EQ(count, QVariant(3));  // not a var parameter: the caller's value stays
    EXPECT_EQ(done, QVariant(true));
}

}  // namespace

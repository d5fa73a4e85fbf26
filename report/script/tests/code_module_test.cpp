// The code module: its program stream (order, defaults, unknown classes, damage, both
// stored forms), compiling with the retry pass, the start and end of a print job, names
// along the parent reports, handlers bound by name (the Variable12 rebinding, the
// warnings), .ctm export and import with its question, and script-run's module mode.

#include "report/script/code_module.h"

#include "report/model/band_classes.h"
#include "report/model/errors.h"
#include "report/model/report.h"
#include "report/model/report_classes.h"
#include "report/model/report_template.h"
#include "report/model/subreport.h"
#include "report/model/template.h"
#include "report/model/text_components.h"
#include "report/model/variable.h"
#include "report/script/calls.h"
#include "report/script/members.h"
#include "report/script/object_adapters.h"
#include "report/script/run.h"

#include "platform/stream/object_stream.h"
#include "platform/stream/stream_error.h"
#include "platform/stream/text_form.h"
#include "platform/stream/value_writer.h"
#include "testsupport/dialog_answerer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <random>

#include <gtest/gtest.h>
#include "test_paths.h"

namespace {

// The program's name is cut out of its own source: the second space-separated word, up to the
// first '(', ';' or ':'. From "function Twice(N: Integer): Integer;" the word is "Twice(N:" and
// the name "Twice"; from "function First: Integer;" it is "First:" and then "First". The source
// must therefore open with one word, one space and the name. Kind 21 files the program with the
// global ones; the job tests below pass 19 for the start program and 20 for the end program.
TraProgram* addGlobal(TraCodeModule& aModule, const QString& aSource, int aKind = 21) {
    auto* p = new TraProgram();
    p->SetChildType(aKind);
    p->SetSource(aSource);
    p->SetCodeModule(&aModule);
    QString name = aSource.section(QLatin1Char(' '), 1, 1);
    name = name.section(QLatin1Char('('), 0, 0).section(QLatin1Char(';'), 0, 0).section(QLatin1Char(':'), 0, 0);
    // The name is written when the program already stands in the module, so lookups by name have
    // to follow a name that changes after joining.
    p->ProgramName = name;
    return p;
}

// Declarations travel as a procedure with an empty body: aBody, a whole var or const section, goes
// between the heading and begin. Both values are handed to one arg call, which replaces them in a
// single pass, so a "%1" inside the body would stay as it is.
TraProgram* addDeclarations(TraCodeModule& aModule, TraProgram* aProgram, const QString& aName, const QString& aBody) {
    aProgram->ProgramName = aName;
    aProgram->SetSource(QStringLiteral("procedure %1;\r\n%2\r\nbegin\r\nend;").arg(aName, aBody));
    aProgram->SetCodeModule(&aModule);
    return aProgram;
}

/// A report with a detail band holding a label and a variable, and a code module.
struct ModuleFixture {
    // The form owns the report, the band and the components made below, and they go when it goes.
    // It stands first because each of their initialisers needs a form that is already built.
    TComponent form;
    TppReport* report = new TppReport(&form);
    TppDetailBand* detail = new TppDetailBand(&form);
    TppLabel* label = new TppLabel(&form);
    TppVariable* variable = new TppVariable(&form);
    // Not owned here. It is filled at the end of the constructor, since the module is made for a
    // report that must exist first.
    TraCodeModule* module = nullptr;
    QStringList shown;

    // The objects are already built when this body runs; it registers the classes, names the
    // objects and hangs label and variable on the band. Scripts and handlers reach them without
    // the prefix, ppLabel1 as Label1 and ppVariable1 as Variable1.
    ModuleFixture() {
        script::RegisterCodeModuleClasses();
        report::RegisterReportClasses();
        report->SetName(QStringLiteral("ppReport1"));
        detail->SetReport(report);
        label->SetName(QStringLiteral("ppLabel1"));
        label->SetBand(detail);
        variable->SetName(QStringLiteral("ppVariable1"));
        variable->SetBand(detail);
        module = TppReportModule::CreateForReport<TraCodeModule>(report);
        // Collects what ShowMessage prints, in order, so a test can compare the whole list. The
        // lambda holds this, so it must not outlive the fixture.
        script::SetShowMessageHandler([this](const QString& text) { shown << text; });
    }
    // Takes the message handler out before shown is destroyed; a later ShowMessage would otherwise
    // write into a dead list.
    ~ModuleFixture() { script::SetShowMessageHandler(nullptr); }
};

// Streams are compared as spaced hex so that a failing expectation prints bytes a reader can line
// up.
QByteArray hex(const QByteArray& a) {
    return a.toHex(' ');
}

}  // namespace

// The order is checked through the bytes themselves: the programs go in as handler, var, const,
// and their class names must appear in the stream as const, var, handler. A second module then
// reads the stream and must write the same one.
TEST(ProgramStream, an_empty_module_is_one_list_end_and_programs_stream_in_module_order) {
    TraCodeModule empty;
    // With no items, what remains is the mark that closes the list, a single zero byte.
    EXPECT_EQ(empty.WriteProgramStream(), QByteArray(1, '\0'));
    TraCodeModule back;
    back.ReadProgramStream(empty.WriteProgramStream());
    EXPECT_EQ(back.ProgramCount(), 0);

    // Added handler first, then var, then const: written const, var, handler.
    ModuleFixture f;
    auto* handler = new TraEventHandler();
    handler->Loading = true;
    handler->SetComponentName(QStringLiteral("Label1"));
    handler->SetEventName(QStringLiteral("OnPrint"));
    handler->Loading = false;
    handler->SetSource(QStringLiteral("procedure Label1OnPrint;\r\nbegin\r\nend;"));
    handler->SetCodeModule(f.module);
    addDeclarations(*f.module, new TraVarProgram(), QStringLiteral("Variables"), QStringLiteral("var\r\n  Count: Integer;"));
    addDeclarations(*f.module, new TraConstProgram(), QStringLiteral("Constants"), QStringLiteral("const\r\n  Limit = 3;"));
    const QByteArray bytes = f.module->WriteProgramStream();
    // Class names stand in the stream as plain text, so their positions give the order. A name
    // that is absent gives -1; as c is asserted to be 0 or more, c < v and v < h also prove that
    // the other two were found.
    const int c = bytes.indexOf("TraConstProgram"), v = bytes.indexOf("TraVarProgram"), h = bytes.indexOf("TraEventHandler");
    ASSERT_GE(c, 0);
    EXPECT_LT(c, v);
    EXPECT_LT(v, h);
    // Defaults are left out; EventID is always written.
    EXPECT_EQ(bytes.indexOf("Hidden"), -1);
    // A program that is not locked leaves the property out altogether, so its name must not occur
    // anywhere in the bytes.
    EXPECT_EQ(bytes.indexOf("Locked"), -1);
    EXPECT_GE(bytes.indexOf("EventID"), 0);

    // Write, read, write gives the same bytes.
    TraCodeModule copy;
    // This module belongs to no report: reading needs none, and the handler for Label1 is kept
    // although there is no label to bind it to.
    copy.ReadProgramStream(bytes);
    ASSERT_EQ(copy.ProgramCount(), 3);
    EXPECT_EQ(hex(copy.WriteProgramStream()), hex(bytes));
    // The list holds plain TraProgram pointers; the cast shows that the class name in the stream
    // decided which class was made.
    auto* read = dynamic_cast<TraEventHandler*>(copy.EventHandlers().at(0));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->ComponentName(), QStringLiteral("Label1"));
    EXPECT_EQ(read->EventName(), QStringLiteral("OnPrint"));
    EXPECT_EQ(read->Source(), handler->Source());
}

// The stream is put together by hand, item by item, because the module's own writer gives just one
// layout. Three items vary two things: the class name and whether an integer stands in front.
TEST(ProgramStream, reads_what_older_writers_wrote_and_skips_unknown_classes) {
    stream::ValueWriter out;
    // One item is an optional integer, a list begin, the class name, pairs of property name and
    // value, and a list end. Property names go through WriteStr and values through WriteString,
    // and the reader depends on that difference. Without a prefix the item starts straight at its
    // list begin.
    const auto item = [&](const char* cls, const QString& name, std::optional<qint64> prefix = std::nullopt) {
        if (prefix)
            out.WriteInteger(*prefix);
        out.WriteListBegin();
        out.WriteString(QString::fromLatin1(cls));
        out.WriteStr(QStringLiteral("ProgramName"));
        out.WriteString(name);
        out.WriteStr(QStringLiteral("Source"));
        out.WriteString(QStringLiteral("procedure %1;\r\nbegin\r\nend;\r\n").arg(name));
        out.WriteListEnd();
    };
    // The class name differs from the one written today, yet the result must pass as a
    // TraEventHandler, as the cast below checks.
    item("TraOnCalcEventHandler", QStringLiteral("Variable1OnCalc"), 0);
    // The unknown class carries a prefix of 70000, beyond the 16-bit range, so the reader also
    // meets an integer wider than the 0 above while it skips the item.
    item("TraMysteryProgram", QStringLiteral("Strange"), 70000);
    // This one comes after the unknown item on purpose: if skipping took a byte too many or too
    // few, Helper would not be read whole. It also has no prefix, so both item layouts occur in
    // one stream.
    item("TraProgram", QStringLiteral("Helper"));
    out.WriteListEnd();
    TraCodeModule module;
    QStringList warnings;
    module.ReadProgramStream(out.Data(), &warnings);
    // A program without a kind of its own is filed with the handlers.
    ASSERT_EQ(module.EventHandlers().size(), 2u);
    EXPECT_TRUE(dynamic_cast<TraEventHandler*>(module.EventHandlers()[0]));
    EXPECT_EQ(module.EventHandlers()[0]->ProgramName, QStringLiteral("Variable1OnCalc"));
    EXPECT_EQ(module.EventHandlers()[1]->ProgramName, QStringLiteral("Helper"));
    // One warning, for the skipped class; the older class name and the item without a prefix are
    // accepted silently.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("TraMysteryProgram")));
    // The item after the unknown one was read in step.
    EXPECT_EQ(module.ProgramCount(), 2);
}

// Reading is all or nothing. Each damaged stream must throw and the target must still hold what it
// held before, so a failed load costs the user no program.
TEST(ProgramStream, a_damaged_stream_is_a_clear_error_and_leaves_the_module_as_it_was) {
    ModuleFixture f;
    addGlobal(*f.module, QStringLiteral("procedure Keep;\r\nbegin\r\nend;"));
    const QByteArray good = f.module->WriteProgramStream();
    const std::vector<QByteArray> damaged = {
        good.left(good.size() - 1),              // no final list end
        good.left(good.size() / 2),              // cut inside a value
        QByteArray("\x01\x06\x0aTraProgram\x07", 14),  // a property name without a value
        QByteArray("\x01\x63", 2),                // an unknown value tag for the class name
    };
    // Every stream gets a fresh target with a program of its own. A reader that emptied the module
    // before it failed would leave no program, and one that took items as they came could leave
    // Keep beside Before.
    for (const QByteArray& bytes : damaged) {
        SCOPED_TRACE(hex(bytes).toStdString());
        TraCodeModule target;
        addGlobal(target, QStringLiteral("procedure Before;\r\nbegin\r\nend;"));
        EXPECT_THROW(target.ReadProgramStream(bytes), stream::StreamError);
        ASSERT_EQ(target.GlobalPrograms().size(), 1u);
        EXPECT_EQ(target.GlobalPrograms()[0]->ProgramName, QStringLiteral("Before"));
    }
}

// Each format goes round twice: the program stream of the loaded module must equal that of the
// saved one, and saving the loaded report must give the same bytes as the first save.
TEST(CodeModule, streams_with_its_report_in_binary_and_text_form) {
    ModuleFixture f;
    addDeclarations(*f.module, new TraConstProgram(), QStringLiteral("Constants"), QStringLiteral("const\r\n  Limit = 3;"));
    addGlobal(*f.module, QStringLiteral("function Twice(N: Integer): Integer;\r\nbegin\r\n  Result := N * 2;\r\nend;"));
    f.module->CompileAll(false);  // as loading compiles: the sources are no longer modified
    for (TppFormatType format : {TppFormatType::ftBinary, TppFormatType::ftASCII}) {
        SCOPED_TRACE(int(format));
        f.report->Template()->SetFormat(format);
        const QByteArray saved = f.report->Template()->SaveToBytes();
        ModuleFixture g;
        // Emptied before loading, so the two programs counted below can have come only from the
        // saved bytes.
        g.module->Clear();
        g.report->Template()->LoadFromBytes(saved);
        // The module is asked for through the report after the load, so the test does not depend
        // on g.module still being the one in use.
        TraCodeModule* loaded = GetCodeModule(g.report);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->ProgramCount(), 2);
        EXPECT_EQ(hex(loaded->WriteProgramStream()), hex(f.module->WriteProgramStream()));
        // The format is set again so that the second save is surely in the form of the first;
        // otherwise the byte comparison could fail for that reason alone.
        g.report->Template()->SetFormat(format);
        EXPECT_EQ(g.report->Template()->SaveToBytes(), saved);
        // Compiled on load: the global program is ready to be called.
        ASSERT_EQ(loaded->GlobalPrograms().size(), 1u);
        // The test makes no compile call on the loaded module, so a compiled program here is the
        // work of the load itself.
        EXPECT_TRUE(loaded->GlobalPrograms()[0]->Compiled());
    }
}

// First calls Second, which stands after it in the list. Taken in list order, First cannot compile
// until Second has, so a single pass is not enough and the failed program has to be tried again.
TEST(CodeModule, compile_all_retries_global_programs_that_call_later_ones) {
    ModuleFixture f;
    TraProgram* first = addGlobal(*f.module, QStringLiteral("function First: Integer;\r\nbegin\r\n  Result := Second + 1;\r\nend;"));
    TraProgram* second = addGlobal(*f.module, QStringLiteral("function Second: Integer;\r\nbegin\r\n  Result := 41;\r\nend;"));
    // Clears the mark that everything is compiled, so that the next call does look at both
    // programs.
    f.module->AllCompiled = false;
    f.module->CompileAll(false);
    EXPECT_TRUE(first->Compiled());
    EXPECT_TRUE(second->Compiled());
    // A function calling itself compiles in the same pass and runs with a frame per call.
    TraProgram* fact = addGlobal(*f.module, QStringLiteral(
        "function Fact(N: Integer): Integer;\r\nbegin\r\n  if N < 2 then\r\n    Result := 1\r\n  else\r\n"
        "    Result := N * Fact(N - 1);\r\nend;"));
    f.module->CompileAll(false);
    ASSERT_TRUE(fact->Compiled());
    TraProgram* caller = addGlobal(*f.module, QStringLiteral("function Go: Integer;\r\nbegin\r\n  Result := Fact(5) + First;\r\nend;"));
    f.module->CompileAll(false);
    ASSERT_TRUE(caller->Compiled());
    {
        script::ThrowAwayScope scope;
        TraValue* value = caller->Execute();
        ASSERT_TRUE(value);
        // Fact(5) is 5 * 4 * 3 * 2 * 1 = 120 and First is Second + 1 = 42, together 162. Were N
        // shared between the nested calls, the product would come out differently. The value is
        // read while the scope above is still open.
        EXPECT_EQ(value->GetText(), QStringLiteral("162"));
    }
    // Positions count from zero in the order of adding: First is 0 and Second is 1.
    EXPECT_EQ(f.module->IndexOfProgram(second), 1);
    // The number starts at 1 and the first free one is taken: with GlobalProcedure1 added below,
    // the same question gives GlobalProcedure2.
    EXPECT_EQ(f.module->UniqueProgramName(QStringLiteral("GlobalProcedure")), QStringLiteral("GlobalProcedure1"));
    addGlobal(*f.module, QStringLiteral("procedure GlobalProcedure1;\r\nbegin\r\nend;"));
    EXPECT_EQ(f.module->UniqueProgramName(QStringLiteral("GlobalProcedure")), QStringLiteral("GlobalProcedure2"));
}

// Three job starts share one module: a good run, a run failure and a compile failure. Programs
// added for a later part join those of the earlier ones, so the order of the parts matters.
TEST(CodeModule, a_job_runs_declarations_and_global_programs_once_and_names_failures) {
    ModuleFixture f;
    addDeclarations(*f.module, new TraVarProgram(), QStringLiteral("Variables"), QStringLiteral("var\r\n  Count: Integer;"));
    addGlobal(*f.module,
              QStringLiteral("procedure GlobalOnCreate;\r\nbegin\r\n  Count := Count + 1;\r\n  ShowMessage('start ' + IntToStr(Count));\r\nend;"),
              19)->ProgramName = QStringLiteral("GlobalOnCreate");
    addGlobal(*f.module, QStringLiteral("procedure GlobalOnDestroy;\r\nbegin\r\n  ShowMessage('end ' + IntToStr(Count));\r\nend;"),
              20)->ProgramName = QStringLiteral("GlobalOnDestroy");
    // The message text carries the count: if the second start notice ran the programs again,
    // "start 2" would follow or Count would be 2 at the end. "end 1" also shows that the variable
    // keeps its value from the start program to the end program.
    ppSendEventNotify(f.report, f.report, report::ciProducerReportStart, nullptr);
    ppSendEventNotify(f.report, f.report, report::ciProducerReportStart, nullptr);  // once per job
    EXPECT_TRUE(f.module->Running);
    ppSendEventNotify(f.report, f.report, report::ciProducerReportEnd, nullptr);
    EXPECT_FALSE(f.module->Running);
    EXPECT_EQ(f.shown, (QStringList{QStringLiteral("start 1"), QStringLiteral("end 1")}));

    // A run failure names the program, its cause, line and column; Running is cleared.
    addGlobal(*f.module,
              QStringLiteral("procedure GlobalOnCreate;\r\nvar\r\n  Z: Integer;\r\nbegin\r\n  Z := 0;\r\n  Z := 10 div Z;\r\nend;"),
              19)->ProgramName = QStringLiteral("GlobalOnCreate");
    try {
        f.module->RunStartPrograms();
        // Without this line a job that runs through would skip the catch block and the test would
        // pass unnoticed.
        ADD_FAILURE() << "expected a run failure";
    } catch (const ECodeError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Could not run program: GlobalOnCreate")));
        EXPECT_TRUE(e.Cause().contains(QStringLiteral("Division by zero")));
        // Lines are counted from the program's own heading as 1: var is 2, Z is 3, begin is 4, Z
        // := 0 is 5 and the division is 6.
        EXPECT_EQ(e.LineNo(), 6);
    }
    EXPECT_FALSE(f.module->Running);

    // A compile failure at the job's start stops it with the program's name.
    addGlobal(*f.module, QStringLiteral("procedure Broken;\r\nbegin\r\n  Nothing := ;\r\nend;"));
    try {
        f.module->RunStartPrograms();
        ADD_FAILURE() << "expected a compile failure";
    } catch (const ECodeError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Could not compile program: Broken")));
        EXPECT_EQ(e.LineNo(), 3);
    }
}

// The script makes a string list and never frees it. The test holds on to the object from outside
// and looks whether the end of the job has freed it.
TEST(CodeModule, the_job_end_frees_what_the_scripts_made_and_left) {
    ModuleFixture f;
    addDeclarations(*f.module, new TraVarProgram(), QStringLiteral("Variables"), QStringLiteral("var\r\n  Kept: TStringList;"));
    addGlobal(*f.module, QStringLiteral("procedure GlobalOnCreate;\r\nbegin\r\n  Kept := TStringList.Create;\r\nend;"), 19)
        ->ProgramName = QStringLiteral("GlobalOnCreate");
    f.module->RunStartPrograms();
    TraVariableValue* kept = nullptr;
    ASSERT_TRUE(f.module->VarProgram()->FindDeclaredVariable(QStringLiteral("Kept"), kept));
    // A QPointer turns null by itself when its object is destroyed, so the last check can ask
    // about the object without touching its memory. It is taken before the end programs run, while
    // the variable still leads to the list.
    QPointer<QObject> made = script::ObjectOfNode(kept);
    ASSERT_TRUE(made);
    f.module->RunEndPrograms();
    EXPECT_TRUE(made.isNull());
}

TEST(CodeModule, a_name_reaches_the_object_that_holds_it_at_each_run) {
    // The object a name resolved to is kept between runs while no name changes: renaming,
    // making, freeing and taking objects out of the report are each seen by the next run.
    ModuleFixture f;
    // The script reads Label1.Text, a member that needs the object adapters; the fixture does not
    // register them.
    script::RegisterObjectAdapters();
    TraProgram* caption = addGlobal(*f.module, QStringLiteral("function Cap: String;\r\nbegin\r\n  Result := Label1.Text;\r\nend;"));
    f.module->CompileAll(false);
    ASSERT_TRUE(caption->Compiled());
    // A failed run returns its failure text in place of the result, so a mismatch below prints the
    // cause instead of an empty string.
    const auto run = [&] {
        const script::RunResult r = script::RunProgram(*caption);
        return r.failure.isEmpty() ? r.text : r.failure;
    };
    f.label->SetCaption(QStringLiteral("first"));
    EXPECT_EQ(run(), QStringLiteral("first"));
    // The names stay as they were here, so the object may be kept, but its text must be read anew
    // at each run.
    f.label->SetCaption(QStringLiteral("first again"));
    EXPECT_EQ(run(), QStringLiteral("first again"));
    f.label->SetUserName(QStringLiteral("Heading"));  // the name is free: a new label takes it
    auto* second = new TppLabel(&f.form);
    second->SetBand(f.detail);
    second->SetCaption(QStringLiteral("second"));
    second->SetUserName(QStringLiteral("Label1"));
    EXPECT_EQ(run(), QStringLiteral("second"));
    // The object the last run reached is gone now. A pointer kept from that run must be dropped
    // before the next one, and Label1 passes back to the first label.
    delete second;
    f.label->SetUserName(QStringLiteral("Label1"));
    EXPECT_EQ(run(), QStringLiteral("first again"));
    // The label lives on with its name unchanged; leaving the band alone is what makes the name
    // Label1 free for another label.
    f.label->SetBand(nullptr);  // out of the report: the name reaches a label that takes it
    auto* third = new TppLabel(&f.form);
    third->SetBand(f.detail);
    third->SetCaption(QStringLiteral("third"));
    third->SetUserName(QStringLiteral("Label1"));
    EXPECT_EQ(run(), QStringLiteral("third"));
}

// The parent holds Limit and Shared, the sub-report's module just the caller. Compiling, calling
// and looking up by name must each go from the child up to the parent.
TEST(CodeModule, globals_and_programs_are_found_along_the_parent_reports) {
    ModuleFixture f;
    addDeclarations(*f.module, new TraConstProgram(), QStringLiteral("Constants"), QStringLiteral("const\r\n  Limit = 7;"));
    addGlobal(*f.module, QStringLiteral("function Shared: Integer;\r\nbegin\r\n  Result := Limit * 6;\r\nend;"));
    auto* sub = new TppSubReport(&f.form);
    sub->SetName(QStringLiteral("ppSubReport1"));
    sub->SetBand(f.detail);
    sub->CreateReport(f.report);
    ASSERT_TRUE(sub->Report());
    auto* child = TppReportModule::CreateForReport<TraCodeModule>(sub->Report());
    TraProgram* caller = addGlobal(*child, QStringLiteral("function Asks: Integer;\r\nbegin\r\n  Result := Shared;\r\nend;"));
    EXPECT_EQ(GetParentCodeModule(child), f.module);
    // Asked in lower case and answered with the parent's own program, not a copy: the search
    // ignores case and goes on to the parent when the child has no such name.
    EXPECT_EQ(child->FindGlobalProgram(QStringLiteral("shared")), f.module->GlobalPrograms()[0]);
    f.module->CompileAll(false);  // the sub-report's module follows
    ASSERT_TRUE(caller->Compiled());
    script::ThrowAwayScope scope;
    TraValue* result = caller->Execute();
    ASSERT_TRUE(result);
    // Limit is 7 and Shared multiplies it by 6, so 42 shows that Shared sees its own module's
    // constants even when called from the child.
    EXPECT_EQ(result->GetText(), QStringLiteral("42"));
    QStringList names;
    GetCodeModuleNames(child, names);
    // The names run from the outermost report inwards, with Main for the top one, although the
    // question is put to the child.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Main"), sub->UserName()}));
}

TEST(CodeModule, handlers_bind_by_name_with_the_rebinding_rule_and_warnings) {
    ModuleFixture f;
    // The handler is filled while Loading is on and joins the module before it is switched off.
    // Its name and its heading are both component plus event, which is what a rebinding has to
    // rewrite.
    const auto handler = [&](const QString& component, const QString& event) {
        auto* h = new TraEventHandler();
        h->Loading = true;
        h->SetComponentName(component);
        h->SetEventName(event);
        h->ProgramName = component + event;
        h->SetSource(QStringLiteral("procedure %1%2(var Value: Variant);\r\nbegin\r\n  Value := 5;\r\nend;").arg(component, event));
        h->SetCodeModule(f.module);
        h->Loading = false;
        return h;
    };
    // No object is called Variable12, but Variable1 exists, so the handler moves to the name
    // without its last digit. Gone has no such neighbour: it brings the warning below and is
    // dropped, which leaves one handler.
    auto* renamed = handler(QStringLiteral("Variable12"), QStringLiteral("OnCalc"));
    handler(QStringLiteral("Gone"), QStringLiteral("OnCalc"));
    testsupport::DialogAnswerer answers;
    // The expectation must stand before the binding starts, because the dialog opens and is
    // answered inside BindEventHandlers.
    answers.ExpectMessage(QStringLiteral("^Unable to load OnCalc code for Gone, no object with this name found$"),
                          ui::Button::Ok, ui::MessageKind::Warning);
    f.module->BindEventHandlers();
    ASSERT_EQ(f.module->EventHandlers().size(), 1u);
    EXPECT_EQ(renamed->ComponentName(), QStringLiteral("Variable1"));
    EXPECT_EQ(renamed->ProgramName, QStringLiteral("Variable1OnCalc"));
    EXPECT_EQ(renamed->BoundObject(), f.variable);
    // The source is written anew with the new name in its heading. The body stays word for word,
    // and the text now ends with a line break that the one given above did not have.
    EXPECT_TRUE(renamed->Source().endsWith(QStringLiteral("begin\r\n  Value := 5;\r\nend;\r\n")));
    EXPECT_EQ(f.module->FindEventHandler(f.variable, QStringLiteral("OnCalc")), renamed);
    EXPECT_EQ(f.module->FindEventHandler(f.variable, QStringLiteral("oncalc")), nullptr);  // exact name

    // Freeing the object frees its handler.
    delete f.variable;
    f.variable = nullptr;
    EXPECT_TRUE(f.module->EventHandlers().empty());
}

TEST(CodeModule, freeing_bound_objects_or_the_whole_report_frees_their_handlers) {
    // Each handler listens on its object; freeing the object frees the handler's program and
    // its listener while the object is still telling its other partners (another handler on
    // the same object among them). The sanitizer build sees any read of freed memory.
    script::RegisterObjectAdapters();  // as the programs do at start: the report's events among them
    // One row names the object to free and how many of the five handlers must remain. Two hang on
    // the variable, one on the label, one on the band and one on the report, so 5 - 2 = 3 and 5 -
    // 1 = 4.
    struct Case {
        const char* name;
        const char* freed;  // "variable", "label" or "report" (the whole form)
        size_t handlersLeft;
    };
    static const Case cases[] = {
        {"an object with two handlers", "variable", 3},
        {"an object with one handler", "label", 4},
        {"the report closed with every handler bound", "report", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Held by pointer so that a case can end the whole fixture in the middle of the test. Each
        // case builds its own, as the one before has lost objects.
        auto f = std::make_unique<ModuleFixture>();
        // The fixture leaves the band without a name, and a handler can be bound only to an object
        // it can name.
        f->detail->SetName(QStringLiteral("ppDetailBand1"));
        // The parameters differ from event to event, so the caller gives them as text, brackets
        // included, or nothing for an event that takes none.
        const auto bind = [&](const QString& component, const QString& event, const QString& params) {
            auto* h = new TraEventHandler();
            h->Loading = true;
            h->SetComponentName(component);
            h->SetEventName(event);
            h->ProgramName = component + event;
            h->SetSource(QStringLiteral("procedure %1%2%3;\r\nbegin\r\nend;").arg(component, event, params));
            h->SetCodeModule(f->module);
            h->Loading = false;
        };
        bind(QStringLiteral("Variable1"), QStringLiteral("OnCalc"), QStringLiteral("(var Value: Variant)"));
        bind(QStringLiteral("Variable1"), QStringLiteral("OnPrint"), QString());
        bind(QStringLiteral("Label1"), QStringLiteral("OnGetText"), QStringLiteral("(var Text: String)"));
        bind(f->detail->UserName(), QStringLiteral("BeforePrint"), QString());
        bind(f->report->UserName(), QStringLiteral("OnStartPage"), QString());
        f->module->BindEventHandlers();
        ASSERT_EQ(f->module->EventHandlers().size(), 5u);
        // All five must really be bound before anything is freed; otherwise a case would say
        // nothing about handlers that listen on the freed object.
        for (TraProgram* p : f->module->EventHandlers())
            ASSERT_NE(static_cast<TraEventHandler*>(p)->BoundObject(), nullptr) << p->ProgramName.toStdString();
        const QString freed = QString::fromLatin1(c.freed);
        if (freed == QLatin1String("report")) {
            // The module goes with the form, so there is nothing left to count and the row's 0 is
            // not compared. This case passes by getting through the teardown.
            f.reset();
            continue;
        }
        if (freed == QLatin1String("variable")) {
            delete f->variable;
            f->variable = nullptr;
        } else {
            delete f->label;
            f->label = nullptr;
        }
        EXPECT_EQ(f->module->EventHandlers().size(), c.handlersLeft);
    }
}

// One file is imported twice into a report that lacks Label1: first the question is answered with
// Cancel, then with Ignore. The module has to stay whole after the first and be replaced by the
// second.
TEST(CodeModule, ctm_export_and_import_question_handlers_without_their_object) {
    QTemporaryDir dir;
    ModuleFixture f;
    addGlobal(*f.module, QStringLiteral("procedure Helper;\r\nbegin\r\nend;"));
    auto* h = new TraEventHandler();
    h->Loading = true;
    h->SetComponentName(QStringLiteral("Label1"));
    h->SetEventName(QStringLiteral("OnPrint"));
    h->ProgramName = QStringLiteral("Label1OnPrint");
    h->SetSource(QStringLiteral("procedure Label1OnPrint;\r\nbegin\r\nend;"));
    h->SetCodeModule(f.module);
    h->Loading = false;
    TppReportModuleTemplate* exporter = f.module->Template();
    EXPECT_EQ(exporter->FileExtension(), QStringLiteral("ctm"));
    EXPECT_EQ(exporter->FileFilter(), QStringLiteral("Report Code file (*.ctm)|*.ctm"));
    const QString path = dir.filePath(QStringLiteral("Report1.ctm"));
    exporter->SetFileName(path);
    exporter->SaveToFile();
    ASSERT_TRUE(QFile::exists(path));

    // Into a report without Label1: Cancel keeps the module as it was.
    TComponent form;
    auto* other = new TppReport(&form);
    auto* target = TppReportModule::CreateForReport<TraCodeModule>(other);
    addGlobal(*target, QStringLiteral("procedure Previous;\r\nbegin\r\nend;"));
    QStringList asked;
    // The prompt is shared by the whole process, so the old one is kept and put back after the
    // second import. The lambda records the question to check its exact wording.
    report::TemplateErrorPrompt old = report::SetTemplateErrorPrompt([&](const QString& text) {
        asked << text;
        return report::TemplateErrorAnswer::Cancel;
    });
    target->Template()->SetFileName(path);
    EXPECT_THROW(target->Template()->LoadFromFile(), ETemplateLoadError);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], QStringLiteral("Unable to import OnPrint code for Label1, no object with this name found.\r\n"
                                       "Ignore the error and continue?"));
    // The question comes up in the middle of the import, yet Previous is still there and Helper,
    // which would have been read without trouble, is not.
    ASSERT_EQ(target->GlobalPrograms().size(), 1u);
    EXPECT_EQ(target->GlobalPrograms()[0]->ProgramName, QStringLiteral("Previous"));

    // Ignore drops the handler and takes the rest.
    report::SetTemplateErrorPrompt([](const QString&) { return report::TemplateErrorAnswer::Ignore; });
    target->Template()->LoadFromFile();
    report::SetTemplateErrorPrompt(old);
    EXPECT_TRUE(target->EventHandlers().empty());
    // One program and not two: an import replaces what the module held, so Previous is gone.
    ASSERT_EQ(target->GlobalPrograms().size(), 1u);
    EXPECT_EQ(target->GlobalPrograms()[0]->ProgramName, QStringLiteral("Helper"));
    // Replacing the contents must not cut the module's tie to the report it was made for.
    EXPECT_EQ(target->Report(), other);
}

TEST(CodeModule, the_plain_text_form_reads_back_as_written) {
    // Each marker line opens a section, and a handler's marker also carries the component and the
    // event. The sections stand in the order the writer uses, because the test compares the whole
    // text.
    const QString text = QStringLiteral(
        "//@ const\nprocedure Constants;\nconst\n  Limit = 3;\nbegin\nend;\n"
        "//@ oncreate\nprocedure GlobalOnCreate;\nbegin\n  ShowMessage('hi');\nend;\n"
        "//@ global\nfunction Twice(N: Integer): Integer;\nbegin\n  Result := N * Limit;\nend;\n"
        "//@ handler Label1 OnPrint\nprocedure Label1OnPrint;\nbegin\nend;\n");
    TraCodeModule module;
    // The module has no report, so the handler for Label1 is read as it stands and no question
    // about a lacking object arises.
    script::ReadCodeModuleText(module, text);
    EXPECT_EQ(module.ProgramCount(), 4);
    ASSERT_TRUE(module.GlobalOnCreate());
    EXPECT_EQ(module.GlobalOnCreate()->ProgramName, QStringLiteral("GlobalOnCreate"));
    ASSERT_EQ(module.GlobalPrograms().size(), 1u);
    EXPECT_EQ(module.GlobalPrograms()[0]->ProgramName, QStringLiteral("Twice"));
    EXPECT_EQ(script::WriteCodeModuleText(module), text);
}

// A text cut short: inside a marker it is refused, naming the line (a marker the reader does
// not know is no program of a kind guessed); after a marker, the program without a heading
// is named by its marker's line, and its compile failure says so, placed at the end of its
// text. Before, both read as "Could not compile program: " with no name, and "Unexpected end
// of source." with no place.
TEST(CodeModule, a_text_cut_short_names_the_marker_or_the_program_it_cut) {
    const QString head = QStringLiteral("//@ global\nfunction Twice(N: Integer): Integer;\nbegin\n  Result := N * 2;\nend;\n");
    // Three ways to be no marker: a word cut short, a handler without its event, and a longer word
    // that merely begins like a known one.
    for (const char* cut : {"//@ glob", "//@ handler Label1", "//@ globals"}) {
        SCOPED_TRACE(cut);
        TraCodeModule module;
        try {
            script::ReadCodeModuleText(module, head + QString::fromLatin1(cut));
            ADD_FAILURE() << "read";
        } catch (const base::Exception& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Line 6: \"") + QString::fromLatin1(cut) +
                                               QStringLiteral("\" is no section marker")))
                << e.Message().toStdString();
        }
        // The first section was complete and still is not kept: a refused text leaves the module
        // without any part of it.
        EXPECT_EQ(module.ProgramCount(), 0);
    }
    // The line in a name counts from the top of the text, the place in a cause from the start of
    // that program. "{ a comment }" has 13 characters, so its end is column 14; in "function Half"
    // the name begins at column 10. Half has a heading and so keeps its own name.
    static const struct {
        const char* tail;
        const char* name;
        const char* cause;
    } cases[] = {
        {"//@ global\n", "(the global program of line 6)", "Line 1, column 1: Unexpected end of source."},
        {"//@ global\n{ a comment }\n", "(the global program of line 6)", "Line 1, column 14: Unexpected end of source."},
        {"//@ var\n", "(the variables of line 6)", "Line 1, column 1: Unexpected end of source."},
        {"//@ global\nfunction Half", "Half", "Line 1, column 10: Expected: '(' or ':', but found 'Half' instead."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        TraCodeModule module;
        script::ReadCodeModuleText(module, head + QString::fromLatin1(c.tail));
        try {
            // Reading has accepted the text; the fault shows only here, where true lets it out as
            // an ECodeError.
            module.CompileAll(true);
            ADD_FAILURE() << "compiled";
        } catch (const ECodeError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Could not compile program: ") + QString::fromLatin1(c.name) +
                                       QStringLiteral("\r\n") + QString::fromLatin1(c.cause));
        }
    }
}

// The same module is run from a plain text and from a .ctm file, and the separate program must
// print the same for both. Answer calls Extra, which stands after it, so the retry while compiling
// is needed here as well.
TEST(ScriptRun, runs_a_code_module_file_job_start_programs_then_the_named_entry) {
    QTemporaryDir dir;
    const QString text = QStringLiteral(
        "//@ var\nprocedure Variables;\nvar\n  Base: Integer;\nbegin\nend;\n"
        "//@ oncreate\nprocedure GlobalOnCreate;\nbegin\n  Base := 40;\n  ShowMessage('started');\nend;\n"
        "//@ global\nfunction Answer: Integer;\nbegin\n  Result := Base + Extra;\nend;\n"
        "//@ global\nfunction Extra: Integer;\nbegin\n  Result := 2;\nend;\n");
    const QString plain = dir.filePath(QStringLiteral("module.txt"));
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    // Closed before the process starts, so that the whole text is on disk when the other program
    // opens it.
    file.close();
    // The same module as a .ctm file.
    TraCodeModule module;
    script::ReadCodeModuleText(module, text);
    const QString ctm = dir.filePath(QStringLiteral("module.ctm"));
    module.Template()->SetFileName(ctm);
    module.Template()->SaveToFile();
    for (const QString& path : {plain, ctm}) {
        SCOPED_TRACE(path.toStdString());
        QProcess run;
        run.start(QStringLiteral(SCRIPT_RUN), {QStringLiteral("--module"), path, QStringLiteral("--entry"), QStringLiteral("Answer")});
        // Waits up to five minutes, the limit being in milliseconds; the output is read after the
        // program has ended, so it is complete.
        ASSERT_TRUE(run.waitForFinished(300000));
        // The start program's message comes before the result, which is printed as its type and
        // its value: Base is 40 from GlobalOnCreate and Extra adds 2.
        EXPECT_EQ(QString::fromUtf8(run.readAllStandardOutput()),
                  QStringLiteral("ShowMessage: started\nInteger 42\n"));
        EXPECT_EQ(run.exitCode(), 0);
    }
}

// A module of many programs finds them by name through an index; whatever changes the names or
// the lists (a name written, a program added, removed or moved to another module, two of one
// name, a name outside plain ASCII), each name finds what a look through the lists finds: the
// first of that name in any case, here before the parent report's module.
TEST(CodeModule, many_programs_are_found_by_name_whatever_changes_their_names_or_lists) {
    ModuleFixture f;
    auto* sub = new TppSubReport(&f.form);
    sub->SetName(QStringLiteral("ppSubReport1"));
    sub->SetBand(f.detail);
    sub->CreateReport(f.report);
    ASSERT_TRUE(sub->Report());
    TraCodeModule* child = TppReportModule::CreateForReport<TraCodeModule>(sub->Report());
    const std::vector<TraCodeModule*> modules{f.module, child};
    // The pool holds the hard cases: letters whose upper form is longer (ß becomes SS), one word
    // in two cases with accents, and the empty name.
    const QStringList pool{QStringLiteral("Alpha"), QStringLiteral("beta"),    QStringLiteral("GAMMA"),
                           QStringLiteral("Delta1"), QStringLiteral("Straße"), QStringLiteral("ÉTÉ"),
                           QStringLiteral("été"),    QStringLiteral("K"),      QStringLiteral("")};
    // A fixed seed makes a failing step come back on each run. Numbers are drawn by remainder, not
    // through a library distribution, whose results may differ between implementations; n must be
    // above zero.
    std::mt19937 random(20261218);
    const auto draw = [&](int n) { return int(random() % unsigned(n)); };
    // k runs from 0 to 38: the first nine pick from the pool, the rest give Routine0 to Routine29.
    // About a third come back in upper case, a third in lower and a third as they are. So few
    // names make duplicates frequent, which is the point.
    const auto nameOf = [&]() {
        const int k = draw(pool.size() + 30);
        QString name = k < pool.size() ? pool[k] : QStringLiteral("Routine%1").arg(k - pool.size());
        return draw(3) == 0 ? name.toUpper() : draw(2) == 0 ? name.toLower() : name;
    };
    // The yardstick: a plain walk through the lists, a module's own programs in list order and
    // then its parent's. It uses no index, so the two searches can disagree.
    const auto lookedThrough = [&](const TraCodeModule* aModule, const QString& aName) -> TraProgram* {
        for (const TraCodeModule* m = aModule; m; m = GetParentCodeModule(m))
            for (TraProgram* p : m->GlobalPrograms())
                if (p->ProgramName.compare(aName, Qt::CaseInsensitive) == 0)
                    return p;
        return nullptr;
    };
    for (TraCodeModule* m : modules)
        for (int i = 0; i < 12; ++i) {
            auto* p = new TraProgram();
            p->SetChildType(21);
            p->ProgramName = nameOf();
            p->SetCodeModule(m);
        }
    // Programs that stand in no module. They belong to the test until one joins a module, and
    // those left at the end are deleted by hand.
    std::vector<TraProgram*> spares;
    for (int i = 0; i < 6; ++i) {
        auto* p = new TraProgram();
        p->SetChildType(21);
        p->ProgramName = nameOf();
        spares.push_back(p);
    }
    for (int step = 0; step < 400; ++step) {
        TraCodeModule* m = modules[size_t(draw(2))];
        // A copy of the list, as the step below may change the real one. An empty module gives a
        // null program, and the cases that use it check for that.
        const std::vector<TraProgram*> globals = m->GlobalPrograms();
        TraProgram* some = globals.empty() ? nullptr : globals[size_t(draw(int(globals.size())))];
        switch (draw(5)) {
        case 0:
        case 1:
            if (some)
                some->ProgramName = nameOf();
            break;
        case 2: {
            // A program named while outside the modules, or a new one.
            if (!spares.empty() && draw(2) == 0) {
                // This program had its name before it joined, so the index has to learn the name
                // from the joining, not from a write.
                spares.back()->SetCodeModule(m);
                spares.pop_back();
                break;
            }
            auto* p = new TraProgram();
            p->SetChildType(21);
            p->ProgramName = nameOf();
            p->SetCodeModule(m);
            break;
        }
        case 3:
            // About a third of these steps delete the program, a third take it out as a spare, and
            // the rest move it to a module that may be the one it is in. Moving it to its own
            // module must leave it findable too.
            if (some && draw(3) == 0)
                delete some;
            else if (some && draw(2) == 0) {
                // Taken out first and renamed afterwards: the old name must no longer lead to it,
                // and the new one must not bring it back.
                some->SetCodeModule(nullptr);
                some->ProgramName = nameOf();
                spares.push_back(some);
            } else if (some)
                some->SetCodeModule(modules[size_t(draw(2))]);
            break;
        default:
            // The name is emptied in place instead of being assigned, so the index has to notice
            // this kind of change as well. Several programs may then share the empty name.
            if (some)
                some->ProgramName.clear();
            break;
        }
        // Both modules are asked after each step, since a change in the parent also alters what
        // the child finds. That is 24 lookups a step, many of them for names nobody holds, where
        // both sides must answer null.
        for (TraCodeModule* asked : modules)
            for (int n = 0; n < 12; ++n) {
                const QString name = nameOf();
                ASSERT_EQ(asked->FindGlobalProgram(name), lookedThrough(asked, name))
                    << "step " << step << ", name \"" << qPrintable(name) << "\"";
            }
    }
    for (TraProgram* p : spares)
        delete p;
    // The expected name is worked out by trying 1, 2, 3 and so on with the plain walk. The loop
    // ends at 30 at the latest, because no program is ever called Routine30.
    EXPECT_EQ(f.module->UniqueProgramName(QStringLiteral("Routine")), [&] {
        for (int n = 1;; ++n)
            if (!lookedThrough(f.module, QStringLiteral("Routine%1").arg(n)))
                return QStringLiteral("Routine%1").arg(n);
    }());
}

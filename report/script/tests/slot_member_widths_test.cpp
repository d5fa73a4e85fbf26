// Report objects' number properties written from Double, Single and Currency sources (a
// variable, an operator over them, a function of the module's result, a sign) in the slot
// form against the node tree: a code module of a report holding Label1, F run through Main
// with slot forms off and on and parts on the tree switched off, so that F takes a form only
// when every statement of it, these writes too, is the form's own. Each case states what it
// must give.

#include "report/model/band_classes.h"
#include "report/model/report.h"
#include "report/model/report_classes.h"
#include "report/model/text_components.h"
#include "report/script/code_module.h"
#include "report/script/object_adapters.h"
#include "report/script/program.h"
#include "report/script/run.h"
#include "report/script/slot_form.h"
#include "report/script/tests/slot_form_runner.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>

namespace {

struct WidthCase {
    const char* name;
    const char* statements;  ///< F's body after its locals are set; Result is F's value
    const char* expected;    ///< Main's value as a text, or the failure
};

// X: Double, Z: Single, C: Currency; the functions Dbl, Sgl and Cur give N / 8 in their kinds.
const char* const kFunctions =
    "//@ global\nfunction Dbl(N: Integer): Double;\nbegin\n  Result := N / 8;\nend;\n"
    "//@ global\nfunction Sgl(N: Integer): Single;\nbegin\n  Result := N / 8;\nend;\n"
    "//@ global\nfunction Cur(N: Integer): Currency;\nbegin\n  Result := N / 8;\nend;\n";

const WidthCase kWidthCases[] = {
    {"a Double variable and an operator over it into Single properties",
     "  Label1.Left := X * 2.5;\n  Label1.Top := X;\n"
     "  Result := FloatToStr(Label1.Left) + ' ' + FloatToStr(Label1.Top);\n",
     "0.75 0.300000011920929"},
    {"a Single and a Currency variable, and their signs",
     "  Label1.Width := Z;\n  Label1.Height := C;\n  Label1.Left := -Z + 2;\n  Label1.Top := -C + 1;\n"
     "  Result := FloatToStr(Label1.Width) + ' ' + FloatToStr(Label1.Height) + ' ' + FloatToStr(Label1.Left) + ' ' +\n"
     "    FloatToStr(Label1.Top);\n",
     "1 0.428600013256073 1 0.571399986743927"},
    {"functions of the module giving a Double, a Single and a Currency",
     "  Label1.Left := Dbl(N);\n  Label1.Top := Sgl(N + 1);\n  Label1.Width := Cur(N + 2) * 4;\n"
     "  Label1.Height := Cur(N);\n"
     "  Result := FloatToStr(Label1.Left) + ' ' + FloatToStr(Label1.Top) + ' ' + FloatToStr(Label1.Width) + ' ' +\n"
     "    FloatToStr(Label1.Height);\n",
     "0.375 0.5 2.5 0.375"},
    {"an Integer property takes a Double and a Currency",
     "  Label1.spLeft := X * 10 + 0.5;\n  Result := IntToStr(Label1.spLeft);\n  Label1.spLeft := C * 7;\n"
     "  Result := Result + ' ' + IntToStr(Label1.spLeft);\n",
     "3 3"},
    {"writes in a loop, read back into a Double total",
     "  for I := 1 to N do\n  begin\n    X := X + 0.25;\n    Label1.Left := X;\n    T := T + Label1.Left;\n  end;\n"
     "  Result := FloatToStr(T);\n",
     "2.39999997615814"},
    {"a Double past a Single's range fails at the write's place",
     "  X := 1e300;\n  Label1.Left := X;\n  Result := 'not reached';\n",
     "*"},
};

/// A report with a detail band holding Label1, and its code module.
struct LabelReport {
    TComponent form;
    TppReport* report = new TppReport(&form);
    TppDetailBand* detail = new TppDetailBand(&form);
    TppLabel* label = new TppLabel(&form);
    TraCodeModule* module = nullptr;

    LabelReport() {
        script::RegisterCodeModuleClasses();
        report::RegisterReportClasses();
        script::RegisterObjectAdapters();
        report->SetName(QStringLiteral("ppReport1"));
        detail->SetReport(report);
        label->SetName(QStringLiteral("ppLabel1"));
        label->SetUserName(QStringLiteral("Label1"));
        label->SetBand(detail);
        module = TppReportModule::CreateForReport<TraCodeModule>(report);
    }
};

/// Main's outcome with slot forms on or off; aFormOfF: whether F took a form.
script::RunResult runMain(const QString& aText, bool aSlotForms, bool& aFormOfF) {
    script::SetSlotFormsEnabled(aSlotForms);
    LabelReport r;
    script::ReadCodeModuleText(*r.module, aText);
    r.module->CompileAll(true);
    TraProgram* main = r.module->FindGlobalProgram(QStringLiteral("Main"));
    script::RunResult result;
    if (main)
        result = script::RunProgram(*main);
    TraProgram* f = r.module->FindGlobalProgram(QStringLiteral("F"));
    aFormOfF = f && f->SlotForm();
    script::SetSlotFormsEnabled(true);
    return result;
}

TEST(SlotMemberWidths, number_properties_written_from_doubles_singles_and_currencies_in_the_form) {
    script::SetSlotTreePartsEnabled(false);
    for (const WidthCase& c : kWidthCases) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromLatin1(kFunctions) +
                             QStringLiteral("//@ global\nfunction F(N: Integer): String;\nvar\n  I: Integer;\n"
                                            "  X, T: Double;\n  Z: Single;\n  C: Currency;\nbegin\n"
                                            "  X := N / 10;\n  Z := N / 3;\n  C := N / 7;\n  T := 0;\n") +
                             QString::fromLatin1(c.statements) +
                             QStringLiteral("end;\n//@ global\nfunction Main: String;\nbegin\n  Result := F(3);\nend;\n");
        bool treeForm = false, slotForm = false;
        const script::RunResult tree = runMain(text, false, treeForm);
        const script::RunResult fast = runMain(text, true, slotForm);
        EXPECT_FALSE(treeForm);
        EXPECT_TRUE(slotForm);
        EXPECT_EQ(int(fast.outcome), int(tree.outcome));
        EXPECT_EQ(fast.text, tree.text);
        EXPECT_EQ(fast.failure, tree.failure);
        if (std::string(c.expected) == "*") {
            EXPECT_EQ(tree.outcome, script::Outcome::Failed);
            EXPECT_TRUE(tree.failure.contains(QStringLiteral("line 13, column"))) << tree.failure.toStdString();
        } else {
            EXPECT_EQ(tree.outcome == script::Outcome::Failed ? tree.failure : tree.text, QString::fromLatin1(c.expected));
        }
    }
    script::SetSlotTreePartsEnabled(true);
}

// A date property takes a number as its day number, whichever kind it comes in: an Integer,
// a Single, an Extended as well as a Double (a date variable takes only the last of them).
// A Currency is a kind a property's write has no buffer for: it writes nothing.
TEST(SlotMemberWidths, a_date_property_takes_a_number_of_every_kind_as_its_day_number) {
    const struct {
        const char* name;
        const char* source;
        const char* expected;
    } cases[] = {
        {"an Integer variable", "I", "7"},
        {"an Integer literal", "8", "8"},
        {"an Integer operator", "I + 2", "9"},
        {"an Extended literal", "9.5", "9.5"},
        {"an Extended variable", "E", "10.25"},
        {"a Single variable", "S", "11.5"},
        {"a Double variable", "D", "12.75"},
        {"a Currency variable", "C", "36526"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text =
            QStringLiteral("//@ global\nfunction F(N: Integer): String;\nvar\n  V: TppVariable;\n  I: Integer;\n"
                           "  E: Extended;\n  S: Single;\n  D: Double;\n  C: Currency;\nbegin\n"
                           "  I := N + 4;\n  E := 10.25;\n  S := 11.5;\n  D := 12.75;\n  C := 13;\n"
                           "  V := TppVariable.Create(nil);\n  V.DataType := dtDateTime;\n"
                           "  V.AsDateTime := EncodeDate(2000, 1, 1);\n  V.AsDateTime := ") +
            QString::fromLatin1(c.source) +
            QStringLiteral(";\n  Result := FloatToStr(V.AsDateTime);\n  V.Free;\nend;\n"
                           "//@ global\nfunction Main: String;\nbegin\n  Result := F(3);\nend;\n");
        const script::RunResult r = slottest::runBothWays(text);
        EXPECT_EQ(r.outcome == script::Outcome::Done ? r.text : r.failure, QString::fromLatin1(c.expected));
    }
}

}  // namespace

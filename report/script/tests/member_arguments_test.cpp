// Member reads with arguments run again and again in a handler (a field read on every record):
// a literal argument is passed once and kept, every other argument is evaluated afresh, and
// each read still answers for the record and the object in force.

#include "report/script/code_module.h"

#include "report/model/band_classes.h"
#include "report/model/data_pipeline.h"
#include "report/model/report.h"
#include "report/model/tests/report_fixtures.h"
#include "report/model/text_components.h"
#include "report/script/object_adapters.h"
#include "report/script/program.h"
#include "report/script/run.h"
#include "report/script/slot_form.h"

namespace {

using namespace reporttest;

/// A pipeline whose field values are the field's name and the current row ("A0"); the field
/// Next names the field to read on this row (A on even rows, B on odd ones).
class RowPipeline : public TppDataPipeline {
public:
    bool GetActive() const override { return true; }
    TppDataType GetFieldDataType(const QString&) const override { return TppDataType::dtString; }
    bool GetFieldNames(QStringList& aList) const override {
        aList = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("CD"), QStringLiteral("Next")};
        return true;
    }
    QString GetFieldNameForAlias(const QString& aAlias) const override { return aAlias; }
    QVariant GetFieldValue(const QString& aField) const override {
        if (aField == QLatin1String("Next")) return row % 2 ? QStringLiteral("B") : QStringLiteral("A");
        return aField + QString::number(row);
    }
    int row = 0;
};

struct MemberArguments : ReportTest {
    TComponent form;
    TppReport* report = nullptr;
    TppLabel* label = nullptr;
    RowPipeline* rows = nullptr;
    TraCodeModule* module = nullptr;

    void SetUp() override {
        ReportTest::SetUp();
        script::RegisterObjectAdapters();
        report = new TppReport(&form);
        report->SetName(QStringLiteral("ppReport1"));
        auto* detail = addBand<TppDetailBand>(report, QStringLiteral("ppDetailBand1"), 6000);
        label = place<TppLabel>(detail, QStringLiteral("ppLabel1"), 0, 0, 5000, 30000);
        rows = addPipeline(QStringLiteral("plRows"));
        module = TppReportModule::CreateForReport<TraCodeModule>(report);
    }
    RowPipeline* addPipeline(const QString& aName) {
        auto* p = new RowPipeline;
        p->setParent(&form);
        p->SetName(aName);
        p->SetUserName(aName);
        return p;
    }
    /// A handler of the report's page start that shows its reads in the label.
    void handle(const QString& aBody) {
        TraEventHandler* h = module->FindEventHandler(report, QStringLiteral("OnStartPage"));
        if (!h) h = module->CreateEventHandler(report, QStringLiteral("OnStartPage"));
        ASSERT_TRUE(h);
        QString body = aBody;
        h->SetSource(h->GetHeading() + body.replace(QStringLiteral("ppLabel1"), label->UserName()));
        module->CompileAll(true);
        ASSERT_TRUE(h->Compiled()) << aBody.toStdString();
    }
    /// Runs the handler once on each of the rows: the label's captions, each ended by ";".
    QString runOver(std::initializer_list<int> aRows) {
        QString shown;
        for (int row : aRows) {
            rows->row = row;
            label->SetCaption(QString());
            ppSendEventNotify(report, report, report::ciReportStartPage, nullptr);
            shown += label->Caption() + u';';
        }
        return shown;
    }
};

}  // namespace

TEST_F(MemberArguments, each_read_answers_for_the_current_record_whatever_its_argument) {
    struct Case {
        const char* read;  ///< the argument of plRows.FieldValues[...]
        const char* expected;  ///< after rows 0, 1, 2 and 3
    };
    const Case cases[] = {
        {"'A'", "A0;A1;A2;A3;"},
        {"UpperCase('b')", "B0;B1;B2;B3;"},          // a call of literals
        {"'C' + 'D'", "CD0;CD1;CD2;CD3;"},           // an expression of literals
        {"Field", "A0;B1;A2;B3;"},                   // a variable that changes on every row
        {"plRows.FieldValues['Next']", "A0;B1;A2;B3;"},  // a member read as the argument
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read);
        handle(QStringLiteral(
                   "var\r\n  Field: String;\r\nbegin\r\n  Field := plRows.FieldValues['Next'];\r\n"
                   "  ppLabel1.Caption := plRows.FieldValues[%1];\r\nend;")
                   .arg(QString::fromLatin1(c.read)));
        EXPECT_EQ(runOver({0, 1, 2, 3}), QString::fromLatin1(c.expected));
        // Run again from the start: nothing of the earlier rows is kept.
        EXPECT_EQ(runOver({0, 1, 2, 3}), QString::fromLatin1(c.expected));
    }
}

TEST_F(MemberArguments, a_literal_read_follows_the_object_its_name_stands_for) {
    handle(QStringLiteral("begin\r\n  ppLabel1.Caption := plRows.FieldValues['A'];\r\nend;"));
    EXPECT_EQ(runOver({1, 2}), QStringLiteral("A1;A2;"));
    // Another pipeline takes the name: the same handler reads it, at its own row.
    rows->SetName(QStringLiteral("plOld"));
    rows->SetUserName(QStringLiteral("plOld"));
    RowPipeline* old = rows;
    rows = addPipeline(QStringLiteral("plRows"));
    old->row = 7;
    EXPECT_EQ(runOver({5}), QStringLiteral("A5;"));
    // Back under its own name, the first pipeline is read again.
    delete rows;
    old->SetName(QStringLiteral("plRows"));
    old->SetUserName(QStringLiteral("plRows"));
    rows = old;
    EXPECT_EQ(runOver({3, 4}), QStringLiteral("A3;A4;"));
}

TEST_F(MemberArguments, a_variant_field_read_with_other_arguments_runs_in_the_form_as_on_the_tree) {
    // (A field's value is a Variant: read with a variable's or an expression's argument, inside
    // an expression, a comparison and a condition.)
    const QString body = QStringLiteral(
        "var\r\n  Field, Text: String;\r\n  V: Variant;\r\nbegin\r\n  Field := plRows.FieldValues['Next'];\r\n"
        "  Text := plRows.FieldValues[Field] + '-' + plRows.FieldValues[Field + 'D'];\r\n"
        "  if plRows.FieldValues[Field] = 'B1' then\r\n    Text := Text + '!';\r\n"
        "  V := plRows.FieldValues[LowerCase(Field)];\r\n  Text := Text + V;\r\n  V := Length(Text) mod 2 = 0;\r\n"
        "  if V then\r\n    Text := Text + '=';\r\n  ppLabel1.Caption := Text;\r\nend;");
    script::SetSlotFormsEnabled(false);
    handle(body);
    const QString onTree = runOver({0, 1, 2, 3});
    script::SetSlotFormsEnabled(true);
    script::SetSlotTreePartsEnabled(false);
    handle(QStringLiteral("begin\r\nend;"));  // (compiled afresh below, slot forms on)
    handle(body);
    const QString inForm = runOver({0, 1, 2, 3});
    TraEventHandler* h = module->FindEventHandler(report, QStringLiteral("OnStartPage"));
    const bool formed = h && h->SlotForm();
    script::SetSlotTreePartsEnabled(true);
    EXPECT_TRUE(formed);
    EXPECT_EQ(inForm, onTree);
    EXPECT_EQ(inForm, QStringLiteral("A0-AD0a0=;B1-BD1!b1;A2-AD2a2=;B3-BD3b3=;"));
}

TEST_F(MemberArguments, a_variant_field_read_with_an_argument_running_a_script_runs_in_the_form_as_on_the_tree) {
    // (G, a function of the module, names the field: the read's argument runs a script, given
    // when the member asks for it, inside expressions over Variants.)
    struct Case {
        const char* name;
        const char* statement;  ///< in F's loop over I; Result gathers the reads
        const char* expected;   ///< on row 2
    };
    const Case cases[] = {
        {"into a Variant and joined", "    V := plRows.FieldValues[G(Copy('AB', I mod 2 + 1, 1))];\n    Result := Result + V + ';';\n",
         "AD2;BD2;AD2;"},
        {"inside a text expression", "    Result := Result + plRows.FieldValues[G('C')] + '-' + plRows.FieldValues[G('')] + ';';\n",
         "CD2-D2;CD2-D2;CD2-D2;"},
        {"compared in a condition", "    if plRows.FieldValues[G(Copy('ABC', I + 1, 1))] = 'BD2' then\n      Result := Result + 'b'\n"
                                    "    else\n      Result := Result + 'n';\n",
         "nbn"},
        {"the argument's call counted", "    V := plRows.FieldValues[G('A')] + plRows.FieldValues[G('B')];\n"
                                        "    Result := Result + IntToStr(Calls) + V;\n",
         "2AD2BD24AD2BD26AD2BD2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QStringLiteral(
            "//@ var\nprocedure Variables;\nvar\n  Calls: Integer;\nbegin\nend;\n"
            "//@ global\nfunction G(S: String): String;\nbegin\n  Calls := Calls + 1;\n  Result := S + 'D';\nend;\n"
            "//@ global\nfunction F(N: Integer): String;\nvar\n  I: Integer;\n  V: Variant;\nbegin\n  Result := '';\n"
            "  Calls := 0;\n  for I := 0 to N do\n  begin\n%1  end;\nend;\n"
            "//@ global\nfunction Main: String;\nbegin\n  Result := F(2);\nend;\n")
                                 .arg(QString::fromLatin1(c.statement));
        rows->row = 2;
        const auto run = [&](bool aSlotForms, bool& aFormOfF) {
            script::SetSlotFormsEnabled(aSlotForms);
            module->Clear();
            script::ReadCodeModuleText(*module, text);
            module->CompileAll(true);
            TraProgram* main = module->FindGlobalProgram(QStringLiteral("Main"));
            const script::RunResult result = main ? script::RunProgram(*main) : script::RunResult{};
            TraProgram* f = module->FindGlobalProgram(QStringLiteral("F"));
            aFormOfF = f && f->SlotForm();
            script::SetSlotFormsEnabled(true);
            return result;
        };
        script::SetSlotTreePartsEnabled(false);
        bool treeForm = false, slotForm = false;
        const script::RunResult tree = run(false, treeForm);
        const script::RunResult fast = run(true, slotForm);
        script::SetSlotTreePartsEnabled(true);
        EXPECT_FALSE(treeForm);
        EXPECT_TRUE(slotForm);
        EXPECT_EQ(int(fast.outcome), int(tree.outcome));
        EXPECT_EQ(fast.text, tree.text);
        EXPECT_EQ(fast.failure, tree.failure);
        EXPECT_EQ(tree.outcome == script::Outcome::Failed ? tree.failure : tree.text, QString::fromLatin1(c.expected));
    }
}

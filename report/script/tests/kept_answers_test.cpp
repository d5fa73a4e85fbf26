// Answers the model keeps between reads (a string-list member's object and the lines it
// shows, a report's ColumnPositions in its units, a band's variables, a component's and a
// band's Index, the report's band of each kind) are never stale: each case reads a member,
// changes one thing it is made of, and reads again, and the second read must be what a fresh
// report given the same change reads. Each change is made once from a script (in the same run
// as the first read, and so through the same kept reads) and once through the model's own
// functions as the designer calls them (between two runs). Each case also checks that its
// change does change the read, so a kept answer that ignores the input fails.
//
// The lists a script holds stay the same object across reads (a variable holding a memo's
// Lines changes the memo, and sees what the designer changes).

#include "report/model/band_classes.h"
#include "report/model/memo.h"
#include "report/model/report.h"
#include "report/model/report_classes.h"
#include "report/model/text_components.h"
#include "report/model/script_adapter.h"
#include "report/model/variable.h"
#include "report/page/printer_list.h"
#include "report/page/resource_manager.h"
#include "report/page/units.h"
#include "report/script/code_module.h"
#include "report/script/object_adapters.h"
#include "report/script/program.h"
#include "report/script/run.h"
#include "report/script/slot_form.h"

#include "platform/format/format_settings.h"
#include "platform/print/testing/fake_catalog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kept_answers_test {

/// A report with a detail band holding a memo, a data-aware memo whose lines come from its
/// OnGetMemo (the `dbLines` here), two variables and a label, a summary band, and its code
/// module.
struct KeptReport {
    TComponent form;
    TppReport* report = new TppReport(&form);
    TppDetailBand* detail = new TppDetailBand(&form);
    TppSummaryBand* summary = new TppSummaryBand(&form);
    TppMemo* memo = new TppMemo(&form);
    TppDBMemo* dbMemo = new TppDBMemo(&form);
    TppVariable* variable1 = new TppVariable(&form);
    TppVariable* variable2 = new TppVariable(&form);
    TppLabel* label = new TppLabel(&form);
    TppDBCalc* calc = new TppDBCalc(&form);
    QStringList dbLines{QStringLiteral("north"), QStringLiteral("south")};
    TraCodeModule* module = nullptr;

    KeptReport() {
        script::RegisterCodeModuleClasses();
        report::RegisterReportClasses();
        script::RegisterObjectAdapters();
        report->SetName(QStringLiteral("ppReport1"));
        detail->SetReport(report);
        detail->SetUserName(QStringLiteral("Detail"));
        summary->SetReport(report);
        summary->SetUserName(QStringLiteral("Summary"));
        auto place = [this](TppComponent* c, const char* name, const char* userName) {
            c->SetName(QString::fromLatin1(name));
            c->SetUserName(QString::fromLatin1(userName));
            c->SetBand(detail);
        };
        place(label, "ppLabel1", "Label1");
        place(memo, "ppMemo1", "Memo1");
        place(variable1, "ppVariable1", "Variable1");
        place(dbMemo, "ppDBMemo1", "DBMemo1");
        place(variable2, "ppVariable2", "Variable2");
        place(calc, "ppDBCalc1", "DBCalc1");
        calc->SetDisplayFormat(QStringLiteral("#,0.00"));
        memo->SetLines({QStringLiteral("alpha"), QStringLiteral("beta")});
        memo->SetTabStopPositions({QStringLiteral("1"), QStringLiteral("2")});
        dbMemo->OnGetMemo = [this](QObject*, QStringList& aLines) { aLines = dbLines; };
        report->SetUnits(TppUnitType::utMillimeters);
        report->SetColumnPositions({QStringLiteral("10"), QStringLiteral("55.5")});
        module = TppReportModule::CreateForReport<TraCodeModule>(report);
    }

    /// Runs Main (a String function); its Result, or the run's failure text.
    QString run(const QString& aText) {
        script::ReadCodeModuleText(*module, aText);
        module->CompileAll(true);
        TraProgram* main = module->FindGlobalProgram(QStringLiteral("Main"));
        if (!main) return QStringLiteral("(no Main)");
        const script::RunResult result = script::RunProgram(*main);
        if (result.outcome != script::Outcome::Done) return QStringLiteral("failed: ") + result.failure;
        return result.text;
    }
};

/// Main with aBody; B(X) gives 'T' or 'F'.
QString mainOf(const QString& aBody) {
    return QStringLiteral("//@ global\nfunction B(X: Boolean): String;\nbegin\n  if X then Result := 'T' else Result := 'F';\nend;\n"
                          "//@ global\nfunction Main: String;\nvar\n  L: TStrings;\nbegin\n") +
           aBody + QStringLiteral("\nend;\n");
}

/// The numbered texts a case declared anew, each with the text it had before.
std::vector<std::pair<int, QString>>& textsDeclaredAnew() {
    static std::vector<std::pair<int, QString>> texts;
    return texts;
}

/// Declares numbered text N anew (put back by GlobalsBack).
void declareAnew(int N, const char* aText) {
    textsDeclaredAnew().emplace_back(N, base::MessageText(report::kTextBase + N));
    report::DeclareTexts({{N, aText}});
}

struct KeptCase {
    const char* what;
    /// A String expression reading the kept answer.
    const char* read;
    /// Statements changing one of its inputs from a script (none: no script change).
    const char* scriptChange;
    /// The same kind of change through the model's functions (none: no model change).
    std::function<void(KeptReport&)> modelChange;
    /// The change is one the next read puts right (what a script changed in a list that
    /// shows the object's lines, and the object does not take): the read gives what it gave
    /// before.
    bool readsAsBefore = false;
};

/// Lines of a string list as one text.
constexpr const char* kMemoLines = "Memo1.Lines.Text + IntToStr(Memo1.Lines.Count)";

const KeptCase kCases[] = {
    // A memo's Lines: its text, its lines, a held list, the designer's SetLines and SetText.
    {"memo lines after the memo's text", kMemoLines, "Memo1.Text := 'one';",
     [](KeptReport& r) { r.memo->SetText(QStringLiteral("one")); }},
    {"memo lines after its lines are set", kMemoLines, "Memo1.Lines.Text := 'gamma';",
     [](KeptReport& r) { r.memo->SetLines({QStringLiteral("gamma")}); }},
    {"memo lines after a line is added", kMemoLines, "Memo1.Lines.Add('delta');",
     [](KeptReport& r) { r.memo->SetLines(r.memo->Lines() << QStringLiteral("delta")); }},
    {"memo lines after a line is written over", kMemoLines, "Memo1.Lines[0] := 'omega';",
     [](KeptReport& r) {
         QStringList l = r.memo->Lines();
         l[0] = QStringLiteral("omega");
         r.memo->SetLines(l);
     }},
    {"memo lines after a held list changes", kMemoLines, "L := Memo1.Lines;\n  L.Delete(0);\n  L.Add('held');",
     nullptr},
    {"a held list after the memo changes", "L.Text + IntToStr(L.Count)",
     "Memo1.Lines.Clear;\n  Memo1.Lines.Add('fresh');", [](KeptReport& r) { r.memo->SetLines({QStringLiteral("fresh")}); }},
    {"memo lines after the memo's lines are cleared", kMemoLines, "Memo1.Lines.Clear;",
     [](KeptReport& r) { r.memo->SetLines({}); }},
    {"memo lines after another list is given", kMemoLines,
     "L := TStringList.Create;\n  L.Add('alpha');\n  L.Add('beta');\n  L.Add('x');\n  Memo1.Lines := L;",
     [](KeptReport& r) { r.memo->SetText(QStringLiteral("alpha\nbeta\nx")); }},
    {"memo lines' objects after one is given", "B(Memo1.Lines.Objects[0] = nil)",
     "Memo1.Lines.Objects[0] := Label1;", nullptr, true},
    {"a memo's tab stops", "Memo1.TabStopPositions.Text", "Memo1.TabStopPositions.Add('3');",
     [](KeptReport& r) { r.memo->SetTabStopPositions({QStringLiteral("4")}); }},
    {"a memo's print lines after a script changed its list", "Memo1.PrintLines.Text", "Memo1.PrintLines.Add('x');",
     nullptr, true},
    // A data-aware memo: its lines come from OnGetMemo at every read.
    {"a data-aware memo's lines after its data changes", "DBMemo1.Lines.Text + IntToStr(DBMemo1.Lines.Count)",
     nullptr, [](KeptReport& r) { r.dbLines = {QStringLiteral("east")}; }},
    {"a data-aware memo's lines with the same count", "DBMemo1.Lines.Text", nullptr,
     [](KeptReport& r) { r.dbLines = {QStringLiteral("west"), QStringLiteral("south")}; }},
    {"a data-aware memo's lines without automatic display", "DBMemo1.Lines.Text",
     "DBMemo1.AutoDisplay := False;\n  DBMemo1.Lines.Text := 'own';",
     [](KeptReport& r) {
         r.dbMemo->SetAutoDisplay(false);
         r.dbMemo->SetLines({QStringLiteral("own")});
     }},
    // The report's ColumnPositions, shown in its units.
    {"column positions after they are set", "TppReport(Detail.Report).ColumnPositions.Text", "TppReport(Detail.Report).ColumnPositions.Add('70');",
     [](KeptReport& r) { r.report->SetColumnPositions({QStringLiteral("20")}); }},
    {"column positions after the units change", "TppReport(Detail.Report).ColumnPositions.Text", "TppReport(Detail.Report).Units := utInches;",
     [](KeptReport& r) { r.report->SetUnits(TppUnitType::utMMThousandths); }},
    {"column positions after the decimal separator changes", "TppReport(Detail.Report).ColumnPositions.Text", nullptr,
     [](KeptReport&) {
         format::FormatSettings s = format::Settings();
         s.decimalSeparator = QLatin1Char(',');
         format::SetSettings(s);
     }},
    {"column positions in screen pixels after the screen's resolution changes", "TppReport(Detail.Report).ColumnPositions.Text",
     nullptr,
     [](KeptReport& r) {
         r.report->SetUnits(TppUnitType::utScreenPixels);
         report::SetScreenPixelsPerInch(144);
     }},
    // A band's variables, counted from its objects.
    {"a band's variables after one leaves it", "IntToStr(Detail.VariableCount) + Detail.Variables[0].UserName", nullptr,
     [](KeptReport& r) { r.variable1->SetBand(r.summary); }},
    {"a band's variables after one joins it", "IntToStr(Summary.VariableCount)", nullptr,
     [](KeptReport& r) { r.variable2->SetBand(r.summary); }},
    {"a band's variables after one is freed", "IntToStr(Detail.VariableCount) + Detail.Variables[0].UserName", nullptr,
     [](KeptReport& r) {
         delete r.variable1;
         r.variable1 = nullptr;
     }},
    {"a band's variables after their order changes", "Detail.Variables[0].UserName + Detail.Variables[1].UserName",
     nullptr, [](KeptReport& r) { r.detail->SendToBack(r.variable2); }},
    // A variable's CalcOrder, found among its band's variables.
    {"a variable's calculation order after another's is set", "IntToStr(Variable1.CalcOrder)",
     "Variable2.CalcOrder := 0;", [](KeptReport& r) { r.variable2->SetCalcOrder(0); }},
    {"a variable's calculation order after the band's order changes", "IntToStr(Variable1.CalcOrder)", nullptr,
     [](KeptReport& r) { r.detail->SendToBack(r.variable2); }},
    {"a variable's calculation order after another leaves the band", "IntToStr(Variable2.CalcOrder)", nullptr,
     [](KeptReport& r) { r.variable1->SetBand(r.summary); }},
    {"a band's variables after a variable is made there", "IntToStr(Detail.VariableCount)", nullptr,
     [](KeptReport& r) { (new TppVariable(&r.form))->SetBand(r.detail); }},
    // A component's place among its band's objects.
    {"an object's index after one before it leaves the band", "IntToStr(Variable2.Index)", "Label1.Band := Summary;",
     [](KeptReport& r) { r.label->SetBand(r.summary); }},
    {"an object's index after it moves to another band", "IntToStr(Variable1.Index)", "Variable1.Band := Summary;",
     [](KeptReport& r) { r.variable1->SetBand(r.summary); }},
    {"an object's index after the band's order changes", "IntToStr(Variable2.Index) + IntToStr(Label1.Index)", nullptr,
     [](KeptReport& r) { r.detail->SendToBack(r.variable2); }},
    {"an object's index after one before it is freed", "IntToStr(Variable2.Index)", nullptr,
     [](KeptReport& r) {
         delete r.label;
         r.label = nullptr;
     }},
    // A band's place among the report's bands, and the report's band of each kind.
    {"a band's index after a band before it leaves the report", "IntToStr(Summary.Index)", nullptr,
     [](KeptReport& r) { r.detail->SetReport(nullptr); }},
    {"a band's index after a band joins before it", "IntToStr(Summary.Index)", nullptr,
     [](KeptReport& r) { (new TppTitleBand(&r.form))->SetReport(r.report); }},
    {"the report's band of a kind after one joins", "B(TppReport(Detail.Report).TitleBand = nil)", nullptr,
     [](KeptReport& r) { (new TppTitleBand(&r.form))->SetReport(r.report); }},
    {"the report's band of a kind after it is freed", "B(TppReport(Detail.Report).SummaryBand = nil)", nullptr,
     [](KeptReport& r) {
         delete r.summary;
         r.summary = nullptr;
     }},
    {"the report's band of a kind after it leaves", "B(TppReport(Detail.Report).SummaryBand = nil)", nullptr,
     [](KeptReport& r) { r.summary->SetReport(nullptr); }},
    // The list of a memo's lines is kept between reads (a script cannot free it).
    {"memo lines after another memo's lines are read", kMemoLines,
     "Memo1.Lines.Add(DBMemo1.Lines[0] + Memo1.TabStopPositions[0]);", nullptr},
    // A memo's text is kept while its lines are the same.
    {"a memo's text after a line is added", "Memo1.Text", "Memo1.Lines.Add('gamma');",
     [](KeptReport& r) { r.memo->SetLines(r.memo->Lines() << QStringLiteral("gamma")); }},
    {"a memo's text after a line is written over", "Memo1.Text", "Memo1.Lines[1] := 'omega';", nullptr},
    {"a memo's text after it is written", "Memo1.Text", "Memo1.Text := 'one line';",
     [](KeptReport& r) { r.memo->SetText(QStringLiteral("one\r\ntwo")); }},
    // Descriptions are kept while what they are made of is the same.
    {"a label's description after its name changes", "TppLabel(Detail.Objects[0]).Description", nullptr,
     [](KeptReport& r) { r.label->SetUserName(QStringLiteral("Heading")); }},
    {"a label's description after its text changes", "Label1.Description", "Label1.Caption := 'other';",
     [](KeptReport& r) { r.label->SetCaption(QStringLiteral("other")); }},
    {"a variable's description after its name changes", "Detail.Variables[0].Description", nullptr,
     [](KeptReport& r) { r.variable1->SetUserName(QStringLiteral("Total")); }},
    // A calculation's value text is kept for the same value, format and settings.
    {"a calculation's text after the decimal separator changes", "DBCalc1.Text", nullptr,
     [](KeptReport&) {
         format::FormatSettings s = format::Settings();
         s.decimalSeparator = QLatin1Char(',');
         format::SetSettings(s);
     }},
    {"a calculation's text after its display format changes", "DBCalc1.Text", nullptr,
     [](KeptReport& r) { r.calc->SetDisplayFormat(QStringLiteral("0.000")); }},
    // Numbered texts are kept between reads: a text declared anew is read anew.
    {"a label's hint after its text is declared anew", "Label1.DefaultPropHint", nullptr,
     [](KeptReport&) { declareAnew(154, "Caption, set"); }},
    {"a data-aware memo's hint after its text is declared anew", "DBMemo1.DefaultPropHint", nullptr,
     [](KeptReport&) { declareAnew(203, "Field of data"); }},
};

/// Puts back what a case changes outside its report.
struct GlobalsBack {
    format::FormatSettings settings = format::Settings();
    ~GlobalsBack() {
        format::SetSettings(settings);
        report::SetScreenPixelsPerInch(0);
        // (The last declared first: the first one's text is the one from before the case.)
        for (auto it = textsDeclaredAnew().rbegin(); it != textsDeclaredAnew().rend(); ++it)
            base::DeclareMessage(report::kTextBase + it->first, it->second);
        textsDeclaredAnew().clear();
    }
};

TEST(KeptAnswers, every_change_of_what_a_kept_answer_is_made_of_is_seen_at_the_next_read) {
    int checked = 0;
    for (const bool slotForms : {true, false})
    for (const KeptCase& c : kCases) {
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(slotForms ? "in the slot form" : "on the node tree");
        script::SetSlotFormsEnabled(slotForms);
        const QString read = QString::fromLatin1(c.read);
        if (c.scriptChange) {
            SCOPED_TRACE("from a script");
            GlobalsBack back;
            const QString change = QString::fromLatin1(c.scriptChange);
            // A held list (L) is taken before the first read.
            const QString hold = read.startsWith(QLatin1String("L.")) ? QStringLiteral("  L := Memo1.Lines;\n") : QString();
            KeptReport kept;
            const QString twice = kept.run(mainOf(hold + QStringLiteral("  Result := ") + read + QStringLiteral(";\n  ") +
                                                  change + QStringLiteral("\n  Result := Result + '|' + ") + read +
                                                  QStringLiteral(";")));
            KeptReport fresh;
            const QString once = fresh.run(mainOf(hold + QStringLiteral("  ") + change + QStringLiteral("\n  Result := ") +
                                                  read + QStringLiteral(";")));
            KeptReport unchanged;
            const QString before = unchanged.run(mainOf(hold + QStringLiteral("  Result := ") + read + QStringLiteral(";")));
            ASSERT_FALSE(twice.startsWith(QLatin1String("failed"))) << twice.toStdString();
            ASSERT_FALSE(once.startsWith(QLatin1String("failed"))) << once.toStdString();
            if (c.readsAsBefore)
                EXPECT_EQ(once, before);
            else
                EXPECT_NE(once, before) << "the change changes nothing read";
            EXPECT_EQ(twice, before + QLatin1Char('|') + once);
            ++checked;
        }
        if (c.modelChange) {
            SCOPED_TRACE("through the model");
            GlobalsBack back;
            const QString hold = read.startsWith(QLatin1String("L.")) ? QStringLiteral("  L := Memo1.Lines;\n") : QString();
            const QString program = mainOf(hold + QStringLiteral("  Result := ") + read + QStringLiteral(";"));
            // (Both made before any change: a change of the program's settings is not one of
            // how the report was made.)
            KeptReport kept, fresh;
            const QString before = kept.run(program);
            ASSERT_FALSE(before.startsWith(QLatin1String("failed"))) << before.toStdString();
            c.modelChange(kept);
            const QString after = kept.run(program);
            c.modelChange(fresh);
            const QString once = fresh.run(program);
            EXPECT_NE(once, before) << "the change changes nothing read";
            EXPECT_EQ(after, once);
            ++checked;
        }
    }
    script::SetSlotFormsEnabled(true);
    EXPECT_GT(checked, 40);
}

TEST(KeptAnswers, a_list_a_script_holds_stays_the_members_object_and_changes_the_memo) {
    KeptReport r;
    const QString got = r.run(mainOf(
        "  L := Memo1.Lines;\n"
        "  if L = Memo1.Lines then Result := 'same' else Result := 'other';\n"
        "  L.Add('held');\n"
        "  if L = Memo1.Lines then Result := Result + ' same' else Result := Result + ' other';\n"
        "  Result := Result + ' ' + IntToStr(Memo1.Lines.Count) + ' ' + Memo1.Lines[2];"));
    EXPECT_EQ(got, QStringLiteral("same same 3 held"));
    EXPECT_EQ(r.memo->Lines(), (QStringList{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("held")}));
    // The designer's change is seen through the list the script held.
    r.memo->SetLines({QStringLiteral("designer")});
    EXPECT_EQ(r.run(mainOf("  L := Memo1.Lines;\n  Result := L.Text;")), QStringLiteral("designer\n"));
}

/// A catalogue of the named printers with a default.
std::unique_ptr<print::testing::FakeCatalog> catalogOf(const QStringList& aPrinters, const QString& aDefault) {
    auto catalog = std::make_unique<print::testing::FakeCatalog>();
    for (const QString& name : aPrinters) {
        print::PrinterEntry entry;
        entry.name = name;
        catalog->printers.push_back(entry);
    }
    catalog->defaultPrinter = aDefault;
    return catalog;
}

TEST(KeptAnswers, the_printer_list_a_setup_reads_follows_its_printer_and_the_catalogue) {
    print::testing::ScopedCatalog scoped(catalogOf({QStringLiteral("Alder"), QStringLiteral("Birch")}, QStringLiteral("Birch")),
                                         [] { report::ResetPrinterList(); });
    const QString read = mainOf(
        "  Result := TppReport(Detail.Report).PrinterSetup.PrinterDescription + '/' + TppReport(Detail.Report).PrinterSetup.PrinterNames.Text;");
    KeptReport r;
    EXPECT_EQ(r.run(read), QStringLiteral("Birch/Default\nAlder\nBirch\n"));
    // A script's change of printer, in the same run as a read before it.
    EXPECT_EQ(r.run(mainOf("  Result := TppReport(Detail.Report).PrinterSetup.PrinterDescription;\n"
                           "  TppReport(Detail.Report).PrinterSetup.PrinterName := 'Alder';\n"
                           "  Result := Result + '/' + TppReport(Detail.Report).PrinterSetup.PrinterDescription;")),
              QStringLiteral("Birch/Alder"));
    // The designer's.
    r.report->PrinterSetup()->SetPrinterName(QStringLiteral("Default"));
    EXPECT_EQ(r.run(read), QStringLiteral("Birch/Default\nAlder\nBirch\n"));
    // Another catalogue, read again after the list's reset.
    print::InstallCatalog(catalogOf({QStringLiteral("Cedar"), QStringLiteral("Alder")}, QStringLiteral("Cedar")));
    report::ResetPrinterList();
    EXPECT_EQ(r.run(read), QStringLiteral("Cedar/Default\nCedar\nAlder\n"));
}

}  // namespace kept_answers_test

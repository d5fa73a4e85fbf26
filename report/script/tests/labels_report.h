#pragma once

// A report whose detail band holds two labels and a variable (Label1, Label2 with the font
// Courier, Variable1), with its code module, for the tests that run a module's Main in a
// report with slot forms off and on; the expectation of a row's end; the switch of parts on the
// tree.

#include "report/model/band_classes.h"
#include "report/model/report.h"
#include "report/model/report_classes.h"
#include "report/model/text_components.h"
#include "report/model/variable.h"
#include "report/script/code_module.h"
#include "report/script/object_adapters.h"
#include "report/script/program.h"
#include "report/script/run.h"
#include "report/script/slot_form.h"
#include "report/script/tests/slot_form_runner.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>

namespace slottest {

/// A report with a detail band holding Label1, Label2 and Variable1, and its code module.
struct WriteReport {
    TComponent form;
    TppReport* report = new TppReport(&form);
    TppDetailBand* detail = new TppDetailBand(&form);
    TppLabel* label1 = new TppLabel(&form);
    TppLabel* label2 = new TppLabel(&form);
    TppVariable* variable = new TppVariable(&form);
    TraCodeModule* module = nullptr;

    WriteReport() {
        script::RegisterCodeModuleClasses();
        report::RegisterReportClasses();
        script::RegisterObjectAdapters();
        report->SetName(QStringLiteral("ppReport1"));
        detail->SetReport(report);
        label1->SetName(QStringLiteral("ppLabel1"));
        label1->SetUserName(QStringLiteral("Label1"));
        label1->SetBand(detail);
        label2->SetName(QStringLiteral("ppLabel2"));
        label2->SetUserName(QStringLiteral("Label2"));
        label2->SetBand(detail);
        label2->Font()->SetName(QStringLiteral("Courier"));
        variable->SetName(QStringLiteral("ppVariable1"));
        variable->SetUserName(QStringLiteral("Variable1"));
        variable->SetBand(detail);
        module = TppReportModule::CreateForReport<TraCodeModule>(report);
    }
};

/// Main's outcome with slot forms on or off; aFormOfF: whether F took a form.
inline script::RunResult runInReport(const QString& aText, bool aSlotForms, bool& aFormOfF) {
    script::SetSlotFormsEnabled(aSlotForms);
    WriteReport r;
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

/// A row's end as it expects it: Main's value as a text, or "*line L, column C" for a failure
/// placed there.
inline void expectRow(const char* aExpected, const script::RunResult& aTree) {
    const std::string expected = aExpected;
    if (!expected.empty() && expected[0] == '*') {
        EXPECT_EQ(aTree.outcome, script::Outcome::Failed);
        EXPECT_TRUE(aTree.failure.contains(QString::fromLatin1(aExpected + 1))) << aTree.failure.toStdString();
    } else {
        EXPECT_EQ(aTree.outcome == script::Outcome::Failed ? aTree.failure : aTree.text, QString::fromLatin1(aExpected));
    }
}

/// Runs aText in the report on the node tree and with slot forms: F runs in a form only with
/// them, both end alike, and the end is the row's aExpected (as expectRow takes it).
inline void expectRowInReport(const QString& aText, const char* aExpected) {
    bool treeForm = false, slotForm = false;
    const script::RunResult tree = runInReport(aText, false, treeForm);
    const script::RunResult fast = runInReport(aText, true, slotForm);
    EXPECT_FALSE(treeForm);
    EXPECT_TRUE(slotForm);
    expectSameEnd(fast, tree);
    expectRow(aExpected, tree);
}

/// Parts on the tree switched on or off while this stands (on again after).
struct TreeParts {
    explicit TreeParts(bool aOn) { script::SetSlotTreePartsEnabled(aOn); }
    ~TreeParts() { script::SetSlotTreePartsEnabled(true); }
};

}  // namespace slottest

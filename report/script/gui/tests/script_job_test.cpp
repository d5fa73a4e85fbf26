// A print job whose script never ends by itself: Cancel in the cancel dialog stops it within
// a second, the job ends as cancelled and no error box comes up.

#include "script_gui_fixture.h"

#include "report/model/custom_engine.h"
#include "report/output/gui/cancel_dialog.h"
#include "report/output/gui/output_forms.h"
#include "report/output/producer.h"
#include "report/output/report_page_source.h"
#include "report/script/code_module.h"

#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include <QApplication>
#include <QElapsedTimer>

using namespace scriptguitest;

TEST_F(ScriptGuiTest, cancel_in_the_cancel_dialog_ends_a_running_script_within_a_second_without_an_error) {
    report::InitializeOutputUnit();  // the text file device
    report::RegisterOutputForms();
    SampleReport r;
    TraCodeModule* module = TppReportModule::CreateForReport<TraCodeModule>(r.report);
    const QString band = r.detail->UserName();
    script::ReadCodeModuleText(*module, QStringLiteral("//@ handler %1 BeforePrint\nprocedure %1BeforePrint;\nvar\n"
                                                       "  N: Integer;\nbegin\n  %2.Caption := 'running';\n"
                                                       "  while True do\n    N := N + 1;\nend;\n")
                                            .arg(band, r.label->UserName()));
    module->BindEventHandlers();
    module->CompileAll(true);
    ASSERT_EQ(module->EventHandlers().size(), 1u);
    ASSERT_TRUE(module->EventHandlers()[0]->Compiled());

    // The package names go to the text file (a Text File export of nothing is refused).
    r.detail->SetSave(true);
    r.package->SetSave(true);
    report::ReportPageSource pages(r.report);
    TppProducer producer;
    producer.SetPageSource(&pages);
    producer.SetDeviceType(QStringLiteral("TextFile"));
    producer.SetShowPrintDialog(false);
    producer.SetShowCancelDialog(true);
    producer.SetModalCancelDialog(false);
    producer.SetTextFileName(r.dir.filePath(QStringLiteral("packages.txt")));

    testsupport::DialogAnswerer answers;
    QElapsedTimer sinceCancel;
    bool clicked = false;
    // Cancel once the dialog stands and the script runs (its first line has set the caption):
    // only the pending messages the script lets through reach the dialog's button. Should that
    // never come, the script is stopped so that the test ends.
    const auto cancelDialog = []() -> TppCancelDialog* {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<TppCancelDialog*>(w); dialog && dialog->isVisible()) return dialog;
        return nullptr;
    };
    testsupport::ActWhen cancel(
        [&] { return cancelDialog() && r.label->Caption() == QStringLiteral("running"); },
        [&] {
            sinceCancel.start();
            clicked = testsupport::Click(cancelDialog(), QStringLiteral("btnCancel"));
        },
        60000, [] { script::CancelFlag() = true; });
    EXPECT_NO_THROW(producer.Print());
    ASSERT_TRUE(clicked) << "the cancel dialog was not seen while the script ran";
    EXPECT_LT(sinceCancel.elapsed(), 1000);
    EXPECT_TRUE(producer.Cancelled());
    EXPECT_TRUE(answers.Prompts().isEmpty()) << answers.Prompts().join(u'|').toStdString();
    EXPECT_FALSE(r.report->Engine()->Busy());
    script::CancelFlag() = false;
}

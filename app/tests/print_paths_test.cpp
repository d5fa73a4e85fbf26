// Every way to print a report, in one table: the designer's File > Print, the Print of the
// designer's Preview page, the Report Explorer's Print and the Print of its preview window,
// and report-run --print --dialog. Each prints the same report of the sample database (its
// Debian packages, a query whose Priority criterion asks for its value) on a colour queue of a
// CUPS scheduler of the test's own, beside a monochrome default queue. On every way:
// - the value typed in the search dialog ("Optional", where the report keeps "Required") is
//   what the pages show, and the dialog opened again shows it;
// - the print dialog's Properties opens the queue's own options, and the one chosen there
//   reaches the job;
// - the progress dialog counts the pages of the range asked ("of 10"), and the queue takes the
//   ten pages as one job (a Cancel, which drops the job, is print_failures_test.cpp's);
// - the job went to the colour queue, in colour, from the report's lower tray.
// The previews also search again with their Auto Search button, and the pages follow the new
// value; a page past the end typed into the designer Preview's page box shows the last page; the designer's File > Print prints with the value typed for its Preview page (the
// report has a code module, so that page showed a snapshot of the report, reloaded after). Everything runs through the programs' own start-up and registrations.

#include "app/every_area.h"
#include "app/report_run.h"
#include "app/tests/package_report.h"

#include "core/gui/report_container.h"
#include "core/tests/designer_watch.h"
#include "core/tests/sample_main_window.h"

#include "report/data/data_view.h"
#include "report/data/engine_plugin.h"
#include "report/designer/explorer/item_list.h"
#include "report/designer/explorer/report_explorer.h"
#include "report/designer/explorer/report_explorer_form.h"
#include "report/designer/gui/designer_window.h"
#include "report/model/auto_search_field.h"
#include "report/model/band_classes.h"
#include "report/model/report.h"
#include "report/model/text_components.h"
#include "report/output/gui/auto_search_dialog.h"
#include "report/output/gui/auto_search_panels.h"
#include "report/output/gui/cancel_dialog.h"
#include "report/output/gui/print_dialog.h"
#include "report/output/gui/print_preview.h"
#include "report/output/gui/printer_properties.h"
#include "report/output/gui/viewer.h"
#include "report/output/screen_device.h"
#include "report/page/page.h"
#include "report/page/printer_list.h"
#include "report/page/printer_setup.h"
#include "report/script/code_module.h"
#include "report/script/program.h"

#include "platform/db/database.h"
#include "platform/print/testing/cups_test_server.h"

#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest/QTest>

#include <functional>

#include "test_paths.h"

namespace coretest {
namespace {

using testsupport::Click;
using testsupport::DialogAnswerer;
using testsupport::WaitFor;

const QString kQueue = QStringLiteral("DossaraPDF");
const QString kReportName = QStringLiteral("Packages by priority");
/// The value the report keeps for its criterion, and the values typed in the search dialog.
const QString kStored = QStringLiteral("Required");
const QString kTyped = QStringLiteral("Optional");
const QString kTypedAgain = QStringLiteral("Important");

/// The ways to print, each a row of the table.
enum class Way { DesignerPrint, DesignerPreviewPrint, ExplorerPrint, ExplorerPreviewPrint, ReportRun };

/// Watches for the progress dialog and records every status text it shows.
class StatusWatch : public QObject {
public:
    StatusWatch() { qApp->installEventFilter(this); }
    ~StatusWatch() override { qApp->removeEventFilter(this); }
    QStringList statuses;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
        auto* dialog = dynamic_cast<TppCancelDialog*>(aWatched);
        if (aEvent->type() != QEvent::Show || !dialog || m_watched.contains(dialog)) return false;
        m_watched << dialog;
        connect(dialog->memMessage, &QPlainTextEdit::textChanged, dialog,
                [this, dialog] { statuses << dialog->memMessage->toPlainText(); });
        return false;
    }

private:
    QList<QObject*> m_watched;
};

class PrintPaths : public SampleMainWindow {
protected:
    void SetUp() override {
        if (!m_server.Start()) GTEST_SKIP() << "no CUPS scheduler of our own: " << m_server.Error().toStdString();
        ASSERT_TRUE(m_server.AddPdfQueue(QStringLiteral("Mono"), true, false)) << m_server.Error().toStdString();
        ASSERT_TRUE(m_server.AddPdfQueue(kQueue, false, true)) << m_server.Error().toStdString();
        report::ResetPrinterList();
        PrepareMainWindow();
        app::RegisterReportAreas();
        core::InstallReportExplorer();
        OpenSample();
        ASSERT_TRUE(m_files.isValid());
        m_template = m_files.filePath(QStringLiteral("packages.rtm"));
        buildReport();
    }
    void TearDown() override {
        form.reset();
        core::RemoveReportExplorer();
        report::ResetPrinterList();
    }

    /// The report: a query of the sample's Packages table, by name, whose Priority criterion
    /// asks for its value; one line per package with its name and priority, on the colour
    /// queue's lower tray. Kept in a file and as an item of the Report Explorer.
    void buildReport() {
        db::Database database;
        database.SetDatabaseName(QStringLiteral("Sample"));
        database.SetDirectory(sample);
        database.Open();
        TComponent owner;
        const PackageReport made = BuildPackageReport(owner, kStored, true, 6000);
        TppReport* r = made.report;
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->AutoSearchFieldCount(), 1);
        ASSERT_TRUE(r->ShowAutoSearchDialog());
        // A code module (a handler of the detail band): the designer previews a snapshot of
        // the report and reloads it after, and the values typed for the preview outlive it.
        auto* code = TppReportModule::CreateForReport<TraCodeModule>(r);
        auto* handler = new TraEventHandler();
        handler->Loading = true;
        handler->SetComponentName(made.detail->UserName());
        handler->SetEventName(QStringLiteral("BeforePrint"));
        handler->ProgramName = made.detail->UserName() + QStringLiteral("BeforePrint");
        handler->SetSource(QStringLiteral("procedure %1;\r\nbegin\r\nend;").arg(handler->ProgramName));
        handler->SetCodeModule(code);
        handler->Loading = false;
        r->PrinterSetup()->SetPrinterName(kQueue);
        r->PrinterSetup()->SetPaperName(QStringLiteral("A4"));
        r->PrinterSetup()->SetBinName(QStringLiteral("Lower Tray"));
        r->PrinterSetup()->SetDocumentName(kReportName);
        made.view->SetActive(false);
        SaveReport(*r, m_template, sample, kReportName, QDateTime(QDate(2026, 3, 2), QTime(9, 30)));
    }

    /// The search dialog: its one criterion shows `aShown`; `aValue` is typed and OK clicked.
    static void answerSearch(DialogAnswerer& aAnswers, const QString& aShown, const QString& aValue) {
        aAnswers.ExpectModal<TppAutoSearchDialog>([aShown, aValue](TppAutoSearchDialog& d) {
            ASSERT_EQ(d.Panels().size(), 1u);
            auto* edit = d.Panels().front()->findChild<QLineEdit*>(QStringLiteral("edtValue"));
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->text(), aShown);
            edit->setText(aValue);
            d.Panels().front()->chkShowAll->setChecked(false);
            Click(&d, QStringLiteral("btnOK"));
        });
    }

    /// The print dialog: the colour queue chosen, its Properties opened and a media type of
    /// the queue's own chosen there, pages 1 to 10, OK. Then the progress dialog.
    void answerPrint(DialogAnswerer& aAnswers) {
        aAnswers.ExpectModal<TppPrintDialog>([this](TppPrintDialog& d) {
            ++m_printDialogs;
            d.cbxPrinters->setCurrentText(kQueue);
            EXPECT_EQ(d.cbxPrinters->currentText(), kQueue);
            Click(&d, QStringLiteral("btnPrinterProperties"));
            d.rdbPages->setChecked(true);
            d.edtPageRange->setText(QStringLiteral("1-10"));
            if (m_printDialogs == 1) grab(&d, QStringLiteral("print_dialog_pages_1_to_10"));
            Click(&d, QStringLiteral("btnOK"));
        });
        aAnswers.ExpectModal<TppPrinterProperties>([this](TppPrinterProperties& p) {
            ++m_propertiesShown;
            auto* mediaType = testsupport::FindControl<QComboBox>(&p, QStringLiteral("cbxMediaType"));
            ASSERT_NE(mediaType, nullptr);
            mediaType->setCurrentIndex(mediaType->findText(QStringLiteral("Label Sheets")));
            Click(&p, QStringLiteral("btnOK"));
        });
        aAnswers.ExpectModal<TppCancelDialog>([](TppCancelDialog& d) { EXPECT_EQ(d.windowTitle(), "Printing"); });
    }

    /// The packages and priorities shown on the viewer's page, one "<package> <priority>" a line.
    static QStringList shownRows(TppViewer* aViewer) {
        QStringList texts;
        const TppPage* page = aViewer->ScreenDevice()->DisplayedPage();
        for (int i = 0; page && i < page->GetDrawCommandCount(); ++i)
            if (auto* t = qobject_cast<TppDrawText*>(page->GetDrawCommand(i))) texts << t->Text();
        return texts;
    }
    static bool showsOnly(TppViewer* aViewer, const QString& aPriority) {
        const QStringList texts = shownRows(aViewer);
        const QStringList priorities{kStored, kTyped, kTypedAgain, QStringLiteral("Standard"), QStringLiteral("Extra")};
        int shown = 0;
        for (const QString& t : texts) {
            if (!priorities.contains(t)) continue;
            if (t != aPriority) return false;
            ++shown;
        }
        return shown > 0;
    }

    /// In a preview: the first page shows the typed value's packages; after printing, the
    /// Auto Search button shows the typed value again, and the value typed then is what the
    /// pages show next.
    void searchAgain(DialogAnswerer& aAnswers, TppViewer* aViewer, QWidget* aBar, const QString& aButton) {
        answerSearch(aAnswers, kTyped, kTypedAgain);
        auto* button = aBar->findChild<QToolButton*>(aButton);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisibleTo(aBar));
        button->click();
        EXPECT_TRUE(WaitFor([&] { return !aViewer->GetBusy() && showsOnly(aViewer, kTypedAgain); }, 30000))
            << shownRows(aViewer).join(u',').toStdString();
        ++m_searchedAgain;
    }

    /// Runs one way to print, answering every window it opens.
    void print(Way aWay, DialogAnswerer& aAnswers) {
        if (aWay == Way::ReportRun) {
            answerSearch(aAnswers, kStored, kTyped);
            answerPrint(aAnswers);
            EXPECT_EQ(report_run::Run({QStringLiteral("report-run"), m_template, QStringLiteral("--data"), sample,
                                       QStringLiteral("--print"), kQueue, QStringLiteral("--dialog")}),
                      0);
            return;
        }
        InReportExplorer(*form, aAnswers, kReportName, [&](TppReportExplorerForm& w) {
            switch (aWay) {
            case Way::DesignerPrint:
            case Way::DesignerPreviewPrint:
                WhenDesignerShows(form.get(), [&](TppDesignerWindow& d) { inDesigner(aWay, aAnswers, d); });
                ASSERT_TRUE(testsupport::TriggerAction(&w, QStringLiteral("mniFileDesign")));
                break;
            case Way::ExplorerPrint:
                answerSearch(aAnswers, kStored, kTyped);
                answerPrint(aAnswers);
                Click(&w, QStringLiteral("spbPrint"));
                break;
            case Way::ExplorerPreviewPrint:
                answerSearch(aAnswers, kStored, kTyped);
                aAnswers.ExpectModal<TppPrintPreview>([&](TppPrintPreview& p) {
                    p.resize(700, 600);
                    EXPECT_TRUE(WaitFor([&] { return !p.Viewer()->GetBusy() && showsOnly(p.Viewer(), kTyped); }, 30000))
                        << shownRows(p.Viewer()).join(u',').toStdString();
                    answerPrint(aAnswers);
                    Click(&p, QStringLiteral("spbPreviewPrint"));
                    searchAgain(aAnswers, p.Viewer(), &p, QStringLiteral("spbAutoSearch"));
                    grab(&p, QStringLiteral("explorer_preview_searched_again"));
                    p.Close();
                });
                // The records manager's explorer opens a report to its preview.
                ASSERT_TRUE(testsupport::TriggerAction(&w, QStringLiteral("mniFileOpen")));
                break;
            case Way::ReportRun: break;
            }
        });
    }

    void inDesigner(Way aWay, DialogAnswerer& aAnswers, TppDesignerWindow& d) {
        // The Preview page asks for the values before its first page.
        answerSearch(aAnswers, kStored, kTyped);
        ASSERT_TRUE(d.SelectPage(QStringLiteral("Preview")));
        TppViewer* viewer = d.Viewer();
        EXPECT_TRUE(WaitFor([&] { return !viewer->GetBusy() && showsOnly(viewer, kTyped); }, 30000))
            << shownRows(viewer).join(u',').toStdString();
        if (aWay == Way::DesignerPreviewPrint) {
            // A page past the end typed into the page box shows the last page, and says so.
            auto* pageBox = d.findChild<QLineEdit*>(QStringLiteral("mskPreviewPage"));
            ASSERT_NE(pageBox, nullptr);
            pageBox->setText(QStringLiteral("9999"));
            QTest::keyClick(pageBox, Qt::Key_Return);
            EXPECT_TRUE(WaitFor([&] { return !viewer->GetBusy(); }, 30000));
            const TppPage* shown = viewer->ScreenDevice()->DisplayedPage();
            ASSERT_TRUE(shown && shown->LastPage());
            EXPECT_GT(shown->AbsolutePageNo(), 10);
            EXPECT_EQ(pageBox->text(), QString::number(shown->AbsolutePageNo()));
            EXPECT_EQ(d.findChild<QStatusBar*>()->currentMessage(), QStringLiteral("Page %1 of %1").arg(shown->AbsolutePageNo()));
            // Typed as a user types: 0 is the first page; letters are not taken; Enter in an
            // empty box shows the page on display again; the box always ends with its number.
            for (const auto& [typed, page] : std::vector<std::pair<QString, int>>{{"0", 1}, {"7", 7}, {"", 7}, {"abc", 7}, {"0x3", 3}}) {
                pageBox->clear();
                QTest::keyClicks(pageBox, typed);
                QTest::keyClick(pageBox, Qt::Key_Return);
                EXPECT_TRUE(WaitFor([&] { return !viewer->GetBusy() && pageBox->text() == QString::number(page); }, 30000))
                    << "\"" << typed.toStdString() << "\" leaves " << pageBox->text().toStdString();
                EXPECT_EQ(viewer->ScreenDevice()->DisplayedPage()->AbsolutePageNo(), page) << typed.toStdString();
            }
            answerPrint(aAnswers);
            Click(&d, QStringLiteral("spbPreviewPrint"));
            searchAgain(aAnswers, viewer, &d, QStringLiteral("spbPreviewAutoSearch"));
            grab(&d, QStringLiteral("designer_preview_searched_again"));
            // Back on the Design page (the snapshot reloaded), the value typed last is kept.
            d.SelectPage(QStringLiteral("Design"));
            auto* r = qobject_cast<TppReport*>(d.GetReport());
            ASSERT_TRUE(r && r->AutoSearchFieldCount() == 1);
            EXPECT_TRUE(r->HasCodeModule());
            EXPECT_EQ(r->AutoSearchFields(0)->SearchExpression(), kTypedAgain);
            return;
        }
        // File > Print from the Design page prints with the values typed for the preview.
        d.SelectPage(QStringLiteral("Design"));
        answerPrint(aAnswers);
        ASSERT_TRUE(testsupport::TriggerAction(&d, QStringLiteral("mniFilePrint")));
    }

    print::testing::CupsTestServer m_server;
    QTemporaryDir m_files;
    QString m_template;
    int m_printDialogs = 0;
    int m_propertiesShown = 0;
    int m_searchedAgain = 0;
};

TEST_F(PrintPaths, every_way_to_print_applies_the_search_values_counts_the_range_and_prints_on_the_queue_asked) {
    const struct {
        const char* name;
        Way way;
        bool previews;  ///< the way shows a preview, whose Auto Search button searches again
    } ways[] = {
        {"designer File > Print", Way::DesignerPrint, false},
        {"designer Preview's Print", Way::DesignerPreviewPrint, true},
        {"Report Explorer's Print", Way::ExplorerPrint, false},
        {"Report Explorer preview's Print", Way::ExplorerPreviewPrint, true},
        {"report-run --print --dialog", Way::ReportRun, false},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.name);
        const size_t jobsBefore = m_server.Jobs().size();
        m_printDialogs = m_propertiesShown = m_searchedAgain = 0;
        StatusWatch watch;
        {
            DialogAnswerer answers;
            print(w.way, answers);
            EXPECT_EQ(answers.Pending(), 0) << answers.Prompts().join(u'\n').toStdString();
            EXPECT_EQ(answers.Messages().size(), 0u) << answers.Prompts().join(u'\n').toStdString();
        }
        EXPECT_EQ(m_printDialogs, 1);
        EXPECT_EQ(m_propertiesShown, 1);
        EXPECT_EQ(m_searchedAgain, w.previews ? 1 : 0);

        // The progress dialog counted the range.
        const QStringList printing = watch.statuses.filter(QStringLiteral("Printing page"));
        ASSERT_EQ(printing.size(), 10) << watch.statuses.join(u'\n').toStdString();
        for (int page = 1; page <= 10; ++page)
            EXPECT_TRUE(printing.at(page - 1).startsWith(QStringLiteral("Printing page %1 of 10 for report ").arg(page)))
                << printing.at(page - 1).toStdString();
        EXPECT_TRUE(printing.last().endsWith(QStringLiteral(" on the ") + kQueue)) << printing.last().toStdString();

        // The queue took one job of the ten pages, with the typed value's packages, on the
        // colour queue, in colour, from the lower tray, as a label sheet.
        ASSERT_TRUE(m_server.WaitForJobsDone(120000)) << m_server.Error().toStdString();
        const std::vector<print::testing::CupsTestServer::Job> jobs = m_server.Jobs();
        ASSERT_EQ(jobs.size(), jobsBefore + 1);
        ASSERT_FALSE(jobs.back().document.isEmpty());
        EXPECT_EQ(PdfPageCount(jobs.back().document), 10);
        const QString text = ProgramOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), jobs.back().document, QStringLiteral("-")});
        EXPECT_GT(text.count(kTyped), 40);
        EXPECT_EQ(text.count(kStored), 0);
        EXPECT_EQ(m_server.JobAttribute(QStringLiteral("job-printer-uri")).section(u'/', -1), kQueue);
        EXPECT_EQ(m_server.JobAttribute(QStringLiteral("print-color-mode")), "color");
        EXPECT_EQ(m_server.JobAttribute(QStringLiteral("media-source")), "bottom");
        EXPECT_EQ(m_server.JobAttribute(QStringLiteral("MediaType")), "Labels");
    }
}

}  // namespace
}  // namespace coretest

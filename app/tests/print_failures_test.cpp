// Printing where it can go wrong, drawn from a fixed seed: a way to print × the state of the
// queue × the pages asked for, each run through the programs' own start-up and registrations
// against a CUPS scheduler of the test's own (a grey default queue "Mono" and a colour queue
// "Colour", both copying their jobs into a PDF file), on a report of the sample database (the
// required packages, six to a page).
//
// The grammar the cases are drawn from:
// - ways to print: the designer's File > Print on its Design page, the Print button of the
//   designer's Preview page, the Report Explorer's Print, the Print button of the Report
//   Explorer's preview window, report-run --print QUEUE --dialog;
// - the queue's state: present (the report names the colour queue); deleted before the print
//   (named by the report, gone when the Print dialog opens; for report-run, which starts after
//   the deletion, a name it never saw); deleted while the Print dialog lists it (before OK);
//   rejecting jobs (cupsreject); a name that was never a queue (report-run --print NoSuchQueue
//   only: a template cannot keep such a name, reading it gives "Default"); no default queue
//   when the program started, the user choosing the colour queue in the Print dialog, or
//   leaving "Default", or choosing the colour queue and then "Default"; no default queue and
//   the report's queue deleted before the print, the user choosing "Default"; a default
//   queue set after the program started (the report names "Default");
// - the pages: all, a range within the report (2-3), a range past its end (900-950), and all
//   pages with a Cancel once the third page is being printed, by the Cancel button, by Escape,
//   or by the window's close box.
// Each case checks the scheduler's job list (one job on the expected queue, in its colour mode,
// with the expected pages; or none, and no output from any queue) and the messages the user
// got (none; the queue refused by name; the printer setup message; the job not accepted; no
// page of the range in the report).
// Left out: copies and collation, printing to a file, the Properties of a queue, a queue
// deleted while the job runs, a scheduler that stops, the search dialog of criteria asked at
// run time (print_paths_test.cpp has them).

#include "app/every_area.h"
#include "app/report_run.h"
#include "app/tests/package_report.h"

#include "core/gui/report_container.h"
#include "core/tests/designer_watch.h"
#include "core/tests/sample_main_window.h"

#include "report/data/data_view.h"
#include "report/data/engine_plugin.h"
#include "report/designer/explorer/report_explorer.h"
#include "report/designer/explorer/report_explorer_form.h"
#include "report/designer/gui/designer_window.h"
#include "report/model/report.h"
#include "report/output/gui/cancel_dialog.h"
#include "report/output/gui/print_dialog.h"
#include "report/output/gui/print_preview.h"
#include "report/output/gui/viewer.h"
#include "report/page/printer_list.h"
#include "report/page/printer_setup.h"

#include "platform/db/database.h"
#include "platform/print/testing/cups_test_server.h"

#include "testsupport/dialog_answerer.h"
#include "testsupport/loop_length.h"
#include "testsupport/widget_helpers.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <random>
#include <set>

#include "test_paths.h"

namespace coretest {
namespace {

using testsupport::Click;
using testsupport::DialogAnswerer;
using testsupport::WaitFor;

const QString kColour = QStringLiteral("Colour");
const QString kMono = QStringLiteral("Mono");
const QString kColourReport = QStringLiteral("Required packages on the colour queue");
const QString kDefaultReport = QStringLiteral("Required packages on the default queue");

enum class Way { DesignerPrint, DesignerPreviewPrint, ExplorerPrint, ExplorerPreviewPrint, ReportRun };
enum class Queue {
    Present,
    DeletedBefore,
    DeletedWhileListed,
    Rejecting,
    NeverAQueue,
    NoDefaultChosen,
    NoDefaultLeft,
    DefaultLater,
    NoDefaultChosenThenDefault,
    DeletedThenDefault
};
constexpr int kQueueStates = 10;
enum class Pages { All, Within, PastEnd, CancelButton, CancelEscape, CancelCloseBox };

const char* const kWayNames[] = {"designer File > Print", "designer Preview's Print", "Report Explorer's Print",
                                 "Report Explorer preview's Print", "report-run --print --dialog"};
const char* const kQueueNames[] = {"present", "deleted before the print", "deleted while listed", "rejecting jobs",
                                   "never a queue", "no default at start, colour chosen", "no default at start, Default left",
                                   "default set after the start", "no default at start, colour chosen, then Default",
                                   "no default at start, the report's queue deleted, Default chosen"};
const char* const kPagesNames[] = {"all", "2-3", "900-950", "Cancel clicked", "Escape pressed", "close box"};

struct Case {
    Way way;
    Queue queue;
    Pages pages;
};

/// What a case must leave: a job (queue, pages) or none, and the one message the user got.
struct Outcome {
    QString jobQueue;        ///< empty: no job at all
    int jobPages = 0;
    QString message;         ///< a pattern; empty: no message
    bool runFails = false;   ///< report-run ends with status 1
};

bool isCancel(Pages p) {
    return p == Pages::CancelButton || p == Pages::CancelEscape || p == Pages::CancelCloseBox;
}

/// The Print dialog's OK refuses the printer: it has gone, or "Default" names none.
bool refusedInDialog(const Case& c) {
    return c.queue == Queue::DeletedWhileListed || c.queue == Queue::NoDefaultLeft ||
           c.queue == Queue::NoDefaultChosenThenDefault || c.queue == Queue::DeletedThenDefault ||
           (c.queue == Queue::DeletedBefore && c.way != Way::ReportRun);
}

/// The report names "Default" rather than the colour queue.
bool namesDefault(Queue q) {
    return q == Queue::NoDefaultChosen || q == Queue::NoDefaultLeft || q == Queue::DefaultLater ||
           q == Queue::NoDefaultChosenThenDefault;
}

/// The print system names no default queue when the program starts.
bool noDefaultQueue(Queue q) { return namesDefault(q) || q == Queue::DeletedThenDefault; }

/// The queue the report names goes before the user prints (report-run: before it starts).
bool deletedBefore(Queue q) { return q == Queue::DeletedBefore || q == Queue::DeletedThenDefault; }

/// The expected outcome, from what the system must do (not from the code that does it).
Outcome expected(const Case& c, int reportPages) {
    Outcome o;
    const bool reportRun = c.way == Way::ReportRun;
    const QString refusedByName = QStringLiteral("^The printer \"Colour\" cannot be used");
    switch (c.queue) {
    case Queue::DeletedWhileListed: o.message = refusedByName; return o;
    case Queue::DeletedBefore:
        // report-run starts after the deletion: the name is one it never saw.
        if (!reportRun) {
            o.message = refusedByName;
            return o;
        }
        o.jobQueue = kMono;
        break;
    case Queue::NoDefaultLeft:
    case Queue::NoDefaultChosenThenDefault:
    case Queue::DeletedThenDefault:
        // "Default" names no queue: it is refused as such, whatever was chosen before.
        o.message = QStringLiteral("^There is no default printer: the print system \\(CUPS\\) names no default queue\\.");
        return o;
    case Queue::NeverAQueue: o.jobQueue = kMono; break;
    case Queue::Present:
    case Queue::Rejecting:
    case Queue::NoDefaultChosen:
    case Queue::DefaultLater: o.jobQueue = kColour; break;
    }
    if (isCancel(c.pages)) return Outcome{};
    if (c.pages == Pages::PastEnd) {
        o.jobQueue.clear();
        o.message = QStringLiteral("^The report has %1 pages, and none of the pages asked for \\(900-950\\) is among them")
                        .arg(reportPages);
        // Nothing printed: report-run also ends with status 1.
        o.runFails = reportRun;
        return o;
    }
    o.jobPages = c.pages == Pages::All ? reportPages : 2;
    if (c.queue == Queue::Rejecting) {
        o.jobQueue.clear();
        // report-run names the failure on its error output and ends with status 1.
        if (reportRun) o.runFails = true;
        else o.message = QStringLiteral("^The printer \"Colour\" did not accept the job: .*not accepting jobs");
    }
    return o;
}

/// The cases, drawn from a fixed seed until there are `aCount` and every queue state and page
/// choice has come at least once, and every way has had, on the queue present, a job printed,
/// a job cancelled and a range past the end; report-run alone takes the name that was never a
/// queue.
std::vector<Case> drawCases(int aCount) {
    std::mt19937 random(152);
    const auto draw = [&random](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    std::vector<Case> cases;
    std::set<int> queues, pages, printed, cancelled, pastEnd;
    const auto complete = [&] {
        return int(cases.size()) >= aCount && queues.size() == kQueueStates && pages.size() == 6 && printed.size() == 5 &&
               cancelled.size() == 5 && pastEnd.size() == 5;
    };
    while (!complete()) {
        Case c{Way(draw(5)), Queue(draw(kQueueStates)), Pages(draw(6))};
        if (c.queue == Queue::NeverAQueue && c.way != Way::ReportRun) c.way = Way::ReportRun;
        // Choosing in the Print dialog after another choice: the ways that show it on a queue
        // list read before (report-run reads the queues as it starts).
        if ((c.queue == Queue::NoDefaultChosenThenDefault || c.queue == Queue::DeletedThenDefault) && c.way == Way::ReportRun)
            c.way = Way::DesignerPrint;
        const bool present = c.queue == Queue::Present;
        const bool prints = present && (c.pages == Pages::All || c.pages == Pages::Within);
        const bool cancels = present && isCancel(c.pages);
        const bool endPassed = present && c.pages == Pages::PastEnd;
        const bool adds = !queues.count(int(c.queue)) || !pages.count(int(c.pages)) ||
                          (prints && !printed.count(int(c.way))) || (cancels && !cancelled.count(int(c.way))) ||
                          (endPassed && !pastEnd.count(int(c.way)));
        if (!adds && int(cases.size()) >= aCount) continue;
        queues.insert(int(c.queue));
        pages.insert(int(c.pages));
        if (prints) printed.insert(int(c.way));
        if (cancels) cancelled.insert(int(c.way));
        if (endPassed) pastEnd.insert(int(c.way));
        cases.push_back(c);
    }
    return cases;
}

/// Watches for the progress dialog and, once the third page is being printed, cancels the job
/// as the case says: the Cancel button, Escape, or the close box (the close event it sends).
class CancelAtThirdPage : public QObject {
public:
    explicit CancelAtThirdPage(Pages aHow) : m_how(aHow) {
        if (isCancel(aHow)) qApp->installEventFilter(this);
    }
    ~CancelAtThirdPage() override { qApp->removeEventFilter(this); }
    bool cancelled = false;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
        auto* dialog = dynamic_cast<TppCancelDialog*>(aWatched);
        if (aEvent->type() != QEvent::Show || !dialog || m_watched.contains(dialog)) return false;
        m_watched << dialog;
        connect(dialog->memMessage, &QPlainTextEdit::textChanged, dialog, [this, dialog] {
            if (cancelled || !dialog->memMessage->toPlainText().startsWith(QLatin1String("Printing page 3 "))) return;
            cancelled = true;
            if (m_how == Pages::CancelEscape) QTest::keyClick(dialog, Qt::Key_Escape);
            else if (m_how == Pages::CancelCloseBox) dialog->close();
            else Click(dialog, QStringLiteral("btnCancel"));
        });
        return false;
    }

private:
    Pages m_how;
    QList<QObject*> m_watched;
};

class PrintFailures : public SampleMainWindow {
protected:
    void SetUp() override {
        if (!m_server.Start()) GTEST_SKIP() << "no CUPS scheduler of our own: " << m_server.Error().toStdString();
        ASSERT_TRUE(m_server.AddPdfQueue(kMono, true, false)) << m_server.Error().toStdString();
        ASSERT_TRUE(m_server.AddPdfQueue(kColour, false, true)) << m_server.Error().toStdString();
        report::ResetPrinterList();
        PrepareMainWindow();
        app::RegisterReportAreas();
        core::InstallReportExplorer();
        OpenSample();
        ASSERT_TRUE(m_files.isValid());
        buildReport(kColourReport, kColour, m_files.filePath(QStringLiteral("colour.rtm")));
        buildReport(kDefaultReport, QStringLiteral("Default"), m_files.filePath(QStringLiteral("default.rtm")));
        m_reportPages = countPages();
    }
    void TearDown() override {
        form.reset();
        core::RemoveReportExplorer();
        report::ResetPrinterList();
    }

    /// The report: the sample's required packages by name, one to a band 45 mm high, on the
    /// printer named; kept in a file and as an item of the Report Explorer.
    void buildReport(const QString& aName, const QString& aPrinter, const QString& aFile) {
        db::Database database;
        database.SetDatabaseName(QStringLiteral("Sample"));
        database.SetDirectory(sample);
        database.Open();
        TComponent owner;
        const PackageReport made = BuildPackageReport(owner, QStringLiteral("Required"), false, 45000);
        ASSERT_NE(made.report, nullptr);
        made.report->PrinterSetup()->SetPrinterName(aPrinter);
        ASSERT_EQ(made.report->PrinterSetup()->PrinterName(), aPrinter);
        made.report->PrinterSetup()->SetPaperName(QStringLiteral("A4"));
        made.report->PrinterSetup()->SetDocumentName(aName);
        made.view->SetActive(false);
        SaveReport(*made.report, aFile, sample, aName, QDateTime(QDate(2026, 3, 9), QTime(8, 15)));
    }

    /// The report's pages, as report-run renders them.
    int countPages() {
        QTemporaryDir pictures;
        EXPECT_EQ(report_run::Run({QStringLiteral("report-run"), m_files.filePath(QStringLiteral("colour.rtm")),
                                   QStringLiteral("--data"), sample, QStringLiteral("--png"), pictures.path()}),
                  0);
        return int(QDir(pictures.path()).entryList({QStringLiteral("page-*.png")}).size());
    }

    /// The queues as the case's state wants them before the program "starts" (the printer list
    /// read afresh, as a program starting now reads it).
    void prepareQueues(Queue aQueue) {
        for (const QString& q : {kMono, kColour}) m_server.RemoveQueue(q);
        const bool noDefault = noDefaultQueue(aQueue);
        ASSERT_TRUE(m_server.AddPdfQueue(kMono, !noDefault, false)) << m_server.Error().toStdString();
        ASSERT_TRUE(m_server.AddPdfQueue(kColour, false, true)) << m_server.Error().toStdString();
        if (aQueue == Queue::Rejecting) {
            ASSERT_TRUE(m_server.RejectJobs(kColour)) << m_server.Error().toStdString();
        }
        report::ResetPrinterList();
        ASSERT_EQ(ppGetPrinterList()->GetDefaultPrinterName(), noDefault ? QString() : kMono);
        if (aQueue == Queue::DefaultLater) {
            ASSERT_TRUE(m_server.MakeDefault(kColour)) << m_server.Error().toStdString();
        }
        QFile::remove(m_server.OutputFile());
    }

    /// Just before the user prints: the queue the report names goes away.
    void beforePrint(const Case& c) {
        if (deletedBefore(c.queue) && c.way != Way::ReportRun) {
            EXPECT_TRUE(m_server.RemoveQueue(kColour)) << m_server.Error().toStdString();
        }
    }

    /// Chooses the printer as the user does: picked from the list.
    static void choosePrinter(TppPrintDialog& d, const QString& aName) {
        const int index = d.cbxPrinters->findText(aName);
        ASSERT_GE(index, 0) << aName.toStdString();
        d.cbxPrinters->setCurrentIndex(index);
        Q_EMIT d.cbxPrinters->activated(index);
    }

    /// The Print dialog as the user fills it for the case; after a refusal, Cancel.
    void answerPrint(DialogAnswerer& aAnswers, const Case& c, const Outcome& aOutcome) {
        aAnswers.ExpectModal<TppPrintDialog>([this, c, aOutcome, &aAnswers](TppPrintDialog& d) {
            ++m_printDialogs;
            if (deletedBefore(c.queue) && c.way != Way::ReportRun) {
                EXPECT_EQ(d.cbxPrinters->currentIndex(), -1);
                EXPECT_EQ(d.cbxPrinters->placeholderText(), kColour);
            }
            if (c.queue == Queue::NoDefaultChosen || c.queue == Queue::NoDefaultChosenThenDefault) {
                choosePrinter(d, kColour);
                // Type and Where are the queue's.
                EXPECT_FALSE(d.lblPrinterWhereDesc->text().isEmpty());
            }
            if (c.queue == Queue::NoDefaultChosenThenDefault || c.queue == Queue::DeletedThenDefault) {
                choosePrinter(d, QStringLiteral("Default"));
                EXPECT_EQ(d.cbxPrinters->currentText(), "Default");
                // "Default" names no queue: no Type, no Where.
                EXPECT_EQ(d.lblPrinterTypeDesc->text(), "");
                EXPECT_EQ(d.lblPrinterWhereDesc->text(), "");
            }
            if (c.queue == Queue::DeletedWhileListed) {
                EXPECT_EQ(d.cbxPrinters->currentText(), kColour);
                EXPECT_TRUE(m_server.RemoveQueue(kColour)) << m_server.Error().toStdString();
            }
            if (c.pages == Pages::Within || c.pages == Pages::PastEnd) {
                d.rdbPages->setChecked(true);
                d.edtPageRange->setText(c.pages == Pages::Within ? QStringLiteral("2-3") : QStringLiteral("900-950"));
            }
            const bool refused = refusedInDialog(c);
            if (refused) aAnswers.ExpectMessage(aOutcome.message, ui::Button::Ok, ui::MessageKind::Warning);
            Click(&d, QStringLiteral("btnOK"));
            if (!refused) return;
            EXPECT_TRUE(d.isVisible());  // the dialog stays for another choice
            Click(&d, QStringLiteral("btnCancel"));
        });
        if (refusedInDialog(c)) return;
        aAnswers.ExpectModal<TppCancelDialog>([](TppCancelDialog& d) { EXPECT_EQ(d.windowTitle(), "Printing"); });
        // The message the job ends with: the pages asked are not in the report, or the queue
        // did not take the job.
        if (!aOutcome.message.isEmpty()) aAnswers.ExpectMessage(aOutcome.message, ui::Button::Ok, std::nullopt);
    }

    /// Runs the case's way to print, answering every window it opens.
    void print(const Case& c, const Outcome& aOutcome, DialogAnswerer& aAnswers) {
        const QString item = namesDefault(c.queue) ? kDefaultReport : kColourReport;
        if (c.way == Way::ReportRun) {
            answerPrint(aAnswers, c, aOutcome);
            QString queue = kColour;
            if (c.queue == Queue::NeverAQueue) queue = QStringLiteral("NoSuchQueue");
            if (namesDefault(c.queue)) queue = QStringLiteral("Default");
            if (c.queue == Queue::DeletedBefore) {
                // The run starts after the queue went: a new process reads the printers anew.
                EXPECT_TRUE(m_server.RemoveQueue(kColour)) << m_server.Error().toStdString();
                report::ResetPrinterList();
            }
            const QString file = m_files.filePath(item == kColourReport ? QStringLiteral("colour.rtm") : QStringLiteral("default.rtm"));
            m_runStatus = report_run::Run({QStringLiteral("report-run"), file, QStringLiteral("--data"), sample,
                                           QStringLiteral("--print"), queue, QStringLiteral("--dialog")});
            return;
        }
        InReportExplorer(*form, aAnswers, item, [&](TppReportExplorerForm& w) {
            switch (c.way) {
            case Way::DesignerPrint:
            case Way::DesignerPreviewPrint:
                WhenDesignerShows(form.get(), [&](TppDesignerWindow& d) {
                    if (c.way == Way::DesignerPreviewPrint) {
                        ASSERT_TRUE(d.SelectPage(QStringLiteral("Preview")));
                        EXPECT_TRUE(WaitFor([&] { return !d.Viewer()->GetBusy(); }, 30000));
                        beforePrint(c);
                        answerPrint(aAnswers, c, aOutcome);
                        Click(&d, QStringLiteral("spbPreviewPrint"));
                        return;
                    }
                    beforePrint(c);
                    answerPrint(aAnswers, c, aOutcome);
                    ASSERT_TRUE(testsupport::TriggerAction(&d, QStringLiteral("mniFilePrint")));
                });
                ASSERT_TRUE(testsupport::TriggerAction(&w, QStringLiteral("mniFileDesign")));
                break;
            case Way::ExplorerPrint:
                beforePrint(c);
                answerPrint(aAnswers, c, aOutcome);
                Click(&w, QStringLiteral("spbPrint"));
                break;
            case Way::ExplorerPreviewPrint:
                aAnswers.ExpectModal<TppPrintPreview>([&](TppPrintPreview& p) {
                    EXPECT_TRUE(WaitFor([&] { return !p.Viewer()->GetBusy(); }, 30000));
                    beforePrint(c);
                    answerPrint(aAnswers, c, aOutcome);
                    Click(&p, QStringLiteral("spbPreviewPrint"));
                    p.Close();
                });
                ASSERT_TRUE(testsupport::TriggerAction(&w, QStringLiteral("mniFileOpen")));
                break;
            case Way::ReportRun: break;
            }
        });
    }

    print::testing::CupsTestServer m_server;
    QTemporaryDir m_files;
    int m_reportPages = 0;
    int m_printDialogs = 0;
    int m_runStatus = 0;
};

TEST_F(PrintFailures, every_way_to_print_ends_with_the_job_or_the_message_the_queue_and_the_pages_call_for) {
    ASSERT_GE(m_reportPages, 5);
    for (const Case& c : drawCases(testsupport::LoopLength(16, 48))) {
        const std::string name = std::string(kWayNames[int(c.way)]) + ", " + kQueueNames[int(c.queue)] + ", " +
                                 kPagesNames[int(c.pages)];
        SCOPED_TRACE(name);
        prepareQueues(c.queue);
        if (HasFatalFailure()) return;
        const Outcome outcome = expected(c, m_reportPages);
        const size_t jobsBefore = m_server.Jobs().size();
        m_printDialogs = 0;
        m_runStatus = 0;
        CancelAtThirdPage cancel(c.pages);
        {
            DialogAnswerer answers;
            print(c, outcome, answers);
            EXPECT_EQ(answers.Pending(), 0) << answers.Prompts().join(u'\n').toStdString();
            EXPECT_EQ(answers.Messages().size(), outcome.message.isEmpty() ? 0u : 1u) << answers.Prompts().join(u'\n').toStdString();
        }
        EXPECT_EQ(m_printDialogs, 1);
        EXPECT_EQ(m_runStatus, outcome.runFails ? 1 : 0);
        if (isCancel(c.pages) && !outcome.message.isEmpty()) {
            EXPECT_FALSE(cancel.cancelled);
        }
        const std::vector<print::testing::CupsTestServer::Job> jobs = m_server.Jobs();
        if (outcome.jobQueue.isEmpty()) {
            EXPECT_EQ(jobs.size(), jobsBefore);
            EXPECT_FALSE(QFileInfo::exists(m_server.OutputFile()));
            continue;
        }
        // The next cases run whatever this one found (a generator shows every case that fails).
        EXPECT_EQ(jobs.size(), jobsBefore + 1);
        if (jobs.size() != jobsBefore + 1) continue;
        EXPECT_EQ(m_server.JobAttribute(QStringLiteral("job-printer-uri")).section(u'/', -1), outcome.jobQueue);
        EXPECT_EQ(m_server.JobAttribute(QStringLiteral("print-color-mode")), outcome.jobQueue == kColour ? "color" : "monochrome");
        EXPECT_FALSE(jobs.back().document.isEmpty());
        EXPECT_EQ(PdfPageCount(jobs.back().document), outcome.jobPages);
    }
}

}  // namespace
}  // namespace coretest

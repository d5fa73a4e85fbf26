/*
 * Drives TppProducer::Print() through whole jobs and judges them by the PDF written, the dialogs
 * shown, the events fired and the state left behind. Many jobs go to a fake printer that writes to
 * a test file, others to a CUPS scheduler the test starts itself; those are skipped when it cannot
 * start. Dialogs are answered by windowless fakes put in the form registry or by a DialogAnswerer,
 * whose expectations must be queued before the call that opens the dialog. The printer list and
 * the registry outlive a single test, so tests reset what they changed. The last two tests check
 * the collation picture and the producer's RTTI.
 */
#include "report/output/producer.h"
#include "report/output/producer_adapters.h"
#include "testsupport/qt_printers.h"

#include "report/model/errors.h"
#include "report/output/dialog_registry.h"
#include "report/output/gui/cancel_dialog.h"
#include "report/output/gui/output_forms.h"
#include "report/output/gui/print_dialog.h"
#include "report/output/gui/printer_properties.h"
#include "report/output/printer.h"
#include "report/output/printer_device.h"
#include "report/output/publisher.h"
#include "report/output/screen_device.h"
#include "report/output/tests/output_fixtures.h"
#include "report/output/tests/recording_device.h"
#include "report/page/draw_command.h"
#include "report/page/printer_list.h"
#include "report/page/units.h"
#include "testsupport/dialog_answerer.h"
#include "testsupport/temp_folder.h"
#include "testsupport/widget_helpers.h"

#include "platform/print/testing/cups_test_server.h"
#include "platform/print/testing/fake_catalog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace {

using outputtest::FakeReport;
using outputtest::pdfPrinter;
using print::testing::FakeCatalog;
using print::testing::ScopedCatalog;

/// A print dialog without a window: the test decides what the user does.
class FakePrintDialog : public TppCustomPrintDialog {
public:
    // The QObject argument is ignored: nothing here ties the dialog to it.
    explicit FakePrintDialog(QObject*) {}
    // Static because the producer creates the dialog itself during Print(), so a test has no
    // instance to set up beforehand. It must be assigned before Print() is called.
    static inline std::function<report::ModalResult(FakePrintDialog&)> onShow;
    // Counts calls of Init(), not constructions, so a value of 1 also proves that the producer
    // initialised the dialog.
    static inline int created = 0;
    void Init() override { ++created; }
    // The hook runs while Print() waits for the answer and may change the dialog's Printer first,
    // as a user would. With no hook set, the dialog answers mrOk as if its defaults had been
    // accepted.
    report::ModalResult ShowModal() override { return onShow ? onShow(*this) : report::ModalResult::mrOk; }
    void Show() override {}
    void Close() override {}
    bool IsShowing() const override { return false; }
    void EndModal(report::ModalResult) override {}
};

/// A preview form without a window: shown modally, it is activated once and closed.
class FakePreviewer : public TppCustomPreviewer {
public:
    explicit FakePreviewer(QObject*) {}
    // SetUp() of the fixture does not reset this counter, so a test that reads it sets it to 0
    // itself.
    static inline int shown = 0;
    // DoActivate() stands for the window becoming active, which is when the preview publishes the
    // report. It runs before mrOk is returned, so the publishing is over when the producer goes on
    // to close the form.
    report::ModalResult ShowModal() override {
        ++shown;
        DoActivate();
        return report::ModalResult::mrOk;
    }
    void Show() override {}
    void Close() override {}
    bool IsShowing() const override { return false; }
    void EndModal(report::ModalResult) override {}
};

// Blocks until the tool ends, for at most 300000 ms (five minutes), and returns its standard
// output alone. A tool that cannot be started gives an empty string, which the callers see as text
// without a match.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(300000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Takes the number from the "Pages:" line pdfinfo prints. Without such a line, as for a missing
// file, the result is -1, which no expected page count can equal.
int pdfPages(const QString& file) {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run(QStringLiteral("pdfinfo"), {file}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

/// The "Line <n>" numbers of the PDF's pages, in page order.
std::vector<int> pdfPageOrder(const QString& file) {
    std::vector<int> order;
    // The "-" sends the text to standard output, where pdftotext ends each page with a form feed
    // (0x0C). Splitting there gives one piece per page and an empty piece after the last, which
    // matches nothing below.
    const QStringList pages = run(QStringLiteral("pdftotext"), {file, QStringLiteral("-")}).split(QChar(0x0C));
    for (const QString& page : pages) {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Line (\\d+) of the run")).match(page);
        // A page without the line adds no entry, so the result can be shorter than the document; a
        // page printed twice adds its number twice, which is how copies show up.
        if (m.hasMatch()) order.push_back(m.captured(1).toInt());
    }
    return order;
}

/// The producer prints the report on the printer, with the print and progress dialogs or not.
void printOnThePrinter(TppProducer& aProducer, FakeReport& aReport, bool aPrintDialog, bool aCancelDialog) {
    // These calls only prepare the job; the caller still has to call Print(). The producer is
    // given the address of aReport, so the report must live until the job is over.
    aProducer.SetPageSource(&aReport);
    aProducer.SetDeviceType(QStringLiteral("Printer"));
    aProducer.SetShowPrintDialog(aPrintDialog);
    aProducer.SetShowCancelDialog(aCancelDialog);
}

// Fixture of the tests that use a TppProducer of their own. It keeps the static state of the fakes
// and the form registry from passing from one test to the next.
class Producer : public outputtest::OutputFormsTest {
protected:
    void SetUp() override {
        OutputFormsTest::SetUp();
        // A hook may capture locals of the test that set it by reference, and those are gone by
        // now, so it must not survive into this test.
        FakePrintDialog::onShow = nullptr;
        FakePrintDialog::created = 0;
    }
    void TearDown() override {
        // Runs after each test, also one that registered nothing. Tests that expect the real
        // TppPrintDialog would otherwise meet a fake left over from an earlier one.
        report::UnRegisterForm<TppCustomPrintDialog>();
        report::UnRegisterForm<TppCustomPreviewer>();
        OutputFormsTest::TearDown();
    }
    // Holds the dialogs and messages a test expects. Pending() is the number still unanswered, so
    // comparing it with 0 after Print() proves that the expected ones really appeared.
    testsupport::DialogAnswerer answers;
};

TEST_F(Producer, without_a_printer_the_job_stops_with_the_printer_setup_message) {
    // A FakeCatalog with nothing added stands for a system without printers, which is why
    // ppGetPrinter() is null at the end.
    ScopedCatalog scoped(std::make_unique<FakeCatalog>(), report::ResetPrinterList);
    FakeReport report(3);
    TppProducer producer;
    producer.SetPageSource(&report);
    producer.SetDeviceType(QStringLiteral("Printer"));
    producer.SetShowPrintDialog(false);
    // The text is a regular expression, hence the anchors and the escaped brackets and full stop.
    // It is queued before Print() because the message is answered while Print() is still running.
    answers.ExpectMessage(QStringLiteral("^The print system \\(CUPS\\) cannot print due to a problem with the current printer setup\\.$"),
                          ui::Button::Ok, ui::MessageKind::Warning);
    producer.Print();
    // The refusal has to come before the report is generated: with 0 generations no page was built
    // for a printer that does not exist.
    EXPECT_EQ(report.generations, 0);
    EXPECT_FALSE(producer.Producing());
    EXPECT_EQ(producer.PrinterDevice(), nullptr);
    EXPECT_EQ(ppGetPrinter(), nullptr);
}

TEST_F(Producer, cancelling_the_print_dialog_prints_nothing_and_keeps_the_printer_setup) {
    ScopedCatalog scoped(pdfPrinter(FilePath(QStringLiteral("out.pdf"))), report::ResetPrinterList);
    report::RegisterForm<TppCustomPrintDialog, FakePrintDialog>();
    FakeReport report(3);
    TppProducer producer;
    producer.SetPageSource(&report);
    producer.SetDeviceType(QStringLiteral("Printer"));
    // The producer has to pass this page on to the dialog's page request, where the hook checks
    // it.
    producer.SetCurrentPage(2);
    int closed = 0;
    producer.OnPrintDialogClose = [&](QObject*) { ++closed; };
    // The hook changes the copies and the orientation and only then cancels. The checks after
    // Print() show that neither change reached the producer's own setup.
    FakePrintDialog::onShow = [](FakePrintDialog& d) {
        EXPECT_EQ(d.PageRequest()->PageRequested(), 2);
        d.Printer->PrinterSetup()->SetCopies(4);
        d.Printer->PrinterSetup()->SetOrientation(TPrinterOrientation::poLandscape);
        // The local variable named report does not get in the way: a name in front of :: is looked
        // up among namespaces and types only.
        return report::ModalResult::mrCancel;
    };
    producer.Print();
    EXPECT_EQ(FakePrintDialog::created, 1);
    // The close event is fired for a cancelled dialog too, not just for an accepted one.
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(report.generations, 0);
    EXPECT_EQ(producer.PrinterSetup()->Copies(), 1);
    EXPECT_EQ(producer.PrinterSetup()->Orientation(), TPrinterOrientation::poPortrait);
    // The producer lets go of the dialog once it has been answered, so its accessor is null again
    // after the job.
    EXPECT_EQ(producer.PrintDialog(), nullptr);
    EXPECT_FALSE(QFile::exists(FilePath(QStringLiteral("out.pdf"))));
}

// Copies are made by the printer device: collated copies by publishing the job again into
// the same document, uncollated ones page by page. The setup chosen in the print dialog is
// used for the job and the report's own is restored afterwards.
TEST_F(Producer, copies_come_out_collated_or_page_by_page_and_the_setup_is_restored) {
    const QString pdf = FilePath(QStringLiteral("out.pdf"));
    ScopedCatalog scoped(pdfPrinter(pdf), report::ResetPrinterList);
    report::RegisterForm<TppCustomPrintDialog, FakePrintDialog>();
    // Two copies of pages 1 to 3: collated gives the whole run twice, 1 2 3 1 2 3; uncollated
    // repeats each page in place, 1 1 2 2 3 3.
    static const struct {
        bool collation;
        std::vector<int> order;
    } cases[] = {{true, {1, 2, 3, 1, 2, 3}}, {false, {1, 1, 2, 2, 3, 3}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.collation);
        // Both cases write to the same path, so the file of the first must not be taken for the
        // output of the second.
        QFile::remove(pdf);
        FakeReport report(3);
        TppProducer producer;
        // The report's pages use the producer's own setup object, so what the dialog chooses for
        // the job applies to them as well.
        report.setup = producer.PrinterSetup();
        producer.SetPageSource(&report);
        producer.SetDeviceType(QStringLiteral("Printer"));
        producer.SetShowCancelDialog(false);
        // With the cache on, the second collated pass can be served without asking the report
        // again, which the count of one generation below relies on.
        report.cachePages = true;
        FakePrintDialog::onShow = [&](FakePrintDialog& d) {
            d.Printer->PrinterSetup()->SetCopies(2);
            d.Printer->PrinterSetup()->SetCollation(c.collation);
            return report::ModalResult::mrOk;
        };
        int afterPrint = 0;
        producer.AfterPrint = [&](QObject*) { ++afterPrint; };
        producer.Print();
        EXPECT_TRUE(producer.Publisher()->CachePages());  // taken from the report as the job started
        EXPECT_EQ(pdfPageOrder(pdf), c.order);
        EXPECT_EQ(report.generations, 1);  // the second collated pass comes from the cache
        EXPECT_EQ(producer.PrinterSetup()->Copies(), 1);
        // The uncollated case is the telling one: its dialog switched collation off, so true here
        // means the old setup was put back. In the collated case the value was true all along.
        EXPECT_TRUE(producer.PrinterSetup()->Collation());
        // At least one call is asked for, not exactly one, so the test does not fix how often the
        // event fires in a job.
        EXPECT_GE(afterPrint, 1);
        EXPECT_FALSE(producer.Producing());
    }
}

TEST_F(Producer, the_progress_dialog_shows_the_page_and_its_cancel_stops_the_job) {
    const QString pdf = FilePath(QStringLiteral("out.pdf"));
    ScopedCatalog scoped(pdfPrinter(pdf), report::ResetPrinterList);
    FakeReport report(6);
    TppProducer producer;
    producer.SetPageSource(&report);
    producer.SetDeviceType(QStringLiteral("Printer"));
    producer.SetShowPrintDialog(false);
    int cancelled = 0;
    producer.OnCancel = [&](QObject*) { ++cancelled; };
    QString statusAtPage2;
    // Called by the report after each page, in the middle of Print(). The cancel is clicked from
    // here because the progress dialog exists only while the job runs.
    report.afterPage = [&](int no) {
        if (no != 2) return;
        auto* dialog = dynamic_cast<TppCancelDialog*>(producer.CancelDialog());
        // A failed ASSERT leaves only this lambda, not the test. Print() then runs on without the
        // cancel and the checks after it fail as well.
        ASSERT_NE(dialog, nullptr);
        // The text is copied now because the dialog no longer exists when Print() returns.
        statusAtPage2 = testsupport::FindControl<QPlainTextEdit>(dialog, QStringLiteral("memMessage"))->toPlainText();
        testsupport::GrabToPng(dialog, QStringLiteral("report_progress_dialog"));
        EXPECT_TRUE(testsupport::Click(dialog, QStringLiteral("btnCancel")));
    };
    // Answers the progress dialog's modal loop. It only looks at the dialog; the cancel itself
    // comes from the afterPage hook above.
    answers.ExpectModal<TppCancelDialog>([](TppCancelDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Printing");
        EXPECT_TRUE(d.btnCancel->isEnabled());
    });
    producer.Print();
    // The text has no "of n" here, unlike the page range job of LongJob below, whose text reads
    // "page 2 of 8".
    EXPECT_EQ(statusAtPage2, "Printing page 2 for report Package list on the Office Laser");
    EXPECT_EQ(cancelled, 1);
    // The report has six pages, but the cancel clicked after page 2 takes effect before page 3 is
    // generated.
    EXPECT_EQ(report.generated, (std::vector<int>{1, 2}));
    EXPECT_EQ(producer.CancelDialog(), nullptr);
    // The cancelled job is dropped: the printer gets nothing of it.
    EXPECT_FALSE(QFileInfo::exists(pdf));
}

// A long job stops at the Cancel and is dropped: nothing reaches the printer, whether the
// report generates the pages or the publisher serves them from its cache (the preview had
// shown them), and whether Cancel is clicked, Escape pressed or the window's close box used;
// the progress dialog counts the pages of the range asked, not the whole report's.
class LongJob : public outputtest::PackagePagesReport {
protected:
    // This fixture does not derive from Producer, so it brings an answerer of its own.
    testsupport::DialogAnswerer answers;
};

TEST_F(LongJob, cancel_stops_a_range_at_once_and_the_dialog_counts_the_range) {
    enum class How { Click, Escape, CloseBox };
    const struct {
        const char* name;
        bool cachePages;
        How how;  ///< how the user cancels
    } cases[] = {{"generated", false, How::Click},
                 {"served from the cache", true, How::Click},
                 {"Escape pressed", false, How::Escape},
                 {"close box", true, How::CloseBox}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case its own file, for example served_from_the_cache.pdf, so the check that
        // no file exists cannot be confused by another case.
        const QString pdf = FilePath(QString::fromLatin1(c.name).replace(u' ', u'_') + QStringLiteral(".pdf"));
        ScopedCatalog scoped(pdfPrinter(pdf), report::ResetPrinterList);
        report->SetCachePages(c.cachePages);
        // A new producer for each case: the pages cached by the publisher and the handlers set
        // below must not carry over to the next one.
        producer = std::make_unique<TppProducer>();
        producer->SetPageSource(pages.get());

        // The preview went through the first eight pages and then to the last one.
        {
            // The screen device lives only in this block, so it is gone before the job starts,
            // while the publisher keeps the page count and, where caching is on, the pages.
            TppScreenDevice screen;
            screen.SetPublisher(producer->Publisher());
            producer->PublishReport();
            for (int page = 2; page <= 8; ++page) screen.GotoPage(page);
            screen.LastPage();
            ASSERT_TRUE(producer->Publisher()->PageCountKnown());
            // The report must be longer than the range 1-8 asked for later; otherwise "of 8" in
            // the progress texts could be the count of the whole report.
            ASSERT_GT(producer->Publisher()->PageCount(), 8);
            if (c.cachePages) {
                // Page 8 is the end of the range to be printed. If it is missing from the cache,
                // this case would test generation once more instead of serving cached pages.
                ASSERT_NE(producer->Publisher()->GetCachedPage(8), nullptr);
            }
        }

        producer->SetDeviceType(QStringLiteral("Printer"));
        QStringList statuses;
        // The producer creates the progress dialog itself during Print(), so this event is the
        // first chance to listen to its message box, before any page text appears.
        producer->OnCancelDialogCreate = [&](QObject*) {
            auto* dialog = dynamic_cast<TppCancelDialog*>(producer->CancelDialog());
            ASSERT_NE(dialog, nullptr);
            // The pointer is captured by value because the local variable ends with the outer
            // lambda. The dialog is also the context object, so Qt drops the connection when the
            // dialog is destroyed.
            QObject::connect(dialog->memMessage, &QPlainTextEdit::textChanged, dialog, [&statuses, dialog, &c] {
                statuses << dialog->memMessage->toPlainText();
                // Cancels at the third page only. The space after the 3 matters: without it
                // "Printing page 30" would match too.
                if (!statuses.last().startsWith(QLatin1String("Printing page 3 "))) return;
                testsupport::GrabToPng(dialog, QStringLiteral("progress_dialog_of_the_range"));
                // Each of the three ways has to end in the same single OnCancel and the same
                // dropped job.
                if (c.how == How::Escape) QTest::keyClick(dialog, Qt::Key_Escape);
                else if (c.how == How::CloseBox) dialog->close();  // the close event the box sends
                else testsupport::Click(dialog, QStringLiteral("btnCancel"));
            });
        };
        int cancelled = 0;
        producer->OnCancel = [&](QObject*) { ++cancelled; };
        // The print dialog is queued ahead of the progress dialog, in the order in which the job
        // opens them.
        answers.ExpectModal<TppPrintDialog>([](TppPrintDialog& d) {
            d.rdbPages->setChecked(true);
            d.edtPageRange->setText(QStringLiteral("1-8"));
            testsupport::Click(&d, QStringLiteral("btnOK"));
        });
        // The body is empty because the cancel is given by the textChanged handler; the
        // expectation is still needed so that the modal dialog counts as answered.
        answers.ExpectModal<TppCancelDialog>([](TppCancelDialog&) {});
        producer->Print();
        EXPECT_EQ(answers.Pending(), 0);
        EXPECT_EQ(cancelled, 1);
        // Only the page texts are compared, so other messages of the dialog do not matter. The
        // list ends with page 3, the page whose text set off the cancel, and "of 8" is the length
        // of the range 1-8.
        EXPECT_EQ(statuses.filter(QStringLiteral("Printing page")),
                  (QStringList{"Printing page 1 of 8 for report Packages on the Office Laser",
                               "Printing page 2 of 8 for report Packages on the Office Laser",
                               "Printing page 3 of 8 for report Packages on the Office Laser"}));
        EXPECT_FALSE(QFileInfo::exists(pdf));
    }
}

TEST_F(Producer, a_modal_progress_dialog_ends_by_its_close_timer_when_the_job_is_done) {
    const QString pdf = FilePath(QStringLiteral("out.pdf"));
    ScopedCatalog scoped(pdfPrinter(pdf), report::ResetPrinterList);
    FakeReport report(2);
    TppProducer producer;
    producer.SetPageSource(&report);
    producer.SetDeviceType(QStringLiteral("Printer"));
    producer.SetShowPrintDialog(false);
    int dialogClosed = 0;
    producer.OnCancelDialogClose = [&](QObject*) { ++dialogClosed; };
    answers.ExpectModal<TppCancelDialog>([](TppCancelDialog& d) {
        // Nobody clicks anything here: the dialog has to disappear by itself once the two pages
        // are printed. Its result is then mrOk, so a finished job can be told from a cancelled
        // one.
        EXPECT_TRUE(testsupport::WaitFor([&] { return !d.isVisible(); }));
        EXPECT_EQ(d.result(), int(report::ModalResult::mrOk));
        // The closed dialog still holds the text of the last page.
        EXPECT_EQ(d.memMessage->toPlainText(), "Printing page 2 for report Package list on the Office Laser");
    });
    producer.Print();
    EXPECT_EQ(dialogClosed, 1);
    EXPECT_EQ(pdfPages(pdf), 2);
}

TEST_F(Producer, the_progress_dialog_sizes_its_cancel_button_to_the_caption_and_centres_it) {
    TppCancelDialog dialog;
    const QRect before = dialog.btnCancel->geometry();
    // 270 / 2 = 135 is the expected middle. One pixel of difference is allowed because
    // QRect::center() works in whole pixels and cannot hit the middle of an even width.
    EXPECT_LE(std::abs(before.center().x() - 270 / 2), 1);
    // Set before show(); the button is then found disabled in the dialog on screen.
    dialog.AllowPrintCancel = false;
    dialog.show();
    EXPECT_FALSE(dialog.btnCancel->isEnabled());
    // Escape is the Cancel button: nothing while it is disabled.
    int cancelled = 0;
    dialog.OnCancel = [&] { ++cancelled; };
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(cancelled, 0);
    // The width is the caption's width in the button's own font plus 30 pixels, measured rather
    // than fixed because fonts differ between machines. The geometry was taken before show(), so
    // the size is already set by the constructor.
    EXPECT_EQ(before.width(), dialog.btnCancel->fontMetrics().horizontalAdvance(QStringLiteral("Cancel")) + 30);
}

TEST_F(Producer, a_preview_publishes_the_report_when_the_form_is_activated) {
    report::RegisterForm<TppCustomPreviewer, FakePreviewer>();
    FakePreviewer::shown = 0;
    FakeReport report(2);
    TppProducer producer;
    // No device type is set, so the job takes the producer's default way, which leads to the
    // preview form.
    producer.SetPageSource(&report);
    int closed = 0, afterPrint = 0;
    producer.OnPreviewFormClose = [&](QObject*) { ++closed; };
    producer.AfterPrint = [&](QObject*) { ++afterPrint; };
    producer.Print();
    EXPECT_EQ(FakePreviewer::shown, 1);
    // The pages come from the single DoActivate() of the fake form; a count of 2 would mean that
    // the producer published the report a second time by itself.
    EXPECT_EQ(report.generations, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_GE(afterPrint, 1);
    EXPECT_FALSE(producer.Producing());
    EXPECT_EQ(producer.PreviewForm(), nullptr);
}

TEST_F(Producer, stored_versions_are_upgraded_when_loaded) {
    // Each row gives a stored version and what Loaded() makes of it. "4.0" is converted without
    // counting as older than 4.0, "3.52" counts as both, and so do the 5.0 betas. Only a plain
    // "5.0" is left unconverted.
    static const struct {
        const char* version;
        int versionNo;
        bool converted;
        bool pre40;
    } cases[] = {
        {"4.0", 5000, true, false},
        {"3.52", 5000, true, true},
        {"5.0 Beta Build 8", 5000, true, true},
        {"5.0 Beta Build 3", 5000, true, true},
        {"5.0", 5000, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        TppProducer producer;
        producer.SetVersion(QString::fromLatin1(c.version));
        // The upgrade happens here: the conversion flags checked below are read only after
        // Loaded() has seen the version set before it.
        producer.Loaded();
        EXPECT_EQ(producer.VersionNo(), c.versionNo);
        EXPECT_EQ(producer.Version(), "5.0");
        EXPECT_EQ(producer.Converted(), c.converted);
        EXPECT_EQ(producer.ConvertedFromPre40(), c.pre40);
    }
    TppProducer beta;
    beta.SetVersion(QStringLiteral("5.0 Beta Build 3"));
    // Loaded() is not called for this producer, so the number is 5000 for a beta version even
    // before the upgrade.
    EXPECT_EQ(beta.VersionNo(), 5000);
}

// A real CUPS queue, started by the test on a folder and port of its own.
TEST_F(Producer, a_report_prints_on_a_cups_pdf_queue) {
    print::testing::CupsTestServer server;
    // A machine without a usable CUPS scheduler skips the test instead of failing it; problems
    // after this point do count as failures.
    if (!server.Start()) GTEST_SKIP() << "no CUPS scheduler of our own: " << server.Error().toStdString();
    ASSERT_TRUE(server.AddPdfQueue(QStringLiteral("DossaraPDF"), true)) << server.Error().toStdString();
    // Makes the printer list read the queues again, now that the new one exists.
    report::ResetPrinterList();
    // "Default" is an entry of its own ahead of the real queue, while the current printer below
    // goes by the queue's real name.
    EXPECT_EQ(ppGetPrinterList()->Names(), (QStringList{"Default", "DossaraPDF"}));
    ASSERT_NE(ppGetPrinter(), nullptr);
    EXPECT_EQ(ppGetPrinter()->PrinterName(), "DossaraPDF");

    FakeReport report(3);
    TppProducer producer;
    producer.SetPageSource(&report);
    producer.SetDeviceType(QStringLiteral("Printer"));
    producer.SetShowPrintDialog(false);
    producer.SetShowCancelDialog(false);
    producer.PrinterSetup()->SetPaperName(QStringLiteral("A4"));
    EXPECT_TRUE(producer.PrinterSetup()->GetBinNames().contains(QStringLiteral("Manual Feed")));
    producer.Print();
    // Print() hands the job to the scheduler, which works on it in its own time. The output file
    // may be read only after this wait of at most two minutes.
    ASSERT_TRUE(server.WaitForJobsDone(120000)) << server.Error().toStdString();
    EXPECT_EQ(pdfPages(server.OutputFile()), 3);
    EXPECT_EQ(pdfPageOrder(server.OutputFile()), (std::vector<int>{1, 2, 3}));
    const QString text = run(QStringLiteral("pdftotext"), {server.OutputFile(), QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Page 3 of 3"))) << text.toStdString();
    // The scheduler ends with this test, so the list must not keep its queue for the tests that
    // follow.
    report::ResetPrinterList();
}

// A queue that could not be reached when the user printed (deleted, its server down) refuses
// that job with the printer setup message; once it is back, the user's next Print prints on
// it, as often as it went away.
TEST_F(Producer, a_printer_that_failed_is_tried_again_when_the_user_prints_again) {
    print::testing::CupsTestServer server;
    if (!server.Start()) GTEST_SKIP() << "no CUPS scheduler of our own: " << server.Error().toStdString();
    ASSERT_TRUE(server.AddPdfQueue(QStringLiteral("DossaraPDF"), true)) << server.Error().toStdString();
    report::ResetPrinterList();
    ASSERT_EQ(ppGetPrinterList()->Names(), (QStringList{"Default", "DossaraPDF"}));
    FakeReport report(2);
    TppProducer producer;
    producer.SetPageSource(&report);
    producer.SetDeviceType(QStringLiteral("Printer"));
    producer.SetShowPrintDialog(false);
    producer.SetShowCancelDialog(false);
    // Two rounds, because a recovery that works only once would pass a single one.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // The printer list is deliberately not reset in this loop, neither here nor when the queue
        // is added again: the producer has to notice both changes by itself.
        ASSERT_TRUE(server.RemoveQueue(QStringLiteral("DossaraPDF"))) << server.Error().toStdString();
        answers.ExpectMessage(QStringLiteral("^The print system \\(CUPS\\) cannot print due to a problem with the current printer setup\\.$"),
                              ui::Button::Ok, ui::MessageKind::Warning);
        // The report is shared by both rounds and its counter goes on rising, so each round
        // compares with the value at its start.
        const int generations = report.generations;
        producer.Print();
        EXPECT_EQ(report.generations, generations);
        EXPECT_FALSE(producer.Producing());

        ASSERT_TRUE(server.AddPdfQueue(QStringLiteral("DossaraPDF"), true)) << server.Error().toStdString();
        // Without this the two pages counted below could be those of the round before.
        QFile::remove(server.OutputFile());
        producer.Print();
        EXPECT_GT(report.generations, generations);
        ASSERT_TRUE(server.WaitForJobsDone(120000)) << server.Error().toStdString();
        EXPECT_EQ(pdfPages(server.OutputFile()), 2);
    }
    report::ResetPrinterList();
}

// The paper of the report's pages goes to the queue: a Letter report printed on a queue
// whose driver lists Letter, A4 and Legal (with unprintable edges) comes out on Letter; a
// paper it does not list is printed all the same, and the user is told.
TEST_F(Producer, a_report_prints_on_its_own_paper_where_the_queue_offers_it_and_says_so_where_not) {
    print::testing::CupsTestServer server;
    if (!server.Start()) GTEST_SKIP() << "no CUPS scheduler of our own: " << server.Error().toStdString();
    ASSERT_TRUE(server.AddPdfQueue(QStringLiteral("DossaraPDF"), true)) << server.Error().toStdString();
    report::ResetPrinterList();
    ASSERT_NE(ppGetPrinter(), nullptr);
    struct Case {
        const char* paper;
        double widthMm, heightMm;
        const char* pdfSize;  // pdfinfo's "Page size", in points
        const char* notice;   // empty: none
    };
    // A point is 1/72 inch: Letter's 215.9 x 279.4 mm is 8.5 x 11 inches, so 612 x 792, and
    // Legal's 355.6 mm is 14 inches, so 1008. A4 would be about 595.3 x 841.9 and comes out as 595
    // x 842. The A5 row leaves the size empty, so only its notice and page count are checked.
    const Case cases[] = {
        {"Letter", 215.9, 279.4, "612 x 792", ""},
        {"Legal", 215.9, 355.6, "612 x 1008", ""},
        {"A4", 210, 297, "595 x 842", ""},  // the driver's A4, in whole points
        {"A5", 148, 210, "", "The printer DossaraPDF offers no paper of 148.0 x 210.0 mm, the report's paper"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paper);
        TppPrinterSetup setup;
        // The unit is set ahead of the sizes so that the numbers after it are taken as
        // millimetres.
        setup.SetUnits(TppUnitType::utMillimeters);
        setup.SetPaperWidth(float(c.widthMm));
        setup.SetPaperHeight(float(c.heightMm));
        FakeReport report(2);
        // The report keeps a pointer to the setup. The setup is declared first, so it is destroyed
        // after the report and the producer that use it.
        report.setup = &setup;
        TppProducer producer;
        producer.SetPageSource(&report);
        producer.SetDeviceType(QStringLiteral("Printer"));
        producer.SetShowPrintDialog(false);
        producer.SetShowCancelDialog(false);
        // An empty notice queues no expectation. The text is escaped because the full stops in
        // "148.0 x 210.0" would otherwise match any character, and it has no anchors, so the
        // message may say more around it.
        if (*c.notice)
            answers.ExpectMessage(QRegularExpression::escape(QString::fromUtf8(c.notice)), ui::Button::Ok,
                                  ui::MessageKind::Warning);
        QFile::remove(server.OutputFile());
        producer.Print();
        ASSERT_TRUE(server.WaitForJobsDone(120000)) << server.Error().toStdString();
        EXPECT_EQ(answers.Pending(), 0);
        EXPECT_EQ(pdfPages(server.OutputFile()), 2);
        if (*c.pdfSize) {
            // Takes only the two numbers in front of "pts", so a paper name that pdfinfo may add
            // after them does not matter.
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+ x [0-9.]+) pts"))
                                                  .match(run(QStringLiteral("pdfinfo"), {server.OutputFile()}));
            EXPECT_EQ(m.captured(1), QString::fromLatin1(c.pdfSize));
        }
    }
    report::ResetPrinterList();
}

}  // namespace

// The tray of the report's printer setup and the settings chosen under the Print dialog's
// Properties go to the queue with the job; the scheduler keeps them among the job's
// attributes. A setting left at the driver's default is not sent.
TEST_F(Producer, the_tray_and_the_printers_own_settings_chosen_in_the_print_dialog_reach_the_queue) {
    print::testing::CupsTestServer server;
    if (!server.Start()) GTEST_SKIP() << "no CUPS scheduler of our own: " << server.Error().toStdString();
    ASSERT_TRUE(server.AddPdfQueue(QStringLiteral("DossaraPDF"), true)) << server.Error().toStdString();
    report::ResetPrinterList();
    ASSERT_NE(ppGetPrinter(), nullptr);

    FakeReport report(2);
    TppProducer producer;
    producer.SetPageSource(&report);
    producer.SetDeviceType(QStringLiteral("Printer"));
    producer.SetShowPrintDialog(true);
    producer.SetShowCancelDialog(false);
    producer.PrinterSetup()->SetPaperName(QStringLiteral("A4"));
    // The tray chosen next has to be one the queue offers; if it were not, the check of the job's
    // tray at the end would prove nothing.
    ASSERT_TRUE(producer.PrinterSetup()->GetBinNames().contains(QStringLiteral("Manual Feed")));
    producer.PrinterSetup()->SetBinName(QStringLiteral("Manual Feed"));
    report.setup = producer.PrinterSetup();  // every page carries the report's setup
    // Filled inside the properties dialog and compared after Print(), when both dialogs are gone.
    QStringList shown;
    answers.ExpectModal<TppPrintDialog>([&](TppPrintDialog& dialog) {
        EXPECT_TRUE(dialog.btnPrinterProperties->isVisible());
        EXPECT_EQ(dialog.btnPrinterProperties->text(), "&Properties");
        // This expectation is nested because the properties dialog opens from a button of the
        // print dialog. It has to be queued before that button is clicked further down.
        answers.ExpectModal<TppPrinterProperties>([&](TppPrinterProperties& properties) {
            // As high as its two options ask: nothing to scroll.
            properties.show();
            // Lets the pending layout work finish, since the scroll bar's visibility is settled
            // only then.
            QApplication::processEvents();
            testsupport::GrabToPng(&properties, QStringLiteral("report_printer_properties"));
            auto* scroll = testsupport::FindControl<QScrollArea>(&properties, QStringLiteral("scrOptions"));
            ASSERT_NE(scroll, nullptr);
            EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
            auto* mediaType = testsupport::FindControl<QComboBox>(&properties, QStringLiteral("cbxMediaType"));
            auto* staple = testsupport::FindControl<QComboBox>(&properties, QStringLiteral("cbxStapleLocation"));
            ASSERT_TRUE(mediaType && staple);
            for (int i = 0; i < mediaType->count(); ++i) shown << mediaType->itemText(i);
            EXPECT_EQ(mediaType->currentText(), "Plain Paper");
            EXPECT_EQ(staple->currentText(), "No Staple");
            // Chosen by the text the user sees. The job carries the driver's own keyword instead,
            // so "Label Sheets" arrives at the scheduler as "Labels".
            mediaType->setCurrentIndex(mediaType->findText(QStringLiteral("Label Sheets")));
            testsupport::Click(&properties, QStringLiteral("btnOK"));
        });
        testsupport::GrabToPng(&dialog, QStringLiteral("report_print_dialog_cups"));
        testsupport::Click(&dialog, QStringLiteral("btnPrinterProperties"));
        // The changed media type has to mark the printer as changed once the properties dialog is
        // closed with OK.
        EXPECT_TRUE(dialog.PrinterChanged);
        testsupport::Click(&dialog, QStringLiteral("btnOK"));
    });
    producer.Print();
    EXPECT_EQ(shown, (QStringList{"Plain Paper", "Label Sheets", "Letterhead"}));
    ASSERT_TRUE(server.WaitForJobsDone(120000)) << server.Error().toStdString();
    EXPECT_EQ(pdfPages(server.OutputFile()), 2);
    // The tray "Manual Feed" of the setup becomes the value "manual" of the job attribute.
    EXPECT_EQ(server.JobAttribute(QStringLiteral("media-source")), "manual");
    EXPECT_EQ(server.JobAttribute(QStringLiteral("MediaType")), "Labels");
    // "No Staple" was left as it stood, so the job has no such attribute and the answer is empty.
    EXPECT_EQ(server.JobAttribute(QStringLiteral("StapleLocation")), "");
    report::ResetPrinterList();
}

// The colour mode is the chosen queue's, never the default queue's: a colour page printed on
// a colour queue while the default queue is monochrome goes out in colour (the job asks for
// it, and the red box stays red in the document the queue took), and the other way round a
// monochrome queue gets a monochrome job while the default queue is a colour one.
TEST_F(Producer, a_job_takes_the_colour_mode_of_its_queue_not_of_the_default_queue) {
    print::testing::CupsTestServer server;
    if (!server.Start()) GTEST_SKIP() << "no CUPS scheduler of our own: " << server.Error().toStdString();
    // The two queues differ in the last argument alone. Neither is added as the default, because
    // each case below picks its own default queue.
    ASSERT_TRUE(server.AddPdfQueue(QStringLiteral("Colour"), false, true)) << server.Error().toStdString();
    ASSERT_TRUE(server.AddPdfQueue(QStringLiteral("Mono"), false, false)) << server.Error().toStdString();
    QTemporaryDir pictures;
    ASSERT_TRUE(pictures.isValid());
    struct Case {
        const char* defaultQueue;
        const char* chosenQueue;
        const char* colourMode;  // the job's print-color-mode
        bool redStaysRed;
    };
    // Each case makes one queue the default and prints on the other, so a mode taken from the
    // default queue would be wrong in both.
    const Case cases[] = {
        {"Mono", "Colour", "color", true},
        {"Colour", "Mono", "monochrome", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosenQueue);
        ASSERT_TRUE(server.MakeDefault(QString::fromLatin1(c.defaultQueue))) << server.Error().toStdString();
        // The default queue has just changed, so the list is read anew before any producer or
        // setup uses it.
        report::ResetPrinterList();
        FakeReport report(1);
        report.decorate = [](TppPage& page) {
            auto* box = new TppDrawShape;
            // The values are thousandths of a millimetre: 20000 + 80000 / 2 = 60000 is 60 mm
            // across and 60000 + 40000 / 2 = 80000 is 80 mm down, the point sampled from the
            // picture below.
            box->SetLeft(20000);
            box->SetTop(60000);
            box->SetWidth(80000);
            box->SetHeight(40000);
            box->SetBrush({paint::clRed, paint::TBrushStyle::bsSolid});
            box->SetPage(&page);
        };
        TppProducer producer;
        producer.SetPageSource(&report);
        producer.SetDeviceType(QStringLiteral("Printer"));
        producer.SetShowPrintDialog(false);
        producer.SetShowCancelDialog(false);
        producer.PrinterSetup()->SetPrinterName(QString::fromLatin1(c.chosenQueue));
        producer.PrinterSetup()->SetPaperName(QStringLiteral("A4"));
        report.setup = producer.PrinterSetup();
        QFile::remove(server.OutputFile());
        producer.Print();
        ASSERT_TRUE(server.WaitForJobsDone(120000)) << server.Error().toStdString();
        // The queue's name is the last part of the printer URI, after the final slash. This
        // confirms that the job went to the chosen queue before its colours are judged.
        EXPECT_EQ(server.JobAttribute(QStringLiteral("job-printer-uri")).section(QLatin1Char('/'), -1),
                  QString::fromLatin1(c.chosenQueue));
        EXPECT_EQ(server.JobAttribute(QStringLiteral("print-color-mode")), QString::fromLatin1(c.colourMode));
        // The middle of the box (60 mm across, 80 mm down) in a 20 dpi picture of the page.
        const QString base = pictures.filePath(QString::fromLatin1(c.chosenQueue));
        // With -singlefile pdftoppm adds no page number to the name, so the picture is exactly the
        // base name plus ".png".
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("20"), QStringLiteral("-singlefile"),
                                         QStringLiteral("-png"), server.OutputFile(), base});
        const QImage page(base + QStringLiteral(".png"));
        ASSERT_FALSE(page.isNull());
        // There are 25.4 mm to an inch, so at 20 dpi the point is pixel 47 across (60 / 25.4 * 20
        // = 47.2) and 62 down (80 / 25.4 * 20 = 62.99, cut to 62), well inside the box.
        const QColor middle = page.pixelColor(int(60 / 25.4 * 20), int(80 / 25.4 * 20));
        // The limits leave room for small colour shifts. A grey has three equal parts, so it can
        // never have red above 200 with green and blue below 60.
        EXPECT_EQ(middle.red() > 200 && middle.green() < 60 && middle.blue() < 60, c.redStaysRed) << middle.name().toStdString();
    }
    report::ResetPrinterList();
}

// The Print dialog's copies picture: two stacks of three pages collated, three stacks of two
// uncollated, every page whole inside the picture.
// A range that names none of the report's pages prints nothing and says so, with the
// report's page count and the pages asked; a range with a page of the report prints it and
// says nothing.
TEST_F(Producer, a_range_without_any_of_the_reports_pages_prints_nothing_and_says_so) {
    // The message names the pages sorted and joined: "4, 12, 5-6" becomes "4-6, 12". Page 3 with
    // even pages only leaves nothing, although page 3 exists. In "2-3,40" the missing page 40 is
    // passed over, and "2-5" with odd pages leaves 3, since 5 lies beyond the three pages.
    static const struct {
        const char* range;
        int printWhat;            ///< 0 all pages in range, 1 odd, 2 even
        const char* asked;        ///< the pages named in the message; empty: pages print
        std::vector<int> printed;
    } cases[] = {
        {"7-9", 0, "7-9", {}},
        {"4, 12, 5-6", 0, "4-6, 12", {}},
        {"3", 2, "3, Even pages", {}},
        {"2-3,40", 0, "", {2, 3}},
        {"2-5", 1, "", {3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        const QString pdf = FilePath(QStringLiteral("range.pdf"));
        // All rows share one file name, so an earlier row's document must be gone before the
        // file's absence can mean that nothing was printed.
        QFile::remove(pdf);
        ScopedCatalog scoped(pdfPrinter(pdf), report::ResetPrinterList);
        FakeReport report(3);
        TppProducer producer;
        printOnThePrinter(producer, report, true, false);
        testsupport::DialogAnswerer& job = answers;
        job.ExpectModal<TppPrintDialog>([&c](TppPrintDialog& d) {
            d.rdbPages->setChecked(true);
            d.edtPageRange->setText(QString::fromLatin1(c.range));
            d.cbxPrintWhat->setCurrentIndex(c.printWhat);
            testsupport::Click(&d, QStringLiteral("btnOK"));
        });
        // Only the rows that print nothing expect a message; the wording is escaped so that it is
        // matched literally.
        if (*c.asked)
            job.ExpectMessage(QRegularExpression::escape(QStringLiteral("The report has 3 pages, and none of the pages asked for (%1) "
                                                                        "is among them, so there is nothing to print.")
                                                             .arg(QString::fromLatin1(c.asked))),
                              ui::Button::Ok, ui::MessageKind::Warning);
        producer.Print();
        EXPECT_EQ(job.Pending(), 0) << job.Prompts().join(u'\n').toStdString();
        if (c.printed.empty()) {
            EXPECT_FALSE(QFileInfo::exists(pdf));
        } else {
            EXPECT_EQ(pdfPageOrder(pdf), c.printed);
        }
    }
}

// The Print dialog lists the queues as they are when it opens and describes the chosen one as
// the print system does (its driver's make and model; where it stands, else its device). A
// queue it listed that has gone when OK is clicked is refused by name and the dialog stays
// open for another choice; a queue the report names that had gone before the dialog opened is
// shown by name with no entry chosen, and refused the same way. Nothing goes to the default
// queue in its place.
TEST_F(Producer, the_print_dialog_refuses_a_queue_that_has_gone_by_name_and_prints_on_the_one_chosen_next) {
    print::testing::CupsTestServer server;
    if (!server.Start()) GTEST_SKIP() << "no CUPS scheduler of our own: " << server.Error().toStdString();
    // A regular expression anchored at both ends: the message must name the lost printer and
    // nothing may be added to it.
    const QString refusal = QStringLiteral("^The printer \"Basement\" cannot be used: the print system \\(CUPS\\) no longer "
                                           "has it, or cannot reach it\\. Choose another printer\\.$");
    for (const bool goneBeforeTheDialog : {false, true}) {
        SCOPED_TRACE(goneBeforeTheDialog ? "gone before the dialog opened" : "gone while the dialog was open");
        // Both queues are set up again in each round, because a round ends with Hallway deleted
        // and Basement is deleted on the way.
        ASSERT_TRUE(server.AddPdfQueue(QStringLiteral("Hallway"), true)) << server.Error().toStdString();
        ASSERT_TRUE(server.AddPdfQueue(QStringLiteral("Basement"), false, false)) << server.Error().toStdString();
        ASSERT_TRUE(server.SetLocation(QStringLiteral("Hallway"), QStringLiteral("First floor, by the stairs")));
        report::ResetPrinterList();
        FakeReport report(2);
        TppProducer producer;
        printOnThePrinter(producer, report, true, false);
        // The name is set while the queue still exists, and the setup has to keep it after the
        // queue is gone.
        producer.PrinterSetup()->SetPrinterName(QStringLiteral("Basement"));
        ASSERT_EQ(producer.PrinterSetup()->PrinterName(), "Basement");
        if (goneBeforeTheDialog) {
            ASSERT_TRUE(server.RemoveQueue(QStringLiteral("Basement"))) << server.Error().toStdString();
        }
        // The server lists the jobs of earlier rounds too, so the count at the start is the
        // measure for the one new job.
        const size_t jobsBefore = server.Jobs().size();
        answers.ExpectModal<TppPrintDialog>([&](TppPrintDialog& d) {
            if (goneBeforeTheDialog) {
                // Index -1 means that no entry is chosen. The lost name appears only as
                // placeholder text, so it cannot be picked from the list.
                EXPECT_EQ(d.cbxPrinters->currentIndex(), -1);
                EXPECT_EQ(d.cbxPrinters->placeholderText(), "Basement");
                EXPECT_EQ(d.cbxPrinters->findText(QStringLiteral("Basement")), -1);
                EXPECT_EQ(d.lblPrinterTypeDesc->text(), "");
                testsupport::GrabToPng(&d, QStringLiteral("report_print_dialog_gone_queue"));
            } else {
                EXPECT_EQ(d.cbxPrinters->currentText(), "Basement");
                EXPECT_EQ(d.lblPrinterTypeDesc->text(), "Dossara Test Mono PDF");
                // A set tooltip is taken ahead of the label's own text, as the label may show a
                // long device address shortened. Basement was given no location, so its device is
                // shown, here a file address that leads to the output file.
                EXPECT_EQ(d.lblPrinterWhereDesc->toolTip().isEmpty() ? d.lblPrinterWhereDesc->text() : d.lblPrinterWhereDesc->toolTip(),
                          QStringLiteral("file://") + server.OutputFile());
                EXPECT_TRUE(server.RemoveQueue(QStringLiteral("Basement"))) << server.Error().toStdString();
            }
            // Queued before the click, because the refusal comes up while the click on OK is still
            // being handled.
            answers.ExpectMessage(refusal, ui::Button::Ok, ui::MessageKind::Warning);
            testsupport::Click(&d, QStringLiteral("btnOK"));
            ASSERT_TRUE(d.isVisible());
            // The user chooses the hallway printer, which says where it stands, and prints.
            const int hallway = d.cbxPrinters->findText(QStringLiteral("Hallway"));
            ASSERT_GE(hallway, 0);
            d.cbxPrinters->setCurrentIndex(hallway);
            // QComboBox sends activated() only for a choice made by the user, not for
            // setCurrentIndex(). It is emitted by hand so that the dialog reacts as it would to a
            // real choice.
            Q_EMIT d.cbxPrinters->activated(hallway);
            EXPECT_EQ(d.lblPrinterTypeDesc->text(), "Dossara Test PDF");
            EXPECT_EQ(d.lblPrinterWhereDesc->text(), "First floor, by the stairs");
            testsupport::GrabToPng(&d, QStringLiteral("report_print_dialog_described_queue"));
            testsupport::Click(&d, QStringLiteral("btnOK"));
        });
        producer.Print();
        EXPECT_EQ(answers.Pending(), 0) << answers.Prompts().join(u'\n').toStdString();
        // One new job in all: the refused attempt must not have left a job on Hallway, the default
        // queue, before the user chose it.
        ASSERT_EQ(server.Jobs().size(), jobsBefore + 1);
        EXPECT_EQ(server.JobAttribute(QStringLiteral("job-printer-uri")).section(u'/', -1), "Hallway");
        ASSERT_TRUE(server.RemoveQueue(QStringLiteral("Hallway"))) << server.Error().toStdString();
    }
    report::ResetPrinterList();
}

// A queue that refuses jobs (cupsreject) takes no job, and the print fails with the
// scheduler's reason instead of ending as if it had printed.
TEST_F(Producer, a_queue_that_rejects_jobs_fails_the_print_with_its_reason) {
    print::testing::CupsTestServer server;
    if (!server.Start()) GTEST_SKIP() << "no CUPS scheduler of our own: " << server.Error().toStdString();
    ASSERT_TRUE(server.AddPdfQueue(QStringLiteral("Hallway"), true)) << server.Error().toStdString();
    ASSERT_TRUE(server.RejectJobs(QStringLiteral("Hallway"))) << server.Error().toStdString();
    FakeReport report(2);
    TppProducer producer;
    printOnThePrinter(producer, report, false, false);
    QString failure;
    // If Print() ended without an exception, failure would stay empty and the checks of its text
    // below would fail.
    try {
        producer.Print();
    } catch (const EPrintError& e) {
        failure = e.Message();
    }
    EXPECT_TRUE(failure.startsWith(QStringLiteral("The printer \"Hallway\" did not accept the job: "))) << failure.toStdString();
    EXPECT_TRUE(failure.contains(QStringLiteral("not accepting jobs"))) << failure.toStdString();
    EXPECT_TRUE(server.Jobs().empty());
    // The exception must not leave the producer in its working state.
    EXPECT_FALSE(producer.Producing());
    report::ResetPrinterList();
}

TEST(PrintDialogPicture, the_copies_pictures_show_every_stack_whole) {
    for (bool collated : {true, false}) {
        SCOPED_TRACE(collated);
        const QImage picture = TppPrintDialog::CollatePicture(collated);
        // The label serves only to save the picture as it would be shown; the checks below read
        // the image itself.
        QLabel shown;
        shown.setPixmap(QPixmap::fromImage(picture));
        shown.resize(picture.size());
        testsupport::GrabToPng(&shown, QStringLiteral("print_dialog_collate_%1").arg(collated ? "on" : "off"));
        // Treats a pixel darker than grey level 60 as part of a page's outline, so lighter shades
        // in the picture do not count.
        auto isFrame = [&](int x, int y) { return qGray(picture.pixel(x, y)) < 60; };
        // No page frame touches the picture's edges.
        for (int y = 0; y < picture.height(); ++y) {
            EXPECT_FALSE(isFrame(0, y)) << y;
            EXPECT_FALSE(isFrame(picture.width() - 1, y)) << y;
        }
        // The stacks: runs of columns with frame pixels, apart from each other.
        int stacks = 0;
        // A stack is counted where a column with frame pixels follows one without. If the dark
        // columns were 5 to 30 and 40 to 65, the count would be 2; stacks that touched or
        // overlapped would count as one.
        bool inStack = false;
        for (int x = 0; x < picture.width(); ++x) {
            bool any = false;
            for (int y = 0; y < picture.height(); ++y) any = any || isFrame(x, y);
            if (any && !inStack) ++stacks;
            inStack = any;
        }
        // For two copies of three pages, collated output makes one stack per copy and uncollated
        // output one stack per page.
        EXPECT_EQ(stacks, collated ? 2 : 3);
    }
}

TEST(ProducerAdapter, describes_the_job_events_and_settings_of_the_producer) {
    TComponent owner;
    auto* producer = new TppProducer(&owner);
    const TraRTTI* rtti = raGetRTTI(producer->metaObject());
    // The lookup must find the producer's own description, not one of a base class.
    ASSERT_EQ(rtti, &RTTIInstance<TraTppProducerRTTI>());
    // One row per property or event: its type, whether it can be written, whether the lists name
    // it, and its event number, which is -1 for anything that is not an event.
    struct Row {
        const char* name;
        TraDataType type;
        bool readOnly;
        bool listed;
        int eventId;
    };
    using D = TraDataType;
    const Row rows[] = {
        {"AfterPrint", D::daMethod, true, true, report::ciProducerAfterPrint},
        {"OnCancel", D::daMethod, true, true, report::ciProducerCancel},
        {"OnSaveText", D::daMethod, true, true, report::ciProducerSaveText},
        {"DeviceType", D::daString, false, true, -1},
        {"TextFileType", D::daEnum, false, true, -1},
        {"Language", D::daEnum, true, true, -1},
        {"PrinterSetup", D::daClass, true, true, -1},
        {"CancelDialog", D::daClass, true, false, -1},
        {"Printing", D::daBoolean, true, false, -1},
        {"EnableProcessMessages", D::daBoolean, true, false, -1},
        {"VersionNo", D::daInteger, true, false, -1},
    };
    TraPropList props, events;
    rtti->GetPropList(producer->metaObject(), props);
    rtti->GetEventList(producer->metaObject(), events);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TraPropRec rec;
        // Looks the member up by name. This has to work for unlisted ones such as CancelDialog
        // too, so being found and being listed are checked apart.
        ASSERT_TRUE(rtti->GetPropRec(producer->metaObject(), QString::fromLatin1(r.name), rec));
        EXPECT_EQ(rec.DataType, r.type);
        EXPECT_EQ(rec.ReadOnly, r.readOnly);
        EXPECT_EQ(rec.EventID, r.eventId);
        // Properties and events come in two separate lists, and being in either one counts as
        // listed. Upper and lower case are ignored.
        const bool listed = props.Names().contains(QString::fromLatin1(r.name), Qt::CaseInsensitive) ||
                            events.Names().contains(QString::fromLatin1(r.name), Qt::CaseInsensitive);
        EXPECT_EQ(listed, r.listed);
    }
    // OnSaveText passes Text by reference.
    const auto params = rtti->GetParams(QStringLiteral("OnSaveText"));
    ASSERT_TRUE(params);
    ASSERT_EQ(params->Count(), 1);
    EXPECT_TRUE(params->Param(0).IsVar);

    QVariant v = QStringLiteral("out.txt");
    // Checks writing and reading in turn: a value written through the RTTI has to show in the
    // producer's accessor, and a value read through the RTTI has to equal what the accessor
    // returns.
    EXPECT_TRUE(rtti->SetPropValue(producer, QStringLiteral("TextFileName"), v));
    EXPECT_EQ(producer->TextFileName(), QStringLiteral("out.txt"));
    QVariant back;
    ASSERT_TRUE(rtti->GetPropValue(producer, QStringLiteral("ShowPrintDialog"), back));
    EXPECT_EQ(back.toBool(), producer->ShowPrintDialog());
}

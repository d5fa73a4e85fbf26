/*
 * Runs the print layer end to end: the catalogue is asked what a queue offers, a document is
 * printed with those answers, and the result is read back from the output file and from the
 * scheduler's own job records. The CUPS tests start a private scheduler first, since the catalogue
 * and the documents find their queues through it, and are skipped when it cannot run. One test
 * needs no scheduler for its printer: it installs a fake catalogue that sends documents straight
 * to a PDF file. Printed text is checked with the external pdfinfo and pdftotext programs, not
 * with the printing code itself.
 */
#include "platform/print/print_document.h"
#include "platform/print/printer_catalog.h"
#include "platform/print/testing/cups_test_server.h"
#include "platform/print/testing/fake_catalog.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

namespace {

// The expected names follow from the keywords: hyphens become blanks and each word gets a capital,
// so "by-pass-tray" reads "By Pass Tray".
TEST(PrinterCatalog, trays_keep_the_codes_of_the_tray_table) {
    static const struct {
        const char* keyword;
        int code;
        const char* name;
    } cases[] = {
        {"auto", 7, "Auto"},     {"manual", 4, "Manual"},           {"top", 1, "Top"},
        {"bottom", 2, "Bottom"}, {"large-capacity", 11, "Large Capacity"}, {"by-pass-tray", 256, "By Pass Tray"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword);
        EXPECT_EQ(print::BinCodeOfMediaSource(QString::fromLatin1(c.keyword), 0), c.code);
        EXPECT_EQ(print::BinNameOfMediaSource(QString::fromLatin1(c.keyword)), QString::fromLatin1(c.name));
    }
    // A keyword outside the table is numbered from 256 by its position: "side" at position 2 gives
    // 256 + 2 = 258. The "by-pass-tray" row above fits the same rule, with position 0 giving 256.
    EXPECT_EQ(print::BinCodeOfMediaSource(QStringLiteral("side"), 2), 258);
}

// Returns standard output only. The result of the wait is not looked at: a program that cannot be
// started yields an empty string, which then fails the caller's check for the expected text.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(300000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The system catalogue against a queue of a scheduler started by the test: its papers,
// trays and resolutions, and a two-page document printed on it.
TEST(PrinterCatalog, a_cups_queue_lists_its_papers_trays_and_resolutions_and_prints) {
    // Declared before the document, so it is destroyed after it: the scheduler is still running
    // while the document is being cleaned up.
    print::testing::CupsTestServer server;
    if (!server.Start()) GTEST_SKIP() << "no CUPS scheduler of our own: " << server.Error().toStdString();
    ASSERT_TRUE(server.AddPdfQueue(QStringLiteral("DossaraPDF"), true)) << server.Error().toStdString();

    const print::PrinterCatalog& catalog = print::Catalog();
    const auto printers = catalog.Printers();
    // Exactly one printer also shows that the list comes from the test's scheduler and not from
    // queues installed on the machine.
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0].name, "DossaraPDF");
    EXPECT_EQ(catalog.DefaultPrinterName(), "DossaraPDF");

    const print::DriverCapabilities caps = catalog.Capabilities(QStringLiteral("DossaraPDF"));
    // The position of a code in paperCodes is also its position in paperSizesTenthsMm. Code 9 must
    // therefore lead to 2100 by 2970 tenths of a millimetre, which is A4's 210 by 297 mm.
    const auto a4 = std::find(caps.paperCodes.begin(), caps.paperCodes.end(), 9);
    ASSERT_NE(a4, caps.paperCodes.end()) << caps.paperNames.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(caps.paperSizesTenthsMm.at(size_t(a4 - caps.paperCodes.begin())), QSize(2100, 2970));
    EXPECT_NE(std::find(caps.paperCodes.begin(), caps.paperCodes.end(), 1), caps.paperCodes.end());
    EXPECT_NE(std::find(caps.paperCodes.begin(), caps.paperCodes.end(), 5), caps.paperCodes.end());
    // The comparison includes the order: the trays must come as automatic, manual, then lower,
    // with the codes that the tray table test expects for "auto", "manual" and "bottom".
    EXPECT_EQ(caps.binCodes, (std::vector<int>{7, 4, 2})) << caps.binNames.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(caps.resolutionsDpi, (std::vector<int>{300, 600}));

    print::PrintDocument doc(QStringLiteral("DossaraPDF"));
    ASSERT_TRUE(doc.IsUsable());
    print::DeviceSettings settings;
    settings.paperCode = 9;
    doc.Apply(settings);
    ASSERT_TRUE(doc.BeginDoc(QStringLiteral("Shipping list")));
    // NewPage comes before the drawing of each sheet, the first included, so two texts make
    // exactly two pages.
    for (const char* text : {"opening sheet of the run", "second sheet of the run"}) {
        doc.NewPage();
        doc.Painter()->setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
        doc.Painter()->drawText(600, 600, QString::fromLatin1(text));
    }
    ASSERT_TRUE(doc.EndDoc());
    // The scheduler writes the output file after it has taken the job, so the file may be read
    // only once this wait has succeeded.
    ASSERT_TRUE(server.WaitForJobsDone(120000)) << server.Error().toStdString();
    // The word boundary after the 2 keeps page counts such as 20 or 21 from matching.
    EXPECT_TRUE(run(QStringLiteral("pdfinfo"), {server.OutputFile()}).contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\b"))));
    const QString text = run(QStringLiteral("pdftotext"), {server.OutputFile(), QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("opening sheet of the run"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("second sheet of the run")));
}

// The tray chosen for a document and the queue's own options reach the queue with the job:
// the scheduler keeps them among the job's attributes. The options are the PPD's own, grouped
// as it groups them, without the ones the printer setup chooses.
TEST(PrinterCatalog, the_tray_and_the_queues_own_options_go_to_the_queue_with_the_job) {
    print::testing::CupsTestServer server;
    if (!server.Start()) GTEST_SKIP() << "no CUPS scheduler of our own: " << server.Error().toStdString();
    ASSERT_TRUE(server.AddPdfQueue(QStringLiteral("DossaraPDF"), true)) << server.Error().toStdString();
    const print::PrinterCatalog& catalog = print::Catalog();

    const std::vector<print::QueueOption> options = catalog.Options(QStringLiteral("DossaraPDF"));
    QStringList keywords;
    for (const print::QueueOption& o : options) keywords << o.keyword;
    EXPECT_EQ(keywords, (QStringList{"MediaType", "StapleLocation"}));
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options[0].text, "Media Type");
    EXPECT_EQ(options[0].choices, (QStringList{"Plain", "Labels", "Letterhead"}));
    EXPECT_EQ(options[0].choiceTexts, (QStringList{"Plain Paper", "Label Sheets", "Letterhead"}));
    EXPECT_EQ(options[0].defaultChoice, "Plain");
    EXPECT_EQ(options[1].group, "Finishing");
    EXPECT_TRUE(catalog.Options(QStringLiteral("NoSuchQueue")).empty());

    const print::DriverCapabilities caps = catalog.Capabilities(QStringLiteral("DossaraPDF"));
    // binNames, binKeywords and binCodes run in parallel. Below, a position found in one is used
    // to read another, which is only valid when their lengths agree.
    ASSERT_EQ(caps.binKeywords.size(), caps.binNames.size());
    // One tray is looked up by name and the other by code, and they report a miss differently:
    // indexOf gives -1, while the distance to end() gives the number of codes. Hence the two
    // different checks that follow.
    const qsizetype manual = caps.binNames.indexOf(QStringLiteral("Manual Feed"));
    const qsizetype lower = std::find(caps.binCodes.begin(), caps.binCodes.end(), 2) - caps.binCodes.begin();
    ASSERT_GE(manual, 0);
    ASSERT_LT(lower, caps.binNames.size());

    struct Case {
        QString binName;
        QList<QPair<QString, QString>> queueOptions;
        QString mediaSource;  // empty: none sent
        QString mediaType;
    };
    // The last case chooses nothing and comes after two that do, so it also shows that no tray or
    // option carries over from an earlier document.
    const Case cases[] = {
        {caps.binNames.at(manual), {{"MediaType", "Labels"}}, caps.binKeywords.at(manual), "Labels"},
        {caps.binNames.at(lower), {{"MediaType", "Letterhead"}, {"StapleLocation", "UpperLeft"}},
         caps.binKeywords.at(lower), "Letterhead"},
        {QString(), {}, QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.binName.toStdString());
        // WaitForJobsDone wants content in the output file. A file left by the previous case would
        // already meet that half of the condition before this job has written anything.
        QFile::remove(server.OutputFile());
        print::PrintDocument doc(QStringLiteral("DossaraPDF"));
        print::DeviceSettings settings;
        settings.paperCode = 9;
        settings.binName = c.binName;
        settings.queueOptions = c.queueOptions;
        doc.Apply(settings);
        ASSERT_TRUE(doc.BeginDoc(QStringLiteral("Address labels")));
        doc.NewPage();
        doc.Painter()->drawText(600, 600, QStringLiteral("Harbour Road 12"));
        ASSERT_TRUE(doc.EndDoc());
        ASSERT_TRUE(server.WaitForJobsDone(120000)) << server.Error().toStdString();
        // JobAttribute reads the newest job, so each case has to finish and be checked before the
        // next one prints.
        EXPECT_EQ(server.JobAttribute(QStringLiteral("media-source")), c.mediaSource);
        EXPECT_EQ(server.JobAttribute(QStringLiteral("MediaType")), c.mediaType);
        // Only the second case has two options, so only there is "UpperLeft" expected; with one
        // option or none the attribute must be absent, which reads as an empty string.
        EXPECT_EQ(server.JobAttribute(QStringLiteral("StapleLocation")),
                  c.queueOptions.size() > 1 ? QStringLiteral("UpperLeft") : QString());
    }
}

// A queue as the scheduler describes it: the driver's make and model (the PPD's nickname), its
// description, where it stands, and the device it prints to.
TEST(PrinterCatalog, a_queue_is_described_by_its_driver_location_and_device) {
    print::testing::CupsTestServer server;
    if (!server.Start()) GTEST_SKIP() << "no CUPS scheduler of our own: " << server.Error().toStdString();
    ASSERT_TRUE(server.AddPdfQueue(QStringLiteral("Hallway"), true)) << server.Error().toStdString();
    // The second queue uses the monochrome driver and gets no location, so the two entries must
    // differ in model and place.
    ASSERT_TRUE(server.AddPdfQueue(QStringLiteral("Basement"), false, false)) << server.Error().toStdString();
    ASSERT_TRUE(server.SetLocation(QStringLiteral("Hallway"), QStringLiteral("First floor, by the stairs")));
    const std::vector<print::PrinterEntry> printers = print::Catalog().Printers();
    ASSERT_EQ(printers.size(), 2u);
    for (const print::PrinterEntry& p : printers) {
        SCOPED_TRACE(p.name.toStdString());
        const bool hallway = p.name == QLatin1String("Hallway");
        EXPECT_EQ(p.makeAndModel, hallway ? "Dossara Test PDF" : "Dossara Test Mono PDF");
        EXPECT_EQ(p.location, hallway ? "First floor, by the stairs" : "");
        // Both queues write to the server's single output file, so they share one device URI.
        EXPECT_EQ(p.deviceUri, QStringLiteral("file://") + server.OutputFile());
        EXPECT_FALSE(p.network);
    }
}

/// A one-page document on the queue; answers EndDoc's result (or false when it could not begin).
bool printOnePage(print::PrintDocument& aDocument, bool aFinish = true) {
    print::DeviceSettings settings;
    settings.paperCode = 9;
    aDocument.Apply(settings);
    // Leaves before the painter is used, as there is no page to draw on when the document did not
    // begin.
    if (!aDocument.BeginDoc(QStringLiteral("Delivery note"))) return false;
    aDocument.NewPage();
    aDocument.Painter()->drawText(600, 600, QStringLiteral("Dock 4, pallet 17"));
    if (aFinish) return aDocument.EndDoc();
    // After an abort the true result says only that the document had begun, not that anything was
    // printed.
    aDocument.Abort();
    return true;
}

// What the print system refuses is said, and no job goes anywhere else: a queue deleted since
// it was named is not replaced by the default queue (which Qt does by itself), a queue that
// rejects jobs makes EndDoc fail with the scheduler's reason, and an aborted document sends no
// job at all. The queue that remains the default takes none of them.
TEST(PrintDocument, a_gone_or_refusing_queue_fails_and_an_aborted_document_prints_nothing) {
    print::testing::CupsTestServer server;
    if (!server.Start()) GTEST_SKIP() << "no CUPS scheduler of our own: " << server.Error().toStdString();
    ASSERT_TRUE(server.AddPdfQueue(QStringLiteral("Front"), true)) << server.Error().toStdString();
    enum class State { Deleted, Rejecting, Aborted, Present };
    static const struct {
        const char* name;
        State state;
        bool usable;
        bool sent;          ///< EndDoc answers true
        const char* error;  ///< a part of Error()
    } cases[] = {
        {"deleted after it was named", State::Deleted, false, false, ""},
        {"rejecting jobs", State::Rejecting, true, false, "not accepting jobs"},
        {"aborted", State::Aborted, true, false, ""},
        {"present", State::Present, true, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // "Back" is made anew for each case and removed at its end, so a refusal set in one case
        // does not reach the next. "Front" stays the default throughout, and a job diverted to it
        // would show in the job count.
        ASSERT_TRUE(server.AddPdfQueue(QStringLiteral("Back"), false)) << server.Error().toStdString();
        if (c.state == State::Rejecting) {
            ASSERT_TRUE(server.RejectJobs(QStringLiteral("Back"))) << server.Error().toStdString();
        }
        // Counted after the queue is added, because removing the previous "Back" took its jobs
        // with it. In the deleted case the new queue has no jobs yet, so its removal does not
        // change the count.
        const size_t jobsBefore = server.Jobs().size();
        // The document is made while the queue still exists; the deletion comes only afterwards,
        // so IsUsable has to notice that the queue has gone since.
        print::PrintDocument document(QStringLiteral("Back"));
        if (c.state == State::Deleted) {
            ASSERT_TRUE(server.RemoveQueue(QStringLiteral("Back"))) << server.Error().toStdString();
        }
        EXPECT_EQ(document.IsUsable(), c.usable);
        // printOnePage answers true for an aborted document that began, so the state is tested
        // again here. The aborted case thus gives true && false, matching its expected false.
        const bool sent = printOnePage(document, c.state != State::Aborted) && c.state != State::Aborted;
        EXPECT_EQ(sent, c.sent);
        EXPECT_TRUE(document.Error().contains(QString::fromLatin1(c.error))) << document.Error().toStdString();
        if (c.state == State::Rejecting) {
            EXPECT_TRUE(document.Error().contains(QStringLiteral("Back")));
        }
        const std::vector<print::testing::CupsTestServer::Job> jobs = server.Jobs();
        ASSERT_EQ(jobs.size(), jobsBefore + (c.sent ? 1 : 0));
        if (c.sent) {
            // The last part of the printer's URI is the queue name: a path ending in
            // "/printers/Back" gives "Back". This proves which queue took the job, where the count
            // proves only that one was taken.
            EXPECT_EQ(server.JobAttribute(QStringLiteral("job-printer-uri")).section(u'/', -1), "Back");
        }
        if (c.state != State::Deleted) {
            ASSERT_TRUE(server.RemoveQueue(QStringLiteral("Back"))) << server.Error().toStdString();
        }
    }
}

// A PDF file that stands in for a printer is written whole when the document ends and left
// as it was when the document is aborted.
TEST(PrintDocument, a_pdf_file_standing_in_for_a_printer_is_replaced_only_by_a_finished_document) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("standin.pdf"));
    auto catalog = std::make_unique<print::testing::FakeCatalog>();
    catalog->printers = {{QStringLiteral("Office Laser"), false}};
    catalog->pdfFiles[QStringLiteral("Office Laser")] = pdf;
    print::testing::ScopedCatalog scoped(std::move(catalog), nullptr);
    {
        print::PrintDocument document(QStringLiteral("Office Laser"));
        ASSERT_TRUE(document.IsUsable());
        ASSERT_TRUE(printOnePage(document));
    }
    // The size of the finished file is the baseline for the aborted document below; a size of zero
    // would mean there was nothing to preserve.
    const qint64 written = QFileInfo(pdf).size();
    ASSERT_GT(written, 0);
    EXPECT_TRUE(run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).contains(QStringLiteral("Dock 4, pallet 17")));
    {
        print::PrintDocument document(QStringLiteral("Office Laser"));
        // A true result here means the second document did begin and was then aborted, so the
        // checks below are not met merely because printing never started.
        ASSERT_TRUE(printOnePage(document, false));
    }
    EXPECT_EQ(QFileInfo(pdf).size(), written);
    // The folder must hold the one PDF and no other visible file, so a partial document left
    // beside it under another name would fail the test.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"standin.pdf"});
}

}  // namespace

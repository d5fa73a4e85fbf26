// The pages a user gets from the Print dialog, checked against the pages the dialog was
// asked for. A report of a dozen pages (the package list, six packages a page) is printed
// through the program's own print dialog, the way the report's Print runs it, to the PDF
// printer of a test catalogue and to the file devices; the pages that come out are named by
// their packages and compared with the pages the range text names.
//
// The generator draws the dialog's answers from a fixed seed:
//   pages   := All | Current Page (the preview's page: 1 .. pageCount + 2) | Pages range
//   range   := entry { sep entry }
//   entry   := page | page "-" page          (ascending, descending or one page twice)
//   page    := 0 .. pageCount + 3             (0 and pages past the end included)
//   sep     := "," | ", " | " " | ";"         (any character but a digit or "-" separates)
//   print   := all pages in range | odd pages | even pages
//   copies  := 1 | 2, collated or not
//   output  := the printer | Print to File as delimited text | Print to File as an archive
//   before  := nothing | an OK that keeps the dialog open (a range of its own with copies that
//              are no number), then the answer above
// It leaves out: digits other than ASCII ones (not page numbers), numbers of more than eight
// digits and ranges of more than 100000 pages (cut short on purpose), a "-" with no number
// before it (not a range), and the report-emulation text file (its page breaks are its
// own tests').

#include "report/output/archive_reader.h"
#include "report/output/gui/cancel_dialog.h"
#include "report/output/gui/print_dialog.h"
#include "report/output/gui/print_preview.h"
#include "report/output/gui/viewer.h"
#include "report/output/screen_device.h"
#include "report/output/publisher.h"
#include "report/output/producer.h"
#include "report/output/tests/output_fixtures.h"
#include "report/page/draw_command.h"
#include "report/page/page.h"
#include "report/page/printer_list.h"
#include "report/page/printer_setup.h"

#include "platform/print/testing/fake_catalog.h"
#include "platform/stream/class_registry.h"

#include "testsupport/dialog_answerer.h"
#include "testsupport/widget_helpers.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>

#include <map>
#include <random>
#include <set>

namespace printrange {

using print::testing::ScopedCatalog;

/// The text of each page of a PDF, in page order, its ligatures ("fi") spelt out; none when
/// there is no file.
QStringList pdfPageTexts(const QString& aFile) {
    if (!QFile::exists(aFile)) return {};
    QStringList pages = outputtest::runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), aFile, QStringLiteral("-")})
                            .normalized(QString::NormalizationForm_KC)
                            .split(QChar(0x0C));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

/// What the user answers in the Print dialog.
struct Answer {
    QString range;         ///< empty: All or Current Page
    int current = 0;       ///< Current Page: the page the preview showed
    int printWhat = 0;   ///< 0 all pages in range, 1 odd, 2 even
    int copies = 1;
    bool collate = true;
    /// Print to File as the device of this name ("TextFile", "ArchiveFile"); empty: the printer.
    QString fileType;
    QString refused;  ///< a range tried first with an OK that kept the dialog open
    QString picture;  ///< a picture of the dialog, answered, is taken under this name
    /// The range names none of the report's pages: the job says so, and nothing comes out.
    bool noPages = false;
};

class PrintRange : public outputtest::PackagePagesReport {
protected:
    void SetUp() override {
        PackagePagesReport::SetUp();
        if (HasFatalFailure()) return;
        pdf = FilePath(QStringLiteral("out.pdf"));
        scoped = std::make_unique<ScopedCatalog>(outputtest::pdfPrinter(pdf), report::ResetPrinterList);
        // The archive is read back as raf-dump reads it.
        report::RegisterDrawCommands();
        stream::ClassRegistry::Global().Register<TppPage>(QStringLiteral("TppPage"));
        producer->SetDeviceType(QStringLiteral("Printer"));
        producer->SetShowCancelDialog(false);
        producer->SetAllowPrintToFile(true);
        producer->SetTextFileName(FilePath(QStringLiteral("out.txt")));
        producer->SetTextFileType(TppFileType::ftTab);
        producer->SetAllowPrintToArchive(true);
        producer->SetArchiveFileName(FilePath(QStringLiteral("out.raf")));
        // Which page holds which package: each package is on one page only.
        const QStringList packages = packagesInOrder();
        print(Answer{});
        const QStringList pages = pdfPageTexts(pdf);
        ASSERT_GE(pages.size(), 10);
        pageCount = int(pages.size());
        for (int page = 0; page < pageCount; ++page)
            for (const QString& package : packages)
                if (pages[page].contains(QRegularExpression(QStringLiteral("(^|\\s)%1\\s").arg(QRegularExpression::escape(package)))))
                    pageOf.emplace(package, page + 1);
        ASSERT_EQ(pageOf.size(), size_t(packages.size()));
    }
    void TearDown() override {
        scoped.reset();
        PackagePagesReport::TearDown();
    }

    /// Prints through the Print dialog, answered as given.
    void print(const Answer& a) {
        QFile::remove(pdf);
        QFile::remove(FilePath(QStringLiteral("out.txt")));
        QFile::remove(FilePath(QStringLiteral("out.raf")));
        producer->SetCurrentPage(std::max(1, a.current));
        answers.ExpectModal<TppPrintDialog>([&a, this](TppPrintDialog& d) {
            if (!a.refused.isEmpty()) {
                d.rdbPages->setChecked(true);
                d.edtPageRange->setText(a.refused);
                d.edtCopies->setText(QStringLiteral("x"));
                answers.ExpectMessage(QStringLiteral("^'x' is not a valid integer value\\.$"), ui::Button::Ok,
                                      ui::MessageKind::Warning);
                testsupport::Click(&d, QStringLiteral("btnOK"));
                ASSERT_TRUE(d.isVisible());
                d.rdbAll->setChecked(true);
            }
            if (a.current > 0) d.rdbCurrentPage->setChecked(true);
            if (!a.range.isEmpty()) {
                d.rdbPages->setChecked(true);
                d.edtPageRange->setText(a.range);
            }
            d.cbxPrintWhat->setCurrentIndex(a.printWhat);
            d.edtCopies->setText(QString::number(a.copies));
            d.cbxCollate->setChecked(a.collate);
            if (!a.fileType.isEmpty()) {
                d.cbxPrintToFile->setChecked(true);
                d.cbxPrintToFileTypes->setCurrentIndex(d.cbxPrintToFileTypes->findData(a.fileType));
                ASSERT_GE(d.cbxPrintToFileTypes->currentIndex(), 0);
            }
            if (!a.picture.isEmpty()) testsupport::GrabToPng(&d, a.picture);
            if (a.noPages)
                answers.ExpectMessage(QStringLiteral("^The report has %1 pages, and none of the pages asked for ").arg(pageCount),
                                      ui::Button::Ok, ui::MessageKind::Warning);
            testsupport::Click(&d, QStringLiteral("btnOK"));
        });
        producer->Print();
        EXPECT_EQ(answers.Pending(), 0);
    }

    /// The pages that came out, by number, in the order they came.
    std::vector<int> printedPages(const QString& aFileType = {}) {
        std::vector<int> order;
        if (aFileType == QLatin1String("ArchiveFile")) {
            // An archive: each page under its number, holding that page's packages.
            QFile file(FilePath(QStringLiteral("out.raf")));
            if (!file.open(QIODevice::ReadOnly)) return order;
            const auto pages = report::ReadArchive(file.readAll());
            EXPECT_TRUE(bool(pages)) << (pages ? std::string() : pages.error().text.toStdString());
            if (!pages) return order;
            for (const report::ArchivePage& p : *pages) {
                for (int i = 0; i < p.page->GetDrawCommandCount(); ++i) {
                    auto* t = qobject_cast<TppDrawText*>(p.page->GetDrawCommand(i));
                    if (t && pageOf.count(t->Text())) {
                        EXPECT_EQ(pageOf.at(t->Text()), p.pageNo) << t->Text().toStdString();
                    }
                }
                order.push_back(p.pageNo);
            }
            return order;
        }
        if (aFileType.isEmpty()) {
            for (const QString& text : pdfPageTexts(pdf)) {
                int page = 0;
                for (const auto& [package, no] : pageOf)
                    if (text.contains(QRegularExpression(QStringLiteral("(^|\\s)%1\\s").arg(QRegularExpression::escape(package))))) {
                        EXPECT_TRUE(page == 0 || page == no) << text.toStdString();
                        page = no;
                    }
                order.push_back(page);
            }
            return order;
        }
        // A delimited file: one record a package (its first field; the records come with their
        // blanks squeezed); a page is there when its packages are.
        if (!QFile::exists(FilePath(QStringLiteral("out.txt")))) return order;
        for (const QString& record : outputtest::textRecords(FilePath(QStringLiteral("out.txt")))) {
            const QString package = record.section(u' ', 0, 0);
            const auto it = pageOf.find(package);
            EXPECT_NE(it, pageOf.end()) << record.toStdString();
            if (it == pageOf.end()) continue;
            if (order.empty() || order.back() != it->second) order.push_back(it->second);
        }
        return order;
    }

    QString pdf;
    std::unique_ptr<ScopedCatalog> scoped;
    testsupport::DialogAnswerer answers;
    std::map<QString, int> pageOf;
    int pageCount = 0;
};

/// The pages the user asked for, as they should come out.
std::vector<int> expected(const std::set<int>& aPages, int aPageCount, const Answer& a) {
    std::vector<int> pages;
    for (int p : aPages)
        if (p >= 1 && p <= aPageCount && (a.printWhat == 0 || (p % 2 == 1) == (a.printWhat == 1))) pages.push_back(p);
    std::vector<int> out;
    if (!a.fileType.isEmpty() || a.copies == 1) return pages;
    if (a.collate)
        for (int c = 0; c < a.copies; ++c) out.insert(out.end(), pages.begin(), pages.end());
    else
        for (int p : pages) out.insert(out.end(), size_t(a.copies), p);
    return out;
}

// Copies of a report's pages: each page hands the printer the report's own setup (one copy,
// collated), and the job still makes the copies asked in the dialog, page by page or set by set.
TEST_F(PrintRange, every_page_of_the_range_comes_out_as_often_as_the_copies_asked) {
    const struct {
        const char* range;
        int copies;
        bool collate;
        std::vector<int> pages;
    } cases[] = {
        {"", 3, false, {}},  // All: every page three times in a row
        {"2-4,7", 2, false, {2, 2, 3, 3, 4, 4, 7, 7}},
        {"2-4,7", 2, true, {2, 3, 4, 7, 2, 3, 4, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        Answer a;
        a.range = QString::fromLatin1(c.range);
        a.copies = c.copies;
        a.collate = c.collate;
        if (c.collate) a.picture = QStringLiteral("print_dialog_range_and_copies");
        std::vector<int> pages = c.pages;
        if (pages.empty())
            for (int p = 1; p <= pageCount; ++p) pages.insert(pages.end(), size_t(c.copies), p);
        print(a);
        EXPECT_EQ(printedPages(), pages);
    }
    // The report's own setup is as it was.
    EXPECT_EQ(report->PrinterSetup()->Copies(), 1);
}

// Print from the preview: Current Page is the page on show, a range is the range asked, and
// the preview keeps showing its page afterwards.
TEST_F(PrintRange, printing_from_the_preview_prints_the_page_on_show_or_the_range_asked) {
    producer->SetDeviceType(QStringLiteral("Screen"));
    producer->SetModalPreview(false);
    producer->Print();
    auto* form = dynamic_cast<TppPrintPreview*>(producer->PreviewForm());
    ASSERT_NE(form, nullptr);
    form->resize(620, 520);
    ASSERT_TRUE(testsupport::WaitFor([&] { return form->mskPreviewPage->text() == "1"; }));
    form->mskPreviewPage->setText(QStringLiteral("5"));
    QTest::keyClick(form->mskPreviewPage, Qt::Key_Return);
    ASSERT_TRUE(testsupport::WaitFor([&] { return !form->Viewer()->GetBusy() && form->mskPreviewPage->text() == "5"; }));
    const struct {
        const char* name;
        Answer answer;
        std::vector<int> pages;
    } cases[] = {
        {"Current Page", [] { Answer a; a.current = 5; return a; }(), {5}},
        {"Pages 2-3", [] { Answer a; a.range = QStringLiteral("2-3"); return a; }(), {2, 3}},
        {"All, even pages", [] { Answer a; a.printWhat = 2; return a; }(), {2, 4, 6, 8, 10, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(pdf);
        answers.ExpectModal<TppPrintDialog>([&c](TppPrintDialog& d) {
            if (c.answer.current > 0) d.rdbCurrentPage->setChecked(true);
            if (!c.answer.range.isEmpty()) {
                d.rdbPages->setChecked(true);
                d.edtPageRange->setText(c.answer.range);
            }
            d.cbxPrintWhat->setCurrentIndex(c.answer.printWhat);
            testsupport::Click(&d, QStringLiteral("btnOK"));
        });
        testsupport::Click(form, QStringLiteral("spbPreviewPrint"));
        EXPECT_EQ(answers.Pending(), 0);
        EXPECT_EQ(printedPages(), c.pages);
        EXPECT_EQ(form->mskPreviewPage->text(), "5");
        EXPECT_EQ(form->Viewer()->ScreenDevice()->DisplayedPage()->AbsolutePageNo(), 5);
    }
    EXPECT_EQ(producer->DeviceType(), "Screen");
    // Page numbers typed into the page box: 0 is the first page, past the end the last, and
    // an empty box shows the page on display again.
    for (const auto& [typed, shown] : std::vector<std::pair<QString, int>>{{"0", 1}, {"99", pageCount}, {"7", 7}, {"", 7}}) {
        form->mskPreviewPage->setText(typed);
        QTest::keyClick(form->mskPreviewPage, Qt::Key_Return);
        EXPECT_TRUE(testsupport::WaitFor([&] { return !form->Viewer()->GetBusy() && form->mskPreviewPage->text() == QString::number(shown); }))
            << typed.toStdString() << " shows " << form->mskPreviewPage->text().toStdString();
        EXPECT_EQ(form->Viewer()->ScreenDevice()->DisplayedPage()->AbsolutePageNo(), shown);
    }
    // And drawn from a fixed seed: entry := "" | digits of 0 .. pageCount + 5, with leading
    // zeros or not. The box always ends showing the page on display.
    std::mt19937 random(515);
    int onShow = 7;
    for (int round = 0; round < 16; ++round) {
        const int kind = std::uniform_int_distribution<int>(0, 5)(random);
        const int n = std::uniform_int_distribution<int>(0, pageCount + 5)(random);
        const QString typed = kind == 0 ? QString() : kind == 1 ? QStringLiteral("0%1").arg(n) : QString::number(n);
        if (kind != 0) onShow = std::clamp(n, 1, pageCount);
        form->mskPreviewPage->setText(typed);
        QTest::keyClick(form->mskPreviewPage, Qt::Key_Return);
        EXPECT_TRUE(testsupport::WaitFor([&] { return !form->Viewer()->GetBusy() && form->mskPreviewPage->text() == QString::number(onShow); }))
            << "\"" << typed.toStdString() << "\" shows " << form->mskPreviewPage->text().toStdString();
        EXPECT_EQ(form->Viewer()->ScreenDevice()->DisplayedPage()->AbsolutePageNo(), onShow) << typed.toStdString();
    }
    testsupport::GrabToPng(form, QStringLiteral("preview_after_page_box_entries"));
    form->Close();
    EXPECT_TRUE(testsupport::WaitFor([&] { return producer->PreviewForm() == nullptr; }));
}

// The dialog's Cancel, clicked or Escape, after a range, copies and a file were chosen:
// nothing is printed, no file is made, and the report's printer setup is as it was.
TEST_F(PrintRange, cancelling_the_dialog_prints_nothing_and_makes_no_file) {
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel clicked");
        for (const QString& fileType : {QString(), QStringLiteral("TextFile"), QStringLiteral("ArchiveFile")}) {
            SCOPED_TRACE(fileType.toStdString());
            QFile::remove(pdf);
            int closed = 0;
            producer->OnPrintDialogClose = [&](QObject*) { ++closed; };
            answers.ExpectModal<TppPrintDialog>([&](TppPrintDialog& d) {
                d.rdbPages->setChecked(true);
                d.edtPageRange->setText(QStringLiteral("2-4,7"));
                d.edtCopies->setText(QStringLiteral("3"));
                d.cbxCollate->setChecked(false);
                if (!fileType.isEmpty()) {
                    d.cbxPrintToFile->setChecked(true);
                    d.cbxPrintToFileTypes->setCurrentIndex(d.cbxPrintToFileTypes->findData(fileType));
                }
                if (escape) QTest::keyClick(&d, Qt::Key_Escape);
                else testsupport::Click(&d, QStringLiteral("btnCancel"));
            });
            producer->Print();
            EXPECT_EQ(answers.Pending(), 0);
            EXPECT_EQ(closed, 1);
            EXPECT_FALSE(QFile::exists(pdf));
            EXPECT_FALSE(QFile::exists(FilePath(QStringLiteral("out.txt"))));
            EXPECT_FALSE(QFile::exists(FilePath(QStringLiteral("out.raf"))));
            EXPECT_EQ(producer->PrinterSetup()->Copies(), 1);
            EXPECT_TRUE(producer->PrinterSetup()->Collation());
            EXPECT_FALSE(producer->Producing());
        }
    }
    producer->OnPrintDialogClose = nullptr;
}

// Cancel in the progress dialog while a range goes to the printer or a file: the page whose
// status showed when Cancel was pressed is not output by any device; the pages before it are
// kept in a file, once each, and the printer gets nothing (the job is dropped).
TEST_F(PrintRange, a_cancel_during_a_range_outputs_the_pages_before_the_one_it_was_pressed_on) {
    producer->SetShowCancelDialog(true);
    for (const QString& fileType : {QString(), QStringLiteral("TextFile"), QStringLiteral("ArchiveFile")}) {
        SCOPED_TRACE(fileType.isEmpty() ? std::string("the printer") : fileType.toStdString());
        QFile::remove(pdf);
        QFile::remove(FilePath(QStringLiteral("out.txt")));
        QFile::remove(FilePath(QStringLiteral("out.raf")));
        QStringList statuses;
        producer->OnCancelDialogCreate = [&](QObject*) {
            auto* dialog = dynamic_cast<TppCancelDialog*>(producer->CancelDialog());
            ASSERT_NE(dialog, nullptr);
            QObject::connect(dialog->memMessage, &QPlainTextEdit::textChanged, dialog, [&statuses, dialog] {
                statuses << dialog->memMessage->toPlainText();
                if (statuses.last().startsWith(QLatin1String("Printing page 5 ")))
                    testsupport::Click(dialog, QStringLiteral("btnCancel"));
            });
        };
        int cancelled = 0;
        producer->OnCancel = [&](QObject*) { ++cancelled; };
        answers.ExpectModal<TppPrintDialog>([&](TppPrintDialog& d) {
            d.rdbPages->setChecked(true);
            d.edtPageRange->setText(QStringLiteral("3-9"));
            if (!fileType.isEmpty()) {
                d.cbxPrintToFile->setChecked(true);
                d.cbxPrintToFileTypes->setCurrentIndex(d.cbxPrintToFileTypes->findData(fileType));
                ASSERT_GE(d.cbxPrintToFileTypes->currentIndex(), 0);
            }
            testsupport::Click(&d, QStringLiteral("btnOK"));
        });
        answers.ExpectModal<TppCancelDialog>([](TppCancelDialog&) {});
        producer->Print();
        EXPECT_EQ(answers.Pending(), 0);
        EXPECT_EQ(cancelled, 1);
        ASSERT_FALSE(statuses.filter(QStringLiteral("Printing page 5 ")).isEmpty()) << statuses.join(u'|').toStdString();
        const std::vector<int> kept = fileType.isEmpty() ? std::vector<int>() : std::vector<int>({3, 4});
        EXPECT_EQ(printedPages(fileType), kept);
    }
    producer->OnCancelDialogCreate = nullptr;
    producer->OnCancel = nullptr;
    producer->SetShowCancelDialog(false);
}

TEST_F(PrintRange, the_pages_printed_are_the_pages_the_range_names) {
    std::mt19937 random(20261215);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    const QStringList seps{QStringLiteral(","), QStringLiteral(", "), QStringLiteral(" "), QStringLiteral(";")};
    for (int round = 0; round < 40; ++round) {
        Answer a;
        std::set<int> wanted;
        const int kind = pick(0, 5);
        if (kind == 0) {
            for (int p = 1; p <= pageCount; ++p) wanted.insert(p);
        } else if (kind == 1) {
            // A page past the end is the last page.
            a.current = pick(1, pageCount + 2);
            wanted.insert(std::min(a.current, pageCount));
        }
        const int entries = kind <= 1 ? 0 : pick(1, 4);
        for (int e = 0; e < entries; ++e) {
            if (e > 0) a.range += seps[pick(0, int(seps.size()) - 1)];
            const int from = pick(0, pageCount + 3);
            if (pick(0, 1) == 0) {
                a.range += QString::number(from);
                wanted.insert(from);
                continue;
            }
            const int to = pick(0, pageCount + 3);
            a.range += QStringLiteral("%1-%2").arg(from).arg(to);
            for (int p = std::min(from, to); p <= std::max(from, to); ++p)
                if (from <= to || p == from || p == to) wanted.insert(p);
        }
        a.printWhat = pick(0, 2);
        a.copies = pick(1, 2);
        a.collate = pick(0, 1) == 1;
        if (pick(0, 3) == 0) a.refused = QString::number(pick(1, pageCount));
        const int output = pick(0, 5);
        if (output == 4) a.fileType = QStringLiteral("TextFile");
        if (output == 5) a.fileType = QStringLiteral("ArchiveFile");
        SCOPED_TRACE(QStringLiteral("pages \"%1\", print %2, %3 copies%4%5%6")
                         .arg(kind == 0 ? QStringLiteral("All") : kind == 1 ? QStringLiteral("Current Page %1").arg(a.current) : a.range)
                         .arg(a.printWhat)
                         .arg(a.copies)
                         .arg(a.collate ? QStringLiteral(" collated") : QString())
                         .arg(a.fileType.isEmpty() ? QString() : QStringLiteral(", to a file of type ") + a.fileType)
                         .arg(a.refused.isEmpty() ? QString() : QStringLiteral(", after \"%1\" refused").arg(a.refused))
                         .toStdString());
        const std::vector<int> pages = expected(wanted, pageCount, a);
        a.noPages = pages.empty();
        print(a);
        EXPECT_EQ(printedPages(a.fileType), pages);
    }
}

}  // namespace printrange

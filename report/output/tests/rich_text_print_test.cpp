// Rich texts printed through a real CUPS PDF queue: the words pdftotext reads back from the
// pages are the words of the text, in order, nothing lost or doubled, also where the text
// runs across pages.

#include "report/model/band_classes.h"
#include "report/model/report.h"
#include "report/model/report_classes.h"
#include "report/model/rich_text.h"
#include "report/model/template.h"
#include "report/page/units.h"
#include "report/output/producer.h"
#include "report/output/screen_device.h"
#include "report/page/draw_rich_text.h"
#include "report/page/page.h"
#include "report/output/report_page_source.h"
#include "report/page/printer_list.h"
#include "report/page/printer_setup.h"
#include "report/output/printer.h"

#include "platform/print/testing/cups_test_server.h"
#include "platform/richtext/plain_lines.h"
#include "platform/richtext/rtf_writer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include "test_paths.h"

namespace {

// A file that cannot be opened is recorded as a test failure and yields an empty array, so the
// caller carries on. EXPECT is used because gtest's ASSERT macros return without a value and do
// not compile in a function that returns one.
QByteArray readFile(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

/// An RTF of the licence opening, twice over, every fifth paragraph bold: three pages.
QByteArray licenceRtf() {
    // Line ends are reduced to a bare newline first, otherwise the split below would leave a
    // carriage return at the end of each paragraph.
    QString text = QString::fromUtf8(readFile(QStringLiteral(MODEL_TEST_DATA_DIR "/gpl3_opening.txt")));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Trimming keeps empty paragraphs away from both ends. Blank lines inside the text stay as
    // empty paragraphs, which add no words to the comparison.
    QStringList paragraphs = text.trimmed().split(QLatin1Char('\n'));
    paragraphs += paragraphs;
    QTextDocument doc;
    QTextCursor cursor(&doc);
    for (int i = 0; i < paragraphs.size(); ++i) {
        // A new QTextDocument already holds one empty block, so the first paragraph goes into that
        // one and a block is added only between paragraphs.
        if (i > 0) cursor.insertBlock();
        QTextCharFormat f;
        f.setFontFamilies({QStringLiteral("Liberation Serif")});
        f.setFontPointSize(12);
        f.setFontWeight(i % 5 == 0 ? QFont::Bold : QFont::Normal);
        cursor.insertText(paragraphs.at(i), f);
    }
    return richtext::WriteRtf(doc);
}

// The pattern also matches form feeds, so page breaks vanish here and a text that runs over a page
// end gives the same list as an unbroken one. Pages therefore have to be counted on the raw text,
// before this call.
QStringList words(const QString& text) {
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// The "-" argument makes pdftotext write to standard output. If the program is missing or fails,
// the result is empty or short, which shows up as a failed comparison in the caller.
QString pdfText(const QString& file) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    p.waitForFinished(300000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(RichTextPrint, rich_texts_print_on_a_cups_pdf_queue_with_every_word_once_in_order) {
    // A machine where the scheduler cannot start skips the test, while a queue that cannot be
    // added fails it. The printer list is reset only after the queue exists, and the two asserts
    // on the printer make sure that this queue is the one in use before anything is printed.
    print::testing::CupsTestServer server;
    if (!server.Start()) GTEST_SKIP() << "no CUPS scheduler of our own: " << server.Error().toStdString();
    ASSERT_TRUE(server.AddPdfQueue(QStringLiteral("DossaraPDF"), true)) << server.Error().toStdString();
    report::InitializeOutputUnit();
    report::RegisterReportClasses();
    report::SetScreenPixelsPerInch(96);
    report::ResetPrinterList();
    ASSERT_NE(ppGetPrinter(), nullptr);
    ASSERT_EQ(ppGetPrinter()->PrinterName(), "DossaraPDF");

    struct Case {
        const char* name;
        QByteArray rtf;
        // A lower bound: the check is "at least", so a change in fonts or line breaking that adds
        // a page does not fail the case.
        int minPages;
        /// Numbers of lists, printed before their items' first words (not part of the text).
        QStringList listNumbers;
        /// The words are compared as a whole, not in order: a table nested in a cell prints
        /// its rows beside the lines of the cells around it.
        bool anyOrder = false;
    } cases[] = {
        {"licence", licenceRtf(), 3},
        {"paragraphs", readFile(QStringLiteral(RICHTEXT_TEST_DATA_DIR "/paragraphs.rtf")), 1},
        {"formats", readFile(QStringLiteral(RICHTEXT_TEST_DATA_DIR "/formats.rtf")), 1},
        {"character_formats", readFile(QStringLiteral(RICHTEXT_TEST_DATA_DIR "/character_formats.rtf")), 1},
        // Tables and pictures in the shapes an office suite and a document converter write; the
        // office one's list starts at 4.
        {"office", readFile(QStringLiteral(RICHTEXT_TEST_DATA_DIR "/office_table_picture.rtf")), 1,
         {QStringLiteral("4."), QStringLiteral("WEIGH"), QStringLiteral("5."), QStringLiteral("PAY")}},
        {"converter", readFile(QStringLiteral(RICHTEXT_TEST_DATA_DIR "/converter_table_picture.rtf")), 1},
        // Written by a word processor and a document converter: own cell borders, merged and
        // nested cells, pictures; the word processor's list starts at 4.
        {"word processor", readFile(QStringLiteral(RICHTEXT_TEST_DATA_DIR "/written/parcel_rates.rtf")), 1,
         {QStringLiteral("4."), QStringLiteral("WEIGH"), QStringLiteral("5."), QStringLiteral("PAY"), QStringLiteral("6."),
          QStringLiteral("HAND")},
         true},
        {"converter html", readFile(QStringLiteral(RICHTEXT_TEST_DATA_DIR "/written/reading_room_html.rtf")), 1, {}, true},
        {"converter markdown", readFile(QStringLiteral(RICHTEXT_TEST_DATA_DIR "/written/reading_room_md.rtf")), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TComponent form;
        auto* report = new TppReport(&form);
        auto* detail = new TppDetailBand(&form);
        detail->SetReport(report);
        // Lengths here are in thousandths of a millimetre, so the band starts out 30 mm high. The
        // text has to stretch past that for the licence case to reach its three pages.
        detail->SetmmHeight(30000);
        auto* rich = new TppRichText(&form);
        rich->SetName(QStringLiteral("ppText"));
        rich->SetBand(detail);
        rich->SetmmBounds(10000, 5000, 20000, 150000);
        rich->SetStretch(true);
        rich->SetRichText(c.rtf);

        TppProducer producer;
        report::ReportPageSource pages(report);
        producer.SetPageSource(&pages);
        producer.SetDeviceType(QStringLiteral("Printer"));
        // Both dialogs are switched off so that Print runs through with nobody there to answer
        // them.
        producer.SetShowPrintDialog(false);
        producer.SetShowCancelDialog(false);
        producer.PrinterSetup()->SetPaperName(QStringLiteral("A4"));
        producer.Print();
        // The scheduler works on the job outside this process, so the PDF is read only after the
        // jobs are reported done; read earlier, it could be absent or incomplete.
        ASSERT_TRUE(server.WaitForJobsDone(120000)) << server.Error().toStdString();
        const QString text = pdfText(server.OutputFile());
        // pdftotext ends each page with a form feed (0x0C), so their number is the page count:
        // three pages give 3.
        EXPECT_GE(text.count(QChar(0x0C)), c.minPages);
        // Capitals drawn for \caps and \scaps read back as capitals.
        QStringList printed = words(text.toUpper());
        // The list is read in pairs of number and following word. For the office case, i = 0 finds
        // "4.", checks that "WEIGH" comes next and takes "4." out; i = 2 does the same with "5."
        // and "PAY". An empty list skips the loop. This has to come before the sorting below,
        // which would separate a number from its item.
        for (qsizetype i = 0; i + 1 < c.listNumbers.size(); i += 2) {
            const qsizetype at = printed.indexOf(c.listNumbers[i]);
            ASSERT_GE(at, 0) << "list number " << c.listNumbers[i].toStdString() << " not printed";
            ASSERT_LT(at + 1, printed.size());
            EXPECT_EQ(printed[at + 1], c.listNumbers[i + 1]);
            printed.removeAt(at);
        }
        // Upper-cased like the printed words, so that only the letters count and not their case.
        QStringList expected = words(richtext::RtfToPlainLines(c.rtf).join(QLatin1Char('\n')).toUpper());
        // Sorting gives up the order but keeps repeats, so a lost or doubled word still makes the
        // lists differ.
        if (c.anyOrder) {
            printed.sort();
            expected.sort();
        }
        // Serves the failure message only; the verdict comes from comparing the whole lists. If 10
        // words are printed of 12 expected and those 10 agree, the index stops at 10, the printed
        // excerpt is empty and the expected one shows the last two words.
        qsizetype firstDifference = 0;
        while (firstDifference < std::min(printed.size(), expected.size()) &&
               printed[firstDifference] == expected[firstDifference])
            ++firstDifference;
        EXPECT_EQ(printed, expected) << "first difference at word " << firstDifference << ": "
                                     << printed.mid(firstDifference, 8).join(' ').toStdString() << " | "
                                     << expected.mid(firstDifference, 8).join(' ').toStdString();
        // Removed before the next case prints, so that an old file cannot be taken for the next
        // case's output.
        QFile::remove(server.OutputFile());
        delete report;
    }
    report::ResetPrinterList();
}

/// The rows of a picture that hold dark pixels: first and last.
std::pair<int, int> inkRows(const QImage& img) {
    // Both stay -1 when no pixel is dark. The limit of 100 keeps a pale background out: the fill
    // 0xF0FFFF used below has a grey value of about 252.
    int top = -1, bottom = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 100) {
                if (top < 0) top = y;
                bottom = y;
                // One dark pixel is enough for a row, so only the column loop ends here; the rows
                // go on, and bottom finishes at the last dark one.
                break;
            }
    return {top, bottom};
}

// Stands in for a preview window with fixed answers. Only the percentage varies: the zoom test
// sets it before the device draws, and the colour test keeps 100.
class ZoomViewer : public report::ScreenViewer {
public:
    int percentage = 100;
    TppZoomSettingType ZoomSetting() const override { return TppZoomSettingType::zsPercentage; }
    int ZoomPercentage() const override { return percentage; }
    QSize ScrollBoxSize() const override { return {600, 400}; }
    TppPrinterSetup* ReportPrinterSetup() const override { return nullptr; }
    void StatusChanged(const QString&) override {}
    void PageChanged() override {}
    void AreaRedrawn(const QRect&) override {}
};

TEST(RichTextPrint, the_screen_draws_a_rich_text_page_at_every_zoom) {
    report::InitializeOutputUnit();
    report::SetScreenPixelsPerInch(96);
    TppPage page;
    page.SetAbsolutePageNo(1);
    page.SetFirstPage(true);
    page.SetFinal(true);
    page.PageDef()->SetmmWidth(120000);
    page.PageDef()->SetmmHeight(60000);
    auto* command = new TppDrawRichText;
    command->SetLeft(5000);
    command->SetTop(5000);
    command->SetWidth(110000);
    command->SetHeight(50000);
    command->SetColor(0xF0FFFF);
    command->SetStartCharPos(0);
    command->SetEndCharPos(-1);
    command->SetRichTextStream(readFile(QStringLiteral(RICHTEXT_TEST_DATA_DIR "/formats.rtf")));
    command->SetPage(&page);

    std::pair<int, int> ink[2];
    int i = 0;
    for (int percent : {100, 200}) {
        ZoomViewer viewer;
        viewer.percentage = percent;
        TppScreenDevice device;
        device.SetViewer(&viewer);
        device.ReceivePage(page);
        // Cropped after the page has been drawn, with the rectangle asked for anew at each zoom,
        // so that only ink inside the text's own rectangle is measured.
        const QImage bitmap = device.Bitmap().copy(command->GetDrawRect());
        ink[i++] = inkRows(bitmap);
        QDir().mkpath(QStringLiteral("screenshots"));
        device.Bitmap().save(QStringLiteral("screenshots/rich_text_page_%1.png").arg(percent));
    }
    // Without this check a blank drawing would pass: (-1, -1) at both zooms gives two heights of
    // 0, and 0 is twice 0.
    ASSERT_GE(ink[0].first, 0);
    const int height100 = ink[0].second - ink[0].first, height200 = ink[1].second - ink[1].first;
    // The 6 pixels leave room for rounding of glyphs and line positions: a height of 100 at 100 %
    // allows 194 to 206 at 200 %.
    EXPECT_NEAR(height200, 2 * height100, 6);
    report::SetScreenPixelsPerInch(0);
}

// A rich text's Color read from a template, by name or by number: the template reads without
// an error, and its pages carry the colour in the draw command, which the screen fills the
// text's rectangle with.
TEST(RichTextPrint, a_rich_texts_colour_from_a_template_reaches_its_page_and_the_screen) {
    report::RegisterReportClasses();
    report::InitializeOutputUnit();
    report::SetScreenPixelsPerInch(96);
    struct Case {
        const char* stored;
        paint::TColor colour;
    };
    const Case cases[] = {{"clYellow", paint::clYellow}, {"8421631", 8421631}, {"clAqua", paint::clAqua}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const QByteArray text = QByteArray("object ppReport1: TppReport\n"
                                           "  Version = '5.0'\n"
                                           "  object ppDetailBand1: TppDetailBand\n"
                                           "    mmHeight = 30000\n"
                                           "    object pR1: TppRichText\n"
                                           "      Color = ") + c.stored + "\n"
                                "      RichText = '{\\rtf1\\ansi{\\fonttbl{\\f0 DejaVu Sans;}}\\f0\\fs20 Kyrkogatan\\par}'\n"
                                "      mmHeight = 20000\n"
                                "      mmLeft = 5000\n"
                                "      mmTop = 2000\n"
                                "      mmWidth = 80000\n"
                                "    end\n"
                                "  end\n"
                                "end\n";
        QStringList errors;
        // Reading errors are gathered and answered with Ignore, so loading goes on and all of them
        // can be shown together. The lambda refers to the local list, so the earlier prompt is put
        // back right after the load, before an assert can leave the function.
        const report::TemplateErrorPrompt before = report::SetTemplateErrorPrompt([&errors](const QString& aText) {
            errors << aText;
            return report::TemplateErrorAnswer::Ignore;
        });
        TComponent form;
        auto* report = new TppReport(&form);
        report->Template()->LoadFromBytes(text);
        report::SetTemplateErrorPrompt(before);
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
        auto* rich = form.findChild<TppRichText*>(QStringLiteral("pR1"));
        ASSERT_NE(rich, nullptr);
        EXPECT_EQ(rich->Color(), c.colour);

        // The page as the engine hands it on, drawn by the screen device.
        int commands = 0;
        // The starting values are the opposite of what is expected, white and transparent, so they
        // cannot pass for values read from a draw command.
        paint::TColor drawnColour = paint::clWhite;
        bool transparent = true;
        QImage whole;
        // The handler writes to locals of this loop pass by reference, which is why it is cleared
        // as soon as the request returns. The device lives only inside the handler, so its bitmap
        // is kept in a QImage outside.
        report->OnPageReceived = [&](TppPage& page) {
            for (int i = 0; i < page.GetDrawCommandCount(); ++i)
                if (auto* d = qobject_cast<TppDrawRichText*>(page.GetDrawCommand(i))) {
                    ++commands;
                    drawnColour = d->Color();
                    transparent = d->Transparent();
                    ZoomViewer viewer;
                    TppScreenDevice device;
                    device.SetViewer(&viewer);
                    device.ReceivePage(page);
                    whole = device.Bitmap();
                }
        };
        TppPageRequest request;
        request.SetPageSetting(TppPageSettingType::psAll);
        report->RequestPages(&request);
        report->OnPageReceived = nullptr;
        // Exactly one command: none would leave the picture empty, and more would mean the values
        // above came from whichever was drawn last.
        ASSERT_EQ(commands, 1);
        EXPECT_EQ(drawnColour, c.colour);
        EXPECT_FALSE(transparent);
        // The text's rectangle (80 x 20 mm) is filled with the colour (0x00BBGGRR) around its
        // letters: at 100 % and 96 pixels an inch, most of its 302 x 75 pixels.
        const QRgb wanted = qRgb(c.colour & 0xFF, (c.colour >> 8) & 0xFF, (c.colour >> 16) & 0xFF);
        // The stored colour has red in its low byte, so the bytes are swapped for Qt: 8421631 is
        // 0x8080FF, which becomes red 255, green 128, blue 128. The masks in the loop leave the
        // alpha byte out of the comparison.
        int filled = 0;
        const QImage pixels = whole.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width(); ++x) filled += (pixels.pixel(x, y) & 0xFFFFFF) == (wanted & 0xFFFFFF);
        // The limit is 18120 of 22650 pixels, leaving a fifth for letters and their smoothed
        // edges.
        EXPECT_GT(filled, 302 * 75 * 8 / 10);
        QDir().mkpath(QStringLiteral("screenshots"));
        whole.save(QStringLiteral("screenshots/rich_text_colour_%1.png").arg(QLatin1String(c.stored)));
    }
    report::SetScreenPixelsPerInch(0);
}

}  // namespace

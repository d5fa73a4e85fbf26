#include "report/output/file_device.h"
#include "testsupport/qt_printers.h"

#include "report/model/errors.h"
#include "report/output/archive_device.h"
#include "report/output/archive_reader.h"
#include "report/output/producer.h"
#include "report/output/publisher.h"
#include "report/output/report_text_file_device.h"
#include "report/page/page.h"
#include "report/page/page_source.h"
#include "report/page/units.h"
#include "platform/paint/text_metrics.h"
#include "testsupport/child_process.h"
#include "testsupport/open_files.h"
#include "testsupport/temp_folder.h"
#include "testsupport/widget_helpers.h"

#include "platform/stream/class_registry.h"
#include "platform/stream/object_stream.h"
#include "platform/stream/property_table.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QtEndian>

#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>
#include "test_paths.h"

namespace {

/// A text to put on a page: its position, export fields and text.
struct Text {
    int left, top, width;
    QString text;
    int band = 0;
    int order = 0;
    bool bandSave = true;
    bool componentSave = true;
    int saveLength = 0;
    TAlignment alignment = TAlignment::taLeftJustify;
    bool autoSize = false;
    paint::Font font = {};  ///< the draw command's own font when Name is not empty
    bool wordWrap = false;  ///< a memo's lines, joined by line breaks
};

/// Pages made by hand, handed to the devices of a publisher when asked.
class HandMadeReport : public report::PageSource {
public:
    std::vector<std::vector<Text>> pages;
    int paperWidth = 210000;
    int paperHeight = 297000;

    void GeneratePages(TppPageRequest& aRequest, report::PageReceiver& aReceiver) override {
        TppPageRequest request;
        request.Assign(&aRequest);
        const int count = int(pages.size());
        for (int no = 1; no <= count; ++no) {
            TppPage page;
            page.SetAbsolutePageNo(no);
            page.SetAbsolutePageCount(count);
            page.SetFirstPage(no == 1);
            page.SetLastPage(no == count);
            page.SetFinal(true);
            page.SetDocumentName(QStringLiteral("Suppliers"));
            page.PageDef()->SetmmWidth(paperWidth);
            page.PageDef()->SetmmHeight(paperHeight);
            page.SetPassedOver(!request.IsRequested(page));
            for (const Text& t : pages[size_t(no - 1)]) {
                auto* c = new TppDrawText;
                c->SetLeft(t.left);
                c->SetTop(t.top);
                c->SetWidth(t.width);
                c->SetHeight(5000);
                c->SetText(t.text);
                c->SetBandSave(t.bandSave);
                c->SetBandSaveNo(t.band);
                c->SetComponentSave(t.componentSave);
                c->SetComponentSaveNo(t.order);
                c->SetSaveLength(t.saveLength);
                c->SetAlignment(t.alignment);
                c->SetAutoSize(t.autoSize);
                c->SetWordWrap(t.wordWrap);
                if (!t.font.Name.isEmpty()) c->Font()->SetFont(t.font);
                c->SetPage(&page);
            }
            if (decorate) decorate(page);
            aReceiver.ReceivePage(page);
            if (failAfter == no) throw EPrintError(QStringLiteral("the data went away"));
            if (cancelAfter == no) return;
            if (!page.PassedOver() && request.IsLastRequested(page)) return;
        }
    }
    void CancelGeneration() override {}
    void ResetGeneration() override {}
    int cancelAfter = 0;
    int failAfter = 0;  ///< raises EPrintError after handing on that page
    /// Called with each page after its texts are on it, before it is handed on.
    std::function<void(TppPage&)> decorate;
};

/// Three suppliers, two on the first page, one on the second, with texts that are not
/// saved beside them.
HandMadeReport suppliers() {
    HandMadeReport r;
    auto record = [](int band, const QString& name, const QString& address, const QString& notes) {
        return std::vector<Text>{
            {10000, band * 8000, 40000, notes, band, 3, true, true, 6, TAlignment::taRightJustify},
            {10000, band * 8000, 40000, name, band, 1, true, true, 12},
            {60000, band * 8000, 40000, address, band, 2, true, true, 20},
            {110000, band * 8000, 40000, QStringLiteral("not saved"), band, 4, true, false},
            {110000, band * 8000, 40000, QStringLiteral("band not saved"), band, 5, false, true},
        };
    };
    auto page1 = record(1, QStringLiteral("Zanzibar Imports"), QStringLiteral("Harbour Road 12, Stone Town"),
                        QStringLiteral("Ask for \"Amani\""));
    auto second = record(2, QStringLiteral("Ostrava Tools"), QString::fromUtf8("N\u00e1dra\u017en\u00ed 5"),
                         QStringLiteral("Two lines\nof notes"));
    page1.insert(page1.end(), second.begin(), second.end());
    r.pages = {page1, record(3, QStringLiteral("Lund Paper"), QStringLiteral("Kyrkogatan 3"), QStringLiteral("42"))};
    return r;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

/// The records of a delimited file as python's csv module reads them in `dialect` ("excel",
/// "excel-tab"), each an array of fields; empty, with what python said in `errors`, when it
/// could not read them.
QJsonArray readWithPythonsCsv(const QString& path, const char* dialect, QString& errors) {
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                 "    print(json.dumps(list(csv.reader(f, dialect=sys.argv[2]))))\n"),
                  path, QString::fromLatin1(dialect)});
    if (!python.waitForFinished(300000)) {
        errors = QStringLiteral("python3 did not finish");
        return {};
    }
    errors = QString::fromUtf8(python.readAllStandardError());
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

class FileDevices : public testsupport::TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        report::InitializeOutputUnit();
        report::SetScreenPixelsPerInch(96);
    }
    void TearDown() override { report::SetScreenPixelsPerInch(0); }

    /// Runs one job of the report into the device.
    void publish(HandMadeReport& report, TppDevice& device) {
        TppPublisher publisher;
        publisher.OnPageRequest = [&](TppPublisher*, TppPageRequest* r) { report.GeneratePages(*r, publisher); };
        device.SetPublisher(&publisher);
        publisher.Publish();
        device.SetPublisher(nullptr);
    }
};

TEST_F(FileDevices, each_delimited_export_matches_its_golden_file) {
    static const struct {
        TppFileType type;
        const char* golden;
    } cases[] = {{TppFileType::ftComma, "export_comma.csv"},
                 {TppFileType::ftTab, "export_tab.txt"},
                 {TppFileType::ftFixedLength, "export_fixed.txt"},
                 {TppFileType::ftCustom, "export_custom.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        HandMadeReport report = suppliers();
        TppTextFileDevice device;
        device.SetFileType(c.type);
        device.SetFileName(FilePath(QString::fromLatin1(c.golden)));
        publish(report, device);
        EXPECT_EQ(readFile(device.FileName()), readFile(QStringLiteral(TEST_DATA_DIR "/") + QString::fromLatin1(c.golden)));
    }
}

TEST_F(FileDevices, texts_with_the_same_save_numbers_are_all_exported_in_page_order) {
    // Two bands on the page were given the same output number (as the bands of a
    // sub-report poured into its parent's page may be), and two texts the same save order.
    HandMadeReport report;
    report.pages = {{
        {10000, 8000, 40000, QStringLiteral("Zanzibar Imports"), 1, 1},
        {60000, 8000, 40000, QStringLiteral("Harbour Road 12, Stone Town"), 1, 2},
        {10000, 16000, 40000, QStringLiteral("Ostrava Tools"), 1, 1},
        {60000, 16000, 40000, QString::fromUtf8("N\u00e1dra\u017en\u00ed 5"), 1, 2},
        {10000, 24000, 40000, QStringLiteral("Lund Paper"), 2, 1},
    }};
    TppTextFileDevice device;
    device.SetFileType(TppFileType::ftTab);
    device.SetFileName(FilePath(QStringLiteral("same_numbers.txt")));
    publish(report, device);
    EXPECT_EQ(QString::fromUtf8(readFile(device.FileName())),
              QString::fromUtf8("Zanzibar Imports\tOstrava Tools\tHarbour Road 12, Stone Town\tN\u00e1dra\u017en\u00ed 5\r\n"
                                "Lund Paper"));
}

// Spreadsheets read the comma export back as the source values.
TEST_F(FileDevices, the_comma_export_reads_back_with_pythons_csv_module) {
    HandMadeReport report = suppliers();
    TppTextFileDevice device;
    device.SetFileName(FilePath(QStringLiteral("suppliers.csv")));
    publish(report, device);
    QString errors;
    const QJsonArray rows = readWithPythonsCsv(device.FileName(), "excel", errors);
    ASSERT_EQ(rows.size(), 3) << errors.toStdString();
    EXPECT_EQ(rows[0].toArray().toVariantList(),
              QVariantList({"Zanzibar Imports", "Harbour Road 12, Stone Town", "Ask for \"Amani\""}));
    EXPECT_EQ(rows[1].toArray().toVariantList(),
              QVariantList({"Ostrava Tools", QString::fromUtf8("N\u00e1dra\u017en\u00ed 5"), "Two lines\nof notes"}));
    EXPECT_EQ(rows[2].toArray().toVariantList(), QVariantList({"Lund Paper", "Kyrkogatan 3", "42"}));
}

// A field is quoted when the separator, a quote or a line break stands anywhere in it: at
// its first or last character, in a short field or a long one. Each record holds one field
// of every length from 1 to 20 with one such character at one place; python's csv module
// must read every value back.
TEST_F(FileDevices, a_special_character_anywhere_in_a_field_is_quoted) {
    const struct {
        TppFileType type;
        const char* dialect;
    } cases[] = {{TppFileType::ftComma, "excel"}, {TppFileType::ftTab, "excel-tab"}};
    const QString plain = QStringLiteral("Kyrkogatan Stone Town");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialect);
        HandMadeReport report;
        std::vector<Text> page;
        QJsonArray expected;
        int band = 0;
        for (const QChar special : {QChar(u','), QChar(u'\t'), QChar(u'"'), QChar(u'\n'), QChar(u'\r')})
            for (int length = 1; length <= 20; ++length)
                for (int at = 0; at < length; ++at) {
                    QString value = plain.left(length);
                    value[at] = special;
                    ++band;
                    page.push_back({10000, 0, 40000, value, band, 1});
                    page.push_back({60000, 0, 40000, QStringLiteral("end"), band, 2});
                    expected.append(QJsonArray{value, QStringLiteral("end")});
                }
        report.pages = {page};
        TppTextFileDevice device;
        device.SetFileType(c.type);
        device.SetFileName(FilePath(QStringLiteral("special.txt")));
        publish(report, device);
        QString errors;
        const QJsonArray rows = readWithPythonsCsv(device.FileName(), c.dialect, errors);
        ASSERT_EQ(rows.size(), expected.size()) << errors.toStdString();
        for (qsizetype i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i].toArray(), expected[i].toArray()) << "record " << i + 1;
    }
}

// The file is UTF-8 as the page's records written as one text would be: texts beyond ASCII
// (two, three and four bytes a character) at every place in a long field, and halves of
// surrogate pairs at a field's edge that the field beside it completes where no separator
// stands between them (fixed length, custom), or leaves alone (written as "?").
TEST_F(FileDevices, texts_beyond_ascii_are_written_as_utf8_as_the_whole_record_would_be) {
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two UTF-16 units
    const QChar high = pair.at(0), low = pair.at(1);
    const struct {
        const char* what;
        TppFileType type;
        std::vector<QString> fields;  ///< one record
        int saveLength;
        QByteArray written;
    } cases[] = {
        {"two-byte letters inside a long field", TppFileType::ftComma,
         {QString::fromUtf8("N\u00e1dra\u017en\u00ed 5 in Ostrava, \u00dast\u00ed"), QStringLiteral("end")}, 0,
         "\"N\xC3\xA1" "dra\xC5\xBEn\xC3\xAD 5 in Ostrava, \xC3\x9Ast\xC3\xAD\",end"},
        {"a three-byte character after eight ASCII ones, and at the end", TppFileType::ftTab,
         {QString::fromUtf8("Kyrkogat\u20ac"), QString::fromUtf8("Stone Town Road \u65e5")}, 0,
         "Kyrkogat\xE2\x82\xAC\tStone Town Road \xE6\x97\xA5"},
        {"a pair inside a field", TppFileType::ftComma, {QStringLiteral("smile ") + pair + QStringLiteral(" here")}, 0,
         "smile \xF0\x9F\x98\x80 here"},
        {"a pair split over two custom fields", TppFileType::ftCustom,
         {QStringLiteral("Lund") + high, QString(low) + QStringLiteral("Paper")}, 0, "Lund\xF0\x9F\x98\x80Paper"},
        {"a pair split over two fixed-length fields", TppFileType::ftFixedLength,
         {QStringLiteral("abc") + high, QString(low) + QStringLiteral("de")}, 4, "abc\xF0\x9F\x98\x80"
                                                                                  "de "},
        {"a half pair beside a separator", TppFileType::ftComma,
         {QStringLiteral("Lund") + high, QString(low) + QStringLiteral("Paper")}, 0, "Lund?,?Paper"},
        {"a lone half inside a field", TppFileType::ftTab, {QStringLiteral("Lund") + low + QStringLiteral("Paper")}, 0,
         "Lund?Paper"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HandMadeReport report;
        std::vector<Text> page;
        for (size_t i = 0; i < c.fields.size(); ++i)
            page.push_back({10000 + int(i) * 40000, 0, 40000, c.fields[i], 1, int(i), true, true, c.saveLength});
        report.pages = {page};
        TppTextFileDevice device;
        device.SetFileType(c.type);
        device.SetFileName(FilePath(QStringLiteral("utf8.txt")));
        publish(report, device);
        EXPECT_EQ(readFile(device.FileName()), c.written);
    }
}

// The records of many pages are all in the file, in order, however the device hands them to
// it; and a job cancelled after its second page keeps the records of both pages.
TEST_F(FileDevices, a_long_export_and_a_cancelled_one_keep_every_record_made) {
    constexpr int kPages = 150, kRecords = 40;
    HandMadeReport report;
    QByteArray expected;
    QByteArray firstTwo;
    for (int p = 0; p < kPages; ++p) {
        std::vector<Text> page;
        for (int r = 0; r < kRecords; ++r) {
            const int band = p * kRecords + r + 1;
            const QString name = QStringLiteral("Supplier %1 of the long list of suppliers").arg(band);
            const QString town = QString::fromUtf8("\u00dast\u00ed %1").arg(band % 7);
            page.push_back({10000, r * 5000, 40000, name, band, 1});
            page.push_back({60000, r * 5000, 40000, town, band, 2});
            const QByteArray line = (name + QLatin1Char(',') + town).toUtf8() + (p == kPages - 1 && r == kRecords - 1 ? "" : "\r\n");
            expected += line;
            if (p < 2) firstTwo += line;
        }
        report.pages.push_back(page);
    }
    TppTextFileDevice device;
    device.SetFileName(FilePath(QStringLiteral("long.csv")));
    publish(report, device);
    const QByteArray whole = readFile(device.FileName());
    EXPECT_EQ(whole.size(), expected.size());
    EXPECT_TRUE(whole == expected);

    TppPublisher publisher;
    publisher.OnPageRequest = [&](TppPublisher*, TppPageRequest* r) {
        report.cancelAfter = 2;
        report.GeneratePages(*r, publisher);
        publisher.CancelJobs();
    };
    TppTextFileDevice cancelled;
    cancelled.SetFileName(FilePath(QStringLiteral("cancelled.csv")));
    cancelled.SetPublisher(&publisher);
    publisher.Publish();
    cancelled.SetPublisher(nullptr);
    EXPECT_FALSE(cancelled.Busy());
    const QByteArray kept = readFile(cancelled.FileName());
    EXPECT_EQ(kept.size(), firstTwo.size());
    EXPECT_TRUE(kept == firstTwo);
}

TEST_F(FileDevices, the_producer_exports_to_its_text_file_through_the_save_text_event) {
    HandMadeReport report = suppliers();
    TppProducer producer;
    producer.SetPageSource(&report);
    producer.SetDeviceType(QStringLiteral("TextFile"));
    producer.SetShowPrintDialog(false);
    producer.SetShowCancelDialog(false);
    producer.SetTextFileType(TppFileType::ftTab);
    producer.SetTextFileName(FilePath(QStringLiteral("suppliers.txt")));
    producer.OnSaveText = [](QObject*, QString& text) { text = text.toUpper(); };
    producer.Print();
    EXPECT_EQ(readFile(FilePath(QStringLiteral("suppliers.txt"))),
              QString::fromUtf8(readFile(QStringLiteral(TEST_DATA_DIR "/export_tab.txt"))).toUpper().toUtf8());
    EXPECT_EQ(producer.FileDevice(), nullptr);
    EXPECT_FALSE(producer.Producing());

    producer.SetTextFileName(FilePath(QStringLiteral("no such folder/suppliers.txt")));
    try {
        producer.Print();
        ADD_FAILURE() << "no error";
    } catch (const EPrintError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unable to open file: %1.").arg(FilePath(QStringLiteral("no such folder/suppliers.txt"))));
    }
    EXPECT_FALSE(producer.Producing());
}

TEST_F(FileDevices, report_emulation_text_places_each_text_at_its_row_and_column) {
    HandMadeReport report;
    report.paperWidth = 200000;
    report.paperHeight = 50000;
    // Cells of 10 mm by 10 mm: 20 columns, 5 rows; a text spans its width div 10 mm + 1 cells.
    report.pages = {
        {{0, 0, 40000, QStringLiteral("Top left")},
         {50000, 10000, 50000, QStringLiteral("abc"), 0, 0, true, true, 0, TAlignment::taRightJustify},
         {30000, 20000, 50000, QStringLiteral("overwritten here")},
         {35000, 20000, 20000, QStringLiteral("XYZ")},
         {30000, 30000, 50000, QStringLiteral("apart on the page")},
         {70000, 30000, 20000, QStringLiteral("XYZ")},
         {150000, 40000, 10000, QStringLiteral("longer than its span"), 0, 0, true, true, 0, TAlignment::taLeftJustify, true}},
        {},
        {{100000, 20000, 30000, QStringLiteral("last")}},
    };
    TppReportTextFileDevice device;
    device.SetGridFromFont(false);
    device.SetFontSizeFromText(false);
    device.SetCharsPerLine(20);
    device.SetLinesPerPage(5);
    device.SetFileName(FilePath(QStringLiteral("page.txt")));
    publish(report, device);
    // The texts fit their widths on the page, so each is written whole even where its cells
    // are fewer than its characters. A text over another on the page overwrites it; one
    // apart from it on the page (XYZ beyond the end of the words) stays apart in the file.
    EXPECT_EQ(QString::fromUtf8(readFile(device.FileName())),
              QStringLiteral("Top left\r\n"
                             "        abc\r\n"
                             "   XYZrwritten here\r\n"
                             "   apart on the page XYZ\r\n"
                             "               longer than its span\r\n"
                             "\r\n\r\n"
                             "          last\r\n"
                             "\r\n"));
}

// A row of the page is one line of the file: a memo's lines (word-wrapped text joined by line
// breaks) and any text with a line break or a tab are one line in their cells, a memo cut to
// its span (all of it when auto-sized), so the texts after it stay on its row.
TEST_F(FileDevices, report_emulation_text_keeps_each_row_on_one_line) {
    HandMadeReport report;
    report.paperWidth = 200000;
    report.paperHeight = 50000;
    Text memo{0, 0, 40000, QStringLiteral("Every package\nof the archive")};
    memo.wordWrap = true;
    Text memoWithBreaks{0, 10000, 60000, QStringLiteral("one\r\ntwo\tthree")};
    memoWithBreaks.wordWrap = true;
    Text autoSized{0, 20000, 20000, QStringLiteral("whole\nmemo text")};
    autoSized.wordWrap = true;
    autoSized.autoSize = true;
    report.pages = {{memo,
                     {50000, 0, 30000, QStringLiteral("after")},
                     memoWithBreaks,
                     {100000, 10000, 30000, QStringLiteral("next")},
                     autoSized,
                     {0, 30000, 150000, QStringLiteral("Label\r\nwith break")}}};
    TppReportTextFileDevice device;
    device.SetGridFromFont(false);
    device.SetFontSizeFromText(false);
    device.SetCharsPerLine(20);
    device.SetLinesPerPage(5);
    device.SetFileName(FilePath(QStringLiteral("memos.txt")));
    publish(report, device);
    EXPECT_EQ(QString::fromUtf8(readFile(device.FileName())), QStringLiteral("Every after\r\n"
                                                                              "one two   next\r\n"
                                                                              "whole memo text\r\n"
                                                                              "Label with break\r\n"));
}

// Right-justified numbers in a small font, with the grid taken from a large title above them
// (cells wider than their digits): every number is written whole, its last digit where the
// page has it, and a number its own width cuts on the page is cut as the page cuts it.
TEST_F(FileDevices, report_emulation_text_writes_right_justified_numbers_whole) {
    paint::Font title;
    title.Name = QStringLiteral("Arial");
    title.Size = 14;
    title.Style = paint::TFontStyles{paint::TFontStyle::fsBold};
    paint::Font small;
    small.Name = QStringLiteral("Arial");
    small.Size = 8;
    const paint::TextMetrics metrics(small, 96, 96);
    const auto widthOf = [&](const QString& s) { return int(std::ceil(metrics.WidthUnits(s) * 25400.0 / 7200.0)); };
    const int right = 120000;
    const QStringList numbers = {"1379", "38582", "7", "123456", "1,234,567", "12.50"};
    HandMadeReport report;
    std::vector<Text> page{{0, 0, 150000, QStringLiteral("Sales by year and region")}};
    page.back().font = title;
    int top = 12000;
    for (const QString& n : numbers) {
        page.push_back({right - widthOf(n), top, widthOf(n), n, 0, 0, true, true, 0, TAlignment::taRightJustify});
        page.back().font = small;
        top += 8000;
    }
    // The page shows only the digits its width holds: the last three.
    page.push_back({right - widthOf("765"), top, widthOf("765"), QStringLiteral("98765"), 0, 0, true, true, 0,
                    TAlignment::taRightJustify});
    page.back().font = small;
    report.pages = {page};
    TppReportTextFileDevice device;
    device.SetFileName(FilePath(QStringLiteral("numbers.txt")));
    publish(report, device);
    QStringList lines = QString::fromUtf8(readFile(device.FileName())).split(QStringLiteral("\r\n"));
    lines.removeAll(QString());
    ASSERT_EQ(lines.size(), numbers.size() + 2) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines.front(), QStringLiteral("Sales by year and region"));
    QList<qsizetype> ends;
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        EXPECT_EQ(lines[i + 1].trimmed(), numbers[i]);
        ends << lines[i + 1].size();
    }
    EXPECT_EQ(lines.last().trimmed(), QStringLiteral("765"));
    ends << lines.last().size();
    // The grid's cells hold fewer of these digits than the page does: the case this is about.
    EXPECT_LT(widthOf("1379") / (210000 / device.CharsPerLine()) + 1, 4);
    // One right edge on the page, one column in the file (give or take the cell a division
    // rounds to).
    EXPECT_LE(*std::max_element(ends.begin(), ends.end()) - *std::min_element(ends.begin(), ends.end()), 1);
}

TEST_F(FileDevices, report_emulation_text_takes_its_grid_from_courier_new) {
    HandMadeReport report;
    report.pages = {{{0, 0, 40000, QStringLiteral("Suppliers")}}};
    TppReportTextFileDevice device;
    device.SetFileName(FilePath(QStringLiteral("grid.txt")));
    publish(report, device);
    EXPECT_GT(device.CharsPerLine(), 60);
    EXPECT_LT(device.CharsPerLine(), 140);
    EXPECT_EQ(QString::fromUtf8(readFile(device.FileName())).count(QStringLiteral("\r\n")), device.LinesPerPage() - 1);
}

// A job that fails after its first page (the report's data went away) leaves no file of any
// file device: none where there was none, and an older file of the name as it was.
TEST_F(FileDevices, a_failed_job_leaves_no_file_and_an_older_file_as_it_was) {
    stream::ClassRegistry::Global().Register<TppPage>(QStringLiteral("TppPage"));
    report::RegisterDrawCommands();
    const auto devices = [] {
        std::vector<std::unique_ptr<TppFileDevice>> list;
        list.push_back(std::make_unique<TppTextFileDevice>());
        list.push_back(std::make_unique<TppReportTextFileDevice>());
        list.push_back(std::make_unique<TppArchiveDevice>());
        return list;
    }();
    for (const auto& device : devices) {
        for (const bool older : {false, true}) {
            SCOPED_TRACE(device->DeviceName().toStdString() + (older ? " over an older file" : ""));
            const QString name = FilePath(QStringLiteral("failed.%1").arg(device->DefaultExt()));
            QFile::remove(name);
            if (older) {
                QFile f(name);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("the export of yesterday");
            }
            HandMadeReport report = suppliers();
            report.failAfter = 1;
            device->SetFileName(name);
            EXPECT_THROW(publish(report, *device), EPrintError);
            EXPECT_FALSE(device->Busy());
            if (older) EXPECT_EQ(readFile(name), QByteArray("the export of yesterday"));
            else EXPECT_FALSE(QFile::exists(name));
            // Nothing else is left in the folder either (no temporary file of the job).
            const QStringList left = QDir(Path()).entryList(QDir::Files);
            EXPECT_EQ(left, older ? QStringList{QFileInfo(name).fileName()} : QStringList{}) << left.join(u' ').toStdString();
            QFile::remove(name);
            // The same job without the failure writes the file.
            report.failAfter = 0;
            publish(report, *device);
            EXPECT_GT(readFile(name).size(), 0);
            QFile::remove(name);
        }
    }
}

// A job that replaces a file frees the old one after it has put the new one in place (off
// the user's wait): the old file is gone and no handle of it is left, the new file is whole,
// through a link too (the file it names is the one replaced); a job that fails leaves the
// old file as it was and holds nothing of it either.
TEST_F(FileDevices, the_file_a_job_replaces_is_freed_and_no_handle_of_it_is_left) {
    stream::ClassRegistry::Global().Register<TppPage>(QStringLiteral("TppPage"));
    report::RegisterDrawCommands();
    static const struct {
        const char* what;
        bool archive;
        bool throughLink;
        bool fails;
    } cases[] = {{"text export", false, false, false}, {"archive", true, false, false},
                 {"archive named by a link", true, true, false}, {"text export that fails", false, false, true},
                 {"archive that fails", true, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TppFileDevice> device;
        if (c.archive) device = std::make_unique<TppArchiveDevice>();
        else device = std::make_unique<TppTextFileDevice>();
        const QString file = FilePath(QStringLiteral("replaced.") + device->DefaultExt());
        const QString name = c.throughLink ? FilePath(QStringLiteral("link.") + device->DefaultExt()) : file;
        QFile::remove(file);
        QFile::remove(name);
        const QByteArray older(3 << 20, 'o');
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(older), older.size());
        }
        if (c.throughLink) {
            ASSERT_TRUE(QFile::link(file, name));
        }
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);
        HandMadeReport report = suppliers();
        report.failAfter = c.fails ? 1 : 0;
        device->SetFileName(name);
        if (c.fails) {
            EXPECT_THROW(publish(report, *device), EPrintError);
        } else {
            publish(report, *device);
        }
        EXPECT_TRUE(testsupport::WaitFor([&] { return !testsupport::HeldOpen(before.st_dev, before.st_ino); }, 30000));
        const QByteArray now = readFile(file);
        if (c.fails) {
            EXPECT_TRUE(now == older);
            QFile::remove(name);
            QFile::remove(file);
            continue;
        }
        EXPECT_TRUE(now != older);
        if (c.archive) {
            EXPECT_TRUE(report::ReadArchive(now).ok());
        } else {
            EXPECT_TRUE(now.startsWith("Zanzibar Imports,"));
        }
        if (c.throughLink) {
            EXPECT_TRUE(QFileInfo(name).isSymLink());
        }
        const QStringList left = QDir(Path()).entryList(QDir::Files | QDir::System);
        EXPECT_EQ(left.size(), c.throughLink ? 2 : 1) << left.join(u' ').toStdString();
        QFile::remove(name);
        QFile::remove(file);
    }
}

// A disk that fills while the job writes: every file device fails the job with the full-disk
// text, leaves no file (an older one as it was) and no temporary file, and never puts a short
// file in place as if it were whole. The job runs in a child process whose files may grow to
// a limit only (a write past it fails as on a full device), the limit a part of the whole
// output: none of it, half of it, and for the archive also room for its page data (in the
// temporary file) but not for the archive that holds them.
TEST_F(FileDevices, a_disk_that_fills_during_the_job_fails_it_and_leaves_no_short_file) {
    stream::ClassRegistry::Global().Register<TppPage>(QStringLiteral("TppPage"));
    report::RegisterDrawCommands();
    // The archive twice: its page data held until the end, and sent to the temporary file
    // page by page.
    // The archive a third time with pages enough for several write buffers, so that the
    // write that fails is one of many, made while the next is being filled.
    const auto make = [](int which) -> std::unique_ptr<TppFileDevice> {
        if (which == 0) return std::make_unique<TppTextFileDevice>();
        if (which == 1) return std::make_unique<TppReportTextFileDevice>();
        auto archive = std::make_unique<TppArchiveDevice>();
        if (which == 3) archive->SetPageDataHeldLimit(0);
        return archive;
    };
    const QString temp = FilePath(QStringLiteral("temp"));
    ASSERT_TRUE(QDir().mkpath(temp));
    for (int which = 0; which < 5; ++which) {
        const std::unique_ptr<TppFileDevice> device = make(which);
        const QString name = FilePath(QStringLiteral("full.%1").arg(device->DefaultExt()));
        HandMadeReport report = suppliers();
        for (int i = 0; i < 30; ++i) report.pages.push_back(report.pages[size_t(i % 2)]);
        if (which == 4)
            for (int no = 0; no < 300; ++no)
                report.pages.push_back({{10000, 8000, 40000, QStringLiteral("Ledger %1 ").arg(no) + QString(60000, QChar(u'a' + no % 26))}});
        device->SetFileName(name);
        publish(report, *device);
        const QByteArray whole = readFile(name);
        ASSERT_GT(whole.size(), 64);
        QFile::remove(name);
        std::vector<std::pair<const char*, qint64>> limits = {{"no room", 0}, {"room for half", whole.size() / 2}};
        if (which == 3)
            limits.push_back({"room for the page data only", whole.size() - 2});
        for (const auto& [what, limit] : limits) {
            for (const bool older : {false, true}) {
                SCOPED_TRACE(device->DeviceName().toStdString() + (which == 3 ? " sent page by page" : "") +
                             (which == 4 ? " of several buffers" : "") + ", " + what +
                             (older ? ", over an older file" : ""));
                if (older) {
                    QFile f(name);
                    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                    f.write("the export of yesterday");
                }
                // The child writes what the job raised into the pipe; the test reads it to
                // the end, when the child is gone.
                testsupport::ChildProcess child([&, limit = limit](int, int writeFd) {
                    qputenv("TMPDIR", QFile::encodeName(temp));
                    signal(SIGXFSZ, SIG_IGN);
                    rlimit fileSize{};
                    getrlimit(RLIMIT_FSIZE, &fileSize);
                    fileSize.rlim_cur = rlim_t(limit);
                    if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0) return 2;
                    QByteArray answer = "no error";
                    try {
                        publish(report, *device);
                    } catch (const EPrintError& e) {
                        answer = e.Message().toUtf8();
                    }
                    (void)!::write(writeFd, answer.constData(), size_t(answer.size()));
                    return 0;
                });
                ASSERT_TRUE(child.started());
                QByteArray answer;
                bool ended = false;
                EXPECT_TRUE(testsupport::WaitFor([&] {
                    pollfd ready{child.readFd(), POLLIN, 0};
                    while (!ended && ::poll(&ready, 1, 0) > 0) {
                        char buffer[256];
                        const ssize_t n = ::read(child.readFd(), buffer, sizeof buffer);
                        if (n <= 0) ended = true;
                        else answer.append(buffer, n);
                    }
                    return ended;
                }, 120000));
                if (!ended) child.Kill();
                EXPECT_EQ(child.Wait(), 0);
                EXPECT_EQ(QString::fromUtf8(answer), QStringLiteral("There is not enough space on the disk."));
                if (older) EXPECT_TRUE(readFile(name) == "the export of yesterday");
                else EXPECT_FALSE(QFile::exists(name));
                const QStringList left = QDir(Path()).entryList(QDir::Files);
                EXPECT_EQ(left, older ? QStringList{QFileInfo(name).fileName()} : QStringList{}) << left.join(u' ').toStdString();
                const QStringList tempLeft = QDir(temp).entryList(QDir::Files);
                EXPECT_TRUE(tempLeft.isEmpty()) << tempLeft.join(u' ').toStdString();
                QFile::remove(name);
            }
        }
        // With room the same device writes the whole file again.
        publish(report, *device);
        EXPECT_TRUE(readFile(name) == whole);
        QFile::remove(name);
    }
}

qint32 int32At(const QByteArray& bytes, int offset) {
    return qFromLittleEndian<qint32>(bytes.constData() + offset);
}

TEST_F(FileDevices, an_archive_holds_an_index_and_a_component_stream_per_page) {
    stream::ClassRegistry::Global().Register<TppPage>(QStringLiteral("TppPage"));
    report::RegisterDrawCommands();
    static const struct {
        const char* what;
        QStringList pageList;
        int cancelAfter;
        std::vector<int> pages;
    } cases[] = {{"all three pages", {}, 0, {1, 2, 3}},
                 {"pages 2 and 4 of a list", {"2", "4"}, 0, {2}},
                 {"a cancelled job keeps the pages made so far", {}, 2, {1, 2}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HandMadeReport report = suppliers();
        report.pages.push_back({{0, 0, 40000, QStringLiteral("Summary")}});
        report.cancelAfter = c.cancelAfter;
        TppArchiveDevice device;
        device.SetFileName(FilePath(QStringLiteral("job.raf")));
        if (!c.pageList.isEmpty()) {
            device.PageRequest()->SetPageSetting(TppPageSettingType::psPageList);
            device.PageRequest()->SetPageList(c.pageList);
        }
        publish(report, device);
        const QByteArray archive = readFile(device.FileName());
        const int count = int(c.pages.size());
        const int dataStart = int32At(archive, 0);
        ASSERT_EQ(dataStart, 4 + 8 * count);
        EXPECT_EQ(int32At(archive, 4), 0);
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            const int offset = int32At(archive, 4 + 8 * i);
            EXPECT_EQ(int32At(archive, 8 + 8 * i), c.pages[size_t(i)]);
            const int end = i + 1 < count ? int32At(archive, 4 + 8 * (i + 1)) : int(archive.size()) - dataStart;
            const QByteArray pageStream = archive.mid(dataStart + offset, end - offset);
            EXPECT_TRUE(pageStream.startsWith("TPF0"));
            auto read = stream::ReadComponent(pageStream);
            auto& page = dynamic_cast<TppPage&>(*read);
            EXPECT_EQ(page.AbsolutePageNo(), c.pages[size_t(i)]);
            EXPECT_EQ(page.GetDrawCommandCount(), int(report.pages[size_t(c.pages[size_t(i)] - 1)].size()));
        }
    }
}

// A job of several blocks of page data, held until the end or sent to the temporary file
// (after every page, or past 1 MB): the pages that went to the temporary file and those still
// held come out whole and in order, each at its index entry, and the archive is the same.
TEST_F(FileDevices, an_archive_larger_than_what_is_held_in_memory_keeps_every_page_in_order) {
    stream::ClassRegistry::Global().Register<TppPage>(QStringLiteral("TppPage"));
    report::RegisterDrawCommands();
    HandMadeReport report;
    const auto textOf = [](int no) {
        return QStringLiteral("Page %1: ").arg(no) + QString(60000, QChar(u'a' + no % 26));
    };
    constexpr int kPages = 200;  // about 12 MB of page streams, two blocks
    for (int no = 1; no <= kPages; ++no) report.pages.push_back({{10000, 8000, 40000, textOf(no)}});
    // A cancelled job writes what it made in the same way: past the page cache, several
    // buffers' worth, while the next is filled.
    static const struct {
        const char* what;
        qint64 heldLimit;
        int cancelAfter;
    } cases[] = {{"all held", -1, 0},
                 {"sent after every page", 0, 0},
                 {"sent past 1 MB", 1 << 20, 0},
                 {"all held, cancelled after 150 pages", -1, 150},
                 {"sent past 1 MB, cancelled after 150 pages", 1 << 20, 150}};
    QByteArray first, cancelled;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TppArchiveDevice device;
        if (c.heldLimit >= 0) device.SetPageDataHeldLimit(c.heldLimit);
        device.SetFileName(FilePath(QStringLiteral("large.raf")));
        report.cancelAfter = c.cancelAfter;
        publish(report, device);
        const QByteArray archive = readFile(device.FileName());
        ASSERT_GT(archive.size(), 8 << 20);
        QByteArray& same = c.cancelAfter ? cancelled : first;
        if (same.isEmpty()) same = archive;
        else EXPECT_TRUE(archive == same);
        const auto pages = report::ReadArchive(archive);
        ASSERT_TRUE(pages.ok()) << pages.error().text.toStdString();
        const int made = c.cancelAfter ? c.cancelAfter : kPages;
        ASSERT_EQ(int(pages->size()), made);
        for (int i = 0; i < made; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ((*pages)[size_t(i)].pageNo, i + 1);
            const auto* text = qobject_cast<TppDrawText*>((*pages)[size_t(i)].page->GetDrawCommand(0));
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->Text(), textOf(i + 1));
        }
    }
}

// The archive reads back, through the reader and through the dump tool, and a damaged one
// answers what is wrong.
TEST_F(FileDevices, an_archive_reads_back_and_a_damaged_one_says_why) {
    stream::ClassRegistry::Global().Register<TppPage>(QStringLiteral("TppPage"));
    HandMadeReport report = suppliers();
    TppArchiveDevice device;
    device.SetFileName(FilePath(QStringLiteral("suppliers.raf")));
    publish(report, device);
    const QByteArray archive = readFile(device.FileName());
    const auto pages = report::ReadArchive(archive);
    ASSERT_TRUE(pages.ok()) << pages.error().text.toStdString();
    ASSERT_EQ(pages->size(), 2u);
    EXPECT_EQ((*pages)[1].pageNo, 2);
    EXPECT_EQ(qobject_cast<TppDrawText*>((*pages)[1].page->GetDrawCommand(1))->Text(), "Lund Paper");

    QProcess dump;
    dump.start(QStringLiteral(RAF_DUMP), {device.FileName()});
    ASSERT_TRUE(dump.waitForFinished(300000));
    const QString out = QString::fromUtf8(dump.readAllStandardOutput());
    EXPECT_TRUE(out.startsWith(QStringLiteral("2 pages: 1 2\n"))) << out.left(200).toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Text = 'Lund Paper'")));

    static const struct {
        const char* what;
        std::function<QByteArray(QByteArray)> damage;
        int code;
    } cases[] = {
        {"cut inside the header", [](QByteArray b) { return b.left(3); }, report::kArchiveTooShort},
        {"a data offset beyond the file", [](QByteArray b) { b[1] = char(0x7F); return b; }, report::kArchiveBadIndex},
        {"a page offset beyond the data", [](QByteArray b) { b[6] = char(0x7F); return b; }, report::kArchiveBadIndex},
        {"a page stream cut short", [](QByteArray b) { return b.left(b.size() - 30); }, report::kArchiveBadPage},
        {"a page stream overwritten", [](QByteArray b) { b[int32At(b, 0) + 1] = 'X'; return b; }, report::kArchiveBadPage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto damaged = report::ReadArchive(c.damage(archive));
        ASSERT_FALSE(damaged.ok());
        EXPECT_EQ(damaged.error().code, c.code) << damaged.error().text.toStdString();
        EXPECT_FALSE(damaged.error().text.isEmpty());
    }
}

/// Sets every published property of `object` (sub-objects included) that takes one to a
/// value other than its default, drawn from `seed`: the page and command properties the
/// archive must keep.
void fillProperties(stream::Persistent& object, int seed) {
    using stream::PropertyKind;
    using stream::Value;
    static const QString texts[] = {QStringLiteral("Kyrkogatan 3"), QString::fromUtf8("N\u00e1dra\u017en\u00ed 5 \u20ac"),
                                    QString(300, QChar(u'z'))};
    for (const stream::PropertyInfo& p : object.StreamProperties().Properties()) {
        ++seed;
        try {
            switch (p.kind) {
            case PropertyKind::Integer:
            case PropertyKind::IdentInteger:
            case PropertyKind::Int64: p.set(object, Value::Integer(seed % 3 == 0 ? 70000 + seed : seed % 200)); break;
            case PropertyKind::Boolean:
                p.set(object, Value::Boolean(!(p.defaultValue && p.defaultValue->AsBoolean())));
                break;
            case PropertyKind::Enum:
                if (!p.names.isEmpty()) p.set(object, Value::Ident(p.names.at(seed % p.names.size())));
                break;
            case PropertyKind::Single: p.set(object, Value::Single(float(seed) / 4)); break;
            case PropertyKind::String: p.set(object, Value::Text(texts[seed % 3])); break;
            case PropertyKind::Strings: p.set(object, Value::List({Value::Text(texts[seed % 3]), Value::Text(texts[(seed + 1) % 3])})); break;
            case PropertyKind::Object:
                if (stream::Persistent* sub = p.object(object)) fillProperties(*sub, seed * 7);
                break;
            default: break;
            }
        } catch (const stream::StreamError&) {
            // A value out of the property's range: it keeps its own.
        }
    }
}

// Pages holding a draw command of every registered kind, each with its properties set, come
// back from the archive as they went in: each page read back writes the same stream as the
// page the device was given, and that is the stream of the page's stored values.
TEST_F(FileDevices, an_archive_of_every_draw_command_kind_reads_back_equal) {
    stream::ClassRegistry::Global().Register<TppPage>(QStringLiteral("TppPage"));
    report::RegisterDrawCommands();
    QStringList kinds;
    for (const QString& name : stream::ClassRegistry::Global().ClassNames())
        if (dynamic_cast<TppDrawCommand*>(stream::ClassRegistry::Global().Create(name).get())) kinds << name;
    ASSERT_GE(kinds.size(), 9);
    HandMadeReport report = suppliers();
    report.pages.push_back({});
    std::vector<QByteArray> given;
    report.decorate = [&](TppPage& page) {
        int seed = page.AbsolutePageNo() * 100;
        for (const QString& kind : kinds) {
            auto* command = dynamic_cast<TppDrawCommand*>(stream::ClassRegistry::Global().Create(kind).release());
            fillProperties(*command, seed += 17);
            command->SetPage(&page);
        }
        given.push_back(stream::WriteComponent(page));
        EXPECT_EQ(given.back(), stream::WriteObjectBinary(stream::ComponentToObjectData(page)));
    };
    TppArchiveDevice device;
    device.SetFileName(FilePath(QStringLiteral("kinds.raf")));
    publish(report, device);
    const auto pages = report::ReadArchive(readFile(device.FileName()));
    ASSERT_TRUE(pages.ok()) << pages.error().text.toStdString();
    ASSERT_EQ(pages->size(), given.size());
    for (size_t i = 0; i < given.size(); ++i) {
        SCOPED_TRACE(i);
        const TppPage& page = *(*pages)[i].page;
        EXPECT_EQ(page.GetDrawCommandCount(), int(report.pages[i].size() + size_t(kinds.size())));
        EXPECT_EQ(stream::WriteComponent(page), given[i]);
    }
}

}  // namespace

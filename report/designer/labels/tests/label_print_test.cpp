// A label sheet printed through a real CUPS PDF queue: a report over the packages of the
// catalogue, given the Letter stock 5160 (3 x 10 address labels), prints its first page; the
// words pdftotext finds (with their boxes) lie inside the labels' rectangles computed from
// the stock's definition, one record to a label, the first 30 records of the table.

#include "report/designer/labels/label_set.h"

#include "report/model/band_classes.h"
#include "report/model/db_pipeline.h"
#include "report/model/report.h"
#include "report/model/report_classes.h"
#include "report/model/tests/pipeline_fixture.h"
#include "report/model/text_components.h"
#include "report/output/printer.h"
#include "report/output/producer.h"
#include "report/output/report_page_source.h"
#include "report/page/printer_list.h"
#include "report/page/units.h"

#include "platform/db/data_source.h"
#include "platform/print/testing/cups_test_server.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QStandardPaths>

#include <map>
#include <set>

namespace {

struct Word {
    QRectF box;  ///< points, from the page's top left
    QString text;
};

/// The words of page 1 as `pdftotext -bbox` reports them.
std::vector<Word> pageWords(const QString& aPdf) {
    // The final "-" sends the result to standard output. A timeout after 60 seconds or a failed
    // start gives an empty list, which the test reports as a failure by requiring words.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                          QStringLiteral("-l"), QStringLiteral("1"), aPdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000)) return {};
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    // Captures the four edges and the text in the order xMin, yMin, xMax, yMax, so the first two
    // form the top left corner of the box and the next two its bottom right.
    static const QRegularExpression word(
        QStringLiteral(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re"));
    std::vector<Word> words;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        words.push_back({QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())),
                         m.captured(5).normalized(QString::NormalizationForm_KC)});  // ligatures as letters
    }
    return words;
}

// Runs the whole path from table to paper: records through a pipeline into a detail band, the
// stock applied to the report, the producer printing to a queue, and the resulting PDF read back.
// A missing tool or scheduler skips the test; once the server runs, problems are failures.
TEST(LabelPrint, addresses_print_inside_the_labels_of_a_letter_stock) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
    print::testing::CupsTestServer server;
    if (!server.Start()) GTEST_SKIP() << "no CUPS scheduler of our own: " << server.Error().toStdString();
    ASSERT_TRUE(server.AddPdfQueue(QStringLiteral("DossaraPDF"), true)) << server.Error().toStdString();
    report::InitializeOutputUnit();
    report::RegisterReportClasses();
    report::RegisterLabelSets();
    report::SetScreenPixelsPerInch(96);
    // Reset after the queue was added, so that a list made earlier, without the queue, is not
    // used.
    report::ResetPrinterList();
    ASSERT_NE(ppGetPrinter(), nullptr);

    pipeline_test::CatalogueDatabase database;
    // The sheet has 30 labels, so fewer records could not fill it.
    ASSERT_GE(database.orderCount, 30);
    // The table and the source are declared before the form and therefore destroyed after it, so
    // the pipeline owned by the form does not outlive what it points to.
    db::Table orders;
    orders.SetDatabaseName(database.Folder());
    orders.SetTableName(QStringLiteral("Orders.DB"));
    db::DataSource source;
    source.SetDataSet(&orders);
    TComponent form;
    auto* pipeline = new TppDBPipeline(&form);
    pipeline->SetName(QStringLiteral("plOrders"));
    pipeline->SetDataSource(&source);
    auto* report = new TppReport(&form);
    report->SetDataPipeline(pipeline);
    report->SetPageLimit(1);
    auto* detail = new TppDetailBand(&form);
    detail->SetReport(report);
    // Positions are in thousandths of a millimetre, whatever the report's unit. A field ends at
    // 3000 + 55000 = 58000 across and the lower one at 10000 + 5000 = 15000 down, inside a label
    // of 66802 by 25400.
    auto addText = [&](const char* aField, int aTop) {
        auto* text = new TppDBText(&form);
        text->SetBand(detail);
        text->SetDataPipeline(pipeline);
        text->SetDataField(QString::fromLatin1(aField));
        text->SetmmLeft(3000);
        text->SetmmTop(aTop);
        text->SetmmWidth(55000);
        text->SetmmHeight(5000);
    };
    addText("Package", 3000);
    addText("OrderNo", 10000);

    const TppLabelSet* set = TppAveryStdLaserJetLabels::Class();
    int stock = -1;
    // The comma after 5160 keeps a longer stock number with the same beginning from matching.
    for (int i = 0; i < set->GetDefinitionCount(); ++i)
        if (set->GetDefinitionText(i).startsWith(QStringLiteral("Address,5160,"))) stock = i;
    ASSERT_GE(stock, 0);
    TppLabelDefinition definition;
    set->ParseDefinition(stock, definition);
    // Comes after the detail band was given to the report; without that band the label height and
    // row gap would not be set.
    TppLabelSet::ApplyDefinition(definition, report);

    TppProducer producer;
    report::ReportPageSource pages(report);
    producer.SetPageSource(&pages);
    producer.SetDeviceType(QStringLiteral("Printer"));
    producer.SetShowPrintDialog(false);
    producer.SetShowCancelDialog(false);
    // Copied after the stock was applied, so the producer prints with the label sheet's paper and
    // margins.
    producer.PrinterSetup()->Assign(report->PrinterSetup());
    producer.Print();
    // The output file is read below, so the job has to be finished first.
    ASSERT_TRUE(server.WaitForJobsDone(120000)) << server.Error().toStdString();

    // The labels' rectangles from the definition, in points.
    std::vector<QRectF> labels;
    const double pitch = definition.LabelHeight + definition.RowGap;
    // For this stock (11 - 0.5 - 0.25) / 1 = 10.25, cut to 10 rows. The small addend keeps a
    // quotient that rounding left just under a whole number from losing a row.
    const int rows = int((definition.PaperHeight - definition.Top - definition.Bottom) / pitch + 1e-6);
    ASSERT_EQ(rows, 10);
    // Lengths are in inches, hence 72 points each. Labels are numbered down each column: column 1,
    // row 2 is label 12, with its left edge at 2.94 * 72 = 211.68 and its top at 2.5 * 72 = 180.
    for (int c = 0; c < definition.Columns; ++c)
        for (int r = 0; r < rows; ++r)
            labels.emplace_back(definition.ColumnPositions[size_t(c)] * 72.0, (definition.Top + r * pitch) * 72.0,
                                definition.LabelWidth * 72.0, definition.LabelHeight * 72.0);

    std::map<int, QStringList> textOfLabel;
    const std::vector<Word> words = pageWords(server.OutputFile());
    ASSERT_FALSE(words.empty());
    for (const Word& w : words) {
        SCOPED_TRACE(w.text.toStdString());
        int inside = -1;
        // A word's whole box must fit, with half a point of tolerance on each side. The gap
        // between columns is 0.12 inch, or 8.64 points, so the widened rectangles of neighbouring
        // columns stay apart.
        for (size_t i = 0; i < labels.size(); ++i)
            if (labels[i].adjusted(-0.5, -0.5, 0.5, 0.5).contains(w.box)) inside = int(i);
        ASSERT_GE(inside, 0) << "outside every label: " << w.box.x() << "," << w.box.y();
        textOfLabel[inside] << w.text;
    }
    // One record to a label, each of the first 30 records once.
    EXPECT_EQ(textOfLabel.size(), 30u);
    std::set<int> printed;
    for (const auto& [label, texts] : textOfLabel) {
        // Each label holds two words, the package above the order number, and they are compared in
        // the order pdftotext lists them.
        ASSERT_EQ(texts.size(), 2) << texts.join(u' ').toStdString();
        const int orderNo = texts.at(1).toInt();
        EXPECT_EQ(texts.at(0), database.packageOfOrder.at(orderNo));
        printed.insert(orderNo);
    }
    std::set<int> expected;
    for (int orderNo = 1; orderNo <= 30; ++orderNo) expected.insert(orderNo);
    // Together with the 30 filled labels, 30 different numbers leave no room for a record printed
    // twice.
    EXPECT_EQ(printed, expected);
    delete report;
    // The registry is shared by the whole process, so the sets are taken out again for tests that
    // run later.
    report::UnRegisterLabelSets();
    report::ResetPrinterList();
}

}  // namespace

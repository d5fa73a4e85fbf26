/*
 * Builds what the output tests run on: registered forms and classes, a fake printer that writes a
 * PDF, hand-made picture bytes, and a report over a table filled from a tab-separated list. The
 * list fixture reads the rows, stores them in a table file in the test's folder and chains table,
 * data source, pipeline, report and detail band. The paged fixture runs that set-up first, then
 * puts a page source and a producer on top, and takes them down in the opposite order. The screen
 * resolution is global, so the fixtures that set it to 96 put 0 back.
 */
#include "report/output/tests/output_fixtures.h"

#include "report/model/band_classes.h"
#include "report/model/report_classes.h"
#include "report/model/text_components.h"
#include "report/output/gui/output_forms.h"
#include "report/output/producer.h"
#include "report/page/printer_setup.h"
#include "report/page/units.h"

#include "platform/db/database.h"
#include "platform/db/field.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QtEndian>
#include "test_paths.h"

namespace outputtest {

void OutputFormsTest::SetUp() {
    TempFolder::SetUp();
    report::InitializeOutputUnit();
    report::RegisterOutputForms();
    report::SetScreenPixelsPerInch(96);
}

void OutputFormsTest::TearDown() { report::SetScreenPixelsPerInch(0); }

std::unique_ptr<print::testing::FakeCatalog> pdfPrinter(const QString& pdfFile) {
    auto catalog = std::make_unique<print::testing::FakeCatalog>();
    catalog->printers = {{QStringLiteral("Office Laser"), false}};
    catalog->defaultPrinter = QStringLiteral("Office Laser");
    print::DriverCapabilities caps;
    // The three lists run in parallel: entry 0 is A4 with code 9 and 210 x 297 mm, entry 1 is
    // Letter with code 1 and 215.9 x 279.4 mm.
    caps.paperNames = {QStringLiteral("A4"), QStringLiteral("Letter")};
    caps.paperCodes = {9, 1};
    caps.paperSizesTenthsMm = {QSize(2100, 2970), QSize(2159, 2794)};
    // The capabilities and the PDF file are looked up by printer name, so both keys must equal the
    // name listed above.
    catalog->capabilities[QStringLiteral("Office Laser")] = caps;
    catalog->pdfFiles[QStringLiteral("Office Laser")] = pdfFile;
    return catalog;
}

QString runProgram(const QString& aProgram, const QStringList& aArguments) {
    QProcess p;
    p.start(aProgram, aArguments);
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QStringList textRecords(const QString& file) {
    QFile f(file);
    // A function that returns a value cannot use ASSERT; after a failed open the list simply comes
    // back empty.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    QStringList lines;
    // Records end in CR LF. Runs of blanks shrink to one, so "  a    12 " becomes "a 12" and
    // column positions do not matter to the tests.
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n")))
        if (!line.trimmed().isEmpty()) lines << line.simplified();
    return lines;
}

QByteArray PngOf(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // The remainder keeps each colour within a byte: at x = 43 red is 258 % 256 = 2.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 6 % 256, y * 8 % 256, 128));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray BitmapClaiming(int width, int height) {
    // 14 bytes of file header and 40 of info header make the 54; fields not written below stay
    // zero. The 12 pixel bytes suffice for 4 x 1 pixels, so a larger size claims more than the
    // data holds.
    QByteArray b(54 + 12, '\0');
    char* d = b.data();
    d[0] = 'B';
    d[1] = 'M';
    qToLittleEndian<quint32>(quint32(b.size()), d + 2);
    qToLittleEndian<quint32>(54, d + 10);   // where the pixels begin
    qToLittleEndian<quint32>(40, d + 14);   // the info header's size
    qToLittleEndian<qint32>(width, d + 18);
    qToLittleEndian<qint32>(height, d + 22);
    qToLittleEndian<quint16>(1, d + 26);    // planes
    qToLittleEndian<quint16>(24, d + 28);   // bits a pixel
    return b;
}

QByteArray GraphicData(const char* className, const QByteArray& bytes) {
    QByteArray out;
    // One length byte, then the name without a terminator, so a name may have at most 255
    // characters.
    out.append(char(qstrlen(className)));
    out.append(className);
    char length[4];
    qToLittleEndian<quint32>(quint32(bytes.size()), length);
    out.append(length, 4);
    out.append(bytes);
    return out;
}

void PackageListReport::SetUp() {
    TempFolder::SetUp();
    report::InitializeOutputUnit();
    report::RegisterReportClasses();
    report::RegisterPipelineClasses();
    report::SetScreenPixelsPerInch(96);
    QFile f(QStringLiteral(MODEL_TEST_DATA_DIR "/packages.tsv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.isEmpty()) rows.push_back(QString::fromUtf8(line).split(QLatin1Char('\t')));
    db::TableDef def;
    def.Fields = {{"Package", db::FieldType::ftString, 60, true},
                  {"Section", db::FieldType::ftString, 40, false},
                  {"Size", db::FieldType::ftInteger, 0, false}};
    def.Indexes = {{"", "Package", db::IndexOption::ixPrimary}};
    db::CreateTableFile(Path(), "Packages.db", def, true);
    table.SetDatabaseName(Path());
    table.SetTableName("Packages.db");
    table.Open();
    table.StartBatch();
    // The file has the section first and the table has the package first, hence the crossed
    // indexes 1 and 0.
    for (const QStringList& row : rows) {
        table.Append();
        table.Fields(0)->SetValue(row.at(1));
        table.Fields(1)->SetValue(row.at(0));
        table.Fields(2)->SetValue(row.at(2).toInt());
        table.Post();
    }
    table.EndBatch(true);
    source.setObjectName("dsPackages");
    source.SetDataSet(&table);

    pipeline = new TppDBPipeline(&form);
    pipeline->SetName("plPackages");
    pipeline->SetDataSource(&source);
    report = new TppReport(&form);
    report->SetName("Report");
    report->SetDataPipeline(pipeline);
    auto* detail = new TppDetailBand(&form);
    detail->SetName("ppDetailBand1");
    detail->SetReport(report);
    detail->SetmmHeight(6000);
    detail->SetSave(true);
    int order = 0;
    for (const char* field : {"Package", "Section", "Size"}) {
        auto* text = new TppDBText(&form);
        text->SetName(QStringLiteral("pp%1").arg(field));
        text->SetBand(detail);
        // Lengths are thousandths of a millimetre: the three texts start at 10, 70 and 130 mm.
        text->SetmmBounds(10000 + 60000 * order, 500, 5000, 55000);
        text->SetDataPipeline(pipeline);
        text->SetDataField(field);
        text->SetSave(true);
        text->SetSaveOrder(order++);
    }
}

void PackageListReport::TearDown() {
    // The engine closes its walk over the pipeline when the report goes, so the report goes
    // first.
    delete report;
    report::SetScreenPixelsPerInch(0);
}

void PackagePagesReport::SetUp() {
    PackageListReport::SetUp();
    // A failed ASSERT in the base set-up only leaves that function, and report may still be null
    // here.
    if (::testing::Test::HasFatalFailure()) return;
    report::RegisterOutputForms();
    report->GetBand(TppBandType::btDetail)->SetmmHeight(40000);
    report->PrinterSetup()->SetDocumentName(QStringLiteral("Packages"));
    pages = std::make_unique<report::ReportPageSource>(report);
    producer = std::make_unique<TppProducer>();
    producer->SetPageSource(pages.get());
}

void PackagePagesReport::TearDown() {
    // The producer points to the page source, and that to the report, so they go in this order
    // before the base deletes the report.
    producer.reset();
    pages.reset();
    PackageListReport::TearDown();
}

// The rows keep the order of the file, while the report follows the table's primary index on
// Package; hence the sort.
QStringList PackagePagesReport::packagesInOrder() const {
    QStringList packages;
    for (const QStringList& row : rows) packages << row.at(1);
    packages.sort();
    return packages;
}

}  // namespace outputtest

#pragma once

// Shared pieces of the output tests: a fixture with the output forms registered, a printer
// catalogue with one printer that prints into a PDF file, the records of a report-emulation
// text file, and a list report over a table file of the Debian package list.

#include "report/model/db_pipeline.h"
#include "report/model/report.h"
#include "report/output/producer.h"
#include "report/output/report_page_source.h"
#include "testsupport/temp_folder.h"

#include "platform/db/data_source.h"
#include "platform/db/table.h"
#include "platform/print/testing/fake_catalog.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace outputtest {

/// A test folder with the output unit initialized, its forms registered and the screen at
/// 96 pixels per inch.
class OutputFormsTest : public testsupport::TempFolder {
protected:
    void SetUp() override;
    void TearDown() override;
};

/// One printer, "Office Laser" (A4 and Letter), whose documents go into the PDF file given.
std::unique_ptr<print::testing::FakeCatalog> pdfPrinter(const QString& pdfFile);

/// What a program (pdftotext, pdfinfo) writes to its standard output, run to its end.
QString runProgram(const QString& aProgram, const QStringList& aArguments);

/// The non-empty lines of a report-emulation text file, blanks between words squeezed.
QStringList textRecords(const QString& file);

/// A PNG image of that size (a gradient), as a file holds it.
QByteArray PngOf(int width, int height);
/// The header of a 24-bit bitmap claiming that size, with 12 bytes of pixels.
QByteArray BitmapClaiming(int width, int height);
/// A picture as a picture property streams it: the graphic class's name as a short string,
/// the 32-bit length of the bytes, the bytes.
QByteArray GraphicData(const char* className, const QByteArray& bytes);

/// A list report over Packages.db in the test's folder, made from the package list of the
/// model's test data (primary index on Package): one detail band with a data text for each of
/// Package, Section and Size, all saved with the report.
class PackageListReport : public testsupport::TempFolder {
protected:
    void SetUp() override;
    void TearDown() override;

    std::vector<QStringList> rows;  ///< the package list as read: section, package, size
    db::Table table;
    db::DataSource source;
    TComponent form;
    TppDBPipeline* pipeline = nullptr;
    TppReport* report = nullptr;
};

/// The package list made a dozen pages long (a detail band 40 mm high: six packages a page),
/// its document named "Packages", with a producer that asks it for pages and the output forms
/// registered. The printer catalogue is the test's to choose.
class PackagePagesReport : public PackageListReport {
protected:
    void SetUp() override;
    void TearDown() override;

    /// The packages in the report's order (by name).
    QStringList packagesInOrder() const;

    std::unique_ptr<report::ReportPageSource> pages;
    std::unique_ptr<TppProducer> producer;
};

}  // namespace outputtest

#pragma once

// What the print tests of the records manager share: a list report over the sample
// database's Packages table, kept as a file and as an item of the Report Explorer, and the
// Report Explorer opened from the main window on one of its items.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class TComponent;
class TMainForm;
class TppDetailBand;
class TppReport;
class TppReportExplorerForm;
class TdaBDEQueryDataView;

namespace testsupport {
class DialogAnswerer;
}

namespace coretest {

/// The parts of a package report, all owned by the owner given to BuildPackageReport.
struct PackageReport {
    TppReport* report = nullptr;
    TdaBDEQueryDataView* view = nullptr;
    TppDetailBand* detail = nullptr;
};

/// A report named "ppReport" over a query of the sample's Packages table (the database alias
/// "Sample", open while the report is built): the packages whose Priority is `aPriority` (a
/// criterion the search dialog asks for with `aAskPriority`), by name, one to a detail band
/// `aBandHeight` thousandths of a millimetre high with the package and its priority.
/// Failures are added to the running test; the parts are null then.
PackageReport BuildPackageReport(TComponent& aOwner, const QString& aPriority, bool aAskPriority, int aBandHeight);

/// Saves the report's template into `aFile` and as the item `aName` of the Report Explorer's
/// root folder in the database folder `aDatabase` (its tsItem.DB), modified at `aModified`.
void SaveReport(TppReport& aReport, const QString& aFile, const QString& aDatabase, const QString& aName,
                const QDateTime& aModified);

/// Opens the Report Explorer from the main window's View menu, selects the item `aItem` of
/// the root folder, runs `aBody` on the explorer and closes it.
void InReportExplorer(TMainForm& aMainWindow, testsupport::DialogAnswerer& aAnswers, const QString& aItem,
                      std::function<void(TppReportExplorerForm&)> aBody);

/// What a program (pdfinfo, pdftotext) writes to its standard output, run to its end.
QString ProgramOutput(const QString& aProgram, const QStringList& aArguments);

/// The page count pdfinfo gives for a PDF file; -1 when it gives none.
int PdfPageCount(const QString& aFile);

}  // namespace coretest

#pragma once

// The installed printers and what each can do, as the report library's printer list reads
// them. On Linux the printers are CUPS queues reached through Qt Print Support; input
// trays come from the queue's "media-source" attribute through libcups, named as the
// queue's driver (its PPD) names them where it has names of its own. The catalogue is a
// replaceable back end, so that tests can describe printers of their own.

#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace print {

/// What a printer driver reports, list by list, as the lists may disagree in length: paper
/// names, paper codes (the paper-size numbers of the Windows page-size table, 256 and above
/// for sizes that table does not know), paper sizes in tenths of a millimetre (width,
/// height), tray names with their codes, and the resolutions the printer offers (dpi).
struct DriverCapabilities {
    QStringList paperNames;
    std::vector<int> paperCodes;
    std::vector<QSize> paperSizesTenthsMm;
    QStringList binNames;
    std::vector<int> binCodes;
    /// The queue's own word for each tray (its "media-source" keyword), as a job asks for
    /// it; parallel to binNames, empty where the back end has none.
    QStringList binKeywords;
    std::vector<int> resolutionsDpi;
    /// The driver's own default paper and tray, as named in paperNames and binNames; empty
    /// where the driver names none (or one not in the lists).
    QString defaultPaperName;
    QString defaultBinName;
};

/// One setting of a queue's own, as its driver describes it (the PPD's options): the
/// keyword a job names it by, its wording, the group it belongs to, its choices (keywords
/// and wording, in the driver's order) and the driver's default choice.
struct QueueOption {
    QString keyword;
    QString text;
    QString group;
    QStringList choices;
    QStringList choiceTexts;
    QString defaultChoice;
};

/// One installed printer, as the print system describes it.
struct PrinterEntry {
    QString name;
    bool network = false;  ///< reached over the network rather than installed on this machine
    QString makeAndModel;  ///< the driver's make and model ("printer-make-and-model")
    QString description;   ///< the queue's description ("printer-info")
    QString location;      ///< where the printer stands ("printer-location")
    QString deviceUri;     ///< the device the queue prints to ("device-uri")
};

/// The printers of the machine. All calls come from the GUI thread.
class PrinterCatalog {
public:
    virtual ~PrinterCatalog() = default;
    /// Every installed printer, in the order the system lists them.
    virtual std::vector<PrinterEntry> Printers() const = 0;
    /// The system's default printer; empty when there is none.
    virtual QString DefaultPrinterName() const = 0;
    /// The capabilities of one printer; empty lists when the printer is unknown.
    virtual DriverCapabilities Capabilities(const QString& printerName) const = 0;
    /// The queue's own settings beyond paper, tray, duplex and resolution (which the printer
    /// setup chooses), in the driver's order; empty when the printer is unknown or has none.
    virtual std::vector<QueueOption> Options(const QString& printerName) const {
        Q_UNUSED(printerName);
        return {};
    }
    /// A PDF file that stands in for the printer (catalogues of tests); empty: the queue.
    virtual QString PdfOutputFor(const QString& printerName) const {
        Q_UNUSED(printerName);
        return QString();
    }
};

/// The catalogue in use: the system's (CUPS through Qt), unless a test or benchmark put one
/// of its own in its place (platform/print/testing/fake_catalog.h).
const PrinterCatalog& Catalog();

/// The tray code the Windows tray table gives a CUPS "media-source" keyword (auto 7,
/// manual 4, main/upper/top 1, lower/bottom 2, middle 3, envelope 5, large-capacity 11,
/// tractor 8); others get 256 and above in their order.
int BinCodeOfMediaSource(const QString& keyword, int userIndex);
/// A readable tray name for a "media-source" keyword ("by-pass-tray" gives "By Pass Tray").
QString BinNameOfMediaSource(const QString& keyword);

}  // namespace print

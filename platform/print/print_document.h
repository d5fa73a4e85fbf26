#pragma once

// A document sent to a printer queue, page by page, drawn with a QPainter: what a printer
// device context and the spooler's document calls are to the report library.

#include <QList>
#include <QPair>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

class QPainter;
class QPrinter;
class QTemporaryFile;

namespace print {

/// The driver settings of one printer: paper, orientation, duplex, tray and resolution.
struct DeviceSettings {
    int paperCode = 0;                   ///< page-size code; 0 or 256 and above: use paperSizeMm
    QSizeF paperSizeMm;                  ///< portrait width and height of the paper
    bool landscape = false;
    int duplex = 1;                      ///< 1 none, 2 long edge (horizontal), 3 short edge (vertical)
    QString binName;                     ///< tray as the catalogue names it; empty: the printer's own choice
    int resolutionDpi = 0;               ///< 0: the printer's default
    /// The queue's own settings chosen for the job (keyword, choice; PrinterCatalog::Options).
    QList<QPair<QString, QString>> queueOptions;
    bool operator==(const DeviceSettings&) const = default;
};

/// The metrics of a printer page at its resolution (the device context's): resolution,
/// physical size and printable area in printer pixels, and the unprintable offsets.
struct PageMetrics {
    int dpiX = 0;
    int dpiY = 0;
    int physicalWidth = 0;
    int physicalHeight = 0;
    int printableWidth = 0;
    int printableHeight = 0;
    int offsetLeft = 0;
    int offsetTop = 0;
    bool color = true;
};

/// One printer queue and, while a document is open, its pages. States: closed → BeginDoc →
/// document open → NewPage → page open → NewPage → ... → EndDoc (sent) or Abort (dropped)
/// → closed. The painter exists from the first NewPage to EndDoc, so settings applied
/// before a NewPage hold for that page. A queue that cannot be reached gives IsUsable false
/// and BeginDoc fails.
///
/// The pages go into a spool file of the document's own; EndDoc hands that file to the queue
/// as one job (or puts it in place of the PDF file that stands in for the printer) and says
/// whether the print system took it, Abort deletes it: an aborted document prints nothing.
class PrintDocument {
public:
    /// `outputFile` non-empty prints into that PDF file instead of the queue.
    explicit PrintDocument(const QString& printerName, const QString& outputFile = QString());
    ~PrintDocument();
    PrintDocument(const PrintDocument&) = delete;
    PrintDocument& operator=(const PrintDocument&) = delete;

    /// The queue the pages go to (for a PDF file standing in for the printer, the printer
    /// it stands in for).
    QString PrinterName() const { return m_queue; }
    /// The queue exists (it is the one asked for, not another the print system would put in
    /// its place) and can be printed on.
    bool IsUsable() const;
    /// Applies the settings; during a document they take effect from the next page. The
    /// tray and the queue's own settings go to the queue with the job, so a document prints
    /// all its pages from the tray (and with the settings) applied last.
    void Apply(const DeviceSettings& settings);
    /// After Apply: empty when the queue offers the paper asked for (or prints into a PDF
    /// file, which takes any size), else a sentence for the user naming the paper and the
    /// printer.
    QString PaperNotice() const { return m_paperNotice; }
    PageMetrics Metrics() const;

    /// Opens the document with that title; answers false when the queue cannot be used.
    bool BeginDoc(const QString& title);
    bool DocumentOpen() const { return m_open; }
    /// Starts the next page; answers false when the queue refused the document.
    bool NewPage();
    /// Ends the document and sends it; answers false when the document could not be made or
    /// the print system did not take the job, with the reason in Error().
    bool EndDoc();
    /// Why the last EndDoc failed, as the print system says it; empty after a success.
    QString Error() const { return m_error; }
    /// Drops the document: nothing of it is printed.
    void Abort();
    /// The painter of the open page, in printer pixels from the printable area's corner
    /// (Metrics().offsetLeft and offsetTop inside the paper's; 0 for a PDF file); null
    /// before the first page and after EndDoc.
    QPainter* Painter() const { return m_painter.get(); }

private:
    /// Hands the spool file to the queue as one job; false with m_error set when refused.
    bool submit();

    QString m_queue;
    /// The PDF file that stands in for the printer; empty: the queue.
    QString m_pdfTarget;
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<QPainter> m_painter;
    /// The pages of the open document, until EndDoc sends them or Abort drops them.
    std::unique_ptr<QTemporaryFile> m_spool;
    /// The queue's own options for the job (tray, colour mode, Properties): keyword, value.
    QStringList m_jobOptions;
    QString m_error;
    bool m_open = false;
    bool m_firstPage = true;
    bool m_failed = false;
    DeviceSettings m_settings;
    QString m_paperNotice;
    /// Metrics of the current settings (asked for at every coordinate a page converts).
    mutable std::optional<PageMetrics> m_metrics;
    /// The tray name whose keyword binKeyword holds (asked of the catalogue once per tray).
    QString m_binNameLooked;
    QString m_binKeyword;
};

}  // namespace print

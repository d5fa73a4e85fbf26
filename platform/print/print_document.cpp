#include "platform/print/print_document.h"

#include "platform/print/printer_catalog.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cmath>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace print {
namespace {

// Qt's PDF writer compresses every page through a fresh 10,000,000-byte read buffer. With the C
// library's default thresholds each of those buffers is mapped, touched and given back to the
// system page by page, which took half the time of printing a long list to PDF. Keeping blocks
// up to 32 MB in the heap and trimming it only above 64 MB lets each page reuse the last page's
// buffer; the resident size of a print job does not grow by it.
void keepPageBuffersInHeap() {
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    });
#endif
}

// The key under which Qt's CUPS print engine takes the job's own options: a list of names
// and values, sent with the job as it is handed to the queue.
constexpr auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

QPageSize pageSizeOf(const DeviceSettings& s) {
    if (s.paperCode > 0 && s.paperCode < 256) {
        const QPageSize::PageSizeId id = QPageSize::id(s.paperCode);
        if (id != QPageSize::Custom) return QPageSize(id);
    }
    if (s.paperSizeMm.width() > 0 && s.paperSizeMm.height() > 0)
        return QPageSize(s.paperSizeMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    return QPageSize(QPageSize::A4);
}

}  // namespace

PrintDocument::PrintDocument(const QString& printerName, const QString& outputFile)
    : m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    keepPageBuffersInHeap();
    const QString pdfFile = outputFile.isEmpty() ? Catalog().PdfOutputFor(printerName) : outputFile;
    if (!pdfFile.isEmpty()) {
        m_printer->setOutputFormat(QPrinter::PdfFormat);
        m_printer->setOutputFileName(pdfFile);
    } else {
        m_printer->setPrinterName(printerName);
        // The colour mode is the chosen queue's, not the default queue's: a colour queue
        // prints colour even when the default one is monochrome.
        const QPrinterInfo queue = QPrinterInfo::printerInfo(printerName);
        if (!queue.isNull())
            m_printer->setColorMode(queue.supportedColorModes().contains(QPrinter::Color) ? QPrinter::Color
                                                                                          : QPrinter::GrayScale);
    }
    // The origin is the printable area's corner, as a printer device context's: callers
    // shift by the unprintable offsets of Metrics() (none for a PDF file).
    m_printer->setFullPage(false);
    m_printer->setCopyCount(1);
}

PrintDocument::~PrintDocument() {
    if (m_open) Abort();
}

QString PrintDocument::PrinterName() const {
    return m_printer->printerName();
}

bool PrintDocument::IsUsable() const {
    // A PDF file stands in for a printer only where one was given: Qt also turns a printer
    // whose queue it cannot find (deleted since, its server gone) into PDF output, to no
    // file, and nothing would be printed.
    if (m_printer->outputFormat() == QPrinter::PdfFormat) return !m_printer->outputFileName().isEmpty();
    return m_printer->isValid() && !QPrinterInfo::printerInfo(m_printer->printerName()).isNull();
}

void PrintDocument::Apply(const DeviceSettings& settings) {
    m_settings = settings;
    m_metrics.reset();
    // Size, orientation and margins one by one: a whole page layout with no margins is
    // refused by a queue whose paper has unprintable edges (its driver's imageable area),
    // which then kept its default paper (A4) for a Letter report. The margins stay at the
    // unprintable edges there, and the painter's origin at the printable area's corner.
    const QPageSize size = pageSizeOf(settings);
    m_printer->setPageSize(size);
    m_printer->setPageOrientation(settings.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    m_printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    m_paperNotice.clear();
    if (m_printer->outputFormat() != QPrinter::PdfFormat) {
        const QPrinterInfo info = QPrinterInfo::printerInfo(m_printer->printerName());
        const QSizeF wanted = size.size(QPageSize::Millimeter);
        const QSizeF got = m_printer->pageLayout().pageSize().size(QPageSize::Millimeter);
        const QList<QPageSize> papers = info.supportedPageSizes();
        const bool listed = std::any_of(papers.begin(), papers.end(), [&](const QPageSize& p) {
            const QSizeF mm = p.size(QPageSize::Millimeter);
            return std::abs(mm.width() - wanted.width()) < 1 && std::abs(mm.height() - wanted.height()) < 1;
        });
        const bool offered = !info.isNull() && (papers.isEmpty() || info.supportsCustomPageSizes() || listed);
        const bool taken = std::abs(wanted.width() - got.width()) < 1 && std::abs(wanted.height() - got.height()) < 1;
        const QString paper = QStringLiteral("%1 x %2 mm").arg(wanted.width(), 0, 'f', 1).arg(wanted.height(), 0, 'f', 1);
        if (!offered)
            m_paperNotice = QStringLiteral("The printer %1 offers no paper of %2, the report's paper: it prints the "
                                           "pages on the paper it has (its default is %3).")
                                .arg(m_printer->printerName(), paper, info.defaultPageSize().name());
        else if (!taken)
            m_paperNotice = QStringLiteral("The printer %1 did not take paper of %2, the report's paper: the report "
                                           "prints on %3.")
                                .arg(m_printer->printerName(), paper, m_printer->pageLayout().pageSize().name());
    }
    m_printer->setDuplex(settings.duplex == 2   ? QPrinter::DuplexLongSide
                         : settings.duplex == 3 ? QPrinter::DuplexShortSide
                                                : QPrinter::DuplexNone);
    if (settings.resolutionDpi > 0 && !m_painter) m_printer->setResolution(settings.resolutionDpi);
    if (m_printer->outputFormat() == QPrinter::PdfFormat) return;
    // The tray by the queue's own word for it, and the queue's own settings, as job options.
    if (settings.binName != m_binNameLooked) {
        m_binNameLooked = settings.binName;
        m_binKeyword.clear();
        if (!settings.binName.isEmpty()) {
            const DriverCapabilities caps = Catalog().Capabilities(m_printer->printerName());
            const qsizetype index = caps.binNames.indexOf(settings.binName);
            if (index >= 0 && index < caps.binKeywords.size()) m_binKeyword = caps.binKeywords.at(index);
        }
    }
    QStringList options;
    if (!m_binKeyword.isEmpty()) options << QStringLiteral("media-source") << m_binKeyword;
    // The colour mode taken from the chosen queue goes with the job, so the queue prints in
    // it whatever its own default (or the default queue's) is.
    options << QStringLiteral("print-color-mode")
            << (m_printer->colorMode() == QPrinter::Color ? QStringLiteral("color") : QStringLiteral("monochrome"));
    for (const auto& [keyword, choice] : settings.queueOptions)
        if (!keyword.isEmpty() && !choice.isEmpty()) options << keyword << choice;
    m_printer->printEngine()->setProperty(kCupsOptions, options);
}

PageMetrics PrintDocument::Metrics() const {
    if (m_metrics) return *m_metrics;
    PageMetrics m;
    m.dpiX = m_printer->logicalDpiX();
    m.dpiY = m_printer->logicalDpiY();
    const QRect paper = m_printer->pageLayout().fullRectPixels(m_printer->resolution());
    const QRect printable = m_printer->pageLayout().paintRectPixels(m_printer->resolution());
    m.physicalWidth = paper.width();
    m.physicalHeight = paper.height();
    m.printableWidth = printable.width();
    m.printableHeight = printable.height();
    m.offsetLeft = printable.left() - paper.left();
    m.offsetTop = printable.top() - paper.top();
    m.color = m_printer->colorMode() == QPrinter::Color;
    m_metrics = m;
    return m;
}

bool PrintDocument::BeginDoc(const QString& title) {
    if (m_open) return true;
    if (!IsUsable()) return false;
    m_printer->setDocName(title);
    m_open = true;
    m_firstPage = true;
    return true;
}

bool PrintDocument::NewPage() {
    if (!m_open) return false;
    if (m_firstPage) {
        // The painter starts with the first page, so that page takes the settings applied
        // after BeginDoc.
        m_firstPage = false;
        auto painter = std::make_unique<QPainter>();
        if (!painter->begin(m_printer.get())) {
            m_failed = true;
            return false;
        }
        m_painter = std::move(painter);
        m_metrics.reset();
        return true;
    }
    if (!m_painter) return false;
    return m_printer->newPage();
}

bool PrintDocument::EndDoc() {
    if (!m_open) return false;
    m_open = false;
    if (!m_painter) return !m_failed;
    const bool ok = m_painter->end();
    m_painter.reset();
    return ok && !m_failed;
}

void PrintDocument::Abort() {
    m_open = false;
    if (!m_painter) return;
    m_printer->abort();
    m_painter->end();
    m_painter.reset();
}

}  // namespace print

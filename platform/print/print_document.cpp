#include "platform/print/print_document.h"

#include "platform/print/printer_catalog.h"

#include <QDir>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>

#include <cups/cups.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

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
    : m_queue(printerName), m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    keepPageBuffersInHeap();
    m_pdfTarget = outputFile.isEmpty() ? Catalog().PdfOutputFor(printerName) : outputFile;
    if (!m_pdfTarget.isEmpty()) {
        m_printer->setOutputFormat(QPrinter::PdfFormat);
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

bool PrintDocument::IsUsable() const {
    // A PDF file stands in for a printer only where one was given: Qt turns a printer it
    // cannot find into PDF output to no file where no queue is left, and into the default
    // queue where there is one (a queue deleted since it was listed printed on the default
    // one, in its colours, on its paper): the queue must be the one asked for.
    if (!m_pdfTarget.isEmpty()) return true;
    if (m_printer->outputFormat() == QPrinter::PdfFormat || !m_printer->isValid()) return false;
    return m_printer->printerName() == m_queue && !QPrinterInfo::printerInfo(m_queue).isNull();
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
    m_jobOptions.clear();
    if (!m_binKeyword.isEmpty()) m_jobOptions << QStringLiteral("media-source") << m_binKeyword;
    // The colour mode taken from the chosen queue goes with the job, so the queue prints in
    // it whatever its own default (or the default queue's) is.
    m_jobOptions << QStringLiteral("print-color-mode")
                 << (m_printer->colorMode() == QPrinter::Color ? QStringLiteral("color") : QStringLiteral("monochrome"));
    for (const auto& [keyword, choice] : settings.queueOptions)
        if (!keyword.isEmpty() && !choice.isEmpty()) m_jobOptions << keyword << choice;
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
    // The pages go into a spool file of our own, not to the queue: Qt's print engine sends
    // what it has made when its painter ends, whether the document was finished or cancelled,
    // and says nothing when the queue refuses the job. A name without ".pdf" keeps the
    // queue's own print engine (its papers and printable area); it then writes that file
    // instead of sending a job. Beside a PDF file that stands in for the printer, so that
    // the finished file can take its place.
    const QString pattern = m_pdfTarget.isEmpty() ? QDir(QDir::tempPath()).filePath(QStringLiteral("dossara-job-XXXXXX.spool"))
                                                  : m_pdfTarget + QStringLiteral(".XXXXXX");
    auto spool = std::make_unique<QTemporaryFile>(pattern);
    if (!spool->open()) return false;
    spool->close();
    m_spool = std::move(spool);
    m_printer->setOutputFileName(m_spool->fileName());
    m_printer->setDocName(title);
    m_error.clear();
    m_failed = false;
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
    const std::unique_ptr<QTemporaryFile> spool = std::move(m_spool);
    if (!m_painter) {
        // No page was begun: nothing to send.
        if (m_failed) m_error = QStringLiteral("The document could not be made.");
        return !m_failed;
    }
    const bool made = m_painter->end() && !m_failed;
    m_painter.reset();
    if (!made) {
        m_error = QStringLiteral("The document could not be made.");
        return false;
    }
    if (m_pdfTarget.isEmpty()) return submit();
    // The finished file takes the place of the one that stands in for the printer.
    QFile::remove(m_pdfTarget);
    if (!QFile::rename(spool->fileName(), m_pdfTarget)) {
        m_error = QStringLiteral("The file %1 could not be written.").arg(m_pdfTarget);
        return false;
    }
    spool->setAutoRemove(false);
    return true;
}

bool PrintDocument::submit() {
    // The options Qt's print engine sends with a job, then the queue's own for this one.
    const QPageLayout layout = m_printer->pageLayout();
    std::vector<std::pair<QByteArray, QByteArray>> options{{"media", layout.pageSize().key().toUtf8()}};
    switch (m_printer->duplex()) {
    case QPrinter::DuplexLongSide: options.emplace_back("sides", "two-sided-long-edge"); break;
    case QPrinter::DuplexShortSide: options.emplace_back("sides", "two-sided-short-edge"); break;
    case QPrinter::DuplexAuto:
        options.emplace_back("sides", layout.orientation() == QPageLayout::Portrait ? "two-sided-long-edge" : "two-sided-short-edge");
        break;
    case QPrinter::DuplexNone: options.emplace_back("sides", "one-sided"); break;
    }
    if (layout.orientation() == QPageLayout::Landscape) options.emplace_back("landscape", "");
    for (qsizetype i = 0; i + 1 < m_jobOptions.size(); i += 2)
        options.emplace_back(m_jobOptions.at(i).toUtf8(), m_jobOptions.at(i + 1).toUtf8());
    cups_option_t* cupsOptions = nullptr;
    int count = 0;
    for (const auto& [name, value] : options) count = cupsAddOption(name.constData(), value.constData(), count, &cupsOptions);
    // A queue's instance ("queue/instance") chooses settings; the job goes to the queue.
    const QByteArray queue = m_queue.section(QLatin1Char('/'), 0, 0).toUtf8();
    const QByteArray file = QFile::encodeName(m_printer->outputFileName());
    const QByteArray title = m_printer->docName().toUtf8();
    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.constData(), file.constData(), title.constData(), count, cupsOptions);
    cupsFreeOptions(count, cupsOptions);
    if (job > 0) return true;
    m_error = QString::fromUtf8(cupsLastErrorString()).trimmed();
    if (m_error.isEmpty()) m_error = QStringLiteral("The print system gave no reason.");
    return false;
}

void PrintDocument::Abort() {
    m_open = false;
    // The painter ends into the spool file, which goes with it: nothing reaches the queue.
    if (m_painter) {
        m_painter->end();
        m_painter.reset();
    }
    m_spool.reset();
}

}  // namespace print

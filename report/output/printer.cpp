/*
 * Drives one print queue. The printer name is resolved through the printer list to an entry, the
 * entry gives a print document on first need, and pages are drawn on a canvas over that document's
 * painter. The base class holds the document state and the driver settings, and the derived class
 * keeps a printer setup in step with those settings in both directions. BeginDoc comes first, then
 * NewPage and EndPage in pairs, then EndDoc or Abort; a BeginDoc or NewPage out of turn is
 * ignored. While a document is open the printer name is fixed, and new settings wait for the next
 * page.
 */
#include "report/output/printer.h"

#include "report/output/output_texts.h"
#include "report/page/printer_list.h"
#include "report/page/resource_manager.h"

#include "platform/paint/canvas.h"
#include "platform/ui/dialog_service.h"

#include <QImage>
#include <QPainter>
#include <QScopeGuard>

namespace {

const QString kDefault = QStringLiteral("Default");
const QString kCustom = QStringLiteral("Custom");

std::unique_ptr<TppPrinter>& globalPrinter() {
    static std::unique_ptr<TppPrinter> printer;
    return printer;
}

// One window function serves every printer; it is empty until SetPropertiesWindow installs one,
// and ShowProperties tests for that.
TppCustomPrinter::PropertiesWindow& propertiesWindow() {
    static TppCustomPrinter::PropertiesWindow window;
    return window;
}

}  // namespace

// TppCustomPrinter -------------------------------------------------------------------------

TppCustomPrinter::TppCustomPrinter() = default;

// A printer destroyed in the middle of a document aborts it, so that a half-drawn job is not sent.
TppCustomPrinter::~TppCustomPrinter() {
    if (m_documentOpen) Abort();
}

// "Default" is resolved at each call and not stored, so the answer follows the printer list when
// its default changes.
QString TppCustomPrinter::PrinterName() const {
    if (m_printerName.compare(kDefault, Qt::CaseInsensitive) == 0) return ppGetPrinterList()->GetDefaultPrinterName();
    return m_printerName;
}

TppPrinterInfo* TppCustomPrinter::PrinterInfo() const {
    return ppGetPrinterList()->FindListedPrinter(m_printerName);
}

QString TppCustomPrinter::NotUsableText(int aSetupMessage) const {
    const QString name = PrinterName();
    // A missing default queue gets its own text only when the list holds more than one entry, that
    // is, when there is something else to choose. Otherwise an empty name falls through to the
    // numbered setup message.
    if (name.isEmpty() && m_printerName.compare(kDefault, Qt::CaseInsensitive) == 0 && ppGetPrinterList()->Count() > 1)
        return QStringLiteral("There is no default printer: the print system (CUPS) names no default queue. Choose a "
                              "printer.");
    if (name.isEmpty()) {
        report::DeclareOutputTexts();
        return ppGetMessageText(aSetupMessage);
    }
    return QStringLiteral("The printer \"%1\" cannot be used: the print system (CUPS) no longer has it, or cannot reach "
                          "it. Choose another printer.")
        .arg(name);
}

const TppPrinterCapabilities& TppCustomPrinter::Capabilities() const {
    const TppPrinterInfo* info = PrinterInfo();
    return (info ? info : ppGetNoPrinterInfo())->Capabilities();
}

// The canvas goes first: it draws on the painter of the document and must not outlive it.
void TppCustomPrinter::releaseDocument() {
    m_canvas.reset();
    m_document.reset();
}

void TppCustomPrinter::SetPrinterName(const QString& aName) {
    if (m_documentOpen) return;
    // A name the list does not hold stays as it is and gives no device context: names reach
    // a printer through a printer setup, which takes a name that was never a printer's as
    // "Default", so such a name is one of a printer that has gone since it was chosen, and
    // its pages must not go to another printer.
    const TppPrinterInfo* entry = ppGetPrinterList()->FindListedPrinter(aName);
    // Entries are compared, not names, so another spelling that finds the same entry keeps the
    // document and the settings. PrinterInfo still answers for the old name here, because
    // m_printerName changes last. Without an entry both are dropped in any case.
    if (entry != PrinterInfo() || !entry) {
        releaseDocument();
        m_devMode.reset();
    }
    m_printerName = entry ? entry->Name() : aName;
}

print::PrintDocument* TppCustomPrinter::DC() {
    if (m_document) return m_document.get();
    TppPrinterInfo* entry = PrinterInfo();
    // An entry already marked not usable is refused without asking the print system again;
    // RetryUnusable lifts the mark.
    if (!entry || !entry->Usable() || entry->Device().isEmpty()) return nullptr;
    auto document = std::make_unique<print::PrintDocument>(entry->Device());
    if (!document->IsUsable()) {
        entry->SetUsable(false);
        return nullptr;
    }
    // Settings chosen before the document existed reach it here; SetDevMode could only store them.
    if (m_devMode) document->Apply(*m_devMode);
    m_document = std::move(document);
    return m_document.get();
}

void TppCustomPrinter::RetryUnusable() {
    if (m_documentOpen) return;
    // A document made before may be of a queue that has gone since, or of another queue
    // than the name means now (the default changed, the list read again): it is made again.
    TppPrinterInfo* entry = PrinterInfo();
    if (m_document && (!entry || m_document->PrinterName() != entry->Device() || !m_document->IsUsable()))
        releaseDocument();
    // A document that passed the test above is kept, and its entry needs no second try.
    if (m_document) return;
    if (entry && !entry->Usable()) entry->SetUsable(true);
}

paint::Canvas* TppCustomPrinter::Canvas() {
    return m_canvas.get();
}

// Asking for the resolution makes no document: until DC has made one, the answer is the screen's
// resolution. Code that needs the printer's own value must have called DC before.
int TppCustomPrinter::PixelsPerInchX() const {
    return m_document ? m_document->Metrics().dpiX : report::ScreenPixelsPerInch();
}

int TppCustomPrinter::PixelsPerInchY() const {
    return m_document ? m_document->Metrics().dpiY : report::ScreenPixelsPerInch();
}

QRect TppCustomPrinter::PageOffsets() {
    print::PrintDocument* dc = DC();
    if (!dc) return QRect();
    const print::PageMetrics m = dc->Metrics();
    // The QRect carries four margins, not an area: read left(), top(), right() and bottom(), not
    // width(). With a physical width of 4960, a left offset of 100 and a printable width of 4760,
    // right() is 4960 - 100 - 4760 = 100.
    return QRect(QPoint(m.offsetLeft, m.offsetTop),
                 QPoint(m.physicalWidth - m.offsetLeft - m.printableWidth, m.physicalHeight - m.offsetTop - m.printableHeight));
}

bool TppCustomPrinter::ColorCapable() {
    print::PrintDocument* dc = DC();
    // Without a device context the answer is true, so colour is not ruled out for a printer that
    // cannot be asked.
    return !dc || dc->Metrics().color;
}

const std::optional<print::DeviceSettings>& TppCustomPrinter::DevMode() {
    // The settings start from defaults, and only once a device context exists. An empty result
    // therefore also tells callers that the printer cannot be used.
    if (!m_devMode && DC()) m_devMode = print::DeviceSettings{};
    return m_devMode;
}

void TppCustomPrinter::SetDevMode(const print::DeviceSettings& aSettings) {
    m_devMode = aSettings;
    // An open document is left alone until NewPage applies the settings, so the page being drawn
    // keeps its paper and orientation.
    if (m_documentOpen) m_devModeChanged = true;
    else if (m_document) m_document->Apply(aSettings);
}

void TppCustomPrinter::SetPropertiesWindow(PropertiesWindow aWindow) {
    propertiesWindow() = std::move(aWindow);
}

bool TppCustomPrinter::ShowProperties() {
    const TppPrinterInfo* entry = PrinterInfo();
    if (!propertiesWindow() || !entry || !DevMode()) return false;
    // The window edits a copy, so a Cancel leaves the current settings as they were.
    print::DeviceSettings copy = *DevMode();
    if (!propertiesWindow()(entry->Device(), copy.queueOptions)) return false;
    SetDevMode(copy);
    if (OnDevModeChange) OnDevModeChange();
    return true;
}

void TppCustomPrinter::BeginDoc() {
    if (m_documentOpen) return;
    print::PrintDocument* dc = DC();
    if (!dc) return;
    m_pageNumber = 0;
    m_pageOpen = false;
    m_paperNoticeShown.clear();
    // The title is cut to its first 31 characters. If the print system refuses the document,
    // m_documentOpen stays false and the NewPage calls that follow do nothing.
    if (!dc->BeginDoc(m_documentTitle.left(31))) return;
    m_documentOpen = true;
}

void TppCustomPrinter::NewPage() {
    if (!m_documentOpen || m_pageOpen) return;
    m_pageOpen = true;
    // Settings changed since the last page must be applied before the paper notice is read and the
    // page begins, as both depend on the paper chosen.
    if (m_devModeChanged && m_devMode) {
        m_document->Apply(*m_devMode);
        m_devModeChanged = false;
    }
    // A paper the queue does not offer is printed on another: the user hears so once.
    if (const QString notice = m_document->PaperNotice(); !notice.isEmpty() && notice != m_paperNoticeShown) {
        m_paperNoticeShown = notice;
        ui::Message(notice, ui::MessageKind::Warning, ui::Button::Ok);
    }
    m_document->NewPage();
    // The canvas is made on the first page, when the document has a painter, and is kept for the
    // later pages until EndDoc or Abort.
    if (!m_canvas && m_document->Painter()) {
        const print::PageMetrics metrics = m_document->Metrics();
        m_canvas = std::make_unique<paint::Canvas>(*m_document->Painter(), metrics.dpiX, metrics.dpiY);
    }
    ++m_pageNumber;
}

void TppCustomPrinter::EndPage() {
    m_pageOpen = false;
}

bool TppCustomPrinter::EndDoc() {
    if (!m_documentOpen) return true;
    EndPage();
    m_canvas.reset();
    const bool sent = m_document->EndDoc();
    // The reason is copied now because releaseDocument destroys the document that holds it.
    m_lastError = sent ? QString() : m_document->Error();
    m_documentOpen = false;
    releaseDocument();
    return sent;
}

void TppCustomPrinter::Abort() {
    if (!m_documentOpen) return;
    m_canvas.reset();
    m_document->Abort();
    m_documentOpen = false;
    m_pageOpen = false;
    releaseDocument();
}

// TppPrinter -------------------------------------------------------------------------------

TppPrinter::TppPrinter() : m_setup(std::make_unique<TppPrinterSetup>()) {
    // Both callbacks capture this. The setup is owned by this object, so the two go together.
    m_setup->OnPageDefChange = [this](TppPrinterSetup*) { writeDriverSettings(); };
    m_setup->OnPrinterChange = [this](TppPrinterSetup*) { writeDriverSettings(); };
    m_setup->OnGetPrinter = [this](TppPrinterSetup*, const report::PrinterResolution*& aPrinter) { aPrinter = this; };
}

TppPrinter::~TppPrinter() = default;

void TppPrinter::writeDriverSettings() {
    TppPrinterSetup& setup = *m_setup;
    // The flag is off while the settings are written, since the paper name of the setup may be
    // changed below and that must not start another write.
    setup.SetActiveFlag(false);
    // Active again also when there are no driver settings to write (no default printer, a
    // printer that has gone): a printer chosen next in the setup must reach the printer.
    const auto active = qScopeGuard([&setup] { setup.SetActiveFlag(true); });
    SetPrinterName(setup.PrinterName());
    SetDocumentTitle(setup.DocumentName());
    if (!DevMode()) return;
    print::DeviceSettings settings = *DevMode();
    const TppPrinterCapabilities& caps = Capabilities();
    settings.landscape = setup.Orientation() == TPrinterOrientation::poLandscape;
    // The settings count duplex from 1 and the setup from 0; PrinterSetup takes the 1 off again.
    settings.duplex = int(setup.Duplex()) + 1;
    QString paperName = setup.PaperName();
    int index = int(caps.PaperNames.indexOf(paperName));
    // A paper name the printer does not list is replaced by the name that fits the page size, and
    // looked up once more.
    if (index < 0) {
        setup.SetPaperName(setup.PaperNameBySize());
        paperName = setup.PaperName();
        index = int(caps.PaperNames.indexOf(paperName));
    }
    // Code 256 stands for a paper without a listed code. PrinterSetup accepts only codes 1 to 255
    // as named papers and otherwise goes by the size.
    settings.paperCode = index >= 0 && index < caps.PaperCodes.size() ? caps.PaperCodes.at(index).toInt() : 256;
    const TppPageDef& page = *setup.PageDef();
    QSizeF sizeMm(page.mmWidth() / 1000.0, page.mmHeight() / 1000.0);
    // The size is stored upright. A landscape page of 297000 x 210000 thousandths becomes 297 x
    // 210 mm and is turned to 210 x 297; PrinterSetup turns it back.
    if (settings.landscape) sizeMm.transpose();
    settings.paperSizeMm = sizeMm;
    const int bin = int(caps.BinNames.indexOf(setup.BinName()));
    // An unlisted bin leaves the earlier bin name in place; "Default" is written as an empty name,
    // which PrinterSetup does not read back.
    if (bin >= 0 && bin < caps.BinCodes.size())
        settings.binName = setup.BinName() == kDefault ? QString() : setup.BinName();
    SetDevMode(settings);
}

TppPrinterSetup* TppPrinter::PrinterSetup() {
    TppPrinterSetup& setup = *m_setup;
    setup.SetActiveFlag(false);
    const TppUnitType units = setup.Units();
    setup.SetUnits(TppUnitType::utInches);
    // Active again also without driver settings, for the same reason as when they are written.
    const auto restore = qScopeGuard([&setup, units] {
        setup.SetUnits(units);
        setup.SetActiveFlag(true);
    });
    if (!DevMode()) return &setup;
    const print::DeviceSettings settings = *DevMode();
    const TppPrinterCapabilities& caps = Capabilities();
    if (PrinterName() != setup.GetPrinterDescription()) setup.SetPrinterName(PrinterName());
    // Clamped because the number is cast to an enumeration: a setting of 0 gives 0, and 5 gives 2.
    setup.SetDuplex(TppDuplexType(std::clamp(settings.duplex - 1, 0, 2)));
    setup.SetOrientation(settings.landscape ? TPrinterOrientation::poLandscape : TPrinterOrientation::poPortrait);
    const int paper = int(caps.PaperCodes.indexOf(QString::number(settings.paperCode)));
    if (settings.paperCode > 0 && settings.paperCode < 256 && paper >= 0 && paper < caps.PaperNames.size()) {
        setup.SetPaperName(caps.PaperNames.at(paper));
    } else if (settings.paperSizeMm.isValid() && settings.paperSizeMm.width() > 0) {
        QSizeF size = settings.paperSizeMm;
        if (settings.landscape) size.transpose();
        setup.PageDef()->SetmmWidth(qRound(size.width() * 1000));
        setup.PageDef()->SetmmHeight(qRound(size.height() * 1000));
    }
    if (!settings.binName.isEmpty() && caps.BinNames.contains(settings.binName)) setup.SetBinName(settings.binName);
    return &setup;
}

void TppPrinter::SetPrinterSetup(TppPrinterSetup* aSetup) {
    if (!aSetup) return;
    const TppPrinterInfo* entry = PrinterInfo();
    // Equal setups are not enough to return early: the printer must be the same too, and driver
    // settings must exist, or they would never be written.
    if (m_setup->IsEqual(*aSetup) && (!entry || entry->Name() == aSetup->GetPrinterDescription()) && DevMode()) return;
    if (!DocumentOpen()) m_setup->SetPrinterName(aSetup->PrinterName());
    // Assign may change many values; with the flag off they lead to one write, and
    // writeDriverSettings sets the flag again.
    m_setup->SetActiveFlag(false);
    m_setup->Assign(aSetup);
    writeDriverSettings();
}

TppPrinter* ppGetPrinter() {
    // Null is not remembered: a later call tries again once the list has more than one entry.
    if (!globalPrinter() && ppGetPrinterList()->Count() > 1) {
        static const bool listening = [] {
            // Registered once, however often the printer is made again. A reset of the list
            // destroys the printer, so a pointer from ppGetPrinter must not be kept across it.
            report::OnPrinterListReset([] { globalPrinter().reset(); });
            return true;
        }();
        (void)listening;
        globalPrinter() = std::make_unique<TppPrinter>();
    }
    return globalPrinter().get();
}

paint::Canvas* TppCustomPrinter::GetCanvas() {
    if (m_documentOpen)
        if (paint::Canvas* page = Canvas()) return page;
    if (!m_measureCanvas) {
        // The image is only something for the painter to stand on while text is measured, so 8 x 8
        // pixels are enough.
        m_measureImage = std::make_unique<QImage>(8, 8, QImage::Format_ARGB32_Premultiplied);
        m_measurePainter = std::make_unique<QPainter>(m_measureImage.get());
        m_measureCanvas = std::make_unique<paint::Canvas>(*m_measurePainter, PixelsPerInchX(), PixelsPerInchY());
    }
    return m_measureCanvas.get();
}

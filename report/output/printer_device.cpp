/*
 * Prints the pages a publisher delivers, as one document on the job's printer, with separate
 * documents for pages that ask for one. ReceivePage chooses the printer, opens a page for each
 * uncollated copy and has its commands drawn; EndJob sends the document or asks for the pages
 * again for the next collated copy. Each command is converted from thousandths of a millimetre to
 * printer pixels and drawn by its type. Two page-wide states tie the drawing together: text lines
 * held back in the text runs, which must be flushed before other drawing, and the list of inked
 * rectangles, which spares needless white fills.
 */
#include "report/output/printer_device.h"
#include "report/output/barcode_output.h"

#include "report/model/errors.h"
#include "report/output/dialog_registry.h"
#include "report/output/output_texts.h"
#include "report/output/printer.h"
#include "report/output/publisher.h"
#include "report/page/draw_rich_text.h"
#include "report/page/length_bounds.h"
#include "report/page/page.h"
#include "report/page/resource_manager.h"
#include "report/page/units.h"

#include "platform/base/assert.h"
#include "platform/base/scope_exit.h"
#include "platform/paint/canvas.h"
#include "platform/paint/metafile.h"
#include "platform/paint/font_resolver.h"
#include "platform/print/text_runs.h"

#include <QCoreApplication>
#include <QPainter>

#include <cmath>
#include <utility>

namespace {

// Positions are in thousandths of a millimetre: 25400 is one inch, so 600 pixels on a 600 dpi
// printer.
int printerX(int mm, const TppPrinter& printer) {
    return ppWholePixels(ppFromMMThousandths(mm, TppUnitType::utPrinterPixels, report::kHorizontal, &printer));
}

int printerY(int mm, const TppPrinter& printer) {
    return ppWholePixels(ppFromMMThousandths(mm, TppUnitType::utPrinterPixels, report::kVertical, &printer));
}

}  // namespace

TppPrinterDevice::TppPrinterDevice(TComponent* AOwner) : TppRasterDevice(AOwner), m_printer(std::make_unique<TppPrinter>()) {}

// During a separate document two printers have a document open, the separate one in m_printer and
// the job's in m_jobPrinter; both are dropped.
TppPrinterDevice::~TppPrinterDevice() {
    if (m_jobRunning) m_printer->Abort();
    if (m_jobPrinter && m_jobRunning) m_jobPrinter->Abort();
}

print::TextRuns& TppPrinterDevice::textRuns() {
    const int dpiX = m_printer->PixelsPerInchX();
    const int dpiY = m_printer->PixelsPerInchY();
    // Lines are laid out for one resolution, so the runs are made again when the printer in use
    // has another, as a separate document's printer may.
    if (!m_textRuns || m_textRuns->PixelsPerInchX() != dpiX || m_textRuns->PixelsPerInchY() != dpiY)
        m_textRuns = std::make_unique<print::TextRuns>(paint::kLayoutUnitsPerInch, dpiX, dpiY);
    return *m_textRuns;
}

namespace {
// The page is cut into bands a quarter inch high, so that a search looks only at rectangles
// nearby. At 600 dpi a band is 150 pixels, and y = 400 lies in band 2. Positions above the page
// count as band 0, and the inner max keeps a resolution below 4 from dividing by zero.
int inkBandOf(int y, int dpiY) {
    return std::max(0, y / std::max(1, dpiY / 4));
}
}  // namespace

bool TppPrinterDevice::inkedBeneath(const QRect& r) const {
    const int dpiY = m_printer->PixelsPerInchY();
    // Bands past the end of the list hold no ink. On a page with nothing drawn, last is -1 and the
    // loop does not run.
    const int last = std::min(inkBandOf(r.bottom(), dpiY), int(m_inked.size()) - 1);
    for (int band = inkBandOf(r.top(), dpiY); band <= last; ++band)
        for (const QRect& drawn : m_inked[size_t(band)])
            if (drawn.intersects(r)) return true;
    return false;
}

void TppPrinterDevice::markInked(const QRect& r) {
    // Commands draw inside their rectangles (texts are clipped to theirs); two pixels of room
    // for antialiased edges.
    const int dpiY = m_printer->PixelsPerInchY();
    const QRect around = r.normalized().adjusted(-2, -2, 2, 2);
    const int last = inkBandOf(around.bottom(), dpiY);
    if (int(m_inked.size()) <= last) m_inked.resize(size_t(last) + 1);
    // The rectangle goes into each band it touches, so inkedBeneath finds it from any of them. At
    // 600 dpi one from 140 to 160 grows to 138 to 162 and is stored in bands 0 and 1.
    for (int band = inkBandOf(around.top(), dpiY); band <= last; ++band) m_inked[size_t(band)].push_back(around);
}

void TppPrinterDevice::StartJob() {
    // A job already running is left as it is: its document stays open and its copy counters keep
    // their values.
    if (m_jobRunning) return;
    TppRasterDevice::StartJob();
    m_jobRunning = true;
    m_firstPage = true;
    m_collatedCopies = 1;
    m_pagesPrinted = 0;
    // Copies and collation are read once, because startPage later puts each page's own setup into
    // the printer and could change them in mid-job. A count below 1 prints one copy.
    m_jobCopies = std::max(1, m_printer->PrinterSetup()->Copies());
    m_jobCollation = m_printer->PrinterSetup()->Collation();
    updateStatus(nullptr);
    m_jobTitle = m_printer->DocumentTitle();
    m_printer->BeginDoc();
}

void TppPrinterDevice::updateStatus(const TppPage* aPage) {
    if (!CancelDialog()) return;
    report::DeclareOutputTexts();
    QString text;
    if (!aPage) {
        text = ppGetMessageText(2);
    } else if (const int count = statusPageCount(); count > 0) {
        text = report::MessageText(28, {QString::number(aPage->AbsolutePageNo()), QString::number(count),
                                        aPage->DocumentName(), m_printer->PrinterName()});
    } else if (SkipPage()) {
        return;
    } else {
        text = report::MessageText(27, {QString::number(aPage->AbsolutePageNo()), aPage->DocumentName(), m_printer->PrinterName()});
    }
    // An unchanged text ends here, without another round of event processing.
    if (text == CancelDialog()->StatusText()) return;
    CancelDialog()->SetStatus(text);
    // Lets the dialog repaint and take a click on Cancel; ReceivePage looks for that right after
    // this call.
    QCoreApplication::processEvents();
}

// The number shown as the total, or 0 when it is not known. For a page list it is the highest
// listed page that will print, since the status shows absolute page numbers.
int TppPrinterDevice::statusPageCount() const {
    const bool known = Publisher() && Publisher()->PageCountKnown();
    const int reportCount = known ? Publisher()->PageCount() : 0;
    const TppPageRequest* request = PageRequest();
    if (request->PageSetting() != TppPageSettingType::psPageList) return reportCount;
    int last = 0;
    for (const QString& entry : request->PageList()) {
        const int page = entry.trimmed().toInt();
        // Entries that are not numbers convert to 0 and are passed over. With the list 3, 8, 12 on
        // a report of 10 pages, 12 is dropped; page range 1 then drops the even 8 and leaves 3,
        // while page range 2 drops 3 and leaves 8.
        if (page <= 0 || (known && page > reportCount)) continue;
        if ((request->PageRange() == 1 && page % 2 == 0) || (request->PageRange() == 2 && page % 2 == 1)) continue;
        last = std::max(last, page);
    }
    return last;
}

void TppPrinterDevice::ReceivePage(TppPage& aPage) {
    TppRasterDevice::ReceivePage(aPage);
    if (!m_jobRunning || !PageIsRequested()) return;
    updateStatus(&aPage);
    // A Cancel seen while the status was shown: the page is not printed.
    if (PageWithheld()) return;
    selectJob(aPage);
    // Uncollated copies are made here by drawing each page several times: 1, 1, 2, 2. Collated
    // copies take one pass here, and IsLastCopy has the whole request delivered again: 1, 2, 1, 2.
    const int passes = m_jobCollation ? 1 : m_jobCopies;
    for (int pass = 0; pass < passes; ++pass) {
        startPage(aPage);
        DrawPage(aPage);
        // Lines still held must go out before the page ends; startPage discards whatever is left.
        if (m_textRuns && m_printer->Canvas()) m_textRuns->Flush(m_printer->Canvas()->Painter());
        m_printer->EndPage();
    }
}

void TppPrinterDevice::selectJob(TppPage& aPage) {
    const QString key = aPage.SeparateJob();
    // Consecutive pages with the same key share one document. Another key sends the current
    // separate document first, and an empty key leads back to the job's own.
    if (key == m_separateJob) return;
    endSeparateJob(true);
    if (key.isEmpty()) return;
    // A document of its own on the job's printer (or the one the page's setup names).
    auto printer = std::make_unique<TppPrinter>();
    TppPrinterSetup setup;
    setup.Assign(aPage.PrinterSetup());
    const QString named = setup.PrinterName();
    // "Default" here means the printer of the job, not the system's. endSeparateJob has already
    // put that printer back in m_printer, so its name can be read from there.
    if (named.isEmpty() || named.compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0)
        setup.SetPrinterName(m_printer->PrinterName());
    if (setup.DocumentName().isEmpty()) setup.SetDocumentName(m_jobTitle);
    printer->SetPrinterSetup(&setup);
    if (!printer->DC()) return;  // the named printer cannot print: the page stays in the job
    // m_printer is the one being drawn on, so the drawing code needs no case for separate
    // documents. A filled m_jobPrinter is the sign that one is open.
    m_jobPrinter = std::move(m_printer);
    m_printer = std::move(printer);
    m_separateJob = key;
    m_printer->BeginDoc();
}

void TppPrinterDevice::endSeparateJob(bool aSend) {
    if (!m_jobPrinter) {
        m_separateJob.clear();
        return;
    }
    // The job's printer is put back and m_jobPrinter emptied before anything is sent, so an
    // exception from below leaves the device on the job's own document.
    std::unique_ptr<TppPrinter> separate = std::exchange(m_printer, std::move(m_jobPrinter));
    m_separateJob.clear();
    if (!aSend) {
        separate->Abort();
        return;
    }
    if (!separate->EndDoc()) throw EPrintError(notAcceptedText(*separate));
}

QString TppPrinterDevice::notAcceptedText(const TppPrinter& aPrinter) {
    return QStringLiteral("The printer \"%1\" did not accept the job: %2").arg(aPrinter.PrinterName(), aPrinter.LastError());
}

void TppPrinterDevice::startPage(TppPage& aPage) {
    // The countdown of collated copies is set on the first page of the job only. The later passes
    // deliver the same pages again, and setting it anew would keep the job from ending.
    if (m_firstPage) {
        if (m_jobCollation) m_collatedCopies = m_jobCopies;
        m_firstPage = false;
    }
    // The page's setup must be in place before NewPage, which is where changed settings of an open
    // document take effect.
    m_printer->SetPrinterSetup(aPage.PrinterSetup());
    m_printer->NewPage();
    ++m_pagesPrinted;
    m_inked.clear();
    if (m_textRuns) m_textRuns->Discard();
    // Read after NewPage, as the margins may differ with the new paper. Drawing starts at the
    // printable area: with a left margin of 100 pixels, something 600 pixels from the paper's edge
    // is drawn at 500.
    const QRect offsets = m_printer->PageOffsets();
    m_pageShift = QPoint(-offsets.left(), -offsets.top());
}

// More than a question: when copies remain it counts one off and requests the pages again. For
// three collated copies the answers are false, false, true. Call it once per pass.
bool TppPrinterDevice::IsLastCopy() {
    if (m_collatedCopies <= 1) return true;
    --m_collatedCopies;
    RequestPages();
    return false;
}

void TppPrinterDevice::EndJob() {
    if (!m_jobRunning) return;
    // A cancelled job (the publisher stopped delivering at the Cancel) is dropped whole:
    // nothing of it reaches the printer, and no collated copy follows.
    if (JobCancelled()) {
        dropJob();
        TppRasterDevice::EndJob();
        return;
    }
    // The job ends also when the printer refuses a document of it: the refusal is raised
    // once it has.
    const auto endAnyway = base::ScopeFail([this] {
        // The refusal thrown at the end of this method comes after m_jobRunning is cleared, so
        // nothing is dropped twice.
        if (!m_jobRunning) return;
        dropJob();
        TppRasterDevice::EndJob();
    });
    endSeparateJob(true);
    // The document stays open and the job running, so that the pages of the next pass are added to
    // the same document.
    if (!IsLastCopy()) return;
    // Every page of the request that reached the device went to the printer, as often as
    // the copies ask (collated copies came as pages of the passes published again).
    DOSSARA_ASSERT(m_pagesPrinted == RequestedPagesReceived() * (m_jobCollation ? 1 : m_jobCopies), (void)0);
    const bool sent = m_printer->EndDoc();
    m_jobRunning = false;
    // The base class ends the job before the refusal is raised, so the device is ready for another
    // job when the caller catches it.
    TppRasterDevice::EndJob();
    if (!sent) throw EPrintError(notAcceptedText(*m_printer));
}

void TppPrinterDevice::dropJob() {
    // Comes first because it puts the job's printer back in m_printer; the Abort below is meant
    // for that one.
    endSeparateJob(false);
    m_printer->Abort();
    m_jobRunning = false;
}

void TppPrinterDevice::CancelJob() {
    if (m_jobRunning) dropJob();
    TppRasterDevice::CancelJob();
}

QRect TppPrinterDevice::CalcCommandRect(TppDrawCommand& aDrawCommand) const {
    const TppPrinter& p = *m_printer;
    const int left = printerX(aDrawCommand.Left(), p) + m_pageShift.x();
    // The far edge is converted as a position, not as a pixel width added to the left. Two
    // commands that meet at one position thus meet at one pixel, with no gap or overlap from
    // rounding.
    const int right = printerX(aDrawCommand.Left() + aDrawCommand.Width(), p) + m_pageShift.x();
    const int top = printerY(aDrawCommand.Top(), p) + m_pageShift.y();
    const int bottom = printerY(aDrawCommand.Top() + aDrawCommand.Height(), p) + m_pageShift.y();
    // QRect includes its last pixel, hence the 1 taken off: edges 100 and 300 give right() = 299
    // and a width of 200, and a neighbour starts at 300.
    const QRect rect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    aDrawCommand.SetDrawRect(rect);
    return rect;
}

bool TppPrinterDevice::DrawCommand(TppDrawCommand& aDrawCommand) {
    auto* barCode = qobject_cast<TppDrawBarCode*>(&aDrawCommand);
    // Done before the rectangle is computed, so that the rectangle takes in whatever the
    // preparation changes in the bar code's position or size.
    if (barCode) report::PrepareBarCodeForPrinter(*barCode, m_printer->PixelsPerInchX(), m_printer->PixelsPerInchY());
    CalcCommandRect(aDrawCommand);
    // Without an open page the command counts as handled; false is kept for command types this
    // device does not know.
    if (!m_printer->Canvas()) return true;
    auto* text = qobject_cast<TppDrawText*>(&aDrawCommand);
    // Text lines held back by the text runs go out before anything else is drawn.
    if (!text && m_textRuns) m_textRuns->Flush(m_printer->Canvas()->Painter());
    if (text) DrawText(*text);
    else if (auto* shape = qobject_cast<TppDrawShape*>(&aDrawCommand)) DrawShape(*shape);
    else if (auto* line = qobject_cast<TppDrawLine*>(&aDrawCommand)) DrawLine(*line);
    else if (auto* image = qobject_cast<TppDrawImage*>(&aDrawCommand)) DrawImage(*image);
    else if (barCode) report::PaintBarCodeOnPrinter(*barCode, m_printer->Canvas()->Painter(), m_printer->PixelsPerInchX(), m_printer->PixelsPerInchY());
    else if (auto* rich = qobject_cast<TppDrawRichText*>(&aDrawCommand)) DrawRichText(*rich);
    else return false;
    // Marked only after drawing: DrawText asks for ink beneath its box and would otherwise find
    // its own. By now an auto-sized text has also stored its final rectangle.
    markInked(aDrawCommand.GetDrawRect());
    return true;
}

void TppPrinterDevice::DrawText(TppDrawText& aText) {
    paint::Canvas& canvas = *m_printer->Canvas();
    canvas.SetFont(aText.Font()->Font());
    const paint::TextMetrics& metrics = canvas.Metrics();
    qreal lineHeight = metrics.Height();
    lineHeight += aText.IsMemo() ? printerY(aText.Leading(), *m_printer) : metrics.ExternalLeading();
    // A memo's lines are as far apart as its layout placed them.
    if (aText.IsMemo() && aText.LineHeight() > 0)
        lineHeight = ppFromMMThousandths(aText.LineHeight(), TppUnitType::utPrinterPixels, report::kVertical, m_printer.get());
    QRectF rect = QRectF(aText.GetDrawRect().left(), aText.GetDrawRect().top(), aText.GetDrawRect().width(),
                         aText.GetDrawRect().height());
    // An auto-sized single line is given at least the height of one line, so that its clip does
    // not cut the text.
    if (aText.AutoSize() && !aText.WordWrap() && !aText.Text().isEmpty() && rect.height() < lineHeight)
        rect.setHeight(lineHeight);
    QStringList lines;
    if (aText.WordWrap()) lines = aText.WrappedText();
    else if (!aText.Text().isEmpty()) lines << aText.Text();
    // Each line is laid out once and drawn as glyph runs (see text_runs.h); lines with tabs
    // to expand go through the canvas.
    print::TextRuns& runs = textRuns();
    const QFont& layoutFont = canvas.Metrics().LayoutQFont();
    if (aText.AutoSize() && !lines.isEmpty()) {
        qreal widest = 0;
        for (const QString& line : lines) widest = std::max(widest, runs.Line(layoutFont, line).width);
        // The box shrinks to the widest line and keeps its anchor. For a box from 100 to 400 and a
        // widest line of 200, right-justified text gets 200 to 400, centred text 150 to 350 and
        // left-justified text 100 to 300.
        if (aText.Alignment() == TAlignment::taRightJustify) rect.setLeft(rect.right() - widest);
        else if (aText.Alignment() == TAlignment::taCenter) rect.moveLeft(rect.left() + std::nearbyint((rect.width() - widest) / 2));
        rect.setWidth(widest);
    }
    // An opaque text fills its box first; white over nothing drawn yet on the page leaves
    // the paper as it is and is not sent.
    if (!aText.Transparent() && (aText.Color() != paint::clWhite || inkedBeneath(rect.toAlignedRect()))) {
        // DrawCommand does not flush before a text, so lines held from earlier texts are sent
        // here; drawn after the fill, they would show on top of it.
        runs.Flush(canvas.Painter());
        canvas.SetBrush({aText.Color(), paint::TBrushStyle::bsSolid});
        canvas.FillRect(rect);
    }
    canvas.SetBrush({aText.Color(), paint::TBrushStyle::bsClear});
    std::vector<qreal> tabStops;
    if (aText.IsMemo()) {
        std::vector<int> pixels;
        int count = 0;
        ppGetTabStopPixels(TppUnitType::utPrinterPixels, aText.TabStopPositions(), pixels, m_printer.get(), count);
        for (int i = 0; i < count; ++i) tabStops.push_back(pixels[size_t(i)]);
    }
    qreal y = rect.top();
    const qreal ascent = canvas.Metrics().Ascent();
    const QColor color = paint::ToQColor(aText.Font()->Font().Color);
    for (const QString& line : lines) {
        if (aText.IsMemo() && !tabStops.empty()) {
            // Left-justified lines need no width, so the measuring is skipped for them.
            const qreal width = aText.Alignment() == TAlignment::taLeftJustify ? 0 : canvas.TextWidth(line);
            qreal x = rect.left();
            if (aText.Alignment() == TAlignment::taRightJustify) x = rect.right() - width;
            else if (aText.Alignment() == TAlignment::taCenter) x = rect.left() + std::nearbyint((rect.width() - width) / 2 - 0.5);
            // The tabbed line is drawn at once, so the lines held back must go first to keep the
            // drawing order.
            runs.Flush(canvas.Painter());
            canvas.TabbedTextOut(x, y, line, tabStops);
        } else if (!line.isEmpty()) {
            const print::PlacedLine& placed = runs.Line(layoutFont, line);
            qreal x = rect.left();
            if (aText.Alignment() == TAlignment::taRightJustify) x = rect.right() - placed.width;
            else if (aText.Alignment() == TAlignment::taCenter) x = rect.left() + std::nearbyint((rect.width() - placed.width) / 2 - 0.5);
            // The baseline is y plus the ascent. The clip reaches from this line's top to the
            // bottom of the box: in a box ending at 200, a line starting at 180 has 20 pixels.
            runs.Draw(canvas.Painter(), placed, QPointF(x, y + ascent), color, QRectF(rect.left(), y, rect.width(), rect.bottom() - y));
        }
        // An empty line draws nothing but still takes up its height.
        y += lineHeight;
    }
    // The final box goes back into the command, where DrawCommand reads it to mark the ink. Three
    // lines of 50 pixels from a top of 100 give a bottom of 250.
    if (aText.AutoSize()) {
        QRect r = aText.GetDrawRect();
        r.setLeft(int(rect.left()));
        r.setRight(int(rect.right()));
        r.setBottom(int(rect.top() + lines.size() * lineHeight));
        aText.SetDrawRect(r);
    }
}

void TppPrinterDevice::DrawLine(TppDrawLine& aLine) {
    paint::Canvas& canvas = *m_printer->Canvas();
    const bool vertical = aLine.LinePosition() == TppLinePositionType::lpLeft || aLine.LinePosition() == TppLinePositionType::lpRight;
    const int dpi = vertical ? m_printer->PixelsPerInchX() : m_printer->PixelsPerInchY();
    // The weight is in points, 72 to the inch: 3 points at 600 dpi are 25 pixels. The thickness of
    // a vertical line runs across the page, so it uses the horizontal resolution. A weight that
    // rounds to 0 still prints one pixel.
    int thickness = report::RoundWithin(aLine.Weight() * dpi / 72.0, report::kMaxPenWidth);
    if (thickness == 0) thickness = 1;
    paint::Pen pen = aLine.Pen();
    // The thickness is built from adjoining strokes one pixel wide, laid from the chosen edge of
    // the box inwards, so the pen itself must stay at 1.
    pen.Width = 1;
    canvas.SetPen(pen);
    const QRect r = aLine.GetDrawRect();
    const int lineCount = aLine.LineStyle() == TppLineStyleType::lsDouble ? 2 : 1;
    for (int n = 0; n < lineCount; ++n) {
        int offset = 0;
        // Twice the thickness leaves a gap as wide as each line: at 25 pixels the first covers 0
        // to 24 and the second 50 to 74. With a pen width of 0 the distance is two screen pixels
        // in printer units.
        if (n == 1)
            offset = aLine.Pen().Width == 0 ? int(ppFromScreenPixels(2, TppUnitType::utPrinterPixels, vertical ? report::kHorizontal : report::kVertical, m_printer.get()))
                                            : 2 * thickness;
        for (int k = 0; k < thickness; ++k) {
            switch (aLine.LinePosition()) {
            case TppLinePositionType::lpTop:
                canvas.MoveTo(r.left(), r.top() + offset + k);
                canvas.LineTo(r.right() + 1, r.top() + offset + k);
                break;
            case TppLinePositionType::lpBottom:
                canvas.MoveTo(r.left(), r.bottom() + 1 - offset - k);
                canvas.LineTo(r.right() + 1, r.bottom() + 1 - offset - k);
                break;
            case TppLinePositionType::lpLeft:
                canvas.MoveTo(r.left() + offset + k, r.top());
                canvas.LineTo(r.left() + offset + k, r.bottom() + 1);
                break;
            case TppLinePositionType::lpRight:
                canvas.MoveTo(r.right() + 1 - offset - k, r.top());
                canvas.LineTo(r.right() + 1 - offset - k, r.bottom() + 1);
                break;
            }
        }
    }
}

void TppPrinterDevice::DrawShape(TppDrawShape& aShape) {
    paint::Canvas& canvas = *m_printer->Canvas();
    paint::Pen pen = aShape.Pen();
    // A pen width is in screen pixels and is scaled to keep its size on paper; width 0 becomes one
    // printer pixel.
    pen.Width = pen.Width == 0 ? 1
                               : int(ppFromScreenPixels(pen.Width, TppUnitType::utPrinterPixels, report::kHorizontal, m_printer.get()));
    canvas.SetPen(pen);
    canvas.SetBrush(aShape.Brush());
    const QRect r = aShape.GetDrawRect();
    const QRectF rect(r.left(), r.top(), r.width(), r.height());
    switch (aShape.ShapeType()) {
    case TShapeType::stRectangle: canvas.Rectangle(rect); break;
    case TShapeType::stRoundRect:
        canvas.RoundRect(rect, printerX(aShape.XCornerRound(), *m_printer), printerY(aShape.YCornerRound(), *m_printer));
        break;
    case TShapeType::stEllipse: canvas.Ellipse(rect); break;
    default: break;
    }
}

void TppPrinterDevice::DrawRichText(TppDrawRichText& aRichText) {
    QPainter& painter = m_printer->Canvas()->Painter();
    // The painter is shared by the whole page, so whatever the rendering changes in it is undone
    // afterwards.
    painter.save();
    aRichText.Render(painter, QRectF(aRichText.GetDrawRect()));
    painter.restore();
}

void TppPrinterDevice::DrawImage(TppDrawImage& aImage) {
    const QImage& image = aImage.Picture().Image();
    if (image.isNull()) return;
    paint::Canvas& canvas = *m_printer->Canvas();
    const QRect r = aImage.GetDrawRect();
    // An image pixel counts as a screen pixel, so an image one inch wide on the screen is one inch
    // wide on paper at any printer resolution.
    const int width = int(ppFromScreenPixels(image.width(), TppUnitType::utPrinterPixels, report::kHorizontal, m_printer.get()));
    const int height = int(ppFromScreenPixels(image.height(), TppUnitType::utPrinterPixels, report::kVertical, m_printer.get()));
    QRectF target(r.left(), r.top(), width, height);
    if (aImage.Stretch() && aImage.MaintainAspectRatio()) {
        // The smaller ratio lets the whole image fit. An image of 1200 x 600 in a box of 600 x 600
        // has ratios 0.5 and 1 and becomes 600 x 300. An image of zero size gets scale 0 instead
        // of a division by zero.
        const double scale = (width > 0 && height > 0) ? std::min(double(r.width()) / width, double(r.height()) / height) : 0;
        target.setSize(QSizeF(int(width * scale), int(height * scale)));
    } else if (aImage.Stretch()) {
        target = QRectF(r.left(), r.top(), r.width(), r.height());
    }
    // An image stretched without its aspect ratio already fills the box. Otherwise half the spare
    // room goes on each side: a height of 300 in a box of 600 moves down by 150, and an image
    // larger than the box gets a negative shift and shows its middle.
    if (aImage.Center() && !(aImage.Stretch() && !aImage.MaintainAspectRatio()))
        target.moveTopLeft(QPointF(r.left() + int((r.width() - target.width()) / 2), r.top() + int((r.height() - target.height()) / 2)));
    QPainter& painter = canvas.Painter();
    painter.save();
    // Only an unstretched image can be larger than its box, and it is cut there; the restore at
    // the end lifts the clip for the next command.
    if (!aImage.Stretch()) painter.setClipRect(r);
    if (const paint::Metafile* metafile = aImage.Picture().Vector()) {
        // A metafile is played at the printer's resolution, over white unless transparent.
        if (!aImage.Transparent()) painter.fillRect(target, Qt::white);
        metafile->Draw(painter, target);
    } else if (aImage.Transparent()) {
        canvas.StretchDrawTransparent(target, image);
    } else {
        canvas.StretchDraw(target, image);
    }
    painter.restore();
}

/*
 * Shows one report page at a time as a picture in memory. ReceivePage copies a requested page into
 * m_page, and RecalcPageBitmap sizes m_bitmap for the viewer's zoom, sets the page's offset and
 * scale, and has the page drawn. DrawCommand then turns each command's place into bitmap pixels
 * through CalcCommandRect and hands it to the drawing method for its class. Those methods depend
 * on that offset and scale, so the geometry must be set before a command is drawn. As the copy
 * stays, another zoom needs no new page from the publisher.
 */
#include "report/output/screen_device.h"
#include "report/output/barcode_output.h"

#include "report/output/output_texts.h"
#include "report/output/publisher.h"
#include "report/page/draw_rich_text.h"
#include "report/page/length_bounds.h"
#include "report/page/page.h"
#include "report/page/resource_manager.h"
#include "report/page/units.h"
#include "report/page/page_def.h"
#include "report/model/errors.h"

#include "platform/paint/canvas.h"
#include "platform/paint/metafile.h"
#include "platform/paint/color.h"

#include <QCoreApplication>
#include <QImageWriter>
#include <QLocale>
#include <QPainter>

#include <cmath>

namespace {

// (Saturated: a page of no height makes its ratios infinite.)
int nearest(double v) {
    return report::RoundWithin(v, std::numeric_limits<int>::max());
}

// Rounds to whole pixels at 100 %, before any zoom. Callers multiply the result by m_scaleX or
// m_scaleY afterwards, so positions and sizes start from the same whole-pixel grid at every zoom.
int screenPixels(int mm, int resolution) {
    return nearest(ppFromMMThousandths(mm, TppUnitType::utScreenPixels, resolution, nullptr));
}

// The largest page picture drawn: Qt's raster painter works within 32,767 pixels on a side,
// and 2^27 pixels (512 MB) is far beyond any paper at any useful zoom (A0 at 100% is 14
// million). A larger page is refused before its picture is allocated.
constexpr double kMaxPictureSide = 32767;
constexpr double kMaxPicturePixels = double(1 << 27);

/// Refuses a page whose picture would be `aWidthPx` by `aHeightPx`, with a message that
/// names the page's size.
void checkPictureSize(double aWidthPx, double aHeightPx, const TppPageDef& aPage) {
    // Both tests are needed: 20,000 x 20,000 passes on its sides but has 400 million pixels, over
    // the limit of 134,217,728. The product is taken in double, where it cannot overflow as an int
    // would.
    if (aWidthPx <= kMaxPictureSide && aHeightPx <= kMaxPictureSide && aWidthPx * aHeightPx <= kMaxPicturePixels)
        return;
    // Page sizes are in thousandths of a millimetre, so 210000 is written as 210.0. The C locale
    // keeps the numbers alike on every system.
    throw EPrintError(QStringLiteral("A page of %1 x %2 mm is too large to draw: its picture would be %3 x %4 pixels, "
                                     "and a page picture has at most %5 pixels on a side and %6 in all.")
                          .arg(QLocale::c().toString(aPage.mmWidth() / 1000.0, 'f', 1),
                               QLocale::c().toString(aPage.mmHeight() / 1000.0, 'f', 1),
                               QLocale::c().toString(aWidthPx, 'f', 0), QLocale::c().toString(aHeightPx, 'f', 0),
                               QLocale::c().toString(kMaxPictureSide, 'f', 0),
                               QLocale::c().toString(kMaxPicturePixels, 'f', 0)));
}

}  // namespace

TppScreenDevice::TppScreenDevice(TComponent* AOwner) : TppRasterDevice(AOwner), m_page(std::make_unique<TppPage>()) {
    // The page on display is a copy, made command by command through the class registry.
    report::RegisterDrawCommands();
    // Until someone navigates, a job is asked for its first page. Reset() returns to this same
    // request.
    PageRequest()->SetPageSetting(TppPageSettingType::psFirstPage);
    PageRequest()->SetPageRequested(1);
}

// Defined here because the header only declares TppPage, and deleting m_page needs the complete
// type.
TppScreenDevice::~TppScreenDevice() = default;

// The viewer is not owned, and null is allowed. It must be taken away with null before it is
// destroyed, since the device goes on calling it. Nothing is redrawn here: the bitmap keeps its
// old zoom until RecalcPageBitmap() runs.
void TppScreenDevice::SetViewer(report::ScreenViewer* aViewer) {
    m_viewer = aViewer;
}

// The publisher is compared before the base class handles the notice, so the test does not depend
// on what that call does to Publisher(). The viewer hears of it before Reset(), because Reset()
// asks the viewer for the report's printer setup and must not get that of a departing report.
void TppScreenDevice::Notify(TppCommunicator* aCommunicator, TppOperationType aOperation) {
    if (aOperation == TppOperationType::ppopRemove && aCommunicator && aCommunicator == Publisher() && m_viewer) {
        m_viewer->ReportGone();
        Reset();
    }
    TppRasterDevice::Notify(aCommunicator, aOperation);
}

// Pending events are handled before this returns, so the new text can be painted during a long
// job. Any event handler may therefore run in here and call the device again; callers should not
// rely on state they read before the call.
void TppScreenDevice::SetStatus(const QString& aText) {
    TppRasterDevice::SetStatus(aText);
    if (m_viewer) m_viewer->StatusChanged(aText);
    QCoreApplication::processEvents();
}

// The form with a total is used only once the publisher knows the count; before that, or without a
// publisher, the page is named alone.
QString TppScreenDevice::pageStatus() const {
    return Publisher() && Publisher()->PageCountKnown() ? m_page->GetPageOfText() : m_page->GetPageText();
}

// The output texts are declared before message 2 is looked up. Only the page copy is reset: the
// bitmap keeps the previous picture until a page is drawn.
void TppScreenDevice::StartJob() {
    TppRasterDevice::StartJob();
    report::DeclareOutputTexts();
    SetStatus(ppGetMessageText(2));
    m_page->Reset();
}

// Uses the plain page text even if the publisher knows the count, unlike EndJob().
void TppScreenDevice::CancelJob() {
    TppRasterDevice::CancelJob();
    SetStatus(m_page->GetPageText());
}

void TppScreenDevice::EndJob() {
    SetStatus(pageStatus());
    TppRasterDevice::EndJob();
}

// Drops the commands and the picture but, unlike ForgetPage(), not the page's number. With a
// viewer, an empty page of the report's size is drawn at once. Without one the bitmap stays null,
// and DrawCommand() then only works out rectangles until the next page is received.
void TppScreenDevice::Reset() {
    TppRasterDevice::Reset();
    m_page->ClearDrawCommands();
    m_bitmap = QImage();
    if (m_viewer) {
        m_page->SetPrinterSetup(m_viewer->ReportPrinterSetup());
        RecalcPageBitmap();
        m_viewer->PageChanged();
    }
    PageRequest()->SetPageSetting(TppPageSettingType::psFirstPage);
    PageRequest()->SetPageRequested(1);
}

// The page is emptied first, so that the picture Reset() draws and announces is already that of
// the emptied page.
void TppScreenDevice::ForgetPage() {
    m_page->Reset();
    Reset();
}

// A requested page replaces the one on display. A page passed over is never drawn but may bring a
// newer page count for the displayed page. Other pages change nothing here.
void TppScreenDevice::ReceivePage(TppPage& aPage) {
    TppRasterDevice::ReceivePage(aPage);
    if (m_viewer && !m_viewer->DesignPreview()) return;
    report::DeclareOutputTexts();
    const bool countKnown = Publisher() && Publisher()->PageCountKnown();
    const QString no = QString::number(aPage.AbsolutePageNo());
    if (PageIsRequested()) {
        SetStatus(countKnown ? report::MessageText(10, {no, QString::number(aPage.AbsolutePageCount()), aPage.DocumentName()})
                             : report::MessageText(4, {no, aPage.DocumentName()}));
        // Tested after the status went out, so a skipped page is still announced while the
        // displayed page and its picture stay.
        if (SkipPage()) return;
        // The copy gives the device commands of its own to keep: their rectangles are rewritten at
        // each drawing, and clicks and later zooms need them after aPage has gone.
        m_page->Assign(&aPage);
        RecalcPageBitmap();
        if (m_viewer) {
            m_viewer->PageChanged();
            SetStatus(pageStatus());
        }
    } else if (aPage.PassedOver()) {
        SetStatus(report::MessageText(4, {no, aPage.DocumentName()}));
        // The total can grow while page 1 is on display: if page 5 passes with a total of 5, a
        // text on page 1 that shows the total has to follow.
        if (aPage.AbsolutePageCount() != m_page->AbsolutePageCount()) {
            m_page->SetAbsolutePageCount(aPage.AbsolutePageCount());
            // PageCount() is taken over only from a page of the same group and numbering, because
            // another group's count would be wrong for the displayed page.
            if (aPage.ControlGroupBreakNo() == m_page->ControlGroupBreakNo() && aPage.PageNumbering() == m_page->PageNumbering())
                m_page->SetPageCount(aPage.PageCount());
            if (m_page->HasPageCountCommands()) {
                // The device passes itself so that commands whose text changed can be drawn again
                // through RedrawCommand(), without redrawing the whole page. The events handled
                // next let the viewer show them.
                m_page->UpdatePageCountCommands(this);
                QCoreApplication::processEvents();
            }
        }
    }
}

// The request is filled in before the publisher is asked, since it decides which page
// ReceivePage() accepts. Callers check Busy() first.
void TppScreenDevice::request(TppPageSettingType aSetting, int aPageNo) {
    PageRequest()->SetPageSetting(aSetting);
    PageRequest()->SetPageRequested(aPageNo);
    RequestPages();
}

void TppScreenDevice::FirstPage() {
    if (Busy() || (m_page->AbsolutePageNo() == 1)) return;
    request(TppPageSettingType::psFirstPage, 1);
}

void TppScreenDevice::LastPage() {
    if (Busy() || m_page->LastPage()) return;
    request(TppPageSettingType::psLastPage, 1);
}

void TppScreenDevice::GotoPage(int aPageNo) {
    if (Busy() || aPageNo == m_page->AbsolutePageNo()) return;
    request(TppPageSettingType::psSinglePage, aPageNo);
}

int TppScreenDevice::GetAbsolutePageNo() const {
    return m_page->AbsolutePageNo();
}

// Works in three steps: refuse a page too large, choose page and bitmap sizes for the zoom, then
// allocate. The examples below take P as 96 and an A4 page, which gives W = 794 and H = 1123.
void TppScreenDevice::sizeBitmap() {
    const int P = report::ScreenPixelsPerInch();
    // Whole numbers kept as double, so that W / H and the zoom products are not cut to integers.
    const double W = screenPixels(m_page->PageDef()->mmWidth(), report::kHorizontal);
    const double H = screenPixels(m_page->PageDef()->mmHeight(), report::kVertical);
    const TppZoomSettingType zoom = m_viewer ? m_viewer->ZoomSetting() : TppZoomSettingType::zs100Percent;
    // Without a viewer the box is -1 by -1, but the zoom is then 100 %, the one case that does not
    // read it.
    const QSize box = m_viewer ? m_viewer->ScrollBoxSize() : QSize();
    const int SW = box.width();
    const int SH = box.height();
    {
        // The page's picture at this zoom, estimated before any of it is made.
        const int z = m_viewer ? m_viewer->ZoomPercentage() : 100;
        const double ratio = H > 0 ? W / H : 1;
        // Nothing has been assigned yet, so a refusal leaves the bitmap, the page size and the
        // zoom percentage as they were.
        switch (zoom) {
        case TppZoomSettingType::zs100Percent: checkPictureSize(W, H, *m_page->PageDef()); break;
        case TppZoomSettingType::zsWholePage: checkPictureSize(SH * ratio, SH, *m_page->PageDef()); break;
        case TppZoomSettingType::zsPageWidth: checkPictureSize(SW, ratio > 0 ? SW / ratio : SW, *m_page->PageDef()); break;
        case TppZoomSettingType::zsPercentage: checkPictureSize(W * z / 100, H * z / 100, *m_page->PageDef()); break;
        }
    }
    int bitmapWidth = 0;
    int bitmapHeight = 0;
    switch (zoom) {
    case TppZoomSettingType::zs100Percent: {
        // A quarter inch of surround on every side, whatever the scroll box: m is 48, and the
        // bitmap 842 x 1171.
        const int m = 2 * nearest(P * 0.25);
        m_pageWidth = int(W);
        m_pageHeight = int(H);
        bitmapWidth = m_pageWidth + m;
        bitmapHeight = m_pageHeight + m;
        break;
    }
    case TppZoomSettingType::zsWholePage: {
        bitmapWidth = SW;
        bitmapHeight = SH;
        // The bitmap fills the box exactly, and the page gets its height less a quarter inch. In a
        // box 800 high the page is 776 high and 776 * 794 / 1123 = 549 wide.
        m_pageHeight = SH - nearest(P * 0.25);
        m_pageWidth = nearest(m_pageHeight * W / H);
        // In a narrow box the height gives way in quarter-inch steps until the width fits. With a
        // box of 500 x 800, heights 776, 752 and 728 give widths 549, 532 and 515; 704 gives 498
        // and ends the loop. The half-inch tests leave out boxes too small for this, and the
        // height test ends the loop at zero.
        while (m_pageWidth >= bitmapWidth && nearest(P * 0.5) < bitmapWidth && nearest(P * 0.5) < bitmapHeight &&
               m_pageHeight > 0) {
            m_pageHeight -= nearest(P * 0.25);
            m_pageWidth = nearest(m_pageHeight * W / H);
        }
        break;
    }
    case TppZoomSettingType::zsPageWidth: {
        const int m = 2 * nearest(P * 0.125);
        // A box 1000 wide gives 1000 - 24 - 14 = 962 for the page and 986 for the bitmap, 14 less
        // than the box. The height follows from the page's ratio, 1361 here, and may exceed the
        // box.
        m_pageWidth = SW - m - nearest(P * 0.1458);
        m_pageHeight = nearest(m_pageWidth / (W / H));
        bitmapWidth = m_pageWidth + m;
        bitmapHeight = std::max(SH, m_pageHeight + m);
        break;
    }
    case TppZoomSettingType::zsPercentage: {
        const int m = 2 * nearest(P * 0.25);
        const int z = m_viewer ? m_viewer->ZoomPercentage() : 100;
        // At 200 % the page is 1588 x 2246 and the bitmap 1636 x 2294, or the box's size where
        // that is larger, so a small page still sits in the middle of the box.
        m_pageHeight = nearest(H * z / 100);
        m_pageWidth = nearest(W * z / 100);
        bitmapWidth = std::max(SW, m_pageWidth + m);
        bitmapHeight = std::max(SH, m_pageHeight + m);
        break;
    }
    }
    // At least one pixel each way, since an image of no size is null and cannot be painted on. The
    // format has no alpha channel, which SavePicture() requires for its gray form.
    m_bitmap = QImage(std::max(1, bitmapWidth), std::max(1, bitmapHeight), QImage::Format_RGB32);
    // Worked back from the height reached, so it also holds for the fitted zooms: 776 of 1123 is
    // 69.
    m_zoomPercent = H > 0 ? nearest(m_pageHeight / H * 100) : 100;
}

// Draws everything anew from m_page, so it can be called again after each zoom or box change. A
// page without width or height returns early and leaves the old bitmap and geometry.
void TppScreenDevice::RecalcPageBitmap() {
    const TppPageDef& def = *m_page->PageDef();
    if (def.mmWidth() == 0 || def.mmHeight() == 0) return;
    sizeBitmap();
    m_bitmap.fill(paint::ToQColor(paint::clBtnShadow));
    // (Worked out wide: a page of no height or width saturates its other side.)
    m_pageLeft = int((qint64(m_bitmap.width()) - m_pageWidth) / 2);
    m_pageTop = int((qint64(m_bitmap.height()) - m_pageHeight) / 2);
    {
        // The block ends this painter before DrawPage(): the drawing methods each open their own
        // on the bitmap, and Qt allows one active painter per image.
        QPainter painter(&m_bitmap);
        paint::Canvas canvas(painter, report::ScreenPixelsPerInch(), report::ScreenPixelsPerInch());
        canvas.SetBrush({paint::clWindow, paint::TBrushStyle::bsSolid});
        paint::Pen outline;
        if (!m_pageFrame) outline.Style = paint::TPenStyle::psClear;
        canvas.SetPen(outline);
        canvas.Rectangle(QRectF(m_pageLeft, m_pageTop, m_pageWidth, m_pageHeight));
    }
    // Bitmap pixels per pixel at 100 %, for example 549 / 794 = 0.691. Each direction has its own
    // factor because the sides were rounded separately. Both must be set before DrawPage(), as
    // rectangles, fonts and pen widths use them.
    m_scaleX = m_pageWidth / double(screenPixels(def.mmWidth(), report::kHorizontal));
    m_scaleY = m_pageHeight / double(screenPixels(def.mmHeight(), report::kVertical));
    DrawPage(*m_page);
}

// Scales the edges, not the width, so commands that touch on the page also touch in the bitmap. At
// scale 0.7 a command at 12, 12 wide, runs from 8 to 17, and its neighbour at 24 starts at 17; a
// width scaled alone would be 8 and leave a gap.
QRect TppScreenDevice::CalcCommandRect(TppDrawCommand& c) const {
    const int a = screenPixels(c.Left(), report::kHorizontal);
    const int b = screenPixels(c.Top(), report::kVertical);
    const int w = screenPixels(c.Width(), report::kHorizontal);
    const int h = screenPixels(c.Height(), report::kVertical);
    const int left = nearest(a * m_scaleX) + m_pageLeft;
    const int right = nearest((a + w) * m_scaleX) + m_pageLeft;
    const int top = nearest(b * m_scaleY) + m_pageTop;
    const int bottom = nearest((b + h) * m_scaleY) + m_pageTop;
    // The device rectangle keeps its right and bottom edges as the draw command stores them.
    const QRect rect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    c.SetDrawRect(rect);
    return rect;
}

// Answers false only for a command class it cannot draw. With no bitmap the rectangle is still
// stored and the command counts as handled.
bool TppScreenDevice::DrawCommand(TppDrawCommand& c) {
    // Done before the rectangle is worked out, so that it is taken from the bar code as prepared.
    if (auto* barCode = qobject_cast<TppDrawBarCode*>(&c)) report::PrepareBarCodeForScreen(*barCode);
    CalcCommandRect(c);
    if (m_bitmap.isNull()) return true;
    if (auto* text = qobject_cast<TppDrawText*>(&c)) drawText(*text, m_forceOpaque);
    else if (auto* shape = qobject_cast<TppDrawShape*>(&c)) drawShape(*shape);
    else if (auto* line = qobject_cast<TppDrawLine*>(&c)) drawLine(*line);
    else if (auto* image = qobject_cast<TppDrawImage*>(&c)) drawImage(*image);
    else if (auto* barCode = qobject_cast<TppDrawBarCode*>(&c)) report::PaintBarCodeOnScreen(*barCode, m_bitmap);
    else if (auto* rich = qobject_cast<TppDrawRichText*>(&c)) drawRichText(*rich);
    else return false;
    return true;
}

void TppScreenDevice::RedrawCommand(TppDrawCommand& c) {
    // Makes drawText() fill the background even of a transparent text, since otherwise the new
    // text would be painted over the old one. Other commands ignore the flag.
    m_forceOpaque = true;
    const bool drawn = c.Draw(*this);
    m_forceOpaque = false;
    // The rectangle is read after drawing, because drawText() changes it for an auto-sized text.
    if (drawn && m_viewer) m_viewer->AreaRedrawn(c.GetDrawRect());
}

// Takes bitmap pixels and relies on the rectangles stored by the last drawing. A command without a
// click handler does not hide a later one that has it.
TppDrawCommand* TppScreenDevice::FindClickCommand(int x, int y) const {
    for (int i = 0; i < m_page->GetClickCommandCount(); ++i) {
        TppDrawCommand* c = m_page->GetClickCommand(i);
        if (c->GetDrawRect().contains(x, y) && c->HasClickHandler()) return c;
    }
    return nullptr;
}

// Settles the rectangle and the lines first, then fills the background, then draws line by line.
// For an auto-sized text the rectangle is fitted to the widest line and stored back in the
// command.
void TppScreenDevice::drawText(TppDrawText& t, bool aForceOpaque) {
    QPainter painter(&m_bitmap);
    const int P = report::ScreenPixelsPerInch();
    // Fonts scale with the page: the canvas's resolution is the screen's times the scale.
    paint::Canvas canvas(painter, std::max(1, nearest(P * m_scaleX)), std::max(1, nearest(P * m_scaleY)));
    canvas.SetFont(t.Font()->Font());
    const paint::TextMetrics& metrics = canvas.Metrics();
    const qreal leading = t.IsMemo() ? screenPixels(t.Leading(), report::kVertical) * m_scaleY : metrics.ExternalLeading();
    // A memo's lines are as far apart as its layout placed them.
    const qreal lineHeight = t.IsMemo() && t.LineHeight() > 0 ? ppFromMMThousandths(t.LineHeight(), TppUnitType::utScreenPixels, report::kVertical, nullptr) * m_scaleY
                                                              : leading + metrics.Height();
    QRectF r(t.GetDrawRect().left(), t.GetDrawRect().top(), t.GetDrawRect().width(), t.GetDrawRect().height());
    // A single auto-sized line gets at least its full line height, so that the background fill
    // covers the whole text.
    if (t.AutoSize() && !t.WordWrap() && !t.Text().isEmpty() && r.height() < lineHeight) r.setHeight(lineHeight);
    QStringList lines = t.WordWrap() ? t.WrappedText() : QStringList{t.Text()};
    if (t.IsMemo() && lines.size() > 1 && lineHeight > 0) {
        // Lines that do not fit the rectangle are not drawn.
        const int fitting = int(r.height() / lineHeight) + 1;
        if (lines.size() > fitting) lines = lines.mid(0, fitting);
    }
    std::vector<qreal> tabStops;
    if (t.IsMemo()) {
        std::vector<int> pixels;
        int count = 0;
        ppGetTabStopPixels(TppUnitType::utScreenPixels, t.TabStopPositions(), pixels, nullptr, count);
        // Tab stops come in pixels at 100 % and are scaled like the rest of the page.
        for (int i = 0; i < count; ++i) tabStops.push_back(nearest(pixels[size_t(i)] * m_scaleX));
    }
    if (t.AutoSize()) {
        qreal widest = 0;
        for (const QString& line : lines) widest = std::max(widest, canvas.TextWidth(line));
        // The anchor follows the alignment. For a rectangle from 100 to 200 and a widest line of
        // 60, right-justified text ends up at 140 to 200, centred at 120 to 180, and left-aligned
        // at 100 to 160. A text wider than its rectangle grows to the left, to both sides or to
        // the right in the same way.
        if (t.Alignment() == TAlignment::taRightJustify) r.setLeft(r.right() - widest);
        else if (t.Alignment() == TAlignment::taCenter) r.moveLeft(r.left() + nearest((r.width() - widest) / 2));
        r.setWidth(widest);
    }
    if (!t.Transparent() || aForceOpaque) {
        canvas.SetBrush({t.Color(), paint::TBrushStyle::bsSolid});
        canvas.FillRect(r);
    }
    canvas.SetBrush({t.Color(), paint::TBrushStyle::bsClear});
    qreal y = r.top();
    // A line is measured only when its alignment needs its width.
    const bool leftAligned = t.Alignment() != TAlignment::taRightJustify && t.Alignment() != TAlignment::taCenter;
    for (const QString& line : lines) {
        const qreal width = leftAligned ? 0 : canvas.TextWidth(line);
        qreal x = r.left();
        if (t.Alignment() == TAlignment::taRightJustify) x = r.right() - width;
        else if (t.Alignment() == TAlignment::taCenter) x = r.left() + nearest((r.width() - width) / 2);
        // Memos with tab stops need the stops to place their parts. Other auto-sized texts are
        // written freely, their rectangle being made from them, and the rest are drawn against r.
        if (t.IsMemo() && !tabStops.empty()) canvas.TabbedTextOut(x, y, line, tabStops);
        else if (t.AutoSize() && !t.IsMemo()) canvas.TextOut(x, y, line);
        else canvas.TextRect(r, x, y, line);
        y += lineHeight;
    }
    if (t.AutoSize()) {
        // Storing the fitted rectangle lets clicks and partial redraws follow the visible text. It
        // does not build up over repeated drawing, because DrawCommand() works the rectangle out
        // afresh each time.
        QRect device = t.GetDrawRect();
        device.setLeft(int(r.left()));
        device.setRight(int(r.right()));
        device.setBottom(int(r.top() + lines.size() * lineHeight));
        t.SetDrawRect(device);
    }
}

void TppScreenDevice::drawShape(TppDrawShape& s) {
    QPainter painter(&m_bitmap);
    // The canvas keeps the plain screen resolution because the rectangle is already in bitmap
    // pixels; only the pen width and corner rounding still need scaling.
    paint::Canvas canvas(painter, report::ScreenPixelsPerInch(), report::ScreenPixelsPerInch());
    paint::Pen pen = s.Pen();
    pen.Width = nearest(pen.Width * m_scaleX);
    canvas.SetPen(pen);
    canvas.SetBrush(s.Brush());
    const QRect r = s.GetDrawRect();
    const QRectF rect(r.left(), r.top(), r.width(), r.height());
    switch (s.ShapeType()) {
    case TShapeType::stRectangle: canvas.Rectangle(rect); break;
    case TShapeType::stRoundRect:
        canvas.RoundRect(rect, screenPixels(s.XCornerRound(), report::kHorizontal) * m_scaleX,
                         screenPixels(s.YCornerRound(), report::kVertical) * m_scaleY);
        break;
    case TShapeType::stEllipse: canvas.Ellipse(rect); break;
    default: break;
    }
}

void TppScreenDevice::drawLine(TppDrawLine& l) {
    QPainter painter(&m_bitmap);
    paint::Canvas canvas(painter, report::ScreenPixelsPerInch(), report::ScreenPixelsPerInch());
    const int P = report::ScreenPixelsPerInch();
    // The weight is in points, 72 to the inch: at 96 pixels per inch a weight of 1.5 gives 2
    // pixels at full scale and 1 at 0.691. A line never vanishes, and the upper bound limits the
    // strokes drawn below. The horizontal scale serves both directions, so upright and level lines
    // are equally thick.
    const int t = std::max(1, report::RoundWithin(P * l.Weight() / 72.0 * m_scaleX, report::kMaxPenWidth));
    paint::Pen pen = l.Pen();
    pen.Width = 1;
    canvas.SetPen(pen);
    QRect r = l.GetDrawRect();
    // The stored rectangle ends on its last pixel; the strokes run to the edge after it.
    const int right = r.right() + 1;
    const int bottom = r.bottom() + 1;
    const int sets = l.LineStyle() == TppLineStyleType::lsDouble ? 2 : 1;
    for (int set = 0; set < sets; ++set) {
        // The second line of a double starts after a gap as wide as the line: with t = 2 the
        // strokes lie at 0, 1 and 4, 5.
        const int offset = set * 2 * t;
        for (int k = 0; k < t; ++k) {
            const int d = offset + k;
            // One-pixel strokes are stacked inwards from the named edge, so a thicker line grows
            // into its rectangle and keeps its outer edge in place.
            switch (l.LinePosition()) {
            case TppLinePositionType::lpTop:
                canvas.MoveTo(r.left(), r.top() + d);
                canvas.LineTo(right, r.top() + d);
                break;
            case TppLinePositionType::lpBottom:
                canvas.MoveTo(r.left(), bottom - 1 - d);
                canvas.LineTo(right, bottom - 1 - d);
                break;
            case TppLinePositionType::lpLeft:
                canvas.MoveTo(r.left() + d, r.top());
                canvas.LineTo(r.left() + d, bottom);
                break;
            case TppLinePositionType::lpRight:
                canvas.MoveTo(right - 1 - d, r.top());
                canvas.LineTo(right - 1 - d, bottom);
                break;
            }
        }
    }
}

void TppScreenDevice::drawRichText(TppDrawRichText& aRichText) {
    const QRect r = aRichText.GetDrawRect();
    if (r.width() <= 0 || r.height() <= 0) return;
    // The text is laid out for the page's scale: an image of the device rectangle whose
    // resolution is the screen's times the zoom.
    QImage part(r.size(), QImage::Format_ARGB32_Premultiplied);
    // Qt stores an image's resolution in dots per metre: 96 per inch at full scale becomes 3780.
    const double inchesPerMetre = 1.0 / 0.0254;
    part.setDotsPerMeterX(int(std::lround(report::ScreenPixelsPerInch() * m_scaleX * inchesPerMetre)));
    part.setDotsPerMeterY(int(std::lround(report::ScreenPixelsPerInch() * m_scaleY * inchesPerMetre)));
    // A new image's pixels are undefined; clearing them also lets what is already on the page show
    // through around the text.
    part.fill(Qt::transparent);
    {
        QPainter p(&part);
        aRichText.Render(p, QRectF(0, 0, r.width(), r.height()));
    }
    QPainter painter(&m_bitmap);
    painter.drawImage(r.topLeft(), part);
}

void TppScreenDevice::drawImage(TppDrawImage& img) {
    // The image is needed even for a metafile, as its width and height give the picture's size
    // below.
    const QImage& picture = img.Picture().Image();
    if (picture.isNull()) return;
    QPainter painter(&m_bitmap);
    paint::Canvas canvas(painter, report::ScreenPixelsPerInch(), report::ScreenPixelsPerInch());
    const QRect r = img.GetDrawRect();
    // Starts from the picture's own size at the page's scale, which holds unless the command
    // stretches.
    QRectF target(r.left(), r.top(), picture.width() * m_scaleX, picture.height() * m_scaleY);
    if (img.Stretch() && img.MaintainAspectRatio()) {
        // The smaller ratio keeps the whole picture inside: 200 x 100 in a square of 100 gives
        // 0.5, so 100 x 50, which centring then moves down by 25.
        const double scale = std::min(double(r.width()) / picture.width(), double(r.height()) / picture.height());
        target.setSize(QSizeF(picture.width() * scale, picture.height() * scale));
    } else if (img.Stretch()) {
        target = QRectF(r.left(), r.top(), r.width(), r.height());
    }
    // A picture stretched to the full rectangle has no room to centre. One larger than its
    // rectangle gets a negative offset, so it overhangs equally on both sides.
    if (img.Center() && !(img.Stretch() && !img.MaintainAspectRatio()))
        target.moveTopLeft(QPointF(r.left() + int((r.width() - target.width()) / 2), r.top() + int((r.height() - target.height()) / 2)));
    // Only an unstretched picture can be larger than its rectangle; the clip cuts off what
    // overhangs.
    if (!img.Stretch()) painter.setClipRect(r);
    if (const paint::Metafile* metafile = img.Picture().Vector()) {
        // A metafile is played at the page's zoom, over white unless transparent.
        if (!img.Transparent()) painter.fillRect(target, Qt::white);
        painter.setRenderHint(QPainter::Antialiasing);
        metafile->Draw(painter, target);
    } else if (img.Transparent()) {
        canvas.StretchDrawTransparent(target, picture);
    } else {
        canvas.StretchDraw(target, picture);
    }
}

// Cuts out the page without its surround, using the geometry of the last RecalcPageBitmap().
bool TppScreenDevice::SavePagePicture(const QString& aFile) const { return SavePicture(m_bitmap.copy(PageRect()), aFile); }

bool TppScreenDevice::SavePicture(const QImage& aPicture, const QString& aFile) {
    // QImageWriter's compression for PNG runs 0 to 100 and becomes zlib's level as
    // value * 9 / 91: 11 is level 1. Against the 24-bit picture at libpng's default level this
    // takes about a third of the time and half the bytes (bench/README.md, page pictures).
    QImageWriter writer(aFile, "png");
    writer.setCompression(11);
    // Gray needs one byte per pixel in place of four. A picture with an alpha channel is left as
    // it is, because the gray format would lose its transparency.
    const bool grays = !aPicture.hasAlphaChannel() && aPicture.allGray();
    return writer.write(grays ? aPicture.convertToFormat(QImage::Format_Grayscale8) : aPicture);
}

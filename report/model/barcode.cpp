/*
 * Implements the barcode components of a report: one whose data is typed in and one that reads it
 * from a pipeline field. The setters store a value, or refuse it with a message, and then
 * re-measure, so an auto-sized component follows its symbol. Measuring, design painting and
 * printing go through a draw command filled by PropertiesToDrawCommand, which makes the three
 * agree on the symbol. Validate judges data against the barcode type and its options, and the
 * verdict travels to the command as CodeOK. While a component is being read from a stream, the
 * setters' checks against the barcode type and the measuring are skipped, because the properties
 * arrive one by one.
 */
#include "report/model/barcode.h"

#include "report/model/data_pipeline.h"
#include "report/model/internal/component_properties.h"
#include "report/model/text_layout.h"
#include "report/page/barcode_symbology.h"
#include "report/page/printer_setup.h"
#include "report/page/report_font.h"
#include "report/page/resource_manager.h"
#include "report/page/units.h"

#include "platform/paint/canvas.h"
#include "platform/paint/color.h"
#include "platform/ui/dialog_service.h"

#include <QPainter>

#include <cmath>

namespace report {

namespace {
// The function-local static is built on first use, so a prompt can be registered even from another
// static initializer. The reference lets SetBarCodeConfigurePrompt replace it in place.
BarCodeConfigurePrompt& configurePrompt() {
    static BarCodeConfigurePrompt prompt;
    return prompt;
}
}  // namespace

const BarCodeConfigurePrompt& configurePromptAccess() { return configurePrompt(); }

// Answers the prompt that was set before, so a caller can put it back later. A prompt that tests
// false turns Configure into a no-op.
BarCodeConfigurePrompt SetBarCodeConfigurePrompt(BarCodeConfigurePrompt aPrompt) {
    BarCodeConfigurePrompt previous = std::move(configurePrompt());
    configurePrompt() = std::move(aPrompt);
    return previous;
}

// SetBarCodeType takes this text as its new data and marks it valid without calling Validate, so a
// sample must suit its type and the check-digit flag passed in.
QString BarCodeSample(TppBarCodeType aType, bool aCalcCheckDigit, bool aDataAware) {
    switch (aType) {
    // The longer sample ends in its check digit: the digits in odd places of 01234567890 sum to
    // 20, times 3 is 60, plus 25 for the others is 85, and 5 more reach the next multiple of ten.
    case TppBarCodeType::bcUPC_A: return aCalcCheckDigit ? QStringLiteral("01234567890") : QStringLiteral("012345678905");
    // Without check-digit calculation the sample carries its own check digit: seven digits
    // whose last is the check digit of 012345.
    case TppBarCodeType::bcUPC_E: return aCalcCheckDigit ? QStringLiteral("0123456") : QStringLiteral("0123457");
    // Thirteen digits with the check digit included are accepted with and without calculation, so
    // the flag makes no difference here; the same holds for the eight digits of EAN-8.
    case TppBarCodeType::bcEAN_13: return QStringLiteral("0012345678905");
    case TppBarCodeType::bcEAN_8: return QStringLiteral("20123451");
    // An even number of digits either way: an odd count is refused without calculation.
    case TppBarCodeType::bcInt2of5: return QStringLiteral("0123456789");
    // Starts in code set C, which packs two digits into one symbol, and switches to set B for the
    // letters, which set C cannot hold.
    case TppBarCodeType::bcCode128:
        return QString(QChar(char16_t(barcode::kStartC))) + QStringLiteral("1234") + QChar(char16_t(barcode::kCodeB)) +
               QStringLiteral(" abcd");
    case TppBarCodeType::bcCode39: return aDataAware ? QStringLiteral("DBBarCode") : QStringLiteral("BarCode");
    // Nine digits, one of the three lengths Validate accepts.
    case TppBarCodeType::bcPostnet: return QStringLiteral("012345678");
    case TppBarCodeType::bcFIM: return QStringLiteral("A");
    // Codabar data needs a letter from A to D at both ends, and none in between.
    case TppBarCodeType::bcCodabar: return QStringLiteral("A01234B");
    }
    return {};
}

// Widths in inches. SetBarCodeType converts them to the stored unit, so 0.013 becomes 330.
double BarCodeDefaultBarWidth(TppBarCodeType aType) {
    switch (aType) {
    case TppBarCodeType::bcUPC_A:
    case TppBarCodeType::bcUPC_E:
    case TppBarCodeType::bcEAN_13:
    case TppBarCodeType::bcEAN_8: return 0.013;
    case TppBarCodeType::bcInt2of5: return 0.015;
    case TppBarCodeType::bcPostnet: return 0.02;
    case TppBarCodeType::bcFIM: return 0.031;
    default: return 0.01;
    }
}

}  // namespace report

namespace {
// The result is in thousandths of a millimetre, 25400 to the inch: 1.53 inches give 38862 and
// 0.5083 inches give 12911 after rounding.
int inchesToMM(double inches) { return int(std::nearbyint(inches * 25400.0)); }
// Depends on the order of the enumerators: whatever is declared up to bcEAN_8 counts as UPC/EAN,
// so a type outside that family must come after it.
bool isUpcEan(TppBarCodeType t) { return t <= TppBarCodeType::bcEAN_8; }
}  // namespace

// The base SetAutoSize is called by its qualified name to pass by this class's override, which
// would check the barcode type and measure a half-built component. The starting size is 38862 by
// 12911 thousandths of a millimetre.
TppCustomBarCode::TppCustomBarCode(TComponent* AOwner) : TppCustomComponent(AOwner) {
    report::barcode::DeclareBarCodeTexts();
    SetDrawCommandClass(&TppDrawBarCode::staticMetaObject);
    TppCustomComponent::SetAutoSize(true);
    Font()->SetName(QStringLiteral("Courier New"));
    Font()->SetColorDefault(paint::clBlack);
    SetColor(paint::clWhite);
    SetmmWidth(inchesToMM(1.53));
    SetmmHeight(inchesToMM(0.5083));
}

TppCustomBarCode::~TppCustomBarCode() = default;

// Puts this class's entries after the inherited ones. The four texts declared here are registered
// once per program run, by the initializer of the static flag.
QList<report::DesignPopupItem> TppCustomBarCode::DesignPopupItems() {
    static const bool declared = [] {
        report::DeclareTexts({{226, "AutoSize"}, {238, "ReprintOnOverFlow"}, {240, "ShiftWithParent"}, {246, "Transparent"}});
        return true;
    }();
    (void)declared;
    QList<report::DesignPopupItem> items = TppCustomComponent::DesignPopupItems();
    items.append({QStringLiteral("AutoSize"), 226, 30, true, {}});
    items.append({QStringLiteral("AutoSizeFont"), 441, 30, true, {}});
    // The action captures this component, so the item must not be triggered after the component is
    // gone.
    items.append({QStringLiteral("Configure"), 443, 30, false, [this] { Configure(); }});
    items.append({QStringLiteral("PrintHumanReadable"), 442, 30, true, {}});
    items.append({QStringLiteral("ReprintOnOverFlow"), 238, 30, true, {}});
    items.append({QStringLiteral("ShiftWithParent"), 240, 30, true, {}});
    items.append({QStringLiteral("Transparent"), 246, 30, true, {}});
    return items;
}

// While this holds, reMeasure returns at once and values are not checked against the barcode type,
// which may itself not have been read yet.
bool TppCustomBarCode::loading() const { return HasState(csReading | csLoading); }

// Returns nothing, so a setter can leave with "return refuse(...)", while Validate appends ",
// false" to turn the same call into its answer.
void TppCustomBarCode::refuse(int aMessage, const QStringList& aArgs) {
    tell(report::MessageText(aMessage, aArgs));
}

// Messages are dropped while m_quiet is set, which PropertiesToDrawCommand does when it checks
// field values during output.
void TppCustomBarCode::tell(const QString& aText) {
    if (m_quiet) return;
    ui::Message(aText, ui::MessageKind::Information, ui::Button::Ok);
}

// Called after a change that can affect the symbol. With AutoSize on, the printed extent becomes
// the component's size: 918 pixels at 600 per inch give 918 * 25400 / 600 = 38862. Data that
// cannot be encoded leaves the size as it was, but the designer is still redrawn and the change
// reported.
void TppCustomBarCode::reMeasure() {
    if (loading()) return;
    if (AutoSize()) {
        TppDrawBarCode& cmd = MeasuringCommand();
        if (cmd.CodeOK()) {
            const QSize e = cmd.Extent();
            // This must be the same resolution that MeasuringCommand measured with, including the
            // fallback to the screen when no printer is known; otherwise the pixel extent converts
            // to a wrong size.
            const report::PrinterResolution* printer = report::GlobalPrinterResolution();
            const int rx = printer ? printer->PixelsPerInchX() : report::ScreenPixelsPerInch();
            const int ry = printer ? printer->PixelsPerInchY() : report::ScreenPixelsPerInch();
            SetmmWidth(int(std::nearbyint(e.width() * 25400.0 / rx)));
            SetmmHeight(int(std::nearbyint(e.height() * 25400.0 / ry)));
        }
    }
    InvalidateDesignControl();
    PropertyChange();
}

// One command is kept for the component's lifetime and refilled from the current properties on
// each call. The reference stays valid, but its contents are overwritten by the next measuring or
// design drawing.
TppDrawBarCode& TppCustomBarCode::MeasuringCommand() {
    if (!m_measuring) m_measuring = std::make_unique<TppDrawBarCode>();
    PropertiesToDrawCommand(m_measuring.get());
    const report::PrinterResolution* printer = report::GlobalPrinterResolution();
    const int rx = printer ? printer->PixelsPerInchX() : report::ScreenPixelsPerInch();
    const int ry = printer ? printer->PixelsPerInchY() : report::ScreenPixelsPerInch();
    m_measuring->SetPrinting(true);  // refusals were reported by the setters already
    m_measuring->Measure(rx, ry);
    m_measuring->SetPrinting(false);
    return *m_measuring;
}

// Renders at screen resolution with the command that measuring also uses, so an extent needed
// afterwards has to be copied before this call.
QImage TppCustomBarCode::DesignPicture() {
    if (!m_measuring) m_measuring = std::make_unique<TppDrawBarCode>();
    PropertiesToDrawCommand(m_measuring.get());
    m_measuring->SetPrinting(true);
    const int screen = report::ScreenPixelsPerInch();
    QImage image = m_measuring->RenderImage(screen, screen);
    m_measuring->SetPrinting(false);
    return image;
}

// Valid, non-empty data is drawn as the real symbol. Otherwise the base class paints and a dashed
// frame marks the component's bounds.
void TppCustomBarCode::PaintDesignControl(paint::Canvas& aCanvas) {
    QPainter& painter = aCanvas.Painter();
    const QRect own(0, 0, spWidth(), spHeight());
    if (m_codeOK && !GetData().isEmpty()) {
        // The printed symbol's length in screen pixels; the other side is the component's.
        const QSize printed = MeasuringCommand().Extent();
        const report::PrinterResolution* printer = report::GlobalPrinterResolution();
        const int rx = printer ? printer->PixelsPerInchX() : report::ScreenPixelsPerInch();
        const int ry = printer ? printer->PixelsPerInchY() : report::ScreenPixelsPerInch();
        const int screen = report::ScreenPixelsPerInch();
        const bool vertical = m_orientation == TppBarCodeOrientation::orTopToBottom ||
                              m_orientation == TppBarCodeOrientation::orBottomToTop;
        // Only the side along which the bars follow one another is scaled from printer to screen
        // pixels: 918 pixels at 600 per inch become 147 on a 96 per inch screen. An invalid extent
        // leaves the component's full side.
        QRect target = own;
        if (printed.isValid() && !vertical) target.setWidth(int(std::lround(double(printed.width()) * screen / rx)));
        if (printed.isValid() && vertical) target.setHeight(int(std::lround(double(printed.height()) * screen / ry)));
        if (!Transparent()) painter.fillRect(own, paint::ToQColor(Color()));
        // The design picture, made only where the canvas shows it.
        PropertiesToDrawCommand(m_measuring.get());
        // The command exists at this point because MeasuringCommand created it above. Printing
        // mode is switched off again afterwards, since the command is reused.
        m_measuring->SetPrinting(true);
        m_measuring->RenderScaled(painter, target, screen, screen);
        m_measuring->SetPrinting(false);
        return;
    }
    TppCustomComponent::PaintDesignControl(aCanvas);
    // The clear brush keeps the frame from covering what the base class has just painted.
    aCanvas.SetBrush(paint::Brush{paint::clWhite, paint::TBrushStyle::bsClear});
    aCanvas.SetPen(paint::Pen{paint::clBlack, 1, paint::TPenStyle::psDash});
    aCanvas.Rectangle(QRectF(own));
}

// An add-on belongs to the UPC/EAN types and has two or five characters; an empty text removes it
// for any type. A refused value leaves the old one in place.
void TppCustomBarCode::SetAddOnCode(const QString& v) {
    if (v == m_addOnCode) return;
    if (loading()) { m_addOnCode = v; return; }
    if (!v.isEmpty() && !isUpcEan(m_barCodeType)) return refuse(423);
    if (v.size() != 0 && v.size() != 2 && v.size() != 5) return refuse(424);
    m_addOnCode = v;
    reMeasure();
}

void TppCustomBarCode::SetAutoEncode(bool v) {
    if (loading()) { m_autoEncode = v; return; }
    // Switching it on for another type is ignored without a message; switching it off is accepted
    // for every type.
    if (v && m_barCodeType != TppBarCodeType::bcCode128) return;
    m_autoEncode = v;
    // The same Code 128 data encodes otherwise with and without AutoEncode.
    if (m_barCodeType == TppBarCodeType::bcCode128) m_codeOK = Validate(m_data);
    reMeasure();
}

// Postnet and FIM symbols must stay auto-sized, so switching it off is refused for them.
// SetBarCodeType switches it on when one of these types is chosen.
void TppCustomBarCode::SetAutoSize(bool v) {
    if (!v && !loading() && (m_barCodeType == TppBarCodeType::bcPostnet || m_barCodeType == TppBarCodeType::bcFIM))
        return refuse(425);
    TppCustomComponent::SetAutoSize(v);
    reMeasure();
}

// UPC/EAN types keep the automatic font size; SetBarCodeType turns it on for them.
void TppCustomBarCode::SetAutoSizeFont(bool v) {
    if (!v && !loading() && isUpcEan(m_barCodeType)) return refuse(426);
    m_autoSizeFont = v;
    reMeasure();
}

// Choosing another type discards the data in favour of that type's sample, so a caller must set
// the type before the data. The dependent options are written past their own setters, which avoids
// refusals and leaves a single re-measure at the end. During loading only the type is stored, so
// data read from the stream survives.
void TppCustomBarCode::SetBarCodeType(TppBarCodeType v) {
    if (v == m_barCodeType) return;
    m_barCodeType = v;
    if (loading()) return;
    m_data = report::BarCodeSample(v, m_calcCheckDigit, IsDataAware());
    m_codeOK = true;
    if (v == TppBarCodeType::bcPostnet || v == TppBarCodeType::bcFIM) {
        TppCustomComponent::SetAutoSize(true);
        m_printHumanReadable = false;
    }
    if (isUpcEan(v)) m_autoSizeFont = true;
    if (v == TppBarCodeType::bcCode128) m_autoEncode = true;
    m_mmBarWidth = inchesToMM(report::BarCodeDefaultBarWidth(v));
    reMeasure();
}

// The readable text takes the colour of the bars. Colour does not alter the extent, so a redraw
// and a change notice are enough.
void TppCustomBarCode::SetBarColor(paint::TColor v) {
    m_barColor = v;
    Font()->SetColor(v);
    InvalidateDesignControl();
    PropertyChange();
}

float TppCustomBarCode::BarWidth() const {
    return ppFromMMThousandths(m_mmBarWidth, Units(), report::kHorizontal, GetPrinter());
}

// The value is in the report's unit and is compared after conversion to the stored one, so a
// difference lost in rounding counts as no change.
void TppCustomBarCode::SetBarWidth(float v) {
    const int mm = ppToMMThousandths(Units(), report::kHorizontal, GetPrinter(), v);
    if (mm == m_mmBarWidth) return;
    if (loading()) { m_mmBarWidth = mm; return; }
    // The limits in the report's unit: 0.004 and 0.1 inch.
    const double perInch = ppFromMMThousandths(25400, Units(), report::kHorizontal, GetPrinter());
    // Works back to inches for the limit checks: in a report measured in millimetres perInch is
    // 25.4, so 0.33 is about 0.013 inch, and the upper limit is reported as 2.54. A perInch of
    // zero yields 0, which is refused as too narrow.
    const double inches = perInch > 0 ? v / perInch : 0;
    if (inches < 0.004 - 1e-9) return refuse(427, {QString::number(0.004 * perInch, 'g', 15)});
    if (inches > 0.1 + 1e-9) return refuse(428, {QString::number(0.1 * perInch, 'g', 15)});
    m_mmBarWidth = mm;
    reMeasure();
}

// Only Interleaved 2 of 5 can have bearer bars; switching them off is accepted for any type.
void TppCustomBarCode::SetBearerBars(bool v) {
    if (v && !loading() && m_barCodeType != TppBarCodeType::bcInt2of5) return refuse(429);
    m_bearerBars = v;
    reMeasure();
}

// The flag decides which data lengths are valid, so the present data is judged again: eleven UPC-A
// digits pass with calculation and fail without it. The new flag is kept either way.
void TppCustomBarCode::SetCalcCheckDigit(bool v) {
    m_calcCheckDigit = v;
    if (loading()) return;
    m_codeOK = Validate(m_data);
    reMeasure();
}

// Data that fails the check is still stored, with m_codeOK false, so the typed text is not lost
// and the designer shows the dashed frame in place of a symbol.
void TppCustomBarCode::SetData(const QString& v) {
    if (v == m_data) return;
    m_data = v;
    if (loading()) return;
    m_codeOK = Validate(v);
    reMeasure();
}

// Turning the symbol swaps the roles of width and height, so an auto-sized component needs both
// measured anew.
void TppCustomBarCode::SetOrientation(TppBarCodeOrientation v) {
    m_orientation = v;
    reMeasure();
}

void TppCustomBarCode::SetPrintHumanReadable(bool v) {
    m_printHumanReadable = v;
    reMeasure();
}

float TppCustomBarCode::WideBarRatio() const { return float(m_mmWideBarRatio / 25400.0); }

// The ratio is stored multiplied by 25400, like a length in inches, so 2.5 is kept as 63500 and
// WideBarRatio divides it back. Zero and negative values are ignored without a message.
void TppCustomBarCode::SetWideBarRatio(float v) {
    if (v <= 0) return;
    const int stored = inchesToMM(v);
    if (stored == m_mmWideBarRatio) return;
    m_mmWideBarRatio = stored;
    reMeasure();
}

// Reports the first problem found and answers false; storing the verdict is left to the caller.
// The outcome depends on the barcode type, CalcCheckDigit and AutoEncode as well as on the data,
// so a change to one of them makes an earlier verdict stale.
bool TppCustomBarCode::Validate(const QString& aData) {
    // QChar::isDigit also accepts digits of other scripts, hence the extra ASCII limit. An empty
    // text passes.
    auto digits = [](const QString& s) {
        for (QChar c : s)
            if (!c.isDigit() || c.unicode() > 127) return false;
        return true;
    };
    struct Lengths { int withCalc; int noCalc; int msgLength; int msgCheck; int msgNumeric; };
    // The full length passes in both modes, the length without the check digit only when that
    // digit is calculated. For UPC-A without calculation, 12 digits pass, 11 give message 439 and
    // 10 give message 438.
    auto fixed = [&](const Lengths& l) {
        const int n = int(aData.size());
        if (n != l.withCalc && n != l.noCalc) return refuse(l.msgLength), false;
        if (!m_calcCheckDigit && n != l.noCalc) return refuse(l.msgCheck), false;
        if (!digits(aData)) return refuse(l.msgNumeric), false;
        return true;
    };
    switch (m_barCodeType) {
    case TppBarCodeType::bcUPC_A: return fixed({11, 12, 438, 439, 440});
    case TppBarCodeType::bcUPC_E: return fixed({6, 7, 648, 649, 650});
    case TppBarCodeType::bcEAN_13: return fixed({12, 13, 431, 432, 433});
    case TppBarCodeType::bcEAN_8: return fixed({7, 8, 645, 646, 647});
    // The symbology encodes digits in pairs, so an odd count is acceptable only when a calculated
    // check digit can complete the last pair.
    case TppBarCodeType::bcInt2of5:
        if (!digits(aData)) return refuse(434), false;
        if (aData.size() % 2 == 1 && !m_calcCheckDigit) return refuse(435), false;
        return true;
    case TppBarCodeType::bcCode128: {
        // Code 128 data is checked by encoding it: the designer's user learns here what
        // the symbol would otherwise leave out or read differently.
        report::barcode::EncodeInput in;
        in.Type = m_barCodeType;
        in.Data = aData;
        in.AutoEncode = m_autoEncode;
        in.BarWidth = m_mmBarWidth;
        const report::barcode::EncodeResult encoded = report::barcode::Encode(in, report::ScreenPixelsPerInch());
        if (!encoded.CodeOK) return tell(encoded.Message), false;
        // A notice is information only; the data still counts as valid.
        if (m_autoEncode)
            if (const QString notice = report::barcode::Code128Notice(aData); !notice.isEmpty()) tell(notice);
        return true;
    }
    case TppBarCodeType::bcCode39:
        // Letters pass in either case. The asterisk is not in the list, as Code 39 reserves it for
        // start and stop.
        for (QChar c : aData)
            if (!(c.unicode() < 128 && (c.isLetterOrNumber() || QStringLiteral(" $%+-./").contains(c)))) return refuse(430), false;
        return true;
    case TppBarCodeType::bcPostnet: {
        // Dashes are dropped from a copy just for the count, so 12345-6789 counts as nine digits
        // while the stored data keeps its dash.
        QString d = aData;
        d.remove(u'-');
        if (!digits(d)) return refuse(436), false;
        if (d.size() != 5 && d.size() != 9 && d.size() != 11) return refuse(437), false;
        return true;
    }
    case TppBarCodeType::bcFIM:
        // The size is tested first because at(0) needs a character. The search is case-sensitive,
        // so both cases are listed.
        if (aData.size() != 1 || !QStringLiteral("ABCabc").contains(aData.at(0))) return refuse(651), false;
        return true;
    // The letters A to D are start and stop characters: both ends must have one and the middle
    // must not. A01234B passes, while A01A34B passes the first two checks and fails in the loop.
    case TppBarCodeType::bcCodabar: {
        static const QString allowed = QStringLiteral("0123456789$+-./:ABCDabcd");
        static const QString ends = QStringLiteral("ABCDabcd");
        for (QChar c : aData)
            if (!allowed.contains(c)) return refuse(652), false;
        if (aData.isEmpty() || !ends.contains(aData.front()) || !ends.contains(aData.back())) return refuse(653), false;
        for (int i = 1; i + 1 < aData.size(); ++i)
            if (ends.contains(aData.at(i))) {
                // This message joins two texts, which refuse cannot do with its single number, so
                // m_quiet has to be tested here as well.
                if (!m_quiet)
                    ui::Message(report::MessageText(654) + QLatin1Char(' ') + report::MessageText(655),
                            ui::MessageKind::Information, ui::Button::Ok);
                return false;
            }
        return true;
    }
    }
    return true;
}

// BarWidth is given in the report's unit, the one SetBarWidth expects when ApplySettings hands it
// back.
report::BarCodeSettings TppCustomBarCode::Settings() const {
    report::BarCodeSettings s;
    s.BarCodeType = m_barCodeType;
    s.Orientation = m_orientation;
    s.BarWidth = BarWidth();
    s.WideBarRatio = WideBarRatio();
    s.AddOnCode = m_addOnCode;
    s.BearerBars = m_bearerBars;
    s.CalcCheckDigit = m_calcCheckDigit;
    s.AutoEncode = m_autoEncode;
    return s;
}

// The type has to go first: a new type resets the bar width and other options, and the setters
// that follow check their values against it. With an unchanged type the data is kept. A setter
// that refuses its value does not stop the rest.
void TppCustomBarCode::ApplySettings(const report::BarCodeSettings& s) {
    SetBarCodeType(s.BarCodeType);
    SetOrientation(s.Orientation);
    SetBarWidth(float(s.BarWidth));
    SetWideBarRatio(float(s.WideBarRatio));
    SetAddOnCode(s.AddOnCode);
    SetBearerBars(s.BearerBars);
    SetCalcCheckDigit(s.CalcCheckDigit);
    SetAutoEncode(s.AutoEncode);
}

// The prompt also receives a callback with which it can apply settings before it returns. When it
// answers true, the settings in s are applied as the final state; when it answers false, nothing
// is applied here.
void TppCustomBarCode::Configure() {
    const report::BarCodeConfigurePrompt& prompt = report::configurePromptAccess();
    if (!prompt) return;
    report::BarCodeSettings s = Settings();
    if (prompt(s, Units(), [this](const report::BarCodeSettings& v) { ApplySettings(v); })) ApplySettings(s);
}

// Gives the command everything it needs to draw without the component. A command of another class
// gets only what the base class copies.
void TppCustomBarCode::PropertiesToDrawCommand(TppDrawCommand* aDrawCommand) {
    TppCustomComponent::PropertiesToDrawCommand(aDrawCommand);
    auto* d = qobject_cast<TppDrawBarCode*>(aDrawCommand);
    if (!d) return;
    const QRect r = PrintRect();
    d->SetLeft(r.left());
    d->SetTop(r.top());
    // A null print rectangle carries no size, so the component's own width and height are used.
    d->SetWidth(r.isNull() ? mmWidth() : r.right() - r.left());
    d->SetHeight(r.isNull() ? mmHeight() : r.bottom() - r.top());
    d->SetAlignment(Alignment());
    d->SetAddOnCode(m_addOnCode);
    d->SetAutoEncode(m_autoEncode);
    d->SetAutoSize(AutoSize());
    d->SetAutoSizeFont(m_autoSizeFont);
    d->SetBarCodeType(m_barCodeType);
    d->SetBarColor(m_barColor);
    d->SetBarWidth(m_mmBarWidth);
    d->SetBearerBars(m_bearerBars);
    d->SetCalcCheckDigit(m_calcCheckDigit);
    d->SetColor(Color());
    d->SetFont(Font());
    d->SetOrientation(m_orientation);
    d->SetPrintHumanReadable(m_printHumanReadable);
    d->SetTransparent(Transparent());
    d->SetWideBarRatio(WideBarRatio());
    if (IsDataAware()) {
        const QString data = GetData();
        d->SetData(data);
        // A field's value is checked like typed data, without a message per record.
        const bool was = m_quiet;
        // The previous value is restored instead of a plain false, so a caller that had already
        // silenced messages stays silent. An empty field value skips Validate and counts as valid,
        // since a record without data is no error.
        m_quiet = true;
        d->SetCodeOK(data.isEmpty() || Validate(data));
        m_quiet = was;
    } else {
        // Typed data was judged when it or its options changed, so the stored verdict is passed
        // on.
        d->SetData(m_data);
        d->SetCodeOK(m_codeOK);
    }
}

// Both numbers are streamed in their stored unit and set directly, so reading them involves no
// unit conversion through the setters and no limit check.
void TppCustomBarCode::DefineProperties(stream::Filer& filer) {
    TppCustomComponent::DefineProperties(filer);
    filer.DefineProperty(
        QStringLiteral("mmBarWidth"), stream::kNumberKinds, [this](const stream::Value& v) { m_mmBarWidth = ppReadMMValue(v); },
        [this] { return stream::Value::Integer(m_mmBarWidth); }, true);
    filer.DefineProperty(
        QStringLiteral("mmWideBarRatio"), stream::kNumberKinds, [this](const stream::Value& v) { m_mmWideBarRatio = ppReadMMValue(v); },
        [this] { return stream::Value::Integer(m_mmWideBarRatio); }, true);
}

// A template because the table is built from member pointers of the concrete class; both barcode
// components call it for the properties they share.
template <class T>
void TppCustomBarCode::addBarCodeProperties(stream::PropertyTable<T>& t) {
    t.String("AddOnCode", &T::AddOnCode, &T::SetAddOnCode)
        .Boolean("AutoEncode", &T::AutoEncode, &T::SetAutoEncode, false)
        .Boolean("AutoSize", &T::AutoSize, [](T& c, bool v) { c.SetAutoSize(v); }, true)
        .Boolean("AutoSizeFont", &T::AutoSizeFont, &T::SetAutoSizeFont, true)
        .Enum("BarCodeType", &T::BarCodeType, &T::SetBarCodeType, EnumTypeOf(TppBarCodeType{}).values, -1)
        .IdentInteger("BarColor", &T::BarColor, &T::SetBarColor, report::ColorIdents(), -1)
        .Boolean("BearerBars", &T::BearerBars, &T::SetBearerBars, false)
        .Boolean("CalcCheckDigit", &T::CalcCheckDigit, &T::SetCalcCheckDigit, true)
        .Enum("Orientation", &T::Orientation, &T::SetOrientation, EnumTypeOf(TppBarCodeOrientation{}).values,
              TppBarCodeOrientation::orLeftToRight)
        .Boolean("PrintHumanReadable", &T::PrintHumanReadable, &T::SetPrintHumanReadable, true);
    static const QStringList alignments = EnumTypeOf(TAlignment{}).values;
    t.Enum("Alignment", &T::Alignment, &T::SetAlignment, alignments, TAlignment::taLeftJustify)
        .IdentInteger("Color", &T::Color, &T::SetColor, report::ColorIdents(), paint::clWhite)
        .Object("Font", [](const T& c) -> const TppFont& { return *c.Font(); })
        .Boolean("Transparent", &T::Transparent, &T::SetTransparent, false);
    report::internal::AddPlacementProperties(t);
}

TppBarCode::TppBarCode(TComponent* AOwner) : TppCustomBarCode(AOwner) {
    // The designer's Edit toolbar edits the data to encode.
    SetDefaultPropName(QStringLiteral("Data"));
}

// A data-aware component leaves the hint to the base class; otherwise text 694, declared on the
// first call, is given.
void TppBarCode::DefaultPropHintInto(QString& aHint) const {
    if (IsDataAware()) return TppCustomBarCode::DefaultPropHintInto(aHint);
    static const bool declared = [] {
        report::DeclareTexts({{694, "Data to be encoded"}});
        return true;
    }();
    (void)declared;
    report::GiveText(aHint, ppMessageTextHeld(694));
}

const stream::PropertyList& TppBarCode::StreamProperties() const {
    using T = TppBarCode;
    // The table is built on top of the inherited list at the first call and shared by all
    // instances, so the returned reference stays valid after the component is gone.
    static const auto table = [](const stream::PropertyList& base) {
        stream::PropertyTable<T> t(base);
        addBarCodeProperties(t);
        // The order of Data and BarCodeType in a stream does not matter, because SetBarCodeType
        // leaves the data alone during loading.
        t.String("Data", &T::Data, &T::SetData);
        return t;
    }(TppCustomBarCode::StreamProperties());
    return table;
}

TppDBBarCode::TppDBBarCode(TComponent* AOwner) : TppCustomBarCode(AOwner) {
    m_data = QStringLiteral("DBBarCode");
}

// Answers the field's formatted value when the pipeline can supply data, and an empty text when
// the value is null or reading it fails with a base::Exception. Without available data the
// designer gets the type's sample.
QString TppDBBarCode::GetData() const {
    if (CanShowData()) {
        TppDataType type = TppDataType::dtString;
        try {
            type = DataPipeline()->GetFieldDataType(DataField());
        } catch (const std::exception&) {  // a field the pipeline does not have shows as text
            type = TppDataType::dtString;
        }
        try {
            const QVariant value = DataPipeline()->GetFieldValue(DataField());
            if (value.isNull()) return QString();
            return ppFormatValue(QString(), type, value);
        } catch (const base::Exception&) {
            return QString();
        }
    }
    // Keeps the sample out of printed output, where it would look like a real code.
    if (IsPrinting()) return QString();
    return report::BarCodeSample(BarCodeType(), CalcCheckDigit(), true);
}

const stream::PropertyList& TppDBBarCode::StreamProperties() const {
    using T = TppDBBarCode;
    // Has the pipeline and field properties in place of Data, since the encoded text comes from
    // the field.
    static const auto table = [](const stream::PropertyList& base) {
        stream::PropertyTable<T> t(base);
        addBarCodeProperties(t);
        report::internal::AddDataProperties(t);
        return t;
    }(TppCustomBarCode::StreamProperties());
    return table;
}

/*
 * Measures and draws rich text for the report by passing each request to the layout object of a
 * hidden rich edit. A caller points the shared engine at an edit with ppGetRTFEngine, then calls
 * the range functions, which inset the rectangle, run the layout from the range's first character
 * and turn its result into character positions. The engine must have an edit set before any of
 * them runs, as they use it unchecked.
 */
#include "report/page/rtf_engine.h"

#include "platform/richtext/plain_lines.h"
#include "platform/richtext/rich_text_layout.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPicture>
#include <QPointer>
#include <QTextDocument>

#include <algorithm>

namespace {

const char* const kParentName = "TppParentWnd4x0";

TppRichEdit* makeRichEdit(QObject* parent) { return new TppRichEdit(parent); }

TppRichEditClass& richEditClass() {
    static TppRichEditClass c = &makeRichEdit;
    return c;
}

// A negative Last, or one past the text, means the end of the text.
int rangeEnd(TppRichEdit& edit, TppCharRange range) {
    const int length = edit.TextLength();
    return range.Last < 0 || range.Last > length ? length : range.Last;
}

/// The rectangle text is laid out in: 45 twips (1/32 inch) inside the given one's left edge,
/// at the device's resolution, as the rich-edit control's format range places it.
QRectF formatRect(const QRectF& aRect, const QPaintDevice& aDevice) {
    // At 96 dpi the inset is 45 * 96 / 1440 = 3 pixels. It is capped at the rectangle's width, so
    // a very narrow one shrinks to zero width, not below.
    constexpr double kLeftInsetTwips = 45;
    const double inset = kLeftInsetTwips * aDevice.logicalDpiX() / 1440.0;
    return aRect.adjusted(std::min(inset, aRect.width()), 0, 0, 0);
}

}  // namespace

// Loading an empty text creates the layout at once; TextLength and Layout rely on it never being
// null.
TppRichEdit::TppRichEdit(QObject* parent) : QObject(parent ? parent : ppGetParentWindow()) { LoadFromStream({}); }

TppRichEdit::~TppRichEdit() = default;

void TppRichEdit::LoadFromStream(const QByteArray& rtf) {
    m_rtf = rtf;
    m_layout = std::make_unique<richtext::RichTextLayout>(QByteArrayView(m_rtf));
}

// No RTF is made from the document, so SaveToStream answers empty afterwards.
void TppRichEdit::LoadFromDocument(const QTextDocument& doc) {
    m_rtf.clear();
    m_layout = std::make_unique<richtext::RichTextLayout>(doc);
}

int TppRichEdit::TextLength() const { return m_layout->textLength(); }

// The QPointer turns null when the parent is destroyed with its application; the next call then
// searches again by name and makes a new one if needed.
QObject* ppGetParentWindow() {
    static QPointer<QObject> parent;
    if (!parent) {
        QObject* app = QCoreApplication::instance();
        if (app) parent = app->findChild<QObject*>(QLatin1String(kParentName), Qt::FindDirectChildrenOnly);
        if (!parent) {
            parent = new QObject(app);
            parent->setObjectName(QLatin1String(kParentName));
        }
    }
    return parent;
}

TppRichEditClass ppGetRichEditClass() { return richEditClass(); }

// Passing null puts the default maker back.
void ppSetRichEditClass(TppRichEditClass aClass) { richEditClass() = aClass ? aClass : &makeRichEdit; }

QPicture& ppGetSharedMetafile() {
    static QPicture picture;
    return picture;
}

QStringList ppGetRichEditLines(const TppRichEdit& aRichEdit) { return richtext::RtfToPlainLines(aRichEdit.SaveToStream()); }

// There is one engine for all callers, so a second call retargets the reference an earlier caller
// still holds.
TppRTFEngine& ppGetRTFEngine(TppRichEdit* aRichEdit) {
    static TppRTFEngine engine;
    engine.RichEdit = aRichEdit;
    return engine;
}

// With a painter, its device sets the inset's resolution, not aTarget. If the last character that
// fitted is 41, the answer is 42, where the next call can start.
int FormatRange(TppRTFEngine& aEngine, QPainter* aPainter, const QPaintDevice& aTarget, TppCharRange aRange,
                const QRectF& aRect) {
    TppRichEdit& edit = *aEngine.RichEdit;
    const QRectF rect = formatRect(aRect, aPainter ? *aPainter->device() : aTarget);
    const richtext::FitResult fit = aPainter ? edit.Layout().draw(*aPainter, rect, aRange.First)
                                             : edit.Layout().fit(rect, aTarget, aRange.First);
    return fit.complete ? rangeEnd(edit, aRange) : fit.lastChar + 1;
}

int RenderRange(TppRTFEngine& aEngine, QPainter& aPainter, TppCharRange aRange, const QRectF& aRect) {
    return FormatRange(aEngine, &aPainter, *aPainter.device(), aRange, aRect);
}

bool FitRange(TppRTFEngine& aEngine, const QPaintDevice& aDevice, TppCharRange aRange, double& aHeight, int& aLastChar,
              const QRectF& aRect) {
    TppRichEdit& edit = *aEngine.RichEdit;
    const richtext::FitResult fit = edit.Layout().fit(formatRect(aRect, aDevice), aDevice, aRange.First);
    // Unlike FormatRange, a partial fit reports the last fitted character itself, 41 in the same
    // case.
    aLastChar = fit.complete ? rangeEnd(edit, aRange) : fit.lastChar;
    aHeight = fit.height;
    return fit.complete;
}

// Only the inset width counts; the rectangle's height has no effect.
double MeasureRange(TppRTFEngine& aEngine, const QPaintDevice& aDevice, TppCharRange aRange, const QRectF& aRect) {
    return aEngine.RichEdit->Layout().measureHeight(formatRect(aRect, aDevice).width(), aDevice, aRange.First);
}

/*
 * Shapes and lines hold a pen and a brush, draw themselves on the design surface and fill draw
 * commands for the printed page. The pen and brush setters end in the virtual GraphicChanged,
 * where a shape brings its transparency in line with its brush and a line brings its weight in
 * line with its pen width. A shape takes its geometry from ShapeRect for both outputs, so screen
 * and print agree. A line is drawn on the design surface from its weight, and its command gets
 * both weight and pen. While a component is being read, no change notices go out and a line's
 * weight is not derived again.
 */
#include "report/model/graphic_components.h"

#include "report/model/internal/component_properties.h"
#include "report/page/length_bounds.h"
#include "report/page/units.h"

#include "platform/paint/canvas.h"
#include "platform/paint/color.h"

#include <algorithm>
#include <cmath>

TppCustomGraphic::TppCustomGraphic(TComponent* AOwner) : TppCustomComponent(AOwner) {}

void TppCustomGraphic::SetPen(const paint::Pen& aPen) {
    m_pen.Value = aPen;
    GraphicChanged();
}

void TppCustomGraphic::SetBrush(const paint::Brush& aBrush) {
    m_brush.Value = aBrush;
    GraphicChanged();
}

void TppCustomGraphic::GraphicChanged() {
    // Values arriving from a stream are not edits, so they cause neither a redraw nor a notice to
    // the designer.
    if (HasState(csReading | csLoading)) return;
    InvalidateDesignControl();
    PropertyChange();
}

void TppCustomGraphic::GetBackground(paint::TColor& aColor, bool& aTransparent) const {
    aColor = m_brush.Value.Color;
    aTransparent = m_brush.Value.Style == paint::TBrushStyle::bsClear;
}

void TppCustomGraphic::SetBackground(paint::TColor aColor, bool aTransparent) {
    paint::Brush brush = m_brush.Value;
    // Going transparent ignores aColor and keeps the brush's own colour, which is there again once
    // the style is no longer clear.
    if (aTransparent) {
        brush.Style = paint::TBrushStyle::bsClear;
    } else {
        brush.Color = aColor;
        // Only a clear brush turns solid; a hatched one keeps its pattern and just changes colour.
        if (brush.Style == paint::TBrushStyle::bsClear) brush.Style = paint::TBrushStyle::bsSolid;
    }
    SetBrush(brush);
}

void TppCustomGraphic::GetFontColor(paint::TColor& aColor, bool& aTransparent) const {
    aColor = m_pen.Value.Color;
    aTransparent = m_pen.Value.Style == paint::TPenStyle::psClear;
}

void TppCustomGraphic::SetFontColor(paint::TColor aColor, bool aTransparent) {
    paint::Pen pen = m_pen.Value;
    if (aTransparent) {
        pen.Style = paint::TPenStyle::psClear;
    } else {
        pen.Color = aColor;
        // A dashed or dotted pen keeps its style; only a clear one has to become solid for the
        // colour to show.
        if (pen.Style == paint::TPenStyle::psClear) pen.Style = paint::TPenStyle::psSolid;
    }
    SetPen(pen);
}

TppShape::TppShape(TComponent* AOwner) : TppCustomGraphic(AOwner) {
    SetDrawCommandClass(&TppDrawShape::staticMetaObject);
}

void TppShape::SetShape(TShapeType v) {
    m_shape = v;
    GraphicChanged();
}

void TppShape::GraphicChanged() {
    TppCustomGraphic::GraphicChanged();
    const bool clear = m_brush.Value.Style == paint::TBrushStyle::bsClear;
    // The base's early return during reading does not end this override, so transparency follows
    // the brush then too. Comparing first leaves the setter uncalled when nothing changed.
    if (clear != Transparent()) SetTransparent(clear);
}

void TppShape::PropertiesToDrawCommand(TppDrawCommand* aDrawCommand) {
    TppCustomGraphic::PropertiesToDrawCommand(aDrawCommand);
    auto* d = qobject_cast<TppDrawShape*>(aDrawCommand);
    // A command of another class keeps just what the base class has filled in.
    if (!d) return;
    // The shape's geometry in screen pixels, as on the design surface, then back in
    // mm-thousandths within the print rectangle.
    const QRect r = PrintRect();
    const int w = ppToScreenPixels(TppUnitType::utMMThousandths, report::kHorizontal, nullptr, float(r.right() - r.left()));
    const int h = ppToScreenPixels(TppUnitType::utMMThousandths, report::kVertical, nullptr, float(r.bottom() - r.top()));
    int m = 0;
    const QRect shape = ShapeRect(w, h, &m);
    // QRect::right() is left + width - 1, so the far edges are added up from the size: left 22 and
    // width 56 give 78, not 77.
    const int left = shape.left(), top = shape.top(), right = shape.left() + shape.width(),
              bottom = shape.top() + shape.height();
    auto mmX = [](int px) { return ppToMMThousandths(TppUnitType::utScreenPixels, report::kHorizontal, nullptr, float(px)); };
    auto mmY = [](int px) { return ppToMMThousandths(TppUnitType::utScreenPixels, report::kVertical, nullptr, float(px)); };
    d->SetBrush(m_brush.Value);
    d->SetPen(m_pen.Value);
    d->SetLeft(r.left() + mmX(left));
    d->SetTop(r.top() + mmY(top));
    // Both edges are converted and then subtracted, so left plus width lands on the converted
    // right edge; converting the width alone could miss it by a rounding step.
    d->SetWidth(mmX(right) - mmX(left));
    d->SetHeight(mmY(bottom) - mmY(top));
    // ShapeRect has already made the rectangle square, so the command needs only the three general
    // kinds.
    TShapeType kind = m_shape;
    if (kind == TShapeType::stSquare) kind = TShapeType::stRectangle;
    if (kind == TShapeType::stRoundSquare) kind = TShapeType::stRoundRect;
    if (kind == TShapeType::stCircle) kind = TShapeType::stEllipse;
    d->SetShapeType(kind);
    d->SetXCornerRound(mmX(m));
    d->SetYCornerRound(mmY(m));
}

// Example: a stSquare in 100 x 60 pixels with a pen 4 wide has m = 60 and an inset of 2. The spare
// 40 pixels of width are split, giving left 22, right 78, top 2, bottom 58, a square of 56, and
// the corner is 60 / 4 = 15.
QRect TppShape::ShapeRect(int aWidth, int aHeight, int* aCorner) const {
    // A pen wider than the shape closes it to its middle line: the inset never passes the
    // middle, so the rectangle is never turned inside out and drawn outside its band.
    const int half = m_pen.Value.Width / 2;
    const int m = std::min(aWidth, aHeight);
    const bool square = m_shape == TShapeType::stSquare || m_shape == TShapeType::stRoundSquare || m_shape == TShapeType::stCircle;
    // The square kinds are limited by the smaller side in both directions, so the inset stays
    // equal and the result stays square. The max with 0 stops a negative size from turning the
    // inset negative.
    const int halfX = std::min(half, std::max(square ? m : aWidth, 0) / 2);
    const int halfY = std::min(half, std::max(square ? m : aHeight, 0) / 2);
    int left = halfX, top = halfY, right = aWidth - halfX, bottom = aHeight - halfY;
    if (square) {
        left += (aWidth - m) / 2;
        right -= (aWidth - m) / 2;
        top += (aHeight - m) / 2;
        bottom -= (aHeight - m) / 2;
    }
    // The corner is taken from the full smaller side, before the inset. Callers that need no
    // corner pass null.
    if (aCorner) *aCorner = m / 4;
    return QRect(left, top, right - left, bottom - top);
}

void TppShape::PaintDesignControl(paint::Canvas& aCanvas) {
    aCanvas.SetPen(m_pen.Value);
    aCanvas.SetBrush(m_brush.Value);
    int corner = 0;
    const QRectF shape(ShapeRect(spWidth(), spHeight(), &corner));
    switch (m_shape) {
    case TShapeType::stRectangle:
    case TShapeType::stSquare: aCanvas.Rectangle(shape); break;
    case TShapeType::stRoundRect:
    case TShapeType::stRoundSquare: aCanvas.RoundRect(shape, corner, corner); break;
    case TShapeType::stEllipse:
    case TShapeType::stCircle: aCanvas.Ellipse(shape); break;
    }
}

const stream::PropertyList& TppShape::StreamProperties() const {
    using T = TppShape;
    static const QStringList shapes = EnumTypeOf(TShapeType{}).values;
    // The table is built once, on the first call, and shared by all shapes. It starts from the
    // base class's list, so inherited properties stay in it.
    static const auto table = [](const stream::PropertyList& base) {
        stream::PropertyTable<T> t(base);
        t.Object("Brush", [](const T& c) -> const report::BrushObject& { return c.m_brush; })
            .Object("Pen", [](const T& c) -> const report::PenObject& { return c.m_pen; })
            .Enum("Shape", &T::Shape, &T::SetShape, shapes, TShapeType::stRectangle);
        report::internal::AddParentSizeProperties(t);
        report::internal::AddPlacementProperties(t);
        return t;
    }(TppCustomGraphic::StreamProperties());
    return table;
}

TppLine::TppLine(TComponent* AOwner) : TppCustomGraphic(AOwner) {
    SetDrawCommandClass(&TppDrawLine::staticMetaObject);
    SetTransparent(true);
    // This also sets the pen width and the remembered width. With the latter still 0, the first
    // change of any kind could replace the weight by one derived from the pen.
    SetWeight(0.75f);
}

void TppLine::SetPosition(TppLinePositionType v) {
    m_position = v;
    GraphicChanged();
}

void TppLine::SetStyle(TppLineStyleType v) {
    m_style = v;
    GraphicChanged();
}

void TppLine::SetWeight(float aPoints) {
    m_settingWeight = true;
    m_weight = aPoints;
    m_pen.Value.Width = report::RoundWithin(aPoints * report::ScreenPixelsPerInch() / 72.0, report::kMaxPenWidth);
    // Remembering the rounded width keeps GraphicChanged from deriving the weight back from it. At
    // 96 pixels per inch, 1 point gives 1.33, so a width of 1, which would come back as 0.75
    // points.
    m_rememberedPenWidth = m_pen.Value.Width;
    m_settingWeight = false;
    GraphicChanged();
}

void TppLine::GraphicChanged() {
    TppCustomGraphic::GraphicChanged();
    if (m_settingWeight || HasState(csReading | csLoading)) return;
    // Only a real change of pen width, as through SetPen, replaces the weight: width 3 at 96
    // pixels per inch becomes 2.25 points. A new colour or style leaves the exact weight alone.
    if (m_pen.Value.Width != m_rememberedPenWidth) {
        m_rememberedPenWidth = m_pen.Value.Width;
        m_weight = float(double(m_pen.Value.Width) / report::ScreenPixelsPerInch() * 72.0);
    }
}

bool TppLine::PaintBuffered() const { return m_pen.Value.Color != paint::clWhite; }

void TppLine::PaintDesignControl(paint::Canvas& aCanvas) {
    // At least one pixel, so that a very thin line still shows on the design surface.
    const int t = std::max(1, report::RoundWithin(report::ScreenPixelsPerInch() * double(m_weight) / 72.0, report::kMaxPenWidth));
    const int w = spWidth(), h = spHeight();
    paint::Pen pen = m_pen.Value;
    // Thickness comes from drawing t adjacent one-pixel lines, which keeps the stroke growing
    // inwards from its edge instead of being centred on it.
    pen.Width = 1;
    aCanvas.SetPen(pen);
    aCanvas.SetBrush(paint::Brush{m_brush.Value.Color, paint::TBrushStyle::bsCross});
    const int strokes = m_style == TppLineStyleType::lsDouble ? 2 : 1;
    for (int stroke = 0; stroke < strokes; ++stroke) {
        // The second stroke starts after a gap as thick as the stroke itself: with t = 2 the top
        // position fills rows 0 and 1, then 4 and 5.
        const int start = stroke * 2 * t;
        for (int d = start; d < start + t; ++d) {
            switch (m_position) {
            case TppLinePositionType::lpTop: aCanvas.MoveTo(0, d); aCanvas.LineTo(w, d); break;
            // Bottom and right count back from the last pixel, h - 1 or w - 1, so the first line
            // lies inside the rectangle.
            case TppLinePositionType::lpBottom: aCanvas.MoveTo(0, h - 1 - d); aCanvas.LineTo(w, h - 1 - d); break;
            case TppLinePositionType::lpLeft: aCanvas.MoveTo(d, 0); aCanvas.LineTo(d, h); break;
            case TppLinePositionType::lpRight: aCanvas.MoveTo(w - 1 - d, 0); aCanvas.LineTo(w - 1 - d, h); break;
            }
        }
    }
}

void TppLine::ConvertFromVersion(int aVersion) {
    TppCustomGraphic::ConvertFromVersion(aVersion);
    // For these versions the pen width is the source of the weight, and whatever weight was there
    // is overwritten.
    if (aVersion < 3000) m_weight = float(double(m_pen.Value.Width) / report::ScreenPixelsPerInch() * 72.0);
}

void TppLine::PropertiesToDrawCommand(TppDrawCommand* aDrawCommand) {
    TppCustomGraphic::PropertiesToDrawCommand(aDrawCommand);
    auto* d = qobject_cast<TppDrawLine*>(aDrawCommand);
    if (!d) return;
    const QRect r = PrintRect();
    d->SetLineStyle(m_style);
    d->SetLinePosition(m_position);
    d->SetLeft(r.left());
    d->SetTop(r.top());
    d->SetWidth(r.right() - r.left());
    d->SetHeight(r.bottom() - r.top());
    d->SetPen(m_pen.Value);
    d->SetWeight(m_weight);
}

const stream::PropertyList& TppLine::StreamProperties() const {
    using T = TppLine;
    static const QStringList positions = EnumTypeOf(TppLinePositionType{}).values;
    static const QStringList styles = EnumTypeOf(TppLineStyleType{}).values;
    static const auto table = [](const stream::PropertyList& base) {
        stream::PropertyTable<T> t(base);
        t.Object("Pen", [](const T& c) -> const report::PenObject& { return c.m_pen; })
            .Enum("Position", &T::Position, &T::SetPosition, positions, TppLinePositionType::lpTop)
            .Enum("Style", &T::Style, &T::SetStyle, styles, TppLineStyleType::lsSingle)
            .Single("Weight", &T::Weight, [](T& c, float v) { c.m_weight = v; }, 0.75);
        report::internal::AddParentSizeProperties(t);
        report::internal::AddPlacementProperties(t);
        return t;
    }(TppCustomGraphic::StreamProperties());
    return table;
}

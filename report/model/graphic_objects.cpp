/*
 * Pen and brush objects for scripts work as views on a component's own values. Each property
 * setter fetches the whole value, changes one part and writes it back through SetValue, so the
 * component's setter sees a complete pen or brush. An object made without accessors keeps the
 * value in itself. PenObjectOf and BrushObjectOf find or create the one object belonging to an
 * owner.
 */
#include "report/model/graphic_objects.h"
#include "report/page/length_bounds.h"

#include <algorithm>

TPen::TPen(QObject* aOwner, Getter aGet, Setter aSet)
    : TPersistent(aOwner), m_get(std::move(aGet)), m_set(std::move(aSet)) {}

void TPen::SetValue(const paint::Pen& aPen) {
    if (m_set) m_set(aPen);
    else m_value = aPen;
}

void TPen::SetColor(int v) {
    paint::Pen p = Value();
    p.Color = paint::TColor(v);
    SetValue(p);
}

void TPen::SetStyle(int v) {
    // An ordinal outside the enumeration is ignored without a write, so the owner's setter does
    // not run.
    if (v < int(paint::TPenStyle::psSolid) || v > int(paint::TPenStyle::psInsideFrame)) return;
    paint::Pen p = Value();
    p.Style = paint::TPenStyle(v);
    SetValue(p);
}

void TPen::SetWidth(int v) {
    paint::Pen p = Value();
    // Unlike a bad style, a width out of range is pulled to the nearest limit: -3 becomes 0.
    p.Width = std::clamp(v, 0, report::kMaxPenWidth);
    SetValue(p);
}

void TPen::Assign(TPersistent* Source) {
    // A null source or one of another class fails the cast and goes to the base class.
    if (auto* other = qobject_cast<TPen*>(Source)) SetValue(other->Value());
    else TPersistent::Assign(Source);
}

TBrush::TBrush(QObject* aOwner, Getter aGet, Setter aSet)
    : TPersistent(aOwner), m_get(std::move(aGet)), m_set(std::move(aSet)) {}

void TBrush::SetValue(const paint::Brush& aBrush) {
    if (m_set) m_set(aBrush);
    else m_value = aBrush;
}

void TBrush::SetColor(int v) {
    paint::Brush b = Value();
    b.Color = paint::TColor(v);
    SetValue(b);
}

void TBrush::SetStyle(int v) {
    if (v < int(paint::TBrushStyle::bsSolid) || v > int(paint::TBrushStyle::bsDiagCross)) return;
    paint::Brush b = Value();
    b.Style = paint::TBrushStyle(v);
    SetValue(b);
}

void TBrush::Assign(TPersistent* Source) {
    if (auto* other = qobject_cast<TBrush*>(Source)) SetValue(other->Value());
    else TPersistent::Assign(Source);
}

namespace report {

TPen* PenObjectOf(QObject* aOwner, TPen::Getter aGet, TPen::Setter aSet) {
    if (!aOwner) return nullptr;
    // An existing object is returned with the accessors it was made with; the ones passed now are
    // dropped. Looking at direct children only avoids taking the pen of a nested component.
    if (auto* pen = aOwner->findChild<TPen*>(QStringLiteral("Pen"), Qt::FindDirectChildrenOnly)) return pen;
    auto* pen = new TPen(aOwner, std::move(aGet), std::move(aSet));
    pen->setObjectName(QStringLiteral("Pen"));
    return pen;
}

TBrush* BrushObjectOf(QObject* aOwner, TBrush::Getter aGet, TBrush::Setter aSet) {
    if (!aOwner) return nullptr;
    if (auto* brush = aOwner->findChild<TBrush*>(QStringLiteral("Brush"), Qt::FindDirectChildrenOnly)) return brush;
    auto* brush = new TBrush(aOwner, std::move(aGet), std::move(aSet));
    // The name is the key of the search above; without it each call would add another brush.
    brush->setObjectName(QStringLiteral("Brush"));
    return brush;
}

}  // namespace report

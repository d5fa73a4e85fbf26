#pragma once

// The pen and the brush of a shape, line or region as scripts see them: objects of the
// classes TPen and TBrush whose properties read and write the component's own pen or brush
// through its setter (so the component redraws). Each component keeps one of each, made on
// first use and freed with it. Assigning one to another (Shape1.Brush := Shape2.Brush, or
// Assign) takes over the values.

#include "report/page/class_library.h"

#include "platform/paint/graphics.h"

#include <functional>

class TPen : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(int Style READ Style WRITE SetStyle)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
public:
    using Getter = std::function<paint::Pen()>;
    using Setter = std::function<void(const paint::Pen&)>;
    Q_INVOKABLE explicit TPen(QObject* parent = nullptr) : TPersistent(parent) {}
    TPen(QObject* aOwner, Getter aGet, Setter aSet);

    paint::Pen Value() const { return m_get ? m_get() : m_value; }
    void SetValue(const paint::Pen& aPen);
    int Color() const { return int(Value().Color); }
    void SetColor(int v);
    /// The ordinal of psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame.
    int Style() const { return int(Value().Style); }
    void SetStyle(int v);
    int Width() const { return Value().Width; }
    void SetWidth(int v);
    void Assign(TPersistent* Source) override;

private:
    Getter m_get;
    Setter m_set;
    paint::Pen m_value;
};

class TBrush : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(int Style READ Style WRITE SetStyle)
public:
    using Getter = std::function<paint::Brush()>;
    using Setter = std::function<void(const paint::Brush&)>;
    Q_INVOKABLE explicit TBrush(QObject* parent = nullptr) : TPersistent(parent) {}
    TBrush(QObject* aOwner, Getter aGet, Setter aSet);

    paint::Brush Value() const { return m_get ? m_get() : m_value; }
    void SetValue(const paint::Brush& aBrush);
    int Color() const { return int(Value().Color); }
    void SetColor(int v);
    /// The ordinal of bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal,
    /// bsCross, bsDiagCross.
    int Style() const { return int(Value().Style); }
    void SetStyle(int v);
    void Assign(TPersistent* Source) override;

private:
    Getter m_get;
    Setter m_set;
    paint::Brush m_value;
};

namespace report {
/// The pen or brush object of a component (made on first use, a child of the component).
TPen* PenObjectOf(QObject* aOwner, TPen::Getter aGet, TPen::Setter aSet);
TBrush* BrushObjectOf(QObject* aOwner, TBrush::Getter aGet, TBrush::Setter aSet);
}  // namespace report

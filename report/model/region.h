#pragma once

#include "report/model/stretchable.h"
#include "report/page/draw_command.h"

#include <memory>
#include <vector>

/// A framed rectangle that holds other components of its band: they move with it, print in
/// front of it, and a stretching region grows to hold what they printed. The components stay
/// in the band's object list (right after the region) and keep band coordinates; the region
/// is their ComponentParent and streams them as its children. The region generates them
/// (not the band): each at its place relative to the region's top on this print, so a
/// region shifted below another component takes its content with it. When one of them
/// overflows the region continues on the next page: its static components print there
/// again and the frame encloses them. A region cannot be placed in another region.
///
/// Page-cache record: the stretchable's.
class TppCustomRegion : public TppStretchable {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TppCustomRegion(TComponent* AOwner = nullptr);
    ~TppCustomRegion() override;

    bool IsRegion() const override { return true; }
    /// Takes a component into the region (moving it into the region's band first); a child
    /// that stretches turns the region's Stretch on.
    void AddObject(TppComponent* aComponent);
    void RemoveObject(TppComponent* aComponent);
    int ObjectCount() const;
    TppComponent* Objects(int aIndex) const;
    /// Whether a component of the region overflowed in its last print.
    bool ChildOverFlow() const;

    paint::Pen Pen() const { return m_pen.Value; }
    void SetPen(const paint::Pen& aPen);
    paint::Brush Brush() const { return m_brush.Value; }
    void SetBrush(const paint::Brush& aBrush);

    /// The children move to the new band with it.
    void SetBand(TppBand* aBand) override;
    /// A region is never inside another region.
    void SetRegion(TppComponent* aRegion) override { Q_UNUSED(aRegion); }
    /// Generates the components (through its band, as the band generates its own) below the
    /// frame's top; a stretching frame grows to the lowest of them. The region overflows
    /// while one of them does, so the band prints it again on the next page.
    void CalcSpaceUsed() override;
    /// The frame is the region's printed rectangle, inset by half the pen width.
    void PropertiesToDrawCommand(TppDrawCommand* aDrawCommand) override;
    /// On the design surface: filled and framed with its brush and pen, a sunken grey and
    /// silver edge inside the frame, and its caption in the top left corner (its components
    /// are drawn in front of it).
    void PaintDesignControl(paint::Canvas& aCanvas) override;
    /// Its caption, else its user name (the design surface names the region).
    QString GetCaption() override;
    bool AdoptStreamChild(std::unique_ptr<stream::Component>& child) override;
    const stream::PropertyList& StreamProperties() const override;

private:
    std::vector<TppComponent*> children() const;

    report::PenObject m_pen;
    report::BrushObject m_brush;
    std::vector<TppComponent*> m_pendingChildren;  ///< read before the region joined a band
};

class TppRegion : public TppCustomRegion {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TppRegion(TComponent* AOwner = nullptr);
};

/*
 * Manages a framed rectangle and the components that belong to it. Membership has no list of its
 * own: it is worked out from the band's objects whose Region() is this one, so a region without a
 * band parks added components until SetBand. During a print, CalcSpaceUsed has the band generate
 * the children and takes the region's overflow and height from the result, while
 * PropertiesToDrawCommand turns the printed rectangle into a shape command. PaintDesignControl
 * uses the same pen and brush on the design surface.
 */
#include "report/model/region.h"

#include "report/model/band_classes.h"
#include "report/model/internal/component_properties.h"
#include "report/page/units.h"

#include "platform/paint/canvas.h"

#include <algorithm>

TppCustomRegion::TppCustomRegion(TComponent* AOwner) : TppStretchable(AOwner) {
    // PropertiesToDrawCommand fills in the frame only when the command it gets is a TppDrawShape.
    SetDrawCommandClass(&TppDrawShape::staticMetaObject);
}

TppCustomRegion::~TppCustomRegion() {
    // children() returns a copy, so clearing the links does not disturb the loop.
    for (TppComponent* c : children()) c->SetRegion(nullptr);
}

std::vector<TppComponent*> TppCustomRegion::children() const {
    std::vector<TppComponent*> out;
    if (!Band()) return out;
    for (int i = 0; i < Band()->ObjectCount(); ++i)
        if (Band()->Objects(i)->Region() == this) out.push_back(Band()->Objects(i));
    return out;
}

int TppCustomRegion::ObjectCount() const { return int(children().size()); }

TppComponent* TppCustomRegion::Objects(int aIndex) const {
    // The list is rebuilt on each call, so an index holds only until the band's objects or their
    // regions change.
    const std::vector<TppComponent*> list = children();
    return aIndex >= 0 && aIndex < int(list.size()) ? list[size_t(aIndex)] : nullptr;
}

void TppCustomRegion::AddObject(TppComponent* aComponent) {
    if (!aComponent || aComponent == this || aComponent->IsRegion()) return;
    if (!Band()) {
        m_pendingChildren.push_back(aComponent);
        return;
    }
    // The band comes first because children() looks only among the objects of the region's own
    // band.
    if (aComponent->Band() != Band()) aComponent->SetBand(Band());
    aComponent->SetRegion(this);
    if (!HasState(csReading | csLoading)) aComponent->BringToFront();  // in front of the frame
    auto* stretchable = qobject_cast<TppStretchable*>(aComponent);
    // Stretch is only switched on here; RemoveObject does not switch it off again.
    if (stretchable && stretchable->Stretch() && !Stretch()) SetStretch(true);
}

void TppCustomRegion::RemoveObject(TppComponent* aComponent) {
    if (aComponent && aComponent->Region() == this) aComponent->SetRegion(nullptr);
}

bool TppCustomRegion::ChildOverFlow() const {
    for (TppComponent* c : children())
        if (c->OverFlow()) return true;
    return false;
}

void TppCustomRegion::SetPen(const paint::Pen& aPen) {
    m_pen.Value = aPen;
    InvalidateDesignControl();
}

void TppCustomRegion::SetBrush(const paint::Brush& aBrush) {
    m_brush.Value = aBrush;
    InvalidateDesignControl();
}

void TppCustomRegion::SetBand(TppBand* aBand) {
    // Collected before the base class changes the band, since children() would afterwards search
    // the new band and miss them.
    const std::vector<TppComponent*> moving = children();
    TppStretchable::SetBand(aBand);
    for (TppComponent* c : moving) {
        c->SetBand(aBand);
        c->SetRegion(aBand ? this : nullptr);
    }
    if (!aBand) return;
    // Moved to a local list because AddObject can append to m_pendingChildren, which must not
    // happen to the list being walked.
    const std::vector<TppComponent*> pending = std::move(m_pendingChildren);
    m_pendingChildren.clear();
    for (TppComponent* c : pending) AddObject(c);
}

bool TppCustomRegion::AdoptStreamChild(std::unique_ptr<stream::Component>& child) {
    auto* c = dynamic_cast<TppComponent*>(child.get());
    if (!c || c->IsRegion()) return false;
    // The caller keeps ownership when false is returned above; from here the QObject parent set on
    // the next line owns the component.
    child.release();
    c->setParent(Owner() ? static_cast<QObject*>(Owner()) : this);
    AddObject(c);
    return true;
}

void TppCustomRegion::CalcSpaceUsed() {
    auto* band = qobject_cast<TppCustomBand*>(Band());
    if (!band) return;
    // The stretchable's print has placed the frame's top: the components print relative to
    // it, the static ones again when the region goes on from the page before.
    const int top = PrintRect().top();
    const TppCustomBand::ChildrenPrint children = band->GenerateRegion(this, Continuing());
    // Nothing is kept of this attempt: the overflow flag and the used space stay as they were.
    if (children.movesOn) {
        SetOutOfSpace(true);
        return;
    }
    SetOverFlow(children.unfinished);
    if (Stretching()) {
        // The frame holds what its components printed, and at least its design height
        // where the page has room for it.
        const int room = std::max(PageBottom() - top, 0);
        // With top 10000, page bottom 22000 and design height 20000, room is 12000; children
        // ending at 18000 need 8000, so the frame takes 12000. Children ending at 21000 still give
        // 12000, as they need only 11000.
        SetSpaceUsed(std::max(children.bottom - top, std::min(mmHeight(), room)));
    }
}

void TppCustomRegion::PropertiesToDrawCommand(TppDrawCommand* aDrawCommand) {
    TppStretchable::PropertiesToDrawCommand(aDrawCommand);
    auto* d = qobject_cast<TppDrawShape*>(aDrawCommand);
    if (!d) return;
    const QRect r = PrintRect();
    // Integer division: a pen 1 wide gives no inset, one 3 wide gives 1 pixel.
    const int halfPen = m_pen.Value.Width / 2;
    const int insetX = ppToMMThousandths(TppUnitType::utScreenPixels, report::kHorizontal, nullptr, float(halfPen));
    const int insetY = ppToMMThousandths(TppUnitType::utScreenPixels, report::kVertical, nullptr, float(halfPen));
    d->SetBrush(m_brush.Value);
    d->SetPen(m_pen.Value);
    d->SetShapeType(TShapeType::stRectangle);
    d->SetLeft(r.left() + insetX);
    d->SetTop(r.top() + insetY);
    // Both sides lose the inset: from left 1000 to right 5000 with an inset of 300, the shape
    // starts at 1300 and is 3400 wide. A pen too thick for the rectangle gives 0, not a negative
    // size.
    d->SetWidth(std::max(r.right() - r.left() - 2 * insetX, 0));
    d->SetHeight(std::max(r.bottom() - r.top() - 2 * insetY, 0));
    const int m = std::min(d->Width(), d->Height());
    d->SetXCornerRound(m / 4);
    d->SetYCornerRound(m / 4);
}

const stream::PropertyList& TppCustomRegion::StreamProperties() const {
    using T = TppCustomRegion;
    // Built once, on the first call, and shared by all regions; the base list is read only then.
    static const auto table = [](const stream::PropertyList& base) {
        stream::PropertyTable<T> t(base);
        t.Object("Brush", [](const T& c) -> const report::BrushObject& { return c.m_brush; })
            .Object("Pen", [](const T& c) -> const report::PenObject& { return c.m_pen; })
            .Boolean("Transparent", &T::Transparent, &T::SetTransparent, false);
        report::internal::AddParentSizeProperties(t);
        report::internal::AddPlacementProperties(t);
        return t;
    }(TppStretchable::StreamProperties());
    return table;
}

TppRegion::TppRegion(TComponent* AOwner) : TppCustomRegion(AOwner) {}

QString TppCustomRegion::GetCaption() {
    const QString caption = TppStretchable::GetCaption();
    return caption.isEmpty() ? UserName() : caption;
}

void TppCustomRegion::PaintDesignControl(paint::Canvas& aCanvas) {
    QRectF rect(0, 0, spWidth(), spHeight());
    aCanvas.SetPen(m_pen.Value);
    aCanvas.SetBrush(m_brush.Value);
    aCanvas.Rectangle(rect);
    // Two sunken edges: grey above and to the left, silver below and to the right.
    for (int edge = 0; edge < 2; ++edge) {
        // Each pass moves in by one pixel per side, so a region 100 wide has edges at 98 and 96
        // and leaves 94 for the caption. Drawing stops once nothing is left inside.
        rect.adjust(1, 1, -1, -1);
        if (rect.width() < 1 || rect.height() < 1) return;
        aCanvas.SetPen(paint::Pen{paint::clGray, 1, paint::TPenStyle::psSolid});
        aCanvas.MoveTo(rect.left(), rect.bottom() - 1);
        aCanvas.LineTo(rect.left(), rect.top());
        aCanvas.LineTo(rect.right() - 1, rect.top());
        aCanvas.SetPen(paint::Pen{paint::clSilver, 1, paint::TPenStyle::psSolid});
        // There is no MoveTo after the pen change: the silver lines go on from the top right
        // corner where the grey ones ended.
        aCanvas.LineTo(rect.right() - 1, rect.bottom() - 1);
        aCanvas.LineTo(rect.left(), rect.bottom() - 1);
    }
    rect.adjust(1, 1, -1, -1);
    if (rect.width() < 1 || rect.height() < 1) return;
    // The clear brush keeps the region's own fill visible behind the caption.
    aCanvas.SetBrush(paint::Brush{paint::clWhite, paint::TBrushStyle::bsClear});
    aCanvas.SetFont(Font()->Font());
    aCanvas.TextRect(rect, rect.left(), rect.top(), GetCaption());
}

/*
 * Places a component that prints in one piece within its band. Generate runs the print event,
 * works out the top and height from the band's current state, and then either marks the component
 * out of space or records its print rectangle. The cache methods keep its two flags per page
 * number in a fixed two-byte record.
 */
#include "report/model/custom_component.h"

#include "report/model/band_classes.h"
#include "report/model/stretchable.h"

#include "platform/stream/property_table.h"

#include <algorithm>

void TppCustomComponent::SaveToCache(int aPageNo) {
    QByteArray record(2, 0);
    record[0] = char(DrawComponent());
    record[1] = char(GenerationComplete());
    WriteCacheRecord(aPageNo, record);
}

void TppCustomComponent::RestoreFromCache(int aPageNo) {
    QByteArray record(2, 0);
    if (!ReadCacheRecord(aPageNo, record)) return;
    SetDrawComponent(record.at(0) != 0);
    SetGenerationComplete(record.at(1) != 0);
}

void TppCustomComponent::DefineProperties(stream::Filer& filer) {
    TppComponent::DefineProperties(filer);
    if (filer.IsWriting()) return;
    filer.DefineProperty(QStringLiteral("ShiftWithBand"), stream::ValueKind::Boolean, [this](const stream::Value& v) { SetShiftWithParent(v.AsBoolean()); }, {},
                         false);
    filer.DefineProperty(QStringLiteral("StretchWithBand"), stream::ValueKind::Boolean,
                         [this](const stream::Value& v) { SetStretchWithParent(v.AsBoolean()); }, {}, false);
}

void TppCustomComponent::Generate() {
    const bool wasDrawing = DrawComponent();
    DoPrint();
    // Drawing switched off during DoPrint lasts for one print: the next one starts with it off and
    // turns it on again here.
    if (!wasDrawing && Visible()) SetDrawComponent(true);
    if (DrawComponent() && Visible()) {
        auto* band = qobject_cast<TppCustomBand*>(Band());
        if (band) {
            // The design top gives way below when a stretchable shifts the component: designed
            // 2000 below one that prints at 20000 and uses 9000, it goes to 31000.
            int top = band->DesignTop(this);
            // Shifting keeps the design distance below the tallest stretchable, never above
            // the band's top: one going on from the page before, designed below this
            // component, would put it in the band above or the page's margin.
            if (const TppStretchable* s = band->TallestStretchable(); s && ShiftWithParent())
                top = std::max(band->BandTop(), s->PrintRect().top() + s->SpaceUsed() + mmTop() - s->mmTop() - s->mmHeight());
            int height = mmHeight();
            const int running = band->RunningBottom();
            const int available = band->AvailableBottom();
            if (StretchWithParent()) {
                if (top < running) height = running - top;
                if (top < available && available < top + height) height = available - top;
            }
            if (band->PrintHeight() == TppPrintHeightType::phDynamic && available + 1 < top + height) {
                // Leaves before GenerationComplete is set, so this call does not count the
                // component as printed.
                SetOutOfSpace(true);
                return;
            }
            const int left = band->BandLeft() + mmLeft();
            SetSpaceUsed(height);
            SetPrintRect(QRect(QPoint(left, top), QPoint(left + mmWidth(), top + height)));
            // AfterPlace sees the first rectangle and may change SpaceUsed, which is why the
            // rectangle is set again after it.
            AfterPlace();
            SetPrintRect(QRect(QPoint(left, top), QPoint(left + mmWidth(), top + SpaceUsed())));
        }
    }
    SetGenerationComplete(true);
}

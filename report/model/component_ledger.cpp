/*
 * Finds faults in what a print job put on its pages. One check judges a band instance that has
 * ended by the print numbers and completion flags of its components; the others judge a page
 * handed on by its draw commands. They keep no state, and the fault checks return finished
 * sentences that the caller can gather through Add. Both fault checks pass over what the run's
 * warnings already name, so a known limit is not reported a second time.
 */
#include "report/model/component_ledger.h"

#include "report/model/band_classes.h"
#include "report/model/component.h"
#include "report/model/stretchable.h"
#include "report/page/draw_command.h"
#include "report/page/page.h"
#include "report/page/page_def.h"

#include <algorithm>

namespace report {

namespace {

/// Rounding of lengths converted through screen pixels (a frame's inset by half its pen).
constexpr int kToleranceMM = 10;

bool warned(const QStringList& aWarnings, const QString& aName) {
    // contains() answers true for an empty string, so without this test a nameless component would
    // count as warned as soon as the run has one warning.
    if (aName.isEmpty()) return false;
    return std::any_of(aWarnings.begin(), aWarnings.end(), [&](const QString& w) { return w.contains(aName); });
}

/// The rule that leaves a visible component out of its band's print, or empty.
QString hiddenBy(const TppComponent* c) {
    if (const TppComponent* region = c->Region(); region && !region->Visible()) return QStringLiteral("its region is hidden");
    // Starts at the component itself and follows the chain of anchors, so a hidden anchor further
    // up counts too: with A set relative to B and B to C, a hidden C leaves A out.
    for (const TppStretchable* s = c->AsStretchable(); s;) {
        const TppStretchable* anchor = s->ShiftRelativeTo();
        if (anchor && !anchor->Visible()) return QStringLiteral("its anchor is hidden");
        s = anchor;
    }
    return {};
}

}  // namespace

QString ComponentLedger::NameOf(const TppCommunicator* aObject) {
    if (!aObject) return {};
    return aObject->Name().isEmpty() ? aObject->UserName() : aObject->Name();
}

QStringList ComponentLedger::CheckBandInstance(const TppCustomBand& aBand, quint64 aInstanceStart, const QStringList& aWarnings) {
    QStringList faults;
    for (int i = 0; i < aBand.ObjectCount(); ++i) {
        TppComponent* c = aBand.Objects(i);
        if (!c->Visible() || !hiddenBy(c).isEmpty()) continue;
        if (warned(aWarnings, NameOf(c)) || warned(aWarnings, NameOf(&aBand))) continue;  // a limit already named
        // An instance that began with print 7 and went on as print 8 accepts a component placed in
        // either; one last placed in print 5 belongs to an earlier instance.
        const bool placed = c->PlacedInPrint() >= aInstanceStart;
        const TppStretchable* s = c->AsStretchable();
        QString fault;
        if (s && !s->GenerationComplete())
            fault = QStringLiteral("is not printed whole");
        else if (!placed && (!s || s->HasContent()))
            fault = QStringLiteral("is never printed");
        if (!fault.isEmpty())
            faults << QStringLiteral("%1 in %2 %3").arg(NameOf(c), NameOf(&aBand), fault);
    }
    return faults;
}

bool ComponentLedger::IsBodyBand(const TppBand* aBand) {
    if (!aBand) return true;
    switch (aBand->BandType()) {
    case TppBandType::btHeader:
    case TppBandType::btFooter:
    case TppBandType::btPageStyle:
    case TppBandType::btColumnHeader:
    case TppBandType::btColumnFooter:
        return false;
    default:
        return true;
    }
}

bool ComponentLedger::HoldsBody(const TppPage& aPage) {
    for (int i = 0; i < aPage.GetDrawCommandCount(); ++i)
        if (IsBodyBand(qobject_cast<const TppBand*>(aPage.GetDrawCommand(i)->Band()))) return true;
    return false;
}

QStringList ComponentLedger::CheckPageBounds(const TppPage& aPage, const TppPageDef& aDef, int aBodyBottom,
                                             const QStringList& aWarnings) {
    QStringList faults;
    // Positions are in thousandths of a millimetre, as the division by 1000 below shows. A top
    // margin of 6350 gives a limit of 6340, so a rounding of up to 10 raises no fault.
    const int top = aDef.mmMarginTop() - kToleranceMM;
    const int bottom = aDef.mmHeight() - aDef.mmMarginBottom() + kToleranceMM;
    for (int i = 0; i < aPage.GetDrawCommandCount(); ++i) {
        const TppDrawCommand* c = aPage.GetDrawCommand(i);
        const auto* band = qobject_cast<const TppBand*>(c->Band());
        const auto* text = qobject_cast<const TppDrawText*>(c);
        const QObject* component = text ? text->Component() : nullptr;
        const QString name = component ? component->objectName() : QString();
        if (warned(aWarnings, name) || (band && warned(aWarnings, NameOf(band)))) continue;
        const TppBandType type = band ? band->BandType() : TppBandType::btDetail;
        // Wider than IsBodyBand: page headers and column headers count here too, because they also
        // have to end above the footer.
        const bool body = type != TppBandType::btFooter && type != TppBandType::btColumnFooter && type != TppBandType::btPageStyle;
        const int cTop = c->Top(), cBottom = c->Top() + std::max(c->Height(), 0);
        QString where;
        if (cTop < top || cBottom > bottom)
            where = QStringLiteral("in the page's margins");
        else if (body && cBottom > aBodyBottom + kToleranceMM)
            where = QStringLiteral("over the page's footer");
        if (where.isEmpty()) continue;
        faults << QStringLiteral("%1 (%2) is drawn %3 (%4 to %5 mm down)")
                      .arg(name.isEmpty() ? QStringLiteral("a draw command") : name, band ? NameOf(band) : QString(), where)
                      .arg(cTop / 1000.0, 0, 'f', 1)
                      .arg(cBottom / 1000.0, 0, 'f', 1);
    }
    return faults;
}

}  // namespace report

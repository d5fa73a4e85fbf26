/*
 * Decides whether a report object may go to a new band, region, report or parent, and carries out
 * the band and region moves. ContainerOf reads containment one step at a time, and HoldsObject
 * climbs those steps from the proposed holder to see whether it lies inside the object being
 * moved. A check returns silently when the write is allowed and throws through refuse otherwise,
 * so it has to run before a link is changed. The two Write functions also adjust the component's
 * other link, so that it and its region stay in one band.
 */
#include "report/model/object_moves.h"

#include "report/model/band.h"
#include "report/model/band_classes.h"
#include "report/model/component.h"
#include "report/model/custom_report.h"
#include "report/model/group.h"
#include "report/model/report.h"
#include "report/model/subreport.h"

#include "platform/base/exception.h"

namespace report {

namespace {

/// The sub-report whose child report aReport is, looked for in its parent report's bands.
TppSubReport* subReportOf(const TppCustomReport* aReport) {
    const TppCustomReport* parent = aReport->ParentReport();
    if (!parent) return nullptr;
    // The parent's bands are scanned object by object, so the cost grows with the layout. A null
    // band is skipped, and a child report found in no band gives null.
    for (int b = 0; b < parent->BandCount(); ++b) {
        const TppBand* band = parent->Bands(b);
        for (int i = 0; band && i < band->ObjectCount(); ++i) {
            auto* sub = qobject_cast<TppSubReport*>(band->Objects(i));
            if (sub && static_cast<const TppCustomReport*>(sub->Report()) == aReport) return sub;
        }
    }
    return nullptr;
}

// The first non-empty one of user name, object name and class name, so that a refusal can point at
// an unnamed object too.
QString nameOf(const QObject* aObject) {
    if (!aObject) return QStringLiteral("nil");
    if (auto* c = qobject_cast<const TppCommunicator*>(aObject)) {
        QString name;
        c->GetUserName(name);
        if (!name.isEmpty()) return name;
    }
    if (!aObject->objectName().isEmpty()) return aObject->objectName();
    return QString::fromLatin1(aObject->metaObject()->className());
}

[[noreturn]] void refuse(const QObject* aObject, const QObject* aHolder, const QString& aWhy) {
    throw base::Exception(
        QStringLiteral("Cannot move %1 into %2: %3").arg(nameOf(aObject), nameOf(aHolder), aWhy));
}

}  // namespace

QObject* ContainerOf(const QObject* aObject) {
    // The band wins over the region: a component that has both is reported as held by its band.
    if (auto* c = qobject_cast<const TppComponent*>(aObject))
        return c->Band() ? static_cast<QObject*>(c->Band()) : static_cast<QObject*>(c->Region());
    if (auto* b = qobject_cast<const TppBand*>(aObject)) return b->Report();
    if (auto* g = qobject_cast<const TppGroup*>(aObject)) return g->Report();
    if (auto* r = qobject_cast<const TppCustomReport*>(aObject)) return subReportOf(r);
    if (auto* r = qobject_cast<const TppRelative*>(aObject)) return r->Parent();
    return nullptr;
}

bool HoldsObject(const QObject* aOuter, const QObject* aInner) {
    // (Bounded: a chain that loops already is not followed for ever.)
    int steps = 0;
    // The climb starts at aInner itself, so an object counts as holding itself. For a band in a
    // child report the steps are band, child report, sub-report; with that sub-report as aOuter
    // the third step answers true.
    for (const QObject* o = aInner; o && steps < 100000; o = ContainerOf(o), ++steps)
        if (o == aOuter) return true;
    return false;
}

void CheckParentWrite(TppRelative* aObject, TppRelative* aParent) {
    if (!aObject || !aParent) return;
    if (qobject_cast<TppBand*>(aObject))
        refuse(aObject, aParent, QStringLiteral("a band is placed in a report through its Report"));
    if (!aObject->HasParent()) return;  // (the write changes nothing)
    if (HoldsObject(aObject, aParent))
        refuse(aObject, aParent, QStringLiteral("an object cannot be a child of itself or of an object it holds"));
}

void CheckBandReportWrite(TppBand* aBand, TppCustomReport* aReport) {
    // A null report passes, since taking a band out of its report cannot put it inside itself.
    if (!aBand || !aReport || aBand->Report() == aReport) return;
    if (auto* groupBand = qobject_cast<TppGroupBand*>(aBand); groupBand && groupBand->Group())
        refuse(aBand, aReport, QStringLiteral("a group's band stays in its group's report"));
    if (HoldsObject(aBand, aReport))
        refuse(aBand, aReport, QStringLiteral("a band cannot be moved into a report it holds"));
}

void CheckComponentBandWrite(TppComponent* aComponent, TppBand* aBand) {
    if (!aComponent || !aBand || aComponent->Band() == aBand) return;
    if (HoldsObject(aComponent, aBand))
        refuse(aComponent, aBand, QStringLiteral("a component cannot be moved into a band it holds"));
}

void CheckRegionWrite(TppComponent* aComponent, TppComponent* aRegion) {
    if (!aComponent || !aRegion || aComponent->Region() == aRegion) return;
    if (HoldsObject(aComponent, aRegion))
        refuse(aComponent, aRegion, QStringLiteral("a component cannot be placed in itself or in a region it holds"));
}

void WriteComponentBand(TppComponent* aComponent, TppBand* aBand) {
    CheckComponentBandWrite(aComponent, aBand);
    // The region is left before the band changes, so SetBand never runs with a region of another
    // band. With aBand null, a region that is in a band is left as well.
    if (TppComponent* region = aComponent->Region(); region && region->Band() != aBand) aComponent->SetRegion(nullptr);
    aComponent->SetBand(aBand);
}

void WriteComponentRegion(TppComponent* aComponent, TppComponent* aRegion) {
    CheckRegionWrite(aComponent, aRegion);
    // A null target, a component that is no region, or the region already held needs no band move
    // and goes straight to SetRegion.
    if (aRegion && aRegion->IsRegion() && aRegion != aComponent->Region()) {
        if (!aRegion->Band())
            refuse(aComponent, aRegion, QStringLiteral("the region is in no band"));
        if (aComponent->Band() != aRegion->Band()) {
            CheckComponentBandWrite(aComponent, aRegion->Band());
            // The band comes first, so the component already stands in the region's band when it
            // joins the region.
            aComponent->SetBand(aRegion->Band());
        }
    }
    aComponent->SetRegion(aRegion);
}

}  // namespace report

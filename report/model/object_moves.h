#pragma once

// The checks a script's write of an object link runs before it moves a report object to
// another place (a band's Report, a component's Band or Region, a relative's Parent): the
// move must leave the object in exactly one holder's lists, and never inside itself, so a
// report freed afterwards frees every object once. A refused move throws a base::Exception
// naming the object and the holder, which a script run reports as its failure at the write.

class QObject;
class TppBand;
class TppComponent;
class TppCustomReport;
class TppRelative;

namespace report {

/// The object that holds aObject in the report's containment: a component's band (its region
/// without one), a band's or a group's report, a child report's sub-report, another relative's
/// Parent; null at the top.
QObject* ContainerOf(const QObject* aObject);
/// Whether aInner is aOuter or lies inside it (following ContainerOf).
bool HoldsObject(const QObject* aOuter, const QObject* aInner);

/// A script's `Parent := aParent` of a relative. A band's place is its report (written through
/// Report), so a band takes no Parent but nil; no relative becomes a child of itself or of an
/// object it holds. Classes without a parent in the tree keep ignoring the write.
void CheckParentWrite(TppRelative* aObject, TppRelative* aParent);
/// A script's `Report := aReport` of a band: a group's band stays in its group's report, and no
/// band moves into a report it holds (a sub-report's child report in it).
void CheckBandReportWrite(TppBand* aBand, TppCustomReport* aReport);
/// A script's `Band := aBand` of a component: never into a band the component holds (a band of
/// its own child report).
void CheckComponentBandWrite(TppComponent* aComponent, TppBand* aBand);
/// A script's `Region := aRegion` of a component: never itself nor a region it holds.
void CheckRegionWrite(TppComponent* aComponent, TppComponent* aRegion);

/// A script's `Band := aBand` of a component, checked, then made: a component leaving its
/// region's band leaves the region too (a region holds only components of its own band).
void WriteComponentBand(TppComponent* aComponent, TppBand* aBand);
/// A script's `Region := aRegion` of a component, checked, then made: a component put in a
/// region of another band moves to that band, as a region's AddObject moves it; a region
/// without a band takes none.
void WriteComponentRegion(TppComponent* aComponent, TppComponent* aRegion);

}  // namespace report

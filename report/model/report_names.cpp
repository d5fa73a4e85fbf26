/*
 * Collects names from a report's bands, components and data pipelines for choice lists, and tests
 * shift links and numbered user names. The list functions append to the caller's list without
 * clearing it, and add nothing when the report, component or its band is null. The shift list
 * filters its candidates through the same validity test that callers can use on a single pair.
 */
#include "report/model/report_names.h"

#include "report/model/band.h"
#include "report/model/component.h"
#include "report/model/custom_report.h"
#include "report/model/data_pipeline.h"
#include "report/model/stretchable.h"
#include "report/model/text_components.h"

void ppGetReportTextNames(TppCustomReport* aReport, QStringList& aList, bool aDescriptions) {
    if (!aReport) return;
    for (int b = 0; b < aReport->BandCount(); ++b) {
        TppBand* band = aReport->Bands(b);
        for (int i = 0; i < band->ObjectCount(); ++i) {
            auto* text = qobject_cast<TppCustomText*>(band->Objects(i));
            if (!text) continue;
            aList << (aDescriptions ? text->GetDescription() : text->Name());
        }
    }
}

void ppGetReportFieldNames(TppCustomReport* aReport, QList<TppReportFieldName>& aList, bool aQualified) {
    if (!aReport) return;
    QList<TppDataPipeline*> pipelines;
    if (aReport->DataPipeline()) pipelines << aReport->DataPipeline();
    // The contains check keeps a pipeline shared by report and detail band from having its fields
    // listed twice.
    if (TppBand* detail = aReport->GetBand(TppBandType::btDetail))
        if (TppDataPipeline* p = detail->GetDataPipeline(); p && !pipelines.contains(p)) pipelines << p;
    for (TppDataPipeline* pipeline : pipelines) {
        QStringList names;
        pipeline->GetFieldNames(names);
        for (const QString& name : names)
            aList.append({aQualified ? pipeline->UserName() + QLatin1Char('.') + name : name, pipeline});
    }
}

void ppGetBandComponentNames(const TppComponent* aComponent, QStringList& aList, bool aDescriptions) {
    if (!aComponent || !aComponent->Band()) return;
    const TppBand* band = aComponent->Band();
    for (int i = 0; i < band->ObjectCount(); ++i) {
        const TppComponent* c = band->Objects(i);
        if (c == aComponent || !c->IsDrillDownCandidate()) continue;
        aList << (aDescriptions ? c->GetDescription() : c->Name());
    }
}

void ppGetShiftAnchorNames(const TppComponent* aComponent, QStringList& aList, bool aDescriptions) {
    if (!aComponent || !aComponent->Band()) return;
    const auto* asker = qobject_cast<const TppStretchable*>(aComponent);
    const TppBand* band = aComponent->Band();
    for (int i = 0; i < band->ObjectCount(); ++i) {
        const auto* candidate = qobject_cast<const TppStretchable*>(band->Objects(i));
        // With a null asker the validity test is skipped, so each stretchable in the band is
        // listed.
        if (!candidate || (asker && !ppIsValidShiftAnchor(asker, candidate))) continue;
        aList << (aDescriptions ? candidate->GetDescription() : candidate->Name());
    }
}

bool ppIsValidShiftAnchor(const TppStretchable* aComponent, const TppStretchable* aCandidate) {
    if (!aCandidate) return true;
    // Walks outward through the enclosing regions, so a candidate nested several regions deep is
    // refused too.
    if (aComponent && aComponent->IsRegion())
        for (const TppComponent* r = aCandidate->Region(); r; r = r->Region())
            if (r == aComponent) return false;
    // Starting at the candidate itself also refuses self-anchoring. If A follows B and B follows
    // C, offering A to C visits A, B, C and returns false. Existing links must be free of cycles,
    // or the walk may not end.
    for (const TppStretchable* s = aCandidate; s; s = s->ShiftRelativeTo())
        if (s == aComponent) return false;
    return true;
}

bool ppUserNameNumber(const QString& aPrefix, const TppCommunicator* aCommunicator, int& aNumber) {
    if (!aCommunicator) return false;
    const QString name = aCommunicator->UserName();
    if (!name.startsWith(aPrefix)) return false;
    bool ok = false;
    // An empty, non-numeric or overflowing remainder clears ok, so "Label" or "Label1x" with
    // prefix "Label" fails and aNumber stays untouched.
    const int n = name.mid(aPrefix.size()).toInt(&ok);
    if (!ok || n <= 0) return false;
    aNumber = n;
    return true;
}

#pragma once

// Names the designer's dialogs offer for a report: its text components and the fields of its
// data pipelines.

#include <QList>
#include <QString>
#include <QStringList>

class TppCustomReport;
class TppDataPipeline;

/// Adds, for every text component of every band of the report in band order and z-order, its
/// component name, or its description when aDescriptions is set.
void ppGetReportTextNames(TppCustomReport* aReport, QStringList& aList, bool aDescriptions);

/// One field a report can break on or print: its name (qualified: the pipeline's user name, a
/// full stop and the name) and its pipeline.
struct TppReportFieldName {
    QString Name;
    TppDataPipeline* DataPipeline = nullptr;
};

/// Adds the field names of the report's data pipeline and of its detail band's pipeline (when
/// that is another one), each with its pipeline.
void ppGetReportFieldNames(TppCustomReport* aReport, QList<TppReportFieldName>& aList, bool aQualified);

class TppCommunicator;
class TppComponent;
class TppStretchable;

/// Adds, for every other component of aComponent's band that can drill a sub-report down (any
/// printable but a sub-report), its component name, or its description when aDescriptions is
/// set; the drill-down dialog lists them.
void ppGetBandComponentNames(const TppComponent* aComponent, QStringList& aList, bool aDescriptions);

/// Adds, for every stretchable of aComponent's band that aComponent may shift relative to
/// (ppIsValidShiftAnchor; a component that is no stretchable may take any), its component
/// name, or its description when aDescriptions is set; the shift dialog lists them.
void ppGetShiftAnchorNames(const TppComponent* aComponent, QStringList& aList, bool aDescriptions);

/// Whether aCandidate may be aComponent's ShiftRelativeTo: none always may; a region may not
/// shift relative to a component inside it; otherwise following ShiftRelativeTo from the
/// candidate must never reach aComponent (no cycle, and not the component itself).
bool ppIsValidShiftAnchor(const TppStretchable* aComponent, const TppStretchable* aCandidate);

/// True when the communicator's user name is aPrefix followed by a number above 0 ("Label12"
/// with the prefix "Label" gives 12), which aNumber then holds.
bool ppUserNameNumber(const QString& aPrefix, const TppCommunicator* aCommunicator, int& aNumber);

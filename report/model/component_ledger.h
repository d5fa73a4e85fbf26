#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class TppBand;
class TppCommunicator;
class TppComponent;
class TppCustomBand;
class TppPage;
class TppPageDef;

namespace report {

/// The component ledger of a print job, kept beside the row ledger (row_ledger.h) and under
/// the same switch (RowLedger::Checking()). It holds the faults found in what a job printed:
///
/// - a band instance (one print of a band, with its continuations on the pages after it)
///   that ended while a visible component of it was not drawn whole: a stretchable whose
///   content did not finish, or that has content and was never placed, or any other
///   component that was never placed. Left out by a named rule only: hidden (its Visible,
///   its region's, or its anchor's, whose dependents print with it), a component that
///   draws nothing (a suppressed repeat, a collapsed drill-down, an empty text), or a
///   limit the run already named among its warnings;
/// - a draw command of a page that lies in the page's top or bottom margin, or, for a band
///   other than a footer, column footer or page style, below the bottom of the page's body
///   (over its footers). Only down the page: across it a component prints where its design
///   puts it (the engine never moves one sideways), so a design wider than its column is the
///   designer's to see.
///
/// - a page handed on that holds nothing of its report's body: no draw command of a band other
///   than its header, footer, page style, column header and column footer (a section's page
///   holds its child report's). Left out by a named rule only: a report's only page (the frame
///   of a report without records prints on one page), and a page where a body band that
///   holds no visible component took room (the design's empty band is what prints).
///
/// Faults are found while a page is generated and travel with it (a child page's with its
/// draw commands to the parent's page), so a page made again or a band moved on counts only
/// where it finally prints; the main report's engine keeps the faults of the pages it hands
/// on and names them when it judges the job, as it does the rows.
class ComponentLedger {
public:
    void Clear() { m_faults.clear(); }
    void Add(const QStringList& aFaults) { m_faults += aFaults; }
    QStringList Faults() const { return m_faults; }

    /// How warnings and faults name a component or band: its name, else its user name (a
    /// band made by CreateDefaultBands has no name).
    static QString NameOf(const TppCommunicator* aObject);
    /// The faults of a band instance that has ended: it began with the band print numbered
    /// aInstanceStart (a component placed since was placed in it, see
    /// TppComponent::PlacedInPrint); aWarnings are the run's warnings so far.
    static QStringList CheckBandInstance(const TppCustomBand& aBand, quint64 aInstanceStart, const QStringList& aWarnings);
    /// The faults of a page handed on: draw commands in the margins of aDef, or (bands of
    /// the body) below aBodyBottom.
    static QStringList CheckPageBounds(const TppPage& aPage, const TppPageDef& aDef, int aBodyBottom,
                                       const QStringList& aWarnings);
    /// A band of the body: not a page header, footer, page style, column header or column footer.
    static bool IsBodyBand(const TppBand* aBand);
    /// Whether a draw command of aPage comes from a body band (one without a band counts).
    static bool HoldsBody(const TppPage& aPage);

private:
    QStringList m_faults;
};

/// The faults found on a page, carried with its draw commands.
using PageFaults = QStringList;

}  // namespace report

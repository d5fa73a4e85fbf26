#pragma once

#include <QString>
#include <QStringList>

#include <set>
#include <utility>
#include <vector>

namespace report {

/// The row ledger of a print job: for every walk over records (the main report's, and each
/// run of a sub-report's child report, one per print of the sub-report), the records the
/// engine made current (traversed), the records whose detail band reached a published page
/// (printed), and the records a rule the report asked for left out (a band hidden by its
/// Visible or by a BeforePrint handler, a report without a detail band, a fixed
/// sub-report's box, a band the run named as unplaceable). A child run that started and
/// never came to the end of its records is named as well, unless a rule stopped it.
///
/// The main report's engine keeps one ledger per run; child engines write into it. What
/// counts as printed is what reached a page handed to the output: a page made again (a kept
/// group moving on, a page asked for again) only counts the second time.
///
/// The ledger is kept only when checking is on (`Checking()`: the environment variable
/// DOSSARA_ROW_LEDGER is "check", which the shared main of the test programs sets), so a
/// program pays one test per record for it. The engine judges a job only when it is complete
/// (see TppEngine): every page made in one request from the first record, not cancelled,
/// not cut by a page limit.
class RowLedger {
public:
    static bool Checking();
    /// For tests of the ledger itself.
    static void SetChecking(bool aOn);

    void Clear();
    /// The walk of aKey (a run of records) starts again from its first record: it is open
    /// until Finished. Answers its number, used by the other calls.
    int Started(const QString& aKey, const QString& aName);
    int WalkOf(const QString& aKey) const;
    void Finished(int aWalk);
    /// The walk stops by a rule (a fixed sub-report prints its first page only) or with a
    /// failure the run already reported: what it did not reach is not lost.
    void Excused(int aWalk);
    /// The number of walks so far: the walks started after it (ExcuseFrom) are those of
    /// what ran since.
    int WalkCount() const { return int(m_walks.size()); }
    /// Excuses every walk numbered aFirst or later (the walks inside a box, which prints
    /// what it holds).
    void ExcuseFrom(int aFirst);
    void Traversed(int aWalk, int aRecord);
    void Printed(int aWalk, int aRecord);
    void LeftOut(int aWalk, int aRecord);

    /// One line per walk that lost records: which records (1-based, as far as shown), or
    /// that it stopped before the end of its records. Empty when nothing is lost.
    QStringList Lost() const;

private:
    struct Walk {
        QString key;
        QString name;
        bool open = false;
        bool excused = false;
        std::set<int> traversed;
        std::set<int> accounted;
    };
    std::vector<Walk> m_walks;
    Walk* walk(int aWalk) { return aWalk >= 0 && size_t(aWalk) < m_walks.size() ? &m_walks[size_t(aWalk)] : nullptr; }
};

/// The rows a page holds (walk, record), carried with the page's draw commands from a child
/// page to its parent's page.
using PageRows = std::vector<std::pair<int, int>>;

}  // namespace report

#pragma once

#include <functional>
#include <random>

namespace testsupport {

/// The points a fault loop visits: the n-th write failing, a kill at the k-th sync, the n-th
/// level of room on a full disk. Each loop has its ordinary points, a stride from its first
/// point (the first writes, then a growing step); these always run, in every run, in full.
///
/// Under DOSSARA_LONG_LOOPS (`make load`) the sweep also visits extra points between them: one
/// point drawn at random in each gap between two ordinary points (or in one gap of every
/// `gapsPerExtra`, for a loop whose points are dear), and, past a loop's last ordinary point
/// (a stride that ends, `FirstRounds`), the points after it in order. The extra points are
/// bounded by a count, never by time, so a test visits the same points and gives the same
/// answer on an idle machine and a loaded one: at most one extra point for each ordinary one
/// (a long run takes at most about twice the ordinary run), and at most `extraPoints` for the
/// whole test. That budget is shared among the
/// test's `cases` (a loop per operation or per damage): case i may bring the test's extra points
/// up to (i + 1) / cases of it, so an early case cannot take a later one's share, and what a
/// case leaves unused goes to the next. The draws come from a fixed seed.
///
///   testsupport::FaultSweep sweep(std::size(kOperations));
///   for (const Operation& op : kOperations)
///       for (int n = sweep.Begin(1, FaultSweep::Growing(4)); n <= limit; n = sweep.Next(n))
///           ...
class FaultSweep {
public:
    /// A step from one ordinary point to the next; it must answer a greater point.
    using Step = std::function<int(int)>;

    /// The extra points a test's long loops visit when it names no budget of its own.
    static constexpr int kDefaultExtraPoints = 400;

    explicit FaultSweep(int cases = 1, int extraPoints = kDefaultExtraPoints, int gapsPerExtra = 1);
    ~FaultSweep();
    FaultSweep(const FaultSweep&) = delete;
    FaultSweep& operator=(const FaultSweep&) = delete;

    /// Starts the next case's loop at `first`; `stride` steps from one ordinary point to the next.
    int Begin(int first, Step stride);
    /// The point after `n`, the point the loop has just visited.
    int Next(int n);

    /// A stride of every point up to `divisor`, then growing by a `divisor`-th: n + max(1, n / divisor).
    static Step Growing(int divisor);
    /// A stride over the rounds 0 ... count - 1 of a loop of rounds, then past every round.
    static Step FirstRounds(int count);

    /// True under DOSSARA_LONG_LOOPS.
    bool Long() const { return m_long; }
    /// Extra points visited so far (each counted at the `Next` after it).
    int ExtraPoints() const { return m_extraPoints; }

private:
    bool budgetLeft() const;

    bool m_long;
    int m_cases;
    int m_budget;
    int m_gapsPerExtra;
    int m_case = -1;
    Step m_stride;
    std::mt19937 m_random;
    int m_nextOrdinary = 0;  ///< the loop's next ordinary point: greater than every point visited
    int m_gapDrawn = -1;     ///< the ordinary point that ends the gap whose extra point was drawn
    int m_gaps = 0;          ///< gaps of the case's loop met so far
    int m_extraPoints = 0;
    bool m_extraPending = false;  ///< the point last answered is an extra one
    int m_cutInCase = -1;         ///< the case in which the budget first stopped an extra point, or -1
};

}  // namespace testsupport

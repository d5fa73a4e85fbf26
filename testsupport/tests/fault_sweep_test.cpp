/*
 * Tests which points of a loop a FaultSweep visits, with the long-loop switch off and on. Each
 * test sets the switch through LongLoops before it makes a sweep, collects the visited points with
 * visit and compares them with the ordinary points of sample loops. Off, the stride's points come
 * alone; on, extra points are drawn into the gaps, within a budget that the cases of one sweep
 * share.
 */
#include "testsupport/fault_sweep.h"

#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

/// Sets or clears the long-loop switch for its lifetime, and puts back what was there
/// (`make load` runs this test with the switch on).
class LongLoops {
public:
    // The initialisers save the old state before the body changes the variable.
    explicit LongLoops(bool on)
        : m_was(qgetenv("DOSSARA_LONG_LOOPS")), m_wasSet(qEnvironmentVariableIsSet("DOSSARA_LONG_LOOPS")) {
        if (on)
            qputenv("DOSSARA_LONG_LOOPS", "1");
        else
            qunsetenv("DOSSARA_LONG_LOOPS");
    }
    ~LongLoops() {
        if (m_wasSet)
            qputenv("DOSSARA_LONG_LOOPS", m_was);
        else
            qunsetenv("DOSSARA_LONG_LOOPS");
    }

private:
    QByteArray m_was;
    // Kept beside m_was because an unset variable and one set to nothing both read as an empty
    // array, yet must be restored differently.
    bool m_wasSet;
};

using testsupport::FaultSweep;

// Walks the sweep as a fault loop does, up to and including last. Each call is one Begin and so
// one case, which is how the budget test below runs several cases on a single sweep.
std::vector<int> visit(FaultSweep& sweep, int first, int last, const FaultSweep::Step& stride) {
    std::vector<int> points;
    for (int n = sweep.Begin(first, stride); n <= last; n = sweep.Next(n)) points.push_back(n);
    return points;
}

// `ordinary` holds the points that `stride` reaches from `first` without passing `last`. It must
// be in ascending order, since std::includes depends on that.
struct Loop {
    const char* name;
    int first;
    int last;
    FaultSweep::Step stride;
    std::vector<int> ordinary;
};

// For example, tripling from 1 gives 1, 3, 9, 27, 81, 243 and stops because 729 is past 300. The
// third loop caps 81 to 50, then answers 51 at 50 so that it ends instead of staying there.
const std::vector<Loop>& loops() {
    static const std::vector<Loop> table = {
        {"growing by a quarter", 1, 20, FaultSweep::Growing(4), {1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 15, 18}},
        {"tripling", 1, 300, [](int n) { return 3 * n; }, {1, 3, 9, 27, 81, 243}},
        {"a stride that lands on the last point",
         1,
         50,
         [](int n) { return n == 50 ? 51 : std::min(3 * n, 50); },
         {1, 3, 9, 27, 50}},
        {"rounds", 0, 9, FaultSweep::FirstRounds(3), {0, 1, 2}},
    };
    return table;
}

TEST(FaultSweep, the_ordinary_run_visits_the_stride_alone) {
    LongLoops longLoops(false);
    for (const Loop& loop : loops()) {
        SCOPED_TRACE(loop.name);
        FaultSweep sweep;
        EXPECT_EQ(visit(sweep, loop.first, loop.last, loop.stride), loop.ordinary);
        EXPECT_EQ(sweep.ExtraPoints(), 0);
    }
}

TEST(FaultSweep, the_long_run_keeps_every_ordinary_point_and_adds_one_in_each_gap_the_same_in_every_run) {
    LongLoops longLoops(true);
    for (const Loop& loop : loops()) {
        SCOPED_TRACE(loop.name);
        // Two separate sweeps, so equal points show that the draws do not depend on earlier use.
        FaultSweep sweep, again;
        const std::vector<int> points = visit(sweep, loop.first, loop.last, loop.stride);
        EXPECT_EQ(visit(again, loop.first, loop.last, loop.stride), points) << "the draws come from a fixed seed";
        EXPECT_TRUE(std::is_sorted(points.begin(), points.end()));
        EXPECT_EQ(std::adjacent_find(points.begin(), points.end()), points.end()) << "a point visited twice";
        EXPECT_TRUE(std::includes(points.begin(), points.end(), loop.ordinary.begin(), loop.ordinary.end()));
        EXPECT_EQ(sweep.ExtraPoints(), int(points.size() - loop.ordinary.size()));
        // One extra point in each gap between ordinary points (the gap after the last one may
        // draw it past the loop's end), every point past the last ordinary round.
        const bool endless = loop.stride(loop.ordinary.back()) == INT_MAX;
        for (size_t i = 0; i < loop.ordinary.size(); ++i) {
            const int from = loop.ordinary[i];
            const bool lastGap = i + 1 == loop.ordinary.size();
            // A stride of INT_MAX means no ordinary point follows, so there is no closing gap to
            // count; the check after this loop covers those points.
            if (lastGap && endless) break;
            // The last gap reaches to the next stride even past the loop's end: tripling has 243
            // to 729 while the loop stops at 300, so its extra point may go unseen, hence "at most
            // one" below.
            const int to = lastGap ? loop.stride(from) : loop.ordinary[i + 1];
            const auto inGap = std::count_if(points.begin(), points.end(), [&](int p) { return p > from && p < to; });
            // Neighbours such as 1 and 2 have no whole number between them, so nothing is expected
            // there; 1 and 3 leave room for 2 alone.
            if (lastGap)
                EXPECT_LE(inGap, to - from > 1 ? 1 : 0) << "after " << from;
            else
                EXPECT_EQ(inGap, to - from > 1 ? 1 : 0) << "between " << from << " and " << to;
        }
        if (endless) {
            EXPECT_EQ(points.back(), loop.last) << "past the last ordinary round every round, in order";
        }
    }
}

TEST(FaultSweep, the_budget_of_extra_points_is_shared_among_the_cases_and_never_drops_an_ordinary_point) {
    LongLoops longLoops(true);
    {
        // Six for two cases: the first may take three; the one it leaves goes to the second.
        FaultSweep sweep(2, 6);
        EXPECT_EQ(visit(sweep, 0, 40, FaultSweep::FirstRounds(3)), (std::vector<int>{0, 1, 2, 3, 4, 5}));
        EXPECT_EQ(visit(sweep, 0, 40, FaultSweep::FirstRounds(3)), (std::vector<int>{0, 1, 2, 3, 4, 5}));
        EXPECT_EQ(sweep.ExtraPoints(), 6);
        // Here the first case ends at 3 and uses one extra point, so five of the six remain: the
        // second visits its three ordinary rounds and five more, 0 to 7.
        FaultSweep unused(2, 6);
        EXPECT_EQ(visit(unused, 0, 3, FaultSweep::FirstRounds(3)), (std::vector<int>{0, 1, 2, 3}));
        EXPECT_EQ(visit(unused, 0, 40, FaultSweep::FirstRounds(3)), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    }
    {
        // A spent budget leaves each ordinary point.
        FaultSweep sweep(1, 2);
        const std::vector<int> points = visit(sweep, 1, 20, FaultSweep::Growing(4));
        EXPECT_EQ(points.size(), loops()[0].ordinary.size() + 2);
        EXPECT_TRUE(
            std::includes(points.begin(), points.end(), loops()[0].ordinary.begin(), loops()[0].ordinary.end()));
        // One gap of every two: 1 to 3, 9 to 27, 81 to 243 have theirs, the others none.
        FaultSweep halved(1, FaultSweep::kDefaultExtraPoints, 2);
        // The six ordinary points and three drawn ones make the nine asserted below.
        const std::vector<int> thinned = visit(halved, 1, 300, [](int n) { return 3 * n; });
        const std::vector<int> gapOf = {2, 10, 82};  // the first point of each gap drawn in
        ASSERT_EQ(thinned.size(), 9u);
        // Drawn points sit at indexes 1, 4 and 7, each followed by the ordinary point closing its
        // gap. For i = 1 the gap starts at 10, so the draw lies in 10 to 26 and the next point is
        // 27.
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_TRUE(thinned[1 + 3 * i] >= gapOf[i] && thinned[1 + 3 * i] < 3 * gapOf[i] - 3) << thinned[1 + 3 * i];
            EXPECT_EQ(thinned[3 * i + 2], 3 * (gapOf[i] - 1)) << "the ordinary point after the gap";
        }
        // With no budget the long run equals the ordinary one.
        FaultSweep none(1, 0);
        EXPECT_EQ(visit(none, 1, 20, FaultSweep::Growing(4)), loops()[0].ordinary);
    }
}

}  // namespace

/*
 * Chooses the next point of a loop by advancing the stride past the current point, then deciding
 * whether an extra point fits before the ordinary one. Begin must come before Next and resets the
 * state of the gaps, while the random generator and the count of extra points run on through all
 * cases.
 */
#include "testsupport/fault_sweep.h"

#include <QtGlobal>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace testsupport {

FaultSweep::FaultSweep(int cases, int extraPoints, int gapsPerExtra)
    : m_long(!qEnvironmentVariableIsEmpty("DOSSARA_LONG_LOOPS")),
      m_cases(std::max(1, cases)),
      m_budget(std::max(0, extraPoints)),
      m_gapsPerExtra(std::max(1, gapsPerExtra)),
      m_random(129) {}

FaultSweep::~FaultSweep() {
    if (!m_long) return;
    if (m_cutInCase < 0) {
        std::printf("[ SWEEP    ] %d extra points, within the budget of %d\n", m_extraPoints, m_budget);
    } else {
        std::printf("[ SWEEP    ] %d extra points; the budget of %d ended them in case %d of %d\n", m_extraPoints,
                    m_budget, m_cutInCase + 1, m_cases);
    }
    std::fflush(stdout);
}

int FaultSweep::Begin(int first, Step stride) {
    ++m_case;
    m_stride = std::move(stride);
    m_nextOrdinary = first;
    // Otherwise a gap ending at the same point as one in the previous case would count as already
    // drawn.
    m_gapDrawn = -1;
    m_gaps = 0;
    m_extraPending = false;
    return first;
}

int FaultSweep::Next(int n) {
    // Counted once visited: the point a loop's end refuses is never run.
    if (m_extraPending) ++m_extraPoints;
    m_extraPending = false;
    // Past the ordinary points visited; a step that does not move on is taken as one.
    const int gapStart = n;
    // After an extra point `n` is still below the next ordinary point, so the stride stays put.
    while (m_nextOrdinary <= n && m_nextOrdinary < INT_MAX)
        m_nextOrdinary = std::max(m_stride(m_nextOrdinary), m_nextOrdinary + 1);
    // No room between the two: with Growing(4), 7 leads to 8 at once, while 8 leads to 10 and
    // leaves 9.
    if (!m_long || n + 1 >= m_nextOrdinary) return m_nextOrdinary;
    int extra;
    if (m_nextOrdinary == INT_MAX) {
        extra = n + 1;  // past the last ordinary point: in order
    } else if (m_gapDrawn == m_nextOrdinary) {
        return m_nextOrdinary;  // this gap has had its point
    } else if (m_gaps++ % m_gapsPerExtra != 0) {
        // With gapsPerExtra 3, gaps 0, 3 and 6 get a point; gaps without room are not counted.
        m_gapDrawn = m_nextOrdinary;  // a gap passed over
        return m_nextOrdinary;
    } else {
        extra = std::uniform_int_distribution<int>(gapStart + 1, m_nextOrdinary - 1)(m_random);
    }
    if (!budgetLeft()) {
        // Only the first cut is kept for the report; ordinary points go on.
        if (m_cutInCase < 0) m_cutInCase = m_case;
        return m_nextOrdinary;
    }
    m_gapDrawn = m_nextOrdinary;
    m_extraPending = true;
    return extra;
}

FaultSweep::Step FaultSweep::Growing(int divisor) {
    return [divisor](int n) { return n + std::max(1, n / divisor); };
}

FaultSweep::Step FaultSweep::FirstRounds(int count) {
    return [count](int round) { return round + 1 < count ? round + 1 : INT_MAX; };
}

bool FaultSweep::budgetLeft() const {
    const int shareOf = std::min(m_case + 1, m_cases);
    // Multiplied out to avoid rounding: with 4 cases and a budget of 400, case 0 stops at 100
    // points and case 1 at 200 in total.
    return (long long)m_extraPoints * m_cases < (long long)m_budget * shareOf;
}

}  // namespace testsupport

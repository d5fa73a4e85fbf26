#pragma once

// The random choices the script tests' program makers draw from: one std::mt19937 from a
// fixed seed, so a maker makes the same programs on every run and every machine. A maker
// derives from RandomText and keeps its grammar to itself.

#include <cstddef>
#include <random>

namespace scripttest {

class RandomText {
protected:
    explicit RandomText(unsigned aSeed) : m_random(aSeed) {}

    /// A number from 0 to aCount - 1 (aCount > 0).
    int below(int aCount) { return int(m_random() % unsigned(aCount)); }

    /// One of the texts of aFrom.
    template <std::size_t N>
    const char* pick(const char* const (&aFrom)[N]) {
        return aFrom[below(int(N))];
    }

private:
    std::mt19937 m_random;
};

}  // namespace scripttest

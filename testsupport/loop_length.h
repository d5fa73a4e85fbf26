#pragma once

#include <QtGlobal>

namespace testsupport {

/// Rounds of a loop that kills or fails at random points: `quick` in the ordinary test run,
/// `load` when DOSSARA_LONG_LOOPS is set (scripts/load-tests.sh sets it for `make load`).
inline int LoopLength(int quick, int load) {
    return qEnvironmentVariableIsEmpty("DOSSARA_LONG_LOOPS") ? quick : load;
}

/// The number an environment variable holds (a generator's seed or rounds), or `fallback`
/// when it is not set or holds no number.
inline int EnvironmentInt(const char* name, int fallback) {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok ? v : fallback;
}

}  // namespace testsupport

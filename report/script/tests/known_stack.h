#pragma once

// Runs a test's work on a thread with a stack of a known size, so that how deep a program may
// nest before the compiler or a run gives up does not hang on the stack limit of the machine
// (ulimit -s) or of the thread the tests happen to run on.

#include <QThread>

#include <memory>
#include <utility>

namespace knownstack {

/// Room for the deepest programs of the tests (the compiler's 1000 levels, calls nested 900
/// deep in arguments inside statements nested 900 deep), under the sanitizers too.
inline constexpr unsigned kDeepStack = 64u * 1024 * 1024;

/// A stack far smaller than such programs need: they must end in the nesting error or the
/// nested-calls failure, never overflow it. (The sanitizers' frames are several times
/// larger, and so is the room they keep.)
#if defined(__SANITIZE_ADDRESS__)
inline constexpr unsigned kSmallStack = 1536u * 1024;
#else
inline constexpr unsigned kSmallStack = 384u * 1024;
#endif

/// Runs aWork on a thread of its own with a stack of aBytes and waits for it to end.
template <class Work>
void onStack(unsigned aBytes, Work&& aWork) {
    std::unique_ptr<QThread> thread(QThread::create(std::forward<Work>(aWork)));
    thread->setStackSize(aBytes);
    thread->start();
    thread->wait();
}

}  // namespace knownstack

#include "platform/base/run_quietly.h"

namespace base::detail {

void RunQuietly(const QLoggingCategory& category, const char* what, void (*call)(void*), void* step) noexcept {
    try {
        call(step);
    } catch (const std::exception& e) {
        qCWarning(category) << what << "failed:" << e.what();
    } catch (...) {
        // The one place every quiet clean-up ends: a step may call code that throws a type of
        // its own (a script's cancel signal is not a std::exception), and a clean-up runs where
        // nothing may escape (a destructor, a noexcept undo); it is logged, never lost unseen.
        qCWarning(category) << what << "failed with an exception of an unknown type";
    }
}

}  // namespace base::detail

#pragma once

#include <QLoggingCategory>

#include <memory>
#include <type_traits>

namespace base {

namespace detail {
void RunQuietly(const QLoggingCategory& category, const char* what, void (*call)(void*), void* step) noexcept;
}

/// Runs a clean-up step whose failure no caller can be told of: the undo in a destructor, the
/// tidy-up after a failure that has already been reported, closing tables while a module is
/// freed. A failure of the step is written to the log under `category` as "<what> failed: <message>"
/// and goes no further, so the first failure is the one the caller or the user sees.
///
/// \code
///   ~CloseSource() { base::RunQuietly(lcCore(), "closing the source table", [&] { t->Close(); }); }
/// \endcode
template <typename F>
void RunQuietly(const QLoggingCategory& category, const char* what, F&& step) noexcept {
    using Step = std::remove_reference_t<F>;
    detail::RunQuietly(
        category, what, [](void* s) { (*static_cast<Step*>(s))(); },
        const_cast<void*>(static_cast<const void*>(std::addressof(step))));
}

}  // namespace base

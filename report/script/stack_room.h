#pragma once

#include <cstdint>

namespace script {

/// The room on a thread's stack the nesting checks keep free: enough for the deepest single
/// step between two checks (a statement or call level of the compiler, the builder or an
/// evaluator, a built-in routine it calls) and for unwinding the error thrown when the room
/// runs low. The sanitizers' frames are several times larger, and so is their margin
/// (docs/areas/script.md).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::uintptr_t kStackMargin = 1024 * 1024;
#else
inline constexpr std::uintptr_t kStackMargin = 256 * 1024;
#endif

/// The lowest address of the current thread's stack plus kStackMargin: a frame below it
/// has too little room left. The most an address can be until the thread's stack bounds are
/// read (every frame is below it then), 0 when they are unknown (no frame is).
inline thread_local std::uintptr_t t_stackFloor = UINTPTR_MAX;

/// StackRoomLow's answer once a frame is below the floor: reads the bounds when they are not
/// read yet.
bool StackRoomLowBelow(std::uintptr_t aFrame);

/// Whether the current thread's stack has less than kStackMargin left below the caller's
/// frame. The compiler, the slot-form builder and the calls of both evaluators check it
/// beside their depth limits and answer as those do, so that nesting too deep for the
/// thread's stack is an error instead of a crash, whatever the stack's size. One comparison
/// once the bounds are read.
[[gnu::always_inline]] inline bool StackRoomLow() {
#if defined(__SANITIZE_ADDRESS__)
    // (The sanitizer may keep locals on a stack of its own: the frame's address instead.)
    const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
#else
    char here;  // (its address only: no frame pointer in the hot callers)
    const auto frame = reinterpret_cast<std::uintptr_t>(&here);
#endif
    if (frame >= t_stackFloor) [[likely]]
        return false;
    return StackRoomLowBelow(frame);
}

}  // namespace script

#include "report/script/stack_room.h"

#include <pthread.h>

#include <cstddef>

namespace script {

namespace {

/// The current thread's floor, or 0 when its stack's bounds are unknown. (Linux: glibc gives
/// the bounds of the main thread's stack from its limit, and of other threads from their
/// attributes. Stacks grow down.)
std::uintptr_t readFloor() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return 0;
    void* low = nullptr;
    std::size_t size = 0;
    const bool known = pthread_attr_getstack(&attributes, &low, &size) == 0 && low;
    pthread_attr_destroy(&attributes);
    if (!known)
        return 0;
    return reinterpret_cast<std::uintptr_t>(low) + kStackMargin;
}

}  // namespace

bool StackRoomLowBelow(std::uintptr_t aFrame) {
    if (t_stackFloor == UINTPTR_MAX)
        t_stackFloor = readFloor();
    return aFrame < t_stackFloor;
}

}  // namespace script

#pragma once

// What a run loop hands out for an item it schedules: the item's slot, and the slot's generation,
// so that a handle to a finished item never reaches the slot's next one. Its own header, so that
// Timer.h and DelayedCalls.h need not include the whole run loop (and the threading headers it
// holds) into every file that owns a timer.

#include <cstdint>

namespace platform::detail {

struct RunLoopHandle {
    uint32_t slot = 0;
    uint32_t generation = 0; // 0: nothing
};

} // namespace platform::detail

#pragma once

// For tests that wait on a real thread, process or peer: runs the main loop's due work, without
// moving a virtual clock, until `done` holds. The condition decides; the bound only stops a hang,
// and a loaded machine running a sanitizer never reaches it. Whether `done` held.
//
//   ASSERT_TRUE(runMainLoopUntil([&] { return peer.seen().size() == 2; }));

#include "platform/foundation/RunLoop.h"

#include <chrono>
#include <functional>
#include <thread>

inline bool runMainLoopUntil(const std::function<bool()>& done,
                             std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        platform::RunLoop::main().runFor(0.0);
        if (!done())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // What the last report handed to the main loop runs too.
    platform::RunLoop::main().runFor(0.0);
    return true;
}

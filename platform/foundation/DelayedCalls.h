#pragma once

// Calls to make later on behalf of one target, like the platform's "perform after delay". The
// target holds a DelayedCalls member; cancelPreviousPerformRequests() drops every call it has not
// made yet, and so does the target's destruction, so a call never reaches a dead target.
//
//   class Banner {
//       platform::DelayedCalls m_later;
//       void show() { m_later.performAfterDelay(3.0, [this] { hide(); }); }
//   };
//
// A target that needs to cancel one kind of call but not another uses one member per kind.

#include "platform/foundation/Date.h"
#include "platform/foundation/RunLoopHandle.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace platform {

class RunLoop;

class DelayedCalls {
public:
    // On the main run loop.
    DelayedCalls();
    explicit DelayedCalls(RunLoop& loop) : m_loop(loop) {}
    ~DelayedCalls() { cancelPreviousPerformRequests(); }
    // The identity of a target does not move.
    DelayedCalls(const DelayedCalls&) = delete;
    DelayedCalls& operator=(const DelayedCalls&) = delete;

    // A negative delay counts as 0: the call runs on the loop's next turn, never inline.
    void performAfterDelay(double delay, std::function<void()> call);
    void cancelPreviousPerformRequests();
    // Calls still waiting to run.
    size_t pendingCount() const;
    // When the first of them is due, on the loop's clock; none when none waits.
    std::optional<Date> nextCallDate() const;

private:
    RunLoop& m_loop;
    std::vector<detail::RunLoopHandle> m_pending; // may hold calls already made; pruned as it grows
    size_t m_pruneAt = 16;
};

} // namespace platform

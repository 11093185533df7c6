/*
 * Schedules calls on a run loop and keeps their handles, so that the calls still waiting can be
 * counted, dated or cancelled together. The loop, not the list, decides whether a call still
 * waits: handles of calls already made stay in m_pending until performAfterDelay() prunes them,
 * and the queries pass over them.
 */
#include "platform/foundation/DelayedCalls.h"

#include "platform/foundation/RunLoop.h"

#include <algorithm>

namespace platform {

DelayedCalls::DelayedCalls() : m_loop(RunLoop::main()) {}

void DelayedCalls::performAfterDelay(double delay, std::function<void()> call) {
    if (m_pending.size() >= m_pruneAt) {
        std::erase_if(m_pending, [this](RunLoop::Handle h) { return !m_loop.isScheduled(h); });
        // With 40 calls still waiting the next prune comes at 80 handles, so scans stay rare as
        // the list grows.
        m_pruneAt = std::max<size_t>(16, m_pending.size() * 2);
    }
    // The comparison also turns a NaN delay into 0.
    double due = m_loop.clock().now().timeIntervalSinceReferenceDate() + (delay > 0.0 ? delay : 0.0);
    m_pending.push_back(m_loop.schedule(due, 0.0, false, std::move(call)));
}

void DelayedCalls::cancelPreviousPerformRequests() {
    // Cancelling may destroy captures whose destructors schedule more calls on this target;
    // those are new requests and survive.
    std::vector<RunLoop::Handle> pending;
    // Emptied before any cancel, so the loop walks a vector that new calls cannot grow.
    pending.swap(m_pending);
    for (RunLoop::Handle handle : pending)
        m_loop.cancel(handle);
}

std::optional<Date> DelayedCalls::nextCallDate() const {
    std::optional<double> first;
    for (RunLoop::Handle handle : m_pending)
        if (const RunLoop::Slot* slot = m_loop.slotOf(handle))
            if (!first || slot->fireTime < *first)
                first = slot->fireTime;
    if (!first)
        return std::nullopt;
    return Date(*first);
}

size_t DelayedCalls::pendingCount() const {
    return size_t(std::count_if(m_pending.begin(), m_pending.end(),
                                [this](RunLoop::Handle h) { return m_loop.isScheduled(h); }));
}

} // namespace platform

#include "platform/foundation/RunLoop.h"

#include "platform/foundation/ClockSleeper.h"
#include "platform/foundation/Timer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace platform {

namespace {

// The platform's floor for a repeating timer's interval; anything shorter would spin.
constexpr double kMinimumRepeatInterval = 0.0001;

// Orders the heap so that the earliest time, then the earliest scheduled, is on top.
struct Later {
    template <typename E> bool operator()(const E& a, const E& b) const {
        return a.time != b.time ? a.time > b.time : a.order > b.order;
    }
};

} // namespace

RunLoop::RunLoop(Clock* clock) : m_clock(clock) {}

RunLoop::~RunLoop() = default;

RunLoop& RunLoop::main() {
    // Never destroyed, so timers held by objects that outlive main() stay harmless.
    static RunLoop* loop = new RunLoop();
    return *loop;
}

Clock& RunLoop::clock() const {
    return m_clock ? *m_clock : currentClock();
}

Timer RunLoop::scheduleTimer(double interval, bool repeats, std::function<void()> callback) {
    if (std::isnan(interval) || (repeats && interval < kMinimumRepeatInterval))
        interval = repeats ? kMinimumRepeatInterval : 0.0;
    double now = clock().now().timeIntervalSinceReferenceDate();
    return Timer(this, schedule(now + std::max(interval, 0.0), interval, repeats, std::move(callback)));
}

void RunLoop::post(std::function<void()> call) {
    {
        std::lock_guard lock(m_postedMutex);
        m_posted.push_back(std::move(call));
        m_anyPosted.store(true, std::memory_order_release);
    }
    m_wake.notify_one();
}

RunLoop::Handle RunLoop::schedule(double fireTime, double interval, bool repeats,
                                  std::function<void()> callback) {
    uint32_t index;
    if (!m_freeSlots.empty()) {
        index = m_freeSlots.back();
        m_freeSlots.pop_back();
    } else {
        index = uint32_t(m_slots.size());
        m_slots.emplace_back();
    }
    Slot& slot = m_slots[index];
    slot.callback = std::move(callback);
    slot.fireTime = fireTime;
    slot.interval = interval;
    slot.repeats = repeats;
    slot.active = true;
    push(index);
    return {index, slot.generation};
}

void RunLoop::push(uint32_t index) {
    const Slot& slot = m_slots[index];
    m_heap.push_back({slot.fireTime, m_nextOrder++, index, slot.generation});
    std::push_heap(m_heap.begin(), m_heap.end(), Later{});
}

const RunLoop::Slot* RunLoop::slotOf(Handle handle) const {
    if (handle.generation == 0 || handle.slot >= m_slots.size())
        return nullptr;
    const Slot& slot = m_slots[handle.slot];
    return slot.active && slot.generation == handle.generation ? &slot : nullptr;
}

bool RunLoop::isScheduled(Handle handle) const {
    return slotOf(handle) != nullptr;
}

void RunLoop::cancel(Handle handle) {
    if (!slotOf(handle))
        return;
    Slot& slot = m_slots[handle.slot];
    slot.active = false;
    if (slot.firing)
        return; // fire() releases it once the callback has returned
    ++m_staleEvents;
    release(handle.slot);
    compactIfMostlyStale();
}

void RunLoop::release(uint32_t index) {
    Slot& slot = m_slots[index];
    slot.active = false;
    if (++slot.generation == 0)
        slot.generation = 1;
    // Moved out first: destroying captures may re-enter the loop.
    std::function<void()> callback = std::move(slot.callback);
    slot.callback = nullptr;
    m_freeSlots.push_back(index);
}

bool RunLoop::isStale(const Event& event) const {
    const Slot& slot = m_slots[event.slot];
    return !slot.active || slot.generation != event.generation;
}

void RunLoop::dropStaleTop() {
    while (!m_heap.empty() && isStale(m_heap.front())) {
        std::pop_heap(m_heap.begin(), m_heap.end(), Later{});
        m_heap.pop_back();
        if (m_staleEvents > 0)
            --m_staleEvents;
    }
}

void RunLoop::compactIfMostlyStale() {
    // Cancelled items stay in the heap until they reach the top; many cancellations of far-off
    // items (a timer restarted on every touch) would otherwise pile up.
    if (m_staleEvents < 64 || m_staleEvents * 2 < m_heap.size())
        return;
    std::erase_if(m_heap, [this](const Event& e) { return isStale(e); });
    std::make_heap(m_heap.begin(), m_heap.end(), Later{});
    m_staleEvents = 0;
}

void RunLoop::takePosted(double now) {
    if (!m_anyPosted.load(std::memory_order_acquire))
        return;
    {
        std::lock_guard lock(m_postedMutex);
        m_taken.swap(m_posted);
        m_anyPosted.store(false, std::memory_order_relaxed);
    }
    for (auto& call : m_taken)
        schedule(now, 0.0, false, std::move(call));
    m_taken.clear();
}

void RunLoop::fire(const Event& event, Clock& clock) {
    Slot& slot = m_slots[event.slot];
    slot.firing = true;
    if (slot.callback)
        slot.callback();
    // The deque kept `slot` in place even if the callback scheduled more work.
    slot.firing = false;
    if (!slot.active || !slot.repeats) {
        release(event.slot);
        return;
    }
    double next = slot.fireTime + slot.interval;
    double now = clock.now().timeIntervalSinceReferenceDate();
    if (next < now) {
        // Late by more than an interval: skip to the first firing still ahead on the schedule.
        double missed = std::floor((now - slot.fireTime) / slot.interval);
        next = slot.fireTime + (missed + 1.0) * slot.interval;
        if (!(next > now))
            next = now + slot.interval;
    }
    slot.fireTime = next;
    push(event.slot);
}

void RunLoop::waitFor(double seconds) {
    std::unique_lock lock(m_postedMutex);
    auto duration = std::chrono::duration<double>(std::min(seconds, 3600.0));
    m_wake.wait_for(lock, duration, [this] { return !m_posted.empty() || m_stopRequested.load(); });
}

void RunLoop::runUntil(Date end) {
    Clock& clock = this->clock();
    auto* virtualClock = dynamic_cast<VirtualClock*>(&clock);
    if (std::isnan(end.timeIntervalSinceReferenceDate()))
        end = clock.now();
    m_stopRequested.store(false);
    const double movedAtStart = m_wallClockMoved;
    while (!m_stopRequested.load(std::memory_order_relaxed)) {
        const double endTime = end.timeIntervalSinceReferenceDate() + (m_wallClockMoved - movedAtStart);
        double now = clock.now().timeIntervalSinceReferenceDate();
        takePosted(now);
        dropStaleTop();
        if (m_heap.empty() || m_heap.front().time > endTime) {
            if (virtualClock) {
                // Virtual time has nothing to wait for: with no end in sight the run is over.
                if (std::isfinite(endTime))
                    ClockSleeper::advanceTo(*virtualClock, endTime);
                return;
            }
            if (now >= endTime)
                return;
            waitFor(std::min(endTime, m_heap.empty() ? endTime : m_heap.front().time) - now);
            continue;
        }
        Event next = m_heap.front();
        if (virtualClock) {
            // Worker threads sleeping on the clock (ClockSleeper.h) are due items too: their
            // passes due on the way run first.
            ClockSleeper::advanceTo(*virtualClock, next.time);
        } else if (next.time > now) {
            waitFor(next.time - now);
            continue;
        }
        std::pop_heap(m_heap.begin(), m_heap.end(), Later{});
        m_heap.pop_back();
        fire(next, clock);
    }
}

void RunLoop::wallClockMoved(double seconds) {
    if (!std::isfinite(seconds))
        return;
    m_wallClockMoved += seconds;
    // The same shift for every item keeps the heap's order.
    for (Slot& slot : m_slots)
        slot.fireTime += seconds;
    for (Event& event : m_heap)
        event.time += seconds;
}

void RunLoop::runFor(double seconds) {
    runUntil(clock().now().addingTimeInterval(seconds > 0.0 ? seconds : 0.0));
}

void RunLoop::run() {
    runUntil(Date(INFINITY));
}

void RunLoop::stop() {
    {
        std::lock_guard lock(m_postedMutex);
        m_stopRequested.store(true);
    }
    m_wake.notify_all();
}

} // namespace platform

#include "platform/foundation/ClockSleeper.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Thread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace platform {

struct ClockSleepers {
    std::mutex mutex;
    // Every change of a sleeper's state, both ways: the run loop waits for workers to sleep, and
    // workers wait for the run loop to wake them.
    std::condition_variable changed;
    std::vector<ClockSleeper*> all;
    // Read without the lock, so that a run loop with no sleepers pays nothing.
    std::atomic<size_t> count{0};

    static ClockSleepers& shared() {
        static ClockSleepers* sleepers = new ClockSleepers();
        return *sleepers;
    }

    bool anyAwake() const {
        return std::any_of(all.begin(), all.end(),
                           [](const ClockSleeper* s) { return s->m_state == ClockSleeper::State::Awake; });
    }
};

namespace {

// A cancelled thread is looked for this often while it sleeps on a virtual clock, which only the
// run loop moves.
constexpr auto kCancelPoll = std::chrono::milliseconds(5);
// The clock's date and monotonic readings are added up separately: a wake-up this close counts as due.
constexpr double kDueSlack = 1e-9;

} // namespace

ClockSleeper::ClockSleeper() {
    auto& sleepers = ClockSleepers::shared();
    std::lock_guard lock(sleepers.mutex);
    sleepers.all.push_back(this);
    sleepers.count.fetch_add(1);
}

ClockSleeper::~ClockSleeper() {
    auto& sleepers = ClockSleepers::shared();
    {
        std::lock_guard lock(sleepers.mutex);
        std::erase(sleepers.all, this);
        sleepers.count.fetch_sub(1);
    }
    sleepers.changed.notify_all();
}

void ClockSleeper::finish() {
    auto& sleepers = ClockSleepers::shared();
    {
        std::lock_guard lock(sleepers.mutex);
        m_state = State::Finished;
    }
    sleepers.changed.notify_all();
}

void ClockSleeper::sleepFor(double seconds) {
    if (!(seconds > 0.0))
        return;
    auto& sleepers = ClockSleepers::shared();
    auto* clock = dynamic_cast<VirtualClock*>(&currentClock());
    std::unique_lock lock(sleepers.mutex);
    m_state = State::Sleeping;
    m_clock = clock;
    if (!clock) {
        lock.unlock();
        sleepers.changed.notify_all();
        Thread::sleepForTimeInterval(seconds);
        lock.lock();
        m_state = State::Awake;
        return;
    }
    m_wakeAt = clock->monotonic() + seconds;
    sleepers.changed.notify_all();
    const Thread* self = Thread::current();
    while (m_state == State::Sleeping && !(self && self->isCancelled()))
        sleepers.changed.wait_for(lock, kCancelPoll);
    m_state = State::Awake;
}

void ClockSleeper::advanceTo(VirtualClock& clock, double date) {
    auto& sleepers = ClockSleepers::shared();
    if (sleepers.count.load() == 0) {
        clock.advanceTo(Date(date));
        return;
    }
    std::unique_lock lock(sleepers.mutex);
    for (;;) {
        sleepers.changed.wait(lock, [&] { return !sleepers.anyAwake(); });
        ClockSleeper* first = nullptr;
        for (ClockSleeper* s : sleepers.all) {
            if (s->m_state == State::Sleeping && s->m_clock == &clock &&
                (!first || s->m_wakeAt < first->m_wakeAt))
                first = s;
        }
        if (!first)
            break;
        const double wakeDate =
            clock.now().timeIntervalSinceReferenceDate() + std::max(0.0, first->m_wakeAt - clock.monotonic());
        if (wakeDate > date)
            break;
        clock.advanceTo(Date(wakeDate));
        const double due = clock.monotonic() + kDueSlack;
        for (ClockSleeper* s : sleepers.all) {
            if (s == first || (s->m_state == State::Sleeping && s->m_clock == &clock && s->m_wakeAt <= due))
                s->m_state = State::Awake;
        }
        sleepers.changed.notify_all();
    }
    clock.advanceTo(Date(date));
}

} // namespace platform

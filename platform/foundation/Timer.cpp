/*
 * A Timer is a loop pointer and a slot handle; each query looks the handle up in the loop, so a
 * finished item reads as invalid without the loop having to tell its Timer.
 */
#include "platform/foundation/Timer.h"

#include "platform/foundation/RunLoop.h"

#include <utility>

namespace platform {

Timer Timer::scheduled(double interval, bool repeats, std::function<void()> callback) {
    return RunLoop::main().scheduleTimer(interval, repeats, std::move(callback));
}

// The source is left empty, so its destructor cancels nothing.
Timer::Timer(Timer&& other) noexcept
    : m_loop(std::exchange(other.m_loop, nullptr)), m_handle(std::exchange(other.m_handle, {})) {}

Timer& Timer::operator=(Timer&& other) noexcept {
    if (this != &other) {
        // The firing held so far is cancelled before the new one is taken over; a self-move keeps
        // its timer.
        invalidate();
        m_loop = std::exchange(other.m_loop, nullptr);
        m_handle = std::exchange(other.m_handle, {});
    }
    return *this;
}

void Timer::invalidate() {
    if (m_loop)
        m_loop->cancel(m_handle);
    m_loop = nullptr;
    m_handle = {};
}

bool Timer::isValid() const {
    return m_loop && m_loop->isScheduled(m_handle);
}

Date Timer::fireDate() const {
    const RunLoop::Slot* slot = m_loop ? m_loop->slotOf(m_handle) : nullptr;
    return slot ? Date(slot->fireTime) : Date();
}

double Timer::timeInterval() const {
    const RunLoop::Slot* slot = m_loop ? m_loop->slotOf(m_handle) : nullptr;
    return slot && slot->repeats ? slot->interval : 0.0;
}

} // namespace platform

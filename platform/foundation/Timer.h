#pragma once

// A scheduled firing on a run loop, held by the object that needs it. Destroying or reassigning
// the Timer invalidates it, so an owner's timers cannot outlive it. A callback may invalidate its
// own timer or replace it with a new one (m_timer = loop.scheduleTimer(...)).
//
//   class Stopwatch {
//       platform::Timer m_timer;
//       void start() { m_timer = platform::Timer::scheduled(1.0, true, [this] { check(); }); }
//   };
//
// A one-shot timer stays valid while its callback runs and becomes invalid once it returns.

#include "platform/foundation/Date.h"
#include "platform/foundation/RunLoopHandle.h"

#include <functional>

namespace platform {

class RunLoop;

class Timer {
public:
    Timer() = default;
    ~Timer() { invalidate(); }
    Timer(Timer&& other) noexcept;
    Timer& operator=(Timer&& other) noexcept;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // On the main run loop.
    [[nodiscard]] static Timer scheduled(double interval, bool repeats, std::function<void()> callback);

    void invalidate();
    bool isValid() const;
    // When it fires next (a default Date when invalid).
    Date fireDate() const;
    // The repeat interval; 0 for a one-shot timer, as on the platform.
    double timeInterval() const;

private:
    friend class RunLoop;
    Timer(RunLoop* loop, detail::RunLoopHandle handle) : m_loop(loop), m_handle(handle) {}

    RunLoop* m_loop = nullptr;
    detail::RunLoopHandle m_handle;
};

} // namespace platform

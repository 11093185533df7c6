#pragma once

// Posts the application's significant time change at every local midnight, and at once when the
// device's clock or time zone is changed (clockChanged), as the device does. A stopped monitor
// is silent until started again.

#include "platform/foundation/Timer.h"

namespace platform {

class TimeChangeMonitor {
public:
    void start();
    void stop();
    bool isRunning() const { return m_running; }
    void clockChanged();

private:
    void scheduleNextMidnight();

    Timer m_midnight;
    bool m_running = false;
};

} // namespace platform

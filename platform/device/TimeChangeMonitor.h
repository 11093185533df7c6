#pragma once

// Posts the application's significant time change at every local midnight, and at once when the
// device's clock or time zone is changed (clockChanged), as the device does.

#include "platform/foundation/Timer.h"

namespace platform {

class TimeChangeMonitor {
public:
    void start();
    void stop() { m_midnight.invalidate(); }
    void clockChanged();

private:
    void scheduleNextMidnight();

    Timer m_midnight;
};

} // namespace platform

#pragma once

// Posts "UsageHeartBeatNotification" on the default notification centre at a fixed interval,
// from the main run loop. One per process, made by the first createAndStartInstance().

#include "platform/foundation/Timer.h"

class UsageHeartBeater {
public:
    static void createAndStartInstance(double interval);
    // Tests: stops and forgets the instance.
    static void reset();

private:
    platform::Timer m_timer;
};

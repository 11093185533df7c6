#pragma once

// Posts "UsageHeartBeatNotification" on the default notification centre at a fixed interval,
// from the main run loop. One per process, made by the first createAndStartInstance(); later calls
// keep the first timer and its interval.

#include "platform/foundation/Timer.h"

class UsageHeartBeater {
public:
    static UsageHeartBeater* createAndStartInstance(double interval);
    // The instance, or none before the first createAndStartInstance().
    static UsageHeartBeater* instance();
    void start(double interval);
    static void heartBeat();
    // Tests: stops and forgets the instance.
    static void reset();

private:
    platform::Timer m_timer;
};

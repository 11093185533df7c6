/*
 * Holds one process-wide repeating timer whose ticks are posted as a notification. A mutex guards
 * creation, lookup and reset of the instance.
 */
#include "diagnostics/analytics/UsageHeartBeater.h"

#include "model/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"

#include <memory>
#include <mutex>

namespace {

std::mutex g_mutex;
std::unique_ptr<UsageHeartBeater> g_instance;

} // namespace

UsageHeartBeater* UsageHeartBeater::createAndStartInstance(double interval) {
    std::lock_guard lock(g_mutex);
    if (!g_instance) {
        g_instance = std::make_unique<UsageHeartBeater>();
        g_instance->start(interval);
    }
    return g_instance.get();
}

UsageHeartBeater* UsageHeartBeater::instance() {
    std::lock_guard lock(g_mutex);
    // The pointer is not owning: it is valid only until reset().
    return g_instance.get();
}

void UsageHeartBeater::start(double interval) {
    // The callback captures nothing, so a tick does not depend on the instance.
    m_timer = platform::Timer::scheduled(interval, true, [] { heartBeat(); });
}

void UsageHeartBeater::heartBeat() {
    platform::post(note::UsageHeartBeatNotification);
}

void UsageHeartBeater::reset() {
    std::lock_guard lock(g_mutex);
    g_instance.reset();
}

#include "diagnostics/analytics/UsageHeartBeater.h"

#include "model/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"

#include <memory>
#include <mutex>

namespace {

std::mutex g_mutex;
std::unique_ptr<UsageHeartBeater> g_instance;

} // namespace

void UsageHeartBeater::createAndStartInstance(double interval) {
    std::lock_guard lock(g_mutex);
    if (g_instance)
        return;
    g_instance = std::make_unique<UsageHeartBeater>();
    g_instance->m_timer =
        platform::Timer::scheduled(interval, true, [] { platform::post(note::UsageHeartBeatNotification); });
}

void UsageHeartBeater::reset() {
    std::lock_guard lock(g_mutex);
    g_instance.reset();
}

/*
 * Keeps the device's network flags in one atomic and reports their changes to started notifiers.
 * setDeviceFlags copies the list of weak watches and queues a main-thread call for each; a watch
 * whose owner has stopped or gone no longer locks and is skipped.
 */
#include "platform/net/Reachability.h"

#include "platform/foundation/RunLoop.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace platform {

struct Reachability::Watch {
    std::function<void(uint32_t)> callback; // main thread only
};

namespace {

std::atomic<uint32_t> g_deviceFlags{Reachability::kReachable};
std::mutex g_watchesMutex;
std::vector<std::weak_ptr<Reachability::Watch>>& watches() {
    static auto* list = new std::vector<std::weak_ptr<Reachability::Watch>>();
    return *list;
}

void notify(std::weak_ptr<Reachability::Watch> watch, uint32_t flags) {
    RunLoop::performOnMain([watch = std::move(watch), flags] {
        // Held for the call: the callback may destroy the Reachability that owns the watch.
        if (auto live = watch.lock(); live && live->callback) {
            // A copy runs, since stopNotifier called from inside it empties the watch's own
            // function.
            auto callback = live->callback;
            callback(flags);
        }
    });
}

} // namespace

uint32_t Reachability::deviceFlags() {
    return g_deviceFlags.load(std::memory_order_acquire);
}

void Reachability::setDeviceFlags(uint32_t flags) {
    // Setting the same flags again queues nothing.
    if (g_deviceFlags.exchange(flags, std::memory_order_acq_rel) == flags)
        return;
    std::vector<std::weak_ptr<Watch>> current;
    {
        std::lock_guard lock(g_watchesMutex);
        // Stopped notifiers leave expired entries behind, cleared out here at the next change.
        std::erase_if(watches(), [](const auto& w) { return w.expired(); });
        current = watches();
    }
    for (auto& watch : current)
        notify(watch, flags);
}

Reachability::Reachability(std::string hostName) : m_hostName(std::move(hostName)) {}

Reachability::~Reachability() {
    stopNotifier();
}

void Reachability::startNotifier(std::function<void(uint32_t)> callback) {
    stopNotifier();
    m_watch = std::make_shared<Watch>();
    m_watch->callback = std::move(callback);
    {
        std::lock_guard lock(g_watchesMutex);
        // Registered before the flags are read below, so a change in between still reaches this
        // watch, at worst twice.
        watches().push_back(m_watch);
    }
    notify(m_watch, deviceFlags());
}

void Reachability::stopNotifier() {
    if (!m_watch)
        return;
    m_watch->callback = nullptr;
    m_watch.reset();
}

} // namespace platform

/*
 * Runs an action at once or parks it in a notifier, whose existence alone marks the wait.
 */
#include "ads/inhouse/WhenReachable.h"

#include "platform/net/Reachability.h"

WhenReachable::WhenReachable() = default;
WhenReachable::~WhenReachable() = default;

void WhenReachable::run(std::function<void()> action) {
    cancel();
    if (platform::Reachability::isNetworkReachable()) {
        action();
        return;
    }
    m_reachability = std::make_unique<platform::Reachability>("");
    m_reachability->startNotifier([this, action = std::move(action)](uint32_t flags) {
        if (!(flags & platform::Reachability::kReachable))
            return;
        auto once = action; // the notifier that holds it goes with cancel()
        cancel();
        // Comes after cancel(), so an action that calls run() again keeps its new wait instead of
        // having it cancelled.
        once();
    });
}

void WhenReachable::cancel() {
    m_reachability.reset();
}

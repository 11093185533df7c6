#pragma once

// A launch's one-off request (the install tracker, the download ping) that waits for the network
// as a phone's connection waits for its radio: run at once when the device can reach the
// network, else at the first change that makes it reachable, and then never again. Main thread.

#include <functional>
#include <memory>

namespace platform {
class Reachability;
}

class WhenReachable {
public:
    WhenReachable();
    ~WhenReachable();
    WhenReachable(const WhenReachable&) = delete;
    WhenReachable& operator=(const WhenReachable&) = delete;

    // Replaces an action still waiting.
    void run(std::function<void()> action);
    bool waiting() const { return m_reachability != nullptr; }
    void cancel();

private:
    std::unique_ptr<platform::Reachability> m_reachability;
};

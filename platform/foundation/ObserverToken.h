#pragma once

// A registration with a NotificationCenter. Destroying or resetting the token unregisters the
// handler, so an observer that keeps its tokens as members cannot be called after it is gone.
// Removing the observer from the centre by other means first is harmless.

#include <cstdint>
#include <string>

namespace platform {

class NotificationCenter;

class [[nodiscard]] ObserverToken {
public:
    ObserverToken() = default;
    ~ObserverToken() { reset(); }
    ObserverToken(ObserverToken&& other) noexcept;
    ObserverToken& operator=(ObserverToken&& other) noexcept;
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;

    void reset();

private:
    friend class NotificationCenter;
    ObserverToken(NotificationCenter* center, std::string name, uint64_t id)
        : m_center(center), m_name(std::move(name)), m_id(id) {}

    NotificationCenter* m_center = nullptr;
    std::string m_name;
    uint64_t m_id = 0;
};

} // namespace platform

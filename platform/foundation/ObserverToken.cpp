/*
 * Hands a registration from token to token and ends it on reset; a null m_center marks a token
 * that owns nothing, so resetting it again does nothing.
 */
#include "platform/foundation/ObserverToken.h"

#include "platform/foundation/NotificationCenter.h"

#include <utility>

namespace platform {

ObserverToken::ObserverToken(ObserverToken&& other) noexcept
    : m_center(std::exchange(other.m_center, nullptr)), m_name(std::move(other.m_name)),
      m_id(std::exchange(other.m_id, 0)) {}

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept {
    if (this != &other) {
        // The registration held so far must end before its name and id are overwritten.
        reset();
        m_center = std::exchange(other.m_center, nullptr);
        m_name = std::move(other.m_name);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void ObserverToken::reset() {
    if (m_center)
        m_center->removeRegistration(m_name, m_id);
    m_center = nullptr;
    m_id = 0;
}

} // namespace platform

/*
 * Keeps one shared sensor's flags in step: covered is true only while monitoring is on, and
 * monitoring is on only while supported.
 */
#include "platform/ui/ProximitySensor.h"

#include "platform/foundation/NotificationCenter.h"

namespace platform {

ProximitySensor& ProximitySensor::shared() {
    static ProximitySensor sensor;
    return sensor;
}

// Restores the defaults without posting, even if the sensor was covered.
void ProximitySensor::reset() {
    *this = ProximitySensor();
}

void ProximitySensor::setSupported(bool supported) {
    m_supported = supported;
    if (!supported)
        setMonitoringEnabled(false);
}

void ProximitySensor::setMonitoringEnabled(bool enabled) {
    m_enabled = enabled && m_supported;
    // Uncovering is a change too; the flag falls before the post, so observers read the new state.
    if (!m_enabled && m_covered) {
        m_covered = false;
        NotificationCenter::defaultCenter().post(kStateDidChange, this);
    }
}

void ProximitySensor::setCovered(bool covered) {
    if (!m_enabled || covered == m_covered)
        return;
    m_covered = covered;
    NotificationCenter::defaultCenter().post(kStateDidChange, this);
}

} // namespace platform

#pragma once

// The proximity sensor of the device: monitoring is switched on and off by the application;
// while it is on, the device reports whether something covers the sensor, and every change posts
// "UIDeviceProximityStateDidChangeNotification". A device without the sensor never turns
// monitoring on.

#include "platform/foundation/NotificationName.h"

namespace platform {

class ProximitySensor {
public:
    static constexpr NotificationName kStateDidChange{"UIDeviceProximityStateDidChangeNotification"};

    static ProximitySensor& shared();
    void reset();

    bool isSupported() const { return m_supported; }
    void setSupported(bool supported);
    bool isMonitoringEnabled() const { return m_enabled; }
    void setMonitoringEnabled(bool enabled);
    // True while covered (the phone held against the body).
    bool proximityState() const { return m_covered; }
    // The device's report; ignored while monitoring is off.
    void setCovered(bool covered);

private:
    ProximitySensor() = default;

    bool m_supported = true;
    bool m_enabled = false;
    bool m_covered = false;
};

} // namespace platform

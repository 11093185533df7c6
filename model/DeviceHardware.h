#pragma once

// What kind of phone the application runs on, from the hardware model string: a type number, a
// display name and the capability bits that decide whether location, its power modes and the
// proximity sensor are used. Everything is computed afresh from the device on each call.

#include "platform/foundation/Device.h"

#include <cstdint>
#include <optional>
#include <string>

class DeviceHardware {
public:
    static constexpr int32_t kCapabilityGPS = 0x1;
    static constexpr int32_t kCapabilityProximity = 0x80;
    static constexpr int32_t kCapabilityLowPowerGPS = 0x1000;

    explicit DeviceHardware(const platform::Device& device = platform::Device::current())
        : m_device(device) {}

    std::string platform() const;
    int32_t platformType() const;
    std::optional<std::string> platformString() const;
    int32_t platformCapabilities() const;

private:
    const platform::Device& m_device;
};

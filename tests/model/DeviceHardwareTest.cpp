/*
 * Checks how a device's model string turns into a type number, an optional display name and a set
 * of capability bits. The first test runs a table, with a new device and a new DeviceHardware for
 * each row. The second keeps one pair alive and changes the model between reads, so it covers
 * answers being worked out from the device at the time of the call.
 */
#include "model/DeviceHardware.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceHardwareTest, modelStringsMapToTypeNameAndCapabilities) {
    struct Case {
        const char* model;
        int32_t type;
        const char* name; // nullptr: no display name
        int32_t capabilities;
    };
    const Case cases[] = {
        {"i386", 1, "Simulator", 0},
        {"iPhone1,1", 2, "iPhone 1G", 0x00FE},
        {"iPhone1,2", 4, "iPhone 3G", 0x00FF},
        {"iPhone2,1", 5, "iPhone 3Gs", 0x21FF},
        {"iPhone3,1", 6, "iPhone 4", 0x37FF},
        {"iPhone3,3", 7, "iPhone 4 CDMA", 0x37FF},
        {"iPhone4,1", 8, "iPhone 4S", 0x3FFF},
        // Models without a row of their own fall to their family.
        {"iPhone3,2", 12, "Unknown iPhone", 0x3FFF},
        {"iPhone5,1", 12, "Unknown iPhone", 0x3FFF},
        {"iPod1,1", 3, "iPod touch 1G", 0},
        {"iPod4,1", 11, "iPod touch 4G", 0x261E},
        {"iPod5,1", 13, "Unknown iPod", 0x261E},
        {"iPad1,1", 14, "iPad", 0x311B},
        {"iPad2,3", 17, "iPad 2 CDMA", 0x331F},
        {"iPad3,3", 20, "iPad 3 CDMA", 0x3F1F},
        {"iPad4,1", 21, "Unknown iPad", 0x3F1F},
        {"x86_64", 0, nullptr, 0},
        {"", 0, nullptr, 0},
        {"iphone4,1", 0, nullptr, 0}, // prefixes are case-sensitive
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        platform::Device device;
        device.model = c.model;
        DeviceHardware hardware(device);
        EXPECT_EQ(hardware.platform(), c.model);
        EXPECT_EQ(hardware.platformType(), c.type);
        // A null name has to become nullopt here, because building a std::string from a null
        // pointer is undefined. The comparison also tells "no name" apart from an empty name.
        EXPECT_EQ(hardware.platformString(), c.name ? std::optional<std::string>(c.name) : std::nullopt);
        EXPECT_EQ(hardware.platformCapabilities(), c.capabilities);
    }
}

TEST(DeviceHardwareTest, answersFollowTheDeviceAndTheDefaultIsAnIPhone4S) {
    platform::Device device;
    DeviceHardware hardware(device);
    EXPECT_EQ(hardware.platformType(), 8);
    // The model changes after hardware was built, so a copy taken in the constructor would still
    // answer 8.
    device.model = "iPhone2,1";
    EXPECT_EQ(hardware.platformType(), 5);
    EXPECT_EQ(hardware.platformCapabilities() & DeviceHardware::kCapabilityLowPowerGPS, 0);
}

} // namespace

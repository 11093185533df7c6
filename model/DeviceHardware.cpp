/*
 * Looks the device's model string up in a fixed table and answers with a type number, a name or
 * capability bits. The string is matched by prefix to get the type, and the name and bits are then
 * found by that type. A string that no row matches gives type 0, no name and no capabilities.
 */
#include "model/DeviceHardware.h"

#include <array>
#include <string_view>

namespace {

struct Model {
    std::string_view prefix;
    int32_t type;
    std::string_view name;
    // Holds the kCapability bits: 0x00FE has proximity (0x80) but not GPS (0x1), while 0x37FF has
    // both and low-power GPS (0x1000).
    int32_t capabilities;
};

// Tested in this order; the first prefix that matches wins, so the bare family names come after
// the models they would otherwise swallow.
constexpr std::array kModels{
    Model{"i386", 1, "Simulator", 0},
    Model{"iPhone1,1", 2, "iPhone 1G", 0x00FE},
    Model{"iPhone1,2", 4, "iPhone 3G", 0x00FF},
    Model{"iPhone2,1", 5, "iPhone 3Gs", 0x21FF},
    Model{"iPhone3,1", 6, "iPhone 4", 0x37FF},
    Model{"iPhone3,3", 7, "iPhone 4 CDMA", 0x37FF},
    Model{"iPhone4,1", 8, "iPhone 4S", 0x3FFF},
    Model{"iPhone", 12, "Unknown iPhone", 0x3FFF},
    Model{"iPod1,1", 3, "iPod touch 1G", 0},
    Model{"iPod2,1", 9, "iPod touch 2G", 0x001A},
    Model{"iPod3,1", 10, "iPod touch 3G", 0x001A},
    Model{"iPod4,1", 11, "iPod touch 4G", 0x261E},
    Model{"iPod", 13, "Unknown iPod", 0x261E},
    Model{"iPad1,1", 14, "iPad", 0x311B},
    Model{"iPad2,1", 15, "iPad 2 WiFi", 0x311F},
    Model{"iPad2,2", 16, "iPad 2 3G", 0x331F},
    Model{"iPad2,3", 17, "iPad 2 CDMA", 0x331F},
    Model{"iPad3,1", 18, "iPad 3 WiFi", 0x3F1F},
    Model{"iPad3,2", 19, "iPad 3 4G", 0x3F1F},
    Model{"iPad3,3", 20, "iPad 3 CDMA", 0x3F1F},
    Model{"iPad", 21, "Unknown iPad", 0x3F1F},
};

// Each type must stay unique in the table, since the first row with the number wins. No row has 0,
// so 0 gives null.
const Model* modelOfType(int32_t type) {
    for (const auto& model : kModels) {
        if (model.type == type)
            return &model;
    }
    return nullptr;
}

} // namespace

std::string DeviceHardware::platform() const {
    return m_device.model;
}

int32_t DeviceHardware::platformType() const {
    const std::string model = platform();
    for (const auto& entry : kModels) {
        // "iPhone3,2" has no row of its own and falls through to the bare "iPhone" row, type 12.
        if (model.starts_with(entry.prefix))
            return entry.type;
    }
    return 0;
}

std::optional<std::string> DeviceHardware::platformString() const {
    if (const Model* model = modelOfType(platformType()))
        return std::string(model->name);
    return std::nullopt;
}

int32_t DeviceHardware::platformCapabilities() const {
    const Model* model = modelOfType(platformType());
    return model ? model->capabilities : 0;
}

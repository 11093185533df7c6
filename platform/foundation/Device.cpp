/*
 * Creates the current device on first use and names each start with a fresh UUID.
 */
#include "platform/foundation/Device.h"

#include "platform/foundation/Uuid.h"

namespace platform {

Device& Device::current() {
    static Device device;
    return device;
}

std::string Device::newStartIdentifier() {
    return Uuid::newUuidString();
}

} // namespace platform

#pragma once

// The identifiers the analytics report carries for the device. The two that the agent once
// derived from the network hardware address are sent empty: an unsalted hash of a 48-bit address
// is a permanent hardware identifier in all but name. The third is a generated identifier,
// "ID" + a random UUID (38 characters), kept with its checksum (8 hexadecimal digits, 46
// characters in all) in the application's own Library folder, not in a store that outlives the
// application: once the application is removed, nothing is left that would tie a new installation
// to the same device.
//
// Status of a look-up: 1 nothing stored, 2 a valid identifier found, 3 the checksum did not
// match, 4 the stored text had the wrong length. After 1, 3 or 4 a new identifier is stored.

#include "platform/foundation/Value.h"

#include <cstdint>
#include <string>

class UsageDeviceIdentifiers {
public:
    static platform::Data getMACBasedUID() { return {}; }
    static platform::Data getMACUID() { return {}; }
    static std::string getCFUUIDBasedUIDAndStatus(int32_t& status);
    // A new random UUID, 36 characters, upper-case hexadecimal in groups of 8-4-4-4-12.
    static std::string generateCFUUID();
    static std::string generateCFUUIDBasedUID();
    // The identifier's UTF-8 bytes as one big-endian number, reduced by 0xB2733599 (see .cpp).
    static uint32_t generateCFUUIDBasedUIDChecksum(const std::string& identifier);
    static std::string getCFUUIDBasedUIDWithChecksum(const std::string& identifier);
    static double reduceLocationPrecision(double value);
    // The 20-byte SHA-1 digest.
    static platform::Data hashData(const platform::Data& data);
    // Lower-case hexadecimal, two digits a byte, no separators.
    static std::string hashDataToHexString(const uint8_t* bytes, size_t length);
    // "2:<hex>,4:<hex>,3:<generated identifier>": the three identifiers with their report types.
    static std::string usageIDsList();
    // The generated identifier's file, in the Library folder.
    static constexpr const char* kStoreName = "com.zirezudiz.usage.identifier";
    static std::string storePath();
};

// Property-list reading must give a value or an error for any bytes, and what it reads must
// write back and read again to the same value.

#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::LogCapture quiet;
    auto value = platform::parsePropertyList(data, size);
    if (!value)
        return 0;
    auto binary = platform::serializePropertyList(*value, platform::PropertyListFormat::Binary);
    if (!binary)
        return 0; // e.g. a null read from a foreign file has no form of its own
    auto again = platform::parsePropertyList(*binary);
    // NaN never equals itself, so compare the re-serialised bytes instead of the values.
    if (!again ||
        platform::serializePropertyList(*again, platform::PropertyListFormat::Binary).value() != *binary)
        std::abort();
    return 0;
}

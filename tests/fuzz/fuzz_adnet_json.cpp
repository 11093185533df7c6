// The ad SDK's JSON scanner on arbitrary bytes: it must never crash, and what it reads must
// write and read back to the same value.
#include "ads/adnet/ADN_JXJSON.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ADN_JXJSON json;
    auto value = json.fragmentWithString(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value)
        return 0;
    auto text = json.stringWithFragment(*value);
    if (!text)
        std::abort();
    auto again = json.fragmentWithString(*text);
    if (!again || !(*again == *value))
        std::abort();
    return 0;
}

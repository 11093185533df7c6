#pragma once

// Lays out hand-made binary property lists for the reader tests, so each one can break exactly
// one rule of the format.

#include "platform/foundation/Value.h"

#include <cstdint>
#include <vector>

namespace testing_support {

struct BinaryPlistLayout {
    std::vector<platform::Data> objects; // each object's encoded bytes, references already in them
    uint64_t top = 0;
    uint8_t offsetSize = 1;
    uint8_t refSize = 1;
    // Overrides for broken trailers; zero keeps the computed value.
    uint64_t objectCountOverride = 0;
    uint64_t tableOffsetOverride = 0;
};

inline platform::Data buildBinaryPlist(const BinaryPlistLayout& layout) {
    platform::Data out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<uint64_t> offsets;
    for (const auto& object : layout.objects) {
        offsets.push_back(out.size());
        out.insert(out.end(), object.begin(), object.end());
    }
    const auto put = [&out](uint64_t v, size_t width) {
        for (size_t i = width; i-- > 0;)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    const uint64_t table = out.size();
    for (uint64_t offset : offsets)
        put(offset, layout.offsetSize);
    out.insert(out.end(), 6, 0);
    out.push_back(layout.offsetSize);
    out.push_back(layout.refSize);
    put(layout.objectCountOverride ? layout.objectCountOverride : offsets.size(), 8);
    put(layout.top, 8);
    put(layout.tableOffsetOverride ? layout.tableOffsetOverride : table, 8);
    return out;
}

} // namespace testing_support

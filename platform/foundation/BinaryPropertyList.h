#pragma once

// The binary property-list format ("bplist00"): the engine under PropertyList.h. Use the
// functions of PropertyList.h; these do no logging of their own.

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

namespace platform {

Expected<Value> readBinaryPropertyList(const uint8_t* bytes, size_t size);
Expected<Data> writeBinaryPropertyList(const Value& value);

} // namespace platform

#pragma once

// The binary property-list format ("bplist00"): the engine under PropertyList.h. Use the
// functions of PropertyList.h; these do no logging of their own.

#include "platform/foundation/Expected.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"

namespace platform {

// An array inside one of the top object's members (a keyed archive's object record) longer than
// innerArrayLimit is refused before its entries are made: each entry can be a one-byte reference
// to one shared number, so without a limit a file makes many times its size in values.
Expected<Value> readBinaryPropertyList(const uint8_t* bytes, size_t size,
                                       uint64_t innerArrayLimit = kAnyArrayLength);
Expected<Data> writeBinaryPropertyList(const Value& value);

} // namespace platform

#pragma once

// The XML property-list format: the engine under PropertyList.h. Use the functions of
// PropertyList.h; these do no logging of their own.

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

namespace platform {

Expected<Value> readXmlPropertyList(const uint8_t* bytes, size_t size);
Expected<Data> writeXmlPropertyList(const Value& value);

} // namespace platform

#pragma once

// The notice files' dictionary blocks: a keyed archive whose root object holds one dictionary.

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

namespace crnotice {

platform::Expected<platform::Data> archiveDictionary(const platform::Dictionary& dictionary);
platform::Expected<platform::Dictionary> unarchiveDictionary(const uint8_t* bytes, size_t size);

} // namespace crnotice

#pragma once

// Lets GoogleTest print values in failure messages the way the platform describes them.

#include "platform/foundation/Value.h"

#include <ostream>

namespace platform {
inline void PrintTo(const Value& value, std::ostream* out) {
    *out << value.description();
}
} // namespace platform

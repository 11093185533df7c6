#pragma once

// What an observer receives: the name that was posted, the sender (an identity only, may be
// null) and the optional user information. It lives for the duration of the delivery; copy what
// you keep.

#include "platform/foundation/Value.h"

#include <string_view>

namespace platform {

struct Notification {
    std::string_view name;
    const void* object = nullptr;
    const Dictionary* userInfo = nullptr; // null: none
};

} // namespace platform

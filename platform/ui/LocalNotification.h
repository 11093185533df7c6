#pragma once

// A notice the system shows at a set time even when the application is in the background.

#include "platform/foundation/Date.h"

#include <string>

namespace platform {

struct LocalNotification {
    Date fireDate;
    // Empty: the default (local) time zone.
    std::string timeZone;
    std::string alertBody;
    std::string alertAction;
    // Empty: no sound.
    std::string soundName;
    int applicationIconBadgeNumber = 0;
};

} // namespace platform

#pragma once

// The application object's life-cycle notifications. They live below the UI toolkit so that parts
// without a user interface (the engine) can observe them; `Application` offers them as its own.

#include "platform/foundation/NotificationName.h"

namespace platform {

struct ApplicationNotifications {
    static constexpr NotificationName kWillResignActive{"UIApplicationWillResignActiveNotification"};
    static constexpr NotificationName kDidBecomeActive{"UIApplicationDidBecomeActiveNotification"};
    static constexpr NotificationName kDidEnterBackground{"UIApplicationDidEnterBackgroundNotification"};
    static constexpr NotificationName kWillEnterForeground{"UIApplicationWillEnterForegroundNotification"};
    static constexpr NotificationName kWillTerminate{"UIApplicationWillTerminateNotification"};
    static constexpr NotificationName kDidReceiveMemoryWarning{
        "UIApplicationDidReceiveMemoryWarningNotification"};
    static constexpr NotificationName kSignificantTimeChange{
        "UIApplicationSignificantTimeChangeNotification"};
};

} // namespace platform

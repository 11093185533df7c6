#include "platform/ui/DeviceOrientation.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"

namespace platform {

DeviceOrientation& DeviceOrientation::shared() {
    static DeviceOrientation orientation;
    return orientation;
}

bool DeviceOrientation::turn(int orientation) {
    if (orientation < 1 || orientation > 6)
        return false;
    if (orientation == m_orientation)
        return true;
    m_orientation = orientation;
    // The status bar is already turned when observers hear of it, as they read it.
    if (isInterfaceOrientation(orientation))
        Application::shared().setStatusBarOrientation(orientation);
    NotificationCenter::defaultCenter().post(kDidChange, this);
    return true;
}

} // namespace platform

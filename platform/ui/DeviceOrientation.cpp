#include "platform/ui/DeviceOrientation.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"

#include <numbers>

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

// With the home button on the right (3) the phone was turned a quarter anticlockwise, so the
// screen turns its content a quarter clockwise; on the left (4), a quarter the other way.
double DeviceOrientation::uprightRotation(int interfaceOrientation) {
    constexpr double kQuarter = std::numbers::pi / 2;
    switch (interfaceOrientation) {
    case 2:
        return 2 * kQuarter;
    case 3:
        return kQuarter;
    case 4:
        return -kQuarter;
    default:
        return 0.0;
    }
}

} // namespace platform

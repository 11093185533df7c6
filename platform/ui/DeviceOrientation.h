#pragma once

// The way the phone is held. The simulated device turns it (the script's "rotate"); every
// change posts "UIDeviceOrientationDidChangeNotification". The status bar turns with the phone
// into the four ways an interface can take, and stays as it was while the phone lies face up or
// face down. Nothing turns the phone by itself: it stays upright unless turned.
//
// Numbers as the platform's: 1 portrait, 2 upside down, 3 landscape left (home button on the
// right), 4 landscape right, 5 face up, 6 face down; 0 unknown. The status bar's numbers for
// the first four are the same (Application::statusBarOrientation).

#include "platform/foundation/NotificationName.h"

namespace platform {

class DeviceOrientation {
public:
    static constexpr NotificationName kDidChange{"UIDeviceOrientationDidChangeNotification"};
    // How long the platform takes to turn the status bar and what follows it.
    static constexpr double kStatusBarRotationDuration = 0.3;

    static DeviceOrientation& shared();
    void reset() { m_orientation = 1; }

    int orientation() const { return m_orientation; }
    // The device's report; unknown numbers are refused (false), the same way again changes nothing.
    bool turn(int orientation);
    static bool isInterfaceOrientation(int orientation) { return orientation >= 1 && orientation <= 4; }
    // The turn (View::setRotation) that shows a screen upright to someone holding the phone the
    // way the status bar says; 0 for portrait and for anything that is no interface orientation.
    static double uprightRotation(int interfaceOrientation);

private:
    DeviceOrientation() = default;

    int m_orientation = 1;
};

} // namespace platform

#pragma once

// The phone's vibration motor. The simulated device has none: it counts each buzz, and the
// screen's text dump shows the count ("Vibrator buzzes=2"), so a script can see that one came.

namespace platform {

class Vibrator {
public:
    // One short buzz, as the phone's vibrate alert sound gives.
    static void vibrate();
    static int buzzes();
    static void reset();
};

} // namespace platform

#pragma once

// The device signals the click-signal module may read (ADNClickSignals): the last accelerometer
// sample, the visible view tree, the network's reachability flags. All class operations, main
// thread only.
//
//   ADNGestureUtil::initGestures();             // from the ad-load entry
//   auto sample = ADNGestureUtil::accelerometerSnapshot(); // x, y, z in g x 100, seconds
//   auto views = ADNGestureUtil::walkViews("Button:Control:View:Responder");
//
// Motion: the SDK watches the application's samples as an observer beside its accelerometer
// delegate, never in its place. So it keeps no reference to the application's delegate (which
// may be destroyed while an ad is up), calls nothing after it is gone, and sees nothing while
// the application takes no samples: it never turns motion on for itself.
//
// Nothing read here leaves the device unless the module writes it into a request or a click,
// and this build's module writes nothing.

#include "platform/foundation/Value.h"

#include <array>
#include <cstdint>
#include <string>

namespace platform {
class View;
struct Acceleration;
} // namespace platform

class ADNGestureUtil {
public:
    // x, y and z in g times 100 and the timestamp in seconds, each truncated toward zero.
    using Sample = std::array<int32_t, 4>;

    static void initGestures() { chainAccDelegatesIfNeeded(); }
    // Watches the accelerometer's samples while the application has a delegate for them.
    static void chainAccDelegatesIfNeeded();
    static void accelerometerDidAccelerate(const platform::Acceleration& acceleration);
    // Chains first; four zeros before the first sample.
    static Sample accelerometerSnapshot();

    // The view's C++ class chain, most derived first, names without namespaces joined by ":"
    // ("Button:Control:View:Responder"), cut at maxSize bytes; empty for no view.
    static std::string viewInheritenceHierarchy(const platform::View* view, size_t maxSize);
    // The visible views of the key window, depth first: "ViewName" (the class chain, at most
    // 128 bytes) and the frame in the window's coordinates ("x", "y", "w", "h"). A view whose
    // chain equals stopName is listed but its subviews are not.
    static platform::Array walkViews(const std::string& stopName);

    // The device's reachability flags; false (flags untouched) for no pointer.
    static bool reachability(uint32_t* flags);

    // Forgets the sample and stops watching (tests).
    static void reset();
};

#pragma once

// The click-signal module: the entries the SDK calls at an ad load, a touch on an ad, a click and
// a request. This build's module writes nothing into clicks or requests, so no device signal
// (motion, view tree, reachability, call stack) ever leaves the device; the entries stay so that
// the callers read as they would with a module that did. The ad-load entry still starts the
// gesture helpers (ADNGestureUtil), which only keep the last motion sample in memory, as a
// module would find them. A module that ever writes signals must do so only while the user
// allows personalised ads (ADNSettings), and only into clicks of the ad service's own host.

#include "platform/foundation/Value.h"

#include <cstdint>
#include <string>

class ADNClickSignals {
public:
    static void adLoad(int requestType, const std::string& sdkVersion);
    static void touch(int32_t tx, int32_t ty, int32_t td);
    // True when a query fragment was written into `out`.
    static bool clickSignals(const std::string& ai, std::string& out);
    // True when one "key=value" text was written into `out`.
    static bool requestSignals(std::string& out);

    // The helpers a module would use.
    static std::string websafeBase64(const uint8_t* bytes, size_t length);
    static int touchCount();
};

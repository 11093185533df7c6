#pragma once

// The application's own object that the platform tells about launching and opened URLs. The
// main interface file names its class; ApplicationMain makes one and connects its window.

#include "platform/foundation/Value.h"

#include <string>

namespace platform {

class Application;
class Window;

class ApplicationDelegate {
public:
    static constexpr const char* kLaunchOptionsURLKey = "UIApplicationLaunchOptionsURLKey";

    virtual ~ApplicationDelegate() = default;

    virtual bool didFinishLaunchingWithOptions(Application& application, const Dictionary& launchOptions) = 0;
    // A URL opened in this application, with the opening application and its annotation (may be
    // null); the answer says whether it was handled.
    virtual bool openURL(Application&, const std::string& /*url*/, const std::string& /*sourceApplication*/,
                         const Value* /*annotation*/) {
        return false;
    }

    // The window outlet of the main interface file.
    Window* window = nullptr;
};

} // namespace platform

#pragma once

// The platform's application main loop. It reads the main interface file that the information
// dictionary names ("NSMainNibFile"), makes its window and its application delegate (a class
// registered under the name the file gives), tells the delegate that launching finished, and
// then hands the main run loop to the driver: on a phone that runs until the process ends; the
// simulated device installs a driver that plays its recordings and script and then terminates
// the application. The delegate and the window live until ApplicationMain returns.
//
//   <interface applicationDelegate="AppDelegate"/>        (resources/interfaces/MainWindow.xml)
//
//   registerApplicationDelegateClass("AppDelegate", [] { return std::make_unique<AppDelegate>(); });
//   return ApplicationMain(argc, argv, nullptr, nullptr);

#include "platform/foundation/Value.h"
#include "platform/ui/ApplicationDelegate.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {

using ApplicationDelegateFactory = std::function<std::unique_ptr<ApplicationDelegate>()>;
void registerApplicationDelegateClass(const std::string& name, ApplicationDelegateFactory factory);

// Runs the launched application and answers the exit status. The default driver runs the main
// run loop until Application::exit.
using ApplicationMainLoopDriver = std::function<int(ApplicationDelegate& delegate)>;
void setApplicationMainLoopDriver(ApplicationMainLoopDriver driver);
// What launchOptions hold at the next launch (a URL the application is opened with).
void setApplicationLaunchOptions(Dictionary options);

// The class names are the platform's: null means the main interface file decides.
int ApplicationMain(int argc, char** argv, const char* principalClassName, const char* delegateClassName);

} // namespace platform

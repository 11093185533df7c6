#pragma once

// The application delegate that the main interface file names: it starts the crash notifier,
// makes the application controller in edition 4 and shows its tab bar, fading it in.

#include "diagnostics/crash/CRNotifierDelegate.h"
#include "platform/ui/ApplicationDelegate.h"

#include <memory>

class ZirezudizDelegate;

class AppDelegate : public platform::ApplicationDelegate, public CRNotifierDelegate {
public:
    AppDelegate();
    ~AppDelegate() override;

    // Makes the main interface's delegate class known to the platform's main loop.
    static void registerClass();

    bool didFinishLaunchingWithOptions(platform::Application& application,
                                       const platform::Dictionary& launchOptions) override;
    // Any non-empty URL is handed on with its source and annotation and answered yes, whatever
    // the application controller makes of it; only an empty URL is answered no.
    bool openURL(platform::Application& application, const std::string& url,
                 const std::string& sourceApplication, const platform::Value* annotation) override;
    // The older entry: no source application and no annotation.
    bool handleOpenURL(platform::Application& application, const std::string& url);

    std::unique_ptr<ZirezudizDelegate> zirezudiz;
};

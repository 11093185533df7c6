#pragma once

// A fresh world for the application shell: the model's temporary home, virtual clock and pinned
// zone, the repository's resources as the main bundle, and the platform's and the neighbours'
// process-wide state back to a fresh start. boot() makes the application controller and shows its
// tab bar in a window, as the application delegate does.

#include "ads/inhouse/RTAdsTrack.h"
#include "ads/inhouse/RTAdvertService.h"
#include "diagnostics/analytics/UsageAnalytics.h"
#include "diagnostics/crash/CRNotifier.h"
#include "engine/shell/AppDelegate.h"
#include "engine/shell/ZirezudizDelegate.h"
#include "model/Config.h"
#include "platform/device/sensors/Accelerometer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/AudioSession.h"
#include "platform/media/PlaybackLog.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Application.h"
#include "platform/ui/ProximitySensor.h"
#include "platform/ui/Window.h"
#include "tests/engine/EngineTest.h"

#include <functional>
#include <memory>

class ShellTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        platform::Bundle::setMainPath(ZZ_SOURCE_DIR "/resources");
        resetProcess();
        AppDelegate::registerClass();
        platform::Application::shared().setExitHandler([this](int status) { exitStatus = status; });
    }
    void TearDown() override {
        if (window)
            window->setRootViewController(nullptr);
        shell.reset();
        window.reset();
        platform::RunLoop::main().runFor(0.0);
        resetProcess();
        ModelTest::TearDown();
    }

    static void resetProcess() {
        platform::Application::shared().reset();
        platform::ProximitySensor::shared().reset();
        platform::AudioSession::shared().reset();
        platform::Accelerometer::shared().suspended = false;
        platform::PlaybackLog::clear();
        CRNotifier::reset();
        UsageAnalytics::reset();
        RTAdsTrack::reset();
        RTAdvertService::reset();
        ZirezudizDelegate::setPacerThreadFactory(nullptr);
        // The shipped service addresses are real hosts: the shell's tests reach none of them.
        platform::Reachability::setDeviceFlags(0);
    }

    // Settings written to the settings file before the shell reads it.
    void storeSettings(const std::function<void(Config&)>& change) {
        Config settings(true);
        change(settings);
        settings.saveState();
    }

    ZirezudizDelegate& boot(int32_t mode = 4, std::optional<std::string> exitTitle = std::nullopt,
                            const platform::Dictionary& launchOptions = {}) {
        window = std::make_unique<platform::Window>();
        shell = std::make_unique<ZirezudizDelegate>(mode, exitTitle, nullptr, launchOptions);
        window->setRootViewController(shell->rootController.get());
        window->makeKeyAndVisible();
        return *shell;
    }

    Config& config() { return *shell->config; }
    // Then the autosave's deferred writes are in place, for checks that look at files directly.
    void run(double seconds) {
        platform::RunLoop::main().runFor(seconds);
        platform::settleWrites();
    }

    std::unique_ptr<platform::Window> window;
    std::unique_ptr<ZirezudizDelegate> shell;
    std::optional<int> exitStatus;
};

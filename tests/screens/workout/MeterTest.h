#pragma once

// A meter on a visible window for each test: the model's temporary home, virtual clock and
// pinned zone, the repository's resources as the main bundle, default settings with today's day
// in edition 4, and a tab bar controller as the modal host.

#include "model/Config.h"
#include "model/Day.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "screens/workout/MeterController.h"
#include "tests/engine/EngineTest.h"
#include "tests/model/ModelTest.h"

#include <memory>

class MeterTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        platform::Bundle::setMainPath(ZZ_SOURCE_DIR "/resources");
        config = std::make_unique<Config>(false);
        config->day = std::make_unique<Day>();
        config->mode = 4;
        config->doUseNewTheme = true;
    }
    void TearDown() override {
        closeMeter();
        config.reset();
        ModelTest::TearDown();
    }

    // Builds the meter, shows it in a window and lets its interface load.
    void showMeter() {
        closeMeter();
        meter = std::make_unique<MeterController>(*config, nullptr);
        tabs = std::make_unique<platform::TabBarController>();
        tabs->setViewControllers({meter.get()}, false);
        config->modalHook = OpaqueHandle::of<platform::ViewController>(tabs.get());
        window = std::make_unique<platform::Window>();
        window->setRootViewController(tabs.get());
        window->makeKeyAndVisible();
        run(0.2);
    }

    // The window and the tab bar let go of the meter before it goes.
    void closeMeter() {
        config->modalHook = {};
        window.reset();
        tabs.reset();
        meter.reset();
    }

    void run(double seconds) { platform::RunLoop::main().runFor(seconds); }

    std::unique_ptr<Config> config;
    // A second tab to switch to; it outlives the tab bar.
    platform::ViewController otherTab;
    std::unique_ptr<MeterController> meter;
    std::unique_ptr<platform::TabBarController> tabs;
    std::unique_ptr<platform::Window> window;
};

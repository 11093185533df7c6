#pragma once

// One tab of the app on a visible window, driven the way a person drives it (the device's touch
// script): the model's temporary home and virtual clock at 2012-03-05 10:00, the repository's
// resources and default settings in edition 4. A tab's fixture makes its controllers, shows them
// with showTabs() and releases them around closeTabs().

#include "model/Config.h"
#include "platform/device/TouchScript.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/RunLoop.h"
#include "platform/mail/MailMessage.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "sharing/TwitMessage.h"
#include "tests/model/ModelTest.h"
#include "tests/platform/foundation/OutsideTool.h"

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

class TabScreenTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        platform::Bundle::setMainPath(ZZ_SOURCE_DIR "/resources");
        config = std::make_unique<Config>(false);
        config->mode = 4;
        twit = std::make_unique<TwitMessage>(*config);
    }
    // A fixture closes its tab first.
    void TearDown() override {
        twit.reset();
        config.reset();
        ModelTest::TearDown();
    }

    static platform::Date date(int year, int month, int day) {
        return platform::Calendar::localDate(year, month, day);
    }

    // Shows the controllers in a tab bar on a window and lets their views load.
    void showTabs(const std::vector<platform::ViewController*>& controllers) {
        tabs = std::make_unique<platform::TabBarController>();
        tabs->setViewControllers(controllers, false);
        config->modalHook = OpaqueHandle::of<platform::ViewController>(tabs.get());
        window = std::make_unique<platform::Window>();
        window->setRootViewController(tabs.get());
        window->makeKeyAndVisible();
        script = std::make_unique<platform::TouchScript>(*window, output);
        run(0.3);
    }
    // Takes the window down; the controllers, de-initialised before, go after it.
    void closeTabs() {
        config->modalHook = {};
        script.reset();
        window.reset();
        tabs.reset();
    }

    // Then the autosave's deferred writes are in place, for checks that look at files directly.
    void run(double seconds) {
        platform::RunLoop::main().runFor(seconds);
        platform::settleWrites();
    }
    void act(const std::string& line) {
        auto done = script->runLine(line, 1);
        ASSERT_TRUE(done.ok()) << line << ": " << done.error().message;
        run(0.3);
    }

    // What Python `reader` prints of the one message in the device's outbox, given its path and
    // `separator`.
    static std::string readSentMessage(const char* reader, const std::string& separator) {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(platform::MailMessage::outboxFolder()))
            files.push_back(entry.path().string());
        EXPECT_EQ(files.size(), 1u);
        if (files.size() != 1)
            return {};
        auto result = testing_support::runPython(reader, {files[0], separator});
        EXPECT_EQ(result.status, 0) << result.output;
        return result.output;
    }

    std::unique_ptr<Config> config;
    std::unique_ptr<TwitMessage> twit;
    std::unique_ptr<platform::TabBarController> tabs;
    std::unique_ptr<platform::Window> window;
    std::ostringstream output;
    std::unique_ptr<platform::TouchScript> script;
};

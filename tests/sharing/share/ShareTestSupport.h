#pragma once

// A fresh world for the share object's tests: a temporary home, a virtual clock, a bundle
// whose settings point the services at a loopback peer (dummy consumer key and secret), the
// real strings table, a presenting screen, and counts of the network-indicator notifications.

#include "model/Config.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/mail/MailComposeViewController.h"
#include "platform/mail/MailMessage.h"
#include "platform/net/URLConnection.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "tests/platform/foundation/MainLoopWait.h"
#include "tests/platform/foundation/TemporaryHome.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace sharetest {

inline constexpr const char* kConsumerKey = "test-consumer-key";
inline constexpr const char* kConsumerSecret = "test-consumer-secret";
inline constexpr const char* kFacebookAppId = "4242";

class ShareTest : public TemporaryHome {
protected:
    void SetUp() override {
        TemporaryHome::SetUp();
        m_clock.setNow(platform::Calendar::localDate(2026, 3, 5, 10, 0));
        platform::Application::shared().reset();
        platform::Device::current() = platform::Device();
        writeBundle("http://127.0.0.1:1");
        m_observers.push_back(
            center().addObserver(this, note::pushNetworkIndicatorStack, [this](auto&) { ++pushes; }));
        m_observers.push_back(
            center().addObserver(this, note::popNetworkIndicatorStack, [this](auto&) { ++pops; }));
        m_observers.push_back(
            center().addObserver(this, note::needUpdateSocialSettings, [this](auto&) { ++socialUpdates; }));
        config.modalHook = OpaqueHandle::of(&host);
    }
    void TearDown() override {
        // Transfers cancelled by a test still finish on their threads, reading the clock: let
        // them end before the test's clock goes.
        platform::URLConnection::waitForPendingConnections(30.0);
        m_observers.clear();
        platform::Bundle::setMainPath(ZZ_SOURCE_DIR "/resources");
        TemporaryHome::TearDown();
    }

    static platform::NotificationCenter& center() { return platform::NotificationCenter::defaultCenter(); }

    // The bundle's settings, with every service at `address` (a peer's base address).
    void writeBundle(const std::string& address, const std::string& extra = {}) {
        const std::string folder = m_root + "/bundle";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(ZZ_SOURCE_DIR "/resources/Localizable.strings",
                                   folder + "/Localizable.strings",
                                   std::filesystem::copy_options::overwrite_existing);
        // The screens' interface files, as the program's bundle has them.
        if (!std::filesystem::exists(folder + "/interfaces"))
            std::filesystem::create_directory_symlink(ZZ_SOURCE_DIR "/resources/interfaces",
                                                      folder + "/interfaces");
        std::ofstream info(folder + "/Info.plist", std::ios::trunc);
        info << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
             << "<key>CFBundleIdentifier</key><string>com.zirezudiz.test</string>\n"
             << "<key>ZZSummitStoreAddress</key><string>itms-apps://store.invalid/WebObjects/MZStore.woa/wa/"
                "viewSoftware?id=1&amp;mt=8</string>\n"
             << "<key>ZZTwitterAPIAddress</key><string>" << address << "</string>\n"
             << "<key>ZZTwitterConsumerKey</key><string>" << kConsumerKey << "</string>\n"
             << "<key>ZZTwitterConsumerSecret</key><string>" << kConsumerSecret << "</string>\n"
             << "<key>ZZFacebookReturnScheme</key><string>fb" << kFacebookAppId << "</string>\n"
             << "<key>ZZFacebookGraphAddress</key><string>" << address << "/graph/</string>\n"
             << "<key>ZZFacebookRestAddress</key><string>" << address << "/method/</string>\n"
             << "<key>ZZFacebookDialogAddress</key><string>" << address << "/dialog/</string>\n"
             << "<key>ZZFacebookLoginAddress</key><string>http://login.example.test</string>\n"
             << extra << "</dict></plist>\n";
        info.close();
        platform::Bundle::setMainPath(folder);
    }

    // Alerts on show, as title and message, oldest first.
    static std::vector<std::pair<std::string, std::string>> alerts() {
        std::vector<std::pair<std::string, std::string>> out;
        for (platform::ChoicePanel* panel : platform::ChoicePanel::visiblePanels())
            if (auto* alert = dynamic_cast<platform::AlertView*>(panel))
                out.emplace_back(alert->title(), alert->message());
        return out;
    }
    static std::string localized(const char* key) {
        return platform::Bundle::main().localizedStringForKey(key, "");
    }

    // Runs the main loop until `done` holds, letting worker threads deliver.
    static bool runUntil(const std::function<bool()>& done) { return runMainLoopUntil(done); }

    platform::VirtualClock m_clock;
    platform::ScopedClock m_useClock{m_clock};
    Config config;
    platform::ViewController host;
    int pushes = 0;
    int pops = 0;
    int socialUpdates = 0;

private:
    std::vector<platform::ObserverToken> m_observers;
};

} // namespace sharetest

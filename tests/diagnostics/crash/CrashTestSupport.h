/*
 * Gives each crash test a temporary root with a home and a bundle in it, and points the platform
 * layer and the notifier at them. SetUp writes the bundle before it resets the notifier, and
 * TearDown undoes both. The helpers read the notices folder, wait for child processes and check
 * XML.
 */
#pragma once

// A fresh home and a bundle whose information dictionary names the crash-report address, for
// the crash tests; plus the helpers they share.

#include "diagnostics/crash/CRNotice.h"
#include "diagnostics/crash/CRNotifier.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "tests/platform/foundation/ChildProcess.h"
#include "tests/platform/foundation/MainLoopWait.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// mkdtemp replaces the X's inside the string it is given, so `pattern` must be writable and
// afterwards holds the real path. An empty result means that the folder could not be made.
inline std::string makeTemporaryFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

class CrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = makeTemporaryFolder("zz-crash");
        // With an empty root the paths below would become "/home" and "/bundle", outside any
        // temporary folder.
        ASSERT_FALSE(m_root.empty());
        m_home = m_root + "/home";
        m_bundle = m_root + "/bundle";
        std::filesystem::create_directories(m_bundle);
        platform::Home::setRoot(m_home);
        writeInfo("");
        CRNotifier::reset();
    }
    void TearDown() override {
        CRNotifier::reset();
        // The test's own bundle is deleted on the next line, so the main path goes back to the
        // source tree's resources first.
        platform::Bundle::setMainPath(ZZ_SOURCE_DIR "/resources");
        std::filesystem::remove_all(m_root);
    }

    // The helper program's name is the executable the notices look for.
    void writeInfo(const std::string& address) {
        platform::Dictionary info{{"CFBundleExecutable", "crash_helper"},
                                  {"CFBundleVersion", "230"},
                                  {"CFBundleShortVersionString", "2.3.0"},
                                  {"CFBundleDisplayName", "Zirezudiz"},
                                  {"CFBundleIdentifier", "com.zirezudiz.crashtest"}};
        // An empty address leaves the key out altogether instead of storing an empty text.
        if (!address.empty())
            info[CRNotifier::kAddressSetting] = address;
        ASSERT_TRUE(platform::writePropertyListFile(m_bundle + "/Info.plist", platform::Value(info),
                                                    platform::PropertyListFormat::Xml));
        std::filesystem::copy(ZZ_SOURCE_DIR "/resources/CRNotifier.bundle", m_bundle + "/CRNotifier.bundle",
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        // Set after the files are in place, on each call, as tests call this again to change the
        // address.
        platform::Bundle::setMainPath(m_bundle);
    }

    std::string noticesFolder() const { return m_home + "/Library/Crash Notices"; }

    std::vector<std::string> noticeFiles() const {
        std::vector<std::string> files;
        // Iterating over a missing folder would throw. No folder simply means no notices.
        if (!std::filesystem::exists(noticesFolder()))
            return files;
        // The extension also keeps out the ".tries" counts that lie beside the notices.
        for (const auto& entry : std::filesystem::directory_iterator(noticesFolder()))
            if (entry.path().extension() == ".crashnotice")
                files.push_back(entry.path().string());
        // A directory is listed in no fixed order.
        std::sort(files.begin(), files.end());
        return files;
    }

    static bool runMainUntil(const std::function<bool()>& done) { return runMainLoopUntil(done); }

    // The child's end status, or -1 when it had to be stopped after `limit` (or there was none).
    static int waitForChild(Child& child, std::chrono::milliseconds limit) {
        if (const auto status = child.waitFor(limit))
            return *status;
        child.stop();
        return -1;
    }

    // xmllint's verdict on a text: true when well-formed.
    bool xmllintAccepts(const std::string& xml) const {
        const std::string path = m_root + "/notice.xml";
        EXPECT_TRUE(platform::writeFileAtomically(path, std::string_view(xml)));
        // Any exit code but 0 counts as a refusal, so a machine without xmllint fails here too.
        return std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()) == 0;
    }

    // Must stay above m_useClock: members are built in this order and destroyed in reverse, so the
    // clock outlives its user.
    platform::VirtualClock m_clock{platform::Date(800000000.0)};
    platform::ScopedClock m_useClock{m_clock};
    std::string m_root;
    std::string m_home;
    std::string m_bundle;
};

/*
 * The fixture points process-wide state (home, bundle, reachability, agent, application) at a
 * temporary directory before each test, and deletes that directory afterwards. A derived fixture
 * with its own SetUp has to call this one first, so that what it starts lands in the fresh home.
 * The free functions help with checking: hex() makes bytes readable in a comparison, and
 * readReportHead() walks a binary report from its first byte, where each read moves the position
 * for the next.
 */
#pragma once

// A fresh home, a virtual clock, a bundle of our own and a clean agent for each analytics test.

#include "diagnostics/analytics/UsageAnalytics.h"
#include "diagnostics/analytics/UsageSession.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Application.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>

class AnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so pattern holds the real directory name
        // afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "zz-usage-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        platform::Home::setRoot(m_root + "/home");
        std::filesystem::create_directories(m_root + "/bundle");
        platform::Dictionary info{{"CFBundleVersion", "230"},
                                  {"CFBundleIdentifier", "com.zirezudiz.usagetest"}};
        ASSERT_TRUE(platform::writePropertyListFile(m_root + "/bundle/Info.plist", platform::Value(info),
                                                    platform::PropertyListFormat::Xml));
        platform::Bundle::setMainPath(m_root + "/bundle");
        platform::Reachability::setDeviceFlags(platform::Reachability::kReachable);
        UsageAnalytics::reset();
        platform::Application::shared().reset();
    }
    void TearDown() override {
        // The agent is reset while its directory still exists; the files go last.
        UsageAnalytics::reset();
        platform::Application::shared().reset();
        platform::Bundle::setMainPath(ZZ_SOURCE_DIR "/resources");
        std::filesystem::remove_all(m_root);
    }

    // Declared before m_useClock, which refers to it and so must be destroyed first. As members,
    // both are in force before SetUp and until after TearDown.
    platform::VirtualClock m_clock{platform::Date(375000000.0)}; // 2012-11-20
    platform::ScopedClock m_useClock{m_clock};
    std::string m_root;
};

// Empties the four reply-parser slots, which outlive a test.
inline void emptyReplyParsers() {
    UsageSession::setAppCircleAdParser({});
    UsageSession::setVideoAdParser({});
    UsageSession::setAppSpotAdParser({});
    UsageSession::setReEngageAdParser({});
}

// Bytes 0x0A and 0xFF give "0A FF"; no bytes give an empty string.
inline std::string hex(const platform::Data& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (uint8_t b : bytes) {
        if (!text.empty())
            text += ' ';
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// The header fields of a report that name whose it is, read field by field as a service would.
struct ReportHead {
    std::string apiKey;
    std::string appVersion;
    int64_t sessionStartMillis = 0;
    std::map<std::string, std::string> properties;
};

inline ReportHead readReportHead(const std::string& report) {
    size_t at = 0;
    // Reads big-endian: bytes 01 02 with width 2 give 258. At the end of the report it stops and
    // returns what it has, or 0.
    auto take = [&](size_t width) {
        uint64_t value = 0;
        for (size_t i = 0; i < width && at < report.size(); ++i)
            value = value << 8 | uint8_t(report[at++]);
        return value;
    };
    // A two-byte length, then that many bytes. The start is clamped because a length running past
    // the end leaves the position beyond the report, where substr would throw.
    auto text = [&] {
        const size_t length = take(2);
        std::string value = report.substr(std::min(at, report.size()), length);
        at += length;
        return value;
    };
    take(2); // format
    if (take(2) != 0)
        ADD_FAILURE() << "an ad request block";
    take(8);
    // Skips nine bytes per counted entry, so a count of 2 skips 18.
    for (uint64_t images = take(2); images > 0; --images)
        take(9);
    take(2 + 2 + 8); // device kind, agent version, report time
    ReportHead head;
    head.apiKey = text();
    head.appVersion = text();
    take(2);
    // These texts vary in length, so they must be read to find where the next field starts.
    for (int i = 0; i < 2; ++i) {
        take(2);
        text();
    }
    take(2);
    text();
    take(1 + 8); // identifier status, initial timestamp
    head.sessionStartMillis = int64_t(take(8));
    for (uint64_t properties = take(2); properties > 0; --properties) {
        // The key needs its own statement: in an assignment the right side is evaluated first, so
        // a combined line would read the value as the key.
        std::string key = text();
        head.properties[key] = text();
    }
    return head;
}

/*
 * Puts the process-wide state that network tests share into a known condition before and after
 * each test, so that one test's cookies or device flags do not reach the next. A fixture that
 * overrides SetUp or TearDown must call these versions too.
 */
#pragma once

// A virtual clock, a reachable device and an empty cookie jar for every network test.

#include "platform/foundation/Clock.h"
#include "platform/net/HTTPCookieStorage.h"
#include "platform/net/Reachability.h"
#include "platform/net/URLConnection.h"

#include <gtest/gtest.h>

class NetTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Reachability::setDeviceFlags(platform::Reachability::kReachable);
        platform::HTTPCookieStorage::shared().deleteAllCookies();
    }
    void TearDown() override {
        // Waiting comes first, so that the resets below run with no connection still pending.
        EXPECT_TRUE(platform::URLConnection::waitForPendingConnections());
        platform::Reachability::setDeviceFlags(platform::Reachability::kReachable);
        platform::HTTPCookieStorage::shared().deleteAllCookies();
    }

    platform::VirtualClock m_clock{platform::Date(800000000.0)};
    // Must stay declared after m_clock, which it is built from and which has to outlive it.
    platform::ScopedClock m_useClock{m_clock};
};

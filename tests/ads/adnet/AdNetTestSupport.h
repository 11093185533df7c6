#pragma once

// A fresh home, a virtual clock and fresh SDK singletons for each ad SDK test.

#include "../../platform/foundation/TemporaryHome.h"
#include "ads/adnet/ADNIdentifierUtilities.h"
#include "ads/adnet/ADNNotification.h"
#include "ads/adnet/ADNSettings.h"
#include "ads/adnet/ADNStatistics.h"
#include "platform/foundation/Clock.h"

#include <memory>

class AdNetTest : public TemporaryHome {
protected:
    void SetUp() override {
        TemporaryHome::SetUp();
        m_scopedClock = std::make_unique<platform::ScopedClock>(m_clock);
        resetSdk();
    }
    void TearDown() override {
        ADNNotificationCenter::defaultCenter().cancelDelayedPostings();
        resetSdk();
        m_scopedClock.reset();
        TemporaryHome::TearDown();
    }
    static void resetSdk() {
        ADNStatistics::releaseSharedStatistics();
        ADNIdentifierUtilities::reset();
        ADNSettings::reset();
    }

    // 2026-12-12 12:00:00 UTC
    platform::VirtualClock m_clock{platform::Date::fromUnixTime(1796990400.0)};
    std::unique_ptr<platform::ScopedClock> m_scopedClock;
};

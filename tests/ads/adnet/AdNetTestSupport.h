#pragma once

// A fresh home, a virtual clock and fresh SDK singletons for each ad SDK test.

#include "../../platform/foundation/TemporaryHome.h"
#include "ads/adnet/ADNIdentifierUtilities.h"
#include "ads/adnet/ADNNotification.h"
#include "ads/adnet/ADNSettings.h"
#include "ads/adnet/ADNStatistics.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/UserDefaults.h"

#include <memory>

class AdNetTest : public TemporaryHome {
protected:
    void SetUp() override {
        TemporaryHome::SetUp();
        m_scopedClock = std::make_unique<platform::ScopedClock>(m_clock);
        m_device = platform::Device::current();
        resetSdk();
    }
    void TearDown() override {
        ADNNotificationCenter::defaultCenter().cancelDelayedPostings();
        resetSdk();
        m_scopedClock.reset();
        platform::Device::current() = m_device;
        TemporaryHome::TearDown();
    }
    static void resetSdk() {
        ADNStatistics::releaseSharedStatistics();
        ADNIdentifierUtilities::reset();
        ADNSettings::reset();
    }

    // A later launch of the application on this home, which is a new start of the phone: the
    // SDK's singletons go (saving what they keep), and the user defaults are read again from
    // their file, not from what this process held.
    void launchAgain() {
        resetSdk();
        platform::Device::current() = platform::Device();
        platform::Home::setRoot(m_root + "/elsewhere");
        (void)platform::UserDefaults::standard();
        platform::Home::setRoot(m_root + "/home");
    }

    // 2026-12-12 12:00:00 UTC
    platform::VirtualClock m_clock{platform::Date::fromUnixTime(1796990400.0)};
    std::unique_ptr<platform::ScopedClock> m_scopedClock;
    platform::Device m_device;
};

#pragma once

// A fresh world for each test: a home folder in a temporary directory, a virtual clock standing
// at 2012-03-05 10:00 local time, a pinned zone and locale, and the default phone model.

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Locale.h"
#include "tests/platform/foundation/TemporaryHome.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <string>

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* previous = std::getenv("TZ"))
            m_previous = previous;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (m_previous)
            ::setenv("TZ", m_previous->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

    // Another zone until the scope ends, without passing through the one before: loading a zone
    // is most of what a sweep through every zone costs.
    void change(const char* zone) {
        ::setenv("TZ", zone, 1);
        ::tzset();
    }

private:
    std::optional<std::string> m_previous;
};

class ModelTest : public TemporaryHome {
protected:
    void SetUp() override {
        TemporaryHome::SetUp();
        platform::Locale::setCurrent(platform::Locale("en_GB"));
        platform::Device::current() = platform::Device();
        m_clock.setNow(platform::Calendar::localDate(2012, 3, 5, 10, 0));
    }
    void TearDown() override {
        platform::Locale::resetCurrent();
        platform::Device::current() = platform::Device();
        TemporaryHome::TearDown();
    }

    std::string documents() const { return platform::Home::documents(); }

    ScopedTimeZone m_zone{"UTC"};
    platform::VirtualClock m_clock;
    platform::ScopedClock m_useClock{m_clock};
};

/*
 * Plays short scripts of steps on the shared proximity sensor and compares the notifications
 * posted, and the state left behind, with a table. The sensor is one object shared by all tests,
 * so it is reset around each test and before each case. The observer notes the state the sensor
 * has during each notification, so the list shows both how many were posted and what they
 * announced.
 */
#include "platform/ui/ProximitySensor.h"

#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

class ProximitySensorTest : public ::testing::Test {
protected:
    ProximitySensor& sensor = ProximitySensor::shared();
    std::vector<bool> posted;
    ObserverToken token;

    void SetUp() override {
        // Reset before the observer is added, so nothing the reset posts is recorded.
        sensor.reset();
        token = NotificationCenter::defaultCenter().addObserver(
            this, NotificationName{"UIDeviceProximityStateDidChangeNotification"},
            [this](const Notification& n) {
                EXPECT_EQ(n.object, &sensor);
                posted.push_back(sensor.proximityState());
            });
    }
    void TearDown() override { sensor.reset(); }
};

} // namespace

TEST_F(ProximitySensorTest, changesArePostedOnlyWhileMonitoring) {
    struct Step {
        enum { Cover, Monitor, Support } what;
        bool value;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<bool> posted;
        bool stateAfter;
        bool monitoringAfter;
    };
    // In the third case covering posts true, switching monitoring off uncovers the sensor and
    // posts false, and the last cover is ignored, which leaves {true, false}.
    const Case cases[] = {
        {"off: reports are ignored", {{Step::Cover, true}, {Step::Cover, false}}, {}, false, false},
        {"on: each change posts once",
         {{Step::Monitor, true}, {Step::Cover, true}, {Step::Cover, true}, {Step::Cover, false}},
         {true, false},
         false,
         true},
        {"switching off while covered uncovers",
         {{Step::Monitor, true}, {Step::Cover, true}, {Step::Monitor, false}, {Step::Cover, true}},
         {true, false},
         false,
         false},
        {"no sensor: monitoring stays off",
         {{Step::Support, false}, {Step::Monitor, true}, {Step::Cover, true}},
         {},
         false,
         false},
        {"the sensor goes away while covered",
         {{Step::Monitor, true}, {Step::Cover, true}, {Step::Support, false}},
         {true, false},
         false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sensor.reset();
        // Cleared after the reset, which may itself post if the last case ended covered.
        posted.clear();
        for (const Step& step : c.steps) {
            if (step.what == Step::Cover)
                sensor.setCovered(step.value);
            else if (step.what == Step::Monitor)
                sensor.setMonitoringEnabled(step.value);
            else
                sensor.setSupported(step.value);
        }
        EXPECT_EQ(posted, c.posted);
        EXPECT_EQ(sensor.proximityState(), c.stateAfter);
        EXPECT_EQ(sensor.isMonitoringEnabled(), c.monitoringAfter);
    }
}

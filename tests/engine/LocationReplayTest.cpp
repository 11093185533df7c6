// A generated track of known length replayed through the receiver, the location manager, the
// filter and the engine: the lap's distance must match the route.

#include "engine/RAZStatsManager.h"
#include "engine/RunCommand.h"
#include "platform/device/AccelGenerator.h"
#include "platform/device/GpxGenerator.h"
#include "platform/device/LocationReceiver.h"
#include "platform/foundation/RunLoop.h"
#include "tests/engine/EngineTest.h"

#include <filesystem>
#include <fstream>

namespace {

class LocationReplayTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        platform::LocationService::shared() = platform::LocationService();
    }
    void TearDown() override {
        platform::LocationReceiver::shared().stop();
        platform::LocationService::shared() = platform::LocationService();
        EngineTest::TearDown();
    }
};

TEST_F(LocationReplayTest, lapDistanceMatchesTheRoute) {
    const platform::Date start = platform::now();
    platform::GpxGenerator gen(3, {46.0569, 14.5058}, start);
    gen.add({5.0, 300.0});
    gen.add({9.0, 300.0});
    gen.add({12.0, 300.0});
    gen.add({5.0, 300.0});
    for (double at : {100.0, 101.0, 500.0, 800.0})
        gen.addBadFix(at);
    gen.addSpike(650.0);
    gen.addGap(400.0, 20.0);
    const platform::GpxTrack track = gen.track();

    // Location figures replace the accelerometer's, which plays nothing here.
    config->gpsOverrideAccel = true;
    config->doUseGPS = true;
    RAZStatsManager manager(*config);
    auto& center = platform::NotificationCenter::defaultCenter();
    // The filter rightly drops the stretch before the leg that first counts: the first fix (no
    // predecessor), the seed and the leg that enters synced mode. Whatever follows the last leg
    // has not been measured yet. So the expectation is the route's length between the ends of the
    // first and the last leg, located by their time on the route.
    std::vector<double> legEnds;
    auto token = center.addObserver(
        this, "newGPSUpdate", [&](auto&) { legEnds.push_back(platform::now().timeIntervalSince(start)); });
    center.post("UIApplicationDidBecomeActiveNotification");
    center.post("startCounting");
    platform::LocationReceiver::shared().play(track, start);
    platform::RunLoop::main().runFor(track.duration() + 1.0);
    center.post("stopCounting");

    ASSERT_GT(legEnds.size(), 100u);
    const double expected = gen.routeDistanceAt(legEnds.back()) - gen.routeDistanceAt(legEnds.front());
    EXPECT_GT(expected, gen.routeLength() - 50.0);
    const double measured = config->day->getCurrentLap().getDistance();
    EXPECT_NEAR(measured, expected, 0.01 * expected) << "route " << gen.routeLength() << " m";
    EXPECT_FALSE(config->isGPSSynced && manager.gpsDelayedDistance > 0.0f);
    // The track holds a fix for every counted leg, and the seed.
    EXPECT_EQ(config->day->getCurrentLap().locations.size(), legEnds.size());
}

TEST_F(LocationReplayTest, badTrackStopsTheRunBeforeAnythingIsWritten) {
    platform::AccelGenerator accel(3);
    accel.add({platform::AccelGenerator::Kind::walk, 110.0, 10.0});
    const std::string csv = m_root + "/walk.csv";
    ASSERT_TRUE(accel.recording().write(csv).ok());
    const std::string gpx = m_root + "/bad.gpx";
    std::ofstream(gpx) << "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" "
                          "xmlns=\"http://www.topografix.com/GPX/1/1\">\n<trk><trkseg>\n"
                          "<trkpt lat=\"46\" lon=\"14\"><time>noon</time></trkpt>\n</trkseg></trk></gpx>\n";
    RunCommand::Options options;
    options.home = m_root + "/bad-home";
    options.accel = csv;
    options.gpx = gpx;
    auto totals = RunCommand::run(options);
    ASSERT_FALSE(totals.ok());
    EXPECT_NE(totals.error().message.find(gpx + ":4:"), std::string::npos) << totals.error().message;
    EXPECT_FALSE(std::filesystem::exists(m_root + "/bad-home"));
}

} // namespace

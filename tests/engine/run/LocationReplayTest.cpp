// A generated track of known length replayed through the receiver, the location manager, the
// filter and the engine: the lap's distance must match the route.

#include "engine/RAZStatsManager.h"
#include "engine/run/RunCommand.h"
#include "model/NotificationNames.h"
#include "platform/device/gps/LocationReceiver.h"
#include "platform/device/sensors/Accelerometer.h"
#include "platform/device/tools/AccelGenerator.h"
#include "platform/device/tools/GpxGenerator.h"
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "tests/engine/EngineTest.h"

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

class LocationReplayTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        platform::LocationService::shared() = platform::LocationService();
        // The run command reads the application's Info.plist before anything else.
        platform::Bundle::setMainPath(ZZ_SOURCE_DIR "/resources");
    }
    void TearDown() override {
        platform::Accelerometer::shared().stop();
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
    auto token = center.addObserver(this, note::newGPSUpdate, [&](auto&) {
        legEnds.push_back(platform::now().timeIntervalSince(start));
    });
    center.post(platform::ApplicationNotifications::kDidBecomeActive);
    center.post(note::startCounting);
    platform::LocationReceiver::shared().play(track, start);
    platform::RunLoop::main().runFor(track.duration() + 1.0);
    center.post(note::stopCounting);

    ASSERT_GT(legEnds.size(), 100u);
    const double expected = gen.routeDistanceAt(legEnds.back()) - gen.routeDistanceAt(legEnds.front());
    EXPECT_GT(expected, gen.routeLength() - 50.0);
    const double measured = config->day->getCurrentLap().getDistance();
    EXPECT_NEAR(measured, expected, 0.01 * expected) << "route " << gen.routeLength() << " m";
    EXPECT_FALSE(config->isGPSSynced && manager.gpsDelayedDistance > 0.0f);
    // The track holds a fix for every counted leg, and the seed.
    EXPECT_EQ(config->day->getCurrentLap().locations.size(), legEnds.size());
}

// A walk, a jog, a stop and a walk again, counted by the step detector and measured by location.
struct WalkJogStop {
    platform::AccelRecording accel;
    platform::GpxTrack track;
    WalkJogStop() {
        platform::AccelGenerator steps(5);
        platform::GpxGenerator route(5, {46.0569, 14.5058}, platform::now());
        struct Stretch {
            platform::AccelGenerator::Kind kind;
            double cadence, kmh, seconds;
        };
        using Kind = platform::AccelGenerator::Kind;
        for (const Stretch s :
             {Stretch{Kind::walk, 110.0, 4.8, 150.0}, Stretch{Kind::jog, 150.0, 8.5, 100.0},
              Stretch{Kind::stand, 0.0, 0.0, 40.0}, Stretch{Kind::walk, 115.0, 5.0, 110.0}}) {
            steps.add({s.kind, s.cadence, s.seconds});
            route.add({s.kmh, s.seconds});
        }
        accel = steps.recording();
        track = route.track();
    }
};

struct LapFigures {
    uint32_t steps = 0;
    float meters = 0.0f;
    float calories = 0.0f;
    size_t minutes = 0;
    size_t locations = 0;
    bool savedPending = false;
    bool liveFiguresKept = true;
    bool savedWithPending = true;
};

// Replays both recordings from now and saves the day `saveAt` seconds in; counting stops at the
// end.
LapFigures replay(Config& config, const WalkJogStop& walk, bool active, const std::vector<double>& saveAt) {
    config.day = std::make_unique<Day>();
    config.doUseGPS = true;
    config.gpsOverrideAccel = false;
    RAZStatsManager manager(config);
    auto& center = platform::NotificationCenter::defaultCenter();
    if (active)
        center.post(platform::ApplicationNotifications::kDidBecomeActive);
    const platform::Date start = platform::now();
    center.post(note::startCounting);
    platform::Accelerometer::shared().play(walk.accel, start);
    platform::LocationReceiver::shared().play(walk.track, start);
    LapFigures figures;
    for (double at : saveAt) {
        platform::RunLoop::main().runUntil(start.addingTimeInterval(at));
        const uint32_t shown = config.currentLapSteps;
        const uint32_t inLap = config.day->getCurrentLap().getSteps();
        const Day::Pending pending = manager.pendingForSave();
        config.day->save(pending);
        figures.savedPending = figures.savedPending || pending.steps > 0;
        // Neither the screen's figures nor the lap change for a save.
        figures.liveFiguresKept = figures.liveFiguresKept && config.currentLapSteps == shown &&
                                  config.day->getCurrentLap().getSteps() == inLap;
        // The file holds the lap with what was pending.
        const auto saved = Day::loadDay(CalendarDate::of(platform::now()));
        figures.savedWithPending =
            figures.savedWithPending && saved->getCurrentLap().getSteps() == inLap + pending.steps;
    }
    platform::RunLoop::main().runUntil(start.addingTimeInterval(walk.track.duration() + 1.0));
    center.post(note::stopCounting);
    platform::Accelerometer::shared().stop();
    platform::LocationReceiver::shared().stop();
    const Lap& lap = config.day->getCurrentLap();
    figures.steps = lap.getSteps();
    figures.meters = lap.getDistance();
    figures.calories = lap.getCalories();
    figures.minutes = lap.steps.size();
    figures.locations = lap.locations.size();
    return figures;
}

// The application saves the day with the pending figures between the engine's own windows and
// minutes: the day must come out exactly as without the saves.
TEST_F(LocationReplayTest, savingWithPendingFiguresChangesNoFigure) {
    const WalkJogStop walk;
    for (const bool active : {true, false}) {
        SCOPED_TRACE(active ? "in front" : "in the background");
        const LapFigures plain = replay(*config, walk, active, {});
        // Every minute, as the autosave does, and once halfway through a 5 s window.
        const LapFigures saved =
            replay(*config, walk, active, {60.0, 120.0, 152.5, 180.0, 240.0, 300.0, 360.0});
        ASSERT_GT(plain.steps, 500u);
        ASSERT_GT(plain.meters, 500.0f);
        EXPECT_TRUE(saved.savedPending);
        EXPECT_TRUE(saved.liveFiguresKept);
        EXPECT_TRUE(saved.savedWithPending);
        EXPECT_EQ(saved.steps, plain.steps);
        EXPECT_EQ(saved.meters, plain.meters);
        EXPECT_EQ(saved.calories, plain.calories);
        EXPECT_EQ(saved.minutes, plain.minutes);
        EXPECT_EQ(saved.locations, plain.locations);
    }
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

namespace {

// The recording and the track are checked side by side; a bad recording is what the run reports,
// whatever the track.
TEST_F(LocationReplayTest, badRecordingIsReportedWhateverTheTrack) {
    const std::string csv = m_root + "/bad.csv";
    std::ofstream(csv) << "t,x,y,z\n0,0,0,1\n0.5,0,0,one\n";
    struct Case {
        const char* name;
        const char* point;
    };
    const Case cases[] = {
        {"good track", "<trkpt lat=\"46\" lon=\"14\"><time>2026-12-13T10:00:00Z</time></trkpt>"},
        {"bad track", "<trkpt lat=\"46\" lon=\"14\"><time>noon</time></trkpt>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string gpx = m_root + "/track.gpx";
        std::ofstream(gpx, std::ios::trunc) << "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" "
                                               "xmlns=\"http://www.topografix.com/GPX/1/1\">\n<trk><trkseg>\n"
                                            << c.point << "\n</trkseg></trk></gpx>\n";
        ASSERT_TRUE(platform::GpxFile::open(gpx).ok() == (std::string_view(c.name) == "good track"));
        RunCommand::Options options;
        options.home = m_root + "/bad-home";
        options.accel = csv;
        options.gpx = gpx;
        auto totals = RunCommand::run(options);
        ASSERT_FALSE(totals.ok());
        EXPECT_EQ(totals.error().message.rfind(csv + ":3:", 0), 0u) << totals.error().message;
        EXPECT_FALSE(std::filesystem::exists(m_root + "/bad-home"));
    }
}

} // namespace

#include "engine/run/RunCommand.h"

#include "engine/HeartSensor.h"
#include "model/Day.h"
#include "platform/device/tools/AccelGenerator.h"
#include "platform/device/tools/GpxGenerator.h"
#include "platform/device/tools/HeartGenerator.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Log.h"
#include "platform/media/AudioSession.h"
#include "platform/media/PlaybackLog.h"
#include "platform/media/SoundFile.h"
#include "tests/engine/shell/ShellTest.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace {

using Kind = platform::AccelGenerator::Kind;

class RunCommandTest : public ShellTest {
protected:
    std::string writeRecording(const std::string& name, const std::string& text) {
        const std::string path = m_root + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    std::string home() const { return m_root + "/run-home"; }
    // A walk at 110 steps a minute and a track at 4.7 km/h from now, each as long as given.
    std::string writeWalk(unsigned seed, double seconds) {
        platform::AccelGenerator accel(seed);
        accel.add({Kind::walk, 110.0, seconds});
        const std::string csv = m_root + "/walk.csv";
        return accel.recording().write(csv).ok() ? csv : std::string();
    }
    std::string writeTrack(unsigned seed, double seconds) {
        platform::GpxGenerator gen(seed, {46.0569, 14.5058}, platform::now());
        gen.add({4.7, seconds});
        const std::string gpx = m_root + "/walk.gpx";
        return gen.track().write(gpx).ok() ? gpx : std::string();
    }
};

TEST_F(RunCommandTest, argumentErrors) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool ok;
    };
    const Case cases[] = {
        {"recording only", {"--accel", "a.csv"}, true},
        {"home and recording", {"--home", "h", "--accel", "a.csv"}, true},
        {"no recording", {"--home", "h"}, false},
        {"option without value", {"--accel"}, false},
        {"unknown option", {"--accel", "a.csv", "--fast"}, false},
        // Device options
        {"speaker", {"--accel", "a.csv", "--speaker", "s.wav"}, true},
        {"speaker without file", {"--accel", "a.csv", "--speaker"}, false},
        {"audio in", {"--accel", "a.csv", "--audio-in", "h.wav"}, true},
        {"audio in without file", {"--accel", "a.csv", "--audio-in"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunCommand::parseArguments(c.arguments).ok(), c.ok);
    }
}

TEST_F(RunCommandTest, replayCountsStoresAndReports) {
    platform::AccelGenerator generator(9);
    generator.add({Kind::walk, 110.0, 60.0});
    generator.add({Kind::run, 170.0, 30.0});
    const std::string path = m_root + "/walk.csv";
    ASSERT_TRUE(generator.recording().write(path).ok());

    auto totals = RunCommand::run({home(), path});
    ASSERT_TRUE(totals.ok());
    EXPECT_NEAR(totals->days.front().steps, generator.totalSteps(), 0.03 * generator.totalSteps());
    // The detector's own count by kind is near the day's, but it is not what the day holds.
    EXPECT_NEAR(totals->walkSteps + totals->jogSteps + totals->runSteps, totals->days.front().steps,
                0.03 * generator.totalSteps());
    EXPECT_GT(totals->runSteps, 0u);
    EXPECT_GT(totals->days.front().distanceMeters, 0.0f);
    // The run ends with the recording (its last reading at 89.97 s).
    EXPECT_GE(totals->days.front().activeSeconds, 89u);
    EXPECT_LE(totals->days.front().activeSeconds, 90u);
    EXPECT_TRUE(totals->days.front().dayFileWritten);
    EXPECT_EQ(totals->days.front().dayFile.rfind(home(), 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(home() + "/Documents/Zirezudiz-Settings.plist"));

    // The stored day reads back with the same steps.
    platform::Home::setRoot(home());
    auto day = Day::loadDay(CalendarDate::of(platform::now()));
    EXPECT_EQ(day->getSteps(), totals->days.front().steps);

    const std::string report = RunCommand::report(*totals);
    EXPECT_NE(report.find("Steps:"), std::string::npos);
    EXPECT_NE(report.find(totals->days.front().dayFile), std::string::npos);
}

TEST_F(RunCommandTest, badRecordingWritesNothing) {
    const std::string path = writeRecording("bad.csv", "t,x,y,z\n0,0,0,1\n0.033,0,zero,1\n");
    auto totals = RunCommand::run({home(), path});
    ASSERT_FALSE(totals.ok());
    EXPECT_NE(totals.error().message.find(path + ":3:"), std::string::npos) << totals.error().message;
    EXPECT_FALSE(std::filesystem::exists(home()));
}

TEST_F(RunCommandTest, deviceOptionsAreKept) {
    auto options =
        RunCommand::parseArguments({"--speaker", "s.wav", "--accel", "a.csv", "--audio-in", "h.wav"});
    ASSERT_TRUE(options.ok());
    EXPECT_EQ(options->speaker, "s.wav");
    EXPECT_EQ(options->audioIn, "h.wav");
}

// The speaker's file covers the whole run; an unwritable one stops the run before it starts.
TEST_F(RunCommandTest, speakerFileCoversTheRun) {
    platform::AccelGenerator generator(4);
    generator.add({Kind::stand, 0.0, 10.0});
    const std::string path = m_root + "/still.csv";
    ASSERT_TRUE(generator.recording().write(path).ok());
    RunCommand::Options options{home(), path};
    options.speaker = m_root + "/no/folder/speaker.wav";
    EXPECT_FALSE(RunCommand::run(options).ok());
    EXPECT_FALSE(std::filesystem::exists(home()));

    options.speaker = m_root + "/speaker.wav";
    ASSERT_TRUE(RunCommand::run(options).ok());
    auto info = platform::readSoundInfo(*options.speaker);
    ASSERT_TRUE(info.ok());
    EXPECT_NEAR(info->duration(), generator.recording().duration(), 0.1);
}

TEST_F(RunCommandTest, stillRecordingStoresNoDay) {
    platform::AccelGenerator generator(4);
    generator.add({Kind::stand, 0.0, 30.0});
    const std::string path = m_root + "/still.csv";
    ASSERT_TRUE(generator.recording().write(path).ok());
    auto totals = RunCommand::run({home(), path});
    ASSERT_TRUE(totals.ok());
    EXPECT_EQ(totals->days.front().steps, 0u);
    EXPECT_FALSE(totals->days.front().dayFileWritten);
    EXPECT_NE(RunCommand::report(*totals).find("Day file:    none ("), std::string::npos);
}

// With the sensor's recording in the audio jack the day's minutes carry its rate.
TEST_F(RunCommandTest, heartSensorRecordingGivesTheDayAHeartRate) {
    platform::AudioSession::shared().reset();
    HeartSensor::resetSharedInstance();
    platform::AccelGenerator generator(5);
    generator.add({Kind::walk, 110.0, 150.0});
    const std::string path = m_root + "/walk.csv";
    ASSERT_TRUE(generator.recording().write(path).ok());
    platform::HeartGenerator::Settings settings;
    settings.bpm = 90.0;
    settings.seconds = 20.0;
    RunCommand::Options options{home(), path};
    options.audioIn = m_root + "/heart.wav";
    ASSERT_TRUE(platform::HeartGenerator::write(
                    *options.audioIn, platform::HeartGenerator::generate(settings), settings.sampleRate)
                    .ok());

    auto totals = RunCommand::run(options);
    ASSERT_TRUE(totals.ok());
    // Two whole minutes and the last half minute, a sample of its own.
    EXPECT_EQ(totals->days.front().heartrate.minutes, 3u);
    EXPECT_NEAR(totals->days.front().heartrate.beatsPerMinute, 90u, 2u);
    EXPECT_NE(RunCommand::report(*totals).find("Heart rate:  "), std::string::npos);
    EXPECT_FALSE(HeartSensor::sharedInstance().isListening());

    // An unreadable recording stops the run before anything is written.
    std::filesystem::remove_all(home());
    options.audioIn = m_root + "/missing.wav";
    EXPECT_FALSE(RunCommand::run(options).ok());
    EXPECT_FALSE(std::filesystem::exists(home()));
    platform::AudioSession::shared().reset();
    HeartSensor::resetSharedInstance();
}

} // namespace

namespace {

TEST_F(RunCommandTest, scriptDrivesTheDeviceAroundTheBootedApplication) {
    platform::AccelGenerator generator(5);
    generator.add({Kind::walk, 110.0, 120.0});
    const std::string path = m_root + "/walk.csv";
    ASSERT_TRUE(generator.recording().write(path).ok());
    const std::string script =
        writeRecording("day.script", "wait 10\n"
                                     "lock\n"
                                     "wait 20\n"
                                     "unlock\n"
                                     "url kzstepcounter://twitter?oauth_token=a&oauth_verifier=b\n"
                                     "background\n"
                                     "foreground\n");
    RunCommand::Options options{home(), path};
    options.script = script;
    auto totals = RunCommand::run(options);
    ASSERT_TRUE(totals.ok()) << totals.error().message;
    // Counting went on while the application was in the background, and the screen shows the
    // tab bar and what the phone shows beside it.
    EXPECT_GT(totals->days.front().steps, 150u);
    EXPECT_NE(totals->screen.find("TabBar"), std::string::npos);
    EXPECT_NE(totals->screen.find("Application badge=1"), std::string::npos);
    EXPECT_NE(RunCommand::report(*totals).find("Screen:"), std::string::npos);

    options.script = writeRecording("bad.script", "fly away\n");
    EXPECT_FALSE(RunCommand::run(options).ok());
}

// The report gives the day's distance in the units the screens show, under the one name they
// give them: the meter's caption names it.
TEST_F(RunCommandTest, theReportsDistanceIsInTheMetersUnit) {
    const struct {
        const char* name;
        int segment; // of metricModeSwitch
        const char* unit;
        double metres; // in one unit
    } cases[] = {{"metric", 2, "km", 1000.0}, {"English", 1, "ml", 1609.344}};
    const std::string walk = writeWalk(3, 240.0);
    ASSERT_FALSE(walk.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(home());
        RunCommand::Options options{home(), walk};
        options.script =
            writeRecording("units.script", "wait 1\ntab More\nwait 1\ncell moreTable 2 0\nwait 1\n"
                                           "cell settingsTable 0 1\nsegment metricModeSwitch " +
                                               std::to_string(c.segment) + "\nback\nback\ntab 0\n");
        auto totals = RunCommand::run(options);
        ASSERT_TRUE(totals.ok()) << totals.error().message;
        ASSERT_EQ(totals->days.size(), 1u);
        const std::string unit = c.unit;
        EXPECT_NE(totals->screen.find("text=\"Distance (" + unit + ")\""), std::string::npos)
            << totals->screen;
        const std::string report = RunCommand::report(*totals);
        std::smatch line;
        ASSERT_TRUE(
            std::regex_search(report, line, std::regex("\nDistance: +([0-9]+\\.[0-9]{2}) " + unit + "\n")))
            << report;
        EXPECT_NEAR(std::stod(line[1]), totals->days[0].distanceMeters / c.metres, 0.006) << report;
    }
}

// The pacer keeps the device's time, however fast the run replays it: picked on the meter at 120
// steps a minute, it clicks every 51 passes of 10 ms while the walker walks, into the speaker.
TEST_F(RunCommandTest, pacerClicksInTheReplayedWalk) {
    platform::AccelGenerator generator(6);
    generator.add({Kind::walk, 120.0, 30.0});
    const std::string path = m_root + "/walk.csv";
    ASSERT_TRUE(generator.recording().write(path).ok());
    RunCommand::Options options{home(), path};
    options.script = writeRecording("pacer.script", "wait 1\ntap pacerButton\nwait 1\nsegment mode 3\n"
                                                    "pick picker 0 90\ntap onlyIfDiffersForLabel\nback\n");
    options.speaker = m_root + "/speaker.wav";
    auto totals = RunCommand::run(options);
    ASSERT_TRUE(totals.ok()) << totals.error().message;
    std::vector<double> clicks;
    for (const auto& record : platform::PlaybackLog::records())
        if (record.sound == "pop1.caf")
            clicks.push_back(record.start);
    // From the first 5-s window that measured a speed (about 5 s in) to the end, 30 s in.
    ASSERT_GE(clicks.size(), 40u);
    size_t onTheBeat = 0;
    for (size_t i = 1; i < clicks.size(); ++i)
        onTheBeat += std::fabs(clicks[i] - clicks[i - 1] - 0.51) < 1e-6;
    EXPECT_GE(onTheBeat, clicks.size() - 3);
    auto info = platform::readSoundInfo(*options.speaker);
    ASSERT_TRUE(info.ok());
    EXPECT_NEAR(info->duration(), 30.0, 0.5);
}

// The ad SDK's script commands are known to the check that reads the whole script first.
TEST_F(RunCommandTest, scriptsMayUseTheAdSdksCommands) {
    platform::AccelGenerator generator(5);
    generator.add({Kind::walk, 10.0, 120.0});
    const std::string path = m_root + "/walk.csv";
    ASSERT_TRUE(generator.recording().write(path).ok());
    RunCommand::Options options{home(), path};
    options.script = writeRecording("ads.script", "wait 1\nadnet state\n");
    auto totals = RunCommand::run(options);
    EXPECT_TRUE(totals.ok()) << totals.error().message;
}

// A GPX track replays through the location receiver beside the recording.
TEST_F(RunCommandTest, runCommandReplaysATrackBesideTheRecording) {
    auto parsed = RunCommand::parseArguments({"--accel", "a.csv", "--gpx", "t.gpx"});
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed->gpx, "t.gpx");
    EXPECT_FALSE(RunCommand::parseArguments({"--accel", "a.csv", "--gpx"}).ok());

    const std::string csv = writeWalk(3, 120.0);
    const std::string gpx = writeTrack(3, 120.0);
    ASSERT_TRUE(!csv.empty() && !gpx.empty());

    RunCommand::Options options;
    options.home = m_root + "/without-gpx";
    options.accel = csv;
    auto without = RunCommand::run(options);
    options.home = m_root + "/with-gpx";
    options.gpx = gpx;
    auto with = RunCommand::run(options);
    ASSERT_TRUE(without.ok() && with.ok());
    // Location takes part: the distance is no longer the strides' alone, and the track is stored.
    EXPECT_NE(with->days.front().distanceMeters, without->days.front().distanceMeters);
    platform::Home::setRoot(m_root + "/with-gpx");
    EXPECT_FALSE(Day::loadDay(CalendarDate::of(platform::now()))->getCurrentLap().locations.empty());
}

// The walk ends with its recording: a track that goes on after it adds no distance or step to the
// day, however long the script waits past the recording's end.
TEST_F(RunCommandTest, aTrackLongerThanTheRecordingEndsWithIt) {
    const std::string csv = writeWalk(4, 40.0);
    const std::string gpx = writeTrack(4, 160.0);
    ASSERT_TRUE(!csv.empty() && !gpx.empty());

    struct Figures {
        uint32_t steps = 0;
        float distance = 0.0f;
        uint32_t active = 0;
    };
    // Summed over the days, should local midnight fall within the run.
    auto runWaiting = [&](const std::string& wait) {
        RunCommand::Options options{m_root + "/wait-" + wait, csv};
        options.gpx = gpx;
        options.script = writeRecording("wait-" + wait + ".script", "wait " + wait + "\n");
        auto totals = RunCommand::run(options);
        EXPECT_TRUE(totals.ok()) << totals.error().message;
        Figures figures;
        for (const auto& day : totals.ok() ? totals->days : std::vector<RunCommand::DayTotals>{}) {
            figures.steps += day.steps;
            figures.distance += day.distanceMeters;
            figures.active += day.activeSeconds;
        }
        return figures;
    };
    const Figures walked = runWaiting("1");
    const Figures waitedPast = runWaiting("150");
    EXPECT_GT(walked.steps, 50u);
    EXPECT_EQ(waitedPast.steps, walked.steps);
    EXPECT_FLOAT_EQ(waitedPast.distance, walked.distance);
    EXPECT_EQ(waitedPast.active, walked.active);
}

} // namespace

TEST(RunReportTest, heartRateSamplesAreCountedInWords) {
    const struct {
        uint32_t minutes;
        const char* line;
    } cases[] = {
        {1, "Heart rate:  72 bpm (average of 1 per-minute sample)\n"},
        {2, "Heart rate:  72 bpm (average of 2 per-minute samples)\n"},
        {11, "Heart rate:  72 bpm (average of 11 per-minute samples)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minutes);
        RunCommand::Totals totals;
        totals.days.emplace_back();
        totals.days.back().heartrate = {72, c.minutes};
        const std::string report = RunCommand::report(totals);
        EXPECT_NE(report.find(c.line), std::string::npos) << report;
    }
}

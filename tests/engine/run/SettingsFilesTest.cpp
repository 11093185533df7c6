// What the user types and picks, and what comes from outside (file names, a track's elevations),
// is stored as given and read back whole at the next launch, with no damage message; a settings
// save that fails fails the run, named.

#include "engine/run/RunCommand.h"
#include "model/Config.h"
#include "model/Day.h"
#include "model/SettingsFile.h"
#include "platform/device/tools/AccelGenerator.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Log.h"
#include "screens/more/PlaylistArchive.h"
#include "tests/engine/run/FileFlags.h"
#include "tests/engine/shell/ShellTest.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class SettingsFilesTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        using Kind = platform::AccelGenerator::Kind;
        platform::AccelGenerator generator(5);
        generator.add({Kind::walk, 110.0, 90.0});
        m_accel = m_root + "/walk.csv";
        ASSERT_TRUE(generator.recording().write(m_accel).ok());
        platform::AccelGenerator still(3);
        still.add({Kind::stand, 0.0, 90.0});
        m_stand = m_root + "/stand.csv";
        ASSERT_TRUE(still.recording().write(m_stand).ok());
    }
    void TearDown() override {
        RunCommand::clearStop();
        ShellTest::TearDown();
    }

    // A run on a new home, or on the home as it is; with a music library when one is given.
    platform::Expected<RunCommand::Totals> runScript(const std::string& script, const std::string& accel,
                                                     bool newHome = true, const std::string& music = "") {
        if (newHome)
            fs::remove_all(home());
        m_clock.setNow(platform::Calendar::localDate(2026, 12, 13, 10, 0));
        const std::string path = m_root + "/settings.script";
        std::ofstream(path, std::ios::binary) << script;
        RunCommand::Options o;
        o.home = home();
        o.accel = accel;
        o.script = path;
        if (!music.empty())
            o.music = music;
        return RunCommand::run(o);
    }
    std::string home() const { return m_root + "/run-home"; }

    // The lines of a log that tell of a damaged or repaired settings file.
    static std::vector<std::string> damage(const platform::LogCapture& capture) {
        std::vector<std::string> found;
        for (const auto& line : capture.lines())
            if (line.find("Settings:") != std::string::npos || line.find("damaged") != std::string::npos)
                found.push_back(line);
        return found;
    }

    std::string m_accel;
    std::string m_stand;
};

const std::string kPickMetric = "zone UTC\nwait 1\ntab More\nwait 1\ncell moreTable 2 0\nwait 1\n"
                                "cell settingsTable 0 1\nsegment metricModeSwitch 2\nback\nback\n";
const std::string kPickImperial = "zone UTC\nwait 1\ntab More\nwait 1\ncell moreTable 2 0\nwait 1\n"
                                  "cell settingsTable 0 1\nsegment metricModeSwitch 1\nback\nback\n";
// The latest entry of a body series, -1 when it has none.
float latestOf(const std::vector<float>& series) {
    return series.empty() ? -1.0f : series.back();
}

const std::string kPickMyPage = "cell moreTable 1 0\nwait 1\ncell profileTable 0 0\nwait 1\n";

// One typed control character once stopped every save of the XML settings file: it becomes
// U+FFFD, and the rest of that run's settings are stored with it.
TEST_F(SettingsFilesTest, aTypedControlCharacterIsStoredAsAReplacementCharacter) {
    platform::LogCapture capture;
    auto totals = runScript("wait 1\ntab More\nwait 1\ncell moreTable 2 0\nwait 1\ncell settingsTable 0 0\n"
                            "switch buttonClicksSwitch\nback\ncell settingsTable 0 2\n"
                            "type shareEmailField walker\x01@example.com\nback\nback\nwait 70\n",
                            m_accel);
    ASSERT_TRUE(totals.ok()) << totals.error().message;
    ASSERT_TRUE(fs::exists(settingsFilePath()));
    Config stored(true);
    EXPECT_EQ(stored.shareEmail, std::optional<std::string>("walker\xEF\xBF\xBD@example.com"));
    EXPECT_FALSE(stored.doPlayClicks);
    EXPECT_EQ(damage(capture), std::vector<std::string>{});
}

// Every picker's first and last rows store a value the settings file reads back as it was kept,
// with no damage message, in the run's own read and in the next launch's. A row below the stored
// range turns the wheel back to the lowest value it holds, so a half turned after it adds to that.
TEST_F(SettingsFilesTest, everyPickersExtremeRowsAreStoredAndReadBack) {
    struct Case {
        const char* name;
        std::string script;
        float (*stored)(const Config&);
        float expected;
    };
    const auto body = [](const char* button, int whole, int half) {
        return "tab Body tracker\nwait 1\ntap " + std::string(button) + "\npick picker 0 " +
               std::to_string(whole) + "\npick picker 1 " + std::to_string(half) + "\nbar right\nwait 1\n";
    };
    const auto mine = [](const char* button, int whole, int half) {
        return kPickMyPage + "segment strideCalcModeSwitch 1\ntap " + std::string(button) +
               "\nwait 1\npick picker 0 " + std::to_string(whole) + "\npick picker 1 " +
               std::to_string(half) + "\nback\nwait 1\n";
    };
    const auto height = [](const Config& c) { return c.height; };
    const auto walk = [](const Config& c) { return float(c.walkStride); };
    const auto jog = [](const Config& c) { return c.jogStride; };
    const auto run = [](const Config& c) { return c.runStride; };
    const Case cases[] = {
        {"height 300,5 cm", kPickMetric + mine("setMyHeightButton", 300, 1), +height, 3.0f},
        {"height 0,5 cm", kPickMetric + mine("setMyHeightButton", 0, 1), +height, 0.005f},
        {"height 10 ft 11 in", kPickImperial + mine("setMyHeightButton", 10, 11), +height,
         2.99974f}, // 9 ft 10.1 in
        {"walk stride 0 cm", kPickMetric + mine("setWalkStrideButton", 0, 0), +walk, 0.01f},
        {"jog stride 0,5 cm", kPickMetric + mine("setJogStrideButton", 0, 1), +jog, 0.015f},
        {"run stride 0 in", kPickImperial + mine("setRunStrideButton", 0, 0), +run, 0.0127f},
        {"run stride 200,5 cm", kPickMetric + mine("setRunStrideButton", 200, 1), +run, 2.005f},
        {"chest 0 cm", kPickMetric + body("chestButton", 0, 0),
         [](const Config& c) { return latestOf(c.chests); }, 0.01f},
        {"waist 0,5 cm", kPickMetric + body("waistButton", 0, 1),
         [](const Config& c) { return latestOf(c.waists); }, 0.015f},
        {"hips 300,5 cm", kPickMetric + body("hipsButton", 300, 1),
         [](const Config& c) { return latestOf(c.hips); }, 3.005f},
        {"weight 20,0 kg", kPickMetric + body("weightButton", 0, 0),
         [](const Config& c) { return latestOf(c.weights); }, 20.0f},
        {"weight 200,95 kg", kPickMetric + body("weightButton", 180, 19),
         [](const Config& c) { return latestOf(c.weights); }, 200.95f},
        {"age 5", kPickMetric + kPickMyPage + "tap setMyAgeButton\nwait 1\npick picker 0 0\nback\nwait 1\n",
         [](const Config& c) { return float(c.age); }, 5.0f},
        {"age 150",
         kPickMetric + kPickMyPage + "tap setMyAgeButton\nwait 1\npick picker 0 145\nback\nwait 1\n",
         [](const Config& c) { return float(c.age); }, 150.0f},
        {"chest ,5 then 0 cm",
         kPickMetric + "tab Body tracker\nwait 1\ntap chestButton\npick picker 1 1\npick picker 0 0\nbar "
                       "right\nwait 1\n",
         [](const Config& c) { return latestOf(c.chests); }, 0.01f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::LogCapture capture;
        auto totals = runScript(c.script + "wait 5\n", m_accel);
        ASSERT_TRUE(totals.ok()) << totals.error().message;
        EXPECT_NEAR(c.stored(Config(true)), c.expected, 1e-6);
        EXPECT_EQ(damage(capture), std::vector<std::string>{});
    }
}

// A run whose settings could not be stored fails, and says which file, as one whose day could not.
TEST_F(SettingsFilesTest, aSettingsFileThatCannotBeReplacedFailsTheRun) {
    auto first = runScript("wait 1\n", m_stand);
    ASSERT_TRUE(first.ok()) << first.error().message;
    const std::string settings = settingsFilePath();
    ASSERT_TRUE(fs::exists(settings));
    if (!setImmutable(settings, true))
        GTEST_SKIP() << "a file cannot be made immutable here";
    // Nothing walked: the settings are the only file the run stores.
    auto second = runScript("wait 1\ntab More\nwait 1\ncell moreTable 2 0\nwait 1\ncell settingsTable 0 0\n"
                            "switch buttonClicksSwitch\nback\nback\nwait 70\n",
                            m_stand, false);
    setImmutable(settings, false);
    ASSERT_FALSE(second.ok());
    EXPECT_NE(second.error().message.find("the settings could not be stored: "), std::string::npos)
        << second.error().message;
    EXPECT_NE(second.error().message.find(settings), std::string::npos) << second.error().message;
}

// A song whose file name is not UTF-8 (a Latin-1 name) once stopped every playlist save: the
// playlist is stored, and reads back with that name as it is on disk.
TEST_F(SettingsFilesTest, aSongWhoseNameIsNotUtf8IsStoredInThePlaylist) {
    const std::string music = m_root + "/music";
    fs::remove_all(music);
    fs::create_directories(music);
    for (const auto& entry : fs::directory_iterator(ZZ_SOURCE_DIR "/samples/music"))
        fs::copy_file(entry.path(), music + "/" + entry.path().filename().string());
    const std::string latin1 = "00\xff"
                               "-morning-walk.wav";
    fs::rename(music + "/01-morning-walk.wav", music + "/" + latin1);
    platform::LogCapture capture;
    auto totals =
        runScript("wait 1\ntab Music\nwait 1\nbar left\ncell playlistTable 0 0\ncell pickerTable 0 0\n"
                  "cell pickerTable 0 1\nbar right\nwait 70\n",
                  m_accel, true, music);
    ASSERT_TRUE(totals.ok()) << totals.error().message;
    auto stored = PlaylistArchive::read(PlaylistArchive::path());
    ASSERT_TRUE(stored.ok()) << stored.error().message;
    EXPECT_EQ(std::count(stored->begin(), stored->end(), latin1), 1) << ::testing::PrintToString(*stored);
    EXPECT_EQ(stored->size(), 2u);
    EXPECT_FALSE(capture.contains("could not save the playlist"))
        << ::testing::PrintToString(capture.lines());
}

// A track's elevation of 2,000 km was stored as it came and the same run read its own day file
// as damaged: what is stored is what the reader takes.
TEST_F(SettingsFilesTest, aTracksAbsurdElevationsAreStoredAsTheDayFileReadsThem) {
    std::ifstream in(ZZ_SOURCE_DIR "/samples/walk-jog-run-10min.gpx");
    std::stringstream track;
    track << in.rdbuf();
    const std::string high =
        std::regex_replace(track.str(), std::regex("<ele>[^<]*</ele>"), "<ele>2000000</ele>");
    ASSERT_NE(high, track.str());
    const std::string gpx = m_root + "/high.gpx";
    std::ofstream(gpx) << high;
    fs::remove_all(home());
    m_clock.setNow(platform::Calendar::localDate(2026, 12, 13, 10, 0));
    RunCommand::Options o;
    o.home = home();
    o.accel = ZZ_SOURCE_DIR "/samples/walk-jog-run-10min.csv";
    o.gpx = gpx;
    platform::LogCapture capture;
    auto totals = RunCommand::run(o);
    ASSERT_TRUE(totals.ok()) << totals.error().message;
    ASSERT_EQ(totals->days.size(), 1u);
    EXPECT_TRUE(totals->days[0].dayFileWritten);
    EXPECT_EQ(damage(capture), std::vector<std::string>{});
    auto day = Day::loadDay(Day::fileNameToDate(totals->days[0].date).value());
    ASSERT_FALSE(day->laps.empty());
    const auto& altitudes = day->laps.back()->altitudes;
    EXPECT_NE(std::find(altitudes.begin(), altitudes.end(), 1000000u), altitudes.end())
        << ::testing::PrintToString(altitudes);
}

// A playlist that could not be stored fails the run, named, as a day or the settings do.
TEST_F(SettingsFilesTest, aPlaylistThatCannotBeReplacedFailsTheRun) {
    fs::remove_all(home());
    fs::create_directories(home() + "/Documents");
    ASSERT_TRUE(
        PlaylistArchive::write(home() + "/Documents/zirezudiz.player-archive", {"02-steady-jog.wav"}).ok());
    if (!setImmutable(home() + "/Documents/zirezudiz.player-archive", true))
        GTEST_SKIP() << "a file cannot be made immutable here";
    auto totals =
        runScript("wait 1\ntab Music\nwait 1\nbar left\ncell playlistTable 0 0\ncell pickerTable 0 0\n"
                  "bar right\nwait 70\n",
                  m_stand, false, ZZ_SOURCE_DIR "/samples/music");
    setImmutable(home() + "/Documents/zirezudiz.player-archive", false);
    ASSERT_FALSE(totals.ok());
    EXPECT_NE(totals.error().message.find("the playlist could not be stored: "), std::string::npos)
        << totals.error().message;
}

} // namespace

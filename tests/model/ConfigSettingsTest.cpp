/*
 * Checks how Config loads, resets and saves the settings property list, and what it makes of a
 * file that is missing, unreadable or holds values of the wrong type or range. A typical test
 * writes a file, builds Config(true) to load it, compares fields, then calls saveState and reads
 * the result back raw or through a second Config. Device model, time zone, test clock and log
 * capture are set up before the load they affect, because defaults, dates and messages come out of
 * that load. One table of defaults serves both the exact comparison in C++ and the type check done
 * by a Python script.
 */
#include "ModelTest.h"
#include "Python.h"
#include "ZoneTable.h"
#include "model/Config.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <set>

using platform::Array;
using platform::Date;
using platform::Dictionary;
using platform::Value;

namespace {

// Every key the settings file holds after a load of nothing, with its default and its type.
std::vector<std::pair<std::string, Value>> scalarDefaults() {
    // The literal's type counts as much as its value: 0.0f and 0.0 are reals, 0 is an integer and
    // false a boolean, and the Python test sorts the keys by that type. Writing 0 for a real field
    // would move its key into the wrong group. The entries for idealChest, idealWaist,
    // gpsIdleTimeout and gpsOverrideAccel are the figures for a man on a device with low-power
    // location, so they hold only under those conditions.
    return {
        {"stopWatchMetersPassed", 0.0f},
        {"stopWatchCaloriesBurned", 0.0f},
        {"stopWatchActiveTimeSpent", 0.0f},
        {"isRateMeShown", false},
        {"hoursCovered", 0.0f},
        {"isRateMeOnStartShown", false},
        {"runs", 0},
        {"isFirstTimeTipsShown", false},
        {"doUseNewTheme", false},
        {"isMen", true},
        {"numberOfTimesUpgradeShown", 0},
        {"step_thresh", 0.3f},
        {"step_threshJog", 0.3f},
        {"step_threshRun", 0.3f},
        {"avg_thresh", 0.3f},
        {"avg_threshJog", 0.9f},
        {"avg_threshRun", 1.4f},
        {"walkStride", 0.714f},
        {"jogStride", 1.071f},
        {"runStride", 1.428f},
        {"strideCalcMode", 0},
        {"playStrideSound", false},
        {"blankScreen", true},
        {"idealWeightMode", 3},
        {"idealChestMode", false},
        {"idealWaistMode", false},
        {"idealHipsMode", false},
        {"idealWeight", 0.0f},
        {"idealChest", 1.0f},
        {"idealWaist", 0.8f},
        {"idealHips", 0.9f},
        {"age", 0.0f},
        {"goalMode", 1},
        {"goalMetersToPass", 5000.0f},
        {"goalCaloriesToBurn", 500.0f},
        {"goalMinutesToAct", 120.0f},
        {"useAutoLock", true},
        {"autoLockTime", 1},
        {"isPaused", false},
        {"stopWatchMode", 0},
        {"stopWatchMetersRequired", 5000.0f},
        {"stopWatchCaloriesRequired", 500.0f},
        {"stopWatchActiveTimeRequired", 120.0f},
        {"stopWatchState", 0},
        {"metricMode", 0},
        {"showPace", false},
        {"bigDisplayMode", 0},
        {"doPauseBeforeStart", true},
        {"pauseOnUnlock", false},
        {"startOnLock", true},
        {"height", 0.0f},
        {"showBMI", true},
        {"doPlayClicks", true},
        {"doPlayLock", true},
        {"doPlayStart", false},
        {"doPlayCountdown", true},
        {"lockDetectorTimeout", 2},
        {"useiPodPlaylist", false},
        {"customPlaybackState", 0},
        {"customShuffleMode", 0},
        {"customRepeatMode", 0},
        {"customNowPlaying", 0},
        {"customCurrentPlaybackTime", 0.0},
        {"mainGraphMode", 1},
        {"idleTimeout", 2.0f},
        {"gpsIdleTimeout", 2.0f},
        {"pacerSpeed", 5.0f},
        {"pacerMode", 0},
        {"pacerTurnOffOnStanding", true},
        {"pacerOnlyIfDiffersFor", true},
        {"pacerDifference", 1.0f},
        {"pacerRateDifference", 20},
        {"pacerRate", 100},
        {"doUseGPS", true},
        {"gpsOverrideAccel", true},
        {"mapMode", 0},
        {"gpsAltitudeToSubstruct", 0.0f},
        {"gpsBestForNavigation", false},
        {"doShowAltitude", false},
        {"notifyOnGPSLost", true},
        {"notifyOnBadGPS", true},
        {"playPulseMeterSound", true},
        {"notifyOnQuit", true},
        {"doUseHeartSensorMonitor", false},
        {"showHeartrate", false},
        {"isHeartSensorHeartrateMonitorAgreementAccepted", false},
        {"isScreenLocked", false},
        {"didPrevAdMessagesCheckCrashed", false},
        {"recentGPSAccuracy", -1.0},
        {"recentGPSLatitude", 0.0},
        {"recentGPSLongitude", 0.0},
    };
}

// List keys are written even when the list is empty, unlike optional scalars, which are left out.
// Each body series takes three keys whose entries belong together by index: the values, the
// instants ("Dates") and the calendar days as text ("Days").
const char* const kArrayKeys[] = {"chests",          "chestsDates",  "chestsDays",   "waists",
                                  "waistsDates",     "waistsDays",   "hips",         "hipsDates",
                                  "hipsDays",        "weights",      "weightsDates", "weightsDays",
                                  "currentCalories", "currentSpeed", "currentSteps", "currentHeartrate",
                                  "lastGPSDistances"};

// Gives the tests raw access to the settings file, beside Config's own loading and saving, so that
// a test can put in what Config would not write and see exactly what a save left behind.
class ConfigSettingsTest : public ModelTest {
protected:
    // The settings' defaults come from the bundled Info.plist, whichever test ran before.
    void SetUp() override {
        // The base set-up goes first, so the bundle path set after it is the one in force when the
        // test body builds a Config.
        ModelTest::SetUp();
        platform::Bundle::setMainPath(ZZ_SOURCE_DIR "/resources");
    }
    // Built from documents() at each call, so it follows whatever folder the base fixture uses.
    std::string settingsPath() const { return documents() + "/Zirezudiz-Settings.plist"; }

    void writeSettings(const Dictionary& settings) {
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on with
        // whatever file is there; the failure is still recorded.
        ASSERT_TRUE(platform::writePropertyListFile(settingsPath(), Value(settings),
                                                    platform::PropertyListFormat::Xml));
    }

    // A settings file holding one value of a Body series (key "hips", "weights"...), entered on that
    // date in that zone; with its entered date stored beside it, or none, as an earlier build wrote it.
    // Gives the value's instant, the local midnight the file holds.
    Date writeOneBodyValue(const std::string& key, double value, const char* enteredIn, CalendarDate entered,
                           const std::optional<std::string>& storedDay) {
        // Declared outside the block because the zone has to end with the block while the instant
        // is still needed for the file and for the caller.
        Date midnight;
        {
            // The midnight is worked out under the zone of entry, and the zone is given up before
            // the function goes on, so the caller can choose another one for reading.
            ScopedTimeZone in(enteredIn);
            midnight = platform::Calendar::localDate(entered.year, entered.month, entered.day);
        }
        // For key "hips" and 0.9 this makes "hips" = [0.9] and "hipsDates" = [midnight]; both
        // lists have one entry, so value and date line up at index 0.
        Dictionary stored{{key, Array{value}}, {key + "Dates", Array{midnight}}};
        // Without a stored day the "Days" key is absent altogether, not an empty list, because
        // absence is what marks the older form of the file.
        if (storedDay)
            stored[key + "Days"] = Array{*storedDay};
        writeSettings(stored);
        return midnight;
    }

    // Reads the file without going through Config, so a test sees the stored keys and types and
    // not what loading would make of them.
    Dictionary savedSettings() {
        auto parsed = platform::readPropertyListFile(settingsPath());
        if (!parsed || !parsed->isDictionary()) {
            // ASSERT cannot be used in a function that returns a value, so the failure is added by
            // hand and an empty dictionary returned; a caller that then uses at() on it gets an
            // exception.
            ADD_FAILURE() << "the settings file does not read back as a dictionary";
            return {};
        }
        return parsed->asDictionary();
    }

    // Gives bare file names without the folder, in whatever order the directory is walked; a
    // caller that opens or removes one has to put documents() in front.
    std::vector<std::string> damagedCopies() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(documents())) {
            const std::string name = entry.path().filename().string();
            // The prefix ends with the dash before the time stamp, so the settings file itself
            // does not match.
            if (name.starts_with("Zirezudiz-Settings.plist.damaged-"))
                names.push_back(name);
        }
        return names;
    }
};

TEST_F(ConfigSettingsTest, anEmptyDictionaryLoadsExactlyTheDefaults) {
    // The file exists but holds no keys, which is a different path from having no file at all.
    writeSettings({});
    Config config(true);
    // The test clock stands still between the load and this line, so the time that stood in for
    // the missing lastRun can be compared exactly.
    EXPECT_EQ(config.lastRun, m_clock.now());
    EXPECT_EQ(config.recentGPSAccuracy, -1.0);
    EXPECT_EQ(config.gpsHAccuracy, -1.0f);
    EXPECT_FALSE(config.shareEmail);
    EXPECT_FALSE(config.remoteMessages);
    config.saveState();

    const Dictionary saved = savedSettings();
    // The expected set is put together from the list keys, lastRun and the scalar table. Comparing
    // whole sets at the end catches a key that is missing as well as one that is new, so a new
    // saved setting has to be added to one of the tables.
    std::set<std::string> expectedKeys(std::begin(kArrayKeys), std::end(kArrayKeys));
    expectedKeys.insert("lastRun");
    for (const auto& [key, value] : scalarDefaults()) {
        SCOPED_TRACE(key);
        expectedKeys.insert(key);
        auto it = saved.find(key);
        // Has to be an ASSERT: the next line dereferences the iterator, which would be the end
        // iterator for a missing key.
        ASSERT_NE(it, saved.end());
        // The float defaults are compared after a trip through text, so the file must carry enough
        // digits to give back the same number, not one that is merely close.
        EXPECT_EQ(it->second, value) << it->second.description();
    }
    for (const char* key : kArrayKeys) {
        SCOPED_TRACE(key);
        // Stops before at() would throw on a missing key, with the key named in the trace.
        ASSERT_TRUE(saved.count(key));
        EXPECT_EQ(saved.at(key), Value(Array{}));
    }
    EXPECT_EQ(saved.at("lastRun"), Value(m_clock.now()));
    std::set<std::string> savedKeys;
    for (const auto& entry : saved)
        savedKeys.insert(entry.first);
    // Optional keys without a value are left out, and nothing else sneaks in.
    EXPECT_EQ(savedKeys, expectedKeys);
}

TEST_F(ConfigSettingsTest, defaultsFollowTheSexAndTheDevice) {
    // Two influences are crossed here: the stored sex sets the ideal chest and waist, and the
    // device model sets the two GPS values. An empty storedIsMen means the key is absent from the
    // file.
    struct Case {
        const char* name;
        const char* model;
        std::optional<bool> storedIsMen;
        float idealChest, idealWaist, gpsIdleTimeout;
        bool gpsOverrideAccel;
    };
    // The models without low-power location, and the unknown one, expect a timeout of 0.5 and no
    // override; the others expect 2.0 and the override. A man's figures are 1.0 and 0.8, a woman's
    // 0.9 and 0.6.
    const Case cases[] = {
        {"man on an iPhone 4S", "iPhone4,1", std::nullopt, 1.0f, 0.8f, 2.0f, true},
        {"woman on an iPhone 4S", "iPhone4,1", false, 0.9f, 0.6f, 2.0f, true},
        {"man on an iPhone 3Gs, no low-power location", "iPhone2,1", true, 1.0f, 0.8f, 0.5f, false},
        {"woman on an unknown device", "x86_64", false, 0.9f, 0.6f, 0.5f, false},
        {"iPhone 4 has the bit", "iPhone3,1", std::nullopt, 1.0f, 0.8f, 2.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the Config is built, because the device decides defaults that are taken while
        // loading.
        platform::Device::current().model = c.model;
        Dictionary stored;
        // Leaving the key out tests that the default sex, a man, also picks the ideal figures; the
        // first case would otherwise be no different from a stored true.
        if (c.storedIsMen)
            stored["isMen"] = *c.storedIsMen;
        writeSettings(stored);
        Config config(true);
        EXPECT_EQ(config.idealChest, c.idealChest);
        EXPECT_EQ(config.idealWaist, c.idealWaist);
        EXPECT_EQ(config.gpsIdleTimeout, c.gpsIdleTimeout);
        EXPECT_EQ(config.gpsOverrideAccel, c.gpsOverrideAccel);
    }
}

TEST_F(ConfigSettingsTest, aSaveThenLoadGivesBackEveryFieldBitForBit) {
    // The values set below differ from those in the table of defaults, so a key that is lost on
    // saving or loading shows up as its default instead of passing unnoticed.
    Config config(true);
    config.weights = {70.1f, 69.7f};
    config.weightsDates = {Date(100.0), Date(86500.0)};
    config.hips = {0.95f};
    config.hipsDates = {Date(200.0)};
    config.currentSpeed = {4.2f, 0.1f};
    config.lastGPSDistances = {0.003f};
    config.hoursCovered = 2.1f;
    // The largest 32-bit signed integer; a detour through float would turn it into 2147483648.
    config.runs = 2147483647;
    config.lastRun = Date(12345.0);
    config.isMen = false;
    // Lies above 2147483647, so it survives only if it is stored and read without passing through
    // a signed 32-bit integer.
    config.numberOfTimesUpgradeShown = 4000000000u;
    config.avg_thresh = 0.35f;
    config.walkStride = 0.7138f;
    config.strideCalcMode = 1;
    // Has more digits than a float can hold, so it shows that this field stays a double the whole
    // way.
    config.customCurrentPlaybackTime = 12.345678901234;
    config.mainGraphMode = 4;
    // Zero is a real setting here and must not be taken for a missing value, which would load as
    // 2.0.
    config.idleTimeout = 0.0f;
    config.gpsOverrideAccel = false;
    config.prevAdsCheckDate = Date(5000.0);
    config.remoteMessages = std::vector<Config::RemoteMessage>{{"id-1", "Hello", "", "", ""}};
    config.didPrevAdMessagesCheckCrashed = true;
    config.nextTimeToShowMigrateSummit = Date(6000.0);
    config.recentGPSAccuracy = 16.5;
    config.recentGPSLatitude = 48.1372;
    config.recentGPSLongitude = 11.5756;
    config.shareEmail = "ann@example.com";
    config.exportEmail = "bob@example.com";
    config.isScreenLocked = true;
    config.saveState();

    // A second object, so that every value checked below has come from the file or, where Config
    // keeps it elsewhere, from there, and not from the memory of the first.
    Config loaded(true);
    EXPECT_EQ(loaded.weights, config.weights);
    EXPECT_EQ(loaded.weightsDates, config.weightsDates);
    EXPECT_EQ(loaded.hips, config.hips);
    EXPECT_EQ(loaded.hipsDates, config.hipsDates);
    EXPECT_EQ(loaded.currentSpeed, config.currentSpeed);
    EXPECT_EQ(loaded.lastGPSDistances, config.lastGPSDistances);
    EXPECT_EQ(loaded.hoursCovered, 2.1f);
    EXPECT_EQ(loaded.runs, 2147483647);
    EXPECT_EQ(loaded.lastRun, Date(12345.0));
    EXPECT_FALSE(loaded.isMen);
    EXPECT_EQ(loaded.numberOfTimesUpgradeShown, 4000000000u);
    EXPECT_EQ(loaded.avg_thresh, 0.35f);
    EXPECT_EQ(loaded.walkStride, 0.7138f);
    EXPECT_EQ(loaded.strideCalcMode, 1u);
    EXPECT_EQ(loaded.customCurrentPlaybackTime, 12.345678901234);
    EXPECT_EQ(loaded.mainGraphMode, 4);
    EXPECT_EQ(loaded.idleTimeout, 0.0f);
    EXPECT_FALSE(loaded.gpsOverrideAccel);
    EXPECT_EQ(loaded.prevAdsCheckDate, Date(5000.0));
    EXPECT_EQ(loaded.remoteMessages, config.remoteMessages);
    EXPECT_TRUE(loaded.didPrevAdMessagesCheckCrashed);
    EXPECT_EQ(loaded.nextTimeToShowMigrateSummit, Date(6000.0));
    EXPECT_EQ(loaded.recentGPSAccuracy, 16.5);
    EXPECT_EQ(loaded.recentGPSLatitude, 48.1372);
    EXPECT_EQ(loaded.recentGPSLongitude, 11.5756);
    EXPECT_EQ(loaded.shareEmail, "ann@example.com");
    EXPECT_EQ(loaded.exportEmail, "bob@example.com");
    // Written for others, never taken back.
    EXPECT_FALSE(loaded.isScreenLocked);
    EXPECT_EQ(savedSettings().at("isScreenLocked"), Value(true));
}

TEST_F(ConfigSettingsTest, writeOnlyKeysAreIgnoredOnLoad) {
    // The stored numbers are valid and differ from the defaults, so a load that did take them
    // would be noticed. The same keys are still written by a save, as the table of defaults shows.
    writeSettings(
        {{"step_thresh", 0.9}, {"step_threshJog", 0.8}, {"step_threshRun", 0.7}, {"isScreenLocked", true}});
    Config config(true);
    EXPECT_EQ(config.step_thresh, 0.3f);
    EXPECT_EQ(config.step_threshJog, 0.3f);
    EXPECT_EQ(config.step_threshRun, 0.3f);
    EXPECT_FALSE(config.isScreenLocked);
}

TEST_F(ConfigSettingsTest, aResetKeepsTheKeptGroupAndRestoresTheRest) {
    Config config(true);
    for (int day = 0; day < 3; ++day) {
        // The clock moves on by 86400 seconds, one day, after each value. Without that the three
        // values would share a date and replace one another; this way 80, 79 and 78 remain as
        // three entries.
        config.updateWeight(80.0f - float(day));
        m_clock.advance(86400.0);
    }
    config.runs = 7;
    config.isMen = false;
    config.avg_thresh = 0.5f;
    config.walkStride = 0.9f;
    config.prevAdsCheckDate = Date(10.0);
    config.twitterToken = "token";
    config.shareEmail = "ann@example.com";
    config.exportEmail = "bob@example.com";
    config.recentGPSAccuracy = 5.0;
    config.mode = 4;

    // Resets an object already in use, passing false so that no file is loaded. Body entries,
    // runs, sex, the ad check date and the token stay; thresholds, strides, mail addresses, the
    // last position's accuracy and the mode go back to their defaults.
    config.initWithFile(false);
    EXPECT_EQ(config.weights.size(), 3u);
    EXPECT_EQ(config.weightsDates.size(), 3u);
    EXPECT_EQ(config.runs, 7);
    EXPECT_FALSE(config.isMen);
    // The kept sex has to be in place before the defaults are worked out: with isMen still false
    // the ideal chest becomes 0.9, where a reset that first restored the default sex would give
    // 1.0.
    EXPECT_EQ(config.idealChest, 0.9f); // the sex of the moment
    EXPECT_EQ(config.avg_thresh, 0.3f);
    EXPECT_EQ(config.walkStride, 0.714f);
    EXPECT_EQ(config.prevAdsCheckDate, Date(10.0));
    EXPECT_EQ(config.twitterToken, "token");
    EXPECT_FALSE(config.shareEmail);
    EXPECT_FALSE(config.exportEmail);
    EXPECT_EQ(config.recentGPSAccuracy, -1.0);
    EXPECT_EQ(config.mode, 0);

    // Saving after the reset shows that a cleared optional takes its key out of the file instead
    // of leaving an empty value there.
    config.saveState();
    const Dictionary saved = savedSettings();
    EXPECT_FALSE(saved.count("shareEmail"));
    EXPECT_FALSE(saved.count("exportEmail"));
    EXPECT_EQ(saved.at("weights").asArray().size(), 3u);
}

TEST_F(ConfigSettingsTest, aMissingFileIsNotAnError) {
    // Started before the load so that a message written while loading would be caught; a first
    // start is expected to be silent.
    platform::LogCapture capture;
    Config config(true);
    EXPECT_EQ(config.goalMetersToPass, 5000.0f);
    EXPECT_TRUE(capture.lines().empty());
    // Loading alone must not create the file. It comes into being with the first save.
    EXPECT_FALSE(platform::FileManager::fileExists(settingsPath()));
    config.saveState();
    EXPECT_TRUE(platform::FileManager::fileExists(settingsPath()));
}

// Each damaged file must survive byte for byte under another name, since the next save writes over
// the original.
TEST_F(ConfigSettingsTest, anUnreadableFileIsKeptAsideBeforeTheDefaultsReplaceIt) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Three ways to be unusable: XML cut off in the middle, a well-formed list whose root is not a
    // dictionary, and a file of zero bytes. The last one must be treated as damage and not as a
    // missing file.
    const Case cases[] = {
        {"garbage", "<?xml version=\"1.0\"?><plist><dict><key>weights</key><array><real>7"},
        {"a root that is not a dictionary",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><real>1</real></array></plist>"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Copies of the case before have to go first: the clock does not move, so the next copy
        // would carry the same time stamp, and the count of one below would say nothing about this
        // case.
        for (const auto& name : damagedCopies())
            std::filesystem::remove(documents() + "/" + name);
        ASSERT_TRUE(platform::writeFileAtomically(settingsPath(), std::string_view(c.bytes)));
        platform::LogCapture capture;
        Config config(true);
        EXPECT_EQ(config.walkStride, 0.714f);
        EXPECT_TRUE(capture.contains("kept it as"));
        auto copies = damagedCopies();
        ASSERT_EQ(copies.size(), 1u);
        // The suffix is a time stamp in UTC, exact to the second. It can be spelled out here
        // because the test clock stands still.
        EXPECT_EQ(copies[0], "Zirezudiz-Settings.plist.damaged-20120305T100000Z");
        auto kept = platform::readFile(documents() + "/" + copies[0]);
        ASSERT_TRUE(kept);
        // Compares the raw bytes, so a copy that had been parsed and written again would fail.
        EXPECT_EQ(std::string(kept->begin(), kept->end()), c.bytes);
        config.saveState();
        // The save replaces the damaged original and must not set aside a second copy.
        EXPECT_EQ(damagedCopies().size(), 1u);
    }
}

TEST_F(ConfigSettingsTest, valuesOfTheWrongTypeFallBackOrConvert) {
    platform::LogCapture capture;
    // Each key gets a value its field cannot simply take. As examples of range, 1e12 is beyond a
    // 32-bit unsigned integer, which ends at 4294967295, and 1e300 is beyond a float, which ends
    // near 3.4e38 and would otherwise become infinity.
    writeSettings({
        {"walkStride", "long"},                        // not a number: default
        {"runs", 2.7},                                 // truncated
        {"strideCalcMode", -1},                        // beyond the unsigned range: default
        {"autoLockTime", true},                        // a boolean counts as 1
        {"pacerRate", 1e12},                           // beyond the field's range: default
        {"idealHips", 1e300},                          // beyond float: default, not infinity
        {"isPaused", 2},                               // any non-zero number is YES
        {"lastRun", "yesterday"},                      // not a date: now
        {"currentSpeed", Array{1.5, "fast", 2, true}}, // only the numbers stay
        {"lastGPSDistances", 3.0},                     // not a list: empty
        {"prevAdsCheckDate", 12},                      // not a date: no value
        {"shareEmail", 5},                             // not a string: no value
        {"remoteMessages", Array{Array{"id", "text"}, "junk", Array{}}}, // malformed entries go
    });
    Config config(true);
    EXPECT_EQ(config.walkStride, 0.714f);
    EXPECT_EQ(config.runs, 2);
    EXPECT_EQ(config.strideCalcMode, 0u);
    EXPECT_EQ(config.autoLockTime, 1u);
    EXPECT_EQ(config.pacerRate, 100u);
    EXPECT_EQ(config.idealHips, 0.9f);
    EXPECT_TRUE(config.isPaused);
    EXPECT_EQ(config.lastRun, m_clock.now());
    // A boolean counts as a number for a single setting such as autoLockTime but not inside a
    // list: of 1.5, "fast", 2 and true, only 1.5 and 2 remain.
    EXPECT_EQ(config.currentSpeed, (std::vector<float>{1.5f, 2.0f}));
    EXPECT_TRUE(config.lastGPSDistances.empty());
    EXPECT_FALSE(config.prevAdsCheckDate);
    EXPECT_FALSE(config.shareEmail);
    ASSERT_TRUE(config.remoteMessages);
    // A message with just two strings is accepted as it is and not filled up to five; the plain
    // string and the empty list beside it are dropped.
    EXPECT_EQ(*config.remoteMessages, (std::vector<Config::RemoteMessage>{{"id", "text"}}));
    // The messages name the key in quotes, so someone reading the log can tell which setting was
    // not used as stored.
    EXPECT_TRUE(capture.contains("\"walkStride\""));
    EXPECT_TRUE(capture.contains("\"currentSpeed\""));
}

// Values no screen can enter and this program never writes come from a damaged or edited file; used
// as they are, they lowered or blew up the day's distance, kept a day from being stored or stopped
// counting at once.
TEST_F(ConfigSettingsTest, valuesOutsideTheirRangeAreDamageAndFallBackToTheDefault) {
    platform::Device::current().model = "iPhone4,1"; // low-power location: the idle default is 2 h
    const double nan = std::nan("");
    // The expected value is a double for every field, whatever the field's own type, because the
    // check reads the number from the saved file.
    struct Case {
        const char* key;
        Value stored;
        double expected; // the value loaded, as the next save writes it
    };
    // Defaults of float fields are written as double(0.714f), since the save widens the float and
    // the result is not the double 0.714. Both sides of a limit appear: a timeout of 0 is kept as
    // "off" while -1 is not, and a pacer rate of 0 falls back to 100. The 9.3e18 for runs lies
    // just past the largest signed 64-bit integer, about 9.22e18.
    const Case cases[] = {
        {"walkStride", -0.7, double(0.714f)},
        {"jogStride", 1e30, double(1.071f)},
        {"runStride", 0.0, double(1.428f)},
        {"runStride", 2.5, 2.5}, // a long stride is still a stride
        {"height", -1e30, 0.0},
        {"height", 1.75, 1.75},
        {"age", 1e30, 0.0},
        {"age", nan, 0.0},
        {"idealWeight", -5.0, 0.0},
        {"gpsIdleTimeout", -1.0, 2.0},
        {"gpsIdleTimeout", nan, 2.0},
        {"gpsIdleTimeout", 0.0, 0.0}, // off
        {"idleTimeout", 1e9, 2.0},
        {"avg_thresh", -0.3, double(0.3f)},
        {"goalMetersToPass", -1.0, 5000.0},
        {"pacerSpeed", 0.0, 5.0},
        {"hoursCovered", std::numeric_limits<double>::infinity(), 0.0},
        {"runs", -5, 0},
        {"runs", 2147483647, 2147483647},
        {"runs", 9.3e18, 0},
        {"pacerRate", 0, 100},
        {"autoLockTime", 0, 1},
        {"metricMode", 7, 0},
        {"stopWatchState", 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored.description());
        // A new capture for each case, so that a message from an earlier one cannot count for this
        // one.
        platform::LogCapture capture;
        writeSettings({{c.key, c.stored}});
        // Loads the file and saves it again at once; whatever the load settled on is what the next
        // line finds in the file.
        Config(true).saveState();
        EXPECT_EQ(savedSettings().at(c.key).numberValue(), c.expected);
        // Comparing NaN with anything gives false, so a stored NaN counts as replaced, as it
        // should.
        const bool usedAsStored = c.stored.numberValue() == c.expected;
        // Checks both directions: a replaced value must be reported and an accepted one must not
        // be. For a height of 1.75 the text "height" in quotes followed by "holds" has to be
        // absent; for -1e30 it has to be there.
        EXPECT_EQ(capture.contains(std::string(1, '"').append(c.key).append("\" holds")), !usedAsStored);
    }
}

TEST_F(ConfigSettingsTest, listEntriesOutsideTheirRangeAreDropped) {
    platform::LogCapture capture;
    // Three instants a day apart, so that the date left over shows which of the pairs survived.
    const Date d1(86400.0), d2(2 * 86400.0), d3(3 * 86400.0);
    // In the body series a value out of range takes its date with it: of the three weights only 70
    // remains, with the second date and not the first. A plain list such as lastGPSDistances just
    // loses the entry. The latitude of 91 falls back to 0 on its own and leaves the longitude next
    // to it alone.
    writeSettings({
        {"weights", Array{-1e30, 70.0, 1e30}},
        {"weightsDates", Array{d1, d2, d3}},
        {"waists", Array{0.8, -0.8}},
        {"waistsDates", Array{d1, d2}},
        {"lastGPSDistances", Array{0.5, -2.0, std::nan("")}},
        {"recentGPSLatitude", 91.0},
        {"recentGPSLongitude", 11.5},
    });
    Config config(true);
    EXPECT_EQ(config.weights, std::vector<float>{70.0f});
    EXPECT_EQ(config.weightsDates, std::vector<Date>{d2});
    EXPECT_EQ(config.waists, std::vector<float>{0.8f});
    EXPECT_EQ(config.lastGPSDistances, std::vector<float>{0.5f});
    EXPECT_EQ(config.recentGPSLatitude, 0.0);
    EXPECT_EQ(config.recentGPSLongitude, 11.5);
    EXPECT_TRUE(capture.contains("\"weights\""));
    EXPECT_TRUE(capture.contains("\"lastGPSDistances\" outside"));
    EXPECT_TRUE(capture.contains("\"recentGPSLatitude\" holds 91"));
}

// What the program holds it stores as the reader takes it back, with no damage message and no
// failed save: text from outside with a character XML cannot carry, a value past its range (a
// stride of 0.01f lies below 0.01 as a double), a body entry past the series' range.
TEST_F(ConfigSettingsTest, everySaveIsReadBackWithoutDamage) {
    // Starts without reading a file, so everything odd in this object was put there by the lines
    // below.
    Config config(false);
    // XML 1.0 has no way to write most control characters or U+FFFF, so each one must come out as
    // the replacement character U+FFFD. In these literals the hex escapes end where they should
    // only because the characters that follow, "@" and "h", are not hex digits.
    config.shareEmail = "walker\x01@example.com";
    config.storeRemoteMessage({"id-1", "Tap\x1bhere\xef\xbf\xbf"});
    // The strides sit just below, at zero and above the accepted range, and the height just above
    // its own. Saving pulls each to the nearest limit: 0.01 for the first two strides, 5 for the
    // third and 3 for the height. Left as they are, the next load would report them as damage and
    // use the default.
    config.walkStride = 0.01f;
    config.jogStride = 0.0f;
    config.runStride = 7.0f;
    config.height = 3.005f;
    // The first chest lies below the range of the series. It is moved to the limit and not
    // dropped, so both entries come back; an entry out of range in a file being loaded is dropped
    // instead.
    config.chests = {0.005f, 0.9f};
    config.chestsDates = {Date(86400.0), Date(2 * 86400.0)};
    // The last fix as a track gave it.
    config.recentGPSAccuracy = 2e7;
    config.recentGPSLatitude = -95.0;
    config.recentGPSLongitude = std::numeric_limits<double>::infinity();
    // Starts after the fields are set and stays open to the end of the test, so it covers both
    // rounds of saving and loading.
    platform::LogCapture capture;
    config.saveState();
    EXPECT_FALSE(platform::failedWrite(settingsPath()));
    Config back(true);
    // Compares with an empty list instead of asking empty(), so a failure prints the messages
    // themselves.
    EXPECT_EQ(capture.lines(), std::vector<std::string>{});
    EXPECT_EQ(back.shareEmail, std::optional<std::string>("walker\xEF\xBF\xBD@example.com"));
    ASSERT_TRUE(back.remoteMessages);
    // front() and back() on the next lines need a message to be there, so an empty list has to end
    // the test here.
    ASSERT_FALSE(back.remoteMessages->empty());
    EXPECT_EQ(back.remoteMessages->front().back(), "Tap\xEF\xBF\xBDhere\xEF\xBF\xBD");
    // Only near 0.01, because the float closest to 0.01 lies slightly below the limit and the
    // value that is stored may be moved just inside it.
    EXPECT_NEAR(back.walkStride, 0.01, 1e-6);
    EXPECT_NEAR(back.jogStride, 0.01, 1e-6);
    EXPECT_EQ(back.runStride, 5.0f);
    EXPECT_EQ(back.height, 3.0f);
    EXPECT_EQ(back.chests.size(), 2u);
    EXPECT_EQ(back.chestsDates.size(), 2u);
    EXPECT_EQ(back.recentGPSAccuracy, 1e7);
    EXPECT_EQ(back.recentGPSLatitude, -90.0);
    EXPECT_EQ(back.recentGPSLongitude, 180.0);
    // A negative accuracy comes back as -1.0, the value a load of nothing gives, and not as the -5
    // that was set.
    config.recentGPSAccuracy = -5.0;
    config.saveState();
    EXPECT_EQ(Config(true).recentGPSAccuracy, -1.0);
    EXPECT_EQ(capture.lines(), std::vector<std::string>{});
}

TEST_F(ConfigSettingsTest, bodySeriesAreRepairedSoValuesAndDatesLineUp) {
    // Both columns are given as raw values, not lists, so that a case can also hold something that
    // is no list, or nothing.
    struct Case {
        const char* name;
        Value weights;
        Value dates;
        std::vector<float> expectedWeights;
        std::vector<Date> expectedDates;
    };
    const Date d1(86400.0), d2(2 * 86400.0), d3(3 * 86400.0);
    // Values and dates are paired by index before anything is dropped. With "x" in the middle of
    // 70, "x", 72 the second date goes too, leaving 70 with the first date and 72 with the third;
    // dropping the bad value alone would have given 72 the second date. Surplus entries at the end
    // of the longer list go as well.
    const Case cases[] = {
        {"matching", Array{70.0, 71.0}, Array{d1, d2}, {70.0f, 71.0f}, {d1, d2}},
        {"more values than dates", Array{70.0, 71.0, 72.0}, Array{d1, d2}, {70.0f, 71.0f}, {d1, d2}},
        {"more dates than values", Array{70.0}, Array{d1, d2, d3}, {70.0f}, {d1}},
        {"a value of the wrong type drops its pair",
         Array{70.0, "x", 72.0},
         Array{d1, d2, d3},
         {70.0f, 72.0f},
         {d1, d3}},
        {"a date of the wrong type drops its pair", Array{70.0, 71.0}, Array{"d1", d2}, {71.0f}, {d2}},
        {"dates missing", Array{70.0}, Value(), {}, {}},
        {"not lists", Value(70.0), Value(d1), {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dictionary stored{{"weights", c.weights}};
        // A null stands for a missing key, so nothing is stored for it.
        if (!c.dates.isNull())
            stored["weightsDates"] = c.dates;
        writeSettings(stored);
        Config config(true);
        EXPECT_EQ(config.weights, c.expectedWeights);
        EXPECT_EQ(config.weightsDates, c.expectedDates);
        // Recording today's weight must work on whatever came in.
        config.updateWeight(65.0f);
        // The second weight has the same date as the first and replaces it, so the series grows by
        // one and not by two: the case "matching" goes from 2 entries to 3, and "dates missing"
        // from 0 to 1.
        config.updateWeight(64.0f);
        EXPECT_EQ(config.getWeight(), 64.0f);
        EXPECT_EQ(config.weights.size(), config.weightsDates.size());
        EXPECT_EQ(config.weights.size(), c.expectedWeights.size() + 1);
    }
}

// A value keeps the date it was entered for through the file, read back in any zone; a value of
// that date entered there replaces it.
TEST_F(ConfigSettingsTest, bodyValuesKeepTheirEnteredDateThroughTheFile) {
    const CalendarDate date{2026, 12, 14};
    for (const std::string& first : farZones()) {
        // Every ordered pair is tried, including a zone with itself, because going east and going
        // west shift a midnight in opposite directions.
        for (const std::string& second : farZones()) {
            SCOPED_TRACE(first + " -> " + second);
            // Without this the value saved for the pair before would be loaded and counted too.
            std::filesystem::remove(settingsPath());
            {
                // The zone lasts only to the end of this block, so the file is written under the
                // first zone and read under the second.
                ScopedTimeZone in(first.c_str());
                m_clock.setNow(platform::Calendar::localDate(date.year, date.month, date.day, 9));
                Config config(true);
                config.updateChest(0.95f);
                config.saveState();
            }
            ScopedTimeZone in(second.c_str());
            Config back(true);
            auto entries = back.bodyEntries(BodyMeasure::Chest);
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].date, date);
            // A later hour of the same calendar date, now in the second zone. The instant may lie
            // many hours from the first entry's, so only a comparison by date finds the entry to
            // replace.
            m_clock.setNow(platform::Calendar::localDate(date.year, date.month, date.day, 18));
            back.updateChest(0.97f);
            entries = back.bodyEntries(BodyMeasure::Chest);
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].value, 0.97f);
        }
    }
}

// Files of earlier builds hold each value's local midnight alone. Its date is read from the
// instant: in the zone in force where it is a midnight there, else in a zone from UTC-10 to
// UTC+13:45. The instant of a midnight at -11 or -10 is also one at +13 or +14 a date later, so
// those read as the date of the zone in force or of the more peopled end. Once read, a date is
// written beside its value and stays whatever zone reads the file next. A stored date is used
// where it is one whose midnight the instant can be.
TEST_F(ConfigSettingsTest, bodyDatesOfEarlierFilesAreReadFromTheirMidnights) {
    // The zone of entry decides the instant stored in the file, the zone of reading the one Config
    // sees when it has to turn that instant back into a date.
    struct Case {
        const char* name;
        const char* enteredIn;
        CalendarDate entered;
        std::optional<std::string> storedDay; // none: the file of an earlier build
        const char* readIn;
        CalendarDate expected;
    };
    const CalendarDate dec14{2026, 12, 14};
    // Two worked examples. Midnight of 22 March in Tokyo is 16:00 on 21 March in Ljubljana, so
    // simply taking the local date there would be a day off. Midnight of 14 December in Kiritimati
    // (UTC+14) is 10:00 UTC on the 13th, which is also midnight of the 13th in Hawaii (UTC-10);
    // read in London it becomes the 13th, unless a usable stored date says otherwise.
    const Case cases[] = {
        {"read where it was entered", "Europe/Ljubljana", dec14, {}, "Europe/Ljubljana", dec14},
        {"Tokyo, read in Ljubljana", "Asia/Tokyo", {2027, 3, 22}, {}, "Europe/Ljubljana", {2027, 3, 22}},
        {"New York, read in Tokyo", "America/New_York", dec14, {}, "Asia/Tokyo", dec14},
        {"New Zealand in summer, read in Sydney", "Pacific/Auckland", dec14, {}, "Australia/Sydney", dec14},
        {"Tonga, read in London", "Pacific/Tongatapu", dec14, {}, "Europe/London", dec14},
        {"Chatham in summer, read in London", "Pacific/Chatham", dec14, {}, "Europe/London", dec14},
        {"Hawaii, read in London", "Pacific/Honolulu", dec14, {}, "Europe/London", dec14},
        {"Kiritimati, read there", "Pacific/Kiritimati", dec14, {}, "Pacific/Kiritimati", dec14},
        {"Pago Pago, read there", "Pacific/Pago_Pago", dec14, {}, "Pacific/Pago_Pago", dec14},
        {"the limit: Kiritimati, read in London as Hawaii's date",
         "Pacific/Kiritimati",
         dec14,
         {},
         "Europe/London",
         {2026, 12, 13}},
        {"the limit: Pago Pago, read in London as Apia's date",
         "Pacific/Pago_Pago",
         dec14,
         {},
         "Europe/London",
         {2026, 12, 15}},
        {"the limit: Pago Pago, read in Apia",
         "Pacific/Pago_Pago",
         dec14,
         {},
         "Pacific/Apia",
         {2026, 12, 15}},
        {"a stored date tells Pago Pago from Apia", "Pacific/Pago_Pago", dec14, "2026-12-14", "Pacific/Apia",
         dec14},
        {"a stored date that is no midnight's of the instant", "Europe/Ljubljana", dec14, "2026-12-17",
         "Europe/Ljubljana", dec14},
        {"a stored date the calendar does not have", "Europe/Ljubljana", dec14, "2026-02-30",
         "Europe/Ljubljana", dec14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole file is written anew for each case, so nothing from the case before remains in
        // it.
        const Date midnight = writeOneBodyValue("hips", 0.9, c.enteredIn, c.entered, c.storedDay);
        {
            ScopedTimeZone in(c.readIn);
            Config config(true);
            const auto entries = config.bodyEntries(BodyMeasure::Hips);
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].date, c.expected);
            // Working out the date must leave the stored instant as it was; the date is kept
            // beside it and does not replace it.
            EXPECT_EQ(config.hipsDates, std::vector<Date>{midnight});
            // Writes the date just worked out, which is what the second reading below depends on.
            config.saveState();
        }
        // A third zone for the second reading. If the date were worked out from the instant again,
        // the limit cases could change; the same result shows that the written date is used.
        ScopedTimeZone elsewhere("America/New_York");
        const auto entries = Config(true).bodyEntries(BodyMeasure::Hips);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].date, c.expected);
    }
}

// An earlier build kept two values of one date after a move from a zone east of UTC+12; their
// dates are guesses, so the next value of that date goes after them and replaces neither.
TEST_F(ConfigSettingsTest, twoValuesOfOneDateFromAnEarlierFileStayBesideTheNext) {
    ScopedTimeZone sydney("Australia/Sydney");
    // The midnights of 14 December in Auckland and in Sydney.
    writeSettings(
        {{"weights", Array{70.0, 71.0}},
         {"weightsDates", Array{Date::fromUnixTime(1797159600.0), Date::fromUnixTime(1797166800.0)}}});
    Config config(true);
    const auto entries = config.bodyEntries(BodyMeasure::Weight);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].date, (CalendarDate{2026, 12, 14}));
    EXPECT_EQ(entries[1].date, (CalendarDate{2026, 12, 14}));
    // A time on the same date as both entries. Had either date been a known one, the weight
    // entered now would have replaced that entry.
    m_clock.setNow(platform::Calendar::localDate(2026, 12, 14, 20));
    config.updateWeight(72.0f);
    EXPECT_EQ(config.weights, (std::vector<float>{70.0f, 71.0f, 72.0f}));
}

// A value an earlier build stored without its date may have been entered on a neighbouring date
// (the guess from its midnight cannot tell UTC+14 from UTC-10): no later value replaces it, and
// it stays a guess through the saves after. A value whose date was kept gives way to one of that
// date only.
TEST_F(ConfigSettingsTest, aValueWhoseDateWasNotKeptIsNeverReplaced) {
    // Adds to the file's single value of 84 the date on which 90 is entered. The expected list
    // tells whether the 84 was replaced or kept.
    struct Case {
        const char* name;
        const char* enteredIn;
        CalendarDate entered;
        std::optional<std::string> storedDay; // none: the file of an earlier build
        const char* readIn;
        CalendarDate next; // the date of the value entered next, where it is read
        std::vector<float> expected;
    };
    const CalendarDate dec12{2026, 12, 12};
    const CalendarDate dec13{2026, 12, 13};
    // A question mark after the stored day marks it as a guess, and a guess is not replaced even
    // by a value of the same date. Without the mark, 84 gives way to 90 on the same date and stays
    // beside it on another. In the first case Kiritimati's 13th reads as the 12th in London, so
    // replacing by date there would destroy the value of a different day.
    const Case cases[] = {
        {"Kiritimati's value, read in London as the day before, then a value of that day",
         "Pacific/Kiritimati",
         dec13,
         {},
         "Europe/London",
         dec12,
         {84.0f, 90.0f}},
        {"read where it was entered, then a value of its date",
         "Europe/Ljubljana",
         dec13,
         {},
         "Europe/Ljubljana",
         dec13,
         {84.0f, 90.0f}},
        {"a guess an earlier save kept, then a value of its date",
         "Europe/Ljubljana",
         dec13,
         "2026-12-13?",
         "Europe/Ljubljana",
         dec13,
         {84.0f, 90.0f}},
        {"a kept date, then a value of that date",
         "Europe/Ljubljana",
         dec13,
         "2026-12-13",
         "Europe/Ljubljana",
         dec13,
         {90.0f}},
        {"a kept date, then a value of another date",
         "Pacific/Kiritimati",
         dec13,
         "2026-12-13",
         "Europe/London",
         dec12,
         {84.0f, 90.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeOneBodyValue("weights", 84.0, c.enteredIn, c.entered, c.storedDay);
        ScopedTimeZone in(c.readIn);
        // Noon in the zone of reading, well inside the date wanted. The clock stays there for both
        // rounds, so 90 and 91 belong to the same date.
        m_clock.setNow(platform::Calendar::localDate(c.next.year, c.next.month, c.next.day, 12));
        {
            // This object has saved and is gone before the next one loads, so the second round
            // works from the file alone.
            Config config(true);
            config.updateWeight(90.0f);
            EXPECT_EQ(config.weights, c.expected);
            config.saveState();
        }
        // Read again and given another value of that date: the value of the run before gives way,
        // the older one stays as it did.
        Config config(true);
        config.updateWeight(91.0f);
        std::vector<float> again = c.expected;
        // Only the last entry changes: {84, 90} becomes {84, 91} and {90} becomes {91}. The 90 was
        // entered with its date known, so it can be replaced even after a trip through the file,
        // while a guessed 84 must still be a guess.
        again.back() = 91.0f;
        EXPECT_EQ(config.weights, again);
    }
}

TEST_F(ConfigSettingsTest, socialTokensLiveInTheKeychainAndLeaveOldSettingsFiles) {
    const Date expiry(400000000.0); // XML dates hold whole seconds
    // An old file with the tokens in plain text beside two ordinary settings, which must come
    // through the move unharmed.
    writeSettings({{"twitterToken", "tw-token-123"},
                   {"twitterSecret", "tw-secret-456"},
                   {"facebookAccessToken", "fb-token-789"},
                   {"facebookAccessTokenExpiration", expiry},
                   {"runs", 3}});
    // Open from before the first load to the end of the test, so moving, loading and removing the
    // tokens are all covered by the check of the log.
    platform::LogCapture capture;
    {
        // No saveState is called in this block: the load itself has to move the tokens to the
        // keychain and write the file without them.
        Config config(true);
        EXPECT_EQ(config.twitterToken, "tw-token-123");
        EXPECT_EQ(config.facebookAccessTokenExpiration, expiry);
        EXPECT_EQ(config.runs, 3);
    }
    // Migrated at once: the file no longer holds them, the keychain does; the expiry is no
    // secret and stays.
    const Dictionary migrated = savedSettings();
    for (const char* key : {"twitterToken", "twitterSecret", "facebookAccessToken"})
        EXPECT_FALSE(migrated.count(key)) << key;
    EXPECT_EQ(migrated.at("facebookAccessTokenExpiration"), Value(expiry));
    EXPECT_EQ(migrated.at("runs"), Value(3));
    // Asks the keychain directly, under the program's name and the settings key, so the check does
    // not rely on Config to find what Config stored.
    auto stored = platform::Keychain::standard().password("Zirezudiz", "twitterSecret");
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, "tw-secret-456");

    // The file no longer has the tokens, so this object can have them only from the keychain.
    Config config(true);
    EXPECT_EQ(config.twitterToken, "tw-token-123");
    EXPECT_EQ(config.twitterSecret, "tw-secret-456");
    EXPECT_EQ(config.facebookAccessToken, "fb-token-789");
    EXPECT_EQ(config.facebookAccessTokenExpiration, expiry);

    // Signing out removes them from the keychain at the next save.
    config.twitterToken.reset();
    config.twitterSecret.reset();
    // The keychain follows the fields at a save, not at the moment they are cleared. The third
    // token was not cleared and must still be there afterwards.
    config.saveState();
    Config after(true);
    EXPECT_FALSE(after.twitterToken);
    EXPECT_FALSE(after.twitterSecret);
    EXPECT_EQ(after.facebookAccessToken, "fb-token-789");

    // Looks for the beginning of each token and not the whole of it, so a message with a shortened
    // token fails as well.
    for (const auto& line : capture.lines()) {
        EXPECT_EQ(line.find("tw-token"), std::string::npos) << line;
        EXPECT_EQ(line.find("tw-secret"), std::string::npos) << line;
        EXPECT_EQ(line.find("fb-token"), std::string::npos) << line;
    }
}

TEST_F(ConfigSettingsTest, pythonReadsTheSettingsFileWithTheRightTypes) {
    Config config(true);
    // 70.5 has an exact binary form, so the script can compare it with == and needs no tolerance.
    config.updateWeight(70.5f);
    config.shareEmail = "ann@example.com";
    config.remoteMessages = std::vector<Config::RemoteMessage>{{"id", "text", "", "", ""}};
    config.saveState();

    std::string reals, integers, booleans;
    for (const auto& [key, value] : scalarDefaults()) {
        // Sorts each key by the type of its default; what is neither real nor boolean counts as an
        // integer. The names are joined by commas, which works because no key contains one.
        std::string& group = value.isReal() ? reals : value.isBoolean() ? booleans : integers;
        group += (group.empty() ? "" : ",") + key;
    }
    // The first six bytes show that the file is XML and not the binary form; seek(0) then gives
    // the parser the file from its start. The types are compared with "is" because bool is a
    // subclass of int in Python, so isinstance would let True pass as an integer. plistlib gives
    // the date as UTC without a zone, so the expected 00:00 needs the local midnight to be that of
    // UTC.
    const char* script = R"(
import plistlib, sys, datetime
with open(sys.argv[1], 'rb') as f:
    head = f.read(6)
    f.seek(0)
    d = plistlib.load(f)
assert head == b'<?xml ', head
def check(keys, kind):
    for k in keys.split(','):
        v = d[k]
        assert type(v) is kind, (k, type(v))
check(sys.argv[2], float)
check(sys.argv[3], int)
check(sys.argv[4], bool)
assert d['weights'] == [70.5], d['weights']
assert d['weightsDates'] == [datetime.datetime(2012, 3, 5, 0, 0)], d['weightsDates']
assert d['weightsDays'] == ['2012-03-05'], d['weightsDays']
assert isinstance(d['lastRun'], datetime.datetime)
assert d['shareEmail'] == 'ann@example.com'
assert d['remoteMessages'] == [['id', 'text', '', '', '']]
assert 'twitterToken' not in d and 'exportEmail' not in d
print('ok', len(d))
)";
    // The order of the arguments is fixed by the script: the path is argv[1], then come the reals,
    // the integers and the booleans.
    auto result = runPython(script, {settingsPath(), reals, integers, booleans});
    EXPECT_EQ(result.status, 0) << result.output;
    // Only the first two characters are compared, since the script prints the number of keys after
    // "ok" and that number is not under test here.
    EXPECT_EQ(result.output.substr(0, 2), "ok") << result.output;
}

} // namespace

// Generated walks against the per-minute series' rule. Each case is a short lap history made from
// a seed: walking, jogging, running and standing stretches, with or without a track, fixes lost and
// regained, the location override on or off, pulses typed, and cuts (a pause, a new lap, a new
// day, a save, the recording's end) at generated seconds. Every sample is checked as it is stored:
//
//  1. every second the lap counts lies in at most one sample: the samples' seconds and those rule 5
//     leaves out add up to the lap's time
//     whenever a cut has stored the minute in progress;
//  3. a minute cut short holds the steps, distance and calories the lap stored in the seconds it
//     covered, its speed is that distance over those seconds, never above the pace walked in them;
//  4. a typed pulse lies in one sample and stays the lap's last pulse when the lap ends after it,
//     unless a later sample holds a rate the sensor measured;
//  5. a pause stores no sample of seconds that only stood (the launch's, before the user's Start),
//     and no later sample holds them: they are the only lap seconds in no sample;
//  6. at the recording's end the meter's time is the lap's;
//
// and the lap's totals are what a save before the cut says they will be. A failure prints the
// seed and the history as a script; ZZ_WALK_SEED=N replays one seed, ZZ_WALK_SCRIPT='...' one
// script, ZZ_WALK_CASES=N sets the number of generated cases (3000 by default).

#include "engine/HeartSensor.h"
#include "engine/RAZStatsManager.h"
#include "model/NotificationNames.h"
#include "platform/device/sensors/AccelRecording.h"
#include "platform/device/sensors/Accelerometer.h"
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/AudioSession.h"
#include "tests/engine/EngineTest.h"
#include "tests/engine/LocationTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr float kWalkStride = 0.7f;
constexpr float kJogStride = 0.9f;
constexpr float kRunStride = 1.1f;
// The countdown after Start, in seconds.
constexpr int kCountdown = 5;
// A sample's steps may have been counted this many seconds before its first second: the window
// a leg weighs was still filling when the minute before it was stored.
constexpr int kWindowSlack = 6;

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "; ") + line;
    return text;
}

std::vector<std::string> splitScript(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line, ';')) {
        const auto first = line.find_first_not_of(' ');
        if (first != std::string::npos)
            lines.push_back(line.substr(first));
    }
    return lines;
}

// A lap history from a seed, one command a line:
//   track | override off | heart             how the case starts (legs, the switch, the sensor)
//   walk|jog|run CADENCE SECONDS, stand SECONDS
//   lose, regain                             the fix is lost (the filter's failure), then legs return
//   pulse BPM                                a pulse typed or counted on the pulse timer
//   background, foreground
//   pause SECONDS                            a pause, then Start with its countdown (walking on)
//   lap, day, save, end                      a new lap, a new day, a save, the recording's end
std::vector<std::string> generatedScript(uint32_t seed) {
    std::mt19937 random(seed);
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(random) < p; };
    auto between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    std::vector<std::string> lines;
    const bool track = chance(0.6);
    if (track)
        lines.push_back("track");
    if (chance(0.5))
        lines.push_back("override off");
    if (chance(0.3))
        lines.push_back("heart");
    if (chance(0.4)) {
        lines.push_back(chance(0.5) ? "stand 1" : "walk 110 1");
        lines.push_back("pause 0");
    }
    bool lost = false;
    bool background = false;
    int pulse = 150;
    int seconds = 0;
    const int stretches = between(3, 8);
    for (int i = 0; i < stretches && seconds < 330; ++i) {
        const int length = chance(0.5) ? between(1, 15) : between(15, 75);
        seconds += length;
        const int kind = between(0, 19);
        if (kind < 8)
            lines.push_back("walk " + std::to_string(between(95, 125)) + " " + std::to_string(length));
        else if (kind < 11)
            lines.push_back("jog " + std::to_string(between(135, 160)) + " " + std::to_string(length));
        else if (kind < 13)
            lines.push_back("run " + std::to_string(between(165, 190)) + " " + std::to_string(length));
        else
            lines.push_back("stand " + std::to_string(length));
        if (i + 1 == stretches)
            break;
        if (chance(0.15))
            lines.push_back("pulse " + std::to_string(pulse++));
        if (track && !lost && chance(0.12)) {
            lines.push_back("lose");
            lost = true;
        } else if (lost && chance(0.5)) {
            lines.push_back("regain");
            lost = false;
        }
        if (chance(0.07)) {
            lines.push_back(background ? "foreground" : "background");
            background = !background;
        }
        const int cut = between(0, 99);
        if (cut < 12)
            lines.push_back("pause " + std::to_string(between(0, 20)));
        else if (cut < 22)
            lines.push_back("lap");
        else if (cut < 27)
            lines.push_back("day");
        else if (cut < 37)
            lines.push_back("save");
    }
    if (chance(0.2))
        lines.push_back("pulse " + std::to_string(pulse++));
    if (chance(0.3))
        lines.push_back("save");
    lines.push_back(chance(0.5) ? "end" : chance(0.5) ? "lap" : "pause 0");
    return lines;
}

class MinuteSeriesWalkTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        platform::LocationService::shared() = platform::LocationService();
        platform::AudioSession::shared().reset();
        HeartSensor::resetSharedInstance();
    }
    void TearDown() override {
        manager.reset();
        platform::Accelerometer::shared().stop();
        platform::LocationService::shared() = platform::LocationService();
        platform::AudioSession::shared().reset();
        HeartSensor::resetSharedInstance();
        EngineTest::TearDown();
    }

    // What the walker did in one second of a lap's time.
    // What the walker did in one second of a lap's minutes: a second of its time, or of the
    // countdown after a Start, which counts no step and no lap time but is part of the minute.
    struct Second {
        int steps = 0;
        float pace = 0.0f; // km/h: the faster of the stride's and the legs' pace
        bool lapTime = true;
    };
    struct Typed {
        uint32_t value = 0;
        size_t entry = 0;
    };
    // What the checks know of a lap.
    struct Track {
        std::vector<Second> seconds; // one per second the lap counted
        size_t samples = 0;
        size_t sampleEnd = 0; // the lap second the last sample's seconds end at
        uint32_t steps = 0;   // the lap's totals when the last sample was stored
        float meters = 0.0f;
        float calories = 0.0f;
        bool synced = false;
        std::vector<Typed> typed;
    };
    enum class Stored { byTheMinute, atACut };

    void startCase() {
        config = std::make_unique<Config>(false);
        config->day = std::make_shared<Day>();
        config->walkStride = kWalkStride;
        config->jogStride = kJogStride;
        config->runStride = kRunStride;
        config->doUseGPS = true;
        config->gpsOverrideAccel = true;
        manager = std::make_unique<RAZStatsManager>(*config);
        manager->randomByte = [] { return uint8_t{0}; };
        manager->applicationDidBecomeActive();
        tracks.clear();
        keptDays.clear();
        north = 0.0;
        stepCarry = 0.0;
        beatCarry = 0.0;
        legs = false;
        lost = false;
        heart = false;
        countdown = 0;
    }
    void endCase() {
        manager.reset();
        platform::Accelerometer::shared().stop();
        config.reset();
    }

    static void post(platform::NotificationName name) {
        platform::NotificationCenter::defaultCenter().post(name);
    }
    const Lap& lap() const { return config->day->getCurrentLap(); }
    Track& trackOf(const Lap& lap) { return tracks[&lap]; }
    static bool ranOut() { return platform::Accelerometer::shared().hasRunOut(); }

    // The seconds a minute stored by the tick or a leg leaves to the next: those of the windows
    // still waiting to be weighed, whose steps the lap has not stored yet.
    size_t pendingSeconds() const {
        return static_cast<size_t>(std::lround(manager->accelDelayedTime * 3600.0f)) +
               manager->accelSamplingTimer;
    }

    float standingCalories(size_t seconds) const {
        return manager->bmiCalc->calculateCalories(0.0f) * static_cast<float>(seconds) / 60;
    }

    // The fastest pace walked in a sample's seconds and the windows just before them.
    float fastestPace(const Track& track, size_t from, size_t to) const {
        float fastest = 0.0f;
        for (size_t s = from > kWindowSlack ? from - kWindowSlack : 0; s < to && s < track.seconds.size();
             ++s)
            fastest = std::max(fastest, track.seconds[s].pace);
        return fastest;
    }
    int stepsWalked(const Track& track, size_t from, size_t to) const {
        int steps = 0;
        for (size_t s = from > kWindowSlack ? from - kWindowSlack : 0; s < to && s < track.seconds.size();
             ++s)
            steps += track.seconds[s].steps;
        return steps;
    }

    // A minute cut short, stored or written by a save: what the lap stored in its seconds.
    void checkCutShort(const Track& track, const Lap::MinuteFigures& minute, size_t from, size_t to,
                       uint32_t steps, float meters, float calories, const char* what) {
        SCOPED_TRACE(std::string(what) + ", seconds " + std::to_string(from) + " to " + std::to_string(to));
        const size_t seconds = to - from;
        EXPECT_EQ(static_cast<uint32_t>(minute.steps), steps) << "steps of its seconds";
        EXPECT_LE(static_cast<int>(steps), stepsWalked(track, from, to) * 11 / 10 + 2) << "more than walked";
        if (seconds == 0) {
            EXPECT_EQ(minute.speed, 0.0f);
        } else {
            const float speed = meters / 1000 / (static_cast<float>(seconds) / 3600);
            EXPECT_NEAR(minute.speed, speed, 0.01f + speed * 0.01f) << "its distance over its seconds";
            const float oneStride = kRunStride / 1000 / (static_cast<float>(seconds) / 3600);
            EXPECT_LE(minute.speed, fastestPace(track, from, to) * 1.1f + oneStride + 0.05f)
                << "faster than walked";
        }
        EXPECT_GE(minute.calories, calories - 0.01f - calories * 0.001f) << "calories of its seconds";
        EXPECT_LE(minute.calories, calories + standingCalories(seconds + kCountdown) * 1.01f + 0.01f)
            << "calories of its seconds";
    }

    // Looks at the samples stored into `lap` since the last look.
    void observe(const Lap& lap, Stored stored) {
        Track& track = trackOf(lap);
        const size_t count = lap.steps.size();
        while (track.samples < count) {
            const size_t index = track.samples++;
            const bool last = track.samples == count;
            const size_t left = last && stored == Stored::byTheMinute ? pendingSeconds() : 0;
            const size_t from = track.sampleEnd;
            const size_t to =
                last ? std::max(from, track.seconds.size() - std::min(left, track.seconds.size())) : from;
            track.sampleEnd = to;
            const uint32_t steps = lap.getSteps() - track.steps;
            const float meters = lap.getDistance() - track.meters;
            const float calories = lap.getCalories() - track.calories;
            if (!last)
                continue;
            track.steps = lap.getSteps();
            track.meters = lap.getDistance();
            track.calories = lap.getCalories();
            Lap::MinuteFigures minute;
            minute.steps = static_cast<float>(lap.steps[index]);
            minute.speed = lap.speeds[index];
            minute.calories = lap.calories[index];
            if (stored == Stored::atACut) {
                checkCutShort(track, minute, from, to, steps, meters, calories, "a minute cut short");
            } else if (!track.synced) {
                EXPECT_EQ(lap.steps[index], steps) << "a minute without location holds its steps";
            }
        }
    }

    // After a cut every second the lap counted lies in a sample, and a typed pulse in one.
    // A pause stores no sample of seconds that only stood, and no later sample holds them.
    void checkEnded(const Lap& lap, const char* cut, bool pause = false) {
        SCOPED_TRACE(std::string("after ") + cut);
        Track& track = trackOf(lap);
        EXPECT_EQ(lap.getTime(),
                  static_cast<uint32_t>(std::count_if(track.seconds.begin(), track.seconds.end(),
                                                      [](const Second& s) { return s.lapTime; })))
            << "the lap's seconds";
        if (pause && lap.getSteps() == track.steps && lap.getDistance() == track.meters)
            return;
        EXPECT_EQ(track.sampleEnd, track.seconds.size()) << "seconds in no sample";
        // A pulse typed into a lap without a sample is its first entry until one comes.
        if (!lap.steps.empty() || lap.heartrates.size() != 1) {
            ASSERT_EQ(lap.heartrates.size(), lap.steps.size());
        }
        for (const Typed& typed : track.typed) {
            const auto samples = std::count(lap.heartrates.begin(), lap.heartrates.end(), typed.value);
            if (typed.entry < lap.heartrates.size() && lap.heartrates[typed.entry] != typed.value)
                continue; // typed over by a later pulse
            EXPECT_EQ(samples, 1) << "pulse " << typed.value << " in "
                                  << ::testing::PrintToString(lap.heartrates);
        }
        // The typed pulse is the lap's last nonzero rate unless a later sample holds a rate the
        // sensor measured.
        if (!track.typed.empty()) {
            const Typed& typed = track.typed.back();
            const size_t after = std::min(typed.entry + 1, lap.heartrates.size());
            const bool measuredLater =
                std::any_of(lap.heartrates.begin() + static_cast<std::ptrdiff_t>(after), lap.heartrates.end(),
                            [](uint32_t rate) { return rate != 0; });
            if (measuredLater) {
                EXPECT_TRUE(heart) << "a rate after the typed pulse without a sensor, "
                                   << ::testing::PrintToString(lap.heartrates);
            } else {
                EXPECT_EQ(lap.getRecentPulse(), typed.value)
                    << "the lap's last pulse, " << ::testing::PrintToString(lap.heartrates);
            }
        }
    }

    // Totals of the lap before a cut, with what a save would add: the cut stores just that.
    struct Before {
        const Lap* lap;
        std::shared_ptr<Day> day;
        Day::Pending pending;
        uint32_t steps;
        float meters;
        float calories;
    };
    Before before() {
        const Lap& current = lap();
        return {&current,           config->day,           manager->pendingForSave(),
                current.getSteps(), current.getDistance(), current.getCalories()};
    }
    void checkTotals(const Before& was, const char* cut) {
        SCOPED_TRACE(std::string("the lap's totals at ") + cut);
        const Lap& ended = *was.lap;
        EXPECT_EQ(ended.getSteps(), was.steps + was.pending.steps);
        EXPECT_NEAR(ended.getDistance(), was.meters + was.pending.meters, 0.01f);
        EXPECT_NEAR(ended.getCalories(), was.calories + was.pending.calories, 0.01f);
    }

    void cut(const char* name, platform::NotificationName note) {
        SCOPED_TRACE(std::string("at ") + name);
        const Before was = before();
        keptDays.push_back(config->day);
        post(note);
        observe(*was.lap, Stored::atACut);
        checkTotals(was, name);
        checkEnded(*was.lap, name);
    }

    void save() {
        const Lap& current = lap();
        Track& track = trackOf(current);
        observe(current, Stored::byTheMinute);
        const Day::Pending pending = manager->pendingForSave();
        const size_t from = track.sampleEnd;
        const size_t to = track.seconds.size();
        const uint32_t steps = current.getSteps() + pending.steps - track.steps;
        if (to > from || steps > 0) {
            ASSERT_TRUE(pending.minute.has_value()) << "a save leaves out the minute in progress";
        }
        if (!pending.minute)
            return;
        checkCutShort(track, *pending.minute, from, to, steps,
                      current.getDistance() + pending.meters - track.meters,
                      current.getCalories() + pending.calories - track.calories, "a save");
        if (!track.typed.empty() && current.heartrates.size() == current.steps.size() &&
            current.heartrates.back() == track.typed.back().value) {
            EXPECT_NE(pending.minute->heartrate, track.typed.back().value)
                << "a typed pulse saved in two samples";
        }
    }

    // One second of the history: steps, the tick, a leg.
    void second(int kind, int cadence) {
        const bool counts = !config->isPaused && !config->isAccelSuspended;
        stepCarry += cadence / 60.0;
        const int steps = static_cast<int>(stepCarry);
        stepCarry -= steps;
        for (int i = 0; i < steps; ++i)
            manager->accelAddStep(kind);
        if (heart && !config->isPaused) {
            beatCarry += 72.0 / 60.0;
            for (; beatCarry >= 1.0; beatCarry -= 1.0)
                manager->beatDetected(HeartSensor::sharedInstance());
        }
        const uint32_t lapSeconds = lap().getTime();
        const bool wasSynced = config->isGPSSynced;
        platform::RunLoop::main().runFor(1.0);
        const float stride = kind == 3 ? kRunStride : kind == 2 ? kJogStride : kWalkStride;
        const float strideKmh = static_cast<float>(cadence) * stride * 60 / 1000;
        // The legs run a little off the accelerometer's pace, as a receiver does.
        const float legKm = strideKmh * legFactor / 3600;
        Track& track = trackOf(lap());
        for (uint32_t s = lapSeconds; s < lap().getTime(); ++s)
            track.seconds.push_back({counts ? steps : 0, std::max(strideKmh, strideKmh * legFactor)});
        if (countdown > 0)
            track.seconds.push_back({0, std::max(strideKmh, strideKmh * legFactor), false});
        // The steps a leg of this second stores from its stride, counted or not.
        const bool leg = legs && !lost && cadence != 0 && !ranOut() && !config->isPaused;
        if (leg && !track.seconds.empty())
            track.seconds.back().steps =
                std::max(track.seconds.back().steps, static_cast<int>(std::ceil(legKm * 1000 / stride)));
        // The tick that finds the recording over stores the minute in progress as a cut does; it
        // adds no lap time, unlike a tick before it that fell in the recording's last moment.
        const bool ranOutTick = ranOut() && lap().getTime() == lapSeconds && counts;
        // Synced mode left for want of legs ends the wait for steps: a minute cut short too.
        const bool withoutLegs = wasSynced && !config->isGPSSynced;
        observe(lap(), ranOutTick || withoutLegs ? Stored::atACut : Stored::byTheMinute);
        if (countdown > 0 && --countdown == 0)
            config->isAccelSuspended = false;
        if (!legs || lost || cadence == 0 || ranOut())
            return;
        north += legKm * 1000;
        manager->gps->prevLocation = fixNorth(north, 0.0);
        manager->gpsAddDistance(legKm, 1.0f / 3600);
        if (config->isGPSSynced)
            trackOf(lap()).synced = true;
        observe(lap(), Stored::byTheMinute);
    }

    static int secondsOf(const std::vector<std::string>& script) {
        int total = 0;
        for (const std::string& line : script) {
            std::istringstream in(line);
            std::string word;
            int a = 0;
            int b = 0;
            in >> word >> a >> b;
            if (word == "walk" || word == "jog" || word == "run")
                total += b;
            else if (word == "stand")
                total += a;
            else if (word == "pause")
                total += a + kCountdown;
        }
        return total;
    }

    void run(const std::vector<std::string>& script) {
        play(script);
        endCase();
    }

    // Plays a history and keeps what it left: config->day and the days a day change ended.
    void play(const std::vector<std::string>& script) {
        SCOPED_TRACE("script: " + joined(script) + " (again: ZZ_WALK_SCRIPT='" + joined(script) + "')");
        startCase();
        std::string recording = "t,x,y,z\n";
        const bool ends = std::find(script.begin(), script.end(), "end") != script.end();
        if (ends) {
            const int total = secondsOf(script);
            for (int t = 0; t <= total; ++t)
                recording += std::to_string(t) + ",0,0,-1\n";
            auto parsed = platform::AccelRecording::parse(recording, "walk.csv");
            ASSERT_TRUE(parsed.ok());
            // The feed reads the recording in place.
            playing = std::move(*parsed);
            platform::Accelerometer::shared().play(*playing, platform::now());
        }
        post(note::startCounting);
        int kind = 1;
        int cadence = 0;
        for (const std::string& line : script) {
            std::istringstream in(line);
            std::string word;
            int a = 0;
            int b = 0;
            in >> word;
            if (word == "track") {
                legs = true;
            } else if (word == "override") {
                config->gpsOverrideAccel = false;
            } else if (word == "heart") {
                heart = true;
                config->doUseHeartSensorMonitor = true;
                manager->startHeartSensorMonitor();
            } else if (word == "walk" || word == "jog" || word == "run") {
                in >> a >> b;
                kind = word == "walk" ? 1 : word == "jog" ? 2 : 3;
                cadence = a;
                for (int s = 0; s < b; ++s)
                    second(kind, cadence);
            } else if (word == "stand") {
                in >> a;
                cadence = 0;
                for (int s = 0; s < a; ++s)
                    second(kind, 0);
            } else if (word == "lose") {
                lost = true;
                manager->markGPSDirty();
                observe(lap(), Stored::byTheMinute);
            } else if (word == "regain") {
                lost = false;
            } else if (word == "pulse") {
                in >> a;
                Lap& current = config->day->getCurrentLap();
                // As the pulse timer stores it: over the last entry, or the first one.
                if (current.heartrates.empty())
                    current.heartrates.push_back(static_cast<uint32_t>(a));
                else
                    current.heartrates.back() = static_cast<uint32_t>(a);
                Track& track = trackOf(current);
                track.typed.push_back({static_cast<uint32_t>(a), current.heartrates.size() - 1});
            } else if (word == "background") {
                post(platform::ApplicationNotifications::kWillResignActive);
            } else if (word == "foreground") {
                post(platform::ApplicationNotifications::kDidBecomeActive);
            } else if (word == "pause") {
                in >> a;
                SCOPED_TRACE("at a pause");
                const Before was = before();
                const size_t samples = was.lap->steps.size();
                const Track& track = trackOf(*was.lap);
                const bool stoodOnly = was.pending.steps == 0 && was.pending.meters <= 0.0f &&
                                       was.steps == track.steps && was.meters == track.meters;
                config->isPaused = true;
                post(note::stopCounting);
                // 5: seconds that only stood (the launch's before the user's Start) make no sample.
                if (stoodOnly) {
                    EXPECT_EQ(was.lap->steps.size(), samples) << "a pause stored seconds that only stood";
                    // Nor does a later sample hold them: they are the only lap seconds in none.
                    trackOf(*was.lap).sampleEnd = trackOf(*was.lap).seconds.size();
                }
                observe(*was.lap, Stored::atACut);
                checkTotals(was, "a pause");
                checkEnded(*was.lap, "a pause", true);
                for (int s = 0; s < a; ++s)
                    second(kind, cadence);
                // Start, as the meter does it: counting on, the accelerometer held off for the countdown.
                config->isPaused = false;
                config->isAccelSuspended = true;
                countdown = kCountdown;
                post(note::startCounting);
                for (int s = 0; s < kCountdown; ++s)
                    second(kind, cadence);
            } else if (word == "lap") {
                cut("a new lap", note::startNewLap);
            } else if (word == "day") {
                cut("a new day", note::startNewDay);
            } else if (word == "save") {
                save();
            } else if (word == "end") {
                SCOPED_TRACE("at the recording's end");
                // The run stops with the recording: the meter shows what the report will.
                EXPECT_EQ(std::lround(config->currentLapTime * 3600), static_cast<long>(lap().getTime()))
                    << "the meter's time at the recording's end";
                save();
                const Before was = before();
                platform::RunLoop::main().runFor(1.0);
                observe(*was.lap, Stored::atACut);
                checkTotals(was, "the recording's end");
                checkEnded(*was.lap, "the recording's end");
            }
            if (::testing::Test::HasFatalFailure())
                break;
        }
    }

    std::unique_ptr<RAZStatsManager> manager;
    std::map<const Lap*, Track> tracks;
    // Days a day change left, so that their laps' addresses stay theirs.
    std::vector<std::shared_ptr<Day>> keptDays;
    std::optional<platform::AccelRecording> playing;
    double north = 0.0;
    double stepCarry = 0.0;
    double beatCarry = 0.0;
    float legFactor = 1.0f;
    bool legs = false;
    bool lost = false;
    bool heart = false;
    int countdown = 0;
};

// The reproductions of the faults the rule mends, each a history of its own.

// With a track, the last sample at the recording's end claimed a pace above the walk's and left
// the seconds after the last fix in no sample.
TEST_F(MinuteSeriesWalkTest, theLastSampleWithATrackHoldsTheWalksPace) {
    play(splitScript("track; walk 110 1; pause 0; walk 110 144; end"));
    const Lap& lap = config->day->getCurrentLap();
    ASSERT_GE(lap.speeds.size(), 3u);
    const float walked = 110 * kWalkStride * 60 / 1000;
    EXPECT_LE(lap.speeds.back(), walked * 1.05f) << ::testing::PrintToString(lap.speeds);
    EXPECT_GE(lap.speeds.back(), walked * 0.9f) << ::testing::PrintToString(lap.speeds);
}

// The run ends with its recording between two ticks and the save on quitting writes the minute
// in progress: the steps of the moments since the last tick come with the time they took.
TEST_F(MinuteSeriesWalkTest, aSaveBetweenTwoTicksHoldsTheWalksPace) {
    for (const char* script :
         {"walk 110 1; pause 0; walk 110 62", "track; walk 110 1; pause 0; walk 110 62"}) {
        SCOPED_TRACE(script);
        play(splitScript(script));
        for (int step = 0; step < 2; ++step)
            manager->accelAddStep(1);
        platform::RunLoop::main().runFor(0.99);
        const Day::Pending pending = manager->pendingForSave();
        ASSERT_TRUE(pending.minute.has_value());
        const float walked = 110 * kWalkStride * 60 / 1000;
        EXPECT_LE(pending.minute->speed, walked * 1.1f);
        EXPECT_GE(pending.minute->speed, walked * 0.8f);
        endCase();
    }
}

// A pulse typed, then a new lap: one pulse in one sample, and the ended lap's last.
TEST_F(MinuteSeriesWalkTest, aTypedPulseBeforeANewLapIsInOneSample) {
    play(splitScript("walk 110 150; pulse 92; lap"));
    const Lap& ended = *config->day->laps.front();
    EXPECT_EQ(std::count(ended.heartrates.begin(), ended.heartrates.end(), 92u), 1)
        << ::testing::PrintToString(ended.heartrates);
    EXPECT_EQ(ended.getRecentPulse(), 92u);
}

// With the override off, a pause seconds after the walker stood still, or half a minute after
// (synced mode left for want of legs first): the last sample holds the steps of the seconds
// walked, however long he then stood.
TEST_F(MinuteSeriesWalkTest, aMinuteCutShortAfterStandingDoesNotGrowWhileHeStands) {
    std::vector<uint32_t> cut;
    std::vector<uint32_t> laps;
    for (const char* stood : {"1", "25", "31"}) {
        play(splitScript(std::string("track; override off; walk 110 158; stand ") + stood + "; pause 0"));
        const Lap& lap = config->day->getCurrentLap();
        ASSERT_FALSE(lap.steps.empty());
        cut.push_back(lap.steps.back());
        laps.push_back(lap.getSteps());
        endCase();
    }
    // The seconds stood add no step to the sample: it changes only as the lap's weighing of the
    // last window does.
    for (size_t i = 1; i < cut.size(); ++i) {
        EXPECT_EQ(static_cast<int>(cut[i]) - static_cast<int>(cut[0]),
                  static_cast<int>(laps[i]) - static_cast<int>(laps[0]))
            << ::testing::PrintToString(cut) << " of laps " << ::testing::PrintToString(laps);
    }
}

// Counting runs from launch and the first tap pauses it: the second stood before the user's
// Start makes no sample, and the first sample is the first minute walked.
TEST_F(MinuteSeriesWalkTest, theSecondsBeforeTheUsersStartMakeNoSample) {
    for (const char* track : {"", "track; "}) {
        SCOPED_TRACE(*track ? "with a track" : "without a track");
        play(splitScript(std::string(track) + "stand 1; pause 0; walk 110 130; lap"));
        const Lap& ended = *config->day->laps.front();
        ASSERT_FALSE(ended.steps.empty());
        const size_t first = *track ? 1 : 0; // with a track the part before the first fix comes first
        ASSERT_GT(ended.steps.size(), first);
        EXPECT_GT(ended.steps[first], 0u) << ::testing::PrintToString(ended.steps);
        EXPECT_GT(ended.speeds[first], 3.0f) << ::testing::PrintToString(ended.speeds);
        endCase();
    }
}

// A recording that ends standing: the meter's time is the lap's, with a track or without.
TEST_F(MinuteSeriesWalkTest, theMetersTimeAtTheRecordingsEndIsTheLaps) {
    for (const char* script : {"walk 110 120; stand 33; end", "track; walk 110 120; stand 30; end"}) {
        SCOPED_TRACE(script);
        play(splitScript(script));
        endCase();
    }
}

uint32_t envNumber(const char* name, uint32_t otherwise) {
    const char* text = std::getenv(name);
    return text && *text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : otherwise;
}

TEST_F(MinuteSeriesWalkTest, generatedWalksKeepTheMinuteRule) {
    if (const char* script = std::getenv("ZZ_WALK_SCRIPT"); script && *script) {
        run(splitScript(script));
        return;
    }
    const bool one = std::getenv("ZZ_WALK_SEED") && *std::getenv("ZZ_WALK_SEED");
    const uint32_t first = envNumber("ZZ_WALK_SEED", 1);
    const uint32_t cases = one ? 1 : envNumber("ZZ_WALK_CASES", 3000);
    for (uint32_t seed = first; seed < first + cases; ++seed) {
        const std::vector<std::string> script = generatedScript(seed);
        legFactor = 0.95f + static_cast<float>(seed % 11) / 100;
        {
            SCOPED_TRACE("seed " + std::to_string(seed) + " (again: ZZ_WALK_SEED=" + std::to_string(seed) +
                         " test_engine --gtest_filter='MinuteSeriesWalkTest.*')");
            run(script);
        }
        // ZZ_WALK_ALL=1 goes on past a failing case, to see every seed that fails.
        if (HasFailure() && !std::getenv("ZZ_WALK_ALL"))
            break;
    }
}

} // namespace

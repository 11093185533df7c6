// Generated walks against the per-minute series' rule, played through the paths the run command
// plays a walk through. Each case is a short lap history made from a seed: walking, jogging,
// running and standing stretches of any length (so that a cut falls anywhere in a second), with
// or without a track, fixes lost and regained, the location override on or off, pulses typed,
// and cuts: a pause with its Start and 5-s countdown, a new lap, a new day (the first at a real
// midnight, told by the device's time-change monitor), a save, the recording's end and a script
// that goes on past it.
//
// The walker's steps reach the engine at their own instants, scheduled on the run loop at his
// cadence; the track is played by the location receiver, a fix a second, into the location
// service, and the engine's own location filter keeps one about every 10 m, so legs come every
// few seconds and steps wait for them; the recording's end is the instant the accelerometer
// feed plays its last sample. Every expected figure is reckoned from the walk itself (the steps
// counted and when, the legs the filter handed on, the ticks of the engine's 1-s timer, the
// calorie formula), never from the engine's counters or the lap's own totals:
//
//  - a whole minute without location (the 60th tick) holds its twelve 5-s windows: the steps
//    counted in them, their distance over 60 s, their calories (stood windows too);
//  - a whole minute while synced holds its legs normalised to one minute by the time they
//    covered (with the override off, where the mean of both sources weighs them, bounds only);
//  - a minute cut short holds what the lap stored in its seconds, those since the sample before
//    on the run's clock up to the cut's instant: its speed that distance over those seconds, its
//    calories those of its windows and legs and of the seconds stood; no step without a second
//    and its calories; never more steps or pace than walked in them;
//  - the part of a minute before location comes, and the minute location is lost in, keep their
//    source's figures;
//  - each lap's (and so each day's) time is the seconds counted on it, a cut's part-second
//    included and the start countdown left out; its steps are what its minutes stored, so its
//    series adds up to them but for what the normalisation of whole synced minutes moved;
//  - a typed pulse lies in one sample; seconds that only stood before a pause make no sample; at
//    every tick the meter's time is the lap's; the engine is synced exactly while the
//    legs say it is (from the first leg after a Start until 30 s without one or a loss).
//
// A failure prints the seed and the history as a script that carries the legs' pace factor and
// phase: ZZ_WALK_SEED=N replays one seed, ZZ_WALK_SCRIPT='...' one script, ZZ_WALK_FIRST=N and
// ZZ_WALK_CASES=N choose a range (seeds 1 to 1500 by default), ZZ_WALK_ALL=1 goes on past a
// failing seed, ZZ_WALK_ON=1 plays a case on past its first failure and ZZ_WALK_TRACE=1 prints
// each leg and each sample against its reckoning.

#include "engine/HeartSensor.h"
#include "engine/RAZStatsManager.h"
#include "model/NotificationNames.h"
#include "model/NumericCasts.h"
#include "platform/device/TimeChangeMonitor.h"
#include "platform/device/gps/GpxTrack.h"
#include "platform/device/gps/LocationReceiver.h"
#include "platform/device/sensors/AccelRecording.h"
#include "platform/device/sensors/Accelerometer.h"
#include "platform/device/tools/AccelGenerator.h"
#include "platform/device/tools/GpxGenerator.h"
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/media/AudioSession.h"
#include "tests/engine/EngineTest.h"

#include <GeographicLib/Geodesic.hpp>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The meter's countdown after Start.
constexpr double kCountdown = 5.0;
// The engine's window, and its shortest time to divide by, as the Part sets them.
constexpr double kWindowSeconds = 5.0;
constexpr double kShortestHours = 0.0002;
constexpr double kSyncedWithoutLegSeconds = 30.0;
// Where the checks look after each tick: before any fix of that second (the receiver's phase is
// at least 0.05 s) and any step (their instants lie off the whole second).
constexpr double kLook = 0.001;
// A midnight, a recording's end or a lost fix planned on a whole second falls this much after
// it, so that it never shares its instant with a tick (whose order against it would be chance).
constexpr double kEdge = 0.0037;
constexpr double kNever = std::numeric_limits<double>::infinity();

// Metres a step, by kind (1 walk, 2 jog, 3 run).
struct Strides {
    std::array<float, 4> of{0.0f, 0.7f, 0.9f, 1.1f};
    float operator[](int kind) const { return of[static_cast<size_t>(kind == 0 ? 1 : kind)]; }
};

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
            lines.push_back(line.substr(first, line.find_last_not_of(' ') - first + 1));
    }
    return lines;
}

std::string decimals(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    std::string shown = text;
    while (shown.back() == '0')
        shown.pop_back();
    if (shown.back() == '.')
        shown.pop_back();
    return shown;
}

// A lap history from a seed, one command a line:
//   legs FACTOR PHASE                  the legs' pace against the stride's, the fixes' phase in a second
//   track | override off | heart       how the case starts (a track, the switch, the sensor)
//   walk|jog|run CADENCE SECONDS, stand SECONDS, wait SECONDS (no motion: past the recording's end)
//   lose, regain                       the fix is lost (an error, then no fixes), then fixes return
//   pulse BPM                          a pulse typed or counted on the pulse timer
//   background, foreground
//   pause SECONDS [COUNTDOWN]          a pause, SECONDS later Start; COUNTDOWN (5 if not given) of
//                                      the countdown's seconds pass before the next line
//   lap, day, save, end                a new lap, a new day (the first at the clock's midnight), a
//                                      save, the recording's end (the accelerometer's last sample)
// The walker keeps to his last stretch through a pause and its countdown.
std::vector<std::string> generatedScript(uint32_t seed) {
    // From the generator's own numbers, which the standard fixes, not from a library's
    // distributions, which differ between libraries: a seed is the same walk in every build.
    std::mt19937 random(seed);
    auto chance = [&](double p) { return static_cast<double>(random()) / 4294967296.0 < p; };
    auto between = [&](int low, int high) {
        return low + static_cast<int>(random() % static_cast<uint32_t>(high - low + 1));
    };
    // A length in hundredths of a second, so that cuts fall anywhere in a second.
    auto seconds = [&](int low, int high) {
        return decimals(static_cast<double>(between(low * 100, high * 100)) / 100);
    };
    std::vector<std::string> lines;
    // One draw a statement: the order in which an expression's operands are evaluated is the
    // compiler's.
    const double factor = 0.95 + between(0, 10) / 100.0;
    const double phase = between(5, 95) / 100.0;
    lines.push_back("legs " + decimals(factor) + " " + decimals(phase));
    const bool track = chance(0.6);
    if (track)
        lines.push_back("track");
    if (chance(0.5))
        lines.push_back("override off");
    if (chance(0.3))
        lines.push_back("heart");
    if (chance(0.4)) {
        // The user's Start a moment after launch, as the README's start does.
        lines.push_back(chance(0.5) ? "stand " + seconds(0, 2) : "walk 110 " + seconds(0, 2));
        lines.push_back("pause 0");
    }
    bool lost = false;
    bool background = false;
    int pulse = 150;
    int total = 0;
    const int stretches = between(3, 8);
    for (int i = 0; i < stretches && total < 330; ++i) {
        const bool shortOne = chance(0.5);
        const std::string length = shortOne ? seconds(1, 15) : seconds(15, 75);
        total += shortOne ? 8 : 45;
        const int kind = between(0, 19);
        if (kind < 8)
            lines.push_back("walk " + std::to_string(between(95, 125)) + " " + length);
        else if (kind < 11)
            lines.push_back("jog " + std::to_string(between(135, 160)) + " " + length);
        else if (kind < 13)
            lines.push_back("run " + std::to_string(between(165, 190)) + " " + length);
        else
            lines.push_back("stand " + length);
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
        if (cut < 12) {
            const std::string paused = seconds(0, 20);
            lines.push_back("pause " + paused + (chance(0.3) ? " " + seconds(0, 5) : ""));
        } else if (cut < 22) {
            lines.push_back("lap");
        } else if (cut < 30) {
            lines.push_back("day");
        } else if (cut < 40) {
            lines.push_back("save");
        }
    }
    if (chance(0.2))
        lines.push_back("pulse " + std::to_string(pulse++));
    if (chance(0.3))
        lines.push_back("save");
    if (chance(0.5)) {
        lines.push_back("end");
        // A script that goes on past the recording's end: ticks pass, nothing moves.
        if (chance(0.6))
            lines.push_back("wait " + seconds(1, 70));
    } else {
        lines.push_back(chance(0.5) ? "lap" : "pause 0");
    }
    return lines;
}

// What a script plans, reckoned before it plays: the walker's stretches on the case's clock
// (seconds from its start), where the recording ends, where the first new day falls, when the
// fix is lost.
struct Plan {
    struct Stretch {
        double from = 0.0;
        double to = 0.0;
        int kind = 0; // 0 standing, 1 walk, 2 jog, 3 run
        int cadence = 0;
    };
    Strides strides;
    std::vector<Stretch> stretches;
    double total = 0.0;
    std::optional<double> end;
    std::optional<double> midnight;
    std::vector<std::pair<double, double>> lost;
    bool track = false;
    double legFactor = 1.0;
    double legPhase = 0.37;

    static double number(std::istringstream& in) {
        double value = 0.0;
        in >> value;
        return value;
    }

    Plan(const std::vector<std::string>& script, const Strides& strides) : strides(strides) {
        double t = 0.0;
        int kind = 0;
        int cadence = 0;
        auto keepOn = [&](double seconds) {
            if (seconds > 0.0)
                stretches.push_back({t, t + seconds, end ? 0 : kind, end ? 0 : cadence});
            t += seconds;
        };
        for (const std::string& line : script) {
            std::istringstream in(line);
            std::string word;
            in >> word;
            if (word == "legs") {
                legFactor = number(in);
                legPhase = number(in);
            } else if (word == "track") {
                track = true;
            } else if (word == "walk" || word == "jog" || word == "run") {
                kind = word == "walk" ? 1 : word == "jog" ? 2 : 3;
                cadence = static_cast<int>(number(in));
                keepOn(number(in));
            } else if (word == "stand" || word == "wait") {
                kind = 0;
                cadence = 0;
                keepOn(number(in));
            } else if (word == "pause") {
                const double paused = number(in);
                double countdown = kCountdown;
                if (in >> countdown)
                    countdown = std::clamp(countdown, 0.0, kCountdown);
                keepOn(paused + countdown);
            } else if (word == "end" && !end) {
                end = t + kEdge;
            } else if (word == "day" && !midnight) {
                midnight = t + kEdge;
            } else if (word == "lose") {
                lost.emplace_back(t + kEdge, kNever);
            } else if (word == "regain" && !lost.empty()) {
                lost.back().second = t;
            }
        }
        total = t;
    }

    // The stride's pace of a stretch, km/h.
    double paceOf(const Stretch& s) const { return s.cadence * strides[s.kind] * 60.0 / 1000; }
    // Metres the walker covered by `t`, at the legs' pace.
    double metresAt(double t) const {
        double metres = 0.0;
        for (const Stretch& s : stretches)
            if (s.from < t)
                metres += paceOf(s) / 3.6 * legFactor * (std::min(t, s.to) - s.from);
        return metres;
    }
    bool isLost(double t) const {
        return std::any_of(lost.begin(), lost.end(),
                           [t](const auto& l) { return t >= l.first && t < l.second; });
    }
    // The steps the walker took in (from, to], counted or not, by his cadence.
    double walked(double from, double to) const {
        double steps = 0.0;
        for (const Stretch& s : stretches)
            steps += s.cadence / 60.0 * std::max(0.0, std::min(to, s.to) - std::max(from, s.from));
        return steps;
    }
    // The fastest pace (the stride's or the legs') and cadence of the stretches that touch (from, to].
    double fastestPace(double from, double to) const {
        double fastest = 0.0;
        for (const Stretch& s : stretches)
            if (s.to > from && s.from < to)
                fastest = std::max(fastest, paceOf(s) * std::max(1.0, legFactor));
        return fastest;
    }
    double fastestCadence(double from, double to) const {
        double fastest = 0.0;
        for (const Stretch& s : stretches)
            if (s.to > from && s.from < to)
                fastest = std::max(fastest, s.cadence * std::max(1.0, legFactor));
        return fastest;
    }
    // The walker's step instants before the recording's end: half a step into each stretch and a
    // little off, so that no step shares its instant with a tick.
    std::vector<std::pair<double, int>> stepInstants() const {
        std::vector<std::pair<double, int>> steps;
        for (const Stretch& s : stretches) {
            if (s.cadence == 0)
                continue;
            const double interval = 60.0 / s.cadence;
            for (double at = s.from + interval / 2 + 0.0137; at < s.to; at += interval)
                if (!end || at < *end)
                    steps.emplace_back(at, s.kind);
        }
        return steps;
    }
};

// The walk's track as the receiver plays it: a fix a second at the legs' pace, north along a
// meridian, an error where the fix is lost and no fixes until it is regained.
platform::GpxTrack trackOf(const Plan& plan, platform::Date start) {
    platform::GpxTrack track;
    const auto& geodesic = GeographicLib::Geodesic::WGS84();
    auto point = [&](double t) {
        platform::Coordinate at{};
        geodesic.Direct(46.05, 14.5, 0.0, plan.metresAt(t), at.latitude, at.longitude);
        return platform::GpxPoint{platform::Location(at, 120.0, 8.0, 12.0, start.addingTimeInterval(t)), {}};
    };
    size_t lost = 0;
    for (double t = plan.legPhase; t <= plan.total + 1.0; t += 1.0) {
        for (; lost < plan.lost.size() && plan.lost[lost].first <= t; ++lost) {
            platform::GpxPoint failed = point(plan.lost[lost].first);
            failed.error = platform::kCLErrorLocationUnknown;
            track.points.push_back(failed);
        }
        if (!plan.isLost(t))
            track.points.push_back(point(t));
    }
    return track;
}

uint32_t envNumber(const char* name, uint32_t otherwise) {
    const char* text = std::getenv(name);
    return text && *text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : otherwise;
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
        endCase();
        platform::LocationService::shared() = platform::LocationService();
        platform::AudioSession::shared().reset();
        HeartSensor::resetSharedInstance();
        EngineTest::TearDown();
    }

    // ---- What the walk is made of, as the engine's sources hand it on ----

    // The location filter's legs and the detector's or walker's steps pass through here on
    // their way to the engine, so that the checks know what it was given, and when.
    struct LegTap final : LegSink {
        MinuteSeriesWalkTest* test = nullptr;
        void gpsAddDistance(float distance, float time) override { test->onLeg(distance, time); }
        void markGPSDirty() override { test->onLocationFailed(); }
    };
    struct StepTap final : StepSink {
        MinuteSeriesWalkTest* test = nullptr;
        void accelAddStep(int kind) override { test->onStep(kind); }
    };
    struct Step {
        double at = 0.0;
        int kind = 1;
    };
    struct Leg {
        double at = 0.0;
        float km = 0.0f;
        float hours = 0.0f;
    };

    // Steps, km, calories and seconds of a window, a weighed group of legs, a minute.
    struct Figures {
        double steps = 0.0;
        double km = 0.0;
        double calories = 0.0;
        double seconds = 0.0;
        Figures& operator+=(const Figures& other) {
            steps += other.steps;
            km += other.km;
            calories += other.calories;
            seconds += other.seconds;
            return *this;
        }
    };

    // What the checks know of a lap.
    struct Typed {
        uint32_t value = 0;
        size_t entry = 0;
    };
    struct Book {
        size_t samples = 0;
        double time = 0.0;     // the seconds counted on it, from the ticks and the cuts
        Figures stored;        // what its minutes stored, before any normalisation
        double normalised = 0; // the steps the normalisation of whole synced minutes moved out
        bool exact = true;     // every window was weighed by a rule reckoned here
        bool synced = false;   // location was synced in it
        double lastFrom = 0.0; // the seconds of its last sample, on the run's clock
        double lastTo = 0.0;
        std::vector<Typed> typed;
    };

    // The minute in progress as the walk says the engine holds it.
    struct Minute {
        double secondsFrom = 0.0; // its seconds start here, on the run's clock
        double accelFrom = 0.0;   // the steps counted after it are in the accelerometer's windows
        long origin = 0;          // the tick those windows count their five ticks from
        long minuteOrigin = 0;    // the tick the minute counts its 60 (or 59) ticks from
        Figures stored;           // what the lap stored in it so far
        Figures location;         // the legs weighed from the location in it
        bool exact = true;
    };

    enum class Cause { tick, syncLeg, leg, loss, noLegs, pause, lap, day, runOut, save };
    static const char* nameOf(Cause cause) {
        switch (cause) {
        case Cause::tick:
            return "the 60th tick";
        case Cause::syncLeg:
            return "the first leg (the part of a minute before location)";
        case Cause::leg:
            return "a leg after 59 ticks (a whole synced minute)";
        case Cause::loss:
            return "location lost";
        case Cause::noLegs:
            return "30 s without a leg";
        case Cause::pause:
            return "a pause";
        case Cause::lap:
            return "a new lap";
        case Cause::day:
            return "a new day";
        case Cause::runOut:
            return "the recording's end";
        case Cause::save:
            return "a save";
        }
        return "";
    }

    // The sample a cause stores, as reckoned from the walk.
    struct Expected {
        Cause cause = Cause::tick;
        enum class Kind { whole, normalised, partBefore, cut } kind = Kind::cut;
        Figures content; // what the lap stored in its seconds
        Lap::MinuteFigures figures;
        bool exact = true;
        bool legs = false;    // legs were weighed into it
        double covered = 0.0; // its seconds that hold calories: a leg weighed at the cut stands in
                              // for the window after it, standing and all
        double from = 0.0;    // its seconds, on the run's clock
        double to = 0.0;
        double source = 0.0; // the seconds a normalised minute's source covered
    };

    // How the accelerometer's windows end: not at all (the flushes alone), folded when steps wait
    // in the counters (location comes or goes), or folded at a cut with its part-second.
    enum class Fold { none, withSteps, cut };

    // ---- The case ----

    void startCase(const Plan& plan) {
        endCase();
        legFactor = plan.legFactor;
        // The engine's ticks fall on whole seconds of the case's clock.
        m_clock.advance(std::ceil(platform::monotonicNow()) - platform::monotonicNow() + 1.0);
        // Each case on dates of its own, the first new day at the clock's midnight where it plans one.
        const platform::Date day = platform::Calendar::addingDays(platform::Calendar::localDate(2012, 3, 5),
                                                                  2 * static_cast<int>(caseNumber++));
        const platform::Date wall =
            plan.midnight ? platform::Calendar::addingDays(day, 1).addingTimeInterval(-*plan.midnight)
                          : day.addingTimeInterval(10 * 3600.0);
        const double moved = wall.timeIntervalSince(platform::now());
        m_clock.setNow(wall);
        platform::RunLoop::main().wallClockMoved(moved);
        t0 = platform::monotonicNow();

        config = std::make_unique<Config>(false);
        config->day = std::make_shared<Day>();
        config->walkStride = strides.of[1];
        config->jogStride = strides.of[2];
        config->runStride = strides.of[3];
        config->doUseGPS = true;
        config->gpsOverrideAccel = true;
        manager = std::make_unique<RAZStatsManager>(*config);
        manager->randomByte = [] { return uint8_t{0}; };
        manager->applicationDidBecomeActive();
        legTap.test = this;
        stepTap.test = this;
        if (manager->gps)
            manager->gps->manager = &legTap;
        manager->zirezudiz->manager = &stepTap;

        books.clear();
        keptDays.clear();
        counted.clear();
        steps.clear();
        model = Minute{};
        pendingLegs.clear();
        lastWeigh = 0.0;
        lastLeg = -kNever;
        tickBoundary = 0.0;
        nextTick = 1;
        synced = false;
        active = true;
        dirty = false;
        start = -kNever;
        ranOutAt.reset();
        runOut.reset();
        heart = false;
        failuresBefore = failures();
        books[&lap()];

        if (plan.midnight) {
            midnightToken = platform::NotificationCenter::defaultCenter().addObserver(
                this, platform::ApplicationNotifications::kSignificantTimeChange,
                [this](auto&) { midnight(); });
            timeChanges.start();
        }
    }

    void endCase() {
        walker.invalidate();
        beats.invalidate();
        countdownTimer.invalidate();
        timeChanges.stop();
        midnightToken.reset();
        platform::LocationReceiver::shared().stop();
        auto& accelerometer = platform::Accelerometer::shared();
        accelerometer.onRunOut = nullptr;
        accelerometer.stop();
        manager.reset();
        config.reset();
        track.reset();
        recording.reset();
    }

    static void post(platform::NotificationName name) {
        platform::NotificationCenter::defaultCenter().post(name);
    }
    static int failures() {
        return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    }
    // A generated case stops at its first failure, whose report is then the first and clearest; a
    // fixed case plays on to its own checks.
    bool caseFailed() const { return stopAtFailure && failures() > failuresBefore; }
    const Lap& lap() const { return config->day->getCurrentLap(); }
    double now() const { return platform::monotonicNow() - t0; }
    float calories(double kmh) const { return manager->bmiCalc->calculateCalories(static_cast<float>(kmh)); }
    // Whether the countdown after the last Start holds the accelerometer at `t`. Its timer, set
    // at the Start, ends it before a tick due at the same instant.
    bool suspendedAt(double t) const { return t > start && t < start + kCountdown; }

    // ---- The walk's figures ----

    // The steps counted in (from, to], and their distance by stride in single precision, as a
    // window sums them.
    Figures countedIn(double from, double to) const {
        std::array<uint32_t, 4> byKind{};
        auto first = std::upper_bound(counted.begin(), counted.end(), from,
                                      [](double t, const Step& s) { return t < s.at; });
        for (auto it = first; it != counted.end() && it->at <= to; ++it)
            ++byKind[static_cast<size_t>(it->kind)];
        const float km = static_cast<float>(byKind[1]) * strides.of[1] / 1000 +
                         static_cast<float>(byKind[2]) * strides.of[2] / 1000 +
                         static_cast<float>(byKind[3]) * strides.of[3] / 1000;
        return {static_cast<double>(byKind[1] + byKind[2] + byKind[3]), km, 0.0, 0.0};
    }
    // The steps the walker took in (from, to], counted or not: his own where the test steps for
    // him, else (the detector hears a recording) by his cadence, a step more at each end.
    double walkedIn(double from, double to) const {
        if (steps.empty())
            return plan->walked(from, to) + 2;
        const auto first =
            std::upper_bound(steps.begin(), steps.end(), from,
                             [](double t, const std::pair<double, int>& s) { return t < s.first; });
        const auto last =
            std::upper_bound(steps.begin(), steps.end(), to,
                             [](double t, const std::pair<double, int>& s) { return t < s.first; });
        return static_cast<double>(last - first);
    }
    // A window of `seconds` holding the steps counted in (from, to], with the calories of its pace.
    Figures window(double from, double to, double seconds) const {
        Figures w = countedIn(from, to);
        const float hours = static_cast<float>(seconds / 3600);
        const float kmh = hours > kShortestHours ? static_cast<float>(w.km) / hours : 0.0f;
        w.calories = calories(kmh) * (hours * 60);
        w.seconds = seconds;
        return w;
    }
    // The accelerometer's windows from `from` (their ticks counted from `origin`) to `to`: a 5-s
    // window at each fifth tick, then as `fold` says the rest since the last, over its ticks and,
    // at a cut, the part-second since the engine's last tick.
    Figures windows(double from, long origin, double to, Fold fold) const {
        Figures sum;
        const long last = static_cast<long>(std::floor(to + 1e-9));
        long flushed = origin;
        for (; flushed + 5 <= last; flushed += 5) {
            const double begin = std::max(from, static_cast<double>(flushed));
            const double end = static_cast<double>(flushed + 5);
            sum += window(begin, end, end - begin);
        }
        const double rest = std::max(from, static_cast<double>(flushed));
        if (fold == Fold::cut || (fold == Fold::withSteps && countedIn(rest, to).steps > 0))
            sum += window(rest, to, to - rest);
        return sum;
    }
    // Legs weighed together: their stride steps (truncated as they add up), km, seconds and calories.
    Figures legFigures(const std::vector<Leg>& legs) const {
        Figures group;
        uint32_t steps = 0;
        for (const Leg& leg : legs) {
            const float kmh = leg.hours > kShortestHours ? leg.km / leg.hours : 0.0f;
            const int32_t kind = manager->bmiCalc->detectMode(kmh);
            if (kind >= 1 && kind <= 3)
                steps = truncateToUInt32(static_cast<float>(steps) + leg.km / (strides[kind] / 1000));
            group.km += leg.km;
            group.seconds += static_cast<double>(leg.hours) * 3600;
            group.calories += calories(kmh) * (leg.hours * 60);
        }
        group.steps = steps;
        return group;
    }
    // Whether legs are weighed from the location alone: the override on, the application in the
    // background or its accelerometer dirty. Otherwise the mean of both sources weighs them,
    // which is checked against bounds only.
    bool locationAlone() const { return config->gpsOverrideAccel || !active || dirty; }

    // The minute's figures as its source gives them, normalised to one minute while synced.
    static Lap::MinuteFigures sourceMinute(const Figures& source, bool normalise) {
        const double hours = source.seconds / 3600;
        const double factor = normalise && hours > kShortestHours ? 1.0 / 60 / hours : 1.0;
        Lap::MinuteFigures figures;
        figures.steps = static_cast<float>(source.steps * factor);
        figures.speed = hours > kShortestHours ? static_cast<float>(source.km / hours) : 0.0f;
        figures.calories = static_cast<float>(source.calories * factor);
        return figures;
    }

    // The minute in progress cut short at `at`: what the lap stored in it, with what is pending
    // stored as the cut stores it (legs waiting weighed, or else the accelerometer's windows).
    Expected expectCut(Cause cause, double at) const {
        Expected e;
        e.cause = cause;
        e.from = model.secondsFrom;
        e.to = at;
        e.exact = model.exact;
        e.content = model.stored;
        e.covered = at - model.secondsFrom;
        e.legs = synced || model.location.seconds > 0.0;
        if (cause == Cause::noLegs) {
            // Synced mode left for want of legs: legs still pending are dropped, the waiting
            // windows stored.
            e.content += windows(model.accelFrom, model.origin, at, Fold::withSteps);
        } else if (synced && !pendingLegs.empty()) {
            e.content += legFigures(pendingLegs);
            e.exact = e.exact && locationAlone();
            e.covered = pendingLegs.back().at - model.secondsFrom;
        } else {
            e.content += windows(model.accelFrom, model.origin, at, Fold::cut);
        }
        // Below the engine's shortest time to divide by (0.72 s) a speed is 0.
        const double hours = (at - model.secondsFrom) / 3600;
        e.figures.steps = static_cast<float>(e.content.steps);
        e.figures.speed = hours > kShortestHours ? static_cast<float>(e.content.km / hours) : 0.0f;
        e.figures.calories = static_cast<float>(e.content.calories);
        return e;
    }

    // A minute stored normalised at a leg or a loss of location: its source's figures over one
    // minute, beside what the lap stored in it.
    Expected normalisedMinute(Cause cause, const Figures& source, bool exact) const {
        Expected e;
        e.cause = cause;
        e.kind = Expected::Kind::normalised;
        e.from = model.secondsFrom;
        e.to = tickBoundary;
        e.exact = exact;
        e.content = model.stored;
        e.figures = sourceMinute(source, true);
        e.source = source.seconds;
        return e;
    }

    // ---- Checking a stored sample ----

    void checkSample(const Lap& lap, size_t index, const Expected& e) {
        if (std::getenv("ZZ_WALK_TRACE"))
            std::fprintf(stderr,
                         "sample %zu at %s: %u steps %.3f km/h %.3f Cal; reckoned %.1f (content %.1f steps "
                         "%.2f m) %.3f %.3f over %.3f to %.3f\n",
                         index, nameOf(e.cause), lap.steps[index], lap.speeds[index], lap.calories[index],
                         e.figures.steps, e.content.steps, e.content.km * 1000, e.figures.speed,
                         e.figures.calories, e.from, e.to);
        const Lap::MinuteFigures actual{static_cast<float>(lap.steps[index]), lap.speeds[index],
                                        lap.calories[index]};
        std::ostringstream what;
        what << "sample " << index << " stored at " << nameOf(e.cause) << ", its seconds " << decimals(e.from)
             << " to " << decimals(e.to) << " s: stored " << actual.steps << " steps, " << actual.speed
             << " km/h, " << actual.calories << " Cal; reckoned " << e.figures.steps << ", "
             << e.figures.speed << ", " << e.figures.calories << (e.exact ? "" : " (checked by bounds)")
             << "; the lap's steps " << ::testing::PrintToString(lap.steps) << ", km/h "
             << ::testing::PrintToString(lap.speeds);
        SCOPED_TRACE(what.str());
        const double seconds = e.to - e.from;
        if (e.exact) {
            const double steps = std::floor(e.figures.steps + 1e-3);
            // A normalised minute's steps are truncated from single-precision sums.
            EXPECT_NEAR(actual.steps, steps, e.kind == Expected::Kind::normalised ? 1.0 : 0.0) << "steps";
            EXPECT_NEAR(actual.speed, e.figures.speed, 0.01 + e.figures.speed * 0.003) << "speed";
            EXPECT_NEAR(actual.calories, e.figures.calories, 0.005 + e.figures.calories * 0.005)
                << "calories";
        }
        // Against what was walked, whatever weighed it. Legs count the steps of their distance at
        // the stride of their pace: a leg that stood half its time counts a jog at walking strides.
        double walked = walkedIn(e.from - 1.0, e.to) * std::max(1.0, legFactor);
        if (e.legs)
            walked = std::max(walked, (plan->metresAt(e.to) - plan->metresAt(e.from - 1.0)) / strides.of[1]);
        switch (e.kind) {
        case Expected::Kind::cut: {
            EXPECT_LE(actual.steps, walked + 2) << "more steps than walked in its seconds";
            if (actual.steps > 0) {
                EXPECT_GT(seconds, 0.0) << "a step without a second";
                EXPECT_GT(actual.calories, 0.0f) << "a step without its calories";
                if (seconds / 3600 > kShortestHours) {
                    EXPECT_GT(actual.speed, 0.0f) << "a step without its distance or time";
                }
            }
            if (seconds > 0.0) {
                const double oneStride = strides.of[3] / 1000 / (seconds / 3600);
                EXPECT_LE(actual.speed, plan->fastestPace(e.from - 1.0, e.to) * 1.02 + oneStride + 0.05)
                    << "faster than walked";
                // Location coming or going restarts the windows, leaving out a part-window stood.
                EXPECT_GE(actual.calories, calories(0.0) * (e.covered - kWindowSeconds) / 60 * 0.97 - 0.01)
                    << "fewer calories than standing";
            }
            break;
        }
        case Expected::Kind::whole:
        case Expected::Kind::normalised: {
            if (actual.steps > 0) {
                EXPECT_GT(actual.calories, 0.0f) << "a step without its calories";
            }
            // A short source (the window location is lost in) normalised holds a step more over
            // its seconds than the cadence says, and a stride more in its distance.
            // Location lost between two ticks folds the steps of the part-second since the last one
            // into that window without its time.
            const double source = std::max(e.source, 1.0);
            const double part = e.cause == Cause::loss ? (source + 1) / source : 1.0;
            EXPECT_LE(actual.steps, plan->fastestCadence(e.from - 5.0, e.to) * 1.05 * part + 60 / source + 3)
                << "faster than walked";
            EXPECT_LE(actual.speed,
                      plan->fastestPace(e.from - 5.0, e.to) * 1.1 * part + strides.of[3] * 3.6 / source + 0.1)
                << "faster than walked";
            break;
        }
        case Expected::Kind::partBefore:
            EXPECT_LE(actual.steps, walked + 2) << "more steps than walked in its seconds";
            if (actual.steps > 0) {
                EXPECT_GT(actual.calories, 0.0f) << "a step without its calories";
            }
            break;
        }
    }

    // ---- Samples as they come ----

    // Samples stored since the last look, in every lap of `day`.
    std::vector<std::pair<const Lap*, size_t>> newSamples(const Day& day) {
        std::vector<std::pair<const Lap*, size_t>> found;
        for (const auto& each : day.laps) {
            Book& book = books[each.get()];
            for (; book.samples < each->steps.size(); ++book.samples)
                found.emplace_back(each.get(), book.samples);
        }
        return found;
    }
    bool anyNewSample() const {
        for (const auto& each : config->day->laps) {
            const auto it = books.find(each.get());
            if (each->steps.size() > (it == books.end() ? 0 : it->second.samples))
                return true;
        }
        return false;
    }

    // Takes what the lap stored in the minute into its book and starts the next minute's sums.
    void closeMinute(const Lap& which, const Expected& e, std::optional<float> stored) {
        Book& book = books[&which];
        book.stored += e.content;
        book.lastFrom = e.from;
        book.lastTo = e.to;
        book.exact = book.exact && e.exact;
        if (stored && e.kind == Expected::Kind::normalised)
            book.normalised += e.content.steps - *stored;
        model.stored = {};
        model.location = {};
        model.exact = true;
    }

    // The samples found against the one `e` reckons in `which` (none where `e` is absent).
    void expectSamples(const std::optional<Expected>& e, const Lap& which,
                       const std::vector<std::pair<const Lap*, size_t>>& found, const char* where) {
        if (!e) {
            for (const auto& [lap, index] : found)
                ADD_FAILURE() << "sample " << index << " stored at " << where << " (" << decimals(now())
                              << " s) where the walk stores none: " << lap->steps[index] << " steps, "
                              << lap->speeds[index] << " km/h";
            return;
        }
        if (found.size() != 1 || found.front().first != &which) {
            ADD_FAILURE() << nameOf(e->cause) << " at " << decimals(now()) << " s stored " << found.size()
                          << " samples where the walk stores one (its seconds " << decimals(e->from) << " to "
                          << decimals(e->to) << ", " << e->figures.steps << " steps)";
            closeMinute(which, *e, std::nullopt);
            return;
        }
        checkSample(which, found.front().second, *e);
        closeMinute(which, *e, static_cast<float>(which.steps.back()));
    }
    void expectSamples(const std::optional<Expected>& e, const char* where) {
        const Lap& which = lap();
        expectSamples(e, which, newSamples(*config->day), where);
    }

    // ---- The engine's rhythms, as the walk sees them ----

    // The engine's tick at `k`: the lap time it counts and the minute it stores.
    std::optional<Expected> tick(long k) {
        const double t = static_cast<double>(k);
        if (config->isPaused || (ranOutAt && t > *ranOutAt)) {
            tickBoundary = t;
            return std::nullopt;
        }
        if (!suspendedAt(t))
            books[&lap()].time += std::min(t - tickBoundary, RAZStatsManager::kLongestTickSeconds);
        tickBoundary = t;
        std::optional<Expected> e;
        if (synced && t - lastLeg > kSyncedWithoutLegSeconds) {
            e = expectCut(Cause::noLegs, t);
            synced = false;
            dirty = false;
            pendingLegs.clear();
            startMinute(t, t);
        } else if (!synced && k - model.minuteOrigin == 60) {
            e = Expected{};
            e->cause = Cause::tick;
            e->kind = Expected::Kind::whole;
            e->from = model.secondsFrom;
            e->to = t;
            e->exact = model.exact;
            e->content = windows(model.accelFrom, model.origin, t, Fold::none);
            e->figures = sourceMinute(e->content, false);
            e->source = e->content.seconds;
            startMinute(t, t);
        }
        return e;
    }

    // The next minute: its seconds from `seconds`, its steps after `steps`, its ticks counted
    // from the last whole tick before them.
    void startMinute(double seconds, double steps) {
        model.secondsFrom = seconds;
        model.accelFrom = steps;
        model.origin = static_cast<long>(std::floor(steps + 1e-9));
        model.minuteOrigin = model.origin;
        lastWeigh = steps;
    }

    // Runs the loop to `until` on the case's clock, looking after every tick.
    void advanceTo(double until) {
        while (!caseFailed()) {
            const double stop = std::min(until, static_cast<double>(nextTick) + kLook);
            if (stop > now())
                platform::RunLoop::main().runFor(stop - now());
            afterSlice();
            if (stop >= until)
                break;
        }
    }

    // Looks at what the ticks since the last look stored.
    void afterSlice() {
        std::optional<Expected> e;
        bool ticked = false;
        while (static_cast<double>(nextTick) <= now() + 1e-9) {
            if (auto stored = tick(nextTick++))
                e = stored;
            ticked = true;
        }
        if (runOut) {
            // The recording's end stores the minute in progress at its instant or at the next tick.
            if (!anyNewSample())
                return;
            const Expected ended = *runOut;
            runOut.reset();
            expectSamples(ended, "the recording's end");
            checkLapTime(lap(), "at the recording's end");
            return;
        }
        expectSamples(e, ticked ? "a tick" : "no tick");
        // 6: the meter's time follows the lap's every second, standing while synced too.
        if (ticked && std::lround(config->currentLapTime * 3600) != static_cast<long>(lap().getTime()))
            ADD_FAILURE() << "at " << decimals(now()) << " s the meter shows "
                          << config->currentLapTime * 3600 << " s where the lap counted " << lap().getTime();
        if (config->isGPSSynced != synced)
            ADD_FAILURE() << "at " << decimals(now()) << " s the engine is "
                          << (config->isGPSSynced ? "" : "not ") << "synced where the walk's legs say it is "
                          << (synced ? "" : "not ") << "(the last leg at " << decimals(lastLeg) << " s)";
    }

    // ---- The sources ----

    void onStep(int kind) {
        if (!config->isPaused && !config->isAccelSuspended && !ranOutAt)
            counted.push_back({now(), kind});
        manager->accelAddStep(kind);
    }

    void onLeg(float km, float hours) {
        const double at = now();
        if (std::getenv("ZZ_WALK_TRACE"))
            std::fprintf(stderr,
                         "leg at %.3f: %.2f m over %.2f s, synced %d, last weigh %.3f, minute from %.3f "
                         "(origin %ld)\n",
                         at, km * 1000, hours * 3600.0, synced, lastWeigh, model.secondsFrom,
                         model.minuteOrigin);
        if (config->isPaused) {
            manager->gpsAddDistance(km, hours);
            return;
        }
        if (!synced) {
            // The first leg syncs: the part of the minute before it is a sample of its own, its
            // windows as counted (not normalised), the leg's own distance not stored.
            Expected e;
            e.cause = Cause::syncLeg;
            e.kind = Expected::Kind::partBefore;
            e.from = model.secondsFrom;
            e.to = at;
            e.exact = model.exact;
            e.content = windows(model.accelFrom, model.origin, at, Fold::withSteps);
            e.figures = sourceMinute(e.content, false);
            manager->gpsAddDistance(km, hours);
            synced = true;
            lastLeg = at;
            books[&lap()].synced = true;
            expectSamples(e, "the first leg");
            // Nothing waits once location has come: the next minute starts at the leg.
            startMinute(at, at);
            return;
        }
        lastLeg = at;
        pendingLegs.push_back({at, km, hours});
        // A leg 4 ticks or more after the last weighing weighs the legs and windows since.
        const bool weighs = std::floor(at) - std::floor(lastWeigh + 1e-9) >= 4;
        if (weighs) {
            const Figures group = legFigures(pendingLegs);
            model.exact = model.exact && locationAlone();
            model.stored += group;
            model.location += group;
            pendingLegs.clear();
            model.accelFrom = at;
            model.origin = static_cast<long>(std::floor(at));
        }
        const double lastWeighed = lastWeigh;
        if (weighs)
            lastWeigh = at;
        // A leg 59 ticks or more into the synced minute ends it.
        const bool whole = static_cast<long>(std::floor(at)) - model.minuteOrigin >= 59;
        const bool fromLocation = locationAlone();
        manager->gpsAddDistance(km, hours);
        if (!whole) {
            expectSamples(std::nullopt, "a leg");
            return;
        }
        // A whole synced minute: its legs normalised to one minute by the time they covered.
        const Expected e = normalisedMinute(Cause::leg, model.location, model.exact && fromLocation);
        if (fromLocation)
            dirty = false;
        expectSamples(e, "a leg");
        // The next minute starts at the leg that weighed everything, or else where the windows
        // still waiting for a leg began (the last weighing, on the run's clock), with their seconds.
        model.secondsFrom = weighs ? at : std::max(model.secondsFrom, lastWeighed);
        model.minuteOrigin = static_cast<long>(std::floor(at));
    }

    void onLocationFailed() {
        const double at = now();
        if (!synced || config->isPaused) {
            manager->markGPSDirty();
            return;
        }
        // The minute location is lost in: its accelerometer's window, normalised to a minute.
        const Figures waiting = windows(model.accelFrom, model.origin, at, Fold::withSteps);
        Expected e = normalisedMinute(Cause::loss, waiting, model.exact && locationAlone());
        e.content += waiting;
        const bool stores = waiting.seconds > 0.0 || model.location.seconds > 0.0 || e.content.steps > 0.0;
        manager->markGPSDirty();
        synced = false;
        dirty = false;
        pendingLegs.clear();
        if (stores) {
            expectSamples(e, "location lost");
            startMinute(at, at);
        } else {
            expectSamples(std::nullopt, "location lost");
            model.stored += waiting;
            startMinute(model.secondsFrom, at);
        }
    }

    // ---- Cuts ----

    // The lap's time against the seconds counted on it.
    void checkLapTime(const Lap& which, const char* when) {
        EXPECT_NEAR(which.timeWalk, books[&which].time, 1e-3)
            << "the lap's time " << when << ": the seconds counted on it, at " << decimals(now()) << " s";
    }

    // After a lap ends: its time, its steps against its minutes, its series against its steps.
    void checkLapEnded(const Lap& which, const char* cut) {
        SCOPED_TRACE(std::string("the lap ended by ") + cut + ", its series " +
                     ::testing::PrintToString(which.steps));
        const Book& book = books[&which];
        checkLapTime(which, cut);
        uint32_t series = 0;
        for (uint32_t steps : which.steps)
            series += steps;
        if (book.exact) {
            EXPECT_EQ(which.getSteps(), static_cast<uint32_t>(std::lround(book.stored.steps)))
                << "the lap's steps: what its minutes stored";
            EXPECT_NEAR(which.getDistance(), book.stored.km * 1000, 0.05 + book.stored.km * 2)
                << "the lap's distance";
            EXPECT_NEAR(static_cast<double>(series) + book.normalised, static_cast<double>(which.getSteps()),
                        0.01)
                << "the series adds up to the lap but for what the normalisation moved (" << book.normalised
                << " steps)";
        }
        if (!book.synced) {
            EXPECT_EQ(series, which.getSteps()) << "without location the series adds up to the lap's steps";
        }
        checkPulses(which);
    }

    void checkPulses(const Lap& which) {
        const Book& book = books[&which];
        // A pulse typed into a lap without a sample is its first entry until one comes.
        if (!which.steps.empty() || which.heartrates.size() != 1) {
            ASSERT_EQ(which.heartrates.size(), which.steps.size());
        }
        for (const Typed& typed : book.typed) {
            const auto samples = std::count(which.heartrates.begin(), which.heartrates.end(), typed.value);
            if (typed.entry < which.heartrates.size() && which.heartrates[typed.entry] != typed.value)
                continue; // typed over by a later pulse
            EXPECT_EQ(samples, 1) << "pulse " << typed.value << " in "
                                  << ::testing::PrintToString(which.heartrates);
        }
        // The typed pulse is the lap's last nonzero rate unless a later sample holds a rate the
        // sensor measured.
        if (!book.typed.empty()) {
            const Typed& typed = book.typed.back();
            const size_t after = std::min(typed.entry + 1, which.heartrates.size());
            const bool measuredLater =
                std::any_of(which.heartrates.begin() + static_cast<std::ptrdiff_t>(after),
                            which.heartrates.end(), [](uint32_t rate) { return rate != 0; });
            if (measuredLater) {
                EXPECT_TRUE(heart) << "a rate after the typed pulse without a sensor, "
                                   << ::testing::PrintToString(which.heartrates);
            } else {
                EXPECT_EQ(which.getRecentPulse(), typed.value)
                    << "the lap's last pulse, " << ::testing::PrintToString(which.heartrates);
            }
        }
    }

    // What a save just before the cut says the cut stores: the engine's prediction against its own
    // store, beside the walk's figures.
    struct Before {
        const Lap* lap;
        Day::Pending pending;
        uint32_t steps;
        float meters;
        float calories;
    };
    Before before() {
        const Lap& current = lap();
        return {&current, manager->pendingForSave(), current.getSteps(), current.getDistance(),
                current.getCalories()};
    }
    void checkTotals(const Before& was, const char* cut) {
        SCOPED_TRACE(std::string("the lap's totals at ") + cut + " against a save's");
        const Lap& ended = *was.lap;
        EXPECT_EQ(ended.getSteps(), was.steps + was.pending.steps);
        EXPECT_NEAR(ended.getDistance(), was.meters + was.pending.meters, 0.01f);
        EXPECT_NEAR(ended.getCalories(), was.calories + was.pending.calories, 0.01f);
    }

    // A cut at this instant: the lap counts its part-second (not in the countdown), and the
    // minute in progress is cut short here.
    Expected cutHere(Cause cause) {
        const double at = now();
        Expected e = expectCut(cause, at);
        if (!suspendedAt(at))
            books[&lap()].time += at - tickBoundary;
        tickBoundary = at;
        return e;
    }

    // A new lap, or a new day (the clock's midnight, or posted as when the user clears the day).
    void lapOrDay(Cause cause, bool realMidnight = false) {
        SCOPED_TRACE(std::string("at ") + nameOf(cause) + (realMidnight ? " (midnight)" : "") + ", " +
                     decimals(now()) + " s");
        afterSlice();
        const Before was = before();
        const Expected e = cutHere(cause);
        const std::shared_ptr<Day> oldDay = config->day;
        keptDays.push_back(oldDay);
        const Lap& ended = *was.lap;
        if (realMidnight)
            config->day->save(); // as the application saves the day before it posts the new one
        post(cause == Cause::lap ? note::startNewLap : note::startNewDay);
        auto found = newSamples(*oldDay);
        if (config->day != oldDay) {
            const auto fresh = newSamples(*config->day);
            for (const auto& [which, index] : fresh)
                ADD_FAILURE() << "the new day begins with a sample: " << which->steps[index] << " steps";
        }
        const bool stores = e.content.steps > 0.0 || e.content.km > 0.0 || e.to > e.from;
        std::vector<std::pair<const Lap*, size_t>> mine;
        for (const auto& each : found) {
            if (each.first == &ended)
                mine.push_back(each);
            else
                ADD_FAILURE() << "the new lap begins with a sample: " << each.first->steps[each.second]
                              << " steps";
        }
        if (stores) {
            expectSamples(e, ended, mine, nameOf(cause));
        } else {
            expectSamples(std::nullopt, ended, mine, nameOf(cause));
            closeMinute(ended, e, std::nullopt);
        }
        checkTotals(was, nameOf(cause));
        checkLapEnded(ended, nameOf(cause));
        // The next lap starts at the cut, unsynced.
        books[&lap()];
        synced = false;
        dirty = false;
        pendingLegs.clear();
        startMinute(now(), now());
    }

    void midnight() {
        if (!config || !config->day || config->day->date() == Day::inProgress())
            return;
        lapOrDay(Cause::day, true);
    }

    void pauseAndStart(double startAt, double countdownPassed) {
        SCOPED_TRACE("at a pause, " + decimals(now()) + " s");
        afterSlice();
        const Before was = before();
        const Expected e = cutHere(Cause::pause);
        // As the meter pauses: a countdown running is called off, its hold on the accelerometer
        // lifted once the engine has been told of the stop.
        countdownTimer.invalidate();
        config->isPaused = true;
        post(note::stopCounting);
        config->isAccelSuspended = false;
        // 5: seconds that only stood (the launch's, before the user's Start) make no sample.
        if (e.content.steps > 0.0 || e.content.km > 0.0) {
            expectSamples(e, "a pause");
        } else {
            expectSamples(std::nullopt, "a pause after standing only");
            closeMinute(*was.lap, e, std::nullopt);
        }
        checkTotals(was, "a pause");
        checkLapTime(*was.lap, "at a pause");
        checkPulses(*was.lap);
        advanceTo(startAt);
        // Start, as the meter does it: counting on, the accelerometer held off for the countdown.
        config->isPaused = false;
        config->isAccelSuspended = false;
        post(note::startCounting);
        config->isAccelSuspended = true;
        start = now();
        countdownTimer =
            platform::Timer::scheduled(kCountdown, false, [this] { config->isAccelSuspended = false; });
        tickBoundary = start;
        synced = false;
        pendingLegs.clear();
        startMinute(start, start);
        advanceTo(countdownPassed);
    }

    void save() {
        SCOPED_TRACE("at a save, " + decimals(now()) + " s");
        afterSlice();
        const Day::Pending pending = manager->pendingForSave();
        const Expected e = expectCut(Cause::save, now());
        if (e.content.steps > 0.0 || e.to > e.from) {
            ASSERT_TRUE(pending.minute.has_value()) << "a save leaves out the minute in progress";
        }
        if (!pending.minute)
            return;
        // Checked as the sample a stop now would store, without storing it.
        Lap probe;
        probe.addMinute(*pending.minute);
        checkSample(probe, 0, e);
        const Book& book = books[&lap()];
        if (!book.typed.empty() && lap().heartrates.size() == lap().steps.size() &&
            lap().heartrates.back() == book.typed.back().value) {
            EXPECT_NE(pending.minute->heartrate, book.typed.back().value)
                << "a typed pulse saved in two samples";
        }
    }

    // The recording's last sample plays at `end`: the phone senses nothing more, and the minute
    // in progress ends there, whenever the engine stores it (at that instant or its next tick).
    void recordingEnds(double end) {
        advanceTo(end - 1e-6);
        if (caseFailed())
            return;
        if (!config->isPaused) {
            Expected e = expectCut(Cause::runOut, end);
            if (!suspendedAt(end))
                books[&lap()].time += end - tickBoundary;
            if (e.content.steps > 0.0 || e.to > e.from)
                runOut = e;
        }
        tickBoundary = end;
        ranOutAt = end;
        advanceTo(end + kLook / 2);
        EXPECT_TRUE(platform::Accelerometer::shared().hasRunOut()) << "the feed runs out at its last sample";
    }

    // ---- Playing a history ----

    // The inputs a fixed case takes from the project's generators instead of the walker and the
    // planned track: the detector hears the recording, the receiver plays the track.
    struct Sources {
        platform::AccelRecording recording;
        platform::GpxTrack track;
    };

    void run(const std::vector<std::string>& script) {
        play(script);
        endCase();
    }

    // Plays a history and keeps what it left: config->day and the days a day change ended.
    void play(const std::vector<std::string>& script, const Sources* sources = nullptr) {
        SCOPED_TRACE("script: " + joined(script) + " (again: ZZ_WALK_SCRIPT='" + joined(script) + "')");
        plan.emplace(script, strides);
        if (sources)
            plan->end = sources->recording.duration();
        startCase(*plan);
        auto& accelerometer = platform::Accelerometer::shared();
        auto& receiver = platform::LocationReceiver::shared();
        // The phone's walk ends with its recording: the track adds no leg past it.
        accelerometer.onRunOut = [&receiver] { receiver.stop(); };
        if (sources) {
            accelerometer.play(sources->recording, platform::now());
            receiver.play(sources->track, platform::now());
        } else {
            if (plan->end) {
                // A still phone whose recording's last sample is the recording's end.
                recording.emplace();
                for (double t = 0.0; t < *plan->end; t += 1.0)
                    recording->samples.push_back({t, 0.0, 0.0, -1.0});
                recording->samples.push_back({*plan->end, 0.0, 0.0, -1.0});
                accelerometer.play(*recording, platform::now());
            }
            if (plan->track) {
                track = trackOf(*plan, platform::now());
                receiver.play(*track, platform::now().addingTimeInterval(plan->legPhase));
            }
        }
        // Counting runs from launch; the walker steps on the run loop at his cadence.
        post(note::startCounting);
        if (!sources) {
            steps = plan->stepInstants();
            nextStep = 0;
            scheduleStep();
        }
        double t = 0.0;
        bool firstDay = true;
        for (const std::string& line : script) {
            std::istringstream in(line);
            std::string word;
            double a = 0.0;
            in >> word;
            if (word == "override") {
                config->gpsOverrideAccel = false;
            } else if (word == "heart") {
                heart = true;
                config->doUseHeartSensorMonitor = true;
                manager->startHeartSensorMonitor();
                scheduleBeat();
            } else if (word == "walk" || word == "jog" || word == "run") {
                in >> a >> a;
                t += a;
                advanceTo(t);
            } else if (word == "stand" || word == "wait") {
                in >> a;
                t += a;
                advanceTo(t);
            } else if (word == "pulse") {
                in >> a;
                Lap& current = config->day->getCurrentLap();
                // As the pulse timer stores it: over the last entry, or the first one.
                if (current.heartrates.empty())
                    current.heartrates.push_back(static_cast<uint32_t>(a));
                else
                    current.heartrates.back() = static_cast<uint32_t>(a);
                books[&current].typed.push_back({static_cast<uint32_t>(a), current.heartrates.size() - 1});
            } else if (word == "background") {
                active = false;
                if (synced)
                    dirty = true;
                post(platform::ApplicationNotifications::kWillResignActive);
            } else if (word == "foreground") {
                active = true;
                post(platform::ApplicationNotifications::kDidBecomeActive);
            } else if (word == "pause") {
                in >> a;
                double countdown = kCountdown;
                if (in >> countdown)
                    countdown = std::clamp(countdown, 0.0, kCountdown);
                pauseAndStart(t + a, t + a + countdown);
                t += a + countdown;
            } else if (word == "lap") {
                lapOrDay(Cause::lap);
            } else if (word == "day") {
                // The first new day is the clock's midnight, which the monitor tells.
                if (firstDay)
                    advanceTo(*plan->midnight + kLook);
                else
                    lapOrDay(Cause::day);
                firstDay = false;
            } else if (word == "save") {
                save();
            } else if (word == "end") {
                recordingEnds(*plan->end);
            }
            if (caseFailed())
                break;
        }
        if (caseFailed())
            return;
        advanceTo(t + kLook);
        // The tick after the recording's end, which may store what it ended.
        if (runOut)
            advanceTo(std::floor(now()) + 1 + kLook);
        if (plan->end) {
            SCOPED_TRACE("after the recording's end");
            EXPECT_FALSE(runOut.has_value()) << "the recording's end stored no sample";
            // 6: the meter's time is the report's.
            EXPECT_EQ(std::lround(config->currentLapTime * 3600), static_cast<long>(lap().getTime()))
                << "the meter's time at the recording's end";
            checkLapTime(lap(), "after the recording's end");
        }
    }

    void scheduleStep() {
        if (nextStep >= steps.size())
            return;
        walker = platform::Timer::scheduled(std::max(0.0, steps[nextStep].first - now()), false, [this] {
            if (platform::Accelerometer::shared().hasRunOut())
                return;
            stepTap.accelAddStep(steps[nextStep++].second);
            scheduleStep();
        });
    }
    void scheduleBeat() {
        beats = platform::Timer::scheduled(60.0 / 72, false, [this] {
            if (!config->isPaused)
                manager->beatDetected(HeartSensor::sharedInstance());
            scheduleBeat();
        });
    }

    std::unique_ptr<RAZStatsManager> manager;
    Strides strides;
    std::optional<Plan> plan;
    LegTap legTap;
    StepTap stepTap;
    std::map<const Lap*, Book> books;
    // Days a day change left, so that their laps' addresses stay theirs.
    std::vector<std::shared_ptr<Day>> keptDays;
    std::optional<platform::GpxTrack> track;
    std::optional<platform::AccelRecording> recording;
    platform::TimeChangeMonitor timeChanges;
    platform::ObserverToken midnightToken;
    platform::Timer walker;
    platform::Timer beats;
    platform::Timer countdownTimer;
    std::vector<std::pair<double, int>> steps;
    size_t nextStep = 0;
    uint32_t caseNumber = 0;
    int failuresBefore = 0;
    bool stopAtFailure = false;

    // The walk as the engine was given it.
    double t0 = 0.0;
    std::vector<Step> counted;
    double legFactor = 1.0;
    bool heart = false;

    // The engine's state as the walk says it is.
    Minute model;
    std::vector<Leg> pendingLegs;
    double lastWeigh = 0.0;
    double lastLeg = -kNever;
    double tickBoundary = 0.0; // the engine's last tick, Start or cut
    long nextTick = 1;
    bool synced = false;
    bool active = true;
    bool dirty = false;
    double start = -kNever; // the last Start
    std::optional<double> ranOutAt;
    std::optional<Expected> runOut; // the recording's end, until its sample is stored
};

// ==== The reproductions of the faults the rule mends, each a history of its own ====

// With a track, the last sample at the recording's end claimed a pace above the walk's and left
// the seconds after the last fix in no sample. (Legs now come from the location filter, every
// 10 m, instead of a leg a second.)
TEST_F(MinuteSeriesWalkTest, theLastSampleWithATrackHoldsTheWalksPace) {
    play(splitScript("track; walk 110 1; pause 0; walk 110 144; end"));
    const Lap& last = lap();
    ASSERT_GE(last.speeds.size(), 3u);
    const float walked = 110 * 0.7f * 60 / 1000;
    EXPECT_LE(last.speeds.back(), walked * 1.05f) << ::testing::PrintToString(last.speeds);
    EXPECT_GE(last.speeds.back(), walked * 0.9f) << ::testing::PrintToString(last.speeds);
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
        const float walked = 110 * 0.7f * 60 / 1000;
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
        const Lap& current = lap();
        ASSERT_FALSE(current.steps.empty());
        cut.push_back(current.steps.back());
        laps.push_back(current.getSteps());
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
    for (const char* withTrack : {"", "track; "}) {
        SCOPED_TRACE(*withTrack ? "with a track" : "without a track");
        play(splitScript(std::string(withTrack) + "stand 1; pause 0; walk 110 130; lap"));
        const Lap& ended = *config->day->laps.front();
        ASSERT_FALSE(ended.steps.empty());
        const size_t first = *withTrack ? 1 : 0; // with a track the part before the first fix comes first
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

// The reproductions of issue 112, each checked by the rule above as it plays, and with the
// figures the reviews quoted.

// The reviewers' F3 walk, from the project's generators as the program plays it
// (zirezudiz-accelgen --seed 1 walk:110:150, zirezudiz-gpxgen --seed 1 walk:4.7:150, Start at
// 1 s): the detector hears the recording, the receiver plays the track. Each whole synced minute
// spans 64 s of legs, whose 112 steps it stores normalised to one minute as 105: the series is
// the lap but for those 2 x 7 steps. The last sample holds what the lap stored after the last
// whole minute.
TEST_F(MinuteSeriesWalkTest, theF3WalksSeriesIsItsLapLessWhatTheNormalisationMoves) {
    strides.of = {0.0f, 0.714f, 1.071f, 1.428f}; // the settings' own
    platform::AccelGenerator accel(1);
    accel.add(*platform::AccelGenerator::parseSegment("walk:110:150"));
    platform::GpxGenerator gpx(1, {46.0569, 14.5058}, platform::Date(0.0));
    gpx.add(*platform::GpxGenerator::parseSegment("walk:4.7:150"));
    const Sources sources{accel.recording(), gpx.track()};
    play(splitScript("legs 1.0 0; walk 110 1; pause 0; walk 110 143.95; end"), &sources);
    const Lap& walked = lap();
    const Book& book = books[&walked];
    EXPECT_EQ(walked.steps, (std::vector<uint32_t>{19, 105, 105, 11}));
    EXPECT_EQ(walked.getSteps(), 254u);
    EXPECT_EQ(book.normalised, 14.0) << "112 steps in each of two minutes of 64 s, sampled as 105";
}

// A pause mid-walk with a track (C F1: 150 s into a 300-s walk, Start a second later), and a
// new lap at 195 s: the minute each cuts short holds what the lap stored in its seconds.
TEST_F(MinuteSeriesWalkTest, aCutWithATrackHoldsWhatTheLapStoredInItsSeconds) {
    for (const char* script :
         {"track; legs 1.02 0.5; walk 110 1; pause 0; walk 110 144; pause 1; walk 110 149; end",
          "track; legs 1.02 0.5; walk 110 1; pause 0; walk 110 189; lap; walk 110 100; end"}) {
        SCOPED_TRACE(script);
        play(splitScript(script));
        const Lap& first = *config->day->laps.front();
        const Book& book = books[&first];
        uint32_t series = 0;
        for (uint32_t steps : first.steps)
            series += steps;
        EXPECT_GT(book.normalised, 0.0);
        EXPECT_EQ(series + static_cast<uint32_t>(book.normalised), first.getSteps())
            << ::testing::PrintToString(first.steps);
        endCase();
    }
}

// C F2, from the project's generators (accelgen and gpxgen --seed 13: walk 180 s at 110/min and
// 4.7 km/h, stand 60 s, walk 120 s; Start at 1 s, pause at 240 s, Start at 241 s). The review
// read the steps walked before the standing as waiting through it and the pause into the sample
// after the Start. They are stored when 30 s pass without a fix, in the minute that ends synced
// mode (63 steps: what the lap stored in its seconds, checked as it plays); the sample the first
// fix after the Start closes holds the steps counted after the countdown and no others (41), at
// 3.9 km/h because that minute spans the countdown's 5 stood seconds.
TEST_F(MinuteSeriesWalkTest, stepsWaitingForAFixAreStoredWhenSyncedModeEnds) {
    strides.of = {0.0f, 0.714f, 1.071f, 1.428f}; // the settings' own
    platform::AccelGenerator accel(13);
    for (const char* segment : {"walk:110:180", "stand::60", "walk:110:120"})
        accel.add(*platform::AccelGenerator::parseSegment(segment));
    platform::GpxGenerator gpx(13, {46.0569, 14.5058}, platform::Date(0.0));
    for (const char* segment : {"walk:4.7:180", "stand::60", "walk:4.7:120"})
        gpx.add(*platform::GpxGenerator::parseSegment(segment));
    const Sources sources{accel.recording(), gpx.track()};
    play(splitScript("legs 1.0 0; walk 110 1; pause 0; walk 110 174; stand 60; pause 1; walk 110 113.9; end"),
         &sources);
    const Lap& walked = lap();
    ASSERT_EQ(walked.steps.size(), 7u) << ::testing::PrintToString(walked.steps);
    EXPECT_EQ(walked.steps[3], 63u) << "stored when synced mode ended, 30 s after the last fix";
    // The steps counted from the Start (at 241 s) to the first fix after it.
    const auto afterStart =
        std::count_if(counted.begin(), counted.end(), [](const Step& s) { return s.at > 241.0; });
    const auto inFirstMinute = std::count_if(counted.begin(), counted.end(),
                                             [&](const Step& s) { return s.at > 241.0 && s.at <= 268.0; });
    EXPECT_GT(afterStart, 0);
    EXPECT_EQ(walked.steps[4], static_cast<uint32_t>(inFirstMinute))
        << "the steps walked after the Start only";
}

// B F-B26 and section 1a: walking through midnight, or a new lap, 1, 2 and 30 s (and a half)
// into a minute, with and without a track. The ended day's or lap's last sample holds the
// walker's pace with its calories (it held 11.57 km/h for 4.73, or 2 steps at 0 km/h and 0 Cal,
// at midnight; 10.08 km/h at a new lap); each day's and lap's time is the seconds counted on it
// (checked as the walk plays).
TEST_F(MinuteSeriesWalkTest, aCutBetweenTwoTicksEndsTheLastSampleAtThePace) {
    for (const char* cut : {"day", "lap"}) {
        for (const char* withTrack : {"", "track; "}) {
            for (int into : {1, 2, 30}) {
                const std::string script = std::string(withTrack) +
                                           "legs 1.0 0.5; walk 110 1; pause 0; walk 110 " +
                                           std::to_string(175 + into) + ".5; " + cut + "; walk 110 60; end";
                SCOPED_TRACE(script);
                play(splitScript(script));
                const Lap& ended = *(keptDays.empty() ? config->day : keptDays.front())->laps.front();
                ASSERT_FALSE(ended.speeds.empty());
                // With a track the last whole minute ends at a fix, elsewhere than the 60th tick.
                const double seconds = books[&ended].lastTo - books[&ended].lastFrom;
                if (!*withTrack) {
                    EXPECT_NEAR(seconds, into + 0.5 + (*cut == 'd' ? 0.0037 : 0.0), 1e-6);
                }
                const double pace = 110 * 0.7 * 60 / 1000;
                const double oneStride = 0.7 / 1000 / (seconds / 3600);
                EXPECT_NEAR(ended.speeds.back(), pace, oneStride + 0.05)
                    << ::testing::PrintToString(ended.speeds);
                EXPECT_GT(ended.calories.back(), 0.0f);
                endCase();
            }
        }
    }
}

// B F-B27, F-B28: a script that goes on past the recording's end, 1 and 2 s (and a half) into a
// minute. The last sample holds the walker's pace with its calories, as a run that ends with
// its recording stores it.
TEST_F(MinuteSeriesWalkTest, theLastSampleBeforeAWaitPastTheEndHoldsThePace) {
    for (int into : {1, 2}) {
        const std::string script =
            "walk 110 1; pause 0; walk 110 " + std::to_string(175 + into) + ".5; end; wait 60";
        SCOPED_TRACE(script);
        play(splitScript(script));
        const Lap& last = lap();
        ASSERT_FALSE(last.speeds.empty());
        const double seconds = into + 0.5;
        const double pace = 110 * 0.7 * 60 / 1000;
        EXPECT_NEAR(last.speeds.back(), pace, 0.7 / 1000 / (seconds / 3600) + 0.05)
            << ::testing::PrintToString(last.speeds);
        EXPECT_GT(last.calories.back(), 0.0f);
        endCase();
    }
}

// C F4: a day's lap whose counted time is a whole number of minutes (a new day at midnight, the
// recording's end 60 s later): its last sample holds the steps of the part-second after the
// 60th tick with their time and calories, not a step without a second. (Under 0.72 s, the
// engine's shortest time to divide by, its speed is 0.)
TEST_F(MinuteSeriesWalkTest, aLapOfWholeMinutesEndsWithNoStepWithoutItsSecond) {
    for (const char* part : {"0.5", "0.8"}) {
        SCOPED_TRACE(part);
        play(splitScript(std::string("walk 105 1; pause 0; walk 105 60.") + (part + 2) +
                         "; day; walk 105 60; end"));
        const Lap& day = lap();
        EXPECT_NEAR(day.timeWalk, 60.0, 1e-3);
        ASSERT_EQ(day.steps.size(), 2u);
        EXPECT_GT(day.steps.back(), 0u);
        EXPECT_GT(day.calories.back(), 0.0f);
        const double seconds = books[&day].lastTo - books[&day].lastFrom;
        EXPECT_NEAR(seconds, std::stod(part), 0.01); // the recording ends 3.7 ms after the line
        if (seconds > 0.72) {
            EXPECT_GT(day.speeds.back(), 0.0f);
        }
        endCase();
    }
}

// A Stop during the countdown ends it, and the seconds since the last tick were countdown:
// the lap's time takes none of them. (The meter ends the countdown before it tells the engine
// to stop, so the engine counts them as walked time: 0.5 s here.)
TEST_F(MinuteSeriesWalkTest, aPauseInTheCountdownAddsNoLapTime) {
    play(splitScript("walk 110 1; pause 0 2.5; pause 0"));
    const Lap& walked = lap();
    EXPECT_NEAR(walked.timeWalk, 1.0, 1e-3) << "the launch's second, and no second of the countdown";
}

TEST_F(MinuteSeriesWalkTest, generatedWalksKeepTheMinuteRule) {
    // ZZ_WALK_ON=1 plays a case on past its first failure, to see every fault it meets.
    stopAtFailure = !std::getenv("ZZ_WALK_ON");
    if (const char* script = std::getenv("ZZ_WALK_SCRIPT"); script && *script) {
        run(splitScript(script));
        return;
    }
    const bool one = std::getenv("ZZ_WALK_SEED") && *std::getenv("ZZ_WALK_SEED");
    const uint32_t first = one ? envNumber("ZZ_WALK_SEED", 1) : envNumber("ZZ_WALK_FIRST", 1);
    const uint32_t cases = one ? 1 : envNumber("ZZ_WALK_CASES", 1500);
    for (uint32_t seed = first; seed < first + cases; ++seed) {
        {
            SCOPED_TRACE("seed " + std::to_string(seed) + " (again: ZZ_WALK_SEED=" + std::to_string(seed) +
                         " test_engine --gtest_filter='MinuteSeriesWalkTest.generated*')");
            run(generatedScript(seed));
        }
        // ZZ_WALK_ALL=1 goes on past a failing case, to see every seed that fails.
        if (HasFailure() && !std::getenv("ZZ_WALK_ALL"))
            break;
    }
}

} // namespace

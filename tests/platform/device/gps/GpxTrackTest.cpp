/*
 * Checks GPX parsing and writing, ISO 8601 times, geodesic distances and the replay of a track
 * through the location services. Parser tests feed text to GpxTrack::parse and look at the points
 * or at the start of the error message, which carries file name and line. Replay tests build a
 * track with GpxGenerator or from a file, play it through the shared LocationReceiver, and run the
 * main run loop under a virtual clock while a delegate records what a LocationManager passes on.
 * Receiver, service and run loop are process-wide, so the fixture resets the service around each
 * replay test and stops the receiver after it. A manager has to be started before play() for its
 * delegate to hear the track.
 */
#include "platform/device/gps/GpxTrack.h"

#include "platform/device/gps/LocationReceiver.h"
#include "platform/device/tools/GpxGenerator.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/location/LocationManager.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

using platform::GpxTrack;

std::string gpx(const std::string& points) {
    return "<?xml version=\"1.0\"?>\n"
           "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\"\n"
           "     xmlns:zz=\"urn:zirezudiz:gpx:1\">\n"
           "<trk><trkseg>\n" +
           points + "</trkseg></trk></gpx>\n";
}

TEST(GpxTrackTest, readsPositionsTimesAndAccuracies) {
    const std::string text =
        gpx("<trkpt lat=\"46.05\" lon=\"14.5\"><ele>301.5</ele><time>2012-03-05T10:00:00Z</time>"
            "<hdop>30</hdop><vdop>40</vdop>"
            "<extensions><zz:hacc>6.5</zz:hacc><zz:vacc>9</zz:vacc></extensions></trkpt>\n"
            "<trkpt lat=\"46.0501\" lon=\"14.5\"><time>2012-03-05T11:00:01.5+01:00</time><hdop>2</hdop>"
            "<vdop>3</vdop></trkpt>\n"
            "<trkpt lat=\"46.0502\" lon=\"14.5\"><time>2012-03-05T10:00:03Z</time></trkpt>\n"
            "<trkpt lat=\"46.0502\" lon=\"14.5\"><time>2012-03-05T10:00:04Z</time>"
            "<extensions><zz:error>1</zz:error></extensions></trkpt>\n");
    // The second argument is only a label here, since the text comes from memory; it becomes the
    // prefix of error messages.
    auto track = GpxTrack::parse(text, "t.gpx");
    ASSERT_TRUE(track.ok()) << track.error().message;
    ASSERT_EQ(track->points.size(), 4u);
    const auto& first = track->points[0].fix;
    EXPECT_EQ(first.coordinate, (platform::Coordinate{46.05, 14.5}));
    EXPECT_EQ(first.altitude, 301.5);
    // Our extension's accuracies, measured, win over the dilutions written beside them.
    EXPECT_EQ(first.horizontalAccuracy, 6.5);
    EXPECT_EQ(first.verticalAccuracy, 9.0);
    // 2012-03-05T10:00:00Z is 352634400 s after 2001-01-01.
    EXPECT_EQ(first.timestamp, platform::Date(352634400.0));
    // The offset is taken off to reach UTC: 11:00:01.5+01:00 is 10:00:01.5Z, one and a half
    // seconds after the first point. The fraction has to survive.
    EXPECT_EQ(track->points[1].fix.timestamp, platform::Date(352634401.5));
    // With no measured accuracy in the extensions, a dilution is scaled to metres by a constant
    // factor. The vertical one counts even though this point has no elevation.
    EXPECT_EQ(track->points[1].fix.horizontalAccuracy, 2 * GpxTrack::kMetresPerDop);
    EXPECT_EQ(track->points[1].fix.verticalAccuracy, 3 * GpxTrack::kMetresPerDop);
    // Without either, the receiver's usual accuracy; no altitude without an <ele>.
    EXPECT_EQ(track->points[2].fix.horizontalAccuracy, GpxTrack::kDefaultHorizontalAccuracy);
    EXPECT_EQ(track->points[2].fix.verticalAccuracy, -1.0);
    EXPECT_FALSE(track->points[2].error.has_value());
    EXPECT_EQ(track->points[3].error, 1);
    // From 10:00:00 to 10:00:04: the last point counts towards the duration although it carries an
    // error.
    EXPECT_EQ(track->duration(), 4.0);
}

TEST(GpxTrackTest, badFilesFailNamingTheLine) {
    struct Case {
        const char* name;
        std::string text;
        // The expected beginning of the message, not the whole of it, so a case may pin just the
        // line or the wording too.
        const char* where;
    };
    const Case cases[] = {
        {"not well-formed", gpx("<trkpt lat=\"1\" lon=\"2\"><time>2012-03-05T10:00:00Z</time>\n</trk>\n"),
         "t.gpx:6:"},
        {"no time", gpx("<trkpt lat=\"1\" lon=\"2\"></trkpt>\n"), "t.gpx:5:"},
        {"bad time", gpx("<trkpt lat=\"1\" lon=\"2\">\n<time>yesterday</time></trkpt>\n"), "t.gpx:6:"},
        {"latitude out of range",
         gpx("<trkpt lat=\"91\" lon=\"2\"><time>2012-03-05T10:00:00Z</time></trkpt>\n"), "t.gpx:5:"},
        {"no longitude", gpx("<trkpt lat=\"1\"><time>2012-03-05T10:00:00Z</time></trkpt>\n"), "t.gpx:5:"},
        {"bad elevation",
         gpx("<trkpt lat=\"1\" lon=\"2\"><ele>high</ele><time>2012-03-05T10:00:00Z</time></trkpt>\n"),
         "t.gpx:5:"},
        {"time goes back",
         gpx("<trkpt lat=\"1\" lon=\"2\"><time>2012-03-05T10:00:05Z</time></trkpt>\n"
             "<trkpt lat=\"1\" lon=\"2\"><time>2012-03-05T10:00:04Z</time></trkpt>\n"),
         "t.gpx:6:"},
        {"not GPX", "<?xml version=\"1.0\"?>\n<kml/>\n", "t.gpx:2:"},
        {"no track points", gpx(""), "t.gpx:3: no track points (<trk><trkseg><trkpt> with a <time>)"},
        {"only a route",
         "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
         "<rte><rtept lat=\"1\" lon=\"2\"><time>2012-03-05T10:00:00Z</time></rtept></rte>\n</gpx>\n",
         "t.gpx:2: no track points (<trk><trkseg><trkpt> with a <time>); it holds a route (<rte>)"},
        {"only waypoints",
         "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
         "<wpt lat=\"1\" lon=\"2\"><time>2012-03-05T10:00:00Z</time></wpt>\n</gpx>\n",
         "t.gpx:2: no track points (<trk><trkseg><trkpt> with a <time>); it holds only waypoints"},
        {"empty", "", "t.gpx:1: the file is empty; expected a GPX 1.1 <gpx> element"},
        {"only white space", " \n\r\n\t", "t.gpx:1: the file is empty; expected a GPX 1.1 <gpx> element"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto track = GpxTrack::parse(c.text, "t.gpx");
        ASSERT_FALSE(track.ok());
        // rfind with position 0 can only match at the very start, so a result of 0 means that the
        // message begins with the expected text; anything else gives npos.
        EXPECT_EQ(track.error().message.rfind(c.where, 0), 0u) << track.error().message;
    }
}

TEST(GpxTrackTest, iso8601Times) {
    struct Case {
        const char* text;
        double unix; // NaN: rejected
    };
    const double bad = std::nan("");
    // The valid 2012 times with whole seconds and small offsets all name one instant: 12:00+02:00
    // and 08:30-01:30 are both 10:00Z, 1330941600. With +23:59 the instant falls on the day
    // before: 1330941600 - 86340 = 1330855260. A zone is required, and so is the T between date
    // and time. 1900 is no leap year, being divisible by 100 but not by 400.
    const Case cases[] = {
        {"1970-01-01T00:00:00Z", 0.0},
        {"2012-03-05T10:00:00.250Z", 1330941600.25},
        {"2012-03-05T12:00:00+02:00", 1330941600.0},
        {"2012-03-05T08:30:00-01:30", 1330941600.0},
        {"2012-03-05 10:00:00Z", bad},
        {"2012-13-05T10:00:00Z", bad},
        {"2012-03-05T10:00:00", bad},
        {"2012-03-05T10:00:00Zjunk", bad},
        // Days the calendar does not have, and offsets beyond a day, are no times.
        {"2024-02-29T00:00:00Z", 1709164800.0},
        {"2026-02-29T00:00:00Z", bad},
        {"2026-02-31T10:00:00Z", bad},
        {"2026-04-31T10:00:00Z", bad},
        {"1900-02-29T00:00:00Z", bad},
        {"2012-03-05T10:00:00+23:59", 1330855260.0},
        {"2012-03-05T10:00:00+24:00", bad},
        {"2012-03-05T10:00:00+99:99", bad},
        {"2012-03-05T10:00:00-01:60", bad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto date = platform::parseISO8601(c.text);
        // NaN is unequal even to itself, so the marker for a rejected text has to be found with
        // isnan, not with ==.
        if (std::isnan(c.unix)) {
            EXPECT_FALSE(date.has_value());
        } else {
            ASSERT_TRUE(date.has_value());
            EXPECT_DOUBLE_EQ(date->timeIntervalSince1970(), c.unix);
        }
    }
}

TEST(GpxTrackTest, generatedTrackRoundTripsAndPassesXmllint) {
    // The track walks at 5 km/h for 60 s and stands for 10 s. The disturbances are then placed by
    // their second on that time line.
    platform::GpxGenerator gen(5, {46.0, 14.0}, platform::Date(352634400.0));
    gen.add({5.0, 60.0});
    gen.add({0.0, 10.0});
    gen.addBadFix(10.0);
    gen.addSpike(20.0);
    gen.addGap(30.0, 5.0);
    gen.addError(50.0, 0);
    // 60 s at 5 km/h, then standing.
    EXPECT_NEAR(gen.routeLength(), 5.0 / 3.6 * 60.0, 1e-9);
    EXPECT_NEAR(gen.routeDistanceAt(30.5), 5.0 / 3.6 * 30.5, 1e-9);
    const GpxTrack track = gen.track();
    // One point a second over 70 s, both ends included, gives 71; the gap takes 5 away. The bad
    // accuracy, the spike and the error change points without changing their number.
    ASSERT_EQ(track.points.size(), 71u - 5u);
    // Index and second agree here because the gap starts only at 30 s; beyond it the indexes run
    // behind the seconds.
    EXPECT_EQ(track.points[10].fix.horizontalAccuracy, 150.0);
    EXPECT_GT(track.points[20].fix.distanceFromLocation(track.points[19].fix), 200.0);

    // mkdtemp writes the folder's real name over the six X's, so this has to be a writable array
    // and not a pointer to a literal.
    char dir[] = "/tmp/gpxtestXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/walk.gpx";
    ASSERT_TRUE(track.write(path).ok());
    // Runs an outside program through the shell: xmllint must be on the PATH, or the status is not
    // 0 and the test fails. With --noout it prints no document and only reports whether the file
    // parses.
    EXPECT_EQ(std::system(("xmllint --noout " + path).c_str()), 0);
    auto read = GpxTrack::read(path);
    ASSERT_TRUE(read.ok()) << read.error().message;
    ASSERT_EQ(read->points.size(), track.points.size());
    for (size_t i = 0; i < track.points.size(); ++i) {
        // 1e-8 of a degree of latitude is about a millimetre on the ground, which leaves room for
        // rounding in the written decimals. Times have to come back exactly.
        EXPECT_NEAR(read->points[i].fix.coordinate.latitude, track.points[i].fix.coordinate.latitude, 1e-8);
        EXPECT_EQ(read->points[i].fix.timestamp, track.points[i].fix.timestamp);
        // Both sides are optionals, so an error code of 0 that came back as no error would fail
        // here.
        EXPECT_EQ(read->points[i].error, track.points[i].error);
    }
    std::filesystem::remove_all(dir);
}

// Another program's track writes back as a file that reads again with the same points in the same
// order: figures of any length, and times a fraction of a millisecond short of the next second.
TEST(GpxTrackTest, aTrackReadFromAnotherProgramWritesBackWhole) {
    // The digits of 1e300 written out, 301 characters: far longer than a small fixed buffer for
    // one number would hold, yet still within the range of a double.
    const std::string huge = "1" + std::string(300, '0');
    const auto read = GpxTrack::parse(
        gpx("<trkpt lat=\"1\" lon=\"2\"><ele>" + huge +
            "</ele><time>2012-03-05T10:00:00.5Z</time></trkpt>\n"
            "<trkpt lat=\"1\" lon=\"2\"><time>2012-03-05T10:00:00.9996Z</time>"
            "<extensions><zz:hacc>" +
            huge + "</zz:hacc><zz:vacc>-" + huge +
            "</zz:vacc></extensions></trkpt>\n"
            "<trkpt lat=\"1\" lon=\"2\"><time>2012-03-05T10:00:59.9999-01:00</time></trkpt>\n"),
        "other.gpx");
    ASSERT_TRUE(read.ok()) << read.error().message;
    // What was read is written and parsed again, so the writer's output has to satisfy the
    // parser's own rules, the order of times among them.
    const auto again = GpxTrack::parse(read->toGPX(), "again.gpx");
    ASSERT_TRUE(again.ok()) << again.error().message;
    ASSERT_EQ(again->points.size(), 3u);
    EXPECT_DOUBLE_EQ(again->points[0].fix.altitude, 1e300);
    EXPECT_DOUBLE_EQ(again->points[1].fix.horizontalAccuracy, 1e300);
    EXPECT_DOUBLE_EQ(again->points[1].fix.verticalAccuracy, -1e300);
    // Written times have milliseconds, so rounding may carry upwards. 10:00:00.9996 becomes
    // 10:00:01.000, and 10:00:59.9999-01:00 is 11:00:59.9999Z, which becomes 11:01:00, or
    // 1330941600 + 3660 = 1330945260. Rounding the fraction alone would give 1000 milliseconds and
    // no carry.
    const double times[] = {1330941600.5, 1330941601.0, 1330945260.0};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(again->points[i].fix.timestamp.timeIntervalSince1970(), times[i]) << i;
    EXPECT_EQ(platform::formatISO8601(platform::Date::fromUnixTime(1330941600.9996)),
              "2012-03-05T10:00:01.000Z");
}

TEST(LocationTest, distancesAreGeodesicOnWgs84) {
    const platform::Location a({0.0, 0.0}, 0, 5, 5, platform::Date());
    const platform::Location b({0.0, 1.0}, 0, 5, 5, platform::Date());
    // One degree of longitude on the equator: a * pi / 180 with a = 6378137 m.
    EXPECT_NEAR(a.distanceFromLocation(b), 111319.49079, 1e-4);
    // On a sphere this would equal the degree along the equator. The ellipsoid makes it some 745 m
    // shorter, so the two expectations together rule out a spherical formula.
    const platform::Location north({1.0, 0.0}, 0, 5, 5, platform::Date());
    // One degree of latitude from the equator on WGS84 (meridian arc).
    EXPECT_NEAR(a.distanceFromLocation(north), 110574.3886, 1e-3);
}

// Records what a location manager hands its delegate.
class Recorder : public platform::LocationManagerDelegate {
public:
    void didUpdateToLocation(platform::LocationManager&, const platform::Location& fix,
                             const platform::Location* old) override {
        fixes.push_back(fix);
        // Only the presence of the previous location is kept, not the pointer, so nothing here
        // depends on how long that object lives.
        hadOld.push_back(old != nullptr);
        times.push_back(platform::now());
    }
    void didFailWithError(platform::LocationManager&, int code) override { errors.push_back(code); }

    // fixes, hadOld and times grow together: entry i of each belongs to the same call. Errors
    // arrive through the other method and have no matching entries.
    std::vector<platform::Location> fixes;
    std::vector<bool> hadOld;
    std::vector<platform::Date> times;
    std::vector<int> errors;
};

class LocationReceiverTest : public ::testing::Test {
protected:
    // Assigning a fresh service over the shared one puts its settings back to their defaults, so a
    // test that switches services off or denies permission leaves nothing behind for the next.
    void SetUp() override { platform::LocationService::shared() = platform::LocationService(); }
    void TearDown() override {
        // The receiver outlives the test, so a replay cut short by a failed assertion has to be
        // stopped here. googletest calls TearDown before it destroys the fixture's members, so the
        // virtual clock is still in place.
        platform::LocationReceiver::shared().stop();
        platform::LocationService::shared() = platform::LocationService();
    }
    // Has to be declared before the scope that installs it: members are built in this order and
    // destroyed in reverse, so the clock exists for as long as it is in use.
    platform::VirtualClock clock{platform::Date(1000.0)};
    platform::ScopedClock use{clock};
};

TEST_F(LocationReceiverTest, replaysAtTrackTimesThroughTheDistanceFilter) {
    platform::GpxGenerator gen(1, {46.0, 14.0}, platform::Date(5.0e8));
    // 3.7 km/h is 1.028 m/s: 9 s cover 9.25 m and 10 s cover 10.28 m. A 10 m filter therefore lets
    // through the points at 0, 10, 20 and so on up to 60 s, which makes seven.
    gen.add({3.7, 60.0}); // a little over a metre a second
    gen.addError(35.0, platform::kCLErrorLocationUnknown);
    const GpxTrack track = gen.track();
    Recorder recorder;
    platform::LocationManager manager;
    manager.distanceFilter = 10.0;
    manager.delegate = &recorder;
    manager.startUpdatingLocation();
    const platform::Date start = platform::now();
    platform::LocationReceiver::shared().play(track, start);
    platform::RunLoop::main().runFor(61.0);
    EXPECT_FALSE(platform::LocationReceiver::shared().isPlaying());
    // Counts what the receiver handed out, before the manager's filter: the points for seconds 0
    // to 60, with the error among them.
    EXPECT_EQ(platform::LocationReceiver::shared().delivered(), 61u);
    EXPECT_EQ(recorder.errors, std::vector<int>{platform::kCLErrorLocationUnknown});
    // Every tenth metre, the first without a predecessor; stamped with the moment of delivery.
    ASSERT_EQ(recorder.fixes.size(), 7u);
    EXPECT_FALSE(recorder.hadOld[0]);
    EXPECT_TRUE(recorder.hadOld[1]);
    for (size_t i = 0; i < recorder.fixes.size(); ++i) {
        EXPECT_EQ(recorder.fixes[i].timestamp, recorder.times[i]);
        EXPECT_EQ(recorder.times[i], platform::Date(start.timeIntervalSinceReferenceDate() + 10.0 * i));
    }

    // Stopped managers hear nothing.
    manager.stopUpdatingLocation();
    // The same track plays to its end again, but the recorder still holds the seven locations from
    // before.
    platform::LocationReceiver::shared().play(track, platform::now());
    platform::RunLoop::main().runFor(61.0);
    EXPECT_EQ(recorder.fixes.size(), 7u);
}

TEST_F(LocationReceiverTest, startingWithoutPermissionFailsWithDenied) {
    struct Case {
        const char* name;
        bool enabled;
        platform::AuthorizationStatus status;
        bool denied;
    };
    // The service switch and the user's permission are separate conditions, and starting needs
    // both. Each refusal ends in the same denied error.
    const Case cases[] = {
        {"allowed", true, platform::AuthorizationStatus::authorized, false},
        {"services off", false, platform::AuthorizationStatus::authorized, true},
        {"user denied", true, platform::AuthorizationStatus::denied, true},
        {"restricted", true, platform::AuthorizationStatus::restricted, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::LocationService::shared().servicesEnabled = c.enabled;
        platform::LocationService::shared().authorization = c.status;
        // Declared before the manager, so it is destroyed after it and the delegate's address
        // stays valid for the manager's whole life.
        Recorder recorder;
        platform::LocationManager manager;
        manager.delegate = &recorder;
        manager.startUpdatingLocation();
        EXPECT_TRUE(recorder.errors.empty()); // never inside the call
        // The failure is delivered from the run loop, so the loop has to turn before the error can
        // be seen and before isUpdating() is compared.
        platform::RunLoop::main().runFor(0.1);
        EXPECT_EQ(recorder.errors,
                  c.denied ? std::vector<int>{platform::kCLErrorDenied} : std::vector<int>{});
        EXPECT_EQ(manager.isUpdating(), !c.denied);
        // Reports the switch alone: with services on and the user's permission denied it is still
        // true, although the manager was refused.
        EXPECT_EQ(platform::LocationManager::locationServicesEnabled(), c.enabled);
    }
}

} // namespace

namespace {

// A date error points at the line that holds the date, however far down the file it is.
TEST(GpxTrackTest, dateErrorsNameTheDatesOwnLine) {
    std::string many;
    for (int i = 0; i < 70000; ++i)
        many += "<trkpt lat=\"1\" lon=\"2\"><time>2012-03-05T10:00:00Z</time></trkpt>\n";
    struct Case {
        const char* name;
        std::string text;
        std::string where;
    };
    const Case cases[] = {
        {"time goes back on the point's next line",
         gpx("<trkpt lat=\"1\" lon=\"2\"><time>2012-03-05T10:00:05Z</time></trkpt>\n"
             "<trkpt lat=\"1\" lon=\"2\">\n"
             "  <ele>3</ele>\n"
             "  <time>2012-03-05T10:00:04Z</time>\n"
             "</trkpt>\n"),
         "t.gpx:8: time goes back"},
        {"bad time past line 65535", gpx(many + "<trkpt lat=\"1\" lon=\"2\"><time>soon</time></trkpt>\n"),
         "t.gpx:70005: bad time"},
        {"time goes back past line 65535",
         gpx(many + "<trkpt lat=\"1\" lon=\"2\"><time>2012-03-05T09:00:00Z</time></trkpt>\n"),
         "t.gpx:70005: time goes back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto track = GpxTrack::parse(c.text, "t.gpx");
        ASSERT_FALSE(track.ok());
        EXPECT_EQ(track.error().message.rfind(c.where, 0), 0u) << track.error().message;
    }
}

} // namespace

namespace {

// Setting the wall clock back or ahead moves the fixes' stamps, not the pace of the replay.
TEST_F(LocationReceiverTest, settingTheWallClockKeepsTheReplaysPace) {
    // A day back and a year ahead. A replay that compared due times with the wall clock would
    // stall for a day in the first case and deliver the rest at once in the second.
    for (double shift : {-86400.0, 365 * 86400.0}) {
        SCOPED_TRACE(shift);
        platform::GpxGenerator gen(1, {46.0, 14.0}, platform::Date(5.0e8));
        gen.add({3.7, 20.0});
        const GpxTrack track = gen.track();
        Recorder recorder;
        platform::LocationManager manager;
        manager.delegate = &recorder;
        manager.startUpdatingLocation();
        auto& receiver = platform::LocationReceiver::shared();
        receiver.play(track, platform::now());
        // Stops halfway between the points due at 5 s and 6 s, so no delivery falls on the moment
        // of the change.
        platform::RunLoop::main().runFor(5.5);
        const double set = platform::now().timeIntervalSinceReferenceDate() + shift;
        clock.setNow(platform::Date(set));
        // The receiver is told only after the clock has its new value, because that is the value
        // it has to work with from here on.
        receiver.clockChanged();
        // Longer than the 14.5 s still to play, so that a late last point would still be recorded
        // and show up as a wrong time below.
        platform::RunLoop::main().runFor(30.0);
        EXPECT_EQ(receiver.delivered(), track.points.size());
        ASSERT_FALSE(recorder.times.empty());
        // The last point was due 20 s after the start: 14.5 s after the clock was set.
        EXPECT_NEAR(recorder.times.back().timeIntervalSinceReferenceDate(), set + 14.5, 1e-6);
    }
}

} // namespace

namespace {

// A file in a temporary folder that goes when the test does.
class TrackFile {
public:
    explicit TrackFile(const std::string& text) {
        // The process id keeps test processes running side by side apart, and the counter keeps
        // files within one process apart.
        m_path = (std::filesystem::temp_directory_path() /
                  ("zz-gpxfile-" + std::to_string(::getpid()) + "-" + std::to_string(++s_made) + ".gpx"))
                     .string();
        // The stream is a temporary that is destroyed at the end of this statement, which flushes
        // and closes it: the file is complete when the constructor returns.
        std::ofstream(m_path) << text;
    }
    ~TrackFile() { std::filesystem::remove(m_path); }
    const std::string& path() const { return m_path; }

private:
    static inline int s_made = 0;
    std::string m_path;
};

} // namespace

// Read point by point, a file is checked as a whole first: the same errors as reading it whole,
// and nothing replayed from a bad one.
TEST(GpxFileTest, aBadFileFailsAtOpeningAsAWholeReadDoes) {
    const std::string bad[] = {
        gpx("<trkpt lat=\"1\" lon=\"2\"><time>2012-03-05T10:00:00Z</time></trkpt>\n"
            "<trkpt lat=\"1\" lon=\"2\"><time>2012-03-05T09:00:00Z</time></trkpt>\n"),
        gpx("<trkpt lat=\"1\" lon=\"2\"><time>2012-03-05T10:00:00Z</time></trkpt>\n<trkpt lat=\"1\" "
            "lon=\"2\">\n"),
        "<?xml version=\"1.0\"?>\n<kml/>\n",
        "",
        "\n\n",
    };
    for (const std::string& text : bad) {
        TrackFile file(text);
        // Both readers get the same path, and messages begin with it, so they can be compared
        // whole.
        auto whole = GpxTrack::read(file.path());
        auto streamed = platform::GpxFile::open(file.path());
        ASSERT_FALSE(whole.ok());
        ASSERT_FALSE(streamed.ok());
        EXPECT_EQ(streamed.error().message, whole.error().message);
        // Picks out the texts without any markup, the empty one and the one of line breaks, for
        // which the exact wording is checked as well.
        if (text.find('<') == std::string::npos) {
            EXPECT_EQ(whole.error().message,
                      file.path() + ":1: the file is empty; expected a GPX 1.1 <gpx> element");
        }
    }
    EXPECT_FALSE(platform::GpxFile::open("/nonexistent/track.gpx").ok());
}

// A file replays as the same track read whole does: the same fixes, errors and times; read again
// from its first point on every play.
TEST_F(LocationReceiverTest, aFileReplaysAsTheTrackReadWhole) {
    platform::GpxGenerator gen(3, {46.0, 14.0}, platform::Date(5.0e8));
    gen.add({3.7, 40.0});
    gen.addError(20.0, platform::kCLErrorLocationUnknown);
    gen.add({1.2, 30.0});
    // Made empty just to get a unique path and its removal at the end; the generated track is then
    // written over it.
    TrackFile written("");
    ASSERT_TRUE(gen.track().write(written.path()));
    auto whole = GpxTrack::read(written.path());
    auto file = platform::GpxFile::open(written.path());
    ASSERT_TRUE(whole && file);
    EXPECT_EQ(file->size(), whole->points.size());
    EXPECT_EQ(file->duration(), whole->duration());

    // Generic, so that a track in memory and a file on disk go through the very same steps.
    // Running one second past the duration lets the replay finish before the local manager goes
    // away.
    const auto replay = [&](auto& track) {
        Recorder recorder;
        platform::LocationManager manager;
        manager.delegate = &recorder;
        manager.startUpdatingLocation();
        platform::LocationReceiver::shared().play(track, platform::now());
        platform::RunLoop::main().runFor(whole->duration() + 1.0);
        EXPECT_FALSE(platform::LocationReceiver::shared().isPlaying());
        EXPECT_EQ(platform::LocationReceiver::shared().delivered(), whole->points.size());
        return recorder;
    };
    const Recorder expected = replay(*whole);
    for (int play = 0; play < 2; ++play) {
        SCOPED_TRACE("play " + std::to_string(play));
        const Recorder streamed = replay(*file);
        EXPECT_EQ(streamed.errors, expected.errors);
        ASSERT_EQ(streamed.fixes.size(), expected.fixes.size());
        // Stamped when delivered: the same but for the replay's start.
        for (size_t i = 0; i < expected.fixes.size(); ++i) {
            // Each replay starts later on the virtual clock, so the stamps differ by design.
            // Copying the expected stamp in lets == compare all the rest.
            platform::Location moved = streamed.fixes[i];
            moved.timestamp = expected.fixes[i].timestamp;
            EXPECT_TRUE(moved == expected.fixes[i]) << "fix " << i;
            // Times are measured from each replay's own first location, which takes its start out
            // of the comparison.
            EXPECT_EQ(streamed.times[i].timeIntervalSince(streamed.times[0]),
                      expected.times[i].timeIntervalSince(expected.times[0]));
        }
    }
}

// A file spoiled after it was checked ends the replay where it stops making sense, logged.
TEST_F(LocationReceiverTest, aFileSpoiledAfterItsCheckEndsTheReplay) {
    std::string points;
    for (int i = 0; i < 10; ++i)
        points += "<trkpt lat=\"46\" lon=\"" + std::to_string(14.0 + i * 0.001) +
                  "\"><time>2012-03-05T10:00:" + (i < 10 ? "0" : "") + std::to_string(i) +
                  "Z</time></trkpt>\n";
    TrackFile file(gpx(points));
    auto checked = platform::GpxFile::open(file.path());
    ASSERT_TRUE(checked);
    // Each point is 74 characters long, so they start at 0, 74, 148, 222 and so on. The search
    // from 200 finds 222, which keeps three whole points; the fourth has a latitude that is no
    // number. This has to come after open(), whose check would refuse such a file.
    std::ofstream(file.path()) << gpx(points.substr(0, points.find("<trkpt", 200)) + "<trkpt lat=\"x\"/>\n");
    Recorder recorder;
    platform::LocationManager manager;
    manager.delegate = &recorder;
    manager.startUpdatingLocation();
    // In place before play(), so that a message logged as early as the start of the replay is
    // captured too.
    platform::LogCapture log;
    platform::LocationReceiver::shared().play(*checked, platform::now());
    platform::RunLoop::main().runFor(20.0);
    EXPECT_FALSE(platform::LocationReceiver::shared().isPlaying());
    // The good points before the spoiled one must still be heard, but how many is left open; fewer
    // than ten shows that the new content was read.
    EXPECT_GT(recorder.fixes.size(), 0u);
    EXPECT_LT(recorder.fixes.size(), 10u);
    // Exactly one line: the end of the replay is reported once, not again for each point that is
    // missing.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("the replay ends here"), std::string::npos) << log.lines()[0];
}

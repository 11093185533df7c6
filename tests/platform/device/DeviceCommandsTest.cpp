/*
 * Runs single script lines through a TouchScript and checks what they did to the simulated device:
 * notifications posted, the clock, the sensors, the application's state and the text written to
 * the output. Application and ProximitySensor are shared by the whole process, so the fixture
 * resets both before and after each test. Time comes from a virtual clock, which the script's
 * clock and wait lines move. A line that cannot be carried out returns an error.
 */
#include "platform/device/DeviceCommands.h"

#include "platform/device/Screen.h"
#include "platform/device/TimeChangeMonitor.h"
#include "platform/device/TouchScript.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/DeviceOrientation.h"
#include "platform/ui/ProximitySensor.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

using namespace platform;

// Keeps each address it is handed, accepted or not, so a test can tell "never delivered" from
// "delivered and declined".
class RecordingDelegate : public ApplicationDelegate {
public:
    bool didFinishLaunchingWithOptions(Application&, const Dictionary&) override { return true; }
    bool openURL(Application&, const std::string& url, const std::string&, const Value*) override {
        urls.push_back(url);
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        return url.rfind("kzstepcounter:", 0) == 0;
    }
    std::vector<std::string> urls;
};

class DeviceCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application::shared().reset();
        ProximitySensor::shared().reset();
        // Late in the evening of 5 March, in local time, so that tests start from a known day
        // whatever the real date is.
        clock.setNow(Calendar::localDate(2012, 3, 5, 23, 0));
    }
    void TearDown() override {
        Application::shared().reset();
        ProximitySensor::shared().reset();
    }
    Expected<void> run(const std::string& line) { return script.runLine(line, 1); }

    // The order of these members matters: they are built from top to bottom, so the clock exists
    // before useClock takes it, and the window and output before the script does. They are
    // destroyed in reverse.
    VirtualClock clock;
    ScopedClock useClock{clock};
    Window window;
    std::ostringstream output;
    TouchScript script{window, output};
};

TEST_F(DeviceCommandsTest, lifeCycleCommandsPostThePlatformsNotificationsInOrder) {
    std::vector<NotificationName> posted;
    auto& center = NotificationCenter::defaultCenter();
    std::vector<ObserverToken> tokens;
    for (NotificationName name :
         {Application::kWillResignActive, Application::kDidEnterBackground, Application::kWillEnterForeground,
          Application::kDidBecomeActive, Application::kDidReceiveMemoryWarning})
        tokens.push_back(center.addObserver(this, name, [&posted, name](auto&) { posted.push_back(name); }));
    ASSERT_TRUE(run("background").ok());
    ASSERT_TRUE(run("foreground").ok());
    ASSERT_TRUE(run("memory-warning").ok());
    // Comparing the whole list checks order and count together: background and foreground give two
    // notifications each, the memory warning one, and a repeat of one of them would fail.
    EXPECT_EQ(posted,
              (std::vector<NotificationName>{Application::kWillResignActive, Application::kDidEnterBackground,
                                             Application::kWillEnterForeground, Application::kDidBecomeActive,
                                             Application::kDidReceiveMemoryWarning}));
}

TEST_F(DeviceCommandsTest, settingTheClockPostsTheSignificantTimeChange) {
    int changes = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(this, Application::kSignificantTimeChange,
                                                                 [&changes](auto&) { ++changes; });
    ASSERT_TRUE(run("clock 2012-03-07 08:30").ok());
    // One jump gives one notification, although going from 5 March 23:00 to 7 March 08:30 passes
    // two midnights.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(now(), Calendar::localDate(2012, 3, 7, 8, 30));
    EXPECT_FALSE(run("clock tomorrow").ok());
}

// Known only when the line runs, in the zone the lines before set: the calendar would quietly move a
// time the clocks skip past the gap, and a day after 9999-12-31 is stored under a name no listing reads.
TEST_F(DeviceCommandsTest, theClockRefusesATimeThatDoesNotExistAndTheEndOfTheCalendar) {
    // The zone lines below change the time zone of the whole process, so it is put back at the
    // end. The value is copied into a string because the pointer from getenv may not outlive a
    // later change to the environment.
    const std::string savedZone = std::getenv("TZ") ? std::getenv("TZ") : "UTC";
    // The lines run in sequence and each starts from the clock and zone the ones before left, so
    // they cannot be reordered. From 23:59:29, "wait 30" lands on 23:59:59, the last second
    // allowed, and "wait 1" is then one too many. Likewise 3600 seconds from 23:00 reach midnight
    // exactly, which is already refused. Kiritimati is 14 hours ahead of UTC, so 23:00 there would
    // be 13:00 on the following day.
    const struct {
        const char* line;
        const char* message; // empty: runs
    } cases[] = {
        {"zone Europe/Ljubljana", ""},
        {"clock 2027-03-28 02:30",
         "line 1: clock: 2027-03-28 02:30 does not exist in this time zone (the clocks skip it)"},
        {"clock 2027-03-28 01:59:59", ""},
        {"clock 2027-03-28 03:00", ""},
        // Twice in autumn: the first of the two is taken.
        {"clock 2027-10-31 02:30", ""},
        {"clock 9999-12-31 23:59:29", ""},
        {"wait 30", ""},
        {"wait 1",
         "line 1: wait 1: the clock would pass 9999-12-31 23:59:59, the last moment a day can be stored on"},
        {"zone UTC", ""},
        {"clock 9999-12-31 23:00", ""},
        {"wait 3600", "line 1: wait 3600: the clock would pass 9999-12-31 23:59:59, the last moment a day "
                      "can be stored on"},
        // Already the next year's first day there; the zone in force stays.
        {"zone Pacific/Kiritimati", "line 1: zone Pacific/Kiritimati: the clock would pass 9999-12-31 "
                                    "23:59:59, the last moment a day can be stored on"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto ran = run(c.line);
        // Success is turned into an empty string, so one comparison covers both the lines that run
        // and the exact text of those that fail.
        EXPECT_EQ(ran.ok() ? std::string() : ran.error().message, c.message);
    }
    // The last two lines were refused, and the day shows that neither moved the clock or the zone
    // past the limit.
    EXPECT_EQ(Calendar::formatDay(now()), "9999-12-31");
    ::setenv("TZ", savedZone.c_str(), 1);
    ::tzset();
}

TEST_F(DeviceCommandsTest, proximityAndUrlCommandsReachTheDeviceAndTheDelegate) {
    RecordingDelegate delegate;
    Application::shared().setDelegate(&delegate);
    ProximitySensor::shared().setMonitoringEnabled(true);
    ASSERT_TRUE(run("cover").ok());
    EXPECT_TRUE(ProximitySensor::shared().proximityState());
    ASSERT_TRUE(run("uncover").ok());
    EXPECT_FALSE(ProximitySensor::shared().proximityState());

    ASSERT_TRUE(run("url kzstepcounter://twitter?oauth_token=a").ok());
    // The command succeeds even though the delegate declines this address; whether it was handled
    // is told only in the output.
    ASSERT_TRUE(run("url http://example.com/").ok());
    EXPECT_EQ(delegate.urls.size(), 2u);
    EXPECT_NE(output.str().find("kzstepcounter://twitter?oauth_token=a handled"), std::string::npos);
    EXPECT_NE(output.str().find("http://example.com/ not handled"), std::string::npos);
}

TEST_F(DeviceCommandsTest, theNetworkCommandSwitchesTheDevicesReachability) {
    ASSERT_TRUE(run("network off").ok());
    EXPECT_FALSE(Reachability::isNetworkReachable());
    // Switched back on before the test ends, as the fixture's own resets do not name Reachability.
    ASSERT_TRUE(run("network on").ok());
    EXPECT_TRUE(Reachability::isNetworkReachable());
    EXPECT_FALSE(run("network maybe").ok());
    EXPECT_FALSE(run("network").ok());
}

TEST_F(DeviceCommandsTest, theRotateCommandTurnsThePhone) {
    int turns = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(this, DeviceOrientation::kDidChange,
                                                                 [&turns](auto&) { ++turns; });
    struct Case {
        const char* line;
        int device;
        int statusBar;
    };
    // The order matters, because lying flat leaves the status bar as the previous line had it:
    // face-up reports device 5 but keeps 3 from landscape-left, and face-down reports 6 but keeps
    // 2 from upside-down.
    const Case cases[] = {
        {"rotate landscape-left", 3, 3}, {"rotate face-up", 5, 3},   {"rotate landscape-right", 4, 4},
        {"rotate upside-down", 2, 2},    {"rotate face-down", 6, 2}, {"rotate portrait", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The check reads a whole script from a stream, so the single line is wrapped in one.
        std::istringstream line(c.line);
        ASSERT_TRUE(script.check(line).ok());
        ASSERT_TRUE(run(c.line).ok());
        EXPECT_EQ(DeviceOrientation::shared().orientation(), c.device);
        EXPECT_EQ(Application::shared().statusBarOrientation(), c.statusBar);
    }
    // Six lines, six notifications: the two flat positions count as turns too, although the status
    // bar stays put.
    EXPECT_EQ(turns, 6);
    // A missing or unknown direction is refused both when the script is checked beforehand and
    // when the line runs.
    for (const char* bad : {"rotate", "rotate sideways"}) {
        std::istringstream line(bad);
        EXPECT_FALSE(script.check(line).ok()) << bad;
        EXPECT_FALSE(run(bad).ok()) << bad;
    }
}

TEST_F(DeviceCommandsTest, withoutABrowserNoAddressIsOpenedOutside) {
    auto& application = Application::shared();
    ASSERT_TRUE(run("browser off").ok());
    EXPECT_FALSE(application.openURL("https://example.com/"));
    ASSERT_TRUE(run("browser on").ok());
    EXPECT_TRUE(application.openURL("https://example.com/"));
    // Only the second attempt is recorded; the address refused while the browser was off leaves no
    // trace in the list.
    EXPECT_EQ(application.openedURLs(), std::vector<std::string>{"https://example.com/"});
    EXPECT_FALSE(run("browser maybe").ok());
}

TEST_F(DeviceCommandsTest, theScreenDumpShowsBadgeIndicatorAndNotices) {
    auto& application = Application::shared();
    application.setApplicationIconBadgeNumber(1);
    application.setNetworkActivityIndicatorVisible(true);
    LocalNotification notice;
    // This reads the fixture's virtual clock, so the notice's date is the same on every run.
    notice.fireDate = now();
    notice.alertBody = "Counting stops";
    notice.alertAction = "Reopen";
    application.scheduleLocalNotification(notice);
    // The dump covers the application's state as well as the window's views. Only fragments are
    // searched for, so other parts of it may change without breaking this test.
    const std::string dump = Screen(window).textDump();
    EXPECT_NE(dump.find("Application badge=1 networkIndicator=on"), std::string::npos);
    EXPECT_NE(dump.find("body=\"Counting stops\" action=\"Reopen\""), std::string::npos);
}

} // namespace

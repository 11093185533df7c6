/*
 * Drives the one shared Application through its life cycle, service flags, local notifications,
 * URLs, background tasks and exit, and checks what it records. The fixture resets that object
 * around each test and puts a virtual clock in place, so dates pass when the run loop is told to
 * run and not in real time. Life-cycle steps reach the tests through NotificationCenter observers
 * that write to the journal, while the other results are read back from the application itself.
 * Tests that schedule notices rely on the clock starting at 1000.
 */
#include "platform/ui/Application.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// The shared application from a fresh start, with every life-cycle notification it posts written
// into a journal as "<name> <state at delivery>".
class ApplicationTest : public ::testing::Test {
protected:
    // Seconds since the reference date, the scale that notice() and bodies() use too: a notice at
    // 1300 is due 300 seconds into a test.
    VirtualClock clock{Date(1000.0)};
    // Declared after the clock it refers to, so it is destroyed before that clock.
    ScopedClock use{clock};
    Application& app = Application::shared();
    std::vector<std::string> journal;
    // Holds the registrations for the length of a test. Being declared after the journal, the
    // tokens are destroyed before the vector the observers write to.
    std::vector<ObserverToken> tokens;

    void SetUp() override {
        // The application outlives each test, so state left by an earlier one must go. Resetting
        // before the observers are added also keeps anything posted here out of the journal.
        app.reset();
        for (NotificationName name :
             {Application::kWillResignActive, Application::kDidBecomeActive, Application::kDidEnterBackground,
              Application::kWillEnterForeground, Application::kWillTerminate,
              Application::kDidReceiveMemoryWarning, Application::kSignificantTimeChange})
            tokens.push_back(
                NotificationCenter::defaultCenter().addObserver(this, name, [this](const Notification& n) {
                    // The sender must be the application itself, and the state is read during
                    // delivery, so the journal shows whether the state changed before or after the
                    // post.
                    EXPECT_EQ(n.object, &app);
                    journal.push_back(std::string(n.name) + " " + stateName(app.applicationState()));
                }));
    }
    void TearDown() override { app.reset(); }

    static const char* stateName(Application::State state) {
        switch (state) {
        case Application::State::Active:
            return "active";
        case Application::State::Inactive:
            return "inactive";
        case Application::State::Background:
            return "background";
        }
        // Reached only by a value outside the enumerators. The switch has no default, which lets a
        // compiler warn when a new state is added without a name here.
        return "?";
    }

    // Turns a step name from a case table into the call. An unknown name fails the test without
    // stopping it, so a misspelt step cannot pass as one that posts nothing.
    void perform(std::string_view step) {
        if (step == "resignActive")
            app.resignActive();
        else if (step == "becomeActive")
            app.becomeActive();
        else if (step == "enterBackground")
            app.enterBackground();
        else if (step == "enterForeground")
            app.enterForeground();
        else if (step == "terminate")
            app.terminate();
        else if (step == "memoryWarning")
            app.memoryWarning();
        else if (step == "significantTimeChange")
            app.significantTimeChange();
        else
            ADD_FAILURE() << "no step " << step;
    }

    // Builds a notice due at the given number of seconds since the reference date. A badge of 0 is
    // the default, for notices that are not meant to show a number.
    static LocalNotification notice(const char* body, double at, int badge = 0) {
        LocalNotification n;
        n.alertBody = body;
        n.fireDate = Date(at);
        n.applicationIconBadgeNumber = badge;
        return n;
    }

    // Flattens a list into "body@seconds" so that order, text and date are compared at once. The
    // date is cut to whole seconds: 1300.0 gives "sooner@1300".
    static std::vector<std::string> bodies(const std::vector<LocalNotification>& list) {
        std::vector<std::string> out;
        for (const auto& n : list)
            out.push_back(n.alertBody + "@" +
                          std::to_string(int(n.fireDate.timeIntervalSinceReferenceDate())));
        return out;
    }
};

} // namespace

TEST_F(ApplicationTest, lifeCycleStepsPostThePlatformsNotificationsInOrder) {
    struct Case {
        const char* name;
        std::vector<const char*> steps;
        std::vector<std::string> posted;
        Application::State end;
    };
    // The journal pairs each name with the state at delivery, which pins the order inside a step:
    // resigning reads "inactive" even when the step ends in the background, and becoming active
    // from the background passes through "inactive" first.
    const Case cases[] = {
        {"home button from active",
         {"enterBackground"},
         {"UIApplicationWillResignActiveNotification inactive",
          "UIApplicationDidEnterBackgroundNotification background"},
         Application::State::Background},
        {"back from the background",
         {"enterBackground", "becomeActive"},
         {"UIApplicationWillResignActiveNotification inactive",
          "UIApplicationDidEnterBackgroundNotification background",
          "UIApplicationWillEnterForegroundNotification inactive",
          "UIApplicationDidBecomeActiveNotification active"},
         Application::State::Active},
        {"a call interrupts and ends",
         {"resignActive", "becomeActive"},
         {"UIApplicationWillResignActiveNotification inactive",
          "UIApplicationDidBecomeActiveNotification active"},
         Application::State::Active},
        {"foreground without becoming active",
         {"enterBackground", "enterForeground"},
         {"UIApplicationWillResignActiveNotification inactive",
          "UIApplicationDidEnterBackgroundNotification background",
          "UIApplicationWillEnterForegroundNotification inactive"},
         Application::State::Inactive},
        {"repeated steps post once",
         {"resignActive", "resignActive", "enterBackground", "enterBackground", "enterForeground",
          "enterForeground"},
         {"UIApplicationWillResignActiveNotification inactive",
          "UIApplicationDidEnterBackgroundNotification background",
          "UIApplicationWillEnterForegroundNotification inactive"},
         Application::State::Inactive},
        {"steps that do not apply post nothing",
         {"becomeActive", "enterForeground"},
         {},
         Application::State::Active},
        {"terminate, memory warning and time change keep the state",
         {"memoryWarning", "significantTimeChange", "terminate"},
         {"UIApplicationDidReceiveMemoryWarningNotification active",
          "UIApplicationSignificantTimeChangeNotification active",
          "UIApplicationWillTerminateNotification active"},
         Application::State::Active},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the active state. The journal is cleared after the reset, so
        // nothing the reset might post counts towards the case.
        app.reset();
        journal.clear();
        for (const char* step : c.steps)
            perform(step);
        EXPECT_EQ(journal, c.posted);
        EXPECT_EQ(app.applicationState(), c.end);
    }
}

TEST_F(ApplicationTest, serviceFlagsAreKeptAndResetClearsThem) {
    app.setApplicationIconBadgeNumber(3);
    app.setNetworkActivityIndicatorVisible(true);
    app.setIdleTimerDisabled(true);
    app.setIdleTimerDisabled(true);
    EXPECT_EQ(app.applicationIconBadgeNumber(), 3);
    EXPECT_TRUE(app.isNetworkActivityIndicatorVisible());
    EXPECT_TRUE(app.isIdleTimerDisabled());
    // Writing the same value again still counts: each write restarts the idle countdown.
    EXPECT_EQ(app.idleTimerWrites(), 2);
    app.setIdleTimerDisabled(false);
    EXPECT_FALSE(app.isIdleTimerDisabled());

    // Leaves the active state, so that the check after the reset proves the state was restored and
    // had not simply stayed the same.
    app.enterBackground();
    app.reset();
    EXPECT_EQ(app.applicationState(), Application::State::Active);
    EXPECT_EQ(app.applicationIconBadgeNumber(), 0);
    EXPECT_FALSE(app.isNetworkActivityIndicatorVisible());
    EXPECT_FALSE(app.isIdleTimerDisabled());
    EXPECT_EQ(app.idleTimerWrites(), 0);
}

TEST_F(ApplicationTest, localNotificationsFireAtTheirDatesInVirtualTime) {
    app.scheduleLocalNotification(notice("later", 1600, 2));
    app.scheduleLocalNotification(notice("sooner", 1300));
    app.scheduleLocalNotification(notice("same time", 1300));
    // The pending list keeps the order of scheduling, not the order of dates.
    EXPECT_EQ(bodies(app.scheduledLocalNotifications()),
              (std::vector<std::string>{"later@1600", "sooner@1300", "same time@1300"}));
    EXPECT_TRUE(app.firedLocalNotifications().empty());

    // The clock goes from 1000 to 1299, one second short of the two earlier notices. The next
    // second reaches 1300 and both fire, in the order they were scheduled.
    RunLoop::main().runFor(299.0);
    EXPECT_TRUE(app.firedLocalNotifications().empty());
    RunLoop::main().runFor(1.0);
    EXPECT_EQ(bodies(app.firedLocalNotifications()),
              (std::vector<std::string>{"sooner@1300", "same time@1300"}));
    EXPECT_EQ(bodies(app.scheduledLocalNotifications()), (std::vector<std::string>{"later@1600"}));
    // The badge of 2 belongs to the notice that is still pending, so it must not show yet.
    EXPECT_EQ(app.applicationIconBadgeNumber(), 0);

    // Runs to 2300, well past 1600. The record still says 1600, because the notice fires when its
    // date comes and not at the end of the run.
    RunLoop::main().runFor(1000.0);
    EXPECT_EQ(bodies(app.firedLocalNotifications()),
              (std::vector<std::string>{"sooner@1300", "same time@1300", "later@1600"}));
    EXPECT_TRUE(app.scheduledLocalNotifications().empty());
    EXPECT_EQ(app.applicationIconBadgeNumber(), 2);
}

TEST_F(ApplicationTest, lateNotificationsFireAtOnceInDateOrder) {
    // The date is -2600, already past at 1000, so the notice fires inside the call and is never
    // pending.
    app.scheduleLocalNotification(notice("an hour late", 1000 - 3600));
    EXPECT_TRUE(app.scheduledLocalNotifications().empty());
    // The record holds when it fired.
    EXPECT_EQ(bodies(app.firedLocalNotifications()), (std::vector<std::string>{"an hour late@1000"}));

    // The clock jumps past two pending notices: they come in the order of their dates.
    app.scheduleLocalNotification(notice("second", 1300));
    app.scheduleLocalNotification(notice("first", 1200));
    // Moving the clock by hand runs no timers. The run of zero seconds that follows gives the loop
    // its chance to fire what is due, and both notices record 5000, the time they really fired.
    clock.setNow(Date(5000));
    RunLoop::main().runFor(0.0);
    EXPECT_EQ(bodies(app.firedLocalNotifications()),
              (std::vector<std::string>{"an hour late@1000", "first@5000", "second@5000"}));

    // A notice presented now fires at the current date, whatever date it carried.
    app.presentLocalNotificationNow(notice("now", 9000, 7));
    EXPECT_EQ(bodies(app.firedLocalNotifications()).back(), "now@5000");
    EXPECT_EQ(app.applicationIconBadgeNumber(), 7);
}

TEST_F(ApplicationTest, cancelledNotificationsNeverFire) {
    app.scheduleLocalNotification(notice("goal", 1100));
    app.cancelAllLocalNotifications();
    EXPECT_TRUE(app.scheduledLocalNotifications().empty());
    // This takes the clock from 1000 to 4600. The next notice therefore counts its date from
    // now(), since a fixed 1100 would be late by then and fire at once.
    RunLoop::main().runFor(3600.0);
    EXPECT_TRUE(app.firedLocalNotifications().empty());

    // Reset drops the pending ones as well.
    app.scheduleLocalNotification(notice("goal", now().timeIntervalSinceReferenceDate() + 10));
    app.reset();
    RunLoop::main().runFor(3600.0);
    EXPECT_TRUE(app.firedLocalNotifications().empty());
}

TEST_F(ApplicationTest, openedURLsAreRecordedAndAnEmptyOneIsRefused) {
    EXPECT_TRUE(app.openURL("http://itunes.apple.com/app/id1"));
    // The refusal also leaves no trace: the record below holds just the two accepted addresses.
    EXPECT_FALSE(app.openURL(""));
    EXPECT_TRUE(app.openURL("mailto:someone@example.com"));
    EXPECT_EQ(app.openedURLs(),
              (std::vector<std::string>{"http://itunes.apple.com/app/id1", "mailto:someone@example.com"}));
}

TEST_F(ApplicationTest, backgroundTasksExpireOnceUnlessEnded) {
    std::vector<std::string> expired;
    int first = app.beginBackgroundTask([&] { expired.push_back("first"); });
    int second = app.beginBackgroundTask([&] { expired.push_back("second"); });
    // A task without a handler is legal and counts like the others.
    int third = app.beginBackgroundTask(nullptr);
    EXPECT_NE(first, Application::kInvalidBackgroundTask);
    EXPECT_NE(first, second);
    EXPECT_NE(second, third);
    EXPECT_EQ(app.backgroundTaskCount(), 3u);

    app.endBackgroundTask(second);
    // Ending a task twice, or ending the invalid id, changes nothing: the count goes from 3 to 2
    // and stays there.
    app.endBackgroundTask(second);
    app.endBackgroundTask(Application::kInvalidBackgroundTask);
    EXPECT_EQ(app.backgroundTaskCount(), 2u);

    // A handler may end its own task, as the platform asks of it, and may start a new one.
    int late = Application::kInvalidBackgroundTask;
    // The handler reads its own id through a reference, and the id is assigned only when this call
    // returns. That works because handlers run later, from expireBackgroundTasks().
    int fourth = app.beginBackgroundTask([&] {
        expired.push_back("fourth");
        app.endBackgroundTask(fourth);
        late = app.beginBackgroundTask(nullptr);
    });
    // Expiry takes first, third and fourth, calling the two handlers in the order the tasks began.
    // The task started by the fourth handler is not swept up in the same pass, so one remains.
    app.expireBackgroundTasks();
    EXPECT_EQ(expired, (std::vector<std::string>{"first", "fourth"}));
    EXPECT_EQ(app.backgroundTaskCount(), 1u);
    EXPECT_NE(late, Application::kInvalidBackgroundTask);

    // The remaining task has no handler, so the count drops to 0 while the list of expired names
    // stays at two.
    app.expireBackgroundTasks();
    EXPECT_EQ(expired.size(), 2u);
    EXPECT_EQ(app.backgroundTaskCount(), 0u);
}

TEST_F(ApplicationTest, exitGoesThroughTheInstalledHandler) {
    std::vector<int> statuses;
    app.setExitHandler([&](int status) { statuses.push_back(status); });
    app.exit(0);
    // Control comes back after the first call, because the handler stands in for ending the
    // process.
    app.exit(3);
    EXPECT_EQ(statuses, (std::vector<int>{0, 3}));
    // Exiting posts no life-cycle notification, not even the one for termination.
    EXPECT_TRUE(journal.empty());
}

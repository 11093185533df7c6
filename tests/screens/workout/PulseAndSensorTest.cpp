// The pulse timer (its phases, what it stores and what it refuses) and the heart-rate sensor
// settings (the disclaimer's outcomes, the status, unsupported devices and the known-issues
// page), each as the meter or the pulse timer pushes it.

#include "model/Day.h"
#include "model/Lap.h"
#include "model/NotificationNames.h"
#include "platform/device/Screen.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Touch.h"
#include "screens/more/SettingsSections.h"
#include "screens/workout/RAZHeartrateMonitorsSettingsController.h"
#include "screens/workout/RAZPulseTimerController.h"
#include "tests/engine/EngineTest.h"
#include "tests/screens/workout/MeterTest.h"
#include "tests/screens/workout/ScreenCheck.h"

// Drives one pulse timer screen through the meter, the way a user reaches it: the tests tap
// controls, let time pass with run(), then read the screen's fields, the current lap's heart rates
// and the notifications posted. The timer's clock shapes nearly every number used here: about 6 s
// of getting ready, then about 16 s more of counting, so 22 s after Start the beat entry is
// reached, with one whistle at each change. Counted beats cover 15 s and are stored times four.
class PulseTest : public MeterTest {
protected:
    // Null when the button pushed nothing: the caller asserts before it touches the screen->
    RAZPulseTimerController* open() {
        // The meter is shown once and kept, so a test may call this again to come back to the
        // screen it left.
        if (!meter)
            showMeter();
        // Going back to the root first lets the button push from the meter itself, even when the
        // pulse timer or a settings page is still on top.
        meter->popToRootViewControllerAnimated(false);
        meter->pulseButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
        // Gives the push time to finish before the caller looks at the screen.
        run(0.3);
        return meter->pulseTimerController.get();
    }
    // A failed ASSERT returns only from this helper, so after a null control the calling test
    // records the failure and still goes on to its next line.
    static void tap(platform::Control* control) {
        ASSERT_NE(control, nullptr);
        control->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    }
    // Looks the lap up anew at each call, so it follows the day's current lap and needs no pointer
    // kept by the test.
    Lap& lap() { return config->day->getCurrentLap(); }
};

TEST_F(PulseTest, phasesWhistleAtTheStartAndTheEndOfCountingAndRunOnWhileAway) {
    RAZPulseTimerController* pulse = open();
    ASSERT_NE(pulse, nullptr);
    ASSERT_TRUE(pulse->isNibLoaded);
    // Counts only what is posted from here on; it is made before Start so that both whistles fall
    // within its life.
    PostRecorder posts({note::playWhistle});
    tap(pulse->heartrateStartButton);
    EXPECT_EQ(pulse->currentMode, RAZPulseTimerController::GetReady);
    EXPECT_TRUE(pulse->heartrateStartButton->isSelected());
    EXPECT_EQ(pulse->heartrateStartButton->currentTitle(), "Reset");
    // Five seconds in, the progress is already full, yet the mode has not changed and nothing has
    // sounded. The change comes with the sixth second, which the next run supplies.
    run(5.0);
    EXPECT_EQ(pulse->currentMode, RAZPulseTimerController::GetReady);
    EXPECT_FLOAT_EQ(pulse->heartrateProgress->progress(), 1.0f);
    EXPECT_EQ(posts.count(note::playWhistle), 0u);
    run(1.0);
    EXPECT_EQ(pulse->currentMode, RAZPulseTimerController::Counting);
    EXPECT_EQ(posts.count(note::playWhistle), 1u);
    EXPECT_FALSE(pulse->leftRoller->isHidden());
    // The user leaves while counting; the phases go on.
    meter->popToRootViewControllerAnimated(false);
    // 6 s to get ready plus these 15 s make 21 s, still counting; the one second after it brings
    // the total to 22 s, where the second whistle sounds and the timer stops.
    run(15.0);
    EXPECT_EQ(pulse->currentMode, RAZPulseTimerController::Counting);
    run(1.0);
    EXPECT_EQ(pulse->currentMode, RAZPulseTimerController::BeatEntry);
    EXPECT_EQ(posts.count(note::playWhistle), 2u);
    EXPECT_FALSE(pulse->timer.isValid());

    // Reset while counting stops the timer; Start begins a full get-ready phase again.
    ASSERT_EQ(open(), pulse) << "the meter reopens its one pulse timer";
    // The same button resets or starts depending on the mode: this tap leaves the beat entry for
    // Ready, and the next one starts afresh.
    tap(pulse->heartrateStartButton);
    EXPECT_EQ(pulse->currentMode, RAZPulseTimerController::Ready);
    tap(pulse->heartrateStartButton);
    // 8 s is past the 6 s of getting ready, so this run adds the third whistle and ends about 2 s
    // into counting.
    run(8.0);
    tap(pulse->heartrateStartButton);
    // Longer than a whole measurement of 22 s, so a timer that survived the reset would have
    // sounded a fourth whistle by now.
    run(30.0);
    EXPECT_EQ(posts.count(note::playWhistle), 3u);
    EXPECT_EQ(pulse->currentMode, RAZPulseTimerController::Ready);
}

// An owner that lets go of its screen in any phase leaves the measurement running: the timer
// keeps the screen alive, both whistles sound, then the screen ends (it lets go of its lap) and
// nothing is stored. A screen at rest ends at once.
TEST_F(PulseTest, aScreenLetGoOfWhileItsPhasesRunLivesOnToItsLastWhistle) {
    struct Case {
        const char* name;
        double runBefore; // after Start; negative: never started
        size_t whistlesBefore;
    };
    // The run times are picked from the phase lengths: 2 s lies within getting ready, 8 s is just
    // after the first whistle at 6 s, and 21 s is one second short of the closing whistle at 22 s.
    const Case cases[] = {
        {"getting ready", 2.0, 0},
        {"counting", 8.0, 1},
        {"the last second of counting", 21.0, 1},
        {"at rest", -1.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lap doubles as a probe for the screen's life: the test holds one reference and the
        // screen another, so use_count() tells whether the screen still exists without touching
        // it.
        auto lapOfScreen = std::make_shared<Lap>();
        // A known value that must still be there at the end; a beat count or a zero stored by the
        // ownerless screen would change it.
        lapOfScreen->heartrates = {70};
        auto pulse = std::make_unique<RAZPulseTimerController>(*config);
        pulse->setData(lapOfScreen);
        bool edited = false;
        // The callback refers to a local of this pass, and the screen outlives its release, so the
        // screen has to end within the same pass, before the flag goes out of scope.
        pulse->lapEdited = [&edited] { edited = true; };
        PostRecorder posts({note::playWhistle});
        if (c.runBefore >= 0.0) {
            // Called directly because this screen is built by the test and never pushed by the
            // meter.
            pulse->startButtonPressed();
            run(c.runBefore);
            ASSERT_TRUE(pulse->timer.isValid());
        }
        ASSERT_EQ(posts.count(note::playWhistle), c.whistlesBefore);

        // Ownership moves away here, so from now on the test may look only at the lap, the flag
        // and the posts. Destroying the unique_ptr instead would not give a running screen the
        // chance to live on.
        RAZPulseTimerController::release(std::move(pulse));
        if (c.runBefore < 0.0) {
            EXPECT_EQ(lapOfScreen.use_count(), 1) << "ended at once";
            continue;
        }
        EXPECT_EQ(lapOfScreen.use_count(), 2) << "kept by its timer";
        // Covers what is left in each case: 20 s after a release at 2 s, 14 s after one at 8 s,
        // and 1 s after one at 21 s.
        run(25.0);
        // The recorder was made before Start, so two is the total for the whole measurement,
        // including a first whistle that sounded before the release.
        EXPECT_EQ(posts.count(note::playWhistle), 2u);
        EXPECT_EQ(lapOfScreen.use_count(), 1) << "ended after its last whistle";
        EXPECT_EQ(lapOfScreen->heartrates, (std::vector<uint32_t>{70}));
        EXPECT_FALSE(edited);
    }
}

// Start on the meter's pulse timer, change tab, then a memory warning: the meter lets go of its
// screens, the measurement sounds on; the pulse button then opens a new timer at rest.
TEST_F(PulseTest, aTabChangeAndAMemoryWarningLeaveTheWhistlesSounding) {
    RAZPulseTimerController* pulse = open();
    ASSERT_NE(pulse, nullptr);
    PostRecorder posts({note::playWhistle});
    tap(pulse->heartrateStartButton);
    run(3.0);
    meter->popToRootViewControllerAnimated(false);
    // A second tab is needed so that the meter can be off screen when the memory warning arrives.
    tabs->setViewControllers({meter.get(), &otherTab}, false);
    tabs->setSelectedIndex(1);
    platform::NotificationCenter::defaultCenter().post(platform::Application::kDidReceiveMemoryWarning);
    // The pointer taken from the first open() is not used beyond this point, as the meter no
    // longer owns that screen.
    EXPECT_EQ(meter->pulseTimerController, nullptr) << "the meter let go of it";
    // With the 3 s before the tab change this makes 28 s, past the 22 s of a full measurement, so
    // both whistles must have sounded.
    run(25.0);
    EXPECT_EQ(posts.count(note::playWhistle), 2u);
    tabs->setSelectedIndex(0);
    run(0.3);
    // A new screen is told from the old one by its mode: had the old one come back after its run,
    // it would stand in the beat entry and not in Ready.
    RAZPulseTimerController* again = open();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->currentMode, RAZPulseTimerController::Ready);
}

TEST_F(PulseTest, onlyPlausibleValuesAreStoredAndNeverAZero) {
    // The same text means different things by the way it is entered: a typed rate is stored as it
    // stands, while counted beats are multiplied by four, so 18 becomes 72.
    enum Way { TypedRate, CountedBeats };
    struct Case {
        const char* name;
        Way way;
        const char* text;
        std::vector<uint32_t> before;
        std::vector<uint32_t> after;
        // The alert's message when a number is refused.
        const char* told;
    };
    const char* kCount = "Enter from 5 to 63 beats counted in 15 seconds.";
    const char* kRate = "Enter a pulse from 20 to 250 beats per minute.";
    // An accepted entry replaces the 80 already in the series, or starts an empty one. Refusals
    // come in two kinds: text without a number, such as an empty field or "abc", stores nothing
    // and says nothing, while a number out of range, such as 0, 251 or -5 beats, stores nothing
    // and raises the alert. Digits of other scripts count as digits, and reading stops at trailing
    // letters, so "  +16x" gives 16 beats and 64 per minute.
    const Case cases[] = {
        {"18 beats counted is 72 per minute", CountedBeats, "18", {80}, {72}, nullptr},
        {"the first entry of an empty series", CountedBeats, "15", {}, {60}, nullptr},
        {"blanks, a sign and trailing letters", CountedBeats, "  +16x", {80}, {64}, nullptr},
        {"an empty count stores nothing", CountedBeats, "", {80}, {80}, nullptr},
        {"a negative count never wraps", CountedBeats, "-5", {80}, {80}, kCount},
        {"a count no pulse gives in 15 s", CountedBeats, "100", {80}, {80}, kCount},
        {"a huge count never overflows", CountedBeats, "99999999999999999999999", {80}, {80}, kCount},
        {"65 typed is stored as it stands", TypedRate, "65", {80}, {65}, nullptr},
        {"the lowest plausible rate", TypedRate, "20", {80}, {20}, nullptr},
        {"the highest plausible rate", TypedRate, "250", {}, {250}, nullptr},
        {"an emptied field never stores 0", TypedRate, "", {80}, {80}, nullptr},
        {"0 is no pulse", TypedRate, "0", {80}, {80}, kRate},
        {"letters only", TypedRate, "abc", {}, {}, nullptr},
        {"Arabic-Indic digits", TypedRate, "\u0667\u0662", {}, {72}, nullptr},
        {"Eastern Arabic-Indic digits", TypedRate, "\u06F8\u06F1", {}, {81}, nullptr},
        {"full-width digits", TypedRate, "\uFF17\uFF12", {}, {72}, nullptr},
        {"full-width digits too fast", TypedRate, "\uFF13\uFF10\uFF10", {80}, {80}, kRate},
        {"too fast", TypedRate, "251", {80}, {80}, kRate},
    };
    RAZPulseTimerController* pulse = open();
    ASSERT_NE(pulse, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the screen is opened again, so that the screen shows this case's series and
        // not the result of the case before.
        lap().heartrates = c.before;
        if (c.way == CountedBeats) {
            ASSERT_EQ(open(), pulse) << "the meter reopens its one pulse timer";
            // Jumps straight to the beat entry without waiting 22 s for each case;
            // updateControls() then brings the field and the bar button in line with the mode.
            pulse->currentMode = RAZPulseTimerController::BeatEntry;
            pulse->updateControls();
            pulse->heartrateField->typeText(c.text);
            // Return leaves the count in the field, typed or not, for Done to store.
            EXPECT_TRUE(pulse->heartrateField->isEditing());
            // The bar's right button depends on the mode: Done during the beat entry, the sensors
            // button once back in Ready.
            ASSERT_EQ(pulse->navigationItem().rightBarButtonItem, pulse->heartrateDoneButton);
            pulse->heartrateDoneButton->tap();
            EXPECT_EQ(pulse->currentMode, RAZPulseTimerController::Ready);
        } else {
            ASSERT_EQ(open(), pulse) << "the meter reopens its one pulse timer";
            // A rate needs no Done: it is stored, or refused, as soon as the typing ends.
            pulse->heartrateField->typeText(c.text);
        }
        EXPECT_EQ(lap().heartrates, c.after);
        if (c.told) {
            ASSERT_NE(pulse->rangeAlert, nullptr);
            EXPECT_TRUE(pulse->rangeAlert->isVisible());
            EXPECT_EQ(pulse->rangeAlert->message(), c.told);
            // Answering takes the alert down, so that it cannot be taken for one raised by the
            // next case.
            pulse->rangeAlert->answer(0);
        } else {
            // The alert object may remain from an earlier case, so one that exists but is not
            // visible counts as nothing told.
            EXPECT_TRUE(!pulse->rangeAlert || !pulse->rangeAlert->isVisible()) << "nothing to tell";
        }
    }
}

// The field is pre-filled with a rate per minute in Ready but holds a 15-second count in the beat
// entry. If the 72 stayed in it, Done would read it as beats, giving 72 x 4 = 288, so the field
// has to be empty when the entry begins.
TEST_F(PulseTest, aPerMinuteValueIsNeverCountedAsBeatsAgain) {
    lap().heartrates = {72};
    RAZPulseTimerController* pulse = open();
    ASSERT_NE(pulse, nullptr);
    EXPECT_EQ(pulse->heartrateField->text(), "72") << "pre-filled with the lap's last rate";
    tap(pulse->heartrateStartButton);
    // 6 s of getting ready and 4 s of counting; the 12 s spent away complete the 22 s, so the beat
    // entry begins while another screen is shown.
    run(10.0);
    // Away while counting, and back during the beat entry, which began while away (so the
    // keyboard stayed down): the 15-second field stays empty.
    meter->popToRootViewControllerAnimated(false);
    run(12.0);
    ASSERT_EQ(pulse->currentMode, RAZPulseTimerController::BeatEntry);
    EXPECT_FALSE(platform::Keyboard::shared().isVisible());
    ASSERT_EQ(open(), pulse) << "the meter reopens its one pulse timer";
    EXPECT_EQ(pulse->currentMode, RAZPulseTimerController::BeatEntry);
    EXPECT_EQ(pulse->heartrateField->text(), "");
    EXPECT_EQ(pulse->heartrateFieldSuffixLabel->text(), "beats per\n15 seconds");
    pulse->heartrateDoneButton->tap();
    EXPECT_EQ(lap().heartrates, (std::vector<uint32_t>{72})) << "nothing typed, nothing stored";
    EXPECT_EQ(pulse->currentMode, RAZPulseTimerController::Ready);
    EXPECT_EQ(pulse->navigationItem().rightBarButtonItem, pulse->sensorsButton);
}

// For the lap in progress the sensor's average, 131, takes precedence over the lap's own last
// rate, 72. Any other lap ignores the average, which belongs to the running one.
TEST_F(PulseTest, theRunningLapShowsTheSensorsAverage) {
    lap().heartrates = {72};
    config->averageHeartrate = 131;
    RAZPulseTimerController* pulse = open();
    ASSERT_NE(pulse, nullptr);
    EXPECT_EQ(pulse->heartrateField->text(), "131");
    auto other = std::make_shared<Lap>();
    other->heartrates = {64};
    pulse->setData(other);
    pulse->updateControls();
    EXPECT_EQ(pulse->heartrateField->text(), "64") << "another lap shows its own last rate";
    // Hands the screen back the day's own last lap in place of the one made for this test.
    pulse->setData(config->day->laps.back());
}

TEST_F(PulseTest, pulseTimerShowsWithoutOverlapsInEveryPhase) {
    lap().heartrates = {72};
    RAZPulseTimerController* pulse = open();
    ASSERT_NE(pulse, nullptr);
    // Indexed by the mode's number, so the order must follow the values of the mode from 0 to 3.
    const char* names[] = {"pulse_ready", "pulse_get_ready", "pulse_counting", "pulse_beats"};
    for (int32_t mode = 0; mode < 4; ++mode) {
        pulse->currentMode = mode;
        pulse->updateControls();
        writeScreen(*window, names[mode]);
        expectNoOverlappingLabels(pulse->view());
    }
    // The modes were set by hand with no timer behind them, so the screen is put back at rest
    // before the test ends.
    pulse->currentMode = RAZPulseTimerController::Ready;
}

class SensorSettingsTest : public PulseTest {
protected:
    // Goes through the pulse timer, since its sensors button is what opens the settings; null when
    // either screen did not open, so callers assert before using it.
    RAZHeartrateMonitorsSettingsController* openSettings() {
        RAZPulseTimerController* pulse = open();
        if (!pulse)
            return nullptr;
        pulse->sensorsButton->tap();
        run(0.3);
        return pulse->sensorsController.get();
    }
};

TEST_F(SensorSettingsTest, onlyAnExplicitAgreeAcceptsTheDisclaimer) {
    enum Answer { Agree, DoNotAgree, Dismissed };
    struct Case {
        const char* name;
        bool acceptedBefore;
        Answer answer;
        bool accepted;
        bool inUse;
        bool sheetShown;
    };
    // In the last case the consent was given earlier, so no sheet appears, the answer goes unused
    // and the switch alone starts the sensor.
    const Case cases[] = {
        {"agree", false, Agree, true, true, true},
        {"do not agree", false, DoNotAgree, false, false, true},
        {"taken away by the system is no consent", false, Dismissed, false, false, true},
        {"accepted before: no sheet", true, Agree, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->doUseHeartSensorMonitor = false;
        config->isHeartSensorHeartrateMonitorAgreementAccepted = c.acceptedBefore;
        RAZHeartrateMonitorsSettingsController* screen = openSettings();
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(screen->isNibLoaded);
        // Puts the switch in a known position, so that userToggle() below is a change from off to
        // on in every case.
        screen->useHeartSensorMonitorSwitch->setOn(false);
        // Drops a sheet kept from the case before; otherwise the check after the toggle could not
        // tell an old sheet from a new one.
        screen->agreementSheet.reset();
        PostRecorder posts({note::startHeartSensorMonitor, note::stopHeartSensorMonitor});
        screen->useHeartSensorMonitorSwitch->userToggle();
        ASSERT_EQ(screen->agreementSheet != nullptr, c.sheetShown);
        if (c.sheetShown) {
            // Turning the switch on is only a request at this point: the setting changes and the
            // start notification goes out after the answer, and the row keeps its low height of 69
            // until then.
            EXPECT_FALSE(config->doUseHeartSensorMonitor) << "nothing starts while the sheet is up";
            EXPECT_EQ(screen->useHeartSensorMonitorCell->frame().height(), 69.0);
            platform::ActionSheet& sheet = *screen->agreementSheet;
            ASSERT_EQ(sheet.numberOfButtons(), 2);
            EXPECT_EQ(sheet.buttonTitleAtIndex(0), "Do not agree");
            EXPECT_EQ(sheet.destructiveButtonIndex(), 0);
            EXPECT_EQ(sheet.buttonTitleAtIndex(1), "Agree");
            // The cancel button is "Agree", the opposite of what its role suggests, so code
            // handling the sheet must not read the cancel index as a refusal, nor a dismissal with
            // that index as consent.
            EXPECT_EQ(sheet.cancelButtonIndex(), 1);
            switch (c.answer) {
            case Agree:
                ASSERT_TRUE(sheet.answer(sheet.indexOfButton("Agree")));
                break;
            case DoNotAgree:
                ASSERT_TRUE(sheet.answer(sheet.indexOfButton("Do not agree")));
                break;
            case Dismissed:
                // The dismissal carries index 1, the same as "Agree", yet nobody tapped it. The
                // screen has to tell a real answer from a dismissal by something other than the
                // index.
                sheet.dismissWithClickedButtonIndex(sheet.cancelButtonIndex(), false);
                break;
            }
        }
        EXPECT_EQ(config->isHeartSensorHeartrateMonitorAgreementAccepted, c.accepted);
        EXPECT_EQ(config->doUseHeartSensorMonitor, c.inUse);
        // Without consent the switch goes back to off by itself, so that it agrees with the
        // setting again.
        EXPECT_EQ(screen->useHeartSensorMonitorSwitch->isOn(), c.inUse);
        EXPECT_EQ(posts.count(note::startHeartSensorMonitor), c.inUse ? 1u : 0u);
        EXPECT_EQ(screen->useHeartSensorMonitorCell->frame().height(), c.inUse ? 134.0 : 69.0);
        EXPECT_EQ(screen->heartSensorMonitorStatusLabel->isHidden(), !c.inUse);
    }
}

TEST_F(SensorSettingsTest, statusFollowsTheEngineAndSwitchingOffStopsTheSensor) {
    config->isHeartSensorHeartrateMonitorAgreementAccepted = true;
    config->doUseHeartSensorMonitor = true;
    RAZHeartrateMonitorsSettingsController* screen = openSettings();
    ASSERT_NE(screen, nullptr);
    struct Case {
        int32_t status;
        const char* text;
        platform::Color colour;
    };
    // Only 0, 2 and 3 have a text of their own; every other value tried here, whether 1, 7 or -1,
    // falls back to a yellow "Paused".
    const Case cases[] = {
        {0, "Status unknown", platform::Color::whiteColor()},
        {2, "No hardware connected", platform::Color::redColor()},
        {3, "Monitoring", platform::Color::greenColor()},
        {1, "Paused", platform::Color{1.0, 1.0, 0.0, 1.0}},
        {7, "Paused", platform::Color{1.0, 1.0, 0.0, 1.0}},
        {-1, "Paused", platform::Color{1.0, 1.0, 0.0, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        config->heartSensorMonitorStatus = c.status;
        // The status is a plain field that announces nothing when it changes; the label picks it
        // up at the screen's next timed refresh, within this second.
        run(1.0);
        EXPECT_EQ(screen->heartSensorMonitorStatusLabel->text(), c.text);
        EXPECT_EQ(screen->heartSensorMonitorStatusLabel->textColor(), c.colour);
    }
    PostRecorder posts({note::stopHeartSensorMonitor});
    screen->useHeartSensorMonitorSwitch->userToggle();
    EXPECT_EQ(posts.count(note::stopHeartSensorMonitor), 1u);
    EXPECT_FALSE(config->doUseHeartSensorMonitor);
    // Switching off ends the use but not the consent, so switching on again needs no new sheet.
    EXPECT_TRUE(config->isHeartSensorHeartrateMonitorAgreementAccepted) << "never cleared";
    EXPECT_EQ(screen->heartSensorMonitorStatusLabel->text(), "Disabled");
    EXPECT_TRUE(screen->heartSensorMonitorStatusLabel->isHidden());
    EXPECT_EQ(screen->useHeartSensorMonitorCell->frame().height(), 69.0);

    // Leaving stops the refresh; coming back starts one timer again.
    meter->popToRootViewControllerAnimated(false);
    EXPECT_FALSE(screen->updateTimer.isValid());
}

TEST_F(SensorSettingsTest, anUnsupportedDeviceForcesTheSensorOff) {
    // Set before the screen opens, as the outcome is checked right after opening, with no refresh
    // awaited.
    platform::Device::current().model = "iPod1,1";
    config->doUseHeartSensorMonitor = true;
    RAZHeartrateMonitorsSettingsController* screen = openSettings();
    ASSERT_NE(screen, nullptr);
    // The stored setting itself is turned off, not just the switch greyed out, so a setting
    // carried over from elsewhere cannot keep the sensor in use.
    EXPECT_FALSE(config->doUseHeartSensorMonitor);
    EXPECT_FALSE(screen->useHeartSensorMonitorSwitch->isEnabled());
    EXPECT_FALSE(screen->useHeartSensorMonitorSwitch->isOn());
    EXPECT_EQ(screen->useHeartSensorMonitorLabel->text(), "Sorry, your device\nis not supported");
}

TEST_F(SensorSettingsTest, knownIssuesPageAndHeartbeatFlash) {
    config->isHeartSensorHeartrateMonitorAgreementAccepted = true;
    config->doUseHeartSensorMonitor = true;
    RAZHeartrateMonitorsSettingsController* screen = openSettings();
    ASSERT_NE(screen, nullptr);
    PostRecorder posts({note::playClick});
    tap(screen->useHeartSensorKnownIssuesButton);
    // Opening the page is silent: this button plays no click.
    EXPECT_EQ(posts.count(note::playClick), 0u);
    ASSERT_NE(screen->webViewController, nullptr);
    EXPECT_EQ(meter->topViewController(), screen->webViewController);
    EXPECT_EQ(screen->webViewController->title(), "Known issues");
    meter->popViewControllerAnimated(false);

    // No time passes between the post and the check, so the screen handles the heartbeat within
    // the post itself, and the icon's alpha already reads as the end value of its fade.
    platform::post(note::heartBeatDetected);
    EXPECT_EQ(screen->heartIcon->alpha(), 0.0) << "fading out from full";
    writeScreen(*window, "sensor_settings");
    expectNoOverlappingLabels(screen->view());
}

// The row is the one section of the screen's table, rebuilt at every refresh: its height follows
// the sensor's use, its header and cell keep the settings pages' look, and the known-issues page
// is named before it is first opened.
TEST_F(SensorSettingsTest, theRowIsTheTablesOneSectionRebuiltAtEveryRefresh) {
    config->isHeartSensorHeartrateMonitorAgreementAccepted = true;
    config->doUseHeartSensorMonitor = false;
    RAZHeartrateMonitorsSettingsController* screen = openSettings();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->table, nullptr);
    ASSERT_NE(screen->webViewController, nullptr);
    EXPECT_EQ(screen->webViewController->title(), "Known issues");
    SettingsSections& sections = screen->sections();
    platform::TableView& table = *screen->table;
    EXPECT_EQ(&table, &sections.table());
    platform::TableViewCell* cell = screen->useHeartSensorMonitorCell;
    // Goes on and off again, so the lists are checked after rebuilds in both directions; one entry
    // in each shows that a refresh replaces the old content and does not append to it.
    for (bool inUse : {false, true, false}) {
        SCOPED_TRACE(inUse ? "in use" : "not in use");
        // With consent given above, the toggle takes effect at once and no sheet stands in
        // between.
        if (screen->useHeartSensorMonitorSwitch->isOn() != inUse)
            screen->useHeartSensorMonitorSwitch->userToggle();
        ASSERT_EQ(config->doUseHeartSensorMonitor, inUse);
        EXPECT_EQ(sections.sectionsList, std::vector<platform::TableViewCell*>{cell});
        EXPECT_EQ(sections.sectionTitlesList, std::vector<std::string>{"heartSensor monitor"});
        // The listed height stays 134 whatever the switch says; the lower 69 of a sensor not in
        // use shows only in the row's actual rectangle, checked below.
        EXPECT_EQ(sections.sectionsHeight, std::vector<int>{134});
        ASSERT_EQ(table.numberOfSections(), 1);
        EXPECT_EQ(table.numberOfRowsInSection(0), 1);
        EXPECT_EQ(table.cellForRowAtIndexPath({0, 0}), cell);
        EXPECT_EQ(table.rectForRowAtIndexPath({0, 0}).height(), inUse ? 134.0 : 69.0);
    }
    ASSERT_TRUE(cell->backgroundColor().has_value());
    EXPECT_EQ(cell->backgroundColor()->hex(), "#4a4a4a");
    EXPECT_EQ(cell->selectionStyle(), platform::TableViewCell::SelectionStyle::None);
    EXPECT_EQ(cell->accessoryType(), platform::TableViewCell::Accessory::None);
    EXPECT_EQ(cell->textLabel().textColor(), platform::Color::whiteColor());
    EXPECT_EQ(table.backgroundColor(), platform::Color::blackColor());
    // The caller owns the header it gets, a new label that is not part of the table here.
    std::unique_ptr<platform::Label> header = sections.viewForHeaderInSection(table, 0);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->text(), "heartSensor monitor");
    EXPECT_EQ(header->textColor().hex(), "#0c9ff9");
    EXPECT_EQ(header->backgroundColor(), platform::Color::blackColor());
    EXPECT_EQ(header->font(), platform::Font::boldSystemFontOfSize(18));
    EXPECT_EQ(header->textAlignment(), platform::TextAlignment::Center);
    EXPECT_EQ(sections.heightForHeaderInSection(table, 0), 40.0);

    // Another table gets nothing, and a cell asked for by it is reported.
    platform::TableView other;
    // Must exist before the calls below, since it catches only what is logged during its life.
    platform::LogCapture capture;
    EXPECT_EQ(sections.numberOfSectionsInTableView(other), 0);
    EXPECT_EQ(sections.viewForHeaderInSection(other, 0), nullptr);
    EXPECT_EQ(sections.cellForRowAtIndexPath(other, {0, 0}), nullptr);
    EXPECT_TRUE(capture.contains("Don't know what cell return!"));
}

// Dropping the interface empties the table before its row goes; the next appearance loads again.
TEST_F(SensorSettingsTest, unloadingTheInterfaceEmptiesTheTableFirst) {
    config->isHeartSensorHeartrateMonitorAgreementAccepted = true;
    config->doUseHeartSensorMonitor = true;
    RAZHeartrateMonitorsSettingsController* screen = openSettings();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->updateTimer.isValid());
    // Taken before the unloading and used after it: the sections object and its table outlive the
    // interface, while the screen's own pointers to the table, the row and the web page become
    // null.
    SettingsSections& sections = screen->sections();
    screen->unloadNib();
    EXPECT_FALSE(screen->isNibLoaded);
    EXPECT_EQ(screen->table, nullptr);
    EXPECT_EQ(screen->useHeartSensorMonitorCell, nullptr);
    EXPECT_EQ(screen->webViewController, nullptr);
    EXPECT_FALSE(screen->updateTimer.isValid());
    // All three lists are emptied together, because they describe the same sections by position
    // and a leftover cell entry would point to a row that is gone.
    EXPECT_TRUE(sections.sectionsList.empty());
    EXPECT_TRUE(sections.sectionTitlesList.empty());
    EXPECT_TRUE(sections.sectionsHeight.empty());
    EXPECT_EQ(sections.table().numberOfSections(), 0);
    EXPECT_TRUE(sections.table().visibleCells().empty());

    // Called by hand, as the screen was never popped and no real appearance would follow; it loads
    // the interface anew and fills the same table with the new cell.
    screen->viewWillAppear(false);
    run(0.3);
    ASSERT_TRUE(screen->isNibLoaded);
    EXPECT_EQ(sections.table().cellForRowAtIndexPath({0, 0}), screen->useHeartSensorMonitorCell);
    // The sensor is still in use in the settings, so the reloaded row comes back at its full
    // height.
    EXPECT_EQ(sections.table().rectForRowAtIndexPath({0, 0}).height(), 134.0);
}

// While the field is typed in, for a rate or for counted beats, it and Start lie clear of the
// keyboard and the screen passes the layout check, which counts what the keyboard covers; once
// the keyboard goes, they are back where they were.
TEST_F(PulseTest, theFieldAndStartLieClearOfTheKeyboard) {
    lap().heartrates = {72};
    RAZPulseTimerController* pulse = open();
    ASSERT_NE(pulse, nullptr);
    struct Case {
        const char* name;
        int32_t mode;
    };
    const Case cases[] = {{"pulse_ready_keyboard", RAZPulseTimerController::Ready},
                          {"pulse_beats_keyboard", RAZPulseTimerController::BeatEntry}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pulse->currentMode = c.mode;
        pulse->updateControls();
        // Remembered before the keyboard comes up, to check that both views return to exactly
        // these places.
        const platform::Rect field = pulse->heartrateField->frame(),
                             start = pulse->heartrateStartButton->frame();
        // Starts the edit by a touch, as a user would, so that the keyboard appears through the
        // field's own handling.
        pulse->heartrateField->touchesEnded(platform::Touch({20, 10}, pulse->heartrateField));
        ASSERT_TRUE(platform::Keyboard::shared().isVisible());
        // The element type is written out because the views have different classes and a bare
        // braced list would not find a common pointer type. Each one's lower edge, in window
        // coordinates, may at most touch the keyboard's top.
        for (const platform::View* view : std::initializer_list<const platform::View*>{
                 pulse->heartrateField, pulse->heartrateFieldDescLabel, pulse->heartrateStartButton})
            EXPECT_LE(view->frameInWindow().maxY(), platform::Keyboard::kFrame.y()) << view->className();
        EXPECT_EQ(platform::Screen(*window).layoutFaults(), std::vector<std::string>{});
        expectNoOverlappingLabels(pulse->view());
        writeScreen(*window, c.name);
        pulse->heartrateField->endEditing();
        EXPECT_FALSE(platform::Keyboard::shared().isVisible());
        EXPECT_EQ(pulse->heartrateField->frame(), field);
        EXPECT_EQ(pulse->heartrateStartButton->frame(), start);
    }
    // Ending an edit without typing changes nothing: the pre-filled 72 stays the only value, and
    // the beat entry adds none.
    EXPECT_EQ(lap().heartrates, std::vector<uint32_t>{72});
}

// The field and the keyboard as the phases change: Start ends an edit before it starts (a rate
// typed while ready is stored, and the phases run), the beat entry gives the field the keyboard,
// and Done, Reset or leaving take it away, storing only a count that was typed and Done; Reset
// and leaving, whatever the field holds, return the timer to its ready mode.
TEST_F(PulseTest, theKeyboardComesAndGoesWithTheEntries) {
    enum Step { Start, Done, Reset, Leave };
    struct Case {
        const char* name;
        bool beatEntry;      // else ready, the field tapped
        const char* unended; // typed without Return: still in the field when the step comes
        Step step;
        std::vector<uint32_t> after;
        int32_t mode;
    };
    // The lap starts each case at 80, so {80} means nothing was stored. A typed rate survives both
    // Start and leaving, as 65 and 66 show, while a count is kept only by Done: 18 x 4 = 72, but
    // the same 18 is dropped by Reset and by leaving.
    const Case cases[] = {
        {"Start while a rate is typed", false, "65", Start, {65}, RAZPulseTimerController::GetReady},
        {"leaving while a rate is typed", false, "66", Leave, {66}, RAZPulseTimerController::Ready},
        {"Done on a typed count", true, "18", Done, {72}, RAZPulseTimerController::Ready},
        {"Done on nothing typed", true, "", Done, {80}, RAZPulseTimerController::Ready},
        {"Reset during the beat entry", true, "18", Reset, {80}, RAZPulseTimerController::Ready},
        {"leaving the beat entry", true, "", Leave, {80}, RAZPulseTimerController::Ready},
        {"leaving the beat entry with a count typed",
         true,
         "18",
         Leave,
         {80},
         RAZPulseTimerController::Ready},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lap().heartrates = {80};
        RAZPulseTimerController* pulse = open();
        ASSERT_NE(pulse, nullptr);
        if (c.beatEntry) {
            tap(pulse->heartrateStartButton);
            // 6 s of getting ready and 16 s up to the closing whistle; the screen stays in view
            // this time, so the beat entry opens the keyboard itself.
            run(22.0);
            ASSERT_EQ(pulse->currentMode, RAZPulseTimerController::BeatEntry);
            EXPECT_TRUE(pulse->heartrateField->isEditing()) << "the counted beats are asked for at once";
        } else {
            pulse->heartrateField->touchesEnded(platform::Touch({20, 10}, pulse->heartrateField));
        }
        ASSERT_TRUE(pulse->heartrateField->isEditing());
        // Puts the text in without Return, so the edit is still open and the step that follows has
        // to end it.
        pulse->heartrateField->setText(c.unended);
        switch (c.step) {
        // One button serves both steps, and the mode it is tapped in decides: in Ready it starts,
        // in the beat entry it resets.
        case Start:
        case Reset:
            tap(pulse->heartrateStartButton);
            break;
        case Done:
            pulse->heartrateDoneButton->tap();
            break;
        case Leave:
            meter->popToRootViewControllerAnimated(false);
            break;
        }
        EXPECT_FALSE(platform::Keyboard::shared().isVisible());
        EXPECT_EQ(lap().heartrates, c.after);
        EXPECT_EQ(pulse->currentMode, c.mode);
        // The timer runs only where a measurement was started; every other case ends at rest with
        // no phase pending.
        EXPECT_EQ(pulse->timer.isValid(), c.mode == RAZPulseTimerController::GetReady);
        if (c.mode == RAZPulseTimerController::GetReady) {
            // The full 6 s bring the first change of phase, which shows that ending the edit did
            // not cancel the Start.
            run(6.0);
            EXPECT_EQ(pulse->currentMode, RAZPulseTimerController::Counting) << "the Start holds";
            // Resets the running measurement, so that the next case opens the screen in Ready and
            // not in the middle of counting.
            tap(pulse->heartrateStartButton);
        }
    }
}

// The counterpart of the test of the field lying clear of the keyboard: after deInit() the field
// must stay put when the keyboard appears. The screen object still exists, as the meter holds it,
// so its field can be touched.
TEST_F(PulseTest, tornDownTheScreenNoLongerFollowsTheKeyboard) {
    RAZPulseTimerController* pulse = open();
    ASSERT_NE(pulse, nullptr);
    const platform::Rect field = pulse->heartrateField->frame();
    pulse->deInit();
    pulse->heartrateField->touchesEnded(platform::Touch({20, 10}, pulse->heartrateField));
    ASSERT_TRUE(platform::Keyboard::shared().isVisible());
    EXPECT_EQ(pulse->heartrateField->frame(), field);
    // The keyboard is shared by the whole program, so it is put away before the test ends.
    pulse->heartrateField->endEditing();
}

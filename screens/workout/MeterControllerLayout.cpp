// The meter's interface: loading it by edition, the lock and unlock re-layouts, touches.

#include "model/Config.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/OutletBinder.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Touch.h"
#include "screens/workout/Graph.h"
#include "screens/workout/MeterController.h"
#include "screens/workout/MeterText.h"

#include <cstdint>
#include <initializer_list>
#include <string>

using platform::View;

namespace {

// Null entries are passed over, so one list can name views that the loaded interface does not
// have.
void setHidden(std::initializer_list<View*> views, bool hidden) {
    for (View* view : views)
        if (view)
            view->setHidden(hidden);
}

void setEnabled(std::initializer_list<platform::Button*> buttons, bool enabled) {
    for (platform::Button* button : buttons)
        if (button)
            button->setEnabled(enabled);
}

void setAlpha(View* view, double alpha) {
    if (view)
        view->setAlpha(alpha);
}

// The move is relative to the present frame, so it has to be undone by exactly one opposite call.
// moveTo sets an absolute position and can be repeated with the same result.
void moveBy(View* view, double dy) {
    if (view)
        view->setFrame(view->frame().offsetBy(0.0, dy));
}

void moveTo(View* view, float y) {
    if (!view)
        return;
    platform::Rect frame = view->frame();
    frame.origin.y = y;
    view->setFrame(frame);
}

// With no view the fallback comes back unchanged. Callers pass the saved position itself, so a
// missing view does not overwrite it.
float top(const View* view, float fallback) {
    return view ? static_cast<float>(view->frame().y()) : fallback;
}

// The edition's interface file; an empty name loads nothing.
std::string interfaceName(const Config& config) {
    // Mode 0 chooses by GPS support, modes 1 and 2 by theme. With the old theme, mode 1 gets
    // raz_Meter and mode 2 gets raz_MeterGPS. A mode not listed, such as 5, yields the empty name.
    switch (config.mode) {
    case 0:
        return config.doesSupportGPS() ? "raz_MeterGPS" : "raz_Meter";
    case 1:
        return config.doUseNewTheme ? "raz_Stridebar" : "raz_Meter";
    case 2:
        return config.doUseNewTheme ? "raz_Stridebar" : "raz_MeterGPS";
    case 3:
    case 4:
        return "raz_Stridebar";
    case 7:
        return "raz_MeterLite";
    default:
        return {};
    }
}

} // namespace

// The modes listed here go without the daily goal, pacer and stopwatch controls. Loading, locking
// and unlocking all ask this, so that they agree on which views to leave hidden or disabled.
bool MeterController::isFreeEdition() const {
    return config->mode == 0 || config->mode == 3 || config->mode == 7;
}

// Loads the interface, then fills in captions, the graph and the lock state on top of it. The
// order matters: the outlets must be set before they are given text, and the original colours must
// be read before the readouts are painted. unloadNib is the counterpart that allows another load.
void MeterController::loadNibBackground() {
    // A second load would leave the first interface's views on show under the new outlets.
    if (isNibLoaded)
        return;
    if (std::string name = interfaceName(*config); !name.empty()) {
        auto loaded = platform::InterfaceLoader::load(name, *this);
        if (loaded)
            m_interface = std::move(*loaded);
        else // The phone would stop the program here; the meter goes on without its outlets.
            platform::warn("Meter: cannot load interface " + name + ": " + loaded.error().message);
    }
    // Set even when the name was empty or the load failed, so methods that test this flag still
    // run with null outlets and must check each one they use. It also stops further load attempts
    // until unloadNib clears it.
    isNibLoaded = true;
    setAlpha(heartIcon, 0.0);
    setMeterText(accelStatusLabel, "meter__ Accel");

    // Mode 1 hides the map and GPS captions and disables both buttons. In the other modes a device
    // without GPS support keeps the captions at half strength and loses just the map button.
    if (config->mode != 1) {
        setMeterText(mapLabel, "meter__ Map");
        setMeterText(gpsStatusLabel, "meter__ GPS");
        if (!config->doesSupportGPS()) {
            setAlpha(gpsStatusLabel, 0.5);
            setAlpha(mapLabel, 0.5);
            setEnabled({mapButton}, false);
        }
    } else {
        setHidden({mapLabel, gpsStatusLabel}, true);
        setEnabled({mapButton, gpsButton}, false);
    }

    // The old theme splits a caption over two labels, such as Lock and Lock_Screen, where the new
    // theme puts the whole text in one.
    bool newTheme = config->doUseNewTheme;
    if (newTheme) {
        setMeterText(lockLabel, "meter__ Lock screen");
    } else {
        setMeterText(lockLabel, "meter__ Lock");
        setMeterText(lockDescLabel, "meter__ Lock_Screen");
    }
    setMeterText(stepsDescLabel, "meter__ Steps");
    setMeterText(caloriesTotalDescLabel, "meter__ Calories");
    setMeterText(totalTimeDescLabel, "meter__ Time (min)");

    if (!isFreeEdition()) {
        setMeterText(goalDescLabel, "meter__ Daily goal:");
        if (newTheme) {
            setMeterText(setGoalLabel, "meter__ Daily goal");
            setMeterText(newLabel, "meter__ Lap & Reset");
        } else {
            setMeterText(setGoalLabel, "meter__ Goal");
            setMeterText(setGoalDescLabel, "meter__ For today");
            setMeterText(newLabel, "meter__ Lap");
            setMeterText(newDescLabel, "meter__ And reset");
        }
    } else {
        // Here the views are hidden; the matching goal, pacer and stopwatch buttons are disabled
        // near the end of this method.
        setHidden({pacerFrameIcon, pacerIcon, stopwatchFrameIcon, bellSign, goalDescLabel, setGoalLabel,
                   setGoalDescLabel},
                  true);
        if (newTheme) {
            setMeterText(newLabel, "meter__ Reset stats");
        } else {
            setMeterText(newLabel, "meter__ Reset");
            setMeterText(newDescLabel, "meter__ Stats");
        }
    }
    updateDailyGoalState();
    setMeterText(graphTimeLabel, "meter__ (min)");
    setMeterText(graphTapLabel, "meter__ Tap to change");
    bool stridebarTitle = config->mode == 2 || config->mode == 3 || config->mode == 4 || config->mode == 7;
    meterController->setTitle(meterText(stridebarTitle ? "meter__ Stridebar" : "meter__ Zirezudiz"));

    // The new graph is moved into graphView, which owns it from then on; the graph member is a
    // plain pointer that lasts as long as that view. It is sent to the back so that the other
    // subviews are drawn over it.
    if (graphView) {
        auto made = std::make_unique<Graph>(graphView->frame());
        made->max = -1.0f;
        made->min = 0.0f;
        made->desired = -1.0f;
        made->setOpaque(false);
        made->gridStep = 20.0f;
        made->xStep = 5.0f;
        made->setAccessibilityIdentifier("graph");
        graph = graphView->addSubview(std::move(made));
        graphView->sendSubviewToBack(*graph);
    }
    // The two titles belong to different control states, so switching the button's selected state
    // is enough to change START to STOP.
    if (startButton) {
        startButton->titleLabel().setTextAlignment(platform::TextAlignment::Center);
        startButton->setTitle(meterText("meter__ START"));
        startButton->setTitle(meterText("meter__ STOP"), platform::ControlState::Selected);
    }
    post(note::hideBusyIndicator);
    if (isFreeEdition())
        setEnabled({dailyGoalButton, pacerButton, stopwatchButton}, false);
    updateHeartratemonitorState();
    // These colours have to come from the fresh interface. updateBig paints bigLabel with
    // bigOrigColor and, in the old theme, turns the mirrored readout white, so reading them later
    // could save a painted colour.
    if (bigLabel)
        bigOrigColor = bigLabel->textColor();
    if (caloriesTotalDescLabel)
        descOrigColor = caloriesTotalDescLabel->textColor();
    if (caloriesTotalLabel)
        valueOrigColor = caloriesTotalLabel->textColor();
    meterController->setHostedView(mainView);
    // Reloaded while the screen is locked: show the locked layout, so the unlock finds what it undoes.
    if (config->isScreenLocked)
        applyLockLayout();
    refresh();
}

void MeterController::meterLockScreen() {
    applyLockLayout();
    refresh();
}

// Runs once for each interface until an unlock or an unload clears the flag. A second run would
// save the already shifted positions as the originals and move the goal strip another step up.
void MeterController::applyLockLayout() {
    if (!isNibLoaded || m_lockLayoutApplied)
        return;
    m_lockLayoutApplied = true;
    bool newTheme = config->doUseNewTheme;
    bool full = !isFreeEdition();
    if (full) {
        setHidden({setGoalLabel, setGoalDescLabel}, true);
        moveGoalBar(-1.0);
    }
    setHidden({mapLabel, newLabel, lockLabel, newDescLabel, lockDescLabel, graphTapLabel, startButton,
               buttonsImageView, pulseFrameIcon, pacerFrameIcon, helpFrameIcon, stopwatchFrameIcon,
               helpButton},
              true);
    // A big label at y 100 goes to 118 in the new theme and to 127 in the old one. bigY is saved
    // before the move and keeps the 100 that meterUnlockScreen puts back.
    double shift = newTheme ? 18.0 : 27.0;
    bigY = top(bigLabel, bigY);
    moveTo(bigLabel, static_cast<float>(bigY + shift));

    if (config->pacerMode == 0)
        setHidden({pacerIcon}, true);
    setEnabled({pulseButton}, false);
    if (!config->doUseHeartSensorMonitor)
        setHidden({pulseStatusView}, true);

    // Only the old theme moves these three icons. Their tops are all saved first, even for an icon
    // that stays put, because the unlock restores the three without asking which one moved.
    if (!newTheme) {
        stopwatchIconY = top(bellSign, stopwatchIconY);
        pacerIconY = top(pacerIcon, pacerIconY);
        pulseIconY = top(pulseStatusView, pulseIconY);
        if (config->stopWatchState != 0)
            moveTo(bellSign, stopwatchIconY + 27.0f);
        else
            setHidden({bellSign}, true);
        // The pacer icon moves up when a pacer is set and the heart-rate monitor is off; the pulse
        // icon moves down in the reverse case. With both active, or neither, the two stay where
        // they are.
        if (config->pacerMode != 0 && !config->isHeartrateMonitorActive)
            moveTo(pacerIcon, pacerIconY - 27.0f);
        if (config->pacerMode == 0 && config->isHeartrateMonitorActive)
            moveTo(pulseStatusView, pulseIconY + 27.0f);
    } else if (config->stopWatchState == 0) {
        setHidden({bellSign}, true);
    }

    // The free editions had these three disabled when the interface was loaded, and the unlock
    // leaves them disabled too.
    if (full)
        setEnabled({dailyGoalButton, pacerButton, stopwatchButton}, false);
    setEnabled({lockScreenButton, accelButton, gpsButton, bgModeButton}, false);
    if (!config->doesSupportGPS())
        setHidden({gpsStatusLabel}, true);
    setAlpha(accelStatusLabel, 0.5);
    setAlpha(gpsStatusLabel, 0.5);
}

// direction -1 moves the strip up for the lock, +1 back down.
void MeterController::moveGoalBar(double direction) {
    // In the new theme the strip moves by 60 and its progress label by 65; in the old theme all
    // four views move by 45. The theme is read on each call, so lock and unlock must see the same
    // setting for the distances to cancel out.
    if (config->doUseNewTheme) {
        // The casts give the list a single element type; without them the loop could not deduce
        // one from the different view pointers.
        for (View* view : {static_cast<View*>(goalDescLabel), static_cast<View*>(goalFinishLabel),
                           static_cast<View*>(progressLeft), static_cast<View*>(progressRight),
                           static_cast<View*>(progressCenter), static_cast<View*>(progressCenterBg)})
            moveBy(view, 60.0 * direction);
        moveBy(goalProgressLabel, 65.0 * direction);
        return;
    }
    for (View* view : {static_cast<View*>(goalDescLabel), static_cast<View*>(goalProgressBar),
                       static_cast<View*>(goalProgressLabel), static_cast<View*>(goalFinishLabel)})
        moveBy(view, 45.0 * direction);
}

void MeterController::meterUnlockScreen() {
    bool full = !isFreeEdition();
    // Only a layout that this interface was given is undone; one loaded after the lock was never moved.
    if (m_lockLayoutApplied) {
        // Cleared so that the next lock is applied again, and so that a repeated unlock does not
        // push the goal strip down a second time.
        m_lockLayoutApplied = false;
        if (full)
            moveGoalBar(1.0);
        moveTo(bigLabel, bigY);
        if (!config->doUseNewTheme) {
            moveTo(bellSign, stopwatchIconY);
            moveTo(pulseStatusView, pulseIconY);
            moveTo(pacerIcon, pacerIconY);
        }
    }
    // From here on the steps run whether or not a layout was undone. They set fixed states, not
    // offsets, so repeating them on an interface that was never locked does not displace anything.
    if (full)
        setHidden({setGoalLabel, setGoalDescLabel}, false);
    setHidden({mapLabel, newLabel, lockLabel, newDescLabel, lockDescLabel, graphTapLabel, startButton,
               buttonsImageView, helpButton},
              false);
    setEnabled({pulseButton}, true);
    setHidden({pulseStatusView}, false);
    if (!config->doUseNewTheme) {
        setHidden({pulseFrameIcon, helpFrameIcon}, false);
        if (full)
            setHidden({pacerFrameIcon, stopwatchFrameIcon}, false);
    }
    // With this setting an unlock also pauses the workout, and the countdown timer is stopped so
    // that it does not fire after the pause.
    if (config->pauseOnUnlock) {
        setPause(true);
        countDownTimer.invalidate();
    }
    if (full) {
        setEnabled({dailyGoalButton, pacerButton, stopwatchButton}, true);
        setHidden({bellSign, pacerIcon}, false);
    }
    setEnabled({lockScreenButton, gpsButton, accelButton, bgModeButton}, true);
    setHidden({gpsStatusLabel}, false);
    setAlpha(accelStatusLabel, 1.0);
    // Without GPS support the label stays at the half strength that loading and locking gave it.
    if (config->doesSupportGPS())
        setAlpha(gpsStatusLabel, 1.0);
    refresh();
}

// The point is measured from the view's own origin, so it is compared with the size and not with
// the frame's position. The edges count as inside: on a view 80 wide, x = 80 hits and 80.5 misses.
bool MeterController::checkTouchView(const View& view, const platform::Touch& touch) const {
    platform::Point p = touch.locationInView(view);
    return p.x >= 0.0 && p.x <= view.frame().width() && p.y >= 0.0 && p.y <= view.frame().height();
}

void MeterController::touchesEnded(const platform::Touch& touch) {
    // Posted before the checks below, so a touch on the locked screen, or with another screen on
    // top, restarts the timer too.
    post(note::resetAutoLockTimer);
    if (config->isScreenLocked)
        return;
    if (topViewController() != meterController.get())
        return;
    auto hits = [&](const View* view) { return view && checkTouchView(*view, touch); };
    // Stores the mode first and then starts the fade, so the refresh halfway through fadeInBig
    // already works with the new choice.
    auto choose = [&](const View* plate, uint32_t mode) {
        if (!hits(plate))
            return;
        config->bigDisplayMode = mode;
        post(note::playClick);
        fadeInBig();
    };
    choose(stepsBack, 0);
    choose(distanceBack, 1);
    choose(caloriesBack, 2);
    choose(timeBack, 3);
    choose(speedBack, 5);
    // This plate stands for heart rate or average speed, depending on the setting, just as
    // updateAvgValues fills its label. updateBig turns a stored 6 back into 4 once heart rate is
    // switched off.
    choose(avgSpeedBack, config->showHeartrate ? 6 : 4);
    if (hits(graph)) {
        // The fifth graph joins the cycle when there are heart-rate readings or an active monitor:
        // 0, 1, 2, 3, 4, then 0. Otherwise the cycle turns back to 0 after 3.
        int32_t highest = (!config->currentHeartrate.empty() || config->isHeartrateMonitorActive) ? 4 : 3;
        // A stored mode out of range is mended by the next graph update, as written. Only the
        // largest 32-bit mode (which an edited settings file alone can hold) is kept from adding
        // one: a signed overflow, which C++ leaves undefined, so it goes to 0 instead.
        bool next = config->mainGraphMode != highest && config->mainGraphMode < INT32_MAX;
        config->mainGraphMode = next ? config->mainGraphMode + 1 : 0;
        post(note::playClick);
        fadeInGraph();
    }
}

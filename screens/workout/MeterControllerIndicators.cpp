// The meter's status pictures: location and accelerometer state, the step and location blinks,
// the alarm, pacer and heart-rate icons with their pulses.

#include "model/Config.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewAnimation.h"
#include "screens/workout/MeterController.h"

#include <string>

namespace {

// The alarm and pacer pulses: a single-precision 0.4 s each way.
constexpr double kPulseDuration = static_cast<double>(0.4f);

// Outlets are null once clearOutlets has run, so these small helpers skip a null view and their
// callers need no checks of their own.
void setImage(platform::ImageView* view, const std::string& name) {
    if (view)
        view->setImage(platform::Image::imageNamed(name));
}

void setLevel(platform::ImageView* view, int level) {
    setImage(view, "raz_level_" + std::to_string(level) + ".png");
}

void setVisible(platform::View* view, bool visible) {
    if (view)
        view->setHidden(!visible);
}

void setHighlighted(platform::ImageView* view, bool highlighted) {
    if (view)
        view->setHighlighted(highlighted);
}

// Plays the first half of a pulse: the icon jumps to opaque, then fades to clear. The second half
// is passed in as back and starts only when the fade reports that it finished, so an interrupted
// fade does not start the return.
void pulse(MeterController* owner, platform::ImageView* icon, const char* name, std::function<void()> back) {
    if (icon)
        icon->setAlpha(1.0);
    platform::ViewAnimation::animate(
        {.name = name, .duration = kPulseDuration, .owner = owner},
        [icon] {
            if (icon)
                icon->setAlpha(0.0);
        },
        [back = std::move(back)](bool finished) {
            if (finished)
                back();
        });
}

// The second half of a pulse: back to opaque, nothing after it.
void pulseBack(MeterController* owner, platform::ImageView* icon, const char* name) {
    platform::ViewAnimation::animate({.name = name, .duration = kPulseDuration, .owner = owner}, [icon] {
        if (icon)
            icon->setAlpha(1.0);
    });
}

} // namespace

// Two separate settings drive this: bgStatus picks the colour of the mode button and the bottom
// bar, while gpsStatus decides whether the description and the level picture are visible. The
// level picture itself comes from the signal strength, set at the end.
void MeterController::updateGPSStatus() {
    const char* colour = nullptr;
    switch (config->bgStatus) {
    case 0:
    case 1:
    case 7:
        colour = "grey";
        break;
    case 2:
        colour = "red";
        break;
    case 4:
        colour = "yellow";
        break;
    case 5:
        colour = "green";
        break;
    // A status not listed, such as 3 or 6, leaves colour null, so the button and the bar keep the
    // pictures they had.
    default:
        break;
    }
    if (colour) {
        if (bgModeButton)
            bgModeButton->imageView().setImage(
                platform::Image::imageNamed(std::string("raz_bg_mode_") + colour + ".png"));
        // The bar has a separate picture for the locked screen: status 5 while locked gives
        // raz_stridebar_bottom_green_locked.png. A change of the lock therefore reaches the bar
        // only when this method runs again.
        setImage(bottomBackground, std::string("raz_stridebar_bottom_") + colour +
                                       (config->isScreenLocked ? "_locked.png" : ".png"));
    }
    // Status 4 shows the level without the description, 5 and 6 show both, and lower values hide
    // both. Above 6 the visibility stays as it was.
    if (config->gpsStatus <= 6) {
        setVisible(gpsDescLabel, config->gpsStatus >= 5);
        setVisible(gpsLevelIndicator, config->gpsStatus >= 4);
    }
    updateGPSSignalStength();
}

void MeterController::updateGPSSignalStength() {
    // A strength of 3 shows raz_level_3.png. Outside 0 to 5 the last picture stays, so no name is
    // built for a level beyond that range.
    if (config->gpsSignalStrength >= 0 && config->gpsSignalStrength <= 5)
        setLevel(gpsLevelIndicator, config->gpsSignalStrength);
}

void MeterController::updateAccelStatus() {
    uint32_t status = config->accelStatus;
    // Zero and values above 5 change nothing: the text colour, the visibility and the picture stay
    // from the last accepted status.
    if (status < 1 || status > 5)
        return;
    platform::Color colour = status == 3   ? platform::Color::greenColor()
                             : status == 4 ? platform::Color::redColor()
                                           : platform::Color::whiteColor();
    if (accelDescLabel)
        accelDescLabel->setTextColor(colour);
    // Status 1 hides the indicator and leaves its picture alone. Status 4 shows level 0, while 2,
    // 3 and 5 show level 3, the level at which the step blink also ends.
    setVisible(accelLevelIndicator, status != 1);
    if (status == 4)
        setLevel(accelLevelIndicator, 0);
    else if (status != 1)
        setLevel(accelLevelIndicator, 3);
}

// Chains are never cancelled: steps closer than 0.3 s interleave and the last image set wins.
void MeterController::blinkAccelUpdateIndicator() {
    // The blink goes through levels 4, 5, 4 and back to 3, with 0.1 s between steps. The queued
    // closures hold a bare this, so they must not run after the controller is destroyed.
    setLevel(accelLevelIndicator, 4);
    m_blinks.performAfterDelay(0.1, [this] { blinkAccelUpdateIndicatorStage2(); });
}

void MeterController::blinkAccelUpdateIndicatorStage2() {
    setLevel(accelLevelIndicator, 5);
    m_blinks.performAfterDelay(0.1, [this] { blinkAccelUpdateIndicatorStage3(); });
}

void MeterController::blinkAccelUpdateIndicatorStage3() {
    setLevel(accelLevelIndicator, 4);
    m_blinks.performAfterDelay(0.1, [this] { turnOffAccelUpdateIndicator(); });
}

void MeterController::turnOffAccelUpdateIndicator() {
    setLevel(accelLevelIndicator, 3);
}

void MeterController::blinkGPSUpdateIndicator() {
    // This blink uses the view's highlighted state, not a picture swap. A second blink within 0.2
    // s does not lengthen the first, because the earlier delayed step still switches the highlight
    // off.
    setHighlighted(gpsUpdateIndicator, true);
    m_blinks.performAfterDelay(0.2, [this] { turnOffGPSUpdateIndicator(); });
}

void MeterController::turnOffGPSUpdateIndicator() {
    setHighlighted(gpsUpdateIndicator, false);
}

void MeterController::updateStopwatchState() {
    if (!isNibLoaded || !bellSign)
        return;
    bool theme = config->doUseNewTheme;
    // State 2 is the red bell, 1 the green one, and 0 returns to the plain picture. The
    // highlighted picture is replaced before the highlight goes on, so the bell does not light up
    // in the colour of the previous state.
    switch (config->stopWatchState) {
    case 2:
        bellSign->setHighlightedImage(
            platform::Image::imageNamed(theme ? "raz_stridebar_alarm_red.png" : "raz_bell-red.png"));
        bellSign->setHighlighted(true);
        break;
    case 1:
        bellSign->setHighlightedImage(
            platform::Image::imageNamed(theme ? "raz_stridebar_alarm_green.png" : "raz_bell-green.png"));
        bellSign->setHighlighted(true);
        break;
    case 0:
        bellSign->setHighlighted(false);
        break;
    default:
        break;
    }
}

void MeterController::updatePacerState() {
    // Modes 1 to 3 light the icon and 0 turns it off; a mode above 3 is ignored and the icon keeps
    // its state.
    if (!isNibLoaded || config->pacerMode > 3)
        return;
    setHighlighted(pacerIcon, config->pacerMode != 0);
}

void MeterController::updateHeartratemonitorState() {
    if (!isNibLoaded)
        return;
    setHighlighted(pulseStatusView, config->isHeartrateMonitorActive);
}

// In spite of the name, this half takes the bell from opaque to clear; fadeOutAlarmIndicator then
// brings it back. The pacer pair below works the same way.
void MeterController::fadeInAlarmIndicator() {
    pulse(this, bellSign, "fadeInAlarmIndicator", [this] { fadeOutAlarmIndicator(); });
}

void MeterController::fadeOutAlarmIndicator() {
    pulseBack(this, bellSign, "fadeOutAlarmIndicator");
}

void MeterController::fadeInPacerIndicator() {
    pulse(this, pacerIcon, "fadeInPacerIndicator", [this] { fadeOutPacerIndicator(); });
}

void MeterController::fadeOutPacerIndicator() {
    pulseBack(this, pacerIcon, "fadeOutPacerIndicator");
}

// A heartbeat is a single fade, unlike the two-part pulses: the icon drops to clear at once and
// fades back in. The outlet is read again inside the closure, so it is skipped if it has been
// cleared by then.
void MeterController::processHeartbeat() {
    if (pulseStatusView)
        pulseStatusView->setAlpha(0.0);
    platform::ViewAnimation::animate({.name = "processHeartbeat", .owner = this}, [this] {
        if (pulseStatusView)
            pulseStatusView->setAlpha(1.0);
    });
}

void MeterController::proximityChanged() {
    if (isNibLoaded)
        refresh();
}

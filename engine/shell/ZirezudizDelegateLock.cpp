// The application's own screen lock: a panel over the tab bar with a slide-to-unlock control
// that also starts a new lap when slid to the end and back.

#include "engine/shell/ZirezudizDelegate.h"
#include "model/Config.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewAnimation.h"

namespace {

// Shows and removes the lock panel and turns the movements of its slide control into an unlock or
// a new lap. Locking sets isScreenLocked, loads a new panel and slides it in; unlocking clears the
// flag and slides it out, with the animation callbacks fixing its position and finally removing
// it. Reaching the end arms doStartNewLap, and returning to the start while armed starts a lap.
// Letting go at the end unlocks; letting go elsewhere sends the control and its label back.
constexpr const char* kMoveLock = "animateUnlockerMoveLock";
// Each name is both the animation's key on the layer and the "name" value by which the callbacks
// tell the directions apart.
constexpr const char* kMoveUnlock = "animateUnlockerMoveUnLock";

std::string localized(const char* key) {
    return platform::Bundle::main().localizedStringForKey(key);
}

void moveTo(platform::View& view, double y) {
    platform::Rect frame = view.frame();
    frame.origin.y = y;
    view.setFrame(frame);
}

// The animation is removed after its 0.2 seconds and the layer then shows the view's own frame, so
// animationDidStart has to move that frame to the end position.
platform::LayerAnimation slide(platform::LayerAnimationDelegate* delegate, const char* name,
                               platform::Point from, platform::Point to) {
    auto group =
        platform::LayerAnimation::group({platform::LayerAnimation::basic("position", from, to)}, 0.2);
    group.timingFunction = "easeIn";
    group.delegate = delegate;
    group.removedOnCompletion = true;
    group.setValue("name", name);
    return group;
}

// Editions 0, 3 and 7 have no lap start on the lock panel.
bool slideStartsLaps(int32_t mode) {
    return mode != 0 && mode != 3 && mode != 7;
}

} // namespace

// The pointers are cleared before the interface that held their views is released. If loading
// fails they stay null, which is why their users test them.
void ZirezudizDelegate::loadUnlocker() {
    unlockerView = nullptr;
    unlockerLabel = nullptr;
    lockedLabel = nullptr;
    unlockScrollView = nullptr;
    unlockView = nullptr;
    unlockImageView = nullptr;
    // The previous panel goes with its interface; it has left the screen by now.
    m_unlockerInterface.reset();
    if (auto loaded = platform::InterfaceLoader::load("raz_Unlocker", *this))
        m_unlockerInterface = std::move(*loaded);
}

void ZirezudizDelegate::lockScreenManual(bool withAnimationAndSound) {
    // A second lock would reload the panel while it is on screen.
    if (config->isScreenLocked)
        return;
    config->isScreenLocked = true;
    post(note::meterLockScreen);

    loadUnlocker();
    if (unlockerLabel) {
        unlockerLabel->setText(localized("meter__ Slide to unlock"));
        // Colour and frame are taken from the new panel before anything changes them;
        // sendUnlockLabelRight2 restores both.
        unlockerLabelOriginalColor = unlockerLabel->textColor();
        unlockerLabelRectRight = unlockerLabel->frame();
        unlockerLabelRectLeft = unlockerLabelRectRight;
        unlockerLabelRectLeft.origin.x = 0;
    }
    if (unlockScrollView && unlockView) {
        // The content is as high as the scroll view itself, so there is nothing to scroll
        // vertically.
        unlockScrollView->setContentSize(
            {unlockView->frame().size.width, unlockScrollView->frame().size.height});
        unlockScrollView->setContentOffset({0, 0});
    }
    if (unlockerLabel) {
        unlockerLabel->setTextColor(unlockerLabelOriginalColor);
        unlockerLabel->setFrame(unlockerLabelRectRight);
    }
    // Without its interface file there is no panel to show; the lock still sounds.
    if (unlockerView) {
        // Placed low before it is added, so the panel does not show at its final height before the
        // slide begins.
        moveTo(*unlockerView, 481);
        rootController->view().addHostedSubview(*unlockerView);
        if (withAnimationAndSound)
            unlockerView->layer().addAnimation(slide(this, kMoveLock, {160, 551}, {160, 435}), kMoveLock);
        else
            moveTo(*unlockerView, 385);
    }
    if (withAnimationAndSound)
        playLock();
}

// The flag changes at once, but an animated panel stays in place until animationDidStop removes it
// and plays the sound. The path without animation is silent.
void ZirezudizDelegate::unLockScreenManual(bool withAnimationAndSound) {
    if (!config->isScreenLocked)
        return;
    config->isScreenLocked = false;
    post(note::meterUnlockScreen);
    if (unlockerView) {
        if (withAnimationAndSound)
            unlockerView->layer().addAnimation(slide(this, kMoveUnlock, {160, 435}, {160, 551}), kMoveUnlock);
        else if (unlockerView->superview())
            (void)unlockerView->removeFromSuperview();
    }
    // The countdown fires once and is spent by locking, so unlocking starts a new one.
    resetAutoLockTimer();
}

// Layer positions are 50 points below the frame's top: 435 goes with 385, and 551 with 501.
void ZirezudizDelegate::animationDidStart(const platform::LayerAnimation& animation) {
    if (!unlockerView)
        return;
    const std::string name = animation.valueForKey("name");
    if (name == kMoveLock)
        moveTo(*unlockerView, 385);
    else if (name == kMoveUnlock)
        moveTo(*unlockerView, 501);
}

// The finished flag is ignored, so an unlock slide that was cut short still removes the panel. If
// it has already been removed, no sound plays.
void ZirezudizDelegate::animationDidStop(const platform::LayerAnimation& animation, bool) {
    if (animation.valueForKey("name") != kMoveUnlock)
        return;
    if (unlockerView && unlockerView->superview()) {
        (void)unlockerView->removeFromSuperview();
        playUnLock();
    }
}

namespace {

// The end is reached when the content is dragged at least (W - K - 19) points to the right.
bool atEnd(const platform::ScrollView& scrollView, const platform::View* content,
           const platform::View* knob) {
    const double w = content ? content->frame().size.width : 0.0;
    const double k = knob ? knob->frame().size.width : 0.0;
    // Dragging right makes the offset negative. With a content width of 300 and a knob of 60, the
    // end is at -221: -221 counts, -220 does not.
    return scrollView.contentOffset().x <= -(w - k - 19);
}

} // namespace

void ZirezudizDelegate::scrollViewDidScroll(platform::ScrollView& scrollView) {
    if (!slideStartsLaps(config->mode))
        return;
    if (atEnd(scrollView, unlockView, unlockImageView)) {
        doStartNewLap = true;
        sendUnlockLabelLeft();
    }
    // Offsets of -100, -221, -50, 0 with the sizes 300 and 60 arm at -221 and start the lap at 0;
    // -100 and then 0 starts none.
    if (scrollView.contentOffset().x == 0 && doStartNewLap) {
        // Disarmed at once: one slide to the end and back starts one lap, however many scroll
        // reports arrive at the start before the finger lets go.
        doStartNewLap = false;
        startNewLap();
    }
}

// Without deceleration no later end report comes, so the release is handled here.
void ZirezudizDelegate::scrollViewDidEndDragging(platform::ScrollView& scrollView, bool willDecelerate) {
    if (!willDecelerate)
        scrollViewDidEndDecelerating(scrollView);
}

void ZirezudizDelegate::scrollViewDidEndDecelerating(platform::ScrollView& scrollView) {
    // Disarmed before the control is sent back, or its arrival at 0 would start a lap.
    doStartNewLap = false;
    if (atEnd(scrollView, unlockView, unlockImageView)) {
        unLockScreenManual(true);
        return;
    }
    sendUnlockLabelRight();
    scrollView.setContentOffset({0, 0}, true);
}

void ZirezudizDelegate::scrollViewWillBeginDecelerating(platform::ScrollView& scrollView) {
    // Scrolling to the current offset stops the momentum, so the release is judged about where the
    // finger let go.
    scrollView.setContentOffset(scrollView.contentOffset(), true);
}

void ZirezudizDelegate::fadeUnlockLabelOut(void (ZirezudizDelegate::*then)()) {
    if (!unlockerLabel)
        return;
    // Starts from full opacity even if an earlier fade stopped halfway.
    unlockerLabel->setAlpha(1.0);
    platform::ViewAnimation::animate(
        {.name = "", .owner = this}, [this] { unlockerLabel->setAlpha(0.0); },
        [this, then](bool) { (this->*then)(); });
}

void ZirezudizDelegate::fadeUnlockLabelIn(const char* textKey, platform::Color color, platform::Rect frame) {
    // Tested again because this runs after the fade-out, and loadUnlocker may have cleared the
    // pointer meanwhile.
    if (!unlockerLabel)
        return;
    // Text, colour and place change while the label is transparent, so no jump is seen.
    unlockerLabel->setText(localized(textKey));
    unlockerLabel->setTextColor(color);
    unlockerLabel->setFrame(frame);
    platform::ViewAnimation::animate({.name = "", .owner = this}, [this] { unlockerLabel->setAlpha(1.0); });
}

void ZirezudizDelegate::sendUnlockLabelLeft() {
    fadeUnlockLabelOut(&ZirezudizDelegate::sendUnlockLabelLeft2);
}

void ZirezudizDelegate::sendUnlockLabelLeft2() {
    fadeUnlockLabelIn("meter__ Slide back\nfor new lap", platform::Color::redColor(), unlockerLabelRectLeft);
}

void ZirezudizDelegate::sendUnlockLabelRight() {
    fadeUnlockLabelOut(&ZirezudizDelegate::sendUnlockLabelRight2);
}

void ZirezudizDelegate::sendUnlockLabelRight2() {
    fadeUnlockLabelIn("meter__ Slide to unlock", unlockerLabelOriginalColor, unlockerLabelRectRight);
}

// setupObservers has no route for this notification; the lap is left to other listeners.
void ZirezudizDelegate::startNewLap() {
    post(note::startNewLap);
}

/*
 * Fills a modal warning screen with localized texts and pictures once, at creation, and reacts to
 * its two choices. The visible buttons do no work of their own: each passes its tap to the
 * matching bar item, and both items lead to one handler. That handler tells them apart by address,
 * changes the setting if asked, and closes the screen.
 */
#include "screens/workout/LockWarning.h"

#include "model/Config.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/OutletBinder.h"
#include "screens/workout/MeterText.h"

LockWarning::LockWarning(Config& config_) : NibViewController("raz_LockWarning"), config(&config_) {
    // Asks for the view at once so that the interface is loaded and the outlets are bound. The
    // code below skips outlets that are null, so without this the screen would stay unfilled.
    view();
    if (lockDetectorDoNotShowButton)
        lockDetectorDoNotShowButton->setTitle(meterText("main__ Do not show again"));
    if (lockDetectorDismissButton)
        lockDetectorDismissButton->setTitle(meterText("main__ Dismiss"));
    // Copies the title from the bar item, so it has to come after the items have received theirs.
    if (doNotShowTap && lockDetectorDoNotShowButton)
        doNotShowTap->setTitle(lockDetectorDoNotShowButton->title());
    if (dismissTap && lockDetectorDismissButton)
        dismissTap->setTitle(lockDetectorDismissButton->title());
    setMeterText(lockWarningOopsLabel, "main__ Oops!");
    setMeterText(
        lockWarningMainLabel,
        "main__ Looks like you have locked the device\nusing it's lock/sleep button or the zirezudiz\nwas "
        "interrupted by some long event like incoming\ncall. Zirezudiz can not count steps because the\n"
        "accelerometer is blocked in such cases");
    setMeterText(lockWarningSleepLabel, "main__ Do not press Sleep\nbutton when zirezudiz\nis running");
    setMeterText(lockWarningHomeLabel, "main__ Do not press Home\nbutton since it will quit\npedometer");
    setMeterText(lockWarningCorrectLabel, "main__ Please use internal\nlock button\nto lock the screen");
    // Read once: a later change of theme does not reach a screen that already exists.
    bool theme = config->doUseNewTheme;
    setMeterPicture(dontLockImage, theme ? "lock_detector__ stridebar_dont_press_sleep"
                                         : "lock_detector__ dont_press_sleep");
    setMeterPicture(dontHomeImage,
                    theme ? "lock_detector__ stridebar_dont_press_home" : "lock_detector__ dont_press_home");
    setMeterPicture(useInternalLockImage, theme ? "lock_detector__ stridebar_use_internal_lock"
                                                : "lock_detector__ use_internal_lock");
}

// The strings are the names used in the interface, so renaming a member must leave them as they
// are.
void LockWarning::bindNibOutlets(platform::OutletBinder& b) {
    b.outlet("lockWarningOopsLabel", lockWarningOopsLabel);
    b.outlet("lockWarningMainLabel", lockWarningMainLabel);
    b.outlet("lockWarningSleepLabel", lockWarningSleepLabel);
    b.outlet("lockWarningHomeLabel", lockWarningHomeLabel);
    b.outlet("lockWarningCorrectLabel", lockWarningCorrectLabel);
    b.outlet("lockDetectorDoNotShowButton", lockDetectorDoNotShowButton);
    b.outlet("lockDetectorDismissButton", lockDetectorDismissButton);
    b.outlet("dontLockImage", dontLockImage);
    b.outlet("dontHomeImage", dontHomeImage);
    b.outlet("useInternalLockImage", useInternalLockImage);
    b.outlet("doNotShowTap", doNotShowTap);
    b.outlet("dismissTap", dismissTap);
    b.itemAction("buttonPressed", [this](platform::BarButtonItem& sender) { buttonPressed(sender); });
    // Goes through the item's tap rather than calling buttonPressed, since the handler recognises
    // only the bar items as senders.
    b.action("doNotShowTapped", [this](platform::Control&) {
        if (lockDetectorDoNotShowButton)
            lockDetectorDoNotShowButton->tap();
    });
    b.action("dismissTapped", [this](platform::Control&) {
        if (lockDetectorDismissButton)
            lockDetectorDismissButton->tap();
    });
}

// Turning the detector off is the only change made to the settings; dismissing leaves them alone.
// An unknown sender returns early and the screen stays open.
void LockWarning::buttonPressed(platform::BarButtonItem& sender) {
    if (&sender == lockDetectorDoNotShowButton)
        config->lockDetectorTimeout = 0;
    else if (&sender != lockDetectorDismissButton)
        return;
    dismissModalViewControllerAnimated(true);
}

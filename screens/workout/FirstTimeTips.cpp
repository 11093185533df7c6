/*
 * Fills the tips screen once, in the constructor, with translated texts and with pictures that
 * depend on the theme. From then on the only event is closing: the visible button forwards its tap
 * to the bar item, whose action reaches buttonPressed. That dismisses the screen, shows a
 * brightness warning on some device types and then posts the notification.
 */
#include "screens/workout/FirstTimeTips.h"

#include "model/Config.h"
#include "model/DeviceHardware.h"
#include "model/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/OutletBinder.h"
#include "screens/workout/MeterText.h"

FirstTimeTips::FirstTimeTips(Config& config_) : NibViewController("raz_FirstTimeTips"), config(&config_) {
    // Asking for the view loads the interface, which binds the outlets used below. The base class
    // is fully constructed by now, so the call to bindNibOutlets reaches this class's override.
    view();
    bool theme = config->doUseNewTheme;
    if (theme && bg)
        bg->setImage(platform::Image::imageNamed("raz_stridebar_full_background.png"));
    setMeterText(dontPressSleepLabel, "first_time_tips__ Sleep will stop\nthe pedometer");
    setMeterText(dontPressHomeLabel, "first_time_tips__ Home will stop\nthe pedometer");
    setMeterText(useInternalLockLabel, "first_time_tips__ Use internal screen\nlock instead");
    setMeterText(lockThePocketLabel, "first_time_tips__ Lock the pocket\nto secure the device");
    setMeterText(bestPlacementLabel, "first_time_tips__ Best placement");
    setMeterText(normalPlacementLabel, "first_time_tips__ Normal placement");
    setMeterText(nonrecommendedPlacementLabel, "first_time_tips__ Non-recommended placement");
    setMeterText(titleLabel, "first_time_tips__ Accelerometer tips");
    // The visible button takes its caption from the bar item it stands in for, so the interface
    // needs to hold that text only once.
    if (dismissTap && dismissButton)
        dismissTap->setTitle(dismissButton->title());
    // Three of the pictures have a variant for the new theme; the pocket picture further down is
    // the same in both.
    setMeterPicture(dontPressSleepImage, theme ? "first_time_tips__ stridebar_dont_press_sleep"
                                               : "first_time_tips__ dont_press_sleep");
    setMeterPicture(dontPressHomeImage, theme ? "first_time_tips__ stridebar_dont_press_home"
                                              : "first_time_tips__ dont_press_home");
    setMeterPicture(useInternalLockImage, theme ? "first_time_tips__ stridebar_use_internal_lock"
                                                : "first_time_tips__ use_internal_lock");
    setMeterPicture(lockThePocketImage, "first_time_tips__ lock_the_pocket");
}

void FirstTimeTips::bindNibOutlets(platform::OutletBinder& b) {
    b.outlet("bg", bg);
    b.outlet("titleLabel", titleLabel);
    b.outlet("dismissButton", dismissButton);
    b.outlet("dontPressSleepLabel", dontPressSleepLabel);
    b.outlet("dontPressSleepImage", dontPressSleepImage);
    b.outlet("dontPressHomeLabel", dontPressHomeLabel);
    b.outlet("dontPressHomeImage", dontPressHomeImage);
    b.outlet("useInternalLockLabel", useInternalLockLabel);
    b.outlet("useInternalLockImage", useInternalLockImage);
    b.outlet("lockThePocketLabel", lockThePocketLabel);
    b.outlet("lockThePocketImage", lockThePocketImage);
    b.outlet("bestPlacementLabel", bestPlacementLabel);
    b.outlet("normalPlacementLabel", normalPlacementLabel);
    b.outlet("nonrecommendedPlacementLabel", nonrecommendedPlacementLabel);
    b.outlet("dismissTap", dismissTap);
    b.itemAction("buttonPressed", [this](platform::BarButtonItem& sender) { buttonPressed(sender); });
    b.action("dismissTapped", [this](platform::Control&) {
        // Tapping the bar item instead of calling buttonPressed directly gives both routes the
        // same sender, which the check in buttonPressed relies on.
        if (dismissButton)
            dismissButton->tap();
    });
}

void FirstTimeTips::buttonPressed(platform::BarButtonItem& sender) {
    if (&sender != dismissButton)
        return;
    dismissModalViewControllerAnimated(true);
    int32_t type = DeviceHardware().platformType();
    // The platform type picks the devices that get the warning: 10 counts as iPodTouch and 16 as
    // iPad, while 12 lies between the ranges and gets none.
    bool iPodTouch = type == 3 || (type >= 9 && type <= 11) || type == 13;
    bool iPad = type >= 14 && type <= 21;
    if (iPodTouch || iPad) {
        // The alert is held in a member because it has to outlast this function, and it reports
        // back to this object as its delegate.
        brightnessAlert = std::make_unique<platform::AlertView>(
            meterText("main__ iPod Touch & iPad Warning"),
            meterText(
                "main__ To keep your battery time longer, please set minimal brightness when using "
                "Zirezudiz. "
                "Unfortunately there is no possibility to dim the screen on iPod Touch and iPad devices"),
            this, meterText("main__ Dismiss"));
        brightnessAlert->show();
    }
    // Posted on each dismissal through the button, whether or not the device got the warning.
    platform::post(note::firstTimeTipsDismissed);
}

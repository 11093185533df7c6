/*
 * Fills a page loaded from a nib with its localized texts once, at construction, and closes it on
 * request. Loading the view binds the outlets, which the constructor then fills in. Both dismiss
 * controls lead to buttonPressed, which closes the page for the bar button only.
 */
#include "screens/more/GMPGPSTips.h"

#include "model/Config.h"
#include "platform/foundation/Bundle.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/OutletBinder.h"

GMPGPSTips::GMPGPSTips(Config& config_) : NibViewController("raz_GPSTips"), config(&config_) {
    // Has to come first: the outlets are null until the view is loaded and bindNibOutlets has run,
    // and the null tests below would then silently skip every text.
    view();
    if (config->doUseNewTheme && bg)
        bg->setImage(platform::Image::imageNamed("raz_stridebar_full_background.png"));
    struct {
        platform::Label* label;
        const char* key;
    } const texts[] = {
        {titleLabel, "first_time_tips__ GPS tips"},
        {powerLabel, "first_time_tips__ GPS consume a lot\nof power"},
        {clearSkyLabel, "first_time_tips__ GPS very depends\non clear sky view"},
        {delayLabel, "first_time_tips__ GPS data has delay\nbased on current accuracy"},
        {slowStartLabel, "first_time_tips__ GPS requires some time\nto obtain first position"},
        {warningLabel, "first_time_tips__ GPS_TIPS_WARNING"},
    };
    for (const auto& t : texts)
        if (t.label)
            t.label->setText(platform::Bundle::main().localizedStringForKey(t.key, ""));
    if (dismissTap && dismissButton)
        dismissTap->setTitle(dismissButton->title());
}

// The quoted names have to match the ones used in the nib.
void GMPGPSTips::bindNibOutlets(platform::OutletBinder& b) {
    b.outlet("bg", bg);
    b.outlet("dismissButton", dismissButton);
    b.outlet("dismissTap", dismissTap);
    b.outlet("titleLabel", titleLabel);
    b.outlet("powerLabel", powerLabel);
    b.outlet("clearSkyLabel", clearSkyLabel);
    b.outlet("delayLabel", delayLabel);
    b.outlet("slowStartLabel", slowStartLabel);
    b.outlet("warningLabel", warningLabel);
    b.itemAction("buttonPressed", [this](platform::BarButtonItem& sender) { buttonPressed(sender); });
    // Passes the press on as a tap of dismissButton, since buttonPressed ignores any other sender.
    b.action("dismissTapped", [this](platform::Control&) {
        if (dismissButton)
            dismissButton->tap();
    });
}

void GMPGPSTips::buttonPressed(platform::BarButtonItem& sender) {
    if (&sender == dismissButton)
        dismissModalViewControllerAnimated(true);
}

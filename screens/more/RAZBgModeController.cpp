/*
 * Shows which background-mode state currently applies by dimming the legend rows that do not match
 * it. The constructor loads the page, which binds the outlets, and then fills in the localised
 * texts. At each appearance the status in Config is mapped to a row, and the views of that row are
 * set to full opacity while the other rows go to half. Nothing here writes to Config. Closing goes
 * through one handler, whether the bar item or the plain button is used.
 */
#include "screens/more/RAZBgModeController.h"

#include "model/Config.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/OutletBinder.h"

namespace {

// Tolerates an outlet that the page did not supply, so a missing label simply goes without text.
// The key is looked up exactly as written, including its line breaks, so changing a key here also
// means changing it in the string tables.
void setText(platform::Label* label, const char* key) {
    if (label)
        label->setText(platform::Bundle::main().localizedStringForKey(key, ""));
}

} // namespace

RAZBgModeController::RAZBgModeController(Config& config_)
    : NibViewController("raz_BgMode"), config(&config_) {
    // Called only for its effect of loading the page, since the outlets used below are null until
    // it is bound. It has to run in this body and not in a base constructor, because only here
    // does the virtual bindNibOutlets reach this class's override.
    view();
    if (config->doUseNewTheme && bg)
        bg->setImage(platform::Image::imageNamed("raz_stridebar_body_background.png"));
    setText(titleLabel, "meter__ Background mode");
    setText(bgIndicatorGreyLabel, "meter__ Background mode not supported");
    setText(bgIndicatorGreyDescLabel, "meter__ Paused or not supported by your device\nor iPhone OS version");
    setText(bgIndicatorRedLabel, "meter__ Background mode not available");
    setText(bgIndicatorRedDescLabel,
            "meter__ Background mode not available because of not\nenough GPS signal or fix");
    setText(bgIndicatorYellowLabel, "meter__ Background mode is inaccurate");
    setText(bgIndicatorYellowDescLabel,
            "meter__ Background mode is available but might be\ninaccurate because of low GPS signal");
    setText(bgIndicatorGreenLabel, "meter__ Background mode is available");
    setText(bgIndicatorGreenDescLabel, "meter__ Background mode currently is available");
    setText(bgWarningLabel, "meter__ BACKGROUND_MODE_WARNING");
    // The button takes its caption from the bar item, so the two ways of closing read the same.
    if (dismissTap && dismissButton)
        dismissTap->setTitle(dismissButton->title());
}

// Only the pointer is cleared; Config belongs to the caller and has to outlive the screen, because
// updateControls dereferences it without a check.
RAZBgModeController::~RAZBgModeController() {
    config = nullptr;
    unloadNib();
}

void RAZBgModeController::unloadNib() {
    bgIndicatorGrey = bgIndicatorRed = bgIndicatorYellow = bgIndicatorGreen = nullptr;
    bgIndicatorGreyLabel = bgIndicatorRedLabel = bgIndicatorYellowLabel = bgIndicatorGreenLabel = nullptr;
    bgIndicatorGreyDescLabel = bgIndicatorRedDescLabel = bgIndicatorYellowDescLabel = nullptr;
    bgIndicatorGreenDescLabel = nullptr;
    bgWarningLabel = nullptr;
    navBar = nullptr;
}

void RAZBgModeController::deInit() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void RAZBgModeController::bindNibOutlets(platform::OutletBinder& b) {
    b.outlet("bg", bg);
    b.outlet("titleLabel", titleLabel);
    b.outlet("dismissButton", dismissButton);
    b.outlet("dismissTap", dismissTap);
    b.outlet("navBar", navBar);
    b.outlet("bgIndicatorGrey", bgIndicatorGrey);
    b.outlet("bgIndicatorGreyLabel", bgIndicatorGreyLabel);
    b.outlet("bgIndicatorGreyDescLabel", bgIndicatorGreyDescLabel);
    b.outlet("bgIndicatorRed", bgIndicatorRed);
    b.outlet("bgIndicatorRedLabel", bgIndicatorRedLabel);
    b.outlet("bgIndicatorRedDescLabel", bgIndicatorRedDescLabel);
    b.outlet("bgIndicatorYellow", bgIndicatorYellow);
    b.outlet("bgIndicatorYellowLabel", bgIndicatorYellowLabel);
    b.outlet("bgIndicatorYellowDescLabel", bgIndicatorYellowDescLabel);
    b.outlet("bgIndicatorGreen", bgIndicatorGreen);
    b.outlet("bgIndicatorGreenLabel", bgIndicatorGreenLabel);
    b.outlet("bgIndicatorGreenDescLabel", bgIndicatorGreenDescLabel);
    b.outlet("bgWarningLabel", bgWarningLabel);
    b.itemAction("buttonPressed", [this](platform::BarButtonItem& sender) { buttonPressed(sender); });
    // The plain button forwards its tap to the bar item, so buttonPressed receives the sender it
    // compares against and closing stays in one place.
    b.action("dismissTapped", [this](platform::Control&) {
        if (dismissButton)
            dismissButton->tap();
    });
}

// Maps a raw status to its legend row. Several states may share a row, as 0, 1 and 7 do with Grey.
// A number without a case, such as 3 or 6, gives RowCount, which matches no row and leaves the
// whole legend dimmed.
RAZBgModeController::Row RAZBgModeController::rowForStatus(uint32_t bgStatus) {
    switch (bgStatus) {
    case 0: // no background running, or no location service
    case 1: // location not in use
    case 7: // counting paused
        return Grey;
    case 2: // signal too weak, or no fix yet
        return Red;
    case 4: // signal fair, or not synchronised
        return Yellow;
    case 5: // good and synchronised
        return Green;
    default:
        return RowCount;
    }
}

std::array<platform::View*, 3> RAZBgModeController::rowViews(Row row) const {
    switch (row) {
    case Grey:
        return {bgIndicatorGrey, bgIndicatorGreyLabel, bgIndicatorGreyDescLabel};
    case Red:
        return {bgIndicatorRed, bgIndicatorRedLabel, bgIndicatorRedDescLabel};
    case Yellow:
        return {bgIndicatorYellow, bgIndicatorYellowLabel, bgIndicatorYellowDescLabel};
    case Green:
        return {bgIndicatorGreen, bgIndicatorGreenLabel, bgIndicatorGreenDescLabel};
    default:
        // Reached for RowCount: the array is value-initialised, so its three entries are null and
        // callers must test each one.
        return {};
    }
}

void RAZBgModeController::viewWillAppear(bool animated) {
    NibViewController::viewWillAppear(animated);
    updateControls();
}

// Sets both opacities on each pass, so a row highlighted earlier is dimmed again. With bgStatus 5
// the current row is Green, whose three views get 1.0 while Grey, Red and Yellow get 0.5. The loop
// needs the enum to stay contiguous, with Grey first and RowCount last.
void RAZBgModeController::updateControls() {
    const Row current = rowForStatus(config->bgStatus);
    for (int row = Grey; row < RowCount; ++row)
        for (platform::View* part : rowViews(Row(row)))
            if (part)
                part->setAlpha(row == current ? 1.0 : 0.5);
}

void RAZBgModeController::buttonPressed(platform::BarButtonItem& sender) {
    // Compared by identity, so a press from another bar item does not close the screen.
    if (&sender == dismissButton)
        dismissModalViewControllerAnimated(true);
}

#include "screens/more/RAZBgModeController.h"

#include "model/Config.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/OutletBinder.h"

namespace {

// The status text by Config's bgStatus; codes without a text of their own read as off.
const char* statusKey(uint32_t bgStatus) {
    switch (bgStatus) {
    case 2:
        return "bg_mode__ No GPS signal: counting stops in the background";
    case 4:
        return "bg_mode__ Weak GPS signal: counting in the background is not reliable";
    case 5:
        return "bg_mode__ GPS keeps counting in the background";
    case 7:
        return "bg_mode__ Counting is paused";
    default:
        return "bg_mode__ Background counting is not available";
    }
}

} // namespace

RAZBgModeController::RAZBgModeController(Config& config_)
    : NibViewController("raz_BgMode"), config(&config_) {}

void RAZBgModeController::bindNibOutlets(platform::OutletBinder& b) {
    b.outlet("statusLabel", statusLabel);
    b.outlet("dismissButton", dismissButton);
    b.itemAction("buttonPressed", [this](platform::BarButtonItem& sender) { buttonPressed(sender); });
}

void RAZBgModeController::viewWillAppear(bool animated) {
    NibViewController::viewWillAppear(animated);
    if (statusLabel)
        statusLabel->setText(platform::Bundle::main().localizedStringForKey(statusKey(config->bgStatus), ""));
}

void RAZBgModeController::buttonPressed(platform::BarButtonItem& sender) {
    if (&sender == dismissButton)
        dismissModalViewControllerAnimated(true);
}

#include "screens/more/GMPGPSTips.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/OutletBinder.h"

void GMPGPSTips::bindNibOutlets(platform::OutletBinder& b) {
    b.outlet("dismissButton", dismissButton);
    b.itemAction("buttonPressed", [this](platform::BarButtonItem& sender) { buttonPressed(sender); });
}

void GMPGPSTips::buttonPressed(platform::BarButtonItem& sender) {
    if (&sender == dismissButton)
        dismissModalViewControllerAnimated(true);
}

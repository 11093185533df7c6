/*
 * Carries a wheel picker through its life: the interface is loaded once, each showing puts in the
 * comment and the bar items and reloads the wheels, and destruction detaches the picker. The
 * saving variant adds two bar buttons and turns a press into the owner's matching callback.
 */
#include "screens/workout/PickerScreen.h"

#include "model/Config.h"
#include "model/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/OutletBinder.h"

// The wheel gives up both its roles here, so it cannot call back into a screen that is being
// destroyed.
PickerScreen::~PickerScreen() {
    if (picker) {
        picker->setDelegate(nullptr);
        picker->setDataSource(nullptr);
    }
}

void PickerScreen::bindOutlets(platform::OutletBinder& b) {
    b.outlet("view", nib.rootView);
    b.outlet("picker", picker);
    b.outlet("commentLabel", commentLabel);
    b.outlet("bg", bg);
}

void PickerScreen::loadInterface(const char* name, const char* newThemeBackground) {
    // The order of the tests matters: bg is filled in by bindOutlets() during the load, so it can
    // be tested only afterwards.
    if (!nib.isLoaded() && nib.load(name, *this, *this) && config->doUseNewTheme && bg)
        bg->setImage(platform::Image::imageNamed(newThemeBackground));
}

bool PickerScreen::prepareToShow() {
    if (commentLabel)
        commentLabel->setText(comment);
    showBarItems();
    if (!picker)
        return false;
    picker->setDelegate(nullptr);
    picker->setDelegate(this);
    picker->reloadAllComponents();
    return true;
}

void SavingPickerScreen::bindOutlets(platform::OutletBinder& b) {
    PickerScreen::bindOutlets(b);
    b.outlet("saveButton", saveButton);
    b.outlet("cancelButton", cancelButton);
    b.itemAction("buttonPressed", [this](platform::BarButtonItem& sender) { buttonPressed(sender); });
}

void SavingPickerScreen::showBarItems() {
    // A pair with only one half set leaves its place empty, since performSave() would do nothing
    // with it.
    navigationItem().rightBarButtonItem = saveDelegate && saveSelector ? saveButton : nullptr;
    navigationItem().leftBarButtonItem = cancelDelegate && cancelSelector ? cancelButton : nullptr;
}

void SavingPickerScreen::buttonPressed(platform::BarButtonItem& sender) {
    platform::post(note::playClick);
    if (&sender == saveButton)
        performSave();
    else if (&sender == cancelButton)
        performCancel();
}

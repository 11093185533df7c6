#include "screens/workout/AgePicker.h"

#include "model/Config.h"
#include "platform/foundation/Format.h"
#include "platform/graphics/Image.h"
#include "platform/ui/OutletBinder.h"
#include "screens/workout/MeterText.h"

#include <algorithm>

AgePicker::AgePicker(Config& config_) : config(&config_) {}

AgePicker::~AgePicker() {
    if (picker) {
        picker->setDelegate(nullptr);
        picker->setDataSource(nullptr);
    }
}

void AgePicker::bindOutlets(platform::OutletBinder& b) {
    b.outlet("view", nib.rootView);
    b.outlet("picker", picker);
    b.outlet("commentLabel", commentLabel);
    b.outlet("bg", bg);
}

int AgePicker::rowForAge(uint32_t years) {
    return static_cast<int>(std::clamp(years, kYoungest, kYoungest + kRows - 1) - kYoungest);
}

void AgePicker::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (!nib.isLoaded() && nib.load("raz_AgePicker", *this, *this) && config->doUseNewTheme && bg)
        bg->setImage(platform::Image::imageNamed("raz_stridebar_full_background.png"));
    if (commentLabel)
        commentLabel->setText(comment);
    if (!picker)
        return;
    picker->setDelegate(nullptr);
    picker->setDelegate(this);
    picker->reloadAllComponents();
    picker->selectRow(rowForAge(age), 0, false);
}

int AgePicker::numberOfComponentsInPickerView(platform::PickerView&) {
    return 1;
}

int AgePicker::numberOfRowsInComponent(platform::PickerView&, int) {
    return kRows;
}

std::string AgePicker::titleForRow(platform::PickerView&, int row, int) {
    return platform::localizedFormat(meterText("age_picker__ %u years"),
                                     static_cast<uint32_t>(std::max(row, 0)) + kYoungest);
}

double AgePicker::widthForComponent(platform::PickerView&, int) {
    return 110.0;
}

void AgePicker::didSelectRow(platform::PickerView&, int row, int) {
    age = static_cast<uint32_t>(std::clamp(row, 0, kRows - 1)) + kYoungest;
    if (updateDelegate && updateSelector)
        updateSelector();
}

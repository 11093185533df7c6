/*
 * Rows and ages differ by the fixed offset kYoungest. Showing the screen turns the stored age into
 * a row, and a turn of the wheel turns the row back into an age before the owner's callback runs.
 */
#include "screens/workout/AgePicker.h"

#include "platform/foundation/Format.h"
#include "screens/workout/MeterText.h"

#include <algorithm>

int AgePicker::rowForAge(uint32_t years) {
    // Clamping comes before the subtraction so that the unsigned result can't wrap: 3 becomes 5
    // and gives row 0, 200 becomes 150 and gives row 145.
    return static_cast<int>(std::clamp(years, kYoungest, kYoungest + kRows - 1) - kYoungest);
}

void AgePicker::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    loadInterface("raz_AgePicker", "raz_stridebar_full_background.png");
    if (!prepareToShow())
        return;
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

#pragma once

// A pushed one-wheel age picker, 5 to 150 years. No Save or Cancel: every turn of the wheel
// stores the age in `age` and calls the owner's update pair, who reads `age` itself. The owner
// sets `age`, the update pair, `comment` and the title before each push.
//
// The interface "raz_AgePicker" is loaded at the first showing and kept.

#include "screens/workout/PickerScreen.h"

#include <cstdint>
#include <functional>
#include <string>

class AgePicker : public PickerScreen {
public:
    static constexpr uint32_t kYoungest = 5;
    static constexpr int kRows = 146;

    explicit AgePicker(Config& config) : PickerScreen(config) {}

    // The row that shows `years`; ages outside 5 to 150 stand on the nearest end.
    static int rowForAge(uint32_t years);
    void setAge(uint32_t years) { age = years; }

    void viewWillAppear(bool animated) override;
    int numberOfComponentsInPickerView(platform::PickerView& pickerView) override;
    int numberOfRowsInComponent(platform::PickerView& pickerView, int component) override;
    std::string titleForRow(platform::PickerView& pickerView, int row, int component) override;
    double widthForComponent(platform::PickerView& pickerView, int component) override;
    void didSelectRow(platform::PickerView& pickerView, int row, int component) override;

    uint32_t age = 30;
    std::function<void()> updateSelector;
    const void* updateDelegate = nullptr;
};

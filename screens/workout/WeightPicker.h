#pragma once

// A pushed two-wheel weight picker. The value is always kilograms (`weight`); the wheels show
// whole kilograms and 50 g steps (20.00 to 200.95 kg) or whole pounds and tenths (44.0 to
// 440.9 lb), following Config's unit setting at every showing. The owner sets `weight`, the
// callback pairs it wants (PickerTargets) and `comment` before each push, reads `weight` back in
// its callbacks and pops the picker itself; the picker never leaves by itself.
//
// The interface "raz_WeightPicker" is loaded at creation and kept.

#include "screens/workout/PickerScreen.h"

#include <string>

class WeightPicker : public SavingPickerScreen {
public:
    explicit WeightPicker(Config& config);

    struct Rows {
        int whole = 0;
        int fraction = 0;
        bool operator==(const Rows&) const = default;
    };
    static constexpr int kKilogramRows = 181;
    static constexpr int kGramRows = 20;
    static constexpr int kPoundRows = 397;
    static constexpr int kTenthRows = 10;
    // The rows that show `kilograms`: a fraction that rounds up to the next whole unit carries
    // into it, and values outside the wheels stand on the nearest end.
    static Rows rowsForWeight(float kilograms, bool metric);
    static float weightForRows(int whole, int fraction, bool metric);

    void setWeight(float kilograms) { weight = kilograms; }

    void viewWillAppear(bool animated) override;
    int numberOfComponentsInPickerView(platform::PickerView& pickerView) override;
    int numberOfRowsInComponent(platform::PickerView& pickerView, int component) override;
    std::string titleForRow(platform::PickerView& pickerView, int row, int component) override;
    double widthForComponent(platform::PickerView& pickerView, int component) override;
    void didSelectRow(platform::PickerView& pickerView, int row, int component) override;

    float weight = 0.0f;

private:
    bool isMetric() const;
};

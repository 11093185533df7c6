#pragma once

// A pushed two-wheel weight picker. The value is always kilograms (`weight`); the wheels show
// whole kilograms and 50 g steps (20.00 to 200.95 kg) or whole pounds and tenths (44.0 to
// 440.9 lb), following Config's unit setting at every showing. The owner sets `weight`, the
// callback pairs it wants (PickerTargets) and `comment` before each push, reads `weight` back in
// its callbacks and pops the picker itself; the picker never leaves by itself.
//
// The interface "raz_WeightPicker" is loaded at creation and kept.

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ViewController.h"
#include "screens/workout/PickerTargets.h"
#include "screens/workout/ScreenNib.h"

#include <string>

class Config;

class WeightPicker : public platform::ViewController,
                     public platform::InterfaceOwner,
                     public platform::PickerViewDataSource,
                     public platform::PickerViewDelegate,
                     public PickerTargets {
public:
    explicit WeightPicker(Config& config);
    ~WeightPicker() override;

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
    void setComment(std::string text) { comment = std::move(text); }
    void buttonPressed(platform::BarButtonItem& sender);
    void deInit() {}

    void viewWillAppear(bool animated) override;
    int numberOfComponentsInPickerView(platform::PickerView& pickerView) override;
    int numberOfRowsInComponent(platform::PickerView& pickerView, int component) override;
    std::string titleForRow(platform::PickerView& pickerView, int row, int component) override;
    double widthForComponent(platform::PickerView& pickerView, int component) override;
    void didSelectRow(platform::PickerView& pickerView, int row, int component) override;
    void bindOutlets(platform::OutletBinder& binder) override;

    Config* config;
    float weight = 0.0f;
    platform::Label* commentLabel = nullptr;
    std::string comment;
    platform::PickerView* picker = nullptr;
    platform::BarButtonItem* saveButton = nullptr;
    platform::BarButtonItem* cancelButton = nullptr;
    platform::ImageView* bg = nullptr;
    ScreenNib nib;

private:
    bool isMetric() const;
};

#pragma once

// The target alarm screen: a three-way control chooses the kind of target (calories, distance,
// active time), a wheel sets the target, the start button starts, pauses and restarts the
// alarm, the reset button zeroes its progress, and a label with a bar shows the progress or
// that the target is reached. The alarm's state lives in Config; every change is announced
// with "stopwatchSettingsUpdated" for the alarm model (Stopwatch) and the meter.
//
// The meter creates the screen once and pushes it at each tap of its alarm button. The
// interface "raz_Stopwatch" loads at the first appearance; from then on the progress follows
// "statsUpdated", shown or not. Every appearance refreshes the controls from Config.

#include "platform/foundation/ObserverToken.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/ViewController.h"
#include "screens/workout/ScreenNib.h"

#include <cstdint>
#include <vector>

class Config;

class StopwatchController : public platform::ViewController,
                            public platform::InterfaceOwner,
                            public platform::PickerViewDataSource,
                            public platform::PickerViewDelegate {
public:
    explicit StopwatchController(Config& config);
    ~StopwatchController() override;

    void viewWillAppear(bool animated) override;
    void buttonPressed(platform::Control& sender);
    void segmentedControlChanged(platform::Control& sender);
    void refresh();
    void updateStats();

    int numberOfComponentsInPickerView(platform::PickerView& pickerView) override;
    int numberOfRowsInComponent(platform::PickerView& pickerView, int component) override;
    std::string titleForRow(platform::PickerView& pickerView, int row, int component) override;
    double widthForComponent(platform::PickerView& pickerView, int component) override;
    void didSelectRow(platform::PickerView& pickerView, int row, int component) override;
    void bindOutlets(platform::OutletBinder& binder) override;

    Config* config;
    platform::PickerView* picker = nullptr;
    platform::SegmentedControl* modeControl = nullptr;
    platform::Button* startButton = nullptr;
    platform::Button* resetButton = nullptr;
    platform::Label* pregressLabel = nullptr;
    platform::ProgressView* progressBar = nullptr;
    platform::ImageView* bg = nullptr;
    ScreenNib nib;

private:
    void selectTargetRows();
    // Zeroes the counter of `kind` when its progress meets its target; true when it did.
    bool zeroMetProgress(uint32_t kind);

    std::vector<platform::ObserverToken> m_observers;
};

#pragma once

// The pacer's set-up screen: the mode (off, speed, pace or step rate), the target on a picker
// wheel, and two check boxes: silent while standing, and silent while within a tolerance of the
// target (with its slider). Every choice goes straight into Config; leaving or entering Off asks
// the shell to stop or start the pacer thread (note::stopPacerProcessor, note::startPacerProcessor).
//
// The meter creates one on the first tap of its pacer button and pushes it each time. The
// interface file "raz_Pacer" is loaded on the first appearance; every appearance refreshes the
// controls from Config. Saving the settings file is the shell's business.

#include "model/NotificationNames.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/InterfaceOwner.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/ViewController.h"

#include <string>

class Config;

class PacerController : public platform::ViewController,
                        public platform::InterfaceOwner,
                        public platform::PickerViewDataSource,
                        public platform::PickerViewDelegate {
public:
    explicit PacerController(Config& config);
    ~PacerController() override;

    void viewWillAppear(bool animated) override;
    void refresh();
    void segmentedControlChanged(platform::Control& sender);
    void sliderChanged(platform::Control& sender);
    void updateValueLabel();

    int numberOfComponentsInPickerView(platform::PickerView& pickerView) override;
    int numberOfRowsInComponent(platform::PickerView& pickerView, int component) override;
    std::string titleForRow(platform::PickerView& pickerView, int row, int component) override;
    double widthForComponent(platform::PickerView& pickerView, int component) override;
    void didSelectRow(platform::PickerView& pickerView, int row, int component) override;

    void touchesEnded(const platform::Touch& touch) override;
    // The touch lies on the view, edges included, and the view is on show.
    bool checkTouchView(const platform::View& view, const platform::Touch& touch) const;

    void bindOutlets(platform::OutletBinder& binder) override;

    Config* config;
    platform::SegmentedControl* mode = nullptr;
    platform::PickerView* picker = nullptr;
    platform::ImageView* turnOffOnStandingIcon = nullptr;
    platform::Label* turnOffOnStandingLabel = nullptr;
    platform::ImageView* onlyIfDiffersForIcon = nullptr;
    platform::Label* onlyIfDiffersForLabel = nullptr;
    platform::Slider* onlyIfDiffersForSlider = nullptr;
    platform::Label* onlyIfDiffersForValueLabel = nullptr;
    platform::ImageView* bg = nullptr;
    bool isNibLoaded = false;

private:
    void loadInterface();
    void selectStoredTarget();
    void selectClamped(int row, int component);
    int selectedRow(int component) const;

    platform::LoadedInterface m_interface;
    platform::View* m_rootView = nullptr;
};

#pragma once

// What the pushed value pickers (weight, length, age) share: a wheel with the owner's comment
// above it over a background picture, from an interface file loaded once and kept. A picker
// subclass gives the wheels (the data source and delegate) and, at each showing, selects the rows
// of its value after prepareToShow() has put the comment in and reloaded the wheels.
//
// SavingPickerScreen adds the Save and Cancel buttons of the weight and length pickers, which show
// only while their callback pair (PickerTargets) is set.

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ViewController.h"
#include "screens/workout/PickerTargets.h"
#include "screens/workout/ScreenNib.h"

#include <string>

class Config;

class PickerScreen : public platform::ViewController,
                     public platform::InterfaceOwner,
                     public platform::PickerViewDataSource,
                     public platform::PickerViewDelegate {
public:
    explicit PickerScreen(Config& config) : config(&config) {}
    ~PickerScreen() override;

    void setComment(std::string text) { comment = std::move(text); }
    void deInit() {}
    void bindOutlets(platform::OutletBinder& binder) override;

    Config* config;
    platform::Label* commentLabel = nullptr;
    std::string comment;
    platform::PickerView* picker = nullptr;
    platform::ImageView* bg = nullptr;
    ScreenNib nib;

protected:
    // Loads the interface the first time; the new theme puts `newThemeBackground` behind it.
    void loadInterface(const char* name, const char* newThemeBackground);
    // The comment, the bar items and freshly reloaded wheels; false when the interface has none.
    bool prepareToShow();
    virtual void showBarItems() {}
};

class SavingPickerScreen : public PickerScreen, public PickerTargets {
public:
    using PickerScreen::PickerScreen;

    void buttonPressed(platform::BarButtonItem& sender);
    void bindOutlets(platform::OutletBinder& binder) override;

    platform::BarButtonItem* saveButton = nullptr;
    platform::BarButtonItem* cancelButton = nullptr;

protected:
    void showBarItems() override;
};

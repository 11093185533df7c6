#pragma once

// Today's goal: what the goal counts (nothing, distance, calories or active time), the goal on
// a wheel, today's progress towards it as two texts, a bar and a label riding along the bar,
// and a share sheet with the result. The goal lives in Config; every change is announced with
// "dailyGoalSettingsUpdated", which the meter and every instance of this screen observe.
//
// The meter and the More tab each create one instance and push it at every use. The interface
// "raz_TodaysGoal" loads at the first appearance; from then on the screen follows goal changes
// made anywhere and today's totals ("statsUpdated"), shown or not.

#include "platform/foundation/ObserverToken.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/ViewController.h"
#include "screens/workout/ScreenNib.h"

#include <memory>
#include <string>
#include <vector>

class Config;
class TwitMessage;

class TodaysGoalController : public platform::ViewController,
                             public platform::InterfaceOwner,
                             public platform::PickerViewDataSource,
                             public platform::PickerViewDelegate,
                             public platform::ActionSheetDelegate {
public:
    TodaysGoalController(Config& config, TwitMessage* twitProcessor);
    ~TodaysGoalController() override;

    void viewWillAppear(bool animated) override;
    void segmentedControlChanged(platform::Control& sender);
    void buttonPressed(platform::BarButtonItem& sender);
    void didDismissWithButtonIndex(platform::ActionSheet& sheet, int buttonIndex) override;
    void updateDailyGoalState() { refresh(); }
    void refresh();
    void updateStats();
    // The text the share sheet offers for today's goal and progress; empty with the goal off.
    std::string goalMessage() const;

    int numberOfComponentsInPickerView(platform::PickerView& pickerView) override;
    int numberOfRowsInComponent(platform::PickerView& pickerView, int component) override;
    std::string titleForRow(platform::PickerView& pickerView, int row, int component) override;
    double widthForComponent(platform::PickerView& pickerView, int component) override;
    void didSelectRow(platform::PickerView& pickerView, int row, int component) override;
    void bindOutlets(platform::OutletBinder& binder) override;

    Config* config;
    TwitMessage* twitProcessor;
    platform::PickerView* picker = nullptr;
    platform::SegmentedControl* todaysGoalModeSwitch = nullptr;
    platform::Label* goalDescLabel = nullptr;
    platform::Label* goalProgressLabel = nullptr;
    platform::Label* goalFinishLabel = nullptr;
    platform::ProgressView* goalProgressBar = nullptr;
    platform::BarButtonItem* shareButton = nullptr;
    std::unique_ptr<platform::ActionSheet> shareAction;
    platform::ImageView* bg = nullptr;
    ScreenNib nib;

private:
    void selectGoalRows();

    std::vector<platform::ObserverToken> m_observers;
};

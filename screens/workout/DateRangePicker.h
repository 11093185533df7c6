#pragma once

// The modal screen on which the user chooses a start and an end date inside permitted bounds.
// It knows nothing of its owners: before each presentation the owner sets every text, the bounds
// (min, max), the initial dates and the callbacks, calls setup(), and presents it; in its action
// or dismiss callback the owner reads startDate and endDate and dismisses it. The picker never
// dismisses itself.
//
// The main page shows the two dates with a button for each; a button pushes the wheel page, on
// which a date after the end (or before the start) is turned back rather than accepted, so
// min <= startDate <= endDate <= max holds once the owner set consistent values.
//
// Both pages come from the interface file "raz_DateRangePicker"; the picker keeps what it loaded
// for its life.
//
// The range is a pair of calendar dates from the moment it is set or picked: a time zone changed
// while the picker is up moves neither the dates shown nor the dates the owner reads.

#include "model/Day.h"
#include "platform/foundation/Date.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/InterfaceOwner.h"
#include "platform/ui/NavigationController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class Config;

namespace platform {
class Button;
class DatePicker;
class ImageView;
class Label;
struct NavigationItem;
} // namespace platform

class DateRangePicker : public platform::NavigationController,
                        public platform::NavigationControllerDelegate,
                        public platform::InterfaceOwner {
public:
    using Callback = std::function<void()>;

    explicit DateRangePicker(Config& config);
    ~DateRangePicker() override;

    void setup();
    void refresh();
    void buttonPressed(const void* sender);
    void pickerChanged();
    void willShowViewController(platform::NavigationController&, platform::ViewController&, bool) override;
    void viewWillAppear(bool animated) override;
    void deInit() {}
    void bindOutlets(platform::OutletBinder& binder) override;

    std::string mainTitle, mainComment, startDateTitle, endDateTitle, startDateComment, endDateComment;
    std::string actionButtonTitle, dismissButtonTitle;
    std::optional<CalendarDate> min, max;
    CalendarDate startDate, endDate;
    bool choosingStart = true;
    // A callback runs only when set; none is passed an argument.
    Callback update, action, dismiss;

    Config& config;
    platform::Label* mainCommentLabel = nullptr;
    platform::Label* pickerCommentLabel = nullptr;
    platform::DatePicker* picker = nullptr;
    platform::ViewController* pickerController = nullptr;
    platform::NavigationItem* pickerTitle = nullptr;
    platform::NavigationItem* mainNavTitle = nullptr;
    platform::BarButtonItem* actionButton = nullptr;
    platform::BarButtonItem* dismissButton = nullptr;
    platform::Button* setStartButton = nullptr;
    platform::Button* setEndButton = nullptr;
    platform::Label* startDateLabel = nullptr;
    platform::Label* endDateLabel = nullptr;
    platform::LoadedInterface nibObjects;
    platform::ViewController* mainController = nullptr;
    platform::ImageView* bg = nullptr;
};

#pragma once

// The first-run tips: where to carry the phone, that Sleep and Home stop the count, and that the
// screen's own lock is the one to use. Shown modally; its interface is loaded at creation and
// never changes. Closing it posts note::firstTimeTipsDismissed. The objects loaded from its
// interface are kept as long as the screen: its outlets point into them and would dangle.

#include "model/NotificationNames.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NibViewController.h"

#include <memory>

class Config;

namespace platform {
class BarButtonItem;
class Button;
class ImageView;
class Label;
} // namespace platform

class FirstTimeTips : public platform::NibViewController, public platform::AlertViewDelegate {
public:
    explicit FirstTimeTips(Config& config);

    void buttonPressed(platform::BarButtonItem& sender);
    // The brightness warning's one button only closes it.
    void clickedButtonAtIndex(platform::AlertView&, int) override {}

    Config* config;
    platform::ImageView* bg = nullptr;
    platform::Label* titleLabel = nullptr;
    platform::BarButtonItem* dismissButton = nullptr;
    // Where the dismiss item shows on the modal screen.
    platform::Button* dismissTap = nullptr;
    platform::Label* dontPressSleepLabel = nullptr;
    platform::ImageView* dontPressSleepImage = nullptr;
    platform::Label* dontPressHomeLabel = nullptr;
    platform::ImageView* dontPressHomeImage = nullptr;
    platform::Label* useInternalLockLabel = nullptr;
    platform::ImageView* useInternalLockImage = nullptr;
    platform::Label* lockThePocketLabel = nullptr;
    platform::ImageView* lockThePocketImage = nullptr;
    platform::Label* bestPlacementLabel = nullptr;
    platform::Label* normalPlacementLabel = nullptr;
    platform::Label* nonrecommendedPlacementLabel = nullptr;
    std::unique_ptr<platform::AlertView> brightnessAlert;

protected:
    void bindNibOutlets(platform::OutletBinder& binder) override;
};

#pragma once

// "Oops!": the modal screen the lock detector shows when counting was interrupted by the phone's
// own lock or a long event. Its interface is loaded at creation and never changes afterwards.
// "Do not show again" turns the lock detector off (lockDetectorTimeout 0); both buttons close it.

#include "platform/ui/NibViewController.h"

class Config;

namespace platform {
class BarButtonItem;
class Button;
class ImageView;
class Label;
} // namespace platform

class LockWarning : public platform::NibViewController {
public:
    explicit LockWarning(Config& config);

    void buttonPressed(platform::BarButtonItem& sender);

    Config* config;
    platform::Label* lockWarningOopsLabel = nullptr;
    platform::Label* lockWarningMainLabel = nullptr;
    platform::Label* lockWarningSleepLabel = nullptr;
    platform::Label* lockWarningHomeLabel = nullptr;
    platform::Label* lockWarningCorrectLabel = nullptr;
    platform::BarButtonItem* lockDetectorDoNotShowButton = nullptr;
    platform::BarButtonItem* lockDetectorDismissButton = nullptr;
    // Where the two items show on the modal screen.
    platform::Button* doNotShowTap = nullptr;
    platform::Button* dismissTap = nullptr;
    platform::ImageView* dontLockImage = nullptr;
    platform::ImageView* dontHomeImage = nullptr;
    platform::ImageView* useInternalLockImage = nullptr;

protected:
    void bindNibOutlets(platform::OutletBinder& binder) override;
};

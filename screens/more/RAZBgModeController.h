#pragma once

// The background-mode screen: what keeps counting when the application is in the background,
// with its status texts. Presented modally by the meter; its close button dismisses it.

#include "platform/ui/NibViewController.h"

class Config;

namespace platform {
class BarButtonItem;
class Label;
} // namespace platform

class RAZBgModeController : public platform::NibViewController {
public:
    explicit RAZBgModeController(Config& config);

    void buttonPressed(platform::BarButtonItem& sender);
    void viewWillAppear(bool animated) override;

    Config* config;
    platform::Label* statusLabel = nullptr;
    platform::BarButtonItem* dismissButton = nullptr;

protected:
    void bindNibOutlets(platform::OutletBinder& binder) override;
};

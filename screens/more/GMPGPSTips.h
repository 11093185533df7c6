#pragma once

// A static page of location tips (power use, a clear view of the sky, the delay that follows the
// accuracy, the time to the first position) and a warning, presented modally by the meter. Its
// texts and the theme's background are set once, when the page is made; its dismiss button
// closes it. It writes nothing and observes nothing.

#include "platform/ui/NibViewController.h"

class Config;

namespace platform {
class BarButtonItem;
class Button;
class ImageView;
class Label;
} // namespace platform

class GMPGPSTips : public platform::NibViewController {
public:
    explicit GMPGPSTips(Config& config);

    void buttonPressed(platform::BarButtonItem& sender);

    Config* config;
    platform::ImageView* bg = nullptr;
    platform::BarButtonItem* dismissButton = nullptr;
    platform::Button* dismissTap = nullptr;
    platform::Label* titleLabel = nullptr;
    platform::Label* powerLabel = nullptr;
    platform::Label* clearSkyLabel = nullptr;
    platform::Label* delayLabel = nullptr;
    platform::Label* slowStartLabel = nullptr;
    platform::Label* warningLabel = nullptr;

protected:
    void bindNibOutlets(platform::OutletBinder& binder) override;
};

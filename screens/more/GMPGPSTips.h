#pragma once

// A static page of location tips with a dismiss button, presented modally by the meter.

#include "platform/ui/NibViewController.h"

class Config;

namespace platform {
class BarButtonItem;
} // namespace platform

class GMPGPSTips : public platform::NibViewController {
public:
    explicit GMPGPSTips(Config& config) : NibViewController("raz_GPSTips"), config(&config) {}

    void buttonPressed(platform::BarButtonItem& sender);

    Config* config;
    platform::BarButtonItem* dismissButton = nullptr;

protected:
    void bindNibOutlets(platform::OutletBinder& binder) override;
};

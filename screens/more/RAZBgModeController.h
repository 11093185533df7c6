#pragma once

// The legend of the meter's background-mode indicator: one row a colour (grey, red, yellow,
// green), each the indicator's picture, a short label and a description, and a warning below.
// The row of the current state (Config's bgStatus) shows at full opacity, the others at half;
// the highlight is set each time the screen appears, not followed while it is up. Presented
// modally by the meter; its dismiss button closes it. It changes no setting.

#include "platform/ui/NibViewController.h"

#include <array>
#include <cstdint>

class Config;

namespace platform {
class BarButtonItem;
class Button;
class ImageView;
class Label;
struct NavigationItem;
} // namespace platform

class RAZBgModeController : public platform::NibViewController {
public:
    enum Row { Grey, Red, Yellow, Green, RowCount };

    explicit RAZBgModeController(Config& config);
    ~RAZBgModeController() override;

    // The legend row of a background state; RowCount for the states without one.
    static Row rowForStatus(uint32_t bgStatus);

    void viewWillAppear(bool animated) override;
    void updateControls();
    void buttonPressed(platform::BarButtonItem& sender);
    // Drops the legend's outlets, the warning and the bar item; the views stay on the page.
    void unloadNib();
    // It observes nothing; kept for owners that end every screen this way.
    void deInit();

    Config* config;
    platform::ImageView* bg = nullptr;
    platform::Label* titleLabel = nullptr;
    platform::BarButtonItem* dismissButton = nullptr;
    platform::Button* dismissTap = nullptr;
    platform::NavigationItem* navBar = nullptr;
    platform::ImageView* bgIndicatorGrey = nullptr;
    platform::Label* bgIndicatorGreyLabel = nullptr;
    platform::Label* bgIndicatorGreyDescLabel = nullptr;
    platform::ImageView* bgIndicatorRed = nullptr;
    platform::Label* bgIndicatorRedLabel = nullptr;
    platform::Label* bgIndicatorRedDescLabel = nullptr;
    platform::ImageView* bgIndicatorYellow = nullptr;
    platform::Label* bgIndicatorYellowLabel = nullptr;
    platform::Label* bgIndicatorYellowDescLabel = nullptr;
    platform::ImageView* bgIndicatorGreen = nullptr;
    platform::Label* bgIndicatorGreenLabel = nullptr;
    platform::Label* bgIndicatorGreenDescLabel = nullptr;
    platform::Label* bgWarningLabel = nullptr;

    // The picture, label and description of a row; an absent outlet is a null entry.
    std::array<platform::View*, 3> rowViews(Row row) const;

protected:
    void bindNibOutlets(platform::OutletBinder& binder) override;
};

#pragma once

// The upgrade page: a title, a text, a background and a button that opens the store address
// after a confirmation. With isNavigation false it is a plain screen used directly as a tab, and
// the title shows in its own label. The page is built at its first appearance and kept; the
// confirmation is made at the first tap and shown again on every later one.

#include "platform/ui/ActionSheet.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

class Config;
namespace platform {
class Button;
class Image;
class ImageView;
class Label;
} // namespace platform

class BuyController : public platform::ViewController, public platform::ActionSheetDelegate {
public:
    BuyController(Config& config, std::string title, std::string desc,
                  std::shared_ptr<const platform::Image> background, std::string buttonTitle,
                  std::string appStoreURL, bool isNavigation);
    ~BuyController() override;

    void deInit() {}
    void viewWillAppear(bool animated) override;
    void buttonPressed(platform::Button& sender);
    void didDismissWithButtonIndex(platform::ActionSheet& sheet, int buttonIndex) override;

    Config& config;
    std::string titleText;
    std::string desc;
    std::shared_ptr<const platform::Image> background;
    std::string buttonTitle;
    std::string appStoreURL;
    bool isNavigation;
    bool isNibLoaded = false;

    platform::Label* upgradeTitle = nullptr;
    platform::Label* upgradeLabel = nullptr;
    platform::ImageView* upgradeBackground = nullptr;
    platform::Button* upgradeButton = nullptr;
    std::unique_ptr<platform::ActionSheet> upgradeConfirm;
};

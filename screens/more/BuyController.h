#pragma once

// The upgrade page: a title, a text, a background and a button that opens the store address
// after a confirmation. With isNavigation false it is a plain screen used directly as a tab.
//
// For now it keeps what it was made with; its page comes with the More tab work.

#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

class Config;
namespace platform {
class Image;
}

class BuyController : public platform::ViewController {
public:
    BuyController(Config& config, std::string title, std::string desc,
                  std::shared_ptr<const platform::Image> background, std::string buttonTitle,
                  std::string appStoreURL, bool isNavigation)
        : config(config), titleText(std::move(title)), desc(std::move(desc)),
          background(std::move(background)), buttonTitle(std::move(buttonTitle)),
          appStoreURL(std::move(appStoreURL)), isNavigation(isNavigation) {}

    void deInit() {}

    Config& config;
    std::string titleText;
    std::string desc;
    std::shared_ptr<const platform::Image> background;
    std::string buttonTitle;
    std::string appStoreURL;
    bool isNavigation;
};

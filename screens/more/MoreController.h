#pragma once

// The More tab: profile, settings, about, help, resets and social accounts, as a navigation
// stack. Created once at start-up.
//
// For now only its first screen exists; the lists and settings screens come with the More tab
// work.

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"

#include <functional>
#include <memory>

class Config;
class TwitMessage;

class MoreController : public platform::NavigationController {
public:
    MoreController(Config& config, TwitMessage* twitProcessor);
    ~MoreController() override;

    void deInit() {}

    // The adverts row: the pager is made once, by the shell (the advert screens sit beside this
    // one, not below it), and pushed each time.
    std::function<std::unique_ptr<platform::ViewController>()> makeAdvertController;
    void showAdverts();

    Config& config;
    TwitMessage* twitProcessor;

private:
    std::unique_ptr<platform::ViewController> m_root;
    std::unique_ptr<platform::ViewController> m_adverts;
    platform::BarButtonItem m_advertsItem;
};

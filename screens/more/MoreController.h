#pragma once

// The More tab: profile, settings, about, help, resets and social accounts, as a navigation
// stack. Created once at start-up.
//
// For now only its first screen exists; the lists and settings screens come with the More tab
// work.

#include "platform/ui/NavigationController.h"

#include <memory>

class Config;
class TwitMessage;

class MoreController : public platform::NavigationController {
public:
    MoreController(Config& config, TwitMessage* twitProcessor);
    ~MoreController() override;

    void deInit() {}

    Config& config;
    TwitMessage* twitProcessor;

private:
    std::unique_ptr<platform::ViewController> m_root;
};

#pragma once

// The Body tracker tab: a navigation stack that starts on the measurement list. Created once at
// start-up; the shell takes it back to its first screen on every tab switch.
//
// For now only its first screen exists; the series, graphs and reports come with the body
// tracker work.

#include "platform/ui/NavigationController.h"

#include <memory>

class Config;
class TwitMessage;

class DareRadovur : public platform::NavigationController {
public:
    DareRadovur(Config& config, TwitMessage* twitProcessor);
    ~DareRadovur() override;

    void deInit() {}

    Config& config;
    TwitMessage* twitProcessor;

private:
    std::unique_ptr<platform::ViewController> m_root;
};

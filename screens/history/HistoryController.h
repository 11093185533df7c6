#pragma once

// The History tab: a navigation stack that starts on the list of today and the stored days.
// Created once at start-up; the shell gives its bar the black style.
//
// For now only its first screen exists; the tables, reports and exports come with the history
// work.

#include "platform/ui/NavigationController.h"

#include <memory>

class Config;
class TwitMessage;

class HistoryController : public platform::NavigationController {
public:
    HistoryController(Config& config, TwitMessage* twitProcessor);
    ~HistoryController() override;

    void deInit();

    Config& config;
    TwitMessage* twitProcessor;

private:
    std::unique_ptr<platform::ViewController> m_root;
};

#pragma once

// The Music tab: the application's own music player over the phone's music library. There is
// none on the simulator (device type 1): create() answers null and the tab is left out.
//
// For now it shows its first screen and keeps its own playlist file, which is empty until the
// player work arrives.

#include "platform/ui/NavigationController.h"

#include <memory>

class Config;
class TwitMessage;

class Player : public platform::NavigationController {
public:
    static std::unique_ptr<Player> create(Config& config, TwitMessage* twitProcessor);
    ~Player() override;

    // Writes "zirezudiz.player-archive" in Documents.
    void saveCustomItems();
    void setNeedToRefreshCurrentItem(bool needToRefresh) { needToRefreshCurrentItem = needToRefresh; }
    void deInit() {}

    Config& config;
    TwitMessage* twitProcessor;
    bool needToRefreshCurrentItem = false;

private:
    Player(Config& config, TwitMessage* twitProcessor);

    std::unique_ptr<platform::ViewController> m_root;
};

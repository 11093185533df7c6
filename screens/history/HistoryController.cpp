#include "screens/history/HistoryController.h"

#include "platform/foundation/Bundle.h"

HistoryController::HistoryController(Config& config, TwitMessage* twitProcessor)
    : config(config), twitProcessor(twitProcessor), m_root(std::make_unique<platform::ViewController>()) {
    m_root->setTitle(platform::Bundle::main().localizedStringForKey("main__ History"));
    pushViewController(*m_root, false);
}

HistoryController::~HistoryController() = default;

void HistoryController::deInit() {}

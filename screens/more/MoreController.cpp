#include "screens/more/MoreController.h"

#include "platform/foundation/Bundle.h"

MoreController::MoreController(Config& config, TwitMessage* twitProcessor)
    : config(config), twitProcessor(twitProcessor), m_root(std::make_unique<platform::ViewController>()) {
    m_root->setTitle(platform::Bundle::main().localizedStringForKey("main__ More"));
    pushViewController(*m_root, false);
}

MoreController::~MoreController() = default;

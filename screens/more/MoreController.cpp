#include "screens/more/MoreController.h"

#include "platform/foundation/Bundle.h"

MoreController::MoreController(Config& config, TwitMessage* twitProcessor)
    : config(config), twitProcessor(twitProcessor), m_root(std::make_unique<platform::ViewController>()) {
    m_root->setTitle(platform::Bundle::main().localizedStringForKey("main__ More"));
    pushViewController(*m_root, false);
    // Until the More list exists, its adverts row is a button of the first screen.
    m_advertsItem.setTitle("Adverts");
    m_advertsItem.setAccessibilityIdentifier("advertsButton");
    m_advertsItem.setAction([this](platform::BarButtonItem&) { showAdverts(); });
    m_root->navigationItem().rightBarButtonItem = &m_advertsItem;
}

void MoreController::showAdverts() {
    if (!m_adverts && makeAdvertController)
        m_adverts = makeAdvertController();
    if (m_adverts)
        pushViewController(*m_adverts, true);
}

MoreController::~MoreController() {
    m_root->navigationItem().rightBarButtonItem = nullptr;
}

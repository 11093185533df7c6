#include "screens/body/DareRadovur.h"

#include "platform/foundation/Bundle.h"

DareRadovur::DareRadovur(Config& config, TwitMessage* twitProcessor)
    : config(config), twitProcessor(twitProcessor), m_root(std::make_unique<platform::ViewController>()) {
    m_root->setTitle(platform::Bundle::main().localizedStringForKey("main__ Body_tracker"));
    pushViewController(*m_root, false);
}

DareRadovur::~DareRadovur() = default;

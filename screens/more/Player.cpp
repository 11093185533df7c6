#include "screens/more/Player.h"

#include "model/DeviceHardware.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/PropertyList.h"

namespace {

constexpr int32_t kSimulator = 1;

} // namespace

std::unique_ptr<Player> Player::create(Config& config, TwitMessage* twitProcessor) {
    if (DeviceHardware().platformType() == kSimulator)
        return nullptr;
    return std::unique_ptr<Player>(new Player(config, twitProcessor));
}

Player::Player(Config& config, TwitMessage* twitProcessor)
    : config(config), twitProcessor(twitProcessor), m_root(std::make_unique<platform::ViewController>()) {
    m_root->setTitle(platform::Bundle::main().localizedStringForKey("main__ Music"));
    pushViewController(*m_root, false);
}

Player::~Player() = default;

void Player::saveCustomItems() {
    platform::Dictionary playlist;
    playlist["items"] = platform::Array{};
    const std::string path =
        platform::appendingPathComponent(platform::Home::documents(), "zirezudiz.player-archive");
    auto bytes = platform::serializePropertyList(platform::Value(std::move(playlist)),
                                                 platform::PropertyListFormat::Binary);
    if (!bytes) {
        platform::log("Player: could not encode the playlist: " + bytes.error().message);
        return;
    }
    if (auto written = platform::writeFileAtomically(path, *bytes); !written)
        platform::log("Player: could not write " + path + ": " + written.error().message);
}

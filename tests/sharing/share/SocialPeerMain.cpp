// zirezudiz-socialpeer: the tests' Twitter and Facebook peer as a program, so that the application
// on the device can be pointed at it. Prints every request it receives and whether its OAuth
// signature checked out.
//
//   zirezudiz-socialpeer [--port 8431] [--seconds 60] [--consumer-key K --consumer-secret S]
//
// Without the consumer options it takes them from resources/Info.plist, as the application does.

#include "platform/foundation/PropertyList.h"
#include "tests/sharing/share/SocialPeer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::string infoValue(const char* key) {
    auto info = platform::readPropertyListFile(ZZ_SOURCE_DIR "/resources/Info.plist");
    if (!info || !info->isDictionary())
        return {};
    const platform::Value* value = info->find(key);
    return value && value->isString() ? value->asString() : std::string();
}

} // namespace

int main(int argc, char** argv) {
    int port = 8431;
    int seconds = 60;
    std::string key = infoValue("ZZTwitterConsumerKey");
    std::string secret = infoValue("ZZTwitterConsumerSecret");
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--port")
            port = std::atoi(argv[i + 1]);
        else if (option == "--seconds")
            seconds = std::atoi(argv[i + 1]);
        else if (option == "--consumer-key")
            key = argv[i + 1];
        else if (option == "--consumer-secret")
            secret = argv[i + 1];
        else {
            std::fprintf(stderr,
                         "usage: %s [--port N] [--seconds N] [--consumer-key K --consumer-secret S]\n",
                         argv[0]);
            return 2;
        }
    }
    sharetest::SocialPeer peer(key, secret, port);
    if (peer.port() == 0) {
        std::fprintf(stderr, "zirezudiz-socialpeer: port %d is taken\n", port);
        return 1;
    }
    std::printf("zirezudiz-socialpeer on %s for %d s\n", peer.address().c_str(), seconds);
    std::fflush(stdout);
    size_t shown = 0;
    for (int tick = 0; tick < seconds * 10; ++tick) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto received = peer.received();
        for (; shown < received.size(); ++shown) {
            const auto& r = received[shown];
            std::string fields;
            for (const auto& [name, value] : r.fields)
                if (name == "status" || name == "message")
                    fields += " " + name + "='" + value + "'";
            std::printf("%s %s%s%s\n", r.method.c_str(), r.path.c_str(),
                        r.authorization.empty()                   ? ""
                        : r.authorization.rfind("Basic ", 0) == 0 ? " basic credentials"
                        : r.signatureValid                        ? " signature ok"
                                                                  : " signature WRONG",
                        fields.c_str());
            std::fflush(stdout);
        }
    }
    return 0;
}

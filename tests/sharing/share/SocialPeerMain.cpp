// zirezudiz-socialpeer: the tests' Twitter and Facebook peer as a program, so that the application
// on the device can be pointed at it. Prints every request it receives and whether its OAuth
// signature checked out.
//
//   zirezudiz-socialpeer [--port 8431] [--seconds 60] [--consumer-key K --consumer-secret S]
//
// Port 0 takes a free port; the first line names the address it serves. A port another process
// serves is refused (status 1).
// Without the consumer options it takes them from resources/Info.plist, as the application does.

#include "platform/device/tools/PeerPort.h"
#include "platform/device/tools/ToolOptions.h"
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

constexpr const char* kUsage =
    "usage: zirezudiz-socialpeer [--port N] [--seconds N] [--consumer-key K --consumer-secret S]\n";

constexpr const char* kHelp =
    "usage: zirezudiz-socialpeer [--port N] [--seconds N] [--consumer-key K --consumer-secret S]\n"
    "\n"
    "Plays Twitter and Facebook on 127.0.0.1 for the application's sharing, checks every OAuth 1.0\n"
    "signature and prints each request it receives. Its first line names its address:\n"
    "  zirezudiz-socialpeer on http://127.0.0.1:PORT for N s\n"
    "\n"
    "  --port N          the port (default 8431, the resources' ZZTwitterAPIAddress); 0 a free one\n"
    "  --seconds N       how long it serves (default 60)\n"
    "  --consumer-key K --consumer-secret S   the pair it checks (default: the resources' own)\n"
    "Exit status: 0 served, 1 the port cannot be had, 2 a usage error.\n";

int main(int argc, char** argv) {
    if (auto answered = platform::answerHelpOrVersion(argc, argv, "zirezudiz-socialpeer", kHelp))
        return *answered;
    int port = 8431;
    int seconds = 60;
    std::string key = infoValue("ZZTwitterConsumerKey");
    std::string secret = infoValue("ZZTwitterConsumerSecret");
    // Options come in pairs: a lone one at the end is a mistake, not something to skip.
    if (argc % 2 == 0)
        return platform::usageError(kUsage);
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--port") {
            const auto parsed = platform::parsePort(argv[i + 1]);
            if (!parsed)
                return platform::usageError(kUsage, "zirezudiz-socialpeer",
                                            platform::badPort(option, argv[i + 1]));
            port = *parsed;
        } else if (option == "--seconds") {
            const auto parsed = platform::parseSeconds(argv[i + 1]);
            if (!parsed)
                return platform::usageError(kUsage, "zirezudiz-socialpeer",
                                            platform::badSeconds(argv[i + 1]));
            seconds = *parsed;
        } else if (option == "--consumer-key") {
            key = argv[i + 1];
        } else if (option == "--consumer-secret") {
            secret = argv[i + 1];
        } else {
            return platform::usageError(kUsage);
        }
    }
    sharetest::SocialPeer peer(key, secret, port);
    if (peer.port() == 0) {
        std::fprintf(stderr, "zirezudiz-socialpeer: %s\n", peer.bindError().c_str());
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

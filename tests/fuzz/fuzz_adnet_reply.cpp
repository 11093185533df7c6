// The ad reply parsers on arbitrary bytes: reply headers (URL lists, orientation, refresh rate)
// and mediation configurations must never crash the loader.
#include "ads/adnet/ADNAdReply.h"
#include "ads/adnet/ADNMConfig.h"
#include "ads/adnet/ADNMacros.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // The first line is a header value, the rest a body.
    size_t newline = text.find('\n');
    std::string header = text.substr(0, newline);
    std::string body = newline == std::string::npos ? std::string() : text.substr(newline + 1);
    ADNAdReply::urlsFromHeader(header);
    ADNAdReply::refreshIntervalFromHeader(header);
    ADNAdReply::orientationFromHeader(header);
    if (auto config = ADNMacros::readJson(body))
        ADNMConfig("slot", *config);
    return 0;
}

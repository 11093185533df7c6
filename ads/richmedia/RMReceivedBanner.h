#pragma once

// One parsed reply of the rich-media ad server, and its parser.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct RMReceivedBanner {
    std::string sessionId;
    int32_t status = 1; // 0 success, 1 error
    int32_t adType = 0;
    std::string richMediaData;
    std::string clickUrl;
    std::vector<std::string> beacons;
    std::string mediaFile;
    std::string adText;
    std::string imageUrl;
    int32_t errorCode = 0;
    std::string errorMessage;
};

// Reads the XML reply with no network access, no entity substitution and no external DTD. A
// malformed reply gives status 1, error code 5 and the parser's message; the fields read before
// the fault stay.
class RMXmlParser {
public:
    virtual ~RMXmlParser() = default;
    virtual RMReceivedBanner parse(std::string_view reply) const = 0;
};

class RMReceivedBannerParser : public RMXmlParser {
public:
    RMReceivedBanner parse(std::string_view reply) const override;
};

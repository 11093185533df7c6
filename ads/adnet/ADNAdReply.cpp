#include "ads/adnet/ADNAdReply.h"

#include "ads/adnet/ADNURL.h"

#include <cmath>
#include <cstdlib>

namespace {

std::string trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Nothing only for an empty value: white space alone reads as 0, as the platform reads a text
// without a number.
std::optional<double> number(const std::string& value) {
    if (value.empty())
        return std::nullopt;
    std::string text = trimmed(value);
    char* end = nullptr;
    double parsed = std::strtod(text.c_str(), &end);
    if (end == text.c_str())
        return 0.0; // the platform's reading of a text without a number
    return parsed;
}

} // namespace

std::vector<std::string> ADNAdReply::urlsFromHeader(const std::string& value) {
    std::vector<std::string> urls;
    size_t start = 0;
    while (start <= value.size()) {
        size_t space = value.find(' ', start);
        std::string piece =
            trimmed(value.substr(start, space == std::string::npos ? std::string::npos : space - start));
        if (!piece.empty() && ADNURL::parse(piece))
            urls.push_back(piece);
        if (space == std::string::npos)
            break;
        start = space + 1;
    }
    return urls;
}

std::optional<double> ADNAdReply::refreshIntervalFromHeader(const std::string& value, double minimum,
                                                            double maximum) {
    auto seconds = number(value);
    if (!seconds)
        return std::nullopt;
    if (!(*seconds > 0))
        return 0.0;
    return std::min(std::max(*seconds, minimum), maximum);
}

int ADNAdReply::orientationFromHeader(const std::string& value) {
    if (value == "any")
        return 1;
    if (value == "portrait")
        return 2;
    if (value == "landscape")
        return 3;
    return 0;
}

std::optional<float> ADNAdReply::interstitialTimeoutFromHeader(const std::string& value) {
    auto seconds = number(value);
    if (!seconds)
        return std::nullopt;
    // 0 or less is the server switching the launch interstitial off, and is kept as 0 (NaN too).
    if (!(*seconds > 0))
        return 0.0f;
    return float(std::min(std::max(*seconds, 1.0), 10.0));
}

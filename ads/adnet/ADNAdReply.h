#pragma once

// Readers of the ad server's reply headers. Each takes the header's text as the server sent it
// and never fails: what does not parse is left out.
//
//   "X-Afma-Tracking-Urls", "X-Afma-Click-Tracking-Urls"  space-separated URLs -> urlsFromHeader
//   "X-Afma-Refresh-Rate"                                  seconds -> refreshIntervalFromHeader
//   "X-Afma-Orientation"                                   "any" 1, "portrait" 2, "landscape" 3
//   "X-Afma-Interstitial-Timeout"                          seconds -> interstitialTimeoutFromHeader

#include <optional>
#include <string>
#include <vector>

class ADNAdReply {
public:
    static std::vector<std::string> urlsFromHeader(const std::string& value);
    // Nothing for an empty value; 0 (no refresh) for 0, a negative value or NaN; otherwise the
    // interval kept within minimum and maximum, which the header alone would not bound: "0.01"
    // would reload the slot as fast as requests end.
    static std::optional<double> refreshIntervalFromHeader(const std::string& value, double minimum = 5.0,
                                                           double maximum = 3600.0);
    // 0 for anything but the three names.
    static int orientationFromHeader(const std::string& value);
    // Nothing for an empty value; 0 for 0, a negative value, NaN or no number (the launch
    // interstitial is then not shown); otherwise within 1 to 10 s with its fractions. The range
    // is ours: a server's value can neither end the launch wait at once nor cover the window long.
    static std::optional<float> interstitialTimeoutFromHeader(const std::string& value);
};

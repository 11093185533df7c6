#pragma once

// Texts of the rich-media client's enumerations, as the ad server reads and writes them.
// valueForString compares without regard to case and gives 0 for a text it does not know;
// stringForValue gives "" for a value it does not know.

#include <cstdint>
#include <string>

struct RMAdTypeEnumConverter {
    static std::string stringForValue(int32_t value);
    static int32_t valueForString(const std::string& text);
};
struct RMAdDimensionEnumConverter {
    static std::string stringForValue(int32_t value);
    static int32_t valueForString(const std::string& text);
};
struct RMBannerStatusEnumConverter {
    static std::string stringForValue(int32_t value);
    // Only "SUCCESS" is success (0); any other text, unknown ones included, is an error (1). The
    // status alone is read without the blanks around it (a reply's text is kept as it came).
    static int32_t valueForString(const std::string& text);
};
struct RMGenderEnumConverter {
    static std::string stringForValue(int32_t value);
};
struct RMErrorCodeEnumConverter {
    static std::string stringForValue(int32_t value);
    static int32_t valueForString(const std::string& text);
};

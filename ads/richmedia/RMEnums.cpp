/*
 * Converts between the ad client's enum numbers and their texts. A number is the position of its
 * text in a table, so reordering a table or inserting an entry changes what the numbers mean.
 * Matching ignores case.
 */
#include "ads/richmedia/RMEnums.h"

#include <cctype>
#include <iterator>

namespace {

// Lengths are compared first, so a prefix never matches. The casts keep toupper defined for bytes
// above 127.
bool sameText(const std::string& a, const char* b) {
    std::string_view bv(b);
    if (a.size() != bv.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(bv[i])))
            return false;
    return true;
}

// A value outside the table, negative ones included, gives an empty string: 2 in kAdTypes is
// "TXT", 5 is "".
template <size_t N> std::string text(const char* const (&table)[N], int32_t value) {
    return value >= 0 && static_cast<size_t>(value) < N ? table[value] : "";
}

// Unknown text gives 0, the same as the first entry: "video" becomes 3, while "foo" becomes 0 like
// "ALL".
template <size_t N> int32_t value(const char* const (&table)[N], const std::string& s) {
    for (size_t i = 0; i < N; ++i)
        if (sameText(s, table[i]))
            return static_cast<int32_t>(i);
    return 0;
}

const char* const kAdTypes[] = {"ALL", "IMG", "TXT", "VIDEO", "RICHMEDIA"};
const char* const kDimensions[] = {"XXLARGE", "MEDRECT", "LEADER", "SKY"};
const char* const kStatuses[] = {"SUCCESS", "ERROR"};
const char* const kGenders[] = {"", "m", "f"};
const char* const kErrorCodes[] = {"0",  "106", "kRMErrorCodeNoConnectionError",
                                   "42", "107", "kRMErrorCodeParsingError"};

std::string trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

} // namespace

std::string RMAdTypeEnumConverter::stringForValue(int32_t v) {
    return text(kAdTypes, v);
}
int32_t RMAdTypeEnumConverter::valueForString(const std::string& s) {
    return value(kAdTypes, s);
}
std::string RMAdDimensionEnumConverter::stringForValue(int32_t v) {
    return text(kDimensions, v);
}
int32_t RMAdDimensionEnumConverter::valueForString(const std::string& s) {
    return value(kDimensions, s);
}
std::string RMBannerStatusEnumConverter::stringForValue(int32_t v) {
    return text(kStatuses, v);
}
// Does not use the table lookup, whose fallback of 0 would turn unknown text into success. Here "
// success " gives 0 and everything else, empty text included, gives 1.
int32_t RMBannerStatusEnumConverter::valueForString(const std::string& s) {
    return sameText(trimmed(s), "SUCCESS") ? 0 : 1;
}
std::string RMGenderEnumConverter::stringForValue(int32_t v) {
    return text(kGenders, v);
}
std::string RMErrorCodeEnumConverter::stringForValue(int32_t v) {
    return text(kErrorCodes, v);
}
// The result is the position, not the number in the text: "107" gives 4.
int32_t RMErrorCodeEnumConverter::valueForString(const std::string& s) {
    return value(kErrorCodes, s);
}

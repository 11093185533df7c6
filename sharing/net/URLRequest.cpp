/*
 * Finds and sets header fields in the request's ordered list, acting on the first name that
 * matches.
 */
#include "sharing/net/URLRequest.h"

#include <strings.h>

namespace sharenet {

std::optional<std::string> URLRequest::valueForHTTPHeaderField(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (::strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    return std::nullopt;
}

void URLRequest::setValueForHTTPHeaderField(const std::string& value, const std::string& name) {
    for (auto& [key, existing] : headers)
        if (::strcasecmp(key.c_str(), name.c_str()) == 0) {
            // The entry keeps its place and spelling: setting "accept" over "Accept" changes the
            // value alone.
            existing = value;
            return;
        }
    headers.emplace_back(name, value);
}

} // namespace sharenet

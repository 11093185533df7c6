/*
 * Edits header fields kept as an ordered list of pairs, and reads typed values out of an answer's
 * headers. Names are compared through equalsIgnoringCase, so "ETag" and "etag" address the same
 * field. The length and media type go through headerValue, which takes the first match, while an
 * answer's valueForHeader folds repeats together.
 */
#include "platform/net/URLRequest.h"

#include "platform/net/HeaderText.h"
#include "platform/net/URLResponse.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace platform {

std::optional<std::string> headerValue(const HeaderFields& fields, const std::string& name) {
    for (const auto& [field, value] : fields)
        if (net_detail::equalsIgnoringCase(field, name))
            return value;
    return std::nullopt;
}

void URLRequest::setValue(const std::string& value, const std::string& field) {
    // Drops every field of that name, however many addValue stacked up; the replacement goes to
    // the end of the list.
    std::erase_if(headers,
                  [&](const auto& entry) { return net_detail::equalsIgnoringCase(entry.first, field); });
    headers.emplace_back(field, value);
}

void URLRequest::addValue(const std::string& value, const std::string& field) {
    headers.emplace_back(field, value);
}

std::optional<std::string> URLResponse::valueForHeader(const std::string& field) const {
    std::optional<std::string> joined;
    for (const auto& [name, value] : headers) {
        if (!net_detail::equalsIgnoringCase(name, field))
            continue;
        // "a" then "b" gives "a, b"; an empty first value still counts as present, so "b" after it
        // gives ", b".
        joined = joined ? *joined + ", " + value : value;
    }
    return joined;
}

int64_t URLResponse::expectedContentLength() const {
    auto length = headerValue(headers, "Content-Length");
    // A sign or space gives -1 too, and 18 digits always fit in int64_t, so strtoll cannot
    // overflow.
    if (!length || length->empty() || !std::all_of(length->begin(), length->end(), ::isdigit) ||
        length->size() > 18)
        return -1;
    return std::strtoll(length->c_str(), nullptr, 10);
}

std::string URLResponse::mimeType() const {
    auto type = headerValue(headers, "Content-Type");
    if (!type)
        return {};
    // Without a ';' the whole value is kept; "Text/HTML ; charset=utf-8" ends as "text/html".
    std::string media = type->substr(0, type->find(';'));
    while (!media.empty() && std::isspace(static_cast<unsigned char>(media.back())))
        media.pop_back();
    std::transform(media.begin(), media.end(), media.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return media;
}

} // namespace platform

namespace platform::net_detail {

std::string trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r\n");
    // Blank text ends here, keeping npos out of the arithmetic below.
    if (first == std::string::npos)
        return {};
    size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Sizes are compared first because std::equal reads as many characters of `b` as `a` has.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

} // namespace platform::net_detail

/*
 * Builds and reads URL query strings, and keeps one user-agent text behind a mutex. The appending
 * functions all end in the one that takes an ordered list, which writes values through encodeURL.
 * Reading goes two ways: parameterValueForKey returns raw text for an exact key, while
 * dictionaryFromQueryString decodes both sides and lower-cases keys. Apart from the user agent
 * nothing is kept between calls.
 */
#include "ads/adnet/ADNNetworkUtilities.h"

#include "ads/adnet/ADNURL.h"
#include "platform/foundation/Unicode.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <unicode/ustring.h>

namespace {

// Every letter lower-cased, not only the ASCII ones ("ÄB" gives "äb"), the same in every locale.
std::string lowercased(const std::string& text) {
    // ICU works on UTF-16, which malformed UTF-8 cannot be turned into, so such text is
    // lower-cased byte by byte instead.
    if (!platform::isValidUtf8(text)) {
        std::string ascii = text;
        std::transform(ascii.begin(), ascii.end(), ascii.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        return ascii;
    }
    std::u16string source = platform::utf8ToUtf16(text);
    std::u16string lower(source.size(), u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length =
        u_strToLower(lower.data(), int32_t(lower.size()), source.data(), int32_t(source.size()), "", &status);
    // Lower-casing can lengthen text: the single unit U+0130 becomes two. ICU then reports the
    // length it needs, and the second call gets a buffer of just that size.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        lower.assign(size_t(length), u'\0');
        status = U_ZERO_ERROR;
        length = u_strToLower(lower.data(), length, source.data(), int32_t(source.size()), "", &status);
    }
    // A buffer filled to the last unit gives only ICU's not-terminated warning, which U_FAILURE
    // does not count.
    if (U_FAILURE(status))
        return text;
    lower.resize(size_t(length));
    return platform::utf16ToUtf8(lower);
}

std::mutex userAgentMutex;
std::optional<std::string> storedUserAgent;

// The text of everything in a URL before its query and fragment, and whether it has a query.
bool hasNonEmptyQuery(std::string_view url) {
    // The fragment is cut off first, since a "?" behind "#" starts no query: "p#a?b" gives false,
    // as does "p?", where nothing follows the mark.
    size_t hash = url.find('#');
    std::string_view head = url.substr(0, hash);
    size_t question = head.find('?');
    return question != std::string_view::npos && question + 1 < head.size();
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string valueText(const platform::Value& value) {
    return value.isString() ? value.asString() : value.description();
}

} // namespace

std::optional<std::string> ADNNetworkUtilities::userAgentString() {
    // The copy to return is made under the lock, so a concurrent setter cannot change the text
    // while it is being read.
    std::lock_guard lock(userAgentMutex);
    return storedUserAgent;
}

void ADNNetworkUtilities::setUserAgentString(std::string_view userAgent) {
    if (userAgent.empty())
        return;
    std::lock_guard lock(userAgentMutex);
    // An unset optional differs from any text, so the first call stores too.
    if (storedUserAgent != userAgent)
        storedUserAgent = std::string(userAgent);
}

std::string ADNNetworkUtilities::appendQueryKey(std::string_view key, std::optional<std::string_view> value,
                                                std::string_view url) {
    // A missing value is treated as an empty one: key "k" on "p" gives "p?k" in both cases.
    return appendQueryParameters(ADNQueryParameters{{std::string(key), std::string(value.value_or(""))}},
                                 url);
}

std::string ADNNetworkUtilities::appendQueryParameters(const ADNQueryParameters& parameters,
                                                       std::string_view url) {
    std::string text(url);
    if (parameters.empty())
        return text;
    // A fragment stays at the end, where it belongs: a parameter put after "#" never reaches the
    // server.
    std::string fragment;
    if (size_t hash = text.find('#'); hash != std::string::npos) {
        fragment = text.substr(hash);
        text.resize(hash);
    }
    // Picks the first separator: "p?x=1#f" with a=b continues the query and gives "p?x=1&a=b#f",
    // while "p#f" gives "p?a=b#f".
    bool first = !hasNonEmptyQuery(url);
    // An empty query's "?" is the one that starts ours: "p?" with a=b gives "p?a=b", not "p??a=b",
    // whose first key the server would read as "?a".
    if (first && !text.empty() && text.back() == '?')
        text.pop_back();
    for (const auto& [key, value] : parameters) {
        text.push_back(first ? '?' : '&');
        first = false;
        text.append(key);
        std::string encoded = encodeURL(value);
        if (!encoded.empty()) {
            text.push_back('=');
            text.append(encoded);
        }
    }
    return text + fragment;
}

std::string ADNNetworkUtilities::appendQueryParameters(const platform::Dictionary& parameters,
                                                       std::string_view url) {
    ADNQueryParameters ordered;
    for (const auto& [key, value] : parameters)
        ordered.emplace_back(key, valueText(value));
    return appendQueryParameters(ordered, url);
}

std::optional<std::string> ADNNetworkUtilities::parameterValueForKey(std::string_view key,
                                                                     std::string_view url) {
    auto parsed = ADNURL::parse(url);
    if (!parsed)
        return std::nullopt;
    std::string_view query = parsed->query;
    while (true) {
        size_t amp = query.find('&');
        std::string_view piece = query.substr(0, amp);
        size_t eq = piece.find('=');
        // The key is compared as it stands, neither decoded nor lower-cased, and the first match
        // wins. A piece without "=" is passed over.
        if (eq != std::string_view::npos && piece.substr(0, eq) == key) {
            std::string_view value = piece.substr(eq + 1);
            return std::string(value.substr(0, value.find('=')));
        }
        if (amp == std::string_view::npos)
            return std::nullopt;
        query.remove_prefix(amp + 1);
    }
}

platform::Dictionary ADNNetworkUtilities::dictionaryFromQueryString(std::optional<std::string_view> query) {
    platform::Dictionary result;
    if (!query)
        return result;
    std::string_view rest = *query;
    while (!rest.empty()) {
        size_t end = rest.find_first_of("&;");
        std::string_view piece = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        while (!piece.empty() && std::isspace(static_cast<unsigned char>(piece.front())))
            piece.remove_prefix(1);
        // Exactly one "=" is required: "a" and "a=b=c" are dropped, while "a=" is kept with an
        // empty value.
        if (std::count(piece.begin(), piece.end(), '=') != 1)
            continue;
        size_t eq = piece.find('=');
        auto key = decodeURL(piece.substr(0, eq));
        auto value = decodeURL(piece.substr(eq + 1));
        if (!key || !value)
            continue;
        // Lower-casing follows decoding, so escaped letters are covered too. A later duplicate
        // replaces the earlier one: "A=1;a=2" leaves {"a": "2"}.
        result[lowercased(*key)] = *value;
    }
    return result;
}

std::string ADNNetworkUtilities::urlStringWithoutHashFragment(std::string_view url) {
    size_t hash = url.rfind('#');
    return std::string(hash == std::string_view::npos ? url : url.substr(0, hash));
}

std::string ADNNetworkUtilities::encodeURL(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // isalnum is undefined for negative values, which bytes from 0x80 up would be where char
        // is signed.
        auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || byte == '-' || byte == '.' || byte == '_' || byte == '~') {
            out.push_back(c);
        } else {
            out.push_back('%');
            // The high four bits come first: a space, 0x20, gives hex[2] and hex[0], so "%20".
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 15]);
        }
    }
    return out;
}

std::optional<std::string> ADNNetworkUtilities::decodeURL(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A "+" is copied like any other character; it does not become a space.
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // A digit beyond the end counts as malformed, so "%4" fails rather than reading past the
        // text.
        int high = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
        int low = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        out.push_back(char(high * 16 + low));
        i += 2;
    }
    // Checked on the whole result because one character can span several escapes: "%C3%A4" is
    // valid, "%C3" alone is not.
    if (!platform::isValidUtf8(out))
        return std::nullopt;
    return out;
}

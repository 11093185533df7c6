/*
 * Splits a URL into its parts by cutting pieces off the text, and answers questions about its
 * scheme and host. parse() takes the fragment and query off the end first, then the authority off
 * the front, and what remains is the path. It stores the host in lower case, which hostIsWithin()
 * relies on, but keeps the scheme as written, so scheme checks go through lowerScheme().
 */
#include "ads/adnet/ADNURL.h"

#include <algorithm>
#include <cctype>

namespace {

// The lambda takes an unsigned char because passing a negative char to std::tolower is undefined.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

} // namespace

std::optional<ADNURL> ADNURL::parse(std::string_view text) {
    // Refuses spaces, control characters and DEL anywhere in the text; bytes above 127 pass.
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte <= 32 || byte == 127)
            return std::nullopt;
    }
    size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0])))
        return std::nullopt;
    for (size_t i = 0; i < colon; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    }
    ADNURL url;
    url.absoluteString = std::string(text);
    url.scheme = std::string(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);

    // The fragment goes first because a '?' after '#' belongs to it: "a:b#c?d" has no query.
    if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
        url.fragment = std::string(rest.substr(hash + 1));
        url.hasFragment = true;
        rest = rest.substr(0, hash);
    }
    if (size_t question = rest.find('?'); question != std::string_view::npos) {
        url.query = std::string(rest.substr(question + 1));
        url.hasQuery = true;
        rest = rest.substr(0, question);
    }
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        size_t slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        // The last '@' ends the user information, so "a@b@host" yields "host".
        if (size_t at = authority.rfind('@'); at != std::string_view::npos)
            authority.remove_prefix(at + 1);
        std::string_view host = authority;
        // An IPv6 address contains colons itself, so its closing bracket, not the first colon,
        // ends the host; the brackets stay part of it.
        if (!authority.empty() && authority[0] == '[') {
            size_t close = authority.find(']');
            if (close == std::string_view::npos)
                return std::nullopt;
            host = authority.substr(0, close + 1);
            authority.remove_prefix(close + 1);
        } else {
            size_t portColon = authority.find(':');
            host = authority.substr(0, portColon);
            authority =
                portColon == std::string_view::npos ? std::string_view() : authority.substr(portColon);
        }
        if (!authority.empty() && authority[0] == ':') {
            std::string_view digits = authority.substr(1);
            // Five digits at most keep std::stoi in range; 99999 still gets through here and fails
            // the check below.
            if (digits.empty() || digits.size() > 5 ||
                !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return std::nullopt;
            url.port = std::stoi(std::string(digits));
            if (url.port > 65535)
                return std::nullopt;
        }
        // A page's message names no host ("gmsg:///close"); its path is the message.
        if (host.empty() && url.lowerScheme() != "file" && url.scheme != "gmsg")
            return std::nullopt;
        url.host = lower(host);
    }
    url.path = std::string(rest);
    return url;
}

std::string ADNURL::lowerScheme() const {
    return lower(scheme);
}

bool ADNURL::isHttp() const {
    std::string s = lowerScheme();
    return s == "http" || s == "https";
}

// True for the domain itself and its subdomains. Within "example.com", "ads.example.com" has a '.'
// at index 15 - 11 - 1 = 3 and matches; "badexample.com" has a 'd' at index 2 and does not.
bool ADNURL::hostIsWithin(std::string_view domain) const {
    std::string d = lower(domain);
    if (d.empty() || host.empty())
        return false;
    if (host == d)
        return true;
    return host.size() > d.size() && host.compare(host.size() - d.size(), d.size(), d) == 0 &&
           host[host.size() - d.size() - 1] == '.';
}

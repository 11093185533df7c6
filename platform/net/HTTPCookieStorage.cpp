/*
 * Keeps cookies in one mutex-guarded vector, filled from Set-Cookie fields and read back as Cookie
 * field values. setCookieFromHeader parses a field, then stores the cookie through setCookie or,
 * if it is already expired, removes the stored one through deleteCookie; cookieHeaderForURL joins
 * what cookiesForURL selects. Name, domain and path together identify a cookie. Expired entries
 * are skipped on reading but stay in the vector until replaced or deleted. The mutex is not
 * recursive, so methods that call other public methods must not hold it.
 */
#include "platform/net/HTTPCookieStorage.h"

#include "platform/foundation/Clock.h"
#include "platform/net/HeaderText.h"
#include "platform/net/URL.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>

namespace platform {

using net_detail::lowered;
using net_detail::trimmed;

namespace {

bool domainMatches(const std::string& host, const std::string& domain) {
    if (host == domain)
        return true;
    // The character before the suffix must be a dot: "m.example.com" matches "example.com",
    // "myexample.com" does not. The comparison is case-sensitive, so both sides must come in the
    // same case.
    return host.size() > domain.size() &&
           host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
           host[host.size() - domain.size() - 1] == '.';
}

bool pathMatches(const std::string& requestPath, const std::string& cookiePath) {
    if (requestPath == cookiePath)
        return true;
    if (requestPath.rfind(cookiePath, 0) != 0)
        return false;
    // The request path is longer than cookiePath here, so the index is in range: "/app" covers
    // "/app/x" but not "/apple". back() needs a non-empty cookiePath; those set from a header
    // start with '/'.
    return cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

// The folder part of the request path: where a cookie without a Path attribute applies.
std::string defaultPath(const std::string& path) {
    if (path.empty() || path[0] != '/')
        return "/";
    size_t slash = path.rfind('/');
    // "/a/b" gives "/a"; "/a" has its only slash at 0 and gives "/" rather than an empty path.
    return slash == 0 ? "/" : path.substr(0, slash);
}

// An HTTP date in the forms servers use ("Wed, 09 Jun 2021 10:18:14 GMT", also with dashes).
std::optional<Date> parseHTTPDate(const std::string& text) {
    for (const char* format : {"%a, %d %b %Y %H:%M:%S", "%a, %d-%b-%Y %H:%M:%S", "%a, %d-%b-%y %H:%M:%S"}) {
        std::tm parts{};
        // strptime stops after the seconds and leaves a trailing "GMT" unread; timegm then takes
        // the fields as UTC, whatever the local zone.
        const char* end = ::strptime(text.c_str(), format, &parts);
        if (end)
            return Date::fromUnixTime(double(::timegm(&parts)));
    }
    return std::nullopt;
}

bool isExpired(const HTTPCookie& cookie, Date now) {
    // A cookie without a date never expires; one whose date equals now already has.
    return cookie.expiresDate && *cookie.expiresDate <= now;
}

bool sameCookie(const HTTPCookie& a, const HTTPCookie& b) {
    return a.name == b.name && a.domain == b.domain && a.path == b.path;
}

} // namespace

HTTPCookieStorage& HTTPCookieStorage::shared() {
    // Never deleted, so code still running while the process exits can go on using the jar.
    static HTTPCookieStorage* storage = new HTTPCookieStorage();
    return *storage;
}

std::vector<HTTPCookie> HTTPCookieStorage::cookies() const {
    const Date current = now();
    std::lock_guard lock(m_mutex);
    std::vector<HTTPCookie> live;
    std::copy_if(m_cookies.begin(), m_cookies.end(), std::back_inserter(live),
                 [&](const HTTPCookie& c) { return !isExpired(c, current); });
    return live;
}

std::vector<HTTPCookie> HTTPCookieStorage::cookiesForURL(const std::string& url) const {
    auto parsed = URL::parse(url);
    if (!parsed || !parsed->isHTTP())
        return {};
    const Date current = now();
    std::lock_guard lock(m_mutex);
    std::vector<HTTPCookie> matching;
    for (const auto& cookie : m_cookies) {
        if (isExpired(cookie, current) || (cookie.secure && parsed->scheme != "https"))
            continue;
        const bool hostOk =
            cookie.hostOnly ? parsed->host == cookie.domain : domainMatches(parsed->host, cookie.domain);
        if (hostOk && pathMatches(parsed->path, cookie.path))
            matching.push_back(cookie);
    }
    // Longer paths first, as user agents send them.
    std::stable_sort(matching.begin(), matching.end(),
                     [](const HTTPCookie& a, const HTTPCookie& b) { return a.path.size() > b.path.size(); });
    return matching;
}

void HTTPCookieStorage::setCookie(const HTTPCookie& cookie) {
    std::lock_guard lock(m_mutex);
    auto same = std::find_if(m_cookies.begin(), m_cookies.end(),
                             [&](const HTTPCookie& c) { return sameCookie(c, cookie); });
    // Replacing in place keeps the cookie's position, which the stable sort in cookiesForURL
    // preserves among paths of equal length.
    if (same != m_cookies.end())
        *same = cookie;
    else
        m_cookies.push_back(cookie);
}

void HTTPCookieStorage::deleteCookie(const HTTPCookie& cookie) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_cookies, [&](const HTTPCookie& c) { return sameCookie(c, cookie); });
}

void HTTPCookieStorage::deleteAllCookies() {
    std::lock_guard lock(m_mutex);
    m_cookies.clear();
}

std::string HTTPCookieStorage::cookieHeaderForURL(const std::string& url) const {
    std::string header;
    for (const auto& cookie : cookiesForURL(url)) {
        if (!header.empty())
            header += "; ";
        header += cookie.name + "=" + cookie.value;
    }
    return header;
}

void HTTPCookieStorage::setCookieFromHeader(const std::string& field, const std::string& url) {
    auto parsed = URL::parse(url);
    if (!parsed || !parsed->isHTTP())
        return;
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t semicolon = field.find(';', start);
        // With no semicolon left, the npos-based length runs past the end and substr takes the
        // rest. At least one part is pushed even for an empty field, so parts[0] exists.
        parts.push_back(trimmed(field.substr(start, semicolon - start)));
        if (semicolon == std::string::npos)
            break;
        start = semicolon + 1;
    }
    // Only the first '=' separates: "a=b=c" is name "a", value "b=c".
    size_t equals = parts[0].find('=');
    if (equals == std::string::npos || equals == 0)
        return;
    HTTPCookie cookie;
    cookie.name = trimmed(parts[0].substr(0, equals));
    cookie.value = trimmed(parts[0].substr(equals + 1));
    cookie.domain = parsed->host;
    cookie.path = defaultPath(parsed->path);
    std::optional<Date> expires;
    std::optional<double> maxAge;
    for (size_t i = 1; i < parts.size(); ++i) {
        size_t eq = parts[i].find('=');
        // Without '=', eq is npos and substr takes the whole part, which is how bare "Secure" and
        // "HttpOnly" get their names.
        std::string name = lowered(trimmed(parts[i].substr(0, eq)));
        std::string value = eq == std::string::npos ? std::string() : trimmed(parts[i].substr(eq + 1));
        if (name == "domain" && !value.empty()) {
            std::string domain = lowered(value[0] == '.' ? value.substr(1) : value);
            // A host may set cookies for itself and its parent domains, never for a stranger.
            if (domain.empty() || !domainMatches(parsed->host, domain))
                return;
            cookie.domain = domain;
            // Cleared even when the domain equals the host, so the cookie then reaches sub-domains
            // too.
            cookie.hostOnly = false;
        } else if (name == "path" && !value.empty() && value[0] == '/') {
            cookie.path = value;
        } else if (name == "max-age" && !value.empty()) {
            char* end = nullptr;
            double seconds = std::strtod(value.c_str(), &end);
            // The whole value must be a number: "3600" counts, "3600x" is ignored and leaves the
            // expiry to Expires.
            if (end && *end == '\0')
                maxAge = seconds;
        } else if (name == "expires") {
            expires = parseHTTPDate(value);
        } else if (name == "secure") {
            cookie.secure = true;
        } else if (name == "httponly") {
            cookie.httpOnly = true;
        }
    }
    // Max-Age wins over Expires whatever their order in the field. Zero or a negative number gives
    // a date that is not after now, so the cookie is removed below.
    if (maxAge)
        cookie.expiresDate = now().addingTimeInterval(*maxAge);
    else if (expires)
        cookie.expiresDate = expires;
    if (isExpired(cookie, now())) {
        deleteCookie(cookie); // how servers remove a cookie
        return;
    }
    setCookie(cookie);
}

} // namespace platform

#pragma once

// The process's shared cookie jar. Transfers whose request handles cookies send the cookies that
// match the URL and store what the answer's Set-Cookie fields set; the application can list and
// delete cookies (a sign-out clears a service's cookies this way).
//
//   auto& jar = platform::HTTPCookieStorage::shared();
//   for (const auto& cookie : jar.cookiesForURL("https://m.example.com/"))
//       jar.deleteCookie(cookie);
//
// Matching follows the usual rules: a cookie without a Domain attribute goes back to its own host
// only; with one, to that domain and its sub-domains; the path must be a prefix at a '/' boundary;
// secure cookies go over https only; expired cookies are dropped (expiry is read against the
// platform clock). Cookies live in memory for the process's lifetime; nothing is written to disk.
// Safe to use from any thread.

#include "platform/foundation/Date.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct HTTPCookie {
    std::string name;
    std::string value;
    std::string domain; // lower case, without a leading dot
    std::string path = "/";
    std::optional<Date> expiresDate; // none: a session cookie
    bool hostOnly = true;
    bool secure = false;
    bool httpOnly = false;
};

class HTTPCookieStorage {
public:
    static HTTPCookieStorage& shared();

    std::vector<HTTPCookie> cookies() const;
    std::vector<HTTPCookie> cookiesForURL(const std::string& url) const;
    // Replaces a cookie of the same name, domain and path.
    void setCookie(const HTTPCookie& cookie);
    void deleteCookie(const HTTPCookie& cookie);
    void deleteAllCookies();

    // The "Cookie" field value for a request to `url`, or empty.
    std::string cookieHeaderForURL(const std::string& url) const;
    // Stores one Set-Cookie field received from `url`; one the URL may not set is ignored.
    void setCookieFromHeader(const std::string& field, const std::string& url);

private:
    mutable std::mutex m_mutex;
    std::vector<HTTPCookie> m_cookies;
};

} // namespace platform

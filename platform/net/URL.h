#pragma once

// A URL taken apart: scheme, host, port, path, query. Parsing goes through libcurl's URL parser,
// so what we accept is exactly what the transfers can reach. Schemes and hosts come back in lower
// case; a missing port is 0 (the scheme's default applies).
//
//   auto url = platform::URL::parse("https://Example.com:8443/a/b?x=1");
//   if (url) use(url->host, url->port);   // "example.com", 8443

#include "platform/foundation/Expected.h"

#include <string>

namespace platform {

struct URL {
    std::string scheme;
    std::string host;
    int port = 0;
    std::string path;     // "/" when the text had none
    std::string query;    // without the '?'
    std::string fragment; // without the '#'

    static Expected<URL> parse(const std::string& text);
    // The port the connection uses: the explicit one, else 80 for http and 443 for https.
    int effectivePort() const;
    bool isHTTP() const { return scheme == "http" || scheme == "https"; }
    // The host is this machine (127.0.0.1, ::1, localhost).
    bool isLoopback() const;
    // https, or plain http to this machine: where data that must not travel in the clear may go.
    bool isSecureOrLoopback() const { return scheme == "https" || (scheme == "http" && isLoopback()); }
};

} // namespace platform

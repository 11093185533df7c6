#pragma once

// What to send: method, URL, header fields, body and a time-out, plus two switches the
// platform's mutable requests offer (cookie handling and redirect following). Header names are
// matched without regard to case; setValue() replaces, addValue() appends another line.
//
//   platform::URLRequest request("https://host/notifier_api/v2/notices");
//   request.method = "POST";
//   request.setValue("text/xml", "Content-Type");
//   request.body.assign(xml.begin(), xml.end());
//   request.timeoutInterval = 10.0;
//
// Nothing is cached by this stand-in, so the platform's cache policies have no counterpart.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

using HeaderFields = std::vector<std::pair<std::string, std::string>>;

// The value of the first field named `name` (any case), or nothing.
std::optional<std::string> headerValue(const HeaderFields& fields, const std::string& name);

struct URLRequest {
    URLRequest() = default;
    explicit URLRequest(std::string address) : url(std::move(address)) {}

    std::string url;
    std::string method = "GET";
    HeaderFields headers;
    std::vector<uint8_t> body;
    // Seconds for the whole exchange, redirects included. Real seconds: the network is not
    // replayed by a virtual clock.
    double timeoutInterval = 60.0;
    // Sends the shared cookie storage's cookies for the URL and stores the ones the answer sets.
    bool handleCookies = true;
    // GET and HEAD follow up to 16 redirects (https only, see URLConnection.h); other methods
    // fail on a redirect. When off, the 3xx answer itself is the result.
    bool followRedirects = true;

    // Refuses to connect to a private or loopback address (HostAddress.h), whatever name led
    // there, on this request and every redirect it follows: urlerror::kCannotConnectToHost.
    bool refusePrivateAddresses = false;

    void setValue(const std::string& value, const std::string& field);
    void addValue(const std::string& value, const std::string& field);
    std::optional<std::string> valueForHeader(const std::string& field) const {
        return headerValue(headers, field);
    }
    void setBody(const std::string& text) { body.assign(text.begin(), text.end()); }
};

} // namespace platform

/*
 * Converts between a request's encoded parameter text and a list of names and values. The HTTP
 * method decides whether that text lives in the URL's query or in the body, so it must be set
 * before parameters are written or read. Form bodies pass through setHTTPBodyWithString(), which
 * keeps Content-Length in step, while attachFileWithName() builds its multipart body itself.
 */
#include "sharing/oauth/OAParameterAdditions.h"

#include "sharing/oauth/OAURLEncoding.h"

namespace {

bool queryCarriesParameters(const std::string& method) {
    return method == "GET" || method == "DELETE";
}

} // namespace

bool isMultipart(const sharenet::URLRequest& request) {
    const auto type = request.valueForHTTPHeaderField("Content-Type");
    // A prefix test, because the boundary follows the type in the same header value.
    return type && type->rfind("multipart/form-data", 0) == 0;
}

std::optional<std::vector<OARequestParameter>> parameters(const sharenet::URLRequest& request) {
    if (isMultipart(request))
        return std::nullopt;
    std::string text;
    if (queryCarriesParameters(request.HTTPMethod)) {
        const size_t query = request.URL.find('?');
        if (query != std::string::npos)
            text = request.URL.substr(query + 1);
    } else {
        text = request.HTTPBody;
    }
    // No query, a bare "?" and an empty body all count as having no parameters.
    if (text.empty())
        return std::nullopt;
    std::vector<OARequestParameter> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string piece = text.substr(start, end - start);
        // A piece without "=" is a name with an empty value.
        const size_t equals = piece.find('=');
        // Decoding follows splitting, so an encoded separator stays data: "a=1%262" gives the
        // value "1&2".
        out.emplace_back(decodedURLString(piece.substr(0, equals)),
                         equals == std::string::npos ? std::string()
                                                     : decodedURLString(piece.substr(equals + 1)));
        start = end + 1;
    }
    return out;
}

void setParameters(sharenet::URLRequest& request, const std::vector<OARequestParameter>& parameters) {
    std::string joined;
    for (const OARequestParameter& parameter : parameters) {
        if (!joined.empty())
            joined += '&';
        joined += parameter.URLEncodedNameValuePair();
    }
    if (queryCarriesParameters(request.HTTPMethod)) {
        // The old query is replaced, not extended.
        request.URL = URLStringWithoutQuery(request.URL) + "?" + joined;
        return;
    }
    setHTTPBodyWithString(request, joined);
    request.setValueForHTTPHeaderField("application/x-www-form-urlencoded", "Content-Type");
}

void setHTTPBodyWithString(sharenet::URLRequest& request, const std::string& body) {
    // One "?" for each character ASCII cannot hold: a whole UTF-8 sequence, or a stray byte.
    std::string ascii;
    ascii.reserve(body.size());
    for (size_t i = 0; i < body.size();) {
        const auto byte = static_cast<unsigned char>(body[i++]);
        if (byte < 0x80) {
            ascii += static_cast<char>(byte);
            continue;
        }
        ascii += '?';
        // The lead byte tells how many bytes follow: 0xC3 0xA9 is one character and becomes one
        // "?", while a stray 0xA9 has none following.
        const size_t following = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
        // Stops at the first byte that is not a continuation, so a cut-off sequence does not
        // swallow the next character: 0xE2 then "A" gives "?A".
        for (size_t n = 0;
             n < following && i < body.size() && (static_cast<unsigned char>(body[i]) & 0xC0) == 0x80; ++n)
            ++i;
    }
    // The length is taken before the move below empties the string of any dependable content.
    request.setValueForHTTPHeaderField(std::to_string(ascii.size()), "Content-Length");
    request.HTTPBody = std::move(ascii);
}

void attachFileWithName(sharenet::URLRequest& request, const std::string& name, const std::string& filename,
                        const std::string& contentType, const std::string& data) {
    static const std::string kBoundary = "-----------------------------------0xCoCoaouTHeBouNDaRy";
    // Read before the body is overwritten below. A request already marked multipart yields an
    // empty list.
    const std::vector<OARequestParameter> current =
        parameters(request).value_or(std::vector<OARequestParameter>{});
    request.setValueForHTTPHeaderField("multipart/form-data; boundary=" + kBoundary, "Content-type");
    std::string body;
    for (const OARequestParameter& parameter : current)
        body += "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" +
                parameter.URLEncodedName() + "\"\r\n\r\n" + parameter.value + "\r\n";
    // The file's bytes go in unchanged, and the trailing "--" after the boundary marks the end of
    // the last part.
    body += "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"" +
            filename + "\"\r\nContent-Type: " + contentType + "\r\n\r\n" + data + "\r\n--" + kBoundary +
            "--\r\n";
    request.setValueForHTTPHeaderField(std::to_string(body.size()), "Content-Length");
    request.HTTPBody = std::move(body);
}

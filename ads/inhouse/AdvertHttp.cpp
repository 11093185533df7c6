/*
 * Performs one blocking HTTP or HTTPS exchange through libcurl and encodes the form text such a
 * request can carry. advertHttpFetch() hands curl a Sink on its own stack, which collect() fills
 * from the transfer, into the reply's body or a file. Transport, size and file failures come back
 * as an Error with a curl code; an HTTP status such as 404 is no failure and is left in
 * reply.status for the caller.
 */
#include "ads/inhouse/AdvertHttp.h"

#include "platform/web/URLResolution.h"

#include <cstdio>
#include <curl/curl.h>
#include <mutex>

namespace {

struct Sink {
    std::string* text = nullptr;
    std::FILE* file = nullptr;
    size_t bytes = 0;
    size_t cap = 0;
    bool overflow = false;
    bool writeFailed = false;
};

// A chunk that would pass the cap is refused whole: with a cap of 1000 and 900 bytes held, 200
// more are rejected, while exactly 100 still fit. Returning fewer bytes than offered makes curl
// abort, and the flags record why.
size_t collect(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    size_t n = size * count;
    if (sink->bytes + n > sink->cap) {
        sink->overflow = true;
        return 0; // makes the transfer fail
    }
    sink->bytes += n;
    if (sink->file) {
        if (std::fwrite(data, 1, n, sink->file) != n) {
            sink->writeFailed = true;
            return 0;
        }
    } else {
        sink->text->append(data, n);
    }
    return n;
}

} // namespace

platform::Expected<AdvertHttpReply> advertHttpFetch(const AdvertHttpRequest& request) {
    std::string scheme = platform::urlScheme(request.url);
    if (scheme != "http" && scheme != "https")
        return platform::Error{CURLE_UNSUPPORTED_PROTOCOL, "not an http(s) address: " + request.url};
    // curl's global setup has to be complete before any handle is made; call_once makes
    // simultaneous first requests wait for it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    CURL* curl = curl_easy_init();
    if (!curl)
        return platform::Error{CURLE_FAILED_INIT, "no HTTP handle"};
    AdvertHttpReply reply;
    Sink sink;
    sink.cap = request.maxBytes;
    sink.text = &reply.body;
    if (!request.toFile.empty()) {
        sink.file = std::fopen(request.toFile.c_str(), "wb");
        if (!sink.file) {
            curl_easy_cleanup(curl);
            return platform::Error{CURLE_WRITE_ERROR, "cannot write " + request.toFile};
        }
    }
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers)
        headers = curl_slist_append(headers, (name + ": " + value).c_str());
    // Zero, negative and day-long or longer timeouts fall back to 60 s; 30 becomes 30000 ms.
    long timeoutMs =
        request.timeout > 0 && request.timeout < 86400 ? static_cast<long>(request.timeout * 1000) : 60000;

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps curl from using signals for its timeouts, which would be unsound with requests on
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
        // The explicit size lets a body contain zero bytes. curl does not copy the body, so
        // request.body must stay unchanged until the transfer returns.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
    }
    CURLcode code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // Closing flushes buffered data, so a full disk may show up only here.
    bool closed = !sink.file || std::fclose(sink.file) == 0;
    reply.bytes = sink.bytes;

    // The sink's flags are tested before curl's code, which is the same write error for both
    // causes.
    if (sink.overflow)
        return platform::Error{CURLE_FILESIZE_EXCEEDED, request.url + ": reply larger than " +
                                                            std::to_string(request.maxBytes) + " bytes"};
    if (sink.writeFailed || !closed)
        return platform::Error{CURLE_WRITE_ERROR, "cannot write " + request.toFile};
    if (code != CURLE_OK)
        return platform::Error{static_cast<int>(code), request.url + ": " + curl_easy_strerror(code)};
    return reply;
}

// Works byte by byte: a space becomes %20 and a UTF-8 é becomes %C3%A9. The unsigned type keeps c
// >> 4 within the 16 digits for bytes above 127.
std::string percentEscape(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Order and repeated keys are kept: (a, 1 2) and (b, x&y) give a=1%202&b=x%26y.
std::string formEncode(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    for (const auto& [key, value] : pairs) {
        if (!out.empty())
            out += '&';
        out += percentEscape(key) + "=" + percentEscape(value);
    }
    return out;
}

/*
 * Keeps a local copy of one URL and brings it up to date on request. A fetch first reads the
 * response stored beside the file: a fresh one ends the fetch without the network, otherwise a
 * request goes out and the connection's callbacks gather the body in memory, to be written once it
 * is complete. The file, its modification time and the stored response together decide how the
 * next fetch goes. A finished fetch reports through one of two delegate calls, and the connection
 * is taken down before either, so isFetching() is already false there.
 */
#include "ads/adnet/ADNCachedFile.h"

#include "ads/adnet/ADNMacros.h"
#include "ads/adnet/ADNNetworkUtilities.h"
#include "ads/adnet/ADNURL.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/FileJournal.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Unicode.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <utime.h>

namespace {

// Indexed by tm_wday (0 is Sunday) and tm_mon (0 is January), so the order matters. Fixed English
// names keep the dates independent of the process locale.
constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string sha256Hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        // High four bits first, so byte 0xaf becomes "af"; the 32 bytes of a SHA-256 digest give
        // 64 characters.
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

// A host name as a folder name: only letters, digits, dots and hyphens, never "." or "..".
std::string folderForHost(std::string_view host) {
    std::string out;
    for (char c : host) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                     c == '-';
        out.push_back(plain ? c : '_');
        // Each refused byte became one underscore, so this bounds the folder name at 100 bytes.
        // Hosts that agree up to there share a folder, and the hashed file name still tells their
        // URLs apart.
        if (out.size() == 100)
            break;
    }
    // An empty host gives "_" and ".." gives "_..", so the path can neither lose a level nor climb
    // out of "adnet".
    if (out.empty() || out.find_first_not_of('.') == std::string::npos)
        return "_" + out;
    return out;
}

std::optional<std::string> header(const ADNHeaders& headers, std::string_view name) {
    auto found = headers.find(name);
    if (found == headers.end())
        return std::nullopt;
    return found->second;
}

} // namespace

// The destination is copied from m_sourceURL, not from url, which has been moved from by then;
// this relies on m_sourceURL being declared before m_httpDestinationURL. A URL that does not parse
// still gets a path, in the folder "_".
ADNCachedFile::ADNCachedFile(ADNCachedFileDelegate* delegate, std::string url)
    : m_delegate(delegate), m_sourceURL(std::move(url)), m_httpDestinationURL(m_sourceURL) {
    auto parsed = ADNURL::parse(m_sourceURL);
    m_filePath = platform::Home::caches() + "/adnet/" + folderForHost(parsed ? parsed->host : std::string()) +
                 "/" + sha256Hex(m_sourceURL);
}

ADNCachedFile::~ADNCachedFile() {
    // Cleared before the connection is cancelled, so that nothing the cancelling sets off can
    // reach the delegate with a half-destroyed file.
    m_delegate = nullptr;
    cleanUpConnection();
}

int ADNCachedFile::maxAgeFromCacheControl(const std::optional<std::string>& value) {
    if (!value)
        return -1;
    size_t at = value->find("max-age=");
    if (at == std::string::npos)
        return -1;
    // Skips the 8 characters of "max-age=". In "public, max-age=3600" the match is at 8, so the
    // number is read from 16 and gives 3600; strtol stops by itself at a following comma.
    const char* digits = value->c_str() + at + 8;
    char* end = nullptr;
    errno = 0;
    long age = std::strtol(digits, &end, 10);
    // No digits, or a number that does not fit an int, counts as no max-age at all and gives -1
    // rather than a clipped age.
    if (end == digits || errno == ERANGE || age > 0x7fffffffL || age < -0x7fffffffL)
        return -1;
    return int(age);
}

bool ADNCachedFile::isNoCacheOrNoStore(const std::optional<std::string>& value) {
    return value &&
           (value->find("no-cache") != std::string::npos || value->find("no-store") != std::string::npos);
}

std::string ADNCachedFile::httpDate(double unixSeconds) {
    // The cast drops fractions of a second. 784111777 comes out as "Sun, 06 Nov 1994 08:49:37
    // GMT".
    time_t seconds = static_cast<time_t>(unixSeconds);
    tm parts{};
    gmtime_r(&seconds, &parts);
    return platform::format("%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[parts.tm_wday], parts.tm_mday,
                            kMonths[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour, parts.tm_min,
                            parts.tm_sec);
}

std::optional<double> ADNCachedFile::parseHttpDate(std::string_view text) {
    char day[4] = {}, month[4] = {}, zone[4] = {};
    int mday = 0, year = 0, hour = 0, minute = 0, second = 0;
    // sscanf needs a terminated string, which a string_view does not promise. All eight fields
    // must be read; the weekday has to be there but is not compared with the date.
    std::string copy(text);
    if (std::sscanf(copy.c_str(), "%3s, %d %3s %d %d:%d:%d %3s", day, &mday, month, &year, &hour, &minute,
                    &second, zone) != 8 ||
        std::strcmp(zone, "GMT") != 0)
        return std::nullopt;
    int monthIndex = -1;
    for (int i = 0; i < 12; ++i)
        if (std::strcmp(month, kMonths[i]) == 0)
            monthIndex = i;
    // Second 60 is let through for leap seconds; timegm carries it into the next minute.
    if (monthIndex < 0 || mday < 1 || mday > 31 || year < 1970 || year > 9999 || hour > 23 || minute > 59 ||
        second > 60 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    tm parts{};
    parts.tm_mday = mday;
    parts.tm_mon = monthIndex;
    parts.tm_year = year - 1900;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // timegm takes the fields as UTC; mktime would shift the result by the device's time zone.
    return double(timegm(&parts));
}

bool ADNCachedFile::hasContent() const {
    // The error_code overload reports a missing or unreadable path as false instead of throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(m_filePath, error);
}

std::optional<std::string> ADNCachedFile::content() const {
    if (!hasContent())
        return std::nullopt;
    auto bytes = platform::readFile(m_filePath);
    if (!bytes)
        return std::nullopt;
    std::string text(bytes->begin(), bytes->end());
    if (!platform::isValidUtf8(text))
        return std::nullopt;
    return text;
}

std::string ADNHTTPDateFormat::stringFromDate(double unixSeconds) const {
    return ADNCachedFile::httpDate(unixSeconds);
}

std::optional<double> ADNHTTPDateFormat::dateFromString(std::string_view text) const {
    return ADNCachedFile::parseHttpDate(text);
}

const ADNHTTPDateFormat& ADNCachedFile::formatterForHTTPDate() {
    static const ADNHTTPDateFormat format;
    return format;
}

std::optional<ADNHeaders> ADNCachedFile::headersForResponse(const ADNHTTPResponse* response) {
    if (!response)
        return std::nullopt;
    return response->headers;
}

bool ADNCachedFile::responseIsFresh(const ADNHTTPResponse* cached) {
    const std::optional<ADNHeaders> fields = headersForResponse(cached);
    if (!fields)
        return false;
    auto date = header(*fields, "Date");
    auto dateSeconds = date ? formatterForHTTPDate().dateFromString(*date) : std::nullopt;
    if (!dateSeconds)
        return false;
    std::optional<std::string> cacheControl = header(*fields, "Cache-Control");
    if (isNoCacheOrNoStore(cacheControl))
        return false;
    // With a Date that reads as 1000 and max-age=60, the response is fresh up to and including
    // 1060 and stale from 1061.
    return platform::now().timeIntervalSince1970() <= *dateSeconds + maxAgeFromCacheControl(cacheControl);
}

// The time comes from the file itself: saveDataToFile() stamps it with the server's Last-Modified,
// so If-Modified-Since hands the server its own date back. Where the server gave none, it is the
// time of writing.
std::optional<std::string> ADNCachedFile::fileModificationDate() const {
    struct stat info {};
    if (::stat(m_filePath.c_str(), &info) != 0)
        return std::nullopt;
    return formatterForHTTPDate().stringFromDate(double(info.st_mtime));
}

// Both halves must be there: a body without a stored response, or a response without a body,
// counts as stale and sends beginFetch() to the server.
bool ADNCachedFile::cachedResponseIsFresh() const {
    if (!hasContent())
        return false;
    auto stored = platform::readFile(metadataPath());
    if (!stored)
        return false;
    auto response =
        ADNMacros::readJson(std::string_view(reinterpret_cast<const char*>(stored->data()), stored->size()));
    if (!response)
        return false;
    const platform::Value* status = response->find("status");
    const platform::Value* url = response->find("url");
    const platform::Value* headers = response->find("headers");
    // Only a good answer for this very URL may stand in for the server.
    if (!status || status->integerValue() != 200 || !url || !url->isString() ||
        url->asString() != m_sourceURL || !headers || !headers->isDictionary())
        return false;
    ADNHTTPResponse kept;
    kept.statusCode = 200;
    kept.url = m_sourceURL;
    for (const auto& [name, value] : headers->asDictionary())
        if (value.isString())
            kept.headers[name] = value.asString();
    return responseIsFresh(&kept);
}

void ADNCachedFile::beginFetch(bool cacheBuster) {
    // Also true while a result waits for the next turn, so a second call neither starts a second
    // fetch nor reports twice.
    if (isFetching())
        return;
    if (!cacheBuster && cachedResponseIsFresh()) {
        m_pendingFresh = true;
        m_later.performAfterDelay(0, [this] { useCachedResponse(); });
        return;
    }
    // An old response that stays behind is overwritten by a good answer; stopping here would leave
    // the delegate waiting for a callback that never comes.
    if (auto removed = platform::removeWrittenFile(metadataPath()); !removed)
        platform::log("<AdNet> Could not drop the old response of " + m_sourceURL + ": " +
                      removed.error().message);

    ADNHTTPRequest request;
    request.url = m_sourceURL;
    // Only the request carries the extra key. The file path and the stored response stay tied to
    // m_sourceURL, so the answer replaces the same local file that a plain validate() uses.
    if (cacheBuster)
        request.url = ADNNetworkUtilities::appendQueryKey(
            "unique", platform::format("%.0f", platform::now().timeIntervalSinceReferenceDate()),
            m_sourceURL);
    request.timeout = kTimeout;
    if (auto agent = ADNNetworkUtilities::userAgentString(); agent && !agent->empty())
        request.headers["User-Agent"] = *agent;
    // With no local file there is no date and the header is left out, as a 304 would then confirm
    // a file that does not exist.
    if (auto modified = fileModificationDate())
        request.headers["If-Modified-Since"] = *modified;
    m_httpDestinationURL = request.url;
    m_receivedData.clear();

    ADNMConnectionFactory* factory = connectionFactory();
    if (factory)
        m_connection = factory->newConnectionWithRequest(request, *this);
    if (!m_connection) {
        m_pendingFresh = true; // reported on the next turn, like every other outcome
        m_later.performAfterDelay(0, [this] {
            m_pendingFresh = false;
            fail(std::nullopt);
        });
        return;
    }
    // Runs from the start of the fetch and is not restarted by redirects or arriving data, so the
    // limit covers the whole exchange. cleanUpConnection() stops it on every other outcome.
    m_timeout = platform::Timer::scheduled(kTimeout, false, [this] {
        cleanUpConnection();
        fail(platform::Error{ETIMEDOUT, "no answer from " + m_sourceURL + " in time"});
    });
}

void ADNCachedFile::useCachedResponse() {
    // Cleared before the delegate is called; otherwise a validate() from inside the callback would
    // return at once as if a fetch were running.
    m_pendingFresh = false;
    m_httpStatusCode = 200;
    m_httpHeaders.clear();
    // The freshness check kept nothing, so the headers are read again. If the stored response has
    // gone since, they stay empty and the fetch still ends well.
    if (auto stored = platform::readFile(metadataPath())) {
        auto response = ADNMacros::readJson(
            std::string_view(reinterpret_cast<const char*>(stored->data()), stored->size()));
        if (response)
            if (const platform::Value* headers = response->find("headers");
                headers && headers->isDictionary())
                for (const auto& [name, value] : headers->asDictionary())
                    if (value.isString())
                        m_httpHeaders[name] = value.asString();
    }
    if (m_delegate)
        m_delegate->cachedFileDownloadDidEnd(*this);
}

namespace {
// Null selects the shared factory. The pointer is not owned here, so whoever sets it must keep the
// factory alive until it is replaced.
ADNMConnectionFactory* overriddenFactory = nullptr;
} // namespace

void ADNCachedFile::overrideConnectionFactoryWith(ADNMConnectionFactory* factory) {
    overriddenFactory = factory;
}

ADNMConnectionFactory* ADNCachedFile::connectionFactory() {
    return overriddenFactory ? overriddenFactory : ADNMConnectionFactory::sharedFactory();
}

std::string ADNCachedFile::description() const {
    return platform::format("<%@: 0x%lx> HTTP code: %i\n\turl: %@\n\tfile: %@", "ADNCachedFile",
                            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)), m_httpStatusCode,
                            m_sourceURL, m_filePath);
}

void ADNCachedFile::cancel() {
    m_later.cancelPreviousPerformRequests();
    // The call that would have cleared this flag has just been dropped; left set, it would make
    // beginFetch() return early from then on.
    m_pendingFresh = false;
    cleanUpConnection();
}

void ADNCachedFile::invalidate() {
    cancel();
    // The response goes only after the body has gone, so a failed removal does not strip a
    // surviving body of its response.
    if (platform::removeWrittenFile(m_filePath))
        (void)platform::removeWrittenFile(metadataPath());
}

// May be called at any time, also twice: with no connection it only stops the timer and drops what
// was received.
void ADNCachedFile::cleanUpConnection() {
    m_timeout.invalidate();
    if (m_connection) {
        m_connection->cancel();
        // The connection may be the one calling us: let it go once its call has returned.
        std::shared_ptr<ADNConnection> finished(std::move(m_connection));
        platform::RunLoop::main().post([finished] {});
    }
    m_receivedData.clear();
    m_receivedModificationDate.reset();
}

void ADNCachedFile::fail(const std::optional<platform::Error>& error) {
    if (m_delegate)
        m_delegate->cachedFileDownloadDidFail(*this, error);
}

bool ADNCachedFile::willSendRequest(const std::string& newURL, const ADNHTTPResponse& redirect) {
    m_httpStatusCode = redirect.statusCode;
    m_httpHeaders = redirect.headers;
    std::optional<platform::Error> refusal;
    if (m_delegate)
        refusal = m_delegate->cachedFileShouldRedirect(*this, newURL);
    // A refused redirect is never asked for, so its address is not remembered as the destination:
    // that would report as reached an address nothing fetched. The destination stays the last
    // request that went out, which a ping that ends at an application link reports as where it
    // got to.
    if (!refusal) {
        m_httpDestinationURL = newURL;
        return true;
    }
    cleanUpConnection();
    fail(refusal);
    return false;
}

void ADNCachedFile::didReceiveResponse(const ADNHTTPResponse& response) {
    processResponse(response);
    m_receivedData.clear();
}

// A 200 only records the headers and leaves the connection open for its body; every other status
// ends the fetch here.
void ADNCachedFile::processResponse(const ADNHTTPResponse& response) {
    m_httpStatusCode = response.statusCode;
    m_httpHeaders = response.headers;
    if (!response.url.empty())
        m_httpDestinationURL = response.url;
    if (response.statusCode == 200) {
        // A date that cannot be parsed leaves the value empty, and the file then keeps its time of
        // writing.
        if (auto modified = header(response.headers, "Last-Modified"))
            m_receivedModificationDate = formatterForHTTPDate().dateFromString(*modified);
        return;
    }
    cleanUpConnection();
    // The local file stands. No response is stored for a 304, and beginFetch() has dropped the old
    // one, so the next validate() asks the server again.
    if (response.statusCode == 304) {
        if (m_delegate)
            m_delegate->cachedFileDownloadDidEnd(*this);
        return;
    }
    fail(std::nullopt);
}

void ADNCachedFile::didReceiveData(const std::string& bytes) {
    // The disk sees nothing until didFinishLoading(), so a fetch broken off midway cannot leave a
    // partial file.
    m_receivedData.append(bytes);
}

void ADNCachedFile::didFinishLoading() {
    saveDataToFile();
}

void ADNCachedFile::didFailWithError(const platform::Error& error) {
    cleanUpConnection();
    fail(error);
}

void ADNCachedFile::saveDataToFile() {
    auto written =
        platform::FileManager::createDirectory(std::filesystem::path(m_filePath).parent_path().string());
    if (written)
        written = platform::writeCacheFileAtomically(m_filePath, m_receivedData);
    if (!written) {
        platform::log("<AdNet> Could not keep " + m_sourceURL + ": " + written.error().message);
        cleanUpConnection();
        fail(written.error());
        return;
    }
    // Written after the body: a stop between the two leaves a body without a response, which is
    // merely asked for again.
    saveCachedResponse();
    if (m_receivedModificationDate) {
        utimbuf times{time_t(*m_receivedModificationDate), time_t(*m_receivedModificationDate)};
        // The server's date on the file; the journal then knows the file as the run left it.
        if (::utime(m_filePath.c_str(), &times) == 0)
            platform::noteLeft(m_filePath);
    }
    // Has to follow the writing, since it empties m_receivedData and the modification date.
    cleanUpConnection();
    if (m_delegate)
        m_delegate->cachedFileDownloadDidEnd(*this);
}

void ADNCachedFile::saveCachedResponse() {
    platform::Dictionary headers;
    for (const auto& [name, value] : m_httpHeaders)
        headers[name] = value;
    // Stores the source URL, not the one reached after redirects or with the extra key, because
    // cachedResponseIsFresh() compares it with m_sourceURL. A failed write is only logged: the
    // body is still good and the next validate() goes to the server.
    platform::Dictionary response{{"status", m_httpStatusCode}, {"url", m_sourceURL}, {"headers", headers}};
    auto written = platform::writeCacheFileAtomically(metadataPath(), ADNMacros::jsonify(response));
    if (!written)
        platform::log("<AdNet> Could not keep the response of " + m_sourceURL + ": " +
                      written.error().message);
}

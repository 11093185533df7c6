#pragma once

// One remote file (the ad server's support script, an ad reply, a ping) kept in Caches and
// revalidated over HTTP:
//
//   ADNCachedFile file(this, url);   // this: an ADNCachedFileDelegate
//   file.validate();                 // later: cachedFileDownloadDidEnd(file) or downloadDidFail
//   file.content();                  // the file's text; nothing when it is not UTF-8
//
// Freshness: beside each file its last 200 response's Date and Cache-Control are kept; while
// max-age has not run out (and neither no-cache nor no-store was given) the file is used without
// asking the server. Otherwise the server is asked with If-Modified-Since, written as an HTTP date
// with its " GMT", and a 304 confirms the file. Only a 200 answer replaces the file, atomically;
// any other answer, a failure or a time-out leaves the old file as it was. So does an answer
// longer than kADNMaximumBodyBytes (ADNConnection.h): it fails with
// platform::urlerror::kDataLengthExceedsMaximum and nothing of it is kept.
//
// Files live in Caches/adnet/<host>/<SHA-256 of the URL>: the host is reduced to letters, digits,
// dots and hyphens (never "." or ".."), and the name cannot collide for two URLs. The host
// folders sit inside "adnet" rather than in Caches itself, since the host is the server's choice:
// one named "rtadvert" or "rtadvertservicemessagedictionary" would otherwise take the place of the
// application's own advert cache or message state.
// Callbacks come on the main run loop, never inside validate(); nothing follows cancel().

#include "ads/adnet/ADNConnection.h"
#include "platform/foundation/DelayedCalls.h"
#include "platform/foundation/Timer.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class ADNCachedFile;

// The HTTP date format the cached files write and read: "EEE, dd MMM yyyy HH:mm:ss GMT" (RFC 9110
// IMF-fixdate). One is shared (ADNCachedFile::formatterForHTTPDate).
class ADNHTTPDateFormat {
public:
    std::string stringFromDate(double unixSeconds) const;
    std::optional<double> dateFromString(std::string_view text) const;
};

// Every answer comes after the fetch has let go of its connection, so a delegate may release the
// file or validate it again from inside its callback.
class ADNCachedFileDelegate {
public:
    virtual ~ADNCachedFileDelegate() = default;
    // error: nothing when the answer was not usable (a status other than 200 and 304) or no
    // connection could be made.
    virtual void cachedFileDownloadDidFail(ADNCachedFile& file,
                                           const std::optional<platform::Error>& error) = 0;
    virtual void cachedFileDownloadDidEnd(ADNCachedFile& file) = 0;
    // Nothing to follow the redirect, an error to stop.
    virtual std::optional<platform::Error> cachedFileShouldRedirect(ADNCachedFile& file,
                                                                    const std::string& url) = 0;
};

class ADNCachedFile : private ADNConnectionDelegate {
public:
    ADNCachedFile(ADNCachedFileDelegate* delegate, std::string url);
    ~ADNCachedFile() override;
    ADNCachedFile(const ADNCachedFile&) = delete;
    ADNCachedFile& operator=(const ADNCachedFile&) = delete;

    void validate() { beginFetch(false); }
    void validateWithCacheBuster() { beginFetch(true); }
    void cancel();
    // Stops a fetch and deletes the local file.
    void invalidate();
    bool isFetching() const { return m_connection != nullptr || m_pendingFresh; }

    bool hasContent() const;
    std::optional<std::string> content() const;
    const std::string& filePath() const { return m_filePath; }
    std::optional<std::string> fileModificationDate() const;

    const std::string& sourceURL() const { return m_sourceURL; }
    const std::string& httpDestinationURL() const { return m_httpDestinationURL; }
    int httpStatusCode() const { return m_httpStatusCode; }
    const ADNHeaders& httpHeaders() const { return m_httpHeaders; }
    ADNCachedFileDelegate* delegate() const { return m_delegate; }
    void setDelegate(ADNCachedFileDelegate* delegate) { m_delegate = delegate; }

    // "<ADNCachedFile: 0x...> HTTP code: %i\n\turl: %@\n\tfile: %@".
    std::string description() const;

    // The cached files' own connection factory; with none, the mediation's shared one.
    static void overrideConnectionFactoryWith(ADNMConnectionFactory* factory);
    static ADNMConnectionFactory* connectionFactory();
    // A response's header fields; nothing without a response.
    static std::optional<ADNHeaders> headersForResponse(const ADNHTTPResponse* response);
    static int maxAgeFromCacheControl(const std::optional<std::string>& value);
    static bool isNoCacheOrNoStore(const std::optional<std::string>& value);
    // Whether a kept response may stand in for the server: it has a Date, no "no-cache" or
    // "no-store", and now is not later than its Date plus max-age (-1 without one, so a response
    // without max-age is fresh only while the clock reads at least a second before its Date).
    static bool responseIsFresh(const ADNHTTPResponse* cached);
    static const ADNHTTPDateFormat& formatterForHTTPDate();
    // "EEE, dd MMM yyyy HH:mm:ss GMT" (RFC 9110 IMF-fixdate).
    static std::string httpDate(double unixSeconds);
    static std::optional<double> parseHttpDate(std::string_view text);
    // The time every fetch may take before it counts as failed.
    static constexpr double kTimeout = 30.0;

private:
    void beginFetch(bool cacheBuster);
    bool cachedResponseIsFresh() const;
    void useCachedResponse();
    void processResponse(const ADNHTTPResponse& response);
    void saveDataToFile();
    void saveCachedResponse();
    void cleanUpConnection();
    void fail(const std::optional<platform::Error>& error);
    std::string metadataPath() const { return m_filePath + ".response"; }

    bool willSendRequest(const std::string& newURL, const ADNHTTPResponse& redirect) override;
    void didReceiveResponse(const ADNHTTPResponse& response) override;
    void didReceiveData(const std::string& bytes) override;
    void didFinishLoading() override;
    void didFailWithError(const platform::Error& error) override;

    ADNCachedFileDelegate* m_delegate;
    std::string m_sourceURL;
    std::string m_filePath;
    std::unique_ptr<ADNConnection> m_connection;
    std::string m_receivedData;
    std::optional<double> m_receivedModificationDate;
    std::string m_httpDestinationURL;
    int m_httpStatusCode = 0;
    ADNHeaders m_httpHeaders;
    platform::Timer m_timeout;
    platform::DelayedCalls m_later;
    bool m_pendingFresh = false;
};

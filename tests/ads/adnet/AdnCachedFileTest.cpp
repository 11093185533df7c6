/*
 * Checks how the answer to a URL is kept in a file, when the kept one is used again and how a
 * failed fetch is reported. The fixture installs a loopback connection factory as the shared one,
 * so validate() talks to a local scripted server, and settle() then lets the run loop deliver the
 * outcome to a Recorder. Tests compare the recorded events, the file's content and the server's
 * request counts, and move the virtual clock to age a kept answer. The tests that need the
 * device's own HTTP client take the shared factory away again and must also wait for its pending
 * connections. The last tests call the date and header helpers without the fixture.
 */
#include "ads/adnet/ADNCachedFile.h"

#include "AdNetTestSupport.h"
#include "LoopbackAdServer.h"
#include "ads/adnet/ADNPageFetch.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLError.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Turns the delegate calls into a list of strings, so that a test can compare which calls came and
// in what order. lastError is overwritten by each failure, also with nothing: a failure by HTTP
// status leaves it empty, so "fail" in the events is what tells that case from no failure at all.
struct Recorder : ADNCachedFileDelegate {
    std::vector<std::string> events;
    std::optional<platform::Error> lastError;
    std::optional<platform::Error> refuseRedirects;

    void cachedFileDownloadDidFail(ADNCachedFile&, const std::optional<platform::Error>& error) override {
        events.push_back("fail");
        lastError = error;
    }
    void cachedFileDownloadDidEnd(ADNCachedFile&) override { events.push_back("end"); }
    // The return value is the verdict on the redirect: nothing lets it go on, an error stops it
    // and becomes the error of the failed download.
    std::optional<platform::Error> cachedFileShouldRedirect(ADNCachedFile&, const std::string& url) override {
        events.push_back("redirect " + url);
        return refuseRedirects;
    }
};

class AdnCachedFileTest : public AdNetTest {
protected:
    void SetUp() override {
        AdNetTest::SetUp();
        ADNMConnectionFactory::setSharedFactory(&m_factory);
    }
    // The shared factory is a bare pointer to a member of this fixture, so it is taken away before
    // the member is destroyed.
    void TearDown() override {
        ADNMConnectionFactory::setSharedFactory(nullptr);
        AdNetTest::TearDown();
    }
    // Runs what is already due and adds no time, so the ages the tests build with
    // m_clock.advance() stay exact.
    void settle() { platform::RunLoop::main().runFor(0.0); }
    // Taken from the virtual clock, so a reply's age starts at zero in test time whatever the
    // machine's date is.
    std::string nowDate() const { return ADNCachedFile::httpDate(platform::now().timeIntervalSince1970()); }

    LoopbackAdServer m_server;
    LoopbackConnectionFactory m_factory;
    Recorder m_recorder;
};

TEST_F(AdnCachedFileTest, freshAnswerIsUsedWithoutAskingAgain) {
    m_server.reply(
        "/s.js",
        {200, "var a;", "text/javascript", {{"Date", nowDate()}, {"Cache-Control", "max-age=3600"}}});
    ADNCachedFile file(&m_recorder, m_server.address() + "/s.js");
    file.validate();
    EXPECT_TRUE(m_recorder.events.empty()); // never inside validate()
    settle();
    EXPECT_EQ(m_recorder.events, std::vector<std::string>{"end"});
    EXPECT_EQ(file.content(), "var a;");
    // 3000 s is within the 3600 s of max-age: the second "end" comes from the kept file, and the
    // server still counts one request.
    m_clock.advance(3000);
    file.validate();
    settle();
    EXPECT_EQ(m_recorder.events, (std::vector<std::string>{"end", "end"}));
    EXPECT_EQ(m_server.countFor("/s.js"), 1u);
    // 3000 + 601 = 3601 s, one second past max-age, so this validate() must go to the server.
    m_clock.advance(601);
    file.validate();
    settle();
    EXPECT_EQ(m_server.countFor("/s.js"), 2u);
}

// A cache can be fetched again: keeping it must not wait on the disk, so nothing is flushed.
TEST_F(AdnCachedFileTest, keepingADownloadFlushesNothingToDisk) {
    m_server.reply("/s.js", {200, "var a;", "text/javascript", {{"Date", nowDate()}}});
    ADNCachedFile file(&m_recorder, m_server.address() + "/s.js");
    // The counter runs on for the whole process, so the difference across the fetch is what
    // counts.
    const uint64_t before = platform::folderSyncCount();
    file.validate();
    settle();
    EXPECT_EQ(m_recorder.events, std::vector<std::string>{"end"});
    EXPECT_EQ(file.content(), "var a;");
    EXPECT_EQ(platform::folderSyncCount() - before, 0u);
}

// The directive stands between two others and beats max-age=3600: no time passes between the two
// calls, yet the second one asks the server again.
TEST_F(AdnCachedFileTest, noCacheAnywhereMakesItStale) {
    m_server.reply("/s.js", {200,
                             "x",
                             "text/plain",
                             {{"Date", nowDate()}, {"Cache-Control", "private, no-cache, max-age=3600"}}});
    ADNCachedFile file(&m_recorder, m_server.address() + "/s.js");
    file.validate();
    settle();
    file.validate();
    settle();
    EXPECT_EQ(m_server.countFor("/s.js"), 2u);
}

TEST_F(AdnCachedFileTest, notModifiedKeepsTheFileAndTheConditionalDateIsWellFormed) {
    // Without a Cache-Control header this reply does not pass for fresh, so the second validate()
    // reaches the server and can carry the condition.
    m_server.reply("/s.js",
                   {200, "first", "text/plain", {{"Last-Modified", "Tue, 01 Dec 2026 10:00:00 GMT"}}});
    ADNCachedFile file(&m_recorder, m_server.address() + "/s.js");
    file.validate();
    settle();
    EXPECT_EQ(file.fileModificationDate(), "Tue, 01 Dec 2026 10:00:00 GMT");
    // The 304 comes with an empty body. Writing that body to the file would lose "first", so it
    // has to count as a confirmation of what is kept.
    m_server.reply("/s.js", {304, "", "text/plain", {}});
    file.validate();
    settle();
    EXPECT_EQ(m_recorder.events, (std::vector<std::string>{"end", "end"}));
    EXPECT_EQ(file.content(), "first");
    auto requests = m_server.requests();
    // Both requests are indexed below. The first has no kept file to refer to and so no condition;
    // the second sends back the Last-Modified text exactly as it was received.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].headers.count("If-Modified-Since"), 0u);
    EXPECT_EQ(requests[1].headers["If-Modified-Since"], "Tue, 01 Dec 2026 10:00:00 GMT");
}

TEST_F(AdnCachedFileTest, errorAnswersNeverReplaceTheFileNorPassForFresh) {
    m_server.reply("/s.js", {200, "good", "text/plain", {}});
    ADNCachedFile file(&m_recorder, m_server.address() + "/s.js");
    file.validate();
    settle();
    // The 404 carries a current Date and an hour of max-age, which would make it fresh if its
    // headers were kept like those of a good answer. The third validate() therefore has to ask
    // again, giving three requests in all.
    m_server.reply("/s.js",
                   {404, "not here", "text/plain", {{"Date", nowDate()}, {"Cache-Control", "max-age=3600"}}});
    file.validate();
    settle();
    file.validate();
    settle();
    EXPECT_EQ(m_recorder.events, (std::vector<std::string>{"end", "fail", "fail"}));
    // A failure by HTTP status brings no error object; the cause is read from httpStatusCode()
    // while the content is still that of the earlier answer.
    EXPECT_FALSE(m_recorder.lastError);
    EXPECT_EQ(file.httpStatusCode(), 404);
    EXPECT_EQ(file.content(), "good");
    EXPECT_EQ(m_server.countFor("/s.js"), 3u);
}

TEST_F(AdnCachedFileTest, cacheBusterAsksAgainWithTheTime) {
    m_server.reply("/s.js",
                   {200, "x", "text/plain", {{"Date", nowDate()}, {"Cache-Control", "max-age=3600"}}});
    ADNCachedFile file(&m_recorder, m_server.address() + "/s.js");
    file.validate();
    settle();
    // The kept answer is fresh here and validate() would use it without a request. The cache
    // buster goes to the server all the same, with a query that differs from one time to the next.
    file.validateWithCacheBuster();
    settle();
    auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), 2u);
    ASSERT_EQ(requests[1].query.substr(0, 7), "unique=");
    // The 7 skips "unique=". The bound is loose on purpose of telling a count of seconds since a
    // fixed date from a small number or zero; the fixture's clock stands at 1796990400 in Unix
    // time.
    EXPECT_GE(std::stod(requests[1].query.substr(7)), 3e8);
}

TEST_F(AdnCachedFileTest, refusedRedirectReportsItsErrorOnly) {
    m_server.reply("/r", {302, "", "text/plain", {{"Location", m_server.address() + "/s.js"}}});
    m_server.reply("/s.js", {200, "x", "text/plain", {}});
    // Set before validate(), because the delegate is asked while the redirect is being handled.
    m_recorder.refuseRedirects = platform::Error{1, "not there"};
    ADNCachedFile file(&m_recorder, m_server.address() + "/r");
    file.validate();
    settle();
    // The extra minute gives a second report, for instance from a timer left running, the time to
    // appear; the list must still end with a single "fail".
    platform::RunLoop::main().runFor(60.0);
    EXPECT_EQ(m_recorder.events,
              (std::vector<std::string>{"redirect " + m_server.address() + "/s.js", "fail"}));
    EXPECT_EQ(m_recorder.lastError, (platform::Error{1, "not there"}));
    EXPECT_EQ(m_server.countFor("/s.js"), 0u);
}

TEST_F(AdnCachedFileTest, followedRedirectEndsAtItsDestination) {
    m_server.reply("/r", {302, "", "text/plain", {{"Location", m_server.address() + "/s.js"}}});
    m_server.reply("/s.js", {200, "x", "text/plain", {}});
    ADNCachedFile file(&m_recorder, m_server.address() + "/r");
    file.validate();
    settle();
    EXPECT_EQ(m_recorder.events.back(), "end");
    // The object keeps the address it was made with for its file and reports the end of the chain
    // separately.
    EXPECT_EQ(file.httpDestinationURL(), m_server.address() + "/s.js");
    EXPECT_EQ(file.content(), "x");
}

TEST_F(AdnCachedFileTest, theCachedFilesOwnFactoryComesBeforeTheSharedOne) {
    // Declared before the cached file, so it is destroyed after it and outlives the connection it
    // made.
    SilentConnectionFactory own;
    ADNCachedFile::overrideConnectionFactoryWith(&own);
    ADNCachedFile file(&m_recorder, m_server.address() + "/s.js");
    file.validate();
    // The factory has done its part once validate() has returned. The override is a bare pointer
    // to a local and must be gone before the local is; with it gone, connectionFactory() falls
    // back to the shared factory.
    ADNCachedFile::overrideConnectionFactoryWith(nullptr);
    EXPECT_EQ(own.urls, std::vector<std::string>{m_server.address() + "/s.js"});
    EXPECT_EQ(ADNCachedFile::connectionFactory(), ADNMConnectionFactory::sharedFactory());
    file.cancel();
    // No answer has come, so the HTTP code reads 0. The address printed is that of the object
    // itself, hence the expected text is built at run time.
    EXPECT_EQ(file.description(),
              platform::format("<ADNCachedFile: 0x%lx> HTTP code: 0\n\turl: %@\n\tfile: %@",
                               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&file)),
                               m_server.address() + "/s.js", file.filePath()));
}

TEST_F(AdnCachedFileTest, aServerThatNeverAnswersTimesOut) {
    SilentConnectionFactory silent;
    ADNMConnectionFactory::setSharedFactory(&silent);
    ADNCachedFile file(&m_recorder, "http://127.0.0.1:1/s.js");
    file.validate();
    // Stops one second short of the limit, where nothing may have been reported; the 2 s added
    // below end one second past it. A timeout that is too short fails the first half, one that is
    // too long the second.
    platform::RunLoop::main().runFor(ADNCachedFile::kTimeout - 1.0);
    EXPECT_TRUE(m_recorder.events.empty());
    EXPECT_TRUE(file.isFetching());
    platform::RunLoop::main().runFor(2.0);
    EXPECT_EQ(m_recorder.events, std::vector<std::string>{"fail"});
    ASSERT_TRUE(m_recorder.lastError);
    EXPECT_EQ(m_recorder.lastError->code, ETIMEDOUT);
    EXPECT_FALSE(file.isFetching());
}

// Answers each request for a connection with null, the one way a factory has here to say that it
// cannot make one.
struct RefusingFactory : ADNMConnectionFactory {
    std::unique_ptr<ADNConnection> newConnectionWithRequest(const ADNHTTPRequest&, ADNConnectionDelegate&,
                                                            bool) override {
        return nullptr;
    }
};

TEST_F(AdnCachedFileTest, aConnectionThatCannotBeMadeFailsTheFetch) {
    RefusingFactory refusing;
    ADNMConnectionFactory::setSharedFactory(&refusing);
    ADNCachedFile file(&m_recorder, "http://127.0.0.1:1/s.js");
    file.validate();
    // The failure is looked for after the loop has run. It has no error object, since there was
    // neither an answer nor a network error to take one from.
    settle();
    EXPECT_EQ(m_recorder.events, std::vector<std::string>{"fail"});
    EXPECT_FALSE(m_recorder.lastError);
}

// A folder in the old response's place cannot be removed: the fetch must still end, and the new
// file is kept.
TEST_F(AdnCachedFileTest, anOldResponseThatCannotBeRemovedStillLetsTheFetchEnd) {
    m_server.reply("/s.js", {200, "var b;", "text/javascript", {}});
    ADNCachedFile file(&m_recorder, m_server.address() + "/s.js");
    // The response's headers are kept beside the content, under the same name with ".response"
    // added.
    const std::string response = file.filePath() + ".response";
    // A folder with something in it cannot be deleted by a plain file removal, which makes the
    // clean-up of the old response fail on any system.
    std::filesystem::create_directories(response + "/inside");
    file.validate();
    settle();
    EXPECT_EQ(m_recorder.events, std::vector<std::string>{"end"});
    EXPECT_EQ(file.content(), "var b;");
    EXPECT_EQ(m_server.countFor("/s.js"), 1u);
    EXPECT_FALSE(file.isFetching());
}

TEST_F(AdnCachedFileTest, contentIsTextOnlyWhenTheFileIsUtf8) {
    const struct {
        const char* path;
        std::string body;
        std::optional<std::string> content;
    } cases[] = {
        {"/plain", "var a;", "var a;"},
        {"/accented", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"/empty", "", ""},
        {"/broken", "a\xC3\x28", std::nullopt},
        {"/cut", "caf\xC3", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        m_server.reply(c.path, {200, c.body, "text/plain", {}});
        ADNCachedFile file(&m_recorder, m_server.address() + c.path);
        file.validate();
        settle();
        // Holds for the broken bodies too: the bytes are kept whatever they are, and content()
        // alone refuses to hand them out as text.
        EXPECT_TRUE(file.hasContent());
        EXPECT_EQ(file.content(), c.content);
    }
}

TEST_F(AdnCachedFileTest, fileNamesAreSafeAndDistinct) {
    ADNCachedFile a(&m_recorder, "http://ads.example.com/a");
    ADNCachedFile b(&m_recorder, "http://ads.example.com/b");
    EXPECT_EQ(std::filesystem::path(a.filePath()).parent_path(),
              std::filesystem::path(b.filePath()).parent_path());
    EXPECT_NE(a.filePath(), b.filePath());
    // The path depends on the URL alone, so a later object for the same address finds the file an
    // earlier one has written.
    EXPECT_EQ(ADNCachedFile(&m_recorder, "http://ads.example.com/a").filePath(), a.filePath());
    std::string caches = std::filesystem::path(a.filePath()).parent_path().parent_path().string();
    // Hosts that are "..", "." or contain encoded slashes, and a URL with no host at all. Each
    // must become one folder directly below the caches folder; used as they stand, ".." would lead
    // out of it.
    for (const char* url : {"http://../x", "http://./x", "http://a%2F..%2Fb/x", "file:///etc/passwd"}) {
        SCOPED_TRACE(url);
        ADNCachedFile odd(&m_recorder, url);
        auto folder = std::filesystem::path(odd.filePath()).parent_path();
        EXPECT_EQ(folder.parent_path().string(), caches);
        EXPECT_NE(folder.filename(), "..");
        EXPECT_NE(folder.filename(), ".");
    }
}

TEST_F(AdnCachedFileTest, theDevicesHttpClientFollowsRedirectsHopByHop) {
    ADNMConnectionFactory::setSharedFactory(nullptr); // the device's own
    // The ad server's own script: the one host the device's client reaches on this machine.
    ADNSettings::shared().serverAddress = m_server.address();
    // The Location is relative here and must be resolved against the address that sent it before
    // the delegate hears of it.
    m_server.reply("/r", {302, "", "text/plain", {{"Location", "/s.js"}}});
    m_server.reply("/s.js", {200, "script", "text/plain", {}});
    ADNCachedFile file(&m_recorder, m_server.address() + "/r");
    file.validate();
    // The device's client works outside the run loop: wait for its connections, then let the loop
    // deliver the result, which for a redirect starts the next hop. The limit of 50 rounds ends
    // the test if an event stays away.
    for (int i = 0; i < 50 && m_recorder.events.size() < 2; ++i) {
        platform::URLConnection::waitForPendingConnections();
        settle();
    }
    EXPECT_EQ(m_recorder.events,
              (std::vector<std::string>{"redirect " + m_server.address() + "/s.js", "end"}));
    EXPECT_EQ(file.content(), "script");
    auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].headers.count("Cookie"), 0u);
}

// A kept file asked for again: only 301, 302, 303, 307 and 308 are followed to their Location.
// Any other 3xx that names one is the answer: a 304 keeps the file and ends the download, a 300 or
// a 305 fails it. The device's client and the tests' loopback one agree.
TEST_F(AdnCachedFileTest, onlyTheFiveRedirectStatusesAreFollowedToTheirLocation) {
    ADNSettings::shared().serverAddress = m_server.address();
    struct Case {
        int status;
        bool followed;
    } cases[] = {
        {301, true}, {302, true},  {303, true},  {307, true},
        {308, true}, {300, false}, {304, false}, {305, false},
    };
    struct Client {
        const char* name;
        ADNMConnectionFactory* factory;
    } clients[] = {{"the device's", nullptr}, {"loopback", &m_factory}};
    for (const Client& client : clients) {
        ADNMConnectionFactory::setSharedFactory(client.factory);
        for (const Case& c : cases) {
            // A path of its own for each status and client, such as "/302/d" and "/302/l", so that
            // no case finds a file or a request count left by another.
            const std::string path = "/" + std::to_string(c.status) + "/" + (client.factory ? "l" : "d");
            const std::string destination = m_server.address() + path + "/moved";
            SCOPED_TRACE(std::string(client.name) + " client, " + std::to_string(c.status));
            m_server.reply(path, {200, "kept", "text/plain", {}});
            m_server.reply(path + "/moved", {200, "moved", "text/plain", {}});
            Recorder recorder;
            ADNCachedFile file(&recorder, m_server.address() + path);
            // One round trip with either client. The loop ends as soon as the fetch does, and the
            // check of isFetching() after the second call catches a fetch that outlasted the 50
            // rounds.
            auto fetch = [&] {
                file.validate();
                for (int i = 0; i < 50 && file.isFetching(); ++i) {
                    platform::URLConnection::waitForPendingConnections();
                    settle();
                }
            };
            fetch();
            ASSERT_EQ(recorder.events, std::vector<std::string>{"end"});
            // The first answer had no Date and no max-age, so the second fetch asks again and
            // meets this one. A followed 302 gives "end", "redirect ..." and "end" with status
            // 200; a 305 gives "end" and "fail" with status 305 and the old text.
            m_server.reply(path, {c.status, "", "text/plain", {{"Location", destination}}});
            fetch();
            EXPECT_FALSE(file.isFetching());
            EXPECT_FALSE(recorder.lastError);
            if (c.followed) {
                EXPECT_EQ(recorder.events,
                          (std::vector<std::string>{"end", "redirect " + destination, "end"}));
                EXPECT_EQ(file.httpStatusCode(), 200);
                EXPECT_EQ(file.content(), "moved");
            } else {
                EXPECT_EQ(recorder.events,
                          (std::vector<std::string>{"end", c.status == 304 ? "end" : "fail"}));
                EXPECT_EQ(file.httpStatusCode(), c.status);
                EXPECT_EQ(file.content(), "kept");
            }
            EXPECT_EQ(m_server.countFor(path + "/moved"), c.followed ? 1u : 0u);
        }
    }
}

TEST_F(AdnCachedFileTest, noBodyIsReadPastTheCap) {
    ADNMConnectionFactory::setSharedFactory(nullptr); // the device's own
    ADNSettings::shared().serverAddress = m_server.address();
    // The limit itself still fits and one byte more does not, so the two bodies pin the comparison
    // down to the byte.
    m_server.reply("/fits", {200, std::string(kADNMaximumBodyBytes, 'a'), "text/html", {}});
    m_server.reply("/over", {200, std::string(kADNMaximumBodyBytes + 1, 'a'), "text/html", {}});
    struct Case {
        const char* path;
        bool kept;
    } cases[] = {{"/fits", true}, {"/over", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string url = m_server.address() + c.path;
        // A page of the browser or the canvas.
        std::optional<platform::Expected<std::string>> page;
        // The page fetch and the cached file load the same URL side by side, as both must keep to
        // the limit. The callback writes to page, which is declared first and so outlives the
        // fetch.
        ADNPageFetch fetch(url, {}, [&](platform::Expected<std::string> got) { page = std::move(got); });
        // An ad reply, the support script or a ping, kept in Caches.
        Recorder recorder;
        ADNCachedFile file(&recorder, url);
        file.validate();
        // Goes on until both have answered, whichever comes first.
        for (int i = 0; i < 50 && (!page || recorder.events.empty()); ++i) {
            platform::URLConnection::waitForPendingConnections();
            settle();
        }
        ASSERT_TRUE(page);
        ASSERT_EQ(recorder.events.size(), 1u);
        if (c.kept) {
            ASSERT_TRUE(page->ok()) << page->error().message;
            EXPECT_EQ(page->value().size(), kADNMaximumBodyBytes);
            EXPECT_EQ(recorder.events.front(), "end");
            EXPECT_EQ(file.content()->size(), kADNMaximumBodyBytes);
        } else {
            ASSERT_FALSE(page->ok());
            EXPECT_EQ(page->error().code, platform::urlerror::kDataLengthExceedsMaximum);
            EXPECT_EQ(recorder.events.front(), "fail");
            ASSERT_TRUE(recorder.lastError);
            EXPECT_EQ(recorder.lastError->code, platform::urlerror::kDataLengthExceedsMaximum);
            // The part that was read before the limit struck must not stay behind as a file.
            EXPECT_FALSE(file.hasContent());
        }
    }
}

TEST(AdnHttpDates, writeAndReadTheFullForm) {
    EXPECT_EQ(ADNCachedFile::httpDate(784111777.0), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(ADNCachedFile::parseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777.0);
    // Reading is strict: a date without its "GMT" or with an unknown month gives nothing. For
    // max-age, -1 stands for both a missing header and a value that is no number, and the
    // directive names are matched in lower case.
    EXPECT_FALSE(ADNCachedFile::parseHttpDate("Sun, 06 Nov 1994 08:49:37"));
    EXPECT_FALSE(ADNCachedFile::parseHttpDate("Sun, 06 Foo 1994 08:49:37 GMT"));
    EXPECT_EQ(ADNCachedFile::maxAgeFromCacheControl("public, max-age=60"), 60);
    EXPECT_EQ(ADNCachedFile::maxAgeFromCacheControl("max-age=x"), -1);
    EXPECT_EQ(ADNCachedFile::maxAgeFromCacheControl(std::nullopt), -1);
    EXPECT_TRUE(ADNCachedFile::isNoCacheOrNoStore("a, no-store"));
    EXPECT_FALSE(ADNCachedFile::isNoCacheOrNoStore("No-Cache"));
}

// A kept response stands in for the server only with a Date, without no-cache or no-store, and
// while its max-age has not run out; without max-age, only while the clock is a second or more
// before its Date.
TEST(AdnHttpDates, aKeptResponseIsFreshOnlyWhileItsMaxAgeLasts) {
    // The fixture's virtual clock is not installed here, so time may move on between this line and
    // the checks. The margins allow for that: 600 s of max-age, and a Date 30 s ahead.
    const double now = platform::now().timeIntervalSince1970();
    const std::string date = ADNCachedFile::formatterForHTTPDate().stringFromDate(now);
    const std::string later = ADNCachedFile::formatterForHTTPDate().stringFromDate(now + 30);
    // 120 s old against a max-age of 60 s: run out by a full minute.
    const std::string earlier = ADNCachedFile::formatterForHTTPDate().stringFromDate(now - 120);
    struct Case {
        const char* name;
        ADNHeaders headers;
        bool fresh;
    };
    const Case cases[] = {
        {"within its max-age", {{"Date", date}, {"Cache-Control", "public, max-age=600"}}, true},
        {"any case of the names", {{"date", date}, {"cache-control", "max-age=600"}}, true},
        {"its max-age run out", {{"Date", earlier}, {"Cache-Control", "max-age=60"}}, false},
        {"no-cache", {{"Date", date}, {"Cache-Control", "max-age=600, no-cache"}}, false},
        {"no-store", {{"Date", date}, {"Cache-Control", "no-store, max-age=600"}}, false},
        {"no max-age", {{"Date", date}}, false},
        {"no max-age, a Date ahead of the clock", {{"Date", later}}, true},
        {"no Date", {{"Cache-Control", "max-age=600"}}, false},
        {"a Date that does not parse", {{"Date", "yesterday"}, {"Cache-Control", "max-age=600"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ADNHTTPResponse response;
        response.statusCode = 200;
        response.headers = c.headers;
        EXPECT_EQ(ADNCachedFile::responseIsFresh(&response), c.fresh);
        EXPECT_EQ(ADNCachedFile::headersForResponse(&response), c.headers);
    }
    // Without a kept response there is nothing to be fresh and there are no headers, so a caller
    // may pass the pointer on before it has one.
    EXPECT_FALSE(ADNCachedFile::responseIsFresh(nullptr));
    EXPECT_FALSE(ADNCachedFile::headersForResponse(nullptr));
    // One format, shared, reading what it writes.
    EXPECT_EQ(&ADNCachedFile::formatterForHTTPDate(), &ADNCachedFile::formatterForHTTPDate());
    EXPECT_EQ(ADNCachedFile::formatterForHTTPDate().dateFromString("Sun, 06 Nov 1994 08:49:37 GMT"),
              784111777.0);
}

} // namespace

/*
 * Drives a WebView through loads, link taps, history moves and failures, and compares what its
 * delegate was told, in order. A navigation asks the delegate at once, while the outcome comes
 * only when the main run loop turns; most checks therefore follow a call to settle, and those
 * placed before it test the state in between. File pages come from a temporary directory made for
 * each test, and pages with other schemes come from loader functions in the tests, so no network
 * is needed.
 */
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/RunLoop.h"
#include "platform/web/WebView.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace platform;

namespace {

// Writes down every question and report, and refuses the URLs it is told to.
struct Recorder : WebViewDelegate {
    // Entries read "ask <url> <type number>", "start", "finish <url>" or "fail <code>". Tests
    // compare whole entries and count positions from either end, so one more kind of entry would
    // shift them.
    std::vector<std::string> log;
    // Compared with the URL as the delegate gets it, after resolving, so a relative link has to be
    // listed here in its full form.
    std::vector<std::string> refuse;
    std::vector<std::string> domains; // of each failure, in order

    bool shouldStartLoadWithRequest(WebView&, const std::string& url, WebViewNavigationType type) override {
        log.push_back("ask " + url + " " + std::to_string(static_cast<int>(type)));
        for (const auto& r : refuse)
            if (r == url)
                return false;
        return true;
    }
    void webViewDidStartLoad(WebView&) override { log.push_back("start"); }
    void webViewDidFinishLoad(WebView& web) override { log.push_back("finish " + web.currentURL()); }
    void didFailLoadWithError(WebView&, const Error& error) override {
        log.push_back("fail " + std::to_string(error.code));
        domains.push_back(error.domain);
    }
};

class NavigationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the path, so tests of this fixture do not share files and
        // TearDown removes only its own.
        dir = std::filesystem::temp_directory_path() /
              ("webnav-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir / "html");
        write("html/a.html", "<p>A &amp; B</p><a href='b.html'>b</a>");
        write("html/b.html", "<h1>Bee</h1>");
        web.delegate = &recorder;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void write(const std::string& name, const std::string& text) {
        // A failed assertion leaves only this helper. As it is called from SetUp, gtest then skips
        // the test body instead of running it without its pages.
        ASSERT_TRUE(writeFileAtomically((dir / name).string(), text).ok());
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    // Gives the main run loop a short run, in which loads that wait for the next turn are carried
    // out and reported.
    void settle() { RunLoop::main().runFor(0.01); }

    VirtualClock clock{Date(1000.0)};
    ScopedClock clockScope{clock};
    std::filesystem::path dir;
    Recorder recorder;
    // Declared after the recorder and so destroyed before it: the delegate pointer stays valid for
    // the view's whole life.
    WebView web;
};

// The log holds the navigation type as a number, so the expected entries need these as integers.
constexpr int kLink = static_cast<int>(WebViewNavigationType::LinkClicked);
constexpr int kOther = static_cast<int>(WebViewNavigationType::Other);
constexpr int kBackForward = static_cast<int>(WebViewNavigationType::BackForward);

} // namespace

TEST_F(NavigationTest, asksFirstAndReportsOnTheNextTurn) {
    web.loadFile(path("html/a.html"));
    // Before the loop turns the log holds the question alone; "start" and "finish" have yet to
    // come.
    EXPECT_EQ(recorder.log,
              (std::vector<std::string>{"ask file://" + path("html/a.html") + " " + std::to_string(kOther)}));
    EXPECT_TRUE(web.isLoading());
    settle();
    EXPECT_FALSE(web.isLoading());
    EXPECT_EQ(recorder.log.back(), "finish file://" + path("html/a.html"));
    EXPECT_EQ(web.html(), "<p>A &amp; B</p><a href='b.html'>b</a>");

    // A link resolves against the page it is on.
    web.tapLink("b.html");
    settle();
    // The first load left "ask", "start" and "finish" at 0 to 2, so the tap's question is at 3. It
    // already carries the resolved address, while source() below gives the plain path.
    EXPECT_EQ(recorder.log[3], "ask file://" + path("html/b.html") + " " + std::to_string(kLink));
    EXPECT_EQ(web.source(), path("html/b.html"));
    EXPECT_EQ(web.html(), "<h1>Bee</h1>");
}

TEST_F(NavigationTest, keepsHistoryAndCutsTheForwardPartOnANewPage) {
    web.loadFile(path("html/a.html"));
    // Tapped before the first page has loaded. The link still resolves against a.html, and a.html
    // keeps its place in the history, which is why going back reaches it.
    web.tapLink("b.html");
    settle();
    EXPECT_TRUE(web.canGoBack());
    EXPECT_FALSE(web.canGoForward());
    web.goBack();
    settle();
    EXPECT_EQ(web.source(), path("html/a.html"));
    // A finished load adds three entries, "ask", "start" and "finish", so its question is the
    // third from the end.
    EXPECT_EQ(recorder.log[recorder.log.size() - 3],
              "ask file://" + path("html/a.html") + " " + std::to_string(kBackForward));
    EXPECT_TRUE(web.canGoForward());
    web.goForward();
    settle();
    EXPECT_EQ(web.source(), path("html/b.html"));

    web.goBack();
    web.loadHTMLString("<p>new</p>", "file://" + path("html/"));
    settle();
    // The history was a, b with a as the current page. The new page takes the place of everything
    // after a, so a and the new page remain.
    EXPECT_EQ(web.historyLength(), 2u);
    EXPECT_FALSE(web.canGoForward());
    // Going back and forward at the ends does nothing and asks nothing.
    size_t asked = recorder.log.size();
    web.goForward();
    EXPECT_EQ(recorder.log.size(), asked);
}

TEST_F(NavigationTest, aRefusedNavigationChangesNothing) {
    web.loadHTMLString("<a href='http://shop.test/x'>x</a>", "http://ads.test/");
    settle();
    recorder.refuse = {"http://shop.test/x", "http://ads.test/next"};
    web.tapLink("http://shop.test/x");
    web.pageNavigates("/next");
    settle();
    EXPECT_EQ(web.sourceKind(), WebView::Source::HTMLString);
    EXPECT_EQ(web.historyLength(), 1u);
    ASSERT_FALSE(recorder.log.empty());
    // With the question as the last entry even after the loop has run, a refusal is shown to cause
    // neither a start nor a failure report.
    EXPECT_EQ(recorder.log.back(), "ask http://ads.test/next " + std::to_string(kOther));
}

TEST_F(NavigationTest, failuresAreReportedAndKeepThePageShown) {
    struct Case {
        const char* name;
        std::function<void(WebView&)> load;
        int code;
        // Cases that leave this out expect the view's own domain, which is also what a loader's
        // error without a domain is reported under.
        std::string domain = WebView::kURLErrorDomain;
    };
    const Case cases[] = {
        {"missing file", [&](WebView& w) { w.loadFile(path("html/none.html")); },
         WebView::kErrorFileNotFound},
        {"http without a loader", [](WebView& w) { w.loadRequest("http://ads.test/a"); },
         WebView::kErrorUnsupportedURL},
        {"loader error",
         [](WebView& w) {
             w.setLoader([](const std::string&) -> Expected<std::string> {
                 return Error{-1001, "timed out"};
             });
             w.loadRequest("https://ads.test/a");
         },
         -1001},
        {"loader error with a domain of its own",
         [](WebView& w) {
             w.setLoader([](const std::string&) -> Expected<std::string> {
                 return Error{7, "refused", "peerDomain"};
             });
             w.loadRequest("https://ads.test/a");
         },
         7, "peerDomain"},
        {"relative link on a page without a base", [](WebView& w) { w.tapLink("x.html"); },
         WebView::kErrorUnsupportedURL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new view for each case, so that a loader set in one cannot answer the request that
        // must fail for want of a loader.
        WebView view;
        Recorder r;
        view.delegate = &r;
        view.loadHTMLString("<p>before</p>");
        settle();
        c.load(view);
        settle();
        ASSERT_FALSE(r.log.empty());
        EXPECT_EQ(r.log.back(), "fail " + std::to_string(c.code));
        ASSERT_FALSE(r.domains.empty());
        EXPECT_EQ(r.domains.back(), c.domain);
        // The earlier page has to survive the failure: its markup is still what the view holds.
        EXPECT_EQ(view.html(), "<p>before</p>");
        EXPECT_FALSE(view.isLoading());
    }
}

TEST_F(NavigationTest, aLoaderServesOtherSchemesAndAReplacedLoadReportsCancelled) {
    std::vector<std::string> fetched;
    web.setLoader([&](const std::string& url) -> Expected<std::string> {
        fetched.push_back(url);
        return std::string("<p>from ") + url + "</p>";
    });
    web.loadRequest("http://ads.test/one");
    web.loadRequest("http://ads.test/two");
    settle();
    EXPECT_EQ(fetched, (std::vector<std::string>{"http://ads.test/two"}));
    // The first load is replaced before its turn comes, so it has no "start" and its loader is
    // never called. Its cancellation is reported after the second question and before the second
    // load starts.
    EXPECT_EQ(recorder.log,
              (std::vector<std::string>{"ask http://ads.test/one 5", "ask http://ads.test/two 5",
                                        "fail " + std::to_string(WebView::kErrorCancelled), "start",
                                        "finish http://ads.test/two"}));
    EXPECT_EQ(recorder.domains, (std::vector<std::string>{WebView::kURLErrorDomain}));
    web.reload();
    settle();
    // Reloading calls the loader again for the same address but adds no history entry; the two
    // entries are the replaced page and the one shown.
    EXPECT_EQ(fetched.size(), 2u);
    EXPECT_EQ(web.historyLength(), 2u);

    // A stopped load reports nothing at all.
    recorder.log.clear();
    web.loadRequest("http://ads.test/three");
    web.stopLoading();
    settle();
    // The one entry is the question, asked before the load was stopped.
    EXPECT_EQ(recorder.log.size(), 1u);
    EXPECT_EQ(fetched.size(), 2u);
}

// An asynchronous loader's page arrives when the loader answers; meanwhile the view is loading.
// A new page, stopLoading or the view's end cancels the fetch, and a late answer shows nothing.
TEST_F(NavigationTest, anAsynchronousLoaderAnswersLaterAndIsCancelledWithItsLoad) {
    // Shared between the test and the cancel function given to the view, so each can still reach
    // it after the other has let go.
    struct Fetch {
        std::string url;
        WebView::PageDone done;
        bool cancelled = false;
    };
    std::vector<std::shared_ptr<Fetch>> fetches;
    auto loader = [&fetches](const std::string& url, WebView::PageDone done) {
        auto fetch = std::make_shared<Fetch>(Fetch{url, std::move(done), false});
        fetches.push_back(fetch);
        // The view keeps this function and calls it to give up the fetch. It only sets a flag,
        // which leaves the test free to answer late all the same.
        return std::function<void()>([fetch] { fetch->cancelled = true; });
    };
    web.setAsyncLoader(loader);
    web.loadRequest("http://ads.test/one");
    settle();
    ASSERT_EQ(fetches.size(), 1u);
    EXPECT_TRUE(web.isLoading());
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"ask http://ads.test/one 5", "start"}));
    // The answer is handled inside this call: the page and the report are checked next without
    // turning the loop.
    fetches[0]->done(std::string("<p>one</p>"));
    EXPECT_FALSE(web.isLoading());
    EXPECT_EQ(web.html(), "<p>one</p>");
    EXPECT_EQ(recorder.log.back(), "finish http://ads.test/one");

    struct Case {
        const char* what;
        std::function<void()> cut;
    };
    const Case cases[] = {
        {"replaced", [&] { web.loadHTMLString("<p>other</p>"); }},
        {"stopped", [&] { web.stopLoading(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        web.loadRequest("http://ads.test/two");
        settle();
        auto fetch = fetches.back();
        c.cut();
        // Lets the replacing page load and any report of the cut come through first, so that what
        // is noted below can change only through the late answer.
        settle();
        EXPECT_TRUE(fetch->cancelled);
        const std::string shown = web.html();
        recorder.log.clear();
        fetch->done(std::string("<p>late</p>"));
        EXPECT_EQ(web.html(), shown);
        EXPECT_TRUE(recorder.log.empty());
    }

    // Held by pointer so that it can be destroyed in the middle of its fetch. Its loader adds to
    // the same list, so the last fetch is this view's.
    auto gone = std::make_unique<WebView>();
    gone->setAsyncLoader(loader);
    gone->loadRequest("http://ads.test/three");
    settle();
    gone.reset();
    EXPECT_TRUE(fetches.back()->cancelled);
}

TEST_F(NavigationTest, aViewGoneBeforeItsLoadEndsReportsNothing) {
    {
        WebView shortLived;
        shortLived.delegate = &recorder;
        shortLived.loadHTMLString("<p/>");
    }
    settle();
    // Only the question was logged; the load still waiting for its turn must not touch the view
    // once that is destroyed.
    EXPECT_EQ(recorder.log.size(), 1u);
}

TEST_F(NavigationTest, scriptsAreRecordedAndAnsweredFromTheTable) {
    web.setScriptResult("navigator.userAgent", "Mozilla/5.0 (Zirezudiz)");
    EXPECT_EQ(web.stringByEvaluatingJavaScriptFromString("navigator.userAgent"), "Mozilla/5.0 (Zirezudiz)");
    EXPECT_EQ(web.stringByEvaluatingJavaScriptFromString("unknown()"), "");
    // Both scripts are kept, the one with a set answer and the unknown one; setting an answer
    // records nothing.
    EXPECT_EQ(web.injectedScripts().size(), 2u);
}

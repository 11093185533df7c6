#pragma once

// A web view without a script engine. It loads HTML text, a bundled HTML file (a path or a
// file:// URL) or, through a loader the owner installs, any other URL; it keeps a back/forward
// history, asks its delegate before every navigation and reports starts, loads and failures on
// the main run loop, one turn after the navigation was allowed, as the platform's view does.
//
// Pages run no scripts here. What a page would do by itself (follow a link the user taps, set
// document.location from a script) is injected with tapLink() and pageNavigates(); a script the
// owner evaluates is recorded and answered from the table set with setScriptResult().
//
// A page taller than the view scrolls up and down as a scroll view (a user's drag, or
// setContentOffset); the offset stays between the top of the page and its last screenful, a new
// page starts at the top, and drawing and link taps follow the offset.
//
//   WebView web;
//   web.delegate = this;                          // asked and told about every navigation
//   web.loadHTMLString("<a href='x.html'>x</a>", "file:///res/");
//   web.tapLink("x.html");                        // resolves against the page and asks first

#include "platform/foundation/DelayedCalls.h"
#include "platform/foundation/Expected.h"
#include "platform/ui/ScrollView.h"
#include "platform/web/HTMLLayout.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class WebView;

enum class WebViewNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    // Asked before every navigation, the first load included; false cancels it quietly.
    virtual bool shouldStartLoadWithRequest(WebView&, const std::string& /*url*/, WebViewNavigationType) {
        return true;
    }
    virtual void webViewDidStartLoad(WebView&) {}
    virtual void webViewDidFinishLoad(WebView&) {}
    virtual void didFailLoadWithError(WebView&, const Error&) {}
};

class WebView : public ScrollView {
public:
    enum class Source { None, HTMLString, File, URL };

    // Failed loads: the URL loading codes, in their domain, and the frame load the web view itself
    // interrupted, in its own. A loader's error that names no domain is reported in the URL domain.
    static constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
    static constexpr int kErrorFileNotFound = -1100;
    static constexpr int kErrorUnsupportedURL = -1002;
    static constexpr int kErrorCancelled = -999;
    static constexpr const char* kWebKitErrorDomain = "WebKitErrorDomain";
    static constexpr int kErrorFrameLoadInterrupted = 102;

    // Fetches the HTML of a URL that is not a file (http, https, ...). With none installed such
    // URLs fail as unsupported.
    using Loader = std::function<Expected<std::string>(const std::string& url)>;
    // The same without holding the main loop: the loader starts the fetch and returns how to
    // cancel it; `done` is called once, later, on the main loop, unless it was cancelled. The view
    // stays loading meanwhile, and a new navigation, stopLoading or the view's end cancels it.
    using PageDone = std::function<void(Expected<std::string>)>;
    using AsyncLoader = std::function<std::function<void()>(const std::string& url, PageDone done)>;
    // An async loader's fetch followed a redirect: the page on its way is at `url` now. Its
    // relative references, the links tapped on it and its history entry take that address, as the
    // platform's view does. Ignored unless a URL is loading.
    void loadWasRedirected(const std::string& url);

    explicit WebView(Rect frame = {}) : ScrollView(frame) {}
    ~WebView() override;
    // What the view sends as "User-Agent", and answers to "navigator.userAgent".
    static std::string userAgent();
    // Lets interface files hold "WebView" elements; idempotent.
    static void registerInInterfaces();
    const char* className() const override { return "WebView"; }

    // Hides the scroll view's delegate(): the owner hears about navigations here, and about
    // scrolling through setDelegate().
    WebViewDelegate* delegate = nullptr; // not owned

    void loadHTMLString(std::string html, std::string baseURL = {});
    void loadFile(std::string path);
    void loadRequest(std::string url);
    void setLoader(Loader loader) { m_loader = std::move(loader); }
    // Takes the place of a synchronous loader.
    void setAsyncLoader(AsyncLoader loader) { m_asyncLoader = std::move(loader); }

    // What a page does by itself: a tapped link, or a script that moves the page. Relative
    // references resolve against the current page.
    virtual void tapLink(const std::string& reference);
    void pageNavigates(const std::string& reference);

    bool canGoBack() const { return m_current > 0; }
    bool canGoForward() const { return m_current + 1 < static_cast<long>(m_history.size()); }
    void goBack();
    void goForward();
    void reload();
    // Drops a load that has not reported yet; it reports nothing.
    void stopLoading();
    bool isLoading() const { return m_loading; }

    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
    void setScriptResult(const std::string& script, std::string result) {
        m_scriptResults[script] = std::move(result);
    }

    Source sourceKind() const { return m_kind; }
    // The HTML text, the file path or the URL last loaded.
    const std::string& source() const { return m_source; }
    const std::string& baseURL() const { return m_baseURL; }
    // The address of the current page: a file:// URL for files, the base URL for HTML text.
    std::string currentURL() const;
    // The HTML of the page that finished loading last; empty while none has.
    const std::string& html() const { return m_html; }
    // The page's <title>, empty while none has loaded.
    std::string title() const { return m_html.empty() ? std::string() : layout().title; }
    // The loaded page laid out to the view's width, as drawn; link taps are looked up in it.
    const HTMLPage& layout() const;
    const std::vector<std::string>& injectedScripts() const { return m_scripts; }
    size_t historyLength() const { return m_history.size(); }

    // A new width lays the page out again; the offset is held on the page.
    void setFrame(Rect frame) override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    // A tap on a link follows it as tapLink() does; other taps go on up the responder chain.
    void touchesEnded(const Touch& touch) override;
    std::string describeState() const override;

private:
    struct Entry {
        Source kind = Source::None;
        std::string source;
        std::string baseURL;
    };
    enum class HistoryStep { Push, Stay, Move };

    void navigate(Entry entry, WebViewNavigationType type, HistoryStep step, long target = -1);
    void navigateTo(const std::string& reference, WebViewNavigationType type);
    void finish(const Entry& entry);
    void show(Expected<std::string> page);
    void cancelFetch();
    Point validContentOffset(Point proposed) const override;
    static std::string urlOf(const Entry& entry);

    Source m_kind = Source::None;
    std::string m_source;
    std::string m_baseURL;
    std::string m_html;
    std::vector<Entry> m_history;
    long m_current = -1;
    bool m_loading = false;
    std::vector<std::string> m_scripts;
    std::map<std::string, std::string> m_scriptResults;
    Loader m_loader;
    AsyncLoader m_asyncLoader;
    std::function<void()> m_cancelFetch;
    // Tells a fetch's answer from those of fetches cancelled since.
    uint64_t m_fetch = 0;
    // Laid out again when the width changes; a new page drops it.
    mutable std::optional<HTMLPage> m_layout;
    mutable double m_laidOutWidth = -1;
    DelayedCalls m_later;
};

} // namespace platform

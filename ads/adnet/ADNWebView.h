#pragma once

// The web view every ad is shown in: the platform's web view, which has no script engine, plus
// what the SDK needs of it. A page's own navigations (a link the user taps, a script that sets
// document.location, which is how ads send their messages) reach it through tapLink() and
// pageNavigates(); before each one, the first load included, it asks its navigation delegate,
// with the platform's navigation types as numbers (0 link, 1 form, 2 back/forward, 3 reload,
// 4 form again, 5 other). Scripts the SDK evaluates in a page are recorded.
//
//   ADNWebView web;
//   web.navigationDelegate = &navigation;
//   web.loadHTMLString(html, "https://ads.example.com/");
//   web.pageNavigates("gmsg://x/loadAdURL?url=...");      // what the page's script does
//
// It also remembers whether the user touched it since the current ad appeared (touched()), which
// is what tells a click from a page that navigates by itself.

#include "ads/adnet/ADNNotification.h"
#include "platform/web/WebView.h"

#include <memory>
#include <string>
#include <vector>

class ADNPageFetch;
class ADNWebView;

enum ADNNavigationType {
    kADNNavigationLinkClicked = 0,
    kADNNavigationFormSubmitted = 1,
    kADNNavigationBackForward = 2,
    kADNNavigationReload = 3,
    kADNNavigationFormResubmitted = 4,
    kADNNavigationOther = 5,
};

class ADNWebViewNavigationDelegate {
public:
    virtual ~ADNWebViewNavigationDelegate() = default;
    virtual bool shouldStartLoad(ADNWebView& webView, const std::string& url, int navigationType) = 0;
    virtual void webViewDidStartLoad(ADNWebView&) {}
    virtual void webViewDidFinishLoad(ADNWebView&) {}
    virtual void webViewDidFailLoad(ADNWebView&, const platform::Error&) {}
};

class ADNWebView : public platform::WebView, public ADNScriptTarget, private platform::WebViewDelegate {
public:
    explicit ADNWebView(platform::Rect frame = {});
    ~ADNWebView() override;
    const char* className() const override { return "ADNWebView"; }

    ADNWebViewNavigationDelegate* navigationDelegate = nullptr; // not owned

    // Lets http(s) pages load, fetched off the main loop (ADNPageFetch); until then only HTML
    // text and files do. The referrer host, when set, goes out as "Referer" with the next page
    // fetched only: the pages the user moves on to were not referred by the ad. A page answered
    // with an error status is shown as the site sent it only when errorAnswersArePages is set;
    // otherwise it fails the load.
    void loadPagesFromNetwork(bool errorAnswersArePages = false);
    std::string referrerHost;

    // Back to how every ad's web view starts: not opaque, on a clear background.
    void reset();

    // The user's tap on a link of the page.
    void tapLink(const std::string& url) override;
    View* hitTest(platform::Point point) override;

    bool touched() const { return m_touched; }
    void setTouched(bool touched) { m_touched = touched; }

    std::string stringByEvaluatingJavaScriptFromString(const std::string& script) override;
    const std::vector<std::string>& evaluatedScripts() const { return injectedScripts(); }

    // Keeps the web view's place (frame, superview, navigation delegate) while a full-screen
    // canvas shows it, and puts it back.
    void saveState();
    void restoreState();
    bool hasSavedState() const { return m_savedState; }

    // Tells the page about a new interface orientation (1 to 4), once per change.
    void didRotateToOrientation(int orientation);
    // "onshow", "onhide", "expanding", "collapsed"; nothing while the page loads.
    void notifyOfSdkEvent(const std::string& event);

private:
    bool shouldStartLoadWithRequest(platform::WebView&, const std::string& url,
                                    platform::WebViewNavigationType type) override;
    void webViewDidStartLoad(platform::WebView&) override;
    void webViewDidFinishLoad(platform::WebView&) override;
    void didFailLoadWithError(platform::WebView&, const platform::Error& error) override;

    std::unique_ptr<ADNPageFetch> m_fetch;
    bool m_touched = false;
    int m_orientation = 0;
    bool m_savedState = false;
    platform::Rect m_savedFrame;
    platform::View* m_savedSuperview = nullptr;
    ADNWebViewNavigationDelegate* m_savedDelegate = nullptr;
};

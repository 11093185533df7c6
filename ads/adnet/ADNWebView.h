#pragma once

// The web view every ad is shown in. It has no script engine: a page's own navigations (a link
// the user taps, a script that sets document.location, which is how ads send their messages) are
// given to it with tapLink() and pageNavigates(). It asks its navigation delegate before every
// navigation, the first load included, and reports start and finish on the next run-loop turn.
// Scripts the SDK evaluates in a page are recorded (evaluatedScripts()).
//
//   ADNWebView web;
//   web.delegate = &navigation;
//   web.loadHTMLString(html, "https://ads.example.com/");
//   web.pageNavigates("gmsg://x/loadAdURL?url=...");      // what the page's script does
//
// It also remembers whether the user touched it since the current ad appeared (touched()), which
// is what tells a click from a page that navigates by itself.

#include "ads/adnet/ADNNotification.h"
#include "platform/foundation/DelayedCalls.h"
#include "platform/foundation/Expected.h"

#include <functional>
#include <string>
#include <vector>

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

class ADNWebView : public ADNScriptTarget {
public:
    static constexpr int kErrorUnsupportedURL = -1002;

    // Fetches the HTML of an http(s) page; without one such pages fail as unsupported.
    using Loader = std::function<platform::Expected<std::string>(const std::string& url)>;

    ADNWebViewNavigationDelegate* delegate = nullptr; // not owned
    bool hidden = false;

    void loadHTMLString(std::string html, std::string baseURL);
    void loadRequest(const std::string& url, int navigationType = kADNNavigationOther);
    void setLoader(Loader loader) { m_loader = std::move(loader); }
    void stopLoading();

    void tapLink(const std::string& url);
    void pageNavigates(const std::string& url, int navigationType = kADNNavigationOther);

    bool isLoading() const { return m_loading; }
    const std::string& currentURL() const { return m_currentURL; }
    const std::string& html() const { return m_html; }

    bool touched() const { return m_touched; }
    void setTouched(bool touched) { m_touched = touched; }

    std::string stringByEvaluatingJavaScriptFromString(const std::string& script) override;
    const std::vector<std::string>& evaluatedScripts() const { return m_scripts; }

    // Tells the page about a new interface orientation (1 to 4), once per change.
    void didRotateToOrientation(int orientation);
    // "onshow", "onhide", "expanding", "collapsed"; nothing while the page loads.
    void notifyOfSdkEvent(const std::string& event);

private:
    void finish(std::string url, std::string html);

    std::string m_currentURL;
    std::string m_html;
    bool m_loading = false;
    bool m_touched = false;
    int m_orientation = 0;
    std::vector<std::string> m_scripts;
    Loader m_loader;
    platform::DelayedCalls m_later;
};

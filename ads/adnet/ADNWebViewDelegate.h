#pragma once

// Navigation delegates of the SDK's web views. Each navigation a page attempts is one of:
//
//   a message URL ("gmsg:", "adnet:")   never loaded; announced as "didReceiveWebAction" on the
//                                       SDK's centre, then acted on (table below)
//   about:, http:, https:               loaded
//   file:                               loaded only when file access is allowed
//   mailto:, sms:, any other scheme     opened outside, and only for a user's click on the ad
//                                       or tap on a landing page's link
//
// The base delegate (the hidden page that builds the ad URL) acts on no message itself: every
// name goes to the SDK's own centre, where only the loader listens, and only to its own page.
// Messages act only from an ad's own page: the banner's web view, and an interstitial or an
// expanded ad in the canvas:
//
//   "click"       a counted click ping, only after the user touched the ad
//   "httpTrack"   a ping
//   "open"        the opener, only for a user's click
//   "close", "log" (one bounded line), "touch" (the click-signal module)
//   "vibrate"     one buzz of the device's vibrator
//   "canOpenURLs", "evalInOpener"   refused: pages may neither probe the installed applications
//                                   nor run script in another page
//
// A click is a navigation of the shown ad (in a banner: state 6, at least 0.15 s after it
// appeared), not a reload or history step, after the user touched the web view. A landing page
// (in the browser or the canvas) opens mail, text messages and other applications at once for the
// user's own tap on the link, and never for a navigation the page makes by itself.

#include "ads/adnet/ADNOpener.h"
#include "ads/adnet/ADNWebView.h"

#include <cstdint>
#include <string>
#include <vector>

class ADNObjectPrivate;

class ADNWebViewDelegate : public ADNWebViewNavigationDelegate {
public:
    bool hasLoadedAtLeastOnce() const { return m_hasLoadedAtLeastOnce; }
    bool allowFileAccess = false;
    ADNOpener opener;

    bool shouldStartLoad(ADNWebView& webView, const std::string& url, int navigationType) override;
    void webViewDidFinishLoad(ADNWebView& webView) override;

    // A message parameter as a 32-bit integer: -1 when the entry is absent, 0 when it is empty.
    static int32_t intForKey(const platform::Dictionary& parameters, const char* key);

    // What the "evalInOpener" and "canOpenURLs" messages would ask for. No page reaches either:
    // both messages are refused (table above), as a landing page could otherwise run script in
    // the ad's page and read its answer, or find out which applications the phone holds.
    //
    // Evaluates parameters["js"] in the opening web view (opener.openingWebView) and posts
    // "evalJavaScriptInOpenerResult" {"result": the evaluation's text} to `webView`; nothing
    // without an opening web view. The asking web view comes as an argument, not as a "webView"
    // entry of the parameters: a parameter dictionary holds values, not views.
    void evaluateJavaScriptInOpener(const platform::Dictionary& parameters, ADNScriptTarget& webView);
    // Posts "openableURLs" to `webView`: each text to whether the device can open it.
    void processCanOpenURLs(const std::vector<std::string>& urls, ADNScriptTarget& webView);

protected:
    // Whether this navigation is the user's click on the ad (only an ad's own page knows).
    virtual bool isClick(ADNWebView&, int /*navigationType*/) { return false; }
    // Called once, when the first page has loaded.
    virtual void loadedFirstPage(ADNWebView&) {}
    // Whether the web view shows a landing page, whose tapped links may leave the application.
    virtual bool isLandingPage() const { return false; }
    // A message of a page: true when acted on here; the base hands every message on.
    virtual bool handleMessage(ADNWebView& webView, const std::string& name,
                               const platform::Dictionary& parameters, int navigationType);
    // The messages an ad's own page may send (table above); false for any other name.
    bool handleAdPageMessage(ADNWebView& webView, const std::string& name,
                             const platform::Dictionary& parameters, int navigationType);
    static bool isAdPageMessage(const std::string& name);

private:
    void openOutside(const std::string& url, const std::string& scheme);

    bool m_hasLoadedAtLeastOnce = false;
};

class ADNBannerWebViewDelegate : public ADNWebViewDelegate {
public:
    explicit ADNBannerWebViewDelegate(ADNObjectPrivate& loader);
    ~ADNBannerWebViewDelegate() override;

    bool shouldStartLoad(ADNWebView& webView, const std::string& url, int navigationType) override;
    void webViewDidFinishLoad(ADNWebView& webView) override;
    void webViewDidFailLoad(ADNWebView& webView, const platform::Error& error) override;

    static constexpr double kMinimumClickDelay = 0.15;

protected:
    bool isClick(ADNWebView& webView, int navigationType) override;
    bool handleMessage(ADNWebView& webView, const std::string& name, const platform::Dictionary& parameters,
                       int navigationType) override;

private:
    // Whether the web view shows the ad's own page, not one it moved to by itself.
    bool showsAdPage(ADNWebView& webView) const;

    ADNObjectPrivate& m_loader;
    std::string m_adPageURL; // the page the ad appeared with
};

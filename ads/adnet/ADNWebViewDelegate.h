#pragma once

// Navigation delegates of the SDK's web views. Each navigation a page attempts is one of:
//
//   a message URL ("gmsg:", "adnet:")   never loaded; announced as "didReceiveWebAction" on the
//                                       SDK's centre, then acted on (table below)
//   about:, http:, https:               loaded
//   file:                               loaded only when file access is allowed
//   mailto:, sms:, any other scheme     opened outside, and only for a user's click on the ad
//
// The base delegate (the hidden page that builds the ad URL) acts on no message itself: every
// name goes to the SDK's own centre, where only the loader listens, and only to its own page.
// The banner delegate serves the ad's own web view, and only there do messages act:
//
//   "click"       a counted click ping, only after the user touched the ad
//   "httpTrack"   a ping
//   "open"        the opener, only for a user's click
//   "close", "log" (one bounded line), "touch" (the click-signal module)
//   "canOpenURLs", "evalInOpener", "vibrate"   refused: pages may neither probe the installed
//                                              applications nor run script in another page
//
// A click is a navigation of the shown ad (state 6), at least 0.15 s after it appeared, not a
// reload or history step, after the user touched the web view.

#include "ads/adnet/ADNOpener.h"
#include "ads/adnet/ADNWebView.h"

#include <string>

class ADNObjectPrivate;

class ADNWebViewDelegate : public ADNWebViewNavigationDelegate {
public:
    bool hasLoadedAtLeastOnce() const { return m_hasLoadedAtLeastOnce; }
    bool allowFileAccess = false;
    ADNOpener opener;

    bool shouldStartLoad(ADNWebView& webView, const std::string& url, int navigationType) override;
    void webViewDidFinishLoad(ADNWebView& webView) override;

protected:
    // Whether this navigation is the user's click on the ad (only the banner's delegate knows).
    virtual bool isClick(ADNWebView&, int /*navigationType*/) { return false; }
    // A message of a page: true when acted on here; the base hands every message on.
    virtual bool handleMessage(ADNWebView& webView, const std::string& name,
                               const platform::Dictionary& parameters, int navigationType);

private:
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
    ADNObjectPrivate& m_loader;
};

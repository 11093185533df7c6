#pragma once

// The in-app browser: an SDK screen with a web view above a toolbar of back, forward, reload (a
// spinner while a page loads), open outside and done. It shows the landing page of a clicked ad;
// the page's own links follow the navigation rules of ADNWebViewDelegate, and each link or form
// navigation is counted for the ad statistics. Pages are fetched off the main loop over http(s)
// only, from public hosts or the ad server; the first carries the referring page's host as
// "Referer".
//
// A site that answers with an error status (404, 500, ...) has its own error page shown, as
// any browser shows it. A load that brings no page at all (refused, not answered in time,
// unreachable, too large) says why in the page's place (failurePage()) until the next navigation
// starts: left blank, the page would read as a landing page that loaded empty, a failure shown
// as a success. An address the SDK may not open is not offered outside either (it leads into
// this phone or the user's network): "Open" stays disabled while its refusal shows. Disabled
// items are drawn dimmed.

#include "ads/adnet/ADNViewController.h"
#include "ads/adnet/ADNWebViewDelegate.h"

#include <memory>
#include <string>

namespace platform {
class ActivityIndicatorView;
class Button;
class View;
class WebView;
} // namespace platform

class ADNBrowserController;

class ADNBrowserWebViewDelegate : public ADNWebViewDelegate {
public:
    explicit ADNBrowserWebViewDelegate(ADNBrowserController& browser) : m_browser(browser) {}

    bool shouldStartLoad(ADNWebView& webView, const std::string& url, int navigationType) override;
    void webViewDidStartLoad(ADNWebView& webView) override;
    void webViewDidFinishLoad(ADNWebView& webView) override;
    void webViewDidFailLoad(ADNWebView& webView, const platform::Error& error) override;

protected:
    bool isLandingPage() const override { return true; }
    bool handleMessage(ADNWebView& webView, const std::string& name, const platform::Dictionary& parameters,
                       int navigationType) override;

private:
    ADNBrowserController& m_browser;
};

class ADNBrowserController : public ADNViewController {
public:
    static constexpr double kToolbarHeight = 44;
    // A phone held sideways has little height to spare.
    static constexpr double kLandscapeToolbarHeight = 30;

    ADNBrowserController();
    ~ADNBrowserController() override;

    void load(const std::string& url, const std::string& referringURL = {});
    ADNWebView* webView() const { return m_webView.get(); }
    // Takes the old page's place; the old page stops and hears no more from the browser.
    void setWebView(std::unique_ptr<ADNWebView> webView);

    void back();
    void forward();
    void reload();
    void stop();
    void openInSafari();
    void refreshToolbar();
    void refreshToolbar(bool loading);

    platform::Button* backButton() const { return m_back; }
    platform::Button* forwardButton() const { return m_forward; }
    platform::Button* reloadButton() const { return m_reload; }
    platform::Button* safariButton() const { return m_safari; }
    platform::ActivityIndicatorView* spinner() const { return m_spinner; }
    platform::View* toolbar() const { return m_toolbar; }
    // The items move onto the new bar, which takes the old one's place; before the browser is
    // shown it becomes the bar the items are made on.
    void setToolbar(std::unique_ptr<platform::View> toolbar);
    // Why the last page failed, in the page's place; null before the view appeared. Hidden while
    // no failure is on show.
    platform::WebView* failurePage() const { return m_failurePage; }
    // The user's words for a failed load: a heading, the reason and the address.
    static std::string failureHTML(const platform::Error& error, const std::string& url);
    // A failed load of the shown page (not one replaced by another).
    void showFailure(const platform::Error& error);
    // A navigation starts: what failed before is no longer on show.
    void clearFailure();

    void viewWillAppear(bool animated) override;
    void didRotateFromInterfaceOrientation(int fromOrientation) override;
    void forgetLoader(ADNDelegateManager* manager, ADNObjectPrivate* loader) override;

protected:
    void layoutForOrientation() override;

private:
    static constexpr double kButtonHeight = 28;
    static constexpr double kItemWidth = 27; // the picture items
    static constexpr double kWordWidth = 64;
    static constexpr double kBarMargin = 8;
    static constexpr double kDisabledAlpha = 0.35;
    static constexpr bool kShowsErrorAnswers = true; // a site's own error page is the page

    platform::Button* addButton(platform::View& bar, const char* title, const char* label, double width,
                                void (ADNBrowserController::*action)());

    std::unique_ptr<ADNWebView> m_webView;
    ADNBrowserWebViewDelegate m_delegate;
    std::string m_urlToLoad;
    bool m_viewHasAppeared = false;
    platform::Button* m_back = nullptr;
    platform::Button* m_forward = nullptr;
    platform::Button* m_reload = nullptr;
    platform::Button* m_safari = nullptr;
    platform::ActivityIndicatorView* m_spinner = nullptr;
    platform::View* m_toolbar = nullptr;
    std::unique_ptr<platform::View> m_toolbarToShow; // given before the browser was shown
    platform::View* m_done = nullptr;
    platform::WebView* m_failurePage = nullptr;
    bool m_refused = false; // the failure on show is an address the SDK may not open
    // Takes the page outside; kept, as it may wait a little for the ad's pings before it leaves.
    std::unique_ptr<ADNOpener> m_outside;
};

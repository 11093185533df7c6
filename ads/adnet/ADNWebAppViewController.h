#pragma once

// The full-screen canvas: an SDK screen whose view is a web view under a small close button in
// the top-left corner. It shows a page an ad
// opened (a URL or HTML) or, for an interstitial, the ad's own web view taken from its loader. The page hears
// "onshow" once, at the later of the screen having appeared and the page having loaded, and "onhide" when the
// canvas closes. A web view handed to the canvas (an interstitial's, an expanded banner's) is expanded: its
// page also hears "expanding" when the canvas first appears and "collapsed" once it has gone, and the web
// view gets its frame, superview and navigation delegate back when the canvas closes.
//
// Pages in the canvas act through the navigation rules of ADNWebViewDelegate. An interstitial's or
// an expanded ad's own page is the ad: after the user touched it in the canvas, its clicks,
// "open" messages and links act as a banner's do. Any other page (one the ad opened, or where the
// ad's page led) is a landing page: "close" closes the canvas, and a mail, message or application
// link opens its composer or leaves at once when the user tapped it, never when the page follows
// it by itself. Pages of the network load off the main loop.

#include "ads/adnet/ADNViewController.h"
#include "ads/adnet/ADNWebViewDelegate.h"
#include "platform/ui/ImageView.h"

#include <memory>
#include <string>

class ADNObjectPrivate;
class ADNWebAppViewController;

class ADNWebAppWebViewDelegate : public ADNWebViewDelegate {
public:
    explicit ADNWebAppWebViewDelegate(ADNWebAppViewController& canvas) : m_canvas(canvas) {}

    void setPendingOnShow(ADNWebView& webView, bool pending);
    bool calledOnShow() const { return m_calledOnShow; }

    void webViewDidStartLoad(ADNWebView& webView) override;
    void webViewDidFinishLoad(ADNWebView& webView) override;

protected:
    bool isClick(ADNWebView& webView, int navigationType) override;
    bool isLandingPage() const override;
    bool handleMessage(ADNWebView& webView, const std::string& name, const platform::Dictionary& parameters,
                       int navigationType) override;

private:
    void postOnShowEvent(ADNWebView& webView);

    ADNWebAppViewController& m_canvas;
    bool m_pendingOnShow = false;
    bool m_calledOnShow = false;
};

class ADNWebAppViewController : public ADNViewController {
public:
    static constexpr double kCloseButtonSize = 32;

    // With a web view (an interstitial's) the canvas shows it, expanded; without, it makes its own.
    explicit ADNWebAppViewController(std::unique_ptr<ADNWebView> webView = nullptr);
    // Expanding a banner's ad: the canvas shows the banner's own web view, which it does not own,
    // and puts it back into the banner when it closes.
    static std::unique_ptr<ADNWebAppViewController> expanding(ADNWebView& bannerWebView);
    // A banner's web view is going away: every canvas showing it closes without it.
    static void webViewWillGo(ADNWebView& webView);
    ~ADNWebAppViewController() override;

    ADNWebView& webView() { return *m_shown; }
    bool isExpandable() const { return m_expandable; }
    // Whether the canvas shows the ad's own page now (an interstitial or an expanded ad that has
    // not been led elsewhere).
    bool showsAdPage() const;
    ADNWebAppWebViewDelegate& webViewDelegate() { return m_delegate; }
    ADNObjectPrivate* adController = nullptr; // not owned: the loader whose click URLs are pinged
    bool allowFileAccess() const { return m_delegate.allowFileAccess; }
    void setAllowFileAccess(bool allow) { m_delegate.allowFileAccess = allow; }

    void load(const std::string& url);
    void loadHTML(const std::string& html, const std::string& baseURL);

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void didRotateFromInterfaceOrientation(int fromOrientation) override;
    bool shouldDismissOnAppClose() override;
    void relinquishScreen() override;
    void forgetLoader(ADNDelegateManager* manager, ADNObjectPrivate* loader) override;
    void viewDidDisappear(bool animated) override;

protected:
    void layoutForOrientation() override;

private:
    std::unique_ptr<ADNWebView> m_webView; // the canvas's own; null while it shows a banner's
    ADNWebView* m_shown = nullptr;
    bool m_expandable = false;
    bool m_collapsing = false;
    std::string m_adPageURL; // the ad's own page; empty for a page the ad opened
    ADNWebAppWebViewDelegate m_delegate;
    bool m_viewHasAppeared = false;
    // Shown in the banner, under the page once it is back, until the canvas goes.
    std::unique_ptr<platform::ImageView> m_bannerPicture;
};

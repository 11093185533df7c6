#include "ads/adnet/ADNWebAppViewController.h"

#include "ads/adnet/ADNIntrinsicImages.h"
#include "ads/adnet/ADNStatistics.h"
#include "platform/ui/Button.h"

void ADNWebAppWebViewDelegate::setPendingOnShow(ADNWebView& webView, bool pending) {
    m_pendingOnShow = pending;
    if (!webView.isLoading())
        postOnShowEvent(webView);
}

void ADNWebAppWebViewDelegate::postOnShowEvent(ADNWebView& webView) {
    // An expanded ad's page was loaded in its banner, before this delegate saw it.
    bool loaded = hasLoadedAtLeastOnce() || (!webView.isLoading() && !webView.html().empty());
    if (!m_pendingOnShow || m_calledOnShow || !loaded)
        return;
    webView.notifyOfSdkEvent("onshow");
    m_pendingOnShow = false;
    m_calledOnShow = true;
}

void ADNWebAppWebViewDelegate::webViewDidStartLoad(ADNWebView&) {
    auto& stats = ADNStatistics::sharedStatistics();
    if (!stats.timingNamed("plpl"))
        stats.startTimingNamed("plpl");
}

void ADNWebAppWebViewDelegate::webViewDidFinishLoad(ADNWebView& webView) {
    auto& stats = ADNStatistics::sharedStatistics();
    if (!stats.timingNamed("plpd")) {
        stats.endTimingNamed("plpl");
        stats.startTimingNamed("plpd");
    }
    ADNWebViewDelegate::webViewDidFinishLoad(webView);
    postOnShowEvent(webView);
}

bool ADNWebAppWebViewDelegate::isClick(ADNWebView& webView, int navigationType) {
    return m_canvas.showsAdPage() && navigationType != kADNNavigationBackForward &&
           navigationType != kADNNavigationReload && webView.touched();
}

bool ADNWebAppWebViewDelegate::isLandingPage() const {
    return !m_canvas.showsAdPage();
}

bool ADNWebAppWebViewDelegate::handleMessage(ADNWebView& webView, const std::string& name,
                                             const platform::Dictionary& parameters, int navigationType) {
    if (name == "close") {
        m_canvas.relinquishScreen();
        return true;
    }
    return m_canvas.showsAdPage() && handleAdPageMessage(webView, name, parameters, navigationType);
}

ADNWebAppViewController::ADNWebAppViewController(std::unique_ptr<ADNWebView> webView)
    : m_webView(std::move(webView)), m_expandable(m_webView != nullptr), m_delegate(*this) {
    if (!m_webView)
        m_webView = std::make_unique<ADNWebView>(platform::Rect{0, 0, 320, 480});
    m_shown = m_webView.get();
    // A web view handed over with a page is an interstitial's: the ad's own page.
    if (!m_webView->html().empty())
        m_adPageURL = m_webView->currentURL();
    else
        m_webView->setAccessibilityIdentifier("adnetPage");
    // A web view handed over is expanded into the canvas (its page hears "expanding" and
    // "collapsed") and gets its place back when the canvas closes.
    if (m_expandable)
        m_shown->saveState();
    m_shown->navigationDelegate = &m_delegate;
    m_shown->loadPagesFromNetwork();
}

bool ADNWebAppViewController::showsAdPage() const {
    return m_shown && !m_adPageURL.empty() && m_shown->currentURL() == m_adPageURL;
}

std::unique_ptr<ADNWebAppViewController> ADNWebAppViewController::expanding(ADNWebView& bannerWebView) {
    std::unique_ptr<ADNWebAppViewController> canvas(new ADNWebAppViewController(nullptr));
    canvas->m_webView.reset();
    canvas->m_shown = &bannerWebView;
    canvas->m_expandable = true;
    canvas->m_adPageURL = bannerWebView.currentURL();
    bannerWebView.saveState();
    bannerWebView.loadPagesFromNetwork();
    bannerWebView.navigationDelegate = &canvas->m_delegate;
    return canvas;
}

void ADNWebAppViewController::webViewWillGo(ADNWebView& webView) {
    for (size_t i = 0; ADNViewController* screen = presentedAt(i); ++i) {
        auto* canvas = dynamic_cast<ADNWebAppViewController*>(screen);
        if (!canvas || canvas->m_shown != &webView)
            continue;
        webView.removeFromSuperview();
        canvas->m_shown = nullptr;
        canvas->relinquishScreen();
    }
}

ADNWebAppViewController::~ADNWebAppViewController() {
    if (m_shown && m_shown->navigationDelegate == &m_delegate)
        m_shown->navigationDelegate = nullptr;
}

void ADNWebAppViewController::load(const std::string& url) {
    if (!url.empty() && m_shown)
        m_shown->loadRequest(url);
}

void ADNWebAppViewController::loadHTML(const std::string& html, const std::string& baseURL) {
    if (m_shown)
        m_shown->loadHTMLString(html, baseURL);
}

void ADNWebAppViewController::viewWillAppear(bool animated) {
    ADNViewController::viewWillAppear(animated);
    if (m_viewHasAppeared)
        return;
    m_viewHasAppeared = true;
    m_delegate.opener.adController = adController;
    m_delegate.opener.delegateManager = delegateManager();
    m_delegate.opener.viewController = this;
    m_delegate.opener.openingWebView = openingWebView();
    platform::View& root = view();
    if (!m_shown)
        return;
    if (m_expandable) {
        // The banner shows a still picture of the page while the page itself is up here.
        if (platform::View* banner = m_shown->superview()) {
            m_bannerPicture = std::make_unique<platform::ImageView>(m_shown->frame());
            m_bannerPicture->setImage(ADNIntrinsicImages::screenshotOfView(*m_shown));
            m_bannerPicture->setAccessibilityIdentifier("adnetBannerPicture");
            banner->addHostedSubview(*m_bannerPicture);
        }
        m_shown->removeFromSuperview(); // out of the banner, which keeps it
        m_shown->reset();
        m_shown->notifyOfSdkEvent("expanding");
    }
    m_shown->setHidden(false);
    root.addHostedSubview(*m_shown);
    layoutForOrientation();
    auto close = std::make_unique<platform::Button>(platform::Rect{0, 0, kCloseButtonSize, kCloseButtonSize});
    close->setImage(ADNIntrinsicImages::sharedInstance().closeButton());
    close->setShowsTouchWhenHighlighted(true);
    close->setAccessibilityLabel("Close");
    close->addTarget(
        this, [this](platform::Control&) { relinquishScreen(); }, platform::ControlEvent::TouchUpInside);
    root.addSubview(std::move(close));
}

// The page fills the screen, under the close button. An expanding ad's page is still in its banner
// when the screen first turns, and is left there.
void ADNWebAppViewController::layoutForOrientation() {
    if (!m_shown || m_shown->superview() != &view())
        return;
    m_shown->setFrame(view().bounds());
}

void ADNWebAppViewController::viewDidAppear(bool animated) {
    ADNViewController::viewDidAppear(animated);
    if (!m_shown)
        return;
    m_shown->didRotateToOrientation(interfaceOrientation());
    // Only a touch on the canvas counts: not the one that opened it in the banner.
    m_shown->setTouched(false);
    m_delegate.setPendingOnShow(*m_shown, true);
}

void ADNWebAppViewController::didRotateFromInterfaceOrientation(int fromOrientation) {
    ADNViewController::didRotateFromInterfaceOrientation(fromOrientation);
    if (m_shown)
        m_shown->didRotateToOrientation(interfaceOrientation());
}

bool ADNWebAppViewController::shouldDismissOnAppClose() {
    if (m_delegate.hasLoadedAtLeastOnce() && m_delegate.opener.didOpenAnotherApplication) {
        m_delegate.opener.didOpenAnotherApplication = false;
        return false;
    }
    return true;
}

void ADNWebAppViewController::relinquishScreen() {
    // Only a canvas that is up closes: the page hears "onhide" once and the web view goes back once.
    if (!isPresented())
        return;
    if (m_shown) {
        m_shown->notifyOfSdkEvent("onhide");
        if (m_expandable) {
            m_collapsing = true;
            m_shown->restoreState(); // back into the banner, with the banner's delegate
        }
    }
    ADNViewController::relinquishScreen();
}

void ADNWebAppViewController::forgetLoader(ADNDelegateManager* manager, ADNObjectPrivate* loader) {
    ADNViewController::forgetLoader(manager, loader);
    if (adController == loader)
        adController = nullptr;
    if (m_delegate.opener.adController == loader)
        m_delegate.opener.adController = nullptr;
    if (m_delegate.opener.delegateManager == manager)
        m_delegate.opener.delegateManager = nullptr;
}

void ADNWebAppViewController::viewDidDisappear(bool animated) {
    ADNViewController::viewDidDisappear(animated);
    if (m_collapsing && m_shown)
        m_shown->notifyOfSdkEvent("collapsed");
}

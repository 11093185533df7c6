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
    if (!m_pendingOnShow || m_calledOnShow || !hasLoadedAtLeastOnce())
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

bool ADNWebAppWebViewDelegate::handleMessage(ADNWebView&, const std::string& name,
                                             const platform::Dictionary&, int) {
    if (name != "close")
        return false;
    m_canvas.relinquishScreen();
    return true;
}

ADNWebAppViewController::ADNWebAppViewController(std::unique_ptr<ADNWebView> webView)
    : m_webView(webView ? std::move(webView) : std::make_unique<ADNWebView>(platform::Rect{0, 0, 320, 480})),
      m_delegate(*this) {
    m_webView->navigationDelegate = &m_delegate;
}

ADNWebAppViewController::~ADNWebAppViewController() {
    if (m_webView->navigationDelegate == &m_delegate)
        m_webView->navigationDelegate = nullptr;
}

void ADNWebAppViewController::load(const std::string& url) {
    if (!url.empty())
        m_webView->loadRequest(url);
}

void ADNWebAppViewController::loadHTML(const std::string& html, const std::string& baseURL) {
    if (!html.empty())
        m_webView->loadHTMLString(html, baseURL);
}

void ADNWebAppViewController::viewWillAppear(bool animated) {
    ADNViewController::viewWillAppear(animated);
    if (m_viewHasAppeared)
        return;
    m_viewHasAppeared = true;
    m_delegate.opener.adController = adController;
    m_delegate.opener.delegateManager = delegateManager;
    m_delegate.opener.viewController = this;
    platform::View& root = view();
    m_webView->setFrame(root.bounds());
    m_webView->setHidden(false);
    root.addHostedSubview(*m_webView);
    auto close = std::make_unique<platform::Button>(platform::Rect{0, 0, 32, 32});
    close->setImage(ADNIntrinsicImages::sharedInstance().closeButton());
    close->setAccessibilityLabel("Close");
    close->addTarget(
        this, [this](platform::Control&) { relinquishScreen(); }, platform::ControlEvent::TouchUpInside);
    root.addSubview(std::move(close));
}

void ADNWebAppViewController::viewDidAppear(bool animated) {
    ADNViewController::viewDidAppear(animated);
    m_webView->didRotateToOrientation(1);
    m_delegate.setPendingOnShow(*m_webView, true);
}

bool ADNWebAppViewController::shouldDismissOnAppClose() {
    if (m_delegate.hasLoadedAtLeastOnce() && m_delegate.opener.didOpenAnotherApplication) {
        m_delegate.opener.didOpenAnotherApplication = false;
        return false;
    }
    return true;
}

void ADNWebAppViewController::relinquishScreen() {
    if (!isPresented())
        return;
    m_webView->notifyOfSdkEvent("onhide");
    ADNViewController::relinquishScreen();
}

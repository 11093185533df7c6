#include "ads/adnet/ADNBrowserController.h"

#include "ads/adnet/ADNIntrinsicImages.h"
#include "ads/adnet/ADNStatistics.h"
#include "ads/adnet/ADNURL.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

bool ADNBrowserWebViewDelegate::shouldStartLoad(ADNWebView& webView, const std::string& url,
                                                int navigationType) {
    if (navigationType == kADNNavigationLinkClicked || navigationType == kADNNavigationFormSubmitted) {
        auto parsed = ADNURL::parse(url);
        std::string scheme = parsed ? parsed->lowerScheme() : std::string();
        if (scheme == "http")
            ADNStatistics::sharedStatistics().incrementPageNavigationCount();
        else if (scheme == "https")
            ADNStatistics::sharedStatistics().incrementSSLPageNavigationCount();
    }
    bool allowed = ADNWebViewDelegate::shouldStartLoad(webView, url, navigationType);
    if (allowed)
        m_browser.refreshToolbar(true); // the web view reports the start only when it has the page
    return allowed;
}

void ADNBrowserWebViewDelegate::webViewDidStartLoad(ADNWebView&) {
    auto& stats = ADNStatistics::sharedStatistics();
    if (!stats.timingNamed("plpl"))
        stats.startTimingNamed("plpl");
    m_browser.refreshToolbar();
}

void ADNBrowserWebViewDelegate::webViewDidFinishLoad(ADNWebView& webView) {
    auto& stats = ADNStatistics::sharedStatistics();
    if (!stats.timingNamed("plpd")) {
        stats.endTimingNamed("plpl");
        stats.startTimingNamed("plpd");
    }
    ADNWebViewDelegate::webViewDidFinishLoad(webView);
    m_browser.refreshToolbar();
}

void ADNBrowserWebViewDelegate::webViewDidFailLoad(ADNWebView&, const platform::Error&) {
    m_browser.refreshToolbar();
}

bool ADNBrowserWebViewDelegate::handleMessage(ADNWebView&, const std::string& name,
                                              const platform::Dictionary&, int) {
    if (name != "close")
        return false;
    m_browser.relinquishScreen();
    return true;
}

ADNBrowserController::ADNBrowserController()
    : m_webView(std::make_unique<ADNWebView>(platform::Rect{0, 0, 320, 480 - kToolbarHeight})),
      m_delegate(*this) {
    m_webView->navigationDelegate = &m_delegate;
    m_webView->setAccessibilityIdentifier("adnetBrowserPage");
    m_webView->loadPagesFromNetwork();
}

ADNBrowserController::~ADNBrowserController() {
    m_webView->navigationDelegate = nullptr;
    m_webView->stopLoading();
}

void ADNBrowserController::load(const std::string& url, const std::string& referringURL) {
    if (url.empty())
        return;
    auto referrer = ADNURL::parse(referringURL);
    m_webView->referrerHost = referrer ? referrer->host : std::string();
    if (!m_viewHasAppeared) {
        m_urlToLoad = url;
        return;
    }
    m_webView->loadRequest(url);
}

platform::Button* ADNBrowserController::addButton(platform::View& bar, const char* title, const char* label,
                                                  double x, double width,
                                                  void (ADNBrowserController::*action)()) {
    auto button = std::make_unique<platform::Button>(platform::Rect{x, 8, width, 28});
    button->setTitle(title);
    button->setAccessibilityLabel(label);
    button->addTarget(
        this, [this, action](platform::Control&) { (this->*action)(); },
        platform::ControlEvent::TouchUpInside);
    return bar.addSubview(std::move(button));
}

void ADNBrowserController::viewWillAppear(bool animated) {
    ADNViewController::viewWillAppear(animated);
    if (m_viewHasAppeared)
        return;
    m_viewHasAppeared = true;
    m_delegate.opener.delegateManager = delegateManager;
    m_delegate.opener.viewController = this;
    platform::View& root = view();
    root.setBackgroundColor(platform::Color::whiteColor());
    root.addHostedSubview(*m_webView);
    auto bar = std::make_unique<platform::View>(platform::Rect{0, 480 - kToolbarHeight, 320, kToolbarHeight});
    bar->setBackgroundColor(platform::Color::blackColor());
    // The arrows are images; the titles get room for their whole words.
    m_back = addButton(*bar, "<", "Back", 8, 40, &ADNBrowserController::back);
    m_back->setImage(ADNIntrinsicImages::sharedInstance().browserBackButton());
    m_forward = addButton(*bar, ">", "Forward", 56, 40, &ADNBrowserController::forward);
    m_forward->setImage(ADNIntrinsicImages::sharedInstance().browserForwardButton());
    m_reload = addButton(*bar, "Reload", "Reload", 104, 64, &ADNBrowserController::reload);
    m_safari = addButton(*bar, "Open", "View in Safari", 176, 64, &ADNBrowserController::openInSafari);
    addButton(*bar, "Done", "Done", 248, 64, &ADNBrowserController::relinquishScreen);
    auto spinner = std::make_unique<platform::Label>(platform::Rect{104, 8, 64, 28});
    spinner->setText("...");
    spinner->setTextColor(platform::Color::whiteColor());
    spinner->setAccessibilityLabel("Spinner");
    m_spinner = bar->addSubview(std::move(spinner));
    root.addSubview(std::move(bar));
    if (!m_urlToLoad.empty()) {
        m_webView->loadRequest(m_urlToLoad);
        m_urlToLoad.clear();
    }
    refreshToolbar();
}

void ADNBrowserController::didRotateFromInterfaceOrientation(int fromOrientation) {
    ADNViewController::didRotateFromInterfaceOrientation(fromOrientation);
    m_webView->didRotateToOrientation(interfaceOrientation());
}

void ADNBrowserController::forgetLoader(ADNDelegateManager* manager, ADNObjectPrivate* loader) {
    ADNViewController::forgetLoader(manager, loader);
    if (m_delegate.opener.delegateManager == manager)
        m_delegate.opener.delegateManager = nullptr;
}

void ADNBrowserController::refreshToolbar() {
    refreshToolbar(m_webView->isLoading());
}

void ADNBrowserController::refreshToolbar(bool loading) {
    if (!m_back)
        return;
    m_back->setEnabled(m_webView->canGoBack());
    m_forward->setEnabled(m_webView->canGoForward());
    m_spinner->setHidden(!loading);
    m_reload->setHidden(loading);
    m_safari->setEnabled(!loading);
}

void ADNBrowserController::back() {
    if (m_webView->canGoBack())
        m_webView->goBack();
}

void ADNBrowserController::forward() {
    if (m_webView->canGoForward())
        m_webView->goForward();
}

void ADNBrowserController::reload() {
    m_webView->reload();
}

void ADNBrowserController::openInSafari() {
    ADNOpener outside;
    outside.delegateManager = delegateManager;
    outside.openApp(m_webView->currentURL());
    ADNStatistics::sharedStatistics().setBreakOutToSafari();
}

/*
 * Runs an in-app browser whose web view, toolbar and failure page share one root view. The web
 * view exists from construction, but the bar and the failure page are built at the first
 * viewWillAppear, so an address or a bar given earlier is stored until then. Navigation events
 * reach ADNBrowserWebViewDelegate, which updates the statistics and calls back into the controller
 * to show or clear a failure and refresh the toolbar. The controller owns the web view and the
 * root view merely hosts it, so a swap takes the old one out of the hierarchy before destroying
 * it.
 */
#include "ads/adnet/ADNBrowserController.h"

#include "ads/adnet/ADNIdentifierUtilities.h"
#include "ads/adnet/ADNIntrinsicImages.h"
#include "ads/adnet/ADNPageFetch.h"
#include "ads/adnet/ADNStatistics.h"
#include "ads/adnet/ADNURL.h"
#include "platform/foundation/MarkupEscape.h"
#include "platform/net/URLError.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/BarButtonSystemImage.h"
#include "platform/ui/Button.h"
#include "platform/web/WebView.h"

#include <algorithm>
#include <iterator>

bool ADNBrowserWebViewDelegate::shouldStartLoad(ADNWebView& webView, const std::string& url,
                                                int navigationType) {
    // Counted before the base class decides, so a tapped link that is then refused is counted too.
    // Other navigation types and schemes other than http and https are not counted.
    if (navigationType == kADNNavigationLinkClicked || navigationType == kADNNavigationFormSubmitted) {
        auto parsed = ADNURL::parse(url);
        std::string scheme = parsed ? parsed->lowerScheme() : std::string();
        if (scheme == "http")
            ADNStatistics::sharedStatistics().incrementPageNavigationCount();
        else if (scheme == "https")
            ADNStatistics::sharedStatistics().incrementSSLPageNavigationCount();
    }
    bool allowed = ADNWebViewDelegate::shouldStartLoad(webView, url, navigationType);
    // A refused navigation leaves the failure on show and the toolbar as they were, since the
    // shown page has not changed.
    if (allowed) {
        m_browser.clearFailure();
        m_browser.refreshToolbar(true); // the web view reports the start only when it has the page
    }
    return allowed;
}

void ADNBrowserWebViewDelegate::webViewDidStartLoad(ADNWebView&) {
    auto& stats = ADNStatistics::sharedStatistics();
    // An existing plpl timing is left alone, so a later load does not restart it.
    if (!stats.timingNamed("plpl"))
        stats.startTimingNamed("plpl");
    m_browser.refreshToolbar();
}

void ADNBrowserWebViewDelegate::webViewDidFinishLoad(ADNWebView& webView) {
    auto& stats = ADNStatistics::sharedStatistics();
    // While plpd has no timing, a finished load ends plpl and starts plpd; once it has one, later
    // finishes leave both alone.
    if (!stats.timingNamed("plpd")) {
        stats.endTimingNamed("plpl");
        stats.startTimingNamed("plpd");
    }
    ADNWebViewDelegate::webViewDidFinishLoad(webView);
    m_browser.refreshToolbar();
}

void ADNBrowserWebViewDelegate::webViewDidFailLoad(ADNWebView&, const platform::Error& error) {
    // A cancelled load puts up no failure page, but the toolbar is still refreshed, so the spinner
    // does not keep turning for it.
    if (error.code != platform::WebView::kErrorCancelled)
        m_browser.showFailure(error);
    m_browser.refreshToolbar();
}

// A landing page is any site, not the ad: acting on the ad's messages here would let any page
// send counted clicks and pings, write to the log, open screens and other applications without a
// tap, buzz the phone and feed click signals. Only "close", which the done button does as well,
// acts; every other message is announced and goes no further.
bool ADNBrowserWebViewDelegate::handleMessage(ADNWebView&, const std::string& name,
                                              const platform::Dictionary&, int) {
    if (name != "close")
        return false;
    m_browser.relinquishScreen();
    return true;
}

// The page starts at 320 by 436, which is 480 less the 44 of the toolbar; layoutForOrientation
// sets the real size once the view appears.
ADNBrowserController::ADNBrowserController()
    : m_webView(std::make_unique<ADNWebView>(platform::Rect{0, 0, 320, 480 - kToolbarHeight})),
      m_delegate(*this) {
    m_webView->navigationDelegate = &m_delegate;
    m_webView->setAccessibilityIdentifier("adnetBrowserPage");
    m_webView->loadPagesFromNetwork(kShowsErrorAnswers);
}

ADNBrowserController::~ADNBrowserController() {
    // Detached first, so that loading the empty page cannot call into a browser that is being
    // destroyed.
    m_webView->navigationDelegate = nullptr;
    // An empty page in place of the landing page: what it was loading or playing stops.
    m_webView->loadHTMLString("");
}

// Before the first appearance the address is only remembered, and a second call replaces it;
// viewWillAppear loads it once the opener and the toolbar are ready. An empty address changes
// nothing, not even the referrer, while an unreadable referring address clears the referrer host.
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

// The bar owns the button and the result is a borrowed pointer. The origin is a placeholder:
// layoutForOrientation places the button later but keeps the width given here.
platform::Button* ADNBrowserController::addButton(platform::View& bar, const char* title, const char* label,
                                                  double width, void (ADNBrowserController::*action)()) {
    auto button = std::make_unique<platform::Button>(platform::Rect{0, 0, width, kButtonHeight});
    button->setTitle(title);
    button->setAccessibilityLabel(label);
    button->addTarget(
        this, [this, action](platform::Control&) { (this->*action)(); },
        platform::ControlEvent::TouchUpInside);
    return bar.addSubview(std::move(button));
}

void ADNBrowserController::setWebView(std::unique_ptr<ADNWebView> webView) {
    if (!webView || webView == m_webView)
        return;
    webView->navigationDelegate = &m_delegate;
    webView->loadPagesFromNetwork(kShowsErrorAnswers);
    webView->referrerHost = m_webView->referrerHost;
    // The old page loses its delegate before it is stopped, so the stop is not reported to the
    // browser as a failed load.
    m_webView->navigationDelegate = nullptr;
    m_webView->stopLoading();
    if (platform::View* root = m_webView->superview()) {
        const auto& list = root->subviews();
        // The new page goes in at the old one's index, which keeps it beneath the toolbar and the
        // failure page.
        const auto index =
            static_cast<size_t>(std::find(list.begin(), list.end(), m_webView.get()) - list.begin());
        webView->setFrame(m_webView->frame());
        m_webView->removeFromSuperview();
        root->insertHostedSubview(*webView, index);
    }
    // This destroys the old web view, so it must already be out of the root view, which only hosts
    // it.
    m_webView = std::move(webView);
    refreshToolbar();
}

void ADNBrowserController::setToolbar(std::unique_ptr<platform::View> toolbar) {
    if (!toolbar)
        return;
    if (!m_toolbar) {
        m_toolbarToShow = std::move(toolbar);
        return;
    }
    toolbar->setFrame(m_toolbar->frame());
    toolbar->setBackgroundColor(m_toolbar->backgroundColor());
    // Taking the front item each time keeps the items' order, and each removal shortens the list
    // until the loop ends. The buttons themselves move, so m_back and the other item pointers stay
    // valid.
    while (!m_toolbar->subviews().empty()) {
        auto item = m_toolbar->subviews().front()->removeFromSuperview();
        if (item)
            toolbar->addSubview(std::move(item));
    }
    platform::View* root = m_toolbar->superview();
    const auto& list = root->subviews();
    const auto index = static_cast<size_t>(std::find(list.begin(), list.end(), m_toolbar) - list.begin());
    // Inserting at the old bar's index pushes the old bar one place on, where the next line
    // removes it. With the old bar at index 1, the new one takes 1 and the old one is removed from
    // 2. This relies on list referring to the live subviews, not to a copy.
    m_toolbar = root->insertSubview(std::move(toolbar), index);
    list[index + 1]->removeFromSuperview();
}

void ADNBrowserController::viewWillAppear(bool animated) {
    ADNViewController::viewWillAppear(animated);
    // The view is built once; later appearances only pass through the base class.
    if (m_viewHasAppeared)
        return;
    m_viewHasAppeared = true;
    // The opener gets its manager, controller and opening web view before the remembered address
    // is loaded below.
    m_delegate.opener.delegateManager = delegateManager();
    m_delegate.opener.viewController = this;
    m_delegate.opener.openingWebView = openingWebView();
    platform::View& root = view();
    root.setBackgroundColor(platform::Color::whiteColor());
    root.addHostedSubview(*m_webView);
    auto bar = m_toolbarToShow ? std::move(m_toolbarToShow) : std::make_unique<platform::View>();
    bar->setFrame({0, 0, root.bounds().width(), kToolbarHeight});
    bar->setBackgroundColor(platform::Color::blackColor());
    // Only "Done" is a word; the other items are pictures (their titles name them in the text
    // dump only, never drawn over them).
    const double scale = ADNIdentifierUtilities::sharedInstance().screenDensity();
    m_back = addButton(*bar, "<", "Back", kItemWidth, &ADNBrowserController::back);
    m_back->setImage(ADNIntrinsicImages::sharedInstance().browserBackButton());
    m_forward = addButton(*bar, ">", "Forward", kItemWidth, &ADNBrowserController::forward);
    m_forward->setImage(ADNIntrinsicImages::sharedInstance().browserForwardButton());
    m_reload = addButton(*bar, "Reload", "Reload", kItemWidth, &ADNBrowserController::reload);
    m_reload->setImage(platform::barButtonSystemImage(platform::BarButtonSystemItem::Refresh, scale));
    m_safari = addButton(*bar, "Open", "View in Safari", kItemWidth, &ADNBrowserController::openInSafari);
    m_safari->setImage(platform::barButtonSystemImage(platform::BarButtonSystemItem::Action, scale));
    for (platform::Button* item : {m_back, m_forward, m_reload, m_safari})
        item->setTitleColor(platform::Color::clearColor());
    m_done = addButton(*bar, "Done", "Done", kWordWidth, &ADNBrowserController::relinquishScreen);
    auto spinner =
        std::make_unique<platform::ActivityIndicatorView>(platform::ActivityIndicatorView::Style::White);
    spinner->setAccessibilityLabel("Spinner");
    m_spinner = bar->addSubview(std::move(spinner));
    m_toolbar = root.addSubview(std::move(bar));
    auto failure = std::make_unique<platform::WebView>(m_webView->frame());
    failure->setAccessibilityIdentifier("adnetBrowserFailure");
    // The failure page lies over the web view at the same size and takes no touches itself.
    failure->setUserInteractionEnabled(false);
    failure->setHidden(true);
    m_failurePage = root.addSubview(std::move(failure));
    // The layout uses the items, the spinner and the failure page without null tests, so it runs
    // only after they have all been made.
    layoutForOrientation();
    // Loaded last, so that the navigation callbacks find a complete toolbar and failure page.
    if (!m_urlToLoad.empty()) {
        m_webView->loadRequest(m_urlToLoad);
        m_urlToLoad.clear();
    }
    refreshToolbar();
}

// The page above the toolbar; the items spread over the bar's width with equal room between
// them, the spinner in the reload item's place.
void ADNBrowserController::layoutForOrientation() {
    if (!m_toolbar)
        return;
    const platform::Rect area = view().bounds();
    const int turned = interfaceOrientation();
    const bool sideways = turned == 3 || turned == 4;
    // Laid out again at every turn, as the platform has no resizing masks: a phone held sideways
    // gets the lower bar.
    const double barHeight = sideways && ADNIdentifierUtilities::sharedInstance().screen.phoneIdiom
                                 ? kLandscapeToolbarHeight
                                 : kToolbarHeight;
    m_webView->setFrame({0, 0, area.width(), area.height() - barHeight});
    m_failurePage->setFrame(m_webView->frame());
    m_toolbar->setFrame({0, area.height() - barHeight, area.width(), barHeight});
    platform::View* const items[] = {m_back, m_forward, m_reload, m_safari, m_done};
    double used = 2 * kBarMargin;
    for (platform::View* item : items)
        used += item->frame().width();
    // At a width of 320, used is 16 + 4 * 27 + 64 = 188, leaving 132 for four gaps of 33. The
    // items then start at 8, 68, 128, 188 and 248, and the last ends at 312, one margin short of
    // the edge.
    const double gap = (area.width() - used) / (std::size(items) - 1);
    // Centres the 28 high items: y is 8 in the 44 bar and 1 in the 30 bar.
    const double y = (barHeight - kButtonHeight) / 2;
    double x = kBarMargin;
    for (platform::View* item : items) {
        item->setFrame({x, y, item->frame().width(), kButtonHeight});
        x += item->frame().width() + gap;
    }
    // The wheel keeps its size, centred where the reload item is.
    const platform::Rect reload = m_reload->frame();
    const double side = platform::ActivityIndicatorView::kSize;
    m_spinner->setFrame({reload.x() + (reload.width() - side) / 2, (barHeight - side) / 2, side, side});
}

void ADNBrowserController::didRotateFromInterfaceOrientation(int fromOrientation) {
    ADNViewController::didRotateFromInterfaceOrientation(fromOrientation);
    // The page is told the orientation now in force, not the one it has left.
    m_webView->didRotateToOrientation(interfaceOrientation());
}

// Both openers hold a plain pointer to the delegate manager, and m_outside can outlast the tap
// that made it. Each pointer is cleared only if it is the manager being forgotten, so an opener
// tied to another one keeps working.
void ADNBrowserController::forgetLoader(ADNDelegateManager* manager, ADNObjectPrivate* loader) {
    ADNViewController::forgetLoader(manager, loader);
    if (m_delegate.opener.delegateManager == manager)
        m_delegate.opener.delegateManager = nullptr;
    if (m_outside && m_outside->delegateManager == manager)
        m_outside->delegateManager = nullptr;
}

void ADNBrowserController::refreshToolbar() {
    refreshToolbar(m_webView->isLoading());
}

// The caller passes the loading state because shouldStartLoad needs the bar to show a load that
// the web view does not report yet.
void ADNBrowserController::refreshToolbar(bool loading) {
    // The items are made together in viewWillAppear, so a null m_back means there is no bar to
    // update.
    if (!m_back)
        return;
    // The bar's items are drawn dimmed while they cannot be pressed.
    auto enable = [](platform::Button& item, bool enabled) {
        item.setEnabled(enabled);
        item.setAlpha(enabled ? 1.0 : kDisabledAlpha);
    };
    enable(*m_back, m_webView->canGoBack());
    enable(*m_forward, m_webView->canGoForward());
    if (loading)
        m_spinner->startAnimating();
    else
        m_spinner->stopAnimating();
    // The spinner sits in the reload item's place, so only one of them is shown at a time.
    m_reload->setHidden(loading);
    enable(*m_safari, !loading && !m_refused);
}

std::string ADNBrowserController::failureHTML(const platform::Error& error, const std::string& url) {
    namespace urlerror = platform::urlerror;
    // A code without a sentence of its own falls through to the general one at the end.
    std::string reason;
    if (error.code == ADNPageFetch::kRefused)
        reason = "Ads may not open this address: it leads into this phone or a private network, or from a "
                 "secure page to an insecure one.";
    else if (error.code == urlerror::kTimedOut)
        reason = "The site did not answer in time.";
    else if (error.code == urlerror::kDataLengthExceedsMaximum)
        reason = "The page is too large to show here.";
    else if (error.code == urlerror::kNotConnectedToInternet)
        reason = "The phone is not connected to the Internet.";
    else if (error.code == urlerror::kCannotFindHost)
        reason = "No site answers to this name.";
    else
        reason = "The site could not be reached.";
    // The address comes from the page or the ad, so it is escaped; otherwise markup characters in
    // it would become part of this page.
    return "<html><body><h3>This page cannot be shown</h3><p>" + platform::escapeMarkup(reason) +
           "</p><p style='color:gray'>" + platform::escapeMarkup(url) + "</p></body></html>";
}

void ADNBrowserController::showFailure(const platform::Error& error) {
    // Recorded before the null test, so the refusal holds even while there is no failure page. A
    // failure of another kind sets it back to false.
    m_refused = error.code == ADNPageFetch::kRefused;
    if (!m_failurePage)
        return;
    m_failurePage->loadHTMLString(failureHTML(error, m_webView->currentURL()));
    m_failurePage->setHidden(false);
}

void ADNBrowserController::clearFailure() {
    m_refused = false;
    // The old text stays in the hidden page until the next failure replaces it.
    if (m_failurePage)
        m_failurePage->setHidden(true);
}

void ADNBrowserController::back() {
    // The button is disabled without history, but back() can also be called directly, so the test
    // is repeated here, as it is in forward().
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

// A stopped load reports nothing of its own, so the bar is put right here.
void ADNBrowserController::stop() {
    m_webView->stopLoading();
    refreshToolbar();
}

void ADNBrowserController::openInSafari() {
    // Guards direct calls as well, since the disabled button only stops taps.
    if (m_refused)
        return;
    // A new opener replaces the one from an earlier press. It is a member because it must outlive
    // this call, and forgetLoader can then clear its manager.
    m_outside = std::make_unique<ADNOpener>();
    m_outside->delegateManager = delegateManager();
    m_outside->openApp(m_webView->currentURL());
    ADNStatistics::sharedStatistics().setBreakOutToSafari();
}

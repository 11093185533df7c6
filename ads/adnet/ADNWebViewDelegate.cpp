#include "ads/adnet/ADNWebViewDelegate.h"

#include "ads/adnet/ADNClickSignals.h"
#include "ads/adnet/ADNClickTracker.h"
#include "ads/adnet/ADNIdentifierUtilities.h"
#include "ads/adnet/ADNNetworkUtilities.h"
#include "ads/adnet/ADNNotification.h"
#include "ads/adnet/ADNObjectPrivate.h"
#include "ads/adnet/ADNSettings.h"
#include "ads/adnet/ADNStatistics.h"
#include "ads/adnet/ADNURL.h"
#include "model/NotificationNames.h"
#include "platform/device/Vibrator.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iterator>

namespace {

std::string parameter(const platform::Dictionary& parameters, const char* key) {
    auto found = parameters.find(key);
    return found != parameters.end() && found->second.isString() ? found->second.asString() : std::string();
}

// A page's text as one line of at most 200 bytes. A "log" message is written so, after the SDK's
// "<AdNet> ": a page can neither flood the log nor pass its line off as another part's.
std::string logLine(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            c = ' ';
    if (text.size() > 200)
        text = text.substr(0, 200) + "...";
    return text;
}

} // namespace

bool ADNWebViewDelegate::handleMessage(ADNWebView& webView, const std::string& name,
                                       const platform::Dictionary&, int) {
    (void)webView;
    (void)name;
    return false;
}

bool ADNWebViewDelegate::handleAdPageMessage(ADNWebView& webView, const std::string& name,
                                             const platform::Dictionary& parameters, int navigationType) {
    if (name == "click") {
        // A page that clicks by itself is not a user's click.
        if (isClick(webView, navigationType))
            ADNClickTrackerCollection::sharedInstance().trackURLString(parameter(parameters, "u"), true);
        return true;
    }
    if (name == "httpTrack") {
        ADNClickTrackerCollection::sharedInstance().trackURLString(parameter(parameters, "u"), false);
        return true;
    }
    if (name == "open") {
        if (isClick(webView, navigationType))
            opener.openNotification(parameters);
        return true;
    }
    if (name == "log") {
        platform::log("<AdNet> " + logLine(parameter(parameters, "string")));
        return true;
    }
    if (name == "touch") {
        ADNClickSignals::touch(intForKey(parameters, "tx"), intForKey(parameters, "ty"),
                               intForKey(parameters, "td"));
        return true;
    }
    if (name == "vibrate") {
        platform::Vibrator::vibrate();
        return true;
    }
    return name == "canOpenURLs" || name == "evalInOpener";
}

void ADNWebViewDelegate::evaluateJavaScriptInOpener(const platform::Dictionary& parameters,
                                                    ADNScriptTarget& webView) {
    if (!opener.openingWebView)
        return;
    std::string result =
        opener.openingWebView->stringByEvaluatingJavaScriptFromString(parameter(parameters, "js"));
    ADNNotificationCenter::postJSNotification(
        "evalJavaScriptInOpenerResult", platform::Dictionary{{"result", platform::Value(result)}}, webView);
}

void ADNWebViewDelegate::processCanOpenURLs(const std::vector<std::string>& urls, ADNScriptTarget& webView) {
    ADNNotificationCenter::postJSNotification(
        "openableURLs", ADNIdentifierUtilities::sharedInstance().canOpenURLs(urls), webView);
}

int32_t ADNWebViewDelegate::intForKey(const platform::Dictionary& parameters, const char* key) {
    if (parameters.find(key) == parameters.end())
        return -1;
    long value = std::strtol(parameter(parameters, key).c_str(), nullptr, 10);
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int32_t(value);
}

bool ADNWebViewDelegate::isAdPageMessage(const std::string& name) {
    static const char* const kNames[] = {"click", "httpTrack", "open",        "log",
                                         "touch", "vibrate",   "canOpenURLs", "evalInOpener"};
    return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

bool ADNWebViewDelegate::shouldStartLoad(ADNWebView& webView, const std::string& url, int navigationType) {
    auto parsed = ADNURL::parse(url);
    if (!parsed)
        return false;
    if (navigationType == kADNNavigationLinkClicked && parsed->hasFragment &&
        ADNNetworkUtilities::urlStringWithoutHashFragment(url) ==
            ADNNetworkUtilities::urlStringWithoutHashFragment(webView.currentURL()))
        return false;
    // What the web view sends is what the SDK's own fetches send as well.
    ADNNetworkUtilities::setUserAgentString(platform::WebView::userAgent());
    opener.webView = &webView;
    auto& sdk = ADNNotificationCenter::defaultCenter();
    if (ADNNotification::isNotificationURL(*parsed)) {
        auto message = ADNNotification::notificationFromURL(*parsed);
        // A message URL that names no message is still announced, with its address only, and
        // never loaded.
        platform::Dictionary action{{"u", url}};
        if (message)
            action["a"] = message->name;
        sdk.center().post(note::didReceiveWebAction, &webView, action);
        if (message && !handleMessage(webView, message->name, message->parameters, navigationType))
            sdk.postNotificationFromURL(*parsed, &webView, 0.0);
        return false;
    }
    if (!(navigationType == kADNNavigationOther && parsed->path.size() < 2))
        sdk.center().post(note::didReceiveWebAction, &webView, platform::Dictionary{{"u", url}});
    std::string scheme = parsed->lowerScheme();
    if (scheme == "about" || scheme == "http" || scheme == "https")
        return true;
    if (scheme == "file")
        return allowFileAccess;
    // Composers and other applications only for the user's own click on the ad, or the user's
    // own tap on a landing page's link: the tap is the consent. A page that moves there by itself
    // leaves nothing.
    if (isClick(webView, navigationType) ||
        (isLandingPage() && navigationType == kADNNavigationLinkClicked && webView.touched()))
        openOutside(url, scheme);
    return false;
}

void ADNWebViewDelegate::openOutside(const std::string& url, const std::string& scheme) {
    if (scheme == "mailto")
        opener.openEmailComposer(url);
    else if (scheme == "sms")
        opener.openSmsComposer(url);
    else
        opener.openApp(url);
}

void ADNWebViewDelegate::webViewDidFinishLoad(ADNWebView& webView) {
    // A new page has not heard the orientation yet.
    webView.didRotateToOrientation(platform::Application::shared().statusBarOrientation());
    if (m_hasLoadedAtLeastOnce)
        return;
    m_hasLoadedAtLeastOnce = true;
    loadedFirstPage(webView);
}

ADNBannerWebViewDelegate::ADNBannerWebViewDelegate(ADNObjectPrivate& loader) : m_loader(loader) {
    if (ADNWebView* webView = loader.webView())
        webView->navigationDelegate = this;
    opener.adController = &loader;
    opener.delegateManager = &loader.delegateManager();
}

ADNBannerWebViewDelegate::~ADNBannerWebViewDelegate() {
    if (ADNWebView* webView = m_loader.webView(); webView && webView->navigationDelegate == this)
        webView->navigationDelegate = nullptr;
}

bool ADNBannerWebViewDelegate::isClick(ADNWebView& webView, int navigationType) {
    return m_loader.state() == 6 && ADNTiming::counter() - m_loader.timeLastLoaded() >= kMinimumClickDelay &&
           navigationType != kADNNavigationBackForward && navigationType != kADNNavigationReload &&
           webView.touched();
}

bool ADNBannerWebViewDelegate::showsAdPage(ADNWebView& webView) const {
    // While the ad loads, the page loading is the ad's.
    return m_loader.state() != 6 || ADNNetworkUtilities::urlStringWithoutHashFragment(webView.currentURL()) ==
                                        ADNNetworkUtilities::urlStringWithoutHashFragment(m_adPageURL);
}

bool ADNBannerWebViewDelegate::handleMessage(ADNWebView& webView, const std::string& name,
                                             const platform::Dictionary& parameters, int navigationType) {
    // A page the ad moved to by itself is not the ad: what the ad's page may ask is taken and dropped.
    if (!showsAdPage(webView))
        return isAdPageMessage(name) || name == "close";
    // "close" has nothing to close in a banner.
    return handleAdPageMessage(webView, name, parameters, navigationType) || name == "close";
}

bool ADNBannerWebViewDelegate::shouldStartLoad(ADNWebView& webView, const std::string& url,
                                               int navigationType) {
    opener.delegateManager = &m_loader.delegateManager();
    opener.viewController = m_loader.rootViewController;
    if (!isClick(webView, navigationType))
        return ADNWebViewDelegate::shouldStartLoad(webView, url, navigationType);
    if (!ADNWebViewDelegate::shouldStartLoad(webView, url, navigationType))
        return false;
    opener.referringURL = webView.currentURL();
    auto parsed = ADNURL::parse(url);
    if (parsed && parsed->isHttp()) {
        if (!m_loader.pendingClickURLs().empty()) {
            opener.openWebApp(url, m_loader.supportedOrientations);
        } else {
            std::string target = url;
            if (parsed->hostIsWithin(ADNSettings::shared().serverHost()) && parsed->hasQuery)
                target = ADNStatistics::sharedStatistics().urlForClick(url);
            opener.openBrowserToURL(target, m_loader.supportedOrientations);
        }
    }
    return false; // the ad itself stays
}

void ADNBannerWebViewDelegate::webViewDidFailLoad(ADNWebView&, const platform::Error& error) {
    // A load replaced by the next one is not a failure of the ad.
    if (m_loader.state() == 6 || error.code == platform::WebView::kErrorCancelled)
        return;
    m_loader.changeState(7);
    const auto& request = m_loader.request();
    m_loader.delegateManager().didFailToReceiveAdWithError(
        ADNRequestError::errorWithCode(ADNRequestError::kNetworkError, request ? &*request : nullptr));
}

void ADNBannerWebViewDelegate::webViewDidFinishLoad(ADNWebView& webView) {
    ADNWebViewDelegate::webViewDidFinishLoad(webView);
    if (m_loader.state() != 5)
        return;
    m_adPageURL = webView.currentURL();
    m_loader.changeState(6);
    webView.setHidden(false);
    const auto& request = m_loader.request();
    if (!request || !request->isInterstitialAd()) {
        ADNClickTrackerCollection::sharedInstance().trackURLs(m_loader.pendingTrackingURLs());
        m_loader.clearPendingTrackingURLs(); // an impression is pinged once
    }
    m_loader.delegateManager().didReceiveAd();
    // Nothing of this delegate after the call: a listener may have let the banner go.
    auto& stats = ADNStatistics::sharedStatistics();
    stats.endTimingNamed("prl");
    stats.startTimingNamed("ppcl");
}

/*
 * Runs one ad slot from request to ad. loadPrivateRequest sees that the support script is there, a
 * hidden page uses it to build the ad URL and answers through the SDK's notification centre, and
 * loadAdURL fetches that URL. The reply then goes to showAd as a page or to
 * processMediationResponse as JSON. m_state ties the steps together: busy states refuse new loads,
 * and the hidden page's answers count only in state 3. Failures end in a state that allows the
 * next load, and the reload timer repeats the stored request.
 */
#include "ads/adnet/ADNObjectPrivate.h"

#include "ads/adnet/ADNAdReply.h"
#include "ads/adnet/ADNBannerView.h"
#include "ads/adnet/ADNClickSignals.h"
#include "ads/adnet/ADNIdentifierUtilities.h"
#include "ads/adnet/ADNMConfig.h"
#include "ads/adnet/ADNMToADNGlue.h"
#include "ads/adnet/ADNMacros.h"
#include "ads/adnet/ADNNetworkUtilities.h"
#include "ads/adnet/ADNSettings.h"
#include "ads/adnet/ADNStatistics.h"
#include "ads/adnet/ADNWebAppViewController.h"
#include "ads/adnet/ADNWebViewDelegate.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Unicode.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"

namespace {

std::string describe(const platform::Dictionary& userInfo) {
    // Page text goes to the log only as one bounded line.
    std::string text = platform::Value(userInfo).description();
    // The cast keeps bytes of non-ASCII characters, negative where char is signed, from passing as
    // control characters.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32)
            c = ' ';
    // The limit counts bytes: 200 stay whole, 201 become the first 200 and three dots.
    if (text.size() > 200)
        text = text.substr(0, 200) + "...";
    return text;
}

std::string stringFor(const platform::Dictionary& userInfo, const char* key) {
    auto found = userInfo.find(key);
    // A value of another type reads like a missing key, so callers handle one case for anything
    // odd a page sends.
    return found != userInfo.end() && found->second.isString() ? found->second.asString() : std::string();
}

// Set by the application's launch when that comes after the first loader was made; from then on
// loads in the background are refused. The class watches for the launch from its first use until
// the launch came.
bool launchFlag = false;
platform::ObserverToken* launchWatch = nullptr;

void watchForLaunch() {
    if (!launchWatch)
        launchWatch = new platform::ObserverToken; // lives for the process, like the class
    *launchWatch = platform::NotificationCenter::defaultCenter().addObserver(
        launchWatch, ADNObjectPrivate::kDidFinishLaunching, [](const platform::Notification&) {
            launchFlag = true;
            // Not from inside its own call.
            platform::RunLoop::main().post([] { *launchWatch = {}; });
        });
}

void observeLaunchOnce() {
    static bool observed = false;
    if (observed)
        return;
    observed = true;
    watchForLaunch();
}

} // namespace

ADNObjectPrivate::ADNObjectPrivate(ADNBannerView* view, ADNFrame frame)
    : m_adView(view), m_frame(frame),
      m_webView(std::make_unique<ADNWebView>(platform::Rect{0, 0, frame.w, frame.h})) {
    observeLaunchOnce();
    m_webView->setHidden(true);
    m_webView->setAccessibilityIdentifier("adnetAd");
    // An ad's page may move on by itself (not a click): that page loads here.
    m_webView->loadPagesFromNetwork();
    m_webViewDelegate = std::make_unique<ADNBannerWebViewDelegate>(*this);
    auto& center = platform::NotificationCenter::defaultCenter();
    // Both handlers hold a bare this. The tokens collected in m_tokens bound their life, and the
    // destructor clears those first.
    auto inactive = [this](const platform::Notification&) { deactivateReloadTimer(); };
    auto active = [this](const platform::Notification&) { activateReloadTimer(); };
    m_tokens.push_back(center.addObserver(this, platform::Application::kWillResignActive, inactive));
    m_tokens.push_back(center.addObserver(this, platform::Application::kDidBecomeActive, active));
    // Systems before 4.0 have no background.
    if (ADNIdentifierUtilities::isOSAtLeastMajor(4, 0, 0)) {
        m_tokens.push_back(center.addObserver(this, platform::Application::kDidEnterBackground, inactive));
        m_tokens.push_back(center.addObserver(this, platform::Application::kWillEnterForeground, active));
    }
    auto& sdk = ADNNotificationCenter::defaultCenter().center();
    m_tokens.push_back(sdk.addObserver(this, note::ADNViewControllerWillPresentFullScreen, inactive));
    m_tokens.push_back(sdk.addObserver(this, note::ADNViewControllerDidRelinquishFullScreen, active));
}

ADNObjectPrivate::~ADNObjectPrivate() {
    // Tokens and timer go before anything else, since their callbacks would reach into an object
    // half taken down.
    m_tokens.clear();
    m_reloadTimer.invalidate();
    m_adMediationGlue.reset();
    ADNViewController::loaderWillGo(&m_delegateManager, this);
    if (m_webView) {
        // Announced while the view still exists, as in setWebView; its delegate pointer is then
        // cleared before the members go.
        ADNWebAppViewController::webViewWillGo(*m_webView);
        m_webView->navigationDelegate = nullptr;
    }
    teardownBuildAdWebView();
    m_buildAdJS.reset();
    m_adHTML.reset();
}

// Passes ownership to the caller with the delegate detached. Afterwards m_webView is null, and
// frame() falls back to m_frame when there is no banner view either.
std::unique_ptr<ADNWebView> ADNObjectPrivate::takeWebView() {
    if (m_webView)
        m_webView->navigationDelegate = nullptr;
    return std::move(m_webView);
}

// The old view is announced and detached before the assignment destroys it. The delegate object
// stays with the loader and is attached to the new view; null is accepted and leaves the slot
// without one.
void ADNObjectPrivate::setWebView(std::unique_ptr<ADNWebView> webView) {
    if (m_webView) {
        ADNWebAppViewController::webViewWillGo(*m_webView);
        m_webView->navigationDelegate = nullptr;
    }
    m_webView = std::move(webView);
    if (m_webView)
        m_webView->navigationDelegate = m_webViewDelegate.get();
}

void ADNObjectPrivate::setAdMediationGlue(std::unique_ptr<ADNMToADNGlue> glue) {
    m_adMediationGlue = std::move(glue);
}

// Whoever is called through the result may drop the loader's last owner while a method here is
// still running. The block posted to the main run loop therefore holds a shared pointer until it
// has run, and the flag prevents a second block meanwhile. A loader not owned by a shared pointer
// gets no such hold.
ADNDelegateManager& ADNObjectPrivate::delegateManager() {
    if (!m_keptForThisTurn) {
        if (auto self = weak_from_this().lock()) {
            m_keptForThisTurn = true;
            platform::RunLoop::main().post([self = std::move(self)] { self->m_keptForThisTurn = false; });
        }
    }
    return m_delegateManager;
}

// Cuts the ways back to the banner before it is destroyed. The state stays as it is and a fetch
// under way is not stopped; from here on frame() measures the web view.
void ADNObjectPrivate::bannerWillGo() {
    cancelPendingActions();
    m_adView = nullptr;
    m_delegateManager.adView = nullptr;
    m_delegateManager.bannerDelegate = nullptr;
}

// As the code sets them: 1 waits for the support script, 2 is its failure, 3 builds the ad URL, 4
// fetches the ad, 5 loads its page, 6 is loaded and 7 failed. Setting the present state again does
// nothing, so the loaded time is not renewed.
void ADNObjectPrivate::changeState(int state) {
    if (state == m_state)
        return;
    m_state = state;
    if (state == 6) {
        if (m_webView)
            m_webView->setTouched(false);
        m_timeLastLoaded = ADNTiming::counter();
    }
}

// 0, 2, 6 and 7 are free. A step that ends for good must leave one of these, or every later load
// is refused.
bool ADNObjectPrivate::isMakingRequest() const {
    return m_state == 1 || m_state == 3 || m_state == 4 || m_state == 5 || m_state > 7;
}

void ADNObjectPrivate::loadRequest(const ADNRequest* request) {
    // Null becomes a default request here, because an empty optional means something else to
    // loadPrivateRequest: repeat the stored one.
    loadPrivateRequest(
        request ? std::optional<ADNRequest>(*request) : std::optional<ADNRequest>(ADNRequest()), false);
}

void ADNObjectPrivate::loadInterstitialRequest(const ADNRequest* request) {
    // Marks a copy, so the caller's own request does not turn into an interstitial one.
    ADNRequest copy = request ? *request : ADNRequest();
    copy.setInterstitialAd(true);
    loadPrivateRequest(copy, false);
}

// Starts a load, or returns without telling the delegate when one is running or the application is
// in the background after an observed launch. An empty request keeps m_request, which is how a
// refresh repeats the last load.
void ADNObjectPrivate::loadPrivateRequest(std::optional<ADNRequest> request, bool autoRefresh) {
    if (isMakingRequest())
        return;
    if (launchFlag && ADNIdentifierUtilities::isOSAtLeastMajor(4, 0, 0) &&
        platform::Application::shared().applicationState() == platform::Application::State::Background)
        return;
    if (!ADNRequest::deviceAtLeastMinimumOSMajorVersion(3, 0)) {
        // The refused request is the one named, not the one served before.
        fail(7, ADNRequestError::kOSVersionTooLow,
             request     ? &*request
             : m_request ? &*m_request
                         : nullptr); // none: a refresh of the stored one
        return;
    }
    if (!autoRefresh)
        m_hasAutoRefreshed = false;
    // Stored only after the checks above, so a refused request does not displace the one that
    // refreshes use.
    if (request)
        m_request = request->copyForLoad();
    auto& stats = ADNStatistics::sharedStatistics();
    if (!stats.timingNamed("ptime"))
        stats.startTimingNamed("ptime");
    int64_t count = stats.incrementAdRequestCount();
    // The request's counter is 32 bits: past that many requests it stays at the largest value
    // rather than turning negative.
    if (m_request)
        m_request->setCounter(count > INT32_MAX ? INT32_MAX : int32_t(count));
    changeState(3);
    ensureSupportFiles();
}

std::string ADNObjectPrivate::jsBuildAdURL() const {
    return ADNSettings::shared().supportScriptURL();
}

// Goes straight on to buildAdUrl while the script has content and its stored date has not passed.
// Otherwise it has the file validated, and the cached-file callbacks carry on from there.
void ADNObjectPrivate::ensureSupportFiles() {
    if (!m_buildAdJS) {
        changeState(1);
        m_buildAdJS =
            std::make_unique<ADNCachedFile>(static_cast<ADNCachedFileDelegate*>(this), jsBuildAdURL());
    }
    ADNStatisticsCore store("ADNObjectPrivate");
    const platform::Value* expiry = store.objectForKey("expireDate");
    auto content = m_buildAdJS->content();
    if (expiry && expiry->isDate() && content && !content->empty() && !(expiry->asDate() < platform::now())) {
        changeState(3);
        buildAdUrl();
        return;
    }
    // The new date is written before the outcome is known. A first download that fails is still
    // tried again at the next load, because empty content fails the test above whatever the date
    // says.
    store.setDate(platform::now().addingTimeInterval(kScriptLifetime), "expireDate");
    store.synchronize();
    changeState(1);
    m_buildAdJS->validate();
}

void ADNObjectPrivate::failedToDownloadJavaScript() {
    changeState(2);
    auto content = m_buildAdJS ? m_buildAdJS->content() : std::nullopt;
    // An out-of-date script still serves: when validation fails but older content is there, the
    // load goes on with it.
    if (content && !content->empty()) {
        buildAdUrl();
        return;
    }
    fail(2, ADNRequestError::kNetworkError, false);
}

// Wraps the script and a call with the request's parameters into a small page for the hidden web
// view. The result does not come back from here but through the observers that setupBuildAdWebView
// adds.
void ADNObjectPrivate::buildAdUrl() {
    auto script = m_buildAdJS ? m_buildAdJS->content() : std::nullopt;
    if (!script || script->empty()) {
        // Also a cached script that reads empty: ending here keeps the two steps from calling
        // each other for ever.
        fail(2, ADNRequestError::kNetworkError, false);
        return;
    }
    changeState(3);
    platform::Dictionary parameters = m_request ? m_request->parameters() : platform::Dictionary();
    if (!adUnitID.empty())
        parameters["slotname"] = adUnitID;
    if (m_request && m_request->isInterstitialAd()) {
        parameters["format"] = "interstitial_mb";
    } else {
        ADNFrame now = frame();
        platform::Dictionary frame{{"x", now.x}, {"y", now.y}, {"w", now.w}, {"h", now.h}};
        // Same size as the frame but with its origin at zero: a frame of 10, 20, 320, 50 has
        // bounds 0, 0, 320, 50.
        platform::Dictionary bounds{{"x", 0.0f}, {"y", 0.0f}, {"w", now.w}, {"h", now.h}};
        parameters["ad_frame"] = frame;
        parameters["ad_bounds"] = bounds;
    }
    // The observers must be in place before the page loads, or a quick answer would find nobody
    // listening.
    setupBuildAdWebView();
    // The script element comes first because the second one calls the function it is to define.
    std::string page = "<html><head><script>" + *script + "</script>" +
                       platform::format("<script>%@(%@);</script>", "AFMA_buildAdURL",
                                        ADNMacros::jsonForScript(platform::Value(parameters))) +
                       "</head><body></body></html>";
    m_buildAdWebView->loadHTMLString(page, ADNSettings::shared().buildPageBaseURL());
}

void ADNObjectPrivate::forgetLaunch() {
    launchFlag = false;
    // The watch was dropped once the launch had come, so clearing the flag alone would leave the
    // next launch unnoticed.
    watchForLaunch();
}

ADNFrame ADNObjectPrivate::frame() const {
    const platform::View* view = m_adView ? static_cast<const platform::View*>(m_adView) : m_webView.get();
    if (!view)
        return m_frame;
    platform::Rect f = view->frame();
    return {float(f.x()), float(f.y()), float(f.width()), float(f.height())};
}

void ADNObjectPrivate::setupBuildAdWebView() {
    // An earlier page goes first, with its timer and observers, so that it cannot answer for the
    // new one.
    teardownBuildAdWebView();
    // Here the page has no script engine; elsewhere a script can fail to answer. Either way the
    // slot must not stay busy for ever.
    m_buildTimer = platform::Timer::scheduled(kBuildTimeout, false, [this] { buildTimedOut(); });
    m_buildAdWebViewDelegate = std::make_unique<ADNWebViewDelegate>();
    m_buildAdWebView = std::make_unique<ADNWebView>(platform::Rect{0, 0, 1, 1});
    m_buildAdWebView->setHidden(true);
    m_buildAdWebView->navigationDelegate = m_buildAdWebViewDelegate.get();
    auto& sdk = ADNNotificationCenter::defaultCenter().center();
    const void* page = m_buildAdWebView.get();
    // All loaders observe the same centre, so each one takes only the postings whose object is its
    // own page.
    auto fromPage = [page](const platform::Notification& n) { return n.object == page; };
    auto info = [](const platform::Notification& n) {
        return n.userInfo ? *n.userInfo : platform::Dictionary();
    };
    // The helpers are captured by value, as they are locals of this function. info hands over a
    // copy, which stays valid although loadAdURL clears these very tokens.
    m_buildTokens.push_back(
        sdk.addObserver(this, note::loadAdURL, [=, this](const platform::Notification& n) {
            if (fromPage(n))
                loadAdURL(info(n));
        }));
    m_buildTokens.push_back(
        sdk.addObserver(this, note::invalidRequest, [=, this](const platform::Notification& n) {
            if (fromPage(n))
                pageRefused("Invalid Request", info(n));
        }));
    m_buildTokens.push_back(
        sdk.addObserver(this, note::unableToServe, [=, this](const platform::Notification& n) {
            if (fromPage(n))
                pageRefused("Unable to serve", info(n));
        }));
}

void ADNObjectPrivate::buildTimedOut() {
    if (m_state != 3 || !m_buildAdWebView)
        return;
    // Torn down before the failure is reported: a delegate may load again at once, and a later
    // teardown would take that load's page.
    teardownBuildAdWebView();
    platform::log("<AdNet> The ad page gave no ad URL in time.");
    fail(7, ADNRequestError::kTimeout, true);
}

// Timer and observers go first so that nothing calls back meanwhile, and the view loses its
// delegate before it is stopped and before the delegate is destroyed. Calling this with nothing
// set up has no effect.
void ADNObjectPrivate::teardownBuildAdWebView() {
    m_buildTimer.invalidate();
    m_buildTokens.clear();
    if (m_buildAdWebView) {
        m_buildAdWebView->navigationDelegate = nullptr;
        m_buildAdWebView->stopLoading();
    }
    m_buildAdWebView.reset();
    m_buildAdWebViewDelegate.reset();
}

void ADNObjectPrivate::pageRefused(const char* what, const platform::Dictionary& userInfo) {
    if (m_state != 3)
        return;
    teardownBuildAdWebView();
    platform::log(platform::format("<AdNet> %@: %@", what, describe(userInfo)));
    // Ends in 7, not busy in 3: a slot left in 3 would refuse every later load and refresh.
    fail(7, ADNRequestError::kInvalidRequest, true);
}

void ADNObjectPrivate::loadAdURL(const platform::Dictionary& userInfo) {
    if (m_state != 3)
        return; // one answer per page
    teardownBuildAdWebView();
    // The key's presence is enough, whatever its value.
    if (userInfo.count("errors")) {
        fail(7, ADNRequestError::kInvalidRequest, true); // free again, as after a refusal
        return;
    }
    std::string url = stringFor(userInfo, "url");
    auto parsed = ADNURL::parse(url);
    if (!parsed || !parsed->isHttp()) {
        // Only http(s) is fetched: a page must not point the fetcher at the phone's own files.
        // Failing as an invalid request frees the slot for the next load.
        platform::log("<AdNet> The ad URL is not an http(s) URL; nothing is fetched.");
        fail(7, ADNRequestError::kInvalidRequest, true);
        return;
    }
    changeState(4);
    std::string type = stringFor(userInfo, "type");
    ADNClickSignals::adLoad(ADNRequest::requestTypeFromString(type), ADNRequest::sdkVersion());
    if (m_request) {
        platform::Dictionary signals = m_request->spamSignals();
        // The signals join the URL that the page built, continuing its query if it has one.
        if (!signals.empty())
            url = ADNNetworkUtilities::appendQueryParameters(signals, url);
    }
    // The shared sequence number moves on only for this type, so other loads leave no gaps in it.
    if (type == "gwhirl")
        url = ADNNetworkUtilities::appendQueryKey("seq_num", ADNMSharedContext::getSeqNumAndIncrement(), url);
    ADNStatistics::sharedStatistics().startTimingNamed("prl");
    loadHTMLFromURL(url);
}

void ADNObjectPrivate::loadHTMLFromURL(const std::string& url) {
    // Emptied before the fetch starts, so that the new reply's lists survive.
    m_pendingTrackingURLs.clear();
    m_pendingClickURLs.clear();
    if (m_adHTML) {
        // The old file may still be downloading; without its delegate it can no longer report into
        // the new load.
        m_adHTML->setDelegate(nullptr);
        m_adHTML->invalidate();
    }
    m_adHTML = std::make_unique<ADNCachedFile>(static_cast<ADNCachedFileDelegate*>(this), url);
    // Started after the assignment, because the callbacks recognise the file by comparing it with
    // m_adHTML.
    m_adHTML->validate();
}

std::optional<std::string> ADNObjectPrivate::adHTMLString() const {
    return m_adHTML ? m_adHTML->content() : std::nullopt;
}

std::string ADNObjectPrivate::adHTMLBaseURL() const {
    return m_adHTML ? m_adHTML->httpDestinationURL() : std::string();
}

// Runs for each redirect and for the final reply, so the tracking lists gather URLs along the
// whole chain. A missing header reads as empty text.
void ADNObjectPrivate::processHTTPHeaders(const ADNHeaders& headers) {
    auto value = [&](const char* name) {
        auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    };
    for (auto& url : ADNAdReply::urlsFromHeader(value("X-Afma-Tracking-Urls")))
        m_pendingTrackingURLs.push_back(url);
    for (auto& url : ADNAdReply::urlsFromHeader(value("X-Afma-Click-Tracking-Urls")))
        m_pendingClickURLs.push_back(url);
    // Zero means no usable orientation and leaves the former one standing.
    if (int orientation = ADNAdReply::orientationFromHeader(value("X-Afma-Orientation")))
        supportedOrientations = orientation;
    // Kept in the user defaults, so the timeout outlasts this loader.
    if (auto timeout = ADNAdReply::interstitialTimeoutFromHeader(value("X-Afma-Interstitial-Timeout")))
        platform::UserDefaults::standard().setDouble("applicationTimeout", *timeout);
}

std::optional<double> ADNObjectPrivate::refreshIntervalFromHeader(const std::string& value) {
    return ADNAdReply::refreshIntervalFromHeader(value, kMinimumRefresh, kMaximumRefresh);
}

// A reply with no usable refresh header keeps the interval already in force, and the timer starts
// afresh with it.
void ADNObjectPrivate::addReloadInformationFromHeaders() {
    if (m_adHTML) {
        auto found = m_adHTML->httpHeaders().find("X-Afma-Refresh-Rate");
        if (found != m_adHTML->httpHeaders().end())
            if (auto seconds = refreshIntervalFromHeader(found->second))
                m_reloadSeconds = *seconds;
    }
    scheduleReloadTimer(m_reloadSeconds);
}

void ADNObjectPrivate::scheduleReloadTimer(double seconds) {
    m_reloadTimer.invalidate();
    // Written as a negation so that NaN ends here too, together with zero and negative values.
    if (!(seconds > 0)) {
        m_reloadSeconds = 0;
        return;
    }
    m_reloadSeconds = seconds;
    // Fires once; the reply to that reload is what sets the next one.
    m_reloadTimer = platform::Timer::scheduled(seconds, false, [this] { reloadCurrentRequest(); });
}

void ADNObjectPrivate::reloadCurrentRequest() {
    if (isMakingRequest())
        return;
    // A refresh of the timer's own is what the banner reports as an automatic refresh; any other
    // load clears the flag again.
    m_hasAutoRefreshed = true;
    // No request means the stored one, and true keeps the flag just set from being cleared.
    loadPrivateRequest(std::nullopt, true);
}

void ADNObjectPrivate::cancelPendingActions() {
    m_later.cancelPreviousPerformRequests();
    // Stops the timer but leaves m_reloadSeconds, so the interval itself is not forgotten.
    m_reloadTimer.invalidate();
}

void ADNObjectPrivate::showAd() {
    std::string html = platform::trimmingWhitespaceAndNewlines(
        m_adHTML ? m_adHTML->content().value_or(std::string()) : std::string());
    // Done before the test for an empty page, so that a slot without an ad still refreshes and may
    // get one later.
    addReloadInformationFromHeaders();
    if (html.empty()) {
        fail(7, ADNRequestError::kNoFill, true);
        return;
    }
    changeState(5);
    if (m_webView)
        m_webView->loadHTMLString(html, adHTMLBaseURL());
}

// Handles a JSON reply. The glue is made on first use and then kept, getting the new key and
// configuration before each request. The refresh interval comes from the configuration here, not
// from the reply's header.
void ADNObjectPrivate::processMediationResponse(const std::string& content) {
    if (refusesMediation) {
        // A mediated network's own request: one level of mediation only.
        fail(7, ADNRequestError::kNoFill, true);
        return;
    }
    // A reply that is no JSON object configures nothing: the defaults stay, as for "{}", so the
    // slot keeps refreshing.
    auto json = ADNMacros::readJson(content);
    auto config =
        std::make_shared<ADNMConfig>(adUnitID, json ? *json : platform::Value(platform::Dictionary{}));
    if (m_adMediationGlue) {
        m_adMediationGlue->setAppKey(adUnitID);
        m_adMediationGlue->setConfig(config);
    } else {
        m_adMediationGlue = std::make_unique<ADNMToADNGlue>(adUnitID, *this, config);
    }
    m_adMediationGlue->requestAd();
    changeState(6);
    // The configuration's own interval, as given: its reading already turns 30000 s or more into
    // no refresh, so it lies between this floor and 29999 s.
    if (config->refreshInterval > double(4.9f) && config->adType != 100)
        scheduleReloadTimer(config->refreshInterval);
}

void ADNObjectPrivate::fail(int state, int code, bool withRequest, int status) {
    // Asking for the request when none is stored gives null, so the error then names none.
    fail(state, code, withRequest && m_request ? &*m_request : nullptr, status);
}

void ADNObjectPrivate::fail(int state, int code, const ADNRequest* request, int status) {
    // The state changes before the delegate hears of it, so a delegate that loads again from the
    // callback finds the slot free.
    changeState(state);
    delegateManager().didFailToReceiveAdWithError(ADNRequestError::errorWithCode(code, request, status));
}

void ADNObjectPrivate::failedAdRequest(int status) {
    changeState(7);
    // While mediating, the interval is not taken from this reply's headers.
    if (!isMediating())
        addReloadInformationFromHeaders();
    if (status == 400) {
        platform::log(
            "<AdNet> Server rejected ad parameters.  Typically this is because the ad unit ID is incorrect.");
        fail(7, ADNRequestError::kInvalidRequest, true);
        return;
    }
    // 404 and 500 count as server errors; anything below 400, such as 0, counts as a network
    // error. The status goes along in both cases.
    fail(7, status > 400 ? ADNRequestError::kServerError : ADNRequestError::kNetworkError, true, status);
}

void ADNObjectPrivate::cachedFileDownloadDidFail(ADNCachedFile& file, const std::optional<platform::Error>&) {
    // Files are told apart by address. One that is neither the present script nor the present
    // reply belongs to a replaced fetch and is ignored.
    if (&file == m_buildAdJS.get()) {
        failedToDownloadJavaScript();
        return;
    }
    if (&file == m_adHTML.get())
        failedAdRequest(file.httpStatusCode());
}

void ADNObjectPrivate::cachedFileDownloadDidEnd(ADNCachedFile& file) {
    if (&file == m_buildAdJS.get()) {
        buildAdUrl();
        return;
    }
    if (&file != m_adHTML.get())
        return;
    // Read before the body is looked at, so page and mediation replies both deliver their tracking
    // URLs.
    processHTTPHeaders(file.httpHeaders());
    auto type = file.httpHeaders().find("Content-Type");
    // Only the start is compared, so "application/json; charset=utf-8" is taken as mediation too.
    if (type != file.httpHeaders().end() && type->second.starts_with("application/json")) {
        processMediationResponse(file.content().value_or(std::string()));
        return;
    }
    showAd();
}

// Every redirect's headers are read, the support script's as well as the ad reply's.
std::optional<platform::Error> ADNObjectPrivate::cachedFileShouldRedirect(ADNCachedFile& file,
                                                                          const std::string&) {
    processHTTPHeaders(file.httpHeaders());
    return std::nullopt;
}

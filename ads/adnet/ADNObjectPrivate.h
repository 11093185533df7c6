#pragma once

// The engine behind every banner and interstitial. For one ad slot it fetches the ad server's
// support script, puts it into a hidden page that answers with the ad URL, fetches the ad,
// renders it in the slot's ad web view (or hands a mediation reply to the mediation layer),
// reports to the delegate manager and reloads on a timer. States:
//
//   0 idle   1 fetching the script   2 script failed   3 building the ad URL   4 fetching the ad
//   5 rendering   6 ad shown   7 failed
//
//   0 -> 3 (-> 1 -> 3) -> 4 -> 5 -> 6, the refresh timer starting the next cycle from 6;
//   a mediation reply goes 4 -> 6. A load is refused (silently) while one is under way (1, 3, 4,
//   5), and while the application is in the background (systems from 4.0) once its launch was seen
//   after the first loader was made (loaders made later, as this application's are, load in the
//   background too).
//
// Every path ends in a free state: an error answer of the hidden page ends in 7, a hidden page
// that does not answer within kBuildTimeout ends in 7 with the time-out error, a script that
// reads empty ends in 2, and every fetch has a time-out. The refresh interval of a reply's header
// is kept between kMinimumRefresh and kMaximumRefresh seconds (0 switches refreshing off); a
// mediation configuration's is used as given above 4.9 s (at most 29999 s). The hidden
// page's answers are taken only from that page; the script is only placed into the page (there
// is no script engine here), with the request's JSON escaped for a script element.

#include "ads/adnet/ADNCachedFile.h"
#include "ads/adnet/ADNDelegateManager.h"
#include "ads/adnet/ADNRequest.h"
#include "ads/adnet/ADNWebView.h"
#include "platform/foundation/DelayedCalls.h"
#include "platform/foundation/NotificationName.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/foundation/Timer.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class ADNBannerView;
class ADNBannerWebViewDelegate;
class ADNWebViewDelegate;
class ADNMToADNGlue;

namespace platform {
class ViewController;
}

struct ADNFrame {
    float x = 0, y = 0, w = 0, h = 0;
};

class ADNObjectPrivate : private ADNCachedFileDelegate,
                         public std::enable_shared_from_this<ADNObjectPrivate> {
public:
    static constexpr double kMinimumRefresh = 5.0;
    static constexpr double kMaximumRefresh = 3600.0;
    static constexpr double kScriptLifetime = 86400.0;
    static constexpr double kBuildTimeout = 30.0;
    static constexpr platform::NotificationName kDidFinishLaunching{
        "UIApplicationDidFinishLaunchingNotification"};

    // view: the banner served, or nothing for an interstitial.
    ADNObjectPrivate(ADNBannerView* view, ADNFrame frame);
    ~ADNObjectPrivate() override;
    ADNObjectPrivate(const ADNObjectPrivate&) = delete;
    ADNObjectPrivate& operator=(const ADNObjectPrivate&) = delete;

    void loadRequest(const ADNRequest* request);
    void loadInterstitialRequest(const ADNRequest* request);
    void loadPrivateRequest(std::optional<ADNRequest> request, bool autoRefresh);
    void cancelPendingActions();
    // Forgets a launch seen, and watches for one again (tests).
    static void forgetLaunch();

    int state() const { return m_state; }
    void changeState(int state);
    bool isMakingRequest() const;
    double timeLastLoaded() const { return m_timeLastLoaded; }

    std::string adUnitID;
    platform::ViewController* rootViewController = nullptr; // not owned
    int supportedOrientations = 1;
    // Requests made by a mediation adapter refuse mediation replies: mediation nests once.
    bool refusesMediation = false;

    ADNBannerView* adView() const { return m_adView; }
    // The slot's place now: the banner's frame (its web view's without a banner).
    ADNFrame frame() const;
    ADNWebView* webView() const { return m_webView.get(); }
    // Takes the web view away (a full-screen ad shows it elsewhere).
    std::unique_ptr<ADNWebView> takeWebView();
    // A new ad web view in the old one's place; the slot's navigation delegate follows it.
    void setWebView(std::unique_ptr<ADNWebView> webView);
    ADNWebView* buildAdWebView() const { return m_buildAdWebView.get(); }
    // Listeners are called through this, and one may drop the ad object while it is called: the
    // loader (with its cached files and mediation glue, still inside their own calls) then stays
    // until the current run-loop turn has ended.
    ADNDelegateManager& delegateManager();
    // The banner is going: nothing may reach it any more.
    void bannerWillGo();
    const std::optional<ADNRequest>& request() const { return m_request; }
    std::vector<std::string> pendingTrackingURLs() const { return m_pendingTrackingURLs; }
    std::vector<std::string> pendingClickURLs() const { return m_pendingClickURLs; }
    void clearPendingTrackingURLs() { m_pendingTrackingURLs.clear(); }
    double reloadSeconds() const { return m_reloadSeconds; }
    bool isReloadScheduled() const { return m_reloadTimer.isValid(); }
    bool hasAutoRefreshed() const { return m_hasAutoRefreshed; }
    bool isMediating() const { return m_adMediationGlue != nullptr; }
    ADNMToADNGlue* adMediationGlue() const { return m_adMediationGlue.get(); }
    void setAdMediationGlue(std::unique_ptr<ADNMToADNGlue> glue);
    std::optional<std::string> adHTMLString() const;
    std::string adHTMLBaseURL() const;

    virtual std::string jsBuildAdURL() const;

    void deactivateReloadTimer() { m_reloadTimer.invalidate(); }
    void activateReloadTimer() { scheduleReloadTimer(m_reloadSeconds); }
    void scheduleReloadTimer(double seconds);

    // Parses the reply headers' refresh rate: nothing for an absent or empty value.
    static std::optional<double> refreshIntervalFromHeader(const std::string& value);

private:
    void ensureSupportFiles();
    void failedToDownloadJavaScript();
    void buildAdUrl();
    void setupBuildAdWebView();
    void teardownBuildAdWebView();
    void buildTimedOut();
    void loadAdURL(const platform::Dictionary& userInfo);
    void pageRefused(const char* what, const platform::Dictionary& userInfo);
    void loadHTMLFromURL(const std::string& url);
    void processHTTPHeaders(const ADNHeaders& headers);
    void showAd();
    void processMediationResponse(const std::string& content);
    void addReloadInformationFromHeaders();
    void reloadCurrentRequest();
    void failedAdRequest(int status);
    void fail(int state, int code, bool withRequest, int status = 0);
    void fail(int state, int code, const ADNRequest* request, int status = 0);

    void cachedFileDownloadDidFail(ADNCachedFile& file, const std::optional<platform::Error>& error) override;
    void cachedFileDownloadDidEnd(ADNCachedFile& file) override;
    std::optional<platform::Error> cachedFileShouldRedirect(ADNCachedFile& file,
                                                            const std::string& url) override;

    ADNBannerView* m_adView;
    ADNFrame m_frame;
    ADNDelegateManager m_delegateManager;
    std::unique_ptr<ADNWebView> m_webView;
    std::unique_ptr<ADNBannerWebViewDelegate> m_webViewDelegate;
    std::unique_ptr<ADNWebView> m_buildAdWebView;
    std::unique_ptr<ADNWebViewDelegate> m_buildAdWebViewDelegate;
    std::vector<platform::ObserverToken> m_buildTokens;
    platform::Timer m_buildTimer;
    std::unique_ptr<ADNCachedFile> m_buildAdJS;
    std::unique_ptr<ADNCachedFile> m_adHTML;
    std::optional<ADNRequest> m_request;
    int m_state = 0;
    double m_timeLastLoaded = 0;
    std::vector<std::string> m_pendingTrackingURLs;
    std::vector<std::string> m_pendingClickURLs;
    platform::Timer m_reloadTimer;
    double m_reloadSeconds = 0;
    bool m_hasAutoRefreshed = false;
    std::unique_ptr<ADNMToADNGlue> m_adMediationGlue;
    std::vector<platform::ObserverToken> m_tokens;
    platform::DelayedCalls m_later;
    bool m_keptForThisTurn = false;
};

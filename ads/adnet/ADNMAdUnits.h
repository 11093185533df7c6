#pragma once

// The two mediation ad units: ADNMView holds the banner of whichever network filled last, and
// ADNMInterstitial stands for a mediated full-screen ad. Each owns its manager, hears its
// connectors' answers and reports to its mediation delegate (the loader's glue).
//
// The mediated banner's view is shown inside the container (tag 1000), and the container inside
// the SDK banner that received the mediation reply (tag 1001); both only show views their owners
// keep. A click is reported when the network's banner acts on the user's tap (it opens a
// full-screen view or leaves the application; the connector calls userDidTap), once per network
// answer; touches that only pass over it (scrolling) are not clicks.
//
// A connector may answer on any thread: the answer is handled on the main thread, while the unit
// is still there and the connector is still its manager's current or last one.
//
// A new network's banner replaces the shown one with the configuration's transition, 0.4 s in
// the platform's time: 0 none, 1 and 2 flips from the left and from the right (the old banner
// folds away onto its far edge, then the new one unfolds out of its near edge, so the turn
// sweeps rightwards in 1 and leftwards in 2, each the other's mirror image), 3 curl up (the old
// banner rolls up off the new one), 4 curl down (the new one rolls down over the old), 5 and 6
// slides in from the left and the right, 7 a fade in, 8 one of 1-7 at random. The old banner
// stays in the container under the new one until the end.
// A banner that arrives during a transition starts its own from what the screen shows; the
// earlier transition still takes its old banner away at its end, unless that banner is the one
// shown again by then.

#include "ads/adnet/ADNMAdManager.h"
#include "platform/foundation/DelayedCalls.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/ui/View.h"

#include <memory>
#include <utility>
#include <vector>

// Whether the application is inactive (between its will-resign-active and did-become-active
// notifications), as each ad unit records it; nothing acts on it yet.
class ADNMAppActivity {
public:
    ADNMAppActivity();
    ADNMAppActivity(const ADNMAppActivity&) = delete;
    ADNMAppActivity& operator=(const ADNMAppActivity&) = delete;
    bool appInactive = false;

private:
    std::vector<platform::ObserverToken> m_tokens;
};

class ADNMView : public platform::View, public ADNMAdUnit {
public:
    static constexpr int kAdViewTag = 1000;
    static constexpr int kContainerTag = 1001;

    ADNMView(platform::Rect frame, std::shared_ptr<ADNMConfig> config, ADNMDelegate* delegate);
    const char* className() const override { return "ADNMView"; }
    ~ADNMView() override;

    ADNMDelegate* delegate() const override { return m_delegate; }
    void setDelegate(ADNMDelegate* delegate) override;

    ADNMAdManager& adManager() override { return *m_adManager; }
    void notifyDelegateOfError(ADNMError error) override;
    void notifyDelegateOfErrorWithCode(int code, const std::string& description) override {
        notifyDelegateOfError(ADNMError::errorWithCode(code, description));
    }
    void gadmDidBecomeReachable() override;
    void rollOver() override { m_adManager->rollOver(); }
    void getAdType(int type, ADNMAdNetworkConnectorImpl& connector) override;
    bool canGetCreative() const override { return !showingModalView; }
    bool adExists() const override { return currentAd() != nullptr; }
    void connectorDidTimeOut(ADNMAdNetworkConnectorImpl& connector) override {
        adNetworkConnectorDidFailAd(connector);
    }

    void adNetworkConnectorDidReceiveAdView(ADNMAdNetworkConnectorImpl& connector, platform::View* view);
    void adNetworkConnectorDidFailAd(ADNMAdNetworkConnectorImpl& connector);
    void userDidTap();

    // The network's banner now shown, or null.
    platform::View* currentAd() const;
    uint32_t numAdsLoaded() const { return m_numAdsLoaded; }
    bool showingModalView = false;
    bool appInactive() const { return m_activity.appInactive; }
    void ignoreNewAdRequests() { m_adManager->ignoreNewAdRequests(); }
    void doNotIgnoreNewAdRequests() { m_adManager->doNotIgnoreNewAdRequests(); }
    bool isIgnoringNewAdRequests() const { return m_adManager->isIgnoringNewAdRequests(); }
    const std::optional<ADNMError>& lastError() const { return m_adManager->lastError; }

    static constexpr double kTransitionDuration = 0.4;
    // Shows the view as the network's banner, with the configured transition.
    void transitionToView(platform::View* view);

private:
    int transitionType();
    platform::Rect ownFrame(platform::View& view);
    void animateTransition(int type, platform::View& old, platform::View& view);
    void transitionDidEnd(platform::View* old);
    void scheduleDidAnimate();

    ADNMDelegate* m_delegate;
    std::unique_ptr<ADNMAdManager> m_adManager;
    uint32_t m_numAdsLoaded = 0;
    bool m_tearingDown = false;
    // Frames the old banners of running transitions had before the simulated flips and curls
    // folded them, given back when the transition ends or the banner is shown again.
    std::vector<std::pair<platform::View*, platform::Rect>> m_foldedFrames;
    ADNMAppActivity m_activity;
    platform::DelayedCalls m_later;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true); // for answers sent over from other threads
};

class ADNMInterstitial : public ADNMAdUnit {
public:
    ADNMInterstitial(std::shared_ptr<ADNMConfig> config, ADNMDelegate* delegate);
    ~ADNMInterstitial() override;

    ADNMDelegate* delegate() const override { return m_delegate; }
    void setDelegate(ADNMDelegate* delegate) override;

    ADNMAdManager& adManager() override { return *m_adManager; }
    void notifyDelegateOfError(ADNMError error) override;
    void notifyDelegateOfErrorWithCode(int code, const std::string& description) override {
        notifyDelegateOfError(ADNMError::errorWithCode(code, description));
    }
    void gadmDidBecomeReachable() override;
    void rollOver() override { m_adManager->rollOver(); }
    void getAdType(int type, ADNMAdNetworkConnectorImpl& connector) override;
    bool canGetCreative() const override { return true; }
    bool adExists() const override { return true; }
    void connectorDidTimeOut(ADNMAdNetworkConnectorImpl& connector) override {
        adNetworkConnectorDidFailInterstitial(connector);
    }

    bool appInactive() const { return m_activity.appInactive; }
    const std::optional<ADNMError>& lastError() const { return m_adManager->lastError; }
    void presentFromRootViewController(platform::ViewController* controller);
    void adNetworkConnectorDidReceiveInterstitial(ADNMAdNetworkConnectorImpl& connector);
    void adNetworkConnectorDidFailInterstitial(ADNMAdNetworkConnectorImpl& connector);

private:
    ADNMDelegate* m_delegate;
    std::unique_ptr<ADNMAdManager> m_adManager;
    ADNMAppActivity m_activity;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true); // for answers sent over from other threads
};

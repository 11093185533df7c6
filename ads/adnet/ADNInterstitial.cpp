#include "ads/adnet/ADNInterstitial.h"

#include "ads/adnet/ADNClickTracker.h"
#include "ads/adnet/ADNInterstitialAppController.h"
#include "ads/adnet/ADNMToADNGlue.h"
#include "ads/adnet/ADNPrivateUtilities.h"
#include "ads/adnet/ADNWebAppViewController.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

ADNInterstitial::ADNInterstitial()
    : m_loader(std::make_unique<ADNObjectPrivate>(nullptr, ADNFrame{0, 0, 320, 480})) {
    ADNPrivateUtilities::setPrivateObject(m_loader, this);
    platform::UserDefaults::standard().registerDefaults({{"applicationTimeout", 5.0}});
    const void* adWebView = m_loader->webView();
    m_webActionToken = ADNNotificationCenter::defaultCenter().center().addObserver(
        this, note::didReceiveWebAction, [this, adWebView](const platform::Notification& n) {
            if (n.object != adWebView || !n.userInfo)
                return;
            auto action = n.userInfo->find("a");
            if (action == n.userInfo->end() || action->second == platform::Value("open"))
                m_loader->cancelPendingActions();
        });
}

ADNInterstitial::~ADNInterstitial() {
    if (auto* opening =
            dynamic_cast<ADNInterstitialAppController*>(m_loader->delegateManager().sdkInterstitialDelegate))
        opening->interstitialWillGo();
    m_webActionToken = {};
    m_loader->cancelPendingActions();
    ADNPrivateUtilities::removePrivateObjectForKey(this);
}

void ADNInterstitial::setDelegate(ADNInterstitialDelegate* delegate) {
    m_loader->delegateManager().interstitialDelegate = delegate;
    m_loader->delegateManager().interstitial = this;
}

void ADNInterstitial::sendInterstitialUsageError() {
    auto error = ADNRequestError::errorWithCode(ADNRequestError::kInterstitialAlreadyUsed, nullptr);
    platform::log(platform::format("<AdNet> %@", error.localizedDescription()));
    m_loader->changeState(7);
    m_loader->delegateManager().didFailToReceiveAdWithError(error);
}

void ADNInterstitial::loadRequest(const ADNRequest* request) {
    if (m_hasBeenUsed) {
        sendInterstitialUsageError();
        return;
    }
    m_loader->loadInterstitialRequest(request);
}

void ADNInterstitial::loadAndDisplayRequest(const ADNRequest* request, platform::Window& window,
                                            std::shared_ptr<const platform::Image> initialImage) {
    if (m_hasBeenUsed) {
        sendInterstitialUsageError();
        return;
    }
    double timeout = platform::UserDefaults::standard().doubleForKey("applicationTimeout");
    if (!(timeout > 0)) {
        platform::log("<AdNet> Interstitial has zero timeout.  Not displaying.");
        return;
    }
    auto* controller = ADNInterstitialAppController::start(window, std::move(initialImage), timeout, *this);
    m_loader->delegateManager().sdkInterstitialDelegate = controller;
    m_loader->loadInterstitialRequest(request);
}

void ADNInterstitial::presentFromRootViewController(platform::ViewController* controller) {
    if (m_hasBeenUsed) {
        sendInterstitialUsageError();
        return;
    }
    if (m_loader->isMediating()) {
        if (auto* unit = dynamic_cast<ADNMInterstitial*>(m_loader->adMediationGlue()->gadmAdUnit()))
            unit->presentFromRootViewController(controller);
        return;
    }
    if (!isReady()) {
        platform::log("<AdNet> Cannot present interstitial.  It is not ready.");
        return;
    }
    // Checked before anything is taken: with nothing to present from, the screen would refuse
    // only after the web view had left the loader, the impression had been pinged and the
    // interstitial been used up, an ad lost unseen and counted as seen. It stays ready instead.
    if (!controller) {
        platform::log("<AdNet> No UIViewController supplied to the ad.  Cannot continue.");
        return;
    }
    auto canvas = std::make_unique<ADNWebAppViewController>(m_loader->takeWebView());
    canvas->setDelegateManager(&m_loader->delegateManager());
    canvas->setSupportedOrientations(m_loader->supportedOrientations);
    canvas->adController = m_loader.get();
    ADNClickTrackerCollection::sharedInstance().trackURLs(m_loader->pendingTrackingURLs());
    m_loader->clearPendingTrackingURLs();
    ADNViewController::present(std::move(canvas), controller);
    m_hasBeenUsed = true;
}

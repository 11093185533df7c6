/*
 * Takes a full-screen ad from request to presentation. The object itself keeps little more than a
 * used flag: its constructor registers a loader under its own address, and every later step looks
 * that loader up for the ad state, the delegates and the web view. Loads and presentations check
 * the flag first; presenting an ad of the network's own moves the web view into a canvas and then
 * sets the flag. A load at launch first puts a covering controller in place as a delegate, then
 * starts the request, so that the outcome reaches it.
 */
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

ADNInterstitial::ADNInterstitial() {
    // Must come before any use of loader(), which dereferences the registry entry without a check.
    ADNPrivateUtilities::setPrivateObject(
        std::make_shared<ADNObjectPrivate>(nullptr, ADNFrame{0, 0, 320, 480}), this);
    platform::UserDefaults::standard().registerDefaults({{"applicationTimeout", 5.0}});
    // Kept only to be compared with the sender of a notice, never dereferenced, so it still
    // identifies the web view after the canvas has taken it over.
    const void* adWebView = loader().webView();
    m_webActionToken = ADNNotificationCenter::defaultCenter().center().addObserver(
        this, note::didReceiveWebAction, [this, adWebView](const platform::Notification& n) {
            if (n.object != adWebView || !n.userInfo)
                return;
            auto action = n.userInfo->find("a");
            // A notice that names no action counts as "open". Either way the loader's pending
            // actions are cancelled.
            if (action == n.userInfo->end() || action->second == platform::Value("open"))
                loader().cancelPendingActions();
        });
}

// The order matters: the observer goes first because its callback uses the loader, and the
// registry entry goes last because cancelling still needs it.
ADNInterstitial::~ADNInterstitial() {
    m_webActionToken = {};
    loader().cancelPendingActions();
    ADNPrivateUtilities::removePrivateObjectForKey(this);
}

// Valid from the registration in the constructor until the destructor removes the entry.
ADNObjectPrivate& ADNInterstitial::loader() const {
    return *ADNPrivateUtilities::privateObjectForKey<ADNObjectPrivate>(this);
}

// The manager also gets this interstitial's address, along with the delegate, even when the
// delegate is null.
void ADNInterstitial::setDelegate(ADNInterstitialDelegate* delegate) {
    loader().delegateManager().interstitialDelegate = delegate;
    loader().delegateManager().interstitial = this;
}

void ADNInterstitial::sendInterstitialUsageError() {
    auto error = ADNRequestError::errorWithCode(ADNRequestError::kInterstitialAlreadyUsed, nullptr);
    platform::log(platform::format("<AdNet> %@", error.localizedDescription()));
    // The state changes before the delegate hears of the error, so a delegate that asks isReady()
    // from its callback gets false.
    loader().changeState(7);
    loader().delegateManager().didFailToReceiveAdWithError(error);
}

void ADNInterstitial::loadRequest(const ADNRequest* request) {
    if (m_hasBeenUsed) {
        sendInterstitialUsageError();
        return;
    }
    loader().loadInterstitialRequest(request);
}

void ADNInterstitial::loadAndDisplayRequest(const ADNRequest* request, platform::Window& window,
                                            std::shared_ptr<const platform::Image> initialImage) {
    if (m_hasBeenUsed) {
        sendInterstitialUsageError();
        return;
    }
    double timeout = platform::UserDefaults::standard().doubleForKey("applicationTimeout");
    // Written as a negation so that a NaN is refused along with zero and negative values. Nothing
    // is loaded in that case.
    if (!(timeout > 0)) {
        platform::log("<AdNet> Interstitial has zero timeout.  Not displaying.");
        return;
    }
    // The controller keeps the interstitial until it has given the window back; C++ can share
    // only an object that a std::shared_ptr already owns.
    std::shared_ptr<ADNInterstitial> shared = weak_from_this().lock();
    if (!shared) {
        platform::log("<AdNet> An interstitial displayed at launch must be held by a std::shared_ptr.  Not "
                      "displaying.");
        return;
    }
    auto* controller =
        ADNInterstitialAppController::start(window, std::move(initialImage), timeout, std::move(shared));
    // Set before the load starts, so that a result reported during the load call itself still
    // finds the controller.
    loader().delegateManager().sdkInterstitialDelegate = controller;
    loader().loadInterstitialRequest(request);
}

void ADNInterstitial::presentFromRootViewController(platform::ViewController* controller) {
    if (m_hasBeenUsed) {
        sendInterstitialUsageError();
        return;
    }
    if (loader().isMediating()) {
        // The glue's ad unit may be of another kind; the cast then gives null and nothing is
        // presented.
        if (auto* unit = dynamic_cast<ADNMInterstitial*>(loader().adMediationGlue()->gadmAdUnit()))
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
    // From here on the loader has given up its web view, so all refusals have to come earlier. The
    // canvas also receives the addresses of the loader and its delegate manager, which must
    // therefore outlive its use of them; at launch the cover controller's shared reference sees to
    // that.
    auto canvas = std::make_unique<ADNWebAppViewController>(loader().takeWebView());
    canvas->setDelegateManager(&loader().delegateManager());
    canvas->setSupportedOrientations(loader().supportedOrientations);
    canvas->adController = &loader();
    ADNClickTrackerCollection::sharedInstance().trackURLs(loader().pendingTrackingURLs());
    ADNViewController::present(std::move(canvas), controller);
    m_hasBeenUsed = true;
}

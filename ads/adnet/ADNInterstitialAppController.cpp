/*
 * Covers a window while a launch interstitial loads and gives the window back exactly once,
 * whatever the outcome. start() takes the window's views out, puts up the cover and arms a timer;
 * an arrived ad, a failure, a dismissal or the timer then leads to the same restoring step.
 * Restoring and releasing are separate: the views return at once, while the controller stays in a
 * process-wide list until nothing is presented from it. Timer, observer and delegate entry all
 * refer to the controller by plain pointer, so its destructor withdraws each of them.
 */
#include "ads/adnet/ADNInterstitialAppController.h"

#include "ads/adnet/ADNInterstitial.h"
#include "ads/adnet/ADNNotification.h"
#include "ads/adnet/ADNStatistics.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace {

// This list is the owner of the running controllers; others hold plain pointers. It is allocated
// and never freed, so no controller is destroyed during static destruction at exit.
std::vector<std::unique_ptr<ADNInterstitialAppController>>& active() {
    static auto* controllers =
        new std::vector<std::unique_ptr<ADNInterstitialAppController>>; // for the process
    return *controllers;
}

} // namespace

ADNInterstitialAppController*
ADNInterstitialAppController::start(platform::Window& window, std::shared_ptr<const platform::Image> image,
                                    double timeout, std::shared_ptr<ADNInterstitial> interstitial) {
    std::unique_ptr<ADNInterstitialAppController> controller(
        new ADNInterstitialAppController(window, std::move(interstitial)));
    ADNInterstitialAppController* raw = controller.get();
    // Iterates over a copy, because each removal changes the window's own list. The removal hands
    // back ownership, or null for a view that was only lent, and both are kept so that the view
    // can be returned the same way.
    for (platform::View* view : std::vector<platform::View*>(window.subviews()))
        raw->m_storedUserViews.push_back({view, view->removeFromSuperview()});
    auto& application = platform::Application::shared();
    // Read before the bar is hidden, as this is the value restored later.
    raw->m_hideStatusBar = application.isStatusBarHidden();
    application.setStatusBarHidden(true);
    raw->setView(std::make_unique<platform::View>(platform::Rect{{0, 0}, window.bounds().size}));
    window.addHostedSubview(raw->view());
    raw->m_imageView = std::make_unique<platform::ImageView>(raw->view().bounds());
    raw->m_imageView->setImage(std::move(image));
    raw->view().addHostedSubview(*raw->m_imageView);
    // The NaN test comes first because std::clamp would pass a NaN through. Otherwise 0.2 becomes
    // 1, 7.5 stays 7.5 and 60 becomes 10.
    double seconds =
        std::isnan(timeout) ? kMinimumTimeout : std::clamp(timeout, kMinimumTimeout, kMaximumTimeout);
    raw->m_timeout = platform::Timer::scheduled(seconds, false, [raw] { raw->timeout(); });
    // Ownership moves to the list here; until then the local pointer would have destroyed the
    // controller on an early exit.
    active().push_back(std::move(controller));
    return raw;
}

size_t ADNInterstitialAppController::activeCount() {
    return active().size();
}

ADNInterstitialAppController::ADNInterstitialAppController(platform::Window& window,
                                                           std::shared_ptr<ADNInterstitial> interstitial)
    : m_window(window), m_interstitial(std::move(interstitial)) {}

// The members are still alive while this body runs, so the shared interstitial can be reached to
// clear the delegate entry before the reference to it is dropped.
ADNInterstitialAppController::~ADNInterstitialAppController() {
    removeSelfAsDelegate();
    m_dismissalToken = {};
    m_timeout.invalidate();
    if (m_imageView)
        m_imageView->removeFromSuperview();
}

bool ADNInterstitialAppController::shouldAutorotateToInterfaceOrientation(int orientation) {
    return orientation == 1;
}

void ADNInterstitialAppController::interstitialDidReceiveAd(ADNInterstitial* interstitial) {
    // Stopped before presenting, so that the time-out cannot be counted against an ad that has
    // arrived.
    m_timeout.invalidate();
    if (interstitial) {
        // Whatever is presented from here (by a mediating adapter too) is gone before we go.
        m_dismissalToken = ADNNotificationCenter::defaultCenter().center().addObserver(
            this, note::ADNViewControllerDidRelinquishFullScreen, [this](const platform::Notification&) {
                if (m_restored && !modalViewController())
                    releaseWhenDone();
            });
        interstitial->presentFromRootViewController(this);
        // A mediated interstitial is its network's adapter's to show.
        if (interstitial->loader().isMediating() || modalViewController())
            return;
    }
    // Nothing came on screen (an ad not ready to be shown): with no time-out left to end the
    // cover, the window is given back now.
    removeSelfAsDelegate();
    restoreWindowAndRelease();
}

void ADNInterstitialAppController::interstitialDidFailToReceiveAdWithError(ADNInterstitial*,
                                                                           const ADNRequestError& error) {
    m_timeout.invalidate();
    // Only an answer without an ad is counted in the statistics, but every error gives the window
    // back.
    if (error.code() == ADNRequestError::kNoFill)
        ADNStatistics::sharedStatistics().setAppOpenInterstitialNoFill();
    removeSelfAsDelegate();
    restoreWindowAndRelease();
}

void ADNInterstitialAppController::timeout() {
    ADNStatistics::sharedStatistics().setAppOpenInterstitialTimeOut();
    platform::log("<AdNet> Interstitial request timed out.");
    // Takes the same way out as a dismissal. It also withdraws the delegate entry, so an ad that
    // arrives late is no longer reported to this controller.
    interstitialWillDismissScreen(m_interstitial.get());
}

void ADNInterstitialAppController::interstitialWillDismissScreen(ADNInterstitial*) {
    removeSelfAsDelegate();
    restoreWindowAndRelease();
}

void ADNInterstitialAppController::removeSelfAsDelegate() {
    auto& manager = m_interstitial->loader().delegateManager();
    // The comparison keeps this controller from clearing an entry that by now belongs to another
    // one.
    if (manager.sdkInterstitialDelegate == this)
        manager.sdkInterstitialDelegate = nullptr;
}

void ADNInterstitialAppController::restoreWindowAndRelease() {
    // Several events can lead here for one controller, such as a time-out followed by a dismissal;
    // only the first may act, since the stored views are moved out below.
    if (m_restored)
        return;
    m_restored = true;
    m_timeout.invalidate();
    platform::Application::shared().setStatusBarHidden(m_hideStatusBar);
    if (m_imageView)
        m_imageView->removeFromSuperview();
    // In their order beneath the cover, so that an ad still up stays in front of them.
    size_t index = 0;
    // With two stored views, they go to positions 0 and 1 and the cover moves up to 2. A lent view
    // is put back through its plain pointer, so its owner must have kept it alive meanwhile.
    for (auto& stored : m_storedUserViews) {
        if (stored.owned)
            m_window.insertSubview(std::move(stored.owned), index++);
        else
            m_window.insertHostedSubview(*stored.view, index++);
    }
    m_storedUserViews.clear();
    releaseWhenDone();
}

// The ad presented from here goes first: a presented screen whose presenter is gone would stay in
// the window with nothing to dismiss it from (its close comes through the relinquish notice).
void ADNInterstitialAppController::releaseWhenDone() {
    // Posted rather than done at once, because the callers are still running inside this object or
    // its observer's callback and would return into a destroyed controller.
    platform::RunLoop::main().post([this] {
        auto& controllers = active();
        auto found = std::find_if(controllers.begin(), controllers.end(),
                                  [this](const auto& held) { return held.get() == this; });
        // More than one release may be queued, and an earlier one may have destroyed the
        // controller. Until it is found in the list, `this` is therefore only compared; the end
        // test must stay in front of the call on it. If something is still presented, the closing
        // notice posts another release.
        if (found == controllers.end() || modalViewController())
            return;
        // Taken out of the list before it is destroyed, so the destructor, and whatever goes with
        // the last reference to the interstitial, runs when the list is consistent again.
        std::unique_ptr<ADNInterstitialAppController> finished = std::move(*found);
        controllers.erase(found);
    });
}

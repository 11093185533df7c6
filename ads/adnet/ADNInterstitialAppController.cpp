#include "ads/adnet/ADNInterstitialAppController.h"

#include "ads/adnet/ADNInterstitial.h"
#include "ads/adnet/ADNStatistics.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace {

std::vector<std::unique_ptr<ADNInterstitialAppController>>& active() {
    static auto* controllers =
        new std::vector<std::unique_ptr<ADNInterstitialAppController>>; // for the process
    return *controllers;
}

} // namespace

ADNInterstitialAppController*
ADNInterstitialAppController::start(platform::Window& window, std::shared_ptr<const platform::Image> image,
                                    double timeout, ADNInterstitial& interstitial) {
    std::unique_ptr<ADNInterstitialAppController> controller(
        new ADNInterstitialAppController(window, interstitial));
    for (platform::View* view : std::vector<platform::View*>(window.subviews()))
        controller->m_storedUserViews.push_back({view, view->removeFromSuperview()});
    auto& application = platform::Application::shared();
    controller->m_hideStatusBar = application.isStatusBarHidden();
    application.setStatusBarHidden(true);
    auto cover = std::make_unique<platform::ImageView>(window.bounds());
    cover->setImage(std::move(image));
    controller->m_cover = window.addSubview(std::move(cover));
    double seconds =
        std::isnan(timeout) ? kMinimumTimeout : std::clamp(timeout, kMinimumTimeout, kMaximumTimeout);
    ADNInterstitialAppController* raw = controller.get();
    raw->m_timeout = platform::Timer::scheduled(seconds, false, [raw] { raw->timeout(); });
    active().push_back(std::move(controller));
    return raw;
}

size_t ADNInterstitialAppController::activeCount() {
    return active().size();
}

ADNInterstitialAppController::ADNInterstitialAppController(platform::Window& window,
                                                           ADNInterstitial& interstitial)
    : m_window(window), m_interstitial(&interstitial) {}

ADNInterstitialAppController::~ADNInterstitialAppController() {
    m_timeout.invalidate();
}

void ADNInterstitialAppController::interstitialDidReceiveAd(ADNInterstitial* interstitial) {
    m_timeout.invalidate();
    if (interstitial) {
        interstitial->presentFromRootViewController(m_window.rootViewController());
        // A mediated interstitial is its network's adapter's to show.
        if (interstitial->hasBeenUsed() || interstitial->loader().isMediating())
            return;
    }
    // Nothing came on screen (a window without a root view controller): with no time-out left to
    // end the cover, the window is given back now.
    removeSelfAsDelegate();
    restoreWindowAndRelease();
}

void ADNInterstitialAppController::interstitialDidFailToReceiveAdWithError(ADNInterstitial*,
                                                                           const ADNRequestError& error) {
    m_timeout.invalidate();
    if (error.code() == ADNRequestError::kNoFill)
        ADNStatistics::sharedStatistics().setAppOpenInterstitialNoFill();
    removeSelfAsDelegate();
    restoreWindowAndRelease();
}

void ADNInterstitialAppController::timeout() {
    ADNStatistics::sharedStatistics().setAppOpenInterstitialTimeOut();
    platform::log("<AdNet> Interstitial request timed out.");
    interstitialWillDismissScreen(m_interstitial);
}

void ADNInterstitialAppController::interstitialWillDismissScreen(ADNInterstitial*) {
    removeSelfAsDelegate();
    restoreWindowAndRelease();
}

void ADNInterstitialAppController::removeSelfAsDelegate() {
    if (!m_interstitial)
        return;
    auto& manager = m_interstitial->loader().delegateManager();
    if (manager.sdkInterstitialDelegate == this)
        manager.sdkInterstitialDelegate = nullptr;
}

void ADNInterstitialAppController::interstitialWillGo() {
    removeSelfAsDelegate();
    m_interstitial = nullptr;
    restoreWindowAndRelease();
}

void ADNInterstitialAppController::restoreWindowAndRelease() {
    if (m_restored)
        return;
    m_restored = true;
    m_timeout.invalidate();
    platform::Application::shared().setStatusBarHidden(m_hideStatusBar);
    if (m_cover) {
        m_cover->removeFromSuperview(); // the window owned it: it goes now
        m_cover = nullptr;
    }
    for (auto& stored : m_storedUserViews) {
        if (stored.owned)
            m_window.addSubview(std::move(stored.owned));
        else
            m_window.addHostedSubview(*stored.view);
    }
    m_storedUserViews.clear();
    // Released once the call that got us here has returned.
    platform::RunLoop::main().post([this] {
        auto& controllers = active();
        auto found = std::find_if(controllers.begin(), controllers.end(),
                                  [this](const auto& held) { return held.get() == this; });
        if (found == controllers.end())
            return;
        std::unique_ptr<ADNInterstitialAppController> finished = std::move(*found);
        controllers.erase(found);
    });
}

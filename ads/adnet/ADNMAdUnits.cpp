#include "ads/adnet/ADNMAdUnits.h"

#include "ads/adnet/ADNMConnector.h"
#include "ads/adnet/ADNStatistics.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewAnimation.h"

#include <algorithm>
#include <random>

namespace {

// False on the main thread, where the answer goes on; elsewhere the answer is sent there, to run
// while the unit lives and the connector is one its manager still holds. (An answer of a connector
// let go since would only have cleared its pending entry, which the answer time-out also does.)
template <class Call>
bool sentToMainThread(ADNMAdUnit* unit, const std::shared_ptr<bool>& alive,
                      ADNMAdNetworkConnectorImpl* connector, Call call) {
    if (platform::Thread::isMainThread())
        return false;
    platform::RunLoop::performOnMain([unit, guard = std::weak_ptr<bool>(alive), connector, call] {
        if (!guard.lock())
            return;
        ADNMAdManager& manager = unit->adManager();
        if (connector == manager.currConnector() || connector == manager.lastConnector())
            call();
    });
    return true;
}

} // namespace

ADNMAppActivity::ADNMAppActivity() {
    auto& center = platform::NotificationCenter::defaultCenter();
    m_tokens.push_back(center.addObserver(this, platform::Application::kWillResignActive,
                                          [this](const platform::Notification&) { appInactive = true; }));
    m_tokens.push_back(center.addObserver(this, platform::Application::kDidBecomeActive,
                                          [this](const platform::Notification&) { appInactive = false; }));
}

ADNMView::ADNMView(platform::Rect frame, std::shared_ptr<ADNMConfig> config, ADNMDelegate* delegate)
    : platform::View(frame), m_delegate(delegate),
      m_adManager(std::make_unique<ADNMAdManager>(delegate, std::move(config), this)) {
    setTag(kContainerTag);
    setBackgroundColor(platform::Color::clearColor());
}

platform::View* ADNMView::currentAd() const {
    for (platform::View* child : subviews())
        if (child->tag() == kAdViewTag)
            return child;
    return nullptr;
}

ADNMView::~ADNMView() {
    // Running transitions end here, their old banners leave, and nobody hears of it.
    m_tearingDown = true;
    platform::ViewAnimation::cancelAnimations(this);
    m_adManager->setDelegate(nullptr);
    m_adManager->setAdUnit(nullptr);
}

void ADNMView::setDelegate(ADNMDelegate* delegate) {
    m_delegate = delegate;
    m_adManager->setDelegate(delegate);
}

void ADNMView::notifyDelegateOfError(ADNMError error) {
    m_adManager->lastError = std::move(error);
    if (m_delegate)
        m_delegate->gadmDidFailToReceiveAd(*this, false);
}

void ADNMView::gadmDidBecomeReachable() {
    if (m_delegate)
        m_delegate->gadmDidFailToReceiveAd(*this, true);
}

void ADNMView::getAdType(int type, ADNMAdNetworkConnectorImpl& connector) {
    if (type != ADNMConfig::kInterstitial)
        connector.getAdFromAdapterWithType(type);
}

void ADNMView::adNetworkConnectorDidReceiveAdView(ADNMAdNetworkConnectorImpl& connector,
                                                  platform::View* view) {
    if (sentToMainThread(this, m_alive, &connector, [this, answering = &connector, view] {
            adNetworkConnectorDidReceiveAdView(*answering, view);
        }))
        return;
    m_adManager->adRequestReturnsFromConnector(connector);
    if (&connector != m_adManager->currConnector())
        return;
    ++m_numAdsLoaded;
    m_later.performAfterDelay(0, [this, view] { transitionToView(view); });
    m_adManager->endRequest();
    m_adManager->reportExImpression(connector.networkConfig().nid, m_numAdsLoaded >= 2);
    if (m_delegate)
        m_delegate->gadmDidReceiveAd(*this);
}

void ADNMView::adNetworkConnectorDidFailAd(ADNMAdNetworkConnectorImpl& connector) {
    if (sentToMainThread(this, m_alive, &connector,
                         [this, answering = &connector] { adNetworkConnectorDidFailAd(*answering); }))
        return;
    m_adManager->adRequestReturnsFromConnector(connector);
    if (&connector != m_adManager->currConnector())
        return;
    m_adManager->endRequest();
    if (m_adManager->prioritizedAdNetCfgs().empty()) {
        notifyDelegateOfErrorWithCode(120, "No more ad networks to roll over");
        return;
    }
    m_adManager->checkAdManagerReachability();
}

void ADNMView::transitionToView(platform::View* view) {
    platform::View* old = currentAd();
    if (!view || view == old)
        return;
    view->setTag(kAdViewTag);
    // The banner keeps its own frame. Setting it outside any animation also ends a change still
    // running on the view from an earlier transition.
    view->setFrame(ownFrame(*view));
    view->setAlpha(view->alpha());
    if (!old) {
        addHostedSubview(*view);
        scheduleDidAnimate();
        return;
    }
    old->setTag(0);
    int type = transitionType();
    if (type == 0) {
        old->removeFromSuperview(); // the adapter keeps it; it only leaves the container
        addHostedSubview(*view);
        scheduleDidAnimate();
        return;
    }
    animateTransition(type, *old, *view);
}

int ADNMView::transitionType() {
    int type = m_adManager->config() ? m_adManager->config()->bannerAnimationType : 0;
    if (type == 8) {
        // A private generator: the choice of animation needs no secrecy, and the process's
        // shared generators stay untouched.
        static std::minstd_rand generator(static_cast<uint32_t>(ADNStatistics::randomUInt64()));
        type = static_cast<int>(generator() % 7) + 1;
    }
    if (type < 0 || type > 8)
        return 0;
    auto* connector = m_adManager->currConnector();
    if (connector && connector->adapter() && !connector->adapter()->isBannerAnimationOK(type))
        return 0;
    return type;
}

platform::Rect ADNMView::ownFrame(platform::View& view) {
    auto folded = std::find_if(m_foldedFrames.begin(), m_foldedFrames.end(),
                               [&view](const auto& entry) { return entry.first == &view; });
    if (folded == m_foldedFrames.end())
        return view.frame();
    platform::Rect frame = folded->second;
    m_foldedFrames.erase(folded);
    // A banner that left the container since is a new one at the same address.
    return view.superview() == this ? frame : view.frame();
}

void ADNMView::animateTransition(int type, platform::View& old, platform::View& view) {
    using platform::Rect;
    using platform::ViewAnimation;
    const double half = kTransitionDuration / 2;
    // A banner folded flat against one of its side edges.
    const auto edgeOf = [](Rect frame, bool right) {
        return Rect{right ? frame.x() + frame.width() : frame.x(), frame.y(), 0, frame.height()};
    };
    const Rect own = view.frame();
    const Rect oldOwn = ownFrame(old);
    // What is moved of the old banner moves on from where the screen shows it now.
    old.setFrame(old.presentationFrame());
    ViewAnimation::Options options{"ADNMAdTransition", kTransitionDuration, 0.0, this};
    auto end = [this, oldView = &old](bool) { transitionDidEnd(oldView); };
    switch (type) {
    case 1:
    case 2: {
        // The turn sweeps across from the side it is named after: from the left, the old banner
        // folds away onto its right edge and the new one unfolds out of its left edge, both
        // moving rightwards; from the right, the mirror image.
        const bool fromLeft = type == 1;
        m_foldedFrames.emplace_back(&old, oldOwn);
        view.setFrame(edgeOf(own, !fromLeft));
        addHostedSubview(view);
        ViewAnimation::animate({options.name, half, 0.0, this},
                               [&] { old.setFrame(edgeOf(oldOwn, fromLeft)); });
        ViewAnimation::animate(
            {options.name, half, half, this}, [&] { view.setFrame(own); }, end);
        return;
    }
    case 3:
        m_foldedFrames.emplace_back(&old, oldOwn);
        insertHostedSubview(view, 0);
        ViewAnimation::animate(
            options,
            [&] {
                old.setFrame({oldOwn.origin, {oldOwn.width(), 0}});
            },
            end);
        return;
    case 4:
        view.setFrame({own.origin, {own.width(), 0}});
        break;
    case 5:
        view.setFrame({-own.width(), own.y(), own.width(), own.height()});
        break;
    case 6:
        view.setFrame({bounds().width(), own.y(), own.width(), own.height()});
        break;
    default:
        view.setAlpha(0.0);
        break;
    }
    // The slides end at the container's left edge; the others give the banner its own frame.
    const Rect target = type == 5 || type == 6 ? Rect{0, own.y(), own.width(), own.height()} : own;
    addHostedSubview(view);
    ViewAnimation::animate(
        options,
        [&] {
            view.setFrame(target);
            if (type == 7)
                view.setAlpha(1.0);
        },
        end);
}

void ADNMView::transitionDidEnd(platform::View* old) {
    // The old banner may be gone with its adapter, or be the shown one again; only a banner
    // still here and no longer shown leaves.
    for (platform::View* child : subviews()) {
        if (child == old && child->tag() != kAdViewTag) {
            // The adapter keeps the banner and may show it again: it leaves unfolded.
            child->setFrame(ownFrame(*child));
            child->removeFromSuperview();
            break;
        }
    }
    std::erase_if(m_foldedFrames, [old](const auto& entry) { return entry.first == old; });
    if (!m_tearingDown && m_delegate)
        m_delegate->gadmDidAnimateToNewAdIn(*this);
}

void ADNMView::scheduleDidAnimate() {
    m_later.performAfterDelay(0, [this] {
        if (m_delegate)
            m_delegate->gadmDidAnimateToNewAdIn(*this);
    });
}

void ADNMView::userDidTap() {
    if (auto* connector = m_adManager->currConnector())
        m_adManager->reportExClick(connector->networkConfig().nid, m_numAdsLoaded >= 2);
}

ADNMInterstitial::ADNMInterstitial(std::shared_ptr<ADNMConfig> config, ADNMDelegate* delegate)
    : m_delegate(delegate), m_adManager(std::make_unique<ADNMAdManager>(delegate, std::move(config), this)) {}

ADNMInterstitial::~ADNMInterstitial() {
    m_adManager->setDelegate(nullptr);
    m_adManager->setAdUnit(nullptr);
}

void ADNMInterstitial::setDelegate(ADNMDelegate* delegate) {
    m_delegate = delegate;
    m_adManager->setDelegate(delegate);
}

void ADNMInterstitial::notifyDelegateOfError(ADNMError error) {
    m_adManager->lastError = std::move(error);
    if (m_delegate)
        m_delegate->gadmDidFailToReceiveInterstitial(*this, false);
}

void ADNMInterstitial::gadmDidBecomeReachable() {
    if (m_delegate)
        m_delegate->gadmDidFailToReceiveInterstitial(*this, true);
}

void ADNMInterstitial::getAdType(int type, ADNMAdNetworkConnectorImpl& connector) {
    if (type == ADNMConfig::kInterstitial)
        connector.getAdFromAdapterWithType(type);
}

void ADNMInterstitial::presentFromRootViewController(platform::ViewController* controller) {
    if (auto* connector = m_adManager->currConnector(); connector && connector->adapter())
        connector->adapter()->presentInterstitialFromRootViewController(controller);
}

void ADNMInterstitial::adNetworkConnectorDidReceiveInterstitial(ADNMAdNetworkConnectorImpl& connector) {
    if (sentToMainThread(this, m_alive, &connector, [this, answering = &connector] {
            adNetworkConnectorDidReceiveInterstitial(*answering);
        }))
        return;
    m_adManager->adRequestReturnsFromConnector(connector);
    if (&connector != m_adManager->currConnector())
        return;
    m_adManager->endRequest();
    m_adManager->reportExImpression(connector.networkConfig().nid, false);
    if (m_delegate)
        m_delegate->gadmDidReceiveInterstitial(*this);
}

void ADNMInterstitial::adNetworkConnectorDidFailInterstitial(ADNMAdNetworkConnectorImpl& connector) {
    if (sentToMainThread(this, m_alive, &connector, [this, answering = &connector] {
            adNetworkConnectorDidFailInterstitial(*answering);
        }))
        return;
    m_adManager->adRequestReturnsFromConnector(connector);
    if (&connector != m_adManager->currConnector())
        return;
    m_adManager->endRequest();
    if (m_adManager->prioritizedAdNetCfgs().empty()) {
        notifyDelegateOfErrorWithCode(120, "No more ad networks to roll over");
        return;
    }
    m_adManager->checkAdManagerReachability();
}

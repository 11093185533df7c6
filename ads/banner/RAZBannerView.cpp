/*
 * Runs the rotation as a loop around a one-shot timer: rotate() drops an expired banner, asks
 * getNextBanner() for a view, places it or slides it in, and arms the timer that calls rotate()
 * again. The first activate() builds the sources, later ones only resume; deActivate() keeps the
 * unspent seconds in timeLeft. Reports from the sources set the loaded and opened flags that
 * rotate() reads, and some of them rotate or restart the timer themselves. During a slide
 * shownBanner still names the outgoing view and nextBanner the incoming one, until
 * rotationFinished() swaps them.
 */
#include "ads/banner/RAZBannerView.h"

#include "ads/banner/RAZAdNetSource.h"
#include "ads/inhouse/AdvertSettings.h"
#include "ads/richmedia/RMBannerView.h"
#include "model/Config.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/OutletBinder.h"
#include "platform/ui/ViewAnimation.h"

#include <algorithm>
#include <cstdlib>

// activate() consults both factories only while activationDate is unset, so they must be set
// before a banner's first activation to have an effect on it.
std::function<std::unique_ptr<RAZAdSource>(RAZBannerView&)> RAZBannerView::platformBannerFactory;
std::function<std::unique_ptr<RAZAdSource>(RAZBannerView&, const std::string&)>
    RAZBannerView::adNetBannerFactory = RAZAdNetSource::make;

namespace {

constexpr platform::Rect kShown{0, 0, 320, 50};
constexpr platform::Rect kRight{320, 0, 320, 50};
constexpr platform::Rect kLeft{-320, 0, 320, 50};

double clockNow() {
    return platform::now().timeIntervalSinceReferenceDate();
}

} // namespace

RAZBannerView::RAZBannerView(Config& config_) : View(platform::Rect{0, 0, 320, 50}), config(&config_) {
    random = [] { return ::random(); };
    auto& center = platform::NotificationCenter::defaultCenter();
    m_observers.push_back(center.addObserver(this, platform::ApplicationNotifications::kDidEnterBackground,
                                             [this](auto&) { goneBackground(); }));
    m_observers.push_back(center.addObserver(this, platform::ApplicationNotifications::kWillEnterForeground,
                                             [this](auto&) { returnedFromBackground(); }));
}

RAZBannerView::~RAZBannerView() {
    // The observers, the timer and the slide all hold callbacks that capture this, so they are
    // ended before the views are taken apart.
    m_observers.clear();
    m_autorotateTimer.invalidate();
    platform::ViewAnimation::cancelAnimations(this);
    // The sources' views belong to their sources: let them go before those do.
    while (!subviews().empty())
        subviews().back()->removeFromSuperview();
    if (superview())
        removeFromSuperview();
}

void RAZBannerView::takeOut(platform::View* banner) {
    if (banner && banner->superview())
        (void)banner->removeFromSuperview(); // hosted: nothing comes back
}

// The frame is set before the view is added, so an incoming banner first appears at the start of
// its slide and not where its last one ended.
void RAZBannerView::place(platform::View& banner, platform::Rect frame) {
    takeOut(&banner);
    banner.setFrame(frame);
    addHostedSubview(banner);
}

void RAZBannerView::attachTo(platform::View* view) {
    if (superview()) {
        (void)removeFromSuperview();
        // Moving to another view pauses and resumes: with 4 s left before the next rotation,
        // deActivate() stores 4 and activate() below arms the timer with it. A null view just
        // leaves the banner detached and paused.
        deActivate();
    }
    if (view) {
        view->addHostedSubview(*this);
        activate();
    } else {
        deActivate();
    }
}

void RAZBannerView::activate() {
    if (!activationDate) {
        ourBanners = getOurBanners();
        if (platformBannerFactory)
            m_platformBanner = platformBannerFactory(*this);
        iAdBanner = m_platformBanner ? &m_platformBanner->view() : nullptr;
        // No ad unit configured: no AdNet banner.
        const std::string& unit = AdvertSettings::shared().adNetUnitId;
        if (adNetBannerFactory && !unit.empty())
            m_adNetBanner = adNetBannerFactory(*this, unit);
        adNetBanner = m_adNetBanner ? &m_adNetBanner->view() : nullptr;
        if (m_adNetBanner) {
            std::optional<std::array<float, 3>> location;
            // The position goes to an ad network only when the settings allow it.
            if (AdvertSettings::shared().adsMayUseLocation && config->recentGPSAccuracy > 0)
                location = std::array<float, 3>{static_cast<float>(config->recentGPSLatitude),
                                                static_cast<float>(config->recentGPSLongitude),
                                                static_cast<float>(config->recentGPSAccuracy)};
            m_adNetBanner->loadRequest(config->isMen ? 1 : 2, location);
        }
        // activationDate is still unset during this first turn, so getNextBanner() counts the own
        // banner as not ready, and its 15 s start only afterwards.
        rotate();
        activationDate = platform::now();
    } else {
        startRotationTimer();
    }
    if (iRmBanner)
        iRmBanner->reloadTimer().setAutoReloadEnabled(true);
}

void RAZBannerView::deActivate() {
    if (iRmBanner)
        iRmBanner->reloadTimer().setAutoReloadEnabled(false);
    stopRotationTimer();
}

void RAZBannerView::startRotationTimer() {
    m_autorotateTimer.invalidate();
    // Less than 0.1 s left counts as nothing left and gives a full turn: 3.2 waits 3.2 s, while
    // 0.05 or 0 waits 10 s. Callers that want a whole turn therefore set timeLeft to 0 first.
    double delay = timeLeft < 0.1 ? 10.0 : timeLeft;
    m_timerFireTime = clockNow() + delay;
    m_autorotateTimer = platform::Timer::scheduled(delay, false, [this] { rotate(); });
}

void RAZBannerView::stopRotationTimer() {
    if (m_autorotateTimer.isValid()) {
        // An overdue timer would give a negative rest, hence the floor at 0. A timer that is not
        // running leaves timeLeft alone, so stopping twice does not lose the stored rest.
        timeLeft = std::max(0.0, m_timerFireTime - clockNow());
        m_autorotateTimer.invalidate();
    }
}

double RAZBannerView::secondsToNextRotation() const {
    return m_autorotateTimer.isValid() ? m_timerFireTime - clockNow() : -1.0;
}

// The platform banner is asked afresh each time, the AdNet banner is judged by the flag its
// reports set, and any other shown view, the own banner included, does not expire.
bool RAZBannerView::isShownBannerExpired() const {
    if (shownBanner && shownBanner == iAdBanner)
        return !(m_platformBanner && m_platformBanner->isBannerLoaded());
    if (shownBanner && shownBanner == adNetBanner)
        return !isAdNetLoaded;
    return false;
}

void RAZBannerView::rotate() {
    nextBanner = nullptr;
    // With shownBanner cleared here, the replacement takes the branch below that places it
    // directly, without a slide.
    if (isShownBannerExpired()) {
        takeOut(shownBanner);
        shownBanner = nullptr;
    }
    bool opened = (shownBanner && shownBanner == static_cast<platform::View*>(iRmBanner) && isiRmOpened) ||
                  (shownBanner && shownBanner == adNetBanner && isAdNetOpened) ||
                  (shownBanner && shownBanner == iAdBanner && isiAdOpened);
    if (opened || !isActive()) {
        // Held: an open page, or no superview; tried again in a second.
        timeLeft = 1.0;
        startRotationTimer();
        return;
    }
    nextBanner = getNextBanner();
    if (shownBanner) {
        // Drawing the banner already on show, or none at all, leaves the screen as it is and only
        // starts another turn.
        if (nextBanner && nextBanner != shownBanner) {
            place(*nextBanner, kRight);
            platform::View* incoming = nextBanner;
            platform::View* outgoing = shownBanner;
            platform::ViewAnimation::animate(
                {.name = "rotate", .owner = this},
                [incoming, outgoing] {
                    incoming->setFrame(kShown);
                    outgoing->setFrame(kLeft);
                },
                [this, outgoing, incoming](bool) {
                    // Another rotate may have started during the slide; finishing this one then
                    // would make the wrong banner (or none) the shown one while one is on screen.
                    if (shownBanner == outgoing && nextBanner == incoming)
                        rotationFinished();
                });
        }
    } else if (nextBanner) {
        shownBanner = nextBanner;
        nextBanner = nullptr;
        place(*shownBanner, kShown);
    }
    // Clears what a hold or a pause left behind, so that the next turn lasts the full 10 s,
    // counted from the start of the slide.
    timeLeft = 0.0;
    startRotationTimer();
    if (delegate)
        delegate->bannerStateChanged(*this);
}

// Expects the slide's end state, with nextBanner already on screen. The outgoing view has to be
// taken out before shownBanner is overwritten, as nothing else here names it.
void RAZBannerView::rotationFinished() {
    takeOut(shownBanner);
    shownBanner = nextBanner;
    shownBannerDate = platform::now();
    nextBanner = nullptr;
}

void RAZBannerView::resetCycle() {
    ourBannersCollected = iAdBannersCollected = iRmBannersCollected = adNetBannersCollected = 0;
    cycleCollected = 0;
}

// Picks the view for the next turn, or null when no source can show. Example with no network
// banners, all counts at 0 and the own banner ready: two misses bring cycleCollected to 2 and
// choosing the own banner makes it 3. The next call adds two misses, reaching 5, and skips the own
// banner as already used; with no candidates it resets the counts and returns null, so the own
// banner stays on show. The call after that starts a new cycle and may choose it again.
platform::View* RAZBannerView::getNextBanner() {
    if (cycleCollected >= 5)
        resetCycle();
    std::vector<platform::View*> candidates;
    if (iAdBannersCollected <= 1) {
        if (iAdBanner && m_platformBanner->isBannerLoaded())
            candidates.push_back(iAdBanner);
        else {
            ++cycleCollected;
            ++iAdBannersCollected;
        }
    }
    if (adNetBannersCollected <= 1) {
        if (adNetBanner && isAdNetLoaded)
            candidates.push_back(adNetBanner);
        else {
            ++cycleCollected;
            ++adNetBannersCollected;
        }
    }
    if (ourBannersCollected == 0) {
        bool ready = ourBanners && !ourBanners->empty() && activationDate &&
                     platform::now().timeIntervalSince(*activationDate) >= 15.0;
        if (ready)
            candidates.insert(candidates.end(), ourBanners->begin(), ourBanners->end());
        else {
            ++cycleCollected;
            ++ourBannersCollected;
        }
    }
    if (candidates.empty()) {
        resetCycle();
        return nullptr;
    }
    platform::View* chosen = candidates.size() == 1
                                 ? candidates[0]
                                 : candidates[getRandomBelow(static_cast<uint32_t>(candidates.size()))];
    if (chosen == iAdBanner)
        ++iAdBannersCollected;
    else if (chosen == static_cast<platform::View*>(iRmBanner))
        ++iRmBannersCollected;
    else if (chosen == adNetBanner)
        ++adNetBannersCollected;
    else if (ourBanners && std::find(ourBanners->begin(), ourBanners->end(), chosen) != ourBanners->end())
        ++ourBannersCollected;
    ++cycleCollected;
    return chosen;
}

// Draws evenly from 0 to n - 1 by rejection, where a plain remainder by n could favour the low
// values. m is the smallest power of two, from 2 up, that is not below n. For n = 3, m is 4: a
// draw of 7 leaves 3 and is thrown away, a draw of 6 leaves 2 and is returned. A replacement for
// random must sooner or later give a remainder below n, or the loop does not end.
uint32_t RAZBannerView::getRandomBelow(uint32_t n) {
    if (n <= 1)
        return 0;
    uint64_t m = 1;
    do
        m *= 2;
    while (m < n);
    while (true) {
        uint64_t r = static_cast<uint64_t>(random()) % m;
        if (r < n)
            return static_cast<uint32_t>(r);
    }
}

void RAZBannerView::bindOutlets(platform::OutletBinder& b) {
    b.outlet("upgradeView", upgradeView);
    b.outlet("upgradeDescLabel", upgradeDescLabel);
    b.outlet("upgradeDesc2Label", upgradeDesc2Label);
    b.outlet("upgradeDesc3Label", upgradeDesc3Label);
    b.action("openPaidEditionPage", [this](platform::Control&) { openPaidEditionPage(); });
}

// The interface is loaded with this object as its owner, and upgradeView tells whether that has
// been done. If loading fails or leaves upgradeView unset, the list is empty and the own banner
// counts as not ready in each cycle.
std::vector<platform::View*> RAZBannerView::getOurBanners() {
    if (!upgradeView) {
        auto loaded = platform::InterfaceLoader::load("raz_RAZBannerView", *this);
        if (!loaded) {
            platform::log("RAZBannerView: " + loaded.error().message);
            return {};
        }
        m_nib = std::move(*loaded);
        auto& bundle = platform::Bundle::main();
        const std::pair<platform::Label*, const char*> lines[] = {{upgradeDescLabel, "BANNER__ Text1"},
                                                                  {upgradeDesc2Label, "BANNER__ Text2"},
                                                                  {upgradeDesc3Label, "BANNER__ Text3"}};
        for (const auto& [label, key] : lines)
            if (label)
                label->setText(bundle.localizedStringForKey(key, ""));
    }
    if (!upgradeView)
        return {};
    return {upgradeView};
}

void RAZBannerView::openPaidEditionPage() {
    const platform::Value* address =
        platform::Bundle::main().objectForInfoDictionaryKey("ZZSiblingProductStoreAddress");
    if (address && address->isString())
        platform::Application::shared().openURL(address->asString());
}

void RAZBannerView::goneBackground() {
    deActivate();
}

void RAZBannerView::returnedFromBackground() {
    // A banner that is on show resumes rotating where it stopped.
    if (!activationDate || isActive())
        activate();
}

// Gives the banner a whole new turn after a page over it has closed, instead of the one-second
// retry that rotate() uses while the page is open.
void RAZBannerView::restart() {
    if (isActive()) {
        timeLeft = 0.0;
        startRotationTimer();
    }
}

void RAZBannerView::bannerViewDidLoadAd() {
    platform::log("Did receive iAd banner");
    // Only an empty banner is filled at once; otherwise the new advert waits for its turn.
    if (!shownBanner)
        rotate();
}

void RAZBannerView::bannerViewDidFailToReceiveAd(const std::string& error) {
    platform::log("Error iAd banner retrieval: " + error);
    if (shownBanner && shownBanner == iAdBanner) {
        shownBannerDate.reset();
        rotate();
    }
}

bool RAZBannerView::bannerViewActionShouldBegin() {
    // Holds the rotation until bannerViewActionDidFinish() clears it, so the banner is not slid
    // away under its open page.
    isiAdOpened = true;
    return true;
}

void RAZBannerView::bannerViewActionDidFinish() {
    isiAdOpened = false;
    restart();
}

void RAZBannerView::onReceiveAd(RMAdDownloaderProtocol&, const RMReceivedBanner& banner) {
    // Status 1 is the one treated as a failure; every other value counts as a received banner.
    if (banner.status == 1) {
        platform::log("Error iRm banner retrieval: " + banner.errorMessage);
        isiRmLoaded = false;
    } else {
        platform::log("Did receive iRm banner");
        isiRmLoaded = true;
    }
}

void RAZBannerView::landingPageWillBeDisplayed() {
    isiRmOpened = true;
}

void RAZBannerView::landingPageHasBeenClosed() {
    isiRmOpened = false;
    restart();
}

void RAZBannerView::adViewDidReceiveAd() {
    isAdNetLoaded = true;
    platform::log("Did receive adNet banner");
    if (!shownBanner)
        rotate();
}

void RAZBannerView::adViewDidFailToReceiveAd(const std::string& error) {
    // Must be cleared before rotate() runs: isShownBannerExpired() reads it, and that is what
    // makes rotate() take the failed banner off the screen.
    isAdNetLoaded = false;
    platform::log("Error adNet banner retrieval: " + error);
    if (shownBanner && shownBanner == adNetBanner) {
        shownBannerDate.reset();
        rotate();
    }
}

void RAZBannerView::adViewWillPresentScreen() {
    isAdNetOpened = true;
}

void RAZBannerView::adViewDidDismissScreen() {
    isAdNetOpened = false;
    restart();
}

#include "ads/inhouse/GMPRTAdvertController.h"

#include "ads/inhouse/RTAdvertService.h"
#include "model/Config.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/OutletBinder.h"
#include "platform/ui/ViewAnimation.h"

#include <algorithm>

namespace {

std::string localized(const char* key) {
    return platform::Bundle::main().localizedStringForKey(key, "");
}

// Days compared by their calendar fields in the local zone, so a zone whose clock skips midnight
// still compares.
bool sameCalendarDay(platform::Date a, platform::Date b) {
    auto x = platform::Calendar::components(a);
    auto y = platform::Calendar::components(b);
    return x.year == y.year && x.month == y.month && x.day == y.day;
}

// Every pager alive, for the device's "adverts wait". Main thread.
std::vector<const GMPRTAdvertController*>& pagers() {
    static auto* list = new std::vector<const GMPRTAdvertController*>();
    return *list;
}

} // namespace

GMPRTAdvertController::GMPRTAdvertController(Config& config_) : config(&config_) {
    pagers().push_back(this);
}

GMPRTAdvertController::~GMPRTAdvertController() {
    std::erase(pagers(), this);
    RTAdvertService::removeDelegate(this);
    // A check still running leaves no overlay or indicator behind.
    if (m_checking) {
        platform::post(note::hideBusyIndicator);
        platform::post(note::popNetworkIndicatorStack);
    }
    ads.reset();
    unloadNib();
}

void GMPRTAdvertController::loadView() {
    auto root = std::make_unique<platform::View>(platform::Rect{0, 0, 320, 416});
    root->setBackgroundColor(platform::Color{0.08, 0.09, 0.1, 1.0});
    setView(std::move(root));
}

void GMPRTAdvertController::bindOutlets(platform::OutletBinder& b) {
    b.outlet("view", m_nibView);
    b.outlet("toolbar", toolbar);
    b.outlet("backButton", backButton);
    b.outlet("buyButton", buyButton);
    b.outlet("title", title);
    b.outlet("text", text);
    b.outlet("adImage", adImage);
    b.outlet("scrollView", scrollView);
    b.action("back", [this](platform::Control&) { back(); });
    b.action("buy", [this](platform::Control&) { buy(); });
}

void GMPRTAdvertController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // The navigation bar is hidden while the pager shows: under it only 387 points are left above
    // the tab bar, where the 333-point pictures, the advert's two lines and the toolbar need 416,
    // so Back and Buy would lie under the tab bar, out of reach. The toolbar has its own Back.
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(true, animated);
    if (isNibLoaded) {
        refresh();
        return;
    }
    platform::post(note::showBusyIndicator);
    m_later.performAfterDelay(0.2, [this] { loadNibBackground(); });
}

void GMPRTAdvertController::loadNibBackground() {
    auto loaded = platform::InterfaceLoader::load("raz_RTAdvertController", *this);
    if (!loaded) {
        platform::log("GMPRTAdvertController: " + loaded.error().message);
    } else {
        m_nib = std::move(*loaded);
        for (auto& owned : m_nib->views)
            topUIObjects.push_back(owned.get());
        for (auto& owned : m_nib->views)
            if (owned.get() == m_nibView || (!m_nibView && owned)) {
                m_nibView = view().addSubview(std::move(owned));
                break;
            }
        if (scrollView)
            scrollView->setDelegate(this);
    }
    isNibLoaded = true;
    platform::post(note::hideBusyIndicator);
    refresh();
    // The first visit's check, held back by viewDidAppear until now.
    if (isViewVisible)
        refreshAds();
}

void GMPRTAdvertController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    isViewVisible = true;
    // The navigation controller sends viewDidAppear straight after viewWillAppear, before the
    // interface has loaded. A check started now would put its busy overlay up only for the
    // interface load's "hideBusyIndicator" 0.2 s later to take it down, leaving the check running
    // with no overlay and no Cancel. So the check starts once the interface is in, after that hide.
    if (isNibLoaded)
        refreshAds();
}

void GMPRTAdvertController::viewWillDisappear(bool animated) {
    isViewVisible = false;
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(false, animated);
    ViewController::viewWillDisappear(animated);
}

void GMPRTAdvertController::back() {
    if (auto* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void GMPRTAdvertController::buy() {
    platform::post(note::playClick);
    // No advert on show (none on disk, or a list that has just shrunk): nothing to open.
    if (!ads || currentAd >= ads->size())
        return;
    // Only links the service gave as http(s); getAdverts leaves others empty.
    const std::string& url = (*ads)[currentAd].buyUrl;
    if (!url.empty())
        platform::Application::shared().openURL(url);
}

std::optional<platform::Date> GMPRTAdvertController::nextCheckAtInterfaceLoad() {
    std::optional<platform::Date> first;
    for (const GMPRTAdvertController* pager : pagers()) {
        if (!pager->isViewVisible || !pager->dayCheckDue())
            continue;
        auto load = pager->m_later.nextCallDate();
        if (load && (!first || *load < *first))
            first = load;
    }
    return first;
}

bool GMPRTAdvertController::dayCheckDue() const {
    // One check at a time: a second would put the overlay and the indicator up twice and take
    // them down once.
    if (m_checking)
        return false;
    return !config->prevAdsCheckDate || !sameCalendarDay(*config->prevAdsCheckDate, platform::now());
}

void GMPRTAdvertController::refreshAds() {
    if (!dayCheckDue())
        return;
    config->busyLabelTop = localized("more__ Refreshing data");
    config->busyLabelBottom = localized("more__ Please wait...");
    config->busyLabelButton = localized("more__ Cancel");
    m_checking = true;
    platform::post(note::showBusyIndicator);
    m_cancelObserver = platform::NotificationCenter::defaultCenter().addObserver(
        this, note::busyCancelled, [this](auto&) { adsLoadFinished(); });
    platform::post(note::pushNetworkIndicatorStack);
    RTAdvertService::checkNewAdvertsScreensWithDelegate(this);
}

void GMPRTAdvertController::didDownloadedNewAdverts() {
    config->prevAdsCheckDate = platform::now();
    config->saveState();
    if (m_checking) {
        adsLoadFinished();
        return;
    }
    // A late report after a cancel, or a block another screen fetched.
    ads = RTAdvertService::getAdverts();
    currentAd = 0;
    refresh();
}

void GMPRTAdvertController::didFailedDownloadNewAdvertsWithError(const platform::Error& error) {
    // "Nothing new" is a finished check: the day's check is done. Other failures retry on the
    // next appearance.
    if (error.code == RTAdvertService::kErrorNoNewAdverts) {
        config->prevAdsCheckDate = platform::now();
        config->saveState();
    }
    if (m_checking)
        adsLoadFinished();
}

void GMPRTAdvertController::adsLoadFinished() {
    // A late report after the user cancelled: the cancel already hid the overlay and popped the
    // network indicator, so hiding and popping again would take down another screen's overlay or
    // indicator that is up by then.
    if (!m_checking)
        return;
    m_checking = false;
    platform::post(note::hideBusyIndicator);
    m_cancelObserver.reset();
    ads = RTAdvertService::getAdverts();
    currentAd = 0;
    platform::post(note::popNetworkIndicatorStack);
    refresh();
}

void GMPRTAdvertController::refresh() {
    if (!ads) {
        ads = RTAdvertService::getAdverts();
        currentAd = 0;
    }
    if (currentAd >= ads->size())
        currentAd = 0;
    if (!scrollView)
        return;
    while (!scrollView->subviews().empty())
        scrollView->subviews().back()->removeFromSuperview();
    size_t n = ads->size();
    if (n == 0) {
        if (buyButton)
            buyButton->setEnabled(false);
        if (text)
            text->setHidden(true);
        if (title)
            title->setHidden(true);
        return;
    }
    if (buyButton)
        buyButton->setEnabled(true);
    if (text)
        text->setHidden(false);
    if (title)
        title->setHidden(false);
    double width = kPageWidth * static_cast<double>(n) + 68.0;
    // No content size: the right inset alone makes the row scrollable, by one page less than
    // there are adverts on a 320-point scroll view.
    scrollView->setContentInset({0, 0, 0, width});
    auto* container =
        scrollView->addSubview(std::make_unique<platform::View>(platform::Rect{0, 0, width, 333}));
    for (size_t i = 0; i < n; ++i) {
        platform::Rect frame{kPageWidth * static_cast<double>(i) + 49, 0, 222, 333};
        auto picture = std::make_unique<platform::ImageView>(frame);
        if (!(*ads)[i].portraitImage.empty()) {
            if (auto image = platform::Image::fromFile((*ads)[i].portraitImage))
                picture->setImage(*image);
            else
                platform::log("GMPRTAdvertController: " + image.error().message);
        }
        container->addSubview(std::move(picture));
        auto button = std::make_unique<platform::Button>(frame);
        button->setAccessibilityIdentifier("advertPage" + std::to_string(i));
        button->setShowsTouchWhenHighlighted(true);
        button->addTarget(
            this, [this](platform::Control&) { buy(); }, platform::ControlEvent::TouchUpInside);
        container->addSubview(std::move(button));
    }
    updateCurrentAdInfo();
}

void GMPRTAdvertController::scrollViewWillBeginDragging(platform::ScrollView& sv) {
    startDragX = static_cast<float>(sv.contentOffset().x);
}

void GMPRTAdvertController::scrollViewDidEndDragging(platform::ScrollView&, bool willDecelerate) {
    if (!willDecelerate)
        changeAd();
}

void GMPRTAdvertController::scrollViewWillBeginDecelerating(platform::ScrollView&) {
    changeAd();
}

void GMPRTAdvertController::changeAd() {
    if (!scrollView || !ads)
        return;
    if (scrollView->contentOffset().x < startDragX && currentAd != 0)
        --currentAd;
    if (scrollView->contentOffset().x > startDragX && currentAd + 1 < ads->size())
        ++currentAd;
    platform::ScrollView* sv = scrollView;
    double x = kPageWidth * currentAd;
    platform::ViewAnimation::animate({.name = "changeAd", .owner = this}, [sv, x] {
        sv->setContentOffset({x, 0});
    });
    updateCurrentAdInfo();
}

void GMPRTAdvertController::updateCurrentAdInfo() {
    if (!ads || currentAd >= ads->size())
        return;
    layOutTexts((*ads)[currentAd].advertHeader, (*ads)[currentAd].advertText);
}

void GMPRTAdvertController::releaseMemory() {
    if (!isViewVisible)
        unloadNib();
}

void GMPRTAdvertController::unloadNib() {
    m_later.cancelPreviousPerformRequests();
    platform::ViewAnimation::cancelAnimations(this);
    if (scrollView)
        scrollView->setDelegate(nullptr);
    toolbar = nullptr;
    backButton = nullptr;
    buyButton = nullptr;
    title = nullptr;
    text = nullptr;
    adImage = nullptr;
    topUIObjects.clear();
    m_textBand.reset();
    scrollView = nullptr;
    if (m_nibView)
        m_nibView->removeFromSuperview();
    m_nibView = nullptr;
    m_nib.reset();
    isNibLoaded = false;
}

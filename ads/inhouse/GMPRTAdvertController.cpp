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
#include <sstream>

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

// The text in lines that fit `width`, broken between words, or inside a word wider than a line.
std::string wrapped(const std::string& text, const platform::Font& font, double width) {
    auto fits = [&](std::string_view s) { return font.measure(s).width <= width; };
    std::string out, line, word;
    std::istringstream words(text);
    while (words >> word) {
        std::string candidate = line.empty() ? word : line + " " + word;
        if (fits(candidate)) {
            line = std::move(candidate);
            continue;
        }
        if (!line.empty())
            out += line + "\n";
        while (word.size() > 1 && !fits(word)) {
            size_t n = word.size() - 1;
            while (n > 1 && (!fits(std::string_view(word).substr(0, n)) ||
                             (static_cast<unsigned char>(word[n]) & 0xC0) == 0x80))
                --n;
            out += word.substr(0, n) + "\n";
            word.erase(0, n);
        }
        line = word;
    }
    return out + line;
}

} // namespace

GMPRTAdvertController::GMPRTAdvertController(Config& config_) : config(&config_) {}

GMPRTAdvertController::~GMPRTAdvertController() {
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
    b.outlet("scrollView", scrollView);
    b.action("back", [this](platform::Control&) { back(); });
    b.action("buy", [this](platform::Control&) { buy(); });
}

void GMPRTAdvertController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // The pager brings its own toolbar with a back button, and needs the room.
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
}

void GMPRTAdvertController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    isViewVisible = true;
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
    if (!ads || currentAd >= ads->size())
        return;
    // Only links the service gave as http(s); getAdverts leaves others empty.
    const std::string& url = (*ads)[currentAd].buyUrl;
    if (!url.empty())
        platform::Application::shared().openURL(url);
}

void GMPRTAdvertController::refreshAds() {
    if (m_checking)
        return;
    if (config->prevAdsCheckDate && sameCalendarDay(*config->prevAdsCheckDate, platform::now()))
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
    if (!m_checking)
        return; // a late report after the user cancelled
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
    scrollView->setContentInset({0, 0, 0, width});
    scrollView->setContentSize(
        {scrollView->bounds().size.width + kPageWidth * static_cast<double>(n - 1), 333});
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

void GMPRTAdvertController::layOutTexts(const std::string& header, const std::string& body) {
    if (!title || !text)
        return;
    if (!m_textBand) {
        // The nib's frames and fonts are the most the two labels take.
        platform::Rect top = title->frame(), bottom = text->frame();
        m_textBand = platform::Rect{top.x(), top.y(), top.width(), bottom.maxY() - top.y()};
        m_titleFont = title->font();
        m_textFont = text->font();
    }
    // Long texts shrink, then wrap, until both fit the band: none is cut.
    platform::Rect band = *m_textBand;
    platform::Font titleFont = m_titleFont, textFont = m_textFont;
    std::string titleLines, textLines;
    double titleHeight = 0, textHeight = 0;
    for (double less = 0;; less += 0.5) {
        titleFont.size = std::max(kSmallestTitle, m_titleFont.size - less);
        textFont.size = std::max(kSmallestText, m_textFont.size - less);
        titleLines = wrapped(header, titleFont, band.width() * kDrawnWidthMargin);
        textLines = wrapped(body, textFont, band.width() * kDrawnWidthMargin);
        titleHeight = titleLines.empty() ? 0 : titleFont.measure(titleLines).height;
        textHeight = textLines.empty() ? 0 : textFont.measure(textLines).height;
        bool smallest = titleFont.size <= kSmallestTitle && textFont.size <= kSmallestText;
        if (titleHeight + textHeight <= band.height() || smallest)
            break;
    }
    // Texts longer than even the smallest fonts allow rise over the foot of the pictures.
    if (titleHeight + textHeight > band.height()) {
        double over = titleHeight + textHeight - band.height();
        band = {band.x(), std::max(0.0, band.y() - over), band.width(), titleHeight + textHeight};
    }
    title->setFont(titleFont);
    title->setText(titleLines);
    title->setFrame({band.x(), band.y(), band.width(), titleHeight});
    text->setFont(textFont);
    text->setText(textLines);
    text->setFrame({band.x(), band.y() + titleHeight, band.width(), band.height() - titleHeight});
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
    m_textBand.reset();
    scrollView = nullptr;
    if (m_nibView)
        m_nibView->removeFromSuperview();
    m_nibView = nullptr;
    m_nib.reset();
    isNibLoaded = false;
}

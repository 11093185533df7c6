#include "ads/richmedia/ORMMAConnector.h"

#include "ads/richmedia/RMBannerView.h"
#include "ads/richmedia/RMButtonImages.h"
#include "ads/richmedia/RMGlobalSettings.h"
#include "ads/richmedia/RMLogger.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/DeviceOrientation.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/web/URLResolution.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

bool endsWith(const std::string& s, const char* suffix) {
    std::string_view sv(suffix);
    return s.size() >= sv.size() && s.compare(s.size() - sv.size(), sv.size(), sv) == 0;
}

// The device's way of being held in degrees, or -1 for one that is no turn of the screen (face
// up, face down, unknown).
int degreesOf(int deviceOrientation) {
    switch (deviceOrientation) {
    case 1:
        return 0;
    case 2:
        return 180;
    case 3: // landscape left: the home button on the right
        return 270;
    case 4:
        return 90;
    default:
        return -1;
    }
}

int whole(double v) {
    return v > -1e6 && v < 1e6 ? static_cast<int>(v) : 0;
}

// The view's frame in the coordinates of one of its ancestors.
platform::Rect rectIn(const platform::View& view, const platform::View* ancestor) {
    platform::Rect r = view.frame();
    for (const platform::View* v = view.superview(); v && v != ancestor; v = v->superview()) {
        r.origin.x += v->frame().origin.x - v->bounds().origin.x;
        r.origin.y += v->frame().origin.y - v->bounds().origin.y;
    }
    return r;
}

} // namespace

std::string ORMMAConnector::bannerStateString(int32_t state) {
    static const char* texts[] = {"unknown", "default",      "expanded",    "resized",
                                  "hidden",  "loadingVideo", "playingVideo"};
    return state >= 0 && state <= 6 ? texts[state] : "";
}

ORMMAConnector::ORMMAConnector(RMBannerView& bannerView) : m_banner(bannerView) {
    m_orientationToken = platform::NotificationCenter::defaultCenter().addObserver(
        this, platform::DeviceOrientation::kDidChange,
        [this](const platform::Notification&) { orientationChanged(); });
    mLastOrientation = std::max(0, degreesOf(platform::DeviceOrientation::shared().orientation()));
}

ORMMAConnector::~ORMMAConnector() {
    platform::ViewAnimation::cancelAnimations(this);
    if (bannerState == Expanded && m_ormmaView && m_ormmaView->superview() != &m_banner) {
        // The page belongs to the banner: take it back out of the master view.
        m_ormmaView->delegate = nullptr;
        m_ormmaView->removeFromSuperview();
        m_ormmaView = nullptr;
    }
    if (m_closeButton)
        m_closeButton->removeFromSuperview();
}

void ORMMAConnector::setOrmmaView(platform::WebView* view) {
    m_ormmaView = view;
    isORMMA = false;
    bannerState = Unknown;
}

platform::View* ORMMAConnector::findMasterView() const {
    platform::View* parent = m_banner.superview();
    if (!parent || !parent->superview())
        return &m_banner;
    platform::View* master = parent;
    while (master->superview() && master->superview()->superview())
        master = master->superview();
    return master;
}

bool ORMMAConnector::statusBarCoversTop() {
    return !runningOnPad() && !platform::Application::shared().isStatusBarHidden();
}

bool ORMMAConnector::isLandScape(int degrees) {
    return (degrees - 90) % 180 == 0;
}

platform::Rect ORMMAConnector::masterRect() const {
    platform::View* master = m_masterView ? m_masterView : findMasterView();
    platform::Rect bounds = master->bounds();
    if (statusBarCoversTop())
        return {0, 20, bounds.width(), bounds.height() - 20};
    return bounds;
}

platform::Rect ORMMAConnector::defaultRect() const {
    if (m_ormmaView && m_ormmaView->superview() == &m_banner)
        return rectIn(*m_ormmaView, m_masterView);
    return m_masterView == &m_banner ? m_banner.bounds() : rectIn(m_banner, m_masterView);
}

void ORMMAConnector::webViewFinishedLoad(bool isRichMedia) {
    bannerState = Default;
    m_masterView = findMasterView();
    if (m_ormmaView)
        mDefaultRect = defaultRect();
    if (!isRichMedia)
        return;
    platform::Rect master = masterRect();
    char buffer[512];
    std::snprintf(
        buffer, sizeof buffer,
        "window.ormmaview.fireChangeEvent({ state: 'default', size: { width: %d, height: %d }, maxSize: { "
        "width: %d, height: %d }, screenSize: { width: %d, height: %d }, defaultPosition: { x: %d, y: %d, "
        "width: %d, height: %d }, orientation:%d , supports: ['level-1','screen','orientation'] });",
        whole(m_banner.frame().size.width), whole(m_banner.frame().size.height), whole(master.size.width),
        whole(master.size.height), whole(master.size.width), whole(master.size.height),
        whole(mDefaultRect.origin.x), whole(mDefaultRect.origin.y), whole(mDefaultRect.size.width),
        whole(mDefaultRect.size.height), mLastOrientation);
    injectJavaScript(buffer);
}

void ORMMAConnector::orientationChanged() {
    const int degrees = degreesOf(platform::DeviceOrientation::shared().orientation());
    if (degrees < 0 || degrees == mLastOrientation)
        return;
    m_masterView = findMasterView();
    std::string event = "window.ormmaview.fireChangeEvent({";
    if (isLandScape(degrees) != isLandScape(mLastOrientation)) {
        mDefaultRect = defaultRect();
        const platform::Rect master = masterRect();
        event += platform::format("maxSize: { width: %d, height: %d }", whole(master.size.width),
                                  whole(master.size.height));
        event += platform::format(", screenSize: { width: %d, height: %d }", whole(master.size.width),
                                  whole(master.size.height));
        event += platform::format(", defaultPosition: { x: %d, y: %d, width: %d, height: %d },",
                                  whole(mDefaultRect.origin.x), whole(mDefaultRect.origin.y),
                                  whole(mDefaultRect.size.width), whole(mDefaultRect.size.height));
    }
    mLastOrientation = degrees;
    event += platform::format(" orientation:%d", degrees) + "});";
    injectJavaScript(event);
}

void ORMMAConnector::injectJavaScript(const std::string& script) {
    if (bannerState == Unknown || !m_ormmaView)
        return;
    RMLogger::debug("Injecting script: " + script);
    m_ormmaView->stringByEvaluatingJavaScriptFromString("javascript:" + script);
}

std::string ORMMAConnector::confirmedKind(const std::string& url) const {
    static const std::pair<const char*, const char*> kinds[] = {
        {"http://maps.google.com/maps", "Map Service"},
        {"https://maps.google.com/maps", "Map Service"},
        {"http://itunes.apple.com/", "AppStore"},
        {"https://itunes.apple.com/", "AppStore"},
        {"http://phobos.apple.com/", "iTunes"},
        {"itms://", "iTunes"},
        {"itms-apps://", "AppStore"}, // the store's own scheme; asks the user like the others
        {"sms:", "SMS"},
        {"tel:", "Phone"},
    };
    for (const auto& [prefix, kind] : kinds)
        if (startsWith(url, prefix))
            return kind;
    std::string scheme = platform::urlScheme(url);
    if (scheme == "http" || scheme == "https")
        for (const char* video : {".3gp", ".mp4", ".mpv", ".avi", ".mov"})
            if (endsWith(url, video))
                return "Video";
    return {};
}

bool ORMMAConnector::parseORMMAResponse(const std::string& url, platform::WebViewNavigationType type) {
    if (startsWith(url, "rmedia://legacyExpand")) {
        if (!isORMMA && bannerState == Default) {
            expandViewWithAnimation(true);
            injectJavaScript("rmedia_bridge.expandLegacy = function() {}");
        }
        return false;
    }
    if (startsWith(url, "rmedia://expand")) {
        std::vector<std::string> parts;
        for (size_t start = 0;;) {
            size_t slash = url.find('/', start);
            parts.push_back(
                url.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
            if (slash == std::string::npos)
                break;
            start = slash + 1;
        }
        if (parts.size() < 7) {
            expandViewWithAnimation(true);
            return false;
        }
        // Whole points: the leading integer of each part, as "12.7px" reads 12.
        auto number = [](const std::string& s) {
            const long value = std::strtol(s.c_str(), nullptr, 10);
            return static_cast<double>(std::clamp(value, long{INT_MIN}, long{INT_MAX}));
        };
        platform::Rect target{number(parts[3]), number(parts[4]), number(parts[5]), number(parts[6])};
        if (statusBarCoversTop() && target.origin.y < 20)
            target.origin.y = 20;
        expandViewWithRect(target, true);
        return false;
    }
    if (startsWith(url, "rmedia://close")) {
        closeViewWithAnimation(true);
        return false;
    }
    if (startsWith(url, "rmedia://foundORMMAAd")) {
        RMLogger::debug("Found ORMMA Ad!");
        isORMMA = true;
        injectJavaScript("rmedia_bridge.expandLegacy = function() {}");
        return false;
    }
    if (startsWith(url, "rmedia://open")) {
        // What a page asks to open goes through the same checks, and waits for the user's yes.
        std::string target = url.size() > 14 ? url.substr(14) : std::string();
        std::string kind = confirmedKind(target);
        std::string scheme = platform::urlScheme(target);
        if (kind.empty() && (scheme == "http" || scheme == "https"))
            kind = "Web";
        if (!kind.empty())
            showAlertViewWithTitle(kind, target);
        return false;
    }
    if (startsWith(url, "rmedia://hide")) {
        if (bannerState != Hidden) {
            m_preHiddenState = bannerState;
            bannerState = Hidden;
            m_banner.setHidden(true);
            injectJavaScript("ormmaview.fireChangeEvent({ state: 'hidden' });");
        }
        return false;
    }
    if (startsWith(url, "rmedia://show")) {
        if (bannerState == Hidden) {
            m_banner.setHidden(false);
            bannerState = m_preHiddenState;
            injectJavaScript("ormmaview.fireChangeEvent({ state: '" + bannerStateString(bannerState) +
                             "' });");
        }
        return false;
    }
    if (startsWith(url, "rmedia://"))
        return false;
    if (std::string kind = confirmedKind(url); !kind.empty()) {
        if (kind == "Video" && bannerState != Default)
            closeViewWithAnimation(false);
        showAlertViewWithTitle(kind, url);
        return false;
    }
    // Landing pages over https as well as http.
    std::string scheme = platform::urlScheme(url);
    if (scheme != "http" && scheme != "https")
        return false;
    // A web link opens the landing page only when the user tapped it. An ad page that moves
    // itself (a redirect script, a timer, a frame) would otherwise expand over the whole screen
    // unasked: content from the ad server taking the screen by itself is its input handled unsafely,
    // so such a navigation is refused in every state. A tapped link goes on as usual: expanded
    // from the banner, loaded in place when already expanded or hidden.
    if (type != platform::WebViewNavigationType::LinkClicked) {
        if (!m_landingURL.empty() && url == m_landingURL) {
            m_landingURL.clear(); // the landing page the user agreed to
            return true;
        }
        // A text ad's page follows its own click-through by script when it is touched: that one
        // opens the landing page once the user agrees. Any other page that moves itself gets
        // nowhere.
        const auto& ad = m_banner.lastReceivedBanner();
        if (ad && !ad->clickUrl.empty() && url == ad->clickUrl) {
            showAlertViewWithTitle("Web", url);
            m_landingPending = true;
        }
        return false;
    }
    if (bannerState == Default)
        expandViewWithAnimation(true);
    return true;
}

void ORMMAConnector::showAlertViewWithTitle(const std::string& title, const std::string& url) {
    // Whatever showAlertPopup says, the user answers: a notice that opens the link by itself a
    // second later would take the user out of the application unasked.
    mExternalRequestURL = url;
    m_landingPending = false;
    if (startsWith(url, "tel:"))
        m_alert = std::make_unique<platform::AlertView>("", url.substr(4), this, "Cancel",
                                                        std::vector<std::string>{"Call"});
    else
        m_alert = std::make_unique<platform::AlertView>("", "Opening " + title, this, "Cancel",
                                                        std::vector<std::string>{"Ok"});
    m_alert->show();
}

void ORMMAConnector::clickedButtonAtIndex(platform::AlertView&, int buttonIndex) {
    if (buttonIndex != 0) {
        if (m_landingPending)
            m_later.performAfterDelay(0.1, [this] { openLandingPage(); });
        else
            m_later.performAfterDelay(0.1, [this] { openWebStore(); });
        return;
    }
    m_landingPending = false;
    if (!startsWith(mExternalRequestURL, "tel:"))
        closeViewWithAnimation(true);
    mExternalRequestURL.clear();
}

void ORMMAConnector::openLandingPage() {
    m_alert.reset();
    m_landingPending = false;
    std::string url = std::move(mExternalRequestURL);
    mExternalRequestURL.clear();
    if (url.empty() || !m_ormmaView)
        return;
    if (bannerState == Default)
        expandViewWithAnimation(true);
    m_landingURL = url;
    m_ormmaView->loadRequest(url);
}

void ORMMAConnector::openWebStore() {
    m_alert.reset();
    if (!mExternalRequestURL.empty())
        platform::Application::shared().openURL(mExternalRequestURL);
    closeView();
    mExternalRequestURL.clear();
}

void ORMMAConnector::expandViewWithAnimation(bool animated) {
    expandViewWithRect(masterRect(), animated);
}

void ORMMAConnector::expandViewWithRect(platform::Rect rect, bool animated) {
    if (!m_masterView)
        m_masterView = findMasterView();
    if (m_banner.delegate)
        m_banner.delegate->landingPageWillBeDisplayed();
    RMLogger::info("Opening landing page");
    // A banner with no view above it has nothing to expand over: its page would leave the banner
    // only to go back into it, with the reloads paused and no close button in sight.
    if (bannerState == Expanded || !m_ormmaView || m_masterView == &m_banner)
        return;
    m_banner.pauseAutomaticReload();
    bannerState = Expanded;
    mDefaultRect = rectIn(*m_ormmaView, m_masterView);
    if (!isORMMA) {
        auto button =
            std::make_unique<platform::Button>(platform::Rect{rect.size.width - 30, rect.origin.y, 30, 30});
        button->setImage(rmbuttonimages::closeButton());
        button->setAccessibilityIdentifier("landingPageCloseButton");
        button->setAlpha(0.0);
        button->addTarget(
            this, [this](platform::Control&) { closeView(); }, platform::ControlEvent::TouchUpInside);
        m_closeButton = m_masterView->addSubview(std::move(button));
    }
    std::unique_ptr<platform::View> page = m_ormmaView->removeFromSuperview();
    page->setFrame(mDefaultRect);
    m_masterView->addSubview(std::move(page));
    if (m_closeButton)
        m_masterView->bringSubviewToFront(*m_closeButton);
    platform::WebView* web = m_ormmaView;
    platform::Button* close = m_closeButton;
    auto grow = [web, close, rect] {
        web->setFrame(rect);
        if (close)
            close->setAlpha(1.0);
    };
    if (animated)
        platform::ViewAnimation::animate({.name = "expandView", .duration = 0.5, .owner = this}, grow,
                                         [this](bool) {
                                             if (isORMMA)
                                                 expandFinished();
                                         });
    else {
        grow();
        if (isORMMA)
            expandFinished();
    }
}

void ORMMAConnector::expandFinished() {
    if (!m_ormmaView)
        return;
    // Without the "javascript:" of the event: injectJavaScript puts it before every script, and
    // the same label twice is a syntax error, so the event would never fire.
    injectJavaScript("window.ormmaview.fireChangeEvent({state: 'expanded', size:{ width: " +
                     std::to_string(whole(m_ormmaView->frame().size.width)) +
                     ", height: " + std::to_string(whole(m_ormmaView->frame().size.height)) + "}});");
}

void ORMMAConnector::closeViewWithAnimation(bool animated) {
    // Every state but the default one closes: a page hidden while expanded, or one that
    // never finished loading, must still be able to come home.
    if (bannerState == Default)
        return;
    if (!isORMMA && m_ormmaView)
        m_ormmaView->stopLoading();
    if (!animated) {
        closeViewFinished();
        return;
    }
    platform::WebView* web = m_ormmaView;
    platform::Button* close = m_closeButton;
    bool atHome = !web || web->superview() == &m_banner;
    platform::Rect home =
        atHome ? platform::Rect{{0, 0}, m_banner.frame().size} : rectIn(m_banner, m_masterView);
    bool fade = !isORMMA;
    RMBannerView* banner = &m_banner;
    platform::ViewAnimation::animate(
        {.name = "closeView", .duration = 0.3, .owner = this},
        [web, close, home, fade, banner] {
            if (web)
                web->setFrame(home);
            if (fade) {
                banner->setAlpha(0.0);
                if (close)
                    close->setAlpha(0.0);
            }
        },
        [this](bool) { closeViewFinished(); });
}

void ORMMAConnector::closeViewFinished() {
    // A second close during the shrink ends here once the first has finished.
    if (bannerState == Default)
        return;
    bannerState = Default;
    if (m_ormmaView && m_ormmaView->superview() != &m_banner) {
        std::unique_ptr<platform::View> page = m_ormmaView->removeFromSuperview();
        m_banner.addSubview(std::move(page));
    }
    if (m_ormmaView)
        m_ormmaView->setFrame({{0, 0}, m_banner.frame().size});
    if (m_closeButton) {
        m_closeButton->removeFromSuperview();
        m_closeButton = nullptr;
    }
    if (isORMMA) {
        if (m_ormmaView)
            injectJavaScript("window.ormmaview.fireChangeEvent({state: 'default', size:{ width: " +
                             std::to_string(whole(m_ormmaView->frame().size.width)) +
                             ", height: " + std::to_string(whole(m_ormmaView->frame().size.height)) + "}});");
    } else {
        // The landing page replaced the ad's page: a new ad comes.
        m_banner.setHidden(true);
        m_banner.setAlpha(1.0);
        m_banner.asyncLoadNewBanner();
    }
    m_banner.resumeAutomaticReload();
    RMLogger::info("Landing page has been closed");
    if (m_banner.delegate)
        m_banner.delegate->landingPageHasBeenClosed();
}

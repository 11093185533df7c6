/*
 * Shows the ads of a downloader as web pages and swaps each new page in with a transition. A
 * received record becomes a hidden page, and the ad before it stays in place until the new page
 * has finished loading; then switchViews reveals the new one, retires the old one and tells the
 * listeners. A failed load goes back to the old page and reports an error. m_currentView,
 * m_lastView and m_loading carry this hand-over, and the bridge must be pointed at whichever page
 * is current. While the bridge has the page expanded, new ads are dropped.
 */
#include "ads/richmedia/RMBannerView.h"

#include "ads/richmedia/RMDefaultFactory.h"
#include "ads/richmedia/RMLogger.h"
#include "platform/foundation/MarkupEscape.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/web/URLResolution.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// A script string literal that no reply value can leave, nor close the script element from.
std::string scriptString(const std::string& text) {
    std::string out = "'";
    for (unsigned char c : text) {
        // These characters become \xNN, so an apostrophe is written \x27 and "</script>" becomes
        // \x3C/script\x3E. The unsigned char matters: bytes of 0x80 and above would be negative as
        // signed ones and fall under the c < 0x20 test, while here UTF-8 text passes unchanged.
        if (c == '\\' || c == '\'' || c == '"' || c == '<' || c == '>' || c == '&' || c < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "'";
}

// Addresses from the reply are used only when they are http(s).
std::string webAddress(const std::string& url) {
    std::string scheme = platform::urlScheme(url);
    return scheme == "http" || scheme == "https" ? url : std::string();
}

int whole(double points) {
    // Zero, negative, NaN and huge sizes give 0, which also keeps the cast within the range of
    // int. 320.7 becomes 320.
    return points > 0 && points < 1e6 ? static_cast<int>(points) : 0;
}

} // namespace

platform::Size RMBannerView::sizeForDimension(int32_t dimension) {
    switch (dimension) {
    case 1:
        return {300, 250};
    case 2:
        return {728, 90};
    case 3:
        return {120, 600};
    default:
        return {320, 50};
    }
}

RMBannerView::RMBannerView(int32_t dimension)
    : RMBannerView(platform::Rect{{0, 0}, sizeForDimension(dimension)}) {
    m_downloader->adSettings().adDimension = dimension;
}

RMBannerView::RMBannerView(platform::Rect frame)
    : View(frame), m_downloader(RMDefaultFactory::shared().createRMAdDownloader()),
      m_reloadTimer([this] { asyncLoadNewBanner(); }), m_bridge(std::make_unique<ORMMAConnector>(*this)) {
    // From here on the downloader holds a plain pointer to this view; the destructor takes it
    // back.
    m_downloader->addAdListener(this);
    // The starting size for layoutSubviews, which resizes the pages by the difference from it.
    m_pagesLaidOutFor = frame.size;
}

RMBannerView::~RMBannerView() {
    // The order matters. Animations go first because their steps work on the pages, then the
    // downloader and the pages lose their pointers to this view, and the bridge is destroyed while
    // the view it refers to is still whole.
    platform::ViewAnimation::cancelAnimations(this);
    m_downloader->removeAdListener(this);
    for (auto* web : {m_currentView, m_lastView})
        if (web)
            web->delegate = nullptr;
    m_bridge.reset(); // takes an expanded page back first
}

std::string RMBannerView::hexStringFromColor(const platform::Color& color) {
    // A component that is no number counts as none.
    auto component = [](double v) { return static_cast<int>((v > 0.0 ? std::min(v, 1.0) : 0.0) * 255.0); };
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02X%02X%02X", component(color.red), component(color.green),
                  component(color.blue));
    return buffer;
}

std::string RMBannerView::imagePage(const RMReceivedBanner& banner) const {
    // The addresses are checked for their scheme first and escaped after that. Apostrophes are
    // escaped too because the image source stands in single quotes. An address that is not http(s)
    // leaves its attribute empty.
    return "<html>\n<head>\n<META name=\"viewport\" content=\"initial-scale=1.0, user-scalable=no\" />\n"
           "<style>body { margin: 0px; padding: 0px;\n    background-color:#" +
           hexStringFromColor(m_backgroundColor) + ";\n}\n</style>\n</head>\n<body>\n<a href=\"" +
           platform::escapeMarkup(webAddress(banner.clickUrl), platform::Apostrophe::Escape) +
           "\"><center><img src='" +
           platform::escapeMarkup(webAddress(banner.imageUrl), platform::Apostrophe::Escape) +
           "' border='0' vertical-align='top'></center></a></body>\n</html>\n";
}

std::string RMBannerView::textPage(const RMReceivedBanner& banner) const {
    // The reply lands in two contexts that need different escaping: the click address goes into a
    // script string, the ad text into markup. The page's script starts the text at 64 px, takes
    // off a pixel at a time until it fits the body, then centres it.
    platform::Size size = frame().size;
    return "<html>\n    <head>\n        <style type=\"text/css\">\n            body {\n\t\t\t\tmargin: 0px;\n"
           "\t\t\t\tpadding: 0px;\n"
           "\t\t\t\tbackground: #f2f5f0;\n"
           "\t\t\t\tbackground: -webkit-gradient(linear, left top, left bottom, color-stop(0%,#f2f5f0), "
           "color-stop(18%,#e9ece7), color-stop(71%,#bdc1bb), color-stop(94%,#aeb2ab), "
           "color-stop(100%,#acb0a9));\n"
           "\t\t\t\tbackground: -webkit-linear-gradient(top, #f2f5f0 0%,#e9ece7 18%,#bdc1bb 71%,#aeb2ab "
           "94%,#acb0a9 100%);\n"
           "\t\t\t\tbackground: linear-gradient(to bottom, #f2f5f0 0%,#e9ece7 18%,#bdc1bb 71%,#aeb2ab "
           "94%,#acb0a9 "
           "100%);\n"
           "             width:" +
           std::to_string(whole(size.width)) +
           "px;             height:" + std::to_string(whole(size.height)) +
           "px;\t\t\t}\n"
           "            #place-name { margin: 0px; padding: 0px; position: absolute; height: auto; width: "
           "auto;\n"
           "                font-weight: bold; font-family: Verdana; vertical-align: middle; }\n"
           "        </style>\n        <script type=\"text/javascript\">\n"
           "            function shrink() {\n"
           "                var e = document.getElementById('place-name');\n"
           "                var size = 64;\n"
           "                e.style.fontSize = size + 'px';\n"
           // The shrinking stops at 1 px: a text that fits at no size (a word wider than the
           // banner even at 1 px, a banner of no height) would otherwise shrink forever and hang
           // the page's script.
           "                while ((e.clientWidth + 1 > document.body.clientWidth || e.clientHeight + 1 > "
           "document.body.clientHeight) && size > 1) {\n"
           "                    size -= 1;\n"
           "                    e.style.fontSize = size + 'px';\n"
           "                }\n"
           "                e.style.top = ((document.body.clientHeight - e.clientHeight) / 2) + 'px';\n"
           "                e.style.left = ((document.body.clientWidth - e.clientWidth) / 2) + 'px';\n"
           "            }\n"
           "            function openLink() {\n"
           "                document.body.style.height = 'auto';\n"
           "                document.location=" +
           scriptString(webAddress(banner.clickUrl)) +
           ";\n"
           "            }\n"
           "        </script>\n    </head>\n    <body onLoad='shrink();'>\n"
           "        <p id=\"place-name\" onclick=\"openLink();\">\n" +
           platform::escapeMarkup(banner.adText, platform::Apostrophe::Escape) +
           "\n        </p>\n    </body>\n</html>\n";
}

void RMBannerView::asyncLoadNewBanner() {
    // No load starts while a page is still rendering, or while the bridge reports a state other
    // than Unknown or Default, such as Expanded.
    if (m_loading || (m_bridge->bannerState != ORMMAConnector::Unknown &&
                      m_bridge->bannerState != ORMMAConnector::Default))
        return;
    // The current size goes into the ad settings before the load, so the request asks for an ad
    // that fits. A size that whole() turns into 0 is left out of the request.
    m_downloader->adSettings().bannerWidth = whole(frame().size.width);
    m_downloader->adSettings().bannerHeight = whole(frame().size.height);
    m_downloader->asyncLoadNewBanner();
}

void RMBannerView::addAdListener(RMAdListener* listener) {
    if (listener)
        m_listeners.push_back(listener);
}

void RMBannerView::removeAdListener(RMAdListener* listener) {
    std::erase(m_listeners, listener);
}

platform::WebView* RMBannerView::createWebView(const std::string& html) {
    auto web = std::make_unique<platform::WebView>(platform::Rect{{0, 0}, frame().size});
    // The delegate is set before the load starts, so this view hears of the page's first request
    // and of its end. The page stays hidden until switchViews.
    web->delegate = this;
    web->setHidden(true);
    platform::WebView* raw = addSubview(std::move(web));
    raw->loadHTMLString(html);
    return raw;
}

platform::View* RMBannerView::hitTest(platform::Point point) {
    // For this ad type the banner itself takes the touches within its bounds, so they do not reach
    // the page below.
    if (m_lastReceivedBanner && m_lastReceivedBanner->adType == 3 && !isHidden() && bounds().contains(point))
        return this;
    return View::hitTest(point);
}

void RMBannerView::onReceiveAd(RMAdDownloaderProtocol&, const RMReceivedBanner& banner) {
    // Replacing the page now would pull it out from under the bridge, so the ad is dropped without
    // telling the listeners.
    if (m_bridge->bannerState == ORMMAConnector::Expanded)
        return;
    m_lastReceivedBanner = banner;
    // An error hides the whole banner but leaves its page in place; the next ad that is switched
    // in shows the banner again.
    if (banner.status == 1) {
        setHidden(true);
        notifyListeners(banner);
        return;
    }
    m_loading = true;
    platform::WebView* content = nullptr;
    if (banner.adType == 1)
        content = createWebView(imagePage(banner));
    else if (banner.adType == 2)
        content = createWebView(textPage(banner));
    if (m_lastView && m_lastView != m_currentView) {
        // A page that was replaced before it ever showed.
        m_lastView->delegate = nullptr;
        m_lastView->removeFromSuperview();
    }
    // The page so far is kept as m_lastView while the new one loads. switchViews retires it, and
    // didFailLoadWithError makes it current again.
    m_lastView = m_currentView;
    m_currentView = content;
    // With a page, the switch waits for webViewDidFinishLoad. Ad types without one have no load to
    // wait for, so they switch at once and the old page simply leaves.
    if (content)
        m_bridge->setOrmmaView(content);
    else
        switchViews();
}

bool RMBannerView::shouldStartLoadWithRequest(platform::WebView&, const std::string& url,
                                              platform::WebViewNavigationType type) {
    if (url.rfind("about:", 0) == 0)
        return true;
    RMLogger::debug("Requested url: " + url);
    return m_bridge->parseORMMAResponse(url, type);
}

void RMBannerView::webViewDidFinishLoad(platform::WebView& web) {
    // Only the page being rendered ends the rendering: a load of another page must not swap in
    // content that is not there yet.
    if (!m_loading || &web != m_currentView)
        return;
    m_bridge->webViewFinishedLoad(m_lastReceivedBanner && m_lastReceivedBanner->adType == 4);
    switchViews();
}

void RMBannerView::didFailLoadWithError(platform::WebView& web, const platform::Error& error) {
    if (!m_loading || &web != m_currentView || !m_lastReceivedBanner)
        return;
    // A page that did not load is an error for the listeners, and the ad on show stays.
    m_lastReceivedBanner->status = 1;
    m_lastReceivedBanner->errorCode = 4;
    m_lastReceivedBanner->errorMessage = error.message;
    m_loading = false;
    web.delegate = nullptr;
    web.removeFromSuperview();
    // Undoes the hand-over of onReceiveAd: the old page is current again and the bridge is pointed
    // back at it, or at null if there was none. Otherwise the bridge would keep the page that was
    // just removed.
    m_currentView = m_lastView;
    m_lastView = nullptr;
    m_bridge->setOrmmaView(m_currentView);
    if (m_currentView)
        m_bridge->webViewFinishedLoad(false);
    notifyListeners(*m_lastReceivedBanner);
}

void RMBannerView::layoutSubviews() {
    const platform::Size size = frame().size;
    // The pages change by the same amount as the banner. Going from 320x50 to 480x32 gives dw 160
    // and dh -18, so a 320x50 page becomes 480x32. Storing the new size right away makes a second
    // layout at the same size add nothing.
    const double dw = size.width - m_pagesLaidOutFor.width, dh = size.height - m_pagesLaidOutFor.height;
    m_pagesLaidOutFor = size;
    for (platform::WebView* page : {m_currentView, m_lastView})
        if (page && page->superview() == this) { // an expanded page is the bridge's to place
            const platform::Rect f = page->frame();
            page->setFrame({f.origin.x, f.origin.y, std::max(0.0, f.size.width + dw),
                            std::max(0.0, f.size.height + dh)});
        }
}

RMBannerView::Transition RMBannerView::createAnimation(int32_t type, int32_t direction) {
    static const char* kinds[] = {"moveIn", "push", "reveal", "fade"};
    static const char* directions[] = {"fromLeft", "fromRight", "fromTop", "fromBottom"};
    // Values 1 to 3 are used as the index and 4 stands for index 0; anything else is drawn at
    // random. Type 1 is therefore "push" and type 4 "moveIn", and direction 2 is "fromTop". Type 5
    // does not get here, as switchViews handles it without a transition.
    auto pick = [this](int32_t value) -> size_t {
        if (value >= 1 && value <= 3)
            return static_cast<size_t>(value);
        if (value == 4)
            return 0;
        return static_cast<size_t>(static_cast<unsigned long>(random()) % 4);
    };
    return {kinds[pick(type)], directions[pick(direction)]};
}

namespace {

// Accepts null, since the first ad has no page before it. The delegate is cleared before the
// removal, so a late load event of this page does not reach the banner.
void retire(platform::WebView* page) {
    if (!page)
        return;
    page->setHidden(true);
    page->delegate = nullptr;
    page->removeFromSuperview();
}

} // namespace

void RMBannerView::animateChange(const Transition& transition, platform::WebView* incoming,
                                 platform::WebView* outgoing) {
    const std::string kind = transition.kind, direction = transition.direction;
    const double w = frame().size.width, h = frame().size.height;
    // Where the new page comes from; the old one leaves the opposite way.
    const platform::Point from = direction == "fromLeft"    ? platform::Point{-w, 0}
                                 : direction == "fromRight" ? platform::Point{w, 0}
                                 : direction == "fromTop"   ? platform::Point{0, -h}
                                                            : platform::Point{0, h};
    const platform::Rect home{0, 0, w, h};
    // A sign of 1 gives the place the new page starts from and -1 the opposite one. With
    // "fromLeft" and a width of 320 the new page starts at x -320, and a pushed old page ends at x
    // 320.
    auto shifted = [&](double sign) { return platform::Rect{sign * from.x, sign * from.y, w, h}; };
    // These start values must be set before animate(), whose block then holds the end values. For
    // "reveal" the new page is not moved, as it already lies at its place under the old one.
    if (kind == "fade" && incoming)
        incoming->setAlpha(0.0);
    if ((kind == "moveIn" || kind == "push") && incoming)
        incoming->setFrame(shifted(1));
    if (kind == "reveal" && outgoing)
        bringSubviewToFront(*outgoing); // the old page slides off the new one
    platform::ViewAnimation::animate(
        {.name = kind + " " + direction, .duration = 0.3, .owner = this},
        [&] {
            if (incoming) {
                incoming->setAlpha(1.0);
                incoming->setFrame(home);
            }
            // Under "moveIn" and "fade" the old page stays where it is and is covered by the new
            // one until the completion retires it.
            if ((kind == "push" || kind == "reveal") && outgoing)
                outgoing->setFrame(shifted(-1));
        },
        [outgoing](bool) { retire(outgoing); });
}

void RMBannerView::switchViews() {
    lastTransition.reset();
    platform::WebView* incoming = m_currentView;
    platform::WebView* outgoing = m_lastView;
    // Cleared before the transition, so that from here the outgoing page belongs to the transition
    // alone: neither layoutSubviews nor the next ad will touch it.
    m_lastView = nullptr;
    if (outgoing)
        outgoing->delegate = nullptr;
    if (incoming)
        incoming->setHidden(false);
    // An animation type of 5 swaps the pages at once and leaves lastTransition empty.
    if (animationType != 5) {
        lastTransition = createAnimation(animationType, animationDirection);
        animateChange(*lastTransition, incoming, outgoing); // the old page goes at its end
    } else {
        retire(outgoing);
    }
    // Cleared before the listeners are told, so a listener that asks for a new banner is not
    // turned away by this view's own loading check.
    m_loading = false;
    setHidden(false);
    if (m_lastReceivedBanner)
        notifyListeners(*m_lastReceivedBanner);
}

void RMBannerView::notifyListeners(const RMReceivedBanner& banner) {
    // The copy keeps the loop valid when a listener adds or removes others. One removed by an
    // earlier call is skipped, and one added during the loop is first called for the next record.
    // The view must outlive the loop, because m_listeners is read again for each entry.
    std::vector<RMAdListener*> listeners = m_listeners;
    for (RMAdListener* listener : listeners)
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
            listener->onReceiveAd(*this, banner);
}

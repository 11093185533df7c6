#pragma once

// A banner of the rich-media ad network: asks its downloader for an ad, shows an image or a text
// ad as a small page in a web view, swaps the new page in once it has loaded, routes every link of
// the page through its bridge, and tells its listeners. Values from the ad reply are escaped
// before they become HTML or script, and only http(s) addresses are used.

#include "ads/richmedia/ORMMAConnector.h"
#include "ads/richmedia/RMAdDownloader.h"
#include "platform/graphics/Color.h"
#include "platform/ui/View.h"
#include "platform/web/WebView.h"

#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

class RMBannerView;

class RMBannerViewDelegate {
public:
    virtual ~RMBannerViewDelegate() = default;
    virtual void landingPageWillBeDisplayed() {}
    virtual void landingPageHasBeenClosed() {}
};

class RMBannerView : public platform::View,
                     public RMAdDownloaderProtocol,
                     public RMAdListener,
                     public platform::WebViewDelegate {
public:
    // A banner of the dimension's size at (0, 0), the dimension stored in its ad settings.
    explicit RMBannerView(int32_t dimension = 0);
    // A banner of any frame; its ad settings keep their dimension.
    explicit RMBannerView(platform::Rect frame);
    ~RMBannerView() override;
    const char* className() const override { return "RMBannerView"; }

    static platform::Size sizeForDimension(int32_t dimension);
    // "RRGGBB" of a colour, each component clamped to 0..1.
    static std::string hexStringFromColor(const platform::Color& color);
    // The ad pages, with every value from the reply escaped.
    std::string imagePage(const RMReceivedBanner& banner) const;
    std::string textPage(const RMReceivedBanner& banner) const;

    // The transition of an ad change: kind (move-in, push, reveal, fade) and direction (from the
    // left, right, top, bottom). 0 draws at random; 1 to 3 name the second to fourth entry; 4 the
    // first.
    struct Transition {
        const char* kind;
        const char* direction;
    };
    Transition createAnimation(int32_t type, int32_t direction);
    std::function<long()> random = [] { return ::random(); };
    // The transition of the last change, or none (type 5).
    std::optional<Transition> lastTransition;

    // The downloader's interface: the location switch and the ad space go to the downloader, the
    // reload timer is the view's own, and listeners hear from the view.
    void asyncLoadNewBanner() override;
    void addAdListener(RMAdListener* listener) override;
    void removeAdListener(RMAdListener* listener) override;
    void setLocationUpdateEnabled(bool enabled) override { m_downloader->setLocationUpdateEnabled(enabled); }
    bool isLocationUpdateEnabled() const override { return m_downloader->isLocationUpdateEnabled(); }
    RMAdSettings& adSettings() override { return m_downloader->adSettings(); }
    void setAdSettings(const RMAdSettings& settings) override { m_downloader->setAdSettings(settings); }
    bool autoReloadEnabled() const override { return m_reloadTimer.autoReloadEnabled(); }
    void setAutoReloadEnabled(bool enabled) override { m_reloadTimer.setAutoReloadEnabled(enabled); }
    int32_t autoReloadFrequency() const override { return m_reloadTimer.autoReloadFrequency(); }
    void setAutoReloadFrequency(int32_t seconds) override { m_reloadTimer.setAutoReloadFrequency(seconds); }
    RMAutoReloadTimer& reloadTimer() { return m_reloadTimer; }
    void pauseAutomaticReload() { m_reloadTimer.pauseAutoReload(); }
    void resumeAutomaticReload() { m_reloadTimer.resumeAutoReload(); }
    ORMMAConnector& bridge() { return *m_bridge; }
    RMAdDownloaderProtocol& downloader() { return *m_downloader; }

    void onReceiveAd(RMAdDownloaderProtocol& sender, const RMReceivedBanner& banner) override;
    // While the last ad is a video, the whole banner takes the touches, not its page.
    platform::View* hitTest(platform::Point point) override;
    // A touch the banner takes (a video advert's) goes no further: the page beneath has its own.
    void touchesEnded(const platform::Touch&) override {}
    void stopVideoPlayback() {}
    bool shouldStartLoadWithRequest(platform::WebView&, const std::string& url,
                                    platform::WebViewNavigationType) override;
    void webViewDidFinishLoad(platform::WebView& web) override;
    void didFailLoadWithError(platform::WebView& web, const platform::Error& error) override;
    // Its pages grow and shrink with the banner, keeping their place.
    void layoutSubviews() override;

    platform::WebView* currentView() const { return m_currentView; }
    bool isLoading() const { return m_loading; }
    const std::optional<RMReceivedBanner>& lastReceivedBanner() const { return m_lastReceivedBanner; }

    // The colour behind image ads, white at start. It stands in for the platform view's own
    // background colour (which the platform does not let a view override), so the banner itself
    // stays unpainted and only the image page shows it.
    const platform::Color& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const platform::Color& color) { m_backgroundColor = color; }

    int32_t animationType = 0;
    int32_t animationDirection = 0;
    RMBannerViewDelegate* delegate = nullptr; // not owned

private:
    platform::Color m_backgroundColor = platform::Color::whiteColor();

    platform::WebView* createWebView(const std::string& html);
    void switchViews();
    // The transition of a change, drawn as itself: the new page moves in over the old one, pushes
    // it out, is revealed under it sliding away, or fades in.
    void animateChange(const Transition& transition, platform::WebView* incoming,
                       platform::WebView* outgoing);
    void notifyListeners(const RMReceivedBanner& banner);

    std::unique_ptr<RMAdDownloaderProtocol> m_downloader; // made by the shared factory
    RMAutoReloadTimer m_reloadTimer;
    std::unique_ptr<ORMMAConnector> m_bridge;
    std::vector<RMAdListener*> m_listeners;
    std::optional<RMReceivedBanner> m_lastReceivedBanner;
    platform::WebView* m_currentView = nullptr;
    platform::WebView* m_lastView = nullptr;
    bool m_loading = false;
    platform::Size m_pagesLaidOutFor; // the banner's size when its pages were last sized
};

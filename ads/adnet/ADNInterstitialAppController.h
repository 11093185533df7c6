#pragma once

// An interstitial at application start: the application's window is covered with its launch
// picture while the interstitial loads; when it comes it is shown over the application, and when
// it closes, fails or does not come in time the window gets its views back, in their order.
//
//   interstitial.loadAndDisplayRequest(&request, window, launchImage);   // makes one of these
//
// The time allowed comes from the user default "applicationTimeout" (set by the ad server's
// "X-Afma-Interstitial-Timeout"), kept within 1 and 10 seconds with its fractions: a server's
// value can neither make the wait end at once nor leave the window covered for long.

#include "ads/adnet/ADNDelegateManager.h"
#include "platform/foundation/Timer.h"
#include "platform/graphics/Image.h"

#include <memory>
#include <vector>

namespace platform {
class ImageView;
class View;
class Window;
} // namespace platform

class ADNInterstitialAppController : public ADNInterstitialDelegate {
public:
    static constexpr double kMinimumTimeout = 1.0;
    static constexpr double kMaximumTimeout = 10.0;

    // Covers the window at once; the controller keeps itself until it has given the window back.
    static ADNInterstitialAppController* start(platform::Window& window,
                                               std::shared_ptr<const platform::Image> image, double timeout,
                                               ADNInterstitial& interstitial);
    static size_t activeCount();
    ~ADNInterstitialAppController() override;

    void interstitialDidReceiveAd(ADNInterstitial* interstitial) override;
    void interstitialDidFailToReceiveAdWithError(ADNInterstitial* interstitial,
                                                 const ADNRequestError& error) override;
    void interstitialWillDismissScreen(ADNInterstitial* interstitial) override;

    bool isCovering() const { return m_cover != nullptr; }
    // The interstitial is going away: the window is given back now.
    void interstitialWillGo();

private:
    ADNInterstitialAppController(platform::Window& window, ADNInterstitial& interstitial);
    void timeout();
    void removeSelfAsDelegate();
    void restoreWindowAndRelease();

    struct Stored {
        platform::View* view;
        std::unique_ptr<platform::View> owned; // null: a view its owner only lent to the window
    };

    platform::Window& m_window;
    ADNInterstitial* m_interstitial;
    std::vector<Stored> m_storedUserViews;
    platform::ImageView* m_cover = nullptr;
    platform::Timer m_timeout;
    bool m_restored = false;
    bool m_hideStatusBar = false; // the status bar's state before the cover
};

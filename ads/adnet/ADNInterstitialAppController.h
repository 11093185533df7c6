#pragma once

// An interstitial at application start: the application's window is covered with its launch
// picture while the interstitial loads; when it comes it is shown over the cover, presented from
// this controller, and when it closes, fails or does not come in time the window gets its views
// back, in their order. The cover is the controller's own view (window-sized, at the window's
// origin) holding the launch picture; it leaves the window with the controller.
//
//   interstitial.loadAndDisplayRequest(&request, window, launchImage);   // makes one of these
//
// The time allowed comes from the user default "applicationTimeout" (set by the ad server's
// "X-Afma-Interstitial-Timeout"), kept within 1 and 10 seconds with its fractions: a server's
// value can neither make the wait end at once nor leave the window covered for long.

#include "ads/adnet/ADNDelegateManager.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/foundation/Timer.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <vector>

namespace platform {
class ImageView;
class Window;
} // namespace platform

class ADNInterstitialAppController : public platform::ViewController, public ADNInterstitialDelegate {
public:
    static constexpr double kMinimumTimeout = 1.0;
    static constexpr double kMaximumTimeout = 10.0;

    // Covers the window at once; the controller keeps itself, and shares the interstitial, until it
    // has given the window back and nothing is presented from it any more.
    static ADNInterstitialAppController* start(platform::Window& window,
                                               std::shared_ptr<const platform::Image> image, double timeout,
                                               std::shared_ptr<ADNInterstitial> interstitial);
    static size_t activeCount();
    ~ADNInterstitialAppController() override;

    void interstitialDidReceiveAd(ADNInterstitial* interstitial) override;
    void interstitialDidFailToReceiveAdWithError(ADNInterstitial* interstitial,
                                                 const ADNRequestError& error) override;
    void interstitialWillDismissScreen(ADNInterstitial* interstitial) override;

    bool shouldAutorotateToInterfaceOrientation(int orientation) override;

    platform::ImageView* imageView() const { return m_imageView.get(); }

private:
    ADNInterstitialAppController(platform::Window& window, std::shared_ptr<ADNInterstitial> interstitial);
    void timeout();
    void removeSelfAsDelegate();
    void restoreWindowAndRelease();
    // Once the current call has returned and nothing is presented from here any more.
    void releaseWhenDone();

    struct Stored {
        platform::View* view;
        std::unique_ptr<platform::View> owned; // null: a view its owner only lent to the window
    };

    platform::Window& m_window;
    std::shared_ptr<ADNInterstitial> m_interstitial; // let go with the controller
    std::vector<Stored> m_storedUserViews;
    std::unique_ptr<platform::ImageView> m_imageView;
    platform::Timer m_timeout;
    platform::ObserverToken m_dismissalToken;
    bool m_restored = false;
    bool m_hideStatusBar = false; // the status bar's state before the cover
};

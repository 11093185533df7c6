#pragma once

// A full-screen ad of the ad network; single use: once presented, every further load or
// presentation reports request error 6.
//
// An interstitial the ad network filled itself is shown in the full-screen canvas on the loader's
// ad web view; a mediated interstitial is presented by its network's adapter.

#include "ads/adnet/ADNObjectPrivate.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/graphics/Image.h"

#include <memory>

namespace platform {
class Window;
}

class ADNInterstitial : public std::enable_shared_from_this<ADNInterstitial> {
public:
    ADNInterstitial();
    ~ADNInterstitial();
    ADNInterstitial(const ADNInterstitial&) = delete;
    ADNInterstitial& operator=(const ADNInterstitial&) = delete;

    const std::string& adUnitID() const { return loader().adUnitID; }
    void setAdUnitID(std::string id) { loader().adUnitID = std::move(id); }
    ADNInterstitialDelegate* delegate() const { return loader().delegateManager().interstitialDelegate; }
    void setDelegate(ADNInterstitialDelegate* delegate);
    bool isReady() const { return loader().state() == 6; }
    bool hasBeenUsed() const { return m_hasBeenUsed; }

    void loadRequest(const ADNRequest* request);
    void presentFromRootViewController(platform::ViewController* controller);
    // At application start: covers the window with the launch picture while the ad loads, shows
    // it when it comes within the time allowed (ADNInterstitialAppController), else gives the
    // window back. The controller shares the interstitial until it has given the window back, so
    // the application may let go of its own reference at once:
    //
    //   auto interstitial = std::make_shared<ADNInterstitial>();
    //   interstitial->loadAndDisplayRequest(&request, window, launchImage);
    //   interstitial.reset();   // the ad still shows
    //
    // Only an interstitial held by a std::shared_ptr can be shared; any other is not displayed.
    void loadAndDisplayRequest(const ADNRequest* request, platform::Window& window,
                               std::shared_ptr<const platform::Image> initialImage);

    // Kept in the private-object registry under this interstitial, which holds the only owning
    // reference to it.
    ADNObjectPrivate& loader() const;

private:
    void sendInterstitialUsageError();

    bool m_hasBeenUsed = false;
    platform::ObserverToken m_webActionToken;
};

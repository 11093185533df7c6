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

class ADNInterstitial {
public:
    ADNInterstitial();
    ~ADNInterstitial();
    ADNInterstitial(const ADNInterstitial&) = delete;
    ADNInterstitial& operator=(const ADNInterstitial&) = delete;

    const std::string& adUnitID() const { return m_loader->adUnitID; }
    void setAdUnitID(std::string id) { m_loader->adUnitID = std::move(id); }
    ADNInterstitialDelegate* delegate() const { return m_loader->delegateManager().interstitialDelegate; }
    void setDelegate(ADNInterstitialDelegate* delegate);
    bool isReady() const { return m_loader->state() == 6; }
    bool hasBeenUsed() const { return m_hasBeenUsed; }

    void loadRequest(const ADNRequest* request);
    void presentFromRootViewController(platform::ViewController* controller);
    // At application start: covers the window with the launch picture while the ad loads, shows
    // it when it comes within the time allowed (ADNInterstitialAppController), else gives the
    // window back.
    void loadAndDisplayRequest(const ADNRequest* request, platform::Window& window,
                               std::shared_ptr<const platform::Image> initialImage);

    ADNObjectPrivate& loader() { return *m_loader; }

private:
    void sendInterstitialUsageError();

    // Also held in the private-object registry under this interstitial, while it lives.
    std::shared_ptr<ADNObjectPrivate> m_loader;
    bool m_hasBeenUsed = false;
    platform::ObserverToken m_webActionToken;
};

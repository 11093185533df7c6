#pragma once

// A banner of the ad network, as an application places it:
//
//   ADNBannerView banner({0, 0, 320, 50});
//   banner.setAdUnitID("a14e...");
//   banner.setRootViewController(&controller);   // presents what a click opens
//   banner.setDelegate(&listener);
//   banner.loadRequest(&request);                 // listener hears adViewDidReceiveAd or a failure
//
// Every piece of state lives in the banner's loader (ADNObjectPrivate); the banner is the view
// that shows the loader's ad web view, which stays the loader's own and fills the banner. A
// banner can also come from an interface file (element "ADNBannerView", after
// registerInInterfaces()), and is then set up the same way. It is either fully visible or
// invisible: any alpha but 0 shows it whole.

#include "ads/adnet/ADNObjectPrivate.h"
#include "platform/ui/View.h"

#include <memory>

class ADNBannerView : public platform::View {
public:
    // Made without a frame, a banner is empty until it is placed: an interface file sets its
    // banner's frame right after making it, and the ad follows the banner's frame.
    explicit ADNBannerView(ADNFrame frame = {});
    ~ADNBannerView() override;
    const char* className() const override { return "ADNBannerView"; }
    // Lets interface files hold "ADNBannerView" elements; idempotent.
    static void registerInInterfaces();

    void setAlpha(double alpha) override;
    void setFrame(platform::Rect frame) override;
    ADNBannerView(const ADNBannerView&) = delete;
    ADNBannerView& operator=(const ADNBannerView&) = delete;

    const std::string& adUnitID() const { return loader().adUnitID; }
    void setAdUnitID(std::string id) { loader().adUnitID = std::move(id); }
    platform::ViewController* rootViewController() const { return loader().rootViewController; }
    void setRootViewController(platform::ViewController* controller) {
        loader().rootViewController = controller;
    }
    ADNBannerViewDelegate* delegate() const { return loader().delegateManager().bannerDelegate; }
    void setDelegate(ADNBannerViewDelegate* delegate);
    bool hasAutoRefreshed() const { return loader().hasAutoRefreshed(); }
    ADNWebView* webView() const { return loader().webView(); }
    void loadRequest(const ADNRequest* request);

    // Kept in the private-object registry under this banner, which holds the only owning
    // reference to it.
    ADNObjectPrivate& loader() const { return *privateLoader(); }

protected:
    // A banner with a loader of another kind (the search banner's).
    ADNBannerView(ADNFrame frame, std::unique_ptr<ADNObjectPrivate> loader);

private:
    // Null while the loader is being made and once it has gone.
    std::shared_ptr<ADNObjectPrivate> privateLoader() const;
};

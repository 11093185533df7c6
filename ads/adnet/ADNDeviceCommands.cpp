#include "ads/adnet/ADNDeviceCommands.h"

#include "ads/adnet/ADNBannerView.h"
#include "ads/adnet/ADNBrowserController.h"
#include "ads/adnet/ADNInterstitial.h"
#include "ads/adnet/ADNMAdapterAdNetAds.h"
#include "ads/adnet/ADNMConnector.h"
#include "ads/adnet/ADNMToADNGlue.h"
#include "ads/adnet/ADNNetworkUtilities.h"
#include "ads/adnet/ADNSettings.h"
#include "ads/adnet/ADNViewController.h"
#include "platform/device/DeviceCommands.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLConnection.h"
#include "platform/ui/Window.h"

#include <cerrno>
#include <ostream>

namespace {

// Made by the script, kept for the rest of the run: the window owns the banner, the interstitial
// lives as long as the process.
ADNBannerView* banner = nullptr;
ADNInterstitial* interstitial = nullptr;

void settle() {
    for (int round = 0; round < 20; ++round) {
        platform::URLConnection::waitForPendingConnections(10.0);
        platform::RunLoop::main().runFor(0.0);
        if (platform::URLConnection::pendingConnections() == 0 && round > 2)
            break;
    }
}

bool buildingAdURL(ADNObjectPrivate& loader) {
    return loader.state() != 6 && loader.buildAdWebView();
}

// The banner of the network a mediated slot asks now (the SDK's own, through its built-in
// adapter), when it is building its ad URL.
ADNObjectPrivate* mediatedLoader() {
    if (!banner || !banner->loader().adMediationGlue())
        return nullptr;
    ADNMAdUnit* unit = banner->loader().adMediationGlue()->gadmAdUnit();
    ADNMAdNetworkConnectorImpl* connector = unit ? unit->adManager().currConnector() : nullptr;
    auto* adapter = connector ? dynamic_cast<ADNMAdapterAdNetAds*>(connector->adapter()) : nullptr;
    if (!adapter || !adapter->banner() || !buildingAdURL(adapter->banner()->loader()))
        return nullptr;
    return &adapter->banner()->loader();
}

ADNObjectPrivate* current() {
    if (interstitial && buildingAdURL(interstitial->loader()))
        return &interstitial->loader();
    if (ADNObjectPrivate* mediated = mediatedLoader())
        return mediated;
    if (banner)
        return &banner->loader();
    return interstitial ? &interstitial->loader() : nullptr;
}

platform::Expected<void> run(const std::vector<std::string>& w, std::ostream& out) {
    const std::string what = w.size() > 1 ? w[1] : std::string();
    platform::Window* window = platform::Window::keyWindow();
    if (what == "banner") {
        if (!window)
            return platform::Error{ENOENT, "adnet banner needs a window"};
        if (!banner) {
            // Above the tab bar. The meter has no room to spare there (its goal bar would go):
            // the scripts show it over the History tab, whose page scrolls from under it.
            banner = window->addSubview(std::make_unique<ADNBannerView>(ADNFrame{0, 480 - 49 - 50, 320, 50}));
            banner->setAdUnitID("zirezudiz-device");
            banner->setRootViewController(window->rootViewController());
        }
        banner->loadRequest(nullptr);
    } else if (what == "interstitial") {
        if (!interstitial) {
            interstitial = new ADNInterstitial;
            interstitial->setAdUnitID("zirezudiz-device-full");
        }
        interstitial->loadRequest(nullptr);
    } else if (what == "answer") {
        ADNObjectPrivate* loader = current();
        if (!loader || !loader->buildAdWebView() || w.size() < 3)
            return platform::Error{EINVAL, "adnet answer needs a path and a loader building its ad URL"};
        // The reply's kind: "adnet" for an ad, "gwhirl" for a mediation configuration.
        const std::string type = w.size() > 3 ? w[3] : std::string("adnet");
        loader->buildAdWebView()->pageNavigates(
            "gmsg://x/loadAdURL?url=" +
            ADNNetworkUtilities::encodeURL(ADNSettings::shared().serverAddress + w[2]) +
            "&type=" + ADNNetworkUtilities::encodeURL(type));
    } else if (what == "page") {
        ADNObjectPrivate* loader = banner ? &banner->loader() : nullptr;
        if (!loader || !loader->webView() || w.size() < 3)
            return platform::Error{EINVAL, "adnet page needs a URL and a banner"};
        loader->webView()->pageNavigates(w[2]);
    } else if (what == "show") {
        if (!interstitial || !window)
            return platform::Error{EINVAL, "adnet show needs an interstitial"};
        interstitial->presentFromRootViewController(window->rootViewController());
    } else if (what == "close") {
        ADNViewController::relinquishAll();
    } else if (what != "state") {
        return platform::Error{EINVAL,
                               "adnet needs banner, interstitial, answer, page, show, close or state"};
    }
    settle();
    if (banner)
        out << "adnet banner state " << banner->loader().state() << "\n";
    if (interstitial)
        out << "adnet interstitial state " << interstitial->loader().state()
            << (interstitial->hasBeenUsed() ? " shown" : "") << "\n";
    for (size_t i = 0; i < ADNViewController::presentedCount(); ++i) {
        const ADNViewController* screen = ADNViewController::presentedAt(i);
        out << "adnet screen " << (dynamic_cast<const ADNBrowserController*>(screen) ? "browser" : "canvas")
            << " orientation " << screen->interfaceOrientation() << "\n";
    }
    return {};
}

} // namespace

void ADNDeviceCommands::reset() {
    banner = nullptr;
    delete interstitial;
    interstitial = nullptr;
}

void ADNDeviceCommands::install() {
    platform::DeviceCommands::addCommand("adnet", run);
}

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
#include "ads/adnet/ADNWebAppViewController.h"
#include "platform/device/DeviceCommands.h"
#include "platform/net/URLConnection.h"
#include "platform/ui/Window.h"

#include <cerrno>
#include <ostream>
#include <string>
#include <utility>

namespace {

// Made by the script, kept for the rest of the run: the window owns the banner, the interstitial
// lives as long as the process.
ADNBannerView* banner = nullptr;
ADNInterstitial* interstitial = nullptr;

// Only a hang keeps the SDK's own work going this long: every fetch of it times out in 30 s.
constexpr double kRestLimit = 60.0;

bool buildingAdURL(ADNObjectPrivate& loader) {
    return loader.state() != 6 && loader.buildAdWebView();
}

// The banner of the network a mediated slot asks now (the SDK's own, through its built-in
// adapter).
ADNObjectPrivate* adapterLoader() {
    if (!banner || !banner->loader().adMediationGlue())
        return nullptr;
    ADNMAdUnit* unit = banner->loader().adMediationGlue()->gadmAdUnit();
    ADNMAdNetworkConnectorImpl* connector = unit ? unit->adManager().currConnector() : nullptr;
    auto* adapter = connector ? dynamic_cast<ADNMAdapterAdNetAds*>(connector->adapter()) : nullptr;
    return adapter && adapter->banner() ? &adapter->banner()->loader() : nullptr;
}

// The same, when it is building its ad URL.
ADNObjectPrivate* mediatedLoader() {
    ADNObjectPrivate* loader = adapterLoader();
    return loader && buildingAdURL(*loader) ? loader : nullptr;
}

// Whether a loader's own work has come to a stop: the script and the ad fetched, the hidden page
// ready for its answer, the ad rendered, a page the ad navigated to loaded.
bool atRest(const ADNObjectPrivate& loader) {
    switch (loader.state()) {
    case 1: // fetching the script
    case 4: // fetching the ad
    case 5: // rendering it
        return false;
    case 3:
        return loader.buildAdWebView() && !loader.buildAdWebView()->isLoading();
    default:
        return !loader.webView() || !loader.webView()->isLoading();
    }
}

// What keeps the script waiting, or nothing when everything the commands started has come to a
// stop. Pings are not waited for: nobody sees their answers.
std::string stillBusy() {
    const std::pair<const char*, ADNObjectPrivate*> loaders[] = {
        {"banner", banner ? &banner->loader() : nullptr},
        {"mediated banner", adapterLoader()},
        {"interstitial", interstitial ? &interstitial->loader() : nullptr},
    };
    for (const auto& [name, loader] : loaders)
        if (loader && !atRest(*loader))
            return std::string("the ") + name + " in state " + std::to_string(loader->state());
    for (size_t i = 0; i < ADNViewController::presentedCount(); ++i) {
        ADNViewController* screen = ADNViewController::presentedAt(i);
        if (auto* browser = dynamic_cast<ADNBrowserController*>(screen);
            browser && browser->webView() && browser->webView()->isLoading())
            return "the browser's page";
        if (auto* canvas = dynamic_cast<ADNWebAppViewController*>(screen);
            canvas && canvas->webView().isLoading())
            return "the canvas's page";
    }
    return {};
}

// Lets what a command started run until it comes to a stop. With nothing under way that could
// move it further (it waits for the script's next command, or for time to pass), the script goes
// on at once.
platform::Expected<void> settle(const std::string& command) {
    if (platform::URLConnection::waitUntil([] { return stillBusy().empty(); }, kRestLimit))
        return {};
    const std::string busy = stillBusy();
    if (busy.empty() || platform::URLConnection::pendingConnections() == 0)
        return {};
    return platform::Error{ETIMEDOUT, "adnet " + command + ": " + busy + " is still at work after " +
                                          std::to_string(int(kRestLimit)) + " s"};
}

std::string describe(const ADNObjectPrivate* loader) {
    if (!loader)
        return "no banner or interstitial";
    return std::string(interstitial && loader == &interstitial->loader() ? "the interstitial"
                                                                         : "the banner") +
           " is in state " + std::to_string(loader->state());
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
            return platform::Error{EINVAL, "adnet answer needs a path and a loader building its ad URL (" +
                                               describe(loader) + ")"};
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
    if (auto settled = settle(what); !settled)
        return settled;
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

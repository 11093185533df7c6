/*
 * Registers a "richmedia" command that shows the ad client's views with a text ad made from the
 * command's words. The command stores the words, puts a scripted factory in place of the shared
 * one, and then creates or reuses a view, whose request the scripted connector answers. It runs
 * the main loop briefly before printing the state of the view's bridge. The view pointers, the
 * profile form and the words are shared by all commands until reset.
 */
#include "ads/richmedia/RMDeviceCommands.h"

#include "ads/richmedia/RMBannerView.h"
#include "ads/richmedia/RMDefaultFactory.h"
#include "ads/richmedia/RMFullScreenBanner.h"
#include "ads/richmedia/RMHttpConnector.h"
#include "ads/richmedia/RMSettingController.h"
#include "ads/richmedia/RMToastBannerView.h"
#include "platform/device/DeviceCommands.h"
#include "platform/foundation/DelayedCalls.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <cerrno>
#include <memory>
#include <ostream>

namespace {

// The ad the script names: every request of the client is answered with it, on the run loop's
// next turn, as a reply of the ad server would be.
std::string scriptedText;

// Hands over a finished banner, so no reply text is parsed. The words and the listener are both
// read when the delayed call runs, not when the request is made.
class ScriptedConnector : public RMHttpConnectorProtocol {
public:
    void setConnectionListener(RMConnectionListener* listener) override { m_listener = listener; }
    void asyncLoadNewBanner(const std::string&) override {
        m_later.performAfterDelay(0.0, [this] {
            RMReceivedBanner ad;
            ad.status = 0;
            ad.adType = 2; // text
            ad.adText = scriptedText;
            if (m_listener)
                m_listener->bannerDownloadComplete(ad);
        });
    }

private:
    RMConnectionListener* m_listener = nullptr;
    platform::DelayedCalls m_later;
};

// Replaces the connector only; the downloader still comes from the base class, so its normal code
// handles the scripted reply.
struct ScriptedFactory : RMDefaultFactory {
    std::unique_ptr<RMHttpConnectorProtocol> createRMHttpConnector(const std::string&) override {
        return std::make_unique<ScriptedConnector>();
    }
};

// Made by the script and kept for the rest of the run: the window owns the banner, the form and
// its navigation live as long as the process.
RMBannerView* banner = nullptr;
RMToastBannerView* toast = nullptr;

// The form is declared before the navigation because the navigation is constructed from it and
// must be destroyed first.
struct Profile : RMSettingControllerDelegate {
    RMSettingController form;
    platform::NavigationController navigation{form};
    void settingViewControllerDismiss(RMSettingController&) override {
        navigation.dismissModalViewControllerAnimated(false);
    }
};
Profile* profile = nullptr;

// w[1] picks the screen and the words start at w[2]: "richmedia banner Big sale" shows "Big sale".
// An ad without words, or a profile with extra ones, gives EINVAL.
platform::Expected<void> run(const std::vector<std::string>& w, std::ostream& out) {
    const std::string what = w.size() > 1 ? w[1] : std::string();
    platform::Window* window = platform::Window::keyWindow();
    if (!window || !window->rootViewController())
        return platform::Error{ENOENT, "richmedia needs a window"};
    if ((what == "banner" || what == "toast" || what == "fullscreen") && w.size() > 2) {
        scriptedText.clear();
        for (size_t i = 2; i < w.size(); ++i)
            scriptedText += (i > 2 ? " " : "") + w[i];
        // Must come before a view is made, since a banner view gets its downloader from the shared
        // factory. One that is already scripted is kept.
        if (!dynamic_cast<ScriptedFactory*>(&RMDefaultFactory::shared()))
            RMDefaultFactory::setRMDefaultFactory(std::make_unique<ScriptedFactory>());
        RMBannerView* shown = nullptr;
        if (what == "banner") {
            if (!banner) {
                // Above the tab bar, as the other banners are shown.
                banner = window->addSubview(std::make_unique<RMBannerView>());
                // y is 480 - 49 - 50 = 381, so the banner ends at 431, where the 49-high tab bar
                // begins.
                banner->setFrame({0, 480 - 49 - 50, 320, 50});
            }
            shown = banner;
            banner->asyncLoadNewBanner();
        } else if (what == "toast") {
            if (!toast)
                toast = window->addSubview(std::make_unique<RMToastBannerView>());
            shown = toast->mBannerView;
            toast->asyncLoadNewBanner();
        } else {
            // It asks for its ad by itself, and goes once skipped.
            shown = window->addSubview(std::make_unique<RMFullScreenBanner>())->mBannerView;
        }
        // The answer arrives through the run loop, so without this turn the state would be read
        // before the ad came.
        platform::RunLoop::main().runFor(0.1);
        out << "richmedia " << what << " state " << shown->bridge().bannerState << "\n";
    } else if (what == "profile" && w.size() == 2) {
        if (!profile) {
            profile = new Profile;
            profile->form.delegate = profile;
        }
        // A form that is already on screen is not presented a second time.
        if (!profile->navigation.presentingViewController())
            window->rootViewController()->presentModalViewController(profile->navigation, false);
        out << "richmedia profile shown\n";
    } else {
        return platform::Error{EINVAL,
                               "richmedia needs banner, toast or fullscreen with WORDS..., or profile"};
    }
    return {};
}

} // namespace

// The window owns the banner and the toast, so their pointers are only dropped. The profile is
// owned here and is dismissed before deletion, so that no presented controller is destroyed. The
// factory goes back to the default only if it is the scripted one; any other replacement stays.
void RMDeviceCommands::reset() {
    banner = nullptr;
    toast = nullptr;
    if (profile && profile->navigation.presentingViewController())
        profile->navigation.dismissModalViewControllerAnimated(false);
    delete profile;
    profile = nullptr;
    if (dynamic_cast<ScriptedFactory*>(&RMDefaultFactory::shared()))
        RMDefaultFactory::setRMDefaultFactory(nullptr);
}

void RMDeviceCommands::install() {
    platform::DeviceCommands::addCommand("richmedia", run);
}

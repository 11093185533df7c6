// Start-up prompts, badges, the busy and network indicators, service messages, the banner's
// callback and URLs opened in the application.

#include "ads/inhouse/RTAdvertService.h"
#include "engine/shell/ShellInfo.h"
#include "engine/shell/ZirezudizDelegate.h"
#include "model/Config.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/OutletBinder.h"
#include "platform/ui/TabBar.h"
#include "screens/body/DareRadovur.h"
#include "screens/more/BuyController.h"
#include "screens/more/EditionAddresses.h"
#include "screens/more/Player.h"
#include "screens/workout/FirstTimeTips.h"
#include "screens/workout/MeterController.h"
#include "sharing/TwitMessage.h"

namespace {

// Decides which prompts, badges and indicators the user sees, from flags and counters kept in
// config. Prompts are gated first and mark themselves as shown, so a repeated call does not repeat
// them. A caller of the busy indicator fills the busyLabel fields in config before showing it, and
// hiding clears them. The message check raises a flag before its request, and both result
// callbacks lower it. Incoming URLs are split by parts(), and only exact matches reach
// twitProcessor.
std::string localized(const char* key) {
    return platform::Bundle::main().localizedStringForKey(key);
}

// The scheme of a URL's text, lower-cased, and its host.
struct UrlParts {
    std::string scheme;
    std::string host;
};

UrlParts parts(const std::string& url) {
    UrlParts p;
    const size_t colon = url.find(':');
    if (colon == std::string::npos)
        return p;
    for (char c : url.substr(0, colon))
        p.scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // compare() clips the range at the end of the text, so a URL that stops right after the colon
    // is just unequal and falls into the early return.
    if (url.compare(colon, 3, "://") != 0)
        return p;
    const size_t start = colon + 3;
    size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos)
        end = url.size();
    std::string authority = url.substr(start, end - start);
    // A user part or a port would let another host pass for ours.
    if (authority.find_first_of("@:") != std::string::npos)
        return {p.scheme, {}};
    p.host = authority;
    return p;
}

} // namespace

// Runs its body once per delegate, because the flag is set before any prompt is tried. The steps
// go from tab selection to tips to alerts, and at most one of the two alerts is put up.
void ZirezudizDelegate::showStartupNotifications() {
    if (isStartUpNotificationsShown)
        return;
    isStartUpNotificationsShown = true;
    const int32_t mode = config->mode;

    if (mode == 0 || mode == 3 || mode == 7) {
        const platform::Date now = platform::now();
        // Both dates lose their time of day, so only the first start of a calendar day gets in
        // here, and lastRun is moved on at once.
        if (Config::stripTimeFromDate(config->lastRun) != Config::stripTimeFromDate(now)) {
            config->lastRun = now;
            config->saveState();
            // Counts 0 to 9 pass, so the count stops at 10 and from then on the body tab is
            // selected instead.
            if (config->numberOfTimesUpgradeShown <= 9) {
                if (upgradeController)
                    rootController->setSelectedViewController(*upgradeController);
                config->numberOfTimesUpgradeShown += 1;
            } else if (bodyController) {
                rootController->setSelectedViewController(*bodyController);
            }
        }
    }

    // All three must hold to withhold the tips. isFirstTimeTipsShown then stays unset, so a later
    // start can still present them.
    const bool locationInBackground =
        config->doesSupportGPS() && config->allowedToUseGPS() && config->backgroundSupported;
    if (!config->isFirstTimeTipsShown && !locationInBackground) {
        if (!firstTimeTipsController)
            firstTimeTipsController = std::make_unique<FirstTimeTips>(*config);
        if (auto* host = config->modalHook.as<platform::ViewController>())
            host->presentModalViewController(*firstTimeTipsController, true);
        config->isFirstTimeTipsShown = true;
        config->saveState();
    }

    if (!config->isRateMeOnStartShown && config->isPaused && config->hoursCovered >= 2.0f && mode != 5) {
        // Marked and saved before the alert goes up, so it is not asked again even if the program
        // ends while the alert is open.
        config->isRateMeOnStartShown = true;
        config->saveState();
        rateAlertView = std::make_unique<platform::AlertView>(
            localized("main__ Application rating"),
            localized(
                "main__ Please spend 1 minute to set rating of this application and help us to promote it"),
            this, localized("main__ Dismiss"), std::vector<std::string>{localized("main__ Rate")});
        rateAlertView->show();
        // Leaves before the GPS warning, so that it does not go up over this alert; gpsWasLost
        // stays set in that case.
        return;
    }

    if (config->gpsWasLost) {
        showAlert(localized("main__ GPS"), localized("main__ GPS_LOST_WARNING"));
        config->gpsWasLost = false;
    }
}

// Alerts are told apart by address, so rateAlertView must keep its alert until the answer arrives.
// Index 1 is the Rate button, and Dismiss does nothing.
void ZirezudizDelegate::clickedButtonAtIndex(platform::AlertView& alertView, int buttonIndex) {
    if (&alertView != rateAlertView.get() || buttonIndex != 1)
        return;
    // The page More > Rate opens for the same edition: one setting per application's page.
    const std::string address = edition::reviewAddress(config->mode);
    if (!address.empty())
        platform::Application::shared().openURL(address);
}

// A single space gives a tab a badge without text. The icon gets 1 while unpaused and 0 while
// paused, or when there is no meterController.
void ZirezudizDelegate::updateBadges() {
    int count = 0;
    if (meterController) {
        if (!config->isPaused) {
            meterController->tabBarItem().badgeValue = std::string(1, ' ');
            count = 1;
        } else {
            meterController->tabBarItem().badgeValue.reset();
        }
    }
    if (playerController) {
        if (config->playerPlaybackState == 1)
            playerController->tabBarItem().badgeValue = std::string(1, ' ');
        else
            playerController->tabBarItem().badgeValue.reset();
    }
    platform::Application::shared().setApplicationIconBadgeNumber(count);
}

void ZirezudizDelegate::putUpBusyIndicator(bool buttonTextIntoTitleLabel) {
    if (topBusyLabel)
        topBusyLabel->setText(config->busyLabelTop);
    if (bottomBusyLabel)
        bottomBusyLabel->setText(config->busyLabelBottom);
    if (busyCancelButton) {
        const std::optional<std::string>& title = config->busyLabelButton;
        // Set on each call in both directions, so a button hidden by an earlier call without a
        // title comes back when there is one.
        busyCancelButton->setHidden(!title);
        if (title && buttonTextIntoTitleLabel)
            busyCancelButton->titleLabel().setText(*title);
        else if (title)
            busyCancelButton->setTitle(*title);
    }
    // Added again when already shown, so it comes back above whatever was added since.
    if (busyIndicatorView)
        rootController->view().addHostedSubview(*busyIndicatorView);
}

void ZirezudizDelegate::showBusyIndicator() {
    putUpBusyIndicator(false);
}

void ZirezudizDelegate::showBusyIndicatorAndHideTabBar() {
    putUpBusyIndicator(true);
    rootController->tabBar().setHidden(true);
}

// One call takes the indicator down however often it was shown, as shows are not counted. The
// button title is reset so that the next show has no cancel button unless its caller asks for one.
// The tab bar comes back whichever show method was used.
void ZirezudizDelegate::hideBusyIndicator() {
    config->busyLabelTop.clear();
    config->busyLabelBottom.clear();
    config->busyLabelButton.reset();
    if (busyIndicatorView && busyIndicatorView->superview())
        (void)busyIndicatorView->removeFromSuperview();
    if (rootController)
        rootController->tabBar().setHidden(false);
}

// Cancelling is only announced here; the indicator stays up until hideBusyIndicator() is called.
void ZirezudizDelegate::buttonPressed(platform::Control& sender) {
    post(note::playClick);
    if (busyCancelButton && &sender == busyCancelButton)
        post(note::busyCancelled);
}

void ZirezudizDelegate::pushNetworkIndicatorStack() {
    networkIndicatorStack += 1;
    platform::Application::shared().setNetworkActivityIndicatorVisible(true);
}

// The indicator goes off only when each push has been matched: after two pushes the first pop
// leaves 1 and it stays on, the second reaches 0. A surplus pop is ignored, so the count cannot
// pass below zero.
void ZirezudizDelegate::popNetworkIndicatorStack() {
    if (networkIndicatorStack == 0)
        return;
    networkIndicatorStack -= 1;
    if (networkIndicatorStack == 0)
        platform::Application::shared().setNetworkActivityIndicatorVisible(false);
}

void ZirezudizDelegate::checkNewAdvertMessages() {
    if (!config->isPaused)
        return;
    const platform::Date now = platform::now();
    if (config->prevAdMessagesCheckDate) {
        const double since = now.timeIntervalSinceReferenceDate() -
                             config->prevAdMessagesCheckDate->timeIntervalSinceReferenceDate();
        // Within 86400 seconds, one day, no new check starts. After 30 hours (108000 seconds) one
        // does, unless the flag below is still set. With no earlier date the check goes ahead at
        // once.
        if (since <= 86400.0)
            return;
        // A check that never finished holds further checks back for 14 days.
        if (config->didPrevAdMessagesCheckCrashed && since <= 1209600.0)
            return;
    }
    config->prevAdMessagesCheckDate = now;
    // Saved before the request, so that if the program dies during it, the next run still finds
    // the flag.
    config->didPrevAdMessagesCheckCrashed = true;
    config->saveState();
    RTAdvertService::checkNewAdvertsMessagesWithDelegate(this);
}

void ZirezudizDelegate::resetAdMessagesCrashReport() {
    const bool was = config->didPrevAdMessagesCheckCrashed;
    config->didPrevAdMessagesCheckCrashed = false;
    // The file is written only when the flag really changed.
    if (was)
        config->saveState();
}

void ZirezudizDelegate::didFailedDownloadNewAdvertsWithError(const platform::Error&) {
    resetAdMessagesCrashReport();
}

void ZirezudizDelegate::didFinishRequestingMessageObject(const RTMessageObject* message) {
    // Comes before the null test, since an answer without a message is still a finished check.
    resetAdMessagesCrashReport();
    if (!message)
        return;
    // Four fields go in, while showRemoteMessage() reads five with the identifier first, so each
    // sits one place further on there.
    config->storeRemoteMessage(
        {message->messageText, message->messageHeader, message->okUrl, message->okText});
}

void ZirezudizDelegate::showRemoteMessage() {
    if (!config->remoteMessages || config->remoteMessages->empty() || !config->isPaused)
        return;
    // Copied out first, because the next call removes the entry from the list.
    shownRemoteMessage = config->remoteMessages->back();
    config->removeRemoteMessage(shownRemoteMessage.empty() ? std::string() : shownRemoteMessage[0]);
    // The alert reads up to index 4, so a shorter entry is dropped without being shown.
    if (shownRemoteMessage.size() < 5)
        return;
    config->saveState();
    remoteMessageAlert = std::make_unique<platform::AlertView>(
        shownRemoteMessage[2], Config::getRemoteMessageText(shownRemoteMessage[1]), this,
        localized("main__ Dismiss"), std::vector<std::string>{shownRemoteMessage[4]});
    remoteMessageAlert->show();
}

void ZirezudizDelegate::bannerStateChanged(RAZBannerView& banner) {
    if (config->banner.holds(&banner))
        post(note::bannerSateChanged);
}

bool ZirezudizDelegate::openURL(const std::string& url, const std::string&, const platform::Value*) {
    // Only our own sign-in return and the exact Facebook return scheme reach the share object:
    // told by the host "twitter" alone, or by any scheme that starts with "fb", a URL that another
    // application opens would hand its own token to the sign-in in place of the user's.
    const UrlParts p = parts(url);
    if (p.scheme == "kzstepcounter" && p.host == "twitter") {
        twitProcessor->storeWebToken(url);
        return true;
    }
    const std::string facebookScheme = shell::facebookReturnScheme();
    // Without the empty test, a URL with no scheme would equal an empty return scheme. As p.scheme
    // is lower-cased, the return scheme must be lower case to match.
    if (!facebookScheme.empty() && p.scheme == facebookScheme) {
        twitProcessor->storeFacebookToken(url);
        return true;
    }
    return false;
}

void ZirezudizDelegate::bindOutlets(platform::OutletBinder& binder) {
    const auto& views = binder.objects().views;
    // Serves more than one interface layout, and the presence of this view tells which is loading.
    // The return keeps the unlock outlets from being sought in the busy indicator's layout.
    if (views.count("busyIndicatorView")) {
        binder.outlet("busyIndicatorView", busyIndicatorView);
        binder.outlet("topBusyLabel", topBusyLabel);
        binder.outlet("bottomBusyLabel", bottomBusyLabel);
        binder.outlet("busyCancelButton", busyCancelButton);
        // The handler captures this, so the delegate must outlive the controls bound to it.
        binder.action("buttonPressed", [this](platform::Control& sender) { buttonPressed(sender); });
        return;
    }
    binder.outlet("unlockerView", unlockerView);
    binder.outlet("unlockerLabel", unlockerLabel);
    binder.outlet("lockedLabel", lockedLabel);
    binder.outlet("unlockScrollView", unlockScrollView);
    binder.outlet("unlockView", unlockView);
    binder.outlet("unlockImageView", unlockImageView);
}

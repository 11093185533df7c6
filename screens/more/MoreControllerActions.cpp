// The More tab's leaving and destructive actions: rating, web site, feedback, sharing the
// application, and the resets. Each destructive or leaving action asks first in a sheet.

#include "model/Config.h"
#include "model/CountingEvents.h"
#include "model/Day.h"
#include "model/DayRecords.h"
#include "model/DeviceHardware.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MarkupEscape.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Touch.h"
#include "screens/more/EditionAddresses.h"
#include "screens/more/MoreController.h"
#include "sharing/TwitMessage.h"
#include "sharing/twitter/KWTwitterEngine.h"

namespace {

std::string text(const char* key) {
    return platform::Bundle::main().localizedStringForKey(key);
}

// The edition each mode names in its texts.
const char* editionKey(int32_t mode, const char* freePedometer, const char* fullPedometer,
                       const char* freeRunning, const char* fullRunning, const char* cobranded) {
    switch (mode) {
    case 0:
        return freePedometer;
    case 1:
    case 2:
        return fullPedometer;
    case 3:
        return freeRunning;
    case 4:
        return fullRunning;
    case 7:
        return cobranded;
    default:
        return nullptr;
    }
}

} // namespace

// The addresses are settings (each an https address, so that a network in the middle cannot swap
// the page); the rating opens the page the shell's rating prompt opens.
std::string MoreController::webSiteURL() const {
    return edition::webSiteAddress(config.mode);
}

std::string MoreController::appStoreReviewURL() const {
    return edition::reviewAddress(config.mode);
}

void MoreController::openURL(const std::string& url) {
    if (!url.empty())
        platform::Application::shared().openURL(url);
}

void MoreController::showSheet(std::unique_ptr<platform::ActionSheet>& field,
                               std::unique_ptr<platform::ActionSheet> sheet) {
    if (sheet)
        field = std::move(sheet);
    if (!field)
        return;
    field->setActionSheetStyle(platform::ActionSheet::Style::Default);
    auto* host = config.modalHook.as<platform::ViewController>();
    field->showInView(host ? host->view() : view());
}

std::unique_ptr<platform::ActionSheet> MoreController::confirmation(const std::string& title,
                                                                    const char* actionKey) {
    auto sheet = std::make_unique<platform::ActionSheet>(title, this);
    sheet->addButtonWithTitle(text(actionKey));
    sheet->setDestructiveButtonIndex(0);
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle(text("more__ Cancel")));
    return sheet;
}

void MoreController::touchesEnded(const platform::Touch& touch) {
    if (topViewController() != socialController)
        return;
    if (checkTouchView(twitterResetButton, touch) && twitterResetButton->isUserInteractionEnabled()) {
        platform::post(note::playClick);
        showSheet(resetTwitterConfirm,
                  confirmation(text("more__ Reset configured Twitter settings?"), "more__ Reset"));
    }
    if (checkTouchView(faceBookResetButton, touch) && faceBookResetButton->isUserInteractionEnabled()) {
        platform::post(note::playClick);
        showSheet(resetFacebookConfirm,
                  confirmation(text("more__ Reset configured Facebook settings?"), "more__ Reset"));
    }
}

bool MoreController::checkTouchView(const platform::View* view, const platform::Touch& touch) {
    if (!view)
        return false;
    const platform::Point p = touch.locationInView(*view);
    const platform::Rect frame = view->frame();
    // Comparisons with a NaN are false, so such a touch is outside.
    return p.x >= 0 && p.x <= frame.width() && p.y >= 0 && p.y <= frame.height();
}

void MoreController::buttonPressed(platform::Button& sender) {
    platform::post(note::playClick);
    if (openPicker(sender))
        return;
    if (&sender == aboutEmailButton) {
        openFeedbackMail();
    } else if (&sender == aboutWebButton) {
        if (!openWebSiteConfirm && !webSiteURL().empty())
            openWebSiteConfirm = confirmation(
                text(
                    config.mode == 1
                        ? "more__ Open the web site of Zirezudiz Pedometer? (This application will be closed)"
                        : "more__ Open the web site of Stridebar GPS? (This application will be closed)"),
                "more__ Open");
        showSheet(openWebSiteConfirm, nullptr);
    } else if (&sender == rateButton) {
        const char* key = editionKey(
            config.mode,
            "more__ Rate Zirezudiz Pedometer Free in App Store? (This application will be closed)",
            "more__ Rate Zirezudiz Pedometer in App Store? (This application will be closed)",
            "more__ Rate Stridebar GPS Free in App Store? (This application will be closed)",
            "more__ Rate Stridebar GPS in App Store? (This application will be closed)",
            "more__ Rate Zirezudiz Pedometer Edition in App Store? (This application will be closed)");
        if (key)
            showSheet(openAppStoreConfirm, confirmation(text(key), "more__ Open"));
    } else if (&sender == shareRecommendButton) {
        const char* key = editionKey(
            config.mode, "more__ I'm using Zirezudiz Pedometer Free, a great application for iPhone",
            "more__ I'm using Zirezudiz Pedometer, a great application for iPhone",
            "more__ I'm using Stridebar GPS Free, a great application for iPhone",
            "more__ I'm using Stridebar GPS, a great application for iPhone",
            "more__ I'm using Zirezudiz Pedometer Edition, a great application for iPhone");
        // Editions without a sentence of their own offer no share: the share object may still
        // hold another screen's message, which must not go out as a recommendation.
        if (!key || !twitProcessor)
            return;
        twitProcessor->setMessage(text(key));
        auto sheet = std::make_unique<platform::ActionSheet>(
            platform::format(text("more__ Share this application info\nMessage: '%@'"),
                             twitProcessor->getMessage().value_or("")),
            this);
        for (const char* button :
             {"more__ On Twitter & Facebook", "more__ On Facebook", "more__ On Twitter", "more__ To Email"})
            sheet->addButtonWithTitle(text(button));
        sheet->setCancelButtonIndex(sheet->addButtonWithTitle(text("more__ Cancel")));
        showSheet(shareRecommendAction, std::move(sheet));
    } else if (&sender == twitterAddButton) {
        configureTwitter();
    } else if (&sender == faceBookAddButton) {
        if (twitProcessor)
            twitProcessor->loginFacebook();
    } else if (&sender == resetChestHistoryButton) {
        if (!resetChestConfirm)
            resetChestConfirm = confirmation(text("more__ Reset chest sizes history?"), "more__ Reset");
        showSheet(resetChestConfirm, nullptr);
    } else if (&sender == resetWaistHistoryButton) {
        if (!resetWaistConfirm)
            resetWaistConfirm = confirmation(text("more__ Reset waist sizes history?"), "more__ Reset");
        showSheet(resetWaistConfirm, nullptr);
    } else if (&sender == resetHipsHistoryButton) {
        if (!resetHipsConfirm)
            resetHipsConfirm = confirmation(text("more__ Reset hips sizes history?"), "more__ Reset");
        showSheet(resetHipsConfirm, nullptr);
    } else if (&sender == resetWeightHistoryButton) {
        if (!resetWeightConfirm)
            resetWeightConfirm = confirmation(text("more__ Reset weight history?"), "more__ Reset");
        showSheet(resetWeightConfirm, nullptr);
    } else if (&sender == resetAllSettingsButton) {
        if (!resetAllSettingsConfirm)
            resetAllSettingsConfirm =
                confirmation(text("more__ Reset all settings (not data)?"), "more__ Reset");
        showSheet(resetAllSettingsConfirm, nullptr);
    } else if (&sender == resetCollectedDataButton) {
        chooseDaysToRemove();
    }
}

void MoreController::didDismissWithButtonIndex(platform::ActionSheet& sheet, int buttonIndex) {
    platform::post(note::playClick);
    const bool confirmed = buttonIndex == 0;
    if (&sheet == newThemeConfirm.get() && useNewThemeSwitch) {
        if (confirmed) {
            config.doUseNewTheme = useNewThemeSwitch->isOn();
            platform::post(note::saveConfigAndExit);
        } else {
            useNewThemeSwitch->setOn(config.doUseNewTheme);
        }
    }
    if (&sheet == openWebSiteConfirm.get() && confirmed)
        openURL(webSiteURL());
    if (&sheet == openAppStoreConfirm.get() && confirmed)
        openURL(appStoreReviewURL());
    if (&sheet == shareRecommendAction.get() && twitProcessor && buttonIndex >= 0 && buttonIndex <= 3) {
        const std::optional<std::string> message = twitProcessor->getMessage();
        if (buttonIndex == 0 || buttonIndex == 2)
            twitProcessor->updateTwitter(message);
        if (buttonIndex == 0 || buttonIndex == 1)
            twitProcessor->updateFacebook(message);
        if (buttonIndex == 3)
            twitProcessor->updateEmail(message);
    }
    if (&sheet == resetTwitterConfirm.get() && confirmed)
        signOutTwitter();
    if (&sheet == resetFacebookConfirm.get() && confirmed)
        signOutFacebook();
    if (&sheet == resetChestConfirm.get() && confirmed) {
        config.chests.clear();
        config.chestsDates.clear();
        config.chestsDays.clear();
    }
    if (&sheet == resetWaistConfirm.get() && confirmed) {
        config.waists.clear();
        config.waistsDates.clear();
        config.waistsDays.clear();
    }
    if (&sheet == resetHipsConfirm.get() && confirmed) {
        config.hips.clear();
        config.hipsDates.clear();
        config.hipsDays.clear();
    }
    if (&sheet == resetWeightConfirm.get() && confirmed) {
        config.weights.clear();
        config.weightsDates.clear();
        config.weightsDays.clear();
    }
    if (&sheet == resetAllSettingsConfirm.get() && confirmed)
        resetAllSettings();
    if (&sheet == resetCollectedDataConfirm.get() && confirmed && dateRangePicker) {
        dateRangePicker->setMainComment(text("more__ Removing..."));
        const size_t stayed = removeDays(dateRangePicker->startDate(), dateRangePicker->endDate());
        dateRangePicker->setMainComment(
            stayed == 0
                ? text("more__ Removed!")
                : platform::localizedFormat(text("more__ %u days could not be removed"), unsigned(stayed)));
    }
}

void MoreController::chooseDaysToRemove() {
    if (!dayArchives)
        dayArchives = Day::readDaysArchives();
    if (dayArchives->empty())
        return;
    if (!dateRangePicker && makeDateRangePicker)
        dateRangePicker = makeDateRangePicker();
    if (!dateRangePicker)
        return;
    MoreDateRangeSetup setup;
    // Thirty days from the oldest stored day, or up to the newest when those reach today. Counted
    // in calendar days, not in 30 x 24 hours: a clock set back inside them would end the range a
    // day early.
    setup.start = dayArchives->back();
    setup.end = setup.start.addingDays(30);
    if (setup.end.midnight() > platform::now())
        setup.end = dayArchives->front();
    setup.startDateComment = text("more__ Choose the date to remove data FROM");
    setup.endDateComment = text("more__ Choose the date to remove data TO");
    setup.startDateTitle = text("more__ From date");
    setup.endDateTitle = text("more__ To date");
    setup.mainComment = text("more__ Choose date range to remove old data");
    setup.mainTitle = text("more__ Dates to remove");
    setup.actionButtonTitle = text("more__ Remove");
    setup.dismissButtonTitle = text("more__ Dismiss");
    setup.action = [this] { purgeCollectedDataConfirm(); };
    setup.dismiss = [this] { purgeCollectedDataDismiss(); };
    dateRangePicker->configure(std::move(setup));
    presentModalViewController(dateRangePicker->screen(), true);
}

void MoreController::purgeCollectedDataConfirm() {
    if (!resetCollectedDataConfirm)
        resetCollectedDataConfirm =
            confirmation(text("more__ Remove data for selected range?"), "more__ Remove");
    showSheet(resetCollectedDataConfirm, nullptr);
}

void MoreController::purgeCollectedDataDismiss() {
    dismissModalViewControllerAnimated(true);
}

void MoreController::configureTwitter() {
    if (config.twitterToken && !config.twitterToken->empty()) {
        signOutTwitter();
        return;
    }
    if (!twitProcessor)
        return;
    config.busyLabelTop = text("more__ Connecting to Twitter");
    config.busyLabelBottom = text("more__ Please wait...");
    config.busyLabelButton = text("more__ Cancel");
    // One registration however many sign-ins are started, dropped when the wait ends.
    m_busyCancelledObserver = platform::NotificationCenter::defaultCenter().addObserver(
        this, note::busyCancelled, [this](auto&) { twitterLoginCancelled(); });
    platform::post(note::showBusyIndicator);
    twitProcessor->loginWitDelegate(this, &MoreController::twitterLoginFinihed);
}

void MoreController::twitterLoginFinihed() {
    m_busyCancelledObserver.reset();
    platform::post(note::hideBusyIndicator);
}

void MoreController::twitterLoginCancelled() {
    m_busyCancelledObserver.reset();
    platform::post(note::hideBusyIndicator);
    if (twitProcessor)
        twitProcessor->cancelTwitterLogin();
}

// Both ways of signing out end here: the engine forgets its token and goes, the stored sign-in
// goes, and the settings are written at once (Facebook's too, below): until the next save the
// secret the user removed would stay stored, and for good if the process ended first.
void MoreController::signOutTwitter() {
    if (twitProcessor && twitProcessor->twitterEngine) {
        twitProcessor->twitterEngine->setAccessToken(std::nullopt);
        twitProcessor->setTwitterEngine(nullptr);
    }
    config.twitterToken.reset();
    config.twitterSecret.reset();
    config.saveState();
    fillSocialPage();
}

void MoreController::signOutFacebook() {
    if (twitProcessor)
        twitProcessor->logoutFacebook();
    config.facebookAccessToken.reset();
    config.facebookAccessTokenExpiration.reset();
    config.saveState();
    fillSocialPage();
}

// "Not data": the music playlist is the user's own list and stays, as the stored days and the
// body series do. The defaults apply from the next start. The social sign-ins are settings too:
// re-initialising leaves the tokens in memory, and the exit would write them back, so both
// accounts are signed out first, which clears the keychain at once.
void MoreController::resetAllSettings() {
    signOutTwitter();
    signOutFacebook();
    config.initWithFile(false);
    platform::post(note::saveConfigAndExit);
}

size_t MoreController::removeDays(CalendarDate first, CalendarDate last) {
    // Through the records' owner: every record of the range ends before its file goes, so no
    // screen still holding one of those days writes it back. A file that cannot be removed is a
    // failed save, as a cleared day's is: it would bring the day back at the next launch.
    const std::shared_ptr<Day> inProgress = config.day;
    // The stored days of the range besides the one in progress, with the steps each held, so that
    // whoever keeps account of the steps hears of each one that went.
    std::vector<std::pair<CalendarDate, uint32_t>> stored;
    for (const CalendarDate date : Day::readDaysArchivesFull()) {
        const bool inRange = date == first || date == last || (first < date && date < last);
        if (!inRange || (inProgress && date == inProgress->date()))
            continue;
        // Read without the reader's repairs: a damaged file is removed as it is, holding no steps.
        const auto day = Day::readArchive(Day::getFilePath(date));
        stored.emplace_back(date, day ? (*day)->getSteps() : 0);
    }
    const size_t stayed = DayRecords::remove(first, last);
    for (const auto& [date, steps] : stored)
        if (!platform::FileManager::fileExists(Day::getFilePath(date)))
            counting::tellStepsCleared(date, steps);
    // The day in progress inside the range is cleared as "Clear whole today data" clears it: the
    // engine lets go of the ended record and goes on with a new one, storing what was pending
    // into the old one first. Deleting only its file would not remove it: the next save writes the
    // running day back, and "Removed!" would be untrue.
    if (inProgress && inProgress->isEnded()) {
        platform::post(note::todayCleared);
        platform::post(note::startNewDay);
        counting::tellStepsCleared(inProgress->date(), inProgress->getSteps());
    }
    dayArchives.reset();
    platform::post(note::daysArchiveChanged);
    if (resetResultLabel)
        resetResultLabel->setText(
            stayed == 0
                ? text("more__ Removed!")
                : platform::localizedFormat(text("more__ %u days could not be removed"), unsigned(stayed)));
    return stayed;
}

void MoreController::openFeedbackMail() {
    if (!platform::MailComposeViewController::canSendMail()) {
        auto alert = std::make_unique<platform::AlertView>(
            text("main__ Your device can not send email"),
            text("main__ Please setup email in your device and try again"), nullptr, text("main__ Dismiss"));
        alert->show();
        m_alert = std::move(alert);
        return;
    }
    feedbackComposer = std::make_unique<platform::MailComposeViewController>();
    if (config.mode == 1 || config.mode == 2)
        feedbackComposer->setSubject(text("more__ Zirezudiz Pedometer feedback"));
    else if (config.mode == 4)
        feedbackComposer->setSubject(text("more__ Stridebar GPS feedback"));
    const std::string device = DeviceHardware().platformString().value_or(platform::Device::current().model);
    // The version texts come from outside the format: they are its arguments, escaped for HTML.
    feedbackComposer->setMessageBody(
        platform::format("<br/><br/>---<br/>[v%@ @ %@ &amp; iOS %@]", platform::escapeMarkup(config.version),
                         platform::escapeMarkup(device),
                         platform::escapeMarkup(platform::Device::current().systemVersion)),
        true);
    if (config.mode == 1)
        feedbackComposer->setToRecipients({edition::supportMailAddress()});
    else if (config.mode == 2 || config.mode == 4)
        feedbackComposer->setToRecipients({edition::paidSupportMailAddress()});
    feedbackComposer->mailComposeDelegate = twitProcessor;
    presentModalViewController(*feedbackComposer, true);
}

/*
 * Builds what the share object's e-mail, Facebook and Twitter code have in common: checks for a
 * configured account, alerts, background tasks and time-out notices, and the teardown order. It
 * also carries one e-mail from start to end. updateEmail fills a composer from the text and Config
 * and presents it on the modal host, and the composer then reports to didFinishWithResult, which
 * tells the user and closes it. Config supplies the tokens, the recipient and the background
 * support flag, and must outlive this object, which keeps a reference to it.
 */
#include "sharing/TwitMessage.h"

#include "model/Config.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Unicode.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"

#include <algorithm>

namespace {

std::string localized(const std::string& key) {
    return platform::Bundle::main().localizedStringForKey(key, "");
}

// Lengths count characters as the platform's strings do (UTF-16 units), not the bytes of UTF-8.
bool atLeast(const std::optional<std::string>& text, size_t length) {
    // An absent text fails at any length. "é" takes two bytes in UTF-8 but is one UTF-16 unit, so
    // it fails a minimum of 2.
    return text && platform::utf8ToUtf16(*text).size() >= length;
}

} // namespace

TwitMessage::TwitMessage(Config& config) : config(config) {}

TwitMessage::~TwitMessage() {
    // Connections first: their callbacks would reach this object.
    getRequestTokenConnection.reset();
    getAccessTokenConnection.reset();
    twitterEngine.reset();
    // The session cancels the posts still in flight; their tasks end here, not at an expiry that
    // would reach this object gone.
    facebook.reset();
    for (const auto& [post, task] : postTasks)
        platform::Application::shared().endBackgroundTask(task);
    // The composer is a member and outlives this body, so its pointer back to this object is
    // cleared first.
    if (mailComposer)
        mailComposer->mailComposeDelegate = nullptr;
}

// Only the token's length is looked at: an absent, empty or one-character token counts as not
// configured.
bool TwitMessage::isTwitterConfigured() const {
    return atLeast(config.twitterToken, 2);
}

bool TwitMessage::isFacebookConfigured() const {
    return atLeast(config.facebookAccessToken, 2);
}

void TwitMessage::alert(const std::string& title, const std::string& message, const std::string& button) {
    // Alerts are owned here while on screen. Those already dismissed are dropped at the next
    // alert, since nothing here is told of a dismissal.
    std::erase_if(m_alerts,
                  [](const std::unique_ptr<platform::AlertView>& shown) { return !shown->isVisible(); });
    // Title and button are keys looked up here; the message is shown as given, so callers localize
    // it first or pass an error's own text.
    auto view = std::make_unique<platform::AlertView>(localized(title), message, nullptr, localized(button));
    view->show();
    m_alerts.push_back(std::move(view));
}

int TwitMessage::beginTask(int& slot, std::function<void()> expired) {
    // Zero in the slot means no task. While one runs, a second call returns the same id and drops
    // its own expiry handler.
    if (config.backgroundSupported && slot == 0)
        slot = platform::Application::shared().beginBackgroundTask(std::move(expired));
    return slot;
}

void TwitMessage::endTask(int& slot) {
    if (config.backgroundSupported && slot != 0) {
        platform::Application::shared().endBackgroundTask(slot);
        // Zeroing the slot makes a repeated call harmless, which the sign-in resets rely on: they
        // also run when no task was begun.
        slot = 0;
    }
}

void TwitMessage::timeOutNotice(const std::string& textKey) {
    platform::LocalNotification notice;
    notice.fireDate = platform::now();
    notice.alertBody = localized(textKey);
    notice.soundName = "UILocalNotificationDefaultSoundName";
    platform::Application::shared().scheduleLocalNotification(notice);
}

// --- E-mail ---

void TwitMessage::updateEmail(const std::optional<std::string>& text) {
    if (!platform::MailComposeViewController::canSendMail()) {
        alert("main__ Your device can not send email",
              localized("main__ Please setup email in your device and try again"), "main__ Dismiss");
        return;
    }
    mailComposer = std::make_unique<platform::MailComposeViewController>();
    mailComposer->setSubject(localized("main__ Message from my pedometer"));
    mailComposer->setMessageBody(text.value_or(""), false);
    if (atLeast(config.shareEmail, 6))
        mailComposer->setToRecipients({*config.shareEmail});
    mailComposer->mailComposeDelegate = this;
    if (auto* host = config.modalHook.as<platform::ViewController>())
        host->presentModalViewController(*mailComposer, true);
}

void TwitMessage::didFinishWithResult(platform::MailComposeViewController& controller,
                                      platform::MailComposeResult result, const platform::Error* error) {
    // Results other than Failed and Saved close the composer without an alert.
    if (result == platform::MailComposeResult::Failed)
        alert("main__ Email send error", error ? error->message : std::string(), "main__ Dismiss");
    else if (result == platform::MailComposeResult::Saved)
        alert("main__ Email saved as draft", localized("main__ Please do not forget to send it later"),
              "main__ Dismiss");
    // The composer does not dismiss itself; whoever presented it, it closes now.
    controller.dismissModalViewControllerAnimated(true);
}

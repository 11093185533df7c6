// The share object's e-mail side and the message it holds; the posting to the social networks
// is the network client's.

#include "model/Config.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/ui/AlertView.h"
#include "sharing/TwitMessage.h"

namespace {

std::string text(std::string_view key) {
    return platform::Bundle::main().localizedStringForKey(key, "");
}

} // namespace

// Defined here, where AlertView.h is included, because deleting an alert through its unique_ptr
// needs the complete type.
TwitMessage::~TwitMessage() = default;

void TwitMessage::updateTwitter(const std::string& text) {
    // Logs the length only, which keeps the user's words out of the log.
    platform::log("TwitMessage: no Twitter client in this build; not posted (" + std::to_string(text.size()) +
                  " characters)");
}

void TwitMessage::updateFacebook(const std::string& text) {
    platform::log("TwitMessage: no Facebook client in this build; not posted (" +
                  std::to_string(text.size()) + " characters)");
}

// The parameter is called body because one named text would hide the helper that looks up the
// strings below.
void TwitMessage::updateEmail(const std::string& body) {
    if (!platform::MailComposeViewController::canSendMail()) {
        m_alert = std::make_unique<platform::AlertView>(
            text("main__ Your device can not send email"),
            text("main__ Please setup email in your device and try again"), nullptr, text("main__ Dismiss"));
        m_alert->show();
        return;
    }
    // The host is looked up before a composer is built, so without one the call ends with
    // m_composer unchanged.
    auto* host = config.modalHook.as<platform::ViewController>();
    if (!host)
        return;
    m_composer = std::make_unique<platform::MailComposeViewController>();
    m_composer->setSubject(text("main__ Message from my pedometer"));
    m_composer->setMessageBody(body, false);
    if (config.shareEmail && config.shareEmail->size() >= 6)
        m_composer->setToRecipients({*config.shareEmail});
    // Set before presenting, so that the result reaches didFinishWithResult.
    m_composer->mailComposeDelegate = this;
    host->presentModalViewController(*m_composer, true);
}

void TwitMessage::didFinishWithResult(platform::MailComposeViewController& controller,
                                      platform::MailComposeResult result, const platform::Error* error) {
    // A failure may come without an error object, and the alert then has an empty message. Results
    // other than Failed and Saved show nothing. m_alert holds a single alert, so a new one
    // replaces and destroys the one before.
    if (result == platform::MailComposeResult::Failed) {
        m_alert = std::make_unique<platform::AlertView>(
            text("main__ Email send error"), error ? error->message : "", nullptr, text("main__ Dismiss"));
        m_alert->show();
    } else if (result == platform::MailComposeResult::Saved) {
        m_alert = std::make_unique<platform::AlertView>(text("main__ Email saved as draft"),
                                                        text("main__ Please do not forget to send it later"),
                                                        nullptr, text("main__ Dismiss"));
        m_alert->show();
    }
    // Whoever presented it (Config::modalHook or a screen of its own), the composer closes itself.
    controller.dismissModalViewControllerAnimated(true);
}

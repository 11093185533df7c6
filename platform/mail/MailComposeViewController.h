#pragma once

// The mail composer: the application fills in a message and presents the composer modally; the
// person then sends it, keeps it as a draft, cancels it, or sending fails. Here the device
// script decides which (DeviceCommands "mail"), through finish() on the front composer.
//
//   if (!MailComposeViewController::canSendMail()) { ...alert...; return; }
//   auto composer = std::make_unique<MailComposeViewController>();
//   composer->setSubject("Days");
//   composer->addAttachmentData(csv, "text/csv", "ExportedDays.csv");
//   composer->mailComposeDelegate = this;
//   presenter.presentModalViewController(*composer, true);
//
// A sent message is written into the outbox (Library/Outbox), a saved one into Library/Drafts
// (MailMessage.h). When that write fails the delegate hears Failed with the error, never Sent.
// The composer does not dismiss itself: its delegate does, as on the phone.

#include "platform/foundation/Expected.h"
#include "platform/mail/MailMessage.h"
#include "platform/ui/ViewController.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {

// In the platform's order and values.
enum class MailComposeResult { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

class MailComposeViewController;

class MailComposeViewControllerDelegate {
public:
    virtual ~MailComposeViewControllerDelegate() = default;
    // The error is set when the result is Failed.
    virtual void didFinishWithResult(MailComposeViewController& controller, MailComposeResult result,
                                     const Error* error) = 0;
};

class MailComposeViewController : public ViewController {
public:
    MailComposeViewController();
    ~MailComposeViewController() override;

    // Whether the phone has a mail account (Device::mailAccount).
    static bool canSendMail();

    void setSubject(const std::string& subject) { m_message.subject = subject; }
    void setToRecipients(const std::vector<std::string>& to) { m_message.to = to; }
    void setCcRecipients(const std::vector<std::string>& cc) { m_message.cc = cc; }
    void setBccRecipients(const std::vector<std::string>& bcc) { m_message.bcc = bcc; }
    void setMessageBody(const std::string& body, bool isHTML);
    void addAttachmentData(const Data& data, const std::string& mimeType, const std::string& fileName);
    const MailMessage& message() const { return m_message; }

    MailComposeViewControllerDelegate* mailComposeDelegate = nullptr;

    // What the person did. Sent and Saved file the message first; the result and the path of
    // the written file (when one was written) come back. Only the first call counts.
    Expected<std::optional<std::string>> finish(MailComposeResult result);
    bool isFinished() const { return m_finished; }

    // The composer on show that has not finished, the most recently presented first; null when none.
    static MailComposeViewController* front();

    void loadView() override;

private:
    MailMessage m_message;
    bool m_finished = false;
};

// The words the device script uses for the results: "cancelled", "saved", "sent", "failed".
std::optional<MailComposeResult> mailComposeResultNamed(const std::string& name);

} // namespace platform

#pragma once

// The mail composer: a screen filled with subject, body, recipients and attachments, presented
// modally; the user then sends, saves, cancels, or the send fails, and the delegate hears which.
// A sent or saved message is written, as an RFC 5322 message with MIME attachments, into the
// device's outbox (Library/Outbox of the home folder); a message that cannot be written ends as
// failed with the write's error.
//
//   auto composer = std::make_unique<MailComposeViewController>();
//   composer->setSubject("..."); composer->setMessageBody(text, false);
//   composer->mailComposeDelegate = this;
//   host.presentModalViewController(*composer, true);
//   ... the user's choice arrives as finishWithResult(...) (device script or test)

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"
#include "platform/ui/ViewController.h"

#include <optional>
#include <string>
#include <vector>

class MailComposeViewController;

enum class MailComposeResult { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

class MailComposeViewControllerDelegate {
public:
    virtual ~MailComposeViewControllerDelegate() = default;
    virtual void didFinishWithResult(MailComposeViewController& controller, MailComposeResult result,
                                     const std::optional<platform::Error>& error) = 0;
};

class MailComposeViewController : public platform::ViewController {
public:
    struct Attachment {
        platform::Data data;
        std::string mimeType;
        std::string fileName;
    };

    MailComposeViewController();
    ~MailComposeViewController() override;

    // Whether the device has a mail account (the device or a test sets it; yes by default).
    static bool canSendMail();
    static void setCanSendMail(bool canSend);
    static std::string outboxPath();
    // Composers on show, oldest first: where a device script's answer goes.
    static const std::vector<MailComposeViewController*>& presentedComposers();

    void setSubject(std::string subject) { m_subject = std::move(subject); }
    void setMessageBody(std::string body, bool isHTML) {
        m_body = std::move(body);
        m_isHTML = isHTML;
    }
    void setToRecipients(std::vector<std::string> recipients) { m_to = std::move(recipients); }
    void addAttachmentData(platform::Data data, std::string mimeType, std::string fileName);

    const std::string& subject() const { return m_subject; }
    const std::string& body() const { return m_body; }
    bool isHTML() const { return m_isHTML; }
    const std::vector<std::string>& toRecipients() const { return m_to; }
    const std::vector<Attachment>& attachments() const { return m_attachments; }

    // The whole message as it would be sent.
    std::string rfc5322Message() const;

    // The user's choice. Sent and saved messages are written to the outbox first.
    void finishWithResult(MailComposeResult result);
    // The last file written for this composer.
    const std::string& writtenPath() const { return m_writtenPath; }

    MailComposeViewControllerDelegate* mailComposeDelegate = nullptr;

private:
    std::string m_subject;
    std::string m_body;
    bool m_isHTML = false;
    std::vector<std::string> m_to;
    std::vector<Attachment> m_attachments;
    std::string m_boundary;
    std::string m_writtenPath;
};

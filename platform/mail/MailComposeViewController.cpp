/*
 * Collects a message, shows it as plain text, and on finish() files it and tells the delegate the
 * outcome. Every composer is entered in a shared list from construction to destruction, and
 * front() searches that list for the one to answer. A composer finishes once; m_finished guards
 * this and also takes it out of the search.
 */
#include "platform/mail/MailComposeViewController.h"

#include "platform/foundation/Device.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

// Live composers, oldest first; the device script answers the newest one on show.
std::vector<MailComposeViewController*>& liveComposers() {
    static std::vector<MailComposeViewController*> composers;
    return composers;
}

} // namespace

MailComposeViewController::MailComposeViewController() {
    // The list holds plain pointers, so the destructor has to take this one out again.
    liveComposers().push_back(this);
    setTitle("New Message");
}

MailComposeViewController::~MailComposeViewController() {
    auto& composers = liveComposers();
    composers.erase(std::remove(composers.begin(), composers.end(), this), composers.end());
}

bool MailComposeViewController::canSendMail() {
    return !Device::current().mailAccount.empty();
}

void MailComposeViewController::setMessageBody(const std::string& body, bool isHTML) {
    m_message.body = body;
    m_message.bodyIsHTML = isHTML;
}

void MailComposeViewController::addAttachmentData(const Data& data, const std::string& mimeType,
                                                  const std::string& fileName) {
    m_message.attachments.push_back({data, mimeType, fileName});
}

MailComposeViewController* MailComposeViewController::front() {
    const auto& composers = liveComposers();
    // Walks from the newest constructed to the oldest. A composer is listed before it is
    // presented, hence the check for a presenter: with A and B both presented and B finished, A is
    // returned.
    for (auto it = composers.rbegin(); it != composers.rend(); ++it)
        if (!(*it)->m_finished && (*it)->presentingViewController())
            return *it;
    return nullptr;
}

Expected<std::optional<std::string>> MailComposeViewController::finish(MailComposeResult result) {
    if (m_finished)
        return Error{EALREADY, "the composer has already finished"};
    // Set before the delegate is called, so a second finish() from inside the callback gets
    // EALREADY and does not file the message twice.
    m_finished = true;
    std::optional<std::string> written;
    std::optional<Error> failure;
    if (result == MailComposeResult::Sent || result == MailComposeResult::Saved) {
        // The sender goes into a copy, so message() keeps what the application set.
        MailMessage message = m_message;
        message.from = Device::current().mailAccount;
        const bool sent = result == MailComposeResult::Sent;
        auto path = message.writeInto(sent ? MailMessage::outboxFolder() : MailMessage::draftsFolder());
        if (path) {
            written = *path;
        } else {
            failure = path.error();
            // The changed result is what the delegate hears; the caller gets the same error as the
            // return value.
            result = MailComposeResult::Failed;
        }
    } else if (result == MailComposeResult::Failed) {
        failure = Error{EIO, "The message could not be sent."};
    }
    // Cancelled arrives here with neither a path nor an error and returns an empty optional as
    // success. After this call only locals are read, so the return value does not depend on the
    // composer still existing.
    if (mailComposeDelegate)
        mailComposeDelegate->didFinishWithResult(*this, result, failure ? &*failure : nullptr);
    if (failure)
        return *failure;
    return written;
}

void MailComposeViewController::loadView() {
    auto view = std::make_unique<View>(Rect{{0, 0}, Window::kScreenSize});
    view->setBackgroundColor(Color::whiteColor());
    std::string text = "To: ";
    // The separator precedes every recipient but the first: a and b give "To: a, b". The text is
    // built once, so later changes to the message do not reach the label; an HTML body appears as
    // its source, and cc and bcc are not shown.
    for (size_t i = 0; i < m_message.to.size(); ++i)
        text += (i ? ", " : "") + m_message.to[i];
    text += "\nSubject: " + m_message.subject + "\n\n" + m_message.body;
    for (const auto& attachment : m_message.attachments)
        text += "\n[" + attachment.fileName + " " + attachment.mimeType + "]";
    auto label = std::make_unique<Label>(Rect{{10, 10}, {300, 440}});
    label->setFont(Font::systemFontOfSize(13));
    label->setText(text);
    label->setAccessibilityIdentifier("mailComposer");
    view->addSubview(std::move(label));
    setView(std::move(view));
}

// The match is exact and case-sensitive: "Sent" or an empty name gives nullopt.
std::optional<MailComposeResult> mailComposeResultNamed(const std::string& name) {
    if (name == "cancelled")
        return MailComposeResult::Cancelled;
    if (name == "saved")
        return MailComposeResult::Saved;
    if (name == "sent")
        return MailComposeResult::Sent;
    if (name == "failed")
        return MailComposeResult::Failed;
    return std::nullopt;
}

} // namespace platform

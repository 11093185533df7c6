/*
 * Ends a text-message composer with a chosen result and keeps track of the composers that exist.
 * Construction and destruction maintain a shared list, which front searches for the one on screen.
 * finish files a sent text through MailMessage, tells the delegate the final result and returns
 * the written path or an error.
 */
#include "platform/mail/MessageComposeViewController.h"

#include "platform/foundation/Device.h"
#include "platform/mail/MailMessage.h"

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

// Holds plain pointers in order of construction and owns none of them; the destructor must take
// its own out, or front would read a destroyed composer.
std::vector<MessageComposeViewController*>& liveComposers() {
    static std::vector<MessageComposeViewController*> composers;
    return composers;
}

} // namespace

MessageComposeViewController::MessageComposeViewController() {
    liveComposers().push_back(this);
}

MessageComposeViewController::~MessageComposeViewController() {
    auto& composers = liveComposers();
    composers.erase(std::remove(composers.begin(), composers.end(), this), composers.end());
}

bool MessageComposeViewController::canSendText() {
    return Device::current().canSendText;
}

MessageComposeViewController* MessageComposeViewController::front() {
    const auto& composers = liveComposers();
    // Searches from the back, so the newest composer wins among those presented and not yet
    // finished.
    for (auto it = composers.rbegin(); it != composers.rend(); ++it)
        if (!(*it)->m_finished && (*it)->presentingViewController())
            return *it;
    return nullptr;
}

Expected<std::optional<std::string>> MessageComposeViewController::finish(MessageComposeResult result) {
    if (m_finished)
        return Error{EALREADY, "the composer has already finished"};
    // Set before the delegate is called, so a second finish from inside the callback gets EALREADY
    // and does not file the text twice.
    m_finished = true;
    std::optional<std::string> written;
    std::optional<Error> failure;
    if (result == MessageComposeResult::Sent) {
        MailMessage text;
        text.to = recipients;
        text.body = body;
        auto path = text.writeInto(MailMessage::outboxFolder());
        if (path) {
            written = *path;
        } else {
            failure = path.error();
            // Changed before the delegate hears of it, so the delegate and the caller both learn
            // of the failed write.
            result = MessageComposeResult::Failed;
        }
    } else if (result == MessageComposeResult::Failed) {
        failure = Error{EIO, "The message could not be sent."};
    }
    if (messageComposeDelegate)
        messageComposeDelegate->didFinishWithResult(*this, result);
    if (failure)
        return *failure;
    // Holds a path after a successful send and is empty after a cancel, which is not an error.
    return written;
}

} // namespace platform

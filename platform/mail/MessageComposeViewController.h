#pragma once

// The text-message composer, the small sibling of the mail composer: recipients and a body.
// A sent text is filed in the outbox as a plain message addressed to the recipients' numbers.
// The device script chooses the result ("cancelled", "sent", "failed"), as for mail.

#include "platform/foundation/Expected.h"
#include "platform/ui/ViewController.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {

// In the platform's order and values.
enum class MessageComposeResult { Cancelled = 0, Sent = 1, Failed = 2 };

class MessageComposeViewController;

class MessageComposeViewControllerDelegate {
public:
    virtual ~MessageComposeViewControllerDelegate() = default;
    virtual void didFinishWithResult(MessageComposeViewController& controller,
                                     MessageComposeResult result) = 0;
};

class MessageComposeViewController : public ViewController {
public:
    MessageComposeViewController();
    ~MessageComposeViewController() override;

    // Device::canSendText.
    static bool canSendText();

    std::vector<std::string> recipients;
    std::string body;
    MessageComposeViewControllerDelegate* messageComposeDelegate = nullptr;

    // Sent files the text first; a failed write becomes Failed. Only the first call counts.
    Expected<std::optional<std::string>> finish(MessageComposeResult result);
    bool isFinished() const { return m_finished; }

    static MessageComposeViewController* front();

private:
    bool m_finished = false;
};

} // namespace platform

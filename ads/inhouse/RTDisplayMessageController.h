#pragma once

// Shows one service message as a two-button alert: the declining button closes it, the accepting
// one opens the message's link. It keeps itself alive from its check until its alert is answered
// or cancelled (or until its check brings no message), and hears only its own check.

#include "ads/inhouse/RTAdvertServiceDelegate.h"
#include "platform/ui/AlertView.h"

#include <memory>
#include <optional>

class RTDisplayMessageController : public RTAdvertServiceDelegate, public platform::AlertViewDelegate {
public:
    // Makes a presenter that starts a message check.
    static RTDisplayMessageController& start();
    // Presenters still alive (for tests and the device).
    static size_t liveCount();

    ~RTDisplayMessageController() override;

    void didFinishRequestingMessageObject(const RTMessageObject* message) override;
    void didDismissWithButtonIndex(platform::AlertView& alert, int buttonIndex) override;
    void alertViewCancel(platform::AlertView& alert) override;

    std::optional<RTMessageObject> message;
    platform::AlertView* alert() const { return m_alert.get(); }

private:
    RTDisplayMessageController() = default;
    void end();

    std::unique_ptr<platform::AlertView> m_alert;
    bool m_ended = false;
};

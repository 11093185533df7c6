#include "ads/inhouse/RTDisplayMessageController.h"

#include "ads/inhouse/RTAdvertService.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"

#include <algorithm>
#include <vector>

namespace {

// The presenters own themselves; the list is their owner of record. Main thread only.
std::vector<std::unique_ptr<RTDisplayMessageController>>& live() {
    static std::vector<std::unique_ptr<RTDisplayMessageController>> list;
    return list;
}

// A button the message leaves without a title gets the platform's own, so it can still be pressed.
std::string orDefault(const std::string& text, const char* key) {
    return text.empty() ? platform::Bundle::main().localizedStringForKey(key) : text;
}

} // namespace

RTDisplayMessageController& RTDisplayMessageController::start() {
    auto* presenter = new RTDisplayMessageController();
    live().emplace_back(presenter);
    RTAdvertService::checkNewAdvertsMessagesWithDelegate(presenter);
    return *presenter;
}

size_t RTDisplayMessageController::liveCount() {
    return live().size();
}

RTDisplayMessageController::~RTDisplayMessageController() {
    RTAdvertService::removeDelegate(this);
}

void RTDisplayMessageController::didFinishRequestingMessageObject(const RTMessageObject* received) {
    // Once the alert is up, it alone decides when this presenter ends.
    if (m_alert || m_ended)
        return;
    if (!received) {
        end();
        return;
    }
    message = *received;
    m_alert = std::make_unique<platform::AlertView>(
        received->messageHeader, received->messageText, this, orDefault(received->cancelText, "Cancel"),
        std::vector<std::string>{orDefault(received->okText, "OK")});
    m_alert->show();
}

void RTDisplayMessageController::didDismissWithButtonIndex(platform::AlertView&, int buttonIndex) {
    // The link was checked when the message was read: an http(s) address or nothing.
    if (buttonIndex == 1 && message && !message->okUrl.empty())
        platform::Application::shared().openURL(message->okUrl);
    end();
}

void RTDisplayMessageController::alertViewCancel(platform::AlertView&) {
    end();
}

void RTDisplayMessageController::end() {
    if (m_ended)
        return;
    m_ended = true;
    RTAdvertService::removeDelegate(this);
    // Destroyed on the next turn, never inside the alert's own call.
    platform::RunLoop::performOnMain([this] {
        auto& list = live();
        auto it = std::find_if(list.begin(), list.end(), [this](const auto& p) { return p.get() == this; });
        if (it != list.end())
            list.erase(it);
    });
}

void RTAdvertService::checkAndDisplayNewMessage() {
    RTDisplayMessageController::start();
}

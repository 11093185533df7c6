#pragma once

// A message with a title and buttons over the whole screen. The cancel button, when given, is
// button 0 and the other buttons follow. The delegate hears the index of the tapped button, or
// alertViewCancel when the system takes the alert away without one (cancel()).

#include "platform/ui/ChoicePanel.h"

#include <vector>

namespace platform {

class AlertView;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void clickedButtonAtIndex(AlertView&, int /*buttonIndex*/) {}
    virtual void didDismissWithButtonIndex(AlertView&, int /*buttonIndex*/) {}
    virtual void alertViewCancel(AlertView&) {}
};

class AlertView : public ChoicePanel {
public:
    AlertView(std::string title, std::string message, AlertViewDelegate* delegate,
              const std::string& cancelButtonTitle, const std::vector<std::string>& otherButtonTitles = {});
    const char* className() const override { return "AlertView"; }

    const std::string& message() const { return m_message; }
    void setMessage(std::string message) { m_message = std::move(message); }
    AlertViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(AlertViewDelegate* delegate) { m_delegate = delegate; }

    void show() { showPanel(); }
    // The system cancels the alert on show: it goes, and the delegate hears alertViewCancel.
    void cancel();

protected:
    void clicked(int index) override;
    void dismissed(int index) override;

private:
    std::string m_message;
    AlertViewDelegate* m_delegate;
};

} // namespace platform

#pragma once

// A choice that slides up from the bottom of a view: a title and buttons, one of which may be
// destructive (drawn red) and one the cancel button. The delegate hears the tapped index.

#include "platform/ui/ChoicePanel.h"

namespace platform {

class ActionSheet;
class View;

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void clickedButtonAtIndex(ActionSheet&, int /*buttonIndex*/) {}
    virtual void didDismissWithButtonIndex(ActionSheet&, int /*buttonIndex*/) {}
};

class ActionSheet : public ChoicePanel {
public:
    enum class Style { Automatic = -1, Default = 0, BlackTranslucent = 1, BlackOpaque = 2 };

    ActionSheet(std::string title, ActionSheetDelegate* delegate) : m_delegate(delegate) {
        setTitle(std::move(title));
    }
    const char* className() const override { return "ActionSheet"; }

    int destructiveButtonIndex() const { return m_destructiveIndex; }
    void setDestructiveButtonIndex(int index) { m_destructiveIndex = index; }
    Style actionSheetStyle() const { return m_style; }
    void setActionSheetStyle(Style style) { m_style = style; }
    ActionSheetDelegate* delegate() const { return m_delegate; }

    void showInView(View& view);
    View* shownInView() const { return m_view; }

protected:
    void clicked(int index) override;
    void dismissed(int index) override;

private:
    ActionSheetDelegate* m_delegate;
    int m_destructiveIndex = kNoButton;
    Style m_style = Style::Automatic;
    View* m_view = nullptr;
};

} // namespace platform

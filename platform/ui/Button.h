#pragma once

// A control with a title, an image and a background image per state. The state's own value is
// used when set, else the normal state's. The title and image are shown by the button's own
// title label and image view, which a caller may also set directly.

#include "platform/ui/Control.h"

#include <map>
#include <memory>

namespace platform {

class Image;
class ImageView;
class Label;

class Button : public Control {
public:
    explicit Button(Rect frame = {});
    const char* className() const override { return "Button"; }

    void setTitle(const std::string& title, ControlState state = ControlState::Normal);
    std::string titleForState(ControlState state) const;
    void setTitleColor(const Color& color, ControlState state = ControlState::Normal);
    void setImage(std::shared_ptr<const Image> image, ControlState state = ControlState::Normal);
    std::shared_ptr<const Image> imageForState(ControlState state) const;
    void setBackgroundImage(std::shared_ptr<const Image> image, ControlState state = ControlState::Normal);
    std::shared_ptr<const Image> backgroundImageForState(ControlState state) const;

    // For the current state.
    std::string currentTitle() const { return titleForState(state()); }

    // A soft white glow in the middle of the button while a finger is on it (highlighted).
    bool showsTouchWhenHighlighted() const { return m_showsTouchWhenHighlighted; }
    void setShowsTouchWhenHighlighted(bool shows);

    Label& titleLabel() { return *m_titleLabel; }
    ImageView& imageView() { return *m_imageView; }

    void layoutSubviews() override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string describeState() const override;

protected:
    void stateDidChange() override;

private:
    template <typename T> static T pick(const std::map<unsigned, T>& values, ControlState state);

    std::map<unsigned, std::string> m_titles;
    std::map<unsigned, Color> m_titleColors;
    std::map<unsigned, std::shared_ptr<const Image>> m_images;
    std::map<unsigned, std::shared_ptr<const Image>> m_backgroundImages;
    ImageView* m_imageView;
    Label* m_titleLabel;
    bool m_showsTouchWhenHighlighted = false;
};

} // namespace platform

/*
 * Keeps a title, title colour, image and background for each control state and shows those that
 * fit the current one. Title and image are handed to a label and an image view that fill the
 * button, while the background and the touch glow are painted by the button itself. Setters store
 * a value under the state's bits and then refresh the subviews or ask for a redraw.
 */
#include "platform/ui/Button.h"

#include "platform/foundation/Quoted.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <algorithm>
#include <numbers>

namespace platform {

namespace {
// The raw bits serve as map key, so a combination of states can have an entry of its own and be
// tested for a single flag.
unsigned key(ControlState s) {
    return static_cast<unsigned>(s);
}
} // namespace

Button::Button(Rect frame)
    : Control(frame), m_imageView(addSubview(std::make_unique<ImageView>())),
      m_titleLabel(addSubview(std::make_unique<Label>())) {
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_titleLabel->setFont(Font::boldSystemFontOfSize(15));
    m_titleLabel->setTextColor(Color::whiteColor());
    // The subviews are made without a frame, so they are given one at once.
    layoutSubviews();
}

// Looks for the exact state first, then Selected if that bit is set, then Normal.
template <typename T> T Button::pick(const std::map<unsigned, T>& values, ControlState state) {
    auto it = values.find(key(state));
    if (it != values.end())
        return it->second;
    // Selected and highlighted together fall back to selected before normal.
    if (key(state) & key(ControlState::Selected)) {
        it = values.find(key(ControlState::Selected));
        if (it != values.end())
            return it->second;
    }
    // Highlighted alone, without an entry, comes straight here. When Normal has none either, the
    // answer is a default T: an empty title or a null image.
    it = values.find(key(ControlState::Normal));
    return it != values.end() ? it->second : T{};
}

void Button::setTitle(const std::string& title, ControlState state) {
    m_titles[key(state)] = title;
    // Refreshes whichever state was set, because the current one may be falling back to it.
    stateDidChange();
}

std::string Button::titleForState(ControlState state) const {
    return pick(m_titles, state);
}

void Button::setTitleColor(const Color& color, ControlState state) {
    m_titleColors[key(state)] = color;
    stateDidChange();
}

void Button::setImage(std::shared_ptr<const Image> image, ControlState state) {
    m_images[key(state)] = std::move(image);
    stateDidChange();
}

std::shared_ptr<const Image> Button::imageForState(ControlState state) const {
    return pick(m_images, state);
}

void Button::setBackgroundImage(std::shared_ptr<const Image> image, ControlState state) {
    m_backgroundImages[key(state)] = std::move(image);
    // No subview holds the background; drawRect looks it up, so a redraw is enough.
    setNeedsDisplay();
}

std::shared_ptr<const Image> Button::backgroundImageForState(ControlState state) const {
    return pick(m_backgroundImages, state);
}

void Button::stateDidChange() {
    m_titleLabel->setText(currentTitle());
    // With neither entry pick could fall through to a default Color, so the label keeps the colour
    // it has, at first the constructor's white.
    if (m_titleColors.count(key(state())) || m_titleColors.count(key(ControlState::Normal)))
        m_titleLabel->setTextColor(pick(m_titleColors, state()));
    m_imageView->setImage(imageForState(state()));
    setNeedsDisplay();
}

void Button::layoutSubviews() {
    Rect b = bounds();
    m_imageView->setFrame({0, 0, b.width(), b.height()});
    m_titleLabel->setFrame({0, 0, b.width(), b.height()});
}

void Button::setShowsTouchWhenHighlighted(bool shows) {
    m_showsTouchWhenHighlighted = shows;
    setNeedsDisplay();
}

void Button::drawRect(GraphicsContext& context, const Rect& rect) {
    if (auto background = backgroundImageForState(state()))
        context.drawImage(*background, rect);
    if (m_showsTouchWhenHighlighted && isHighlighted()) {
        // Rings of white, fainter outwards, under the image and title.
        const Rect b = bounds();
        const Point centre = b.center();
        const double radius = std::min(b.width(), b.height()) / 2;
        // The rings are full discs laid over each other, largest first. At radius 15 they measure
        // 15, 10 and 5, so the centre is covered three times and reaches about 0.58 opacity, the
        // middle band 0.44 and the rim 0.25.
        for (int ring = 3; ring >= 1; --ring) {
            context.setFillColor(Color{1, 1, 1, 0.25});
            context.beginPath();
            context.addArc(centre.x, centre.y, radius * ring / 3, 0, 2 * std::numbers::pi, false);
            context.fillPath();
        }
    }
}

std::string Button::describeState() const {
    // Title and image are read back from the subviews, so this tells what is shown and not what is
    // stored for other states.
    std::string s = " title=" + quoted(m_titleLabel->text());
    if (const Image* image = m_imageView->currentImage())
        s += " image=" + image->name();
    return s + Control::describeState();
}

} // namespace platform

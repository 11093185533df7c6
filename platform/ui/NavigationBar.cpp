/*
 * Works out what a navigation bar shows and where, then paints it. Titles and items are read from
 * the controller's stack on each call, so the bar stores only its style and needs no notice when
 * the stack changes. layout() fits those texts into the bar by measuring them, and drawRect()
 * paints the frames it returns. A back tap goes the other way, into the controller's pop.
 */
#include "platform/ui/NavigationBar.h"

#include "platform/foundation/Quoted.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace platform {

// The controller is only stored here, not called: it creates this bar inside its own constructor.
NavigationBar::NavigationBar(NavigationController& controller)
    : View({0, 0, 320, NavigationController::kBarHeight}), m_controller(controller) {}

std::string NavigationBar::title() const {
    ViewController* top = m_controller.topViewController();
    return top ? top->navigationItem().title : std::string();
}

// An empty result means there is no back button, and layout(), tapBackButton() and describeState()
// all test for that. An untitled screen below therefore has to yield "Back", or its button would
// vanish.
std::string NavigationBar::backButtonTitle() const {
    const auto& stack = m_controller.viewControllers();
    if (stack.size() < 2)
        return {};
    NavigationItem& top = stack.back()->navigationItem();
    if (top.hidesBackButton || top.leftBarButtonItem)
        return {};
    const std::string& below = stack[stack.size() - 2]->navigationItem().title;
    return below.empty() ? "Back" : below;
}

BarButtonItem* NavigationBar::leftItem() const {
    ViewController* top = m_controller.topViewController();
    return top ? top->navigationItem().leftBarButtonItem : nullptr;
}

BarButtonItem* NavigationBar::rightItem() const {
    ViewController* top = m_controller.topViewController();
    return top ? top->navigationItem().rightBarButtonItem : nullptr;
}

// Uses the same test as the drawing, so a tap does nothing when no back button is shown, for
// instance with a single screen on the stack.
bool NavigationBar::tapBackButton() {
    if (backButtonTitle().empty())
        return false;
    m_controller.popViewControllerAnimated(true);
    return true;
}

namespace {

constexpr double kMargin = 6.0; // between the bar's edges and its items
constexpr double kGap = 8.0;    // between an item and the title
constexpr const char* kEllipsis = "\xE2\x80\xA6";
constexpr const char* kArrow = "< ";
// A back title keeps at least this many characters before its ellipsis; shorter, "Back" says more.
constexpr std::size_t kShortestBackTitle = 4;

// WordEnd accepts a cut only where the first dropped character is a space.
enum class Cut { AnyCharacter, WordEnd };

// Byte offsets where each UTF-8 character starts, so a text is never cut inside a character.
std::vector<std::size_t> characterStarts(const std::string& text) {
    std::vector<std::size_t> starts;
    // UTF-8 continuation bytes have the top bits 10, so any other byte starts a character. A
    // two-byte character thus adds one offset, not two.
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    return starts;
}

// The longest head of `text` (at least `shortest` characters) that fits `width` with an ellipsis
// after it, or nothing when even the shortest does not. Cut at word ends, a head is whole words:
// "Pulse ti…" or "12/1…" names nothing the user can recognise.
std::optional<std::string> ellipsised(const std::string& text, const std::string& prefix, const Font& font,
                                      double width, std::size_t shortest, Cut cut = Cut::AnyCharacter) {
    std::vector<std::size_t> starts = characterStarts(text);
    // Tries the longest head first. The whole text is not tried, because callers have already
    // measured it. With 10 characters and a shortest of 4, keep runs from 9 down to 4; a text of 4
    // characters or fewer yields nothing.
    for (std::size_t keep = starts.size(); keep-- > shortest && keep > 0;) {
        // starts[keep] is the first dropped character. "Pulse times" is cut at keep 5, the space,
        // giving "Pulse"; a single long word has no such place and yields nothing.
        if (cut == Cut::WordEnd && text[starts[keep]] != ' ')
            continue;
        std::string head = text.substr(0, starts[keep]);
        while (!head.empty() && head.back() == ' ')
            head.pop_back();
        std::string candidate = prefix + head + kEllipsis;
        if (font.measure(candidate).width <= width)
            return candidate;
    }
    return std::nullopt;
}

// Returns the text unchanged when it fits, else cuts it at any character. The result is empty when
// not even one character and the ellipsis fit, so callers must expect an empty text.
std::string fitted(const std::string& text, const Font& font, double width) {
    if (font.measure(text).width <= width)
        return text;
    return ellipsised(text, "", font, width, 1).value_or(std::string());
}

// A Done item's filled button around its title, corners rounded as the phone's bar buttons are.
void drawDoneButton(GraphicsContext& context, const Rect& title) {
    // The button grows out of the text frame: a 16-point item at y 14 gets a button 28 points
    // high, from y 8 to 36.
    const Rect r{title.x() - NavigationBar::kDonePadding, title.y() - 6.0,
                 title.width() + 2.0 * NavigationBar::kDonePadding, title.height() + 12.0};
    const double radius = 5.0;
    // The arc cosine of zero is half of pi, a quarter turn in radians.
    const double quarter = std::acos(0.0);
    const Point centres[] = {{r.x() + radius, r.y() + radius},
                             {r.maxX() - radius, r.y() + radius},
                             {r.maxX() - radius, r.maxY() - radius},
                             {r.x() + radius, r.maxY() - radius}};
    context.beginPath();
    // Each corner starts at the angle where the one before ended: the first turns from 2 to 3
    // quarters, the last from 5 to 6. The centres must stay in this order for the outline to run
    // round once.
    for (int corner = 0; corner < 4; ++corner)
        context.addArc(centres[corner].x, centres[corner].y, radius, (corner + 2) * quarter,
                       (corner + 3) * quarter, true);
    context.closePath();
    context.setFillColor(NavigationBar::kDoneColor);
    context.fillPath();
}

} // namespace

// The order of the steps sets the priority: each placed part moves leftEdge or rightEdge inwards,
// and the title gets what remains between them.
NavigationBar::Layout NavigationBar::layout() const {
    Layout out;
    const Rect bar = bounds();
    const Font small = Font::boldSystemFontOfSize(kItemFontSize);
    const double itemHeight = 16.0;
    const double itemY = bar.y() + 14.0;

    // Items first: they keep their width, up to a third of the bar each.
    const double widestItem = bar.width() / 3.0;
    double leftEdge = bar.x() + kMargin;     // where the room for the title starts
    double rightEdge = bar.maxX() - kMargin; // and ends
    // On a 320-point bar rightEdge starts at 314. An item 50 wide takes 264 to 314 and leaves
    // rightEdge at 256, the gap included.
    if (BarButtonItem* right = rightItem()) {
        out.rightText = fitted(right->title(), small, widestItem);
        double w = small.measure(out.rightText).width;
        out.rightFrame = {rightEdge - w, itemY, w, itemHeight};
        rightEdge = out.rightFrame.x() - kGap;
    }
    if (BarButtonItem* left = leftItem()) {
        out.leftText = fitted(left->title(), small, widestItem);
        double w = small.measure(out.leftText).width;
        out.leftFrame = {leftEdge, itemY, w, itemHeight};
        leftEdge = out.leftFrame.maxX() + kGap;
    }

    const std::string fullTitle = title();
    const double centre = bar.x() + bar.width() / 2.0;
    Font titleFont = Font::boldSystemFontOfSize(kTitleFontSize);
    double titleWidth = titleFont.measure(fullTitle).width;
    // How far the back button may reach with the title centred on the bar.
    auto backRoomBesideCentredTitle = [&](double width) { return centre - width / 2.0 - kGap - leftEdge; };

    // A left item makes this title empty, so the two never compete for the same place.
    const std::string back = backButtonTitle();
    if (!back.empty()) {
        const std::string full = kArrow + back;
        const std::string plain = std::string(kArrow) + "Back";
        double room = backRoomBesideCentredTitle(titleWidth);
        // Plain "Back" is the last resort and is taken even when it is wider than the room; the
        // title then gives way below.
        if (small.measure(full).width <= room)
            out.backText = full;
        else if (auto shortened = ellipsised(back, kArrow, small, room, kShortestBackTitle, Cut::WordEnd))
            out.backText = *shortened;
        else
            out.backText = plain;
        double w = small.measure(out.backText).width;
        out.backFrame = {leftEdge, itemY, w, itemHeight};
        leftEdge = out.backFrame.maxX() + kGap;
    }

    // The title: centred on the bar when it fits between the items there, else centred in the room
    // left, smaller, and finally ellipsised to that room.
    const double room = std::max(0.0, rightEdge - leftEdge);
    // A centred title grows equally to both sides, so the tighter side counts twice: edges at 66
    // and 256 around 160 leave 94 and 96, hence 188.
    const double centredRoom = 2.0 * std::min(centre - leftEdge, rightEdge - centre);
    out.titleText = fullTitle;
    // The font shrinks only while the title is wider than the whole room. A title that fits the
    // room but not the centre keeps its full size and just moves.
    if (titleWidth > centredRoom) {
        for (double size = kTitleFontSize - 1.0; size >= kSmallestTitleFontSize && titleWidth > room;
             size -= 1.0) {
            titleFont = Font::boldSystemFontOfSize(size);
            titleWidth = titleFont.measure(fullTitle).width;
        }
        out.titleText = fitted(fullTitle, titleFont, room);
        // Measured again because the text may have been cut.
        titleWidth = titleFont.measure(out.titleText).width;
    }
    double titleX = centre - titleWidth / 2.0;
    // With edges at 100 and 314, a title 180 wide would start at 70 when centred on the bar. It
    // goes to 100 + (214 - 180) / 2 = 117 instead.
    if (titleX < leftEdge || titleX + titleWidth > rightEdge)
        titleX = leftEdge + (room - titleWidth) / 2.0;
    out.titleFont = titleFont;
    if (!out.titleText.empty())
        out.titleFrame = {titleX, bar.y() + (bar.height() - titleFont.lineHeight()) / 2.0, titleWidth,
                          titleFont.lineHeight()};
    return out;
}

void NavigationBar::drawRect(GraphicsContext& context, const Rect& rect) {
    context.setFillColor(m_style == Style::Black ? Color{0.1, 0.1, 0.1, 1.0} : Color{0.43, 0.52, 0.64, 1.0});
    context.fillRect(rect);
    // The parts are placed from the bar's bounds, not from rect, which only limits the background
    // fill.
    Layout parts = layout();
    BarButtonItem* left = leftItem();
    BarButtonItem* right = rightItem();
    // The Done buttons are painted before the texts, which lie on top of them. An item whose text
    // was fitted to nothing gets no button.
    if (left && left->style() == BarButtonItem::Style::Done && !parts.leftText.empty())
        drawDoneButton(context, parts.leftFrame);
    if (right && right->style() == BarButtonItem::Style::Done && !parts.rightText.empty())
        drawDoneButton(context, parts.rightFrame);
    // Set after the buttons, since drawDoneButton() leaves its own fill colour behind.
    context.setFillColor(Color::whiteColor());
    Font small = Font::boldSystemFontOfSize(kItemFontSize);
    if (!parts.titleText.empty())
        context.drawText(parts.titleText, parts.titleFrame, parts.titleFont, TextAlignment::Center);
    if (!parts.backText.empty())
        context.drawText(parts.backText, parts.backFrame, small, TextAlignment::Left);
    if (!parts.leftText.empty())
        context.drawText(parts.leftText, parts.leftFrame, small, TextAlignment::Left);
    if (!parts.rightText.empty())
        context.drawText(parts.rightText, parts.rightFrame, small, TextAlignment::Right);
}

// Reports the full titles, not the shortened texts that layout() may show.
std::string NavigationBar::describeState() const {
    std::string s = " title=" + quoted(title());
    if (!backButtonTitle().empty())
        s += " back=" + quoted(backButtonTitle());
    auto style = [](const BarButtonItem& item) {
        return item.style() == BarButtonItem::Style::Done ? std::string(" (done)") : std::string();
    };
    if (BarButtonItem* left = leftItem())
        s += " left=" + quoted(left->title()) + style(*left);
    if (BarButtonItem* right = rightItem())
        s += " right=" + quoted(right->title()) + style(*right);
    s += m_style == Style::Black ? " style=black" : " style=default";
    return s;
}

} // namespace platform

/*
 * Builds a table row from an image, a title and a detail label, and paints the marks around them.
 * The three views sit in a content view, which layoutSubviews narrows to leave room at the sides
 * for the delete control, the reorder grip or the accessory. drawRect paints those marks straight
 * onto the cell, so its positions and the widths in layoutSubviews have to change together. While
 * either editing control is on, the accessory gives way to it in both places.
 */
#include "platform/ui/TableViewCell.h"

#include "platform/foundation/Quoted.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace platform {

// The image view and labels are added through m_contentView, so the class must declare that member
// before them: members are initialised in declaration order.
TableViewCell::TableViewCell(Style style, std::string reuseIdentifier)
    : View({0, 0, 320, 44}), m_style(style), m_reuseIdentifier(std::move(reuseIdentifier)),
      m_contentView(addSubview(std::make_unique<View>())),
      m_imageView(m_contentView->addSubview(std::make_unique<ImageView>())),
      m_textLabel(m_contentView->addSubview(std::make_unique<Label>())),
      m_detailTextLabel(m_contentView->addSubview(std::make_unique<Label>())) {
    setBackgroundColor(Color::whiteColor());
    m_textLabel->setFont(Font::boldSystemFontOfSize(17));
    m_detailTextLabel->setFont(Font::systemFontOfSize(style == Style::Subtitle ? 14 : 17));
    m_detailTextLabel->setTextColor(style == Style::Value1 ? Color{0.22, 0.33, 0.53, 1.0}
                                                           : Color::grayColor());
    if (style == Style::Value1)
        m_detailTextLabel->setTextAlignment(TextAlignment::Right);
    layoutSubviews();
}

void TableViewCell::setEditingControls(bool deletable, bool movable) {
    // The table calls this for each cell it lays out, so an unchanged pair skips the layout and
    // redraw.
    if (deletable == m_deletable && movable == m_movable)
        return;
    m_deletable = deletable;
    m_movable = movable;
    layoutSubviews();
    setNeedsDisplay();
}

void TableViewCell::layoutSubviews() {
    Rect b = bounds();
    const bool editing = m_deletable || m_movable;
    double accessoryWidth = editing ? (m_movable ? 34.0 : 0.0) : m_accessory == Accessory::None ? 0.0 : 30.0;
    const double left = m_deletable ? 38.0 : 0.0;
    // A cell 320 wide with both controls gets a content view from 38, 248 wide; with only an
    // accessory it starts at 0 and is 290 wide.
    m_contentView->setFrame({left, 0, b.width() - accessoryWidth - left, b.height()});
    double x = 10;
    // An image takes 30 points and a gap of 10, moving the text from 10 to 50. In a row 44 high it
    // sits at y 7.
    if (m_imageView->image()) {
        m_imageView->setFrame({x, (b.height() - 30) / 2, 30, 30});
        x += 40;
    } else {
        m_imageView->setFrame({x, 0, 0, 0});
    }
    double width = m_contentView->frame().width() - x - 10;
    switch (m_style) {
    case Style::Subtitle:
        // In a row 44 high the title runs from 2 to 24 and the detail from 22 to 42.
        m_textLabel->setFrame({x, 2, width, b.height() / 2});
        m_detailTextLabel->setFrame({x, b.height() / 2, width, b.height() / 2 - 2});
        break;
    case Style::Value1:
    case Style::Value2:
        m_textLabel->setFrame({x, 0, width / 2, b.height()});
        m_detailTextLabel->setFrame({x + width / 2, 0, width / 2, b.height()});
        break;
    case Style::Default:
        m_textLabel->setFrame({x, 0, width, b.height()});
        // The detail label stays in place with no size, so text set on it takes no room.
        m_detailTextLabel->setFrame({x, 0, 0, 0});
        break;
    }
}

void TableViewCell::drawRect(GraphicsContext& context, const Rect& rect) {
    // Painted first, so the separator and the marks lie on top of the highlight.
    if (m_selected && m_selectionStyle != SelectionStyle::None) {
        context.setFillColor(m_selectionStyle == SelectionStyle::Blue ? Color{0.02, 0.45, 0.9, 1.0}
                                                                      : Color{0.75, 0.75, 0.75, 1.0});
        context.fillRect(rect);
    }
    context.setFillColor({0.88, 0.88, 0.88, 1.0});
    // This line and the marks below are placed from the edges of `rect`, so it has to be the whole
    // cell and not just a part to redraw.
    context.fillRect({rect.x(), rect.maxY() - 1, rect.width(), 1});
    // The disc runs from x 10 to 32, within the 38 points kept free on the left.
    if (m_deletable) {
        // A red disc with a white bar.
        const Rect disc{rect.x() + 10, rect.y() + (rect.height() - 22) / 2, 22, 22};
        context.setFillColor({0.85, 0.1, 0.1, 1.0});
        context.beginPath();
        context.addArc(disc.center().x, disc.center().y, 11, 0, 6.283185307179586, true);
        context.fillPath();
        context.setFillColor(Color::whiteColor());
        context.fillRect({disc.x() + 5, disc.center().y - 1.5, 12, 3});
    }
    if (m_movable) {
        context.setFillColor(Color::grayColor());
        // Three bars 5 points apart; in a row 44 high they start at y 16, 21 and 26. They end 10
        // points from the right edge, within the grip's 34.
        for (int i = 0; i < 3; ++i)
            context.fillRect({rect.maxX() - 28, rect.center().y - 6 + 5.0 * i, 18, 2});
    }
    if (m_accessory == Accessory::None || m_deletable || m_movable)
        return;
    context.setFillColor(Color::grayColor());
    // Both accessories other than the checkmark are drawn as the same arrow.
    const char* mark = m_accessory == Accessory::Checkmark ? "v" : ">";
    context.drawText(mark, {rect.maxX() - 25, rect.y() + (rect.height() - 20) / 2, 15, 20},
                     Font::boldSystemFontOfSize(16), TextAlignment::Center);
}

std::string TableViewCell::describeState() const {
    std::string s = " text=" + quoted(m_textLabel->text());
    if (!m_detailTextLabel->text().empty())
        s += " detail=" + quoted(m_detailTextLabel->text());
    // A cell that draws its own labels (an action cell) reads as their texts.
    if (m_textLabel->text().empty())
        for (const View* child : m_contentView->subviews())
            if (const auto* label = dynamic_cast<const Label*>(child);
                label && label != m_textLabel && label != m_detailTextLabel && !label->text().empty())
                s += " label=" + quoted(label->text());
    if (const Image* image = m_imageView->currentImage())
        s += " image=" + image->name();
    // Indexed by the value of Accessory, so the entries must keep the order of that enum, and a
    // new value needs an entry here.
    static const char* accessories[] = {"", " accessory=disclosure", " accessory=detail",
                                        " accessory=checkmark"};
    s += accessories[static_cast<int>(m_accessory)];
    if (m_selected)
        s += " selected";
    if (m_deletable)
        s += " deletable";
    if (m_movable)
        s += " movable";
    return s;
}

} // namespace platform

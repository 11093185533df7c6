/*
 * Keeps the segment titles and the selected index, and draws the segments as boxes of equal width.
 * Code selects silently through setSelectedSegmentIndex; userSelect filters a user's choice, uses
 * the same setter and then sends ValueChanged. Inserting and clearing adjust the index with the
 * titles, so it is either kNoSegment or a valid position.
 */
#include "platform/ui/SegmentedControl.h"

#include "platform/foundation/Quoted.h"
#include "platform/graphics/GraphicsContext.h"

#include <algorithm>

namespace platform {

SegmentedControl::SegmentedControl(Rect frame, std::vector<std::string> titles)
    : Control(frame), m_titles(std::move(titles)) {}

std::string SegmentedControl::titleForSegmentAtIndex(int index) const {
    if (index < 0 || index >= numberOfSegments())
        return {};
    return m_titles[static_cast<size_t>(index)];
}

void SegmentedControl::setTitle(const std::string& title, int index) {
    if (index < 0 || index >= numberOfSegments())
        return;
    m_titles[static_cast<size_t>(index)] = title;
    setNeedsDisplay();
}

void SegmentedControl::insertSegmentWithTitle(const std::string& title, int index) {
    // Held to the ends: -3 inserts in front, and an index past the count appends.
    index = std::clamp(index, 0, numberOfSegments());
    m_titles.insert(m_titles.begin() + index, title);
    // Keeps the same segment selected: with 2 selected, an insert at 1 or 2 makes it 3, and an
    // insert at 3 leaves it. With none selected, -1 stays below any index.
    if (m_selected >= index)
        ++m_selected;
    setNeedsDisplay();
}

void SegmentedControl::removeAllSegments() {
    m_titles.clear();
    m_selected = kNoSegment;
    setNeedsDisplay();
}

void SegmentedControl::setSelectedSegmentIndex(int index) {
    m_selected = index >= 0 && index < numberOfSegments() ? index : kNoSegment;
    setNeedsDisplay();
}

void SegmentedControl::userSelect(int index) {
    // Choosing the segment already chosen is no change of value.
    if (!isEnabled() || index < 0 || index >= numberOfSegments() || index == m_selected)
        return;
    // Selected before the event goes out, so that actions read the new index.
    setSelectedSegmentIndex(index);
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void SegmentedControl::drawRect(GraphicsContext& context, const Rect& rect) {
    if (m_titles.empty())
        return;
    double width = rect.width() / static_cast<double>(m_titles.size());
    for (size_t i = 0; i < m_titles.size(); ++i) {
        Rect segment{rect.x() + width * static_cast<double>(i), rect.y(), width, rect.height()};
        bool selected = static_cast<int>(i) == m_selected;
        context.setFillColor(selected ? Color{0.0, 0.5, 1.0, 1.0} : Color::whiteColor());
        context.fillRect(segment);
        context.setStrokeColor(Color::grayColor());
        context.strokeRect(segment);
        context.setFillColor(selected ? Color::whiteColor() : Color::blackColor());
        Font font = Font::boldSystemFontOfSize(13);
        double height = font.lineHeight();
        // The text box is one line high and centred: in a segment 44 high, a line of 16 starts 14
        // below the top.
        context.drawText(m_titles[i],
                         {segment.x(), segment.y() + (segment.height() - height) / 2, width, height}, font,
                         TextAlignment::Center);
    }
}

std::string SegmentedControl::describeState() const {
    std::string s = " segments=[";
    for (size_t i = 0; i < m_titles.size(); ++i)
        s.append(i ? "," : "").append(quoted(m_titles[i]));
    return s + "] selected=" + std::to_string(m_selected) + Control::describeState();
}

} // namespace platform

/*
 * Holds a date, draws it as one line of local time and reports the user's choices. Only
 * userChooseDate applies the limits and sends ValueChanged; setDate stores what it is given and
 * just redraws.
 */
#include "platform/ui/DatePicker.h"

#include "platform/graphics/GraphicsContext.h"

#include <cmath>
#include <ctime>

namespace platform {

void DatePicker::setDate(Date date, bool) {
    m_date = date;
    setNeedsDisplay();
}

void DatePicker::userChooseDate(Date date) {
    if (!isEnabled())
        return;
    // The maximum is applied last, so it wins if the minimum lies after it.
    if (m_minimum && date < *m_minimum)
        date = *m_minimum;
    if (m_maximum && date > *m_maximum)
        date = *m_maximum;
    setDate(date);
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

std::string DatePicker::text() const {
    // Rounds down, so half a second before 1970 becomes -1; the cast alone would give 0.
    double unix = std::floor(m_date.timeIntervalSince1970());
    // Negated so that NaN, which fails every comparison, ends here too and never reaches the cast.
    if (!(std::fabs(unix) < 1e15))
        return "?";
    std::time_t t = static_cast<std::time_t>(unix);
    std::tm local{};
    localtime_r(&t, &local);
    const char* format = m_mode == Mode::Date   ? "%Y-%m-%d"
                         : m_mode == Mode::Time ? "%H:%M"
                                                : "%Y-%m-%d %H:%M";
    char buffer[64];
    std::strftime(buffer, sizeof buffer, format, &local);
    return buffer;
}

void DatePicker::drawRect(GraphicsContext& context, const Rect& rect) {
    context.setFillColor({0.2, 0.2, 0.22, 1.0});
    context.fillRect(rect);
    context.setFillColor(Color::whiteColor());
    context.fillRect({rect.x() + 10, rect.y() + rect.height() / 2 - 22, rect.width() - 20, 44});
    context.setFillColor(Color::blackColor());
    context.drawText(text(), {rect.x() + 10, rect.y() + rect.height() / 2 - 12, rect.width() - 20, 24},
                     Font::boldSystemFontOfSize(20), TextAlignment::Center);
}

std::string DatePicker::describeState() const {
    return " date=" + text() + Control::describeState();
}

} // namespace platform

#pragma once

// A wheel of dates. From code any date may be set; a user's choice is held between the minimum
// and maximum dates (when set) and sends ValueChanged.

#include "platform/foundation/Date.h"
#include "platform/ui/Control.h"

#include <optional>

namespace platform {

class DatePicker : public Control {
public:
    enum class Mode { Time, Date, DateAndTime };

    explicit DatePicker(Rect frame = {}) : Control(frame) {}
    const char* className() const override { return "DatePicker"; }

    Date date() const { return m_date; }
    void setDate(Date date, bool animated = false);
    const std::optional<Date>& minimumDate() const { return m_minimum; }
    void setMinimumDate(std::optional<Date> date) { m_minimum = date; }
    const std::optional<Date>& maximumDate() const { return m_maximum; }
    void setMaximumDate(std::optional<Date> date) { m_maximum = date; }
    Mode datePickerMode() const { return m_mode; }
    void setDatePickerMode(Mode mode) { m_mode = mode; }
    // A locale identifier ("en_US"); the wheel shows dates in ISO form whatever it is.
    const std::string& locale() const { return m_locale; }
    void setLocale(std::string locale) { m_locale = std::move(locale); }

    void userChooseDate(Date date);

    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string describeState() const override;

private:
    std::string text() const;

    Date m_date;
    std::optional<Date> m_minimum;
    std::optional<Date> m_maximum;
    Mode m_mode = Mode::DateAndTime;
    std::string m_locale;
};

} // namespace platform

#pragma once

// The workout screens' texts, and the pictures that carry words, are keys of the resource
// bundle's strings table (empty default).

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Locale.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

inline std::string meterText(std::string_view key) {
    return platform::Bundle::main().localizedStringForKey(key, "");
}

// Both take an outlet that may be absent.
inline void setMeterText(platform::Label* label, std::string_view key) {
    if (label)
        label->setText(meterText(key));
}

inline void setMeterPicture(platform::ImageView* view, std::string_view key) {
    if (view)
        view->setImage(platform::Image::imageNamed(meterText(key)));
}

// A label the interface lacks is skipped.
inline void showText(platform::Label* label, std::string text) {
    if (label)
        label->setText(std::move(text));
}

// What localizedFormat("%.<decimals>f", value) writes, without reading a format at every step:
// the fixed form of to_chars is printf's, and the separator is the locale's.
inline std::string meterNumber(double value, int decimals) {
    char digits[64];
    const auto [end, ec] =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
    if (ec != std::errc() || !std::isfinite(value))
        return platform::localizedFormat("%.*f", decimals, value);
    std::string text(digits, end);
    if (const size_t point = text.find('.'); point != std::string::npos) {
        const std::string_view separator = platform::Locale::currentDecimalSeparator();
        if (separator != ".")
            text.replace(point, 1, separator);
    }
    return text;
}

// A label's text made from a localized format and one number, made again only when the number,
// the format or the separator changed, or the label no longer shows it.
class FormattedText {
public:
    void show(platform::Label* label, const char* key, double value) {
        if (!label)
            return;
        const std::string_view separator = platform::Locale::currentDecimalSeparator();
        if (key != m_key || !(value == m_value) || separator != m_separator || label->text() != m_text) {
            m_key = key;
            m_value = value;
            m_separator = std::string(separator);
            m_text = platform::localizedFormat(meterText(key), value);
        }
        showText(label, m_text);
    }

private:
    const char* m_key = nullptr;
    double m_value = 0.0;
    std::string m_separator;
    std::string m_text;
};

#pragma once

// The workout screens' texts, and the pictures that carry words, are keys of the resource
// bundle's strings table (empty default).

#include "platform/foundation/Bundle.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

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

/*
 * Turns a search query and the look of its ad unit into the extras of an ordinary request. A
 * background is either solid or a gradient: each setter clears the other kind, so
 * searchParameters() never sends both. Unset colours and texts leave no key, while the sizes are
 * sent even when zero. The banner differs from a plain one only in the loader it is built with,
 * which names another script.
 */
#include "ads/adnet/ADNSearchRequest.h"

#include "ads/adnet/ADNSettings.h"
#include "platform/foundation/Format.h"

#include <algorithm>
#include <cmath>

// Given no colour, it clears a gradient as well and leaves the unit without a background.
void ADNSearchRequest::setBackgroundSolid(std::optional<platform::Color> colour) {
    m_backgroundColor = colour;
    m_gradientFrom.reset();
    m_gradientTo.reset();
}

void ADNSearchRequest::setBackgroundGradientFrom(std::optional<platform::Color> from,
                                                 std::optional<platform::Color> to) {
    if (!from || !to)
        return;
    m_backgroundColor.reset();
    m_gradientFrom = from;
    m_gradientTo = to;
}

std::optional<std::string> ADNSearchRequest::getBorderTypeString(int32_t type) {
    switch (type) {
    case kBorderNone:
        return "none";
    case kBorderDashed:
        return "dashed";
    case kBorderDotted:
        return "dotted";
    case kBorderSolid:
        return "solid";
    default:
        return std::nullopt;
    }
}

std::string ADNSearchRequest::hexStringFromColor(const platform::Color& colour) {
    auto byte = [](double component) {
        // std::clamp would pass a NaN through, and converting that to an unsigned integer is
        // undefined, so NaN counts as 0.
        double clamped = std::isnan(component) ? 0.0 : std::clamp(component, 0.0, 1.0);
        // The fraction is cut off, not rounded: 0.5 gives 127.5, then 127, written "7f".
        return static_cast<unsigned>(clamped * 255.0);
    };
    return platform::format("#%02x%02x%02x", byte(colour.red), byte(colour.green), byte(colour.blue));
}

platform::Dictionary ADNSearchRequest::searchParameters() const {
    platform::Dictionary extras;
    auto colour = [&](const char* key, const std::optional<platform::Color>& value) {
        if (value)
            extras[key] = hexStringFromColor(*value);
    };
    if (query)
        extras["q"] = *query;
    colour("bgcolor", m_backgroundColor);
    colour("gradientfrom", m_gradientFrom);
    colour("gradientto", m_gradientTo);
    colour("hcolor", headerColor);
    colour("dcolor", descriptionTextColor);
    colour("acolor", anchorTextColor);
    if (fontFamily)
        extras["font"] = *fontFamily;
    extras["headersize"] = platform::format("%d", headerTextSize);
    colour("bcolor", borderColor);
    if (auto type = getBorderTypeString(borderType))
        extras["btype"] = *type;
    extras["bthick"] = platform::format("%d", borderThickness);
    return extras;
}

ADNRequest ADNSearchRequest::request() const {
    ADNRequest request;
    // A fresh request each time, so keywords, location or test devices have to be set on the
    // result.
    request.additionalParameters = searchParameters();
    return request;
}

std::string ADNSearchObjectPrivate::jsBuildAdURL() const {
    return ADNSettings::shared().searchScriptURL();
}

// The loader is made before the banner's base exists, so its constructor may keep this pointer but
// must not call through it.
ADNSearchBannerView::ADNSearchBannerView(ADNFrame frame)
    : ADNBannerView(frame, std::make_unique<ADNSearchObjectPrivate>(this, frame)) {}

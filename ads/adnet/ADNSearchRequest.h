#pragma once

// Search ads: a search query and the look of the ad unit turned into an ordinary ad request whose
// "extras" carry them, and a banner that builds its ad URL with the search support script.
//
//   ADNSearchRequest search;
//   search.query = "running shoes";
//   search.setBackgroundSolid(platform::Color::whiteColor());
//   ADNRequest request = search.request();      // extras: q, bgcolor, headersize, btype, bthick
//   searchBanner.loadRequest(&request);

#include "ads/adnet/ADNBannerView.h"
#include "ads/adnet/ADNRequest.h"
#include "platform/graphics/Color.h"

#include <optional>
#include <string>

// One class holds the state and the operations alike; there is no separate private subclass.
class ADNSearchRequest {
public:
    enum BorderType { kBorderNone = 0, kBorderDashed = 1, kBorderDotted = 2, kBorderSolid = 3 };

    std::optional<std::string> query;
    std::optional<platform::Color> headerColor;
    std::optional<platform::Color> descriptionTextColor;
    std::optional<platform::Color> anchorTextColor;
    std::optional<platform::Color> borderColor;
    std::optional<std::string> fontFamily;
    int32_t headerTextSize = 0;
    int32_t borderType = kBorderNone;
    int32_t borderThickness = 0;

    const std::optional<platform::Color>& backgroundColor() const { return m_backgroundColor; }
    const std::optional<platform::Color>& gradientFrom() const { return m_gradientFrom; }
    const std::optional<platform::Color>& gradientTo() const { return m_gradientTo; }
    void setBackgroundSolid(std::optional<platform::Color> colour);
    // Only with both colours; otherwise nothing changes.
    void setBackgroundGradientFrom(std::optional<platform::Color> from, std::optional<platform::Color> to);

    // "none", "dashed", "dotted", "solid"; nothing for other types (then "btype" is left out).
    static std::optional<std::string> getBorderTypeString(int32_t type);
    // "#rrggbb", lower case, each component times 255 (kept within 0 and 1 first).
    static std::string hexStringFromColor(const platform::Color& colour);

    platform::Dictionary searchParameters() const;
    ADNRequest request() const;

private:
    std::optional<platform::Color> m_backgroundColor;
    std::optional<platform::Color> m_gradientFrom;
    std::optional<platform::Color> m_gradientTo;
};

// The loader of a search banner: the search support script instead of the standard one.
class ADNSearchObjectPrivate : public ADNObjectPrivate {
public:
    using ADNObjectPrivate::ADNObjectPrivate;
    std::string jsBuildAdURL() const override;
};

class ADNSearchBannerView : public ADNBannerView {
public:
    explicit ADNSearchBannerView(ADNFrame frame = {});
    const char* className() const override { return "ADNSearchBannerView"; }
};

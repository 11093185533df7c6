#pragma once

// The SDK's own button pictures, so that it needs no resource files: the full-screen ad's close
// button and the browser's back and forward arrows. Each is kept as PNG data in Base64 in two
// sizes, for ordinary and double-density screens, decoded once on first use at the screen's
// density (a 50 x 50 pixel picture at density 2 is a 25 x 25 point image).
//
// screenshotOfView makes a still picture of a view as the screen shows it now (an expanded ad's
// banner keeps one of its page while the page is up full screen).

#include "ads/adnet/ADNIdentifierUtilities.h"
#include "platform/graphics/Image.h"

#include <memory>
#include <string_view>

namespace platform {
class View;
}

class ADNIntrinsicImages {
public:
    static ADNIntrinsicImages& sharedInstance();
    // Forgets the images (tests change the screen's density).
    static void reset();

    std::shared_ptr<const platform::Image> closeButton();
    std::shared_ptr<const platform::Image> browserForwardButton();
    std::shared_ptr<const platform::Image> browserBackButton();

    // The ordinary picture at density 1, the double-density one otherwise.
    std::string_view chooseImage(std::string_view normal, std::string_view doubleDensity) const;
    // Nothing when the data is not Base64 of a PNG picture.
    std::shared_ptr<const platform::Image> createImageFromEncoding(std::string_view encoded) const;

    int decodedCount() const { return m_decoded; }

    // The view and its subviews at the view's bounds size and the screen's density; nothing for
    // a view without area.
    static std::shared_ptr<const platform::Image> screenshotOfView(platform::View& view);

private:
    std::shared_ptr<const platform::Image> image(std::shared_ptr<const platform::Image>& cache,
                                                 std::string_view normal, std::string_view doubleDensity);

    std::shared_ptr<const platform::Image> m_closeButton;
    std::shared_ptr<const platform::Image> m_browserForwardButton;
    std::shared_ptr<const platform::Image> m_browserBackButton;
    mutable int m_decoded = 0;
};

#pragma once

// The system toolbar's own pictures for items that show no word: white glyphs on a clear ground,
// kBarButtonSystemImageSize points square, drawn at the given screen scale (pixels a point).
//
//   button.setImage(platform::barButtonSystemImage(platform::BarButtonSystemItem::Refresh, 2.0));

#include "platform/graphics/Image.h"

#include <memory>

namespace platform {

enum class BarButtonSystemItem {
    Refresh, // a circling arrow: load the page again
    Action,  // an arrow leaving a tray: hand the page to something else
};

constexpr double kBarButtonSystemImageSize = 20.0;

std::shared_ptr<const Image> barButtonSystemImage(BarButtonSystemItem item, double scale);

} // namespace platform

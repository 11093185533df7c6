#pragma once

// The rich-media views' two built-in button pictures, drawn once on first use at the screen's
// density, so that they need no resource files: the toast's 30 x 30 close button and the 132 x 29
// background of the full-screen banner's "Skip Ad" (stretched over the button).

#include <memory>

namespace platform {
class Image;
}

namespace rmbuttonimages {

std::shared_ptr<const platform::Image> closeButton();
std::shared_ptr<const platform::Image> skipButtonBackground();

} // namespace rmbuttonimages

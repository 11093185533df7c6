/*
 * Supplies the ad screens' button pictures from data built into the program, and can also picture
 * a view. A button getter passes its cache slot and two encodings to image(), which on first use
 * picks one by screen density, decodes it and draws it into a bitmap of the right size in points.
 * The result stays in the slot and is shared with later callers. Density and system version come
 * from ADNIdentifierUtilities, so they must be set before the first request for a button.
 */
#include "ads/adnet/ADNIntrinsicImages.h"

#include "ads/adnet/ADN_TKStringEncoding.h"
#include "platform/device/Screen.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/Home.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/CairoContext.h"
#include "platform/ui/View.h"

#include <cmath>
#include <filesystem>
#include <unistd.h>

namespace {

// A close cross in a dark disc, 25 and 50 pixels square.
constexpr std::string_view kCloseButton =
    "iVBORw0KGgoAAAANSUhEUgAAABkAAAAZCAYAAADE6YVjAAAAe0lEQVR42s2WXRIAEAiEu/9BXQPP+WmX7GjGE+0nocxIq90s"
    "2ypgT8WvYM6xRIMGsQAadCK+gqVGQEU0AyDQwC8+pii63fwAOhFCNwAn3Asi+aMhXpjMFXerLtYKIvkiJ89vV+o7kbx42d8l"
    "+YVl9URWGWU1XtatZPZdDQnI3/pGJ8QIAAAAAElFTkSuQmCC";
constexpr std::string_view kCloseButton2x =
    "iVBORw0KGgoAAAANSUhEUgAAADIAAAAyCAYAAAAeP4ixAAAA7UlEQVR42u3aSw6AIAxFUfe/ULehYweafl61vdLEocIJKqWw"
    "bSuucQRjdOfboI7iQCDKMcbGd8/1OkgN8ILKEVmAB1SCUAOsoFEIKeZrhAzTAfGEGYcIYzoiQhgPRAWOtncL8Y5G1cyeHhXF"
    "Qz2YyP0hSHIWfu1eyUce6VA25Xkclcy77umYKm8rgVg7WJn+yyDWtYVqniqFRDDCuUcL8WCUbZRAjCu+fUHWq/W3jx3x+0VM"
    "iK1TlLFJIyaNRy+sxi51McUHVDkIU6BDlUxRRWzMtgJqowe19YbaDEVtT6MODOCOcKAO1eCOOXWKE2BGz0mgiUcYAAAAAElF"
    "TkSuQmCC";
// Arrows pointing back (left) and forward (right), 27 and 54 pixels square.
constexpr std::string_view kBackButton =
    "iVBORw0KGgoAAAANSUhEUgAAABsAAAAbCAYAAACN1PRVAAAAVUlEQVR42u3WQQ4AEAwF0d7/0p+ljUipKWEu8CKiZfY7LdUw"
    "CMHUhEHbMHXCoHBMgxAkDJMjDFrCNNEdJ8PvzIve985SJgg+G/Gpn7LP8E2N/0HergAU0S3vRi6VFwAAAABJRU5ErkJggg==";
constexpr std::string_view kBackButton2x =
    "iVBORw0KGgoAAAANSUhEUgAAADYAAAA2CAYAAACMRWrdAAAAnUlEQVR42u3ZWwqAMAxE0ex/06M/gggqVdsm17k7OFD6SCOc"
    "c46Y1pAoHEy7kCgETCchUaVhugmJKgdTQ0hUGZgehESlhullSFRKmD4KiUoDU4eQqOkwdQyJmgLToJAow7wU/7x54Ld79AGN"
    "vlKhL8H4Zwv6oYkeDaCHOfjxG3pgih5xoz8lWnBROSzsCheUsLAjLmhhYRsunHNuVAsja28QidWrTgAAAABJRU5ErkJggg==";
constexpr std::string_view kForwardButton =
    "iVBORw0KGgoAAAANSUhEUgAAABsAAAAbCAYAAACN1PRVAAAATElEQVR42u3WywkAIAwE0fTf9OjRi4ifLLJkGngIITGiyo6e"
    "FJOBDEmxdJBJUiwFZJEUewqykRS7BjnI72Ve0+i3Qby2vt+lrp/YdzWC0ynzn7JthQAAAABJRU5ErkJggg==";
constexpr std::string_view kForwardButton2x =
    "iVBORw0KGgoAAAANSUhEUgAAADYAAAA2CAYAAACMRWrdAAAAk0lEQVR42u3aSQ6EMAwFUd//0p9e9gahHghxud4NSkKQ2FRJ"
    "0ip5wYYh4/IGG4aKywlsWPu4XMCGtY3LB7BhreLyBWxYi7j8CBu2bVz+BBu2XVxugA3bIi43woY9GpdFsGHL4wzzURzw8vAD"
    "7ZHKQ7DXlnkXTYc5jt8cmDrinrWUqK7GLf6quxHL9SJB/8BSkkR0AOqfbxDKdrU1AAAAAElFTkSuQmCC";

ADNIntrinsicImages* shared = nullptr;

} // namespace

ADNIntrinsicImages& ADNIntrinsicImages::sharedInstance() {
    if (!shared)
        shared = new ADNIntrinsicImages; // kept for the process
    return *shared;
}

// Clearing the pointer lets the next sharedInstance() start with empty caches. References to the
// old object become invalid, while images already handed out live on through their shared
// pointers.
void ADNIntrinsicImages::reset() {
    delete shared;
    shared = nullptr;
}

std::shared_ptr<const platform::Image> ADNIntrinsicImages::closeButton() {
    return image(m_closeButton, kCloseButton, kCloseButton2x);
}

std::shared_ptr<const platform::Image> ADNIntrinsicImages::browserForwardButton() {
    return image(m_browserForwardButton, kForwardButton, kForwardButton2x);
}

std::shared_ptr<const platform::Image> ADNIntrinsicImages::browserBackButton() {
    return image(m_browserBackButton, kBackButton, kBackButton2x);
}

std::shared_ptr<const platform::Image>
ADNIntrinsicImages::image(std::shared_ptr<const platform::Image>& cache, std::string_view normal,
                          std::string_view doubleDensity) {
    // The slot is a reference to the member of the calling getter, so filling it here fills that
    // button's cache. A failed decoding leaves it null and is tried again at the next call; a
    // density that changes after a success has no effect on the kept image.
    if (!cache)
        cache = createImageFromEncoding(chooseImage(normal, doubleDensity));
    return cache;
}

std::string_view ADNIntrinsicImages::chooseImage(std::string_view normal,
                                                 std::string_view doubleDensity) const {
    // Only a density of exactly 1 takes the small picture. Any other value, such as 3, takes the
    // large one.
    return ADNIdentifierUtilities::sharedInstance().screenDensity() == 1.0f ? normal : doubleDensity;
}

std::shared_ptr<const platform::Image>
ADNIntrinsicImages::createImageFromEncoding(std::string_view encoded) const {
    auto bytes = ADN_TKStringEncoding::rfc4648Base64StringEncoding()->decode(encoded);
    if (!bytes)
        return nullptr;
    // Counts encodings that decoded to bytes, even if a later step fails; a picture served from
    // its cache adds nothing.
    ++m_decoded;
    // The platform reads pictures from files, one pixel per point; the picture is then drawn
    // into a bitmap at the screen's density.
    std::string path = platform::Home::tmp() + "/adnet-image-" + std::to_string(::getpid()) + ".png";
    // The process id in the name keeps two running processes from overwriting each other's file.
    // Within one process the name is the same for each picture, so the file is written, read and
    // removed before the next one needs it.
    if (!platform::writeCacheFileAtomically(
            path, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())))
        return nullptr;
    auto picture = platform::Image::fromFile(path);
    (void)platform::removeWrittenFile(path);
    // Tested after the removal, so that a picture that cannot be read leaves no file behind
    // either.
    if (!picture)
        return nullptr;
    const platform::Size pixels = (*picture)->size();
    double density = ADNIdentifierUtilities::sharedInstance().screenDensity();
    // Also catches a NaN. The density is a divisor in the next step and the scale of the bitmap,
    // so it has to be positive.
    if (!(density > 0))
        density = 1.0;
    // Both encodings of a button come out at the same size in points: 50 pixels at density 2 and
    // 25 pixels at density 1 both give 25.
    platform::Size points{pixels.width / density, pixels.height / density};
    // Systems before 4.0 make no images with a scale: the picture is drawn at half its pixel size.
    if (!ADNIdentifierUtilities::isOSAtLeastMajor(4, 0, 0)) {
        // The bitmap then has one pixel per point, so the 50-pixel cross is drawn down to 25 by
        // 25, and the 54-pixel arrows to 27 by 27. Rounding keeps the size to whole pixels.
        density = 1.0;
        points = {std::round(pixels.width * 0.5), std::round(pixels.height * 0.5)};
    }
    platform::Bitmap bitmap(points, density);
    {
        // The block ends the life of the drawing context before the bitmap is read to make the
        // image.
        platform::CairoContext context(bitmap);
        context.drawImage(**picture, {0, 0, points.width, points.height});
    }
    return platform::Image::fromBitmap(bitmap, "adnet-button");
}

// Pictures the view as it is at the time of the call; nothing is cached. A view without area, or
// with a size that is NaN, gives null, so callers must be ready for that.
std::shared_ptr<const platform::Image> ADNIntrinsicImages::screenshotOfView(platform::View& view) {
    platform::Size size = view.bounds().size;
    if (!(size.width > 0) || !(size.height > 0))
        return nullptr;
    double density = ADNIdentifierUtilities::sharedInstance().screenDensity();
    // The same fallback to 1 as for the buttons, for a density that is not positive.
    auto bitmap = platform::Screen::renderView(view, density > 0 ? density : 1.0);
    return platform::Image::fromBitmap(*bitmap, "adnet-screenshot");
}

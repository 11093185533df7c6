/*
 * Owns a 32-bit cairo image surface and gives it out as single colours or as PNG bytes. The
 * constructor fixes the pixel size, drawing goes through surface(), and writePng encodes by way of
 * pngData and encodePng before it touches the file.
 */
#include "platform/graphics/Bitmap.h"

#include "platform/foundation/FileIO.h"

#include <algorithm>
#include <cairo.h>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace platform {

namespace {

// Rounds up so that a part pixel still gets room: 10.1 points at scale 2 are 20.2, so 21. The
// negated test also turns NaN into 0.
int pixels(double points, double scale) {
    double v = std::ceil(points * scale);
    if (!(v > 0.0))
        return 0;
    if (v > 32767.0)
        return 32767; // cairo's limit on an image side
    return static_cast<int>(v);
}

} // namespace

// m_scale must stay declared before the pixel sizes, which are computed from its corrected value.
Bitmap::Bitmap(Size size, double scale)
    : m_size(size), m_scale(scale > 0.0 ? scale : 1.0), m_pixelWidth(pixels(size.width, m_scale)),
      m_pixelHeight(pixels(size.height, m_scale)),
      m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, m_pixelWidth, m_pixelHeight)) {}

Bitmap::~Bitmap() {
    cairo_surface_destroy(m_surface);
}

Color Bitmap::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_pixelWidth || y >= m_pixelHeight)
        return Color::clearColor();
    // Cairo may hold drawing back, so it is flushed before the memory is read directly.
    cairo_surface_flush(m_surface);
    const unsigned char* data = cairo_image_surface_get_data(m_surface);
    int stride = cairo_image_surface_get_stride(m_surface);
    uint32_t argb = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
    double a = ((argb >> 24) & 0xff) / 255.0;
    if (a == 0.0)
        return Color::clearColor();
    // Channels are stored multiplied by alpha: red 64 at alpha 128 comes back as 0.5.
    auto un = [a](uint32_t c) { return std::min(1.0, (c & 0xff) / 255.0 / a); };
    return {un(argb >> 16), un(argb >> 8), un(argb), a};
}

Expected<std::string> Bitmap::pngData() const {
    return encodePng(m_surface);
}

Expected<void> Bitmap::writePng(const std::string& path) const {
    // Whole in memory first: a picture that cannot be made leaves the earlier file as it was.
    auto bytes = pngData();
    if (!bytes)
        return Error{bytes.error().code, "Could not write " + path + ": " + bytes.error().message};
    return writeOutputFile(path, *bytes);
}

Expected<std::string> encodePng(cairo_surface_t* surface) {
    std::string bytes;
    auto write = [](void* closure, const unsigned char* data, unsigned int length) -> cairo_status_t {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
    };
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface, write, &bytes);
    if (status != CAIRO_STATUS_SUCCESS)
        return Error{EIO, std::string("the picture could not be made: ") + cairo_status_to_string(status)};
    return bytes;
}

} // namespace platform

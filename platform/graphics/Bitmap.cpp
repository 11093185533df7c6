#include "platform/graphics/Bitmap.h"

#include "platform/foundation/FileIO.h"

#include <cairo.h>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace platform {

namespace {

int pixels(double points, double scale) {
    double v = std::ceil(points * scale);
    if (!(v > 0.0))
        return 0;
    if (v > 32767.0)
        return 32767; // cairo's limit on an image side
    return static_cast<int>(v);
}

// Where the picture's bytes go, and the first reason a write failed.
struct PngFile {
    int fd = -1;
    int error = 0;
};

cairo_status_t writeToPngFile(void* closure, const unsigned char* data, unsigned int length) {
    auto* file = static_cast<PngFile*>(closure);
    while (length > 0) {
        const ssize_t n = ::write(file->fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            file->error = n < 0 ? errno : EIO;
            return CAIRO_STATUS_WRITE_ERROR;
        }
        data += n;
        length -= static_cast<unsigned int>(n);
    }
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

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
    cairo_surface_flush(m_surface);
    const unsigned char* data = cairo_image_surface_get_data(m_surface);
    int stride = cairo_image_surface_get_stride(m_surface);
    uint32_t argb = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
    double a = ((argb >> 24) & 0xff) / 255.0;
    if (a == 0.0)
        return Color::clearColor();
    auto un = [a](uint32_t c) { return std::min(1.0, (c & 0xff) / 255.0 / a); };
    return {un(argb >> 16), un(argb >> 8), un(argb), a};
}

Expected<void> Bitmap::writePng(const std::string& path) const {
    // Through a link, as a shell's redirection writes; beside the file and renamed over it only
    // when whole, so that a picture that does not fit leaves the earlier one as it was.
    auto failed = [&](int code) {
        // The caller reports it, once.
        return Error{code, "Could not write " + path + ": " + std::strerror(code)};
    };
    auto beside = createFileBeside(path);
    if (!beside)
        return failed(beside.error().code);
    const std::string& target = beside->target;
    const std::string& temporary = beside->temporary;
    PngFile file{beside->fd};
    const cairo_status_t status = cairo_surface_write_to_png_stream(m_surface, writeToPngFile, &file);
    int why = file.error;
    if (status != CAIRO_STATUS_SUCCESS && why == 0) {
        ::close(file.fd);
        ::unlink(temporary.c_str());
        return Error{EIO, "Could not write " + path + ": " + cairo_status_to_string(status)};
    }
    if (why == 0 && ::fsync(file.fd) != 0)
        why = errno;
    if (::close(file.fd) != 0 && why == 0)
        why = errno;
    if (why == 0 && ::rename(temporary.c_str(), target.c_str()) != 0)
        why = errno;
    if (why != 0) {
        ::unlink(temporary.c_str());
        return failed(why);
    }
    return {};
}

} // namespace platform

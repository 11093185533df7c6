#pragma once

// A picture in memory, `size` points at `scale` pixels per point (the device screen is 320x480
// points at scale 2), cleared to transparent. A CairoContext draws into it; writePng saves it.

#include "platform/foundation/Expected.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace platform {

class Bitmap {
public:
    Bitmap(Size size, double scale);
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    Size size() const { return m_size; }
    double scale() const { return m_scale; }
    int pixelWidth() const { return m_pixelWidth; }
    int pixelHeight() const { return m_pixelHeight; }

    // The colour of one pixel, un-premultiplied; outside the bitmap it is clear.
    Color pixel(int x, int y) const;

    // The picture as a PNG file's bytes.
    Expected<std::string> pngData() const;
    Expected<void> writePng(const std::string& path) const;

    cairo_surface_t* surface() const { return m_surface; }

private:
    Size m_size;
    double m_scale;
    int m_pixelWidth;
    int m_pixelHeight;
    cairo_surface_t* m_surface;
};

// A cairo image surface as a PNG file's bytes.
Expected<std::string> encodePng(cairo_surface_t* surface);

} // namespace platform

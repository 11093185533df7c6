#pragma once

// An immutable picture: a PNG file read from disk, or a bitmap drawn by the program. Images are
// shared by every view that shows them (an image named once is the same object everywhere).
// Its size is in points; files are taken at one pixel per point, those named "@2x" at two.
//
// imageNamed finds an application image by file name in the main bundle's images/ folder. An
// image is read once per file and shared; a missing one is nil (nullptr), as on the platform,
// and a file that exists but cannot be read is logged.

#include "platform/foundation/Expected.h"
#include "platform/graphics/Geometry.h"

#include <memory>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace platform {

class Bitmap;

class Image {
public:
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    static Expected<std::shared_ptr<const Image>> fromFile(const std::string& path);
    // A PNG held in memory (a downloaded picture); anything else is an error, nothing is logged.
    static Expected<std::shared_ptr<const Image>> fromPNGData(const std::string& bytes,
                                                              std::string name = {});
    static std::shared_ptr<const Image> imageNamed(const std::string& name);
    // A copy of what the bitmap holds now; its scale turns pixels into points.
    static std::shared_ptr<const Image> fromBitmap(const Bitmap& bitmap, std::string name = {});

    Size size() const { return m_size; }
    // The name or file it came from; the text dump shows it.
    const std::string& name() const { return m_name; }
    cairo_surface_t* surface() const { return m_surface; }
    // The picture as a PNG file's bytes (an upload, an attachment).
    Expected<std::string> pngData() const;

private:
    Image(cairo_surface_t* surface, Size size, std::string name);

    cairo_surface_t* m_surface;
    Size m_size;
    std::string m_name;
};

} // namespace platform

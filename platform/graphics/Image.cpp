/*
 * Makes immutable pictures from PNG files, PNG bytes or a bitmap, each owning its cairo surface.
 * Loading checks the surface's status, works out the size in points and hands the surface to the
 * private constructor. imageNamed puts two caches in front of file loading, one by bundle and name
 * and one by full path. Cached pictures are shared and stay for the rest of the run.
 */
#include "platform/graphics/Image.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/Bitmap.h"

#include <cairo.h>
#include <cerrno>
#include <cstring>
#include <map>

namespace platform {

namespace {

// By full path, so that a replaced main bundle never hands out the old bundle's pictures.
std::map<std::string, std::shared_ptr<const Image>>& namedImages() {
    static std::map<std::string, std::shared_ptr<const Image>> images;
    return images;
}

// By bundle and name, the images imageNamed found: screens ask for the same few pictures at every
// refresh, and a picture once read is not looked for on disk again.
std::map<std::string, std::shared_ptr<const Image>, std::less<>>& imagesByName() {
    static std::map<std::string, std::shared_ptr<const Image>, std::less<>> images;
    return images;
}

} // namespace

// Takes over the caller's reference to the surface, which the destructor gives back.
Image::Image(cairo_surface_t* surface, Size size, std::string name)
    : m_surface(surface), m_size(size), m_name(std::move(name)) {}

Image::~Image() {
    cairo_surface_destroy(m_surface);
}

Expected<std::shared_ptr<const Image>> Image::fromFile(const std::string& path) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    // Cairo reports failure through the status of the surface it returns, not through a null
    // pointer, and that surface has to be destroyed too.
    cairo_status_t status = cairo_surface_status(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        std::string message = "Could not read image " + path + ": " + cairo_status_to_string(status);
        warn(message);
        return Error{status == CAIRO_STATUS_FILE_NOT_FOUND ? ENOENT : EIO, message};
    }
    Size size{static_cast<double>(cairo_image_surface_get_width(surface)),
              static_cast<double>(cairo_image_surface_get_height(surface))};
    auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A Retina picture ("name@2x.png") holds two pixels a point, as the phone reads it.
    const std::string stem = name.substr(0, name.find_last_of('.'));
    // Requires something before the suffix, so a file called just "@2x.png" counts as an ordinary
    // picture.
    if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0) {
        cairo_surface_set_device_scale(surface, 2.0, 2.0);
        size = {size.width / 2.0, size.height / 2.0};
    }
    return std::shared_ptr<const Image>(new Image(surface, size, std::move(name)));
}

// The size is one point a pixel whatever the name says: the "@2x" rule applies to files only.
Expected<std::shared_ptr<const Image>> Image::fromPNGData(const std::string& bytes, std::string name) {
    struct Reading {
        const std::string* bytes;
        size_t offset = 0;
    } reading{&bytes};
    auto read = [](void* closure, unsigned char* out, unsigned int length) -> cairo_status_t {
        auto* r = static_cast<Reading*>(closure);
        // The offset never passes the size, so the subtraction cannot wrap. Data that ends early
        // fails as a whole instead of giving a partial picture.
        if (r->bytes->size() - r->offset < length)
            return CAIRO_STATUS_READ_ERROR;
        std::memcpy(out, r->bytes->data() + r->offset, length);
        r->offset += length;
        return CAIRO_STATUS_SUCCESS;
    };
    // `reading` is a local, which is enough because cairo reads the whole stream before this call
    // returns.
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(read, &reading);
    const cairo_status_t status = cairo_surface_status(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return Error{EINVAL, std::string("not a PNG image: ") + cairo_status_to_string(status)};
    }
    Size size{static_cast<double>(cairo_image_surface_get_width(surface)),
              static_cast<double>(cairo_image_surface_get_height(surface))};
    return std::shared_ptr<const Image>(new Image(surface, size, std::move(name)));
}

Expected<std::string> Image::pngData() const {
    return encodePng(m_surface);
}

std::shared_ptr<const Image> Image::imageNamed(const std::string& name) {
    const Bundle& bundle = Bundle::main();
    // The bundle's path is part of the key, so the same name in another main bundle is a separate
    // entry.
    std::string key = bundle.bundlePath() + '\n' + name;
    auto& byName = imagesByName();
    if (auto found = byName.find(key); found != byName.end())
        return found->second;
    std::string path = bundle.pathForResource(name, "", "images");
    // Failures are not cached, so a picture that turns up later is found by the next call.
    if (path.empty())
        return nullptr;
    auto& images = namedImages();
    // Names that lead to the same file share one picture; the new name is entered as well, so its
    // next lookup stops at the first cache.
    if (auto found = images.find(path); found != images.end())
        return byName[std::move(key)] = found->second;
    auto image = fromFile(path);
    if (!image.ok())
        return nullptr;
    images[path] = *image;
    return byName[std::move(key)] = *image;
}

// Copies the pixels, so that later drawing into the bitmap does not alter the picture.
std::shared_ptr<const Image> Image::fromBitmap(const Bitmap& bitmap, std::string name) {
    cairo_surface_t* copy =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bitmap.pixelWidth(), bitmap.pixelHeight());
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, bitmap.surface(), 0, 0);
    // Replaces the target's pixels, transparency included, instead of blending over them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Set only after copying: earlier, it would have enlarged the painted pixels by the scale
    // instead of copying them one to one.
    cairo_surface_set_device_scale(copy, bitmap.scale(), bitmap.scale());
    return std::shared_ptr<const Image>(new Image(copy, bitmap.size(), std::move(name)));
}

} // namespace platform

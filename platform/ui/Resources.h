#pragma once

// Where the application's resources live: one root folder given at start-up, with images in
// images/, interface files in interfaces/ and HTML pages in html/. Images are read once and
// shared. A missing image is nil (nullptr), as on the platform; a file that exists but cannot
// be read is logged.
//
// This belongs on the bundle (Bundle.h) once that exists; until then the device sets the root.

#include <memory>
#include <string>

namespace platform {

class Image;

class Resources {
public:
    static void setRoot(std::string root);
    static const std::string& root();

    // root/folder/name, or empty when there is no such file.
    static std::string pathFor(const std::string& name, const std::string& folder);
    static std::shared_ptr<const Image> imageNamed(const std::string& name);
    // Forgets the images read so far (tests switch roots).
    static void clearCache();
};

} // namespace platform

/*
 * Turns resource names into file paths below one root and keeps the images loaded from there in a
 * map by name. Both live in function-local statics, built on first use.
 */
#include "platform/ui/Resources.h"

#include "platform/graphics/Image.h"

#include <filesystem>
#include <map>

namespace platform {

namespace {

std::string& rootPath() {
    static std::string root = ".";
    return root;
}

std::map<std::string, std::shared_ptr<const Image>>& cache() {
    static std::map<std::string, std::shared_ptr<const Image>> images;
    return images;
}

} // namespace

void Resources::setRoot(std::string root) {
    rootPath() = std::move(root);
    // The map is keyed by name alone, so an image of the old root would answer for the new one.
    clearCache();
}

const std::string& Resources::root() {
    return rootPath();
}

std::string Resources::pathFor(const std::string& name, const std::string& folder) {
    // Two dots in a row anywhere refuse the name: "a..b.png" as well as "../b.png".
    if (name.empty() || name.find("..") != std::string::npos)
        return {};
    std::filesystem::path path = std::filesystem::path(rootPath()) / folder / name;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return {};
    return path.string();
}

std::shared_ptr<const Image> Resources::imageNamed(const std::string& name) {
    auto found = cache().find(name);
    if (found != cache().end())
        return found->second;
    std::string path = pathFor(name, "images");
    if (path.empty())
        return nullptr;
    auto image = Image::fromFile(path);
    // Failures are not stored, so a later call tries the file again.
    if (!image.ok())
        return nullptr;
    cache()[name] = *image;
    return *image;
}

void Resources::clearCache() {
    cache().clear();
}

} // namespace platform

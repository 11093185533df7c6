/*
 * Resolves the home root and the folders under it. The root is chosen lazily: if none is set,
 * root() works out a default from the environment and keeps it, so later environment changes have
 * no effect. Folder paths are built anew on each call and follow a later setRoot.
 */
#include "platform/foundation/Home.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Path.h"

#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

std::mutex g_mutex;
std::string g_root;

std::string defaultRoot() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return appendingPathComponent(data, "zirezudiz");
    if (const char* home = std::getenv("HOME"); home && *home)
        return appendingPathComponent(home, ".local/share/zirezudiz");
    return "zirezudiz";
}

std::string folder(std::string_view relative) {
    // Home::root() takes g_mutex, which is not recursive, so callers must not hold it here.
    std::string path = relative.empty() ? Home::root() : appendingPathComponent(Home::root(), relative);
    if (!FileManager::isDirectory(path))
        (void)FileManager::createDirectory(path); // logged on failure
    return path;
}

} // namespace

void Home::setRoot(std::string root) {
    std::lock_guard lock(g_mutex);
    g_root = std::move(root);
}

std::string Home::root() {
    std::lock_guard lock(g_mutex);
    // Empty means unset: after setRoot("") the next call picks the default again.
    if (g_root.empty())
        g_root = defaultRoot();
    return g_root;
}

std::string Home::documents() {
    return folder("Documents");
}
std::string Home::library() {
    return folder("Library");
}
std::string Home::caches() {
    return folder("Library/Caches");
}
std::string Home::preferences() {
    return folder("Library/Preferences");
}
std::string Home::tmp() {
    return folder("tmp");
}

} // namespace platform

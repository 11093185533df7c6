/*
 * Resolves resource names to files below one folder and loads that folder's strings tables and
 * Info.plist on first use. Loaded data stays in the Bundle under m_mutex, and callers get
 * references into it. A file that is missing or cannot be read counts as empty. The main bundle is
 * shared by the process: it is made or replaced under g_mainMutex and published through an atomic
 * pointer, so that later reads need no lock.
 */
#include "platform/foundation/Bundle.h"

#include "platform/foundation/FileIO.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/PropertyList.h"

#include <algorithm>
#include <filesystem>

namespace platform {

namespace {

constexpr std::string_view kResourceBundle = "raz_resources.bundle";

std::mutex g_mainMutex;
std::unique_ptr<Bundle> g_main;
// g_main as last set, read without the lock; a replaced bundle stays alive, as its callers expect.
std::atomic<Bundle*> g_mainSeen{nullptr};
// Replaced main bundles stay alive: callers may hold references to them.
std::vector<std::unique_ptr<Bundle>> g_retired;

// Resource names must stay inside the bundle.
bool escapes(std::string_view relative) {
    if (!relative.empty() && relative.front() == '/')
        return true;
    // Compares whole components, so "a/../b" is caught while "a..b" passes. The loop runs up to
    // and including the size, so the part after the last slash is checked too.
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = std::min(relative.find('/', start), relative.size());
        if (relative.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

// Treats that folder as the bundle's root: "raz_resources.bundle/img" becomes "img". A longer name
// such as "raz_resources.bundle2" merely shares the prefix and is left as it is.
std::string_view withoutResourceBundle(std::string_view directory) {
    if (directory.substr(0, kResourceBundle.size()) != kResourceBundle)
        return directory;
    std::string_view rest = directory.substr(kResourceBundle.size());
    if (!rest.empty() && rest.front() != '/')
        return directory;
    while (!rest.empty() && rest.front() == '/')
        rest.remove_prefix(1);
    return rest;
}

} // namespace

Bundle::Bundle(std::string path) : m_path(std::move(path)) {}

Bundle& Bundle::main() {
    // The acquire pairs with the release stores below, so a thread that sees the pointer also sees
    // the finished Bundle.
    if (Bundle* seen = g_mainSeen.load(std::memory_order_acquire))
        return *seen;
    std::lock_guard lock(g_mainMutex);
    // Tested again under the lock, as another thread may have made it meanwhile. The default path
    // is relative to the working directory.
    if (!g_main) {
        g_main = std::make_unique<Bundle>("resources");
        g_mainSeen.store(g_main.get(), std::memory_order_release);
    }
    return *g_main;
}

void Bundle::setMainPath(std::string path) {
    std::lock_guard lock(g_mainMutex);
    // Until the store below, other threads still get the old pointer, so the old bundle is moved
    // aside rather than destroyed.
    if (g_main)
        g_retired.push_back(std::move(g_main));
    g_main = std::make_unique<Bundle>(std::move(path));
    g_mainSeen.store(g_main.get(), std::memory_order_release);
}

std::string Bundle::resourcesBeside(const std::string& executable) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path folder = fs::path(executable).parent_path();
    // The first folder that holds an Info.plist wins: "resources" next to the program, then the
    // one under "share" a level up. The error argument keeps the file checks from throwing.
    for (const fs::path& candidate : {folder / "resources", folder.parent_path() / "share" / "zirezudiz"})
        if (fs::is_regular_file(candidate / "Info.plist", error))
            return fs::weakly_canonical(candidate, error).string();
    return {};
}

std::string Bundle::resourcesBesideThisProgram() {
    std::error_code error;
    // On Linux this link names the running executable; where it cannot be read, the result is
    // empty.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : resourcesBeside(executable.string());
}

std::string Bundle::pathForResource(std::string_view name, std::string_view type,
                                    std::string_view directory) const {
    std::string file(name);
    if (!type.empty())
        file = appendingPathExtension(file, type);
    directory = withoutResourceBundle(directory);
    // Asking for the resource folder itself gives the root, without a check that it exists.
    if (directory.empty() && file == kResourceBundle)
        return m_path;
    std::string relative = appendingPathComponent(directory, file);
    // Tested on the joined path, so a ".." is caught whether it came from the directory or the
    // name.
    if (name.empty() || escapes(relative))
        return {};
    std::string path = appendingPathComponent(m_path, relative);
    return FileManager::fileExists(path) ? path : std::string();
}

const StringsTable& Bundle::table(std::string_view name) const {
    std::lock_guard lock(m_mutex);
    if (auto found = m_tables.find(name); found != m_tables.end())
        return found->second;
    // The entry is made before the file is read, so a missing file leaves an empty table, and the
    // warning is given once per table, not at each lookup.
    StringsTable& table = m_tables[std::string(name)];
    std::string path = appendingPathComponent(m_path, appendingPathExtension(name, "strings"));
    if (!FileManager::fileExists(path)) {
        warn("No strings table " + path);
        return table;
    }
    if (auto bytes = readFile(path))
        table = parseStringsTable(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), path);
    return table;
}

std::string Bundle::localizedStringForKey(std::string_view key, std::string_view value,
                                          std::string_view name) const {
    const bool localizable = name.empty() || name == "Localizable";
    // After the first lookup the default table is reached without the lock or the map. Threads
    // that race here store the same pointer.
    const StringsTable* read = localizable ? m_localizable.load(std::memory_order_acquire) : nullptr;
    if (!read) {
        read = &table(localizable ? "Localizable" : name);
        if (localizable)
            m_localizable.store(read, std::memory_order_release);
    }
    const StringsTable& strings = *read;
    // An empty translation counts as none: the result is then the given value or, if that is empty
    // too, the key itself.
    if (auto found = strings.find(key); found != strings.end() && !found->second.empty())
        return found->second;
    return std::string(value.empty() ? key : value);
}

const Dictionary& Bundle::infoDictionary() const {
    std::lock_guard lock(m_mutex);
    if (m_info)
        return *m_info;
    // Set before reading, so each failure below leaves an empty dictionary and the file is not
    // tried again.
    m_info.emplace();
    std::string path = appendingPathComponent(m_path, "Info.plist");
    if (!FileManager::fileExists(path)) {
        warn("No information dictionary " + path);
        return *m_info;
    }
    auto info = readPropertyListFile(path);
    if (!info) {
        warn("Could not read the information dictionary " + info.error().message);
        return *m_info;
    }
    if (!info->isDictionary()) {
        warn("Ignoring " + path + ": not a dictionary");
        return *m_info;
    }
    *m_info = std::move(info->asDictionary());
    return *m_info;
}

// Points into the cached dictionary, so it must not outlive the bundle; null means the key is
// absent.
const Value* Bundle::objectForInfoDictionaryKey(std::string_view key) const {
    const Dictionary& info = infoDictionary();
    auto found = info.find(key);
    return found == info.end() ? nullptr : &found->second;
}

std::string Bundle::infoString(std::string_view key) const {
    const Value* value = objectForInfoDictionaryKey(key);
    // An absent key and a value of another type are treated alike: a warning and an empty string.
    if (value && value->isString())
        return value->asString();
    warn("The information dictionary has no text under " + std::string(key));
    return {};
}

std::string Bundle::bundleIdentifier() const {
    const Value* identifier = objectForInfoDictionaryKey("CFBundleIdentifier");
    return identifier && identifier->isString() ? identifier->asString() : std::string();
}

} // namespace platform

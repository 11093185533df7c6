/*
 * Holds a property-list dictionary in memory in front of its file, read on the first access and
 * written back by synchronize when something has changed. A lookup tries the stored values, then
 * the registered fallbacks, and the typed getters convert the copy that objectForKey hands them.
 * The typed setters go through setObject, which marks the dictionary as changed. Each instance
 * guards its state with one mutex, which is not recursive, so the methods ending in Locked expect
 * the caller to hold it.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/PropertyList.h"

#include <cctype>
#include <cstdlib>
#include <memory>

namespace platform {

namespace {

std::mutex g_standardMutex;
std::unique_ptr<UserDefaults> g_standard;
// Replaced instances stay alive: callers may hold references to them.
std::vector<std::unique_ptr<UserDefaults>> g_retired;

std::string standardPath() {
    std::string identifier = Bundle::main().bundleIdentifier();
    std::string name = identifier.empty() ? "zirezudiz.plist" : identifier + ".plist";
    return appendingPathComponent(Home::preferences(), name);
}

// A string read as a number the way the platform reads one: leading blanks, then a number;
// anything that is not a number reads as 0.
double numberFromString(const std::string& text) {
    // strtod stops at the first character that does not fit, so "12 kg" reads as 12; end stays at
    // start when nothing could be read.
    const char* start = text.c_str();
    char* end = nullptr;
    double value = std::strtod(start, &end);
    return end == start ? 0.0 : value;
}

// The first character that is not blank decides: "YES" and "true" give true. Other text must read
// as a number other than 0, so "-1" is true, while "NO" reads as 0 and is false.
bool boolFromString(const std::string& text) {
    size_t i = text.find_first_not_of(" \t\n");
    if (i == std::string::npos)
        return false;
    char first = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    if (first == 'y' || first == 't')
        return true;
    return numberFromString(text) != 0.0;
}

} // namespace

UserDefaults::UserDefaults(std::string path) : m_path(std::move(path)) {}

UserDefaults& UserDefaults::standard() {
    std::string path = standardPath();
    std::lock_guard lock(g_standardMutex);
    if (!g_standard || g_standard->path() != path) {
        if (g_standard)
            g_retired.push_back(std::move(g_standard));
        g_standard = std::make_unique<UserDefaults>(path);
    }
    return *g_standard;
}

void UserDefaults::loadLocked() const {
    if (m_loaded)
        return;
    // Set before the file is tried, so a missing or unreadable file is not tried again on every
    // access; the instance then starts from an empty dictionary.
    m_loaded = true;
    if (!FileManager::fileExists(m_path))
        return;
    auto bytes = readFile(m_path, kLargestPropertyListFile);
    if (!bytes) {
        // Logged. Moved aside like a damaged file, so the next write cannot replace it unseen.
        (void)FileManager::moveAside(m_path);
        return;
    }
    auto values = parsePropertyList(*bytes);
    if (values && values->isDictionary()) {
        m_values = std::move(values->asDictionary());
        return;
    }
    const std::string why = values ? std::string("not a dictionary") : values.error().message;
    if (auto aside = FileManager::moveAside(m_path))
        warn("User defaults in " + m_path + " are damaged (" + why + "); kept them as " + *aside +
             ", starting empty");
    else
        warn("User defaults in " + m_path + " are damaged (" + why +
             ") and could not be moved aside; "
             "starting empty");
}

// The pointer leads into one of the two maps, so it may be used only while the lock is held. A
// stored value hides a registered one with the same key.
const Value* UserDefaults::findLocked(std::string_view key) const {
    loadLocked();
    if (auto found = m_values.find(key); found != m_values.end())
        return &found->second;
    if (auto found = m_registered.find(key); found != m_registered.end())
        return &found->second;
    return nullptr;
}

void UserDefaults::registerDefaults(const Dictionary& defaults) {
    std::lock_guard lock(m_mutex);
    for (const auto& [key, value] : defaults)
        m_registered[key] = value;
}

std::optional<Value> UserDefaults::objectForKey(std::string_view key) const {
    {
        std::lock_guard lock(m_mutex);
        if (const Value* value = findLocked(key))
            return *value;
    }
    // Reached only when neither layer has the key, so a registered value also takes precedence
    // over the preferred languages.
    if (key == "AppleLanguages") {
        Array languages;
        for (auto& language : Locale::preferredLanguages())
            languages.emplace_back(std::move(language));
        return Value(std::move(languages));
    }
    return std::nullopt;
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (!value)
        return std::nullopt;
    if (value->isString())
        return value->asString();
    if (value->isNumber() || value->isBoolean())
        return value->description();
    return std::nullopt;
}

int64_t UserDefaults::integerForKey(std::string_view key) const {
    auto value = objectForKey(key);
    // Text goes through a double and is then cut toward zero and clamped: "12.7" gives 12, "1e30"
    // the largest int64_t.
    if (value && value->isString())
        return Value(numberFromString(value->asString())).integerValue();
    return value ? value->integerValue() : 0;
}

double UserDefaults::doubleForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (value && value->isString())
        return numberFromString(value->asString());
    return value ? value->numberValue() : 0.0;
}

bool UserDefaults::boolForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (value && value->isString())
        return boolFromString(value->asString());
    return value ? value->boolValue() : false;
}

std::optional<Data> UserDefaults::dataForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (value && value->isData())
        return value->asData();
    return std::nullopt;
}

void UserDefaults::setObject(std::string_view key, Value value) {
    std::lock_guard lock(m_mutex);
    // Loading must come first: a load after the assignment would replace m_values and lose the new
    // value.
    loadLocked();
    m_values[std::string(key)] = std::move(value);
    m_dirty = true;
}

void UserDefaults::setString(std::string_view key, std::string value) {
    setObject(key, Value(std::move(value)));
}
void UserDefaults::setInteger(std::string_view key, int64_t value) {
    setObject(key, Value(value));
}
void UserDefaults::setDouble(std::string_view key, double value) {
    setObject(key, Value(value));
}
void UserDefaults::setBool(std::string_view key, bool value) {
    setObject(key, Value(value));
}
void UserDefaults::setData(std::string_view key, Data value) {
    setObject(key, Value(std::move(value)));
}

// Takes away the stored value only, so a registered value for the key shows through again. An
// absent key does not count as a change.
void UserDefaults::removeObjectForKey(std::string_view key) {
    std::lock_guard lock(m_mutex);
    loadLocked();
    if (auto found = m_values.find(key); found != m_values.end()) {
        m_values.erase(found);
        m_dirty = true;
    }
}

Expected<void> UserDefaults::synchronize() {
    // Held through the write, so a setter in another thread waits and its change is not lost when
    // m_dirty is cleared.
    std::lock_guard lock(m_mutex);
    loadLocked();
    if (!m_dirty)
        return {};
    if (std::string folder = deletingLastPathComponent(m_path); !folder.empty()) {
        if (auto made = FileManager::createDirectory(folder); !made)
            return made.error();
    }
    auto written = writePropertyListFile(m_path, Value(m_values), PropertyListFormat::Binary);
    if (!written)
        return written.error();
    // Reached only after a successful write; after a failure the flag stays set and the next call
    // tries again.
    m_dirty = false;
    return {};
}

} // namespace platform

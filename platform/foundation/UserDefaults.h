#pragma once

// The user's defaults: a dictionary of property-list values kept in a property-list file, with
// a registration layer of fallbacks that is never written:
//
//   UserDefaults& defaults = UserDefaults::standard();
//   defaults.registerDefaults({{"AlwaysSendCrashReports", "NO"}});
//   if (!defaults.boolForKey("AlwaysSendCrashReports")) ...
//   defaults.setBool("AlwaysSendCrashReports", true);
//   defaults.synchronize();                    // atomic write; errors logged and returned
//
// The standard defaults live in Library/Preferences of the home folder, named after the main
// bundle's identifier ("<identifier>.plist", "zirezudiz.plist" without one). The file is read on
// first use. A file that cannot be parsed is moved aside (".corrupt") and logged, so the next
// synchronize does not overwrite the only copy of what it held. "AppleLanguages" answers the
// user's preferred languages unless it has been set.
//
// Typed getters read the way the platform's do: numbers, booleans and number-like strings all
// count ("YES", "true", "12"); anything else gives 0, false or nothing.

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class UserDefaults {
public:
    explicit UserDefaults(std::string path);

    // The shared instance for the current home folder and main bundle; a new one is made when
    // either has changed since (tests give each case a fresh home).
    static UserDefaults& standard();

    void registerDefaults(const Dictionary& defaults);

    std::optional<Value> objectForKey(std::string_view key) const;
    std::optional<std::string> stringForKey(std::string_view key) const;
    int64_t integerForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    bool boolForKey(std::string_view key) const;
    std::optional<Data> dataForKey(std::string_view key) const;

    void setObject(std::string_view key, Value value);
    void setString(std::string_view key, std::string value);
    void setInteger(std::string_view key, int64_t value);
    void setDouble(std::string_view key, double value);
    void setBool(std::string_view key, bool value);
    void setData(std::string_view key, Data value);
    void removeObjectForKey(std::string_view key);

    // Writes the values when they have changed since the last write.
    Expected<void> synchronize();

    const std::string& path() const { return m_path; }

private:
    void loadLocked() const;
    const Value* findLocked(std::string_view key) const;

    std::string m_path;
    mutable std::mutex m_mutex;
    mutable bool m_loaded = false;
    mutable Dictionary m_values;
    Dictionary m_registered;
    bool m_dirty = false;
};

} // namespace platform

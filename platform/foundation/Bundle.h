#pragma once

// A folder of resources, as the platform's bundles are. The main bundle is the application's
// resource folder (the repository's resources/, set by the device at start-up; tests point it
// at a temporary folder). It also plays the resource bundle "raz_resources.bundle": a leading
// "raz_resources.bundle" in a resource's folder names the main bundle itself.
//
//   Bundle& bundle = Bundle::main();
//   std::string click = bundle.pathForResource("click", "caf", "raz_resources.bundle/sounds");
//   std::string title = bundle.localizedStringForKey("meter__ START");
//   const Value* version = bundle.objectForInfoDictionaryKey("CFBundleVersion");
//
// Tables ("Localizable.strings" and others) and the information dictionary ("Info.plist") are
// read on first use and kept. A missing resource gives an empty path; a missing or unreadable
// table or information dictionary is logged once and reads as empty.

#include "platform/foundation/StringsTable.h"
#include "platform/foundation/Value.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Bundle {
public:
    explicit Bundle(std::string path);

    static Bundle& main();
    // Replaces the main bundle (at start-up, or per test); earlier references stay valid but
    // keep the old folder.
    static void setMainPath(std::string path);
    // The application's resources for a program of this tree, found from the program's own path
    // (not the folder it is started in): `resources` beside it in the build tree, or
    // <prefix>/share/zirezudiz when installed. Empty when neither holds an Info.plist.
    static std::string resourcesBeside(const std::string& executable);
    // The same for the running program; empty when its path cannot be read.
    static std::string resourcesBesideThisProgram();

    const std::string& bundlePath() const { return m_path; }

    // The full path of "<name>.<type>" in the folder (relative to the bundle), or an empty
    // string when there is no such file. An empty type means the name carries its extension.
    std::string pathForResource(std::string_view name, std::string_view type,
                                std::string_view directory = {}) const;

    // The table's text for the key; when the table has no text for it (missing or empty), the
    // fallback value if that is not empty, else the key itself.
    std::string localizedStringForKey(std::string_view key, std::string_view value = {},
                                      std::string_view table = "Localizable") const;

    const Dictionary& infoDictionary() const;
    const Value* objectForInfoDictionaryKey(std::string_view key) const;
    // The text under the key; a key that is missing or holds no text reads as "" and is logged
    // ("The information dictionary has no text under KEY").
    std::string infoString(std::string_view key) const;
    std::string bundleIdentifier() const;

private:
    const StringsTable& table(std::string_view name) const;

    std::string m_path;
    mutable std::mutex m_mutex;
    mutable std::map<std::string, StringsTable, std::less<>> m_tables;
    // The default table once read, looked up without the lock: screens ask for it at every refresh.
    mutable std::atomic<const StringsTable*> m_localizable{nullptr};
    mutable std::optional<Dictionary> m_info;
};

} // namespace platform

#pragma once

// The repository's resources as the main bundle, with some settings of its information dictionary
// (Info.plist) changed: every other file is the repository's own, linked into a folder of the
// test's home. The bundle that was the main one before comes back when the object goes.

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/PropertyList.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>

class ChangedSettings {
public:
    ChangedSettings() : m_before(platform::Bundle::main().bundlePath()) {}
    ~ChangedSettings() { platform::Bundle::setMainPath(m_before); }
    ChangedSettings(const ChangedSettings&) = delete;
    ChangedSettings& operator=(const ChangedSettings&) = delete;

    void use(const std::map<std::string, std::string>& changed) {
        namespace fs = std::filesystem;
        const fs::path source = ZZ_SOURCE_DIR "/resources";
        const fs::path folder = fs::path(platform::Home::root()) / "changed-bundle";
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const fs::directory_entry& entry : fs::directory_iterator(source))
            if (entry.path().filename() != "Info.plist")
                fs::create_symlink(entry.path(), folder / entry.path().filename());
        auto info = platform::readPropertyListFile((source / "Info.plist").string());
        ASSERT_TRUE(info.ok());
        ASSERT_TRUE(info->isDictionary());
        for (const auto& [key, value] : changed) {
            ASSERT_NE(info->asDictionary().find(key), info->asDictionary().end()) << key << " is a setting";
            info->asDictionary()[key] = value;
        }
        ASSERT_TRUE(platform::writePropertyListFile((folder / "Info.plist").string(), *info,
                                                    platform::PropertyListFormat::Xml)
                        .ok());
        platform::Bundle::setMainPath(folder.string());
    }

private:
    std::string m_before;
};

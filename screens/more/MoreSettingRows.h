#pragma once

// The settings switches of the More tab, one row each: the page that shows it, its caption, the
// Config value it shows and writes, and what else a change does. The Sounds, Display and Misc pages
// are built from these rows, and a switch's change is looked up here.

#include <cstddef>
#include <span>

class Config;

namespace MoreSettingRows {

enum Page { kSounds, kDisplay, kMisc };

struct Row {
    Page page;
    const char* identifier; // the switch's accessibility identifier, as the device script names it
    const char* labelKey;
    const char* settingsKey; // the settings file's key of the Config value
    bool (*get)(const Config&);
    // Writes the switch's state into Config and posts what the change needs.
    void (*set)(Config&, bool on);
};

std::span<const Row> rows();

} // namespace MoreSettingRows

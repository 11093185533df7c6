#pragma once

// The application's home folder and the standard folders inside it, as on the phone:
//
//   <home>/Documents         user data (day files, settings)
//   <home>/Library           application support (keychain file, logs)
//   <home>/Library/Caches    data that can be rebuilt
//   <home>/Library/Preferences  user defaults
//   <home>/tmp               scratch files
//
// The device sets the root once at start-up (tests point it at a fresh temporary folder); until
// then it is "zirezudiz" in the user's data directory ($XDG_DATA_HOME, else ~/.local/share).
// Each accessor creates its folder, with owner-only permissions, the first time it is asked for;
// a folder that cannot be created is logged and its path is still returned, so the write that
// follows fails with its own error instead of the path silently changing.

#include <string>

namespace platform {

class Home {
public:
    static void setRoot(std::string root);
    static std::string root();

    static std::string documents();
    static std::string library();
    static std::string caches();
    static std::string preferences();
    static std::string tmp();
};

} // namespace platform

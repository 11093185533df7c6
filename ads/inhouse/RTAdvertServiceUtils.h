#pragma once

// What kind of device the advert service runs on, and where its device-specific pictures lie in
// the bundle.

#include <string>

class RTAdvertServiceUtils {
public:
    static std::string platform();       // "iPhone3,1"
    static std::string platformString(); // "iPhone 4"
    static bool isModernDevice();
    static bool isIphone4(); // a Retina phone screen on system 4.0 or later
    static bool isIpad();
    static std::string getBundleBaseDirName();
    // Empty when the bundle has no such resource; no fall-back to other names or folders.
    static std::string getBundleFilePath(const std::string& name, const std::string& type,
                                         const std::string& directory = {});
};

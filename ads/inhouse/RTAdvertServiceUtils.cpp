#include "ads/inhouse/RTAdvertServiceUtils.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"

#include <cstdlib>
#include <utility>

std::string RTAdvertServiceUtils::platform() {
    return platform::Device::current().model;
}

std::string RTAdvertServiceUtils::platformString() {
    static const std::pair<const char*, const char*> names[] = {
        {"iPhone1,1", "iPhone 1G"}, {"iPhone1,2", "iPhone 3G"}, {"iPhone2,1", "iPhone 3GS"},
        {"iPhone3,1", "iPhone 4"},  {"iPhone3,3", "iPhone 4"},  {"iPod1,1", "iPod 1G"},
        {"iPod2,1", "iPod 2G"},     {"iPod3,1", "iPod 3G"},     {"iPod4,1", "iPod 4G"},
        {"iPad1,1", "iPad"},        {"iPad2,1", "iPad 2"},      {"iPad2,2", "iPad 2"},
        {"iPad2,3", "iPad 2"},      {"i386", "iPad 2"},         {"x86_64", "iPad 2"},
    };
    std::string model = platform();
    for (const auto& [id, name] : names)
        if (model == id)
            return name;
    return model;
}

bool RTAdvertServiceUtils::isModernDevice() {
    std::string name = platformString();
    return name != "iPhone 1G" && name != "iPhone 3G" && name != "iPod 1G";
}

bool RTAdvertServiceUtils::isIphone4() {
    // The simulated device has no screen modes; these are the models whose screen is 640 x 960.
    static const char* retina[] = {"iPhone3,1", "iPhone3,3", "iPhone4,1", "iPod4,1"};
    if (std::strtod(platform::Device::current().systemVersion.c_str(), nullptr) < 4.0)
        return false;
    std::string model = platform();
    for (const char* r : retina)
        if (model == r)
            return true;
    return false;
}

// The simulated device has no interface idiom: a tablet is a model whose name starts "iPad".
bool RTAdvertServiceUtils::isIpad() {
    return platform().rfind("iPad", 0) == 0;
}

std::string RTAdvertServiceUtils::getBundleBaseDirName() {
    // The bundle holds no "iPad" folder: only phone models run here, so its pictures are not found.
    if (isIpad())
        return "iPad";
    return isIphone4() ? "iPhone4" : "iPhone";
}

std::string RTAdvertServiceUtils::getBundleFilePath(const std::string& name, const std::string& type,
                                                    const std::string& directory) {
    std::string folder = getBundleBaseDirName();
    if (!directory.empty())
        folder += "/" + directory;
    return platform::Bundle::main().pathForResource(name + (isIphone4() ? "@2x" : ""), type, folder);
}

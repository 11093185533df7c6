/*
 * Checks how a device's model identifier and system version decide its readable name, its screen
 * and pad flags, and the folder its pictures come from. The lookup test then builds a small bundle
 * on disk and shows that one exact file name is tried for each device. Both the device and the
 * bundle path are shared by the process, so the fixture restores them after each test.
 */
#include "ads/inhouse/RTAdvertService.h"
#include "ads/inhouse/RTAdvertServiceUtils.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "tests/platform/foundation/TemporaryHome.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

class DeviceModelTest : public ::testing::Test {
protected:
    void TearDown() override {
        platform::Device::current() = platform::Device();
        platform::Bundle::setMainPath(ZZ_SOURCE_DIR "/resources");
    }
    static void use(const char* model, const char* version) {
        platform::Device::current().model = model;
        platform::Device::current().systemVersion = version;
    }
};

TEST_F(DeviceModelTest, theModelNamesTheDeviceItsScreenAndItsPictureFolder) {
    struct Case {
        const char* model;
        const char* version;
        const char* name;
        // Retina depends on model and version together: iPhone3,1 has it on 4.3 but not on 3.2.
        // The pad flag does not follow the name: x86_64 is named "iPad 2" and is still no pad.
        bool retina, pad;
        const char* folder;      // of the bundle's pictures
        // Comes from a different class than the bundle folder; the two agree in each row below.
        const char* cacheFolder; // of the stored adverts
    };
    const Case cases[] = {
        {"iPhone2,1", "4.3", "iPhone 3GS", false, false, "iPhone", "iPhone"},
        {"iPhone3,1", "4.3", "iPhone 4", true, false, "iPhone4", "iPhone4"},
        {"iPhone3,3", "4.0", "iPhone 4", true, false, "iPhone4", "iPhone4"},
        // A Retina phone on a system before 4.0 uses its screen at the older size.
        {"iPhone3,1", "3.2", "iPhone 4", false, false, "iPhone", "iPhone"},
        {"iPod4,1", "4.1", "iPod 4G", true, false, "iPhone4", "iPhone4"},
        {"iPod1,1", "3.1", "iPod 1G", false, false, "iPhone", "iPhone"},
        {"iPad1,1", "4.2", "iPad", false, true, "iPad", "iPad"},
        {"iPad2,3", "4.3", "iPad 2", false, true, "iPad", "iPad"},
        {"x86_64", "4.3", "iPad 2", false, false, "iPhone", "iPhone"},
        // Not in the table: the identifier itself.
        {"iPhone4,1", "5.0", "iPhone4,1", true, false, "iPhone4", "iPhone4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " on " + c.version);
        use(c.model, c.version);
        EXPECT_EQ(RTAdvertServiceUtils::platformString(), c.name);
        EXPECT_EQ(RTAdvertServiceUtils::isIphone4(), c.retina);
        EXPECT_EQ(RTAdvertServiceUtils::isIpad(), c.pad);
        EXPECT_EQ(RTAdvertServiceUtils::getBundleBaseDirName(), c.folder);
        EXPECT_EQ(RTAdvertService::getDeviceIdenty(), c.cacheFolder);
    }
}

TEST_F(DeviceModelTest, aBundlePictureIsLookedUpUnderItsOwnNameOnly) {
    TemporaryFolder bundle("bundle");
    ASSERT_FALSE(bundle.path().empty());
    auto put = [&](const std::string& relative) {
        std::filesystem::create_directories(std::filesystem::path(bundle.file(relative)).parent_path());
        // The temporary stream closes at the end of the statement, so the file is complete before
        // any lookup.
        std::ofstream(bundle.file(relative)) << "png";
    };
    put("iPhone/arrow.png");
    put("iPhone4/arrow.png"); // the plain variant only
    put("iPhone4/back@2x.png");
    put("iPhone4/extra/back@2x.png");
    platform::Bundle::setMainPath(bundle.path());

    struct Case {
        const char* model;
        const char* name;
        const char* directory;
        std::string found; // relative to the bundle; empty: none
    };
    const Case cases[] = {
        {"iPhone2,1", "arrow", "", "iPhone/arrow.png"},
        {"iPhone2,1", "back", "", ""},
        {"iPhone3,1", "back", "", "iPhone4/back@2x.png"},
        {"iPhone3,1", "back", "extra", "iPhone4/extra/back@2x.png"},
        // No fall-back to the plain name, nor to another device's folder.
        {"iPhone3,1", "arrow", "", ""},
        {"iPad2,1", "arrow", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.name + " in '" + c.directory + "'");
        // The version is fixed at 4.3 so that iPhone3,1 counts as Retina and gets the @2x name.
        use(c.model, "4.3");
        // A miss is an empty string, so it must not be turned into a path inside the bundle.
        EXPECT_EQ(RTAdvertServiceUtils::getBundleFilePath(c.name, "png", c.directory),
                  c.found.empty() ? std::string() : bundle.file(c.found));
    }
}

/*
 * Checks how Image::imageNamed finds, shares and refuses pictures. The fixture builds two bundle
 * folders on disk, and each test picks one through Bundle::setMainPath before asking for a name.
 * That path belongs to the whole process, so the fixture puts it back after each test.
 */
#include "platform/graphics/Image.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/Bitmap.h"
#include "tests/platform/foundation/TemporaryHome.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Two bundles that both hold "raz_level.png", of different sizes, and a file that is no PNG.
class ImageNamedTest : public ::testing::Test {
protected:
    // Must stay the first member: the paths below are built from it, and as members are destroyed
    // in reverse order the folder outlasts them.
    const TemporaryFolder temporary{"zz-image-named"};
    std::filesystem::path root = temporary.path();
    std::string small = (root / "small").string();
    std::string large = (root / "large").string();

    void SetUp() override {
        ASSERT_FALSE(temporary.path().empty());
        // The sides of 10 and 30 differ so that the size of a loaded image tells which bundle it
        // came from.
        for (auto [folder, side] : {std::pair{small, 10.0}, std::pair{large, 30.0}}) {
            std::filesystem::create_directories(folder + "/images");
            ASSERT_TRUE(Bitmap({side, side}, 1.0).writePng(folder + "/images/raz_level.png").ok());
        }
        std::ofstream(small + "/images/raz_broken.png") << "not a picture";
    }
    void TearDown() override { Bundle::setMainPath("resources"); }
};

} // namespace

TEST_F(ImageNamedTest, namedImagesComeFromTheMainBundleAndAreShared) {
    Bundle::setMainPath(small);
    auto first = Image::imageNamed("raz_level.png");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->size(), (Size{10, 10}));
    EXPECT_EQ(first->name(), "raz_level.png");
    // Compares pointers: the same image object is handed out again, not an equal copy.
    EXPECT_EQ(Image::imageNamed("raz_level.png"), first);
    // Once read, a picture is not looked for on disk again.
    std::filesystem::remove(small + "/images/raz_level.png");
    EXPECT_EQ(Image::imageNamed("raz_level.png"), first);

    // Another main bundle gives its own picture of the same name.
    Bundle::setMainPath(large);
    // A cache keyed by the bare name would hand back the 10 by 10 picture here.
    auto second = Image::imageNamed("raz_level.png");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->size(), (Size{30, 30}));
}

TEST_F(ImageNamedTest, missingOrUnreadableImagesAreNil) {
    Bundle::setMainPath(small);
    struct Case {
        const char* name;
        const char* file;
        bool logged;
    };
    // Only a file that is there but cannot be decoded is logged. The path with ".." leads from the
    // small bundle to a picture that does exist, so its null comes from leaving the bundle and not
    // from a missing file.
    const Case cases[] = {
        {"missing", "raz_none.png", false},
        {"empty name", "", false},
        {"outside the bundle", "../large/images/raz_level.png", false},
        {"not a picture", "raz_broken.png", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case keeps one case's log from counting for the next.
        LogCapture capture;
        EXPECT_EQ(Image::imageNamed(c.file), nullptr);
        EXPECT_EQ(capture.contains("Could not read image"), c.logged);
    }
}

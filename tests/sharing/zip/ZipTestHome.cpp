// Every zip test runs in a fresh home folder: the logger reads the user defaults from there, and
// nothing may reach the user's own data folder.

#include "platform/foundation/Home.h"
#include "tests/platform/foundation/TemporaryHome.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string g_root;

void removeHome() {
    std::error_code error;
    std::filesystem::remove_all(g_root, error);
}

class ZipTestHome : public ::testing::Environment {
public:
    // A death test's child makes a home of its own and ends with exit(), never reaching TearDown:
    // its home goes at exit.
    void SetUp() override {
        g_root = makeTemporaryFolder("zz-zip-home");
        ASSERT_FALSE(g_root.empty());
        std::atexit(removeHome);
        platform::Home::setRoot(g_root + "/home");
    }
    void TearDown() override { removeHome(); }
};

[[maybe_unused]] const ::testing::Environment* const g_home =
    ::testing::AddGlobalTestEnvironment(new ZipTestHome);

} // namespace

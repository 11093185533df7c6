// Every zip test runs in a fresh home folder: the logger reads the user defaults from there, and
// nothing may reach the user's own data folder.

#include "platform/foundation/Home.h"
#include "tests/platform/foundation/TemporaryHome.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

class ZipTestHome : public ::testing::Environment {
public:
    void SetUp() override {
        m_root = makeTemporaryFolder("zz-zip-home");
        ASSERT_FALSE(m_root.empty());
        platform::Home::setRoot(m_root + "/home");
    }
    void TearDown() override {
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
    }

private:
    std::string m_root;
};

[[maybe_unused]] const ::testing::Environment* const g_home =
    ::testing::AddGlobalTestEnvironment(new ZipTestHome);

} // namespace

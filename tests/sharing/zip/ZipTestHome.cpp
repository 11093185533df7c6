// Every zip test runs in a fresh home folder: the logger reads the user defaults from there, and
// nothing may reach the user's own data folder.

#include "platform/foundation/Home.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

class ZipTestHome : public ::testing::Environment {
public:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "zz-zip-home-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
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

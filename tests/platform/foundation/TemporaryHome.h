#pragma once

// A fresh application home in a temporary folder for one test; removed afterwards.

#include "platform/foundation/Home.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

// A new folder under the system's temporary folder, named from the prefix; empty on failure.
inline std::string makeTemporaryFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

class TemporaryHome : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = makeTemporaryFolder("zz-home");
        ASSERT_FALSE(m_root.empty());
        platform::Home::setRoot(m_root + "/home");
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }

    std::string m_root;
};

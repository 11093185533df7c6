#pragma once

// A fresh application home in a temporary folder for one test; removed afterwards.

#include "platform/foundation/Home.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

class TemporaryHome : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "zz-home-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        platform::Home::setRoot(m_root + "/home");
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }

    std::string m_root;
};

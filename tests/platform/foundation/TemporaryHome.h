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

// A folder of the test's own for its files, removed with it: two test programs running at once,
// or two checkouts on one machine, never write the same file. Its path is empty when it could not
// be made.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& prefix) : m_path(makeTemporaryFolder(prefix)) {}
    ~TemporaryFolder() {
        std::error_code error;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, error);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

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

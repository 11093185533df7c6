#include "platform/foundation/FileIO.h"

#include "platform/foundation/Log.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace platform;
namespace fs = std::filesystem;

class FileIOTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("zz-fileio-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string path(const char* name) const { return (m_dir / name).string(); }
    fs::path m_dir;
};

TEST_F(FileIOTest, WritesReplaceWholeFilesOwnerOnly) {
    ASSERT_TRUE(writeFileAtomically(path("a"), std::string_view("first version, longer")));
    ASSERT_TRUE(writeFileAtomically(path("a"), std::string_view("second")));
    auto bytes = readFile(path("a"));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "second");
    struct stat info {};
    ASSERT_EQ(::stat(path("a").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // No temporary files are left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

TEST_F(FileIOTest, RewritesKeepAnExistingFilesMode) {
    for (mode_t mode : {0644u, 0640u, 0600u}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(writeFileAtomically(path("kept"), std::string_view("first")));
        ASSERT_EQ(::chmod(path("kept").c_str(), mode), 0);
        ASSERT_TRUE(writeFileAtomically(path("kept"), std::string_view("second")));
        struct stat info {};
        ASSERT_EQ(::stat(path("kept").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
    }
}

TEST_F(FileIOTest, FailuresAreReportedAndLogged) {
    LogCapture capture;
    auto missing = readFile(path("missing"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
    auto unwritable = writeFileAtomically(path("no-such-folder/file"), std::string_view("x"));
    ASSERT_FALSE(unwritable);
    EXPECT_TRUE(capture.contains("no-such-folder/file"));
    // Writing over a folder fails and keeps the folder.
    fs::create_directories(m_dir / "folder");
    EXPECT_FALSE(writeFileAtomically(path("folder"), std::string_view("x")));
    EXPECT_TRUE(fs::is_directory(m_dir / "folder"));
}

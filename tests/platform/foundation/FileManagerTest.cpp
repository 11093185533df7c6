/*
 * Runs FileManager and the folder accessors of Home against a real file system and checks results,
 * error codes, permissions and log text. Paths in these tests hang off Home::root(), state shared
 * by the tests' helpers and the code under test, so changing the root redirects both. The folder
 * accessors create what they name, which makes the order of calls matter. Where a failure is
 * expected to be logged, a LogCapture is set up just before the failing call and queried
 * afterwards.
 */
#include "platform/foundation/FileManager.h"

#include "TemporaryHome.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"

#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

class FileManagerTest : public TemporaryHome {
protected:
    // Parent folders are made first, so a nested relative path works in a fresh home. The checks
    // here are non-fatal: after a failed write the path is still returned and the test goes on.
    std::string write(const std::string& relative, std::string_view text) {
        std::string path = appendingPathComponent(Home::root(), relative);
        EXPECT_TRUE(FileManager::createDirectory(deletingLastPathComponent(path)));
        EXPECT_TRUE(writeFileAtomically(path, text));
        return path;
    }
    // The mask drops the file type and the set-id and sticky bits. If stat fails, the zeroed
    // struct yields 0, which cannot pass for 0700.
    static unsigned mode(const std::string& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 0777;
    }
};

TEST_F(FileManagerTest, HomeFoldersAreCreatedOnDemandOwnerOnly) {
    // Must run before the table below is built, because its initialisers call the accessors that
    // create the folders, and the root with them.
    EXPECT_FALSE(FileManager::fileExists(Home::root()));
    const struct {
        std::string path;
        const char* relative;
    } folders[] = {{Home::documents(), "Documents"},
                   {Home::library(), "Library"},
                   {Home::caches(), "Library/Caches"},
                   {Home::preferences(), "Library/Preferences"},
                   {Home::tmp(), "tmp"}};
    for (const auto& folder : folders) {
        SCOPED_TRACE(folder.relative);
        EXPECT_EQ(folder.path, appendingPathComponent(Home::root(), folder.relative));
        EXPECT_TRUE(FileManager::isDirectory(folder.path));
        EXPECT_EQ(mode(folder.path), 0700u);
    }
    EXPECT_EQ(mode(Home::root()), 0700u);
}

TEST_F(FileManagerTest, UnusableHomeIsLoggedAndThePathKept) {
    // A file where the home folder should be: the folder cannot be made.
    write("placeholder", "x");
    // The argument is evaluated under the old root, so the new root is the regular file just
    // written. Documents would then need a file as its parent.
    Home::setRoot(appendingPathComponent(Home::root(), "placeholder"));
    LogCapture capture;
    std::string documents = Home::documents();
    EXPECT_EQ(lastPathComponent(documents), "Documents");
    EXPECT_FALSE(FileManager::isDirectory(documents));
    EXPECT_TRUE(capture.contains("Could not create folder"));
}

// A run asks for the same folder at each save into it: a folder that cannot be made is said once
// while it stands, each caller still gets the error, and it is said again once the folder was made
// since and fails anew.
TEST_F(FileManagerTest, AFolderThatCannotBeMadeIsSaidOnceWhileItStands) {
    const std::string library = write("Library", "a file where the folder should be");
    const std::string caches = appendingPathComponent(library, "Caches");
    // One reason is expected for two situations: library is itself a regular file, while caches
    // has one as its parent. A bare mkdir would give EEXIST for the first.
    const std::string notAFolder = std::strerror(ENOTDIR);
    // Each run makes six failing calls, three per folder, and returns the warnings of that run
    // alone because the capture is local to it. Six errors against two warnings shows that only
    // the logging is held back.
    auto failsThrice = [&] {
        LogCapture capture;
        for (int i = 0; i < 3; ++i)
            for (const std::string& folder : {library, caches}) {
                auto made = FileManager::createDirectory(folder);
                EXPECT_EQ(made ? "made" : made.error().message,
                          "Could not create folder " + folder + ": " + notAFolder);
            }
        return capture.warnings();
    };
    const std::vector<std::string> once{"Could not create folder " + library + ": " + notAFolder,
                                        "Could not create folder " + caches + ": " + notAFolder};
    EXPECT_EQ(failsThrice(), once);
    // Creating caches also makes library as its parent, so both paths have succeeded once before
    // the file returns. That success is what makes both warnings due again in the second run.
    ASSERT_TRUE(FileManager::removeItem(library));
    ASSERT_TRUE(FileManager::createDirectory(caches));
    ASSERT_TRUE(FileManager::removeItem(library));
    write("Library", "a file again");
    EXPECT_EQ(failsThrice(), once);
}

TEST_F(FileManagerTest, RemovesFilesAndWholeFolders) {
    std::string file = write("Documents/a.txt", "a");
    std::string nested = write("Documents/sub/deeper/b.txt", "b");
    ASSERT_TRUE(FileManager::removeItem(file));
    EXPECT_FALSE(FileManager::fileExists(file));
    // The folder still holds deeper/b.txt, so a plain rmdir would fail here; removal has to go
    // down the tree.
    ASSERT_TRUE(FileManager::removeItem(appendingPathComponent(Home::documents(), "sub")));
    EXPECT_FALSE(FileManager::fileExists(nested));
    EXPECT_TRUE(FileManager::isDirectory(Home::documents()));

    LogCapture capture;
    auto missing = FileManager::removeItem(file);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
    EXPECT_TRUE(capture.contains(file));
}

TEST_F(FileManagerTest, MoveAsideKeepsEveryEarlierCopy) {
    std::string path = appendingPathComponent(Home::preferences(), "zirezudiz.plist");
    std::vector<std::string> asides;
    // The original name is free again after each round, so the next write makes a new file there.
    // The suffix is absent for the first copy, then counts from 2.
    for (const char* text : {"first", "second", "third"}) {
        write("Library/Preferences/zirezudiz.plist", text);
        auto aside = FileManager::moveAside(path);
        ASSERT_TRUE(aside);
        asides.push_back(*aside);
    }
    EXPECT_EQ(asides,
              (std::vector<std::string>{path + ".corrupt", path + ".corrupt-2", path + ".corrupt-3"}));
    EXPECT_FALSE(FileManager::fileExists(path));
    // The names alone would not reveal an overwritten copy, so the oldest one is read back.
    auto first = readFile(asides[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(std::string(first->begin(), first->end()), "first");

    LogCapture capture;
    EXPECT_FALSE(FileManager::moveAside(path));
}

TEST_F(FileManagerTest, MoveNeverReplacesTheDestination) {
    std::string a = write("Documents/a", "a");
    std::string b = write("Documents/b", "b");
    LogCapture capture;
    // A plain POSIX rename would silently replace b, hence the checks for EEXIST and for b's old
    // content.
    auto moved = FileManager::moveItem(a, b);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().code, EEXIST);
    auto kept = readFile(b);
    ASSERT_TRUE(kept);
    EXPECT_EQ(std::string(kept->begin(), kept->end()), "b");
    // This also shows that the refused move left a in place.
    ASSERT_TRUE(FileManager::moveItem(a, appendingPathComponent(Home::documents(), "c")));
    EXPECT_FALSE(FileManager::fileExists(a));
}

TEST_F(FileManagerTest, FlatAndRecursiveListingsAreSorted) {
    // Written out of order, so that creation order cannot pass for sorting.
    write("Documents/2012-03-06.day-archive", "x");
    write("Documents/2012-03-05.day-archive", "x");
    write("Documents/old/2011-01-01.day-archive", "x");
    write("Documents/Zirezudiz-Settings.plist", "x");
    std::string documents = Home::documents();
    // A link back up must not trap the walk.
    ASSERT_EQ(::symlink(documents.c_str(), (documents + "/old/loop").c_str()), 0);

    auto flat = FileManager::contentsOfDirectory(documents);
    ASSERT_TRUE(flat);
    // Order is by byte value: digits, then capitals, then lower case, which puts
    // "Zirezudiz-Settings.plist" before "old". Entries are bare names, and subfolders count as
    // entries.
    EXPECT_EQ(*flat, (std::vector<std::string>{"2012-03-05.day-archive", "2012-03-06.day-archive",
                                               "Zirezudiz-Settings.plist", "old"}));
    auto deep = FileManager::subpathsOfDirectory(documents);
    ASSERT_TRUE(deep);
    // Paths are relative to the listed folder. The link appears as an entry with nothing beneath
    // it, since following it would give old/loop/old and so on.
    EXPECT_EQ(*deep, (std::vector<std::string>{"2012-03-05.day-archive", "2012-03-06.day-archive",
                                               "Zirezudiz-Settings.plist", "old",
                                               "old/2011-01-01.day-archive", "old/loop"}));

    LogCapture capture;
    EXPECT_FALSE(FileManager::contentsOfDirectory(documents + "/missing"));
    EXPECT_FALSE(FileManager::subpathsOfDirectory(documents + "/missing"));
    EXPECT_TRUE(capture.contains("Could not list"));
}

TEST_F(FileManagerTest, AttributesGiveSizeAndModificationDate) {
    std::string path = write("Documents/a", "12345");
    // The first element is the access time, left alone by UTIME_OMIT; the second is the
    // modification time. Its 500000000 nanoseconds become the .5 expected below, so a date cut to
    // whole seconds would fail.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1330905600, 500000000}}; // 2012-03-05 00:00:00.5 UTC
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    auto attributes = FileManager::attributesOfItem(path);
    ASSERT_TRUE(attributes);
    EXPECT_FALSE(attributes->isDirectory);
    EXPECT_EQ(attributes->size, 5u);
    EXPECT_DOUBLE_EQ(attributes->modificationDate.timeIntervalSince1970(), 1330905600.5);
    auto folder = FileManager::attributesOfItem(Home::documents());
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->isDirectory);

    LogCapture capture;
    auto missing = FileManager::attributesOfItem(path + "-missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
}

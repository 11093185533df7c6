/*
 * Checks the path helpers as plain string functions: one table splits each path four ways, and a
 * second test joins pieces back together.
 */
#include "platform/foundation/Path.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(PathTest, ComponentsAndExtensions) {
    struct Case {
        const char* path;
        const char* last;
        const char* extension;
        const char* withoutExtension;
        const char* parent;
    };
    // Only the last extension counts, so archive.tar.gz gives gz and keeps archive.tar. A dot in a
    // directory name is ignored, a closing slash is dropped before splitting, and a final dot with
    // nothing after it stays part of the name. The root is its own last component and its own
    // parent.
    constexpr Case cases[] = {
        {"/home/Documents/2012-03-05.day-archive", "2012-03-05.day-archive", "day-archive",
         "/home/Documents/2012-03-05", "/home/Documents"},
        {"dir/archive.tar.gz", "archive.tar.gz", "gz", "dir/archive.tar", "dir"},
        {"/home/.usageStored12_79.archive", ".usageStored12_79.archive", "archive", "/home/.usageStored12_79",
         "/home"},
        // A leading dot starts a name, not an extension.
        {"/home/.profile", ".profile", "", "/home/.profile", "/home"},
        {"folder.d/file", "file", "", "folder.d/file", "folder.d"},
        {"trailing/", "trailing", "", "trailing", ""},
        {"name.", "name.", "", "name.", ""},
        {"/", "/", "", "/", "/"},
        {"/top", "top", "", "/top", "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(lastPathComponent(c.path), c.last);
        EXPECT_EQ(pathExtension(c.path), c.extension);
        EXPECT_EQ(deletingPathExtension(c.path), c.withoutExtension);
        EXPECT_EQ(deletingLastPathComponent(c.path), c.parent);
    }
}

TEST(PathTest, AppendingJoinsWithOneSlash) {
    EXPECT_EQ(appendingPathComponent("/home/Documents", "a.plist"), "/home/Documents/a.plist");
    // Slashes on both sides of the joint collapse into one.
    EXPECT_EQ(appendingPathComponent("/home/Documents/", "/a.plist"), "/home/Documents/a.plist");
    // An empty base must not add a slash, which would turn a relative path into an absolute one.
    EXPECT_EQ(appendingPathComponent("", "a"), "a");
    EXPECT_EQ(appendingPathComponent("/", "a"), "/a");
    EXPECT_EQ(appendingPathExtension("/d/2012-03-05", "day-archive"), "/d/2012-03-05.day-archive");
}

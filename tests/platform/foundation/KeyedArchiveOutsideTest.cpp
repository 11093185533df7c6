// Outside check: Python's plistlib reads our keyed archives and finds the platform's layout.

#include "ArchiveTestClasses.h"
#include "OutsideTool.h"
#include "ValuePrinting.h"
#include "platform/foundation/Log.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace platform;
using namespace testing_support;

// Writes a track to a file and lets a Python script walk it. The script stops at the first layout
// rule that fails, prints its name and exits with 1, so the status tells the outcome and the
// output the reason.
TEST(KeyedArchiveOutside, plistlibFindsThePlatformLayout) {
    // Without an interpreter the test counts as skipped, not as failed.
    if (!pythonPath())
        GTEST_SKIP() << "python3 is not installed";
    TestTrack track;
    track.points = {std::make_shared<TestPoint>(), std::make_shared<TestPoint>()};
    track.points[0]->steps = 42;
    track.points[0]->notes = "note";
    // This point has no notes: the script expects its reference to lead to entry 0, the $null
    // object.
    track.points[1]->when = Date(86400.0);
    // The same pointer as the second element, so both references must carry one index.
    track.best = track.points[1];
    track.series = Array{1.5, 2};
    // The process id keeps test processes running at the same time from writing to one file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("zz-archive-" + std::to_string(::getpid()))).string();
    ASSERT_TRUE(archiveRootObjectToFile(track, path));
    auto result = runPython(R"(
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    a = plistlib.load(f)
objects = a["$objects"]
def check(cond, what):
    if not cond:
        print("failed:", what)
        sys.exit(1)
check(a["$archiver"] == "NSKeyedArchiver", "$archiver")
check(a["$version"] == 100000, "$version")
check(objects[0] == "$null", "$null first")
root = objects[a["$top"]["root"].data]
def cls(o):
    return objects[o["$class"].data]
check(cls(root) == {"$classname": "TestTrack", "$classes": ["TestTrack", "NSObject"]}, "root class")
points = objects[root["points"].data]
check(cls(points)["$classes"] == ["NSMutableArray", "NSArray", "NSObject"], "array class")
refs = [u.data for u in points["NS.objects"]]
check(refs[1] == root["best"].data, "shared point stored once")
first, second = objects[refs[0]], objects[refs[1]]
check(first["steps"] == 42 and objects[first["notes"].data] == "note", "inline int and direct string")
check(second["notes"].data == 0, "nil is $null")
date = objects[second["when"].data]
check(cls(date)["$classname"] == "NSDate" and date["NS.time"] == 86400.0, "NSDate")
check(cls(first) is cls(second) or first["$class"] == second["$class"], "one class record per class")
names = [o["$classname"] for o in objects if isinstance(o, dict) and "$classname" in o]
check(len(names) == len(set(names)), "class records unique")
series = objects[root["series"].data]
check([objects[u.data] for u in series["NS.objects"]] == [1.5, 2], "NSNumbers stored directly")
)",
                            {path});
    // By now the script has finished with the file; it goes whatever the status was.
    std::filesystem::remove(path);
    EXPECT_EQ(result.status, 0) << result.output;
}

TEST(KeyedArchiveOutside, anArchiveMadeByPlistlibDecodes) {
    // The fuzz seed was written by plistlib with the platform's layout, including a shared point,
    // a nil element and an NSDate.
    registerTestClasses();
    LogCapture capture;
    auto track = unarchiveObjectWithFile<TestTrack>(ZZ_SOURCE_DIR "/tests/fuzz/archive/seed.bin");
    // Stops here on failure, since the lines below dereference the result.
    ASSERT_TRUE(track) << track.error().message;
    ASSERT_EQ((*track)->points.size(), 2u);
    const TestPoint& first = *(*track)->points[0];
    EXPECT_EQ(first.steps, 42);
    EXPECT_EQ(first.distance, 0.5f);
    EXPECT_TRUE(first.moving);
    EXPECT_EQ(first.notes, "note");
    EXPECT_EQ(first.when, Date(86400.0));
    EXPECT_EQ((*track)->points[1]->steps, -1);
    // Compares addresses: the shared point must be decoded once and handed out twice, not copied.
    EXPECT_EQ((*track)->best.get(), (*track)->points[0].get());
    // The nil element keeps its place in the array as a null Value.
    EXPECT_EQ((*track)->series, Value(Array{"note", Value()}));
}

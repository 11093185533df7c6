/*
 * Takes a valid keyed archive apart as a property list tree, damages it, writes it back as bytes
 * and checks what unarchiveObject makes of them. ArchiveTree builds a new tree for each use, so no
 * damage carries over to another case. Broken structure must give an error that tells the cause,
 * while stray or repeated entries in a list of objects are left out with a note in the log. Other
 * tests set the limits that keep a small file from growing into a huge result. The fixture
 * registers the test classes first and proves that an undamaged archive can be read.
 */
#include "ArchiveTestClasses.h"
#include "ValuePrinting.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

#include <functional>
#include <gtest/gtest.h>

using namespace platform;
using namespace testing_support;

namespace {

// A valid archive as a tree, and helpers to reach its parts for breaking them.
struct ArchiveTree {
    // The whole archive, with $top naming the root and $objects holding the entries. Parts refer
    // to each other by Uid, an index into $objects.
    Value tree;

    // The tree of a small track's archive, which every test here edits.
    static Expected<Value> read() {
        TestTrack track;
        track.points = {std::make_shared<TestPoint>(), std::make_shared<TestPoint>()};
        // best and points[0] are the same object, not two equal ones.
        track.best = track.points[0];
        // The cases below count on this shape: item 0 is a number and item 1 is a dictionary with
        // one key.
        track.series = Array{1, Dictionary{{"k", "v"}}};
        auto bytes = archiveRootObject(track);
        if (!bytes)
            return bytes.error();
        return parsePropertyList(*bytes);
    }
    // Takes the value without a check, which holds because SetUp has already seen read() succeed.
    ArchiveTree() : tree(read().value()) {}
    Array& objects() { return tree.find("$objects")->asArray(); }
    uint64_t rootUid() { return tree.find("$top")->find("root")->asUid().value; }
    Value& root() { return objects()[rootUid()]; }
    // Follows one reference. The index must lie inside $objects, as nothing here checks it.
    Value& at(const Value& uid) { return objects()[uid.asUid().value]; }
    // Takes three steps: the root's "points" reference leads to the array's record, item 0 of its
    // NS.objects is another reference, and that one leads to the point.
    Value& firstPoint() { return at(at(*root().find("points")).find("NS.objects")->asArray()[0]); }
    Value& series() { return at(*root().find("series")); }
    // Searches $objects for the record whose $classname is this name. Entries without that key
    // give null from find and are passed over.
    uint64_t classUid(const std::string& name) {
        for (size_t i = 0; i < objects().size(); ++i)
            if (const Value* n = objects()[i].find("$classname"); n && n->asString() == name)
                return i;
        // Entry 0 is the nil entry and not a class record, so 0 can stand for "not found".
        return 0;
    }
    // Writes the tree as it now stands, so call it after the last edit.
    Data bytes() { return serializePropertyList(tree, PropertyListFormat::Binary).value(); }
};

// One row of the table: breakIt edits a fresh tree in place, and fragment must appear somewhere in
// the error message that follows.
struct CorruptArchive {
    const char* name;
    std::function<void(ArchiveTree&)> breakIt;
    const char* fragment;
};

// Each row makes one kind of damage and leaves the rest of the archive readable, so that the error
// can be traced to it. The fragments hold only the telling part of a message, which leaves its
// other words free to change.
const CorruptArchive kCorrupt[] = {
    {"not an archive",
     [](ArchiveTree& a) {
         a.tree = Array{1, 2};
     },
     "not a keyed archive"},
    {"wrong archiver", [](ArchiveTree& a) { a.tree.asDictionary()["$archiver"] = "NSArchiver"; },
     "not a keyed archive"},
    {"no objects", [](ArchiveTree& a) { a.tree.asDictionary()["$objects"] = Array{}; }, "$objects"},
    {"no root", [](ArchiveTree& a) { a.tree.asDictionary()["$top"] = Dictionary{}; }, "no root"},
    {"root out of range",
     [](ArchiveTree& a) {
         // A small track's archive has far fewer than 1000 entries, so index 999 lies past the
         // end.
         a.tree.asDictionary()["$top"] = Dictionary{{"root", Uid{999}}};
     },
     "999, out of range"},
    {"root is a string", [](ArchiveTree& a) { a.root() = "hello"; }, "not a coded object"},
    {"root is nil",
     [](ArchiveTree& a) {
         // Index 0 is in range, so this gets past the range check and fails because the entry is
         // nil.
         a.tree.asDictionary()["$top"] = Dictionary{{"root", Uid{0}}};
     },
     "nil"},
    {"unknown class",
     [](ArchiveTree& a) { a.objects()[a.classUid("TestTrack")].asDictionary()["$classname"] = "Nope"; },
     "unknown class \"Nope\""},
    {"class out of range", [](ArchiveTree& a) { a.root().asDictionary()["$class"] = Uid{5000}; }, "$class"},
    {"class record without a name", [](ArchiveTree& a) { a.root().asDictionary()["$class"] = Uid{0}; },
     "$classname"},
    {"string where a number is wanted", [](ArchiveTree& a) { a.firstPoint().asDictionary()["steps"] = "x"; },
     "\"steps\" holds a string"},
    {"number too large for 32 bits",
     [](ArchiveTree& a) { a.firstPoint().asDictionary()["steps"] = int64_t(1) << 40; },
     "too large for 32 bits"},
    {"real outside the integer range", [](ArchiveTree& a) { a.firstPoint().asDictionary()["big"] = 1e300; },
     "outside the integer range"},
    {"inline number where an object is wanted", [](ArchiveTree& a) { a.root().asDictionary()["best"] = 5; },
     "\"best\" holds a integer"},
    {"array where an object is wanted",
     [](ArchiveTree& a) { a.root().asDictionary()["best"] = *a.root().find("points"); },
     "\"best\" holds a NSMutableArray"},
    {"object of another class",
     [](ArchiveTree& a) { a.root().asDictionary()["next"] = *a.root().find("best"); },
     "\"next\" holds a TestPoint"},
    {"coded object where a plain value is wanted",
     [](ArchiveTree& a) { a.root().asDictionary()["series"] = *a.root().find("best"); }, "not a plain value"},
    {"object that contains itself",
     [](ArchiveTree& a) { a.root().asDictionary()["next"] = Uid{a.rootUid()}; }, "contains itself"},
    {"array that contains itself",
     [](ArchiveTree& a) {
         // This is the array's own reference. Once it is the array's only item, following series
         // leads straight back to series.
         Value uid = *a.root().find("series");
         a.series().asDictionary()["NS.objects"] = Array{uid};
     },
     "contains itself"},
    {"reference out of range in an array",
     [](ArchiveTree& a) { a.series().asDictionary()["NS.objects"] = Array{Uid{77777}}; }, "out of range"},
    {"array items that are not references",
     [](ArchiveTree& a) {
         // Plain numbers stand where Uid values belong, although an array's items are stored as
         // references.
         a.series().asDictionary()["NS.objects"] = Array{1, 2};
     },
     "instead of a reference"},
    {"dictionary with more keys than objects",
     [](ArchiveTree& a) {
         // Item 1 of the series is the dictionary {"k": "v"}, with one key and one object.
         Value& dictionary = a.at(a.series().find("NS.objects")->asArray()[1]);
         // Makes two keys against one object. The added reference is itself in range, so only the
         // counts are at odds.
         dictionary.asDictionary()["NS.keys"].asArray().push_back(Uid{0});
     },
     "keys and"},
    {"date without its time",
     [](ArchiveTree& a) { a.at(*a.firstPoint().find("when")).asDictionary().erase("NS.time"); },
     "NSDate without"},
};

class KeyedUnarchiverTest : public ::testing::Test {
protected:
    // Runs once before the first test. Decoding finds classes by the name in the archive, so they
    // must be registered by then.
    static void SetUpTestSuite() { registerTestClasses(); }
    // Without an archive that reads back, no test here can make an ArchiveTree.
    void SetUp() override {
        const auto read = ArchiveTree::read();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no ArchiveTree is built
        // from a failed read.
        ASSERT_TRUE(read) << read.error().message;
    }
};

} // namespace

TEST_F(KeyedUnarchiverTest, brokenArchivesGiveClearErrors) {
    for (const auto& c : kCorrupt) {
        SCOPED_TRACE(c.name);
        ArchiveTree archive;
        c.breakIt(archive);
        // Starts after the tree is built, so it holds only what decoding logs.
        LogCapture capture;
        auto result = unarchiveObject<TestTrack>(archive.bytes());
        // A case that decodes after all ends the whole test here, since its result has no error to
        // look at.
        ASSERT_FALSE(result);
        EXPECT_NE(result.error().message.find(c.fragment), std::string::npos) << result.error().message;
        // The message given to the caller must reach the log as well.
        EXPECT_TRUE(capture.contains(result.error().message));
    }
}

TEST_F(KeyedUnarchiverTest, theUntouchedArchiveOfTheCorruptionTableDecodes) {
    // Guards the table above: each case fails because of its own change.
    ArchiveTree archive;
    auto result = unarchiveObject<TestTrack>(archive.bytes());
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ((*result)->points.size(), 2u);
}

TEST_F(KeyedUnarchiverTest, garbageAndTheWrongRootTypeAreErrors) {
    LogCapture capture;
    // Starts with the mark of a binary property list, so the bytes look like one at first, but
    // three more bytes cannot make up the rest of the format.
    const Data garbage = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2, 3};
    auto fromGarbage = unarchiveObject<TestTrack>(garbage);
    ASSERT_FALSE(fromGarbage);
    EXPECT_NE(fromGarbage.error().message.find("keyed archive"), std::string::npos);

    TestPoint point;
    // This archive is sound. Only the type asked for differs from its root, and the message must
    // name the class that was found.
    auto wrongRoot = unarchiveObject<TestTrack>(archiveRootObject(point).value());
    ASSERT_FALSE(wrongRoot);
    EXPECT_NE(wrongRoot.error().message.find("TestPoint"), std::string::npos);
}

TEST_F(KeyedUnarchiverTest, wrongElementsAreDroppedFromObjectArraysWithAWarning) {
    ArchiveTree archive;
    // points: [point, the track itself is not allowed (cycle), so a string, nil, another point]
    Value& points = archive.at(*archive.root().find("points"));
    Array& items = points.asDictionary()["NS.objects"].asArray();
    archive.objects().emplace_back("a stray string");
    items.insert(items.begin() + 1, Uid{archive.objects().size() - 1});
    // Entry 0 is nil, so the list ends with a nil besides the string put in at index 1.
    items.push_back(Uid{0});
    LogCapture capture;
    auto result = unarchiveObject<TestTrack>(archive.bytes());
    ASSERT_TRUE(result) << result.error().message;
    // Four entries less the string and the nil leave the two points, and the rest of the track
    // still decodes.
    EXPECT_EQ((*result)->points.size(), 2u);
    EXPECT_TRUE(capture.contains("dropped a string"));
    EXPECT_TRUE(capture.contains("dropped a nil"));
}

// A damaged file that names one object over and over in a list must not multiply it: a day whose
// laps list named one lap 200,000 times counted its steps 200,000 times and grew to 1.8 GB.
TEST_F(KeyedUnarchiverTest, anObjectListNamingOneEntryAgainKeepsItOnce) {
    ArchiveTree archive;
    Array& items = archive.at(*archive.root().find("points")).asDictionary()["NS.objects"].asArray();
    // Both references are copied out, because the assignment below replaces the items they come
    // from.
    const Value first = items[0];
    const Value second = items[1];
    items = Array(200000, first);
    items.push_back(second);
    items.push_back(first);
    LogCapture capture;
    auto result = unarchiveObject<TestTrack>(archive.bytes());
    ASSERT_TRUE(result) << result.error().message;
    ASSERT_EQ((*result)->points.size(), 2u);
    // The two that are kept must be the two different points, not one of them twice.
    EXPECT_NE((*result)->points[0], (*result)->points[1]);
    // The list names first 200,000 times and then once more at the end. The first mention counts,
    // which leaves 200,001 - 1 = 200,000 repeats.
    EXPECT_TRUE(
        capture.contains("\"points\" named objects it already held 200000 more times; each is kept once"));
}

TEST_F(KeyedUnarchiverTest, sharedPlainTreesExpandOnlyWithinABudget) {
    ArchiveTree archive;
    // 64 arrays, each holding the next one twice: 2^64 values if copied out naively.
    Array& objects = archive.objects();
    const uint64_t arrayClass = archive.classUid("NSMutableArray");
    const uint64_t first = objects.size();
    for (uint64_t i = 0; i < 64; ++i) {
        Dictionary array;
        array["$class"] = Uid{arrayClass};
        // Array i names entry first + i + 1 twice, an entry that is only added in the next pass.
        // Three such arrays would already give 2 * 2 * 2 = 8 values. There is no cycle, so the
        // check for objects that contain themselves cannot stop this.
        array["NS.objects"] = Array(2, Value(Uid{first + i + 1}));
        objects.emplace_back(std::move(array));
    }
    // The last array, i = 63, refers to index first + 64, which is this number. Without it the
    // chain would end in a reference out of range and fail for another reason.
    objects.emplace_back(1);
    archive.root().asDictionary()["series"] = Uid{first};
    LogCapture capture;
    auto result = unarchiveObject<TestTrack>(archive.bytes());
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message.find("too many values"), std::string::npos) << result.error().message;
}

TEST_F(KeyedUnarchiverTest, longListsOfSharedNumbersDecode) {
    TestTrack track;
    // The counterpart to the budget test above: a long but flat list must still decode in full.
    track.series = Array(300000, Value(0));
    auto back = unarchiveObject<TestTrack>(archiveRootObject(track).value());
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ((*back)->series, track.series);
}

TEST_F(KeyedUnarchiverTest, aNilObjectListReadsAsAnEmptyOne) {
    ArchiveTree archive;
    // Nil in place of the whole list, not of an item in it. The other fields must come through
    // unchanged.
    archive.root().asDictionary()["points"] = Uid{0};
    auto result = unarchiveObject<TestTrack>(archive.bytes());
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_TRUE((*result)->points.empty());
    EXPECT_EQ((*result)->series, (Array{1, Dictionary{{"k", "v"}}}));
}

TEST_F(KeyedUnarchiverTest, anArrayLongerThanAnArchiveHoldsIsRefusedBeforeItsEntriesAreMade) {
    // One shared number referenced at every entry: about a byte of file each, so length alone must stop it.
    TestTrack longest;
    // Exactly the longest allowed length must still decode; the list further down is one entry
    // longer and must not.
    longest.series = Array(kLongestArchivedArray, Value(7));
    auto back = unarchiveObject<TestTrack>(archiveRootObject(longest).value());
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ((*back)->series.asArray().size(), kLongestArchivedArray);

    TestTrack tooLong;
    tooLong.series = Array(kLongestArchivedArray + 1, Value(7));
    // Writing the longer list succeeds. The limit applies when it is decoded.
    Data bytes = archiveRootObject(tooLong).value();
    LogCapture capture;
    auto refused = unarchiveObject<TestTrack>(bytes);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("an array of " + std::to_string(kLongestArchivedArray + 1) +
                                           " entries, more than the " +
                                           std::to_string(kLongestArchivedArray)),
              std::string::npos)
        << refused.error().message;
    // The same list outside an archive is only bounded by its file's budget.
    auto plain = parsePropertyList(bytes);
    ASSERT_TRUE(plain) << plain.error().message;
}

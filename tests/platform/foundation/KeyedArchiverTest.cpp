/*
 * Encodes small object graphs and checks them from three sides: decoded again as objects, parsed
 * as a property list to inspect the layout, and compared byte for byte with the serialized tree.
 * The shared sample track supplies values at awkward spots, such as a point referenced twice.
 * Decoding finds a class by its archived name, so the suite setup registers the common test
 * classes, and tests with a class of their own register it before they decode. Encoding errors are
 * expected as a failed result together with a log line.
 */
#include "ArchiveTestClasses.h"
#include "ValuePrinting.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>
#include <limits>
#include <map>

using namespace platform;
using namespace testing_support;

namespace {

// Derives the fields from steps so that points differ and awkward values occur: for 3, big is 3
// shifted left by 40, beyond 32 bits, distance is a rounded float, and moving is true because 3 is
// odd. The notes stay unset.
std::shared_ptr<TestPoint> point(int32_t steps) {
    auto p = std::make_shared<TestPoint>();
    p->steps = steps;
    p->big = int64_t(steps) << 40;
    p->distance = 0.7f * float(steps);
    p->time = 1.0 / 3.0 + steps;
    p->moving = steps % 2 == 1;
    p->when = Date(352166400.5 + steps);
    return p;
}

TestTrack sampleTrack() {
    TestTrack track;
    track.points = {point(1), point(2), point(3)};
    track.points[1]->notes = "Grüße & <notes>";
    // Shares the second point instead of copying it; the tests rely on this to check object
    // identity after decoding and single storage in the archive.
    track.best = track.points[1];
    Dictionary series;
    series["calories"] = Array{1.5, 2.25, 0.0};
    // 4294967295 does not fit a signed 32-bit integer, so numbers in a plain tree must be kept
    // wider than that.
    series["steps"] = Array{60, 0, 4294967295LL};
    series["when"] = Date(12.5);
    series["blob"] = Data{0, 255};
    series["flag"] = true;
    series["$dollar"] = "kept";
    track.series = std::move(series);
    return track;
}

// The archive as a property-list tree, for checking its layout.
Expected<Value> archiveTree(const Coding& root) {
    auto bytes = archiveRootObject(root);
    if (!bytes)
        return bytes.error();
    return parsePropertyList(*bytes);
}

// Follows a reference to its entry in the object table. The result refers into the tree, which
// must outlive it, and the argument must really be a Uid with a valid index.
const Value& entry(const Value& tree, const Value& uid) {
    return tree.find("$objects")->asArray().at(uid.asUid().value);
}

class KeyedArchiverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerTestClasses(); }
};

} // namespace

TEST_F(KeyedArchiverTest, objectsScalarsAndPlainTreesRoundTrip) {
    TestTrack track = sampleTrack();
    track.points[0]->steps = std::numeric_limits<int32_t>::min();
    track.points[2]->steps = std::numeric_limits<int32_t>::max();
    track.points[2]->big = std::numeric_limits<int64_t>::min();
    auto bytes = archiveRootObject(track);
    ASSERT_TRUE(bytes) << bytes.error().message;
    auto back = unarchiveObject<TestTrack>(*bytes);
    ASSERT_TRUE(back) << back.error().message;
    const TestTrack& t = **back;
    ASSERT_EQ(t.points.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TestPoint& a = *track.points[i];
        const TestPoint& b = *t.points[i];
        EXPECT_EQ(b.steps, a.steps);
        EXPECT_EQ(b.big, a.big);
        EXPECT_EQ(b.distance, a.distance);
        EXPECT_EQ(b.time, a.time);
        EXPECT_EQ(b.moving, a.moving);
        EXPECT_EQ(b.notes, a.notes);
        EXPECT_EQ(b.when, a.when);
    }
    // The shared point comes back as one object, not a copy.
    EXPECT_EQ(t.best.get(), t.points[1].get());
    EXPECT_EQ(t.series, track.series);
    EXPECT_EQ(t.next, nullptr);
}

TEST_F(KeyedArchiverTest, missingKeysGiveDefaults) {
    TestTrack empty;
    auto back = unarchiveObject<TestTrack>(archiveRootObject(empty).value());
    ASSERT_TRUE(back);
    EXPECT_TRUE((*back)->points.empty());
    EXPECT_EQ((*back)->best, nullptr);
    EXPECT_TRUE((*back)->series.isNull());

    // A point archived by an older version with none of the keys.
    struct Bare : Coding {
        // Passing itself off as a TestPoint makes the decoder build one and look for keys that are
        // not there.
        std::string className() const override { return "TestPoint"; }
        void encodeWithCoder(KeyedArchiver&) const override {}
    } bare;
    auto p = unarchiveObject<TestPoint>(archiveRootObject(bare).value());
    ASSERT_TRUE(p);
    EXPECT_EQ((*p)->steps, 0);
    EXPECT_EQ((*p)->distance, 0.0f);
    EXPECT_FALSE((*p)->moving);
    EXPECT_FALSE((*p)->notes);
}

TEST_F(KeyedArchiverTest, archiveFollowsThePlatformLayout) {
    TestTrack track = sampleTrack();
    const auto read = archiveTree(track);
    ASSERT_TRUE(read) << read.error().message;
    const Value& tree = *read;
    EXPECT_EQ(*tree.find("$archiver"), Value("NSKeyedArchiver"));
    EXPECT_EQ(*tree.find("$version"), Value(100000));
    const Value& objects = *tree.find("$objects");
    EXPECT_EQ(objects.asArray().at(0), Value("$null"));
    const Value* rootUid = tree.find("$top")->find("root");
    // entry() needs a Uid, so a missing or different root has to stop the test here.
    ASSERT_TRUE(rootUid && rootUid->isUid());
    const Value& root = entry(tree, *rootUid);

    // One class record per class, shared by every object of that class.
    std::map<std::string, int> records;
    // Entries without $classname, such as points and arrays, are skipped, which leaves the class
    // records to count.
    for (const Value& object : objects.asArray())
        if (const Value* name = object.find("$classname"))
            ++records[name->asString()];
    for (const auto& [name, count] : records)
        EXPECT_EQ(count, 1) << name;
    EXPECT_EQ(records.size(), 5u); // TestTrack, TestPoint, NSMutableArray, NSMutableDictionary, NSDate
    const Value& trackClass = entry(tree, *root.find("$class"));
    EXPECT_EQ(*trackClass.find("$classes"), Value(Array{"TestTrack", "NSObject"}));

    // The points array: NSMutableArray with its class chain, the shared point stored once.
    const Value& points = entry(tree, *root.find("points"));
    EXPECT_EQ(*entry(tree, *points.find("$class")).find("$classes"),
              Value(Array{"NSMutableArray", "NSArray", "NSObject"}));
    // The references themselves are compared: equal Uids mean that both lead to the same entry.
    EXPECT_EQ(points.find("NS.objects")->asArray().at(1), *root.find("best"));

    // Scalars sit inline; strings and numbers of plain trees are stored directly.
    const Value& first = entry(tree, points.find("NS.objects")->asArray().at(0));
    EXPECT_EQ(*first.find("steps"), Value(1));
    EXPECT_EQ(*first.find("moving"), Value(true));
    // Uid 0 is the $null entry checked above, which is how a string that is not set is stored.
    EXPECT_EQ(*first.find("notes"), Value(Uid{0}));
    const Value& when = entry(tree, *first.find("when"));
    EXPECT_EQ(*when.find("NS.time"), Value(352166401.5));
    EXPECT_EQ(*entry(tree, *when.find("$class")).find("$classname"), Value("NSDate"));
    const Value& series = entry(tree, *root.find("series"));
    EXPECT_EQ(*entry(tree, *series.find("$class")).find("$classes"),
              Value(Array{"NSMutableDictionary", "NSDictionary", "NSObject"}));
    // The entries follow the sorted keys: $dollar, blob, then calories at index 2. Another key
    // sorting before calories in the sample would shift it.
    const Value& calories = entry(tree, series.find("NS.objects")->asArray().at(2));
    EXPECT_EQ(entry(tree, calories.find("NS.objects")->asArray().at(1)), Value(2.25));
}

namespace {
// Uses the archive's own $class as its key. It reads and writes under that one name; the extra
// dollar seen in the stored entry is added and taken off inside the coders.
struct DollarKeys : Coding {
    int32_t value = 0;
    DollarKeys() = default;
    explicit DollarKeys(KeyedUnarchiver& coder) : value(coder.decodeInt32("$class")) {}
    std::string className() const override { return "TestDollarKeys"; }
    void encodeWithCoder(KeyedArchiver& coder) const override { coder.encodeInt32("$class", value); }
};
} // namespace

TEST_F(KeyedArchiverTest, keysStartingWithDollarDoNotClashWithTheClass) {
    KeyedUnarchiver::registerClass<DollarKeys>("TestDollarKeys");
    DollarKeys object;
    object.value = 7;
    const auto read = archiveTree(object);
    ASSERT_TRUE(read) << read.error().message;
    const Value& tree = *read;
    const Value& stored = entry(tree, *tree.find("$top")->find("root"));
    EXPECT_EQ(*stored.find("$$class"), Value(7));
    EXPECT_TRUE(stored.find("$class")->isUid());
    auto back = unarchiveObject<DollarKeys>(archiveRootObject(object).value());
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)->value, 7);
}

namespace {
// Written as a 64-bit number, read back as a 32-bit one.
struct WideNumber : Coding {
    int64_t written = 0;
    int32_t read = 0;
    WideNumber() = default;
    explicit WideNumber(KeyedUnarchiver& coder) : read(coder.decodeInt32("n")) {}
    std::string className() const override { return "TestWideNumber"; }
    void encodeWithCoder(KeyedArchiver& coder) const override { coder.encodeInt64("n", written); }
};
} // namespace

TEST_F(KeyedArchiverTest, decodeInt32RefusesWhatThirtyTwoBitsCannotHold) {
    // The limits and their neighbours. Plain truncation would turn 2147483648 into -2147483648
    // without notice; here the decoding as a whole must fail.
    const struct {
        int64_t stored;
        bool fits;
    } cases[] = {{2147483647, true}, {2147483648, false}, {-2147483648LL, true}, {-2147483649LL, false}};
    KeyedUnarchiver::registerClass<WideNumber>("TestWideNumber");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        WideNumber object;
        object.written = c.stored;
        auto back = unarchiveObject<WideNumber>(archiveRootObject(object).value());
        ASSERT_EQ(back.ok(), c.fits);
        if (c.fits) {
            EXPECT_EQ((*back)->read, c.stored);
        }
    }
}

namespace {
// Sets its keys in an order of its own, each twice, and can hold enough of them to need more than
// a small sort; a child encoded first makes some of the parent's keys known and others new.
struct ManyKeys : Coding {
    // The object sets count keys from first on: 300 and 100 give k300 to k399. The two numbers are
    // not archived, so a decoded object has both at 0 and its keys in values.
    int first = 0;
    int count = 0;
    std::shared_ptr<ManyKeys> child;
    std::map<int, int32_t> values;
    ManyKeys() = default;
    explicit ManyKeys(KeyedUnarchiver& coder) : child(coder.decodeObject<ManyKeys>("child")) {
        // Probes k0 to k999, so first plus count must stay within 1000. containsKey is needed
        // because a missing key decodes as 0, which is also a value that i % 7 can give.
        for (int i = 0; i < 1000; ++i)
            if (const std::string key = std::string(1, 'k').append(std::to_string(i)); coder.containsKey(key))
                values[i] = coder.decodeInt32(key);
    }
    std::string className() const override { return "TestManyKeys"; }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        if (child)
            coder.encodeObject("child", child.get());
        // First pass, from the highest key down, with a value that i % 7 cannot give for these
        // keys. A -1 left after decoding shows that the second pass did not replace it.
        for (int i = first + count - 1; i >= first; --i)
            coder.encodeInt32(std::string(1, 'k').append(std::to_string(i)), -1);
        for (int i = first; i < first + count; ++i)
            coder.encodeInt32(std::string(1, 'k').append(std::to_string(i)), i % 7);
    }
};

std::shared_ptr<ManyKeys> manyKeys(int first, int count, std::shared_ptr<ManyKeys> child = nullptr) {
    auto object = std::make_shared<ManyKeys>();
    object->first = first;
    object->count = count;
    object->child = std::move(child);
    return object;
}

// Checks the count, the lower bound and the values: k300 must hold 300 % 7 = 6. The ASSERT leaves
// only this helper, not the calling test.
void expectKeys(const ManyKeys& decoded, const ManyKeys& original) {
    ASSERT_EQ(decoded.values.size(), size_t(original.count));
    for (const auto& [i, value] : decoded.values) {
        EXPECT_GE(i, original.first);
        EXPECT_EQ(value, i % 7) << i;
    }
}
} // namespace

TEST_F(KeyedArchiverTest, aKeySetTwiceKeepsTheLastValue) {
    KeyedUnarchiver::registerClass<ManyKeys>("TestManyKeys");
    // Three keys, forty keys, and a parent with k300 to k399 whose child brings k0 to k299.
    const std::shared_ptr<ManyKeys> cases[] = {manyKeys(0, 3), manyKeys(0, 40),
                                               manyKeys(300, 100, manyKeys(0, 300))};
    for (const auto& original : cases) {
        SCOPED_TRACE(original->count);
        auto back = unarchiveObject<ManyKeys>(archiveRootObject(*original).value());
        ASSERT_TRUE(back);
        expectKeys(**back, *original);
        ASSERT_EQ((*back)->child != nullptr, original->child != nullptr);
        if (original->child)
            expectKeys(*(*back)->child, *original->child);
    }
}

// The archive is written straight from the archiver's table; it must be what writing the
// archive's tree would give, byte for byte.
TEST_F(KeyedArchiverTest, bytesAreTheTreeWrittenAsBinary) {
    TestTrack shared = sampleTrack();
    // A repeated element, on top of the one already shared through best.
    shared.points.push_back(shared.points[0]);
    shared.next = std::make_shared<TestTrack>();
    shared.next->best = shared.points[2];
    shared.next->series = Array{"Grüße & <notes>", 2.25, 60, Data{0, 255}, true};
    auto many = manyKeys(300, 100, manyKeys(0, 300));
    struct Case {
        const char* name;
        const Coding* root;
    } cases[] = {{"sample", &shared}, {"many keys", many.get()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One archiver per path: finishEncoding gives the bytes directly, finish gives the tree
        // that is then serialized.
        KeyedArchiver direct;
        KeyedArchiver tree;
        auto bytes = direct.finishEncoding(*c.root);
        auto value = tree.finish(*c.root);
        ASSERT_TRUE(bytes && value);
        EXPECT_EQ(*bytes, serializePropertyList(*value, PropertyListFormat::Binary).value());
    }
}

TEST_F(KeyedArchiverTest, encodingErrorsAreReportedNotWritten) {
    TestTrack cyclic;
    auto other = std::make_shared<TestTrack>();
    cyclic.next = other;
    // Closes the cycle. The track lives on the stack, so the empty deleter keeps the shared
    // pointer from deleting it.
    other->next = std::shared_ptr<TestTrack>(&cyclic, [](TestTrack*) {});
    TestTrack decimal;
    decimal.series = Array{Decimal::fromString("1.5").value()};
    TestTrack nilElement;
    nilElement.points = {point(1), nullptr};
    struct Case {
        const char* name;
        const TestTrack* track;
        const char* fragment;
    } cases[] = {{"cycle", &cyclic, "contains itself"},
                 {"decimal", &decimal, "decimal"},
                 {"nil in array", &nilElement, "nil"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so a matching line cannot come from an earlier one.
        LogCapture capture;
        auto bytes = archiveRootObject(*c.track);
        ASSERT_FALSE(bytes);
        EXPECT_NE(bytes.error().message.find(c.fragment), std::string::npos) << bytes.error().message;
        EXPECT_TRUE(capture.contains(c.fragment));
    }
    // Opens the cycle again before the two tracks go out of scope.
    other->next.reset();
}

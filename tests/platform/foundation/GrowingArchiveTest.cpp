#include "ArchiveTestClasses.h"
#include "ValuePrinting.h"
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>
#include <set>

using namespace platform;
using namespace testing_support;

namespace {

// A track holding its points by value, as a lap holds its fixes: the list moves in memory as it
// grows. It reads back as a TestTrack.
struct MovingTrack : Coding {
    std::vector<TestPoint> points;
    Value series;
    std::string className() const override { return "TestTrack"; }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        coder.encodeObjects("points", stable());
        coder.encodeValue("series", series);
    }
    std::vector<const Coding*> stable() const {
        std::vector<const Coding*> pointers;
        for (const auto& p : points)
            pointers.push_back(&p);
        return pointers;
    }
    void grow(size_t count) {
        for (size_t i = 0; i < count; ++i) {
            TestPoint p;
            p.steps = static_cast<int32_t>(points.size());
            p.distance = 0.5f * static_cast<float>(points.size() % 40);
            p.time = 1.0 / 3.0 + static_cast<double>(points.size());
            p.moving = points.size() % 3 == 0;
            p.when = Date(352166400.0 + static_cast<double>(points.size()));
            if (points.size() % 7 == 0)
                p.notes = "note " + std::to_string(points.size() % 5);
            points.push_back(p);
        }
    }
};

// The archive with every reference followed from the root: equal for two archives that hold the
// same objects, keys, classes and values in any order.
Value resolved(const Value& objects, const Value& value, int depth) {
    if (depth > 64)
        return Value("too deep");
    if (value.isUid())
        return resolved(objects, objects.asArray().at(value.asUid().value), depth + 1);
    if (value.isArray()) {
        Array items;
        for (const Value& item : value.asArray())
            items.push_back(resolved(objects, item, depth + 1));
        return items;
    }
    if (value.isDictionary()) {
        Dictionary entries;
        for (const auto& [key, item] : value.asDictionary())
            entries[key] = resolved(objects, item, depth + 1);
        return entries;
    }
    return value;
}

Value resolved(const Data& bytes) {
    auto read = parsePropertyList(bytes);
    EXPECT_TRUE(read) << read.error().message;
    if (!read)
        return Value("not a property list");
    const Value& archive = *read;
    EXPECT_EQ(*archive.find("$archiver"), Value("NSKeyedArchiver"));
    EXPECT_EQ(*archive.find("$version"), Value(100000));
    const Value& objects = *archive.find("$objects");
    EXPECT_EQ(objects.asArray().at(0), Value("$null"));
    return resolved(objects, *archive.find("$top")->find("root"), 0);
}

// Reference and offset widths from a binary property list's trailer.
std::pair<int, int> widths(const Data& bytes) {
    return {bytes[bytes.size() - 26], bytes[bytes.size() - 25]};
}

class GrowingArchiveTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerTestClasses(); }

    // Saves the track as it is now and checks the save against a whole new encoding.
    Data saveAndCompare(GrowingArchive& archive, const MovingTrack& track) {
        auto bytes = archive.encode(track, track.stable());
        EXPECT_TRUE(bytes);
        if (!bytes)
            return {};
        EXPECT_EQ(archive.stableCount(), track.points.size());
        auto whole = archiveRootObject(track);
        EXPECT_TRUE(whole);
        if (whole) {
            EXPECT_EQ(resolved(*bytes), resolved(*whole));
        }
        auto back = unarchiveObject<TestTrack>(*bytes);
        EXPECT_TRUE(back);
        if (back) {
            EXPECT_EQ((*back)->points.size(), track.points.size());
            if (!track.points.empty() && (*back)->points.size() == track.points.size()) {
                EXPECT_EQ((*back)->points.back()->steps, track.points.back().steps);
                EXPECT_EQ((*back)->points.back()->notes, track.points.back().notes);
            }
        }
        return *bytes;
    }
};

} // namespace

// The reference width grows at 256 and 65,536 objects, the offset width at 256 and 65,536 bytes:
// kept bytes are written again with the new widths and still read back as the whole encoding.
TEST_F(GrowingArchiveTest, savesAcrossTheReferenceAndOffsetWidthsReadBackAsAWholeEncoding) {
    MovingTrack track;
    GrowingArchive archive;
    std::set<std::pair<int, int>> seen;
    std::pair<int, int> before{0, 0};
    while (seen.empty() || before.second < 4) {
        const Data bytes = saveAndCompare(archive, track);
        if (::testing::Test::HasFailure())
            return;
        const auto now = widths(bytes);
        seen.insert(now);
        before = now;
        const size_t objects = static_cast<size_t>(bytes[bytes.size() - 17]) |
                               static_cast<size_t>(bytes[bytes.size() - 18]) << 8 |
                               static_cast<size_t>(bytes[bytes.size() - 19]) << 16;
        // Point by point near a boundary (a point is an object or two), in long strides up to the
        // last few dozen objects before the next: half the way left at a time, which a point's one
        // or two objects cannot overshoot.
        const bool near = objects < 400 || objects > 65500;
        track.grow(near ? 1 : std::clamp<size_t>((65500 - objects) / 2, 1, 1500));
    }
    EXPECT_TRUE(seen.count({1, 1}) && seen.count({2, 2}) && seen.count({4, 4}))
        << "offset and reference widths seen: " << seen.size();
}

// What is not stable is encoded again each time, and what it added to the shared tables goes
// with it: a string or number that leaves and comes back is stored again.
TEST_F(GrowingArchiveTest, theRestOfTheGraphChangesFreelyBetweenSaves) {
    MovingTrack track;
    track.grow(5);
    GrowingArchive archive;
    const Value series[] = {Array{"walk", 7.5, Date(12.0)}, Array{}, Array{"walk", 7.5, Date(12.0), "run"},
                            Dictionary{{"walk", 1}}, Array{"note 0", 0.5}};
    for (const Value& s : series) {
        SCOPED_TRACE(s.description());
        track.series = s;
        saveAndCompare(archive, track);
        track.grow(2);
    }
}

// A list emptied and grown again is not the same list: the caller resets, and the next save
// encodes everything anew.
TEST_F(GrowingArchiveTest, aResetStartsOverAndAShorterListStartsOverByItself) {
    MovingTrack track;
    track.grow(10);
    GrowingArchive archive;
    saveAndCompare(archive, track);
    track.points.resize(4);
    saveAndCompare(archive, track);
    track.points.clear();
    track.grow(6);
    archive.reset();
    saveAndCompare(archive, track);
}

TEST_F(GrowingArchiveTest, errorsAreReportedAndTheNextSaveStartsOver) {
    MovingTrack track;
    track.grow(3);
    GrowingArchive archive;
    saveAndCompare(archive, track);
    std::vector<const Coding*> withNil = track.stable();
    withNil.push_back(nullptr);
    EXPECT_FALSE(archive.encode(track, withNil));
    EXPECT_EQ(archive.stableCount(), 0u);
    track.series = Value(Decimal::fromString("1.5").value());
    auto refused = archive.encode(track, track.stable());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, archiveRootObject(track).error().message);
    track.series = Value();
    saveAndCompare(archive, track);
}

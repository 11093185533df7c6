/*
 * Two classes that write themselves to a keyed archiver and rebuild themselves from a keyed
 * unarchiver. A track holds points and may lead to another track, so together they cover plain
 * fields, optional values, object lists and object graphs. Call registerTestClasses() before
 * decoding either by its class name.
 */
#pragma once

// Small coded classes for the archive tests, the fuzz target and the benchmark.

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <memory>
#include <optional>
#include <vector>

namespace testing_support {

// The keys in the constructor and in encodeWithCoder() must stay the same pairs, or a field will
// not survive the round trip.
struct TestPoint : platform::Coding {
    int32_t steps = 0;
    int64_t big = 0;
    float distance = 0;
    double time = 0;
    bool moving = false;
    std::optional<std::string> notes;
    platform::Date when;

    TestPoint() = default;
    explicit TestPoint(platform::KeyedUnarchiver& coder)
        : steps(coder.decodeInt32("steps")), big(coder.decodeInt64("big")),
          distance(coder.decodeFloat("distance")), time(coder.decodeDouble("time")),
          moving(coder.decodeBool("moving")) {
        // The type is checked before the value is taken, so anything but a string leaves notes
        // unset; the date below likewise keeps its default.
        platform::Value text = coder.decodeValue("notes");
        if (text.isString())
            notes = text.asString();
        platform::Value date = coder.decodeValue("when");
        if (date.isDate())
            when = date.asDate();
    }
    std::string className() const override { return "TestPoint"; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override {
        coder.encodeInt32("steps", steps);
        coder.encodeInt64("big", big);
        coder.encodeFloat("distance", distance);
        coder.encodeDouble("time", time);
        coder.encodeBool("moving", moving);
        // Unset notes are written as an empty Value, which is not a string and so decodes as unset
        // again.
        coder.encodeValue("notes", notes ? platform::Value(*notes) : platform::Value());
        coder.encodeValue("when", platform::Value(when));
    }
};

// Tracks linked in a cycle through next own each other, so they are freed only once a test breaks
// the link.
struct TestTrack : platform::Coding {
    std::vector<std::shared_ptr<TestPoint>> points;
    std::shared_ptr<TestPoint> best;
    std::shared_ptr<TestTrack> next; // lets a test build a cycle
    platform::Value series;          // a plain tree

    TestTrack() = default;
    explicit TestTrack(platform::KeyedUnarchiver& coder)
        : points(coder.decodeObjects<TestPoint>("points")), best(coder.decodeObject<TestPoint>("best")),
          next(coder.decodeObject<TestTrack>("next")), series(coder.decodeValue("series")) {}
    std::string className() const override { return "TestTrack"; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override {
        coder.encodeObjects("points", points);
        coder.encodeObject("best", best.get());
        // Unlike best, which is passed on even when null, an absent next writes no key.
        if (next)
            coder.encodeObject("next", next.get());
        coder.encodeValue("series", series);
    }
};

// Each name must equal what the class's className() returns, since that is the name its objects
// give themselves.
inline void registerTestClasses() {
    platform::KeyedUnarchiver::registerClass<TestPoint>("TestPoint");
    platform::KeyedUnarchiver::registerClass<TestTrack>("TestTrack");
}

} // namespace testing_support

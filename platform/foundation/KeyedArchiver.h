#pragma once

// Writes an object graph as a keyed archive in the platform's format: a binary property list
// {"$archiver": "NSKeyedArchiver", "$version": 100000, "$top": {"root": UID},
//  "$objects": ["$null", ...objects and class records...]}, which the platform's own tools read.
//
//   auto bytes = platform::archiveRootObject(day);        // Expected<Data>
//   platform::archiveRootObjectToFile(day, path);         // atomic write
//
// Inside encodeWithCoder, an object writes its keys:
//
//   coder.encodeInt32("stepsWalk", int32_t(stepsWalk));   // scalars sit inline in the object
//   coder.encodeFloat("distanceWalk", distanceWalk);
//   coder.encodeValue("calories", Value(caloriesArray));   // plain trees: arrays, numbers, dates...
//   coder.encodeValue("start", Value(start));              // an NSDate object
//   coder.encodeValue("notes", notes ? Value(*notes) : Value());  // null is stored as nil
//   coder.encodeObjects("laps", laps);                     // coded objects (raw, unique_ptr or shared_ptr)
//
// An object encoded twice (the same address) is stored once and referenced twice, so shared
// objects decode as one shared object. Equal strings and numbers are stored once. Arrays and
// dictionaries are recorded as NSMutableArray / NSMutableDictionary. A cycle between coded
// objects, a decimal or a UID in a plain tree are errors: the first error sticks, later calls do
// nothing, and archiveRootObject returns it. Encoded objects must stay alive during the call.

#include "platform/foundation/Coding.h"
#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform {

class KeyedArchiver {
public:
    KeyedArchiver();

    void encodeInt32(std::string_view key, int32_t value);
    void encodeInt64(std::string_view key, int64_t value);
    void encodeFloat(std::string_view key, float value);
    void encodeDouble(std::string_view key, double value);
    void encodeBool(std::string_view key, bool value);
    void encodeValue(std::string_view key, const Value& value);
    // nullptr is stored as nil.
    void encodeObject(std::string_view key, const Coding* object);
    void encodeObjects(std::string_view key, const std::vector<const Coding*>& objects);
    template <typename Range> void encodeObjects(std::string_view key, const Range& objects) {
        std::vector<const Coding*> pointers;
        for (const auto& object : objects)
            pointers.push_back(object ? &*object : nullptr);
        encodeObjects(key, pointers);
    }

    // Lets an encoder report a problem of its own; the first error sticks.
    void fail(std::string message);
    bool failed() const { return m_error.has_value(); }

    // The archive's property-list tree, or the first error.
    Expected<Value> finish(const Coding& root);

private:
    uint64_t objectUid(const Coding* object);
    uint64_t valueUid(const Value& value, int depth);
    uint64_t sharedScalar(std::string key, Value value);
    uint64_t classUid(const std::string& className);
    uint64_t append(Value object);
    void set(std::string_view key, Value value);

    std::vector<Value> m_objects;
    size_t m_current = 0; // index of the object whose keys are being written
    int m_depth = 0;
    std::unordered_map<const Coding*, uint64_t> m_objectUids;
    std::unordered_set<const Coding*> m_encoding;
    std::unordered_map<std::string, uint64_t> m_scalarUids;
    std::unordered_map<std::string, uint64_t> m_classUids;
    std::optional<Error> m_error;
};

// How an object's key is stored: keys starting with '$' get one more, so they cannot clash with
// the archive's own "$class".
std::string keyedArchiveKey(std::string_view key);

Expected<Data> archiveRootObject(const Coding& root);
Expected<void> archiveRootObjectToFile(const Coding& root, const std::string& path);

} // namespace platform

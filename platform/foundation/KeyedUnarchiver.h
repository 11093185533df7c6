#pragma once

// Reads a keyed archive in the platform's format (see KeyedArchiver.h) back into objects.
// Classes are found by the name recorded in the archive; register each one before decoding:
//
//   platform::KeyedUnarchiver::registerClass<Lap>("Lap");
//   auto day = platform::unarchiveObjectWithFile<Day>(path);   // Expected<std::shared_ptr<Day>>
//
// Inside the decoding constructor, an object reads its keys; a missing key gives the type's
// default (0, false, null, empty), so old files without newer keys still load:
//
//   if (coder.containsKey("stepsWalk")) stepsWalk = uint32_t(coder.decodeInt32("stepsWalk"));
//   Value calories = coder.decodeValue("calories");          // Null when absent
//   auto laps = coder.decodeObjects<Lap>("laps");            // std::vector<std::shared_ptr<Lap>>
//
// Objects are decoded once per archive entry, so an object referenced twice comes back as one
// shared object; decodeObjects keeps an object that its list names more than once only once. A malformed
// archive, a wrong type (a string where a number or a Lap is wanted), an unknown class, a reference out of
// range or a cycle sets a sticky error: from then on every decode call gives the default, and the top-level
// call returns the error (and logs it). Elements of the wrong type inside decodeObjects are dropped with a
// logged warning instead, as one bad element should not cost the rest of a list.

#include "platform/foundation/Coding.h"
#include "platform/foundation/Expected.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class KeyedUnarchiver {
public:
    using Factory = std::function<std::shared_ptr<Coding>(KeyedUnarchiver&)>;

    // Thread-safe; a later registration under the same name replaces the earlier one.
    static void registerClass(const std::string& className, Factory factory);
    template <typename T> static void registerClass(const std::string& className) {
        registerClass(className, [](KeyedUnarchiver& coder) { return std::make_shared<T>(coder); });
    }

    // Checks the archive's frame ("$archiver", "$version", "$top", "$objects").
    explicit KeyedUnarchiver(Value archive);
    KeyedUnarchiver(const KeyedUnarchiver&) = delete;
    KeyedUnarchiver& operator=(const KeyedUnarchiver&) = delete;

    // The object under "$top"/"root": nullptr with failed() set when it cannot be decoded.
    std::shared_ptr<Coding> decodeRootObject();

    bool containsKey(std::string_view key) const;
    int32_t decodeInt32(std::string_view key);
    int64_t decodeInt64(std::string_view key);
    float decodeFloat(std::string_view key);
    double decodeDouble(std::string_view key);
    bool decodeBool(std::string_view key);
    // Plain values: numbers, strings, data, dates, and arrays and dictionaries of them.
    Value decodeValue(std::string_view key);
    // A coded object; nullptr when absent or nil, or (with the sticky error) of another type.
    std::shared_ptr<Coding> decodeObject(std::string_view key);
    template <typename T> std::shared_ptr<T> decodeObject(std::string_view key) {
        auto object = decodeObject(key);
        auto typed = std::dynamic_pointer_cast<T>(object);
        if (object && !typed)
            wrongType(key, object->className());
        return typed;
    }
    // An array of coded objects; elements that are not T are dropped with a warning.
    std::vector<std::shared_ptr<Coding>> decodeObjects(std::string_view key);
    template <typename T> std::vector<std::shared_ptr<T>> decodeObjects(std::string_view key) {
        std::vector<std::shared_ptr<T>> out;
        for (auto& object : decodeObjects(key)) {
            if (auto typed = std::dynamic_pointer_cast<T>(object))
                out.push_back(std::move(typed));
            else
                dropElement(key, object ? object->className() : "nil");
        }
        return out;
    }

    // Lets a decoding constructor report a problem of its own; the first error sticks.
    void fail(std::string message);
    bool failed() const { return m_error.has_value(); }
    const std::optional<Error>& error() const { return m_error; }

private:
    const Value* find(std::string_view key) const;
    const Value* number(std::string_view key);
    const Dictionary* objectRecord(uint64_t uid, std::string& className);
    // A coded object; for entries that are plain values, nullptr with plainKind naming what it is.
    std::shared_ptr<Coding> objectAt(uint64_t uid, std::string& plainKind);
    Value valueAt(uint64_t uid, int depth);
    void wrongType(std::string_view key, const std::string& found);
    void dropElement(std::string_view key, const std::string& found);

    Value m_archive;
    const Array* m_objects = nullptr;
    const Dictionary* m_current = nullptr; // the keys of the object being decoded
    std::vector<std::shared_ptr<Coding>> m_decoded;
    std::vector<uint8_t> m_state; // per entry: 0 untouched, 1 being decoded, 2 done
    int m_depth = 0;
    uint64_t m_budget = 0;
    std::optional<Error> m_error;
};

// The longest array an archived object may hold (a lap's year of minutes is 527,040 entries). A longer
// one makes the archive malformed, refused before its entries are made.
constexpr uint64_t kLongestArchivedArray = uint64_t(1) << 20;

// The root object, decoded; an Error (logged) for a malformed archive or a root of another type.
Expected<std::shared_ptr<Coding>> unarchiveRootObject(const uint8_t* bytes, size_t size);

template <typename T> Expected<std::shared_ptr<T>> unarchiveObject(const uint8_t* bytes, size_t size) {
    auto root = unarchiveRootObject(bytes, size);
    if (!root)
        return root.error();
    auto typed = std::dynamic_pointer_cast<T>(*root);
    if (!typed) {
        Error error{EINVAL, "keyed archive: the root object is a " + (*root)->className() +
                                ", not the type asked for"};
        warn(error.message);
        return error;
    }
    return typed;
}
template <typename T> Expected<std::shared_ptr<T>> unarchiveObject(const Data& bytes) {
    return unarchiveObject<T>(bytes.data(), bytes.size());
}
template <typename T> Expected<std::shared_ptr<T>> unarchiveObjectWithFile(const std::string& path) {
    auto bytes = readFile(path, kLargestPropertyListFile);
    if (!bytes)
        return bytes.error();
    return unarchiveObject<T>(*bytes);
}

} // namespace platform

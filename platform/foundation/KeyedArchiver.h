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

#include <array>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

class BinaryPropertyListWriter;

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
    // The archive's bytes: what writing finish()'s tree as a binary property list gives, written
    // straight from the archiver's table (a long track would otherwise pass through a dictionary
    // per object).
    Expected<Data> finishEncoding(const Coding& root);

private:
    friend class GrowingArchive;
    // What an object stores under a key: a scalar inline, a reference, or a list of references.
    struct Field {
        enum class Kind : uint8_t { Integer, Real, Boolean, Uid, UidList };
        uint64_t bits = 0; // the integer, real bits, boolean, UID, or index into m_lists
        uint32_t key = 0;  // index into m_keyNames
        Kind kind = Kind::Integer;
    };
    // An entry of "$objects": an object's fields (sorted by key, as a dictionary keeps them), or a
    // plain value (strings, numbers, data, class records).
    struct Entry {
        bool plain = false;
        bool encoding = false; // while the object's own keys are being written: a cycle if met again
        size_t begin = 0;      // plain: index into m_plain; otherwise the fields in m_fields
        size_t end = 0;
    };
    // A boolean, integer or real by its bits, for storing equal numbers once.
    struct NumberKey {
        Value::Type type = Value::Type::Integer;
        uint64_t bits = 0;
        bool operator==(const NumberKey&) const = default;
    };
    struct NumberKeyHash {
        size_t operator()(const NumberKey& key) const;
    };
    struct List {
        size_t begin = 0; // in m_listItems
        size_t size = 0;
    };

    Expected<uint64_t> encodeRoot(const Coding& root);
    uint64_t objectUid(const Coding* object);
    uint64_t valueUid(const Value& value, int depth);
    uint64_t sharedNumber(Value::Type type, uint64_t bits, const Value& value);
    uint64_t sharedString(const std::string& text);
    uint64_t classUid(const std::string& className);
    uint64_t appendPlain(Value value);
    uint64_t appendObject(std::initializer_list<Field> fields);
    void sortFields(std::vector<Field>& fields, size_t begin);
    void rankNewKeys();
    void rankKeys();
    uint64_t list(const std::vector<uint64_t>& uids);
    uint32_t keyId(std::string_view archivedKey);
    void set(std::string_view key, Field field);
    Value fieldValue(const Field& field) const;
    // A key not written yet, in writeEntry's `keyRefs`.
    static constexpr uint64_t kUnwritten = UINT64_MAX;
    uint64_t writeEntry(BinaryPropertyListWriter& writer, const Entry& entry,
                        std::vector<uint64_t>& keyRefs) const;
    uint64_t writeField(BinaryPropertyListWriter& writer, const Field& field) const;

    std::vector<Entry> m_entries;
    std::vector<Value> m_plain;
    std::vector<Field> m_fields;
    std::vector<List> m_lists;
    std::vector<uint64_t> m_listItems;
    // Fields of the objects being encoded, one list per nesting level, reused from object to object.
    std::vector<std::vector<Field>> m_pending;
    std::deque<std::string> m_keyNames; // a deque, as m_keyIds views its strings
    std::unordered_map<std::string_view, uint32_t> m_keyIds;
    uint32_t m_classKey = 0; // the archive's own "$class"
    // Each key's place in sorted order, for the first m_rankedKeys keys: sorting an object's
    // fields then compares numbers, not names.
    std::vector<uint32_t> m_keyRank;
    size_t m_rankedKeys = 0;
    // Objects of one class come one after another with the same keys in the same order (a lap's
    // track): the last order sorted, as key ids, and where each sorted field came from.
    std::vector<uint32_t> m_lastKeys;
    std::vector<uint32_t> m_lastOrder;
    std::vector<Field> m_sorted;
    // Keys are mostly literals, passed again and again from the same place: a small table by
    // address spares hashing their text (the text is still compared).
    struct RecentKey {
        const char* data = nullptr;
        size_t size = 0;
        uint32_t id = 0;
    };
    std::array<RecentKey, 64> m_recentKeys{};
    int m_depth = 0;
    std::unordered_map<const Coding*, uint64_t> m_objectUids;
    std::unordered_map<NumberKey, uint64_t, NumberKeyHash> m_numberUids;
    std::unordered_map<std::string, uint64_t> m_stringUids;
    std::unordered_map<std::string, uint64_t> m_classUids;
    std::optional<Error> m_error;

    // For an archiver kept from one save to the next (GrowingArchive): what was added after
    // checkpoint() is taken out again by rollBack().
    struct Checkpoint {
        size_t entries = 0;
        size_t plain = 0;
        size_t fields = 0;
        size_t lists = 0;
        size_t listItems = 0;
    };
    void checkpoint();
    void rollBack();
    std::optional<Checkpoint> m_checkpoint;
    // The kept objects that lie evenly spaced in memory (a list's items), found by their place
    // rather than by hashing their address: a long track is looked up on every save.
    struct StableRun {
        const char* begin = nullptr;
        size_t stride = 0;
        size_t count = 0;
        size_t first = 0; // index into m_stableUids
    };
    std::vector<StableRun> m_stableRuns;
    std::vector<uint64_t> m_stableUids; // each kept object's uid, in the order they were kept
    size_t m_lastRun = 0;
    std::optional<uint64_t> stableUid(const Coding* object);
    std::vector<const Coding*> m_newObjects;
    std::vector<NumberKey> m_newNumbers;
    std::vector<std::string> m_newStrings;
    std::vector<std::string> m_newClasses;
};

// Saves of one object graph that grows between saves, one after another, as keyed archives that
// read back as archiveRootObject's would (its objects in another order). Objects passed as
// stable (a track's fixes, which never change once recorded) are encoded once, on the first save
// that has them, and kept, bytes included; each save encodes only the rest of the graph again.
//
//   GrowingArchive archive;
//   archive.encode(day, fixes);   // all fixes encoded
//   ...more fixes appended...
//   archive.encode(day, fixes);   // only the new ones
//
// The caller promises that the first stableCount() objects of `stable` are, in order, the same
// values as those of the save before (at the same or another address); when that no longer holds
// (a list emptied, an item removed), it calls reset() and the next save starts over.
class GrowingArchive {
public:
    GrowingArchive();
    ~GrowingArchive();
    GrowingArchive(const GrowingArchive&) = delete;
    GrowingArchive& operator=(const GrowingArchive&) = delete;

    Expected<Data> encode(const Coding& root, const std::vector<const Coding*>& stable);
    size_t stableCount() const { return m_stable.size(); }
    void reset();

private:
    std::unique_ptr<KeyedArchiver> m_archiver;
    std::unique_ptr<BinaryPropertyListWriter> m_writer;
    std::vector<const Coding*> m_stable;
    // The writer's object for each of the archiver's entries kept, and for each key written.
    std::vector<uint64_t> m_entryRefs;
    std::vector<uint64_t> m_keyRefs;
};

// How an object's key is stored: keys starting with '$' get one more, so they cannot clash with
// the archive's own "$class".
std::string keyedArchiveKey(std::string_view key);

Expected<Data> archiveRootObject(const Coding& root);
// An object that cannot be encoded never reaches the file: that is kept as the file's failed write
// (failedWrite), as a write the disk refused is.
Expected<void> archiveRootObjectToFile(const Coding& root, const std::string& path);

} // namespace platform

/*
 * Flattens a graph of coded objects and plain values into tables that are later written out as the
 * archive. An entry's index in m_entries is its UID, so a reference is just a number. An object's
 * encodeWithCoder calls back into the encode methods, which collect fields for the current nesting
 * level; objectUid then sorts those fields and moves them to m_fields. Repeated objects, strings,
 * numbers and class records are found again through maps. Once an error is recorded, fields are
 * dropped and objectUid and valueUid return 0.
 */
#include "platform/foundation/KeyedArchiver.h"

#include "platform/foundation/FileIO.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <iterator>

namespace platform {

namespace {

// Nesting of coded objects and plain trees beyond this is a runaway graph, not data.
constexpr int kMaxDepth = 512;

Array classChain(const std::string& className) {
    // A class is recorded with its ancestors. The two mutable containers have an immutable class
    // in between; any other name is recorded as a direct child of NSObject, so "NSDate" gives
    // {"NSDate", "NSObject"}.
    if (className == "NSMutableArray")
        return Array{"NSMutableArray", "NSArray", "NSObject"};
    if (className == "NSMutableDictionary")
        return Array{"NSMutableDictionary", "NSDictionary", "NSObject"};
    return Array{className, "NSObject"};
}

} // namespace

std::string keyedArchiveKey(std::string_view key) {
    std::string out;
    if (!key.empty() && key[0] == '$')
        out += '$';
    return out.append(key);
}

KeyedArchiver::KeyedArchiver() {
    // This must be the first entry: UID 0 then means nil, which is what objectUid returns for a
    // null pointer and valueUid for a Null value.
    appendPlain("$null");
    m_classKey = keyId("$class");
}

void KeyedArchiver::fail(std::string message) {
    if (!m_error)
        m_error = Error{EINVAL, "keyed archive: " + std::move(message)};
}

// Returns the index of a stored key name in m_keyNames, adding the name if it is new. The slot in
// the recent table comes from the text's address and length; another key that lands on the same
// slot overwrites it.
uint32_t KeyedArchiver::keyId(std::string_view archivedKey) {
    RecentKey& recent =
        m_recentKeys[((reinterpret_cast<uintptr_t>(archivedKey.data()) >> 3) ^ archivedKey.size()) %
                     m_recentKeys.size()];
    // Address and length alone prove nothing, as the memory may since hold other text: set()
    // passes a temporary string for keys starting with '$'. Comparing with the stored name makes a
    // stale slot miss instead of giving a wrong id.
    if (recent.data == archivedKey.data() && recent.size == archivedKey.size() &&
        std::string_view(m_keyNames[recent.id]) == archivedKey)
        return recent.id;
    uint32_t id = 0;
    if (auto it = m_keyIds.find(archivedKey); it != m_keyIds.end()) {
        id = it->second;
    } else {
        id = static_cast<uint32_t>(m_keyNames.size());
        // The map's key views the string inside the deque, not the caller's text, which may be
        // gone after the call. Adding at the end of a deque leaves references to its elements
        // valid, so earlier views hold.
        m_keyIds.emplace(m_keyNames.emplace_back(archivedKey), id);
    }
    recent = RecentKey{archivedKey.data(), archivedKey.size(), id};
    return id;
}

uint64_t KeyedArchiver::appendPlain(Value value) {
    m_entries.push_back(Entry{true, false, m_plain.size(), m_plain.size() + 1});
    m_plain.push_back(std::move(value));
    return m_entries.size() - 1;
}

// Sorts the ids by name, then inverts that order. With "$class", "b", "a" as ids 0, 1, 2 the
// sorted ids are 0, 2, 1, so "$class" ranks 0, "a" ranks 1 and "b" ranks 2.
void KeyedArchiver::rankKeys() {
    std::vector<uint32_t> order(m_keyNames.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [this](uint32_t a, uint32_t b) { return m_keyNames[a] < m_keyNames[b]; });
    m_keyRank.assign(order.size(), 0);
    for (uint32_t i = 0; i < order.size(); ++i)
        m_keyRank[order[i]] = i;
    m_rankedKeys = order.size();
}

// The fields in the order a dictionary keeps its keys; of a key set twice, the last value stays.
void KeyedArchiver::sortFields(std::vector<Field>& fields, size_t begin) {
    // Works on the tail of `fields` from `begin` on and leaves what is before it alone. The tail
    // may shrink, so a caller must read the end index afterwards.
    const size_t count = fields.size() - begin;
    const auto first = fields.begin() + std::ptrdiff_t(begin);
    // Objects of one class come one after another with the same keys in the same order: the
    // order found for the one before serves again.
    const bool sameKeys = count == m_lastKeys.size() &&
                          std::equal(m_lastKeys.begin(), m_lastKeys.end(), first,
                                     [](uint32_t key, const Field& field) { return key == field.key; });
    if (!sameKeys) {
        m_lastKeys.clear();
        for (auto i = first; i < fields.end(); ++i)
            m_lastKeys.push_back(i->key);
        rankNewKeys();
        const auto less = [this](uint32_t a, uint32_t b) {
            // Ranks exist for ids below m_rankedKeys; a pair with a newer id is compared by name,
            // which gives the same order.
            if (a < m_rankedKeys && b < m_rankedKeys)
                return m_keyRank[a] < m_keyRank[b];
            return m_keyNames[a] < m_keyNames[b];
        };
        // Places of the fields, sorted stably by key. Objects have a handful of keys, so an
        // insertion sort beats a general one.
        std::vector<uint32_t> order(count);
        for (uint32_t i = 0; i < count; ++i)
            order[i] = i;
        const auto byKey = [&](uint32_t a, uint32_t b) { return less(m_lastKeys[a], m_lastKeys[b]); };
        // Both sorts must be stable: of two fields with one key, the later has to stay behind the
        // earlier for the loop below to keep the right one.
        if (count > 32) {
            std::stable_sort(order.begin(), order.end(), byKey);
        } else {
            for (size_t i = 1; i < count; ++i)
                for (size_t j = i; j > 0 && byKey(order[j], order[j - 1]); --j)
                    std::swap(order[j], order[j - 1]);
        }
        m_lastOrder.clear();
        for (size_t i = 0; i < count; ++i) {
            // Equal keys are neighbours now, and each but the last is skipped. For keys "b", "a",
            // "b" at places 0, 1, 2 the sorted places are 1, 0, 2, and m_lastOrder becomes 1, 2.
            if (i + 1 < count && m_lastKeys[order[i + 1]] == m_lastKeys[order[i]])
                continue;
            m_lastOrder.push_back(order[i]);
        }
    }
    m_sorted.clear();
    for (uint32_t from : m_lastOrder)
        m_sorted.push_back(first[from]);
    fields.resize(begin);
    fields.insert(fields.end(), m_sorted.begin(), m_sorted.end());
}

// New keys are ranked at once while there are few, and then only when their number has doubled,
// so that a stream of new names costs no more than sorting them once; until then they compare by
// name.
void KeyedArchiver::rankNewKeys() {
    // With 256 names ranked, further names are compared as text until there are 512, when all are
    // ranked again.
    if (m_rankedKeys < m_keyNames.size() &&
        (m_keyNames.size() <= 256 || m_keyNames.size() >= 2 * m_rankedKeys))
        rankKeys();
}

// Adds a finished record for an array, dictionary or date. Its arguments, with the class record
// and lists they create, are evaluated before the body runs, so those tables are complete when
// this entry gets its UID.
uint64_t KeyedArchiver::appendObject(std::initializer_list<Field> fields) {
    const size_t begin = m_fields.size();
    m_fields.insert(m_fields.end(), fields);
    sortFields(m_fields, begin);
    m_entries.push_back(Entry{false, false, begin, m_fields.size()});
    return m_entries.size() - 1;
}

uint64_t KeyedArchiver::list(const std::vector<uint64_t>& uids) {
    m_lists.push_back(List{m_listItems.size(), uids.size()});
    m_listItems.insert(m_listItems.end(), uids.begin(), uids.end());
    return m_lists.size() - 1;
}

void KeyedArchiver::set(std::string_view key, Field field) {
    // A field belongs to the object now being encoded, so a call outside encodeWithCoder (depth 0)
    // has nowhere to go and is dropped.
    if (m_error || m_depth == 0)
        return;
    field.key = !key.empty() && key[0] == '$' ? keyId(keyedArchiveKey(key)) : keyId(key);
    m_pending[size_t(m_depth) - 1].push_back(field);
}

void KeyedArchiver::encodeInt32(std::string_view key, int32_t value) {
    encodeInt64(key, value);
}
// The bits are kept unsigned and cast back on output, so negative numbers survive: -1 is
// UINT64_MAX in the field and -1 again when written.
void KeyedArchiver::encodeInt64(std::string_view key, int64_t value) {
    set(key, Field{static_cast<uint64_t>(value), 0, Field::Kind::Integer});
}
void KeyedArchiver::encodeFloat(std::string_view key, float value) {
    encodeDouble(key, value);
}
void KeyedArchiver::encodeDouble(std::string_view key, double value) {
    set(key, Field{std::bit_cast<uint64_t>(value), 0, Field::Kind::Real});
}
void KeyedArchiver::encodeBool(std::string_view key, bool value) {
    set(key, Field{value ? 1u : 0u, 0, Field::Kind::Boolean});
}

void KeyedArchiver::encodeValue(std::string_view key, const Value& value) {
    uint64_t uid = valueUid(value, 0);
    set(key, Field{uid, 0, Field::Kind::Uid});
}

void KeyedArchiver::encodeObject(std::string_view key, const Coding* object) {
    // This may run the other object's encodeWithCoder and fill a deeper list; m_depth is back at
    // the current level by the time the field is set.
    uint64_t uid = objectUid(object);
    set(key, Field{uid, 0, Field::Kind::Uid});
}

void KeyedArchiver::encodeObjects(std::string_view key, const std::vector<const Coding*>& objects) {
    std::vector<uint64_t> refs;
    refs.reserve(objects.size());
    for (const Coding* object : objects) {
        if (!object) {
            fail("an array cannot hold nil (key \"" + std::string(key) + "\")");
            return;
        }
        refs.push_back(objectUid(object));
    }
    uint64_t array = appendObject({Field{list(refs), keyId("NS.objects"), Field::Kind::UidList},
                                   Field{classUid("NSMutableArray"), m_classKey, Field::Kind::Uid}});
    set(key, Field{array, 0, Field::Kind::Uid});
}

uint64_t KeyedArchiver::classUid(const std::string& className) {
    auto it = m_classUids.find(className);
    if (it != m_classUids.end())
        return it->second;
    uint64_t uid = appendPlain(Dictionary{{"$classname", className}, {"$classes", classChain(className)}});
    m_classUids.emplace(className, uid);
    if (m_checkpoint)
        m_newClasses.push_back(className);
    return uid;
}

// Returns the object's UID, encoding it first if its address is new. The entry and the map record
// are made before encodeWithCoder runs, so an object met again inside itself is found with
// `encoding` still set.
uint64_t KeyedArchiver::objectUid(const Coding* object) {
    if (!object || m_error)
        return 0;
    if (!m_stableRuns.empty())
        if (auto uid = stableUid(object))
            return *uid;
    if (auto it = m_objectUids.find(object); it != m_objectUids.end()) {
        if (m_entries[it->second].encoding)
            fail("a " + object->className() + " contains itself; cycles cannot be archived");
        return it->second;
    }
    if (m_depth >= kMaxDepth) {
        fail("objects nested too deep");
        return 0;
    }
    // Taken before the children get theirs, so a parent precedes the objects first met inside it.
    // The root of a fresh archiver is entry 1, right after "$null".
    const uint64_t uid = m_entries.size();
    m_entries.push_back(Entry{false, true, 0, 0});
    m_objectUids.emplace(object, uid);
    if (m_checkpoint)
        m_newObjects.push_back(object);
    if (m_pending.size() <= size_t(m_depth))
        m_pending.emplace_back();
    ++m_depth;
    object->encodeWithCoder(*this);
    --m_depth;
    m_entries[uid].encoding = false;
    // Looked up only now: nested objects may have grown m_pending, which would leave an earlier
    // reference dangling.
    std::vector<Field>& fields = m_pending[size_t(m_depth)];
    fields.push_back(Field{classUid(object->className()), m_classKey, Field::Kind::Uid});
    sortFields(fields, 0);
    // Read after the children have stored their own fields, so this object's run in m_fields is
    // unbroken.
    m_entries[uid].begin = m_fields.size();
    m_fields.insert(m_fields.end(), fields.begin(), fields.end());
    m_entries[uid].end = m_fields.size();
    fields.clear();
    return uid;
}

size_t KeyedArchiver::NumberKeyHash::operator()(const NumberKey& key) const {
    // Reals differ mostly in their high bits: mix them all down.
    uint64_t h = key.bits + static_cast<uint64_t>(key.type) * 0x9E3779B97F4A7C15ull;
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
    return static_cast<size_t>(h ^ (h >> 31));
}

// Numbers are equal when type and bits are: true, 1 and 1.0 get three entries, 0.0 and -0.0 get
// two, and a NaN matches one with the same bits.
uint64_t KeyedArchiver::sharedNumber(Value::Type type, uint64_t bits, const Value& value) {
    auto [it, inserted] = m_numberUids.try_emplace(NumberKey{type, bits}, 0);
    if (inserted) {
        it->second = appendPlain(value);
        if (m_checkpoint)
            m_newNumbers.push_back(NumberKey{type, bits});
    }
    return it->second;
}

uint64_t KeyedArchiver::sharedString(const std::string& text) {
    if (auto it = m_stringUids.find(text); it != m_stringUids.end())
        return it->second;
    const uint64_t uid = appendPlain(text);
    m_stringUids.emplace(text, uid);
    if (m_checkpoint)
        m_newStrings.push_back(text);
    return uid;
}

// Plain values become the objects the platform would make of them: strings and numbers stored
// directly, dates as NSDate, arrays and dictionaries as their mutable classes.
uint64_t KeyedArchiver::valueUid(const Value& value, int depth) {
    if (m_error)
        return 0;
    // This depth counts the levels of one plain tree from 0, apart from m_depth, which counts
    // coded objects.
    if (depth >= kMaxDepth) {
        fail("values nested too deep");
        return 0;
    }
    switch (value.type()) {
    case Value::Type::Null:
        return 0;
    case Value::Type::Boolean:
        return sharedNumber(value.type(), value.asBoolean() ? 1 : 0, value);
    case Value::Type::Integer:
        return sharedNumber(value.type(), static_cast<uint64_t>(value.asInteger()), value);
    case Value::Type::Real:
        return sharedNumber(value.type(), std::bit_cast<uint64_t>(value.asReal()), value);
    case Value::Type::String:
        return sharedString(value.asString());
    case Value::Type::Data:
        return appendPlain(value);
    case Value::Type::Date:
        return appendObject({Field{std::bit_cast<uint64_t>(value.asDate().timeIntervalSinceReferenceDate()),
                                   keyId("NS.time"), Field::Kind::Real},
                             Field{classUid("NSDate"), m_classKey, Field::Kind::Uid}});
    case Value::Type::Array: {
        std::vector<uint64_t> refs;
        refs.reserve(value.asArray().size());
        for (const Value& item : value.asArray())
            refs.push_back(valueUid(item, depth + 1));
        return appendObject({Field{list(refs), keyId("NS.objects"), Field::Kind::UidList},
                             Field{classUid("NSMutableArray"), m_classKey, Field::Kind::Uid}});
    }
    case Value::Type::Dictionary: {
        std::vector<uint64_t> keys;
        std::vector<uint64_t> objects;
        // Keys and objects are parallel lists, and a key shares its entry with an equal string
        // value. For {"a": 1, "b": "a"} with 2 as the next free UID, "a" gets 2, the number 3 and
        // "b" 4, so keys are [2, 4] and objects [3, 2].
        for (const auto& [key, item] : value.asDictionary()) {
            keys.push_back(valueUid(Value(key), depth + 1));
            objects.push_back(valueUid(item, depth + 1));
        }
        return appendObject({Field{list(keys), keyId("NS.keys"), Field::Kind::UidList},
                             Field{list(objects), keyId("NS.objects"), Field::Kind::UidList},
                             Field{classUid("NSMutableDictionary"), m_classKey, Field::Kind::Uid}});
    }
    case Value::Type::Decimal:
        fail("a decimal number cannot be archived as a plain value");
        return 0;
    case Value::Type::Uid:
        fail("a UID cannot be archived as a plain value");
        return 0;
    }
    return 0;
}

Expected<uint64_t> KeyedArchiver::encodeRoot(const Coding& root) {
    // The error is tested once the walk is over, because a failing encoder does not unwind the
    // ones around it.
    uint64_t rootUid = objectUid(&root);
    if (m_error)
        return *m_error;
    return rootUid;
}

Expected<Data> archiveRootObject(const Coding& root) {
    KeyedArchiver archiver;
    auto bytes = archiver.finishEncoding(root);
    if (!bytes)
        warn("Could not archive a " + root.className() + ": " + bytes.error().message);
    return bytes;
}

Expected<void> archiveRootObjectToFile(const Coding& root, const std::string& path) {
    auto bytes = archiveRootObject(root);
    if (!bytes) {
        Error failed{bytes.error().code, path + ": " + bytes.error().message};
        noteFailedWrite(path, failed);
        return failed;
    }
    return writeFileAtomically(path, std::move(*bytes));
}

} // namespace platform

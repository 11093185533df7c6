#include "platform/foundation/KeyedArchiver.h"

#include "platform/foundation/FileIO.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

#include <bit>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// Nesting of coded objects and plain trees beyond this is a runaway graph, not data.
constexpr int kMaxDepth = 512;

Array classChain(const std::string& className) {
    if (className == "NSMutableArray")
        return Array{"NSMutableArray", "NSArray", "NSObject"};
    if (className == "NSMutableDictionary")
        return Array{"NSMutableDictionary", "NSDictionary", "NSObject"};
    return Array{className, "NSObject"};
}

} // namespace

std::string keyedArchiveKey(std::string_view key) {
    return !key.empty() && key[0] == '$' ? "$" + std::string(key) : std::string(key);
}

KeyedArchiver::KeyedArchiver() {
    m_objects.emplace_back("$null");
}

void KeyedArchiver::fail(std::string message) {
    if (!m_error)
        m_error = Error{EINVAL, "keyed archive: " + std::move(message)};
}

uint64_t KeyedArchiver::append(Value object) {
    m_objects.push_back(std::move(object));
    return m_objects.size() - 1;
}

void KeyedArchiver::set(std::string_view key, Value value) {
    if (m_error || !m_objects[m_current].isDictionary())
        return;
    m_objects[m_current].asDictionary().insert_or_assign(keyedArchiveKey(key), std::move(value));
}

void KeyedArchiver::encodeInt32(std::string_view key, int32_t value) {
    set(key, Value(value));
}
void KeyedArchiver::encodeInt64(std::string_view key, int64_t value) {
    set(key, Value(value));
}
void KeyedArchiver::encodeFloat(std::string_view key, float value) {
    set(key, Value(value));
}
void KeyedArchiver::encodeDouble(std::string_view key, double value) {
    set(key, Value(value));
}
void KeyedArchiver::encodeBool(std::string_view key, bool value) {
    set(key, Value(value));
}

void KeyedArchiver::encodeValue(std::string_view key, const Value& value) {
    uint64_t uid = valueUid(value, 0);
    set(key, Uid{uid});
}

void KeyedArchiver::encodeObject(std::string_view key, const Coding* object) {
    uint64_t uid = objectUid(object);
    set(key, Uid{uid});
}

void KeyedArchiver::encodeObjects(std::string_view key, const std::vector<const Coding*>& objects) {
    Array refs;
    refs.reserve(objects.size());
    for (const Coding* object : objects) {
        if (!object) {
            fail("an array cannot hold nil (key \"" + std::string(key) + "\")");
            return;
        }
        refs.emplace_back(Uid{objectUid(object)});
    }
    uint64_t array =
        append(Dictionary{{"NS.objects", std::move(refs)}, {"$class", Uid{classUid("NSMutableArray")}}});
    set(key, Uid{array});
}

uint64_t KeyedArchiver::classUid(const std::string& className) {
    auto it = m_classUids.find(className);
    if (it != m_classUids.end())
        return it->second;
    uint64_t uid = append(Dictionary{{"$classname", className}, {"$classes", classChain(className)}});
    m_classUids.emplace(className, uid);
    return uid;
}

uint64_t KeyedArchiver::objectUid(const Coding* object) {
    if (!object || m_error)
        return 0;
    if (auto it = m_objectUids.find(object); it != m_objectUids.end()) {
        if (m_encoding.count(object))
            fail("a " + object->className() + " contains itself; cycles cannot be archived");
        return it->second;
    }
    if (m_depth >= kMaxDepth) {
        fail("objects nested too deep");
        return 0;
    }
    const uint64_t uid = append(Dictionary{});
    m_objectUids.emplace(object, uid);
    m_encoding.insert(object);
    const size_t saved = m_current;
    m_current = uid;
    ++m_depth;
    object->encodeWithCoder(*this);
    --m_depth;
    m_current = saved;
    m_encoding.erase(object);
    const uint64_t cls = classUid(object->className());
    m_objects[uid].asDictionary()["$class"] = Uid{cls};
    return uid;
}

uint64_t KeyedArchiver::sharedScalar(std::string key, Value value) {
    auto [it, inserted] = m_scalarUids.try_emplace(std::move(key), 0);
    if (inserted)
        it->second = append(std::move(value));
    return it->second;
}

// Plain values become the objects the platform would make of them: strings and numbers stored
// directly, dates as NSDate, arrays and dictionaries as their mutable classes.
uint64_t KeyedArchiver::valueUid(const Value& value, int depth) {
    if (m_error)
        return 0;
    if (depth >= kMaxDepth) {
        fail("values nested too deep");
        return 0;
    }
    switch (value.type()) {
    case Value::Type::Null:
        return 0;
    case Value::Type::Boolean:
        return sharedScalar(value.asBoolean() ? "b1" : "b0", value);
    case Value::Type::Integer:
        return sharedScalar("i" + std::to_string(value.asInteger()), value);
    case Value::Type::Real:
        return sharedScalar("r" + std::to_string(std::bit_cast<uint64_t>(value.asReal())), value);
    case Value::Type::String:
        return sharedScalar("s" + value.asString(), value);
    case Value::Type::Data:
        return append(value);
    case Value::Type::Date:
        return append(Dictionary{{"NS.time", value.asDate().timeIntervalSinceReferenceDate()},
                                 {"$class", Uid{classUid("NSDate")}}});
    case Value::Type::Array: {
        Array refs;
        refs.reserve(value.asArray().size());
        for (const Value& item : value.asArray())
            refs.emplace_back(Uid{valueUid(item, depth + 1)});
        return append(
            Dictionary{{"NS.objects", std::move(refs)}, {"$class", Uid{classUid("NSMutableArray")}}});
    }
    case Value::Type::Dictionary: {
        Array keys;
        Array objects;
        for (const auto& [key, item] : value.asDictionary()) {
            keys.emplace_back(Uid{valueUid(Value(key), depth + 1)});
            objects.emplace_back(Uid{valueUid(item, depth + 1)});
        }
        return append(Dictionary{{"NS.keys", std::move(keys)},
                                 {"NS.objects", std::move(objects)},
                                 {"$class", Uid{classUid("NSMutableDictionary")}}});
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

Expected<Value> KeyedArchiver::finish(const Coding& root) {
    uint64_t rootUid = objectUid(&root);
    if (m_error)
        return *m_error;
    // Built key by key: an initializer list would copy every object.
    Dictionary archive;
    archive["$archiver"] = "NSKeyedArchiver";
    archive["$version"] = 100000;
    archive["$top"] = Dictionary{{"root", Uid{rootUid}}};
    archive["$objects"] = std::move(m_objects);
    return Value(std::move(archive));
}

Expected<Data> archiveRootObject(const Coding& root) {
    KeyedArchiver archiver;
    auto tree = archiver.finish(root);
    if (!tree) {
        log("Could not archive a " + root.className() + ": " + tree.error().message);
        return tree.error();
    }
    return serializePropertyList(*tree, PropertyListFormat::Binary);
}

Expected<void> archiveRootObjectToFile(const Coding& root, const std::string& path) {
    auto bytes = archiveRootObject(root);
    if (!bytes)
        return Error{bytes.error().code, path + ": " + bytes.error().message};
    return writeFileAtomically(path, *bytes);
}

} // namespace platform

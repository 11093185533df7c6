/*
 * Rebuilds objects and plain values from a parsed keyed archive. The constructor checks the outer
 * structure; decodeRootObject then follows the root reference through objectAt, which runs the
 * class's registered factory with m_current set to that object's record. The factory calls the
 * decode methods, which read fields from m_current and go back to objectAt or valueAt for
 * references. m_state marks entries in progress and done, so cycles are caught and shared objects
 * are built once. The first error is kept and later decoding gives empty results, so failed() has
 * to be checked at the end, as unarchiveRootObject does.
 */
#include "platform/foundation/KeyedUnarchiver.h"

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/PropertyList.h"

#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <unordered_set>

namespace platform {

namespace {

// Bounds the recursion of objectAt and of valueAt, each with its own count, so that very deep
// nesting ends in an error.
constexpr int kMaxDepth = 512;

struct Registry {
    std::mutex mutex;
    std::map<std::string, KeyedUnarchiver::Factory, std::less<>> factories;
};

Registry& registry() {
    // Built on first use, so a class may be registered from a static initializer in another source
    // file, whatever order these run in.
    static Registry instance;
    return instance;
}

KeyedUnarchiver::Factory factoryFor(const std::string& className) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.factories.find(className);
    // A copy is returned and the lock released before the factory runs: a factory may decode
    // nested objects, which comes back here, and one thread must not lock a std::mutex twice.
    return it == r.factories.end() ? nullptr : it->second;
}

// Names that valueAt decodes itself. objectAt reports them as plain before it looks for a factory,
// so one registered under such a name is not used.
bool isPlainClass(std::string_view name) {
    for (std::string_view plain : {"NSArray", "NSMutableArray", "NSDictionary", "NSMutableDictionary",
                                   "NSDate", "NSString", "NSMutableString", "NSData", "NSMutableData"})
        if (name == plain)
            return true;
    return false;
}

const Value* lookup(const Dictionary& dictionary, std::string_view key) {
    auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &it->second;
}

std::string describe(const Value& entry) {
    return std::string(Value::typeName(entry.type()));
}

} // namespace

void KeyedUnarchiver::registerClass(const std::string& className, Factory factory) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Registering a name again replaces its factory for the objects decoded from then on.
    r.factories.insert_or_assign(className, std::move(factory));
}

KeyedUnarchiver::KeyedUnarchiver(Value archive) : m_archive(std::move(archive)) {
    const Value* archiver = m_archive.find("$archiver");
    const Value* version = m_archive.find("$version");
    const Value* top = m_archive.find("$top");
    const Value* objects = m_archive.find("$objects");
    if (!archiver || !archiver->isString() || archiver->asString() != "NSKeyedArchiver") {
        fail("not a keyed archive (no \"$archiver\": \"NSKeyedArchiver\")");
        return;
    }
    if (!version || !version->isInteger()) {
        fail("no \"$version\"");
        return;
    }
    if (!top || !top->isDictionary() || !objects || !objects->isArray() || objects->asArray().empty()) {
        fail("no \"$top\" or \"$objects\"");
        return;
    }
    // Points into m_archive, which therefore has to stay in place and unchanged while decoding
    // goes on.
    m_objects = &objects->asArray();
    m_decoded.resize(m_objects->size());
    // 0 means not decoded, 1 in progress, 2 done with the result in m_decoded.
    m_state.assign(m_objects->size(), 0);
    // Plain trees are copied out for every reference; cap the copying so that shared entries
    // cannot make a small file expand without bound. Trees whose containers are not shared need
    // one value per reference, which the count below covers.
    uint64_t references = m_objects->size();
    for (const Value& entry : *m_objects)
        for (const char* list : {"NS.objects", "NS.keys"})
            if (const Value* items = entry.find(list); items && items->isArray())
                references += items->asArray().size();
    // For example, 10 entries with one list of 4 items give 14 references and a budget of 65536 +
    // 28 = 65564 values, shared by all decodeValue calls on this archive.
    m_budget = (uint64_t(1) << 16) + 2 * references;
}

void KeyedUnarchiver::fail(std::string message) {
    if (!m_error)
        m_error = Error{EINVAL, "keyed archive: " + std::move(message)};
}

void KeyedUnarchiver::wrongType(std::string_view key, const std::string& found) {
    fail("key \"" + std::string(key) + "\" holds a " + found + ", not the type asked for");
}

void KeyedUnarchiver::dropElement(std::string_view key, const std::string& found) {
    warn("Keyed archive: dropped a " + found + " of the wrong type from \"" + std::string(key) + "\"");
}

std::shared_ptr<Coding> KeyedUnarchiver::decodeRootObject() {
    if (failed())
        return nullptr;
    const Value* root = m_archive.find("$top")->find("root");
    if (!root || !root->isUid()) {
        fail("no root object in \"$top\"");
        return nullptr;
    }
    std::string plainKind;
    // plainKind tells apart the two null results that carry no error: it names the type of a plain
    // entry and stays empty for nil.
    auto object = objectAt(root->asUid().value, plainKind);
    if (!plainKind.empty())
        fail("the root is a " + plainKind + ", not a coded object");
    else if (!object && !failed())
        fail("the root object is nil");
    return failed() ? nullptr : object;
}

const Value* KeyedUnarchiver::find(std::string_view key) const {
    // m_current is the record of the object whose factory is running; outside a factory there is
    // none, and each key reads as missing.
    if (failed() || !m_current)
        return nullptr;
    // Only keys starting with '$' are stored under another name; spare the others a copy.
    auto it = !key.empty() && key[0] == '$' ? m_current->find(keyedArchiveKey(key)) : m_current->find(key);
    return it == m_current->end() ? nullptr : &it->second;
}

bool KeyedUnarchiver::containsKey(std::string_view key) const {
    return find(key) != nullptr;
}

// The number under the key, stored inline or (as an NSNumber) by reference.
const Value* KeyedUnarchiver::number(std::string_view key) {
    const Value* value = find(key);
    if (value && value->isUid()) {
        uint64_t uid = value->asUid().value;
        if (uid >= m_objects->size()) {
            fail("key \"" + std::string(key) + "\" refers to entry " + std::to_string(uid) +
                 ", out of range");
            return nullptr;
        }
        value = &(*m_objects)[uid];
    }
    if (value && !value->isNumber() && !value->isBoolean()) {
        wrongType(key, describe(*value));
        return nullptr;
    }
    return value;
}

// A missing key gives 0 without an error; containsKey tells that apart from a stored 0.
int64_t KeyedUnarchiver::decodeInt64(std::string_view key) {
    const Value* value = number(key);
    if (!value)
        return 0;
    if (value->isReal()) {
        // The test is a negated range so that NaN, for which both comparisons are false, is
        // refused too. The upper bound is 2^63 itself and excluded, because the largest int64_t
        // has no exact double.
        double d = value->asReal();
        // Checked before converting: an out-of-range conversion is undefined.
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) {
            fail("key \"" + std::string(key) + "\" holds a real outside the integer range");
            return 0;
        }
    }
    return value->integerValue();
}

int32_t KeyedUnarchiver::decodeInt32(std::string_view key) {
    // 3000000000 passes decodeInt64 but is above the 32-bit maximum of 2147483647, so it is an
    // error rather than a wrapped number. A failure in decodeInt64 arrives here as 0 and passes
    // through.
    int64_t v = decodeInt64(key);
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
        fail("key \"" + std::string(key) + "\" holds " + std::to_string(v) + ", too large for 32 bits");
        return 0;
    }
    return static_cast<int32_t>(v);
}

double KeyedUnarchiver::decodeDouble(std::string_view key) {
    const Value* value = number(key);
    return value ? value->numberValue() : 0.0;
}

float KeyedUnarchiver::decodeFloat(std::string_view key) {
    // Infinities and NaN skip the check and convert as they are; 1e39 is finite but above float's
    // maximum of about 3.4e38, so it becomes infinity.
    double d = decodeDouble(key);
    // Beyond float's range the conversion is undefined; the platform gives infinity.
    if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
        return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

bool KeyedUnarchiver::decodeBool(std::string_view key) {
    const Value* value = number(key);
    return value ? value->boolValue() : false;
}

Value KeyedUnarchiver::decodeValue(std::string_view key) {
    const Value* value = find(key);
    if (!value)
        return Value();
    // A value stored inline is returned as it stands; a reference is expanded, and each call makes
    // a new copy of the tree.
    if (!value->isUid())
        return *value;
    Value out = valueAt(value->asUid().value, 0);
    // Returned by name, so a long list is moved out rather than copied whole.
    if (failed())
        return Value();
    return out;
}

std::shared_ptr<Coding> KeyedUnarchiver::decodeObject(std::string_view key) {
    const Value* value = find(key);
    if (!value)
        return nullptr;
    if (!value->isUid()) {
        wrongType(key, describe(*value));
        return nullptr;
    }
    std::string plainKind;
    auto object = objectAt(value->asUid().value, plainKind);
    // objectAt gives null without an error for a plain entry; here that becomes an error, while a
    // nil reference just returns null.
    if (!plainKind.empty())
        wrongType(key, plainKind);
    return failed() ? nullptr : object;
}

std::vector<std::shared_ptr<Coding>> KeyedUnarchiver::decodeObjects(std::string_view key) {
    std::vector<std::shared_ptr<Coding>> out;
    const Value* value = find(key);
    // A nil list reads like a missing one, as a nil object does.
    if (!value || (value->isUid() && value->asUid().value == 0))
        return out;
    std::string className;
    const Dictionary* record = value->isUid() ? objectRecord(value->asUid().value, className) : nullptr;
    if (failed())
        return out;
    const Value* items = record && (className == "NSArray" || className == "NSMutableArray")
                             ? lookup(*record, "NS.objects")
                             : nullptr;
    if (!items || !items->isArray()) {
        wrongType(key, className.empty() ? describe(*value) : className);
        return out;
    }
    // A list of objects holds each object once. A damaged file can name one entry over and over, and
    // every repeat would count again (a day's steps multiplied by the laps it repeats) and be
    // written out again in full.
    std::unordered_set<uint64_t> seen;
    size_t repeats = 0;
    for (const Value& item : items->asArray()) {
        if (!item.isUid()) {
            fail("array \"" + std::string(key) + "\" holds a " + describe(item) + " instead of a reference");
            return {};
        }
        // Repeats are judged by UID, before decoding: references 5, 6, 5 give two objects and one
        // repeat. Two entries with equal contents are both kept.
        if (!seen.insert(item.asUid().value).second) {
            ++repeats;
            continue;
        }
        std::string plainKind;
        auto object = objectAt(item.asUid().value, plainKind);
        if (failed())
            return {};
        // A nil or plain element costs only itself and is dropped with a warning, while one that
        // fails to decode, such as an object of an unknown class, has already failed the whole
        // list above.
        if (!object) {
            dropElement(key, plainKind.empty() ? "nil" : plainKind);
            continue;
        }
        out.push_back(std::move(object));
    }
    if (repeats)
        warn("Keyed archive: \"" + std::string(key) + "\" named objects it already held " +
             std::to_string(repeats) + " more times; each is kept once");
    return out;
}

// The entry's keys and class name, for entries that are objects with a "$class".
const Dictionary* KeyedUnarchiver::objectRecord(uint64_t uid, std::string& className) {
    // There are three outcomes: a record with className set; null without an error for an entry
    // that is no dictionary, such as a string or a number; null with an error when the reference
    // or the class record is malformed. Callers test failed() to tell the last two apart.
    className.clear();
    if (uid >= m_objects->size()) {
        fail("reference to entry " + std::to_string(uid) + ", out of range");
        return nullptr;
    }
    const Value& entry = (*m_objects)[uid];
    if (!entry.isDictionary())
        return nullptr;
    const Value* cls = entry.find("$class");
    if (!cls || !cls->isUid() || cls->asUid().value >= m_objects->size()) {
        fail("entry " + std::to_string(uid) + " has no valid \"$class\"");
        return nullptr;
    }
    const Value* name = (*m_objects)[cls->asUid().value].find("$classname");
    if (!name || !name->isString()) {
        fail("entry " + std::to_string(uid) + " refers to a class record without \"$classname\"");
        return nullptr;
    }
    className = name->asString();
    return &entry.asDictionary();
}

std::shared_ptr<Coding> KeyedUnarchiver::objectAt(uint64_t uid, std::string& plainKind) {
    plainKind.clear();
    if (failed() || uid == 0)
        return nullptr;
    std::string className;
    // This comes first because it also checks uid against the table; m_state and m_decoded have
    // the same length and are indexed below without a check.
    const Dictionary* record = objectRecord(uid, className);
    if (failed())
        return nullptr;
    if (!record || isPlainClass(className)) {
        plainKind = record ? className : describe((*m_objects)[uid]);
        return nullptr;
    }
    // A second reference gets the same shared_ptr, so objects that were shared when archived are
    // shared again.
    if (m_state[uid] == 2)
        return m_decoded[uid];
    if (m_state[uid] == 1) {
        fail("a " + className + " contains itself (entry " + std::to_string(uid) + ")");
        return nullptr;
    }
    Factory factory = factoryFor(className);
    if (!factory) {
        fail("unknown class \"" + className + "\"");
        return nullptr;
    }
    if (m_depth >= kMaxDepth) {
        fail("objects nested too deep");
        return nullptr;
    }
    // Marked before the factory runs, so that a reference back to this entry from inside it meets
    // the cycle test above.
    m_state[uid] = 1;
    const Dictionary* saved = m_current;
    m_current = record;
    ++m_depth;
    auto object = factory(*this);
    --m_depth;
    // The outer factory may read more keys after this nested object, so its own record has to be
    // current again.
    m_current = saved;
    m_state[uid] = 2;
    m_decoded[uid] = failed() ? nullptr : object;
    return m_decoded[uid];
}

// Copies out the plain tree under an entry. Nothing is cached: an entry referenced twice is
// expanded twice, and each visit takes one from m_budget, except for nil, which returns before the
// count.
Value KeyedUnarchiver::valueAt(uint64_t uid, int depth) {
    if (failed() || uid == 0)
        return Value();
    if (m_budget == 0) {
        fail("too many values after expanding shared references");
        return Value();
    }
    --m_budget;
    if (depth >= kMaxDepth) {
        fail("values nested too deep");
        return Value();
    }
    std::string className;
    const Dictionary* record = objectRecord(uid, className);
    if (failed())
        return Value();
    const Value& entry = (*m_objects)[uid];
    if (!record) {
        if (entry.isUid() || entry.isDictionary() || entry.isArray() || entry.isNull()) {
            fail("entry " + std::to_string(uid) + " is a bare " + describe(entry) + ", not an object");
            return Value();
        }
        return entry;
    }
    if (m_state[uid] == 1) {
        fail("a " + className + " contains itself (entry " + std::to_string(uid) + ")");
        return Value();
    }
    const auto field = [&](const char* name) { return lookup(*record, name); };
    const auto refs = [&](const Value* list, Array& out) {
        if (!list || !list->isArray()) {
            fail("a " + className + " without its items (entry " + std::to_string(uid) + ")");
            return false;
        }
        out.reserve(list->asArray().size());
        for (const Value& item : list->asArray()) {
            if (!item.isUid()) {
                fail("a " + className + " holds a " + describe(item) + " instead of a reference");
                return false;
            }
            out.push_back(valueAt(item.asUid().value, depth + 1));
            if (failed())
                return false;
        }
        return true;
    };
    // The mark lasts only while this entry is being expanded. Putting the old state back lets one
    // array appear twice side by side, which is no cycle, while meeting it inside itself is still
    // caught.
    const uint8_t previous = m_state[uid];
    m_state[uid] = 1;
    Value out;
    if (className == "NSDate") {
        const Value* time = field("NS.time");
        if (time && time->isNumber())
            out = Date(time->numberValue());
        else
            fail("an NSDate without \"NS.time\"");
    } else if (className == "NSArray" || className == "NSMutableArray") {
        Array items;
        if (refs(field("NS.objects"), items))
            out = std::move(items);
    } else if (className == "NSDictionary" || className == "NSMutableDictionary") {
        Array keys;
        Array items;
        if (refs(field("NS.keys"), keys) && refs(field("NS.objects"), items)) {
            Dictionary dictionary;
            // The lists are parallel: keys[i] belongs to items[i]. Unequal lengths set the error,
            // which keeps the loop below from starting, so items[i] stays in range. Of a repeated
            // key the last item stays.
            if (keys.size() != items.size())
                fail("an NSDictionary with " + std::to_string(keys.size()) + " keys and " +
                     std::to_string(items.size()) + " objects");
            for (size_t i = 0; i < keys.size() && !failed(); ++i) {
                if (!keys[i].isString())
                    fail("an NSDictionary key is a " + describe(keys[i]) + ", not a string");
                else
                    dictionary.insert_or_assign(keys[i].asString(), std::move(items[i]));
            }
            out = std::move(dictionary);
        }
    } else if (className == "NSString" || className == "NSMutableString" || className == "NSData" ||
               className == "NSMutableData") {
        const bool isString = className.find("String") != std::string::npos;
        const Value* inner = field(isString ? "NS.string" : "NS.data");
        if (inner && (isString ? inner->isString() : inner->isData()))
            out = *inner;
        else
            fail("a " + className + " without its contents");
    } else if (factoryFor(className)) {
        // A registered class is known but is read with decodeObject; the separate branch gives
        // that mistake its own message.
        fail("entry " + std::to_string(uid) + " is a " + className + " object, not a plain value");
    } else {
        fail("unknown class \"" + className + "\"");
    }
    m_state[uid] = previous;
    if (failed())
        return Value();
    return out;
}

Expected<std::shared_ptr<Coding>> unarchiveRootObject(const uint8_t* bytes, size_t size) {
    auto tree = parsePropertyList(bytes, size, kLongestArchivedArray);
    if (!tree)
        return Error{tree.error().code, "keyed archive: " + tree.error().message};
    KeyedUnarchiver unarchiver(std::move(*tree));
    auto root = unarchiver.decodeRootObject();
    if (unarchiver.failed()) {
        // A diagnostic: the caller knows which file it was and warns, once, naming it.
        log("Could not unarchive: " + unarchiver.error()->message);
        return *unarchiver.error();
    }
    // The root is held by shared_ptr, so it outlives the unarchiver and the parsed tree, which
    // both end with this function.
    return root;
}

} // namespace platform

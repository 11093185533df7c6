/*
 * Builds the list in one growing byte buffer and lays it out as a finished document at the end.
 * Each add encodes at the end of m_bytes, then either records the start as a new object or, for a
 * scalar stored before, cuts the bytes off and returns the earlier reference. Collections put just
 * their marker and count there; their references wait in m_children, since their width depends on
 * the final object count. finish() picks the widths, weaves the references in and adds the offset
 * table and trailer. checkpoint() and rollBack() drop a tail of objects again, relying on the
 * buffers growing at their ends.
 */
#include "platform/foundation/BinaryPropertyListWriter.h"

#include "platform/foundation/Unicode.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>

namespace platform {

namespace {

// Nesting beyond this is a runaway value, not data: stop before the stack does.
constexpr int kMaxDepth = 512;

// The least of 1, 2, 4 and 8 bytes that holds v: 255 takes one, 256 takes two. Integer markers
// store the width as a power of two, so no other widths may be returned.
size_t widthFor(uint64_t v) {
    if (v < (uint64_t(1) << 8))
        return 1;
    if (v < (uint64_t(1) << 16))
        return 2;
    if (v < (uint64_t(1) << 32))
        return 4;
    return 8;
}

// Highest byte first: i runs from width - 1 down to 0, so 0x012C in two bytes gives 01 2C. Bits
// above the width are dropped, so the caller must pick a width that fits.
void appendBigEndian(std::vector<uint8_t>& out, uint64_t v, size_t width) {
    for (size_t i = width; i-- > 0;)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Writes into memory the caller has already sized, and returns the position after the last byte so
// that calls can be chained.
uint8_t* putBigEndian(uint8_t* p, uint64_t v, size_t width) {
    for (size_t i = width; i-- > 0;)
        *p++ = static_cast<uint8_t>(v >> (8 * i));
    return p;
}

// The low four bits hold counts up to 14; 15 there means that the count follows as an integer
// object. A string (type 5) of 300 characters starts 5F 11 01 2C: the marker, a two-byte integer
// marker, then 300.
void appendMarkerWithCount(std::vector<uint8_t>& out, uint8_t type, uint64_t count) {
    if (count < 15) {
        out.push_back(static_cast<uint8_t>(type << 4 | count));
        return;
    }
    out.push_back(static_cast<uint8_t>(type << 4 | 0x0F));
    size_t width = widthFor(count);
    out.push_back(static_cast<uint8_t>(0x10 | std::countr_zero(width)));
    appendBigEndian(out, count, width);
}

// Most shared scalars are numbers of nine bytes or less: those are mixed inline, longer ones
// (strings) hashed by the library.
uint32_t hashBytes(const uint8_t* bytes, size_t size) {
    if (size > 16)
        return static_cast<uint32_t>(
            std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(bytes), size)));
    // Zeroed first, because the copy below fills just `size` of the 16 bytes: leftover memory
    // would give equal scalars different hashes.
    uint64_t words[2] = {0, 0};
    std::memcpy(words, bytes, size);
    uint64_t h = (words[0] ^ (words[1] * 0x9E3779B97F4A7C15ull)) + size;
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>(h ^ (h >> 31));
}

} // namespace

// Keeps the first error, which is the one finish() returns; later ones tend to follow from it.
void BinaryPropertyListWriter::fail(std::string message) {
    if (!m_error)
        m_error = Error{EINVAL, std::move(message)};
}

// The bytes from `begin` on must already be in m_bytes. The limit also leaves room for the index +
// 1 that the sharing tables store, where 0 means empty.
uint64_t BinaryPropertyListWriter::addObject(size_t begin) {
    // References are kept in 32 bits; no list that fits in memory comes near.
    if (m_starts.size() >= std::numeric_limits<uint32_t>::max() - 1) {
        fail("too many objects");
        return 0;
    }
    m_starts.push_back(begin);
    return m_starts.size() - 1;
}

uint64_t BinaryPropertyListWriter::shareScalar(size_t begin) {
    if (failed())
        return 0;
    const uint8_t* bytes = m_bytes.data() + begin;
    const size_t size = m_bytes.size() - begin;
    // Kept at most 70% full: 1024 slots take 716 scalars, and the next one doubles the table. This
    // must come before the probe, as growing moves the slots, and it guarantees the empty slot
    // that ends the loop below. The first call finds a table of size 0 and creates it.
    if (10 * (m_shared + 1) > 7 * m_table.size())
        growTable();
    const uint32_t hash = hashBytes(bytes, size);
    // Works as a modulo because table sizes are powers of two.
    const size_t mask = m_table.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = m_table[i];
        // An empty slot ends the probe: no equal scalar is stored, so the bytes become a new
        // object.
        if (slot.object == 0) {
            const uint64_t object = addObject(begin);
            if (failed())
                return 0;
            slot = Slot{hash, static_cast<uint32_t>(object + 1)};
            ++m_shared;
            if (m_checkpoint)
                m_newSlots.push_back(i);
            return object;
        }
        if (slot.hash != hash)
            continue;
        // Lengths are not stored; an object ends where the next one starts. The newest object ends
        // at `begin`, since the bytes being looked up have no entry in m_starts yet.
        const size_t other = slot.object - 1;
        const size_t otherEnd = other + 1 < m_starts.size() ? m_starts[other + 1] : begin;
        if (otherEnd - m_starts[other] == size &&
            std::memcmp(m_bytes.data() + m_starts[other], bytes, size) == 0) {
            m_bytes.resize(begin); // stored already: drop the copy
            return other;
        }
    }
}

// Doubles the table and places each entry again by its stored hash, without comparing bytes, as
// the entries are known to differ. Positions noted in m_newSlots no longer hold afterwards;
// rollBack() notices this by the changed table size.
void BinaryPropertyListWriter::growTable() {
    std::vector<Slot> old = std::move(m_table);
    m_table.assign(old.empty() ? 1024 : 2 * old.size(), Slot{});
    const size_t mask = m_table.size() - 1;
    for (const Slot& slot : old) {
        if (slot.object == 0)
            continue;
        size_t i = slot.hash & mask;
        while (m_table[i].object != 0)
            i = (i + 1) & mask;
        m_table[i] = slot;
    }
}

uint64_t BinaryPropertyListWriter::addBoolean(bool value) {
    if (failed())
        return 0;
    const size_t begin = m_bytes.size();
    m_bytes.push_back(value ? 0x09 : 0x08);
    return shareScalar(begin);
}

uint64_t BinaryPropertyListWriter::addInteger(int64_t value) {
    if (failed())
        return 0;
    const size_t begin = m_bytes.size();
    // Negative values take the full 8 bytes, as readers sign-extend only that width.
    const uint64_t v = static_cast<uint64_t>(value);
    const size_t width = value < 0 ? 8 : widthFor(v);
    // The low bits are the power of two of the width: 300 becomes 11 01 2C, and -1 becomes 13
    // followed by eight FF bytes.
    m_bytes.push_back(static_cast<uint8_t>(0x10 | std::countr_zero(width)));
    appendBigEndian(m_bytes, v, width);
    return shareScalar(begin);
}

// Sharing compares the encoded bits, so 0.0 and -0.0 stay two objects, and the marker keeps the
// real 1.0 apart from the integer 1.
uint64_t BinaryPropertyListWriter::addReal(double value) {
    if (failed())
        return 0;
    const size_t begin = m_bytes.size();
    m_bytes.push_back(0x23);
    appendBigEndian(m_bytes, std::bit_cast<uint64_t>(value), 8);
    return shareScalar(begin);
}

uint64_t BinaryPropertyListWriter::addDate(Date value) {
    if (failed())
        return 0;
    const size_t begin = m_bytes.size();
    // Same payload form as a real, but its own marker, so a date and a real with equal bits are
    // never merged.
    m_bytes.push_back(0x33);
    appendBigEndian(m_bytes, std::bit_cast<uint64_t>(value.timeIntervalSinceReferenceDate()), 8);
    return shareScalar(begin);
}

uint64_t BinaryPropertyListWriter::addData(const uint8_t* bytes, size_t size) {
    if (failed())
        return 0;
    const size_t begin = m_bytes.size();
    appendMarkerWithCount(m_bytes, 0x4, size);
    m_bytes.insert(m_bytes.end(), bytes, bytes + size);
    return shareScalar(begin);
}

// ASCII text is stored one byte per character, anything else as big-endian UTF-16 with the count
// in 16-bit units. "é" becomes 61 00 E9; a character outside the basic plane counts as two.
uint64_t BinaryPropertyListWriter::addString(std::string_view text) {
    if (failed())
        return 0;
    bool ascii = true;
    for (char c : text)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    const size_t begin = m_bytes.size();
    if (ascii) {
        appendMarkerWithCount(m_bytes, 0x5, text.size());
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        return shareScalar(begin);
    }
    const std::string utf8(text);
    // Checked before a marker is written, so a refused string leaves m_bytes unchanged.
    if (!isValidUtf8(utf8)) {
        fail("string is not valid UTF-8");
        return 0;
    }
    const std::u16string units = utf8ToUtf16(utf8);
    appendMarkerWithCount(m_bytes, 0x6, units.size());
    for (char16_t unit : units)
        appendBigEndian(m_bytes, unit, 2);
    return shareScalar(begin);
}

uint64_t BinaryPropertyListWriter::addUid(uint64_t value) {
    if (failed())
        return 0;
    // A UID indexes the table below only while it stays near the objects written so far, as an
    // archive's references do; any other value (a damaged file's, say) is shared by its bytes, so
    // that one large UID cannot make the table take a gigabyte.
    const bool direct = value < m_uids.size() || value < 1024 + 4 * uint64_t(m_starts.size());
    // Found by value, without encoding anything. With 10 objects written, values below 1024 + 40 =
    // 1064 go through this table even while it is still empty.
    if (direct && value < m_uids.size() && m_uids[value] != 0)
        return m_uids[value] - 1;
    const size_t begin = m_bytes.size();
    const size_t width = widthFor(value);
    // Unlike an integer's, a UID's low bits hold the width minus one: 300 becomes 81 01 2C.
    m_bytes.push_back(static_cast<uint8_t>(0x80 | (width - 1)));
    appendBigEndian(m_bytes, value, width);
    if (!direct) {
        // Below this bound no UID was shared by its bytes, so the direct path can append without a
        // hash lookup. rollBack() does not raise it again; a bound that is too low merely costs a
        // lookup.
        m_smallestSharedUid = std::min(m_smallestSharedUid, value);
        return shareScalar(begin);
    }
    // The table may have grown over a value that was shared by its bytes before: look there too.
    const uint64_t object = value >= m_smallestSharedUid ? shareScalar(begin) : addObject(begin);
    if (failed())
        return 0;
    // At least doubles, so that rising UIDs do not resize it each time. New entries are 0, meaning
    // not stored yet.
    if (value >= m_uids.size())
        m_uids.resize(std::max<size_t>(2 * m_uids.size(), value + 1), 0);
    m_uids[value] = static_cast<uint32_t>(object + 1);
    if (m_checkpoint)
        m_newUids.push_back(value);
    return object;
}

void BinaryPropertyListWriter::reserve(size_t objects) {
    m_starts.reserve(objects);
    m_bytes.reserve(8 * objects);
    m_children.reserve(2 * objects);
    size_t slots = 1024;
    // Finds the power of two that stays within the 70% load: 1000 objects need 2048 slots, as 7 *
    // 1024 is less than 10000.
    while (7 * slots < 10 * objects)
        slots *= 2;
    // Assigning wipes the table, so this is done just while no scalar is in it.
    if (slots > m_table.size() && m_shared == 0)
        m_table.assign(slots, Slot{});
}

// Depth-first, keys before values, so a dictionary's keys get the lower references.
uint64_t BinaryPropertyListWriter::addValue(const Value& value, int depth) {
    switch (value.type()) {
    case Value::Type::Null:
        fail("null has no property-list form");
        return 0;
    case Value::Type::Decimal:
        fail("a decimal number has no property-list form");
        return 0;
    case Value::Type::Boolean:
        return addBoolean(value.asBoolean());
    case Value::Type::Integer:
        return addInteger(value.asInteger());
    case Value::Type::Real:
        return addReal(value.asReal());
    case Value::Type::Date:
        return addDate(value.asDate());
    case Value::Type::Data:
        return addData(value.asData().data(), value.asData().size());
    case Value::Type::String:
        return addString(value.asString());
    case Value::Type::Uid:
        return addUid(value.asUid().value);
    case Value::Type::Array:
    case Value::Type::Dictionary:
        break;
    }
    // Scalars have returned above, so the limit counts collections alone: 512 may be nested, the
    // 513th fails.
    if (depth >= kMaxDepth) {
        fail("nesting too deep");
        return 0;
    }
    if (value.isArray()) {
        const Array& array = value.asArray();
        // Begun before its children are added, so on a fresh writer the root gets reference 0, the
        // default top of finish().
        const Collection collection = beginArray(array.size());
        for (size_t i = 0; i < array.size() && !failed(); ++i)
            setChild(collection, i, addValue(array[i], depth + 1));
        return collection.reference;
    }
    const Dictionary& dictionary = value.asDictionary();
    const Collection collection = beginDictionary(dictionary.size());
    size_t i = 0;
    for (const auto& [key, item] : dictionary) {
        if (failed())
            break;
        // Each key is added just before its own value, but their references go to separate halves:
        // of three entries, the second fills places 1 and 4.
        setChild(collection, i, addString(key));
        setChild(collection, dictionary.size() + i, addValue(item, depth + 1));
        ++i;
    }
    return collection.reference;
}

BinaryPropertyListWriter::Collection BinaryPropertyListWriter::beginCollection(uint8_t type, size_t count,
                                                                               size_t children) {
    if (failed())
        return Collection{};
    const size_t begin = m_bytes.size();
    appendMarkerWithCount(m_bytes, type, count);
    const uint64_t object = addObject(begin);
    if (failed())
        return Collection{};
    // Appended in the order of the references, which writeObjects() and rollBack() both rely on.
    // The new places in m_children hold 0 until setChild() fills them.
    m_collections.push_back(Collection{object, m_children.size(), children});
    m_children.resize(m_children.size() + children);
    return m_collections.back();
}

BinaryPropertyListWriter::Collection BinaryPropertyListWriter::beginArray(size_t count) {
    return beginCollection(0xA, count, count);
}

BinaryPropertyListWriter::Collection BinaryPropertyListWriter::beginDictionary(size_t count) {
    return beginCollection(0xD, count, 2 * count);
}

void BinaryPropertyListWriter::setChild(const Collection& collection, size_t index, uint64_t child) {
    if (failed())
        return;
    // The first test keeps a child out of the next collection's places; the second catches a
    // collection whose places rollBack() has removed from the list. The child reference itself is
    // not checked.
    if (index >= collection.children || collection.firstChild + index >= m_children.size()) {
        fail("child " + std::to_string(index) + " outside its collection");
        return;
    }
    m_children[collection.firstChild + index] = static_cast<uint32_t>(child);
}

void BinaryPropertyListWriter::checkpoint() {
    // Sizes are enough to return to this state, because adds append to these buffers and leave
    // older entries alone, apart from the children set later.
    m_checkpoint = Checkpoint{m_bytes.size(), m_starts.size(), m_children.size(), m_table.size()};
    m_newSlots.clear();
    m_newUids.clear();
}

void BinaryPropertyListWriter::rollBack() {
    if (!m_checkpoint)
        return;
    const Checkpoint& kept = *m_checkpoint;
    m_bytes.resize(kept.bytes);
    m_starts.resize(kept.objects);
    // References rise along m_collections, so the ones to forget are all at its end.
    while (!m_collections.empty() && m_collections.back().reference >= kept.objects)
        m_collections.pop_back();
    m_children.resize(kept.children);
    if (m_table.size() == kept.tableSize) {
        // Open addressing: slots filled later lengthen no earlier probe, so emptying them leaves
        // the table as it was.
        for (size_t slot : m_newSlots)
            m_table[slot] = Slot{};
        m_shared -= m_newSlots.size();
    } else {
        // The table grew since: its slots moved, so it is built again from the older objects.
        std::vector<Slot> old = std::move(m_table);
        m_table.assign(old.size(), Slot{});
        m_shared = 0;
        const size_t mask = m_table.size() - 1;
        for (const Slot& slot : old) {
            // Slots hold index + 1: with 5 objects kept, the value 5 (index 4) stays and 6 goes.
            // The table keeps its grown size.
            if (slot.object == 0 || slot.object > kept.objects)
                continue;
            size_t i = slot.hash & mask;
            while (m_table[i].object != 0)
                i = (i + 1) & mask;
            m_table[i] = slot;
            ++m_shared;
        }
    }
    for (uint64_t uid : m_newUids)
        m_uids[uid] = 0;
    m_newSlots.clear();
    m_newUids.clear();
    m_checkpoint.reset();
}

// Objects lie in m_bytes in order; only a collection's references come between two of them. So
// the bytes go out in runs from one collection to the next, and an object's offset is its start
// plus what the references before it added.
template <size_t OffsetSize>
void BinaryPropertyListWriter::writeObjects(Cursor& cursor, size_t end, size_t bytesEnd, size_t refSize,
                                            uint8_t*& p, uint8_t*& offsets) const {
    for (size_t i = cursor.object; i < end; ++i) {
        // For the array [1, 2] the starts are 0, 1 and 3. The shift begins at 8 for the header and
        // becomes 10 after the array's two one-byte references, so the offsets are 8, 11 and 13.
        offsets = putBigEndian(offsets, m_starts[i] + cursor.shift, OffsetSize);
        if (cursor.collection == m_collections.size() || m_collections[cursor.collection].reference != i)
            continue;
        const Collection& collection = m_collections[cursor.collection++];
        const size_t objectEnd = i + 1 < m_starts.size() ? m_starts[i + 1] : m_bytes.size();
        // The run covers the scalars since the previous collection and this one's marker and
        // count, so its references land directly behind them.
        std::memcpy(p, m_bytes.data() + cursor.runStart, objectEnd - cursor.runStart);
        p += objectEnd - cursor.runStart;
        cursor.runStart = objectEnd;
        for (size_t k = 0; k < collection.children; ++k)
            p = putBigEndian(p, m_children[collection.firstChild + k], refSize);
        cursor.shift += collection.children * refSize;
    }
    // Copies what follows the last collection. bytesEnd must be where object `end` starts in
    // m_bytes; the cursor then stands there, and a later call can go on from it.
    std::memcpy(p, m_bytes.data() + cursor.runStart, bytesEnd - cursor.runStart);
    p += bytesEnd - cursor.runStart;
    cursor.runStart = bytesEnd;
    cursor.object = end;
}

// The offset width as a constant, so that each offset is written without a loop.
void BinaryPropertyListWriter::writeObjects(Cursor& cursor, size_t end, size_t bytesEnd, size_t refSize,
                                            size_t offsetSize, uint8_t*& p, uint8_t*& offsets) const {
    switch (offsetSize) {
    case 1:
        return writeObjects<1>(cursor, end, bytesEnd, refSize, p, offsets);
    case 2:
        return writeObjects<2>(cursor, end, bytesEnd, refSize, p, offsets);
    case 4:
        return writeObjects<4>(cursor, end, bytesEnd, refSize, p, offsets);
    default:
        return writeObjects<8>(cursor, end, bytesEnd, refSize, p, offsets);
    }
}

Expected<Data> BinaryPropertyListWriter::finish(uint64_t top) const {
    if (m_error)
        return *m_error;
    if (m_starts.empty())
        return Error{EINVAL, "an empty property list has no top object"};
    if (top >= m_starts.size())
        return Error{EINVAL, "the top object is not in the list"};
    // Sized up front: the output is most of the memory an archive takes.
    const size_t count = m_starts.size();
    // Fits the count itself, not just the highest reference, so 256 objects already take two-byte
    // references.
    const size_t refSize = widthFor(count);
    const size_t tableOffset = 8 + m_bytes.size() + m_children.size() * refSize;
    // The table lies behind the objects, so a width that holds its own offset holds each of
    // theirs.
    const size_t offsetSize = widthFor(tableOffset);
    Data out(tableOffset + count * offsetSize + 32);
    std::memcpy(out.data(), "bplist00", 8);
    uint8_t* p = out.data() + 8;
    uint8_t* offsets = out.data() + tableOffset;
    Cursor cursor;
    if (m_checkpoint) {
        // The objects before the checkpoint come out the same while the widths stay: kept.
        Kept& kept = m_kept;
        // Kept output is usable only with the same widths and when it does not reach past the
        // checkpoint; otherwise it starts over from an empty cursor. This changes m_kept in a
        // const method, so calls on one writer must not overlap.
        if (kept.refSize != refSize || kept.offsetSize != offsetSize ||
            kept.cursor.object > m_checkpoint->objects)
            kept = Kept{{}, {}, Cursor{}, refSize, offsetSize};
        // Counts the references of collections that lie before the checkpoint but are not in the
        // kept output yet, to size the buffers exactly.
        size_t children = 0;
        for (size_t c = kept.cursor.collection;
             c < m_collections.size() && m_collections[c].reference < m_checkpoint->objects; ++c)
            children += m_collections[c].children;
        const size_t keptBytes = kept.bytes.size();
        const size_t keptOffsets = kept.offsets.size();
        kept.bytes.resize(keptBytes + (m_checkpoint->bytes - kept.cursor.runStart) + children * refSize);
        kept.offsets.resize(keptOffsets + (m_checkpoint->objects - kept.cursor.object) * offsetSize);
        // Taken after the resizes, which may move the buffers.
        uint8_t* keptP = kept.bytes.data() + keptBytes;
        uint8_t* keptOffsetsP = kept.offsets.data() + keptOffsets;
        writeObjects(kept.cursor, m_checkpoint->objects, m_checkpoint->bytes, refSize, offsetSize, keptP,
                     keptOffsetsP);
        std::memcpy(p, kept.bytes.data(), kept.bytes.size());
        p += kept.bytes.size();
        std::memcpy(offsets, kept.offsets.data(), kept.offsets.size());
        offsets += kept.offsets.size();
        // Goes on from a copy, so the objects after the checkpoint do not enter the kept output.
        cursor = kept.cursor;
    }
    writeObjects(cursor, count, m_bytes.size(), refSize, offsetSize, p, offsets);
    uint8_t* trailer = offsets;
    // The offsets pointer has now passed the whole table, where the 32-byte trailer begins: six
    // zero bytes, the two widths, then the count, top reference and table offset in eight bytes
    // each.
    std::memset(trailer, 0, 6);
    trailer[6] = static_cast<uint8_t>(offsetSize);
    trailer[7] = static_cast<uint8_t>(refSize);
    putBigEndian(trailer + 8, count, 8);
    putBigEndian(trailer + 16, top, 8);
    putBigEndian(trailer + 24, tableOffset, 8);
    return out;
}

} // namespace platform

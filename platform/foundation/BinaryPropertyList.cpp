/*
 * Turns a binary property list into a tree of values, and hands the opposite direction to
 * BinaryPropertyListWriter. Reading starts at the trailer, which tells where the offset table is
 * and how wide its entries and the references are. From the top object on, each reference is
 * looked up in that table, and the high half of the marker byte found there selects how the object
 * is read; collections recurse into their members. The first failure is kept in m_error, and false
 * travels back up through all the callers.
 */
#include "platform/foundation/BinaryPropertyList.h"

#include "platform/foundation/BinaryPropertyListWriter.h"
#include "platform/foundation/Unicode.h"

#include <bit>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

constexpr size_t kHeaderSize = 8;
constexpr size_t kTrailerSize = 32;
// Nesting beyond this is hostile input, not data: stop before the stack does.
constexpr int kMaxDepth = 512;

Error malformed(std::string what) {
    return Error{EINVAL, "binary property list: " + std::move(what)};
}

// Most significant byte first: 0x01 0x2C gives 300. The result holds 8 bytes, so callers keep
// width at 8 or less.
uint64_t readBigEndian(const uint8_t* p, size_t width) {
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Borrows the bytes, which must stay valid until read returns. The other fields are set by read
// from the trailer, and the helpers rely on the checks made there.
class Reader {
public:
    Reader(const uint8_t* bytes, size_t size, uint64_t innerArrayLimit)
        : m_bytes(bytes), m_size(size), m_innerArrayLimit(innerArrayLimit) {}

    Expected<Value> read() {
        // Must come first: the trailer's position is found by subtracting from m_size, which would
        // wrap for a shorter input.
        if (m_size < kHeaderSize + kTrailerSize + 1)
            return malformed("too short");
        if (std::memcmp(m_bytes, "bplist00", kHeaderSize) != 0)
            return malformed("not a bplist00 file");
        const uint8_t* trailer = m_bytes + m_size - kTrailerSize;
        m_offsetSize = trailer[6];
        m_refSize = trailer[7];
        m_objectCount = readBigEndian(trailer + 8, 8);
        uint64_t top = readBigEndian(trailer + 16, 8);
        m_offsetTable = readBigEndian(trailer + 24, 8);
        // Besides bounding readBigEndian, this keeps zero out of the divisions by m_offsetSize
        // below and by m_refSize in readCollection.
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
            return malformed("bad integer sizes in the trailer");
        const uint64_t tableEnd = m_size - kTrailerSize;
        if (m_objectCount == 0 || top >= m_objectCount)
            return malformed("bad object count or top object");
        // The order matters: once the table is known to start no later than tableEnd, the
        // subtraction cannot wrap. Dividing the space avoids a product of count and size that
        // could overflow. With tableEnd at 60, a table at 50 and 2-byte entries, at most 5 objects
        // fit.
        if (m_offsetTable < kHeaderSize || m_offsetTable > tableEnd ||
            m_objectCount > (tableEnd - m_offsetTable) / m_offsetSize)
            return malformed("offset table outside the file");
        // Shared objects are expanded into a tree; cap the expansion so a small file cannot make
        // an exponentially large value. Every reference takes at least a byte of the file, so a
        // tree that shares only scalars (as the platform writes them) stays well inside.
        m_budget = (uint64_t(1) << 16) + 2 * uint64_t(m_size);
        // The count was just bounded by the file's size, so this allocation is bounded too.
        m_active.assign(m_objectCount, false);
        // Read in place: the value is not moved afterwards, a move GCC 12 at -O3 takes for a read
        // of a string the variant does not hold.
        Expected<Value> out{Value()};
        if (!readObject(top, 0, *out))
            return m_error;
        return out;
    }

private:
    // Returns false so that a caller can record the error and give up in one statement.
    bool fail(std::string what) {
        m_error = malformed(std::move(what));
        return false;
    }

    // On success the offset lies between the header and the offset table, so at least the marker
    // byte can be read and room(offset + 1) cannot wrap.
    bool offsetOf(uint64_t ref, uint64_t& offset) {
        if (ref >= m_objectCount)
            return fail("object reference " + std::to_string(ref) + " out of range");
        offset = readBigEndian(m_bytes + m_offsetTable + ref * m_offsetSize, m_offsetSize);
        if (offset < kHeaderSize || offset >= m_offsetTable)
            return fail("object offset " + std::to_string(offset) + " outside the object area");
        return true;
    }

    // Bytes available from offset up to the offset table.
    uint64_t room(uint64_t offset) const { return m_offsetTable - offset; }

    // Reads the count of a collection, data or string: the marker's low nibble, or an integer
    // object following it when the nibble is 0xF. Advances offset past the count.
    bool readCount(uint8_t marker, uint64_t& offset, uint64_t& count) {
        // Marker 0x53 means 3 by itself; 0x5F 0x10 0x14 means 20, with the contents starting after
        // the third byte.
        count = marker & 0x0F;
        ++offset;
        if (count != 0x0F)
            return true;
        if (room(offset) < 1)
            return fail("truncated count");
        uint8_t intMarker = m_bytes[offset];
        // Takes integer markers 0x10 to 0x13 only, for counts of 1, 2, 4 or 8 bytes.
        if ((intMarker & 0xF0) != 0x10 || (intMarker & 0x0F) > 3)
            return fail("bad count");
        size_t width = size_t(1) << (intMarker & 0x0F);
        if (room(offset + 1) < width)
            return fail("truncated count");
        // May be as large as 64 bits allow, so callers compare it with the room left before they
        // allocate or add it to an offset.
        count = readBigEndian(m_bytes + offset + 1, width);
        offset += 1 + width;
        return true;
    }

    // Reads one object into out, which may be left half filled on failure; read then returns the
    // error instead.
    bool readObject(uint64_t ref, int depth, Value& out) {
        // Charged per visit, not per stored object: a string referred to ten times costs ten.
        if (m_budget == 0)
            return fail("too many objects after expanding shared references");
        --m_budget;
        uint64_t offset = 0;
        if (!offsetOf(ref, offset))
            return false;
        const uint8_t marker = m_bytes[offset];
        const uint8_t low = marker & 0x0F;
        switch (marker >> 4) {
        case 0x0:
            if (marker == 0x00) {
                out = Null{};
                return true;
            }
            if (marker == 0x08 || marker == 0x09) {
                out = marker == 0x09;
                return true;
            }
            return fail("unknown marker");
        case 0x1: {
            if (low > 4)
                return fail("bad integer width");
            size_t width = size_t(1) << low;
            if (room(offset + 1) < width)
                return fail("truncated integer");
            // 16-byte integers carry values past the signed 64-bit range; keep the low 64 bits.
            const uint8_t* p = m_bytes + offset + 1 + (width == 16 ? 8 : 0);
            // Shorter integers are not sign-extended: a single byte 0xFF reads as 255, while eight
            // bytes of 0xFF read as -1.
            out = static_cast<int64_t>(readBigEndian(p, width == 16 ? 8 : width));
            return true;
        }
        case 0x2: {
            if (low != 2 && low != 3)
                return fail("bad real width");
            size_t width = size_t(1) << low;
            if (room(offset + 1) < width)
                return fail("truncated real");
            uint64_t bits = readBigEndian(m_bytes + offset + 1, width);
            // readBigEndian has already put the bytes in value order, so the bits can be
            // reinterpreted on a machine of either byte order.
            out = width == 4 ? double(std::bit_cast<float>(static_cast<uint32_t>(bits)))
                             : std::bit_cast<double>(bits);
            return true;
        }
        case 0x3:
            if (marker != 0x33 || room(offset + 1) < 8)
                return fail("bad date");
            out = Date(std::bit_cast<double>(readBigEndian(m_bytes + offset + 1, 8)));
            return true;
        case 0x4: {
            uint64_t count = 0;
            if (!readCount(marker, offset, count))
                return false;
            if (room(offset) < count)
                return fail("truncated data");
            out = Data(m_bytes + offset, m_bytes + offset + count);
            return true;
        }
        case 0x5: {
            uint64_t count = 0;
            if (!readCount(marker, offset, count))
                return false;
            if (room(offset) < count)
                return fail("truncated string");
            std::string text(reinterpret_cast<const char*>(m_bytes + offset), count);
            // The bytes are stored without conversion, which is right only for ASCII, where each
            // byte is also its UTF-8 form.
            for (char c : text)
                if (static_cast<unsigned char>(c) >= 0x80)
                    return fail("non-ASCII byte in an ASCII string");
            out = std::move(text);
            return true;
        }
        case 0x6: {
            uint64_t count = 0;
            if (!readCount(marker, offset, count))
                return false;
            // The count is in 16-bit units. Halving the room, rather than doubling the count,
            // avoids an overflow.
            if (room(offset) / 2 < count)
                return fail("truncated string");
            std::u16string units(count, u'\0');
            for (uint64_t i = 0; i < count; ++i)
                units[i] = static_cast<char16_t>(readBigEndian(m_bytes + offset + 2 * i, 2));
            out = utf16ToUtf8(units);
            return true;
        }
        case 0x8: {
            // The low half is the width less one, not a power of two as for integers: 0x82 has 3
            // bytes.
            size_t width = size_t(low) + 1;
            if (width > 8)
                return fail("UID too wide");
            if (room(offset + 1) < width)
                return fail("truncated UID");
            out = Uid{readBigEndian(m_bytes + offset + 1, width)};
            return true;
        }
        case 0xA:
        case 0xD:
            return readCollection(ref, marker, offset, depth, out);
        default:
            return fail("unsupported object type");
        }
    }

    // The references follow the count: an array has one per member, a dictionary all its keys
    // first and then all its values, so the value for key i is reference count + i.
    bool readCollection(uint64_t ref, uint8_t marker, uint64_t offset, int depth, Value& out) {
        const bool isDictionary = (marker >> 4) == 0xD;
        uint64_t count = 0;
        if (!readCount(marker, offset, count))
            return false;
        const uint64_t refs = isDictionary ? 2 : 1;
        // Also limits the reserve below to what the file can hold. With 40 bytes left and 2-byte
        // references, a dictionary may have 40 / 2 / 2 = 10 entries.
        if (room(offset) / m_refSize / refs < count)
            return fail("collection runs past the object area");
        if (depth >= kMaxDepth)
            return fail("nesting too deep");
        // Marks only the collections being read at this moment, from the top object down to here.
        // Meeting one again means a cycle; an object shared by two finished branches is allowed.
        if (m_active[ref])
            return fail("collection contains itself");
        // Depth 0 is the top object and 1 its members (an archive's object table); the limit is for
        // the data below them.
        if (!isDictionary && depth >= 2 && count > m_innerArrayLimit)
            return fail("an array of " + std::to_string(count) + " entries, more than the " +
                        std::to_string(m_innerArrayLimit) + " this list may hold");
        m_active[ref] = true;
        const uint8_t* refBase = m_bytes + offset;
        const auto refAt = [&](uint64_t i) { return readBigEndian(refBase + i * m_refSize, m_refSize); };
        bool ok = true;
        if (isDictionary) {
            Dictionary dictionary;
            for (uint64_t i = 0; i < count && ok; ++i) {
                Value key;
                ok = readObject(refAt(i), depth + 1, key);
                if (ok && key.isString()) {
                    // The value is read in place. Writers store keys sorted, so the end is almost
                    // always the place for it; a repeated key keeps the last value.
                    auto at = dictionary.try_emplace(dictionary.end(), key.asString());
                    // The entry's address stays good during the recursion, because nothing else is
                    // added to this local dictionary until it returns.
                    ok = readObject(refAt(count + i), depth + 1, at->second);
                } else if (ok) {
                    Value item;
                    // The value is read before the key is refused, so a fault inside the value is
                    // the one reported.
                    ok = readObject(refAt(count + i), depth + 1, item) &&
                         fail("dictionary key is not a string");
                }
            }
            out = std::move(dictionary);
        } else {
            Array array;
            array.reserve(count);
            for (uint64_t i = 0; i < count && ok; ++i) {
                array.emplace_back();
                ok = readObject(refAt(i), depth + 1, array.back());
            }
            out = std::move(array);
        }
        // Cleared so that a later reference to the same collection can read it again.
        m_active[ref] = false;
        return ok;
    }

    const uint8_t* m_bytes;
    size_t m_size;
    uint64_t m_innerArrayLimit;
    size_t m_offsetSize = 0;
    size_t m_refSize = 0;
    uint64_t m_objectCount = 0;
    uint64_t m_offsetTable = 0;
    uint64_t m_budget = 0;
    std::vector<bool> m_active;
    Error m_error;
};

} // namespace

// The limit applies to arrays two or more levels below the top object, not to dictionaries.
Expected<Value> readBinaryPropertyList(const uint8_t* bytes, size_t size, uint64_t innerArrayLimit) {
    return Reader(bytes, size, innerArrayLimit).read();
}

Expected<Data> writeBinaryPropertyList(const Value& value) {
    BinaryPropertyListWriter writer;
    writer.addValue(value);
    // The writer's outcome is passed on unchanged, an error included.
    return writer.finish();
}

} // namespace platform

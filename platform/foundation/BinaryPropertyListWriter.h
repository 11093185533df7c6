#pragma once

// Builds a binary property list ("bplist00") object by object, for writers that walk their own
// data instead of a Value tree (the keyed archiver writes its object table through this).
//
//   BinaryPropertyListWriter writer;
//   auto top = writer.beginDictionary(1);              // the first object is the top object
//   writer.setChild(top, 0, writer.addString("key"));  // a dictionary's keys come first,
//   writer.setChild(top, 1, writer.addInteger(42));    // then its values
//   Expected<Data> bytes = writer.finish();
//
// Each add returns the new object's reference. Equal scalars (strings, numbers, dates, data, UIDs)
// are stored once, as the platform's writer does; collections never are. A collection's children
// may be added before or after it; its references are written once the reference width is known.
// Errors (a string that is not UTF-8) stick: later calls give reference 0 and finish returns the
// first error.

#include "platform/foundation/Date.h"
#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class BinaryPropertyListWriter {
public:
    uint64_t addBoolean(bool value);
    uint64_t addInteger(int64_t value);
    uint64_t addReal(double value);
    uint64_t addDate(Date value);
    uint64_t addData(const uint8_t* bytes, size_t size);
    uint64_t addString(std::string_view text);
    uint64_t addUid(uint64_t value);
    // A whole tree; null and decimal values have no property-list form and fail.
    uint64_t addValue(const Value& value, int depth = 0);

    // A collection whose references are still to be filled in.
    struct Collection {
        uint64_t reference = 0;
        size_t firstChild = 0; // in the writer's list of references
        size_t children = 0;
    };
    // Reserve the collection; fill in every child with setChild before finish. A dictionary has
    // 2 * count children: the keys, then the values in the same order.
    Collection beginArray(size_t count);
    Collection beginDictionary(size_t count);
    void setChild(const Collection& collection, size_t index, uint64_t child);

    // Room for about this many objects, so a large list does not grow its tables step by step.
    void reserve(size_t objects);

    void fail(std::string message);
    bool failed() const { return m_error.has_value(); }

    // `top`: the object a reader starts from; the first one unless another is named.
    Expected<Data> finish(uint64_t top = 0) const;

    // For a writer kept from one list to the next, where only the objects added last differ:
    // everything added after checkpoint() is forgotten by rollBack(), as if it had never been
    // added (shared scalars included). One checkpoint at a time. The output of the objects before
    // it is kept from one finish() to the next, so children of collections begun before the
    // checkpoint must not be set after it.
    void checkpoint();
    void rollBack();
    size_t objectCount() const { return m_starts.size(); }

private:
    struct Slot {
        uint32_t hash = 0;
        uint32_t object = 0; // index + 1; 0 is an empty slot
    };

    // Objects are stored in order and back to back in m_bytes, so a start is all an object needs.
    uint64_t addObject(size_t begin);
    // The object encoded at the end of m_bytes from `begin` on: an existing equal one, or a new one.
    uint64_t shareScalar(size_t begin);
    Collection beginCollection(uint8_t type, size_t count, size_t children);
    // Where finish() is in the objects: the next object, the start of the bytes not copied yet,
    // how far the references written so far moved the objects, and the next collection.
    struct Cursor {
        size_t object = 0;
        size_t runStart = 0;
        size_t shift = 8;
        size_t collection = 0;
    };
    template <size_t OffsetSize>
    void writeObjects(Cursor& cursor, size_t end, size_t bytesEnd, size_t refSize, uint8_t*& p,
                      uint8_t*& offsets) const;
    void writeObjects(Cursor& cursor, size_t end, size_t bytesEnd, size_t refSize, size_t offsetSize,
                      uint8_t*& p, uint8_t*& offsets) const;
    void growTable();

    std::vector<uint8_t> m_bytes;
    std::vector<uint64_t> m_starts;        // per object: where its bytes begin in m_bytes
    std::vector<Collection> m_collections; // in object order
    std::vector<uint32_t> m_children;
    std::vector<Slot> m_table; // open addressing over the shared scalars
    // UIDs by value: archives hold mostly distinct, mostly rising UIDs, which a hash table would
    // scatter over memory. Index + 1; 0 is none.
    std::vector<uint32_t> m_uids;
    uint64_t m_smallestSharedUid = UINT64_MAX; // the least UID shared by its bytes instead
    size_t m_shared = 0;
    std::optional<Error> m_error;
    // Since the checkpoint: what was added to the sharing tables, to take it out again.
    struct Checkpoint {
        size_t bytes = 0;
        size_t objects = 0;
        size_t children = 0;
        size_t tableSize = 0;
    };
    std::optional<Checkpoint> m_checkpoint;
    std::vector<size_t> m_newSlots;
    std::vector<uint64_t> m_newUids;
    // The output of the objects before the checkpoint, for the widths it was written with.
    struct Kept {
        Data bytes;
        Data offsets;
        Cursor cursor;
        size_t refSize = 0;
        size_t offsetSize = 0;
    };
    mutable Kept m_kept;
};

} // namespace platform

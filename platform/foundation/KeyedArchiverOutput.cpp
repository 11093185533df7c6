// The archiver's table written out: as a property-list tree, or straight to binary.

#include "platform/foundation/BinaryPropertyListWriter.h"
#include "platform/foundation/KeyedArchiver.h"

#include <bit>

namespace platform {

// Turns one field into the value that finish() puts in the tree. writeField handles the same kinds
// for the binary form, so a new kind has to be added to both or the two outputs will differ.
Value KeyedArchiver::fieldValue(const Field& field) const {
    switch (field.kind) {
    case Field::Kind::Integer:
        return static_cast<int64_t>(field.bits);
    case Field::Kind::Real:
        return std::bit_cast<double>(field.bits);
    case Field::Kind::Boolean:
        return field.bits != 0;
    case Field::Kind::Uid:
        return Uid{field.bits};
    case Field::Kind::UidList: {
        // For a list, bits is an index into m_lists, whose entry marks a run of m_listItems: begin
        // 4 and size 3 give the items 4, 5 and 6.
        const List& list = m_lists[field.bits];
        Array uids;
        uids.reserve(list.size);
        for (size_t i = 0; i < list.size; ++i)
            uids.emplace_back(Uid{m_listItems[list.begin + i]});
        return uids;
    }
    }
    return Value();
}

Expected<Value> KeyedArchiver::finish(const Coding& root) {
    auto rootUid = encodeRoot(root);
    if (!rootUid)
        return rootUid.error();
    Array objects;
    objects.reserve(m_entries.size());
    // Entries go out in table order, so each one's place in "$objects" equals the UID that the
    // fields already hold, with "$null" at 0.
    for (const Entry& entry : m_entries) {
        if (entry.plain) {
            objects.push_back(m_plain[entry.begin]);
            continue;
        }
        Dictionary keys;
        for (size_t i = entry.begin; i < entry.end; ++i)
            keys.emplace(m_keyNames[m_fields[i].key], fieldValue(m_fields[i]));
        objects.emplace_back(std::move(keys));
    }
    // Built key by key: an initializer list would copy every object.
    Dictionary archive;
    archive["$archiver"] = "NSKeyedArchiver";
    archive["$version"] = 100000;
    archive["$top"] = Dictionary{{"root", Uid{*rootUid}}};
    archive["$objects"] = std::move(objects);
    return Value(std::move(archive));
}

uint64_t KeyedArchiver::writeField(BinaryPropertyListWriter& writer, const Field& field) const {
    switch (field.kind) {
    case Field::Kind::Integer:
        return writer.addInteger(static_cast<int64_t>(field.bits));
    case Field::Kind::Real:
        return writer.addReal(std::bit_cast<double>(field.bits));
    case Field::Kind::Boolean:
        return writer.addBoolean(field.bits != 0);
    case Field::Kind::Uid:
        return writer.addUid(field.bits);
    case Field::Kind::UidList: {
        const List& list = m_lists[field.bits];
        const auto array = writer.beginArray(list.size);
        for (size_t i = 0; i < list.size; ++i)
            writer.setChild(array, i, writer.addUid(m_listItems[list.begin + i]));
        return array.reference;
    }
    }
    return 0;
}

// Keys are written the first time they appear and referred to after, which is what sharing equal
// strings would give, without hashing the same few names once per object.
uint64_t KeyedArchiver::writeEntry(BinaryPropertyListWriter& writer, const Entry& entry,
                                   std::vector<uint64_t>& keyRefs) const {
    if (entry.plain)
        return writer.addValue(m_plain[entry.begin]);
    const size_t count = entry.end - entry.begin;
    // A dictionary of n pairs has 2n slots: keys from 0 to n - 1, values from n on. With 3 fields,
    // field 1 puts its key in slot 1 and its value in slot 4.
    const auto dictionary = writer.beginDictionary(count);
    // No sorting is needed here: sortFields has already put the fields in key order and dropped
    // repeated keys.
    for (size_t i = 0; i < count; ++i) {
        const Field& field = m_fields[entry.begin + i];
        if (keyRefs[field.key] == kUnwritten)
            keyRefs[field.key] = writer.addString(m_keyNames[field.key]);
        writer.setChild(dictionary, i, keyRefs[field.key]);
        writer.setChild(dictionary, count + i, writeField(writer, field));
    }
    return dictionary.reference;
}

// The same objects in the same order as writing finish()'s tree: each dictionary's keys in sorted
// order, each key followed by its value.
Expected<Data> KeyedArchiver::finishEncoding(const Coding& root) {
    auto rootUid = encodeRoot(root);
    if (!rootUid)
        return rootUid.error();
    BinaryPropertyListWriter writer;
    // About one object per field and list item.
    writer.reserve(m_entries.size() + m_fields.size() + m_listItems.size() + 16);
    // The four keys go in sorted order, each with its value four slots further on: "$top" is in
    // slot 2 and its dictionary in slot 6. The order of the add calls matters as well, since it
    // has to follow finish()'s tree.
    const auto archive = writer.beginDictionary(4);
    writer.setChild(archive, 0, writer.addString("$archiver"));
    writer.setChild(archive, 4, writer.addString("NSKeyedArchiver"));
    writer.setChild(archive, 1, writer.addString("$objects"));
    const auto objects = writer.beginArray(m_entries.size());
    writer.setChild(archive, 5, objects.reference);
    // Sized after encodeRoot, which may add key names to the last: writeEntry indexes this by key
    // id without a check, so each id needs a slot.
    std::vector<uint64_t> keyRefs(m_keyNames.size(), kUnwritten);
    // A failed writer ends the loop early, as the rest of a long table would be walked for
    // nothing; the error is taken from the result of finish() below.
    for (size_t i = 0; i < m_entries.size() && !writer.failed(); ++i)
        writer.setChild(objects, i, writeEntry(writer, m_entries[i], keyRefs));
    writer.setChild(archive, 2, writer.addString("$top"));
    const auto top = writer.beginDictionary(1);
    writer.setChild(archive, 6, top.reference);
    writer.setChild(top, 0, writer.addString("root"));
    writer.setChild(top, 1, writer.addUid(*rootUid));
    writer.setChild(archive, 3, writer.addString("$version"));
    writer.setChild(archive, 7, writer.addInteger(100000));
    auto bytes = writer.finish();
    if (!bytes)
        return Error{bytes.error().code, "keyed archive: " + bytes.error().message};
    return bytes;
}

} // namespace platform

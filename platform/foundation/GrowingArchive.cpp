// Saves of a growing graph: the stable objects' entries and bytes are kept from save to save, and
// the rest of the graph is encoded after them and taken out again once its bytes are out.

#include "platform/foundation/BinaryPropertyListWriter.h"
#include "platform/foundation/KeyedArchiver.h"

#include <optional>

namespace platform {

void KeyedArchiver::checkpoint() {
    m_checkpoint =
        Checkpoint{m_entries.size(), m_plain.size(), m_fields.size(), m_lists.size(), m_listItems.size()};
    m_newObjects.clear();
    m_newNumbers.clear();
    m_newStrings.clear();
    m_newClasses.clear();
}

void KeyedArchiver::rollBack() {
    if (!m_checkpoint)
        return;
    const Checkpoint& kept = *m_checkpoint;
    m_entries.resize(kept.entries);
    m_plain.resize(kept.plain);
    m_fields.resize(kept.fields);
    m_lists.resize(kept.lists);
    m_listItems.resize(kept.listItems);
    for (const Coding* object : m_newObjects)
        m_objectUids.erase(object);
    for (const NumberKey& number : m_newNumbers)
        m_numberUids.erase(number);
    for (const std::string& text : m_newStrings)
        m_stringUids.erase(text);
    for (const std::string& name : m_newClasses)
        m_classUids.erase(name);
    m_newObjects.clear();
    m_newNumbers.clear();
    m_newStrings.clear();
    m_newClasses.clear();
    m_depth = 0;
    m_checkpoint.reset();
}

std::optional<uint64_t> KeyedArchiver::stableUid(const Coding* object) {
    const char* address = reinterpret_cast<const char*>(object);
    for (size_t tried = 0; tried < m_stableRuns.size(); ++tried) {
        const size_t r = (m_lastRun + tried) % m_stableRuns.size();
        const StableRun& run = m_stableRuns[r];
        if (address < run.begin)
            continue;
        const auto distance = static_cast<size_t>(address - run.begin);
        if (distance % run.stride != 0 || distance / run.stride >= run.count)
            continue;
        m_lastRun = r;
        return m_stableUids[run.first + distance / run.stride];
    }
    return std::nullopt;
}

GrowingArchive::GrowingArchive() = default;
GrowingArchive::~GrowingArchive() = default;

void GrowingArchive::reset() {
    m_archiver.reset();
    m_writer.reset();
    m_stable.clear();
    m_entryRefs.clear();
    m_keyRefs.clear();
}

Expected<Data> GrowingArchive::encode(const Coding& root, const std::vector<const Coding*>& stable) {
    if (!m_archiver || stable.size() < m_stable.size())
        reset();
    if (!m_archiver) {
        m_archiver = std::make_unique<KeyedArchiver>();
        m_writer = std::make_unique<BinaryPropertyListWriter>();
    }
    KeyedArchiver& archiver = *m_archiver;
    BinaryPropertyListWriter& writer = *m_writer;
    // The archiver's errors name the archive already; the writer's do not.
    const auto failed = [this](const Error& error) -> Expected<Data> {
        reset();
        return error;
    };
    const auto writerFailed = [this](const Error& error) -> Expected<Data> {
        reset();
        return Error{error.code, "keyed archive: " + error.message};
    };

    // Kept objects that moved (their list grew into new memory) are found at their new address.
    // The old addresses all go before any new one is entered, as the two may overlap.
    std::vector<size_t> moved;
    for (size_t i = 0; i < m_stable.size(); ++i)
        if (stable[i] != m_stable[i])
            moved.push_back(i);
    std::vector<uint64_t> movedUids;
    movedUids.reserve(moved.size());
    for (size_t i : moved) {
        auto it = archiver.m_objectUids.find(m_stable[i]);
        if (it == archiver.m_objectUids.end()) {
            // Not as the last save left it: start over rather than guess.
            reset();
            return encode(root, stable);
        }
        movedUids.push_back(it->second);
        archiver.m_objectUids.erase(it);
    }
    for (size_t k = 0; k < moved.size(); ++k) {
        m_stable[moved[k]] = stable[moved[k]];
        archiver.m_objectUids[stable[moved[k]]] = movedUids[k];
    }

    // New stable objects join the kept part, entries and bytes.
    for (size_t i = m_stable.size(); i < stable.size(); ++i) {
        if (!stable[i]) {
            reset();
            return Error{EINVAL, "keyed archive: a stable object cannot be nil"};
        }
        archiver.m_stableUids.push_back(archiver.objectUid(stable[i]));
        m_stable.push_back(stable[i]);
    }
    if (archiver.m_error)
        return failed(*archiver.m_error);
    m_keyRefs.resize(archiver.m_keyNames.size(), KeyedArchiver::kUnwritten);
    for (size_t i = m_entryRefs.size(); i < archiver.m_entries.size(); ++i)
        m_entryRefs.push_back(archiver.writeEntry(writer, archiver.m_entries[i], m_keyRefs));
    if (writer.failed())
        return writerFailed(writer.finish().error());

    // Runs of kept objects evenly spaced in memory, for this save only: their addresses may
    // change before the next.
    archiver.m_stableRuns.clear();
    for (size_t i = 0; i < m_stable.size();) {
        KeyedArchiver::StableRun run{reinterpret_cast<const char*>(m_stable[i]), 0, 1, i};
        if (i + 1 < m_stable.size() && m_stable[i + 1] > m_stable[i]) {
            run.stride = static_cast<size_t>(reinterpret_cast<const char*>(m_stable[i + 1]) - run.begin);
            while (i + run.count < m_stable.size() &&
                   reinterpret_cast<const char*>(m_stable[i + run.count]) ==
                       run.begin + run.count * run.stride)
                ++run.count;
        } else {
            run.stride = 1;
        }
        archiver.m_stableRuns.push_back(run);
        i += run.count;
    }
    archiver.checkpoint();
    writer.checkpoint();
    const size_t keptObjects = writer.objectCount();
    auto rootUid = archiver.encodeRoot(root);
    archiver.m_stableRuns.clear();
    if (!rootUid)
        return failed(rootUid.error());
    m_keyRefs.resize(archiver.m_keyNames.size(), KeyedArchiver::kUnwritten);
    std::vector<uint64_t> refs = m_entryRefs;
    for (size_t i = refs.size(); i < archiver.m_entries.size(); ++i)
        refs.push_back(archiver.writeEntry(writer, archiver.m_entries[i], m_keyRefs));
    // The archive's own dictionary, as archiveRootObject writes it, last here.
    const auto objects = writer.beginArray(refs.size());
    for (size_t i = 0; i < refs.size(); ++i)
        writer.setChild(objects, i, refs[i]);
    const auto top = writer.beginDictionary(1);
    writer.setChild(top, 0, writer.addString("root"));
    writer.setChild(top, 1, writer.addUid(*rootUid));
    const auto archive = writer.beginDictionary(4);
    writer.setChild(archive, 0, writer.addString("$archiver"));
    writer.setChild(archive, 4, writer.addString("NSKeyedArchiver"));
    writer.setChild(archive, 1, writer.addString("$objects"));
    writer.setChild(archive, 5, objects.reference);
    writer.setChild(archive, 2, writer.addString("$top"));
    writer.setChild(archive, 6, top.reference);
    writer.setChild(archive, 3, writer.addString("$version"));
    writer.setChild(archive, 7, writer.addInteger(100000));
    auto bytes = writer.finish(archive.reference);
    if (!bytes)
        return writerFailed(bytes.error());

    // Back to the kept part for the next save.
    archiver.rollBack();
    writer.rollBack();
    for (uint64_t& ref : m_keyRefs)
        if (ref != KeyedArchiver::kUnwritten && ref >= keptObjects)
            ref = KeyedArchiver::kUnwritten;
    return bytes;
}

} // namespace platform

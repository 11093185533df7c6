/*
 * Keeps a list of registrations for each name and delivers posts from it. Adding an observer
 * appends to the list under the mutex and returns a token that can remove that one entry by its
 * id. A post first tests a lock-free bit filter, then copies the handlers under the mutex and
 * calls them with the mutex released, so handlers may post, add or remove in turn. A removal
 * counter tells a running delivery when its copy may be out of date.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <array>
#include <ostream>

namespace platform {

std::ostream& operator<<(std::ostream& out, NotificationName name) {
    return out << name.m_text;
}

namespace {

struct FilterBit {
    size_t word;
    uint64_t mask;
};

// Hash 1100 gives bit 76, which is bit 12 of word 1.
FilterBit filterBit(size_t hash) {
    const size_t bit = hash % 1024;
    return {bit / 64, uint64_t{1} << (bit % 64)};
}

} // namespace

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed: tokens held by long-lived objects may unregister during exit.
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}

ObserverToken NotificationCenter::addObserver(const void* observer, std::string_view name, Handler handler) {
    std::lock_guard lock(m_mutex);
    // Ids are taken and appended under the same lock, so each list stays sorted by id; the binary
    // search in deliver relies on that.
    uint64_t id = m_nextId++;
    auto it = m_byName.find(name);
    if (it == m_byName.end())
        it = m_byName.emplace(std::string(name), std::vector<Registration>{}).first;
    it->second.push_back({id, observer, std::make_shared<const Handler>(std::move(handler))});
    const FilterBit bit = filterBit(NameHash{}(name));
    // The bit is not cleared when observers go: other names may share it, and a stale bit costs a
    // post no more than a lock and a lookup.
    m_observed[bit.word].fetch_or(bit.mask, std::memory_order_relaxed);
    return ObserverToken(this, std::string(name), id);
}

void NotificationCenter::removeObserver(const void* observer) {
    std::lock_guard lock(m_mutex);
    // Counted even if nothing matches, which merely makes running deliveries check their turns
    // again.
    m_removals.fetch_add(1, std::memory_order_release);
    for (auto& [name, list] : m_byName)
        std::erase_if(list, [observer](const Registration& r) { return r.observer == observer; });
}

void NotificationCenter::removeObserver(const void* observer, std::string_view name) {
    std::lock_guard lock(m_mutex);
    m_removals.fetch_add(1, std::memory_order_release);
    // The list may become empty but its map entry stays, because a delivery may still point to it.
    if (auto it = m_byName.find(name); it != m_byName.end())
        std::erase_if(it->second, [observer](const Registration& r) { return r.observer == observer; });
}

void NotificationCenter::removeRegistration(std::string_view name, uint64_t id) {
    std::lock_guard lock(m_mutex);
    m_removals.fetch_add(1, std::memory_order_release);
    if (auto it = m_byName.find(name); it != m_byName.end())
        std::erase_if(it->second, [id](const Registration& r) { return r.id == id; });
}

void NotificationCenter::post(std::string_view name, const void* object) {
    deliver({name, object, nullptr});
}

void NotificationCenter::post(std::string_view name, const void* object, const Dictionary& userInfo) {
    deliver({name, object, &userInfo});
}

void NotificationCenter::deliver(const Notification& notification) {
    const FilterBit bit = filterBit(NameHash{}(notification.name));
    if ((m_observed[bit.word].load(std::memory_order_relaxed) & bit.mask) == 0)
        return;
    // The handlers registered when the post begins, in order, taken under one lock; later
    // registrations wait for the next post. Most names have a few handlers: no allocation then.
    struct Turn {
        uint64_t id = 0;
        std::shared_ptr<const Handler> handler;
    };
    constexpr size_t kFew = 8;
    std::array<Turn, kFew> few;
    std::vector<Turn> many;
    size_t count = 0;
    const std::vector<Registration>* list = nullptr;
    uint64_t removals = 0; // as the post began
    {
        std::lock_guard lock(m_mutex);
        auto it = m_byName.find(notification.name);
        if (it == m_byName.end() || it->second.empty())
            return;
        // Still valid after unlocking: a rehash of an unordered_map does not move its elements.
        // The list's contents may change, though, so they are read only under the mutex.
        list = &it->second;
        removals = m_removals.load(std::memory_order_relaxed);
        count = list->size();
        if (count > kFew)
            many.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            // Sharing the handler keeps it alive through its call, even if it removes its own
            // registration.
            Turn turn{(*list)[i].id, (*list)[i].handler};
            if (count > kFew)
                many.push_back(std::move(turn));
            else
                few[i] = std::move(turn);
        }
    }
    // A handler may remove registrations, its own or others': only those still present when
    // their turn comes are called.
    for (size_t i = 0; i < count; ++i) {
        const Turn& turn = count > kFew ? many[i] : few[i];
        if (m_removals.load(std::memory_order_acquire) != removals) {
            // From the first removal on, every later turn looks: one removal may take several.
            std::lock_guard lock(m_mutex);
            // The id is looked up afresh because removals shift positions in the list.
            const auto at = std::lower_bound(list->begin(), list->end(), turn.id,
                                             [](const Registration& r, uint64_t id) { return r.id < id; });
            if (at == list->end() || at->id != turn.id)
                continue;
        }
        // Calling an empty std::function would throw, so such a registration is passed over.
        if (*turn.handler)
            (*turn.handler)(notification);
    }
}

void post(NotificationName name, const void* object) {
    NotificationCenter::defaultCenter().post(name, object);
}

} // namespace platform

#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed: tokens held by long-lived objects may unregister during exit.
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}

ObserverToken NotificationCenter::addObserver(const void* observer, std::string_view name, Handler handler) {
    std::lock_guard lock(m_mutex);
    uint64_t id = m_nextId++;
    auto it = m_byName.find(name);
    if (it == m_byName.end())
        it = m_byName.emplace(std::string(name), std::vector<Registration>{}).first;
    it->second.push_back({id, observer, std::make_shared<const Handler>(std::move(handler))});
    return ObserverToken(this, std::string(name), id);
}

void NotificationCenter::removeObserver(const void* observer) {
    std::lock_guard lock(m_mutex);
    for (auto& [name, list] : m_byName)
        std::erase_if(list, [observer](const Registration& r) { return r.observer == observer; });
}

void NotificationCenter::removeObserver(const void* observer, std::string_view name) {
    std::lock_guard lock(m_mutex);
    if (auto it = m_byName.find(name); it != m_byName.end())
        std::erase_if(it->second, [observer](const Registration& r) { return r.observer == observer; });
}

void NotificationCenter::removeRegistration(std::string_view name, uint64_t id) {
    std::lock_guard lock(m_mutex);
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
    const std::vector<Registration>* list = nullptr;
    uint64_t lastId = 0;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_byName.find(notification.name);
        if (it == m_byName.end())
            return;
        list = &it->second;
        lastId = m_nextId - 1; // later registrations wait for the next post
    }
    // Walk by id rather than by position: handlers may add and remove registrations as we go,
    // and only the ones still present when their turn comes are called.
    uint64_t cursor = 0;
    for (;;) {
        std::shared_ptr<const Handler> handler;
        {
            std::lock_guard lock(m_mutex);
            auto next = std::upper_bound(list->begin(), list->end(), cursor,
                                         [](uint64_t id, const Registration& r) { return id < r.id; });
            if (next == list->end() || next->id > lastId)
                return;
            cursor = next->id;
            handler = next->handler;
        }
        if (*handler)
            (*handler)(notification);
    }
}

void post(NotificationName name, const void* object) {
    NotificationCenter::defaultCenter().post(name, object);
}

} // namespace platform

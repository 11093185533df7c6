#pragma once

// Named notifications between parts of the application that do not know each other. Observers
// register a handler for a name; post() calls every handler registered for that name,
// synchronously, on the posting thread, in the order they registered.
//
//   m_tokens.push_back(center.addObserver(this, "startNewDay", [this](auto&) { startNewDay(); }));
//   center.post("startNewDay");
//   center.removeObserver(this); // or let the tokens go
//
// During a delivery the set of observers may change: a handler removed (on the posting thread)
// before its turn is not called, and one added during the delivery first hears the next post.
// Handlers may post in turn. The centre may be used from several threads; a handler removed on
// one thread while another is already calling it may still finish that call. A centre must outlive
// its tokens (the default centre lives for the whole process).

#include "platform/foundation/Notification.h"
#include "platform/foundation/NotificationName.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/foundation/Value.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    static NotificationCenter& defaultCenter();

    // `observer` is only an identity for removeObserver(); it is never dereferenced.
    void removeObserver(const void* observer);

    ObserverToken addObserver(const void* observer, NotificationName name, Handler handler) {
        return addObserver(observer, name.text(), std::move(handler));
    }
    void removeObserver(const void* observer, NotificationName name) {
        removeObserver(observer, name.text());
    }
    void post(NotificationName name, const void* object = nullptr) { post(name.text(), object); }
    void post(NotificationName name, const void* object, const Dictionary& userInfo) {
        post(name.text(), object, userInfo);
    }

private:
    friend class ObserverToken;

    ObserverToken addObserver(const void* observer, std::string_view name, Handler handler);
    void removeObserver(const void* observer, std::string_view name);
    void post(std::string_view name, const void* object = nullptr);
    void post(std::string_view name, const void* object, const Dictionary& userInfo);

    struct Registration {
        uint64_t id; // increasing in registration order
        const void* observer;
        std::shared_ptr<const Handler> handler; // shared so that removal during a call is safe
    };
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    // Lists are never erased, so a delivery can hold on to its list while handlers run.
    using Registry = std::unordered_map<std::string, std::vector<Registration>, NameHash, std::equal_to<>>;

    void removeRegistration(std::string_view name, uint64_t id);
    void deliver(const Notification& notification);

    std::mutex m_mutex;
    Registry m_byName;
    uint64_t m_nextId = 1;
    // One bit for each name hash (modulo 1024) that has had an observer: a post of a name nobody
    // ever observed, as most of the sensors' per-sample posts are, takes no lock.
    std::array<std::atomic<uint64_t>, 16> m_observed{};
    // Counts removals, so that a delivery looks again only when one happened during it.
    std::atomic<uint64_t> m_removals{0};
};

// Posts on the default centre: the one-line form every part of the application uses.
void post(NotificationName name, const void* object = nullptr);

} // namespace platform

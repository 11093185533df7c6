#pragma once

// A process-wide table from an object to a private companion it keeps outside its own
// declaration. Keys are compared by address and are not owned, so an object must remove its entry
// before it goes; a companion is held for as long as it is stored.
//
//   ADNPrivateUtilities::setPrivateObject(std::make_shared<Record>(), this);
//   auto record = ADNPrivateUtilities::privateObjectForKey<Record>(this);   // null when none
//   ADNPrivateUtilities::removePrivateObjectForKey(this);
//
// Main thread only, like the rest of the SDK.

#include <memory>

class ADNPrivateUtilities {
public:
    // Replaces (and lets go of) a companion stored under the same key.
    static void setPrivateObject(std::shared_ptr<void> object, const void* key);
    static std::shared_ptr<void> privateObjectForKey(const void* key);
    template <class T> static std::shared_ptr<T> privateObjectForKey(const void* key) {
        return std::static_pointer_cast<T>(privateObjectForKey(key));
    }
    static void removePrivateObjectForKey(const void* key);
};

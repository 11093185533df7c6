#include "ads/adnet/ADNPrivateUtilities.h"

#include <unordered_map>

namespace {

// Made on first use and never destroyed, so an entry removed during the process's exit still
// finds its table.
std::unordered_map<const void*, std::shared_ptr<void>>& registry() {
    static auto* table = new std::unordered_map<const void*, std::shared_ptr<void>>();
    return *table;
}

} // namespace

void ADNPrivateUtilities::setPrivateObject(std::shared_ptr<void> object, const void* key) {
    registry()[key] = std::move(object);
}

std::shared_ptr<void> ADNPrivateUtilities::privateObjectForKey(const void* key) {
    auto& table = registry();
    auto found = table.find(key);
    return found == table.end() ? nullptr : found->second;
}

void ADNPrivateUtilities::removePrivateObjectForKey(const void* key) {
    registry().erase(key);
}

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
    auto& table = registry();
    auto found = table.find(key);
    if (found == table.end())
        return;
    // Let go of once the table is whole again: for an owner whose entry is the only reference, the
    // companion goes here, and its going may look up or remove entries of its own.
    std::shared_ptr<void> leaving = std::move(found->second);
    table.erase(found);
}

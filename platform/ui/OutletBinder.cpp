/*
 * Finds the actions an owner has bound, by name, and logs the outlets that could not be connected.
 */
#include "platform/ui/OutletBinder.h"

#include "platform/foundation/Log.h"

namespace platform {

// The result points into the map, so it must not be used after the binder is gone. Null means the
// owner bound no such action.
const OutletBinder::Action* OutletBinder::findAction(const std::string& name) const {
    auto it = m_actions.find(name);
    return it == m_actions.end() ? nullptr : &it->second;
}

const OutletBinder::ItemAction* OutletBinder::findItemAction(const std::string& name) const {
    auto it = m_itemActions.find(name);
    return it == m_itemActions.end() ? nullptr : &it->second;
}

void OutletBinder::wrongClass(const std::string& name, const char* className) const {
    warn("Interface " + m_file + ": outlet " + name + " is a " + className + ", not what the owner expects");
}

void OutletBinder::missing(const std::string& name) const {
    // A releasing binder has no objects, so every outlet would be reported here.
    if (m_releasing)
        return;
    warn("Interface " + m_file + ": no object for outlet " + name);
}

} // namespace platform

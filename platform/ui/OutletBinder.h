#pragma once

// What an owner uses in bindOutlets to connect its members to the loaded objects by name:
//
//   void bindOutlets(OutletBinder& b) override {
//       b.outlet("stepsLabel", stepsLabel);           // a Label* member
//       b.action("buttonPressed", [this](Control& sender) { buttonPressed(sender); });
//   }
//
// A name the file has but the owner does not bind, or an object of the wrong class for the
// member, is logged and left unconnected.

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Control.h"
#include "platform/ui/View.h"

#include <functional>
#include <map>
#include <set>
#include <string>

namespace platform {

class OutletBinder {
public:
    using Action = std::function<void(Control&)>;
    using ItemAction = std::function<void(BarButtonItem&)>;

    OutletBinder(std::string fileName, std::map<std::string, View*> views,
                 std::map<std::string, BarButtonItem*> items)
        : m_file(std::move(fileName)), m_views(std::move(views)), m_items(std::move(items)) {}

    template <typename T> void outlet(const std::string& name, T*& member) {
        m_bound.insert(name);
        if constexpr (std::is_same_v<T, BarButtonItem>) {
            auto it = m_items.find(name);
            member = it == m_items.end() ? nullptr : it->second;
            if (!member)
                missing(name);
            return;
        } else {
            auto it = m_views.find(name);
            if (it == m_views.end()) {
                member = nullptr;
                missing(name);
                return;
            }
            View* found = it->second;
            member = dynamic_cast<T*>(found);
            if (!member && found)
                wrongClass(name, found->className());
        }
    }

    void action(const std::string& name, Action action) { m_actions[name] = std::move(action); }
    void itemAction(const std::string& name, ItemAction action) { m_itemActions[name] = std::move(action); }

    // The loader's side.
    const std::set<std::string>& boundNames() const { return m_bound; }
    const Action* findAction(const std::string& name) const;
    const ItemAction* findItemAction(const std::string& name) const;

private:
    void wrongClass(const std::string& name, const char* className) const;
    void missing(const std::string& name) const;

    std::string m_file;
    std::map<std::string, View*> m_views;
    std::map<std::string, BarButtonItem*> m_items;
    std::set<std::string> m_bound;
    std::map<std::string, Action> m_actions;
    std::map<std::string, ItemAction> m_itemActions;
};

} // namespace platform

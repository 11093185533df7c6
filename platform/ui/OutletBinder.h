#pragma once

// What an owner uses in bindOutlets to connect its members to the loaded objects by name:
//
//   void bindOutlets(OutletBinder& b) override {
//       b.outlet("stepsLabel", stepsLabel);           // a Label* member
//       b.action("buttonPressed", [this](Control& sender) { buttonPressed(sender); });
//   }
//
// A name the file has but the owner does not bind, or an object of the wrong class for the
// member, is logged and left unconnected. Views, bar button items, view controllers (pages),
// navigation items and tab bar items are bound by the same call.

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Control.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <map>
#include <set>
#include <string>

namespace platform {

class OutletBinder {
public:
    using Action = std::function<void(Control&)>;
    using ItemAction = std::function<void(BarButtonItem&)>;

    // The loaded objects by outlet name.
    struct Objects {
        std::map<std::string, View*> views;
        std::map<std::string, BarButtonItem*> items;
        std::map<std::string, ViewController*> controllers;
        std::map<std::string, NavigationItem*> navigationItems;
        std::map<std::string, TabBarItem*> tabBarItems;
    };

    OutletBinder(std::string fileName, Objects objects)
        : m_file(std::move(fileName)), m_objects(std::move(objects)) {}
    // Binds every outlet of the file to nothing, without a word: the owner lets the file go.
    static OutletBinder releasing(std::string fileName) {
        OutletBinder binder(std::move(fileName), {});
        binder.m_releasing = true;
        return binder;
    }

    template <typename T> void outlet(const std::string& name, T*& member) {
        m_bound.insert(name);
        if constexpr (std::is_same_v<T, BarButtonItem>)
            member = exact(m_objects.items, name);
        else if constexpr (std::is_same_v<T, NavigationItem>)
            member = exact(m_objects.navigationItems, name);
        else if constexpr (std::is_same_v<T, TabBarItem>)
            member = exact(m_objects.tabBarItems, name);
        else if constexpr (std::is_base_of_v<ViewController, T>)
            member = derived<T>(m_objects.controllers, name, "ViewController");
        else
            member = derived<T>(m_objects.views, name, nullptr);
    }

    void action(const std::string& name, Action action) { m_actions[name] = std::move(action); }
    void itemAction(const std::string& name, ItemAction action) { m_itemActions[name] = std::move(action); }

    // The loader's side.
    const Objects& objects() const { return m_objects; }
    const std::set<std::string>& boundNames() const { return m_bound; }
    const Action* findAction(const std::string& name) const;
    const ItemAction* findItemAction(const std::string& name) const;

private:
    template <typename T> T* exact(const std::map<std::string, T*>& objects, const std::string& name) const {
        auto it = objects.find(name);
        if (it != objects.end())
            return it->second;
        missing(name);
        return nullptr;
    }

    template <typename T, typename Base>
    T* derived(const std::map<std::string, Base*>& objects, const std::string& name,
               const char* baseName) const {
        auto it = objects.find(name);
        if (it == objects.end()) {
            missing(name);
            return nullptr;
        }
        T* member = dynamic_cast<T*>(it->second);
        if (!member && it->second) {
            if constexpr (std::is_same_v<Base, View>)
                wrongClass(name, it->second->className());
            else
                wrongClass(name, baseName);
        }
        return member;
    }

    void wrongClass(const std::string& name, const char* className) const;
    void missing(const std::string& name) const;

    std::string m_file;
    Objects m_objects;
    bool m_releasing = false;
    std::set<std::string> m_bound;
    std::map<std::string, Action> m_actions;
    std::map<std::string, ItemAction> m_itemActions;
};

} // namespace platform

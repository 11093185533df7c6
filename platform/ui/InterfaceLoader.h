#pragma once

// Builds view trees from interface files: small XML files in the main bundle's interfaces/ folder,
// read with libxml2. Each element names a toolkit class and carries its settings as attributes;
// nested elements are subviews. "outlet" names an object for the owner (and for touches and the
// text dump), "action" names one of the owner's actions, and "dataSource"/"delegate" set to
// "owner" connect the owner when it implements the needed interface.
//
//   <interface>
//     <View outlet="mainView" frame="0 0 320 480" backgroundColor="#000000">
//       <Label outlet="stepsLabel" frame="20 40 280 30" text="0" textColor="#ffffff" fontSize="24"/>
//       <Button outlet="startButton" frame="20 400 280 44" title="START" selectedTitle="STOP"
//               action="buttonPressed"/>
//     </View>
//     <BarButtonItem outlet="saveButton" title="Save" action="buttonPressed"/>
//   </interface>
//
// A <TableView style="grouped"> is a grouped table. A <TableViewCell> (with its reuseIdentifier
// and selectionStyle "none" or "gray") at the top level is a row its owner keeps and hands to
// its table itself; the elements inside it go into its content view.
//
// A file may also hold pages: a <ViewController> holds its one view and may configure its own
// <NavigationItem> (with bar button items placed "left" or "right") and <TabBarItem>. A
// <NavigationItem> or <TabBarItem> at the top level stands alone for the owner to use.
//
//     <ViewController outlet="mainController" title="Range">
//       <NavigationItem outlet="mainNavTitle">
//         <BarButtonItem outlet="dismissButton" placement="left" title="Cancel" action="buttonPressed"/>
//       </NavigationItem>
//       <View frame="0 0 320 416">...</View>
//     </ViewController>
//     <TabBarItem outlet="tabBarButton" title="Meter" image="raz_tab_meter.png"/>
//
// The top-level objects come back to the caller, who keeps them as long as the interface is in
// use; the owner's outlets point into them. A missing or malformed file, an unknown element and
// an outlet the owner lacks are logged; nothing crashes.

#include "platform/foundation/Expected.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class InterfaceOwner;

// The pages go first when the interface is dropped: their navigation items point at the items.
struct LoadedInterface {
    std::vector<std::unique_ptr<View>> views;
    std::vector<std::unique_ptr<BarButtonItem>> items;
    std::vector<std::unique_ptr<NavigationItem>> navigationItems;
    std::vector<std::unique_ptr<TabBarItem>> tabBarItems;
    std::vector<std::unique_ptr<ViewController>> controllers;
};

class InterfaceLoader {
public:
    using Factory = std::function<std::unique_ptr<View>()>;

    // Classes of the application's own (a graph view) made from interface files.
    static void registerClass(const std::string& element, Factory factory);

    // interfaces/<name>.xml of the main bundle
    static Expected<LoadedInterface> load(const std::string& name, InterfaceOwner& owner);
    static Expected<LoadedInterface> loadFile(const std::string& path, InterfaceOwner& owner);
};

} // namespace platform

/*
 * Builds views, pages and bar items from an XML interface file and ties them to an owner object.
 * The work has two halves: Build walks the XML, makes the objects and only notes outlet names,
 * actions and owner links; connectOwner makes those connections after the owner has bound its
 * outlets. The finished objects belong to the LoadedInterface that is returned, and everything
 * else refers to them by plain pointer. A file that cannot be read gives an Error, while a mistake
 * inside a readable file is logged as a warning and the rest still loads.
 */
#include "platform/ui/InterfaceLoader.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/InterfaceOwner.h"
#include "platform/ui/Label.h"
#include "platform/ui/OutletBinder.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

#include <cerrno>
#include <cstdlib>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <map>
#include <sstream>

namespace platform {

namespace {

// Made on first use, so a class may be registered while other static objects are still being set
// up.
std::map<std::string, InterfaceLoader::Factory>& customClasses() {
    static std::map<std::string, InterfaceLoader::Factory> classes;
    return classes;
}

// Built-in names are tried first, so a factory registered under one of them, such as "Label", is
// never called. Null means that nobody knows the element.
std::unique_ptr<View> make(const std::string& element) {
    if (element == "View")
        return std::make_unique<View>();
    if (element == "Label")
        return std::make_unique<Label>();
    if (element == "Button")
        return std::make_unique<Button>();
    if (element == "ImageView")
        return std::make_unique<ImageView>();
    if (element == "TextField")
        return std::make_unique<TextField>();
    if (element == "TextView")
        return std::make_unique<TextView>();
    if (element == "Switch")
        return std::make_unique<Switch>();
    if (element == "Slider")
        return std::make_unique<Slider>();
    if (element == "SegmentedControl")
        return std::make_unique<SegmentedControl>();
    if (element == "ProgressView")
        return std::make_unique<ProgressView>();
    if (element == "ScrollView")
        return std::make_unique<ScrollView>();
    if (element == "PickerView")
        return std::make_unique<PickerView>();
    if (element == "DatePicker")
        return std::make_unique<DatePicker>();
    auto custom = customClasses().find(element);
    if (custom != customClasses().end())
        return custom->second();
    return nullptr;
}

// One load: the file's objects by outlet name, and the connections to make once the owner has
// bound its outlets and actions.
class Build {
public:
    // Keeps a reference to the loaded interface, which therefore has to outlive this object.
    Build(std::string file, LoadedInterface& loaded) : m_file(std::move(file)), m_loaded(loaded) {}

    // Plain pointers to objects held through unique_ptr, so they stay good when the vectors grow
    // or the LoadedInterface is moved. Two objects of one kind with the same outlet name leave
    // only the later one here.
    OutletBinder::Objects named;
    // Either control or item is set, not both; events matters only for a control.
    struct Connection {
        Control* control = nullptr;
        BarButtonItem* item = nullptr;
        std::string action;
        ControlEvent events = ControlEvent::TouchUpInside;
    };
    std::vector<Connection> connections;
    std::vector<std::pair<View*, std::string>> ownerLinks; // view, "dataSource" or "delegate"

    // Makes one view and, by recursion, all that is inside it. An unknown element is reported and
    // gives null without its children being visited, so a whole branch is left out and none of its
    // outlets or actions are noted.
    std::unique_ptr<View> view(xmlNode* node) {
        std::string element = name(node);
        // Styled classes come before make, as their constructors need attributes from the node.
        std::unique_ptr<View> view = styled(element, node);
        if (!view)
            view = make(element);
        if (!view) {
            problem("unknown element <" + element + ">", node);
            return nullptr;
        }
        apply(*view, node);
        // What a cell holds goes into its content view, where its own labels are.
        auto* cell = dynamic_cast<TableViewCell*>(view.get());
        View& parent = cell ? cell->contentView() : *view;
        for (xmlNode* child = node->children; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE)
                continue;
            if (auto sub = this->view(child))
                parent.addSubview(std::move(sub));
        }
        return view;
    }

    // A top-level object of the file, kept in the loaded interface.
    void topLevel(xmlNode* node) {
        // What is not one of the four named kinds is taken for a view; view reports it if it is
        // unknown.
        std::string element = name(node);
        if (element == "BarButtonItem") {
            item(node);
        } else if (element == "ViewController") {
            controller(node);
        } else if (element == "NavigationItem") {
            navigationItem(node, *m_loaded.navigationItems.emplace_back(std::make_unique<NavigationItem>()));
        } else if (element == "TabBarItem") {
            tabBarItem(node, *m_loaded.tabBarItems.emplace_back(std::make_unique<TabBarItem>()));
        } else if (auto made = view(node)) {
            m_loaded.views.push_back(std::move(made));
        }
    }

private:
    static std::string name(xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

    // Tables and cells take their style when they are made.
    static std::unique_ptr<View> styled(const std::string& element, xmlNode* node) {
        if (element == "TableView")
            return std::make_unique<TableView>(Rect{}, attr(node, "style") == "grouped"
                                                           ? TableView::Style::Grouped
                                                           : TableView::Style::Plain);
        if (element == "TableViewCell")
            return std::make_unique<TableViewCell>(TableViewCell::Style::Default,
                                                   attr(node, "reuseIdentifier"));
        return nullptr;
    }

    // The loaded interface owns the item even when it sits inside a navigation item, which gets
    // only a pointer. The reference returned stays valid as more items are added, because each
    // item is allocated on its own.
    BarButtonItem& item(xmlNode* node) {
        auto& item = *m_loaded.items.emplace_back(std::make_unique<BarButtonItem>(attr(node, "title")));
        // The outlet name doubles as the accessibility identifier, as it does for views.
        if (auto outlet = attr(node, "outlet"); !outlet.empty()) {
            item.setAccessibilityIdentifier(outlet);
            named.items[outlet] = &item;
        }
        item.setTag(std::atoi(attr(node, "tag").c_str()));
        if (has(node, "enabled"))
            item.setEnabled(flag(node, "enabled"));
        if (auto action = attr(node, "action"); !action.empty())
            connections.push_back({nullptr, &item, action});
        return item;
    }

    // Builds a page. Its navigation and tab bar items are the page's own, filled in place, so they
    // are not added to the lists in the loaded interface. They may stand before or after the
    // page's view in the file.
    void controller(xmlNode* node) {
        auto& page = *m_loaded.controllers.emplace_back(std::make_unique<ViewController>());
        if (auto outlet = attr(node, "outlet"); !outlet.empty())
            named.controllers[outlet] = &page;
        if (has(node, "title"))
            page.setTitle(attr(node, "title"));
        for (xmlNode* child = node->children; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE)
                continue;
            std::string element = name(child);
            if (element == "NavigationItem") {
                navigationItem(child, page.navigationItem());
            } else if (element == "TabBarItem") {
                // Tested only after the two item kinds, which are allowed once the view is there.
                // An unknown first element sets no view, so the next one can still become it.
                tabBarItem(child, page.tabBarItem());
            } else if (page.isViewLoaded()) {
                problem("a page has one view, so <" + element + ">", child);
            } else if (auto made = view(child)) {
                page.setView(std::move(made));
            }
        }
    }

    // Fills an item that already exists, either a page's own or a top-level one, so the caller
    // decides who owns it.
    void navigationItem(xmlNode* node, NavigationItem& target) {
        if (auto outlet = attr(node, "outlet"); !outlet.empty())
            named.navigationItems[outlet] = &target;
        if (has(node, "title"))
            target.title = attr(node, "title");
        target.hidesBackButton = flag(node, "hidesBackButton");
        for (xmlNode* child = node->children; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE)
                continue;
            if (name(child) != "BarButtonItem") {
                problem("a navigation item holds only bar button items, not <" + name(child) + ">", child);
                continue;
            }
            std::string placement = attr(child, "placement");
            // Points at the slot to fill, so that both sides share one assignment. If two items
            // name the same side, the later one takes the slot.
            BarButtonItem** side = placement == "left"    ? &target.leftBarButtonItem
                                   : placement == "right" ? &target.rightBarButtonItem
                                                          : nullptr;
            // Checked before item is called, so an item without a usable placement is never made
            // and its outlet and action are not noted.
            if (!side) {
                problem("a bar button item needs placement left or right", child);
                continue;
            }
            *side = &item(child);
        }
    }

    void tabBarItem(xmlNode* node, TabBarItem& target) {
        if (auto outlet = attr(node, "outlet"); !outlet.empty())
            named.tabBarItems[outlet] = &target;
        // This replaces the whole item, so it has to come before the title, image and badge, which
        // then override what the system item brought.
        if (attr(node, "systemItem") == "more")
            target = TabBarItem::systemItem(TabBarItem::SystemItem::More, 0);
        if (has(node, "title"))
            target.title = attr(node, "title");
        if (has(node, "image"))
            target.image = Image::imageNamed(attr(node, "image"));
        if (has(node, "badgeValue"))
            target.badgeValue = attr(node, "badgeValue");
        target.tag = std::atoi(attr(node, "tag").c_str());
    }

    // The line is the node's own, so this can be used only while the XML document is still in
    // memory.
    void problem(const std::string& what, xmlNode* node) const {
        warn("Interface " + m_file + ": " + what + " on line " + std::to_string(node->line));
    }

    // Gives an empty string both for a missing attribute and for an empty one; callers that must
    // tell them apart ask has first. libxml2 hands out a copy, which is freed here once it is in a
    // std::string.
    static std::string attr(xmlNode* node, const char* name) {
        xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
        if (!value)
            return {};
        std::string s = reinterpret_cast<const char*>(value);
        xmlFree(value);
        return s;
    }

    // Reads numbers separated by white space and stops at the first thing that is not one. "0 0
    // 320 44" gives four values, but "0,0,320,44" gives only the first 0, and a frame written that
    // way is ignored because apply wants exactly four.
    static std::vector<double> numbers(const std::string& text) {
        std::vector<double> out;
        std::istringstream in(text);
        double v;
        while (in >> v)
            out.push_back(v);
        return out;
    }

    // A missing attribute is silent and a malformed colour is reported; both give nullopt, so the
    // view keeps the colour it had.
    std::optional<Color> color(xmlNode* node, const char* name) {
        std::string text = attr(node, name);
        if (text.empty())
            return std::nullopt;
        auto c = Color::fromHex(text);
        if (!c)
            problem("bad colour " + text, node);
        return c;
    }

    // Only the exact text "true" counts. A missing attribute, "1" or "YES" is false.
    static bool flag(xmlNode* node, const char* name) { return attr(node, name) == "true"; }
    static bool has(xmlNode* node, const char* name) {
        return xmlHasProp(node, reinterpret_cast<const xmlChar*>(name)) != nullptr;
    }

    // Sets the attributes common to all views, then those of each class the view turns out to be.
    // The casts are separate tests and not a chain: a Button passes through both the Control and
    // the Button part, and a registered subclass of Label gets the Label attributes too.
    // Attributes guarded by has leave the object's own default alone when absent; the others are
    // written every time.
    void apply(View& view, xmlNode* node) {
        if (auto f = numbers(attr(node, "frame")); f.size() == 4)
            view.setFrame({f[0], f[1], f[2], f[3]});
        if (auto outlet = attr(node, "outlet"); !outlet.empty()) {
            view.setAccessibilityIdentifier(outlet);
            named.views[outlet] = &view;
        }
        if (has(node, "tag"))
            view.setTag(std::atoi(attr(node, "tag").c_str()));
        if (has(node, "accessibilityLabel"))
            view.setAccessibilityLabel(attr(node, "accessibilityLabel"));
        // Written without a check, so a view is shown unless the file says hidden="true", whatever
        // its constructor chose.
        view.setHidden(flag(node, "hidden"));
        if (has(node, "alpha"))
            view.setAlpha(std::atof(attr(node, "alpha").c_str()));
        if (auto bg = color(node, "backgroundColor"))
            view.setBackgroundColor(bg);
        // Checked first because defaults differ: an ImageView starts with touches off and must not
        // have them changed by a missing attribute.
        if (has(node, "userInteractionEnabled"))
            view.setUserInteractionEnabled(flag(node, "userInteractionEnabled"));
        // Only noted here, since the owner is not known to this class. Values other than "owner"
        // are passed over.
        for (const char* link : {"dataSource", "delegate"})
            if (attr(node, link) == "owner")
                ownerLinks.emplace_back(&view, link);

        if (auto* label = dynamic_cast<Label*>(&view)) {
            // Text, font and alignment are set even when the file gives none, so they replace what
            // a Label subclass chose in its constructor.
            label->setText(attr(node, "text"));
            if (auto c = color(node, "textColor"))
                label->setTextColor(*c);
            label->setFont(font(node, 17));
            label->setTextAlignment(alignment(node));
        }
        if (auto* imageView = dynamic_cast<ImageView*>(&view)) {
            if (has(node, "image"))
                imageView->setImage(Image::imageNamed(attr(node, "image")));
            if (has(node, "highlightedImage"))
                imageView->setHighlightedImage(Image::imageNamed(attr(node, "highlightedImage")));
            imageView->setHighlighted(flag(node, "highlighted"));
        }
        if (auto* control = dynamic_cast<Control*>(&view)) {
            if (has(node, "enabled"))
                control->setEnabled(flag(node, "enabled"));
            control->setSelected(flag(node, "selected"));
            if (auto action = attr(node, "action"); !action.empty()) {
                // The event follows from the class: a button acts on a completed tap, a text field
                // when editing ends, and other controls, registered ones included, when their
                // value changes.
                ControlEvent events = dynamic_cast<Button*>(&view)      ? ControlEvent::TouchUpInside
                                      : dynamic_cast<TextField*>(&view) ? ControlEvent::EditingDidEnd
                                                                        : ControlEvent::ValueChanged;
                connections.push_back({control, nullptr, action, events});
            }
        }
        if (auto* button = dynamic_cast<Button*>(&view)) {
            // The normal title is the fallback for the other states, so a selected or highlighted
            // title is set only if the file has one.
            button->setTitle(attr(node, "title"));
            if (has(node, "selectedTitle"))
                button->setTitle(attr(node, "selectedTitle"), ControlState::Selected);
            if (has(node, "highlightedTitle"))
                button->setTitle(attr(node, "highlightedTitle"), ControlState::Highlighted);
            if (auto c = color(node, "titleColor"))
                button->setTitleColor(*c);
            if (has(node, "image"))
                button->setImage(Image::imageNamed(attr(node, "image")));
            if (has(node, "selectedImage"))
                button->setImage(Image::imageNamed(attr(node, "selectedImage")), ControlState::Selected);
            if (has(node, "backgroundImage"))
                button->setBackgroundImage(Image::imageNamed(attr(node, "backgroundImage")));
            // Without fontSize the label's font is left as it is, so "bold" alone changes nothing
            // on a button.
            if (has(node, "fontSize"))
                button->titleLabel().setFont(font(node, 15));
        }
        if (auto* field = dynamic_cast<TextField*>(&view)) {
            field->setText(attr(node, "text"));
            field->setPlaceholder(attr(node, "placeholder"));
            if (has(node, "fontSize"))
                field->setFont(font(node, 17));
        }
        if (auto* sw = dynamic_cast<Switch*>(&view))
            sw->setOn(flag(node, "on"));
        if (auto* slider = dynamic_cast<Slider*>(&view)) {
            // Both limits go in before the value, so the range is already the file's own when
            // setValue runs.
            if (has(node, "min"))
                slider->setMinimumValue(static_cast<float>(std::atof(attr(node, "min").c_str())));
            if (has(node, "max"))
                slider->setMaximumValue(static_cast<float>(std::atof(attr(node, "max").c_str())));
            slider->setValue(static_cast<float>(std::atof(attr(node, "value").c_str())));
        }
        if (auto* segments = dynamic_cast<SegmentedControl*>(&view)) {
            std::string list = attr(node, "segments");
            size_t start = 0;
            int index = 0;
            // Splits the titles at each bar. For "A|B" the first bar is at 1, giving "A" and a new
            // start of 2; no further bar is found, so "B" is the rest and the loop ends. The test
            // is <= so that "A|" still yields an empty second segment, with start 2 equal to the
            // size. An empty list adds no segments.
            while (!list.empty() && start <= list.size()) {
                size_t bar = list.find('|', start);
                segments->insertSegmentWithTitle(list.substr(start, bar - start), index++);
                if (bar == std::string::npos)
                    break;
                start = bar + 1;
            }
            // Comes after the loop, when the segments it refers to exist.
            if (has(node, "selectedSegment"))
                segments->setSelectedSegmentIndex(std::atoi(attr(node, "selectedSegment").c_str()));
        }
        if (auto* progress = dynamic_cast<ProgressView*>(&view))
            progress->setProgress(static_cast<float>(std::atof(attr(node, "progress").c_str())));
        if (auto* scroll = dynamic_cast<ScrollView*>(&view))
            if (auto size = numbers(attr(node, "contentSize")); size.size() == 2)
                scroll->setContentSize({size[0], size[1]});
        if (auto* table = dynamic_cast<TableView*>(&view))
            if (has(node, "rowHeight"))
                table->setRowHeight(std::atof(attr(node, "rowHeight").c_str()));
        if (auto* cell = dynamic_cast<TableViewCell*>(&view)) {
            // Other values, or none, keep the selection style the cell was made with.
            const std::string selection = attr(node, "selectionStyle");
            if (selection == "none")
                cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
            else if (selection == "gray")
                cell->setSelectionStyle(TableViewCell::SelectionStyle::Gray);
        }
    }

    // The default size is used only when fontSize is absent; text that is not a number gives size
    // 0.
    static Font font(xmlNode* node, double defaultSize) {
        double size = has(node, "fontSize") ? std::atof(attr(node, "fontSize").c_str()) : defaultSize;
        return flag(node, "bold") ? Font::boldSystemFontOfSize(size) : Font::systemFontOfSize(size);
    }

    // A missing or unknown value means left.
    static TextAlignment alignment(xmlNode* node) {
        std::string a = attr(node, "alignment");
        return a == "center"  ? TextAlignment::Center
               : a == "right" ? TextAlignment::Right
                              : TextAlignment::Left;
    }

    std::string m_file;
    LoadedInterface& m_loaded;
};

// Warns of each outlet named in the file that the owner did not bind. It looks in this direction
// only, and it makes sense only after bindOutlets has run, since before that no name would be
// bound.
template <typename T>
void reportUnbound(const std::map<std::string, T*>& objects, const OutletBinder& binder,
                   const std::string& file) {
    for (const auto& name : objects)
        if (!binder.boundNames().count(name.first))
            warn("Interface " + file + ": the owner has no outlet " + name.first);
}

// Second half of a load: reports leftover outlets, then connects actions, then data sources and
// delegates. Each failure is a warning and skips just that connection, so a control whose action
// is unknown still appears but does nothing through it.
void connectOwner(Build& build, OutletBinder& binder, InterfaceOwner& owner, const std::string& file) {
    const OutletBinder::Objects& named = binder.objects();
    reportUnbound(named.views, binder, file);
    reportUnbound(named.items, binder, file);
    reportUnbound(named.controllers, binder, file);
    reportUnbound(named.navigationItems, binder, file);
    reportUnbound(named.tabBarItems, binder, file);
    for (auto& c : build.connections) {
        if (c.control) {
            const OutletBinder::Action* action = binder.findAction(c.action);
            if (!action) {
                warn("Interface " + file + ": the owner has no action " + c.action);
                continue;
            }
            // The target is the address of the owner's InterfaceOwner part. removeTarget compares
            // plain pointers, so an owner with several base classes has to pass this same address
            // to be found. The action is copied, as the binder lasts only until loadFile returns.
            c.control->addTarget(&owner, *action, c.events);
        } else if (c.item) {
            const OutletBinder::ItemAction* action = binder.findItemAction(c.action);
            if (!action) {
                warn("Interface " + file + ": the owner has no action " + c.action);
                continue;
            }
            c.item->setAction(*action);
        }
    }
    // The owner can take a role only if its class also derives from the matching interface, which
    // the cast finds out at run time. The view's class decides which interface is wanted: tables
    // are tried first, then pickers, then scroll views.
    for (auto& [view, link] : build.ownerLinks) {
        bool connected = false;
        if (auto* table = dynamic_cast<TableView*>(view)) {
            if (link == "dataSource")
                if (auto* source = dynamic_cast<TableViewDataSource*>(&owner))
                    table->setDataSource(source), connected = true;
            if (link == "delegate")
                if (auto* delegate = dynamic_cast<TableViewDelegate*>(&owner))
                    table->setTableDelegate(delegate), connected = true;
        } else if (auto* picker = dynamic_cast<PickerView*>(view)) {
            if (link == "dataSource")
                if (auto* source = dynamic_cast<PickerViewDataSource*>(&owner))
                    picker->setDataSource(source), connected = true;
            if (link == "delegate")
                if (auto* delegate = dynamic_cast<PickerViewDelegate*>(&owner))
                    picker->setDelegate(delegate), connected = true;
        } else if (auto* scroll = dynamic_cast<ScrollView*>(view)) {
            if (link == "delegate")
                if (auto* delegate = dynamic_cast<ScrollViewDelegate*>(&owner))
                    scroll->setDelegate(delegate), connected = true;
        }
        // Reached for a wrong kind of view as well as for an owner that lacks the interface.
        if (!connected)
            warn("Interface " + file + ": the owner cannot be the " + link + " of a " + view->className());
    }
}

} // namespace

// Registering an element again replaces its factory. It must happen before a file that uses the
// element is loaded, as make looks the name up at that moment.
void InterfaceLoader::registerClass(const std::string& element, Factory factory) {
    customClasses()[element] = std::move(factory);
}

// Finds the file among the bundle's interfaces and leaves the rest to loadFile. A name that is not
// there gives ENOENT; a file that is there but unusable gives EINVAL.
Expected<LoadedInterface> InterfaceLoader::load(const std::string& name, InterfaceOwner& owner) {
    const Bundle& bundle = Bundle::main();
    std::string path = bundle.pathForResource(name, "xml", "interfaces");
    if (path.empty()) {
        std::string message = "No interface file " + name + " in " + bundle.bundlePath() + "/interfaces";
        warn(message);
        return Error{ENOENT, message};
    }
    return loadFile(path, owner);
}

Expected<LoadedInterface> InterfaceLoader::loadFile(const std::string& path, InterfaceOwner& owner) {
    // The flags keep libxml2 from fetching over the network and from printing its own messages, so
    // the warning below is the only word of a failure.
    xmlDoc* doc =
        xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) {
        std::string message = "Could not read interface file " + path;
        warn(message);
        return Error{EINVAL, message};
    }
    xmlNode* root = xmlDocGetRootElement(doc);
    // The document has to be freed on this path too, as nothing else owns it.
    if (!root || std::string(reinterpret_cast<const char*>(root->name)) != "interface") {
        xmlFreeDoc(doc);
        std::string message = "Interface file " + path + " has no <interface> root";
        warn(message);
        return Error{EINVAL, message};
    }
    LoadedInterface loaded;
    Build build(path, loaded);
    for (xmlNode* node = root->children; node; node = node->next)
        if (node->type == XML_ELEMENT_NODE)
            build.topLevel(node);
    // Safe to free only now that the walk is over: attr copied each value it read, and Build keeps
    // no pointer to a node.
    xmlFreeDoc(doc);

    OutletBinder binder(path, build.named);
    // The order matters: the owner needs the named objects to bind its outlets, and connectOwner
    // needs the names and actions that this call leaves in the binder.
    owner.bindOutlets(binder);
    connectOwner(build, binder, owner, path);
    // The objects stay where they are on the heap while the result is moved out, so pointers the
    // owner has just taken remain good for as long as the caller keeps the objects alive.
    return loaded;
}

} // namespace platform

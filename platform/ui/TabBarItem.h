#pragma once

// A screen's entry on the tab bar: title, image and an optional badge text. The system "More"
// item carries the platform's own title.

#include <memory>
#include <optional>
#include <string>

namespace platform {

class Image;

struct TabBarItem {
    enum class SystemItem { None, More };

    static TabBarItem systemItem(SystemItem item, int tag) {
        TabBarItem t;
        t.system = item;
        t.tag = tag;
        if (item == SystemItem::More)
            t.title = "More";
        return t;
    }

    std::string title;
    std::shared_ptr<const class Image> image;
    std::optional<std::string> badgeValue;
    int tag = 0;
    SystemItem system = SystemItem::None;
};

} // namespace platform

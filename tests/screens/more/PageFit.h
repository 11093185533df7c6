#pragma once

// What a person would find wrong with a page's layout: a text wider or taller than its label, or
// a view that sticks out of the view holding it (and so is cut off or lies off screen). Hidden
// views and what they hold are left out; so is the content of a scroll view, which may be as
// long as it likes.

#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

#include <string>
#include <string_view>
#include <vector>

namespace pagefit {

inline std::string name(const platform::View& view) {
    if (auto* label = dynamic_cast<const platform::Label*>(&view))
        return "label \"" + label->text() + "\"";
    if (!view.accessibilityIdentifier().empty())
        return view.accessibilityIdentifier();
    return view.className();
}

inline void collect(const platform::View& view, std::vector<std::string>& problems) {
    constexpr double kSlack = 0.5;
    // A strip chart's segments move through it and out, as a scroll view's content does.
    const bool scrolls = dynamic_cast<const platform::ScrollView*>(&view) != nullptr ||
                         std::string_view(view.className()) == "GraphView";
    for (const platform::View* child : view.subviews()) {
        if (child->isHidden() || child->alpha() < 0.01)
            continue;
        const platform::Rect f = child->frame();
        const platform::Rect b = view.bounds();
        if (!scrolls && (f.x() < -kSlack || f.y() < -kSlack || f.maxX() > b.width() + kSlack ||
                         f.maxY() > b.height() + kSlack))
            problems.push_back(name(*child) + " sticks out of its " + view.className());
        // The toolkit's own test of a text against its view: the glyphs as drawn, in the view's lines.
        if (!child->showsWholeText())
            problems.push_back(name(*child) + " is cut");
        collect(*child, problems);
    }
}

inline std::vector<std::string> problems(const platform::View& root) {
    std::vector<std::string> found;
    collect(root, found);
    return found;
}

} // namespace pagefit

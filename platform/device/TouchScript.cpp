#include "platform/device/TouchScript.h"

#include "platform/device/Screen.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Label.h"
#include "platform/ui/MoreListController.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"

#include <cerrno>
#include <charconv>
#include <fstream>
#include <iostream>
#include <sstream>

namespace platform {

namespace {

bool visible(const View& view) {
    return !view.isHidden() && view.alpha() >= 0.01;
}

bool names(const View& view, const std::string& name) {
    if (view.accessibilityIdentifier() == name || view.accessibilityLabel() == name)
        return true;
    if (auto* label = dynamic_cast<const Label*>(&view))
        return !label->text().empty() && label->text() == name;
    if (auto* button = dynamic_cast<const Button*>(&view))
        return !button->currentTitle().empty() && button->currentTitle() == name;
    return false;
}

// Front to back, so that the view a person sees on top wins.
View* search(View& root, const std::string& name) {
    const auto& children = root.subviews();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        View& child = **it;
        if (!visible(child))
            continue;
        if (names(child, name))
            return &child;
        if (View* found = search(child, name))
            return found;
    }
    return nullptr;
}

std::optional<double> parseNumber(const std::string& text) {
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return v;
}

std::optional<int> parseIndex(const std::string& text) {
    int v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return v;
}

template <typename T> T* frontPanel() {
    const auto& panels = ChoicePanel::visiblePanels();
    for (auto it = panels.rbegin(); it != panels.rend(); ++it)
        if (auto* p = dynamic_cast<T*>(*it))
            return p;
    return nullptr;
}

NavigationController* visibleNavigation(View& root) {
    const auto& children = root.subviews();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (!visible(**it))
            continue;
        if (auto* bar = dynamic_cast<NavigationBar*>(*it))
            if (auto* nav = dynamic_cast<NavigationController*>(bar->superview()->viewController()))
                return nav;
        if (auto* nav = visibleNavigation(**it))
            return nav;
    }
    return nullptr;
}

TabBarController* visibleTabs(View& root) {
    if (auto* tabs = dynamic_cast<TabBarController*>(root.viewController()))
        return tabs;
    for (View* child : root.subviews())
        if (visible(*child))
            if (auto* tabs = visibleTabs(*child))
                return tabs;
    return nullptr;
}

Error failure(const std::string& message) {
    log("Touch script: " + message);
    return Error{EINVAL, message};
}

int panelIndex(const ChoicePanel& panel, const std::string& word) {
    if (auto index = parseIndex(word))
        return *index;
    return panel.indexOfButton(word);
}

} // namespace

View* TouchScript::find(const std::string& target) const {
    View* at = &m_window;
    size_t start = 0;
    while (start <= target.size()) {
        size_t slash = target.find('/', start);
        std::string step =
            target.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        at = search(*at, step);
        if (!at || slash == std::string::npos)
            return at;
        start = slash + 1;
    }
    return at;
}

Expected<void> TouchScript::runLine(const std::string& line, int lineNumber) {
    std::string text = line.substr(0, line.find('#'));
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    if (words.empty())
        return {};
    auto result = execute(words);
    if (!result.ok())
        return failure("line " + std::to_string(lineNumber) + ": " + result.error().message);
    return {};
}

Expected<void> TouchScript::run(std::istream& input) {
    std::string line;
    for (int number = 1; std::getline(input, line); ++number)
        if (auto r = runLine(line, number); !r.ok())
            return r;
    return {};
}

Expected<void> TouchScript::runFile(const std::string& path) {
    std::ifstream file(path);
    if (!file)
        return failure("cannot open " + path);
    return run(file);
}

Expected<void> TouchScript::execute(const std::vector<std::string>& w) {
    const std::string& command = w[0];
    if (m_device.handles(command))
        return m_device.execute(w);
    auto need = [&](size_t count) { return w.size() >= count; };
    auto target = [&](size_t index) -> View* { return need(index + 1) ? find(w[index]) : nullptr; };
    auto noTarget = [&](size_t index) {
        return Error{ENOENT, "no target " + (need(index + 1) ? w[index] : "")};
    };

    if (command == "wait") {
        auto seconds = need(2) ? parseNumber(w[1]) : std::nullopt;
        if (!seconds || *seconds < 0)
            return Error{EINVAL, "wait needs seconds"};
        RunLoop::main().runFor(*seconds);
        return {};
    }
    if (command == "dump") {
        m_output << Screen(m_window).textDump();
        return {};
    }
    if (command == "screenshot") {
        if (!need(2))
            return Error{EINVAL, "screenshot needs a file"};
        return Screen(m_window).writePng(w[1]);
    }
    if (command == "tap") {
        if (need(3))
            if (auto x = parseNumber(w[1]), y = parseNumber(w[2]); x && y) {
                View* hit = m_window.hitTest({*x, *y});
                if (!hit)
                    return Error{ENOENT, "nothing to touch at " + w[1] + " " + w[2]};
                if (auto* control = dynamic_cast<Control*>(hit); control && control->isEnabled()) {
                    control->sendActionsForControlEvents(ControlEvent::TouchUpInside);
                    return {};
                }
                hit->touchesEnded(Touch({*x, *y}, hit));
                return {};
            }
        View* view = target(1);
        if (!view)
            return noTarget(1);
        if (auto* control = dynamic_cast<Control*>(view)) {
            if (control->isEnabled())
                control->sendActionsForControlEvents(ControlEvent::TouchUpInside);
            return {};
        }
        for (View* v = view; v; v = v->superview())
            if (auto* cell = dynamic_cast<TableViewCell*>(v))
                if (auto* table = dynamic_cast<TableView*>(cell->superview()))
                    if (auto ip = table->indexPathForCell(*cell)) {
                        table->userSelectRow(*ip);
                        return {};
                    }
        Point center = view->frameInWindow().center();
        View* hit = m_window.hitTest(center);
        View* receiver = hit ? hit : view;
        receiver->touchesEnded(Touch(center, receiver));
        return {};
    }
    if (command == "cell") {
        auto* table = dynamic_cast<TableView*>(target(1));
        auto section = need(4) ? parseIndex(w[2]) : std::nullopt;
        auto row = need(4) ? parseIndex(w[3]) : std::nullopt;
        if (!table)
            return noTarget(1);
        if (!section || !row || !table->userSelectRow({*section, *row}))
            return Error{EINVAL, "no such row"};
        return {};
    }
    if (command == "tab") {
        TabBarController* tabs = visibleTabs(m_window);
        if (!tabs || !need(2))
            return Error{ENOENT, "no tab bar"};
        // Titles may have spaces ("Body tracker"); words are joined by single spaces.
        std::string title;
        for (size_t i = 1; i < w.size(); ++i)
            title += (i > 1 ? " " : "") + w[i];
        auto index = parseIndex(title);
        if (!index) {
            const auto& list = tabs->viewControllers();
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i]->tabBarItem().title == title)
                    index = static_cast<int>(i);
        }
        int count = static_cast<int>(tabs->viewControllers().size());
        if (!index || *index < 0 || *index >= count)
            return Error{ENOENT, "no tab " + title};
        int firstHidden = tabs->firstIndexBehindMore();
        if (*index < firstHidden)
            return tabs->userSelectIndex(*index) ? Expected<void>() : Error{ENOENT, "no tab " + title};
        // A person reaches a tab behind "More" by tapping "More", then the tab's row.
        if (!tabs->userSelectBarItem(TabBarController::kMaximumBarItems - 1))
            return Error{ENOENT, "no tab More"};
        tabs->moreList().tableView().userSelectRow({0, *index - firstHidden});
        if (tabs->selectedIndex() != *index)
            return Error{ENOENT, "no tab " + title};
        return {};
    }
    if (command == "alert" || command == "sheet") {
        ChoicePanel* panel = command == "alert" ? static_cast<ChoicePanel*>(frontPanel<AlertView>())
                                                : static_cast<ChoicePanel*>(frontPanel<ActionSheet>());
        if (!panel)
            return Error{ENOENT, "no " + command + " on show"};
        if (!need(2) || !panel->answer(panelIndex(*panel, w[1])))
            return Error{ENOENT, "no button " + (need(2) ? w[1] : std::string())};
        return {};
    }
    if (command == "back" || command == "bar") {
        NavigationController* nav = visibleNavigation(m_window);
        if (!nav)
            return Error{ENOENT, "no navigation bar"};
        if (command == "back")
            return nav->navigationBar().tapBackButton() ? Expected<void>() : Error{ENOENT, "no back button"};
        BarButtonItem* item = !need(2)          ? nullptr
                              : w[1] == "left"  ? nav->navigationBar().leftItem()
                              : w[1] == "right" ? nav->navigationBar().rightItem()
                                                : nullptr;
        if (!item)
            return Error{ENOENT, "no bar item " + (need(2) ? w[1] : std::string())};
        item->tap();
        return {};
    }
    if (command == "slide") {
        auto* scroll = dynamic_cast<ScrollView*>(target(1));
        if (!scroll)
            return noTarget(1);
        bool decelerate = w.back() == "decelerate";
        std::vector<Point> path;
        Point at = scroll->contentOffset();
        for (size_t i = 2; i < w.size() - (decelerate ? 1 : 0); ++i) {
            auto dx = parseNumber(w[i]);
            if (!dx)
                return Error{EINVAL, "bad distance " + w[i]};
            // The finger moves right by dx, so the offset goes the other way, in small steps as
            // a drag reports them.
            double remaining = *dx;
            while (remaining != 0.0) {
                double step = remaining > 0 ? std::min(10.0, remaining) : std::max(-10.0, remaining);
                at.x -= step;
                remaining -= step;
                path.push_back(at);
            }
        }
        scroll->userDrag(path, decelerate);
        return {};
    }
    if (command == "link" || command == "page") {
        // What a page would do by itself: a link the user taps, or a script that moves the page.
        auto* web = dynamic_cast<WebView*>(target(1));
        if (!web)
            return noTarget(1);
        if (!need(3))
            return Error{EINVAL, command + " needs a web view and an address"};
        if (command == "link")
            web->tapLink(w[2]);
        else
            web->pageNavigates(w[2]);
        return {};
    }
    if (command == "type") {
        auto* field = dynamic_cast<TextField*>(target(1));
        if (!field)
            return noTarget(1);
        std::string text;
        for (size_t i = 2; i < w.size(); ++i)
            text += (i > 2 ? " " : "") + w[i];
        field->typeText(text);
        return {};
    }
    if (command == "switch") {
        auto* sw = dynamic_cast<Switch*>(target(1));
        if (!sw)
            return noTarget(1);
        sw->userToggle();
        return {};
    }
    if (command == "slider") {
        auto* slider = dynamic_cast<Slider*>(target(1));
        auto value = need(3) ? parseNumber(w[2]) : std::nullopt;
        if (!slider)
            return noTarget(1);
        if (!value)
            return Error{EINVAL, "slider needs a value"};
        slider->userSlide(static_cast<float>(*value));
        return {};
    }
    if (command == "segment") {
        auto* segments = dynamic_cast<SegmentedControl*>(target(1));
        auto index = need(3) ? parseIndex(w[2]) : std::nullopt;
        if (!segments)
            return noTarget(1);
        if (!index || *index < 0 || *index >= segments->numberOfSegments())
            return Error{EINVAL, "no such segment"};
        segments->userSelect(*index);
        return {};
    }
    if (command == "pick") {
        if (auto* datePicker = dynamic_cast<DatePicker*>(target(1))) {
            if (!need(3))
                return Error{EINVAL, "pick needs a date"};
            auto day = Calendar::parseDay(w[2]);
            if (!day.ok())
                return day.error();
            datePicker->userChooseDate(*day);
            return {};
        }
        auto* picker = dynamic_cast<PickerView*>(target(1));
        auto component = need(4) ? parseIndex(w[2]) : std::nullopt;
        auto row = need(4) ? parseIndex(w[3]) : std::nullopt;
        if (!picker)
            return noTarget(1);
        if (!component || !row || !picker->userSelectRow(*row, *component))
            return Error{EINVAL, "no such row"};
        return {};
    }
    return Error{EINVAL, "unknown command " + command};
}

} // namespace platform

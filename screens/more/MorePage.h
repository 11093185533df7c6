/*
 * Lays out controls down a page of fixed width. The add methods share one running offset: each
 * places its control there, moves the offset past it and hands ownership to the view, so the order
 * of calls is the order on screen. The pointers they return do not own the controls.
 */
#pragma once

// A page of the More tab built in code: rows of a caption and a control, top to bottom, in the
// tab's colours. The controls belong to the page's view; their owner keeps plain pointers.

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

class MorePage : public platform::ViewController {
public:
    static constexpr double kWidth = 320.0;
    static constexpr platform::Color kRowColour{74.0 / 255.0, 74.0 / 255.0, 74.0 / 255.0, 1.0};

    // Top of the next free row. Changing it between calls shifts only the rows added afterwards.
    double y = 12.0;

    // Leaves a gap of 4, against 10 after a control, so a caption sits close to what follows: the
    // first label takes 12 to 42 and the next row starts at 46.
    platform::Label* addLabel(const std::string& caption, double height = 30.0) {
        auto label = std::make_unique<platform::Label>(platform::Rect{{12, y}, {kWidth - 24, height}});
        label->setText(caption);
        label->setTextColor(platform::Color::whiteColor());
        label->setFont(platform::Font::systemFontOfSize(15));
        y += height + 4;
        return view().addSubview(std::move(label));
    }
    // Replaces whatever frame the control came with.
    template <typename T>
    T* addControl(std::unique_ptr<T> control, const char* identifier, double height = 30.0) {
        control->setFrame(platform::Rect{{12, y}, {kWidth - 24, height}});
        control->setAccessibilityIdentifier(identifier);
        y += height + 10;
        return view().addSubview(std::move(control));
    }
    platform::Switch* addSwitchRow(const std::string& caption, const char* identifier) {
        auto label = std::make_unique<platform::Label>(platform::Rect{{12, y}, {220, 30}});
        label->setText(caption);
        label->setTextColor(platform::Color::whiteColor());
        label->setFont(platform::Font::systemFontOfSize(14));
        view().addSubview(std::move(label));
        auto sw = std::make_unique<platform::Switch>();
        // The switch starts where the caption ends, at 232, and stops at 308, keeping the right
        // margin of 12.
        sw->setFrame(platform::Rect{{232, y}, {76, 28}});
        sw->setAccessibilityIdentifier(identifier);
        y += 40;
        return view().addSubview(std::move(sw));
    }
    platform::Button* addButton(const std::string& title, const char* identifier, double height = 36.0) {
        auto button = std::make_unique<platform::Button>();
        button->setTitle(title);
        button->setBackgroundColor(kRowColour);
        button->setTitleColor(platform::Color::whiteColor());
        return addControl(std::move(button), identifier, height);
    }
};

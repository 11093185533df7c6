#pragma once

// The shared value pickers (weight, length, age) as the More tab sees them. They belong to the
// workout screens, which sit beside this tab, so the shell makes them; the tab keeps one of each
// kind and configures it before every push. A value is kilograms, metres or whole years.

#include "model/Day.h"
#include "model/StoredRanges.h"
#include "platform/foundation/Date.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <string>

struct MorePickerSetup {
    float value = 0.0f;
    float max = 3.0f;            // lengths only: the top of the wheel, in metres
    StoredRange range = kHeight; // lengths only: what the settings file holds, picks kept within
    bool feetsMode = false;      // lengths only: feet and inches when imperial
    std::string comment;
    std::string title; // empty: the picker keeps its own title
    // Called at every turn of the wheel, to read value(); unset, turning only moves the wheel.
    std::function<void()> update;
    // The Save and Cancel buttons show only when these are set (weights and lengths).
    std::function<void()> save;
    std::function<void()> cancel;
};

class MorePicker {
public:
    virtual ~MorePicker() = default;
    // Replaces the whole previous configuration, callbacks included.
    virtual void configure(MorePickerSetup setup) = 0;
    virtual platform::ViewController& screen() = 0;
    // What the wheel shows: kilograms, metres, or whole years for the age.
    virtual float value() const = 0;
};

// The workout screens' date-range picker, presented modally by the tab to choose the stored days
// to remove. It never leaves by itself: the tab dismisses it.
struct MoreDateRangeSetup {
    CalendarDate start, end; // also the bounds of the choice
    std::string mainTitle, mainComment, startDateTitle, endDateTitle, startDateComment, endDateComment;
    std::string actionButtonTitle, dismissButtonTitle;
    std::function<void()> action, dismiss;
};

class MoreDateRange {
public:
    virtual ~MoreDateRange() = default;
    virtual void configure(MoreDateRangeSetup setup) = 0;
    virtual platform::ViewController& screen() = 0;
    // The calendar dates chosen, as shown: a zone change since does not move them.
    virtual CalendarDate startDate() const = 0;
    virtual CalendarDate endDate() const = 0;
    // Shown at once, while the picker is up.
    virtual void setMainComment(const std::string& text) = 0;
};

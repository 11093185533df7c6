#pragma once

// The date-range choice behind "Stats for period". The picker itself belongs to the workout
// screens, which sit above sharing, so whoever makes the export screen hands in a factory for it
// (the shell does). Before each presentation the screen configures every text, the bounds, the
// initial range and both callbacks; configure() ends with the picker's own setup. The picker
// never leaves by itself: its callbacks dismiss it.

#include "model/Day.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <string>

// Calendar dates: a zone change while the picker is up moves none of them.
struct ExportRangeSetup {
    CalendarDate min, max, startDate, endDate;
    std::string mainTitle, mainComment, startDateTitle, endDateTitle, startDateComment, endDateComment;
    std::string actionButtonTitle, dismissButtonTitle;
    std::function<void()> action, dismiss;
};

class ExportRangePicker {
public:
    virtual ~ExportRangePicker() = default;
    // Replaces the whole previous configuration, callbacks included.
    virtual void configure(ExportRangeSetup setup) = 0;
    virtual platform::ViewController& screen() = 0;
    virtual CalendarDate startDate() const = 0;
    virtual CalendarDate endDate() const = 0;
};

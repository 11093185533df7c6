// Each adapter hands the tab's callbacks to its picker's target pairs: a pair left empty stays
// inactive, so its button does not show and turning the wheel stores nothing through it.

#include "engine/shell/MorePickers.h"

#include "screens/workout/AgePicker.h"
#include "screens/workout/DateRangePicker.h"
#include "screens/workout/LenghtPicker.h"
#include "screens/workout/WeightPicker.h"

#include <utility>

namespace shell {
namespace {

// Wires the three pairs of a weight or length picker; the callbacks read the picker's value.
template <typename Picker> void wirePairs(Picker& picker, const MorePickerSetup& setup, const void* owner) {
    picker.saveDelegate = setup.save ? owner : nullptr;
    picker.saveSelector = setup.save;
    picker.updateDelegate = setup.update ? owner : nullptr;
    picker.updateSelector = setup.update;
    picker.cancelDelegate = setup.cancel ? owner : nullptr;
    picker.cancelSelector = setup.cancel;
}

// What the three adapters share: the picker, the setup kept for its callbacks, and what every
// picker shows of a setup (the comment, and the title when one is given).
template <typename Picker> class PickerForMore : public MorePicker {
public:
    explicit PickerForMore(Config& config) : m_picker(config) {}
    platform::ViewController& screen() override { return m_picker; }

protected:
    void keep(MorePickerSetup setup) {
        m_setup = std::move(setup);
        m_picker.setComment(m_setup.comment);
        if (!m_setup.title.empty())
            m_picker.setTitle(m_setup.title);
    }

    Picker m_picker;
    MorePickerSetup m_setup;
};

class WeightForMore final : public PickerForMore<WeightPicker> {
public:
    using PickerForMore::PickerForMore;
    void configure(MorePickerSetup setup) override {
        keep(std::move(setup));
        m_picker.setWeight(m_setup.value);
        wirePairs(m_picker, m_setup, this);
    }
    float value() const override { return m_picker.weight; }
};

class LenghtForMore final : public PickerForMore<LenghtPicker> {
public:
    using PickerForMore::PickerForMore;
    void configure(MorePickerSetup setup) override {
        keep(std::move(setup));
        m_picker.setLength(m_setup.value);
        m_picker.setMax(m_setup.max);
        m_picker.setRange(m_setup.range);
        m_picker.setFeetsMode(m_setup.feetsMode);
        wirePairs(m_picker, m_setup, this);
    }
    float value() const override { return m_picker.length; }
};

class AgeForMore final : public PickerForMore<AgePicker> {
public:
    using PickerForMore::PickerForMore;
    void configure(MorePickerSetup setup) override {
        keep(std::move(setup));
        // The wheel holds whole years from 5 to 150; a fraction or an age off the wheel is shown
        // on the nearest row and stored only when turned.
        const float years = m_setup.value < 0.0f ? 0.0f : (m_setup.value > 150.0f ? 150.0f : m_setup.value);
        m_picker.setAge(static_cast<uint32_t>(years));
        m_picker.updateDelegate = m_setup.update ? this : nullptr;
        m_picker.updateSelector = m_setup.update;
    }
    float value() const override { return static_cast<float>(m_picker.age); }
};

// The texts and callbacks the More tab and the export screen both hand to the range picker.
template <typename Setup>
void fillRangePicker(DateRangePicker& picker, const Setup& setup, CalendarDate min, CalendarDate max,
                     CalendarDate start, CalendarDate end) {
    picker.min = min;
    picker.max = max;
    picker.startDate = start;
    picker.endDate = end;
    picker.mainTitle = setup.mainTitle;
    picker.mainComment = setup.mainComment;
    picker.startDateTitle = setup.startDateTitle;
    picker.endDateTitle = setup.endDateTitle;
    picker.startDateComment = setup.startDateComment;
    picker.endDateComment = setup.endDateComment;
    picker.actionButtonTitle = setup.actionButtonTitle;
    picker.dismissButtonTitle = setup.dismissButtonTitle;
    picker.action = setup.action;
    picker.dismiss = setup.dismiss;
    picker.setup();
    picker.refresh();
}

// What both range adapters share: the picker, and reading it back.
template <typename Interface> class RangePickerFor : public Interface {
public:
    explicit RangePickerFor(Config& config) : m_picker(config) {}
    platform::ViewController& screen() override { return m_picker; }
    CalendarDate startDate() const override { return m_picker.startDate; }
    CalendarDate endDate() const override { return m_picker.endDate; }

protected:
    DateRangePicker m_picker;
};

class DateRangeForMore final : public RangePickerFor<MoreDateRange> {
public:
    using RangePickerFor::RangePickerFor;
    void configure(MoreDateRangeSetup setup) override {
        m_setup = std::move(setup);
        // The range offered is the whole choice.
        fillRangePicker(m_picker, m_setup, m_setup.start, m_setup.end, m_setup.start, m_setup.end);
    }
    void setMainComment(const std::string& text) override {
        m_picker.mainComment = text;
        m_picker.refresh();
    }

private:
    MoreDateRangeSetup m_setup;
};

class DateRangeForExport final : public RangePickerFor<ExportRangePicker> {
public:
    using RangePickerFor::RangePickerFor;
    void configure(ExportRangeSetup setup) override {
        m_setup = std::move(setup);
        fillRangePicker(m_picker, m_setup, m_setup.min, m_setup.max, m_setup.startDate, m_setup.endDate);
    }

private:
    ExportRangeSetup m_setup;
};

} // namespace

std::unique_ptr<MoreDateRange> makeMoreDateRangePicker(Config& config) {
    return std::make_unique<DateRangeForMore>(config);
}
std::unique_ptr<ExportRangePicker> makeExportRangePicker(Config& config) {
    return std::make_unique<DateRangeForExport>(config);
}
std::unique_ptr<MorePicker> makeMoreWeightPicker(Config& config) {
    return std::make_unique<WeightForMore>(config);
}
std::unique_ptr<MorePicker> makeMoreLenghtPicker(Config& config) {
    return std::make_unique<LenghtForMore>(config);
}
std::unique_ptr<MorePicker> makeMoreAgePicker(Config& config) {
    return std::make_unique<AgeForMore>(config);
}

} // namespace shell

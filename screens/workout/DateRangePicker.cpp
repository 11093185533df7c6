#include "screens/workout/DateRangePicker.h"

#include "model/Config.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Window.h"
#include "screens/workout/LocalDates.h"

using platform::Rect;

namespace {

std::string text(std::string_view key) {
    return platform::Bundle::main().localizedStringForKey(key, "");
}

template <typename T> T* place(platform::View& parent, std::unique_ptr<T> view, std::string id) {
    view->setAccessibilityIdentifier(std::move(id));
    return parent.addSubview(std::move(view));
}

std::unique_ptr<platform::View> page() {
    auto view = std::make_unique<platform::View>(Rect{{0, 0}, platform::Window::kScreenSize});
    view->setBackgroundColor(platform::Color::blackColor());
    return view;
}

std::unique_ptr<platform::Label> label(Rect frame, double size) {
    auto l = std::make_unique<platform::Label>(frame);
    l->setTextColor(platform::Color::whiteColor());
    l->setFont(platform::Font::systemFontOfSize(size));
    return l;
}

// The owners' comments are sentences longer than the page is wide: they wrap within the label.
void showComment(platform::Label& label, const std::string& comment) {
    label.setText(label.font().wrapped(comment, label.bounds().size.width));
}

} // namespace

DateRangePicker::DateRangePicker(Config& config)
    : config(config), m_main(std::make_unique<platform::ViewController>()),
      m_pickerPage(std::make_unique<platform::ViewController>()) {
    actionButton.setAccessibilityIdentifier("actionButton");
    dismissButton.setAccessibilityIdentifier("dismissButton");
    actionButton.setAction([this](auto&) { buttonPressed(&actionButton); });
    dismissButton.setAction([this](auto&) { buttonPressed(&dismissButton); });

    auto main = page();
    if (config.doUseNewTheme) {
        auto bg = std::make_unique<platform::ImageView>(Rect{{0, 0}, platform::Window::kScreenSize});
        bg->setImage(platform::Image::imageNamed("raz_stridebar_full_background.png"));
        main->addSubview(std::move(bg));
    }
    mainCommentLabel = place(*main, label({{20, 20}, {280, 60}}, 15), "mainCommentLabel");
    startDateLabel = place(*main, label({{20, 100}, {280, 24}}, 17), "startDateLabel");
    endDateLabel = place(*main, label({{20, 190}, {280, 24}}, 17), "endDateLabel");
    setStartButton =
        place(*main, std::make_unique<platform::Button>(Rect{{20, 130}, {280, 40}}), "setStartButton");
    setEndButton =
        place(*main, std::make_unique<platform::Button>(Rect{{20, 220}, {280, 40}}), "setEndButton");
    setStartButton->setTitle(text("date_range_picker__ Change"));
    setEndButton->setTitle(text("date_range_picker__ Change"));
    setStartButton->addTarget(
        this, [this](auto&) { buttonPressed(setStartButton); }, platform::ControlEvent::TouchUpInside);
    setEndButton->addTarget(
        this, [this](auto&) { buttonPressed(setEndButton); }, platform::ControlEvent::TouchUpInside);
    m_main->setView(std::move(main));
    m_main->navigationItem().leftBarButtonItem = &dismissButton;
    m_main->navigationItem().rightBarButtonItem = &actionButton;

    auto wheelPage = page();
    pickerCommentLabel = place(*wheelPage, label({{20, 20}, {280, 60}}, 15), "pickerCommentLabel");
    picker = place(*wheelPage, std::make_unique<platform::DatePicker>(Rect{{0, 150}, {320, 216}}), "picker");
    picker->setDatePickerMode(platform::DatePicker::Mode::Date);
    picker->addTarget(
        this, [this](auto&) { pickerChanged(); }, platform::ControlEvent::ValueChanged);
    m_pickerPage->setView(std::move(wheelPage));

    navigationBar().setBarStyle(platform::NavigationBar::Style::Black);
    setDelegate(this);
    pushViewController(*m_main, false);
}

DateRangePicker::~DateRangePicker() {
    setDelegate(nullptr);
}

void DateRangePicker::setup() {
    picker->setLocale(platform::Locale::current().identifier);
}

void DateRangePicker::buttonPressed(const void* sender) {
    platform::post(note::playClick);
    if (sender == setStartButton) {
        if (min)
            picker->setMinimumDate(min->midnight());
        picker->setMaximumDate(endDate.midnight());
        picker->setDate(startDate.midnight());
        m_pickerPage->setTitle(startDateTitle);
        showComment(*pickerCommentLabel, startDateComment);
        choosingStart = true;
        pushViewController(*m_pickerPage, true);
    } else if (sender == setEndButton) {
        if (max)
            picker->setMaximumDate(max->midnight());
        picker->setMinimumDate(startDate.midnight());
        picker->setDate(endDate.midnight());
        m_pickerPage->setTitle(endDateTitle);
        showComment(*pickerCommentLabel, endDateComment);
        choosingStart = false;
        pushViewController(*m_pickerPage, true);
    } else if (sender == &actionButton) {
        if (action)
            action();
    } else if (sender == &dismissButton) {
        if (dismiss)
            dismiss();
    }
}

void DateRangePicker::pickerChanged() {
    // The date the wheel shows, taken as a calendar date at once.
    const CalendarDate chosen = CalendarDate::of(picker->date());
    if (choosingStart) {
        if (chosen > endDate) {
            picker->setDate(endDate.midnight());
            return;
        }
        startDate = chosen;
    } else {
        if (chosen < startDate) {
            picker->setDate(startDate.midnight());
            return;
        }
        endDate = chosen;
    }
    if (update)
        update();
}

void DateRangePicker::refresh() {
    showComment(*mainCommentLabel, mainComment);
    m_main->setTitle(mainTitle);
    actionButton.setTitle(actionButtonTitle);
    dismissButton.setTitle(dismissButtonTitle);
    startDateLabel->setText(text("date_range_picker__ Start date: ") +
                            formatLocalDate(startDate.midnight(), DateStyle::Medium));
    endDateLabel->setText(text("date_range_picker__ End date: ") +
                          formatLocalDate(endDate.midnight(), DateStyle::Medium));
}

void DateRangePicker::willShowViewController(platform::NavigationController&, platform::ViewController&,
                                             bool) {
    refresh();
}

void DateRangePicker::viewWillAppear(bool animated) {
    NavigationController::viewWillAppear(animated);
    refresh();
}

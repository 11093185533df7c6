/*
 * Runs a two-page date range chooser on one shared wheel. A press on either date button loads the
 * wheel with that date and its limits, and choosingStart records which date the wheel then edits.
 * Each turn comes back through pickerChanged, which either stores the date and calls update or
 * puts the wheel back. The main page's labels are rewritten by refresh whenever a page is about to
 * show, so a picked date appears there on the way back.
 */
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
#include "platform/ui/OutletBinder.h"
#include "screens/workout/LocalDates.h"

namespace {

std::string text(std::string_view key) {
    return platform::Bundle::main().localizedStringForKey(key, "");
}

// The owners' comments are sentences longer than the page is wide: they wrap within the label.
void showComment(platform::Label& label, const std::string& comment) {
    label.setText(label.font().wrapped(comment, label.bounds().size.width));
}

} // namespace

DateRangePicker::DateRangePicker(Config& config) : config(config) {
    if (auto loaded = platform::InterfaceLoader::load("raz_DateRangePicker", *this))
        nibObjects = std::move(*loaded);
    // If one of these five is absent the constructor stops here, with no delegate set and no page
    // pushed.
    if (!mainController || !pickerController || !picker || !actionButton || !dismissButton)
        return;
    if (config.doUseNewTheme && bg)
        bg->setImage(platform::Image::imageNamed("raz_stridebar_full_background.png"));
    // The two buttons' caption belongs to the interface; it is kept in the strings table so that
    // it is translated with the rest.
    for (platform::Button* button : {setStartButton, setEndButton})
        if (button)
            button->setTitle(text("date_range_picker__ Change"));
    picker->setDatePickerMode(platform::DatePicker::Mode::Date);
    navigationBar().setBarStyle(platform::NavigationBar::Style::Black);
    choosingStart = true;
    // The delegate is set before the first push, because refresh hangs on willShowViewController.
    setDelegate(this);
    pushViewController(*mainController, false);
}

DateRangePicker::~DateRangePicker() {
    // The bar items' handlers capture this, so they are cleared, along with the delegate, before
    // the object goes away.
    setDelegate(nullptr);
    for (platform::BarButtonItem* button : {actionButton, dismissButton})
        if (button)
            button->setAction(nullptr);
}

void DateRangePicker::bindOutlets(platform::OutletBinder& b) {
    b.outlet("mainCommentLabel", mainCommentLabel);
    b.outlet("pickerCommentLabel", pickerCommentLabel);
    b.outlet("picker", picker);
    b.outlet("pickerController", pickerController);
    b.outlet("pickerTitle", pickerTitle);
    b.outlet("mainNavTitle", mainNavTitle);
    b.outlet("actionButton", actionButton);
    b.outlet("dismissButton", dismissButton);
    b.outlet("setStartButton", setStartButton);
    b.outlet("setEndButton", setEndButton);
    b.outlet("startDateLabel", startDateLabel);
    b.outlet("endDateLabel", endDateLabel);
    b.outlet("mainController", mainController);
    b.outlet("bg", bg);
    // Controls and bar items arrive as different sender types under the same action name; both are
    // reduced to an address, which buttonPressed compares with the outlets.
    b.action("buttonPressed", [this](platform::Control& sender) { buttonPressed(&sender); });
    b.itemAction("buttonPressed", [this](platform::BarButtonItem& sender) { buttonPressed(&sender); });
    b.action("pickerChanged", [this](platform::Control&) { pickerChanged(); });
}

void DateRangePicker::setup() {
    if (picker)
        picker->setLocale(platform::Locale::current().identifier);
}

void DateRangePicker::buttonPressed(const void* sender) {
    if (!picker || !pickerController || !pickerTitle)
        return;
    platform::post(note::playClick);
    if (sender == setStartButton) {
        if (min)
            picker->setMinimumDate(min->midnight());
        // The other end of the range is the limit: with endDate on 20 May, the wheel for the start
        // goes no later than 20 May.
        picker->setMaximumDate(endDate.midnight());
        picker->setDate(startDate.midnight());
        pickerTitle->title = startDateTitle;
        showComment(*pickerCommentLabel, startDateComment);
        // Both dates use the same wheel, so this flag is all that tells pickerChanged which of
        // them a turn belongs to.
        choosingStart = true;
        pushViewController(*pickerController, true);
    } else if (sender == setEndButton) {
        if (max)
            picker->setMaximumDate(max->midnight());
        picker->setMinimumDate(startDate.midnight());
        picker->setDate(endDate.midnight());
        pickerTitle->title = endDateTitle;
        showComment(*pickerCommentLabel, endDateComment);
        choosingStart = false;
        pushViewController(*pickerController, true);
    } else if (sender == actionButton) {
        if (action)
            action();
    } else if (sender == dismissButton) {
        if (dismiss)
            dismiss();
    }
}

void DateRangePicker::pickerChanged() {
    if (!picker)
        return;
    // The date the wheel shows, taken as a calendar date at once.
    const CalendarDate chosen = CalendarDate::of(picker->date());
    if (choosingStart) {
        // A refused date leaves startDate as it was and skips update; only the wheel moves. With
        // endDate on 10 June, a turn to 12 June goes back to 10 June. Equal dates pass, so a range
        // of one day is possible.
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

// Copies the owner's texts and the current dates into the main page. It is all or nothing: a
// single missing outlet leaves the whole page as it was.
void DateRangePicker::refresh() {
    if (!mainNavTitle || !mainCommentLabel || !actionButton || !dismissButton || !startDateLabel ||
        !endDateLabel)
        return;
    showComment(*mainCommentLabel, mainComment);
    mainNavTitle->title = mainTitle;
    actionButton->setTitle(actionButtonTitle);
    dismissButton->setTitle(dismissButtonTitle);
    startDateLabel->setText(text("date_range_picker__ Start date: ") +
                            formatLocalDate(startDate.midnight(), DateStyle::Medium));
    endDateLabel->setText(text("date_range_picker__ End date: ") +
                          formatLocalDate(endDate.midnight(), DateStyle::Medium));
}

void DateRangePicker::willShowViewController(platform::NavigationController&, platform::ViewController&,
                                             bool) {
    // This runs for the wheel page as well as the main one. The return to the main page is the
    // case that matters, since pickerChanged stores dates without touching the labels.
    refresh();
}

void DateRangePicker::viewWillAppear(bool animated) {
    // The owner may have set new texts and dates since the last presentation, so they are read
    // again at each appearance.
    NavigationController::viewWillAppear(animated);
    refresh();
}

/*
 * Shows today's progress towards a daily goal and lets the user choose that goal and share the
 * result. config->goalMode decides almost everything: the wheel's shape and row titles, what a
 * turned row means, which total of config->day is shown, and the wording of the shared message. A
 * change by the user is written to Config and posted, and the screen's own observer answers with
 * refresh(), which sets the switch, the wheel and the progress from Config again. New totals take
 * the shorter way through updateStats(). Both return early until the interface has loaded.
 */
#include "screens/workout/TodaysGoalController.h"

#include "model/Config.h"
#include "model/Converter.h"
#include "model/Day.h"
#include "model/NotificationNames.h"
#include "model/NumericCasts.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/OutletBinder.h"
#include "screens/workout/MeterText.h"
#include "sharing/TwitMessage.h"

#include <algorithm>
#include <cmath>

namespace {

[[maybe_unused]] constexpr uint32_t kOff = 0; // no goal: the first row, named for the rows after it
// These values are also the segment numbers of todaysGoalModeSwitch and the numbers stored in
// Config, so changing one shifts the meaning of saved settings.
constexpr uint32_t kDistance = 1;
constexpr uint32_t kCalories = 2;
constexpr uint32_t kActiveTime = 3;

// Row counts fix the largest goals: 0 to 100 km, 10 * 999 + 10 = 10000 Cal and 5 * 198 + 10 = 1000
// min.
constexpr int kKilometreRows = 101;
constexpr int kTenthRows = 10;
constexpr int kCalorieRows = 1000;
constexpr int kMinuteRows = 199;
constexpr double kLabelOffset = 7.0;

// Mends a label drawn off the screen, where nobody can read it: at a met goal the largest
// values ("10000 Cal") would run past the screen's right edge at the place the bar gives them.
// Only such a text moves, and only as far as it takes to bring its letters whole onto the
// screen; every other text stays where the bar puts it, even when its box sticks out.
double shiftOntoScreen(const platform::Label& label, double x) {
    const platform::View* parent = label.superview();
    if (!parent || label.text().empty())
        return 0.0;
    const platform::Rect ink =
        label.font().inkBounds(label.text(), label.frame().width(), label.textAlignment());
    // The ink bounds are relative to the label's own box, so adding the planned x gives the
    // parent's coordinates. The label's current position plays no part, which lets the caller ask
    // before moving it.
    const double left = x + ink.x();
    const double right = left + ink.width();
    const double screen = parent->bounds().width();
    if (left < 0.0)
        return -left;
    // The shift to the left stops where the first letter meets the left edge. With a screen of
    // 320, letters from 250 to 330 move by -10; letters from 5 to 330 move by only -5, so the
    // start of a text too wide for the screen stays readable.
    if (right > screen)
        return std::max(screen - right, -left);
    return 0.0;
}

// Covers the same span as the kilometre wheel: 100 km is about 62.1 miles, cut to 62, plus one for
// the zero row makes 63 rows.
int mileRows() {
    return static_cast<int>(truncateToUInt32(Converter::kmsToMiles(100.0f))) + 1;
}

// Rows from stored figures that an edited settings file may have made anything: out-of-range
// values stand on the wheel's nearest end (the wheel holds rows to its ends).
int row(float value) {
    return truncateToInt32(static_cast<double>(value));
}

std::string text(const char* key, float value) {
    return platform::localizedFormat(meterText(key), static_cast<double>(value));
}

} // namespace

TodaysGoalController::TodaysGoalController(Config& config_, TwitMessage* twitProcessor_)
    : config(&config_), twitProcessor(twitProcessor_) {}

TodaysGoalController::~TodaysGoalController() {
    // The observers' lambdas hold a bare this, so they go first; then the wheel is detached so
    // that it cannot ask a destroyed controller for rows.
    m_observers.clear();
    if (picker) {
        picker->setDelegate(nullptr);
        picker->setDataSource(nullptr);
    }
}

// The names are the keys by which the interface finds its owner's members, so they have to match
// those in "raz_TodaysGoal". The members are filled while nib.load runs and stay null for an
// outlet the interface lacks, hence the null checks throughout.
void TodaysGoalController::bindOutlets(platform::OutletBinder& b) {
    b.outlet("view", nib.rootView);
    b.outlet("picker", picker);
    b.outlet("todaysGoalModeSwitch", todaysGoalModeSwitch);
    b.outlet("goalDescLabel", goalDescLabel);
    b.outlet("goalProgressLabel", goalProgressLabel);
    b.outlet("goalFinishLabel", goalFinishLabel);
    b.outlet("goalProgressBar", goalProgressBar);
    b.outlet("shareButton", shareButton);
    b.outlet("bg", bg);
    b.action("segmentedControlChanged",
             [this](platform::Control& sender) { segmentedControlChanged(sender); });
    b.itemAction("buttonPressed", [this](platform::BarButtonItem& sender) { buttonPressed(sender); });
}

void TodaysGoalController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // The block runs only when a load has just succeeded. Subscribing inside it keeps later
    // appearances from adding second observers, which would repeat the work at each notification.
    if (!nib.isLoaded() && nib.load("raz_TodaysGoal", *this, *this)) {
        if (config->doUseNewTheme && bg)
            bg->setImage(platform::Image::imageNamed("raz_stridebar_full_background.png"));
        setTitle(meterText("today_goal__ Today's goal"));
        setMeterText(goalDescLabel, "today_goal__ Progress:");
        if (todaysGoalModeSwitch) {
            // The order must follow the goal mode constants, because the index of the chosen
            // segment is stored as goalMode without any mapping.
            const char* titles[] = {"today_goal__ Off", "today_goal__ Distance",
                                    "today_goal__ Calories_Stopwatch", "today_goal__ Activity"};
            for (int i = 0; i < 4; ++i)
                todaysGoalModeSwitch->setTitle(meterText(titles[i]), i);
        }
        if (shareButton)
            shareButton->setTitle(meterText("today_goal__ Share"));
        navigationItem().rightBarButtonItem = shareButton;
        auto& center = platform::NotificationCenter::defaultCenter();
        // This also catches the screen's own posts, so a choice made here and one made elsewhere
        // refresh the screen by the same path.
        m_observers.push_back(center.addObserver(this, note::dailyGoalSettingsUpdated,
                                                 [this](auto&) { updateDailyGoalState(); }));
        m_observers.push_back(center.addObserver(this, note::statsUpdated, [this](auto&) { updateStats(); }));
    }
    refresh();
}

// Reads the wheels themselves rather than the row passed in, since a distance needs both of them
// whichever was turned. A negative row, meaning no selection, counts as row 0. These formulas are
// the inverse of those in selectGoalRows(), which runs as a result of the post below; if they
// disagreed, the wheel would jump away from the user's pick.
void TodaysGoalController::didSelectRow(platform::PickerView& pickerView, int, int) {
    auto r0 = static_cast<float>(std::max(pickerView.selectedRowInComponent(0), 0));
    auto r1 = static_cast<float>(std::max(pickerView.selectedRowInComponent(1), 0));
    switch (config->goalMode) {
    case kDistance:
        // Stored in metres whatever the unit shown: rows 5 and 3 give 5.3 km = 5300 m, while rows
        // 3 and 1 in miles give 3.1 miles, about 4989 m.
        config->goalMetersToPass =
            config->isMetric() ? (r0 + r1 * 0.1f) * 1000.0f
                               : (Converter::milesToKms(r0) + Converter::milesToKms(r1 / 10.0f)) * 1000.0f;
        break;
    case kCalories:
        // The wheel starts at 10 Cal, so a goal chosen here is never zero: row 49 stands for 500
        // Cal.
        config->goalCaloriesToBurn = 10.0f * r0 + 10.0f;
        break;
    case kActiveTime:
        // Steps of five minutes from ten: row 4 stands for 30 min.
        config->goalMinutesToAct = r0 * 5.0f + 10.0f;
        break;
    default:
        return;
    }
    platform::post(note::dailyGoalSettingsUpdated);
}

void TodaysGoalController::segmentedControlChanged(platform::Control& sender) {
    platform::post(note::playClick);
    if (&sender != todaysGoalModeSwitch)
        return;
    // The mode has to be stored before the wheel is reloaded, because the data source methods read
    // it to tell how many wheels and rows there are. No selected segment (-1) becomes mode 0, the
    // goal switched off.
    config->goalMode = static_cast<uint32_t>(std::max(todaysGoalModeSwitch->selectedSegmentIndex(), 0));
    if (picker) {
        picker->setDelegate(nullptr);
        picker->setDelegate(this);
        picker->reloadAllComponents();
    }
    // The observer answers with refresh(), which puts the wheel on the goal already stored for the
    // new mode; each mode keeps its own figure in Config.
    platform::post(note::dailyGoalSettingsUpdated);
}

void TodaysGoalController::selectGoalRows() {
    if (!picker)
        return;
    // The unit setting may have changed since the wheel last asked for its rows.
    picker->reloadAllComponents();
    // Selecting comes after the reload because the wheels could still hold the rows of another
    // mode or unit.
    switch (config->goalMode) {
    case kCalories:
        // Undoes the formula of didSelectRow: 500 Cal gives (500 - 10) / 10 = row 49.
        picker->selectRow(row((config->goalCaloriesToBurn - 10.0f) / 10.0f), 0, false);
        break;
    case kDistance: {
        int tenth = 0;
        int whole = 0;
        if (config->isMetric()) {
            float k = config->goalMetersToPass / 1000.0f;
            whole = row(k);
            // The decimal is rounded before it is cut to a row; cutting alone would turn a 0.29999
            // left by float arithmetic into row 2 instead of 3.
            tenth = row(Converter::roundUp(std::fmod(k, 1.0f), 1) * 10.0f);
        } else {
            // Miles converted to metres and back can land just below the figure chosen. The small
            // addition keeps 2.999999 from being cut to 2 miles and 9 tenths when the user picked
            // 3.0.
            auto m = static_cast<float>(
                static_cast<double>(Converter::kmsToMiles(config->goalMetersToPass / 1000.0f)) + 0.00001);
            whole = row(m);
            tenth = row((m - std::trunc(m)) * 10.0f);
        }
        picker->selectRow(whole, 0, false);
        // A decimal that rounds up to a whole unit has no row: the wheel shows ,0.
        picker->selectRow(tenth >= 0 && tenth < kTenthRows ? tenth : 0, 1, false);
        break;
    }
    case kActiveTime:
        picker->selectRow(row((config->goalMinutesToAct - 10.0f) / 5.0f), 0, false);
        break;
    default:
        break;
    }
}

// Brings the whole screen in line with Config. It only reads the settings and posts nothing, so it
// can serve as the observer of dailyGoalSettingsUpdated without setting off another round.
void TodaysGoalController::refresh() {
    if (!nib.isLoaded())
        return;
    // The mode is unsigned; the cap keeps a huge stored value from turning negative in the cast to
    // int.
    if (todaysGoalModeSwitch)
        todaysGoalModeSwitch->setSelectedSegmentIndex(static_cast<int>(std::min(config->goalMode, 1000u)));
    // A stored mode beyond the known ones is treated like a goal switched off.
    bool on = config->goalMode >= kDistance && config->goalMode <= kActiveTime;
    if (picker)
        picker->setHidden(!on);
    if (on)
        selectGoalRows();
    updateStats();
}

// Redraws texts, bar and riding label from today's totals. It leaves the wheel alone, so totals
// arriving while the user turns it do not move it.
void TodaysGoalController::updateStats() {
    if (!nib.isLoaded() || !config->day)
        return;
    const Day& today = *config->day;
    bool metric = config->isMetric();
    // Stays at -1 when no goal is active, which ends the method below before the bar and label are
    // moved.
    float p = -1.0f;
    // A goal of zero counts as no progress, which avoids a division giving infinity or NaN.
    auto ratio = [](float value, float goal) { return goal == 0.0f ? 0.0f : value / goal; };
    std::string done;
    std::string goal;
    switch (config->goalMode) {
    case kDistance: {
        float km = today.getDistance() / 1000.0f;
        float goalKm = config->goalMetersToPass / 1000.0f;
        const char* key = metric ? "today_goal__ %.1f km" : "today_goal__ %.1f ml";
        done = text(key, metric ? km : Converter::kmsToMiles(km));
        goal = text(key, metric ? goalKm : Converter::kmsToMiles(goalKm));
        // Both figures are metres, so the unit setting affects the texts but not the bar.
        p = ratio(today.getDistance(), config->goalMetersToPass);
        break;
    }
    case kCalories:
        done = text("today_goal__ %.0f Cal", today.getCalories());
        goal = text("today_goal__ %.0f Cal", config->goalCaloriesToBurn);
        p = ratio(today.getCalories(), config->goalCaloriesToBurn);
        break;
    case kActiveTime: {
        float minutes = static_cast<float>(today.getTime()) / 60.0f;
        done = text("today_goal__ %.0f min", minutes);
        goal = text("today_goal__ %.0f min", config->goalMinutesToAct);
        p = ratio(minutes, config->goalMinutesToAct);
        break;
    }
    default:
        break;
    }
    bool on = config->goalMode >= kDistance && config->goalMode <= kActiveTime;
    // The list's type is spelled out because the outlets have different classes and a common
    // element type could not be deduced.
    for (platform::View* view : std::initializer_list<platform::View*>{goalProgressBar, goalDescLabel,
                                                                       goalProgressLabel, goalFinishLabel})
        if (view)
            view->setHidden(!on);
    if (shareButton)
        shareButton->setEnabled(on);
    if (on) {
        if (goalProgressLabel)
            goalProgressLabel->setText(done);
        if (goalFinishLabel)
            goalFinishLabel->setText(goal);
    }
    // A goal exceeded fills the bar and no more: 12000 of 10000 m is 1.2, shown as 1.
    p = std::min(p, 1.0f);
    // Written as a negation so that NaN, which fails every comparison, leaves here together with
    // the -1 of an inactive goal.
    if (!(p >= 0.0f))
        return;
    if (goalProgressBar)
        goalProgressBar->setProgress(p);
    if (goalProgressBar && goalProgressLabel) {
        platform::Rect bar = goalProgressBar->frame();
        platform::Rect f = goalProgressLabel->frame();
        // Centres the label on the end of the filled part, moved right by the offset. A bar at 20
        // with width 280, half full, and a label 80 wide give 20 + 140 - 40 + 7 = 127.
        double x = bar.x() + bar.width() * static_cast<double>(p) - f.width() / 2.0 + kLabelOffset;
        // Measures the label's current text, so the new text must have been set before this point.
        x += shiftOntoScreen(*goalProgressLabel, x);
        goalProgressLabel->setFrame(platform::Rect(x, f.y(), f.width(), f.height()));
    }
}

// Builds the message from the same figures as updateStats() but without the cap, so an exceeded
// goal reads as such: 12.0 km of 10.0 km. It is also empty while Config has no day.
std::string TodaysGoalController::goalMessage() const {
    if (!config->day)
        return {};
    const Day& today = *config->day;
    // Calories and minutes share this format; numbers and units alternate in the arguments, so the
    // unit is passed twice.
    const char* wholeFormat =
        "today_goal__ My pedometer: Achieved %.0f %@ of %.0f %@ of my daily fitness goal";
    switch (config->goalMode) {
    case kDistance: {
        bool metric = config->isMetric();
        float km = today.getDistance() / 1000.0f;
        float goalKm = config->goalMetersToPass / 1000.0f;
        std::string unit = meterText(metric ? "today_goal__ km" : "today_goal__ ml");
        return platform::localizedFormat(
            meterText("today_goal__ My pedometer: Achieved %.1f %@ of %.1f %@ of my daily fitness goal"),
            static_cast<double>(metric ? km : Converter::kmsToMiles(km)), unit,
            static_cast<double>(metric ? goalKm : Converter::kmsToMiles(goalKm)), unit);
    }
    case kCalories: {
        std::string unit = meterText("today_goal__ Cal");
        return platform::localizedFormat(meterText(wholeFormat), static_cast<double>(today.getCalories()),
                                         unit, static_cast<double>(config->goalCaloriesToBurn), unit);
    }
    case kActiveTime: {
        std::string unit = meterText("today_goal__ min");
        return platform::localizedFormat(meterText(wholeFormat), static_cast<double>(today.getTime()) / 60.0,
                                         unit, static_cast<double>(config->goalMinutesToAct), unit);
    }
    default:
        return {};
    }
}

void TodaysGoalController::buttonPressed(platform::BarButtonItem& sender) {
    if (&sender != shareButton)
        return;
    platform::post(note::playClick);
    if (!twitProcessor)
        return;
    // With the goal off the message stays as it was (the button is disabled then).
    if (std::string message = goalMessage(); !message.empty())
        twitProcessor->setMessage(message);
    // Kept as a member because the sheet reports back later, and didDismissWithButtonIndex()
    // compares against it. The text shown is the one twitProcessor holds after the update above.
    shareAction = std::make_unique<platform::ActionSheet>(
        platform::localizedFormat(meterText("today_goal__ Share goal and progress\nMessage: '%@'"),
                                  twitProcessor->getMessage().value_or("")),
        this);
    // The order of these titles sets the button indices that didDismissWithButtonIndex() switches
    // on: 0 is both services, 1 Facebook, 2 Twitter, 3 email.
    for (const char* key : {"today_goal__ On Twitter & Facebook", "today_goal__ On Facebook",
                            "today_goal__ On Twitter", "today_goal__ To Email"})
        shareAction->addButtonWithTitle(meterText(key));
    shareAction->setCancelButtonIndex(shareAction->addButtonWithTitle(meterText("today_goal__ Cancel")));
    shareAction->setActionSheetStyle(platform::ActionSheet::Style::Default);
    // The sheet appears over the controller held in modalHook; if that is no ViewController, the
    // sheet is prepared but not shown.
    if (auto* host = config->modalHook.as<platform::ViewController>())
        shareAction->showInView(host->view());
}

// Sends the message by the service chosen. The cancel button, added fifth, falls to the default
// case and sends nothing.
void TodaysGoalController::didDismissWithButtonIndex(platform::ActionSheet& sheet, int index) {
    platform::post(note::playClick);
    if (&sheet != shareAction.get() || !twitProcessor)
        return;
    // A copy taken once, so that choosing both services passes the same text to each.
    const std::optional<std::string> message = twitProcessor->getMessage();
    switch (index) {
    case 0:
        twitProcessor->updateTwitter(message);
        twitProcessor->updateFacebook(message);
        break;
    case 1:
        twitProcessor->updateFacebook(message);
        break;
    case 2:
        twitProcessor->updateTwitter(message);
        break;
    case 3:
        twitProcessor->updateEmail(message);
        break;
    default:
        break;
    }
}

// Distance takes a wheel for whole units and one for tenths. With the goal off there are no
// wheels, matching the hidden picker.
int TodaysGoalController::numberOfComponentsInPickerView(platform::PickerView&) {
    switch (config->goalMode) {
    case kDistance:
        return 2;
    case kCalories:
    case kActiveTime:
        return 1;
    default:
        return 0;
    }
}

int TodaysGoalController::numberOfRowsInComponent(platform::PickerView&, int component) {
    switch (config->goalMode) {
    case kDistance:
        // The unit is read at each call, so a changed setting takes effect at the next reload of
        // the wheel.
        if (component == 0)
            return config->isMetric() ? kKilometreRows : mileRows();
        return component == 1 ? kTenthRows : 0;
    case kCalories:
        return component == 0 ? kCalorieRows : 0;
    case kActiveTime:
        return component == 0 ? kMinuteRows : 0;
    default:
        return 0;
    }
}

// The titles must state what didSelectRow() stores for the same row: row 49 reads 500 Cal and row
// 4 reads 30 min. A distance is split over two wheels, with the separator on the second: "5 km"
// beside ",3", or ".3" in miles.
std::string TodaysGoalController::titleForRow(platform::PickerView&, int r, int component) {
    auto value = static_cast<uint32_t>(std::max(r, 0));
    bool metric = config->isMetric();
    switch (config->goalMode) {
    case kDistance:
        if (component == 0)
            return platform::localizedFormat(meterText(metric ? "today_goal__ %u km" : "today_goal__ %u ml"),
                                             value);
        return platform::localizedFormat(metric ? ",%u" : ".%u", value);
    case kCalories:
        return platform::localizedFormat(meterText("today_goal__ %u Cal"), 10 * value + 10);
    case kActiveTime:
        return platform::localizedFormat(meterText("today_goal__ %u min"), 5 * value + 10);
    default:
        return {};
    }
}

double TodaysGoalController::widthForComponent(platform::PickerView&, int component) {
    switch (config->goalMode) {
    case kDistance:
        return component == 0 ? 80.0 : 50.0;
    case kCalories:
        return 120.0;
    case kActiveTime:
        return 100.0;
    default:
        return 0.0;
    }
}

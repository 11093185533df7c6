#include "screens/workout/RAZPulseTimerController.h"

#include "model/Config.h"
#include "model/Day.h"
#include "model/Lap.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/OutletBinder.h"
#include "screens/workout/MeterText.h"
#include "screens/workout/RAZHeartrateMonitorsSettingsController.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

namespace {

constexpr int32_t kGetReadyTicks = 5;
constexpr int32_t kCountingTicks = 15;
constexpr int64_t kBeatsPerCount = 4;

struct ModeLook {
    const char* description;
    bool progress;
    bool field;
    const char* fieldCaption; // nullptr: unchanged
    const char* fieldSuffix;
    bool picture;
    bool rollers;
};

constexpr ModeLook kLooks[] = {
    {"meter__ This screen help you to count your\npulse for 15 seconds and store data", false, true,
     "meter__ Or enter\nmanually:", "meter__ # of beats per\nminute", false, false},
    {"meter__ Get ready to count\nyour pulse beats", true, false, nullptr, nullptr, true, false},
    {"meter__ Count your pulse beats!", true, false, nullptr, nullptr, true, true},
    {"meter__ Please fill number of counted\npulse beats in the field below", false, true,
     "meter__ Fill beats\nhere:", "meter__ # of beats per\n15 seconds", false, false},
};

} // namespace

RAZPulseTimerController::RAZPulseTimerController(Config& config_) : config(&config_) {}

RAZPulseTimerController::~RAZPulseTimerController() {
    // Owners let go through release(), which keeps a running screen until its timer stops; what
    // is destroyed here is at rest, or goes with the application's tear-down. The timer goes
    // first so that no tick reaches a destroyed screen.
    stopTickTimer();
    unloadNib();
}

namespace {

// The screens whose owners let go of them while their phases ran. Never destroyed, like the main
// run loop their timers run on.
std::vector<std::unique_ptr<RAZPulseTimerController>>& releasedWhileRunning() {
    static auto* screens = new std::vector<std::unique_ptr<RAZPulseTimerController>>();
    return *screens;
}

} // namespace

void RAZPulseTimerController::release(std::unique_ptr<RAZPulseTimerController> screen) {
    if (!screen || !screen->timer.isValid())
        return;
    // The measurement goes on as the user started it: the owner's tab change, a memory warning or
    // the background take the interface only, and the whistles still tell when to start and stop
    // counting. No one can enter the count any more, so nothing is stored, and the owner's
    // callback (it may go with the owner) is not kept.
    screen->unloadNib();
    screen->lapEdited = nullptr;
    screen->m_released = true;
    releasedWhileRunning().push_back(std::move(screen));
}

void RAZPulseTimerController::bindOutlets(platform::OutletBinder& b) {
    b.outlet("view", m_nib.rootView);
    b.outlet("sensorsButton", sensorsButton);
    b.outlet("bg", bg);
    b.outlet("rightRoller", rightRoller);
    b.outlet("leftRoller", leftRoller);
    b.outlet("picture", picture);
    b.outlet("heartrateDoneButton", heartrateDoneButton);
    b.outlet("heartrateField", heartrateField);
    b.outlet("heartrateFieldSuffixLabel", heartrateFieldSuffixLabel);
    b.outlet("heartrateFieldDescLabel", heartrateFieldDescLabel);
    b.outlet("heartrateProgress", heartrateProgress);
    b.outlet("heartrateStartButton", heartrateStartButton);
    b.outlet("heartrateDesc", heartrateDesc);
    b.action("buttonPressed", [this](platform::Control&) { startButtonPressed(); });
    b.action("textFieldDidEndEditing", [this](platform::Control& sender) {
        if (auto* field = dynamic_cast<platform::TextField*>(&sender))
            textFieldDidEndEditing(*field);
    });
    b.itemAction("buttonPressed", [this](platform::BarButtonItem& sender) { buttonPressed(sender); });
    b.itemAction("showSensorsController", [this](platform::BarButtonItem&) { showSensorsController(); });
}

void RAZPulseTimerController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (isNibLoaded) {
        updateControls();
        return;
    }
    m_nibLoad.restart([this] { loadNibBackground(); });
}

void RAZPulseTimerController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    isViewVisible = true;
    updateControls();
}

void RAZPulseTimerController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    isViewVisible = false;
}

void RAZPulseTimerController::loadNibBackground() {
    if (isNibLoaded)
        return;
    if (!m_nib.load("raz_PulseTimer", *this, *this)) {
        platform::post(note::hideBusyIndicator);
        return;
    }
    if (config->doUseNewTheme && bg)
        bg->setImage(platform::Image::imageNamed("raz_stridebar_full_background.png"));
    setTitle(meterText("RAZPulseTimer Pulse timer"));
    if (heartrateStartButton) {
        heartrateStartButton->setTitle(meterText("meter__ Start"));
        heartrateStartButton->setTitle(meterText("meter__ Reset"), platform::ControlState::Selected);
    }
    if (sensorsButton)
        sensorsButton->setTitle(meterText("RAZPulseTimer Sensors"));
    // The interface's own caption, translated with the screen's other texts.
    if (heartrateDoneButton)
        heartrateDoneButton->setTitle(meterText("meter__ Done"));
    navigationItem().rightBarButtonItem = sensorsButton;
    if (heartrateField)
        heartrateField->setDelegate(this);
    isNibLoaded = true;
    platform::post(note::hideBusyIndicator);
    auto& center = platform::NotificationCenter::defaultCenter();
    for (platform::NotificationName name : {platform::Keyboard::kWillShow, platform::Keyboard::kWillHide})
        m_keyboardObservers.push_back(
            center.addObserver(this, name, [this](auto&) { placeFieldClearOfKeyboard(); }));
    updateControls();
}

void RAZPulseTimerController::unloadNib() {
    m_nibLoad.cancel();
    m_keyboardObservers.clear();
    m_clearance.putBack();
    navigationItem().rightBarButtonItem = nullptr;
    sensorsController.reset();
    sensorsButton = heartrateDoneButton = nullptr;
    bg = picture = nullptr;
    rightRoller = leftRoller = nullptr;
    heartrateField = nullptr;
    heartrateFieldSuffixLabel = heartrateFieldDescLabel = heartrateDesc = nullptr;
    heartrateProgress = nullptr;
    heartrateStartButton = nullptr;
    m_nib.unload();
    isNibLoaded = false;
}

void RAZPulseTimerController::releaseMemory() {
    if (!isViewVisible)
        unloadNib();
}

void RAZPulseTimerController::updateControls() {
    if (!isNibLoaded || currentMode < Ready || currentMode > BeatEntry)
        return;
    // Every refresh leaves the field without the keyboard. Its edit ends before the field is
    // refilled, so what was typed is handled as typed, not replaced by the refresh.
    endFieldEditing();
    // Only the per-minute field (the ready mode) is pre-filled; in the other modes it is emptied.
    // The beat entry asks for a 15-second count: a rate of 72 put back into it on return would be
    // taken by Done as 72 beats and stored as 288 (a plainly wrong figure in the lap).
    if (heartrateField) {
        uint32_t p = 0;
        if (currentMode == Ready) {
            if (lap && config->day && lap.get() == &config->day->getCurrentLap())
                p = config->averageHeartrate;
            if (p == 0 && lap && !lap->heartrates.empty())
                p = lap->heartrates.back();
        }
        heartrateField->setText(p != 0 ? platform::format("%u", p) : std::string());
    }
    const ModeLook& look = kLooks[currentMode];
    setMeterText(heartrateDesc, look.description);
    if (heartrateProgress)
        heartrateProgress->setHidden(!look.progress);
    for (platform::View* view : std::initializer_list<platform::View*>{
             heartrateField, heartrateFieldDescLabel, heartrateFieldSuffixLabel})
        if (view)
            view->setHidden(!look.field);
    if (look.fieldCaption)
        setMeterText(heartrateFieldDescLabel, look.fieldCaption);
    if (look.fieldSuffix)
        setMeterText(heartrateFieldSuffixLabel, look.fieldSuffix);
    if (heartrateStartButton)
        heartrateStartButton->setSelected(currentMode != Ready);
    if (picture)
        picture->setHidden(!look.picture);
    navigationItem().rightBarButtonItem = currentMode == BeatEntry ? heartrateDoneButton : sensorsButton;
    for (platform::View* roller : {leftRoller, rightRoller})
        if (roller)
            roller->setHidden(!look.rollers);
}

void RAZPulseTimerController::placeFieldClearOfKeyboard() {
    if (!heartrateField || platform::Keyboard::shared().field() != heartrateField) {
        m_clearance.putBack();
        return;
    }
    m_clearance.raise(*m_nib.rootView, {heartrateFieldDescLabel, heartrateField, heartrateFieldSuffixLabel,
                                        heartrateStartButton});
}

void RAZPulseTimerController::setProgress(float value) {
    if (heartrateProgress)
        heartrateProgress->setProgress(value);
}

void RAZPulseTimerController::startTickTimer() {
    stopTickTimer();
    ticks = 0;
    timer = platform::Timer::scheduled(1.0, true, [this] { tickTimerCallback(); });
}

void RAZPulseTimerController::stopTickTimer() {
    timer.invalidate();
}

void RAZPulseTimerController::endFieldEditing() {
    if (heartrateField)
        heartrateField->endEditing();
}

void RAZPulseTimerController::startButtonPressed() {
    // The edit in progress ends in the mode it was made in (a rate typed while ready is stored)
    // before Start or Reset changes the mode; ended later, it would undo the Start.
    const bool starting = currentMode == Ready;
    endFieldEditing();
    if (starting) {
        currentMode = GetReady;
        setProgress(0.0f);
        startTickTimer();
    } else {
        currentMode = Ready;
        stopTickTimer();
    }
    updateControls();
}

void RAZPulseTimerController::tickTimerCallback() {
    if (currentMode == GetReady) {
        if (ticks < kGetReadyTicks) {
            ++ticks;
            setProgress(static_cast<float>(ticks) / kGetReadyTicks);
            return;
        }
        stopTickTimer();
        currentMode = Counting;
        setProgress(0.0f);
        platform::post(note::playWhistle);
        updateControls();
        startTickTimer();
    } else if (currentMode == Counting) {
        if (ticks < kCountingTicks) {
            ++ticks;
            setProgress(static_cast<float>(ticks) / kCountingTicks);
            return;
        }
        stopTickTimer();
        currentMode = BeatEntry;
        platform::post(note::playWhistle);
        if (m_released) {
            // Its timer has stopped: a released screen ends now, after this tick.
            platform::RunLoop::performOnMain([this] {
                auto& kept = releasedWhileRunning();
                kept.erase(std::remove_if(kept.begin(), kept.end(),
                                          [this](const auto& screen) { return screen.get() == this; }),
                           kept.end());
            });
            return;
        }
        updateControls();
        if (heartrateField) {
            heartrateField->setText("");
            // The counted beats are typed at once; a screen the user has left does not bring
            // the keyboard up over another.
            if (isViewVisible)
                heartrateField->beginEditing();
        }
    }
}

void RAZPulseTimerController::buttonPressed(platform::BarButtonItem& sender) {
    if (&sender != heartrateDoneButton)
        return;
    // The count is read before the edit ends: the end of the edit returns the timer to its ready
    // mode and refills the field with the per-minute rate, which is never counted again.
    const auto counted = heartrateField ? readWholeNumber(heartrateField->text()) : std::nullopt;
    endFieldEditing();
    saveIfPlausible(counted, kBeatsPerCount, kLowestCount, kHighestCount);
    // Done always ends the beat entry, so a later Done never multiplies a value again.
    currentMode = Ready;
    updateControls();
    if (auto* navigation = navigationController(); navigation && navigation->topViewController() == this)
        navigation->popViewControllerAnimated(true);
}

void RAZPulseTimerController::textFieldDidEndEditing(platform::TextField& field) {
    if (!isNibLoaded || &field != heartrateField)
        return;
    // Whatever ends the edit outside the ready mode (leaving the screen, a refresh) ends the
    // phases without storing; a count is stored only by Done.
    if (currentMode == Ready)
        saveIfPlausible(readWholeNumber(field.text()), 1, kLowestRate, kHighestRate);
    else
        currentMode = Ready;
    updateControls();
}

bool RAZPulseTimerController::textFieldShouldReturn(platform::TextField& field) {
    // The beat entry ends with Done, Reset or leaving the screen, not with Return: a typed count
    // stays in the field for Done to store.
    if (currentMode == BeatEntry)
        return false;
    field.endEditing();
    return true;
}

bool RAZPulseTimerController::saveIfPlausible(std::optional<int64_t> value, int64_t factor, uint32_t lowest,
                                              uint32_t highest) {
    if (!value)
        return false;
    if (*value < lowest || *value > highest) {
        const char* key = factor == 1 ? "meter__ Enter a pulse from %u to %u beats per minute"
                                      : "meter__ Enter from %u to %u beats counted in 15 seconds";
        rangeAlert = std::make_unique<platform::AlertView>(
            meterText("meter__ Not stored"), platform::localizedFormat(meterText(key), lowest, highest),
            nullptr, meterText("meter__ OK"));
        rangeAlert->show();
        return false;
    }
    save(static_cast<uint32_t>(*value * factor));
    return true;
}

void RAZPulseTimerController::save(uint32_t beatsPerMinute) {
    if (!lap)
        return;
    if (lap->heartrates.empty())
        lap->heartrates.push_back(beatsPerMinute);
    else
        lap->heartrates.back() = beatsPerMinute;
    if (lapEdited)
        lapEdited();
}

namespace {

// The decimal digit that starts text at i and its length in bytes: ASCII, Arabic-Indic, Eastern
// Arabic-Indic, Devanagari and full-width digits, as a phone's keyboards type them.
std::optional<std::pair<int, size_t>> digitAt(std::string_view text, size_t i) {
    const auto byte = [&text](size_t at) { return static_cast<unsigned char>(text[at]); };
    if (i < text.size() && byte(i) >= '0' && byte(i) <= '9')
        return std::pair{byte(i) - '0', size_t(1)};
    char32_t code = 0;
    size_t length = 0;
    if (i + 1 < text.size() && (byte(i) & 0xE0) == 0xC0 && (byte(i + 1) & 0xC0) == 0x80) {
        code = char32_t((byte(i) & 0x1F) << 6 | (byte(i + 1) & 0x3F));
        length = 2;
    } else if (i + 2 < text.size() && (byte(i) & 0xF0) == 0xE0 && (byte(i + 1) & 0xC0) == 0x80 &&
               (byte(i + 2) & 0xC0) == 0x80) {
        code = char32_t((byte(i) & 0x0F) << 12 | (byte(i + 1) & 0x3F) << 6 | (byte(i + 2) & 0x3F));
        length = 3;
    } else {
        return std::nullopt;
    }
    for (char32_t zero : {U'\u0660', U'\u06F0', U'\u0966', U'\uFF10'})
        if (code >= zero && code <= zero + 9)
            return std::pair{int(code - zero), length};
    return std::nullopt;
}

} // namespace

std::optional<int64_t> RAZPulseTimerController::readWholeNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    auto digit = digitAt(text, i);
    if (!digit)
        return std::nullopt;
    int64_t value = 0;
    // Past a million no pulse is meant; the value stops growing rather than overflow.
    for (; digit; digit = digitAt(text, i)) {
        value = std::min<int64_t>(value * 10 + digit->first, 1000000);
        i += digit->second;
    }
    return negative ? -value : value;
}

void RAZPulseTimerController::showSensorsController() {
    if (!sensorsController)
        sensorsController = std::make_unique<RAZHeartrateMonitorsSettingsController>(*config);
    if (auto* navigation = navigationController())
        navigation->pushViewController(*sensorsController, true);
}

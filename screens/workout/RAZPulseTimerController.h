#pragma once

// The manual pulse: the user types a heart rate in beats per minute, or presses Start: five
// seconds to get ready, a whistle, fifteen seconds of counting one's own pulse, a second
// whistle, and the counted beats are typed in and stored times four. The value goes into the
// lap's heart rates, replacing the last entry (or as the first). The phases and their timer run
// on while the screen is not shown; the Sensors button opens the heart-rate sensor settings.
//
// Only plausible values are stored: 20 to 250 beats per minute typed, 5 to 63 beats counted in
// 15 seconds; a number outside is refused with an alert that names the range. An empty or
// non-numeric field stores nothing, so a stored rate is never replaced by 0, and the field is pre-filled only
// when it asks for beats per minute, so a per-minute value is never taken for a 15-second count.
//
// While the field holds the keyboard, its row and Start rise clear of the keyboard into the room
// the phase pictures leave, and go back when it goes: the keyboard would otherwise cover what is
// typed and the Start that ends it.
//
// The meter and the lap details each create one and push it; the interface "raz_PulseTimer"
// loads 0.2 s after the first appearance behind the busy indicator.

#include "platform/foundation/ObserverToken.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "screens/more/KeyboardClearance.h"
#include "screens/workout/DelayedNibLoad.h"
#include "screens/workout/ScreenNib.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class Config;
class Lap;
class RAZHeartrateMonitorsSettingsController;

class RAZPulseTimerController : public platform::ViewController,
                                public platform::InterfaceOwner,
                                public platform::TextFieldDelegate {
public:
    enum Mode : int32_t { Ready = 0, GetReady = 1, Counting = 2, BeatEntry = 3 };
    static constexpr uint32_t kLowestRate = 20;
    static constexpr uint32_t kHighestRate = 250;
    static constexpr uint32_t kLowestCount = 5;
    static constexpr uint32_t kHighestCount = 63;

    explicit RAZPulseTimerController(Config& config);
    ~RAZPulseTimerController() override;

    void setData(std::shared_ptr<Lap> lap_) { lap = std::move(lap_); }
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void loadNibBackground();
    void unloadNib();
    void releaseMemory();
    // Stops observing the keyboard; the owner's tear-down calls it.
    void deInit() { m_keyboardObservers.clear(); }
    // How an owner lets go of its screen (with its interface, or with itself). While the phases
    // run, the timer keeps the screen alive: it goes on without its interface, its whistles
    // sound, and it ends once its timer stops. A screen at rest ends at once.
    static void release(std::unique_ptr<RAZPulseTimerController> screen);

    void updateControls();
    void buttonPressed(platform::BarButtonItem& sender);
    void startButtonPressed();
    void tickTimerCallback();
    void startTickTimer();
    void stopTickTimer();
    void textFieldDidEndEditing(platform::TextField& field);
    bool textFieldShouldReturn(platform::TextField& field) override;
    void save(uint32_t beatsPerMinute);
    void showSensorsController();
    void bindOutlets(platform::OutletBinder& binder) override;

    // The field's whole number: leading blanks, a sign and digits; none without digits.
    static std::optional<int64_t> readWholeNumber(std::string_view text);

    std::unique_ptr<RAZHeartrateMonitorsSettingsController> sensorsController;
    // Shown when a typed number is outside the plausible range.
    std::unique_ptr<platform::AlertView> rangeAlert;
    platform::BarButtonItem* sensorsButton = nullptr;
    // Kept alive: a new day that replaces today's record leaves the timer on the old day's lap.
    std::shared_ptr<Lap> lap;
    // Called after each stored pulse, for the owner to save the day that holds the lap.
    std::function<void()> lapEdited;
    Config* config;
    platform::ImageView* bg = nullptr;
    platform::View* rightRoller = nullptr;
    platform::View* leftRoller = nullptr;
    platform::ImageView* picture = nullptr;
    int32_t currentMode = Ready;
    int32_t ticks = 0;
    platform::Timer timer;
    platform::BarButtonItem* heartrateDoneButton = nullptr;
    platform::TextField* heartrateField = nullptr;
    platform::Label* heartrateFieldSuffixLabel = nullptr;
    platform::Label* heartrateFieldDescLabel = nullptr;
    platform::ProgressView* heartrateProgress = nullptr;
    platform::Button* heartrateStartButton = nullptr;
    platform::Label* heartrateDesc = nullptr;
    bool isViewVisible = false;
    bool isNibLoaded = false;

private:
    void setProgress(float value);
    // Stores `value` when it lies in [lowest, highest]; true when it did.
    bool saveIfPlausible(std::optional<int64_t> value, int64_t factor, uint32_t lowest, uint32_t highest);

    void placeFieldClearOfKeyboard();
    void endFieldEditing();

    // Released by its owner while the phases ran: ends when the timer stops.
    bool m_released = false;
    ScreenNib m_nib;
    DelayedNibLoad m_nibLoad;
    std::vector<platform::ObserverToken> m_keyboardObservers;
    KeyboardClearance m_clearance;
};

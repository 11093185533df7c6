#pragma once

// Annotating one lap: how the user felt, the weather, the terrain, free-text notes and the
// lap's heart rate (its row opens the pulse timer for the same lap). Choices are stored in the
// lap the moment they are made; the notes when their editing ends. Saving the day that holds
// the lap is the owner's business: it hears of each edit through lapEdited. The screen keeps
// the lap alive, so a new day that replaces today's record leaves it on the old day's lap, and
// the edits still reach that lap. Opened by the meter for the running lap, with a Save & New
// lap button that starts the next lap, and by history for a stored lap, possibly straight on
// the notes. The button goes once the lap on show is no longer the running one (a new day
// replaced its record): it would end another day's lap.
//
// The notes' Close button shows while their editor holds the keyboard, however it got it (opened
// on the notes, or a user's tap): the screen follows the keyboard's notices, and meanwhile lifts
// the notes and Close clear of the keyboard over the rows above them, so that what is typed stays
// in sight (the notes lie where the keyboard rises). The editor shows the lap's
// notes each time the screen is given a lap or loads, before it may take the keyboard. An edit
// ends, and the notes are stored, when the keyboard is closed, on a refresh unless the screen was
// opened on the notes, and when the screen leaves while the editor holds the keyboard.
//
// The interface "raz_LapDetails" loads 0.2 s after the first appearance behind the busy
// indicator and is dropped under memory pressure while the screen is not on show.

#include "platform/foundation/ObserverToken.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "screens/more/KeyboardClearance.h"
#include "screens/workout/DelayedNibLoad.h"
#include "screens/workout/ScreenNib.h"

#include <functional>
#include <memory>
#include <vector>

class Config;
class Lap;
class RAZPulseTimerController;

class RAZLapDetailsController : public platform::ViewController, public platform::InterfaceOwner {
public:
    explicit RAZLapDetailsController(Config& config);
    ~RAZLapDetailsController() override;

    void setData(std::shared_ptr<Lap> lap, bool showNew, bool goToNotes);
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void loadNibBackground();
    void unloadNib();
    void releaseMemory();
    // Stops observing the engine's new laps and the keyboard; the owner's tear-down calls it.
    void deInit();

    void updateControls();
    void updateKeyboardbutton();
    void segmenterControlChanged(platform::Control& sender);
    void buttonPressed(platform::Control& sender);
    void saveAndStartNew();
    void textViewDidEndEditing(platform::TextView& editor);
    // The screen has no text field of its own; a field's end of editing only refreshes it.
    void textFieldDidEndEditing(platform::TextField& field);
    // The notes editor takes or gives up the keyboard; giving it up ends the edit.
    void setNotesEditing(bool editing);
    bool isEditingNotes() const;
    void bindOutlets(platform::OutletBinder& binder) override;

    Config* config;
    platform::ImageView* bg = nullptr;
    bool showNew = false;
    bool goToNotes = false;
    platform::BarButtonItem* saveAndStartNewButton = nullptr;
    platform::Button* notesCloseKeyboard = nullptr;
    platform::TextView* notesTextView = nullptr;
    platform::Label* notesLabel = nullptr;
    platform::Button* heartrateButton = nullptr;
    platform::SegmentedControl* terrainSelector = nullptr;
    platform::SegmentedControl* weatherSelector = nullptr;
    platform::SegmentedControl* feelingSelector = nullptr;
    platform::Label* terrainLabel = nullptr;
    platform::Label* weatherLabel = nullptr;
    platform::Label* feelingLabel = nullptr;
    platform::Label* heartRateLabel = nullptr;
    platform::Label* heartRateValueLabel = nullptr;
    std::unique_ptr<RAZPulseTimerController> heartRateController;
    std::shared_ptr<Lap> lap;
    // Called after each change to lap (its pulse timer's included), for the owner to save.
    std::function<void()> lapEdited;
    bool isViewVisible = false;
    bool isNibLoaded = false;

private:
    bool offersNewLap() const;
    void updateSaveAndStartNewButton();
    void showLapNotes();
    void placeNotesClearOfKeyboard();

    ScreenNib m_nib;
    DelayedNibLoad m_nibLoad;
    std::vector<platform::ObserverToken> m_keyboardObservers;
    // The views moved or hidden while the notes hold the keyboard.
    KeyboardClearance m_stepAside;
    platform::ObserverToken m_newLapStarted;
};

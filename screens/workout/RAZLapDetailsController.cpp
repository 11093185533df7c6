#include "screens/workout/RAZLapDetailsController.h"

#include "model/Config.h"
#include "model/Day.h"
#include "model/Lap.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/OutletBinder.h"
#include "screens/workout/MeterText.h"
#include "screens/workout/RAZPulseTimerController.h"

#include <algorithm>

namespace {

// A selector's segment k stands for the value k + 1; 0 is "not set".
void showChoice(platform::SegmentedControl* selector, int32_t value) {
    if (selector)
        selector->setSelectedSegmentIndex(value > 0 ? value - 1 : platform::SegmentedControl::kNoSegment);
}

} // namespace

RAZLapDetailsController::RAZLapDetailsController(Config& config_) : config(&config_) {
    // Posted for a new lap and for a new day alike: Save & New goes as soon as the lap on show is
    // no longer today's running one, where a press would end the next lap.
    m_newLapStarted = platform::NotificationCenter::defaultCenter().addObserver(
        this, note::newLapStarted, [this](auto&) { updateSaveAndStartNewButton(); });
}

RAZLapDetailsController::~RAZLapDetailsController() {
    deInit();
    lap = nullptr;
    unloadNib();
}

void RAZLapDetailsController::bindOutlets(platform::OutletBinder& b) {
    b.outlet("view", m_nib.rootView);
    b.outlet("bg", bg);
    b.outlet("saveAndStartNewButton", saveAndStartNewButton);
    b.outlet("notesCloseKeyboard", notesCloseKeyboard);
    b.outlet("notesTextView", notesTextView);
    b.outlet("notesLabel", notesLabel);
    b.outlet("heartrateButton", heartrateButton);
    b.outlet("terrainSelector", terrainSelector);
    b.outlet("weatherSelector", weatherSelector);
    b.outlet("feelingSelector", feelingSelector);
    b.outlet("terrainLabel", terrainLabel);
    b.outlet("weatherLabel", weatherLabel);
    b.outlet("feelingLabel", feelingLabel);
    b.outlet("heartRateLabel", heartRateLabel);
    b.outlet("heartRateValueLabel", heartRateValueLabel);
    b.action("segmenterControlChanged",
             [this](platform::Control& sender) { segmenterControlChanged(sender); });
    b.action("buttonPressed", [this](platform::Control& sender) { buttonPressed(sender); });
    b.action("textViewDidEndEditing", [this](platform::Control& sender) {
        if (auto* editor = dynamic_cast<platform::TextView*>(&sender))
            textViewDidEndEditing(*editor);
    });
    b.itemAction("saveAndStartNew", [this](platform::BarButtonItem&) { saveAndStartNew(); });
}

void RAZLapDetailsController::deInit() {
    m_keyboardObservers.clear();
    m_newLapStarted.reset();
}

void RAZLapDetailsController::setData(std::shared_ptr<Lap> lap_, bool showNew_, bool goToNotes_) {
    // An edit still open belongs to the lap it was made on, not to the one coming.
    if (lap_ != lap)
        setNotesEditing(false);
    lap = std::move(lap_);
    showNew = showNew_;
    goToNotes = goToNotes_;
    if (!isNibLoaded)
        return;
    // The editor shows this lap's notes before it takes the keyboard: what it holds when the edit
    // ends is stored, and the refreshes leave an edit's text alone.
    if (!isEditingNotes())
        showLapNotes();
    if (goToNotes)
        setNotesEditing(true);
    updateSaveAndStartNewButton();
}

bool RAZLapDetailsController::offersNewLap() const {
    return showNew && lap && config->day && lap.get() == &config->day->getCurrentLap();
}

void RAZLapDetailsController::updateSaveAndStartNewButton() {
    navigationItem().rightBarButtonItem = offersNewLap() ? saveAndStartNewButton : nullptr;
}

void RAZLapDetailsController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (isNibLoaded) {
        updateControls();
        return;
    }
    m_nibLoad.restart([this] { loadNibBackground(); });
}

void RAZLapDetailsController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    isViewVisible = true;
    updateControls();
}

void RAZLapDetailsController::viewWillDisappear(bool animated) {
    // An edit of the notes ends as the screen leaves (the view controller ends its fields' edits),
    // so what is typed is stored with this lap before another screen may take the keyboard.
    ViewController::viewWillDisappear(animated);
    isViewVisible = false;
}

void RAZLapDetailsController::loadNibBackground() {
    if (isNibLoaded)
        return;
    if (!m_nib.load("raz_LapDetails", *this, *this)) {
        platform::post(note::hideBusyIndicator);
        return;
    }
    if (config->doUseNewTheme && bg)
        bg->setImage(platform::Image::imageNamed("raz_stridebar_full_background.png"));
    updateSaveAndStartNewButton();
    showLapNotes();
    if (goToNotes)
        setNotesEditing(true);
    if (saveAndStartNewButton)
        saveAndStartNewButton->setTitle(meterText("meter__ Save & New lap"));
    setTitle(meterText("meter__ Lap details"));
    setMeterText(heartRateLabel, "meter__ Heartrate:");
    setMeterText(notesLabel, "meter__ Notes:");
    setMeterText(feelingLabel, "meter__ Feeling:");
    setMeterText(weatherLabel, "meter__ Weather:");
    setMeterText(terrainLabel, "meter__ Terrain:");
    if (terrainSelector) {
        const char* titles[] = {"meter__ Road", "meter__ Crossed", "meter__ Treadmill", "meter__ Garden"};
        for (int i = 0; i < 4; ++i)
            terrainSelector->setTitle(meterText(titles[i]), i);
    }
    isNibLoaded = true;
    platform::post(note::hideBusyIndicator);
    auto& center = platform::NotificationCenter::defaultCenter();
    for (platform::NotificationName name : {platform::Keyboard::kWillShow, platform::Keyboard::kWillHide,
                                            platform::Keyboard::kDidShow, platform::Keyboard::kDidHide})
        m_keyboardObservers.push_back(
            center.addObserver(this, name, [this](auto&) { updateKeyboardbutton(); }));
    updateControls();
}

void RAZLapDetailsController::unloadNib() {
    m_nibLoad.cancel();
    m_keyboardObservers.clear();
    m_stepAside.forget();
    navigationItem().rightBarButtonItem = nullptr;
    // A pulse measurement under way goes on to its whistles.
    RAZPulseTimerController::release(std::move(heartRateController));
    bg = nullptr;
    saveAndStartNewButton = nullptr;
    notesCloseKeyboard = heartrateButton = nullptr;
    notesTextView = nullptr;
    terrainSelector = weatherSelector = feelingSelector = nullptr;
    notesLabel = terrainLabel = weatherLabel = feelingLabel = heartRateLabel = heartRateValueLabel = nullptr;
    m_nib.unload();
    isNibLoaded = false;
}

void RAZLapDetailsController::releaseMemory() {
    if (!isViewVisible)
        unloadNib();
}

void RAZLapDetailsController::updateControls() {
    if (!isNibLoaded)
        return;
    uint32_t rate = lap && !lap->heartrates.empty() ? lap->heartrates.back() : 0;
    if (heartRateValueLabel)
        heartRateValueLabel->setText(rate != 0
                                         ? platform::localizedFormat(meterText("meter__ %u per minute"), rate)
                                         : meterText("meter__ Not set"));
    showChoice(feelingSelector, lap ? lap->feelingType : 0);
    showChoice(weatherSelector, lap ? lap->weatherType : 0);
    showChoice(terrainSelector, lap ? lap->terrainType : 0);
    if (!isEditingNotes())
        showLapNotes();
    if (!goToNotes)
        setNotesEditing(false);
    updateKeyboardbutton();
}

void RAZLapDetailsController::showLapNotes() {
    if (!notesTextView)
        return;
    notesTextView->setText(lap && lap->notes ? *lap->notes : std::string());
    notesTextView->setContentOffset(0.0);
}

void RAZLapDetailsController::updateKeyboardbutton() {
    if (notesCloseKeyboard)
        notesCloseKeyboard->setHidden(!isEditingNotes());
    placeNotesClearOfKeyboard();
}

void RAZLapDetailsController::placeNotesClearOfKeyboard() {
    // What a row's caption takes above it, and what is left between the notes and the keyboard.
    constexpr double kCaptionHeight = 24.0, kKeyboardGap = 8.0;
    const bool lift = isEditingNotes() && m_nib.rootView && m_nib.rootView->window();
    if (lift == m_stepAside.isRaised())
        return;
    m_stepAside.putBack();
    if (!lift)
        return;
    // The notes, their caption and Close rise just clear of the keyboard; the rows they then lie
    // over step aside, captions included, until the keyboard goes.
    const double keyboardTop = platform::Keyboard::kFrame.y() - m_nib.rootView->frameInWindow().y();
    const double rise = notesTextView->frame().maxY() + kKeyboardGap - keyboardTop;
    if (rise <= 0.0)
        return;
    double top = notesTextView->frame().y();
    for (platform::View* view : m_nib.rootView->subviews()) {
        if (view != notesTextView && view != notesLabel && view != notesCloseKeyboard)
            continue;
        m_stepAside.shift(*view, -rise);
        top = std::min(top, view->frame().y());
    }
    // The pulse row stays in reach while the notes are typed: it takes the place of the highest
    // row that steps aside.
    const platform::View* pulseRow[] = {heartRateLabel, heartRateValueLabel, heartrateButton};
    const auto inPulseRow = [&pulseRow](const platform::View* view) {
        return std::find(std::begin(pulseRow), std::end(pulseRow), view) != std::end(pulseRow);
    };
    double freedTop = top;
    for (platform::View* view : m_nib.rootView->subviews()) {
        if (view == bg || view->isHidden() || view->frame().maxY() <= top - kCaptionHeight ||
            m_stepAside.holds(view))
            continue;
        if (inPulseRow(view))
            continue;
        m_stepAside.stepAside(*view);
        freedTop = std::min(freedTop, view->frame().y());
    }
    if (!heartrateButton || heartrateButton->frame().maxY() <= top - kCaptionHeight)
        return;
    // Centred in the room between the rows that stay and the notes, so it does not touch Close.
    double keptBottom = 0.0;
    for (const platform::View* view : m_nib.rootView->subviews())
        if (view != bg && !view->isHidden() && !inPulseRow(view) && view->frame().maxY() <= freedTop)
            keptBottom = std::max(keptBottom, view->frame().maxY());
    const double pulseRise = heartrateButton->frame().y() -
                             (keptBottom + (top - keptBottom - heartrateButton->frame().height()) / 2.0);
    for (platform::View* view : m_nib.rootView->subviews())
        if (inPulseRow(view))
            m_stepAside.shift(*view, -pulseRise);
}

bool RAZLapDetailsController::isEditingNotes() const {
    return notesTextView && notesTextView->isEditing();
}

void RAZLapDetailsController::setNotesEditing(bool editing) {
    if (!notesTextView || editing == isEditingNotes())
        return;
    // Ending sends the editor's end of editing, which stores the notes.
    if (editing)
        notesTextView->beginEditing();
    else
        notesTextView->endEditing();
    updateKeyboardbutton();
}

void RAZLapDetailsController::segmenterControlChanged(platform::Control& sender) {
    if (!lap)
        return;
    auto value = [](platform::SegmentedControl* selector) { return selector->selectedSegmentIndex() + 1; };
    if (&sender == feelingSelector)
        lap->feelingType = value(feelingSelector);
    if (&sender == weatherSelector)
        lap->weatherType = value(weatherSelector);
    if (&sender == terrainSelector)
        lap->terrainType = value(terrainSelector);
    if (lapEdited)
        lapEdited();
    updateControls();
}

void RAZLapDetailsController::saveAndStartNew() {
    // A press that comes after midnight must not end the new day's lap.
    if (!offersNewLap()) {
        updateSaveAndStartNewButton();
        return;
    }
    platform::post(note::startNewLap);
    if (auto* navigation = navigationController(); navigation && navigation->topViewController() == this)
        navigation->popViewControllerAnimated(true);
}

void RAZLapDetailsController::buttonPressed(platform::Control& sender) {
    if (&sender == heartrateButton) {
        if (!heartRateController)
            heartRateController = std::make_unique<RAZPulseTimerController>(*config);
        heartRateController->setData(lap);
        heartRateController->lapEdited = lapEdited;
        if (auto* navigation = navigationController())
            navigation->pushViewController(*heartRateController, true);
    } else if (&sender == notesCloseKeyboard) {
        setNotesEditing(false);
    }
}

void RAZLapDetailsController::textViewDidEndEditing(platform::TextView& editor) {
    if (!isNibLoaded || &editor != notesTextView || !lap)
        return;
    // The whole text is stored, an empty one included; only a change asks for the day to be saved.
    if (lap->notes != editor.text()) {
        lap->notes = editor.text();
        if (lapEdited)
            lapEdited();
    }
    updateControls();
}

void RAZLapDetailsController::textFieldDidEndEditing(platform::TextField&) {
    if (isNibLoaded)
        updateControls();
}

// The lap details: choices stored in the lap as they are made, the heart-rate text, the notes,
// Save & New lap, the pulse timer for the same lap, and the screen as the meter opens it.

#include "model/Day.h"
#include "model/Lap.h"
#include "model/NotificationNames.h"
#include "platform/device/TouchScript.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Touch.h"
#include "screens/workout/RAZLapDetailsController.h"
#include "screens/workout/RAZPulseTimerController.h"
#include "tests/engine/EngineTest.h"
#include "tests/screens/workout/MeterTest.h"
#include "tests/screens/workout/ScreenCheck.h"

#include <algorithm>
#include <sstream>

class LapDetailsTest : public MeterTest {
protected:
    // The meter's lap sheet, second button: the running lap with Save & New lap.
    // Null when it did not open: the caller asserts before it touches the screen.
    RAZLapDetailsController* open() {
        if (!meter)
            showMeter();
        meter->popToRootViewControllerAnimated(false);
        meter->newLapButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
        if (!meter->newLapSheet || !meter->newLapSheet->answer(1)) {
            ADD_FAILURE() << "no lap sheet whose second button opens the details";
            return nullptr;
        }
        run(0.3);
        return meter->lapDetailsController.get();
    }
    Lap& lap() { return config->day->getCurrentLap(); }
};

TEST_F(LapDetailsTest, choicesAreStoredAsTheyAreMade) {
    RAZLapDetailsController* details = open();
    ASSERT_NE(details, nullptr);
    ASSERT_TRUE(details->isNibLoaded);
    EXPECT_EQ(details->feelingSelector->selectedSegmentIndex(), platform::SegmentedControl::kNoSegment);
    struct Case {
        platform::SegmentedControl* selector;
        int segment;
        int32_t Lap::*field;
        int32_t value;
    };
    const Case cases[] = {
        {details->feelingSelector, 0, &Lap::feelingType, 1},
        {details->weatherSelector, 3, &Lap::weatherType, 4},
        {details->terrainSelector, 2, &Lap::terrainType, 3},
        {details->feelingSelector, 3, &Lap::feelingType, 4},
    };
    for (const Case& c : cases) {
        c.selector->userSelect(c.segment);
        EXPECT_EQ(lap().*c.field, c.value) << c.segment;
    }
    EXPECT_EQ(details->terrainSelector->titleForSegmentAtIndex(2), "Treadmill");
    lap().weatherType = 0;
    details->updateControls();
    EXPECT_EQ(details->weatherSelector->selectedSegmentIndex(), platform::SegmentedControl::kNoSegment);
}

TEST_F(LapDetailsTest, heartRateIsTheLastEntryEvenWhenItIsZero) {
    struct Case {
        std::vector<uint32_t> rates;
        const char* text;
    };
    const Case cases[] = {{{}, "Not set"}, {{72, 0}, "Not set"}, {{0, 131}, "131 per minute"}};
    RAZLapDetailsController* details = open();
    ASSERT_NE(details, nullptr);
    for (const Case& c : cases) {
        lap().heartrates = c.rates;
        details->updateControls();
        EXPECT_EQ(details->heartRateValueLabel->text(), c.text);
    }
}

TEST_F(LapDetailsTest, notesAreStoredWhenTheirEditEnds) {
    RAZLapDetailsController* details = open();
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(details->notesCloseKeyboard->isHidden());
    details->notesTextView->typeText("Hill repeats, windy");
    EXPECT_EQ(lap().notes, std::optional<std::string>("Hill repeats, windy"));
    details->notesTextView->typeText("");
    EXPECT_EQ(lap().notes, std::optional<std::string>("")) << "an empty editor stores an empty text";

    // Opened on the notes (as history does), the editor keeps the keyboard until closed.
    auto record = std::make_shared<Lap>();
    Lap& stored = *record;
    stored.notes = "Easy";
    details->setData(record, false, true);
    details->updateControls();
    EXPECT_TRUE(details->isEditingNotes());
    EXPECT_FALSE(details->notesCloseKeyboard->isHidden());
    EXPECT_EQ(details->navigationItem().rightBarButtonItem, nullptr) << "no Save & New from history";
    details->notesTextView->setText("Easy, then fast");
    details->notesCloseKeyboard->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    EXPECT_EQ(stored.notes, std::optional<std::string>("Easy, then fast"));
    EXPECT_TRUE(details->notesCloseKeyboard->isHidden());
    details->setData(config->day->laps.back(), true, false);
}

// Whatever the editor holds when its edit ends becomes the lap's notes, an empty text included,
// also on a lap that had none; only a change asks for the day to be saved.
TEST_F(LapDetailsTest, anEndedEditStoresTheWholeTextEvenAnEmptyOne) {
    struct Case {
        const char* name;
        std::optional<std::string> before;
        const char* typed;
        bool saveAsked;
    };
    const Case cases[] = {
        {"no notes, left empty", std::nullopt, "", true},
        {"no notes, written", std::nullopt, "Tempo", true},
        {"notes emptied", "Easy", "", true},
        {"notes left as they were", "Easy", "Easy", false},
    };
    RAZLapDetailsController* details = open();
    ASSERT_NE(details, nullptr);
    int saves = 0;
    details->lapEdited = [&saves] { ++saves; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lap().notes = c.before;
        details->updateControls();
        saves = 0;
        details->notesTextView->touchesEnded(platform::Touch({20, 20}, details->notesTextView));
        ASSERT_TRUE(details->notesTextView->isEditing());
        details->notesTextView->setText(c.typed);
        details->notesCloseKeyboard->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
        EXPECT_FALSE(details->notesTextView->isEditing());
        EXPECT_EQ(lap().notes, std::optional<std::string>(c.typed));
        EXPECT_EQ(saves, c.saveAsked ? 1 : 0);
    }
    details->lapEdited = nullptr;
}

// A note longer than a line wraps inside the editor and scrolls; it is stored whole.
TEST_F(LapDetailsTest, longNotesWrapInsideTheEditorAndAreStoredWhole) {
    RAZLapDetailsController* details = open();
    ASSERT_NE(details, nullptr);
    const std::string note = "Intervals along the river: six times four hundred metres with a "
                             "minute of walking between, the last two into a strong head wind.";
    details->notesTextView->typeText(note);
    EXPECT_EQ(lap().notes, note);
    const double inner = details->notesTextView->bounds().width() - 2 * platform::TextView::kInset;
    const auto lines = details->notesTextView->lines();
    EXPECT_GE(lines.size(), 3u);
    for (const std::string& line : lines)
        EXPECT_LE(details->notesTextView->font().measure(line).width, inner) << line;
    writeScreen(*window, "lap_details_long_notes");
    expectNoOverlappingLabels(details->view());
}

// The Close button follows the keyboard, whoever opened the screen: a user's tap on the notes
// shows it; closing ends the edit, stores the notes and hides it.
TEST_F(LapDetailsTest, theCloseButtonShowsWhileTheNotesHoldTheKeyboard) {
    RAZLapDetailsController* details = open();
    ASSERT_NE(details, nullptr);
    ASSERT_TRUE(details->notesCloseKeyboard->isHidden());
    details->notesTextView->touchesEnded(platform::Touch({20, 20}, details->notesTextView));
    EXPECT_TRUE(details->notesTextView->isEditing());
    EXPECT_FALSE(details->notesCloseKeyboard->isHidden());
    details->notesTextView->setText("Tempo");
    details->notesCloseKeyboard->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    EXPECT_FALSE(platform::Keyboard::shared().isVisible());
    EXPECT_TRUE(details->notesCloseKeyboard->isHidden());
    EXPECT_EQ(lap().notes, std::optional<std::string>("Tempo"));
}

// A note longer than the editor is read back with a finger: reopened, it shows its first lines,
// a drag of the device script brings the last one into view and back, and the screen passes the
// layout check throughout.
TEST_F(LapDetailsTest, aLongNoteIsScrolledIntoViewByTheUser) {
    std::string note;
    for (int i = 1; i <= 7; ++i)
        note += (i > 1 ? "\n" : "") + std::string("Split ") + std::to_string(i);
    lap().notes = note;
    RAZLapDetailsController* details = open();
    ASSERT_NE(details, nullptr);
    platform::TextView& notes = *details->notesTextView;
    ASSERT_EQ(notes.lines().size(), 7u);
    auto drawn = [&notes] {
        platform::RecordingContext context;
        notes.drawRect(context, notes.bounds());
        return context.callsNamed("drawText");
    };
    auto shows = [&drawn](const std::string& line) {
        const auto calls = drawn();
        return std::any_of(calls.begin(), calls.end(),
                           [&line](const std::string& call) { return call.find(line) != std::string::npos; });
    };
    EXPECT_TRUE(shows("Split 1"));
    EXPECT_FALSE(shows("Split 7"));
    EXPECT_EQ(platform::Screen(*window).layoutFaults(), std::vector<std::string>{});

    std::ostringstream output;
    platform::TouchScript script(*window, output);
    ASSERT_TRUE(script.runLine("scroll notesTextView 200", 1).ok());
    EXPECT_TRUE(shows("Split 7"));
    EXPECT_FALSE(shows("Split 1"));
    writeScreen(*window, "lap_details_scrolled_notes");
    ASSERT_TRUE(script.runLine("scroll notesTextView -60 -140", 2).ok());
    EXPECT_TRUE(shows("Split 1"));
    EXPECT_EQ(lap().notes, note) << "scrolling edits nothing";
    EXPECT_EQ(platform::Screen(*window).layoutFaults(), std::vector<std::string>{});
}

TEST_F(LapDetailsTest, saveAndNewLapStartsTheNextLapAndCloses) {
    RAZLapDetailsController* details = open();
    ASSERT_NE(details, nullptr);
    ASSERT_EQ(details->navigationItem().rightBarButtonItem, details->saveAndStartNewButton);
    PostRecorder posts({note::startNewLap});
    details->saveAndStartNewButton->tap();
    EXPECT_EQ(posts.count(note::startNewLap), 1u);
    EXPECT_EQ(meter->topViewController(), meter->meterController.get());
}

TEST_F(LapDetailsTest, pulseTimerMeasuresThisLapAndTheDetailsShowIt) {
    RAZLapDetailsController* details = open();
    ASSERT_NE(details, nullptr);
    details->heartrateButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    ASSERT_NE(details->heartRateController, nullptr);
    EXPECT_EQ(details->heartRateController->lap.get(), &lap());
    run(0.3);
    details->heartRateController->heartrateField->typeText("64");
    meter->popViewControllerAnimated(false);
    EXPECT_EQ(meter->topViewController(), details);
    EXPECT_EQ(details->heartRateValueLabel->text(), "64 per minute");
}

TEST_F(LapDetailsTest, lapDetailsShowWithoutOverlaps) {
    lap().heartrates = {72};
    lap().feelingType = 2;
    lap().notes = "Morning loop";
    RAZLapDetailsController* details = open();
    ASSERT_NE(details, nullptr);
    writeScreen(*window, "lap_details");
    expectNoOverlappingLabels(details->view());
}

// Given a lap, the editor shows that lap's notes before it takes the keyboard, on the first
// opening as on a reuse after another lap's details: an edit ended at once keeps them.
TEST_F(LapDetailsTest, openedOnTheNotesTheEditorShowsThisLapsNotes) {
    struct Case {
        const char* name;
        bool loadedBefore; // the interface is there from an earlier lap's details
    };
    const Case cases[] = {{"first opening", false}, {"after another lap's details", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto earlier = std::make_shared<Lap>();
        earlier->notes = "Tempo";
        auto chosen = std::make_shared<Lap>();
        chosen->notes = "Easy";
        if (!meter)
            showMeter();
        meter->popToRootViewControllerAnimated(false);
        meter->lapDetailsController = std::make_unique<RAZLapDetailsController>(*config);
        RAZLapDetailsController& details = *meter->lapDetailsController;
        if (c.loadedBefore) {
            details.setData(earlier, false, true);
            meter->pushViewController(details, false);
            run(0.3);
            ASSERT_TRUE(details.isNibLoaded);
            meter->popViewControllerAnimated(false);
        }
        details.setData(chosen, false, true);
        meter->pushViewController(details, false);
        run(0.3);
        ASSERT_TRUE(details.isEditingNotes());
        EXPECT_EQ(details.notesTextView->text(), "Easy");
        details.notesCloseKeyboard->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
        EXPECT_EQ(chosen->notes, std::optional<std::string>("Easy"));
        EXPECT_EQ(earlier->notes, std::optional<std::string>("Tempo"));
    }
}

// While the notes hold the keyboard they and Close lie clear of it, and the screen passes the
// layout check, which counts what the keyboard covers; once it goes, the screen is as before.
TEST_F(LapDetailsTest, theNotesAndCloseLieClearOfTheKeyboard) {
    lap().notes = "Morning loop";
    RAZLapDetailsController* details = open();
    ASSERT_NE(details, nullptr);
    const platform::Rect before = details->notesTextView->frame();
    details->notesTextView->touchesEnded(platform::Touch({20, 20}, details->notesTextView));
    ASSERT_TRUE(platform::Keyboard::shared().isVisible());
    for (const platform::View* view :
         std::initializer_list<const platform::View*>{details->notesTextView, details->notesCloseKeyboard})
        EXPECT_LE(view->frameInWindow().maxY(), platform::Keyboard::kFrame.y()) << view->className();
    EXPECT_EQ(platform::Screen(*window).layoutFaults(), std::vector<std::string>{});
    expectNoOverlappingLabels(details->view());
    writeScreen(*window, "lap_details_notes_keyboard");
    details->notesCloseKeyboard->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    EXPECT_EQ(details->notesTextView->frame(), before);
    EXPECT_FALSE(details->terrainSelector->isHidden());
    EXPECT_FALSE(details->heartrateButton->isHidden());
}

TEST_F(LapDetailsTest, aFieldsEndOfEditingRefreshesAndTheTearDownStopsObserving) {
    RAZLapDetailsController* details = open();
    ASSERT_NE(details, nullptr);
    lap().feelingType = 2;
    platform::TextField field(platform::Rect(0, 0, 100, 30));
    details->textFieldDidEndEditing(field);
    EXPECT_EQ(details->feelingSelector->selectedSegmentIndex(), 1);

    // Torn down, the screen no longer follows new laps: its Save & New lap button stays as it was.
    ASSERT_EQ(details->navigationItem().rightBarButtonItem, details->saveAndStartNewButton);
    details->deInit();
    config->day->newLap();
    platform::NotificationCenter::defaultCenter().post(note::newLapStarted);
    EXPECT_EQ(details->navigationItem().rightBarButtonItem, details->saveAndStartNewButton);
}

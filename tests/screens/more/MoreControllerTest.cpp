// The More tab: the root menu by edition, the profile texts, every settings switch's effect on
// Config and on the settings file, pushes that a double tap cannot repeat, the resets (each body
// series, all settings, a range of days with a file that cannot be deleted), the leaving links and
// the feedback message read back by Python's email module.

#include "screens/more/MoreController.h"

#include "model/BMICalc.h"
#include "model/Day.h"
#include "model/NotificationNames.h"
#include "platform/device/Screen.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/mail/MailMessage.h"
#include "platform/ui/Application.h"
#include "platform/ui/ChoicePanel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "screens/more/BuyController.h"
#include "screens/more/MorePage.h"
#include "screens/more/MoreSettingRows.h"
#include "screens/more/PlaylistArchive.h"
#include "sharing/RAZReportsAndExport.h"
#include "sharing/TwitMessage.h"
#include "tests/engine/EngineTest.h"
#include "tests/platform/foundation/OutsideTool.h"
#include "tests/screens/more/ChangedSettings.h"
#include "tests/screens/more/MinuteSlider.h"
#include "tests/screens/more/PageFit.h"
#include "tests/screens/workout/ScreenCheck.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <unistd.h>

namespace {

// Searches depth first, the root included, and stops at the first match, so of two views with one
// identifier the earlier in the tree is returned. Null means that no view has it, which the switch
// test uses to notice a row that this phone lacks.
platform::View* findView(platform::View& root, std::string_view identifier) {
    if (root.accessibilityIdentifier() == identifier)
        return &root;
    for (platform::View* child : root.subviews())
        if (platform::View* found = findView(*child, identifier))
            return found;
    return nullptr;
}

// Comparing a label with this text follows the strings table whatever its wording is. Tests that
// write the English words out check the table's entry as well.
std::string text(const char* key) {
    return platform::Bundle::main().localizedStringForKey(key);
}

// The controller is not built in SetUp but at the first call of tab(), so a test can change the
// edition and other settings before it. To try another edition, reset more, change config and call
// tab() again; the one TwitMessage serves each of these controllers in turn.
class MoreControllerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        config->mode = 4;
        twit = std::make_unique<TwitMessage>(*config);
    }
    void TearDown() override {
        // The controller was given a raw pointer to twit and a reference to the config, so it goes
        // first, then twit, and the engine's state last.
        more.reset();
        twit.reset();
        EngineTest::TearDown();
    }
    // The tab as it is once on screen: its root interface loaded.
    MoreController& tab() {
        // The build and the showing happen at the first call only; later calls hand back the same
        // controller as it stands. viewWillAppear merely schedules the root file's load, so the
        // loop has to turn before mainView and the other outlets are set.
        if (!more) {
            more = std::make_unique<MoreController>(*config, twit.get());
            more->viewWillAppear(false);
            settle();
        }
        return *more;
    }
    // Lets the delayed interface loads run.
    static void settle() { platform::RunLoop::main().runFor(0.3); }
    // Gives the last of the visible panels, or null when none is up. Tests rely on the null to
    // show that an action asked the user nothing.
    static platform::ChoicePanel* frontPanel() {
        auto panels = platform::ChoicePanel::visiblePanels();
        return panels.empty() ? nullptr : panels.back();
    }
    // Confirms (0) or cancels (1) the sheet on show.
    static void answer(int index) {
        // This assertion leaves only the helper and not the test that called it. A missing sheet
        // is reported here, and the caller then goes on to its own checks.
        auto* panel = frontPanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(panel->answer(index));
    }
    platform::Dictionary savedSettings() {
        // Saving comes first, so the answer is what the settings file holds and not what is in
        // memory. A failed read is reported as a failure and gives an empty dictionary, in which
        // no key is found.
        config->saveState();
        auto read = platform::readPropertyListFile(documents() + "/Zirezudiz-Settings.plist");
        EXPECT_TRUE(read.ok());
        return read && read->isDictionary() ? read->asDictionary() : platform::Dictionary{};
    }

    std::unique_ptr<TwitMessage> twit;
    std::unique_ptr<MoreController> more;
};

TEST_F(MoreControllerTest, theRootMenuHasTheSectionsOfTheEdition) {
    struct Case {
        int32_t mode;
        int sections;
    } cases[] = {{0, 5}, {3, 5}, {4, 5}, {7, 5}, {5, 4}, {6, 3}, {8, 0}, {-1, 0}};
    // Modes 0, 3, 4 and 7 have five sections, while 5 and 6 have fewer. The values 8 and -1 name
    // no edition and must give an empty menu instead of falling back to another edition's.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        config->mode = c.mode;
        more.reset();
        EXPECT_EQ(tab().numberOfSectionsInTableView(*tab().mainView), c.sections);
    }
}

// The running tracker once advertised itself under "Other great apps".
TEST_F(MoreControllerTest, otherGreatAppsNamesTheOtherApplication) {
    // The pedometer editions 0 and 1 point to the running tracker, and 3 and 4 point to the
    // pedometer. Title and store number are listed together so that a row cannot name one
    // application and open the other.
    const struct {
        int32_t mode;
        const char* title;
        const char* storeId;
    } cases[] = {{4, "Zirezudiz Pedometer", "id=382427001"},
                 {3, "Zirezudiz Pedometer", "id=382427001"},
                 {0, "Stridebar GPS", "id=442426376"},
                 {1, "Stridebar GPS", "id=442426376"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        config->mode = c.mode;
        more.reset();
        MoreController& menu = tab();
        // This asks the data source itself for section 3, row 0. The cell on screen is looked at
        // separately below.
        auto cell = menu.cellForRowAtIndexPath(*menu.mainView, {3, 0});
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->textLabel().text(), c.title);
        // The menu is built afresh before the store opens.
        platform::TableViewCell* shown = menu.mainView->cellForRowAtIndexPath({3, 0});
        ASSERT_NE(shown, nullptr);
        // The mark goes on the cell that is on screen. If the tap builds the menu afresh the right
        // title is back; if it did not, the word stale would still be there.
        shown->textLabel().setText("stale");
        menu.didSelectRowAtIndexPath(*menu.mainView, {3, 0});
        ASSERT_NE(menu.mainView->cellForRowAtIndexPath({3, 0}), nullptr);
        EXPECT_EQ(menu.mainView->cellForRowAtIndexPath({3, 0})->textLabel().text(), c.title);
        ASSERT_FALSE(platform::Application::shared().openedURLs().empty());
        EXPECT_NE(platform::Application::shared().openedURLs().back().find(c.storeId), std::string::npos);
    }
    EXPECT_EQ(tab().navigationBar().leftItem(), nullptr) << "no banner button on the menu";
}

// The Me page once showed only the walk stride, and offered jog and run pickers in the editions
// that count walking only; the desired sizes offered pickers for marks that were off.
TEST_F(MoreControllerTest, theProfilePagesOfferOnlyWhatTheEditionAndTheMarksUse) {
    // Mode 1 means strides set by hand, so the three lengths below are kept as given. They are
    // stored in metres and shown in centimetres with one decimal: 0.714 reads 71.4 cm.
    config->strideCalcMode = 1;
    config->metricMode = 2;
    config->walkStride = 0.714f;
    config->jogStride = 1.071f;
    config->runStride = 1.428f;
    // Only the waist mark is on, so of the three size buttons just that one may show, in each
    // edition of the loop.
    config->idealChestMode = false;
    config->idealWaistMode = true;
    config->idealHipsMode = false;
    // Mode 4 counts walking, jogging and running. Modes 0, 3 and 7 count walking only, so there
    // the jog and run labels and their buttons must be hidden while the walk stride still shows.
    for (int32_t mode : {4, 0, 3, 7}) {
        SCOPED_TRACE(mode);
        config->mode = mode;
        more.reset();
        MoreController& page = tab();
        page.loadProfileNib();
        settle();
        // Called by hand in place of the navigation controller, which makes this call before a
        // page shows. It is the step that fills the labels and decides which buttons the page
        // offers.
        page.willShowViewController(page, *page.mineSettingsController, false);
        const bool walkOnly = mode != 4;
        EXPECT_EQ(page.walkStrideLabel->text(), "Walk step: 71.4 cm");
        for (platform::View* v : std::initializer_list<platform::View*>{
                 page.jogStrideLabel, page.setJogStrideButton, page.runStrideLabel, page.setRunStrideButton})
            EXPECT_EQ(v->isHidden(), walkOnly) << v->accessibilityIdentifier();
        if (!walkOnly) {
            EXPECT_EQ(page.jogStrideLabel->text(), "Jog step: 107.1 cm");
            EXPECT_EQ(page.runStrideLabel->text(), "Run step: 142.8 cm");
        }
        page.willShowViewController(page, *page.idealSizesSettingsController, false);
        const std::pair<platform::Button*, bool> buttons[] = {
            {page.setChestButton, false}, {page.setWaistButton, true}, {page.setHipsButton, false}};
        for (const auto& [button, on] : buttons) {
            // Hidden and disabled go together, so a button whose mark is off can neither be seen
            // nor take a press.
            EXPECT_EQ(button->isHidden(), !on);
            EXPECT_EQ(button->isEnabled(), on);
        }
    }
}

// Showing a page fills that page alone: the Me and the Desired sizes pages once also filled the
// Desired weight page and worked the desired weight out anew, rewriting it in the settings.
TEST_F(MoreControllerTest, onlyTheDesiredWeightPageWorksTheDesiredWeightOut) {
    MoreController& more = tab();
    more.loadProfileNib();
    settle();
    config->updateWeight(80.0f);
    config->height = 1.80f;
    config->idealWeightMode = 0;
    // This is the weight the automatic mode gives for 80 kg and 1.80 m. It has to differ from 55,
    // or the loop could not tell a weight worked out anew from one left alone.
    const float worked = BMICalc(*config).getIdealWeightBMIMax();
    ASSERT_NE(worked, 55.0f);
    const struct {
        const char* name;
        platform::ViewController* MoreController::*page;
        bool weightPage;
    } cases[] = {
        {"me", &MoreController::mineSettingsController, false},
        {"desired sizes", &MoreController::idealSizesSettingsController, false},
        {"desired weight", &MoreController::idealWeightSettingsController, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both marks are set again for each page: 55 is the stored weight that must survive the
        // first two pages, and the emptied label tells whether this page was the one filled.
        config->idealWeight = 55.0f;
        more.currentWeightLabel->setText("");
        more.willShowViewController(more, *(more.*c.page), false);
        EXPECT_FLOAT_EQ(config->idealWeight, c.weightPage ? worked : 55.0f);
        EXPECT_EQ(more.currentWeightLabel->text().empty(), !c.weightPage) << more.currentWeightLabel->text();
    }
}

TEST_F(MoreControllerTest, theProfileRowsShowTheGoalsInTheUsersUnits) {
    // An empty weight or sizes text stands for the table's not-set sentence, which a desired
    // weight of -3 gets just as 0 does. A size of 1.0 m reads 100 in centimetres or 39 in inches,
    // and 70 kg is 154.32 lb. A size whose mark is off reads as two dashes as long as another mark
    // is on.
    struct Case {
        const char* name;
        uint32_t metricMode;
        float idealWeight;
        bool chest, waist, hips;
        uint32_t goalMode;
        float goal;
        const char* weight;
        const char* sizes;
        const char* goalText;
    } cases[] = {
        {"metric", 2, 70.0f, true, false, false, 1, 5000.0f, "70.00 kg", "100/--/--", "Cover 5.0 km"},
        {"imperial", 1, 70.0f, true, true, true, 1, 5000.0f, "154.32 lb", "39/39/39", "Cover 3.1 ml"},
        {"calories, fraction dropped", 2, 0.0f, false, false, false, 2, 500.7f, "", "", "Burn 500 Cal"},
        {"unknown goal", 2, -3.0f, false, false, false, 9, 0.0f, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        config->metricMode = c.metricMode;
        config->idealWeight = c.idealWeight;
        config->idealChestMode = c.chest;
        config->idealWaistMode = c.waist;
        config->idealHipsMode = c.hips;
        // The three sizes hold a value even where their marks are off, so it has to be the marks,
        // and not the numbers, that decide what the row shows.
        config->idealChest = config->idealWaist = config->idealHips = 1.0f;
        config->goalMode = c.goalMode;
        // One number goes to both goals because goalMode picks which is read: 1 takes the metres,
        // so 5000 reads 5.0 km or 3.1 miles, and 2 takes the calories, so 500.7 reads 500.
        config->goalMetersToPass = config->goalCaloriesToBurn = c.goal;
        const std::string weight = tab().desiredWeightText();
        const std::string sizes = tab().desiredSizesText();
        if (*c.weight)
            EXPECT_TRUE(weight.ends_with(c.weight)) << weight;
        else
            EXPECT_EQ(weight,
                      platform::Bundle::main().localizedStringForKey("more__ Desired weight is not set"));
        if (*c.sizes)
            EXPECT_TRUE(sizes.ends_with(c.sizes)) << sizes;
        else
            EXPECT_EQ(sizes,
                      platform::Bundle::main().localizedStringForKey("more__ Desired sizes are not set"));
        // For a goalMode that names no goal, 9 here, the row keeps its heading and adds nothing
        // after it.
        EXPECT_EQ(tab().todaysGoalText(),
                  platform::Bundle::main().localizedStringForKey("more__ Today's goal: ") + c.goalText);
    }
}

TEST_F(MoreControllerTest, everySettingsSwitchWritesConfigAndTheSettingsFile) {
    config->isPaused = false;
    MoreController& more = tab();
    more.loadSettingsNib();
    settle();
    // Opens the three pages that the search below goes through: sounds, display and misc. Row 2 is
    // the social page, which the search leaves out.
    for (int row : {0, 1, 3})
        more.didSelectRowAtIndexPath(*more.settingsTable, {0, row});
    PostRecorder posts(
        {note::averageStatsUpdated, note::enableProximityMonitoring, note::disableProximityMonitoring});
    // The rows come from the program's own table, so a switch added there is tested here too,
    // provided it stands on one of the three pages. Its identifier in the interface must equal the
    // one in the table, or it is taken for a missing row.
    for (const auto& row : MoreSettingRows::rows()) {
        SCOPED_TRACE(row.identifier);
        platform::Switch* sw = nullptr;
        for (platform::ViewController* page : std::initializer_list<platform::ViewController*>{
                 more.soundSettingsController, more.displaySettingsController,
                 more.startStopSettingsController})
            if (!sw)
                sw = dynamic_cast<platform::Switch*>(findView(page->view(), row.identifier));
        if (!sw) {
            // The phone without a proximity sensor has no blanking row.
            EXPECT_FALSE(config->doesSupportProximitySensor());
            continue;
        }
        for (bool on : {true, false}) {
            // The switch is first put on the opposite side so that userToggle, which flips it as a
            // finger would, lands on the wanted value. For on = true it is set off and then
            // toggled on.
            sw->setOn(!on);
            sw->userToggle();
            EXPECT_EQ(row.get(*config), on);
            // Saved and read back after each flip, so the row's settingsKey is tested along with
            // its accessor. A key that differs from the one Config writes would fail the lookup.
            const platform::Dictionary saved = savedSettings();
            auto stored = saved.find(row.settingsKey);
            ASSERT_NE(stored, saved.end());
            const platform::Value* value = &stored->second;
            ASSERT_NE(value, nullptr);
            // The pacer sound is stored as a number and not as a truth value: 2 for on and 0 for
            // off. Reading it as a boolean would hide a wrong number, since 1 would pass too.
            if (std::string_view(row.identifier) == "pacerSoundSwith")
                EXPECT_EQ(value->integerValue(), on ? 2 : 0);
            else
                EXPECT_EQ(value->boolValue(), on);
        }
    }
    // Two posts in all, over the two flips of each switch: the notice must not be sent by switches
    // that leave the average statistics alone.
    EXPECT_EQ(posts.count(note::averageStatsUpdated), 2u);
}

TEST_F(MoreControllerTest, thePacerAndHeartRateSoundRowsShowOnlyInEditionsWithThem) {
    for (int32_t mode = 0; mode <= 7; ++mode) {
        SCOPED_TRACE(mode);
        // Modes 0, 3 and 7 are the walk-only editions, which have neither a pacer nor a heart rate
        // meter.
        const bool lite = mode == 0 || mode == 3 || mode == 7;
        more.reset();
        config->mode = mode;
        MoreController& more = tab();
        more.loadSettingsNib();
        settle();
        ASSERT_NE(more.soundSettingsController, nullptr);
        // A null key marks a switch, which has no text to compare. The labels are compared only
        // outside the lite editions, where they can be read.
        struct {
            const char* identifier;
            const char* key;
        } const rows[] = {{"pacerSoundLabel", "more__ Pacer sound:"},
                          {"pacerSoundSwith", nullptr},
                          {"pulseMeterSoundLabel", "more__ Heartrate meter sound:"},
                          {"pulseMeterSoundSwith", nullptr}};
        for (const auto& row : rows) {
            SCOPED_TRACE(row.identifier);
            platform::View* view = findView(more.soundSettingsController->view(), row.identifier);
            // The views must be found in the lite editions as well: the rows are hidden there and
            // not removed from the page.
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(view->isHidden(), lite);
            if (auto* label = dynamic_cast<platform::Label*>(view); label && !lite) {
                EXPECT_EQ(label->text(), platform::Bundle::main().localizedStringForKey(row.key));
            }
        }
    }
}

// A row the edition never shows leaves no gap: the units sit right under the big-display line.
TEST_F(MoreControllerTest, theDisplayPageClosesUpOverTheThemeRowItHasNot) {
    // Modes 1 and 2 have a theme row and 4 has none. The tab is built anew for each, so the page
    // is laid out from its interface file every time and not from the positions of the round
    // before.
    for (auto [mode, themeRow] : {std::pair{2, true}, std::pair{1, true}, std::pair{4, false}}) {
        SCOPED_TRACE(mode);
        more.reset();
        config->mode = mode;
        MoreController& more = tab();
        more.loadSettingsNib();
        settle();
        ASSERT_NE(more.bigModeLabel, nullptr);
        ASSERT_NE(more.unitsLabel, nullptr);
        ASSERT_NE(more.metricModeSwitch, nullptr);
        // The page's two silent members come and go with their rows and never show.
        ASSERT_NE(more.bigModeButton, nullptr);
        EXPECT_TRUE(more.bigModeButton->isHidden());
        EXPECT_EQ(more.bigModeButton->frame().y(), more.bigModeLabel->frame().y());
        // The label is made only on a phone with a proximity sensor. Where it exists it must be
        // hidden, so its absence and its hidden state are checked apart.
        EXPECT_EQ(more.usePowerSaverLabel != nullptr, config->doesSupportProximitySensor());
        if (more.usePowerSaverLabel) {
            EXPECT_TRUE(more.usePowerSaverLabel->isHidden());
        }
        // The gap under the big-display line is 4 points, and the theme row takes the next 40. In
        // mode 4 the units label therefore starts at the very height where the theme switch stands
        // in modes 1 and 2.
        const double below = more.bigModeLabel->frame().maxY() + 4.0;
        EXPECT_EQ(more.unitsLabel->frame().y(), below + (themeRow ? 40.0 : 0.0));
        EXPECT_EQ(more.metricModeSwitch->frame().y(), more.unitsLabel->frame().maxY() + 4.0);
        if (themeRow) {
            ASSERT_NE(more.useNewThemeSwitch, nullptr);
            EXPECT_EQ(more.useNewThemeSwitch->frame().y(), below);
        }
    }
}

TEST_F(MoreControllerTest, screenBlankingTurnsProximityOnOnlyWhileCounting) {
    struct Case {
        bool paused;
        bool on;
        size_t enable, disable;
    } cases[] = {{false, true, 1, 0}, {true, true, 0, 0}, {true, false, 0, 1}, {false, false, 0, 1}};
    // The table row is used without any page, since its set function both writes Config and posts.
    // Turned on while paused it posts nothing, because the sensor is wanted only while counting.
    // Turned off it posts the disabling notice even while paused.
    const auto& rows = MoreSettingRows::rows();
    auto blank = std::find_if(rows.begin(), rows.end(), [](const auto& r) {
        return std::string_view(r.identifier) == "powerSaverSwitch";
    });
    ASSERT_NE(blank, rows.end());
    for (const auto& c : cases) {
        // A new recorder in each round starts the counts at zero, so each case is judged by its
        // own posts only.
        PostRecorder posts({note::enableProximityMonitoring, note::disableProximityMonitoring});
        config->isPaused = c.paused;
        blank->set(*config, c.on);
        // Config keeps the choice in each case, also where nothing is posted, so that a later
        // start of counting can go by it.
        EXPECT_EQ(config->blankScreen, c.on);
        EXPECT_EQ(posts.count(note::enableProximityMonitoring), c.enable);
        EXPECT_EQ(posts.count(note::disableProximityMonitoring), c.disable);
    }
}

// The addresses are taken at every keystroke: leaving the page mid-edit loses nothing.
TEST_F(MoreControllerTest, theAddressesAreKeptAsTheyAreTyped) {
    MoreController& more = tab();
    more.loadSettingsNib();
    settle();
    more.didSelectRowAtIndexPath(*more.settingsTable, {0, 2});
    struct {
        platform::TextField* field;
        // A pointer to the Config member lets one loop test both addresses. A field wired to the
        // other address would show as a wrong value in this one.
        std::optional<std::string> Config::*kept;
    } const cases[] = {{more.shareEmailField, &Config::shareEmail},
                       {more.exportEmailField, &Config::exportEmail}};
    for (const auto& c : cases) {
        ASSERT_NE(c.field, nullptr);
        EXPECT_EQ(c.field->placeholder(),
                  platform::Bundle::main().localizedStringForKey("more__ Email address"));
        for (const char* typed : {"w", "wa", "walker@"}) {
            c.field->setText(typed);
            // The event is what a keystroke sends, and it makes the tab copy the field. Even the
            // single letter w is kept, so the form of an address is not judged while it is typed.
            c.field->sendActionsForControlEvents(platform::ControlEvent::EditingChanged);
            EXPECT_EQ(config.get()->*c.kept, typed);
        }
        // Return takes the keyboard away and keeps the address, even one that came in unannounced.
        EXPECT_EQ(c.field->delegate(), &more);
        c.field->beginEditing();
        // No event follows this text, so Config still holds what the last keystroke left. It is
        // the Return below that has to bring the full address in and end the editing.
        c.field->setText("walker@example.org");
        c.field->pressReturn();
        EXPECT_FALSE(c.field->isEditing());
        EXPECT_EQ(config.get()->*c.kept, "walker@example.org");
    }
}

// A page that shows brings each address field it has up to date; a missing one is skipped.
TEST_F(MoreControllerTest, theSocialPageFillsEachAddressFieldItHas) {
    MoreController& more = tab();
    more.loadSettingsNib();
    settle();
    config->shareEmail = "walker@example.org";
    config->exportEmail = "export@example.org";
    platform::TextField* exportField = more.exportEmailField;
    ASSERT_NE(exportField, nullptr);
    // The pointer is taken away for the one call and put back after it, so the tab meets a page
    // with a single address field. The share field must be filled all the same, and the field it
    // cannot reach stays empty.
    more.exportEmailField = nullptr;
    more.willShowViewController(more, *more.socialController, false);
    more.exportEmailField = exportField;
    ASSERT_NE(more.shareEmailField, nullptr);
    EXPECT_EQ(more.shareEmailField->text(), "walker@example.org");
    EXPECT_EQ(exportField->text(), "");
}

TEST_F(MoreControllerTest, segmentsSliderAndAddressesWriteConfig) {
    MoreController& more = tab();
    more.loadSettingsNib();
    settle();
    more.didSelectRowAtIndexPath(*more.settingsTable, {0, 1});
    more.metricModeSwitch->userSelect(1);
    EXPECT_EQ(config->metricMode, 1u);
    more.didSelectRowAtIndexPath(*more.settingsTable, {0, 3});
    config->useAutoLock = true;
    // 4.9 is cut to 4 and not rounded to 5, which would lock later than the minutes shown.
    more.autolockValueSlider->userSlide(4.9f);
    EXPECT_EQ(config->autoLockTime, 4u);
    more.didSelectRowAtIndexPath(*more.settingsTable, {0, 2});
    more.shareEmailField->typeText("friend@example.org");
    EXPECT_EQ(config->shareEmail, "friend@example.org");
    // The file is read back, so the slider's and the segment's values are known to reach it and
    // not just Config.
    const platform::Dictionary saved = savedSettings();
    EXPECT_EQ(saved.at("autoLockTime").integerValue(), 4);
    EXPECT_EQ(saved.at("metricMode").integerValue(), 1);
    more.popToRootViewControllerAnimated(false);
    more.loadProfileNib();
    settle();
    config->height = 1.90f;
    config->strideCalcMode = 1;
    // The stride of 0.5 m counts only while strides are set by hand. Choosing segment 0 switches
    // to the height-based mode, which must replace it at once by a stride worked out from 1.90 m.
    config->walkStride = 0.5f;
    more.didSelectRowAtIndexPath(*more.myProfileTable, {0, 0});
    more.strideCalcModeSwitch->userSelect(0);
    EXPECT_EQ(config->strideCalcMode, 0u);
    EXPECT_NE(float(config->walkStride), 0.5f) << "height-based strides are recomputed at once";
    more.isMenSwitch->userSelect(1);
    EXPECT_TRUE(config->isMen);
    // The selected index as a truth value: only the first segment is a woman.
    more.isMenSwitch->userSelect(0);
    EXPECT_FALSE(config->isMen);
    // With no segment selected the index is not 0, and read as a truth value it therefore counts
    // as true. Config holds false from the step before, so the event has to turn it back.
    more.isMenSwitch->setSelectedSegmentIndex(platform::SegmentedControl::kNoSegment);
    more.isMenSwitch->sendActionsForControlEvents(platform::ControlEvent::ValueChanged);
    EXPECT_TRUE(config->isMen);
}

// The auto-lock minutes are the slider's value truncated toward zero, whatever range the slider
// is given: no cap of its own, and a value no unsigned holds stored as 0 or the largest.
TEST_F(MoreControllerTest, theAutoLockMinutesAreTheSlidersValueTruncated) {
    MoreController& more = tab();
    more.loadSettingsNib();
    settle();
    // Set before the page opens, because the label shows minutes only while auto-lock is on; with
    // it off the helper would read Off instead.
    config->useAutoLock = true;
    more.didSelectRowAtIndexPath(*more.settingsTable, {0, 3});
    platform::Slider& slider = *more.autolockValueSlider;
    // The helper gives the slider other ranges and puts its own back at the end. Minutes and label
    // are passed as functions because both are read again after each slide.
    expectSlidesStoredAsWholeMinutes(
        slider, [&] { return config->autoLockTime; }, [&] { return more.autoLockValueLabel->text(); });
    // A slide to no number leaves the slider, and so the minutes, where they were.
    slider.userSlide(7.0f);
    // Not-a-number has no whole part that could be stored. The 7 slid just before must stay, and
    // being other than 0 it also tells a kept value from one reset to the bottom.
    slider.userSlide(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(config->autoLockTime, 7u);
}

// The profile pages' segment titles come from the strings at each opening of My Profile, not
// from the interface file.
// The Misc page: the minutes and their slider show under the auto-lock switch only while it is
// on; off, both are hidden and the label holds "Off" for the next time.
TEST_F(MoreControllerTest, theAutoLockMinutesShowOnlyWhileAutoLockIsOn) {
    MoreController& more = tab();
    more.loadSettingsNib();
    settle();
    // The 7 minutes are there from the start, even while auto-lock is off. The label must read Off
    // then and 7 min as soon as the switch is on, so hiding the row must not lose the number.
    config->autoLockTime = 7;
    for (const bool openedOn : {false, true}) {
        SCOPED_TRACE(openedOn ? "opened with auto-lock on" : "opened with auto-lock off");
        config->useAutoLock = openedOn;
        // Back at the root first, so that the row pushes the page again and fills it with this
        // round's setting.
        more.popToRootViewControllerAnimated(false);
        more.didSelectRowAtIndexPath(*more.settingsTable, {0, 3});
        // In each round the switch is checked as the page opened, then flipped, then flipped back.
        // The first step needs no toggle, since the page must already show the setting.
        for (const bool on : {openedOn, !openedOn, openedOn}) {
            if (more.autoLockSwitch->isOn() != on)
                more.autoLockSwitch->userToggle();
            ASSERT_EQ(config->useAutoLock, on);
            EXPECT_EQ(more.autoLockValueLabel->isHidden(), !on);
            EXPECT_EQ(more.autolockValueSlider->isHidden(), !on);
            EXPECT_EQ(more.autoLockValueLabel->text(), on ? "7 min" : "Off");
        }
    }
}

TEST_F(MoreControllerTest, theProfileSegmentsAreTitledAtEveryOpening) {
    MoreController& more = tab();
    more.loadProfileNib();
    settle();
    struct {
        platform::SegmentedControl* control;
        std::vector<const char*> keys;
    } const cases[] = {
        {more.isMenSwitch, {"more__ Woman", "more__ Men"}},
        {more.strideCalcModeSwitch, {"more__ Height-based", "more__ Manually"}},
        {more.idealWeightModeSwitch, {"more__ Auto*", "more__ Auto PC**", "more__ Manual", "more__ Off"}},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.control, nullptr);
        ASSERT_EQ(c.control->numberOfSegments(), int(c.keys.size()));
        // A word that no entry of the table holds replaces the first title. It has to be gone
        // after the next opening, which shows that titles are set at each opening and not only
        // when the file loads.
        c.control->setTitle("stale", 0);
    }
    more.popToRootViewControllerAnimated(false);
    // No settle follows: the profile file is loaded already, so the page opens and its segments
    // are titled within the call.
    more.loadProfileNib();
    for (const auto& c : cases)
        for (size_t i = 0; i < c.keys.size(); ++i)
            EXPECT_EQ(c.control->titleForSegmentAtIndex(int(i)), text(c.keys[i])) << c.keys[i];
}

// The three interface files load 0.2 s after the busy indicator goes up, once each.
TEST_F(MoreControllerTest, theRootInterfaceLoadsOnceBehindTheBusyIndicator) {
    // The recorder is in place before the controller is built, so that a notice sent by the
    // constructor would be counted too.
    PostRecorder busy({note::showBusyIndicator, note::hideBusyIndicator});
    more = std::make_unique<MoreController>(*config, twit.get());
    EXPECT_EQ(more->mainView, nullptr); // nothing is loaded at construction
    EXPECT_EQ(busy.count(note::showBusyIndicator), 0u);

    more->viewWillAppear(false);
    EXPECT_EQ(busy.count(note::showBusyIndicator), 1u);
    // 0.15 s falls short of the 0.2 s delay, and the further 0.1 s goes past it, so the load is
    // caught between the two sets of checks.
    platform::RunLoop::main().runFor(0.15);
    EXPECT_FALSE(more->isNibLoaded);
    EXPECT_EQ(more->mainView, nullptr);
    EXPECT_EQ(busy.count(note::hideBusyIndicator), 0u);
    more->viewWillAppear(false); // back before the load ran: still one load
    platform::RunLoop::main().runFor(0.1);
    EXPECT_TRUE(more->isNibLoaded);
    ASSERT_NE(more->mainView, nullptr);
    EXPECT_EQ(more->mainView->accessibilityIdentifier(), "moreTable");
    EXPECT_EQ(more->mainView->superview(), &more->moreController->view());
    EXPECT_EQ(more->moreController->navigationItem().title, text("more__ More_Title"));
    EXPECT_EQ(more->numberOfSectionsInTableView(*more->mainView), 5);
    // One showing and one hiding, in that order, although the tab appeared twice before the load
    // ran. A second hiding could take away an indicator that another screen had put up.
    EXPECT_EQ(busy.order(),
              (std::vector<platform::NotificationName>{note::showBusyIndicator, note::hideBusyIndicator}));

    platform::TableView* table = more->mainView;
    // Shown again after the load, with a full second for any late work: no further notice may
    // come, and the table must be the same object as before.
    more->viewWillAppear(false);
    platform::RunLoop::main().runFor(1.0);
    EXPECT_EQ(busy.order().size(), 2u);
    EXPECT_EQ(more->mainView, table);
}

TEST_F(MoreControllerTest, unloadNibLetsTheThreeFilesGoAndTheyLoadAgain) {
    MoreController& more = tab();
    more.loadProfileNib();
    more.loadSettingsNib();
    settle();
    more.didSelectRowAtIndexPath(*more.settingsTable, {0, 2}); // a page of a file on the stack
    settle();
    ASSERT_EQ(more.topViewController(), more.socialController);
    ASSERT_TRUE(more.isNibLoaded && more.isNibLoadedProfile && more.isNibLoadedSettings);
    platform::ViewController* root = more.moreController.get();
    {
        // Unloading with one of the file's pages on the stack is an ordinary case, so nothing may
        // be written to the log while it happens.
        platform::LogCapture capture;
        more.unloadNib();
        EXPECT_TRUE(capture.lines().empty());
    }
    EXPECT_FALSE(more.isNibLoaded || more.isNibLoadedProfile || more.isNibLoadedSettings);
    EXPECT_EQ(more.mainView, nullptr);
    EXPECT_EQ(more.myProfileController, nullptr);
    EXPECT_EQ(more.settingsTable, nullptr);
    EXPECT_EQ(more.twitterStatusLabel, nullptr);
    EXPECT_EQ(more.aboutController, nullptr);
    // The root page belongs to the tab and outlives the files, so what the root file put into it
    // has to be taken out. A table left behind would stand under the one that the next load adds.
    EXPECT_TRUE(more.moreController->view().subviews().empty());
    // The tab's own objects stay; the files come back on the next showing.
    EXPECT_EQ(more.moreController.get(), root);
    EXPECT_EQ(more.viewControllers(), std::vector<platform::ViewController*>{root});
    more.viewWillAppear(false);
    settle();
    EXPECT_TRUE(more.isNibLoaded);
    ASSERT_NE(more.mainView, nullptr);
    EXPECT_EQ(more.mainView->superview(), &more.moreController->view());
}

TEST_F(MoreControllerTest, profileAndSettingsLoadOnFirstOpeningOnly) {
    struct Case {
        const char* name;
        // Pointers to members carry the same steps over both files. The opening function, the
        // flag, the page and the table of a row have to belong to the same file.
        void (MoreController::*open)();
        bool MoreController::*loaded;
        platform::ViewController* MoreController::*page;
        platform::TableView* MoreController::*table;
        const char* identifier;
        const char* titleKey;
    } const cases[] = {
        {"profile", &MoreController::loadProfileNib, &MoreController::isNibLoadedProfile,
         &MoreController::myProfileController, &MoreController::myProfileTable, "profileTable",
         "more__ My Profile"},
        {"settings", &MoreController::loadSettingsNib, &MoreController::isNibLoadedSettings,
         &MoreController::settingsController, &MoreController::settingsTable, "settingsTable",
         "more__ Settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tab for each case, so the settings case also starts with its own file not loaded.
        more.reset();
        MoreController& more = tab();
        PostRecorder busy({note::showBusyIndicator, note::hideBusyIndicator});
        (more.*c.open)();
        (more.*c.open)(); // a double tap while the load is pending
        // The second call finds the load pending and must neither show the indicator again nor
        // queue another load. The stack of 2 after the load confirms that one page was pushed.
        EXPECT_EQ(busy.count(note::showBusyIndicator), 1u);
        platform::RunLoop::main().runFor(0.15);
        EXPECT_FALSE(more.*c.loaded);
        // The push waits for the load, as the page does not exist before it: until then only the
        // root is on the stack.
        EXPECT_EQ(more.viewControllers().size(), 1u);
        platform::RunLoop::main().runFor(0.1);
        EXPECT_TRUE(more.*c.loaded);
        EXPECT_EQ(busy.count(note::hideBusyIndicator), 1u);
        ASSERT_NE(more.*c.page, nullptr);
        ASSERT_NE(more.*c.table, nullptr);
        EXPECT_EQ((more.*c.table)->accessibilityIdentifier(), c.identifier);
        EXPECT_EQ(more.viewControllers().size(), 2u);
        EXPECT_EQ(more.viewControllers().back(), more.*c.page);
        EXPECT_EQ((more.*c.page)->navigationItem().title, text(c.titleKey));
        // The root file's outlets survive the other file's load.
        EXPECT_NE(more.mainView, nullptr);
        EXPECT_NE(more.faqController, nullptr);

        // Opened again: no busy indicator, no load, pushed at once.
        more.popToRootViewControllerAnimated(false);
        platform::ViewController* page = more.*c.page;
        // Cleared so that the second opening can be held to no notices whatever, and not just to
        // no additional ones.
        busy.clear();
        (more.*c.open)();
        EXPECT_TRUE(busy.order().empty());
        EXPECT_EQ(more.viewControllers().back(), page);
        platform::RunLoop::main().runFor(1.0);
        EXPECT_EQ(more.*c.page, page);
        EXPECT_EQ(more.viewControllers().size(), 2u);
    }
}

TEST_F(MoreControllerTest, theAboutPageAskedForBeforeTheLoadOpensAfterIt) {
    more = std::make_unique<MoreController>(*config, twit.get());
    more->viewWillAppear(false);
    // The About page comes from the root file and does not exist yet, so the call only sets
    // doPopToAbout. The load then clears the flag and pushes the page itself.
    more->popToAbout();
    EXPECT_TRUE(more->doPopToAbout);
    EXPECT_EQ(more->viewControllers().size(), 1u);
    platform::RunLoop::main().runFor(0.3);
    EXPECT_FALSE(more->doPopToAbout);
    ASSERT_NE(more->aboutController, nullptr);
    EXPECT_EQ(more->viewControllers().back(), more->aboutController);
    EXPECT_EQ(more->viewControllers().size(), 2u);
}

TEST_F(MoreControllerTest, theAboutPageTakesTheThemeImageOnlyWithTheNewTheme) {
    for (bool newTheme : {false, true}) {
        SCOPED_TRACE(newTheme);
        config->doUseNewTheme = newTheme;
        // Dropping the tab makes the root file load again with this round's theme already in
        // Config.
        more.reset();
        MoreController& more = tab();
        ASSERT_NE(more.aboutBg, nullptr);
        EXPECT_EQ(more.aboutBg->image() != nullptr, newTheme);
        ASSERT_NE(more.aboutController, nullptr);
        EXPECT_EQ(more.aboutController->navigationItem().title, text("more__ About"));
    }
}

TEST_F(MoreControllerTest, aDoubleTapPushesAScreenOnce) {
    MoreController& more = tab();
    // Section 2, row 0 of the root menu opens the settings. Their file is not loaded yet, so both
    // taps fall into the delay before the page is there.
    more.didSelectRowAtIndexPath(*more.mainView, {2, 0});
    more.didSelectRowAtIndexPath(*more.mainView, {2, 0}); // within the 0.2 s of the pending load
    settle();
    EXPECT_EQ(more.viewControllers().size(), 2u);
    // Nothing is pending here: the first call pushes at once and the second must see the page
    // already on the stack. Root, settings and this page make 3.
    for (int i = 0; i < 2; ++i)
        more.didSelectRowAtIndexPath(*more.settingsTable, {1, 0});
    EXPECT_EQ(more.viewControllers().size(), 3u);
    more.popViewControllerAnimated(false);
    // After going back the same row must push again. A guard that merely remembered the tap would
    // leave the row dead from then on.
    more.didSelectRowAtIndexPath(*more.settingsTable, {1, 0});
    EXPECT_EQ(more.viewControllers().size(), 3u);
}

TEST_F(MoreControllerTest, bodyHistoryResetsEmptyOnlyTheirSeriesAfterConfirmation) {
    MoreController& more = tab();
    more.loadSettingsNib();
    settle();
    more.didSelectRowAtIndexPath(*more.settingsTable, {2, 0});
    struct Case {
        const char* name;
        platform::Button* button;
        // A series is kept as two vectors that belong together, values and their dates. A reset
        // has to empty both, or later values would be paired with old dates.
        std::vector<float>* series;
        std::vector<platform::Date>* dates;
    } cases[] = {
        {"chest", more.resetChestHistoryButton, &config->chests, &config->chestsDates},
        {"waist", more.resetWaistHistoryButton, &config->waists, &config->waistsDates},
        {"hips", more.resetHipsHistoryButton, &config->hips, &config->hipsDates},
        {"weight", more.resetWeightHistoryButton, &config->weights, &config->weightsDates},
    };
    config->updateChest(1.0f);
    config->updateWaist(0.8f);
    config->updateHips(1.0f);
    config->updateWeight(70.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.button->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
        // Cancelled first, which must keep the one entry. As the four series were filled before
        // the loop, finding that entry here also shows that the resets of the rounds before left
        // this series alone.
        answer(1);
        EXPECT_EQ(c.series->size(), 1u);
        c.button->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
        answer(0);
        EXPECT_TRUE(c.series->empty());
        EXPECT_TRUE(c.dates->empty());
    }
}

TEST_F(MoreControllerTest, resettingAllSettingsKeepsDataAndThePlaylist) {
    ASSERT_TRUE(PlaylistArchive::write(PlaylistArchive::path(), {"a.wav"}).ok());
    // Signed in to both networks, as a load from the keychain leaves it.
    platform::Keychain keychain = platform::Keychain::standard();
    const char* const kTokens[] = {"twitterToken", "twitterSecret", "facebookAccessToken"};
    for (const char* key : kTokens)
        ASSERT_TRUE(keychain.setPassword("Zirezudiz", key, std::string("secret-") + key).ok());
    // Brings the three tokens from the keychain into Config. The two assertions after it make sure
    // that the reset really has sign-ins to remove.
    config->initWithFile(true);
    ASSERT_TRUE(config->twitterToken.has_value());
    ASSERT_TRUE(config->facebookAccessToken.has_value());
    config->updateWeight(80.0f);
    // The opposite of what a fresh Config holds, so that the reset shows whatever the default is.
    // The later comparison takes its value from a fresh Config as well.
    config->doPlayClicks = !Config(false).doPlayClicks;
    config->isMen = true;
    PostRecorder posts({note::saveConfigAndExit, note::resetCustomPlaylist});
    MoreController& more = tab();
    more.loadSettingsNib();
    settle();
    more.didSelectRowAtIndexPath(*more.settingsTable, {2, 0});
    more.resetAllSettingsButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    answer(0);
    EXPECT_EQ(config->doPlayClicks, Config(false).doPlayClicks);
    EXPECT_TRUE(config->isMen);
    EXPECT_EQ(config->weights.size(), 1u);
    // The reset asks once, by notification, for the settings to be saved and the program to exit.
    // The notice that would reset the playlist must not go out with it.
    EXPECT_EQ(posts.count(note::saveConfigAndExit), 1u);
    EXPECT_EQ(posts.count(note::resetCustomPlaylist), 0u);
    EXPECT_TRUE(std::filesystem::exists(PlaylistArchive::path()));
    // The sign-ins are settings too: gone from the keychain at once, and the exit's save does
    // not bring them back.
    for (int save = 0; save < 2; ++save) {
        for (const char* key : kTokens) {
            SCOPED_TRACE(key);
            auto stored = keychain.password("Zirezudiz", key);
            ASSERT_TRUE(stored.ok());
            EXPECT_FALSE(stored->has_value());
        }
        // Saves as the exit would, then the loop looks at the keychain again. Tokens still held by
        // Config would be written back by this call and found in the second round.
        config->saveState();
    }
    EXPECT_FALSE(config->twitterToken.has_value());
    EXPECT_FALSE(config->facebookAccessToken.has_value());
}

// A day file the program cannot delete: immutable for root (who ignores permissions), in a
// read-only folder for anyone else. Answers how to undo it, or nothing when neither works here.
std::optional<std::string> makeUndeletable(const std::string& path) {
    // Permissions do not hold root back, so the immutable flag is tried; some file systems do not
    // have it, and then the command fails and the answer is empty. The caller has to run the
    // returned command before the test ends, or the file cannot be cleared away afterwards.
    if (::geteuid() == 0) {
        if (std::system(("chattr +i '" + path + "' 2>/dev/null").c_str()) == 0)
            return "chattr -i '" + path + "'";
        return std::nullopt;
    }
    // Deleting a file takes write permission on its folder and not on the file itself. The whole
    // folder is therefore closed, which keeps the other day files in it as well; that is why the
    // caller expects at least one file to stay and not exactly one.
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (std::system(("chmod 0500 '" + folder + "'").c_str()) == 0)
        return "chmod 0700 '" + folder + "'";
    return std::nullopt;
}

TEST_F(MoreControllerTest, removingDaysSaysWhenAFileStays) {
    // Three stored days before today (5 March 2012); the middle one cannot be deleted.
    std::vector<platform::Date> dates;
    for (int day : {1, 2, 3}) {
        dates.push_back(platform::Calendar::localDate(2012, 3, day, 0, 0));
        std::ofstream(Day::getFilePath(CalendarDate::of(dates.back()))) << "day";
    }
    PostRecorder posts({note::daysArchiveChanged});
    MoreController& more = tab();
    more.loadSettingsNib();
    settle();
    more.didSelectRowAtIndexPath(*more.settingsTable, {2, 0});
    const std::string stuck = Day::getFilePath(CalendarDate::of(dates[1]));
    // Outside the range: nothing to remove, nothing fails.
    const CalendarDate last = CalendarDate::of(dates[2]);
    // The range is 4 to 5 March, just past the newest stored day of 3 March. Nothing to delete
    // counts as success, so the number of files that stayed is 0.
    EXPECT_EQ(more.removeDays(last.addingDays(1), last.addingDays(2)), 0u);
    auto undo = makeUndeletable(stuck);
    if (!undo)
        GTEST_SKIP() << "no way to make a file undeletable here";
    const size_t stayed = more.removeDays(CalendarDate::of(dates[0]), last);
    // The text and the record of the failed write are read before the undo, and the undo runs
    // before the checks. In this order a failed check cannot leave the file locked.
    const std::string shown = more.resetResultLabel->text();
    // A file that stays is a failed save: the run ends in an error naming it.
    const bool failedSave = platform::failedWrite(stuck).has_value();
    ASSERT_EQ(std::system(undo->c_str()), 0);
    EXPECT_TRUE(failedSave);
    EXPECT_GE(stayed, 1u);
    EXPECT_TRUE(std::filesystem::exists(stuck));
    EXPECT_NE(shown, platform::Bundle::main().localizedStringForKey("more__ Removed!"));
    // The page has to give the number of files that stayed, the same number the call returned, and
    // not merely say that something failed.
    EXPECT_NE(shown.find(std::to_string(stayed)), std::string::npos) << shown;
    // The same range again with the lock undone: what was left goes now, and days that are already
    // gone must not count as failures.
    EXPECT_EQ(more.removeDays(CalendarDate::of(dates[0]), last), 0u);
    EXPECT_FALSE(platform::failedWrite(stuck)) << "removed at last: nothing left unsaved";
    EXPECT_EQ(more.resetResultLabel->text(),
              platform::Bundle::main().localizedStringForKey("more__ Removed!"));
    for (platform::Date date : dates)
        EXPECT_FALSE(std::filesystem::exists(Day::getFilePath(CalendarDate::of(date))));
    // One notice for each of the three calls to removeDays, the empty range and the failed run
    // included, so listeners read the days again even after a partial removal.
    EXPECT_EQ(posts.count(note::daysArchiveChanged), 3u);
}

TEST_F(MoreControllerTest, leavingLinksGoOverHttpsAfterConfirmation) {
    struct Case {
        int32_t mode;
        bool rates;
        // Null stands for an edition whose web button asks nothing and opens nothing.
        const char* web;
    } cases[] = {{0, true, nullptr},
                 {1, true, "https://www.zirezudiz.com/iphone-fitness-zirezudiz.html"},
                 {4, true, "https://www.zirezudiz.com/index.html"},
                 {5, false, nullptr},
                 {6, false, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        config->mode = c.mode;
        more.reset();
        MoreController& more = tab();
        more.popToAbout();
        // Opened addresses pile up over the rounds, so the test counts from here instead of
        // expecting an empty list.
        const size_t before = platform::Application::shared().openedURLs().size();
        more.rateButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
        if (c.rates) {
            // The sheet is cancelled first, which must open nothing, and the tap is then repeated
            // and confirmed. Exactly one address may come out of the two taps.
            answer(1);
            EXPECT_EQ(platform::Application::shared().openedURLs().size(), before);
            more.rateButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
            answer(0);
            ASSERT_EQ(platform::Application::shared().openedURLs().size(), before + 1);
            const std::string url = platform::Application::shared().openedURLs().back();
            EXPECT_TRUE(url.starts_with(
                "https://itunes.apple.com/WebObjects/MZStore.woa/wa/viewContentsUserReviews?id="))
                << url;
            EXPECT_TRUE(url.ends_with("&pageNumber=0&sortOrdering=2&type=Purple+Software&mt=8")) << url;
        } else {
            EXPECT_EQ(frontPanel(), nullptr);
        }
        const size_t afterRate = platform::Application::shared().openedURLs().size();
        // The event goes straight to the button. In mode 0, where the About page hides it, the
        // action itself is thereby shown to ask and open nothing.
        more.aboutWebButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
        if (c.web) {
            answer(0);
            EXPECT_EQ(platform::Application::shared().openedURLs().back(), c.web);
        } else {
            EXPECT_EQ(frontPanel(), nullptr);
            EXPECT_EQ(platform::Application::shared().openedURLs().size(), afterRate);
        }
    }
}

// Every address the tab hands out is a setting of the bundle: a changed value is what opens, for
// every edition that offers the link.
TEST_F(MoreControllerTest, everyAddressTheTabHandsOutIsASetting) {
    enum class Action { Rate, Web, OtherApp, Feedback, About };
    struct Case {
        int32_t mode;
        Action action;
        const char* setting;
    };
    // Each row names an edition, something the user does there and the setting whose value must
    // come out. Several editions share a setting: 1 and 2 open the same product page, while 3 and
    // 4 each have a review address of their own.
    const Case cases[] = {
        {0, Action::Rate, "ZZReviewAddressPedometerFree"},
        {1, Action::Rate, "ZZReviewAddressPedometer"},
        {2, Action::Rate, "ZZReviewAddressPedometer"},
        {3, Action::Rate, "ZZReviewAddressStridebarFree"},
        {4, Action::Rate, "ZZReviewAddressStridebar"},
        {7, Action::Rate, "ZZReviewAddressPartnerEdition"},
        {1, Action::Web, "ZZWebSitePedometerPageAddress"},
        {2, Action::Web, "ZZWebSitePedometerPageAddress"},
        {4, Action::Web, "ZZWebSiteHomeAddress"},
        {0, Action::OtherApp, "ZZSiblingProductStoreAddress"},
        {1, Action::OtherApp, "ZZSiblingProductStoreAddress"},
        {7, Action::OtherApp, "ZZSiblingProductStoreAddress"},
        {2, Action::OtherApp, "ZZPedometerStoreAddress"},
        {3, Action::OtherApp, "ZZPedometerStoreAddress"},
        {4, Action::OtherApp, "ZZPedometerStoreAddress"},
        {1, Action::Feedback, "ZZSupportMailAddress"},
        {2, Action::Feedback, "ZZPaidSupportMailAddress"},
        {4, Action::Feedback, "ZZPaidSupportMailAddress"},
        {1, Action::About, "ZZSupportMailAddress"},
        {6, Action::About, "ZZPaidSupportMailAddress"},
    };
    // Each setting gets a value of its own that no code holds.
    std::map<std::string, std::string> changed;
    // The new value carries the setting's name, so a link that read another setting would show
    // which one it took. Mail settings get an address and the others a link, and names under
    // .invalid are reserved and lead nowhere.
    for (const Case& c : cases)
        changed[c.setting] = c.action == Action::Feedback || c.action == Action::About
                                 ? std::string("changed-") + c.setting + "@example.invalid"
                                 : std::string("https://changed.example.invalid/") + c.setting;
    ChangedSettings settings;
    // Changed before the first tab is built, so that an address read at construction time would be
    // the new one as well.
    settings.use(changed);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.setting);
        more.reset();
        config->mode = c.mode;
        MoreController& menu = tab();
        const size_t before = platform::Application::shared().openedURLs().size();
        switch (c.action) {
        case Action::Rate:
        case Action::Web:
            menu.popToAbout();
            (c.action == Action::Rate ? menu.rateButton : menu.aboutWebButton)
                ->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
            answer(0);
            break;
        case Action::OtherApp:
            // The row opens the store without a sheet, unlike rating and the web site, so there is
            // nothing to answer here.
            menu.didSelectRowAtIndexPath(*menu.mainView, {3, 0});
            break;
        case Action::Feedback: {
            menu.popToAbout();
            menu.aboutEmailButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
            auto* composer = platform::MailComposeViewController::front();
            ASSERT_NE(composer, nullptr);
            EXPECT_EQ(composer->message().to, std::vector<std::string>{changed[c.setting]});
            // Closes the composer within its round, so that front() cannot find it in a later one.
            // No address is opened for a mail, so the round goes on to the next case and leaves
            // out the check after the switch.
            EXPECT_TRUE(composer->finish(platform::MailComposeResult::Cancelled).ok());
            continue;
        }
        case Action::About:
            menu.popToAbout();
            EXPECT_EQ(menu.appEmailLabel->text(), changed[c.setting]);
            continue;
        }
        ASSERT_EQ(platform::Application::shared().openedURLs().size(), before + 1);
        EXPECT_EQ(platform::Application::shared().openedURLs().back(), changed[c.setting]);
    }
}

TEST_F(MoreControllerTest, editionsWithoutARecommendationShareNothing) {
    struct Case {
        int32_t mode;
        bool sheet;
    } cases[] = {{4, true}, {0, true}, {5, false}, {6, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        config->mode = c.mode;
        more.reset();
        // Stands for a message left by another screen. In editions 4 and 0 sharing must replace it
        // by the recommendation, or the user would post a weight by mistake.
        twit->setMessage("Weight 80 kg");
        tab().popToAbout();
        tab().shareRecommendButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
        if (!c.sheet) {
            EXPECT_EQ(frontPanel(), nullptr);
            continue;
        }
        EXPECT_NE(twit->getMessage(), "Weight 80 kg");
        ASSERT_NE(frontPanel(), nullptr);
        // An empty text is found in any title, so a missing message must not be searched for as
        // one. The control character stands in for it, and since no title would hold that, the
        // check fails as it should.
        EXPECT_NE(frontPanel()->title().find(twit->getMessage().value_or("\x01")), std::string::npos);
        // The sheet has to be gone before the next round, because the cases for modes 5 and 6
        // check that no panel is in front.
        answer(4);
    }
}

TEST_F(MoreControllerTest, theFeedbackMailIsARealMessageInTheOutbox) {
    if (!testing_support::pythonPath())
        GTEST_SKIP() << "python3 is not installed";
    config->mode = 1;
    // The version holds characters with a meaning in HTML. The body is HTML, so they must arrive
    // escaped; unescaped, the part in angle brackets would be taken for a tag and not be shown.
    config->version = "2.3 <beta> & more";
    // The model code is turned into a name people know: iPhone3,1 has to read iPhone 4 in the
    // message.
    platform::Device::current().model = "iPhone3,1";
    platform::Device::current().systemVersion = "4.3";
    tab().popToAbout();
    tab().aboutEmailButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    auto* composer = platform::MailComposeViewController::front();
    ASSERT_NE(composer, nullptr);
    // Finishing as sent files the message. The result has two layers, whether filing worked and
    // which file came of it, so both are checked before the path is handed to the script.
    auto filed = composer->finish(platform::MailComposeResult::Sent);
    ASSERT_TRUE(filed.ok());
    ASSERT_TRUE(filed->has_value());
    // Prints the recipient, the subject, the body's type and its text, one after the other. The
    // default policy is needed for get_body, which the older message class lacks, and the html
    // argument makes it pick that part.
    static const char* kReader = R"(
import email, sys
from email import policy
m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=policy.default)
body = m.get_body(('html',))
print(m['To'])
print(m['Subject'])
print(body.get_content_type())
print(body.get_content().strip())
)";
    auto result = testing_support::runPython(kReader, {**filed});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("support@zirezudiz.com\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("text/html\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("<br/><br/>---<br/>[v2.3 &lt;beta&gt; &amp; more @ iPhone 4 &amp; iOS 4.3]"),
              std::string::npos)
        << result.output;
}

TEST_F(MoreControllerTest, aPhoneWithoutMailIsToldSo) {
    // An empty account stands for a phone on which mail is not set up. No composer may come up
    // then; a panel with the reason takes its place.
    platform::Device::current().mailAccount.clear();
    tab().popToAbout();
    tab().aboutEmailButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    EXPECT_EQ(platform::MailComposeViewController::front(), nullptr);
    ASSERT_NE(frontPanel(), nullptr);
    EXPECT_EQ(frontPanel()->title(),
              platform::Bundle::main().localizedStringForKey("main__ Your device can not send email"));
    answer(0);
}

} // namespace

namespace {

TEST_F(MoreControllerTest, theTipsPageIsTheBundledPageLoadedOnce) {
    MoreController& more = tab();
    // Section 4, row 1 opens the weight tips. The page is in the root file's tab, so it is pushed
    // without the delay of the profile and settings files.
    more.didSelectRowAtIndexPath(*more.mainView, {4, 1});
    ASSERT_NE(more.loosingWeightTipsWebView, nullptr);
    platform::RunLoop::main().runFor(0.1);
    EXPECT_TRUE(more.loosingWeightTipsWebView->currentURL().ends_with("/html/loosing_weight_tips.html"))
        << more.loosingWeightTipsWebView->currentURL();
    EXPECT_NE(more.loosingWeightTipsWebView->html().find("Loosing weight tips"), std::string::npos);
    more.loosingWeightTipsWebView->loadHTMLString("<p>elsewhere</p>");
    more.popViewControllerAnimated(false);
    more.didSelectRowAtIndexPath(*more.mainView, {4, 1});
    // Tapped twice on reopening: the stack stays at the root and one page, and the content put in
    // by hand shows that neither tap loaded the page again.
    more.didSelectRowAtIndexPath(*more.mainView, {4, 1});
    platform::RunLoop::main().runFor(0.1);
    EXPECT_EQ(more.viewControllers().size(), 2u);
    EXPECT_EQ(more.loosingWeightTipsWebView->html(), "<p>elsewhere</p>") << "not loaded a second time";
}

} // namespace

namespace {

TEST_F(MoreControllerTest, theUpgradePageAsksOnceThenOpensTheStore) {
    for (bool isNavigation : {false, true}) {
        SCOPED_TRACE(isNavigation);
        // The last argument decides where the title goes. Within a navigation stack the bar
        // carries it and the page's own label is hidden; otherwise the label shows and the bar's
        // title stays empty.
        BuyController buy(*config, "Stridebar", "Runs further", nullptr, "Upgrade",
                          "itms-apps://example/app/id1", isNavigation);
        buy.viewWillAppear(false);
        platform::Label* title = buy.upgradeTitle;
        buy.viewWillAppear(false);
        EXPECT_EQ(buy.upgradeTitle, title) << "built once";
        EXPECT_EQ(title->isHidden(), isNavigation);
        EXPECT_EQ(buy.navigationItem().title, isNavigation ? "Stridebar" : "");
        EXPECT_EQ(buy.upgradeLabel->text(), "Runs further");
        const size_t before = platform::Application::shared().openedURLs().size();
        PostRecorder clicks({note::playClick});
        buy.upgradeButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
        // The sheet's address is kept so that the second tap can be shown to put up the same one
        // and not a new one.
        platform::ActionSheet* first = buy.upgradeConfirm.get();
        ASSERT_NE(frontPanel(), nullptr);
        EXPECT_NE(frontPanel()->title().find("Stridebar"), std::string::npos);
        answer(1);
        EXPECT_EQ(platform::Application::shared().openedURLs().size(), before);
        buy.upgradeButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
        EXPECT_EQ(buy.upgradeConfirm.get(), first) << "the same sheet again";
        answer(0);
        ASSERT_EQ(platform::Application::shared().openedURLs().size(), before + 1);
        EXPECT_EQ(platform::Application::shared().openedURLs().back(), "itms-apps://example/app/id1");
        // Two taps on the button and two answers to the sheet make four click cues. The refused
        // round clicks as the accepted one does.
        EXPECT_EQ(clicks.count(note::playClick), 4u);
    }
}

} // namespace

namespace {

TEST_F(MoreControllerTest, resetIconsTakeTouchesOnlyWhenOnTopAndEnabled) {
    MoreController& more = tab();
    more.loadSettingsNib();
    settle();
    // Support by the system, background support and a token together make the Twitter account
    // count as configured, and only then does its icon take touches. Facebook supports the same
    // phone but has no token, so its icon is off.
    platform::Device::current().systemVersion = "4.3";
    config->backgroundSupported = true;
    config->twitterToken = "token";
    config->facebookAccessToken = std::nullopt;
    more.didSelectRowAtIndexPath(*more.settingsTable, {0, 2});
    settle();
    ASSERT_EQ(more.topViewController(), more.socialController);
    platform::View& twitter = *more.twitterResetButton;
    platform::View& facebook = *more.faceBookResetButton;
    // Touches are given in window coordinates, so the icon's frame is taken in the window and not
    // in its parent view.
    const platform::Rect t = twitter.frameInWindow();
    int clicks = 0;
    // The click cue is the outward sign that the tab took a touch, so counting cues shows a
    // refused touch as well as an accepted one.
    auto token = platform::NotificationCenter::defaultCenter().addObserver(this, note::playClick,
                                                                           [&clicks](auto&) { ++clicks; });
    // The edges count; a step past them or a coordinate that is not a number does not.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The point at x + width, y + height is inside, although a half-open rectangle would leave it
    // out. Not-a-number makes every ordered comparison false, so it is refused only by a check
    // that asks for being within the bounds, not by one that asks for being beyond them.
    const struct {
        platform::Point at;
        bool inside;
    } points[] = {
        {{t.x(), t.y()}, true},
        {{t.x() + t.width(), t.y() + t.height()}, true},
        {{t.x() + t.width() + 0.5, t.y()}, false},
        {{t.x(), t.y() - 0.5}, false},
        {{nan, t.y()}, false},
    };
    for (const auto& p : points) {
        SCOPED_TRACE(p.at.x);
        EXPECT_EQ(MoreController::checkTouchView(&twitter, platform::Touch(p.at, &twitter)), p.inside);
    }
    // The Facebook icon is off (not configured): touching it asks nothing.
    more.touchesEnded(platform::Touch(facebook.frameInWindow().center(), &facebook));
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(more.resetFacebookConfirm);
    // The Twitter icon asks once.
    more.touchesEnded(platform::Touch(t.center(), &twitter));
    EXPECT_EQ(clicks, 1);
    ASSERT_TRUE(more.resetTwitterConfirm);
    answer(1);
    // With another page on top the icons take nothing.
    more.resetTwitterConfirm.reset();
    more.popViewControllerAnimated(false);
    settle();
    // The count is taken afresh here because the answer to the sheet above may have added a cue of
    // its own.
    const int before = clicks;
    // The page has been left but its icon still exists and is enabled, so only the check for the
    // page on top can turn this touch down.
    more.touchesEnded(platform::Touch(twitter.frameInWindow().center(), &twitter));
    EXPECT_EQ(clicks, before);
    EXPECT_FALSE(more.resetTwitterConfirm);
}

TEST_F(MoreControllerTest, theSocialPageShowsEachAccountAndSignsOutAtOnce) {
    // Support is judged before the tokens: on 3.1.3 without background both accounts read as
    // unsupported although both tokens are there. An empty Facebook token counts as none. Versions
    // are compared part by part as numbers; as plain text 4.10 would come before 4.2.
    struct Case {
        const char* name;
        const char* system;
        bool background;
        std::optional<std::string> twitter, facebook;
        const char* twitterKey;
        const char* facebookKey;
    } cases[] = {
        {"both signed in", "4.3", true, "token", "fb", "more__ Twitter: Configured",
         "more__ Facebook: Configured"},
        {"neither", "4.3", true, std::nullopt, "", "more__ Twitter: Not configured",
         "more__ Facebook: Not configured"},
        {"old system, no background", "3.1.3", false, "token", "fb", "more__ Twitter: Unsupported",
         "more__ Facebook: Unsupported"},
        {"4.10 is after 4.2", "4.10", true, "token", std::nullopt, "more__ Twitter: Configured",
         "more__ Facebook: Not configured"},
    };
    MoreController& more = tab();
    more.loadSettingsNib();
    settle();
    more.didSelectRowAtIndexPath(*more.settingsTable, {0, 2});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Device::current().systemVersion = c.system;
        config->backgroundSupported = c.background;
        config->twitterToken = c.twitter;
        config->facebookAccessToken = c.facebook;
        // The page is open already and nothing else is called, so it is this notification alone
        // that brings labels and icons up to date.
        platform::post(note::needUpdateSocialSettings);
        EXPECT_EQ(more.twitterStatusLabel->text(),
                  platform::Bundle::main().localizedStringForKey(c.twitterKey));
        EXPECT_EQ(more.faceBookStatusLabel->text(),
                  platform::Bundle::main().localizedStringForKey(c.facebookKey));
        EXPECT_EQ(more.twitterResetButton->isHidden(),
                  std::string(c.twitterKey) != "more__ Twitter: Configured");
        EXPECT_EQ(more.twitterResetButton->isUserInteractionEnabled(),
                  std::string(c.twitterKey) == "more__ Twitter: Configured");
    }
    platform::Device::current().systemVersion = "4.3";
    config->twitterToken = "token";
    config->twitterSecret = "secret";
    config->facebookAccessToken = "fb";
    config->facebookAccessTokenExpiration = platform::Date(1000.0);
    // Saved while signed in to both, so that signing out below has stored sign-ins to remove and
    // not just values in memory.
    config->saveState();
    more.needUpdateSocialSettings();
    // The icons are no controls: a finger lifted on one goes up the chain to the tab.
    auto touchIcon = [](platform::View& icon) {
        // The touch is handed to the icon itself, which does not handle it, so it has to travel up
        // the chain before the tab can ask its question.
        icon.touchesEnded(platform::Touch(icon.frameInWindow().center(), &icon));
    };
    touchIcon(*more.twitterResetButton);
    answer(1);
    EXPECT_EQ(config->twitterToken, "token");
    touchIcon(*more.twitterResetButton);
    answer(0);
    touchIcon(*more.faceBookResetButton);
    answer(0);
    // A token goes together with what belongs to it: the secret for Twitter and the expiry date
    // for Facebook. Either one left behind would be half a sign-in.
    EXPECT_FALSE(config->twitterToken);
    EXPECT_FALSE(config->twitterSecret);
    EXPECT_FALSE(config->facebookAccessToken);
    EXPECT_FALSE(config->facebookAccessTokenExpiration);
    // Already gone from the file, before any autosave.
    auto bytes = platform::readFile(documents() + "/Zirezudiz-Settings.plist");
    ASSERT_TRUE(bytes.ok());
    const std::string file(bytes->begin(), bytes->end());
    EXPECT_EQ(file.find("secret"), std::string::npos);
    // The angle brackets limit the search to a whole value in the XML file, so a key or a longer
    // text that contains the word does not count as a find.
    EXPECT_EQ(file.find(">token<"), std::string::npos);
    EXPECT_EQ(more.twitterStatusLabel->text(),
              platform::Bundle::main().localizedStringForKey("more__ Twitter: Not configured"));
}

} // namespace

namespace {

TEST_F(MoreControllerTest, theGoalAndHeartRateScreensAreMadeOnceAndPushedByTheirRows) {
    int made = 0;
    MoreController& more = tab();
    // The tab gets these screens from factories. Here they hand out plain controllers and count,
    // so the test can tell a screen made once from one made at each opening.
    more.makeTodaysGoalController = [&] {
        ++made;
        return std::make_unique<platform::ViewController>();
    };
    more.makeHeartrateController = [&] {
        ++made;
        return std::make_unique<platform::ViewController>();
    };
    more.loadProfileNib();
    settle();
    // Opened, left and opened again. The controller on top must be the one the tab kept, and the
    // count at the end allows one goal screen and one heart rate screen.
    for (int i = 0; i < 2; ++i) {
        more.didSelectRowAtIndexPath(*more.myProfileTable, {1, 2});
        EXPECT_EQ(more.viewControllers().back(), more.todaysGoalController.get());
        more.popViewControllerAnimated(false);
    }
    more.popToRootViewControllerAnimated(false);
    more.loadSettingsNib();
    settle();
    // Where both the phone and the edition have GPS a row for it stands in this section, and the
    // heart rate row moves from 1 to 2.
    const int heartRow = config->allowedToUseGPS() && config->doesSupportGPS() ? 2 : 1;
    more.didSelectRowAtIndexPath(*more.settingsTable, {1, heartRow});
    EXPECT_EQ(more.viewControllers().back(), more.heartrateMonitorSettingController.get());
    EXPECT_EQ(made, 2);
    // The walk-only editions have no goal row.
    config->mode = 0;
    // The section holds the desired weight, the desired sizes and the goal, rows 0 to 2. Without
    // the goal 2 rows remain, and the number follows config->mode at once, with no reload of the
    // file.
    EXPECT_EQ(more.numberOfRowsInSection(*more.myProfileTable, 1), 2);
}

} // namespace

namespace {

TEST_F(MoreControllerTest, theProfilePagesShowAndEditTheBody) {
    MoreController& more = tab();
    more.loadProfileNib();
    settle();
    // An age of 0 means that none was given. The page then says so in red instead of showing 0
    // years.
    config->age = 0.0f;
    config->height = 1.80f;
    config->metricMode = 1;
    more.didSelectRowAtIndexPath(*more.myProfileTable, {0, 0});
    EXPECT_EQ(more.myAgeLabel->text(),
              platform::Bundle::main().localizedStringForKey("more__ My age is not set"));
    EXPECT_EQ(more.myAgeLabel->textColor(), platform::Color::redColor());
    // 1.80 m is 70.87 inches: 5 feet take 60 of them and leave 10.87, shown with one decimal as
    // 10.9.
    EXPECT_NE(more.myHeightLabel->text().find("5' 10.9''"), std::string::npos) << more.myHeightLabel->text();
    more.popToRootViewControllerAnimated(false);
    more.loadProfileNib();
    settle();

    // The desired weight: nothing to work from without a current weight.
    more.didSelectRowAtIndexPath(*more.myProfileTable, {1, 0});
    more.idealWeightModeSwitch->userSelect(0);
    // Automatic was chosen, but without a recorded weight it cannot be worked out. The mode falls
    // to 3, which is Off, both in Config and on the control, so that the page does not show a mode
    // that is not in force.
    EXPECT_EQ(config->idealWeightMode, 3u);
    EXPECT_EQ(more.idealWeightModeSwitch->selectedSegmentIndex(), 3);
    EXPECT_FLOAT_EQ(config->idealWeight, 0.0f);
    config->updateWeight(70.0f);
    // Half a kilogram is below the 1 kg limit for a manual weight, so choosing manual has to put a
    // usable start value of 68 in its place. The picker would otherwise open on a weight nobody
    // has.
    config->idealWeight = 0.5f;
    more.idealWeightModeSwitch->userSelect(2);
    EXPECT_FLOAT_EQ(config->idealWeight, 68.0f) << "a manual weight below 1 kg";
    EXPECT_NE(more.currentWeightLabel->text().find("154.32"), std::string::npos)
        << more.currentWeightLabel->text();
    // The same choice as at first, now with 70 kg on record. This time the mode holds and a weight
    // is worked out from the height.
    more.idealWeightModeSwitch->userSelect(0);
    EXPECT_GT(config->idealWeight, 50.0f);
    more.popViewControllerAnimated(false);

    // The desired sizes: a mark's switch shows its size.
    config->metricMode = 2;
    config->idealChest = 1.0f;
    more.didSelectRowAtIndexPath(*more.myProfileTable, {1, 1});
    EXPECT_TRUE(more.idealChestLabel->isHidden());
    // The mark is off when the page opens, so its label is hidden. The toggle must both store the
    // mark and show the size, 1.0 m as 100.0.
    more.idealChestModeSwitch->userToggle();
    EXPECT_TRUE(config->idealChestMode);
    EXPECT_FALSE(more.idealChestLabel->isHidden());
    EXPECT_NE(more.idealChestLabel->text().find("100.0"), std::string::npos) << more.idealChestLabel->text();
}

} // namespace

namespace {

TEST_F(MoreControllerTest, aCancelledTwitterSignInStopsListeningForCancels) {
    platform::Device::current().systemVersion = "4.3";
    config->twitterToken.reset();
    MoreController& more = tab();
    more.loadSettingsNib();
    settle();
    more.didSelectRowAtIndexPath(*more.settingsTable, {0, 2});
    PostRecorder posts({note::showBusyIndicator, note::hideBusyIndicator});
    // Tapped twice, and each tap shows the indicator. The single cancel below must nevertheless
    // bring the sign-in back to idle.
    more.twitterAddButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    more.twitterAddButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    EXPECT_EQ(posts.count(note::showBusyIndicator), 2u);
    EXPECT_EQ(config->busyLabelButton, platform::Bundle::main().localizedStringForKey("more__ Cancel"));
    // This is what the Cancel button of the busy indicator sends. The notice is shared by the
    // screens, so the tab may react to it only while its own sign-in runs.
    platform::post(note::busyCancelled);
    const size_t hidden = posts.count(note::hideBusyIndicator);
    EXPECT_GE(hidden, 1u);
    EXPECT_EQ(twit->twitterSignInState(), TwitMessage::TwitterSignIn::Idle);
    // Another screen's busy indicator, cancelled later, is none of the sign-in's business.
    platform::post(note::busyCancelled);
    EXPECT_EQ(posts.count(note::hideBusyIndicator), hidden);
}

TEST_F(MoreControllerTest, onlyTheAdvertsListGoesWithoutTheTabsBar) {
    MoreController& more = tab();
    platform::ViewController* adverts = nullptr;
    more.makeAdvertController = [&adverts] {
        auto list = std::make_unique<platform::ViewController>();
        // The address is noted before ownership goes to the tab, because the unique pointer is
        // empty once it has been returned and moved.
        adverts = list.get();
        return list;
    };
    more.didSelectRowAtIndexPath(*more.mainView, {3, 1});
    settle();
    ASSERT_EQ(more.topViewController(), adverts);
    EXPECT_TRUE(more.isNavigationBarHidden());
    more.popViewControllerAnimated(false);
    settle();
    EXPECT_FALSE(more.isNavigationBarHidden());
    // The removal of collected days is offered on every page change.
    more.loadSettingsNib();
    settle();
    ASSERT_NE(more.resetCollectedDataButton, nullptr);
    ASSERT_NE(more.resetCollectedDataLabel, nullptr);
    // Both are hidden by hand so that the next page change has something to put right. Going back
    // to the root is enough; the reset page itself need not open.
    more.resetCollectedDataButton->setHidden(true);
    more.resetCollectedDataLabel->setHidden(true);
    more.popViewControllerAnimated(false);
    settle();
    EXPECT_FALSE(more.resetCollectedDataButton->isHidden());
    EXPECT_FALSE(more.resetCollectedDataLabel->isHidden());
}

TEST_F(MoreControllerTest, resetRowsAndRatingAreLabelledBesideTheirButtons) {
    MoreController& more = tab();
    more.loadSettingsNib();
    settle();
    // The rating label belongs to the About page and the others to the settings, so both have been
    // opened before the labels are read.
    more.popToAbout();
    settle();
    const std::pair<platform::Label * MoreController::*, const char*> rows[] = {
        {&MoreController::resetChestHistoryLabel, "more__ Reset chest size history:"},
        {&MoreController::resetWaistHistoryLabel, "more__ Reset waist size history:"},
        {&MoreController::resetHipsHistoryLabel, "more__ Reset hips size history:"},
        {&MoreController::resetWeightHistoryLabel, "more__ Reset weight history:"},
        {&MoreController::resetAllSettingsLabel, "more__ Reset all settings:"},
        {&MoreController::resetCollectedDataLabel, "more__ Remove collected days data:"},
        {&MoreController::rateLabel, "more__ Rate it:"},
    };
    for (const auto& [field, key] : rows) {
        SCOPED_TRACE(key);
        // The label is asserted first, so that a field without an outlet is reported under its key
        // and not read through a null pointer.
        ASSERT_NE(more.*field, nullptr);
        EXPECT_EQ((more.*field)->text(), platform::Bundle::main().localizedStringForKey(key));
    }
}

TEST_F(MoreControllerTest, afterDeInitTheTabHearsNeitherSocialUpdatesNorCancels) {
    platform::Device::current().systemVersion = "4.3";
    config->backgroundSupported = true;
    config->twitterToken.reset();
    MoreController& more = tab();
    more.loadSettingsNib();
    settle();
    more.didSelectRowAtIndexPath(*more.settingsTable, {0, 2});
    // A sign-in is under way when deInit comes. The tab then listens for cancels as well as for
    // social updates, and both have to end.
    more.twitterAddButton->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    const std::string before = more.twitterStatusLabel->text();
    more.deInit();
    // The recorder is made after deInit, so an indicator that deInit itself takes down is not
    // counted against the cancel.
    PostRecorder posts({note::hideBusyIndicator});
    platform::post(note::busyCancelled);
    EXPECT_EQ(posts.count(note::hideBusyIndicator), 0u);
    // With a token the label would change to the configured text if the tab still heard the
    // update; the text kept from before shows that it does not.
    config->twitterToken = "token";
    platform::post(note::needUpdateSocialSettings);
    EXPECT_EQ(more.twitterStatusLabel->text(), before);
}

} // namespace

namespace {

// The three tables share one kind of cell: a table hands back a cell it has put by before a new
// one is made, and every row of every table is one of those cells.
TEST_F(MoreControllerTest, theTablesShareOneKindOfCellAndReuseTheOnesPutBy) {
    MoreController& more = tab();
    more.loadProfileNib();
    settle();
    more.loadSettingsNib();
    settle();
    // Each table is reloaded so that its cells come from the present data source, then each
    // visible cell is checked for the shared identifier. A table with an identifier of its own
    // could not use cells put by under this one.
    for (platform::TableView* table : {more.mainView, more.myProfileTable, more.settingsTable}) {
        ASSERT_NE(table, nullptr);
        table->reloadData();
        ASSERT_FALSE(table->visibleCells().empty());
        for (platform::TableViewCell* cell : table->visibleCells())
            EXPECT_EQ(cell->reuseIdentifier(), "SettingsTableIdentifier");
    }

    platform::TableView& root = *more.mainView;
    const std::vector<platform::TableViewCell*> shown = root.visibleCells();
    // An edition without a root menu: every row's cell is put by.
    config->mode = 8;
    root.reloadData();
    ASSERT_TRUE(root.visibleCells().empty());
    std::vector<std::unique_ptr<platform::TableViewCell>> taken;
    // Takes out as many cells as were put by. The vector keeps them alive and out of the table, so
    // the call after the loop finds none left and has to make a new one.
    for (size_t i = 0; i < shown.size(); ++i) {
        taken.push_back(MoreController::reuseCell(root));
        ASSERT_NE(taken.back(), nullptr);
        EXPECT_NE(std::find(shown.begin(), shown.end(), taken.back().get()), shown.end())
            << "a cell put by comes back";
    }
    const std::unique_ptr<platform::TableViewCell> made = MoreController::reuseCell(root);
    ASSERT_NE(made, nullptr);
    // The old cells are still held by taken, so the new cell cannot have been given the address of
    // one of them and the comparison is sound.
    EXPECT_EQ(std::find(shown.begin(), shown.end(), made.get()), shown.end());
    EXPECT_EQ(made->reuseIdentifier(), "SettingsTableIdentifier");
    EXPECT_EQ(made->style(), platform::TableViewCell::Style::Default);
}

TEST_F(MoreControllerTest, theMigrationRowReusesItsExportScreen) {
    MoreController& more = tab();
    more.didSelectRowAtIndexPath(*more.mainView, {0, 0});
    platform::ViewController* first = more.migrationController.get();
    // The export screen is made by the first tap and kept by the tab. Going back takes it off the
    // stack without destroying it, so the second tap must push the same object.
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(more.viewControllers().back(), first);
    more.popViewControllerAnimated(false);
    more.didSelectRowAtIndexPath(*more.mainView, {0, 0});
    EXPECT_EQ(more.migrationController.get(), first);
    EXPECT_EQ(more.viewControllers().back(), first);
}

} // namespace

namespace {

// Stands for a picker of the workout screens: keeps the last configuration and counts pushes.
struct FakePicker : MorePicker {
    void configure(MorePickerSetup s) override {
        // The setup is replaced as a whole, so callbacks from an earlier opening do not linger: a
        // row that gives no save leaves setup.save empty, which the tests check.
        setup = std::move(s);
        ++configured;
    }
    platform::ViewController& screen() override { return view; }
    float value() const override { return wheel; }
    // The user turns the wheel to `to`, or picks it and presses Save.
    void turn(float to) {
        // The wheel moves before the callback runs. The callback takes no argument and reads the
        // picker's value(), so in the other order it would store the previous position.
        wheel = to;
        setup.update();
    }
    void save(float to) {
        wheel = to;
        setup.save();
    }
    MorePickerSetup setup;
    int configured = 0;
    float wheel = 0.0f;
    platform::ViewController view;
};

// Replaces the three picker factories by ones that make a FakePicker. The tab owns the picker; the
// slot keeps a plain pointer that stays null until the tab asks for one and is valid as long as
// the tab keeps it.
class MorePickersTest : public MoreControllerTest {
protected:
    void SetUp() override {
        MoreControllerTest::SetUp();
        MoreController& more = tab();
        more.makeWeightPicker = [this] { return make(weight); };
        more.makeLenghtPicker = [this] { return make(length); };
        more.makeAgePicker = [this] { return make(age); };
    }
    std::unique_ptr<MorePicker> make(FakePicker*& slot) {
        // Counts over the three kinds together, so a test can show how many pickers a whole run of
        // openings needed.
        ++made;
        auto picker = std::make_unique<FakePicker>();
        slot = picker.get();
        return picker;
    }
    void openPage(int section, int row) {
        // Starts from the root, so the stack is the same whatever was opened before. The profile
        // page goes on first, after its load if this is the first time, and the row then pushes
        // the page wanted.
        more->popToRootViewControllerAnimated(false);
        more->loadProfileNib();
        settle();
        more->didSelectRowAtIndexPath(*more->myProfileTable, {section, row});
    }
    void press(platform::Button* button) {
        ASSERT_NE(button, nullptr);
        more->buttonPressed(*button);
    }
    // A slot that is still null answers false, so a picker that was never made counts as not on
    // top and is not read.
    bool onTop(FakePicker* picker) const { return picker && more->viewControllers().back() == &picker->view; }

public: // the table of cases names the slots
    FakePicker* weight = nullptr;
    FakePicker* length = nullptr;
    FakePicker* age = nullptr;
    int made = 0;
};

// Opening the height or age picker and leaving it must not turn "not set" into the usual values:
// only a turn of the wheel stores.
TEST_F(MorePickersTest, openingHeightOrAgeStoresNothingUntilTheWheelTurns) {
    config->age = 0.0f;
    config->height = 0.0f;
    openPage(0, 0);
    press(more->setMyAgeButton);
    ASSERT_TRUE(onTop(age));
    // Only the wheel takes the usual value. Config still holds 0 at this point, and has to hold it
    // after the page is left.
    EXPECT_FLOAT_EQ(age->setup.value, 30.0f) << "the wheel starts on the usual age";
    EXPECT_EQ(age->setup.title, "My age");
    EXPECT_EQ(age->setup.comment, "Choose your age");
    EXPECT_FALSE(age->setup.save) << "no Save button: turning is choosing";
    more->popViewControllerAnimated(false);
    press(more->setMyHeightButton);
    ASSERT_TRUE(onTop(length));
    EXPECT_FLOAT_EQ(length->setup.value, 1.72f);
    // The height is chosen in feet where those units apply, so this opening of the shared length
    // picker asks for that mode.
    EXPECT_TRUE(length->setup.feetsMode);
    more->popViewControllerAnimated(false);
    EXPECT_FLOAT_EQ(config->age, 0.0f);
    EXPECT_FLOAT_EQ(config->height, 0.0f);
    EXPECT_EQ(more->myAgeLabel->text(), "My age is not set");
    savedSettings(); // and nothing reaches the file either
    EXPECT_FLOAT_EQ(config->age, 0.0f);

    press(more->setMyAgeButton);
    age->turn(41.0f);
    EXPECT_FLOAT_EQ(config->age, 41.0f);
    EXPECT_NE(more->myAgeLabel->text().find("41"), std::string::npos) << more->myAgeLabel->text();
    more->popViewControllerAnimated(false);
    // Mode 0 takes the strides from the height, so the turn below has to fill the walk stride
    // along with the height itself.
    config->strideCalcMode = 0;
    press(more->setMyHeightButton);
    length->turn(1.90f);
    EXPECT_FLOAT_EQ(config->height, 1.90f);
    EXPECT_GT(float(config->walkStride), 0.0f) << "the strides follow the height";
}

// One picker of each kind serves every row, re-configured at each opening; a double tap never
// stacks it twice, and a row's callback writes only its own setting.
TEST_F(MorePickersTest, eachRowConfiguresTheSharedPickerOfItsKind) {
    struct Case {
        int section, row;
        // The button and the slot are pointers to members because both are read only after the
        // page has opened; stored shows which Config value the row may change.
        platform::Button* MoreController::*button;
        FakePicker* MorePickersTest::*picker;
        float max;
        const char* title;
        std::function<float(Config&)> stored;
        std::optional<platform::NotificationName> posted;
    };
    const Case cases[] = {
        {1, 1, &MoreController::setChestButton, &MorePickersTest::length, 3.0f, "Desired chest",
         [](Config& c) { return c.idealChest; }, note::idealChestSizeChanged},
        {1, 1, &MoreController::setWaistButton, &MorePickersTest::length, 3.0f, "Desired waist",
         [](Config& c) { return c.idealWaist; }, note::idealWaistSizeChanged},
        {1, 1, &MoreController::setHipsButton, &MorePickersTest::length, 3.0f, "Desired hips",
         [](Config& c) { return c.idealHips; }, note::idealHipsSizeChanged},
        {0, 0, &MoreController::setWalkStrideButton, &MorePickersTest::length, 2.0f, "Walk step",
         [](Config& c) { return float(c.walkStride); }, std::nullopt},
        {0, 0, &MoreController::setJogStrideButton, &MorePickersTest::length, 2.0f, "Jog step",
         [](Config& c) { return c.jogStride; }, std::nullopt},
        {0, 0, &MoreController::setRunStrideButton, &MorePickersTest::length, 2.0f, "Run step",
         [](Config& c) { return c.runStride; }, std::nullopt},
        {1, 0, &MoreController::setIdealWeightButton, &MorePickersTest::weight, 3.0f, "",
         [](Config& c) { return c.idealWeight; }, note::idealWeightSizeChanged},
    };
    // Strides by hand and a manual desired weight: in the other modes these rows offer no button,
    // so the press would open nothing.
    config->strideCalcMode = 1;
    config->idealWeightMode = 2;
    float value = 0.5f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        openPage(c.section, c.row);
        press(more.get()->*c.button);
        // The second press finds the picker already on the stack. Pushing the same controller
        // again would put it there twice, which the count below rules out.
        press(more.get()->*c.button);
        FakePicker* picker = this->*c.picker;
        ASSERT_TRUE(onTop(picker));
        EXPECT_EQ(std::count(more->viewControllers().begin(), more->viewControllers().end(), &picker->view),
                  1);
        EXPECT_EQ(picker->setup.title, c.title);
        if (picker == length) {
            EXPECT_FLOAT_EQ(picker->setup.max, c.max);
        }
        EXPECT_FALSE(picker->setup.save);
        EXPECT_FALSE(picker->setup.cancel);
        ASSERT_TRUE(picker->setup.update);
        const float before = c.stored(*config);
        // The height is chosen on this same length picker, so it would be the value hit if the row
        // kept a callback from another opening.
        const float height = config->height;
        EXPECT_FLOAT_EQ(picker->setup.value, before);
        // Made after the picker has opened, so only the notices sent by the turn itself are
        // counted.
        PostRecorder posts({note::idealChestSizeChanged, note::idealWaistSizeChanged,
                            note::idealHipsSizeChanged, note::idealWeightSizeChanged});
        // Each row stores a number that no other row has: 0.75 for the chest, 1.0 for the waist
        // and so on up to 2.25 for the weight. A callback writing to the wrong setting cannot
        // match by chance, and the run stride's 2.0 just stays within its limit.
        value += 0.25f;
        picker->turn(value);
        EXPECT_FLOAT_EQ(c.stored(*config), value);
        EXPECT_FLOAT_EQ(config->height, height);
        // The four counts are added up so that a row which posts the wrong notice, or more than
        // one, fails. The strides have no notice, so for them the sum is 0.
        EXPECT_EQ(posts.count(note::idealChestSizeChanged) + posts.count(note::idealWaistSizeChanged) +
                      posts.count(note::idealHipsSizeChanged) + posts.count(note::idealWeightSizeChanged),
                  c.posted ? 1u : 0u);
        if (c.posted) {
            EXPECT_EQ(posts.count(*c.posted), 1u);
        }
    }
    EXPECT_EQ(made, 2) << "one length picker and one weight picker";
    // Strides worked out from the height offer no picker buttons.
    config->strideCalcMode = 0;
    openPage(0, 0);
    EXPECT_TRUE(more->setWalkStrideButton->isHidden());
}

// A desired weight chosen outside the manual mode was worked out again on return and the file
// kept 0: only the manual mode offers the button, and a press in another mode opens nothing.
TEST_F(MorePickersTest, onlyTheManualModeOffersToChooseTheDesiredWeight) {
    config->updateWeight(80.0f);
    // The manual mode comes last on purpose. Until then no weight picker has been made, so the
    // slot is null and onTop answers false for the other modes.
    for (uint32_t mode : {0u, 1u, 3u, 2u}) {
        SCOPED_TRACE(mode);
        config->idealWeightMode = mode;
        openPage(1, 0);
        const bool manual = mode == 2;
        EXPECT_EQ(more->setIdealWeightButton->isHidden(), !manual);
        EXPECT_EQ(more->setIdealWeightButton->isEnabled(), manual);
        press(more->setIdealWeightButton);
        EXPECT_EQ(onTop(weight), manual);
        if (!manual)
            continue;
        weight->turn(66.5f);
        // Going back fills the page again, which in an automatic mode works the weight out anew.
        // In the manual mode the 66.5 just chosen has to come through and reach the file.
        more->popViewControllerAnimated(false);
        EXPECT_FLOAT_EQ(config->idealWeight, 66.5f) << "kept on return";
        const platform::Dictionary saved = savedSettings();
        ASSERT_TRUE(saved.count("idealWeight"));
        EXPECT_FLOAT_EQ(float(saved.at("idealWeight").numberValue()), 66.5f);
    }
}

// The current weight is a dated entry: it is recorded on Save only; Cancel goes back to the page.
TEST_F(MorePickersTest, theCurrentWeightIsRecordedOnSaveOnly) {
    openPage(1, 0);
    press(more->setCurrentWeightButton);
    ASSERT_TRUE(onTop(weight));
    // An entry in the weight history carries a date, so writing at each movement of the wheel
    // would leave a trail of weights the user only passed over.
    EXPECT_FALSE(weight->setup.update) << "turning the wheel records nothing";
    ASSERT_TRUE(weight->setup.save);
    ASSERT_TRUE(weight->setup.cancel);
    // The callback leaves the picker by itself. The page is on top again, and the history, empty
    // so far, must still be empty.
    weight->setup.cancel();
    EXPECT_EQ(more->viewControllers().back(), more->idealWeightSettingsController);
    EXPECT_TRUE(config->weights.empty());
    press(more->setCurrentWeightButton);
    weight->save(81.5f);
    EXPECT_EQ(more->viewControllers().back(), more->idealWeightSettingsController);
    // One entry after one cancelled and one saved opening: only the saved one counts.
    ASSERT_EQ(config->weights.size(), 1u);
    EXPECT_FLOAT_EQ(config->getWeight(), 81.5f);
    // A picker that cannot be made leaves the page where it is.
    more->makeAgePicker = nullptr;
    openPage(0, 0);
    press(more->setMyAgeButton);
    EXPECT_EQ(more->viewControllers().back(), more->mineSettingsController);
}

// Each callback called as a picker calls it: it reads its own picker's wheel, writes its one
// setting and refreshes the profile pages where that setting shows (the height and the desired
// weight show again when their page does); without its picker it does nothing. What each posts is
// seen through the pickers above.
TEST_F(MorePickersTest, eachCallBackStoresItsPickersValue) {
    struct Case {
        const char* name;
        void (MoreController::*callBack)();
        FakePicker* MorePickersTest::*picker;
        float wheel;
        std::function<float(const Config&)> stored;
        platform::Label* MoreController::*label; // a label showing the setting
        const char* shows;                       // its text once refreshed; null: not refreshed
        bool pops;
    };
    const Case cases[] = {
        {"chest", &MoreController::saveIdealChestCallBack, &MorePickersTest::length, 0.95f,
         [](const Config& c) { return c.idealChest; }, &MoreController::idealChestLabel, "95.0 cm", false},
        {"waist", &MoreController::saveIdealWaistCallBack, &MorePickersTest::length, 0.75f,
         [](const Config& c) { return c.idealWaist; }, &MoreController::idealWaistLabel, "75.0 cm", false},
        {"hips", &MoreController::saveIdealHipsCallBack, &MorePickersTest::length, 1.05f,
         [](const Config& c) { return c.idealHips; }, &MoreController::idealHipsLabel, "105.0 cm", false},
        {"desired weight", &MoreController::saveIdealWeightCallBack, &MorePickersTest::weight, 66.5f,
         [](const Config& c) { return c.idealWeight; }, &MoreController::idealWeightLabel, nullptr, false},
        {"current weight", &MoreController::saveWeightCallBack, &MorePickersTest::weight, 81.5f,
         [](const Config& c) { return c.getWeight(); }, nullptr, nullptr, true},
        {"walk stride", &MoreController::saveWalkStrideCallBack, &MorePickersTest::length, 0.71f,
         [](const Config& c) { return float(c.walkStride); }, &MoreController::walkStrideLabel, "71.0 cm",
         false},
        {"jog stride", &MoreController::saveJogStrideCallBack, &MorePickersTest::length, 0.93f,
         [](const Config& c) { return c.jogStride; }, &MoreController::jogStrideLabel, "93.0 cm", false},
        {"run stride", &MoreController::saveRunStrideCallBack, &MorePickersTest::length, 1.27f,
         [](const Config& c) { return c.runStride; }, &MoreController::runStrideLabel, "127.0 cm", false},
        {"height", &MoreController::saveMyHeightCallBack, &MorePickersTest::length, 1.83f,
         [](const Config& c) { return c.height; }, &MoreController::myHeightLabel, nullptr, false},
        {"age", &MoreController::saveMyAgeCallBack, &MorePickersTest::age, 41.0f,
         [](const Config& c) { return c.age; }, &MoreController::myAgeLabel, "41 years", false},
    };
    config->metricMode = 2;
    config->strideCalcMode = 1;
    config->idealWeightMode = 2;
    config->idealChestMode = config->idealWaistMode = config->idealHipsMode = true;
    // A first weight gives getWeight() a value other than the 81.5 that the callback is to record,
    // so the change can be seen.
    config->updateWeight(70.0f);
    openPage(0, 0);
    const size_t depth = more->viewControllers().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", no picker made yet");
        // The tab has no picker yet, so there is no wheel to read. The callback must leave the
        // setting as it is and must not take a page off the stack.
        const float before = c.stored(*config);
        (more.get()->*c.callBack)();
        EXPECT_FLOAT_EQ(c.stored(*config), before);
        EXPECT_EQ(more->viewControllers().size(), depth);
    }
    // The pickers go straight into the tab's fields, without a row being opened. Each callback is
    // thus tried by itself, apart from any setup.
    more->weightPicker = make(weight);
    more->lenghtPicker = make(length);
    more->agePicker = make(age);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePicker* picker = this->*c.picker;
        picker->wheel = c.wheel;
        // The picker is pushed because one callback, the current weight's, has to leave it again.
        // The others must keep it on top, as the user may go on turning the wheel.
        more->pushViewController(picker->view, false);
        platform::Label* label = c.label ? more.get()->*c.label : nullptr;
        if (label)
            label->setText("stale");
        (more.get()->*c.callBack)();
        EXPECT_FLOAT_EQ(c.stored(*config), c.wheel);
        if (label && c.shows) {
            EXPECT_NE(label->text().find(c.shows), std::string::npos) << label->text();
        } else if (label) {
            // The page that shows this setting is filled when it next appears, so the callback
            // must leave the label's text alone.
            EXPECT_EQ(label->text(), "stale");
        }
        EXPECT_EQ(more->viewControllers().back() == &picker->view, !c.pops);
        // Back to the page below, so that the same picker can be pushed again by the next case
        // that uses it.
        more->popToViewController(*more->mineSettingsController, false);
    }

    // The height works the strides out again unless they are set by hand.
    config->strideCalcMode = 0;
    // Two heights are compared instead of a formula: a longer stride at 1.90 m than at 1.50 m
    // shows that the strides were worked out again by the callback.
    length->wheel = 1.50f;
    more->saveMyHeightCallBack();
    const float shorter = config->walkStride;
    length->wheel = 1.90f;
    more->saveMyHeightCallBack();
    EXPECT_GT(float(config->walkStride), shorter);
    config->strideCalcMode = 1;
    length->wheel = 1.60f;
    more->saveMyHeightCallBack();
    EXPECT_FLOAT_EQ(config->height, 1.60f);
    EXPECT_GT(float(config->walkStride), shorter) << "strides set by hand stay";

    // Cancel goes back to the desired-weight page, and nowhere while that page was never made.
    more->popToRootViewControllerAnimated(false);
    openPage(1, 0);
    more->pushViewController(weight->view, false);
    platform::ViewController* page = more->idealWeightSettingsController;
    // Taking the pointer away stands for a page that has not been made. The cancel has nowhere to
    // go back to then, so the picker stays on top. With the pointer back, the same call returns to
    // the page.
    more->idealWeightSettingsController = nullptr;
    more->cancelWeightPickerDelegate();
    EXPECT_EQ(more->viewControllers().back(), &weight->view);
    more->idealWeightSettingsController = page;
    more->cancelWeightPickerDelegate();
    EXPECT_EQ(more->viewControllers().back(), page);
    EXPECT_FLOAT_EQ(config->getWeight(), 81.5f) << "cancel records nothing";
}

} // namespace

namespace {

// Stands for the workout screens' range picker: the user's choice is set by the test.
struct FakeDateRange : MoreDateRange {
    void configure(MoreDateRangeSetup s) override {
        setup = std::move(s);
        // The choice starts as the range on offer, which is what an untouched picker answers. A
        // test then writes start and end to stand for the user's own choice.
        start = setup.start;
        end = setup.end;
    }
    platform::ViewController& screen() override { return view; }
    CalendarDate startDate() const override { return start; }
    CalendarDate endDate() const override { return end; }
    // The texts are collected in order and not overwritten, so a test can see the passing one as
    // well as the last.
    void setMainComment(const std::string& text) override { comments.push_back(text); }
    MoreDateRangeSetup setup;
    CalendarDate start, end;
    std::vector<std::string> comments;
    platform::ViewController view;
};

class RemoveDaysTest : public MoreControllerTest {
protected:
    // Stored days `before` days before today (5 March 2012).
    std::vector<CalendarDate> store(std::initializer_list<int> before) {
        std::vector<CalendarDate> dates;
        for (int days : before) {
            // A negative count goes back over the month ends: 40 days before 5 March 2012 is 25
            // January, with 29 February counted.
            dates.push_back(kToday.addingDays(-days));
            std::ofstream(Day::getFilePath(dates.back())) << "day";
        }
        return dates;
    }
    // The dates are reckoned from here, so this has to be the program's present day in the tests
    // too. With another clock, whether 30 days reach past now would come out differently.
    static constexpr CalendarDate kToday{2012, 3, 5};
    // Presses the page's remove button; `range` is then the picker it made, if it made one.
    void open() {
        MoreController& more = tab();
        more.makeDateRangePicker = [this] {
            ++made;
            auto picker = std::make_unique<FakeDateRange>();
            range = picker.get();
            return picker;
        };
        more.loadSettingsNib();
        settle();
        more.didSelectRowAtIndexPath(*more.settingsTable, {2, 0});
        // A failure here ends only open(). Callers wrap the call in ASSERT_NO_FATAL_FAILURE so
        // that they stop as well and do not use a picker that was not made.
        ASSERT_NE(more.resetCollectedDataButton, nullptr);
        more.buttonPressed(*more.resetCollectedDataButton);
    }
    FakeDateRange* range = nullptr;
    int made = 0;
};

// The range starts on the oldest day and spans 30 days, or ends on the newest day when 30 days
// would reach past now.
TEST_F(RemoveDaysTest, theRangeStartsOnTheOldestDay) {
    struct Case {
        const char* name;
        std::initializer_list<int> before;
        int startBefore, endBefore; // days before today
    };
    // The oldest day 90 days back plus 30 ends 60 days back. From 20 days back the 30 days would
    // end 10 days after today, so the range ends on the newest day, 2 days back. A single day is
    // both start and end.
    const Case cases[] = {
        {"old days: 30 days from the oldest", {1, 40, 90}, 90, 60},
        {"recent days: up to the newest", {2, 10, 20}, 20, 2},
        {"one day", {3}, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the files of the round before, or its older days would set the start of this
        // range.
        for (CalendarDate date : Day::readDaysArchivesFull())
            std::filesystem::remove(Day::getFilePath(date));
        // A new tab has not read any days yet, and the slot is cleared so that a picker of the
        // last round cannot be taken for this one's.
        more.reset();
        range = nullptr;
        store(c.before);
        ASSERT_NO_FATAL_FAILURE(open());
        ASSERT_NE(range, nullptr);
        FakeDateRange& picker = *range;
        EXPECT_EQ(more->modalViewController(), &picker.view);
        EXPECT_EQ(picker.setup.start, kToday.addingDays(-c.startBefore));
        EXPECT_EQ(picker.setup.end, kToday.addingDays(-c.endBefore));
        EXPECT_EQ(picker.setup.mainTitle, "Dates to remove");
        EXPECT_EQ(picker.setup.actionButtonTitle, "Remove");
    }
}

TEST_F(RemoveDaysTest, daysGoOnlyAfterTheSheetIsConfirmed) {
    const auto dates = store({1, 2, 3, 4});
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NE(range, nullptr);
    FakeDateRange& picker = *range;
    ASSERT_TRUE(picker.setup.action);
    // The dates run from newest to oldest, so dates[2], 3 days back, is the start and dates[1], 2
    // days back, is the end. Both ends belong to the range: these two go, and the neighbours on
    // either side stay.
    picker.start = dates[2];
    picker.end = dates[1];
    PostRecorder posts({note::daysArchiveChanged});
    // The picker's button only puts up the question. Nothing may be deleted until the sheet is
    // answered, so after the cancel the four files are still there.
    picker.setup.action();
    answer(1); // cancelled
    for (CalendarDate date : dates)
        EXPECT_TRUE(std::filesystem::exists(Day::getFilePath(date)));
    picker.setup.action();
    answer(0);
    EXPECT_TRUE(std::filesystem::exists(Day::getFilePath(dates[0])));
    EXPECT_FALSE(std::filesystem::exists(Day::getFilePath(dates[1])));
    EXPECT_FALSE(std::filesystem::exists(Day::getFilePath(dates[2])));
    EXPECT_TRUE(std::filesystem::exists(Day::getFilePath(dates[3])));
    // One notice for the one removal; the cancelled attempt must not make listeners read the days
    // again.
    EXPECT_EQ(posts.count(note::daysArchiveChanged), 1u);
    EXPECT_EQ(picker.comments, (std::vector<std::string>{"Removing...", "Removed!"}));
    EXPECT_EQ(more->modalViewController(), &picker.view) << "it stays up until dismissed";
    picker.setup.dismiss();
    EXPECT_EQ(more->modalViewController(), nullptr);

    // The list of days is read again: the next opening starts on the oldest day still there.
    more->buttonPressed(*more->resetCollectedDataButton);
    // Both ends of the removed range lie inside the stored days, so the oldest one, 4 days back,
    // is still there and the reused picker is set up to start on it.
    EXPECT_EQ(picker.setup.start, dates[3]);
    EXPECT_EQ(made, 1) << "one picker, reused";
}

TEST_F(RemoveDaysTest, withoutStoredDaysNothingOpens) {
    ASSERT_NO_FATAL_FAILURE(open());
    // The slot is filled by the factory, so null means that no picker was even made; with no days
    // there is no range to offer.
    EXPECT_EQ(range, nullptr);
    EXPECT_EQ(more->modalViewController(), nullptr);
}

} // namespace

namespace {

TEST_F(MoreControllerTest, theDisplayPageNamesTheBigDisplay) {
    // Values above 5 read the same as 5. The last one is larger than a signed 32-bit number can
    // hold, so it would turn negative, and pick another name or none, if the mode were handled as
    // signed.
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "Big display mode: Steps"},
        {1, "Big display mode: Distance"},
        {2, "Big display mode: Calories"},
        {3, "Big display mode: Time"},
        {4, "Big display mode: Avg. speed/pace"},
        {5, "Big display mode: Speed/Pace"},
        {4000000000u, "Big display mode: Speed/Pace"},
    };
    MoreController& more = tab();
    more.loadSettingsNib();
    settle();
    for (auto [mode, shown] : cases) {
        config->bigDisplayMode = mode;
        // Goes back to the settings page first. With the display page still on the stack the row
        // would push nothing, and the label would keep the name of the mode before.
        more.popToViewController(*more.settingsController, false);
        more.didSelectRowAtIndexPath(*more.settingsTable, {0, 1});
        ASSERT_NE(more.bigModeLabel, nullptr);
        EXPECT_EQ(more.bigModeLabel->text(), shown) << mode;
    }
}

// The theme applies at the next start: the switch stores nothing until the restart is accepted,
// and a refusal puts it back.
TEST_F(MoreControllerTest, theThemeChangesOnlyWithTheRestart) {
    config->mode = 2;
    MoreController& more = tab();
    more.loadSettingsNib();
    settle();
    more.didSelectRowAtIndexPath(*more.settingsTable, {0, 1});
    ASSERT_NE(more.useNewThemeSwitch, nullptr);
    PostRecorder posts({note::saveConfigAndExit});
    // The toggle only puts up the question. Config keeps the old theme while the sheet is open, so
    // the running screens and the setting cannot disagree.
    more.useNewThemeSwitch->userToggle();
    EXPECT_FALSE(config->doUseNewTheme);
    answer(1);
    EXPECT_FALSE(more.useNewThemeSwitch->isOn());
    EXPECT_FALSE(config->doUseNewTheme);
    EXPECT_EQ(posts.count(note::saveConfigAndExit), 0u);
    more.useNewThemeSwitch->userToggle();
    answer(0);
    // Accepting stores the theme and asks for the save and exit in the same step, so that the next
    // start finds it in the file.
    EXPECT_TRUE(config->doUseNewTheme);
    EXPECT_EQ(posts.count(note::saveConfigAndExit), 1u);
    // Other editions have one theme and no row for it.
    this->more.reset();
    config->mode = 4;
    // The reference used above belonged to the tab just destroyed, so the new tab gets a name of
    // its own.
    MoreController& other = tab();
    other.loadSettingsNib();
    settle();
    other.didSelectRowAtIndexPath(*other.settingsTable, {0, 1});
    EXPECT_NE(other.bigModeLabel, nullptr);
    EXPECT_EQ(other.useNewThemeSwitch, nullptr);
}

} // namespace

namespace {

// Each edition group has its own About title; free editions show no contact, paid ones the
// address their feedback goes to.
TEST_F(MoreControllerTest, theAboutPageNamesTheEditionAndItsContacts) {
    struct Case {
        int32_t mode;
        const char* title;
        const char* address; // nullptr: the address is hidden
        bool emailButton, webButton;
    };
    // Mode 5 is the mixed case: no address and no mail button, yet the web button with its label.
    // In mode 9 no group applies, so the controls keep the state of the interface file and the
    // labels stay empty.
    const Case cases[] = {
        {0, "Zirezudiz Pedometer Free", nullptr, false, false},
        {3, "Stridebar GPS Free", nullptr, false, false},
        {7, "Zirezudiz Pedometer Partner Edition", nullptr, false, false},
        {2, "Stridebar GPS", "stridebar@zirezudiz.com", true, true},
        {4, "Stridebar GPS", "stridebar@zirezudiz.com", true, true},
        {6, "Stridebar GPS", "stridebar@zirezudiz.com", true, true},
        {1, "Zirezudiz Pedometer", "support@zirezudiz.com", true, true},
        {5, "Zirezudiz Pedometer", nullptr, false, true},
        // No edition: the page keeps what its interface file shows.
        {9, "", "", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        more.reset();
        config->mode = c.mode;
        tab().popToAbout();
        ASSERT_NE(more->appTitleLabel, nullptr);
        // The title is compared in each case, so an edition that slipped into another group would
        // show up here even if both groups offer the same buttons.
        EXPECT_EQ(more->appTitleLabel->text(), c.title);
        EXPECT_EQ(more->appEmailLabel->isHidden(), c.address == nullptr);
        if (c.address) {
            EXPECT_EQ(more->appEmailLabel->text(), c.address);
        }
        EXPECT_EQ(!more->aboutEmailButton->isHidden(), c.emailButton);
        EXPECT_EQ(!more->aboutWebButton->isHidden(), c.webButton);
        EXPECT_EQ(!more->appWebLabel->isHidden(), c.webButton) << "the address goes with its button";
    }
}

// The page is filled each time it is about to show, not once at its load: what it names follows
// the settings of the moment it shows.
TEST_F(MoreControllerTest, theAboutPageIsFilledEachTimeItShows) {
    config->mode = 1;
    config->version = "1.0";
    MoreController& menu = tab();
    menu.popToAbout();
    ASSERT_NE(menu.appTitleLabel, nullptr);
    EXPECT_EQ(menu.appTitleLabel->text(), "Zirezudiz Pedometer");
    EXPECT_EQ(menu.appEmailLabel->text(), "support@zirezudiz.com");
    EXPECT_EQ(menu.versionLabel->text(), "Version 1.0");
    menu.popToRootViewControllerAnimated(false);

    // The tab is the same one all through, and only Config has changed. The new title, address and
    // version can therefore come only from filling the page again.
    config->mode = 4;
    config->version = "1.1";
    menu.popToAbout();
    EXPECT_EQ(menu.appTitleLabel->text(), "Stridebar GPS");
    EXPECT_EQ(menu.appEmailLabel->text(), "stridebar@zirezudiz.com");
    EXPECT_EQ(menu.versionLabel->text(), "Version 1.1");
    menu.popToRootViewControllerAnimated(false);

    // A paid edition has just shown its contacts, so the free one has to hide what is already
    // visible and not merely leave it unset.
    config->mode = 0;
    menu.popToAbout();
    EXPECT_EQ(menu.appTitleLabel->text(), "Zirezudiz Pedometer Free");
    EXPECT_TRUE(menu.appEmailLabel->isHidden());
    EXPECT_TRUE(menu.aboutWebButton->isHidden());
}

} // namespace

// Every control of a page shows between the navigation bar and the tab bar, and no text is cut:
// the social page's export address once sat half under the tab bar, and "Heartrate instead of
// avg. speed*:" ran under its switch. Walk-only and full editions, metric and imperial.
TEST_F(MoreControllerTest, everyPageFitsAboveTheTabBar) {
    // The screen under the navigation bar and above the tab bar.
    const double visibleHeight = 480.0 - 44.0 - 49.0;
    // The pages come from the three interface files, so the profile, the settings and the About
    // page have all been opened before this table is gone through.
    const std::pair<const char*, platform::ViewController * MoreController::*> pages[] = {
        {"me", &MoreController::mineSettingsController},
        {"desired weight", &MoreController::idealWeightSettingsController},
        {"desired sizes", &MoreController::idealSizesSettingsController},
        {"sounds", &MoreController::soundSettingsController},
        {"display", &MoreController::displaySettingsController},
        {"misc", &MoreController::startStopSettingsController},
        {"social", &MoreController::socialController},
        {"reset", &MoreController::resetSettingsController},
        {"about", &MoreController::aboutController},
    };
    // Values with many digits make the texts long, which is when they are cut or run under a
    // control: 92.35 kg is about 203.6 lb in the imperial round.
    config->updateWeight(92.35f);
    config->height = 1.93f;
    config->age = 44.0f;
    // The manual weight and the three marks bring out the buttons and labels that are hidden
    // otherwise. A control that does not show could not reveal that it has no room.
    config->idealWeightMode = 2;
    config->idealChestMode = config->idealWaistMode = config->idealHipsMode = true;
    for (int32_t mode : {4, 0, 1, 5}) {
        for (uint32_t units : {2u, 1u}) {
            SCOPED_TRACE(std::to_string(mode) + (units == 2 ? " metric" : " imperial"));
            config->mode = mode;
            config->metricMode = units;
            config->strideCalcMode = 1;
            more.reset();
            MoreController& more = tab();
            more.loadProfileNib();
            more.loadSettingsNib();
            settle();
            more.popToAbout();
            for (const auto& [name, page] : pages) {
                SCOPED_TRACE(name);
                ASSERT_NE(more.*page, nullptr);
                // Fills the page as if it were about to show, without pushing it, so the pages can
                // be measured one after the other from the same stack.
                more.willShowViewController(more, *(more.*page), false);
                platform::View& view = (more.*page)->view();
                // The view gets the room left between the bars, 480 - 44 - 49 = 387 points,
                // because a page that is not on screen has not been laid out by the navigation
                // controller.
                view.setFrame({0, 0, 320, visibleHeight});
                // Comparing with an empty list instead of counting makes a failure print the
                // problems themselves.
                EXPECT_EQ(pagefit::problems(view), std::vector<std::string>{});
            }
        }
    }
}

namespace {

// While either address is typed, both address fields lie clear of the keyboard and the page
// passes the layout check, which counts what the keyboard covers; once the keyboard goes, the
// page is as it was.
TEST_F(MoreControllerTest, theAddressesLieClearOfTheKeyboard) {
    MoreController& more = tab();
    // The tab needs a window here: the keyboard's frame and the fields' frames are compared in
    // window coordinates, and the layout check looks at the whole screen.
    platform::Window window;
    window.setRootViewController(&more);
    window.makeKeyAndVisible();
    more.loadSettingsNib();
    settle();
    more.didSelectRowAtIndexPath(*more.settingsTable, {0, 2});
    settle();
    ASSERT_EQ(more.topViewController(), more.socialController);
    struct Case {
        const char* picture;
        platform::TextField* MoreController::*field;
    };
    const Case cases[] = {{"social_share_keyboard", &MoreController::shareEmailField},
                          {"social_export_keyboard", &MoreController::exportEmailField}};
    const std::vector<platform::View*> page = more.socialController->view().subviews();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        // The place and the hidden state of each view are noted before the keyboard comes, as the
        // page may both move and hide views to make room.
        std::vector<std::pair<platform::Rect, bool>> before;
        for (const platform::View* view : page)
            before.emplace_back(view->frame(), view->isHidden());
        platform::TextField& field = *(more.*c.field);
        // A finger lifted inside the field starts the editing and so brings the keyboard, the way
        // a user would do it, instead of calling beginEditing.
        field.touchesEnded(platform::Touch({20, 10}, &field));
        ASSERT_TRUE(platform::Keyboard::shared().isVisible());
        // Both fields are tested whichever one is typed in. A field is clear when its lower edge
        // is no lower than the keyboard's upper edge.
        for (const platform::TextField* address : {more.shareEmailField, more.exportEmailField})
            EXPECT_LE(address->frameInWindow().maxY(), platform::Keyboard::kFrame.y());
        EXPECT_EQ(platform::Screen(window).layoutFaults(), std::vector<std::string>{});
        expectNoOverlappingLabels(window);
        writeScreen(window, c.picture);
        field.endEditing();
        EXPECT_FALSE(platform::Keyboard::shared().isVisible());
        // The list of views was taken once before the loop, so index i means the same view here as
        // when its frame was noted, even if the page changed the order.
        for (size_t i = 0; i < page.size(); ++i) {
            EXPECT_EQ(page[i]->frame(), before[i].first) << page[i]->className();
            EXPECT_EQ(page[i]->isHidden(), before[i].second) << page[i]->className();
        }
    }
    // The window is a local and goes at the end of this test, while the tab lives until TearDown,
    // so the two are parted here.
    window.setRootViewController(nullptr);
}

} // namespace

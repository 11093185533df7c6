#pragma once

// The More tab: a navigation stack over the root menu, with the My Profile and Settings tables,
// their settings pages, the About page and the actions behind its buttons (resets, rating, web
// site, feedback, sharing the application). Created once at start-up and kept for the run.
//
// The root menu, My Profile and Settings come from three interface files ("raz_More",
// "raz_MoreProfile", "raz_MoreSettings"), each loaded the first time its area opens, behind the
// shell's busy indicator and 0.2 s later, and kept for the run. A load is pending from the moment
// it is scheduled, so a second appearance or a double tap in those 0.2 s schedules nothing more.
// The other pages are built the first time they are opened and kept; each is filled from Config just
// before it shows (willShowViewController), and every edit writes Config at once: the shell saves
// the settings file. A page already on the stack is never pushed again, so a double tap cannot
// push one screen twice. The settings switches are rows of one table (MoreSettingRows.cpp), so
// what each does to Config reads in one place.

#include "model/Day.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DelayedCalls.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/mail/MailComposeViewController.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/InterfaceOwner.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "screens/more/KeyboardClearance.h"
#include "screens/more/MorePicker.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Config;
class TwitMessage;
class BMICalc;
namespace platform {
class WebView;
}
class RAZAccelSettingsController;
namespace platform {
class ImageView;
}
class RAZReportsAndExport;
class ExportRangePicker;
class GMPGPSSettingsController;

class MoreController : public platform::NavigationController,
                       public platform::NavigationControllerDelegate,
                       public platform::TableViewDataSource,
                       public platform::TableViewDelegate,
                       public platform::ActionSheetDelegate,
                       public platform::TextFieldDelegate,
                       public platform::InterfaceOwner {
public:
    MoreController(Config& config, TwitMessage* twitProcessor);
    ~MoreController() override;

    void deInit();

    // Return in an address field: the keyboard goes and the address is kept.
    bool textFieldShouldReturn(platform::TextField& field) override;

    // The adverts row: the pager is made once, by the shell (the advert screens sit beside this
    // one, not below it), and pushed each time.
    std::function<std::unique_ptr<platform::ViewController>()> makeAdvertController;
    void showAdsController();
    // The daily goal and the heart-rate sensor settings, made on first use and kept.
    std::function<std::unique_ptr<platform::ViewController>()> makeTodaysGoalController;
    std::function<std::unique_ptr<platform::ViewController>()> makeHeartrateController;
    std::unique_ptr<platform::ViewController> todaysGoalController;
    std::unique_ptr<platform::ViewController> heartrateMonitorSettingController;
    // The value pickers of the profile pages, made on first use and reused for every row of
    // their kind. A value is stored only when the wheel turns or Save is pressed: opening a
    // picker and leaving it keeps "not set" as it was.
    std::function<std::unique_ptr<MorePicker>()> makeWeightPicker;
    std::function<std::unique_ptr<MorePicker>()> makeLenghtPicker;
    std::function<std::unique_ptr<MorePicker>()> makeAgePicker;
    std::unique_ptr<MorePicker> weightPicker;
    std::unique_ptr<MorePicker> lenghtPicker;
    std::unique_ptr<MorePicker> agePicker;
    // The pickers' callbacks: each reads the value on its picker's wheel, stores it in Config and
    // refreshes what shows it. Without its picker, nothing happens.
    void saveIdealChestCallBack();
    void saveIdealWaistCallBack();
    void saveIdealHipsCallBack();
    void saveIdealWeightCallBack();
    void saveWeightCallBack();
    void saveWalkStrideCallBack();
    void saveJogStrideCallBack();
    void saveRunStrideCallBack();
    void saveMyHeightCallBack();
    void saveMyAgeCallBack();
    // Back to the desired-weight page, when it was made, without recording a weight.
    void cancelWeightPickerDelegate();
    // The range of stored days to remove, chosen on the Reset page; made on first use and kept.
    std::function<std::unique_ptr<MoreDateRange>()> makeDateRangePicker;
    // Handed to the export screen for its "Stats for period" range.
    std::function<std::unique_ptr<ExportRangePicker>(Config&)> makeExportRangePicker;
    std::unique_ptr<MoreDateRange> dateRangePicker;
    // Opens the range picker over the stored days; nothing opens when no day is stored.
    void chooseDaysToRemove();
    // The picker's action: asks before removing. Its dismiss button closes it.
    void purgeCollectedDataConfirm();
    void purgeCollectedDataDismiss();

    // ---- tables ----
    int numberOfSectionsInTableView(platform::TableView& table) override;
    int numberOfRowsInSection(platform::TableView& table, int section) override;
    std::unique_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& table,
                                                                   platform::IndexPath indexPath) override;
    double heightForRowAtIndexPath(platform::TableView&, platform::IndexPath) override { return 40.0; }
    double heightForHeaderInSection(platform::TableView&, int) override { return 30.0; }
    std::unique_ptr<platform::Label> viewForHeaderInSection(platform::TableView& table, int section) override;
    void didSelectRowAtIndexPath(platform::TableView& table, platform::IndexPath indexPath) override;
    // A cell the table has put by, or a new one: the three tables share one kind of cell.
    static std::unique_ptr<platform::TableViewCell> reuseCell(platform::TableView& table);

    // Texts of the My Profile rows.
    std::string desiredWeightText() const;
    std::string desiredSizesText() const;
    std::string todaysGoalText() const;

    // ---- loading ----
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    static constexpr double kNibLoadDelay = 0.2;
    // The delayed halves of the loads: each loads its file (once), applies its texts and takes the
    // busy indicator down.
    void loadNibBackground();
    // Lets the three interface files go with the pages made from them and the root menu's
    // sub-pages; the tab's own objects stay. At tear-down.
    void unloadNib();
    void loadProfileNibBackground();
    void loadSettingsNibBackground();
    bool isNibLoaded = false;
    bool isNibLoadedProfile = false;
    bool isNibLoadedSettings = false;
    bool isViewVisible = false;
    // Open the About page as soon as the root interface has loaded.
    bool doPopToAbout = false;

    // ---- pages ----
    // Open My Profile or Settings, loading their interface first when needed.
    void loadProfileNib();
    void loadSettingsNib();
    // Pushes the About page; before the root interface has loaded, once it has.
    void popToAbout();
    // The help pages of the interface file "raz_More", loaded with the first of them to open.
    // Each shows a bundled HTML page named by a localised text, loaded once and kept. The menu
    // opens only the weight-loss tips; the other three are there for a caller that wants them.
    enum class HelpPage { LoosingWeightTips, UserManual, DevicePlacementTips, Faq };
    void showHelpPage(HelpPage which);
    void showLoosingWeightTips() { showHelpPage(HelpPage::LoosingWeightTips); }
    void bindOutlets(platform::OutletBinder& binder) override;
    platform::ViewController* loosingWeightTipsController = nullptr;
    platform::NavigationItem* loosingWeightTipsTitle = nullptr;
    platform::WebView* loosingWeightTipsWebView = nullptr;
    platform::ViewController* userManualController = nullptr;
    platform::NavigationItem* userManualTitle = nullptr;
    platform::WebView* userManualWebView = nullptr;
    platform::ViewController* devicePlacementTipsController = nullptr;
    platform::NavigationItem* devicePlacementTipsTitle = nullptr;
    platform::WebView* devicePlacementTipsWebView = nullptr;
    platform::ViewController* faqController = nullptr;
    platform::NavigationItem* faqTitle = nullptr;
    platform::WebView* faqWebView = nullptr;
    // Pushes unless the screen is on the stack already; answers whether it pushed.
    bool pushOnce(platform::ViewController& screen);
    void willShowViewController(platform::NavigationController&, platform::ViewController& shown,
                                bool animated) override;
    // Hides the About page's e-mail and web labels and buttons.
    void hideContacts();

    // ---- edits ----
    void switchChanged(platform::Switch& sender);
    void segmentedControlChanged(platform::SegmentedControl& sender);
    void sliderChanged(platform::Slider& sender);
    void textFieldChanged(platform::TextField& sender);
    // While an address is typed, both address rows rise clear of the keyboard over the account
    // rows, and go back when it goes.
    void placeAddressesClearOfKeyboard();
    void updateAutolockValue();
    // The theme applies only at the next start: the switch asks first and stores nothing yet.
    void themeSwitchChanged();
    // "Big display mode: " and the name of what the meter's big display shows.
    std::string bigModeText() const;
    // Brings Config's idealWeight up to date with its mode.
    void recalculateIdealWeight();
    // Each fills its own page only: only the desired weight page works the desired weight out.
    void fillMePage();
    void fillDesiredWeightPage();
    void fillDesiredSizesPage();

    // ---- actions ----
    void buttonPressed(platform::Button& sender);
    // Same-named leaving actions: the addresses handed to the system browser, https only.
    std::string webSiteURL() const;
    std::string appStoreReviewURL() const;
    void didDismissWithButtonIndex(platform::ActionSheet& sheet, int buttonIndex) override;
    void openFeedbackMail();
    // Removes the stored days from `from` to `to`, both included, and says on the Reset page
    // whether every file went; answers how many day files stayed.
    size_t removeDays(CalendarDate first, CalendarDate last);
    void resetAllSettings();
    // Signing out is one routine whichever way it is reached: the stored sign-in goes from memory
    // and from the settings file at once, not at the next autosave.
    void signOutTwitter();
    void signOutFacebook();
    void needUpdateSocialSettings();
    // A touch that no control of the social page kept: a reset icon asks to sign out.
    void touchesEnded(const platform::Touch& touch) override;
    // Inside the view's frame size, edges included; a coordinate that is not a number is not.
    static bool checkTouchView(const platform::View* view, const platform::Touch& touch);
    // Starts a Twitter sign-in behind the busy indicator, or signs out when a token is stored.
    void configureTwitter();
    void twitterLoginFinihed();
    void twitterLoginCancelled();
    void fillSocialPage();

    Config& config;
    TwitMessage* twitProcessor;

    // Pages: the root menu made at construction, its table and the two tables' pages from the
    // interface files, the rest built on first use.
    std::unique_ptr<platform::ViewController> moreController; // the root menu
    platform::NavigationItem* navTitle = nullptr;
    platform::ViewController* myProfileController = nullptr;
    platform::NavigationItem* myProfileTitle = nullptr;
    platform::ViewController* settingsController = nullptr;
    platform::NavigationItem* settingsTitle = nullptr;
    platform::ViewController* soundSettingsController = nullptr; // from "raz_MoreSettings"
    platform::NavigationItem* soundSettingsTitle = nullptr;
    platform::Label* soundLabel = nullptr;
    platform::Label* buttonClicksLabel = nullptr;
    platform::Label* lockSoundLabel = nullptr;
    platform::Label* countStartLabel = nullptr;
    platform::Label* playCountdownLabel = nullptr;
    platform::Label* pacerSoundLabel = nullptr;
    platform::Label* pulseMeterSoundLabel = nullptr;
    platform::Switch* soundSwitch = nullptr;
    platform::Switch* buttonClicksSwitch = nullptr;
    platform::Switch* lockSoundSwitch = nullptr;
    platform::Switch* countStartSwitch = nullptr;
    platform::Switch* playCountdownSwitch = nullptr;
    platform::Switch* pacerSoundSwith = nullptr;
    platform::Switch* pulseMeterSoundSwith = nullptr;
    platform::ViewController* displaySettingsController = nullptr; // from "raz_MoreSettings"
    platform::NavigationItem* displaySettingsTitle = nullptr;
    platform::Label* showPaceLabel = nullptr;
    platform::Label* showBMILabel = nullptr;
    platform::Label* showHeartrateLabel = nullptr;
    platform::Label* showHeartrateDescLabel = nullptr;
    platform::Label* powerSaverLabel = nullptr;
    platform::Label* useNewThemeLabel = nullptr;
    platform::Label* unitsLabel = nullptr;
    platform::Switch* showPaceSwitch = nullptr;
    platform::Switch* showBMISwitch = nullptr;
    platform::Switch* showHeartrateSwitch = nullptr;
    platform::Switch* powerSaverSwitch = nullptr;
    platform::ViewController* startStopSettingsController = nullptr; // from "raz_MoreSettings"
    platform::NavigationItem* startStopSettingsTitle = nullptr;
    platform::Label* startOnLockLabel = nullptr;
    platform::Label* pauseOnUnlockLabel = nullptr;
    platform::Label* useAutoLockLable = nullptr;
    platform::Switch* startOnLockSwitch = nullptr;
    platform::Switch* pauseOnUnlockSwitch = nullptr;
    platform::Switch* autoLockSwitch = nullptr;
    platform::ViewController* socialController = nullptr; // from "raz_MoreSettings"
    platform::NavigationItem* socialTitle = nullptr;
    platform::Label* shareEmailLabel = nullptr;
    platform::Label* exportEmailLabel = nullptr;
    platform::ViewController* resetSettingsController = nullptr; // from "raz_MoreSettings"
    platform::NavigationItem* resetSettingsTitle = nullptr;
    // The Me, Desired weight and Desired sizes pages, from "raz_MoreProfile".
    platform::ViewController* mineSettingsController = nullptr;
    platform::NavigationItem* mineSettingsTitle = nullptr;
    platform::Label* isMenLabel = nullptr;
    platform::Label* strideDescLabel = nullptr;
    platform::ViewController* idealWeightSettingsController = nullptr;
    platform::NavigationItem* idealWeightSettingsTitle = nullptr;
    platform::ViewController* idealSizesSettingsController = nullptr;
    platform::NavigationItem* idealSizesSettingsTitle = nullptr;
    platform::Label* idealChestSwitchLabel = nullptr;
    platform::Label* idealWaistSwitchLabel = nullptr;
    platform::Label* idealHipsSwitchLabel = nullptr;
    platform::ViewController* aboutController = nullptr; // from "raz_More"
    platform::NavigationItem* aboutTitle = nullptr;
    platform::ImageView* aboutBg = nullptr;
    platform::Label* versionLabel = nullptr;
    platform::Label* rateDescLabel = nullptr;
    std::unique_ptr<RAZReportsAndExport> migrationController;
    std::unique_ptr<RAZAccelSettingsController> accelController;
    std::unique_ptr<GMPGPSSettingsController> gpsController;

    platform::TableView* mainView = nullptr;
    platform::TableView* myProfileTable = nullptr;
    platform::TableView* settingsTable = nullptr;

    // Controls of the pages (owned by their views once built).
    platform::SegmentedControl* isMenSwitch = nullptr;
    platform::SegmentedControl* strideCalcModeSwitch = nullptr;
    platform::SegmentedControl* metricModeSwitch = nullptr;
    platform::SegmentedControl* idealWeightModeSwitch = nullptr;
    platform::Label* currentWeightLabel = nullptr;
    platform::Label* bmiLabel = nullptr;
    platform::Label* idealPCBMILabel = nullptr;
    platform::Label* idealAutoWeightLabel = nullptr;
    platform::Label* idealPCWeightLabel = nullptr;
    platform::Label* idealWeightLabel = nullptr;
    platform::Label* myAgeLabel = nullptr;
    platform::Label* myHeightLabel = nullptr;
    platform::Label* walkStrideLabel = nullptr;
    platform::Label* jogStrideLabel = nullptr;
    platform::Label* runStrideLabel = nullptr;
    platform::Switch* idealChestModeSwitch = nullptr;
    platform::Switch* idealWaistModeSwitch = nullptr;
    platform::Switch* idealHipsModeSwitch = nullptr;
    platform::Label* idealChestLabel = nullptr;
    platform::Label* idealWaistLabel = nullptr;
    platform::Label* idealHipsLabel = nullptr;
    platform::Slider* autolockValueSlider = nullptr;
    platform::Label* autoLockValueLabel = nullptr;
    platform::Label* twitterStatusLabel = nullptr;
    platform::Label* faceBookStatusLabel = nullptr;
    // The reset icons are image views: their touches reach touchesEnded.
    platform::ImageView* twitterResetButton = nullptr;
    platform::Button* twitterAddButton = nullptr;
    platform::Button* faceBookAddButton = nullptr;
    platform::ImageView* faceBookResetButton = nullptr;
    platform::TextField* shareEmailField = nullptr;
    platform::TextField* exportEmailField = nullptr;
    platform::Button* aboutEmailButton = nullptr;
    platform::Button* aboutWebButton = nullptr;
    platform::Button* rateButton = nullptr;
    platform::Button* shareRecommendButton = nullptr;
    platform::Button* resetChestHistoryButton = nullptr;
    platform::Button* resetWaistHistoryButton = nullptr;
    platform::Button* resetHipsHistoryButton = nullptr;
    platform::Button* resetWeightHistoryButton = nullptr;
    platform::Button* resetAllSettingsButton = nullptr;
    platform::Button* resetCollectedDataButton = nullptr;
    platform::Label* resetResultLabel = nullptr;
    platform::Label* resetChestHistoryLabel = nullptr;
    platform::Label* resetWaistHistoryLabel = nullptr;
    platform::Label* resetHipsHistoryLabel = nullptr;
    platform::Label* resetWeightHistoryLabel = nullptr;
    platform::Label* resetAllSettingsLabel = nullptr;
    platform::Label* resetCollectedDataLabel = nullptr;
    platform::Label* rateLabel = nullptr;
    platform::Label* bigModeLabel = nullptr;
    // Kept hidden by the display page: neither has a text or an action of its own.
    platform::Button* bigModeButton = nullptr;
    platform::Label* usePowerSaverLabel = nullptr;
    platform::Label* appTitleLabel = nullptr;
    platform::Label* appEmailLabel = nullptr;
    platform::Label* appWebLabel = nullptr;
    // Asks for suggestions and translation corrections, except from users of the two languages
    // the application is written in.
    platform::Label* suggestionsLabel = nullptr;
    platform::Switch* useNewThemeSwitch = nullptr;
    platform::Button* setIdealWeightButton = nullptr;
    platform::Button* setCurrentWeightButton = nullptr;
    platform::Button* setChestButton = nullptr;
    platform::Button* setWaistButton = nullptr;
    platform::Button* setHipsButton = nullptr;
    platform::Button* setWalkStrideButton = nullptr;
    platform::Button* setJogStrideButton = nullptr;
    platform::Button* setRunStrideButton = nullptr;
    platform::Button* setMyHeightButton = nullptr;
    platform::Button* setMyAgeButton = nullptr;

    // Confirmation sheets, recognised by identity.
    std::unique_ptr<platform::ActionSheet> openWebSiteConfirm;
    std::unique_ptr<platform::ActionSheet> openAppStoreConfirm;
    std::unique_ptr<platform::ActionSheet> shareRecommendAction;
    std::unique_ptr<platform::ActionSheet> resetTwitterConfirm;
    std::unique_ptr<platform::ActionSheet> resetFacebookConfirm;
    std::unique_ptr<platform::ActionSheet> resetChestConfirm;
    std::unique_ptr<platform::ActionSheet> resetWaistConfirm;
    std::unique_ptr<platform::ActionSheet> resetHipsConfirm;
    std::unique_ptr<platform::ActionSheet> resetWeightConfirm;
    std::unique_ptr<platform::ActionSheet> resetAllSettingsConfirm;
    std::unique_ptr<platform::ActionSheet> resetCollectedDataConfirm;
    std::unique_ptr<platform::ActionSheet> newThemeConfirm;
    std::unique_ptr<platform::MailComposeViewController> feedbackComposer;

    // The dates of the stored days, newest first, today left out; read again after a removal.
    std::optional<std::vector<CalendarDate>> dayArchives;

private:
    void buildRoot();
    void fillResetPage();
    // Hands the switches of a page from an interface file to the settings rows they show.
    void adoptSwitchRows(platform::View& pageView, int pageId);
    // Takes a row that can never show in this run off its page; the rows below move up into its
    // place.
    void dropRow(platform::View& pageView, std::initializer_list<platform::View*> row);
    void fillAboutPage();
    void fillAboutTitleAndContacts();
    void fillSettingPage(int pageId);
    void showSheet(std::unique_ptr<platform::ActionSheet>& field,
                   std::unique_ptr<platform::ActionSheet> sheet);
    std::unique_ptr<platform::ActionSheet> confirmation(const std::string& title, const char* actionKey);
    void openURL(const std::string& url);
    // The picker buttons' branch of buttonPressed; answers whether the sender was one of them.
    bool openPicker(platform::Button& sender);
    void pushPicker(std::unique_ptr<MorePicker>& slot,
                    const std::function<std::unique_ptr<MorePicker>()>& make, MorePickerSetup setup);
    // Fills a page from Config again, as when it shows.
    void refreshPage(platform::ViewController* page);

    // Loads "raz_More" once; the help pages and the root table come with it.
    bool loadMoreInterface();
    std::string m_loading; // the interface file being loaded, for bindOutlets
    std::optional<platform::LoadedInterface> m_moreNib;
    std::optional<platform::LoadedInterface> m_profileNib;
    std::optional<platform::LoadedInterface> m_settingsNib;
    platform::DelayedCalls m_rootLoad;
    platform::DelayedCalls m_profileLoad;
    platform::DelayedCalls m_settingsLoad;
    std::unique_ptr<platform::ViewController> m_adverts;
    std::unique_ptr<platform::AlertView> m_alert;
    std::unique_ptr<BMICalc> bmiCalc;
    platform::ObserverToken m_socialObserver;
    std::vector<platform::ObserverToken> m_keyboardObservers;
    KeyboardClearance m_addressClearance;
    // Held only while a Twitter sign-in waits, so a later cancel elsewhere cannot reach it.
    platform::ObserverToken m_busyCancelledObserver;
    std::vector<std::pair<platform::Switch*, int>> m_switches; // switch and its row in the settings table
};

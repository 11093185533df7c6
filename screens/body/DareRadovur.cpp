// Construction, the interface load and unload, visibility and memory release.

#include "screens/body/DareRadovur.h"

#include "ads/banner/RAZBannerView.h"
#include "model/BMICalc.h"
#include "model/Config.h"
#include "model/NotificationNames.h"
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/mail/MailComposeViewController.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/OutletBinder.h"
#include "screens/body/BodyText.h"
#include "screens/workout/Graph.h"
#include "screens/workout/LenghtPicker.h"
#include "screens/workout/WeightPicker.h"

// Runs the life of the Body tab's interface: the root controller is pushed once, while the views
// it shows are loaded late and can be dropped and loaded again. An appearance either redraws from
// Config or asks for the load, which binds the outlets, adds the graphs and ends in refresh.
// Memory warnings and entering the background go through releaseMemory to unloadNib while the tab
// is off screen. isNibLoaded tells the two states apart, and bodyController outlives both. The
// outlets are plain pointers, null until a load binds them.
DareRadovur::DareRadovur(Config& config_, TwitMessage* twitProcessor_)
    : config(config_), twitProcessor(twitProcessor_),
      bodyController(std::make_unique<platform::ViewController>()) {
    auto& center = platform::NotificationCenter::defaultCenter();
    for (auto name : {platform::ApplicationNotifications::kDidReceiveMemoryWarning,
                      platform::ApplicationNotifications::kDidEnterBackground})
        m_observers.push_back(center.addObserver(this, name, [this](auto&) { releaseMemory(); }));
    navigation = &bodyController->navigationItem();
    pushViewController(*bodyController, false);
    setDelegate(this);
}

// The observers go first, so no notification can call releaseMemory on a half-destroyed tab. The
// delegate is cleared before unloadNib, whose changes to the stack could otherwise be reported to
// this object during its teardown.
DareRadovur::~DareRadovur() {
    m_observers.clear();
    setDelegate(nullptr);
    unloadNib();
}

void DareRadovur::viewWillAppear(bool animated) {
    NavigationController::viewWillAppear(animated);
    if (isNibLoaded) {
        refresh();
        return;
    }
    m_nibLoad.startOnce([this] { loadNibBackground(); });
}

void DareRadovur::viewDidAppear(bool animated) {
    NavigationController::viewDidAppear(animated);
    isViewVisible = true;
}

void DareRadovur::viewWillDisappear(bool animated) {
    isViewVisible = false;
    // The shared banner leaves with the tab when it sits in this tab's holder; a banner that sits
    // nowhere matches a tab without a holder, and is switched off all the same.
    if (auto* banner = config.banner.as<RAZBannerView>(); banner && banner->superview() == bannerView)
        banner->attachTo(nullptr);
    NavigationController::viewWillDisappear(animated);
}

// Called for both notifications set up in the constructor. The recorded values live in Config, and
// the next viewWillAppear finds isNibLoaded false and asks for the load again.
void DareRadovur::releaseMemory() {
    if (!isViewVisible)
        unloadNib();
}

// Ties names in the interface to members by reference, so that the load can fill them; a renamed
// member must keep its string.
void DareRadovur::bindOutlets(platform::OutletBinder& b) {
    b.outlet("mainView", mainView);
    b.outlet("bg", bg);
    b.outlet("bodyShape", bodyShape);
    b.outlet("descLabel", descLabel);
    b.outlet("idealDescLabel", idealDescLabel);
    b.outlet("bmiLabel", bmiLabel);
    b.outlet("bmiDescLabel", bmiDescLabel);
    b.outlet("chestGraphView", chestGraphView);
    b.outlet("waistGraphView", waistGraphView);
    b.outlet("hipsGraphView", hipsGraphView);
    b.outlet("weightGraphView", weightGraphView);
    b.outlet("chestGraphDesc", chestGraphDesc);
    b.outlet("waistGraphDesc", waistGraphDesc);
    b.outlet("hipsGraphDesc", hipsGraphDesc);
    b.outlet("weightGraphDesc", weightGraphDesc);
    b.outlet("chestGraphMaxLabel", chestGraphMaxLabel);
    b.outlet("chestGraphMinLabel", chestGraphMinLabel);
    b.outlet("waistGraphMaxLabel", waistGraphMaxLabel);
    b.outlet("waistGraphMinLabel", waistGraphMinLabel);
    b.outlet("hipsGraphMaxLabel", hipsGraphMaxLabel);
    b.outlet("hipsGraphMinLabel", hipsGraphMinLabel);
    b.outlet("weightGraphMaxLabel", weightGraphMaxLabel);
    b.outlet("weightGraphMinLabel", weightGraphMinLabel);
    b.outlet("chestButton", chestButton);
    b.outlet("waistButton", waistButton);
    b.outlet("hipsButton", hipsButton);
    b.outlet("weightButton", weightButton);

    b.outlet("reportController", reportController);
    b.outlet("reportTitle", reportTitle);
    b.outlet("reportButton", reportButton);
    b.outlet("exportButton", exportButton);
    b.outlet("reportSizeUnitsLabel", reportSizeUnitsLabel);
    b.outlet("reportWeightUnitsLabel", reportWeightUnitsLabel);
    b.outlet("reportChestLabel", reportChestLabel);
    b.outlet("reportWaistLabel", reportWaistLabel);
    b.outlet("reportHipsLabel", reportHipsLabel);
    b.outlet("reportWeightLabel", reportWeightLabel);
    b.outlet("reportNowLabel", reportNowLabel);
    b.outlet("report7daysLabel", report7daysLabel);
    b.outlet("report30daysLabel", report30daysLabel);
    b.outlet("report90daysLabel", report90daysLabel);
    b.outlet("reportShareDescLabel", reportShareDescLabel);
    static constexpr const char* kSeries[] = {"Chest", "Waist", "Hips", "Weight"};
    static constexpr const char* kColumns[] = {"Now", "7days", "30days", "90days"};
    // Builds the sixteen outlet names from the two tables: s = 1 and c = 2 give
    // "reportWaistValue30days", bound to reportValues[Waist][Days30]. The tables must keep the
    // order of the Series and Column enums, or a cell would show another cell's figure.
    for (size_t s = 0; s < SeriesCount; ++s)
        for (size_t c = 0; c < ColumnCount; ++c)
            b.outlet(std::string("report") + kSeries[s] + "Value" + kColumns[c], reportValues[s][c]);

    // The action name is registered twice because controls and bar buttons are separate sender
    // types; both are passed on by address to the one buttonPressed.
    b.action("buttonPressed", [this](platform::Control& sender) { buttonPressed(&sender); });
    b.itemAction("buttonPressed", [this](platform::BarButtonItem& sender) { buttonPressed(&sender); });
}

namespace {

void setText(platform::Label* label, const std::string& text) {
    if (label)
        label->setText(text);
}

} // namespace

// Fills the tab in a fixed order: outlets, graphs and fixed texts, the root's hosted view, and
// last refresh, which draws into them. A call while the interface is loaded returns at once, so
// graphs and banner holder are not added twice.
void DareRadovur::loadNibBackground() {
    if (isNibLoaded)
        return;
    auto loaded = platform::InterfaceLoader::load("raz_DareRadovur", *this);
    if (!loaded) {
        // Without its interface the tab stays empty; the overlay must not stay up.
        platform::warn("raz_DareRadovur: " + loaded.error().message);
        platform::post(note::hideBusyIndicator);
        return;
    }
    // m_nib has to stay for as long as the outlets are used; unloadNib clears them before it
    // resets this.
    m_nib = std::move(*loaded);
    isNibLoaded = true;
    if (config.doUseNewTheme && bg)
        bg->setImage(platform::Image::imageNamed("raz_stridebar_body_background.png"));
    navigationBar().setBarStyle(platform::NavigationBar::Style::Black);
    navigation->title = bodyText("body__ Body_tracker");
    setText(descLabel, bodyText("body__ Tap any graph to\nenter update"));

    // Pairs each holder with the address of the member that will point to its graph, so one loop
    // can create all four. kGraphNames must follow the same order.
    const std::pair<platform::View*, Graph**> graphs[] = {{chestGraphView, &chestGraph},
                                                          {waistGraphView, &waistGraph},
                                                          {hipsGraphView, &hipsGraph},
                                                          {weightGraphView, &weightGraph}};
    static constexpr const char* kGraphNames[] = {"chestGraph", "waistGraph", "hipsGraph", "weightGraph"};
    for (size_t i = 0; i < std::size(graphs); ++i) {
        auto [holder, member] = graphs[i];
        // A holder missing from the interface leaves its graph member null, and refreshGraph then
        // skips that series.
        if (!holder)
            continue;
        auto graph = std::make_unique<Graph>(platform::Rect{{0, 0}, holder->frame().size});
        graph->setAccessibilityIdentifier(kGraphNames[i]);
        // -1 marks a value as not set. refreshGraph puts the same mark back in max and min before
        // it prepares the data, and in desired when no desired value is on.
        graph->max = -1.0f;
        graph->min = -1.0f;
        graph->desired = -1.0f;
        graph->gridStep = -1.0f;
        graph->xStep = 6.0f;
        graph->setOpaque(false);
        *member = holder->addSubview(std::move(graph));
        // The holder now owns the graph and the member merely points to it. Sent to the back, it
        // is drawn beneath whatever else the holder contains.
        holder->sendSubviewToBack(**member);
    }

    const std::pair<platform::Label*, const char*> headers[] = {
        {reportChestLabel, "body__ Chest"},
        {reportWaistLabel, "body__ Waist"},
        {reportHipsLabel, "body__ Hips"},
        {reportWeightLabel, "body__ Weight"},
        {reportNowLabel, "body__ Now"},
        {report7daysLabel, "body__ 7\ndays"},
        {report30daysLabel, "body__ 30\ndays"},
        {report90daysLabel, "body__ 90\ndays"},
        {reportShareDescLabel, "body__ Tap any value, row or column to share it"},
    };
    for (auto [label, key] : headers)
        setText(label, bodyText(key));
    if (reportButton)
        reportButton->setTitle(bodyText("body__ Report"));
    if (exportButton)
        exportButton->setTitle(bodyText("body__ Export"));
    if (reportTitle)
        reportTitle->title = bodyText("body__ Report");

    bodyController->setHostedView(mainView);
    navigation->leftBarButtonItem = reportButton;
    // Modes 0 and 3 get a 320 by 50 holder for the banner. In other modes bannerView stays null.
    if (mainView && (config.mode == 0 || config.mode == 3)) {
        auto holder = std::make_unique<platform::View>(platform::Rect{{0, 0}, {320, 50}});
        holder->setAccessibilityIdentifier("bannerView");
        bannerView = mainView->addSubview(std::move(holder));
    }
    platform::post(note::hideBusyIndicator);
    refresh();
}

// Can also run when nothing is loaded, as the pointers are tested or merely set to null. The order
// matters: controllers leave the stack, views are detached, pointers are cleared, and the
// interface itself goes last.
void DareRadovur::unloadNib() {
    // Screens about to be dropped leave the stack first, without transitions. Left on it, the
    // report or a picker would be freed while the stack still shows it, and its taps would reach
    // the screens loaded next; the tab comes back on its first screen instead.
    if (lenghtPicker)
        forgetViewController(*lenghtPicker);
    if (weightPicker)
        forgetViewController(*weightPicker);
    if (reportController)
        forgetViewController(*reportController);
    shareAction.reset();
    // The graphs belong to their holders, so the pointers are cleared without deleting anything.
    chestGraph = waistGraph = hipsGraph = weightGraph = nullptr;
    bmiCalc.reset();
    lenghtPicker.reset();
    weightPicker.reset();
    // The root controller outlives the interface, so it must let go of the view and the bar button
    // before they are freed.
    if (bodyController) {
        bodyController->setHostedView(nullptr);
        bodyController->navigationItem().leftBarButtonItem = nullptr;
    }
    mainView = nullptr;
    bg = bodyShape = nullptr;
    descLabel = idealDescLabel = bmiLabel = bmiDescLabel = nullptr;
    chestGraphView = waistGraphView = hipsGraphView = weightGraphView = nullptr;
    chestGraphDesc = waistGraphDesc = hipsGraphDesc = weightGraphDesc = nullptr;
    chestGraphMaxLabel = chestGraphMinLabel = waistGraphMaxLabel = waistGraphMinLabel = nullptr;
    hipsGraphMaxLabel = hipsGraphMinLabel = weightGraphMaxLabel = weightGraphMinLabel = nullptr;
    chestButton = waistButton = hipsButton = weightButton = nullptr;
    reportController = nullptr;
    reportTitle = nullptr;
    reportButton = exportButton = nullptr;
    reportSizeUnitsLabel = reportWeightUnitsLabel = nullptr;
    reportChestLabel = reportWaistLabel = reportHipsLabel = reportWeightLabel = nullptr;
    reportNowLabel = report7daysLabel = report30daysLabel = report90daysLabel = reportShareDescLabel =
        nullptr;
    reportValues = {};
    bannerView = nullptr;
    // Comes after the outlets are cleared, so that they are not left pointing into a freed
    // interface.
    m_nib.reset();
    isNibLoaded = false;
}

#pragma once

// The Body tracker tab: a navigation stack over four body series kept in Config (chest, waist,
// hips, weight), one value a day, oldest first.
//
//   root     one small graph per series with its value or a hint, the BMI line, a silhouette
//   report   the latest values and their changes over 7, 30 and 90 days; a tap on a row, a
//            column or a cell shares what it shows
//   pickers  the shared weight and length pickers, pushed to record today's value
//
// Created once by the shell. The interface "raz_DareRadovur" is loaded 0.2 s after the first
// appearance, behind the busy overlay, and dropped again on a memory warning or on entering the
// background while the tab is not on screen. Every appearance of the root screen and every save
// redraws it from Config; the report is worked out anew each time it is pushed. Config is saved
// by the shell, never here.
//
// Sharing goes through the one TwitMessage: a tap stores the text and shows a sheet; the sheet's
// answer posts the text that sheet showed. The export mails the four series as CSV files
// (BodyCsv.h) through the mail composer.

#include "platform/foundation/DelayedCalls.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/InterfaceOwner.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "screens/workout/DelayedNibLoad.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class BMICalc;
class Config;
class Graph;
class LenghtPicker;
class TwitMessage;
class WeightPicker;

namespace platform {
class MailComposeViewController;
class Touch;
} // namespace platform

class DareRadovur : public platform::NavigationController,
                    public platform::NavigationControllerDelegate,
                    public platform::ActionSheetDelegate,
                    public platform::AlertViewDelegate,
                    public platform::InterfaceOwner {
public:
    enum Series { Chest, Waist, Hips, Weight, SeriesCount };
    enum Column { Now, Days7, Days30, Days90, ColumnCount };

    DareRadovur(Config& config, TwitMessage* twitProcessor);
    ~DareRadovur() override;

    void deInit() {}

    // Life cycle and interface.
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) override { return orientation == 1; }
    void loadNibBackground();
    void unloadNib();
    void releaseMemory();
    void bindOutlets(platform::OutletBinder& binder) override;

    // The root screen.
    void refresh();
    void saveWeightCallBack();
    void saveChestCallBack();
    void saveWaistCallBack();
    void saveHipsCallBack();
    void cancelDelegate();

    // Buttons: the four series, the report and the export.
    void buttonPressed(const void* sender);

    // The value in effect at the end of the local calendar day `days` days before today: the
    // last entry dated on or before that day, or the oldest entry when every one is later (see
    // BodyHistory.h); none when the series is empty.
    std::optional<float> getChestHistory(uint32_t days) const;
    std::optional<float> getWaistHistory(uint32_t days) const;
    std::optional<float> getHipsHistory(uint32_t days) const;
    std::optional<float> getWeightHistory(uint32_t days) const;

    // The report.
    void willShowViewController(platform::NavigationController&, platform::ViewController& controller,
                                bool animated) override;
    void fillReport();

    // Sharing from the report.
    void touchesEnded(const platform::Touch& touch) override;
    static bool checkTouchView(const platform::View& view, const platform::Touch& touch);
    void didDismissWithButtonIndex(platform::ActionSheet& sheet, int buttonIndex) override;
    // The alert's variant stays visible beside the sheet's (calls through the delegate reach it either way).
    using platform::AlertViewDelegate::didDismissWithButtonIndex;

    // The CSV export by mail.
    void exportData();
    void exportDataBackground();

    Config& config;
    TwitMessage* twitProcessor;

    std::unique_ptr<platform::ViewController> bodyController;
    platform::NavigationItem* navigation = nullptr;
    bool isNibLoaded = false;
    bool isViewVisible = false;
    platform::View* bannerView = nullptr;
    std::unique_ptr<BMICalc> bmiCalc;
    std::unique_ptr<LenghtPicker> lenghtPicker;
    std::unique_ptr<WeightPicker> weightPicker;

    // The four graphs, placed in their holders by the interface load.
    Graph* chestGraph = nullptr;
    Graph* waistGraph = nullptr;
    Graph* hipsGraph = nullptr;
    Graph* weightGraph = nullptr;

    // Outlets of the root screen.
    platform::View* mainView = nullptr;
    platform::ImageView* bg = nullptr;
    platform::ImageView* bodyShape = nullptr;
    platform::Label *descLabel = nullptr, *idealDescLabel = nullptr, *bmiLabel = nullptr,
                    *bmiDescLabel = nullptr;
    platform::View *chestGraphView = nullptr, *waistGraphView = nullptr, *hipsGraphView = nullptr,
                   *weightGraphView = nullptr;
    platform::Label *chestGraphDesc = nullptr, *waistGraphDesc = nullptr, *hipsGraphDesc = nullptr,
                    *weightGraphDesc = nullptr;
    platform::Label *chestGraphMaxLabel = nullptr, *chestGraphMinLabel = nullptr,
                    *waistGraphMaxLabel = nullptr, *waistGraphMinLabel = nullptr,
                    *hipsGraphMaxLabel = nullptr, *hipsGraphMinLabel = nullptr,
                    *weightGraphMaxLabel = nullptr, *weightGraphMinLabel = nullptr;
    platform::Button *chestButton = nullptr, *waistButton = nullptr, *hipsButton = nullptr,
                     *weightButton = nullptr;

    // Outlets of the report screen.
    platform::ViewController* reportController = nullptr;
    platform::NavigationItem* reportTitle = nullptr;
    platform::BarButtonItem* reportButton = nullptr;
    platform::BarButtonItem* exportButton = nullptr;
    platform::Label *reportSizeUnitsLabel = nullptr, *reportWeightUnitsLabel = nullptr;
    platform::Label *reportChestLabel = nullptr, *reportWaistLabel = nullptr, *reportHipsLabel = nullptr,
                    *reportWeightLabel = nullptr;
    platform::Label *reportNowLabel = nullptr, *report7daysLabel = nullptr, *report30daysLabel = nullptr,
                    *report90daysLabel = nullptr, *reportShareDescLabel = nullptr;
    // The sixteen cells by series (chest, waist, hips, weight) and column (now, 7, 30, 90 days).
    std::array<std::array<platform::Label*, ColumnCount>, SeriesCount> reportValues{};

    std::unique_ptr<platform::ActionSheet> shareAction;
    std::unique_ptr<platform::AlertView> noMailAlert;
    std::unique_ptr<platform::MailComposeViewController> mailComposer;

private:
    struct SeriesView;
    SeriesView seriesView(Series series);
    void refreshGraph(Series series);
    void refreshLabels(Series series);
    void refreshBMI();
    void openLengthPicker(Series series);
    void openWeightPicker();
    void saveLength(Series series);
    void pushUnlessShown(platform::ViewController& controller);
    void share(size_t area);

    std::vector<platform::ObserverToken> m_observers;
    platform::DelayedCalls m_later;
    std::optional<platform::LoadedInterface> m_nib;
    DelayedNibLoad m_nibLoad;
    // The text the share sheet on show quoted; its answer posts exactly that.
    std::string m_sheetMessage;
};

#pragma once

// The export screen: information on the Summit edition, the numbered migration steps, and the
// advanced export of all stored days, of a date range, or of the body measurements. A day
// export is a zip archive of the day files ("<first>-<last>.kztw"), a body export an XML
// property list ("DareRadovurData.kztb"); either goes by e-mail or to another application.
//
// Export files are made in a private (0700) folder of their own, which is removed once the mail
// composer or the open-in menu is done with it. Every failure is shown: an empty range, a file
// that could not be written (its partial file removed), a mail that failed.

#include "model/Day.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Expected.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/mail/MailComposeViewController.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/InterfaceOwner.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "sharing/DocumentInteractionController.h"
#include "sharing/ExportRangePicker.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Config;
namespace platform {
class AlertView;
class DelayedCalls;
class ImageView;
} // namespace platform

class RAZReportsAndExport : public platform::ViewController,
                            private platform::TableViewDataSource,
                            private platform::TableViewDelegate,
                            private platform::ActionSheetDelegate,
                            private platform::MailComposeViewControllerDelegate,
                            private DocumentInteractionControllerDelegate,
                            private platform::InterfaceOwner {
public:
    enum Destination { kEmail = 1, kOtherApp = 2 };
    enum class Row {
        Info,
        Download,
        ExportHistory,
        ExportBody,
        StartUsing,
        AllStats,
        StatsForPeriod,
        BodyData
    };
    struct Section {
        std::string header;
        std::vector<std::pair<Row, std::string>> rows;
    };
    // Every header is this high; the information row is as high as its wrapped description.
    static constexpr double kHeaderHeight = 40;

    explicit RAZReportsAndExport(Config& config);
    ~RAZReportsAndExport() override;

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void refreshView();
    void releaseMemory();
    void unloadNib();

    void showBinaryExportDestination();
    void showBodyExportDestination();
    void binaryExportGenerate();
    void binaryExportDismiss();

    void processBinaryExportWithDestination(int destination);
    void exportBinary(int destination);
    platform::Expected<std::string> archiveBinaryToFileInPath(const std::optional<std::string>& folder);
    void exportBinaryToEmail(const std::string& path);
    void exportBinaryToOtherApp(const std::string& path);
    void processBodyExportWithDestination(int destination);
    platform::Expected<std::string> archiveBodyToFileInPath(const std::optional<std::string>& folder);
    void exportBodyToEmail(const std::string& path);
    void exportBodyToOtherApp(const std::string& path);

    static std::string summitStoreAddress();
    // Removes the private export folders a run that ended before its export did left in the
    // home's temporary folder; called at launch, when no export is under way.
    static void removeLeftoverExportFolders();

    // The table the user sees, the same model the cells are made from.
    const std::vector<Section>& tableData() const { return m_tableData; }
    platform::TableView* table() const { return m_table; }
    bool selectRow(Row row);

    Config& config;
    int migrationSection = -1;
    int binaryExportSection = -1;
    std::vector<CalendarDate> dayArchives;
    // The range picked, as the calendar dates the user saw: an instant would name another date
    // once the time zone changes before the export is written.
    CalendarDate binaryExportStart;
    CalendarDate binaryExportEnd;
    bool doExportToSummit = false;
    bool isNibLoaded = false;
    bool isViewVisible = false;
    std::unique_ptr<platform::ActionSheet> binaryExportDestination;
    std::unique_ptr<platform::ActionSheet> bodyExportDestination;
    std::unique_ptr<DocumentInteractionController> binaryInteractionController;
    std::unique_ptr<DocumentInteractionController> bodyInteractionController;
    // Made on first use of "Stats for period" by the factory; without one the row does nothing.
    std::function<std::unique_ptr<ExportRangePicker>(Config&)> makeDateRangePicker;
    std::unique_ptr<ExportRangePicker> dateRangePicker;
    std::unique_ptr<platform::MailComposeViewController> mailComposer;
    // The information row and its parts, from the interface file; null while it is unloaded.
    platform::TableViewCell* infoCell = nullptr;
    platform::ImageView* iconImageView = nullptr;
    platform::Label* descLabel = nullptr;

private:
    bool hasBodyData() const;
    platform::ViewController* modalHost() const;
    void alert(const std::string& title, const std::string& message, const std::string& button);
    void mailFile(const std::string& path, const std::string& text, const std::string& subject,
                  const std::string& mimeType);
    bool handOver(std::unique_ptr<DocumentInteractionController>& slot, const std::string& path,
                  bool dayArchive);
    // Drops a hand-over; one whose menu is still open takes its export folder with it.
    void dropHandOver(std::unique_ptr<DocumentInteractionController>& slot);
    static void removeExportFolder(const std::string& path);
    void listStoredDays();
    // The model's row of the screen's own table, or null.
    const std::pair<Row, std::string>* rowAt(const platform::TableView& table,
                                             platform::IndexPath indexPath) const;
    void bindOutlets(platform::OutletBinder& binder) override;
    // Wraps the description to its label's width and makes the information row as high as it needs.
    void layoutDescription();

    int numberOfSectionsInTableView(platform::TableView&) override;
    int numberOfRowsInSection(platform::TableView&, int section) override;
    std::unique_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView&,
                                                                   platform::IndexPath indexPath) override;
    platform::TableViewCell* keptCellForRowAtIndexPath(platform::TableView&,
                                                       platform::IndexPath indexPath) override;
    double heightForRowAtIndexPath(platform::TableView&, platform::IndexPath indexPath) override;
    std::string titleForHeaderInSection(platform::TableView&, int section) override;
    std::unique_ptr<platform::Label> viewForHeaderInSection(platform::TableView&, int section) override;
    double heightForHeaderInSection(platform::TableView&, int section) override;
    void didSelectRowAtIndexPath(platform::TableView&, platform::IndexPath indexPath) override;
    void didDismissWithButtonIndex(platform::ActionSheet& sheet, int buttonIndex) override;
    void didFinishWithResult(platform::MailComposeViewController& controller,
                             platform::MailComposeResult result, const platform::Error* error) override;
    void documentInteractionControllerWillPresentOpenInMenu(DocumentInteractionController&) override;
    void documentInteractionControllerDidDismissOpenInMenu(DocumentInteractionController&) override;

    std::vector<Section> m_tableData;
    // The interface file's objects while it is loaded; the outlets point into them.
    std::optional<platform::LoadedInterface> m_nib;
    platform::View* m_rootView = nullptr;
    platform::TableView* m_table = nullptr;
    std::vector<std::unique_ptr<platform::AlertView>> m_alerts;
    std::unique_ptr<platform::DelayedCalls> m_later;
    std::vector<platform::ObserverToken> m_observers;
    // The export file the mail composer holds; its folder goes when the composer is done.
    std::string m_pendingExport;
};

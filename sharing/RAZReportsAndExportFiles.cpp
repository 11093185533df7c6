// The export screen's files: the day archive and the body-data property list, and their way
// out by e-mail or to another application.

#include "model/Config.h"
#include "model/Day.h"
#include "model/NotificationNames.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DelayedCalls.h"
#include "platform/foundation/FileFaults.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/FileJournal.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/AlertView.h"
#include "sharing/ExportDateFormat.h"
#include "sharing/RAZReportsAndExport.h"
#include "sharing/zip/ZPFileArchive.h"

#include <cctype>
#include <filesystem>

namespace {

std::string localized(const std::string& key) {
    return platform::Bundle::main().localizedStringForKey(key, "");
}

// Codes of the errors the archive methods return. exportBinary() turns the first into "Nothing to
// export yet" and treats the others as a failed write.
constexpr int kNothingToExport = 1;
constexpr int kWriteFailed = 2;

// A folder given by the caller is used as it is; otherwise a temporary one is created. The result
// can be empty, which callers must check before building a path. Whoever passed a folder keeps it:
// the failure paths remove only folders made here.
std::optional<std::string> exportFolder(Config& config, const std::optional<std::string>& folder) {
    return folder ? folder : config.createTemporaryDirectory();
}

// An empty vector gives an empty array, not a missing one, which keeps the positions in the body
// file fixed.
template <typename T> platform::Array arrayOf(const std::vector<T>& values) {
    platform::Array out;
    for (const T& value : values)
        out.emplace_back(value);
    return out;
}

// "0C1F...-...": 36 upper-case hexadecimal digits and dashes, as the export names its folders.
bool isUuidName(const std::string& name) {
    if (name.size() != 36)
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // The dashes stand after 8, 4, 4 and 4 digits, at positions 8, 13, 18 and 23, leaving 12
        // digits at the end. Lower-case digits are refused, so folders named that way are left
        // alone.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

// "/tmp/X/a.kztw" gives "a.kztw"; a path without a slash is returned whole. The mail attachment
// gets its name this way, without the folder.
std::string lastPathComponent(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// --- Day archive ---

void RAZReportsAndExport::processBinaryExportWithDestination(int destination) {
    config.busyLabelTop = localized("RAZReportsAndExport Compressing data");
    config.busyLabelBottom = localized("RAZReportsAndExport Please wait...");
    platform::post(note::showBusyIndicator);
    // Returns to the caller before any archiving, which leaves the busy indicator 0.2 seconds to
    // appear; exportBinary() then does its work in one go. The waiting call captures this, so the
    // destructor has to cancel it.
    m_later->performAfterDelay(0.2, [this, destination] { exportBinary(destination); });
}

void RAZReportsAndExport::exportBinary(int destination) {
    platform::post(note::stop);
    auto path = archiveBinaryToFileInPath(std::nullopt);
    // Posted before the result is looked at, so the indicator goes away on failure as well as on
    // success.
    platform::post(note::hideBusyIndicator);
    if (!path) {
        alert("RAZReportsAndExport Error",
              localized(path.error().code == kNothingToExport
                            ? "RAZReportsAndExport Nothing to export yet"
                            : "RAZReportsAndExport The export file could not be written"),
              "RAZReportsAndExport Dismiss");
        return;
    }
    if (destination == kEmail)
        exportBinaryToEmail(*path);
    else
        exportBinaryToOtherApp(*path);
}

platform::Expected<std::string>
RAZReportsAndExport::archiveBinaryToFileInPath(const std::optional<std::string>& given) {
    // The days are listed again instead of trusting the list from the tap, as time has passed
    // since then. A range that ends with the day in progress needs that day saved first, or the
    // archive would carry an older state of it.
    if (binaryExportEnd == Day::inProgress()) {
        if (config.day)
            config.day->save();
        dayArchives = Day::readDaysArchivesFull();
    } else {
        dayArchives = Day::readDaysArchives();
    }
    std::vector<CalendarDate> taken;
    // Walks the newest-first list backwards, so the archive gets its days in calendar order. Both
    // ends count: from Mar 9, Mar 5, Mar 1 with the range Mar 1 to Mar 5, taken becomes Mar 1, Mar
    // 5.
    for (auto day = dayArchives.rbegin(); day != dayArchives.rend(); ++day) {
        if (*day >= binaryExportStart && *day <= binaryExportEnd)
            taken.push_back(*day);
    }
    // Tested before a folder is created, so an empty range leaves nothing on disk to clean up.
    if (taken.empty())
        return platform::Error{kNothingToExport, "no stored day in the range"};
    const auto folder = exportFolder(config, given);
    if (!folder)
        return platform::Error{kWriteFailed, "no folder for the export"};
    // Named after the range chosen, not after the first and last day found in it. In an English
    // locale this gives a name like "Mar 1, 2026-Mar 5, 2026.kztw".
    const std::string path = *folder + "/" + exportFileNameDate(binaryExportStart.midnight()) + "-" +
                             exportFileNameDate(binaryExportEnd.midnight()) + ".kztw";
    // The one way out for write failures once the path is known: it adds the writer's reason,
    // reports it, deletes the partial file and builds the error. The reason is fetched before the
    // file is touched again.
    auto fail = [&](std::string why) -> platform::Expected<std::string> {
        // The archive's writer knows the reason, a full disk say: one the run said already (the day
        // saved before the export met it) goes with the diagnostics.
        const auto failed = platform::failedWrite(path);
        if (failed)
            why += " (" + failed->message + ")";
        const std::string said = "Export: the day archive could not be written: " + why;
        if (failed && platform::fullDiskSaid(path, *failed))
            platform::log(said);
        else
            platform::warn(said);
        // The outcome of this removal is ignored on purpose, so that the caller gets the original
        // reason and not a later one.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        if (!given)
            removeExportFolder(path);
        return platform::Error{kWriteFailed, why};
    };
    {
        // The block destroys the archive object before the path is returned, so the mail or
        // open-in step does not read a file that is still being held for writing.
        auto archive = ZPFileArchive::archiveWithArchivePath(path);
        if (!archive)
            return fail("the archive could not be opened");
        // Any result but 1 counts as failure, and the first one abandons the whole archive: the
        // user gets all the days taken or an error, not a file with some of them missing.
        for (CalendarDate day : taken)
            if (archive->deflateFile(Day::getFilePath(day), platform::Home::documents(), false) != 1)
                return fail("the day of " + Day::getFilePath(day) + " could not be added");
    }
    return path;
}

void RAZReportsAndExport::exportBinaryToEmail(const std::string& path) {
    std::string text =
        localized("history__ Attached file contain exported workout data for dates: '%@' - '%@'\n");
    // Each pass fills the first "%@" still left, so the start date takes the first place and the
    // end date the second. A translation with a single placeholder shows only the start, and one
    // with none is sent as it is.
    for (CalendarDate date : {binaryExportStart, binaryExportEnd}) {
        const size_t at = text.find("%@");
        if (at != std::string::npos)
            text = text.substr(0, at) + exportFormattedDate(date.midnight(), ExportDateStyle::Long) +
                   text.substr(at + 2);
    }
    mailFile(path, text, localized("history__ Exported binary workout file"), "application/x-kzt-w");
}

void RAZReportsAndExport::exportBinaryToOtherApp(const std::string& path) {
    // True marks a day archive, which lets handOver() name the Summit edition in its message if no
    // application takes the file.
    handOver(binaryInteractionController, path, true);
}

// --- Body data ---

void RAZReportsAndExport::processBodyExportWithDestination(int destination) {
    // Runs at once, without the delay and busy texts of the day export. Failures share one message
    // here, because a body export has no "nothing to export" case; callers check hasBodyData()
    // beforehand.
    auto path = archiveBodyToFileInPath(std::nullopt);
    platform::post(note::hideBusyIndicator);
    if (!path) {
        alert("RAZReportsAndExport Error",
              localized("RAZReportsAndExport The export file could not be written"),
              "RAZReportsAndExport Dismiss");
        return;
    }
    if (destination == kEmail)
        exportBodyToEmail(*path);
    else
        exportBodyToOtherApp(*path);
}

platform::Expected<std::string>
RAZReportsAndExport::archiveBodyToFileInPath(const std::optional<std::string>& given) {
    const auto folder = exportFolder(config, given);
    if (!folder)
        return platform::Error{kWriteFailed, "no folder for the export"};
    const std::string path = *folder + "/DareRadovurData.kztb";
    // The lists carry no names, so a reader can tell them only by position: values, then their
    // dates, for weights, chests, waists and hips. Changing the order or leaving out an empty list
    // would shift the meaning of what follows.
    const platform::Value body = platform::Array{
        arrayOf(config.weights),     arrayOf(config.weightsDates), arrayOf(config.chests),
        arrayOf(config.chestsDates), arrayOf(config.waists),       arrayOf(config.waistsDates),
        arrayOf(config.hips),        arrayOf(config.hipsDates),
    };
    // Written whole or not at all, so that a failed write never leaves half a file to be mailed.
    auto written = platform::writePropertyListFile(path, body, platform::PropertyListFormat::Xml);
    if (!written) {
        platform::warn("Export: the body file could not be written: " + written.error().message);
        // Only a folder created for this export is removed; one passed in belongs to the caller.
        if (!given)
            removeExportFolder(path);
        return platform::Error{kWriteFailed, written.error().message};
    }
    return path;
}

void RAZReportsAndExport::exportBodyToEmail(const std::string& path) {
    mailFile(path, localized("RAZReportsAndExport Attached file contain exported body tracker data\n"),
             localized("history__ Exported binary body tracker data file"), "application/x-kzt-b");
}

void RAZReportsAndExport::exportBodyToOtherApp(const std::string& path) {
    handOver(bodyInteractionController, path, false);
}

// --- Ways out ---

void RAZReportsAndExport::mailFile(const std::string& path, const std::string& text,
                                   const std::string& subject, const std::string& mimeType) {
    // From here on this method answers for the export file: each early return removes its folder,
    // and otherwise m_pendingExport takes it over until the composer is done.
    if (!platform::MailComposeViewController::canSendMail()) {
        alert("DareRadovur Your device can not send email",
              localized("DareRadovur Please setup email in your device and try again"),
              "DareRadovur Dismiss");
        removeExportFolder(path);
        return;
    }
    auto bytes = platform::readFile(path);
    if (!bytes) {
        alert("RAZReportsAndExport Error",
              localized("RAZReportsAndExport The export file could not be written"),
              "RAZReportsAndExport Dismiss");
        removeExportFolder(path);
        return;
    }
    // An earlier mail may still have its file on disk. Its folder goes before the path is
    // overwritten below, since nothing else remembers it.
    if (!m_pendingExport.empty())
        removeExportFolder(m_pendingExport);
    mailComposer = std::make_unique<platform::MailComposeViewController>();
    mailComposer->setMessageBody(text, false);
    // Without a configured recipient the field stays empty for the user to fill in.
    if (const auto to = config.exportRecipient())
        mailComposer->setToRecipients({*to});
    mailComposer->setSubject(subject);
    mailComposer->addAttachmentData(std::move(*bytes), mimeType, lastPathComponent(path));
    // The delegate and the pending path are in place before the composer is presented, so that its
    // callback finds the folder to remove.
    mailComposer->mailComposeDelegate = this;
    m_pendingExport = path;
    presentModalViewController(*mailComposer, true);
}

void RAZReportsAndExport::didFinishWithResult(platform::MailComposeViewController& controller,
                                              platform::MailComposeResult result,
                                              const platform::Error* error) {
    // The composer object stays in mailComposer after this. It is the caller of this method, and
    // resetting the member here would destroy it in the middle of its own call.
    controller.dismissModalViewControllerAnimated(true);
    // The composer has the bytes; the exported health data leaves the disk now.
    if (!m_pendingExport.empty()) {
        removeExportFolder(m_pendingExport);
        // Cleared so that neither the next mail nor the destructor removes the same folder again.
        m_pendingExport.clear();
    }
    // A send that failed is said, as the share object says it: passed over in silence, the user
    // would take the export for sent and wait for a file that never comes.
    if (result == platform::MailComposeResult::Failed)
        alert("main__ Email send error", error ? error->message : std::string(), "main__ Dismiss");
}

// Shows the open-in menu for the file and tells whether it came up. While it is open the file must
// stay; the folder goes when the menu is dismissed or dropHandOver() takes it down. If it never
// opened, the folder is removed before returning.
bool RAZReportsAndExport::handOver(std::unique_ptr<DocumentInteractionController>& slot,
                                   const std::string& path, bool dayArchive) {
    if (!DocumentInteractionController::isAvailable()) {
        alert("RAZReportsAndExport Error",
              localized("RAZReportsAndExport This options supported in iOS4 and later"),
              "RAZReportsAndExport Dismiss");
        removeExportFolder(path);
        return false;
    }
    // The previous hand-over goes first: assigning over the slot would destroy its controller but
    // leave the folder of a menu still open on disk.
    dropHandOver(slot);
    slot = std::make_unique<DocumentInteractionController>(path);
    slot->delegate = this;
    const bool shown = slot->presentOpenInMenu();
    if (!shown) {
        // The flag may still be set from a history export when body data is handed over, so
        // dayArchive is needed too for the Summit message.
        const bool summit = dayArchive && doExportToSummit;
        alert("RAZReportsAndExport Error",
              localized(
                  summit
                      ? "RAZDocumentsController No Summit version installed in this device, please download "
                        "Summit version first"
                      : "RAZDocumentsController No applications to handle the file installed in this device"),
              "RAZReportsAndExport Dismiss");
        if (dayArchive)
            doExportToSummit = false;
        // With no menu up, no dismissal will follow to remove the folder.
        removeExportFolder(path);
    }
    if (m_table)
        m_table->reloadData();
    return shown;
}

void RAZReportsAndExport::documentInteractionControllerWillPresentOpenInMenu(DocumentInteractionController&) {
    if (m_table)
        m_table->reloadData();
}

void RAZReportsAndExport::documentInteractionControllerDidDismissOpenInMenu(
    DocumentInteractionController& controller) {
    // The controller knows its own path, so this serves the day and the body slot alike. The slot
    // itself stays filled until the next dropHandOver().
    removeExportFolder(controller.path());
    if (m_table)
        m_table->reloadData();
}

void RAZReportsAndExport::dropHandOver(std::unique_ptr<DocumentInteractionController>& slot) {
    // A menu that is no longer visible has had its folder removed on dismissal, or by handOver()
    // if it never opened.
    if (slot && slot->isMenuVisible())
        removeExportFolder(slot->path());
    slot.reset();
}

void RAZReportsAndExport::removeLeftoverExportFolders() {
    std::error_code error;
    // If the temporary folder cannot be opened, the error overload gives an end iterator and the
    // loop has nothing to do.
    for (const auto& entry : std::filesystem::directory_iterator(platform::Home::tmp(), error)) {
        // Only the export's own folders: named by an upper-case UUID, nothing else is.
        const bool uuid = isUuidName(entry.path().filename().string());
        std::error_code kind;
        // is_directory() follows links, so a link to a folder would pass it; the second test
        // leaves links alone. The "export" added below need not exist: removeExportFolder()
        // expects a file's path and takes its parent.
        if (uuid && entry.is_directory(kind) && !entry.is_symlink(kind))
            removeExportFolder((entry.path() / "export").string());
    }
}

// Removes the private folder an export file was made in, and only such a folder: one directly
// inside the home's temporary folder.
void RAZReportsAndExport::removeExportFolder(const std::string& path) {
    // Takes the file's path, not the folder's. With "/h/tmp" as the temporary folder,
    // "/h/tmp/U/a.kztw" gives "/h/tmp/U", whose parent matches. A file directly in "/h/tmp" gives
    // "/h" and is refused, which protects the temporary folder itself. Paths are compared as
    // written, without resolving links.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.parent_path() != std::filesystem::path(platform::Home::tmp()))
        return;
    std::error_code error;
    // Through the journal: a failed run puts the folder back.
    if (!platform::noteChange(folder.string()) || !platform::noteWritten(folder.string(), {})) {
        // Without the journal's record the removal could not be undone, so the folder is kept and
        // the refusal reported.
        platform::warn("Export: the folder " + folder.string() +
                       " stays: " + platform::journalRefused(folder.string()).message);
        return;
    }
    // When the fault point answers true the removal is skipped, and an error it set is reported
    // below like a real one.
    if (!platform::faultPoint(platform::FileOperation::remove, folder.string(), error))
        std::filesystem::remove_all(folder, error);
    // Only a warning: callers get no result and carry on. A folder with a UUID name is tried again
    // by removeLeftoverExportFolders().
    if (error)
        platform::warn("Export: the folder " + folder.string() + " could not be removed: " + error.message());
}

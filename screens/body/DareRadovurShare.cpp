// Sharing what the report shows, the answer to the share sheet, and the CSV export by mail.

#include "model/Config.h"
#include "model/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/mail/MailComposeViewController.h"
#include "platform/ui/Touch.h"
#include "screens/body/BodyCsv.h"
#include "screens/body/BodyText.h"
#include "screens/body/DareRadovur.h"
#include "sharing/TwitMessage.h"

#include <cmath>

namespace {

// One argument of a share text: a report cell's text, or a unit.
enum Arg { L, W, C0, C1, C2, C3, W0, W1, W2, W3, H0, H1, H2, H3, K0, K1, K2, K3, End };

// One tappable area. The placeholders of textKey are filled from args in order, up to End, and the
// finished text is then quoted in the title. The longest rows use eight arguments, so nine places
// leave room for End. When editing a row, keep its arguments matched to the placeholders in number
// and order.
struct Area {
    const char* textKey;
    Arg args[9];
    const char* titleKey;
};

// In the order the areas are tested: row headers, column headers, then the cells row by row.
constexpr Area kAreas[] = {
    {"body__ My pedometer: Current chest size:%@%@; Changes: 7 days:%@, 30 days:%@, 90 days:%@",
     {C0, L, C1, C2, C3, End},
     "body__ Share chest size history\nMessage: '%@'"},
    {"body__ My pedometer: Current waist size:%@%@; Changes: 7 days:%@, 30 days:%@, 90 days:%@",
     {W0, L, W1, W2, W3, End},
     "body__ Share waist size history\nMessage: '%@'"},
    {"body__ My pedometer: Current hips size:%@%@; Changes: 7 days:%@, 30 days:%@, 90 days:%@",
     {H0, L, H1, H2, H3, End},
     "body__ Share hips size history\nMessage: '%@'"},
    {"body__ My pedometer: Current weight:%@ %@; Changes: 7 days:%@, 30 days:%@, 90 days:%@",
     {K0, W, K1, K2, K3, End},
     "body__ Share weight history\nMessage: '%@'"},
    {"body__ My pedometer: Current body shape: Chest:%@%@; Waist:%@%@; Hips:%@%@; Weight:%@ %@",
     {C0, L, W0, L, H0, L, K0, W, End},
     "body__ Share current body shape\nMessage: '%@'"},
    {"body__ My pedometer: Last 7 days body shape changes: Chest:%@%@; Waist:%@%@; Hips:%@%@; Weight:%@ %@",
     {C1, L, W1, L, H1, L, K1, W, End},
     "body__ Share body shape changes for last 7 days\nMessage: '%@'"},
    {"body__ My pedometer: Last 30 days body shape changes: Chest:%@%@; Waist:%@%@; Hips:%@%@; Weight:%@ %@",
     {C2, L, W2, L, H2, L, K2, W, End},
     "body__ Share body shape changes for last 30 days\nMessage: '%@'"},
    {"body__ My pedometer: Last 90 days body shape changes: Chest:%@%@; Waist:%@%@; Hips:%@%@; Weight:%@ %@",
     {C3, L, W3, L, H3, L, K3, W, End},
     "body__ Share body shape changes for last 90 days\nMessage: '%@'"},
    {"body__ My pedometer: Current chest size: %@%@",
     {C0, L, End},
     "body__ Share current chest size\nMessage: '%@'"},
    {"body__ My pedometer: Chest size change in last 7 days: %@%@",
     {C1, L, End},
     "body__ Share chest size changes for last 7 days\nMessage: '%@'"},
    {"body__ My pedometer: Chest size change in last 30 days: %@%@",
     {C2, L, End},
     "body__ Share chest size changes for last 30 days\nMessage: '%@'"},
    {"body__ My pedometer: Chest size change in last 90 days: %@%@",
     {C3, L, End},
     "body__ Share chest size changes for last 90 days\nMessage: '%@'"},
    {"body__ My pedometer: Current waist size: %@%@",
     {W0, L, End},
     "body__ Share current waist size\nMessage: '%@'"},
    {"body__ My pedometer: Waist size change in last 7 days: %@%@",
     {W1, L, End},
     "body__ Share waist size changes for last 7 days\nMessage: '%@'"},
    {"body__ My pedometer: Waist size change in last 30 days: %@%@",
     {W2, L, End},
     "body__ Share waist size changes for last 30 days\nMessage: '%@'"},
    {"body__ My pedometer: Waist size change in last 90 days: %@%@",
     {W3, L, End},
     "body__ Share waist size changes for last 90 days\nMessage: '%@'"},
    {"body__ My pedometer: Current hips size: %@%@",
     {H0, L, End},
     "body__ Share current hips size\nMessage: '%@'"},
    {"body__ My pedometer: Hips size change in last 7 days: %@%@",
     {H1, L, End},
     "body__ Share hips size changes for last 7 days\nMessage: '%@'"},
    {"body__ My pedometer: Hips size change in last 30 days: %@%@",
     {H2, L, End},
     "body__ Share hips size changes for last 30 days\nMessage: '%@'"},
    {"body__ My pedometer: Hips size change in last 90 days: %@%@",
     {H3, L, End},
     "body__ Share hips size changes for last 90 days\nMessage: '%@'"},
    {"body__ My pedometer: Current weight: %@ %@",
     {K0, W, End},
     "body__ Share current weight\nMessage: '%@'"},
    {"body__ My pedometer: Weight change in last 7 days: %@ %@",
     {K1, W, End},
     "body__ Share weight changes for last 7 days\nMessage: '%@'"},
    {"body__ My pedometer: Weight change in last 30 days: %@ %@",
     {K2, W, End},
     "body__ Share weight changes for last 30 days\nMessage: '%@'"},
    {"body__ My pedometer: Weight change in last 90 days: %@ %@",
     {K3, W, End},
     "body__ Share weight changes for last 90 days\nMessage: '%@'"},
};

// A label that is not connected gives an empty text, so the sentence is still built, with a gap in
// that place.
std::string textOf(const platform::Label* label) {
    return label ? label->text() : std::string();
}

} // namespace

// The point is in the view's own coordinates, so only the size of the frame matters, not its
// position. All four edges count as inside: in a view 100 wide, x = 0 and x = 100 both hit, and
// 100.5 misses.
bool DareRadovur::checkTouchView(const platform::View& view, const platform::Touch& touch) {
    const platform::Point p = touch.locationInView(view);
    const platform::Size s = view.frame().size;
    const float x = float(p.x), y = float(p.y);
    // A coordinate that is not a number fails every comparison, so it lies outside.
    if (!(x >= 0.0f) || !(x <= float(s.width)))
        return false;
    return y >= 0.0f && y <= float(s.height);
}

// Taps count only while the report is the top controller. The index found here selects the row of
// kAreas, so the order of the labels tested must match the order of that table.
void DareRadovur::touchesEnded(const platform::Touch& touch) {
    if (!reportController || topViewController() != reportController)
        return;
    const platform::Label* areas[] = {
        reportChestLabel, reportWaistLabel, reportHipsLabel,   reportWeightLabel,
        reportNowLabel,   report7daysLabel, report30daysLabel, report90daysLabel,
    };
    for (size_t i = 0; i < std::size(kAreas); ++i) {
        // The first eight areas are headers; the rest map to cells, four to a row. Area 13 gives
        // 13 - 8 = 5, so row 1, column 1: the waist change over 7 days, as in kAreas[13].
        const platform::Label* label =
            i < std::size(areas) ? areas[i]
                                 : reportValues[(i - std::size(areas)) / 4][(i - std::size(areas)) % 4];
        // One tap, one sheet: the first area hit is the one shared. A tap on the edge two labels
        // share lies in both; a second sheet would store its own text over the first one's, and
        // the first sheet, answered after it, would post a text other than the one it quoted.
        if (label && checkTouchView(*label, touch)) {
            share(i);
            return;
        }
    }
}

// Builds the text of one area from the labels as they are displayed, stores it for the answer, and
// shows the sheet that quotes it. A cell showing a dash puts that dash into the text.
void DareRadovur::share(size_t area) {
    const Area& a = kAreas[area];
    const bool metric = config.isMetric();
    std::vector<platform::FormatArgument> args;
    std::vector<std::string> texts;
    texts.reserve(std::size(a.args));
    for (Arg arg : a.args) {
        // The places a row leaves unfilled are zero, which is L, so without this stop a short row
        // would gain extra length units. End itself must not reach the cell lookup either: End -
        // C0 is 16, which would be row 4, past the last one.
        if (arg == End)
            break;
        if (arg == L)
            texts.push_back(metric ? bodyText("body__  cm") : std::string("''"));
        else if (arg == W)
            texts.push_back(bodyText(metric ? "body__ kg" : "body__ lb"));
        else
            texts.push_back(textOf(reportValues[size_t(arg - C0) / 4][size_t(arg - C0) % 4]));
    }
    // The arguments are made in a second pass, once texts has stopped growing, so its strings stay
    // in place until the formatting is done.
    for (const auto& text : texts)
        args.emplace_back(text);
    // Kept in a member because the answer arrives after this method has returned, and
    // didDismissWithButtonIndex must post exactly this text.
    m_sheetMessage = platform::localizedFormatArguments(bodyText(a.textKey), args);
    twitProcessor->setMessage(m_sheetMessage);
    platform::post(note::playClick);
    auto sheet =
        std::make_unique<platform::ActionSheet>(platform::format(bodyText(a.titleKey), m_sheetMessage), this);
    // The order of these buttons is a contract with didDismissWithButtonIndex, which tests the
    // positions 0 to 3. Cancel is added after them and falls outside that range.
    for (const char* key :
         {"body__ On Twitter & Facebook", "body__ On Facebook", "body__ On Twitter", "body__ To Email"})
        sheet->addButtonWithTitle(bodyText(key));
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle(bodyText("body__ Cancel")));
    sheet->setActionSheetStyle(platform::ActionSheet::Style::Default);
    // The sheet is stored before it is shown, so its answer can be recognised by address. Storing
    // it also destroys the sheet of an earlier share.
    shareAction = std::move(sheet);
    // The sheet goes over the controller held by modalHook if there is one, otherwise over this
    // controller's own view.
    auto* host = config.modalHook.as<platform::ViewController>();
    shareAction->showInView(host ? host->view() : view());
}

// The click is played for every answer, Cancel included. After that, only buttons 0 to 3 of the
// current sheet lead to a post.
void DareRadovur::didDismissWithButtonIndex(platform::ActionSheet& sheet, int buttonIndex) {
    platform::post(note::playClick);
    if (&sheet != shareAction.get() || buttonIndex < 0 || buttonIndex > 3)
        return;
    // What is posted is what this sheet quoted, whatever another screen stored since.
    twitProcessor->setMessage(m_sheetMessage);
    const std::optional<std::string> text = twitProcessor->getMessage();
    // Button 0 stands for both networks, so it passes this test and the next one; 2 is Twitter
    // alone and 1 is Facebook alone.
    if (buttonIndex == 0 || buttonIndex == 2)
        twitProcessor->updateTwitter(text);
    if (buttonIndex == 0 || buttonIndex == 1)
        twitProcessor->updateFacebook(text);
    if (buttonIndex == 3)
        twitProcessor->updateEmail(text);
}

// The busy indicator is requested first and the export starts 0.2 seconds later, which gives the
// indicator time to appear. The delayed call captures this, so it must not run after this object
// is gone.
void DareRadovur::exportData() {
    platform::post(note::showBusyIndicator);
    m_later.performAfterDelay(0.2, [this] { exportDataBackground(); });
}

// The files are built before the mail check, and the indicator is hidden between the two, so it
// goes away on both paths. Without mail the built files are dropped and an alert is shown instead.
void DareRadovur::exportDataBackground() {
    const std::vector<BodyCsvFile> files = buildBodyCsv(config, config.getCSVSeparator());
    platform::post(note::hideBusyIndicator);
    if (!platform::MailComposeViewController::canSendMail()) {
        noMailAlert = std::make_unique<platform::AlertView>(
            bodyText("body__ Your device can not send email"),
            bodyText("body__ Please setup email in your device and try again"), this,
            bodyText("body__ Dismiss"));
        noMailAlert->show();
        return;
    }
    // Held in a member because the composer stays on screen after this method returns. A new
    // export replaces the previous composer.
    mailComposer = std::make_unique<platform::MailComposeViewController>();
    mailComposer->setSubject(bodyText("body__ Exported data from my pedometer"));
    mailComposer->setMessageBody(
        bodyText(
            "body__ Attached files contain exported body shape data\nYou can open these files in Microsoft "
            "Excel, Apple Numbers\nor any other application that support CSV-formatted data.\nFor more "
            "information on CSV please see https://en.wikipedia.org/wiki/Comma-separated_values"),
        false);
    // Without a configured recipient the field is left alone, for the user to fill in.
    if (const auto to = config.exportRecipient())
        mailComposer->setToRecipients({*to});
    for (const auto& file : files)
        mailComposer->addAttachmentData(platform::Data(file.text.begin(), file.text.end()), "text/csv",
                                        file.fileName);
    // The outcome of the mail is reported to twitProcessor, not to this controller, and it is set
    // before the composer is presented.
    mailComposer->mailComposeDelegate = twitProcessor;
    presentModalViewController(*mailComposer, true);
}

/*
 * Builds the profile form in code and, on "Done", writes the entries that pass their checks to the
 * user defaults. The view owns the text fields and the members only point to them: viewDidLoad
 * sets the pointers and viewDidUnload clears them. backButtonPushed therefore asks for the view
 * before it reads a field. Each entry is judged on its own, so an empty or invalid one leaves the
 * stored value as it was and does not hold up the others.
 */
#include "ads/richmedia/RMSettingController.h"

#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

#include <cctype>

namespace {

// The returned pointer is not owning; the field lives as long as root keeps it. The delegate is
// what brings the Return key to textFieldShouldReturn.
platform::TextField* addField(platform::View& root, platform::Rect frame, const char* name,
                              platform::TextFieldDelegate* delegate) {
    auto field = std::make_unique<platform::TextField>(frame);
    field->setAccessibilityIdentifier(name);
    field->setBorderStyle(platform::TextField::BorderStyle::RoundedRect);
    field->setTextAlignment(platform::TextAlignment::Right);
    field->setDelegate(delegate);
    return root.addSubview(std::move(field));
}

platform::Label* addLabel(platform::View& root, platform::Rect frame, const std::string& text,
                          double size = 17) {
    auto label = std::make_unique<platform::Label>(frame);
    label->setText(text);
    label->setFont(platform::Font::systemFontOfSize(size));
    // A clear background lets the form's own colour show through behind the text.
    label->setBackgroundColor(platform::Color::clearColor());
    return root.addSubview(std::move(label));
}

} // namespace

RMSettingController::RMSettingController() {
    setTitle("Anonymous Profile");
    m_doneItem.setTitle(platform::Bundle::main().localizedStringForKey("Done", ""));
    m_doneItem.setStyle(platform::BarButtonItem::Style::Done);
    m_doneItem.setAccessibilityIdentifier("doneButton");
    m_doneItem.setAction([this](platform::BarButtonItem&) { backButtonPushed(); });
    // The navigation item keeps a plain pointer to a member of this object, which the destructor
    // has to take back.
    navigationItem().leftBarButtonItem = &m_doneItem;
    m_memoryWarnings = platform::NotificationCenter::defaultCenter().addObserver(
        this, platform::ApplicationNotifications::kDidReceiveMemoryWarning,
        [this](auto&) { didReceiveMemoryWarning(); });
}

RMSettingController::~RMSettingController() {
    // Members are destroyed before the base class, so the navigation item would otherwise point to
    // a button that is already gone.
    navigationItem().leftBarButtonItem = nullptr;
}

void RMSettingController::viewDidLoad() {
    platform::View& root = view();
    root.setBackgroundColor(platform::Color::groupTableViewBackgroundColor());
    addLabel(root, {10, 10, 150, 31}, "Gender:");
    addLabel(root, {10, 50, 150, 31}, "Year of Birth:");
    addLabel(root, {10, 90, 150, 31}, "Interests:");
    gender = addField(root, {150, 10, 150, 31}, "gender", this);
    yearofbirth = addField(root, {150, 50, 150, 31}, "yearofbirth", this);
    yearofbirth->setPlaceholder("1900");
    yearofbirth->setKeyboardType(platform::TextField::KeyboardType::NumberPad);
    interest1 = addField(root, {150, 90, 150, 31}, "interest1", this);
    interest2 = addField(root, {150, 130, 150, 31}, "interest2", this);
    interest3 = addField(root, {150, 170, 150, 31}, "interest3", this);
    const platform::Rect noticeFrame{5, 320, 310, 80};
    const std::string noticeText =
        "The entered information is anonymous and cannot be assigned to any personal information. This data "
        "is used only to target advertising within the application according to the entered information. You "
        "can edit or delete this profile at any time in your DEVICE settings.";
    // As many lines as the text takes, each centred; the type a little smaller where the screen's
    // font is too wide for those lines to fit the frame at 12 points.
    platform::Label* notice = addLabel(root, noticeFrame, noticeText, 12);
    notice->setNumberOfLines(0);
    notice->setTextAlignment(platform::TextAlignment::Center);
    // Tries 11.5, 11 and so on down to 9, stopping at the first size that shows the whole text. If
    // even 9 is too large, the notice stays at 9. Halves are exact in binary, so the loop does
    // reach 9.
    for (double size = 11.5; size >= 9 && !notice->showsWholeText(); size -= 0.5)
        notice->setFont(platform::Font::systemFontOfSize(size));
    notice->setAccessibilityIdentifier("notice");
}

void RMSettingController::viewDidUnload() {
    // The list holds the addresses of the members, so the members themselves are cleared and not
    // copies of them.
    for (platform::TextField** field : {&gender, &yearofbirth, &interest1, &interest2, &interest3})
        *field = nullptr;
}

bool RMSettingController::textFieldShouldReturn(platform::TextField& field) {
    field.endEditing();
    return true;
}

void RMSettingController::backButtonPushed() {
    view(); // the fields exist once the screen has been built
    auto& defaults = platform::UserDefaults::standard();
    // Only the first letter counts: "Male" is stored as "m" and "F" as "f", while "x" stores
    // nothing. The cast to unsigned char is needed because std::tolower is undefined for negative
    // values other than EOF.
    if (!gender->text().empty()) {
        char first = static_cast<char>(std::tolower(static_cast<unsigned char>(gender->text()[0])));
        if (first == 'm' || first == 'f')
            defaults.setString("gender_preference", std::string(1, first));
    }
    const std::string& year = yearofbirth->text();
    // Exactly four digits are required, so std::stoi can neither throw nor overflow.
    if (year.size() == 4 && std::all_of(year.begin(), year.end(),
                                        [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        // The calendar year, not the week-based one, which is already the next year in late December.
        int age = platform::Calendar::components(platform::now()).year - std::stoi(year);
        // The difference of years alone decides, whatever the month. If the current year is 2010,
        // 1980 gives 30 and is accepted, while 2010 gives 0 and 1910 gives 100, and both are
        // refused. What is stored is the year, not the age, so it does not go stale.
        if (age >= 1 && age <= 99)
            defaults.setString("age_preference", year);
    }
    const std::pair<platform::TextField*, const char*> interests[] = {{interest1, "interest1_preference"},
                                                                      {interest2, "interest2_preference"},
                                                                      {interest3, "interest3_preference"}};
    // Interests are stored as typed, each under its own key, so filling in only the second leaves
    // the first and third as they were.
    for (const auto& [field, key] : interests)
        if (!field->text().empty())
            defaults.setString(key, field->text());
    (void)defaults.synchronize(); // logs its own failure
    // Comes last, so the values have been handed to the defaults before the delegate takes over.
    if (delegate)
        delegate->settingViewControllerDismiss(*this);
}

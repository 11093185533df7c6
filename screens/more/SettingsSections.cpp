/*
 * Presents a list of prepared cells as a table in which a section stands for one cell with its own
 * title and height. Owners create cells or bring their own, then rebuild the list with clear and
 * append whenever the visible settings change. Three parallel lists share the section index, and
 * the table callbacks read from them. Cells made here wait in a map until first shown and are then
 * handed over to the table, while cells owned elsewhere are lent by pointer.
 */
#include "screens/more/SettingsSections.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace {

// Components run from 0 to 1, so 74 of 255 gives about 0.29, a dark grey that white text stands
// out on.
constexpr platform::Color kRowColour{74.0 / 255.0, 74.0 / 255.0, 74.0 / 255.0, 1.0};
constexpr platform::Color kHeaderColour{12.0 / 255.0, 159.0 / 255.0, 249.0 / 255.0, 1.0};

void styleRow(platform::TableViewCell& cell) {
    cell.setSelectionStyle(platform::TableViewCell::SelectionStyle::None);
    cell.setAccessoryType(platform::TableViewCell::Accessory::None);
    cell.setBackgroundColor(kRowColour);
    cell.textLabel().setTextColor(platform::Color::whiteColor());
}

} // namespace

// Starts at full screen size and lays out at once, so the image view and the table have frames
// before any later layout pass. The table's own background is clear to let what lies behind it
// show through.
SettingsSections::SettingsSections()
    : View({{0, 0}, platform::Window::kScreenSize}),
      m_background(addSubview(std::make_unique<platform::ImageView>())),
      m_table(addSubview(std::make_unique<platform::TableView>())) {
    setBackgroundColor(platform::Color::blackColor());
    m_table->setBackgroundColor(platform::Color::clearColor());
    m_table->setAccessibilityIdentifier("settingsSectionsTable");
    m_table->setDataSource(this);
    m_table->setTableDelegate(this);
    layoutSubviews();
}

SettingsSections::~SettingsSections() {
    // The table outlives this object's own members for a moment; it must not call back.
    m_table->setDataSource(nullptr);
    m_table->setTableDelegate(nullptr);
}

void SettingsSections::layoutSubviews() {
    m_background->setFrame(bounds());
    m_table->setFrame(bounds());
}

// Creates a cell that this object owns until the table first asks for it. The name serves both as
// reuse identifier and as map key, so it must be unique among the cells made here. The returned
// reference stays good after the hand-over, because moving the unique_ptr does not move the cell.
platform::TableViewCell& SettingsSections::makeCell(const std::string& name) {
    auto cell = std::make_unique<platform::TableViewCell>(platform::TableViewCell::Style::Default, name);
    styleRow(*cell);
    platform::TableViewCell& made = *cell;
    // Remembered for good, even after the cell has left m_unshown, so that
    // keptCellForRowAtIndexPath can still tell it from a cell owned elsewhere.
    m_made.insert(&made);
    m_unshown[name] = std::move(cell);
    return made;
}

// The content view takes ownership of the label; the returned pointer is for later updates and
// must not be used once the cell is gone.
platform::Label* SettingsSections::addLabel(platform::TableViewCell& cell, platform::Rect frame,
                                            double fontSize, const std::string& text) {
    auto label = std::make_unique<platform::Label>(frame);
    label->setText(text);
    label->setTextColor(platform::Color::whiteColor());
    label->setFont(platform::Font::systemFontOfSize(fontSize));
    return cell.contentView().addSubview(std::move(label));
}

// Empties the layout only. The cells themselves survive, so a refresh can append the same ones
// again, in another order or with some left out.
void SettingsSections::clear() {
    sectionsList.clear();
    sectionTitlesList.clear();
    sectionsHeight.clear();
}

// The three lists must grow together, because the callbacks check an index against one list and
// may read another with it. The cell is held by address and has to live as long as it is listed.
void SettingsSections::append(platform::TableViewCell& cell, std::string title, int height) {
    sectionsList.push_back(&cell);
    sectionTitlesList.push_back(std::move(title));
    sectionsHeight.push_back(height);
}

bool SettingsSections::contains(const platform::TableViewCell& cell) const {
    return sectionOf(cell) >= 0;
}

// Matches by address, not by name. The third cell appended gives 2, and a cell that is not listed
// gives -1, which is what contains tests for.
int SettingsSections::sectionOf(const platform::TableViewCell& cell) const {
    auto it = std::find(sectionsList.begin(), sectionsList.end(), &cell);
    return it == sectionsList.end() ? -1 : int(it - sectionsList.begin());
}

int SettingsSections::numberOfSectionsInTableView(platform::TableView& table) {
    return &table == m_table ? int(sectionsList.size()) : 0;
}

std::unique_ptr<platform::TableViewCell>
SettingsSections::cellForRowAtIndexPath(platform::TableView& table, platform::IndexPath indexPath) {
    if (&table != m_table || indexPath.section < 0 || size_t(indexPath.section) >= sectionsList.size()) {
        // An internal error. This platform has no assertion handler to raise it with, so it is
        // logged under its own text, and no cell is returned.
        platform::log("Don't know what cell return!");
        return nullptr;
    }
    // The listed cell is consulted only for its name; the cell handed out is found by that name.
    // The row number is ignored, since a section has just one cell.
    const std::string& name = sectionsList[size_t(indexPath.section)]->reuseIdentifier();
    // A cell shown before comes back from the table's reuse queue. Only when the queue has none is
    // the map tried, which holds cells not yet handed out.
    if (auto cell = table.dequeueReusableCellWithIdentifier(name))
        return cell;
    auto it = m_unshown.find(name);
    if (it == m_unshown.end())
        return nullptr;
    // Ownership passes to the caller here, and the emptied entry is erased so that a later request
    // cannot find a null cell under the name.
    auto cell = std::move(it->second);
    m_unshown.erase(it);
    return cell;
}

platform::TableViewCell* SettingsSections::keptCellForRowAtIndexPath(platform::TableView& table,
                                                                     platform::IndexPath indexPath) {
    if (&table != m_table || indexPath.section < 0 || size_t(indexPath.section) >= sectionsList.size())
        return nullptr;
    platform::TableViewCell* cell = sectionsList[size_t(indexPath.section)];
    // Cells from makeCell are handed over through cellForRowAtIndexPath with their ownership, so
    // they are not lent here as well.
    if (m_made.count(cell))
        return nullptr;
    // Cells from elsewhere never went through makeCell, so they get the common row look at this
    // point, again on each request.
    styleRow(*cell);
    return cell;
}

std::string SettingsSections::titleForHeaderInSection(platform::TableView& table, int section) {
    if (&table != m_table || section < 0 || size_t(section) >= sectionTitlesList.size())
        return {};
    return sectionTitlesList[size_t(section)];
}

double SettingsSections::heightForRowAtIndexPath(platform::TableView& table, platform::IndexPath indexPath) {
    if (&table != m_table || indexPath.section < 0 || size_t(indexPath.section) >= sectionsList.size())
        return -1.0;
    const int height = sectionsHeight[size_t(indexPath.section)];
    // The optional rowHeight hook has the last word: it receives the cell and the appended height,
    // and its result is used as it is. Without the hook, a cell appended with 60 gets 60.0.
    return rowHeight ? rowHeight(*sectionsList[size_t(indexPath.section)], height) : double(height);
}

std::unique_ptr<platform::Label> SettingsSections::viewForHeaderInSection(platform::TableView& table,
                                                                          int section) {
    if (&table != m_table)
        return nullptr;
    auto label = std::make_unique<platform::Label>();
    label->setBackgroundColor(headerBackground);
    label->setFont(platform::Font::boldSystemFontOfSize(18));
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setTextColor(kHeaderColour);
    // Going through titleForHeaderInSection reuses its range check, so a section outside the list
    // gets a label with empty text.
    label->setText(titleForHeaderInSection(table, section));
    return label;
}

/*
 * Supplies the colours, section headers and icon cells of the History screens. An action cell is
 * loaded from an interface file: the loader binds the cell's outlet through ActionCellOwner, which
 * parks it in the Config, and getActionCell then takes the matching view out of the loaded
 * objects. The handle in the Config is just a hand-over point during that call and is emptied
 * before the cell is returned.
 */
#include "screens/history/HistoryTheme.h"

#include "model/Config.h"
#include "platform/foundation/Log.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/InterfaceOwner.h"
#include "platform/ui/OutletBinder.h"

platform::Color themeGetTableSectionColor() {
    return {12.0 / 255.0, 159.0 / 255.0, 249.0 / 255.0, 1.0};
}

platform::Color themeGetTableBackgroungColor() {
    return platform::Color::blackColor();
}

platform::Color themeGetCellBackgroungColor() {
    return {74.0 / 255.0, 74.0 / 255.0, 74.0 / 255.0, 1.0};
}

std::unique_ptr<platform::Label> themeGetTableSectionHeader(const std::string& text) {
    auto label = std::make_unique<platform::Label>();
    label->setTextColor(themeGetTableSectionColor());
    label->setBackgroundColor(themeGetTableBackgroungColor());
    label->setFont(platform::Font::boldSystemFontOfSize(18));
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setText(text);
    return label;
}

namespace {

constexpr const char* kActionCellFile = "raz_HistoryActionCell";

// The settings object owns the action cell's file, whose one outlet is its `historyActionCell`.
// The records know nothing of views, so the outlet is bound here on its behalf.
class ActionCellOwner : public platform::InterfaceOwner {
public:
    explicit ActionCellOwner(Config& config) : m_config(config) {}
    void bindOutlets(platform::OutletBinder& binder) override {
        platform::TableViewCell* cell = nullptr;
        binder.outlet("historyActionCell", cell);
        // The handle doesn't own the cell; at this point it is still to be taken from the loaded
        // views.
        m_config.historyActionCell = OpaqueHandle::of(cell);
    }

private:
    Config& m_config;
};

// The loaded top-level view that is `cell`, out of the file's objects and into the caller's hands.
std::unique_ptr<platform::TableViewCell> takeTopLevel(platform::LoadedInterface& loaded,
                                                      const platform::TableViewCell* cell) {
    // Matching by address makes the static_cast sound, since the view found is the very object
    // bound as a cell. Releasing it keeps it alive when `loaded` is destroyed. A null cell, or one
    // that isn't top-level, gives null.
    for (auto& view : loaded.views)
        if (cell && view.get() == cell)
            return std::unique_ptr<platform::TableViewCell>(
                static_cast<platform::TableViewCell*>(view.release()));
    return nullptr;
}

} // namespace

std::unique_ptr<platform::TableViewCell> getActionCell(Config& config, const std::string& title,
                                                       std::shared_ptr<const platform::Image> icon,
                                                       bool isActive) {
    // The owner must exist before the load, which binds the outlet through it.
    ActionCellOwner owner(config);
    auto loaded = platform::InterfaceLoader::load(kActionCellFile, owner);
    if (!loaded) {
        platform::warn(std::string(kActionCellFile) + ": " + loaded.error().message);
        return nullptr;
    }
    std::unique_ptr<platform::TableViewCell> cell =
        takeTopLevel(*loaded, config.historyActionCell.as<platform::TableViewCell>());
    // Cleared on success and failure alike, so the Config keeps no pointer to a cell whose
    // lifetime the caller controls.
    config.historyActionCell = {};
    if (!cell) {
        platform::warn(std::string(kActionCellFile) + ": no top-level cell historyActionCell");
        return nullptr;
    }
    cell->setBackgroundColor(themeGetCellBackgroungColor());
    // Tag 2 is the icon and tag 1 the title. A file without one of them still yields a usable
    // cell, as each is looked up on its own.
    if (auto* image = dynamic_cast<platform::ImageView*>(cell->viewWithTag(2)))
        image->setImage(icon);
    if (auto* label = dynamic_cast<platform::Label*>(cell->viewWithTag(1))) {
        label->setText(title);
        // The file keeps the title's height and line; its start and width make room for an icon.
        const platform::Rect frame = label->frame();
        // Both layouts end at the same right edge: 41 + 233 = 274 with an icon, 9 + 265 = 274
        // without.
        label->setFrame(icon ? platform::Rect{{41, frame.y()}, {233, frame.height()}}
                             : platform::Rect{{9, frame.y()}, {265, frame.height()}});
        // Nothing has to enable the label again, as each call loads a new cell.
        if (!isActive)
            label->setEnabled(false);
    }
    return cell;
}

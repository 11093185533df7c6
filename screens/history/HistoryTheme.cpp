#include "screens/history/HistoryTheme.h"

#include "platform/ui/ImageView.h"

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

std::unique_ptr<platform::TableViewCell>
getActionCell(const std::string& title, std::shared_ptr<const platform::Image> icon, bool isActive) {
    auto cell =
        std::make_unique<platform::TableViewCell>(platform::TableViewCell::Style::Default, "ActionCell");
    cell->setBackgroundColor(themeGetCellBackgroungColor());
    auto image = std::make_unique<platform::ImageView>(platform::Rect{{5, 6}, {32, 32}});
    image->setTag(2);
    const bool hasIcon = icon != nullptr;
    image->setImage(std::move(icon));
    cell->contentView().addSubview(std::move(image));
    auto label = std::make_unique<platform::Label>(
        platform::Rect{{hasIcon ? 41.0 : 9.0, 11}, {hasIcon ? 233.0 : 265.0, 22}});
    label->setTag(1);
    label->setText(title);
    label->setTextColor(platform::Color::whiteColor());
    label->setEnabled(isActive);
    cell->contentView().addSubview(std::move(label));
    return cell;
}

#pragma once

// The dark table theme of the History and More tables: section headers in the theme's blue on
// black, cells in the history grey, and the action cell (an optional icon and a title), whose
// layout is the interface file "raz_HistoryActionCell".

#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

class Config;

platform::Color themeGetTableSectionColor();
platform::Color themeGetTableBackgroungColor();
platform::Color themeGetCellBackgroungColor();
// A centred bold label for a section header; its frame is the caller's.
std::unique_ptr<platform::Label> themeGetTableSectionHeader(const std::string& text);
// A cell with the title (tag 1) beside an optional icon (tag 2); an inactive title is dimmed.
// Each call loads the cell from "raz_HistoryActionCell" with the settings object as the file's
// owner. Without a usable file the warning names it and there is no cell: the row stays blank.
std::unique_ptr<platform::TableViewCell> getActionCell(Config& config, const std::string& title,
                                                       std::shared_ptr<const platform::Image> icon,
                                                       bool isActive);

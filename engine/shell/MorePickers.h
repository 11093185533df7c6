#pragma once

// The workout screens' value pickers, made for the More tab's profile pages (the tab sits below
// the workout screens and cannot make them itself).

#include "screens/more/MorePicker.h"
#include "sharing/ExportRangePicker.h"

#include <memory>

class Config;

namespace shell {

std::unique_ptr<MorePicker> makeMoreWeightPicker(Config& config);
std::unique_ptr<MorePicker> makeMoreLenghtPicker(Config& config);
std::unique_ptr<MorePicker> makeMoreAgePicker(Config& config);
std::unique_ptr<MoreDateRange> makeMoreDateRangePicker(Config& config);
// The export screen's "Stats for period" range.
std::unique_ptr<ExportRangePicker> makeExportRangePicker(Config& config);

} // namespace shell

#pragma once

// Dates as the export texts show them, in the current locale and the local zone: the medium
// style names the day archive ("Mar 1, 2026"), the long style goes into its mail.

#include "platform/foundation/Date.h"

#include <string>

enum class ExportDateStyle { Medium, Long };

std::string exportFormattedDate(platform::Date date, ExportDateStyle style);
// The medium-style date made safe for a file name: characters that separate or confuse paths
// ("/", "\", ":" and control characters) become "-"; blanks, commas and dots stay.
std::string exportFileNameDate(platform::Date date);

#pragma once

// The time zones of the system's zone database, for tables that must hold in every one of them:
// every zone its tables list (zone.tab, zone1970.tab), the fixed-offset zones at both ends of the
// offsets in use, and a short list of far zones that a sound table pairs with every other. Calendar
// dates print as "yyyy-MM-dd" in the failures.

#include "model/Day.h"

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

inline void PrintTo(const CalendarDate& date, std::ostream* out) {
    *out << date.text();
}

// From the west end to the east end, with the zones whose offsets are not whole hours; each
// zone at -12, -11 and -10 shares its midnights with one at +12, +13 and +14 a date later.
inline const std::vector<std::string>& farZones() {
    static const std::vector<std::string> zones{"Etc/GMT+12",        "Pacific/Pago_Pago", "Pacific/Honolulu",
                                                "Pacific/Marquesas", "America/St_Johns",  "Europe/Ljubljana",
                                                "Asia/Kathmandu",    "Australia/Eucla",   "Pacific/Auckland",
                                                "Pacific/Chatham",   "Pacific/Tongatapu", "Pacific/Apia",
                                                "Pacific/Kiritimati"};
    return zones;
}

// Every zone the database lists, in name order; empty when its tables cannot be read.
inline std::vector<std::string> everyZone() {
    const char* folder = std::getenv("TZDIR");
    const std::string root = folder && *folder ? folder : "/usr/share/zoneinfo";
    std::set<std::string> zones;
    for (const char* table : {"zone.tab", "zone1970.tab"}) {
        std::ifstream file(root + "/" + table);
        std::string line;
        while (std::getline(file, line)) {
            if (line.empty() || line.front() == '#')
                continue;
            // Country codes, coordinates, the zone, then comments, separated by tabs.
            std::istringstream fields(line);
            std::string codes, place, zone;
            if (std::getline(fields, codes, '\t') && std::getline(fields, place, '\t') &&
                std::getline(fields, zone, '\t') && !zone.empty())
                zones.insert(zone);
        }
    }
    if (zones.empty())
        return {};
    for (int hours = -14; hours <= 12; ++hours)
        zones.insert(hours == 0 ? "Etc/UTC"
                                : "Etc/GMT" + std::string(hours > 0 ? "+" : "") + std::to_string(hours));
    return {zones.begin(), zones.end()};
}

#pragma once

// The four CSV files of the body export: "ChestSizes.csv", "WaistSizes.csv", "HipsSizes.csv"
// and "Weight.csv", in that order. Each is a header line (date and the measure with its unit), an
// empty line, then one row per entry in the order they were entered: the calendar date the value
// was entered for, in the locale's short style and whatever zone is in force now, and the value
// with one decimal, sizes in centimetres or inches, the weight in kilograms or pounds. Fields
// are joined by the user's separator, lines end in CR LF, and a field that holds the separator, a
// quote or a line break is quoted as RFC 4180 does. UTF-8, no byte-order mark.

#include <string>
#include <vector>

class Config;

struct BodyCsvFile {
    std::string fileName;
    std::string text;
};

std::vector<BodyCsvFile> buildBodyCsv(const Config& config, const std::string& separator);

#include "screens/body/BodyCsv.h"

#include "model/Config.h"
#include "model/Converter.h"
#include "platform/foundation/Format.h"
#include "screens/body/BodyText.h"
#include "screens/workout/LocalDates.h"

namespace {

struct SeriesFile {
    const char* fileName;
    const char* headerKey;
    bool isSize;
    BodyMeasure measure;
};

constexpr SeriesFile kFiles[] = {
    {"ChestSizes.csv", "body__ Date%@Chest size (%@)\r\n\r\n", true, BodyMeasure::Chest},
    {"WaistSizes.csv", "body__ Date%@Waist size (%@)\r\n\r\n", true, BodyMeasure::Waist},
    {"HipsSizes.csv", "body__ Date%@Hips size (%@)\r\n\r\n", true, BodyMeasure::Hips},
    {"Weight.csv", "body__ Date%@Weight (%@)\r\n\r\n", false, BodyMeasure::Weight},
};

// Stands for the separator while the header's translated text is cut into fields.
constexpr const char* kMark = "\x1F";

// A field that holds the separator, a quote or a line break is quoted, doubling its quotes: a
// translated column title or a locale's short date with a comma in it would otherwise split into
// two columns and shift every value after it.
std::string quoted(const std::string& text, const std::string& separator) {
    const bool mustQuote = text.find_first_of("\"\r\n") != std::string::npos ||
                           (!separator.empty() && text.find(separator) != std::string::npos);
    if (!mustQuote)
        return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string header(const SeriesFile& file, bool metric, const std::string& separator) {
    const char* unitKey =
        file.isSize ? (metric ? "body__ cm" : "body__ in") : (metric ? "body__ kg" : "body__ lb");
    std::string text = platform::format(bodyText(file.headerKey), kMark, bodyText(unitKey));
    // The header is cut into fields and quoted, so its line ends are the file's own, CR LF and an
    // empty line, whatever the translated text ends with.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    std::string line;
    for (size_t from = 0;;) {
        const size_t at = text.find(kMark, from);
        if (from)
            line += separator;
        line += quoted(text.substr(from, at == std::string::npos ? std::string::npos : at - from), separator);
        if (at == std::string::npos)
            break;
        from = at + 1;
    }
    return line + "\r\n\r\n";
}

float shown(float value, bool isSize, bool metric) {
    if (isSize)
        return metric ? value * 100.0f : Converter::metersToInches(value);
    return metric ? value : Converter::kgsToPounds(value);
}

} // namespace

std::vector<BodyCsvFile> buildBodyCsv(const Config& config, const std::string& separator) {
    const bool metric = config.isMetric();
    std::vector<BodyCsvFile> files;
    for (const auto& file : kFiles) {
        std::string text = header(file, metric, separator);
        for (const BodyEntry& entry : config.bodyEntries(file.measure)) {
            text += quoted(formatLocalDate(entry.date, DateStyle::Short), separator);
            text += separator;
            text += quoted(platform::localizedFormat("%.1f", double(shown(entry.value, file.isSize, metric))),
                           separator);
            text += "\r\n";
        }
        files.push_back({file.fileName, std::move(text)});
    }
    return files;
}

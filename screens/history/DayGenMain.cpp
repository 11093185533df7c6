// zirezudiz-daygen: fills a home folder with recorded days, for trying the History tab.
//
//   zirezudiz-daygen --home DIR --days N [--today yyyy-MM-dd] [--overwrite]
//
// Writes N stored days ending the day before "today" (default: the real today), each with one
// or two laps of different lengths, and prints the files it wrote. It holds the home as a run
// does (a run on it meanwhile, or a home sharing its days, is refused, and so is this tool while
// one runs), and replaces a stored day only with --overwrite.

#include "model/Day.h"
#include "platform/device/tools/ToolOptions.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/HomeLock.h"
#include "screens/history/SampleDays.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

constexpr const char* kUsage =
    "usage: zirezudiz-daygen --home DIR --days N [--today yyyy-MM-dd] [--overwrite]\n";

constexpr const char* kHelp =
    "usage: zirezudiz-daygen --home DIR --days N [--today yyyy-MM-dd] [--overwrite]\n"
    "\n"
    "Writes N stored days of walking into the home folder DIR (as zirezudiz --home uses it), the\n"
    "N days before --today (default: today), for History to show. It holds the home as a run does,\n"
    "so it refuses a home a run is using.\n"
    "\n"
    "  --days N          how many days, 1 to 3660\n"
    "  --overwrite       replace a day already stored (without it such a day stops it, naming it)\n"
    "Exit status: 0 written, 1 the home cannot be used or a day is stored, 2 a usage error.\n";

} // namespace

int main(int argc, char** argv) {
    if (auto answered = platform::answerHelpOrVersion(argc, argv, "zirezudiz-daygen", kHelp))
        return *answered;
    std::string home;
    int days = 0;
    bool overwrite = false;
    platform::Date today = platform::Calendar::startOfDay(platform::now());
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--home" && i + 1 < argc) {
            home = argv[++i];
        } else if (arg == "--days" && i + 1 < argc) {
            const std::string_view text = argv[++i];
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), days);
            if (ec != std::errc() || end != text.data() + text.size() || days <= 0 || days > 3660)
                return platform::usageError(kUsage, "zirezudiz-daygen",
                                            "--days \"" + std::string(text) +
                                                "\": give a whole number from 1 to 3660");
        } else if (arg == "--overwrite") {
            overwrite = true;
        } else if (arg == "--today" && i + 1 < argc) {
            const std::string text = argv[++i];
            auto parsed = platform::Calendar::parseDay(text);
            if (!parsed)
                return platform::usageError(kUsage, "zirezudiz-daygen",
                                            "--today \"" + text + "\": no such day; give yyyy-MM-dd");
            today = *parsed;
        } else if (arg == "--home" || arg == "--days" || arg == "--today") {
            return platform::usageError(kUsage, "zirezudiz-daygen",
                                        std::string(arg) + " needs a value after it");
        } else {
            return platform::usageError(kUsage, "zirezudiz-daygen",
                                        "unknown option \"" + std::string(arg) + "\"");
        }
    }
    if (home.empty() || days == 0)
        return platform::usageError(kUsage, "zirezudiz-daygen",
                                    home.empty() ? "--home DIR is required" : "--days N is required");
    platform::Home::setRoot(home);
    auto held = platform::HomeLock::take(home, {"Documents"});
    if (!held) {
        std::fprintf(stderr, "zirezudiz-daygen: error: %s\n", held.error().message.c_str());
        return 1;
    }
    // A killed run's changes are still in the home until a run undoes them by its journal: days
    // written now would be mixed with them, and the undo would take some of them away again.
    if (const std::string journal = platform::HomeLock::leftJournal(home); !journal.empty()) {
        std::fprintf(stderr,
                     "zirezudiz-daygen: error: the home folder %s holds %s, the journal of a run that "
                     "did not finish; the next zirezudiz run on this home undoes that run from its "
                     "copy in %s, then run this again\n",
                     home.c_str(), journal.c_str(),
                     std::filesystem::path(journal).parent_path().string().c_str());
        return 1;
    }
    // A stored day is the user's walk: nothing is written unless every day may be.
    for (int back = 1; back <= days && !overwrite; ++back) {
        const std::string file =
            Day::getFilePath(CalendarDate::of(platform::Calendar::addingDays(today, -back)));
        if (std::error_code error; std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
            std::fprintf(stderr,
                         "zirezudiz-daygen: error: %s holds a stored day; give --overwrite to replace it\n",
                         file.c_str());
            return 1;
        }
    }
    for (int back = 1; back <= days; ++back) {
        const platform::Date midnight = platform::Calendar::addingDays(today, -back);
        const int minutes = 20 + (back * 13) % 50;
        auto day = back % 3 == 0
                       ? makeSampleDay(midnight, {{7.5, minutes, 105, 75.0f, 3.8f, true, 0, 0.0f, 2},
                                                  {18.0, 25, 150, 160.0f, 9.0f, true, 0, 0.0f, 1}})
                       : makeSampleDay(midnight, {{8.0, minutes, 112, 82.0f, 4.2f, true, 0, 0.0f, 0}});
        if (!Day::saveDay(*day, CalendarDate::of(midnight)))
            return 1;
        std::printf("%s\n", Day::getFilePath(CalendarDate::of(midnight)).c_str());
    }
    return 0;
}
